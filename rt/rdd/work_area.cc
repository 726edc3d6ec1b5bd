/*
 * Keeps the process-wide set of numbered work areas, each owning one open table and the orders
 * attached to it. WorkAreas holds the areas in a map ordered by number, tracks the current number
 * and remembers the last lookup. Install and Close bump the layout stamp and drop that cached
 * pointer, so it never outlives its area. A WorkArea hands its whole order list and its
 * controlling order to the table again after every change, and Close commits before it detaches
 * the orders and closes the table.
 */
#include "rt/rdd/work_area.h"

#include <utility>

namespace tavix::rt::rdd {

using base::Status;

namespace {

bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string UpperAlias(std::string_view alias) {
  std::string out(alias);
  for (char& c : out) {
    // Subtracting 32 maps only 'a'..'z' to upper case; every other byte, non-ASCII ones included,
    // is kept as it is.
    c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  return out;
}

std::string AliasFromFileName(std::string_view file) {
  // ':' counts as a separator too, so a drive prefix goes: "c:\dati\clienti.dbf" leaves
  // "clienti.dbf", which is cut at its first '.' to "clienti" and gives "CLIENTI"; "a.b.c" gives
  // "A".
  size_t slash = file.find_last_of("/\\:");
  std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
  size_t dot = name.find('.');
  return UpperAlias(dot == std::string_view::npos ? name : name.substr(0, dot));
}

bool IsValidAlias(std::string_view alias) {
  // IsAlpha and IsDigit test ASCII ranges only, so any byte above 0x7F makes the alias invalid.
  if (alias.empty() || alias.size() > 63 || !IsAlpha(alias[0])) {
    return false;
  }
  for (char c : alias) {
    if (!IsAlpha(c) && !IsDigit(c)) {
      return false;
    }
  }
  return true;
}

WorkArea::WorkArea(int number, std::string alias, std::unique_ptr<DbfTable> table)
    : number_(number), alias_(std::move(alias)), table_(std::move(table)) {}

WorkArea::~WorkArea() { (void)Close(); }

// Rebuilds the raw-pointer list from scratch on each call, while orders_ keeps ownership;
// controlling_ is 1-based, so 0 hands the table no controlling order.
void WorkArea::Attach() {
  std::vector<Order*> all;
  for (const auto& o : orders_) {
    all.push_back(o.get());
  }
  Order* controlling = controlling_ > 0 ? orders_[controlling_ - 1].get() : nullptr;
  if (table_) {
    table_->SetOrders(std::move(all), controlling);
  }
}

int WorkArea::AddOrder(std::unique_ptr<Order> order) {
  orders_.push_back(std::move(order));
  Attach();
  // The new size is the 1-based number of the order just added: the third AddOrder returns 3.
  return static_cast<int>(orders_.size());
}

void WorkArea::ClearOrders() {
  if (table_) {
    (void)table_->Commit();  // the orders hear about the last change before they go
    table_->SetOrders({}, nullptr);
  }
  orders_.clear();
  controlling_ = 0;
}

int WorkArea::SetControllingOrder(int n) {
  int previous = controlling_;
  // Accepts 0 to size(); any other n leaves the choice and the table untouched but still returns
  // the current number.
  if (n >= 0 && n <= static_cast<int>(orders_.size())) {
    controlling_ = n;
    Attach();
  }
  return previous;
}

Status WorkArea::Close() {
  // A second Close, including the one the destructor makes after an explicit Close, finds table_
  // empty and does nothing.
  if (!table_) {
    return Status::Ok();
  }
  // The commit runs while the orders are still attached, so they see the last record change before
  // they are dropped.
  Status s = table_->Commit();
  table_->SetOrders({}, nullptr);
  orders_.clear();
  controlling_ = 0;
  Status c = table_->Close();
  table_.reset();
  // A commit failure wins over a close failure; the close is attempted either way.
  return s.ok() ? c : s;
}

WorkAreas::WorkAreas() : fs_(&os::DefaultFileSystem()) {}

WorkAreas& WorkAreas::Get() {
  static WorkAreas* areas = new WorkAreas();  // never destroyed: tables outlive statics
  return *areas;
}

os::FileSystem* WorkAreas::SetFileSystem(os::FileSystem* fs) {
  os::FileSystem* previous = fs_;
  // Passing nullptr goes back to the default file system instead of leaving fs_ null.
  fs_ = fs != nullptr ? fs : &os::DefaultFileSystem();
  return previous;
}

int WorkAreas::Select(int n) {
  int previous = current_;
  // Select does not check that area n is in use; an n outside 0..kMaxArea is ignored, and the
  // previous number is returned in every case.
  if (n == 0) {
    current_ = LowestFree();
  } else if (n >= 1 && n <= kMaxArea) {
    current_ = n;
  }
  return previous;
}

WorkArea* WorkAreas::Area(int n) {
  // Areas are numbered from 1 and an empty cache holds nullptr, so Area(0) always falls through to
  // the map lookup.
  if (n == cached_number_ && cached_area_ != nullptr) {
    return cached_area_;
  }
  auto it = areas_.find(n);
  if (it == areas_.end()) {
    return nullptr;
  }
  cached_number_ = n;
  cached_area_ = it->second.get();
  return cached_area_;
}

void WorkAreas::LayoutChanged() {
  ++layout_stamp_;
  cached_number_ = 0;
  cached_area_ = nullptr;
}

int WorkAreas::AreaOfAlias(std::string_view alias) const {
  std::string up = UpperAlias(alias);
  // Linear scan comparing against the upper-cased query; it relies on Install having stored the
  // alias in upper case.
  for (const auto& [n, area] : areas_) {
    if (area->alias() == up) {
      return n;
    }
  }
  return 0;
}

// The map iterates in ascending order, so the walk stops at the first gap: {1,2,4} gives 3, {2}
// gives 1, and an empty map gives 1.
int WorkAreas::LowestFree() const {
  int n = 1;
  for (const auto& entry : areas_) {
    if (entry.first != n) {
      break;
    }
    ++n;
  }
  return n;
}

WorkArea& WorkAreas::Install(int n, std::string alias, std::unique_ptr<DbfTable> table) {
  auto area = std::make_unique<WorkArea>(n, std::move(alias), std::move(table));
  // The reference stays valid after the move into the map because only the unique_ptr moves, not
  // the WorkArea it points to.
  WorkArea& ref = *area;
  areas_[n] = std::move(area);
  LayoutChanged();
  return ref;
}

Status WorkAreas::Close(int n) {
  auto it = areas_.find(n);
  if (it == areas_.end()) {
    return Status::Ok();
  }
  // The area is taken out of the map and the cache is dropped before closing, so the number is
  // free even when Close reports an error.
  std::unique_ptr<WorkArea> area = std::move(it->second);
  areas_.erase(it);
  LayoutChanged();
  return area->Close();
}

Status WorkAreas::CloseAll() {
  Status first;
  // Iterates a copy of the numbers because Close erases entries from areas_.
  for (int n : InUse()) {
    Status s = Close(n);
    if (first.ok() && !s.ok()) {
      first = s;
    }
  }
  current_ = 1;
  return first;
}

std::vector<int> WorkAreas::InUse() const {
  std::vector<int> out;
  for (const auto& entry : areas_) {
    out.push_back(entry.first);
  }
  return out;
}

}  // namespace tavix::rt::rdd
