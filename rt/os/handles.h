// The low-level file functions of xBase (FOPEN, FCREATE, FREAD, FWRITE, FSEEK, FCLOSE,
// FERROR, FERASE): integer handles over Files, each with its own position.
// Open modes are the xBase numbers: access 0 read, 1 write, 2 read-write, plus one share flag:
// 0 compatible and 64 deny-none open the file shared; 16 exclusive, 32 deny-write and
// 48 deny-read open it exclusively (a file server cannot let a second program in partly).
// After every call the file error (FERROR) is 0 or the DOS code of the failure; a failure
// also becomes the last OS error (rt/os/os_error.h). Not thread-safe.
#ifndef TAVIX_RT_OS_HANDLES_H_
#define TAVIX_RT_OS_HANDLES_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string_view>

#include "rt/os/file.h"

namespace tavix::rt::os {

// FOPEN mode flags.
namespace fo {
constexpr int kRead = 0;
constexpr int kWrite = 1;
constexpr int kReadWrite = 2;
constexpr int kCompat = 0;
constexpr int kExclusive = 16;
constexpr int kDenyWrite = 32;
constexpr int kDenyRead = 48;
constexpr int kDenyNone = 64;
constexpr int kShared = 64;
}  // namespace fo

// FSEEK origins.
namespace seek {
constexpr int kSet = 0;       // from the start of the file
constexpr int kRelative = 1;  // from the current position
constexpr int kEnd = 2;       // from the end of the file
}  // namespace seek

// A table of handles on one FileSystem. Handles start at 5 (after the DOS standard handles)
// and the lowest free number is reused. Destroying the table closes every file left open.
class HandleTable {
 public:
  explicit HandleTable(FileSystem& fs) : fs_(fs) {}

  // FOPEN: opens an existing file; the handle, or -1 (error(): 2 missing, 32 sharing, ...).
  int Open(std::string_view name, int mode = fo::kRead);
  // FCREATE: creates the file or empties an existing one, open for reading and writing in
  // compatibility (shared) mode; the handle or -1. `attribute` is accepted and ignored: this
  // platform has no read-only, hidden or system attribute to give a new file.
  int Create(std::string_view name, int attribute = 0);
  // FREAD: reads up to out.size() bytes at the position and moves past them; the count read
  // (0 at end of file, or on failure with error() set).
  int64_t Read(int handle, std::span<std::byte> out);
  // FWRITE: writes at the position and moves past what was written; the count written
  // (short when the disk is full: error() 112). Writing 0 bytes cuts the file at the
  // position, as DOS does.
  int64_t Write(int handle, std::span<const std::byte> data);
  // FSEEK: sets the position from `origin`; the new position. A position before the start
  // of the file is refused (error() 25) and the result is -1, as it is for a bad handle or
  // origin; the position is then unchanged. Positions past the end are allowed.
  int64_t Seek(int handle, int64_t offset, int origin = seek::kSet);
  // FCLOSE: closes the handle; false (error() 6) for a handle that is not open.
  bool Close(int handle);
  // FERROR of this table: 0 when the last call succeeded, else its DOS code.
  int error() const { return error_; }
  // The File behind an open handle, or nullptr.
  File* file(int handle);

 private:
  struct Slot {
    std::unique_ptr<File> file;
    uint64_t position = 0;
    bool can_read = true;
    bool can_write = false;
  };
  Slot* Find(int handle);
  int Fail(const base::Status& status);
  int Fail(int dos_code);
  void Succeed();
  int Add(Slot slot);

  FileSystem& fs_;
  std::map<int, Slot> slots_;
  int error_ = 0;
};

// The process's own table, on DefaultFileSystem().
HandleTable& DefaultHandles();

// The xBase functions over DefaultHandles(). Bytes are passed as text (xBase strings are
// byte strings).
int FOPEN(std::string_view name, int mode = fo::kRead);
int FCREATE(std::string_view name, int attribute = 0);
// Reads up to buffer.size() bytes into `buffer`; the count read.
int64_t FREAD(int handle, std::span<char> buffer);
int64_t FWRITE(int handle, std::string_view data);
int64_t FSEEK(int handle, int64_t offset, int origin = seek::kSet);
bool FCLOSE(int handle);
// The file error of the last call of this family (or of another xBase-facing file call).
int FERROR();
// Deletes a file (see DeleteFile in rt/os/fileops.h): 0 when done, -1 otherwise (FERROR).
int FERASE(std::string_view name);

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_HANDLES_H_
