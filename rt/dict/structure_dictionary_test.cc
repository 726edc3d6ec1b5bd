// The dictionary pair: records read back by the table engine, an existing dictionary's
// structure kept, and every refusal leaving the old pair as it was.
#include "rt/dict/structure_dictionary.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/base/settings.h"
#include "rt/dict/source_text.h"
#include "rt/os/memory_fs.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/work_area.h"

namespace tavix::rt::dict {
namespace {

using base::Value;

// Sets only name, type, length and decimals; the rest of DbfField keeps its defaults.
rdd::DbfField Field(std::string name, char type, uint32_t length, uint8_t decimals = 0) {
  return {.name = std::move(name), .type = type, .length = length, .decimals = decimals};
}

// One fixed moment, so the generated source and the header date can be reproduced.
const os::LocalDateTime kMade{.date = {2026, 3, 7}, .hour = 9, .minute = 5, .second = 1};

// The second file name is longer than the 13 columns of DBF_NAME. NOTE checks that a memo field is
// recorded by its type letter like any other.
const std::vector<TableShape> kTables = {
    {.file_name = "CLIENTI.DBF",
     .fields = {Field("NAME", 'C', 30), Field("SALDO", 'N', 8, 2), Field("NOTE", 'M', 10)}},
    {.file_name = "A_VERY_LONG_NAME.DBF", .fields = {Field("X", 'L', 1)}},
};

class DictionaryTest : public ::testing::Test {
 protected:
  // Sends every table opened through the work areas to the in-memory file system, with no table
  // left open from an earlier test.
  void SetUp() override {
    base::ResetSettings();
    previous_fs_ = rdd::WorkAreas::Get().SetFileSystem(&fs_);
    rdd::DBCLOSEALL();
  }
  // Tables are closed before the previous file system is put back.
  void TearDown() override {
    rdd::DBCLOSEALL();
    rdd::WorkAreas::Get().SetFileSystem(previous_fs_);
    base::ResetSettings();
  }
  std::string Get(std::string_view name) {
    auto bytes = fs_.GetFile(name);
    // Returns a marker text for an absent file, so an absent file differs from any real content,
    // empty included.
    return bytes.ok() ? *bytes : "<missing>";
  }
  // Sorted, so the comparison does not depend on the order the file system lists entries in.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    auto entries = fs_.ListDir("");
    for (const os::HostEntry& e : entries.value()) {
      names.push_back(e.name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The records of the table open in the current area, one text per record.
  static std::vector<std::string> Records() {
    std::vector<std::string> out;
    // Numbers come out as integer text, and each value is followed by a bar.
    for (rdd::DBGOTOP(); !rdd::EOF_(); rdd::DBSKIP()) {
      std::string line;
      for (int i = 1; i <= rdd::FCOUNT(); ++i) {
        const Value v = rdd::FIELDGET(i);
        line += (v.IsNumber() ? std::to_string(v.number().i) : v.text()) + "|";
      }
      out.push_back(line);
    }
    return out;
  }

  os::MemoryFileSystem fs_;
  os::FileSystem* previous_fs_ = nullptr;
};

TEST_F(DictionaryTest, NewPairHoldsOneRecordPerFieldAndTheSource) {
  auto files = DictionaryFiles::Begin(fs_);
  ASSERT_TRUE(files.ok()) << files.status().ToString();
  // When there is no FILE.DBF at all, Begin reports kNothing.
  EXPECT_EQ((*files)->found(), DictionaryFiles::Found::kNothing);
  ASSERT_TRUE((*files)->Commit(kTables, kMade).ok());
  // Destroying the object releases its handles before the table engine opens the file.
  files->reset();
  // The files keep the lower-case names they were written under.
  EXPECT_EQ(Names(), (std::vector<std::string>{"file.dbf", "file.prg"}));
  EXPECT_EQ(Get("file.prg"), SourceText(kTables, kMade));

  ASSERT_TRUE(rdd::DBUSEAREA(true, "", "FILE.DBF", "FILE", true));
  const Value s = rdd::DBSTRUCT();
  std::string structure;
  for (const Value& f : s.list()->items) {
    const auto& a = f.list()->items;
    structure += a[0].text() + " " + a[1].text() + std::to_string(a[2].number().i) + "." +
                 std::to_string(a[3].number().i) + ";";
  }
  // Exactly the six fields of DictionaryFields, each shown as name, type and length.decimals.
  EXPECT_EQ(structure,
            "DBF_NAME C13.0;FIELD_NR N2.0;FIELD_NAME C10.0;FIELD_TYPE C1.0;FIELD_LEN N3.0;"
            "FIELD_DEC N3.0;");
  // One record per field; FIELD_NR restarts at 1 for the second table.
  EXPECT_EQ(Records(),
            (std::vector<std::string>{
                "CLIENTI.DBF  |1|NAME      |C|30|0|", "CLIENTI.DBF  |2|SALDO     |N|8|2|",
                "CLIENTI.DBF  |3|NOTE      |M|10|0|",
                "A_VERY_LONG_N|1|X         |L|1|0|",  // cut to 13
            }));
}

TEST_F(DictionaryTest, AnExistingDictionaryKeepsItsStructureAndLosesItsOldRecords) {
  // An existing dictionary whose FIELD_LEN is a character field and which has a seventh field,
  // NOTA.
  auto extra = rdd::MakeFields(std::vector<rdd::FieldSpec>{{"DBF_NAME", 'C', 13, 0},
                                                           {"FIELD_NR", 'N', 2, 0},
                                                           {"FIELD_NAME", 'C', 10, 0},
                                                           {"FIELD_TYPE", 'C', 1, 0},
                                                           {"FIELD_LEN", 'C', 3, 0},
                                                           {"FIELD_DEC", 'N', 3, 0},
                                                           {"NOTA", 'C', 4, 0}},
                               "FILE.DBF");
  ASSERT_TRUE(extra.ok());
  // The old content holds a record for a table not passed to Commit, so that record must vanish.
  const DictionaryRecord old{"OLD.DBF", 1, "GONE", 'C', 5, 0};
  ASSERT_TRUE(fs_.PutFile("FILE.DBF", EncodeDictionary(rdd::NewHeader(*extra, 2020, 1, 1),
                                                       {&old, 1}, {2020, 1, 1}))
                  .ok());
  auto files = DictionaryFiles::Begin(fs_);
  ASSERT_TRUE(files.ok()) << files.status().ToString();
  EXPECT_EQ((*files)->found(), DictionaryFiles::Found::kDictionary);
  // Only the second table is described.
  ASSERT_TRUE((*files)->Commit({&kTables[1], 1}, kMade).ok());
  files->reset();
  ASSERT_TRUE(rdd::DBUSEAREA(true, "", "FILE.DBF", "FILE", true));
  // The existing header, seventh field included, is kept rather than replaced by DBFMAKE's.
  EXPECT_EQ(rdd::FCOUNT(), 7);
  // FIELD_LEN is a character field here: the length goes in as its text.
  EXPECT_EQ(Records(), (std::vector<std::string>{"A_VERY_LONG_N|1|X         |L|1  |0|    |"}));
}

TEST_F(DictionaryTest, RefusalsLeaveTheOldPairAsItWas) {
  const DictionaryRecord old{"OLD.DBF", 1, "F", 'C', 5, 0};
  // A proper dictionary holding one old record; most cases use it as FILE.DBF.
  const std::string dictionary = EncodeDictionary(DBFMAKE(), {&old, 1}, {2020, 1, 1});
  // A table whose only field is DBF_NAME fails IsDictionary.
  auto other = rdd::MakeFields(std::vector<rdd::FieldSpec>{{"DBF_NAME", 'C', 13, 0}}, "X");
  ASSERT_TRUE(other.ok());
  const std::string other_table =
      EncodeDictionary(rdd::NewHeader(*other, 2020, 1, 1), {}, {2020, 1, 1});
  struct Case {
    const char* what;
    std::string dbf;             // FILE.DBF before the run
    const char* held_elsewhere;  // a file another station has open
    bool fail_write;             // the disk refuses the new content
    bool begins;                 // Begin succeeds
    std::string file;            // the file Begin's failure names
  };
  // Two cases get past Begin: another structure, where Commit must refuse, and a disk fault, where
  // Commit's write fails. The rest fail inside Begin and must name the file concerned.
  const Case cases[] = {
      {"another structure", other_table, nullptr, false, true, ""},
      {"dictionary open elsewhere", dictionary, "FILE.DBF", false, false, "FILE.DBF"},
      {"source open elsewhere", dictionary, "FILE.PRG", false, false, "FILE.PRG"},
      {"damaged dictionary", "\x03garbage", nullptr, false, false, "FILE.DBF"},
      {"disk refuses the writes", dictionary, nullptr, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a directory holding only the old pair.
    for (const std::string& name : Names()) {
      ASSERT_TRUE(fs_.Delete(name).ok());
    }
    ASSERT_TRUE(fs_.PutFile("FILE.DBF", c.dbf).ok());
    ASSERT_TRUE(fs_.PutFile("FILE.PRG", "old source").ok());
    // A second station on the same in-memory files; its read-only open stands for another
    // workstation using the file.
    std::unique_ptr<os::MemoryFileSystem> station = fs_.NewStation();
    std::unique_ptr<os::File> held;
    if (c.held_elsewhere != nullptr) {
      held = station->Open(c.held_elsewhere, {.access = os::Access::kReadOnly}).value();
    }
    {
      // The inner scope ends the object's life before the files are checked.
      auto files = DictionaryFiles::Begin(fs_);
      ASSERT_EQ(files.ok(), c.begins) << files.status().ToString();
      if (!files.ok()) {
        EXPECT_EQ(files.status().file(), c.file);
      } else if (c.fail_write) {
        // The first write after this point, Commit's write of the table, is refused.
        fs_.FailNthWrite(1);
        EXPECT_FALSE((*files)->Commit(kTables, kMade).ok());
      } else {
        EXPECT_EQ((*files)->found(), DictionaryFiles::Found::kOtherStructure);
        EXPECT_FALSE((*files)->Commit(kTables, kMade).ok());
      }
    }
    // The faults and the other station's hold are cleared before the old pair is read back.
    fs_.ClearFaults();
    held.reset();
    // Neither file changes, and no temporary or journal file is left beside them.
    EXPECT_EQ(Get("FILE.DBF"), c.dbf);
    EXPECT_EQ(Get("FILE.PRG"), "old source");
    EXPECT_EQ(Names(), (std::vector<std::string>{"FILE.DBF", "FILE.PRG"}));
  }
  // A dictionary open elsewhere is refused as a sharing violation.
  std::unique_ptr<os::MemoryFileSystem> station = fs_.NewStation();
  auto held = station->Open("FILE.DBF", {.access = os::Access::kReadOnly});
  ASSERT_TRUE(held.ok());
  // After the loop, FILE.DBF is the last case's dictionary. While it is held elsewhere, Begin must
  // report kSharingViolation specifically.
  EXPECT_EQ(DictionaryFiles::Begin(fs_).status().kind(), base::ErrorKind::kSharingViolation);
}

}  // namespace
}  // namespace tavix::rt::dict
