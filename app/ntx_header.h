// Reading the fixed header of an NTX index file straight from the file, without the table
// engine: the ten fields the index commands show (INFONTX). Offsets are the format constants
// of rt/rdd/ntx_format.h. Integers are little-endian; 16-bit ones unsigned, 32-bit ones signed.
#ifndef TAVIX_APP_NTX_HEADER_H_
#define TAVIX_APP_NTX_HEADER_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rt/base/value.h"

namespace tavix::app {

// The ten header fields, in slot order. Each holds no value until a whole header was read.
struct NtxHeaderInfo {
  std::optional<int64_t> signature;     // 1 "File id:"
  std::optional<int64_t> version;       // 2 "Index version:"
  std::optional<int64_t> root;          // 3 "Root of active pages:"
  std::optional<int64_t> next_free;     // 4 "Root of unused pages:"
  std::optional<int64_t> item_size;     // 5 "Item size:"
  std::optional<int64_t> key_size;      // 6 "Key size:"
  std::optional<int64_t> decimals;      // 7 "Decimal place:"
  std::optional<int64_t> max_items;     // 8 "Maximum items x page:"
  std::optional<std::string> key_expr;  // 9 "key ex:", the 256 bytes as stored
  std::optional<bool> unique;           // 10 "unique:", the 16-bit value at 278 is not 0
};

// Fills every field from `page` when it holds exactly one header page (1024 bytes); any other
// size gives the empty record. Pure.
NtxHeaderInfo ParseNtxHeader(std::span<const uint8_t> page);

// Slot `slot` (1..10) as a runtime value: a number, the key text, a logical; NIL when the
// slot holds no value or there is no such slot.
rt::base::Value NtxHeaderSlot(const NtxHeaderInfo& info, int slot);

// Opens `file` read-only and shared (others may go on reading and writing it) and reads its
// first 1024 bytes. A file that cannot be opened shows the alert "infontx(): no open file";
// a shorter file shows nothing. Either way the result holds no values.
NtxHeaderInfo INFONTX(std::string_view file);
// The same, giving only slot `slot`.
rt::base::Value INFONTX(std::string_view file, int slot);

}  // namespace tavix::app

#endif  // TAVIX_APP_NTX_HEADER_H_
