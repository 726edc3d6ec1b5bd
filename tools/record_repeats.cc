#include "tools/record_repeats.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

#include "rt/rdd/bytes.h"
#include "rt/rdd/ntx_key_sorter.h"

namespace tavix::tools {

using rt::base::Result;
using rt::base::Status;

namespace {

constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
constexpr uint32_t kNone = UINT32_MAX;

uint64_t Mix(uint64_t h, uint64_t word) {
  h = (h ^ word) * kMul;
  return h ^ (h >> 29);
}

uint64_t HashSegment(uint64_t h, const uint8_t* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = Mix(h, w);
  }
  uint64_t w = 0;
  std::memcpy(&w, p + i, n - i);
  return Mix(h, w ^ (uint64_t{n} << 56));
}

}  // namespace

uint64_t RecordHash(std::span<const uint8_t> record,
                    std::span<const std::pair<uint32_t, uint32_t>> skip) {
  uint64_t h = 0x51ED270B27F3A1C5ull;
  size_t at = 1;
  for (const auto& [offset, length] : skip) {
    if (offset > at && offset <= record.size()) {
      h = HashSegment(h, record.data() + at, offset - at);
    }
    at = std::max<size_t>(at, size_t{offset} + length);
  }
  if (at < record.size()) {
    h = HashSegment(h, record.data() + at, record.size() - at);
  }
  return h;
}

namespace {

// The live records by position k (deleted ones left out), as the search reads them: record
// number, hash, the position of the partner of a record whose content the table holds exactly
// twice (kNone for others), and how many of the first k records have a partner.
struct MemoryLive {
  std::vector<uint32_t> recno;
  std::vector<uint64_t> hashes;
  std::vector<uint32_t> partner;
  std::vector<uint32_t> paired_before;  // n + 1 entries

  size_t size() const { return recno.size(); }
  uint32_t Recno(size_t k) const { return recno[k]; }
  uint64_t Hash(size_t k) const { return hashes[k]; }
  uint32_t Partner(size_t k) const { return partner[k]; }
  uint32_t PairedBefore(size_t k) const { return paired_before[k]; }
};

// Fills in the partners and their counts from the record numbers and hashes.
void Pair(MemoryLive* live) {
  const size_t n = live->size();
  const std::vector<uint64_t>& h = live->hashes;
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return h[a] != h[b] ? h[a] < h[b] : a < b; });
  live->partner.assign(n, kNone);
  for (size_t g = 0; g < n;) {
    size_t e = g + 1;
    while (e < n && h[order[e]] == h[order[g]]) {
      ++e;
    }
    if (e - g == 2) {
      live->partner[order[g]] = order[g + 1];
      live->partner[order[g + 1]] = order[g];
    }
    g = e;
  }
  order = {};
  live->paired_before.assign(n + 1, 0);
  for (size_t k = 0; k < n; ++k) {
    live->paired_before[k + 1] = live->paired_before[k] + (live->partner[k] != kNone ? 1 : 0);
  }
}

// The runs, on the live records in memory or in scratch files.
template <typename Live>
std::vector<RecordRepeat> SearchRuns(Live& live, size_t max_runs) {
  const size_t n = live.size();
  // Stretches of different lengths may overlap; the budget bounds the work on hostile files.
  size_t budget = 64 * n + 4096;
  std::vector<RecordRepeat> runs;
  size_t k = 0;
  while (k < n && runs.size() < max_runs && budget > 0) {
    const uint32_t partner = live.Partner(k);
    if (partner == kNone || partner > k || k - partner < 2) {
      ++k;
      continue;
    }
    // Every record of the stretch [a, b) equals the one t places before it. A paired record
    // inside the stretch has its partner t places back too, so the stretch is done with.
    const size_t t = k - partner;
    size_t a = k;
    while (a > t && live.Hash(a - 1) == live.Hash(a - 1 - t)) {
      --a;
    }
    size_t b = k + 1;
    while (b < n && live.Hash(b) == live.Hash(b - t)) {
      ++b;
    }
    budget -= std::min(budget, b - a);
    for (size_t s = a; s + t <= b; ++s) {
      const bool consecutive = live.Recno(s - 1) - live.Recno(s - t) == t - 1;
      if (consecutive && live.PairedBefore(s) - live.PairedBefore(s - t) >= 2) {
        runs.push_back({static_cast<uint32_t>(t), live.Recno(s - t), live.Recno(s - 1),
                        live.Recno(s), live.Recno(s + t - 1)});
        break;
      }
    }
    k = b;
  }
  return runs;
}

// What the in-memory search holds per live record: number, hash, partner, count, and the
// sort's order while the partners are found.
constexpr size_t kMemoryBytesPerRecord = 24;

// The scratch files: per live record its number and hash; per position its partner and count.
constexpr size_t kLiveEntry = 12;
constexpr size_t kPairEntry = 8;

// Writes fixed-size entries one after the other through a buffer.
class Appender {
 public:
  // A buffer of a sixteenth of the budget, 4 KiB to 1 MiB.
  Appender(rt::os::File& file, uint64_t budget)
      : file_(file),
        capacity_(static_cast<size_t>(std::clamp<uint64_t>(budget / 16, 4096, 1 << 20))) {
    buffer_.reserve(capacity_);
  }
  Status Put(const void* bytes, size_t n) {
    if (buffer_.size() + n > capacity_) {
      TAVIX_RETURN_IF_ERROR(Flush());
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    buffer_.insert(buffer_.end(), p, p + n);
    return Status::Ok();
  }
  Status Flush() {
    TAVIX_RETURN_IF_ERROR(file_.WriteAt(end_, std::as_bytes(std::span(buffer_))));
    end_ += buffer_.size();
    buffer_.clear();
    return Status::Ok();
  }

 private:
  rt::os::File& file_;
  size_t capacity_;
  uint64_t end_ = 0;
  std::vector<uint8_t> buffer_;
};

// Reads fixed-size entries of a scratch file through a few cached pages: the search reads
// two places of the file at a time, each moving forward or back a record at a time.
class PagedEntries {
 public:
  PagedEntries(rt::os::File& file, size_t entry_size, size_t entries)
      : file_(file), entry_size_(entry_size), entries_(entries), pages_(kPages) {
    for (Page& p : pages_) {
      p.bytes.resize(kPageEntries * entry_size_);
    }
  }

  // The bytes of entry `i` (< entries), valid until the next call; zeros after a failed read.
  const uint8_t* At(size_t i) {
    const size_t page = i / kPageEntries;
    if (pages_[last_].index != page) {
      last_ = Load(page);
    }
    pages_[last_].used = ++clock_;
    return pages_[last_].bytes.data() + (i % kPageEntries) * entry_size_;
  }
  const Status& status() const { return status_; }

 private:
  static constexpr size_t kPageEntries = 4096;
  static constexpr size_t kPages = 8;
  struct Page {
    size_t index = SIZE_MAX;
    uint64_t used = 0;
    std::vector<uint8_t> bytes;
  };

  size_t Load(size_t page) {
    size_t victim = 0;
    for (size_t s = 0; s < pages_.size(); ++s) {
      if (pages_[s].index == page) {
        return s;
      }
      if (pages_[s].used < pages_[victim].used) {
        victim = s;
      }
    }
    Page& p = pages_[victim];
    p.index = page;
    const size_t first = page * kPageEntries;
    const size_t n = std::min(kPageEntries, entries_ - std::min(entries_, first));
    std::span<uint8_t> to(p.bytes.data(), n * entry_size_);
    Result<size_t> got = file_.ReadAt(uint64_t{first} * entry_size_, std::as_writable_bytes(to));
    if (!got.ok() || *got != to.size()) {
      std::fill(p.bytes.begin(), p.bytes.end(), 0);
      if (status_.ok()) {
        status_ = got.ok()
                      ? Status::Error(rt::base::ErrorKind::kIo, "the scratch file was cut short",
                                      file_.path(), 0, uint64_t{first} * entry_size_ + *got)
                      : got.status();
      }
    }
    return victim;
  }

  rt::os::File& file_;
  size_t entry_size_;
  size_t entries_;
  std::vector<Page> pages_;
  size_t last_ = 0;
  uint64_t clock_ = 0;
  Status status_;
};

// The live records in the scratch files.
class FileLive {
 public:
  FileLive(rt::os::File& live, rt::os::File& pairs, size_t n)
      : n_(n), live_(live, kLiveEntry, n), pairs_(pairs, kPairEntry, n + 1) {}

  size_t size() const { return n_; }
  uint32_t Recno(size_t k) { return U32(live_.At(k)); }
  uint64_t Hash(size_t k) {
    uint64_t h;
    std::memcpy(&h, live_.At(k) + 4, 8);
    return h;
  }
  uint32_t Partner(size_t k) { return U32(pairs_.At(k)); }
  uint32_t PairedBefore(size_t k) { return U32(pairs_.At(k) + 4); }
  Status status() const { return live_.status().ok() ? pairs_.status() : live_.status(); }

 private:
  static uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }

  size_t n_;
  PagedEntries live_;
  PagedEntries pairs_;
};

// The hash as a key that sorts as the number does.
void PutHash(uint8_t* to, uint64_t hash) {
  rt::rdd::StoreU32BigEndian(to, static_cast<uint32_t>(hash >> 32));
  rt::rdd::StoreU32BigEndian(to + 4, static_cast<uint32_t>(hash));
}

Result<std::unique_ptr<rt::os::File>> CreateScratch(rt::os::FileSystem& fs,
                                                    const std::string& name) {
  return fs.Open(name, {rt::os::Access::kReadWrite, rt::os::Share::kExclusive,
                        rt::os::Disposition::kCreateOrTruncate});
}

}  // namespace

std::vector<RecordRepeat> FindRecordRepeats(std::span<const uint64_t> hashes,
                                            std::span<const uint8_t> deleted, size_t max_runs) {
  MemoryLive live;
  for (size_t i = 0; i < hashes.size(); ++i) {
    if (i >= deleted.size() || !deleted[i]) {
      live.recno.push_back(static_cast<uint32_t>(i + 1));
      live.hashes.push_back(hashes[i]);
    }
  }
  Pair(&live);
  return SearchRuns(live, max_runs);
}

// Past the budget: the live records go to a scratch file in record order, their hashes with
// their positions to a sorter.
struct RecordRepeatSearch::External {
  std::unique_ptr<rt::os::File> live;
  std::unique_ptr<Appender> out;
  std::unique_ptr<rt::rdd::NtxKeySorter> by_hash;
  size_t count = 0;  // live records
};

RecordRepeatSearch::RecordRepeatSearch(rt::os::FileSystem& fs, std::string scratch_name,
                                       uint64_t memory_budget, size_t expected)
    : fs_(fs),
      scratch_name_(std::move(scratch_name)),
      budget_(memory_budget),
      expected_(expected),
      memory_limit_(static_cast<size_t>(memory_budget / kMemoryBytesPerRecord)) {
  if (expected <= memory_limit_) {
    recno_.reserve(expected);
    hash_.reserve(expected);
  } else {
    spilled_ = true;  // the first Add spills
  }
}

RecordRepeatSearch::~RecordRepeatSearch() {
  if (external_) {
    external_->by_hash.reset();
    external_->out.reset();
    if (external_->live) {
      external_->live.reset();
      (void)fs_.Delete(scratch_name_);
    }
  }
}

Status RecordRepeatSearch::Spill() {
  spilled_ = true;
  external_ = std::make_unique<External>();
  TAVIX_ASSIGN_OR_RETURN(external_->live, CreateScratch(fs_, scratch_name_));
  external_->out = std::make_unique<Appender>(*external_->live, budget_);
  // Half the budget sorts the hashes; the other half is for the merge's and this side's
  // buffers.
  external_->by_hash = std::make_unique<rt::rdd::NtxKeySorter>(
      fs_, scratch_name_ + "h", uint16_t{8}, budget_ / 2, std::max<size_t>(expected_, added_));
  std::vector<uint32_t> recno = std::move(recno_);
  std::vector<uint64_t> hash = std::move(hash_);
  recno_ = {};
  hash_ = {};
  uint8_t key[8];
  for (size_t k = 0; k < recno.size(); ++k) {
    TAVIX_RETURN_IF_ERROR(external_->out->Put(&recno[k], 4));
    TAVIX_RETURN_IF_ERROR(external_->out->Put(&hash[k], 8));
    PutHash(key, hash[k]);
    TAVIX_RETURN_IF_ERROR(external_->by_hash->Add(key, static_cast<uint32_t>(k)));
  }
  external_->count = recno.size();
  return Status::Ok();
}

Status RecordRepeatSearch::Add(uint64_t hash, bool deleted) {
  if (added_ == UINT32_MAX) {
    return Status::Error(rt::base::ErrorKind::kInvalidArgument, "too many records");
  }
  const uint32_t recno = ++added_;
  if (deleted) {
    return Status::Ok();
  }
  if (!external_ && (spilled_ || recno_.size() == memory_limit_)) {
    TAVIX_RETURN_IF_ERROR(Spill());
  }
  if (!external_) {
    recno_.push_back(recno);
    hash_.push_back(hash);
    return Status::Ok();
  }
  TAVIX_RETURN_IF_ERROR(external_->out->Put(&recno, 4));
  TAVIX_RETURN_IF_ERROR(external_->out->Put(&hash, 8));
  uint8_t key[8];
  PutHash(key, hash);
  return external_->by_hash->Add(key, static_cast<uint32_t>(external_->count++));
}

Result<std::vector<RecordRepeat>> RecordRepeatSearch::Find(size_t max_runs) {
  if (!external_) {
    MemoryLive live;
    live.recno = std::move(recno_);
    live.hashes = std::move(hash_);
    Pair(&live);
    return SearchRuns(live, max_runs);
  }
  External& x = *external_;
  TAVIX_RETURN_IF_ERROR(x.out->Flush());
  // The hashes in order: each content held exactly twice gives both its positions, sorted by
  // position by a second sorter.
  auto by_position = std::make_unique<rt::rdd::NtxKeySorter>(fs_, scratch_name_ + "p", uint16_t{4},
                                                             budget_ / 2, x.count);
  uint8_t group_key[8] = {};
  uint32_t group[2] = {};
  size_t group_size = 0;
  auto close_group = [&]() -> Status {
    if (group_size != 2) {
      return Status::Ok();
    }
    uint8_t key[4];
    rt::rdd::StoreU32BigEndian(key, group[0]);
    TAVIX_RETURN_IF_ERROR(by_position->Add(key, group[1]));
    rt::rdd::StoreU32BigEndian(key, group[1]);
    return by_position->Add(key, group[0]);
  };
  Status drained = x.by_hash->Drain([&](std::span<const uint8_t> key, uint32_t position) -> Status {
    if (group_size == 0 || std::memcmp(key.data(), group_key, 8) != 0) {
      TAVIX_RETURN_IF_ERROR(close_group());
      std::memcpy(group_key, key.data(), 8);
      group_size = 0;
    }
    if (group_size < 2) {
      group[group_size] = position;
    }
    ++group_size;
    return Status::Ok();
  });
  TAVIX_RETURN_IF_ERROR(drained);
  TAVIX_RETURN_IF_ERROR(close_group());
  x.by_hash.reset();

  // Every position's partner and count, in order.
  TAVIX_ASSIGN_OR_RETURN(std::unique_ptr<rt::os::File> pairs,
                         CreateScratch(fs_, scratch_name_ + "c"));
  struct RemovePairs {
    rt::os::FileSystem& fs;
    std::string name;
    std::unique_ptr<rt::os::File>& file;
    ~RemovePairs() {
      file.reset();
      (void)fs.Delete(name);
    }
  } remove_pairs{fs_, scratch_name_ + "c", pairs};
  {
    Appender out(*pairs, budget_);
    uint32_t next = 0;
    uint32_t paired = 0;
    auto put = [&](uint32_t partner) {
      uint32_t entry[2] = {partner, paired};
      return out.Put(entry, sizeof entry);
    };
    Status ordered =
        by_position->Drain([&](std::span<const uint8_t> key, uint32_t partner) -> Status {
          const uint32_t position = rt::rdd::LoadU32BigEndian(key.data());
          for (; next < position; ++next) {
            TAVIX_RETURN_IF_ERROR(put(kNone));
          }
          TAVIX_RETURN_IF_ERROR(put(partner));
          ++paired;
          ++next;
          return Status::Ok();
        });
    TAVIX_RETURN_IF_ERROR(ordered);
    for (; next <= x.count; ++next) {
      TAVIX_RETURN_IF_ERROR(put(kNone));
    }
    TAVIX_RETURN_IF_ERROR(out.Flush());
  }
  by_position.reset();

  FileLive live(*x.live, *pairs, x.count);
  std::vector<RecordRepeat> runs = SearchRuns(live, max_runs);
  TAVIX_RETURN_IF_ERROR(live.status());
  return runs;
}

}  // namespace tavix::tools
