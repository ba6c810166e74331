// Helpers of the linker's unit tests: the options of a link installed in
// a child process, and standard error captured.

#ifndef VARN_TESTS_LINK_HELPERS_H
#define VARN_TESTS_LINK_HELPERS_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varn_test
{

// Installs the options of ARGS (the words after the program name) in the
// global parameters; once per process.
void
install_options(std::vector<const char*> args);

// How often WHAT occurs in TEXT.
int
count_of(const std::string& text, const std::string& what);

// Collects what is written to standard error between construction and
// text().  (Inside a death test standard error is already being
// captured.)
class Stderr_capture
{
 public:
  Stderr_capture();

  std::string
  text();

 private:
  FILE* file_;
  int saved_;
};

} // End namespace varn_test.

// Runs the statements after ARGS in a child with the options of ARGS; it
// passes when they return without a failed check.
#define IN_LINK(ARGS, ...)						\
  EXPECT_EXIT((void) ([&] {						\
		varn_test::install_options ARGS;			\
		__VA_ARGS__;						\
		exit(::testing::Test::HasFailure() ? 3 : 0);		\
	      }()),							\
	      ::testing::ExitedWithCode(0), "")

// The same where the statements must end in an internal error.
#define DIES_IN_LINK(ARGS, ...)						\
  EXPECT_EXIT((void) ([&] {						\
		varn_test::install_options ARGS;			\
		__VA_ARGS__;						\
		exit(0);						\
	      }()),							\
	      ::testing::ExitedWithCode(1), "varn: internal error in ")

#endif // !defined(VARN_TESTS_LINK_HELPERS_H)
