// The expression evaluator's door to table fields. The table engine implements FieldAccess
// and installs it; tests install a double. Areas are numbered from 1; 0 means none.
// Single-threaded, like the whole runtime.
#ifndef TAVIX_RT_EXPR_FIELD_ACCESS_H_
#define TAVIX_RT_EXPR_FIELD_ACCESS_H_

#include <cstdint>
#include <string_view>

#include "rt/base/value.h"

namespace tavix::rt::expr {

class FieldAccess {
 public:
  virtual ~FieldAccess() = default;

  // Area number of an alias (letter case does not matter), 0 when no open area has it.
  virtual int AreaOfAlias(std::string_view alias) = 0;
  // The current work area.
  virtual int CurrentArea() = 0;
  // Makes `area` current; returns the previous current area.
  virtual int SelectArea(int area) = 0;
  // 1-based position of the field `name` (any letter case) in `area`; 0 when the area has
  // no such field or is not in use.
  virtual int FieldPos(int area, std::string_view name) = 0;
  // Name of field `pos` of `area`, "" when there is none. The view stays valid while the
  // area stays open.
  virtual std::string_view FieldName(int area, int pos) = 0;
  // Value of field `pos` of `area` in the current record. REQUIRES: FieldPos found `pos`.
  // Failures are raised by the implementation through the error block.
  virtual base::Value GetField(int area, int pos) = 0;
  // Stores `v` in field `pos` of `area`; type, width and lock errors are raised by the
  // implementation through the error block.
  virtual void PutField(int area, int pos, const base::Value& v) = 0;
  // A number that changes whenever any area opens or closes a table, so that a field
  // position found earlier is known to hold while it is unchanged; 0 when the implementation
  // keeps no such number (positions are then checked by name on every use).
  virtual uint64_t LayoutStamp() { return 0; }
};

namespace internal {
inline FieldAccess* installed_field_access = nullptr;
}  // namespace internal

// Installs the field interface used by every evaluation (nullptr: no tables); returns the
// previous one. The caller keeps ownership and must outlive its installation.
FieldAccess* SetFieldAccess(FieldAccess* fields);
// The installed interface, or nullptr.
inline FieldAccess* GetFieldAccess() { return internal::installed_field_access; }

// Makes `area` current for the life of the scope, then selects the previous area again.
class AreaScope {
 public:
  AreaScope(FieldAccess* fields, int area) : fields_(fields), previous_(fields->SelectArea(area)) {}
  ~AreaScope() { fields_->SelectArea(previous_); }
  AreaScope(const AreaScope&) = delete;
  AreaScope& operator=(const AreaScope&) = delete;

 private:
  FieldAccess* fields_;
  int previous_;
};

}  // namespace tavix::rt::expr

#endif  // TAVIX_RT_EXPR_FIELD_ACCESS_H_
