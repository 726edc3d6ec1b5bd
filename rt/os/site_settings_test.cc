// The site's settings: which of file, later file, environment and command line wins, every bad
// line reported with its file and line, and the standard files found through XDG_CONFIG_HOME.
#include "rt/os/site_settings.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/os/temp_dir_testutil.h"

namespace tavix::rt::os {
namespace {

// std::less<> lets find take the string_view without building a string, and the map is moved into
// the lambda so the lookup owns its variables.
EnvLookup FakeEnv(std::map<std::string, std::string, std::less<>> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    const auto it = vars.find(name);
    return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
}

TEST(SiteSettingsTest, TheCommandLineBeatsTheEnvironmentWhichBeatsTheFiles) {
  struct Case {
    const char* what;
    const char* system_file;
    const char* user_file;
    std::map<std::string, std::string, std::less<>> env;
    const char* command_line;  // value of TAVIX_LPT1 given on the command line, or nullptr
    const char* want;          // TAVIX_LPT1 in force, or nullptr for none
    SettingOrigin origin;
    const char* where;  // file:line for a file's value
  };
  // Cases climb from no value up to the command line. "user:4" counts the comment and blank lines,
  // and "[Printers]" with "lpt1" shows that case does not count.
  const std::vector<Case> cases = {
      {"nothing anywhere", "", "", {}, nullptr, nullptr, SettingOrigin::kFile, ""},
      {"system file",
       "[printers]\nLPT1 = queue:a\n",
       "",
       {},
       nullptr,
       "queue:a",
       SettingOrigin::kFile,
       "sys:2"},
      {"user file over system file",
       "[printers]\nLPT1 = queue:a\n",
       "; mine\n\n[Printers]\nlpt1 = queue:b\n",
       {},
       nullptr,
       "queue:b",
       SettingOrigin::kFile,
       "user:4"},
      {"environment over files",
       "[printers]\nLPT1 = queue:a\n",
       "[printers]\nLPT1=queue:b\n",
       {{"TAVIX_LPT1", "device:/dev/usb/lp0"}},
       nullptr,
       "device:/dev/usb/lp0",
       SettingOrigin::kEnvironment,
       ""},
      {"command line over all",
       "[printers]\nLPT1 = queue:a\n",
       "",
       {{"TAVIX_LPT1", "queue:env"}},
       "listing.txt",
       "listing.txt",
       SettingOrigin::kCommandLine,
       ""},
  };
  // Each case gets a fresh SiteSettings, so no case's values leak into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SiteSettings s;
    // System file, then user file: the later ReadText overwrites the earlier one.
    s.ReadText("sys", c.system_file);
    s.ReadText("user", c.user_file);
    if (c.command_line != nullptr) {
      // Set after both files, since a later ReadText would overwrite it.
      s.SetFromCommandLine("TAVIX_LPT1", c.command_line);
    }
    // Every case's text is valid INI with known keys.
    EXPECT_TRUE(s.errors().empty());
    const std::optional<SettingValue> got = s.Get("TAVIX_LPT1", FakeEnv(c.env));
    if (c.want == nullptr) {
      EXPECT_FALSE(got.has_value());
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->value, c.want);
    EXPECT_EQ(got->origin, c.origin);
    // Only a file's value carries a file and a line.
    if (c.origin == SettingOrigin::kFile) {
      EXPECT_EQ(got->file + ":" + std::to_string(got->line), c.where);
    }
  }
}

TEST(SiteSettingsTest, EveryBadLineIsReportedWithFileAndLine) {
  SiteSettings s;
  // Each bad line yields one error without stopping the parse; the lines with no comment are
  // section headers.
  s.ReadText("/etc/tavix.conf",
             "[drives]\n"
             "X = /srv/dati\n"    // 2: fine
             "XY = /srv/altro\n"  // 3: no such drive
             "[display]\n"
             "mono = forse\n"      // 5: not yes or no
             "codepage = XX999\n"  // 6: no such code page
             "tones = off\n"       // 7: fine
             "[colori]\n"
             "sfondo = blu\n"  // 9: no such section
             "[backup]\n"
             "directory =\n"                     // 11: empty
             "this line has no equals sign\n");  // 12: not INI
  std::vector<std::string> got;
  for (const SettingsError& e : s.errors()) {
    got.push_back(e.Text());
  }
  // Errors from the handler come in file order; libinih's own parse error is added after the
  // parse, so it comes last.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "/etc/tavix.conf:3: unknown setting [drives] XY",
                     "/etc/tavix.conf:5: mono: 'forse' is not yes or no",
                     "/etc/tavix.conf:6: codepage: 'XX999' is no code page of this system",
                     "/etc/tavix.conf:9: unknown setting [colori] sfondo",
                     "/etc/tavix.conf:11: directory: the value is empty",
                     "/etc/tavix.conf:12: not a [section] or a key = value line",
                 }));
  // The good lines still count.
  const EnvLookup none = FakeEnv({});
  EXPECT_EQ(s.Get("TAVIX_DRIVE_X", none)->value, "/srv/dati");
  EXPECT_EQ(s.Get("TAVIX_TONES", none)->value, "off");
  EXPECT_FALSE(s.Get("TAVIX_MONO", none).has_value());
}

// ReadStandardFiles gets the temporary file as its system file, and the fake XDG_CONFIG_HOME leads
// it to the user file.
TEST(SiteSettingsTest, StandardFilesAndTheDescriptionOfWhatIsInForce) {
  ScopedTempDir dir;
  const std::string system_file = dir.path() + "/tavix.conf";
  std::ofstream(system_file) << "[backup]\ndirectory = /srv/copie\n[display]\nmono = yes\n";
  std::filesystem::create_directories(dir.path() + "/xdg/tavix");
  std::ofstream(dir.path() + "/xdg/tavix/config") << "[display]\nmono = no\n";
  // XDG_CONFIG_HOME is absolute, so HOME, which points nowhere, is never used.
  const EnvLookup env = FakeEnv({{"XDG_CONFIG_HOME", dir.path() + "/xdg"},
                                 {"HOME", dir.path() + "/nohome"},
                                 {"TAVIX_DRIVE_F", "/mnt/f"}});
  SiteSettings s;
  s.ReadStandardFiles(env, system_file);
  EXPECT_TRUE(s.errors().empty());
  // The lines are sorted by name; TAVIX_DRIVE_F exists only in the environment, yet it is listed.
  EXPECT_EQ(s.Describe(env), (std::vector<std::string>{
                                 "TAVIX_BACKUP=/srv/copie  (" + system_file + ":2)",
                                 "TAVIX_DRIVE_F=/mnt/f  (environment)",
                                 "TAVIX_MONO=no  (" + dir.path() + "/xdg/tavix/config:2)",
                             }));
}

TEST(SiteSettingsTest, ABadValueInTheEnvironmentIsReportedToo) {
  SiteSettings s;
  // TAVIX_LPT2 has a valid value and OTHER is no setting name, so only TAVIX_MONO is reported.
  s.CheckEnvironment(FakeEnv({{"TAVIX_MONO", "si"}, {"TAVIX_LPT2", "queue:x"}, {"OTHER", ""}}));
  ASSERT_EQ(s.errors().size(), 1u);
  EXPECT_EQ(s.errors()[0].Text(), "environment: TAVIX_MONO: 'si' is not yes or no");
}

TEST(SiteSettingsTest, FlagsAndNames) {
  // Case does not count, so "Yes" is true.
  EXPECT_EQ(SettingFlag("Yes"), true);
  EXPECT_EQ(SettingFlag("0"), false);
  EXPECT_EQ(SettingFlag("maybe"), std::nullopt);
  EXPECT_EQ(SettingName("Printers", "prn"), "TAVIX_PRN");
  // Printer ports run from 1 to 9.
  EXPECT_EQ(SettingName("printers", "LPT0"), std::nullopt);
  EXPECT_EQ(SettingName("drives", "c"), "TAVIX_DRIVE_C");
  EXPECT_EQ(SettingName("Limits", "memory_budget"), "TAVIX_MEMORY_BUDGET");
  EXPECT_EQ(SettingValueProblem("TAVIX_MEMORY_BUDGET", "16M"), "");
  // A budget below 1K is refused.
  EXPECT_NE(SettingValueProblem("TAVIX_MEMORY_BUDGET", "100"), "");
}

}  // namespace
}  // namespace tavix::rt::os
