// The alignment of tables to the dictionary: the conversions, every kind of structure change
// on a small table with memos and a deleted record, the tables created or left alone, the
// index files rebuilt or set aside, and the refusals that leave a table as it was.
#include "rt/dict/alignment.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/base/date.h"
#include "rt/base/number_format.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/dict/structure_dictionary.h"
#include "rt/os/memory_fs.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/table_functions.h"
#include "rt/rdd/work_area.h"

namespace tavix::rt::dict {
namespace {

using base::Value;

// A value as "type:text", for the table of conversions.
std::string Show(const Value& v) {
  // Show builds the text from the value's type letter and puts that letter and a colon in front,
  // so Rows can drop the first two characters. Numbers use the default number text trimmed,
  // logicals become T or F, and dates go through DTOS and TRIM, so an empty date shows as "D:".
  // Memos show their text like characters, and any other type shows "?".
  std::string text;
  switch (v.TypeLetter()) {
    case 'N':
      text = base::ALLTRIM(base::DefaultNumberText(v.number()));
      break;
    case 'L':
      text = v.logical() ? "T" : "F";
      break;
    case 'D':
      text = base::TRIM(base::DTOS(v.date()));
      break;
    case 'C':
    case 'M':
      text = v.text();
      break;
    default:
      text = "?";
  }
  return std::string(1, v.TypeLetter()) + ":" + text;
}

TEST(ConvertiTest, EachRuleOfTheTable) {
  // The date format is set because converting a date to characters follows it: 5 March 2024
  // becomes "05-03-2024", not the DTOS form.
  base::ResetSettings();
  base::settings().SetDateFormat("dd-mm-yyyy");
  const Value day(base::MakeDate(2024, 3, 5));
  const Value memo(base::Memo{"long text"});
  struct Case {
    Value value;
    char target;
    std::string expected;
  };
  // The table pins down each rule. A string becomes a number from its leading digits ("  42 pezzi"
  // gives 42) or 0 if it has none. Any non-blank string is true, even "F", and a blank one is
  // false. A nonzero number is true. Dates, logicals and memos become 0 as numbers, nothing
  // becomes a date, dates and memos become false, and only texts become memos.
  const Case cases[] = {
      {Value("same"), 'C', "C:same"},
      {Value(base::VAL("12.50")), 'C', "C:12.50"},
      {Value(base::VAL("-3")), 'C', "C:-3"},
      {Value("  42 pezzi"), 'N', "N:42"},
      {Value("nessuno"), 'N', "N:0"},
      {day, 'C', "C:05-03-2024"},
      {Value(true), 'C', "C:T"},
      {Value(false), 'C', "C:F"},
      {Value("F"), 'L', "L:T"},
      {Value("   "), 'L', "L:F"},
      {Value::Int(3), 'L', "L:T"},
      {Value::Int(0), 'L', "L:F"},
      {Value("testo"), 'M', "M:testo"},
      {memo, 'C', "C:long text"},
      {memo, 'M', "M:long text"},
      {day, 'N', "N:0"},
      {Value(true), 'N', "N:0"},
      {memo, 'N', "N:0"},
      {Value("05-03-2024"), 'D', "D:"},
      {Value::Int(5), 'D', "D:"},
      {Value(true), 'D', "D:"},
      {day, 'L', "L:F"},
      {memo, 'L', "L:F"},
      {Value(true), 'M', "M:"},
      {Value::Int(5), 'M', "M:"},
      {day, 'M', "M:"},
  };
  for (const Case& c : cases) {
    // Each case is labelled with its input and target, so a failing row can be told apart from the
    // others.
    SCOPED_TRACE(Show(c.value) + " to " + c.target);
    EXPECT_EQ(Show(CONVERTI(c.value, c.target)), c.expected);
  }
  // Resetting again keeps the date format from reaching later tests.
  base::ResetSettings();
}

TEST(StructureTest, StruChkByPositionAndEquivaleByName) {
  // Names are padded with different numbers of trailing blanks so the test can show that STRU_CHK
  // ignores them.
  const Structure a = {{"NAME      ", "C", 10, 0}, {"AMOUNT", "N", 8, 2}};
  const Structure same = {{"NAME", "C", 10, 0}, {"AMOUNT    ", "N", 8, 2}};
  const Structure swapped = {{"AMOUNT", "N", 8, 2}, {"NAME", "C", 10, 0}};
  // STRU_CHK compares field by field in position order. The same fields swapped, a field missing,
  // or a different decimal count all fail.
  EXPECT_TRUE(STRU_CHK(a, same));
  EXPECT_FALSE(STRU_CHK(a, swapped));
  EXPECT_FALSE(STRU_CHK(a, {a[0]}));
  EXPECT_FALSE(STRU_CHK(a, {a[0], {"AMOUNT", "N", 8, 3}}));
  // EQUIVALE maps each recorded field to the source field with the same name; the length may
  // differ, as NAME 5 against NAME 10 shows. Sources are 1-based positions in `a` and 0 means no
  // field of that name. For example, recorded AMOUNT maps to 2, EXTRA to 0, and NAME to 1 with
  // target 3, its own 1-based position in `recorded`.
  const Structure recorded = {{"AMOUNT    ", "N", 8, 2}, {"EXTRA", "C", 1, 0}, {"NAME", "C", 5, 0}};
  const FieldMap map = EQUIVALE(recorded, a);
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map[0].source, 2);
  EXPECT_EQ(map[1].source, 0);
  EXPECT_EQ(map[2].source, 1);
  EXPECT_EQ(map[2].target, 3);
}

// Collects what the alignment shows.
class Recorder : public AlignmentObserver {
 public:
  // Each callback appends to its own vector in call order, so tests can compare whole sequences.
  void Title(std::string_view title) override { titles.emplace_back(title); }
  void Line(std::string_view line) override { lines.emplace_back(line); }
  void Problem(std::string_view text) override { problems.emplace_back(text); }
  std::vector<std::string> titles, lines, problems;
};

// There is one field of each type C, N, D, L and M, so the table also has a memo file.
const std::vector<rdd::FieldSpec> kFields = {
    {"NAME", 'C', 10, 0}, {"AMOUNT", 'N', 8, 2}, {"BORN", 'D', 8, 0},
    {"OK", 'L', 1, 0},    {"NOTE", 'M', 10, 0},
};

class AlignmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::ResetSettings();
    base::settings().SetDateFormat("dd-mm-yyyy");
    // The in-memory file system is installed before the table functions and before MakeTable, so
    // every file the tests touch lives in fs_. The previous file system is kept so TearDown can
    // restore it.
    previous_fs_ = rdd::WorkAreas::Get().SetFileSystem(&fs_);
    rdd::InstallTableFunctions();
    rdd::DBCLOSEALL();
    MakeTable();
  }
  void TearDown() override {
    rdd::DBCLOSEALL();
    rdd::WorkAreas::Get().SetFileSystem(previous_fs_);
    base::ResetSettings();
  }

  // CLI.DBF: three records, the second deleted, each with a memo.
  void MakeTable() {
    // The table is opened exclusively and filled with three rows. The middle row has an empty date
    // and is deleted after its fields are written.
    ASSERT_TRUE(rdd::DbfTable::Create(fs_, "CLI.DBF", kFields).ok());
    auto t = rdd::DbfTable::Open(fs_, "CLI.DBF", {.shared = false});
    ASSERT_TRUE(t.ok());
    struct Row {
      const char* name;
      double amount;
      int dec;
      base::Date born;
      bool ok;
      const char* note;
      bool deleted;
    };
    const Row rows[] = {
        {"Rossi", 12.5, 1, base::MakeDate(2024, 3, 5), true, "first memo", false},
        {"Bianchi", 7, 0, base::Date{}, false, "second memo", true},
        {"Verdi", -3.25, 2, base::MakeDate(1999, 12, 31), false, "third memo", false},
    };
    for (const Row& r : rows) {
      ASSERT_TRUE((*t)->Append().ok());
      ASSERT_TRUE((*t)->PutField(0, Value(r.name)).ok());
      // The decimals given to Value::Dbl vary per row (12.5 with 1, -3.25 with 2). The field's 8,2
      // format still shows both with two decimals in Rows.
      ASSERT_TRUE((*t)->PutField(1, Value::Dbl(r.amount, r.dec)).ok());
      ASSERT_TRUE((*t)->PutField(2, Value(r.born)).ok());
      ASSERT_TRUE((*t)->PutField(3, Value(r.ok)).ok());
      ASSERT_TRUE((*t)->PutField(4, Value(r.note)).ok());
      if (r.deleted) {
        ASSERT_TRUE((*t)->Delete().ok());
      }
    }
    // Closing before reading the bytes makes dbf_ and dbt_ snapshots of the finished files. Tests
    // restore them and compare backups and untouched tables against them.
    ASSERT_TRUE((*t)->Close().ok());
    dbf_ = Get("CLI.DBF");
    dbt_ = Get("CLI.DBT");
  }

  // FILE.DBF recording `fields` for `table`.
  void Record(const std::string& table, const std::vector<rdd::FieldSpec>& fields) {
    // Builds one dictionary record per field, numbered from 1 in the order given, and overwrites
    // FILE.DBF. Each call therefore replaces the whole dictionary, with a fixed date stamp.
    std::vector<DictionaryRecord> records;
    int nr = 0;
    for (const rdd::FieldSpec& f : fields) {
      records.push_back({table, ++nr, f.name, f.type, f.length, f.decimals});
    }
    ASSERT_TRUE(fs_.PutFile("FILE.DBF", EncodeDictionary(DBFMAKE(), records, {2026, 1, 1})).ok());
  }

  std::string Get(std::string_view name) {
    auto bytes = fs_.GetFile(name);
    // A missing file reads as "<missing>", so the expectation fails with a readable value instead
    // of stopping the test.
    return bytes.ok() ? *bytes : "<missing>";
  }
  bool Exists(std::string_view name) { return fs_.Stat(name).ok(); }

  // The records of `table` in record order, fields as texts joined by "|".
  std::vector<std::string> Rows(std::string_view table) {
    std::vector<std::string> out;
    auto t = rdd::DbfTable::Open(fs_, table, {.shared = true, .read_only = true});
    // If the table cannot be opened, a single line with the status is returned, so the comparison
    // shows why.
    if (!t.ok()) {
      return {"<" + t.status().ToString() + ">"};
    }
    const uint32_t count = (*t)->RecCount().value();
    for (uint32_t r = 1; r <= count; ++r) {
      EXPECT_TRUE((*t)->GoTo(r).ok());
      std::string line;
      for (int i = 0; i < (*t)->FieldCount(); ++i) {
        const rdd::DbfField& f = (*t)->fields()[static_cast<size_t>(i)];
        const Value v = (*t)->GetField(i).value();
        std::string text;
        // Numbers are formatted to the field's own length and decimals, so 12.5 in N 8,2 shows as
        // "12.50". Other values use Show without its "X:" prefix, and every field is trimmed.
        if (v.IsNumber()) {
          text = base::FormatField(v.number(), static_cast<int>(f.length), f.decimals);
        } else {
          text = Show(v).substr(2);
        }
        line += (i == 0 ? "" : "|") + base::ALLTRIM(text);
      }
      // A deleted record is prefixed with "*". The expectations have none because only live
      // records are carried over.
      out.push_back(((*t)->deleted() ? "*" : "") + line);
    }
    return out;
  }

  os::MemoryFileSystem fs_;
  os::FileSystem* previous_fs_ = nullptr;
  std::string dbf_, dbt_;
};

TEST_F(AlignmentTest, EveryKindOfChangeCarriesTheLiveRecordsByFieldName) {
  using Fields = std::vector<rdd::FieldSpec>;
  // `with` copies kFields and replaces the field at one position, so each case differs from the
  // table by a single change.
  auto with = [](int at, rdd::FieldSpec f) {
    Fields out = kFields;
    out[static_cast<size_t>(at)] = f;
    return out;
  };
  struct Case {
    const char* what;
    Fields recorded;
    std::vector<std::string> rows;
  };
  // Fields are carried by name. A renamed field starts empty (IMPORTO shows 0.00), a narrowed text
  // or a memo turned into characters is cut ("Ros", "first"), and a date turned into characters
  // follows the dd-mm-yyyy format.
  const Case cases[] = {
      {"field added",
       [] {
         Fields f = kFields;
         f.push_back({"EXTRA", 'C', 5, 0});
         return f;
       }(),
       {"Rossi|12.50|20240305|T|first memo|", "Verdi|-3.25|19991231|F|third memo|"}},
      {"field removed",
       {kFields[0], kFields[1], kFields[2], kFields[4]},
       {"Rossi|12.50|20240305|first memo", "Verdi|-3.25|19991231|third memo"}},
      {"field renamed",
       with(1, {"IMPORTO", 'N', 8, 2}),
       {"Rossi|0.00|20240305|T|first memo", "Verdi|0.00|19991231|F|third memo"}},
      {"field widened",
       with(0, {"NAME", 'C', 20, 0}),
       {"Rossi|12.50|20240305|T|first memo", "Verdi|-3.25|19991231|F|third memo"}},
      {"field narrowed",
       with(0, {"NAME", 'C', 3, 0}),
       {"Ros|12.50|20240305|T|first memo", "Ver|-3.25|19991231|F|third memo"}},
      {"fields in another order, memo kept",
       {kFields[4], kFields[0], kFields[1], kFields[2], kFields[3]},
       {"first memo|Rossi|12.50|20240305|T", "third memo|Verdi|-3.25|19991231|F"}},
      {"N to C",
       with(1, {"AMOUNT", 'C', 8, 0}),
       {"Rossi|12.50|20240305|T|first memo", "Verdi|-3.25|19991231|F|third memo"}},
      {"D to C",
       with(2, {"BORN", 'C', 10, 0}),
       {"Rossi|12.50|05-03-2024|T|first memo", "Verdi|-3.25|31-12-1999|F|third memo"}},
      {"L to C",
       with(3, {"OK", 'C', 1, 0}),
       {"Rossi|12.50|20240305|T|first memo", "Verdi|-3.25|19991231|F|third memo"}},
      {"M to C",
       with(4, {"NOTE", 'C', 6, 0}),
       {"Rossi|12.50|20240305|T|first", "Verdi|-3.25|19991231|F|third"}},
      {"C to N",
       with(0, {"NAME", 'N', 5, 0}),
       {"0|12.50|20240305|T|first memo", "0|-3.25|19991231|F|third memo"}},
      {"C to L",
       with(0, {"NAME", 'L', 1, 0}),
       {"T|12.50|20240305|T|first memo", "T|-3.25|19991231|F|third memo"}},
      {"C to D",
       with(0, {"NAME", 'D', 8, 0}),
       {"|12.50|20240305|T|first memo", "|-3.25|19991231|F|third memo"}},
      {"C to M",
       with(0, {"NAME", 'M', 10, 0}),
       {"Rossi|12.50|20240305|T|first memo", "Verdi|-3.25|19991231|F|third memo"}},
      {"N to L",
       with(1, {"AMOUNT", 'L', 1, 0}),
       {"Rossi|T|20240305|T|first memo", "Verdi|T|19991231|F|third memo"}},
      {"N to D",
       with(1, {"AMOUNT", 'D', 8, 0}),
       {"Rossi||20240305|T|first memo", "Verdi||19991231|F|third memo"}},
      {"D to N",
       with(2, {"BORN", 'N', 8, 0}),
       {"Rossi|12.50|0|T|first memo", "Verdi|-3.25|0|F|third memo"}},
      {"D to L",
       with(2, {"BORN", 'L', 1, 0}),
       {"Rossi|12.50|F|T|first memo", "Verdi|-3.25|F|F|third memo"}},
      {"L to N",
       with(3, {"OK", 'N', 3, 0}),
       {"Rossi|12.50|20240305|0|first memo", "Verdi|-3.25|19991231|0|third memo"}},
      {"L to D",
       with(3, {"OK", 'D', 8, 0}),
       {"Rossi|12.50|20240305||first memo", "Verdi|-3.25|19991231||third memo"}},
      {"M to N",
       with(4, {"NOTE", 'N', 4, 0}),
       {"Rossi|12.50|20240305|T|0", "Verdi|-3.25|19991231|F|0"}},
      {"M to L",
       with(4, {"NOTE", 'L', 1, 0}),
       {"Rossi|12.50|20240305|T|F", "Verdi|-3.25|19991231|F|F"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Before each case the work areas are closed and the rebuilt files and backups from the
    // previous case are removed. The original table and memo are then put back, so every case
    // starts from the same bytes and checks only its own backups.
    rdd::DBCLOSEALL();
    for (const char* name : {"CLI.DBF", "CLI.DBT", "CLI.BAK", "CLI.TBK"}) {
      if (Exists(name)) {
        ASSERT_TRUE(fs_.Delete(name).ok());
      }
    }
    ASSERT_TRUE(fs_.PutFile("CLI.DBF", dbf_).ok());
    ASSERT_TRUE(fs_.PutFile("CLI.DBT", dbt_).ok());
    Record("CLI.DBF", c.recorded);
    Recorder seen;
    const AlignmentRun run = AlignDirectory(fs_, seen);
    ASSERT_TRUE(run.dictionary.ok()) << run.dictionary.ToString();
    ASSERT_EQ(run.tables.size(), 1u);
    const TableAlignment& t = run.tables[0];
    EXPECT_EQ(t.outcome, TableAlignment::Outcome::kRebuilt) << t.problem;
    // Two live records are added and the deleted one is skipped.
    EXPECT_EQ(t.added, 2u);
    EXPECT_EQ(t.skipped, 1u);
    EXPECT_EQ(Rows("CLI.DBF"), c.rows);
    // The old table and memo file survive byte for byte as .BAK and .TBK, and the temporary
    // $$tavix files are gone.
    EXPECT_EQ(Get("CLI.BAK"), dbf_);
    EXPECT_EQ(Get("CLI.TBK"), dbt_);
    EXPECT_FALSE(Exists("$$tavix.dbf"));
    EXPECT_FALSE(Exists("$$tavix.dbt"));
    // There is one line per source record number, right-aligned in ten positions. The deleted
    // second record is reported as Skip.
    EXPECT_EQ(seen.lines,
              (std::vector<std::string>{"*** TEST CLI ***", "add: CLI->         1",
                                        "Skip:CLI->         2", "add: CLI->         3"}));
    EXPECT_EQ(seen.titles, (std::vector<std::string>{"AGGIORNA:CLI.DBF",
                                                     "AGGIORNA:CLI.DBF reccount():         3"}));
    // The new table has the recorded structure: the next run leaves it alone.
    Recorder again;
    // The name is passed with trailing blanks. The table just rebuilt already has the recorded
    // structure, so a second alignment reports it untouched.
    EXPECT_EQ(AlignTable(fs_, "CLI.DBF      ", again).outcome, TableAlignment::Outcome::kUntouched);
  }
}

TEST_F(AlignmentTest, TablesLeftAloneCreatedOrRefused) {
  // A matching table is not touched and gets no backup; a missing one is created empty with
  // its memo file.
  std::vector<DictionaryRecord> records;
  // The dictionary lists CLI.DBF exactly as it is, a new NEW.DBF with a memo field, and an entry
  // for FILE.DBF itself.
  int nr = 0;
  for (const rdd::FieldSpec& f : kFields) {
    records.push_back({"CLI.DBF", ++nr, f.name, f.type, f.length, f.decimals});
  }
  records.push_back({"NEW.DBF", 1, "T", 'C', 5, 0});
  records.push_back({"NEW.DBF", 2, "NOTE", 'M', 10, 0});
  records.push_back({"FILE.DBF", 1, "DBF_NAME", 'C', 13, 0});
  ASSERT_TRUE(fs_.PutFile("FILE.DBF", EncodeDictionary(DBFMAKE(), records, {2026, 1, 1})).ok());
  Recorder seen;
  AlignmentRun run = AlignDirectory(fs_, seen);
  // Only two tables come back, so the dictionary's own entry is not aligned.
  ASSERT_EQ(run.tables.size(), 2u);
  EXPECT_EQ(run.tables[0].outcome, TableAlignment::Outcome::kUntouched);
  EXPECT_EQ(run.tables[1].outcome, TableAlignment::Outcome::kCreated);
  // The matching table keeps its exact bytes and no .BAK is made. The created table has no records
  // but does get its .DBT because of its memo field.
  EXPECT_EQ(Get("CLI.DBF"), dbf_);
  EXPECT_FALSE(Exists("CLI.BAK"));
  EXPECT_EQ(Rows("NEW.DBF"), std::vector<std::string>{});
  EXPECT_TRUE(Exists("NEW.DBT"));
  EXPECT_TRUE(seen.problems.empty());

  // A table another station has open, and a number too wide for its new field: the table
  // stays as it was, and the operator hears why.
  std::vector<rdd::FieldSpec> narrow = kFields;
  // AMOUNT N 4,2 cannot hold the stored values: 12.50 needs five positions and -3.25 needs five as
  // well.
  narrow[1] = {"AMOUNT", 'N', 4, 2};
  struct Case {
    const char* what;
    std::vector<rdd::FieldSpec> recorded;
    bool held;
    const char* why;
  };
  const Case cases[] = {
      {"open elsewhere", {kFields[0]}, true, "in uso"},
      {"number too wide", narrow, false, "AMOUNT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record("CLI.DBF", c.recorded);
    // A second station on the same file system holds CLI.DBF open read-only, which makes the
    // alignment refuse the table. The case with only the first field recorded would otherwise drop
    // four fields.
    std::unique_ptr<os::MemoryFileSystem> station = fs_.NewStation();
    std::unique_ptr<os::File> held;
    if (c.held) {
      held = station->Open("CLI.DBF", {.access = os::Access::kReadOnly}).value();
    }
    Recorder refused;
    run = AlignDirectory(fs_, refused);
    // The handle is released right after the run, so the next case and TearDown find the table
    // free.
    held.reset();
    ASSERT_EQ(run.tables.size(), 1u);
    EXPECT_EQ(run.tables[0].outcome, TableAlignment::Outcome::kNotAligned);
    EXPECT_NE(run.tables[0].problem.find(c.why), std::string::npos) << run.tables[0].problem;
    // A refusal produces exactly one problem report naming the table. Table and memo stay byte for
    // byte as they were, and no temporary or .tvxnew file is left behind.
    ASSERT_EQ(refused.problems.size(), 1u);
    EXPECT_NE(refused.problems[0].find("CLI.DBF"), std::string::npos);
    EXPECT_EQ(Get("CLI.DBF"), dbf_);
    EXPECT_EQ(Get("CLI.DBT"), dbt_);
    EXPECT_FALSE(Exists("$$tavix.dbf"));
    EXPECT_FALSE(Exists("CLI.DBF.tvxnew"));
  }
}

TEST_F(AlignmentTest, DryRunChangesNothing) {
  std::vector<DictionaryRecord> records = {{"CLI.DBF", 1, "NAME", 'C', 20, 0},
                                           {"NEW.DBF", 1, "T", 'C', 5, 0}};
  ASSERT_TRUE(fs_.PutFile("FILE.DBF", EncodeDictionary(DBFMAKE(), records, {2026, 1, 1})).ok());
  auto before = fs_.ListDir("");
  Recorder seen;
  // With dry_run the outcomes and counts are reported as if the work were done. The directory
  // keeps the same number of entries, CLI.DBF keeps its bytes and NEW.DBF is not created.
  const AlignmentRun run = AlignDirectory(fs_, seen, {.dry_run = true});
  ASSERT_EQ(run.tables.size(), 2u);
  EXPECT_EQ(run.tables[0].outcome, TableAlignment::Outcome::kRebuilt);
  EXPECT_EQ(run.tables[0].added, 2u);
  EXPECT_EQ(run.tables[0].skipped, 1u);
  EXPECT_EQ(run.tables[1].outcome, TableAlignment::Outcome::kCreated);
  EXPECT_EQ(fs_.ListDir("")->size(), before->size());
  EXPECT_EQ(Get("CLI.DBF"), dbf_);
  EXPECT_FALSE(Exists("NEW.DBF"));
}

TEST_F(AlignmentTest, ALeftoverTemporaryCopyIsKeptAsideNotOverwritten) {
  // A temporary copy and its memo are already present, and slot B01 is taken. The leftover is
  // moved to the first free number, B02 with its memo as T02, and B01 is not touched.
  ASSERT_TRUE(fs_.PutFile("$$tavix.dbf", "the only copy").ok());
  ASSERT_TRUE(fs_.PutFile("$$tavix.dbt", "its memos").ok());
  ASSERT_TRUE(fs_.PutFile("$$tavix.B01", "kept before").ok());
  Record("CLI.DBF", {kFields[0], kFields[4]});
  Recorder seen;
  const AlignmentRun run = AlignDirectory(fs_, seen);
  EXPECT_EQ(run.kept_copies, std::vector<std::string>{"$$tavix.B02"});
  EXPECT_EQ(Get("$$tavix.B01"), "kept before");
  EXPECT_EQ(Get("$$tavix.B02"), "the only copy");
  EXPECT_EQ(Get("$$tavix.T02"), "its memos");
  // The move is reported as a problem naming the new file. The rebuild then goes ahead and removes
  // its own temporary file.
  ASSERT_EQ(seen.problems.size(), 1u);
  EXPECT_NE(seen.problems[0].find("$$tavix.B02"), std::string::npos);
  ASSERT_EQ(run.tables.size(), 1u);
  EXPECT_EQ(run.tables[0].outcome, TableAlignment::Outcome::kRebuilt);
  EXPECT_FALSE(Exists("$$tavix.dbf"));
}

TEST_F(AlignmentTest, IndexesFollowTheNewTableOrGoAside) {
  ASSERT_TRUE(rdd::DBUSEAREA(true, "", "CLI.DBF", "CLI", false));
  // CLI1 is keyed on NAME, which the new structure keeps (widened to 20). CLI2 is keyed on AMOUNT,
  // which the new structure drops.
  rdd::DBCREATEINDEX("CLI1.NTX", "UPPER(NAME)");
  rdd::DBCREATEINDEX("CLI2.NTX", "STR(AMOUNT,8,2)");
  rdd::DBCLOSEALL();
  const std::string old_cli2 = Get("CLI2.NTX");
  Record("CLI.DBF", {{"NAME", 'C', 20, 0}, kFields[4]});
  Recorder seen;
  const AlignmentRun run = AlignDirectory(fs_, seen);
  ASSERT_EQ(run.tables.size(), 1u);
  const TableAlignment& t = run.tables[0];
  ASSERT_EQ(t.outcome, TableAlignment::Outcome::kRebuilt) << t.problem;
  // Only the index whose key still works is rebuilt. The other is moved unchanged to .NBK, and the
  // last line shown reports the move.
  EXPECT_EQ(t.indexes_rebuilt, std::vector<std::string>{"CLI1.NTX"});
  EXPECT_EQ(t.indexes_set_aside, std::vector<std::string>{"CLI2.NTX"});
  EXPECT_FALSE(Exists("CLI2.NTX"));
  EXPECT_EQ(Get("CLI2.NBK"), old_cli2);
  EXPECT_EQ(seen.lines.back(), "NTX CLI2.NTX -> .NBK");
  // The rebuilt index holds the new record numbers and the new key width.
  ASSERT_TRUE(rdd::DBUSEAREA(true, "", "CLI.DBF", "CLI", true));
  rdd::ORDLISTADD("CLI1.NTX");
  std::vector<std::string> walk;
  // The walk in CLI1 order gives Verdi record number 2, because the deleted Bianchi record was not
  // carried over.
  for (rdd::DBGOTOP(); !rdd::EOF_(); rdd::DBSKIP()) {
    walk.push_back(base::TRIM(rdd::FIELDGET(1).text()) + "@" + std::to_string(rdd::RECNO()));
  }
  EXPECT_EQ(walk, (std::vector<std::string>{"Rossi@1", "Verdi@2"}));
  // The seek key is padded to 20 characters, the widened NAME, so the rebuilt index holds keys of
  // the new width.
  EXPECT_TRUE(rdd::DBSEEK(Value("VERDI" + std::string(15, ' '))));
  EXPECT_EQ(rdd::RECNO(), 2);
}

}  // namespace
}  // namespace tavix::rt::dict
