// The window library's routines callable by name: the alert, the windows and their output,
// the display utilities and the colour strings.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/function_args.h"
#include "app/program_functions.h"
#include "lib/win/alert.h"
#include "lib/win/colours.h"
#include "lib/win/display.h"
#include "lib/win/entry.h"
#include "lib/win/message_box.h"
#include "lib/win/output.h"
#include "lib/win/palette.h"
#include "lib/win/window.h"
#include "rt/expr/registry.h"
#include "rt/term/terminal.h"

namespace tavix::app {

namespace win = lib::win;
using rt::base::Value;
using Args = std::span<const Value>;

namespace {

// Each text becomes a text Value in a new list, in the same order.
Value Texts(const std::vector<std::string>& texts) {
  std::vector<Value> items(texts.begin(), texts.end());
  return Value::NewList(std::move(items));
}

Value OptionalText(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

// A routine taking a window record and answering a number (the corner accessors).
template <int (*F)(const win::WindowRecord&)>
void RegisterCorner(const char* name) {
  // A record that fails to decode fails the call. Otherwise the number F gives is answered as an
  // integer.
  rt::expr::Register(name, rt::expr::Capability::kAnyEffect, [name](Args a) {
    CallArgs c(name, a);
    const std::optional<win::WindowRecord> w = c.Window(0);
    return w ? Value::Int(F(*w)) : c.Fail();
  });
}

// A text or a list of texts (the message box routines); false when it is neither.
bool Lines(CallArgs& c, size_t i, std::string* text, std::vector<std::string>* lines) {
  // A list is read with Texts, so one non-text item fails the call. Anything else goes through
  // Text, where NIL gives "" and a number marks the call bad. The ok() result covers every
  // argument read so far, not only this one.
  if (c.Any(i).IsList()) {
    *lines = c.Texts(i);
    return c.ok();
  }
  *text = c.Text(i);
  return c.ok();
}

// Registers a message box routine of one argument, a text or a list of lines: `fn` gets the
// text, or the lines (nullptr for a text).
void RegisterOnLines(const char* name,
                     std::function<Value(const std::string&, const std::vector<std::string>*)> fn) {
  rt::expr::Register(name, rt::expr::Capability::kAnyEffect, [name, fn](Args a) {
    CallArgs c(name, a);
    std::string text;
    std::vector<std::string> lines;
    if (!Lines(c, 0, &text, &lines)) {
      return c.Fail();
    }
    // The list test is repeated here so that fn gets the lines exactly when Lines took the list
    // path.
    return fn(text, c.Any(0).IsList() ? &lines : nullptr);
  });
}

// A rectangle on the screen: top < bottom and left < right for a window (`framed`), top <=
// bottom and left <= right for a saved area.
bool OnScreen(int64_t t, int64_t l, int64_t b, int64_t r, bool framed) {
  // A framed window needs at least one row and one column between its edges. So top 5 and bottom 5
  // fail for a window but pass for a saved area. The corner fallback of -1 fails t >= 0, so a
  // missing corner is refused.
  const int64_t least = framed ? 1 : 0;
  return t >= 0 && l >= 0 && b - t >= least && r - l >= least && b <= rt::term::MAXROW() &&
         r <= rt::term::MAXCOL();
}

void RegisterAlerts() {
  using rt::expr::Register;
  Register("ALERT", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("ALERT", a);
    const std::vector<Value> buttons = c.Items(1);
    const std::optional<std::string> colour = c.OptText(2);
    // The message goes to ALERT unchecked, and missing buttons give an empty list.
    return c.ok() ? Value::Int(win::ALERT(c.Any(0), buttons, colour)) : c.Fail();
  });
  Register("HB_ALERT", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("HB_ALERT", a);
    const std::vector<Value> buttons = c.Items(1);
    const std::optional<std::string> colour = c.OptText(2);
    const std::optional<double> seconds = c.OptNumber(3);
    if (!c.ok()) {
      return c.Fail();
    }
    // With no arguments at all the message is nullopt, while an explicit NIL first argument is
    // passed as a NIL value. A nullopt answer from HB_ALERT becomes NIL.
    const std::optional<int> chosen = win::HB_ALERT(
        a.empty() ? std::nullopt : std::optional<Value>(c.Any(0)), buttons, colour, seconds);
    return chosen ? Value::Int(*chosen) : Value();
  });
  RegisterOnText<win::MYCOLORHIGH>("MYCOLORHIGH");
}

void RegisterWindows() {
  using rt::expr::Register;
  Register("WINOPEN", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("WINOPEN", a);
    // Each corner defaults to -1, which OnScreen refuses, so all four corners must be given.
    const int64_t t = c.Int(0, -1), l = c.Int(1, -1), b = c.Int(2, -1), r = c.Int(3, -1);
    win::WinOpenOptions options{.title = c.Text(4),
                                .footer = c.Text(5),
                                .frame_colour = c.OptText(6),
                                .body_colour = c.OptText(7),
                                .frame_glyphs = c.OptText(8),
                                .shadow = c.Logical(9, false)};
    const std::optional<int64_t> attribute = c.OptInt(10);
    options.two_line_footer = c.Logical(11, false);
    // A given shadow attribute must fit 0..255. When it is missing, options keeps its own default.
    if (!c.ok() || !OnScreen(t, l, b, r, true) ||
        (attribute && (*attribute < 0 || *attribute > 255))) {
      return c.Fail();
    }
    if (attribute) {
      options.shadow_attribute = static_cast<int>(*attribute);
    }
    return WindowValue(win::WINOPEN(static_cast<int>(t), static_cast<int>(l), static_cast<int>(b),
                                    static_cast<int>(r), options));
  });
  Register("WINSAVE", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("WINSAVE", a);
    const int64_t t = c.Int(0, -1), l = c.Int(1, -1), b = c.Int(2, -1), r = c.Int(3, -1);
    if (!c.ok() || !OnScreen(t, l, b, r, false)) {
      return c.Fail();
    }
    return WindowValue(win::WINSAVE(static_cast<int>(t), static_cast<int>(l), static_cast<int>(b),
                                    static_cast<int>(r)));
  });
  Register("WINCLOSE", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("WINCLOSE", a);
    // The record is only read here; nothing is written back.
    if (const std::optional<win::WindowRecord> w = c.Window(0)) {
      win::WINCLOSE(*w);
      return Value();
    }
    return c.Fail();
  });
  Register("WINTIT", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("WINTIT", a);
    std::optional<win::WindowRecord> w = c.Window(0);
    const int64_t edge = c.Int(1, 0);
    const std::string text = c.Text(2);
    const std::optional<std::string> colour = c.OptText(3);
    if (!w || !c.ok()) {
      return c.Fail();
    }
    // Any nonzero edge becomes 1. The record is stored back into the caller's list after WINTIT,
    // and the answer is the text WINTIT returns, or NIL.
    const std::optional<std::string> before = win::WINTIT(*w, edge == 0 ? 0 : 1, text, colour);
    StoreWindow(*w, c.Any(0));
    return OptionalText(before);
  });
  Register("WINTITAR", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("WINTITAR", a);
    const std::string text = c.Text(0);
    const int64_t width = c.Int(1, 0);
    const std::string fill = c.Text(2, " ");
    // The width must be 0..10000. Only the first character of the fill is used, so "-*" fills with
    // '-', and an empty fill falls back to a space.
    if (!c.ok() || width < 0 || width > 10000) {
      return c.Fail();
    }
    return Texts(win::WINTITAR(text, static_cast<int>(width), fill.empty() ? ' ' : fill[0]));
  });
  Register("WINSHADOW", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("WINSHADOW", a);
    std::optional<win::WindowRecord> w = c.Window(0);
    const std::optional<int64_t> attribute = c.OptInt(1);
    if (!w || !c.ok() || (attribute && (*attribute < 0 || *attribute > 255))) {
      return c.Fail();
    }
    // After the call the updated record is stored back, and the same list argument is answered.
    win::WINSHADOW(*w, attribute ? std::optional<int>(static_cast<int>(*attribute)) : std::nullopt);
    StoreWindow(*w, c.Any(0));
    return c.Any(0);
  });
  Register("WINBORDO", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("WINBORDO", a);
    const std::optional<win::WindowRecord> w = c.Window(0);
    return w ? Value(win::WINBORDO(*w)) : c.Fail();
  });
  Register("WINSCROLL", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("WINSCROLL", a);
    const std::optional<win::WindowRecord> w = c.Window(0);
    const int64_t lines = c.Int(1, 1);
    // The line count is 1 by default and is bounded to plus or minus 10000 before the cast to int.
    if (!w || !c.ok() || lines < -10000 || lines > 10000) {
      return c.Fail();
    }
    return Value(win::WINSCROLL(*w, static_cast<int>(lines)));
  });
  // Each corner accessor shares RegisterCorner's decoding and failure rule.
  RegisterCorner<win::WINTOP>("WINTOP");
  RegisterCorner<win::WINLEFT>("WINLEFT");
  RegisterCorner<win::WINBOTTOM>("WINBOTTOM");
  RegisterCorner<win::WINRIGHT>("WINRIGHT");
  RegisterCorner<win::WINFTOP>("WINFTOP");
  RegisterCorner<win::WINFLEFT>("WINFLEFT");
  RegisterCorner<win::WINFBOTTOM>("WINFBOTTOM");
  RegisterCorner<win::WINFRIGHT>("WINFRIGHT");
  RegisterCorner<win::WINLENIST>("WINLENIST");
  Register("MYMAXROW", rt::expr::Capability::kReadOnly,
           [](Args) { return Value::Int(win::MYMAXROW()); });
  Register("MYMAXCOL", rt::expr::Capability::kReadOnly,
           [](Args) { return Value::Int(win::MYMAXCOL()); });
}

void RegisterOutput() {
  using rt::expr::Register;
  Register("WINPUSH", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("WINPUSH", a);
    std::optional<win::WindowRecord> w = c.Window(0);
    const std::string text = c.Text(1);
    const int64_t lines = c.Int(2, 1);
    const bool pause = c.Logical(3, false);
    const std::string colour = c.Text(4);
    // The bounds match WINSCROLL. The record is stored back afterwards, so any change WINPUSH
    // makes reaches the caller's list.
    if (!w || !c.ok() || lines < -10000 || lines > 10000) {
      return c.Fail();
    }
    win::WINPUSH(*w, text, static_cast<int>(lines), pause, colour);
    StoreWindow(*w, c.Any(0));
    return Value();
  });
  Register("WINSAY", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("WINSAY", a);
    const std::optional<win::WindowRecord> w = c.Window(0);
    const int64_t row = c.Int(1, 0), col = c.Int(2, 0);
    const std::optional<std::string> colour = c.OptText(4);
    // Row and column must lie within plus or minus 1000. The value to show, argument 3, goes
    // through unchecked.
    if (!w || !c.ok() || row < -1000 || row > 1000 || col < -1000 || col > 1000) {
      return c.Fail();
    }
    win::WINSAY(*w, static_cast<int>(row), static_cast<int>(col), c.Any(3), colour);
    return Value();
  });
  Register("WINWAIT", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("WINWAIT", a);
    std::optional<win::WindowRecord> w = c.Window(0);
    const int64_t seconds = c.Int(1, 0);
    // Seconds must be 0..86400 and default to 0. The record is stored back afterwards.
    if (!w || !c.ok() || seconds < 0 || seconds > 86400) {
      return c.Fail();
    }
    win::WINWAIT(*w, static_cast<int>(seconds));
    StoreWindow(*w, c.Any(0));
    return Value();
  });
  Register("WINPAUSA", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("WINPAUSA", a);
    std::optional<win::WindowRecord> w = c.Window(0);
    // Only the record is read, so Window's result alone decides failure.
    if (!w) {
      return c.Fail();
    }
    win::WINPAUSA(*w);
    StoreWindow(*w, c.Any(0));
    return Value();
  });
  Register("INTERRUZIONE", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("INTERRUZIONE", a);
    // A missing message becomes "INTERRUZIONE".
    const std::string message = c.Text(0, "INTERRUZIONE");
    return c.ok() ? Value(win::INTERRUZIONE(message)) : c.Fail();
  });
  Register("WINCAMPO", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("WINCAMPO", a);
    const std::string title = c.Text(1);
    const std::optional<std::string> prompt = c.OptText(2);
    const std::string picture = c.Text(3);
    // The first argument goes to WINCAMPO unchecked, and its result is answered as it is.
    return c.ok() ? win::WINCAMPO(c.Any(0), title, prompt, picture) : c.Fail();
  });
  Register("WINDISP", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("WINDISP", a);
    std::string text;
    std::vector<std::string> lines;
    const bool given = Lines(c, 0, &text, &lines);
    const std::optional<int64_t> row = c.OptInt(1), col = c.OptInt(2);
    // Row and column are clamped to the screen, not refused. With MYMAXROW() at 24, row 99 becomes
    // 24 and -3 becomes 0, while a missing one stays nullopt.
    const auto place = [](std::optional<int64_t> v, int last) {
      return v ? std::optional<int>(static_cast<int>(std::clamp<int64_t>(*v, 0, last)))
               : std::nullopt;
    };
    // Lines runs first, but its outcome is checked only here, together with the row and column.
    if (!given || !c.ok()) {
      return c.Fail();
    }
    const std::optional<int> r = place(row, win::MYMAXROW()), k = place(col, win::MYMAXCOL());
    return WindowValue(c.Any(0).IsList() ? win::WINDISP(lines, r, k) : win::WINDISP(text, r, k));
  });
  // The window opens on a list of lines or a single text, and its record is answered.
  RegisterOnLines("WINDOW", [](const std::string& text, const std::vector<std::string>* lines) {
    return WindowValue(lines != nullptr ? win::WINDOW(*lines) : win::WINDOW(text));
  });
  RegisterOnLines("FLASH", [](const std::string& text, const std::vector<std::string>* lines) {
    // The call answers NIL.
    lines != nullptr ? win::FLASH(*lines) : win::FLASH(text);
    return Value();
  });
  Register("WINMONITOR", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("WINMONITOR", a);
    const std::string title = c.Text(0), footer = c.Text(1, "Attendere");
    // The size defaults to 24 by 80 and must be 2..10000 each way. The footer defaults to
    // "Attendere" and the colour to the palette's monitor frame.
    const int64_t height = c.Int(2, 24), width = c.Int(3, 80);
    const std::string colour = c.Text(4, std::string(win::palette::kMonitorFrame));
    if (!c.ok() || height < 2 || width < 2 || height > 10000 || width > 10000) {
      return c.Fail();
    }
    return WindowValue(
        win::WINMONITOR(title, footer, static_cast<int>(height), static_cast<int>(width), colour));
  });
}

void RegisterDisplay() {
  using rt::expr::Register;
  // These format their argument as given, with no check.
  Register("VAR2STR", rt::expr::Capability::kReadOnly,
           [](Args a) { return Value(win::VAR2STR(CallArgs("VAR2STR", a).Any(0))); });
  Register("VARTRIM", rt::expr::Capability::kReadOnly,
           [](Args a) { return Value(win::VARTRIM(CallArgs("VARTRIM", a).Any(0))); });
  Register("VARTRIMB", rt::expr::Capability::kReadOnly,
           [](Args a) { return Value(win::VARTRIMB(CallArgs("VARTRIMB", a).Any(0))); });
  Register("STRBRK", rt::expr::Capability::kReadOnly, [](Args a) {
    CallArgs c("STRBRK", a);
    const std::optional<std::string> text = c.OptText(0);
    const std::optional<int64_t> width = c.OptInt(1);
    // Text and width may both be missing, but a given width must lie within plus or minus 10000.
    if (!c.ok() || (width && (*width < -10000 || *width > 10000))) {
      return c.Fail();
    }
    return Value(
        win::STRBRK(text, width ? std::optional<int>(static_cast<int>(*width)) : std::nullopt));
  });
  Register("LIST2ARRAY", rt::expr::Capability::kReadOnly, [](Args a) {
    CallArgs c("LIST2ARRAY", a);
    const std::string text = c.Text(0), separator = c.Text(1, ",");
    // Only the first character of the separator counts, and it is ',' when the separator is
    // missing or empty.
    return c.ok() ? Texts(win::LIST2ARRAY(text, separator.empty() ? ',' : separator[0])) : c.Fail();
  });
  Register("ARRAY2LIST", rt::expr::Capability::kReadOnly, [](Args a) {
    CallArgs c("ARRAY2LIST", a);
    const std::vector<std::string> parts = c.Texts(0);
    const std::string separator = c.Text(1, ",");
    return c.ok() ? Value(win::ARRAY2LIST(parts, separator.empty() ? ',' : separator[0]))
                  : c.Fail();
  });
  Register("BEEP", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("BEEP", a);
    const int64_t count = c.Int(0, 1);
    // The count defaults to 1 and must be 0..100.
    return c.ok() && count >= 0 && count <= 100 ? Value(win::BEEP(static_cast<int>(count)))
                                                : c.Fail();
  });
}

// The colour-string routines taking an optional colour (default: the current one).
template <std::string (*F)(std::optional<std::string_view>)>
void RegisterColour(const char* name) {
  rt::expr::Register(name, rt::expr::Capability::kAnyEffect, [name](Args a) {
    CallArgs c(name, a);
    const std::optional<std::string> colour = c.OptText(0);
    // A missing colour reaches F as nullopt rather than as an empty view.
    return c.ok() ? Value(F(colour ? std::optional<std::string_view>(*colour) : std::nullopt))
                  : c.Fail();
  });
}

}  // namespace

// Each group is registered once, followed by the four colour-string routines and SWAPCOLORE.
void RegisterWindowFunctions() {
  RegisterAlerts();
  RegisterWindows();
  RegisterOutput();
  RegisterDisplay();
  RegisterColour<win::GETINVERSO>("GETINVERSO");
  RegisterColour<win::INVERSO>("INVERSO");
  RegisterColour<win::GETLAMPEGGIANTE>("GETLAMPEGGIANTE");
  RegisterColour<win::LAMPEGGIANTE>("LAMPEGGIANTE");
  rt::expr::Register("SWAPCOLORE", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("SWAPCOLORE", a);
    const int64_t n = c.Int(0, 0);
    // n defaults to 0 and must lie within plus or minus 1000 before the cast to int.
    return c.ok() && n >= -1000 && n <= 1000 ? Value(win::SWAPCOLORE(static_cast<int>(n)))
                                             : c.Fail();
  });
}

}  // namespace tavix::app
