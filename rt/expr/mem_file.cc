/*
 * Converts memory variables to and from the .MEM byte layout, and moves those bytes between the
 * variable table and a file. On the save path, EncodeVisibleMemvars collects the storable
 * variables and sorts them by name, EncodeMem serialises them, and SaveMemFile writes the result.
 * On the restore path, ReadMemFile loads the whole file, DecodeMem parses it, and RestoreMemFile
 * applies the parsed entries through MemvarSet. DecodeMem checks that both the descriptor and the
 * value fit in the remaining bytes before it reads them. RestoreMemFile applies whatever decoded
 * before it reports damage.
 */
#include "rt/expr/mem_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "rt/expr/memvar.h"
#include "rt/os/replacing_file.h"

namespace tavix::rt::expr {

using base::Value;

namespace {

constexpr size_t kTypeOffset = 11;
constexpr size_t kLengthOffset = 16;
constexpr unsigned char kHighBit = 0x80;
// No real .MEM file comes near this; a larger one is not read into memory.
constexpr uint64_t kMaxFileSize = uint64_t{64} << 20;

// Copies the double's raw bytes in host byte order, with no conversion.
void PutDouble(std::string& out, double d) {
  unsigned char b[8];
  std::memcpy(b, &d, 8);  // the file is little-endian, like every machine we build for
  out.append(reinterpret_cast<const char*>(b), 8);
}

double GetDouble(std::string_view bytes, size_t at) {
  double d;
  std::memcpy(&d, bytes.data() + at, 8);
  return d;
}

// Builds a zero-filled 32-byte descriptor. Only ASCII letters are upper-cased. The name is cut to
// 10 characters, so byte 10 always stays NUL. b16 and b17 are stored as given; the caller computes
// them.
std::string Descriptor(std::string_view name, char type, unsigned b16, unsigned b17) {
  std::string d(kMemDescriptorSize, '\0');
  for (size_t i = 0; i < name.size() && i < kMemNameLength; ++i) {
    char c = name[i];
    d[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  d[kTypeOffset] = static_cast<char>(static_cast<unsigned char>(type) | kHighBit);
  d[kLengthOffset] = static_cast<char>(b16);
  d[kLengthOffset + 1] = static_cast<char>(b17);
  return d;
}

// Values that are not C, N, D or L append nothing, so they are skipped. For text "AB", len is 3,
// which gives b16 = 3 and b17 = 0. For a number of width 10 with 1 decimal, total is 10 + 1 + 1 =
// 12. Both bytes are capped at 255.
void EncodeEntry(const MemEntry& e, std::string& out) {
  const Value& v = e.value;
  if (v.IsText()) {
    // Capping the text at 65534 keeps len (text plus NUL) at most 65535, so it fits in bytes 16
    // and 17.
    size_t n = std::min(v.text().size(), kMemMaxTextLength);
    size_t len = n + 1;
    out += Descriptor(e.name, 'C', len & 0xFF, len >> 8);
    out.append(v.text(), 0, n);
    out.push_back('\0');
  } else if (v.IsNumber()) {
    const base::Number& n = v.number();
    unsigned total = n.width + (n.dec > 0 ? n.dec + 1u : 0u);
    out += Descriptor(e.name, 'N', std::min(total, 255u), std::min<unsigned>(n.dec, 255u));
    PutDouble(out, n.AsDouble());
  } else if (v.IsDate()) {
    out += Descriptor(e.name, 'D', 1, 0);
    PutDouble(out, static_cast<double>(v.date().jdn));
  } else if (v.IsLogical()) {
    out += Descriptor(e.name, 'L', 1, 0);
    out.push_back(v.logical() ? '\1' : '\0');
  }
}

// A non-finite, negative or out-of-range day number gives a default Date. Any fraction is
// truncated.
base::Date DateOfDayNumber(double d) {
  if (!std::isfinite(d) || d < 0 || d > std::numeric_limits<int32_t>::max()) {
    return base::Date{};
  }
  return base::Date{static_cast<int32_t>(d)};
}

}  // namespace

std::string EncodeMem(std::span<const MemEntry> entries) {
  std::string out;
  for (const MemEntry& e : entries) {
    EncodeEntry(e, out);
  }
  out.push_back(kMemEndOfFile);
  return out;
}

DecodedMem DecodeMem(std::string_view bytes) {
  DecodedMem r;
  size_t at = 0;
  // Parsing stops cleanly once fewer than 32 bytes remain, so the trailing 0x1A is ignored without
  // marking the result incomplete. `at` never passes the size, because it only advances after the
  // value has been checked to fit.
  while (bytes.size() - at >= kMemDescriptorSize) {
    std::string_view d = bytes.substr(at, kMemDescriptorSize);
    std::string_view raw_name = d.substr(0, kMemNameLength);  // byte 10 counts as NUL
    MemEntry e;
    e.name = std::string(raw_name.substr(0, raw_name.find('\0')));
    // Clearing the high bit lets files decode whether or not the type byte has it set.
    char type = static_cast<char>(static_cast<unsigned char>(d[kTypeOffset]) & 0x7F);
    unsigned b16 = static_cast<unsigned char>(d[kLengthOffset]);
    unsigned b17 = static_cast<unsigned char>(d[kLengthOffset + 1]);
    size_t value_at = at + kMemDescriptorSize;
    size_t left = bytes.size() - value_at;
    // The size is computed before the type is checked, but it is only used for the four known
    // types.
    size_t size = type == 'C' ? b16 + 256 * b17 : (type == 'L' ? 1 : 8);
    bool known = type == 'C' || type == 'N' || type == 'D' || type == 'L';
    if (!known || left < size) {
      r.complete = false;
      r.stop_offset = at;
      return r;
    }
    if (type == 'C') {
      // A declared length of 0 gives empty text. The value's last byte is treated as the NUL
      // terminator and is dropped without being checked.
      e.value = std::string(bytes.substr(value_at, size > 0 ? size - 1 : 0));
    } else if (type == 'N') {
      int dec = static_cast<int>(b17);
      // Reverses the width formula of EncodeEntry: b16 = 12 and b17 = 1 give width 10. A b16 too
      // small for its decimals falls back to StandardWidth.
      int width = static_cast<int>(b16) - (dec > 0 ? dec + 1 : 0);
      double v = GetDouble(bytes, value_at);
      if (width < 1) {
        width = base::Number::StandardWidth(v);
      }
      e.value = base::Number::Sized(v, width, dec);
    } else if (type == 'D') {
      e.value = DateOfDayNumber(GetDouble(bytes, value_at));
    } else {
      e.value = bytes[value_at] != '\0';
    }
    r.entries.push_back(std::move(e));
    at = value_at + size;
  }
  return r;
}

std::string EncodeVisibleMemvars() {
  std::vector<MemEntry> entries;
  for (auto& [name, value] : VisibleMemvars()) {
    if (value.IsText() || value.IsNumber() || value.IsDate() || value.IsLogical()) {
      // Names are cut before sorting, so the sort compares the names that are actually written.
      // stable_sort keeps the original order of names that become equal once cut.
      entries.push_back(MemEntry{name.substr(0, kMemNameLength), std::move(value)});
    }
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const MemEntry& a, const MemEntry& b) { return a.name < b.name; });
  return EncodeMem(entries);
}

void RestoreMemvars(std::span<const MemEntry> entries) {
  for (const MemEntry& e : entries) {
    // An entry with an empty name (a descriptor whose first byte is NUL) is skipped.
    if (!e.name.empty()) {
      MemvarSet(e.name, e.value);
    }
  }
}

// The bytes are encoded before the file is opened. The file is then created or truncated in place
// and written at offset 0.
base::Status SaveMemFile(std::string_view name, os::FileSystem& fs) {
  std::string bytes = EncodeVisibleMemvars();
  TAVIX_ASSIGN_OR_RETURN(auto file, fs.Open(name, {os::Access::kReadWrite, os::Share::kExclusive,
                                                   os::Disposition::kCreateOrTruncate}));
  return file->WriteAt(0, std::as_bytes(std::span(bytes.data(), bytes.size())));
}

base::Result<DecodedMem> ReadMemFile(std::string_view name, os::FileSystem& fs) {
  TAVIX_ASSIGN_OR_RETURN(auto file, fs.Open(name, {os::Access::kReadOnly, os::Share::kShared,
                                                   os::Disposition::kMustExist}));
  TAVIX_ASSIGN_OR_RETURN(uint64_t size, file->Size());
  // The size limit is checked before the buffer is allocated.
  if (size > kMaxFileSize) {
    return base::Status::Corrupt(file->path(), "too large for a .MEM file", 0);
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  TAVIX_ASSIGN_OR_RETURN(
      size_t got, file->ReadAt(0, std::as_writable_bytes(std::span(bytes.data(), bytes.size()))));
  // Shrinks the buffer when the read returns fewer bytes than Size reported, so DecodeMem sees
  // only bytes that were actually read.
  bytes.resize(got);
  return DecodeMem(bytes);
}

base::Status WriteMemFile(std::string_view name, std::span<const MemEntry> entries,
                          os::FileSystem& fs) {
  return os::WriteFileReplacing(name, EncodeMem(entries), fs);
}

base::Status RestoreMemFile(std::string_view name, os::FileSystem& fs) {
  TAVIX_ASSIGN_OR_RETURN(DecodedMem decoded, ReadMemFile(name, fs));
  // Entries are restored before completeness is checked, so a damaged file still sets the
  // variables that precede the damage.
  RestoreMemvars(decoded.entries);
  if (!decoded.complete) {
    return base::Status::Corrupt(fs.HostPath(name), "unknown type or value cut short",
                                 decoded.stop_offset);
  }
  return base::Status::Ok();
}

}  // namespace tavix::rt::expr
