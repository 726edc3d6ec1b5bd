// Whole-file rewrites that a kill or a power loss cannot leave half done. The new content is
// written to a temporary file in the target's directory (the target's name + ".tvxnew"),
// forced to the disk, and renamed over the target, whose directory is then forced to the disk
// too. Until the rename the old file is untouched; after it the new one is complete. A
// process killed in between leaves at most the temporary file, which the next rewrite of the
// same target empties and reuses.
//
// A rewrite needs the target to itself. The caller either holds it open exclusively (and says
// so), or Begin opens it exclusively and holds it until the end; the temporary file is open
// exclusively from its creation. At the rename the name passes from one exclusive holder to
// the other, so no other station can open the file in between. After the commit the File of
// the temporary file is the target's: the caller goes on with it and closes the old one.
//
// Several files that belong together (a table, its memo file and its indexes) are replaced
// together through a journal: once every temporary file is complete and on the disk, the list
// of renames is written to the journal file and forced to the disk, the renames are made, and
// the journal is deleted. A journal left behind means the renames were interrupted: the files
// are a mix of old and new until FinishInterrupted() makes the remaining renames (every
// temporary file it names is complete, so going forward is always right).
//
//   auto rw = FileRewrite::Begin(fs, "CLIENTI.NTX", &old_file);  // or nullptr
//   ... write the whole new content through (*rw)->file() ...
//   TAVIX_RETURN_IF_ERROR((*rw)->Commit());
//   std::unique_ptr<File> now = (*rw)->TakeFile();  // CLIENTI.NTX, the new content
//
// Not thread-safe; one rewrite of a target at a time (the exclusive opens see to that between
// processes).
#ifndef TAVIX_RT_OS_FILE_REWRITE_H_
#define TAVIX_RT_OS_FILE_REWRITE_H_

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "rt/base/status.h"
#include "rt/os/file.h"

namespace tavix::rt::os {

class FileRewrite {
 public:
  // What the temporary file's name adds to the target's.
  static constexpr std::string_view kTempSuffix = ".tvxnew";

  // Starts a rewrite of `target` (an xBase name; the file need not exist). `held` is the
  // caller's File on the target, open exclusively, or null: then an existing target is
  // opened exclusively here and held until the rewrite ends (kSharingViolation when anyone
  // has it open). The temporary file is created empty (a leftover one is emptied), open
  // read-write and exclusively.
  static base::Result<std::unique_ptr<FileRewrite>> Begin(FileSystem& fs, std::string_view target,
                                                          const File* held);

  // Not committed: the temporary file is closed (unless taken) and deleted, unless a journal
  // names it (CommitTogether failed half-way: FinishInterrupted needs it).
  ~FileRewrite();
  FileRewrite(const FileRewrite&) = delete;
  FileRewrite& operator=(const FileRewrite&) = delete;

  // The temporary file, for the new content (after the commit: the target).
  File& file() { return *file_; }
  // Hands the File over to the caller, who keeps it open until the rewrite is committed or
  // ended (an open temporary file cannot be deleted). After the commit its path is the
  // target's.
  std::unique_ptr<File> TakeFile() { return std::move(owned_); }

  // Forces the temporary file to the disk, renames it over the target, forces the directory.
  // On failure before the rename nothing changed; committed() says whether the rename was
  // made (a failed directory sync after it still leaves the new file in place).
  base::Status Commit();
  bool committed() const { return committed_; }

  // The host paths of the target and of the temporary file.
  const std::string& target_path() const { return target_; }
  const std::string& temp_path() const { return temp_; }

  // Commits `rewrites` together through the journal file `journal` (an xBase name; a file
  // that must not exist), renaming in the order given. A single rewrite is committed alone,
  // without a journal. On failure before the first rename nothing changed and the journal is
  // gone; a failure after it leaves the journal for FinishInterrupted(). Each rewrite's
  // committed() tells where it stands.
  static base::Status CommitTogether(FileSystem& fs, std::string_view journal,
                                     std::span<FileRewrite* const> rewrites);

  // Finishes what an interrupted CommitTogether() left: a journal written to its end has
  // its remaining renames made (each target held exclusively for it: kSharingViolation when
  // another program has one open), a journal cut short (the process died while writing it,
  // before any rename) has its temporary files deleted; then the journal goes. No journal:
  // nothing to do.
  static base::Status FinishInterrupted(FileSystem& fs, std::string_view journal);

 private:
  FileRewrite(FileSystem& fs, std::string target, std::string temp, std::unique_ptr<File> file,
              std::unique_ptr<File> hold)
      : fs_(fs),
        target_(std::move(target)),
        temp_(std::move(temp)),
        owned_(std::move(file)),
        hold_(std::move(hold)) {
    file_ = owned_.get();
  }
  // The rename and what follows it; the temporary file is already on the disk.
  base::Status Rename();

  FileSystem& fs_;
  std::string target_;
  std::string temp_;
  std::unique_ptr<File> owned_;  // the temporary file until the caller takes it
  File* file_ = nullptr;         // the temporary file, taken or not
  std::unique_ptr<File> hold_;   // the target, when Begin opened it
  bool committed_ = false;
  bool journaled_ = false;  // a journal names the temporary file
};

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_FILE_REWRITE_H_
