// The version note's header in both byte orders, written through the
// layout's own note data.

#include <gtest/gtest.h>

#include "korvo-run.h"
#include "layout.h"
#include "link_helpers.h"
#include "output.h"
#include "script.h"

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
	  exit(6);
	std::string want = std::string(c.header, 16) + "varn 1.11"
	  + std::string(3, '\0');
	exit(read_file(image) == want ? 0 : 5);
      }()), ::testing::ExitedWithCode(0), "");
    }
}

} // End anonymous namespace.
