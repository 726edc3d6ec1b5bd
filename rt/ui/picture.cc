// The picture engine. The edit buffer of a number comes from TRANSFORM with the template
// alone (the display-only functions @B @C @X @Z do not apply while editing); texts, dates
// and logicals are laid out here, position by position.
#include "rt/ui/picture.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "rt/base/codepage.h"
#include "rt/base/date.h"
#include "rt/base/number_format.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/base/transform.h"

namespace tavix::rt::ui {

namespace {

using base::Value;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The active code page's table is indexed by the byte itself, so any of the 256 values has an
// upper-case form.
uint8_t Upper(uint8_t c) { return base::ActiveCodePage().upper[c]; }

// A byte counts as a letter when std::isalpha says so or when the code page gives it a different
// upper or lower form, which covers accented letters of the page.
bool IsLetter(uint8_t c) {
  const base::CodePage& page = base::ActiveCodePage();
  return std::isalpha(c) != 0 || page.upper[c] != c || page.lower[c] != c;
}

// Template characters of a text that take a typed character; lower-case letters count as
// their upper-case forms.
bool IsTextPlaceholder(char t) { return t != '\0' && std::strchr("9#ANXLY!", t) != nullptr; }
// Positions holding '.', ',' or any other character are literals of a numeric template.
bool IsNumberPlaceholder(char t) { return t == '9' || t == '#' || t == '$' || t == '*'; }

// Only the placeholder letters a, n, x, l and y are raised; other lower-case characters stay
// literals, so "(999) 99x" becomes "(999) 99X".
std::string CanonicalTemplate(std::string_view tmpl) {
  std::string out(tmpl);
  for (char& c : out) {
    if (std::strchr("anxly", c) != nullptr) {
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

// "9999999999" for an integer of width 10, W nines "." D nines otherwise.
std::string DefaultNumberTemplate(const base::Number& n) {
  // A width below 1 still gives one nine; width 10 with 2 decimals gives "9999999999.99", 13
  // positions.
  std::string t(std::max<int>(n.width, 1), '9');
  if (n.dec > 0) {
    t += '.';
    t.append(n.dec, '9');
  }
  return t;
}

// Each d, m or y of either case becomes a digit position and separators stay, so "dd-mm-yyyy"
// becomes "99-99-9999".
std::string DateTemplate(std::string_view format) {
  std::string t(format);
  for (char& c : t) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    c = (l == 'd' || l == 'm' || l == 'y') ? '9' : c;
  }
  return t;
}

// What a text template character makes of a typed character.
std::optional<uint8_t> AcceptText(char t, uint8_t c) {
  const bool digit = IsDigit(c);
  // The upper-case form is used by '!', 'L' and 'Y', which store it; 'A', 'N' and 'X' keep the
  // case as typed.
  const uint8_t u = Upper(c);
  switch (t) {
    case '9':
      return digit ? std::optional<uint8_t>(c) : std::nullopt;
    case '#':
      if (digit || c == ' ' || c == '.' || c == '+' || c == '-') {
        return c;
      }
      return std::nullopt;
    case 'A':
      return IsLetter(c) ? std::optional<uint8_t>(c) : std::nullopt;
    case 'N':
      return IsLetter(c) || digit ? std::optional<uint8_t>(c) : std::nullopt;
    case '!':
      return u;
    case 'L':
      if (u == 'Y' || u == 'N' || u == 'T' || u == 'F') {
        return u;
      }
      return std::nullopt;
    case 'Y':
      return u == 'Y' || u == 'N' ? std::optional<uint8_t>(u) : std::nullopt;
    // Through Accept only 'X' reaches this branch, since Editable admits no other text template
    // character.
    default:  // X
      return c;
  }
}

}  // namespace

Picture ParsePicture(std::string_view picture) {
  Picture p;
  // Without a leading '@' the whole picture is the template and no function is set.
  if (picture.empty() || picture[0] != '@') {
    p.tmpl = CanonicalTemplate(picture);
    return p;
  }
  // The function letters end at the first blank or tab; with neither, as in "@S39", the picture
  // has no template.
  const size_t end = picture.find_first_of(" \t", 1);
  const std::string_view funcs = picture.substr(1, end == picture.npos ? picture.npos : end - 1);
  if (end != picture.npos) {
    // Only the one separating character is skipped; any further blanks become literals at the
    // front of the template.
    p.tmpl = CanonicalTemplate(picture.substr(end + 1));
  }
  for (size_t i = 0; i < funcs.size(); ++i) {
    switch (std::toupper(static_cast<unsigned char>(funcs[i]))) {
      case '!':
        p.upper = true;
        break;
      case 'K':
        p.clear_first = true;
        break;
      case 'R':
        p.insert_literals = true;
        break;
      case 'Z':
        p.blank_zero = true;
        break;
      case '9':
        p.nines = true;
        break;
      case 'S':
        // Digits right after S build the width, capped at 100000; "@!s45K" reads 4, then 45, and K
        // is taken as the next function. A bare "@S" leaves 0, which means no scrolling.
        p.scroll = 0;
        while (i + 1 < funcs.size() && IsDigit(static_cast<uint8_t>(funcs[i + 1]))) {
          p.scroll = std::min(p.scroll * 10 + (funcs[++i] - '0'), 100000);
        }
        break;
      // Unknown letters set nothing here but remain in the picture text that Display passes to
      // TRANSFORM.
      default:
        break;
    }
  }
  return p;
}

EditMask::EditMask(const Value& value, std::string_view picture, int nil_width)
    : pic_(ParsePicture(picture)), picture_text_(picture), nil_width_(std::max(nil_width, 1)) {
  switch (value.type()) {
    case base::Type::kNil:
    case base::Type::kText:
    case base::Type::kMemo: {
      type_ = EditType::kText;
      nil_ = value.IsNil();
      // A NIL value is laid out as nil_width_ free positions; a text value gets as many positions
      // as it has characters.
      const size_t len = nil_ ? static_cast<size_t>(nil_width_) : value.text().size();
      // @9 wins over any template and makes every position a digit position; otherwise a template
      // fixes the buffer length whatever the value's length.
      if (pic_.nines) {
        layout_.assign(len, '9');
      } else if (!pic_.tmpl.empty()) {
        layout_ = pic_.tmpl;
      } else {
        layout_.assign(len, pic_.upper ? '!' : 'X');
      }
      break;
    }
    case base::Type::kNumber:
      type_ = EditType::kNumber;
      layout_ = pic_.tmpl.empty() ? DefaultNumberTemplate(value.number()) : pic_.tmpl;
      // The first '.' of the layout marks the decimal point; for "9999.99" it is index 4, and it
      // stays -1 without one.
      if (const size_t dp = layout_.find('.'); dp != layout_.npos) {
        decimal_point_ = static_cast<int>(dp);
      }
      break;
    case base::Type::kDate:
      type_ = EditType::kDate;
      date_format_ = base::settings().date_format().substr(0, 10);
      layout_ = DateTemplate(date_format_);
      break;
    case base::Type::kLogical:
      type_ = EditType::kLogical;
      // A logical field always has one position, shown as Y/N only when the template starts with
      // 'Y'.
      layout_.assign(1, (!pic_.tmpl.empty() && pic_.tmpl[0] == 'Y') ? 'Y' : 'L');
      break;
    default:
      // The layout stays empty, so size() is 0 and no position is editable.
      type_ = EditType::kNone;
      break;
  }
}

int EditMask::shown_width() const {
  // "@S4" over 10 positions shows 4 columns; "@S10" over "abc" shows only 3.
  return pic_.scroll > 0 ? std::min(pic_.scroll, size()) : size();
}

bool EditMask::Editable(int pos) const {
  // Out-of-range positions are simply not editable, which lets Next, Prev and GroupEnd probe one
  // step past either end.
  if (pos < 0 || pos >= size()) {
    return false;
  }
  const char t = layout_[static_cast<size_t>(pos)];
  switch (type_) {
    case EditType::kText:
      return IsTextPlaceholder(t);
    case EditType::kNumber:
      return IsNumberPlaceholder(t);
    case EditType::kDate:
      return t == '9';
    case EditType::kLogical:
      return true;
    case EditType::kNone:
      return false;
  }
  return false;
}

int EditMask::First() const { return Next(-1); }
int EditMask::Last() const { return Prev(size()); }

int EditMask::Next(int pos) const {
  for (int p = pos + 1; p < size(); ++p) {
    if (Editable(p)) {
      return p;
    }
  }
  return -1;
}

int EditMask::Prev(int pos) const {
  // The start is clamped to size(), which is how Last() can call Prev(size()).
  for (int p = std::min(pos, size()) - 1; p >= 0; --p) {
    if (Editable(p)) {
      return p;
    }
  }
  return -1;
}

int EditMask::GroupEnd(int pos) const {
  int end = pos;
  // The run is counted from `pos` onward only; if the next position is a literal the result is
  // `pos` itself. Under "9999.99", GroupEnd(1) is 3.
  while (Editable(end + 1)) {
    ++end;
  }
  return end;
}

std::optional<char> EditMask::Accept(int pos, uint8_t c) const {
  if (!Editable(pos)) {
    return std::nullopt;
  }
  const char t = layout_[static_cast<size_t>(pos)];
  const bool digit = IsDigit(c);
  const bool sign = c == '+' || c == '-';
  std::optional<uint8_t> out;
  switch (type_) {
    case EditType::kText:
      out = AcceptText(t, c);
      if (out && pic_.upper) {
        out = Upper(*out);
      }
      break;
    case EditType::kNumber:
      // Digits and signs go to any digit position; a blank only to '#', '$' or '*' positions,
      // never to '9'.
      if (digit || sign || (c == ' ' && t != '9')) {
        out = c;
      }
      break;
    case EditType::kDate:
      if (digit) {
        out = c;
      }
      break;
    case EditType::kLogical: {
      const uint8_t u = Upper(c);
      const bool yes = u == 'Y' || u == 'T';
      if (yes || u == 'N' || u == 'F') {
        // Y or T means yes; the stored letter follows the template, so 'y' typed under L stores
        // 'T' and 't' under Y stores 'Y'.
        out = t == 'Y' ? (yes ? 'Y' : 'N') : (yes ? 'T' : 'F');
      }
      break;
    }
    case EditType::kNone:
      break;
  }
  return out ? std::optional<char>(static_cast<char>(*out)) : std::nullopt;
}

std::string EditMask::Blank() const {
  std::string b = layout_;
  for (int p = 0; p < size(); ++p) {
    // The date layout "99-99-9999" blanks to "  -  -    ".
    b[static_cast<size_t>(p)] = Editable(p) ? ' ' : layout_[static_cast<size_t>(p)];
  }
  return b;
}

std::string EditMask::TextBuffer(const Value& v) const {
  const std::string s = v.IsText() ? v.text() : std::string();
  std::string out;
  size_t si = 0;
  for (int k = 0; k < size(); ++k) {
    const char t = layout_[static_cast<size_t>(k)];
    if (!IsTextPlaceholder(t)) {
      // Without @R each literal also uses up one value character, so "ab12" under "XX-99" gives
      // "ab-2 "; with @R it gives "ab-12".
      out.push_back(t);  // a literal: shown, and without @R it covers a character
      si += pic_.insert_literals ? 0 : 1;
      continue;
    }
    // A value shorter than the template is padded with blanks, and a longer one keeps its tail out
    // of the buffer.
    uint8_t c = si < s.size() ? static_cast<uint8_t>(s[si]) : ' ';
    ++si;
    if (t == '!' || pic_.upper) {
      c = Upper(c);
    }
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string EditMask::ToBuffer(const Value& v) const {
  switch (type_) {
    case EditType::kText:
      return TextBuffer(v);
    case EditType::kNumber: {
      // A value that is not a number is shown as a blank buffer.
      if (!v.IsNumber()) {
        return Blank();
      }
      // TRANSFORM gets only the layout, not the picture's functions, so @Z and the like do not
      // shape the edit buffer; a failed format falls back to blanks and the result is padded or
      // cut to the layout length.
      std::string out = base::TRANSFORM(v, layout_).value_or(Blank());
      out.resize(layout_.size(), ' ');
      return out;
    }
    case EditType::kDate:
      // A value that is not a date is formatted as the empty date, which gives the blank date
      // buffer.
      return base::FormatDate(v.IsDate() ? v.date() : base::Date{}, date_format_);
    case EditType::kLogical: {
      const bool b = v.IsLogical() && v.logical();
      return layout_ == "Y" ? (b ? "Y" : "N") : (b ? "T" : "F");
    }
    case EditType::kNone:
      break;
  }
  return {};
}

Value EditMask::TextValue(std::string_view buffer, const Value& original) const {
  std::string out;
  size_t consumed = 0;
  for (int k = 0; k < size() && k < static_cast<int>(buffer.size()); ++k) {
    // Under @R literal positions are not part of the value and are skipped; without @R they are
    // stored in place of value characters.
    if (pic_.insert_literals && !IsTextPlaceholder(layout_[static_cast<size_t>(k)])) {
      continue;
    }
    out.push_back(buffer[static_cast<size_t>(k)]);
    ++consumed;
  }
  // A NIL original has no tail; its buffer becomes text with trailing blanks removed, so "abc
  // " gives "abc".
  if (nil_) {
    return Value(base::RTRIM(out));
  }
  // Characters of the original beyond what the buffer supplied are appended: "abcdef" under "XXX"
  // edited to "xyz" becomes "xyzdef".
  if (original.IsText() && original.text().size() > consumed) {
    out += original.text().substr(consumed);
  }
  return Value(std::move(out));
}

Value EditMask::NumberValue(std::string_view buffer, const Value& original) const {
  std::string digits;
  bool negative = false;
  // Only digits are kept, plus a '.' exactly at the template's decimal point; a '-' or '('
  // anywhere makes the result negative and all other characters are dropped, so "12-3      " reads
  // as -123.
  for (size_t k = 0; k < buffer.size(); ++k) {
    const uint8_t c = static_cast<uint8_t>(buffer[k]);
    if (IsDigit(c)) {
      digits.push_back(static_cast<char>(c));
    } else if (c == '.' && static_cast<int>(k) == decimal_point_) {
      digits.push_back('.');
    } else if (c == '-' || c == '(') {
      negative = true;
    }
  }
  int dec = 0;
  // The decimals are the digit positions after the decimal point: 2 for "9999.99", 0 when there is
  // no point.
  for (int k = decimal_point_ + 1; decimal_point_ >= 0 && k < size(); ++k) {
    dec += IsNumberPlaceholder(layout_[static_cast<size_t>(k)]) ? 1 : 0;
  }
  // A buffer with no digits reads as 0.
  const base::Number parsed = base::VAL(digits.empty() ? "0" : digits);
  // The width comes from the original number, or 10 when the original was not a number.
  const int width = original.IsNumber() ? original.number().width : 10;
  // An integer result is kept only when the template has no decimals and VAL returned an integer.
  if (dec == 0 && parsed.is_int) {
    return Value(base::Number::SizedInt(negative ? -parsed.i : parsed.i, width));
  }
  const double d = parsed.AsDouble();
  return Value(base::Number::Sized(negative ? -d : d, width, dec));
}

Value EditMask::ToValue(std::string_view buffer, const Value& original) const {
  switch (type_) {
    case EditType::kText:
      return TextValue(buffer, original);
    case EditType::kNumber:
      return NumberValue(buffer, original);
    case EditType::kDate:
      // A blank date buffer gives the empty date rather than going through ParseDate.
      if (buffer == Blank()) {
        return Value(base::Date{});
      }
      return Value(base::ParseDate(buffer, date_format_, base::settings().epoch));
    case EditType::kLogical:
      return Value(!buffer.empty() && (buffer[0] == 'T' || buffer[0] == 'Y'));
    case EditType::kNone:
      break;
  }
  // A kNone field returns the original value unchanged.
  return original;
}

bool EditMask::BadDate(std::string_view buffer) const {
  // A blank buffer is never bad; anything else is bad when ParseDate returns an empty date, as for
  // "30-02-2024".
  return type_ == EditType::kDate && buffer != Blank() &&
         base::ParseDate(buffer, date_format_, base::settings().epoch).empty();
}

std::string EditMask::Display(const Value& v) const {
  std::string text;
  // A NIL field always shows blanks; otherwise the full picture text with all its functions goes
  // to TRANSFORM, and a failed format shows blanks.
  if (!nil_ && type_ != EditType::kNone) {
    text = base::TRANSFORM(v, picture_text_).value_or(std::string());
  }
  text.resize(static_cast<size_t>(shown_width()), ' ');
  return text;
}

int EditMask::FirstShown(int cursor) const {
  const int w = shown_width();
  const int n = size();
  if (w >= n) {
    return 0;
  }
  const int p = cursor + 1;  // the rule is stated 1-based
  // Narrow windows (up to 8 columns) put the cursor near the middle; wider ones keep it four
  // columns from the right edge. With 20 positions and width 6, cursor 10 gives p 11 and first 8,
  // index 7; with width 10, cursor 19 gives 14, clamped to 11, index 10.
  const int first = w <= 8 ? p - w / 2 : p - w + 4;
  return std::clamp(first, 1, n - w + 1) - 1;
}

}  // namespace tavix::rt::ui
