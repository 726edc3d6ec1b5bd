// The cp437 page, the active page, and conversion between page bytes and UTF-8.
#include "rt/base/codepage.h"

namespace tavix::rt::base {

namespace {

// cp437 with the console glyphs for 0x00-0x1F and 0x7F; 0x20-0x7E are ASCII.
// clang-format off
constexpr char32_t kCp437Low[32] = {
    0x2007, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
// clang-format on
// clang-format off
constexpr char32_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
// clang-format on

CodePage MakeCp437() {
  CodePage p;
  p.id = "EN";
  p.table_id = "cp437";
  for (int b = 0; b < 256; ++b) {
    if (b < 32) {
      p.to_unicode[b] = kCp437Low[b];
    } else if (b < 127) {
      p.to_unicode[b] = static_cast<char32_t>(b);
    } else if (b == 127) {
      p.to_unicode[b] = 0x2302;
    } else {
      p.to_unicode[b] = kCp437High[b - 128];
    }
    // Under "EN" only the ASCII letters have a case.
    p.upper[b] = static_cast<uint8_t>(b >= 'a' && b <= 'z' ? b - 32 : b);
    p.lower[b] = static_cast<uint8_t>(b >= 'A' && b <= 'Z' ? b + 32 : b);
  }
  return p;
}

// The byte that shows `cp` on `page`: a character of the page's own table first, then the
// glyphs of the control bytes, then a glyph borrowed from cp437, so that text exported with
// those glyphs comes back as the same bytes.
char ByteOf(const CodePage& page, char32_t cp, char missing) {
  for (int b = 32; b < 256; ++b) {
    if (page.to_unicode[b] == cp && !page.borrowed[b]) {
      return static_cast<char>(b);
    }
  }
  for (int b = 0; b < 32; ++b) {
    if (page.to_unicode[b] == cp) {
      return static_cast<char>(b);
    }
  }
  for (int b = 32; b < 256; ++b) {
    if (page.to_unicode[b] == cp) {
      return static_cast<char>(b);
    }
  }
  return missing;
}

// Decodes the UTF-8 sequence at s[i]. Returns its length, or 0 when the bytes there are not
// a complete, well-formed sequence.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t* cp) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t extra;
  char32_t v;
  if (c < 0x80) {
    *cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
    v = c & 0x1F;
    extra = 1;
  } else if ((c & 0xF0) == 0xE0) {
    v = c & 0x0F;
    extra = 2;
  } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
    v = c & 0x07;
    extra = 3;
  } else {
    return 0;
  }
  if (i + extra >= s.size()) {
    return 0;
  }
  for (size_t k = 1; k <= extra; ++k) {
    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) {
      return 0;
    }
    v = (v << 6) | (cc & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (v < kMin[extra] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
    return 0;
  }
  *cp = v;
  return extra + 1;
}

const CodePage*& Active() {
  static const CodePage* active = &Cp437();
  return active;
}

}  // namespace

const CodePage& Cp437() {
  static const CodePage page = MakeCp437();
  return page;
}

const CodePage& ActiveCodePage() { return *Active(); }

std::string SelectCodePage(std::string_view id) {
  std::string previous = Active()->id;
  if (const CodePage* p = FindCodePage(id)) {
    Active() = p;
  }
  return previous;
}

char32_t DisplayGlyph(const CodePage& page, uint8_t byte) {
  return page.utf8 && byte >= 0x80 ? char32_t{0xFFFD} : page.to_unicode[byte];
}

void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string ToUtf8(std::string_view bytes, const CodePage& page) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    char32_t cp;
    size_t len;
    if (page.utf8 && b >= 0x80 && (len = DecodeUtf8(bytes, i, &cp)) > 0) {
      out.append(bytes.substr(i, len));  // the UTF8 page holds UTF-8 already
      i += len;
      continue;
    }
    AppendUtf8(page.to_unicode[b], out);
    ++i;
  }
  return out;
}

std::string FromUtf8(std::string_view utf8, const CodePage& page, char missing) {
  if (page.utf8) {
    return std::string(utf8);
  }
  // Every character, of one byte or more, gives one byte: the result is never longer.
  std::string out(utf8.size(), '\0');
  size_t n = 0;
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = static_cast<unsigned char>(utf8[i]);
    if (cp < 0x80) {
      ++i;
    } else if (const size_t len = DecodeUtf8(utf8, i, &cp); len != 0) {
      i += len;
    } else {
      out[n++] = missing;
      ++i;
      continue;
    }
    if (cp < 0x20 || cp == 0x7F || (cp < 0x80 && page.to_unicode[cp] == cp)) {
      out[n++] = static_cast<char>(cp);
    } else {
      out[n++] = ByteOf(page, cp, missing);
    }
  }
  out.resize(n);
  return out;
}

}  // namespace tavix::rt::base
