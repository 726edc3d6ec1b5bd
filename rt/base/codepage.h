// Code pages: the active single-byte code page (cp437, id "EN", by default), the table of
// each page from byte to Unicode for display and for UTF-8 conversion, the letter-case maps
// UPPER and LOWER use, and the catalogue of pages the program can offer. The tables other
// than cp437 come from the C library's converters and are built at first use; a page whose
// table the system lacks is not offered.
#ifndef TAVIX_RT_BASE_CODEPAGE_H_
#define TAVIX_RT_BASE_CODEPAGE_H_

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavix::rt::base {

struct CodePage {
  std::string id;        // the runtime's identifier ("EN", "IT850", "UTF8" ...)
  std::string table_id;  // the character table it uses ("cp437", "cp850", "iso8859-1b" ...)
  // Unicode code point of every byte. A byte the table assigns no character (and every
  // control byte) carries the cp437 glyph of its position (☺ ☻ ♥ ... ⌂), so that it is drawn
  // as on the console.
  std::array<char32_t, 256> to_unicode{};
  // The bytes whose glyph is borrowed from cp437 that way (cp437's own control glyphs are not).
  std::bitset<256> borrowed;
  // Letter case of every byte (the byte itself when it has no other case). "EN" and "UTF8"
  // change only ASCII letters; other pages pair the letters their table holds.
  std::array<uint8_t, 256> upper{};
  std::array<uint8_t, 256> lower{};
  // The UTF8 page: texts are UTF-8; single bytes that are not UTF-8 show as cp437.
  bool utf8 = false;
  // The page's number for screen cells: 0 for cp437 ("EN"), the catalogue counts from 1.
  uint8_t ordinal = 0;
};

// The cp437 page ("EN").
const CodePage& Cp437();

// The page in force for display, conversions and letter case.
const CodePage& ActiveCodePage();
// HB_CDPSELECT: selects a page by id and returns the previous id; an unknown id changes
// nothing and returns the current id.
std::string SelectCodePage(std::string_view id);
// HB_CDPLIST: the ids of every page offered, in ascending order.
std::vector<std::string> CodePageList();
// The ids of the catalogue whose character table this system lacks (not offered).
std::vector<std::string> UnavailableCodePages();
// The page with this id (exact, upper case), or nullptr. The page lives for the whole run.
const CodePage* FindCodePage(std::string_view id);
// HB_CDPUNIID: the character table id of a page ("cp437", "iso8859-1b"); "" when unknown.
std::string CodePageTableId(std::string_view id);
// The page with this ordinal; cp437 for an ordinal no page has.
const CodePage& CodePageByOrdinal(uint8_t ordinal);

// The character a screen cell holding `byte` shows under `page`: the page's character, except
// that under the UTF8 page a byte above 127, which alone is no UTF-8 character, shows as the
// replacement character U+FFFD.
char32_t DisplayGlyph(const CodePage& page, uint8_t byte);

// Bytes of `page` to UTF-8.
std::string ToUtf8(std::string_view bytes, const CodePage& page = ActiveCodePage());
// UTF-8 to bytes of `page`; characters the page lacks become `missing`. Control characters
// pass unchanged.
std::string FromUtf8(std::string_view utf8, const CodePage& page = ActiveCodePage(),
                     char missing = '?');
// Appends the UTF-8 form of one code point.
void AppendUtf8(char32_t cp, std::string& out);

}  // namespace tavix::rt::base

#endif  // TAVIX_RT_BASE_CODEPAGE_H_
