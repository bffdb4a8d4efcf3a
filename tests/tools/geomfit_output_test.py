#!/usr/bin/env python3
"""End-to-end tests of where geomfit's outputs go: regular files replaced whole keeping their mode,
devices, FIFOs and sockets written in place, links followed and kept, no temporary file left by a
failure or a signal, the same exit status for the same failure in every command, and the small
things a new user meets first. Every file is made in the test's own temporary folder; device
nodes are made there too (needs root, skipped otherwise).

Usage: geomfit_output_test.py PATH_TO_GEOMFIT PROJECT_SOURCE_DIR
"""
import gzip
import json
import math
import os
import re
import resource
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

GEOMFIT = None
ROAD = None
GCODE = None

# Each command that writes a named file, with the option that names it.
WRITERS = [
    ("fit -o", lambda t: ["fit", ROAD, "-o", t]),
    ("fit --svg", lambda t: ["fit", ROAD, "--svg", t]),
    ("gcode -o", lambda t: ["gcode", GCODE, "-o", t, "-q"]),
]


def run(args, stdin=None, **kw):
    return subprocess.run([GEOMFIT] + args, input=stdin, capture_output=True, text=True, timeout=120, **kw)


def limit_file_size(size):
    """For preexec_fn: writes past `size` bytes fail with EFBIG instead of killing the program."""
    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return apply


def default_signals():
    """For preexec_fn: SIGINT and SIGTERM as an interactive shell leaves them, even when this test
    runs where they are ignored (a background job)."""
    for sig in (signal.SIGINT, signal.SIGTERM):
        signal.signal(sig, signal.SIG_DFL)


class Workdir(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def write(self, name, text, mode=None):
        p = self.path(name)
        with open(p, "w") as f:
            f.write(text)
        if mode is not None:
            os.chmod(p, mode)
        return p

    def read(self, name):
        with open(self.path(name)) as f:
            return f.read()

    def assertNoTemporaryFiles(self, folder=None):
        left = [n for n in os.listdir(folder or self.dir) if ".tmp-" in n]
        self.assertEqual(left, [], "temporary files left behind")

    def mknod_or_skip(self, name, major, minor):
        p = self.path(name)
        try:
            os.mknod(p, 0o666 | stat.S_IFCHR, os.makedev(major, minor))
        except PermissionError:
            self.skipTest("making a device node needs root")
        return p


class RegularFiles(Workdir):
    def test_existing_file_replaced_whole_keeping_its_mode(self):
        for name, args in WRITERS:
            for mode in (0o640, 0o600, 0o755, 0o444):
                with self.subTest(command=name, mode=oct(mode)):
                    target = self.write("out", "old\n", mode)
                    r = run(args(target))
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertNotEqual(self.read("out"), "old\n")
                    self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), mode)
                    self.assertNoTemporaryFiles()
                    os.remove(target)

    def test_name_at_the_length_limit(self):
        # No room beside it for a longer temporary name.
        for name, args in WRITERS:
            with self.subTest(command=name):
                target = self.write("n" * 255, "old\n")
                r = run(args(target))
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertNotEqual(self.read("n" * 255), "old\n")
                self.assertNoTemporaryFiles()

    def test_new_file_gets_the_mode_the_umask_allows(self):
        for name, args in WRITERS:
            for umask, mode in ((0o022, 0o644), (0o077, 0o600), (0o002, 0o664)):
                with self.subTest(command=name, umask=oct(umask)):
                    target = self.path("new")
                    r = run(args(target), preexec_fn=lambda u=umask: os.umask(u))
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), mode)
                    os.remove(target)

    def test_symbolic_link_followed_and_kept(self):
        os.mkdir(self.path("real"))
        for name, args in WRITERS:
            for dangling in (False, True):
                with self.subTest(command=name, dangling=dangling):
                    target = self.path("real", "target")
                    if not dangling:
                        self.write("real/target", "old\n", 0o640)
                    link = self.path("link")
                    os.symlink("real/target", link)  # relative: resolved from the link's folder
                    chain = self.path("chain")
                    os.symlink("link", chain)
                    r = run(args(chain))
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertTrue(os.path.islink(chain) and os.path.islink(link))
                    self.assertEqual(os.readlink(link), "real/target")
                    self.assertTrue(stat.S_ISREG(os.lstat(target).st_mode))
                    self.assertNotEqual(self.read("real/target"), "old\n")
                    if not dangling:
                        self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), 0o640)
                    self.assertNoTemporaryFiles()
                    self.assertNoTemporaryFiles(self.path("real"))
                    for p in (chain, link, target):
                        os.remove(p)

    def test_write_failure_keeps_the_old_file_and_leaves_no_temporary_file(self):
        # A file size limit stands in for a full disk: writes fail part way with EFBIG.
        for name, args in WRITERS:
            with self.subTest(command=name):
                target = self.write("out", "old\n", 0o640)
                r = run(args(target), preexec_fn=limit_file_size(1000))
                self.assertEqual(r.returncode, 5, r.stderr)
                self.assertIn(f"cannot write {target}: File too large", r.stderr)
                self.assertEqual(self.read("out"), "old\n")
                self.assertNoTemporaryFiles()

    def test_directories_and_missing_folders_are_refused_first(self):
        for name, args in WRITERS:
            for target in (self.dir, self.path("missing", "out")):
                with self.subTest(command=name, target=target):
                    r = run(args(target))
                    self.assertEqual(r.returncode, 5, r.stderr)
                    self.assertIn(f"cannot write {target}:", r.stderr)
                    self.assertNoTemporaryFiles()


class InPlace(Workdir):
    """Devices, FIFOs and sockets are opened and written, never renamed over."""

    def check_kind_kept(self, target, is_kind, before):
        after = os.lstat(target)
        self.assertTrue(is_kind(after.st_mode))
        self.assertEqual((after.st_ino, after.st_rdev), (before.st_ino, before.st_rdev))
        self.assertNoTemporaryFiles()

    def test_fifo(self):
        for name, args in WRITERS:
            with self.subTest(command=name):
                target = self.path("pipe")
                os.mkfifo(target)
                before = os.lstat(target)
                received = []

                def drain():
                    with open(target, "rb") as f:
                        received.append(f.read())
                reader = threading.Thread(target=drain)
                reader.start()
                r = run(args(target))
                reader.join(60)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertGreater(len(received[0]), 100)
                self.check_kind_kept(target, stat.S_ISFIFO, before)
                os.remove(target)

    def test_socket(self):
        for name, args in WRITERS:
            with self.subTest(command=name):
                target = self.path("sock")
                server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                server.bind(target)
                server.listen(1)
                before = os.lstat(target)
                received = []

                def serve():
                    conn, _ = server.accept()
                    with conn:
                        received.append(b"".join(iter(lambda: conn.recv(65536), b"")))
                reader = threading.Thread(target=serve)
                reader.start()
                # fit -o and --svg check the path before the fit: a check must not connect.
                r = run(args(target))
                reader.join(60)
                server.close()
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertGreater(len(received[0]), 100)
                self.check_kind_kept(target, stat.S_ISSOCK, before)
                os.remove(target)

    def test_character_device(self):
        null = self.mknod_or_skip("null", 1, 3)
        for name, args in WRITERS + [("gcode -o .gz", lambda t: ["gcode", GCODE, "-o", t, "-q"])]:
            with self.subTest(command=name):
                before = os.lstat(null)
                r = run(args(null))
                self.assertEqual(r.returncode, 0, r.stderr)
                self.check_kind_kept(null, stat.S_ISCHR, before)
        # A link to a device is followed to the device, which stays.
        os.symlink("null", self.path("stdout-like"))
        r = run(["fit", ROAD, "-o", self.path("stdout-like")])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.islink(self.path("stdout-like")))
        self.check_kind_kept(null, stat.S_ISCHR, before)


class OpenStandardOutput(Workdir):
    def test_a_name_for_standard_output_going_to_a_file_writes_through_it(self):
        # As /dev/stdout is, through a link of the test's own: the shell's file gets the output,
        # appended where `>>` opened it, instead of a new file renamed over it.
        os.symlink("/proc/self/fd/1", self.path("stdout"))
        log = self.write("log.txt", "earlier\n")
        before = os.stat(log).st_ino
        with open(log, "a") as out:
            r = subprocess.run([GEOMFIT, "fit", ROAD, "--svg", self.path("stdout"), "-o", self.path("report.txt")],
                               stdout=out, stderr=subprocess.PIPE, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(os.stat(log).st_ino, before)
        text = self.read("log.txt")
        self.assertTrue(text.startswith("earlier\n<?xml"), text[:40])
        self.assertNoTemporaryFiles()


class StandardOutput(Workdir):
    """A failed write to standard output is exit 5 naming it, in every command."""

    def substitutes(self):
        # (name, file to open as standard output or None for a pipe, preexec_fn)
        subs = [("file over a size limit", self.path("small"), limit_file_size(100))]
        try:
            full = self.path("full")
            os.mknod(full, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
            subs.append(("a full device", full, None))
        except PermissionError:
            print("skipped the full device: making a device node needs root", file=sys.stderr)
        return subs

    def commands(self):
        """(name, arguments, standard input) of each command writing to standard output."""
        with open(GCODE) as f:
            gcode = f.read()
        square = self.write("square.txt", "0 0\n1 0\n1 1\n0 1\n")
        return [("fit", ["fit", ROAD], None), ("fit --svg -", ["fit", ROAD, "--svg", "-"], None),
                ("outline", ["outline", square], None), ("gcode", ["gcode", "-", "-q"], gcode),
                ("gcode -o -", ["gcode", GCODE, "-o", "-", "-q"], None)]

    def test_write_failure_is_exit_5(self):
        for sub, path, preexec in self.substitutes():
            for name, args, stdin in self.commands():
                with self.subTest(stdout=sub, command=name):
                    with open(path, "w") as out:
                        r = subprocess.run([GEOMFIT] + args, input=stdin, stdout=out, stderr=subprocess.PIPE,
                                           text=True, timeout=120, preexec_fn=preexec)
                    self.assertEqual(r.returncode, 5, r.stderr)
                    self.assertIn("cannot write to standard output:", r.stderr)

    def test_closed_pipe_with_sigpipe_ignored(self):
        for name, args, stdin in self.commands():
            with self.subTest(command=name):
                # The reading end is closed before the program starts: a program that writes
                # early must not find a reader still there.
                read_end, write_end = os.pipe()
                os.close(read_end)
                try:
                    p = subprocess.Popen([GEOMFIT] + args, stdin=subprocess.PIPE, stdout=write_end,
                                         stderr=subprocess.PIPE, text=True,
                                         preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
                finally:
                    os.close(write_end)
                _, err = p.communicate(stdin, timeout=120)
                self.assertEqual(p.returncode, 5, err)
                self.assertIn("cannot write to standard output: Broken pipe", err)


class Signals(Workdir):
    """SIGINT and SIGTERM while an output is being written leave the old file and no temporary."""

    def test_signal_during_the_write(self):
        strace = shutil.which("strace")
        if strace is None:
            self.skipTest("strace is not installed")
        log = self.path("strace.log")
        probe = subprocess.run([strace, "-f", "-o", log, "true"], capture_output=True)
        if probe.returncode != 0:
            self.skipTest("strace cannot trace here: " + probe.stderr.decode().strip())
        for name, args in WRITERS:
            for sig in (signal.SIGINT, signal.SIGTERM):
                with self.subTest(command=name, signal=sig.name):
                    target = self.write("out", "old\n", 0o640)
                    # fsync is held up for a while: the temporary file is written and not renamed.
                    p = subprocess.Popen([strace, "-f", "-qq", "-o", log, "-e", "trace=fsync",
                                          "-e", "inject=fsync:delay_enter=3000000:when=1", GEOMFIT] + args(target),
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                         preexec_fn=default_signals)
                    deadline = time.monotonic() + 60
                    written = False  # the empty file of the early path check does not count
                    while not written and time.monotonic() < deadline and p.poll() is None:
                        for n in os.listdir(self.dir):
                            try:
                                written = written or (".tmp-" in n and os.path.getsize(self.path(n)) > 0)
                            except FileNotFoundError:
                                pass
                        if not written:
                            time.sleep(0.005)
                    self.assertTrue(written, "no written temporary file seen")
                    with open(f"/proc/{p.pid}/task/{p.pid}/children") as f:
                        pid = int(f.read().split()[0])  # geomfit, traced by strace
                    os.kill(pid, sig)
                    p.communicate(timeout=60)
                    self.assertEqual(p.returncode, -sig if p.returncode < 0 else 128 + sig)
                    self.assertEqual(self.read("out"), "old\n")
                    self.assertNoTemporaryFiles()
                    os.remove(log)


class ExitStatuses(Workdir):
    def test_gcode_without_moves_is_exit_2_and_writes_nothing(self):
        inputs = [("binary", bytes(range(256)) * 64), ("csv", b"x,y,w\n1,2,0.1\n3,4,0.1\n"), ("empty", b""),
                  ("comments only", b"; just a comment\nM104 S200\n")]
        for name, data in inputs:
            for existing in (False, True):
                with self.subTest(input=name, existing_output=existing):
                    src = self.path("in.gcode")
                    with open(src, "wb") as f:
                        f.write(data)
                    out = self.path("out.gcode")
                    if existing:
                        self.write("out.gcode", "old\n")
                    r = run(["gcode", src, "-o", out])
                    self.assertEqual(r.returncode, 2, r.stderr)
                    self.assertIn("no G-code moves", r.stderr)
                    self.assertEqual(os.path.exists(out), existing)
                    if existing:
                        self.assertEqual(self.read("out.gcode"), "old\n")
                    self.assertNoTemporaryFiles()
                    r = subprocess.run([GEOMFIT, "gcode", "-"], input=data, capture_output=True, timeout=60)
                    self.assertEqual((r.returncode, r.stdout), (2, b""))
                    if existing:
                        os.remove(out)

    def test_output_that_is_an_input_is_refused_before_reading(self):
        # Malformed input: had it been read, the message would be about its content.
        bad_points = self.write("in.txt", "1 2 0.1\nnot a point\n")
        bad_gcode = self.write("in.gcode", "\x00\x01binary\n")
        os.symlink("in.txt", self.path("link.txt"))
        os.link(bad_points, self.path("hard.txt"))
        os.symlink("in.gcode", self.path("link.gcode"))
        cases = [
            (["fit", bad_points, "-o", bad_points], None),
            (["fit", bad_points, "--svg", self.path("link.txt")], None),
            (["fit", self.path("link.txt"), "-o", self.path("hard.txt")], None),
            (["fit", bad_points, "--export", self.path("hard.txt")], None),
            (["fit", "-", "-o", bad_points], bad_points),
            (["gcode", bad_gcode, "-o", bad_gcode], None),
            (["gcode", bad_gcode, "-o", self.path("link.gcode")], None),
            (["gcode", "-", "-o", bad_gcode], bad_gcode),
        ]
        for args, stdin_path in cases:
            with self.subTest(args=args[1:], stdin=stdin_path):
                with open(stdin_path or os.devnull) as stdin:
                    r = subprocess.run([GEOMFIT] + args, stdin=stdin, capture_output=True, text=True, timeout=60)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn("is the input", r.stderr)
                self.assertEqual(self.read("in.txt"), "1 2 0.1\nnot a point\n")
                self.assertEqual(self.read("in.gcode"), "\x00\x01binary\n")

    def test_gis_name_after_o_points_to_export(self):
        for ext in (".gpkg", ".geojson", ".dxf", ".GPKG"):
            with self.subTest(ext=ext):
                target = self.path("out" + ext)
                r = run(["fit", ROAD, "-o", target])
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(f"--export {target}", r.stderr)
                self.assertFalse(os.path.exists(target))

    def test_gzip_output_of_gcode(self):
        plain, packed = self.path("w.gcode"), self.path("w.gcode.gz")
        for target in (plain, packed):
            r = run(["gcode", GCODE, "-o", target, "-q"])
            self.assertEqual(r.returncode, 0, r.stderr)
        with open(plain, "rb") as f:
            expected = f.read()
        with open(packed, "rb") as f:
            data = f.read()
        self.assertEqual(data[:2], b"\x1f\x8b")
        self.assertEqual(gzip.decompress(data), expected)
        # And it reads back as input.
        r = subprocess.run([GEOMFIT, "gcode", packed, "-q"], capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_unreadable_input_gives_the_systems_reason(self):
        missing = self.path("absent.txt")
        for args in (["fit", missing], ["outline", missing], ["gcode", missing]):
            with self.subTest(command=args[0]):
                r = run(args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(f"{missing}: cannot open the file: No such file or directory", r.stderr)


class FirstRun(Workdir):
    """What a new user meets first."""

    def test_two_points_are_one_fitted_segment_reaching_the_last_point(self):
        path = self.write("two.txt", "0 0 0.1\n10 0 0.1\n")
        r = run(["fit", path])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("elements:                     1 segment, 0 arcs", r.stdout)
        self.assertIn("reaches the last point:       yes", r.stdout)
        j = json.loads(run(["fit", path, "-f", "json"]).stdout)["runs"][0]
        self.assertEqual((j["status"], j["reachesLastPoint"], j["maxDeviation"]), ("fitted", True, 0.0))

    def test_counts_agree_with_their_nouns(self):
        arc = "".join(f"{10 * math.cos(k * 0.05):.9f} {10 * math.sin(k * 0.05):.9f} 0.05\n" for k in range(40))
        r = run(["fit", self.write("arc.txt", arc), "-s", "single-arc"])
        self.assertIn("elements:                     0 segments, 1 arc\n", r.stdout)
        r = run(["fit", self.path("arc.txt"), "-s", "single-arc", "--svg", "-"])
        self.assertIn("0 segments, 1 arc;", r.stdout)
        zigzag = "".join(f"{40.0 * k} {0.09 * (-1) ** k * (k % 3)} 0.1\n" for k in range(30))
        r = run(["fit", self.write("z.txt", zigzag), "-s", "single-arc"])
        self.assertIn("NOT FITTED:                   1 stretch (28 inner points)", r.stdout)
        r = run(["fit", self.write("z.txt", zigzag), "-s", "single-arc", "-f", "csv"])
        self.assertIn("1 stretch unfitted", r.stderr)
        self.assertIn("total: 1 run (0 not fitted), 30 points, 0 segments, 0 arcs", r.stderr)

    def test_unfitted_stretch_has_no_deviation(self):
        zigzag = self.write("z.txt", "".join(f"{40.0 * k} {0.09 * (-1) ** k * (k % 3)} 0.1\n" for k in range(30)))
        text = run(["fit", zigzag, "-s", "single-arc"]).stdout
        row = [line for line in text.splitlines() if " unfitted " in line][0]
        self.assertEqual(row.split()[-2:], ["-", "0-29"])
        j = json.loads(run(["fit", zigzag, "-s", "single-arc", "-f", "json"]).stdout)["runs"][0]
        self.assertIsNone(j["elements"][0]["maxDeviation"])
        csv_row = run(["fit", zigzag, "-s", "single-arc", "-f", "csv"]).stdout.splitlines()[1]
        self.assertTrue(csv_row.endswith(","), csv_row)

    def test_outlines_separated_by_a_blank_line_are_refused(self):
        path = self.write("two.txt", "0 0\n1 0\n1 1\n\n5 5\n6 5\n6 6\n")
        r = run(["outline", path])
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn(f"{path}:5: a blank line starts a second outline", r.stderr)
        self.assertEqual(r.stdout, "")
        # Blank lines at the end are no second outline.
        r = run(["outline", self.write("one.txt", "0 0\n1 0\n1 1\n\n\n")])
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_svg_on_standard_output_with_a_report_format_needs_o(self):
        r = run(["fit", ROAD, "--svg", "-", "-f", "json"])
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("-o FILE", r.stderr)
        self.assertEqual(r.stdout, "")
        r = run(["fit", ROAD, "--svg", "-"])  # the picture alone, as documented
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.startswith("<?xml"))

    def test_help_columns_line_up(self):
        for command in ("fit", "gcode", "outline"):
            with self.subTest(command=command):
                text = run([command, "--help"]).stdout
                self.assertNotIn("{,,", text)
                # An option, two or more blanks, its description: the descriptions share a column
                # (counted in characters, as a terminal shows them).
                starts = {m.start(2) for m in (re.match(r"^  (\S.*?\S)\s{2,}(\S)", line) for line in text.splitlines())
                          if m}
                self.assertEqual(len(starts), 1, text)


if __name__ == "__main__":
    GEOMFIT = os.path.abspath(sys.argv[1])
    ROAD = os.path.join(sys.argv[2], "examples", "road.csv")
    GCODE = os.path.join(sys.argv[2], "examples", "part_layers.gcode")
    unittest.main(argv=[sys.argv[0], "-v"])
