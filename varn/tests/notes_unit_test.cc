// The version note's header in both byte orders, written through the
// layout's own note data.

#include <gtest/gtest.h>

#include "korvo-run.h"
#include "layout.h"
#include "link_helpers.h"
#include "md5-lanes.h"
#include "output.h"
#include "script.h"

extern "C" void* md5_buffer(const char* buffer, size_t len, void* resblock);

namespace
{

using korvo::testing::read_file;
using varn_test::Test_target;

// The note header follows the target's byte order; nothing for -r.
TEST(VersionNote, BothByteOrders)
{
  struct Case { bool big; const char* header; };
  const Case cases[] = {
    { false, "\x04\0\0\0\x09\0\0\0\x04\0\0\0GNU\0" },
    { true, "\0\0\0\x04\0\0\0\x09\0\0\0\x04GNU\0" },
  };
  for (const Case& c : cases)
    {
      EXPECT_EXIT(([&] {
	varn_test::install_options({"-o", "out"});
	varn::Target::Target_info info = varn_test::test_info(32, c.big,
							       false);
	varn::Target* target;
	if (c.big)
	  target = new Test_target<32, true>(&info);
	else
	  target = new Test_target<32, false>(&info);
	varn::set_parameters_target(target);
	varn::Script_options so;
	varn::Layout layout(1, &so);
	layout.create_varn_note();
	varn::Output_section* os
	  = layout.find_output_section(".note.gnu.varn-version");
	if (os == NULL)
	  exit(4);
	// The directory goes before exit, which runs no destructors here.
	int status = [&] {
	  korvo::testing::TempDir dir("varn-note");
	  std::string image = dir.file("image");
	  varn::Output_file of(image.c_str());
	  of.open(28);
	  off_t off = 0;
	  for (const auto& is : os->input_sections())
	    {
	      varn::Output_section_data* posd = is.output_section_data();
	      posd->set_address_and_file_offset(off, off);
	      posd->write(&of);
	      off += posd->data_size();
	    }
	  of.close();
	  if (off != 28)
	    return 6;
	  std::string want = std::string(c.header, 16) + "varn 1.11"
	    + std::string(3, '\0');
	  return read_file(image) == want ? 0 : 5;
	}();
	exit(status);
      }()), ::testing::ExitedWithCode(0), "");
    }
}

// Buffers hashed side by side give each buffer's own MD5, for lengths
// around the block and padding edges and for partly filled lane groups.
TEST(Md5Lanes, SameAsOneAtATime)
{
  const size_t lengths[] = { 0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 1000 };
  const size_t counts[] = { 1, 3, 6, 8, 9, 16, 17, 33 };
  std::vector<unsigned char> data(33 * 1000);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
  for (size_t len : lengths)
    for (size_t count : counts)
      {
	std::vector<const unsigned char*> bufs;
	for (size_t i = 0; i < count; ++i)
	  bufs.push_back(data.data() + i * 1000 - i);
	// Each width the processor has, narrower ones forced; a limit
	// between two widths gives the narrower.
	for (size_t lanes : { size_t(1), size_t(8), size_t(12), varn::md5_lanes })
	  {
	    std::vector<unsigned char> got(16 * count);
	    varn::md5_same_length(bufs.data(), count, len, got.data(), lanes);
	    for (size_t i = 0; i < count; ++i)
	      {
		unsigned char want[16];
		md5_buffer(reinterpret_cast<const char*>(bufs[i]), len, want);
		EXPECT_EQ(0, memcmp(want, got.data() + 16 * i, 16))
		  << "length " << len << ", buffer " << i << " of " << count
		  << ", " << lanes << " lanes";
	      }
	  }
      }
}

} // End anonymous namespace.
