// The structure dictionary command (Edit menu, "Crea FILE.DBF e FILE.PRG", and `tavix STRU`):
// FILE.DBF with one record per field of every table of the directory, and FILE.PRG, the
// source that creates the tables again. The pair is replaced together once every table has
// been read (rt/dict/structure_dictionary.h): a run that is declined, refused or stopped
// leaves both files as they were.
#ifndef TAVIX_APP_STRU5_H_
#define TAVIX_APP_STRU5_H_

#include <memory>
#include <string_view>

#include "rt/dict/structure_dictionary.h"

namespace tavix::app {

// Asks, reads the structure and index keys of every table taken (each opened shared in a
// free work area, closed again), and writes FILE.DBF and FILE.PRG. False when the operator
// declines, when there is no table, when FILE.DBF has another structure or cannot be taken,
// when a table cannot be opened, or when the files cannot be written (each with its alert,
// and nothing written); true when both files were replaced.
bool STRU5();

// Takes the dictionary `name` (FILE.DBF) for its rewrite: an existing one is held exclusively
// and must have the dictionary's fields; a missing one is announced with "Create: " + name.
// Null, after an alert naming the file, when it has another structure, is open on another
// station, is damaged, or FILE.PRG is held elsewhere.
std::unique_ptr<rt::dict::DictionaryFiles> TESTCREA(std::string_view name);

}  // namespace tavix::app

#endif  // TAVIX_APP_STRU5_H_
