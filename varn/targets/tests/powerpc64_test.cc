// The 64-bit PowerPC back end: C and C++ programs of clang and the Debian
// libraries run under the emulator in both ABIs (ELFv2 little-endian,
// ELFv1 big-endian with function descriptors): static, dynamic, PIE,
// thread-local storage across a shared library, long branches through
// the branch lookup table; and the bytes it writes: glink code, call
// stubs, save/restore routines, the TOC and the descriptor tables.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cross-kit.h"
#include "elf-builder.h"
#include "host_elf.h"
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

  // The value of dynamic tag TAG of IMG, or all ones.
  static uint64_t
  dynamic_tag(const Host_image& img, uint64_t tag)
  {
    auto p = img.sections.find(".dynamic");
    if (p == img.sections.end())
      return ~0ull;
    for (uint64_t o = 0; o + 16 <= p->second.size; o += 16)
      if (img.get(p->second.offset + o, 8) == tag)
	return img.get(p->second.offset + o + 8, 8);
    return ~0ull;
  }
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
      this->link(cross::link_args(this->t(), l.kind, l.name, {l.obj}));
      Result r = this->exec(this->t(), l.name);
      EXPECT_EQ(3, r.status) << r.err;
      EXPECT_EQ("one 21 ok\n", r.out);
      Host_image img(this->path(l.name));
      EXPECT_EQ(21u, img.machine);
      EXPECT_EQ(static_cast<uint32_t>(this->abi()), img.flags & 3);
      ASSERT_EQ(1u, img.sections.count(".got"));
      const varn_test::Host_section& got = img.sections[".got"];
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
  const std::string o = this->cc(
      this->t(), "throw.cc",
      "#include <cstdio>\n#include <stdexcept>\n#include <string>\n"
      "__attribute__((noinline)) void thrower(int n)\n"
      "{ if (n > 2) throw std::runtime_error(\"deep \" +\n"
      "                                     std::to_string(n)); }\n"
      "__attribute__((noinline)) int middle(int n)\n"
      "{ std::string keep(\"x\"); thrower(n); return n; }\n"
      "int main(int argc, char**)\n"
      "{\n"
      "  try { middle(argc + 2); }\n"
      "  catch (const std::exception& e) { std::printf(\"caught %s\\n\",\n"
      "                                               e.what()); }\n"
      "  return 0;\n"
      "}\n",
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

// A varn-built shared library with general-dynamic, local-dynamic and
// initial-exec accesses, and a program that reaches the library's
// variable through general dynamic, rewritten to initial exec.
TEST_P(Powerpc64, ThreadLocalLibraryRuns)
{
  NEED_RUN(this->t());
  const std::string lib = this->cc(
      this->t(), "tlib.c",
      "__thread int gd_var = 5;\n"
      "static __thread int ld_var = 7;\n"
      "__thread int ie_var __attribute__((tls_model(\"initial-exec\")))"
      " = 9;\n"
      "int lib_get(void) { return gd_var + ld_var++; }\n"
      "int lib_ie(void) { return ie_var; }\n",
      false, {"-fpic"});
  const std::string user = this->cc(
      this->t(), "tuser.c",
      "#include <stdio.h>\n"
      "extern __thread int gd_var;\n"
      "static __thread int mine = 40;\n"
      "int lib_get(void); int lib_ie(void);\n"
      "int main(void)\n"
      "{\n"
      "  gd_var += 1;\n"
      "  int a = lib_get();\n"
      "  printf(\"%d %d %d %d %d\\n\", gd_var, a, lib_get(), lib_ie(),"
      " ++mine);\n"
      "  return 0;\n"
      "}\n",
      false, {"-fpie"});
  this->link(cross::link_args(this->t(), cross::Link::shared, "libt.so",
			      {lib}));
  this->link(cross::link_args(this->t(), cross::Link::pie, "tuser",
			      {user, "libt.so", "-rpath",
			       this->dir_.path()}));
  Result r = this->exec(this->t(), "tuser");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("6 13 14 9 41\n", r.out);

  Host_image so(this->path("libt.so"));
  int dtpmod = 0;
  for (const Rela& x : relocs(so, ".rela.dyn"))
    dtpmod += x.type == 68;
  EXPECT_LE(2, dtpmod);
  Host_image exe(this->path("tuser"));
  int tprel = 0;
  for (const Rela& x : relocs(exe, ".rela.dyn"))
    {
      EXPECT_NE(68u, x.type);
      tprel += x.type == 73;
    }
  EXPECT_EQ(1, tprel);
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

INSTANTIATE_TEST_SUITE_P(Abis, Powerpc64, ::testing::ValuesIn(abis),
			 [](const ::testing::TestParamInfo<const char*>& i)
			 { return std::string(i.param); });

} // End anonymous namespace.
