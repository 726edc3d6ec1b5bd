// ui_probe: a small program for the end-to-end tests of the UI classes. On a 53 x 132 screen
// it shows an alert box ("No"/"Si") and writes its result, then runs an entry form of three
// fields (a name with "@!", a date, an amount "9999.99"; F10 saves and leaves like Ctrl-W)
// and writes the values it ends with, then waits for Esc and ends with exit code 0.
#include <cstdio>
#include <string>
#include <vector>

#include "rt/base/date.h"
#include "rt/base/lifecycle.h"
#include "rt/base/number_format.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/term/colour.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"
#include "rt/term/setkey.h"
#include "rt/term/terminal.h"
#include "rt/ui/alert.h"
#include "rt/ui/get.h"
#include "rt/ui/read.h"

namespace base = tavix::rt::base;
namespace term = tavix::rt::term;
namespace ui = tavix::rt::ui;

namespace {

// A variable behind a get/set evaluator.
base::Value Bind(base::Value* v) {
  return base::MakeBlock([v](std::span<const base::Value> args) {
    if (!args.empty()) {
      *v = args[0];
    }
    return *v;
  });
}

void Show(int row, const std::string& text) {
  std::string line = text;
  line.resize(100, ' ');
  term::DISPOUTAT(row, 2, line, "W+/B");
}

}  // namespace

int main() {
  std::string error;
  if (!term::StartTerminal({}, &error)) {
    std::fprintf(stderr, "ui_probe: %s\n", error.c_str());
    return 2;
  }
  base::Settings& s = base::settings();
  s.SetDateFormat("dd-mm-yyyy");
  s.scoreboard = false;
  s.event_mask = term::event::kAll;
  term::SETMODE(53, 132);
  term::SETCOLOR("N/W,W/N");
  term::CLS();
  term::DISPOUTAT(1, 2, "TAVIX ui probe");

  const std::vector<std::string> buttons = {"No", "Si"};
  const int choice =
      ui::HB_GTALERT("Procedere con la prova?\nSeconda riga", buttons, "W+/R", "W+/B");
  Show(30,
       "[ALERT=" + std::to_string(choice) + " LASTKEY=" + std::to_string(term::LASTKEY()) + "]");

  base::Value name(std::string(20, ' '));
  base::Value date{base::Date{}};
  base::Value amount(base::Number::Sized(0, 4, 2));
  term::DISPOUTAT(10, 2, "Nome:");
  term::DISPOUTAT(11, 2, "Data:");
  term::DISPOUTAT(12, 2, "Importo:");
  ui::GetList form = {ui::MakeGet(10, 12, Bind(&name), "name", "@!"),
                      ui::MakeGet(11, 12, Bind(&date), "date"),
                      ui::MakeGet(12, 12, Bind(&amount), "amount", "9999.99")};
  for (const ui::GetRef& g : form) {
    g->Display();
  }
  term::SETKEY(term::key::kF10, base::MakeBlock([](auto) {
                 const int ctrl_w[] = {term::key::kCtrlW};
                 term::KeyboardCodes(ctrl_w);
                 return base::Value(true);
               }));
  term::SETCURSOR(1);
  const bool updated = ui::READMODAL(form);
  Show(32, "[FORM name=" + base::TRIM(name.text()) + " date=" + base::DTOC(date.date()) +
               " amount=" + base::STR(amount.number(), 7, 2) + " last=" +
               std::to_string(term::LASTKEY()) + " updated=" + (updated ? "T" : "F") + "]");
  Show(34, "Esc per uscire");
  while (term::INKEY(0) != term::key::kEsc) {
  }
  base::Quit(0);
}
