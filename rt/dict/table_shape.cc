/*
 * Collects what the dictionary needs to know about tables: which files of the directory it takes
 * and, for the table open in the current work area, its fields and the key of each matching index
 * file. Index keys are read by attaching each index alone to the current area through the table
 * layer. DescribeCurrentTable therefore works on whatever area the caller has already opened.
 */
#include "rt/dict/table_shape.h"

#include "rt/base/text.h"
#include "rt/os/dir.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/work_area.h"

namespace tavix::rt::dict {

base::Result<std::vector<std::string>> TablesTaken(os::FileSystem& fs) {
  TAVIX_ASSIGN_OR_RETURN(auto entries, os::ListDirectory("*.dbf", {}, fs));
  std::vector<std::string> names;
  for (const os::DirectoryEntry& e : entries) {
    // FILE.DBF is excluded whatever its letter case, as is any name with a leading underscore.
    // Other names keep their case.
    if (base::UPPER(e.name) == "FILE.DBF" || e.name.starts_with('_')) {
      continue;
    }
    names.push_back(e.name);
  }
  return names;
}

std::string BaseName(std::string_view file_name) {
  // Names of four characters or fewer give an empty base. CLIENTI.DBF gives CLIENTI and so the
  // mask CLIENTI?.ntx.
  return std::string(file_name.substr(0, file_name.size() < 4 ? 0 : file_name.size() - 4));
}

std::string IndexMask(std::string_view file_name) { return BaseName(file_name) + "?.ntx"; }

TableShape DescribeCurrentTable(std::string_view file_name) {
  TableShape shape{.file_name = std::string(file_name)};
  rdd::WorkAreas& areas = rdd::WorkAreas::Get();
  if (rdd::WorkArea* area = areas.Current()) {
    // With no current area the fields stay empty.
    shape.fields = area->table().fields();
  }
  auto indexes = os::ListDirectory(IndexMask(file_name), {}, areas.file_system());
  if (!indexes.ok()) {
    // If the directory cannot be listed, the shape comes back without indexes.
    return shape;
  }
  for (const os::DirectoryEntry& e : *indexes) {
    // Clearing before and after means each key comes from this index alone, and the area ends with
    // no index list attached.
    rdd::ORDLISTCLEAR();
    rdd::ORDLISTADD(e.name);
    shape.indexes.push_back(
        {.file_name = e.name, .key = rdd::ORDCOUNT() >= 1 ? rdd::ORDKEY(base::Value::Int(1)) : ""});
    rdd::ORDLISTCLEAR();
  }
  return shape;
}

}  // namespace tavix::rt::dict
