// The printer configuration screen.
#include "app/cnfprint.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "lib/str/codes.h"
#include "lib/win/alert.h"
#include "lib/win/entry.h"
#include "lib/win/output.h"
#include "lib/win/window.h"
#include "rt/base/callstack.h"
#include "rt/base/error.h"
#include "rt/base/text.h"
#include "rt/os/fileops.h"
#include "rt/term/keys.h"
#include "rt/term/setkey.h"
#include "rt/term/terminal.h"

namespace tavix::app {

namespace base = rt::base;
namespace prt = lib::prt;
namespace term = rt::term;
namespace win = lib::win;
using base::Value;

namespace {

constexpr std::string_view kProfileFile = "SETPRINT.MEM";
// The screen marker that stands for each ESC byte in the editable text.
constexpr std::string_view kEsc = "<esc>";
// The width of an item field; it matches the "@S39" picture and the 39 nines of code mode.
constexpr int kItemWidth = 39;
constexpr int kResetEscWidth = 60;
// The field column and first item row are screen coordinates; MODIFICA subtracts the window's left
// and top before placing gets.
constexpr int kFieldColumn = 15;
constexpr int kFirstItemRow = 4;
constexpr int kSaveErrorSubcode = 2006;

// Scans left to right and replaces non-overlapping matches, e.g. Replaced("\x1B&l1O", "\x1B",
// "<esc>") gives "<esc>&l1O".
std::string Replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text.substr(i, from.size()) == from) {
      out += to;
      i += from.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

// Only pads: text longer than `width` is returned whole.
std::string PaddedTo(std::string text, int width) {
  if (text.size() < static_cast<size_t>(width)) {
    text.resize(static_cast<size_t>(width), ' ');
  }
  return text;
}

// The screen form of a stored item.
std::string Shown(const prt::ProfileItem& item, const std::string& stored, bool hp_text) {
  // Code items are decoded from digit groups to bytes only in HP text mode; in code mode the
  // stored digits show as they are, e.g. "027087001". Raw items always show ESC as "<esc>", on the
  // wider 60 columns.
  switch (item.encoding) {
    case prt::Encoding::kCode:
      return PaddedTo(hp_text ? Replaced(lib::str::ASCII2CHR(stored), "\x1B", kEsc) : stored,
                      kItemWidth);
    case prt::Encoding::kRaw:
      return PaddedTo(Replaced(stored, "\x1B", kEsc), kResetEscWidth);
    case prt::Encoding::kPlain:
      break;
  }
  return PaddedTo(stored, kItemWidth);
}

// The stored form of an edited item.
std::string Stored(const prt::ProfileItem& item, const std::string& edited, bool hp_text) {
  // The reverse of Shown: in HP text mode "<esc>" becomes ESC again and code items are encoded
  // back to digit groups after trimming, so "<esc>&k2S<esc>&l8D" is stored as
  // "027038107050083027038108056068". Plain items keep their padding; SALVA trims them later.
  if (hp_text) {
    const std::string bytes = Replaced(edited, kEsc, "\x1B");
    switch (item.encoding) {
      case prt::Encoding::kCode:
        return lib::str::CHR2ASCII(base::ALLTRIM(bytes));
      case prt::Encoding::kRaw:
        return base::ALLTRIM(bytes);
      case prt::Encoding::kPlain:
        return bytes;
    }
  }
  const std::string kept = Replaced(edited, "\xF7", "");
  // Outside HP text mode only raw items get their "<esc>" markers turned back into ESC bytes.
  return item.encoding == prt::Encoding::kRaw ? Replaced(kept, kEsc, "\x1B") : kept;
}

// The picture of an item's field: the sixteen code items take 39 columns, digits only in code
// mode; the others take any character.
std::string PictureOf(size_t index, bool hp_text) {
  // Items from kCodeItemCount on get no picture and take any character.
  if (index >= prt::kCodeItemCount) {
    return "";
  }
  // In code mode the 39 nines admit digits only, so typing "A 065" stores "065".
  return hp_text ? "@S39" : std::string(kItemWidth, '9');
}

void DrawLabels() {
  // The ruler starts 13 columns after column 2, so its first three-column group begins at
  // kFieldColumn, under the "1" heading.
  term::DISPOUTAT(2, 2, "              1  2  3  4  5  6  7  8  9  10 11 12 13");
  std::string ruler(13, ' ');
  std::string shading;
  for (int group = 0; group < 13; ++group) {
    ruler += "\xDA\xC4\xBF";                                      // ┌─┐
    shading += std::string(3, group % 2 == 0 ? '\xB0' : '\xB1');  // ░ ▒
  }
  term::DISPOUTAT(3, 2, ruler);
  const auto& items = prt::ProfileItems();
  // Every item but the last gets its label and shading; the last, PRT_TYPE, gets a shorter bar on
  // the row after them.
  for (size_t i = 0; i + 1 < items.size(); ++i) {
    term::DISPOUTAT(kFirstItemRow + static_cast<int>(i), 2,
                    PaddedTo(std::string(items[i].name), 13) + shading);
  }
  term::DISPOUTAT(kFirstItemRow + static_cast<int>(items.size()) - 1, 2,
                  "PRT_TYPE     " + std::string(10, '\xB0'));
}

// Puts back the Esc key handler a form replaced.
class EscHandlerScope {
 public:
  // SETKEY returns the handler it replaces; the destructor reinstates it, so the form's Esc
  // handler ends with MODIFICA on every path out.
  explicit EscHandlerScope(Value handler)
      : previous_(term::SETKEY(term::key::kEsc, std::move(handler))) {}
  ~EscHandlerScope() { term::SETKEY(term::key::kEsc, previous_); }
  EscHandlerScope(const EscHandlerScope&) = delete;
  EscHandlerScope& operator=(const EscHandlerScope&) = delete;

 private:
  Value previous_;
};

}  // namespace

// Entry 50 and any id not listed give the custom printer.
prt::Printer PrinterOfCommand(int id) {
  switch (id) {
    case 51:
      return prt::Printer::kEpson;
    case 52:
      return prt::Printer::kIbm;
    case 53:
      return prt::Printer::kFujitsu;
    case 54:
      return prt::Printer::kHpLaser;
    default:
      return prt::Printer::kCustom;
  }
}

void LEGGI(int id, prt::PrinterProfile& profile) {
  base::CallFrame frame("LEGGI", __LINE__);
  // The load status is ignored, so whatever part of the file was read stays in `profile`.
  if (rt::os::Exists(kProfileFile)) {
    (void)prt::LoadProfile(kProfileFile, profile);  // a damaged file loads what precedes it
  }
  const prt::Printer printer = PrinterOfCommand(id);
  // The built-in set is taken only when no printer is named yet; the extra memory entries read
  // from the file are carried over into it.
  if (profile.PRT_TYPE.empty() && printer != prt::Printer::kCustom) {
    std::vector<rt::expr::MemEntry> others = std::move(profile.others);
    profile = prt::BuiltinProfile(printer);
    profile.others = std::move(others);
  }
}

bool MODIFICA(int id, prt::PrinterProfile& profile) {
  base::CallFrame frame("MODIFICA", __LINE__);
  const prt::Printer printer = PrinterOfCommand(id);
  // HP text mode needs both the HP entry and a profile that already names HP_LASER; an Epson
  // profile opened from entry 54 stays in code mode.
  const bool hp_text = printer == prt::Printer::kHpLaser && profile.PRT_TYPE == "HP_LASER";
  const auto& items = prt::ProfileItems();
  // Shared so that each get block, the Esc handler and the final copy back all see the same Value.
  std::vector<std::shared_ptr<Value>> fields;
  for (const prt::ProfileItem& item : items) {
    fields.push_back(std::make_shared<Value>(Shown(item, profile.*item.member, hp_text)));
  }
  // The texts as first shown, against which the Esc handler decides whether anything was changed.
  std::vector<std::string> initial;
  for (const auto& f : fields) {
    initial.push_back(f->text());
  }

  win::WindowRecord w =
      win::WINOPEN(1, 0, 24, 79,
                   {.title = "Configurazione stampante:" + std::string(prt::PrinterName(printer))});
  DrawLabels();
  rt::ui::GetList gets;
  // PRT_TYPE, the last item, gets no get: it is only displayed with WINSAY below.
  for (size_t i = 0; i + 1 < items.size(); ++i) {
    std::shared_ptr<Value> field = fields[i];
    // A get/set block: called with an argument it stores it, and it always returns the current
    // value.
    Value block(base::MakeBlock([field](std::span<const Value> args) {
      if (!args.empty()) {
        *field = args[0];
      }
      return *field;
    }));
    win::WINGET(w, kFirstItemRow + static_cast<int>(i) - w.top, kFieldColumn - w.left, gets, block,
                std::string(items[i].name), PictureOf(i, hp_text));
  }
  win::WINSAY(w, kFirstItemRow + static_cast<int>(items.size()) - 1 - w.top, kFieldColumn - w.left,
              *fields.back());

  bool abandoned = false;
  // The block captures locals by reference; this holds because the scope restoring the old handler
  // ends before they do. An unchanged form leaves without asking.
  EscHandlerScope esc(Value(base::MakeBlock([&](std::span<const Value>) {
    bool changed = false;
    for (size_t i = 0; i < fields.size(); ++i) {
      changed = changed || !fields[i]->IsText() || fields[i]->text() != initial[i];
    }
    if (changed &&
        win::ALERT(Value("Uscire senza salvare le modifiche?"), {Value("No"), Value("Si")}) != 2) {
      return Value();  // back to the form
    }
    abandoned = true;
    return Value(false);  // the form takes the Esc and ends
  })));
  // Leaving by Esc, or by the handler's confirmed abandon, returns false with `profile` untouched.
  const bool escaped = win::WINREAD(gets);
  win::WINCLOSE(w);
  if (abandoned || escaped) {
    return false;
  }
  // Every item is written back, PRT_TYPE included; a field that no longer holds text is stored as
  // empty.
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string edited = fields[i]->IsText() ? fields[i]->text() : std::string();
    profile.*items[i].member = Stored(items[i], edited, hp_text);
  }
  return true;
}

void SALVA(prt::PrinterProfile& profile) {
  base::CallFrame frame("SALVA", __LINE__);
  prt::TrimProfile(profile);
  // Retries only while the error handler answers retry; any other answer drops the save silently.
  for (;;) {
    const base::Status s = prt::SaveProfile(kProfileFile, profile);
    if (s.ok()) {
      return;
    }
    base::ErrorRef e = base::MakeStatusError(s, base::gen::kCreate, "BASE", kSaveErrorSubcode);
    e->can_retry = true;
    e->can_default = true;
    if (base::RaiseError(e).kind != base::ErrorAnswer::Kind::kRetry) {
      return;
    }
  }
}

// Starts from an empty profile, so an absent SETPRINT.MEM on the custom entry gives all-empty
// items.
void CNFPRINT(int id) {
  base::CallFrame frame("CNFPRINT", __LINE__);
  prt::PrinterProfile profile;
  LEGGI(id, profile);
  if (MODIFICA(id, profile)) {
    SALVA(profile);
  }
}

}  // namespace tavix::app
