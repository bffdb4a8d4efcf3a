"""Fitting of GeoPandas line geometries: ``fit(GeoSeries or GeoDataFrame, w)`` returns a
GeoDataFrame with the input's index and CRS, one row per input line.

Each row's geometry is the fitted curve as a LineString densified by chord error (GeoPandas and
most GIS formats have no arcs); the exact curve is ISO WKT in the ``curve_wkt`` column, which GDAL,
PostGIS and QGIS read as a COMPOUNDCURVE of straight and circular parts. Needs geopandas
(Debian: python3-geopandas); ``import geometryutils`` works without it.
"""

import warnings
from typing import Optional, Sequence, Union

import numpy as np

from ._errors import GeometryUtilsError, InvalidInputError
from ._fitting import UnfittedWarning, _fit

_INVALID = 2

#: The columns fit() adds, in order, after ``geometry``.
COLUMNS = ("curve_wkt", "segments", "arcs", "length", "max_deviation", "max_deviation_index", "reaches_end",
           "n_points", "fitted", "unfitted_points")


def _geopandas():
    try:
        import geopandas
    except ImportError as exc:
        raise ImportError("geometryutils.geopandas needs geopandas (Debian: apt install python3-geopandas)") from exc
    return geopandas


def _row_values(values, frame, name, count):
    """One number per row: ``values`` as one number, a column name of ``frame``, or a sequence."""
    if isinstance(values, str):
        if frame is None or values not in frame.columns:
            raise InvalidInputError(f"{name}={values!r} names no column of the input", _INVALID)
        values = frame[values].to_numpy()
    try:
        array = np.broadcast_to(np.asarray(values, dtype=np.float64), (count,))
    except (TypeError, ValueError) as exc:
        raise InvalidInputError(f"{name} must be a number, a column name or one number per row ({exc})",
                                _INVALID) from None
    return array


def _coordinates(geometry, label):
    """The x, y of a LineString (a z is a height and is left out)."""
    if geometry is None or geometry.is_empty:
        raise InvalidInputError(f"row {label!r}: no geometry", _INVALID)
    if geometry.geom_type not in ("LineString", "LinearRing"):
        raise InvalidInputError(
            f"row {label!r}: a {geometry.geom_type} is not a line; explode multi-part geometries first "
            "(GeoDataFrame.explode(index_parts=True))", _INVALID)
    return np.asarray(geometry.coords, dtype=np.float64)[:, :2]


def fit(data, w: Union[float, str, Sequence[float]], *, strategy: str = "line-or-arc", method: str = "robust",
        max_radius: Optional[float] = None, chord_error: Optional[Union[float, str, Sequence[float]]] = None,
        errors: str = "raise"):
    """Fits every line of a GeoSeries or GeoDataFrame (its active geometry).

    ``w``: the tolerance in CRS units (metres for a projected CRS, degrees for a geographic
    one: project first), one number for all, the name of a column of a GeoDataFrame, or one
    number per row. ``strategy``, ``method`` (robust by default) and ``max_radius``: as
    :func:`geometryutils.fit`. ``chord_error``: how far the
    densified geometry may stray from the exact arcs, in CRS units (a number, a column name or
    one per row; default a tenth of the row's tolerance, or chords of one degree where that is
    0). ``errors``: "raise" raises the first failure naming its row; "return" leaves that row's
    geometry empty (None) and puts the message in an ``error`` column.

    Returns a GeoDataFrame with the input's index and CRS and the columns: ``geometry``
    (LineString), ``curve_wkt`` (ISO WKT, exact arcs), ``segments``, ``arcs``, ``length`` (CRS
    units), ``max_deviation`` (relative to w, as FitResult), ``max_deviation_index``,
    ``reaches_end``, ``n_points``, ``fitted`` (False where stretches of the line could not be
    fitted: the geometry then shows those points as measured, and one UnfittedWarning counts
    such rows) and ``unfitted_points`` (how many input points no curve stands for). The input's
    other columns are not copied: join them by the
    index (``lines.drop(columns="geometry").join(result)``).

    Raises TypeError for input other than a GeoSeries or GeoDataFrame, InvalidInputError (a
    ValueError) for a row that is not a LineString or for unusable tolerances, and the
    GeometryUtilsError of a failed fit (with ``errors="raise"``); ImportError without geopandas.
    """
    gpd = _geopandas()
    if errors not in ("raise", "return"):
        raise ValueError("errors must be 'raise' or 'return'")
    if isinstance(data, gpd.GeoDataFrame):
        frame, series = data, data.geometry
    elif isinstance(data, gpd.GeoSeries):
        frame, series = None, data
    else:
        raise TypeError(f"fit takes a GeoSeries or a GeoDataFrame, not {type(data).__name__}")
    count = len(series)
    tolerances = _row_values(w, frame, "w", count)
    if chord_error is None:
        chords = 0.1 * tolerances  # a tolerance of 0 leaves arcs to the one-degree default
    else:
        chords = _row_values(chord_error, frame, "chord_error", count)
        if not np.all(np.isfinite(chords) & (chords > 0.0)):
            raise InvalidInputError("chord_error must be a positive finite length", _INVALID)
    rows, messages = [], []
    for k, (label, geometry) in enumerate(series.items()):
        try:
            result = _fit(_coordinates(geometry, label), tolerances[k], strategy, method, max_radius)
            if chords[k] > 0.0 and np.isfinite(chords[k]):
                line = result.densify(angle=None, chord_error=float(chords[k]))
            else:
                line = result.densify()
        except GeometryUtilsError as exc:
            if errors == "raise":
                raise type(exc)(f"row {label!r}: {exc.message}", exc.code, exc.indices) from exc
            rows.append((None, None, 0, 0, np.nan, np.nan, -1, False, 0, False, 0))
            messages.append(str(exc))
            continue
        rows.append((line, result.to_wkt(), result.segment_count, result.arc_count, result.length,
                     result.max_deviation, result.max_deviation_index, result.reaches_end, result.n_points,
                     result.fitted, 0 if result.fitted else int(np.count_nonzero(np.isnan(result.distances)))))
        messages.append(None)
    from shapely.geometry import LineString

    columns = {name: [row[c + 1] for row in rows] for c, name in enumerate(COLUMNS)}
    geometries = [LineString(row[0]) if row[0] is not None else None for row in rows]
    out = gpd.GeoDataFrame(columns, geometry=gpd.GeoSeries(geometries, index=series.index, crs=series.crs),
                           index=series.index, crs=series.crs)
    out = out[["geometry", *COLUMNS]]
    if errors == "return":
        out["error"] = messages
    unfitted = int((~out["fitted"] & out["geometry"].notna()).sum())
    if unfitted:
        warnings.warn(UnfittedWarning(f"{unfitted} row{'s' if unfitted != 1 else ''} have stretches that could not be "
                                      "fitted; see the fitted and unfitted_points columns"), stacklevel=2)
    return out
