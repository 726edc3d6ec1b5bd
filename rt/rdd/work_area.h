// Work areas: the numbered slots (1 to 65534) where tables are open, each under an alias, and
// the current-area selection. A WorkArea owns its table and the index orders attached to it;
// the NTX orders plug in through AddOrder()/SetControllingOrder() (see order.h): the table
// then moves in the controlling order and tells every order about each write, pack and zap.
// The xBase-facing calls that raise errors live in db_functions.h. Single-threaded, like the
// runtime: one process-wide set of areas.
#ifndef TAVIX_RT_RDD_WORK_AREA_H_
#define TAVIX_RT_RDD_WORK_AREA_H_

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/status.h"
#include "rt/os/file.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/order.h"

namespace tavix::rt::rdd {

inline constexpr int kMaxArea = 65534;

// The alias a table gets when none is given: the name after its directory, up to its first
// '.', upper case ("dati\clienti.dbf" gives "CLIENTI").
std::string AliasFromFileName(std::string_view file);
// An alias is a letter or '_' followed by letters, digits and '_' (at most 63 characters);
// "1TST" and "A-B" are not.
bool IsValidAlias(std::string_view alias);
// Upper case, ASCII letters only.
std::string UpperAlias(std::string_view alias);

class WorkArea {
 public:
  WorkArea(int number, std::string alias, std::unique_ptr<DbfTable> table);
  // Commits and closes (errors ignored; call Close() to see them).
  ~WorkArea();
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  int number() const { return number_; }
  const std::string& alias() const { return alias_; }
  DbfTable& table() { return *table_; }

  // The outcome of the last seek (FOUND); every other movement clears it.
  bool found() const { return found_; }
  void set_found(bool found) { found_ = found; }

  // Orders: attaching makes the order number orders().size(); none controls until chosen.
  int AddOrder(std::unique_ptr<Order> order);
  // Detaches every order (the work area goes back to natural order).
  void ClearOrders();
  const std::vector<std::unique_ptr<Order>>& orders() const { return orders_; }
  // Makes order n (1-based; 0 = natural order) control movement; returns the previous
  // number. An n past the list changes nothing and returns the current number.
  int SetControllingOrder(int n);
  int controlling_order() const { return controlling_; }

  // Commits the record, lets the orders go, then closes the table.
  base::Status Close();

 private:
  void Attach();

  int number_;
  std::string alias_;
  std::unique_ptr<DbfTable> table_;
  std::vector<std::unique_ptr<Order>> orders_;
  int controlling_ = 0;
  bool found_ = false;
};

class WorkAreas {
 public:
  // The process's work areas.
  static WorkAreas& Get();

  // The file system tables are opened on (the POSIX one unless a test sets another); returns
  // the previous one. The caller keeps ownership.
  os::FileSystem* SetFileSystem(os::FileSystem* fs);
  os::FileSystem& file_system() { return *fs_; }

  int current() const { return current_; }
  // Makes area n current (1..kMaxArea; 0 selects the lowest free area); returns the previous.
  int Select(int n);
  // The area in use under number n, or nullptr.
  WorkArea* Area(int n);
  WorkArea* Current() { return Area(current_); }
  // The number of the area whose alias is `alias` (any letter case), 0 when none.
  int AreaOfAlias(std::string_view alias) const;
  int LowestFree() const;

  // Puts an open table into area n under `alias` (valid, upper case, not used elsewhere:
  // the caller checks). REQUIRES: area n is free.
  WorkArea& Install(int n, std::string alias, std::unique_ptr<DbfTable> table);
  // Closes the table in area n; the area becomes free even when closing fails.
  base::Status Close(int n);
  // Closes every area; the first failure is returned. Area 1 becomes current.
  base::Status CloseAll();

  // Every area in use, in ascending number.
  std::vector<int> InUse() const;

  // Changes whenever a table is installed in or closed from any area (never 0).
  uint64_t layout_stamp() const { return layout_stamp_; }

 private:
  WorkAreas();
  void LayoutChanged();

  os::FileSystem* fs_;
  std::map<int, std::unique_ptr<WorkArea>> areas_;
  int current_ = 1;
  uint64_t layout_stamp_ = 1;
  // The area found by the last lookup: expressions read fields of one area over and over.
  int cached_number_ = 0;
  WorkArea* cached_area_ = nullptr;
};

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_WORK_AREA_H_
