// Output relocation records and sections, the GOT and copy
// relocations.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "copy-relocs.h"
#include "dynobj.h"
#include "korvo-run.h"
#include "layout.h"
#include "link_helpers.h"
#include "output-got.h"
#include "output-reloc.h"
#include "script.h"

using namespace varn;
using namespace varn_test;

namespace
{

typedef Output_reloc<elfcpp::SHT_RELA, true, 64, false> Rela64;
typedef Output_reloc<elfcpp::SHT_REL, true, 32, false> Rel32;
typedef Output_data_reloc<elfcpp::SHT_RELA, true, 64, false> Rela64_section;
typedef Output_data_reloc<elfcpp::SHT_REL, true, 32, false> Rel32_section;

// A global symbol of dynamic index INDEX and value VALUE.
Sized_symbol<64>*
numbered_symbol(const char* name, unsigned int index, uint64_t value = 0)
{
  static Test_relobj* owner = new Test_relobj("t.o", NULL);
  Sized_symbol<64>* sym = test_symbol(name, NULL, owner, elfcpp::STT_OBJECT,
				      1);
  sym->set_dynsym_index(index);
  sym->set_value(value);
  return sym;
}

// The entry written for R: offset, info and addend.
struct Written
{
  uint64_t offset;
  uint64_t info;
  int64_t addend;
};

Written
written(const Rela64& r)
{
  unsigned char buf[24];
  r.write(buf);
  elfcpp::Rela<64, false> rela(buf);
  return { rela.get_r_offset(), rela.get_r_info(), rela.get_r_addend() };
}

// The gcc object of SOURCE, written in DIR as NAME.o.
std::string
compile_object(korvo::testing::TempDir& dir, const std::string& name,
	       const std::string& source)
{
  std::string src = dir.write(name + ".c", source);
  std::string obj = dir.file(name + ".o");
  korvo::testing::run_result_t r = korvo::testing::run_program(
      "/usr/bin/gcc", {"-c", "-O1", "-fno-pic", src, "-o", obj});
  EXPECT_EQ(0, r.status) << r.err;
  return obj;
}

// The relocatable object PATH as the sized class.
Sized_relobj_file<64, false>*
relobj_of(const std::string& path)
{
  Object* o = object_of(path);
  if (o == nullptr)
    return nullptr;
  return static_cast<Sized_relobj<64, false>*>(o)->sized_relobj();
}

} // End anonymous namespace.

// The combined-relocation order: relative records first by address,
// then by symbol index, address, type and addend.
TEST(OutputReloc, CombrelocOrder)
{
  IN_LINK(({"x.o"}), {
      Sized_symbol<64>* s1 = numbered_symbol("s1", 1);
      Sized_symbol<64>* s3 = numbered_symbol("s3", 3);
      std::vector<Rela64> relocs = {
	Rela64(s3, 1, static_cast<Output_data*>(NULL), 0x100, 0, false,
	       false, false),
	Rela64(8, static_cast<Output_data*>(NULL), 0x200, 0, true),
	Rela64(8, static_cast<Output_data*>(NULL), 0x100, 0, true),
	Rela64(s1, 1, static_cast<Output_data*>(NULL), 0x300, 0, false,
	       false, false),
      };
      std::sort(relocs.begin(), relocs.end(),
		[](const Rela64& a, const Rela64& b)
		{ return a.sort_before(b); });
      std::vector<uint64_t> order;
      for (const Rela64& r : relocs)
	order.push_back(written(r).offset);
      EXPECT_EQ((std::vector<uint64_t>{0x100, 0x200, 0x300, 0x100}), order);
      EXPECT_EQ(3u, written(relocs[3]).info >> 32);

      // Addresses compare as signed 64-bit values.
      Rela64 high(8, static_cast<Output_data*>(NULL),
		  0x8000000000000000ULL, 0, true);
      Rela64 low(8, static_cast<Output_data*>(NULL), 0x1000, 0, true);
      EXPECT_TRUE(high.sort_before(low));
      Rel32 high32(8, static_cast<Output_data*>(NULL), 0x80000000U, true);
      Rel32 low32(8, static_cast<Output_data*>(NULL), 0x1000, true);
      EXPECT_TRUE(low32.sort_before(high32));

      // Equal but for the addend: the smaller one, unsigned, first.
      Rela64 plus(s1, 1, static_cast<Output_data*>(NULL), 0x10, 1, false,
		  false, false);
      Rela64 minus(s1, 1, static_cast<Output_data*>(NULL), 0x10, -1,
		   false, false, false);
      EXPECT_TRUE(plus.sort_before(minus));
      EXPECT_FALSE(minus.sort_before(plus));
    });
}

// The sort of long sections gives the order of the comparison for every
// shape of keys: relative entries at nearby addresses with a few repeated
// ones, signed addresses, symbols with ties broken by type and addend,
// and ranges too wide to pack.
TEST(OutputReloc, SortOfManyKeys)
{
  struct Shape
  {
    const char* name;
    uint32_t syms;
    int64_t base;
    uint64_t span;
    unsigned int repeat;
  };
  const Shape shapes[] = {
    {"relative", 1, 0x200000, 1 << 20, 50},
    {"symbols", 3000, 0x400000, 1 << 27, 7},
    {"negative", 40, -0x10000, 0x20000, 3},
    {"one address", 5, 0x1000, 1, 1},
    {"wide", 0xfffffff0U, INT64_MIN, ~uint64_t(0), 9},
    {"short", 4, 0, 64, 2},
  };
  uint64_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return seed >> 11;
  };
  for (const Shape& shape : shapes)
    {
      SCOPED_TRACE(shape.name);
      const size_t n = shape.syms == 4 ? 200 : 20000;
      std::vector<Output_reloc_sort_key> keys(n);
      for (size_t i = 0; i < n; ++i)
	{
	  Output_reloc_sort_key& k = keys[i];
	  if (shape.repeat != 0 && i > 0 && next() % shape.repeat == 0)
	    k = keys[next() % i];
	  else
	    {
	      k.sym = next() % shape.syms;
	      k.address = static_cast<int64_t>(
		  static_cast<uint64_t>(shape.base)
		  + (shape.span == ~uint64_t(0) ? next() << 11
		     : next() % shape.span));
	    }
	  k.type = next() % 3;
	  k.addend = next() % 4 == 0 ? ~uint64_t(0) : next() % 5;
	  k.index = i;
	}
      std::vector<Output_reloc_sort_key> expect(keys);
      std::sort(expect.begin(), expect.end());
      std::vector<uint32_t> order;
      sort_reloc_keys(n,
		      [&keys](size_t i, Output_reloc_sort_key* k)
		      { *k = keys[i]; },
		      [&order](size_t i) { order.push_back(i); });
      ASSERT_EQ(n, order.size());
      for (size_t i = 0; i < n; ++i)
	ASSERT_EQ(expect[i].index, order[i]) << "at " << i;
    }
}

// What the written entries hold, and the marks a dynamic record sets.
TEST(OutputReloc, WrittenEntries)
{
  IN_LINK(({"x.o"}), {
      Sized_symbol<64>* g = numbered_symbol("g", 5, 0x4000);
      EXPECT_FALSE(g->needs_dynsym_entry());
      Output_data_space od(8, "** test");
      od.set_address(0x10000);
      Rela64 global(g, 1, &od, 0x18, 4, false, false, false);
      EXPECT_TRUE(g->needs_dynsym_entry());
      Written w = written(global);
      EXPECT_EQ(0x10018u, w.offset);
      EXPECT_EQ((5ULL << 32) | 1, w.info);
      EXPECT_EQ(4, w.addend);

      // A symbolless record names no symbol and folds the value into
      // its addend.
      Rela64 relative(g, 8, &od, 0x20, 4, true, true, false);
      w = written(relative);
      EXPECT_EQ(8u, w.info);
      EXPECT_EQ(0x4004, w.addend);

      // A negative addend is kept in two's complement.
      Rela64 negative(g, 1, &od, 0, -8, false, false, false);
      EXPECT_EQ(-8, written(negative).addend);

      // 32-bit REL: the symbol index times 256 plus the type.
      Sized_symbol<64>* h = numbered_symbol("h", 7);
      Output_reloc<elfcpp::SHT_REL, true, 32, false> rel(
	  h, 6, static_cast<Output_data*>(NULL), 0x1234, false, false,
	  false);
      unsigned char buf[8];
      rel.write(buf);
      elfcpp::Rel<32, false> r32(buf);
      EXPECT_EQ(0x1234u, r32.get_r_offset());
      EXPECT_EQ(7u * 256 + 6, r32.get_r_info());
    });
  // A type too wide for the record (a damaged object's, copied by a back
  // end) is an error, and the record gets type 0.
  IN_LINK(({"x.o"}),
	  {
	    const int errors = parameters->errors()->error_count();
	    varn_test::Stderr_capture capture;
	    Rela64 wide(0x10000000, static_cast<Output_data*>(NULL), 0, 0,
			true);
	    EXPECT_NE(std::string::npos,
		      capture.text().find("relocation type 268435456 is out "
					  "of range"));
	    EXPECT_EQ(errors + 1, parameters->errors()->error_count());
	    EXPECT_EQ(0u, written(wide).info & 0xffffffff);
	  });
}

// Relocation sections: sizes, relative counts, the dynamic mark of the
// place, the generic adds.
TEST(OutputReloc, Sections)
{
  IN_LINK(({"x.o"}), {
      Sized_symbol<64>* g = numbered_symbol("g", 2);
      Output_data_space od(8, "** test");
      Rela64_section rela(true);
      EXPECT_EQ(0, rela.current_data_size());
      rela.add_global(g, 1, &od, 0, 0);
      rela.add_relative(8, &od, 8, 0);
      rela.add_global_generic(g, 1, &od, 16, 4);
      EXPECT_EQ(72, rela.current_data_size());
      EXPECT_EQ(1u, rela.relative_reloc_count());
      EXPECT_TRUE(od.has_dynamic_reloc());
      EXPECT_TRUE(rela.sort_relocs());

      Rel32_section rel(false);
      Output_data_space od32(4, "** test");
      for (int i = 0; i < 3; ++i)
	rel.add_absolute(1, &od32, 4 * i);
      EXPECT_EQ(24, rel.current_data_size());
      EXPECT_EQ(0u, rel.relative_reloc_count());
    });
  // A REL section has no room for an addend.
  DIES_IN_LINK(({"x.o"}),
	       Output_data_space od(4, "** test");
	       Rel32_section rel(false);
	       rel.add_global_generic(numbered_symbol("g", 1), 1, &od, 0, 4));
}

// GOT entries: one per symbol and GOT type, pairs, constants, the
// dynamic relocations of the reserved slots.
TEST(OutputGot, Entries)
{
  IN_LINK(({"x.o"}), {
      Sized_symbol<64>* a = numbered_symbol("a", 1);
      Sized_symbol<64>* b = numbered_symbol("b", 2);
      Output_data_got<64, false> got;
      EXPECT_TRUE(got.add_global(a, 0));
      EXPECT_FALSE(got.add_global(a, 0));
      EXPECT_FALSE(got.add_global_plt(a, 0));
      EXPECT_EQ(0u, a->got_offset(0));
      EXPECT_TRUE(got.add_global(a, 1));
      EXPECT_EQ(8u, a->got_offset(1));
      Rela64_section rela(true);
      got.add_global_pair_with_rel(b, 2, &rela, 16, 0);
      EXPECT_EQ(16u, b->got_offset(2));
      EXPECT_EQ(4u, got.num_entries());
      EXPECT_EQ(24, rela.current_data_size());
      got.add_global_pair_with_rel(b, 2, &rela, 16, 17);
      EXPECT_EQ(4u, got.num_entries());
      EXPECT_EQ(32u, got.add_constant(7));
      EXPECT_EQ(40u, got.add_constant(7));
      EXPECT_EQ(48u, got.add_constant_pair(1, 2));
      EXPECT_EQ(56u, got.last_got_offset());
      EXPECT_EQ(64, got.current_data_size());
      got.add_global_with_rel(b, 3, &rela, 6);
      EXPECT_EQ(64u, b->got_offset(3));
      EXPECT_EQ(48, rela.current_data_size());
    });
}

// An incremental update's GOT: reserved slots, then free ones, then the
// fall-back when none is left.
TEST(OutputGot, IncrementalSlots)
{
  EXPECT_EXIT(([] {
      install_options({"x.o"});
      Sized_symbol<64>* a = numbered_symbol("a", 1);
      Sized_symbol<64>* b = numbered_symbol("b", 2);
      Output_data_got<64, false> got(64);
      if (got.num_entries() != 8)
	exit(4);
      got.reserve_global(0, a, 0);
      got.reserve_global(1, b, 0);
      if (got.add_constant(1) != 16)
	exit(5);
      // Two free slots that are not adjacent cannot hold a pair.
      got.add_constant(2);
      got.add_constant(3);
      got.add_constant(4);
      got.add_constant(5);
      got.add_constant(6);
      got.add_constant(7);
      exit(6);
    }()),
    ::testing::ExitedWithCode(2),
    "varn: fatal error: out of patch space \\(GOT\\); relink with "
    "--incremental-full");
}

// Copy relocations: a data object of a shared library referred to from
// a read-only section is copied into ".bss"; references from writable
// sections are kept and emitted unless the symbol was copied.
TEST(CopyRelocs, CopiesAndSavedRelocations)
{
  korvo::testing::TempDir dir("copy-relocs");
  std::string obj = compile_object(dir, "r",
				   "extern char **environ;\n"
				   "char ***p = &environ;\n"
				   "char **f(void) { return environ; }\n");
  IN_LINK(({"-o", "out", "r.o"}), {
      Script_options so;
      Layout layout(1, &so);
      Version_script_info no_script;
      Symbol_table symtab(64, no_script);
      Sized_relobj_file<64, false>* relobj = relobj_of(obj);
      ASSERT_NE(nullptr, relobj);
      Object* lib = object_of("/lib/x86_64-linux-gnu/libc.so.6");
      ASSERT_NE(nullptr, lib);
      Read_symbols_data sd;
      lib->read_symbols(&sd);
      lib->layout(&symtab, nullptr, &sd);
      lib->add_symbols(&symtab, &sd, nullptr);
      Sized_symbol<64>* environ_sym =
	static_cast<Sized_symbol<64>*>(symtab.lookup("environ"));
      ASSERT_NE(nullptr, environ_sym);
      ASSERT_TRUE(environ_sym->is_from_dynobj());
      EXPECT_EQ(8u, environ_sym->symsize());

      unsigned int text = 0, data = 0;
      for (unsigned int i = 1; i < relobj->shnum(); ++i)
	{
	  std::string name = relobj->section_name(i);
	  if (name == ".text")
	    text = i;
	  else if (name == ".data" || name == ".data.rel")
	    data = i;
	}
      ASSERT_NE(0u, text);
      ASSERT_NE(0u, data);

      unsigned char relbuf[24] = { 0 };
      elfcpp::Rela_write<64, false> w(relbuf);
      w.put_r_offset(0x10);
      w.put_r_info(elfcpp::elf_r_info<64>(1, 1));
      w.put_r_addend(-4);
      elfcpp::Rela<64, false> rel(relbuf);

      Rela64_section rela(true);
      Copy_relocs<elfcpp::SHT_RELA, 64, false> copies(5);
      // Writable section first: saved.
      EXPECT_FALSE(copies.need_copy_reloc(environ_sym, relobj, data));
      copies.copy_reloc(&symtab, &layout, environ_sym, relobj, data, NULL,
			rel, &rela);
      EXPECT_TRUE(copies.any_saved_relocs());
      EXPECT_EQ(0, rela.current_data_size());
      // Read-only section: copied, one COPY relocation.
      EXPECT_TRUE(copies.need_copy_reloc(environ_sym, relobj, text));
      copies.copy_reloc(&symtab, &layout, environ_sym, relobj, text, NULL,
			rel, &rela);
      EXPECT_FALSE(environ_sym->is_from_dynobj());
      EXPECT_EQ(24, rela.current_data_size());
      EXPECT_TRUE(lib->is_needed());
      Output_section* bss = layout.find_output_section(".bss");
      ASSERT_NE(nullptr, bss);
      EXPECT_EQ(elfcpp::SHT_NOBITS, bss->type());
      // The saved relocation of the copied symbol is dropped.
      copies.emit(&rela);
      EXPECT_FALSE(copies.any_saved_relocs());
      EXPECT_EQ(24, rela.current_data_size());
    });
  // With -z nocopyreloc nothing is copied.
  IN_LINK(({"-z", "nocopyreloc", "-o", "out", "r.o"}), {
      Sized_relobj_file<64, false>* relobj = relobj_of(obj);
      ASSERT_NE(nullptr, relobj);
      Sized_symbol<64>* sym = numbered_symbol("x", 1);
      sym->set_symsize(8);
      Copy_relocs<elfcpp::SHT_RELA, 64, false> copies(5);
      EXPECT_FALSE(copies.need_copy_reloc(sym, relobj, 1));
    });
}

// A local section-symbol record whose input section is merged data: its
// addend counts from the start of the output section, like that of a
// section at a fixed offset.
TEST(OutputReloc, MergedSectionSymbolAddend)
{
  korvo::testing::TempDir dir("merged-addend");
  std::string obj = compile_object(dir, "m",
				   "const char* f(void) { return \"xyzzy\"; }\n"
				   "const char* g(void) { return \"hello\"; }\n");
  IN_LINK(({"-o", "out", "m.o"}), {
      Script_options so;
      Layout layout(1, &so);
      Version_script_info no_script;
      Symbol_table symtab(64, no_script);
      Sized_relobj_file<64, false>* relobj = relobj_of(obj);
      ASSERT_NE(nullptr, relobj);
      Read_symbols_data sd;
      relobj->read_symbols(&sd);
      relobj->layout(&symtab, &layout, &sd);
      unsigned int strings = 0;
      for (unsigned int i = 1; i < relobj->shnum(); ++i)
	if (relobj->section_name(i).compare(0, 12, ".rodata.str1") == 0)
	  strings = i;
      ASSERT_NE(0u, strings);
      Output_section* os = relobj->output_section(strings);
      ASSERT_NE(nullptr, os);
      ASSERT_TRUE(relobj->is_output_section_offset_invalid(strings));
      os->set_address_and_file_offset(0x400000, 0x1000);
      os->set_dynsym_index(3);

      Output_data_space od(8, "** test");
      od.set_address(0x600000);
      Rela64 rec(relobj, strings, 1, &od, 0x10, 6, false, false, true,
		 false);
      Written w = written(rec);
      EXPECT_EQ((3ULL << 32) | 1, w.info);
      uint64_t expected = os->output_address(relobj, strings, 6)
			  - os->address();
      EXPECT_EQ(static_cast<int64_t>(expected), w.addend);
      EXPECT_LT(expected, static_cast<uint64_t>(os->data_size()));
    });
}
