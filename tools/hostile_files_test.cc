// Files made to hurt whoever reads them: index pages that form a DAG or a cycle, a memo file
// whose next free block lies inside its data, index keys and conditions that call functions
// with effects. Each is met by every command that reads it with a clear error (or, for the
// memo file, a correct read) in bounded time, and no file of the directory changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "rt/os/temp_dir_testutil.h"
#include "rt/rdd/bytes.h"
#include "rt/rdd/ntx_format.h"
#include "rt/rdd/ntx_page.h"
#include "tools/commands.h"
#include "tools/index_commands.h"
#include "tools/table_commands.h"

namespace tavix::tools {
namespace {

namespace ntx = rt::rdd::ntx;

using Command = int (*)(const Args&, std::ostream&, std::ostream&);

// An index of 4-byte keys made of `levels` pages, each a branch page with one key whose two
// children are the next page (the last one a leaf; with `cycle` the last page is a branch
// again, pointing back at the first). All keys are equal, so only the shape is wrong: a walk
// that follows the children would meet 2^levels leaves.
std::string ChainedIndex(int levels, bool cycle) {
  rt::rdd::NtxHeader h;
  h.key_size = 4;
  h.item_size = 4 + ntx::kItemOverhead;
  h.max_items = ntx::MaxItemsFor(4);
  h.half_page = h.max_items / 2;
  h.key_expr = "NAME";
  h.root = ntx::kPageSize;
  rt::rdd::NtxPageBytes header = rt::rdd::EncodeNtxHeader(h);
  std::string file(reinterpret_cast<const char*>(header.data()), header.size());
  const rt::rdd::NtxLayout layout = rt::rdd::LayoutOf(h);
  const uint8_t key[4] = {'A', 'A', 'A', 'A'};
  for (int i = 1; i <= levels; ++i) {
    rt::rdd::NtxPageBytes bytes{};
    rt::rdd::NtxPage page(std::span<uint8_t, ntx::kPageSize>(bytes), layout);
    page.InitFresh();
    uint32_t child = 0;
    if (i < levels) {
      child = static_cast<uint32_t>((i + 1) * ntx::kPageSize);
    } else if (cycle) {
      child = ntx::kPageSize;
    }
    page.InsertSlots(0, 1);
    page.SetItem(0, child, 1, key);
    page.set_child(1, child);
    file.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return file;
}

// The header's key expression (or, with `for_condition`, its FOR condition) replaced.
void PlantExpression(std::string& index, const std::string& text, bool for_condition) {
  const size_t at = for_condition ? ntx::kForExprOffset : ntx::kKeyExprOffset;
  ASSERT_LE(text.size(), ntx::kMaxExprLength);
  std::fill(index.begin() + static_cast<ptrdiff_t>(at),
            index.begin() + static_cast<ptrdiff_t>(at + ntx::kExprSize), '\0');
  index.replace(at, text.size(), text);
  if (for_condition) {
    index[ntx::kSignatureOffset] = static_cast<char>(index[ntx::kSignatureOffset] | ntx::kSigFor);
  }
}

void PutU32(std::string& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    f[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
}

struct Step {
  Command command;
  std::vector<std::string> args;  // "@NAME" stands for the file NAME of the test directory
  int code;
  std::string says;  // found in what the command wrote (standard output and error together)
};

struct Row {
  const char* what;
  const char* file;  // the hostile file
  std::function<void(std::string& bytes, const std::string& dir)> make;
  std::vector<Step> runs;
  size_t most_lines = SIZE_MAX;  // the most lines any run may write (a walk that stops)
};

class HostileFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ostringstream out, err;
    ASSERT_EQ(CreateTable({P("T"), "NAME:C:4", "NOTE:M"}, out, err), kExitOk) << err.str();
    dir_.WriteFile("rows.csv", "NAME,NOTE\r\nAAAA,first memo\r\nBBBB,second memo\r\nCCCC,\r\n");
    ASSERT_EQ(ImportTable({P("T.dbf"), P("rows.csv")}, out, err), kExitOk) << err.str();
    ASSERT_EQ(CreateTable({P("OTHER"), "X:C:1"}, out, err), kExitOk) << err.str();
    dir_.WriteFile("x.csv", "X\r\nx\r\n");
    ASSERT_EQ(ImportTable({P("OTHER.dbf"), P("x.csv")}, out, err), kExitOk) << err.str();
    ASSERT_EQ(BuildIndex({P("T.dbf"), P("GOOD.ntx"), "NAME"}, out, err), kExitOk) << err.str();
  }
  std::string P(std::string_view name) const { return dir_.Child(name); }

  // Every file of the directory with its bytes.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      std::string name = e.path().filename().string();
      files[name] = dir_.ReadFile(name);
    }
    return files;
  }

  rt::os::ScopedTempDir dir_;
};

TEST_F(HostileFilesTest, EachEndsInAClearErrorAndWritesNothing) {
  const std::string good = dir_.ReadFile("GOOD.ntx");
  const std::string reached_twice = "is reached twice";
  const std::string refused = "an expression read from a file may only read";
  const std::vector<Row> rows = {
      {"index pages forming a DAG",
       "DAG.ntx",
       [](std::string& b, const std::string&) { b = ChainedIndex(41, false); },
       {{CheckTable, {"@T", "@DAG"}, kExitDamage, reached_twice},
        {ListKeys, {"@DAG"}, kExitDamage, reached_twice},
        {ListKeys, {"@DAG", "--table", "@T"}, kExitDamage, reached_twice}},
       /*most_lines=*/256},
      {"index pages forming a cycle",
       "CYCLE.ntx",
       [](std::string& b, const std::string&) { b = ChainedIndex(2, true); },
       {{CheckTable, {"@T", "@CYCLE"}, kExitDamage, reached_twice},
        {ListKeys, {"@CYCLE"}, kExitDamage, reached_twice},
        {ListKeys, {"@CYCLE", "--table", "@T"}, kExitDamage, "pages deep"}},
       /*most_lines=*/64},
      {"memo file whose next free block is inside the data",
       "T.dbt",
       [](std::string& b, const std::string&) { PutU32(b, 0, 1); },
       {{CheckTable, {"@T"}, kExitDamage, "next free block 1 lies inside the memos in use"},
        {ExportTable, {"@T"}, kExitOk, "second memo"}}},
      {"memo file whose next free block lies past its end",
       "T.dbt",
       [](std::string& b, const std::string&) { PutU32(b, 0, 0x00FFFFFF); },
       {{CheckTable, {"@T"}, kExitDamage, "lies past the end of the file"},
        {ExportTable, {"@T"}, kExitOk, "second memo"}}},
      {"index key that creates a table over another",
       "PLANT.ntx",
       [&](std::string& b, const std::string& dir) {
         b = good;
         PlantExpression(b, "DBCREATE(\"" + dir + "/OTHER\", {{\"Y\", \"C\", 1, 0}})", false);
       },
       {{CheckTable, {"@T", "@PLANT"}, kExitDamage, refused},
        {ListKeys, {"@PLANT", "--table", "@T"}, kExitUsage, "DBCREATE() is not a read-only"},
        {ReindexTable, {"@T", "@PLANT"}, kExitUsage, "PLANT.ntx"}}},
      {"index key that empties its table",
       "PLANT.ntx",
       [&](std::string& b, const std::string&) {
         b = good;
         PlantExpression(b, "IIF(__DBZAP() == NIL, NAME, NAME)", false);
       },
       {{CheckTable, {"@T", "@PLANT"}, kExitDamage, "__DBZAP() is not a read-only"},
        {ReindexTable, {"@T", "@PLANT"}, kExitUsage, refused}}},
      {"index key that erases a file",
       "PLANT.ntx",
       [&](std::string& b, const std::string& dir) {
         b = good;
         PlantExpression(b, "NAME + STR(FERASE(\"" + dir + "/OTHER.dbf\"))", false);
       },
       {{CheckTable, {"@T", "@PLANT"}, kExitDamage, "FERASE() is not a known function"},
        {ListKeys, {"@PLANT", "--table", "@T"}, kExitUsage, "PLANT.ntx"}}},
      {"FOR condition that writes a field",
       "PLANT.ntx",
       [&](std::string& b, const std::string&) {
         b = good;
         PlantExpression(b, "FIELDPUT(1, \"ZZZZ\") == NIL", true);
       },
       {{CheckTable, {"@T", "@PLANT"}, kExitDamage, "FOR condition"},
        {ReindexTable, {"@T", "@PLANT"}, kExitUsage, "FIELDPUT() is not a read-only"}}},
  };
  const std::map<std::string, std::string> clean = Snapshot();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string bytes = clean.count(row.file) ? clean.at(row.file) : std::string();
    row.make(bytes, dir_.path());
    dir_.WriteFile(row.file, bytes);
    const std::map<std::string, std::string> before = Snapshot();
    for (const Step& run : row.runs) {
      Args args;
      for (const std::string& a : run.args) {
        args.push_back(a[0] == '@' ? P(a.substr(1)) : a);
      }
      std::ostringstream out, err;
      EXPECT_EQ(run.command(args, out, err), run.code) << args[0] << "\n" << out.str() << err.str();
      const std::string said = out.str() + err.str();
      EXPECT_NE(said.find(run.says), std::string::npos) << said;
      EXPECT_LE(static_cast<size_t>(std::count(said.begin(), said.end(), '\n')), row.most_lines)
          << said.substr(0, 2000);
      EXPECT_TRUE(Snapshot() == before) << "a file was written";
    }
    if (clean.count(row.file)) {
      dir_.WriteFile(row.file, clean.at(row.file));
    } else {
      std::filesystem::remove(P(row.file));
    }
  }
}

}  // namespace
}  // namespace tavix::tools
