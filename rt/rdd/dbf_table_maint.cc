// Maintenance on an exclusively opened table: pack (records and memo file), zap, copy.
//
// Pack and zap are whole-table rewrites (dbf_table_rewrite.cc): the old files stay as they are
// until the new ones replace them, so a failure or a kill half-way changes nothing. Pack
// reads the old records chunk by chunk and writes the kept ones, with their memos copied into
// the new memo file as the reference driver compacts it (the memos of kept records in record
// order, each text plus one 0x1A from a block boundary, the gaps zero, the file not padded
// after the last one, the next free block the one after it).
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "rt/base/settings.h"
#include "rt/rdd/bytes.h"
#include "rt/rdd/dbf_table.h"

namespace tavix::rt::rdd {

using base::ErrorKind;
using base::Result;
using base::Status;

namespace {

constexpr size_t kChunkBytes = 1 << 20;

// Bytes written one after the other from a starting offset, gathered into large writes.
class SequentialWriter {
 public:
  SequentialWriter(os::File& file, uint64_t at) : file_(file), at_(at) {}
  Status Put(std::span<const uint8_t> bytes) {
    buf_.insert(buf_.end(), bytes.begin(), bytes.end());
    return buf_.size() >= kChunkBytes ? Flush() : Status::Ok();
  }
  Status PutZeros(size_t n) {
    buf_.resize(buf_.size() + n, 0);
    return buf_.size() >= kChunkBytes ? Flush() : Status::Ok();
  }
  Status Flush() {
    if (buf_.empty()) {
      return Status::Ok();
    }
    TAVIX_RETURN_IF_ERROR(file_.WriteAt(at_, std::as_bytes(std::span(buf_))));
    at_ += buf_.size();
    buf_.clear();
    return Status::Ok();
  }
  // The offset after the last byte put.
  uint64_t end() const { return at_ + buf_.size(); }

 private:
  os::File& file_;
  uint64_t at_;
  std::vector<uint8_t> buf_;
};

// The old memo file read through a window of large reads: the memos of the kept records come
// in the order they were written, so most lie in the window the one before them brought in.
// A text that runs past the window is read as the memo file reads it.
class MemoWindow {
 public:
  explicit MemoWindow(DbtFile& memo) : memo_(memo), buf_(kChunkBytes) {}

  Result<std::string> Read(uint32_t block) {
    const uint64_t start = uint64_t{block} * dbt::kBlockSize;
    if (start < at_ || start >= at_ + filled_) {
      TAVIX_ASSIGN_OR_RETURN(size_t n,
                             memo_.file().ReadAt(start, std::as_writable_bytes(std::span(buf_))));
      at_ = start;
      filled_ = n;
    }
    std::span<const uint8_t> rest =
        std::span<const uint8_t>(buf_).subspan(start - at_, filled_ - (start - at_));
    size_t len = MemoTextLength(rest);
    if (block == 0 || len == rest.size()) {
      return memo_.Read(block);  // no end mark in the window (or no block): the long way
    }
    return std::string(reinterpret_cast<const char*>(rest.data()), len);
  }

 private:
  DbtFile& memo_;
  std::vector<uint8_t> buf_;
  uint64_t at_ = 0;
  size_t filled_ = 0;
};

}  // namespace

Status DbfTable::CheckMaintenance(const char* what) {
  if (file_ == nullptr) {
    return Status::Error(ErrorKind::kInvalidArgument, "table is closed", name_);
  }
  if (options_.shared) {
    return Status::Error(ErrorKind::kInvalidArgument,
                         std::string(what) + " needs the table open exclusively", name_);
  }
  if (options_.read_only) {
    return Status::Error(ErrorKind::kAccessDenied, "table is open read-only", name_);
  }
  TAVIX_RETURN_IF_ERROR(Commit());
  if (cache_) {
    TAVIX_RETURN_IF_ERROR(cache_->Flush());
    cache_->Invalidate();
  }
  return Status::Ok();
}

// Copies the kept records of the old files (held by the rewrite) into the new ones.
Status DbfTable::PackInto(uint32_t* kept) {
  os::File& old_file = *rewrite_->old_file;
  const uint32_t old_count = rewrite_->old_count;
  const size_t rl = header_.record_length;
  const uint32_t per_chunk = static_cast<uint32_t>(std::max<size_t>(1, kChunkBytes / rl));
  std::vector<uint8_t> buf(size_t{per_chunk} * rl);
  SequentialWriter records(*file_, header_.header_length);
  std::optional<SequentialWriter> memos;
  std::optional<MemoWindow> old_memos;
  if (rewrite_->memo) {
    memos.emplace(memo_->file(), dbt::kHeaderSize);
    old_memos.emplace(*rewrite_->old_memo);
  }
  uint32_t written = 0;
  for (uint32_t start = 1; start <= old_count;) {
    uint32_t n = std::min(per_chunk, old_count - start + 1);
    uint64_t at = header_.header_length + (uint64_t{start} - 1) * rl;
    std::span<uint8_t> chunk(buf.data(), size_t{n} * rl);
    TAVIX_ASSIGN_OR_RETURN(size_t got, old_file.ReadAt(at, std::as_writable_bytes(chunk)));
    if (got != chunk.size()) {
      return Status::Corrupt(name_, "records cut short by the end of the file", at + got);
    }
    for (uint32_t i = 0; i < n; ++i) {
      std::span<uint8_t> rec = chunk.subspan(size_t{i} * rl, rl);
      if (rec[0] == dbf::kRecordDeleted) {
        continue;
      }
      for (size_t k = 0; memos && k < memo_fields_.size(); ++k) {
        const DbfField& f = header_.fields[memo_fields_[k]];
        std::span<uint8_t> ptr = rec.subspan(f.offset, f.length);
        TAVIX_ASSIGN_OR_RETURN(uint32_t block,
                               DecodeMemoPointer(ptr, name_, at + size_t{i} * rl + f.offset));
        uint32_t moved = 0;
        if (block != 0) {
          TAVIX_ASSIGN_OR_RETURN(std::string text, old_memos->Read(block));
          uint64_t boundary = (memos->end() + dbt::kBlockSize - 1) / dbt::kBlockSize;
          if (boundary > UINT32_MAX) {
            return Status::Error(ErrorKind::kIo, "memo file full (block numbers past 32 bits)",
                                 memo_->path());
          }
          TAVIX_RETURN_IF_ERROR(
              memos->PutZeros(static_cast<size_t>(boundary * dbt::kBlockSize - memos->end())));
          TAVIX_RETURN_IF_ERROR(memos->Put(AsBytes(text)));
          const uint8_t mark = dbt::kEndMark;
          TAVIX_RETURN_IF_ERROR(memos->Put(std::span(&mark, 1)));
          moved = static_cast<uint32_t>(boundary);
        }
        EncodeMemoPointer(moved, ptr);
      }
      TAVIX_RETURN_IF_ERROR(records.Put(rec));
      ++written;
    }
    start += n;
  }
  TAVIX_RETURN_IF_ERROR(records.Flush());
  if (memos) {
    TAVIX_RETURN_IF_ERROR(memos->Flush());
    std::array<uint8_t, dbt::kHeaderSize> h = NewDbtHeader();
    StoreU32(h, dbt::kNextFreeOffset,
             static_cast<uint32_t>((memos->end() + dbt::kBlockSize - 1) / dbt::kBlockSize));
    TAVIX_RETURN_IF_ERROR(memo_->file().WriteAt(0, std::as_bytes(std::span(h))));
  }
  cache_->Invalidate();
  *kept = written;
  return Status::Ok();
}

Status DbfTable::Pack() {
  TAVIX_RETURN_IF_ERROR(CheckMaintenance("PACK"));
  // A memo file is rewritten only when memo fields use it; a zap empties it in any case.
  TAVIX_RETURN_IF_ERROR(BeginRewriteOf(/*memo_file=*/!memo_fields_.empty()));
  uint32_t kept = 0;
  Status s = PackInto(&kept);
  if (!s.ok()) {
    AbandonRewrite();
    return s;
  }
  count_ = kept;
  return CommitRewrite();
}

Status DbfTable::Zap() {
  TAVIX_RETURN_IF_ERROR(CheckMaintenance("ZAP"));
  TAVIX_RETURN_IF_ERROR(BeginRewriteOf(/*memo_file=*/true));
  return CommitRewrite();
}

Status DbfTable::CopyTo(os::FileSystem& fs, std::string_view target) {
  TAVIX_RETURN_IF_ERROR(Flush());
  std::vector<FieldSpec> specs;
  for (const DbfField& f : header_.fields) {
    if (!IsWritableType(f.type) || f.type == 'F') {
      return Status::Error(ErrorKind::kUnsupported,
                           "field " + f.name + " of type " + f.type + " cannot be copied", name_);
    }
    specs.push_back({f.name, f.type, static_cast<int>(f.length), f.decimals});
  }
  TAVIX_RETURN_IF_ERROR(Create(fs, target, specs));
  TAVIX_ASSIGN_OR_RETURN(std::unique_ptr<DbfTable> out, Open(fs, target, {.shared = false}));
  DbfTable& t = *out;
  TAVIX_ASSIGN_OR_RETURN(uint32_t count, RecCount());
  bool skip_deleted = base::settings().deleted;
  std::vector<uint8_t> rec(header_.record_length);
  for (uint32_t r = 1; r <= count; ++r) {
    TAVIX_RETURN_IF_ERROR(ReadRecord(r, rec));
    if (skip_deleted && rec[0] == dbf::kRecordDeleted) {
      continue;
    }
    uint64_t rec_at = header_.header_length + (uint64_t{r} - 1) * header_.record_length;
    for (int i : memo_fields_) {
      const DbfField& f = header_.fields[i];
      std::span<uint8_t> ptr = std::span(rec).subspan(f.offset, f.length);
      TAVIX_ASSIGN_OR_RETURN(uint32_t block, DecodeMemoPointer(ptr, name_, rec_at + f.offset));
      TAVIX_ASSIGN_OR_RETURN(std::string text,
                             block == 0 ? Result<std::string>(std::string()) : memo_->Read(block));
      TAVIX_ASSIGN_OR_RETURN(uint32_t moved, t.memo_->Append(text));
      EncodeMemoPointer(moved, ptr);
    }
    uint32_t to = ++t.count_;
    t.header_due_ = true;
    TAVIX_RETURN_IF_ERROR(t.WriteRecord(to, rec));
  }
  return t.Close();
}

}  // namespace tavix::rt::rdd
