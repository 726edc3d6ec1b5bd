#include "rt/os/path.h"

#include <gtest/gtest.h>

#include <map>

namespace tavix::rt::os {
namespace {

// Each row is a mask, a name and whether they must match. The groups show '?' matching nothing
// only at the end of the base or extension, '*' spanning dots, a dotless mask meaning the whole
// name, and a leading dot leaving an empty base.
TEST(MatchMaskTest, DosWildcardRules) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      // '?' stands for one character, or for none at the end of the base name.
      {"CLIENTI??.ntx", "CLIENTI.NTX", true},
      {"CLIENTI??.ntx", "clienti1.ntx", true},
      {"CLIENTI??.ntx", "Clienti12.Ntx", true},
      {"CLIENTI??.ntx", "CLIENTI123.NTX", false},
      {"CLIENTI??.ntx", "CLIENTI.DBF", false},
      {"CLIENTI??.ntx", "CLIENT.NTX", false},
      {"CLIENTI??.ntx", "CLIENTI1.NTX.BAK", false},
      // ... and at the end of the extension; not in the middle.
      {"A.D??", "A.D", true},
      {"A.D??", "A.DBF", true},
      {"A.D??", "A.DBFX", false},
      {"A?C", "AC", false},
      {"A?C", "ABC", true},
      {"$$??????.CHK", "$$000001.chk", true},
      {"$$??????.CHK", "$$1.CHK", true},
      {"$$??????.CHK", "$$0000012.CHK", false},
      // '*' takes any run; case never matters.
      {"*.dbf", "netPerf.DBF", true},
      {"*.dbf", "netperf.dbt", false},
      {"*.dbf", "a.b.dbf", true},
      {"netperf.*", "netPerf.dbf", true},
      {"netperf.*", "NETPERF", true},
      {"netperf.*", "netperf2.dbf", false},
      {"_BLKTEST.*", "_blktest.ntx", true},
      {"OUT*.PRN", "OUT.prn", true},
      {"OUT*.PRN", "OUT17.PRN", true},
      {"OUT*.PRN", "XOUT1.PRN", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      // A mask without '.' is matched against the whole name; "*.*" takes names without '.'.
      {"*", "README", true},
      {"*", "a.b.c", true},
      {"*.*", "README", true},
      {"LOCAL", "local", true},
      {"LOCAL", "LOCAL.TXT", false},
      {"ABC.", "ABC", true},
      {"ABC.", "ABC.D", false},
      // Hidden names: the base is empty.
      {"*.ntx", ".hidden.ntx", true},
      {"", "", true},
      {"", "A", false},
  };
  // The streamed mask and name label a failing row, since the comparison alone would print only
  // true or false.
  for (const Case& c : cases) {
    EXPECT_EQ(MatchMask(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
  }
}

TEST(MapPathTest, DosFormsAndDriveLetters) {
  // Drive D is given with a trailing slash and C without, so the rows show that both join the rest
  // of the path with exactly one slash, as in d:\x giving /srv/d/x.
  std::map<char, std::string> drives = {{'C', "/srv/c"}, {'D', "/srv/d/"}};
  // The lookup answers only C and D. Any other letter yields nullopt, which the rows for E rely
  // on.
  DriveLookup lookup = [&](char letter) -> std::optional<std::string> {
    auto it = drives.find(letter);
    return it == drives.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"CLIENTI.DBF", "CLIENTI.DBF"},
      {"dati\\CLIENTI.DBF", "dati/CLIENTI.DBF"},
      {".\\log\\INOUTLOG.LOG", "./log/INOUTLOG.LOG"},
      {"..\\data\\x.dbf", "../data/x.dbf"},
      {"\\tmp\\x", "/tmp/x"},
      {"/tmp/x", "/tmp/x"},
      {"c:\\backup\\", "/srv/c/backup/"},
      {"C:\\backup\\backup.log", "/srv/c/backup/backup.log"},
      {"c:backup", "/srv/c/backup"},
      {"c:", "/srv/c"},
      {"d:\\x", "/srv/d/x"},
      // No TAVIX_DRIVE_E: the letter goes and the path starts at the root.
      {"e:\\backup\\", "/backup/"},
      {"E:x.dbf", "/x.dbf"},
      {"E:", "/"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapPath(c.in, lookup), c.out) << c.in;
  }
  // A null lookup behaves as if no drive were mapped: the letter is dropped and the path starts at
  // the root.
  EXPECT_EQ(MapPath("c:\\backup\\", nullptr), "/backup/");
  // In this case the slashes become backslashes and no drive letter is added.
  EXPECT_EQ(ToDosPath("/srv/data/x.dbf"), "\\srv\\data\\x.dbf");
}

TEST(SplitDirAndNameTest, LastSeparatorOrDrive) {
  struct Case {
    const char* in;
    const char* dir;
    const char* name;
  };
  // A path is cut just after its last backslash, slash or drive colon. With none of these the
  // directory is empty, and a path ending in a separator gives an empty name.
  const Case cases[] = {
      {"c:\\backup\\*.ntx", "c:\\backup\\", "*.ntx"},
      {"data/x.dbf", "data/", "x.dbf"},
      {"c:*.dbf", "c:", "*.dbf"},
      {"*.dbf", "", "*.dbf"},
      {"dir\\", "dir\\", ""},
  };
  for (const Case& c : cases) {
    DirAndName parts = SplitDirAndName(c.in);
    EXPECT_EQ(parts.dir, c.dir) << c.in;
    EXPECT_EQ(parts.name, c.name) << c.in;
  }
}

}  // namespace
}  // namespace tavix::rt::os
