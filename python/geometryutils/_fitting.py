"""fit(): points in, a FitResult out.

The compiled core takes an (n, 3) float64 table and returns flat arrays; this module turns what
callers have (lists of pairs, (n, 2) arrays with a separate tolerance, other dtypes) into that
table and wraps the arrays in a FitResult with per-element views and conversions.
"""

import enum
import functools
import math
import warnings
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
    if type(xy) is np.ndarray and type(w) in (float, int) and xy.dtype == np.float64 and xy.ndim == 2 \
            and xy.shape[1] == 2:
        # The most common call, (n, 2) float64 and one number, without the general checks below.
        points = np.empty((xy.shape[0], 3), dtype=np.float64)
        points[:, :2] = xy
        points[:, 2] = w
        return points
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


class Piece(NamedTuple):
    """One stretch of the input: fitted (its elements are ``elements`` of the result) or not."""

    first: int  #: index of the stretch's first input point
    last: int  #: index of its last input point (the next stretch starts there)
    fitted: bool  #: False: no curve stands for these points; they are kept as measured
    elements: range  #: the element indices of this stretch (empty when not fitted)


class UnfittedWarning(UserWarning):
    """A fit left stretches of the input without a curve (see FitResult.unfitted). Turn it into
    an error with ``warnings.simplefilter("error", geometryutils.UnfittedWarning)``."""


class Method(str, enum.Enum):
    """How fit() treats what the library fit cannot take as it is."""

    #: The run fit: points too close for the library are left out of the fit and checked against
    #: its curve afterwards, stretches whose curve misses a point are fitted again in parts, and
    #: every point is measured on the curve as drawn; what still fails is reported as unfitted.
    ROBUST = "robust"
    #: The library fit alone: it refuses points too close (PointsTooCloseError) and fails where
    #: the library fails.
    STRICT = "strict"


def _method_value(method):
    if method == "robust":  # the default, without the enum's lookup
        return Method.ROBUST
    try:
        return Method(method.strip().lower() if isinstance(method, str) else method)
    except (ValueError, AttributeError):
        raise InvalidInputError(f"unknown method {method!r}; use 'robust' or 'strict'", _INVALID) from None


# The run fit's counts, in the order the compiled core returns them.
_COUNT_NAMES = ("close_points", "close_splits", "splits", "halvings", "failed_pieces", "arcs_straightened")
_NO_COUNTS = np.zeros(len(_COUNT_NAMES), dtype=np.int32)


def _one_piece(covered):
    """The piece table of a curve given as one chain (a start record, then its elements)."""
    last = int(covered[-1, 1]) if len(covered) > 1 else 0
    return np.array([[0, last, 1, 0, len(covered)]], dtype=np.int32)


class FitResult:
    """A fitted chain of segments and arcs, as arrays with one row per element.

    ``kinds`` (m,) int32: 0 segment, 1 arc. ``starts``, ``ends``, ``centres`` (m, 2) float64;
    ``radii``, ``sweeps`` (m,) float64; ``directions`` (m,) int8; ``covered`` (m, 2) int32, the
    first and last input index each element replaces (consecutive elements share one index);
    ``deviations`` (m,) float64, the largest distance / w of those points from the element as
    drawn. ``max_deviation`` is relative to the tolerances (for a strict fit: for line-or-arc;
    in coordinate units for single-arc, -1.0 for lines-joined-by-arcs, as the library reports
    it), with ``max_deviation_index`` the input index of that point or -1.

    The input is cut into ``pieces`` that tile it (a robust fit splits where its checks require;
    a strict fit is one piece). The elements of all fitted pieces follow one another in the
    arrays above; where one piece ends and the next begins, the curve may jump by up to the
    tolerances (``starts`` holds each element's own start). A stretch that could not be fitted
    has no elements at all: ``fitted`` is then False, ``unfitted`` lists its input range, fit()
    has warned (UnfittedWarning), and drawings (``densify``, ``to_wkt``) show those points as
    measured, joined by straight lines. ``reaches_end``: the last input point is covered by an
    element.
    """

    _points = None  # the (n, 3) x, y, w table fitted, when known (to_frame measures against it)

    def __init__(self, strategy, n_points, kinds, table, covered, max_deviation, max_deviation_index, points=None,
                 pieces=None, deviations=None, counts=None, method=Method.STRICT, measured=None):
        self._points = points
        self.strategy = strategy if type(strategy) is Strategy else Strategy(strategy)
        self.n_points = int(n_points)
        # The library's records, each fitted piece's start record first: the outline operations
        # take them back. The per-element arrays below are derived on first use, so that a caller
        # who needs only a few of them (or none, as a batch that keeps the results) does not pay
        # for the rest.
        self._kinds = kinds
        self._table = table
        self._covered = covered
        self._pieces = _one_piece(covered) if pieces is None else pieces
        self._deviations = deviations
        self._counts = _NO_COUNTS if counts is None else counts
        self._measured = measured  # the x, y of the points of unfitted pieces
        self.method = method if type(method) is Method else Method(method)
        self.max_deviation = float(max_deviation)
        self.max_deviation_index = int(max_deviation_index)

    def __reduce__(self):
        # Only the library's arrays travel (as between Dask workers); the rest is derived again.
        return (FitResult, (int(self.strategy), self.n_points, self._kinds, self._table, self._covered,
                            self.max_deviation, self.max_deviation_index, self._points, self._pieces,
                            self._deviations, self._counts, self.method.value, self._measured))

    @functools.cached_property
    def _rows(self):
        """Rows of the library's tables that are elements (not the start record of a piece)."""
        pieces = self._pieces
        if len(pieces) == 1 and pieces[0, 3] == 0:
            return np.arange(1, len(self._kinds))
        element = np.ones(len(self._kinds), dtype=bool)
        element[pieces[pieces[:, 2] == 1, 3]] = False
        return np.flatnonzero(element)

    @functools.cached_property
    def start(self):
        return self._table[0, 0:2].copy() if len(self._table) else np.full(2, np.nan)

    @functools.cached_property
    def kinds(self):
        return self._kinds[self._rows]

    @functools.cached_property
    def ends(self):
        return self._table[self._rows, 0:2]

    @functools.cached_property
    def starts(self):
        return self._table[self._rows - 1, 0:2]

    @functools.cached_property
    def centres(self):
        return self._table[self._rows, 2:4]

    @functools.cached_property
    def radii(self):
        return self._table[self._rows, 4]

    @functools.cached_property
    def covered(self):
        return self._covered[self._rows]

    @functools.cached_property
    def directions(self):
        arcs = self.kinds == 1
        return np.where(arcs, np.sign(np.nan_to_num(self._table[self._rows, 5])), 0).astype(np.int8)

    @functools.cached_property
    def sweeps(self):
        """Sweep of each element as the library draws it (radians; 2 pi for a full circle)."""
        return _core.drawn_sweeps(self._kinds, self._table)[self._rows]

    @functools.cached_property
    def deviations(self):
        """Largest distance / w of the points each element stands for (both ends included) from
        it as drawn; NaN where the result does not know them."""
        if self._deviations is None:
            if self._points is None:
                return np.full(len(self), np.nan)
            return self._measure()[1]
        return self._deviations[self._rows]

    def _measure(self):
        return _core.drawn_distances(self._kinds, self._table, self._covered, self._rows.astype(np.int32),
                                     self._points)

    @functools.cached_property
    def distances(self):
        """(n,) distance of every input point from the curve as drawn, in coordinate units (a
        point two elements share counts its nearer one); NaN for points no element stands for.
        None when the result does not keep its points (results of fit_many)."""
        if self._points is None:
            return None
        return self._measure()[0]

    @functools.cached_property
    def pieces(self):
        """The stretches of the input, in order, as Piece records (first, last, fitted, elements)."""
        out, element = [], 0
        for first, last, fitted, begin, end in self._pieces.tolist():
            count = max(end - begin - 1, 0) if fitted else 0
            out.append(Piece(first, last, bool(fitted), range(element, element + count)))
            element += count
        return out

    @functools.cached_property
    def unfitted(self):
        """(k, 2) int32: first and last input index of every stretch no curve stands for (an
        unfitted piece, or the rest of the input after a strict fit that stopped early)."""
        pieces = self._pieces
        ranges = pieces[pieces[:, 2] == 0, 0:2]
        fitted_last = pieces[pieces[:, 2] == 1, 1]
        end = int(max(fitted_last.max(initial=0), pieces[:, 1].max(initial=0)))
        if end < self.n_points - 1:
            ranges = np.vstack([ranges, [[end, self.n_points - 1]]])
        return np.ascontiguousarray(ranges, dtype=np.int32)

    @property
    def fitted(self):
        """True when every input point is stood for by an element of the curve."""
        # The pieces tile the input from its first point: every one fitted, and the last reaching
        # the last point. Plain lists: this runs after every fit and most tables have one row.
        pieces = self._pieces.tolist()
        return bool(pieces) and all(p[2] for p in pieces) and pieces[-1][1] == self.n_points - 1

    @property
    def reaches_end(self):
        covered = self.covered
        return bool(len(covered) and covered[-1, 1] == self.n_points - 1)

    # The run fit's counts (all 0 for a strict fit).
    @property
    def close_points(self):
        """Points left out of the fit for being too close to their predecessor, checked after it."""
        return int(self._counts[0])

    @property
    def close_splits(self):
        """Of those, points the curve missed, where it was split."""
        return int(self._counts[1])

    @property
    def splits(self):
        """Other splits, where the curve as drawn missed a point."""
        return int(self._counts[2])

    @property
    def halvings(self):
        """Stretches that failed and were halved and fitted again."""
        return int(self._counts[3])

    @property
    def failed_pieces(self):
        """Fits that failed (their stretch was halved or left unfitted)."""
        return int(self._counts[4])

    @property
    def arcs_straightened(self):
        """Arcs above ``max_radius`` replaced by their chord."""
        return int(self._counts[5])

    def __len__(self):
        return len(self._rows)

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
        """Length of the fitted curve: chords of segments plus radius x sweep of arcs (unfitted
        stretches and jumps between pieces not counted)."""
        chords = np.hypot(*(self.ends - self.starts).T)
        return float(np.sum(np.where(self.kinds == 1, self.radii * self.sweeps, chords)))

    def __repr__(self):
        unfitted = len(self.unfitted)
        tail = f", {unfitted} unfitted stretch{'es' if unfitted != 1 else ''}" if unfitted else ""
        return (f"<FitResult {self.strategy.name.lower().replace('_', '-')} ({self.method.value}): "
                f"{self.segment_count} segments, {self.arc_count} arcs, max deviation {self.max_deviation:.6g} "
                f"at {self.max_deviation_index}{tail}>")

    # ------------------------------------------------------------------ conversions
    def densify(self, step: Optional[float] = None, angle: Optional[float] = 1.0,
                chord_error: Optional[float] = None) -> np.ndarray:
        """(k, 2) float64 vertices along the curve: segments as they are, arcs cut into chords of
        at most ``angle`` degrees (None: no limit), when ``step`` is given at most ``step`` long,
        and when ``chord_error`` is given straying at most that far from the arc (``step`` and
        ``chord_error`` in coordinate units). Unfitted stretches come as their input points.
        Raises ValueError for a limit that is not positive."""
        return _convert.densify(self, step, angle, chord_error)

    def to_shapely(self, step: Optional[float] = None, angle: float = 1.0):
        """A shapely LineString of the curve densified as ``densify`` does (shapely has no arcs).
        Raises ImportError without shapely, ValueError for a limit that is not positive."""
        from shapely.geometry import LineString

        return LineString(self.densify(step, angle))

    def to_wkt(self, precision: Optional[int] = None) -> str:
        """ISO WKT: a COMPOUNDCURVE of straight parts and CIRCULARSTRING parts (exact arcs), in
        the units of the input; "COMPOUNDCURVE EMPTY" without elements. Unfitted stretches and
        the jumps between pieces are straight parts. Coordinates are written to round-trip unless
        ``precision`` (significant digits) is given. Raises nothing."""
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
        points are not known; ``piece``: the index in ``pieces`` of the element's stretch.
        ``points``: the (n, 3) x, y, w table fitted; by default the one :func:`fit` kept
        (results of ``fit_many`` keep none).

        Raises ImportError without pandas, InvalidInputError when ``points`` has not n rows.
        """
        return _convert.to_frame(self, self._points if points is None else as_points(points, COLUMN))

    # ------------------------------------------------------------------ outline operations
    def _one_chain(self, what):
        if len(self._pieces) != 1 or not self.fitted:
            raise InvalidInputError(f"{what} needs a curve fitted as one piece; this fit has {len(self._pieces)} "
                                    f"piece(s), {len(self.unfitted)} unfitted", _INVALID)

    def area(self) -> float:
        """Signed area enclosed by a closed curve (squared coordinate units), positive for
        clockwise with y up. Raises a GeometryUtilsError (code 19) for a curve that crosses
        itself, InvalidInputError (code 2) for a fit of several pieces or with unfitted stretches."""
        self._one_chain("area")
        return _core.curve_area(self._kinds, self._table)

    def self_intersects(self) -> bool:
        """True when the closed curve crosses itself (the shape of the curve alone: no units).
        Raises GeometryUtilsError with the library's code when the test cannot be made,
        InvalidInputError (code 2) for a fit of several pieces or with unfitted stretches."""
        self._one_chain("self_intersects")
        return _core.curve_self_intersects(self._kinds, self._table)


class _Batch:
    """The flat tables of one fit_batch call, shared by the results cut from them. The element
    table is put together from its two parts on first use."""

    __slots__ = ("strategy", "method", "n_points", "kinds", "ends", "arcs", "covered", "element_offsets",
                 "max_deviations", "max_deviation_indices", "pieces", "piece_offsets", "deviations", "counts",
                 "measured", "measured_offsets", "_table")

    def __init__(self, strategy, method, n_points, kinds, ends, arcs, covered, element_offsets, max_deviations,
                 max_deviation_indices, pieces, piece_offsets, deviations, counts, measured, measured_offsets):
        self.strategy = Strategy(strategy)
        self.method = Method(method)
        self.n_points = n_points
        self.kinds = kinds
        self.ends = ends
        self.arcs = arcs
        self.covered = covered
        self.element_offsets = element_offsets
        self.max_deviations = max_deviations
        self.max_deviation_indices = max_deviation_indices
        self.pieces = pieces
        self.piece_offsets = piece_offsets
        self.deviations = deviations
        self.counts = counts
        self.measured = measured
        self.measured_offsets = measured_offsets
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

    def _slice(self):
        offsets = self._batch.element_offsets
        return slice(int(offsets[self._i]), int(offsets[self._i + 1]))

    @functools.cached_property
    def strategy(self):
        return self._batch.strategy

    @functools.cached_property
    def method(self):
        return self._batch.method

    @functools.cached_property
    def n_points(self):
        return int(self._batch.n_points[self._i])

    @functools.cached_property
    def _kinds(self):
        return self._batch.kinds[self._slice()]

    @functools.cached_property
    def _table(self):
        return self._batch.table[self._slice()]

    @functools.cached_property
    def _covered(self):
        return self._batch.covered[self._slice()]

    @functools.cached_property
    def _deviations(self):
        return self._batch.deviations[self._slice()]

    @functools.cached_property
    def _pieces(self):
        offsets = self._batch.piece_offsets
        return self._batch.pieces[int(offsets[self._i]):int(offsets[self._i + 1])]

    @functools.cached_property
    def _counts(self):
        return self._batch.counts[self._i]

    @functools.cached_property
    def _measured(self):
        offsets = self._batch.measured_offsets
        return self._batch.measured[int(offsets[self._i]):int(offsets[self._i + 1])]

    @functools.cached_property
    def max_deviation(self):
        return float(self._batch.max_deviations[self._i])

    @functools.cached_property
    def max_deviation_index(self):
        return int(self._batch.max_deviation_indices[self._i])


def _batch_results(strategy, n_points, batch, errors=None, method=Method.ROBUST):
    """The results of one fit_batch call (``batch``, the tuple it returns), in order: polyline i
    (of ``n_points[i]`` points) is a FitResult of rows ``element_offsets[i]`` to
    ``element_offsets[i + 1]`` of the tables, or an exception: the batch's own, or ``errors[i]``
    (these come first)."""
    *tables, batch_errors = batch
    shared = _Batch(strategy, method, n_points, *tables)
    if errors:
        batch_errors = {**batch_errors, **errors}
    count = len(shared.element_offsets) - 1
    if not batch_errors:
        return [_BatchFitResult(shared, i) for i in range(count)]
    return [batch_errors[i] if i in batch_errors else _BatchFitResult(shared, i) for i in range(count)]


def _max_radius_value(max_radius):
    if max_radius is None:
        return math.inf
    try:
        value = float(max_radius)
    except (TypeError, ValueError):
        value = math.nan
    if not value > 0.0:
        raise InvalidInputError(f"max_radius must be a positive length or None, got {max_radius!r}", _INVALID)
    return value


def _warn_unfitted(result, stacklevel=3):
    ranges = result.unfitted
    shown = ", ".join(f"{a}-{b}" for a, b in ranges[:5].tolist()) + (", ..." if len(ranges) > 5 else "")
    warnings.warn(UnfittedWarning(
        f"{len(ranges)} stretch{'es' if len(ranges) != 1 else ''} of the input could not be fitted (points {shown}); "
        "see FitResult.unfitted"), stacklevel=stacklevel)


def fit(xy: PointsLike, w: ToleranceLike = None, *, strategy: Union[str, int, Strategy] = "line-or-arc",
        method: Union[str, Method] = "robust", max_radius: Optional[float] = None,
        progress: Optional[Callable[[int], object]] = None, progress_interval: float = 0.1) -> "FitResult":
    """Fits a chain of straight segments and circular arcs that passes every point within its
    tolerance.

    ``xy``: an (n, 2) array of coordinates (or a sequence of pairs), with ``w`` the tolerance
    radius: one number or an (n,) array, in the units of the coordinates. An (n, 3) array whose
    third column is the tolerance needs ``w="column"``; without it an (n, 3) array is refused,
    since a third column is mostly a height (pass ``xy[:, :2]`` then). ``strategy``:
    "line-or-arc", "lines-joined-by-arcs" or "single-arc" (or a Strategy).

    ``method``: "robust" (default) fits as geomfit does: points too close together for the
    library are left out of the fit and checked against its curve afterwards, a stretch whose
    curve misses a point (measured on the curve as drawn) is fitted again in parts, and what
    still cannot be fitted is reported (``FitResult.fitted`` False, ``FitResult.unfitted``, an
    UnfittedWarning), never passed off as fitted. "strict" is the library fit alone: it raises
    PointsTooCloseError for points too close together and fails where the library fails.
    ``max_radius`` (robust only): arcs of a larger radius become straight segments where every
    point they stand for stays within tolerance (coordinate units; None: no limit).

    ``progress``: a callable taking the percentage of points covered, called from the fitting
    thread at most once per ``progress_interval`` seconds and with 100 at the end of a
    successful fit (a robust fit reports its first pass). The interpreter lock is released
    while the library works.

    Returns a FitResult (element arrays, pieces, deviations, conversions, ``to_frame()``).

    Raises InvalidInputError (a ValueError, code 2) for unusable input: a shape other than
    (n, 2) or (n, 3), too few points, NaN or infinite values, coordinates or tolerances beyond
    1e150 in magnitude, a negative tolerance, an unknown strategy or method; with
    ``method="strict"`` PointsTooCloseError (code 20) naming the two points within 1.5 x the
    sum of their tolerances; GeometryUtilsError with the library's code when the fitting fails;
    whatever ``progress`` raises. Warns UnfittedWarning when stretches are left unfitted.
    """
    result = _fit(xy, w, strategy, method, max_radius, progress, progress_interval)
    if not result.fitted:
        _warn_unfitted(result)
    return result


def _fit(xy, w, strategy, method, max_radius, progress=None, progress_interval=0.1):
    """fit() without the warning (callers that fit many lines warn once for all)."""
    value = _strategy_value(strategy)
    how = _method_value(method)
    radius = _max_radius_value(max_radius)
    points = as_points(xy, w)
    if progress is not None and not callable(progress):
        raise InvalidInputError("progress must be callable or None", _INVALID)
    kinds, table, covered, pieces, deviations, counts, measured, dev, index = _core.fit(
        points, int(value), progress, float(progress_interval), how is Method.ROBUST, radius)
    if np.may_share_memory(points, xy):
        points = points.copy()  # kept for to_frame: the caller may change their array later
    return FitResult(value, points.shape[0], kinds, table, covered, dev, index, points, pieces, deviations, counts,
                     how, measured)
