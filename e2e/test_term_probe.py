"""The terminal layer in a real terminal: term_probe in tmux draws its screen with code-page
glyphs and decodes the keys tmux sends."""

import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

ARGS = harness.parse_args()

# Key sent by name -> code the probe must show.
KEYS = [
    ("F1", 28), ("F2", -1), ("F10", -9), ("F12", -41), ("Alt-x", 301),
    ("Ctrl-Home", 29), ("Ctrl-PgDn", 30), ("Home", 1), ("End", 6), ("Ins", 22),
    ("Del", 7), ("Up", 5), ("Down", 24), ("Left", 19), ("Right", 4), ("Shift-Tab", 271),
    ("PgUp", 18), ("Enter", 13), ("Ctrl-c", 3), ("Ctrl-s", 19), ("q", 113),
]


class TermProbe(unittest.TestCase):
    def start(self, *options, env=None):
        s = harness.Session([ARGS.probe] + list(options), env=env)
        self.addCleanup(s.close)
        s.wait_for("Premere i tasti")
        return s

    def test_draws_box_glyphs_and_size(self):
        s = self.start()
        self.assertEqual(s.size(), (132, 53))
        lines = s.screen()
        self.assertEqual(len(lines), 53)
        self.assertTrue(lines[2][4:].startswith("┌" + "─" * 65 + "┐"), lines[2])
        self.assertTrue(lines[12][4:].startswith("└" + "─" * 65 + "┘"), lines[12])
        self.assertTrue(lines[14][4:].startswith("╔═"), lines[14])
        self.assertIn("│ TAVIX term probe", lines[3])
        self.assertIn("Glifi: ░▒▓ █▄▀ ►◄↑↓ √ ■ città", lines[4])
        self.assertIn("MAXROW 52 MAXCOL 131", lines[7])
        self.assertIn("ISCOLOR .T.", lines[6])
        self.assertTrue(lines[52].endswith("END"), lines[52])  # the bottom-right cell too
        s.send("Esc")
        self.assertEqual(s.exit_code(), 0)

    def test_keys_decode_to_their_codes(self):
        s = self.start()
        n = 0
        for name, code in KEYS:
            n += 1
            s.send(name)
            s.wait_for("[KEY#%d=%d]" % (n, code))
        n += 1
        s.type("é")
        s.wait_for("[KEY#%d=130]" % n)
        s.send("Esc")  # shown only for a moment: the program ends at once
        self.assertEqual(s.exit_code(), 0)

    def test_a_resize_shows_the_whole_screen_again_and_a_message_while_too_small(self):
        s = self.start()
        before = s.wait_for("TAVIX term probe")
        styles = s.styled_screen()
        s.resize(100, 40)
        s.wait_for("Terminale troppo piccolo: servono 132 x 53 caratteri, ora 100 x 40")
        self.assertNotIn("TAVIX term probe", s.text())
        s.send("q")  # drawn meanwhile into the screen, shown once the terminal is large again
        s.resize(132, 53)
        after = s.wait_for("[KEY#1=113] 53x132")
        for row, (was, now) in enumerate(zip(before, after)):
            if row != 20:  # the key line
                self.assertEqual(now, was, "row %d" % row)
        self.assertEqual(s.styled_screen()[:20], styles[:20])
        s.send("Esc")
        self.assertEqual(s.exit_code(), 0)

    def test_fatal_signal_restores_the_terminal(self):
        s = self.start()
        pid = s.program_pid()
        self.assertIsNotNone(pid)
        os.kill(pid, signal.SIGTERM)
        self.assertEqual(s.exit_code(), 128 + signal.SIGTERM)  # re-raised after restoring
        self.assertNotIn("TAVIX term probe", s.text())  # the alternate screen was left

    def test_a_locale_without_utf8_gets_the_line_drawing_set_and_plain_letters(self):
        # tmux shows what the probe sends as a terminal in that locale would: the alternate
        # set's letters (l q k: the corners and line), and nothing beyond ASCII.
        s = self.start(env={"LANG": "C"})
        lines = s.screen()
        self.assertTrue(lines[2][4:].startswith("l" + "q" * 65 + "k"), lines[2])
        self.assertTrue(lines[3][4:].startswith("x TAVIX term probe"), lines[3])
        self.assertIn("Glifi: aaa 000 +,-. v 0 citta", lines[4])
        self.assertTrue(all(ord(ch) < 128 for line in lines for ch in line))
        s.send("Esc")
        self.assertEqual(s.exit_code(), 0)

    def test_monochrome_switch_and_no_color(self):
        for options, env in (((), {"NO_COLOR": "1"}), (("--mono",), None)):
            s = self.start(*options, env=env)
            s.wait_for("ISCOLOR .F.")
            s.send("Esc")
            self.assertEqual(s.exit_code(), 0)


if __name__ == "__main__":
    if not ARGS.probe:
        print("term_probe not given (--probe)")
        sys.exit(1)
    unittest.main(argv=[sys.argv[0]])
