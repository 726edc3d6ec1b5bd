// DOS path forms and wildcard masks, as pure functions.
#include "rt/os/path.h"

namespace tavix::rt::os {
namespace {

// ASCII letters only, so bytes above 127 never fold or count as drive letters.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A drive is only "X:" at the very start; "1:" or ":" is not one.
bool HasDrive(std::string_view s) { return s.size() >= 2 && IsAsciiLetter(s[0]) && s[1] == ':'; }

// Matches one part (base or extension) of a name. '?' consumes exactly one character while
// the name lasts; once the name is used up, the rest of the mask may only be '?' and '*'.
bool MatchPart(std::string_view mask, std::string_view name) {
  size_t i = 0;
  size_t j = 0;
  // star_i is the last '*' seen and star_j the name position it was last tried at. For mask "A*C"
  // on "ABBC": 'C' fails against each 'B', the '*' takes one more character each time, then 'C'
  // matches at 3.
  size_t star_i = std::string_view::npos;
  size_t star_j = 0;
  while (j < name.size()) {
    if (i < mask.size() && mask[i] == '*') {
      star_i = i++;
      star_j = j;
    } else if (i < mask.size() && (mask[i] == '?' || UpperAscii(mask[i]) == UpperAscii(name[j]))) {
      ++i;
      ++j;
    } else if (star_i != std::string_view::npos) {
      // Let the last '*' take one more character and try again from there.
      i = star_i + 1;
      j = ++star_j;
    } else {
      return false;
    }
  }
  while (i < mask.size() && (mask[i] == '*' || mask[i] == '?')) {
    ++i;
  }
  return i == mask.size();
}

}  // namespace

std::string MapPath(std::string_view name, const DriveLookup& drive_dir) {
  std::string s(name);
  // Backslashes are converted first, so the drive test and the slash stripping below only ever see
  // '/'.
  for (char& c : s) {
    if (c == '\\') {
      c = '/';
    }
  }
  if (!HasDrive(s)) {
    return s;
  }
  char letter = UpperAscii(s[0]);
  std::string_view rest = std::string_view(s).substr(2);
  // Leading slashes after the drive are removed, so "C:\" leaves rest empty and maps to the drive
  // directory itself.
  while (!rest.empty() && rest.front() == '/') {
    rest.remove_prefix(1);
  }
  std::optional<std::string> dir = drive_dir ? drive_dir(letter) : std::nullopt;
  // An empty drive directory counts as unset, so "C:\backup" maps to "/backup".
  if (dir && !dir->empty()) {
    return rest.empty() ? *dir : JoinPath(*dir, rest);
  }
  return "/" + std::string(rest);
}

std::string ToDosPath(std::string_view host_path) {
  std::string s(host_path);
  for (char& c : s) {
    if (c == '/') {
      c = '\\';
    }
  }
  return s;
}

bool HasWildcards(std::string_view name) {
  return name.find_first_of("?*") != std::string_view::npos;
}

DirAndName SplitDirAndName(std::string_view path) {
  // Either separator counts and the last one wins, so "X:DIR\F" splits after the '\'; the
  // drive-only split applies only when there is no separator.
  size_t pos = path.find_last_of("/\\");
  if (pos != std::string_view::npos) {
    return {std::string(path.substr(0, pos + 1)), std::string(path.substr(pos + 1))};
  }
  if (HasDrive(path)) {
    return {std::string(path.substr(0, 2)), std::string(path.substr(2))};
  }
  return {"", std::string(path)};
}

bool MatchMask(std::string_view mask, std::string_view name) {
  size_t mask_dot = mask.rfind('.');
  if (mask_dot == std::string_view::npos) {
    return MatchPart(mask, name);
  }
  size_t name_dot = name.rfind('.');
  // With no '.' in the name, name_dot is npos, so the base is the whole name and the extension is
  // empty. "ABC." therefore matches ABC but not ABC.DBF.
  std::string_view name_base = name.substr(0, name_dot);
  std::string_view name_ext =
      name_dot == std::string_view::npos ? std::string_view() : name.substr(name_dot + 1);
  return MatchPart(mask.substr(0, mask_dot), name_base) &&
         MatchPart(mask.substr(mask_dot + 1), name_ext);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) {
      return false;
    }
  }
  return true;
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  // Leading slashes of the name are dropped, and one '/' is added only when dir lacks it:
  // ("/DATA/", "/x") gives "/DATA/x".
  while (!name.empty() && name.front() == '/') {
    name.remove_prefix(1);
  }
  if (dir.empty()) {
    return std::string(name);
  }
  std::string out(dir);
  if (out.back() != '/') {
    out += '/';
  }
  out += name;
  return out;
}

}  // namespace tavix::rt::os
