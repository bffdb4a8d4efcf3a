"""geometryutils: curve fitting and plane geometry over numpy arrays.

    >>> import numpy as np, geometryutils as gu
    >>> t = np.linspace(0, np.pi, 60)
    >>> r = gu.fit(np.column_stack([10 * np.cos(t), 10 * np.sin(t)]), w=0.05)
    >>> r.arc_count, r.to_wkt()[:29]
    (1, 'COMPOUNDCURVE (CIRCULARSTRING')

``fit`` is robust by default: points too close for the library fit are checked after it,
stretches whose curve misses a point are fitted again in parts, and what cannot be fitted is
reported (``FitResult.fitted``, ``FitResult.unfitted``, an UnfittedWarning); ``method="strict"``
is the library fit alone. An (n, 3) table of x, y and tolerance is read as such only with
``w="column"``; the element table of a result comes as a pandas DataFrame from ``to_frame()``.

Batches on a Dask cluster: ``geometryutils.dask.fit_many`` (imported on demand, needs dask and
distributed); lines of a GeoDataFrame: ``geometryutils.geopandas.fit`` (needs geopandas).
"""

from ._errors import ERROR_CODES, GeometryUtilsError, InvalidInputError, PointsTooCloseError
from ._fitting import Element, FitResult, Method, Piece, Strategy, UnfittedWarning, as_points, fit
from ._outline import area, is_point_valid_to_fit, orientation, self_intersects

from ._version import __version__  # noqa: F401  (the package's version, written by CMake)

__all__ = [
    "ERROR_CODES",
    "Element",
    "FitResult",
    "GeometryUtilsError",
    "InvalidInputError",
    "Method",
    "Piece",
    "PointsTooCloseError",
    "Strategy",
    "UnfittedWarning",
    "area",
    "as_points",
    "fit",
    "is_point_valid_to_fit",
    "orientation",
    "self_intersects",
]
