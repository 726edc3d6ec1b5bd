// Shared by the two halves of tavix-db repair (table_repair.cc, index_repair.cc).
#ifndef TAVIX_TOOLS_REPAIR_INTERNAL_H_
#define TAVIX_TOOLS_REPAIR_INTERNAL_H_

#include <optional>
#include <ostream>
#include <string>

namespace tavix::tools {

// What repair did and left, as it goes.
struct RepairLog {
  std::ostream& out;
  int changes = 0;
  int left = 0;
  bool open_failed = false;  // a file could not be opened (missing, in use)

  // "FILE: what" and one change more.
  void Changed(const std::string& file, const std::string& what);
  // "FILE: left as it is: what" and one thing more left unrepaired.
  void Left(const std::string& file, const std::string& what);
};

// One index named on the command line, with the key its --key gave.
struct IndexRepair {
  std::string file;
  std::optional<std::string> key;  // UTF-8, as typed
  bool unique = false;             // --unique after --key
};

// Checks the index against the table and rebuilds it when it is damaged (repair_command.h).
void RepairIndex(const std::string& table, const IndexRepair& index, RepairLog& log,
                 std::ostream& err);

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_REPAIR_INTERNAL_H_
