// Test helpers for the NTX indexes: a fixture with work areas on an in-memory file system,
// errors raised as C++ exceptions, and walks of the controlling order as text.
#ifndef TAVIX_RT_RDD_NTX_TESTUTIL_H_
#define TAVIX_RT_RDD_NTX_TESTUTIL_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rt/base/error.h"
#include "rt/base/value.h"
#include "rt/os/memory_fs.h"

namespace tavix::rt::rdd::testing {

// An error raised through the error block while a test runs.
struct Raised {
  base::ErrorRef error;
};

// The listing form of a key value: text as is, numbers STR(x), dates DTOS, logicals T/F.
std::string KeyText(const base::Value& v);

// One entry of an index order: record number and the key expression's value as text.
struct Entry {
  uint32_t recno = 0;
  std::string key;
  friend bool operator==(const Entry& a, const Entry& b) {
    return a.recno == b.recno && a.key == b.key;
  }
};
std::ostream& operator<<(std::ostream& out, const Entry& e);

// The lines of a reference .order.txt listing.
std::vector<Entry> ReadOrderListing(std::string_view name);

class NtxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Walks the current area in its controlling order from the top, deleted records included
  // (whatever SET DELETED says), with the key expression's value of each record.
  static std::vector<Entry> Walk();
  // The same walk backwards from the bottom, reversed again.
  static std::vector<Entry> WalkBack();
  // Runs the index checker on the current area's orders; "" when they are right, else what
  // the checker says.
  static std::string CheckOrders();

  os::MemoryFileSystem fs_;

 private:
  os::FileSystem* previous_fs_ = nullptr;
  base::Value previous_block_;
};

}  // namespace tavix::rt::rdd::testing

#endif  // TAVIX_RT_RDD_NTX_TESTUTIL_H_
