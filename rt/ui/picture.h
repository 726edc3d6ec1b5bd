// The picture engine of entry fields: how a value of each type is laid into an edit buffer
// under a picture ("@!S45 999-XX"), which buffer positions take which keys, and how the
// buffer turns back into a value. Pure: no screen, no keys; reads only settings() (date
// format, epoch) and the active code page's letter case.
#ifndef TAVIX_RT_UI_PICTURE_H_
#define TAVIX_RT_UI_PICTURE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rt/base/value.h"

namespace tavix::rt::ui {

// A picture split into its function part ("@" and letters up to the first blank) and its
// template. Function letters are case-insensitive; unknown ones are kept for TRANSFORM.
struct Picture {
  bool upper = false;            // @!  letters typed become upper case
  bool clear_first = false;      // @K  the first key typed clears the field
  bool insert_literals = false;  // @R  template literals are shown, not stored
  bool blank_zero = false;       // @Z  zero shows blank (not while editing)
  bool nines = false;            // @9  a text is edited as if its template were all 9s
  int scroll = 0;                // @S<n> shows n columns and scrolls; 0 = no scrolling
  std::string tmpl;              // the template ("" = the type's default)
};
Picture ParsePicture(std::string_view picture);

// What kind of value a field edits. kNone: a value that cannot be edited (list, evaluator,
// hash, object); such a field has no editable position.
enum class EditType : char { kText = 'C', kNumber = 'N', kDate = 'D', kLogical = 'L', kNone = 'U' };

// The edit mask of one value under one picture. Positions are 0-based buffer indexes.
//
// Buffers by type:
// - text: the value laid into the template (every position free when there is none), as
//   long as the template, or as the value when there is no template; a longer value keeps
//   its tail, which the field does not show. A NIL value edits as `nil_width` blanks.
// - number: the value formatted by the template, by default 9s shaped like its STR form
//   ("9999999999", "9999999999.99"); digits, signs and blanks go to digit positions only.
// - date: the date in the SET DATE format, its letters as digit positions.
// - logical: one position, "T"/"F" ("Y"/"N" with a Y template).
class EditMask {
 public:
  static constexpr int kNilWidth = 10;

  EditMask() = default;
  EditMask(const base::Value& value, std::string_view picture, int nil_width = kNilWidth);

  EditType type() const { return type_; }
  const Picture& picture() const { return pic_; }
  // The template per buffer position ('X' for a free text position).
  const std::string& layout() const { return layout_; }
  int size() const { return static_cast<int>(layout_.size()); }
  // Columns the field occupies on the screen: @S's width, at most size().
  int shown_width() const;

  bool Editable(int pos) const;
  // First / last editable position, -1 when there is none.
  int First() const;
  int Last() const;
  // The editable position after / before `pos`, -1 when there is none.
  int Next(int pos) const;
  int Prev(int pos) const;
  // The last position of the run of editable positions holding `pos` (insert and delete
  // shift characters only up to the next literal).
  int GroupEnd(int pos) const;
  // Index of the decimal point in a numeric buffer, -1 when it has none.
  int DecimalPoint() const { return decimal_point_; }
  // True when the first key typed clears the whole field (@K, and always for numbers).
  bool ClearsOnFirstKey() const { return pic_.clear_first || type_ == EditType::kNumber; }

  // The character stored when `c` is typed at `pos`; nullopt when the template refuses it
  // (or `pos` is not editable).
  std::optional<char> Accept(int pos, uint8_t c) const;

  // The edit buffer showing `v` (size() characters).
  std::string ToBuffer(const base::Value& v) const;
  // The value `buffer` stands for. `original` is the value the field started from: a text
  // keeps the tail beyond the buffer, a number its width. A number is negative when the
  // buffer holds "-" anywhere. A NIL original gives the text without trailing blanks.
  base::Value ToValue(std::string_view buffer, const base::Value& original) const;
  // A date buffer that is neither blank nor a valid date.
  bool BadDate(std::string_view buffer) const;
  // The buffer with every editable position blank (literals kept).
  std::string Blank() const;

  // The text shown while the field has no focus: TRANSFORM with every function of the
  // picture, padded or cut to shown_width().
  std::string Display(const base::Value& v) const;
  // With @S: the first buffer position shown while the cursor is at `cursor` (0-based).
  int FirstShown(int cursor) const;

 private:
  std::string TextBuffer(const base::Value& v) const;
  base::Value TextValue(std::string_view buffer, const base::Value& original) const;
  base::Value NumberValue(std::string_view buffer, const base::Value& original) const;

  EditType type_ = EditType::kNone;
  Picture pic_;
  std::string picture_text_;  // the picture as given, for TRANSFORM
  std::string layout_;
  std::string date_format_;
  int decimal_point_ = -1;
  bool nil_ = false;
  int nil_width_ = kNilWidth;
};

}  // namespace tavix::rt::ui

#endif  // TAVIX_RT_UI_PICTURE_H_
