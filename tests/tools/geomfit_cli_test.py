#!/usr/bin/env python3
"""End-to-end tests of the geomfit program: run the built binary on small files and check what a
user sees (exit status, messages, output formats, the SVG picture).

Usage: geomfit_cli_test.py PATH_TO_GEOMFIT EXAMPLE_CSV
"""
import csv
import io
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

GEOMFIT = None
EXAMPLE = None
RAIL = None
GPX = None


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
        j = json.loads(r.stdout)["runs"][0]
        self.assertEqual(j["pointsRead"], 265)
        self.assertIn(f"{j['segments']} segments, {j['arcs']} arcs", text)
        self.assertEqual(len(j["elements"]), j["segments"] + j["arcs"])
        self.assertEqual(j["elements"][0]["start"], j["start"])
        self.assertLessEqual(j["maxDeviation"], 1.0 + 1e-9)
        self.assertIn(f"at point {j['maxDeviationIndex']} ", text)
        self.assertTrue(j["reachesLastPoint"])

    def test_csv_is_one_table_that_csv_readers_take(self):
        r = run(["fit", EXAMPLE, "--format", "csv"])
        self.assertEqual(r.returncode, 0, r.stderr)
        rows = list(csv.reader(io.StringIO(r.stdout)))
        self.assertEqual(rows[0][:10], ["run", "element", "piece", "kind", "first_point", "last_point", "start_x",
                                        "start_y", "end_x", "end_y"])
        self.assertIn("sweep_deg", rows[0])
        self.assertTrue(all(len(row) == len(rows[0]) for row in rows))
        self.assertFalse(any(row[0].startswith("#") for row in rows))
        j = json.loads(run(["fit", EXAMPLE, "--format", "json"]).stdout)["runs"][0]
        self.assertEqual(len(rows) - 1, len(j["elements"]))
        self.assertIn("total: 1 run (", r.stderr)  # the summary goes beside the table

    def test_standard_input_and_tolerance_option(self):
        text = "\n".join(f"{x} {0.01 * (x % 2)}" for x in range(0, 40)) + "\n"
        r = run(["fit", "-", "--tolerance", "0.05", "--format", "json"], stdin=text)
        self.assertEqual(r.returncode, 0, r.stderr)
        j = json.loads(r.stdout)["runs"][0]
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
        j = j["runs"][0]
        paths = [e for e in root.iter() if e.tag.endswith("path")]
        self.assertEqual(len(paths), len(j["elements"]))
        self.assertEqual(sum(1 for p in paths if p.get("class") == "arc"), j["arcs"])
        circles = [e for e in root.iter() if e.tag.endswith("circle")]
        self.assertGreaterEqual(len(circles), 2 * 265)
        self.assertEqual([f for f in os.listdir(self.dir.name) if ".tmp-" in f], [])


class SvgPicture(Workdir):
    def test_scale_bar_joints_alternating_colours_and_long_shapes(self):
        out = os.path.join(self.dir.name, "rail.svg")
        r = run(["fit", RAIL, "-w", "0.5", "--svg", out, "-f", "json"])
        self.assertEqual(r.returncode, 0, r.stderr)
        j = json.loads(r.stdout)["runs"][0]
        root = ET.parse(out).getroot()
        ns = "{http://www.w3.org/2000/svg}"
        groups = {g.get("class"): g for g in root.iter(ns + "g")}
        bar_text = "".join(groups["scale-bar"].itertext())
        self.assertRegex(bar_text, r"^\d+(\.\d+)? coordinate units$")
        self.assertEqual(len(groups["joints"].findall(ns + "circle")), len(j["elements"]))
        strokes = [p.get("stroke") for p in groups["curve"].findall(ns + "path")]
        self.assertEqual(len(strokes), len(j["elements"]))
        self.assertTrue(all(a != b for a, b in zip(strokes, strokes[1:])))  # neighbours stand apart
        # The excerpt spans 7.6 km north and 1.5 km east: drawn tall, not squeezed into a square.
        width, height = float(root.get("width")), float(root.get("height"))
        self.assertGreater(height, 2 * width)
        self.assertGreaterEqual(height, 1500)
        # The legend fits the canvas, at a generous 8 px per character of 14 px text.
        longest = max(len("".join(t.itertext())) for t in groups["legend"].iter(ns + "text"))
        self.assertLessEqual(longest * 8 * 0.95, width)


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
        # --strict keeps the library's refusal of points too close together.
        path = self.write("close.txt", "0 0 0.1\n10 0 0.1\n10.2 0 0.1\n20 0 0.1\n")
        r = run(["fit", path, "--strict"])
        self.assertEqual(r.returncode, 3)
        self.assertIn("points 1 and 2", r.stderr)
        self.assertIn("0.2 apart", r.stderr)

    def test_points_too_close_are_checked_against_the_fit(self):
        path = self.write("close.txt", "0 0 0.1\n10 0 0.1\n10.2 0 0.1\n20 0 0.1\n")
        r = run(["fit", path])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("points too close for the fit: 1 checked against the curve", r.stdout)
        j = json.loads(run(["fit", path, "-f", "json"]).stdout)["runs"][0]
        self.assertEqual((j["closePointsChecked"], j["segments"], j["arcs"]), (1, 1, 0))
        self.assertLessEqual(j["maxDeviation"], 1.0)


class InputMessages(Workdir):
    """Inputs that were misread or misreported: each is refused with status 2 and a message that
    says what happened, or read correctly."""

    REFUSED = [
        # (name, file content as bytes, words the message must hold)
        ("typo in the first row is not a header", b"0,0x,0.1\n5,0,0.1\n10,0,0.1\n",
         "bad.txt:1: expected 2 or 3 numbers"),
        ("decimal commas", b"0;0;0,1\n0;1,5;0,1\n", "decimal commas"),
        ("empty field", b"0,0,0.1\n0,,0.1\n5,1,0.1\n", "bad.txt:2: expected 2 or 3 numbers"),
        ("empty file", b"", "no points read"),
        ("header only", b"x,y,w\n", "no points read (only a header line)"),
        ("one point", b"x,y,w\n1,2,0.1\n", "bad.txt:2: one point: nothing to fit"),
        ("binary", b"\x00\x01\x02PK\x03\x04" * 10, "binary data"),
        ("xml", b'<?xml version="1.0"?><gpx><trk><trkseg><trkpt lat="45.1" lon="13.1"/></trkseg></trk></gpx>', "XML"),
        ("tolerance column not a number", b"x,y,w\n0,0,a\n", "column w: expected a number"),
    ]

    def write_bytes(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_refused_inputs_say_what_happened(self):
        for name, data, message in self.REFUSED:
            with self.subTest(name):
                r = run(["fit", self.write_bytes("bad.txt", data)])
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertNotIn("cannot fit", r.stderr)
                self.assertEqual(r.stdout, "")

    def test_directory_is_named(self):
        r = run(["fit", self.dir.name])
        self.assertEqual(r.returncode, 2)
        self.assertIn("is a directory", r.stderr)

    def test_header_is_announced_and_byte_order_mark_is_no_header(self):
        rows = b"0,0,0.1\n5,0,0.1\n10,0,0.1\n"
        r = run(["fit", self.write_bytes("bom.csv", b"\xef\xbb\xbf" + rows), "-f", "json"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(json.loads(r.stdout)["runs"][0]["pointsRead"], 3)
        self.assertNotIn("header", r.stderr)
        r = run(["fit", self.write_bytes("h.csv", b"\xef\xbb\xbfx,y,w\n" + rows), "-f", "json"])
        self.assertEqual(json.loads(r.stdout)["runs"][0]["pointsRead"], 3)
        self.assertIn('h.csv:1: taken as a header: "x,y,w"', r.stderr)
        self.assertEqual(run(["fit", self.write_bytes("h.csv", b"x,y,w\n" + rows), "--quiet"]).stderr, "")

    def test_long_and_binary_rows_are_quoted_short_and_escaped(self):
        long_row = b"1 2 0.1\n" + b"7" * 5_000_000 + b"\n"
        r = run(["fit", self.write_bytes("long.txt", long_row)])
        self.assertEqual(r.returncode, 2)
        self.assertIn("long.txt:2: line longer than", r.stderr)
        self.assertLess(len(r.stderr), 400)
        r = run(["fit", self.write_bytes("ctl.txt", b"1 2 0.1\n3 4 \x1b[31m\xff" + b"9" * 300 + b"\n")])
        self.assertEqual(r.returncode, 2)
        self.assertIn("\\x1b[31m\\xff", r.stderr)
        self.assertNotIn("\x1b", r.stderr)
        self.assertLess(len(r.stderr), 400)

    def test_negative_tolerance_option(self):
        r = run(["fit", EXAMPLE, "-w", "-1"])
        self.assertEqual(r.returncode, 2)
        self.assertIn("must be \u2265 0", r.stderr)
        self.assertLess(len(r.stderr), 200)

    def test_reading_a_terminal_says_so(self):
        import pty
        master, slave = pty.openpty()
        try:
            p = subprocess.Popen([GEOMFIT, "fit", "-", "-f", "json"], stdin=slave, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
            os.write(master, b"0 0 0.1\n10 0 0.1\n20 0 0.1\n\x04")
            out, err = p.communicate(timeout=60)
        finally:
            os.close(master)
            os.close(slave)
        self.assertEqual(p.returncode, 0, err)
        self.assertIn("reading points from standard input", err)
        self.assertEqual(json.loads(out)["runs"][0]["pointsRead"], 3)


class Outputs(Workdir):
    def test_unwritable_outputs_fail_first_with_their_own_status(self):
        missing_dir = os.path.join(self.dir.name, "no", "such", "dir")
        bad_input = self.write("bad.txt", "1 2 0.1\nabc\n")
        for option, target in [("--svg", os.path.join(missing_dir, "f.svg")),
                               ("-o", os.path.join(missing_dir, "f.txt")),
                               ("--svg", self.dir.name), ("-o", self.dir.name)]:
            with self.subTest(option=option, target=target):
                # The path is checked before the input is even read: the bad row is never reached.
                r = run(["fit", bad_input, option, target])
                self.assertEqual(r.returncode, 5, r.stderr)
                self.assertIn("cannot write", r.stderr)
                self.assertEqual(r.stdout, "")

    def test_output_file_and_svg_on_standard_output(self):
        out = os.path.join(self.dir.name, "report.json")
        r = subprocess.run([GEOMFIT, "fit", EXAMPLE, "-o", out, "-f", "json", "--svg", "-"], capture_output=True,
                           text=True, timeout=120, cwd=self.dir.name)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.dir.name, "-")))
        self.assertTrue(r.stdout.startswith("<?xml"))
        ET.fromstring(r.stdout.encode())
        with open(out) as f:
            self.assertEqual(json.load(f)["runs"][0]["pointsRead"], 265)

    def test_coordinates_keep_their_digits(self):
        # A UTM-sized offset: six significant digits would lose the metres.
        e0, n0 = 607672.707, 5757301.174
        rows = "\n".join(f"{e0 + 20 * k:.3f} {n0 + (0.3 if k == 5 else 0.0):.3f} 0.5" for k in range(11)) + "\n"
        path = self.write("utm.txt", rows)
        r = run(["fit", path])
        self.assertEqual(r.returncode, 0, r.stderr)
        m = re.search(r"at point (\d+) \(([^,]+), ([^)]+)\)", r.stdout)
        k = int(m.group(1))
        self.assertEqual((float(m.group(2)), float(m.group(3))),
                         tuple(float(v) for v in rows.splitlines()[k].split()[:2]))
        j = json.loads(run(["fit", path, "-f", "json"]).stdout)["runs"][0]
        self.assertEqual(j["maxDeviationPoint"], [float(v) for v in rows.splitlines()[k].split()[:2]])

    def test_json_schema_is_stable_across_strategies(self):
        shape = self.write("shape.txt", line_with_arc_points())
        arc = self.write("arc.txt", arc_points())
        for strategy, path in [("line-or-arc", shape), ("lines-joined-by-arcs", shape), ("single-arc", arc)]:
            with self.subTest(strategy=strategy):
                j = json.loads(run(["fit", path, "--strategy", strategy, "-f", "json", "-w", "0.05"]).stdout)
                self.assertEqual(j["schemaVersion"], 2)
                self.assertEqual(j["angleUnit"], "degree")
                self.assertEqual(j["tolerance"], 0.05)
                r = j["runs"][0]
                self.assertEqual((r["toleranceMin"], r["toleranceMax"]), (0.05, 0.05))
                # Measured on the drawn curve for every strategy, including those that report none.
                self.assertIsInstance(r["maxDeviationIndex"], int)
                self.assertLessEqual(r["maxDeviation"], 1.0)
                self.assertEqual(r["status"], "fitted")
                for e in r["elements"]:
                    self.assertTrue(0.0 <= e["startBearing"] < 360.0 and 0.0 <= e["endBearing"] < 360.0)
                    if e["kind"] == "arc":
                        self.assertTrue(0.0 < e["sweep"] <= 360.0)


class Runs(Workdir):
    def test_blank_lines_separate_runs(self):
        a = line_with_arc_points().splitlines()
        b = arc_points().splitlines()
        path = self.write("two.txt", "\n".join(a) + "\n\n\n" + "\n".join(b) + "\n")
        j = json.loads(run(["fit", path, "-f", "json"]).stdout)
        self.assertEqual([r["pointsRead"] for r in j["runs"]], [len(a), len(b)])
        self.assertEqual([r["firstLine"] for r in j["runs"]], [1, len(a) + 3])
        self.assertEqual(j["total"]["points"], len(a) + len(b))
        text = run(["fit", path]).stdout
        self.assertIn(f"run 1 (lines 1-{len(a)}): {len(a)} points", text)
        self.assertIn("total: 2 runs (0 not fitted)", text)


def circle_points(radius, step, count, w):
    return "".join(f"{radius * math.sin(k * step / radius):.6f} "
                   f"{radius - radius * math.cos(k * step / radius):.6f} {w}\n" for k in range(count))


class Fitting(Workdir):
    def test_flat_arc_becomes_a_segment_only_where_points_allow(self):
        # A 600 km radius over 400 m: its chord stays within 0.1 of every point.
        path = self.write("flat.txt", circle_points(6e5, 10.0, 41, 0.1))
        j = json.loads(run(["fit", path, "-s", "single-arc", "-f", "json"]).stdout)["runs"][0]
        self.assertEqual((j["segments"], j["arcs"], j["arcsStraightened"]), (1, 0, 1))
        self.assertLessEqual(j["maxDeviation"], 1.0)
        j = json.loads(run(["fit", path, "-s", "single-arc", "-f", "json", "--max-radius", "0"]).stdout)["runs"][0]
        self.assertEqual((j["segments"], j["arcs"]), (0, 1))
        # A 300 m radius arc above a 100 m limit: a chord would leave the points, so the arc stays.
        path = self.write("curve.txt", circle_points(300.0, 10.0, 20, 0.1))
        j = json.loads(run(["fit", path, "-s", "single-arc", "-f", "json", "--max-radius", "100"]).stdout)["runs"][0]
        self.assertEqual((j["arcs"], j["arcsStraightened"]), (1, 0))

    def test_run_that_cannot_be_fitted_is_reported_not_fitted(self):
        rows = "".join(f"{40.0 * k} {0.09 * (-1) ** k * (k % 3)} 0.1\n" for k in range(30))
        r = run(["fit", self.write("zigzag.txt", rows), "-s", "single-arc", "-f", "json"])
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertIn("could not be fitted within their tolerance", r.stderr)
        j = json.loads(r.stdout)["runs"][0]
        self.assertEqual((j["status"], j["unfittedPoints"]), ("not fitted", 28))
        self.assertEqual(j["elements"][0]["kind"], "unfitted")

    def test_elements_carry_points_lengths_chainage_and_bearings(self):
        j = json.loads(run(["fit", self.write("s.txt", line_with_arc_points()), "-f", "json"]).stdout)["runs"][0]
        elems = j["elements"]
        self.assertEqual([e["kind"] for e in elems], ["segment", "arc", "segment"])
        self.assertEqual(elems[0]["firstPoint"], 0)
        self.assertEqual(elems[-1]["lastPoint"], j["pointsRead"] - 1)
        for a, b in zip(elems, elems[1:]):
            self.assertEqual(a["lastPoint"], b["firstPoint"])
            self.assertEqual(a["end"], b["start"])
            self.assertAlmostEqual(a["chainageEnd"], b["chainageStart"])
        self.assertAlmostEqual(sum(e["length"] for e in elems), j["length"])
        self.assertAlmostEqual(elems[0]["startBearing"], 90.0, delta=0.5)   # east
        self.assertAlmostEqual(elems[1]["radius"], 10.0, delta=0.2)
        self.assertAlmostEqual(elems[1]["sweep"], 90.0, delta=3.0)
        self.assertAlmostEqual(elems[1]["length"], elems[1]["radius"] * math.radians(elems[1]["sweep"]))
        self.assertEqual(elems[1]["direction"], "ccw")
        self.assertAlmostEqual(elems[2]["endBearing"], 0.0, delta=0.5)     # north


class Columns(Workdir):
    def test_railway_centre_line_with_named_columns(self):
        r = run(["fit", RAIL, "--x", "x", "--y", "y", "-w", "0.5", "-f", "json"])
        self.assertEqual(r.returncode, 0, r.stderr)
        j = json.loads(r.stdout)["runs"][0]
        self.assertEqual(j["pointsRead"], 120)
        self.assertEqual(j["status"], "fitted")
        self.assertLessEqual(j["maxDeviation"], 1.0)
        self.assertGreater(j["arcs"], 0)
        self.assertGreater(j["maxDeviationPoint"][1], 5.7e6)  # northings read whole

    def test_column_choices_agree(self):
        base = "ID,x,y,z,radius\n" + "".join(f'{k},{3 * k}.5,{(k % 2) * 0.01},0.0,Inf\n' for k in range(12))
        path = self.write("cols.csv", base)
        want = json.loads(run(["fit", path, "-w", "0.1", "-f", "json"]).stdout)["runs"][0]["elements"]
        for args in (["--x", "x", "--y", "y"], ["--x", "2", "--y", "3"], ["--x", "X", "--y", "Y"]):
            with self.subTest(args=args):
                r = run(["fit", path, "-w", "0.1", "-f", "json"] + args)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(json.loads(r.stdout)["runs"][0]["elements"], want)
        quoted = base.replace("ID,x,y", '"ID","x","y"').replace(",Inf", ',"Inf, none"')
        semicolons = base.replace(",", ";")
        for name, text, args in [("quoted", quoted, []), ("semicolons", semicolons, []),
                                 ("delimiter option", semicolons, ["--delimiter", ";"])]:
            with self.subTest(name):
                r = run(["fit", self.write("c2.csv", text), "-w", "0.1", "-f", "json"] + args)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(json.loads(r.stdout)["runs"][0]["elements"], want)

    def test_column_mistakes_are_named(self):
        path = self.write("cols.csv", "ID,east,north\n1,0,0\n2,5,0\n3,10,0\n")
        for args, message in [(["--x", "x"], "no such column"), (["--x", "0"], "column numbers start at 1"),
                              (["--x", "7"], "rows have 3 fields")]:
            with self.subTest(args=args):
                r = run(["fit", path, "-w", "0.1"] + args)
                self.assertEqual(r.returncode, 2)
                self.assertIn(message, r.stderr)
        r = run(["fit", self.write("short.csv", "ID,x,y\n1,0,0\n2,5\n"), "-w", "0.1"])
        self.assertEqual(r.returncode, 2)
        self.assertIn("short.csv:3: expected 3 fields but 2", r.stderr)
        r = run(["fit", self.write("nohead.csv", "1,0,0\n2,5,0\n"), "--x", "x", "-w", "0.1"])
        self.assertIn("no header line", r.stderr)


def dxf_entities(path):
    """Entity type of every entity in a DXF file's ENTITIES section, with its layer."""
    with open(path) as f:
        lines = [line.strip() for line in f]
    pairs = list(zip(lines[0::2], lines[1::2]))
    start = pairs.index(("2", "ENTITIES"))
    out = []
    for code, value in pairs[start + 1:]:
        if (code, value) == ("0", "ENDSEC"):
            break
        if code == "0":
            out.append([value, None])
        elif code == "8" and out:
            out[-1][1] = value
    return out


class Gis(Workdir):
    def test_gps_track_fits_within_tolerance_in_utm(self):
        r = run(["fit", GPX, "-w", "4", "-f", "json"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("projected to WGS 84 / UTM zone 33N", r.stderr)
        j = json.loads(r.stdout)
        self.assertEqual((j["crs"], j["units"]), ("WGS 84 / UTM zone 33N", "m"))
        self.assertEqual(len(j["runs"]), 1)
        run1 = j["runs"][0]
        self.assertEqual((run1["status"], run1["pointsRead"]), ("fitted", 104))
        self.assertLessEqual(run1["maxDeviation"], 1.0)
        self.assertGreater(run1["closePointsChecked"], 0)
        self.assertTrue(390000 < run1["start"][0] < 410000)  # eastings, not degrees
        lon, lat = run1["elements"][0]["startLonLat"]  # and back to longitude/latitude
        self.assertAlmostEqual(lon, 13.7142099626, delta=1e-4)
        self.assertAlmostEqual(lat, 45.2735188510, delta=1e-4)

    def test_exports_keep_attributes_and_true_arcs(self):
        d = self.dir.name
        gpkg, geojson, dxf = (os.path.join(d, "t." + e) for e in ("gpkg", "geojson", "dxf"))
        r = run(["fit", GPX, "-w", "4", "-f", "json", "--export", gpkg, "--export", geojson, "--export", dxf])
        self.assertEqual(r.returncode, 0, r.stderr)
        j = json.loads(r.stdout)["runs"][0]
        with open(geojson) as f:
            g = json.load(f)
        feature = g["features"][0]
        self.assertEqual(feature["properties"]["name"], "2020-12-18 07:24:29")
        self.assertEqual(feature["properties"]["fit_arcs"], j["arcs"])
        self.assertAlmostEqual(feature["properties"]["fit_max_deviation"], j["maxDeviation"])
        lon, lat = feature["geometry"]["coordinates"][0]
        self.assertTrue(13.6 < lon < 13.8 and 45.2 < lat < 45.4)
        self.assertGreater(len(feature["geometry"]["coordinates"]), j["segments"] + j["arcs"])
        entities = dxf_entities(dxf)
        self.assertEqual(sum(1 for kind, _ in entities if kind == "ARC"), j["arcs"])
        self.assertEqual(sum(1 for kind, _ in entities if kind == "LINE"), j["segments"])
        self.assertEqual({layer for _, layer in entities}, {"tracks"})  # the source layer
        if shutil.which("ogrinfo"):
            info = subprocess.run(["ogrinfo", "-al", gpkg], capture_output=True, text=True).stdout
            self.assertIn("Geometry: Compound Curve", info)
            self.assertIn("CIRCULARSTRING", info)
            self.assertIn("fit_max_deviation", info)
            self.assertIn("UTM zone 33N", info)
        self.assertEqual([f for f in os.listdir(d) if ".tmp-" in f], [])

    def test_geojson_lines_are_runs_and_crs_can_be_chosen(self):
        def line(lon0, n):
            return [[lon0 + 0.0005 * k, 45.27 + 0.0002 * math.sin(k / 3)] for k in range(n)]
        features = [{"type": "Feature", "properties": {"road": name},
                     "geometry": {"type": "LineString", "coordinates": line(lon0, 25)}}
                    for name, lon0 in (("A", 13.70), ("B", 13.72))]
        path = self.write("roads.geojson", json.dumps({"type": "FeatureCollection", "features": features}))
        out = os.path.join(self.dir.name, "out.geojson")
        r = run(["fit", path, "-w", "2", "--crs", "EPSG:3765", "-f", "json", "--export", out, "--densify", "1"])
        self.assertEqual(r.returncode, 0, r.stderr)
        j = json.loads(r.stdout)
        self.assertIn("HTRS96", j["crs"])
        self.assertEqual([x["pointsRead"] for x in j["runs"]], [25, 25])
        with open(out) as f:
            self.assertEqual([x["properties"]["road"] for x in json.load(f)["features"]], ["A", "B"])

    def test_gis_mistakes(self):
        for args, status, message in [([GPX], 2, "give --tolerance"),
                                      ([GPX, "-w", "4", "--export", "x.shp"], 2, "name a .gpkg, .geojson or .dxf"),
                                      ([EXAMPLE, "--layer", "roads"], 2, "--layer chooses layers of GIS input"),
                                      ([GPX, "-w", "4", "--crs", "nonsense"], 2, "not a CRS")]:
            with self.subTest(args=args):
                r = run(["fit"] + args)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(message, r.stderr)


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
    GEOMFIT, EXAMPLE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    RAIL = os.path.join(os.path.dirname(EXAMPLE), "rail_centre_line.csv")  # real data, see SOURCES.md there
    GPX = os.path.join(os.path.dirname(EXAMPLE), "gps_car_track.gpx")
    unittest.main(argv=[sys.argv[0], "-v"])
