#!/usr/bin/python3
"""Tables, memos and packs made by tavix-db read identically by two independent readers
(python3-dbfread and Perl XBase's dbf_dump), and a table written by Perl XBase read
identically by tavix-db.

Run by CTest with --tavix-db PATH (and --tavix, --source, unused here). Exits 77 (skipped)
with a message when a peer tool is missing; `make check` installs them.
"""
import argparse
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile

from peer_util import SKIP, fail, run


def peers_missing():
    try:
        import dbfread  # noqa: F401
    except ImportError:
        return "python3-dbfread is not installed for /usr/bin/python3"
    if shutil.which("dbf_dump") is None:
        return "dbf_dump (libdbd-xbase-perl) is not on PATH"
    if subprocess.run(["perl", "-MXBase", "-e", "1"], capture_output=True).returncode != 0:
        return "the Perl XBase module is missing"
    return None


# --- What tavix-db says -----------------------------------------------------------------

def ours(db, table):
    """Records as tavix-db exports them: [(recno, deleted, {FIELD: text})]."""
    text = run(db, "export", table).decode("utf-8")
    rows = list(csv.reader(io.StringIO(text, newline="")))
    header = rows[0]
    out = []
    for r in rows[1:]:
        out.append((int(r[0]), r[1] == "*", dict(zip(header[2:], r[2:]))))
    return out


def structure(db, table):
    """{FIELD: type letter} from tavix-db info."""
    types = {}
    lines = run(db, "info", table).decode().splitlines()
    start = next(i for i, l in enumerate(lines) if l.strip().startswith("#"))
    for line in lines[start + 1:]:
        parts = line.split()
        if len(parts) != 6:
            break
        types[parts[1]] = parts[2]
    return types


def normal_from_ours(types, fields):
    """Our export text in the form the peers give: None for empty numbers and dates."""
    out = {}
    for name, text in fields.items():
        t = types[name]
        if t == "N":
            out[name] = None if text == "" else float(text)
        elif t == "D":
            out[name] = None if text == "" else text
        else:
            out[name] = text
    return out


# --- What dbfread says ------------------------------------------------------------------

def dbfread_records(path):
    import dbfread
    table = dbfread.DBF(path, encoding="cp437", load=False, char_decode_errors="strict")
    types = {f.name: f.type for f in table.fields}

    def normal(rec):
        out = {}
        for name, v in rec.items():
            t = types[name]
            if t == "N":
                out[name] = None if v is None else float(v)
            elif t == "D":
                out[name] = None if v is None else v.strftime("%Y%m%d")
            elif t == "L":
                out[name] = "T" if v else "F"  # a blank logical reads false
            elif t == "M":
                out[name] = "" if v is None else v
            else:
                out[name] = v.rstrip(" ")
        return out

    live = [normal(r) for r in table.records]
    deleted = [normal(r) for r in table.deleted]
    return live, deleted, table.header.numrecords


def compare_with_dbfread(db, table, label):
    types = structure(db, table)
    mine = ours(db, table)
    live, deleted, count = dbfread_records(table)
    want_live = [normal_from_ours(types, f) for _, d, f in mine if not d]
    want_deleted = [normal_from_ours(types, f) for _, d, f in mine if d]
    if count != len(mine):
        fail("%s: dbfread sees %d records in the header, we %d" % (label, count, len(mine)))
    for which, got, want in (("live", live, want_live), ("deleted", deleted, want_deleted)):
        if len(got) != len(want):
            fail("%s: dbfread reads %d %s records, we %d" % (label, len(got), which, len(want)))
        for i, (g, w) in enumerate(zip(got, want)):
            if g != w:
                fail("%s: %s record %d differs:\n dbfread %r\n ours    %r" % (label, which, i, g, w))
    print("ok: dbfread reads %s as we do (%d live, %d deleted)" % (label, len(live), len(deleted)))


# --- What dbf_dump says -----------------------------------------------------------------

def compare_with_dbf_dump(db, table, label):
    types = structure(db, table)
    mine = ours(db, table)
    # The driver ends a memo at its first 0x1A. A 511-byte memo's second end mark falls on
    # the next block, which the next memo overwrites; dbf_dump's default separator (two
    # 0x1A) would then run into that memo, so it is told to stop at one, like the driver.
    out = run("dbf_dump", "--memosep", "\x1a", "--rs", "\x1e", "--fs", "\x1f", table)
    records = [r.split(b"\x1f") for r in out.split(b"\x1e")[:-1]]
    names = list(types)
    want = []
    for _, d, fields in mine:
        if d:
            continue  # dbf_dump shows live records only
        cells = []
        for name, text in fields.items():
            if types[name] == "L":
                text = "1" if text == "T" else "0"
            cells.append(text.encode("cp437"))
        want.append(cells)
    if len(records) != len(want):
        fail("%s: dbf_dump shows %d records, we %d live ones" % (label, len(records), len(want)))

    def same(name, g, w):
        if types[name] == "N" and g and w:  # dbf_dump prints the number, not its text
            return float(g) == float(w)
        return g == w

    for i, (g, w) in enumerate(zip(records, want)):
        if len(g) != len(w) or not all(same(n, a, b) for n, a, b in zip(names, g, w)):
            fail("%s: dbf_dump record %d differs:\n dbf_dump %r\n ours     %r" % (label, i, g, w))
    print("ok: dbf_dump reads %s as we do (%d records)" % (label, len(records)))


# --- The data ---------------------------------------------------------------------------

FIELDS = ["NAME:C:12", "LONGTXT:C:300", "QTY:N:6", "PRICE:N:10:2", "NEG:N:7:1", "DAY:D",
          "FLAG:L", "NOTE:M"]
WORDS = ["città", "perché", "così", "più", "caffè", "Forlì", "Cantù", "già", "né", "è"]


def rows(first, n, seed):
    s = seed
    out = [["NAME", "LONGTXT", "QTY", "PRICE", "NEG", "DAY", "FLAG", "NOTE", "_deleted"]]
    memo_lengths = [0, 1, 2, 511, 512, 513, 1023, 1024, 2000, 40]
    for i in range(first, first + n):
        s = s * 16807 % 2147483647
        word = WORDS[s % len(WORDS)]
        memo_len = memo_lengths[i % len(memo_lengths)]
        memo = ("riga %d %s\r\n" % (i, word) * 300)[:memo_len]
        out.append([
            "%s %d" % (word, i),
            ("lungo %s " % word * 40)[:280 + i % 20],
            str(s % 200000 - 100000),
            "%.2f" % ((s % 2000000 - 1000000) / 100.0),
            "" if i % 5 == 0 else "%.1f" % ((s % 19999 - 9999) / 10.0),
            "" if i % 7 == 0 else "%04d%02d%02d" % (1900 + s % 200, 1 + s % 12, 1 + s % 28),
            "T" if s % 2 else "F",
            memo,
            "*" if i % 4 == 0 else "",
        ])
    return out


def write_csv(path, data):
    with open(path, "w", newline="", encoding="utf-8") as f:
        csv.writer(f, lineterminator="\r\n").writerows(data)


PERL_WRITER = r'''
use XBase;
my $t = XBase->create(name => $ARGV[0],
    field_names => ["NAME", "QTY", "PRICE", "DAY", "OK", "NOTE"],
    field_types => ["C", "N", "N", "D", "L", "M"],
    field_lengths => [20, 6, 10, 8, 1, 10],
    field_decimals => [0, 0, 2, 0, 0, 0]) or die XBase->errstr;
my @rows = (
  ["Rossi", 12, 3.5, "20240315", 1, "una nota\r\nsu due righe"],
  ["Citt\x85 di Forl\x8D", -7, -0.25, "19991231", 0, ""],
  ["Verdi", 0, 1234567.89, "17520914", 1, "x" x 600],
  ["Bianchi", 99999, 0.01, "20000229", 0, "perch\x82 s\x8D"],
  ["Neri", undef, undef, undef, 1, "corta"],
);
for my $i (0 .. $#rows) { $t->set_record($i, @{$rows[$i]}) or die $t->errstr; }
$t->delete_record(1) or die $t->errstr;
$t->delete_record(4) or die $t->errstr;
$t->close;
'''

PERL_EXPECTED = [
    (1, False, {"NAME": "Rossi", "QTY": "12", "PRICE": "3.50", "DAY": "20240315", "OK": "T",
                "NOTE": "una nota\r\nsu due righe"}),
    (2, True, {"NAME": "Città di Forlì", "QTY": "-7", "PRICE": "-0.25", "DAY": "19991231",
               "OK": "F", "NOTE": ""}),
    (3, False, {"NAME": "Verdi", "QTY": "0", "PRICE": "1234567.89", "DAY": "17520914",
                "OK": "T", "NOTE": "x" * 600}),
    (4, False, {"NAME": "Bianchi", "QTY": "99999", "PRICE": "0.01", "DAY": "20000229",
                "OK": "F", "NOTE": "perché sì"}),
    (5, True, {"NAME": "Neri", "QTY": "", "PRICE": "", "DAY": "", "OK": "T", "NOTE": "corta"}),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tavix-db", required=True)
    ap.add_argument("--tavix")
    ap.add_argument("--source")
    args, _ = ap.parse_known_args()  # the other programs CTest passes are not needed
    missing = peers_missing()
    if missing:
        print("SKIPPED: " + missing + " (make check installs the peer tools)")
        return SKIP
    db = os.path.abspath(args.tavix_db)
    with tempfile.TemporaryDirectory() as tmp:
        os.chdir(tmp)
        # Created, then appended to exclusively and shared, with deleted records.
        run(db, "create", "MIXED", *FIELDS)
        write_csv("a.csv", rows(1, 40, 777))
        write_csv("b.csv", rows(41, 25, 999))
        run(db, "import", "MIXED", "a.csv")
        run(db, "import", "MIXED", "b.csv", "--shared")
        run(db, "check", "MIXED")
        compare_with_dbfread(db, "MIXED.dbf", "the appended table")
        compare_with_dbf_dump(db, "MIXED.dbf", "the appended table")
        before = [f for _, d, f in ours(db, "MIXED") if not d]
        run(db, "pack", "MIXED")
        run(db, "check", "MIXED")
        after = [f for _, d, f in ours(db, "MIXED")]
        if after != before:
            fail("the packed table does not hold exactly the live records")
        compare_with_dbfread(db, "MIXED.dbf", "the packed table")
        compare_with_dbf_dump(db, "MIXED.dbf", "the packed table")

        # Written by Perl XBase, read by us.
        run("perl", "-e", PERL_WRITER, "perl")  # makes perl.dbf and perl.dbt
        got = ours(db, "perl.dbf")
        if got != PERL_EXPECTED:
            fail("the Perl XBase table reads differently:\n ours %r\n want %r" % (got, PERL_EXPECTED))
        compare_with_dbfread(db, "perl.dbf", "the Perl XBase table")
        print("ok: the Perl XBase table reads as written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
