// The orders of the current work area, through the table engine's order functions.
#include "app/index_orders.h"

#include <string>
#include <vector>

#include "rt/os/path.h"
#include "rt/rdd/db_functions.h"

namespace tavix::app {

namespace rdd = rt::rdd;
using rt::base::Value;

void DetachIndexes() { rdd::ORDLISTCLEAR(); }

int DetachIndexFile(std::string_view file) {
  // Only the part after the last '/', '\\' or ':' is compared, so "C:\DATA\T.NTX" is matched as
  // "T.NTX".
  const size_t cut = file.find_last_of("/\\:");
  const std::string_view name = cut == std::string_view::npos ? file : file.substr(cut + 1);
  std::vector<std::string> kept;
  int found = 0;
  for (int i = 1; i <= rdd::ORDCOUNT(); ++i) {
    std::string bag = rdd::ORDBAGNAME(Value::Int(i));
    // Only the first order whose bag matches is dropped; a later order with the same file is kept
    // and attached again.
    if (found == 0 && rt::os::EqualsIgnoreCase(bag, name)) {
      found = i;
    } else {
      kept.push_back(std::move(bag));
    }
  }
  if (found == 0) {
    return 0;
  }
  // The record number is taken before the list is cleared so the table can return to it once the
  // remaining files are attached again.
  const int64_t recno = rdd::RECNO();
  rdd::ORDLISTCLEAR();
  for (const std::string& bag : kept) {
    rdd::ORDLISTADD(bag);
  }
  rdd::DBSETORDER(0);
  rdd::DBGOTO(recno);
  return found;
}

bool AttachIndex(std::string_view file) {
  const int before = rdd::ORDCOUNT();
  rdd::DBSETINDEX(file);
  // Success is judged by the order count growing, not by anything DBSETINDEX returns.
  return rdd::ORDCOUNT() > before;
}

int OrderCount() { return rdd::ORDCOUNT(); }

std::string OrderName(int n) { return rdd::ORDNAME(Value::Int(n)); }

std::string OrderKey(int n) { return rdd::ORDKEY(Value::Int(n)); }

int ControllingOrder() { return rdd::INDEXORD(); }

void FocusOrder(int n) { rdd::DBSETORDER(n); }

bool SeekKey(const Value& key) { return rdd::DBSEEK(key); }

}  // namespace tavix::app
