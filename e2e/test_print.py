"""Printing as the operator meets it: the File menu's Print entry through the printer menu,
the table list, the order chooser and the field dialog to a print file; F8 in the record
browser, back in the browser on the same record afterwards; the printer configuration saved
as SETPRINT.MEM."""

import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

ARGS = harness.parse_args()

NAMES = ["ROSSI", "VERDI", "BIANCHI", "VERONESI", "NERI", "GIALLI"]
CITIES = ["ROMA", "MILANO", "NAPOLI", "TORINO", "BARI", "PISA"]


class PrintCommands(unittest.TestCase):
    def tool(self, *args):
        r = harness.run_tool(ARGS.tavix_db, self.data, *args)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout

    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="tavix-print-")
        self.addCleanup(shutil.rmtree, self.data, True)
        self.tool("create", "CLIENTI.DBF", "NAME:C:10", "CITY:C:8")
        with open(os.path.join(self.data, "in.csv"), "w") as f:
            f.write("NAME,CITY\n")
            for n, c in zip(NAMES, CITIES):
                f.write("%s,%s\n" % (n, c))
        self.tool("import", "CLIENTI.DBF", "in.csv")
        os.remove(os.path.join(self.data, "in.csv"))
        self.tool("index", "CLIENTI.DBF", "CLIENTI.NTX", "NAME")
        s = harness.Session([ARGS.tavix], cwd=self.data)
        self.addCleanup(s.close)
        self.session = s
        s.wait_for("TAVIX v.12.0")

    def read(self, name, timeout=10.0):
        path = os.path.join(self.data, name)
        end = time.monotonic() + timeout
        while not os.path.exists(path):
            if time.monotonic() > end:
                self.fail("%s not written; screen:\n%s" % (name, self.session.text()))
            time.sleep(0.1)
        with open(path, "rb") as f:
            return f.read()

    def print_dialogs(self, order_row):
        """From the printer menu to the listing: OUT##.PRN, the only table, the order chooser's
        row `order_row` (0: record order), NAME then CITY printed."""
        s = self.session
        s.wait_for("SCELTA STAMPANTE")
        s.send("Enter")
        s.wait_for("Seleziona DataBase")
        s.send("F10")
        s.wait_for("Index Expr")
        s.send(*(["Down"] * order_row), "Enter")
        s.wait_for("Definisce Filtri di Stampa")
        s.send("Right", "Right", "1", "Enter", "Down", "2", "Enter", "F10")

    def test_print_entry_and_f8_from_the_browser(self):
        s = self.session
        # The File menu's Print entry (its hot letter P is the greyed "dumP ntx"'s too, which
        # comes first): in the order of CLIENTI.NTX.
        s.send("Alt-f")
        s.wait_for("Dbf select")
        s.send("Down", "Down", "Down", "Down", "Down", "Enter")
        self.print_dialogs(order_row=1)
        listing = self.read("OUT.PRN")
        self.assertTrue(listing.startswith(b"\x1b@\x0f\r\nCLIENTI.DBF"), listing[:40])
        self.assertTrue(listing.endswith(b"\x0c\x12"), listing[-20:])
        rows = [line for line in listing.split(b"\r\n") if b"\xb3" in line][1:]
        self.assertEqual([r.split(b"\xb3")[0].strip().decode() for r in rows], sorted(NAMES))
        self.assertIn(b"ROSSI     \xb3ROMA    ", listing)
        s.wait_gone("Definisce Filtri di Stampa")

        # The browser: F8 on VERDI (the fifth row in key order), the listing in record order,
        # then the browser again on VERDI in the same order.
        s.send("Alt-f")
        s.wait_for("Dbf select")
        s.send("Enter")
        s.wait_for("CLIENTI.DBF")
        s.send("Enter")
        s.wait_for("│VERONESI ")
        s.send("Down", "Down", "Down", "Down", "F8")
        self.print_dialogs(order_row=0)
        second = self.read("OUT1.PRN")
        rows = [line for line in second.split(b"\r\n") if b"\xb3" in line][1:]
        self.assertEqual([r.split(b"\xb3")[0].strip().decode() for r in rows], NAMES)
        lines = s.wait_for("DBF:CLIENTI.DBF .ntx: 1")
        self.assertTrue(any("│VERONESI " in line for line in lines), "\n".join(lines))
        s.send("F7")
        info = s.wait_for("Record number :")
        shown = next(line for line in info if "Record number :" in line)
        self.assertEqual(shown.split("Record number :")[1].split()[0], "2")  # VERDI
        s.send("Enter")
        s.wait_gone("Record number :")
        s.send("Down")  # still in key order: VERONESI follows VERDI
        s.send("F7")
        info = s.wait_for("Record number :")
        shown = next(line for line in info if "Record number :" in line)
        self.assertEqual(shown.split("Record number :")[1].split()[0], "4")
        s.send("Enter")
        s.wait_gone("Record number :")
        s.send("Esc")
        s.wait_gone("DBF:CLIENTI.DBF")
        s.send("Alt-x")
        self.assertEqual(s.exit_code(), 0)

    def test_printer_configuration_is_saved(self):
        s = self.session
        s.send("Alt-p")
        s.wait_for("Fujtsu DM2100")
        s.send("e")
        s.wait_for("Configurazione stampante:EPSON")
        s.send("F10")
        s.wait_gone("Configurazione stampante:")
        profile = self.read("SETPRINT.MEM")
        self.assertTrue(profile.startswith(b"BEGINCOMPR\0\xc3"), profile[:16])
        self.assertIn(b"PRT_TYPE\0\0\0\xc3", profile)
        self.assertIn(b"EPSON\0", profile)
        self.assertTrue(profile.endswith(b"\x1a"))
        s.send("Alt-x")
        self.assertEqual(s.exit_code(), 0)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
