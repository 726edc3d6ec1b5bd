// The index list and the index pickers.
#include "app/ntx_select.h"

#include <utility>

#include "app/file_pick.h"
#include "app/index_orders.h"
#include "app/ntx_dump.h"
#include "lib/ab/array_browse.h"
#include "lib/win/alert.h"
#include "rt/base/callstack.h"
#include "rt/base/number_format.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/ntx_index.h"

namespace tavix::app {

namespace rdd = rt::rdd;

namespace {

// One list shared by every function below, kept for the whole run; entries stay in the order
// NTXSEL added them.
std::vector<IndexEntry>& List() {
  static std::vector<IndexEntry> list;
  return list;
}

// Entry `pos` (0: the last), or nullptr.
const IndexEntry* Entry(int pos) {
  const std::vector<IndexEntry>& list = List();
  if (list.empty() || pos < 0 || pos > static_cast<int>(list.size())) {
    return nullptr;
  }
  // Position 0 maps to the last entry and positions 1..size to index pos-1; with three entries
  // both 0 and 3 give list[2], while 4 gives nullptr.
  return &list[static_cast<size_t>(pos == 0 ? list.size() : pos) - 1];
}

}  // namespace

const std::vector<IndexEntry>& IndexList() { return List(); }

std::optional<int> PickOrder(bool focus_each) {
  using rt::base::Value;
  // Row 0 stands for record order, so picking it returns 0, not nullopt.
  std::vector<Value> rows = {Value::NewList({Value::Int(0), Value(""), Value("Recno()")})};
  // Orders are listed from 1 up to the first one with an empty key.
  for (int i = 1; !OrderKey(i).empty(); ++i) {
    if (focus_each) {
      FocusOrder(i);
    }
    rows.push_back(Value::NewList(
        {Value::Int(i), Value(NTXFILENAME(i)), Value(NTXEXPRESSION(i).value_or(""))}));
  }
  const Value number = Value(rt::base::MakeBlock([](std::span<const Value> a) {
    return Value(rt::base::STR(a[0].list()->items[0].number(), 2));
  }));
  const rt::base::ListRef list = Value::NewList(std::move(rows)).list();
  const int chosen =
      lib::ab::AB_BROWSE(6, 4, 16, 75, list, {"N\xF8", "File name", "Index Expr"},
                         {number, lib::ab::RowElement(1), lib::ab::RowElement(2)}, {3, 11, 50});
  // AB_BROWSE gives 0 when nothing was picked, otherwise the 1-based row.
  if (chosen == 0) {
    return std::nullopt;
  }
  return static_cast<int>(
      list->items[static_cast<size_t>(chosen) - 1].list()->items[0].number().AsDouble());
}

void NTXSEL() { List().clear(); }

void NTXSEL(IndexEntry entry) { List().push_back(std::move(entry)); }

void DropIndexEntry(int pos) {
  // Positions outside 1..NTXNUM() are ignored.
  if (pos >= 1 && pos <= NTXNUM()) {
    List().erase(List().begin() + (pos - 1));
  }
}

int NTXNUM() { return static_cast<int>(List().size()); }

std::string NTXFILENAME(int pos) {
  const IndexEntry* e = Entry(pos);
  return e != nullptr ? e->name : std::string();
}

std::optional<std::string> NTXEXPRESSION(int pos) {
  const IndexEntry* e = Entry(pos);
  return e != nullptr ? e->key : std::nullopt;
}

void NTX_ALL() {
  rt::base::CallFrame frame("NTX_ALL", __LINE__);
  const auto entries = ListFiles(rdd::IndexFileMask(rdd::ALIAS()));
  if (entries.empty()) {
    lib::win::ALERT("NO index");
    return;
  }
  NTX_OPEN(FileNames(entries));
}

void NTX_OPEN(const std::vector<std::string>& files) {
  rt::base::CallFrame frame("NTX_OPEN", __LINE__);
  // The old indexes and the list are dropped before the driver check, so under another driver the
  // list ends empty.
  DetachIndexes();
  NTXSEL();
  if (rdd::RDDNAME() != "DBFNTX") {
    return;
  }
  for (const std::string& file : files) {
    // A file that fails to attach gets no entry, so list positions can fall behind positions in
    // `files`.
    if (!AttachIndex(file)) {
      continue;
    }
    // The order just attached is taken to be the last one, OrderCount().
    const int n = OrderCount();
    FocusOrder(n);
    NTXSEL({OrderName(n), OrderKey(n)});
  }
}

void NTX_SEL() {
  rt::base::CallFrame frame("NTX_SEL", __LINE__);
  auto entries = ListFiles(rdd::ALIAS() + "*.ntx");
  // Index files named after the alias are preferred; any .ntx file is the fallback.
  if (entries.empty()) {
    entries = ListFiles("*.ntx");
  }
  if (entries.empty()) {
    lib::win::ALERT("NO NTX");
    return;
  }
  const int chosen = PickFile(entries);
  if (ControllingOrder() != 0) {
    DetachIndexes();
  }
  // The list is cleared even when the pick is cancelled.
  NTXSEL();
  if (chosen == 0) {
    return;
  }
  const std::string name = entries[static_cast<size_t>(chosen) - 1].name;
  std::optional<std::string> key;
  if (!rdd::ALIAS().empty()) {
    if (AttachIndex(name)) {
      key = OrderKey(0);
    }
  } else {
    // With no open table the chosen file is dumped instead, and its entry keeps no key.
    NTX_DUMP(name);
  }
  NTXSEL({name, key});
}

}  // namespace tavix::app
