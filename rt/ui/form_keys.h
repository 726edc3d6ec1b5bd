// The form loop's key table: what each key does to the field being edited. Pure: the loop
// applies the answer, and tests drive fields through the same table.
#ifndef TAVIX_RT_UI_FORM_KEYS_H_
#define TAVIX_RT_UI_FORM_KEYS_H_

#include "rt/ui/get.h"
#include "rt/ui/picture.h"

namespace tavix::rt::ui {

// What a key does in a form. Every key meets the global key handlers (SETKEY) first; the
// table applies only when no handler took it.
enum class FormAction {
  kNone,          // nothing
  kLeave,         // ends the field with FormKey::exit
  kEscape,        // with SET ESCAPE on: the edit undone, the field ended as escaped
  kToggleInsert,  // insert mode on or off
  kEdit,          // runs FormKey::edit on the field
  kType,          // the key's character typed into the buffer
};

struct FormKey {
  FormAction action = FormAction::kNone;
  GetExit exit = GetExit::kNone;  // for kLeave
  void (Get::*edit)() = nullptr;  // for kEdit
};

// The action of `key` in a field of type `type` ("." in a number moves to the decimals;
// other codes 32..255 are typed).
FormKey FormKeyOf(int key, EditType type);

}  // namespace tavix::rt::ui

#endif  // TAVIX_RT_UI_FORM_KEYS_H_
