/*
 * Scans a table file and its DBT memo file for damage and records each finding in a TableScan with
 * its kind, file offset and, where one applies, the fix that repair may make. ScanTable opens the
 * table, notes a rewrite journal left behind, then runs a Scanner. The Scanner reads the header,
 * opens the memo file, compares the file size with the record count, then checks every record,
 * reading 1 MiB of them at a time. Memo pointers go to a key sorter and are compared in block
 * order once all records are read. Record hashes go to a repeat search, whose candidate runs are
 * read again and compared byte by byte; the memory budget is split between the two when both run.
 */
#include "tools/table_scan.h"

#include <algorithm>
#include <array>

#include "rt/base/settings.h"
#include "rt/os/system.h"
#include "rt/rdd/bytes.h"
#include "rt/rdd/dbf_record.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/dbt_memo.h"
#include "rt/rdd/ntx_key_sorter.h"

namespace tavix::tools {

using rt::base::Result;
using rt::base::Status;
using rt::rdd::DbfField;
namespace dbf = rt::rdd::dbf;
namespace dbt = rt::rdd::dbt;

namespace {

// The most runs of repeated records asked of the search.
constexpr size_t kMaxRepeats = 20;

// Quotes raw bytes for a message, with each byte outside printable ASCII (32 to 126) shown as '?':
// bytes A, 0x01, B give "A?B" in quotes.
std::string Shown(std::string_view bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    s += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
  }
  return "\"" + s + "\"";
}

std::string N(uint64_t n) { return std::to_string(n); }

// What is wrong with a numeric field's text, "" when nothing.
std::string NumberProblem(const DbfField& f, std::string_view t) {
  // An all-blank value (empty) and an all-asterisk value (one that overflowed its width) are
  // accepted. This also covers an empty view, so t.back() below always has a byte.
  if (t.find_first_not_of(' ') == std::string_view::npos ||
      t.find_first_not_of('*') == std::string_view::npos) {
    return "";
  }
  // A trailing blank means the digits are not pushed to the right of the field.
  if (t.back() == ' ') {
    return Shown(t) + " is not right-aligned";
  }
  std::string_view v = t.substr(t.find_first_not_of(' '));
  // Only a leading minus is allowed; "+5" is reported as not a number.
  size_t i = v[0] == '-' ? 1 : 0;
  size_t digits = 0, point = std::string_view::npos;
  for (; i < v.size(); ++i) {
    if (v[i] >= '0' && v[i] <= '9') {
      ++digits;
    } else if (v[i] == '.' && point == std::string_view::npos) {
      point = i;
    } else if (f.type == 'F' && (v[i] == 'E' || v[i] == 'e')) {
      return "";
    } else {
      return Shown(t) + " is not a number";
    }
  }
  // Digits after the point: " 12.50" gives v = "12.50", point 2, so 5 - 2 - 1 = 2 decimals.
  size_t decimals = point == std::string_view::npos ? 0 : v.size() - point - 1;
  // A lone "-" or "." has no digits.
  if (digits == 0) {
    return Shown(t) + " is not a number";
  }
  // The count must match exactly: "12.5" in a field with 2 decimals is reported.
  if (decimals != f.decimals) {
    return Shown(t) + " has " + N(decimals) + " decimals, the field " + N(f.decimals);
  }
  return "";
}

// One memo pointer that leads inside the memo file.
struct MemoUse {
  uint32_t start = 0;
  uint32_t end = 0;  // the block after the memo's last block
  uint32_t recno = 0;
  // Points into the scanned header's field list.
  const DbfField* field = nullptr;
};

// Memo pointers sorted by block, then record, then field: the first block, record number and
// field number big-endian, then the end block.
constexpr uint16_t kMemoUseKey = 14;

std::string Owner(const MemoUse& u) { return "record " + N(u.recno) + ", field " + u.field->name; }

// Fills the caller's TableScan and TableFiles in place; Run is its only entry.
class Scanner {
 public:
  Scanner(TableScan& scan, TableFiles& files, rt::os::Access access, rt::os::Share share)
      : scan_(scan), files_(files), access_(access), share_(share) {}

  void Run() {
    // Every later step needs the header, so without one the scan ends with only the header
    // finding.
    if (!ReadHeader()) {
      return;
    }
    const rt::rdd::DbfHeader& h = *scan_.header;
    for (const DbfField& f : h.fields) {
      if (f.type == 'M') {
        // Offsets and lengths of memo fields, which the record hash and the run comparison leave
        // out.
        memo_fields_.push_back({f.offset, f.length});
      }
    }
    if (h.info.memo == rt::rdd::MemoType::kDbt) {
      OpenMemo();
    } else if (h.HasMemoFields()) {
      Problem("header", 0, "memo fields in a table whose version byte announces no DBT memo file");
    }
    CheckSize();
    // The memo pointers and the search for repeated runs share the memory budget.
    const uint64_t budget = rt::base::settings().memory_budget;
    // SortMemoUses must run before ReadRecords, since NoteMemo feeds uses_. The records get the
    // whole budget when no sorter was made.
    SortMemoUses(budget / 2);
    ReadRecords(uses_ ? budget / 2 : budget);
    // Needs every pointer noted, so it runs only after all records are read.
    CheckMemoUse();
    FindRepeats();
  }

 private:
  void Add(Finding f) {
    // Every finding is counted, but past kMaxKept only fixable ones are kept, so repair still sees
    // each fix to make.
    ++(f.warning ? scan_.warnings : scan_.problems);
    if (scan_.findings.size() < TableScan::kMaxKept || f.fix != Fix::kNone) {
      scan_.findings.push_back(std::move(f));
    }
  }
  void Problem(std::string_view kind, std::optional<uint64_t> offset, std::string text,
               Fix fix = Fix::kNone) {
    // A table-file finding that is not a warning.
    Add({std::move(text), fix, false, false, kind, offset});
  }
  void MemoProblem(std::optional<uint64_t> offset, std::string text, Fix fix = Fix::kNone) {
    Add({std::move(text), fix, false, true, "memo-file", offset});
  }
  // Where record `recno` starts in the table.
  uint64_t RecordOffset(uint64_t recno) const {
    // Records count from 1: a header of 289 bytes and records of 50 put record 3 at 389.
    return scan_.header->header_length + (recno - 1) * scan_.header->record_length;
  }

  bool ReadHeader() {
    rt::os::File& f = *files_.table;
    // First read: up to kHeaderSize bytes, or the whole file when it is shorter.
    std::vector<uint8_t> bytes(
        static_cast<size_t>(std::min<uint64_t>(scan_.size, dbf::kHeaderSize)));
    (void)f.ReadAt(0, std::as_writable_bytes(std::span(bytes)));
    size_t need = rt::rdd::HeaderBytesNeeded(bytes);
    // Second read: as many bytes as the field descriptors need, capped at the file size. Read
    // outcomes are not checked here; DecodeDbfHeader judges the bytes.
    bytes.resize(static_cast<size_t>(std::min<uint64_t>(scan_.size, need)));
    (void)f.ReadAt(0, std::as_writable_bytes(std::span(bytes)));
    auto h = rt::rdd::DecodeDbfHeader(bytes, "", 1930);
    if (!h.ok()) {
      // The offset the decoder gives, if any, is added to the message.
      std::string at = h.status().offset() ? " (offset " + N(*h.status().offset()) + ")" : "";
      Problem("header", h.status().offset(), h.status().message() + at);
      return false;
    }
    scan_.header = *h;
    return true;
  }

  void OpenMemo() {
    scan_.memo_name = rt::rdd::MemoFileName(scan_.name);
    // The memo file must already exist and is opened with the table's access and sharing.
    auto m = rt::os::DefaultFileSystem().Open(scan_.memo_name,
                                              {access_, share_, rt::os::Disposition::kMustExist});
    if (!m.ok()) {
      MemoProblem(std::nullopt, "the memo file cannot be opened: " + m.status().message());
      return;
    }
    files_.memo = std::move(*m);
    scan_.memo_size = files_.memo->Size().ok() ? *files_.memo->Size() : 0;
    std::array<std::byte, 4> b{};
    // A memo file shorter than its header, or whose first bytes cannot be read, is dropped, so
    // later pointer checks skip every block test.
    if (scan_.memo_size < dbt::kHeaderSize || !files_.memo->ReadAt(0, b).ok()) {
      MemoProblem(std::nullopt, "the memo file is shorter than its 512-byte header");
      files_.memo.reset();
      return;
    }
    scan_.memo_readable = true;
    // The next free block is taken from the first four bytes read above.
    scan_.next_free = rt::rdd::LoadU32(std::span(reinterpret_cast<const uint8_t*>(b.data()), 4), 0);
    if (scan_.next_free == 0) {
      // A zero is fixable, and CheckMemoUse then skips its own next-free checks.
      MemoProblem(dbt::kNextFreeOffset, "next free block is 0", Fix::kNextFree);
    }
  }

  void CheckSize() {
    const rt::rdd::DbfHeader& h = *scan_.header;
    uint64_t data = scan_.size > h.header_length ? scan_.size - h.header_length : 0;
    // Whole records after the header, capped at UINT32_MAX; tail holds the bytes left over.
    scan_.records = static_cast<uint32_t>(std::min<uint64_t>(data / h.record_length, UINT32_MAX));
    scan_.tail = data - uint64_t{scan_.records} * h.record_length;
    if (scan_.tail != 0) {
      std::byte mark{};
      // A one-byte tail holding the end-of-file mark is expected: header 161, records of 30, file
      // size 252 gives 3 records and a tail of 1. Any other tail is fixable.
      bool eof_mark = scan_.tail == 1 && files_.table->ReadAt(scan_.size - 1, {&mark, 1}).ok() &&
                      mark == std::byte{dbf::kEofMark};
      if (!eof_mark) {
        Problem("size", scan_.size - scan_.tail,
                "the file ends with " + N(scan_.tail) + " bytes that are not a whole record",
                Fix::kTail);
      }
    }
    if (h.record_count != scan_.records) {
      // A header count that differs from the records the file holds is fixable.
      Problem(
          "record-count", dbf::kRecordCountOffset,
          "the header says " + N(h.record_count) + " records, the file holds " + N(scan_.records),
          Fix::kRecordCount);
    }
  }

  void ReadRecords(uint64_t budget) {
    const rt::rdd::DbfHeader& h = *scan_.header;
    repeats_ = std::make_unique<RecordRepeatSearch>(
        rt::os::DefaultFileSystem(), rt::os::ProcessScratchName("tavix-repeats", ".tmp"), budget,
        scan_.records);
    std::vector<uint8_t> chunk;
    // At least one record per read: records of 100 bytes give 10485 per 1 MiB read.
    const uint32_t per_chunk = std::max<uint32_t>(1, (1u << 20) / h.record_length);
    for (uint32_t first = 1; first <= scan_.records; first += per_chunk) {
      uint32_t n = std::min(per_chunk, scan_.records - first + 1);
      // An unreadable chunk stops the record checks and drops the repeat search; later records are
      // not checked.
      if (!ReadRecordsAt(first, n, &chunk)) {
        Problem("read", RecordOffset(first), "records from " + N(first) + " cannot be read");
        repeats_.reset();
        return;
      }
      for (uint32_t i = 0; i < n; ++i) {
        auto rec = std::span(chunk).subspan(size_t{i} * h.record_length, h.record_length);
        CheckRecord(first + i, rec);
        if (repeats_) {
          Status added =
              repeats_->Add(RecordHash(rec, memo_fields_), rec[0] == dbf::kRecordDeleted);
          if (!added.ok()) {
            NotSearched(added);
          }
        }
      }
      // Stops before `first += per_chunk` would wrap past UINT32_MAX.
      if (first > UINT32_MAX - per_chunk) {
        break;
      }
    }
  }

  void NotSearched(const Status& why) {
    // Dropping the search makes the later Add calls and FindRepeats skip it; the warning is of
    // kind "incomplete".
    repeats_.reset();
    Add({"runs of repeated records were not searched for: " + why.ToString(), Fix::kNone, true,
         false, "incomplete"});
  }

  bool ReadRecordsAt(uint32_t first, uint32_t n, std::vector<uint8_t>* out) {
    const rt::rdd::DbfHeader& h = *scan_.header;
    out->resize(size_t{n} * h.record_length);
    uint64_t at = h.header_length + (uint64_t{first} - 1) * h.record_length;
    auto got = files_.table->ReadAt(at, std::as_writable_bytes(std::span(*out)));
    // A short read counts as a failure.
    return got.ok() && *got == out->size();
  }

  void CheckRecord(uint32_t recno, std::span<const uint8_t> rec) {
    if (rec[0] != dbf::kRecordActive && rec[0] != dbf::kRecordDeleted) {
      Problem("record", RecordOffset(recno),
              "record " + N(recno) + ": deletion flag " + Shown(rt::rdd::AsText(rec.first(1))));
    }
    for (const DbfField& f : scan_.header->fields) {
      std::span<const uint8_t> b = rec.subspan(f.offset, f.length);
      std::string_view t = rt::rdd::AsText(b);
      std::string problem;
      if (f.type == 'N' || f.type == 'F') {
        problem = NumberProblem(f, t);
      } else if (f.type == 'D') {
        // Eight blanks are an empty date.
        if (t != "        " && rt::rdd::DecodeDate(b).empty()) {
          problem = Shown(t) + " is not a date";
        }
      } else if (f.type == 'L') {
        // Only the first byte is tested; a blank or '?' is accepted as an unset logical.
        if (std::string_view("TtFfYyNn ?").find(t[0]) == std::string_view::npos) {
          problem = Shown(t) + " is not a logical";
        }
      } else if (f.type == 'M') {
        auto block = rt::rdd::DecodeMemoPointer(b, scan_.name, 0);
        if (!block.ok()) {
          problem = block.status().message();
        } else if (*block != 0) {
          problem = NoteMemo(recno, f, *block);
        }
      }
      if (!problem.empty()) {
        // Memo pointer problems get the kind "memo", all others "field"; the offset is that of the
        // field's first byte.
        Problem(f.type == 'M' ? "memo" : "field", RecordOffset(recno) + f.offset,
                "record " + N(recno) + ", field " + f.name + ": " + problem);
      }
    }
  }

  // Notes a memo pointer; the problem with it, "" when none shows yet.
  std::string NoteMemo(uint32_t recno, const DbfField& f, uint32_t block) {
    // Counted even when there is no memo file to check against.
    ++scan_.memos;
    if (!files_.memo) {
      return "";
    }
    if (uint64_t{block} * dbt::kBlockSize >= scan_.memo_size) {
      return "memo block " + N(block) + " lies past the end of the memo file";
    }
    // Pointers into the middle of one long memo would read its tail again and again: the
    // texts of a sound file add up to less than its size.
    if (memo_text_read_ > (uint64_t{64} << 20) + 4 * scan_.memo_size) {
      if (!memo_budget_spent_) {
        memo_budget_spent_ = true;
        MemoProblem(std::nullopt,
                    "the memo pointers lead to several times the text the memo file holds; "
                    "memos from record " +
                        N(recno) + " on were not measured");
      }
      return "";
    }
    uint64_t length = 0;
    std::vector<uint8_t> chunk(4096);
    // Reads 4096 bytes at a time from the memo's first block until the text ends inside a chunk,
    // the file ends, or a read fails.
    for (uint64_t at = uint64_t{block} * dbt::kBlockSize; at < scan_.memo_size;) {
      auto n = files_.memo->ReadAt(at, std::as_writable_bytes(std::span(chunk)));
      if (!n.ok() || *n == 0) {
        break;
      }
      size_t len = rt::rdd::MemoTextLength(std::span(chunk.data(), *n));
      memo_text_read_ += len;
      length += len;
      if (len < *n) {
        break;
      }
      at += *n;
    }
    // The end block lies just past the blocks that the text covers.
    uint64_t end = block + uint64_t{rt::rdd::MemoBlocks(length)};
    if (uses_) {
      uint8_t key[kMemoUseKey];
      // The field number is the field's position in the header's field list.
      const auto field = static_cast<uint16_t>(&f - scan_.header->fields.data());
      // Key bytes: start block 0 to 3, record 4 to 7, field 8 to 9, end block 10 to 13. Big-endian
      // numbers sort by value when the keys are compared as bytes.
      rt::rdd::StoreU32BigEndian(key, block);
      rt::rdd::StoreU32BigEndian(key + 4, recno);
      key[8] = static_cast<uint8_t>(field >> 8);
      key[9] = static_cast<uint8_t>(field);
      rt::rdd::StoreU32BigEndian(key + 10,
                                 static_cast<uint32_t>(std::min<uint64_t>(end, UINT32_MAX)));
      if (Status added = uses_->Add(key, recno); !added.ok()) {
        UsesNotCompared(added);
      }
    }
    return "";
  }

  // The memo pointers sorted in bounded memory (through a scratch file past the budget's
  // share), for CheckMemoUse.
  void SortMemoUses(uint64_t budget) {
    // Without memo fields or an open memo file, uses_ stays null, and NoteMemo and CheckMemoUse do
    // nothing with it.
    if (!memo_fields_.empty() && files_.memo) {
      uses_ = std::make_unique<rt::rdd::NtxKeySorter>(
          rt::os::DefaultFileSystem(), rt::os::ProcessScratchName("tavix-memos", ".tmp"),
          kMemoUseKey, budget, scan_.records);
    }
  }

  void UsesNotCompared(const Status& why) {
    // Dropping the sorter stops NoteMemo adding keys; the warning belongs to the memo file.
    uses_.reset();
    Add({"the memo pointers were not compared with each other: " + why.ToString(), Fix::kNone, true,
         true, "incomplete"});
  }

  // Two pointers on one block, a pointer inside another memo, the next free block.
  void CheckMemoUse() {
    // Keys arrive sorted by start block, so pointers that share a block come one after the other.
    // `cover` keeps the largest end seen so far: a memo on blocks 10 to 13 (end 14) covers a
    // pointer to block 12.
    std::optional<MemoUse> previous;
    std::optional<MemoUse> cover;  // the memo reaching furthest so far
    if (uses_) {
      const auto& fields = scan_.header->fields;
      Status s = uses_->Drain([&](std::span<const uint8_t> key, uint32_t recno) -> Status {
        const size_t field = size_t{key[8]} << 8 | key[9];
        const MemoUse u{rt::rdd::LoadU32BigEndian(key.data()),
                        rt::rdd::LoadU32BigEndian(key.data() + 10), recno,
                        &fields[std::min<size_t>(field, fields.size() - 1)]};
        if (previous && previous->start == u.start) {
          Problem("memo", RecordOffset(u.recno) + u.field->offset,
                  Owner(*previous) + " and " + Owner(u) + " point to the same memo block " +
                      N(u.start));
        } else if (cover && u.start < cover->end) {
          Problem("memo", RecordOffset(u.recno) + u.field->offset,
                  Owner(u) + ": memo block " + N(u.start) + " lies inside the memo of " +
                      Owner(*cover) + " (blocks " + N(cover->start) + " to " + N(cover->end - 1) +
                      ")");
        }
        // `cover` moves only to a memo reaching further, so a short memo inside a long one does
        // not hide later overlaps with the long one.
        if (!cover || u.end > cover->end) {
          cover = u;
        }
        previous = u;
        return Status::Ok();
      });
      uses_.reset();
      if (!s.ok()) {
        UsesNotCompared(s);
      }
    }
    // 0 when no pointer was compared.
    scan_.memos_end = cover ? cover->end : 0;
    // Without a readable memo file, or with a zero next free block (already reported), there is
    // nothing to compare.
    if (!scan_.memo_readable || scan_.next_free == 0) {
      return;
    }
    // Blocks the file spans, with a partial last block counted.
    uint64_t blocks = (scan_.memo_size + dbt::kBlockSize - 1) / dbt::kBlockSize;
    if (scan_.next_free > blocks) {
      MemoProblem(dbt::kNextFreeOffset,
                  "next free block " + N(scan_.next_free) + " lies past the end of the file (" +
                      N(blocks) + " blocks)",
                  Fix::kNextFree);
    } else if (scan_.next_free < scan_.memos_end) {
      // Both next-free problems are fixable; FixNextFree writes the largest of the block count,
      // memos_end and the first data block.
      MemoProblem(dbt::kNextFreeOffset,
                  "next free block " + N(scan_.next_free) +
                      " lies inside the memos in use, which reach block " + N(scan_.memos_end - 1) +
                      ": a new memo would overwrite them",
                  Fix::kNextFree);
    }
  }

  void FindRepeats() {
    if (!repeats_) {
      return;
    }
    Result<std::vector<RecordRepeat>> found = repeats_->Find(kMaxRepeats);
    // Dropped before the runs are checked, which reopen their records through ReadRecordsAt.
    repeats_.reset();
    if (!found.ok()) {
      NotSearched(found.status());
      return;
    }
    for (const RecordRepeat& r : *found) {
      // Runs are found by hash, so each is checked against the bytes.
      if (!SameRecords(r)) {
        continue;  // two contents with one hash
      }
      scan_.repeats.push_back(r);
      // Memo pointers are left out of the comparison, so the message says so when the table has
      // memo fields.
      std::string but = memo_fields_.empty() ? "" : " but the memo pointers";
      Add({"records " + N(r.earlier_first) + " to " + N(r.earlier_last) +
               " are repeated in records " + N(r.later_first) + " to " + N(r.later_last) + " (" +
               N(r.records) + " records equal in every field" + but +
               "), as a pack stopped before writing the header leaves them",
           Fix::kNone, true, false, "repeat", RecordOffset(r.later_first)});
    }
  }

  // Records read a chunk at a time.
  struct Window {
    std::vector<uint8_t> bytes;
    uint64_t first = 0;
    uint32_t count = 0;
  };

  // Record `recno` through `w`, which reads on from it up to `last`; null when unreadable.
  const uint8_t* RecordAt(Window& w, uint64_t recno, uint64_t last) {
    const size_t len = scan_.header->record_length;
    // The window is read again only when recno lies outside it. It then holds up to 512 KiB of
    // records from recno, at least one, and never past `last`.
    if (recno < w.first || recno >= w.first + w.count) {
      const auto per_chunk = std::max<uint64_t>(1, (1u << 19) / len);
      const auto n = static_cast<uint32_t>(std::min(per_chunk, last - recno + 1));
      if (!ReadRecordsAt(static_cast<uint32_t>(recno), n, &w.bytes)) {
        return nullptr;
      }
      w.first = recno;
      w.count = n;
    }
    return w.bytes.data() + (recno - w.first) * len;
  }

  // Whether the runs of `r` hold the same bytes (flag and memo pointers aside).
  bool SameRecords(const RecordRepeat& r) {
    const size_t len = scan_.header->record_length;
    Window earlier, later;
    uint32_t k = 0;
    for (uint64_t recno = r.later_first; recno <= r.later_last && k < r.records; ++recno) {
      const uint8_t* b = RecordAt(later, recno, r.later_last);
      if (b == nullptr) {
        return false;
      }
      if (b[0] == dbf::kRecordDeleted) {
        continue;
      }
      const uint8_t* a = RecordAt(earlier, uint64_t{r.earlier_first} + k++, r.earlier_last);
      if (a == nullptr) {
        return false;
      }
      // Comparison starts at byte 1, past the deletion flag, and jumps over each memo field's
      // bytes.
      size_t at = 1;
      for (const auto& [offset, length] : memo_fields_) {
        if (!std::equal(a + at, a + offset, b + at)) {
          return false;
        }
        at = offset + length;
      }
      if (!std::equal(a + at, a + len, b + at)) {
        return false;
      }
    }
    return k == r.records;
  }

  TableScan& scan_;
  TableFiles& files_;
  rt::os::Access access_;
  rt::os::Share share_;
  std::vector<std::pair<uint32_t, uint32_t>> memo_fields_;  // offset, length
  std::unique_ptr<RecordRepeatSearch> repeats_;
  std::unique_ptr<rt::rdd::NtxKeySorter> uses_;
  uint64_t memo_text_read_ = 0;
  bool memo_budget_spent_ = false;
};

}  // namespace

bool TableScan::Has(Fix f) const {
  // Reliable for fixes because Add keeps every fixable finding.
  return std::any_of(findings.begin(), findings.end(),
                     [f](const Finding& x) { return x.fix == f; });
}

void PrintFinding(const TableScan& scan, const Finding& f, std::ostream& out) {
  // Memo-file findings are printed under the memo file's name.
  out << (f.memo_file ? scan.memo_name : scan.name) << ": " << (f.warning ? "warning: " : "")
      << f.text << "\n";
}

// Fails only when the table file cannot be opened; all damage found is reported through *scan, and
// the call returns Ok.
Status ScanTable(const std::string& name, rt::os::Access access, rt::os::Share share,
                 TableFiles* files, TableScan* scan) {
  rt::os::FileSystem& fs = rt::os::DefaultFileSystem();
  scan->name = rt::rdd::TableFileName(name);
  auto f = fs.Open(scan->name, {access, share, rt::os::Disposition::kMustExist});
  if (!f.ok()) {
    return f.status();
  }
  files->table = std::move(*f);
  // A size that cannot be read counts as 0.
  scan->size = files->table->Size().ok() ? *files->table->Size() : 0;
  if (std::string journal = rt::rdd::RewriteJournalName(scan->name); fs.Stat(journal).ok()) {
    // Pushed directly, without an offset; it is counted as a problem below.
    scan->findings.push_back({"an interrupted pack, zap or import left " + journal +
                                  ": the table, its memo file and its indexes may be a mix of "
                                  "old and new files",
                              Fix::kJournal, false, false, "journal"});
    ++scan->problems;
  }
  Scanner scanner(*scan, *files, access, share);
  scanner.Run();
  return Status::Ok();
}

}  // namespace tavix::tools
