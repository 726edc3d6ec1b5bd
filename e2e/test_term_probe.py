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

    def test_follows_window_size_changes(self):
        s = self.start()
        n = 0
        for width, height in ((100, 40), (132, 53)):
            s.resize(width, height)
            # The size change and a key may reach the program in either order: keys are
            # sent until one shows the new size.
            for _ in range(20):
                n += 1
                s.send("q")
                line = next(l for l in s.wait_for("[KEY#%d=113]" % n) if "[KEY#" in l)
                if line.strip().endswith("%dx%d" % (height, width)):
                    break
            else:
                self.fail("size %dx%d never shown: %s" % (height, width, line))
        s.send("Esc")
        self.assertEqual(s.exit_code(), 0)

    def test_fatal_signal_restores_the_terminal(self):
        s = self.start()
        pid = s.program_pid()
        self.assertIsNotNone(pid)
        os.kill(pid, signal.SIGTERM)
        self.assertEqual(s.exit_code(), 128 + signal.SIGTERM)  # re-raised after restoring
        self.assertNotIn("TAVIX term probe", s.text())  # the alternate screen was left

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
