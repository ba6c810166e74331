// The SPARC back end, 32- and 64-bit: C and C++ programs of clang and
// the Debian libraries run under the emulators (static, dynamic, PIE,
// thread-local storage across a shared library, relaxed tail calls), and
// the bytes the back end writes: PLT entries, field insertions, the
// GOT-data, tail-call and thread-local rewrites, the header merge, the
// dynamic relocations it chooses, -r, and its reports.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cross-kit.h"
#include "elf-builder.h"
#include "host_elf.h"
#include "ifunc_export_sources.h"
#include "cross_program_test.h"
#include "korvo-run.h"

namespace
{

namespace cross = korvo::testing::cross;
using Result = korvo::testing::run_result_t;
using varn_test::Host_image;
using varn_test::Host_section;
using varn_test::hello_c;

const cross::Target&
sparc32()
{ return *cross::find("sparc"); }

const cross::Target&
sparc64()
{ return *cross::find("sparc64"); }

// A relocation record of an output.
using Rela = varn_test::Host_rela;

class Sparc : public varn_test::Cross_program_test
{
 protected:
  Sparc()
    : Cross_program_test("varn-sparc")
  { }

  // The word at offset OFF of section NAME of IMG.
  static uint32_t
  word(const Host_image& img, const std::string& name, uint64_t off)
  {
    auto p = img.sections.find(name);
    if (p == img.sections.end())
      return 0xdeadbeef;
    return img.get(p->second.offset + off, 4);
  }

  static int
  count_type(const std::vector<Rela>& v, uint32_t type)
  { return varn_test::count_type(v, type); }

  // A shared library of SPARC functions NAMES.
  std::string
  function_library(const cross::Target& t, const std::string& name,
		   const std::vector<std::string>& names)
  {
    std::string s = "\t.text\n";
    for (const std::string& n : names)
      s += "\t.globl " + n + "\n\t.type " + n + ", #function\n" + n
	   + ":\tretl\n\tnop\n";
    const std::string obj = this->cc(t, name + ".s", s);
    this->link({"-shared", "-o", name + ".so", obj});
    return name + ".so";
  }
};

// C programs of both sizes link static, dynamic and PIE and run; every
// 32-bit link mixes EM_SPARC and EM_SPARC32PLUS inputs.
TEST_F(Sparc, CProgramsRun)
{
  for (const cross::Target* t : {&sparc32(), &sparc64()})
    {
      SCOPED_TRACE(t->name);
      NEED_RUN(*t);
      const std::string o = this->cc(*t, "hello.c", hello_c);
      const std::string pie = this->cc(*t, "hello-pie.c", hello_c, false,
				       {"-fPIE"});
      struct
      {
	cross::Link kind;
	const char* name;
	std::string obj;
      } links[] = {
	{cross::Link::static_, "static", o},
	{cross::Link::dynamic, "dynamic", o},
	{cross::Link::pie, "pie", pie},
      };
      for (const auto& l : links)
	{
	  SCOPED_TRACE(l.name);
	  this->link(cross::link_args(*t, l.kind, l.name, {l.obj}));
	  Result r = this->exec(*t, l.name);
	  EXPECT_EQ(3, r.status) << r.err;
	  EXPECT_EQ("one 21 ok\n", r.out);
	  Host_image img(this->path(l.name));
	  EXPECT_EQ(t->size == 64 ? 43u : 18u, img.machine);
	  EXPECT_EQ(l.kind == cross::Link::static_,
		    img.sections.count(".interp") == 0);
	}
    }
}

// A C++ exception thrown through two frames is caught, in both sizes.
TEST_F(Sparc, CxxThrowCatchRuns)
{
  for (const cross::Target* t : {&sparc32(), &sparc64()})
    {
      SCOPED_TRACE(t->name);
      NEED_RUN(*t);
      const std::string o = this->cc(*t, "throw.cc", varn_test::throw_cc,
				     true);
      this->link(cross::link_args(*t, cross::Link::dynamic, "throw", {o},
				  true));
      Result r = this->exec(*t, "throw");
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ("caught deep 3\n", r.out);
    }
}

// A varn-built shared library with general-dynamic, local-dynamic and
// initial-exec accesses, and a program that reaches the library's
// variable through general dynamic, rewritten to initial exec.
TEST_F(Sparc, ThreadLocalLibraryRuns)
{
  for (const cross::Target* t : {&sparc32(), &sparc64()})
    {
      SCOPED_TRACE(t->name);
      NEED_RUN(*t);
      const std::string lib = this->cc(
	  *t, "tlib.c",
	  "__thread int gd_var = 5;\n"
	  "static __thread int ld_var = 7;\n"
	  "__thread int ie_var __attribute__((tls_model(\"initial-exec\")))"
	  " = 9;\n"
	  "int lib_get(void) { return gd_var + ld_var++; }\n"
	  "int lib_ie(void) { return ie_var; }\n",
	  false, {"-fPIC"});
      const std::string user = this->cc(
	  *t, "tuser.c",
	  "#include <stdio.h>\n"
	  "extern __thread int gd_var;\n"
	  "int lib_get(void); int lib_ie(void);\n"
	  "int main(void)\n"
	  "{\n"
	  "  gd_var += 1;\n"
	  "  int a = lib_get();\n"
	  "  printf(\"%d %d %d %d\\n\", gd_var, a, lib_get(), lib_ie());\n"
	  "  return 0;\n"
	  "}\n",
	  false, {"-fPIC"});
      this->link(cross::link_args(*t, cross::Link::shared, "libt.so",
				  {lib}));
      this->link(cross::link_args(*t, cross::Link::dynamic, "tuser",
				  {user, "libt.so"}));
      // The library is found through the program's directory.
      this->link(cross::link_args(*t, cross::Link::dynamic, "tuser",
				  {user, "libt.so", "-rpath",
				   this->dir_.path()}));
      Result r = this->exec(*t, "tuser");
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ("6 13 14 9\n", r.out);

      const uint32_t dtpmod = t->size == 64 ? 75 : 74;
      const uint32_t tpoff = t->size == 64 ? 79 : 78;
      Host_image so(this->path("libt.so"));
      std::vector<Rela> dyn = relocs(so, ".rela.dyn");
      EXPECT_LE(2, count_type(dyn, dtpmod));
      EXPECT_EQ(1, count_type(dyn, tpoff));
      EXPECT_LE(1, count_type(relocs(so, ".rela.plt"), 21));
      Host_image exe(this->path("tuser"));
      dyn = relocs(exe, ".rela.dyn");
      EXPECT_EQ(0, count_type(dyn, dtpmod));
      EXPECT_EQ(1, count_type(dyn, tpoff));
    }
}

// With --relax a tail call (call f; restore) becomes a branch and the
// program still runs; without, the call stays.
TEST_F(Sparc, RelaxedTailCallRuns)
{
  for (const cross::Target* t : {&sparc32(), &sparc64()})
    {
      SCOPED_TRACE(t->name);
      NEED_RUN(*t);
      const std::string o = this->cc(
	  *t, "tail.c",
	  "#include <stdio.h>\n"
	  "int g(int, int);\n"
	  "__attribute__((noinline)) int f(int x) { return x * 3 + 1; }\n"
	  "int main(void) { printf(\"%d\\n\", g(4, 1)); return 0; }\n",
	  false, {"-O2"});
      const std::string g = this->cc(
	  *t, "g.s",
	  std::string("\t.text\n\t.globl g\n\t.type g, #function\n")
	  + "g:\tsave %sp, " + (t->size == 64 ? "-176" : "-96") + ", %sp\n"
	  "\tadd %i0, %i1, %o0\n\tcall f\n\trestore %o0, 0, %o0\n");
      for (bool relax : {false, true})
	{
	  std::vector<std::string> args
	    = cross::link_args(*t, cross::Link::dynamic, "tail", {o, g});
	  if (relax)
	    args.insert(args.begin(), "--relax");
	  this->link(args);
	  Result r = this->exec(*t, "tail");
	  EXPECT_EQ(0, r.status) << r.err;
	  EXPECT_EQ("16\n", r.out);
	  Host_image img(this->path("tail"));
	  const uint64_t at = img.symbols["g"] + 8;
	  const uint64_t f = img.symbols["f"];
	  const uint32_t w = word_at(img, at);
	  const int64_t d = static_cast<int32_t>(w << 2);
	  if (!relax)
	    EXPECT_EQ(f, at + d);
	  else
	    // The 32-bit libraries are EM_SPARC32PLUS: ba,pt %xcc too.
	    EXPECT_EQ(0x10680000u | (((f - at) >> 2) & 0x7ffff), w);
	}
    }
}

// The tail-call cases: a 32-bit link of EM_SPARC inputs only takes the
// 22-bit ba; the or/%o7 pair loses its restoring or; add %o7, 8, %o7 is
// no tail call.
TEST_F(Sparc, RelaxCases)
{
  NEED_CLANG();
  const std::string o = this->cc(
      sparc32(), "r.s",
      "\t.text\n\t.globl _start\n_start:\n"
      "\tcall f\n\trestore\n"
      "\tor %o7, %g0, %g1\n\tcall f\n\tor %g1, %g0, %o7\n"
      "\tcall f\n\tadd %o7, 8, %o7\n"
      "f:\tretl\n\tnop\n");
  this->link({"--relax", "-o", "r", o});
  Host_image img(this->path("r"));
  EXPECT_EQ(2u, img.machine);
  const uint64_t s = img.symbols["_start"];
  EXPECT_EQ(0x10800000u | 7, word_at(img, s));
  EXPECT_EQ(0x81e80000u, word_at(img, s + 4));
  EXPECT_EQ(0x8213c000u, word_at(img, s + 8));
  EXPECT_EQ(0x10800000u | 4, word_at(img, s + 12));
  EXPECT_EQ(0x01000000u, word_at(img, s + 16));
  EXPECT_EQ(0x40000000u | 2, word_at(img, s + 20));
  EXPECT_EQ(0x9e03e008u, word_at(img, s + 24));
  // Without --relax nothing changes.
  this->link({"-o", "r", o});
  Host_image plain(this->path("r"));
  EXPECT_EQ(0x40000000u | 7, word_at(plain, s));
  EXPECT_EQ(0x9e104000u, word_at(plain, s + 16));
}

// The PLT of one entry, in both sizes.
TEST_F(Sparc, PltEntryBytes)
{
  NEED_CLANG();
  for (const cross::Target* t : {&sparc32(), &sparc64()})
    {
      SCOPED_TRACE(t->name);
      const std::string lib = this->function_library(*t, "libf", {"f1"});
      const std::string o = this->cc(*t, "call.s",
				     "\t.globl _start\n_start:\tcall f1\n\tnop\n");
      this->link({"-o", "p", "--dynamic-linker", "/lib/ld.so", o, lib});
      Host_image img(this->path("p"));
      const std::string plt = img.contents(".plt");
      std::vector<uint32_t> want;
      if (t->size == 32)
	want = {0x03000030, 0x30bffff3, 0x01000000, 0x01000000};
      else
	want = {0x03000080, 0x306fffe7, 0x01000000, 0x01000000, 0x01000000,
		0x01000000, 0x01000000, 0x01000000};
      const size_t reserved = t->size == 32 ? 48 : 128;
      ASSERT_EQ(reserved + 4 * want.size(), plt.size());
      EXPECT_EQ(std::string(reserved, '\0'), plt.substr(0, reserved));
      for (size_t i = 0; i < want.size(); ++i)
	EXPECT_EQ(want[i], img.get_in(plt, reserved + 4 * i, 4)) << i;
      std::vector<Rela> rel = relocs(img, ".rela.plt");
      ASSERT_EQ(1u, rel.size());
      EXPECT_EQ(21u, rel[0].type);
      EXPECT_EQ(img.sections[".plt"].addr + reserved, rel[0].offset);
      // The call goes to the entry.
      const uint32_t call = word_at(img, img.symbols["_start"]);
      EXPECT_EQ(0x40000000u | (((img.sections[".plt"].addr + reserved
				 - img.symbols["_start"]) >> 2) & 0x3fffffff),
		call);
    }
}

// 32764 entries fill the near 64-bit PLT; the next is the first far one,
// a code chunk and a pointer.
TEST_F(Sparc, FarPltEntry)
{
  NEED_CLANG();
  const cross::Target& t = sparc64();
  const int n = 32765;
  std::vector<std::string> names;
  std::string calls = "\t.globl _start\n_start:\n";
  for (int i = 0; i < n; ++i)
    {
      names.push_back("f" + std::to_string(i));
      calls += "\tcall f" + std::to_string(i) + "\n\tnop\n";
    }
  const std::string lib = this->function_library(t, "libmany", names);
  const std::string o = this->cc(t, "calls.s", calls);
  this->link({"-o", "p", "--dynamic-linker", "/lib/ld.so", o, lib});
  Host_image img(this->path("p"));
  const Host_section plt = img.sections[".plt"];
  EXPECT_EQ(0x100020u, plt.size);
  const uint32_t chunk[] = {0x8a10000f, 0x40000002, 0x01000000, 0xc25be014,
			    0x83c3c001, 0x9e100005};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(chunk[i], word(img, ".plt", 0x100000 + 4 * i)) << i;
  EXPECT_EQ(static_cast<uint64_t>(-0x100004),
	    img.get(plt.offset + 0x100018, 8));
  // The last near entry, index 32767.
  EXPECT_EQ(0x03000000u | 0xfffe0, word(img, ".plt", 0xfffe0));
  // The far entry's relocation is on its pointer, with the addend that
  // relates the pointer to its code chunk.
  std::vector<Rela> rel = relocs(img, ".rela.plt");
  ASSERT_EQ(static_cast<size_t>(n), rel.size());
  EXPECT_EQ(plt.addr + 0x100018, rel.back().offset);
  EXPECT_EQ(-static_cast<int64_t>(plt.addr + 0x100004), rel.back().addend);
  EXPECT_EQ(0, rel[rel.size() - 2].addend);
}

// A program that calls each of 33,000 library functions once runs,
// lazily and with -z now: the last entries are far ones in a full block
// of 160 and a partial one.
TEST_F(Sparc, FarPltEntriesRun)
{
  const cross::Target& t = sparc64();
  NEED_RUN(t);
  const int n = 33000;
  std::string lib = "\t.text\n", calls;
  lib.reserve(n * 96);
  calls.reserve(n * 48);
  calls = "\t.text\n\t.globl run_all\n\t.type run_all, #function\n"
	  "run_all:\tsave %sp, -176, %sp\n\tmov 0, %l0\n";
  for (int i = 0; i < n; ++i)
    {
      const std::string f = "f" + std::to_string(i);
      const std::string v = std::to_string(i);
      lib += "\t.globl " + f + "\n\t.type " + f + ", #function\n" + f
	     + ":\tsethi %hi(" + v + "), %o0\n\tretl\n\tor %o0, %lo(" + v
	     + "), %o0\n";
      calls += "\tcall " + f + "\n\tnop\n\tadd %l0, %o0, %l0\n";
    }
  calls += "\tret\n\trestore %l0, %g0, %o0\n";
  const std::string lo = this->cc(t, "many.s", lib);
  this->link({"-shared", "-o", "libmany.so", lo});
  const std::string co = this->cc(t, "calls.s", calls);
  const std::string mo = this->cc(
      t, "main.c",
      "#include <stdio.h>\nint run_all(void);\n"
      "int main(void) { printf(\"%d\\n\", run_all()); return 0; }\n");
  for (bool now : {false, true})
    {
      SCOPED_TRACE(now ? "now" : "lazy");
      std::vector<std::string> args = cross::link_args(
	  t, cross::Link::dynamic, "many",
	  {mo, co, "libmany.so", "-rpath", this->dir_.path()});
      if (now)
	args.insert(args.begin(), {"-z", "now"});
      this->link(args);
      Result r = this->exec(t, "many");
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ(std::to_string(static_cast<int64_t>(n) * (n - 1) / 2) + "\n",
		r.out);
    }
  Host_image img(this->path("many"));
  const Host_section plt = img.sections[".plt"];
  ASSERT_GT(plt.size, 0x100000u + 5120);
  // The last entry is chunk j of a second block of b entries.
  const std::vector<Rela> rel = relocs(img, ".rela.plt");
  const uint64_t b = rel.size() + 4 - 32768 - 160, j = b - 1;
  const uint64_t block = plt.addr + 0x100000 + 5120;
  EXPECT_EQ(block + 24 * b + 8 * j, rel.back().offset);
  EXPECT_EQ(-static_cast<int64_t>(block + 24 * j + 4), rel.back().addend);
}

// Two ordinary entries and one IFUNC entry of shared output: the IFUNC
// entry is index 6, its JMP_IREL after the JMP_SLOTs, and calls reach it.
TEST_F(Sparc, IfuncPltEntryFollowsOrdinaryOnes)
{
  NEED_CLANG();
  const cross::Target& t = sparc32();
  const std::string o = this->cc(
      t, "ifunc.s",
      "\t.text\n\t.globl run\nrun:\tcall ifn\n\tnop\n\tcall g1\n\tnop\n"
      "\tcall g2\n\tnop\n\tretl\n\tnop\n"
      "\t.globl ifn\n\t.hidden ifn\n\t.type ifn, %gnu_indirect_function\n"
      "ifn:\tretl\n\tnop\n");
  this->link({"-shared", "-o", "l.so", o});
  Host_image img(this->path("l.so"));
  const uint64_t plt = img.sections[".plt"].addr;
  std::vector<Rela> rel = relocs(img, ".rela.plt");
  ASSERT_EQ(3u, rel.size());
  EXPECT_EQ(21u, rel[0].type);
  EXPECT_EQ(plt + 48, rel[0].offset);
  EXPECT_EQ(21u, rel[1].type);
  EXPECT_EQ(plt + 60, rel[1].offset);
  EXPECT_EQ(248u, rel[2].type);
  EXPECT_EQ(plt + 72, rel[2].offset);
  EXPECT_EQ(0u, rel[2].sym);
  EXPECT_EQ(48u + 12 * 3 + 4, img.sections[".plt"].size);
  const uint64_t run = img.symbols["run"];
  EXPECT_EQ(0x40000000u | ((plt + 72 - run) >> 2), word_at(img, run));
}

// A program's own IFUNC whose address it takes, exported by -E or
// because a library it links refers to it: the program, the library and
// dlsym see the one address, its PLT entry.
TEST_F(Sparc, ExportedOwnIfuncHasOneAddress)
{
  for (const cross::Target* t : {&sparc32(), &sparc64()})
    {
      SCOPED_TRACE(t->name);
      NEED_RUN(*t);
      this->expect_exported_ifunc_runs(
	  *t, varn_test::ifunc_lib_c, {"-fPIC"}, varn_test::ifunc_address_c,
	  {{"fexe", cross::Link::dynamic, {"-fno-pic"}, false},
	   {"fexe", cross::Link::dynamic, {"-fno-pic", "-DWITH_LIB"}, true}});
    }
}

// Field insertions: LOX10/HIX22, WDISP16 backwards, HH22 in 32-bit
// output, OLO10's second addend in 64-bit objects only.
TEST_F(Sparc, FieldBytes)
{
  NEED_CLANG();
  // sethi 0, %g1; xor %g1, 0, %g1; sethi 0, %g2 with HIX22, LOX10, HH22.
  ASSERT_TRUE(korvo_test::write_elf_object(
      this->path("f32.o"),
      "class 32\ndata msb\nmachine 2\n"
      "section .text progbits flags=ax align=4 hex=030000008218600005000000\n"
      "symbol _start section=.text bind=global\n"
      "symbol val section=abs value=0x12345678 bind=global\n"
      "reloc .text 0 val 48\nreloc .text 4 val 49\nreloc .text 8 val 34\n"));
  this->link({"-o", "p32", "f32.o"});
  Host_image img(this->path("p32"));
  const uint64_t s = img.symbols["_start"];
  EXPECT_EQ(0x033b72eau, word_at(img, s));
  EXPECT_EQ(0x82187e78u, word_at(img, s + 4));
  EXPECT_EQ(0x05000000u, word_at(img, s + 8));
  // Nothing called through a PLT: there is none.
  EXPECT_EQ(0u, img.sections.count(".plt"));
  EXPECT_EQ(0u, img.sections.count(".rela.plt"));

  // brz %o0 back four words.
  ASSERT_TRUE(korvo_test::write_elf_object(
      this->path("f64.o"),
      "class 64\ndata msb\nmachine 43\n"
      "section .text progbits flags=ax align=4 "
      "hex=0100000001000000010000000100000002c2000001000000\n"
      "symbol _start section=.text bind=global\n"
      "reloc .text 16 _start 40\n"));
  this->link({"-o", "p64", "f64.o"});
  Host_image img64(this->path("p64"));
  const uint32_t br = word_at(img64, img64.symbols["_start"] + 16);
  EXPECT_EQ(3u, (br >> 20) & 3);
  EXPECT_EQ(0x3ffcu, br & 0x3fff);
  EXPECT_EQ(8u, (br >> 14) & 0x1f);

  // OLO10 with a second addend of 0x10: bits 12..0 get lo10 + 0x10.
  const std::string desc =
    "class %d\ndata msb\nmachine %d\n"
    "section .text progbits flags=ax align=4 hex=8200600082006000\n"
    "symbol _start section=.text bind=global\n"
    "symbol val section=abs value=0x123 bind=global\n"
    "reloc .text 0 val %u\nreloc .text 4 val 12\n";
  for (int size : {32, 64})
    {
      char buf[512];
      snprintf(buf, sizeof buf, desc.c_str(), size, size == 64 ? 43 : 2,
	       size == 64 ? 0x1021u : 33u);
      ASSERT_TRUE(korvo_test::write_elf_object(this->path("olo.o"), buf));
      this->link({"-o", "olo", "olo.o"});
      Host_image o(this->path("olo"));
      const uint64_t at = o.symbols["_start"];
      EXPECT_EQ(size == 64 ? 0x133u : 0x123u, word_at(o, at) & 0x1fff);
      EXPECT_EQ(0x123u, word_at(o, at + 4) & 0x3ff);
    }
}

// GOT-data accesses: a hidden symbol of a shared library becomes
// sethi/xor/add of its GOT-relative offset; a default-visibility one
// keeps its load from its GOT entry.
TEST_F(Sparc, GotDataRewrite)
{
  for (int size : {32, 64})
    {
      SCOPED_TRACE(size);
      // sethi 0, %g1; xor %g1, 0, %g1; ld(x) [%l7 + %g1], %g2, twice.
      const char* load = size == 64 ? "c45dc001" : "c405c001";
      const std::string text = std::string("030000008218600") + "0" + load;
      char buf[1024];
      snprintf(buf, sizeof buf,
	       "class %d\ndata msb\nmachine %d\n"
	       "section .text progbits flags=ax align=4 hex=%s%s\n"
	       "section .data progbits flags=wa align=4 hex=0000000100000002\n"
	       "symbol run section=.text bind=global type=func\n"
	       "symbol hid section=.data value=0 bind=global other=2\n"
	       "symbol vis section=.data value=4 bind=global\n"
	       "reloc .text 0 hid 82\nreloc .text 4 hid 83\n"
	       "reloc .text 8 hid 84\nreloc .text 12 vis 82\n"
	       "reloc .text 16 vis 83\nreloc .text 20 vis 84\n",
	       size, size == 64 ? 43 : 2, text.c_str(), text.c_str());
      ASSERT_TRUE(korvo_test::write_elf_object(this->path("gd.o"), buf));
      this->link({"-shared", "-o", "g.so", "gd.o"});
      Host_image img(this->path("g.so"));
      const uint64_t run = img.symbols["run"];
      const uint64_t got = img.sections[".got"].addr;
      const int64_t off = static_cast<int64_t>(img.symbols["hid"] - got);
      const uint64_t v = off < 0 ? ~off : off;
      EXPECT_EQ(0x03000000u | ((v >> 10) & 0x3fffff), word_at(img, run));
      EXPECT_EQ(0x82186000u | (off & 0x3ff) | (off < 0 ? 0x1c00 : 0),
		word_at(img, run + 4));
      // ld [%l7 + %g1], %g2 became add %l7, %g1, %g2.
      EXPECT_EQ(0x8405c001u, word_at(img, run + 8));
      // The visible symbol's load of its GOT entry stays.
      const uint32_t vis_entry = 0;
      EXPECT_EQ(0x03000000u | (vis_entry >> 10), word_at(img, run + 12));
      EXPECT_EQ(0x82186000u | vis_entry, word_at(img, run + 16));
      EXPECT_EQ(size == 64 ? 0xc45dc001u : 0xc405c001u,
		word_at(img, run + 20));
      EXPECT_EQ(1, count_type(relocs(img, ".rela.dyn"), 20));
    }
}

// GOT loads through %gdop that stay loads (the symbols are preemptible in
// their library) reach slots beyond the first 1024 bytes of the GOT: the
// xor adds only the low ten bits of the offset the sethi leaves off.
TEST_F(Sparc, GotDataLoadsRun)
{
  const int n = 300;
  for (const cross::Target* t : {&sparc32(), &sparc64()})
    {
      SCOPED_TRACE(t->name);
      NEED_RUN(*t);
      std::string data, code = "\t.text\n";
      auto load = [&](int i, const std::string& to)
      {
	const std::string v = "v" + std::to_string(i);
	const std::string l = std::to_string(i) + "_" + to.substr(1);
	return ".Lh" + l + ":\tsethi 0, %g1\n"
	       "\t.reloc .Lh" + l + ", R_SPARC_GOTDATA_OP_HIX22, " + v + "\n"
	       ".Ll" + l + ":\txor %g1, 0, %g1\n"
	       "\t.reloc .Ll" + l + ", R_SPARC_GOTDATA_OP_LOX10, " + v + "\n"
	       ".Lo" + l + ":\t" + (t->size == 64 ? "ldx" : "ld")
	       + " [%l7 + %g1], %g1\n"
	       "\t.reloc .Lo" + l + ", R_SPARC_GOTDATA_OP, " + v + "\n"
	       "\tld [%g1], " + to + "\n";
      };
      // The GOT pointer, as the compiler sets it up.
      auto function = [&](const std::string& name, const std::string& body)
      {
	return "\t.globl " + name + "\n\t.type " + name + ", #function\n"
	       + name + ":\tsave %sp, -" + (t->size == 64 ? "176" : "96")
	       + ", %sp\n"
	       ".L0" + name + ":\tcall .L1" + name + "\n"
	       ".L2" + name + ":\tsethi %hi(_GLOBAL_OFFSET_TABLE_+(.L2" + name
	       + "-.L0" + name + ")), %l7\n"
	       ".L1" + name + ":\tor %l7, %lo(_GLOBAL_OFFSET_TABLE_+(.L1" + name
	       + "-.L0" + name + ")), %l7\n"
	       "\tadd %l7, %o7, %l7\n\tmov 0, %i0\n" + body
	       + "\tret\n\trestore\n";
      };
      std::string sum;
      for (int i = 0; i < n; ++i)
	{
	  data += "int v" + std::to_string(i) + " = "
		  + std::to_string(1000 + i) + ";\n";
	  code += "\t.globl v" + std::to_string(i) + "\n";
	  sum += load(i, "%g2") + "\tadd %i0, %g2, %i0\n";
	}
      code += function("sum_all", sum) + function("last", load(n - 1, "%i0"));
      const std::string lib = this->cc(*t, "vars.c", data, false, {"-fPIC"});
      const std::string get = this->cc(*t, "get.s", code, false, {"-fPIC"});
      this->link({"-shared", "-o", "libv.so", lib, get});
      const std::string main = this->cc(
	  *t, "main.c",
	  "#include <stdio.h>\nint sum_all(void); int last(void);\n"
	  "int main(void) { printf(\"%d %d\\n\", sum_all(), last());"
	  " return 0; }\n");
      this->link(cross::link_args(*t, cross::Link::dynamic, "gdop",
				  {main, "libv.so", "-rpath",
				   this->dir_.path()}));
      Result r = this->exec(*t, "gdop");
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ("344850 1299\n", r.out);
      // The last load is of a slot past 1024 bytes, through its GOT entry.
      Host_image img(this->path("libv.so"));
      EXPECT_LE(static_cast<uint64_t>(n * t->size / 8),
		img.sections[".got"].size);
    }
}

// The header merge: machine and flags of the output from the inputs'.
TEST_F(Sparc, HeaderMerge)
{
  struct Case
  {
    unsigned m1, f1, m2, f2, machine, flags;
  } cases[] = {
    {2, 0, 18, 0x100, 18, 0x100},
    {2, 0, 2, 0, 2, 0},
    {2, 2, 2, 1, 2, 1},		// RMO then PSO: PSO
    {2, 2, 2, 0, 2, 0},		// RMO then TSO: TSO
    {2, 0, 2, 2, 2, 0},		// TSO then RMO: TSO
    {2, 0, 2, 1, 2, 0},		// TSO then PSO: TSO
    {18, 0x1000302, 2, 0x2000a01, 18, 0x1000b01},
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.f1);
      char buf[512];
      snprintf(buf, sizeof buf,
	       "class 32\ndata msb\nmachine %u\nflags %u\n"
	       "section .text progbits flags=ax align=4 hex=01000000\n"
	       "symbol _start section=.text bind=global\n", c.m1, c.f1);
      ASSERT_TRUE(korvo_test::write_elf_object(this->path("a.o"), buf));
      snprintf(buf, sizeof buf,
	       "class 32\ndata msb\nmachine %u\nflags %u\n"
	       "section .text progbits flags=ax align=4 hex=01000000\n",
	       c.m2, c.f2);
      ASSERT_TRUE(korvo_test::write_elf_object(this->path("b.o"), buf));
      this->link({"-o", "m", "a.o", "b.o"});
      Host_image img(this->path("m"));
      EXPECT_EQ(c.machine, img.machine);
      EXPECT_EQ(c.flags, img.flags);
    }

  // The little-endian data flag is an error; the link fails.
  ASSERT_TRUE(korvo_test::write_elf_object(
      this->path("le.o"),
      "class 64\ndata msb\nmachine 43\nflags 0x800000\n"
      "section .text progbits flags=ax align=4 hex=01000000\n"
      "symbol _start section=.text bind=global\n"));
  Result r = this->run({"-o", "le", "le.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("le.o: little endian elf flag set on BE object"))
    << r.err;

  // A 64-bit object of a 32-bit machine is not SPARC V9.
  ASSERT_TRUE(korvo_test::write_elf_object(
      this->path("m2.o"),
      "class 64\ndata msb\nmachine 18\n"
      "section .text progbits flags=ax align=4 hex=01000000\n"));
  r = this->run({"-o", "m2", "m2.o"});
  EXPECT_NE(0, r.status);
  EXPECT_NE(std::string::npos, r.err.find("machine number 18")) << r.err;
}

// The thread-local rewrites of an executable: general dynamic of its own
// variable to local exec (the low part combined by xor), general
// dynamic of a shared library's variable to initial exec with the delay
// slot's add, initial-exec loads to local exec.
TEST_F(Sparc, ThreadLocalRewrites)
{
  // A library with one thread-local variable.
  ASSERT_TRUE(korvo_test::write_elf_object(
      this->path("tl.o"),
      "class 32\ndata msb\nmachine 2\n"
      "section .tdata progbits flags=waT align=4 hex=0000000500000006\n"
      "symbol shv section=.tdata value=0 size=4 type=tls bind=global\n"));
  this->link({"-shared", "-o", "libtl.so", "tl.o"});
  // sethi; add; call; add %l7, %o0, %o0 against own (GD to LE) and the
  // library's (GD to IE) variables; ld [%o1 + %o2], %o2 and %o3 (IE to
  // LE).
  const std::string gd = "1100000090022000400000009005c008";
  ASSERT_TRUE(korvo_test::write_elf_object(
      this->path("tu.o"),
      "class 32\ndata msb\nmachine 2\n"
      "section .text progbits flags=ax align=4 hex=" + gd + gd
      + "d402400ad602400a\n"
      "section .tdata progbits flags=waT align=4 hex=0000000100000002\n"
      "symbol _start section=.text bind=global\n"
      "symbol own section=.tdata value=4 size=4 type=tls bind=global\n"
      "symbol shv type=tls bind=global\n"
      "reloc .text 0 own 56\nreloc .text 4 own 57\nreloc .text 8 own 59\n"
      "reloc .text 12 own 58\n"
      "reloc .text 16 shv 56\nreloc .text 20 shv 57\nreloc .text 24 shv 59\n"
      "reloc .text 28 shv 58\n"
      "reloc .text 32 own 69\nreloc .text 36 own 69\n"));
  this->link({"-o", "tu", "--dynamic-linker", "/lib/ld.so", "tu.o",
	      "libtl.so"});
  Host_image img(this->path("tu"));
  const uint64_t s = img.symbols["_start"];
  // own: offset 4 in a segment of 8 bytes: T = -4.
  const uint32_t t = static_cast<uint32_t>(-4);
  EXPECT_EQ(0x11000000u | ((~t) >> 10), word_at(img, s));
  EXPECT_EQ(0x901a2000u | 0x1c00 | (t & 0x3ff), word_at(img, s + 4));
  EXPECT_EQ(0x01000000u, word_at(img, s + 8));
  EXPECT_EQ(0x9001c008u, word_at(img, s + 12));
  // shv: its TPOFF GOT entry, loaded in the call's place.
  std::vector<Rela> dyn = relocs(img, ".rela.dyn");
  ASSERT_EQ(1, count_type(dyn, 78));
  const uint64_t entry = dyn[0].offset - img.sections[".got"].addr;
  EXPECT_EQ(0x11000000u | (entry >> 10), word_at(img, s + 16));
  EXPECT_EQ(0x90022000u | (entry & 0x3ff), word_at(img, s + 20));
  EXPECT_EQ(0xd005c008u, word_at(img, s + 24));
  EXPECT_EQ(0x9001c008u, word_at(img, s + 28));
  EXPECT_EQ(0x01000000u, word_at(img, s + 32));
  EXPECT_EQ(0x9610000au, word_at(img, s + 36));
  EXPECT_EQ(0u, img.sections.count(".plt"));

  // A GD call whose add relocation never comes.
  ASSERT_TRUE(korvo_test::write_elf_object(
      this->path("tm.o"),
      "class 32\ndata msb\nmachine 2\n"
      "section .text progbits flags=ax align=4 hex=" + gd + "\n"
      "symbol _start section=.text bind=global\n"
      "symbol shv type=tls bind=global\n"
      "reloc .text 8 shv 59\n"));
  Result r = this->run({"-o", "tm", "--dynamic-linker", "/lib/ld.so",
			"tm.o", "libtl.so"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("missing expected TLS relocation"))
    << r.err;
}

// More rewrites: a GD call whose delay slot holds another instruction
// moves it up, with its relocation; local dynamic to local exec; a
// shared library leaves its local-exec instructions alone.
TEST_F(Sparc, ThreadLocalMovedAndLocalDynamic)
{
  ASSERT_TRUE(korvo_test::write_elf_object(
      this->path("tl.o"),
      "class 32\ndata msb\nmachine 2\n"
      "section .tdata progbits flags=waT align=4 hex=0000000500000006\n"
      "symbol shv section=.tdata value=0 size=4 type=tls bind=global\n"));
  this->link({"-shared", "-o", "libtl.so", "tl.o"});
  // sethi; add; add %l7, %o0, %o0; call; sethi 0, %o1 (HI22 of val).
  // Then sethi; add; add; call (LDM) and sethi; xor; add %o0, %o1, %o0
  // (LDO).
  ASSERT_TRUE(korvo_test::write_elf_object(
      this->path("tv.o"),
      "class 32\ndata msb\nmachine 2\n"
      "section .text progbits flags=ax align=4 hex="
      "11000000900220009005c0084000000013000000"
      "11000000900220009005c00840000000"
      "130000009218600090020009\n"
      "section .tdata progbits flags=waT align=4 hex=0000000100000002\n"
      "symbol _start section=.text bind=global\n"
      "symbol own section=.tdata value=4 size=4 type=tls\n"
      "symbol shv type=tls bind=global\n"
      "symbol val section=abs value=0x12345400 bind=global\n"
      "reloc .text 0 shv 56\nreloc .text 4 shv 57\nreloc .text 8 shv 58\n"
      "reloc .text 12 shv 59\nreloc .text 16 val 9\n"
      "reloc .text 20 own 60\nreloc .text 24 own 61\n"
      "reloc .text 28 own 62\nreloc .text 32 own 63\n"
      "reloc .text 36 own 64\nreloc .text 40 own 65\n"
      "reloc .text 44 own 66\n"));
  this->link({"-o", "tv", "--dynamic-linker", "/lib/ld.so", "tv.o",
	      "libtl.so"});
  Host_image img(this->path("tv"));
  const uint64_t s = img.symbols["_start"];
  EXPECT_EQ(0xd005c008u, word_at(img, s + 8));
  EXPECT_EQ(0x13000000u | (0x12345400 >> 10), word_at(img, s + 12));
  EXPECT_EQ(0x9001c008u, word_at(img, s + 16));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(0x01000000u, word_at(img, s + 20 + 4 * i)) << i;
  EXPECT_EQ(0x90100000u, word_at(img, s + 32));
  const uint32_t t = static_cast<uint32_t>(-4);
  EXPECT_EQ(0x13000000u | ((~t) >> 10), word_at(img, s + 36));
  EXPECT_EQ(0x92186000u | 0x1c00 | (t & 0x3ff), word_at(img, s + 40));
  EXPECT_EQ(0x9001c009u, word_at(img, s + 44));

  // In a shared library local-exec instructions stay as they are.
  ASSERT_TRUE(korvo_test::write_elf_object(
      this->path("le.o"),
      "class 32\ndata msb\nmachine 2\n"
      "section .text progbits flags=ax align=4 hex=1300000092186000\n"
      "section .tdata progbits flags=waT align=4 hex=00000001\n"
      "symbol run section=.text bind=global\n"
      "symbol lv section=.tdata value=0 size=4 type=tls\n"
      "reloc .text 0 lv 72\nreloc .text 4 lv 73\n"));
  this->link({"-shared", "-o", "le.so", "le.o"});
  Host_image so(this->path("le.so"));
  EXPECT_EQ(0x13000000u, word_at(so, so.symbols["run"]));
  EXPECT_EQ(0x92186000u, word_at(so, so.symbols["run"] + 4));
  std::vector<Rela> dyn = relocs(so, ".rela.dyn");
  EXPECT_EQ(1, count_type(dyn, 72));
  EXPECT_EQ(1, count_type(dyn, 73));
}

// Reports: the -fPIC error once per section, unsupported and unexpected
// types, a branch out of range, instruction fields off a word boundary.
TEST_F(Sparc, Reports)
{
  struct Case
  {
    const char* name;
    int size;
    const char* option;
    const char* relocs;
    const char* message;
    const char* extra;
  } cases[] = {
    {"hix", 64, "-shared", "reloc .text 0 loc 48\nreloc .text 4 loc 48\n",
     "requires unsupported dynamic reloc; recompile with -fPIC"},
    {"hix32", 32, "-shared", "reloc .text 0 loc 48\nreloc .text 4 loc 48\n",
     "requires unsupported dynamic reloc; recompile with -fPIC"},
    {"word64", 64, "-pie", "reloc .text 0 loc 3\nreloc .text 4 loc 3\n",
     "requires unsupported dynamic reloc; recompile with -fPIC"},
    {"r22", 32, "-static", "reloc .text 0 loc 10\n",
     "unsupported reloc 10 against local symbol"},
    {"r13", 64, "-static", "reloc .text 0 loc 11\n",
     "unsupported reloc 11 against local symbol"},
    {"plt32", 32, "-static", "reloc .text 0 loc 24\n",
     "unsupported reloc 24 against local symbol"},
    {"relative", 32, "-static", "reloc .text 0 loc 22\n",
     "unexpected reloc 22 in object file"},
    {"far", 32, "-static", "reloc .text 0 far 8\n", "relocation overflow"},
    // Instruction fields off a word boundary would straddle two words.
    {"odd30", 32, "-static", "reloc .text 2 _start 7\n",
     "misaligned reloc 7"},
    {"odd22", 64, "-static", "reloc .text 1 _start 9\n",
     "misaligned reloc 9"},
    {"lesec", 32, "-shared", "reloc .text 0 .tdata 72\n",
     "local-exec relocation 72 against a section symbol", ""},
    {"secval", 32, "-shared", "reloc .text 0 .tdata 9\n",
     "with value 0x4 in an absolute relocation",
     "symbol .tdata section=.tdata type=section value=4 bind=local\n"},
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      std::string desc = std::string("class ") + std::to_string(c.size)
	+ "\ndata msb\nmachine " + (c.size == 64 ? "43" : "2") + "\n"
	"section .text progbits flags=ax align=4 hex=1080000001000000\n"
	"symbol loc section=.text value=4 bind=local\n"
	"symbol _start section=.text bind=global\n"
	"symbol far section=abs value=0x2000000 bind=global\n"
	"section .tdata progbits flags=waT align=4 hex=00000000\n"
	+ std::string(c.extra != nullptr && *c.extra != 0 ? c.extra
		      : "symbol .tdata section=.tdata type=section bind=local\n")
	+ c.relocs;
      const std::string obj = std::string(c.name) + ".o";
      ASSERT_TRUE(korvo_test::write_elf_object(this->path(obj), desc));
      Result r = this->run({c.option, "-o", c.name, obj});
      EXPECT_EQ(1, r.status);
      const size_t at = r.err.find(c.message);
      EXPECT_NE(std::string::npos, at) << r.err;
      EXPECT_EQ(std::string::npos, r.err.find(c.message, at + 1)) << r.err;
      EXPECT_TRUE(korvo::testing::read_file(this->path(c.name)).empty());
    }
}

// Thread-local relocations without a TLS segment, and a GD call in a
// link without "__tls_get_addr", are errors at the relocation.
TEST_F(Sparc, ThreadLocalReports)
{
  ASSERT_TRUE(korvo_test::write_elf_object(
      this->path("nt.o"),
      "class 32\ndata msb\nmachine 2\n"
      "section .text progbits flags=ax align=4 hex=1300000092186000\n"
      "symbol _start section=.text bind=global\n"
      "reloc .text 0 _start 72\nreloc .text 4 _start 73\n"));
  Result r = this->run({"-o", "nt", "nt.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("TLS reference in a link without TLS segment"))
    << r.err;

  ASSERT_TRUE(korvo_test::write_elf_object(
      this->path("nc.o"),
      "class 64\ndata msb\nmachine 43\n"
      "section .text progbits flags=ax align=4 hex=4000000001000000\n"
      "section .tdata progbits flags=waT align=4 hex=00000000\n"
      "symbol run section=.text bind=global\n"
      "symbol tv section=.tdata type=tls bind=global\n"
      "reloc .text 0 tv 59\n"));
  r = this->run({"-shared", "-o", "nc.so", "nc.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("nc.o: thread-local call without __tls_get_addr"))
    << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
}

// Dynamic relocations of shared output say how their fields are
// aligned: R_SPARC_32 at offset 2 becomes R_SPARC_UA32, R_SPARC_UA32 at
// offset 4 R_SPARC_32.
TEST_F(Sparc, UnalignedDynamicRelocs)
{
  ASSERT_TRUE(korvo_test::write_elf_object(
      this->path("ua.o"),
      "class 32\ndata msb\nmachine 2\n"
      "section .data progbits flags=wa align=4 hex=0000000000000000\n"
      "symbol ext bind=global\n"
      "reloc .data 2 ext 3\nreloc .data 4 ext 23\n"));
  this->link({"-shared", "-o", "ua.so", "ua.o"});
  Host_image img(this->path("ua.so"));
  std::vector<Rela> dyn = relocs(img, ".rela.dyn");
  ASSERT_EQ(2u, dyn.size());
  const uint64_t data = img.sections[".data"].addr;
  for (const Rela& r : dyn)
    EXPECT_EQ(r.offset == data + 2 ? 23u : 3u, r.type) << r.offset;
}

// -r keeps RELA records: a section symbol's becomes the output section's
// with the input section's offset added; R_SPARC_NONE against symbol 0
// goes, against a symbol stays; OLO10 keeps its whole type field.
TEST_F(Sparc, RelocatableOutput)
{
  ASSERT_TRUE(korvo_test::write_elf_object(
      this->path("ra.o"),
      "class 64\ndata msb\nmachine 43\n"
      "section .data progbits flags=wa align=8 hex=0000000000000000\n"));
  ASSERT_TRUE(korvo_test::write_elf_object(
      this->path("rb.o"),
      "class 64\ndata msb\nmachine 43\n"
      "section .data progbits flags=wa align=8 hex=0000000000000000\n"
      "section .text progbits flags=ax align=4 hex=8200600001000000\n"
      "symbol .data section=.data type=section bind=local\n"
      "symbol g section=.text bind=global\n"
      "reloc .data 0 .data 32 4\n"
      "reloc .text 0 g 0x1021\n"
      "reloc .text 4 - 0\n"
      "reloc .text 4 g 0\n"));
  this->link({"-r", "-o", "r.o", "ra.o", "rb.o"});
  Host_image img(this->path("r.o"));
  std::vector<Rela> data = relocs(img, ".rela.data");
  ASSERT_EQ(1u, data.size());
  EXPECT_EQ(8u, data[0].offset);
  EXPECT_EQ(32u, data[0].type);
  EXPECT_EQ(12, data[0].addend);
  std::vector<Rela> text = relocs(img, ".rela.text");
  ASSERT_EQ(2u, text.size());
  EXPECT_EQ(0x1021u, text[0].type);
  EXPECT_EQ(0u, text[1].type);
  EXPECT_NE(0u, text[1].sym);

  // --emit-relocs keeps them beside the applied ones.
  this->link({"--emit-relocs", "-e", "g", "-o", "e", "ra.o", "rb.o"});
  Host_image out(this->path("e"));
  text = relocs(out, ".rela.text");
  ASSERT_LE(2u, text.size());
  EXPECT_EQ(0x1021u, text[0].type);
  EXPECT_EQ(out.symbols["g"], text[0].offset);
  EXPECT_EQ((out.symbols["g"] & 0x3ff) + 0x10,
	    word_at(out, out.symbols["g"]) & 0x1fff);
}

// -r leaves a thread-local sequence as it is, with its records.
TEST_F(Sparc, RelocatableKeepsThreadLocalSequences)
{
  const std::string gd = "1100000090022000400000009005c008";
  ASSERT_TRUE(korvo_test::write_elf_object(
      this->path("tr.o"),
      "class 32\ndata msb\nmachine 2\n"
      "section .text progbits flags=ax align=4 hex=" + gd + "\n"
      "section .tdata progbits flags=waT align=4 hex=00000001\n"
      "symbol tv section=.tdata value=0 size=4 type=tls bind=global\n"
      "reloc .text 0 tv 56\nreloc .text 4 tv 57\nreloc .text 8 tv 59\n"
      "reloc .text 12 tv 58\n"));
  this->link({"-r", "-o", "trr.o", "tr.o"});
  Host_image img(this->path("trr.o"));
  EXPECT_EQ(gd, varn_test::hex_of(img.contents(".text")));
  std::vector<Rela> text = relocs(img, ".rela.text");
  ASSERT_EQ(4u, text.size());
  const uint32_t types[] = {56, 57, 59, 58};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(types[i], text[i].type) << i;
  EXPECT_EQ(0u, img.sections.count(".got"));
  EXPECT_EQ(0u, img.sections.count(".plt"));
}

// "___tls_get_addr" and register symbols are the ABI's: left undefined,
// they are no error.
TEST_F(Sparc, AbiDefinedSymbols)
{
  ASSERT_TRUE(korvo_test::write_elf_object(
      this->path("abi.o"),
      "class 64\ndata msb\nmachine 43\n"
      "section .text progbits flags=ax align=4 hex=01000000\n"
      "section .data progbits flags=wa align=8 hex=00000000000000000000000000000000\n"
      "symbol _start section=.text bind=global\n"
      "symbol ___tls_get_addr bind=global\n"
      "symbol __g2 type=13 bind=global\n"
      "symbol other bind=global\n"
      "reloc .data 0 ___tls_get_addr 32\nreloc .data 8 __g2 32\n"));
  this->link({"-o", "abi", "abi.o"});
  // An ordinary undefined symbol is an error.
  ASSERT_TRUE(korvo_test::write_elf_object(
      this->path("undef.o"),
      "class 64\ndata msb\nmachine 43\n"
      "section .text progbits flags=ax align=4 hex=01000000\n"
      "section .data progbits flags=wa align=8 hex=0000000000000000\n"
      "symbol _start section=.text bind=global\n"
      "symbol __tls_get_addr bind=global\n"
      "reloc .data 0 __tls_get_addr 32\n"));
  Result r = this->run({"-o", "undef", "undef.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("__tls_get_addr")) << r.err;
}

// Calls and words naming an IFUNC type that nothing defines link as plain
// references in a static program: a weak undefined symbol so typed, and
// symbol 0 so typed.
TEST_F(Sparc, IfuncTypeWithoutDefinition)
{
  for (int size : {32, 64})
    for (bool null_symbol : {false, true})
      {
	SCOPED_TRACE(std::to_string(size) + (null_symbol ? " null" : " weak"));
	const std::string sym = null_symbol ? "-" : "ext";
	const std::string word = size == 64 ? "32" : "3";
	const std::string obj = "it" + std::to_string(size)
	  + (null_symbol ? "n.o" : "w.o");
	ASSERT_TRUE(korvo_test::write_elf_object(
	    this->path(obj),
	    "class " + std::to_string(size) + "\ndata msb\nmachine "
	    + (size == 64 ? "43" : "2") + "\n"
	    "section .text progbits flags=ax align=4 hex=4000000001000000\n"
	    "section .data progbits flags=wa align=8 hex=0000000000000000\n"
	    "symbol _start section=.text bind=global\n"
	    "symbol ext type=10 bind=weak\n"
	    "reloc .text 0 " + sym + " 7\nreloc .data 0 " + sym + " " + word
	    + "\n"));
	if (null_symbol)
	  this->type_null_symbol_ifunc(obj, size);
	this->expect_plain_static_link(obj, size,
				       {".plt", ".rela.plt", ".rela.dyn"});
      }
}

// A REL section of a non-allocated section is reported, once.
TEST_F(Sparc, RelSectionReported)
{
  ASSERT_TRUE(korvo_test::write_elf_object(
      this->path("rel.o"),
      "class 32\ndata msb\nmachine 2\nrelkind rel\n"
      "section .text progbits flags=ax align=4 hex=01000000\n"
      "section .debug_info progbits hex=0000000000000000\n"
      "symbol _start section=.text bind=global\n"
      "reloc .debug_info 0 _start 3\nreloc .debug_info 4 _start 3\n"));
  Result r = this->run({"-o", "rel", "rel.o"});
  EXPECT_EQ(1, r.status);
  const std::string msg = "rel.o: unsupported REL reloc section";
  const size_t at = r.err.find(msg);
  EXPECT_NE(std::string::npos, at) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find(msg, at + 1)) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;

  // GOT and thread-local relocations of a section scanning does not see
  // find no entry: an error, not an internal one.
  ASSERT_TRUE(korvo_test::write_elf_object(
      this->path("dbg.o"),
      "class 32\ndata msb\nmachine 2\n"
      "section .text progbits flags=ax align=4 hex=01000000\n"
      "section .debug_info progbits hex=0000000000000000\n"
      "section .tdata progbits flags=waT align=4 hex=00000000\n"
      "symbol _start section=.text bind=global\n"
      "symbol tv section=.tdata type=tls bind=global\n"
      "reloc .debug_info 0 _start 14\nreloc .debug_info 4 tv 67\n"));
  r = this->run({"-o", "dbg", "dbg.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("GOT relocation without GOT entry"))
    << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
}

// --incremental-full records a SPARC link; an update relinks in full.
TEST_F(Sparc, IncrementalRelinksInFull)
{
  const cross::Target& t = sparc64();
  NEED_RUN(t);
  const std::string o = this->cc(t, "hello.c", hello_c);
  std::vector<std::string> args
    = cross::link_args(t, cross::Link::dynamic, "inc", {o});
  args.insert(args.begin(), "--incremental-full");
  this->link(args);
  args[0] = "--incremental";
  Result r = this->run(args);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("incremental update not supported for this target"))
    << r.err;
  r = this->exec(t, "inc");
  EXPECT_EQ(3, r.status) << r.err;
  EXPECT_EQ("one 21 ok\n", r.out);
}

// Weak references into a library given under --as-needed that nothing
// else needs read 0 on both userlands, position-dependent and in a PIE;
// kept or needed, the library's definitions are reached.
TEST_F(Sparc, WeakReferencesIntoDroppedLibrary)
{
  for (const char* name : {"sparc", "sparc64"})
    {
      const cross::Target& t = *cross::find(name);
      NEED_RUN(t);
      this->expect_weak_import_runs(
	  t, {{"exec", cross::Link::dynamic, {"-fno-pic"}},
	      {"pie", cross::Link::pie, {"-fPIE"}}});
    }
}

// Position-dependent code reaching a library's protected data or taking
// a protected function's address, and local-exec code reaching its
// thread-local variable, fail to link on both userlands; the other forms
// run.
TEST_F(Sparc, ProtectedAndThreadLocalImports)
{
  for (const char* name : {"sparc", "sparc64"})
    {
      const cross::Target& t = *cross::find(name);
      NEED_RUN(t);
      this->expect_protected_import_runs(t, "R_SPARC_TLS_LE_HIX22");
    }
}

} // End anonymous namespace.
