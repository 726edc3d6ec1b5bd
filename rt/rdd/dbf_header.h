// The DBF header codec: the 32-byte table header and the field descriptors, decoded with
// every length and count checked against the bytes present, and encoded for a new table or
// for a header rewrite that keeps the bytes the driver does not own. Pure code: no I/O.
#ifndef TAVIX_RT_RDD_DBF_HEADER_H_
#define TAVIX_RT_RDD_DBF_HEADER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/status.h"
#include "rt/rdd/dbf_format.h"

namespace tavix::rt::rdd {

// One field of a table as its descriptor gives it.
struct DbfField {
  std::string name;      // as stored, without the NUL padding (upper case when we create)
  char type = 'C';       // type letter
  uint32_t length = 0;   // bytes in the record (C: low byte + 256 * high byte)
  uint8_t decimals = 0;  // N and F only; 0 for C
  uint32_t offset = 0;   // first byte in the record (the flag byte is byte 0)
};

// A field as a caller asks for it in a new table ({name, type, length, decimals}).
struct FieldSpec {
  std::string name;
  char type = 'C';
  int length = 0;
  int decimals = 0;
};

enum class MemoType : uint8_t { kNone, kDbt, kFpt, kSmt };

// What a version byte stands for, and whether the driver opens such a table at all.
struct VersionInfo {
  bool accepted = false;
  MemoType memo = MemoType::kNone;  // the memo file the version announces
  bool encrypted = false;           // SIx-encrypted variants
  bool visual_foxpro = false;
};
VersionInfo ClassifyVersion(uint8_t version, uint8_t table_flags);

struct DbfHeader {
  std::array<uint8_t, dbf::kHeaderSize> prefix{};  // the 32 bytes as read (or as made)
  uint8_t version = dbf::kVersionDbase3;
  int year = 0;  // last update; 0 0 0 when the bytes are zero
  int month = 0;
  int day = 0;
  uint32_t record_count = 0;  // what the header says (see the table for what is believed)
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  uint8_t code_page = 0;
  VersionInfo info;
  std::vector<DbfField> fields;

  bool HasMemoFields() const;
};

// How many leading bytes of the file DecodeDbfHeader needs: the header length found in the
// first 32 bytes (at least 32).
size_t HeaderBytesNeeded(std::span<const uint8_t> first_bytes);

// Decodes and checks the header held in `bytes` (the file from its first byte, at least
// HeaderBytesNeeded() bytes unless the file is shorter). Two-digit years are resolved in the
// hundred years starting at `epoch`.
// Errors (naming `file` and the offset):
//  - kIo "short header" when fewer than 32 bytes exist (the driver's read error);
//  - kCorrupt for a version byte the driver rejects, a header length below 65 or past the
//    bytes present, a missing terminator, a field with no name, an unknown type or an
//    impossible width, and a record length that is not 1 + the sum of the field widths.
base::Result<DbfHeader> DecodeDbfHeader(std::span<const uint8_t> bytes, const std::string& file,
                                        int epoch);

// Checks and normalises the field list of a new table: names trimmed and upper-cased (1 to
// 10 characters, no duplicates), types C N D L M (F is refused: the driver's tables never
// use it), D forced to 8, L to 1, M to 10, C 1..65535, N 1..255 with decimals 0 or at most
// width - 2 (at most 15). Offsets are filled in. kInvalidArgument names the bad field.
base::Result<std::vector<DbfField>> MakeFields(std::span<const FieldSpec> specs,
                                               const std::string& file);

// The whole header of a new table with `fields` (from MakeFields): version 0x83 when a memo
// field exists, else 0x03; date y-m-d; no records; header length 32 + 32 n + 2; descriptors
// with every reserved byte zero; 0x0D 0x00. The result is header_length bytes long.
DbfHeader NewHeader(std::vector<DbfField> fields, int year, int month, int day);
std::string EncodeHeader(const DbfHeader& header);

// Prepares `header` for a rewrite of its first 32 bytes, changing only what the driver owns:
// the version (0x07 and 0x87 become 0x03 and 0x83), the date, the record count, the record
// length (1 + the field widths) and the table flags (bit 0 kept; bit 1 too for Visual
// FoxPro). Everything else in `prefix` stays as it was read.
void StampHeader(DbfHeader& header, int year, int month, int day, uint32_t record_count);

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_DBF_HEADER_H_
