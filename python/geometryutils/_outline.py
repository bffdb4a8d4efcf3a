"""Outline operations on closed polylines given as (n, 2) arrays (or on fitted curves), and
the spacing test of points, vectorised over numpy arrays.

Sign convention: the signed area is positive for a clockwise outline with y pointing up.
"""

from typing import Union

import numpy as np

from . import _core
from ._errors import InvalidInputError

_INVALID = 2


def _outline(xy):
    try:
        arr = np.asarray(xy, dtype=np.float64)
    except (TypeError, ValueError) as exc:
        raise InvalidInputError(f"outline must be an (n, 2) array of numbers ({exc})", _INVALID) from None
    return arr


def area(outline) -> float:
    """Signed area of a closed outline: an (n, 2) array of vertices (the closing vertex may be
    repeated or not) or a FitResult of a closed curve. Positive for clockwise with y up, in
    squared coordinate units. Raises InvalidInputError (a ValueError, code 2) for another shape,
    fewer than 3 vertices or non-finite values, GeometryUtilsError (code 19) for a fitted curve
    that crosses itself."""
    if hasattr(outline, "self_intersects") and hasattr(outline, "area"):
        return outline.area()
    return _core.outline_area(_outline(outline))


def orientation(outline) -> str:
    """"clockwise", "counter-clockwise" or "degenerate" (zero signed area), y pointing up, of an
    outline as :func:`area` takes it ((n, 2) vertices or a FitResult). Raises what :func:`area`
    raises."""
    a = area(outline)
    return "clockwise" if a > 0.0 else "counter-clockwise" if a < 0.0 else "degenerate"


def self_intersects(outline) -> bool:
    """True when the closed outline ((n, 2) vertices or a FitResult) crosses or touches itself
    away from its own vertices. Raises InvalidInputError (a ValueError, code 2) for an unusable
    outline."""
    if hasattr(outline, "self_intersects") and hasattr(outline, "area"):
        return outline.self_intersects()
    return _core.outline_self_intersects(_outline(outline))


def is_point_valid_to_fit(a, b) -> Union[bool, np.ndarray]:
    """False where points a and b (x, y, w rows, shape (..., 3); broadcast against each other)
    lie within 1.5 x (wa + wb): too close to be consecutive points of a fit. A NaN coordinate
    gives True, as in the library. Returns a bool or a bool array of the broadcast shape.
    Raises InvalidInputError (a ValueError, code 2) when the last axis is not 3 long or the
    arrays do not broadcast."""
    try:
        pa = np.asarray(a, dtype=np.float64)
        pb = np.asarray(b, dtype=np.float64)
        pa, pb = np.broadcast_arrays(pa, pb)
    except (TypeError, ValueError) as exc:
        raise InvalidInputError(f"a and b must be arrays of (x, y, w) rows that broadcast ({exc})", _INVALID) from None
    if pa.ndim == 0 or pa.shape[-1] != 3:
        raise InvalidInputError(f"a and b need a last axis of length 3 (x, y, w), got {pa.shape}", _INVALID)
    shape = pa.shape[:-1]
    result = _core.points_valid_to_fit(np.ascontiguousarray(pa.reshape(-1, 3)), np.ascontiguousarray(pb.reshape(-1, 3)))
    return bool(result[0]) if shape == () else result.reshape(shape)
