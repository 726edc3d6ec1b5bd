// Entry fields inside windows: WINGET places a field relative to a window's corner, WINREAD
// runs an entry list as a form with F10 saving and leaving, and WINCAMPO asks for one value
// in a small window of its own. The fields are the runtime's get objects; the caller owns the
// entry list and starts it empty.
#ifndef TAVIX_LIB_WIN_ENTRY_H_
#define TAVIX_LIB_WIN_ENTRY_H_

#include <optional>
#include <string_view>

#include "lib/win/window.h"
#include "rt/base/value.h"
#include "rt/ui/get.h"

namespace tavix::lib::win {

// Appends to `list` a field at screen row top + row, column left + col, bound to a variable
// through `block` (called without argument it returns the value, with one it assigns it),
// named `name`, under `picture`, with pre-edit and post-edit evaluators (NIL: always true) and
// `colour` (default bodyColour: its first pair without focus, its second while edited). The
// field is drawn at once. Returns `list`.
rt::ui::GetList& WINGET(const WindowRecord& w, int row, int col, rt::ui::GetList& list,
                        rt::base::Value block, std::string_view name, std::string_view picture = "",
                        rt::base::Value pre = {}, rt::base::Value post = {},
                        std::optional<std::string_view> colour = std::nullopt);

// Runs the form: the insert or normal cursor shape by SET INSERT, and F10 stuffing Ctrl-W so
// that it saves and leaves as Ctrl-W does. Esc leaves without assigning the field being
// edited. The cursor shape and the F10 handler in force before come back. Returns true when
// the form was left with Esc.
bool WINREAD(const rt::ui::GetList& list);

// Asks for one value in a shadowed window (rows 10-14, columns 10-65) titled `title`, footer
// "Esc=Interrompe", with `prompt` (default: the title) at window row 2, column 2 and the field
// two columns after it, under `picture`. Returns the edited value, or `value` unchanged when
// the operator left with Esc. The window is closed again.
rt::base::Value WINCAMPO(const rt::base::Value& value, std::string_view title = "",
                         std::optional<std::string_view> prompt = std::nullopt,
                         std::string_view picture = "");

}  // namespace tavix::lib::win

#endif  // TAVIX_LIB_WIN_ENTRY_H_
