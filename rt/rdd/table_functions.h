// The table engine's side of the expression language: the work areas as the evaluator's
// FieldAccess (so that NAME, ALIAS->NAME and FIELD->NAME reach fields), and the table
// functions registered by name (RECNO, EOF, DBSKIP, RLOCK, NETERR ..., and the order functions
// DBSEEK, ORDLISTADD, ORDSETFOCUS, ORDCREATE ...). The field functions
// FIELDGET/FIELDPUT/FIELDPOS/FIELDNAME/FCOUNT/SELECT are the evaluator's own and come here
// through FieldAccess.
#ifndef TAVIX_RT_RDD_TABLE_FUNCTIONS_H_
#define TAVIX_RT_RDD_TABLE_FUNCTIONS_H_

#include "rt/expr/field_access.h"

namespace tavix::rt::rdd {

// The work areas seen through the evaluator's field interface. Errors are raised as the
// xBase table functions raise them.
class WorkAreaFields : public expr::FieldAccess {
 public:
  int AreaOfAlias(std::string_view alias) override;
  int CurrentArea() override;
  int SelectArea(int area) override;
  int FieldPos(int area, std::string_view name) override;
  std::string_view FieldName(int area, int pos) override;
  base::Value GetField(int area, int pos) override;
  void PutField(int area, int pos, const base::Value& v) override;
  uint64_t LayoutStamp() override;
};

// Installs the work areas as the evaluator's field interface and registers the table
// functions. Idempotent; the program and tavix-db call it once at start.
void InstallTableFunctions();

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_TABLE_FUNCTIONS_H_
