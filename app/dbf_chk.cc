/*
 * Compares every table named in the dictionary FILE.DBF with the structure that table has now.
 * DBF_CHK opens the dictionary in work area 1 and walks it one table at a time. CurrentStructure
 * opens that table in area 2 and reads its DBSTRUCT. RecordedStructure then reads the dictionary's
 * records for the same name, and in doing so moves area 1 past them, so the outer loop needs no
 * skip of its own. Each line from DifferenceLines goes to the window and is appended to the log
 * after today's head; area 2 is closed after each table and every area at the end.
 */
#include "app/dbf_chk.h"

#include <string>
#include <vector>

#include "app/dbf_select.h"
#include "lib/db/net.h"
#include "lib/str/dosappe.h"
#include "lib/win/alert.h"
#include "lib/win/display.h"
#include "lib/win/output.h"
#include "lib/win/palette.h"
#include "lib/win/window.h"
#include "rt/base/callstack.h"
#include "rt/base/text.h"
#include "rt/dict/structure_compare.h"
#include "rt/os/clock.h"
#include "rt/os/fileops.h"
#include "rt/rdd/db_functions.h"
#include "rt/term/input.h"
#include "rt/term/terminal.h"

namespace tavix::app {

namespace base = rt::base;
namespace dict = rt::dict;
namespace rdd = rt::rdd;
namespace win = lib::win;
using base::Value;

namespace {

// Only ever appended to, so each run adds its lines below the earlier runs.
constexpr std::string_view kLog = "FILE.ERR";

int Number(int pos) {
  const Value v = rdd::FIELDGET(pos);
  // A non-numeric field, or any value ToInt cannot give within -99999..99999, reads as 0.
  return v.IsNumber() ? static_cast<int>(v.number().ToInt(-99999, 99999).value_or(0)) : 0;
}
std::string Text(int pos) {
  const Value v = rdd::FIELDGET(pos);
  // Non-text fields read as "".
  return v.IsText() ? v.text() : "";
}

// The current structure of the table `name`, opened shared in work area 2 under the alias
// DATABASE; empty when it does not exist or cannot be opened (the open alert was shown).
std::vector<dict::StructureEntry> CurrentStructure(const std::string& name) {
  // Area 2 is selected before any check, so the caller's later close of area 2 hits this area even
  // when nothing was opened.
  rdd::DBSELECTAREA(2);
  std::vector<dict::StructureEntry> entries;
  // The caller passes the trimmed name; a missing table yields no entries, which DifferenceLines
  // reports as a table that does not exist.
  if (name.empty() || !rt::os::Exists(name) ||
      !lib::db::USENET(true, name, false, std::string("DATABASE"))) {
    return entries;
  }
  const Value s = rdd::DBSTRUCT();
  // Each DBSTRUCT item lists name, type, length and decimals; out-of-range numbers read as 0.
  for (const Value& f : s.list()->items) {
    const auto& a = f.list()->items;
    entries.push_back({.name = a[0].text(),
                       .type = a[1].text(),
                       .length = static_cast<int>(a[2].number().ToInt(0, 65535).value_or(0)),
                       .decimals = static_cast<int>(a[3].number().ToInt(0, 255).value_or(0))});
  }
  return entries;
}

// The dictionary entries of one table: from the current record on, while DBF_NAME is exactly
// `name`; the dictionary ends on the next table's first record.
std::vector<dict::StructureEntry> RecordedStructure(const std::string& name) {
  const int dbf_name = rdd::FIELDPOS("DBF_NAME");
  const int field_name = rdd::FIELDPOS("FIELD_NAME");
  const int field_type = rdd::FIELDPOS("FIELD_TYPE");
  const int field_len = rdd::FIELDPOS("FIELD_LEN");
  const int field_dec = rdd::FIELDPOS("FIELD_DEC");
  std::vector<dict::StructureEntry> entries;
  // The untrimmed DBF_NAME is compared with the untrimmed name. A table whose records are not
  // contiguous is therefore read group by group, and each group is compared on its own.
  while (!rdd::EOF_() && Text(dbf_name) == name) {
    entries.push_back({.name = Text(field_name),
                       .type = Text(field_type),
                       .length = Number(field_len),
                       .decimals = Number(field_dec)});
    // This skip is what advances the outer loop; on leaving, area 1 stands on the next table's
    // first record or at EOF.
    rdd::DBSKIP();
  }
  return entries;
}

}  // namespace

bool DBF_CHK() {
  base::CallFrame frame("DBF_CHK", __LINE__);
  DBFSEL("");
  if (!rt::os::Exists("FILE.DBF")) {
    win::ALERT(Value("NO FILE.DBF: Impossibile eseguire il confronto"));
    return false;
  }
  // The head is written only once FILE.DBF is known to exist, before the window opens.
  for (const std::string& line : dict::LogHead(rt::os::Today())) {
    lib::str::DOSAPPE(kLog, line);
  }
  win::WindowRecord w = win::WINOPEN(2, 2, rt::term::MAXROW() - 2, rt::term::MAXCOL() - 3,
                                     {.title = "Variazioni ai DBF",
                                      .footer = "Log su FILE.ERR",
                                      .frame_colour = win::palette::kStructureFrame.Pick(),
                                      .body_colour = win::palette::kDataBody.Pick(),
                                      .shadow = true});
  rdd::DBSELECTAREA(1);
  // If the dictionary cannot be opened, no table is compared, but the window still waits for a key
  // and true is returned.
  if (lib::db::USENET(true, "FILE.DBF", false, std::string("CHK"))) {
    const int dbf_name = rdd::FIELDPOS("DBF_NAME");
    rdd::DBGOTOP();
    while (!rdd::EOF_()) {
      const std::string name = Text(dbf_name);
      // The trimmed name opens the table, while the untrimmed name matches the dictionary records
      // and heads the difference lines.
      const std::vector<dict::StructureEntry> current = CurrentStructure(base::TRIM(name));
      // RecordedStructure reads the fields of the current area, so the dictionary's area must be
      // selected again first.
      rdd::DBSELECTAREA(1);
      const std::vector<dict::StructureEntry> recorded = RecordedStructure(name);
      for (const std::string& line : dict::DifferenceLines(name, current, recorded)) {
        win::WINPUSH(w, line, 1, true);
        lib::str::DOSAPPE(kLog, line);
      }
      // Closing area 2 on every pass, even after a failed open, leaves it empty for the next
      // table.
      rdd::DBSELECTAREA(2);
      rdd::DBCLOSEAREA();
      rdd::DBSELECTAREA(1);
    }
  }
  win::BEEP();
  win::WINTIT(w, 1, "\xFE Premere un tasto \xFE");
  rt::term::INKEY(0);
  win::WINCLOSE(w);
  rdd::DBCLOSEALL();
  return true;
}

}  // namespace tavix::app
