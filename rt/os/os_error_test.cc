/*
 * Checks that StatusFromErrno carries an errno through to the DOS code and error kind, and keeps
 * the file and offset. Also checks that NoteOutcome leaves the last OS error in place across a
 * later success, while the last file error is reset.
 */
#include "rt/os/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tavix::rt::os {
namespace {

using base::ErrorKind;
using base::Status;

TEST(OsErrorTest, ErrnoBecomesDosCodeAndKind) {
  struct Case {
    int err;
    int dos;
    ErrorKind kind;
  };
  // Each case also passes the file "/x/f.dbf" and offset 7, so the loop checks that both survive
  // every mapping.
  const Case cases[] = {
      {ENOENT, 2, ErrorKind::kNotFound},
      {ENOTDIR, 3, ErrorKind::kNotFound},
      {EMFILE, 4, ErrorKind::kIo},
      {EACCES, 5, ErrorKind::kAccessDenied},
      {EROFS, 5, ErrorKind::kAccessDenied},
      {EBADF, 6, ErrorKind::kInvalidArgument},
      {EBUSY, 32, ErrorKind::kSharingViolation},
      {EAGAIN, 33, ErrorKind::kLockRefused},
      {EEXIST, 80, ErrorKind::kExists},
      {ENOSPC, 112, ErrorKind::kIo},
      {EDQUOT, 112, ErrorKind::kIo},
      {EXDEV, 17, ErrorKind::kIo},
      {EIO, 31, ErrorKind::kIo},
  };
  for (const Case& c : cases) {
    Status s = StatusFromErrno(c.err, "open", "/x/f.dbf", 7);
    EXPECT_EQ(s.os_code(), c.dos) << c.err;
    EXPECT_EQ(s.kind(), c.kind) << c.err;
    EXPECT_EQ(s.file(), "/x/f.dbf");
    EXPECT_EQ(s.offset(), std::optional<uint64_t>(7));
  }
}

TEST(OsErrorTest, DosErrorSurvivesLaterSuccess) {
  SetLastOsError(0);
  EXPECT_EQ(NoteOutcome(StatusFromDosCode(32, "refused", "T.DBF")), 32);
  EXPECT_EQ(LastFileError(), 32);
  EXPECT_EQ(NoteOutcome(Status::Ok()), 0);
  EXPECT_EQ(LastFileError(), 0);
  EXPECT_EQ(LastOsError(), 32);  // a log line written after a refused open keeps the code
  // A failed status from outside the errno path still sets both values, here to 31.
  EXPECT_EQ(NoteOutcome(Status::Corrupt("T.DBF", "bad header")), 31);
  EXPECT_EQ(LastOsError(), 31);
}

}  // namespace
}  // namespace tavix::rt::os
