// What the structure dictionary records of one table: its file name as the directory gives
// it, its fields, and the key of each of its index files. The tables of a directory that the
// dictionary takes, and the index files it counts as a table's.
#ifndef TAVIX_RT_DICT_TABLE_SHAPE_H_
#define TAVIX_RT_DICT_TABLE_SHAPE_H_

#include <string>
#include <string_view>
#include <vector>

#include "rt/base/status.h"
#include "rt/os/file.h"
#include "rt/rdd/dbf_header.h"

namespace tavix::rt::dict {

struct IndexKey {
  std::string file_name;  // as listed
  std::string key;        // the key expression as the index header gives it
};

struct TableShape {
  std::string file_name;  // as listed, for example CLIENTI.DBF
  std::vector<rdd::DbfField> fields;
  std::vector<IndexKey> indexes;
};

// The name the dictionary table is written under, and the generated source's.
inline constexpr std::string_view kDictionaryFile = "file.dbf";
inline constexpr std::string_view kSourceFile = "file.prg";

// The tables of the current directory the dictionary takes: the normal files matching
// "*.dbf" (hidden and system files are not listed), except FILE.DBF in any letter case and
// every name beginning with "_", in ascending order of name.
base::Result<std::vector<std::string>> TablesTaken(os::FileSystem& fs = os::DefaultFileSystem());

// The table's base name: the file name without its last four characters.
std::string BaseName(std::string_view file_name);

// The mask of a table's index files: base name + "?" + ".ntx".
std::string IndexMask(std::string_view file_name);

// The table open in the current work area, listed as `file_name`: its fields, and the key of
// each of its index files (IndexMask, in name order), each attached alone to the work area
// and detached again. An index that cannot be attached is reported by the table layer
// through the error handler; when the handler lets the program go on, its key is empty.
TableShape DescribeCurrentTable(std::string_view file_name);

}  // namespace tavix::rt::dict

#endif  // TAVIX_RT_DICT_TABLE_SHAPE_H_
