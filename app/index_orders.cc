// The orders of the current work area. The table engine has no index orders yet: every table
// moves in record order, attaching gives nothing and a seek finds nothing.
#include "app/index_orders.h"

namespace tavix::app {

void DetachIndexes() {}

bool AttachIndex(std::string_view file) {
  (void)file;
  return false;
}

int OrderCount() { return 0; }

std::string OrderName(int n) {
  (void)n;
  return {};
}

std::string OrderKey(int n) {
  (void)n;
  return {};
}

int ControllingOrder() { return 0; }

void FocusOrder(int n) { (void)n; }

bool SeekKey(const rt::base::Value& key) {
  (void)key;
  return false;
}

}  // namespace tavix::app
