// The comparison of a table's current structure with the one the dictionary records for it:
// the lines, each exactly 43 characters (cp437 bytes), that the comparison window shows and
// FILE.ERR keeps. Pure: the caller reads the tables and writes the lines.
#ifndef TAVIX_RT_DICT_STRUCTURE_COMPARE_H_
#define TAVIX_RT_DICT_STRUCTURE_COMPARE_H_

#include <string>
#include <string_view>
#include <vector>

#include "rt/os/clock.h"

namespace tavix::rt::dict {

// One field: from a table header, or from a dictionary record (name blank-padded to 10). An
// empty entry has an empty name and type, length 0 and decimals 0.
struct StructureEntry {
  std::string name;
  std::string type;
  int length = 0;
  int decimals = 0;
};

// The width of every line.
inline constexpr size_t kLineWidth = 43;

// The six lines a run puts at the head of FILE.ERR.
std::vector<std::string> LogHead(const os::CivilDate& today);

// The lines for the table named `name` (DBF_NAME as stored, blanks included) whose current
// structure is `current` (empty when the table does not exist or could not be opened) and
// whose recorded structure is `recorded`. Fields are matched by trimmed name, so a field that
// only moved is not reported. No line when the two agree.
std::vector<std::string> DifferenceLines(std::string_view name, std::vector<StructureEntry> current,
                                         std::vector<StructureEntry> recorded);

}  // namespace tavix::rt::dict

#endif  // TAVIX_RT_DICT_STRUCTURE_COMPARE_H_
