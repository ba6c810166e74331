// The merged exception frames' unwind records for linker-made code: a
// shared CIE, FDEs filled with the code's place, those added after the
// mapping written last, and the warning for places out of reach.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ehframe.h"
#include "host_elf.h"
#include "link_helpers.h"
#include "output.h"
#include "target-select.h"

namespace
{

using namespace varn_test;

// A 16-byte CIE (zR, FDE encoding 0x1b) and a 32-byte FDE whose first 8
// bytes are the location and length the linker fills in.
const unsigned char plt_cie[16] = {
  1, 'z', 'R', 0, 1, 0x78, 16, 1, 0x1b, 0x0c, 7, 8, 0x90, 1, 0, 0
};
const unsigned char plt_fde[32] = {
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0e, 0x10, 0x46, 0x0e, 0x18, 0x4a, 0x0f,
  0x0b, 0x77, 0x08, 0x80, 0, 0x3f, 0x1a, 0x3b, 0x2a, 0x33, 0x24, 0x22,
  0, 0, 0, 0
};

int32_t
s32(const std::string& d, size_t off)
{ return static_cast<int32_t>(get_le(d, off, 4)); }

TEST(Eh_frame, LinkerMadeEntries)
{
  IN_LINK(({"x.o"}), {
    set_parameters_target(select_target_by_bfd_name("elf64-x86-64"));
    Output_data_const plt1(std::string(48, '\0'), 16);
    plt1.set_address_and_file_offset(0x401000, 0);
    Output_data_const plt2(std::string(16, '\0'), 16);
    plt2.set_address_and_file_offset(0x403000, 0);

    Eh_frame ef;
    ef.add_ehframe_for_plt(&plt1, plt_cie, 16, plt_fde, 32);
    EXPECT_EQ(1u, ef.fde_count());
    ef.finalize_data_size();
    // The CIE: 16 + 8 bytes; the FDE: 32 + 8 bytes.
    EXPECT_EQ(64, ef.data_size());

    // Added after the mapping: the equal CIE is shared, the FDE goes
    // last and the size grows by its padded length.
    ef.add_ehframe_for_plt(&plt2, plt_cie, 16, plt_fde, 32);
    EXPECT_EQ(2u, ef.fde_count());
    ef.reset_data_size();
    ef.finalize_data_size();
    EXPECT_EQ(104, ef.data_size());

    ef.set_address_and_file_offset(0x402000, 0);
    Output_file of("frames");
    of.set_is_temporary();
    of.open(104);
    ef.write(&of);
    std::string d(reinterpret_cast<const char*>(of.get_output_view(0, 104)),
		  104);
    EXPECT_EQ(20u, get_le(d, 0, 4));
    EXPECT_EQ(0u, get_le(d, 4, 4));
    EXPECT_EQ(0, memcmp(d.data() + 8, plt_cie, 16));
    EXPECT_EQ(36u, get_le(d, 24, 4));
    EXPECT_EQ(28u, get_le(d, 28, 4));
    EXPECT_EQ(0x401000 - (0x402000 + 24 + 8), s32(d, 32));
    EXPECT_EQ(48u, get_le(d, 36, 4));
    EXPECT_EQ(0, memcmp(d.data() + 40, plt_fde + 8, 24));
    EXPECT_EQ(36u, get_le(d, 64, 4));
    EXPECT_EQ(68u, get_le(d, 68, 4));
    EXPECT_EQ(0x403000 - (0x402000 + 64 + 8), s32(d, 72));
    EXPECT_EQ(16u, get_le(d, 76, 4));
  });
}

TEST(Eh_frame, PltOutOfReachWarns)
{
  IN_LINK(({"x.o"}), {
    set_parameters_target(select_target_by_bfd_name("elf64-x86-64"));
    Output_data_const plt(std::string(16, '\0'), 16);
    plt.set_address_and_file_offset(0x300000000ULL, 0);
    Eh_frame ef;
    ef.add_ehframe_for_plt(&plt, plt_cie, 16, plt_fde, 32);
    ef.finalize_data_size();
    ef.set_address_and_file_offset(0x402000, 0);
    Output_file of("frames");
    of.set_is_temporary();
    of.open(ef.data_size());
    Stderr_capture capture;
    ef.write(&of);
    EXPECT_EQ("varn: warning: overflow in PLT unwind data; unwinding "
	      "through PLT may fail\n", capture.text());
  });
}

} // End anonymous namespace.
