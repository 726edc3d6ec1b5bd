// Moving the record pointer in a chosen index order without disturbing the table's controlling
// order, and blanking a deleted record. Orders are given by number (0: record-number order),
// by name, or not at all (NIL: the controlling order). All routines act on the current work
// area.
#ifndef TAVIX_LIB_DB_ORDER_H_
#define TAVIX_LIB_DB_ORDER_H_

#include <cstdint>
#include <optional>
#include <string>

#include "rt/base/value.h"

namespace tavix::lib::db {

// Makes `order` (number, name, or NIL for no change) the controlling order and returns the
// name of the order that controlled before ("" when none). 0 and an empty name select
// record-number order; a name or number the area does not have changes nothing.
std::string SETORDER(const rt::base::Value& order = {});

// The key expression of `order` (number or name; NIL, 0 or "" none), "" when the table has no
// such order.
std::string OrderKeyText(const rt::base::Value& order);

// Go to the first / last record of `order` (the controlling order when NIL); the controlling
// order is the same afterwards. Return the record number reached.
int64_t GOTOP(const rt::base::Value& order = {});
int64_t GOBOTTOM(const rt::base::Value& order = {});

// Goes to record `recno` when one is given; returns the current record number.
int64_t GOTOREC(std::optional<int64_t> recno = std::nullopt);

// Skips `count` records (negative: backwards) in `order`, keeping the controlling order.
// Returns 0 when the skip ended at end or beginning of file, else the record number reached.
int64_t SKIPIN(int64_t count = 1, const rt::base::Value& order = {});

// Blanks and deletes the current record, then moves `count` records on in `order` (the first
// record of that order when the skip runs off either end). The caller holds the record's lock.
// A count that is not a number counts as 1. Fields are blanked by the type of their value:
// dates empty, numbers 0, texts and memos "", logicals .F. (others kept); with `blank` false
// the record is only deleted. At end of file nothing happens and the result is false.
// Returns true when the landing record had to be taken from the top.
bool BLKREC(const rt::base::Value& count = rt::base::Value::Int(1),
            const rt::base::Value& order = {}, bool blank = true);

}  // namespace tavix::lib::db

#endif  // TAVIX_LIB_DB_ORDER_H_
