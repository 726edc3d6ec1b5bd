"""The UI classes in a real terminal: ui_probe in tmux shows an alert box, chosen here by a
button's first letter, and an entry form, filled in and left with Ctrl-W or F10."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

ARGS = harness.parse_args()


class UiProbe(unittest.TestCase):
    def start(self):
        s = harness.Session([ARGS.ui_probe])
        self.addCleanup(s.close)
        s.wait_for("Procedere con la prova?")
        return s

    def test_alert_by_letter_then_form_with_ctrl_w(self):
        s = self.start()
        lines = s.screen()
        box = [l for l in lines if "Procedere con la prova?" in l or "Seconda riga" in l]
        self.assertEqual(len(box), 2, "\n".join(lines))
        self.assertTrue(any("│" in l and " No " in l and " Si " in l for l in lines))
        s.send("s")
        s.wait_for("[ALERT=2 LASTKEY=115]")
        self.assertNotIn("Procedere con la prova?", s.text())  # the screen came back
        s.type("mario")
        s.send("Enter")
        s.type("05032024")  # fills the date and goes on to the amount
        s.type("12.5")
        s.send("Ctrl-w")
        lines = s.wait_for("[FORM ")
        self.assertIn("[FORM name=MARIO date=05-03-2024 amount=  12.50 last=23 updated=T]",
                      s.text())
        self.assertTrue(lines[10][12:].startswith("MARIO"), lines[10])
        self.assertTrue(lines[11][12:].startswith("05-03-2024"), lines[11])
        self.assertTrue(lines[12][12:].startswith("  12.50"), lines[12])
        s.send("Esc")
        self.assertEqual(s.exit_code(), 0)

    def test_escape_and_f10(self):
        s = self.start()
        s.send("Esc")
        s.wait_for("[ALERT=0 LASTKEY=27]")
        s.type("x")
        s.send("F10")  # its handler stuffs Ctrl-W: the form ends keeping the edit
        s.wait_for("[FORM name=X date=  -  -     amount=   0.00 last=23 updated=T]")
        s.send("Esc")
        self.assertEqual(s.exit_code(), 0)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
