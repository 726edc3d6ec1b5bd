// Byte layouts of DBF tables and DBT memo files as the DBFNTX driver writes them (dBase III
// with the Clipper extensions), as named constants. Every offset and size of these formats
// that rt/rdd uses is spelled here and nowhere else. Pure constants: no code.
//
// DBF file
//   [header, 32][field descriptors, 32 each][0x0D][0x00][record 1] ... [record N][0x1A]
//   Record 1 starts at the header length (header offset 8), never "after the 0x0D"; record r
//   starts at header_length + (r - 1) * record_length. The 0x1A end mark is optional.
//
// DBF header (32 bytes)                        Field descriptor (32 bytes)
//   off size                                     off size
//    0   1  version byte                          0  11  name, NUL-padded; byte 10 is NUL
//    1   1  year of last update                  11   1  type letter
//    2   1  month (1-12)                         12   4  data address (0 in dBase tables)
//    3   1  day (1-31)                           16   1  length, low byte
//    4   4  record count (u32)                   17   1  decimals; for C: length high byte
//    8   2  header length (u16)                  18   1  field flags (Visual FoxPro)
//   10   2  record length (u16), flag included   19   4  autoincrement next (Visual FoxPro)
//   12   2  reserved                             23   1  autoincrement step (Visual FoxPro)
//   14   1  incomplete transaction (dBase IV)    24   7  reserved
//   15   1  encryption flag (dBase IV)           31   1  production tag flag (dBase IV)
//   16  12  reserved (dBase IV multi-user)
//   28   1  table flags (bit 0 index, bit 1 FPT)
//   29   1  code page / language driver id
//   30   2  reserved
//   All integers little-endian. A header rewrite changes only bytes 0, 1-3, 4-7, 8-9, 10-11
//   and 28; every other byte stays as it was read.
//
// Record
//   [flag: ' ' active, '*' deleted][field 1][field 2] ... no separators.
//
// DBT memo file (blocks of 512 bytes; block n at n * 512; block 0 is the header)
//   off size
//    0   4  next free block (u32): where the next memo is appended
//    4   4  block size (written 512 = 00 02 00 00 by the reference driver, never read)
//    8   8  writer signature "Harbour" + NUL (never read)
//   16 496  unused
//   A memo is its text from the start of its first block, ended by 0x1A 0x1A; it occupies
//   floor((length + 512) / 512) blocks. The record holds the first block number as decimal
//   digits right-aligned in the 10-byte M field (10 blanks: no memo).
#ifndef TAVIX_RT_RDD_DBF_FORMAT_H_
#define TAVIX_RT_RDD_DBF_FORMAT_H_

#include <cstddef>
#include <cstdint>

namespace tavix::rt::rdd {

namespace dbf {

// Header.
inline constexpr size_t kHeaderSize = 32;
inline constexpr size_t kVersionOffset = 0;
inline constexpr size_t kYearOffset = 1;
inline constexpr size_t kMonthOffset = 2;
inline constexpr size_t kDayOffset = 3;
inline constexpr size_t kRecordCountOffset = 4;
inline constexpr size_t kHeaderLengthOffset = 8;
inline constexpr size_t kRecordLengthOffset = 10;
inline constexpr size_t kTableFlagsOffset = 28;
inline constexpr size_t kCodePageOffset = 29;
// The year byte counts from 1900 (2024 is 124); values below 100 are two-digit years.
inline constexpr int kYearBase = 1900;

// Table flag bits (header offset 28).
inline constexpr uint8_t kFlagProductionIndex = 0x01;
inline constexpr uint8_t kFlagFptMemo = 0x02;

// Field descriptors.
inline constexpr size_t kDescriptorSize = 32;
inline constexpr size_t kDescriptorsOffset = kHeaderSize;  // the first descriptor
inline constexpr size_t kFieldNameOffset = 0;
inline constexpr size_t kFieldNameSize = 11;
inline constexpr size_t kFieldNameMax = 10;  // characters; byte 10 is always NUL
inline constexpr size_t kFieldTypeOffset = 11;
inline constexpr size_t kFieldAddressOffset = 12;
inline constexpr size_t kFieldLengthOffset = 16;
inline constexpr size_t kFieldDecimalsOffset = 17;  // the length's high byte for C fields
inline constexpr size_t kFieldFlagsOffset = 18;

// After the descriptors: terminator and the pad byte the driver writes after it.
inline constexpr uint8_t kHeaderTerminator = 0x0D;
inline constexpr uint8_t kHeaderPad = 0x00;
inline constexpr size_t kHeaderTrailerSize = 2;  // 0x0D 0x00
// The smallest header that can hold one field and the terminator.
inline constexpr size_t kMinHeaderLength = kHeaderSize + kDescriptorSize + 1;
// Header length of a table with n fields as the driver creates it: 32 + 32 n + 2.
constexpr size_t HeaderLengthFor(size_t n_fields) {
  return kHeaderSize + kDescriptorSize * n_fields + kHeaderTrailerSize;
}

// End-of-file mark after the last record.
inline constexpr uint8_t kEofMark = 0x1A;

// Record flag byte.
inline constexpr size_t kFlagSize = 1;
inline constexpr uint8_t kRecordActive = ' ';
inline constexpr uint8_t kRecordDeleted = '*';

// Version bytes (header offset 0).
inline constexpr uint8_t kVersionDbase3 = 0x03;      // no memo
inline constexpr uint8_t kVersionDbase3Memo = 0x83;  // with a DBT memo file
inline constexpr uint8_t kVersionVo = 0x07;          // CA-Visual Objects, rewritten as 0x03
inline constexpr uint8_t kVersionVoMemo = 0x87;      // rewritten as 0x83
inline constexpr uint8_t kVersionFoxPro = 0xF5;      // FoxPro 2.x, FPT memo
inline constexpr uint8_t kVersionSmt = 0xE5;         // HiPer-SIx, SMT memo
inline constexpr uint8_t kVersionSixCrypt = 0x06;    // SIx-encrypted variants:
inline constexpr uint8_t kVersionSixCryptMemo = 0x86;
inline constexpr uint8_t kVersionSixCryptSmt = 0xE6;
inline constexpr uint8_t kVersionSixCryptFpt = 0xF6;
inline constexpr uint8_t kVersionVfp = 0x30;  // Visual FoxPro
inline constexpr uint8_t kVersionVfpAutoInc = 0x31;
inline constexpr uint8_t kVersionVfpVar = 0x32;

// Field widths the driver forces or requires.
inline constexpr uint32_t kDateWidth = 8;  // YYYYMMDD
inline constexpr uint32_t kLogicalWidth = 1;
inline constexpr uint32_t kMemoWidth = 10;  // DBT block number in decimal
inline constexpr uint32_t kMaxNumericWidth = 255;
inline constexpr uint32_t kMaxCharWidth = 65535;
inline constexpr uint32_t kMaxRecordLength = 65535;
// The header length is a u16: at most (65535 - 34) / 32 fields.
inline constexpr size_t kMaxFields = (65535 - kHeaderSize - kHeaderTrailerSize) / kDescriptorSize;

}  // namespace dbf

namespace dbt {

inline constexpr size_t kBlockSize = 512;
inline constexpr size_t kHeaderSize = kBlockSize;  // block 0
inline constexpr size_t kNextFreeOffset = 0;       // u32
inline constexpr size_t kBlockSizeOffset = 4;      // u32, written, never read
inline constexpr size_t kSignatureOffset = 8;      // 8 bytes, written, never read
inline constexpr char kSignature[] = "Harbour";    // with its NUL: 8 bytes
inline constexpr uint8_t kEndMark = 0x1A;
inline constexpr size_t kEndMarkSize = 2;  // written as 0x1A 0x1A
inline constexpr uint32_t kFirstDataBlock = 1;
// The lock a writer holds while it allocates and writes one memo (shared tables only).
inline constexpr uint64_t kLockOffset = 0;
inline constexpr uint64_t kLockLength = 1;

}  // namespace dbt

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_DBF_FORMAT_H_
