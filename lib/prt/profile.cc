// The printer profile, its built-in sets and its files.
#include "lib/prt/profile.h"

#include <algorithm>
#include <initializer_list>

#include "lib/str/codes.h"
#include "rt/base/text.h"

namespace tavix::lib::prt {

namespace expr = rt::expr;
using rt::base::Status;
using rt::base::Value;

namespace {

using P = PrinterProfile;

// The code encoding of a byte sequence.
std::string Codes(std::initializer_list<int> bytes) {
  // Each number becomes one char, and the sequence is then turned into the code encoding that the
  // kCode fields store.
  std::string text;
  for (int b : bytes) {
    text.push_back(static_cast<char>(b));
  }
  return str::CHR2ASCII(text);
}

// The base set: Ibm, Fujitsu and FallbackProfile start from it. RESET_ESC, LANDSCAPE and PORTRAIT
// stay empty.
PrinterProfile Epson() {
  PrinterProfile p;
  p.BEGINCOMPR = Codes({15});
  p.ENDCOMPR = Codes({18});
  p.BEGINDOUBL = Codes({27, 87, 1});
  p.ENDDOUBL = Codes({27, 87, 0});
  p.FORMFEED = Codes({12});
  p.INTERLINE8 = Codes({27, 0});
  p.INTERLINE6 = Codes({27, 2});
  p.BEGINESPON = Codes({27, 83, 0});
  p.BEGINDEPON = Codes({27, 83, 1});
  p.ENDESPON = Codes({27, 84});
  p.ENDDEPON = Codes({27, 84});
  p.BEGINQUALI = Codes({27, 120, 1});
  p.ENDQUALI = Codes({27, 120, 0});
  p.BEGINMICRO = Codes({27, 51, 15, 27, 83, 1, 27, 77, 15});
  p.ENDMICRO = Codes({27, 50, 27, 84, 27, 80, 18});
  p.RESET = Codes({18, 27, 87, 0, 27, 2, 27, 84, 27, 120, 0});
  return p;
}

PrinterProfile Ibm() {
  // Keeps the Epson fields and replaces only quality, micro and reset.
  PrinterProfile p = Epson();
  p.BEGINQUALI = Codes({27, 71});
  p.ENDQUALI = Codes({27, 72});
  p.BEGINMICRO = Codes({27, 51, 18, 27, 83, 1, 15});
  p.ENDMICRO = Codes({27, 2, 27, 84, 18});
  p.RESET = Codes({18, 27, 2, 27, 87, 0, 27, 72});
  return p;
}

PrinterProfile Fujitsu() {
  PrinterProfile p = Epson();
  // Clears six fields through member pointers, so those commands send nothing with this set.
  for (std::string P::*empty :
       {&P::BEGINESPON, &P::BEGINDEPON, &P::ENDESPON, &P::ENDDEPON, &P::BEGINMICRO, &P::ENDMICRO}) {
    (p.*empty).clear();
  }
  return p;
}

PrinterProfile HpLaser() {
  // Built from an empty profile: BEGINDOUBL, ENDDOUBL, BEGINQUALI and ENDQUALI stay empty. The
  // compressed and normal sequences are shared by several begin and end pairs.
  PrinterProfile p;
  const std::string compressed = Codes({27, 38, 107, 50, 83, 27, 38, 108, 56, 68});
  const std::string normal = Codes({27, 38, 107, 48, 83, 27, 38, 108, 54, 68});
  p.BEGINCOMPR = compressed;
  p.ENDCOMPR = normal;
  p.FORMFEED = Codes({27, 38, 108, 48, 72});
  p.INTERLINE8 = Codes({27, 38, 108, 56, 68});
  p.INTERLINE6 = Codes({27, 38, 108, 54, 68});
  p.BEGINESPON = compressed;
  p.BEGINDEPON = compressed;
  p.ENDESPON = normal;
  p.ENDDEPON = normal;
  p.BEGINMICRO = compressed;
  p.ENDMICRO = normal;
  p.RESET = Codes({27, 69});
  // Stored as is, without CHR2ASCII, to match the kRaw encoding that ProfileItems gives RESET_ESC.
  p.RESET_ESC = "\x1B(10U\x1B(s0p15h0s0b4099T";
  p.LANDSCAPE = str::CHR2ASCII("\x1B&l1O");
  p.PORTRAIT = str::CHR2ASCII("\x1B&l0O");
  return p;
}

std::string Upper(std::string_view name) { return rt::base::UPPER(name); }

}  // namespace

bool PrinterProfile::operator==(const PrinterProfile& other) const {
  // Compares the encoded, name-sorted entries, so the extra entries in `others` count as well as
  // the fields.
  return expr::EncodeMem(ProfileEntries(*this)) == expr::EncodeMem(ProfileEntries(other));
}

std::string_view PrinterName(Printer printer) {
  switch (printer) {
    case Printer::kCustom:
      return "CUSTOM";
    case Printer::kEpson:
      return "EPSON";
    case Printer::kIbm:
      return "IBM_42XX";
    case Printer::kFujitsu:
      return "FUJTSU";
    case Printer::kHpLaser:
      return "HP_LASER";
  }
  // Only reached for a value outside the enumerators.
  return "";
}

const std::array<ProfileItem, 20>& ProfileItems() {
  // Pairs each stored name with its field and encoding. TrimProfile, ProfileEntries and
  // ApplyEntries all go through this table. The names are upper case because ApplyEntries matches
  // upper-cased names against them.
  static const std::array<ProfileItem, 20> items = {{
      {"BEGINCOMPR", &P::BEGINCOMPR, Encoding::kCode},
      {"ENDCOMPR", &P::ENDCOMPR, Encoding::kCode},
      {"BEGINDOUBL", &P::BEGINDOUBL, Encoding::kCode},
      {"ENDDOUBL", &P::ENDDOUBL, Encoding::kCode},
      {"FORMFEED", &P::FORMFEED, Encoding::kCode},
      {"INTERLINE8", &P::INTERLINE8, Encoding::kCode},
      {"INTERLINE6", &P::INTERLINE6, Encoding::kCode},
      {"BEGINESPON", &P::BEGINESPON, Encoding::kCode},
      {"BEGINDEPON", &P::BEGINDEPON, Encoding::kCode},
      {"ENDESPON", &P::ENDESPON, Encoding::kCode},
      {"ENDDEPON", &P::ENDDEPON, Encoding::kCode},
      {"BEGINQUALI", &P::BEGINQUALI, Encoding::kCode},
      {"ENDQUALI", &P::ENDQUALI, Encoding::kCode},
      {"BEGINMICRO", &P::BEGINMICRO, Encoding::kCode},
      {"ENDMICRO", &P::ENDMICRO, Encoding::kCode},
      {"RESET", &P::RESET, Encoding::kCode},
      {"RESET_ESC", &P::RESET_ESC, Encoding::kRaw},
      {"LANDSCAPE", &P::LANDSCAPE, Encoding::kCode},
      {"PORTRAIT", &P::PORTRAIT, Encoding::kCode},
      {"PRT_TYPE", &P::PRT_TYPE, Encoding::kPlain},
  }};
  return items;
}

PrinterProfile BuiltinProfile(Printer printer) {
  PrinterProfile p;
  switch (printer) {
    case Printer::kCustom:
      // Returns before PRT_TYPE is set, so the custom profile has every field empty.
      return p;
    case Printer::kEpson:
      p = Epson();
      break;
    case Printer::kIbm:
      p = Ibm();
      break;
    case Printer::kFujitsu:
      p = Fujitsu();
      break;
    case Printer::kHpLaser:
      p = HpLaser();
      break;
  }
  p.PRT_TYPE = std::string(PrinterName(printer));
  return p;
}

PrinterProfile FallbackProfile() {
  PrinterProfile p = Epson();
  // Only RESET differs from the Epson set, and RESET_ESC stays empty.
  p.RESET = Codes({27, 64});
  return p;
}

void TrimProfile(PrinterProfile& profile) {
  for (const ProfileItem& item : ProfileItems()) {
    // Only the fields in the table are trimmed; `others` is left as it is.
    profile.*item.member = rt::base::ALLTRIM(profile.*item.member);
  }
}

std::vector<expr::MemEntry> ProfileEntries(const PrinterProfile& profile) {
  // Extra entries come first, then one entry per field, including empty ones. The stable sort
  // orders them by name and keeps that order among equal names.
  std::vector<expr::MemEntry> entries = profile.others;
  for (const ProfileItem& item : ProfileItems()) {
    entries.push_back({std::string(item.name), Value(profile.*item.member)});
  }
  std::stable_sort(
      entries.begin(), entries.end(),
      [](const expr::MemEntry& a, const expr::MemEntry& b) { return a.name < b.name; });
  return entries;
}

void ApplyEntries(PrinterProfile& profile, const std::vector<expr::MemEntry>& entries) {
  for (const expr::MemEntry& e : entries) {
    // Names are upper-cased first, so a lower-case entry still reaches its field.
    const std::string name = Upper(e.name);
    const auto& items = ProfileItems();
    auto item = std::find_if(items.begin(), items.end(),
                             [&](const ProfileItem& i) { return i.name == name; });
    if (item != items.end()) {
      // A value that is not text empties the field instead of being kept.
      profile.*item->member = e.value.IsText() ? e.value.text() : std::string();
      continue;
    }
    auto same = std::find_if(profile.others.begin(), profile.others.end(),
                             [&](const expr::MemEntry& o) { return o.name == name; });
    // An extra entry with the same name is replaced, so each name appears once in `others`. An
    // entry with an empty name is dropped.
    if (same != profile.others.end()) {
      same->value = e.value;
    } else if (!name.empty()) {
      profile.others.push_back({name, e.value});
    }
  }
}

Status LoadProfile(std::string_view name, PrinterProfile& profile) {
  // A read failure returns before the profile is touched.
  TAVIX_ASSIGN_OR_RETURN(auto decoded, expr::ReadMemFile(name));
  // The entries decoded before the point where reading stopped are applied even when the file is
  // cut short, so on Corrupt the profile is already partly updated.
  ApplyEntries(profile, decoded.entries);
  if (!decoded.complete) {
    return Status::Corrupt(std::string(name), "unknown type or value cut short",
                           decoded.stop_offset);
  }
  return Status::Ok();
}

Status SaveProfile(std::string_view name, const PrinterProfile& profile) {
  // Writes every field and extra entry, sorted by name.
  return expr::WriteMemFile(name, ProfileEntries(profile));
}

}  // namespace tavix::lib::prt
