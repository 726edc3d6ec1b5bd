// .MEM files: the memory-variable file of SAVE TO / RESTORE FROM. The codec is pure (bytes
// in, entries out); SaveMemFile and RestoreMemFile add the file and the variable table.
//
// Layout: entries back to back, then one 0x1A byte. An entry is a 32-byte descriptor
//   0  11  name, upper case, at most 10 characters, NUL-filled
//   11  1  type letter with the high bit set: C 0xC3, N 0xCE, D 0xC4, L 0xCC
//   16  1  C: length low byte (text + NUL) | N: total display width | D, L: 1
//   17  1  C: length high byte            | N: decimals            | D, L: 0
// followed by the value: C the text and a NUL, N an IEEE double, D the day number as an
// IEEE double, L one byte (non-zero is true). Other descriptor bytes are 0 and ignored.
#ifndef TAVIX_RT_EXPR_MEM_FILE_H_
#define TAVIX_RT_EXPR_MEM_FILE_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/status.h"
#include "rt/base/value.h"
#include "rt/os/file.h"

namespace tavix::rt::expr {

inline constexpr size_t kMemDescriptorSize = 32;
inline constexpr size_t kMemNameLength = 10;
inline constexpr size_t kMemMaxTextLength = 65534;  // without the terminating NUL
inline constexpr char kMemEndOfFile = 0x1A;

struct MemEntry {
  std::string name;
  base::Value value;
};

// The file bytes of `entries`, in the order given. Names are upper-cased and cut to 10
// characters; texts longer than 65534 bytes are cut; memo values are written as text.
// Entries of other types (NIL, lists, blocks ...) are skipped.
std::string EncodeMem(std::span<const MemEntry> entries);

struct DecodedMem {
  std::vector<MemEntry> entries;
  // False when reading stopped at an unknown type letter or a value cut short; `stop_offset`
  // is then the offset of that entry's descriptor.
  bool complete = true;
  size_t stop_offset = 0;
};

// The entries of a .MEM file. Type letters are read without their high bit; reading stops
// at the first unknown type or truncated value (everything before it is kept).
DecodedMem DecodeMem(std::string_view bytes);

// The file bytes of every visible PUBLIC and PRIVATE variable holding C, N, D or L, in
// ascending order of name.
std::string EncodeVisibleMemvars();

// Sets every variable of `entries` (creating a PRIVATE one for a name not yet visible);
// variables the entries do not name keep their values.
void RestoreMemvars(std::span<const MemEntry> entries);

// The entries of the .MEM file `name`, no variable touched. A damaged file gives what
// precedes the damage (complete false). Open and I/O failures are the file system's Status.
base::Result<DecodedMem> ReadMemFile(std::string_view name,
                                     os::FileSystem& fs = os::DefaultFileSystem());

// Writes `entries` (EncodeMem) as the whole new content of `name`, under a temporary name put
// in place only once complete: a failure leaves the old file as it was.
base::Status WriteMemFile(std::string_view name, std::span<const MemEntry> entries,
                          os::FileSystem& fs = os::DefaultFileSystem());

// SAVE TO name: creates or truncates the file, opened exclusive. RESTORE FROM name ADDITIVE:
// a damaged file restores what precedes the damage and reports kCorrupt with its offset.
// Open and I/O failures are the file system's Status (kNotFound, kSharingViolation ...).
base::Status SaveMemFile(std::string_view name, os::FileSystem& fs = os::DefaultFileSystem());
base::Status RestoreMemFile(std::string_view name, os::FileSystem& fs = os::DefaultFileSystem());

}  // namespace tavix::rt::expr

#endif  // TAVIX_RT_EXPR_MEM_FILE_H_
