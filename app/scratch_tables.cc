// Telling the network tests' own scratch files from files that only share their names.
#include "app/scratch_tables.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/win/alert.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/os/file.h"
#include "rt/os/fileops.h"
#include "rt/os/path.h"
#include "rt/rdd/ntx_page.h"

namespace tavix::app {

namespace base = rt::base;
namespace os = rt::os;
namespace rdd = rt::rdd;

namespace {

// The first `count` bytes of `name` (fewer when it is shorter), or the open's failure.
base::Result<std::vector<uint8_t>> ReadStart(std::string_view name, size_t count,
                                             uint64_t* size = nullptr) {
  // The open is read-only and shared; a failure comes back as its status, for the caller to pass
  // to Unreadable.
  TAVIX_ASSIGN_OR_RETURN(std::unique_ptr<os::File> file,
                         os::DefaultFileSystem().Open(
                             name, {.access = os::Access::kReadOnly, .share = os::Share::kShared}));
  // Sized to `count` zero bytes up front; ReadAt fills from offset 0 and tells how many it got.
  std::vector<uint8_t> bytes(count);
  TAVIX_ASSIGN_OR_RETURN(size_t got,
                         file->ReadAt(0, std::as_writable_bytes(std::span<uint8_t>(bytes))));
  // A short file gives back fewer bytes, not an error: 20 bytes when 32 are asked. The callers
  // judge the short result.
  bytes.resize(got);
  if (size != nullptr) {
    // Asked only when the caller wants it; a failure to get the size leaves 0 instead of failing
    // the read.
    base::Result<uint64_t> s = file->Size();
    *size = s.ok() ? *s : 0;
  }
  return bytes;
}

// A file that exists but cannot be opened now: another station holds it exclusively (a test
// rebuilding its index) or locks us out; it is left to the open that follows to decide.
ScratchState Unreadable(const base::Status& s) {
  return s.kind() == base::ErrorKind::kSharingViolation ? ScratchState::kTest
                                                        : ScratchState::kForeign;
}

bool SameFields(const std::vector<rdd::DbfField>& have, std::span<const rdd::FieldSpec> want) {
  if (have.size() != want.size()) {
    return false;
  }
  // Fields are compared position by position, so the same fields in another order make the table
  // foreign; only the name ignores letter case.
  for (size_t i = 0; i < have.size(); ++i) {
    if (!os::EqualsIgnoreCase(have[i].name, want[i].name) || have[i].type != want[i].type ||
        have[i].length != static_cast<uint32_t>(want[i].length) ||
        have[i].decimals != want[i].decimals) {
      return false;
    }
  }
  return true;
}

}  // namespace

ScratchState CheckScratchTable(std::string_view name, std::span<const rdd::FieldSpec> fields) {
  if (!os::Exists(name)) {
    return ScratchState::kMissing;
  }
  // The header is read in two steps. The first 32 bytes tell HeaderBytesNeeded how long the whole
  // header is, and the file is opened again to read that many.
  base::Result<std::vector<uint8_t>> head = ReadStart(name, 32);
  if (!head.ok()) {
    return Unreadable(head.status());
  }
  base::Result<std::vector<uint8_t>> bytes = ReadStart(name, rdd::HeaderBytesNeeded(*head));
  if (!bytes.ok()) {
    return Unreadable(bytes.status());
  }
  // Decoded with the run's epoch; a file whose header does not decode, such as a text file with
  // the table's name, is foreign.
  base::Result<rdd::DbfHeader> header =
      rdd::DecodeDbfHeader(*bytes, std::string(name), base::settings().epoch);
  return header.ok() && SameFields(header->fields, fields) ? ScratchState::kTest
                                                           : ScratchState::kForeign;
}

ScratchState CheckScratchIndex(std::string_view name, std::string_view key) {
  if (!os::Exists(name)) {
    return ScratchState::kMissing;
  }
  uint64_t size = 0;
  base::Result<std::vector<uint8_t>> page = ReadStart(name, rdd::ntx::kPageSize, &size);
  if (!page.ok()) {
    return Unreadable(page.status());
  }
  // A file smaller than one page cannot hold an index header and is foreign without decoding.
  if (page->size() < rdd::ntx::kPageSize) {
    return ScratchState::kForeign;
  }
  base::Result<rdd::NtxHeader> header = rdd::DecodeNtxHeader(*page, size, std::string(name));
  // Both key expressions are trimmed and compared ignoring case, so " upper(name) " matches
  // "UPPER(NAME)".
  return header.ok() && os::EqualsIgnoreCase(base::ALLTRIM(header->key_expr), base::ALLTRIM(key))
             ? ScratchState::kTest
             : ScratchState::kForeign;
}

void ReportForeignFile(std::string_view name) {
  lib::win::ALERT(std::string(name) + " non e' un file di test;lasciato intatto");
}

bool DeleteScratchTable(std::string_view name, std::span<const rdd::FieldSpec> fields) {
  // The check runs again just before deleting, and && stops at any result but kTest, so a foreign
  // file never reaches DeleteFile; a failed delete gives false.
  return CheckScratchTable(name, fields) == ScratchState::kTest && os::DeleteFile(name).ok();
}

bool DeleteScratchIndex(std::string_view name, std::string_view key) {
  return CheckScratchIndex(name, key) == ScratchState::kTest && os::DeleteFile(name).ok();
}

}  // namespace tavix::app
