// The site's settings: INI files parsed by libinih, checked key by key.
#include "rt/os/site_settings.h"

#include <ini.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "rt/base/codepage.h"
#include "rt/base/settings.h"
#include "rt/os/env.h"

namespace tavix::rt::os {

namespace {

// Changes ASCII letters only, whatever the locale; every other byte is kept.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

// What libinih reads, one line at a time, so that the handler knows the line it is called for.
struct LineReader {
  std::string_view text;
  // Offset of the next byte to hand over.
  size_t at = 0;
  // Lines handed over so far, so while the handler runs it is the line of the key being reported.
  int line = 0;
};

// An fgets-style reader for ini_parse_stream: it copies at most size-1 bytes, up to and including
// the next newline, and adds a NUL. It returns nullptr at the end of the text, or when the buffer
// has no room for one byte and its NUL.
char* ReadLine(char* out, int size, void* stream) {
  auto* r = static_cast<LineReader*>(stream);
  if (r->at >= r->text.size() || size < 2) {
    return nullptr;
  }
  const size_t end = r->text.find('\n', r->at);
  const size_t stop = end == std::string_view::npos ? r->text.size() : end + 1;
  // A line longer than the buffer is handed over in pieces; the count moves with the newline.
  const size_t n = std::min(stop - r->at, static_cast<size_t>(size - 1));
  std::memcpy(out, r->text.data() + r->at, n);
  out[n] = '\0';
  r->at += n;
  if (n > 0 && out[n - 1] == '\n') {
    ++r->line;
  } else if (r->at >= r->text.size()) {
    ++r->line;  // the last line, without a newline
  }
  return out;
}

// Passed to the handler as its user pointer; reader lets the handler read the current line number.
struct ParseState {
  LineReader* reader;
  std::string file;
  std::vector<std::pair<std::string, SettingValue>> values;
  std::vector<SettingsError> errors;
};

}  // namespace

std::string SettingsError::Text() const {
  return line > 0 ? file + ":" + std::to_string(line) + ": " + message : file + ": " + message;
}

std::optional<std::string> SettingName(std::string_view section, std::string_view key) {
  // The section is lowered and the key raised, so case counts for neither: ("Printers", "lpt1")
  // gives TAVIX_LPT1, while "LPT0" and the drive "XY" give nullopt.
  const std::string s = Lower(section);
  const std::string k = Upper(key);
  if (s == "drives" && k.size() == 1 && k[0] >= 'A' && k[0] <= 'Z') {
    return "TAVIX_DRIVE_" + k;
  }
  if (s == "printers" &&
      (k == "PRN" || (k.size() == 4 && k.starts_with("LPT") && k[3] >= '1' && k[3] <= '9'))) {
    return "TAVIX_" + k;
  }
  if (s == "backup" && k == "DIRECTORY") {
    return std::string("TAVIX_BACKUP");
  }
  if (s == "display" && (k == "CODEPAGE" || k == "MONO" || k == "TONES" || k == "GLYPHS")) {
    return "TAVIX_" + k;
  }
  if (s == "limits" && k == "MEMORY_BUDGET") {
    return std::string("TAVIX_MEMORY_BUDGET");
  }
  return std::nullopt;
}

// 26 drives, PRN, 9 printer ports and 6 others make 42 names.
std::vector<std::string> SettingNames() {
  std::vector<std::string> names;
  for (char c = 'A'; c <= 'Z'; ++c) {
    names.push_back(std::string("TAVIX_DRIVE_") + c);
  }
  names.push_back("TAVIX_PRN");
  for (char c = '1'; c <= '9'; ++c) {
    names.push_back(std::string("TAVIX_LPT") + c);
  }
  for (const char* name : {"TAVIX_BACKUP", "TAVIX_CODEPAGE", "TAVIX_MONO", "TAVIX_TONES",
                           "TAVIX_GLYPHS", "TAVIX_MEMORY_BUDGET"}) {
    names.push_back(name);
  }
  return names;
}

std::optional<bool> SettingFlag(std::string_view value) {
  const std::string v = Lower(value);
  if (v == "yes" || v == "on" || v == "true" || v == "1") {
    return true;
  }
  if (v == "no" || v == "off" || v == "false" || v == "0") {
    return false;
  }
  return std::nullopt;
}

// Settings without a check of their own (drives, printers, backup) only need a non-empty value,
// and a memory budget under 1024 bytes is refused.
std::string SettingValueProblem(std::string_view name, std::string_view value) {
  if (name == "TAVIX_MONO" || name == "TAVIX_TONES") {
    return SettingFlag(value) ? "" : "'" + std::string(value) + "' is not yes or no";
  }
  if (name == "TAVIX_GLYPHS") {
    const std::string v = Lower(value);
    return v == "auto" || v == "unicode" || v == "ascii"
               ? ""
               : "'" + std::string(value) + "' is not auto, unicode or ascii";
  }
  if (name == "TAVIX_CODEPAGE") {
    return base::FindCodePage(Upper(value)) != nullptr
               ? ""
               : "'" + std::string(value) + "' is no code page of this system";
  }
  if (name == "TAVIX_MEMORY_BUDGET") {
    const std::optional<uint64_t> bytes = base::ParseByteSize(value);
    return bytes && *bytes >= 1024
               ? ""
               : "'" + std::string(value) + "' is no size of at least 1K (like 4096, 512K, 64M)";
  }
  return value.empty() ? "the value is empty" : "";
}

void SiteSettings::ReadText(std::string_view file_name, std::string_view text) {
  LineReader reader{.text = text};
  ParseState state{.reader = &reader, .file = std::string(file_name)};
  // A lambda without captures, so it converts to the function pointer libinih takes. It always
  // returns 1, so parsing goes on past a bad key and every bad line is reported.
  const auto handler = [](void* user, const char* section, const char* key,
                          const char* value) -> int {
    auto* st = static_cast<ParseState*>(user);
    const int line = st->reader->line;
    const std::optional<std::string> name = SettingName(section, key);
    if (!name) {
      st->errors.push_back(
          {st->file, line, "unknown setting [" + std::string(section) + "] " + key});
      return 1;
    }
    const std::string problem = SettingValueProblem(*name, value);
    if (!problem.empty()) {
      st->errors.push_back({st->file, line, std::string(key) + ": " + problem});
      return 1;
    }
    // A good value waits in state until the parse ends, and a bad one is never stored.
    st->values.push_back({*name, SettingValue{.value = value, .file = st->file, .line = line}});
    return 1;
  };
  // ini_parse_stream returns 0 when all lines parse, else the line of the first line it could not
  // parse.
  const int first_error = ini_parse_stream(ReadLine, &reader, handler, &state);
  if (first_error < 0) {
    state.errors.push_back({state.file, 0, "cannot be read"});
  } else if (first_error > 0) {
    // The handler accepts every line it is given: libinih's error is a line it could not read.
    state.errors.push_back({state.file, first_error, "not a [section] or a key = value line"});
  }
  // Later values overwrite earlier ones, whether from this file or an earlier ReadText. A
  // command-line value already set would be overwritten too, so SetFromCommandLine must come after
  // the files.
  for (auto& [name, v] : state.values) {
    values_[name] = std::move(v);
  }
  errors_.insert(errors_.end(), state.errors.begin(), state.errors.end());
}

// The system file is read first, so the user file's values win. XDG_CONFIG_HOME counts only when
// it is absolute; otherwise HOME is used.
void SiteSettings::ReadStandardFiles(const EnvLookup& env, std::string_view system_file) {
  std::vector<std::string> files = {std::string(system_file)};
  const std::optional<std::string> config_home = env("XDG_CONFIG_HOME");
  const std::optional<std::string> home = env("HOME");
  if (config_home && !config_home->empty() && config_home->front() == '/') {
    files.push_back(*config_home + "/tavix/config");
  } else if (home && !home->empty()) {
    files.push_back(*home + "/.config/tavix/config");
  }
  for (const std::string& file : files) {
    std::error_code ec;
    // A missing file, or one whose existence cannot be checked, is skipped without an error.
    if (!std::filesystem::exists(file, ec)) {
      continue;
    }
    // Binary mode hands the bytes over unchanged.
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
      errors_.push_back({file, 0, "cannot be read"});
      continue;
    }
    std::ostringstream text;
    text << in.rdbuf();
    ReadText(file, text.str());
  }
}

void SiteSettings::CheckEnvironment(const EnvLookup& env) {
  // Only setting names are checked, so unrelated variables never raise an error.
  for (const std::string& name : SettingNames()) {
    if (const std::optional<std::string> v = env(name)) {
      const std::string problem = SettingValueProblem(name, *v);
      if (!problem.empty()) {
        errors_.push_back({"environment", 0, name + ": " + problem});
      }
    }
  }
}

void SiteSettings::SetFromCommandLine(std::string_view name, std::string value) {
  // kCommandLine makes Get prefer this value to the environment's.
  values_[std::string(name)] =
      SettingValue{.value = std::move(value), .origin = SettingOrigin::kCommandLine};
}

std::optional<SettingValue> SiteSettings::Get(std::string_view name, const EnvLookup& env) const {
  const auto it = values_.find(name);
  // values_ holds file and command-line values alike, so the origin decides whether this one beats
  // the environment.
  if (it != values_.end() && it->second.origin == SettingOrigin::kCommandLine) {
    return it->second;
  }
  if (std::optional<std::string> v = env(name)) {
    return SettingValue{.value = std::move(*v), .origin = SettingOrigin::kEnvironment};
  }
  if (it != values_.end()) {
    return it->second;
  }
  return std::nullopt;
}

// Each name comes from values_ or from the environment, so Get finds a value for it and v is never
// empty.
std::vector<std::string> SiteSettings::Describe(const EnvLookup& env) const {
  std::vector<std::string> names;
  for (const auto& [name, value] : values_) {
    names.push_back(name);
  }
  for (const std::string& name : SettingNames()) {
    if (env(name) && std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> lines;
  for (const std::string& name : names) {
    const std::optional<SettingValue> v = Get(name, env);
    std::string where;
    switch (v->origin) {
      case SettingOrigin::kFile:
        where = v->file + ":" + std::to_string(v->line);
        break;
      case SettingOrigin::kEnvironment:
        where = "environment";
        break;
      case SettingOrigin::kCommandLine:
        where = "command line";
        break;
    }
    lines.push_back(name + "=" + v->value + "  (" + where + ")");
  }
  return lines;
}

namespace {

std::optional<SiteSettings>& Installed() {
  static std::optional<SiteSettings> installed;
  return installed;
}

}  // namespace

void InstallSiteSettings(SiteSettings settings) { Installed() = std::move(settings); }

const SiteSettings& InstalledSiteSettings() {
  // Before InstallSiteSettings this is an empty set, so Get falls through to the environment
  // alone.
  static const SiteSettings none;
  return Installed() ? *Installed() : none;
}

EnvLookup ProcessEnvironment() {
  return [](std::string_view name) { return GetEnv(name); };
}

std::optional<std::string> SiteSetting(std::string_view name) {
  const std::optional<SettingValue> v = InstalledSiteSettings().Get(name, ProcessEnvironment());
  return v ? std::optional<std::string>(v->value) : std::nullopt;
}

}  // namespace tavix::rt::os
