/*
 * Tests HandleTable against an in-memory file system that can simulate a second station, a disk
 * capacity and read faults, and then tests the xBase functions on real files. The fixture starts
 * each test with an 8-byte LOG.TXT: one line followed by three Ctrl-Z bytes. The tests check
 * positions, counts and error() after each call, covering share refusals, short writes, truncation
 * by an empty write and refused seeks.
 */
#include "rt/os/handles.h"

#include <gtest/gtest.h>

#include "rt/os/memory_fs.h"
#include "rt/os/os_error.h"
#include "rt/os/temp_dir_testutil.h"

namespace tavix::rt::os {
namespace {

std::span<const std::byte> Bytes(std::string_view s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

class HandlesTest : public ::testing::Test {
 protected:
  // "one\r\n" is 5 bytes, and the three 0x1A bytes bring the size to 8.
  void SetUp() override { ASSERT_TRUE(fs_.PutFile("LOG.TXT", "one\r\n\x1A\x1A\x1A").ok()); }

  // Reads one byte at the handle's position ("" at end of file).
  std::string ReadByte(HandleTable& t, int h) {
    std::byte b{};
    // A failed or end-of-file read returns "", which ends the caller's loop.
    return t.Read(h, std::span(&b, 1)) == 1 ? std::string(1, static_cast<char>(b)) : "";
  }

  MemoryFileSystem fs_;
  HandleTable handles_{fs_};
};

// Appending a line over trailing Ctrl-Z marks: seek from the end and step back byte by byte.
TEST_F(HandlesTest, StepsBackFromTheEndByteByByte) {
  int h = handles_.Open("log.txt", fo::kReadWrite | fo::kShared);
  ASSERT_GE(h, 5);
  EXPECT_EQ(handles_.Seek(h, 0, seek::kEnd), 8);
  int64_t pos = handles_.Seek(h, -1, seek::kEnd);
  // Each read moves the position forward by one, so -2 steps back to the byte before it. Trace:
  // reads at 7, 6 and 5 find 0x1A, and the read at 4 finds '\n', leaving pos 4.
  while (pos >= 2 && ReadByte(handles_, h) == "\x1A") {
    pos = handles_.Seek(h, -2, seek::kRelative);
  }
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(handles_.Seek(h, pos + 1, seek::kSet), 5);
  // Writing at 5 overwrites the three marks and extends the file to 10 bytes.
  EXPECT_EQ(handles_.Write(h, Bytes("two\r\n")), 5);
  EXPECT_EQ(handles_.error(), 0);
  EXPECT_EQ(*fs_.GetFile("LOG.TXT"), "one\r\ntwo\r\n");  // the marks are overwritten
  // A 0-byte write cuts the file at the position, as DOS does.
  EXPECT_EQ(handles_.Seek(h, 8), 8);
  // The empty write truncates at position 8, dropping the final "\r\n".
  EXPECT_EQ(handles_.Write(h, {}), 0);
  EXPECT_EQ(handles_.error(), 0);
  EXPECT_TRUE(handles_.Close(h));
  EXPECT_EQ(*fs_.GetFile("LOG.TXT"), "one\r\ntwo");
}

TEST_F(HandlesTest, ModesAndShareFlags) {
  int reader = handles_.Open("LOG.TXT", fo::kRead);
  ASSERT_GE(reader, 5);
  EXPECT_EQ(handles_.Write(reader, Bytes("x")), 0);
  EXPECT_EQ(handles_.error(), 5);
  // A second handle on the same file in this table gets its own number and its own position.
  int writer = handles_.Open("LOG.TXT", fo::kWrite | fo::kDenyNone);
  ASSERT_GE(writer, 5);
  EXPECT_NE(writer, reader);
  std::byte b{};
  EXPECT_EQ(handles_.Read(writer, std::span(&b, 1)), 0);
  EXPECT_EQ(handles_.error(), 5);
  // Any deny mode is an exclusive open: refused while the file is open elsewhere.
  std::unique_ptr<MemoryFileSystem> other = fs_.NewStation();
  HandleTable there(*other);
  for (int deny : {fo::kExclusive, fo::kDenyWrite, fo::kDenyRead}) {
    EXPECT_EQ(there.Open("LOG.TXT", fo::kRead | deny), -1);
    EXPECT_EQ(there.error(), 32);
  }
  // A compatible open is shared, so it is allowed while the other station holds the file.
  EXPECT_GE(there.Open("LOG.TXT", fo::kRead | fo::kCompat), 5);
  EXPECT_TRUE(handles_.Close(reader));
  EXPECT_TRUE(handles_.Close(writer));
  EXPECT_FALSE(handles_.Close(writer));
  EXPECT_EQ(handles_.error(), 6);
  EXPECT_EQ(handles_.Open("NONE.TXT", fo::kRead), -1);
  EXPECT_EQ(handles_.error(), 2);
  EXPECT_EQ(FERROR(), 2);
  // 3 is an invalid access value, 0x50 is a share value above 64, and 0x80 is a bit outside both
  // masks; each gives 87.
  for (int bad : {3, 0x50, 0x80}) {
    EXPECT_EQ(handles_.Open("LOG.TXT", bad), -1);
    EXPECT_EQ(handles_.error(), 87);
  }
}

TEST_F(HandlesTest, ShortWriteOnAFullDiskCountsWhatWasWritten) {
  int h = handles_.Create("NEW.TXT");
  ASSERT_GE(h, 5);
  // The capacity leaves room for 6 of the 10 bytes, so the write stops short with 112 and the
  // position moves by 6.
  fs_.SetCapacity(8 + 6);  // LOG.TXT holds 8 bytes
  EXPECT_EQ(handles_.Write(h, Bytes("0123456789")), 6);
  EXPECT_EQ(handles_.error(), 112);
  EXPECT_EQ(handles_.Seek(h, 0, seek::kRelative), 6);
  // Reads: counts, 0 at the end, an error code from a failing read.
  fs_.ClearFaults();
  // The injected fault makes the next read fail with 30; that read returns 0 and leaves the
  // position at 0.
  ASSERT_TRUE(fs_.InjectReadFault("NEW.TXT", 3, MemoryFileSystem::ReadFault::kFail).ok());
  std::string buf(4, ' ');
  EXPECT_EQ(handles_.Seek(h, 0), 0);
  EXPECT_EQ(handles_.Read(h, std::as_writable_bytes(std::span(buf))), 0);
  EXPECT_EQ(handles_.error(), 30);
  fs_.ClearFaults();
  EXPECT_EQ(handles_.Read(h, std::as_writable_bytes(std::span(buf))), 4);
  EXPECT_EQ(buf, "0123");
  // Only 2 of the 6 bytes remain after "0123". The following read is at end of file and returns 0
  // with error() 0.
  EXPECT_EQ(handles_.Read(h, std::as_writable_bytes(std::span(buf))), 2);
  EXPECT_EQ(handles_.Read(h, std::as_writable_bytes(std::span(buf))), 0);
  EXPECT_EQ(handles_.error(), 0);
  // Before the start: refused, position unchanged.
  EXPECT_EQ(handles_.Seek(h, -7, seek::kEnd), -1);
  EXPECT_EQ(handles_.error(), 25);
  EXPECT_EQ(handles_.Seek(h, 0, seek::kRelative), 6);
  // Origin 7 is not one of the three known origins, so the seek is refused with -1.
  EXPECT_EQ(handles_.Seek(h, 0, 7), -1);
  EXPECT_EQ(handles_.Seek(99, 0, seek::kSet), -1);
  EXPECT_EQ(handles_.error(), 6);
  // A create empties an existing file.
  EXPECT_TRUE(handles_.Close(h));
  // The existing file is emptied, so its end is at 0 even though 6 bytes were written before.
  int again = handles_.Create("new.txt");
  EXPECT_EQ(handles_.Seek(again, 0, seek::kEnd), 0);
}

// Goes through DefaultHandles on DefaultFileSystem, so FERROR and LastOsError report the same
// codes as the table.
TEST(XbaseFileFunctionsTest, WorkOnTheRealFileSystem) {
  ScopedTempDir dir;
  std::string name = dir.Child("OUT.TXT");
  int h = FCREATE(name);
  ASSERT_GE(h, 5);
  EXPECT_EQ(FWRITE(h, "hello"), 5);
  EXPECT_EQ(FSEEK(h, 1), 1);
  char buf[8] = {};
  EXPECT_EQ(FREAD(h, std::span(buf, 3)), 3);
  EXPECT_EQ(std::string(buf, 3), "ell");
  EXPECT_TRUE(FCLOSE(h));
  EXPECT_EQ(FERROR(), 0);
  EXPECT_EQ(FOPEN(dir.Child("none.txt")), -1);
  EXPECT_EQ(FERROR(), 2);
  EXPECT_EQ(LastOsError(), 2);
  EXPECT_EQ(FERASE(dir.Child("out.txt")), 0);
  // The file is already gone, so the second erase fails and FERROR becomes 2.
  EXPECT_EQ(FERASE(dir.Child("out.txt")), -1);
  EXPECT_EQ(FERROR(), 2);
}

}  // namespace
}  // namespace tavix::rt::os
