// BY: the end-of-program screen.
#include "lib/str/by.h"

#include <string>

#include "lib/win/alert.h"
#include "rt/base/lifecycle.h"
#include "rt/term/terminal.h"

namespace tavix::lib::str {

namespace term = rt::term;

// Only a message with at least one non-blank character goes to ALERT, so "" and all-blank messages
// never wait for a key.
void BY(std::string_view message) {
  if (message.find_first_not_of(' ') != std::string_view::npos) {
    win::ALERT(rt::base::Value(message));
  }
  // Clears the screen and homes the cursor before writing rows 0 to 3.
  term::CLS();
  term::SETPOS(0, 0);
  const std::string lines[] = {"Elaborazione terminata",
                               "Ricordarsi di effettuare le copie di sicurezza",
                               std::string(46, '\xC4'), ""};
  int row = 0;
  for (const std::string& line : lines) {
    term::DISPOUTAT(row++, 0, line);
  }
  // Leaves the cursor on row 4, column 0, just after the four lines.
  term::SETPOS(row, 0);
  // The exit code is whatever ERRORLEVEL holds at this point.
  rt::base::Quit(rt::base::ErrorLevel());
}

}  // namespace tavix::lib::str
