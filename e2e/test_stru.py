"""The structure dictionary as the operator meets it: `tavix STRU` over a directory of tables,
answered "Si", writes FILE.DBF and FILE.PRG; the Edit menu entry does it again. FILE.DBF is
read back with python3-dbfread. Exits 77 (skipped) when dbfread is missing."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

ARGS = harness.parse_args()
SKIP = 77

try:
    import dbfread
except ImportError:
    dbfread = None

EXPECTED = [
    ("ARTICOLI.DBF", 1, "COD", "C", 5, 0),
    ("ARTICOLI.DBF", 2, "PREZZO", "N", 9, 2),
    ("CLIENTI.DBF", 1, "NAME", "C", 10, 0),
    ("CLIENTI.DBF", 2, "NATO", "D", 8, 0),
    ("CLIENTI.DBF", 3, "ATTIVO", "L", 1, 0),
    ("CLIENTI.DBF", 4, "NOTE", "M", 10, 0),
]


class Stru(unittest.TestCase):
    def tool(self, *args):
        r = harness.run_tool(ARGS.tavix_db, self.data, *args)
        self.assertEqual(r.returncode, 0, r.stderr)

    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="tavix-stru-")
        self.addCleanup(shutil.rmtree, self.data, True)
        self.tool("create", "CLIENTI.DBF", "NAME:C:10", "NATO:D", "ATTIVO:L", "NOTE:M")
        self.tool("index", "CLIENTI.DBF", "CLIENTI1.NTX", "UPPER(NAME)")
        self.tool("create", "ARTICOLI.DBF", "COD:C:5", "PREZZO:N:9:2")
        self.tool("create", "_SCRATCH.DBF", "A:C:1")

    def start(self, *args):
        s = harness.Session([ARGS.tavix] + list(args), cwd=self.data)
        self.addCleanup(s.close)
        return s

    def dictionary(self):
        table = dbfread.DBF(os.path.join(self.data, "file.dbf"), encoding="cp437", load=True)
        self.assertEqual(table.field_names,
                         ["DBF_NAME", "FIELD_NR", "FIELD_NAME", "FIELD_TYPE", "FIELD_LEN",
                          "FIELD_DEC"])
        return [tuple(r.values()) for r in table.records]

    def test_stru_then_the_edit_menu(self):
        s = self.start("stru")
        s.wait_for("Sei sicuro di volere ricostruire FILE.DBF")
        s.send("s")
        s.wait_for("Create: FILE.DBF")
        s.send("Enter")
        self.assertEqual(s.exit_code(), 0)
        self.assertEqual(self.dictionary(), EXPECTED)
        with open(os.path.join(self.data, "file.prg"), "rb") as f:
            source = f.read()
        self.assertTrue(source.startswith(b"\r\n* ---"))
        self.assertTrue(source.endswith(b"\r\n* eof autocode by stru5\x1a"))
        self.assertIn(b'\r\n\taadd(ar,"ARTICOLI.DBF")\r\n\taadd(ar,"CLIENTI.DBF")\r\nreturn ar',
                      source)
        self.assertIn(b"CLIENTI1.NTX  index on:  UPPER(NAME)\r\n", source)

        # A table changes: the comparison shows it, the menu entry records the new structure.
        os.remove(os.path.join(self.data, "ARTICOLI.DBF"))
        self.tool("create", "ARTICOLI.DBF", "COD:C:8")
        s = self.start()
        s.wait_for("TAVIX v.12.0")
        s.send("Alt-f")
        s.wait_for("coMparazione struttura dbf")
        s.send("m")
        s.wait_for("Premere un tasto")
        text = s.text()
        self.assertIn("Variazioni ai DBF", text)
        self.assertIn("COD        C   5  0     COD        C   8  0", text)
        self.assertIn("PREZZO     N   9  2     .del.", text)
        s.send("Enter")
        s.wait_gone("Variazioni ai DBF")
        s.send("Alt-e")
        s.wait_for("Crea FILE.DBF e FILE.PRG")
        s.send("c")
        s.wait_for("Sei sicuro di volere ricostruire FILE.DBF")
        s.send("s")
        s.wait_gone("Sei sicuro di volere ricostruire FILE.DBF")
        s.send("Alt-x")
        self.assertEqual(s.exit_code(), 0)
        self.assertEqual(self.dictionary(), [("ARTICOLI.DBF", 1, "COD", "C", 8, 0)] + EXPECTED[2:])
        self.assertEqual(sorted(n for n in os.listdir(self.data) if "tvx" in n), [])
        with open(os.path.join(self.data, "FILE.ERR"), "rb") as f:
            log = f.read()
        self.assertEqual(log.count(b"* Aggiornamento del: "), 1)
        self.assertIn(b"COD        C   5  0     COD        C   8  0\r\n", log)

    def test_align_from_the_edit_menu(self):
        self.tool("stru", ".")
        # A table changes under the applications: COD widened, PREZZO gone, three records.
        os.remove(os.path.join(self.data, "ARTICOLI.DBF"))
        self.tool("create", "ARTICOLI.DBF", "COD:C:8")
        with open(os.path.join(self.data, "rows.csv"), "w") as f:
            f.write("COD\r\nA1\r\nB22\r\nC333\r\n")
        self.tool("import", "ARTICOLI.DBF", "rows.csv")
        self.assertEqual(harness.run_tool(ARGS.tavix_db, self.data, "compare", ".").returncode, 1)
        s = self.start()
        s.wait_for("TAVIX v.12.0")
        s.send("Alt-e")
        s.wait_for("Allineamento archivi in base a FILE.DBF")
        s.send("a")
        s.wait_for("Sei sicuro di volere allineare i DBF")
        s.send("s")
        s.wait_for("add: ARTICOLI->         3")
        s.wait_gone("add: ARTICOLI->", timeout=20)
        s.send("Alt-x")
        self.assertEqual(s.exit_code(), 0)
        compare = harness.run_tool(ARGS.tavix_db, self.data, "compare", ".")
        self.assertEqual(compare.returncode, 0, compare.stdout + compare.stderr)
        table = dbfread.DBF(os.path.join(self.data, "ARTICOLI.DBF"), encoding="cp437", load=True)
        self.assertEqual(table.field_names, ["COD", "PREZZO"])
        self.assertEqual([r["COD"] for r in table.records], ["A1", "B22", "C333"])
        self.assertTrue(os.path.exists(os.path.join(self.data, "ARTICOLI.BAK")))
        self.tool("check", "ARTICOLI.DBF")
        if shutil.which("dbf_dump"):  # Perl XBase reads the rebuilt table the same way
            dump = subprocess.run(["dbf_dump", "--fs", "|", "ARTICOLI.DBF"], cwd=self.data,
                                  capture_output=True, text=True, check=True).stdout
            self.assertEqual([line.split("|")[0] for line in dump.splitlines()],
                             ["A1", "B22", "C333"])


if __name__ == "__main__":
    if dbfread is None:
        print("python3-dbfread missing")
        sys.exit(SKIP)
    unittest.main(argv=[sys.argv[0]])
