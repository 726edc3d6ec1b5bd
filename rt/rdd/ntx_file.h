// An open NTX file: its header, a cache of its pages, and the locks and header checks that
// let several stations share it. Work on the file happens inside a read or a write scope:
//  - shared file: the scope takes the index lock (1,000,000,000, one byte; shared and
//    waiting for reads, exclusive and waiting for writes), re-reads header bytes 0-11 and
//    drops every cached page when signature, version, root or first free page changed;
//  - exclusive file: no lock and no re-read (nobody else has the file open).
// A write scope collects the pages it changes; Commit writes them, the pages the scope took
// for new content first (nothing on disk points to them yet), then the changed ones, then
// header bytes 0-11 with the version raised by one, and only then lets the lock go: a kill
// in between leaves the new pages unreached, or a tree the checker finds damaged, never a
// parent or header pointing at a page not yet written. A failed write scope writes nothing
// and forgets what it changed.
// Every page is checked (CheckNtxPage) when it is read. Single-threaded.
#ifndef TAVIX_RT_RDD_NTX_FILE_H_
#define TAVIX_RT_RDD_NTX_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rt/base/status.h"
#include "rt/os/file.h"
#include "rt/rdd/ntx_page.h"

namespace tavix::rt::rdd {

class NtxFile {
 public:
  // Pages kept between scopes; past this the cache starts afresh (a walk reads each leaf
  // once anyway, and the branch pages are soon back).
  static constexpr size_t kMaxCachedPages = 16384;

  // Opens an existing index file and checks its header. `shared` opens it deny-none and
  // turns on locking; otherwise it is opened exclusively. Open failures keep their kinds
  // (kNotFound, kSharingViolation ...), with the file named.
  static base::Result<std::unique_ptr<NtxFile>> Open(os::FileSystem& fs, std::string_view name,
                                                     bool shared, bool read_only);
  // The index in `file`, an open File (a rewrite's new file), named `name`; the header is
  // read and checked as by Open.
  static base::Result<std::unique_ptr<NtxFile>> Adopt(std::string name,
                                                      std::unique_ptr<os::File> file, bool shared,
                                                      bool read_only);

  ~NtxFile();
  NtxFile(const NtxFile&) = delete;
  NtxFile& operator=(const NtxFile&) = delete;

  const std::string& name() const { return name_; }
  const NtxHeader& header() const { return header_; }
  const NtxLayout& layout() const { return layout_; }
  bool shared() const { return shared_; }
  bool read_only() const { return read_only_; }
  os::File& file() { return *file_; }

  // Changes whenever cached pages may no longer say what they said: another station changed
  // the file, or this one did. Positions remembered under an older value must be found again.
  uint64_t generation() const { return generation_; }

  // Scopes. Read and write scopes do not nest.
  base::Status BeginRead() {
    // An exclusive file has nothing to lock or check: only the cache may need trimming.
    if (!shared_ && cache_.size() <= kMaxCachedPages) {
      return base::Status::Ok();
    }
    return BeginSharedRead();
  }
  void EndRead();
  base::Status BeginWrite();
  // Writes the changed pages and the header prefix (version + 1), then unlocks. Nothing is
  // written when nothing changed.
  base::Status Commit();
  // Ends a write scope without writing; the changes are forgotten.
  void Abort();

  // The page at `offset`, read (or found in the cache) and checked. The bytes stay valid
  // until the scope ends or the page is changed through MutablePage().
  base::Result<NtxPage> Page(uint32_t offset);
  // The page the last Page() call gave when it is `offset`, else null: a quick look for
  // steps that stay on one page, to be read only. Same validity as Page().
  NtxPageBytes* LastPage(uint32_t offset) const {
    return offset == last_offset_ ? last_page_ : nullptr;
  }
  // The same page for changing; it will be written at Commit. REQUIRES: a write scope.
  base::Result<NtxPage> MutablePage(uint32_t offset);
  // A page for new content: the first free page (the list advances) or a new page at the
  // end of the file, initialised fresh. REQUIRES: a write scope.
  base::Result<uint32_t> AllocatePage();
  // Puts a page on the free list (key count 0, item 0's child = the old first free page).
  base::Status FreePage(uint32_t offset);
  void SetRoot(uint32_t offset);

  // Re-reads and checks the header and forgets every cached page.
  base::Status Reload();

 private:
  NtxFile(std::string name, std::unique_ptr<os::File> file, bool shared, bool read_only);
  base::Status LoadHeader();
  base::Status CheckHeader();
  base::Status Lock(os::LockMode mode);
  void Unlock();
  void DropCache();
  base::Result<NtxPageBytes*> Fetch(uint32_t offset);
  base::Status BeginSharedRead();
  NtxPageBytes* Keep(uint32_t offset, std::span<const uint8_t> bytes);
  // Forgets the page the last Fetch() found (any change to the cache's entries).
  void Forget() { last_page_ = nullptr; }
  base::Result<uint32_t> TakeFreePage();
  base::Status CheckFreeChain();
  base::Status ReadExactly(uint64_t offset, std::span<uint8_t> out);
  base::Status WritePages(const std::vector<uint32_t>& pages);

  std::string name_;
  std::unique_ptr<os::File> file_;
  bool shared_;
  bool read_only_;
  NtxHeader header_;
  NtxLayout layout_;
  uint64_t file_size_ = 0;
  uint64_t generation_ = 1;
  bool locked_ = false;
  bool writing_ = false;
  bool header_changed_ = false;
  bool free_chain_valid_ = false;  // the free list was walked since the header was read
  std::unordered_map<uint32_t, std::unique_ptr<NtxPageBytes>> cache_;
  std::vector<uint32_t> dirty_;        // pages changed in this write scope
  std::vector<uint32_t> fresh_;        // ... of which these were taken for new content
  uint32_t last_offset_ = 0;           // the page the last Fetch() found ...
  NtxPageBytes* last_page_ = nullptr;  // ... and its bytes in the cache (null: none)
  uint64_t read_end_ = 0;              // the end of the last read of pages
  std::vector<uint8_t> read_buf_;      // pages as read from the file
};

// A read or write scope held for as long as the object lives: it ends on every way out,
// an exception thrown by an error handler included (a write scope not committed writes
// nothing).
class NtxScope {
 public:
  enum class Kind { kRead, kWrite };
  NtxScope(NtxFile& file, Kind kind) : file_(file), kind_(kind) {}
  ~NtxScope() { End(); }
  NtxScope(const NtxScope&) = delete;
  NtxScope& operator=(const NtxScope&) = delete;

  base::Status Begin() {
    base::Status s = kind_ == Kind::kRead ? file_.BeginRead() : file_.BeginWrite();
    active_ = s.ok();
    return s;
  }
  // Writes a write scope's changes (see NtxFile::Commit) and ends the scope.
  base::Status Commit() {
    active_ = false;
    return kind_ == Kind::kWrite ? file_.Commit() : (file_.EndRead(), base::Status::Ok());
  }
  void End() {
    if (active_) {
      active_ = false;
      if (kind_ == Kind::kRead) {
        file_.EndRead();
      } else {
        file_.Abort();
      }
    }
  }

 private:
  NtxFile& file_;
  Kind kind_;
  bool active_ = false;
};

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_NTX_FILE_H_
