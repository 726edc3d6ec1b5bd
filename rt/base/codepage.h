// Code pages: the active single-byte code page (cp437, id "EN", by default), the table of
// each page from byte to Unicode for display and for UTF-8 conversion, and the catalogue of
// pages the program can offer.
#ifndef TAVIX_RT_BASE_CODEPAGE_H_
#define TAVIX_RT_BASE_CODEPAGE_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavix::rt::base {

struct CodePage {
  std::string id;        // the runtime's identifier ("EN", "IT850", "UTF8" ...)
  std::string table_id;  // the character table it uses ("cp437", "cp850" ...)
  // Unicode code point of every byte. Bytes 0-31 and 127 carry the cp437 glyphs
  // (☺ ☻ ♥ ... ⌂) so that control bytes are drawn, as on the console.
  std::array<char32_t, 256> to_unicode{};
};

// The cp437 page ("EN").
const CodePage& Cp437();

// The page in force for display and conversions.
const CodePage& ActiveCodePage();
// HB_CDPSELECT: selects a page by id and returns the previous id; an unknown id changes
// nothing and returns the current id.
std::string SelectCodePage(std::string_view id);
// HB_CDPLIST: the ids of every page offered.
std::vector<std::string> CodePageList();
// The page with this id, or nullptr.
const CodePage* FindCodePage(std::string_view id);

// Bytes of `page` to UTF-8.
std::string ToUtf8(std::string_view bytes, const CodePage& page = ActiveCodePage());
// UTF-8 to bytes of `page`; characters the page lacks become `missing`.
std::string FromUtf8(std::string_view utf8, const CodePage& page = ActiveCodePage(),
                     char missing = '?');
// Appends the UTF-8 form of one code point.
void AppendUtf8(char32_t cp, std::string& out);

}  // namespace tavix::rt::base

#endif  // TAVIX_RT_BASE_CODEPAGE_H_
