/*
 * Implements the FileRewrite flow: Begin creates the temporary file (target path plus kTempSuffix)
 * and, when the caller holds nothing, holds an existing target exclusively. Commit syncs the
 * temporary file, replaces the target through Rename and syncs the directory. CommitTogether syncs
 * every temporary file and its directory, then writes and syncs a journal of temporary/target
 * pairs. It sets journaled_ so no destructor deletes a named temporary, then renames in order and
 * deletes the journal. FinishInterrupted reads a journal left by a crash and either completes its
 * renames or deletes its temporaries.
 */
#include "rt/os/file_rewrite.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "rt/os/os_error.h"
#include "rt/os/path.h"

namespace tavix::rt::os {

using base::Result;
using base::Status;

namespace {

// The journal: this line, one "temporary<TAB>target" line per rename, and kJournalEnd.
constexpr std::string_view kJournalHead = "TAVIX rewrite journal";
// FinishInterrupted goes forward only when it reads this line; a journal without it counts as cut
// short.
constexpr std::string_view kJournalEnd = "end";

// Held so that no other station can open the target while its name passes to the temporary file;
// kMustExist fits because the target is opened only after StatHost found it.
constexpr OpenOptions kHoldTarget{Access::kReadOnly, Share::kExclusive, Disposition::kMustExist};
// kCreateOrTruncate empties a temporary file left by a killed process instead of failing on it.
constexpr OpenOptions kNewTemp{Access::kReadWrite, Share::kExclusive,
                               Disposition::kCreateOrTruncate};

// The directory of a host path, for syncing it ("." for a bare name).
std::string DirOf(const std::string& host_path) {
  std::string dir = SplitDirAndName(host_path).dir;
  // Drops a trailing separator but keeps a lone "/", so a file at the root syncs the root; equal
  // directories then compare equal in JournalEntry and collapse in the dirs sets.
  if (dir.size() > 1 && dir.back() == '/') {
    dir.pop_back();
  }
  return dir.empty() ? "." : dir;
}

// A path as the journal in `journal_dir` records it: the bare name beside the journal,
// otherwise the whole path from the root.
std::string JournalEntry(FileSystem& fs, const std::string& host_path,
                         const std::string& journal_dir) {
  // With the journal in "/data", "/data/T.DBF.tvxnew" is written as "T.DBF.tvxnew".
  if (DirOf(host_path) == journal_dir) {
    return SplitDirAndName(host_path).name;
  }
  // Any other path is written absolute, so it contains a '/' and FromJournal leaves it as it is.
  return host_path.front() == '/' ? host_path : JoinPath(fs.CurrentDirectory(), host_path);
}

std::string FromJournal(const std::string& entry, const std::string& journal_dir) {
  // A bare name is resolved against the journal's own directory, so reading it back does not
  // depend on the current directory.
  return entry.find('/') == std::string::npos ? JoinPath(journal_dir, entry) : entry;
}

}  // namespace

Result<std::unique_ptr<FileRewrite>> FileRewrite::Begin(FileSystem& fs, std::string_view target,
                                                        const File* held) {
  std::string target_path = fs.HostPath(target);
  // An empty path or one ending in '/' names no file.
  if (target_path.empty() || target_path.back() == '/') {
    return StatusFromDosCode(dos_more::kInvalidParameter, "no file name to rewrite", target_path);
  }
  std::unique_ptr<File> hold;
  // A caller's `held` File already keeps the target exclusive; a target that does not exist yet
  // needs no hold.
  if (held == nullptr && fs.StatHost(target_path).ok()) {
    TAVIX_ASSIGN_OR_RETURN(std::unique_ptr<File> h, fs.OpenHost(target_path, kHoldTarget));
    hold = std::move(h);
  }
  // The temporary file sits beside the target, so the rename stays within one directory.
  std::string temp_path = target_path + std::string(kTempSuffix);
  TAVIX_ASSIGN_OR_RETURN(std::unique_ptr<File> temp, fs.OpenHost(temp_path, kNewTemp));
  return std::unique_ptr<FileRewrite>(new FileRewrite(
      fs, std::move(target_path), std::move(temp_path), std::move(temp), std::move(hold)));
}

FileRewrite::~FileRewrite() {
  // After the rename the temporary name no longer exists; once journaled, FinishInterrupted needs
  // the temporary, so nothing is deleted.
  if (committed_ || journaled_) {
    return;
  }
  // The temporary File is closed before the delete; if the caller took it through TakeFile and
  // still has it open, the delete is refused.
  owned_.reset();
  hold_.reset();
  if (fs_.StatHost(temp_).ok()) {
    (void)fs_.DeleteHost(temp_);  // refused while the caller still has it open: left over
  }
}

Status FileRewrite::Rename() {
  TAVIX_RETURN_IF_ERROR(fs_.ReplaceHost(temp_, target_));
  // Set only after ReplaceHost succeeds, so a failed rename leaves committed() false.
  committed_ = true;
  std::string& path = file_->path_;
  // "/data/T.DBF.tvxnew" becomes "/data/T.DBF", so the taken File reports the target's path.
  if (path.size() >= kTempSuffix.size() &&
      std::string_view(path).substr(path.size() - kTempSuffix.size()) == kTempSuffix) {
    path.resize(path.size() - kTempSuffix.size());
  }
  hold_.reset();  // the old file, now without a name
  return Status::Ok();
}

Status FileRewrite::Commit() {
  // A repeated Commit, or one after CommitTogether already renamed this rewrite, does nothing.
  if (committed_) {
    return Status::Ok();
  }
  // The content is forced to the disk before the rename, so the target name never reaches the disk
  // pointing at incomplete data.
  TAVIX_RETURN_IF_ERROR(file_->Sync());
  TAVIX_RETURN_IF_ERROR(Rename());
  return fs_.SyncDirectoryHost(DirOf(target_));
}

Status FileRewrite::CommitTogether(FileSystem& fs, std::string_view journal,
                                   std::span<FileRewrite* const> rewrites) {
  if (rewrites.size() == 1) {
    return rewrites[0]->Commit();
  }
  if (rewrites.empty()) {
    return Status::Ok();
  }
  const std::string journal_path = fs.HostPath(journal);
  const std::string journal_dir = DirOf(journal_path);
  std::string text = std::string(kJournalHead) + "\n";
  std::set<std::string> dirs;
  for (FileRewrite* rw : rewrites) {
    for (const std::string* p : {&rw->temp_, &rw->target_}) {
      // A tab or line end would break the "temporary<TAB>target" line format that
      // FinishInterrupted parses.
      if (p->find_first_of("\t\n") != std::string::npos) {
        return StatusFromDosCode(dos_more::kInvalidParameter,
                                 "a file name with a tab or a line end cannot be rewritten", *p);
      }
    }
    TAVIX_RETURN_IF_ERROR(rw->file_->Sync());
    dirs.insert(DirOf(rw->temp_));
    text += JournalEntry(fs, rw->temp_, journal_dir) + "\t" +
            JournalEntry(fs, rw->target_, journal_dir) + "\n";
  }
  text += std::string(kJournalEnd) + "\n";
  // The temporary files' names reach the disk before the journal that names them.
  for (const std::string& dir : dirs) {
    TAVIX_RETURN_IF_ERROR(fs.SyncDirectoryHost(dir));
  }
  {
    // kCreateNew fails on an existing journal instead of overwriting one that an unfinished group
    // still needs.
    TAVIX_ASSIGN_OR_RETURN(std::unique_ptr<File> j,
                           fs.OpenHost(journal_path, {Access::kReadWrite, Share::kExclusive,
                                                      Disposition::kCreateNew}));
    Status s = j->WriteAt(0, std::as_bytes(std::span(text)));
    if (s.ok()) {
      s = j->Sync();
    }
    j.reset();
    if (s.ok()) {
      s = fs.SyncDirectoryHost(journal_dir);
    }
    // On any failure the journal is deleted; the rewrites are not yet journaled, so their
    // destructors delete the temporaries.
    if (!s.ok()) {
      (void)fs.DeleteHost(journal_path);
      return s;
    }
  }
  // Set before the first rename: from here a failure leaves the journal, and the temporaries it
  // names must survive their destructors.
  for (FileRewrite* rw : rewrites) {
    rw->journaled_ = true;
  }
  for (FileRewrite* rw : rewrites) {
    TAVIX_RETURN_IF_ERROR(rw->Rename());
    dirs.insert(DirOf(rw->target_));
  }
  for (const std::string& dir : dirs) {
    TAVIX_RETURN_IF_ERROR(fs.SyncDirectoryHost(dir));
  }
  // The journal is deleted only after every rename and directory sync, so a crash before this
  // leaves it for FinishInterrupted.
  TAVIX_RETURN_IF_ERROR(fs.DeleteHost(journal_path));
  return fs.SyncDirectoryHost(journal_dir);
}

Status FileRewrite::FinishInterrupted(FileSystem& fs, std::string_view journal) {
  const std::string journal_path = fs.HostPath(journal);
  // No journal means no group was interrupted.
  if (!fs.StatHost(journal_path).ok()) {
    return Status::Ok();
  }
  const std::string journal_dir = DirOf(journal_path);
  std::string text;
  {
    TAVIX_ASSIGN_OR_RETURN(
        std::unique_ptr<File> j,
        fs.OpenHost(journal_path, {Access::kReadOnly, Share::kExclusive, Disposition::kMustExist}));
    TAVIX_ASSIGN_OR_RETURN(uint64_t size, j->Size());
    // At most the first 1 MiB (1 << 20 bytes) is read.
    text.resize(static_cast<size_t>(std::min<uint64_t>(size, 1 << 20)));
    TAVIX_ASSIGN_OR_RETURN(size_t n, j->ReadAt(0, std::as_writable_bytes(std::span(text))));
    text.resize(n);
  }
  std::vector<std::pair<std::string, std::string>> renames;  // temporary, target
  bool complete = false;
  size_t line_no = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      break;  // a last line without its end: cut short
    }
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // The first line must be kJournalHead; any other first line is refused as corrupt.
    if (line_no++ == 0) {
      if (line != kJournalHead) {
        return Status::Corrupt(journal_path, "not a rewrite journal", 0);
      }
    } else if (line == kJournalEnd) {
      complete = true;
      break;
    } else if (size_t tab = line.find('\t'); tab != std::string::npos) {
      renames.emplace_back(FromJournal(line.substr(0, tab), journal_dir),
                           FromJournal(line.substr(tab + 1), journal_dir));
    } else {
      // `at` has already moved past the line, so the reported offset is the start of the next
      // line.
      return Status::Corrupt(journal_path, "damaged line " + std::to_string(line_no), at);
    }
  }
  std::set<std::string> dirs{journal_dir};
  for (const auto& [temp, target] : renames) {
    // A temporary that no longer exists was renamed before the crash, so a complete journal with
    // every temporary gone only needs its syncs and delete.
    if (!fs.StatHost(temp).ok()) {
      continue;  // renamed already
    }
    // CommitTogether renames nothing until the whole journal is on the disk, so a cut-short
    // journal means every target is still old and its temporaries can go.
    if (!complete) {
      TAVIX_RETURN_IF_ERROR(fs.DeleteHost(temp));
      continue;
    }
    std::unique_ptr<File> hold;
    // The exclusive hold makes the replace fail with kSharingViolation while another station has
    // the target open, leaving the journal for a later try.
    if (fs.StatHost(target).ok()) {
      TAVIX_ASSIGN_OR_RETURN(std::unique_ptr<File> h, fs.OpenHost(target, kHoldTarget));
      hold = std::move(h);
    }
    TAVIX_RETURN_IF_ERROR(fs.ReplaceHost(temp, target));
    dirs.insert(DirOf(target));
  }
  for (const std::string& dir : dirs) {
    TAVIX_RETURN_IF_ERROR(fs.SyncDirectoryHost(dir));
  }
  // The journal goes last, after all directories are synced.
  TAVIX_RETURN_IF_ERROR(fs.DeleteHost(journal_path));
  return fs.SyncDirectoryHost(journal_dir);
}

}  // namespace tavix::rt::os
