// The layout's snapshot between relaxation passes and the check of
// --debug=relaxation.

#include <gtest/gtest.h>

#include "layout.h"
#include "link_helpers.h"
#include "output.h"
#include "script.h"

namespace
{

using varn::Layout;
using varn::Output_section;
using varn::Output_segment;
using varn_test::Test_target;

// Segment permission bits: PF_R (4) | PF_W (2) gives 6. AW below holds section flags, SHF_WRITE
// (1) | SHF_ALLOC (2), which is 3, so the two cannot be swapped.
const elfcpp::Elf_Word RW = elfcpp::PF_R | elfcpp::PF_W;
const elfcpp::Elf_Xword AW = elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE;

struct Relax_setup
{
  // The target is passed on by the address of a member, so the setup stays in scope for the whole
  // test body.
  Relax_setup()
    : info(varn_test::test_info(64, false, false)), target(&info), so(),
      layout(1, &so)
  { varn::set_parameters_target(&this->target); }

  // Members are constructed in declaration order: info must precede target and so must precede
  // layout, as each later constructor is given the earlier member's address.
  varn::Target::Target_info info;
  Test_target<64, false> target;
  varn::Script_options so;
  Layout layout;
};

// A segment made during a pass is gone after the restore; the others
// keep their order and the TLS and relro pointers their objects.
TEST(Relaxation, RestoreDropsSegmentsOfAPass)
{
  // Three segments exist at the snapshot and the pass adds a fourth, so the count goes 3, 4, 3.
  // The addresses of load are set after the snapshot, hence must be unset again. The parentheses
  // around the options keep their comma inside one macro argument.
  IN_LINK(({"-o", "out"}), {
    Relax_setup s;
    Layout& layout(s.layout);
    Output_segment* load = layout.make_output_segment(elfcpp::PT_LOAD, RW);
    Output_segment* tls = layout.make_output_segment(elfcpp::PT_TLS, RW);
    Output_segment* relro
      = layout.make_output_segment(elfcpp::PT_GNU_RELRO, RW);
    layout.prepare_for_relaxation();

    load->set_addresses(0x1000, 0x1000);
    layout.make_output_segment(elfcpp::PT_LOAD, RW);
    ASSERT_EQ(4u, layout.segment_count());
    layout.clean_up_after_relaxation();

    ASSERT_EQ(3u, layout.segment_count());
    EXPECT_FALSE(load->are_addresses_set());
    EXPECT_EQ(tls, layout.tls_segment());
    EXPECT_EQ(relro, layout.relro_segment());
  });
}

// The second pass must repeat the first; a changed section is fatal.
TEST(Relaxation, DebugCheckFindsChangedSection)
{
  // The restore clears the section's address, so the second pass has to set 0x2000 and 0x100
  // again; equal values pass the check.
  IN_LINK(({"--debug=relaxation", "-o", "out"}), {
    Relax_setup s;
    Layout& layout(s.layout);
    Output_section* os = layout.make_output_section(".d", elfcpp::SHT_PROGBITS,
						    AW, varn::ORDER_INVALID,
						    false);
    layout.prepare_for_relaxation();
    os->set_address_and_file_offset(0x2000, 0x100);
    layout.check_relaxation_pass(0);
    layout.clean_up_after_relaxation();
    EXPECT_FALSE(os->is_address_valid());
    os->set_address_and_file_offset(0x2000, 0x100);
    layout.check_relaxation_pass(1);
  });
  // The death test runs in a child process. Address and offset both move by 8 in the second pass,
  // and the fatal error must end the child with status 1; if the change went unnoticed, exit(0)
  // would fail the expectation.
  EXPECT_EXIT(({
    varn_test::install_options({"--debug=relaxation", "-o", "out"});
    Relax_setup s;
    Layout& layout(s.layout);
    Output_section* os = s.layout.make_output_section(".d",
						      elfcpp::SHT_PROGBITS,
						      AW,
						      varn::ORDER_INVALID,
						      false);
    layout.prepare_for_relaxation();
    os->set_address_and_file_offset(0x2000, 0x100);
    layout.check_relaxation_pass(0);
    layout.clean_up_after_relaxation();
    os->set_address_and_file_offset(0x2008, 0x108);
    layout.check_relaxation_pass(1);
    exit(0);
  }), ::testing::ExitedWithCode(1),
  "^varn: fatal error: Section .d changed.\n\n$");
}

} // End anonymous namespace.
