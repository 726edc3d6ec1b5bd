/*
 * Asks the operator to confirm, then runs the alignment of every table named in FILE.DBF through
 * dict::AlignDirectory, with a WindowObserver passing titles, lines, pauses and problems to a
 * small window and to alerts. After the run, an unopenable dictionary is reported and each table
 * whose index files were renamed aside gets one alert listing them. The observer holds a reference
 * to the window record, so the window stays open until the run has returned. All work areas are
 * closed before returning.
 */
#include "app/allinea.h"

#include <string>
#include <string_view>

#include "app/dbf_select.h"
#include "lib/win/alert.h"
#include "lib/win/output.h"
#include "lib/win/palette.h"
#include "lib/win/window.h"
#include "rt/base/callstack.h"
#include "rt/dict/alignment.h"
#include "rt/dict/table_shape.h"
#include "rt/os/file.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/work_area.h"

namespace tavix::app {

namespace base = rt::base;
namespace dict = rt::dict;
namespace rdd = rt::rdd;
namespace win = lib::win;
using base::Value;

namespace {

// The window shows the progress; problems also go to an alert the operator acknowledges.
class WindowObserver : public dict::AlignmentObserver {
 public:
  // With `pause` false the waits are skipped and the run goes through without stopping.
  WindowObserver(win::WindowRecord& w, bool pause) : w_(w), pause_(pause) {}
  void Title(std::string_view title) override { win::WINTIT(w_, 0, title); }
  void Line(std::string_view line) override { win::WINPUSH(w_, line); }
  void Pause() override {
    if (pause_) {
      win::WINWAIT(w_, 1);
    }
  }
  void Problem(std::string_view text) override {
    win::WINPUSH(w_, text);
    // Each problem is written to the window and also waits for the operator to acknowledge the
    // alert.
    win::ALERT(Value(text));
  }

 private:
  win::WindowRecord& w_;
  bool pause_;
};

// The alert naming the index files renamed aside, when there are any.
void IndexesSetAside(const dict::TableAlignment& t) {
  if (t.indexes_set_aside.empty()) {
    return;
  }
  std::string text = "Indici di " + t.file + " non ricostruiti:";
  for (const std::string& name : t.indexes_set_aside) {
    // The ';' starts a new alert line, so each renamed file gets its own line, e.g. "CLIENTI2.NTX
    // -> CLIENTI2.NBK".
    text += ";" + name + " -> " + dict::BaseName(name) + ".NBK";
  }
  win::ALERT(Value(text));
}

}  // namespace

bool ALLINEA(const AllineaOptions& options) {
  base::CallFrame frame("ALLINEA", __LINE__);
  // ALERT returns the number of the chosen button; only 2 ("Si") goes on, and any other answer
  // returns false with nothing touched.
  if (win::ALERT(Value("Sei sicuro di volere allineare i DBF;in base al contenuto di FILE.DBF"),
                 {Value("No"), Value("Si")}) != 2) {
    return false;
  }
  DBFSEL("");
  win::WindowRecord w = win::WINOPEN(8, 10, 18, 40,
                                     {.title = "Allinea database",
                                      .footer = "Log su FILE.ERR",
                                      .frame_colour = win::palette::kStructureFrame.Pick(),
                                      .body_colour = win::palette::kDataBody.Pick(),
                                      .shadow = true});
  WindowObserver observer(w, options.pause);
  const dict::AlignmentRun run =
      dict::AlignDirectory(rdd::WorkAreas::Get().file_system(), observer);
  // A dictionary that cannot be opened is reported, but the command still closes the window and
  // returns true.
  if (!run.dictionary.ok()) {
    win::ALERT(Value("Impossibile aprire FILE.DBF;" + run.dictionary.message()));
  }
  for (const dict::TableAlignment& t : run.tables) {
    IndexesSetAside(t);
  }
  win::WINCLOSE(w);
  // Every work area is closed after the run, so none is left in use.
  rdd::DBCLOSEALL();
  return true;
}

}  // namespace tavix::app
