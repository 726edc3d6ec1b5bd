#!/usr/bin/python3
"""NTX indexes built by tavix-db walked by an independent reader (Perl XBase's XBase::Index)
in the order tavix-db walks them: single-level and multi-level files, character and numeric
keys.

The peer's NTX reader repeats a few keys at page boundaries of multi-level files (about 1 in
1,000, some out of place), so it is judged this way: every record number it prints is one we
walk, our walk is a subsequence of its sequence, and the surplus stays under 1 %. A
single-level file must come out exactly the same.

Run by CTest with --tavix-db PATH (and --tavix, --source, unused here). Exits 77 (skipped)
with a message when the peer is missing; `make check` installs it.
"""
import argparse
import os
import subprocess
import sys
import tempfile

from peer_util import SKIP, fail, run

PERL_WALK = ('$i = XBase::Index->new($ARGV[0], type => $ARGV[1]) or die XBase::Index->errstr;'
             ' $i->prepare_select; while (@d = $i->fetch) { print "$d[1]\\t$d[0]\\n" }')


def peer_missing():
    if subprocess.run(["perl", "-MXBase::Index", "-e", "1"],
                      capture_output=True).returncode != 0:
        return "the Perl XBase module (libdbd-xbase-perl) is missing"
    return None


def make_table(db, d, name, rows):
    """A table NAME C(10), NUM N(8,0) with `rows` pseudo-random records (many equal keys)."""
    table = os.path.join(d, name + ".dbf")
    run(db, "create", table, "NAME:C:10", "NUM:N:8:0")
    seed = 4711
    lines = ["NAME,NUM"]
    for _ in range(rows):
        seed = seed * 16807 % 2147483647
        letters = "".join(chr(ord("A") + (seed >> s) % 7) for s in (0, 3, 6, 9)[:1 + seed % 4])
        seed = seed * 16807 % 2147483647
        lines.append("%s,%d" % (letters, seed % 20000 - 5000))
    csv = os.path.join(d, name + ".csv")
    with open(csv, "w") as f:
        f.write("\r\n".join(lines) + "\r\n")
    run(db, "import", table, csv)
    return table


def our_walk(db, ntx):
    return [int(l.split("\t")[0]) for l in run(db, "keys", ntx).decode().splitlines()]


def peer_walk(ntx, key_type):
    out = run("perl", "-MXBase::Index", "-e", PERL_WALK, ntx, key_type).decode(errors="replace")
    return [int(l.split("\t")[0]) for l in out.splitlines() if l]


def is_subsequence(small, big):
    it = iter(big)
    return all(any(x == y for y in it) for x in small)


def judge(label, ours, theirs, exact):
    if not ours:
        fail("%s: our walk is empty" % label)
    if exact:
        if theirs != ours:
            fail("%s: the peer walks %d keys differently from our %d" %
                 (label, len(theirs), len(ours)))
        return
    known = set(ours)
    strange = [r for r in theirs if r not in known]
    if strange:
        fail("%s: the peer lists records we do not walk: %s" % (label, strange[:10]))
    if not is_subsequence(ours, theirs):
        fail("%s: our walk is not in the peer's order" % label)
    surplus = len(theirs) - len(ours)
    if surplus * 100 >= len(ours):
        fail("%s: the peer repeats %d of %d keys" % (label, surplus, len(ours)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tavix-db", required=True)
    args, _ = ap.parse_known_args()
    missing = peer_missing()
    if missing:
        print("SKIP: " + missing)
        return SKIP
    db = args.tavix_db
    with tempfile.TemporaryDirectory() as d:
        for name, rows, levels in (("small", 30, 1), ("big", 5000, 3)):
            table = make_table(db, d, name, rows)
            for key, key_type in (("NAME", "C"), ("NUM", "N")):
                ntx = os.path.join(d, "%s_%s.ntx" % (name, key.lower()))
                run(db, "index", table, ntx, key)
                report = run(db, "check", table, ntx).decode()
                depth = int(report.split(" levels")[0].split()[-1])
                if (depth == 1) != (levels == 1):
                    fail("%s: %d levels, expected %s" % (ntx, depth, levels))
                ours = our_walk(db, ntx)
                if sorted(ours) != list(range(1, rows + 1)):
                    fail("%s: our walk does not hold every record once" % ntx)
                judge(os.path.basename(ntx), ours, peer_walk(ntx, key_type), levels == 1)
    print("ok: 4 indexes walked alike by the peer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
