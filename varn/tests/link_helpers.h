// Helpers of the linker tests: the options of one link installed in a
// child process, captured standard error, a task to hold files with, an
// object without a file and a table-driven back end.

#ifndef VARN_TESTS_LINK_HELPERS_H
#define VARN_TESTS_LINK_HELPERS_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "errors.h"
#include "object.h"
#include "symtab.h"
#include "options.h"
#include "parameters.h"
#include "target.h"
#include "token.h"

namespace varn_test
{

using namespace varn;

// Death tests fork at once; diagnostics carry the name "varn".  The
// helper library registers it for every test program.
class Link_environment : public ::testing::Environment
{
 public:
  void
  SetUp() override;
};

// Installs the options of ARGS (the words after the program name) in the
// global parameters; once per process.
void
install_options(std::vector<const char*> args);

// The object of the ELF file PATH, opened for a task of its own, or
// null.
Object*
object_of(const std::string& path, bool* punconfigured = NULL);

// One member of an archive written by write_archive.
struct Archive_member_spec
{
  // The name field as written (16 characters at most; "x.o/" for a
  // short name, "/N" for a long one).
  std::string name_field;
  // The data; for a thin archive's member only its size counts.
  std::string data;
  // The symbols the index names for it.
  std::vector<std::string> symbols;
};

// Writes an archive: the magic, a symbol index when WITH_INDEX, the
// extended name table EXTENDED_NAMES when not empty, then the members.
// A thin archive writes no member data.
void
write_archive(const std::string& path,
	      const std::vector<Archive_member_spec>& members,
	      bool with_index = true, const std::string& extended_names = "",
	      bool thin = false);

// How often WHAT occurs in TEXT.
int
count_of(const std::string& text, const std::string& what);

// The number of checks the current test has recorded so far.
inline int
checks_so_far()
{
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()
    ->total_part_count();
}

// Ends a child: status 3 after printing the checks that failed in it
// (from check number FIRST on; the parent shows them), else 0.
inline void
exit_child(int first)
{
  const ::testing::TestResult* result
    = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  bool failed = false;
  for (int i = first; i < result->total_part_count(); ++i)
    {
      const ::testing::TestPartResult& part = result->GetTestPartResult(i);
      if (part.failed())
	{
	  failed = true;
	  fprintf(stderr, "%s:%d: %s\n",
		  part.file_name() != NULL ? part.file_name() : "?",
		  part.line_number(), part.summary());
	}
    }
  exit(failed ? 3 : 0);
}

// Runs the statements after ARGS in a child with the options of ARGS; it
// passes when they finish without a failed check.
#define IN_LINK(ARGS, ...)						\
  EXPECT_EXIT(([&] {							\
		int first_check__ = varn_test::checks_so_far();		\
		varn_test::install_options ARGS;			\
		[&] { __VA_ARGS__; }();					\
		varn_test::exit_child(first_check__);			\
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

// A task to hold files with.
class Test_task : public Task
{
 public:
  Task_token*
  is_runnable()
  { return NULL; }

  void
  locks(Task_locker*)
  { }

  void
  run(Workqueue*)
  { }

  std::string
  get_name() const
  { return "Test_task"; }
};

// A relocatable object with no file behind it, for tests that need an
// object to name.
class Test_relobj : public Sized_relobj<64, false>
{
 public:
  Test_relobj(const std::string& name, Input_file* input_file,
	      bool = false)
    : Sized_relobj<64, false>(name, input_file)
  { }

 protected:
  void
  do_read_symbols(Read_symbols_data*)
  { }

  void
  do_layout(Symbol_table*, Layout*, Read_symbols_data*)
  { }

  void
  do_add_symbols(Symbol_table*, Read_symbols_data*,
		 Layout*)
  { }

  const unsigned char*
  do_section_contents(unsigned int, section_size_type*, bool)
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

  Xindex*
  do_initialize_xindex()
  { return NULL; }

  void
  do_get_global_symbol_counts(const Symbol_table*, size_t*,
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

  void
  do_relocate(const Symbol_table*, const Layout*, Output_file*)
  { }

  void
  do_count_local_symbols(Stringpool_template<char>*,
			 Stringpool_template<char>*)
  { }

  unsigned int
  do_set_local_dynsym_indexes(unsigned int index)
  { return index; }

  unsigned int
  do_finalize_local_symbols(unsigned int index, off_t, Symbol_table*)
  { return index; }

  unsigned int
  do_set_local_dynsym_offset(off_t)
  { return 0; }

  unsigned int
  do_output_local_symbol_count() const
  { return 0; }

  off_t
  do_local_symbol_offset() const
  { return 0; }

  uint64_t
  do_local_symbol_value(unsigned int, uint64_t) const
  { return 0; }

  bool
  do_local_is_tls(unsigned int) const
  { return false; }
};

// A back end that answers from a table and records nothing.
template<int size, bool big_endian>
class Test_target : public Sized_target<size, big_endian>
{
 public:
  typedef Sized_target<size, big_endian> Base;

  Test_target(const Target::Target_info* info)
    : Base(info)
  { }

  void gc_process_relocs(Symbol_table*, Layout*,
			 Sized_relobj_file<size, big_endian>*, unsigned int,
			 unsigned int, const unsigned char*, size_t,
			 Output_section*, bool, size_t, const unsigned char*)
  { }
  void scan_relocs(Symbol_table*, Layout*,
		   Sized_relobj_file<size, big_endian>*, unsigned int,
		   unsigned int, const unsigned char*, size_t,
		   Output_section*, bool, size_t, const unsigned char*)
  { }
  void relocate_section(const Relocate_info<size, big_endian>*,
			unsigned int, const unsigned char*, size_t,
			Output_section*, bool, unsigned char*,
			typename Base::Address, section_size_type,
			const Reloc_symbol_changes*)
  { }
  void scan_relocatable_relocs(Symbol_table*, Layout*,
			       Sized_relobj_file<size, big_endian>*,
			       unsigned int, unsigned int,
			       const unsigned char*, size_t,
			       Output_section*, bool, size_t,
			       const unsigned char*, Relocatable_relocs*)
  { }
  void relocate_relocs(const Relocate_info<size, big_endian>*, unsigned int,
		       const unsigned char*, size_t, Output_section*,
		       typename Base::Offset, const Relocatable_relocs*,
		       unsigned char*, typename Base::Address,
		       section_size_type, unsigned char*, section_size_type)
  { }

  using Base::match_view;
  using Base::set_view_to_nop;
  using Base::set_processor_specific_flags;

 protected:
  std::string
  do_code_fill(section_size_type length) const
  { return std::string(length, '\x90'); }
};

// A global symbol NAME (with VERSION, or null) of OBJ of TYPE, in
// section SHNDX of OBJ (0: undefined).
inline Sized_symbol<64>*
test_symbol(const char* name, const char* version, Object* obj,
	    elfcpp::STT type, unsigned int shndx = 0)
{
  unsigned char bytes[elfcpp::Elf_sizes<64>::sym_size] = { 0 };
  elfcpp::Sym_write<64, false> w(bytes);
  w.put_st_info(elfcpp::STB_GLOBAL, type);
  w.put_st_shndx(shndx);
  Sized_symbol<64>* sym = new_zeroed_symbol<64>();
  sym->init_object(name, version, obj, elfcpp::Sym<64, false>(bytes),
		   shndx, true);
  return sym;
}

inline Target::Target_info
test_info(int size, bool big_endian, bool code_fill)
{
  Target::Target_info info =
  {
    size, big_endian, elfcpp::EM_X86_64, false, false, code_fill, false,
    false, '\0', NULL, 0x400000, 0x10000, 0x1000, false, 0x2000, 0, 0, 0,
    0, ".test.attributes", "test", "_start"
  };
  return info;
}

} // End namespace varn_test.

#endif // !defined(VARN_TESTS_LINK_HELPERS_H)
