// Display utilities: value to text, text breaking, comma lists, the tone signal.
#include "lib/win/display.h"

#include <algorithm>
#include <cstddef>

#include "lib/win/tones.h"
#include "rt/base/date.h"
#include "rt/base/number_format.h"
#include "rt/base/text.h"
#include "rt/term/terminal.h"

namespace tavix::lib::win {

namespace base = rt::base;

namespace {

// The soft carriage return (141) ends a memo line only when an LF follows, as CR LF does.
constexpr char kSoftCr = '\x8D';

// The program-wide state of STRBRK.
struct BreakState {
  // STRBRK keeps this text and its cursor between calls and replaces them only when it is given a
  // new text.
  std::string text;
  size_t position = 0;  // 0-based offset of the next piece
  int width = 0;
};

// The function-local static gives every STRBRK call the same instance.
BreakState& break_state() {
  static BreakState s;
  return s;
}

// True when a line ends at `i` of `memo`; `skip` is set to the bytes the line end takes.
bool LineEndAt(std::string_view memo, size_t i, size_t* skip) {
  char c = memo[i];
  // A CR or soft CR without a following LF is not a line end, so MemoFirstLine copies it as an
  // ordinary character.
  bool lf_follows = i + 1 < memo.size() && memo[i + 1] == '\n';
  if ((c == '\r' || c == kSoftCr) && lf_follows) {
    *skip = 2;
    return true;
  }
  if (c == '\n') {
    *skip = 1;
    return true;
  }
  return false;
}

}  // namespace

std::string MemoFirstLine(std::string_view memo, int width, int tab_size, bool wrap) {
  // A width below 1 gives an empty, unpadded line.
  if (width < 1) {
    return "";
  }
  const size_t w = static_cast<size_t>(width);
  std::string line;
  for (size_t i = 0; i < memo.size() && line.size() < w; ++i) {
    size_t skip = 0;
    if (LineEndAt(memo, i, &skip)) {
      break;
    }
    if (memo[i] == '\t' && tab_size > 0) {
      // Example with tab size 4: at line size 3 the next stop is 4, and at size 4 it is 8. The
      // stop is clamped to the width, so a tab never overfills the line.
      size_t stop = (line.size() / tab_size + 1) * tab_size;
      line.resize(std::min(stop, w), ' ');
      continue;
    }
    line.push_back(memo[i]);
    // If the character after a full line is a blank or a line end, the line is kept whole ("ab cd
    // ef" at width 5 gives "ab cd").
    if (line.size() == w && wrap && i + 1 < memo.size() && memo[i + 1] != ' ' &&
        !LineEndAt(memo, i + 1, &skip)) {
      // The line is full in the middle of a word: the word moves to the next line when a
      // blank came before it.
      size_t blank = line.find_last_of(' ');
      // Blanks written by a tab count here too. "abc\tdefgh" at width 6 reaches "abc def", cuts
      // after the tab blank and gives "abc   ". With no blank the word is cut at the width.
      if (blank != std::string::npos) {
        line.resize(blank + 1);
      }
      break;
    }
  }
  line.resize(w, ' ');
  return line;
}

std::string VAR2STR(const base::Value& value) {
  switch (value.type()) {
    case base::Type::kLogical:
      return value.logical() ? ".t." : ".f.";
    case base::Type::kDate:
      return base::DTOC(value.date());
    case base::Type::kNumber:
      // STR right-aligns, and RTRIM removes only the trailing blanks, so 5 shows as nine blanks
      // and "5".
      return base::RTRIM(base::STR(value.number()));
    case base::Type::kText:
      return value.text();
    case base::Type::kMemo:
      return base::UPPER(MemoFirstLine(value.text(), 10, 4, true));
    case base::Type::kList:
      return "<array[" + std::to_string(value.list()->items.size()) + "]>";
    default:
      return std::string("<undefined ") + value.TypeLetter() + ">";
  }
}

std::string VARTRIM(const base::Value& value) { return base::ALLTRIM(VAR2STR(value)); }

std::string VARTRIMB(const base::Value& value) { return VARTRIM(value) + " "; }

std::string STRBRK(std::optional<std::string_view> text, std::optional<int> width) {
  BreakState& s = break_state();
  if (text) {
    s.text = std::string(*text);
    s.position = 0;
  }
  if (width) {
    s.width = *width;
  }
  // Both the bad-width case and the finished-text case return without moving the position, so
  // later calls keep giving "".
  if (s.width < 1 || s.position >= s.text.size()) {
    return "";
  }
  const size_t w = static_cast<size_t>(s.width);
  std::string_view rest = std::string_view(s.text).substr(s.position);
  // Moving the position to the end makes every later call give "".
  if (rest.size() <= w) {
    s.position = s.text.size();
    return std::string(rest);
  }
  // The window is width + 1 long, so a blank just past the width still breaks. "abc   def" at
  // width 4 sees "abc  ", breaks after its blank at offset 4 and takes 5 characters.
  std::string_view window = rest.substr(0, w + 1);
  size_t blank = window.find_last_of(' ');
  size_t take = blank == std::string_view::npos ? w : blank + 1;
  s.position += take;
  return std::string(rest.substr(0, take));
}

std::vector<std::string> LIST2ARRAY(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == separator) {
      parts.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // This runs even when the text ends in a separator or is empty, so "a," gives {"a", ""}.
  parts.emplace_back(text.substr(start));
  return parts;
}

std::string ARRAY2LIST(const std::vector<std::string>& parts, char separator) {
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      joined.push_back(separator);
    }
    // Removing separators inside a part keeps LIST2ARRAY from splitting the joined text into more
    // parts than were given.
    for (char c : parts[i]) {
      if (c != separator) {
        joined.push_back(c);
      }
    }
  }
  return joined;
}

bool BEEP(int count) {
  // A count of zero or below sounds nothing and still returns true.
  for (int i = 0; i < count; ++i) {
    rt::term::TONE(tone::kBeep);
  }
  return true;
}

}  // namespace tavix::lib::win
