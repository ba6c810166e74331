// Incremental updates a base cannot get: the explanation, then a full link
// under --incremental or status 2 under --incremental-update, with the
// base left as it was.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "elfcpp.h"
#include "x86_64.h"
#include "incremental-objects.h"
#include "incremental-reader.h"
#include "korvo-run.h"
#include "layout.h"
#include "host_elf.h"
#include "link_helpers.h"
#include "output.h"
#include "parameters.h"
#include "program_fixture.h"
#include "script.h"
#include "symtab.h"
#include "target-select.h"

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
  // This kernel runs no 32-bit x86 program: the emulator does.
  if (access("/usr/bin/qemu-i386", X_OK) == 0)
    EXPECT_EQ(5, korvo::testing::run_program("/usr/bin/qemu-i386",
					     {"-L", "/", this->path("prog")})
	      .status);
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

// A position-independent output gives its objects dynamic relocations,
// which the record does not hold: such a base is linked anew.
TEST_F(Incremental_update_test, DynamicRelocationsOfObjectsAreRefused)
{
  this->object("lib", "int x = 3;\n"
	       "int* p = &x;\n"
	       "int get(void) { return *p; }\n", {"-O1", "-fPIC"});
  const std::vector<std::string> objs = {"-shared", "lib.o"};
  Result r = this->run(this->link_args("--incremental-full", objs));
  ASSERT_EQ(0, r.status) << r.err;
  this->expect_refused(objs,
		       "lib.o: dynamic relocations cannot be carried over");
}

// The file offset of the first section of type TYPE in a 64-bit
// little-endian IMAGE, and its index.
std::pair<uint64_t, unsigned int>
find_section(const std::string& image, unsigned int type)
{
  const unsigned char* p = reinterpret_cast<const unsigned char*>(
      image.data());
  elfcpp::Ehdr<64, false> eh(p);
  for (unsigned int i = 1; i < eh.get_e_shnum(); ++i)
    {
      elfcpp::Shdr<64, false> sh(p + eh.get_e_shoff() + 64 * i);
      if (sh.get_sh_type() == type)
	return std::make_pair(sh.get_sh_offset(), i);
    }
  return std::make_pair(uint64_t(0), 0U);
}

// The .symtab index and value of the symbol NAME of a 64-bit
// little-endian IMAGE, or (0, 0).
std::pair<unsigned int, uint64_t>
symtab_entry(const std::string& image, const char* name)
{
  const unsigned char* p = reinterpret_cast<const unsigned char*>(
      image.data());
  elfcpp::Ehdr<64, false> eh(p);
  const auto symtab = find_section(image, elfcpp::SHT_SYMTAB);
  elfcpp::Shdr<64, false> symsh(p + eh.get_e_shoff() + 64 * symtab.second);
  elfcpp::Shdr<64, false> strsh(p + eh.get_e_shoff()
				+ 64 * symsh.get_sh_link());
  for (uint64_t off = 0; off < symsh.get_sh_size(); off += 24)
    {
      elfcpp::Sym<64, false> sym(p + symtab.first + off);
      if (std::strcmp(image.c_str() + strsh.get_sh_offset()
		      + sym.get_st_name(), name) == 0)
	return std::make_pair(unsigned(off / 24), uint64_t(sym.get_st_value()));
    }
  return std::make_pair(0U, uint64_t(0));
}

typedef varn::Sized_incremental_binary<64, false> Base64;

std::unique_ptr<Base64>
read_base(const std::string& image)
{
  varn::Incremental_binary* b = varn::read_incremental_binary(
      NULL, reinterpret_cast<const unsigned char*>(image.data()),
      image.size());
  return std::unique_ptr<Base64>(dynamic_cast<Base64*>(b));
}

void
put32(std::string* image, uint64_t off, uint32_t v)
{
  elfcpp::Swap<32, false>::writeval(
      reinterpret_cast<unsigned char*>(&(*image)[off]), v);
}

// The index of the input entry of B named NAME, or -1.
int
entry_named(const Base64& b, const char* name)
{
  for (unsigned int i = 0; i < b.inputs_reader().input_file_count(); ++i)
    {
      const char* f = b.inputs_reader().input_file(i).filename();
      if (f != NULL && std::strcmp(f, name) == 0)
	return i;
    }
  return -1;
}

// The x86-64 back end as the link's target.
void
use_x86_64()
{
  varn::set_parameters_target(varn::select_target(
      NULL, 0, elfcpp::EM_X86_64, 64, false, 0, 0));
}

// The bytes of IMAGE from OFF to END.
std::string
bytes(const std::string& image, uint64_t off, uint64_t end)
{
  return image.substr(off, end - off);
}

// A static program of three objects updated in place: only the changed
// object is read, the others keep their code, the program runs with the
// new code; code that does not fit stops the update and keeps the base.
TEST_F(Incremental_update_test, ChangedObjectPatchedInPlace)
{
  const std::vector<std::string> flags = {"-O1", "-fno-pic",
					  "-fno-asynchronous-unwind-tables"};
  this->object("main", "int f(int); int g(int);\n"
	       "void _start(void)\n"
	       "{\n"
	       "  int r = f(2) + g(3);\n"
	       "  __asm__ volatile(\"syscall\" : : \"a\"(60), \"D\"(r));\n"
	       "  for (;;) ;\n"
	       "}\n", flags);
  this->object("f", "int f(int x) { return x + 1; }\n", flags);
  this->object("g", "int g(int x) { return x * 2; }\n", flags);
  const std::vector<std::string> objs = {"main.o", "f.o", "g.o"};
  ASSERT_EQ(0, this->run(this->link_args("--incremental", objs)).status);
  EXPECT_EQ(9, korvo::testing::run_program(this->path("prog"), {}).status);
  const std::string base = korvo::testing::read_file(this->path("prog"));
  const auto text = find_section(base, elfcpp::SHT_PROGBITS);

  // The same size, another constant; a later time than the base's.
  this->object("f", "int f(int x) { return x + 10; }\n", flags);
  std::vector<std::string> args = this->link_args("--incremental", objs);
  args.insert(args.begin(), "--debug=incremental");
  Result r = this->run(args);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("Unchanged object: main.o"));
  EXPECT_NE(std::string::npos, r.err.find("Unchanged object: g.o"));
  EXPECT_EQ(std::string::npos, r.err.find("Unchanged object: f.o"));
  EXPECT_EQ(std::string::npos, r.err.find("--incremental-full")) << r.err;
  EXPECT_EQ(18, korvo::testing::run_program(this->path("prog"), {}).status);
  const std::string updated = korvo::testing::read_file(this->path("prog"));

  // The unloaded sections, .symtab and the section header table are
  // reported where the update put them.
  {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(
	updated.data());
    elfcpp::Ehdr<64, false> eh(u);
    const auto symtab = find_section(updated, elfcpp::SHT_SYMTAB);
    elfcpp::Shdr<64, false> symsh(u + eh.get_e_shoff()
				  + 64 * symtab.second);
    char line[128];
    snprintf(line, sizeof line,
	     "create_symtab_sections: %08lx %08lx .symtab\n",
	     static_cast<long>(symtab.first),
	     static_cast<long>(symsh.get_sh_size()));
    EXPECT_NE(std::string::npos, r.err.find(line)) << line << r.err;
    snprintf(line, sizeof line,
	     "create_shdrs: %08lx %08lx (section header table)\n",
	     static_cast<long>(eh.get_e_shoff()),
	     static_cast<long>(eh.get_e_shoff()
			       + 64 * eh.get_e_shnum()));
    EXPECT_NE(std::string::npos, r.err.find(line)) << line << r.err;
    elfcpp::Shdr<64, false> strsh(u + eh.get_e_shoff()
				  + 64 * symsh.get_sh_link());
    snprintf(line, sizeof line, "set_section_offsets: %08lx %08lx .strtab\n",
	     static_cast<long>(strsh.get_sh_offset()),
	     static_cast<long>(strsh.get_sh_size()));
    EXPECT_NE(std::string::npos, r.err.find(line)) << line << r.err;
  }

  // main.o and g.o keep their bytes at their places.
  std::unique_ptr<Base64> b = read_base(base);
  ASSERT_TRUE(b != nullptr);
  unsigned int kept = 0;
  for (const char* name : {"main.o", "g.o"})
    {
      int n = entry_named(*b, name);
      ASSERT_GE(n, 0) << name;
      auto e = b->inputs_reader().input_file(n);
      for (unsigned int k = 0; k < e.get_input_section_count(); ++k)
	{
	  auto s = e.get_input_section(k);
	  if (s.output_shndx != text.second || s.sh_size == 0)
	    continue;
	  const uint64_t off = text.first + s.sh_offset;
	  EXPECT_EQ(bytes(base, off, off + s.sh_size),
		    bytes(updated, off, off + s.sh_size)) << name;
	  ++kept;
	}
    }
  EXPECT_EQ(2U, kept);

  // An update of the update.
  this->object("g", "int g(int x) { return x * 3; }\n", flags);
  ASSERT_EQ(0, this->run(this->link_args("--incremental", objs)).status);
  EXPECT_EQ(21, korvo::testing::run_program(this->path("prog"), {}).status);

  // Larger code than the free space of .text; a loaded section the base
  // did not have, which would move the segment after its own.
  const std::string before = korvo::testing::read_file(this->path("prog"));
  const std::pair<const char*, const char*> too_big[] = {
    {"int g(int x)\n"
     "{\n"
     "  int s = 0;\n"
     "  for (int i = 0; i < x * x; i++)\n"
     "    s += i * x ^ (s >> 3);\n"
     "  return s;\n"
     "}\n",
     "out of patch space in section .text; relink with --incremental-full"},
    {"const int k[4] __attribute__((section(\"newsec\"))) = {1, 2, 3, 4};\n"
     "int g(int x) { return x * 3; }\n",
     "out of patch space for section newsec; relink with "
     "--incremental-full"},
  };
  for (const auto& c : too_big)
    {
      this->object("g", c.first, flags);
      for (const char* mode : {"--incremental-update", "--incremental"})
	{
	  r = this->run(this->link_args(mode, objs));
	  EXPECT_EQ(2, r.status) << mode;
	  EXPECT_NE(std::string::npos, r.err.find(c.second)) << r.err;
	  EXPECT_EQ(before, korvo::testing::read_file(this->path("prog")));
	}
    }
}

// A program of many objects whose functions call those of the next two
// objects, so that every global's chain links the records of three
// inputs: an update read from a separate base (--incremental-base, which
// is only read) and one in place over a copy of that base write the same
// bytes, and the program runs as its plain link does.
TEST_F(Incremental_update_test, SeparateBaseAndInPlaceUpdatesAgree)
{
  const std::vector<std::string> flags = {"-O1", "-fno-pic",
					  "-fno-asynchronous-unwind-tables"};
  const int n = 40;
  auto unit = [&](int i, int c) {
    std::string src;
    const int a = (i + 1) % n, b = (i + 2) % n;
    for (int j = 0; j < 3; ++j)
      src += ("int f" + std::to_string(a) + "_" + std::to_string(j)
	      + "(int); int f" + std::to_string(b) + "_"
	      + std::to_string(j) + "(int);\n");
    for (int j = 0; j < 3; ++j)
      src += ("int f" + std::to_string(i) + "_" + std::to_string(j)
	      + "(int x) { if (x <= 0) return " + std::to_string(j + c)
	      + "; return f" + std::to_string(a) + "_" + std::to_string(j)
	      + "(x - 1) + f" + std::to_string(b) + "_"
	      + std::to_string((j + 1) % 3) + "(x - 2); }\n");
    this->object("u" + std::to_string(i), src, flags);
  };
  this->object("main", "int f0_0(int);\n"
	       "void _start(void)\n"
	       "{\n"
	       "  int r = f0_0(7) & 0xff;\n"
	       "  __asm__ volatile(\"syscall\" : : \"a\"(60), \"D\"(r));\n"
	       "  for (;;) ;\n"
	       "}\n", flags);
  std::vector<std::string> objs = {"main.o"};
  for (int i = 0; i < n; ++i)
    {
      unit(i, 1);
      objs.push_back("u" + std::to_string(i) + ".o");
    }
  ASSERT_EQ(0, this->run(this->link_args("--incremental-full", objs)).status);
  std::filesystem::rename(this->path("prog"), this->path("old"));
  const std::string base = korvo::testing::read_file(this->path("old"));

  // The same size, other constants, in the middle of the chains.
  unit(n / 2, 5);
  std::vector<std::string> plain = objs;
  plain.insert(plain.begin(), {"-o", "plain"});
  ASSERT_EQ(0, this->run(plain).status);
  const int want = korvo::testing::run_program(this->path("plain"), {}).status;

  std::vector<std::string> args
    = this->link_args("--incremental-update", objs);
  args.insert(args.begin(), {"--incremental-base", "old"});
  Result r = this->run(args);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("cannot perform")) << r.err;
  EXPECT_EQ(want, korvo::testing::run_program(this->path("prog"), {}).status);
  EXPECT_EQ(base, korvo::testing::read_file(this->path("old")));
  const std::string from_base = korvo::testing::read_file(this->path("prog"));

  std::filesystem::copy_file(this->path("old"), this->path("prog"),
			     std::filesystem::copy_options::overwrite_existing);
  r = this->run(this->link_args("--incremental-update", objs));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(want, korvo::testing::run_program(this->path("prog"), {}).status);
  EXPECT_TRUE(from_base == korvo::testing::read_file(this->path("prog")));
}

// The flags of the PT_GNU_STACK segment of PATH, or -1 without one.
int64_t
gnu_stack_flags(const std::string& path)
{
  varn_test::Host_image img(path);
  for (const varn_test::Host_phdr& ph : img.phdrs)
    if (ph.type == elfcpp::PT_GNU_STACK)
      return ph.flags;
  return -1;
}

// Unchanged objects ask for the stack the base got: an update in which
// no object or only one without the need changed keeps the segment and
// its executable flag.
TEST_F(Incremental_update_test, UnchangedObjectsKeepTheStackOfTheBase)
{
  const std::vector<std::string> flags = {"-O1", "-fno-pic",
					  "-fno-asynchronous-unwind-tables"};
  const std::vector<std::string> objs = {"main.o", "f.o"};
  for (bool exec : {false, true})
    {
      SCOPED_TRACE(exec ? "executable stack" : "plain stack");
      this->object("main", "int f(int);\n"
		   "void _start(void)\n"
		   "{\n"
		   "  __asm__ volatile(\"syscall\" : : \"a\"(60), \"D\"(f(2)));\n"
		   "  for (;;) ;\n"
		   "}\n", flags);
      std::vector<std::string> f_flags = flags;
      if (exec)
	f_flags.push_back("-Wa,--execstack");
      this->object("f", "int f(int x) { return x + 1; }\n", f_flags);
      ASSERT_EQ(0, this->run(this->link_args("--incremental-full",
					      objs)).status);
      const int64_t base_flags = gnu_stack_flags(this->path("prog"));
      ASSERT_NE(-1, base_flags);
      EXPECT_EQ(exec, (base_flags & elfcpp::PF_X) != 0);

      // Nothing changed, then main.o alone.
      for (int pass = 0; pass < 2; ++pass)
	{
	  if (pass == 1)
	    this->object("main", "int f(int);\n"
			 "void _start(void)\n"
			 "{\n"
			 "  __asm__ volatile(\"syscall\" : : \"a\"(60), "
			 "\"D\"(f(5)));\n"
			 "  for (;;) ;\n"
			 "}\n", flags);
	  Result r = this->run(this->link_args("--incremental-update", objs));
	  ASSERT_EQ(0, r.status) << r.err;
	  EXPECT_EQ(base_flags, gnu_stack_flags(this->path("prog"))) << pass;
	  EXPECT_EQ(pass == 0 ? 3 : 6,
		    korvo::testing::run_program(this->path("prog"), {}).status);
	}
    }
}

// Records the update could not use: a global entry naming a local symbol,
// a carried-over local with SHN_XINDEX or in a section that is built anew.
TEST_F(Incremental_update_test, RecordsThatCannotBeCarriedOver)
{
  this->object("hi", varn_test::hi_source, {"-O0", "-fno-pic"});
  this->object("two", "static int twice(int x) { return 2 * x; }\n"
	       "int two(int x) { return twice(x); }\n", {"-O0", "-fno-pic"});
  ASSERT_EQ(0, this->run(this->link_args("--incremental-full",
					 {"hi.o", "two.o"})).status);
  const std::string good = korvo::testing::read_file(this->path("prog"));
  std::unique_ptr<Base64> b = read_base(good);
  ASSERT_TRUE(b != nullptr);
  ASSERT_TRUE(b->has_incremental_info());
  EXPECT_TRUE(b->check_carry_over());

  const uint64_t inputs
    = find_section(good, elfcpp::SHT_GNU_INCREMENTAL_INPUTS).first;
  const auto symtab = find_section(good, elfcpp::SHT_SYMTAB);
  int obj = entry_named(*b, "two.o");
  ASSERT_GE(obj, 0);
  auto e = b->inputs_reader().input_file(obj);
  ASSERT_GT(e.get_global_symbol_count(), 0U);
  ASSERT_GT(e.get_local_symbol_count(), 0U);
  const uint64_t gsym = inputs + e.get_symbol_offset(0);
  // The last local symbol of two.o: "twice" in .text.
  const uint64_t local = (symtab.first + e.get_local_symbol_offset()
			  + 24 * (e.get_local_symbol_count() - 1));

  std::vector<std::string> bad;
  std::string d = good;
  put32(&d, gsym, 1);
  bad.push_back(d);
  d = good;
  put32(&d, gsym, b->main_symtab_count() - 1 + 1);
  bad.push_back(d);
  d = good;
  elfcpp::Swap<16, false>::writeval(
      reinterpret_cast<unsigned char*>(&d[local + 6]), elfcpp::SHN_XINDEX);
  bad.push_back(d);
  d = good;
  elfcpp::Swap<16, false>::writeval(
      reinterpret_cast<unsigned char*>(&d[local + 6]), symtab.second);
  bad.push_back(d);
  unsigned int checked = 0;
  for (size_t k = 0; k < bad.size(); ++k)
    {
      std::unique_ptr<Base64> c = read_base(bad[k]);
      if (c == nullptr)
	continue;  // Refused as corrupt: also never carried over.
      ++checked;
      EXPECT_TRUE(c->has_incremental_info()) << k;
      EXPECT_FALSE(c->check_carry_over()) << k;
    }
  EXPECT_GE(checked, 3U);
}

// The base's sections fixed at their old places; an unchanged object's
// input sections stay reserved in them.
TEST_F(Incremental_update_test, LayoutKeepsTheBaseInPlace)
{
  this->object("hi", varn_test::hi_source, {"-O0", "-fno-pic"});
  this->object("two", "int two(int x) { return 2 * x; }\n",
	       {"-O0", "-fno-pic"});
  ASSERT_EQ(0, this->run(this->link_args("--incremental-full",
					 {"hi.o", "two.o"})).status);
  const std::string image = korvo::testing::read_file(this->path("prog"));
  const auto text = find_section(image, elfcpp::SHT_PROGBITS);
  const auto symtab = find_section(image, elfcpp::SHT_SYMTAB);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(
      image.data());
  elfcpp::Ehdr<64, false> eh(p);
  uint64_t inputs = find_section(image,
				 elfcpp::SHT_GNU_INCREMENTAL_INPUTS).first;

  IN_LINK(({"-o", "prog"}), {
    varn::Script_options so;
    varn::Layout layout(1, &so);
    use_x86_64();
    std::unique_ptr<Base64> b = read_base(image);
    ASSERT_TRUE(b != nullptr);
    b->init_layout(&layout);
    EXPECT_EQ(b.get(), layout.incremental_base());
    EXPECT_EQ(nullptr, b->output_section(symtab.second));
    // Every section of an updatable type is there, fixed.
    for (unsigned int i = 1; i < eh.get_e_shnum(); ++i)
      {
	elfcpp::Shdr<64, false> sh(p + eh.get_e_shoff() + 64 * i);
	varn::Output_section* os = b->output_section(i);
	if (!varn::can_incremental_update(sh.get_sh_type()))
	  {
	    EXPECT_EQ(nullptr, os) << i;
	    continue;
	  }
	ASSERT_NE(nullptr, os) << i;
	EXPECT_TRUE(os->has_fixed_layout());
	EXPECT_EQ(sh.get_sh_offset(), uint64_t(os->offset()));
	EXPECT_EQ(sh.get_sh_size(), uint64_t(os->data_size()));
	if ((sh.get_sh_flags() & elfcpp::SHF_ALLOC) != 0)
	  EXPECT_EQ(sh.get_sh_addr(), os->address());
      }

    // two.o's .text piece is taken out of the section's free space.
    int obj = entry_named(*b, "two.o");
    ASSERT_GE(obj, 0);
    auto e = b->inputs_reader().input_file(obj);
    uint64_t start = 0, end = 0;
    for (unsigned int k = 0; k < e.get_input_section_count(); ++k)
      {
	auto s = e.get_input_section(k);
	if (s.output_shndx == text.second && s.sh_size != 0)
	  {
	    start = s.sh_offset;
	    end = s.sh_offset + s.sh_size;
	  }
      }
    ASSERT_LT(start, end);
    varn::Output_section* os = b->output_section(text.second);
    auto overlaps = [&] {
      for (const auto& node : os->free_list())
	if (uint64_t(node.start_) < end && start < uint64_t(node.end_))
	  return true;
      return false;
    };
    EXPECT_TRUE(overlaps());
    b->reserve_layout(obj);
    EXPECT_FALSE(overlaps());
  });

  // A recorded input section in a section that is built anew cannot be
  // kept in place.
  std::unique_ptr<Base64> b = read_base(image);
  ASSERT_TRUE(b != nullptr);
  int obj = entry_named(*b, "two.o");
  ASSERT_GE(obj, 0);
  auto e = b->inputs_reader().input_file(obj);
  std::string bad = image;
  // The output index of two.o's first input section (the entry after the
  // 32-byte info block: name, output index, offset, size).
  put32(&bad, inputs + e.get_info_offset() + 32 + 4, symtab.second);
  put32(&bad, inputs + e.get_info_offset() + 32 + 8, 0);
  EXPECT_EXIT(([&] {
		varn_test::install_options({"-o", "prog"});
		varn::Script_options so;
		varn::Layout layout(1, &so);
		use_x86_64();
		std::unique_ptr<Base64> c = read_base(bad);
		if (c == nullptr)
		  exit(5);
		c->init_layout(&layout);
		c->reserve_layout(obj);
		exit(0);
	      }()),
	      ::testing::ExitedWithCode(2),
	      "incremental base data cannot be carried over; relink with "
	      "--incremental-full");
}

// The relocations recorded against a global, applied with the base's own
// value of the symbol, give the base's bytes.
TEST_F(Incremental_update_test, RecordedRelocationsReproduceTheBase)
{
  this->object("hi", "int two(int);\n"
	       "int v;\n"
	       "void _start(void) { v = two(1) + two(2); for (;;); }\n",
	       {"-O0", "-fno-pic"});
  this->object("two", "int two(int x) { return 2 * x; }\n",
	       {"-O0", "-fno-pic"});
  ASSERT_EQ(0, this->run(this->link_args("--incremental-full",
					 {"hi.o", "two.o"})).status);
  const std::string image = korvo::testing::read_file(this->path("prog"));
  std::unique_ptr<Base64> b = read_base(image);
  ASSERT_TRUE(b != nullptr);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(
      image.data());
  elfcpp::Ehdr<64, false> eh(p);
  const unsigned int two = symtab_entry(image, "two").first;
  const uint64_t value = symtab_entry(image, "two").second;
  ASSERT_NE(0U, two);

  unsigned int count = 0;
  b->for_each_symbol_reloc(two, [&](unsigned int r_type, unsigned int shndx,
				    uint64_t off, int64_t addend) {
    ++count;
    EXPECT_TRUE(r_type == elfcpp::R_X86_64_PC32
		|| r_type == elfcpp::R_X86_64_PLT32) << r_type;
    ASSERT_LT(shndx, eh.get_e_shnum());
    elfcpp::Shdr<64, false> sh(p + eh.get_e_shoff() + 64 * shndx);
    ASSERT_LE(off + 4, sh.get_sh_size());
    const uint32_t word = elfcpp::Swap<32, false>::readval(
	p + sh.get_sh_offset() + off);
    EXPECT_EQ(uint32_t(value + addend - (sh.get_sh_addr() + off)), word);
  });
  EXPECT_EQ(2U, count);

  // The first record of the chain pointing at itself.
  const uint64_t inputs
    = find_section(image, elfcpp::SHT_GNU_INCREMENTAL_INPUTS).first;
  int obj = entry_named(*b, "hi.o");
  ASSERT_GE(obj, 0);
  auto e = b->inputs_reader().input_file(obj);
  unsigned int k = 0;
  while (k < e.get_global_symbol_count()
	 && e.get_global_symbol_reader(k).output_symndx() != two)
    ++k;
  ASSERT_LT(k, e.get_global_symbol_count());
  std::string bad = image;
  put32(&bad, inputs + e.get_symbol_offset(k) + 8, e.get_symbol_offset(k));
  const uint64_t head_off
    = find_section(image, elfcpp::SHT_GNU_INCREMENTAL_SYMTAB).first
      + 4 * (two - b->main_symtab_first_global());
  put32(&bad, head_off, e.get_symbol_offset(k));
  // The walk never meets it: the base is refused as corrupt.
  EXPECT_EQ(nullptr, read_base(bad));
}

// An unchanged object recreated from the base: its sections at their old
// places, its globals at their old addresses, its references undefined.
TEST_F(Incremental_update_test, UnchangedObjectRecreatedFromTheBase)
{
  this->object("hi", "int two(int);\n"
	       "int v;\n"
	       "void _start(void) { v = two(1); for (;;); }\n",
	       {"-O0", "-fno-pic"});
  this->object("two", "int w = 3;\n"
	       "extern int v;\n"
	       "int two(int x) { return 2 * x + w + v; }\n",
	       {"-O0", "-fno-pic"});
  ASSERT_EQ(0, this->run(this->link_args("--incremental-full",
					 {"hi.o", "two.o"})).status);
  const std::string image = korvo::testing::read_file(this->path("prog"));
  auto base_value = [&](const char* name) {
    return symtab_entry(image, name).second;
  };

  IN_LINK(({"-o", "prog"}), {
    varn::Script_options so;
    varn::Layout layout(1, &so);
    varn::Version_script_info no_script;
    varn::Symbol_table st(64, no_script);
    use_x86_64();
    std::unique_ptr<Base64> b = read_base(image);
    ASSERT_TRUE(b != nullptr);
    b->init_layout(&layout);
    int n = entry_named(*b, "two.o");
    ASSERT_GE(n, 0);
    b->reserve_layout(n);
    auto* obj = static_cast<varn::Sized_relobj_incr<64, false>*>(
	varn::make_sized_incremental_object(
	    b.get(), n, varn::INCREMENTAL_INPUT_OBJECT,
	    b->get_input_reader(n)));
    obj->layout(&st, &layout, NULL);
    obj->add_symbols(&st, NULL, &layout);
    EXPECT_EQ("two.o", obj->name());

    for (const char* name : {"two", "w"})
      {
	varn::Symbol* sym = st.lookup(name);
	ASSERT_NE(nullptr, sym) << name;
	EXPECT_EQ(obj, sym->object()) << name;
	ASSERT_TRUE(sym->is_defined()) << name;
	bool is_ordinary;
	unsigned int shndx = sym->shndx(&is_ordinary);
	ASSERT_TRUE(is_ordinary);
	varn::Output_section* os = obj->output_section(shndx);
	ASSERT_NE(nullptr, os) << name;
	EXPECT_EQ(base_value(name),
		  os->address() + obj->get_output_section_offset(shndx)
		  + static_cast<varn::Sized_symbol<64>*>(sym)->value())
	  << name;
      }
    varn::Symbol* v = st.lookup("v");
    ASSERT_NE(nullptr, v);
    EXPECT_TRUE(v->is_undefined());
    size_t defined = 0, used = 0;
    obj->get_global_symbol_counts(&st, &defined, &used);
    EXPECT_EQ(2U, defined);
    EXPECT_EQ(2U, used);
  });
}

} // End anonymous namespace.

namespace
{

// The index of the section NAME of a 64-bit little-endian IMAGE, or 0.
unsigned int
section_index(const std::string& image, const char* name)
{
  const unsigned char* p = reinterpret_cast<const unsigned char*>(
      image.data());
  elfcpp::Ehdr<64, false> eh(p);
  elfcpp::Shdr<64, false> strsh(p + eh.get_e_shoff()
				+ 64 * eh.get_e_shstrndx());
  for (unsigned int i = 1; i < eh.get_e_shnum(); ++i)
    {
      elfcpp::Shdr<64, false> sh(p + eh.get_e_shoff() + 64 * i);
      if (std::strcmp(image.c_str() + strsh.get_sh_offset()
		      + sh.get_sh_name(), name) == 0)
	return i;
    }
  return 0;
}

// Compares, for each input named in NAMES, the bytes its recorded
// sections in output section SECTION had in BASE with those at the same
// places in UPDATED, but for the 32-bit fields the base recorded as
// relocated against MOVED (a symbol that may have moved); the number of
// sections compared.
unsigned int
expect_kept(std::string base, std::string updated, const char* section,
	    const std::vector<std::string>& names, const char* moved = NULL)
{
  std::unique_ptr<Base64> b = read_base(base);
  EXPECT_TRUE(b != nullptr);
  if (b == nullptr)
    return 0;
  const unsigned int shndx = section_index(base, section);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(
      base.data());
  const uint64_t off = elfcpp::Shdr<64, false>(
      p + elfcpp::Ehdr<64, false>(p).get_e_shoff() + 64 * shndx)
    .get_sh_offset();
  if (moved != NULL)
    {
      const unsigned int symndx = symtab_entry(base, moved).first;
      EXPECT_NE(0U, symndx) << moved;
      unsigned int masked = 0;
      b->for_each_symbol_reloc(symndx, [&](unsigned int, unsigned int r_shndx,
					   uint64_t r_offset, int64_t) {
	ASSERT_EQ(shndx, r_shndx);
	ASSERT_LE(off + r_offset + 4, std::min(base.size(), updated.size()));
	base.replace(off + r_offset, 4, 4, '\0');
	updated.replace(off + r_offset, 4, 4, '\0');
	++masked;
      });
      EXPECT_NE(0U, masked) << moved;
    }
  unsigned int kept = 0;
  for (const std::string& name : names)
    {
      int n = entry_named(*b, name.c_str());
      EXPECT_GE(n, 0) << name;
      if (n < 0)
	continue;
      auto e = b->inputs_reader().input_file(n);
      for (unsigned int k = 0; k < e.get_input_section_count(); ++k)
	{
	  auto s = e.get_input_section(k);
	  if (s.output_shndx != shndx || s.sh_size == 0)
	    continue;
	  const uint64_t at = off + s.sh_offset;
	  EXPECT_EQ(bytes(base, at, at + s.sh_size),
		    bytes(updated, at, at + s.sh_size)) << name;
	  ++kept;
	}
    }
  return kept;
}

// A freestanding program's entry that exits with the value of EXPR,
// after the declarations DECLS.
std::string
exiting_start(const std::string& decls, const std::string& expr)
{
  return (decls + "void _start(void)\n"
	  "{\n"
	  "  int r = " + expr + ";\n"
	  "  __asm__ volatile(\"syscall\" : : \"a\"(60), \"D\"(r));\n"
	  "  for (;;) ;\n"
	  "}\n");
}

// Debug output reduced to the line tables: a base links and runs; an
// update is refused, since the reduced sections keep nothing of the
// unchanged inputs, and --incremental links in full again.
TEST_F(Incremental_update_test, ReducedDebugOutputIsLinkedInFull)
{
  const std::vector<std::string> flags = {
    "-gdwarf-4", "-O1", "-fno-pic", "-fno-asynchronous-unwind-tables"};
  this->object("main", exiting_start("int f(int);\n", "f(1)"), flags);
  this->object("f", "int f(int x)\n{\n  return x + 10;\n}\n", flags);
  const std::vector<std::string> objs = {"--strip-debug-non-line", "main.o",
					 "f.o"};
  Result r = this->run(this->link_args("--incremental-full", objs));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(11, korvo::testing::run_program(this->path("prog"), {}).status);
  const varn_test::Host_image base(this->path("prog"));
  ASSERT_EQ(1u, base.sections.count(".gnu_incremental_relocs"));
  EXPECT_LT(0u, base.sections.at(".gnu_incremental_relocs").size);

  this->object("f", "int f(int x)\n{\n  return x + 12;\n}\n", flags);
  this->expect_refused(objs, "debug sections reduced by "
			     "--strip-debug-non-line cannot be carried over");
  EXPECT_EQ(13, korvo::testing::run_program(this->path("prog"), {}).status);
  // Reduced as by a plain link of the same objects.
  ASSERT_EQ(0, this->run({"-o", "ref", "--strip-debug-non-line", "main.o",
			  "f.o"}).status);
  const varn_test::Host_image full(this->path("prog"));
  const varn_test::Host_image ref(this->path("ref"));
  EXPECT_NE("", full.contents(".debug_abbrev"));
  EXPECT_EQ(ref.contents(".debug_abbrev"), full.contents(".debug_abbrev"));
  EXPECT_EQ(ref.contents(".debug_info").size(),
	    full.contents(".debug_info").size());
}

// An error found only while relocating, after the update has begun to
// write its image, leaves the base byte for byte as it was and no other
// file beside it; the next update replaces the base, keeping its mode.
TEST_F(Incremental_update_test, LateErrorLeavesTheBase)
{
  const std::vector<std::string> flags = {"-O1", "-fno-pic",
					  "-fno-asynchronous-unwind-tables"};
  this->object("main", exiting_start("int f(int);\n", "f(2)"), flags);
  // Room for the changed f below.
  this->object("f", "int k;\n"
	       "int f(int x) { k = x; k += 7; k *= 3; return x + 1; }\n",
	       flags);
  const std::vector<std::string> objs = {"main.o", "f.o"};
  ASSERT_EQ(0, this->run(this->link_args("--incremental", objs)).status);
  ASSERT_EQ(0, ::chmod(this->path("prog").c_str(), 0751));
  const std::string base = korvo::testing::read_file(this->path("prog"));
  auto files = [this] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(this->dir_.path()))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = files();

  this->object("f", "int k; int missing(int);\n"
	       "int f(int x) { return missing(x); }\n", flags);
  Result r = this->run(this->link_args("--incremental", objs));
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("undefined reference to 'missing'")) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("--incremental-full")) << r.err;
  EXPECT_TRUE(base == korvo::testing::read_file(this->path("prog")))
    << "the base changed";
  EXPECT_EQ(before, files());

  this->object("f", "int k; int f(int x) { return x + 5; }\n", flags);
  r = this->run(this->link_args("--incremental", objs));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("--incremental-full")) << r.err;
  EXPECT_EQ(7, korvo::testing::run_program(this->path("prog"), {}).status);
  EXPECT_EQ(before, files());
  struct stat st;
  ASSERT_EQ(0, ::stat(this->path("prog").c_str(), &st));
  EXPECT_EQ(0751U, st.st_mode & 07777);
}

// A base whose .text is no longer marked allocated cannot be updated: an
// unchanged program stops at its headers, a changed object at the section
// it joins. Either way the update falls back with status 2 and leaves the
// base as it was.
TEST_F(Incremental_update_test, BaseSectionLeftOutOfMemoryStopsTheUpdate)
{
  const std::vector<std::string> flags = {"-O1", "-fno-pic",
					  "-fno-asynchronous-unwind-tables"};
  this->object("main", exiting_start("int f(int);\n", "f(2)"), flags);
  this->object("f", "int f(int x) { return x + 1; }\n", flags);
  const std::vector<std::string> objs = {"main.o", "f.o"};
  ASSERT_EQ(0, this->run(this->link_args("--incremental", objs)).status);
  std::string base = korvo::testing::read_file(this->path("prog"));
  const unsigned int text = section_index(base, ".text");
  ASSERT_NE(0U, text);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(
      base.data());
  const uint64_t flags_at = elfcpp::Ehdr<64, false>(p).get_e_shoff()
			    + 64 * text + 8;
  base[flags_at] &= ~elfcpp::SHF_ALLOC;
  korvo::testing::write_file(this->path("prog"), base);

  struct Case
  {
    const char* f_source;
    const char* message;
  };
  const Case cases[] = {
    {nullptr, "the file and segment headers changed size"},
    {"int f(int x) { return x + 2; }\n", ".text: section changed flags"},
  };
  for (const Case& c : cases)
    {
      if (c.f_source != nullptr)
	this->object("f", c.f_source, flags);
      Result r = this->run(this->link_args("--incremental-update", objs));
      EXPECT_EQ(2, r.status) << r.err;
      EXPECT_NE(std::string::npos,
		r.err.find(std::string("varn: fatal error: ") + c.message
			   + "; relink with --incremental-full")) << r.err;
      EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
      EXPECT_TRUE(base == korvo::testing::read_file(this->path("prog")))
	<< "the base changed";
    }
}

class Incremental_inputs_update_test : public varn_test::Host_link_test
{
 protected:
  Incremental_inputs_update_test()
    : Host_link_test("varn-incr-inputs")
  { }

  // Runs varn with ARGS and --debug=incremental; expects an update in
  // place.
  Result
  update(std::vector<std::string> args)
  {
    args.insert(args.begin(), {"--incremental", "--debug=incremental"});
    Result r = this->run(args);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("--incremental-full"))
      << r.err;
    return r;
  }

  std::string
  image()
  { return korvo::testing::read_file(this->path("prog")); }

  static std::vector<std::string>
  link_args_for(std::vector<std::string> args)
  {
    args.insert(args.begin(), "--incremental");
    return args;
  }

  // Writes the archive NAME of the objects OBJS, each indexed under the
  // symbols given with it.
  void
  archive(const std::string& name,
	  const std::vector<std::pair<std::string,
				      std::vector<std::string>>>& objs)
  {
    std::vector<varn_test::Archive_member_spec> members;
    for (const auto& o : objs)
      members.push_back({o.first + "/",
			 korvo::testing::read_file(this->path(o.first)),
			 o.second});
    varn_test::write_archive(this->path(name), members);
  }

  // The shared library NAME (its soname too) of the C code SOURCE, built
  // by varn from lib.o; whether the link succeeded.
  bool
  library(const std::string& name, const std::string& source)
  {
    this->object("lib", source, {"-O1", "-fPIC"});
    return this->run({"-shared", "-o", name, "-soname", name, "lib.o"})
      .status == 0;
  }

  // libv.so with the data libvar, its weak alias libalias and other;
  // main.o, which exits with their sum plus two(), and two.o of
  // TWO_SOURCE (compiled with copying_flags): the program's link.
  std::vector<std::string>
  copying_program(const std::string& two_source);

  static const std::vector<std::string> copying_flags;
};

const char* const host_loader = "/lib64/ld-linux-x86-64.so.2";
const char* const host_libc = "/lib/x86_64-linux-gnu/libc.so.6";

// The link of main.o and two.o in DIR with the shared library LIB there.
std::vector<std::string>
two_objects_and(const std::string& dir, const char* lib)
{
  return {"-o", "prog", "--dynamic-linker", host_loader, "-rpath", dir,
	  "main.o", "two.o", lib};
}

const std::vector<std::string> Incremental_inputs_update_test::copying_flags
  = {"-O1", "-fno-pic", "-fno-asynchronous-unwind-tables", "-ffreestanding"};

std::vector<std::string>
Incremental_inputs_update_test::copying_program(const std::string& two_source)
{
  EXPECT_TRUE(this->library(
      "libv.so", "int libvar = 42;\n"
      "extern int libalias __attribute__((weak, alias(\"libvar\")));\n"
      "int other = 5;\n"));
  this->object("main",
	       exiting_start("extern int libvar, libalias, other;\n"
			     "int two(void);\n",
			     "libvar + libalias + other + two()"),
	       copying_flags);
  this->object("two", two_source, copying_flags);
  return two_objects_and(this->dir_.path(), "libv.so");
}

// A C program of several objects, an archive and the C library: after one
// object changes only that object is read, the others keep their code at
// their places and the program prints the new result; a changed archive
// is read again as a whole; the third link updates the second.
TEST_F(Incremental_inputs_update_test, ProgramWithArchiveAndLibc)
{
  const std::vector<std::string> pic = {"-O1", "-fno-pie"};
  this->object("main", "#include <stdio.h>\n"
	   "int scale(int); int offset(int); int lib_add(int);\n"
	   "int getv(void);\n"
	   "static int counter;\n"
	   "int main(void)\n"
	   "{\n"
	   "  counter++;\n"
	   "  printf(\"%d %d %d %d\\n\", scale(3), offset(4), lib_add(counter),\n"
	   "         getv());\n"
	   "  return 0;\n"
	   "}\n", pic);
  this->object("scale", "int scale(int x) { return x * 10; }\n", pic);
  this->object("offset", "#include <stdlib.h>\n"
	   "int offset(int x) { return x + abs(-3); }\n", pic);
  // A GOT entry of a local symbol.
  this->object("getv", "static int v __attribute__((used)) = 5;\n"
	       "int getv(void)\n"
	       "{\n"
	       "  int* p;\n"
	       "  __asm__(\"movq v@GOTPCREL(%%rip), %0\" : \"=r\"(p));\n"
	       "  return *p;\n"
	       "}\n", {"-O1", "-fno-pie", "-Wa,-mrelax-relocations=no"});
  this->object("add", "int lib_add(int x) { return x + 100; }\n", pic);
  this->object("unused", "int lib_unused(int x) { return x - 1; }\n", pic);
  this->archive("liba.a", {{"add.o", {"lib_add"}},
			   {"unused.o", {"lib_unused"}}});
  using varn_test::gcc_file_name;
  const std::vector<std::string> args = {
    "-o", "prog", "--dynamic-linker", host_loader,
    gcc_file_name("crt1.o"), gcc_file_name("crti.o"),
    gcc_file_name("crtbegin.o"), "main.o", "scale.o", "offset.o", "getv.o",
    "liba.a",
    host_libc, gcc_file_name("crtend.o"), gcc_file_name("crtn.o")};
  std::vector<std::string> full = args;
  full.insert(full.begin(), "--incremental");
  ASSERT_EQ(0, this->run(full).status);
  Result run = korvo::testing::run_program(this->path("prog"), {});
  EXPECT_EQ("30 7 101 5\n", run.out);
  const std::string base = this->image();
  korvo::testing::write_file(this->path("base"), base);

  this->object("scale", "int scale(int x) { return x * 20; }\n", pic);
  Result r = this->update(args);
  for (const char* name : {"main.o", "offset.o", "liba.a(add.o)",
			   host_libc})
    EXPECT_NE(std::string::npos,
	      r.err.find(std::string("Unchanged object: ") + name)) << name;
  EXPECT_EQ(std::string::npos, r.err.find("Unchanged object: scale.o"));
  // printf keeps its PLT entry, getv.o its GOT entry.
  EXPECT_NE(std::string::npos, r.err.find("PLT entry 0: printf")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("(local symbol)")) << r.err;
  run = korvo::testing::run_program(this->path("prog"), {});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("60 7 101 5\n", run.out);
  const std::string updated = this->image();
  EXPECT_EQ(3U, expect_kept(base, updated, ".text",
			    {"main.o", "offset.o", "liba.a(add.o)"}, "scale"));
  // The PLT and its GOT words stay where they were.
  varn_test::Host_image bi(this->path("base")), ui(this->path("prog"));
  for (const char* name : {".plt", ".got.plt"})
    {
      ASSERT_EQ(1U, ui.sections.count(name)) << name;
      EXPECT_EQ(bi.sections[name].addr, ui.sections[name].addr) << name;
      EXPECT_EQ(bi.sections[name].size, ui.sections[name].size) << name;
    }
  EXPECT_EQ(bi.contents(".plt"), ui.contents(".plt"));

  // A changed archive is read again; its unchanged neighbours are not.
  this->object("add", "int lib_add(int x) { return x + 200; }\n", pic);
  this->archive("liba.a", {{"add.o", {"lib_add"}},
			   {"unused.o", {"lib_unused"}}});
  r = this->update(args);
  EXPECT_EQ(std::string::npos, r.err.find("Unchanged object: liba.a(add.o)"));
  // The first update recorded the local entry again.
  EXPECT_NE(std::string::npos, r.err.find("(local symbol)")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("Unchanged object: scale.o"));
  run = korvo::testing::run_program(this->path("prog"), {});
  EXPECT_EQ("60 7 201 5\n", run.out);
  EXPECT_EQ(2U, expect_kept(updated, this->image(), ".text",
			    {"main.o", "scale.o"}, "lib_add"));
}

// The names of the unused symbols of archive entry NAME of base B.
std::vector<std::string>
unused_of(const Base64& b, const char* name)
{
  std::vector<std::string> names;
  int n = entry_named(b, name);
  EXPECT_GE(n, 0) << name;
  if (n < 0)
    return names;
  auto e = b.inputs_reader().input_file(n);
  EXPECT_EQ(varn::INCREMENTAL_INPUT_ARCHIVE, e.type()) << name;
  for (unsigned int i = 0; i < e.get_unused_symbol_count(); ++i)
    names.push_back(e.get_unused_symbol(i));
  return names;
}

// A static program with an input named by a script, an archive and a
// --start-lib block: unchanged, they are carried over from the base and
// recorded again as before, the unchanged objects' local symbols stay in
// .symtab; a changed block member is read again in an update of the
// update.
TEST_F(Incremental_inputs_update_test, ScriptArchiveAndLibraryBlock)
{
  const std::vector<std::string> flags = {
    "-O0", "-fno-pic", "-fno-asynchronous-unwind-tables", "-ffreestanding"};
  this->object("main",
	       exiting_start("int f(int); int g(int); int h(int); int k(int);\n"
			     "static int helper(int x) { return x + 1; }\n",
			     "f(1) + g(2) + h(3) + k(4) + helper(5)"), flags);
  this->object("f", "int f(int x) { return x + 10; }\n", flags);
  this->object("g", "int g(int x) { return x + 20; }\n", flags);
  this->object("h", "int h(int x) { return x + 30; }\n", flags);
  this->object("u", "int unused_u(int x) { return x; }\n", flags);
  this->object("k", "int k(int x) { return x + 40; }\n", flags);
  this->object("k2", "int unused_k2(int x) { return x; }\n", flags);
  this->archive("libh.a", {{"h.o", {"h"}}, {"u.o", {"unused_u"}}});
  this->dir_.write("s.ld", "INPUT(g.o)\n");
  const std::vector<std::string> args = {
    "-o", "prog", "main.o", "f.o", "s.ld", "libh.a", "--start-lib", "k.o",
    "k2.o", "--end-lib"};
  std::vector<std::string> full = args;
  full.insert(full.begin(), {"--incremental-full", "--incremental-patch=100"});
  ASSERT_EQ(0, this->run(full).status);
  // 11 + 22 + 33 + 44 + 6
  EXPECT_EQ(116, korvo::testing::run_program(this->path("prog"), {}).status);
  const std::string base = this->image();
  korvo::testing::write_file(this->path("base"), base);

  this->object("f", "int f(int x) { return x + 11; }\n", flags);
  Result r = this->update(args);
  // The script names g.o through the search path, as "./g.o".
  for (const char* name : {"main.o", "./g.o", "libh.a(h.o)", "k.o"})
    EXPECT_NE(std::string::npos,
	      r.err.find(std::string("Unchanged object: ") + name + "\n"))
      << name << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("Unchanged object: f.o"));
  EXPECT_EQ(117, korvo::testing::run_program(this->path("prog"), {}).status);

  // The new record describes the carried-over inputs as the base did.
  const std::string updated = this->image();
  std::unique_ptr<Base64> b = read_base(base);
  std::unique_ptr<Base64> u = read_base(updated);
  ASSERT_TRUE(b != nullptr && u != nullptr);
  for (const char* lib : {"libh.a", "/group/"})
    EXPECT_EQ(unused_of(*b, lib), unused_of(*u, lib)) << lib;
  EXPECT_EQ(std::vector<std::string>{"unused_u"}, unused_of(*u, "libh.a"));
  EXPECT_EQ(std::vector<std::string>{"unused_k2"}, unused_of(*u, "/group/"));
  int script = entry_named(*u, "s.ld");
  ASSERT_GE(script, 0);
  auto se = u->inputs_reader().input_file(script);
  ASSERT_EQ(varn::INCREMENTAL_INPUT_SCRIPT, se.type());
  ASSERT_EQ(1U, se.get_object_count());
  const char* named = u->inputs_reader().input_file_at_offset(
      se.get_object_offset(0)).filename();
  ASSERT_TRUE(named != NULL);
  EXPECT_NE(std::string::npos, std::string(named).find("g.o")) << named;
  int member = entry_named(*u, "libh.a(h.o)");
  ASSERT_GE(member, 0);
  EXPECT_EQ(varn::INCREMENTAL_INPUT_ARCHIVE_MEMBER,
	    u->inputs_reader().input_file(member).type());

  // main.o's local symbol is still there, at its place.
  varn_test::Host_image bi(this->path("base")), ui(this->path("prog"));
  ASSERT_EQ(1U, bi.symbols.count("helper"));
  ASSERT_EQ(1U, ui.symbols.count("helper"));
  EXPECT_EQ(bi.symbols["helper"], ui.symbols["helper"]);
  EXPECT_EQ(bi.symbols["unused_k2"], 0U);
  EXPECT_EQ(bi.symbols["h"], ui.symbols["h"]);

  // An update of the update: a member of the block changes.
  this->object("k", "int k(int x) { return x + 41; }\n", flags);
  r = this->update(args);
  EXPECT_EQ(std::string::npos, r.err.find("Unchanged object: k.o"));
  EXPECT_NE(std::string::npos, r.err.find("Unchanged object: f.o"));
  EXPECT_EQ(118, korvo::testing::run_program(this->path("prog"), {}).status);

  // A changed object that now needs a member each library left out: the
  // update cannot add it, and the program stays as it was.
  const std::string before = this->image();
  for (const char* callee : {"unused_u", "unused_k2"})
    {
      this->object("f", std::string("int ") + callee + "(int);\n"
		   "int f(int x) { return " + callee + "(x) + 11; }\n", flags);
      r = this->run(link_args_for(args));
      EXPECT_EQ(2, r.status) << callee;
      EXPECT_NE(std::string::npos,
		r.err.find(std::string(": ") + callee + " needs a member the "
			   "base left out; relink with --incremental-full"))
	<< r.err;
      EXPECT_EQ(before, this->image());
    }
}

// The places of the R_X86_64_COPY relocations of the image at PATH.
std::vector<uint64_t>
copy_places(const std::string& path)
{
  varn_test::Host_image img(path);
  const std::string rela = img.contents(".rela.dyn");
  std::vector<uint64_t> places;
  for (size_t off = 0; off + 24 <= rela.size(); off += 24)
    if ((varn_test::get_le(rela, off + 8, 8) & 0xffffffff)
	== elfcpp::R_X86_64_COPY)
      places.push_back(varn_test::get_le(rela, off, 8));
  std::sort(places.begin(), places.end());
  return places;
}

// Data of an unchanged shared library copied into the program keeps its
// place; each copied address, two aliases at one of them, gets one copy
// relocation again, in an update and in an update of the update.
TEST_F(Incremental_inputs_update_test, CopiedLibraryDataKeptInPlace)
{
  const std::vector<std::string>& flags = copying_flags;
  const std::vector<std::string> args
    = this->copying_program("int two(void) { return 2; }\n");
  std::vector<std::string> full = args;
  full.insert(full.begin(), "--incremental-full");
  ASSERT_EQ(0, this->run(full).status);
  EXPECT_EQ(91, korvo::testing::run_program(this->path("prog"), {}).status);
  korvo::testing::write_file(this->path("base"), this->image());
  const std::vector<uint64_t> base_copies = copy_places(this->path("base"));
  ASSERT_EQ(2U, base_copies.size());
  varn_test::Host_image bi(this->path("base"));
  EXPECT_EQ(bi.symbols["libvar"], bi.symbols["libalias"]);

  // Updates of the same size leave the file at its size: the sections
  // built anew take the places of the old ones.
  size_t size = 0;
  for (int v : {3, 4, 5})
    {
      this->object("two", "int two(void) { return "
		   + std::to_string(v) + "; }\n", flags);
      Result r = this->update(args);
      if (size != 0)
	EXPECT_EQ(size, this->image().size());
      size = this->image().size();
      EXPECT_NE(std::string::npos,
		r.err.find("Unchanged object: libv.so")) << r.err;
      for (const char* name : {"libvar", "libalias", "other"})
	EXPECT_NE(std::string::npos,
		  r.err.find(std::string("Reserve for COPY reloc: ") + name))
	  << name;
      EXPECT_EQ(89 + v,
		korvo::testing::run_program(this->path("prog"), {}).status);
      EXPECT_EQ(base_copies, copy_places(this->path("prog")));
      varn_test::Host_image ui(this->path("prog"));
      for (const char* name : {"libvar", "libalias", "other"})
	EXPECT_EQ(bi.symbols[name], ui.symbols[name]) << name;
      // No GOT or other section the base did not have.
      for (const auto& sec : ui.sections)
	EXPECT_EQ(1U, bi.sections.count(sec.first)) << sec.first;
    }

  // A library read again would lose the copies: the base is linked anew.
  ASSERT_TRUE(this->library(
      "libv.so", "int libvar = 43;\n"
      "extern int libalias __attribute__((weak, alias(\"libvar\")));\n"
      "int other = 5;\n"));
  std::vector<std::string> again = args;
  again.insert(again.begin(), "--incremental");
  Result r = this->run(again);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("cannot perform incremental link: libv.so: copy "
		       "relocations cannot be carried over")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("linking with --incremental-full"))
    << r.err;
  EXPECT_EQ(96, korvo::testing::run_program(this->path("prog"), {}).status);
}

// Library data that the update cannot carry over stops it with status 2
// and a message naming the library, the base left as it was: a copy whose
// symbol a changed object now defines, or that a damaged base records for
// another symbol or as no copy, and a base whose record names the library
// twice.
TEST_F(Incremental_inputs_update_test, LibraryRecordsThatCannotBeCarriedOver)
{
  const std::vector<std::string>& flags = copying_flags;
  // Room in .data for what the changed two.o defines.
  const std::vector<std::string> args
    = this->copying_program("int pad[4] = {2, 0, 0, 0};\n"
			    "int two(void) { return pad[0]; }\n");
  std::vector<std::string> full = args;
  full.insert(full.begin(), "--incremental-full");
  ASSERT_EQ(0, this->run(full).status);
  const std::string base = this->image();
  std::unique_ptr<Base64> b = read_base(base);
  ASSERT_TRUE(b != nullptr);
  const uint64_t inputs
    = find_section(base, elfcpp::SHT_GNU_INCREMENTAL_INPUTS).first;

  // The library's record of the copied "other" names main.o's "_start".
  const uint32_t copy = varn::INCREMENTAL_SHLIB_SYM_COPY
			<< varn::INCREMENTAL_SHLIB_SYM_FLAGS_SHIFT;
  std::string word(4, '\0');
  put32(&word, 0, copy | symtab_entry(base, "other").first);
  const size_t at = base.find(word, inputs);
  ASSERT_NE(std::string::npos, at);
  std::string renamed = base;
  put32(&renamed, at, copy | symtab_entry(base, "_start").first);
  // ... or a plain definition.
  std::string uncopied = base;
  put32(&uncopied, at, (varn::INCREMENTAL_SHLIB_SYM_DEF
			<< varn::INCREMENTAL_SHLIB_SYM_FLAGS_SHIFT)
	| symtab_entry(base, "other").first);

  // two.o's entry takes the library's argument.
  const int two = entry_named(*b, "two.o");
  const int lib = entry_named(*b, "libv.so");
  ASSERT_GE(two, 0);
  ASSERT_GE(lib, 0);
  std::string twice = base;
  elfcpp::Swap<16, false>::writeval(
      reinterpret_cast<unsigned char*>(
	  &twice[inputs + b->inputs_reader().input_file_offset(two) + 22]),
      b->inputs_reader().input_file(lib).arg_serial());

  const std::string copied = "' that the previous output copied from this "
			     "library is defined elsewhere now";
  const struct
  {
    const char* label;
    const std::string* image;
    const char* two_source;
    std::string message;
  } cases[] = {
    {"copy recorded for another symbol", &renamed,
     "int two(void) { return 3; }\n", "libv.so: symbol '_start" + copied},
    {"changed object defines the copied symbol", &base,
     "int other = 50;\nint two(void) { return 3; }\n",
     "libv.so: symbol 'other" + copied},
    {"copy recorded as a definition", &uncopied,
     "extern int other;\nint two(void) { return other - 2; }\n",
     "libv.so: symbol 'other' needs a copy that the previous output did "
     "not make"},
    {"library recorded twice", &twice, "int two(void) { return 3; }\n",
     "libv.so: shared library recorded twice in the previous output"},
  };
  for (const auto& c : cases)
    {
      SCOPED_TRACE(c.label);
      korvo::testing::write_file(this->path("prog"), *c.image);
      this->object("two", c.two_source, flags);
      std::vector<std::string> again = args;
      again.insert(again.begin(), "--incremental");
      Result r = this->run(again);
      EXPECT_EQ(2, r.status) << r.err;
      EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
      EXPECT_NE(std::string::npos,
		r.err.find(c.message + "; relink with --incremental-full"))
	<< r.err;
      EXPECT_TRUE(*c.image == this->image()) << "the base changed";
    }
  ASSERT_EQ(0, this->run(full).status);
  EXPECT_EQ(42 + 42 + 5 + 3,
	    korvo::testing::run_program(this->path("prog"), {}).status);
}

// A changed object that uses a library function the base never used:
// the recreated library knows only the symbols the base used, so the
// update stops with status 2 and names the symbol, the base stays as it
// was, and a full link gives the new program.  A weak reference stops it
// too, as a normal link binds it to the library; one the base already
// left unbound does not.
TEST_F(Incremental_inputs_update_test, NewLibraryFunctionStopsTheUpdate)
{
  ASSERT_TRUE(this->library("libf.so", "int used_fn(void) { return 3; }\n"
			    "int new_fn(void) { return 4; }\n"));
  const std::vector<std::string>& flags = copying_flags;
  const std::string weak_absent
    = "extern int absent_fn(void) __attribute__((weak));\n";
  const struct
  {
    const char* decl;		// of new_fn
    const char* changed;	// body of two() after the change
    bool stops;
    int status;			// of the program linked after the change
  } cases[] = {
    {"int new_fn(void);\n", "return new_fn();", true, 4},
    {"extern int new_fn(void) __attribute__((weak));\n",
     "return new_fn ? new_fn() : 7;", true, 4},
    {"", "return absent_fn ? 1 : used_fn() + 5;", false, 8},
  };
  for (const auto& c : cases)
    {
      SCOPED_TRACE(c.changed);
      this->object("main", exiting_start("int two(void);\n", "two()"),
		   flags);
      this->object("two", "int used_fn(void);\n" + weak_absent
		   + "int two(void) { return absent_fn ? 1 : used_fn(); }\n",
		   flags);
      const std::vector<std::string> args
	= two_objects_and(this->dir_.path(), "libf.so");
      std::vector<std::string> full = args;
      full.insert(full.begin(), "--incremental-full");
      ASSERT_EQ(0, this->run(full).status);
      EXPECT_EQ(3, korvo::testing::run_program(this->path("prog"),
					       {}).status);
      const std::string base = this->image();

      this->object("two", "int used_fn(void);\n" + weak_absent + c.decl
		   + "int two(void) { " + c.changed + " }\n", flags);
      if (!c.stops)
	{
	  Result r = this->update(args);
	  EXPECT_NE(std::string::npos,
		    r.err.find("Unchanged object: libf.so")) << r.err;
	  EXPECT_EQ(c.status, korvo::testing::run_program(this->path("prog"),
							  {}).status);
	  continue;
	}
      std::vector<std::string> update = args;
      update.insert(update.begin(), "--incremental");
      Result r = this->run(update);
      EXPECT_EQ(2, r.status);
      EXPECT_NE(std::string::npos,
		r.err.find("two.o: new_fn needs a shared-library symbol the "
			   "base left out; relink with --incremental-full"))
	<< r.err;
      EXPECT_EQ(std::string::npos, r.err.find("undefined reference"))
	<< r.err;
      EXPECT_TRUE(base == this->image()) << "the base changed";

      ASSERT_EQ(0, this->run(full).status);
      EXPECT_EQ(c.status, korvo::testing::run_program(this->path("prog"),
						      {}).status);
    }
}

// Library functions the program calls through its PLT that the update
// cannot bind stop it with status 2, the base left as it was: a damaged
// input count that leaves the library out, a damaged PLT record naming one
// symbol twice (both used to end in internal errors), and a changed
// library that no longer defines a function an unchanged object calls
// (the update used to leave a program that cannot start; the full link
// reports the undefined reference).
TEST_F(Incremental_inputs_update_test, LibraryFunctionsThatCannotBeBound)
{
  ASSERT_TRUE(this->library("libf.so", "int used_fn(void) { return 3; }\n"
			    "int kept_fn(void) { return 4; }\n"));
  const std::vector<std::string>& flags = copying_flags;
  this->object("main", exiting_start("int two(void); int kept_fn(void);\n",
				      "two() + kept_fn()"), flags);
  this->object("two", "int used_fn(void);\n"
	       "int two(void) { return used_fn(); }\n", flags);
  const std::vector<std::string> args
    = two_objects_and(this->dir_.path(), "libf.so");
  std::vector<std::string> full = args;
  full.insert(full.begin(), "--incremental-full");
  ASSERT_EQ(0, this->run(full).status);
  EXPECT_EQ(7, korvo::testing::run_program(this->path("prog"), {}).status);
  const std::string base = this->image();

  // The library is the last input: a count of one fewer leaves it out.
  std::unique_ptr<Base64> b = read_base(base);
  ASSERT_TRUE(b != nullptr);
  const unsigned int count = b->inputs_reader().input_file_count();
  ASSERT_EQ(int(count) - 1, entry_named(*b, "libf.so"));
  std::string short_count = base;
  put32(&short_count,
	find_section(base, elfcpp::SHT_GNU_INCREMENTAL_INPUTS).first + 4,
	count - 1);
  // Both PLT entries name kept_fn.
  std::string plt_twice = base;
  const uint64_t gp
    = find_section(base, elfcpp::SHT_GNU_INCREMENTAL_GOT_PLT).first;
  auto word = [&base](uint64_t off) {
    return elfcpp::Swap<32, false>::readval(
	reinterpret_cast<const unsigned char*>(base.data() + off));
  };
  const uint32_t ngot = word(gp);
  ASSERT_EQ(2U, word(gp + 4));
  const uint64_t descs = gp + 8 + ((ngot + 3) & ~3U) + 8 * ngot;
  for (int i = 0; i < 2; ++i)
    put32(&plt_twice, descs + 4 * i, symtab_entry(base, "kept_fn").first);

  const struct
  {
    const char* label;
    const std::string* image;
    const char* two_source;
    const char* lib_source;
    const char* message;
  } cases[] = {
    // two.o unchanged first.
    {"PLT entries recorded for one symbol", &plt_twice, nullptr, nullptr,
     "prog: the previous output has two PLT entries for symbol 'kept_fn'"},
    {"library no longer defines the function", &base, nullptr,
     "int kept_fn(void) { return 4; }\n",
     "two.o: used_fn, which the previous output resolved, is defined nowhere "
     "now"},
    {"library left out of the record", &short_count,
     "int used_fn(void);\nint two(void) { return used_fn() + 1; }\n",
     nullptr,
     "prog: the previous output was linked with a shared library that this "
     "link leaves out"},
  };
  std::vector<std::string> update = args;
  update.insert(update.begin(), "--incremental");
  for (const auto& c : cases)
    {
      SCOPED_TRACE(c.label);
      korvo::testing::write_file(this->path("prog"), *c.image);
      if (c.two_source != nullptr)
	this->object("two", c.two_source, flags);
      if (c.lib_source != nullptr)
	ASSERT_TRUE(this->library("libf.so", c.lib_source));
      Result r = this->run(update);
      EXPECT_EQ(2, r.status) << r.err;
      EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
      EXPECT_NE(std::string::npos,
		r.err.find(std::string(c.message)
			   + "; relink with --incremental-full")) << r.err;
      EXPECT_TRUE(*c.image == this->image()) << "the base changed";
    }
  Result r = this->run(full);
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("undefined reference to 'used_fn'"))
    << r.err;
}

// C with a COMDAT group "twice" defining the weak function twice.
const char* const comdat_twice =
  "__asm__(\".section .text.twice,\\\"axG\\\",@progbits,twice,comdat\\n\"\n"
  "        \".weak twice\\n.type twice,@function\\n\"\n"
  "        \"twice: lea (%rdi,%rdi),%eax\\nret\\n.previous\\n\");\n"
  "int twice(int);\n";

// An unchanged object keeps the COMDAT groups it kept: a changed object
// with the same group uses its copy; a changed object laid out before it
// that now has the group too is an error.
TEST_F(Incremental_inputs_update_test, ComdatGroupsStayKept)
{
  const std::vector<std::string> flags = {
    "-O1", "-fno-pic", "-fno-asynchronous-unwind-tables", "-ffreestanding"};
  this->object("main", exiting_start("int a(int); int b(int);\n",
				      "a(3) + b(4)"), flags);
  this->object("a", std::string(comdat_twice)
	       + "int a(int x) { return twice(x); }\n", flags);
  this->object("b", std::string(comdat_twice)
	       + "int b(int x) { return twice(x) + 1; }\n", flags);
  const std::vector<std::string> args = {"-o", "prog", "main.o", "a.o",
					 "b.o"};
  std::vector<std::string> full = args;
  full.insert(full.begin(), {"--incremental-full", "--incremental-patch=100"});
  ASSERT_EQ(0, this->run(full).status);
  EXPECT_EQ(15, korvo::testing::run_program(this->path("prog"), {}).status);

  this->object("b", std::string(comdat_twice)
	       + "int b(int x) { return twice(x) + 2; }\n", flags);
  this->update(args);
  EXPECT_EQ(16, korvo::testing::run_program(this->path("prog"), {}).status);
  const std::string updated = this->image(); // the reader points into it
  std::unique_ptr<Base64> u = read_base(updated);
  ASSERT_TRUE(u != nullptr);
  auto a = u->inputs_reader().input_file(entry_named(*u, "a.o"));
  ASSERT_EQ(1U, a.get_comdat_group_count());
  EXPECT_STREQ("twice", a.get_comdat_group_signature(0));
  EXPECT_EQ(0U, u->inputs_reader().input_file(entry_named(*u, "b.o"))
		.get_comdat_group_count());

  // main.o, read before a.o, now brings the group too.
  this->object("main",
	       exiting_start(std::string(comdat_twice)
			     + "int a(int); int b(int);\n",
			     "a(3) + b(4) + twice(0)"), flags);
  Result r = this->run(this->link_args_for(args));
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("a.o: COMDAT group twice included twice in "
		       "incremental link")) << r.err;
}

// The .gdb_index of an update holds the units of the unchanged objects,
// read where the base keeps them: it is the index a plain link of the
// same objects writes.
TEST_F(Incremental_inputs_update_test, GdbIndexKeepsUnchangedUnits)
{
  const std::vector<std::string> flags = {
    "-gdwarf-4", "-O1", "-fno-pic", "-fno-asynchronous-unwind-tables",
    "-ffreestanding"};
  this->object("main",
	       exiting_start("int f(int); int g(int);\n"
			     "struct point { int x, y; };\n"
			     "static int sum(struct point p)"
			     " { return p.x + p.y; }\n",
			     "sum((struct point) { f(1), g(2) })"), flags);
  this->object("f", "int f(int x) { return x + 10; }\n", flags);
  this->object("g", "int g(int x) { return x + 20; }\n", flags);
  const std::vector<std::string> args = {"--gdb-index", "-o", "prog",
					 "main.o", "f.o", "g.o"};
  std::vector<std::string> full = args;
  full.insert(full.begin(), "--incremental-full");
  ASSERT_EQ(0, this->run(full).status);

  this->object("f", "int f(int x) { return x + 11; }\n", flags);
  Result r = this->update(args);
  EXPECT_EQ(std::string::npos, r.err.find("warning")) << r.err;
  EXPECT_EQ(34, korvo::testing::run_program(this->path("prog"), {}).status);
  std::vector<std::string> plain = args;
  plain[2] = "ref";
  ASSERT_EQ(0, this->run(plain).status);
  const std::string index
    = varn_test::Host_image(this->path("prog")).contents(".gdb_index");
  EXPECT_LT(24U, index.size());
  EXPECT_EQ(varn_test::Host_image(this->path("ref")).contents(".gdb_index"),
	    index);
}

} // End anonymous namespace.
