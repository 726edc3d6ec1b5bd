// The index list and the index pickers.
#include "app/ntx_select.h"

#include <utility>

#include "app/file_pick.h"
#include "app/index_orders.h"
#include "app/ntx_dump.h"
#include "lib/win/alert.h"
#include "rt/base/callstack.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/ntx_index.h"

namespace tavix::app {

namespace rdd = rt::rdd;

namespace {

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
  return &list[static_cast<size_t>(pos == 0 ? list.size() : pos) - 1];
}

std::vector<std::string> Names(const std::vector<rt::os::DirectoryEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) {
    names.push_back(e.name);
  }
  return names;
}

}  // namespace

const std::vector<IndexEntry>& IndexList() { return List(); }

void NTXSEL() { List().clear(); }

void NTXSEL(IndexEntry entry) { List().push_back(std::move(entry)); }

void DropIndexEntry(int pos) {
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
  NTX_OPEN(Names(entries));
}

void NTX_OPEN(const std::vector<std::string>& files) {
  rt::base::CallFrame frame("NTX_OPEN", __LINE__);
  DetachIndexes();
  NTXSEL();
  if (rdd::RDDNAME() != "DBFNTX") {
    return;
  }
  for (const std::string& file : files) {
    if (!AttachIndex(file)) {
      continue;
    }
    const int n = OrderCount();
    FocusOrder(n);
    NTXSEL({OrderName(n), OrderKey(n)});
  }
}

void NTX_SEL() {
  rt::base::CallFrame frame("NTX_SEL", __LINE__);
  auto entries = ListFiles(rdd::ALIAS() + "*.ntx");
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
    NTX_DUMP(name);
  }
  NTXSEL({name, key});
}

}  // namespace tavix::app
