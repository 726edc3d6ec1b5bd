// tavix-db check: reads a table's bytes without trusting them and says precisely what is
// wrong: an interrupted rewrite's journal, the header, its record count against the file
// size, every field's bytes against its type, the memo pointers and the memo file's next free
// block. Never writes.
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "rt/os/file.h"
#include "rt/rdd/bytes.h"
#include "rt/rdd/dbf_header.h"
#include "rt/rdd/dbf_record.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/dbt_memo.h"
#include "tools/index_commands.h"
#include "tools/table_commands.h"
#include "tools/table_commands_internal.h"

namespace tavix::tools {

using rt::base::Result;
using rt::base::Status;
using rt::rdd::DbfField;
namespace dbf = rt::rdd::dbf;
namespace dbt = rt::rdd::dbt;

namespace {

constexpr size_t kMaxListed = 50;
constexpr rt::os::OpenOptions kReadShared{rt::os::Access::kReadOnly, rt::os::Share::kShared,
                                          rt::os::Disposition::kMustExist};

std::string Shown(std::string_view bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    s += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
  }
  return "\"" + s + "\"";
}

// What is wrong with a numeric field's text, "" when nothing.
std::string NumberProblem(const DbfField& f, std::string_view t) {
  if (t.find_first_not_of(' ') == std::string_view::npos ||
      t.find_first_not_of('*') == std::string_view::npos) {
    return "";
  }
  if (t.back() == ' ') {
    return Shown(t) + " is not right-aligned";
  }
  std::string_view v = t.substr(t.find_first_not_of(' '));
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
  size_t decimals = point == std::string_view::npos ? 0 : v.size() - point - 1;
  if (digits == 0) {
    return Shown(t) + " is not a number";
  }
  if (decimals != f.decimals) {
    return Shown(t) + " has " + std::to_string(decimals) + " decimals, the field " +
           std::to_string(f.decimals);
  }
  return "";
}

class Checker {
 public:
  Checker(std::string name, std::ostream& out) : name_(std::move(name)), out_(out) {}

  void Problem(std::string text) {
    if (++problems_ <= kMaxListed) {
      out_ << name_ << ": " << text << "\n";
    }
  }
  size_t problems() const { return problems_; }

  // The memo file: opened, its size and next free block.
  void OpenMemo(const std::string& memo_name) {
    auto f = rt::os::DefaultFileSystem().Open(memo_name, kReadShared);
    if (!f.ok()) {
      Problem("memo file " + memo_name + " cannot be opened: " + f.status().message());
      return;
    }
    memo_ = std::move(*f);
    memo_size_ = memo_->Size().ok() ? *memo_->Size() : 0;
    std::array<std::byte, 4> b{};
    if (memo_size_ < dbt::kHeaderSize || !memo_->ReadAt(0, b).ok()) {
      Problem("memo file " + memo_name + " is shorter than its 512-byte header");
      memo_.reset();
      return;
    }
    next_free_ = rt::rdd::LoadU32(std::span(reinterpret_cast<const uint8_t*>(b.data()), 4), 0);
    if (next_free_ == 0) {
      Problem("memo file: next free block is 0");
    }
  }

  void CheckMemo(uint32_t recno, const DbfField& f, uint32_t block) {
    ++memos_;
    std::string where = "record " + std::to_string(recno) + ", field " + f.name + ": ";
    if (!memo_) {
      return;
    }
    if (uint64_t{block} * dbt::kBlockSize >= memo_size_) {
      Problem(where + "memo block " + std::to_string(block) +
              " lies past the end of the memo file");
      return;
    }
    uint64_t length = 0;
    std::vector<uint8_t> chunk(4096);
    for (uint64_t at = uint64_t{block} * dbt::kBlockSize; at < memo_size_;) {
      auto n = memo_->ReadAt(at, std::as_writable_bytes(std::span(chunk)));
      if (!n.ok() || *n == 0) {
        break;
      }
      size_t len = rt::rdd::MemoTextLength(std::span(chunk.data(), *n));
      length += len;
      if (len < *n) {
        break;
      }
      at += *n;
    }
    uint64_t end = block + rt::rdd::MemoBlocks(length);
    if (next_free_ != 0 && end > next_free_) {
      Problem(where + "the memo at block " + std::to_string(block) +
              " runs past the next free block " + std::to_string(next_free_) +
              " (a new memo would overwrite it)");
    }
  }

  void CheckRecord(uint32_t recno, std::span<const uint8_t> rec,
                   const std::vector<DbfField>& fields) {
    if (rec[0] != dbf::kRecordActive && rec[0] != dbf::kRecordDeleted) {
      Problem("record " + std::to_string(recno) + ": deletion flag " +
              Shown(rt::rdd::AsText(rec.subspan(0, 1))));
    }
    for (const DbfField& f : fields) {
      std::span<const uint8_t> b = rec.subspan(f.offset, f.length);
      std::string_view t = rt::rdd::AsText(b);
      std::string problem;
      if (f.type == 'N' || f.type == 'F') {
        problem = NumberProblem(f, t);
      } else if (f.type == 'D') {
        if (t != "        " && rt::rdd::DecodeDate(b).empty()) {
          problem = Shown(t) + " is not a date";
        }
      } else if (f.type == 'L') {
        if (std::string_view("TtFfYyNn ?").find(t[0]) == std::string_view::npos) {
          problem = Shown(t) + " is not a logical";
        }
      } else if (f.type == 'M') {
        auto block = rt::rdd::DecodeMemoPointer(b, name_, 0);
        if (!block.ok()) {
          problem = block.status().message();
        } else if (*block != 0) {
          CheckMemo(recno, f, *block);
        }
      }
      if (!problem.empty()) {
        Problem("record " + std::to_string(recno) + ", field " + f.name + ": " + problem);
      }
    }
  }

  size_t memos() const { return memos_; }

 private:
  std::string name_;
  std::ostream& out_;
  size_t problems_ = 0;
  size_t memos_ = 0;
  std::unique_ptr<rt::os::File> memo_;
  uint64_t memo_size_ = 0;
  uint32_t next_free_ = 0;
};

// The header: decoded, or the problem reported and nullopt.
std::optional<rt::rdd::DbfHeader> ReadHeader(rt::os::File& f, uint64_t size, Checker& c) {
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(size, dbf::kHeaderSize)));
  (void)f.ReadAt(0, std::as_writable_bytes(std::span(bytes)));
  size_t need = rt::rdd::HeaderBytesNeeded(bytes);
  bytes.resize(static_cast<size_t>(std::min<uint64_t>(size, need)));
  (void)f.ReadAt(0, std::as_writable_bytes(std::span(bytes)));
  auto h = rt::rdd::DecodeDbfHeader(bytes, "", 1930);
  if (!h.ok()) {
    std::string at =
        h.status().offset() ? " (offset " + std::to_string(*h.status().offset()) + ")" : "";
    c.Problem(h.status().message() + at);
    return std::nullopt;
  }
  return *h;
}

void CheckSize(const rt::rdd::DbfHeader& h, rt::os::File& f, uint64_t size, Checker& c,
               uint32_t* records) {
  uint64_t data = size > h.header_length ? size - h.header_length : 0;
  *records = static_cast<uint32_t>(data / h.record_length);
  uint64_t rest = data % h.record_length;
  if (rest != 0) {
    std::byte mark{};
    bool eof_mark = rest == 1 && f.ReadAt(size - 1, std::span(&mark, 1)).ok() &&
                    mark == std::byte{dbf::kEofMark};
    if (!eof_mark) {
      c.Problem("the file ends with " + std::to_string(rest) +
                " bytes that are not a whole record");
    }
  }
  if (h.record_count != *records) {
    c.Problem("the header says " + std::to_string(h.record_count) + " records, the file holds " +
              std::to_string(*records));
  }
}

}  // namespace

int CheckTable(const Args& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << "usage: tavix-db check TABLE [INDEX...]\n";
    return kExitUsage;
  }
  int code = CheckTableFile(args[0], out, err);
  if (args.size() > 1 && code != kExitUsage) {
    int indexes = CheckIndexes(args[0], Args(args.begin() + 1, args.end()), out, err);
    code = std::max(code, indexes);
  }
  return code;
}

int CheckTableFile(const std::string& table, std::ostream& out, std::ostream& err) {
  std::string name = rt::rdd::TableFileName(table);
  auto f = rt::os::DefaultFileSystem().Open(name, kReadShared);
  if (!f.ok()) {
    err << "tavix-db check: " << f.status().ToString() << "\n";
    return kExitUsage;
  }
  uint64_t size = (*f)->Size().ok() ? *(*f)->Size() : 0;
  Checker c(name, out);
  if (std::string journal = rt::rdd::RewriteJournalName(name);
      rt::os::DefaultFileSystem().Stat(journal).ok()) {
    c.Problem("an interrupted pack or zap left " + journal +
              ": the table, its memo file and its indexes may be a mix of old and new files");
  }
  std::optional<rt::rdd::DbfHeader> h = ReadHeader(**f, size, c);
  if (!h) {
    return kExitDamage;
  }
  if (h->info.memo == rt::rdd::MemoType::kDbt) {
    c.OpenMemo(rt::rdd::MemoFileName(name));
  } else if (h->HasMemoFields()) {
    c.Problem("memo fields in a table whose version byte announces no DBT memo file");
  }
  uint32_t records = 0;
  CheckSize(*h, **f, size, c, &records);
  std::vector<uint8_t> chunk;
  const uint32_t per_chunk = std::max<uint32_t>(1, (1u << 20) / h->record_length);
  for (uint32_t first = 1; first <= records; first += per_chunk) {
    uint32_t n = std::min(per_chunk, records - first + 1);
    chunk.resize(size_t{n} * h->record_length);
    uint64_t at = h->header_length + (uint64_t{first} - 1) * h->record_length;
    auto got = (*f)->ReadAt(at, std::as_writable_bytes(std::span(chunk)));
    if (!got.ok() || *got != chunk.size()) {
      c.Problem("records from " + std::to_string(first) + " cannot be read");
      break;
    }
    for (uint32_t i = 0; i < n; ++i) {
      c.CheckRecord(first + i,
                    std::span(chunk).subspan(size_t{i} * h->record_length, h->record_length),
                    h->fields);
    }
  }
  if (c.problems() > kMaxListed) {
    out << name << ": ... " << c.problems() - kMaxListed << " more problems not listed\n";
  }
  if (c.problems() == 0) {
    out << name << ": ok, " << records << " records, " << c.memos() << " memos\n";
    return kExitOk;
  }
  out << name << ": " << c.problems() << (c.problems() == 1 ? " problem" : " problems") << "\n";
  return kExitDamage;
}

}  // namespace tavix::tools
