/*
 * Checks the key decoder against tables of byte strings and their expected codes for both terminal
 * families. It then checks sequences split across reads and the escape time-out, legacy and SGR
 * mouse reports, and the code helpers.
 */
#include "rt/term/keys.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavix::rt::term {
namespace {

// Decodes `bytes` arriving at once, then lets the escape time-out pass.
std::vector<int> Decode(std::string_view bytes, TermFamily family = TermFamily::kXterm) {
  // No code page is given, so UTF-8 rows go through the active code page; their expected values
  // assume it maps like code page 437.
  KeyDecoder d(family);
  std::vector<KeyEvent> out;
  d.Feed(bytes, 0, out);
  // 1000 ms is well past the 25 ms deadline, so a trailing lone ESC becomes 27 instead of staying
  // buffered.
  d.Timeout(1000, out);
  std::vector<int> codes;
  for (const KeyEvent& e : out) {
    codes.push_back(e.code);
  }
  return codes;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<int> codes;
};

void RunTable(const std::vector<Case>& cases, TermFamily family) {
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.bytes, family), c.codes) << c.name;
  }
}

// Under xterm, ESC [ [ is swallowed as three bytes, so the Linux F-key row leaves 'A' behind.
// Shift-Up stays 5 because arrows have the same code plain and with Shift. ESC ESC is taken two
// bytes at a time, so 5000 ESCs give 2500 codes of 282. In the prefix run each 0x1F followed by
// another is swallowed and only the last adds Alt, so x becomes 300 + 1 = 301.
TEST(KeyDecoder, XtermFamilyTable) {
  // ESC [5D has one parameter, read as modifier 5 = Ctrl, giving Ctrl-Left 26. ESC O alone is
  // Alt-O: 272 + index 8 of 'o' in "qwertyuiop" = 280. Alt-Space stays 32 because AltChar(' ') is
  // 0. ESC 0x01 turns the control byte back into 'A', giving 286.
  const std::vector<Case> cases = {
      // Single bytes.
      {"CR", "\r", {13}},
      {"LF", "\n", {10}},
      {"Tab", "\t", {9}},
      {"DEL", "\x7f", {8}},
      {"BS", "\x08", {8}},
      {"Ctrl-A", "\x01", {1}},
      {"Ctrl-C", "\x03", {3}},
      {"Ctrl-S", "\x13", {19}},
      {"Ctrl-backslash", "\x1c", {28}},
      {"Ctrl-]", "\x1d", {29}},
      {"NUL dropped", std::string("\0", 1), {}},
      {"letters", "aZ", {97, 90}},
      {"Esc alone", "\x1b", {27}},
      // Arrows and their modifiers.
      {"Up", "\x1b[A", {5}},
      {"Down", "\x1b[B", {24}},
      {"Right", "\x1b[C", {4}},
      {"Left", "\x1b[D", {19}},
      {"SS3 arrows (application cursor mode)", "\x1bOA\x1bOB\x1bOC\x1bOD", {5, 24, 4, 19}},
      {"Ctrl-Up", "\x1b[1;5A", {397}},
      {"Ctrl-Left old", "\x1b[5D", {26}},
      {"Alt-Up", "\x1b[1;3A", {408}},
      {"Alt-Left old", "\x1b[3D", {411}},
      {"Shift-Up", "\x1b[1;2A", {5}},
      {"Shift-Down old", "\x1b[2B", {24}},
      {"keypad 5", "\x1b[E\x1b[G", {332, 332}},
      // Navigation.
      {"Home", "\x1b[1~\x1b[H\x1bOH", {1, 1, 1}},
      {"End", "\x1b[4~\x1b[F\x1bOF\x1bOw", {6, 6, 6, 6}},
      {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {22, 7, 18, 3}},
      {"Ctrl nav", "\x1b[2;5~\x1b[3;5~\x1b[5;5~\x1b[6;5~", {402, 403, 31, 30}},
      {"Alt nav", "\x1b[2;3~\x1b[3;3~\x1b[5;3~\x1b[6;3~", {418, 419, 409, 417}},
      {"Ctrl/Alt Home End", "\x1b[1;5H\x1b[1;5F\x1b[1;3H\x1b[1;3F", {29, 23, 407, 415}},
      {"Shift-Tab", "\x1b[Z", {271}},
      {"keypad Enter", "\x1bOM", {13}},
      // Function keys.
      {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {28, -1, -2, -3}},
      {"F1-F4 tilde", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {28, -1, -2, -3}},
      {"F5-F12",
       "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {-4, -5, -6, -7, -8, -9, -40, -41}},
      {"Shift-F1-F4", "\x1b[1;2P\x1bO2Q\x1bO1;2R\x1b[1;2S", {-10, -11, -12, -13}},
      {"Ctrl/Alt-F1 SS3", "\x1bO5P\x1bO3S", {-20, -33}},
      {"Ctrl-F1-F4 CSI", "\x1b[1;5P\x1b[1;5S", {-20, -23}},
      {"Alt-F1-F4 CSI", "\x1b[1;3P\x1b[1;3S", {-30, -33}},
      {"Shift-F by number", "\x1b[25~\x1b[34~\x1b[38~", {-10, -17, -43}},
      {"Ctrl-F by number", "\x1b[39~\x1b[50~", {-20, -45}},
      {"Alt-F by number", "\x1b[51~\x1b[59~\x1b[70~\x1b[72~", {-30, -38, -39, -47}},
      {"F-key modifiers", "\x1b[15;2~\x1b[21;5~\x1b[24;3~\x1b[23;2~", {-14, -29, -47, -42}},
      // Unknown sequences are swallowed whole; the key after them survives.
      {"Ctrl-Shift-Up", "\x1b[1;6Ax", {'x'}},
      {"device attributes", "\x1b[?1;2ca", {97}},
      {"paste mark", "\x1b[200~", {}},
      {"unknown SS3", "\x1bOz", {}},
      {"Linux F-keys unknown here", "\x1b[[A", {'A'}},
      // UTF-8 to code page 437.
      {"e acute", "\xc3\xa9", {130}},
      {"n tilde", "\xc3\xb1", {164}},
      {"box line", "\xe2\x94\x80", {196}},
      {"euro has no byte", "\xe2\x82\xac", {}},
      {"stray bytes", "\xff\x80", {}},
      {"mixed", "a\xc3\xa9z", {97, 130, 122}},
      // ESC-prefix Alt.
      {"Alt-a",
       "\x1b"
       "a",
       {286}},
      {"Alt-A",
       "\x1b"
       "A",
       {286}},
      {"Alt-x", "\x1bx", {301}},
      {"Alt-q", "\x1bq", {272}},
      {"Alt-m", "\x1bm", {306}},
      {"Alt-1",
       "\x1b"
       "1",
       {376}},
      {"Alt-0",
       "\x1b"
       "0",
       {385}},
      {"Alt-minus", "\x1b-", {386}},
      {"Alt-slash", "\x1b/", {309}},
      {"Alt-Enter", "\x1b\r\x1b\n", {284, 284}},
      {"Alt-Backspace", "\x1b\x7f\x1b\x08", {270, 270}},
      {"Alt-Tab", "\x1b\t", {421}},
      {"Alt wins over Ctrl", "\x1b\x01", {286}},
      {"Alt + sequence", "\x1b\x1b[A", {408}},
      {"Alt + F1", "\x1b\x1bOP", {-30}},
      {"Esc Esc", "\x1b\x1b", {282}},
      {"Alt-[ alone", "\x1b[", {282}},
      {"Alt-O alone", "\x1bO", {280}},
      {"Alt-Space", "\x1b ", {32}},
      // Prefix bytes 0x1E (Ctrl) and 0x1F (Alt).
      {"0x1F prefix", "\x1fx", {301}},
      {"0x1E prefix",
       "\x1e"
       "a",
       {1}},
      {"prefix run", std::string(5000, '\x1f') + "x", {301}},
      {"ESC run", std::string(5000, '\x1b'), std::vector<int>(2500, 282)},
      // Several keys in one read.
      {"run", "\x1b[A\x1b[Bq\r", {5, 24, 'q', 13}},
  };
  RunTable(cases, TermFamily::kXterm);
}

// Under the Linux family ESC [ Z is raw 421 rather than 271, and ESC [ [ A..E are F1..F5. The
// xterm-only ESC [ E, ESC [ F and ESC O H/F/M are swallowed, while ESC [ G and ESC [ H still
// decode.
TEST(KeyDecoder, LinuxConsoleDifferences) {
  const std::vector<Case> cases = {
      {"Shift-Tab", "\x1b[Z", {421}},
      {"F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {28, -1, -2, -3, -4}},
      {"ESC [E unknown", "\x1b[E", {}},
      {"ESC [F unknown", "\x1b[F", {}},
      {"ESC OH unknown", "\x1bOH", {}},
      {"ESC OF unknown", "\x1bOF", {}},
      {"ESC OM unknown", "\x1bOM", {}},
      {"ESC [G", "\x1b[G", {332}},
      {"ESC [H", "\x1b[H", {1}},
      {"Home End tilde", "\x1b[1~\x1b[4~", {1, 6}},
      {"arrows", "\x1b[A\x1b[D", {5, 19}},
      {"F5 tilde", "\x1b[15~", {-4}},
  };
  RunTable(cases, TermFamily::kLinux);
}

// The family is chosen by prefix, and an empty TERM falls through to xterm.
TEST(KeyDecoder, FamilyOfTerm) {
  EXPECT_EQ(FamilyOfTerm("linux"), TermFamily::kLinux);
  EXPECT_EQ(FamilyOfTerm("cygwin"), TermFamily::kLinux);
  EXPECT_EQ(FamilyOfTerm("tmux-256color"), TermFamily::kXterm);
  EXPECT_EQ(FamilyOfTerm("screen"), TermFamily::kXterm);
  EXPECT_EQ(FamilyOfTerm(""), TermFamily::kXterm);
}

std::vector<int> Codes(const std::vector<KeyEvent>& events) {
  std::vector<int> out;
  for (const KeyEvent& e : events) {
    out.push_back(e.code);
  }
  return out;
}

TEST(KeyDecoder, EscapeTimeoutAcrossReads) {
  std::vector<KeyEvent> out;
  KeyDecoder d;
  // The rest of a sequence arriving within 25 ms completes it.
  d.Feed("\x1b", 0, out);
  EXPECT_TRUE(d.pending());
  // The deadline is the last byte's time plus kEscTimeoutMs: 0 + 25.
  EXPECT_EQ(d.deadline(), 25);
  d.Timeout(24, out);
  EXPECT_TRUE(out.empty());
  // Each Feed moves the deadline to its own time + 25, here 35, so the split ESC [1;5A still
  // completes as Ctrl-Up.
  d.Feed("[1;", 10, out);
  d.Feed("5A", 20, out);
  EXPECT_EQ(Codes(out), std::vector<int>({397}));
  EXPECT_FALSE(d.pending());

  // Nothing within 25 ms: ESC alone, and what follows is ordinary keys.
  out.clear();
  d.Feed("\x1b", 100, out);
  // Timeout fires once now reaches the deadline (100 + 25 = 125), resolving the lone ESC.
  d.Timeout(125, out);
  EXPECT_EQ(Codes(out), std::vector<int>({27}));
  // The ESC is already gone, so '[' and 'A' arrive as plain characters, not as Up.
  d.Feed("[A", 130, out);
  EXPECT_EQ(Codes(out), std::vector<int>({27, '[', 'A'}));

  // A late byte completes the pending ESC first, without a Timeout call in between.
  out.clear();
  d.Feed("\x1b", 200, out);
  // 240 is past the deadline 225, so Feed first drains the ESC in a final pass and then decodes
  // 'a' alone, not as Alt-a.
  d.Feed("a", 240, out);
  EXPECT_EQ(Codes(out), std::vector<int>({27, 'a'}));

  // A UTF-8 character split across reads.
  out.clear();
  d.Feed("\xc3", 300, out);
  // 0xC3 starts a two-byte character, so the decoder waits; the second byte completes e acute, 130
  // in the page.
  d.Feed("\xa9", 303, out);
  EXPECT_EQ(Codes(out), std::vector<int>({130}));
}

TEST(KeyDecoder, LegacyMouseReports) {
  // Legacy reports carry button + 32, column + 33 and row + 33 as single bytes; the decoder
  // subtracts these back to 0-based cells.
  auto report = [](int b, int row, int col) {
    return std::string("\x1b[M") + static_cast<char>(32 + b) + static_cast<char>(33 + col) +
           static_cast<char>(33 + row);
  };
  KeyDecoder d;
  std::vector<KeyEvent> out;
  d.Feed(report(0, 5, 10), 0, out);    // left press: a move to the new cell first
  // Button value 3 is the legacy release, which lifts every held button.
  d.Feed(report(3, 5, 10), 50, out);   // release at the same cell: no move
  // 100 ms after the first press is under 168, so this press is a double click (1006) and clears
  // the stored press, so it cannot pair again.
  d.Feed(report(0, 5, 10), 100, out);  // second press within 168 ms: double click
  d.Feed(report(3, 5, 10), 120, out);
  d.Feed(report(0, 5, 10), 400, out);   // late press: plain down again
  d.Feed(report(32, 6, 11), 410, out);  // drag: only a move
  d.Feed(report(3, 6, 11), 420, out);
  EXPECT_EQ(out, std::vector<KeyEvent>({{1001, 5, 10},
                                        {1002, 5, 10},
                                        {1003, 5, 10},
                                        {1006, 5, 10},
                                        {1003, 5, 10},
                                        {1002, 5, 10},
                                        {1001, 6, 11},
                                        {1003, 6, 11}}));
  out.clear();
  // Right (2) then middle (1), each released by value 3 at the same cell: no moves, just 1004,
  // 1005, 1008, 1009.
  d.Feed(report(2, 6, 11) + report(3, 6, 11) + report(1, 6, 11) + report(3, 6, 11), 1000, out);
  // Value 64 sets the wheel bit; its low bits 0 and 1 select wheel up and wheel down.
  d.Feed(report(64, 6, 11) + report(65, 6, 11), 2000, out);
  EXPECT_EQ(Codes(out), std::vector<int>({1004, 1005, 1008, 1009, 1014, 1015}));
}

TEST(KeyDecoder, SgrMouseReports) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  // SGR coordinates are 1-based, column before row: 11;6 is row 5, column 10; the final 'm' marks
  // the release.
  d.Feed("\x1b[<0;11;6M\x1b[<0;11;6m", 0, out);
  d.Feed("\x1b[<2;1;1M\x1b[<2;1;1m\x1b[<64;1;1M\x1b[<65;1;1M", 500, out);
  d.Feed("\x1b[<35;200;50M", 900, out);  // motion without button, past column 223 too
  // 35 is the motion bit plus low bits 3, so it yields only the move to row 49, column 199.
  EXPECT_EQ(out, std::vector<KeyEvent>({{1001, 5, 10},
                                        {1002, 5, 10},
                                        {1003, 5, 10},
                                        {1001, 0, 0},
                                        {1004, 0, 0},
                                        {1005, 0, 0},
                                        {1014, 0, 0},
                                        {1015, 0, 0},
                                        {1001, 49, 199}}));
}

// AltChar numbers each keyboard row on from its start: 'h' is index 5 of "asdfghjkl", 286 + 5 =
// 291; 'p' is 272 + 9 = 281; 'v' is 300 + 3 = 303. AltFunction(3) = -(3 + 29) = -32.
TEST(KeyCodes, AltCharsAndFunctionKeys) {
  EXPECT_EQ(key::AltChar('c'), key::kAltC);
  EXPECT_EQ(key::AltChar('X'), key::kAltX);
  EXPECT_EQ(key::AltChar('h'), 291);
  EXPECT_EQ(key::AltChar('p'), 281);
  EXPECT_EQ(key::AltChar('v'), 303);
  EXPECT_EQ(key::AltChar('!'), 0);
  EXPECT_EQ(key::Function(10), key::kF10);
  EXPECT_EQ(key::AltFunction(3), -32);
  EXPECT_EQ(key::AltFunction(5), -34);
  EXPECT_EQ(event::MaskOf(key::kLeftDouble), event::kLeftDown);
  EXPECT_EQ(event::MaskOf(key::kWheelDown), event::kWheel);
  EXPECT_EQ(event::MaskOf(-41), event::kKeyboard);
}

}  // namespace
}  // namespace tavix::rt::term
