// The descriptor pool and File_read: view arithmetic and caching,
// byteshifts, batched reads, the fatal messages and the pool's limits.

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "varn.h"
#include "descriptors.h"
#include "fileread.h"
#include "korvo-run.h"
#include "link_helpers.h"
#include "token.h"

using namespace varn;
using namespace varn_test;

namespace
{

// A file whose byte at offset i is (i * 7 + i / 251) & 0xff.
unsigned char
byte_at(off_t i)
{ return static_cast<unsigned char>((i * 7 + i / 251) & 0xff); }

std::string
pattern_file(const korvo::testing::TempDir& dir, const std::string& name,
	     off_t size)
{
  std::string bytes;
  for (off_t i = 0; i < size; ++i)
    bytes += static_cast<char>(byte_at(i));
  return dir.write(name, bytes);
}

bool
holds_pattern(const unsigned char* p, off_t start, off_t size)
{
  for (off_t i = 0; i < size; ++i)
    if (p[i] != byte_at(start + i))
      return false;
  return true;
}

std::vector<const char*> no_whole = {"--no-map-whole-files", "x.o"};

TEST(FileRead, ViewsShareAPageAndEndAtTheFile)
{
  korvo::testing::TempDir dir("fileread");
  std::string path = pattern_file(dir, "f", 10000);
  IN_LINK((no_whole), {
      Test_task task;
      File_read f;
      ASSERT_TRUE(f.open(&task, path));
      EXPECT_TRUE(f.is_locked());
      EXPECT_EQ(10000, f.filesize());
      // The view of page 8192 is cut at the end of the file (1808 bytes)
      // and serves every later request on that page.
      const unsigned char* p = f.get_view(0, 9000, 1000, false, false);
      EXPECT_TRUE(holds_pattern(p, 9000, 1000));
      const unsigned char* q = f.get_view(0, 8192, 1808, false, false);
      EXPECT_EQ(p - 808, q);
      // A view that starts on page 0 does not serve page 8192.
      const unsigned char* a = f.get_view(0, 0, 9000, false, false);
      EXPECT_TRUE(holds_pattern(a, 0, 9000));
      const unsigned char* b = f.get_view(0, 8200, 10, false, false);
      EXPECT_EQ(q + 8, b);
      EXPECT_TRUE(holds_pattern(b, 8200, 10));
      f.unlock(&task);
    });
}

TEST(FileRead, ByteshiftAlignsAnArchiveMember)
{
  korvo::testing::TempDir dir("fileread");
  std::string path = pattern_file(dir, "f", 20000);
  IN_LINK((no_whole), {
      Test_task task;
      File_read f;
      ASSERT_TRUE(f.open(&task, path));
      // At offset 0 the view is a mapping, page aligned.
      const unsigned char* m = f.get_view(0, 0, 64, false, false);
      EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(m) % 4096);
      // No target yet: 8-byte words, so offset 100 needs 4 bytes of shift;
      // the mapped view is copied rather than read again.
      const unsigned char* p = f.get_view(100, 0, 64, true, false);
      EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 8);
      EXPECT_TRUE(holds_pattern(p, 100, 64));
      // An unaligned request is served by either view; an aligned request
      // with another shift copies the mapped one instead of reading.
      const unsigned char* u = f.get_view(100, 8, 8, false, false);
      EXPECT_TRUE(holds_pattern(u, 108, 8));
      const unsigned char* s = f.get_view(4, 0, 100, true, false);
      EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(s) % 8);
      EXPECT_TRUE(holds_pattern(s, 4, 100));
      f.unlock(&task);
    });
}

TEST(FileRead, LargerViewReplacesASmallerOnePinnedByALastingView)
{
  korvo::testing::TempDir dir("fileread");
  std::string path = pattern_file(dir, "f", 30000);
  IN_LINK((no_whole), {
      Test_task task;
      File_read f;
      ASSERT_TRUE(f.open(&task, path));
      File_view* lasting = f.get_lasting_view(0, 0, 100, false, false);
      const unsigned char* big = f.get_view(0, 0, 20000, false, false);
      EXPECT_NE(lasting->data(), big);
      // Later small requests use the larger view.
      EXPECT_EQ(big + 50, f.get_view(0, 50, 10, false, false));
      f.release();
      f.unlock(&task);
      f.lock(&task);
      // The pinned view survived the release.
      EXPECT_TRUE(holds_pattern(lasting->data(), 0, 100));
      delete lasting;
      f.unlock(&task);
    });
}

TEST(FileRead, WholeFileViewAndInMemoryContents)
{
  korvo::testing::TempDir dir("fileread");
  std::string path = pattern_file(dir, "f", 30000);
  IN_LINK(({"x.o"}), {
      Test_task task;
      File_read f;
      ASSERT_TRUE(f.open(&task, path));
      const unsigned char* p = f.get_view(0, 20000, 10, false, false);
      EXPECT_EQ(p - 20000, f.get_view(0, 0, 10, false, false));
      EXPECT_EQ(p - 19000, f.get_view(1000, 0, 10, false, false));
      f.unlock(&task);

      static const unsigned char contents[] = "0123456789";
      File_read m;
      ASSERT_TRUE(m.open(&task, "memory", contents, 10));
      EXPECT_EQ(contents + 3, m.get_view(0, 3, 5, false, false));
      unsigned char buf[4];
      m.read(6, 4, buf);
      EXPECT_EQ(0, memcmp(buf, "6789", 4));
      m.unlock(&task);
      m.lock(&task);
      // The contents are never freed.
      EXPECT_EQ(contents, m.get_view(0, 0, 10, false, false));
      m.unlock(&task);
    });
}

TEST(FileRead, ReadMultipleBatchesNearbyRanges)
{
  korvo::testing::TempDir dir("fileread");
  std::string path = pattern_file(dir, "f", 40000);
  IN_LINK((no_whole), {
      Test_task task;
      File_read f;
      ASSERT_TRUE(f.open(&task, path));
      std::vector<std::vector<unsigned char> > bufs;
      File_read::Read_multiple rm;
      // 0-100 and 200-300 go in one readv, 20000-20100 alone, and a run of
      // 130 small ranges is cut after 128.
      off_t offsets[] = {0, 200, 20000};
      for (off_t o : offsets)
	bufs.push_back(std::vector<unsigned char>(100));
      for (int i = 0; i < 130; ++i)
	bufs.push_back(std::vector<unsigned char>(10));
      for (size_t i = 0; i < 3; ++i)
	rm.push_back(File_read::Read_multiple_entry(offsets[i], 100,
						    bufs[i].data()));
      for (int i = 0; i < 130; ++i)
	rm.push_back(File_read::Read_multiple_entry(21000 + 20 * i, 10,
						    bufs[3 + i].data()));
      f.read_multiple(10, rm);
      for (size_t i = 0; i < rm.size(); ++i)
	EXPECT_TRUE(holds_pattern(bufs[i].data(), 10 + rm[i].file_offset,
				  rm[i].size)) << i;

      // A cached view covering a run serves it.
      f.get_view(0, 0, 400, false, false);
      std::vector<unsigned char> x(50), y(50);
      File_read::Read_multiple two;
      two.push_back(File_read::Read_multiple_entry(5, 50, x.data()));
      two.push_back(File_read::Read_multiple_entry(300, 50, y.data()));
      f.read_multiple(0, two);
      EXPECT_TRUE(holds_pattern(x.data(), 5, 50));
      EXPECT_TRUE(holds_pattern(y.data(), 300, 50));
      f.unlock(&task);
    });
}

TEST(FileRead, FatalMessagesForRangesOutsideTheFile)
{
  korvo::testing::TempDir dir("fileread");
  std::string path = pattern_file(dir, "f", 10000);
  EXPECT_EXIT({
      install_options(no_whole);
      Test_task task;
      File_read f;
      f.open(&task, path);
      f.get_view(0, 9990, 100, false, false);
    }, ::testing::ExitedWithCode(1),
    "^varn: fatal error: .*/f: attempt to map 100 bytes at offset 9990 "
    "exceeds size of file; the file may be corrupt\n$");

  // A file truncated under the link.
  EXPECT_EXIT({
      install_options(no_whole);
      Test_task task;
      File_read f;
      f.open(&task, path);
      truncate(path.c_str(), 5000);
      unsigned char buf[2000];
      f.read(4000, 2000, buf);
    }, ::testing::ExitedWithCode(1),
    "^varn: fatal error: .*/f: file too short: read only 1000 of 2000 "
    "bytes at 4000\n$");
}

TEST(FileRead, MappedStatistics)
{
  korvo::testing::TempDir dir("fileread");
  std::string path = pattern_file(dir, "f", 30000);
  // Without --keep-files-mapped a release frees every view, so the second
  // use maps again.
  for (bool keep : {true, false})
    IN_LINK(({"--stats", "--no-map-whole-files",
	      keep ? "--keep-files-mapped" : "--no-keep-files-mapped",
	      "x.o"}), {
	Test_task task;
	File_read f;
	ASSERT_TRUE(f.open(&task, path));
	f.get_view(0, 0, 10, false, true);
	f.unlock(&task);
	f.lock(&task);
	f.get_view(0, 0, 10, false, true);
	f.unlock(&task);
	Stderr_capture capture;
	File_read::print_stats();
	std::string out = capture.text();
	EXPECT_EQ(std::string("varn: total bytes mapped for read: ")
		  + (keep ? "8192" : "16384") + "\n"
		  "varn: maximum bytes mapped for read at one time: 8192\n",
		  out);
      });
}

TEST(FileRead, ModificationTime)
{
  korvo::testing::TempDir dir("fileread");
  std::string path = pattern_file(dir, "f", 10);
  Timespec t;
  ASSERT_TRUE(get_mtime(path.c_str(), &t));
  EXPECT_GT(t.seconds, 0);
  EXPECT_FALSE(get_mtime(dir.file("none").c_str(), &t));
  IN_LINK((no_whole), {
      Test_task task;
      File_read f;
      ASSERT_TRUE(f.open(&task, path));
      f.unlock(&task);
      Timespec u = f.get_mtime();
      EXPECT_EQ(t.seconds, u.seconds);
      EXPECT_EQ(t.nanoseconds, u.nanoseconds);
    });
}

// ---- Descriptor pool.

bool
is_open_fd(int fd)
{ return fcntl(fd, F_GETFD) != -1; }

TEST(Descriptors, ParkedDescriptorsComeBackWithoutOpening)
{
  korvo::testing::TempDir dir("descriptors");
  std::string a = pattern_file(dir, "a", 10);
  IN_LINK(({"x.o"}), {
      Descriptors pool;
      int fd = pool.open(-1, a.c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
      pool.release(fd, false);
      EXPECT_TRUE(is_open_fd(fd));
      // Gone from the directory but still parked: the same descriptor.
      unlink(a.c_str());
      EXPECT_EQ(fd, pool.open(fd, a.c_str(), O_RDONLY));
      pool.release(fd, false);
      pool.close_all();
      EXPECT_FALSE(is_open_fd(fd));
      Stderr_capture capture;
      errno = 0;
      EXPECT_EQ(-1, pool.open(fd, a.c_str(), O_RDONLY));
      EXPECT_EQ(ENOENT, errno);
      EXPECT_EQ("varn: error: file " + a + " was removed during the link\n",
		capture.text());
    });
}

TEST(Descriptors, LimitClosesTheMostRecentlyParked)
{
  korvo::testing::TempDir dir("descriptors");
  std::string a = pattern_file(dir, "a", 10);
  std::string b = pattern_file(dir, "b", 10);
  IN_LINK(({"x.o"}), {
      struct rlimit rl = {9000, 9000};
      ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &rl));
      Descriptors pool;
      int first = pool.open(-1, a.c_str(), O_RDONLY);
      int second = pool.open(-1, b.c_str(), O_RDONLY);
      pool.release(first, false);
      pool.release(second, false);
      std::vector<int> held;
      // Two parked; 8174 more in use make 8176 open.
      for (int i = 0; i < 8173; ++i)
	held.push_back(pool.open(-1, a.c_str(), O_RDONLY));
      EXPECT_TRUE(is_open_fd(first));
      EXPECT_TRUE(is_open_fd(second));
      held.push_back(pool.open(-1, a.c_str(), O_RDONLY));
      EXPECT_TRUE(is_open_fd(first));
      EXPECT_FALSE(is_open_fd(second));
      for (int fd : held)
	pool.release(fd, true);
    });
}

TEST(Descriptors, RunningOutLowersTheLimit)
{
  korvo::testing::TempDir dir("descriptors");
  std::string a = pattern_file(dir, "a", 10);
  // Once open fails with EMFILE the parked descriptor is closed and the
  // open retried, which gets its number; with nothing idle the link
  // stops.
  auto run_out = [&a] {
      install_options({"x.o"});
      int base = dup(0);
      close(base);
      struct rlimit rl = {static_cast<rlim_t>(base + 100),
			  static_cast<rlim_t>(base + 100)};
      if (setrlimit(RLIMIT_NOFILE, &rl) != 0)
	exit(2);
      Descriptors pool;
      int parked = pool.open(-1, a.c_str(), O_RDONLY);
      pool.release(parked, false);
      int fd = -1;
      for (int i = 0; i < 200 && fd != parked; ++i)
	if ((fd = pool.open(-1, a.c_str(), O_RDONLY)) < 0)
	  exit(3);
      if (fd != parked)
	exit(4);
      pool.open(-1, a.c_str(), O_RDONLY);
      exit(0);
    };
  EXPECT_EXIT(run_out(), ::testing::ExitedWithCode(1),
    // Not anchored at the end: with no descriptor left, a sanitizer's
    // checks at exit may add reports of their own.
    "^varn: fatal error: out of file descriptors and couldn't close any\n");
}

} // End anonymous namespace.
