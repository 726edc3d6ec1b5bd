// The end-of-program screen.
#ifndef TAVIX_LIB_STR_BY_H_
#define TAVIX_LIB_STR_BY_H_

#include <string_view>

namespace tavix::lib::str {

// Ends the program: shows `message` with ALERT unless it is empty or blank, clears the screen and
// writes from row 0 "Elaborazione terminata", "Ricordarsi di effettuare le copie di sicurezza",
// a line of 46 "─" and an empty line, then quits with the program's exit code (ERRORLEVEL).
[[noreturn]] void BY(std::string_view message = "");

}  // namespace tavix::lib::str

#endif  // TAVIX_LIB_STR_BY_H_
