#include "rt/rdd/ntx_check.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "rt/rdd/bytes.h"
#include "rt/rdd/ntx_index.h"
#include "rt/rdd/ntx_page.h"
#include "rt/rdd/ntx_tree.h"

namespace tavix::rt::rdd {

using base::Result;
using base::Status;

namespace {

constexpr size_t kMaxProblems = 200;

std::string Page(uint32_t offset) { return "page " + std::to_string(offset); }

class StructureChecker {
 public:
  StructureChecker(os::File& file, const std::string& name, NtxCheckReport* report,
                   std::vector<NtxWalkEntry>* entries)
      : file_(file), name_(name), report_(*report), entries_(entries) {}

  void Run() {
    Result<uint64_t> size = file_.Size();
    size_ = size.ok() ? *size : 0;
    NtxPageBytes bytes{};
    Result<size_t> n = file_.ReadAt(0, std::as_writable_bytes(std::span(bytes)));
    Result<NtxHeader> h =
        n.ok() ? DecodeNtxHeader(std::span(bytes).first(*n), size_, name_) : n.status();
    if (!h.ok()) {
      std::string at = h.status().offset() ? " (offset " + std::to_string(*h.status().offset()) +
                                                 ")"
                                           : "";
      Problem("header: " + h.status().message() + at);
      return;
    }
    header_ = *h;
    layout_ = LayoutOf(header_);
    if (size_ % ntx::kPageSize != 0) {
      report_.notes.push_back("the file size " + std::to_string(size_) +
                              " is not a whole number of pages");
    }
    Walk(header_.root, 1, 0);
    CheckOrder();
    CheckFreeList();
    uint64_t all = size_ / ntx::kPageSize - 1;
    uint64_t used = tree_.size() + free_.size();
    if (all > used) {
      report_.notes.push_back(std::to_string(all - used) +
                              " pages are neither in the tree nor on the free list");
    }
  }

 private:
  void Problem(std::string text) {
    if (report_.problems.size() < kMaxProblems) {
      report_.problems.push_back(std::move(text));
    } else if (report_.problems.size() == kMaxProblems) {
      report_.problems.push_back("... and more problems");
    }
  }

  bool IsPage(uint32_t offset) const {
    return offset != 0 && offset % ntx::kPageSize == 0 &&
           uint64_t{offset} + ntx::kPageSize <= size_;
  }

  bool Read(uint32_t offset, NtxPageBytes* out) {
    Result<size_t> n = file_.ReadAt(offset, std::as_writable_bytes(std::span(*out)));
    if (!n.ok() || *n != ntx::kPageSize) {
      Problem(Page(offset) + " cannot be read whole");
      return false;
    }
    return true;
  }

  // The offset table: every entry a slot of the page, each slot once.
  bool CheckTable(uint32_t offset, const NtxPage& p) {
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
    ++report_.pages;
    report_.depth = std::max(report_.depth, depth);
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
      if (leaf_depth_ == 0) {
        leaf_depth_ = depth;
      } else if (leaf_depth_ != depth) {
        Problem(Page(offset) + " is a leaf at depth " + std::to_string(depth) +
                ", the first leaf is at depth " + std::to_string(leaf_depth_));
      }
    }
    for (size_t k = 0; k <= n; ++k) {
      if (!leaf) {
        Walk(p.child(k), depth + 1, offset);
      }
      if (k < n) {
        ++report_.keys;
        if (entries_ != nullptr) {
          entries_->push_back({p.recno(k), std::string(AsText(p.key(k)))});
        }
      }
    }
  }

  void CheckOrder() {
    if (entries_ == nullptr) {
      return;
    }
    const bool by_recno = header_.signature & ntx::kSigSortRecno;
    for (size_t i = 1; i < entries_->size(); ++i) {
      const NtxWalkEntry& a = (*entries_)[i - 1];
      const NtxWalkEntry& b = (*entries_)[i];
      int c = std::memcmp(a.key.data(), b.key.data(), a.key.size());
      if (header_.descending) {
        c = -c;
      }
      std::string pair = "record " + std::to_string(a.recno) + " " + QuoteKey(a.key) +
                         " and record " + std::to_string(b.recno) + " " + QuoteKey(b.key);
      if (c > 0) {
        Problem("keys out of order: " + pair);
      } else if (c == 0 && header_.unique) {
        Problem("the unique index holds one key twice: " + pair);
      } else if (c == 0 && by_recno && a.recno > b.recno) {
        Problem("equal keys out of record order: " + pair);
      }
    }
  }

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
  const std::string& name_;
  NtxCheckReport& report_;
  std::vector<NtxWalkEntry>* entries_;
  uint64_t size_ = 0;
  NtxHeader header_;
  NtxLayout layout_;
  uint32_t leaf_depth_ = 0;
  std::unordered_set<uint32_t> tree_;
  std::unordered_set<uint32_t> free_;
};

void AddProblem(NtxCheckReport* r, std::string text) {
  if (r->problems.size() < kMaxProblems) {
    r->problems.push_back(std::move(text));
  } else if (r->problems.size() == kMaxProblems) {
    r->problems.push_back("... and more problems");
  }
}

}  // namespace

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
                                 std::vector<NtxWalkEntry>* entries) {
  NtxCheckReport report;
  StructureChecker(file, name, &report, entries).Run();
  return report;
}

void CheckNtxRecords(const std::vector<NtxWalkEntry>& entries, NtxIndex& index,
                     NtxCheckReport* report) {
  std::vector<std::optional<std::string>> expected;
  Status s = index.ExpectedKeys([&](uint32_t recno, std::span<const uint8_t> key) {
    if (expected.size() <= recno) {
      expected.resize(recno + 1u);
    }
    expected[recno] = std::string(AsText(key));
    return Status::Ok();
  });
  Result<uint32_t> count = index.RecordCount();
  if (!s.ok() || !count.ok()) {
    AddProblem(report, "the keys of the records cannot be evaluated: " +
                           (s.ok() ? count.status() : s).ToString());
    return;
  }
  expected.resize(*count + 1u);
  std::vector<uint8_t> seen(*count + 1u, 0);
  std::unordered_set<std::string> keys_held;
  for (const NtxWalkEntry& e : entries) {
    if (e.recno == 0 || e.recno > *count) {
      AddProblem(report, "a key " + QuoteKey(e.key) + " for record " + std::to_string(e.recno) +
                             ", which the table does not have");
      continue;
    }
    if (seen[e.recno]++ == 1) {
      AddProblem(report, "record " + std::to_string(e.recno) + " is in the index more than once");
    }
    const std::optional<std::string>& want = expected[e.recno];
    if (!want) {
      AddProblem(report, "record " + std::to_string(e.recno) +
                             " is in the index although its FOR condition is false");
    } else if (*want != e.key) {
      AddProblem(report, "record " + std::to_string(e.recno) + " is indexed under " +
                             QuoteKey(e.key) + " but its key is " + QuoteKey(*want));
    }
    if (index.header().unique) {
      keys_held.insert(e.key);
    }
  }
  for (uint32_t r = 1; r <= *count; ++r) {
    if (seen[r] == 0 && expected[r] && !(index.header().unique && keys_held.count(*expected[r]))) {
      AddProblem(report, "record " + std::to_string(r) + " (key " + QuoteKey(*expected[r]) +
                             ") is missing from the index");
    }
  }
}

}  // namespace tavix::rt::rdd
