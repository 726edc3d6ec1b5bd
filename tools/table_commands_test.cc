// The table subcommands of tavix-db on real files in a temporary directory.
#include "tools/table_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "rt/os/temp_dir_testutil.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/rdd_testutil.h"
#include "tools/csv.h"
#include "tools/index_commands.h"

namespace tavix::tools {
namespace {

// The exit code and everything a subcommand wrote to each stream.
struct Outcome {
  int code;
  std::string out;
  std::string err;
};

class TableCommandsTest : public ::testing::Test {
 protected:
  // Runs a subcommand on string streams, so tests can compare its exit code and its exact output.
  Outcome Call(int (*command)(const Args&, std::ostream&, std::ostream&), Args args) {
    std::ostringstream out, err;
    int code = command(args, out, err);
    return {code, out.str(), err.str()};
  }
  // The full path of a file inside the test's temporary directory.
  std::string P(std::string_view name) { return dir_.Child(name); }

  rt::os::ScopedTempDir dir_;
};

TEST(Csv, QuotesWhatNeedsQuotingAndReadsItBack) {
  std::string text;
  AppendCsvRow({"a", "b,c", "say \"hi\"", "two\r\nlines", ""}, text);
  // Fields holding a comma, a quote or CR LF are quoted, with inner quotes doubled; an empty field
  // stays bare; every row ends with CR LF.
  EXPECT_EQ(text, "a,\"b,c\",\"say \"\"hi\"\"\",\"two\r\nlines\",\r\n");
  std::vector<CsvRow> rows;
  std::string error;
  // The parser also accepts a bare LF and a last line with no line end.
  ASSERT_TRUE(ParseCsv(text + "x,y\n" + "last", &rows, &error));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (CsvRow{"a", "b,c", "say \"hi\"", "two\r\nlines", ""}));
  EXPECT_EQ(rows[1], (CsvRow{"x", "y"}));
  EXPECT_EQ(rows[2], (CsvRow{"last"}));
  EXPECT_FALSE(ParseCsv("a,\"open\n", &rows, &error));
  EXPECT_EQ(error, "line 1: a quoted field never ends");
  // Text after a closing quote makes the parse fail.
  EXPECT_FALSE(ParseCsv("\"a\"b\n", &rows, &error));
}

// Rows read back across the reader's buffer boundaries: quoted and plain fields of every
// length straddle them.
TEST(Csv, LongTextsReadBackWhole) {
  std::vector<CsvRow> rows;
  std::string text;
  // 3000 rows of four fields, each up to 60 characters long ((i*7 + f*13) % 61); every fifth field
  // also gets a quote or a comma with CR LF. The text is asserted to exceed 3 << 16 bytes.
  for (int i = 0; i < 3000; ++i) {
    CsvRow row;
    for (int f = 0; f < 4; ++f) {
      std::string v(static_cast<size_t>((i * 7 + f * 13) % 61), static_cast<char>('a' + f));
      if ((i + f) % 5 == 0) {
        v += i % 2 ? "\"q\"" : ",\r\n";
      }
      row.push_back(v);
    }
    rows.push_back(row);
    AppendCsvRow(row, text);
  }
  ASSERT_GT(text.size(), size_t{3} << 16);
  std::vector<CsvRow> back;
  std::string error;
  ASSERT_TRUE(ParseCsv(text, &back, &error)) << error;
  EXPECT_EQ(back, rows);
}

TEST_F(TableCommandsTest, CreateImportExportRoundTrip) {
  // The lower-case spec "name:c:12" is accepted like the upper-case ones.
  Outcome c = Call(CreateTable,
                   {P("CLI"), "CODE:C:4", "name:c:12", "SALDO:N:9:2", "NATO:D", "OK:L", "NOTE:M"});
  ASSERT_EQ(c.code, 0) << c.err;
  // The CSV columns come in a different order from the table and include _deleted; the values are
  // matched to fields by name, and "*" marks a row to be deleted.
  std::string csv =
      "NAME,_deleted,CODE,SALDO,NATO,OK,NOTE\r\n"
      "città perché,,A1,1234.5,19991231,T,\"riga uno\r\nriga \"\"due\"\", così\"\r\n"
      "Bianchi  ,*,A2,-0.5,,F,\r\n"
      ",,A3,,,,\r\n";
  dir_.WriteFile("in.csv", csv);
  Outcome i = Call(ImportTable, {P("cli.dbf"), P("in.csv")});
  ASSERT_EQ(i.code, 0) << i.err;
  EXPECT_EQ(i.out, "imported 3 records into " + P("cli.dbf") + "\nno index files (CLI??.ntx)\n");
  // cp437 bytes on disk: à is 0x85, é 0x82, ì 0x8D.
  std::string dbf = dir_.ReadFile("CLI.dbf");
  EXPECT_NE(dbf.find("citt\x85 perch\x82"), std::string::npos);
  Outcome e = Call(ExportTable, {P("CLI")});
  ASSERT_EQ(e.code, 0) << e.err;
  // Export follows table order, pads SALDO to two decimals, trims the trailing blanks of "Bianchi
  // " and exports the blank logical of the third row as F.
  EXPECT_EQ(e.out,
            "_recno,_deleted,CODE,NAME,SALDO,NATO,OK,NOTE\r\n"
            "1,,A1,città perché,1234.50,19991231,T,\"riga uno\r\nriga \"\"due\"\", così\"\r\n"
            "2,*,A2,Bianchi,-0.50,,F,\r\n"
            "3,,A3,,,,F,\r\n");
  Outcome k = Call(CheckTable, {P("CLI")});
  EXPECT_EQ(k.code, 0) << k.out;
  // "1 memos" because only the first row has memo text.
  EXPECT_EQ(k.out, P("CLI.dbf") + ": ok, 3 records, 1 memos\n");
  Outcome n = Call(TableInfo, {P("CLI")});
  EXPECT_EQ(n.code, 0);
  EXPECT_NE(n.out.find("records     3 (header says 3)"), std::string::npos) << n.out;
  // SALDO's offset 17 is the deletion flag (1) plus CODE (4) plus NAME (12).
  EXPECT_NE(n.out.find("    3  SALDO       N         9    2      17"), std::string::npos) << n.out;
  EXPECT_NE(n.out.find("deleted     1"), std::string::npos);
}

// A bad row stops the import with nothing appended, whether the table is empty (written
// anew) or already holds records (every row checked before the first is appended).
TEST_F(TableCommandsTest, ImportChecksEveryRowBeforeAppending) {
  ASSERT_EQ(Call(CreateTable, {P("T"), "N:N:5:1", "D:D", "L:L"}).code, 0);
  const std::pair<std::string, std::string> cases[] = {
      {"N\r\n1.5\r\n12a\r\n", "row 2: N: \"12a\" is not a number"},
      {"N\r\n1.5\r\n12345\r\n", "row 2: N: 12345 does not fit N(5,1)"},
      {"D\r\n20240230\r\n", "row 1: D: \"20240230\" is not a date (yyyymmdd)"},
      {"L\r\nX\r\n", "row 1: L: \"X\" is not a logical (T or F)"},
      {"N,D\r\n1\r\n", "row 1: 1 values for 2 columns"},
      {"NOPE\r\n1\r\n", "column NOPE is not a field of " + P("T") + ".dbf"},
      {"N\r\n1\r\n2\r\n\"3\"x\r\n", "line 4: text after a closing quote"},
      {"N\r\n1\r\n\"3\r\n", "line 3: a quoted field never ends"},
  };
  // Each bad case runs twice: against an empty table, which is written anew, and against a table
  // holding one record, which is appended to.
  for (uint32_t records : {0u, 1u}) {
    if (records == 1) {
      dir_.WriteFile("one.csv", "N\r\n2.5\r\n");
      ASSERT_EQ(Call(ImportTable, {P("T"), P("one.csv")}).code, 0);
    }
    for (const auto& [csv, why] : cases) {
      SCOPED_TRACE(std::to_string(records) + " records: " + why);
      dir_.WriteFile("bad.csv", csv);
      Outcome r = Call(ImportTable, {P("T"), P("bad.csv")});
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.err, "tavix-db import: " + P("bad.csv") + ": " + why + "\n");
    }
    auto t = rt::rdd::DbfTable::Open(rt::os::DefaultFileSystem(), P("T"), {});
    ASSERT_TRUE(t.ok());
    // The record count is unchanged after every failed import.
    EXPECT_EQ(*(*t)->RecCount(), records);
  }
}

TEST_F(TableCommandsTest, UsageAndOpenErrors) {
  EXPECT_EQ(Call(CreateTable, {P("X")}).code, 2);
  EXPECT_EQ(Call(CreateTable, {P("X"), "A:C"}).code, 2);
  EXPECT_EQ(Call(CreateTable, {P("X"), "A:Q:1"}).code, 2);
  EXPECT_EQ(Call(ExportTable, {P("MISSING")}).code, 2);
  EXPECT_EQ(Call(ExportTable, {P("X"), "--codepage", "9999"}).code, 2);
  EXPECT_EQ(Call(TableInfo, {}).code, 2);
  // A file whose version byte the program does not recognise counts as damaged (exit 1), not as a
  // usage error.
  dir_.WriteFile("BAD.DBF", std::string("\x8B", 1) + std::string(100, '\0'));
  Outcome r = Call(TableInfo, {P("BAD.DBF")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("version byte 0x8B"), std::string::npos);
}

TEST_F(TableCommandsTest, CreateReplacesAnExistingTableOnlyWithForce) {
  ASSERT_EQ(Call(CreateTable, {P("T"), "A:C:3", "N:M"}).code, 0);
  dir_.WriteFile("t.csv", "A,N\r\nabc,nota\r\n");
  ASSERT_EQ(Call(ImportTable, {P("T"), P("t.csv")}).code, 0);
  const std::string dbf = dir_.ReadFile("T.dbf"), dbt = dir_.ReadFile("T.dbt");
  // The table is found without regard to case, so "t.DBF" matches T.dbf and is refused.
  Outcome again = Call(CreateTable, {P("t.DBF"), "B:C:1"});
  EXPECT_EQ(again.code, 2);
  EXPECT_EQ(again.err, "tavix-db create: " + P("t.DBF") + " exists; give --force to replace it\n");
  // Without the table, its memo file still holds memos that a new M field would wipe.
  std::filesystem::rename(P("T.dbf"), P("kept.dbf"));
  // The refusal leaves the memo file byte for byte as it was.
  EXPECT_EQ(Call(CreateTable, {P("T"), "B:M"}).code, 2);
  EXPECT_EQ(dir_.ReadFile("T.dbt"), dbt);
  std::filesystem::rename(P("kept.dbf"), P("T.dbf"));
  EXPECT_EQ(dir_.ReadFile("T.dbf"), dbf);
  // With --force the table is replaced, so the export shows only the header row.
  ASSERT_EQ(Call(CreateTable, {P("T"), "B:C:1", "--force"}).code, 0);
  EXPECT_EQ(Call(ExportTable, {P("T")}).out, "_recno,_deleted,B\r\n");
}

TEST_F(TableCommandsTest, ExportConvertsFromTheChosenCodePage) {
  ASSERT_EQ(Call(CreateTable, {P("W"), "T:C:4"}).code, 0);
  dir_.WriteFile("w.csv", "T\r\nÀÈ\r\n");
  ASSERT_EQ(Call(ImportTable, {P("W"), P("w.csv"), "--codepage", "850"}).code, 0);
  // The same text as stored in cp850, since --codepage 850 was given to the import.
  EXPECT_NE(dir_.ReadFile("W.dbf").find("\xB7\xD4"), std::string::npos);  // cp850 bytes
  EXPECT_EQ(Call(ExportTable, {P("W"), "--codepage", "850"}).out, "_recno,_deleted,T\r\n1,,ÀÈ\r\n");
}

TEST_F(TableCommandsTest, CheckPassesTheReferenceTables) {
  for (const char* name : {"types", "big", "grown"}) {
    std::string base = rt::rdd::testing::ReferencePath(name);
    Outcome r = Call(CheckTable, {base + ".dbf"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
  }
}

TEST_F(TableCommandsTest, CheckSaysPreciselyWhatIsWrong) {
  ASSERT_EQ(Call(CreateTable, {P("D"), "N:N:6:2", "D:D", "L:L", "M:M"}).code, 0);
  dir_.WriteFile("d.csv", "N,D,L,M\r\n1.5,20240101,T,text\r\n2,,F,\r\n3,,F,\r\n");
  ASSERT_EQ(Call(ImportTable, {P("D"), P("d.csv")}).code, 0);
  std::string dbf = dir_.ReadFile("D.dbf");
  // 4 fields: header 32 + 128 + 2 = 162; records of 1 + 6 + 8 + 1 + 10 = 26 bytes.
  const size_t r1 = 162, r2 = 162 + 26, r3 = 162 + 52;
  // Record 1 gets a non-numeric N, record 2 a malformed date and logical, record 3 a bad deletion
  // flag and a memo block past the end. Field N starts one byte past the flag.
  dbf.replace(r1 + 1, 6, "  1.5x");
  dbf.replace(r2 + 7, 8, "2024 1 1");
  dbf.replace(r2 + 15, 1, "X");
  dbf.replace(r3, 1, "#");
  dbf.replace(r3 + 16, 10, "        99");
  // Byte 4 is the low byte of the header's record count.
  dbf[4] = 9;        // header count
  // Overwrites the last byte of the file with a byte that is not the end mark.
  dbf.back() = 'Z';  // a stray byte where the end mark was
  dir_.WriteFile("D.dbf", dbf);
  Outcome r = Call(CheckTable, {P("D")});
  EXPECT_EQ(r.code, 1);
  const std::string n = P("D.dbf") + ": ";
  // File-level problems are listed first, then record problems in record order; the total of 7
  // includes both file-level ones, and no warnings arise.
  EXPECT_EQ(r.out, n + "the file ends with 1 bytes that are not a whole record\n" + n +
                       "the header says 9 records, the file holds 3\n" + n +
                       "record 1, field N: \"  1.5x\" is not a number\n" + n +
                       "record 2, field D: \"2024 1 1\" is not a date\n" + n +
                       "record 2, field L: \"X\" is not a logical\n" + n +
                       "record 3: deletion flag \"#\"\n" + n +
                       "record 3, field M: memo block 99 lies past the end of the memo file\n" + n +
                       "7 problems\n");
}

// Pack and import keep the table's indexes right: the ones named, or else the ones the
// index-file rule finds beside the table; pack also repairs a header count that disagrees
// with the file size.
TEST_F(TableCommandsTest, PackAndImportKeepTheIndexesRight) {
  ASSERT_EQ(Call(CreateTable, {P("T"), "K:C:6", "N:N:4", "NOTE:M"}).code, 0);
  // Keys are "k" + (i*7 % 100) and every third row is marked deleted, so rows 1 to 60 give 20
  // deleted and 40 kept.
  auto rows = [](int from, int n) {
    std::string csv = "K,N,NOTE,_deleted\r\n";
    for (int i = from; i < from + n; ++i) {
      csv += "k" + std::to_string(i * 7 % 100) + "," + std::to_string(i) + ",memo " +
             std::to_string(i) + "," + (i % 3 == 0 ? "*" : "") + "\r\n";
    }
    return csv;
  };
  dir_.WriteFile("a.csv", rows(1, 30));
  dir_.WriteFile("b.csv", rows(31, 30));
  ASSERT_EQ(Call(ImportTable, {P("T"), P("a.csv")}).code, 0);
  ASSERT_EQ(Call(BuildIndex, {P("T"), P("T1"), "K"}).code, 0);
  ASSERT_EQ(Call(BuildIndex, {P("T"), P("T2.NTX"), "N"}).code, 0);
  // OTHER does not fit the alias-plus-two-characters rule, so neither import nor pack touches it.
  ASSERT_EQ(Call(BuildIndex, {P("T"), P("OTHER"), "N"}).code, 0);  // not the table's by name
  Outcome i = Call(ImportTable, {P("T"), P("b.csv")});
  ASSERT_EQ(i.code, 0) << i.err;
  EXPECT_EQ(i.out, "imported 30 records into " + P("T.dbf") +
                       "\nindexes kept up to date: T1.ntx, T2.NTX\n");
  std::string dbf = dir_.ReadFile("T.dbf");
  // The pack is expected to replace this wrong count with the one the file size gives.
  dbf[4] = 99;  // the header's count is wrong
  dir_.WriteFile("T.dbf", dbf);
  Outcome p = Call(PackTable, {P("T")});
  ASSERT_EQ(p.code, 0) << p.err;
  EXPECT_EQ(p.out,
            "packed " + P("T.dbf") + ": 60 records, 40 kept\nindexes rebuilt: T1.ntx, T2.NTX\n");
  Outcome k = Call(CheckTable, {P("T"), P("T1"), P("T2.NTX")});
  EXPECT_EQ(k.code, 0) << k.out << k.err;
  EXPECT_NE(k.out.find("T.dbf: ok, 40 records, 40 memos"), std::string::npos) << k.out;
  // OTHER still reflects the first 30 rows, so it no longer agrees with the packed table.
  EXPECT_EQ(Call(CheckTable, {P("T"), P("OTHER")}).code, 1);  // left alone: stale now
  // Only the indexes named are kept when some are.
  Outcome named = Call(ImportTable, {P("T"), P("a.csv"), P("T1")});
  ASSERT_EQ(named.code, 0) << named.err;
  EXPECT_EQ(named.out,
            "imported 30 records into " + P("T.dbf") + "\nindexes kept up to date: T1.ntx\n");
  EXPECT_EQ(Call(CheckTable, {P("T"), P("T1")}).code, 0);
  // T2 was not named in this import, so it lacks the 30 new rows and fails the check.
  EXPECT_EQ(Call(CheckTable, {P("T"), P("T2")}).code, 1);
}

}  // namespace
}  // namespace tavix::tools
