// The entry field. The buffer always has the mask's size; the cursor (pos_) stays on an
// editable position, so "past the end" is a flag rather than a position.
#include "rt/ui/get.h"

#include <algorithm>
#include <utility>

#include "rt/base/settings.h"
#include "rt/term/colour.h"
#include "rt/term/terminal.h"
#include "rt/ui/draw_internal.h"

namespace tavix::rt::ui {

using base::Value;

namespace {

// The default colours of a field: unselected and enhanced entries of the current setting.
std::string DefaultColour() {
  // With SET INTENSITY off, both halves take entry 0 of the current setting.
  const std::string setting = term::SETCOLOR();
  const bool intensity = base::settings().intensity;
  return term::HB_COLORINDEX(setting, intensity ? term::colour::kUnselected : 0) + "," +
         term::HB_COLORINDEX(setting, intensity ? term::colour::kEnhanced : 0);
}

}  // namespace

Get::Get(int row, int col, Value block, std::string name, std::string picture, std::string colour)
    : row_(row),
      col_(col),
      block_(std::move(block)),
      name_(std::move(name)),
      picture_(std::move(picture)) {
  // The colour is set in the body through set_colour, so an empty colour is replaced by the
  // default.
  set_colour(std::move(colour));
}

GetRef MakeGet(int row, int col, Value block, std::string name, std::string picture,
               std::string colour) {
  return std::make_shared<Get>(row, col, std::move(block), std::move(name), std::move(picture),
                               std::move(colour));
}

void Get::set_colour(std::string colour) {
  colour_ = colour.empty() ? DefaultColour() : std::move(colour);
}

uint8_t Get::Attr(bool focused) const {
  // A focused field takes entry 1 and falls back to entry 0 when entry 1 is absent; an entry that
  // does not parse takes the current attribute.
  std::string entry = term::HB_COLORINDEX(colour_, focused ? 1 : 0);
  if (entry.empty()) {
    entry = term::HB_COLORINDEX(colour_, 0);
  }
  return term::ParseColorEntry(entry).value_or(term::CurrentAttribute());
}

Value Get::VarGet() const { return block_.IsBlock() ? base::Eval(block_, {}) : Value(); }

void Get::VarPut(const Value& v) {
  if (block_.IsBlock()) {
    base::Eval(block_, {v});
  }
}

int Get::Width() const {
  // Without the focus, the mask is rebuilt from the current value, so the width follows the
  // variable's type and content.
  return has_focus_ ? mask_.shown_width() : EditMask(VarGet(), picture_, nil_width_).shown_width();
}

void Get::Display() {
  if (!has_focus_) {
    const Value v = VarGet();
    PutText(row_, col_, EditMask(v, picture_, nil_width_).Display(v), Attr(false));
    return;
  }
  // Only shown_width characters are drawn, starting at FirstShown(pos_), so a buffer wider than
  // its display scrolls. The cursor is placed relative to that first character.
  const int first = mask_.FirstShown(pos_);
  const int width = mask_.shown_width();
  term::DispBatch batch;
  PutText(row_, col_,
          std::string_view(buffer_).substr(static_cast<size_t>(first), static_cast<size_t>(width)),
          Attr(true));
  term::SETPOS(row_, col_ + pos_ - first);
}

bool Get::CanEdit() const { return EditMask(VarGet(), picture_, nil_width_).First() >= 0; }

void Get::SetFocus() {
  // The original value is captured before the mask is built, so Undo later restores the value at
  // focus time. has_focus_ must be set before Reset, which only redraws without the focus.
  original_ = VarGet();
  mask_ = EditMask(original_, picture_, nil_width_);
  has_focus_ = true;
  exit_state_ = GetExit::kNone;
  Reset();
}

void Get::KillFocus() {
  has_focus_ = false;
  clear_pending_ = false;
  past_end_ = false;
  Display();
}

Value Get::UnTransform() const {
  Value v = mask_.ToValue(buffer_, original_);
  // A "-" typed in a number sets minus_; only a positive value is negated, so zero and values
  // already negative stay as they are. Example: a buffer reading 12 with minus_ set gives -12.
  if (minus_ && v.IsNumber() && v.number().AsDouble() > 0) {
    base::Number& n = v.number();
    if (n.is_int) {
      n.i = -n.i;
    } else {
      n.d = -n.d;
    }
  }
  return v;
}

void Get::Assign() {
  if (has_focus_) {
    VarPut(UnTransform());
  }
}

void Get::Undo() {
  if (has_focus_) {
    VarPut(original_);
    Reset();
  }
}

void Get::Reset() {
  if (!has_focus_) {
    Display();
    return;
  }
  // The buffer is reloaded from the variable as it is now, not from original_.
  buffer_ = mask_.ToBuffer(VarGet());
  pos_ = std::max(mask_.First(), 0);
  changed_ = false;
  minus_ = false;
  rejected_ = false;
  past_end_ = false;
  clear_pending_ = mask_.ClearsOnFirstKey();
  Display();
}

void Get::UpdateBuffer() {
  if (has_focus_) {
    const Value v = VarGet();
    // The mask is rebuilt only when the value's edit type changed, and only then does the cursor
    // go back to the first position; with the same type, pos_ stays.
    if (EditMask(v, picture_, nil_width_).type() != mask_.type()) {
      mask_ = EditMask(v, picture_, nil_width_);
      pos_ = std::max(mask_.First(), 0);
    }
    buffer_ = mask_.ToBuffer(v);
    minus_ = false;
  }
  Display();
}

bool Get::BadDate() const { return has_focus_ && mask_.BadDate(buffer_); }

void Get::Changed() {
  changed_ = true;
  clear_pending_ = false;
}

void Get::Type(uint8_t c, bool insert) {
  if (!has_focus_ || mask_.First() < 0) {
    return;
  }
  const std::optional<char> accepted = mask_.Accept(pos_, c);
  rejected_ = !accepted.has_value();
  if (rejected_) {
    return;
  }
  // The clear happens only after the character is accepted, so a refused first key leaves the
  // buffer intact.
  if (clear_pending_) {
    buffer_ = mask_.Blank();
    minus_ = false;
  }
  if (insert) {
    // Insert shifts the characters from the cursor to the group's end one place right; the group's
    // last character is lost.
    const int end = mask_.GroupEnd(pos_);
    for (int p = end; p > pos_; --p) {
      buffer_[static_cast<size_t>(p)] = buffer_[static_cast<size_t>(p - 1)];
    }
  }
  buffer_[static_cast<size_t>(pos_)] = *accepted;
  minus_ = minus_ || (mask_.type() == EditType::kNumber && c == '-');
  Changed();
  const int next = mask_.Next(pos_);
  // At the last editable position the cursor stays put, and past_end_ tells the caller the field
  // has been filled.
  if (next < 0) {
    past_end_ = true;
  } else {
    pos_ = next;
  }
  Display();
}

void Get::ToDecPos() {
  const int dp = mask_.DecimalPoint();
  if (!has_focus_ || mask_.type() != EditType::kNumber || dp < 0) {
    return;
  }
  if (clear_pending_) {
    buffer_ = mask_.Blank();
    minus_ = false;
  }
  // Collects the non-blank characters in front of the decimal point and rewrites them
  // right-aligned: five slots holding "12   " become "   12".
  std::string integer;
  std::vector<int> slots;
  for (int p = 0; p < dp; ++p) {
    if (mask_.Editable(p)) {
      slots.push_back(p);
      if (buffer_[static_cast<size_t>(p)] != ' ') {
        integer.push_back(buffer_[static_cast<size_t>(p)]);
      }
    }
  }
  integer = integer.substr(integer.size() > slots.size() ? integer.size() - slots.size() : 0);
  const size_t lead = slots.size() - integer.size();
  for (size_t k = 0; k < slots.size(); ++k) {
    buffer_[static_cast<size_t>(slots[k])] = k < lead ? ' ' : integer[k - lead];
  }
  for (int p = dp + 1; p < mask_.size(); ++p) {
    if (mask_.Editable(p)) {
      buffer_[static_cast<size_t>(p)] = ' ';
    }
  }
  Changed();
  if (const int next = mask_.Next(dp); next >= 0) {
    pos_ = next;
  }
  Display();
}

void Get::Left() {
  // Any cursor movement cancels the pending clear, so the next typed character edits in place.
  clear_pending_ = false;
  if (const int p = mask_.Prev(pos_); has_focus_ && p >= 0) {
    pos_ = p;
  }
  Display();
}

void Get::Right() {
  clear_pending_ = false;
  if (const int p = mask_.Next(pos_); has_focus_ && p >= 0) {
    pos_ = p;
  }
  Display();
}

void Get::Home() {
  clear_pending_ = false;
  if (has_focus_) {
    pos_ = std::max(mask_.First(), 0);
  }
  Display();
}

void Get::End() {
  clear_pending_ = false;
  if (!has_focus_) {
    return;
  }
  // last_used is the last non-blank editable position. The target is the next position after it,
  // the first position when everything is blank, or Last when that character is the final one.
  int last_used = -1;
  for (int p = mask_.First(); p >= 0; p = mask_.Next(p)) {
    last_used = buffer_[static_cast<size_t>(p)] != ' ' ? p : last_used;
  }
  int target = last_used < 0 ? mask_.First() : mask_.Next(last_used);
  if (target < 0) {
    target = mask_.Last();
  }
  // Pressing End again while already on the target jumps to the last position.
  pos_ = pos_ == target ? std::max(mask_.Last(), 0) : std::max(target, 0);
  Display();
}

void Get::WordRight() {
  clear_pending_ = false;
  if (!has_focus_) {
    return;
  }
  int p = pos_;
  const int n = mask_.size();
  // The scan runs over the raw buffer, literals included: it skips the current word, then the
  // blanks after it.
  while (p < n && buffer_[static_cast<size_t>(p)] != ' ') {
    ++p;
  }
  while (p < n && buffer_[static_cast<size_t>(p)] == ' ') {
    ++p;
  }
  if (p < n) {
    // Landing on a literal moves on to the next editable position, and max(..., pos_) keeps the
    // cursor from moving backwards.
    pos_ = mask_.Editable(p) ? p : std::max(mask_.Next(p), pos_);
  }
  Display();
}

void Get::WordLeft() {
  clear_pending_ = false;
  if (!has_focus_) {
    return;
  }
  int p = pos_ - 1;
  while (p >= 0 && buffer_[static_cast<size_t>(p)] == ' ') {
    --p;
  }
  while (p > 0 && buffer_[static_cast<size_t>(p - 1)] != ' ') {
    --p;
  }
  if (p >= 0) {
    // On a literal the cursor moves forward to the next editable position, or to 0 when there is
    // none.
    pos_ = mask_.Editable(p) ? p : std::max(mask_.Next(p), 0);
  }
  Display();
}

void Get::ShiftLeft(int pos) {
  // Only the group from pos to GroupEnd shifts, and its end is blanked, so literals outside the
  // group stay in place.
  const int end = mask_.GroupEnd(pos);
  for (int p = pos; p < end; ++p) {
    buffer_[static_cast<size_t>(p)] = buffer_[static_cast<size_t>(p + 1)];
  }
  buffer_[static_cast<size_t>(end)] = ' ';
}

void Get::Delete() {
  if (!has_focus_ || !mask_.Editable(pos_)) {
    return;
  }
  ShiftLeft(pos_);
  Changed();
  Display();
}

void Get::BackSpace() {
  if (!has_focus_) {
    return;
  }
  const int p = mask_.Prev(pos_);
  // At the first position BackSpace deletes nothing but still cancels the pending clear.
  if (p < 0) {
    clear_pending_ = false;
    return;
  }
  pos_ = p;
  Delete();
}

void Get::DelEnd() {
  if (!has_focus_) {
    return;
  }
  // The walk follows Next over editable positions, and the Editable test guards the starting
  // position.
  for (int p = pos_; p >= 0; p = mask_.Next(p)) {
    buffer_[static_cast<size_t>(p)] = mask_.Editable(p) ? ' ' : buffer_[static_cast<size_t>(p)];
  }
  Changed();
  Display();
}

void Get::DelWordRight() {
  if (!has_focus_ || !mask_.Editable(pos_)) {
    return;
  }
  const int group = mask_.GroupEnd(pos_) - pos_ + 1;
  int word = 0;
  while (word < group && buffer_[static_cast<size_t>(pos_ + word)] != ' ') {
    ++word;
  }
  // The count is the word plus one blank, capped at the group's length. Example: "ab cd" with the
  // cursor at 0 gives word 2 and count 3, leaving "cd   ".
  const int count = std::min(word + 1, group);
  for (int k = 0; k < count; ++k) {
    ShiftLeft(pos_);
  }
  Changed();
  Display();
}

void Get::DelWordLeft() {
  if (!has_focus_) {
    return;
  }
  const int end = pos_;
  // WordLeft moves pos_ to the word's start first; the loop then shifts left once for each
  // position between that start and the old cursor.
  WordLeft();
  for (int k = pos_; k < end; ++k) {
    ShiftLeft(pos_);
  }
  Changed();
  Display();
}

}  // namespace tavix::rt::ui
