// Entry fields in windows: WINGET, WINREAD, WINCAMPO.
#include "lib/win/entry.h"

#include <memory>
#include <span>
#include <string>
#include <utility>

#include "lib/win/output.h"
#include "lib/win/palette.h"
#include "rt/base/settings.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"
#include "rt/term/setkey.h"
#include "rt/term/terminal.h"
#include "rt/ui/read.h"

namespace tavix::lib::win {

namespace base = rt::base;
namespace term = rt::term;
namespace ui = rt::ui;

namespace {

// Puts back the cursor shape and the F10 handler a form replaced, however it ends.
class KeepFormSettings {
 public:
  // The constructor receives the values SETCURSOR and SETKEY returned while installing the form's
  // own settings, which are the settings in force before.
  KeepFormSettings(int shape, base::Value f10) : shape_(shape), f10_(std::move(f10)) {}
  // The destructor also runs when READMODAL leaves by an exception, so the previous cursor and F10
  // handler come back on every exit.
  ~KeepFormSettings() {
    term::SETCURSOR(shape_);
    term::SETKEY(term::key::kF10, f10_);
  }
  KeepFormSettings(const KeepFormSettings&) = delete;
  KeepFormSettings& operator=(const KeepFormSettings&) = delete;

 private:
  int shape_;
  base::Value f10_;
};

}  // namespace

ui::GetList& WINGET(const WindowRecord& w, int row, int col, ui::GetList& list, base::Value block,
                    std::string_view name, std::string_view picture, base::Value pre,
                    base::Value post, std::optional<std::string_view> colour) {
  // The screen position is the window corner plus the offsets. Without a colour the field uses the
  // window's body colour.
  ui::GetRef get = ui::MakeGet(w.top + row, w.left + col, std::move(block), std::string(name),
                               std::string(picture), std::string(colour ? *colour : w.bodyColour));
  get->set_pre_block(std::move(pre));
  get->set_post_block(std::move(post));
  // Displaying the field at once shows its value before any read runs.
  get->Display();
  list.push_back(std::move(get));
  return list;
}

bool WINREAD(const ui::GetList& list) {
  // F10 puts Ctrl-W into the keyboard buffer, so READMODAL ends the form exactly as a typed Ctrl-W
  // would.
  base::Value save_and_leave(base::MakeBlock([](auto) {
    term::KEYBOARD("\x17");  // Ctrl-W
    return base::Value();
  }));
  // Both setters run before the guard is built. Insert mode selects shape 2 and normal mode shape
  // 1.
  KeepFormSettings keep(term::SETCURSOR(base::settings().insert ? 2 : 1),
                        term::SETKEY(term::key::kF10, save_and_leave));
  ui::READMODAL(list);
  // Esc is detected from the last key READMODAL read.
  return term::LASTKEY() == term::key::kEsc;
}

base::Value WINCAMPO(const base::Value& value, std::string_view title,
                     std::optional<std::string_view> prompt, std::string_view picture) {
  std::string_view shown = prompt.value_or(title);
  WindowRecord w = WINOPEN(10, 10, 14, 65,
                           {.title = std::string(title),
                            .footer = "Esc=Interrompe",
                            .frame_colour = palette::kYellowFrame.Pick(),
                            .body_colour = palette::kDataBody.Pick(),
                            .frame_glyphs = std::string(kDefaultFrame),
                            .shadow = true});
  WINSAY(w, 2, 2, base::Value(shown));
  // The shared pointer lets the block copied into the get and this function see one variable, so
  // the edited value can be read after the read.
  auto variable = std::make_shared<base::Value>(value);
  base::Value block(base::MakeBlock([variable](std::span<const base::Value> args) {
    if (!args.empty()) {
      *variable = args[0];
    }
    return *variable;
  }));
  ui::GetList list;
  // The prompt starts at column 2, so the field starts two columns after its end. "Citta'" (6
  // characters) puts the field at window column 10.
  WINGET(w, 2, 4 + static_cast<int>(shown.size()), list, block, "campo", picture);
  bool escaped = WINREAD(list);
  // The window closes whether or not the operator pressed Esc.
  WINCLOSE(w);
  // Esc discards the edit and returns the value passed in.
  return escaped ? value : *variable;
}

}  // namespace tavix::lib::win
