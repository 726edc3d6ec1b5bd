"""The table commands as the operator meets them: pick a table from the File menu and browse it
with its index attached, edit a cell, append, delete and recall, find by key prefix, list the
orders, run typed commands (one that changes the record, one that fails into the error
handler), pack; see another process's record lock; dump multi-level and damaged NTX indexes.
What tavix writes is read back with peers (python3-dbfread, Perl XBase) and tavix-db.
Exits 77 (skipped) when a peer is missing."""

import fcntl
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_util  # noqa: E402
import harness  # noqa: E402

ARGS = harness.parse_args()
SKIP = 77

try:
    import dbfread
except ImportError:
    dbfread = None

NAMES = ["ROSSI", "VERDI", "BIANCHI", "VERONESI", "NERI", "GIALLI"]
CITIES = ["ROMA", "MILANO", "NAPOLI", "TORINO", "BARI", "PISA"]


def records(path):
    """(name, city, deleted) of every record, in record order, as dbfread reads them."""
    # One read of the file, then every look at the same bytes: tavix may be writing while we
    # read, and two reads could see two different tables.
    with open(path, "rb") as f:
        data = f.read()
    with tempfile.TemporaryDirectory(prefix="tavix-snap-") as snap:
        copy = os.path.join(snap, os.path.basename(path))
        with open(copy, "wb") as f:
            f.write(data)
        table = dbfread.DBF(copy, encoding="cp437", load=True)
        rows = [(r["NAME"], r["CITY"], False) for r in table.records]
        dead = [(r["NAME"], r["CITY"], True) for r in table.deleted]
    # dbfread splits live and deleted records; put them back in record order by reading the
    # flags from the same snapshot.
    header_len, record_len = struct.unpack("<HH", data[8:12])
    count = struct.unpack("<I", data[4:8])[0]
    out, live, gone = [], iter(rows), iter(dead)
    for i in range(count):
        flag = data[header_len + i * record_len:header_len + i * record_len + 1]
        out.append(next(gone) if flag == b"*" else next(live))
    return out


class ListCommands(unittest.TestCase):
    def tool(self, *args):
        r = harness.run_tool(ARGS.tavix_db, self.data, *args)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout

    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="tavix-list-")
        self.addCleanup(shutil.rmtree, self.data, True)

    def clienti(self):
        self.tool("create", "CLIENTI.DBF", "NAME:C:10", "CITY:C:8")
        with open(os.path.join(self.data, "in.csv"), "w") as f:
            f.write("NAME,CITY\n")
            for n, c in zip(NAMES, CITIES):
                f.write("%s,%s\n" % (n, c))
        self.tool("import", "CLIENTI.DBF", "in.csv")
        os.remove(os.path.join(self.data, "in.csv"))
        self.tool("index", "CLIENTI.DBF", "CLIENTI.NTX", "NAME")
        return os.path.join(self.data, "CLIENTI.DBF")

    def start(self):
        s = harness.Session([ARGS.tavix], cwd=self.data)
        self.addCleanup(s.close)
        self.session = s
        s.wait_for("TAVIX v.12.0")
        return s

    def wait_until(self, check, what, timeout=10.0):
        end = time.monotonic() + timeout
        while True:
            value = check()
            if value:
                return value
            if time.monotonic() > end:
                self.fail("%s did not happen; screen:\n%s" % (what, self.session.text()))
            time.sleep(0.1)

    def pick_table(self, s):
        s.send("Alt-f")
        s.wait_for("Dbf select")
        s.send("Enter")
        s.wait_for("CLIENTI.DBF")
        s.send("Enter")
        s.wait_for("DBF:CLIENTI.DBF .ntx: 1")
        return s.wait_for("│VERONESI ")  # the last row in key order: every row is painted

    def row_of(self, s, name):
        """The screen line of the browse row showing `name`."""
        for line in s.screen():
            if "│" + name + " " in line:
                return line
        self.fail("%s not on screen:\n%s" % (name, s.text()))

    def test_browse_edit_append_delete_find_order_command_pack_and_a_failing_command(self):
        path = self.clienti()
        s = self.start()
        lines = self.pick_table(s)
        text = "\n".join(lines)
        for heading in ("Recno", "Del", "Lck", "NAME", "CITY"):
            self.assertIn(heading, text)
        self.assertIn("F10=Exit F2=Ins F3=Del", text)
        # Index order: BIANCHI first.
        rows = [l for l in lines if any("│%s " % n in l for n in NAMES)]
        self.assertIn("BIANCHI", rows[0])
        self.assertIn("VERONESI", rows[-1])

        # Edit BIANCHI's city: four columns right, type, Enter.
        s.send("Right", "Right", "Right", "Right")
        s.type("TORINO")
        s.send("Enter")
        self.wait_until(lambda: records(path)[2][1] == "TORINO", "the edit on disk")

        # F3 deletes the highlighted record (BIANCHI, record 3), F3 again recalls it.
        s.send("Home", "F3")
        self.wait_until(lambda: records(path)[2][2], "the deletion on disk")
        # The row is painted after the record reaches the disk: wait for it too.
        self.wait_until(lambda: "Delete" in self.row_of(s, "BIANCHI"), "the deletion shown")
        s.send("F3")
        self.wait_until(lambda: not records(path)[2][2], "the recall on disk")

        # F2 appends a blank record.
        s.send("F2")
        self.wait_until(lambda: len(records(path)) == 7, "the append on disk")
        self.assertEqual(records(path)[6][:2], ("", ""))

        # F4 finds by key prefix: VERO finds VERONESI, record 4.
        s.send("F4")
        s.wait_for("Ricerca")
        s.send("Ctrl-y")
        s.type("VERO")
        s.send("Enter")
        s.wait_gone("Ricerca")
        self.assertEqual(browser_util.record_number_shown(s), 4)

        # F9 lists the orders: Recno() and the index with its key; Esc keeps the order.
        s.send("F9")
        lines = s.wait_for("Index Expr")
        self.assertTrue(any("Recno()" in l for l in lines))
        self.assertTrue(any("CLIENTI" in l and "NAME" in l for l in lines))
        s.send("Esc")
        s.wait_gone("Index Expr")

        # F12 runs a typed command on the current record (VERONESI).
        s.send("F12")
        s.wait_for("Esegui comando")
        s.type('FIELDPUT(2, "X")')
        s.send("Enter")
        self.wait_until(lambda: records(path)[3][1] == "X", "the typed command on disk")

        # Delete VERONESI and pack after the confirmation.
        s.send("F3")
        self.wait_until(lambda: records(path)[3][2], "the deletion on disk")
        s.send("F5")
        s.wait_for("Confermi COMPATTAMENTO FILE")
        s.send("S")
        self.wait_until(lambda: len(records(path)) == 6, "the pack on disk")
        self.assertNotIn("VERONESI", [r[0] for r in records(path)])

        # A typed command that fails: the error handler asks, Quit writes Error and ends with 1.
        s.send("F12")
        s.wait_for("Esegui comando")
        s.type("NOSUCHFUNC()")
        s.send("Enter")
        s.wait_for("Quit")
        s.send("q")
        time.sleep(0.3)
        s.send("x")
        s.wait_for("deflogpath()")  # the event log's first line names the log directory
        s.send("Enter")
        self.assertEqual(s.exit_code(), 1)
        with open(os.path.join(self.data, "Error"), "rb") as f:
            log = f.read().decode("cp437")
        self.assertIn("NOSUCHFUNC", log)
        # The pack rebuilt the index: the six records left, in key order.
        keys = [k.split("\t") for k in self.tool("keys", "CLIENTI.NTX").splitlines()]
        self.assertEqual([k[1].strip() for k in keys],
                         ["", "BIANCHI", "GIALLI", "NERI", "ROSSI", "VERDI"])

    def test_a_record_held_by_another_process(self):
        path = self.clienti()
        fd = os.open(path, os.O_RDWR)
        self.addCleanup(os.close, fd)
        fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 1000000000 + 2)  # VERDI, record 2
        s = self.start()
        self.pick_table(s)
        self.assertIn("Lock", self.row_of(s, "VERDI"))
        self.assertNotIn("Lock", self.row_of(s, "ROSSI"))
        s.send("Down", "Down", "Down", "Down", "F3")  # BIANCHI GIALLI NERI ROSSI VERDI
        s.wait_for("In uso da altro utente")
        s.send("Enter")
        s.wait_gone("In uso da altro utente")
        self.assertFalse(records(path)[1][2])
        s.send("Esc")
        s.wait_gone("DBF:CLIENTI.DBF")
        s.send("Alt-x")
        self.assertEqual(s.exit_code(), 0)

    def dump(self, s):
        """Picks the first index file with no table open, answers every pause, and returns the
        lines this run added to NTX_DUMP.TXT."""
        s.send("Alt-f")
        s.wait_for("Ntx select")
        s.send("n")
        s.wait_for("File name")
        s.send("Enter")
        end = time.monotonic() + 120
        while True:
            text = s.text()
            if "LOG scritto su:NTX_DUMP.TXT" in text:
                s.send("Enter")
                break
            if "UN TASTO PER CONTINUARE" in text or "Premi un Tasto" in text:
                s.send("Space")  # a key too many is read and dropped by the walk's Esc check
                time.sleep(0.2)
            if time.monotonic() > end:
                self.fail("the dump did not end:\n" + text)
            time.sleep(0.05)
        s.wait_gone("LOG scritto su")
        with open(os.path.join(self.data, "NTX_DUMP.TXT"), "rb") as f:
            lines = f.read().decode("cp437").split("\r\n")[:-1]
        # Every run is kept, each under a head line (later blocks of a long run: "(segue)").
        heads = [i for i, l in enumerate(lines)
                 if l.startswith("****** NTX_DUMP:") and not l.endswith("(segue)")]
        self.assertTrue(heads, lines[:3])
        return [l for l in lines[heads[-1] + 1:] if not l.startswith("****** NTX_DUMP:")]

    def test_dump_of_a_multi_level_index_and_of_a_damaged_one(self):
        shutil.copy(os.path.join(ARGS.source, "testdata/reference/grown.ntx"), self.data)
        s = self.start()
        lines = self.dump(s)
        ours = [int(l.split("->")[0]) for l in lines]
        keys = [l.split("\t") for l in self.tool("keys", "grown.ntx").splitlines()]
        self.assertEqual(ours, [int(k[0]) for k in keys])
        self.assertEqual([l.split("->", 1)[1] for l in lines], [k[1] for k in keys])
        perl = subprocess.run(
            ["perl", "-MXBase::Index", "-e",
             '$i = XBase::Index->new($ARGV[0], type => "C") or die XBase::Index->errstr;'
             ' $i->prepare_select; while (@d = $i->fetch) { print "$d[1]\\n" }',
             os.path.join(self.data, "grown.ntx")], capture_output=True, text=True, timeout=60)
        self.assertEqual(perl.returncode, 0, perl.stderr)
        theirs = [int(x) for x in perl.stdout.split()]
        self.assertEqual(set(theirs), set(ours))
        it = iter(theirs)
        self.assertTrue(all(r in it for r in ours), "ours is not a subsequence of Perl's walk")
        self.assertLess(len(theirs) - len(ours), len(ours) / 100)

        # The dump entry of the File menu is choosable now: it dumps the index picked last.
        s.send("Alt-f")
        s.wait_for("dumP ntx")
        s.send("p")
        s.wait_for("Premi un Tasto")
        s.send("Esc")  # Esc at the first pause stops the walk
        s.wait_for("INTERRUZIONE")
        s.send("Enter")
        s.wait_for("UN TASTO PER CONTINUARE")
        s.send("Space")
        s.wait_for("LOG scritto su:NTX_DUMP.TXT")
        s.send("Enter")
        s.wait_gone("LOG scritto su")

        # A root page whose first child is the root itself.
        os.remove(os.path.join(self.data, "grown.ntx"))
        header = bytearray(1024)
        struct.pack_into("<HHIIHHHH", header, 0, 6, 1, 1024, 0, 18, 10, 0, 50)
        header[22:23] = b"K"
        page = bytearray(1024)
        struct.pack_into("<HHH", page, 0, 1, 104, 122)
        struct.pack_into("<Ii", page, 104, 1024, 1)
        page[112:122] = b"LOOP      "
        with open(os.path.join(self.data, "loop.ntx"), "wb") as f:
            f.write(bytes(header) + bytes(page))
        self.assertEqual(self.dump(s), ["Program stack overflow"])
        s.send("Alt-x")
        self.assertEqual(s.exit_code(), 0)


if __name__ == "__main__":
    if dbfread is None or shutil.which("perl") is None:
        print("python3-dbfread or perl missing")
        sys.exit(SKIP)
    unittest.main(argv=[sys.argv[0]])
