"""geometryutils.fit: the same curves as the C++ library on the C++ tests' generated cases, the
input forms it accepts, the shapes and dtypes it returns, the errors it raises for bad input,
progress reporting and the interpreter lock."""

import json
import math
import pickle
import subprocess
import threading

import numpy as np
import pytest

import geometryutils as gu
from conftest import distance_to_element


def road(n=60, w=0.1, seed=3):
    """A smooth road-like polyline: straight, left arc, straight, with a little noise."""
    rng = np.random.default_rng(seed)
    pts = [(float(x), 0.0) for x in np.arange(0.0, 20.0, 1.0)]
    for k in range(1, 21):
        a = -math.pi / 2 + k * (math.pi / 2) / 20
        pts.append((20 + 12 * math.cos(a), 12 + 12 * math.sin(a)))
    pts += [(32.0, 12.0 + y) for y in range(1, n - 39)]
    xy = np.array(pts)
    xy[1:-1] += rng.uniform(-0.3 * w, 0.3 * w, size=(len(xy) - 2, 2))
    return xy


# ----------------------------------------------------------------------------- same as C++
def test_reference_cases_give_the_same_curves_bit_for_bit(reference_cases):
    assert len(reference_cases) >= 30
    successes = 0
    for case in reference_cases:
        pts = np.array(case["points"], dtype=np.float64)
        label = f"{case['name']} strategy {case['strategy']}"
        if case["rc"] != 0:
            with pytest.raises(gu.GeometryUtilsError) as info:
                gu.fit(pts, "column", strategy=case["strategy"], method="strict")
            assert info.value.code == case["rc"], label
            continue
        successes += 1
        r = gu.fit(pts, "column", strategy=case["strategy"], method="strict")
        curve = case["curve"]
        assert r._kinds.tolist() == [e[0] for e in curve], label
        for row, e in zip(r._table, curve):
            assert row[:2].tolist() == e[1:3], label
            if e[0] == 1:
                assert row.tolist() == e[1:], label
        assert r.max_deviation == case["maxDeviation"], label
        assert r.max_deviation_index == case["maxDeviationIndex"], label
    assert successes >= 20


def test_covered_ranges_tile_the_input_and_hold_their_points(reference_cases):
    for case in reference_cases:
        if case["rc"] != 0 or case["strategy"] != 0:
            continue
        pts = np.array(case["points"])
        r = gu.fit(pts, "column")
        label = case["name"]
        assert r.covered[0, 0] == 0, label
        assert np.all(r.covered[1:, 0] == r.covered[:-1, 1]), label
        assert np.all(r.covered[:, 1] > r.covered[:, 0]), label
        assert r.reaches_end == (r.covered[-1, 1] == len(pts) - 1), label
        # Every point strictly inside a range lies within its tolerance of that element.
        for i, (first, last) in enumerate(r.covered):
            for k in range(first + 1, last):
                d = distance_to_element(r, i, pts[k, :2])
                assert d <= pts[k, 2] * (1 + 1e-9), f"{label}: point {k} is {d} from element {i}"


# ----------------------------------------------------------------------------- input forms
def test_every_input_form_gives_the_same_curve():
    xy = road()
    w = 0.1
    base = gu.fit(xy, w)
    wide = np.zeros((len(xy), 5))
    wide[:, 1:3] = xy
    forms = {
        "list of tuples": ([tuple(p) for p in xy.tolist()], w),
        "list of lists": (xy.tolist(), w),
        "n x 3 array": (np.column_stack([xy, np.full(len(xy), w)]), "column"),
        "w per point": (xy, np.full(len(xy), w)),
        "w as list": (xy, [w] * len(xy)),
        "w numpy scalar": (xy, np.float64(w)),
        "fortran n x 3": (np.column_stack([xy, np.full(len(xy), w)]).T.copy().T, "column"),
        "fortran order": (np.asfortranarray(xy), w),
        "strided view": (wide[:, 1:3], w),
        "nested lists of triples": (np.column_stack([xy, np.full(len(xy), w)]).tolist(), "column"),
    }
    for label, (points, tol) in forms.items():
        r = gu.fit(points, tol)
        assert np.array_equal(r._table, base._table, equal_nan=True), label
        assert r.max_deviation == base.max_deviation, label


def test_integer_and_float32_coordinates_are_converted():
    xy = np.array([[0, 0], [10, 0], [20, 0], [30, 0]])
    expected = gu.fit(xy.astype(np.float64), 1)._table
    for dtype in (np.int32, np.int64, np.float32, np.uint16):
        assert np.array_equal(gu.fit(xy.astype(dtype), 1)._table, expected, equal_nan=True), dtype


def test_strategy_spellings():
    t = np.linspace(0.0, math.pi, 60)
    xy = np.column_stack([10 * np.cos(t), 10 * np.sin(t)])
    for a, b in [("line-or-arc", gu.Strategy.LINE_OR_ARC), ("LINE_OR_ARC", 0),
                 ("lines-joined-by-arcs", 1), ("single_arc", gu.Strategy.SINGLE_ARC)]:
        ra, rb = gu.fit(xy, 0.05, strategy=a), gu.fit(xy, 0.05, strategy=b)
        assert np.array_equal(ra._table, rb._table, equal_nan=True)
        assert ra.strategy == rb.strategy


# ----------------------------------------------------------------------------- results
def test_result_shapes_and_dtypes():
    xy = road()
    r = gu.fit(xy, 0.1)
    m = len(r)
    assert m >= 3 and r.arc_count >= 1 and r.segment_count >= 1
    expected = {
        "kinds": ((m,), np.int32), "starts": ((m, 2), np.float64), "ends": ((m, 2), np.float64),
        "centres": ((m, 2), np.float64), "radii": ((m,), np.float64), "directions": ((m,), np.int8),
        "sweeps": ((m,), np.float64), "covered": ((m, 2), np.int32), "start": ((2,), np.float64),
    }
    for name, (shape, dtype) in expected.items():
        value = getattr(r, name)
        assert value.shape == shape, name
        assert value.dtype == dtype, name
    assert isinstance(r.max_deviation, float) and isinstance(r.max_deviation_index, int)
    segs = r.kinds == 0
    assert np.all(np.isnan(r.centres[segs])) and np.all(np.isnan(r.radii[segs]))
    assert np.all(r.directions[segs] == 0) and np.all(r.sweeps[segs] == 0.0)
    arcs = ~segs
    assert np.all(np.abs(r.directions[arcs]) == 1)
    assert np.all((r.sweeps[arcs] > 0) & (r.sweeps[arcs] <= 2 * math.pi))
    # Arc ends lie on their circles; each piece starts where the previous one ends.
    for i in np.flatnonzero(arcs):
        for p in (r.starts[i], r.ends[i]):
            assert math.isclose(math.dist(p, r.centres[i]), r.radii[i], rel_tol=1e-9)
    assert np.array_equal(r.starts[1:], r.ends[:-1])
    assert r.start.tolist() == r.starts[0].tolist()
    e = r[0]
    assert isinstance(e, gu.Element) and e.kind in ("segment", "arc")
    assert repr(r[-1]) == repr(r.elements[-1]) and len(list(r)) == m
    assert r.reaches_end and "FitResult" in repr(r)
    with pytest.raises(IndexError):
        r[m]


def test_two_points_give_one_segment():
    r = gu.fit([(0, 0), (5, 0)], 0.1)
    assert r.kinds.tolist() == [0] and r.max_deviation == 0.0 and r.max_deviation_index == -1
    assert r.covered.tolist() == [[0, 1]]


# ----------------------------------------------------------------------------- bad input
BAD_INPUTS = [
    # (label, args, kwargs, exception, words in the message, indices)
    ("1-D array", ([1.0, 2.0, 3.0],), {"w": 0.1}, gu.InvalidInputError, "shape (n, 2) or (n, 3)", None),
    ("four columns", (np.zeros((5, 4)),), {}, gu.InvalidInputError, "got (5, 4)", None),
    ("3-D array", (np.zeros((2, 2, 2)),), {}, gu.InvalidInputError, "shape", None),
    ("ragged rows", ([(0, 0), (1, 2, 3, 4)],), {"w": 0.1}, gu.InvalidInputError, "sequence of pairs", None),
    ("strings", ([("a", "b"), ("c", "d")],), {"w": 0.1}, gu.InvalidInputError, "not a real number", None),
    ("complex", (np.zeros((3, 2), complex),), {"w": 0.1}, gu.InvalidInputError, "not a real number", None),
    ("no tolerance", (np.zeros((3, 2)),), {}, gu.InvalidInputError, "give w", None),
    # A third column is read as tolerances only when asked for: in GIS data it is mostly a height.
    ("third column not asked for", (np.zeros((3, 3)),), {}, gu.InvalidInputError, "give w='column'", None),
    ("third column and a tolerance", (np.zeros((3, 3)),), {"w": 0.1}, gu.InvalidInputError, "pass xy[:, :2]", None),
    ("triples not asked for", ([(0, 0, 5), (1, 0, 5)],), {}, gu.InvalidInputError, "give w='column'", None),
    ("w='column' without the column", (np.zeros((3, 2)),), {"w": "column"}, gu.InvalidInputError,
     "needs xy of shape (n, 3)", None),
    ("w an unknown word", (np.zeros((3, 2)),), {"w": "z"}, gu.InvalidInputError, "'column'", None),
    ("w wrong length", ([(0, 0), (1, 0), (2, 0)],), {"w": [0.1, 0.1]}, gu.InvalidInputError, "shape (3,)", None),
    ("one point", ([(0, 0)],), {"w": 0.1}, gu.InvalidInputError, "at least 2", None),
    ("no points", (np.zeros((0, 3)),), {"w": "column"}, gu.InvalidInputError, "at least 2", None),
    ("single arc, two points", ([(0, 0), (1, 0)],), {"w": 0.1, "strategy": "single-arc"},
     gu.InvalidInputError, "at least 3", None),
    ("NaN x", ([(0, 0), (math.nan, 1), (2, 0)],), {"w": 0.1}, gu.InvalidInputError, "point 1 has a non-finite x", (1,)),
    ("inf y", ([(0, 0), (1, 1), (2, math.inf)],), {"w": 0.1}, gu.InvalidInputError, "point 2 has a non-finite y", (2,)),
    ("NaN w", ([(0, 0, 0.1), (1, 1, math.nan)],), {"w": "column"}, gu.InvalidInputError,
     "point 1 has a non-finite w", (1,)),
    ("negative w", ([(0, 0, 0.1), (1, 1, 0.1), (2, 0, -0.5)],), {"w": "column"}, gu.InvalidInputError,
     "point 2 has a negative tolerance", (2,)),
    # Squares of such numbers overflow: refused as the library's invalid input, never a "fit".
    ("huge x", ([(0, 0), (1e200, 1), (2e200, 0)],), {"w": 0.1}, gu.InvalidInputError, "point 1 has x = 1e+200", (1,)),
    ("huge offset", ([(1e200, 0), (1e200 + 1e185, 1e184), (1e200 + 2e185, 0)],), {"w": 0.05},
     gu.InvalidInputError, "beyond 1e150", (0,)),
    ("huge y, single arc", ([(0, 0), (1, -1e151), (2, 0)],), {"w": 0.1, "strategy": "single-arc"},
     gu.InvalidInputError, "point 1 has y", (1,)),
    ("huge w", ([(0, 0, 0.1), (1, 1, 1e300)],), {"w": "column"}, gu.InvalidInputError, "point 1 has w", (1,)),
    ("points too close, strict", ([(0, 0), (1, 0), (1.2, 0), (3, 0)],), {"w": 0.1, "method": "strict"},
     gu.PointsTooCloseError, "points 1 and 2 are too close", (1, 2)),
    ("repeated point, strict", ([(0, 0), (1, 0), (2, 0), (2, 0)],), {"w": 0.0, "method": "strict"},
     gu.PointsTooCloseError, "points 2 and 3", (2, 3)),
    ("unknown method", ([(0, 0), (1, 0)],), {"w": 0.1, "method": "lenient"}, gu.InvalidInputError,
     "unknown method", None),
    ("max_radius 0", ([(0, 0), (1, 0)],), {"w": 0.1, "max_radius": 0.0}, gu.InvalidInputError, "max_radius", None),
    ("max_radius NaN", ([(0, 0), (1, 0)],), {"w": 0.1, "max_radius": math.nan}, gu.InvalidInputError,
     "max_radius", None),
    ("unknown strategy name", (np.zeros((3, 3)),), {"strategy": "spline"}, gu.InvalidInputError, "unknown strategy",
     None),
    ("unknown strategy value", (np.zeros((3, 3)),), {"strategy": 7}, gu.InvalidInputError, "unknown strategy", None),
    ("negative progress interval", ([(0, 0), (1, 0)],), {"w": 0.1, "progress_interval": -1.0},
     gu.InvalidInputError, "progress_interval", None),
    ("NaN progress interval", ([(0, 0), (1, 0)],), {"w": 0.1, "progress_interval": math.nan},
     gu.InvalidInputError, "progress_interval", None),
    ("progress not callable", ([(0, 0), (1, 0)],), {"w": 0.1, "progress": 5}, gu.InvalidInputError, "callable", None),
]


@pytest.mark.parametrize("label,args,kwargs,exc,words,indices", BAD_INPUTS, ids=[b[0] for b in BAD_INPUTS])
def test_bad_input_raises_a_clear_error(label, args, kwargs, exc, words, indices):
    with pytest.raises(exc) as info:
        gu.fit(*args, **kwargs)
    assert words in str(info.value)
    assert isinstance(info.value, ValueError)
    assert info.value.code in (2, 20)
    assert info.value.indices == indices


def test_library_failures_carry_the_library_code():
    # Too few distinct directions for one circle: the single-arc fit of a straight line fails.
    with pytest.raises(gu.GeometryUtilsError) as info:
        gu.fit([(0, 0), (1, 0), (2, 0), (3, 0)], 0.01, strategy="single-arc", method="strict")
    assert info.value.code != 0
    assert info.value.code_name in gu.ERROR_CODES.values()
    assert f"error {info.value.code}" in str(info.value)


@pytest.mark.filterwarnings("ignore::geometryutils.UnfittedWarning")
def test_random_garbage_never_crashes():
    rng = np.random.default_rng(7)
    specials = np.array([0.0, -0.0, 1e-300, 1e300, -1e300, 5e-324, math.nan, math.inf])
    for _ in range(400):
        n = int(rng.integers(0, 9))
        pts = rng.normal(scale=10.0 ** rng.integers(-3, 4), size=(n, 3))
        pts[:, 2] = np.abs(pts[:, 2]) * rng.choice([0.0, 0.01, 1.0])
        if n and rng.random() < 0.4:
            pts.flat[rng.integers(0, pts.size)] = rng.choice(specials)
        if n > 1 and rng.random() < 0.2:
            pts[rng.integers(1, n)] = pts[0]
        try:
            r = gu.fit(pts, "column", strategy=int(rng.integers(0, 3)))
        except gu.GeometryUtilsError:
            continue
        assert r.covered.shape == (len(r), 2)


# ----------------------------------------------------------------------------- progress and the lock
def test_progress_rises_to_100_and_is_throttled():
    xy = road(70)
    seen = []
    gu.fit(xy, 0.1, progress=seen.append, progress_interval=0.0)
    assert seen and seen[-1] == 100
    assert seen == sorted(set(seen)) and 1 <= seen[0] and all(isinstance(v, int) for v in seen)
    assert len(seen) > 2
    few = []
    gu.fit(xy, 0.1, progress=few.append, progress_interval=1e6)
    assert len(few) == 2 and few[-1] == 100  # the first value, then the final one


def test_an_exception_in_the_progress_callable_reaches_the_caller():
    calls = []

    def broken(value):
        calls.append(value)
        raise ZeroDivisionError("from the callback")

    with pytest.raises(ZeroDivisionError, match="from the callback"):
        gu.fit(road(), 0.1, progress=broken, progress_interval=0.0)
    assert len(calls) == 1  # not called again after it raised


def test_the_fit_releases_the_interpreter_lock():
    # A long gentle arc keeps the library busy for a while. Were the lock held for the whole fit,
    # this thread could not run from the moment the worker entered the library until it returned;
    # with the lock released it keeps counting while the worker is still fitting. No timing is
    # assumed beyond the fit lasting longer than one thread switch.
    rng = np.random.default_rng(5)
    t = np.linspace(0.0, 3.0, 100_000)
    xy = np.c_[500_000 * np.cos(t), 500_000 * np.sin(t)] + rng.uniform(-0.05, 0.05, (t.size, 2))
    started = threading.Event()
    result = {}

    def work():
        started.set()
        result["fit"] = gu.fit(xy, 0.1)

    worker = threading.Thread(target=work)
    worker.start()
    started.wait()
    counted_while_fitting = 0
    while worker.is_alive():
        counted_while_fitting += 1
    worker.join()
    assert "fit" in result
    assert counted_while_fitting > 100


def test_concurrent_fits_in_threads_match_sequential_ones():
    inputs = [road(60, seed=s) for s in range(6)]
    expected = [gu.fit(xy, 0.1)._table for xy in inputs]
    results = [None] * len(inputs)

    def work(i):
        results[i] = gu.fit(inputs[i], 0.1)._table

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(inputs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for a, b in zip(results, expected):
        assert np.array_equal(a, b, equal_nan=True)


# ----------------------------------------------------------------------------- element table
def test_element_table_has_the_reports_figures():
    # A quarter circle counter-clockwise from (10, 0), then straight on towards -x.
    t = np.linspace(0.0, math.pi / 2, 20)
    xy = np.vstack([np.column_stack([10 * np.cos(t), 10 * np.sin(t)]),
                    np.column_stack([-np.arange(1.0, 6.0), np.full(5, 10.0)])])
    r = gu.fit(xy, 0.01)
    frame = r.to_frame()
    assert list(frame["kind"]) == ["arc", "segment"]
    arc, seg = frame.iloc[0], frame.iloc[1]
    assert (arc.first_point, arc.last_point, seg.first_point, seg.last_point) == (0, 19, 19, 24)
    assert arc.direction == "ccw" and seg.direction is None
    # Ends within w = 0.01 of a radius of 10: the angles to within about 0.06 degrees.
    assert arc.sweep_deg == pytest.approx(90.0, abs=0.1) and seg.sweep_deg == 0.0
    assert arc.radius == pytest.approx(10.0, abs=0.01) and math.isnan(seg.radius)
    # Bearings: degrees clockwise from +y, of the direction of travel.
    assert min(arc.start_bearing_deg, 360.0 - arc.start_bearing_deg) == pytest.approx(0.0, abs=0.1)
    assert arc.end_bearing_deg == pytest.approx(270.0, abs=0.1)
    assert seg.start_bearing_deg == seg.end_bearing_deg == pytest.approx(270.0, abs=0.1)
    assert frame["length"].sum() == pytest.approx(r.length)
    assert arc.length == pytest.approx(5 * math.pi, rel=1e-3) and seg.length == pytest.approx(5.0, abs=0.01)
    assert arc.chainage_start == 0.0 and seg.chainage_start == arc.chainage_end == arc.length
    assert [arc.start_x, arc.start_y, seg.end_x, seg.end_y] == [*r.starts[0], *r.ends[1]]
    # The largest deviation of each element, measured here point by point on the curve as drawn:
    # a point two elements share counts its nearer one.

    def nearest(p):
        return min(distance_to_element(r, k, xy[p]) for k in range(len(r)) if r.covered[k, 0] <= p <= r.covered[k, 1])

    for _, row in frame.iterrows():
        expected = max(nearest(p) for p in range(row.first_point, row.last_point + 1)) / 0.01
        assert row.max_deviation == pytest.approx(expected, rel=1e-9) and 0.0 < row.max_deviation <= 1.0
    assert frame["max_deviation"].max() == pytest.approx(r.max_deviation, rel=1e-6)


def test_element_table_kept_points_and_edge_cases():
    xy = road()
    r = gu.fit(xy, 0.1)
    table = np.column_stack([xy, np.full(len(xy), 0.1)])
    frame = r.to_frame()
    assert len(frame) == len(r) and frame.index.tolist() == list(range(len(r)))
    assert frame.equals(gu.fit(table, "column").to_frame())
    assert frame.equals(pickle.loads(pickle.dumps(r)).to_frame())
    # Points given explicitly measure against them; without any, the deviations are unknown.
    xy[5] += 0.05  # the caller's array changes after the fit: the result kept its own copy
    assert frame.equals(r.to_frame())
    halved = r.to_frame(np.column_stack([xy, np.full(len(xy), 0.05)]))["max_deviation"]
    assert not halved.equals(frame["max_deviation"])
    assert halved[1:].tolist() == pytest.approx((2 * frame["max_deviation"][1:]).tolist())
    bare = gu.FitResult(r.strategy, r.n_points, r._kinds, r._table, r._covered, r.max_deviation,
                        r.max_deviation_index)
    assert bare.to_frame()["max_deviation"].isna().all()
    assert bare.to_frame().drop(columns="max_deviation").equals(frame.drop(columns="max_deviation"))
    with pytest.raises(gu.InvalidInputError, match="rows"):
        r.to_frame(table[:5])
    two = gu.fit([(0, 0), (0, -3)], 0.0).to_frame()
    assert two["start_bearing_deg"].tolist() == [180.0] and two["max_deviation"].tolist() == [0.0]


def s_curve():
    """Clockwise then counter-clockwise arcs joined by a straight run, rotated off the axes."""
    t = np.linspace(0.0, 1.2, 30)
    right = np.column_stack([40 * np.sin(t), 40 * np.cos(t) - 40])
    end = right[-1]
    straight = end + np.outer(np.arange(1.0, 8.0), [math.cos(-1.2), math.sin(-1.2)])
    u = np.linspace(0.0, 1.5, 40)[1:]
    c = straight[-1] + 25 * np.array([-math.sin(-1.2), math.cos(-1.2)])
    left = np.column_stack([c[0] + 25 * np.sin(u - 1.2), c[1] - 25 * np.cos(u - 1.2)])
    xy = np.vstack([right, straight, left])
    angle = 0.7
    return xy @ np.array([[math.cos(angle), math.sin(angle)], [-math.sin(angle), math.cos(angle)]])


@pytest.mark.parametrize("name,xy,w", [("road", road(), 0.1), ("s-curve", s_curve(), 0.02)])
def test_element_table_equals_the_json_report_of_geomfit(name, xy, w, geomfit, tmp_path):
    path = tmp_path / "points.txt"
    np.savetxt(path, xy, fmt="%.17g")
    done = subprocess.run([geomfit, "fit", str(path), "-w", str(w), "-f", "json"], capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    report = json.loads(done.stdout)["runs"][0]["elements"]
    frame = gu.fit(xy, w).to_frame()
    assert len(frame) == len(report) and len(frame) >= 3, name
    assert set(frame["kind"]) == {"segment", "arc"}, name
    for (_, row), e in zip(frame.iterrows(), report):
        assert row.kind == e["kind"] and (row.first_point, row.last_point) == (e["firstPoint"], e["lastPoint"])
        got = [row.start_x, row.start_y, row.end_x, row.end_y, row.length, row.chainage_start, row.chainage_end,
               row.start_bearing_deg, row.end_bearing_deg, row.max_deviation]
        want = [*e["start"], *e["end"], e["length"], e["chainageStart"], e["chainageEnd"], e["startBearing"],
                e["endBearing"], e["maxDeviation"]]
        assert got == pytest.approx(want, rel=1e-9, abs=1e-9), (name, row.name)
        if row.kind == "arc":
            assert [row.centre_x, row.centre_y, row.radius, row.sweep_deg] == pytest.approx(
                [*e["center"], e["radius"], e["sweep"]], rel=1e-9), (name, row.name)
            assert row.direction == e["direction"]
