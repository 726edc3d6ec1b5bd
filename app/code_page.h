// The code page test of the Language menu (CODEPAGE): the character tables the program offers,
// then every byte from 1 to 255 under each code page of a fixed list, each drawn under its own
// page so that the operator can compare the glyphs.
#ifndef TAVIX_APP_CODE_PAGE_H_
#define TAVIX_APP_CODE_PAGE_H_

#include <map>
#include <string>

#include "lib/win/window.h"

namespace tavix::app {

// Every offered code page's character table ("cp437", "iso8859-1b" ...), in ascending byte
// order, with one code page id built on it (the last one offered).
std::map<std::string, std::string> GET_LIST_OF_REAL_CODEPAGES();

// Draws the glyph list into `w`: for each code page of the list its id and the bytes 1 to 255
// in four lines, pausing for a key after every full window of pages. A page this system does
// not offer gets its id and "non disponibile" instead of the bytes. Leaves "EN" selected.
void DISPA(lib::win::WindowRecord& w);

// Runs the test in a window over the whole screen below the menu bar; leaves "EN" selected.
void CODEPAGE();

}  // namespace tavix::app

#endif  // TAVIX_APP_CODE_PAGE_H_
