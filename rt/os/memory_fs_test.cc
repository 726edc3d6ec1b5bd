/*
 * Exercises MemoryFileSystem through the FileSystem interface, with two stations on one disk. The
 * fixture makes "\DATA\Clienti.DBF" holding the ten digits "0123456789". Each test reaches that
 * file under differently cased names from a_ (station 1) and b_ (station 2), then checks name
 * lookup, share modes, record locks, injected write, capacity and read faults, and read-only
 * rules. Expectations compare DOS codes from Status::os_code().
 */
#include "rt/os/memory_fs.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tavix::rt::os {
namespace {

using base::ErrorKind;
using base::Result;
using base::Status;

// Both options open read-write on an existing file and differ only in share mode, so any refusal
// between them comes from sharing alone.
constexpr OpenOptions kShared{Access::kReadWrite, Share::kShared, Disposition::kMustExist};
constexpr OpenOptions kExclusive{Access::kReadWrite, Share::kExclusive, Disposition::kMustExist};

// A view of the string's own characters as bytes, with nothing copied, so the string must outlive
// the call that uses the span.
std::span<const std::byte> Bytes(std::string_view s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

// Reads up to n bytes in one ReadAt. A failure comes back as "<status text>" and a short read as a
// shorter string, so each outcome is checked with one string comparison; for example, a read past
// a short-fault offset gives "".
std::string ReadAll(File& f, uint64_t offset, size_t n) {
  std::string out(n, '\0');
  Result<size_t> got = f.ReadAt(offset, std::as_writable_bytes(std::span(out)));
  if (!got.ok()) {
    return "<" + got.status().ToString() + ">";
  }
  out.resize(*got);
  return out;
}

class MemoryFsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a_.MakeDir("\\DATA").ok());
    ASSERT_TRUE(a_.PutFile("\\DATA\\Clienti.DBF", "0123456789").ok());
  }
  // Opens the fixture file under a relative, differently cased name and returns nullptr on
  // failure, so callers can ASSERT_NE on the result.
  std::unique_ptr<File> OpenOn(FileSystem& fs, const OpenOptions& options) {
    Result<std::unique_ptr<File>> f = fs.Open("data\\CLIENTI.dbf", options);
    return f.ok() ? std::move(*f) : nullptr;
  }

  MemoryFileSystem a_;
  // Declared after a_, so a_ is built first; NewStation gives station 2 on a_'s disk.
  std::unique_ptr<MemoryFileSystem> b_ = a_.NewStation();
};

TEST_F(MemoryFsTest, NamesAreFoundWithoutRegardToCase) {
  Result<std::unique_ptr<File>> f = a_.Open("\\data\\CLIENTI.dbf", kShared);
  ASSERT_TRUE(f.ok()) << f.status().ToString();
  // The path keeps the case stored on disk, not the case that was asked for.
  EXPECT_EQ((*f)->path(), "/DATA/Clienti.DBF");
  f->reset();
  // A create finds the existing case variant instead of making a second file.
  Result<std::unique_ptr<File>> c = a_.Open(
      "\\data\\clienti.dbf", {Access::kReadWrite, Share::kShared, Disposition::kOpenOrCreate});
  ASSERT_TRUE(c.ok());
  EXPECT_EQ((*c)->path(), "/DATA/Clienti.DBF");
  EXPECT_EQ(ReadAll(**c, 0, 3), "012");
  EXPECT_EQ(a_.ListDir("\\data")->size(), 1u);
  // Drive letters: mapped when a directory is set, dropped otherwise.
  EXPECT_TRUE(a_.Stat("C:\\DATA\\CLIENTI.DBF").ok());
  a_.SetDriveDirectory('c', "/DATA");
  EXPECT_TRUE(a_.Stat("c:\\clienti.dbf").ok());
  // Missing file: 2; missing directory: 3.
  EXPECT_EQ(a_.Stat("\\data\\none.dbf").status().os_code(), 2);
  EXPECT_EQ(a_.Stat("\\nodir\\none.dbf").status().os_code(), 3);
  // A create in a missing directory also reports 3, not 2, from the other station too.
  EXPECT_EQ(b_->Open("\\nodir\\x", {Access::kReadWrite, Share::kShared, Disposition::kOpenOrCreate})
                .status()
                .os_code(),
            3);
}

TEST_F(MemoryFsTest, ShareModesBetweenStationsAndHandles) {
  // While this exclusive File is open, station b and a second open on station a are both refused
  // with 32.
  std::unique_ptr<File> exclusive = OpenOn(a_, kExclusive);
  ASSERT_NE(exclusive, nullptr);
  Result<std::unique_ptr<File>> refused = b_->Open("data\\clienti.dbf", kShared);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.status().kind(), ErrorKind::kSharingViolation);
  EXPECT_EQ(refused.status().os_code(), 32);
  EXPECT_EQ(a_.Open("data\\clienti.dbf", kShared).status().os_code(), 32);  // same station
  exclusive.reset();

  std::unique_ptr<File> shared_a = OpenOn(a_, kShared);
  std::unique_ptr<File> shared_b = OpenOn(*b_, kShared);
  ASSERT_NE(shared_a, nullptr);
  ASSERT_NE(shared_b, nullptr);
  // Two shared opens are enough to refuse an exclusive one.
  EXPECT_EQ(b_->Open("data\\clienti.dbf", kExclusive).status().os_code(), 32);
  // Open anywhere: delete and rename are refused; the file stays.
  EXPECT_EQ(b_->Delete("data\\clienti.dbf").os_code(), 32);
  EXPECT_EQ(b_->Rename("data\\clienti.dbf", "data\\x.dbf").os_code(), 32);
  shared_a.reset();
  shared_b.reset();
  // Rename works once the last open File is closed.
  EXPECT_TRUE(b_->Rename("data\\clienti.dbf", "data\\x.dbf").ok());
  EXPECT_TRUE(a_.Delete("\\DATA\\X.DBF").ok());
  EXPECT_FALSE(a_.Stat("\\DATA\\X.DBF").ok());
}

TEST_F(MemoryFsTest, RecordLocksBelongToTheFileThatTookThem) {
  std::unique_ptr<File> a = OpenOn(a_, kShared);
  std::unique_ptr<File> b = OpenOn(*b_, kShared);
  ASSERT_TRUE(a->Lock(1'000'000'005, 1, LockMode::kExclusive, Wait::kNo).ok());
  Status s = b->Lock(1'000'000'005, 1, LockMode::kExclusive, Wait::kNo);
  EXPECT_EQ(s.kind(), ErrorKind::kLockRefused);
  EXPECT_EQ(s.os_code(), 33);
  // Wait::kYes is refused at once with 33 as well, since nothing could release the range while it
  // waits.
  EXPECT_EQ(b->Lock(1'000'000'005, 1, LockMode::kExclusive, Wait::kYes).os_code(), 33);
  EXPECT_TRUE(b->Lock(1'000'000'006, 1, LockMode::kExclusive, Wait::kNo).ok());
  // The range 1'000'000'001 with length 1'000'000'000 covers 1'000'000'005, so it conflicts; the
  // one-byte range at 1'000'000'000 ends before it and is granted.
  EXPECT_EQ(b->Lock(1'000'000'001, 1'000'000'000, LockMode::kExclusive, Wait::kNo).os_code(), 33);
  EXPECT_TRUE(b->Lock(1'000'000'000, 1, LockMode::kExclusive, Wait::kNo).ok());
  // Only the holder can unlock, and only the exact range.
  EXPECT_EQ(b->Unlock(1'000'000'005, 1).os_code(), 158);
  // A second File of the same station is another holder too.
  std::unique_ptr<File> a2 = OpenOn(a_, kShared);
  // A second File on the same station is a different holder, so a's range still refuses it.
  EXPECT_EQ(a2->Lock(1'000'000'005, 1, LockMode::kExclusive, Wait::kNo).os_code(), 33);
  a.reset();  // closing releases the holder's ranges
  EXPECT_TRUE(a2->Lock(1'000'000'005, 1, LockMode::kExclusive, Wait::kNo).ok());
  // Shared ranges only exclude exclusive ones.
  ASSERT_TRUE(a2->Lock(0xFFFFFFFF, 1, LockMode::kShared, Wait::kNo).ok());
  EXPECT_TRUE(b->Lock(0xFFFFFFFF, 1, LockMode::kShared, Wait::kNo).ok());
  EXPECT_EQ(b->Lock(0xFFFFFFF0, 16, LockMode::kExclusive, Wait::kNo).os_code(), 33);
}

TEST_F(MemoryFsTest, NthWriteFails) {
  std::unique_ptr<File> f = OpenOn(a_, kShared);
  // Counting from here: "A" is write 1, station b's write is write 2 and fails with 29, and "C" is
  // write 3. The fault applies to every station, and the failed write leaves byte 1 as '1', hence
  // "A1C3456789".
  a_.FailNthWrite(2);
  EXPECT_TRUE(f->WriteAt(0, Bytes("A")).ok());
  // The temporary File from b_ is closed at the end of this statement.
  Status s = b_->Open("data\\clienti.dbf", kShared).value()->WriteAt(1, Bytes("B"));
  EXPECT_EQ(s.kind(), ErrorKind::kIo);
  EXPECT_EQ(s.os_code(), 29);
  EXPECT_TRUE(f->WriteAt(2, Bytes("C")).ok());
  EXPECT_EQ(*a_.GetFile("\\DATA\\CLIENTI.DBF"), "A1C3456789");
}

TEST_F(MemoryFsTest, DiskFullKeepsWhatFitsAndReportsWhereItStopped) {
  std::unique_ptr<File> f = OpenOn(a_, kShared);
  // Capacity 14 with 10 bytes stored leaves 4 free, and rewriting bytes 0..9 in place uses none of
  // it.
  a_.SetCapacity(14);
  EXPECT_EQ(*a_.DiskFree(""), 4u);
  EXPECT_TRUE(f->WriteAt(0, Bytes("abcdefghij")).ok());  // rewriting costs nothing
  // Writing 10 bytes at 8 would end at 18, but only 4 bytes past the current end fit. Bytes 8..13
  // become 'X', and the status offset 14 marks where the write stopped.
  Status s = f->WriteAt(8, Bytes("XXXXXXXXXX"));
  EXPECT_EQ(s.os_code(), 112);
  ASSERT_TRUE(s.offset().has_value());
  EXPECT_EQ(*s.offset(), 14u);
  EXPECT_EQ(*a_.GetFile("\\DATA\\CLIENTI.DBF"), "abcdefghXXXXXX");
  EXPECT_EQ(*a_.DiskFree(""), 0u);
  // Growing to 20 needs 6 more bytes while none are free; shrinking to 4 needs none.
  EXPECT_EQ(f->Truncate(20).os_code(), 112);
  EXPECT_TRUE(f->Truncate(4).ok());
  // ClearFaults also lifts the capacity, so a write at offset 100 grows the file to 101 bytes.
  a_.ClearFaults();
  EXPECT_TRUE(f->WriteAt(100, Bytes("Z")).ok());
  EXPECT_EQ(*f->Size(), 101u);
}

TEST_F(MemoryFsTest, ReadFaultsFollowTheFile) {
  // The fault is set before the rename and is still there when the file is opened under its new
  // name from the other station.
  ASSERT_TRUE(a_.InjectReadFault("data\\clienti.dbf", 4, MemoryFileSystem::ReadFault::kShort).ok());
  ASSERT_TRUE(a_.Rename("data\\clienti.dbf", "data\\moved.dbf").ok());
  Result<std::unique_ptr<File>> f = b_->Open("data\\moved.dbf", kShared);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(ReadAll(**f, 0, 10), "0123");
  EXPECT_EQ(ReadAll(**f, 6, 4), "");
  a_.ClearFaults();
  ASSERT_TRUE(a_.InjectReadFault("data\\moved.dbf", 6, MemoryFileSystem::ReadFault::kFail).ok());
  // A read of bytes 0..5 does not cover offset 6, so it succeeds.
  EXPECT_EQ(ReadAll(**f, 0, 6), "012345");
  std::string buf(8, ' ');
  // Reading 8 bytes from 2 covers byte 6, so the whole read fails with 30 and reports offset 6.
  Result<size_t> bad = (*f)->ReadAt(2, std::as_writable_bytes(std::span(buf)));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.status().os_code(), 30);
  EXPECT_EQ(bad.status().offset(), std::optional<uint64_t>(6));
  // A read that starts after the fault offset succeeds, and stops at the file's end: 3 bytes.
  EXPECT_EQ(ReadAll(**f, 7, 10), "789");
}

TEST_F(MemoryFsTest, ReadOnlyFilesAndOpens) {
  std::unique_ptr<File> ro =
      OpenOn(a_, {Access::kReadOnly, Share::kShared, Disposition::kMustExist});
  ASSERT_NE(ro, nullptr);
  // A read-only open refuses both writing and truncating with 5.
  EXPECT_EQ(ro->WriteAt(0, Bytes("x")).os_code(), 5);
  EXPECT_EQ(ro->Truncate(0).os_code(), 5);
  ro.reset();
  ASSERT_TRUE(a_.SetReadOnly("data\\clienti.dbf", true).ok());
  EXPECT_EQ(a_.Open("data\\clienti.dbf", kShared).status().os_code(), 5);
  EXPECT_TRUE(a_.Stat("data\\clienti.dbf")->read_only);
  // kCreateNew on a file that already exists reports 80.
  EXPECT_EQ(
      a_.Open("data\\clienti.dbf", {Access::kReadWrite, Share::kShared, Disposition::kCreateNew})
          .status()
          .os_code(),
      80);
}

}  // namespace
}  // namespace tavix::rt::os
