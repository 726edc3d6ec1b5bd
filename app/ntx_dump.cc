// The page walk of the NTX dump. Only one page is kept in memory: the walk keeps a bounded
// stack of (page offset, item count, item number, item offset) frames and reads a parent page
// again when it climbs back to it, and the offsets of the pages it entered. Fields are read from
// the page bytes wherever the page's own offsets point: a field that runs past the page end is read
// from the bytes that remain.
#include "app/ntx_dump.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/ntx_header.h"
#include "lib/str/dosappe.h"
#include "lib/win/alert.h"
#include "lib/win/output.h"
#include "lib/win/palette.h"
#include "lib/win/window.h"
#include "rt/base/callstack.h"
#include "rt/base/settings.h"
#include "rt/os/clock.h"
#include "rt/os/file.h"
#include "rt/rdd/bytes.h"
#include "rt/rdd/ntx_format.h"
#include "rt/term/input.h"

namespace tavix::app {

namespace os = rt::os;
namespace win = lib::win;
namespace L = rt::rdd::ntx;

namespace {

using Page = std::array<uint8_t, L::kPageSize>;

// `size` bytes little-endian at `at`; bytes past the page read as 0.
uint32_t Load(const Page& page, size_t at, size_t size) {
  return rt::rdd::LoadClipped(page, at, size);
}

std::string Right10(const std::optional<int64_t>& n) {
  std::string s = n ? std::to_string(*n) : std::string();
  return s.size() >= 10 ? s : std::string(10 - s.size(), ' ') + s;
}

// The run's lines on their way to NTX_DUMP.TXT. A run never deletes the log: it appends its
// lines in blocks of at most kBlockBytes, each added whole under the log's lock (DOSAPPE) and
// headed by a line naming the index and the start of the run, so that two operators dumping at
// once keep every line of both runs, each block in one piece. Nothing is written for a run
// that lists nothing.
class DumpLog {
 public:
  explicit DumpLog(std::string_view file) : file_(file) {
    const os::LocalDateTime t = os::Now();
    char when[32];
    std::snprintf(when, sizeof when, "%02d-%02d-%04d ore %02d:%02d:%02d", t.date.day, t.date.month,
                  t.date.year, t.hour, t.minute, t.second);
    head_ = "****** NTX_DUMP:" + file_ + " del " + when;
  }
  ~DumpLog() { Flush(); }
  DumpLog(const DumpLog&) = delete;
  DumpLog& operator=(const DumpLog&) = delete;

  void Line(std::string_view text) {
    if (!block_.empty() && block_.size() + text.size() > kBlockBytes) {
      Flush();
    }
    block_ += "\r\n";
    block_ += text;
  }
  void Flush() {
    if (!block_.empty()) {
      lib::str::DOSAPPE(kNtxDumpLog, head_ + (blocks_++ > 0 ? " (segue)" : "") + block_);
      block_.clear();
    }
  }

 private:
  static constexpr size_t kBlockBytes = 256 * 1024;
  std::string file_;
  std::string head_;
  std::string block_;  // lines, each after a CR LF
  int blocks_ = 0;
};

struct Windows {
  win::WindowRecord header;
  win::WindowRecord keys;
};

// The key expression as the title shows it: the stored bytes up to the first NUL.
std::string KeyTitle(const NtxHeaderInfo& info) {
  const std::string& key = info.key_expr ? *info.key_expr : std::string();
  return "KEY:" + key.substr(0, key.find('\0'));
}

Windows OpenWindows(std::string_view file, const NtxHeaderInfo& info) {
  Windows w;
  w.header = win::WINOPEN(2, 0, 9, win::MYMAXCOL() - 4,
                          {.title = "INDICE:" + std::string(file),
                           .frame_colour = win::palette::kYellowFrame.Pick(),
                           .body_colour = win::palette::kDataBody.Pick()});
  w.keys = win::WINOPEN(11, 5, win::MYMAXROW(), win::MYMAXCOL() - 5,
                        {.title = KeyTitle(info),
                         .footer = "Esc=Interrompe",
                         .frame_colour = win::palette::kRedFrame.Pick(),
                         .body_colour = win::palette::kDataBody.Pick()});
  return w;
}

void ShowHeader(win::WindowRecord& w, const NtxHeaderInfo& h) {
  win::WINPUSH(w, "File id:             " + Right10(h.signature) +
                      "    Index version:       " + Right10(h.version));
  win::WINPUSH(w, "Root of active pages:" + Right10(h.root) +
                      "    Root of unused pages:" + Right10(h.next_free));
  win::WINPUSH(w, "Item size:           " + Right10(h.item_size) +
                      "    Key size:            " + Right10(h.key_size));
  win::WINPUSH(w, "Decimal place:       " + Right10(h.decimals) +
                      "    Maximum items x page:" + Right10(h.max_items));
  win::WINPUSH(w, std::string("unique:") + (h.unique.value_or(false) ? "On" : "Off"));
  win::WINPUSH(w, "key ex:" + h.key_expr.value_or(""));
}

// The walk over the tree of one open file.
class PageWalk {
 public:
  PageWalk(os::File& file, Windows& w, DumpLog& log, size_t key_size)
      : file_(file), w_(w), log_(log), key_size_(key_size) {}

  void Run(uint32_t root);

 private:
  struct Frame {
    uint32_t page = 0;
    uint32_t count = 0;
    uint32_t item = 0;
    uint32_t item_offset = 0;
  };

  bool Read(uint32_t offset) {
    auto got = file_.ReadAt(offset, std::as_writable_bytes(std::span(page_)));
    return got.ok() && *got == page_.size();
  }
  uint32_t ItemOffset(uint32_t k) const {
    return Load(page_, L::kTableOffset + L::kOffsetEntrySize * (k - 1), L::kOffsetEntrySize);
  }
  uint32_t Child(uint32_t item_offset) const {
    return Load(page_, item_offset + L::kChildOffset, 4);
  }
  void Report(std::string_view text) {
    win::WINPUSH(w_.header, text);
    log_.Line(text);
  }
  void Print(uint32_t item_offset);
  static bool IsOpen(const std::vector<Frame>& stack, uint32_t page) {
    return std::any_of(stack.begin(), stack.end(),
                       [page](const Frame& f) { return f.page == page; });
  }

  os::File& file_;
  Windows& w_;
  DumpLog& log_;
  size_t key_size_;
  Page page_{};
};

void PageWalk::Print(uint32_t item_offset) {
  const auto recno = static_cast<int32_t>(Load(page_, item_offset + L::kRecnoOffset, 4));
  const size_t from = std::min<size_t>(item_offset + L::kKeyOffset, page_.size());
  const size_t len = std::min(key_size_, page_.size() - from);
  const std::string line =
      Right10(recno) + "->" + std::string(reinterpret_cast<const char*>(page_.data()) + from, len);
  win::WINPUSH(w_.keys, line, 1, true);
  log_.Line(line);
}

void PageWalk::Run(uint32_t root) {
  std::vector<Frame> stack;
  std::unordered_set<uint32_t> entered;
  uint32_t current = root;
  uint32_t count = 0;
  uint32_t k = 1;
  uint32_t item_offset = 0;
  bool descending = true;
  bool stop = false;
  while (!stop) {
    stop = win::INTERRUZIONE();
    if (current != 0 && descending) {
      // A page entered again that is not one of the pages open above it is one that two
      // parents point to: walking it again could repeat subtrees without end. (A page that
      // points back up to an open page runs into the stack limit below.)
      if (!entered.insert(current).second && !IsOpen(stack, current)) {
        Report("Page " + std::to_string(current) + " reached twice");
        return;
      }
      if (!Read(current)) {
        Report("Error while reading page");
        return;
      }
      count = Load(page_, L::kCountOffset, 2);
      k = 1;
      item_offset = ItemOffset(1);
      if (stack.size() >= static_cast<size_t>(kNtxDumpMaxDepth)) {
        Report("Program stack overflow");
        return;
      }
      stack.push_back({current, count, 1, item_offset});
      current = Child(item_offset);
    } else if (k <= count) {
      Print(item_offset);
      ++k;
      item_offset = ItemOffset(k);
      stack.back() = {stack.back().page, count, k, item_offset};
      current = Child(item_offset);
      descending = true;
    } else {
      if (!stack.empty()) {
        stack.pop_back();
      }
      if (stack.empty()) {
        return;
      }
      const Frame& top = stack.back();
      current = top.page;
      count = top.count;
      k = top.item;
      item_offset = top.item_offset;
      descending = false;
      if (!Read(current)) {
        Report("Error while reading page");
        return;
      }
    }
  }
}

// Opens the file, shows the header and walks. Failures are alerts; the caller ends the dump.
void DumpFile(std::string_view file, Windows& w) {
  auto opened = os::DefaultFileSystem().Open(
      file, {.access = os::Access::kReadOnly, .share = os::Share::kShared});
  if (!opened.ok()) {
    win::ALERT("ERRORE in apertura del file");
    return;
  }
  Page header{};
  auto got = (*opened)->ReadAt(0, std::as_writable_bytes(std::span(header)));
  if (!got.ok() || *got != header.size()) {
    win::ALERT("ERRORE leggendo l'header");
    return;
  }
  const NtxHeaderInfo h = ParseNtxHeader(header);
  ShowHeader(w.header, h);
  DumpLog log(file);
  PageWalk walk(**opened, w, log, static_cast<size_t>(*h.key_size));
  walk.Run(static_cast<uint32_t>(*h.root));
}

}  // namespace

void NTX_DUMP(std::string_view file) {
  rt::base::CallFrame frame("NTX_DUMP", __LINE__);
  if (rt::base::settings().default_rdd != "DBFNTX") {
    win::ALERT("La funzione di DUMP NTX \x8A disponibile solo per DBFNTX driver");
    return;
  }
  const NtxHeaderInfo info = INFONTX(file);
  Windows w = OpenWindows(file, info);
  DumpFile(file, w);
  win::WINTIT(w.keys, 1, "\xFE UN TASTO PER CONTINUARE \xFE");
  rt::term::INKEY(0);
  win::WINCLOSE(w.header);
  win::WINCLOSE(w.keys);
  win::ALERT("LOG scritto su:NTX_DUMP.TXT");
}

}  // namespace tavix::app
