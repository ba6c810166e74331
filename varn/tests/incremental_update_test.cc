// Incremental updates a base cannot get: the explanation, then a full link
// under --incremental or status 2 under --incremental-update, with the
// base left as it was.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvo-run.h"
#include "program_fixture.h"

namespace
{

using Result = korvo::testing::run_result_t;

const std::string prefix
  = "the link might take longer: cannot perform incremental link: ";

class Incremental_update_test : public varn_test::Varn_program_test
{
 protected:
  Incremental_update_test()
    : Varn_program_test("varn-incr-update")
  { }

  std::vector<std::string>
  link_args(const std::string& mode, const std::vector<std::string>& objs)
  {
    std::vector<std::string> args = {mode, "-o", "prog"};
    args.insert(args.end(), objs.begin(), objs.end());
    return args;
  }

  // Links MODE over the base "prog" and checks the outcome of a refusal
  // with the explanation REASON.
  void
  expect_refused(const std::vector<std::string>& objs,
		 const std::string& reason)
  {
    const std::string base = korvo::testing::read_file(this->path("prog"));

    Result r = this->run(this->link_args("--incremental-update", objs));
    EXPECT_EQ(2, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(prefix + reason)) << r.err;
    EXPECT_NE(std::string::npos,
	      r.err.find("restart link with --incremental-full")) << r.err;
    EXPECT_EQ(base, korvo::testing::read_file(this->path("prog")));

    r = this->run(this->link_args("--incremental", objs));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(prefix + reason)) << r.err;
    EXPECT_NE(std::string::npos,
	      r.err.find("linking with --incremental-full")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("restart link")) << r.err;
    // The full link records again.
    EXPECT_NE(std::string::npos,
	      korvo::testing::read_file(this->path("prog"))
	      .find(".gnu_incremental_inputs"));
  }
};

// A back end without the update operations refuses before anything
// changes.
TEST_F(Incremental_update_test, TargetWithoutUpdateIsRefused)
{
  this->object("a", "int f(int);\n"
	       "void _start(void)\n"
	       "{\n"
	       "  __asm__ volatile(\"int $0x80\" : : \"a\"(1), \"b\"(f(2)));\n"
	       "  for (;;) ;\n"
	       "}\n", {"-m32", "-O1", "-fno-pic"});
  this->object("b", "int f(int x) { return x + 3; }\n",
	       {"-m32", "-O1", "-fno-pic"});
  const std::vector<std::string> objs = {"a.o", "b.o"};
  Result r = this->run(this->link_args("--incremental-full", objs));
  ASSERT_EQ(0, r.status) << r.err;
  this->expect_refused(objs,
		       "incremental update not supported for this target");
  EXPECT_EQ(5, korvo::testing::run_program(this->path("prog"), {}).status);
}

// A base linked without the record.
TEST_F(Incremental_update_test, BaseWithoutRecordIsRefused)
{
  this->object("hi", varn_test::hi_source, {"-O1", "-fno-pic"});
  const std::vector<std::string> objs = {"hi.o"};
  Result r = this->run({"-o", "prog", "hi.o"});
  ASSERT_EQ(0, r.status) << r.err;
  this->expect_refused(objs, "no incremental data from previous build");
  r = korvo::testing::run_program(this->path("prog"), {});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("hi\n", r.out);
}

// The update steps are not there for x86-64 yet: an accepted base is
// refused the same way.
TEST_F(Incremental_update_test, AcceptedBaseFallsBack)
{
  this->object("hi", varn_test::hi_source, {"-O1", "-fno-pic"});
  const std::vector<std::string> objs = {"hi.o"};
  ASSERT_EQ(0, this->run(this->link_args("--incremental-full", objs)).status);
  this->expect_refused(objs,
		       "incremental update not supported for this target");
}

} // End anonymous namespace.
