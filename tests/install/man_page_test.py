#!/usr/bin/env python3
"""usage: man_page_test.py MAN_PAGE_PY

Runs the manual page generator on a stand-in program that prints a made-up help,
and reads the page back through man.
"""
import gzip
import os
import stat
import subprocess
import sys
import tempfile
import textwrap
import unittest

GENERATOR = None

HELP = textwrap.dedent("""\
    tool 2.5.1
    usage:
      tool                     start it
      tool render --out FILE.png [--scale S]
                               draw one picture, going on
                               over two lines
      tool --version | --help
    talking to a running one (over the bus):
      tool mode NAME [--screen SCREEN]  choose (a, b, ...); with --screen for one
      tool path DIR            .hidden files and C:\\dir are kept, 5-10 times
      tool quit                'quoted' start, then the end
    """)

DESCRIPTION = textwrap.dedent("""\
    Draws pictures for testing

    First paragraph of the
    description, over two lines.

    Second paragraph.
    """)

CHANGELOG = textwrap.dedent("""\
    tool (2.5.1-1) bookworm; urgency=medium

      * Something.

     -- Someone <someone@example.invalid>  Fri, 04 Dec 2026 09:30:00 +0000

    tool (2.5.0-1) bookworm; urgency=medium

      * Older.

     -- Someone <someone@example.invalid>  Mon, 02 Nov 2026 09:30:00 +0000
    """)

EXTRA = ".SH FILES\n.TP\n.I ~/.toolrc\nWhat it reads.\n"


class Generator:
    """A folder with a stand-in program and the generator's other inputs."""

    def __init__(self, help_text, exit_status=0):
        self.dir = tempfile.TemporaryDirectory()
        d = self.dir.name
        with open(os.path.join(d, "help.txt"), "w", encoding="utf-8") as f:
            f.write(help_text)
        self.program = os.path.join(d, "tool")
        with open(self.program, "w") as f:
            f.write(f'#!/bin/sh\n[ "$1" = --help ] || exit 9\n'
                    f'cat "$(dirname "$0")/help.txt"\nexit {exit_status}\n')
        os.chmod(self.program, stat.S_IRWXU)
        for name, text in (("description", DESCRIPTION), ("changelog", CHANGELOG),
                           ("extra", EXTRA)):
            with open(os.path.join(d, name), "w", encoding="utf-8") as f:
                f.write(text)

    def run(self, out_name="tool.1"):
        d = self.dir.name
        out = os.path.join(d, out_name)
        result = subprocess.run(
            [sys.executable, GENERATOR, "--program", self.program, "--description",
             os.path.join(d, "description"), "--changelog", os.path.join(d, "changelog"),
             "--extra", os.path.join(d, "extra"), "--out", out],
            capture_output=True, text=True)
        return result, out

    def close(self):
        self.dir.cleanup()


def rendered(path):
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="250", MANROFFSEQ="")
    warnings = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", path],
                              capture_output=True, text=True, env=env).stderr
    text = subprocess.run(["man", "-l", path], capture_output=True, text=True, env=env).stdout
    # Drop the overstrikes of bold and underline and runs of spaces.
    plain = subprocess.run(["col", "-b"], input=text, capture_output=True, text=True).stdout
    return warnings, " ".join(plain.split())


class ManPageTest(unittest.TestCase):
    def setUp(self):
        self.gen = Generator(HELP)
        self.addCleanup(self.gen.close)

    def test_page_holds_every_command_with_its_text(self):
        result, out = self.gen.run()
        self.assertEqual(result.returncode, 0, result.stderr)
        warnings, page = rendered(out)
        self.assertEqual(warnings, "")
        for expected in [
                "tool - draws pictures for testing",
                "SYNOPSIS tool tool render --out FILE.png [--scale S] tool --version | --help "
                "DESCRIPTION",
                "First paragraph of the description, over two lines. Second paragraph.",
                "tool start it",
                "tool render --out FILE.png [--scale S] draw one picture, going on over two lines",
                "Talking to a running one (over the bus)",
                "tool mode NAME [--screen SCREEN] choose (a, b, ...); with --screen for one",
                # Text that roff would take for a request or an escape comes out as written.
                "tool path DIR .hidden files and C:\\dir are kept, 5-10 times",
                "tool quit 'quoted' start, then the end",
                "FILES ~/.toolrc What it reads.",
                "tool 2.5.1 2026-12-04",
        ]:
            self.assertIn(expected, page)
        # Only the usage section gives the synopsis.
        synopsis = page[page.index("SYNOPSIS"):page.index("DESCRIPTION")]
        self.assertNotIn("mode", synopsis)

    def test_options_are_minus_signs_and_words_keep_their_hyphens(self):
        result, out = self.gen.run()
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out, encoding="utf-8") as f:
            roff = f.read()
        self.assertIn(r"\fB\-\-screen\fR \fISCREEN\fR", roff)
        self.assertIn(r"with \-\-screen for one", roff)
        self.assertIn("5-10 times", roff)
        self.assertIn(r"C:\edir", roff)
        for line in roff.splitlines():
            self.assertFalse(line.startswith(".hidden"), line)

    def test_compressed_page_is_the_same_bytes_every_time(self):
        result, out = self.gen.run("tool.1.gz")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out, "rb") as f:
            first = f.read()
        os.utime(self.gen.program, (1, 1))
        result, out = self.gen.run("tool.1.gz")
        with open(out, "rb") as f:
            second = f.read()
        self.assertEqual(first, second)
        # gzip -9n: no time stamp, no file name (flags byte 0).
        self.assertEqual(first[3], 0)
        self.assertEqual(first[4:8], b"\0\0\0\0")
        self.assertIn(b".SH COMMANDS", gzip.decompress(first))

    def test_bad_help_fails_with_a_reason_and_leaves_the_old_page(self):
        cases = [
            ("", 0, "printed nothing"),
            ("tool\nusage:\n  tool  start\n", 0, "is not 'NAME VERSION'"),
            ("tool 1.0\n  tool  start\nusage:\n", 0, "comes before any heading"),
            ("tool 1.0\nusage:\nstray text\n", 0, "neither a heading nor indented"),
            ("tool 1.0\nusage:\n  more text\n  tool  start\n", 0, "belongs to no command"),
            ("tool 1.0\nother:\n  tool  start\n", 0, "no 'usage:' section"),
            ("tool 1.0\nusage:\n  tool  start\n", 3, "exited with 3"),
        ]
        for help_text, status, reason in cases:
            with self.subTest(reason=reason):
                gen = Generator(help_text, status)
                self.addCleanup(gen.close)
                old = os.path.join(gen.dir.name, "tool.1")
                with open(old, "w") as f:
                    f.write("old page\n")
                result, out = gen.run()
                self.assertEqual(result.returncode, 1)
                self.assertIn(reason, result.stderr)
                with open(out) as f:
                    self.assertEqual(f.read(), "old page\n")

    def test_changelog_without_a_valid_date_fails(self):
        with open(os.path.join(self.gen.dir.name, "changelog"), "w") as f:
            f.write("tool (1.0-1) bookworm; urgency=medium\n\n  * x\n\n"
                    " -- Someone <s@example.invalid>  someday\n")
        result, _ = self.gen.run()
        self.assertEqual(result.returncode, 1)
        self.assertIn("date of the newest entry is not valid", result.stderr)


if __name__ == "__main__":
    GENERATOR = sys.argv.pop(1)
    unittest.main(verbosity=2)
