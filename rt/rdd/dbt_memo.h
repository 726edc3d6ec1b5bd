// DBT memo files: the block codec (pure functions) and DbtFile, which reads memo texts and
// appends new ones the way the DBFNTX driver does: in a shared file under the byte-0 lock,
// read the next free block, write the text and 0x1A 0x1A there, advance, rewrite the header.
// Old blocks are never reused or rewritten in place, and the header's next free block is not
// trusted: one below the end of the data would overwrite another record's memo, one far
// past the end would grow a huge sparse file, so both are corruption. Single-threaded.
#ifndef TAVIX_RT_RDD_DBT_MEMO_H_
#define TAVIX_RT_RDD_DBT_MEMO_H_

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "rt/base/status.h"
#include "rt/os/file.h"
#include "rt/rdd/dbf_format.h"

namespace tavix::rt::rdd {

// The header of a new (or emptied) memo file: next free block 1, block size 512, the
// "Harbour" signature the reference driver writes; the rest zero.
std::array<uint8_t, dbt::kHeaderSize> NewDbtHeader();

// Blocks a memo of `length` bytes occupies: floor((length + 512) / 512), so the text and at
// least one end mark always fit.
uint32_t MemoBlocks(uint64_t length);

// The length of the memo text at the start of `data`: up to the first 0x1A, or all of it.
size_t MemoTextLength(std::span<const uint8_t> data);

class DbtFile {
 public:
  // Opens the memo file `name` (exact name or any letter case) with the table's options.
  // A missing file is kNotFound; a file shorter than its 512-byte header is kCorrupt.
  static base::Result<std::unique_ptr<DbtFile>> Open(os::FileSystem& fs, std::string_view name,
                                                     const os::OpenOptions& options);
  // Creates (or replaces) `name` as an empty memo file: exactly the 512-byte header.
  static base::Status Create(os::FileSystem& fs, std::string_view name);
  // A memo file over an open File (a rewrite's temporary file): `shared` as for Open.
  static std::unique_ptr<DbtFile> Adopt(std::unique_ptr<os::File> file, bool shared);
  // Writes the header of an empty memo file at the start of `file`.
  static base::Status WriteEmptyHeader(os::File& file);

  DbtFile(const DbtFile&) = delete;
  DbtFile& operator=(const DbtFile&) = delete;

  // The text of the memo starting at `block` (> 0): bytes up to the first 0x1A or the end of
  // the file. kCorrupt when the block lies at or past the end of the file.
  base::Result<std::string> Read(uint32_t block);

  // Appends `text` as a new memo and returns its first block. In a shared file the byte-0
  // lock is held (waiting for it) from reading the next free block until the header is
  // rewritten. kCorrupt, with nothing written, when the header's next free block is 0, lies
  // before the end of the data (the file holds bytes past its first byte + 1: the second end
  // mark of a 511-byte memo may spill over), or lies a whole block or more past the end of
  // the file. An empty text writes nothing and gives 0.
  base::Result<uint32_t> Append(std::string_view text);

  base::Result<uint32_t> NextFree();
  const std::string& path() const { return file_->path(); }
  os::File& file() { return *file_; }

 private:
  DbtFile(std::unique_ptr<os::File> file, bool shared) : file_(std::move(file)), shared_(shared) {}
  base::Status AppendLocked(std::string_view text, uint32_t* block);

  std::unique_ptr<os::File> file_;
  bool shared_;
};

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_DBT_MEMO_H_
