// Maintenance on an exclusively opened table: pack (records and memo file), zap, copy.
//
// Pack works in two passes so that a damaged memo pointer stops it before any byte changes:
// the first pass builds the compacted memo file in memory (memos of kept records, in record
// order, each text plus one 0x1A on its own block boundary, as the reference driver does),
// the second compacts the records in place chunk by chunk (a chunk is read before anything
// is written over it, and writes never pass the reading position), giving every memo field
// its new block. Then the header, the end mark, the truncation, and the memo content.
#include <algorithm>
#include <cstring>

#include "rt/base/settings.h"
#include "rt/rdd/bytes.h"
#include "rt/rdd/dbf_table.h"

namespace tavix::rt::rdd {

using base::ErrorKind;
using base::Result;
using base::Status;

namespace {

constexpr size_t kChunkBytes = 1 << 20;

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

Status DbfTable::PackMemos(std::vector<uint32_t>* pointers, std::string* memo_bytes) {
  std::array<uint8_t, dbt::kHeaderSize> h = NewDbtHeader();
  memo_bytes->assign(reinterpret_cast<const char*>(h.data()), h.size());
  std::vector<uint8_t> rec(header_.record_length);
  for (uint32_t r = 1; r <= count_; ++r) {
    TAVIX_RETURN_IF_ERROR(ReadRecord(r, rec));
    if (rec[0] == dbf::kRecordDeleted) {
      continue;
    }
    uint64_t rec_at = header_.header_length + (uint64_t{r} - 1) * header_.record_length;
    for (int i : memo_fields_) {
      const DbfField& f = header_.fields[i];
      Result<uint32_t> block =
          DecodeMemoPointer(std::span(rec).subspan(f.offset, f.length), name_, rec_at + f.offset);
      if (!block.ok()) {
        return block.status();
      }
      uint32_t moved = 0;
      if (*block != 0) {
        Result<std::string> text = memo_->Read(*block);
        if (!text.ok()) {
          return text.status();
        }
        size_t boundary = (memo_bytes->size() + dbt::kBlockSize - 1) / dbt::kBlockSize;
        memo_bytes->resize(boundary * dbt::kBlockSize, '\0');
        moved = static_cast<uint32_t>(boundary);
        memo_bytes->append(*text);
        memo_bytes->push_back(static_cast<char>(dbt::kEndMark));
      }
      pointers->push_back(moved);
    }
  }
  uint32_t next_free =
      static_cast<uint32_t>((memo_bytes->size() + dbt::kBlockSize - 1) / dbt::kBlockSize);
  StoreU32(std::span(reinterpret_cast<uint8_t*>(memo_bytes->data()), dbt::kHeaderSize),
           dbt::kNextFreeOffset, next_free);
  return Status::Ok();
}

Status DbfTable::CompactRecords(const std::vector<uint32_t>& pointers, uint32_t* kept) {
  const size_t rl = header_.record_length;
  const uint32_t per_chunk = static_cast<uint32_t>(std::max<size_t>(1, kChunkBytes / rl));
  std::vector<uint8_t> buf(size_t{per_chunk} * rl);
  size_t next_pointer = 0;
  uint32_t written = 0;
  for (uint32_t start = 1; start <= count_;) {
    uint32_t n = std::min(per_chunk, count_ - start + 1);
    uint64_t at = header_.header_length + (uint64_t{start} - 1) * rl;
    std::span<uint8_t> chunk(buf.data(), size_t{n} * rl);
    Result<size_t> got = file_->ReadAt(at, std::as_writable_bytes(chunk));
    if (!got.ok()) {
      return got.status();
    }
    if (*got != chunk.size()) {
      return Status::Corrupt(name_, "records cut short by the end of the file", at + *got);
    }
    uint32_t out = 0;
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t* rec = buf.data() + size_t{i} * rl;
      if (rec[0] == dbf::kRecordDeleted) {
        continue;
      }
      uint8_t* dst = buf.data() + size_t{out} * rl;
      if (dst != rec) {
        std::memmove(dst, rec, rl);
      }
      for (int fi : memo_fields_) {
        const DbfField& f = header_.fields[fi];
        EncodeMemoPointer(pointers[next_pointer++], std::span(dst + f.offset, f.length));
      }
      ++out;
    }
    uint64_t to = header_.header_length + uint64_t{written} * rl;
    std::span<const uint8_t> kept_part(buf.data(), size_t{out} * rl);
    TAVIX_RETURN_IF_ERROR(file_->WriteAt(to, std::as_bytes(kept_part)));
    written += out;
    start += n;
  }
  *kept = written;
  return Status::Ok();
}

Status DbfTable::Pack() {
  TAVIX_RETURN_IF_ERROR(CheckMaintenance("PACK"));
  bool memos = memo_ != nullptr && !memo_fields_.empty();
  std::vector<uint32_t> pointers;
  std::string memo_bytes;
  if (memos) {
    TAVIX_RETURN_IF_ERROR(PackMemos(&pointers, &memo_bytes));
  }
  uint32_t kept = 0;
  TAVIX_RETURN_IF_ERROR(CompactRecords(pointers, &kept));
  if (cache_) {
    cache_->Invalidate();  // the records under the window moved
  }
  bool changed = kept != count_;
  count_ = kept;
  if (changed || header_due_) {
    TAVIX_RETURN_IF_ERROR(WriteHeader(/*with_eof_mark=*/true));
  }
  if (memos) {
    TAVIX_RETURN_IF_ERROR(memo_->ReplaceContent(memo_bytes));
  }
  for (Order* o : orders_) {
    TAVIX_RETURN_IF_ERROR(o->AfterPack());
  }
  return GoTop();
}

Status DbfTable::Zap() {
  TAVIX_RETURN_IF_ERROR(CheckMaintenance("ZAP"));
  count_ = 0;
  TAVIX_RETURN_IF_ERROR(WriteHeader(/*with_eof_mark=*/true));
  if (memo_) {
    TAVIX_RETURN_IF_ERROR(memo_->Reset());
  }
  for (Order* o : orders_) {
    TAVIX_RETURN_IF_ERROR(o->AfterZap());
  }
  return GoTop();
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
  Result<std::unique_ptr<DbfTable>> out = Open(fs, target, {.shared = false});
  if (!out.ok()) {
    return out.status();
  }
  DbfTable& t = **out;
  Result<uint32_t> count = RecCount();
  if (!count.ok()) {
    return count.status();
  }
  bool skip_deleted = base::settings().deleted;
  std::vector<uint8_t> rec(header_.record_length);
  for (uint32_t r = 1; r <= *count; ++r) {
    TAVIX_RETURN_IF_ERROR(ReadRecord(r, rec));
    if (skip_deleted && rec[0] == dbf::kRecordDeleted) {
      continue;
    }
    uint64_t rec_at = header_.header_length + (uint64_t{r} - 1) * header_.record_length;
    for (int i : memo_fields_) {
      const DbfField& f = header_.fields[i];
      std::span<uint8_t> ptr = std::span(rec).subspan(f.offset, f.length);
      Result<uint32_t> block = DecodeMemoPointer(ptr, name_, rec_at + f.offset);
      if (!block.ok()) {
        return block.status();
      }
      Result<std::string> text =
          *block == 0 ? Result<std::string>(std::string()) : memo_->Read(*block);
      if (!text.ok()) {
        return text.status();
      }
      Result<uint32_t> moved = t.memo_->Append(*text);
      if (!moved.ok()) {
        return moved.status();
      }
      EncodeMemoPointer(*moved, ptr);
    }
    uint32_t to = ++t.count_;
    t.header_due_ = true;
    TAVIX_RETURN_IF_ERROR(t.WriteRecord(to, rec));
  }
  return t.Close();
}

}  // namespace tavix::rt::rdd
