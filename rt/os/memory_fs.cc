// The in-memory file system: a map of normalised absolute paths to file nodes, a set of
// directories, share modes and lock tables per node, and the injected faults.
#include "rt/os/memory_fs.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "rt/os/clock.h"
#include "rt/os/os_error.h"
#include "rt/os/path.h"

namespace tavix::rt::os {

using base::Result;
using base::Status;
namespace dos = base::dos;

namespace {

// Free space reported when no capacity is set, which is 2^40 bytes. WriteAt also never grows a
// file by more than this in one call.
constexpr uint64_t kUnlimitedFree = uint64_t{1} << 40;

// Holds one file's bytes and the state shared by every MemoryFile open on it, its path entry and
// its read faults. Every field is guarded by MemoryDisk::mu.
struct MemoryNode {
  std::vector<std::byte> data;
  int64_t mtime_ns = 0;
  bool read_only = false;
  int open_count = 0;
  // Set while an open with Share::kExclusive is live; it is cleared when open_count returns to
  // zero.
  bool exclusive = false;
  LockRangeTable locks;
};

// Tied to the node, not the path, so the fault follows the file through renames. DeleteHost drops
// it.
struct ReadFaultEntry {
  std::shared_ptr<MemoryNode> node;
  uint64_t offset;
  MemoryFileSystem::ReadFault fault;
};

// Takes a normalised absolute path: "/a/b" gives "/a" and "/a" gives "/". For "/" itself rfind
// returns 0, so "/" is its own parent.
std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// True when path lies strictly inside dir. "/ab" is not below "/a" because the next character must
// be '/'; under "/" every other path counts.
bool IsBelow(const std::string& path, const std::string& dir) {
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         (dir == "/" || path[dir.size()] == '/');
}

}  // namespace

// Disk state shared by every MemoryFileSystem made through NewStation, so opens, share modes and
// locks taken on one station are seen by the others. Every field is guarded by mu.
struct MemoryDisk {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<MemoryNode>> files;
  std::map<std::string, int64_t> dirs{{"/", 0}};  // path -> modification time
  std::map<char, std::string> drives;
  int next_station = 1;
  // Counts down on each WriteAt while positive, and the write that brings it to zero fails. For
  // example, FailNthWrite(3) lets two writes through and fails the third.
  int writes_until_fault = 0;
  std::optional<uint64_t> capacity;
  std::vector<ReadFaultEntry> read_faults;

  // Sums every file's size, so each Room call is a pass over all files.
  uint64_t Used() const {
    uint64_t used = 0;
    for (const auto& [path, node] : files) {
      used += node->data.size();
    }
    return used;
  }
  // Bytes that may still be added. REQUIRES: mu held.
  uint64_t Room() const {
    if (!capacity) {
      return kUnlimitedFree;
    }
    uint64_t used = Used();
    return used >= *capacity ? 0 : *capacity - used;
  }
  // Reports file-not-found when the parent directory exists and path-not-found otherwise.
  Status Missing(const std::string& path) const {
    bool dir_exists = dirs.count(ParentOf(path)) != 0;
    return StatusFromDosCode(dir_exists ? dos::kFileNotFound : dos::kPathNotFound,
                             dir_exists ? "file not found" : "path not found", path);
  }
};

namespace {

// A handle on one node. Every method takes the disk mutex, so handles from all stations on the
// disk serialise on one lock.
class MemoryFile final : public File {
 public:
  MemoryFile(std::string path, const OpenOptions& options, std::shared_ptr<MemoryDisk> disk,
             std::shared_ptr<MemoryNode> node)
      : File(std::move(path), options.access, options.share),
        disk_(std::move(disk)),
        node_(std::move(node)) {}

  // Drops every range this handle locked; there is no OS lock behind them, so the released byte
  // list is discarded. The last handle to close clears the exclusive share.
  ~MemoryFile() override {
    std::lock_guard lock(disk_->mu);
    std::vector<ByteRange> unused;
    node_->locks.RemoveAll(this, &unused);
    if (--node_->open_count == 0) {
      node_->exclusive = false;
    }
  }

  // A short fault lowers the visible end to its offset, so reads stop there as at end of file. Any
  // other fault fails the read when its offset lies inside [offset, offset + out.size()) and below
  // that end. Example: a 100-byte file with a short fault at 40 returns 10 bytes for a 50-byte
  // read at 30.
  Result<size_t> ReadAt(uint64_t offset, std::span<std::byte> out) override {
    std::lock_guard lock(disk_->mu);
    uint64_t end = node_->data.size();
    for (const ReadFaultEntry& f : disk_->read_faults) {
      if (f.node != node_) {
        continue;
      }
      if (f.fault == MemoryFileSystem::ReadFault::kShort) {
        end = std::min(end, f.offset);
      } else if (f.offset >= offset && f.offset - offset < out.size() && f.offset < end) {
        return StatusFromDosCode(dos_more::kReadFault, "read fault", path(), f.offset);
      }
    }
    if (offset >= end) {
      return size_t{0};
    }
    size_t n = static_cast<size_t>(std::min<uint64_t>(out.size(), end - offset));
    std::memcpy(out.data(), node_->data.data() + offset, n);
    return n;
  }

  Status WriteAt(uint64_t offset, std::span<const std::byte> data) override {
    std::lock_guard lock(disk_->mu);
    if (access() == Access::kReadOnly) {
      return StatusFromDosCode(dos::kAccessDenied, "file is open read-only", path(), offset);
    }
    if (disk_->writes_until_fault > 0 && --disk_->writes_until_fault == 0) {
      return StatusFromDosCode(dos_more::kWriteFault, "write fault", path(), offset);
    }
    // The write is cut at the room left; overwriting existing bytes needs none. Example: a
    // 1000-byte file with 10 bytes free and a 20-byte write at 1005 gives a limit of 1010. The
    // file grows to 1010, 5 bytes are copied, and disk full is reported at 1010. A gap past the
    // old size is filled with zero bytes by resize.
    uint64_t end = offset + data.size();
    uint64_t size = node_->data.size();
    uint64_t limit = size + std::min(disk_->Room(), kUnlimitedFree);
    uint64_t write_end = std::min(end, limit);
    if (write_end > offset) {
      if (write_end > size) {
        node_->data.resize(static_cast<size_t>(write_end));
      }
      std::memcpy(node_->data.data() + offset, data.data(), write_end - offset);
    }
    // Set even when the write was cut short.
    node_->mtime_ns = UnixNowNs();
    if (write_end < end) {
      // Reports the first byte not written; max handles an offset that already lies past the
      // limit.
      return StatusFromDosCode(dos::kDiskFull, "disk full", path(), std::max(offset, write_end));
    }
    return Status::Ok();
  }

  Result<uint64_t> Size() override {
    std::lock_guard lock(disk_->mu);
    return static_cast<uint64_t>(node_->data.size());
  }

  Status Truncate(uint64_t size) override {
    std::lock_guard lock(disk_->mu);
    if (access() == Access::kReadOnly) {
      return StatusFromDosCode(dos::kAccessDenied, "file is open read-only", path(), size);
    }
    uint64_t current = node_->data.size();
    // Only growth needs room, and only for the added bytes; shrinking always succeeds.
    if (size > current && size - current > disk_->Room()) {
      return StatusFromDosCode(dos::kDiskFull, "disk full", path(), current);
    }
    node_->data.resize(static_cast<size_t>(size));
    node_->mtime_ns = UnixNowNs();
    return Status::Ok();
  }

  Status Sync() override { return Status::Ok(); }

  // The bounds check keeps offset + length within int64. A conflict fails at once with a lock
  // violation whatever wait asks, and this handle's own ranges count as conflicts too.
  Status Lock(uint64_t offset, uint64_t length, LockMode mode, Wait /*wait*/) override {
    if (length == 0 || offset > INT64_MAX || length > INT64_MAX - offset) {
      return StatusFromDosCode(dos_more::kInvalidParameter, "lock range out of bounds", path(),
                               offset);
    }
    std::lock_guard lock(disk_->mu);
    if (node_->locks.Conflicts({offset, length}, mode)) {
      return StatusFromDosCode(dos::kLockViolation, "range locked", path(), offset);
    }
    node_->locks.Add(this, {offset, length}, mode);
    return Status::Ok();
  }

  // The range must match exactly one this handle holds; no bytes are freed in memory, so the
  // release list is unused.
  Status Unlock(uint64_t offset, uint64_t length) override {
    std::lock_guard lock(disk_->mu);
    std::vector<ByteRange> unused;
    if (!node_->locks.Remove(this, {offset, length}, &unused)) {
      return StatusFromDosCode(dos_more::kNotLocked, "range not locked by this file", path(),
                               offset);
    }
    return Status::Ok();
  }

 private:
  std::shared_ptr<MemoryDisk> disk_;
  std::shared_ptr<MemoryNode> node_;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem() : MemoryFileSystem(std::make_shared<MemoryDisk>(), 0) {}

// The number comes from the disk's shared counter under its mutex, so each object on one disk gets
// a distinct station number.
MemoryFileSystem::MemoryFileSystem(std::shared_ptr<MemoryDisk> disk, int /*station*/)
    : disk_(std::move(disk)) {
  std::lock_guard lock(disk_->mu);
  station_ = disk_->next_station++;
}

MemoryFileSystem::~MemoryFileSystem() = default;

std::unique_ptr<MemoryFileSystem> MemoryFileSystem::NewStation() {
  return std::unique_ptr<MemoryFileSystem>(new MemoryFileSystem(disk_, 0));
}

// Joins a relative path to cwd_, then rebuilds it from its parts. Empty parts and "." vanish, and
// ".." pops one part but never past the root. So "a/./b/../c/" under "/x" gives "/x/a/c" and "/.."
// gives "/". Whether the directories exist is not checked.
std::string MemoryFileSystem::Absolute(const std::string& path) const {
  std::string full = !path.empty() && path.front() == '/' ? path : JoinPath(cwd_, path);
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= full.size()) {
    size_t end = full.find('/', start);
    if (end == std::string::npos) {
      end = full.size();
    }
    std::string part = full.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) {
    out += "/" + p;
  }
  return out.empty() ? "/" : out;
}

std::string MemoryFileSystem::CurrentDirectory() { return cwd_; }

// A missing file is created only when the disposition allows and its parent directory exists; a
// new node has no opens, so share modes are not checked for it. For an existing file, the
// create-new, share and read-only checks all run before kCreateOrTruncate empties it.
Result<std::unique_ptr<File>> MemoryFileSystem::OpenHost(const std::string& host_path,
                                                         const OpenOptions& options) {
  std::string path = Absolute(host_path);
  std::lock_guard lock(disk_->mu);
  if (disk_->dirs.count(path) != 0) {
    return StatusFromDosCode(dos::kAccessDenied, "is a directory", path);
  }
  if (options.access == Access::kReadOnly &&
      options.disposition == Disposition::kCreateOrTruncate) {
    return StatusFromDosCode(dos_more::kInvalidParameter, "truncating needs write access", path);
  }
  auto it = disk_->files.find(path);
  std::shared_ptr<MemoryNode> node;
  if (it == disk_->files.end()) {
    if (options.disposition == Disposition::kMustExist || disk_->dirs.count(ParentOf(path)) == 0) {
      return disk_->Missing(path);
    }
    node = std::make_shared<MemoryNode>();
    node->mtime_ns = UnixNowNs();
    disk_->files.emplace(path, node);
  } else {
    node = it->second;
    if (options.disposition == Disposition::kCreateNew) {
      return StatusFromDosCode(dos::kFileExists, "file exists", path);
    }
    if (node->exclusive || (options.share == Share::kExclusive && node->open_count > 0)) {
      return StatusFromDosCode(dos::kSharingViolation, "file is open elsewhere", path);
    }
    if (node->read_only && options.access == Access::kReadWrite) {
      return StatusFromDosCode(dos::kAccessDenied, "file is read-only", path);
    }
    if (options.disposition == Disposition::kCreateOrTruncate) {
      node->data.clear();
      node->mtime_ns = UnixNowNs();
    }
  }
  ++node->open_count;
  // While an exclusive handle is live every other open is refused above, so no later open
  // overwrites this flag before the last close.
  node->exclusive = options.share == Share::kExclusive;
  return std::unique_ptr<File>(std::make_unique<MemoryFile>(path, options, disk_, node));
}

// Directories are checked first and report only their time; files report size, time and the
// read-only flag.
Result<FileInfo> MemoryFileSystem::StatHost(const std::string& host_path) {
  std::string path = Absolute(host_path);
  std::lock_guard lock(disk_->mu);
  FileInfo info;
  if (auto d = disk_->dirs.find(path); d != disk_->dirs.end()) {
    info.directory = true;
    info.mtime_ns = d->second;
    return info;
  }
  auto it = disk_->files.find(path);
  if (it == disk_->files.end()) {
    return disk_->Missing(path);
  }
  info.size = it->second->data.size();
  info.mtime_ns = it->second->mtime_ns;
  info.read_only = it->second->read_only;
  return info;
}

// Lists direct children only: directories first, then files, each group in map order. The root is
// skipped because it is its own parent.
Result<std::vector<HostEntry>> MemoryFileSystem::ListHost(const std::string& host_dir) {
  std::string dir = Absolute(host_dir);
  std::lock_guard lock(disk_->mu);
  if (disk_->dirs.count(dir) == 0) {
    return StatusFromDosCode(dos::kPathNotFound, "path not found", dir);
  }
  std::vector<HostEntry> out;
  for (const auto& [path, mtime] : disk_->dirs) {
    if (path != "/" && ParentOf(path) == dir) {
      out.push_back({path.substr(path.rfind('/') + 1), {0, mtime, true, false, false}});
    }
  }
  for (const auto& [path, node] : disk_->files) {
    if (ParentOf(path) == dir) {
      out.push_back({path.substr(path.rfind('/') + 1),
                     {node->data.size(), node->mtime_ns, false, node->read_only, false}});
    }
  }
  return out;
}

// Open files cannot be deleted. The node's read faults are dropped with it so none outlive the
// file.
Status MemoryFileSystem::DeleteHost(const std::string& host_path) {
  std::string path = Absolute(host_path);
  std::lock_guard lock(disk_->mu);
  if (disk_->dirs.count(path) != 0) {
    return StatusFromDosCode(dos::kAccessDenied, "is a directory", path);
  }
  auto it = disk_->files.find(path);
  if (it == disk_->files.end()) {
    return disk_->Missing(path);
  }
  if (it->second->open_count > 0) {
    return StatusFromDosCode(dos::kSharingViolation, "file is open", path);
  }
  std::erase_if(disk_->read_faults, [&](const ReadFaultEntry& f) { return f.node == it->second; });
  disk_->files.erase(it);
  return Status::Ok();
}

// Renaming to the same path passes the target check. A directory cannot move below itself, because
// IsBelow(to, from) gives path-not-found. Open files are checked only after the target checks
// pass.
Status MemoryFileSystem::RenameHost(const std::string& host_from, const std::string& host_to) {
  std::string from = Absolute(host_from);
  std::string to = Absolute(host_to);
  std::lock_guard lock(disk_->mu);
  bool is_dir = disk_->dirs.count(from) != 0;
  auto file = disk_->files.find(from);
  if (!is_dir && file == disk_->files.end()) {
    return disk_->Missing(from);
  }
  if (from != to && (disk_->dirs.count(to) != 0 || disk_->files.count(to) != 0)) {
    return StatusFromDosCode(dos::kFileExists, "target exists", to);
  }
  if (disk_->dirs.count(ParentOf(to)) == 0 || IsBelow(to, from)) {
    return StatusFromDosCode(dos::kPathNotFound, "path not found", to);
  }
  if (!is_dir) {
    if (file->second->open_count > 0) {
      return StatusFromDosCode(dos::kSharingViolation, "file is open", from);
    }
    auto node = file->second;
    disk_->files.erase(file);
    disk_->files[to] = node;
    return Status::Ok();
  }
  // A directory moves with everything below it, unless a file below it is open.
  for (const auto& [path, node] : disk_->files) {
    if (IsBelow(path, from) && node->open_count > 0) {
      return StatusFromDosCode(dos::kSharingViolation, "a file below is open", path);
    }
  }
  // The maps are rebuilt because keys change. With from "/a" and to "/b", "/a/x" becomes "/b/x",
  // while "/ab" stays, since IsBelow needs a slash after the prefix.
  std::map<std::string, int64_t> dirs;
  for (auto& [path, mtime] : disk_->dirs) {
    dirs[path == from || IsBelow(path, from) ? to + path.substr(from.size()) : path] = mtime;
  }
  std::map<std::string, std::shared_ptr<MemoryNode>> files;
  for (auto& [path, node] : disk_->files) {
    files[IsBelow(path, from) ? to + path.substr(from.size()) : path] = node;
  }
  disk_->dirs = std::move(dirs);
  disk_->files = std::move(files);
  return Status::Ok();
}

// Like a file rename, except that an existing target file is overwritten, provided neither file is
// open. Only a file can be moved, never a directory.
Status MemoryFileSystem::ReplaceHost(const std::string& host_from, const std::string& host_to) {
  std::string from = Absolute(host_from);
  std::string to = Absolute(host_to);
  std::lock_guard lock(disk_->mu);
  auto file = disk_->files.find(from);
  if (file == disk_->files.end()) {
    return disk_->Missing(from);
  }
  if (disk_->dirs.count(to) != 0) {
    return StatusFromDosCode(dos::kAccessDenied, "is a directory", to);
  }
  if (disk_->dirs.count(ParentOf(to)) == 0) {
    return StatusFromDosCode(dos::kPathNotFound, "path not found", to);
  }
  auto target = disk_->files.find(to);
  if (file->second->open_count > 0 ||
      (target != disk_->files.end() && target->second->open_count > 0)) {
    return StatusFromDosCode(dos::kSharingViolation, "file is open", from);
  }
  auto node = file->second;
  disk_->files.erase(file);
  disk_->files[to] = node;
  return Status::Ok();
}

// Nothing is buffered in memory, so this only checks that the directory exists.
Status MemoryFileSystem::SyncDirectoryHost(const std::string& host_dir) {
  std::lock_guard lock(disk_->mu);
  return disk_->dirs.count(Absolute(host_dir)) != 0
             ? Status::Ok()
             : StatusFromDosCode(dos::kPathNotFound, "path not found", host_dir);
}

// Creates one level: the parent must exist and the name must be free of files and directories.
Status MemoryFileSystem::MakeDirHost(const std::string& host_path) {
  std::string path = Absolute(host_path);
  std::lock_guard lock(disk_->mu);
  if (disk_->dirs.count(path) != 0 || disk_->files.count(path) != 0) {
    return StatusFromDosCode(dos::kFileExists, "exists", path);
  }
  if (disk_->dirs.count(ParentOf(path)) == 0) {
    return StatusFromDosCode(dos::kPathNotFound, "path not found", path);
  }
  disk_->dirs[path] = UnixNowNs();
  return Status::Ok();
}

Status MemoryFileSystem::SetModifiedTimeHost(const std::string& host_path, int64_t mtime_ns) {
  std::string path = Absolute(host_path);
  std::lock_guard lock(disk_->mu);
  if (auto d = disk_->dirs.find(path); d != disk_->dirs.end()) {
    d->second = mtime_ns;
    return Status::Ok();
  }
  auto it = disk_->files.find(path);
  if (it == disk_->files.end()) {
    return disk_->Missing(path);
  }
  it->second->mtime_ns = mtime_ns;
  return Status::Ok();
}

// The path is ignored; capacity applies to the whole disk.
Result<uint64_t> MemoryFileSystem::DiskFreeHost(const std::string& /*path*/) {
  std::lock_guard lock(disk_->mu);
  return disk_->Room();
}

std::optional<std::string> MemoryFileSystem::DriveDirectory(char letter) {
  std::lock_guard lock(disk_->mu);
  auto it = disk_->drives.find(letter);
  return it == disk_->drives.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// Sets a file's contents directly, bypassing share modes, open counts and capacity. An existing
// node is refilled in place, so handles already open on it see the new bytes.
Status MemoryFileSystem::PutFile(std::string_view name, std::string_view bytes) {
  std::string path = Absolute(HostPath(name));
  std::lock_guard lock(disk_->mu);
  if (disk_->dirs.count(ParentOf(path)) == 0 || disk_->dirs.count(path) != 0) {
    return StatusFromDosCode(dos::kPathNotFound, "path not found", path);
  }
  auto& node = disk_->files[path];
  if (!node) {
    node = std::make_shared<MemoryNode>();
  }
  const auto* begin = reinterpret_cast<const std::byte*>(bytes.data());
  node->data.assign(begin, begin + bytes.size());
  node->mtime_ns = UnixNowNs();
  return Status::Ok();
}

Result<std::string> MemoryFileSystem::GetFile(std::string_view name) {
  std::string path = Absolute(HostPath(name));
  std::lock_guard lock(disk_->mu);
  auto it = disk_->files.find(path);
  if (it == disk_->files.end()) {
    return disk_->Missing(path);
  }
  const auto& data = it->second->data;
  return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

Status MemoryFileSystem::SetReadOnly(std::string_view name, bool read_only) {
  std::string path = Absolute(HostPath(name));
  std::lock_guard lock(disk_->mu);
  auto it = disk_->files.find(path);
  if (it == disk_->files.end()) {
    return disk_->Missing(path);
  }
  it->second->read_only = read_only;
  return Status::Ok();
}

Status MemoryFileSystem::SetCurrentDirectory(std::string_view name) {
  std::string path = Absolute(HostPath(name));
  std::lock_guard lock(disk_->mu);
  if (disk_->dirs.count(path) == 0) {
    return StatusFromDosCode(dos::kPathNotFound, "path not found", path);
  }
  cwd_ = path;
  return Status::Ok();
}

void MemoryFileSystem::SetDriveDirectory(char letter, std::string host_dir) {
  std::lock_guard lock(disk_->mu);
  // Only a to z are folded, so 'c' and 'C' name one drive; other characters are stored as given.
  char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
  disk_->drives[upper] = std::move(host_dir);
}

void MemoryFileSystem::FailNthWrite(int n) {
  std::lock_guard lock(disk_->mu);
  // Zero or a negative n turns the write fault off.
  disk_->writes_until_fault = n > 0 ? n : 0;
}

void MemoryFileSystem::SetCapacity(std::optional<uint64_t> bytes) {
  std::lock_guard lock(disk_->mu);
  // nullopt removes the limit, and Room then reports kUnlimitedFree.
  disk_->capacity = bytes;
}

// Faults accumulate and ReadAt checks them in the order added. They last until ClearFaults or
// until the file is deleted.
Status MemoryFileSystem::InjectReadFault(std::string_view name, uint64_t offset, ReadFault fault) {
  std::string path = Absolute(HostPath(name));
  std::lock_guard lock(disk_->mu);
  auto it = disk_->files.find(path);
  if (it == disk_->files.end()) {
    return disk_->Missing(path);
  }
  disk_->read_faults.push_back({it->second, offset, fault});
  return Status::Ok();
}

void MemoryFileSystem::ClearFaults() {
  std::lock_guard lock(disk_->mu);
  disk_->writes_until_fault = 0;
  // Resetting capacity counts as clearing a fault, so the disk becomes unlimited again.
  disk_->capacity.reset();
  disk_->read_faults.clear();
}

}  // namespace tavix::rt::os
