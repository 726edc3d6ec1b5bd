// The NTX header reader and the page dump: the reference indexes read and walk as the reference
// driver lists them, and damaged files (cycles, short pages, an empty root) end as they should.
#include "app/ntx_dump.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands_testutil.h"
#include "app/ntx_header.h"
#include "rt/base/settings.h"
#include "rt/rdd/ntx_page.h"
#include "rt/term/keys.h"

namespace tavix::app {
namespace {

namespace key = rt::term::key;
using rt::base::Value;

// A small index of 4-byte keys written by the test: pages of items {child, recno, key} and the
// child after the last key; page i (from 0) lies at 1024 * (i + 1).
struct Item {
  uint32_t child = 0;
  int32_t recno = 0;
  std::string key;
};
struct PageSpec {
  std::vector<Item> items;
  uint32_t last_child = 0;
  bool reversed_slots = false;  // items stored in the slots from the last one back
};

constexpr int kKeySize = 4;
constexpr int kMaxItems = 10;

void Put(std::string& b, size_t at, uint32_t v, int size) {
  for (int i = 0; i < size; ++i) {
    b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  }
}

std::string Header(uint32_t root) {
  std::string h(1024, '\0');
  Put(h, 0, 6, 2);
  Put(h, 4, root, 4);
  Put(h, 12, kKeySize + 8, 2);
  Put(h, 14, kKeySize, 2);
  Put(h, 18, kMaxItems, 2);
  h.replace(22, 1, "K");
  return h;
}

std::string Page(const PageSpec& spec) {
  std::string p(1024, '\0');
  const size_t n = spec.items.size();
  Put(p, 0, static_cast<uint32_t>(n), 2);
  for (size_t k = 0; k <= n; ++k) {
    const size_t slot = spec.reversed_slots ? kMaxItems - k : k;
    const size_t at = 2 * (kMaxItems + 2) + slot * (kKeySize + 8);
    Put(p, 2 + 2 * k, static_cast<uint32_t>(at), 2);
    const Item item = k < n ? spec.items[k] : Item{spec.last_child, 0, "    "};
    Put(p, at, item.child, 4);
    Put(p, at + 4, static_cast<uint32_t>(item.recno), 4);
    p.replace(at + 8, kKeySize, item.key);
  }
  return p;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

std::string DumpLine(int32_t recno, const std::string& key) {
  std::string r = std::to_string(recno);
  return std::string(10 - r.size(), ' ') + r + "->" + key;
}

class NtxDumpTest : public CommandTest {
 protected:
  void WriteIndex(uint32_t root, const std::vector<PageSpec>& pages, size_t cut = 0) {
    std::string bytes = Header(root);
    for (const PageSpec& p : pages) {
      bytes += Page(p);
    }
    if (cut != 0) {
      bytes.resize(cut);
    }
    dir_.WriteFile("T.NTX", bytes);
  }
  // Runs the dump with enough keys for the pauses, the last wait and the final alert, on an
  // empty log; the lines it logged, without the head lines of its blocks (kept in heads_).
  std::vector<std::string> Dump(std::string_view file, int keys = 3) {
    std::filesystem::remove(dir_.Child(kNtxDumpLog));
    for (int i = 0; i < keys; ++i) {
      Type({' '});
    }
    NTX_DUMP(file);
    std::vector<std::string> lines;
    heads_.clear();
    for (std::string& line : Lines(dir_.ReadFile(std::string(kNtxDumpLog)))) {
      (line.starts_with("****** NTX_DUMP:") ? heads_ : lines).push_back(std::move(line));
    }
    EXPECT_EQ(heads_.empty(), lines.empty());
    return lines;
  }

  std::vector<std::string> heads_;
};

TEST_F(NtxDumpTest, HeaderOfTheReferenceIndexes) {
  struct Case {
    const char* file;
    int slot;
    Value want;
  };
  CopyReference("typ_c.ntx");
  CopyReference("typ_n.ntx");
  CopyReference("typ_u.ntx");
  const std::vector<Case> cases = {
      {"typ_c.ntx", 1, Value::Int(6)},  {"typ_c.ntx", 3, Value::Int(1024)},
      {"typ_c.ntx", 4, Value::Int(0)},  {"typ_c.ntx", 5, Value::Int(18)},
      {"typ_c.ntx", 6, Value::Int(10)}, {"typ_c.ntx", 8, Value::Int(50)},
      {"typ_c.ntx", 10, Value(false)},  {"TYP_N.NTX", 6, Value::Int(12)},
      {"typ_n.ntx", 7, Value::Int(2)},  {"typ_u.ntx", 10, Value(true)},
  };
  for (const Case& c : cases) {
    const Value got = INFONTX(c.file, c.slot);
    ASSERT_EQ(got.type(), c.want.type()) << c.file << " slot " << c.slot;
    if (got.IsNumber()) {
      EXPECT_EQ(got.number().AsDouble(), c.want.number().AsDouble()) << c.file << " " << c.slot;
    } else {
      EXPECT_EQ(got.logical(), c.want.logical()) << c.file << " " << c.slot;
    }
  }
  const std::string expr = INFONTX("typ_c.ntx", 9).text();
  EXPECT_EQ(expr.size(), 256u);
  EXPECT_EQ(expr.substr(0, 13), std::string("Upper( C10 )\0", 13));
}

// The unique flag is one byte at 278: every index the driver wrote has 0 at 279, so the
// listing (which reads the two bytes together) and the engine (which reads the byte) agree on
// all of them; a page with only byte 279 set shows the listing's reading.
TEST_F(NtxDumpTest, UniqueFlagIsTheByteAt278AndTheListingAgreesWithTheEngine) {
  const std::filesystem::path reference =
      std::filesystem::path(TAVIX_SOURCE_DIR) / "testdata/reference";
  int indexes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(reference)) {
    if (entry.path().extension() != ".ntx") {
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> page(1024);
    in.read(reinterpret_cast<char*>(page.data()), 1024);
    ASSERT_EQ(in.gcount(), 1024) << entry.path();
    EXPECT_EQ(page[279], 0) << entry.path();
    auto engine = rt::rdd::DecodeNtxHeader(page, std::filesystem::file_size(entry.path()),
                                           entry.path().string());
    ASSERT_TRUE(engine.ok()) << entry.path() << ": " << engine.status().ToString();
    EXPECT_EQ(ParseNtxHeader(page).unique, engine->unique) << entry.path();
    ++indexes;
  }
  EXPECT_GT(indexes, 0);
  std::vector<uint8_t> page(1024, 0);
  page[279] = 1;
  EXPECT_EQ(ParseNtxHeader(page).unique, true);
}

TEST_F(NtxDumpTest, HeaderOfAShortOrMissingFileHoldsNoValues) {
  dir_.WriteFile("SHORT.NTX", std::string(1000, '\x06'));
  const NtxHeaderInfo short_file = INFONTX("SHORT.NTX");
  EXPECT_FALSE(short_file.signature || short_file.key_expr || short_file.unique);
  EXPECT_TRUE(INFONTX("SHORT.NTX", 6).IsNil());
  EXPECT_FALSE(WasShown("infontx(): no open file"));

  Type({key::kEnter});
  const NtxHeaderInfo missing = INFONTX("NONE.NTX");
  EXPECT_FALSE(missing.root || missing.max_items);
  EXPECT_TRUE(WasShown("infontx(): no open file"));
}

// The reference driver's listing: record number and key per line.
std::vector<std::string> OrderListing(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    lines.push_back(DumpLine(std::stoi(line.substr(0, tab)), line.substr(tab + 1)));
  }
  return lines;
}

TEST_F(NtxDumpTest, MultiLevelReferenceIndexesWalkInIndexOrder) {
  // big_name: a bulk-built tree of 8,000 keys; grown: a tree of inserts and page splits whose
  // pages keep their items out of physical order.
  for (const char* name : {"big_name", "grown"}) {
    CopyReference(std::string(name) + ".ntx");
    const std::vector<std::string> want = OrderListing(Reference(std::string(name) + ".order.txt"));
    const std::vector<std::string> got = Dump(std::string(name) + ".ntx", 400);
    ASSERT_EQ(got.size(), want.size()) << name;
    EXPECT_EQ(got, want) << name;
    // The 8,000 lines of big_name pass 256 KB: the log gets them in two blocks.
    ASSERT_EQ(heads_.size(), name == std::string("big_name") ? 2u : 1u) << name;
    EXPECT_EQ(heads_.back().ends_with(" (segue)"), heads_.size() == 2) << heads_.back();
  }
  EXPECT_TRUE(WasShown("INDICE:grown.ntx"));
  EXPECT_TRUE(WasShown("File id:                      6    Index version:"));
  EXPECT_TRUE(WasShown("Key size:                    10"));
  EXPECT_TRUE(WasShown("KEY:K\xE2\x94\x80\xE2\x94\x80"));  // the key, then the frame
  EXPECT_TRUE(WasShown("Premi un Tasto"));                 // the key window paused when full
  EXPECT_TRUE(WasShown("LOG scritto su:NTX_DUMP.TXT"));
}

TEST_F(NtxDumpTest, PagesWalkInKeyOrderThroughTheirOffsetTables) {
  // Root (page 0) with keys C and F over three leaves; the middle leaf stores its items in
  // reversed slots. Keys are raw bytes, trailing blanks included.
  WriteIndex(1024, {{{{2048, 3, "C   "}, {3072, 6, "F   "}}, 4096},
                    {{{0, 1, "A   "}, {0, 2, "B   "}}, 0},
                    {{{0, 4, "D   "}, {0, 5, "E   "}}, 0, true},
                    {{{0, 7, "G   "}}, 0}});
  EXPECT_EQ(Dump("T.NTX"),
            (std::vector<std::string>{DumpLine(1, "A   "), DumpLine(2, "B   "), DumpLine(3, "C   "),
                                      DumpLine(4, "D   "), DumpLine(5, "E   "), DumpLine(6, "F   "),
                                      DumpLine(7, "G   ")}));
}

TEST_F(NtxDumpTest, EachRunIsAppendedUnderItsOwnHeadLine) {
  WriteIndex(1024, {{{{0, 1, "A   "}, {0, 2, "B   "}}, 0}});
  dir_.WriteFile("NTX_DUMP.TXT", "a line of somebody else\r\n");
  for (int run = 0; run < 2; ++run) {
    Type({' ', ' ', ' '});
    NTX_DUMP("T.NTX");
  }
  const std::vector<std::string> lines = Lines(dir_.ReadFile("NTX_DUMP.TXT"));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "a line of somebody else");
  const std::regex head(R"(\*{6} NTX_DUMP:T\.NTX del \d\d-\d\d-\d{4} ore \d\d:\d\d:\d\d)");
  for (size_t at : {1, 4}) {
    EXPECT_TRUE(std::regex_match(lines[at], head)) << lines[at];
    EXPECT_EQ(lines[at + 1], DumpLine(1, "A   "));
    EXPECT_EQ(lines[at + 2], DumpLine(2, "B   "));
  }
}

TEST_F(NtxDumpTest, DamagedIndexesEndWithAMessage) {
  struct Case {
    const char* what;
    uint32_t root;
    std::vector<PageSpec> pages;
    size_t cut;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {"a child pointing back to the root",
       1024,
       {{{{1024, 1, "A   "}}, 0}},
       0,
       {"Program stack overflow"}},
      {"two children of the root pointing to one leaf",
       1024,
       {{{{2048, 1, "A   "}}, 2048}, {{{0, 2, "B   "}}, 0}},
       0,
       {DumpLine(2, "B   "), DumpLine(1, "A   "), "Page 2048 reached twice"}},
      {"a leaf after the end of the file",
       1024,
       {{{{0, 1, "A   "}}, 5120}},
       0,
       {DumpLine(1, "A   "), "Error while reading page"}},
      {"a root page cut short", 1024, {{{{0, 1, "A   "}}, 0}}, 1500, {"Error while reading page"}},
      {"a root page without keys", 1024, {{{}, 0}}, 0, {}},
      {"no root page", 0, {}, 0, {}},
  };
  for (const Case& c : cases) {
    WriteIndex(c.root, c.pages, c.cut);
    EXPECT_EQ(Dump("T.NTX"), c.log) << c.what;
    EXPECT_EQ(std::filesystem::exists(dir_.Child("NTX_DUMP.TXT")), !c.log.empty()) << c.what;
  }
  EXPECT_TRUE(WasShown("LOG scritto su:NTX_DUMP.TXT"));
}

TEST_F(NtxDumpTest, TheWalkHoldsAtMost1023PagesOpen) {
  // A chain of pages, each the first child of the one before: 1023 levels are walked, 1024
  // overflow the stack before anything is listed.
  for (int depth : {1023, 1024}) {
    std::vector<PageSpec> pages;
    std::vector<std::string> want;
    for (int i = 0; i < depth; ++i) {
      const uint32_t child = i + 1 < depth ? static_cast<uint32_t>(1024 * (i + 2)) : 0;
      pages.push_back({{{child, i + 1, "K   "}}, 0});
      want.insert(want.begin(), DumpLine(i + 1, "K   "));
    }
    WriteIndex(1024, pages);
    if (depth == 1024) {
      want = {"Program stack overflow"};
    }
    EXPECT_EQ(Dump("T.NTX", 60), want) << depth;
  }
}

TEST_F(NtxDumpTest, FailuresBeforeTheWalk) {
  Type({' ', ' ', ' ', ' '});  // the header reader's alert too
  NTX_DUMP("NONE.NTX");
  EXPECT_TRUE(WasShown("ERRORE in apertura del file"));
  EXPECT_TRUE(WasShown("LOG scritto su:NTX_DUMP.TXT"));

  dir_.WriteFile("SHORT.NTX", std::string(600, '\0'));
  Type({' ', ' ', ' '});
  NTX_DUMP("SHORT.NTX");
  EXPECT_TRUE(WasShown("ERRORE leggendo l'header"));

  rt::base::settings().default_rdd = "DBFCDX";
  Type({' '});
  NTX_DUMP("SHORT.NTX");
  EXPECT_TRUE(WasShown("La funzione di DUMP NTX"));
  EXPECT_FALSE(std::filesystem::exists(dir_.Child("NTX_DUMP.TXT")));
}

TEST_F(NtxDumpTest, EscStopsTheWalk) {
  CopyReference("big_name.ntx");
  // Esc waits in the key window's first pause; the walk stops on the next pass.
  Type({key::kEsc, ' ', ' ', ' '});
  NTX_DUMP("big_name.ntx");
  EXPECT_TRUE(WasShown("INTERRUZIONE"));
  const size_t lines = Lines(dir_.ReadFile("NTX_DUMP.TXT")).size();
  EXPECT_GT(lines, 0u);
  EXPECT_LT(lines, 100u);
}

}  // namespace
}  // namespace tavix::app
