// The index orders of the current work area as the table commands use them: attach and detach
// NTX files, read an order's name and key, choose the controlling order, seek. One place where
// the commands meet the table engine's orders. Errors of the engine (a missing or damaged index
// file) are raised to the error handler by the engine itself.
#ifndef TAVIX_APP_INDEX_ORDERS_H_
#define TAVIX_APP_INDEX_ORDERS_H_

#include <string>
#include <string_view>

#include "rt/base/value.h"

namespace tavix::app {

// Detaches every order of the current table (natural order afterwards).
void DetachIndexes();
// Detaches the order whose index file is named `file` (its directory ignored, letter case
// too), attaching the others again in their order; the table stays on its record, in natural
// order. Returns the order's former number, 0 when no attached order has that file.
int DetachIndexFile(std::string_view file);
// Attaches an index file as the next order; the first one attached becomes the controlling
// order. False when it was not attached (the handler took the default).
bool AttachIndex(std::string_view file);
// The number of attached orders.
int OrderCount();
// The name and key expression of order `n` (0: the controlling one); "" when there is none.
std::string OrderName(int n);
std::string OrderKey(int n);
// The controlling order's number (0: natural order) and choosing it (n past the list: none).
int ControllingOrder();
void FocusOrder(int n);
// Seeks `key` in the controlling order (a text matches the keys it begins); FOUND.
bool SeekKey(const rt::base::Value& key);

}  // namespace tavix::app

#endif  // TAVIX_APP_INDEX_ORDERS_H_
