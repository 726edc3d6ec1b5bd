// The orders of the current work area, through the table engine's order functions.
#include "app/index_orders.h"

#include "rt/rdd/db_functions.h"

namespace tavix::app {

namespace rdd = rt::rdd;
using rt::base::Value;

void DetachIndexes() { rdd::ORDLISTCLEAR(); }

bool AttachIndex(std::string_view file) {
  const int before = rdd::ORDCOUNT();
  rdd::DBSETINDEX(file);
  return rdd::ORDCOUNT() > before;
}

int OrderCount() { return rdd::ORDCOUNT(); }

std::string OrderName(int n) { return rdd::ORDNAME(Value::Int(n)); }

std::string OrderKey(int n) { return rdd::ORDKEY(Value::Int(n)); }

int ControllingOrder() { return rdd::INDEXORD(); }

void FocusOrder(int n) { rdd::DBSETORDER(n); }

bool SeekKey(const Value& key) { return rdd::DBSEEK(key); }

}  // namespace tavix::app
