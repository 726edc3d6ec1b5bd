/*
 * Decodes and builds the fixed DBF header and its field descriptors. DecodeDbfHeader checks the
 * 32-byte header (version through ClassifyVersion, date, record count, header and record lengths),
 * then DecodeDescriptors walks the descriptors, checking each width against its type and the sum
 * of the widths against the record length. Every failure is a status that carries the file and the
 * byte offset at fault. HeaderBytesNeeded tells a reader how many bytes to pass to
 * DecodeDbfHeader. For a new table, MakeFields turns FieldSpecs into DbfFields with offsets,
 * NewHeader and StampHeader fill in the header, and EncodeHeader writes the prefix and the
 * descriptors. The raw 32-byte prefix travels in DbfHeader, so the bytes StampHeader does not set
 * are written back as they were read.
 */
#include "rt/rdd/dbf_header.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "rt/rdd/bytes.h"

namespace tavix::rt::rdd {

using base::ErrorKind;
using base::Result;
using base::Status;

namespace {

std::string Hex2(uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Always "0x" and two uppercase digits: 0x8B gives 8 from the high nibble and B from the low
  // one.
  return std::string("0x") + kDigits[b >> 4] + kDigits[b & 15];
}

int ResolveYear(uint8_t year_byte, int epoch) {
  // Bytes of 100 and more count from 1900 (124 is 2024). Smaller bytes go into the epoch's century
  // and move a century on when they would fall before the epoch: epoch 1950 and byte 24 give 1924,
  // which is below 1950, so 2024; byte 99 gives 1999.
  if (year_byte >= 100) {
    return dbf::kYearBase + year_byte;
  }
  int year = epoch - epoch % 100 + year_byte;
  return year < epoch ? year + 100 : year;
}

// Whether `length` is a width the driver can store for `type`; "" when it is, else why not.
std::string WidthProblem(char type, uint32_t length, uint8_t decimals, MemoType memo) {
  auto one_of = [length](std::initializer_list<uint32_t> ok) {
    return std::find(ok.begin(), ok.end(), length) != ok.end();
  };
  switch (type) {
    case 'C':
      // Only width 0 is refused, since a C width is built from two bytes and cannot pass 65535.
      return length >= 1 ? "" : "a character field of width 0";
    case 'N':
    case 'F':
      if (length < 1) {
        return "a numeric field of width 0";
      }
      // Decimals must stay below the width: N(8,2) passes, N(2,2) does not.
      return decimals < length ? "" : "a numeric field with more decimals than width";
    case 'D':
      return length == dbf::kDateWidth ? "" : "a date field not 8 bytes wide";
    case 'L':
      return length == dbf::kLogicalWidth ? "" : "a logical field not 1 byte wide";
    case 'M':
      // DBT tables need 10-byte memo fields, while the other memo types also take 4 bytes.
      if (memo == MemoType::kDbt) {
        return length == dbf::kMemoWidth ? "" : "a memo field not 10 bytes wide";
      }
      return one_of({4, dbf::kMemoWidth}) ? "" : "a memo field of impossible width";
    case 'I':
      return one_of({1, 2, 3, 4, 8}) ? "" : "an integer field of impossible width";
    case '+':
      return length == 4 ? "" : "an autoincrement field not 4 bytes wide";
    case 'B':
    case '8':
    case 'Y':
    case '^':
    case '=':
    case '@':
      return length == 8 ? "" : std::string("a field of type ") + type + " not 8 bytes wide";
    case 'T':
      return one_of({4, 8}) ? "" : "a time stamp field of impossible width";
    case '0':
    case 'Q':
    case 'V':
    case 'P':
    case 'W':
    case 'G':
      return length >= 1 ? "" : "a field of width 0";
    default:
      return "unknown field type '" + std::string(1, type) + "' (" +
             Hex2(static_cast<uint8_t>(type)) + ")";
  }
}

// Decodes descriptor i at `at`; the width is checked against the type.
Result<DbfField> DecodeDescriptor(std::span<const uint8_t> d, size_t at, const VersionInfo& info,
                                  const std::string& file) {
  DbfField f;
  size_t n = 0;
  // The name ends at the first NUL within the first 10 bytes, so byte 10 is never read as part of
  // it. A descriptor whose first byte is NUL has no name and is refused.
  while (n < dbf::kFieldNameMax && d[dbf::kFieldNameOffset + n] != 0) {
    ++n;
  }
  f.name.assign(reinterpret_cast<const char*>(d.data()) + dbf::kFieldNameOffset, n);
  if (f.name.empty()) {
    return Status::Corrupt(file, "field descriptor without a name", at);
  }
  f.type = static_cast<char>(d[dbf::kFieldTypeOffset]);
  uint8_t low = d[dbf::kFieldLengthOffset];
  uint8_t high = d[dbf::kFieldDecimalsOffset];
  // C fields keep their width in two bytes, low at 16 and high at 17, so 0x10 and 0x01 give 272.
  // Other types read byte 17 as decimals.
  if (f.type == 'C') {
    f.length = low + 256u * high;
  } else {
    f.length = low;
    f.decimals = high;
  }
  std::string problem = WidthProblem(f.type, f.length, f.decimals, info.memo);
  if (!problem.empty()) {
    return Status::Corrupt(file, "field " + f.name + ": " + problem, at);
  }
  // Decimals are zeroed only after the width check, and for every type except N, F, B, 8 and I.
  if (f.type != 'N' && f.type != 'F' && f.type != 'B' && f.type != '8' && f.type != 'I') {
    f.decimals = 0;
  }
  return f;
}

// Reads the descriptors after the 32-byte header; sets header->fields and the offsets.
Status DecodeDescriptors(std::span<const uint8_t> bytes, const std::string& file, DbfHeader* h) {
  // slots is how many whole descriptors fit between the 32-byte header and header_length: 130
  // gives (130 - 32) / 32 = 3. Callers must pass at least header_length bytes, which
  // DecodeDbfHeader checks before calling.
  const size_t slots = (h->header_length - dbf::kHeaderSize) / dbf::kDescriptorSize;
  // Field offsets start at 1, after the record's flag byte.
  uint32_t offset = dbf::kFlagSize;
  size_t at = dbf::kDescriptorsOffset;
  bool terminated = false;
  for (size_t i = 0; i < slots; ++i, at += dbf::kDescriptorSize) {
    if (bytes[at] == dbf::kHeaderTerminator) {
      terminated = true;
      break;
    }
    TAVIX_ASSIGN_OR_RETURN(
        DbfField f, DecodeDescriptor(bytes.subspan(at, dbf::kDescriptorSize), at, h->info, file));
    f.offset = offset;
    offset += f.length;
    h->fields.push_back(std::move(f));
  }
  if (h->fields.empty()) {
    return Status::Corrupt(file, "the header describes no field", dbf::kDescriptorsOffset);
  }
  // When no 0x0D was met inside the slots, the byte right after the last descriptor must be 0x0D
  // and still lie inside the header. A header length of 128 with three fields gives at = 128,
  // which is past the header, and is refused.
  if (!terminated && (at >= h->header_length || bytes[at] != dbf::kHeaderTerminator)) {
    return Status::Corrupt(file,
                           "header length " + std::to_string(h->header_length) +
                               " does not match the field descriptors (no 0x0D after field " +
                               std::to_string(h->fields.size()) + ")",
                           at);
  }
  // The record length must equal 1 plus the widths: NAME C(10), AMOUNT N(8,2) and NOTE M give 1 +
  // 10 + 8 + 10 = 29.
  if (offset != h->record_length) {
    return Status::Corrupt(
        file,
        "record length " + std::to_string(h->record_length) +
            " does not match the fields (1 + widths = " + std::to_string(offset) + ")",
        dbf::kRecordLengthOffset);
  }
  return Status::Ok();
}

}  // namespace

// Visual Objects bytes read as their dBase III forms, and each SIx byte marks the table encrypted.
// Visual FoxPro tables have an FPT memo only when flag bit 1 is set. An unknown byte returns
// accepted false, with the other fields at their defaults.
VersionInfo ClassifyVersion(uint8_t version, uint8_t table_flags) {
  VersionInfo v;
  v.accepted = true;
  switch (version) {
    case dbf::kVersionDbase3:
    case dbf::kVersionVo:
      break;
    case dbf::kVersionDbase3Memo:
    case dbf::kVersionVoMemo:
      v.memo = MemoType::kDbt;
      break;
    case dbf::kVersionFoxPro:
      v.memo = MemoType::kFpt;
      break;
    case dbf::kVersionSmt:
      v.memo = MemoType::kSmt;
      break;
    case dbf::kVersionSixCrypt:
      v.encrypted = true;
      break;
    case dbf::kVersionSixCryptMemo:
      v.encrypted = true;
      v.memo = MemoType::kDbt;
      break;
    case dbf::kVersionSixCryptSmt:
      v.encrypted = true;
      v.memo = MemoType::kSmt;
      break;
    case dbf::kVersionSixCryptFpt:
      v.encrypted = true;
      v.memo = MemoType::kFpt;
      break;
    case dbf::kVersionVfp:
    case dbf::kVersionVfpAutoInc:
    case dbf::kVersionVfpVar:
      v.visual_foxpro = true;
      if (table_flags & dbf::kFlagFptMemo) {
        v.memo = MemoType::kFpt;
      }
      break;
    default:
      v.accepted = false;
      break;
  }
  return v;
}

bool DbfHeader::HasMemoFields() const {
  return std::any_of(fields.begin(), fields.end(), [](const DbfField& f) { return f.type == 'M'; });
}

size_t HeaderBytesNeeded(std::span<const uint8_t> first_bytes) {
  // Fewer than 32 bytes ask for the 32-byte header. Otherwise the stored header length is asked
  // for, but never less than 32, so a damaged length of 20 still asks for 32.
  if (first_bytes.size() < dbf::kHeaderSize) {
    return dbf::kHeaderSize;
  }
  return std::max<size_t>(dbf::kHeaderSize, LoadU16(first_bytes, dbf::kHeaderLengthOffset));
}

Result<DbfHeader> DecodeDbfHeader(std::span<const uint8_t> bytes, const std::string& file,
                                  int epoch) {
  // A file shorter than the fixed header is an I/O error, not a corruption.
  if (bytes.size() < dbf::kHeaderSize) {
    return Status::Error(ErrorKind::kIo,
                         "short header: the file holds " + std::to_string(bytes.size()) +
                             " bytes, a table header needs 32",
                         file, 0, 0);
  }
  DbfHeader h;
  // The prefix is kept byte for byte, so a later rewrite leaves the bytes StampHeader does not set
  // unchanged.
  std::copy_n(bytes.begin(), dbf::kHeaderSize, h.prefix.begin());
  h.version = bytes[dbf::kVersionOffset];
  h.info = ClassifyVersion(h.version, bytes[dbf::kTableFlagsOffset]);
  if (!h.info.accepted) {
    return Status::Corrupt(file, "version byte " + Hex2(h.version) + " is not a DBFNTX table",
                           dbf::kVersionOffset);
  }
  uint8_t y = bytes[dbf::kYearOffset];
  h.month = bytes[dbf::kMonthOffset];
  h.day = bytes[dbf::kDayOffset];
  // An all-zero date stays year 0 instead of being resolved against the epoch.
  h.year = (y == 0 && h.month == 0 && h.day == 0) ? 0 : ResolveYear(y, epoch);
  h.record_count = LoadU32(bytes, dbf::kRecordCountOffset);
  h.header_length = LoadU16(bytes, dbf::kHeaderLengthOffset);
  h.record_length = LoadU16(bytes, dbf::kRecordLengthOffset);
  h.code_page = bytes[dbf::kCodePageOffset];
  // 65 is 32 for the header, 32 for one descriptor and 1 for the 0x0D.
  if (h.header_length < dbf::kMinHeaderLength) {
    return Status::Corrupt(file,
                           "header length " + std::to_string(h.header_length) +
                               " is too small for one field (at least 65)",
                           dbf::kHeaderLengthOffset);
  }
  // The offset reported is where the file ends.
  if (bytes.size() < h.header_length) {
    return Status::Corrupt(file,
                           "header cut short: " + std::to_string(bytes.size()) + " of " +
                               std::to_string(h.header_length) + " bytes present",
                           bytes.size());
  }
  TAVIX_RETURN_IF_ERROR(DecodeDescriptors(bytes, file, &h));
  return h;
}

Result<std::vector<DbfField>> MakeFields(std::span<const FieldSpec> specs,
                                         const std::string& file) {
  auto bad = [&file](const std::string& what) {
    return Status::Error(ErrorKind::kInvalidArgument, what, file);
  };
  if (specs.empty()) {
    return bad("a table needs at least one field");
  }
  if (specs.size() > dbf::kMaxFields) {
    return bad("too many fields (" + std::to_string(specs.size()) + ")");
  }
  std::vector<DbfField> out;
  std::set<std::string> names;
  uint32_t offset = dbf::kFlagSize;
  for (const FieldSpec& s : specs) {
    DbfField f;
    // Names are trimmed of blanks and their ASCII letters uppercased before the checks, so "name"
    // and " NAME" clash as duplicates. An embedded blank or NUL fails the name.
    size_t b = s.name.find_first_not_of(' ');
    size_t e = s.name.find_last_not_of(' ');
    f.name = b == std::string::npos ? "" : s.name.substr(b, e - b + 1);
    for (char& c : f.name) {
      c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    if (f.name.empty() || f.name.size() > dbf::kFieldNameMax ||
        f.name.find_first_of(std::string(" \0", 2)) != std::string::npos) {
      return bad("field name \"" + s.name + "\" is not 1 to 10 characters without blanks");
    }
    if (!names.insert(f.name).second) {
      return bad("field name " + f.name + " appears twice");
    }
    // The type letter is uppercased too, and only C, N, D, L and M can be created.
    f.type = (s.type >= 'a' && s.type <= 'z') ? static_cast<char>(s.type - 32) : s.type;
    switch (f.type) {
      case 'C':
        if (s.length < 1 || s.length > static_cast<int>(dbf::kMaxCharWidth)) {
          return bad("field " + f.name + ": character width must be 1 to 65535");
        }
        f.length = static_cast<uint32_t>(s.length);
        break;
      case 'N':
        // Decimals must be 0 to 15 and, when nonzero, at most width - 2: N(8,2) passes, while
        // N(3,2) fails because 2 > 1.
        if (s.length < 1 || s.length > static_cast<int>(dbf::kMaxNumericWidth) || s.decimals < 0 ||
            s.decimals > 15 || (s.decimals > 0 && s.decimals > s.length - 2)) {
          return bad("field " + f.name + ": numeric width " + std::to_string(s.length) + " with " +
                     std::to_string(s.decimals) + " decimals is not storable");
        }
        f.length = static_cast<uint32_t>(s.length);
        f.decimals = static_cast<uint8_t>(s.decimals);
        break;
      case 'D':
        // D, L and M widths are forced, and the spec's length and decimals are ignored for them.
        f.length = dbf::kDateWidth;
        break;
      case 'L':
        f.length = dbf::kLogicalWidth;
        break;
      case 'M':
        f.length = dbf::kMemoWidth;
        break;
      default:
        return bad("field " + f.name + ": type '" + std::string(1, s.type) +
                   "' is not one of C N D L M");
    }
    f.offset = offset;
    offset += f.length;
    // The running offset includes the flag byte, so the whole record must stay within 65535 bytes.
    if (offset > dbf::kMaxRecordLength) {
      return bad("record longer than 65535 bytes");
    }
    out.push_back(std::move(f));
  }
  return out;
}

DbfHeader NewHeader(std::vector<DbfField> fields, int year, int month, int day) {
  // The version is 0x83 when any field is M, else 0x03, and three fields give a header length of
  // 32 + 96 + 2 = 130. The prefix starts zeroed, and StampHeader fills in the date, a record count
  // of 0 and the record length.
  DbfHeader h;
  h.fields = std::move(fields);
  bool memo = h.HasMemoFields();
  h.version = memo ? dbf::kVersionDbase3Memo : dbf::kVersionDbase3;
  h.info = ClassifyVersion(h.version, 0);
  h.header_length = static_cast<uint16_t>(dbf::HeaderLengthFor(h.fields.size()));
  h.prefix.fill(0);
  h.prefix[dbf::kVersionOffset] = h.version;
  StoreU16(h.prefix, dbf::kHeaderLengthOffset, h.header_length);
  StampHeader(h, year, month, day, 0);
  return h;
}

std::string EncodeHeader(const DbfHeader& h) {
  // The buffer is header_length zero bytes, so names shorter than 10 are NUL-padded and reserved
  // bytes stay 0. A C width is written as a low byte plus a high byte in the decimals slot. The
  // 0x0D and 0x00 are written only where the header length leaves room.
  std::string out(h.header_length, '\0');
  std::span<uint8_t> b(reinterpret_cast<uint8_t*>(out.data()), out.size());
  std::copy(h.prefix.begin(), h.prefix.end(), b.begin());
  size_t at = dbf::kDescriptorsOffset;
  for (const DbfField& f : h.fields) {
    std::memcpy(b.data() + at + dbf::kFieldNameOffset, f.name.data(),
                std::min(f.name.size(), dbf::kFieldNameMax));
    b[at + dbf::kFieldTypeOffset] = static_cast<uint8_t>(f.type);
    b[at + dbf::kFieldLengthOffset] = static_cast<uint8_t>(f.length & 0xFF);
    b[at + dbf::kFieldDecimalsOffset] =
        f.type == 'C' ? static_cast<uint8_t>(f.length >> 8) : f.decimals;
    at += dbf::kDescriptorSize;
  }
  if (at < out.size()) {
    b[at] = dbf::kHeaderTerminator;
  }
  if (at + 1 < out.size()) {
    b[at + 1] = dbf::kHeaderPad;
  }
  return out;
}

void StampHeader(DbfHeader& h, int year, int month, int day, uint32_t record_count) {
  // Visual Objects version bytes are rewritten as their dBase III forms. The record length is
  // recomputed from the fields as 1 plus every width, and the year is stored as year - 1900, so
  // 2024 is 124.
  if (h.version == dbf::kVersionVo) {
    h.version = dbf::kVersionDbase3;
  } else if (h.version == dbf::kVersionVoMemo) {
    h.version = dbf::kVersionDbase3Memo;
  }
  uint32_t record_length = dbf::kFlagSize;
  for (const DbfField& f : h.fields) {
    record_length += f.length;
  }
  h.year = year;
  h.month = month;
  h.day = day;
  h.record_count = record_count;
  h.record_length = static_cast<uint16_t>(record_length);
  h.prefix[dbf::kVersionOffset] = h.version;
  h.prefix[dbf::kYearOffset] = static_cast<uint8_t>(year - dbf::kYearBase);
  h.prefix[dbf::kMonthOffset] = static_cast<uint8_t>(month);
  h.prefix[dbf::kDayOffset] = static_cast<uint8_t>(day);
  StoreU32(h.prefix, dbf::kRecordCountOffset, record_count);
  StoreU16(h.prefix, dbf::kRecordLengthOffset, h.record_length);
  // Of the table flag byte, only the production index bit survives, plus the FPT bit for Visual
  // FoxPro; the other bits are cleared.
  uint8_t keep = h.info.visual_foxpro ? (dbf::kFlagProductionIndex | dbf::kFlagFptMemo)
                                      : dbf::kFlagProductionIndex;
  h.prefix[dbf::kTableFlagsOffset] &= keep;
}

}  // namespace tavix::rt::rdd
