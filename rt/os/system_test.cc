/*
 * Tests the OS helpers against fixed inputs and the live machine. It picks the mount entry that
 * holds a path from mount-table text and classifies file system types as network or local. It also
 * finds the file system of real paths, extracts a processor description from cpuinfo text, queries
 * disk space (including the figures TAVIX_TEST_DISK sets) and builds per-process scratch names
 * from TMPDIR. Tests that change environment variables unset or restore them so later tests see
 * the process's own environment.
 */
#include "rt/os/system.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "rt/os/temp_dir_testutil.h"

namespace tavix::rt::os {
namespace {

using base::Result;

// Lines use the /proc/mounts layout: source, mount point, type, options and two numbers. /srv is
// mounted twice, /srv/dati/tmp sits under /srv/dati, /srv/dati2 shares a text prefix with
// /srv/dati, a space is escaped as \040, and the last line has a single field.
constexpr std::string_view kMounts =
    "sysfs /sys sysfs rw,nosuid 0 0\n"
    "/dev/sda2 / ext4 rw,relatime 0 0\n"
    "/dev/sda3 /srv ext4 rw 0 0\n"
    "//fs01/dati /srv/dati cifs rw,vers=3.0 0 0\n"
    "fs02:/export /srv/dati2 nfs4 rw 0 0\n"
    "user@host:/home /mnt/my\\040share fuse.sshfs rw 0 0\n"
    "tmpfs /srv/dati/tmp tmpfs rw 0 0\n"
    "/dev/sdb1 /srv ext4 rw 0 0\n"
    "broken-line\n";

// For /srv/dati/clienti, the mounts /, /srv and /srv/dati all hold the path, and /srv/dati is
// expected. /srv/dati2/x must not match /srv/dati, so matching goes by whole path components. With
// /srv listed twice, the later line (/dev/sdb1) is expected.
TEST(MountTableTest, TheLongestMountPointHoldingThePathWins) {
  struct Case {
    const char* path;
    const char* point;
    const char* type;
    const char* source;
    bool network;
  };
  const Case cases[] = {
      {"/home/op", "/", "ext4", "/dev/sda2", false},
      {"/srv/dati", "/srv/dati", "cifs", "//fs01/dati", true},
      {"/srv/dati/clienti", "/srv/dati", "cifs", "//fs01/dati", true},
      {"/srv/dati2/x", "/srv/dati2", "nfs4", "fs02:/export", true},   // not /srv/dati
      {"/srv/dati/tmp/a", "/srv/dati/tmp", "tmpfs", "tmpfs", false},  // mounted below
      {"/srv/other", "/srv", "ext4", "/dev/sdb1", false},             // the last mount of /srv
      {"/mnt/my share/a b", "/mnt/my share", "fuse.sshfs", "user@host:/home", true},
  };
  for (const Case& c : cases) {
    std::optional<MountEntry> e = MountHolding(kMounts, c.path);
    ASSERT_TRUE(e.has_value()) << c.path;
    EXPECT_EQ(e->mount_point, c.point) << c.path;
    EXPECT_EQ(e->type, c.type) << c.path;
    EXPECT_EQ(e->source, c.source) << c.path;
    EXPECT_EQ(e->network, c.network) << c.path;
  }
  // A table with no mount of / leaves /home unheld, and an empty table holds nothing; both give no
  // entry.
  EXPECT_FALSE(MountHolding("/dev/sda3 /srv ext4 rw 0 0\n", "/home").has_value());
  EXPECT_FALSE(MountHolding("", "/").has_value());
}

// fuse.sshfs and fuse.rclone count as network, but fuse, fuseblk and fuse.gvfsd-fuse do not, so a
// "fuse" prefix alone does not decide.
TEST(MountTableTest, NetworkTypes) {
  for (const char* type : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "9p",
                           "ceph", "glusterfs", "fuse.glusterfs", "afs", "fuse.rclone"}) {
    EXPECT_TRUE(IsNetworkFileSystemType(type)) << type;
  }
  for (const char* type : {"ext4", "xfs", "btrfs", "tmpfs", "overlay", "fuse", "fuseblk",
                           "fuse.gvfsd-fuse", "vfat", "proc", ""}) {
    EXPECT_FALSE(IsNetworkFileSystemType(type)) << type;
  }
}

// The empty path means the current directory, resolved against the live mount table. /proc/self
// must give /proc rather than /, and a missing path is an error rather than the root mount.
TEST(SystemTest, TheCurrentDirectoryIsFoundInTheMountTable) {
  Result<MountEntry> here = FileSystemOf("");
  ASSERT_TRUE(here.ok()) << here.status().ToString();
  EXPECT_EQ(here->mount_point.front(), '/');
  EXPECT_FALSE(here->type.empty());
  Result<MountEntry> proc = FileSystemOf("/proc/self");
  ASSERT_TRUE(proc.ok());
  EXPECT_EQ(proc->mount_point, "/proc");
  EXPECT_FALSE(proc->network);
  EXPECT_FALSE(FileSystemOf("/no/such/dir").ok());
}

TEST(SystemTest, ProcessorDescription) {
  struct Case {
    const char* cpuinfo;
    std::optional<std::string> expected;
  };
  // In the first case only the first "model name" is taken, with its trailing spaces cut. The
  // other cases use the Processor, cpu model and cpu keys, and an empty value or empty text gives
  // nullopt.
  const Case cases[] = {
      {"processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i5 CPU  \n"
       "processor\t: 1\nmodel name\t: other\n",
       "Intel(R) Core(TM) i5 CPU"},
      {"Processor\t: ARMv7 Processor rev 4 (v7l)\nprocessor\t: 0\n", "ARMv7 Processor rev 4 (v7l)"},
      {"system type\t: MT7621\ncpu model\t: MIPS 1004Kc V2.15\n", "MIPS 1004Kc V2.15"},
      {"processor\t: 0\ncpu\t\t: POWER9 (raw), altivec supported\n",
       "POWER9 (raw), altivec supported"},
      {"processor\t: 0\nmodel name\t:\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProcessorDescriptionIn(c.cpuinfo), c.expected) << c.cpuinfo;
  }
}

TEST(SystemTest, DiskSpaceAndItsStandIn) {
  ScopedTempDir dir;
  Result<DiskSpace> real = QueryDiskSpace(dir.path());
  ASSERT_TRUE(real.ok());
  EXPECT_GT(real->total, 0u);
  EXPECT_LE(real->free, real->total);
  EXPECT_FALSE(QueryDiskSpace("/no/such/dir").ok());

  // The stand-in's free space shrinks by what is written into the queried directory.
  ::setenv("TAVIX_TEST_DISK", "1000000:50000", 1);
  // The two files hold 1000 + 234 = 1234 bytes, so free is expected as 50000 - 1234 = 48766.
  dir.WriteFile("a", std::string(1000, 'x'));
  dir.WriteFile("b", std::string(234, 'x'));
  // Both queries run while the variable is set, and it is cleared before any assertion so a failed
  // ASSERT cannot leak it into later tests.
  Result<DiskSpace> stand_in = QueryDiskSpace(dir.path());
  // Querying a file inside the directory must give the same free figure as querying the directory.
  Result<DiskSpace> via_file = QueryDiskSpace(dir.Child("a"));
  ::unsetenv("TAVIX_TEST_DISK");
  ASSERT_TRUE(stand_in.ok());
  EXPECT_EQ(stand_in->total, 1000000u);
  EXPECT_EQ(stand_in->free, 50000u - 1234u);
  ASSERT_TRUE(via_file.ok());
  EXPECT_EQ(via_file->free, 50000u - 1234u);
}

TEST(ProcessScratchNameTest, InTheTemporaryDirectoryWithTheProcessNumber) {
  // The old value is copied into `keep` because the setenv calls below may invalidate the pointer
  // getenv returned.
  const char* saved = std::getenv("TMPDIR");
  const std::string keep = saved ? saved : "";
  struct Case {
    const char* tmpdir;  // nullptr: unset
    const char* dir;
  };
  // Unset and empty TMPDIR both fall back to /tmp/; a value without a trailing '/' gets one, and
  // one that has it keeps a single '/'.
  const Case cases[] = {{nullptr, "/tmp/"}, {"", "/tmp/"}, {"/var/x", "/var/x/"}, {"/y/", "/y/"}};
  std::string first;
  for (const Case& c : cases) {
    if (c.tmpdir) {
      ::setenv("TMPDIR", c.tmpdir, 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    std::string name = ProcessScratchName("tavix-check", ".tmp");
    EXPECT_TRUE(name.starts_with(std::string(c.dir) + "tavix-check-")) << name;
    EXPECT_TRUE(name.ends_with(".tmp")) << name;
    // The number lies between the last '-' and the four-character ".tmp", e.g.
    // "/tmp/tavix-check-4242.tmp" gives "4242.tmp", resized to "4242".
    std::string number = name.substr(name.rfind('-') + 1);
    number.resize(number.size() - 4);
    EXPECT_GT(std::stoll(number), 0) << name;
    // `first` takes the number from the first pass; every later TMPDIR must yield the same number.
    first = first.empty() ? number : first;
    EXPECT_EQ(number, first) << "one process, one number";
  }
  // TMPDIR is put back as it was before the test, or unset if it had no value.
  if (saved) {
    ::setenv("TMPDIR", keep.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

}  // namespace
}  // namespace tavix::rt::os
