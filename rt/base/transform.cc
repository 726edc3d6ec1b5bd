// TRANSFORM. Numbers are formatted once through the digit generator with the size and
// decimals the template's digit positions give, then merged into the template character by
// character; texts and logicals walk the template; dates use their DTOC form.
#include "rt/base/transform.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "rt/base/codepage.h"
#include "rt/base/date.h"
#include "rt/base/number_format.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"

namespace tavix::rt::base {

namespace {

struct Picture {
  bool upper = false;        // @!
  bool left = false;         // @B
  bool credit = false;       // @C
  bool debit = false;        // @X
  bool paren_first = false;  // @(
  bool paren_near = false;   // @)
  bool date = false;         // @D
  bool european = false;     // @E
  bool zero_fill = false;    // @L, @0
  bool insert = false;       // @R
  bool blank_zero = false;   // @Z
  size_t width = 0;          // @S<n>; 0 = no limit
  std::string_view tmpl;
};

constexpr std::pair<char, bool Picture::*> kFunctionFlags[] = {
    {'!', &Picture::upper},     {'B', &Picture::left},        {'C', &Picture::credit},
    {'X', &Picture::debit},     {'(', &Picture::paren_first}, {')', &Picture::paren_near},
    {'D', &Picture::date},      {'E', &Picture::european},    {'L', &Picture::zero_fill},
    {'0', &Picture::zero_fill}, {'R', &Picture::insert},      {'Z', &Picture::blank_zero},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsDigitPosition(char c) { return c == '9' || c == '#' || c == '$' || c == '*'; }

// Function letters run to the first blank or TAB; the blank is dropped and the rest is the
// template. Unknown letters are ignored.
Picture ParsePicture(std::string_view pic) {
  Picture p;
  if (pic.empty() || pic[0] != '@') {
    p.tmpl = pic;
    return p;
  }
  const size_t end = pic.find_first_of(" \t", 1);
  const std::string_view funcs = pic.substr(1, end == pic.npos ? pic.npos : end - 1);
  p.tmpl = end == pic.npos ? std::string_view() : pic.substr(end + 1);
  for (size_t i = 0; i < funcs.size(); ++i) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(funcs[i])));
    if (c == 'S') {
      p.width = 0;
      while (i + 1 < funcs.size() && IsDigit(funcs[i + 1])) {
        p.width = std::min<size_t>(p.width * 10 + static_cast<size_t>(funcs[++i] - '0'), 1000000);
      }
    }
    for (const auto& [letter, flag] : kFunctionFlags) {
      if (c == letter) {
        p.*flag = true;
      }
    }
  }
  return p;
}

// @B and @S, common to every type.
std::string Finish(std::string out, const Picture& p) {
  if (p.left) {
    const size_t blanks = std::min(out.find_first_not_of(' '), out.size());
    out.erase(0, blanks);
    out.append(blanks, ' ');
  }
  if (p.width > 0 && out.size() > p.width) {
    out.resize(p.width);
  }
  return out;
}

// ---- Numbers ----

Number Abs(const Number& n) {
  Number a = n;
  if (!n.is_int) {
    a.d = -n.d;
  } else if (n.i == std::numeric_limits<int64_t>::min()) {
    a.is_int = false;
    a.d = -static_cast<double>(n.i);
  } else {
    a.i = -n.i;
  }
  return a;
}

// The formatted digits `f` laid into the template. A "," between digits shows as ","; next
// to blanks or asterisks it repeats them, and a "-" before it moves right into it.
std::string MergeNumber(std::string_view tmpl, const std::string& f, int dec, bool european) {
  size_t last_digit = 0;
  for (size_t k = 0; k < tmpl.size(); ++k) {
    last_digit = IsDigitPosition(tmpl[k]) ? k : last_digit;
  }
  std::string out;
  out.reserve(tmpl.size());
  size_t fi = 0;
  bool point = false;
  for (size_t k = 0; k < tmpl.size(); ++k) {
    const char t = tmpl[k];
    if (IsDigitPosition(t)) {
      const char c = f[fi++];
      out.push_back((t == '$' || t == '*') && c == ' ' ? t : c);
    } else if (t == '.') {
      if (!point && dec > 0) {
        ++fi;  // the point of the formatted digits
      }
      point = true;
      out.push_back(european ? ',' : '.');
    } else if (t == ',' && k > 0 && k < last_digit) {
      char& prev = out.back();
      if (IsDigit(prev)) {
        out.push_back(european ? '.' : ',');
      } else if (prev == '-') {
        prev = ' ';
        out.push_back('-');
      } else {
        out.push_back(prev);
      }
    } else {
      out.push_back(t);
    }
  }
  return out;
}

// @L: leading blanks become "0", a minus sign goes to the front.
void ZeroFill(std::string& out) {
  const size_t blanks = std::min(out.find_first_not_of(' '), out.size());
  if (blanks < out.size() && out[blanks] == '-') {
    out[0] = '-';
    std::fill(out.begin() + 1, out.begin() + static_cast<std::ptrdiff_t>(blanks) + 1, '0');
  } else {
    std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(blanks), '0');
  }
}

// @( puts "(" on the first position, @) just before the first non-blank; when that position
// held a digit, the digits no longer fit and become asterisks.
void Parenthesize(std::string& out, bool first_position) {
  if (out.empty()) {
    return;
  }
  size_t pos = 0;
  if (!first_position) {
    const size_t nb = out.find_first_not_of(' ');
    pos = (nb == out.npos || nb == 0) ? 0 : nb - 1;
  }
  if (IsDigit(out[pos])) {
    std::replace_if(out.begin(), out.end(), IsDigit, '*');
  }
  out[pos] = '(';
  out.push_back(')');
}

std::string TransformNumber(const Number& n, const Picture& p) {
  const bool negative = n.AsDouble() < 0;
  const bool parens = p.paren_first || p.paren_near;
  const Number v = negative && (parens || p.debit) ? Abs(n) : n;
  int size = 0;
  int dec = 0;
  bool point = false;
  for (char t : p.tmpl) {
    if (IsDigitPosition(t)) {
      ++size;
      dec += point ? 1 : 0;
    } else if (t == '.') {
      point = true;
    }
  }
  std::string out;
  if (size == 0) {
    out = DisplayNumberText(v);
    if (p.european) {
      std::replace(out.begin(), out.end(), '.', ',');
    }
  } else {
    out = MergeNumber(p.tmpl, FormatNumber(v, size + (dec > 0 ? 1 : 0), dec), dec, p.european);
  }
  if (p.zero_fill) {
    ZeroFill(out);
  }
  if (negative && parens) {
    Parenthesize(out, p.paren_first);
  }
  if (p.credit && n.AsDouble() > 0) {
    out += " CR";
  }
  if (p.debit && negative) {
    out += " DB";
  }
  if (p.blank_zero && n.IsZero()) {
    out.assign(out.size(), ' ');
  }
  return Finish(std::move(out), p);
}

// ---- Texts, logicals, dates ----

bool IsTextPlaceholder(char t) { return t != '\0' && std::strchr("9#AaNnXxLl!Yy", t) != nullptr; }

char ApplyPlaceholder(char t, char c) {
  if (t == '!') {
    return static_cast<char>(ActiveCodePage().upper[static_cast<uint8_t>(c)]);
  }
  if (t == 'Y' || t == 'y') {
    return (c == 't' || c == 'T' || c == 'y' || c == 'Y') ? 'Y' : 'N';
  }
  return c;
}

// Without `insert`, text and template advance together and literals replace characters;
// with it, literals are inserted and the template is filled to its end.
std::string MergeText(std::string_view s, std::string_view tmpl, bool insert) {
  std::string out;
  if (insert) {
    size_t si = 0;
    for (char t : tmpl) {
      if (!IsTextPlaceholder(t)) {
        out.push_back(t);
      } else {
        out.push_back(si < s.size() ? ApplyPlaceholder(t, s[si++]) : ' ');
      }
    }
    return out;
  }
  const size_t n = std::min(s.size(), tmpl.size());
  for (size_t k = 0; k < n; ++k) {
    out.push_back(IsTextPlaceholder(tmpl[k]) ? ApplyPlaceholder(tmpl[k], s[k]) : tmpl[k]);
  }
  return out;
}

bool IsDateLetter(char c) {
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c == 'd' || c == 'm' || c == 'y';
}

// The current date format in day-month-year order, with its separators and year length.
std::string EuropeanFormat() {
  const std::string_view f = std::string_view(settings().date_format()).substr(0, 10);
  std::string seps;
  size_t year = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (!IsDateLetter(f[i])) {
      seps.push_back(f[i]);
    } else if (year == 0 && (f[i] == 'y' || f[i] == 'Y')) {
      while (i + year < f.size() && (f[i + year] == 'y' || f[i + year] == 'Y')) {
        ++year;
      }
    }
  }
  std::string out;
  out.reserve(10);
  out.append(2, 'd');
  if (!seps.empty()) {
    out.push_back(seps[0]);
  }
  out.append(2, 'm');
  if (seps.size() > 1) {
    out.push_back(seps[1]);
  }
  out.append(year, 'y');
  return out;
}

std::string TransformText(std::string_view s, const Picture& p) {
  std::string date_template;
  std::string_view tmpl = p.tmpl;
  if (p.date || p.european) {
    date_template = p.european ? EuropeanFormat() : settings().date_format().substr(0, 10);
    for (char& c : date_template) {
      c = IsDateLetter(c) ? '9' : c;
    }
    tmpl = date_template;
  }
  std::string out = tmpl.empty() ? std::string(s) : MergeText(s, tmpl, p.insert);
  if (p.upper) {
    out = UPPER(out);
  }
  if (p.blank_zero) {
    out.assign(out.size(), ' ');
  }
  return Finish(std::move(out), p);
}

// The first Y gives Y/N, the first L or # gives T/F; without @R only the first template
// character counts.
std::string TransformLogical(bool b, const Picture& p) {
  std::string out;
  const std::string_view tmpl = p.insert ? p.tmpl : p.tmpl.substr(0, 1);
  bool yes_no_done = false;
  bool true_false_done = false;
  for (char t : tmpl) {
    if ((t == 'Y' || t == 'y') && !yes_no_done) {
      out.push_back(b ? 'Y' : 'N');
      yes_no_done = true;
    } else if ((t == 'L' || t == 'l' || t == '#') && !true_false_done) {
      out.push_back(b ? 'T' : 'F');
      true_false_done = true;
    } else {
      out.push_back(t);
    }
  }
  if (tmpl.empty()) {
    out.assign(1, b ? 'T' : 'F');
  }
  if (p.upper) {
    out = UPPER(out);
  }
  if (p.blank_zero) {
    out.assign(out.size(), ' ');
  }
  return Finish(std::move(out), p);
}

// The DTOC form (@E: day-month-year); a template only counts with @R, which lays the date
// text into it like a text.
std::string TransformDate(Date d, const Picture& p) {
  std::string out = p.european ? FormatDate(d, EuropeanFormat()) : DTOC(d);
  if (p.insert && !p.tmpl.empty()) {
    out = MergeText(out, p.tmpl, true);
  }
  if (p.blank_zero) {
    out.assign(out.size(), ' ');
  }
  if (p.width > 0 && out.size() > p.width) {
    out.resize(p.width);
  }
  return out;
}

}  // namespace

std::optional<std::string> TRANSFORM(const Value& v, std::string_view picture) {
  const Picture p = ParsePicture(picture);
  switch (v.type()) {
    case Type::kNumber:
      return TransformNumber(v.number(), p);
    case Type::kText:
    case Type::kMemo:
      return TransformText(v.text(), p);
    case Type::kLogical:
      return TransformLogical(v.logical(), p);
    case Type::kDate:
      return TransformDate(v.date(), p);
    default:
      return std::nullopt;
  }
}

}  // namespace tavix::rt::base
