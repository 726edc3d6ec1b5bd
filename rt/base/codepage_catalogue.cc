// The catalogue of code pages: 90 page ids on 30 character tables. cp437 is built in; the
// other tables are read from the C library's iconv converters the first time the catalogue is
// used, and their letter-case maps are derived from the Unicode letters each table holds.
// A table the C library cannot convert leaves its pages out of the offered list.
#include <iconv.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rt/base/codepage.h"

namespace tavix::rt::base {

namespace {

enum class Source { kBuiltIn, kIconv, kLatin1WithBoxes, kUnavailable };

struct TableSpec {
  const char* table_id;
  Source source;
  const char* iconv_name;
  const char* page_ids;  // separated by blanks
};

// In the order the code page test lists the tables.
constexpr TableSpec kTables[] = {
    {"bg-mik", Source::kIconv, "MIK", "BGMIK"},
    {"cp1125", Source::kIconv, "CP1125", "UA1125"},
    {"cp1250", Source::kIconv, "CP1250", "CSWIN HRWIN HUWIN PLWIN ROWIN SKWIN SLWIN"},
    {"cp1251", Source::kIconv, "CP1251", "BGWIN RU1251 SRWIN UA1251"},
    {"cp1252", Source::kIconv, "CP1252", "DEWIN ESWIN FRWIN ITWIN SVWIN"},
    {"cp1253", Source::kIconv, "CP1253", "ELWIN"},
    {"cp1254", Source::kIconv, "CP1254", "TRWIN"},
    {"cp1257", Source::kIconv, "CP1257", "LTWIN"},
    {"cp437", Source::kBuiltIn, nullptr, "EN EL437 IT437 SV437C UTF8"},
    {"cp737", Source::kIconv, "CP737", "EL737"},
    {"cp775", Source::kIconv, "CP775", "LT775"},
    {"cp850", Source::kIconv, "CP850",
     "DE850 DE850M ES850 ES850C ES850M FI850 FR850 FR850M IS850 IT850 IT850M NL850 NL850M "
     "PT850 SV850 SV850M"},
    {"cp852", Source::kIconv, "CP852",
     "CS852 CS852C HR852 HU852 HU852C PL852 RO852 SK852 SK852C SL852"},
    {"cp857", Source::kIconv, "CP857", "TR857"},
    {"cp860", Source::kIconv, "CP860", "PT860"},
    {"cp861", Source::kIconv, "CP861", "IS861"},
    {"cp865", Source::kIconv, "CP865", "DK865 NO865"},
    {"cp866", Source::kIconv, "CP866", "BG866 RU866 UA866"},
    {"iso646-yu", Source::kIconv, "ISO646-YU", "HR646 SL646 SR646"},
    {"iso646-yuc", Source::kUnavailable, nullptr, "SR646C"},
    {"iso8859-1", Source::kIconv, "ISO-8859-1", "DEISO ESISO ESMWIN FRISO ITISO PTISO SVISO"},
    {"iso8859-1b", Source::kLatin1WithBoxes, "ISO-8859-1", "ITISB"},
    {"iso8859-2", Source::kIconv, "ISO-8859-2", "CSISO HRISO HUISO PLISO ROISO SKISO SLISO"},
    {"iso8859-5", Source::kIconv, "ISO-8859-5", "BGISO RUISO"},
    {"iso8859-7", Source::kIconv, "ISO-8859-7", "ELISO"},
    {"iso8859-9", Source::kIconv, "ISO-8859-9", "TRISO"},
    {"kamenicky", Source::kUnavailable, nullptr, "CSKAMC SKKAMC"},
    {"koi-8", Source::kIconv, "KOI8-R", "RUKOI8"},
    {"koi-8u", Source::kIconv, "KOI8-U", "UAKOI8"},
    {"mazovia", Source::kUnavailable, nullptr, "PLMAZ"},
};

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

// The table of an iconv converter. Bytes without a character, and control bytes, borrow the
// cp437 glyph of their position.
std::optional<CodePage> TableFromIconv(const char* name) {
  iconv_t cd = iconv_open("UTF-32LE", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return std::nullopt;
  }
  CodePage p;
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[8];
    char* inp = &in;
    char* outp = reinterpret_cast<char*>(out);
    size_t in_left = 1;
    size_t out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const size_t r = iconv(cd, &inp, &in_left, &outp, &out_left);
    char32_t cp = 0;
    const bool ok = r != static_cast<size_t>(-1) && in_left == 0 && out_left == sizeof out - 4;
    if (ok) {
      cp = out[0] | (char32_t{out[1]} << 8) | (char32_t{out[2]} << 16) | (char32_t{out[3]} << 24);
    }
    if (!ok || IsControl(cp)) {
      p.to_unicode[b] = Cp437().to_unicode[b];
      p.borrowed[b] = true;
    } else {
      p.to_unicode[b] = cp;
    }
  }
  iconv_close(cd);
  return p;
}

// ISO 8859-1 with the euro sign at 128, the house at 127 and cp437's shades, box lines and
// blocks at 177-223.
std::optional<CodePage> Latin1WithBoxes(const char* name) {
  std::optional<CodePage> p = TableFromIconv(name);
  if (!p) {
    return p;
  }
  p->to_unicode[127] = 0x2302;
  p->to_unicode[128] = 0x20AC;
  p->borrowed[127] = p->borrowed[128] = false;
  for (int b = 177; b <= 223; ++b) {
    p->to_unicode[b] = Cp437().to_unicode[b];
    p->borrowed[b] = false;
  }
  return p;
}

bool InPairRange(char32_t c) {
  return (c >= 0x100 && c <= 0x137 && c != 0x130 && c != 0x131) || (c >= 0x14A && c <= 0x177);
}
bool InOddPairRange(char32_t c) { return (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E); }

// Letter pairs {lower, upper} outside the regular blocks.
constexpr std::pair<char32_t, char32_t> kOddPairs[] = {
    {0xFF, 0x178},  {0x3AC, 0x386}, {0x3AD, 0x388}, {0x3AE, 0x389}, {0x3AF, 0x38A},
    {0x3CC, 0x38C}, {0x3CD, 0x38E}, {0x3CE, 0x38F}, {0x491, 0x490},
};

// Simple upper case of the Latin, Greek and Cyrillic letters the single-byte tables hold.
char32_t UnicodeUpper(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
      (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) || (c >= 0x430 && c <= 0x44F)) {
    return c - 0x20;
  }
  if (c >= 0x450 && c <= 0x45F) {
    return c - 0x50;
  }
  if (InPairRange(c)) {
    return c & 1 ? c - 1 : c;
  }
  if (InOddPairRange(c)) {
    return c & 1 ? c : c - 1;
  }
  for (const auto& [lower, upper] : kOddPairs) {
    if (c == lower) {
      return upper;
    }
  }
  return c;
}

char32_t UnicodeLower(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
      (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F)) {
    return c + 0x20;
  }
  if (c >= 0x400 && c <= 0x40F) {
    return c + 0x50;
  }
  if (InPairRange(c)) {
    return c & 1 ? c : c + 1;
  }
  if (InOddPairRange(c)) {
    return c & 1 ? c + 1 : c;
  }
  for (const auto& [lower, upper] : kOddPairs) {
    if (c == upper) {
      return lower;
    }
  }
  return c;
}

// The byte of the page's own table that holds `cp`, or -1.
int OwnByte(const CodePage& p, char32_t cp) {
  for (int b = 0; b < 256; ++b) {
    if (p.to_unicode[b] == cp && !p.borrowed[b]) {
      return b;
    }
  }
  return -1;
}

// Pairs every letter of the table with its other case when the table holds both.
void DeriveCaseMaps(CodePage& p) {
  for (int b = 0; b < 256; ++b) {
    p.upper[b] = p.lower[b] = static_cast<uint8_t>(b);
    if (p.borrowed[b]) {
      continue;
    }
    const int up = OwnByte(p, UnicodeUpper(p.to_unicode[b]));
    const int low = OwnByte(p, UnicodeLower(p.to_unicode[b]));
    p.upper[b] = static_cast<uint8_t>(up >= 0 ? up : b);
    p.lower[b] = static_cast<uint8_t>(low >= 0 ? low : b);
  }
}

std::optional<CodePage> BuildTable(const TableSpec& t) {
  std::optional<CodePage> p;
  switch (t.source) {
    case Source::kBuiltIn:
      p = Cp437();
      break;
    case Source::kIconv:
      p = TableFromIconv(t.iconv_name);
      break;
    case Source::kLatin1WithBoxes:
      p = Latin1WithBoxes(t.iconv_name);
      break;
    case Source::kUnavailable:
      break;
  }
  if (p) {
    p->table_id = t.table_id;
    DeriveCaseMaps(*p);
  }
  return p;
}

std::vector<std::string> SplitIds(const char* ids) {
  std::vector<std::string> out;
  std::string_view s(ids);
  for (size_t i = 0; i < s.size();) {
    size_t end = std::min(s.find(' ', i), s.size());
    out.emplace_back(s.substr(i, end - i));
    i = end + 1;
  }
  return out;
}

struct Catalogue {
  std::vector<std::unique_ptr<CodePage>> pages;  // every offered page but "EN"
  std::vector<std::string> offered;              // ascending
  std::vector<std::string> unavailable;          // ascending
};

Catalogue BuildCatalogue() {
  Catalogue c;
  for (const TableSpec& t : kTables) {
    std::optional<CodePage> table = BuildTable(t);
    for (std::string& id : SplitIds(t.page_ids)) {
      if (!table) {
        c.unavailable.push_back(std::move(id));
        continue;
      }
      c.offered.push_back(id);
      if (id == "EN") {
        continue;  // the built-in page itself
      }
      auto page = std::make_unique<CodePage>(*table);
      page->id = std::move(id);
      page->ordinal = static_cast<uint8_t>(c.pages.size() + 1);
      if (page->id == "UTF8") {
        page->utf8 = true;
        page->upper = Cp437().upper;
        page->lower = Cp437().lower;
      }
      c.pages.push_back(std::move(page));
    }
  }
  std::sort(c.offered.begin(), c.offered.end());
  std::sort(c.unavailable.begin(), c.unavailable.end());
  return c;
}

const Catalogue& GetCatalogue() {
  static const Catalogue catalogue = BuildCatalogue();
  return catalogue;
}

}  // namespace

const CodePage* FindCodePage(std::string_view id) {
  if (id == "EN") {
    return &Cp437();
  }
  for (const auto& p : GetCatalogue().pages) {
    if (p->id == id) {
      return p.get();
    }
  }
  return nullptr;
}

const CodePage& CodePageByOrdinal(uint8_t ordinal) {
  const auto& pages = GetCatalogue().pages;
  if (ordinal == 0 || ordinal > pages.size()) {
    return Cp437();
  }
  return *pages[ordinal - 1u];
}

std::vector<std::string> CodePageList() { return GetCatalogue().offered; }

std::vector<std::string> UnavailableCodePages() { return GetCatalogue().unavailable; }

std::string CodePageTableId(std::string_view id) {
  const CodePage* p = FindCodePage(id);
  return p ? p->table_id : std::string();
}

}  // namespace tavix::rt::base
