"""The record browser as an operator meets it after the operator fixes: what the program leaves
on disk when it ends (Alt-X after a pack or a zap, SIGTERM, SIGHUP), the highlight after
commands that move the table (F4, F2 on an indexed table, F9), typed commands that call the
program's routines, a resize of the terminal, and the monochrome browse. Tables are made and
checked with tavix-db; and the terminal as the program leaves it after SIGTERM and SIGSEGV."""

import csv
import io
import os
import shlex
import shutil
import signal
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_util  # noqa: E402
import harness  # noqa: E402

ARGS = harness.parse_args()


class Operator(unittest.TestCase):
    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="tavix-operator-")
        self.addCleanup(shutil.rmtree, self.data, True)

    def tool(self, *args, ok=True):
        r = harness.run_tool(ARGS.tavix_db, self.data, *args)
        if ok:
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return r

    def table(self, n, indexes=(("CLIENTI.NTX", "NAME"),)):
        """CLIENTI.DBF: NAME "N001".. in record order, CITY "C060".. the other way."""
        self.tool("create", "CLIENTI.DBF", "NAME:C:10", "CITY:C:8")
        with open(os.path.join(self.data, "in.csv"), "w") as f:
            f.write("NAME,CITY\n")
            for i in range(1, n + 1):
                f.write("N%03d,C%03d\n" % (i, n + 1 - i))
        self.tool("import", "CLIENTI.DBF", "in.csv")
        os.remove(os.path.join(self.data, "in.csv"))
        for ntx, key in indexes:
            self.tool("index", "CLIENTI.DBF", ntx, key)
        self.indexes = [ntx for ntx, _ in indexes]

    def rows(self):
        """(name, city, deleted) of every record, as tavix-db exports them."""
        out = self.tool("export", "CLIENTI.DBF").stdout
        return [(r["NAME"], r["CITY"], r["_deleted"] != "")
                for r in csv.DictReader(io.StringIO(out))]

    def assert_clean(self):
        r = self.tool("check", "CLIENTI.DBF", *self.indexes, ok=False)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def start(self, *args, env=None):
        s = harness.Session([ARGS.tavix] + list(args), cwd=self.data, env=env)
        self.addCleanup(s.close)
        self.session = s
        s.wait_for("TAVIX v.12.0")
        return s

    def pick(self, s, first_row):
        s.send("Alt-f")
        s.wait_for("Dbf select")
        s.send("Enter")
        s.wait_for("CLIENTI.DBF")
        s.send("Enter")
        return s.wait_for("│%s " % first_row)

    def wait_until(self, check, what, timeout=10.0):
        end = time.monotonic() + timeout
        while not check():
            if time.monotonic() > end:
                self.fail("%s did not happen; screen:\n%s" % (what, self.session.text()))
            time.sleep(0.1)

    def typed_command(self, s, text):
        s.send("F12")
        s.wait_for("Esegui comando")
        s.type(text)
        s.send("Enter")

    def deleted(self):
        return [i + 1 for i, r in enumerate(self.rows()) if r[2]]

    def test_edits_after_pack_or_zap_are_on_disk_when_the_program_ends(self):
        # A pack or a zap leaves the table open exclusively: an edit and an append made then
        # reach the disk however the program ends.
        for maintenance, ending in (("pack", "Alt-x"), ("zap", "Alt-x"), ("pack", "SIGHUP"),
                                    (None, "SIGTERM")):
            with self.subTest(maintenance=maintenance, ending=ending):
                for name in os.listdir(self.data):
                    os.remove(os.path.join(self.data, name))
                self.table(6)
                s = self.start()
                self.pick(s, "N001")
                if maintenance == "pack":
                    s.send("F3")  # N001 deleted, then packed away
                    s.wait_for("Delete")
                    s.send("F5")
                    s.wait_for("Confermi COMPATTAMENTO FILE")
                    s.send("S")
                    s.wait_gone("Confermi COMPATTAMENTO FILE")
                    s.wait_gone("│N001 ")
                    first = "N002"
                elif maintenance == "zap":
                    s.send("Alt-F5")
                    s.wait_for("Conferma ZAP FILE")
                    s.send("S")
                    s.wait_for("?????")
                    s.send("S")
                    s.wait_gone("Conferma ZAP FILE")
                    s.wait_gone("│N001 ")
                    s.send("F2")  # the first record of the empty table
                    s.wait_for("      1│")
                    first = ""
                else:
                    first = "N001"
                # The edit: the name on the highlighted (first) row.
                s.send("Right", "Right", "Right")
                s.type("EDIT")
                s.send("Enter")
                s.wait_for("│EDIT")
                if maintenance is not None:
                    s.send("F2")
                    time.sleep(0.5)
                if ending == "Alt-x":
                    self.assertEqual(browser_util.leave(s), 0)
                else:
                    sig = getattr(signal, ending)
                    os.kill(s.program_pid(), sig)
                    self.assertEqual(s.exit_code(), 128 + sig)
                self.assert_clean()
                names = [r[0] for r in self.rows()]
                want = {"pack": ["EDIT" + first[4:], "N003", "N004", "N005", "N006", ""],
                        "zap": ["EDIT", ""],
                        None: ["EDIT", "N002", "N003", "N004", "N005", "N006"]}[maintenance]
                self.assertEqual(names, want)
                s.close()

    def test_the_terminal_is_normal_again_after_a_signal_ends_the_program(self):
        # The pane's shell runs tavix, then records its exit code and the terminal's modes and
        # stays (a pane whose shell has ended no longer reports its cursor): echo and line
        # editing back on, the normal screen, the cursor shown.
        modes = os.path.join(self.data, "stty.txt")
        code_file = os.path.join(self.data, "code.txt")
        for sig in (signal.SIGTERM, signal.SIGSEGV):
            with self.subTest(signal=sig.name):
                for f in (modes, code_file):
                    if os.path.exists(f):
                        os.remove(f)
                # ASan would take SIGSEGV for a fault of its own: leave it to the program.
                asan = os.environ.get("ASAN_OPTIONS", "")
                env = {"ASAN_OPTIONS": (asan + ":" if asan else "") + "handle_segv=0"}
                script = "%s; echo $? > %s; stty -a > %s; sleep 60" % (
                    shlex.quote(ARGS.tavix), shlex.quote(code_file), shlex.quote(modes))
                s = harness.Session(["sh", "-c", script], cwd=self.data, env=env)
                self.addCleanup(s.close)
                self.session = s
                s.wait_for("TAVIX v.12.0")
                self.assertEqual(s.tmux_format("#{alternate_on}"), "1")
                shell = s.program_pid()
                with open("/proc/%d/task/%d/children" % (shell, shell)) as f:
                    os.kill(int(f.read().split()[0]), sig)
                self.wait_until(lambda: os.path.exists(modes) and os.path.getsize(modes) > 0,
                                "stty -a after the end")
                with open(code_file) as f:
                    self.assertEqual(int(f.read()), 128 + sig)
                with open(modes) as f:
                    words = f.read().replace(";", " ").split()
                for mode in ("echo", "icanon", "icrnl", "opost"):
                    self.assertIn(mode, words)
                self.assertEqual(s.tmux_format("#{alternate_on}"), "0")
                self.assertEqual(s.tmux_format("#{cursor_flag}"), "1")
                s.close()

    def test_commands_that_move_the_table_leave_the_highlight_on_the_record_reached(self):
        # CLIENTI1 on NAME (record order), CLIENTI2 on CITY (the other way), which controls.
        self.table(60, indexes=(("CLIENTI1.NTX", "NAME"), ("CLIENTI2.NTX", "CITY")))
        s = self.start()
        self.pick(s, "N060")
        # F9 from the bottom of the CITY order (record 1) to the NAME order, where record 1
        # is the first.
        s.send("Ctrl-PgDn")
        s.wait_for("│N001 ")
        s.send("F9")
        s.wait_for("Index Expr")
        s.send("Down", "Enter")
        s.wait_gone("Index Expr")
        s.wait_for("│N002 ")
        self.assertEqual(browser_util.record_number_shown(s), 1)
        s.send("F3")
        self.wait_until(lambda: self.deleted() == [1], "record 1 deleted")
        # F4 from row 11 to a key above it.
        s.send(*["Down"] * 10)
        s.send("F4")
        s.wait_for("Ricerca")
        s.send("Ctrl-y")
        s.type("N003")
        s.send("Enter")
        s.wait_gone("Ricerca")
        self.assertEqual(browser_util.record_number_shown(s), 3)
        s.send("F3")
        self.wait_until(lambda: self.deleted() == [1, 3], "record 3 deleted")
        # F2 from the bottom: the new blank name sorts first.
        s.send("Ctrl-PgDn")
        s.wait_for("│N060 ")
        s.send("F2")
        self.wait_until(lambda: len(self.rows()) == 61, "the append on disk")
        self.assertEqual(browser_util.record_number_shown(s), 61)
        s.send("F3")
        self.wait_until(lambda: self.deleted() == [1, 3, 61], "record 61 deleted")
        self.assertEqual(browser_util.leave(s), 0)
        self.assert_clean()

    def test_typed_commands_reach_the_program_and_errors_let_go_keep_the_browser(self):
        self.table(3)
        s = self.start()
        self.pick(s, "N001")
        self.typed_command(s, 'ALERT("Ciao dal comando")')
        s.wait_for("Ciao dal comando")
        s.send("Enter")
        s.wait_gone("Ciao dal comando")
        s.send("F3")  # the browser goes on, on the same record
        self.wait_until(lambda: self.deleted() == [1], "record 1 deleted")
        self.typed_command(s, "NOSUCHFUNC()")
        s.wait_for("Default")
        s.send("d")
        s.wait_gone("Undefined function")
        s.send("F3")
        self.wait_until(lambda: self.deleted() == [], "record 1 recalled")
        self.assertEqual(browser_util.leave(s), 0)

    def test_a_fatal_error_logs_the_station_out(self):
        # The shell never registers its station as running: after Quit the event log finds the
        # record that STATID made for this new computer in "N" and logs that the station was
        # not regularly registered.
        self.table(2)
        os.mkdir(os.path.join(self.data, "log"))
        s = self.start(env={"STAT_ID": "", "COMPUTERNAME": "postazione1",
                            "USERNAME": "operatore"})
        self.pick(s, "N001")
        self.typed_command(s, "NOSUCHFUNC()")
        s.wait_for("Quit")
        s.send("q")
        s.wait_for("Esc=Fine")
        s.send("x")
        s.wait_for("deflogpath()")  # the log directory, named at its first use
        s.send("Enter")
        self.assertEqual(s.exit_code(), 1)
        stations = list(csv.DictReader(io.StringIO(self.tool("export", "INOUTLOG.DBF").stdout)))
        self.assertEqual([(r["ID"], r["STAT"], r["USERNAME"], r["HOSTNAME"]) for r in stations],
                         [("R001", "N", "", "POSTAZIONE1")])
        with open(os.path.join(self.data, "log", "INOUTLOG.LOG"), "rb") as f:
            log = f.read().decode("cp437")
        self.assertRegex(log, r"^\d\d-\d\d-\d{4} \d\d:\d\d:\d\d operatore statid:R001 "
                              r"id:R001         La stazione ID:R001         "
                              r"non era regolarmente registrata\r\n$")
        report = self.tool("log", self.data).stdout
        self.assertIn("R001         N not running          ", report)
        self.assertIn("non era regolarmente registrata", report)

    def test_a_resize_and_back_leaves_the_screen_as_painted(self):
        self.table(3)
        s = self.start()
        before = self.pick(s, "N001")
        styles = s.styled_screen()
        s.resize(100, 40)
        s.wait_for("Terminale troppo piccolo: servono 132 x 53 caratteri, ora 100 x 40")
        s.resize(132, 53)
        after = s.wait_for("│N001 ")
        self.assertEqual(after, before)
        self.assertEqual(s.styled_screen(), styles)
        self.assertEqual(browser_util.leave(s), 0)

    def test_the_highlighted_cell_shows_in_monochrome(self):
        self.table(3)
        for options, env in ((("--mono",), None), ((), {"NO_COLOR": "1"})):
            with self.subTest(options=options, env=env):
                s = self.start(*options, env=env)
                lines = self.pick(s, "N001")
                cells = s.styled_screen()
                row = next(i for i, l in enumerate(lines) if "│N001 " in l)
                col = lines[row].index("1│")  # the record number: the highlighted cell
                highlighted = cells[row][col][1]
                self.assertNotEqual(highlighted, cells[row + 1][col][1])  # the same column
                self.assertNotEqual(highlighted, cells[row][col + 3][1])  # the next cell
                self.assertEqual(browser_util.leave(s), 0)
                s.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
