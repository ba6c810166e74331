// The 64-bit PowerPC back end: C and C++ programs of clang and the Debian
// libraries run under the emulator in both ABIs (ELFv2 little-endian,
// ELFv1 big-endian with function descriptors): static, dynamic, PIE,
// long branches through the branch lookup table; and the bytes it
// writes: glink code, call stubs, save/restore routines, the TOC, the
// descriptor tables and the thread-local rewrites. (Thread-local storage
// across a shared library runs with the 32-bit programs.)

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cross-kit.h"
#include "compress_sources.h"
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
using varn_test::hello_c;
using Rela = varn_test::Host_rela;

// The two userland ABIs: ELFv2 little-endian and ELFv1 big-endian.
const char* const abis[] = { "ppc64el", "ppc64" };

class Powerpc64 : public varn_test::Cross_program_test,
		  public ::testing::WithParamInterface<const char*>
{
 protected:
  Powerpc64()
    : Cross_program_test("varn-powerpc64")
  { }

  const cross::Target&
  t() const
  { return *cross::find(GetParam()); }

  // The ABI version the target's objects carry.
  int
  abi() const
  { return this->t().big_endian ? 1 : 2; }
};

// C programs link static, dynamic and PIE and run; the output carries
// the objects' ABI version, and the TOC pointer word of ".got" is the
// section's address plus 0x8000, which ".TOC." names too.
TEST_P(Powerpc64, CProgramsRun)
{
  NEED_RUN(this->t());
  const std::string o = this->cc(this->t(), "hello.c", hello_c);
  const std::string pie = this->cc(this->t(), "hello-pie.c", hello_c, false,
				   {"-fpie"});
  // A relocatable link of the object first keeps what the final link
  // needs.
  this->link({"-r", "-o", "hello-r.o", o});
  struct
  {
    cross::Link kind;
    const char* name;
    std::string obj;
    const char* option;
  } links[] = {
    {cross::Link::static_, "static", o, nullptr},
    {cross::Link::dynamic, "dynamic", o, nullptr},
    {cross::Link::pie, "pie", pie, nullptr},
    {cross::Link::dynamic, "from-r", "hello-r.o", nullptr},
    // The objects' ".toc" sections come before the linker's GOT data.
    {cross::Link::dynamic, "no-toc-sort", o, "--no-toc-sort"},
    {cross::Link::pie, "pie-no-toc-sort", pie, "--no-toc-sort"},
  };
  for (const auto& l : links)
    {
      SCOPED_TRACE(l.name);
      std::vector<std::string> args
	= cross::link_args(this->t(), l.kind, l.name, {l.obj});
      if (l.option != nullptr)
	args.insert(args.begin(), l.option);
      this->link(args);
      Result r = this->exec(this->t(), l.name);
      EXPECT_EQ(3, r.status) << r.err;
      EXPECT_EQ("one 21 ok\n", r.out);
      Host_image img(this->path(l.name));
      EXPECT_EQ(21u, img.machine);
      EXPECT_EQ(static_cast<uint32_t>(this->abi()), img.flags & 3);
      ASSERT_EQ(1u, img.sections.count(".got"));
      const varn_test::Host_section& got = img.sections[".got"];
      auto toc = img.symbols.find(".TOC.");
      if (toc != img.symbols.end())
	EXPECT_EQ(got.addr + 0x8000, toc->second);
      if (l.option == nullptr)
	EXPECT_EQ(got.addr + 0x8000, img.get(got.offset, 8));
      if (l.kind == cross::Link::dynamic)
	{
	  // DT_PPC64_GLINK: 32 bytes into the glink code, whose branch
	  // table starts 32 bytes later with a branch back to offset 8.
	  const uint64_t g = dynamic_tag(img, 0x70000000);
	  ASSERT_NE(~0ull, g);
	  const uint32_t w = word_at(img, g + 32 + (this->abi() == 1 ? 4 : 0));
	  EXPECT_EQ(0x48000000u, w & 0xfc000003) << std::hex << w;
	}
    }
}

// Out-of-line register saves and restores, as compilers call them for
// -Os: the linker's routines are bound at link time, in a program and in
// a PIE, without PLT entries or dynamic symbols.
TEST_P(Powerpc64, SaveRestoreRoutinesRun)
{
  NEED_RUN(this->t());
  auto regs = [](const std::string& insn)
  {
    std::string s;
    for (int r = 14; r <= 31; ++r)
      s += "\t" + insn + std::to_string(r) + ", " + std::to_string(r)
	   + "\n";
    return s;
  };
  // check: saves r14-r31, sets each to its number, calls clobber, which
  // saves, clobbers and restores them, and returns their sum.
  std::string check = "\tmflr 0\n\tbl _savegpr0_14\n\tstdu 1, -256(1)\n"
    + regs("li ") + "\tbl clobber\n\tli 3, 0\n";
  for (int r = 14; r <= 31; ++r)
    check += "\tadd 3, 3, " + std::to_string(r) + "\n";
  check += "\taddi 1, 1, 256\n\tb _restgpr0_14\n"
	   "clobber:\tmflr 0\n\tbl _savegpr0_14\n\tstdu 1, -256(1)\n";
  for (int r = 14; r <= 31; ++r)
    check += "\tli " + std::to_string(r) + ", -1\n";
  check += "\taddi 1, 1, 256\n\tb _restgpr0_14\n";
  const std::string head
    = (this->abi() == 1
       ? "\t.section .opd, \"aw\"\n\t.p2align 3\n\t.globl check\n"
	 "\t.type check, @function\n"
	 "check:\t.quad .Lcheck, .TOC.@tocbase, 0\n\t.text\n.Lcheck:\n"
       : "\t.text\n\t.globl check\n\t.type check, @function\ncheck:\n");
  const std::string sr = this->cc(this->t(), "sr.s", head + check);
  const std::string main = this->cc(
      this->t(), "srmain.c",
      "#include <stdio.h>\nint check(void);\n"
      "int main(void) { printf(\"%d\\n\", check()); return 0; }\n",
      false, {"-fpie"});
  for (cross::Link kind : {cross::Link::dynamic, cross::Link::pie})
    {
      this->link(cross::link_args(this->t(), kind, "sr", {main, sr}));
      Result r = this->exec(this->t(), "sr");
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ("405\n", r.out);
      Host_image img(this->path("sr"));
      const std::string dynstr = img.contents(".dynstr");
      EXPECT_EQ(std::string::npos, dynstr.find("_savegpr0_14"));
      EXPECT_EQ(std::string::npos, dynstr.find("_restgpr0_14"));
      EXPECT_NE(0u, img.symbols["_savegpr0_14"]);
    }
}

// Addresses of C library functions taken in a position-dependent
// program: on ELFv2 they are the glink global entry stubs, which also
// become the functions' dynamic values, so the library's own pointers
// compare equal.
TEST_P(Powerpc64, LibraryFunctionPointersRun)
{
  NEED_RUN(this->t());
  const std::string o = this->cc(
      this->t(), "fptr.c",
      "#include <stdio.h>\n#include <stdlib.h>\n"
      "int (*volatile put)(const char *) = puts;\n"
      "void *(*volatile get)(size_t) = malloc;\n"
      "int main(void)\n"
      "{\n"
      "  char *p = get(8);\n"
      "  put(p ? \"pointer\" : \"none\");\n"
      "  free(p);\n"
      "  return put == puts && get == malloc ? 0 : 1;\n"
      "}\n");
  this->link(cross::link_args(this->t(), cross::Link::dynamic, "fptr", {o}));
  Result r = this->exec(this->t(), "fptr");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("pointer\n", r.out);
}

// An IFUNC symbol called and taken as a pointer, in a static program and
// in a PIE.
TEST_P(Powerpc64, IfuncRuns)
{
  NEED_RUN(this->t());
  const std::string o = this->cc(
      this->t(), "ifn.c",
      "#include <stdio.h>\n"
      "static int impl(int x) { return x * 6; }\n"
      "static void *resolve(void) { return (void *)impl; }\n"
      "int twice(int) __attribute__((ifunc(\"resolve\")));\n"
      "int (*ptr)(int) = twice;\n"
      "int main(void) { printf(\"%d %d\\n\", twice(7), ptr(2));"
      " return 0; }\n",
      false, {"-fpie"});
  for (cross::Link kind : {cross::Link::static_, cross::Link::pie})
    {
      this->link(cross::link_args(this->t(), kind, "ifn", {o}));
      Result r = this->exec(this->t(), "ifn");
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ("42 12\n", r.out);
    }
}

// A C++ exception thrown through two frames is caught.
TEST_P(Powerpc64, CxxThrowCatchRuns)
{
  NEED_RUN(this->t());
  const std::string o = this->cc(this->t(), "throw.cc", varn_test::throw_cc,
				 true, {"-fpie"});
  for (cross::Link kind : {cross::Link::static_, cross::Link::dynamic,
			   cross::Link::pie})
    {
      this->link(cross::link_args(this->t(), kind, "throw", {o}, true));
      Result r = this->exec(this->t(), "throw");
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ("caught deep 3\n", r.out);
    }
}

// Assembly of function NAME with BODY in SECTION: on ELFv1 NAME is a
// descriptor in .opd naming the code.
std::string
asm_fn(int abi, const std::string& section, const std::string& name,
       const std::string& body)
{
  std::string s = "\t.section " + section + ",\"ax\",@progbits\n";
  if (abi >= 2)
    return (s + "\t.globl " + name + "\n\t.type " + name + ",@function\n"
	    + name + ":\n" + body);
  return ("\t.section .opd,\"aw\",@progbits\n\t.p2align 3\n\t.globl "
	  + name + "\n\t.type " + name + ",@function\n" + name
	  + ":\t.quad .L." + name + ",.TOC.@tocbase,0\n" + s + ".L." + name
	  + ":\n" + body);
}

// A linker script that puts the sections PLACED (name, address) where
// it says, after a program's code and, on the next 64 KiB page, its
// data, TOC and branch lookup table at the usual addresses.
std::string
sparse_script(const std::vector<std::pair<std::string, std::string>>& placed)
{
  std::string s = "SECTIONS\n{\n  . = 0x10000000 + SIZEOF_HEADERS;\n"
		  "  .text : { *(.text) }\n  . = ALIGN(0x10000);\n"
		  "  .data : { *(.data) }\n  .got : { *(.got) }\n";
  bool brlt = false;
  for (const auto& p : placed)
    brlt |= p.first == ".branch_lt";
  if (!brlt)
    s += "  .branch_lt : { *(.branch_lt) }\n";
  for (const auto& p : placed)
    s += ("  . = " + p.second + ";\n  " + p.first + " : { *(" + p.first
	  + ") }\n");
  return s + "}\n";
}

// Callers and callees more than 32 MiB apart run through long-branch
// stubs that load their destination from the branch lookup table: a
// PROGBITS ".branch_lt" of 16 bytes per destination filled by the linker
// in a static program, NOBITS filled by relative relocations in a PIE.
TEST_P(Powerpc64, LongBranchesRun)
{
  NEED_RUN(this->t());
  const int abi = this->abi();
  const std::string far = this->cc(
      this->t(), "far.s",
      asm_fn(abi, ".text.far", "far_fn", "\taddi 3,3,7\n\tblr\n")
      + asm_fn(abi, ".text.far", "near_call",
	       "\tmflr 0\n\tstd 0,16(1)\n\tstdu 1,-112(1)\n"
	       "\tbl back_fn\n\tnop\n\taddi 1,1,112\n\tld 0,16(1)\n"
	       "\tmtlr 0\n\tblr\n"));
  const std::string back = this->cc(
      this->t(), "back.s",
      asm_fn(abi, ".text.back", "back_fn", "\taddi 3,3,100\n\tblr\n"));
  const std::string gap = this->cc(
      this->t(), "gap.s",
      "\t.section .text.gap,\"ax\",@progbits\n\t.space 0x2400000\n");
  const std::string main_src =
    "#include <stdio.h>\n"
    "int far_fn(int); int near_call(int);\n"
    "int main(void)\n"
    "{ printf(\"%d %d\\n\", far_fn(1), near_call(1)); return 0; }\n";
  const std::string m = this->cc(this->t(), "lmain.c", main_src);
  const std::string mp = this->cc(this->t(), "lmain-pie.c", main_src,
				  false, {"-fpie"});
  for (bool pie : {false, true})
    {
      SCOPED_TRACE(pie ? "pie" : "static");
      this->link(cross::link_args(
	  this->t(), pie ? cross::Link::pie : cross::Link::static_, "long",
	  {pie ? mp : m, back, gap, far}));
      Result r = this->exec(this->t(), "long");
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ("8 101\n", r.out);
      Host_image img(this->path("long"));
      // Three far destinations: far_fn and near_call from main, back_fn
      // from near_call.
      // far_fn and near_call from main, back_fn from near_call, and
      // the C library's functions from the start files and main.
      if (!pie)
	{
	  ASSERT_EQ(1u, img.sections.count(".branch_lt"));
	  const varn_test::Host_section& brlt = img.sections[".branch_lt"];
	  EXPECT_EQ(1u, brlt.type);
	  EXPECT_EQ(0u, brlt.size % 16);
	  EXPECT_LE(3u * 16, brlt.size);
	  if (abi >= 2)
	    {
	      std::vector<uint64_t> slots;
	      for (uint64_t i = 0; i < brlt.size / 16; ++i)
		slots.push_back(img.get(brlt.offset + 8 * i, 8));
	      // The second half stays zero.
	      EXPECT_EQ(0u, img.get(brlt.offset + brlt.size - 8, 8));
	      for (const char* f : {"far_fn", "near_call", "back_fn"})
		EXPECT_NE(slots.end(), std::find(slots.begin(), slots.end(),
						 img.symbols[f])) << f;
	    }
	}
      else
	{
	  int relative = 0;
	  for (const Rela& x : relocs(img, ".rela.dyn"))
	    relative += x.type == 22;
	  EXPECT_LE(3, relative);
	  EXPECT_EQ(0u, img.sections.count(".branch_lt"));
	}
    }
}

// Two destinations beyond the branch reach: a 32-byte ".branch_lt"
// whose first half holds their addresses, and stubs that load them
// relative to the TOC pointer.
TEST_P(Powerpc64, BranchLookupTableBytes)
{
  NEED_CLANG();
  const int abi = this->abi();
  const std::string near = this->cc(
      this->t(), "near.s",
      asm_fn(abi, ".text", "_start", "\tbl far_a\n\tnop\n\tbl far_b\n"
	     "\tnop\n\tblr\n"));
  const std::string gap = this->cc(
      this->t(), "gap.s",
      "\t.section .text.gap,\"ax\",@progbits\n\t.space 0x2400000\n");
  const std::string far = this->cc(
      this->t(), "far.s",
      asm_fn(abi, ".text.far", "far_a", "\tblr\n")
      + asm_fn(abi, ".text.far", "far_b", "\tblr\n"));
  this->link({"-static", "-o", "b", near, gap, far});
  Host_image img(this->path("b"));
  ASSERT_EQ(1u, img.sections.count(".branch_lt"));
  const varn_test::Host_section& brlt = img.sections[".branch_lt"];
  EXPECT_EQ(32u, brlt.size);
  const uint64_t a = img.get(brlt.offset, 8), b = img.get(brlt.offset + 8, 8);
  EXPECT_EQ(0u, img.get(brlt.offset + 16, 8));
  EXPECT_EQ(0u, img.get(brlt.offset + 24, 8));
  const varn_test::Host_section& text = img.sections[".text"];
  EXPECT_NE(a, b);
  for (uint64_t d : {a, b})
    EXPECT_GT(d, text.addr + 0x2400000);
  if (abi >= 2)
    {
      EXPECT_EQ(img.symbols["far_a"], a);
      EXPECT_EQ(img.symbols["far_b"], b);
    }
  // The first call, at the start of ".text", goes to a stub that loads
  // its slot: addis r11,r2 then ld r12, or ld r12 from r2 directly.
  const uint64_t start = text.addr;
  const uint32_t w = word_at(img, start);
  const uint64_t stub = start + (static_cast<int32_t>(w << 6) >> 6 & ~3);
  const uint64_t off = brlt.addr - (img.sections[".got"].addr + 0x8000);
  const uint32_t first = word_at(img, stub);
  if (((off + 0x8000) >> 16 & 0xffff) != 0)
    EXPECT_EQ(0x3d620000u, first & 0xffff0000);
  else
    EXPECT_EQ(0xe9820000u | uint32_t(off & 0xffff), first);
}

// A function 8 GiB above its caller, placed by a linker script, is
// reached through the branch lookup table, and the program runs.
TEST_P(Powerpc64, FarBranchRuns)
{
  NEED_RUN(this->t());
  const int abi = this->abi();
  // ELFv1 takes the TOC pointer from the entry's descriptor.
  const std::string toc = abi >= 2
    ? "\t.abiversion 2\n\tbcl 20,31,1f\n1:\tmflr 12\n"
      "\taddis 2,12,(.TOC.-1b)@ha\n\taddi 2,2,(.TOC.-1b)@l\n"
    : "";
  const std::string o = this->cc(
      this->t(), "farrun.s",
      asm_fn(abi, ".text", "_start", toc + "\tli 3,1\n\tbl far_fn\n"
	     "\tnop\n\tli 0,1\n\tsc\n")
      + asm_fn(abi, "far", "far_fn", "\taddi 3,3,41\n\tblr\n"));
  this->dir_.write("far.t", sparse_script({{"far", "0x200000000"}}));
  this->link({"-static", "-T", "far.t", "-o", "farrun", o});
  Host_image img(this->path("farrun"));
  EXPECT_EQ(static_cast<uint32_t>(abi), img.flags & 3);
  EXPECT_LE(0x200000000u, img.sections["far"].addr);
  ASSERT_EQ(16u, img.sections[".branch_lt"].size);
  Result r = this->exec(this->t(), "farrun");
  EXPECT_EQ(42, r.status) << r.err;
}

// A program that starts a thread: ELFv1 PLT call stubs then check the
// loaded entry (cmpldi r2,0; bnectr+) before the lazy branch; ELFv2
// stubs never do.
TEST_P(Powerpc64, ThreadStarterRuns)
{
  NEED_RUN(this->t());
  const std::string o = this->cc(
      this->t(), "thr.c",
      "#include <pthread.h>\n#include <stdio.h>\n"
      "static void *work(void *p) { *(int *)p += 5; return p; }\n"
      "int main(void)\n"
      "{\n"
      "  int v = 37; pthread_t t;\n"
      "  if (pthread_create(&t, 0, work, &v) != 0) return 1;\n"
      "  pthread_join(t, 0);\n"
      "  printf(\"%d\\n\", v);\n"
      "  return 0;\n"
      "}\n");
  this->link(cross::link_args(this->t(), cross::Link::dynamic, "thr", {o}));
  Result r = this->exec(this->t(), "thr");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("42\n", r.out);
  // The stubs lie in whichever code section owns the stub table.
  Host_image img(this->path("thr"));
  const std::string& text = img.data;
  bool barrier = false;
  for (size_t i = 0; i + 8 <= text.size(); i += 4)
    barrier |= (img.get_in(text, i, 4) == 0x28220000
		&& img.get_in(text, i + 4, 4) == 0x4ce20420);
  EXPECT_EQ(this->abi() == 1, barrier);
}

// Garbage collection and identical code folding through function
// descriptors keep what the program reaches, and it runs.
TEST_P(Powerpc64, GcAndIcfKeepReachedCode)
{
  NEED_RUN(this->t());
  const std::string o = this->cc(
      this->t(), "gc.cc",
      "#include <cstdio>\n#include <stdexcept>\n"
      "__attribute__((noinline)) int twin_a(int x) { return x * 3 + 1; }\n"
      "__attribute__((noinline)) int twin_b(int x) { return x * 3 + 1; }\n"
      "__attribute__((noinline)) int unused_fn(int x) { return x - 99; }\n"
      "int (*volatile pick)(int) = twin_b;\n"
      "__attribute__((noinline)) void thrower(int n)\n"
      "{ if (n > 0) throw std::runtime_error(\"gone\"); }\n"
      "int main(int argc, char**)\n"
      "{\n"
      "  try { thrower(argc); }\n"
      "  catch (const std::exception& e)\n"
      "  { std::printf(\"%s %d %d\\n\", e.what(), twin_a(argc),"
      " pick(argc + 1)); }\n"
      "  return 0;\n"
      "}\n",
      true, {"-ffunction-sections", "-fdata-sections"});
  std::vector<std::string> args
    = cross::link_args(this->t(), cross::Link::dynamic, "gc", {o}, true);
  args.insert(args.begin(), {"--gc-sections", "--icf=all"});
  this->link(args);
  Result r = this->exec(this->t(), "gc");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("gone 4 7\n", r.out);
  Host_image img(this->path("gc"));
  EXPECT_EQ(0u, img.symbols.count("_Z9unused_fni"));
}

// A program's own IFUNC whose address it takes, exported by -E or
// because a library it links refers to it: the program, the library and
// dlsym see the one address, its PLT entry.
TEST_P(Powerpc64, ExportedOwnIfuncHasOneAddress)
{
  NEED_RUN(this->t());
  this->expect_exported_ifunc_runs(
      this->t(), varn_test::ifunc_lib_c, {"-fPIC"},
      varn_test::ifunc_address_c,
      {{"fexe", cross::Link::dynamic, {"-fno-pic"}, false},
       {"fexe", cross::Link::dynamic, {"-fno-pic", "-DWITH_LIB"}, true}});
}

// A shared library collected with --gc-sections keeps every function
// it exports, with and without a section per function, and a program
// linked against it calls them.
TEST_P(Powerpc64, GcSectionsSharedLibraryKeepsExports)
{
  NEED_RUN(this->t());
  const char* const lib_c =
    "unsigned lf0(unsigned x) { return x * 5; }\n"
    "unsigned lf1(unsigned x) { return lf0(x) + 1; }\n";
  const std::string user = this->cc(
      this->t(), "gcuser.c",
      "#include <stdio.h>\n"
      "unsigned lf0(unsigned); unsigned lf1(unsigned);\n"
      "int main(void) { printf(\"%u %u\\n\", lf1(3), lf0(3)); return 0; }\n");
  for (const char* fs : {"-fno-function-sections", "-ffunction-sections"})
    {
      SCOPED_TRACE(fs);
      const std::string lib = this->cc(this->t(), "gclib.c", lib_c, false,
				       {"-fPIC", fs});
      std::vector<std::string> args = cross::link_args(
	  this->t(), cross::Link::shared, "libgc.so", {lib});
      args.insert(args.begin(), "--gc-sections");
      this->link(args);
      this->link(cross::link_args(this->t(), cross::Link::dynamic, "gcuser",
				  {user, "libgc.so", "-rpath",
				   this->dir_.path()}));
      Result r = this->exec(this->t(), "gcuser");
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ("16 15\n", r.out);
    }
}

// Two wrappers with the same bytes that branch to different functions
// stay apart in every folding pass, also when a call reaches its target
// through a function descriptor; the identical pair folds in the first
// pass and the wrappers of the identical pair in the second.
TEST_P(Powerpc64, IcfKeepsBranchTargetsApart)
{
  NEED_RUN(this->t());
  const std::string o = this->cc(
      this->t(), "wrap.c",
      "#include <stdio.h>\n"
      "#define NI __attribute__((noinline))\n"
      "NI int fa_impl(int x);\n"
      "NI int fb_impl(int x);\n"
      "NI int same_a(int x);\n"
      "NI int same_b(int x);\n"
      "NI int fa(int x) { return fa_impl(x); }\n"
      "NI int fb(int x) { return fb_impl(x); }\n"
      "NI int wa(int x) { return same_a(x); }\n"
      "NI int wb(int x) { return same_b(x); }\n"
      "NI int fa_impl(int x) { return x + 1; }\n"
      "NI int fb_impl(int x) { return x * 5; }\n"
      "NI int same_a(int x) { return x * 3 + 7; }\n"
      "NI int same_b(int x) { return x * 3 + 7; }\n"
      "int main(int argc, char **argv)\n"
      "{\n"
      "  printf(\"%d %d %d %d\\n\", fa(argc + 1), fb(argc + 1), wa(argc),"
      " wb(argc + 1));\n"
      "  return 0;\n"
      "}\n",
      false, {"-ffunction-sections"});
  for (const char* mode : {"--icf=all", "--icf=safe"})
    {
      SCOPED_TRACE(mode);
      const std::string out = std::string("wrap") + (mode + 6);
      std::vector<std::string> args
	= cross::link_args(this->t(), cross::Link::dynamic, out, {o});
      args.insert(args.begin(), {mode, "--print-icf-sections"});
      Result r = this->run(args);
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ(std::string::npos, r.err.find("'.text.fa'")) << r.err;
      EXPECT_EQ(std::string::npos, r.err.find("'.text.fb'")) << r.err;
      EXPECT_NE(std::string::npos,
		r.err.find("ICF folding section '.text.same_b' in file "
			   "'wrap.c.o'into '.text.same_a'")) << r.err;
      EXPECT_NE(std::string::npos,
		r.err.find("ICF folding section '.text.wb' in file "
			   "'wrap.c.o'into '.text.wa'")) << r.err;
      Result p = this->exec(this->t(), out);
      EXPECT_EQ(0, p.status) << p.err;
      EXPECT_EQ("3 10 10 13\n", p.out);
    }
}

// A compression library's checksums and coders, folded in both modes,
// print the known check values and round trip through their CRC-32 and
// Adler-32 trailers; a second pass runs, the identical pair folds, and
// no checksum entry folds into another.
TEST_P(Powerpc64, IcfCompressionCodeRuns)
{
  NEED_RUN(this->t());
  this->dir_.write("z.h", varn_test::compress_h);
  std::vector<std::string> objs;
  for (const auto& src : {std::make_pair("sums.c", varn_test::compress_sums_c),
			  std::make_pair("lz.c", varn_test::compress_lz_c),
			  std::make_pair("main.c", varn_test::compress_main_c)})
    objs.push_back(this->cc(this->t(), src.first, src.second, false,
			    {"-ffunction-sections"}));
  for (const char* mode : {"", "--icf=all", "--icf=safe"})
    {
      SCOPED_TRACE(mode);
      const std::string m = mode;
      const std::string out = "z" + (m.empty() ? "" : m.substr(6));
      std::vector<std::string> args
	= cross::link_args(this->t(), cross::Link::dynamic, out, objs);
      if (!m.empty())
	args.insert(args.begin(), {mode, "--print-icf-sections"});
      Result r = this->run(args);
      ASSERT_EQ(0, r.status) << r.err;
      if (!m.empty())
	{
	  EXPECT_NE(std::string::npos, r.err.find("after 2 iteration(s)"))
	    << r.err;
	  EXPECT_NE(std::string::npos,
		    r.err.find("ICF folding section '.text.zl_bound' in file "
			       "'lz.c.o'into '.text.gz_bound'")) << r.err;
	  for (const char* entry : {"crc32", "crc32c", "adler32"})
	    EXPECT_EQ(std::string::npos,
		      r.err.find(std::string("'.text.") + entry + "'"))
	      << entry << "\n" << r.err;
	}
      Result p = this->exec(this->t(), out);
      EXPECT_EQ(0, p.status) << p.err;
      EXPECT_EQ(varn_test::compress_expected, p.out);
    }
}

INSTANTIATE_TEST_SUITE_P(Abis, Powerpc64, ::testing::ValuesIn(abis),
			 [](const ::testing::TestParamInfo<const char*>& i)
			 { return std::string(i.param); });

// Links of builder objects, checked by their bytes and reports.
class Powerpc64_bytes : public varn_test::Cross_program_test
{
 protected:
  Powerpc64_bytes()
    : Cross_program_test("varn-powerpc64-bytes")
  { }

  // An object of the builder's description with a 64-bit PowerPC header
  // of ABI version ABI (big-endian for version 1).
  std::string
  object(const std::string& name, const std::string& body, int abi,
	 bool big_endian)
  {
    const std::string obj = name + ".o";
    EXPECT_TRUE(korvo_test::write_elf_object(
	this->path(obj),
	std::string("class 64\ndata ") + (big_endian ? "msb" : "lsb")
	+ "\nmachine 21\nflags " + std::to_string(abi) + "\n" + body));
    return obj;
  }

  // The builder's hex of instruction WORDS in the byte order.
  static std::string
  hex(bool big_endian, const std::vector<uint32_t>& words)
  {
    std::string out;
    char buf[16];
    for (uint32_t w : words)
      {
	if (!big_endian)
	  w = __builtin_bswap32(w);
	snprintf(buf, sizeof buf, "%08x", w);
	out += buf;
      }
    return out;
  }

  // The destination of the branch at ADDR.
  static uint64_t
  branch_dest(const Host_image& img, uint64_t addr)
  {
    const uint32_t w = word_at(img, addr);
    return addr + (static_cast<int32_t>(w << 6) >> 6 & ~3);
  }

  // The relocations of a general- (GD) or local-dynamic call sequence at
  // OFF of ".text" for SYM: the GOT pair's high and low halves (at the
  // halfword, H bytes into the instruction), the marker and the call.
  static std::string
  tls_call_relocs(unsigned off, unsigned h, const std::string& sym,
		  bool gd)
  {
    auto at = [&](unsigned o) { return std::to_string(off + o); };
    return ("reloc .text " + at(h) + " " + sym + (gd ? " 82\n" : " 86\n")
	    + "reloc .text " + at(4 + h) + " " + sym
	    + (gd ? " 80\n" : " 84\n")
	    + "reloc .text " + at(8) + " " + sym + (gd ? " 107\n" : " 108\n")
	    + "reloc .text " + at(8) + " __tls_get_addr 10\n");
  }

  // An FDE of IMG's ".eh_frame": its code range and call-frame
  // instructions (augmentation data skipped).
  struct Fde
  {
    uint64_t begin = 0, range = 0;
    std::string insns;
  };

  static std::vector<Fde>
  fdes(const Host_image& img)
  {
    std::vector<Fde> v;
    auto p = img.sections.find(".eh_frame");
    if (p == img.sections.end())
      return v;
    const varn_test::Host_section& eh = p->second;
    for (uint64_t o = 0; o + 8 <= eh.size;)
      {
	const uint64_t len = img.get(eh.offset + o, 4);
	if (len == 0)
	  break;
	if (img.get(eh.offset + o + 4, 4) != 0)
	  {
	    // pc-relative signed 4-byte pointers, as the linker's CIEs say.
	    Fde f;
	    const uint64_t at = eh.offset + o + 8;
	    f.begin = (eh.addr + o + 8
		       + static_cast<int32_t>(img.get(at, 4)));
	    f.range = img.get(at + 4, 4);
	    const uint64_t aug = static_cast<unsigned char>(img.data[at + 8]);
	    f.insns = img.data.substr(at + 9 + aug, len - 13 - aug);
	    v.push_back(f);
	  }
	o += 4 + len;
      }
    return v;
  }

  // A symbol of IMG's TABLE (".symtab" or ".dynsym"): value, size,
  // st_info and st_other.
  struct Sym
  {
    uint64_t value = 0, size = 0;
    unsigned info = 0, other = 0;
    bool found = false;
  };

  static Sym
  symbol(const Host_image& img, const std::string& name,
	 const std::string& table = ".symtab")
  {
    Sym r;
    auto p = img.sections.find(table);
    auto q = img.sections.find(table == ".symtab" ? ".strtab" : ".dynstr");
    if (p == img.sections.end() || q == img.sections.end())
      return r;
    const varn_test::Host_section& st = p->second;
    const uint64_t names = q->second.offset;
    for (uint64_t o = 24; o + 24 <= st.size; o += 24)
      if (name == img.data.c_str() + names + img.get(st.offset + o, 4))
	{
	  r.info = static_cast<unsigned char>(img.data[st.offset + o + 4]);
	  r.other = static_cast<unsigned char>(img.data[st.offset + o + 5]);
	  r.value = img.get(st.offset + o + 8, 8);
	  r.size = img.get(st.offset + o + 16, 8);
	  r.found = true;
	}
    return r;
  }
};

// A freestanding big-endian ELFv2 program: its start code sets up the
// TOC pointer, the C code reaches data through the TOC and calls through
// a pointer.
TEST_F(Powerpc64_bytes, FreestandingElfv2BigEndianRuns)
{
  const cross::Target& t = *cross::find("ppc64");
  NEED_RUN(t);
  const std::vector<std::string> v2 = {"-mabi=elfv2", "-ffreestanding"};
  const std::string start = this->cc(
      t, "start.s",
      "\t.text\n\t.globl _start\n\t.type _start,@function\n"
      "_start:\tbcl 20,31,1f\n1:\tmflr 12\n"
      "\taddis 2,12,(.TOC.-1b)@ha\n\taddi 2,2,(.TOC.-1b)@l\n"
      "\tstdu 1,-64(1)\n\tbl main\n\tnop\n\tli 0,1\n\tsc\n",
      false, v2);
  const std::string main = this->cc(
      t, "fs.c",
      "static int table[] = { 3, 5, 7 };\n"
      "int *ptr = &table[2];\n"
      "__attribute__((noinline)) int scale(int x) { return x * 6; }\n"
      "int (*volatile fp)(int) = scale;\n"
      "int main(void) { return fp(*ptr) + table[0] - 3; }\n",
      false, v2);
  this->link({"-static", "-o", "fs", start, main});
  Host_image img(this->path("fs"));
  EXPECT_EQ(2u, img.flags & 3);
  EXPECT_TRUE(img.big_endian);
  Result r = this->exec(t, "fs");
  EXPECT_EQ(42, r.status) << r.err;
}

// The save and restore routines of the names a link references: only
// from the first referenced register on, falling through into the tail;
// the split restore ranges end register 29 with its own tail.
TEST_F(Powerpc64_bytes, SaveRestoreRoutines)
{
  const struct
  {
    const char* name;
    std::vector<uint32_t> words;
  } cases[] = {
    {"_restgpr0_30",
     {0xebc1fff0, 0xe8010010, 0xebe1fff8, 0x7c0803a6, 0x4e800020}},
    {"_restgpr0_29",
     {0xe8010010, 0xeba1ffe8, 0x7c0803a6, 0xebc1fff0, 0xebe1fff8,
      0x4e800020}},
    {"_savegpr0_14",
     {0xf9c1ff70, 0xf9e1ff78, 0xfa01ff80, 0xfa21ff88, 0xfa41ff90,
      0xfa61ff98, 0xfa81ffa0, 0xfaa1ffa8, 0xfac1ffb0, 0xfae1ffb8,
      0xfb01ffc0, 0xfb21ffc8, 0xfb41ffd0, 0xfb61ffd8, 0xfb81ffe0,
      0xfba1ffe8, 0xfbc1fff0, 0xfbe1fff8, 0xf8010010, 0x4e800020}},
    {"_savevr_30", {0x3980ffe0, 0x7fcc01ce, 0x3980fff0, 0x7fec01ce,
		    0x4e800020}},
  };
  for (const auto& c : cases)
    for (bool be : {true, false})
      {
	SCOPED_TRACE(std::string(c.name) + (be ? " be" : " le"));
	const std::string o = this->object(
	    "sr",
	    "section .text progbits flags=ax align=4 hex="
	    + hex(be, {0x48000001}) + "\n"
	    "symbol _start section=.text bind=global type=func\n"
	    "symbol " + std::string(c.name) + " bind=global\n"
	    "reloc .text 0 " + c.name + " 10\n", be ? 1 : 2, be);
	this->link({"-o", "sr", o});
	Host_image img(this->path("sr"));
	const uint64_t at = img.symbols[c.name];
	ASSERT_NE(0u, at);
	EXPECT_EQ(at, branch_dest(img, img.symbols["_start"]));
	for (size_t i = 0; i < c.words.size(); ++i)
	  EXPECT_EQ(c.words[i], word_at(img, at + 4 * i)) << i;
      }
}

// The save and restore routines' symbols: hidden functions sized
// by their entry or, for the last register of a range, their tail. One
// referenced name writes only its run; all of them write 872 bytes.
TEST_F(Powerpc64_bytes, SaveRestoreSymbols)
{
  const struct
  {
    const char* prefix;
    int first, last;
  } ranges[] = {
    {"_savegpr0_", 14, 31}, {"_restgpr0_", 14, 31}, {"_savegpr1_", 14, 31},
    {"_restgpr1_", 14, 31}, {"_savefpr_", 14, 31}, {"_restfpr_", 14, 31},
    {"._savef", 14, 31}, {"._restf", 14, 31}, {"_savevr_", 20, 31},
    {"_restvr_", 20, 31},
  };
  std::string all;
  for (const auto& r : ranges)
    for (int i = r.first; i <= r.last; ++i)
      all += "symbol " + std::string(r.prefix) + std::to_string(i)
	+ " bind=global\n";
  const std::string start = "section .text progbits flags=ax align=4 "
			    "hex=4e800020\n"
			    "symbol _start section=.text bind=global "
			    "type=func\n";
  for (bool alone : {true, false})
    {
      SCOPED_TRACE(alone ? "alone" : "all");
      this->link({"-o", "srs",
		  this->object("srs", start + (alone ? "symbol _restgpr0_30 "
					       "bind=global\n" : all),
			       1, true)});
      Host_image img(this->path("srs"));
      const varn_test::Host_section& text = img.sections[".text"];
      const uint64_t base = text.addr + 4;
      EXPECT_EQ(4u + (alone ? 20 : 872), text.size);
      const Sym r30 = symbol(img, "_restgpr0_30");
      // A hidden function, which the output keeps local.
      EXPECT_EQ(2u, r30.info & 0xf);
      EXPECT_EQ(2u, r30.other);
      EXPECT_EQ(4u, r30.size);
      if (alone)
	{
	  EXPECT_EQ(base, r30.value);
	  EXPECT_FALSE(symbol(img, "_restgpr0_31").found);
	  continue;
	}
      const struct
      {
	const char* name;
	uint64_t size;
      } sizes[] = {
	{"_savegpr0_14", 4}, {"_savegpr0_31", 12}, {"_restgpr0_29", 24},
	{"_restgpr0_31", 16}, {"_restfpr_29", 24}, {"._restf31", 8},
	{"_savevr_20", 8}, {"_restvr_31", 12},
      };
      for (const auto& z : sizes)
	EXPECT_EQ(z.size, symbol(img, z.name).size) << z.name;
      EXPECT_EQ(base, symbol(img, "_savegpr0_14").value);
      // Each routine follows the one before; the last ends the data.
      uint64_t at = base;
      for (const auto& r : ranges)
	for (int i = r.first; i <= r.last; ++i)
	  {
	    const std::string n = r.prefix + std::to_string(i);
	    const Sym y = symbol(img, n);
	    EXPECT_EQ(at, y.value) << n;
	    at = y.value + y.size;
	  }
      EXPECT_EQ(base + 872, at);
    }
}

// --stub-group-size splits the code into groups that each get their own
// stub table: calls to one library function from sections 0x100 bytes
// apart reach one PLT call stub by default, and stubs of their own
// groups with a group size of 0x180. A section larger than the group
// size is warned about.
TEST_F(Powerpc64_bytes, StubGroupSize)
{
  for (int abi : {1, 2})
    {
      SCOPED_TRACE(abi);
      const bool be = abi == 1;
      this->link({"-shared", "-o", "libs.so",
		  this->object("libs", "section .text progbits flags=ax "
			       "align=4 hex=" + hex(be, {0x4e800020}) + "\n"
			       "symbol f section=.text bind=global type=func\n",
			       abi, be)});
      std::vector<uint32_t> sec(0x40, 0x60000000);
      sec[0] = 0x48000001;
      sec.back() = 0x4e800020;
      std::string body;
      for (const char* n : {"a", "b", "c"})
	body += std::string("section .text.") + n + " progbits flags=ax "
	  "align=4 hex=" + hex(be, sec) + "\nreloc .text." + n + " 0 f 10\n"
	  "symbol s" + n + " section=.text." + n + " bind=global\n";
      const std::string o = this->object(
	  "grp", body + "symbol _start section=.text.a bind=global "
	  "type=func\nsymbol f bind=global\n", abi, be);
      for (const char* size : {"1", "0x180"})
	{
	  SCOPED_TRACE(size);
	  this->link({std::string("--stub-group-size=") + size, "-o", "grp",
		      "--dynamic-linker", "/lib/ld", o, "libs.so"});
	  Host_image img(this->path("grp"));
	  std::vector<uint64_t> stubs;
	  for (const char* n : {"sa", "sb", "sc"})
	    stubs.push_back(branch_dest(img, img.symbols[n]));
	  if (size[0] == '1')
	    EXPECT_TRUE(stubs[0] == stubs[1] && stubs[1] == stubs[2]);
	  else
	    {
	      // Two groups: the top two sections, whose table follows the
	      // middle one, and the lowest, with its own table.
	      EXPECT_EQ(stubs[1], stubs[2]);
	      EXPECT_NE(stubs[0], stubs[1]);
	      EXPECT_GT(stubs[1], img.symbols["sb"]);
	      EXPECT_LT(stubs[1], img.symbols["sc"]);
	      EXPECT_GT(stubs[0], img.symbols["sa"]);
	      EXPECT_LT(stubs[0], img.symbols["sb"]);
	    }
	}
      Result r = this->run({"--stub-group-size=0x80", "-o", "grp",
			    "--dynamic-linker", "/lib/ld", o, "libs.so"});
      EXPECT_EQ(0, r.status) << r.err;
      for (const char* n : {"a", "b", "c"})
	EXPECT_NE(std::string::npos,
		  r.err.find(std::string("grp.o:.text.") + n
			     + " exceeds group size")) << r.err;
    }
}

// Calls of three shared-library functions: PLT call stubs of each ABI,
// the TOC restore after each call, the PLT entries' offsets and the
// glink resolver and branch table that DT_PPC64_GLINK names.
TEST_F(Powerpc64_bytes, PltStubsAndGlink)
{
  // A TOC of TOC_SIZE bytes in the program puts the PLT entries past
  // the 16-bit reach of the TOC pointer: stubs with a high part, and on
  // ELFv1 a first entry whose TOC word lies across a 64 KiB line.
  const struct
  {
    int abi;
    bool be;
    std::vector<std::string> options;
    unsigned toc_size;
  } cases[] = {
    {2, false, {}, 0},
    {1, true, {}, 0},
    {1, true, {"--plt-static-chain"}, 0},
    {1, true, {"--plt-thread-safe"}, 0},
    {2, true, {"--plt-align=6"}, 0},
    {1, true, {"--plt-align=5"}, 0},
    {2, false, {}, 65496},
    {1, true, {}, 65496},
    {1, true, {"--plt-static-chain"}, 65488},
  };
  for (const auto& c : cases)
    {
      SCOPED_TRACE(std::to_string(c.abi) + (c.options.empty() ? ""
					    : " " + c.options[0])
		   + " toc " + std::to_string(c.toc_size));
      std::string lib_body
	= "section .text progbits flags=ax align=4 hex="
	  + hex(c.be, {0x4e800020, 0x4e800020, 0x4e800020}) + "\n";
      for (int i = 0; i < 3; ++i)
	lib_body += "symbol f" + std::to_string(i) + " section=.text "
	  "bind=global type=func value=" + std::to_string(4 * i) + "\n";
      this->link({"-shared", "-o", "libf.so",
		  this->object("lib", lib_body, c.abi, c.be)});
      std::string body = "section .text progbits flags=ax align=4 hex=";
      // Three calls, each followed by a nop or a cror.
      body += hex(c.be, {0x48000001, 0x60000000, 0x48000001, 0x4def7b82,
			 0x48000001, 0x4ffffb82}) + "\n";
      if (c.toc_size != 0)
	body += "section .toc progbits flags=wa align=8 hex="
	  + std::string(2 * c.toc_size, '0') + "\n";
      body += "symbol _start section=.text bind=global type=func\n";
      for (int i = 0; i < 3; ++i)
	body += "symbol f" + std::to_string(i) + " bind=global\n"
	  "reloc .text " + std::to_string(8 * i) + " f" + std::to_string(i)
	  + " 10\n";
      std::vector<std::string> args = c.options;
      args.insert(args.end(), {"-o", "p", "--dynamic-linker", "/lib/ld",
			       this->object("call", body, c.abi, c.be),
			       "libf.so"});
      this->link(args);
      Host_image img(this->path("p"));
      EXPECT_EQ(static_cast<uint32_t>(c.abi), img.flags & 3);
      const uint64_t start = img.symbols["_start"];
      const uint32_t restore = c.abi == 1 ? 0xe8410028 : 0xe8410018;
      const uint64_t plt = img.sections[".plt"].addr;
      const uint64_t toc = img.sections[".got"].addr + 0x8000;
      const unsigned first = c.abi == 1 ? 24 : 16, ent = c.abi == 1 ? 24 : 8;
      EXPECT_EQ(first + 3 * ent, img.sections[".plt"].size);
      EXPECT_EQ(8u, img.sections[".plt"].type);
      const uint64_t glink = dynamic_tag(img, 0x70000000) - 32;
      const bool ts = c.abi == 1 && c.options.size() == 1
		      && c.options[0] == "--plt-thread-safe";
      const bool sc = c.options.size() == 1
		      && c.options[0] == "--plt-static-chain";
      std::vector<uint64_t> stubs;
      bool crossed = false;
      for (int i = 0; i < 3; ++i)
	{
	  EXPECT_EQ(restore, word_at(img, start + 8 * i + 4)) << i;
	  const uint64_t stub = branch_dest(img, start + 8 * i);
	  stubs.push_back(stub);
	  // Every stub is one of the stubs of a PLT entry of this link.
	  const uint64_t off = plt + first + ent * i - toc;
	  auto ha = [](uint64_t x) { return ((x + 0x8000) >> 16) & 0xffff; };
	  std::vector<uint32_t> want;
	  if (c.abi == 2)
	    {
	      want.push_back(0xf8410018);
	      if (ha(off) != 0)
		want.push_back(0x3d620000 | ha(off));
	      want.push_back((ha(off) != 0 ? 0xe98b0000 : 0xe9820000)
			     | (off & 0xffff));
	      want.insert(want.end(), {0x7d8903a6, 0x4e800420});
	    }
	  else
	    {
	      auto lo = [](uint64_t x) { return uint32_t(x & 0xffff); };
	      const bool cross = ha(off + 8 + 8 * sc) != ha(off);
	      crossed |= cross;
	      const uint32_t d8 = cross ? 8 : lo(off + 8);
	      const uint32_t d16 = cross ? 16 : lo(off + 16);
	      want.push_back(0xf8410028);
	      if (ha(off) != 0)
		{
		  want.push_back(0x3d620000 | ha(off));
		  want.push_back(0xe98b0000 | lo(off));
		  if (cross)
		    want.push_back(0x396b0000 | lo(off));
		  want.push_back(0x7d8903a6);
		  want.push_back(0xe84b0000 | d8);
		  if (sc)
		    want.push_back(0xe96b0000 | d16);
		}
	      else
		{
		  want.push_back(0xe9820000 | lo(off));
		  if (cross)
		    want.push_back(0x38420000 | lo(off));
		  want.push_back(0x7d8903a6);
		  if (sc)
		    want.push_back(0xe9620000 | d16);
		  want.push_back(0xe8420000 | d8);
		}
	      if (ts)
		{
		  const uint64_t b_at = stub + 4 * want.size() + 8;
		  const uint64_t slot = glink + 64 + 8 * i;
		  want.insert(want.end(),
			      {0x28220000, 0x4ce20420,
			       0x48000000u | uint32_t((slot - b_at)
						      & 0x3fffffc)});
		}
	      else
		want.push_back(0x4e800420);
	    }
	  for (size_t k = 0; k < want.size(); ++k)
	    EXPECT_EQ(want[k], word_at(img, stub + 4 * k)) << i << " " << k;
	}
      EXPECT_EQ(c.toc_size != 0 && c.abi == 1, crossed);
      std::sort(stubs.begin(), stubs.end());
      if (c.options.size() == 1 && c.options[0].rfind("--plt-align=", 0) == 0)
	{
	  const uint64_t align = 1u << (c.options[0].back() - '0');
	  for (uint64_t st : stubs)
	    EXPECT_EQ(0u, st % align);
	}
      else
	EXPECT_EQ(0u, stubs[0] % 32);
      // The glink code ends .text: the 64-byte resolver and the branch
      // table of 3 entries, rounded up to 16 bytes.
      const varn_test::Host_section& text_sec = img.sections[".text"];
      EXPECT_EQ(glink + (c.abi == 1 ? 96 : 80),
		text_sec.addr + text_sec.size);
      // The resolver's first words and the branch table.
      EXPECT_EQ(plt - (glink + 16), img.get_in(img.bytes_at(glink, 8), 0, 8));
      EXPECT_EQ(c.abi == 1 ? 0x7d8802a6u : 0x7c0802a6u,
		word_at(img, glink + 8));
      EXPECT_EQ(0x429f0005u, word_at(img, glink + 12));
      uint64_t pos = 64;
      for (uint32_t i = 0; i < 3; ++i)
	{
	  if (c.abi == 1)
	    {
	      EXPECT_EQ(0x38000000u + i, word_at(img, glink + pos));
	      pos += 4;
	    }
	  EXPECT_EQ(0x48000000u | uint32_t((8 - pos) & 0x3fffffc),
		    word_at(img, glink + pos)) << i;
	  pos += 4;
	}
      // Unwind information: the glink code from the resolver's first
      // instruction on, LR saved in r12 (ELFv1) or r0 (ELFv2) after 4
      // bytes and restored 16 bytes later; the stubs from the first on.
      const std::vector<Fde> f = fdes(img);
      auto find = [&](uint64_t begin)
      {
	for (const Fde& x : f)
	  if (x.begin == begin)
	    return x;
	return Fde();
      };
      const Fde g = find(glink + 8);
      EXPECT_EQ(text_sec.addr + text_sec.size - (glink + 8), g.range);
      EXPECT_EQ(std::string(c.abi == 1 ? "4109410c440641" : "41094100440641"),
		varn_test::hex_of(g.insns.substr(0, 7)));
      const Fde st = find(stubs[0]);
      EXPECT_LT(stubs[2], st.begin + st.range);
    }
}

// A thread-safe ELFv1 stub whose lazy glink entry lies beyond the branch
// reach (the caller's section placed 8 GiB above ".text") orders its
// loads by a dependency (xor and add) and ends in bctr.
TEST_F(Powerpc64_bytes, ThreadSafeStubFarFromGlink)
{
  this->link({"-shared", "-o", "libt.so",
	      this->object("lib", "section .text progbits flags=ax align=4 "
			   "hex=4e800020\n"
			   "symbol f section=.text bind=global type=func\n",
			   1, true)});
  const std::string o = this->object(
      "tsf",
      "section .text progbits flags=ax align=4 hex=4e800020\n"
      "section far progbits flags=ax align=4 hex=480000016000000060000000\n"
      "symbol _start section=.text bind=global type=func\n"
      "symbol caller section=far bind=global type=func\n"
      "symbol f bind=global\n"
      "reloc far 0 f 10\n", 1, true);
  this->dir_.write("tsf.t", sparse_script({{".plt", "."},
					   {"far", "0x200000000"}}));
  // The stubs 8 GiB away are beyond the reach of unwind data.
  this->link({"--plt-thread-safe", "--no-ld-generated-unwind-info", "-T",
	      "tsf.t", "-o", "tsf", "--dynamic-linker", "/lib/ld", o,
	      "libt.so"});
  Host_image img(this->path("tsf"));
  const uint64_t caller = img.symbols["caller"];
  EXPECT_EQ(0x200000000u, caller);
  EXPECT_EQ(0xe8410028u, word_at(img, caller + 4));
  const uint64_t stub = branch_dest(img, caller);
  const uint64_t off = (img.sections[".plt"].addr + 24
			- (img.sections[".got"].addr + 0x8000));
  const uint32_t ha = ((off + 0x8000) >> 16) & 0xffff;
  const uint32_t lo = off & 0xffff, lo8 = (off + 8) & 0xffff;
  ASSERT_EQ(ha, ((off + 8 + 0x8000) >> 16) & 0xffff);
  std::vector<uint32_t> want;
  if (ha != 0)
    want = {0xf8410028, 0x3d620000 | ha, 0xe98b0000 | lo, 0x7d8903a6,
	    0x7d826278, 0x7d6b1214, 0xe84b0000 | lo8, 0x4e800420};
  else
    want = {0xf8410028, 0xe9820000 | lo, 0x7d8903a6, 0x7d8b6278,
	    0x7c425a14, 0xe8420000 | lo8, 0x4e800420};
  for (size_t k = 0; k < want.size(); ++k)
    EXPECT_EQ(want[k], word_at(img, stub + 4 * k)) << k;
}

// An ELFv1 glink branch table of 32769 entries: the last index no longer
// fits li, so its slot loads it with lis/ori and the table grows by 4
// bytes.
TEST_F(Powerpc64_bytes, GlinkPastIndex0x7fff)
{
  const int n = 32769;
  std::string lib = "section .text progbits flags=ax align=4 hex="
		    + hex(true, std::vector<uint32_t>(n, 0x4e800020)) + "\n";
  std::string call = "section .text progbits flags=ax align=4 hex=";
  std::vector<uint32_t> calls;
  for (int i = 0; i < n; ++i)
    calls.insert(calls.end(), {0x48000001, 0x60000000});
  call += hex(true, calls) + "\nsymbol _start section=.text bind=global\n";
  for (int i = 0; i < n; ++i)
    {
      const std::string f = "f" + std::to_string(i);
      lib += "symbol " + f + " section=.text bind=global type=func value="
	+ std::to_string(4 * i) + "\n";
      call += "symbol " + f + " bind=global\nreloc .text "
	+ std::to_string(8 * i) + " " + f + " 10\n";
    }
  this->link({"-shared", "-o", "libn.so",
	      this->object("libn", lib, 1, true)});
  this->link({"-o", "n", "--dynamic-linker", "/lib/ld",
	      this->object("calln", call, 1, true), "libn.so"});
  Host_image img(this->path("n"));
  const uint64_t glink = dynamic_tag(img, 0x70000000) - 32;
  // Index 0x7fff: li r0,0x7fff; index 0x8000: lis r0,0; ori r0,r0,0x8000.
  const uint64_t last_li = glink + 64 + 8 * 0x7fff;
  EXPECT_EQ(0x38007fffu, word_at(img, last_li));
  const uint64_t p = glink + 64 + 8 * 0x8000;
  EXPECT_EQ(0x3c000000u, word_at(img, p));
  EXPECT_EQ(0x60008000u, word_at(img, p + 4));
  EXPECT_EQ(0x48000000u | uint32_t((8 - (p + 8 - glink)) & 0x3fffffc),
	    word_at(img, p + 8));
  // The glink code is the last of .text: 64 + 8 * 32769 + 4 bytes,
  // rounded up to 16.
  const varn_test::Host_section& text = img.sections[".text"];
  EXPECT_EQ(text.addr + text.size, glink + ((64 + 8 * n + 4 + 15) & ~15));
}

// ELFv2 local entry points: a branch to a function whose st_other field
// is 3 enters 8 bytes on; field 1 enters at the function; a data
// reference to a shared-library function from a position-dependent
// program goes to a global entry stub in the glink code, which is also
// the symbol's dynamic value.
TEST_F(Powerpc64_bytes, Elfv2EntryPoints)
{
  this->link({"-shared", "-o", "libg.so",
	      this->object("lib", "section .text progbits flags=ax align=4 "
			   "hex=" + hex(false, {0x4e800020}) + "\n"
			   "symbol g section=.text bind=global type=func\n",
			   2, false)});
  const std::string o = this->object(
      "ent",
      "section .text progbits flags=ax align=16 hex="
      + hex(false, {0x48000001, 0x48000001, 0x60000000, 0x4e800020,
		    0x4e800020, 0x4e800020, 0x4e800020, 0x4e800020}) + "\n"
      "section .data progbits flags=wa align=8 hex=0000000000000000\n"
      "symbol f3 section=.text value=16 type=func other=0x60 bind=local\n"
      "symbol f1 section=.text value=20 type=func other=0x20\n"
      "symbol _start section=.text bind=global type=func\n"
      "symbol g bind=global type=func\n"
      "reloc .text 0 f3 10\n"
      "reloc .text 4 f1 10\n"
      "reloc .data 0 g 38\n", 2, false);
  this->link({"-o", "e", "--dynamic-linker", "/lib/ld", o, "libg.so"});
  Host_image img(this->path("e"));
  const uint64_t start = img.symbols["_start"];
  EXPECT_EQ(start + 16 + 8, branch_dest(img, start));
  EXPECT_EQ(start + 20, branch_dest(img, start + 4));
  // The data word holds the global entry stub: addis r12,r12; ld r12;
  // mtctr r12; bctr, at a 16-byte boundary after the branch table.
  const uint64_t ge = img.get(img.sections[".data"].offset, 8);
  EXPECT_EQ(0u, ge % 16);
  const uint64_t glink = dynamic_tag(img, 0x70000000) - 32;
  EXPECT_EQ(glink + 64 + 16, ge);
  const uint64_t e = img.sections[".plt"].addr + 16 - ge;
  EXPECT_EQ(0x3d8c0000u | uint32_t(((e + 0x8000) >> 16) & 0xffff),
	    word_at(img, ge));
  EXPECT_EQ(0xe98c0000u | uint32_t(e & 0xffff), word_at(img, ge + 4));
  EXPECT_EQ(0x7d8903a6u, word_at(img, ge + 8));
  EXPECT_EQ(0x4e800420u, word_at(img, ge + 12));
  // The dynamic symbol's value is the stub, for pointer equality.
  EXPECT_EQ(ge, symbol(img, "g", ".dynsym").value);
}

// The 16-bit parts of a 64-bit address: HIGH, HIGHER and HIGHEST, and
// their adjusted forms, which carry the sign of the part below.
TEST_F(Powerpc64_bytes, AddressHighParts)
{
  for (bool be : {true, false})
    {
      SCOPED_TRACE(be ? "be" : "le");
      const std::string o = this->object(
	  "hi",
	  "section .text progbits flags=ax align=4 hex="
	  + hex(be, {0x4e800020}) + "\n"
	  "section .data progbits flags=wa align=8 "
	  "hex=00000000000000000000000000000000\n"
	  "symbol _start section=.text bind=global type=func\n"
	  "symbol big section=abs value=0x123456789abcdef0\n"
	  "symbol carry section=abs value=0xffff8000\n"
	  "reloc .data 0 big 39\nreloc .data 2 big 40\n"
	  "reloc .data 4 big 41\nreloc .data 6 big 42\n"
	  "reloc .data 8 big 110\nreloc .data 10 big 111\n"
	  "reloc .data 12 carry 40\nreloc .data 14 carry 39\n",
	  be ? 1 : 2, be);
      this->link({"-o", "hi", o});
      Host_image img(this->path("hi"));
      const uint64_t d = img.sections[".data"].offset;
      const uint64_t want[] = {0x5678, 0x5678, 0x1234, 0x1234, 0x9abc,
			       0x9abd, 0x0001, 0x0000};
      for (int i = 0; i < 8; ++i)
	EXPECT_EQ(want[i], img.get(d + 2 * i, 2)) << i;
    }
}

// A text relocation against a section symbol in a shared library names
// no symbol: its addend holds the section's address.
TEST_F(Powerpc64_bytes, SectionSymbolTextRelocation)
{
  for (bool be : {true, false})
    {
      SCOPED_TRACE(be ? "be" : "le");
      const std::string o = this->object(
	  "sec",
	  "section .text progbits flags=ax align=4 hex="
	  + hex(be, {0x3c600000, 0x4e800020}) + "\n"
	  "section .data progbits flags=wa align=8 "
	  "hex=00000000000000000000000000000000\n"
	  "symbol .data bind=local type=section section=.data\n"
	  "reloc .text 2 .data 6 8\n",
	  be ? 1 : 2, be);
      this->link({"-shared", "-o", "sec.so", o});
      Host_image img(this->path("sec.so"));
      int found = 0;
      for (const Rela& x : relocs(img, ".rela.dyn"))
	if (x.type == 6)
	  {
	    ++found;
	    EXPECT_EQ(0u, x.sym);
	    EXPECT_EQ(int64_t(img.sections[".data"].addr + 8), x.addend);
	    EXPECT_EQ(img.sections[".text"].addr + 2, x.offset);
	  }
      EXPECT_EQ(1, found);
    }
}

// The TOC: ".toc" sections join ".got"; with --toc-optimize an addis
// from r2 whose value fits becomes a nop and the load takes r2 as its
// base; an addis from another register is reported.
TEST_F(Powerpc64_bytes, TocOptimize)
{
  for (bool be : {true, false})
    {
      SCOPED_TRACE(be ? "be" : "le");
      const std::string o = this->object(
	  "toc",
	  "section .text progbits flags=ax align=4 hex="
	  + hex(be, {0x3d220000, 0xe9290000, 0x3d220000, 0x39290000,
		     0x4e800020}) + "\n"
	  "section .toc progbits flags=wa align=8 "
	  "hex=00000000000000000000000000000000\n"
	  "symbol _start section=.text bind=global type=func\n"
	  "symbol t section=.toc value=8\n"
	  "reloc .text " + std::to_string(be ? 2 : 0) + " t 50\n"
	  "reloc .text " + std::to_string(be ? 6 : 4) + " t 64\n"
	  "reloc .text " + std::to_string(be ? 10 : 8) + " t 50\n"
	  "reloc .text " + std::to_string(be ? 14 : 12) + " t 48\n",
	  be ? 1 : 2, be);
      for (bool opt : {true, false})
	{
	  std::vector<std::string> args = {"-o", "t", o};
	  if (!opt)
	    args.insert(args.begin(), "--no-toc-optimize");
	  this->link(args);
	  Host_image img(this->path("t"));
	  EXPECT_EQ(0u, img.sections.count(".toc"));
	  const uint64_t got = img.sections[".got"].addr;
	  const uint64_t toc = got + 0x8000;
	  // .got: the TOC pointer word, then the object's .toc.
	  const uint64_t entry = got + 8 + 8;
	  const uint32_t d = uint32_t(entry - toc) & 0xffff;
	  const uint64_t start = img.symbols["_start"];
	  if (opt)
	    {
	      EXPECT_EQ(0x60000000u, word_at(img, start));
	      EXPECT_EQ(0xe9220000u | d, word_at(img, start + 4));
	      EXPECT_EQ(0x60000000u, word_at(img, start + 8));
	      EXPECT_EQ(0x39220000u | d, word_at(img, start + 12));
	    }
	  else
	    {
	      EXPECT_EQ(0x3d220000u, word_at(img, start));
	      EXPECT_EQ(0xe9290000u | d, word_at(img, start + 4));
	      EXPECT_EQ(0x39290000u | d, word_at(img, start + 12));
	    }
	}
    }
  const std::string bad = this->object(
      "badtoc",
      "section .text progbits flags=ax align=4 hex=3d2c0000e9290000\n"
      "section .toc progbits flags=wa align=8 hex=0000000000000000\n"
      "symbol _start section=.text bind=global type=func\n"
      "symbol t section=.toc\n"
      "reloc .text 2 t 50\n"
      "reloc .text 6 t 64\n", 1, true);
  this->expect_error({"-o", "bt", bad},
		     "toc optimization is not supported for 0x3d2c0000 "
		     "instruction", "bt");
}

// The TOC sort: in ".got", the linker's own data first, then the ".toc"
// of objects with 16-bit TOC offsets, then the others; --no-toc-sort
// keeps the input order.
TEST_F(Powerpc64_bytes, TocSort)
{
  auto obj = [&](const std::string& n, unsigned lo_type)
  {
    return this->object(
	n, "section .text progbits flags=ax align=4 hex=3d2200004e800020\n"
	"section .toc progbits flags=wa align=8 hex=0000000000000000\n"
	"symbol t" + n + " section=.toc bind=global\n"
	+ (n == "a" ? "symbol _start section=.text bind=global\n" : "")
	+ "reloc .text 2 t" + n + " " + std::to_string(lo_type) + "\n",
	1, true);
  };
  // a: the high part of a large-model access; b: a 16-bit offset.
  const std::string a = obj("a", 50), b = obj("b", 47);
  for (bool sort : {true, false})
    {
      SCOPED_TRACE(sort);
      std::vector<std::string> args = {"-o", "ts", a, b};
      if (!sort)
	args.insert(args.begin(), "--no-toc-sort");
      this->link(args);
      Host_image img(this->path("ts"));
      const varn_test::Host_section& got = img.sections[".got"];
      EXPECT_EQ(24u, got.size);
      const uint64_t ta = img.symbols["ta"], tb = img.symbols["tb"];
      // The TOC pointer word of the linker's GOT.
      const uint64_t header = sort ? got.addr : got.addr + 16;
      EXPECT_EQ(got.addr + 0x8000, img.get(got.offset + (header - got.addr),
					   8));
      // b's ".toc" is second either way: after the linker's word, or
      // after a's.
      EXPECT_EQ(got.addr + 8, tb);
      EXPECT_EQ(sort ? got.addr + 16 : got.addr, ta);
    }
}

// The low parts --toc-optimize rebases on r2 after a high part from r2
// became a nop: an addic becomes an addi, D- and DS-forms take RA 2;
// forms that update their base register, and others, are reported.
TEST_F(Powerpc64_bytes, TocOptimizeLowParts)
{
  const struct
  {
    uint32_t insn;
    unsigned type;
    uint32_t want;  // 0: reported
  } cases[] = {
    {0x31290000, 48, 0x39220000},  // addic r9,r9 -> addi r9,r2
    {0x81290000, 48, 0x81220000},  // lwz
    {0xd9290000, 48, 0xd9220000},  // stfd
    {0xe9290002, 64, 0xe9220002},  // lwa
    {0xf9290000, 64, 0xf9220000},  // std
    {0xe9290001, 64, 0},	   // ldu
    {0xf9290001, 64, 0},	   // stdu
    {0x1d290000, 48, 0},	   // mulli
  };
  for (bool be : {true, false})
    {
      SCOPED_TRACE(be ? "be" : "le");
      const unsigned h = be ? 2 : 0;
      for (bool good : {true, false})
	{
	  std::vector<uint32_t> words;
	  std::string relocs;
	  for (const auto& c : cases)
	    if ((c.want != 0) == good)
	      {
		const unsigned at = 4 * words.size() + h;
		relocs += "reloc .text " + std::to_string(at) + " t 50\n"
		  "reloc .text " + std::to_string(at + 4) + " t "
		  + std::to_string(c.type) + "\n";
		words.insert(words.end(), {0x3d220000, c.insn});
	      }
	  const std::string o = this->object(
	      good ? "lo" : "lobad",
	      "section .text progbits flags=ax align=4 hex=" + hex(be, words)
	      + "\nsection .toc progbits flags=wa align=8 "
	      "hex=0000000000000000\n"
	      "symbol _start section=.text bind=global type=func\n"
	      "symbol t section=.toc\n" + relocs, be ? 1 : 2, be);
	  if (!good)
	    {
	      Result r = this->run({"-o", "lobad", o});
	      EXPECT_EQ(1, r.status);
	      for (const auto& c : cases)
		if (c.want == 0)
		  {
		    char msg[80];
		    snprintf(msg, sizeof msg, "toc optimization is not "
			     "supported for %#08x instruction", c.insn);
		    EXPECT_NE(std::string::npos, r.err.find(msg)) << r.err;
		  }
	      continue;
	    }
	  this->link({"-o", "lo", o});
	  Host_image img(this->path("lo"));
	  const uint64_t got = img.sections[".got"].addr;
	  const uint32_t d = uint32_t(got + 8 - (got + 0x8000)) & 0xffff;
	  const uint64_t start = img.symbols["_start"];
	  size_t i = 0;
	  for (const auto& c : cases)
	    if (c.want != 0)
	      {
		EXPECT_EQ(0x60000000u, word_at(img, start + 8 * i));
		EXPECT_EQ(c.want | d, word_at(img, start + 8 * i + 4))
		  << std::hex << c.insn;
		++i;
	      }
	}
    }
}

// Reports of 64-bit inputs: descriptor tables in the wrong ABI, local
// entry offsets in an ELFv1 object, disagreeing ABI versions, thread-local
// markers and calls apart, calls through a stub without a nop after them.
TEST_F(Powerpc64_bytes, Reports)
{
  const std::string text = "section .text progbits flags=ax align=4 "
			   "hex=4e800020\n"
			   "symbol _start section=.text bind=global\n";
  this->expect_error(
      {"-o", "o1", this->object("opd2", text + "section .opd progbits "
				"flags=wa align=8 hex=0000000000000000\n",
				2, true)},
      "opd2.o: .opd invalid in abiv2", "o1");
  this->expect_error(
      {"-o", "o2", this->object("st1", text + "symbol l section=.text "
				"type=func other=0x60 bind=local\n", 1,
				true)},
      "st1.o: local symbol 1 has invalid st_other for ABI version 1", "o2");
  // Each disagreeing object is reported once.
  const std::string v2 = "section .data progbits flags=wa hex=00\n";
  Result r = this->run({"-o", "o3", this->object("v1", text, 1, true),
			this->object("v2", v2, 2, true),
			this->object("w2", v2, 2, true)});
  EXPECT_EQ(1, r.status);
  for (const char* o : {"v2.o", "w2.o"})
    {
      const std::string m = std::string(o) + ": ABI version 2 is not "
	"compatible with ABI version 1 output";
      const size_t at = r.err.find(m);
      EXPECT_NE(std::string::npos, at) << r.err;
      EXPECT_EQ(std::string::npos, r.err.find(m, at + 1)) << r.err;
    }
  this->link({"-shared", "-o", "libh.so",
	      this->object("lib", "section .text progbits flags=ax align=4 "
			   "hex=" + hex(false, {0x4e800020}) + "\n"
			   "symbol h section=.text bind=global type=func\n"
			   "symbol __libc_start_main section=.text "
			   "bind=global type=func\n", 2, false)});
  this->expect_error(
      {"-o", "o4", "--dynamic-linker", "/lib/ld",
       this->object("nonop", "section .text progbits flags=ax align=4 "
		    "hex=" + hex(false, {0x48000001, 0x38600000}) + "\n"
		    "symbol _start section=.text bind=global\n"
		    "symbol h bind=global\n"
		    "reloc .text 0 h 10\n", 2, false), "libh.so"},
      "call lacks nop, can't restore toc; recompile with -fPIC", "o4");
  // A 64-bit marker without its call, and a call without its marker, in
  // a shared library where the sequences stay.
  for (unsigned marker : {107u, 108u})
    this->expect_error(
	{"-shared", "-o", "mark.so",
	 this->object("mark", "section .text progbits flags=ax align=4 "
		      "hex=4800000160000000\n"
		      "section .tdata progbits flags=waT align=8 "
		      "hex=0000000000000000\n"
		      "symbol tv section=.tdata type=tls bind=global\n"
		      "symbol g section=.text bind=global\n"
		      "reloc .text 0 tv " + std::to_string(marker) + "\n"
		      "reloc .text 4 g 10\n", 1, true)},
	"missing expected __tls_get_addr call", "mark.so");
  this->expect_error(
      {"-shared", "-o", "call.so",
       this->object("call", "section .text progbits flags=ax align=4 "
		    "hex=4800000160000000\n"
		    "symbol __tls_get_addr section=.text bind=global\n"
		    "reloc .text 0 __tls_get_addr 10\n", 1, true)},
      "__tls_get_addr call lacks marker reloc", "call.so");
  // The C library's start needs no TOC back.
  this->link({"-o", "o5", "--dynamic-linker", "/lib/ld",
	      this->object("start", "section .text progbits flags=ax "
			   "align=4 hex=" + hex(false, {0x48000001}) + "\n"
			   "symbol _start section=.text bind=global\n"
			   "symbol __libc_start_main bind=global\n"
			   "reloc .text 0 __libc_start_main 10\n", 2, false),
	      "libh.so"});
}

// Thread-local sequences of an executable with r13 as the thread
// pointer: general dynamic for a variable of the program becomes local
// exec, the call's relocation is not applied, and with --emit-relocs the
// marker becomes R_POWERPC_TPREL16_LO on the halfword (two bytes on in
// big-endian output) with the call's relocation zapped; initial exec
// through ldx becomes ld with the offset as its displacement.
TEST_F(Powerpc64_bytes, ThreadLocalRewrites)
{
  for (bool be : {true, false})
    {
      SCOPED_TRACE(be ? "be" : "le");
      const unsigned h = be ? 2 : 0;
      auto at = [&](unsigned off) { return std::to_string(off + h); };
      const std::string o = this->object(
	  "tls",
	  "section .text progbits flags=ax align=4 hex="
	  + hex(be, {0x3c620000, 0x38630000, 0x48000001, 0x60000000,
		     0x3d220000, 0xe9290000, 0x7d29682a, 0x4e800020,
		     0x4e800020}) + "\n"
	  "section .tdata progbits flags=waT align=8 "
	  "hex=00000000000000000000000000000000\n"
	  "section .toc progbits flags=wa align=8 hex=0000000000000000\n"
	  "symbol _start section=.text bind=global type=func\n"
	  "symbol __tls_get_addr section=.text value=32 bind=global "
	  "type=func\n"
	  "symbol x section=.tdata value=8 type=tls\n"
	  + tls_call_relocs(0, h, "x", true) +
	  "reloc .text " + at(16) + " x 90\n"
	  "reloc .text " + at(20) + " x 88\n"
	  "reloc .text 24 x 67\n", be ? 1 : 2, be);
      this->link({"--emit-relocs", "--no-toc-optimize", "-o", "t", o});
      Host_image img(this->path("t"));
      const uint64_t start = img.symbols["_start"];
      // x lies 8 bytes into the block, the thread pointer 0x7000 past
      // its start.
      const uint32_t off = 8 - 0x7000;
      EXPECT_EQ(0x60000000u, word_at(img, start));
      EXPECT_EQ(0x3c6d0000u, word_at(img, start + 4) & 0xffff0000);
      EXPECT_EQ(0x38630000u | (off & 0xffff), word_at(img, start + 8));
      EXPECT_EQ(0x60000000u, word_at(img, start + 12));
      // The initial-exec high part became a nop, the GOT load addis
      // r9,r13 and the ldx an ld.
      EXPECT_EQ(0x60000000u, word_at(img, start + 16));
      EXPECT_EQ(0x3d2d0000u, word_at(img, start + 20) & 0xffff0000);
      EXPECT_EQ(0xe9290000u | (off & 0xffff), word_at(img, start + 24));
      std::vector<Rela> rs = relocs(img, ".rela.text");
      ASSERT_EQ(7u, rs.size());
      EXPECT_EQ(0u, rs[0].type);
      EXPECT_EQ(72u, rs[1].type);
      EXPECT_EQ(70u, rs[2].type);
      EXPECT_EQ(start + 8 + h, rs[2].offset);
      EXPECT_EQ(0u, rs[3].type);
      EXPECT_EQ(0u, rs[4].type);
      EXPECT_EQ(72u, rs[5].type);
      // The ld is a DS-form: R_PPC64_TPREL16_LO_DS.
      EXPECT_EQ(96u, rs[6].type);
      EXPECT_EQ(start + 24 + h, rs[6].offset);
    }
}

// An executable's general-dynamic access to a variable of a shared
// library becomes initial exec: the TLS GOT pair's load becomes an ld of
// a thread-pointer offset word that R_POWERPC_TPREL fills, the call an
// add of r13. Local dynamic becomes local exec: r3 is the thread pointer
// plus 0x1000, from which module offsets keep their 0x8000 bias.
TEST_F(Powerpc64_bytes, ThreadLocalToExecModels)
{
  for (bool be : {true, false})
    {
      SCOPED_TRACE(be ? "be" : "le");
      const int abi = be ? 1 : 2;
      const unsigned h = be ? 2 : 0;
      this->link({"-shared", "-o", "libv.so",
		  this->object("libv", "section .text progbits flags=ax "
			       "align=4 hex=" + hex(be, {0x4e800020}) + "\n"
			       "section .tdata progbits flags=waT align=8 "
			       "hex=0000000000000000\n"
			       "symbol v section=.tdata bind=global type=tls\n"
			       "symbol __tls_get_addr section=.text "
			       "bind=global type=func\n", abi, be)});
      const std::string o = this->object(
	  "gd",
	  "section .text progbits flags=ax align=4 hex="
	  + hex(be, {0x3c620000, 0x38630000, 0x48000001, 0x60000000,
		     0x3c620000, 0x38630000, 0x48000001, 0x60000000,
		     0x39230000, 0x4e800020}) + "\n"
	  "section .tdata progbits flags=waT align=8 "
	  "hex=0000000000000000\n"
	  "symbol _start section=.text bind=global type=func\n"
	  "symbol y section=.tdata value=4 type=tls\n"
	  "symbol v bind=global type=tls\n"
	  "symbol __tls_get_addr bind=global\n"
	  + tls_call_relocs(0, h, "v", true) + tls_call_relocs(16, h, "y", false)
	  + "reloc .text " + std::to_string(32 + h) + " y 75\n", abi, be);
      this->link({"--no-toc-optimize", "-o", "gd", "--dynamic-linker",
		  "/lib/ld", o, "libv.so"});
      Host_image img(this->path("gd"));
      const uint64_t start = img.symbols["_start"];
      std::vector<Rela> tprel;
      for (const Rela& r : relocs(img, ".rela.dyn"))
	if (r.type == 73)
	  tprel.push_back(r);
      ASSERT_EQ(1u, tprel.size());
      EXPECT_EQ(0, tprel[0].addend);
      const uint64_t off = tprel[0].offset - (img.sections[".got"].addr
					      + 0x8000);
      const uint32_t ha = ((off + 0x8000) >> 16) & 0xffff;
      const uint32_t want[] = {
	0x3c620000 | ha, 0xe8630000 | uint32_t(off & 0xffff), 0x7c636a14,
	0x60000000,
	0x60000000, 0x3c6d0000, 0x38631000, 0x60000000,
	0x39230000 | ((4 - 0x8000) & 0xffff), 0x4e800020};
      for (size_t i = 0; i < sizeof want / sizeof want[0]; ++i)
	EXPECT_EQ(want[i], word_at(img, start + 4 * i)) << i;
      // No linkage for the rewritten calls.
      EXPECT_EQ(0u, img.sections.count(".plt"));
    }
}

// The X-form accesses that add the thread pointer r13 (as RB, or as RA
// with the base moved into RA) become the D- and DS-forms with the
// variable's offset as the displacement in an executable; DS-forms keep
// their two low opcode bits, also in the relocations --emit-relocs
// writes. An instruction without r13 is reported.
TEST_F(Powerpc64_bytes, ThreadPointerForms)
{
  // x lies 8 bytes into the block, the thread pointer 0x7000 past its
  // start.
  const uint32_t d = (8 - 0x7000) & 0xffff;
  const struct
  {
    const char* name;
    uint32_t insn, want;
  } cases[] = {
    {"add", 0x7c636a14, 0x38630000 | d},    // addi r3,r3
    {"lwzx", 0x7c89682e, 0x80890000 | d},   // lwz r4,(r9)
    {"stwx", 0x7c8d492e, 0x90890000 | d},   // r13 as RA: stw r4,(r9)
    {"stbx", 0x7c8969ae, 0x98890000 | d},
    {"lhax", 0x7c896aae, 0xa8890000 | d},
    {"lfdx", 0x7c896cae, 0xc8890000 | d},
    {"stfdx", 0x7c896dae, 0xd8890000 | d},
    {"ldx", 0x7c89682a, 0xe8890000 | d},
    {"ldux", 0x7c89686a, 0xe8890001 | d},
    {"stdx", 0x7c89692a, 0xf8890000 | d},
    {"lwax", 0x7c896aaa, 0xe8890002 | d},
  };
  for (bool be : {true, false})
    {
      SCOPED_TRACE(be ? "be" : "le");
      std::vector<uint32_t> words;
      std::string rel_lines;
      for (const auto& c : cases)
	{
	  rel_lines += "reloc .text " + std::to_string(4 * words.size())
	    + " x 67\n";
	  words.push_back(c.insn);
	}
      words.push_back(0x4e800020);
      const std::string tls_data =
	"section .tdata progbits flags=waT align=8 "
	"hex=00000000000000000000000000000000\n"
	"symbol x section=.tdata value=8 type=tls\n";
      const std::string o = this->object(
	  "tpf", "section .text progbits flags=ax align=4 hex="
	  + hex(be, words) + "\n" + tls_data
	  + "symbol _start section=.text bind=global type=func\n" + rel_lines,
	  be ? 1 : 2, be);
      this->link({"--emit-relocs", "-o", "tpf", o});
      Host_image img(this->path("tpf"));
      const uint64_t start = img.symbols["_start"];
      const std::vector<Rela> rs = relocs(img, ".rela.text");
      ASSERT_EQ(sizeof cases / sizeof cases[0], rs.size());
      for (size_t i = 0; i < rs.size(); ++i)
	{
	  SCOPED_TRACE(cases[i].name);
	  EXPECT_EQ(cases[i].want, word_at(img, start + 4 * i))
	    << std::hex << word_at(img, start + 4 * i);
	  // The emitted relocation is the one applied, on the halfword:
	  // R_PPC64_TPREL16_LO_DS for DS-forms, else R_POWERPC_TPREL16_LO.
	  const bool ds = (cases[i].want >> 26) == 58
			  || (cases[i].want >> 26) == 62;
	  EXPECT_EQ(ds ? 96u : 70u, rs[i].type);
	  EXPECT_EQ(start + 4 * i + (be ? 2 : 0), rs[i].offset);
	}

      // lwzx r4,r9,r10 has no thread pointer.
      const std::string bad = this->object(
	  "tpbad", "section .text progbits flags=ax align=4 hex="
	  + hex(be, {0x7c89502e}) + "\n" + tls_data
	  + "symbol _start section=.text bind=global type=func\n"
	  "reloc .text 0 x 67\n", be ? 1 : 2, be);
      this->expect_error({"-o", "tpbad", bad},
			 "tls optimization is not supported for 0x7c89502e "
			 "instruction", "tpbad");
    }
}

// Two ELFv1 objects with one COMDAT function, whose descriptors both
// lie in the objects' own ".opd": in a shared library the second copy's
// descriptor is discarded with its code, so neither of its words gets a
// relative relocation and the symbols on it leave the symbol tables;
// the kept descriptors get two each.
TEST_F(Powerpc64_bytes, DiscardedDescriptors)
{
  NEED_CLANG();
  const cross::Target& t = *cross::find("ppc64");
  auto src = [](const std::string& n)
  {
    return "\t.section .text.dup,\"axG\",@progbits,dup,comdat\n"
      ".Ldup:\tblr\n"
      "\t.text\n.L" + n + ":\tblr\n"
      "\t.section .opd,\"aw\",@progbits\n\t.p2align 3\n"
      "\t.weak dup\n\t.type dup,@function\n"
      "\t.globl g_dup_" + n + "\n"
      "on_dup_" + n + ":\ng_dup_" + n + ":\n"
      "dup:\t.quad .Ldup,.TOC.@tocbase,0\n"
      "\t.globl " + n + "\n\t.type " + n + ",@function\n"
      "on_" + n + ":\n" + n + ":\t.quad .L" + n + ",.TOC.@tocbase,0\n";
  };
  const std::string a = this->cc(t, "da.s", src("fa"));
  const std::string b = this->cc(t, "db.s", src("fb"));
  this->link({"-shared", "-o", "libd.so", a, b});
  Host_image img(this->path("libd.so"));
  EXPECT_EQ(6, varn_test::count_type(relocs(img, ".rela.dyn"), 22));
  EXPECT_TRUE(symbol(img, "on_dup_fa").found);
  EXPECT_FALSE(symbol(img, "on_dup_fb").found);
  EXPECT_TRUE(symbol(img, "on_fb").found);
  // A global on the discarded descriptor leaves both symbol tables.
  for (const char* table : {".symtab", ".dynsym"})
    {
      EXPECT_TRUE(symbol(img, "g_dup_fa", table).found) << table;
      EXPECT_FALSE(symbol(img, "g_dup_fb", table).found) << table;
    }
}

// Descriptor tables of ELFv1 objects: arrays of 16- and 24-byte
// descriptors are regular; other relocations and irregular arrays are
// warned about, and the link goes on.
TEST_F(Powerpc64_bytes, OpdTables)
{
  const struct
  {
    const char* name;
    unsigned opd_size;
    std::vector<std::pair<unsigned, unsigned>> relocs;  // offset, type
    const char* warning;
  } cases[] = {
    {"regular16", 32, {{0, 38}, {8, 51}, {16, 38}, {24, 51}}, nullptr},
    {"regular24", 48, {{0, 38}, {8, 51}, {24, 38}, {32, 51}}, nullptr},
    {"short", 40, {{0, 38}, {8, 51}}, ".opd is not a regular array"},
    {"skewed", 48, {{0, 38}, {8, 51}, {16, 38}, {32, 51}},
     ".opd is not a regular array"},
    {"other", 32, {{0, 38}, {8, 1}}, "unexpected reloc type 1 in .opd"},
  };
  for (const auto& c : cases)
    {
      SCOPED_TRACE(c.name);
      std::string body = "section .text progbits flags=ax align=4 "
			 "hex=4e8000204e800020\n"
			 "section .opd progbits flags=wa align=8 hex=";
      body += std::string(2 * c.opd_size, '0') + "\n"
	"symbol _start section=.opd bind=global type=func\n"
	"symbol code section=.text value=4 type=func\n";
      for (const auto& r : c.relocs)
	body += "reloc .opd " + std::to_string(r.first) + " "
	  + (r.second == 38 || r.second == 1 ? "code" : "-") + " "
	  + std::to_string(r.second) + "\n";
      const std::string o = this->object(c.name, body, 0, true);
      Result r = this->run({"-o", "d", o});
      EXPECT_EQ(0, r.status) << r.err;
      if (c.warning == nullptr)
	EXPECT_EQ("", r.err);
      else
	EXPECT_NE(std::string::npos, r.err.find(c.warning)) << r.err;
      // The object's .opd made the output ELFv1.
      Host_image img(this->path("d"));
      EXPECT_EQ(1u, img.flags & 3);
    }
}

// Linkage-table entries beyond the ±2 GiB reach of the code that loads
// them, the linker script placing ".plt" 16 GiB up: an ELFv2 global
// entry stub of a function whose address a position-dependent program
// takes, and the PLT call stubs of both ABIs, each name the symbol's
// file and the symbol; the link fails. In reach, the script's ".text"
// puts the global entry stub, which grows the glink code in relaxation,
// before the program's code, and neither overwrites the other.
TEST_F(Powerpc64_bytes, LinkageTableOutOfReach)
{
  const struct
  {
    const char* name;
    int abi;
    bool be;
    const char* reloc;
  } cases[] = {
    {"global-entry", 2, false, "reloc .data 0 g 38\n"},
    {"call-v2", 2, false, "reloc .text 0 g 10\n"},
    {"call-v1", 1, true, "reloc .text 0 g 10\n"},
  };
  this->dir_.write("near.t", sparse_script({{".plt", "."}}));
  this->dir_.write("far.t", sparse_script({{".plt", "0x400000000"}}));
  for (const auto& c : cases)
    {
      SCOPED_TRACE(c.name);
      this->link({"-shared", "-o", "libg.so",
		  this->object("lib", "section .text progbits flags=ax "
			       "align=4 hex=" + hex(c.be, {0x4e800020}) + "\n"
			       "symbol g section=.text bind=global type=func\n",
			       c.abi, c.be)});
      const std::vector<uint32_t> code = {0x48000001, 0x60000000,
					  0x4e800020};
      const std::string o = this->object(
	  "far",
	  "section .text progbits flags=ax align=4 hex=" + hex(c.be, code)
	  + "\nsection .data progbits flags=wa align=8 "
	  "hex=0000000000000000\n"
	  "symbol _start section=.text bind=global type=func\n"
	  "symbol g bind=global type=func\n" + c.reloc, c.abi, c.be);
      this->link({"-T", "near.t", "-o", "near", "--dynamic-linker",
		  "/lib/ld", o, "libg.so"});
      Host_image img(this->path("near"));
      const uint64_t start = img.symbols["_start"];
      if (c.reloc[8] == 'd')
	{
	  const uint64_t ge = img.get(img.sections[".data"].offset, 8);
	  EXPECT_EQ(dynamic_tag(img, 0x70000000) - 32 + 64 + 16, ge);
	  EXPECT_LE(ge + 16, start);
	  EXPECT_EQ(0x7d8903a6u, word_at(img, ge + 8));
	  EXPECT_EQ(0x4e800420u, word_at(img, ge + 12));
	  for (size_t k = 0; k < code.size(); ++k)
	    EXPECT_EQ(code[k], word_at(img, start + 4 * k)) << k;
	}
      this->expect_error({"-T", "far.t", "-o", "far", "--dynamic-linker",
			  "/lib/ld", o, "libg.so"},
			 "libg.so: linkage table error against `g'", "far");
    }
}

// A destination gigabytes away is reached through the branch lookup
// table: the stub loads the slot relative to the TOC pointer. A slot
// itself beyond ±2 GiB of the TOC pointer is an error.
TEST_F(Powerpc64_bytes, BranchLookupTableFar)
{
  this->dir_.write("far.t", sparse_script({{"far", "0x200000000"}}));
  this->dir_.write("away.t", sparse_script({{".branch_lt", "0x500000000"},
					    {"far", "0x200000000"}}));
  for (int abi : {1, 2})
    {
      SCOPED_TRACE(abi);
      const bool be = abi == 1;
      const std::string o = this->object(
	  "fb",
	  "section .text progbits flags=ax align=4 hex="
	  + hex(be, {0x48000001, 0x60000000, 0x4e800020}) + "\n"
	  "section far progbits flags=ax align=4 hex="
	  + hex(be, {0x4e800020}) + "\n"
	  "symbol _start section=.text bind=global type=func\n"
	  "symbol far_fn section=far bind=global type=func\n"
	  "reloc .text 0 far_fn 10\n", abi, be);
      this->link({"-T", "far.t", "-o", "fb", o});
      Host_image img(this->path("fb"));
      const uint64_t dest = img.symbols["far_fn"];
      EXPECT_EQ(0x200000000u, dest);
      const varn_test::Host_section& brlt = img.sections[".branch_lt"];
      EXPECT_EQ(1u, brlt.type);
      ASSERT_EQ(16u, brlt.size);
      EXPECT_EQ(dest, img.get(brlt.offset, 8));
      const uint64_t stub = branch_dest(img, img.symbols["_start"]);
      const uint64_t off = brlt.addr - (img.sections[".got"].addr + 0x8000);
      const uint32_t ha = ((off + 0x8000) >> 16) & 0xffff;
      std::vector<uint32_t> want;
      if (ha != 0)
	want = {0x3d620000 | ha, 0xe98b0000 | uint32_t(off & 0xffff),
		0x7d8903a6, 0x4e800420};
      else
	want = {0xe9820000 | uint32_t(off & 0xffff), 0x7d8903a6, 0x4e800420};
      for (size_t k = 0; k < want.size(); ++k)
	EXPECT_EQ(want[k], word_at(img, stub + 4 * k)) << k;

      this->expect_error({"-T", "away.t", "-o", "fb", o},
			 "branch lookup table entry out of reach of the TOC "
			 "pointer", "fb");
    }
}

} // End anonymous namespace.
