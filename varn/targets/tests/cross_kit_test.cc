// The cross-target kit checks itself, before any back end uses it: for
// every row clang compiles C and C++ for the triple into objects of the
// row's class, byte order and machine, and the emulator runs the
// target's own C library from its root.

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "cross-kit.h"
#include "host_elf.h"
#include "korvo-run.h"

namespace korvo
{
namespace testing
{
namespace cross
{

// Rows print as their names.
void
PrintTo(const Target& t, std::ostream* os)
{ *os << t.name; }

} // End namespace cross.
} // End namespace testing.
} // End namespace korvo.

namespace
{

namespace cross = korvo::testing::cross;

class Cross_kit : public ::testing::TestWithParam<cross::Target>
{
 protected:
  korvo::testing::TempDir dir_{"varn-cross-kit"};
};

TEST_P(Cross_kit, CompilesAndRuns)
{
  const cross::Target& t = GetParam();
  const std::string lacking = cross::missing(t);
  if (!lacking.empty())
    GTEST_SKIP() << t.name << ": " << lacking;

  const bool lib = t.kind == cross::Kind::userland;
  const std::string c = this->dir_.write(
      "a.c", std::string(lib ? "#include <stdio.h>\n"
			     "int f(void) { return printf(\"f\\n\"); }\n"
			 : "int f(int x) { return x * 3; }\n"));
  const std::string cc = this->dir_.write(
      "b.cc", std::string(lib ? "#include <string>\n"
			      "std::string g() { return \"g\"; }\n"
			  : "struct S { virtual int h() { return 2; } };\n"
			    "int k(S* s) { return s->h(); }\n"));
  for (bool cxx : {false, true})
    {
      const std::string obj = this->dir_.file(cxx ? "b.o" : "a.o");
      korvo::testing::run_result_t r
	= cross::compile(t, cxx ? cc : c, obj, cxx);
      ASSERT_EQ(0, r.status) << t.triple << (cxx ? " C++: " : " C: ")
			     << r.err;
      varn_test::Host_image img(obj);
      ASSERT_TRUE(img.ok()) << obj;
      EXPECT_EQ(t.size == 64, img.is64) << t.name;
      EXPECT_EQ(t.big_endian, img.big_endian) << t.name;
      EXPECT_EQ(t.machine, img.machine) << t.name;
      EXPECT_EQ(1u, img.type) << t.name;
    }

  if (!lib)
    return;
  korvo::testing::run_result_t r
    = cross::run(t, std::string(t.libdir) + "/libc.so.6", this->dir_.path());
  EXPECT_EQ(0, r.status) << t.name << ": " << r.err;
  EXPECT_NE(std::string::npos, r.out.find("GNU C Library")) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Cross_kit, ::testing::ValuesIn(cross::targets()),
    [](const ::testing::TestParamInfo<cross::Target>& info)
    { return std::string(info.param.name); });

} // End anonymous namespace.
