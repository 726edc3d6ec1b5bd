// Picking the table to work on and the two read-only views of the open table: its summary
// (INFO) and its field list (DBF_STRU). The selected table name (DBFSEL) lives for the whole
// run; the record browser shows it in its title. Single-threaded.
#ifndef TAVIX_APP_DBF_SELECT_H_
#define TAVIX_APP_DBF_SELECT_H_

#include <optional>
#include <string>
#include <string_view>

namespace tavix::app {

// The selected table name: none before the first selection, the file name as listed (with
// extension) after one, "" after an abandoned one or a reset. With `name`, replaces it first.
std::optional<std::string> DBFSEL(std::optional<std::string_view> name = std::nullopt);

// The table picker: lists the directory's "*.dbf" (hidden ones too; "NO DBF" when there is
// none, tables left as they were), closes every table whatever the choice, and on a choice
// opens the table shared under its name without extension (USENET), selects it (DBFSEL),
// attaches its indexes (NTX_ALL) and runs the record browser (LIST_TB) until the operator
// leaves it. Esc leaves the selection empty. A table that cannot be opened (USENET has told
// the operator) leaves the selection empty and no table open.
void DBF_SEL();

// The summary window of the current table: the index list, then "File: " + alias, the record
// count, the current record number and the number of deleted records (each "999,999"). Waits
// for a key; the table is back on its record afterwards. Returns true.
bool INFO();

// The field list of the current table (name, type, length, decimals) in the chooser; "NO DBF"
// when no table is open.
void DBF_STRU();

}  // namespace tavix::app

#endif  // TAVIX_APP_DBF_SELECT_H_
