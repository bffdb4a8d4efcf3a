"""No references or memory kept across 10,000 calls of each kind: successful fits with progress,
failing fits (exceptions with attributes), batches of fits, outline operations and conversions."""

import gc
import sys
import tracemalloc

import numpy as np

import geometryutils as gu

CALLS = 10_000


def growth(call, calls=CALLS):
    """Bytes still allocated (traced) after `calls` calls, over a warmed-up baseline."""
    for _ in range(200):
        call()
    gc.collect()
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        for _ in range(calls):
            call()
        gc.collect()
        after = tracemalloc.get_traced_memory()[0]
    finally:
        tracemalloc.stop()
    return after - before


def test_fits_leak_nothing():
    xy = np.column_stack([np.arange(6.0), np.array([0.0, 0.01, 0.0, -0.01, 0.0, 0.0])])
    progress = []
    refs = sys.getrefcount(xy)

    def call():
        r = gu.fit(xy, 0.05, progress=progress.append, progress_interval=0.0)
        r.to_wkt()
        progress.clear()

    # A leaked result, array or progress call would be hundreds of bytes per call.
    assert growth(call) < 64 * 1024
    assert sys.getrefcount(xy) == refs


def test_errors_leak_nothing():
    close = np.array([(0.0, 0.0), (1.0, 0.0), (1.01, 0.0)])
    nan = np.array([(0.0, 0.0), (np.nan, 0.0), (2.0, 0.0)])

    def call():
        for bad in (close, nan):
            try:
                gu.fit(bad, 0.05)
            except gu.InvalidInputError:
                pass

    def failing_progress():
        try:
            gu.fit(close[:2], 0.05, progress=lambda v: 1 / 0)
        except ZeroDivisionError:
            pass

    assert growth(call) < 64 * 1024
    assert growth(failing_progress) < 64 * 1024


def test_batches_leak_nothing():
    # One good polyline, one refused by the checks (the exception is kept, not raised) and one the
    # library fails (single arc through a straight line); results cut from the tables and dropped.
    points = np.array([(0.0, 0.0, 0.05), (1.0, 0.1, 0.05), (2.0, 0.0, 0.05),
                       (0.0, 0.0, 0.05), (1.0, 0.0, 0.05), (1.01, 0.0, 0.05),
                       (0.0, 0.0, 0.01), (1.0, 0.0, 0.01), (2.0, 0.0, 0.01), (3.0, 0.0, 0.01)])
    offsets = np.array([0, 3, 6, 10], dtype=np.int64)
    refs = sys.getrefcount(points)

    def call():
        for strategy in (0, 2):
            batch = gu._core.fit_batch(points, offsets, strategy)
            results = gu._fitting._batch_results(strategy, np.diff(offsets), batch)
            results[0].to_wkt()

    assert growth(call) < 64 * 1024
    assert sys.getrefcount(points) == refs


def test_batch_tables_are_freed_with_their_arrays():
    # The result tables are the library's own buffers handed to numpy, out of tracemalloc's
    # sight: a batch of about 0.3 MB of tables, made and dropped 50 times, must not add to the
    # resident memory.
    t = np.arange(40) / 8.0
    wave = np.column_stack([t, np.sin(t)])
    points = np.concatenate([wave + (0.0, 3.0 * k) for k in range(400)])
    offsets = np.arange(0, len(points) + 1, len(wave), dtype=np.int64)

    def resident():
        with open("/proc/self/statm", encoding="ascii") as f:
            return int(f.read().split()[1]) * 4096

    for _ in range(5):
        batch = gu._core.fit_batch(points, offsets, 0, 0.001)
    assert sum(a.nbytes for a in batch[:7]) > 280_000
    del batch
    before = resident()
    for _ in range(50):
        batch = gu._core.fit_batch(points, offsets, 0, 0.001)
        gu._fitting._batch_results(0, np.diff(offsets), batch)
        del batch
    assert resident() - before < 4 * 1024 * 1024


def test_outline_operations_leak_nothing():
    square = np.array([(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)])
    pairs = np.random.default_rng(1).uniform(0, 1, (50, 3))

    def call():
        gu.area(square)
        gu.self_intersects(square)
        gu.is_point_valid_to_fit(pairs, pairs[::-1])

    assert growth(call) < 64 * 1024
