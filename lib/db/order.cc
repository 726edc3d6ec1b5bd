// Moving in a chosen order: each routine remembers the controlling order by name, switches to
// the order it was given, moves, and switches back, so that the caller's order never changes.
#include "lib/db/order.h"

#include <utility>

#include "rt/base/text.h"
#include "rt/base/value.h"
#include "rt/rdd/db_functions.h"

namespace tavix::lib::db {

namespace base = rt::base;
namespace rdd = rt::rdd;
using base::Value;

namespace {

// Switches to `order` for the life of the scope (NIL: no switch), then back to the order
// that controlled before, by name.
class OrderScope {
 public:
  explicit OrderScope(const Value& order) : switched_(!order.IsNil()) {
    if (switched_) {
      previous_ = SETORDER(order);
    }
  }
  ~OrderScope() {
    if (switched_) {
      SETORDER(previous_.empty() ? Value::Int(0) : Value(previous_));
    }
  }
  OrderScope(const OrderScope&) = delete;
  OrderScope& operator=(const OrderScope&) = delete;

 private:
  bool switched_;
  std::string previous_;
};

// The blank value stored for a field holding `v` (NIL: keep the field).
Value BlankFor(const Value& v) {
  switch (v.type()) {
    case base::Type::kDate:
      return Value(base::Date{});
    case base::Type::kNumber:
      return Value::Int(0);
    case base::Type::kText:
    case base::Type::kMemo:
      return Value("");
    case base::Type::kLogical:
      return Value(false);
    default:
      return Value();
  }
}

void BlankFields() {
  for (int pos = 1; pos <= rdd::FCOUNT(); ++pos) {
    const Value blank = BlankFor(rdd::FIELDGET(pos));
    if (!blank.IsNil()) {
      rdd::FIELDPUT(pos, blank);
    }
  }
}

}  // namespace

std::string SETORDER(const Value& order) {
  // An empty name stands for no order, as SETORDER reports it: record-number order.
  if (order.IsText() && base::ALLTRIM(order.text()).empty()) {
    return rdd::ORDSETFOCUS(Value::Int(0));
  }
  return rdd::ORDSETFOCUS(order);
}

std::string OrderKeyText(const Value& order) {
  const bool none = order.IsNil() || (order.IsNumber() && order.number().IsZero()) ||
                    (order.IsText() && base::ALLTRIM(order.text()).empty());
  return none ? std::string() : rdd::ORDKEY(order);
}

int64_t GOTOP(const Value& order) {
  OrderScope scope(order);
  rdd::DBGOTOP();
  return rdd::RECNO();
}

int64_t GOBOTTOM(const Value& order) {
  OrderScope scope(order);
  rdd::DBGOBOTTOM();
  return rdd::RECNO();
}

int64_t GOTOREC(std::optional<int64_t> recno) {
  if (recno) {
    rdd::DBGOTO(*recno);
  }
  return rdd::RECNO();
}

int64_t SKIPIN(int64_t count, const Value& order) {
  OrderScope scope(order);
  rdd::DBSKIP(count);
  return rdd::EOF_() || rdd::BOF_() ? 0 : rdd::RECNO();
}

bool BLKREC(const Value& count, const Value& order, bool blank) {
  if (rdd::EOF_()) {
    return false;
  }
  const int64_t r = rdd::RECNO();
  const int64_t n = count.IsNumber() ? static_cast<int64_t>(count.number().AsDouble()) : 1;
  bool from_top = false;
  SKIPIN(n, order);
  if (rdd::EOF_() || rdd::BOF_()) {
    GOTOP(order);
    from_top = true;
  }
  const int64_t landing = rdd::RECNO();
  rdd::DBGOTO(r);
  if (rdd::RECNO() == r && !rdd::EOF_()) {
    if (blank) {
      BlankFields();
    }
    rdd::DBDELETE();
    rdd::DBGOTO(landing);
  }
  return from_top;
}

}  // namespace tavix::lib::db
