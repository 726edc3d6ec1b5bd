"""tavix as the operator meets it: the 132 x 53 screen with the banner and the menu bar, the
File menu with its greyed entries, a toggle and Esc in a menu (neither runs a command), a
command that is not part of the program yet, Alt-X ending with a beep, STRU, and --version /
--help that never touch the terminal."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

ARGS = harness.parse_args()

TITLES = [(" File ", 1), (" Edit ", 7), (" Rdd ", 13), (" Toggles ", 18), (" Network ", 27),
          (" Print ", 36), (" Language ", 43), (" Help ", 53)]


class Spine(unittest.TestCase):
    def start(self, *args):
        data = tempfile.mkdtemp(prefix="tavix-spine-")
        self.addCleanup(shutil.rmtree, data, True)
        self.last_data = data
        s = harness.Session([ARGS.tavix] + list(args), cwd=data)
        self.addCleanup(s.close)
        return s

    def dismiss_unhandled(self, s):
        s.wait_for("Tasto non gestito")
        s.send("Enter")
        s.wait_gone("Tasto non gestito")

    def test_start_screen_file_menu_and_exit(self):
        s = self.start()
        lines = [l.ljust(132) for l in s.wait_for("TAVIX v.12.0 - for 32/64 bit")]
        self.assertEqual(s.size(), (132, 53))
        self.assertEqual(lines[6][18:63], "-" * 45)
        self.assertEqual(lines[8][18:63], "        TAVIX v.12.0 - for 32/64 bit         ")
        self.assertEqual(lines[12][18:46], "               Code Page: EN")
        self.assertEqual(lines[16][18:63], "-" * 45)
        for title, col in TITLES:
            self.assertEqual(lines[0][col:col + len(title)], title, lines[0])

        s.send("Alt-f")
        lines = s.wait_for("Dbf select")
        self.assertEqual(lines[1][0:32], "┌" + "─" * 30 + "┐")
        self.assertEqual(lines[12][0:32], "└" + "─" * 30 + "┘")
        self.assertEqual(lines[2][0:32], "│  Dbf select                  │")
        self.assertEqual(lines[10][0:32], "│  hbRun                       │")
        self.assertEqual(lines[13][0:32].strip(), "")  # nothing below the box
        cells = s.styled_screen()
        normal = cells[3][4][1]    # "t" of "Ntx select": an entry that can be chosen
        greyed_p = cells[4][4][1]  # "u" of "dumP ntx"
        greyed_b = cells[5][4][1]  # "r" of "Browse dbf"
        self.assertEqual(greyed_p, greyed_b)
        self.assertNotEqual(normal, greyed_p)
        self.assertNotEqual(cells[2][4][1], normal)  # the highlighted first entry
        self.assertNotEqual(cells[3][3][1], normal)  # the hot letter N
        # Greyed entries cannot be chosen: their hot letters leave the menu open.
        s.send("b")
        s.send("p")
        time.sleep(0.4)
        self.assertIn("Dbf select", s.text())
        self.assertNotIn("Tasto non gestito", s.text())
        s.send("Esc")  # leaving the menu runs nothing: back to the main screen
        s.wait_gone("Dbf select")
        time.sleep(0.3)
        self.assertNotIn("Tasto non gestito", s.text())

        self.assertFalse(s.bell_rung())
        s.send("Alt-x")
        self.assertEqual(s.exit_code(), 0)
        self.assertTrue(s.bell_rung())

    def test_toggle_and_unbuilt_command(self):
        s = self.start()
        s.wait_for("TAVIX v.12.0")
        s.send("Alt-t")
        lines = s.wait_for("Wrap")
        self.assertEqual(lines[3][17:30], "│  Wrap     │")
        self.assertEqual(lines[4][17:30], "│√ Confirm  │")
        s.send("w")  # a toggle runs no command
        s.wait_gone("Wrap")
        s.send("Alt-t")
        lines = s.wait_for("Wrap")
        self.assertEqual(lines[3][17:30], "│√ Wrap     │")
        s.send("Esc")
        s.wait_gone("Wrap")

        s.send("Alt-e")
        s.wait_for("Allineamento archivi in base a FILE.DBF")
        s.send("a")
        s.wait_for("Sei sicuro di volere allineare i DBF")
        s.send("Esc")
        s.wait_gone("Sei sicuro di volere allineare i DBF")
        # Esc in a menu does not run the previous command (the alignment) again.
        s.send("Alt-e")
        s.wait_for("Allineamento archivi in base a FILE.DBF")
        s.send("Esc")
        s.wait_gone("Allineamento archivi in base a FILE.DBF")
        time.sleep(0.3)
        self.assertNotIn("Tasto non gestito", s.text())
        s.send("Alt-x")
        self.assertEqual(s.exit_code(), 0)

    def bar_style(self, *args):
        """The style of the first title's letter on the bar of a fresh run."""
        s = self.start(*args)
        s.wait_for(" File ")
        style = s.styled_screen()[0][3][1]
        s.send("Alt-x")
        self.assertEqual(s.exit_code(), 0)
        return style

    def test_stru_runs_once_and_mono_changes_the_colours(self):
        s = self.start("stru")
        s.wait_for("Sei sicuro di volere ricostruire FILE.DBF")
        # The command runs framed (the bar row is drawn), but the bar is never activated:
        # one answer ends the program.
        s.send("Enter")  # "No": nothing is written
        self.assertEqual(s.exit_code(), 0)
        self.assertEqual(os.listdir(self.last_data), [])
        self.assertNotEqual(self.bar_style(), self.bar_style("--mono"))

    def test_version_and_help_print_without_a_terminal(self):
        for option, text in (("--version", "TAVIX 12.0"), ("--help", "usage: tavix [STRU]")):
            r = subprocess.run([ARGS.tavix, option], stdin=subprocess.DEVNULL,
                               capture_output=True, text=True, timeout=10,
                               env=dict(os.environ, TERM="dumb"))
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertTrue(r.stdout.startswith(text), r.stdout)
            self.assertNotIn("\x1b", r.stdout)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
