// The printer profile: twenty named control items (compressed print, double width, line
// spacing, super- and subscript, quality, micro print, reset, orientation, form feed and the
// printer type), the built-in sets of the printers of the Print menu, and the profile files
// (SETPRINT.MEM, 1.MEM ...), which are memory-variable files the applications' runtime can
// RESTORE: one text variable per item.
//
// Control items are kept in code encoding, three decimal digits per byte ("027087001" is
// ESC W 1; lib/str/codes.h converts). RESET_ESC holds the bytes themselves; PRT_TYPE a printer
// name or nothing.
#ifndef TAVIX_LIB_PRT_PROFILE_H_
#define TAVIX_LIB_PRT_PROFILE_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/status.h"
#include "rt/expr/mem_file.h"

namespace tavix::lib::prt {

// The printers of the Print menu, in menu order.
enum class Printer { kCustom, kEpson, kIbm, kFujitsu, kHpLaser };

// CUSTOM, EPSON, IBM_42XX, FUJTSU, HP_LASER.
std::string_view PrinterName(Printer printer);

struct PrinterProfile {
  std::string BEGINCOMPR;  // compressed print on
  std::string ENDCOMPR;    // compressed print off
  std::string BEGINDOUBL;  // double width on
  std::string ENDDOUBL;    // double width off
  std::string FORMFEED;    // page eject
  std::string INTERLINE8;  // 8 lines per inch
  std::string INTERLINE6;  // 6 lines per inch
  std::string BEGINESPON;  // superscript on
  std::string BEGINDEPON;  // subscript on
  std::string ENDESPON;    // superscript off
  std::string ENDDEPON;    // subscript off
  std::string BEGINQUALI;  // letter quality on
  std::string ENDQUALI;    // letter quality off
  std::string BEGINMICRO;  // micro print on
  std::string ENDMICRO;    // micro print off
  std::string RESET;       // printer reset
  std::string RESET_ESC;   // bytes sent right after the reset (raw)
  std::string LANDSCAPE;   // landscape orientation
  std::string PORTRAIT;    // portrait orientation
  std::string PRT_TYPE;    // the printer name the defaults came from, or ""
  // Variables of a loaded file that are not items: written back when the profile is saved.
  std::vector<rt::expr::MemEntry> others;

  // Equal when they would be saved as the same file.
  bool operator==(const PrinterProfile&) const;
};

enum class Encoding { kCode, kRaw, kPlain };

struct ProfileItem {
  std::string_view name;
  std::string PrinterProfile::*member;
  Encoding encoding;
};

// The twenty items in the order of the configuration screen: BEGINCOMPR to RESET (the
// sixteen code items), RESET_ESC, LANDSCAPE, PORTRAIT, PRT_TYPE.
const std::array<ProfileItem, 20>& ProfileItems();
inline constexpr size_t kCodeItemCount = 16;

// The built-in set of `printer` with PRT_TYPE its name; CUSTOM has none (every item empty).
PrinterProfile BuiltinProfile(Printer printer);

// The set used when no profile file exists: the Epson set with the reset ESC @ ("027064"),
// RESET_ESC, LANDSCAPE and PORTRAIT empty.
PrinterProfile FallbackProfile();

// Every item with leading and trailing blanks removed.
void TrimProfile(PrinterProfile& profile);

// The file's variables: the twenty items and the others, in ascending order of name.
std::vector<rt::expr::MemEntry> ProfileEntries(const PrinterProfile& profile);

// Loads `entries` over `profile`: each item they name takes its value (a value that is not
// text makes it empty); other variables replace the same-named ones of `others` or join
// them. Items the entries do not name keep their values.
void ApplyEntries(PrinterProfile& profile, const std::vector<rt::expr::MemEntry>& entries);

// Loads the file `name` over `profile` (ApplyEntries). A damaged file loads what precedes the
// damage and reports kCorrupt; a missing or unreadable one changes nothing.
rt::base::Status LoadProfile(std::string_view name, PrinterProfile& profile);

// Writes `profile` as the file `name`, replacing it whole once complete.
rt::base::Status SaveProfile(std::string_view name, const PrinterProfile& profile);

}  // namespace tavix::lib::prt

#endif  // TAVIX_LIB_PRT_PROFILE_H_
