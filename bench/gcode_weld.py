#!/usr/bin/env python3
"""Benchmark step for `geomfit gcode`: welds every real G-code file of the data folder, checks
each result with the independent verifier (tests/tools/gcode_verify.py) and prints moves, arcs,
bytes, wall time and peak memory. Files that are absent are reported and skipped.

Usage: gcode_weld.py PATH_TO_GEOMFIT [DATA_DIR] [--tolerance MM] [--threads N]
DATA_DIR defaults to $GEOMETRYUTILS_DATA_DIR or ../shared/data beside the project.
Exit status 1 when a result fails verification.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "tools"))
import gcode_verify  # noqa: E402

FILES = [
    "gcode/benchy_prusaslicer233.gcode",
    "gcode/anisoprint_part_prusaslicer252.gcode",
    "gcode/benchy_prusaslicer271_mini_arcfit.gcode.gz",
]


def weld(geomfit, src, dst, tolerance, threads):
    """Runs the program; returns (wall seconds, peak resident KiB, its summary)."""
    args = [geomfit, "gcode", src, "-o", dst, "--tolerance", str(tolerance), "--no-progress"]
    if threads:
        args += ["--threads", str(threads)]
    start = time.perf_counter()
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = proc.stderr.read().decode()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise RuntimeError(f"geomfit failed on {src}: {err}")
    # The program's own high-water mark when it reports one: the rusage of a child also counts
    # what it held before exec, a copy of this (large) Python process.
    m = re.search(r"memory:\s+([0-9.]+) MiB", err)
    return wall, float(m.group(1)) * 1024 if m else usage.ru_maxrss, err


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("geomfit")
    ap.add_argument("data", nargs="?",
                    default=os.environ.get("GEOMETRYUTILS_DATA_DIR", os.path.join(HERE, "..", "..", "shared", "data")))
    ap.add_argument("--tolerance", type=float, default=0.025)
    ap.add_argument("--threads", type=int, default=0)
    args = ap.parse_args()
    failed = False
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for rel in FILES:
            src = os.path.join(args.data, rel)
            if not os.path.exists(src):
                print(f"skipped (absent): {src}")
                continue
            dst = os.path.join(tmp, "welded.gcode")
            wall, peak, summary = weld(args.geomfit, src, dst, args.tolerance, args.threads)
            problems, stats = gcode_verify.verify(gcode_verify.read_lines(src), gcode_verify.read_lines(dst),
                                                  args.tolerance, 1000.0)
            m = re.search(r"moves:\s+(\d+) -> (\d+) \((\d+) runs welded: (\d+) moves -> (\d+), (\d+) of them arcs",
                          summary)
            b = re.search(r"bytes:\s+(\d+) -> (\d+)", summary)
            rows.append((os.path.basename(rel), *m.groups(), *b.groups(), f"{wall:.2f}", f"{peak / 1024:.1f}",
                         f"{stats['max_deviation']:.4f}", "ok" if not problems else "FAILED"))
            if problems:
                failed = True
                for p in problems:
                    print(f"{rel}: {p}")
    head = ("file", "moves in", "moves out", "runs", "run moves in", "run moves out", "new arcs", "bytes in",
            "bytes out", "wall s", "peak MiB", "max dev mm", "verifier")
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for r in rows:
        print("| " + " | ".join(str(v) for v in r) + " |")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
