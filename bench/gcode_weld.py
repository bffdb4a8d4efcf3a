#!/usr/bin/env python3
"""Benchmark step for `geomfit gcode`: welds every real G-code file of the data folder and two
large files made here (ten test boats one after the other, and a generated print of about
200 MB), and the spiral vase excerpts among the test fixtures (as they are, and with --helical),
checks each result with the independent verifier (tests/tools/gcode_verify.py) and prints
moves, arcs, bytes, single-thread CPU time, wall time with all threads and peak memory. Files
that are absent are reported and skipped.

Usage: gcode_weld.py PATH_TO_GEOMFIT [DATA_DIR] [--tolerance MM] [--threads N] [--repeat N]
                     [--generated-mb MB] [--no-large] [--no-verify-large]
DATA_DIR defaults to $GEOMETRYUTILS_DATA_DIR or ../shared/data beside the project.
Exit status 1 when a result fails verification.
"""
import argparse
import glob
import math
import os
import random
import re
import shutil
import statistics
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
BOAT = "gcode/benchy_prusaslicer233.gcode"
# A spiral vase excerpt, when the test fixtures have one.
VASES = os.path.join(HERE, "..", "tests", "tools", "gcode", "*vase*.gcode")


def weld(geomfit, src, dst, tolerance, threads, extra=()):
    """Runs the program; returns (wall seconds, CPU seconds, peak resident MiB, its summary)."""
    args = [geomfit, "gcode", src, "-o", dst, "--tolerance", str(tolerance), "--no-progress"] + list(extra)
    if threads:
        args += ["--threads", str(threads)]
    start = time.perf_counter()
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = proc.stderr.read().decode()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"geomfit failed on {src}: {err}")
    # The program's own high-water mark when it reports one: the rusage of a child also counts
    # what it held before exec, a copy of this (large) Python process.
    m = re.search(r"memory:\s+([0-9.]+) MiB", err)
    peak = float(m.group(1)) if m else usage.ru_maxrss / 1024
    return wall, usage.ru_utime + usage.ru_stime, peak, err


def ten_boats(data, folder):
    """The test boat ten times over, as one file."""
    src = os.path.join(data, BOAT)
    if not os.path.exists(src):
        return None
    dst = os.path.join(folder, "ten_boats.gcode")
    with open(src, "rb") as f:
        boat = f.read()
    with open(dst, "wb") as f:
        for _ in range(10):
            f.write(boat)
    return dst


def generated_print(folder, megabytes):
    """A print of `megabytes` MB as a slicer writes one: layers of round and rounded-square
    perimeters in short G1 moves (three decimals, relative extrusion), straight infill and travel."""
    rnd = random.Random(26)
    dst = os.path.join(folder, f"generated_{megabytes}mb.gcode")
    target = megabytes * 1000000
    with open(dst, "w") as f:
        f.write("; generated for the benchmark\nG21\nG90\nM83\nG92 E0\nM107\n")
        size, z = 0, 0.0
        while size < target:
            z += 0.2
            out = [f";LAYER_CHANGE\n;Z:{z:.1f}\nG1 Z{z:.3f} F9000\n"]
            for _ in range(12):
                cx, cy = rnd.uniform(20, 200), rnd.uniform(20, 200)
                r = rnd.uniform(2, 18)
                square = rnd.random() < 0.4
                n = max(12, int(2 * math.pi * r / rnd.uniform(0.3, 0.9)))
                pts = []
                for k in range(n + 1):
                    a = 2 * math.pi * k / n
                    c, s = math.cos(a), math.sin(a)
                    if square:  # a rounded square: a superellipse
                        c = math.copysign(abs(c) ** 0.4, c)
                        s = math.copysign(abs(s) ** 0.4, s)
                    pts.append((round(cx + r * c, 3), round(cy + r * s, 3)))
                out.append(f"G0 X{pts[0][0]:.3f} Y{pts[0][1]:.3f} F12000\nG1 F1800\n;TYPE:Perimeter\n")
                for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
                    e = math.hypot(x1 - x0, y1 - y0) * 0.0415
                    out.append(f"G1 X{x1:.3f} Y{y1:.3f} E{e:.5f}\n")
                out.append("G1 E-0.8 F2100\n")
            out.append(";TYPE:Solid infill\n")
            for k in range(20):
                y = 20 + k * 9
                out.append(f"G0 X20.000 Y{y:.3f}\nG1 X200.000 Y{y:.3f} E{180 * 0.0415:.5f} F3000\n")
            text = "".join(out)
            f.write(text)
            size += len(text)
    return dst


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("geomfit")
    ap.add_argument("data", nargs="?",
                    default=os.environ.get("GEOMETRYUTILS_DATA_DIR", os.path.join(HERE, "..", "..", "shared", "data")))
    ap.add_argument("--tolerance", type=float, default=0.025)
    ap.add_argument("--threads", type=int, default=0, help="threads of the 'all threads' runs (0: one per core)")
    ap.add_argument("--repeat", type=int, default=3, help="runs per file and thread count; medians are shown")
    ap.add_argument("--generated-mb", type=int, default=200)
    ap.add_argument("--no-large", action="store_true", help="only the files of the data folder")
    ap.add_argument("--no-verify-large", action="store_true", help="skip the (slow) verifier on the large files")
    args = ap.parse_args()
    failed = False
    rows = []
    tmp = tempfile.mkdtemp(prefix="gcode_weld_")
    try:
        files = []
        for rel in FILES:
            src = os.path.join(args.data, rel)
            if os.path.exists(src):
                files.append((src, False))
            else:
                print(f"skipped (absent): {src}")
        vases = sorted(glob.glob(VASES))
        files += [(v, False) for v in vases]
        # The vases once more as the printer that draws helical arcs gets them.
        helical = set(vases)
        files += [(v, False) for v in vases]
        if not vases:
            print("skipped: no vase print among the test fixtures")
        if not args.no_large:
            boats = ten_boats(args.data, tmp)
            if boats:
                files.append((boats, True))
            files.append((generated_print(tmp, args.generated_mb), True))
        for src, large in files:
            # A vase the first time as it is, the second time with --helical.
            seen = any(r[0] == os.path.basename(src) for r in rows)
            extra = ["--helical"] if src in helical and seen else []
            dst = os.path.join(tmp, "welded.gcode")
            cpu1, wall_all, peaks = [], [], []
            for _ in range(args.repeat):
                _, cpu, peak, _ = weld(args.geomfit, src, dst, args.tolerance, 1, extra)
                cpu1.append(cpu)
                peaks.append(peak)
                wall, _, peak, summary = weld(args.geomfit, src, dst, args.tolerance, args.threads, extra)
                wall_all.append(wall)
                peaks.append(peak)
            m = re.search(r"moves:\s+(\d+) -> (\d+) \((\d+) runs welded: (\d+) moves -> (\d+), (\d+) of them arcs",
                          summary)
            b = re.search(r"bytes:\s+(\d+) -> (\d+)", summary)
            verdict, deviation = "not run", ""
            if not (large and args.no_verify_large):
                problems, stats = gcode_verify.verify(gcode_verify.read_lines(src), gcode_verify.read_lines(dst),
                                                      args.tolerance, 1000.0)
                verdict, deviation = ("ok" if not problems else "FAILED"), f"{stats['max_deviation']:.4f}"
                for p in problems:
                    failed = True
                    print(f"{src}: {p}")
            rows.append((os.path.basename(src) + (" --helical" if extra else ""), *m.groups(), *b.groups(), f"{statistics.median(cpu1):.3f}",
                         f"{statistics.median(wall_all):.3f}", f"{max(peaks):.1f}", deviation, verdict))
            os.remove(dst)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    head = ("file", "moves in", "moves out", "runs", "run moves in", "run moves out", "new arcs", "bytes in",
            "bytes out", "CPU s, 1 thread", "wall s, all threads", "peak MiB", "max dev mm", "verifier")
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for r in rows:
        print("| " + " | ".join(str(v) for v in r) + " |")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
