// The entry field (get object): a value bound through a get/set evaluator, shown at a screen
// position under a picture, and edited in a buffer while it has the focus. The form loop
// (read.h) gives the focus, maps keys to the editing operations below and moves between
// fields; this class knows nothing of keys. Single-threaded.
#ifndef TAVIX_RT_UI_GET_H_
#define TAVIX_RT_UI_GET_H_

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/value.h"
#include "rt/ui/picture.h"

namespace tavix::rt::ui {

// How the operator left a field.
enum class GetExit {
  kNone,    // still editing
  kUp,      // Up, Shift-Tab
  kDown,    // Down, Tab
  kTop,     // Ctrl-Home: first field
  kEnter,   // Enter, or typing past the end
  kWrite,   // Ctrl-W, PgUp, PgDn: keep everything and end the form
  kEscape,  // Esc: undo this field and end the form
};

class Get : public base::Object, public std::enable_shared_from_this<Get> {
 public:
  // A field at (row, col) for the variable behind `block` (an evaluator: called with no
  // argument it returns the value, with one it assigns it). `name` is what READVAR reports
  // (upper-cased there). `colour` is "unfocused,focused"; "" takes entries 4 and 1 of the
  // current colour setting (entry 0 for both with SET INTENSITY OFF). A missing focused pair
  // uses the unfocused one.
  Get(int row, int col, base::Value block, std::string name, std::string picture = {},
      std::string colour = {});
  std::string_view ClassName() const override { return "GET"; }

  int row() const { return row_; }
  void set_row(int row) { row_ = row; }
  int col() const { return col_; }
  void set_col(int col) { col_ = col; }
  const std::string& name() const { return name_; }
  const std::string& picture() const { return picture_; }
  // Takes effect at the next focus (or display without focus).
  void set_picture(std::string picture) { picture_ = std::move(picture); }
  const std::string& colour() const { return colour_; }
  void set_colour(std::string colour);
  const base::Value& block() const { return block_; }
  // Pre-edit (WHEN) and post-edit (VALID) evaluators; each receives this object and returns
  // a logical (anything else counts as .T.). NIL: none.
  const base::Value& pre_block() const { return pre_block_; }
  void set_pre_block(base::Value block) { pre_block_ = std::move(block); }
  const base::Value& post_block() const { return post_block_; }
  void set_post_block(base::Value block) { post_block_ = std::move(block); }
  // Free for the caller.
  std::any& cargo() { return cargo_; }
  // Width of the text a NIL value is edited as (default EditMask::kNilWidth).
  int nil_width() const { return nil_width_; }
  void set_nil_width(int width) { nil_width_ = width; }

  base::Value VarGet() const;
  void VarPut(const base::Value& v);

  // Draws the field: the edit buffer in the focused colour with the cursor placed on it, or
  // the variable's display form in the unfocused colour. The screen cursor moves only with
  // the focus.
  void Display();
  // Columns the field occupies.
  int Width() const;

  // Focus. SetFocus reads the variable into the buffer and puts the cursor on the first
  // editable position; KillFocus redraws the field unfocused (nothing is assigned).
  void SetFocus();
  void KillFocus();
  // Assigns the value of the buffer to the variable (numbers and dates re-read).
  void Assign();
  // Puts back the value the field had when it got the focus: assigns it and reloads the
  // buffer.
  void Undo();
  // Reloads the buffer from the variable and puts the cursor on the first position.
  void Reset();
  // Reloads the buffer from the variable and redraws; the cursor stays where it is.
  void UpdateBuffer();
  // The value the buffer stands for.
  base::Value UnTransform() const;
  bool BadDate() const;
  // True when the variable's value has no editable position (a list, an empty text ...).
  bool CanEdit() const;

  bool has_focus() const { return has_focus_; }
  const std::string& buffer() const { return buffer_; }
  // Cursor position in the buffer, 1-based; 0 without focus.
  int pos() const { return has_focus_ ? pos_ + 1 : 0; }
  bool changed() const { return changed_; }
  // The last typed character was refused by the picture.
  bool rejected() const { return rejected_; }
  // The last typed character filled the last position.
  bool past_end() const { return past_end_; }
  void clear_past_end() { past_end_ = false; }
  EditType type() const { return mask_.type(); }
  const base::Value& original() const { return original_; }
  GetExit exit_state() const { return exit_state_; }
  void set_exit_state(GetExit e) { exit_state_ = e; }

  // Editing (each does nothing without focus). `insert` shifts the rest of the group right
  // instead of overwriting. The first character typed clears the field with @K and in a
  // number, unless the cursor was moved before.
  void Type(uint8_t c, bool insert);
  // Numbers: the integer part right-aligned, decimals cleared, cursor on the first decimal.
  void ToDecPos();
  void Left();
  void Right();
  void Home();
  // After the last non-blank character; pressed there, the last position.
  void End();
  void WordLeft();
  void WordRight();
  void BackSpace();
  void Delete();
  // Ctrl-Y: blanks from the cursor to the end of the field.
  void DelEnd();
  // Ctrl-T: deletes the word right of the cursor and the blank after it.
  void DelWordRight();
  // Ctrl-Backspace: deletes the word left of the cursor.
  void DelWordLeft();

 private:
  uint8_t Attr(bool focused) const;
  void Changed();
  void ShiftLeft(int pos);

  int row_;
  int col_;
  base::Value block_;
  std::string name_;
  std::string picture_;
  std::string colour_;
  base::Value pre_block_;
  base::Value post_block_;
  std::any cargo_;
  int nil_width_ = EditMask::kNilWidth;

  EditMask mask_;
  base::Value original_;
  std::string buffer_;
  int pos_ = 0;
  bool has_focus_ = false;
  bool changed_ = false;
  bool clear_pending_ = false;
  bool minus_ = false;
  bool rejected_ = false;
  bool past_end_ = false;
  GetExit exit_state_ = GetExit::kNone;
};

using GetRef = std::shared_ptr<Get>;
// An entry list: the fields of one form, in order.
using GetList = std::vector<GetRef>;

// A new field (see Get's constructor), not yet drawn.
GetRef MakeGet(int row, int col, base::Value block, std::string name, std::string picture = {},
               std::string colour = {});

}  // namespace tavix::rt::ui

#endif  // TAVIX_RT_UI_GET_H_
