/*
 * Checks an NTX index file and then compares it with its table's records. StructureChecker reads
 * the header and walks the tree depth-first from the root. It records every page it reaches in
 * tree_, checks each page's count, offset table, child pattern and leaf depth, and checks each key
 * against the key before it. It then follows the free list and notes pages that are in neither
 * set. Each key is also handed to an optional visitor. NtxRecordCheck's visitor feeds those keys
 * into sorters ordered by record number, and for unique indexes also by key. Finish adds the keys
 * the records compute, drains both sorters and reports every mismatch.
 */
#include "rt/rdd/ntx_check.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "rt/rdd/bytes.h"
#include "rt/rdd/ntx_index.h"
#include "rt/rdd/ntx_key_sorter.h"
#include "rt/rdd/ntx_page.h"
#include "rt/rdd/ntx_tree.h"

namespace tavix::rt::rdd {

using base::Result;
using base::Status;

namespace {

// Problems past this cap collapse into one trailing "... and more problems" line, so a report
// holds at most 201 entries.
constexpr size_t kMaxProblems = 200;

std::string Page(uint32_t offset) { return "page " + std::to_string(offset); }

class StructureChecker {
 public:
  StructureChecker(os::File& file, const std::string& name, NtxCheckReport* report,
                   const NtxKeyVisitor& visit)
      : file_(file), name_(name), report_(*report), visit_(visit) {}

  void Run() {
    Result<uint64_t> size = file_.Size();
    // A failed Size is taken as 0, which makes IsPage reject every offset.
    size_ = size.ok() ? *size : 0;
    NtxPageBytes bytes{};
    Result<size_t> n = file_.ReadAt(0, std::as_writable_bytes(std::span(bytes)));
    Result<NtxHeader> h =
        n.ok() ? DecodeNtxHeader(std::span(bytes).first(*n), size_, name_) : n.status();
    if (!h.ok()) {
      std::string at =
          h.status().offset() ? " (offset " + std::to_string(*h.status().offset()) + ")" : "";
      Problem("header: " + h.status().message() + at);
      // Without a decoded header there is no layout, so nothing further can be checked.
      return;
    }
    header_ = *h;
    layout_ = LayoutOf(header_);
    if (size_ % ntx::kPageSize != 0) {
      report_.notes.push_back("the file size " + std::to_string(size_) +
                              " is not a whole number of pages");
    }
    by_recno_ = header_.signature & ntx::kSigSortRecno;
    Walk(header_.root, 1, 0);
    CheckFreeList();
    // Page 0 is the header, hence the minus one. For example, an 8192-byte file has 7 other pages;
    // with 5 in the tree and 1 free, the note says 1 page.
    uint64_t all = size_ / ntx::kPageSize - 1;
    uint64_t used = tree_.size() + free_.size();
    if (all > used) {
      report_.notes.push_back(std::to_string(all - used) +
                              " pages are neither in the tree nor on the free list");
    }
  }

 private:
  // Same cap as AddProblem, so the checker and Finish share one limit.
  void Problem(std::string text) {
    if (report_.problems.size() < kMaxProblems) {
      report_.problems.push_back(std::move(text));
    } else if (report_.problems.size() == kMaxProblems) {
      report_.problems.push_back("... and more problems");
    }
  }

  // Offset 0 is the header and can never be a tree or free page. The sum is widened to 64 bits so
  // an offset near 4 GB cannot wrap past the size test.
  bool IsPage(uint32_t offset) const {
    return offset != 0 && offset % ntx::kPageSize == 0 &&
           uint64_t{offset} + ntx::kPageSize <= size_;
  }

  bool Read(uint32_t offset, NtxPageBytes* out) {
    Result<size_t> n = file_.ReadAt(offset, std::as_writable_bytes(std::span(*out)));
    // A short read counts as unreadable, because every later check indexes into the whole page.
    if (!n.ok() || *n != ntx::kPageSize) {
      Problem(Page(offset) + " cannot be read whole");
      return false;
    }
    return true;
  }

  // The offset table: every entry a slot of the page, each slot once.
  bool CheckTable(uint32_t offset, const NtxPage& p) {
    // The table has max_items + 1 entries. Only an entry pointing outside the item area returns
    // false, because reading items through it would leave the page. A table that is merely not a
    // permutation is reported, and the walk goes on. If item_size were 18, s = first + 36 maps to
    // slot 2.
    const size_t first = ntx::FirstSlotOffset(layout_.max_items);
    std::vector<bool> used(layout_.max_items + 1u, false);
    bool permutation = true;
    for (size_t k = 0; k <= layout_.max_items; ++k) {
      size_t s = p.slot(k);
      if (s < first || s + layout_.item_size > ntx::kPageSize) {
        Problem(Page(offset) + ": offset table entry " + std::to_string(k) + " = " +
                std::to_string(s) + " lies outside the page's items");
        return false;
      }
      size_t u = (s - first) / layout_.item_size;
      if ((s - first) % layout_.item_size != 0 || used[u]) {
        permutation = false;
      } else {
        used[u] = true;
      }
    }
    if (!permutation) {
      Problem(Page(offset) + ": the offset table is not a permutation of the page's " +
              std::to_string(layout_.max_items + 1) + " item slots");
    }
    return true;
  }

  // depth is 1 at the root, and from is 0 only for the root. The page is added to tree_ before it
  // is read, so even a page that fails later checks counts as used in Run's tally and in
  // CheckFreeList's overlap test.
  void Walk(uint32_t offset, uint32_t depth, uint32_t from) {
    std::string via = from ? " (child of " + Page(from) + ")" : " (the root)";
    if (depth > NtxTree::kMaxDepth) {
      Problem("the tree is more than " + std::to_string(NtxTree::kMaxDepth) + " levels deep at " +
              Page(offset) + via + ": a child points back up");
      return;
    }
    if (!IsPage(offset)) {
      Problem(Page(offset) + via + " is not a page of the file");
      return;
    }
    // This set check also stops a child that points back to an ancestor before the depth limit is
    // reached.
    if (!tree_.insert(offset).second) {
      Problem(Page(offset) + " is reached twice" + via);
      return;
    }
    NtxPageBytes bytes;
    if (!Read(offset, &bytes)) {
      return;
    }
    NtxPage p(std::span<uint8_t, ntx::kPageSize>(bytes), layout_);
    const uint16_t n = p.count();
    if (n > layout_.max_items) {
      Problem(Page(offset) + " holds " + std::to_string(n) + " keys, more than the " +
              std::to_string(layout_.max_items) + " a page can");
      return;
    }
    if (!CheckTable(offset, p)) {
      return;
    }
    // Pages and depth are counted only once the count and the table have passed.
    ++report_.pages;
    report_.depth = std::max(report_.depth, depth);
    // A page is a leaf when child 0 is 0. All n + 1 child references, including the rightmost one
    // after the last key, must agree with that.
    const bool leaf = p.child(0) == 0;
    for (size_t k = 0; k <= n; ++k) {
      if ((p.child(k) == 0) != leaf) {
        Problem(Page(offset) + ": item " + std::to_string(k) +
                (leaf ? " points to " + Page(p.child(k)) + " in a leaf page"
                      : " has no child in a branch page"));
        return;
      }
    }
    if (leaf) {
      // Zero means no leaf has been seen yet, since depth starts at 1.
      if (leaf_depth_ == 0) {
        leaf_depth_ = depth;
      } else if (leaf_depth_ != depth) {
        Problem(Page(offset) + " is a leaf at depth " + std::to_string(depth) +
                ", the first leaf is at depth " + std::to_string(leaf_depth_));
      }
    }
    // In-order walk: child k is walked before key k and child n after the last key, so CheckOrder
    // and the visitor see keys in index order.
    for (size_t k = 0; k <= n; ++k) {
      if (!leaf) {
        Walk(p.child(k), depth + 1, offset);
      }
      if (k < n) {
        ++report_.keys;
        CheckOrder(p.recno(k), p.key(k));
        if (visit_) {
          visit_(p.recno(k), p.key(k));
        }
      }
    }
  }

  // Each key against the one before it in the walk.
  void CheckOrder(uint32_t recno, std::span<const uint8_t> key) {
    // memcmp covers the shorter length, and c > 0 means the previous key sorts after this one.
    // Descending flips the sign. For equal keys, a unique index reports a duplicate; a
    // record-sorted index needs record numbers that do not fall, so "AB" at record 7 followed by
    // "AB" at record 3 is reported.
    if (have_last_) {
      int c = std::memcmp(last_key_.data(), key.data(), std::min(last_key_.size(), key.size()));
      if (header_.descending) {
        c = -c;
      }
      if (c > 0 || (c == 0 && (header_.unique || (by_recno_ && last_recno_ > recno)))) {
        std::string pair = "record " + std::to_string(last_recno_) + " " +
                           QuoteKey(AsText(last_key_)) + " and record " + std::to_string(recno) +
                           " " + QuoteKey(AsText(key));
        Problem(c > 0            ? "keys out of order: " + pair
                : header_.unique ? "the unique index holds one key twice: " + pair
                                 : "equal keys out of record order: " + pair);
      }
    }
    // The previous key is replaced even after a problem, so one misplaced key is reported against
    // its neighbours rather than against every key after it.
    last_key_.assign(key.begin(), key.end());
    last_recno_ = recno;
    have_last_ = true;
  }

  // Free pages are linked through the child reference of the item that offset table entry 0 names.
  // Only that entry is checked, since the rest of a free page is left as it was. A page found both
  // here and in the tree is reported, but the list is still followed.
  void CheckFreeList() {
    for (uint32_t at = header_.next_free; at != 0;) {
      if (!IsPage(at)) {
        Problem("the free list leads to " + std::to_string(at) + ", which is no page of the file");
        return;
      }
      if (!free_.insert(at).second) {
        Problem("the free list runs in a circle at " + Page(at));
        return;
      }
      if (tree_.count(at) != 0) {
        Problem(Page(at) + " is on the free list and in the tree");
      }
      // Counted before the read, so an unreadable free page still counts as accounted for.
      ++report_.free_pages;
      NtxPageBytes bytes;
      if (!Read(at, &bytes)) {
        return;
      }
      NtxPage p(std::span<uint8_t, ntx::kPageSize>(bytes), layout_);
      size_t s = p.slot(0);
      if (s < ntx::FirstSlotOffset(layout_.max_items) || s + layout_.item_size > ntx::kPageSize) {
        Problem("free " + Page(at) + ": offset table entry 0 lies outside the page");
        return;
      }
      at = p.child(0);
    }
  }

  os::File& file_;
  // Held as references: the checker is built and run within one expression in CheckNtxStructure,
  // so it never outlives its arguments.
  const std::string& name_;
  NtxCheckReport& report_;
  const NtxKeyVisitor& visit_;
  bool by_recno_ = false;  // equal keys must come in record order
  // False until the first key, which has nothing to be compared with.
  bool have_last_ = false;
  std::vector<uint8_t> last_key_;
  uint32_t last_recno_ = 0;
  uint64_t size_ = 0;
  NtxHeader header_;
  NtxLayout layout_;
  uint32_t leaf_depth_ = 0;
  std::unordered_set<uint32_t> tree_;
  std::unordered_set<uint32_t> free_;
};

// The same cap as StructureChecker::Problem, for Finish, which has no checker object.
void AddProblem(NtxCheckReport* r, std::string text) {
  if (r->problems.size() < kMaxProblems) {
    r->problems.push_back(std::move(text));
  } else if (r->problems.size() == kMaxProblems) {
    r->problems.push_back("... and more problems");
  }
}

}  // namespace

// The quote and the backslash are escaped as well, so the output is unambiguous: '"' becomes \x22
// and a newline byte becomes \x0A.
std::string QuoteKey(std::string_view key) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (unsigned char c : key) {
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out + "\"";
}

NtxCheckReport CheckNtxStructure(os::File& file, const std::string& name,
                                 const NtxKeyVisitor& visit) {
  NtxCheckReport report;
  StructureChecker(file, name, &report, visit).Run();
  return report;
}

// The sorted keys of the record check: record number (big-endian), a tag (the record's own
// key first, then what the index holds), the key. For unique indexes also by key: the key,
// a tag (held by the index first, then a record missing from it).
namespace {

// The sorters compare bytes, so within one record number tag 0 sorts first: the record's own key
// arrives before the keys the index holds.
constexpr uint8_t kRecordKey = 0;
constexpr uint8_t kIndexKey = 1;
// For one key, entries held by the index sort before entries for records missing from it.
constexpr uint8_t kHeld = 0;
constexpr uint8_t kMissing = 1;

// Big-endian, so byte order matches numeric order. For example, 258 becomes 00 00 01 02.
void PutRecno(uint8_t* to, uint32_t recno) {
  to[0] = static_cast<uint8_t>(recno >> 24);
  to[1] = static_cast<uint8_t>(recno >> 16);
  to[2] = static_cast<uint8_t>(recno >> 8);
  to[3] = static_cast<uint8_t>(recno);
}

}  // namespace

// Entries are 4 record bytes plus a tag plus the key, hence key_size + 5. About two entries are
// expected per record: its own key and the index's. If RecordCount fails, the size hint is 0.
NtxRecordCheck::NtxRecordCheck(os::FileSystem& fs, NtxIndex& index, uint64_t memory_budget,
                               const std::string& scratch_name)
    : index_(index), key_size_(index.header().key_size) {
  Result<uint32_t> count = index.RecordCount();
  const size_t records = count.ok() ? *count : 0;
  const bool unique = index.header().unique;
  // An eighth of the budget stays for what the check reads beside the sort: the walk's pages,
  // the records whose keys are made, the table's buffers.
  const uint64_t sorting = memory_budget - memory_budget / 8;
  // For example, an 8 MB budget leaves 7 MB for sorting, which a unique index splits into 3.5 MB
  // per sorter.
  const uint64_t share = unique ? sorting / 2 : sorting;
  by_recno_ = std::make_unique<NtxKeySorter>(fs, scratch_name, static_cast<uint16_t>(key_size_ + 5),
                                             share, 2 * records);
  if (unique) {
    // The second sorter's scratch name is the first with "k" appended, so the two runs never share
    // a file.
    by_key_ = std::make_unique<NtxKeySorter>(fs, scratch_name + "k",
                                             static_cast<uint16_t>(key_size_ + 1), share, records);
  }
}

NtxRecordCheck::~NtxRecordCheck() = default;

NtxKeyVisitor NtxRecordCheck::Visitor() {
  // The lambda captures this, so it must not outlive the check. After the first sorter failure it
  // stops adding; Finish reports that failure. Keys of the wrong size are skipped.
  return [this](uint32_t recno, std::span<const uint8_t> key) {
    if (!failed_.ok() || key.size() != key_size_) {
      return;
    }
    std::vector<uint8_t> entry(key_size_ + 5u);
    PutRecno(entry.data(), recno);
    entry[4] = kIndexKey;
    std::memcpy(entry.data() + 5, key.data(), key_size_);
    failed_ = by_recno_->Add(entry, recno);
    if (failed_.ok() && by_key_) {
      // The buffer is reused: the key followed by the kHeld tag, taking its first key_size + 1
      // bytes.
      std::memcpy(entry.data(), key.data(), key_size_);
      entry[key_size_] = kHeld;
      failed_ = by_key_->Add(std::span(entry).first(key_size_ + 1u), recno);
    }
  };
}

// Must run after the structure walk has fed Visitor, because both sorters are drained here.
void NtxRecordCheck::Finish(NtxCheckReport* report) {
  std::vector<uint8_t> entry(key_size_ + 5u);
  Status s = failed_;
  if (s.ok()) {
    s = index_.ExpectedKeys([&](uint32_t recno, std::span<const uint8_t> key) {
      PutRecno(entry.data(), recno);
      entry[4] = kRecordKey;
      std::memcpy(entry.data() + 5, key.data(), key_size_);
      return by_recno_->Add(entry, recno);
    });
  }
  Result<uint32_t> count = index_.RecordCount();
  if (!s.ok() || !count.ok()) {
    AddProblem(report, "the keys of the records cannot be evaluated: " +
                           (s.ok() ? count.status() : s).ToString());
    return;
  }
  const bool unique = index_.header().unique;
  // One record number at a time: its own key (when its FOR condition holds), then the keys
  // the index holds for it.
  uint32_t group = 0;
  bool in_group = false;
  std::optional<std::string> want;
  int held = 0;
  // A record with a key but no index entry is missing. In a unique index another record's entry
  // may stand for the same key, so the decision is deferred to the by-key pass through a kMissing
  // entry.
  auto close_group = [&]() -> Status {
    if (in_group && held == 0 && want) {
      if (unique) {  // another record's entry may stand for this key
        std::memcpy(entry.data(), want->data(), key_size_);
        entry[key_size_] = kMissing;
        return by_key_->Add(std::span(entry).first(key_size_ + 1u), group);
      }
      AddProblem(report, "record " + std::to_string(group) + " (key " + QuoteKey(*want) +
                             ") is missing from the index");
    }
    return Status::Ok();
  };
  s = by_recno_->Drain([&](std::span<const uint8_t> e, uint32_t recno) -> Status {
    // Entries arrive sorted by record number, so a change of number closes the previous group.
    if (!in_group || recno != group) {
      TAVIX_RETURN_IF_ERROR(close_group());
      group = recno;
      in_group = true;
      want.reset();
      held = 0;
    }
    std::string key(AsText(e.subspan(5)));
    if (e[4] == kRecordKey) {
      want = std::move(key);
      return Status::Ok();
    }
    // An entry for a record the table lacks is reported and is not counted in held.
    if (recno == 0 || recno > *count) {
      AddProblem(report, "a key " + QuoteKey(key) + " for record " + std::to_string(recno) +
                             ", which the table does not have");
      return Status::Ok();
    }
    // Reported only at the second entry, so a record held three times is reported once.
    if (++held == 2) {
      AddProblem(report, "record " + std::to_string(recno) + " is in the index more than once");
    }
    if (!want) {
      AddProblem(report, "record " + std::to_string(recno) +
                             " is in the index although its FOR condition is false");
    } else if (*want != key) {
      AddProblem(report, "record " + std::to_string(recno) + " is indexed under " + QuoteKey(key) +
                             " but its key is " + QuoteKey(*want));
    }
    return Status::Ok();
  });
  if (s.ok()) {
    // The last group has no following entry to close it.
    s = close_group();
  }
  if (s.ok() && unique) {
    std::vector<uint8_t> last;
    bool last_held = false;
    // Sorted by key and then tag, a kHeld entry comes before any kMissing entry with the same key.
    // If records 2 and 302 share a key and only 2 is held, 302's entry meets last equal to that
    // key and nothing is reported.
    s = by_key_->Drain([&](std::span<const uint8_t> e, uint32_t recno) -> Status {
      std::span<const uint8_t> key = e.first(key_size_);
      if (e[key_size_] == kHeld) {
        last.assign(key.begin(), key.end());
        last_held = true;
      } else if (!last_held || !std::equal(key.begin(), key.end(), last.begin(), last.end())) {
        AddProblem(report, "record " + std::to_string(recno) + " (key " + QuoteKey(AsText(key)) +
                               ") is missing from the index");
      }
      return Status::Ok();
    });
  }
  // A failure part-way through is added after the problems already found.
  if (!s.ok()) {
    AddProblem(report, "the keys cannot be compared: " + s.ToString());
  }
}

}  // namespace tavix::rt::rdd
