// Helpers of the linker's unit tests: the options of a link installed in
// a child process, and standard error captured.

#ifndef VARN_TESTS_LINK_HELPERS_H
#define VARN_TESTS_LINK_HELPERS_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "object.h"
#include "token.h"

namespace varn_test
{

// A task to hold files with.
class Test_task : public varn::Task
{
 public:
  varn::Task_token*
  is_runnable()
  { return NULL; }

  void
  locks(varn::Task_locker*)
  { }

  void
  run(varn::Workqueue*)
  { }

  std::string
  get_name() const
  { return "Test_task"; }
};

// A relocatable object with no file behind it, for tests that need an
// object to name.
class Test_relobj : public varn::Sized_relobj<64, false>
{
 public:
  Test_relobj(const std::string& name, varn::Input_file* input_file,
	      bool = false)
    : varn::Sized_relobj<64, false>(name, input_file)
  { }

 protected:
  void
  do_read_symbols(varn::Read_symbols_data*)
  { }

  void
  do_layout(varn::Symbol_table*, varn::Layout*, varn::Read_symbols_data*)
  { }

  void
  do_add_symbols(varn::Symbol_table*, varn::Read_symbols_data*,
		 varn::Layout*)
  { }

  const unsigned char*
  do_section_contents(unsigned int, varn::section_size_type*, bool)
  { return NULL; }

  uint64_t
  do_section_size(unsigned int)
  { return 0; }

  std::string
  do_section_name(unsigned int)
  { return std::string(); }

  uint64_t
  do_section_flags(unsigned int)
  { return 0; }

  uint64_t
  do_section_entsize(unsigned int)
  { return 0; }

  uint64_t
  do_section_address(unsigned int)
  { return 0; }

  unsigned int
  do_section_type(unsigned int)
  { return 0; }

  unsigned int
  do_section_link(unsigned int)
  { return 0; }

  unsigned int
  do_section_info(unsigned int)
  { return 0; }

  uint64_t
  do_section_addralign(unsigned int)
  { return 0; }

  varn::Xindex*
  do_initialize_xindex()
  { return NULL; }

  void
  do_get_global_symbol_counts(const varn::Symbol_table*, size_t*,
			      size_t*) const
  { }

  const Symbols*
  do_get_global_symbols() const
  { return NULL; }

  unsigned int
  do_local_symbol_count() const
  { return 0; }

  unsigned int
  do_local_plt_offset(unsigned int) const
  { return 0; }
};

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
