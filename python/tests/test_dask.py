"""geometryutils.dask.fit_many on a LocalCluster of two worker processes: the batch equals a
loop of fit calls, in input order, for a bag, a plain list and a DataFrame of points."""

import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import geometryutils as gu

import dask
import dask.bag as db
import dask.dataframe as dd
import distributed

from geometryutils.dask import fit_many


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
    # A polyline cut across two partitions is refused, not fitted in pieces.
    split = dd.from_pandas(points, npartitions=4, sort=False)
    with pytest.raises(gu.InvalidInputError, match="spans more than one partition"):
        fit_many(split, by="line", w=0.05, client=client)


def test_failures_are_raised_with_the_polyline_or_returned(client):
    lines = polylines(6)
    lines[4] = np.array([(0.0, 0.0), (1.0, 0.0), (1.01, 0.0), (2.0, 0.0)])
    with pytest.raises(gu.PointsTooCloseError, match="polyline 4: points 1 and 2") as info:
        fit_many(lines, 0.05, client=client)
    assert info.value.indices == (1, 2) and info.value.code == 20
    got = fit_many(lines, 0.05, client=client, errors="return")
    assert isinstance(got[4], gu.PointsTooCloseError) and got[4].indices == (1, 2)
    assert all(isinstance(r, gu.FitResult) for k, r in enumerate(got) if k != 4)


def test_without_a_client_the_error_says_how_to_get_one():
    code = ("import geometryutils.dask as g\n"
            "try:\n    g.fit_many([[(0, 0), (1, 0)]], 0.1)\n"
            "except ValueError as e:\n    print(e)\n")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120).stdout
    assert "distributed.Client(" in out
