#!/usr/bin/env python3
"""Python package benchmark: the cost of calling the library through Python, and batch fitting
on Dask with one and with two workers.

1. One 100-point road-like polyline (straights and arcs, noise of half the tolerance), fitted
   with line-or-arc: median seconds per call through geometryutils.fit (its default robust
   method, and method="strict") and through the C++ calls they make (the geometryutils_reference
   program times RunFitting::Fit with fit's options and CreateFittingCurve alone on the same points).
2. geometryutils.dask.fit_many on every extrusion run of a sliced G-code file (read like
   RealDataBench.cpp does: runs of extruding XY moves, points thinned to the spacing the fit
   needs, runs of 3 points or more, 0.025 mm), on a LocalCluster of 1 and of 2 single-threaded
   workers (fit_many's default partitions, one per worker), first worker processes, then
   workers that are threads of this process, the two clusters of a kind taking turns round by
   round: wall time, the CPU time worker processes spent, and the time the same partitions take
   when they already lie on the workers and only counts come back (the fitting without the
   transport); and the same runs fitted in a plain loop of geometryutils.fit and in one
   compiled batch call.

Usage (Debian's interpreter, after a release build):
    /usr/bin/python3 bench/python_bench.py [--build build/release] [--repeats 21] [--rounds 3]
        [--batch-copies N]
The G-code comes from $GEOMETRYUTILS_DATA_DIR or ../shared/data; without it the Dask batch is skipped.
"""

import argparse
import gzip
import json
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
GCODE_TOLERANCE = 0.025  # mm, as RealDataBench
GCODE_FILE = "gcode/benchy_prusaslicer233.gcode"


def road(n, w, seed):
    """Straight, left arc, straight, right arc, ... legs of 40 points 10 w apart, radius 600 w,
    every inner point moved by up to w / 2."""
    spacing = 10.0 * w
    x, y, heading = 0.0, 0.0, 0.3
    pts = [(x, y)]
    leg = 0
    while len(pts) < n:
        count = min(40, n - len(pts))
        kind = leg % 4
        if kind in (0, 2):
            for _ in range(count):
                x += spacing * math.cos(heading)
                y += spacing * math.sin(heading)
                pts.append((x, y))
        else:
            r = 60.0 * spacing
            side = 1.0 if kind == 1 else -1.0
            step = 2.0 * math.asin(spacing / (2.0 * r))
            cx, cy = x - side * r * math.sin(heading), y + side * r * math.cos(heading)
            a = math.atan2(y - cy, x - cx)
            for _ in range(count):
                a += side * step
                x, y = cx + r * math.cos(a), cy + r * math.sin(a)
                pts.append((x, y))
            heading += side * step * count
        leg += 1
    xy = np.array(pts)
    rng = np.random.default_rng(seed)
    d = rng.uniform(0, 0.5 * w, n - 2)
    t = rng.uniform(-math.pi, math.pi, n - 2)
    xy[1:-1, 0] += d * np.cos(t)
    xy[1:-1, 1] += d * np.sin(t)
    return xy


def overhead(build, repeats):
    import geometryutils as gu

    w = 0.1
    xy = road(100, w, 7)
    table = np.column_stack([xy, np.full(len(xy), w)])
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.writelines(f"{x!r} {y!r} {w!r}\n" for x, y in xy)
        path = f.name
    try:
        ref = os.path.join(build, "python", "tests", "geometryutils_reference")
        rows = []
        # Interleave the C++ and Python measurements so that both see the same machine load.
        cpp, run, py2, py3, strict = [], [], [], [], []
        for _ in range(3):
            with open(path) as stdin:
                out = json.loads(subprocess.run([ref, "time", str(repeats)], stdin=stdin, capture_output=True,
                                                text=True, check=True).stdout)
            cpp.append(out["median"])
            run.append(out["runMedian"])
            for target, args, kwargs in ((py2, (xy, w), {}), (py3, (table, "column"), {}),
                                         (strict, (xy, w), {"method": "strict"})):
                samples = []
                for _ in range(repeats):
                    t0 = time.perf_counter()
                    gu.fit(*args, **kwargs)
                    samples.append(time.perf_counter() - t0)
                target.append(statistics.median(samples))
        c, r = statistics.median(cpp), statistics.median(run)
        rows.append(("C++ RunFitting::Fit (the run fit, as fit's default)", r, r))
        rows.append(("geometryutils.fit(xy (100, 2), w)", statistics.median(py2), r))
        rows.append(("geometryutils.fit(table (100, 3), \"column\")", statistics.median(py3), r))
        rows.append(("C++ CreateFittingCurve", c, c))
        rows.append(("geometryutils.fit(xy, w, method=\"strict\")", statistics.median(strict), c))
        # The Python side alone: input conversion, result arrays and FitResult, on a two-point
        # input whose fit costs next to nothing.
        two = np.array([[0.0, 0.0], [1.0, 0.0]])
        samples = []
        for _ in range(2000):
            t0 = time.perf_counter()
            gu.fit(two, w)
            samples.append(time.perf_counter() - t0)
        print(f"\n100-point polyline, line-or-arc, medians of {repeats} calls x 3 rounds")
        print("| call | median per call | vs the same C++ fit |\n|---|---|---|")
        for name, s, base in rows:
            print(f"| {name} | {s * 1e3:.3f} ms | {s / base:.3f} |")
        print(f"| fixed Python cost (two-point fit, 2000 calls) | {statistics.median(samples) * 1e6:.1f} us | |")
    finally:
        os.unlink(path)


def gcode_runs(text, w):
    """Extrusion runs as RealDataBench.cpp reads them (M82/M83, G92 E, G2/G3 end a run)."""
    import geometryutils as gu

    def word(fields, letter):
        for f in fields:
            if f[:1] == letter:
                try:
                    return float(f[1:])
                except ValueError:
                    return None
        return None

    runs, run = [], []
    x = y = e = 0.0
    relative = False
    for line in text.splitlines():
        code = line.split(";", 1)[0].split()
        if not code:
            continue
        cmd = code[0]
        if cmd == "M82":
            relative = False
        elif cmd == "M83":
            relative = True
        elif cmd == "G92":
            v = word(code[1:], "E")
            e = v if v is not None else e
        elif cmd in ("G2", "G3"):
            if len(run) >= 2:
                runs.append(run)
            run = []
        if cmd not in ("G0", "G1"):
            continue
        nx, ny, ne = word(code[1:], "X"), word(code[1:], "Y"), word(code[1:], "E")
        moves = nx is not None or ny is not None
        nx = x if nx is None else nx
        ny = y if ny is None else ny
        extruded = 0.0 if ne is None else ne if relative else ne - e
        if ne is not None and not relative:
            e = ne
        if moves and extruded > 0.0:
            if not run:
                run.append((x, y))
            run.append((nx, ny))
        elif moves:
            if len(run) >= 2:
                runs.append(run)
            run = []
        x, y = nx, ny
    if len(run) >= 2:
        runs.append(run)
    thinned = []
    for r in runs:
        kept = [r[0]]
        for p in r[1:]:
            if gu.is_point_valid_to_fit((*kept[-1], w), (*p, w)):
                kept.append(p)
        if len(kept) >= 3:  # a two-point run is one segment whatever the fit
            thinned.append(np.array(kept))
    return thinned


def _fit_and_count(points, counts, strategy, w):
    """The fitting of one fit_many partition on a worker, returning only its element count."""
    from geometryutils.dask import _fit_packed  # pylint: disable=import-outside-toplevel

    return len(_fit_packed(points, counts, strategy, w)[0])


def fit_on_workers(client, runs, w):
    """Seconds the cluster takes to fit fit_many's partitions of ``runs`` when they already lie on
    the workers and only element counts come back: what the fitting alone scales like, without
    moving polylines and results between the client and the workers."""
    from geometryutils.dask import _pack, _split  # pylint: disable=import-outside-toplevel

    points, wv, counts, _ = _pack(runs, w)
    workers = list(client.scheduler_info()["workers"])
    bounds = _split(counts, len(workers))  # fit_many's default for single-threaded workers
    rows = np.r_[0, np.cumsum(counts)]
    tables = [client.scatter([points[rows[a]:rows[b]]], hash=False, workers=[workers[k % len(workers)]])[0]
              for k, (a, b) in enumerate(zip(bounds[:-1], bounds[1:]))]
    t0 = time.perf_counter()
    client.gather([client.submit(_fit_and_count, t, counts[a:b], 0, wv, pure=False)
                   for t, a, b in zip(tables, bounds[:-1], bounds[1:])])
    return time.perf_counter() - t0


def batch_runs(copies):
    """The G-code runs, ``copies`` times over, or None when the file is absent."""
    data = os.environ.get("GEOMETRYUTILS_DATA_DIR", os.path.join(HERE, "..", "..", "shared", "data"))
    path = os.path.join(data, GCODE_FILE)
    if not os.path.exists(path):
        return None
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt") as f:
        return gcode_runs(f.read(), GCODE_TOLERANCE) * copies


def clusters_of_a_kind(rounds, copies, processes):
    """The table rows of one kind of cluster: one and two single-threaded workers, worker
    processes or threads of this process. The two clusters stay up and take turns, round by
    round, so that both see the same load from whatever else runs on the machine."""
    from distributed import Client, LocalCluster

    from geometryutils.dask import fit_many

    runs = batch_runs(copies)
    one, many = ("worker process", "worker processes") if processes else \
        ("worker in this process", "workers in this process")
    clusters = []
    try:
        for workers in (1, 2):
            cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=processes,
                                   dashboard_address=None, silence_logs=40)
            clusters.append((workers, cluster, Client(cluster)))
            fit_many(runs[:8], GCODE_TOLERANCE, client=clusters[-1][2], errors="return")  # workers import it
        times = {workers: [] for workers, _, _ in clusters}
        cpu = {workers: [] for workers, _, _ in clusters}
        resident = {workers: [] for workers, _, _ in clusters}
        loads = []
        reference = None
        for _ in range(rounds):
            loads.append(os.getloadavg()[0])
            for workers, _, client in clusters:
                cpu0 = sum(client.run(time.process_time).values())
                t0 = time.perf_counter()
                results = fit_many(runs, GCODE_TOLERANCE, client=client, errors="return")
                times[workers].append(time.perf_counter() - t0)
                cpu[workers].append(sum(client.run(time.process_time).values()) - cpu0)
                kinds = [None if isinstance(r, Exception) else r.kinds.tolist() for r in results]
                reference = reference or kinds
                assert kinds == reference, "results differ between clusters"
                del results, kinds  # freeing them is not part of the next round's time
                resident[workers].append(fit_on_workers(client, runs, GCODE_TOLERANCE))
    finally:
        for _, cluster, client in clusters:
            client.close()
            cluster.close()
    base = statistics.median(times[1])
    base_resident = statistics.median(resident[1])
    for workers in (1, 2):
        t = statistics.median(times[workers])
        r = statistics.median(resident[workers])
        # Workers in this process would each report this process's CPU time, the client's too.
        spent = f"{statistics.median(cpu[workers]):.2f} s" if processes else ""
        print(f"| {workers} {one if workers == 1 else many} | {t:.2f} s | {base / t:.2f}x | {spent} | {r:.2f} s "
              f"| {base_resident / r:.2f}x |")
    print(f"load average before each round ({many}): {', '.join(f'{v:.1f}' for v in loads)}")
    print(f"failed runs ({many}; exceptions returned in place): {sum(k is None for k in reference)}")


def scaling(rounds, copies, build):
    runs = batch_runs(copies)
    if runs is None:
        print(f"\nfit_many: {GCODE_FILE} is absent from the data folder, skipped")
        return
    print(f"\nfit_many on {GCODE_FILE} ({copies} cop{'y' if copies == 1 else 'ies'} of its runs): "
          f"{len(runs)} runs, {sum(len(r) for r in runs)} points, "
          f"{GCODE_TOLERANCE} mm, line-or-arc; {rounds} rounds per cluster, medians")
    print("| workers | wall time | speed-up | worker CPU time | partitions already on the workers, counts back | "
          "speed-up |\n|---|---|---|---|---|---|", flush=True)
    # Worker processes (what a cluster of several machines has) and workers that are threads of
    # one process (what Dask advises on one machine for code that releases the interpreter lock,
    # as the fit does: nothing is pickled or copied between them and the client). Each kind runs
    # in a process of its own: the schedulers of local clusters live in the client's process,
    # and after clusters of worker processes had run and closed there, the workers in it were
    # measured up to 30 % slower than in a fresh one.
    for kind in ("processes", "threads"):
        subprocess.run([sys.executable, os.path.abspath(__file__), "--build", build, "--rounds", str(rounds),
                        "--batch-copies", str(copies), "--cluster-kind", kind], check=True)
    import geometryutils as gu

    # The same fits in one compiled call: the fitting alone, without Python per polyline.
    points = np.concatenate([np.column_stack([r, np.full(len(r), GCODE_TOLERANCE)]) for r in runs])
    offsets = np.r_[0, np.cumsum([len(r) for r in runs])].astype(np.int64)
    loop, batch = [], []
    for _ in range(rounds):
        t0 = time.perf_counter()
        for r in runs:
            try:
                gu.fit(r, GCODE_TOLERANCE)
            except gu.GeometryUtilsError:
                pass
        loop.append(time.perf_counter() - t0)
        t0 = time.perf_counter()
        gu._core.fit_batch(points, offsets, 0)  # pylint: disable=protected-access
        batch.append(time.perf_counter() - t0)
    print(f"| plain loop of geometryutils.fit in this process | {statistics.median(loop):.2f} s | | | | |")
    print(f"| all runs in one compiled batch call in this process | {statistics.median(batch):.2f} s | | | | |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build", "release"))
    parser.add_argument("--repeats", type=int, default=21)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--skip-dask", action="store_true")
    # The runs of one file are a small batch for a cluster; copies of them make a batch whose
    # fitting outweighs the cluster's fixed cost per call.
    parser.add_argument("--batch-copies", type=int, default=1)
    # Internal: the rows of one kind of cluster, run by the benchmark in a process of its own.
    parser.add_argument("--cluster-kind", choices=("processes", "threads"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(os.path.abspath(args.build), "python"))
    os.environ["PYTHONPATH"] = os.path.join(os.path.abspath(args.build), "python") + os.pathsep + \
        os.environ.get("PYTHONPATH", "")
    if args.cluster_kind:
        clusters_of_a_kind(args.rounds, args.batch_copies, args.cluster_kind == "processes")
        return
    print(f"machine: {os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f}")
    overhead(args.build, args.repeats)
    if not args.skip_dask:
        scaling(args.rounds, args.batch_copies, os.path.abspath(args.build))


if __name__ == "__main__":
    main()
