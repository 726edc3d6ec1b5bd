// The site's settings: what an administrator sets once for every run of tavix and tavix-db on a
// workstation (drive letters, printer ports, the backup directory, code page, monochrome,
// tones, the memory budget of index builds and checks). Each setting has a name in the environment
// (TAVIX_DRIVE_X, TAVIX_LPT1 ...) and a place in the configuration files, INI text:
//
//   [drives]    A ... Z = directory            TAVIX_DRIVE_A ... TAVIX_DRIVE_Z
//   [printers]  PRN, LPT1 ... LPT9 = port      TAVIX_PRN, TAVIX_LPT1 ... TAVIX_LPT9
//   [backup]    directory = directory          TAVIX_BACKUP
//   [display]   codepage = id                  TAVIX_CODEPAGE
//               mono = yes | no                TAVIX_MONO
//               tones = yes | no               TAVIX_TONES
//               glyphs = auto | unicode | ascii  TAVIX_GLYPHS
//   [limits]    memory_budget = size (64M)     TAVIX_MEMORY_BUDGET
//
// Files are read in order, a later one overriding an earlier one: /etc/tavix.conf, then
// $XDG_CONFIG_HOME/tavix/config (else ~/.config/tavix/config). The environment overrides the
// files; command-line options override both (each program applies its own). A section, key or
// value the files may not hold is an error with the file and line, never skipped in silence.
#ifndef TAVIX_RT_OS_SITE_SETTINGS_H_
#define TAVIX_RT_OS_SITE_SETTINGS_H_

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavix::rt::os {

enum class SettingOrigin { kFile, kEnvironment, kCommandLine };

struct SettingValue {
  std::string value;
  SettingOrigin origin = SettingOrigin::kFile;
  std::string file;  // kFile: the file and the line the value was read from
  int line = 0;
};

struct SettingsError {
  std::string file;
  int line = 0;
  std::string message;

  std::string Text() const;  // "FILE:LINE: message"
};

// The environment as the settings see it (a test passes its own).
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

class SiteSettings {
 public:
  // Reads one file's INI text, checking every section, key and value; errors are kept.
  void ReadText(std::string_view file_name, std::string_view text);
  // Reads the standard files that exist, in order (see the top of this file); a file that
  // exists but cannot be read is an error.
  void ReadStandardFiles(const EnvLookup& env, std::string_view system_file = kSystemFile);
  static constexpr std::string_view kSystemFile = "/etc/tavix.conf";
  // Checks the values the environment gives the settings (an error names the variable).
  void CheckEnvironment(const EnvLookup& env);
  // A value given on the command line, named as in the environment.
  void SetFromCommandLine(std::string_view name, std::string value);

  // The value in force: the command line, else the environment, else the files.
  std::optional<SettingValue> Get(std::string_view name, const EnvLookup& env) const;
  // Every setting that has a value, in name order, with where the value came from:
  // "TAVIX_LPT1=queue:uffici  (/etc/tavix.conf:4)".
  std::vector<std::string> Describe(const EnvLookup& env) const;

  const std::vector<SettingsError>& errors() const { return errors_; }

 private:
  std::map<std::string, SettingValue, std::less<>> values_;  // files, then the command line
  std::vector<SettingsError> errors_;
};

// The name in the environment of a file's [section] key, or nullopt when the files may not hold
// it (letter case of section and key does not count).
std::optional<std::string> SettingName(std::string_view section, std::string_view key);
// The names of every setting, in the order of the table at the top of this file.
std::vector<std::string> SettingNames();
// Why `value` is no value for the setting `name` ("" when it is one).
std::string SettingValueProblem(std::string_view name, std::string_view value);
// A yes/no setting's value ("yes", "no", "on", "off", "true", "false", "1", "0").
std::optional<bool> SettingFlag(std::string_view value);

// The process's settings: the files and the environment read once at start by
// InstallSiteSettings; until then (tests, probes) the environment alone.
void InstallSiteSettings(SiteSettings settings);
const SiteSettings& InstalledSiteSettings();
std::optional<std::string> SiteSetting(std::string_view name);
// The real environment, for Get and Describe.
EnvLookup ProcessEnvironment();

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_SITE_SETTINGS_H_
