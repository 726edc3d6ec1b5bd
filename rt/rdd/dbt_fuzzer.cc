// Fuzz target: arbitrary bytes as a DBT memo file. Opening it, reading its next free block
// and the memo at every block, and appending a memo (on a disk of 2 MB) must end in a text
// or an error, never a crash or a read outside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rt/os/memory_fs.h"
#include "rt/rdd/dbf_format.h"
#include "rt/rdd/dbt_memo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavix::rt;
  os::MemoryFileSystem fs;
  fs.SetCapacity(2u << 20);
  if (!fs.PutFile("M.DBT", std::string_view(reinterpret_cast<const char*>(data), size)).ok()) {
    return 0;
  }
  auto memo = rdd::DbtFile::Open(
      fs, "M.DBT", {os::Access::kReadWrite, os::Share::kExclusive, os::Disposition::kMustExist});
  if (!memo.ok()) {
    return 0;
  }
  (void)(*memo)->NextFree();
  const uint32_t blocks = static_cast<uint32_t>(size / rdd::dbt::kBlockSize + 1);
  for (uint32_t block = 0; block <= blocks; ++block) {
    auto text = (*memo)->Read(block);
    if (text.ok() && text->size() > size) {
      std::abort();  // a memo longer than the file it came from
    }
  }
  (void)(*memo)->Append("a new memo");
  return 0;
}
