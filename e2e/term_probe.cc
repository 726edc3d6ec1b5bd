// term_probe: a small program for the end-to-end tests of the terminal layer. It switches the
// terminal to 53 x 132, draws a box, code-page glyphs and colours, then shows the code of each
// key it reads ("[KEY#n=code] ROWSxCOLS") on row 20 until Esc, and ends with exit code 0.
// Options: --mono (monochrome), --silent.
#include <cstdio>
#include <cstring>
#include <string>

#include "rt/base/lifecycle.h"
#include "rt/base/settings.h"
#include "rt/term/colour.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"
#include "rt/term/mouse.h"
#include "rt/term/terminal.h"

namespace term = tavix::rt::term;

namespace {

void DrawScreen() {
  term::SETMODE(53, 132);
  term::SETCOLOR("W/B,N/W");
  term::CLS();
  term::DISPBOX(2, 4, 12, 70, term::kBoxSingle, "W+/B");
  term::DISPBOX(14, 4, 17, 70, term::kBoxDouble, "GR+/B");
  term::DISPOUTAT(3, 6, "TAVIX term probe", "GR+/B");
  term::DISPOUTAT(4, 6, "Glifi: \xB0\xB1\xB2 \xDB\xDC\xDF \x10\x11\x18\x19 \xFB \xFE citt\x85");
  term::DISPOUTAT(5, 6, "Colori: ");
  for (int c = 0; c < 16; ++c) {
    term::DISPOUT("\xDB", std::to_string(c) + "/0");
  }
  term::DISPOUT(" ");
  for (int c = 0; c < 16; ++c) {
    term::DISPOUT(" ", "0/" + std::to_string(c));
  }
  term::DISPOUTAT(6, 6, term::ISCOLOR() ? "ISCOLOR .T." : "ISCOLOR .F.");
  term::DISPOUTAT(
      7, 6,
      "MAXROW " + std::to_string(term::MAXROW()) + " MAXCOL " + std::to_string(term::MAXCOL()));
  term::DISPOUTAT(10, 6, "Premere i tasti, Esc per uscire");
  term::DISPOUTAT(term::MAXROW(), term::MAXCOL() - 2, "END");
}

}  // namespace

int main(int argc, char** argv) {
  term::StartOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mono") == 0) {
      options.mono = true;
    } else if (std::strcmp(argv[i], "--silent") == 0) {
      options.silent = true;
    }
  }
  std::string error;
  if (!term::StartTerminal(options, &error)) {
    std::fprintf(stderr, "term_probe: %s\n", error.c_str());
    return 2;
  }
  DrawScreen();
  tavix::rt::base::settings().event_mask = term::event::kAll;
  for (int n = 1;; ++n) {
    int k = term::INKEY(0);
    std::string line = "[KEY#" + std::to_string(n) + "=" + std::to_string(k) + "] " +
                       std::to_string(term::MAXROW() + 1) + "x" +
                       std::to_string(term::MAXCOL() + 1);
    if (term::key::IsMouse(k)) {
      line += " @" + std::to_string(term::MROW()) + "," + std::to_string(term::MCOL());
    }
    line.resize(40, ' ');
    term::DISPOUTAT(20, 6, line, "W+/B");
    if (k == term::key::kEsc) {
      break;
    }
  }
  tavix::rt::base::Quit(0);
}
