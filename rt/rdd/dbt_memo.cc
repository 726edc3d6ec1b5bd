/*
 * Reads and appends memo texts in a DBT file: a 512-byte header holding the next free block
 * number, the block size and a signature, then memos that each start on a block boundary and end
 * at an end mark. Read takes a block number and returns the text up to the first end mark or the
 * end of the file. Append locks the file in shared use, reads the header, refuses a next-free
 * pointer that lies inside the data or too far past the end, writes the text with its end marks
 * there, and then moves the pointer on. Open only checks that the file is at least as long as the
 * header.
 */
#include "rt/rdd/dbt_memo.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "rt/rdd/bytes.h"

namespace tavix::rt::rdd {

using base::Result;
using base::Status;

namespace {

std::span<std::byte> Writable(std::span<uint8_t> b) { return std::as_writable_bytes(b); }
std::span<const std::byte> Readable(std::span<const uint8_t> b) { return std::as_bytes(b); }

// Reads exactly out.size() bytes at `offset`; a short read is kCorrupt.
Status ReadExact(os::File& f, uint64_t offset, std::span<uint8_t> out, const char* what) {
  TAVIX_ASSIGN_OR_RETURN(size_t n, f.ReadAt(offset, Writable(out)));
  if (n != out.size()) {
    return Status::Corrupt(f.path(), std::string(what) + " cut short", offset + n);
  }
  return Status::Ok();
}

// Holds the memo file's byte-0 lock for the life of the scope (shared files only).
class MemoLock {
 public:
  // Takes the lock only when asked, waiting for it; held_ records success, so the destructor
  // releases only a lock it actually got.
  MemoLock(os::File& f, bool take) : f_(f), held_(false) {
    if (take) {
      status_ =
          f_.Lock(dbt::kLockOffset, dbt::kLockLength, os::LockMode::kExclusive, os::Wait::kYes);
      held_ = status_.ok();
    }
  }
  ~MemoLock() {
    if (held_) {
      (void)f_.Unlock(dbt::kLockOffset, dbt::kLockLength);
    }
  }
  MemoLock(const MemoLock&) = delete;
  MemoLock& operator=(const MemoLock&) = delete;
  const Status& status() const { return status_; }

 private:
  os::File& f_;
  bool held_;
  Status status_;
};

}  // namespace

// A fresh header points the next free block at the first data block, so the first memo lands right
// after the header (block 1, byte 512, as the table tests show).
std::array<uint8_t, dbt::kHeaderSize> NewDbtHeader() {
  std::array<uint8_t, dbt::kHeaderSize> h{};
  StoreU32(h, dbt::kNextFreeOffset, dbt::kFirstDataBlock);
  StoreU32(h, dbt::kBlockSizeOffset, static_cast<uint32_t>(dbt::kBlockSize));
  std::memcpy(h.data() + dbt::kSignatureOffset, dbt::kSignature, sizeof(dbt::kSignature));
  return h;
}

// Counts the blocks a text uses, always leaving room past the text: 3 bytes give 1 block and 1024
// give 3.
uint32_t MemoBlocks(uint64_t length) {
  return static_cast<uint32_t>((length + dbt::kBlockSize) / dbt::kBlockSize);
}

// Without an end mark the whole span counts as text, which lets Read carry on into the next chunk.
size_t MemoTextLength(std::span<const uint8_t> data) {
  const void* end = std::memchr(data.data(), dbt::kEndMark, data.size());
  return end == nullptr ? data.size()
                        : static_cast<size_t>(static_cast<const uint8_t*>(end) - data.data());
}

Result<std::unique_ptr<DbtFile>> DbtFile::Open(os::FileSystem& fs, std::string_view name,
                                               const os::OpenOptions& options) {
  TAVIX_ASSIGN_OR_RETURN(std::unique_ptr<os::File> f, fs.Open(name, options));
  TAVIX_ASSIGN_OR_RETURN(uint64_t size, f->Size());
  // Files shorter than the header are refused here so that later header reads are never cut short.
  if (size < dbt::kHeaderSize) {
    return Status::Corrupt(
        f->path(),
        "memo file shorter than its 512-byte header (" + std::to_string(size) + " bytes)", size);
  }
  bool shared = options.share == os::Share::kShared;
  return std::unique_ptr<DbtFile>(new DbtFile(std::move(f), shared));
}

Status DbtFile::Create(os::FileSystem& fs, std::string_view name) {
  TAVIX_ASSIGN_OR_RETURN(std::unique_ptr<os::File> f,
                         fs.Open(name, {os::Access::kReadWrite, os::Share::kExclusive,
                                        os::Disposition::kCreateOrTruncate}));
  return WriteEmptyHeader(*f);
}

std::unique_ptr<DbtFile> DbtFile::Adopt(std::unique_ptr<os::File> file, bool shared) {
  return std::unique_ptr<DbtFile>(new DbtFile(std::move(file), shared));
}

Status DbtFile::WriteEmptyHeader(os::File& file) {
  std::array<uint8_t, dbt::kHeaderSize> h = NewDbtHeader();
  return file.WriteAt(0, Readable(h));
}

Result<uint32_t> DbtFile::NextFree() {
  std::array<uint8_t, 4> b{};
  TAVIX_RETURN_IF_ERROR(ReadExact(*file_, dbt::kNextFreeOffset, b, "memo header"));
  return LoadU32(b, 0);
}

Result<std::string> DbtFile::Read(uint32_t block) {
  TAVIX_ASSIGN_OR_RETURN(uint64_t size, file_->Size());
  uint64_t start = uint64_t{block} * dbt::kBlockSize;
  // Block 0 is the header, so it never holds a memo. A block at or past the end is refused instead
  // of read.
  if (block == 0 || start >= size) {
    return Status::Corrupt(file_->path(),
                           "memo block " + std::to_string(block) +
                               " lies past the end of the memo file (" + std::to_string(size) +
                               " bytes)",
                           start);
  }
  std::string text;
  uint8_t chunk[4096];
  // Reads 4096-byte chunks and stops at the first end mark, or at the end of the file if no mark
  // is found. The text is therefore never longer than the file minus the start offset.
  for (uint64_t at = start; at < size;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, size - at));
    TAVIX_ASSIGN_OR_RETURN(size_t n, file_->ReadAt(at, Writable(std::span<uint8_t>(chunk, want))));
    if (n == 0) {
      break;
    }
    size_t len = MemoTextLength(std::span<const uint8_t>(chunk, n));
    text.append(reinterpret_cast<const char*>(chunk), len);
    if (len < n) {
      break;
    }
    at += n;
  }
  return text;
}

// Must run with the memo lock held in shared use: the header is read and rewritten here, and
// another station changing it in between would make two memos share blocks.
Status DbtFile::AppendLocked(std::string_view text, uint32_t* block) {
  std::array<uint8_t, dbt::kHeaderSize> header{};
  TAVIX_RETURN_IF_ERROR(ReadExact(*file_, 0, header, "memo header"));
  uint32_t next = LoadU32(header, dbt::kNextFreeOffset);
  TAVIX_ASSIGN_OR_RETURN(uint64_t size, file_->Size());
  const uint64_t start = uint64_t{next} * dbt::kBlockSize;
  const std::string said = "memo header: next free block " + std::to_string(next);
  const std::string held = " (the file holds " + std::to_string(size) + " bytes)";
  // Example: after "ABC" the file is 517 bytes and next is 2, so start 1024 is not inside the
  // data. A next of 1 (start 512) would overwrite that memo.
  if (next == 0 || start + 1 < size) {
    return Status::Corrupt(
        file_->path(),
        said + " lies inside the memo data" + held + ": a new memo would overwrite another one",
        dbt::kNextFreeOffset);
  }
  // A pointer more than one block past the end is refused. With 517 bytes, next 3 (start 1536, at
  // least 1029) fails, while next 2 (1024) passes.
  if (start >= size + dbt::kBlockSize) {
    return Status::Corrupt(file_->path(), said + " lies past the end of the file" + held,
                           dbt::kNextFreeOffset);
  }
  uint64_t advanced = uint64_t{next} + MemoBlocks(text.size());
  if (advanced > UINT32_MAX) {
    return Status::Error(base::ErrorKind::kIo, "memo file full (block numbers past 32 bits)",
                         file_->path());
  }
  std::string data(text);
  data.append(dbt::kEndMarkSize, static_cast<char>(dbt::kEndMark));
  TAVIX_RETURN_IF_ERROR(
      file_->WriteAt(uint64_t{next} * dbt::kBlockSize, std::as_bytes(std::span(data))));
  // The text is written before the header, so a failed data write leaves the pointer where it was.
  StoreU32(header, dbt::kNextFreeOffset, static_cast<uint32_t>(advanced));
  TAVIX_RETURN_IF_ERROR(file_->WriteAt(0, Readable(header)));
  *block = next;
  return Status::Ok();
}

Result<uint32_t> DbtFile::Append(std::string_view text) {
  // An empty memo takes no blocks; block 0 is the pointer for no text.
  if (text.empty()) {
    return uint32_t{0};
  }
  // Only shared files take the lock. When the lock fails, its status is returned before anything
  // is read.
  MemoLock lock(*file_, shared_);
  TAVIX_RETURN_IF_ERROR(lock.status());
  uint32_t block = 0;
  TAVIX_RETURN_IF_ERROR(AppendLocked(text, &block));
  return block;
}

}  // namespace tavix::rt::rdd
