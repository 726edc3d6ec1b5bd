// Opening, locking and appending with retries against other workstations.
#include "lib/db/net.h"

#include <utility>

#include "lib/str/dosappe.h"
#include "lib/win/alert.h"
#include "rt/base/error.h"
#include "rt/base/number_format.h"
#include "rt/base/text.h"
#include "rt/base/value.h"
#include "rt/os/os_error.h"
#include "rt/rdd/db_functions.h"
#include "rt/term/input.h"

namespace tavix::lib::db {

namespace base = rt::base;
namespace rdd = rt::rdd;

namespace {

AttemptObserver& Observer() {
  static AttemptObserver observer;
  return observer;
}

void NoteAttempt(std::string_view routine) {
  if (Observer()) {
    Observer()(routine);
  }
}

// The wait between two attempts: a key ends it early and is swallowed.
void Wait(double seconds) { rt::term::INKEY(seconds); }

// The retry budget: `timeout` 0 means no limit, otherwise it is counted down by `step`.
class Budget {
 public:
  explicit Budget(double timeout) : left_(timeout), forever_(timeout == 0) {}
  bool Left() const { return forever_ || left_ > 0; }
  void Spend(double step) { left_ -= step; }

 private:
  double left_;
  bool forever_;
};

// The name after the last backslash, slash or drive colon.
std::string_view BaseName(std::string_view file) {
  const size_t cut = file.find_last_of("\\/:");
  return cut == std::string_view::npos ? file : file.substr(cut + 1);
}

// One append attempt: true when a record was appended; `refused` tells a refused append lock
// (the network-error flag) from another failure the handler defaulted.
bool AppendOnce(bool* refused) {
  NoteAttempt("ADD_REC");
  const int64_t before = rdd::RECCOUNT();
  rdd::DBAPPEND();
  *refused = base::NetErr();
  // A defaulted failure leaves the pointer where it was, on a record that existed before.
  return !*refused && !rdd::EOF_() && rdd::RECNO() > before;
}

bool LockRecordOnce() {
  NoteAttempt("REC_LOCK");
  return rdd::DBRLOCK(0);
}

bool LockFileOnce() {
  NoteAttempt("FIL_LOCK");
  return rdd::FLOCK();
}

}  // namespace

AttemptObserver SetAttemptObserver(AttemptObserver observer) {
  return std::exchange(Observer(), std::move(observer));
}

bool NET_USE(std::string_view file, bool exclusive, double timeout,
             std::optional<std::string_view> alias, bool new_area) {
  if (new_area) {
    rdd::DBSELECTAREA(0);
  }
  // A file name with a directory would make an alias the driver refuses: its name counts.
  std::string name(alias ? *alias : BaseName(file));
  if (const size_t dot = name.find('.'); dot != std::string::npos) {
    name.erase(dot);
  }
  for (Budget budget(timeout); budget.Left(); budget.Spend(1)) {
    NoteAttempt("NET_USE");
    if (rdd::DBUSEAREA(false, "DBFNTX", file, name, !exclusive)) {
      return true;
    }
    if (!base::NetErr()) {
      return false;  // not a sharing conflict: the handler has had its say
    }
    Wait(1);
  }
  return false;
}

bool USENET(bool ok, std::string_view file, bool exclusive, std::optional<std::string_view> alias) {
  return USEDBF(ok, file, exclusive, alias ? *alias : BaseName(file));
}

bool USEDBF(bool ok, std::string_view file, bool exclusive, std::string_view alias) {
  if (!ok) {
    return false;
  }
  if (NET_USE(file, exclusive, 5, alias)) {
    return true;
  }
  const std::string line = "ACCESSO NEGATO AL FILE:" + std::string(file);
  str::DOSAPPE("error", line);
  const std::string code = base::STR(base::Number::Int(rt::os::LastOsError()), 3);
  win::ALERT(base::Value(line + ";doserror:" + code));
  return false;
}

bool FIL_LOCK(double timeout) {
  if (LockFileOnce()) {
    return true;
  }
  for (Budget budget(timeout); budget.Left();) {
    Wait(0.5);
    budget.Spend(0.5);
    if (LockFileOnce()) {
      return true;
    }
  }
  return false;
}

bool REC_LOCK(double timeout) {
  if (rdd::EOF_()) {
    return false;
  }
  if (LockRecordOnce()) {
    return true;
  }
  for (Budget budget(timeout); budget.Left(); budget.Spend(0.5)) {
    if (LockRecordOnce()) {
      return true;
    }
    Wait(0.5);
  }
  return false;
}

bool ADD_REC(double timeout) {
  bool refused = false;
  if (AppendOnce(&refused)) {
    return true;
  }
  for (Budget budget(timeout); refused && budget.Left(); budget.Spend(0.5)) {
    if (AppendOnce(&refused)) {
      return true;
    }
    if (!refused) {
      return false;
    }
    Wait(0.5);
  }
  return false;
}

bool DBFZAP(std::string_view alias) {
  const std::string want = base::UPPER(base::RTRIM(alias));
  if (rdd::USED() && base::UPPER(base::RTRIM(rdd::ALIAS())) == want) {
    rdd::DBZAP_();
    return true;
  }
  win::ALERT(base::Value("Impossibile Azzerare e ricostruire " + std::string(alias)));
  return false;
}

}  // namespace tavix::lib::db
