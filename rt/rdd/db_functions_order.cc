// The xBase order functions: building and attaching NTX indexes, choosing the controlling
// order, asking for names and keys, and seeking.
#include <optional>
#include <string>
#include <utility>

#include "rt/base/error.h"
#include "rt/base/settings.h"
#include "rt/rdd/db_errors.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/ntx_format.h"
#include "rt/rdd/ntx_index.h"
#include "rt/rdd/work_area.h"

namespace tavix::rt::rdd {

using base::ErrorKind;
using base::Result;
using base::Status;
using base::Value;
using internal::AreaOrRaise;
using internal::Op;
using internal::WithRetry;

namespace {

// The name is resolved against the default directory before NtxFileName sees it, so Create and
// Attach turn the same argument into the same path.
std::string IndexName(std::string_view file) {
  return NtxFileName(internal::WithDefaultDirectory(file));
}

// Strips blanks only, not tabs, and an empty or all-blank input returns an empty string: for "  ab
// " b is 2 and e is 3, which gives "ab".
std::string Trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  size_t e = s.find_last_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// The order `order` names in `a`: a number (0 or NIL: the controlling one) or an order name
// in any letter case; 0 when there is none.
int OrderNumber(WorkArea& a, const Value& order) {
  const int count = static_cast<int>(a.orders().size());
  if (order.IsNumber()) {
    // When ToInt yields no value the result is 0 (no order). An optional compared with 0 is true
    // only when it holds 0, so order 0 maps to the controlling order, and NIL or any value that is
    // neither number nor text falls through to it as well.
    std::optional<int64_t> n = order.number().ToInt(0, count);
    if (n == 0) {
      return a.controlling_order();
    }
    return n ? static_cast<int>(*n) : 0;
  }
  if (order.IsText()) {
    // Names are compared after trimming and UpperAlias, and a match gives the 1-based position:
    // the second order in the list gives 2.
    std::string name = UpperAlias(Trimmed(order.text()));
    for (int i = 0; i < count; ++i) {
      if (a.orders()[i]->Name() == name) {
        return i + 1;
      }
    }
    return 0;
  }
  return a.controlling_order();
}

// Order numbers are 1-based and 0 means no order. n must lie in 0..orders().size(), because no
// bound is checked here.
Order* OrderAt(WorkArea& a, int n) { return n == 0 ? nullptr : a.orders()[n - 1].get(); }

// The retry result is dropped, so callers go on whether or not the move succeeded.
void GoTop(WorkArea& a) {
  WithRetry(Op::kRead, [&] { return a.table().GoTop(); });
}

// Every open order is dropped before the build. On success the new index is the only order and
// becomes the controlling one; on failure the area is left with no orders. In both cases found is
// cleared and the table goes to the top.
void Create(const char* function, std::string_view file, NtxCreateOptions options) {
  WorkArea* a = AreaOrRaise(function);
  if (a == nullptr) {
    return;
  }
  a->set_found(false);
  a->ClearOrders();
  const std::string name = IndexName(file);
  std::unique_ptr<NtxIndex> made;
  // The index comes out through `made` because the retried lambda must return a Status; `made`
  // stays empty unless the create succeeded.
  bool ok = WithRetry(Op::kCreate, [&]() -> Status {
    TAVIX_ASSIGN_OR_RETURN(
        std::unique_ptr<NtxIndex> r,
        NtxIndex::Create(WorkAreas::Get().file_system(), a->table(), a->number(), name, options));
    made = std::move(r);
    return Status::Ok();
  });
  if (ok) {
    a->SetControllingOrder(a->AddOrder(std::move(made)));
  }
  GoTop(*a);
}

void Attach(const char* function, std::string_view file) {
  WorkArea* a = AreaOrRaise(function);
  if (a == nullptr) {
    return;
  }
  // Pending record changes are committed before the index is opened, and if that commit fails
  // nothing is attached.
  if (!WithRetry(Op::kWrite, [&] { return a->table().Commit(); })) {
    return;
  }
  const std::string name = IndexName(file);
  std::unique_ptr<NtxIndex> opened;
  bool ok = WithRetry(Op::kOpen, [&]() -> Status {
    TAVIX_ASSIGN_OR_RETURN(
        std::unique_ptr<NtxIndex> r,
        NtxIndex::Open(WorkAreas::Get().file_system(), a->table(), a->number(), name));
    opened = std::move(r);
    return Status::Ok();
  });
  if (!ok) {
    return;
  }
  // The new order goes to the end of the list. It becomes controlling, with found cleared and a
  // move to the top, only when the area had no controlling order, so adding a second index leaves
  // the position and the focus alone.
  int n = a->AddOrder(std::move(opened));
  if (a->controlling_order() == 0) {
    a->SetControllingOrder(n);
    a->set_found(false);
    GoTop(*a);
  }
}

}  // namespace

void DBCREATEINDEX(std::string_view file, std::string_view key, base::BlockRef block,
                   std::optional<bool> unique) {
  Create("DBCREATEINDEX", file,
         {.key_text = std::string(key),
          .key_block = std::move(block),
          .unique = unique.value_or(base::settings().unique),
          .tag = {}});
}

void ORDCREATE(std::string_view bag, std::string_view tag, std::string_view key,
               base::BlockRef block, std::optional<bool> unique) {
  // A blank bag makes the tag the file name and leaves the tag empty: ORDCREATE("", "CUST", ...)
  // builds file CUST with no tag, while ORDCREATE("B", "T", ...) builds file B with tag T.
  std::string file(Trimmed(bag).empty() ? Trimmed(tag) : Trimmed(bag));
  Create("ORDCREATE", file,
         {.key_text = std::string(key),
          .key_block = std::move(block),
          .unique = unique.value_or(base::settings().unique),
          .tag = Trimmed(bag).empty() ? std::string() : Trimmed(tag)});
}

void DBSETINDEX(std::string_view file) { Attach("DBSETINDEX", file); }

void ORDLISTADD(std::string_view bag) { Attach("ORDLISTADD", bag); }

void ORDLISTCLEAR() {
  if (WorkArea* a = AreaOrRaise("ORDLISTCLEAR")) {
    a->ClearOrders();
  }
}

void DBREINDEX() {
  WorkArea* a = AreaOrRaise("DBREINDEX");
  if (a == nullptr) {
    return;
  }
  a->set_found(false);
  if (!WithRetry(Op::kWrite, [&] { return a->table().Commit(); })) {
    return;
  }
  // Orders are rebuilt in list order after the commit. The first rebuild that fails ends the call
  // without the move to the top.
  for (const auto& order : a->orders()) {
    if (!WithRetry(Op::kMaintenance, [&] { return order->Rebuild(); })) {
      return;
    }
  }
  GoTop(*a);
}

// Works on the current area without raising when there is none, and returns the name that was
// controlling before the call, or "" when there was none. A number is taken as it is, so 0 sets no
// controlling order here, unlike in OrderNumber. Text that names no order, and any other kind of
// value, leave the focus unchanged.
std::string ORDSETFOCUS(const Value& order) {
  WorkArea* a = WorkAreas::Get().Current();
  if (a == nullptr) {
    return {};
  }
  Order* before = OrderAt(*a, a->controlling_order());
  std::string previous = before ? before->Name() : std::string();
  if (order.IsNumber()) {
    if (std::optional<int64_t> n = order.number().ToInt(0, static_cast<int>(a->orders().size()))) {
      a->SetControllingOrder(static_cast<int>(*n));
    }
  } else if (order.IsText()) {
    if (int n = OrderNumber(*a, order)) {
      a->SetControllingOrder(n);
    }
  }
  return previous;
}

void DBSETORDER(int n) {
  if (WorkArea* a = AreaOrRaise("DBSETORDER")) {
    a->SetControllingOrder(n);
  }
}

int INDEXORD() {
  WorkArea* a = WorkAreas::Get().Current();
  return a == nullptr ? 0 : a->controlling_order();
}

int ORDCOUNT() {
  WorkArea* a = WorkAreas::Get().Current();
  return a == nullptr ? 0 : static_cast<int>(a->orders().size());
}

std::string ORDNAME(const Value& order) {
  WorkArea* a = WorkAreas::Get().Current();
  // An empty string comes back when there is no area or when OrderNumber maps the argument to 0.
  Order* o = a == nullptr ? nullptr : OrderAt(*a, OrderNumber(*a, order));
  return o ? o->Name() : std::string();
}

std::string ORDKEY(const Value& order) {
  WorkArea* a = WorkAreas::Get().Current();
  Order* o = a == nullptr ? nullptr : OrderAt(*a, OrderNumber(*a, order));
  return o ? o->KeyText() : std::string();
}

std::string ORDBAGNAME(const Value& order) {
  WorkArea* a = WorkAreas::Get().Current();
  Order* o = a == nullptr ? nullptr : OrderAt(*a, OrderNumber(*a, order));
  if (o == nullptr) {
    return {};
  }
  std::string bag = o->BagName();
  // Only the part after the last '/', '\\' or ':' is kept: "data/cust.ntx" gives "cust.ntx".
  size_t slash = bag.find_last_of("/\\:");
  return slash == std::string::npos ? bag : bag.substr(slash + 1);
}

std::string INDEXKEY(int n) { return ORDKEY(Value::Int(n)); }

std::string INDEXEXT() { return ntx::kExtension; }

bool DBSEEK(const Value& key, std::optional<bool> soft, bool last) {
  WorkArea* a = AreaOrRaise("DBSEEK");
  if (a == nullptr) {
    return false;
  }
  // found is cleared first, so every early return leaves it false.
  a->set_found(false);
  Order* o = OrderAt(*a, a->controlling_order());
  if (o == nullptr) {
    base::ErrorRef e =
        base::MakeError(base::gen::kNoOrder, "DBFNTX", internal::kSubNotIndexed, "DBSEEK");
    e->can_default = true;
    base::RaiseError(e);
    return false;
  }
  const bool soft_seek = soft.value_or(base::settings().softseek);
  DbfTable& t = a->table();
  bool found = false;
  bool type_error = false;
  // The driver answers an empty text sought softly with "not found" on the phantom record
  // (sought plainly it finds the first key, as every key begins with it).
  const bool empty_soft = soft_seek && key.IsText() && key.text().empty();
  WithRetry(Op::kRead, [&]() -> Status {
    // Pending record changes are written before the index is searched.
    TAVIX_RETURN_IF_ERROR(t.Commit());
    if (empty_soft) {
      return t.GoTo(0);
    }
    Result<SeekHit> hit = o->Seek(key, last);
    if (!hit.ok()) {
      // A key of the wrong type is not retried. It ends the attempt as Ok and is raised as a data
      // type error after WithRetry, with found left false.
      type_error = hit.status().kind() == ErrorKind::kInvalidArgument;
      return type_error ? Status::Ok() : hit.status();
    }
    TAVIX_RETURN_IF_ERROR(t.GoTo(hit->recno));
    found = hit->found;
    // With the deleted setting on, a hit on a deleted record moves one record on (back when
    // seeking the last key). found then becomes whether that record still matches the key, and an
    // end of file there counts as no match.
    if (base::settings().deleted && !t.eof()) {
      TAVIX_RETURN_IF_ERROR(t.LoadRecord());
    }
    if (base::settings().deleted && !t.eof() && t.deleted()) {
      TAVIX_RETURN_IF_ERROR(t.Skip(last ? -1 : 1));
      TAVIX_ASSIGN_OR_RETURN(bool matches,
                             t.eof() ? Result<bool>(false) : o->MatchesSeek(t.recno()));
      found = matches;
    }
    // A miss lands on the phantom record 0 unless the seek is soft; in that case the table stays
    // where Seek placed it.
    return found || soft_seek ? Status::Ok() : t.GoTo(0);
  });
  if (type_error) {
    base::ErrorRef e = base::MakeError(base::gen::kDataType, "DBFNTX", internal::kSubDataType,
                                       "DBSEEK", Value::NewList({key}));
    e->can_default = true;
    base::RaiseError(e);
    return false;
  }
  a->set_found(found);
  return found;
}

}  // namespace tavix::rt::rdd
