"""geometryutils.dask.fit_many on a LocalCluster of two worker processes: the batch equals a
loop of fit calls, in input order, for a bag, a plain list and a DataFrame of points, failures
included; and the packed transport it uses (one point table per partition, flat result tables)
equals a loop of fit without a cluster."""

import math
import pickle
import subprocess
import sys
import warnings

import numpy as np
import pandas as pd
import pytest

import geometryutils as gu
import geometryutils.dask

import dask
import dask.bag as db
import dask.dataframe as dd
import distributed

from geometryutils import _core
from geometryutils.dask import _fit_packed, _pack, _unpack, fit_many


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None, silence_logs=40)
    c = distributed.Client(cluster)
    try:
        yield c
    finally:
        c.close()
        cluster.close()


def polylines(count=16):
    """Arcs and straight runs of different lengths and turns."""
    rng = np.random.default_rng(21)
    out = []
    for k in range(count):
        n = int(rng.integers(8, 30))
        radius = rng.uniform(5, 50)
        t = np.arange(n) / radius * 1.0
        xy = np.column_stack([radius * np.sin(t), radius * (1 - np.cos(t))]) + k * 100.0
        if k % 3 == 0:
            xy = np.column_stack([np.arange(n, dtype=float), np.zeros(n)]) + k * 100.0
        out.append(xy)
    return out


def same(a, b):
    return (np.array_equal(a._table, b._table, equal_nan=True) and np.array_equal(a.covered, b.covered)
            and a.max_deviation == b.max_deviation and a.max_deviation_index == b.max_deviation_index)


def outcome(xy, w, strategy="line-or-arc", method="robust"):
    """What a loop of fit gives for one polyline: its result or the exception it raises."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", gu.UnfittedWarning)
            return gu.fit(xy, w, strategy=strategy, method=method)
    except gu.GeometryUtilsError as exc:
        return exc


def same_outcome(got, expected):
    """Equal results (every field a caller sees) or equal exceptions (class, message, code, indices)."""
    if isinstance(expected, Exception):
        return (type(got) is type(expected) and str(got) == str(expected) and got.code == expected.code
                and got.indices == expected.indices)
    return (isinstance(got, gu.FitResult) and same(got, expected)
            and np.array_equal(got._kinds, expected._kinds) and got.kinds.dtype == expected.kinds.dtype
            and np.array_equal(got.sweeps, expected.sweeps) and np.array_equal(got.directions, expected.directions)
            and (got.strategy, got.n_points, got.reaches_end) == (expected.strategy, expected.n_points,
                                                                  expected.reaches_end)
            and np.array_equal(got._pieces, expected._pieces) and np.array_equal(got.deviations, expected.deviations)
            and np.array_equal(got.unfitted, expected.unfitted) and got.method == expected.method
            and all(getattr(got, a) == getattr(expected, a) for a in ("close_points", "splits", "halvings"))
            and type(got.max_deviation) is float and type(got.max_deviation_index) is int)


def mixed_batch():
    """Polylines a real batch meets, good and bad side by side, each with its own tolerances:
    (n, 3) tables whose tolerances vary along the line; empty and one-point lines; points too
    close; a NaN; a negative tolerance; a straight run (which a single arc cannot fit)."""
    rng = np.random.default_rng(5)
    out = []
    for k, xy in enumerate(polylines(12)):
        w = rng.uniform(0.02, 0.08, len(xy)) if k % 2 else np.full(len(xy), 0.05)
        out.append(np.column_stack([xy, w]))
    out[2] = np.zeros((0, 3))
    out[5] = np.array([(1.0, 2.0, 0.1)])
    out[7] = np.array([(0.0, 0.0, 0.05), (1.0, 0.0, 0.05), (1.01, 0.0, 0.05), (2.0, 0.0, 0.05)])
    out[8] = out[8].copy()
    out[8][3, 1] = math.nan
    out[9] = out[9].copy()
    out[9][-1, 2] = -0.1
    out[10] = np.column_stack([np.arange(6.0), np.zeros(6), np.full(6, 0.01)])
    return out


@pytest.mark.parametrize("method", ["robust", "strict"])
@pytest.mark.parametrize("strategy", ["line-or-arc", "lines-joined-by-arcs", "single-arc"])
def test_a_packed_partition_equals_a_loop_of_fit(strategy, method):
    value = gu.Strategy(["line-or-arc", "lines-joined-by-arcs", "single-arc"].index(strategy))
    batches = [(mixed_batch(), "column"), (polylines(10), 0.05), ([], 0.05),
               # Items fit refuses before fitting: a third column not asked for, no tolerance, wrong shapes.
               ([np.zeros((3, 3)), [(0, 0), (3, 1), (6, 0)], np.zeros(4), "text"] + polylines(3), 0.05),
               ([polylines(1)[0], np.zeros((3, 2))], None),
               # One tolerance that fit refuses: each polyline gets fit's own exception.
               (polylines(3), -0.1), (polylines(3), math.nan)]
    # Random garbage as the fitting tests use it, whole batches of it: with a tolerance per point,
    # and as coordinates with one tolerance for all (which travel without a tolerance column).
    rng = np.random.default_rng(11)
    for k in range(40):
        items = []
        for _ in range(int(rng.integers(1, 25))):
            n = int(rng.integers(0, 9))
            pts = rng.normal(scale=10.0 ** rng.integers(-3, 4), size=(n, 3))
            pts[:, 2] = np.abs(pts[:, 2]) * rng.choice([0.0, 0.01, 1.0])
            if n and rng.random() < 0.3:
                pts.flat[rng.integers(0, pts.size)] = rng.choice([math.nan, math.inf, 1e300, -0.0])
            items.append(pts if k % 2 else np.ascontiguousarray(pts[:, :2]))
        batches.append((items, "column" if k % 2 else float(rng.choice([0.0, 0.01, 1.0]))))
    for items, w in batches:
        points, wv, counts, errors = _pack(items, w)
        how = (method == "robust", math.inf)
        got = _unpack(value, counts, _fit_packed(points, counts, value, wv, how), errors, how)
        assert len(got) == len(items)
        for k, (xy, res) in enumerate(zip(items, got)):
            assert same_outcome(res, outcome(xy, w, strategy, method)), (k, res)
            if isinstance(res, gu.FitResult):
                # A batch's result pickles (as Dask moves it) into a plain FitResult of its own rows.
                back = pickle.loads(pickle.dumps(res))
                assert type(back) is gu.FitResult and same_outcome(back, res)
                assert back.to_wkt() == res.to_wkt()


def test_fit_batch_refuses_offsets_outside_the_table():
    points = np.zeros((4, 3))
    for offsets, words in [([0, 5], "within the rows"), ([-1, 2], "within the rows"), ([0, 3, 2], "not decrease"),
                           ([], "at least one row"), ([[0, 1]], "one-dimensional")]:
        with pytest.raises(gu.InvalidInputError, match=words):
            _core.fit_batch(points, np.array(offsets, dtype=np.int64), 0)
    with pytest.raises(gu.InvalidInputError, match="shape"):
        _core.fit_batch(np.zeros((4, 2)), np.array([0, 4], dtype=np.int64), 0)
    with pytest.raises(gu.InvalidInputError, match="unknown fitting strategy"):
        _core.fit_batch(points, np.array([0, 4], dtype=np.int64), 9)
    # Coordinates alone take one usable tolerance, and a tolerance column takes none.
    for table, w, words in [(np.zeros((4, 2)), -1.0, "finite number >= 0"), (np.zeros((4, 2)), math.inf, "finite"),
                            (points, 0.1, "shape")]:
        with pytest.raises(gu.InvalidInputError, match=words):
            _core.fit_batch(table, np.array([0, 4], dtype=np.int64), 0, w)


def test_bag_and_list_equal_a_loop_in_input_order(client):
    lines = polylines()
    expected = [gu.fit(xy, 0.05) for xy in lines]
    from_bag = fit_many(db.from_sequence(lines, npartitions=5), 0.05, client=client)
    from_list = fit_many(lines, 0.05, client=client)
    assert len(from_bag) == len(from_list) == len(lines)
    for a, b, c in zip(from_bag, from_list, expected):
        assert isinstance(a, gu.FitResult)
        assert same(a, c) and same(b, c)
    assert len(client.scheduler_info()["workers"]) == 2
    assert fit_many([], 0.05, client=client) == []


def test_dataframe_of_points_grouped_by_polyline(client):
    lines = polylines(9)
    ids = [f"line{k}" for k in (3, 1, 4, 0, 5, 8, 2, 6, 7)]  # input order is not id order
    frames = [pd.DataFrame({"line": key, "k": np.arange(len(xy)), "x": xy[:, 0], "y": xy[:, 1], "w": 0.05})
              for key, xy in zip(ids, lines)]
    points = pd.concat(frames, ignore_index=True)
    # Partitions cut between polylines, as a frame partitioned by polyline is.
    parts = [pd.concat(frames[i:i + 3], ignore_index=True) for i in range(0, 9, 3)]
    ddf = dd.from_delayed([dask.delayed(p) for p in parts], meta=points.iloc[:0])
    got = fit_many(ddf, by="line", w="w", client=client)
    assert list(got.index) == ids
    for key, xy in zip(ids, lines):
        assert same(got[key], gu.fit(xy, 0.05))
    # The polyline id as the index, partitioned by it: from_pandas sorts the ids and does not keep
    # the point order within one id, so the point numbers restore it.
    indexed = fit_many(dd.from_pandas(points.set_index("line"), npartitions=3), by="line", w=0.05, order="k",
                       client=client)
    assert list(indexed.index) == sorted(ids)
    assert all(same(indexed[key], got[key]) for key in ids)
    # A pandas frame takes the same calls: cut here into parts of whole polylines.
    shuffled = points.sample(frac=1.0, random_state=3)
    for frame, order in ((points, None), (points.set_index("line"), None), (shuffled, "k")):
        for npartitions in (None, 1, 4, 50):
            plain = fit_many(frame, by="line", w="w", order=order, client=client, npartitions=npartitions)
            assert isinstance(plain, pd.Series)
            if order is None:
                assert list(plain.index) == ids
            assert sorted(plain.index) == sorted(ids) and all(same(plain[key], got[key]) for key in ids)
    with pytest.raises(gu.InvalidInputError, match="consecutive"):
        fit_many(shuffled, by="line", w="w", client=client)
    # A polyline cut across two partitions is refused, not fitted in pieces.
    split = dd.from_pandas(points, npartitions=4, sort=False)
    with pytest.raises(gu.InvalidInputError, match="spans more than one partition"):
        fit_many(split, by="line", w=0.05, client=client)


def test_failures_are_raised_with_the_polyline_or_returned(client):
    lines = polylines(6)
    lines[4] = np.array([(0.0, 0.0), (1.0, 0.0), (1.01, 0.0), (2.0, 0.0)])
    with pytest.raises(gu.PointsTooCloseError, match="polyline 4: points 1 and 2") as info:
        fit_many(lines, 0.05, client=client, method="strict")
    assert info.value.indices == (1, 2) and info.value.code == 20
    got = fit_many(lines, 0.05, client=client, errors="return", method="strict")
    assert isinstance(got[4], gu.PointsTooCloseError) and got[4].indices == (1, 2)
    assert all(isinstance(r, gu.FitResult) for k, r in enumerate(got) if k != 4)
    # The robust fit (the default) checks the close point after the fit instead.
    got = fit_many(lines, 0.05, client=client)
    assert all(r.fitted for r in got) and got[4].close_points == 1


def test_failures_inside_partitions_keep_their_place(client):
    items = mixed_batch()
    expected = [outcome(xy, "column", method="strict") for xy in items]
    assert [k for k, e in enumerate(expected) if isinstance(e, Exception)] == [2, 5, 7, 8, 9]
    for npartitions in (1, 3, 40):
        got = fit_many(items, "column", client=client, errors="return", npartitions=npartitions, method="strict")
        assert len(got) == len(items)
        assert all(same_outcome(g, e) for g, e in zip(got, expected))
    got = fit_many(db.from_sequence(items, npartitions=4), "column", client=client, errors="return", method="strict")
    assert all(same_outcome(g, e) for g, e in zip(got, expected))
    # Single arcs: the straight run fails in the library, not in the checks.
    got = fit_many(items, "column", strategy="single-arc", client=client, errors="return", method="strict")
    assert all(same_outcome(g, outcome(xy, "column", "single-arc", "strict")) for g, xy in zip(got, items))
    assert "fit failed with error" in str(got[10])
    # Robust: the close points of item 7 are checked after the fit, and the straight run a single
    # arc cannot fit comes back unfitted (with one warning), drawn as measured.
    expected = [outcome(xy, "column") for xy in items]
    assert [k for k, e in enumerate(expected) if isinstance(e, Exception)] == [2, 5, 8, 9]
    got = fit_many(items, "column", client=client, errors="return", npartitions=3)
    assert all(same_outcome(g, e) for g, e in zip(got, expected))
    with pytest.warns(gu.UnfittedWarning):
        got = fit_many(items, "column", strategy="single-arc", client=client, errors="return")
    assert not got[10].fitted and got[10].densify().tolist() == items[10][:, :2].tolist()
    # Refused while packing on the client (item 1) comes before failing on a worker (item 2).
    lines = polylines(4)
    lines[1] = np.zeros((3, 3))
    lines[2] = np.array([(0.0, 0.0), (1.0, 0.0), (1.01, 0.0)])
    with pytest.raises(gu.InvalidInputError, match="polyline 1: xy has three columns"):
        fit_many(lines, 0.05, client=client, method="strict")
    for batch in (lines, db.from_sequence(lines, npartitions=2)):  # packed on the client, on the workers
        got = fit_many(batch, 0.05, client=client, errors="return", method="strict")
        assert all(same_outcome(g, outcome(xy, 0.05, method="strict")) for g, xy in zip(got, lines))
        assert "w='column'" in str(got[1]) and isinstance(got[2], gu.PointsTooCloseError)


def test_dataframe_failures_and_one_tolerance_for_all(client):
    lines = polylines(6)
    lines[2] = np.array([(0.0, 0.0), (1.0, 0.0), (1.01, 0.0), (2.0, 0.0)])
    lines[4] = lines[4][:1]
    frames = [pd.DataFrame({"line": k, "x": xy[:, 0], "y": xy[:, 1], "w": 0.05 + 0.01 * k})
              for k, xy in enumerate(lines)]
    points = pd.concat(frames, ignore_index=True)
    ddf = dd.from_delayed([dask.delayed(pd.concat(frames[i:i + 2], ignore_index=True)) for i in range(0, 6, 2)],
                          meta=points.iloc[:0])
    for w, method in (("w", "strict"), (0.05, "strict"), ("w", "robust")):
        got = fit_many(ddf, by="line", w=w, client=client, errors="return", method=method)
        assert list(got.index) == list(range(6))
        for k, xy in enumerate(lines):
            assert same_outcome(got[k], outcome(xy, 0.05 + 0.01 * k if w == "w" else w, method=method)), (w, k)
    with pytest.raises(gu.PointsTooCloseError, match="polyline 2: points 1 and 2"):
        fit_many(ddf, by="line", w="w", client=client, method="strict")
    with pytest.raises(gu.InvalidInputError, match="polyline 4: points needs at least 2 rows"):
        fit_many(ddf, by="line", w="w", client=client)


def test_without_a_client_the_error_says_how_to_get_one():
    code = ("import geometryutils.dask as g\n"
            "try:\n    g.fit_many([[(0, 0), (1, 0)]], 0.1)\n"
            "except ValueError as e:\n    print(e)\n")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120).stdout
    assert "distributed.Client(" in out


def test_a_client_that_is_not_the_default_one_is_enough():
    code = ("import distributed, geometryutils.dask as g\n"
            "if __name__ == '__main__':\n"
            "    with distributed.LocalCluster(n_workers=1, processes=False, dashboard_address=None) as cluster, \\\n"
            "            distributed.Client(cluster, set_as_default=False) as c:\n"
            "        print(len(g.fit_many([[(0, 0), (1, 0.01), (2, 0)]] * 3, 0.05, client=c)))\n")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert done.stdout.strip() == "3", done.stderr


def test_workers_in_the_clients_process_give_the_same_results(monkeypatch):
    # What the README advises on one machine: the tables are handed over, not pickled, and the
    # results still cut into their own FitResults. Large batches start with a small part of each
    # worker's share (here every batch is large); the parts come back in input order.
    items = mixed_batch() + [np.column_stack([xy, np.full(len(xy), 0.05)]) for xy in polylines(12)]
    expected = [outcome(xy, "column") for xy in items]
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=False, dashboard_address=None,
                                  silence_logs=40) as cluster, distributed.Client(cluster, set_as_default=False) as c:
        for starter_points in (10 ** 9, 0):
            monkeypatch.setattr(geometryutils.dask, "_STARTER_POINTS", starter_points)
            for npartitions in (None, 5):
                got = fit_many(items, "column", client=c, errors="return", npartitions=npartitions)
                assert len(got) == len(items)
                assert all(same_outcome(g, e) for g, e in zip(got, expected))
