// The core over ideal components: programs assembled from text, judged by
// their exit code or the way the simulation ends.
#include "core-test-util.h"

#include <gtest/gtest.h>

using namespace korvo_test;

namespace
{
  TEST(Core, HaltCarriesExitCode)
  {
    machine_t m(".word 24; addi r1 = r0, 3; halt; nop; nop; nop");
    auto e = m.run();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->get_kind(), simulation_exception_t::HALT);
    EXPECT_EQ(e->get_info(), 3u);
    EXPECT_EQ(e->to_string(m.Symbols),
              "Cycle " + std::to_string(e->get_cycle()) +
                  ": Halt called at 00000018: 00000003\n");
  }

  TEST(Core, SumExample)
  {
    EXPECT_EQ(exit_code(R"(
        .word end - start
start:  addi r1 = r0, 0 || addi r2 = r0, 10
loop:   add r1 = r1, r2
        subi r2 = r2, 1
        cmpineq p1 = r2, 0
        nop
        (p1) brnd loop
        halt
        nop
        nop
        nop
end:
)"), 55);
  }
}
