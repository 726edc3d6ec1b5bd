// The scratch tables and indexes of the network tests live in the shared data directory under
// fixed names. Before a test creates, joins or deletes one it looks at what is there: a file of
// that name that is not a test file (another structure, another key, not a table at all) is
// someone else's, and the test reports it and leaves it alone.
#ifndef TAVIX_APP_SCRATCH_TABLES_H_
#define TAVIX_APP_SCRATCH_TABLES_H_

#include <span>
#include <string>
#include <string_view>

#include "rt/rdd/dbf_header.h"

namespace tavix::app {

enum class ScratchState {
  kMissing,  // no file of that name
  kTest,     // the test's own file, or one that another station holds so that it cannot be read
  kForeign,  // something else: never to be written or deleted by the test
};

// What the table `name` of the current directory is: kTest when its fields are exactly
// `fields` (names in any case, types, widths, decimals).
ScratchState CheckScratchTable(std::string_view name, std::span<const rt::rdd::FieldSpec> fields);

// What the index `name` is: kTest when it is an NTX index whose key expression is `key`
// (letter case and surrounding blanks aside).
ScratchState CheckScratchIndex(std::string_view name, std::string_view key);

// The alert for a file that is not the test's: "<name> non e' un file di test;lasciato intatto".
void ReportForeignFile(std::string_view name);

// Deletes `name` when it is still the test's own table (`fields`) or index (`key`); a file that
// another station holds open stays, without a message. Returns whether it was deleted.
bool DeleteScratchTable(std::string_view name, std::span<const rt::rdd::FieldSpec> fields);
bool DeleteScratchIndex(std::string_view name, std::string_view key);

}  // namespace tavix::app

#endif  // TAVIX_APP_SCRATCH_TABLES_H_
