"""fit(): points in, a FitResult out.

The compiled core takes an (n, 3) float64 table and returns flat arrays; this module turns what
callers have (lists of pairs, (n, 2) arrays with a separate tolerance, other dtypes) into that
table and wraps the arrays in a FitResult with per-element views and conversions.
"""

import enum
import functools
import math
from typing import Callable, NamedTuple, Optional, Sequence, Tuple, Union

import numpy as np

from . import _convert, _core
from ._errors import InvalidInputError

_INVALID = 2  # the library's code for invalid input


class Strategy(enum.IntEnum):
    """How the points are cut into elements (the library's FittingStrategy values)."""

    LINE_OR_ARC = 0  #: longest straight or circular run from each point
    LINES_JOINED_BY_ARCS = 1  #: straight runs bridged by arcs with fixed ends
    SINGLE_ARC = 2  #: one arc (or full circle) through all points


_STRATEGY_NAMES = {
    "line-or-arc": Strategy.LINE_OR_ARC,
    "lines-joined-by-arcs": Strategy.LINES_JOINED_BY_ARCS,
    "single-arc": Strategy.SINGLE_ARC,
}


def _strategy_value(strategy):
    if isinstance(strategy, str):
        key = strategy.strip().lower().replace("_", "-")
        if key in _STRATEGY_NAMES:
            return _STRATEGY_NAMES[key]
    elif isinstance(strategy, (int, np.integer)) and not isinstance(strategy, bool):
        if int(strategy) in Strategy._value2member_map_:
            return Strategy(int(strategy))
    raise InvalidInputError(
        f"unknown strategy {strategy!r}; use one of {', '.join(map(repr, _STRATEGY_NAMES))}", _INVALID)


#: The ``w`` that says "the third column of xy is the tolerance".
COLUMN = "column"


def _three_columns_message(n):
    return (f"xy has three columns ({n} rows): give w='column' if the third column is the tolerance of each "
            "point; if it is a height (z), pass xy[:, :2] and the tolerance as w")


#: What ``xy`` may be: an (n, 2) or (n, 3) array, or a sequence of pairs or triples.
PointsLike = Union[np.ndarray, Sequence[Sequence[float]]]
#: What ``w`` may be: one tolerance, one per point, or COLUMN.
ToleranceLike = Union[float, Sequence[float], np.ndarray, str, None]


def as_points(xy: PointsLike, w: ToleranceLike = None) -> np.ndarray:
    """The (n, 3) float64 table of x, y, w that the compiled fit takes.

    ``xy``: an (n, 2) array (or sequence of pairs) of coordinates with ``w`` the tolerance, one
    number or one per point; or an (n, 3) array (or sequence of triples) whose third column is the
    tolerance, with ``w="column"``. An (n, 3) array without ``w="column"`` is refused, since the
    third column of most GIS data is a height. Units are those of the coordinates.

    Raises InvalidInputError (a ValueError, code 2) for any other shape, dtype or combination.
    """
    column = isinstance(w, str) and w == COLUMN
    if isinstance(w, str) and not column:
        raise InvalidInputError(f"w must be a number, one number per point or {COLUMN!r}, got {w!r}", _INVALID)
    try:
        arr = np.asarray(xy)
        if arr.dtype.kind not in "biuf":
            raise TypeError(f"dtype {arr.dtype} is not a real number type")
        arr = arr.astype(np.float64, copy=False)
    except (TypeError, ValueError) as exc:
        raise InvalidInputError(
            f"xy must be an (n, 2) or (n, 3) array of numbers or a sequence of pairs ({exc})", _INVALID) from None
    if arr.ndim != 2 or arr.shape[1] not in (2, 3):
        raise InvalidInputError(f"xy must have shape (n, 2) or (n, 3), got {arr.shape}", _INVALID)
    n = arr.shape[0]
    if arr.shape[1] == 3:
        if not column:
            raise InvalidInputError(_three_columns_message(n), _INVALID)
        return np.ascontiguousarray(arr)
    if column:
        raise InvalidInputError(f"w={COLUMN!r} needs xy of shape (n, 3), got {arr.shape}", _INVALID)
    if w is None:
        raise InvalidInputError("xy has no tolerance column: give w (a number or one per point)", _INVALID)
    try:
        wa = np.asarray(w)
        if wa.dtype.kind not in "biuf":
            raise TypeError(f"dtype {wa.dtype} is not a real number type")
        wa = wa.astype(np.float64, copy=False)
    except (TypeError, ValueError) as exc:
        raise InvalidInputError(f"w must be a number or an array of n numbers ({exc})", _INVALID) from None
    if wa.ndim > 1 or (wa.ndim == 1 and wa.shape[0] != n):
        raise InvalidInputError(f"w must be a number or have shape ({n},), got {wa.shape}", _INVALID)
    points = np.empty((n, 3), dtype=np.float64)
    points[:, :2] = arr
    points[:, 2] = wa
    return points


class Element(NamedTuple):
    """One piece of a fitted curve. For a segment, centre and radius are NaN and direction 0."""

    kind: str  #: "segment" or "arc"
    start: Tuple[float, float]
    end: Tuple[float, float]
    centre: Tuple[float, float]
    radius: float
    direction: int  #: +1 counter-clockwise, -1 clockwise, 0 for a segment
    sweep: float  #: angle swept by an arc in radians (> 0); 0.0 for a segment
    covered: Tuple[int, int]  #: first and last input index the element stands for


class FitResult:
    """A fitted chain of segments and arcs, as arrays with one row per element.

    ``kinds`` (m,) int32: 0 segment, 1 arc. ``starts``, ``ends``, ``centres`` (m, 2) float64;
    ``radii``, ``sweeps`` (m,) float64; ``directions`` (m,) int8; ``covered`` (m, 2) int32, the
    first and last input index each element replaces (consecutive elements share one index).
    ``max_deviation`` is relative to the tolerances for line-or-arc, in coordinate units for
    single-arc, and -1.0 for lines-joined-by-arcs (which reports none), with
    ``max_deviation_index`` the input index of that point or -1. A fit may stop before the last
    point and still succeed: ``reaches_end`` says whether it got there.
    """

    _points = None  # the (n, 3) x, y, w table fitted, when known (to_frame measures against it)

    def __init__(self, strategy, n_points, kinds, table, covered, max_deviation, max_deviation_index, points=None):
        self._points = points
        self.strategy = Strategy(strategy)
        self.n_points = int(n_points)
        # The library's records, start element included: the outline operations take them back.
        # The per-element arrays below are derived on first use, so that a caller who needs only
        # a few of them (or none, as a batch that keeps the results) does not pay for the rest.
        self._kinds = kinds
        self._table = table
        self._covered = covered
        self.max_deviation = float(max_deviation)
        self.max_deviation_index = int(max_deviation_index)
        self.reaches_end = bool(len(covered) > 1 and covered[-1, 1] == self.n_points - 1)

    def __reduce__(self):
        # Only the library's arrays travel (as between Dask workers); the rest is derived again.
        return (FitResult, (int(self.strategy), self.n_points, self._kinds, self._table, self._covered,
                            self.max_deviation, self.max_deviation_index, self._points))

    @functools.cached_property
    def start(self):
        return self._table[0, 0:2].copy()

    @functools.cached_property
    def kinds(self):
        return self._kinds[1:].copy()

    @functools.cached_property
    def ends(self):
        return self._table[1:, 0:2].copy()

    @functools.cached_property
    def starts(self):
        return self._table[:-1, 0:2].copy()

    @functools.cached_property
    def centres(self):
        return self._table[1:, 2:4].copy()

    @functools.cached_property
    def radii(self):
        return self._table[1:, 4].copy()

    @functools.cached_property
    def covered(self):
        return self._covered[1:].copy()

    @functools.cached_property
    def directions(self):
        arcs = self.kinds == 1
        return np.where(arcs, np.sign(np.nan_to_num(self._table[1:, 5])), 0).astype(np.int8)

    @functools.cached_property
    def sweeps(self):
        start_angles = self._table[1:, 6]
        end_angles = self._table[1:, 7]
        with np.errstate(invalid="ignore"):
            sweeps = np.where(self.directions > 0, end_angles - start_angles, start_angles - end_angles)
            sweeps = np.where(sweeps <= 0.0, sweeps + 2.0 * math.pi, sweeps)
        # Equal start and end angles mark a full circle.
        sweeps = np.where(start_angles == end_angles, 2.0 * math.pi, sweeps)
        return np.where(self.kinds == 1, sweeps, 0.0)

    def __len__(self):
        return max(len(self._kinds) - 1, 0)

    def __getitem__(self, i):
        if not -len(self) <= i < len(self):
            raise IndexError("element index out of range")
        i = i % len(self)
        return Element(
            kind="arc" if self.kinds[i] == 1 else "segment",
            start=tuple(self.starts[i].tolist()),
            end=tuple(self.ends[i].tolist()),
            centre=tuple(self.centres[i].tolist()),
            radius=float(self.radii[i]),
            direction=int(self.directions[i]),
            sweep=float(self.sweeps[i]),
            covered=tuple(self.covered[i].tolist()),
        )

    def __iter__(self):
        return (self[i] for i in range(len(self)))

    @property
    def elements(self):
        """The elements as a list of Element records."""
        return list(self)

    @property
    def segment_count(self):
        return int(np.count_nonzero(self.kinds == 0))

    @property
    def arc_count(self):
        return int(np.count_nonzero(self.kinds == 1))

    @property
    def length(self):
        """Length of the curve: chords of segments plus radius x sweep of arcs."""
        chords = np.hypot(*(self.ends - self.starts).T)
        return float(np.sum(np.where(self.kinds == 1, self.radii * self.sweeps, chords)))

    def __repr__(self):
        return (f"<FitResult {self.strategy.name.lower().replace('_', '-')}: {self.segment_count} segments, "
                f"{self.arc_count} arcs, max deviation {self.max_deviation:.6g} at {self.max_deviation_index}"
                f"{'' if self.reaches_end else ', stops before the last point'}>")

    # ------------------------------------------------------------------ conversions
    def densify(self, step: Optional[float] = None, angle: Optional[float] = 1.0,
                chord_error: Optional[float] = None) -> np.ndarray:
        """(k, 2) float64 vertices along the curve: segments as they are, arcs cut into chords of
        at most ``angle`` degrees (None: no limit), when ``step`` is given at most ``step`` long,
        and when ``chord_error`` is given straying at most that far from the arc (``step`` and
        ``chord_error`` in coordinate units). Raises ValueError for a limit that is not positive."""
        return _convert.densify(self, step, angle, chord_error)

    def to_shapely(self, step: Optional[float] = None, angle: float = 1.0):
        """A shapely LineString of the curve densified as ``densify`` does (shapely has no arcs).
        Raises ImportError without shapely, ValueError for a limit that is not positive."""
        from shapely.geometry import LineString

        return LineString(self.densify(step, angle))

    def to_wkt(self, precision: Optional[int] = None) -> str:
        """ISO WKT: a COMPOUNDCURVE of straight parts and CIRCULARSTRING parts (exact arcs), in
        the units of the input; "COMPOUNDCURVE EMPTY" without elements. Coordinates are written
        to round-trip unless ``precision`` (significant digits) is given. Raises nothing."""
        return _convert.to_wkt(self, precision)

    @property
    def __geo_interface__(self):
        """The curve as a GeoJSON-like LineString mapping, arcs densified into chords of at most
        one degree: the interface knows no arcs, so this is a drawing of the curve, not the curve
        (``to_wkt`` gives the exact arcs)."""
        return {"type": "LineString", "coordinates": self.densify().tolist()}

    def to_geojson(self, step: Optional[float] = None, angle: float = 1.0) -> str:
        """A GeoJSON LineString geometry (text) of the curve densified as ``densify`` does, in the
        units of the input (GeoJSON readers expect longitude, latitude). Raises ValueError for a
        limit that is not positive."""
        return _convert.to_geojson(self, step, angle)

    def to_frame(self, points: Optional[PointsLike] = None):
        """The element table as a pandas DataFrame, one row per element, with the figures of
        geomfit's JSON report.

        Columns: ``kind`` ("segment" or "arc"); ``first_point``, ``last_point`` (the input
        indices the element covers); ``start_x``, ``start_y``, ``end_x``, ``end_y``;
        ``centre_x``, ``centre_y``, ``radius`` (NaN for segments); ``direction`` ("ccw", "cw",
        None for segments); ``sweep_deg`` (degrees, 0 for segments); ``length`` and
        ``chainage_start``, ``chainage_end`` (coordinate units along the curve);
        ``start_bearing_deg``, ``end_bearing_deg`` (direction of travel, degrees clockwise from
        +y, in [0, 360)); ``max_deviation``: the largest distance / w of the covered points from
        the curve as drawn (a point shared by two elements counts its nearer one), NaN when the
        points are not known. ``points``: the (n, 3) x, y, w table fitted; by default the one
        :func:`fit` kept (results of ``fit_many`` keep none).

        Raises ImportError without pandas, InvalidInputError when ``points`` has not n rows.
        """
        return _convert.to_frame(self, self._points if points is None else as_points(points, COLUMN))

    # ------------------------------------------------------------------ outline operations
    def area(self) -> float:
        """Signed area enclosed by a closed curve (squared coordinate units), positive for
        clockwise with y up. Raises a GeometryUtilsError (code 19) for a curve that crosses
        itself."""
        return _core.curve_area(self._kinds, self._table)

    def self_intersects(self) -> bool:
        """True when the closed curve crosses itself (the shape of the curve alone: no units).
        Raises GeometryUtilsError with the library's code when the test cannot be made."""
        return _core.curve_self_intersects(self._kinds, self._table)


class _Batch:
    """The flat tables of one fit_batch call, shared by the results cut from them. The element
    table is put together from its two parts on first use."""

    __slots__ = ("strategy", "n_points", "kinds", "ends", "arcs", "covered", "element_offsets", "max_deviations",
                 "max_deviation_indices", "_table")

    def __init__(self, strategy, n_points, kinds, ends, arcs, covered, element_offsets, max_deviations,
                 max_deviation_indices):
        self.strategy = Strategy(strategy)
        self.n_points = n_points
        self.kinds = kinds
        self.ends = ends
        self.arcs = arcs
        self.covered = covered
        self.element_offsets = element_offsets
        self.max_deviations = max_deviations
        self.max_deviation_indices = max_deviation_indices
        self._table = None

    @property
    def table(self):
        if self._table is None:
            table = np.full((len(self.kinds), 8), np.nan)
            table[:, 0:2] = self.ends
            table[self.kinds == 1, 2:] = self.arcs
            self._table = table
        return self._table


class _BatchFitResult(FitResult):
    """A FitResult of a batch: it keeps its batch and its position there, and takes every field
    from the batch's tables on first use (as views), so that cutting thousands of results out of
    a batch costs little more than creating the objects. It pickles as a plain FitResult."""

    def __init__(self, batch, i):  # pylint: disable=super-init-not-called
        self._batch = batch
        self._i = i

    def _rows(self):
        offsets = self._batch.element_offsets
        return slice(int(offsets[self._i]), int(offsets[self._i + 1]))

    @functools.cached_property
    def strategy(self):
        return self._batch.strategy

    @functools.cached_property
    def n_points(self):
        return int(self._batch.n_points[self._i])

    @functools.cached_property
    def _kinds(self):
        return self._batch.kinds[self._rows()]

    @functools.cached_property
    def _table(self):
        return self._batch.table[self._rows()]

    @functools.cached_property
    def _covered(self):
        return self._batch.covered[self._rows()]

    @functools.cached_property
    def max_deviation(self):
        return float(self._batch.max_deviations[self._i])

    @functools.cached_property
    def max_deviation_index(self):
        return int(self._batch.max_deviation_indices[self._i])

    @functools.cached_property
    def reaches_end(self):
        covered = self._covered
        return bool(len(covered) > 1 and covered[-1, 1] == self.n_points - 1)


def _batch_results(strategy, n_points, batch, errors=None):
    """The results of one fit_batch call (``batch``, the tuple it returns), in order: polyline i
    (of ``n_points[i]`` points) is a FitResult of rows ``element_offsets[i]`` to
    ``element_offsets[i + 1]`` of the tables, or an exception: the batch's own, or ``errors[i]``
    (these come first)."""
    *tables, batch_errors = batch
    shared = _Batch(strategy, n_points, *tables)
    if errors:
        batch_errors = {**batch_errors, **errors}
    count = len(shared.element_offsets) - 1
    if not batch_errors:
        return [_BatchFitResult(shared, i) for i in range(count)]
    return [batch_errors[i] if i in batch_errors else _BatchFitResult(shared, i) for i in range(count)]


def fit(xy: PointsLike, w: ToleranceLike = None, *, strategy: Union[str, int, Strategy] = "line-or-arc",
        progress: Optional[Callable[[int], object]] = None, progress_interval: float = 0.1) -> "FitResult":
    """Fits a chain of straight segments and circular arcs that passes every point within its
    tolerance (the strict library fit: it refuses points too close rather than leave them out).

    ``xy``: an (n, 2) array of coordinates (or a sequence of pairs), with ``w`` the tolerance
    radius: one number or an (n,) array, in the units of the coordinates. An (n, 3) array whose
    third column is the tolerance needs ``w="column"``; without it an (n, 3) array is refused,
    since a third column is mostly a height (pass ``xy[:, :2]`` then). ``strategy``:
    "line-or-arc", "lines-joined-by-arcs" or "single-arc" (or a Strategy). ``progress``: a
    callable taking the percentage of points covered, called from the fitting thread at most
    once per ``progress_interval`` seconds and with 100 at the end of a successful fit. The
    interpreter lock is released while the library works.

    Returns a FitResult (element arrays, deviations, conversions, ``to_frame()``).

    Raises InvalidInputError (a ValueError, code 2) for unusable input: a shape other than
    (n, 2) or (n, 3), too few points, NaN or infinite values, coordinates or tolerances beyond
    1e150 in magnitude, a negative tolerance; PointsTooCloseError (code 20) naming the two
    points within 1.5 x the sum of their tolerances; GeometryUtilsError with the library's code
    when the fitting fails; whatever ``progress`` raises.
    """
    value = _strategy_value(strategy)
    points = as_points(xy, w)
    if progress is not None and not callable(progress):
        raise InvalidInputError("progress must be callable or None", _INVALID)
    kinds, table, covered, dev, index = _core.fit(points, int(value), progress, float(progress_interval))
    if np.may_share_memory(points, xy):
        points = points.copy()  # kept for to_frame: the caller may change their array later
    return FitResult(value, points.shape[0], kinds, table, covered, dev, index, points)
