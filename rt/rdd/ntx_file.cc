#include "rt/rdd/ntx_file.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_set>
#include <utility>

#include "rt/rdd/bytes.h"
#include "rt/rdd/lock.h"

namespace tavix::rt::rdd {

using base::ErrorKind;
using base::Result;
using base::Status;

namespace {

// Pages read in one call when a walk goes through the file in order, and how far past the
// end of the previous read a miss still counts as part of that walk (branch pages lie
// between the leaves).
constexpr uint64_t kReadAheadPages = 32;
constexpr uint64_t kReadAheadSlack = 2 * ntx::kPageSize;

Status Named(const Status& s, const std::string& name) {
  if (s.ok() || !s.file().empty()) {
    return s;
  }
  return Status::Error(s.kind(), s.message(), name, s.os_code(), s.offset());
}

bool SameShape(const NtxHeader& a, const NtxHeader& b) {
  return a.key_size == b.key_size && a.item_size == b.item_size && a.max_items == b.max_items &&
         a.decimals == b.decimals && a.key_expr == b.key_expr && a.unique == b.unique &&
         a.descending == b.descending && a.for_expr == b.for_expr;
}

}  // namespace

NtxFile::NtxFile(std::string name, std::unique_ptr<os::File> file, bool shared, bool read_only)
    : name_(std::move(name)), file_(std::move(file)), shared_(shared), read_only_(read_only) {}

NtxFile::~NtxFile() { Unlock(); }

Result<std::unique_ptr<NtxFile>> NtxFile::Open(os::FileSystem& fs, std::string_view name,
                                               bool shared, bool read_only) {
  os::OpenOptions o{read_only ? os::Access::kReadOnly : os::Access::kReadWrite,
                    shared ? os::Share::kShared : os::Share::kExclusive,
                    os::Disposition::kMustExist};
  Result<std::unique_ptr<os::File>> f = fs.Open(name, o);
  if (!f.ok()) {
    return Named(f.status(), std::string(name));
  }
  return Adopt(std::string(name), std::move(*f), shared, read_only);
}

Result<std::unique_ptr<NtxFile>> NtxFile::Adopt(std::string name, std::unique_ptr<os::File> file,
                                                bool shared, bool read_only) {
  std::unique_ptr<NtxFile> ntx(new NtxFile(std::move(name), std::move(file), shared, read_only));
  // In shared use another station may be between its new pages and its header: the size and
  // the header are read under the read lock, as in every read scope.
  TAVIX_RETURN_IF_ERROR(ntx->Lock(os::LockMode::kShared));
  Status s = ntx->LoadHeader();
  ntx->Unlock();
  TAVIX_RETURN_IF_ERROR(s);
  return ntx;
}

Status NtxFile::LoadHeader() {
  Result<uint64_t> size = file_->Size();
  if (!size.ok()) {
    return Named(size.status(), name_);
  }
  NtxPageBytes bytes{};
  Result<size_t> n = file_->ReadAt(0, std::as_writable_bytes(std::span(bytes)));
  if (!n.ok()) {
    return Named(n.status(), name_);
  }
  TAVIX_ASSIGN_OR_RETURN(header_, DecodeNtxHeader(std::span(bytes).first(*n), *size, name_));
  layout_ = LayoutOf(header_);
  file_size_ = *size;
  free_chain_valid_ = false;
  return Status::Ok();
}

Status NtxFile::Reload() {
  DropCache();
  ++generation_;
  return LoadHeader();
}

void NtxFile::DropCache() {
  cache_.clear();
  Forget();
}

Status NtxFile::Lock(os::LockMode mode) {
  if (!shared_) {
    return Status::Ok();
  }
  Status s = file_->Lock(kNtxLockRange.offset, kNtxLockRange.length, mode, os::Wait::kYes);
  if (!s.ok()) {
    return Named(s, name_);
  }
  locked_ = true;
  return Status::Ok();
}

void NtxFile::Unlock() {
  if (locked_) {
    (void)file_->Unlock(kNtxLockRange.offset, kNtxLockRange.length);
    locked_ = false;
  }
}

// Another station may have changed the file since our last scope: its header prefix tells.
Status NtxFile::CheckHeader() {
  if (cache_.size() > kMaxCachedPages) {
    DropCache();
  }
  if (!shared_) {
    return Status::Ok();
  }
  std::array<uint8_t, ntx::kHeaderPrefixSize> now{};
  Result<size_t> n = file_->ReadAt(0, std::as_writable_bytes(std::span(now)));
  if (!n.ok()) {
    return Named(n.status(), name_);
  }
  if (*n == now.size() && now == EncodeNtxHeaderPrefix(header_)) {
    return Status::Ok();
  }
  NtxHeader before = header_;
  TAVIX_RETURN_IF_ERROR(Reload());
  if (!SameShape(before, header_)) {
    return Status::Corrupt(name_, "the index was rebuilt with another key or layout meanwhile", 0);
  }
  return Status::Ok();
}

Status NtxFile::BeginSharedRead() {
  TAVIX_RETURN_IF_ERROR(Lock(os::LockMode::kShared));
  Status s = CheckHeader();
  if (!s.ok()) {
    Unlock();
  }
  return s;
}

void NtxFile::EndRead() { Unlock(); }

Status NtxFile::BeginWrite() {
  if (read_only_) {
    return Status::Error(ErrorKind::kAccessDenied, "index is open read-only", name_);
  }
  TAVIX_RETURN_IF_ERROR(Lock(os::LockMode::kExclusive));
  Status s = CheckHeader();
  if (!s.ok()) {
    Unlock();
    return s;
  }
  writing_ = true;
  header_changed_ = false;
  dirty_.clear();
  fresh_.clear();
  return Status::Ok();
}

void NtxFile::Abort() {
  // Changed pages live only in the cache: forgetting them all undoes the scope.
  if (writing_ && (!dirty_.empty() || header_changed_)) {
    DropCache();
    ++generation_;
    (void)LoadHeader();
  }
  dirty_.clear();
  fresh_.clear();
  writing_ = false;
  Unlock();
}

// Writes `pages` (sorted, no repeats) in runs of neighbouring pages.
Status NtxFile::WritePages(const std::vector<uint32_t>& pages) {
  std::vector<uint8_t> run;
  for (size_t i = 0; i < pages.size();) {
    size_t j = i;
    run.clear();
    while (j < pages.size() && pages[j] == pages[i] + (j - i) * ntx::kPageSize) {
      const NtxPageBytes& p = *cache_.at(pages[j]);
      run.insert(run.end(), p.begin(), p.end());
      ++j;
    }
    TAVIX_RETURN_IF_ERROR(file_->WriteAt(pages[i], std::as_bytes(std::span(run))));
    i = j;
  }
  return Status::Ok();
}

Status NtxFile::Commit() {
  if (dirty_.empty() && !header_changed_) {
    writing_ = false;
    Unlock();
    return Status::Ok();
  }
  auto sorted = [](std::vector<uint32_t>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  };
  sorted(dirty_);
  sorted(fresh_);
  std::vector<uint32_t> changed;
  std::set_difference(dirty_.begin(), dirty_.end(), fresh_.begin(), fresh_.end(),
                      std::back_inserter(changed));
  // New pages first: until the pages and the header that point to them are written, nothing
  // on disk leads to them.
  Status s = WritePages(fresh_);
  if (s.ok()) {
    s = WritePages(changed);
  }
  if (s.ok()) {
    ++header_.version;  // a u16: wraps at 65535 as the driver's does
    auto prefix = EncodeNtxHeaderPrefix(header_);
    s = file_->WriteAt(0, std::as_bytes(std::span(prefix)));
  }
  if (!s.ok()) {
    Abort();
    return Named(s, name_);
  }
  ++generation_;
  dirty_.clear();
  fresh_.clear();
  writing_ = false;
  Unlock();
  return Status::Ok();
}

Result<NtxPageBytes*> NtxFile::Fetch(uint32_t offset) {
  if (offset == last_offset_ && last_page_ != nullptr) {
    return last_page_;
  }
  auto it = cache_.find(offset);
  if (it != cache_.end()) {
    last_offset_ = offset;
    last_page_ = it->second.get();
    return last_page_;
  }
  if (offset == 0 || offset % ntx::kPageSize != 0 ||
      uint64_t{offset} + ntx::kPageSize > file_size_) {
    return Status::Corrupt(name_,
                           "page " + std::to_string(offset) + " is not a page of the file (" +
                               std::to_string(file_size_) + " bytes)",
                           offset);
  }
  // A miss just past the end of the previous read is a walk in file order (an index
  // written by a build keeps its pages in key order): the pages after it are read in the
  // same call. Seeks land elsewhere and read one page.
  bool ahead = offset >= read_end_ && offset - read_end_ <= kReadAheadSlack;
  uint64_t pages =
      ahead ? std::min<uint64_t>(kReadAheadPages, (file_size_ - offset) / ntx::kPageSize) : 1;
  read_end_ = offset + pages * ntx::kPageSize;
  read_buf_.resize(pages * ntx::kPageSize);
  Result<size_t> n = file_->ReadAt(offset, std::as_writable_bytes(std::span(read_buf_)));
  if (!n.ok()) {
    return Named(n.status(), name_);
  }
  if (*n < ntx::kPageSize) {
    return Status::Corrupt(name_, "page " + std::to_string(offset) + " is cut short", offset + *n);
  }
  std::span<const uint8_t> first(read_buf_.data(), ntx::kPageSize);
  TAVIX_RETURN_IF_ERROR(CheckNtxPage(first, layout_, offset, file_size_, name_));
  NtxPageBytes* raw = Keep(offset, first);
  // Pages read ahead join the cache only when they pass the check and are not cached
  // already (a cached page may hold changes); the others are read again when asked for.
  for (size_t i = 1; i < *n / ntx::kPageSize; ++i) {
    uint32_t at = offset + static_cast<uint32_t>(i * ntx::kPageSize);
    std::span<const uint8_t> bytes(read_buf_.data() + i * ntx::kPageSize, ntx::kPageSize);
    if (!cache_.contains(at) && CheckNtxPage(bytes, layout_, at, file_size_, name_).ok()) {
      Keep(at, bytes);
    }
  }
  last_offset_ = offset;
  last_page_ = raw;
  return raw;
}

NtxPageBytes* NtxFile::Keep(uint32_t offset, std::span<const uint8_t> bytes) {
  auto page = std::make_unique_for_overwrite<NtxPageBytes>();
  std::memcpy(page->data(), bytes.data(), ntx::kPageSize);
  NtxPageBytes* raw = page.get();
  cache_.emplace(offset, std::move(page));
  return raw;
}

Result<NtxPage> NtxFile::Page(uint32_t offset) {
  TAVIX_ASSIGN_OR_RETURN(auto* p, Fetch(offset));
  return NtxPage(std::span<uint8_t, ntx::kPageSize>(*p), layout_);
}

Result<NtxPage> NtxFile::MutablePage(uint32_t offset) {
  Result<NtxPage> p = Page(offset);
  if (p.ok()) {
    dirty_.push_back(offset);
  }
  return p;
}

// A free page's key count and items are not to be trusted (Clipper leaves them as they
// were); only the first entry of its offset table and the link it leads to are read.
Result<uint32_t> NtxFile::TakeFreePage() {
  uint32_t offset = header_.next_free;
  std::unique_ptr<NtxPageBytes> page;
  auto it = cache_.find(offset);
  if (it != cache_.end()) {
    page = std::move(it->second);
    cache_.erase(it);
    Forget();
  } else {
    if (uint64_t{offset} + ntx::kPageSize > file_size_) {
      return Status::Corrupt(name_, "free page " + std::to_string(offset) + " lies past the end",
                             ntx::kNextFreeOffset);
    }
    page = std::make_unique<NtxPageBytes>();
    Result<size_t> n = file_->ReadAt(offset, std::as_writable_bytes(std::span(*page)));
    if (!n.ok()) {
      return Named(n.status(), name_);
    }
    if (*n != ntx::kPageSize) {
      return Status::Corrupt(name_, "free page " + std::to_string(offset) + " is cut short",
                             offset + *n);
    }
  }
  NtxPage p(std::span<uint8_t, ntx::kPageSize>(*page), layout_);
  uint16_t slot0 = p.slot(0);
  if (slot0 < ntx::FirstSlotOffset(layout_.max_items) ||
      slot0 + layout_.item_size > ntx::kPageSize) {
    return Status::Corrupt(
        name_,
        "free page " + std::to_string(offset) + " has an offset table entry outside the page",
        offset + ntx::kTableOffset);
  }
  uint32_t next = p.child(0);
  if (next != 0 && (next % ntx::kPageSize != 0 || uint64_t{next} + ntx::kPageSize > file_size_ ||
                    next == offset)) {
    return Status::Corrupt(name_,
                           "free page " + std::to_string(offset) + " links to " +
                               std::to_string(next) + ", which is no page of the file",
                           offset + slot0);
  }
  header_.next_free = next;
  p.InitFresh();
  Forget();
  cache_[offset] = std::move(page);
  return offset;
}

// The whole free list, once per header another station (or the open) gave us: a list
// that runs in a circle or out of the file would hand out pages that are still in use.
Status NtxFile::CheckFreeChain() {
  std::unordered_set<uint32_t> seen;
  const uint64_t pages = file_size_ / ntx::kPageSize;
  for (uint32_t at = header_.next_free; at != 0;) {
    if (!seen.insert(at).second || seen.size() > pages) {
      return Status::Corrupt(name_,
                             "the free page list runs in a circle at page " + std::to_string(at),
                             ntx::kNextFreeOffset);
    }
    if (at % ntx::kPageSize != 0 || uint64_t{at} + ntx::kPageSize > file_size_) {
      return Status::Corrupt(
          name_,
          "the free page list leads to " + std::to_string(at) + ", which is no page of the file",
          ntx::kNextFreeOffset);
    }
    std::array<uint8_t, ntx::kOffsetEntrySize> entry{};
    std::array<uint8_t, 4> link{};
    Status s = ReadExactly(at + ntx::kTableOffset, entry);
    uint16_t slot0 = LoadU16(entry, 0);
    if (s.ok() && (slot0 < ntx::FirstSlotOffset(layout_.max_items) ||
                   slot0 + layout_.item_size > ntx::kPageSize)) {
      s = Status::Corrupt(
          name_, "free page " + std::to_string(at) + " has an offset table entry outside the page",
          at + ntx::kTableOffset);
    }
    if (s.ok()) {
      s = ReadExactly(at + slot0 + ntx::kChildOffset, link);
    }
    TAVIX_RETURN_IF_ERROR(s);
    at = LoadU32(link, 0);
  }
  free_chain_valid_ = true;
  return Status::Ok();
}

Status NtxFile::ReadExactly(uint64_t offset, std::span<uint8_t> out) {
  Result<size_t> n = file_->ReadAt(offset, std::as_writable_bytes(out));
  if (!n.ok()) {
    return Named(n.status(), name_);
  }
  if (*n != out.size()) {
    return Status::Corrupt(
        name_,
        "the file ends inside page " + std::to_string(offset / ntx::kPageSize * ntx::kPageSize),
        offset + *n);
  }
  return Status::Ok();
}

Result<uint32_t> NtxFile::AllocatePage() {
  uint32_t offset = 0;
  if (header_.next_free != 0 && !free_chain_valid_) {
    TAVIX_RETURN_IF_ERROR(CheckFreeChain());
  }
  if (header_.next_free != 0) {
    TAVIX_ASSIGN_OR_RETURN(uint32_t taken, TakeFreePage());
    offset = taken;
  } else {
    uint64_t end = (file_size_ + ntx::kPageSize - 1) / ntx::kPageSize * ntx::kPageSize;
    if (end + ntx::kPageSize > UINT32_MAX) {
      return Status::Error(ErrorKind::kIo, "the index would pass 4 GB", name_);
    }
    offset = static_cast<uint32_t>(end);
    file_size_ = end + ntx::kPageSize;
    auto page = std::make_unique<NtxPageBytes>();
    NtxPage(std::span<uint8_t, ntx::kPageSize>(*page), layout_).InitFresh();
    Forget();
    cache_[offset] = std::move(page);
  }
  dirty_.push_back(offset);
  fresh_.push_back(offset);
  header_changed_ = true;
  return offset;
}

Status NtxFile::FreePage(uint32_t offset) {
  TAVIX_ASSIGN_OR_RETURN(NtxPage p, MutablePage(offset));
  p.set_count(0);
  p.set_child(0, header_.next_free);
  header_.next_free = offset;
  header_changed_ = true;
  return Status::Ok();
}

void NtxFile::SetRoot(uint32_t offset) {
  header_.root = offset;
  header_changed_ = true;
}

}  // namespace tavix::rt::rdd
