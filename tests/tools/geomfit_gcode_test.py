#!/usr/bin/env python3
"""End-to-end tests of `geomfit gcode`: the built program welds small G-code files, written here
or cut from real slicer output, and the independent verifier (gcode_verify.py, which shares no
code with the program) replays original and result.

Usage: geomfit_gcode_test.py PATH_TO_GEOMFIT PROJECT_SOURCE_DIR
"""
import gzip
import math
import os
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
from decimal import Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gcode_verify  # noqa: E402

GEOMFIT = None
SOURCE = None

HEADER = "G21\nG90\n{emode}\nG92 E0\nG1 Z0.2 F600\nG1 X{x:.3f} Y{y:.3f} F9000\nG1 F1800\n"


def run(args, stdin=None):
    return subprocess.run([GEOMFIT, "gcode"] + args, input=stdin, capture_output=True, timeout=300)


def circle_moves(cx, cy, r, a0, sweep, n, rate=0.05, relative=True, e0=0.0, rate_end=None, decimals=3):
    """G1 moves along an arc, extruding `rate` mm of filament per mm (ramping to rate_end)."""
    lines, e = [], e0
    px, py = cx + r * math.cos(a0), cy + r * math.sin(a0)
    px, py = round(px, decimals), round(py, decimals)
    for k in range(1, n + 1):
        a = a0 + sweep * k / n
        x, y = round(cx + r * math.cos(a), decimals), round(cy + r * math.sin(a), decimals)
        f = rate if rate_end is None else rate + (rate_end - rate) * k / n
        amount = round(math.hypot(x - px, y - py) * f, 5)
        e += amount
        lines.append(f"G1 X{x:.{decimals}f} Y{y:.{decimals}f} E{(amount if relative else e):.5f}")
        px, py = x, y
    return lines, e


def program(body, relative=True, start=(10.0, 0.0)):
    return HEADER.format(emode="M83" if relative else "M82", x=start[0], y=start[1]) + "\n".join(body) + "\nM107\n"


class Workdir(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def weld(self, text, extra=(), tolerance=0.025, max_radius=1000.0, name="in.gcode"):
        """Welds `text`, checks the result with the verifier; returns (output text, stderr)."""
        src, dst = self.path(name), self.path("out.gcode")
        mode = "wb" if isinstance(text, bytes) else "w"
        with open(src, mode) as f:
            f.write(text)
        r = run([src, "-o", dst, "--tolerance", str(tolerance), "--no-progress"] + list(extra))
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        original = gcode_verify.read_lines(src)
        welded = gcode_verify.read_lines(dst)
        problems, stats = gcode_verify.verify(original, welded, tolerance, max_radius)
        self.assertEqual(problems, [], "verifier")
        with open(dst) as f:
            return f.read(), r.stderr.decode(), stats


class Welding(Workdir):
    def test_circle_becomes_arcs_in_relative_and_absolute_extrusion(self):
        for relative in (True, False):
            with self.subTest(relative=relative):
                body, total = circle_moves(0, 0, 10, 0, 1.5 * math.pi, 120, relative=relative)
                out, err, stats = self.weld(program(body, relative))
                arcs = re.findall(r"^G[23] ", out, re.M)
                self.assertGreaterEqual(len(arcs), 1)
                self.assertLessEqual(stats["moves_out"], 10)
                self.assertEqual(Decimal(stats["e_in"]), Decimal(stats["e_out"]))
                self.assertIn("moves:", err)
                self.assertIn("arcs", err)
                if not relative:  # the last move keeps the file's own absolute E value
                    self.assertIn(body[-1].split(" E")[1], out)

    def test_lines_that_are_not_rewritten_stay_byte_for_byte(self):
        body, _ = circle_moves(0, 0, 10, 0, math.pi, 60)
        text = program(["; a comment", "M106 S255 ; fan", "T0", "G4 P10", "FIRMWARE_MACRO A=1"] + body)
        text = text.replace("\n", "\r\n")
        out, _, _ = self.weld(text.encode())
        with open(self.path("out.gcode"), "rb") as f:
            raw = f.read()
        for line in ["; a comment", "M106 S255 ; fan", "T0", "G4 P10", "FIRMWARE_MACRO A=1", "G1 Z0.2 F600"]:
            self.assertIn((line + "\r\n").encode(), raw)
        self.assertNotIn(b"\n\n", raw.replace(b"\r\n", b"|"))  # new lines keep the file's endings

    def test_g92_reset_inside_a_sequence(self):
        first, e = circle_moves(0, 0, 10, 0, math.pi / 2, 40, relative=False)
        second, _ = circle_moves(0, 0, 10, math.pi / 2, math.pi / 2, 40, relative=False, e0=0.0)
        out, _, _ = self.weld(program(first + ["G92 E0"] + second, relative=False))
        self.assertIn("\nG92 E0\n", out)
        self.assertGreaterEqual(len(re.findall(r"^G[23] ", out, re.M)), 2)

    def test_feed_rate_change_splits_the_run_and_is_kept(self):
        first, _ = circle_moves(0, 0, 10, 0, math.pi / 2, 40)
        second, _ = circle_moves(0, 0, 10, math.pi / 2, math.pi / 2, 40)
        second[0] += " F900"
        out, _, _ = self.weld(program(first + second))
        self.assertEqual(len(re.findall(r"F900\b", out)), 1)
        # The new feed rate starts where the original's did: after the first quarter.
        lines = out.splitlines()
        at = next(i for i, l in enumerate(lines) if re.search(r"F900\b", l))
        self.assertLess(abs(float(re.search(r"Y(-?[\d.]+)", lines[at - 1]).group(1)) - 10.0), 0.03)

    def test_variable_extrusion_rate_is_not_averaged(self):
        steady, _ = circle_moves(0, 0, 10, 0, math.pi, 100)
        ramp, _ = circle_moves(0, 0, 10, 0, math.pi, 100, rate=0.05, rate_end=0.08)
        _, _, s1 = self.weld(program(steady))
        _, _, s2 = self.weld(program(ramp))
        self.assertGreater(s2["moves_out"], s1["moves_out"])
        _, _, s3 = self.weld(program(ramp), extra=["--extrusion-rate-limit", "100"])
        self.assertLess(s3["moves_out"], s2["moves_out"])

    def test_retraction_inside_a_run_is_kept_in_place(self):
        first, _ = circle_moves(0, 0, 10, 0, math.pi / 2, 40)
        second, _ = circle_moves(0, 0, 10, math.pi / 2, math.pi / 2, 40)
        out, _, _ = self.weld(program(first + ["G1 E-0.8 F2100", "G1 E0.8 F2100", "G1 F1800"] + second))
        self.assertIn("G1 E-0.8 F2100\nG1 E0.8 F2100\nG1 F1800\n", out)

    def test_close_points_cost_nothing_and_are_checked(self):
        body, _ = circle_moves(0, 0, 10, 0, math.pi, 60)
        # A vertex repeated and one a few microns on: both too close for the fit's spacing rule.
        m = re.match(r"G1 X([\d.-]+) Y([\d.-]+)", body[30])
        body.insert(31, f"G1 X{m.group(1)} Y{m.group(2)} E0.00010")
        body.insert(32, f"G1 X{float(m.group(1)) - 0.004:.3f} Y{m.group(2)} E0.00020")
        out, err, stats = self.weld(program(body))
        self.assertRegex(err, r"too close for the fit: [1-9]\d* within tolerance of it, 0 split the curve")
        self.assertLessEqual(stats["moves_out"], 8)

    def test_a_run_that_cannot_be_fitted_is_written_as_it_was(self):
        # Sharp zigzag: no segment or arc covers more than one move.
        body = []
        for k in range(1, 30):
            body.append(f"G1 X{10 + k * 0.5:.3f} Y{(k % 2) * 0.6:.3f} E0.02")
        out, _, stats = self.weld(program(body))
        for line in body:
            self.assertIn(line + "\n", out)
        self.assertEqual(stats["arcs_out"], 0)

    def test_malformed_lines_pass_through_and_are_counted(self):
        body, _ = circle_moves(0, 0, 10, 0, math.pi, 60)
        body.insert(30, "G1 X1.2.3 Y4 E0.1")
        body.insert(10, "G28 X Y")  # bare axis letters are fine for homing
        out, err, _ = self.weld(program(body))
        self.assertIn("G1 X1.2.3 Y4 E0.1\n", out)
        self.assertIn("G28 X Y\n", out)
        self.assertIn("1 malformed line", err)

    def test_existing_arcs_and_real_slicer_output(self):
        for name in ("tests/tools/gcode/benchy_arcs_excerpt.gcode", "examples/part_layers.gcode"):
            with self.subTest(name=name):
                with open(os.path.join(SOURCE, name)) as f:
                    text = f.read()
                out, err, stats = self.weld(text)
                old_arcs = [line for line in text.splitlines() if re.match(r"G[23] ", line)]
                new_lines = set(out.splitlines())
                for arc in old_arcs:
                    self.assertIn(arc, new_lines)
                self.assertLess(len(out), len(text))
                self.assertLess(stats["moves_out"], stats["moves_in"])

    def test_arc_formats_and_limits(self):
        body, _ = circle_moves(0, 0, 10, 0, 1.9 * math.pi, 150)
        out, _, _ = self.weld(program(body), extra=["--arc-format", "r"])
        self.assertRegex(out, r"G[23] X[-\d.]+ Y[-\d.]+ R-?[\d.]+ E")
        self.assertNotRegex(out, r" I")
        gentle, _ = circle_moves(0, -5000, 5000, math.pi / 2 - 0.004, 0.008, 40)
        start = (round(5000 * math.cos(math.pi / 2 - 0.004), 3), round(-5000 + 5000 * math.sin(math.pi / 2 - 0.004), 3))
        out, _, _ = self.weld(program(gentle, start=start), max_radius=1000.0)
        self.assertNotRegex(out, r"(?m)^G[23] ", "an arc of radius 5000 is written as segments")
        out, _, _ = self.weld(program(body), extra=["--min-arc-length", "1000"])
        self.assertNotRegex(out, r"(?m)^G[23] ")

    def test_full_circle_never_written_as_an_arc_ending_on_its_start(self):
        body, _ = circle_moves(0, 0, 10, 0, 2 * math.pi, 180)
        self.weld(program(body))  # the verifier rejects an arc whose end is its start

    def test_inches(self):
        body, _ = circle_moves(0, 0, 0.5, 0, math.pi, 60, decimals=4)
        text = program(body, start=(0.5, 0.0)).replace("G21", "G20")
        out, _, _ = self.weld(text)
        self.assertRegex(out, r"(?m)^G[23] ")

    def test_travel_is_welded_only_when_asked(self):
        travel = []
        for k in range(1, 60):
            a = math.pi * k / 60
            travel.append(f"G1 X{10 * math.cos(a):.3f} Y{10 * math.sin(a):.3f}")
        out, _, _ = self.weld(program(travel))
        self.assertNotRegex(out, r"(?m)^G[23] ")
        out, _, _ = self.weld(program(travel), extra=["--travel"])
        self.assertRegex(out, r"(?m)^G[23] X[-\d.]+ Y[-\d.]+ I[-\d.]+ J[-\d.]+$")


def fixture(name):
    with open(os.path.join(SOURCE, "tests/tools/gcode", name)) as f:
        return f.read()


def moves(text):
    return len(re.findall(r"(?m)^G[0-3][ ;]", text))


class SlicerModes(Workdir):
    """Spiral vase, commented moves and firmware that draws arcs in chords."""

    def test_spiral_vase_becomes_helical_arcs_only_when_asked(self):
        vase = fixture("vase_spiral_excerpt.gcode")
        out, err, _ = self.weld(vase)
        self.assertRegex(err, r"note: +\d+ extruding moves change Z .*--helical")
        self.assertNotRegex(out, r"(?m)^G[23] .*Z")
        helical, err, stats = self.weld(vase, extra=["--helical"])
        self.assertNotIn("--helical", err)
        self.assertGreaterEqual(stats["helical_out"], 3)
        self.assertRegex(helical, r"(?m)^G[23] X[-\d.]+ Y[-\d.]+ Z[\d.]+ I[-\d.]+ J[-\d.]+ E[\d.]+$")
        self.assertLess(moves(helical), moves(out) / 4)

    def test_helical_run_checks_every_vertex_height(self):
        # A helix with one vertex 0.1 mm too high: the arcs around it must not hide it.
        body, z = [], 0.2
        for k in range(1, 121):
            a = 1.5 * math.pi * k / 120
            z += 0.002
            bump = 0.1 if k == 60 else 0.0
            body.append(f"G1 X{10 * math.cos(a):.3f} Y{10 * math.sin(a):.3f} Z{z + bump:.3f} E0.02")
        out, _, stats = self.weld(program(body), extra=["--helical"])
        self.assertGreater(stats["helical_out"], 0)
        self.assertIn(f"Z{0.2 + 0.002 * 60 + 0.1:.3f}", out)

    def test_moves_with_one_comment_are_welded_and_keep_it(self):
        verbose = fixture("verbose_comments_excerpt.gcode")
        out, _, stats = self.weld(verbose)
        self.assertLess(moves(out), moves(verbose) / 2)
        arcs = re.findall(r"(?m)^G[23] .*$", out)
        self.assertTrue(arcs)
        for line in arcs:
            self.assertRegex(line, r" E[\d.]+ ; (perimeter|infill|skirt|solid infill)$")
        self.assertGreater(stats["commented_out"], len(arcs))

    def test_round_perimeters_take_two_arcs(self):
        # A cylinder's outer wall: the fit's growth alone leaves a segment at the seam and three
        # arcs; neighbours that one arc holds are merged.
        out, _, _ = self.weld(fixture("verbose_comments_excerpt.gcode"))
        loops = re.findall(r";TYPE:External perimeter\n(?:G1 F\d+\n)?((?:G[0-3] .* E[\d.]+ ; perimeter\n)+)", out)
        self.assertTrue(loops)
        for loop in loops:
            self.assertEqual(len(re.findall(r"(?m)^G3 ", loop)), 2, loop)
            self.assertEqual(len(loop.splitlines()), 2, loop)

    def test_comments_line_numbers_and_checksums_that_end_runs(self):
        body, _ = circle_moves(0, 0, 10, 0, 1.5 * math.pi, 120)
        cases = {
            "alternating comments": (lambda k, line: line + (" ; a" if k % 2 else " ; b"), False),
            "one comment": (lambda k, line: line + " ; wall", True),
            "comment in parentheses": (lambda k, line: line.replace(" E", " (wall) E"), False),
            "line numbers": (lambda k, line: f"N{k + 10} " + line, False),
            "checksums": (lambda k, line: line + "*" + str(k % 90), False),
        }
        for name, (change, welded) in cases.items():
            with self.subTest(name):
                out, _, _ = self.weld(program([change(k, line) for k, line in enumerate(body)]))
                self.assertEqual(bool(re.search(r"(?m)^G[23] ", out)), welded)

    def test_firmware_arcs_hold_every_vertex_as_chords(self):
        # Small circles of fine moves, as slicers write holes: a 1 mm chord misses them by far more
        # than the tolerance; 72 chords a turn do not.
        body = []
        for c in range(4):
            arc, _ = circle_moves(20 * c, 0, 2 + c, 0, 1.8 * math.pi, 100)
            start = (20 * c + 2 + c, 0.0)
            body += [f"G1 X{start[0]:.3f} Y0 F9000", "G1 F1800"] + arc
        text = program(body, start=(2.0, 0.0))
        plain, _, _ = self.weld(text)
        original = text.splitlines()
        for firmware in ((1.0, 0), (1.0, 72), (0.2, 0)):
            with self.subTest(firmware=firmware):
                option = f"{firmware[0]},{firmware[1]}"
                out, _, _ = self.weld(text, extra=["--firmware-arcs", option])
                problems, _ = gcode_verify.verify(original, out.splitlines(), 0.025, 1000.0, firmware)
                self.assertEqual(problems, [])
        problems, _ = gcode_verify.verify(original, plain.splitlines(), 0.025, 1000.0, (1.0, 0))
        self.assertNotEqual(problems, [], "1 mm chords of the exact arcs miss vertices")
        coarse, _, _ = self.weld(text, extra=["--firmware-arcs", "1"])
        fine, _, _ = self.weld(text, extra=["--firmware-arcs", "1,72"])
        self.assertLess(len(re.findall(r"(?m)^G[23] ", coarse)), len(re.findall(r"(?m)^G[23] ", fine)))
        for bad in ("0", "-1", "1,x", "1,-2", "x"):
            with self.subTest(bad=bad):
                self.assertEqual(run(["-", "--firmware-arcs", bad], stdin=b"").returncode, 2)


class InputOutput(Workdir):
    def test_stdin_stdout_gzip_and_threads_give_the_same_bytes(self):
        with open(os.path.join(SOURCE, "examples/part_layers.gcode"), "rb") as f:
            data = f.read()
        plain = run(["-", "-o", "-", "-j", "1", "--no-progress"], stdin=data)
        self.assertEqual(plain.returncode, 0, plain.stderr.decode())
        gz = self.path("in.gcode.gz")
        with gzip.open(gz, "wb") as f:
            f.write(data)
        packed = run([gz, "-j", "2", "--no-progress"])
        self.assertEqual(packed.returncode, 0, packed.stderr.decode())
        self.assertEqual(plain.stdout, packed.stdout)
        self.assertLess(len(plain.stdout), len(data))

    def test_progress_and_quiet(self):
        body, _ = circle_moves(0, 0, 10, 0, math.pi, 60)
        r = run(["-", "--progress"], stdin=program(body).encode())
        self.assertEqual(r.returncode, 0)
        self.assertIn(b"100%", r.stderr)
        r = run(["-", "-q"], stdin=program(body).encode())
        self.assertEqual(r.stderr, b"")

    def test_unreadable_input_and_bad_options(self):
        r = run([self.path("absent.gcode")])
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"absent.gcode", r.stderr)
        r = run(["-", "--arc-format", "x"], stdin=b"")
        self.assertEqual(r.returncode, 2)
        r = run(["-", "--tolerance", "0"], stdin=b"")
        self.assertEqual(r.returncode, 2)


class Verifier(Workdir):
    """The verifier must catch what it is there to catch."""

    def test_it_rejects_damaged_output(self):
        body, _ = circle_moves(0, 0, 10, 0, 1.5 * math.pi, 120)
        out, _, _ = self.weld(program(body))
        original = program(body).splitlines()
        lines = out.splitlines()
        arc = next(i for i, l in enumerate(lines) if re.match(r"G[23] ", l))

        def damaged(fn):
            copy = list(lines)
            copy[arc] = fn(copy[arc])
            return gcode_verify.verify(original, copy, 0.025, 1000.0)[0]

        cases = {
            "extrusion changed": lambda line: re.sub(r"E([\d.]+)",
                                                     lambda m: "E" + str(Decimal(m.group(1)) + Decimal("0.001")), line),
            "centre moved": lambda line: re.sub(r"I(-?[\d.]+)",
                                                lambda m: "I" + str(Decimal(m.group(1)) + Decimal("0.2")), line),
            "direction reversed": lambda line: ("G3" if line.startswith("G2") else "G2") + line[2:],
            "end moved": lambda line: re.sub(r"X(-?[\d.]+)",
                                             lambda m: "X" + str(Decimal(m.group(1)) + Decimal("0.1")), line),
        }
        for name, fn in cases.items():
            with self.subTest(name):
                self.assertNotEqual(damaged(fn), [])
        changed = list(lines)
        changed[0] = changed[0] + " "
        self.assertNotEqual(gcode_verify.verify(original, changed, 0.025, 1000.0)[0], [])

    def test_it_rejects_a_helix_off_height_and_comments_lost(self):
        vase = fixture("vase_spiral_excerpt.gcode")
        out, _, _ = self.weld(vase, extra=["--helical"])
        original, lines = vase.splitlines(), out.splitlines()
        arc = next(i for i, l in enumerate(lines) if re.match(r"G[23] .*Z", l))
        copy = list(lines)
        copy[arc] = re.sub(r"Z([\d.]+)", lambda m: "Z" + str(Decimal(m.group(1)) + Decimal("0.05")), copy[arc])
        self.assertNotEqual(gcode_verify.verify(original, copy, 0.025, 1000.0)[0], [])
        verbose = fixture("verbose_comments_excerpt.gcode")
        out, _, _ = self.weld(verbose)
        original, lines = verbose.splitlines(), out.splitlines()
        arc = next(i for i, l in enumerate(lines) if re.match(r"G[23] ", l))
        for damage in (lambda l: l.split(";")[0].rstrip(), lambda l: l.replace("; ", "; other ")):
            copy = list(lines)
            copy[arc] = damage(copy[arc])
            self.assertNotEqual(gcode_verify.verify(original, copy, 0.025, 1000.0)[0], [])


class InPlace(Workdir):
    """--in-place replaces the file as slicers' post-processing expects, or leaves it untouched."""

    def test_the_file_is_replaced_with_its_permissions(self):
        body, _ = circle_moves(0, 0, 10, 0, 1.5 * math.pi, 120)
        text = program(body)
        for name, opener in (("part.gcode", open), ("part.gcode.gz", gzip.open)):
            with self.subTest(name):
                src = self.path(name)
                with opener(src, "wt") as f:
                    f.write(text)
                os.chmod(src, 0o640)
                r = run(["--in-place", src, "--no-progress"])
                self.assertEqual(r.returncode, 0, r.stderr.decode())
                self.assertEqual(r.stdout, b"")
                self.assertEqual(stat.S_IMODE(os.stat(src).st_mode), 0o640)
                with opener(src, "rt") as f:  # still gzip data when it was
                    welded = f.read()
                problems, stats = gcode_verify.verify(text.splitlines(), welded.splitlines(), 0.025, 1000.0)
                self.assertEqual(problems, [])
                self.assertGreater(stats["arcs_out"], 0)
                self.assertEqual(sorted(os.listdir(self.dir.name)), [name])
                os.remove(src)

    def test_nothing_changes_when_it_fails(self):
        src = self.path("part.gcode")
        for name, data, args in [("not G-code", b"x,y\n1,2\n", ["--in-place", src]),
                                 ("no file to replace", None, ["--in-place", "-"]),
                                 ("an output besides", None, ["--in-place", src, "-o", self.path("other.gcode")])]:
            with self.subTest(name):
                if data is None:
                    body, _ = circle_moves(0, 0, 10, 0, math.pi, 60)
                    data = program(body).encode()
                with open(src, "wb") as f:
                    f.write(data)
                before = os.stat(src)
                r = run(args, stdin=b"")
                self.assertEqual(r.returncode, 2, r.stderr.decode())
                after = os.stat(src)
                self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))
                with open(src, "rb") as f:
                    self.assertEqual(f.read(), data)
                self.assertEqual(os.listdir(self.dir.name), ["part.gcode"])


class SlicerPostProcessing(Workdir):
    """A real slicer runs geomfit as its post-processing script on the file it has just written."""

    MODEL = "/usr/share/PrusaSlicer/shapes/cylinder.stl"

    def slice(self, name, post_process=None):
        # The slicer's configuration and caches go to this test's folder, nowhere else.
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.dir.name,
               "XDG_CONFIG_HOME": self.path("config"), "XDG_CACHE_HOME": self.path("cache"),
               "XDG_DATA_HOME": self.path("data"), "XDG_RUNTIME_DIR": self.dir.name, "LC_ALL": "C.UTF-8"}
        out = self.path(name)
        # The classic perimeters: the variable-width ones differ slightly from one slice to the next.
        args = [shutil.which("prusa-slicer"), "--export-gcode", "--perimeter-generator", "classic", "--scale", "0.4",
                "--output", out]
        if post_process:
            args += ["--post-process", post_process]
        r = subprocess.run(args + [self.MODEL], capture_output=True, env=env, cwd=self.dir.name, timeout=600)
        self.assertEqual(r.returncode, 0, r.stdout.decode() + r.stderr.decode())
        return gcode_verify.read_lines(out)

    def test_prusa_slicer_post_processing_line(self):
        if shutil.which("prusa-slicer") is None or not os.path.exists(self.MODEL):
            self.skipTest("prusa-slicer is not installed (scripts/install-deps.sh installs it)")
        plain = self.slice("plain.gcode")
        welded = self.slice("welded.gcode", shlex.quote(os.path.abspath(GEOMFIT)) + " gcode --in-place -q")
        # Besides the welding, the two slices differ in their time stamps and in the setting that
        # names the script.
        stamp = re.compile(r"^; (generated by .* on .* at .*|post_process = .*)$")
        plain = [line for line in plain if not stamp.match(line)]
        welded = [line for line in welded if not stamp.match(line)]
        problems, stats = gcode_verify.verify(plain, welded, 0.025, 1000.0)
        self.assertEqual(problems, [])
        self.assertGreater(stats["arcs_out"], 0)
        self.assertLess(stats["moves_out"], stats["moves_in"])


if __name__ == "__main__":
    GEOMFIT, SOURCE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], "-v"])
