"""What every C++ tool does alike: --version prints NAME VERSION, --help
that cannot be written whole fails with standard output's reason, and a
usage error is its line and a pointer to --help; and
beat-amplitude itself, which ignores its arguments, goes on ignoring them.

    python3 tools_test.py BUILD_DIR VERSION
"""

import errno
import os
import subprocess
import sys
import tempfile
import unittest

BUILD = os.path.abspath(sys.argv.pop(1))
VERSION = sys.argv.pop(1)
TOOLS = [name for name in ("beat-amplitude-import", "beat-amplitude-measure", "beat-amplitude-table")
         if os.path.exists(os.path.join(BUILD, name))]


def run(args, stdout=subprocess.PIPE, **options):
    return subprocess.run(args, stdout=stdout, stderr=subprocess.PIPE, **options)


class Tools(unittest.TestCase):
    def test_version_is_the_name_and_the_project_version(self):
        for tool in TOOLS:
            with self.subTest(tool=tool):
                result = run([os.path.join(BUILD, tool), "--version"])
                self.assertEqual((result.stdout.decode(), result.stderr, result.returncode),
                                 ("%s %s\n" % (tool, VERSION), b"", 0))

    def test_help_and_version_that_cannot_be_written_fail_with_the_reason(self):
        for tool in TOOLS:
            for option in ("--help", "--version"):
                with self.subTest(tool=tool, option=option):
                    with open("/dev/full", "wb") as full:
                        result = run([os.path.join(BUILD, tool), option], stdout=full)
                    self.assertEqual(result.stderr.decode(),
                                     "%s: standard output: %s\n" % (tool, os.strerror(errno.ENOSPC)))
                    self.assertEqual(result.returncode, 1)
                    # Closed: the shell's >&-.
                    result = run([os.path.join(BUILD, tool), option], stdout=subprocess.DEVNULL,
                                 preexec_fn=lambda: os.close(1))
                    self.assertEqual(result.stderr.decode(),
                                     "%s: standard output: %s\n" % (tool, os.strerror(errno.EBADF)))
                    self.assertEqual(result.returncode, 1)

    def test_help_is_the_usage(self):
        for tool in TOOLS:
            with self.subTest(tool=tool):
                result = run([os.path.join(BUILD, tool), "--help"])
                self.assertTrue(result.stdout.decode().startswith("usage: %s " % tool), result.stdout)
                self.assertIn("\n  --version ", result.stdout.decode())
                self.assertEqual((result.stderr, result.returncode), (b"", 0))

    def test_a_usage_error_is_its_line_and_a_pointer_to_the_help(self):
        for tool in TOOLS:
            with self.subTest(tool=tool):
                result = run([os.path.join(BUILD, tool), "--resmaple", "x"])
                self.assertEqual(result.stderr.decode(),
                                 "%s: unknown option '--resmaple'\nTry '%s --help' for more information.\n"
                                 % (tool, tool))
                self.assertEqual((result.stdout, result.returncode), (b"", 2))

    def test_beat_amplitude_ignores_its_arguments(self):
        program = os.path.join(BUILD, "beat-amplitude")
        for folder in (os.path.join(BUILD, "example"), tempfile.mkdtemp()):
            with self.subTest(folder=folder):
                plain = run([program], cwd=folder)
                for args in (["--version"], ["--help"], ["-h", "x"]):
                    result = run([program] + args, cwd=folder)
                    self.assertEqual((result.stdout, result.stderr, result.returncode),
                                     (plain.stdout, plain.stderr, plain.returncode), args)
                if folder != os.path.join(BUILD, "example"):
                    os.rmdir(folder)


if __name__ == "__main__":
    unittest.main(verbosity=2)
