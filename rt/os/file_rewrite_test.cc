// Whole-file rewrites on the in-memory disk: the old file stays whole until the rename, the
// calls reach the disk in the order that makes a kill harmless, and an interrupted group of
// renames is finished from its journal.
#include "rt/os/file_rewrite.h"

#include <gtest/gtest.h>

#include "rt/os/memory_fs.h"

namespace tavix::rt::os {
namespace {

using base::ErrorKind;
using base::Status;

constexpr OpenOptions kExclusive{Access::kReadWrite, Share::kExclusive, Disposition::kMustExist};
constexpr OpenOptions kShared{Access::kReadWrite, Share::kShared, Disposition::kMustExist};

std::string ReadAll(File& f) {
  std::string s(static_cast<size_t>(*f.Size()), '\0');
  EXPECT_TRUE(f.ReadAt(0, std::as_writable_bytes(std::span(s))).ok());
  return s;
}

void Write(File& f, std::string_view text) {
  ASSERT_TRUE(f.WriteAt(0, std::as_bytes(std::span(text))).ok());
}

class FileRewriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs_.MakeDir("/data").ok());
    ASSERT_TRUE(fs_.SetCurrentDirectory("/data").ok());
    ASSERT_TRUE(fs_.PutFile("T.DBF", "old table").ok());
    ASSERT_TRUE(fs_.PutFile("T.DBT", "old memo").ok());
  }
  bool Exists(std::string_view name) { return fs_.Stat(name).ok(); }
  // A whole rewrite of `target` to `text`, committed.
  void Rewrite(std::string_view target, std::string_view text) {
    auto rw = FileRewrite::Begin(fs_, target, nullptr);
    ASSERT_TRUE(rw.ok()) << rw.status().ToString();
    Write((*rw)->file(), text);
    ASSERT_TRUE((*rw)->Commit().ok());
    EXPECT_EQ(*fs_.GetFile(target), text);
  }

  MemoryFileSystem fs_;
};

TEST_F(FileRewriteTest, OldContentStaysUntilTheRenameThenTheNewFileGoesOn) {
  auto old = fs_.Open("t.dbf", kExclusive);  // any letter case finds the file
  ASSERT_TRUE(old.ok());
  auto rw = FileRewrite::Begin(fs_, "t.dbf", old->get());
  ASSERT_TRUE(rw.ok()) << rw.status().ToString();
  EXPECT_EQ((*rw)->temp_path(), "T.DBF.tvxnew");
  Write((*rw)->file(), "new table");
  EXPECT_EQ(*fs_.GetFile("T.DBF"), "old table");
  fs_.StartOperationLog();
  ASSERT_TRUE((*rw)->Commit().ok());
  EXPECT_EQ(fs_.TakeOperationLog(),
            (std::vector<std::string>{"sync /data/T.DBF.tvxnew",
                                      "rename /data/T.DBF.tvxnew /data/T.DBF", "syncdir /data"}));
  EXPECT_TRUE((*rw)->committed());
  std::unique_ptr<File> now = (*rw)->TakeFile();
  EXPECT_EQ(now->path(), "/data/T.DBF");
  EXPECT_EQ(ReadAll(*now), "new table");
  EXPECT_EQ(ReadAll(**old), "old table");  // the old file lives on, nameless, until closed
  EXPECT_EQ(*fs_.GetFile("T.DBF"), "new table");
  EXPECT_FALSE(Exists("T.DBF.tvxnew"));
  // The new file is held exclusively: nobody else gets it.
  auto other = fs_.NewStation();
  EXPECT_EQ(other->Open("/data/T.DBF", kShared).status().kind(), ErrorKind::kSharingViolation);
}

TEST_F(FileRewriteTest, ARewriteEndedWithoutCommitLeavesTheOldFileAndNoTemporary) {
  {
    auto rw = FileRewrite::Begin(fs_, "T.DBF", nullptr);
    ASSERT_TRUE(rw.ok());
    Write((*rw)->file(), "half");
  }
  EXPECT_EQ(*fs_.GetFile("T.DBF"), "old table");
  EXPECT_FALSE(Exists("T.DBF.tvxnew"));
  // A temporary file left by a killed process is emptied and used again.
  ASSERT_TRUE(fs_.PutFile("T.DBF.tvxnew", "leftover from a kill").ok());
  Rewrite("T.DBF", "new");
}

TEST_F(FileRewriteTest, ATargetOpenElsewhereIsRefusedAndANewOneIsCreated) {
  auto other = fs_.NewStation();
  auto theirs = other->Open("/data/T.DBF", kShared);
  ASSERT_TRUE(theirs.ok());
  EXPECT_EQ(FileRewrite::Begin(fs_, "T.DBF", nullptr).status().kind(),
            ErrorKind::kSharingViolation);
  EXPECT_FALSE(Exists("T.DBF.tvxnew"));
  Rewrite("NEW.NTX", "index");
}

TEST_F(FileRewriteTest, FilesCommittedTogetherGoThroughAJournal) {
  ASSERT_TRUE(fs_.MakeDir("/other").ok());
  ASSERT_TRUE(fs_.PutFile("/other/X.NTX", "old index").ok());
  auto dbt = FileRewrite::Begin(fs_, "T.DBT", nullptr);
  auto dbf = FileRewrite::Begin(fs_, "T.DBF", nullptr);
  auto ntx = FileRewrite::Begin(fs_, "/other/X.NTX", nullptr);
  ASSERT_TRUE(dbt.ok() && dbf.ok() && ntx.ok());
  Write((*dbt)->file(), "new memo");
  Write((*dbf)->file(), "new table");
  Write((*ntx)->file(), "new index");
  fs_.StartOperationLog();
  std::vector<FileRewrite*> all{dbt->get(), dbf->get(), ntx->get()};
  ASSERT_TRUE(FileRewrite::CommitTogether(fs_, "T.JNL", all).ok());
  std::vector<std::string> log = fs_.TakeOperationLog();
  std::vector<std::string> calls;
  for (const std::string& line : log) {
    calls.push_back(line.substr(0, line.find(' ')) +
                    (line.starts_with("write") ? "" : line.substr(line.find(' '))));
  }
  EXPECT_EQ(calls,
            (std::vector<std::string>{
                "sync /data/T.DBT.tvxnew", "sync /data/T.DBF.tvxnew", "sync /other/X.NTX.tvxnew",
                "syncdir /data", "syncdir /other", "create /data/T.JNL", "write",
                "sync /data/T.JNL", "syncdir /data", "rename /data/T.DBT.tvxnew /data/T.DBT",
                "rename /data/T.DBF.tvxnew /data/T.DBF", "rename /other/X.NTX.tvxnew /other/X.NTX",
                "syncdir /data", "syncdir /other", "delete /data/T.JNL", "syncdir /data"}));
  EXPECT_EQ(*fs_.GetFile("T.DBT"), "new memo");
  EXPECT_EQ(*fs_.GetFile("T.DBF"), "new table");
  EXPECT_EQ(*fs_.GetFile("/other/X.NTX"), "new index");
  EXPECT_FALSE(Exists("T.JNL"));
}

// What a kill leaves, finished: a whole journal goes forward (renames not yet made are made),
// a journal cut short while it was written goes back (no rename was made yet).
TEST_F(FileRewriteTest, AnInterruptedJournalIsFinished) {
  struct Case {
    const char* journal;
    const char* table;  // T.DBF afterwards
    const char* memo;   // T.DBT afterwards
  };
  const Case cases[] = {
      {"TAVIX rewrite journal\nT.DBT.tvxnew\tT.DBT\nT.DBF.tvxnew\tT.DBF\nend\n", "new table",
       "new memo"},
      {"TAVIX rewrite journal\nT.DBT.tvxnew\tT.DBT\nT.DB", "old table", "old memo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.journal);
    ASSERT_TRUE(fs_.PutFile("T.DBF", "old table").ok());
    ASSERT_TRUE(fs_.PutFile("T.DBT", "old memo").ok());
    ASSERT_TRUE(fs_.PutFile("T.DBF.tvxnew", "new table").ok());
    ASSERT_TRUE(fs_.PutFile("T.DBT.tvxnew", "new memo").ok());
    ASSERT_TRUE(fs_.PutFile("T.JNL", c.journal).ok());
    if (std::string_view(c.journal).ends_with("end\n")) {
      ASSERT_TRUE(fs_.Rename("T.DBT.tvxnew", "x").ok());  // the first rename was made
      ASSERT_TRUE(fs_.Delete("T.DBT").ok());
      ASSERT_TRUE(fs_.Rename("x", "T.DBT").ok());
    }
    ASSERT_TRUE(FileRewrite::FinishInterrupted(fs_, "T.JNL").ok());
    EXPECT_EQ(*fs_.GetFile("T.DBF"), c.table);
    EXPECT_EQ(*fs_.GetFile("T.DBT"), c.memo);
    EXPECT_FALSE(Exists("T.JNL"));
    EXPECT_FALSE(Exists("T.DBT.tvxnew"));  // a temporary file not named is merely left over
  }
  EXPECT_TRUE(FileRewrite::FinishInterrupted(fs_, "T.JNL").ok());  // none: nothing to do
  // A target another station holds open is not replaced under it.
  ASSERT_TRUE(fs_.PutFile("T.DBF.tvxnew", "new table").ok());
  ASSERT_TRUE(fs_.PutFile("T.JNL", "TAVIX rewrite journal\nT.DBF.tvxnew\tT.DBF\nend\n").ok());
  auto other = fs_.NewStation();
  auto theirs = other->Open("/data/T.DBF", kShared);
  ASSERT_TRUE(theirs.ok());
  EXPECT_EQ(FileRewrite::FinishInterrupted(fs_, "T.JNL").kind(), ErrorKind::kSharingViolation);
  EXPECT_TRUE(Exists("T.JNL"));
}

}  // namespace
}  // namespace tavix::rt::os
