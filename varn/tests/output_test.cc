// The output model: free list, output data, output sections with their
// input lists, sorting, checkpoints, sizes and writing, the output file
// and compressed debug sections.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zlib.h>

#include <gtest/gtest.h>

#include "compressed_output.h"
#include "errors.h"
#include "fileread.h"
#include "layout.h"
#include "merge.h"
#include "object.h"
#include "output.h"
#include "parameters.h"
#include "target.h"

#include "korvo-run.h"
#include "link_helpers.h"

using namespace varn;
using namespace varn_test;

namespace
{

// Exercises the linker's output model by building small free lists, output data, sections and
// files and comparing the resulting ranges, offsets, bytes and messages. Section tests install a
// target with use_target(), feed header-only input sections of a Test_relobj through place(), set
// address and file offset before finalize_data_size(), and read the written bytes with
// image_after_write(). File tests copy the table of system calls, replace entries and install it
// before the image is opened or closed. The replacements are plain functions, so the global
// pointers script and copy_script carry their state and must point at a live object while the
// calls run. Expected deaths are checked through exit status and message.
typedef std::vector<std::pair<off_t, off_t> > Ranges;

// Flattens the list into (start, end) pairs so that a whole state can be compared at once. The end
// is exclusive: after init(100) and remove(0, 2) the result is {2, 100}, which is 98 free bytes.
Ranges
ranges(const Free_list& fl)
{
  Ranges r;
  for (Free_list::Const_iterator p = fl.begin(); p != fl.end(); ++p)
    r.push_back(std::make_pair(p->start_, p->end_));
  return r;
}

// Returns the statistics as text. Comparing two results also shows whether a call in between was
// counted, which AllocateFirstFit uses for empty requests.
std::string
free_list_stats()
{
  Stderr_capture capture;
  Free_list::print_stats();
  return capture.text();
}

// ---- Free list.

TEST(FreeList, RemoveTrimsSplitsAndDropsSmallLeftovers)
{
  Free_list fl;
  // The region starts as one free node from 0 to 100. The second argument is false here, so a
  // request that does not fit fails; ExtendableRegionGrows passes true.
  fl.init(100, false);
  fl.remove(0, 2);
  EXPECT_EQ((Ranges{{2, 100}}), ranges(fl));
  fl.remove(10, 20);
  EXPECT_EQ((Ranges{{2, 10}, {20, 100}}), ranges(fl));
  fl.remove(50, 60);
  // A range before the last removal is found from the front.
  fl.remove(30, 40);
  // remove(50, 60) came before remove(30, 40), so the second range lies in front of the node last
  // worked on. Both must still split {20, 100}, giving {20, 30}, {40, 50} and {60, 100} in address
  // order.
  EXPECT_EQ((Ranges{{2, 10}, {20, 30}, {40, 50}, {60, 100}}), ranges(fl));
  // Leftovers of up to 3 bytes are dropped.
  fl.remove(4, 6);
  // Taking 4 to 6 out of {2, 10} would leave {2, 4} and {6, 10}. The first has 2 bytes and
  // vanishes from the list; the second has 4 and stays.
  EXPECT_EQ((Ranges{{6, 10}, {20, 30}, {40, 50}, {60, 100}}), ranges(fl));
  // Nothing holds it: ignored.
  fl.remove(8, 30);
  // The range 8 to 30 begins inside {6, 10} and ends at the end of {20, 30}, but no single node
  // covers it. The list is not even trimmed at the overlapping parts.
  EXPECT_EQ((Ranges{{6, 10}, {20, 30}, {40, 50}, {60, 100}}), ranges(fl));

  Free_list whole;
  whole.init(100, false);
  // The leftovers would be {0, 2} and {99, 100}, 2 bytes and 1 byte, so both are dropped and the
  // list ends up empty.
  whole.remove(2, 99);
  EXPECT_TRUE(ranges(whole).empty());
  // An empty range is accepted even when the list has no nodes. A range whose end lies before its
  // start is an internal error, as the next check shows.
  whole.remove(5, 5);

  EXPECT_EXIT(whole.remove(6, 5), ::testing::ExitedWithCode(1),
	      "internal error in remove");
}

TEST(FreeList, AllocateFirstFit)
{
  Free_list fl;
  fl.init(100, false);
  fl.remove(0, 3);
  ASSERT_EQ((Ranges{{3, 100}}), ranges(fl));
  // The node starts at 3, which rounds up to 8 for the alignment. The request takes 8 to 18, and
  // the 5 bytes in front stay free as {3, 8} because they are more than 3.
  EXPECT_EQ(8, fl.allocate(10, 8, 0));
  EXPECT_EQ((Ranges{{3, 8}, {18, 100}}), ranges(fl));
  // The first node is too small; the minimum offset counts.
  EXPECT_EQ(40, fl.allocate(6, 4, 37));
  // The minimum offset 37 rounds up to 40, so the request takes 40 to 46 and cuts {18, 100} into
  // {18, 40} and {46, 100}. The free bytes from 18 on are passed over because they lie below the
  // minimum.
  EXPECT_EQ((Ranges{{3, 8}, {18, 40}, {46, 100}}), ranges(fl));
  // The region may not grow, so a request larger than any node returns -1 and leaves the list as
  // it was; the comparison after the empty requests relies on that.
  EXPECT_EQ(-1, fl.allocate(200, 1, 0));

  // An empty request touches nothing.
  std::string before = free_list_stats();
  // A request of length 0 returns the minimum offset rounded up to the alignment, here 5 to 16. An
  // alignment of 0 means no rounding, so the next call gives 5 back.
  EXPECT_EQ(16, fl.allocate(0, 16, 5));
  EXPECT_EQ(5, fl.allocate(0, 0, 5));
  EXPECT_EQ(before, free_list_stats());
  EXPECT_EQ((Ranges{{3, 8}, {18, 40}, {46, 100}}), ranges(fl));
}

TEST(FreeList, ExtendableRegionGrows)
{
  Free_list fl;
  fl.init(100, true);
  fl.remove(0, 90);
  ASSERT_EQ((Ranges{{90, 100}}), ranges(fl));
  // The last node {90, 100} has 10 bytes for a request of 50. As the node reaches the end of the
  // region, the request starts at 90 and the region grows to 90 + 50 = 140, using up the node.
  EXPECT_EQ(90, fl.allocate(50, 1, 0));
  EXPECT_EQ(140, fl.length());
  EXPECT_TRUE(ranges(fl).empty());
  // With no node left the request goes behind the end: 140 rounds up to 144 and the region grows
  // to 152. The 4 bytes from 140 to 144 are not put on the list, which stays empty.
  EXPECT_EQ(144, fl.allocate(8, 8, 0));
  EXPECT_EQ(152, fl.length());
  EXPECT_TRUE(ranges(fl).empty());
}

TEST(FreeList, MinimumHoleIsKeptExactly)
{
  struct Case { off_t len; off_t result; Ranges left; };
  // The region has 20 bytes and a hole must have at least 8 or not exist. A request of 12 leaves
  // exactly 8 and fits, 13 would leave 7 and is refused, and 20 leaves nothing and fits.
  const Case cases[] =
  {
    { 12, 0, {{12, 20}} },
    { 13, -1, {{0, 20}} },
    { 20, 0, {} },
  };
  for (const Case& c : cases)
    {
      Free_list fl;
      fl.init(20, false);
      fl.set_min_hole_size(8);
      EXPECT_EQ(c.result, fl.allocate(c.len, 1, 0)) << c.len;
      EXPECT_EQ(c.left, ranges(fl)) << c.len;
    }
  // 19 leaves a hole of 1 byte, below the minimum: it does not fit.
  Free_list fl;
  fl.init(20, false);
  fl.set_min_hole_size(8);
  EXPECT_EQ(-1, fl.allocate(19, 1, 0));

  // Nor may an alignment gap in front be too small to fill.
  Free_list gaps;
  gaps.init(40, false);
  gaps.set_min_hole_size(8);
  EXPECT_EQ(0, gaps.allocate(4, 1, 0));
  // After the first request the free node starts at 4. Rounding up to 8 would leave a gap of 4
  // bytes, below the minimum of 8, so the next aligned place, 16, is taken and the gap {4, 16} has
  // 12 bytes.
  EXPECT_EQ(16, gaps.allocate(4, 8, 0));
  EXPECT_EQ((Ranges{{4, 16}, {20, 40}}), ranges(gaps));
}

TEST(FreeList, DumpAndStatistics)
{
  Free_list fl;
  fl.init(0x40, false);
  fl.remove(0x10, 0x20);
  Stderr_capture capture;
  fl.dump();
  // The columns are start, end and length as eight hexadecimal digits. Removing 0x10 to 0x20 from
  // a region of 0x40 leaves lengths of 0x10 and 0x20.
  EXPECT_EQ("Free list:\n     start      end   length\n"
	    "  00000000 00000010 00000010\n"
	    "  00000020 00000040 00000020\n", capture.text());

  // Only the labels are matched, not the numbers behind them: print_stats() is called without a
  // list, so its totals are not those of the list above.
  std::string stats = free_list_stats();
  EXPECT_NE(std::string::npos, stats.find("varn: total free lists: "));
  EXPECT_NE(std::string::npos, stats.find("varn: total free list nodes: "));
  EXPECT_NE(std::string::npos,
	    stats.find("varn: calls to Free_list::remove: "));
  EXPECT_NE(std::string::npos,
	    stats.find("varn: calls to Free_list::allocate: "));
}

TEST(FreeList, DebugLines)
{
  // The trace lines appear under this debug option. The removed range 200 to 210 lies outside the
  // region of 100 and is printed in decimal; the allocation prints its length 16 and minimum
  // offset 32 in hexadecimal, as 00000010 and 00000020.
  IN_LINK(({"--debug=incremental"}), {
    Free_list fl;
    fl.init(100, false);
    Stderr_capture capture;
    fl.remove(200, 210);
    fl.allocate(16, 8, 32);
    EXPECT_EQ("varn: Free_list::remove(200,210) not found\n"
	      "varn: Free_list::allocate(00000010, 8, 00000020)\n",
	      capture.text());
  });
}

// ---- Output data.

// A target for the checks that need one.
const Target::Target_info info64 = test_info(64, false, true);
const Target::Target_info info32be = test_info(32, true, true);

// Differs from Test_target only in answering that it may relax. Tests use it for code fills made
// at write time, relaxed input sections, section positions and checkpoints.
template<int size, bool big_endian>
class Relaxing_target : public Test_target<size, big_endian>
{
 public:
  Relaxing_target(const Target::Target_info* info)
    : Test_target<size, big_endian>(info)
  { }

 protected:
  bool
  do_may_relax() const
  { return true; }
};

// Installs the target for the current link. BIG_ENDIAN32 is looked at first, so with both
// arguments true the target is the 32-bit big-endian one, which does not relax. With no arguments
// it is 64-bit little-endian.
void
use_target(bool may_relax = false, bool big_endian32 = false)
{
  if (big_endian32)
    set_parameters_target(new Test_target<32, true>(&info32be));
  else if (may_relax)
    set_parameters_target(new Relaxing_target<64, false>(&info64));
  else
    set_parameters_target(new Test_target<64, false>(&info64));
}

TEST(OutputData, SetOnceProtocol)
{
  Output_data_space grows(4, "** test");
  EXPECT_FALSE(grows.is_data_size_valid());
  // The current size is provisional and may still change; finalize_data_size() turns it into the
  // data size. Without any size set, finalizing gives 0, as the next object shows.
  grows.set_current_data_size(12);
  grows.finalize_data_size();
  EXPECT_EQ(12, grows.data_size());

  Output_data_space empty(4, "** test");
  empty.finalize_data_size();
  EXPECT_EQ(0, empty.data_size());

  // The constructor that takes a length first makes the size valid at once, and finalizing again
  // leaves it alone.
  Output_data_space sized(24, 8, "** test");
  EXPECT_EQ(24, sized.data_size());
  sized.finalize_data_size();
  EXPECT_EQ(24, sized.data_size());

  // A reset keeps fixed sizes only.
  Output_data_const odc(std::string("abc"), 1);
  odc.set_address_and_file_offset(0x100, 0x40);
  odc.reset_address_and_file_offset();
  // The size of constant data comes from its contents, so it stays valid across the reset while
  // the address becomes unset again.
  EXPECT_TRUE(odc.is_data_size_valid());
  EXPECT_FALSE(odc.is_address_valid());
  EXPECT_TRUE(odc.address_and_file_offset_have_reset_values());
  sized.set_address_and_file_offset(0x200, 0x80);
  sized.reset_address_and_file_offset();
  // A space built with a size is not of fixed size: the reset makes the data size invalid but
  // keeps 24 as the current size. Setting address and file offset again makes 24 the data size
  // once more.
  EXPECT_FALSE(sized.is_data_size_valid());
  EXPECT_EQ(24, sized.current_data_size());
  sized.set_address_and_file_offset(0x300, 0x90);
  EXPECT_EQ(24, sized.data_size());

  Output_data_zero_fill zero(16, 8);
  EXPECT_TRUE(zero.is_data_size_fixed());
  EXPECT_EQ(8u, zero.addralign());

  Output_data_space fresh(4, "** test");
  // A new object has a current size of 0, hence 0 - 0 - 1 = -1. The current size may be read at
  // any time, whereas the getters checked next die until their value has been set.
  EXPECT_EQ(-1, fresh.current_data_size() - 0 - 1);
  EXPECT_EXIT(fresh.address(), ::testing::ExitedWithCode(1),
	      "internal error in address");
  EXPECT_EXIT(fresh.offset(), ::testing::ExitedWithCode(1),
	      "internal error in offset");
  EXPECT_EXIT(fresh.data_size(), ::testing::ExitedWithCode(1),
	      "internal error in data_size");
  // An address may be set once between resets. The reset above left odc without one, so the first
  // call succeeds and the second dies. The calls run in a child process, so odc stays unset here.
  EXPECT_EXIT({ odc.set_address(1); odc.set_address(2); },
	      ::testing::ExitedWithCode(1), "internal error in set_address");
  EXPECT_EXIT(fresh.out_shndx(), ::testing::ExitedWithCode(1),
	      "internal error");
  EXPECT_EXIT(fresh.load_address(), ::testing::ExitedWithCode(1),
	      "internal error");

  // The default alignment is the size of an address in bytes, 4 for 32 bits and 8 for 64. Another
  // size is an internal error.
  EXPECT_EQ(4u, Output_data::default_alignment_for_size(32));
  EXPECT_EQ(8u, Output_data::default_alignment_for_size(64));
  EXPECT_EXIT(Output_data::default_alignment_for_size(16),
	      ::testing::ExitedWithCode(1), "internal error");
}

TEST(OutputData, AlignmentRaisesTheSection)
{
  // Output data outlive the section that lists them.
  std::unique_ptr<Output_data_space> owner(new Output_data_space(4, "** test"));
  // The raw pointer is for the calls below and owner keeps ownership. Since owner is declared
  // before os, it is destroyed after os.
  Output_data_space* space = owner.get();
  Output_section os(".data", elfcpp::SHT_PROGBITS,
		    elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE);
  os.set_addralign(8);
  os.add_output_section_data(space);
  EXPECT_EQ(&os, space->output_section());
  // Raising the alignment of a piece after it was added must reach its section, which goes from 8
  // to 16. Lowering the piece to 4 afterwards leaves the section at 16.
  space->set_space_alignment(16);
  EXPECT_EQ(16u, os.addralign());
  space->set_space_alignment(4);
  EXPECT_EQ(16u, os.addralign());
  EXPECT_EQ(4u, space->addralign());
  // A piece belongs to one section for good: setting the section again is an internal error even
  // when it is the same one.
  EXPECT_EXIT(space->set_output_section(&os), ::testing::ExitedWithCode(1),
	      "internal error in set_output_section");
}

// ---- Output file.

// A scratch directory and the options of one link.
struct File_fixture
{
  korvo::testing::TempDir dir;

  std::string
  path(const char* name) const
  { return this->dir.file(name); }
};

// Returns the whole file, or "<missing>" if it cannot be opened, so a test can tell a removed
// output from an empty one.
std::string
read_file(const std::string& name)
{
  std::string out;
  FILE* f = fopen(name.c_str(), "rb");
  if (f == NULL)
    return "<missing>";
  // An int, since fgetc() returns either a byte value from 0 to 255 or EOF. In a signed char the
  // byte 0xff would look like EOF and end the copy early.
  int c;
  while ((c = fgetc(f)) != EOF)
    out += static_cast<char>(c);
  fclose(f);
  return out;
}

// The table of real calls with some replaced.
Output_file_system_calls
system_calls()
{
  // Passing NULL puts the real table in force and gives access to it. A test therefore calls this
  // before it installs its replacements; calling it later would undo them.
  const Output_file_system_calls* real = Output_file::set_system_calls(NULL);
  return *real;
}

// Fails for every kind of mapping, shared or anonymous, so the image has to come from the heap,
// or, where calloc fails as well, the open is fatal.
void*
failing_mmap(void*, size_t, int, int, int, off_t)
{
  errno = ENOMEM;
  return MAP_FAILED;
}

TEST(OutputFile, ViewBoundsAndHeapResize)
{
  // With mmap failing, the image is heap memory, so it is both anonymous and allocated. The view
  // of 10 bytes at 90 ends exactly at the size of 100 and is allowed. Growing to 150 must keep the
  // first 100 bytes and clear the added 50; shrinking to 60 must keep byte 59.
  IN_LINK(({}), {
    Output_file_system_calls calls = system_calls();
    calls.mmap = failing_mmap;
    Output_file::set_system_calls(&calls);

    Output_file of("image");
    of.set_is_temporary();
    of.open(100);
    EXPECT_TRUE(of.map_is_anonymous());
    EXPECT_TRUE(of.map_is_allocated());
    EXPECT_NE(nullptr, of.get_output_view(90, 10));
    EXPECT_NE(nullptr, of.get_input_view(0, 100));
    memset(of.get_output_view(0, 100), 0xab, 100);

    of.resize(150);
    EXPECT_EQ(150, of.filesize());
    const unsigned char* v = of.get_input_view(0, 150);
    EXPECT_EQ(std::string(100, '\xab'),
	      std::string(reinterpret_cast<const char*>(v), 100));
    EXPECT_EQ(std::string(50, '\0'),
	      std::string(reinterpret_cast<const char*>(v) + 100, 50));
    of.resize(60);
    EXPECT_EQ(0xab, of.get_input_view(59, 1)[0]);
    Output_file::set_system_calls(NULL);
  });
  // A view of 10 bytes at 91 would end at 101, one byte past the image, and must die.
  DIES_IN_LINK(({}), {
    Output_file of("image");
    of.set_is_temporary();
    of.open(100);
    of.get_output_view(91, 10);
  });
  // A negative start dies as well, even though the view would end at 0, inside the image.
  DIES_IN_LINK(({}), {
    Output_file of("image");
    of.set_is_temporary();
    of.open(100);
    of.get_input_output_view(-1, 1);
  });
}

TEST(OutputFile, MappedAndAnonymousImagesReachTheFile)
{
  File_fixture f;
  const std::string mapped = f.path("mapped");
  const std::string plain = f.path("plain");
  const std::string fallback = f.path("fallback");
  // By default the image is a mapping of the file itself, so it is not anonymous and the bytes
  // must be in the file after close.
  IN_LINK(({}), {
    Output_file of(mapped.c_str());
    of.open(8);
    EXPECT_FALSE(of.map_is_anonymous());
    of.write(0, "mapped!!", 8);
    of.close();
  });
  EXPECT_EQ("mapped!!", read_file(mapped));

  // This option keeps the image in memory, and close() writes it out. The file must come out the
  // same as with a mapping.
  IN_LINK(({"--no-mmap-output-file"}), {
    Output_file of(plain.c_str());
    of.open(5);
    EXPECT_TRUE(of.map_is_anonymous());
    of.write(0, "plain", 5);
    of.close();
  });
  EXPECT_EQ("plain", read_file(plain));

  // A failed shared mapping falls back to memory written at close.
  IN_LINK(({}), {
    Output_file_system_calls calls = system_calls();
    calls.mmap = [](void* a, size_t l, int p, int fl, int fd, off_t o)
    {
      // Only shared mappings fail, so the anonymous one asked for next succeeds. That is why the
      // image is anonymous but not allocated, unlike the heap image of ViewBoundsAndHeapResize.
      if ((fl & MAP_SHARED) != 0)
	{
	  errno = ENODEV;
	  return MAP_FAILED;
	}
      return ::mmap(a, l, p, fl, fd, o);
    };
    Output_file::set_system_calls(&calls);
    Output_file of(fallback.c_str());
    of.open(4);
    EXPECT_TRUE(of.map_is_anonymous());
    EXPECT_FALSE(of.map_is_allocated());
    of.write(0, "anon", 4);
    of.resize(6);
    of.write(4, "ok", 2);
    of.close();
    Output_file::set_system_calls(NULL);
  });
  // The image was written as 4 bytes, grown to 6 and completed. Both parts being there shows that
  // the resize kept what was already in the anonymous mapping.
  EXPECT_EQ("anonok", read_file(fallback));
}

// A large new image is faulted in by a helper while it is written: what
// is written stays, also across a resize and a close that come while the
// helper may still run.
TEST(OutputFile, LargeImageWrittenWhileFaultedIn)
{
  File_fixture f;
  const std::string out = f.path("large");
  // 40 MiB. The writes start 4096 bytes before the end and go backwards in steps of 3 MiB, which
  // gives 14 of them spread over the image.
  const off_t size = off_t(40) << 20;
  IN_LINK(({}), {
    Output_file of(out.c_str());
    of.open(size);
    EXPECT_FALSE(of.map_is_anonymous());
    for (off_t off = size - 4096; off >= 0; off -= off_t(3) << 20)
      of.write(off, "late", 4);
    of.resize(size + 8);
    of.write(size, "grown!!!", 8);
    of.close();
  });
  const std::string bytes = read_file(out);
  ASSERT_EQ(static_cast<size_t>(size) + 8, bytes.size());
  for (off_t off = size - 4096; off >= 0; off -= off_t(3) << 20)
    EXPECT_EQ("late", bytes.substr(off, 4)) << off;
  EXPECT_EQ("grown!!!", bytes.substr(size));
  // The lowest write is at 40 MiB - 4096 - 13 * 3 MiB = 1044480, so the bytes from 4 on were never
  // touched. Faulting pages in must leave them zero.
  EXPECT_EQ(std::string(100, '\0'), bytes.substr(4, 100));
}

TEST(OutputFile, ExistingOutputs)
{
  File_fixture f;
  const std::string empty = f.path("empty");
  const std::string full = f.path("full");
  const std::string rel = f.path("rel");
  for (const std::string& name : {empty, rel})
    {
      // The mode given to open() is reduced by the umask of the process, so the chmod() that
      // follows sets 0640 exactly.
      int fd = ::open(name.c_str(), O_CREAT | O_WRONLY, 0640);
      ASSERT_GE(fd, 0);
      ::close(fd);
      ::chmod(name.c_str(), 0640);
    }
  {
    FILE* fp = fopen(full.c_str(), "w");
    fputs("old contents", fp);
    fclose(fp);
  }
  struct stat before_empty, before_full;
  ASSERT_EQ(0, ::stat(empty.c_str(), &before_empty));
  ASSERT_EQ(0, ::stat(full.c_str(), &before_full));

  // The umask is fixed because it decides the mode of a newly made file: 0777 without 022 is 0755.
  // The first output exists but is empty, the second has contents, and the two are treated
  // differently below.
  IN_LINK(({}), {
    umask(022);
    Output_file a(empty.c_str());
    a.open(3);
    a.write(0, "new", 3);
    a.close();
    Output_file b(full.c_str());
    b.open(3);
    b.write(0, "new", 3);
    b.close();
  });
  // A relocatable output is not meant to be executed, so its file must keep mode 0640 without
  // gaining execute bits.
  IN_LINK(({"-r"}), {
    umask(022);
    Output_file c(rel.c_str());
    c.open(2);
    c.close();
  });

  struct stat s;
  ASSERT_EQ(0, ::stat(empty.c_str(), &s));
  // The same inode shows that an empty file is reused, not replaced.
  EXPECT_EQ(before_empty.st_ino, s.st_ino);
  // Execute permission is added where read permission exists: 0640 lets owner and group read, so
  // the result is 0750 and others still get nothing.
  EXPECT_EQ(0750u, s.st_mode & 07777);
  EXPECT_EQ("new", read_file(empty));
  ASSERT_EQ(0, ::stat(rel.c_str(), &s));
  EXPECT_EQ(0640u, s.st_mode & 07777);
  EXPECT_EQ("new", read_file(full));
  ASSERT_EQ(0, ::stat(full.c_str(), &s));
  // Unlinked and made anew: a fresh file with the default mode.
  EXPECT_EQ(0755u, s.st_mode & 07777);
}

TEST(OutputFile, StandardOutputStaysOpen)
{
  File_fixture f;
  const std::string out = f.path("stdout");
  // Descriptor 1 is pointed at a scratch file before the output named "-" is opened. The write of
  // "!" after close() must still succeed, so closing the image must not close descriptor 1.
  IN_LINK(({}), {
    int fd = ::open(out.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    dup2(fd, 1);
    ::close(fd);
    Output_file of("-");
    of.open(6);
    EXPECT_TRUE(of.map_is_anonymous());
    of.write(0, "stdout", 6);
    of.close();
    EXPECT_EQ(1, write(1, "!", 1));
  });
  // The "!" follows the image and does not overwrite it, so the image went out through descriptor
  // 1 itself and moved its file position.
  EXPECT_EQ("stdout!", read_file(out));
}

// Writes through the table: each call gives the next answer of a script.
struct Write_script
{
  std::vector<std::pair<ssize_t, int> > answers;	// (result, errno)
  // Index of the answer the next call gets, which is also the number of answers used so far.
  size_t next;
  std::string written;
};
// The table holds plain function pointers, which cannot carry state, so scripted_write() finds its
// script here. It has to be set before the image is closed.
Write_script* script;

// Plays one answer per call. A call beyond the end of the script fails with EIO, so an unexpected
// further write shows up as an error and does not read past the vector.
ssize_t
scripted_write(int, const void* buf, size_t len)
{
  if (script->next >= script->answers.size())
    {
      errno = EIO;
      return -1;
    }
  std::pair<ssize_t, int> a = script->answers[script->next++];
  if (a.first < 0)
    {
      errno = a.second;
      return -1;
    }
  // An answer may allow more bytes than are left. The count is cut to LEN so that the result is
  // one a real write() could return.
  size_t n = std::min(static_cast<size_t>(a.first), len);
  script->written.append(static_cast<const char*>(buf), n);
  return n;
}

TEST(OutputFile, WriteFailuresAreReportedOnce)
{
  struct Case
  {
    std::vector<std::pair<ssize_t, int> > answers;
    std::string written;
    std::string message;
  };
  // In the first case "abc" is taken, the interrupted call is repeated, "de" follows, and the
  // answer of 10 meets the remaining 5 bytes "fghij". In the second, 4 bytes go out before the
  // disk is full, so "abcd" is all that was written. A result of 0 counts as a failure, since
  // repeating it might never end.
  const Case cases[] =
  {
    // Short writes and an interruption: everything arrives.
    { {{3, 0}, {-1, EINTR}, {2, 0}, {10, 0}}, "abcdefghij", "" },
    { {{4, 0}, {-1, ENOSPC}}, "abcd",
      "varn: error: out: write: No space left on device\n" },
    { {{-1, EPIPE}}, "", "varn: error: out: write: Broken pipe\n" },
    { {{0, 0}}, "", "varn: error: out: write: unexpected 0 return-value\n" },
  };
  for (const Case& c : cases)
    IN_LINK(({"--no-mmap-output-file"}), {
      File_fixture f;
      std::string name = f.path("out");
      Write_script s = { c.answers, 0, "" };
      script = &s;
      Output_file_system_calls calls = system_calls();
      calls.write = scripted_write;
      Output_file::set_system_calls(&calls);
      Output_file of("out");
      of.set_is_temporary();
      of.open(10);
      // A temporary image is never written; make it a real one.
      Output_file real(name.c_str());
      real.open(10);
      real.write(0, "abcdefghij", 10);
      Stderr_capture capture;
      real.close();
      std::string text = capture.text();
      Output_file::set_system_calls(NULL);
      EXPECT_EQ(c.written, s.written);
      if (!c.message.empty())
	{
	  // The table's messages name the file "out", but the real output has its full scratch path.
	  // Only the part from ": write" on is therefore compared.
	  EXPECT_NE(std::string::npos,
		    text.find(c.message.substr(c.message.find(": write"))))
	    << text;
	  // One failed close gives one error, however many bytes were still to be written.
	  EXPECT_EQ(1, parameters->errors()->error_count());
	}
      else
	EXPECT_EQ(0, parameters->errors()->error_count());
      EXPECT_LE(s.next, c.answers.size());
    });
}

TEST(OutputFile, DevFullFailsQuickly)
{
  // Each write to /dev/full fails with ENOSPC. The whole message is compared, so a second report
  // would fail the test, and the limit of one second catches a close that keeps retrying.
  IN_LINK(({}), {
    auto start = std::chrono::steady_clock::now();
    Output_file of("/dev/full");
    of.open(1 << 20);
    memset(of.get_output_view(0, 1 << 20), 0x5a, 1 << 20);
    Stderr_capture capture;
    of.close();
    std::string text = capture.text();
    EXPECT_EQ("varn: error: /dev/full: write: No space left on device\n",
	      text);
    EXPECT_EQ(1, parameters->errors()->error_count());
    EXPECT_LT(std::chrono::steady_clock::now() - start,
	      std::chrono::seconds(1));
  });
  // The link then ends as the driver ends it: status 1.
  EXPECT_EXIT({
      install_options({"-o", "/dev/full"});
      Output_file of("/dev/full");
      of.open(4096);
      of.close();
      varn_exit(parameters->errors()->error_count() == 0 ? VARN_OK : VARN_ERR);
    },
    ::testing::ExitedWithCode(1),
    "^varn: error: /dev/full: write: No space left on device\n$");
}

// A regular output whose write-out fails is removed when the link ends.
TEST(OutputFile, FailedWriteLeavesNoOutput)
{
  File_fixture f;
  const std::string name = f.path("out");
  // The whole link runs in a child process: the write at close fails, the error is counted, and
  // varn_exit() ends it with status 1. The output has to be gone by then, which the parent checks
  // afterwards.
  EXPECT_EXIT({
      install_options({"-o", name.c_str(), "--no-mmap-output-file"});
      Output_file_system_calls calls = system_calls();
      calls.write = [](int, const void*, size_t) -> ssize_t
      { errno = ENOSPC; return -1; };
      Output_file::set_system_calls(&calls);
      Output_file of(name.c_str());
      of.open(64);
      of.close();
      varn_exit(parameters->errors()->error_count() == 0 ? VARN_OK : VARN_ERR);
    },
    ::testing::ExitedWithCode(1), "write: No space left on device");
  EXPECT_EQ("<missing>", read_file(name));
}

// Returns the error number and does not set errno, because that is how posix_fallocate() reports
// failure, unlike fallocate().
int
enospc_fallocate(int, off_t, off_t)
{ return ENOSPC; }

TEST(OutputFile, FatalFailuresRemoveTheOutput)
{
  File_fixture f;
  const std::string name = f.path("out");
  // Anchored at both ends, so the fatal message must be the only output of the child. The three
  // failures below share it, whichever call reported the full disk.
  const std::string pattern = "^varn: fatal error: " + name
			      + ": No space left on device\n$";
  // A full disk while reserving space: fatal, and the file is removed.
  EXPECT_EXIT({
      install_options({"-o", name.c_str()});
      Output_file_system_calls calls = system_calls();
      calls.posix_fallocate = enospc_fallocate;
      Output_file::set_system_calls(&calls);
      Output_file of(name.c_str());
      of.open(100);
      exit(0);
    },
    ::testing::ExitedWithCode(1), pattern);
  EXPECT_EQ("<missing>", read_file(name));

  // Without posix_fallocate: fallocate, then ftruncate.
  EXPECT_EXIT({
      install_options({"-o", name.c_str(), "--no-posix-fallocate"});
      Output_file_system_calls calls = system_calls();
      calls.fallocate = [](int, int, off_t, off_t)
      { errno = EOPNOTSUPP; return -1; };
      calls.ftruncate = [](int, off_t) { errno = ENOSPC; return -1; };
      Output_file::set_system_calls(&calls);
      Output_file of(name.c_str());
      of.open(100);
      exit(0);
    },
    ::testing::ExitedWithCode(1), pattern);
  // EOPNOTSUPP from fallocate() leads on to ftruncate(), and it is the ENOSPC of that second call
  // that ends the link and removes the file.
  EXPECT_EQ("<missing>", read_file(name));

  // A full disk is never covered by the size-only fallback, whose
  // mapping would fault when written.
  EXPECT_EXIT({
      install_options({"-o", name.c_str(), "--no-posix-fallocate"});
      Output_file_system_calls calls = system_calls();
      calls.fallocate = [](int, int, off_t, off_t)
      { errno = ENOSPC; return -1; };
      calls.ftruncate = [](int, off_t) { return 0; };
      Output_file::set_system_calls(&calls);
      Output_file of(name.c_str());
      of.open(100);
      exit(0);
    },
    ::testing::ExitedWithCode(1), pattern);
  EXPECT_EQ("<missing>", read_file(name));

  // Here fallocate() is unsupported but ftruncate() is real. Setting the size that way is enough
  // for the image to be written and closed normally.
  IN_LINK(({"--no-posix-fallocate"}), {
    Output_file_system_calls calls = system_calls();
    calls.fallocate = [](int, int, off_t, off_t)
    { errno = EOPNOTSUPP; return -1; };
    Output_file::set_system_calls(&calls);
    Output_file of(name.c_str());
    of.open(3);
    of.write(0, "xyz", 3);
    of.close();
    Output_file::set_system_calls(NULL);
    EXPECT_EQ("xyz", read_file(name));
  });

  // No memory at all for the image.
  EXPECT_EXIT({
      install_options({});
      Output_file_system_calls calls = system_calls();
      calls.mmap = failing_mmap;
      calls.calloc = [](size_t, size_t) -> void*
      { errno = ENOMEM; return NULL; };
      Output_file::set_system_calls(&calls);
      Output_file of("huge");
      of.set_is_temporary();
      of.open(4096);
      exit(0);
    },
    ::testing::ExitedWithCode(1),
    "^varn: fatal error: huge: mmap: failed to allocate 4096 bytes for "
    "output file: Cannot allocate memory\n$");

  // Neither parent directory exists, so the open itself fails. That is fatal and reported with the
  // failing call's name.
  EXPECT_EXIT({
      install_options({});
      std::string missing = f.path("no/such/dir");
      Output_file of(missing.c_str());
      of.open(1);
      exit(0);
    },
    ::testing::ExitedWithCode(1),
    "fatal error: .*no/such/dir: open: No such file or directory");
}

// A file system of 4 KiB blocks with BLOCKS of them free.
template<unsigned long blocks>
int
file_system_of(int, struct statvfs* v)
{
  // The number of free blocks is a template argument because the table needs a plain function with
  // no state. file_system_of<10> offers 10 * 4096 = 40960 bytes. Free and available blocks are the
  // same, so it does not matter which of them is consulted.
  memset(v, 0, sizeof *v);
  v->f_bsize = v->f_frsize = 4096;
  v->f_bfree = v->f_bavail = blocks;
  return 0;
}

// An output its file system cannot hold is refused before any space is
// reserved or any byte written, and the old output stays; a fitting one
// is written beside it and takes its name only at close.
TEST(OutputFile, NewFileReplacesTheOldOneAtClose)
{
  File_fixture f;
  const std::string name = f.path("out");
  FILE* fp = fopen(name.c_str(), "w");
  fputs("old output", fp);
  fclose(fp);
  // The output needs 1 MiB and the file system offers 40960 bytes. The replaced posix_fallocate()
  // aborts, so a child that tried to reserve space before comparing the sizes would not end with
  // status 1 and this message.
  EXPECT_EXIT({
      install_options({"-o", name.c_str()});
      Output_file_system_calls calls = system_calls();
      calls.fstatvfs = file_system_of<10>;
      calls.posix_fallocate = [](int, off_t, off_t) { abort(); return 0; };
      Output_file::set_system_calls(&calls);
      Output_file of(name.c_str());
      of.open(1 << 20);
      exit(0);
    },
    ::testing::ExitedWithCode(1),
    "^varn: fatal error: " + name + ": No space left on device\n$");
  EXPECT_EQ("old output", read_file(name));

  // Both ways of holding the image must leave the old name readable with its old bytes until
  // close(). The old contents are put back at the end so that the second mode starts from the same
  // state.
  for (const char* mode : {"--mmap-output-file", "--no-mmap-output-file"})
    IN_LINK(({mode}), {
      Output_file of(name.c_str());
      of.open(3);
      of.write(0, "new", 3);
      EXPECT_EQ("old output", read_file(name));
      of.close();
      EXPECT_EQ("new", read_file(name));
      korvo::testing::write_file(name, "old output");
    });
  DIR* d = opendir(f.dir.path().c_str());
  int entries = 0;
  while (dirent* e = readdir(d))
    entries += e->d_name[0] != '.';
  closedir(d);
  // After both rounds the directory holds the output alone, so no file written beside it was left.
  // The count skips names that begin with a dot, which covers "." and "..".
  EXPECT_EQ(1, entries);
}

TEST(OutputFile, IncrementalBase)
{
  File_fixture f;
  const std::string base = f.path("base");
  const std::string out = f.path("out");
  {
    FILE* fp = fopen(base.c_str(), "w");
    fputs("0123456789", fp);
    fclose(fp);
  }
  // Standard output cannot serve as a base and is refused without a message. With no base name the
  // output file itself is the base, and as it does not exist yet, the failed stat is reported.
  // With a base name its 10 bytes become the image and close() writes them to the output.
  IN_LINK(({}), {
    Output_file dash("-");
    EXPECT_FALSE(dash.open_base_file(NULL, true));

    Stderr_capture capture;
    Output_file missing(out.c_str());
    EXPECT_FALSE(missing.open_base_file(NULL, true));
    Output_file copy(out.c_str());
    EXPECT_TRUE(copy.open_base_file(base.c_str(), false));
    EXPECT_EQ(10, copy.filesize());
    EXPECT_EQ(0, memcmp(copy.get_input_view(0, 10), "0123456789", 10));
    copy.write(0, "X", 1);
    copy.close();
    std::string text = capture.text();
    EXPECT_EQ(out + ": stat: No such file or directory\n", text);
  });
  EXPECT_EQ("X123456789", read_file(out));

  // Update in place.
  IN_LINK(({}), {
    Output_file of(out.c_str());
    EXPECT_TRUE(of.open_base_file(NULL, true));
    EXPECT_FALSE(of.map_is_anonymous());
    of.write(1, "Y", 1);
    of.close();
  });
  // The earlier "X" is still there, so the second open took the output's own contents as its base
  // and changed just byte 1.
  EXPECT_EQ("XY23456789", read_file(out));

  // A base that reads short.
  IN_LINK(({}), {
    Output_file_system_calls calls = system_calls();
    calls.read = [](int fd, void* buf, size_t len) -> ssize_t
    { return ::read(fd, buf, len < 4 ? len : 4) > 0 && len > 6 ? 4 : 0; };
    Output_file::set_system_calls(&calls);
    Stderr_capture capture;
    std::string other = f.path("other");
    Output_file of(other.c_str());
    EXPECT_FALSE(of.open_base_file(base.c_str(), true));
    Output_file::set_system_calls(NULL);
    EXPECT_EQ(base + ": file too short: read only 4 of 10 bytes\n",
	      capture.text());
  });

  // The update works on a private image that replaces the file at close,
  // with the file's mode, whatever size it ends at; a write that fails
  // or a link that already failed leave the file as it was and no other
  // file beside it.
  ASSERT_EQ(0, ::chmod(out.c_str(), 0751));
  const long page = ::sysconf(_SC_PAGESIZE);
  // The sizes cover a shrunk image, one that ends a byte short of a page and one that grows to
  // three pages. The later rows add a failing write, an error reported before close, and a file
  // that cannot be mapped, alone and together with a failing write.
  const struct
  {
    off_t size;			// the image's size at close
    bool fail_write;
    bool failed_link;
    bool fail_file_map;		// the image is read into memory
  } updates[] = {
    {10, false, false, false}, {4, false, false, false},
    {page - 1, false, false, false}, {3 * page, false, false, false},
    {10, true, false, false}, {10, false, true, false},
    {3 * page, false, false, true}, {10, true, false, true},
  };
  for (const auto& u : updates)
    {
      SCOPED_TRACE(u.size);
      // Read anew for each case, since it is both the expected result of a failed update and the
      // source of the one old byte a successful update keeps.
      const std::string before = read_file(out);
      IN_LINK(({}), {
	Output_file_system_calls calls = system_calls();
	calls.write = [](int, const void*, size_t) -> ssize_t
	{
	  // The failing write is installed first and replaced by the real one unless the case asks for
	  // the failure. The real one is fetched before the table is installed, because system_calls()
	  // switches back to the real table.
	  errno = ENOSPC;
	  return -1;
	};
	if (u.fail_file_map)
	  calls.mmap = [](void* a, size_t l, int p, int fl, int fd, off_t o)
	  {
	    // A descriptor of 0 or more means a mapping of a file, which fails; an anonymous mapping
	    // with descriptor -1 passes through. The image is then read into memory, which
	    // map_is_anonymous() confirms.
	    if (fd >= 0)
	      {
		errno = ENODEV;
		return MAP_FAILED;
	      }
	    return ::mmap(a, l, p, fl, fd, o);
	  };
	if (!u.fail_write)
	  calls.write = system_calls().write;
	Output_file::set_system_calls(&calls);
	Stderr_capture capture;
	Output_file of(out.c_str());
	ASSERT_TRUE(of.open_base_file(NULL, true));
	EXPECT_TRUE(of.replaces_on_close());
	EXPECT_EQ(u.fail_file_map, of.map_is_anonymous());
	of.write(0, "Z", 1);
	// Shrunk first, so that the file's old bytes must not come back.
	of.resize(2);
	of.resize(u.size);
	if (u.failed_link)
	  varn_error("%s", "an error");
	of.close();
	Output_file::set_system_calls(NULL);
	// The failure names the output, not the new file beside it.
	EXPECT_EQ(u.fail_write,
		  capture.text().find(out + ": write: No space left on device")
		  != std::string::npos) << capture.text();
	// The image was private all along.
	if (u.fail_write || u.failed_link)
	  EXPECT_EQ(before, read_file(out));
      });
      // A successful update has "Z", one old byte and then zeros: cutting the image to 2 bytes
      // discards the rest, and growing it again must not bring back what the old file still holds.
      // For size 4 and old contents "XY23456789" that is "ZY" and two zero bytes.
      if (u.fail_write || u.failed_link)
	EXPECT_EQ(before, read_file(out));
      else
	EXPECT_EQ("Z" + before.substr(1, 1)
		  + std::string(u.size - 2, '\0'), read_file(out));
      struct stat st;
      ASSERT_EQ(0, ::stat(out.c_str(), &st));
      // The name now refers to a new file after a successful update, so the mode 0751 must have
      // been carried over to it.
      EXPECT_EQ(0751U, st.st_mode & 07777);
      // rfind("out.", 0) looks at position 0 alone, which makes it a test for the prefix. A new
      // file left beside the output under such a name would fail here.
      for (const auto& e : std::filesystem::directory_iterator(f.dir.path()))
	EXPECT_NE(0U, e.path().filename().string().rfind("out.", 0))
	  << e.path();
      // Back to ten bytes for the next case.
      FILE* fp = fopen(out.c_str(), "w");
      // Opening with "w" truncates the existing file and keeps its mode, so the next case still
      // starts with 0751.
      fputs("XY23456789", fp);
      fclose(fp);
    }

  EXPECT_EXIT({
      install_options({});
      Output_file of(out.c_str());
      of.open_base_file(out.c_str(), true);
      exit(0);
    },
    ::testing::ExitedWithCode(1),
    "fatal error: .*out: incremental base and output file name are the "
    "same");

  // The whole image of an update goes to a new file beside the old one,
  // so its file system must hold all of it, not only its growth: that is
  // asked before anything is written.
  const std::string big = f.path("big");
  // Three blocks of 4096 bytes. The image keeps this size below, so its growth is 0 and a check of
  // growth alone would let it pass.
  korvo::testing::write_file(big, std::string(3 * 4096, 'b'));
  // The file system offers 2 * 4096 = 8192 bytes for an image of 12288. The replaced write()
  // aborts, so the refusal has to come before any byte is written.
  EXPECT_EXIT({
      install_options({"-o", big.c_str()});
      Output_file_system_calls calls = system_calls();
      calls.fstatvfs = file_system_of<2>;
      calls.write = [](int, const void*, size_t) -> ssize_t { abort(); };
      Output_file::set_system_calls(&calls);
      Output_file of(big.c_str());
      if (!of.open_base_file(NULL, true))
	abort();
      of.resize(3 * 4096);
      exit(0);
    },
    ::testing::ExitedWithCode(1),
    "^varn: fatal error: " + big + ": No space left on device\n$");
  EXPECT_EQ(std::string(3 * 4096, 'b'), read_file(big));
}

// The copies an update's close asks of the kernel: passed on and counted,
// failed with ERROR for the first FAILURES calls (-1: all), answered with
// 0 when ZERO, or cut to MAX_LEN bytes.
struct Copy_script
{
  int error;
  // Compared with the number of earlier calls, so 1 makes the first call fail and lets the second
  // through, and 0 makes none fail.
  int failures;
  bool zero;
  // 0 means no limit.
  size_t max_len;
  // Counts failed calls too. This field and the next are left out of the test table and start at
  // 0.
  int calls;
  off_t copied;
};

Copy_script* copy_script;

ssize_t
scripted_copy(int in, off_t* in_offset, int out, off_t* out_offset,
	      size_t len, unsigned int flags)
{
  Copy_script& c = *copy_script;
  // The count goes up on each call, whichever way it is answered. With failures of 1 the first
  // call compares 0 < 1 and fails, and the repeated call compares 1 < 1 and is passed on.
  if (c.calls++ < c.failures || c.failures < 0)
    {
      errno = c.error;
      return -1;
    }
  // A copy that returns 0 means that the source has no bytes at that offset, as when the old file
  // has become shorter than expected.
  if (c.zero)
    return 0;
  if (c.max_len != 0)
    len = std::min(len, c.max_len);
  // The real call advances the offsets it is given by the bytes copied, so after a shortened copy
  // the caller can see how far it got.
  ssize_t n = ::copy_file_range(in, in_offset, out, out_offset, len, flags);
  if (n > 0)
    c.copied += n;
  return n;
}

// An update's new file takes the pages that still hold the old file's
// bytes (never written, or written with the same bytes) from the old
// file; the rest, and everything from a copy the kernel cannot do, from
// the image. Whatever the path, the new file is the image; a full disk
// fails the close as a failed write does and leaves the old file.
TEST(OutputFile, UpdateCopiesThePagesItKept)
{
  File_fixture f;
  const std::string out = f.path("out");
  const off_t page = ::sysconf(_SC_PAGESIZE);
  const off_t half = page / 2;
  // Without a page map everything is written, as before.
  if (::access("/proc/self/pagemap", R_OK) != 0)
    GTEST_SKIP() << "no page map";
  // With five pages of which 0, 2 and 4 are changed, pages 1 and 3 are kept, so the kernel is
  // expected to copy 2 * page bytes. With a file of four and a half pages and changes in 0 and 2,
  // pages 1 and 3 and the last half page are kept, which makes 2 * page + half.
  const struct
  {
    const char* what;
    off_t base;			// the old file's size
    std::vector<int> changed;	// pages given other bytes
    std::vector<off_t> sizes;	// resizes before close
    Copy_script copy;
    // Makes each pread() ask for 8 bytes less than wanted. An entry of the page map has 8 bytes,
    // so one page lacks its entry and nothing may be taken from the old file.
    bool short_page_map;
    off_t copied;		// expected from the kernel
    const char* error;		// expected failure
  } cases[] = {
    // Page 1 is only read, page 3 written with its own bytes.
    {"kept pages between written ones", 5 * page, {0, 2, 4}, {},
     {0, 0, false, 0}, false, 2 * page, NULL},
    {"shrunk into a written page", 5 * page, {0, 2, 4}, {4 * page + half},
     {0, 0, false, 0}, false, 2 * page, NULL},
    {"shrunk and grown within the file", 5 * page, {0, 2, 4},
     {4 * page + half, 5 * page}, {0, 0, false, 0}, false, 2 * page, NULL},
    {"grown past the file", 5 * page, {0, 2, 4}, {6 * page},
     {0, 0, false, 0}, false, 0, NULL},
    {"a kept part page at the file's end", 4 * page + half, {0, 2}, {},
     {0, 0, false, 0}, false, 2 * page + half, NULL},
    // Its page is written past the file's end with the bytes it shows.
    {"a part page grown within its page", 4 * page + half, {0, 2},
     {5 * page}, {0, 0, false, 0}, false, 2 * page + half, NULL},
    {"short copies", 5 * page, {0, 2, 4}, {}, {0, 0, false, 100}, false,
     2 * page, NULL},
    {"an interrupted copy", 5 * page, {0, 2, 4}, {}, {EINTR, 1, false, 0},
     false, 2 * page, NULL},
    {"no copy across file systems", 5 * page, {0, 2, 4}, {},
     {EXDEV, -1, false, 0}, false, 0, NULL},
    {"no copy in the kernel", 5 * page, {0, 2, 4}, {},
     {ENOSYS, -1, false, 0}, false, 0, NULL},
    {"an old file that ends early", 5 * page, {0, 2, 4}, {},
     {0, 0, true, 0}, false, 0, NULL},
    {"a short page map", 5 * page, {0, 2, 4}, {}, {0, 0, false, 0}, true, 0,
     NULL},
    {"a full disk", 5 * page, {0, 2, 4}, {}, {ENOSPC, -1, false, 0}, false,
     0, "write: No space left on device"},
    {"a file size limit", 5 * page, {0, 2, 4}, {}, {EFBIG, -1, false, 0},
     false, 0, "write: File too large"},
  };
  for (const auto& c : cases)
    {
      SCOPED_TRACE(c.what);
      std::string base(c.base, '\0');
      // Each byte depends on its page and its place, so a page copied to the wrong offset is
      // noticed. The largest value, on page 4, is 'a' + 12 + 6, a lower-case letter, so the 'Z'
      // written below differs from whatever it replaces.
      for (off_t i = 0; i < c.base; ++i)
	base[i] = static_cast<char>('a' + i / page * 3 + i % 7);
      korvo::testing::write_file(out, base);
      ASSERT_EQ(0, ::chmod(out.c_str(), 0751));
      // The expected image is built with the same steps the link takes: first the changes, then
      // the resizes in order. Shrinking and growing again therefore leaves zeros behind the cut
      // here too.
      std::string image = base;
      for (int p : c.changed)
	image[p * page + 10] = 'Z';
      for (off_t size : c.sizes)
	image.resize(size, '\0');
      // Page 1 is read through an input view, which must not count as writing it. Page 3 is
      // overwritten with its own bytes, so it is a written page whose contents still match the old
      // file and may be copied from there.
      IN_LINK(({}), {
	Copy_script s = c.copy;
	copy_script = &s;
	Output_file_system_calls calls = system_calls();
	calls.copy_file_range = scripted_copy;
	if (c.short_page_map)
	  calls.pread = [](int fd, void* buf, size_t len, off_t o) -> ssize_t
	  { return ::pread(fd, buf, len - 8, o); };
	Output_file::set_system_calls(&calls);
	Stderr_capture capture;
	Output_file of(out.c_str());
	ASSERT_TRUE(of.open_base_file(NULL, true));
	ASSERT_FALSE(of.map_is_anonymous());
	EXPECT_EQ(base[page], *of.get_input_view(page, 1));
	memcpy(of.get_output_view(3 * page, page), base.data() + 3 * page,
	       page);
	for (int p : c.changed)
	  of.write(p * page + 10, "Z", 1);
	for (off_t size : c.sizes)
	  of.resize(size);
	of.close();
	Output_file::set_system_calls(NULL);
	const std::string text = capture.text();
	EXPECT_EQ(c.copied, s.copied);
	if (c.error != NULL)
	  {
	    // ENOSPC and EFBIG from the copy fail the close with the message of a failed write. The
	    // errors that mean the copy is not possible fall back to the image, and then nothing may
	    // be printed.
	    EXPECT_EQ("varn: error: " + out + ": " + c.error + "\n", text);
	    EXPECT_EQ(1, parameters->errors()->error_count());
	  }
	else
	  {
	    EXPECT_EQ("", text);
	    // Compared inside EXPECT_TRUE so that a failure does not print two images of several
	    // pages.
	    EXPECT_TRUE(read_file(out) == image);
	  }
	// A copy the kernel cannot do is not asked again.
	if (c.copy.failures < 0)
	  EXPECT_EQ(1, s.calls);
      });
      // Checked again after the link has ended, together with the mode and the directory, so that
      // what the end of the link does to the files is covered as well.
      EXPECT_TRUE(read_file(out) == (c.error != NULL ? base : image));
      struct stat st;
      ASSERT_EQ(0, ::stat(out.c_str(), &st));
      EXPECT_EQ(0751U, st.st_mode & 07777);
      for (const auto& e : std::filesystem::directory_iterator(f.dir.path()))
	EXPECT_EQ("out", e.path().filename().string());
    }
}

// ---- Fills of debug sections.

std::vector<unsigned char>
fill_bytes(const Output_fill& fill, size_t len)
{
  // The hole starts at 2 in an image 4 bytes longer than the hole. The two bytes on each side are
  // returned too and must stay zero, which shows a fill that writes outside its range. The start
  // at 2 also shows that a fill works at unaligned offsets.
  Output_file of("fill");
  of.set_is_temporary();
  of.open(len + 4);
  fill.write(&of, 2, len);
  const unsigned char* v = of.get_input_view(0, len + 4);
  return std::vector<unsigned char>(v, v + len + 4);
}

TEST(OutputFill, EmptyUnitHeaders)
{
  // The minimum sizes are those of the bare headers. A hole of 11 bytes is one unit header whose
  // length field says 7, the 11 bytes without the 4 of the field itself. For a line table of 31
  // bytes the length is 27 and the header length 21, which includes the two filler bytes of value
  // 7, so the line program behind the header is empty.
  IN_LINK(({}), {
    use_target(false, true);
    Output_fill_debug_info info(false);
    Output_fill_debug_info types(true);
    Output_fill_debug_line line;
    EXPECT_EQ(11u, info.minimum_hole_size());
    EXPECT_EQ(23u, types.minimum_hole_size());
    EXPECT_EQ(29u, line.minimum_hole_size());

    EXPECT_EQ((std::vector<unsigned char>{
		0, 0, 0, 0, 0, 7, 0, 4, 0, 0, 0, 0, 4, 0, 0}),
	      fill_bytes(info, 11));
    std::vector<unsigned char> l = fill_bytes(line, 31);
    std::vector<unsigned char> expected = {
      0, 0, 0, 0, 0, 27, 0, 3, 0, 0, 0, 21, 1, 0, 0, 5, 13,
      0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 7, 7, 0, 0 };
    EXPECT_EQ(expected, l);
    // An exact hole holds the header only.
    std::vector<unsigned char> exact = fill_bytes(line, 29);
    EXPECT_EQ(0, std::count(exact.begin(), exact.end(), 7));
    EXPECT_EQ(25, exact[5]);
  });
  // The same header in little-endian order. The hole is one byte longer than the header, so the
  // length is 12 - 4 = 8 and the additional byte is zero and belongs to the unit.
  IN_LINK(({}), {
    use_target();
    Output_fill_debug_info info(false);
    std::vector<unsigned char> b = fill_bytes(info, 12);
    EXPECT_EQ((std::vector<unsigned char>{
		0, 0, 8, 0, 0, 0, 4, 0, 0, 0, 0, 0, 4, 0, 0, 0}), b);
  });
  // One byte less than the minimum of 29 has no room for the header, so writing the fill must die.
  // Allocation has to avoid leaving such holes.
  DIES_IN_LINK(({}), {
    use_target();
    Output_fill_debug_line line;
    fill_bytes(line, 28);
  });
  // The trace shows offset and length in hexadecimal: offset 2, where fill_bytes() puts the hole,
  // and length 0x10.
  IN_LINK(({"--debug=incremental"}), {
    use_target();
    Output_fill_debug_info info(false);
    Stderr_capture capture;
    fill_bytes(info, 16);
    EXPECT_EQ("varn: fill_debug_info(00000002, 00000010)\n", capture.text());
  });
}

// Free frame space is a CIE that no FDE names, so that an unwinder
// walking the entries passes it; a hole too small for one is cleared, and
// the section keeps a zero word at its end.
TEST(OutputFill, EhFrameHoles)
{
  // In the 24-byte hole the length is 20, followed by the zero that marks a CIE, version 1, an
  // empty augmentation string, the two alignment factors, the return register and zero padding. An
  // 8-byte hole gets a length of 4 and a zero word, and a 4-byte hole is zero throughout.
  IN_LINK(({}), {
    use_target(false, true);
    Output_fill_eh_frame fill;
    EXPECT_EQ(16u, fill.minimum_hole_size());
    EXPECT_EQ(4u, fill.trailer_size());
    EXPECT_EQ((std::vector<unsigned char>{
		0, 0, 0, 0, 0, 20, 0, 0, 0, 0, 1, 0, 1, 0x78, 16,
		0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
	      fill_bytes(fill, 24));
    EXPECT_EQ((std::vector<unsigned char>{
		0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0}), fill_bytes(fill, 8));
    EXPECT_EQ(std::vector<unsigned char>(8, 0), fill_bytes(fill, 4));
  });
  // The smallest hole that holds a whole entry, in little-endian order: the length is 16 - 4 = 12
  // and a single padding byte follows the return register.
  IN_LINK(({}), {
    use_target();
    Output_fill_eh_frame fill;
    std::vector<unsigned char> b = fill_bytes(fill, 16);
    EXPECT_EQ((std::vector<unsigned char>{
		0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0x78, 16, 0,
		0, 0, 0, 0}), b);
  });
}

// ---- Output sections.

// The image of SIZE bytes after OD wrote itself into it.
std::string
image_after_write(Output_data* od, off_t size)
{
  // SIZE must cover the file offset of OD plus its size, because OD writes at file positions. OD
  // therefore needs its file offset and size before this call, and a nonzero offset shows up as
  // leading zeros in the result.
  Output_file of("image");
  of.set_is_temporary();
  of.open(size);
  od->write(&of);
  return std::string(reinterpret_cast<const char*>(
		       of.get_input_view(0, size)), size);
}

// The file behind a test object; nothing is ever read from it.
struct Unread_input
{
  Unread_input(const std::string& name)
    : unread_file(name.c_str())
  { }

  // Held in a base class so that it is constructed before the Sized_relobj_file base, which takes
  // its address. As an ordinary member of Test_relobj it would be constructed too late.
  Input_file unread_file;
};

// An input object whose sections have the given names; it records the
// offsets it is told.
template<int size, bool big_endian>
class Test_relobj : private Unread_input,
		    public Sized_relobj_file<size, big_endian>
{
 public:
  Test_relobj(const std::string& name, std::vector<std::string> names)
    : Unread_input(name),
      Sized_relobj_file<size, big_endian>(name, &this->unread_file, 0,
					  elfcpp::Ehdr<size, big_endian>(
					    header())),
      names_(names)
  { }

  // Filled by do_set_section_offset(), so a section without an entry has not been told an offset
  // yet. The value -1 marks an offset that is not valid.
  std::map<unsigned int, uint64_t> offsets;
  // Maps a compressed section to its uncompressed size; sections not in the map count as
  // uncompressed.
  std::map<unsigned int, section_size_type> compressed;
  // Section contents, for the sections that are read.
  std::map<unsigned int, std::string> contents;

 protected:
  // Returns a pointer into the contents map and clears IS_NEW, as the map and not the caller owns
  // the bytes. They stay valid as long as the entry is unchanged. A test has to fill in the
  // contents beforehand, since at() throws for a section without any.
  const unsigned char*
  do_decompressed_section_contents(unsigned int shndx,
				   section_size_type* plen, bool* is_new)
  {
    const std::string& c = this->contents.at(shndx);
    *plen = c.size();
    *is_new = false;
    return reinterpret_cast<const unsigned char*>(c.data());
  }

  std::string
  do_section_name(unsigned int shndx)
  { return this->names_.at(shndx); }

  void
  do_set_section_offset(unsigned int shndx, uint64_t offset)
  { this->offsets[shndx] = offset; }

  // A section that was never told an offset counts as valid here; only an explicit -1 makes it
  // invalid.
  bool
  is_output_section_offset_invalid(unsigned int shndx) const
  {
    auto p = this->offsets.find(shndx);
    return p != this->offsets.end() && p->second == -1ULL;
  }

  bool
  do_section_is_compressed(unsigned int shndx,
			   section_size_type* psize) const
  {
    auto p = this->compressed.find(shndx);
    if (p == this->compressed.end())
      return false;
    *psize = p->second;
    return true;
  }

 private:
  // An ELF header without sections.
  static const unsigned char*
  header()
  {
    // Static, so the header the constructor wraps stays in place, and zeroed, so the fields not
    // written below are 0, among them the section count and the section table's offset.
    static unsigned char bytes[elfcpp::Elf_sizes<size>::ehdr_size];
    elfcpp::Ehdr_write<size, big_endian> w(bytes);
    w.put_e_ehsize(elfcpp::Elf_sizes<size>::ehdr_size);
    w.put_e_shentsize(elfcpp::Elf_sizes<size>::shdr_size);
    return bytes;
  }

  // Indexed by section number. Section 0 of an ELF file is the null section, which is why the
  // lists in the tests begin with an empty name.
  std::vector<std::string> names_;
};

typedef Test_relobj<64, false> Obj;

// An input section header.
template<int size, bool big_endian>
struct Header
{
  unsigned char bytes[elfcpp::Elf_sizes<size>::shdr_size];

  // Builds an SHT_PROGBITS header; the fields that are not arguments, such as name and offset,
  // stay 0.
  Header(elfcpp::Elf_Xword flags, uint64_t sh_size, uint64_t align,
	 uint64_t entsize = 0)
  {
    memset(this->bytes, 0, sizeof this->bytes);
    elfcpp::Shdr_write<size, big_endian> w(this->bytes);
    w.put_sh_type(elfcpp::SHT_PROGBITS);
    w.put_sh_flags(flags);
    w.put_sh_size(sh_size);
    w.put_sh_addralign(align);
    w.put_sh_entsize(entsize);
  }

  // The result reads from the bytes of this object, so the Header must outlive it. A temporary
  // passed to place() lives until that call has returned.
  elfcpp::Shdr<size, big_endian>
  shdr() const
  { return elfcpp::Shdr<size, big_endian>(this->bytes); }
};

typedef Header<64, false> Hdr;

const elfcpp::Elf_Xword AX = elfcpp::SHF_ALLOC | elfcpp::SHF_EXECINSTR;
const elfcpp::Elf_Xword A = elfcpp::SHF_ALLOC;

// Returns the offset of the section within OS, or -1 when it went into merged data and has no
// single offset. NAME is given separately from the object's own name for the section, so a test
// can present section 5, called "x", as ".zdebug_info".
off_t
place(Output_section* os, Layout* layout, Obj* obj, unsigned int shndx,
      const Hdr& h, const char* name = ".text")
{ return os->add_input_section(layout, obj, shndx, name, h.shdr(), 0, false); }

TEST(OutputSection, InputSectionsRecordedWhenNeeded)
{
  // Three plain sections of 8 bytes add up to 24 without a list. The data object then starts the
  // list at offset 24 and takes 4 bytes, and the next section is aligned from 28 to 32 and listed
  // too. Finalizing gives 40 and assigns the offsets, so the object hears 32 for section 4, while
  // the three unlisted ones are not part of the list.
  IN_LINK(({}), {
    use_target();
    Layout layout(0, NULL);
    Obj obj("a.o", {"", ".data", ".data", ".data", ".data"});
    Output_section os(".data", elfcpp::SHT_PROGBITS, A);
    EXPECT_EQ(0, place(&os, &layout, &obj, 1, Hdr(A, 8, 8)));
    EXPECT_EQ(8, place(&os, &layout, &obj, 2, Hdr(A, 8, 8)));
    EXPECT_EQ(16, place(&os, &layout, &obj, 3, Hdr(A, 8, 8)));
    EXPECT_TRUE(os.input_sections().empty());
    EXPECT_EQ(24, os.current_data_size());

    os.add_output_section_data(new Output_data_const(std::string(4, 'x'),
						     4));
    EXPECT_EQ(24, os.first_input_offset());
    EXPECT_EQ(28, os.current_data_size());
    EXPECT_EQ(32, place(&os, &layout, &obj, 4, Hdr(A, 8, 8)));
    ASSERT_EQ(2u, os.input_sections().size());
    EXPECT_TRUE(os.input_sections()[1].is_input_section());
    EXPECT_EQ(4u, os.input_sections()[1].shndx());

    // Sizes from the list; the input section hears its offset.
    os.set_address(0x1000);
    os.set_file_offset(0x400);
    os.finalize_data_size();
    EXPECT_EQ(40, os.data_size());
    EXPECT_EQ(0x1000u + 24, os.input_sections()[0].data()->address());
    EXPECT_EQ(0x400 + 24, os.input_sections()[0].data()->offset());
    EXPECT_EQ(32u, obj.offsets[4]);
    EXPECT_EQ(0x1000u + 32, os.output_address(&obj, 4, 0));
    EXPECT_EQ(5, os.output_offset(&obj, 4, 5));
    EXPECT_TRUE(os.is_input_address_mapped(&obj, 9, 0));
  });
  // With a link map every section is recorded.
  IN_LINK(({"-Map", "/dev/null"}), {
    use_target();
    Layout layout(0, NULL);
    Obj obj("a.o", {"", ".data"});
    Output_section os(".data", elfcpp::SHT_PROGBITS, A);
    place(&os, &layout, &obj, 1, Hdr(A, 8, 8));
    EXPECT_EQ(1u, os.input_sections().size());
  });
}

TEST(OutputSection, SizesWithAlignment)
{
  // 3 bytes at 0, then 8 bytes aligned from 3 up to 8, end at 16. Recomputing the size from the
  // list must give the same as placing did. The ".bss" section has no list to recompute from, so
  // its 3 bytes must survive update_data_size().
  IN_LINK(({}), {
    use_target();
    Layout layout(0, NULL);
    Obj obj("a.o", {"", ".data", ".data"});
    Output_section os(".data", elfcpp::SHT_PROGBITS, A);
    os.set_always_keeps_input_sections();
    EXPECT_EQ(0, place(&os, &layout, &obj, 1, Hdr(A, 3, 1)));
    EXPECT_EQ(8, place(&os, &layout, &obj, 2, Hdr(A, 8, 8)));
    os.update_data_size();
    EXPECT_EQ(16, os.current_data_size());
    os.set_address(0x2000);
    os.set_file_offset(0x100);
    os.finalize_data_size();
    EXPECT_EQ(16, os.data_size());
    EXPECT_EQ(0u, obj.offsets[1]);
    EXPECT_EQ(8u, obj.offsets[2]);
    EXPECT_EQ(0x2008u, os.output_address(&obj, 2, 0));
    EXPECT_EQ(8u, os.addralign());

    // The other header layouts place alike.
    Test_relobj<32, true> be("b.o", {"", ".data", ".data"});
    Output_section os32(".data", elfcpp::SHT_PROGBITS, A);
    os32.set_always_keeps_input_sections();
    EXPECT_EQ(0, os32.add_input_section(&layout, &be, 1, ".data",
					Header<32, true>(A, 3, 1).shdr(), 0,
					false));
    EXPECT_EQ(8, os32.add_input_section(&layout, &be, 2, ".data",
					Header<32, true>(A, 8, 8).shdr(), 0,
					false));
    EXPECT_EQ(2u, os32.input_sections().size());

    // An empty list keeps the size placement gave it.
    Output_section plain(".bss", elfcpp::SHT_NOBITS, A);
    place(&plain, &layout, &obj, 1, Hdr(A, 3, 1));
    plain.update_data_size();
    EXPECT_EQ(3, plain.current_data_size());
  });
}

TEST(OutputSection, FlagsEntrySizesAndAlignments)
{
  // The ".debug_str" input "abc", "abc", "d" has 10 bytes with its terminators and merges to "abc"
  // and "d", which is 4 + 2 = 6; its offset is -1 because the strings move individually. The
  // compressed input counts as 100 bytes although its header says 30. An alignment of 3 is not a
  // power of two, so it is reported and 1 is used.
  IN_LINK(({}), {
    use_target();
    Layout layout(0, NULL);
    Obj obj("a.o", {"", "x", "x", "x", "x", "x"});

    // Entry sizes that disagree give 0 for good.
    Output_section os(".rodata", elfcpp::SHT_PROGBITS, A);
    place(&os, &layout, &obj, 1, Hdr(A, 8, 4, 4));
    EXPECT_EQ(4u, os.entsize());
    place(&os, &layout, &obj, 2, Hdr(A, 8, 4, 8));
    EXPECT_EQ(0u, os.entsize());
    place(&os, &layout, &obj, 3, Hdr(A, 8, 4, 4));
    EXPECT_EQ(0u, os.entsize());

    // ".debug_str" is merged as 1-byte strings.
    Output_section dbg(".debug_str", elfcpp::SHT_PROGBITS, 0);
    obj.contents[1] = std::string("abc\0abc\0d\0", 10);
    EXPECT_EQ(-1, place(&dbg, &layout, &obj, 1, Hdr(0, 10, 1),
			".debug_str"));
    EXPECT_EQ(elfcpp::SHF_MERGE | elfcpp::SHF_STRINGS, dbg.flags());
    EXPECT_EQ(1u, dbg.entsize());
    dbg.set_file_offset(0);
    dbg.finalize_data_size();
    EXPECT_EQ(6, dbg.data_size());

    // Strings of 8 bytes: ordinary data; mergeable only if the first.
    const elfcpp::Elf_Xword MS = A | elfcpp::SHF_MERGE | elfcpp::SHF_STRINGS;
    Output_section s8(".rodata.str", elfcpp::SHT_PROGBITS, A);
    EXPECT_EQ(0, place(&s8, &layout, &obj, 1, Hdr(MS, 16, 8, 8)));
    EXPECT_EQ(MS, s8.flags());
    Output_section late(".rodata.str", elfcpp::SHT_PROGBITS, A);
    place(&late, &layout, &obj, 1, Hdr(A, 16, 8));
    place(&late, &layout, &obj, 2, Hdr(MS, 16, 8, 8));
    EXPECT_EQ(A, late.flags());

    // A non-allocated section that receives allocated input loses its
    // fixed address 0.
    Output_section note(".note", elfcpp::SHT_NOTE, 0);
    EXPECT_TRUE(note.is_address_valid());
    note.update_flags_for_input_section(A | elfcpp::SHF_WRITE);
    EXPECT_FALSE(note.is_address_valid());
    EXPECT_EQ(A | elfcpp::SHF_WRITE, note.flags());

    // A compressed input counts with its uncompressed size.
    obj.compressed[5] = 100;
    Output_section z(".debug_info", elfcpp::SHT_PROGBITS, 0);
    place(&z, &layout, &obj, 5, Hdr(0, 30, 1), ".zdebug_info");
    EXPECT_EQ(100, z.current_data_size());

    Stderr_capture capture;
    Output_section bad(".data", elfcpp::SHT_PROGBITS, A);
    EXPECT_EQ(0, place(&bad, &layout, &obj, 4, Hdr(A, 5, 3), ".data.x"));
    EXPECT_EQ("varn: error: a.o: invalid alignment 3 for section "
	      "\".data.x\"\n", capture.text());
    EXPECT_EQ(1u, bad.addralign());
  });
}

TEST(OutputSection, CodeFills)
{
  // The second section moves from 3 to 16, leaving a gap of 13 bytes that goes into fills()
  // because there is no list yet. Once "DD" at 20 has started the list, the gap from 22 to 24
  // becomes a list entry of its own. In the image, shifted by the file offset 8, the gaps hold
  // 0x90 while the bytes of the input sections stay zero, since the section does not write those.
  IN_LINK(({}), {
    use_target();
    Layout layout(0, NULL);
    Obj obj("a.o", {"", ".text", ".text", ".text"});
    Output_section os(".text", elfcpp::SHT_PROGBITS, AX);
    place(&os, &layout, &obj, 1, Hdr(AX, 3, 1));
    EXPECT_EQ(16, place(&os, &layout, &obj, 2, Hdr(AX, 4, 16)));
    ASSERT_EQ(1u, os.fills().size());
    EXPECT_EQ(3, os.fills()[0].section_offset());
    EXPECT_EQ(13, os.fills()[0].length());

    os.add_output_section_data(new Output_data_const(std::string("DD"), 1));
    EXPECT_EQ(24, place(&os, &layout, &obj, 3, Hdr(AX, 4, 8)));
    // The gap behind the data became a fill entry of alignment 1.
    ASSERT_EQ(3u, os.input_sections().size());
    const Output_section::Input_section& gap = os.input_sections()[1];
    ASSERT_TRUE(gap.is_output_section_data());
    EXPECT_EQ(1u, gap.addralign());
    EXPECT_EQ(2, gap.data_size());

    // Writing: the recorded fill, the data and the fill entry.
    os.set_address(0x1000);
    os.set_file_offset(8);
    os.finalize_data_size();
    EXPECT_EQ(28, os.data_size());
    std::string image = image_after_write(&os, 40);
    std::string expected(40, '\0');
    expected.replace(8 + 3, 13, std::string(13, '\x90'));
    expected.replace(8 + 20, 2, "DD");
    expected.replace(8 + 22, 2, std::string(2, '\x90'));
    EXPECT_EQ(expected, image);
  });
  // A relaxing target fills gaps when writing.
  IN_LINK(({}), {
    use_target(true);
    Layout layout(0, NULL);
    Obj obj("a.o", {"", ".text", ".text"});
    Output_section os(".text", elfcpp::SHT_PROGBITS, AX);
    place(&os, &layout, &obj, 1, Hdr(AX, 3, 1));
    place(&os, &layout, &obj, 2, Hdr(AX, 4, 8));
    EXPECT_TRUE(os.generate_code_fills_at_write());
    EXPECT_TRUE(os.fills().empty());
    ASSERT_EQ(2u, os.input_sections().size());
    os.set_address(0);
    os.set_file_offset(0);
    os.finalize_data_size();
    EXPECT_EQ(std::string(3, '\0') + std::string(5, '\x90')
	      + std::string(4, '\0'),
	      image_after_write(&os, 12));
  });
}

TEST(OutputSection, PatchSpace)
{
  // Patch space is added when the size is finalized: 1000 bytes become 1104, which is a multiple
  // of the alignment 16. For ".debug_line" the space is 29 bytes, the smallest hole its fill can
  // turn into a valid unit, so the 100 bytes become 129.
  IN_LINK(({"--incremental-full"}), {
    use_target();
    Output_section os(".data", elfcpp::SHT_PROGBITS, A);
    os.set_is_patch_space_allowed();
    os.set_addralign(16);
    os.set_current_data_size(1000);
    os.set_address(0);
    os.set_file_offset(0);
    os.finalize_data_size();
    EXPECT_EQ(1104, os.data_size());
    EXPECT_EQ(104, os.patch_space());

    // A reset gives the patch space back.
    os.reset_address_and_file_offset();
    EXPECT_EQ(1000, os.current_data_size());
    EXPECT_EQ(0, os.patch_space());

    Output_section line(".debug_line", elfcpp::SHT_PROGBITS, 0);
    line.set_is_patch_space_allowed();
    line.set_free_space_fill(new Output_fill_debug_line());
    line.set_current_data_size(100);
    line.set_file_offset(0);
    line.finalize_data_size();
    EXPECT_EQ(29, line.patch_space());
    EXPECT_EQ(129, line.data_size());
  });
  // Allowing patch space has no effect on its own: without the incremental option the size stays
  // 1000.
  IN_LINK(({}), {
    Output_section os(".data", elfcpp::SHT_PROGBITS, A);
    os.set_is_patch_space_allowed();
    os.set_current_data_size(1000);
    os.set_address(0);
    os.set_file_offset(0);
    os.finalize_data_size();
    EXPECT_EQ(1000, os.data_size());
  });
}

TEST(OutputSection, FixedLayoutAndFreeSpaceFill)
{
  // Fixed at file offset 16 with 128 bytes. The reserved 40 bytes, the input of 30 and the data of
  // 4 fill it up to 74, so the data lies at file offset 16 + 70 and a request for 100 cannot fit.
  // The hole of 54 bytes becomes an empty line table: its length field holds 54 - 4 = 50 and its
  // last byte, at 74 + 53, is filler.
  IN_LINK(({"--incremental-update"}), {
    use_target();
    Layout layout(0, NULL);
    Obj obj("a.o", {"", ".debug_line", ".debug_line"});
    Output_section os(".debug_line", elfcpp::SHT_PROGBITS, 0);
    os.set_free_space_fill(new Output_fill_debug_line());
    os.set_fixed_layout(0, 16, 128, 1);
    EXPECT_TRUE(os.has_fixed_layout());
    EXPECT_EQ(128, os.data_size());
    os.reserve(0, 40);
    EXPECT_EQ(40, place(&os, &layout, &obj, 1, Hdr(0, 30, 1),
			".debug_line"));
    EXPECT_TRUE(os.input_sections().empty());
    Output_data_const* posd = new Output_data_const(std::string(4, 'k'), 1);
    os.add_output_section_data(posd);
    EXPECT_EQ(16 + 70, posd->offset());
    EXPECT_EQ(-1, os.allocate(100, 1));

    std::string image = image_after_write(&os, 16 + 128);
    // The hole after the data is an empty line program.
    EXPECT_EQ(50, image[16 + 74]);
    EXPECT_EQ(0, image[16 + 74 + 3]);
    EXPECT_EQ(7, image[16 + 74 + 53]);
    EXPECT_EQ(std::string(4, 'k'), image.substr(16 + 70, 4));
  });
  // The input of 32 bytes cannot go into a section fixed at 16. This ends with status 2, not with
  // the status 1 of the other fatal errors, so a caller can tell that a full link is needed.
  EXPECT_EXIT({
      install_options({"--incremental-update"});
      use_target();
      Layout layout(0, NULL);
      Obj obj("a.o", {"", ".data"});
      Output_section os(".data", elfcpp::SHT_PROGBITS, A);
      os.set_fixed_layout(0x1000, 0, 16, 8);
      place(&os, &layout, &obj, 1, Hdr(A, 32, 8), ".data");
      exit(0);
    },
    ::testing::ExitedWithCode(2),
    "^varn: fatal error: out of patch space in section \\.data; relink with "
    "--incremental-full\n$");
}

// A merge section of 200 bytes that keeps its inputs and drops offsets
// from 100 on; it has no place for an offset past its contents.
class Test_merge : public Output_merge_base
{
 public:
  // Records OBJECT's section SHNDX as the one input and fixes the size at 200, so the section has
  // its final size before layout.
  Test_merge(Relobj* object, unsigned int shndx)
    : Output_merge_base(1, 1)
  {
    this->set_keeps_input_sections();
    this->record_input_section(object, shndx);
    this->add_mapping(object, shndx, 0, 200, 0);
    this->set_data_size(200);
  }

 protected:
  bool
  do_is_string()
  { return true; }

  // Tells three cases apart. Offsets below 100 map to twice their value, so 10 gives 20; from 100
  // to 199 the result is true with -1, which means the bytes were dropped; from 200 on, or for
  // another section, it is false, which means nothing is known about the place.
  bool
  do_output_offset(const Relobj* object, unsigned int shndx,
		   section_offset_type offset,
		   section_offset_type* poutput) const
  {
    if (object != this->first_relobj() || shndx != this->first_shndx()
	|| offset >= 200)
      return false;
    *poutput = offset >= 100 ? -1 : offset * 2;
    return true;
  }

  void
  do_write(Output_file*)
  { }
};

class Test_relaxed : public Output_relaxed_input_section
{
 public:
  // Sets a current size and not a final one, so the piece can still be finalized as part of its
  // section.
  Test_relaxed(Relobj* object, unsigned int shndx, off_t size)
    : Output_relaxed_input_section(object, shndx, 4)
  { this->set_current_data_size(size); }

 protected:
  void
  do_write(Output_file*)
  { }
};

TEST(OutputSection, MergeAndRelaxedLookups)
{
  // The same lookups run with and without finalized sizes, because merged data may be asked for
  // before the section is laid out. The merge data is at 0 to 200, the relaxed section at 200 to
  // 212 and the plain input section at 212 to 216.
  IN_LINK(({}), {
    use_target(true);
    Layout layout(0, NULL);
    for (bool address_known : {true, false})
      {
	Obj obj("a.o", {"", ".rodata", ".rodata", ".rodata"});
	Output_section os(".rodata", elfcpp::SHT_PROGBITS, A);
	os.set_always_keeps_input_sections();
	Test_merge* merge = new Test_merge(&obj, 1);
	os.add_script_input_section(
	    Output_section::Input_section(merge, true, 1));
	EXPECT_EQ(200, os.current_data_size());
	Test_relaxed* relaxed = new Test_relaxed(&obj, 2, 12);
	os.add_relaxed_input_section(&layout, relaxed, ".rodata");
	EXPECT_EQ(212, os.current_data_size());
	place(&os, &layout, &obj, 3, Hdr(A, 4, 4));

	os.set_address(0x4000);
	os.set_file_offset(0x100);
	if (address_known)
	  os.finalize_data_size();
	EXPECT_EQ(merge, os.find_merge_section(&obj, 1));
	EXPECT_EQ(relaxed, os.find_relaxed_input_section(&obj, 2));
	EXPECT_EQ(nullptr, os.find_merge_section(&obj, 2));

	// Offset 150 is in the half that Test_merge drops, so there is no address, and
	// is_input_address_mapped() says the same below. Offset 10 maps to 20 and gives 0x4014.
	EXPECT_EQ(-1ULL, os.output_address(&obj, 1, 150)) << address_known;
	EXPECT_EQ(0x4000u + 20, os.output_address(&obj, 1, 10));
	EXPECT_FALSE(os.is_input_address_mapped(&obj, 1, 150));
	{
	  // A damaged object's place past the merged contents is an
	  // error, and not mapped.
	  Stderr_capture capture;
	  EXPECT_FALSE(os.is_input_address_mapped(&obj, 1, 300));
	  EXPECT_EQ("varn: error: a.o: section 1: offset 300 lies outside its "
		    "merged contents\n", capture.text());
	}
	EXPECT_TRUE(os.is_input_address_mapped(&obj, 1, 10));
	// A section the list does not know counts as mapped; only merged data can say that a place is
	// gone.
	EXPECT_TRUE(os.is_input_address_mapped(&obj, 7, 0));
	uint64_t start = 0;
	EXPECT_TRUE(os.find_starting_output_address(&obj, 1, &start));
	EXPECT_EQ(0x4000u, start);
	if (address_known)
	  {
	    // These addresses depend on the offsets of the pieces, which finalizing assigns: the
	    // relaxed section starts at 200 and the input section at 212. For section 3, an ordinary
	    // input, there is no starting address to find, as that lookup is for merged data.
	    EXPECT_EQ(0x4000u + 200 + 5, os.output_address(&obj, 2, 5));
	    EXPECT_EQ(0x4000u + 212 + 1, os.output_address(&obj, 3, 1));
	    EXPECT_FALSE(os.find_starting_output_address(&obj, 3, &start));
	    EXPECT_EQ(216, os.data_size());
	    EXPECT_EQ(-1, os.output_offset(&obj, 1, 100));
	    EXPECT_EQ(212u, obj.offsets[3]);
	  }
      }
  });
  // An input section can have one relaxed replacement. Adding a second one for the same section
  // must die, since lookups by section could not tell them apart.
  DIES_IN_LINK(({}), {
    use_target(true);
    Layout layout(0, NULL);
    Obj obj("a.o", {"", ".rodata"});
    Output_section os(".rodata", elfcpp::SHT_PROGBITS, A);
    os.add_relaxed_input_section(&layout, new Test_relaxed(&obj, 1, 4), "");
    os.add_relaxed_input_section(&layout, new Test_relaxed(&obj, 1, 4), "");
  });
  // The output section has a size but never received this input, so asking for an offset in it
  // must die and not return a number.
  DIES_IN_LINK(({}), {
    Obj obj("a.o", {"", ".rodata"});
    Output_section os(".rodata", elfcpp::SHT_PROGBITS, A);
    os.set_current_data_size(8);
    os.set_address(0);
    os.set_file_offset(0);
    os.finalize_data_size();
    os.output_offset(&obj, 1, 0);
  });
}

TEST(OutputSection, ScriptPiecesAndPostprocessing)
{
  // The pieces lie at 0 ("abc"), 4 (the input section) and 8 ("ZZ"), 10 bytes in all. Taking the
  // input section out leaves a hole from 3 to 8, which is filled by repeating "PQ" to "PQPQP", so
  // that "ZZ" keeps its place. Placed in another section, the piece brings its own size and
  // alignment of 4.
  IN_LINK(({}), {
    use_target();
    Layout layout(0, NULL);
    Obj obj("a.o", {"", ".data"});
    Output_section os(".data", elfcpp::SHT_PROGBITS, A);
    os.add_output_section_data(new Output_data_const(std::string("abc"), 1));
    place(&os, &layout, &obj, 1, Hdr(A, 4, 4));
    os.add_output_section_data(new Output_data_const(std::string("ZZ"), 8));

    std::list<Output_section::Input_section> pieces;
    EXPECT_EQ(10u, os.get_input_sections(0x1000, "PQ", &pieces));
    ASSERT_EQ(1u, pieces.size());
    EXPECT_TRUE(pieces.front().is_input_section());
    // "abc", a 5-byte fill, then "ZZ" at 0x1008.
    ASSERT_EQ(3u, os.input_sections().size());
    EXPECT_EQ(0, os.first_input_offset());
    os.set_address(0x1000);
    os.set_file_offset(0);
    os.finalize_data_size();
    EXPECT_EQ(10, os.data_size());
    EXPECT_EQ(std::string("abcPQPQPZZ"), image_after_write(&os, 10));

    // Back in script order.
    Output_section again(".data", elfcpp::SHT_PROGBITS, A);
    again.add_script_input_section(pieces.front());
    EXPECT_EQ(4, again.current_data_size());
    EXPECT_EQ(4u, again.addralign());
  });
  // Without a list the buffer gets the current size of 7 and is zeroed. With one, its size comes
  // from the pieces: "12" at 0 and "34" aligned to 4 end at 6, and the two bytes between them stay
  // zero. The buffer must exist before the pieces are written into it.
  IN_LINK(({}), {
    use_target();
    Output_section os(".debug_x", elfcpp::SHT_PROGBITS, 0);
    os.set_requires_postprocessing();
    EXPECT_TRUE(os.after_input_sections());
    os.set_current_data_size(7);
    os.create_postprocessing_buffer();
    EXPECT_EQ(7, os.postprocessing_buffer_size());
    EXPECT_EQ(std::string(7, '\0'),
	      std::string(reinterpret_cast<const char*>(
			    os.postprocessing_buffer()), 7));

    Output_section data(".debug_y", elfcpp::SHT_PROGBITS, 0);
    data.set_requires_postprocessing();
    data.add_output_section_data(new Output_data_const(std::string("12"),
						       1));
    data.add_output_section_data(new Output_data_const(std::string("34"),
						       4));
    data.create_postprocessing_buffer();
    EXPECT_EQ(6, data.postprocessing_buffer_size());
    data.write_to_postprocessing_buffer();
    EXPECT_EQ(std::string("12\0\0" "34", 6),
	      std::string(reinterpret_cast<const char*>(
			    data.postprocessing_buffer()), 6));
  });
  // A buffer may be created only for a section that was marked as requiring postprocessing, so
  // this must die.
  DIES_IN_LINK(({}), {
    Output_section os(".text", elfcpp::SHT_PROGBITS, A);
    os.create_postprocessing_buffer();
  });
  DIES_IN_LINK(({}), {
    Output_section os(".text", elfcpp::SHT_PROGBITS, A);
    os.set_name(".other");
  });
}

// ---- Sorting.

typedef std::vector<std::string> Names;

// The names of the input sections of OS in list order ("-" for data).
Names
order_of(const Output_section& os, const Obj& obj)
{
  // The const_cast is needed because section_name() is not a const member. Data made by the linker
  // has no input section to name, hence the "-".
  Names out;
  for (const Output_section::Input_section& p : os.input_sections())
    {
      if (!p.is_input_section())
	out.push_back("-");
      else
	out.push_back(const_cast<Obj&>(obj).section_name(p.shndx()));
    }
  return out;
}

// Places the sections of NAMES (1, 2, ...) of OBJ in the order of PERM
// into OS and sorts.
void
place_all(Output_section* os, Layout* layout, Obj* obj,
	  const std::vector<unsigned int>& perm)
{
  // Placing leaves the list in the order of PERM. The caller starts the sort itself, after setting
  // the sort flag or adding positions, either with sort_attached_input_sections() or through
  // update_data_size(). Equal sizes and alignments keep padding out of the comparison.
  for (unsigned int shndx : perm)
    place(os, layout, obj, shndx, Hdr(A, 4, 4),
	  obj->section_name(shndx).c_str());
}

TEST(Sorting, InitArrayPriorities)
{
  // Priorities of ".ctors" count down from 65535, so ".ctors.65435" has priority 65535 - 65435 =
  // 100 and lands next to ".init_array.00100". Names without a priority come last. The vector
  // starts in ascending order, so next_permutation() goes through all 720 input orders.
  IN_LINK(({}), {
    use_target();
    Layout layout(0, NULL);
    Obj obj("a.o", {"", ".init_array.00100", ".init_array", ".ctors.65435",
		    ".ctors", ".init_array.12x", ".init_array.00005"});
    std::vector<unsigned int> perm = {1, 2, 3, 4, 5, 6};
    const Names expected = {".init_array.12x", ".init_array.00005",
			    ".ctors.65435", ".init_array.00100",
			    ".init_array", ".ctors"};
    // Every input order gives the same result.
    do
      {
	Output_section os(".init_array", elfcpp::SHT_INIT_ARRAY,
			  A | elfcpp::SHF_WRITE);
	// Must be set before the sort is asked for; a section that neither has this flag nor an order
	// of its own dies when sorted, as the last check of ByNameTextGroupsAndPositions shows.
	os.set_must_sort_attached_input_sections();
	place_all(&os, &layout, &obj, perm);
	os.sort_attached_input_sections();
	ASSERT_EQ(expected, order_of(os, obj));
      }
    while (std::next_permutation(perm.begin(), perm.end()));
  });
}

TEST(Sorting, CtorsAndDtorsWithoutPriorityStayAConsistentOrder)
{
  IN_LINK(({}), {
    use_target();
    Layout layout(0, NULL);
    Obj obj("a.o", {"", ".ctors", ".dtors", ".ctors", ".init_array"});
    std::vector<unsigned int> perm = {1, 2, 3, 4};
    do
      {
	Output_section os(".init_array", elfcpp::SHT_INIT_ARRAY, A);
	os.set_must_sort_attached_input_sections();
	place_all(&os, &layout, &obj, perm);
	os.sort_attached_input_sections();
	Names got = order_of(os, obj);
	// None of the names has a priority, so the kinds are ordered among themselves: ".init_array"
	// first, then ".ctors", then ".dtors", whatever the input order was.
	ASSERT_EQ((Names{".init_array", ".ctors", ".ctors", ".dtors"}), got);
	// The two ".ctors" keep their input order.
	std::vector<unsigned int> ctors;
	// Both ".ctors" sections have the same name, so the name comparison cannot show whether they
	// were swapped. Their section numbers 1 and 3 are compared with the order in PERM to check
	// that the sort is stable.
	for (const Output_section::Input_section& p : os.input_sections())
	  if (p.shndx() == 1 || p.shndx() == 3)
	    ctors.push_back(p.shndx());
	std::vector<unsigned int> in_order;
	for (unsigned int x : perm)
	  if (x == 1 || x == 3)
	    in_order.push_back(x);
	ASSERT_EQ(in_order, ctors);
      }
    while (std::next_permutation(perm.begin(), perm.end()));
  });
}

TEST(Sorting, CrtbeginFirstCrtendLast)
{
  // The pieces go in with the last one first. "/lib/crtbeginS.o" is recognized by its file name
  // despite the directory, while "crtbeginXY.o" is an ordinary object, so its prioritized section
  // goes after the one of "main.o".
  IN_LINK(({}), {
    use_target();
    Layout layout(0, NULL);
    Obj begin("/lib/crtbeginS.o", {"", ".ctors"});
    Obj end("crtend.o", {"", ".ctors"});
    Obj other("crtbeginXY.o", {"", ".ctors.00001"});
    Obj plain("main.o", {"", ".ctors"});
    Output_section os(".ctors", elfcpp::SHT_PROGBITS, A);
    os.set_must_sort_attached_input_sections();
    place(&os, &layout, &end, 1, Hdr(A, 4, 4));
    place(&os, &layout, &other, 1, Hdr(A, 4, 4));
    os.add_output_section_data(new Output_data_const(std::string("d"), 1));
    place(&os, &layout, &plain, 1, Hdr(A, 4, 4));
    place(&os, &layout, &begin, 1, Hdr(A, 4, 4));
    os.sort_attached_input_sections();
    std::vector<const Relobj*> objs;
    for (const Output_section::Input_section& p : os.input_sections())
      objs.push_back(p.is_input_section() ? p.relobj() : NULL);
    // Prioritized after plain; linker-made data after named pieces.
    EXPECT_EQ((std::vector<const Relobj*>{&begin, &plain, &other, NULL,
					  &end}),
	      objs);
  });
}

TEST(Sorting, ByNameTextGroupsAndPositions)
{
  // --sort-section=name: data without a name goes last.
  IN_LINK(({"--sort-section=name"}), {
    use_target();
    Layout layout(0, NULL);
    Obj obj("a.o", {"", ".data.b", ".data.a", ".data"});
    Output_section os(".data", elfcpp::SHT_PROGBITS, A);
    os.set_must_sort_attached_input_sections();
    place(&os, &layout, &obj, 1, Hdr(A, 4, 4));
    os.add_output_section_data(new Output_data_const(std::string("d"), 1));
    place(&os, &layout, &obj, 2, Hdr(A, 4, 4));
    place(&os, &layout, &obj, 3, Hdr(A, 4, 4));
    os.update_data_size();
    EXPECT_EQ((Names{".data", ".data.a", ".data.b", "-"}),
	      order_of(os, obj));
  });
  // ".text": unlikely, exit, startup, hot, then the rest in input order.
  IN_LINK(({}), {
    use_target();
    Layout layout(0, NULL);
    Obj obj("a.o", {"", ".text.zed", ".text.hot.f", ".text.startup.m",
		    ".text.a", ".text.unlikely.x", ".text.exit.y"});
    Output_section os(".text", elfcpp::SHT_PROGBITS, A);
    os.set_must_sort_attached_input_sections();
    place_all(&os, &layout, &obj, {1, 2, 3, 4, 5, 6});
    os.sort_attached_input_sections();
    EXPECT_EQ((Names{".text.unlikely.x", ".text.exit.y", ".text.startup.m",
		     ".text.hot.f", ".text.zed", ".text.a"}),
	      order_of(os, obj));
  });
  // Positions only: unpositioned pieces first, in input order.
  IN_LINK(({}), {
    use_target(true);
    Layout layout(0, NULL);
    Obj obj("a.o", {"", "s1", "s2", "s3", "s4"});
    Output_section os(".data", elfcpp::SHT_PROGBITS, A);
    place_all(&os, &layout, &obj, {1, 2, 3, 4});
    Section_layout_order order;
    order.map[Section_id(&obj, 1)] = 2;
    order.map[Section_id(&obj, 3)] = 1;
    os.update_section_layout(&order);
    EXPECT_TRUE(os.input_section_order_specified());
    os.update_data_size();
    EXPECT_EQ((Names{"s2", "s4", "s3", "s1"}), order_of(os, obj));
  });
  // Mixed positions in a general sort: a consistent order whatever the
  // input order.
  IN_LINK(({}), {
    use_target(true);
    Layout layout(0, NULL);
    Obj obj("a.o", {"", ".d.z", ".d.m", ".d.a", ".d.b"});
    std::vector<unsigned int> perm = {1, 2, 3, 4};
    do
      {
	Output_section os(".d", elfcpp::SHT_PROGBITS, A);
	os.set_must_sort_attached_input_sections();
	place_all(&os, &layout, &obj, perm);
	// The positions have to be attached after the sections are placed and before the sort, because
	// they are stored with the pieces already in the list.
	Section_layout_order order;
	order.map[Section_id(&obj, 1)] = 1;
	order.map[Section_id(&obj, 3)] = 2;
	os.update_section_layout(&order);
	os.sort_attached_input_sections();
	// Pieces without a position come first and are ordered by name, ".d.b" before ".d.m". Then the
	// positioned ones follow by number: ".d.z" at 1 and ".d.a" at 2, against the order of their
	// names.
	ASSERT_EQ((Names{".d.b", ".d.m", ".d.z", ".d.a"}), order_of(os, obj));
      }
    while (std::next_permutation(perm.begin(), perm.end()));
  });
  // One element: unchanged, and sorted once.
  IN_LINK(({}), {
    use_target();
    Layout layout(0, NULL);
    Obj obj("a.o", {"", ".data"});
    Output_section os(".data", elfcpp::SHT_PROGBITS, A);
    os.set_must_sort_attached_input_sections();
    place(&os, &layout, &obj, 1, Hdr(A, 4, 4));
    os.sort_attached_input_sections();
    EXPECT_TRUE(os.attached_input_sections_are_sorted());
    EXPECT_EQ((Names{".data"}), order_of(os, obj));
  });
  // Neither the sort flag nor any position was given, so there is no order to sort by and the call
  // must die.
  DIES_IN_LINK(({}), {
    use_target(true);
    Layout layout(0, NULL);
    Obj obj("a.o", {"", ".data"});
    Output_section os(".data", elfcpp::SHT_PROGBITS, A);
    place(&os, &layout, &obj, 1, Hdr(A, 4, 4));
    os.sort_attached_input_sections();
  });
}

// ---- Checkpoints.

TEST(Checkpoints, SaveAppendSortRestore)
{
  // Restoring drops the two sections added after the save and puts the alignment back from 64 to
  // 4. The checkpoint stays in force until it is discarded, so the sorted list can be restored as
  // well. Restoring also clears the sorted state, but the request to sort remains, which is why
  // update_data_size() sorts again.
  IN_LINK(({}), {
    use_target(true);
    Layout layout(0, NULL);
    Obj obj("a.o", {"", ".d.c", ".d.b", ".d.a", ".d.x", ".d.y"});
    Output_section os(".d", elfcpp::SHT_PROGBITS, A);
    place_all(&os, &layout, &obj, {1, 2, 3});
    os.save_states();
    place_all(&os, &layout, &obj, {4, 5});
    os.set_addralign(64);
    os.restore_states();
    EXPECT_EQ((Names{".d.c", ".d.b", ".d.a"}), order_of(os, obj));
    EXPECT_EQ(4u, os.addralign());

    os.set_must_sort_attached_input_sections();
    os.sort_attached_input_sections();
    EXPECT_EQ((Names{".d.a", ".d.b", ".d.c"}), order_of(os, obj));
    os.restore_states();
    EXPECT_EQ((Names{".d.c", ".d.b", ".d.a"}), order_of(os, obj));
    EXPECT_FALSE(os.attached_input_sections_are_sorted());
    os.update_data_size();
    EXPECT_EQ((Names{".d.a", ".d.b", ".d.c"}), order_of(os, obj));
    os.discard_states();
    EXPECT_FALSE(os.has_checkpoint());
  });
  DIES_IN_LINK(({}), {
    Output_section os(".d", elfcpp::SHT_PROGBITS, A);
    os.restore_states();
  });
  // There is one checkpoint at a time: saving again without discarding the first must die.
  DIES_IN_LINK(({}), {
    Output_section os(".d", elfcpp::SHT_PROGBITS, A);
    os.save_states();
    os.save_states();
  });
}

TEST(Checkpoints, RelaxedSectionsSurviveRestore)
{
  // With copy_first a sort comes between the save and the conversion, so the live list and the
  // saved one are in different orders. The conversion must reach both, or the restore would bring
  // back the plain section 1 that the relaxed one has replaced.
  for (bool copy_first : {false, true})
    IN_LINK(({}), {
      use_target(true);
      Layout layout(0, NULL);
      Obj obj("a.o", {"", ".d.b", ".d.a"});
      Output_section os(".d", elfcpp::SHT_PROGBITS, A);
      place_all(&os, &layout, &obj, {1, 2});
      os.save_states();
      if (copy_first)
	{
	  os.set_must_sort_attached_input_sections();
	  os.sort_attached_input_sections();
	}
      Test_relaxed* relaxed = new Test_relaxed(&obj, 1, 4);
      os.convert_input_sections_to_relaxed_sections({relaxed});
      EXPECT_EQ(relaxed, os.find_relaxed_input_section(&obj, 1));
      os.restore_states();
      ASSERT_EQ(2u, os.input_sections().size());
      EXPECT_TRUE(os.input_sections()[0].is_relaxed_input_section());
      EXPECT_EQ(relaxed, os.input_sections()[0].relaxed_input_section());
      EXPECT_TRUE(os.input_sections()[1].is_input_section());
    });
  // The first conversion replaces the input section in the list, so a second one for the same
  // section finds nothing to convert and must die.
  DIES_IN_LINK(({}), {
    use_target(true);
    Layout layout(0, NULL);
    Obj obj("a.o", {"", ".d"});
    Output_section os(".d", elfcpp::SHT_PROGBITS, A);
    place(&os, &layout, &obj, 1, Hdr(A, 4, 4));
    os.convert_input_sections_to_relaxed_sections(
	{new Test_relaxed(&obj, 1, 4)});
    os.convert_input_sections_to_relaxed_sections(
	{new Test_relaxed(&obj, 1, 4)});
  });
}

TEST(Checkpoints, ResetAndOffsetAdjustment)
{
  // A section that is not allocated has address 0 for good, so its reset clears the file offset
  // but leaves the address valid. An allocated one counts as reset as long as no address is set.
  // Offsets are passed to the objects only after the need was flagged, here 0 and, aligned from 3,
  // 4; doing so clears the flag.
  IN_LINK(({}), {
    use_target(true);
    Layout layout(0, NULL);
    Output_section note(".comment", elfcpp::SHT_PROGBITS, 0);
    note.set_current_data_size(4);
    note.set_file_offset(0x80);
    note.finalize_data_size();
    EXPECT_FALSE(note.address_and_file_offset_have_reset_values());
    note.reset_address_and_file_offset();
    EXPECT_TRUE(note.is_address_valid());
    EXPECT_EQ(0u, note.address());
    EXPECT_FALSE(note.is_offset_valid());
    EXPECT_TRUE(note.address_and_file_offset_have_reset_values());

    Output_section text(".text", elfcpp::SHT_PROGBITS, A);
    EXPECT_TRUE(text.address_and_file_offset_have_reset_values());
    text.set_address(0x1000);
    EXPECT_FALSE(text.address_and_file_offset_have_reset_values());

    Obj obj("a.o", {"", ".d", ".d"});
    Output_section os(".d", elfcpp::SHT_PROGBITS, A);
    place(&os, &layout, &obj, 1, Hdr(A, 3, 1));
    place(&os, &layout, &obj, 2, Hdr(A, 4, 4));
    os.adjust_section_offsets();
    EXPECT_TRUE(obj.offsets.empty());
    os.set_section_offsets_need_adjustment();
    os.adjust_section_offsets();
    EXPECT_EQ(0u, obj.offsets[1]);
    EXPECT_EQ(4u, obj.offsets[2]);
    EXPECT_FALSE(os.section_offsets_need_adjustment());
  });
}

// ---- Compressed debug sections.

std::string
zlib_stream(const std::string& data)
{
  // compressBound() gives the largest size the result can have. compress() then stores the real
  // length in len, and the string is cut to it so that no padding follows the stream.
  uLongf len = compressBound(data.size());
  std::string out(len, '\0');
  compress(reinterpret_cast<Bytef*>(&out[0]), &len,
	   reinterpret_cast<const Bytef*>(data.data()), data.size());
  out.resize(len);
  return out;
}

std::string
zlib_header(uint64_t size)
{
  // The header has 12 bytes: the 4 letters and the uncompressed size as 8 bytes, highest first.
  // For 1000, which is 0x3e8, the last two bytes are 0x03 and 0xe8.
  std::string h = "ZLIB";
  for (int i = 7; i >= 0; --i)
    h += static_cast<char>(size >> (8 * i));
  return h;
}

// Reads the size from the header first and allocates the result only if that size was accepted. A
// false result therefore stands either for a refused header or for streams that do not yield
// exactly that many bytes.
bool
inflate_into(const std::string& section, std::string* out)
{
  const unsigned char* p
    = reinterpret_cast<const unsigned char*>(section.data());
  uint64_t size = get_uncompressed_size(p, section.size());
  if (size == -1ULL)
    return false;
  out->assign(size, '\0');
  return decompress_input_section(p, section.size(),
				  reinterpret_cast<unsigned char*>(&(*out)[0]),
				  size);
}

TEST(Compressed, InputHeadersAndStreams)
{
  EXPECT_TRUE(is_compressed_debug_section(".zdebug_info"));
  EXPECT_FALSE(is_compressed_debug_section(".debug_info"));

  const unsigned char* short_input
    = reinterpret_cast<const unsigned char*>("ZLIB\0\0\0\0\0\0\0");
  // One byte short of the 12-byte header, so the size is refused although the letters are right.
  EXPECT_EQ(-1ULL, get_uncompressed_size(short_input, 11));
  std::string twelve = zlib_header(1000);
  const unsigned char* p
    = reinterpret_cast<const unsigned char*>(twelve.data());
  EXPECT_EQ(1000u, get_uncompressed_size(p, 12));
  std::string wrong = "ZLIX" + twelve.substr(4);
  EXPECT_EQ(-1ULL, get_uncompressed_size(
	      reinterpret_cast<const unsigned char*>(wrong.data()), 12));

  std::string out;
  std::string one(3000, 'a'), two = "second stream";
  // The two streams hold 3000 and 13 bytes, and the header gives their sum, 3013. Decompression
  // has to go on with the next stream when one ends before the output is full.
  EXPECT_TRUE(inflate_into(zlib_header(3013) + zlib_stream(one)
			   + zlib_stream(two), &out));
  EXPECT_EQ(one + two, out);
  // Fewer or more bytes than the header says.
  EXPECT_FALSE(inflate_into(zlib_header(3014) + zlib_stream(one)
			    + zlib_stream(two), &out));
  // The stream still has a byte to deliver when the announced 2999 are full, which is a failure
  // and must not write past the buffer.
  EXPECT_FALSE(inflate_into(zlib_header(2999) + zlib_stream(one), &out));
  // The size is right here, but the bytes behind the stream are not another stream, so the section
  // as a whole is refused.
  EXPECT_FALSE(inflate_into(zlib_header(3000) + zlib_stream(one) + "junk",
			    &out));
  EXPECT_FALSE(inflate_into(zlib_header(4) + "not a stream", &out));
  // A size of 0 needs no stream at all.
  EXPECT_TRUE(inflate_into(zlib_header(0), &out));

  // A size the stream could never reach is refused before anything is
  // allocated.
  std::string forged = zlib_header(1ULL << 40) + zlib_stream("tiny");
  // The header claims 2 to the power of 40 bytes for a stream of a few. Deflate expands at most
  // about a thousandfold, so the claim can be refused from the input's length alone.
  EXPECT_EQ(-1ULL, get_uncompressed_size(
	      reinterpret_cast<const unsigned char*>(forged.data()),
	      forged.size()));

  std::string sec = zlib_header(5) + zlib_stream("hello");
  unsigned char buf[6];
  // The caller has to pass the size from the header. Here it is 5 and the call says 6, which is an
  // internal error and not a failed decompression.
  EXPECT_EXIT(decompress_input_section(
		reinterpret_cast<const unsigned char*>(sec.data()),
		sec.size(), buf, 6),
	      ::testing::ExitedWithCode(1), "internal error");
}

TEST(Compressed, OutputSectionIsCompressedAndRenamed)
{
  // The buffer must exist before finalize_data_size(), which compresses into it, renames the
  // section and so fixes its size. The 1000 bytes repeat seven letters, so they shrink below 200
  // at either level. The section is cut out of the image from file offset 0x40 on and must inflate
  // to the same contents.
  for (const char* opt : {"-O0", "-O2"})
    IN_LINK(({"--compress-debug-sections=zlib", opt}), {
      use_target(false, true);
      std::string contents;
      for (int i = 0; i < 1000; ++i)
	contents += static_cast<char>('a' + i % 7);
      Output_compressed_section os(&parameters->options(), ".debug_str",
				   elfcpp::SHT_PROGBITS, 0);
      EXPECT_TRUE(os.requires_postprocessing());
      EXPECT_TRUE(os.after_input_sections());
      os.add_output_section_data(new Output_data_const(contents, 1));
      os.set_file_offset(0x40);
      os.create_postprocessing_buffer();
      os.finalize_data_size();
      EXPECT_STREQ(".zdebug_str", os.name());
      off_t size = os.data_size();
      EXPECT_LT(size, 200);

      std::string sec = image_after_write(&os, 0x40 + size).substr(0x40);
      EXPECT_EQ(zlib_header(1000), sec.substr(0, 12));
      EXPECT_EQ(std::string("\0\0\0\0\0\0\x03\xe8", 8), sec.substr(4, 8));
      std::string back;
      EXPECT_TRUE(inflate_into(sec, &back));
      EXPECT_EQ(contents, back);
    });
  // Without zlib as the method the section stays as it is.
  IN_LINK(({}), {
    use_target();
    Output_compressed_section os(&parameters->options(), ".debug_str",
				 elfcpp::SHT_PROGBITS, 0);
    os.add_output_section_data(new Output_data_const(std::string("xyz"), 1));
    os.set_file_offset(0);
    os.create_postprocessing_buffer();
    Stderr_capture capture;
    os.finalize_data_size();
    EXPECT_EQ("varn: warning: not compressing section data: zlib error\n",
	      capture.text());
    EXPECT_STREQ(".debug_str", os.name());
    EXPECT_EQ(3, os.data_size());
    EXPECT_EQ("xyz", image_after_write(&os, 3));
  });
}

} // End anonymous namespace.
