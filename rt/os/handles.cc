// xBase low-level file handles over Files.
#include "rt/os/handles.h"

#include "rt/os/fileops.h"
#include "rt/os/os_error.h"

namespace tavix::rt::os {

using base::Result;
using base::Status;
namespace dos = base::dos;

namespace {
// Handle numbers below this are not handed out.
constexpr int kFirstHandle = 5;
}  // namespace

HandleTable::Slot* HandleTable::Find(int handle) {
  auto it = slots_.find(handle);
  return it == slots_.end() ? nullptr : &it->second;
}

// NoteOutcome records the status as the last file error (and the last OS error on failure) and
// returns the DOS code, which also becomes this table's error().
int HandleTable::Fail(const Status& status) {
  error_ = NoteOutcome(status);
  return error_;
}

// Builds a status from a bare DOS code with an empty path, for refusals that the table decides
// itself.
int HandleTable::Fail(int dos_code) {
  return Fail(StatusFromDosCode(dos_code, "low-level file call refused", ""));
}

void HandleTable::Succeed() { error_ = NoteOutcome(Status::Ok()); }

// Takes the lowest number from 5 up that is not in use. With 5 and 6 open and 5 then closed, the
// next handle is 5 again. Adding always counts as a success.
int HandleTable::Add(Slot slot) {
  int handle = kFirstHandle;
  while (slots_.count(handle) != 0) {
    ++handle;
  }
  slots_.emplace(handle, std::move(slot));
  Succeed();
  return handle;
}

File* HandleTable::file(int handle) {
  Slot* slot = Find(handle);
  return slot == nullptr ? nullptr : slot->file.get();
}

int HandleTable::Open(std::string_view name, int mode) {
  // The low two bits are the access and bits 4 to 6 are the share flag. Any bit outside these
  // masks, access 3, or a share value above 64 gives 87. For example, mode 66 is read-write with
  // deny-none.
  int access = mode & 3;
  int share = mode & 0x70;
  if (access == 3 || share > fo::kDenyNone || (mode & ~0x73) != 0) {
    Fail(dos_more::kInvalidParameter);
    return -1;
  }
  OpenOptions options;
  options.access = access == fo::kRead ? Access::kReadOnly : Access::kReadWrite;
  // Compatible and deny-none open the file shared; every deny mode opens it exclusively.
  options.share =
      (share == fo::kCompat || share == fo::kDenyNone) ? Share::kShared : Share::kExclusive;
  options.disposition = Disposition::kMustExist;
  Result<std::unique_ptr<File>> file = fs_.Open(name, options);
  if (!file.ok()) {
    Fail(file.status());
    return -1;
  }
  // A write-only handle cannot read, and a read-only handle cannot write; read-write allows both.
  // The position starts at 0.
  return Add({std::move(*file), 0, access != fo::kWrite, access != fo::kRead});
}

int HandleTable::Create(std::string_view name, int /*attribute*/) {
  Result<std::unique_ptr<File>> file =
      fs_.Open(name, {Access::kReadWrite, Share::kShared, Disposition::kCreateOrTruncate});
  if (!file.ok()) {
    Fail(file.status());
    return -1;
  }
  return Add({std::move(*file), 0, true, true});
}

// A missing handle gives 6 and a handle that may not read gives 5. On a failed read the position
// does not move.
int64_t HandleTable::Read(int handle, std::span<std::byte> out) {
  Slot* slot = Find(handle);
  if (slot == nullptr || !slot->can_read) {
    Fail(slot == nullptr ? dos::kInvalidHandle : dos::kAccessDenied);
    return 0;
  }
  Result<size_t> n = slot->file->ReadAt(slot->position, out);
  if (!n.ok()) {
    Fail(n.status());
    return 0;
  }
  slot->position += *n;
  Succeed();
  return static_cast<int64_t>(*n);
}

int64_t HandleTable::Write(int handle, std::span<const std::byte> data) {
  Slot* slot = Find(handle);
  if (slot == nullptr || !slot->can_write) {
    Fail(slot == nullptr ? dos::kInvalidHandle : dos::kAccessDenied);
    return 0;
  }
  // An empty write is not a no-op: it truncates the file at the current position.
  if (data.empty()) {
    Status s = slot->file->Truncate(slot->position);
    if (s.ok()) {
      Succeed();
    } else {
      Fail(s);
    }
    return 0;
  }
  Status s = slot->file->WriteAt(slot->position, data);
  uint64_t written = data.size();
  if (!s.ok()) {
    // On failure, the status offset says how far the write got. Only the bytes past the position
    // count, so a write from 8 that stops at 14 returns 6 and moves the position by 6.
    written = s.offset() && *s.offset() > slot->position ? *s.offset() - slot->position : 0;
    Fail(s);
  } else {
    Succeed();
  }
  slot->position += written;
  return static_cast<int64_t>(written);
}

int64_t HandleTable::Seek(int handle, int64_t offset, int origin) {
  Slot* slot = Find(handle);
  if (slot == nullptr) {
    Fail(dos::kInvalidHandle);
    return -1;
  }
  // kSet keeps base 0; kEnd reads the current size, so it reflects writes from other handles.
  int64_t base_pos = 0;
  if (origin == seek::kRelative) {
    base_pos = static_cast<int64_t>(slot->position);
  } else if (origin == seek::kEnd) {
    Result<uint64_t> size = slot->file->Size();
    if (!size.ok()) {
      Fail(size.status());
      return -1;
    }
    base_pos = static_cast<int64_t>(*size);
  } else if (origin != seek::kSet) {
    Fail(dos_more::kInvalidParameter);
    return -1;
  }
  // Refuses a result below 0 (25) and a positive offset that would overflow int64, without
  // changing the position. From the end of a 6-byte file, -7 gives -1 and is refused.
  if ((offset < 0 && base_pos + offset < 0) || (offset > 0 && offset > INT64_MAX - base_pos)) {
    Fail(dos_more::kSeekError);
    return -1;
  }
  slot->position = static_cast<uint64_t>(base_pos + offset);
  Succeed();
  return base_pos + offset;
}

// Erasing the slot destroys its File, which closes the file; no explicit close call is made.
bool HandleTable::Close(int handle) {
  if (slots_.erase(handle) == 0) {
    Fail(dos::kInvalidHandle);
    return false;
  }
  Succeed();
  return true;
}

HandleTable& DefaultHandles() {
  // Never deleted, like DefaultFileSystem, so handles stay valid until the process ends.
  static HandleTable* table = new HandleTable(DefaultFileSystem());
  return *table;
}

int FOPEN(std::string_view name, int mode) { return DefaultHandles().Open(name, mode); }

int FCREATE(std::string_view name, int attribute) {
  return DefaultHandles().Create(name, attribute);
}

int64_t FREAD(int handle, std::span<char> buffer) {
  return DefaultHandles().Read(handle, std::as_writable_bytes(buffer));
}

int64_t FWRITE(int handle, std::string_view data) {
  return DefaultHandles().Write(handle, std::as_bytes(std::span(data.data(), data.size())));
}

int64_t FSEEK(int handle, int64_t offset, int origin) {
  return DefaultHandles().Seek(handle, offset, origin);
}

bool FCLOSE(int handle) { return DefaultHandles().Close(handle); }

// Returns the process-wide last file error, which every table's calls and the other file
// operations all update, not only DefaultHandles' own error().
int FERROR() { return LastFileError(); }

// DeleteFile records its own outcome, so FERROR afterwards gives the DOS code of a failed delete.
int FERASE(std::string_view name) { return DeleteFile(name).ok() ? 0 : -1; }

}  // namespace tavix::rt::os
