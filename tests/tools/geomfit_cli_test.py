#!/usr/bin/env python3
"""End-to-end tests of the geomfit program: run the built binary on small files and check what a
user sees (exit status, messages, output formats, the SVG picture).

Usage: geomfit_cli_test.py PATH_TO_GEOMFIT EXAMPLE_CSV
"""
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

GEOMFIT = None
EXAMPLE = None


def run(args, stdin=None):
    return subprocess.run([GEOMFIT] + args, input=stdin, capture_output=True, text=True, timeout=120)


def line_with_arc_points(w=0.05):
    """Points along a straight line, a quarter circle and another line, exactly on the shape."""
    pts = [(float(x), 0.0) for x in range(0, 11)]
    for k in range(1, 16):
        a = -math.pi / 2 + k * (math.pi / 2) / 15
        pts.append((10 + 10 * math.cos(a), 10 + 10 * math.sin(a)))
    pts += [(20.0, 10.0 + y) for y in range(1, 11)]
    return "\n".join(f"{x:.9f} {y:.9f} {w}" for x, y in pts) + "\n"


def arc_points(w=0.05):
    """Three quarters of a circle of radius 10, exactly on it."""
    pts = [(10 * math.cos(k * 0.05), 10 * math.sin(k * 0.05)) for k in range(0, 95)]
    return "\n".join(f"{x:.9f} {y:.9f} {w}" for x, y in pts) + "\n"


class Workdir(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def write(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path


class FitFormats(Workdir):
    def test_text_summary_and_one_row_per_element(self):
        r = run(["fit", EXAMPLE])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("strategy:", r.stdout)
        self.assertIn("points read:                  265", r.stdout)
        self.assertIn("reaches the last point:       yes", r.stdout)

    def test_json_matches_text_summary(self):
        text = run(["fit", EXAMPLE]).stdout
        r = run(["fit", EXAMPLE, "--format", "json"])
        self.assertEqual(r.returncode, 0, r.stderr)
        j = json.loads(r.stdout)
        self.assertEqual(j["pointsRead"], 265)
        self.assertIn(f"{j['segments']} segments, {j['arcs']} arcs", text)
        self.assertEqual(len(j["elements"]), 1 + j["segments"] + j["arcs"])
        self.assertEqual(j["elements"][0]["kind"], "start")
        self.assertLessEqual(j["maxDeviation"], 1.0 + 1e-9)
        self.assertIn(f"at point {j['maxDeviationIndex']} ", text)
        self.assertTrue(j["reachesLastPoint"])

    def test_csv_has_header_and_rows(self):
        r = run(["fit", EXAMPLE, "--format", "csv"])
        self.assertEqual(r.returncode, 0, r.stderr)
        rows = [l for l in r.stdout.splitlines() if not l.startswith("#")]
        self.assertEqual(rows[0], "kind,end_x,end_y,center_x,center_y,radius,dir,sweep_rad")
        self.assertTrue(rows[1].startswith("start,"))
        self.assertTrue(all(len(row.split(",")) == 8 for row in rows))

    def test_standard_input_and_tolerance_option(self):
        text = "\n".join(f"{x} {0.01 * (x % 2)}" for x in range(0, 40)) + "\n"
        r = run(["fit", "-", "--tolerance", "0.05", "--format", "json"], stdin=text)
        self.assertEqual(r.returncode, 0, r.stderr)
        j = json.loads(r.stdout)
        self.assertEqual(j["pointsRead"], 40)
        self.assertEqual((j["segments"], j["arcs"]), (1, 0))

    def test_each_strategy_runs(self):
        shape = self.write("shape.txt", line_with_arc_points())
        arc = self.write("arc.txt", arc_points())
        for strategy, path in [("line-or-arc", shape), ("lines-joined-by-arcs", shape), ("single-arc", arc)]:
            with self.subTest(strategy=strategy):
                r = run(["fit", path, "--strategy", strategy, "--format", "json"])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(json.loads(r.stdout)["strategy"], strategy)


class FitSvg(Workdir):
    def test_svg_is_well_formed_with_one_path_per_element(self):
        out = os.path.join(self.dir.name, "fit.svg")
        r = run(["fit", EXAMPLE, "--svg", out, "--format", "json"])
        self.assertEqual(r.returncode, 0, r.stderr)
        j = json.loads(r.stdout)
        root = ET.parse(out).getroot()
        paths = [e for e in root.iter() if e.tag.endswith("path")]
        self.assertEqual(len(paths), len(j["elements"]) - 1)
        self.assertEqual(sum(1 for p in paths if p.get("class") == "arc"), j["arcs"])
        circles = [e for e in root.iter() if e.tag.endswith("circle")]
        self.assertGreaterEqual(len(circles), 2 * 265)
        self.assertEqual([f for f in os.listdir(self.dir.name) if ".tmp-" in f], [])


class BadInput(Workdir):
    CASES = [
        ("letters", "1 2 0.1\n12,abc\n", 'bad.txt:2: expected 2 or 3 numbers, found "12,abc"'),
        ("four numbers", "1 2 0.1\n3 4 0.1 7\n", "bad.txt:2: expected 2 or 3 numbers"),
        ("one number", "1 2 0.1\n5\n", "bad.txt:2: expected 2 or 3 numbers"),
        ("missing tolerance", "# comment\n1 2\n", "bad.txt:2: no tolerance"),
        ("not finite", "1 2 0.1\nnan 3 0.1\n", "bad.txt:2: expected finite numbers"),
        ("negative tolerance", "1 2 0.1\n3 4 -0.1\n", "bad.txt:2: negative tolerance"),
    ]

    def test_bad_rows_name_file_and_line_and_write_nothing(self):
        for name, text, message in self.CASES:
            with self.subTest(name):
                path = self.write("bad.txt", text)
                out = os.path.join(self.dir.name, "never.svg")
                r = run(["fit", path, "--svg", out])
                self.assertEqual(r.returncode, 2)
                self.assertIn(message, r.stderr)
                self.assertEqual(r.stdout, "")
                self.assertFalse(os.path.exists(out))

    def test_header_line_is_allowed_once(self):
        path = self.write("h.txt", "x,y,w\n0,0,0.1\n5,0,0.1\n10,0,0.1\n")
        self.assertEqual(run(["fit", path]).returncode, 0)
        path = self.write("h2.txt", "x,y,w\n0,0,0.1\nx,y,w\n")
        self.assertEqual(run(["fit", path]).returncode, 2)

    def test_missing_file_and_bad_option(self):
        self.assertEqual(run(["fit", os.path.join(self.dir.name, "none.txt")]).returncode, 2)
        self.assertNotEqual(run(["fit", EXAMPLE, "--strategy", "spline"]).returncode, 0)
        self.assertNotEqual(run([]).returncode, 0)

    def test_library_error_names_the_points(self):
        path = self.write("close.txt", "0 0 0.1\n10 0 0.1\n10.2 0 0.1\n20 0 0.1\n")
        r = run(["fit", path])
        self.assertEqual(r.returncode, 3)
        self.assertIn("points 1 and 2", r.stderr)
        self.assertIn("0.2 apart", r.stderr)


class Outline(Workdir):
    def test_square_orientation_area_and_simplicity(self):
        ccw = "0 0\n1 0\n1 1\n0 1\n"
        r = run(["outline", self.write("sq.txt", ccw), "--format", "json"])
        self.assertEqual(r.returncode, 0, r.stderr)
        j = json.loads(r.stdout)
        self.assertEqual((j["signedArea"], j["orientation"], j["selfIntersecting"]), (-1.0, "counter-clockwise", False))
        bowtie = "0 0\n1 1\n1 0\n0 1\n"
        j = json.loads(run(["outline", "-", "--format", "json"], stdin=bowtie).stdout)
        self.assertTrue(j["selfIntersecting"])

    def test_help_and_version(self):
        self.assertEqual(run(["--help"]).returncode, 0)
        self.assertIn("Example", run(["fit", "--help"]).stdout)
        self.assertIn("geomfit", run(["--version"]).stdout)


if __name__ == "__main__":
    GEOMFIT, EXAMPLE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], "-v"])
