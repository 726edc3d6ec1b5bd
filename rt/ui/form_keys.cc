/*
 * Maps a key code to a FormKey by a linear search of a constant table, checked before any other
 * rule. Because the table comes first, a table entry wins over both the "." rule and the typing
 * range. Otherwise "." in a number field moves to the decimals, codes 32..255 are typed, and
 * anything else gets a default FormKey whose action is kNone.
 */
#include "rt/ui/form_keys.h"

#include "rt/term/keys.h"

namespace tavix::rt::ui {

namespace {

namespace key = term::key;

struct Row {
  int key;
  FormKey what;
};

// Designated initializers set only the field the action uses; the others keep their defaults.
constexpr FormKey Leave(GetExit exit) { return {.action = FormAction::kLeave, .exit = exit}; }
constexpr FormKey Edit(void (Get::*edit)()) { return {.action = FormAction::kEdit, .edit = edit}; }

// Several keys share one outcome, for example Up and Shift-Tab both leave with kUp. If a key
// appeared twice, the first row would win.
constexpr Row kTable[] = {
    {key::kUp, Leave(GetExit::kUp)},
    {key::kShiftTab, Leave(GetExit::kUp)},
    {key::kDown, Leave(GetExit::kDown)},
    {key::kTab, Leave(GetExit::kDown)},
    {key::kEnter, Leave(GetExit::kEnter)},
    {key::kPgUp, Leave(GetExit::kWrite)},
    {key::kPgDn, Leave(GetExit::kWrite)},
    {key::kCtrlW, Leave(GetExit::kWrite)},
    {key::kCtrlHome, Leave(GetExit::kTop)},
    {key::kEsc, {.action = FormAction::kEscape}},
    {key::kIns, {.action = FormAction::kToggleInsert}},
    {key::kCtrlU, Edit(&Get::Undo)},
    {key::kHome, Edit(&Get::Home)},
    {key::kEnd, Edit(&Get::End)},
    {key::kLeft, Edit(&Get::Left)},
    {key::kRight, Edit(&Get::Right)},
    {key::kCtrlLeft, Edit(&Get::WordLeft)},
    {key::kCtrlRight, Edit(&Get::WordRight)},
    {key::kBackspace, Edit(&Get::BackSpace)},
    {key::kDel, Edit(&Get::Delete)},
    {key::kCtrlT, Edit(&Get::DelWordRight)},
    {key::kCtrlY, Edit(&Get::DelEnd)},
    {key::kCtrlBackspace, Edit(&Get::DelWordLeft)},
};

}  // namespace

FormKey FormKeyOf(int key, EditType type) {
  for (const Row& row : kTable) {
    if (row.key == key) {
      return row.what;
    }
  }
  // "." moves to the decimals only in number fields; in other fields it falls through and is
  // typed.
  if (type == EditType::kNumber && key == '.') {
    return Edit(&Get::ToDecPos);
  }
  if (key >= 32 && key <= 255) {
    return {.action = FormAction::kType};
  }
  return {};
}

}  // namespace tavix::rt::ui
