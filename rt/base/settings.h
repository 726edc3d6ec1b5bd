// The runtime's global settings (SET ...). Each setting is read directly and changed with
// std::exchange or a setter below, which returns the previous value. Settings whose change
// has side effects (date format and century, decimals) go through their setters.
// Defaults are the runtime's own; the program's start-up changes them.
#ifndef TAVIX_RT_BASE_SETTINGS_H_
#define TAVIX_RT_BASE_SETTINGS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavix::rt::base {

// Cursor shapes (SETCURSOR).
enum class CursorShape : int {
  kNone = 0,
  kNormal = 1,    // underline
  kInsert = 2,    // lower half block
  kSpecial1 = 3,  // full block
  kSpecial2 = 4,  // upper half block
};

struct Settings {
  bool bell = false;
  bool confirm = false;
  bool console = true;
  CursorShape cursor = CursorShape::kNormal;
  int decimals = 2;
  std::string default_dir;        // "" = current directory
  bool deleted = false;           // true: deleted records are hidden (SET DELETED ON)
  std::string device = "SCREEN";  // "SCREEN" or "PRINTER"
  bool escape = true;
  bool exact = false;
  bool fixed = false;
  int margin = 0;
  bool scoreboard = true;
  bool exclusive = false;
  int epoch = 1900;
  bool wrap = false;
  bool exit = false;    // READEXIT: Up/Down/PgUp/PgDn leave an entry form
  bool insert = false;  // READINSERT
  bool unique = false;
  bool softseek = false;
  bool intensity = true;
  int event_mask = 128;     // keyboard only
  std::string db_codepage;  // "" = not set
  bool printer = false;
  std::string printer_file;
  bool alternate = false;
  std::string alternate_file;
  std::string default_rdd = "DBFNTX";
  // Bytes that bulk work on a table (index builds and rebuilds) may hold at once; past it,
  // the work goes through scratch files. TAVIX_MEMORY_BUDGET sets it at start.
  uint64_t memory_budget = kDefaultMemoryBudget;

  static constexpr uint64_t kDefaultMemoryBudget = uint64_t{64} << 20;

  // Read through the accessors: they keep each other consistent.
  const std::string& date_format() const { return date_format_; }
  bool century() const { return century_; }

  // SET DATE FORMAT: a format whose first year run has 4+ letters turns century on, fewer
  // turns it off. Returns the previous format.
  std::string SetDateFormat(std::string format);
  // SET CENTURY: rewrites the format's year run to 4 or 2 letters and upper-cases the
  // format. Returns the previous state.
  bool SetCentury(bool on);

 private:
  std::string date_format_ = "mm/dd/yy";
  bool century_ = false;
};

// A size in bytes as a person writes it: digits, optionally followed by K, M or G (powers of
// 1024, either case). nullopt for anything else, 0, or a size past 2^62.
std::optional<uint64_t> ParseByteSize(std::string_view text);

// The settings of this process.
Settings& settings();
// Puts every setting back to the runtime's default (tests, and the reset command).
void ResetSettings();

}  // namespace tavix::rt::base

#endif  // TAVIX_RT_BASE_SETTINGS_H_
