"""Shared by the interoperability tests: the exit code that marks a skipped test, failing with
a message, and running a command whose failure fails the test."""

import subprocess
import sys

SKIP = 77


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def run(*cmd, cwd=None):
    p = subprocess.run(cmd, cwd=cwd, capture_output=True)
    if p.returncode != 0:
        fail("%s exited %d: %s%s" % (" ".join(cmd), p.returncode,
                                      p.stdout.decode(errors="replace"),
                                      p.stderr.decode(errors="replace")))
    return p.stdout
