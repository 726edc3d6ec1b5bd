// The record field codec: field bytes to runtime values and back, for every type the driver
// writes (C, N, D, L, and the M field's block pointer) and, read-only, for the binary and
// Visual FoxPro types it can read. Pure code: no I/O; memo texts live in dbt_memo.h.
#ifndef TAVIX_RT_RDD_DBF_RECORD_H_
#define TAVIX_RT_RDD_DBF_RECORD_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rt/base/status.h"
#include "rt/base/value.h"
#include "rt/rdd/dbf_header.h"

namespace tavix::rt::rdd {

// Whether the driver can store values into a field of this type (C N F D L M).
bool IsWritableType(char type);

// The number a numeric field's bytes hold, carrying the field's width and decimals:
// N(len, 0) gives an integer of width len (a double when the text has a point or the digits
// do not fit 64 bits); N(len, dec) a double of width len - dec - 1 with dec decimals.
// Leading blanks are skipped, then an optional sign, digits and at most one '.'; parsing
// stops at the first other byte, so a blank field and "*****" read 0. F also takes an
// exponent ("1.5E+03").
base::Number DecodeNumber(const DbfField& f, std::span<const uint8_t> bytes);

// The date of a D field: "YYYYMMDD"; blanks or any text that is no valid date read as the
// empty date.
base::Date DecodeDate(std::span<const uint8_t> bytes);

// An L field: true for T t Y y, false for anything else (F, N, blank, '?').
inline bool DecodeLogical(uint8_t b) { return b == 'T' || b == 't' || b == 'Y' || b == 'y'; }

// The value of any field except M (whose bytes are a block pointer: DecodeMemoPointer):
// C its bytes with trailing blanks kept; N F D L as above; I + ^ integers, B 8 doubles,
// Y currency (4 decimals), T @ = time stamps as "YYYY-MM-DD HH:MM:SS.fff" text ("" when
// zero), other types their raw bytes as text. Reuses the text buffer of `out` when it holds
// text already, so walks over a table allocate nothing for numbers, dates and logicals.
void DecodeField(const DbfField& f, std::span<const uint8_t> bytes, base::Value& out);
base::Value DecodeField(const DbfField& f, std::span<const uint8_t> bytes);

// The block number an M field points to; 0 for no memo (blanks, or a first byte 0x00).
// Leading blanks and zeros are accepted; any byte that is neither digit nor blank, or a blank
// after a non-zero digit, is kCorrupt ("memo pointer ... is not a block number"), naming
// `file` and `at` (the byte offset of the field in the file). A number past 32 bits too.
base::Result<uint32_t> DecodeMemoPointer(std::span<const uint8_t> bytes, const std::string& file,
                                         uint64_t at);
// Writes `block` right-aligned in the field (0: all blanks). REQUIRES: out.size() == 10.
void EncodeMemoPointer(uint32_t block, std::span<uint8_t> out);

// The bytes of a field in a blank record: blanks for C N F D L M (and the flag), 0x00 for
// the binary types.
void BlankField(const DbfField& f, std::span<uint8_t> out);

// Why a value could not be stored as it is.
enum class StoreOutcome : uint8_t {
  kStored,
  kWrongType,  // nothing was changed (data type error)
  kTooWide,    // a number that does not fit: the field now holds asterisks (data width error)
};

// Whether a field of this type takes a value of v's type (C and M: text or memo, N and F:
// numbers, D: dates, L: logicals; other types take nothing).
bool AcceptsValue(char type, const base::Value& v);

// Stores `v` into the bytes of a C N F D L field: C takes text (a memo value too), padded
// with blanks or cut; N and F take numbers in the driver's text form (FormatField); D takes
// dates (DTOS); L takes logicals ("T"/"F"). REQUIRES: IsWritableType(f.type), f.type != 'M',
// out.size() == f.length.
StoreOutcome EncodeField(const DbfField& f, const base::Value& v, std::span<uint8_t> out);

// The bytes EncodeField stores in N field `f` for the number `text` spells, made straight from
// the text when it is written plainly: an optional minus, the integer digits without leading
// zeros, at most f.decimals decimals, and at most 15 digits in the field (so that the value's
// trip through binary gives the same digits back). nullopt for any other spelling (leading zeros, a
// plus, an exponent, more decimals, negative zero) and when the number is too wide: those go
// through the value.
std::optional<std::string> PlainNumberBytes(const DbfField& f, std::string_view text);

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_DBF_RECORD_H_
