// Code strings of printer control codes.
#include "lib/str/codes.h"

#include <cstdio>

#include "lib/win/alert.h"
#include "rt/base/number_format.h"

namespace tavix::lib::str {

namespace base = rt::base;

namespace {

// The alert text that WellFormed shows for a bad length.
constexpr std::string_view kBadFormat = "Non e' in formato corretto per ascii2chr";

// The value of one group of three characters as VAL reads it.
int64_t GroupValue(std::string_view group) {
  // VAL parses the group, so three blanks read as 0 and "-01" as -1; a non-integer result is
  // truncated toward zero.
  base::Number n = base::VAL(group);
  return n.is_int ? n.i : static_cast<int64_t>(n.d);
}

bool WellFormed(std::string_view codes) {
  // Checks only the length; callers judge each group's value.
  if (codes.size() % 3 == 0) {
    return true;
  }
  win::ALERT(base::Value(kBadFormat));
  return false;
}

}  // namespace

std::string CHR2ASCII(std::string_view text) {
  std::string codes;
  for (unsigned char c : text) {
    char group[4];
    std::snprintf(group, sizeof group, "%03u", static_cast<unsigned>(c));
    codes += group;
  }
  return codes;
}

std::string ASCII2CHR(std::string_view codes) {
  if (!WellFormed(codes)) {
    return "";
  }
  std::string text;
  for (size_t i = 0; i < codes.size(); i += 3) {
    std::string_view group = codes.substr(i, 3);
    // A group of three blanks is skipped and produces no character.
    if (group != "   ") {
      // The double modulo keeps the byte in the range 0 to 255 even for negatives: "-01" gives -1,
      // then 255 (0xFF), and "300" gives 44 (',').
      text.push_back(static_cast<char>(((GroupValue(group) % 256) + 256) % 256));
    }
  }
  return text;
}

bool ISASCIFORMAT(std::string_view codes) {
  // Empty input is accepted before WellFormed runs, so no alert can appear for it.
  if (codes.empty()) {
    return true;
  }
  if (!WellFormed(codes)) {
    return false;
  }
  for (size_t i = 0; i < codes.size(); i += 3) {
    int64_t v = GroupValue(codes.substr(i, 3));
    // Unlike ASCII2CHR, any group outside 0 to 255 fails instead of wrapping.
    if (v < 0 || v > 255) {
      return false;
    }
  }
  return true;
}

}  // namespace tavix::lib::str
