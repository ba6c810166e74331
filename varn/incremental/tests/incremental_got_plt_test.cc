// Incremental updates of dynamic x86-64 programs: the GOT and PLT keep
// their sizes and the entries still used keep their slots, copy
// relocations and thread-local GOT entries survive, and new entries that
// do not fit stop the update.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf_image.h"
#include "korvo-run.h"
#include "program_fixture.h"

namespace
{

using Result = korvo::testing::run_result_t;
using varn_test::Elf_image;

const char* const loader = "/lib64/ld-linux-x86-64.so.2";

// The little-endian word of BYTES bytes at P.
uint64_t
le(const unsigned char* p, int bytes)
{
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = (v << 8) | p[i];
  return v;
}

uint64_t
le(const std::string& b, size_t off, int bytes)
{ return le(reinterpret_cast<const unsigned char*>(b.data()) + off, bytes); }

// The library: a thread-local variable, data with an alias, variables and
// functions the program reaches through the GOT and the PLT.
const char* const lib_source =
  "__thread int tvar = 42;\n"
  "int lib_data = 7;\n"
  "extern int lib_alias __attribute__((alias(\"lib_data\")));\n"
  "int v0 = 100, v1 = 101, v2 = 102, v3 = 103, v4 = 104, v5 = 105;\n"
  "int v6 = 106, x1 = 201;\n"
  "int f0(int x) { return x + 10; }\n"
  "int f1(int x) { return x + 11; }\n"
  "int f2(int x) { return x + 12; }\n"
  "int f3(int x) { return x + 13; }\n"
  "int f4(int x) { return x + 14; }\n"
  "int f5(int x) { return x + 15; }\n"
  "int f6(int x) { return x + 16; }\n";

// The program's start: prints what the other objects and the library
// give, one number a line.
const char* const main_source =
  "extern __thread int tvar __attribute__((tls_model(\"initial-exec\")));\n"
  "extern int lib_data, lib_alias;\n"
  "int f0(int), f1(int), f2(int), f3(int), f4(int);\n"
  "int a(void), gsum(void);\n"
  "int counter = 5;\n"
  "static void put_num(long v)\n"
  "{\n"
  "  char buf[24], out[24];\n"
  "  int n = 0;\n"
  "  if (v == 0) buf[n++] = '0';\n"
  "  while (v > 0) { buf[n++] = '0' + v % 10; v /= 10; }\n"
  "  for (int i = 0; i < n; i++) out[i] = buf[n - 1 - i];\n"
  "  out[n++] = '\\n';\n"
  "  long r;\n"
  "  __asm__ volatile(\"syscall\" : \"=a\"(r) : \"a\"(1L), \"D\"(1L),\n"
  "                   \"S\"(out), \"d\"((long) n) : \"rcx\", \"r11\",\n"
  "                   \"memory\");\n"
  "}\n"
  "void _start(void)\n"
  "{\n"
  "  put_num(tvar);\n"
  "  put_num(lib_data + lib_alias);\n"
  "  put_num(f0(0) + f1(0) + f2(0) + f3(0) + f4(0));\n"
  "  put_num(a());\n"
  "  put_num(gsum());\n"
  "  __asm__ volatile(\"syscall\" : : \"a\"(60L), \"D\"(0L)\n"
  "                   : \"rcx\", \"r11\", \"memory\");\n"
  "  for (;;) ;\n"
  "}\n";

// Eleven GOT entries: seven of the library's variables and one of its
// functions, the program's counter and a local variable.
const char* const gsum_source =
  "extern int v0, v1, v2, v3, v4, v5, v6, counter;\n"
  "static int local_nine __attribute__((used)) = 9;\n"
  "int gsum(void)\n"
  "{\n"
  "  int* p;\n"
  "  int (*f)(int);\n"
  "  __asm__(\"movq local_nine@GOTPCREL(%%rip), %0\" : \"=r\"(p));\n"
  "  __asm__(\"movq f5@GOTPCREL(%%rip), %0\" : \"=r\"(f));\n"
  "  return v0 + v1 + v2 + v3 + v4 + v5 + v6 + counter + *p + f(0);\n"
  "}\n";

const std::string gsum_expected = std::to_string(100 * 7 + 21 + 5 + 9 + 15);

// The object that changes between the links.
const char* const a_x1 = "extern int x1; int a_data[2] = {1, 2};\n"
			 "int a(void) { return x1; }\n";
// A form that calls a function no other object calls, and one that
// calls another such function instead.
const char* const a_f6 = "int f6(int); int a_data[2] = {1, 2};\n"
			 "int a(void) { return f6(1); }\n";
const char* const a_f5 = "int f5(int); int a(void) { return f5(1); }\n";

// Its next form: its own variable, in the room its old data left, in
// place of the library's, through the GOT.
const char* const a_x3 = "int x3 = 203; int a(void) { return x3; }\n";

struct Rel
{
  uint64_t offset;
  unsigned int type;
  std::string symbol;
};

class Incremental_got_plt_test : public varn_test::Varn_program_test
{
 protected:
  Incremental_got_plt_test()
    : Varn_program_test("varn-incr-gotplt")
  { }

  // The library and the objects that stay; A_SOURCE is the first a.o.
  void
  build(const char* a_source, bool pie)
  {
    std::string c = this->dir_.write("lib.c", lib_source);
    Result r = korvo::testing::run_program(
	"/usr/bin/gcc", {"-shared", "-fPIC", "-nostdlib", "-O1",
			 "-Wl,-soname,libt.so", "-o", this->path("libt.so"),
			 c});
    ASSERT_EQ(0, r.status) << r.err;
    const std::string pic = pie ? "-fPIE" : "-fno-pic";
    this->object("main", main_source, {"-O1", pic});
    this->object("gsum", gsum_source,
		 {"-O1", "-fPIC", "-Wa,-mrelax-relocations=no"});
    this->change_a(a_source);
    this->pie_ = pie;
  }

  void
  change_a(const char* source)
  { this->object("a", source, {"-O1", "-fPIC", "-Wa,-mrelax-relocations=no"}); }

  Result
  link(const std::string& mode)
  {
    std::vector<std::string> args = {mode, "-o", "prog",
				     std::string("--dynamic-linker=") + loader,
				     "-rpath", this->dir_.path()};
    if (this->pie_)
      args.push_back("-pie");
    // a.o first: its PLT entries come before the others.
    for (const char* in : {"a.o", "main.o", "gsum.o", "libt.so"})
      args.push_back(in);
    return this->run(args);
  }

  // The program's lines.
  std::string
  run_prog()
  {
    Result r = korvo::testing::run_program(this->path("prog"), {});
    EXPECT_EQ(0, r.status) << r.err;
    return r.out;
  }

  std::string
  expected_output(const std::string& a_value)
  { return "42\n14\n60\n" + a_value + "\n" + gsum_expected + "\n"; }

  // The relocations of section NAME with their dynamic symbols' names.
  static std::vector<Rel>
  relocs(const Elf_image& img, const std::string& name)
  {
    std::vector<Rel> rels;
    auto c = img.contents.find(name);
    if (c == img.contents.end())
      return rels;
    // A static program has no dynamic symbols.
    const std::string none;
    auto sym_section = [&](const char* n) -> const std::string& {
      auto p = img.contents.find(n);
      return p == img.contents.end() ? none : p->second;
    };
    const std::string& dynsym = sym_section(".dynsym");
    const std::string& dynstr = sym_section(".dynstr");
    for (size_t off = 0; off + 24 <= c->second.size(); off += 24)
      {
	const uint64_t info = le(c->second, off + 8, 8);
	Rel rel{le(c->second, off, 8), static_cast<unsigned int>(info), ""};
	const size_t sym = info >> 32;
	if (sym != 0)
	  rel.symbol = dynstr.c_str() + le(dynsym, sym * 24, 4);
	rels.push_back(rel);
      }
    return rels;
  }

  // The relocation at the GOT word of OFFSET, or type 0.
  static Rel
  reloc_at(const std::vector<Rel>& rels, uint64_t offset)
  {
    for (const Rel& r : rels)
      if (r.offset == offset)
	return r;
    return Rel{offset, 0, ""};
  }

  // An update that stopped with status 2 and ERROR, leaving FILE as BASE.
  void
  expect_stopped(const Result& r, const std::string& error,
		 const std::string& base, const char* file = "prog")
  {
    EXPECT_EQ(2, r.status);
    EXPECT_NE(std::string::npos, r.err.find(error)) << r.err;
    EXPECT_TRUE(base == korvo::testing::read_file(this->path(file)))
      << "the base changed";
  }

  bool pie_ = false;
};

// A base with 5 PLT entries and 12 GOT words keeps both tables at their
// sizes and every entry at its slot; the program binds its calls lazily
// through the kept entries and still reads the library's thread-local
// variable and its copied data.
TEST_F(Incremental_got_plt_test, UpdateKeepsTheSlots)
{
  this->build(a_x1, false);
  ASSERT_EQ(0, this->link("--incremental").status);
  EXPECT_EQ(this->expected_output("201"), this->run_prog());
  const Elf_image base = varn_test::read_elf_image(this->path("prog"));
  ASSERT_TRUE(base.ok);
  ASSERT_EQ(96U, base.sections.at(".got").sh_size);
  ASSERT_EQ(96U, base.sections.at(".plt").sh_size);

  // The next a.o only adds code.
  this->change_a("extern int x1; int a(void) { return x1 + 1000; }\n");
  Result r = this->link("--incremental-update");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(this->expected_output("1201"), this->run_prog());

  const Elf_image img = varn_test::read_elf_image(this->path("prog"));
  ASSERT_TRUE(img.ok);
  for (const char* name : {".got", ".got.plt", ".plt", ".text"})
    {
      EXPECT_EQ(base.addr(name), img.addr(name)) << name;
      EXPECT_EQ(base.sections.at(name).sh_size,
		img.sections.at(name).sh_size) << name;
    }
  EXPECT_EQ(64U, img.sections.at(".got.plt").sh_size);

  // Every GOT word keeps its relocation and symbol.
  const std::vector<Rel> base_dyn = relocs(base, ".rela.dyn");
  const std::vector<Rel> dyn = relocs(img, ".rela.dyn");
  EXPECT_EQ(base_dyn.size(), dyn.size());
  unsigned int copies = 0;
  for (const Rel& b : base_dyn)
    {
      const Rel n = reloc_at(dyn, b.offset);
      EXPECT_EQ(b.type, n.type) << b.symbol;
      EXPECT_EQ(b.symbol, n.symbol);
      copies += b.type == R_X86_64_COPY;
    }
  // One copy relocation per copied address; the thread-local entry names
  // its symbol.
  EXPECT_LE(1U, copies);
  std::set<uint64_t> copied;
  for (const Rel& n : dyn)
    if (n.type == R_X86_64_COPY)
      EXPECT_TRUE(copied.insert(n.offset).second) << n.symbol;
  EXPECT_EQ(copies, copied.size());
  const uint64_t got = img.addr(".got");
  bool has_tpoff = false;
  for (const Rel& n : dyn)
    if (n.type == R_X86_64_TPOFF64)
      {
	has_tpoff = true;
	EXPECT_EQ("tvar", n.symbol);
	EXPECT_TRUE(n.offset >= got && n.offset < got + 96);
      }
  EXPECT_TRUE(has_tpoff);

  // PLT entry 2: offset 48, .got.plt word 5; its jump reads that word and
  // its push names its own relocation.
  const std::vector<Rel> base_plt = relocs(base, ".rela.plt");
  const std::vector<Rel> plt = relocs(img, ".rela.plt");
  ASSERT_EQ(5U, base_plt.size());
  ASSERT_EQ(5U, plt.size());
  const uint64_t got_plt = img.addr(".got.plt");
  const Rel b2 = reloc_at(base_plt, got_plt + 40);
  ASSERT_NE(0U, b2.type);
  unsigned int index = 5;
  for (unsigned int i = 0; i < plt.size(); ++i)
    if (plt[i].offset == got_plt + 40)
      index = i;
  ASSERT_LT(index, 5U);
  EXPECT_EQ(b2.symbol, plt[index].symbol);
  EXPECT_EQ(unsigned(R_X86_64_JUMP_SLOT), plt[index].type);
  const std::string& code = img.contents.at(".plt");
  const unsigned char* e
    = reinterpret_cast<const unsigned char*>(code.data()) + 48;
  const int32_t disp = static_cast<int32_t>(le(e + 2, 4));
  EXPECT_EQ(got_plt + 40, img.addr(".plt") + 48 + 6 + disp);
  EXPECT_EQ(index, le(e + 7, 4));
}

// The dynamic relocations of re-registered GOT entries: a symbol the
// output defines gets a relative one only where the output can move, a
// library's symbol keeps its GLOB_DAT, a local entry of a program at a
// fixed address gets none.
TEST_F(Incremental_got_plt_test, KeptGotEntriesGetTheirRelocations)
{
  struct Case
  {
    bool pie;
    unsigned int counter_type;
    unsigned int local_type;
  };
  const Case cases[] = {
    {false, 0, 0},
    {true, R_X86_64_RELATIVE, R_X86_64_RELATIVE},
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.pie ? "pie" : "fixed");
      this->build(a_x1, c.pie);
      ASSERT_EQ(0, this->link("--incremental").status);
      const Elf_image base = varn_test::read_elf_image(this->path("prog"));
      const std::vector<Rel> base_dyn = relocs(base, ".rela.dyn");

      this->change_a("extern int x1; int a(void) { return x1 + 2; }\n");
      Result r = this->link("--incremental-update");
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ(this->expected_output("203"), this->run_prog());

      const Elf_image img = varn_test::read_elf_image(this->path("prog"));
      const std::vector<Rel> dyn = relocs(img, ".rela.dyn");
      EXPECT_EQ(base_dyn.size(), dyn.size());
      unsigned int glob_dat = 0, relative = 0;
      for (const Rel& n : dyn)
	{
	  if (n.type == R_X86_64_GLOB_DAT)
	    glob_dat += (n.symbol[0] == 'v' || n.symbol == "x1"
			 || n.symbol == "f5");
	  relative += n.type == R_X86_64_RELATIVE;
	}
      // v0 to v6, f5 and x1.
      EXPECT_EQ(9U, glob_dat);
      EXPECT_EQ((c.counter_type != 0) + (c.local_type != 0), relative);
      // What the base had at each word, the update has again.
      for (const Rel& b : base_dyn)
	EXPECT_EQ(b.type, reloc_at(dyn, b.offset).type) << b.symbol;
    }
}

// A GOT or PLT entry nobody uses any more is free for a new one, which
// binds lazily through its own relocation; new entries without a free
// slot, in the GOT or in the PLT, stop the update with status 2 and leave
// the base as it was.
TEST_F(Incremental_got_plt_test, NewEntriesTakeFreeSlotsOrStopTheUpdate)
{
  struct Case
  {
    const char* base_source;
    const char* a_source;
    // The entry the base had and the new one that takes its slot.
    const char* freed;
    const char* taker;
    const char* error;
    const char* output;
  };
  const Case cases[] = {
    {a_x1, a_x3, "x1", "x3", NULL, "203"},
    {a_f6, a_f5, "f6", "f5", NULL, "16"},
    {a_x1, "extern int x1; int x3 = 2;\n"
     "int a(void) { return x1 + x3; }\n", NULL, NULL,
     "out of patch space (GOT); relink with --incremental-full", NULL},
    {a_x1, a_f5, NULL, NULL,
     "out of patch space (PLT); relink with --incremental-full", NULL},
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.a_source);
      this->build(c.base_source, false);
      Result r = this->link("--incremental-full");
      ASSERT_EQ(0, r.status) << r.err;
      const std::string base = korvo::testing::read_file(this->path("prog"));
      const Elf_image base_img = varn_test::read_elf_image(this->path("prog"));

      this->change_a(c.a_source);
      r = this->link("--incremental");
      if (c.error != NULL)
	{
	  this->expect_stopped(r, c.error, base);
	  continue;
	}
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ(this->expected_output(c.output), this->run_prog());
      const Elf_image img = varn_test::read_elf_image(this->path("prog"));
      for (const char* name : {".got", ".got.plt", ".plt"})
	EXPECT_EQ(base_img.sections.at(name).sh_size,
		  img.sections.at(name).sh_size) << name;

      // The freed word's relocation, in the base and now.
      const char* rel_section = c.freed[0] == 'f' ? ".rela.plt" : ".rela.dyn";
      uint64_t word = 0;
      for (const Rel& b : relocs(base_img, rel_section))
	if (b.symbol == c.freed)
	  word = b.offset;
      ASSERT_NE(0U, word);
      const Rel now = reloc_at(relocs(img, rel_section), word);
      if (c.freed[0] == 'f')
	EXPECT_EQ(c.taker, now.symbol);
      else
	{
	  // The program's own variable needs no relocation.
	  EXPECT_EQ(0U, now.type);
	  EXPECT_EQ(img.value(c.taker),
		    le(img.contents.at(".got"), word - img.addr(".got"), 8));
	}
    }
}

// A PLT entry the base records without owner stays occupied: the new
// entry finds no free slot where the old one was.
TEST_F(Incremental_got_plt_test, OwnerlessPltEntryStaysOccupied)
{
  this->build(a_f6, false);
  Result r = this->link("--incremental-full");
  ASSERT_EQ(0, r.status) << r.err;
  const Elf_image img = varn_test::read_elf_image(this->path("prog"));
  uint64_t slot = ~0ULL;
  for (const Rel& b : relocs(img, ".rela.plt"))
    if (b.symbol == "f6")
      slot = (b.offset - img.addr(".got.plt")) / 8 - 3;
  ASSERT_LT(slot, 6U);
  std::string base = korvo::testing::read_file(this->path("prog"));
  const uint64_t off
    = img.sections.at(".gnu_incremental_got_plt").sh_offset;
  const uint64_t got_count = le(base, off, 4);
  ASSERT_EQ(6U, le(base, off + 4, 4));
  const uint64_t desc = off + 8 + ((got_count + 3) & ~3ULL)
			+ 8 * got_count + 4 * slot;
  ASSERT_NE(0U, le(base, desc, 4));
  base.replace(desc, 4, std::string(4, '\0'));
  this->dir_.write("prog", base);

  this->change_a(a_f5);
  r = this->link("--incremental");
  this->expect_stopped(r, "out of patch space (PLT); relink with "
		       "--incremental-full", base);
}

// A static program with an IFUNC function: its PLT entry, resolved by an
// IRELATIVE relocation, is recorded and kept by an update; the start code
// applies the relocations as a C library's would.
TEST_F(Incremental_got_plt_test, IfuncEntryOfStaticProgramKept)
{
  this->object("ifn", "static int impl(int x) { return x + 5; }\n"
	       "static void* resolve(void) { return (void*) impl; }\n"
	       "int ifn(int) __attribute__((ifunc(\"resolve\")));\n",
	       {"-O1", "-fno-pic"});
  const auto start = [this](int add) {
    this->object("start",
		 "typedef struct { unsigned long off, info; long addend; } "
		 "rela;\n"
		 "extern const rela __rela_iplt_start[], __rela_iplt_end[];\n"
		 "int ifn(int);\n"
		 "void _start(void)\n"
		 "{\n"
		 "  for (const rela* r = __rela_iplt_start; r < __rela_iplt_end;"
		 " ++r)\n"
		 "    *(unsigned long*) r->off\n"
		 "      = ((unsigned long (*)(void)) r->addend)();\n"
		 "  __asm__ volatile(\"syscall\" : : \"a\"(60L),\n"
		 "                   \"D\"((long) ifn(" + std::to_string(add)
		 + ")) : \"rcx\", \"r11\", \"memory\");\n"
		 "  for (;;) ;\n"
		 "}\n", {"-O1", "-fno-pic"});
  };
  start(1);
  const std::vector<std::string> args = {"-o", "prog", "start.o", "ifn.o"};
  auto link = [&](const char* mode) {
    std::vector<std::string> a = {mode};
    a.insert(a.end(), args.begin(), args.end());
    return this->run(a);
  };
  Result r = link("--incremental-full");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(6, korvo::testing::run_program(this->path("prog"), {}).status);
  const Elf_image base = varn_test::read_elf_image(this->path("prog"));
  const std::vector<Rel> base_plt = relocs(base, ".rela.plt");
  ASSERT_EQ(1U, base_plt.size());
  EXPECT_EQ(unsigned(R_X86_64_IRELATIVE), base_plt[0].type);

  start(2);
  r = link("--incremental-update");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(7, korvo::testing::run_program(this->path("prog"), {}).status);
  const Elf_image img = varn_test::read_elf_image(this->path("prog"));
  const std::vector<Rel> plt = relocs(img, ".rela.plt");
  ASSERT_EQ(1U, plt.size());
  EXPECT_EQ(base_plt[0].offset, plt[0].offset);
  EXPECT_EQ(base_plt[0].type, plt[0].type);
  EXPECT_EQ(base.sections.at(".plt").sh_size, img.sections.at(".plt").sh_size);
  // No section the base did not have, such as an empty .rela.dyn.
  EXPECT_EQ(base.section_order, img.section_order);
}

// Static programs whose base had a GOT but no PLT, or neither: an update
// adds no table or relocation section the base did not have, and the
// program runs with its new code; an update that would need such a table
// stops with status 2 and leaves the base as it was.
TEST_F(Incremental_got_plt_test, StaticProgramGetsNoNewTables)
{
  const std::string got_getv
    = "static int v __attribute__((used)) = 5;\n"
      "int getv(void)\n"
      "{\n"
      "  int* p;\n"
      "  __asm__(\"movq v@GOTPCREL(%%rip), %0\" : \"=r\"(p));\n"
      "  return *p;\n"
      "}\n";
  const std::string plain_getv
    = "static int v = 5; int getv(void) { return v; }\n";
  const auto start = [](const std::string& decls, const std::string& expr) {
    return decls + "int getv(void);\n"
	   "void _start(void)\n"
	   "{\n"
	   "  __asm__ volatile(\"syscall\" : : \"a\"(60L), \"D\"((long) ("
	   + expr + "))\n"
	   "                   : \"rcx\", \"r11\", \"memory\");\n"
	   "  for (;;) ;\n"
	   "}\n";
  };
  const std::string ifunc
    = "static int impl(void) { return 1; }\n"
      "static void* resolve(void) { return (void*) impl; }\n"
      "int ifn(void) __attribute__((ifunc(\"resolve\")));\n";
  const std::string got_entry
    = "static int getw(void)\n"
      "{\n"
      "  long p;\n"
      "  __asm__(\"movq getv@GOTPCREL(%%rip), %0\" : \"=r\"(p));\n"
      "  return p != 0;\n"
      "}\n";
  struct Case
  {
    const std::string* getv;
    std::string changed_start;
    int status;
    const char* error;
  };
  const Case cases[] = {
    {&got_getv, start("", "getv() + 1"), 6, NULL},
    {&got_getv, start(ifunc, "getv() + ifn()"), 2,
     "out of patch space (PLT); relink with --incremental-full"},
    {&plain_getv, start(got_entry, "getv() + getw()"), 2,
     "out of patch space (GOT); relink with --incremental-full"},
  };
  const std::vector<std::string> flags
    = {"-O1", "-fno-pic", "-fno-asynchronous-unwind-tables",
       "-Wa,-mrelax-relocations=no"};
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.changed_start);
      this->object("getv", *c.getv, flags);
      // The filler leaves room for the changed code.
      this->object("start", start("void fill(long* p) { for (int i = 0; "
				  "i < 40; i++) p[i * 7] = i * 3 + 11; }\n",
				  "getv()"), flags);
      const std::vector<std::string> args = {"-o", "prog", "start.o",
					     "getv.o"};
      std::vector<std::string> full = args;
      full.insert(full.begin(), "--incremental-full");
      ASSERT_EQ(0, this->run(full).status);
      const std::string base = korvo::testing::read_file(this->path("prog"));
      const Elf_image base_img = varn_test::read_elf_image(this->path("prog"));
      ASSERT_TRUE(base_img.ok);
      EXPECT_EQ(0U, base_img.sections.count(".plt"));

      this->object("start", c.changed_start, flags);
      std::vector<std::string> update = args;
      update.insert(update.begin(), "--incremental-update");
      Result r = this->run(update);
      if (c.error != NULL)
	{
	  this->expect_stopped(r, c.error, base);
	  continue;
	}
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ(c.status,
		korvo::testing::run_program(this->path("prog"), {}).status);
      const Elf_image img = varn_test::read_elf_image(this->path("prog"));
      ASSERT_TRUE(img.ok);
      EXPECT_EQ(base_img.section_order, img.section_order);
      ASSERT_EQ(base_img.phdrs.size(), img.phdrs.size());
      for (size_t i = 0; i < img.phdrs.size(); ++i)
	{
	  EXPECT_EQ(base_img.phdrs[i].p_offset, img.phdrs[i].p_offset) << i;
	  EXPECT_EQ(base_img.phdrs[i].p_vaddr, img.phdrs[i].p_vaddr) << i;
	  EXPECT_EQ(base_img.phdrs[i].p_filesz, img.phdrs[i].p_filesz) << i;
	}
    }
}

// A shared library reading another library's thread-local variable
// through a GOT pair: the update keeps both relocations of the pair on
// the variable.
TEST_F(Incremental_got_plt_test, TlsPairOfSharedOutputKeepsItsSymbol)
{
  this->build(a_x1, false);
  this->object("gd", "extern __thread int tvar;\n"
	       "int gd(void) { return tvar; }\n", {"-O1", "-fPIC"});
  this->object("other", "int other(void) { return 1; }\n",
	       {"-O1", "-fPIC"});
  auto link = [this](const char* mode) {
    return this->run({mode, "-shared", "-o", "libg.so", "gd.o", "other.o",
		      "libt.so", loader});
  };
  Result r = link("--incremental-full");
  ASSERT_EQ(0, r.status) << r.err;
  const Elf_image base = varn_test::read_elf_image(this->path("libg.so"));
  const std::vector<Rel> base_dyn = relocs(base, ".rela.dyn");

  this->object("other", "int other(void) { return 2; }\n",
	       {"-O1", "-fPIC"});
  r = link("--incremental-update");
  ASSERT_EQ(0, r.status) << r.err;
  const Elf_image img = varn_test::read_elf_image(this->path("libg.so"));
  const std::vector<Rel> dyn = relocs(img, ".rela.dyn");
  unsigned int pair = 0;
  for (const Rel& b : base_dyn)
    {
      const Rel n = reloc_at(dyn, b.offset);
      EXPECT_EQ(b.type, n.type);
      EXPECT_EQ(b.symbol, n.symbol);
      if (n.type == R_X86_64_DTPMOD64 || n.type == R_X86_64_DTPOFF64)
	{
	  EXPECT_EQ("tvar", n.symbol);
	  ++pair;
	}
    }
  EXPECT_EQ(2U, pair);
}

// A shared library reaching another library's thread-local variable
// through a TLS descriptor, which lives in .got.plt: the record gives the
// descriptor no .got word, the library's variable keeps the word its
// relocation names, and an update of such a base is refused before
// anything changes.
TEST_F(Incremental_got_plt_test, TlsDescriptorsAreNotGotWords)
{
  this->build(a_x1, false);
  this->object("desc", "extern __thread int tvar;\n"
	       "int desc(void) { return tvar; }\n",
	       {"-O1", "-fPIC", "-mtls-dialect=gnu2"});
  this->object("gx", "extern int x1;\n"
	       "int gx(void) { return x1; }\n",
	       {"-O1", "-fPIC", "-Wa,-mrelax-relocations=no"});
  const std::vector<std::string> objs = {"-shared", "-o", "libd.so",
					 "desc.o", "gx.o", "libt.so"};
  auto link = [&](const char* mode) {
    std::vector<std::string> args = objs;
    args.insert(args.begin(), mode);
    return this->run(args);
  };
  Result r = link("--incremental-full");
  ASSERT_EQ(0, r.status) << r.err;
  const Elf_image img = varn_test::read_elf_image(this->path("libd.so"));
  ASSERT_TRUE(img.ok);

  // Each recorded global GOT entry names the symbol of the relocation at
  // its word.
  const std::string& gp = img.contents.at(".gnu_incremental_got_plt");
  const std::string& symtab = img.contents.at(".symtab");
  const std::string& strtab = img.contents.at(".strtab");
  const uint64_t got_count = le(gp, 0, 4);
  const std::vector<Rel> dyn = relocs(img, ".rela.dyn");
  std::set<std::string> recorded;
  for (uint64_t i = 0; i < got_count; ++i)
    {
      const unsigned int type = static_cast<unsigned char>(gp[8 + i]);
      if (type == 0xff || (type & 0x80) != 0)
	continue;
      const uint64_t desc = 8 + ((got_count + 3) & ~3ULL) + 8 * i;
      const std::string name
	= strtab.c_str() + le(symtab, 24 * le(gp, desc, 4), 4);
      recorded.insert(name);
      EXPECT_EQ(name, reloc_at(dyn, img.addr(".got") + 8 * i).symbol)
	<< "word " << i;
    }
  EXPECT_EQ(std::set<std::string>{"x1"}, recorded);

  const std::string base = korvo::testing::read_file(this->path("libd.so"));
  r = link("--incremental-update");
  this->expect_stopped(r, "cannot perform incremental link: TLS_DESC not "
		       "yet supported for incremental linking", base,
		       "libd.so");
}

} // End anonymous namespace.
