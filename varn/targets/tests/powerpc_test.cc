// The 32-bit PowerPC back end: C and C++ programs of clang and the Debian
// libraries run under the emulator (static, dynamic, PIE, long
// branches), thread-local storage across a shared library and safe code
// folding on the 32- and 64-bit userlands, and the bytes the back end
// writes: the GOT header, the PLT and glink code, call stubs, field
// checks, thread-local rewrites, -r addends, both byte orders, and its
// reports.

#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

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
using varn_test::hello_c;

const cross::Target&
ppc()
{ return *cross::find("powerpc"); }

// A relocation record of an output.
using Rela = varn_test::Host_rela;

class Powerpc : public varn_test::Cross_program_test
{
 protected:
  Powerpc()
    : Cross_program_test("varn-powerpc")
  { }

  // An object of the builder's description, with the PowerPC header.
  std::string
  object(const std::string& name, const std::string& body,
	 bool big_endian = true)
  {
    const std::string obj = name + ".o";
    EXPECT_TRUE(korvo_test::write_elf_object(
	this->path(obj),
	std::string("class 32\ndata ") + (big_endian ? "msb" : "lsb")
	+ "\nmachine 20\n" + body));
    return obj;
  }

};

// clang's default objects (large-model PIC through .got2) link static and
// dynamic; small-model PIC objects link PIE. All run.
TEST_F(Powerpc, CProgramsRun)
{
  NEED_RUN(ppc());
  const std::string o = this->cc(ppc(), "hello.c", hello_c);
  const std::string pie = this->cc(ppc(), "hello-pie.c", hello_c, false,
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
      this->link(cross::link_args(ppc(), l.kind, l.name, {l.obj}));
      Result r = this->exec(ppc(), l.name);
      EXPECT_EQ(3, r.status) << r.err;
      EXPECT_EQ("one 21 ok\n", r.out);
      Host_image img(this->path(l.name));
      EXPECT_EQ(20u, img.machine);
      if (l.kind != cross::Link::static_)
	{
	  // DT_PPC_GOT names _GLOBAL_OFFSET_TABLE_, whose word is .dynamic.
	  const uint64_t g = dynamic_tag(img, 0x70000000);
	  EXPECT_EQ(img.sections[".dynamic"].addr, word_at(img, g));
	}
    }
}

// Non-PIC objects in a PIE: their absolute halfword relocations against
// a section or a local symbol become text relocations that name no
// symbol and carry the address in the addend (the loader takes a local
// symbol's value from there), and their calls, which set up no GOT
// pointer in r30, go through stubs that find the PLT word on their own.
TEST_F(Powerpc, NonPicObjectsRunAsPie)
{
  NEED_RUN(ppc());
  const std::vector<std::string> flags = {"-fno-pic", "-O1"};
  const std::string hello = this->cc(ppc(), "hello.c", hello_c, false,
				     flags);
  const std::string main = this->cc(
      ppc(), "main.c",
      "#include <stdio.h>\n"
      "const char *get(void);\n"
      "int main(void) { puts(get()); return 4; }\n", false, flags);
  // msg stays the relocations' symbol: its section is merged.
  const std::string get = this->cc(
      ppc(), "get.s",
      "\t.section .rodata.str1.1,\"aMS\",@progbits,1\n"
      "msg:\t.asciz \"xhello\"\n"
      "\t.text\n\t.globl get\n\t.type get,@function\n"
      "get:\tlis 3, msg+1@ha\n\taddi 3, 3, msg+1@l\n\tblr\n");
  const struct
  {
    const char* name;
    std::vector<std::string> objs;
    int status;
    const char* out;
  } programs[] = {
    {"hello", {hello}, 3, "one 21 ok\n"},
    {"local", {main, get}, 4, "hello\n"},
  };
  for (const auto& p : programs)
    {
      SCOPED_TRACE(p.name);
      this->link(cross::link_args(ppc(), cross::Link::pie, p.name, p.objs));
      Result r = this->exec(ppc(), p.name);
      EXPECT_EQ(p.status, r.status) << r.err;
      EXPECT_EQ(p.out, r.out);
      Host_image img(this->path(p.name));
      EXPECT_NE(~0ull, dynamic_tag(img, 22)); // DT_TEXTREL
      // R_PPC_ADDR16_LO and R_PPC_ADDR16_HA of the strings.
      int halves = 0;
      for (const Rela& x : relocs(img, ".rela.dyn"))
	halves += (x.type == 4 || x.type == 6) && x.sym == 0;
      EXPECT_LE(2, halves);
    }
}

// An IFUNC symbol called and taken as a pointer: an IPLT entry with its
// IRELATIVE relocation, in a static program and in a PIE.
TEST_F(Powerpc, IfuncRuns)
{
  NEED_RUN(ppc());
  const std::string o = this->cc(
      ppc(), "ifn.c",
      "#include <stdio.h>\n"
      "static int impl(int x) { return x * 6; }\n"
      "static void *resolve(void) { return (void *)impl; }\n"
      "int twice(int) __attribute__((ifunc(\"resolve\")));\n"
      "int (*ptr)(int) = twice;\n"
      "int main(void) { printf(\"%d %d\\n\", twice(7), ptr(2));"
      " return 0; }\n",
      false, {"-fpie", "-O1"});
  for (cross::Link kind : {cross::Link::static_, cross::Link::pie})
    {
      this->link(cross::link_args(ppc(), kind, "ifn", {o}));
      Result r = this->exec(ppc(), "ifn");
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ("42 12\n", r.out);
      Host_image img(this->path("ifn"));
      int irelative = 0;
      for (const Rela& x : relocs(img, ".rela.dyn"))
	irelative += x.type == 248;
      EXPECT_LE(1, irelative);
    }
}

// A program's own IFUNC whose address it takes, exported by -E or
// because a library it links refers to it: the program, the library and
// dlsym see the one address, its PLT entry.
TEST_F(Powerpc, ExportedOwnIfuncHasOneAddress)
{
  NEED_RUN(ppc());
  this->expect_exported_ifunc_runs(
      ppc(), varn_test::ifunc_lib_c, {"-fPIC", "-msecure-plt"},
      varn_test::ifunc_address_c,
      {{"fexe", cross::Link::dynamic, {"-fno-pic"}, false},
       {"fexe", cross::Link::dynamic, {"-fno-pic", "-DWITH_LIB"}, true}});
}

// A local IFUNC called from large-model PIC code, whose r30 holds its own
// .got2 + 0x8000: the call stub loads the IPLT entry relative to that
// .got2, not to the GOT header, in a PIE.
TEST_F(Powerpc, LocalIfuncFromLargeModelPicRuns)
{
  NEED_RUN(ppc());
  const std::string caller = this->cc(
      ppc(), "lifn.s",
      "\t.section .got2,\"aw\"\n"
      ".LCTOC1 = .+32768\n"
      "\t.long 0\n"
      "\t.text\n"
      "\t.type impl, @function\n"
      "impl:\tli 3, 42\n\tblr\n"
      "\t.type pick, @gnu_indirect_function\n"
      "pick:\tmflr 0\n\tbcl 20, 31, 1f\n1:\tmflr 3\n\tmtlr 0\n"
      "\taddi 3, 3, impl - 1b\n\tblr\n"
      "\t.globl call_pick\n\t.type call_pick, @function\n"
      "call_pick:\n"
      "\tmflr 0\n\tstwu 1, -16(1)\n\tstw 30, 8(1)\n\tstw 0, 20(1)\n"
      "\tbcl 20, 31, 2f\n2:\tmflr 30\n"
      "\taddis 30, 30, (.LCTOC1 - 2b)@ha\n"
      "\taddi 30, 30, (.LCTOC1 - 2b)@l\n"
      "\tbl pick + 32768@plt\n"
      "\tlwz 0, 20(1)\n\tlwz 30, 8(1)\n\tmtlr 0\n\taddi 1, 1, 16\n"
      "\tblr\n",
      false, {"-fpie"});
  const std::string main = this->cc(
      ppc(), "lmain.c",
      "#include <stdio.h>\nint call_pick(void);\n"
      "int main(void) { printf(\"%d\\n\", call_pick()); return 0; }\n",
      false, {"-fpie"});
  this->link(cross::link_args(ppc(), cross::Link::pie, "lifn",
			      {main, caller}));
  Result r = this->exec(ppc(), "lifn");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("42\n", r.out);
  Host_image img(this->path("lifn"));
  EXPECT_EQ(1, varn_test::count_type(relocs(img, ".rela.dyn"), 248)
	       + varn_test::count_type(relocs(img, ".rela.plt"), 248));
}

// A C++ exception thrown through two frames is caught in each form.
TEST_F(Powerpc, CxxThrowCatchRuns)
{
  NEED_RUN(ppc());
  const std::string o = this->cc(ppc(), "throw.cc", varn_test::throw_cc,
				 true, {"-fpie"});
  for (cross::Link kind : {cross::Link::static_, cross::Link::dynamic,
			   cross::Link::pie})
    {
      this->link(cross::link_args(ppc(), kind, "throw", {o}, true));
      Result r = this->exec(ppc(), "throw");
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ("caught deep 3\n", r.out);
    }
}

// A varn-built shared library with general-dynamic, local-dynamic and
// initial-exec accesses, and a PIE that reaches the library's variable
// through general dynamic, rewritten to initial exec, and its own
// through local exec; on each PowerPC userland.
class Powerpc_tls : public varn_test::Cross_program_test,
		    public ::testing::WithParamInterface<const char*>
{
 protected:
  Powerpc_tls()
    : Cross_program_test("varn-powerpc-tls")
  { }
};

TEST_P(Powerpc_tls, ThreadLocalLibraryRuns)
{
  const cross::Target& t = *cross::find(GetParam());
  NEED_RUN(t);
  const std::string lib = this->cc(
      t, "tlib.c",
      "__thread int gd_var = 5;\n"
      "static __thread int ld_var = 7;\n"
      "__thread int ie_var __attribute__((tls_model(\"initial-exec\")))"
      " = 9;\n"
      "int lib_get(void) { return gd_var + ld_var++; }\n"
      "int lib_ie(void) { return ie_var; }\n",
      false, {"-fpic"});
  const std::string user = this->cc(
      t, "tuser.c",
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
  this->link(cross::link_args(t, cross::Link::shared, "libt.so", {lib}));
  this->link(cross::link_args(t, cross::Link::pie, "tuser",
			      {user, "libt.so", "-rpath", this->dir_.path()}));
  Result r = this->exec(t, "tuser");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("6 13 14 9 41\n", r.out);

  // The library's module IDs come from R_POWERPC_DTPMOD; the program's
  // one thread-pointer offset from R_POWERPC_TPREL.
  Host_image so(this->path("libt.so"));
  EXPECT_LE(2, varn_test::count_type(relocs(so, ".rela.dyn"), 68));
  Host_image exe(this->path("tuser"));
  const std::vector<Rela> dyn = relocs(exe, ".rela.dyn");
  EXPECT_EQ(0, varn_test::count_type(dyn, 68));
  EXPECT_EQ(1, varn_test::count_type(dyn, 73));
}

// A library of local-exec code (-fPIE) cannot know where its own
// thread-local block lies: refused, naming the relocation and the
// variable, global or static, and leaving no output. The -fPIC build of
// the same library runs with a program whose own variable keeps its
// value.
TEST_P(Powerpc_tls, LocalExecLibraryIsRefused)
{
  const cross::Target& t = *cross::find(GetParam());
  NEED_RUN(t);
  const std::string ha = (t.size == 32 ? "R_PPC_TPREL16_HA"
			  : "R_PPC64_TPREL16_HA");
  const std::string user = this->cc(
      t, "leuser.c",
      "#include <stdio.h>\n"
      "__thread int mine = 3;\n"
      "int lib_set(int v);\n"
      "int main(void)\n"
      "{\n"
      "  mine = 5;\n"
      "  int s = lib_set(11);\n"
      "  printf(\"main sees %d, library %d\\n\", mine, s);\n"
      "  return 0;\n"
      "}\n",
      false, {"-fpie"});
  const struct
  {
    const char* name;
    const char* source;
    const char* symbol;
    const char* out;
  } libs[] = {
    {"global", "__thread int tv = 1;\n"
     "int lib_set(int v) { tv += v; return tv * 2; }\n",
     "tv", "main sees 5, library 24\n"},
    {"static", "static __thread int sv = 10;\n"
     "int lib_set(int v) { sv += v; return sv; }\n",
     "sv", "main sees 5, library 21\n"},
  };
  for (const auto& l : libs)
    {
      SCOPED_TRACE(l.name);
      const std::string n = l.name;
      const std::string so = "lib" + n + ".so";
      const std::string le = this->cc(t, "le-" + n + ".c", l.source, false,
				      {"-fPIE"});
      this->expect_error(
	  cross::link_args(t, cross::Link::shared, so, {le}),
	  le + ": local-exec reloc " + ha + " against '" + l.symbol
	  + "' cannot be resolved in a shared object; recompile with -fPIC",
	  so);
      EXPECT_NE(0, access(this->path(so).c_str(), F_OK));

      const std::string pic = this->cc(t, "pic-" + n + ".c", l.source,
				       false, {"-fPIC"});
      this->link(cross::link_args(t, cross::Link::shared, so, {pic}));
      this->link(cross::link_args(t, cross::Link::pie, "le-" + n,
				  {user, so, "-rpath", this->dir_.path()}));
      Result r = this->exec(t, "le-" + n);
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ(l.out, r.out);
    }
}

INSTANTIATE_TEST_SUITE_P(Userlands, Powerpc_tls,
			 ::testing::Values("powerpc", "ppc64el", "ppc64"),
			 [](const ::testing::TestParamInfo<const char*>& i)
			 { return std::string(i.param); });

// Safe identical code folding on each PowerPC userland.
class Powerpc_icf : public varn_test::Cross_program_test,
		    public ::testing::WithParamInterface<const char*>
{
 protected:
  Powerpc_icf()
    : Cross_program_test("varn-powerpc-icf")
  { }
};

// Two identical functions whose addresses the program keeps in data,
// two whose addresses code forms, and two only called: --icf=safe, also
// with --gc-sections, folds only the called pair, so the pointers stay
// distinct, whether the code is PIC, non-PIC or PIE. On ELFv1 a pointer
// is a function descriptor's address, which folding never merges.
TEST_P(Powerpc_icf, SafeFoldingKeepsAddressTakenFunctions)
{
  const cross::Target& t = *cross::find(GetParam());
  NEED_RUN(t);
  const bool descriptors = t.size == 64 && t.big_endian;
  const char* const source =
    "#include <stdio.h>\n"
    "#define NI __attribute__((noinline))\n"
    "NI int data_a(int x) { return x * 7 + 3; }\n"
    "NI int data_b(int x) { return x * 7 + 3; }\n"
    "NI int code_a(int x) { return x * 9 - 4; }\n"
    "NI int code_b(int x) { return x * 9 - 4; }\n"
    "NI int call_a(int x) { return x * 5 - 2; }\n"
    "NI int call_b(int x) { return x * 5 - 2; }\n"
    "int (*volatile table[2])(int) = { data_a, data_b };\n"
    "NI void *pick(int i) { return i ? (void *)code_b : (void *)code_a; }\n"
    "int main(int argc, char **argv)\n"
    "{\n"
    "  int (*ca)(int) = (int (*)(int))pick(0);\n"
    "  int (*cb)(int) = (int (*)(int))pick(1);\n"
    "  printf(\"%s %s %d %d %d %d %d %d\\n\",\n"
    "         table[0] == table[1] ? \"same\" : \"distinct\",\n"
    "         ca == cb ? \"same\" : \"distinct\",\n"
    "         table[0](argc), table[1](argc), ca(argc), cb(argc),\n"
    "         call_a(argc), call_b(argc));\n"
    "  return 0;\n"
    "}\n";
  const struct
  {
    const char* name;
    const char* flag;
    cross::Link kind;
  } builds[] = {
    {"pic", "-fPIC", cross::Link::dynamic},
    {"nopic", "-fno-pic", cross::Link::dynamic},
    {"pie", "-fpie", cross::Link::pie},
  };
  for (const auto& b : builds)
    {
      const std::string n = b.name;
      const std::string o = this->cc(t, "icf-" + n + ".c", source, false,
				     {b.flag, "-ffunction-sections"});
      for (bool gc : {false, true})
	{
	  SCOPED_TRACE(n + (gc ? " --gc-sections" : ""));
	  const std::string out = "icf-" + n + (gc ? "-gc" : "");
	  std::vector<std::string> args = cross::link_args(t, b.kind, out,
							   {o});
	  args.insert(args.begin(), {"--icf=safe", "--print-icf-sections"});
	  if (gc)
	    args.insert(args.begin(), "--gc-sections");
	  Result r = this->run(args);
	  ASSERT_EQ(0, r.status) << r.err;
	  EXPECT_NE(std::string::npos,
		    r.err.find("ICF folding section '.text.call_b' in file '"
			       + o + "'into '.text.call_a'")) << r.err;
	  if (!descriptors)
	    for (const char* kept : {"'.text.data_", "'.text.code_"})
	      EXPECT_EQ(std::string::npos, r.err.find(kept)) << r.err;
	  Result p = this->exec(t, out);
	  EXPECT_EQ(0, p.status) << p.err;
	  EXPECT_EQ("distinct distinct 10 10 5 5 3 3\n", p.out);
	}
    }
}

INSTANTIATE_TEST_SUITE_P(Userlands, Powerpc_icf,
			 ::testing::Values("powerpc", "ppc64el", "ppc64"),
			 [](const ::testing::TestParamInfo<const char*>& i)
			 { return std::string(i.param); });

// Callers and callees more than 32 MiB apart run through long-branch
// stubs, absolute in a static program and PIC in a PIE; a conditional
// branch more than 32 KiB from its target gets a stub of a 14-bit group.
TEST_F(Powerpc, LongBranchesRun)
{
  NEED_RUN(ppc());
  const std::string far = this->cc(
      ppc(), "far.s",
      "\t.section .text.far,\"ax\",@progbits\n"
      "\t.globl far_fn\n\t.type far_fn,@function\n"
      "far_fn:\taddi 3,3,7\n\tblr\n"
      "\t.globl near_call\n\t.type near_call,@function\n"
      "near_call:\tmflr 0\n\tstwu 1,-16(1)\n\tstw 0,20(1)\n"
      "\tbl back_fn\n\tlwz 0,20(1)\n\tmtlr 0\n\taddi 1,1,16\n\tblr\n");
  const std::string gap = this->cc(
      ppc(), "gap.s",
      "\t.section .text.gap,\"ax\",@progbits\n\t.space 0x2400000\n");
  // The conditional branch's section spans the 14-bit group size below
  // the section above it, so its stub table follows it; the target lies
  // 36 KiB below.
  const std::string cond = this->cc(
      ppc(), "cond.s",
      "\t.text\n\t.globl cond_fn\n\t.type cond_fn,@function\n"
      "cond_fn:\tcmpwi 3,0\n\tbne 0,cond_far\n\tli 3,1\n\tblr\n"
      "\t.globl back_fn\n\t.type back_fn,@function\n"
      "back_fn:\taddi 3,3,100\n\tblr\n\t.space 0x6f80\n"
      "\t.section .text.z,\"ax\",@progbits\n\t.space 0x100\n");
  const std::string cfar = this->cc(
      ppc(), "cfar.s",
      "\t.text\n\t.globl cond_far\ncond_far:\tli 3,2\n\tblr\n"
      "\t.space 0x9000\n");
  const std::string main_src =
    "#include <stdio.h>\n"
    "int far_fn(int); int near_call(int); int cond_fn(int);\n"
    "int main(void)\n"
    "{ printf(\"%d %d %d\\n\", far_fn(1), near_call(1), cond_fn(5));"
    " return 0; }\n";
  const std::string m = this->cc(ppc(), "lmain.c", main_src);
  const std::string mp = this->cc(ppc(), "lmain-pie.c", main_src, false,
				  {"-fpie"});
  struct
  {
    cross::Link kind;
    std::string obj;
  } links[] = {{cross::Link::static_, m}, {cross::Link::pie, mp}};
  for (const auto& l : links)
    {
      this->link(cross::link_args(ppc(), l.kind, "long",
				  {l.obj, cfar, cond, gap, far}));
      Result r = this->exec(ppc(), "long");
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ("8 101 2\n", r.out);
    }
}

// The GOT header: after 10 entries the three words follow entry 9 and
// _GLOBAL_OFFSET_TABLE_ is GOT + 40; after 8191 single entries a pair
// places it at entry 8191; DT_PPC_GOT points at it.
TEST_F(Powerpc, GotHeaderPlacement)
{
  for (int n : {10, 8191})
    {
      SCOPED_TRACE(n);
      std::string body = "section .text progbits flags=ax align=4 hex=";
      for (int i = 0; i <= n; ++i)
	body += "807e0000";
      body += "\nsection .tdata progbits flags=waT align=4 hex=00000000\n"
	"symbol tv section=.tdata type=tls bind=global\n"
	"symbol _start section=.text bind=global\n";
      for (int i = 0; i < n; ++i)
	body += "symbol s" + std::to_string(i)
	  + " section=abs bind=global value=" + std::to_string(i * 4 + 4)
	  + "\nreloc .text " + std::to_string(4 * i + 2) + " s"
	  + std::to_string(i) + " 14\n";
      // A global-dynamic pair of a shared library.
      if (n == 8191)
	body += "reloc .text " + std::to_string(4 * n + 2) + " tv 79\n";
      const std::string o = this->object("got" + std::to_string(n), body);
      this->link({"-shared", "-o", "got.so", o});
      Host_image img(this->path("got.so"));
      const uint64_t got = img.sections[".got"].addr;
      const uint64_t header = n == 10 ? 40 : 4 * 8191;
      EXPECT_EQ(got + header, img.symbols["_GLOBAL_OFFSET_TABLE_"]);
      EXPECT_EQ(got + header, dynamic_tag(img, 0x70000000));
      EXPECT_EQ(img.sections[".dynamic"].addr, word_at(img, got + header));
      EXPECT_EQ(4u * (n + 3 + (n == 8191 ? 2 : 0)),
		img.sections[".got"].size);
      // Entry 0 is reached at a negative offset from the header.
      const uint64_t text = img.sections[".text"].addr;
      EXPECT_EQ(static_cast<uint16_t>(-header), word_at(img, text) & 0xffff);
      // The pair follows the header in the large GOT.
      if (n == 8191)
	EXPECT_EQ(12u, word_at(img, text + 4 * n) & 0xffff);
    }
}

// The PLT and the glink code: one entry makes glink exactly the 64-byte
// resolver and the PLT word points at its first word; three entries
// point at glink + 0, 4, 8; both resolver forms word by word.
TEST_F(Powerpc, PltAndGlinkBytes)
{
  const std::string lib = this->object(
      "lib",
      "section .text progbits flags=ax align=4 hex=4e8000204e8000204e800020\n"
      "symbol f0 section=.text bind=global type=func value=0\n"
      "symbol f1 section=.text bind=global type=func value=4\n"
      "symbol f2 section=.text bind=global type=func value=8\n");
  this->link({"-shared", "-o", "libf.so", lib});
  for (int n : {1, 3})
    for (bool pie : {false, true})
      {
	SCOPED_TRACE(std::to_string(n) + (pie ? " pie" : " exec"));
	std::string body = "section .text progbits flags=ax align=4 hex=";
	for (int i = 0; i < n; ++i)
	  body += "48000001";
	body += "\nsymbol _start section=.text bind=global\n";
	for (int i = 0; i < n; ++i)
	  body += "symbol f" + std::to_string(i) + " bind=global\n"
	    "reloc .text " + std::to_string(4 * i) + " f" + std::to_string(i)
	    + " 18\n";
	const std::string o = this->object("call", body);
	std::vector<std::string> args = {"-o", "p", "--dynamic-linker",
					 "/lib/ld.so.1", o, "libf.so"};
	if (pie)
	  args.insert(args.begin(), "-pie");
	this->link(args);
	Host_image img(this->path("p"));
	const uint64_t plt = img.sections[".plt"].addr;
	const uint64_t gl = word_at(img, plt);
	ASSERT_EQ(4u * n, img.sections[".plt"].size);
	for (int i = 0; i < n; ++i)
	  EXPECT_EQ(gl + 4 * i, word_at(img, plt + 4 * i));
	// glink: the branch table padded to 16 bytes, then the resolver.
	const uint64_t e = gl + (n == 1 ? 0 : 16);
	// Slots within 32 bytes of the resolver fall through nops.
	for (uint64_t a = gl; a < e; a += 4)
	  EXPECT_EQ(0x60000000u, word_at(img, a));
	const uint32_t g = img.symbols["_GLOBAL_OFFSET_TABLE_"];
	auto ha = [](uint32_t x) { return ((x + 0x8000) >> 16) & 0xffff; };
	auto lo = [](uint32_t x) { return x & 0xffff; };
	std::vector<uint32_t> want;
	if (!pie)
	  {
	    const uint32_t r = -static_cast<uint32_t>(gl);
	    const bool same = ha(g + 4) == ha(g + 8);
	    want = {0x3d800000 | ha(g + 4), 0x3d6b0000 | ha(r),
		    (same ? 0x800c0000u : 0x840c0000u) | lo(g + 4),
		    0x396b0000 | lo(r), 0x7c0903a6, 0x7c0b5a14,
		    same ? 0x818c0000 | lo(g + 8) : 0x818c0004u, 0x7d605a14,
		    0x4e800420};
	  }
	else
	  {
	    const uint32_t b = (e - gl) + 12;
	    const uint32_t d = g + 4 - (gl + b);
	    const bool same = ha(d) == ha(d + 4);
	    want = {0x3d6b0000 | ha(b), 0x7c0802a6, 0x429f0005,
		    0x396b0000 | lo(b), 0x7d8802a6, 0x7c0803a6, 0x7d6c5850,
		    0x3d8c0000 | ha(d),
		    (same ? 0x800c0000u : 0x840c0000u) | lo(d),
		    same ? 0x818c0000 | lo(d + 4) : 0x818c0004u, 0x7c0903a6,
		    0x7c0b5a14, 0x7d605a14, 0x4e800420};
	  }
	for (size_t i = 0; i < want.size(); ++i)
	  EXPECT_EQ(want[i], word_at(img, e + 4 * i)) << i;
	for (size_t i = want.size(); i < 16; ++i)
	  EXPECT_EQ(0x60000000u, word_at(img, e + 4 * i)) << i;
	// Non-PIC stubs load their PLT word absolutely.
	if (!pie)
	  {
	    const uint64_t start = img.symbols["_start"];
	    const uint32_t bl = word_at(img, start);
	    const uint64_t stub = start + (static_cast<int32_t>(bl << 6) >> 6
					   & ~3);
	    EXPECT_EQ(0x3d600000u | ha(plt), word_at(img, stub));
	    EXPECT_EQ(0x816b0000u | lo(plt), word_at(img, stub + 4));
	    EXPECT_EQ(0x7d6903a6u, word_at(img, stub + 8));
	    EXPECT_EQ(0x4e800420u, word_at(img, stub + 12));
	  }
      }
}

// PIC calls through R_PPC_PLTREL24: addend 0x8000 from two objects gives
// two stubs, each off its object's .got2; addend 0, which promises nothing
// of r30, gives one stub that reaches the PLT word from its own address
// and leaves r11 holding that word.
TEST_F(Powerpc, PicCallStubs)
{
  this->link({"-shared", "-o", "libf.so",
	      this->object("lib", "section .text progbits flags=ax align=4 "
			   "hex=4e800020\n"
			   "symbol f section=.text bind=global type=func\n")});
  for (int addend : {0x8000, 0})
    {
      SCOPED_TRACE(addend);
      std::vector<std::string> objs;
      for (int i = 0; i < 2; ++i)
	objs.push_back(this->object(
	    "c" + std::to_string(i),
	    "section .text progbits flags=ax align=4 hex=48000001\n"
	    "section .got2 progbits flags=wa align=4 hex=0000000000000000\n"
	    "symbol c" + std::to_string(i) + " section=.text bind=global\n"
	    "symbol f bind=global\n"
	    "reloc .text 0 f 18 " + std::to_string(addend) + "\n"));
      std::vector<std::string> args = {"-shared", "-o", "c.so"};
      args.insert(args.end(), objs.begin(), objs.end());
      args.push_back("libf.so");
      this->link(args);
      Host_image img(this->path("c.so"));
      const uint32_t pltword = img.sections[".plt"].addr;
      std::vector<uint64_t> stubs;
      for (int i = 0; i < 2; ++i)
	{
	  const uint64_t at = img.symbols["c" + std::to_string(i)];
	  const uint32_t bl = word_at(img, at);
	  stubs.push_back(at + ((static_cast<int32_t>(bl << 6) >> 6) & ~3));
	}
      auto lo = [](uint32_t x) { return x & 0xffff; };
      if (addend == 0)
	{
	  EXPECT_EQ(stubs[0], stubs[1]);
	  const uint32_t off = pltword - (stubs[0] + 8);
	  const uint32_t want[] = {
	    0x7c0802a6, 0x429f0005, 0x7d8802a6,
	    0x3d8c0000 | (((off + 0x8000) >> 16) & 0xffff),
	    0x816c0000 | lo(off), 0x7c0803a6, 0x7d6903a6, 0x4e800420};
	  for (size_t i = 0; i < sizeof want / sizeof want[0]; ++i)
	    EXPECT_EQ(want[i], word_at(img, stubs[0] + 4 * i)) << i;
	}
      else
	{
	  EXPECT_NE(stubs[0], stubs[1]);
	  const uint32_t got2 = img.sections[".got2"].addr;
	  for (int i = 0; i < 2; ++i)
	    {
	      const uint32_t base = got2 + 8 * i + 0x8000;
	      EXPECT_EQ(0x817e0000u | lo(pltword - base),
			word_at(img, stubs[i]))
		<< i;
	      EXPECT_EQ(0x7d6903a6u, word_at(img, stubs[i] + 4));
	    }
	}
    }
}

// The field writers' limits and the branch hints.
TEST_F(Powerpc, FieldChecks)
{
  struct Case
  {
    const char* name;
    const char* insn;
    unsigned type;
    const char* value;
    bool ok;
  } cases[] = {
    {"addr16-low", "38600000", 3, "-0x8000", true},
    {"addr16-high", "38600000", 3, "0xffff", true},
    {"addr16-over", "38600000", 3, "0x10000", false},
    {"addr16-under", "38600000", 3, "-0x8001", false},
    {"rel14-odd", "41820000", 7, "0x1002", false},
    {"rel14-ok", "41820000", 7, "0x1000", true},
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      const unsigned off = c.type == 3 ? 2 : 0;
      const std::string o = this->object(
	  c.name,
	  std::string("section .text progbits flags=ax align=4 hex=") + c.insn
	  + "\nsymbol _start section=.text bind=global\n"
	  "symbol v section=abs bind=global value=" + c.value + "\n"
	  "reloc .text " + std::to_string(off) + " v "
	  + std::to_string(c.type) + "\n");
      if (c.ok)
	this->link({"-o", c.name, o});
      else
	this->expect_error({"-o", c.name, o}, "relocation overflow", c.name);
    }

  // A branch in a non-executable section has no stub: at 40 MiB it
  // overflows, at 30 MiB it is written. With two stub tables the section
  // belongs to neither and is reported.
  for (int mib : {30, 40})
    {
      SCOPED_TRACE(mib);
      const std::string o = this->object(
	  "nx" + std::to_string(mib),
	  "section .text progbits flags=ax align=4 hex=4e800020\n"
	  "section .rodata.b progbits flags=a align=4 hex=48000000\n"
	  "symbol _start section=.text bind=global\n"
	  "symbol far section=abs bind=global value="
	  + std::to_string(0x10000000 + mib * 0x100000) + "\n"
	  "reloc .rodata.b 0 far 10\n");
      Result r = this->run({"-o", "nx", o});
      EXPECT_EQ(mib == 40 ? 1 : 0, r.status) << r.err;
      EXPECT_EQ(mib == 40, r.err.find("relocation overflow")
			   != std::string::npos) << r.err;
    }
  const std::string two = this->object(
      "nx2",
      "section .text progbits flags=ax align=4 hex=4e800020\n"
      "section .text.b progbits flags=ax align=4 "
      "hex=4e8000204e8000204e8000204e800020\n"
      "section .text.c progbits flags=ax align=4 "
      "hex=4e8000204e8000204e8000204e800020\n"
      "section .rodata.b progbits flags=a align=4 hex=48000000\n"
      "symbol _start section=.text bind=global\n"
      "symbol far section=abs bind=global value=0x12800000\n"
      "reloc .rodata.b 0 far 10\n");
  Result r = this->run({"--stub-group-size=4", "-o", "nx2", two});
  EXPECT_NE(std::string::npos,
	    r.err.find("nx2.o:.rodata.b: branch in non-executable section, "
		       "no long branch stub for you")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("relocation overflow"));

  // Branch hints: BRTAKEN on bc 12,2 sets the y bit and the at bit;
  // BRNTAKEN on bdnz sets the count hint; on an always branch the word
  // stays.
  struct Hint
  {
    uint32_t insn;
    unsigned type;
    uint32_t want;
  } hints[] = {
    {0x41820000, 8, 0x41e21000},
    {0x43200000, 9, 0x43000000 | 0x1000},
    {0x42800000, 8, 0x42800000 | 0x1000},
  };
  for (const Hint& h : hints)
    {
      char hex[9];
      snprintf(hex, sizeof hex, "%08x", h.insn);
      const std::string o = this->object(
	  "hint", std::string("section .text progbits flags=ax align=4 hex=")
	  + hex + "\nsymbol _start section=.text bind=global\n"
	  "symbol v section=abs bind=global value=0x1000\n"
	  "reloc .text 0 v " + std::to_string(h.type) + "\n");
      this->link({"-o", "hint", o});
      Host_image img(this->path("hint"));
      EXPECT_EQ(h.want, word_at(img, img.symbols["_start"])) << hex;
    }
}

// The thread-local rewrites of an executable, with r2 as thread pointer:
// GD to LE, LD to LE, IE to LE with the thread pointer in RB and in RA.
TEST_F(Powerpc, ThreadLocalRewrites)
{
  // addi 3,30,0 (GOT_TLSGD16); bl (TLSGD marker and PLTREL24);
  // addi 3,30,0 (GOT_TLSLD16); bl (TLSLD, PLTREL24); addi 9,3,0
  // (DTPREL16); lwz 9,0(30) (GOT_TPREL16); lwzx 9,9,2 (TLS);
  // lwz 10,0(30) (GOT_TPREL16); stwx 4,2,10 (TLS).
  const std::string o = this->object(
      "tls",
      "section .text progbits flags=ax align=4 "
      "hex=387e00004800000138" "7e0000480000013923000081" "3e00007d29102e"
      "815e00007c82512e\n"
      "section .tdata progbits flags=waT align=4 hex=0000000000000000\n"
      "symbol _start section=.text bind=global\n"
      "symbol tv section=.tdata type=tls bind=global value=4\n"
      "symbol __tls_get_addr bind=global\n"
      "reloc .text 2 tv 79\nreloc .text 4 tv 95\n"
      "reloc .text 4 __tls_get_addr 18\n"
      "reloc .text 10 tv 83\nreloc .text 12 tv 96\n"
      "reloc .text 12 __tls_get_addr 18\n"
      "reloc .text 18 tv 74\n"
      "reloc .text 22 tv 87\nreloc .text 24 tv 67\n"
      "reloc .text 30 tv 87\nreloc .text 32 tv 67\n");
  this->link({"-o", "tls", o});
  Host_image img(this->path("tls"));
  const uint64_t s = img.symbols["_start"];
  const uint32_t tp = (4 - 0x7000) & 0xffff;
  const uint32_t want[] = {
    0x3c620000, 0x38630000 | tp,	  // GD to LE
    0x3c620000, 0x38631000,		  // LD to LE: tp + 0x1000
    0x39230000 | ((4 - 0x8000) & 0xffff), // DTPREL16
    0x3d220000, 0x81290000 | tp,	  // IE to LE, lwzx 9,9,2
    0x3d420000, 0x908a0000 | tp,	  // stwx 4,2,10 -> stw 4,0(10)
  };
  for (size_t i = 0; i < sizeof want / sizeof want[0]; ++i)
    EXPECT_EQ(want[i], word_at(img, s + 4 * i)) << i;
  // No PLT entry for the skipped calls.
  EXPECT_EQ(0u, img.sections.count(".plt"));

  // --emit-relocs writes the relocations the rewrites left: the markers
  // move two bytes on to the low halves, and the calls become NONE.
  this->link({"--emit-relocs", "-o", "tlse", o});
  Host_image e(this->path("tlse"));
  const std::vector<Rela> rel = relocs(e, ".rela.text");
  const struct
  {
    uint64_t offset;
    uint32_t type;
  } want_rel[] = {{2, 72}, {6, 70}, {4, 0}, {10, 72}, {14, 70}, {12, 0},
		  {18, 74}, {22, 72}, {26, 70}, {30, 72}, {34, 70}};
  ASSERT_EQ(11u, rel.size());
  for (size_t i = 0; i < rel.size(); ++i)
    {
      EXPECT_EQ(s + want_rel[i].offset, rel[i].offset) << i;
      EXPECT_EQ(want_rel[i].type, rel[i].type) << i;
    }
  EXPECT_EQ(0x8000, rel[3].addend);
}

// -r moves an addend of 0x8000 by the object's .got2 offset in the
// output .got2; addend 0 stays.
TEST_F(Powerpc, RelocatableGot2Addend)
{
  std::vector<std::string> objs;
  for (int i = 0; i < 2; ++i)
    objs.push_back(this->object(
	"r" + std::to_string(i),
	"section .text progbits flags=ax align=4 hex=4800000148000001\n"
	"section .got2 progbits flags=wa align=4 hex="
	+ std::string(i == 0 ? 128 : 8, '0') + "\n"
	"symbol f bind=global\n"
	"reloc .text 0 f 18 0x8000\nreloc .text 4 f 18 0\n"));
  this->link({"-r", "-o", "r.o", objs[0], objs[1]});
  Host_image img(this->path("r.o"));
  std::vector<Rela> rel = relocs(img, ".rela.text");
  ASSERT_EQ(4u, rel.size());
  EXPECT_EQ(0x8000, rel[0].addend);
  EXPECT_EQ(0, rel[1].addend);
  EXPECT_EQ(0x8040, rel[2].addend);
  EXPECT_EQ(0, rel[3].addend);
  EXPECT_EQ(18u, rel[2].type);
}

// The linker's words of a little-endian link are those of the same
// big-endian link, byte-swapped.
TEST_F(Powerpc, LittleEndianWordsAreSwapped)
{
  std::string images[2];
  for (bool be : {true, false})
    {
      const std::string tag = be ? "be" : "le";
      this->link({"-shared", "-o", "lib" + tag + ".so",
		  this->object("lib" + tag,
			       "section .text progbits flags=ax align=4 "
			       "hex=4e800020\nsymbol f section=.text "
			       "bind=global type=func\n", be)});
      const std::string o = this->object(
	  "m" + tag,
	  std::string("section .text progbits flags=ax align=4 hex=")
	  + (be ? "48000001807e0000" : "01000048" "00007e80")
	  + "\nsection .got2 progbits flags=wa align=4 hex=00000000\n"
	  "symbol _start section=.text bind=global\n"
	  "symbol f bind=global\nsymbol g section=abs bind=global value=8\n"
	  "reloc .text 0 f 18 0x8000\nreloc .text " + (be ? "6" : "4")
	  + " g 14\n", be);
      this->link({"-pie", "-o", "p" + tag, "--dynamic-linker",
		  "/lib/ld.so.1", o, "lib" + tag + ".so"});
      images[be ? 0 : 1] = this->path("p" + tag);
    }
  Host_image be(images[0]), le(images[1]);
  for (const char* name : {".plt", ".got", ".text"})
    {
      SCOPED_TRACE(name);
      const std::string a = be.contents(name), b = le.contents(name);
      ASSERT_EQ(a.size(), b.size());
      ASSERT_EQ(0u, a.size() % 4);
      for (size_t i = 0; i < a.size(); i += 4)
	EXPECT_EQ(be.get_in(a, i, 4), le.get_in(b, i, 4)) << i;
    }
}

// clang's little-endian objects link into a shared library with its
// GOT header, PLT and stubs in their byte order.
TEST_F(Powerpc, LittleEndianClangObjectsLink)
{
  NEED_CLANG();
  const cross::Target& le = *cross::find("powerpcle");
  const std::string o = this->cc(
      le, "le.c",
      "__thread int gd = 1;\nstatic __thread int ld = 2;\n"
      "extern int ext(int);\nint counter;\n"
      "int get(int i) { return gd + ld + ext(i) + counter; }\n",
      false, {"-fpic", "-O1"});
  this->link({"-shared", "-o", "le.so", o});
  Host_image img(this->path("le.so"));
  EXPECT_FALSE(img.big_endian);
  EXPECT_EQ(20u, img.machine);
  const uint64_t g = dynamic_tag(img, 0x70000000);
  EXPECT_EQ(img.symbols["_GLOBAL_OFFSET_TABLE_"], g);
  EXPECT_EQ(img.sections[".dynamic"].addr, word_at(img, g));
  // Two PLT words (ext and __tls_get_addr) point at glink + 0 and 4;
  // the position-independent resolver follows 16 bytes on.
  const uint64_t plt = img.sections[".plt"].addr;
  ASSERT_EQ(8u, img.sections[".plt"].size);
  const uint64_t glink = word_at(img, plt);
  EXPECT_EQ(glink + 4, word_at(img, plt + 4));
  EXPECT_EQ(0x7c0802a6u, word_at(img, glink + 16 + 4));
  EXPECT_EQ(0x429f0005u, word_at(img, glink + 16 + 8));
}

// The reports.
TEST_F(Powerpc, Reports)
{
  // Two R_PPC_EMB_MRKREF in one section of a shared library: one report.
  this->expect_error(
      {"-shared", "-o", "mrk.so",
       this->object("mrk", "section .data progbits flags=wa align=4 "
		    "hex=0000000000000000\n"
		    "symbol l section=.data bind=local\n"
		    "reloc .data 0 l 110\nreloc .data 4 l 110\n")},
      "requires unsupported dynamic reloc; recompile with -fPIC", "mrk.so");
  // A REL section.
  this->expect_error(
      {"-o", "rel", this->object("rel", "relkind rel\n"
				 "section .text progbits flags=ax align=4 "
				 "hex=48000001\n"
				 "symbol _start section=.text bind=global\n"
				 "reloc .text 0 _start 10\n")},
      "unsupported REL reloc section", "rel");
  // Unsupported types against both kinds of symbol.
  this->expect_error(
      {"-o", "uns", this->object("uns", "section .text progbits flags=ax "
				 "align=4 hex=4800000148000001\n"
				 "symbol l section=.text bind=local\n"
				 "symbol _start section=.text bind=global\n"
				 "reloc .text 0 l 27\n")},
      "unsupported reloc 27 against local symbol", "uns");
  this->expect_error(
      {"-o", "ung", this->object("ung", "section .text progbits flags=ax "
				 "align=4 hex=4800000148000001\n"
				 "symbol _start section=.text bind=global\n"
				 "reloc .text 0 _start 109\n")},
      "unsupported reloc 109 against global symbol _start", "ung");
  // A marker without its call, and a call without its marker, in a
  // shared library where the sequences stay.
  this->expect_error(
      {"-shared", "-o", "mark.so",
       this->object("mark", "section .text progbits flags=ax align=4 "
		    "hex=4800000160000000\n"
		    "section .tdata progbits flags=waT align=4 hex=00000000\n"
		    "symbol tv section=.tdata type=tls bind=global\n"
		    "symbol g section=.text bind=global\n"
		    "reloc .text 0 tv 95\nreloc .text 4 g 10\n")},
      "missing expected __tls_get_addr call", "mark.so");
  this->expect_error(
      {"-shared", "-o", "call.so",
       this->object("call", "section .text progbits flags=ax align=4 "
		    "hex=48000001\n"
		    "symbol __tls_get_addr section=.text bind=global\n"
		    "reloc .text 0 __tls_get_addr 10\n")},
      "__tls_get_addr call lacks marker reloc", "call.so");
  // A rewrite at offset 0 of a big-endian section has no instruction.
  this->expect_error(
      {"-o", "bad", this->object("bad", "section .text progbits flags=ax "
				 "align=4 hex=3c620000\n"
				 "section .tdata progbits flags=waT align=4 "
				 "hex=00000000\n"
				 "symbol _start section=.text bind=global\n"
				 "symbol tv section=.tdata type=tls "
				 "bind=global\n"
				 "reloc .text 0 tv 87\n")},
      "reloc has bad offset 0", "bad");
  // An instruction the IE rewrite cannot take.
  this->expect_error(
      {"-o", "ie", this->object("ie", "section .text progbits flags=ax "
				"align=4 hex=38600000\n"
				"section .tdata progbits flags=waT align=4 "
				"hex=00000000\n"
				"symbol _start section=.text bind=global\n"
				"symbol tv section=.tdata type=tls "
				"bind=global\n"
				"reloc .text 0 tv 67\n")},
      "tls optimization is not supported for 0x38600000 instruction", "ie");
  // Objects of different ABI versions.
  this->expect_error(
      {"-o", "abi", this->object("abi1", "flags 1\nsection .text progbits "
				 "flags=ax align=4 hex=60000000\n"
				 "symbol _start section=.text bind=global\n"),
       this->object("abi2", "flags 2\nsection .text progbits flags=ax "
		    "align=4 hex=60000000\n")},
      "abi2.o: ABI version 2 is not compatible with ABI version 1 output",
      "abi");
  // The 64-bit instances report through the same messages.
  this->expect_error(
      {"-o", "p64", korvo_test::write_elf_object(
			this->path("p64.o"),
			"class 64\ndata msb\nmachine 21\n"
			"section .data progbits flags=wa align=8 "
			"hex=0000000000000000\n"
			"symbol l section=.data bind=local\n"
			"reloc .data 0 l 45\n") ? "p64.o" : ""},
      "unsupported reloc 45 against local symbol", "p64");
  // A large-model PIC call from an object without a .got2.
  this->link({"-shared", "-o", "libg.so",
	      this->object("libg", "section .text progbits flags=ax align=4 "
			   "hex=4e800020\n"
			   "symbol g section=.text bind=global type=func\n")});
  this->expect_error(
      {"-shared", "-o", "nogot2.so",
       this->object("nogot2", "section .text progbits flags=ax align=4 "
		    "hex=48000001\n"
		    "symbol c section=.text bind=global\n"
		    "symbol g bind=global\n"
		    "reloc .text 0 g 18 32768\n"), "libg.so"},
      "nogot2.o: PIC call with addend 0x8000 but no .got2 section",
      "nogot2.so");
  // An executable type only with --just-symbols.
  this->expect_error(
      {"-o", "ex", this->object("ex", "type 2\nsection .text progbits "
				"flags=ax align=4 hex=60000000\n")},
      "unsupported ELF file type 2", "ex");
}

// --stub-group-size=0 warns of every section.
TEST_F(Powerpc, GroupSizeWarning)
{
  const std::string o = this->object(
      "grp", "section .text progbits flags=ax align=4 hex=4e800020\n"
      "symbol _start section=.text bind=global\n");
  Result r = this->run({"--stub-group-size=0", "-o", "grp", o});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("grp.o:.text exceeds group size"))
    << r.err;
}

// Calls and words naming an IFUNC type that nothing defines link as plain
// references in a static program: a weak undefined symbol so typed, and
// symbol 0 so typed.
TEST_F(Powerpc, IfuncTypeWithoutDefinition)
{
  for (bool null_symbol : {false, true})
    {
      SCOPED_TRACE(null_symbol ? "null" : "weak");
      const std::string sym = null_symbol ? "-" : "ext";
      const std::string obj = this->object(
	  null_symbol ? "itn" : "itw",
	  "section .text progbits flags=ax align=4 hex=480000014e800020\n"
	  "section .data progbits flags=wa align=4 hex=00000000\n"
	  "symbol _start section=.text bind=global\n"
	  "symbol ext type=10 bind=weak\n"
	  "reloc .text 0 " + sym + " 10\nreloc .data 0 " + sym + " 1\n");
      if (null_symbol)
	this->type_null_symbol_ifunc(obj, 32);
      this->expect_plain_static_link(obj, 32,
				     {".plt", ".iplt", ".rela.dyn"});
    }
}

// A stub that moves its caller closer to an aligned target takes itself
// out of need: the stub sizes alternate and the passes stop at the bound.
// The table goes at the end of .text.a; the bc at the start of .text.b is
// 0x8000 bytes from q without the 4-byte stub and in reach with it when
// .text.c's 16-byte alignment absorbs the shift. With 4-byte alignment q
// moves too and the stub stays.
TEST_F(Powerpc, RelaxationBound)
{
  std::string fill;
  for (int i = 1; i < 0x7ffc / 4; ++i)
    fill += "60000000";
  for (int align : {16, 4})
    {
      SCOPED_TRACE(align);
      const std::string o = this->object(
	  "osc",
	  "section .text.a progbits flags=ax align=16 "
	  "hex=4e8000204e8000204e8000204e800020\n"
	  "section .text.b progbits flags=ax align=4 hex=41820000" + fill
	  + "\nsection .text.c progbits flags=ax align="
	  + std::to_string(align) + " hex=4e800020\n"
	  "symbol _start section=.text.a bind=global\n"
	  "symbol q section=.text.c bind=global\n"
	  "reloc .text.b 0 q 11\n");
      const std::vector<std::string> args = {
	"--stub-group-size=0x100000", "-o", "osc", o};
      if (align == 4)
	this->link(args);
      else
	this->expect_error(args,
			   "relaxation did not converge after 18 passes",
			   "osc");
    }
}

// clang's default PIC and PIE code calls through the PLT with addend 0 and
// sets up r30 only where it needs the GOT itself (as .got2 + 0x8000 under
// -fPIC and -fPIE): calls from functions with and without r30 run, inside
// a shared library and from a PIE, lazily bound and with -z now; so do
// the secure-PLT calls off .got2.
TEST_F(Powerpc, PicCallsWithoutGotPointerRun)
{
  NEED_RUN(ppc());
  // lf1 and pure keep nothing in r30; noisy and main set it up.
  const char* const lib_c =
    "#include <stdio.h>\n"
    "int lf0(int x) { return x * 5; }\n"
    "int lf1(int x) { return lf0(x) + 1; }\n"
    "int noisy(int x) { printf(\"lib %d\\n\", x); return lf1(x) + 1; }\n";
  const char* const main_c =
    "#include <stdio.h>\n"
    "#include <string.h>\n"
    "int lf0(int); int lf1(int); int noisy(int);\n"
    "__attribute__((noinline)) int pure(int x, const char *s)"
    " { return lf1(x) + strlen(s); }\n"
    "int main(void)\n"
    "{\n"
    "  int a = pure(3, \"abc\");\n"
    "  int b = noisy(2);\n"
    "  printf(\"%d %d %d\\n\", a, b, lf0(4));\n"
    "  return 0;\n"
    "}\n";
  const struct
  {
    const char* name;
    std::vector<std::string> flags;
  } modes[] = {
    {"PIC", {"-fPIC"}},
    {"PIE", {"-fPIE"}},
    {"pic", {"-fpic"}},
    {"pie", {"-fpie"}},
    {"PIC-secure", {"-fPIC", "-msecure-plt"}},
  };
  for (const auto& m : modes)
    {
      const std::string tag = m.name;
      std::vector<std::string> flags = m.flags;
      flags.push_back("-O2");
      const std::string lib = this->cc(ppc(), "pl-" + tag + ".c", lib_c,
				       false, flags);
      const std::string main = this->cc(ppc(), "pm-" + tag + ".c", main_c,
					false, flags);
      for (bool now : {false, true})
	{
	  SCOPED_TRACE(tag + (now ? " now" : " lazy"));
	  std::vector<std::string> so
	    = cross::link_args(ppc(), cross::Link::shared, "libpl.so", {lib});
	  std::vector<std::string> exe
	    = cross::link_args(ppc(), cross::Link::pie, "pm",
			       {main, "libpl.so", "-rpath", this->dir_.path()});
	  if (now)
	    for (auto* a : {&so, &exe})
	      a->insert(a->begin(), {"-z", "now"});
	  this->link(so);
	  this->link(exe);
	  Result r = this->exec(ppc(), "pm");
	  EXPECT_EQ(0, r.status) << r.err;
	  EXPECT_EQ("lib 2\n19 12 20\n", r.out);
	  // DF_BIND_NOW in DT_FLAGS.
	  for (const char* out : {"pm", "libpl.so"})
	    {
	      const uint64_t f = dynamic_tag(Host_image(this->path(out)), 30);
	      EXPECT_EQ(now, f != ~0ull && (f & 8) != 0) << out;
	    }
	}
    }
}

// Weak references into a library given under --as-needed that nothing
// else needs read 0 in position-dependent code, in large-model PIC code
// of an executable and in a PIE of either model, also on both 64-bit
// userlands; kept or needed, the library's definitions are reached.
TEST_F(Powerpc, WeakReferencesIntoDroppedLibrary)
{
  NEED_RUN(ppc());
  this->expect_weak_import_runs(
      ppc(), {{"exec", cross::Link::dynamic, {"-fno-pic"}},
	      {"pic", cross::Link::dynamic, {"-fPIC"}},
	      {"pie", cross::Link::pie, {"-fpie"}},
	      {"PIE", cross::Link::pie, {"-fPIE"}}});
  for (const char* name : {"ppc64", "ppc64el"})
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
// thread-local variable, fail to link, 32-bit and ELFv2; the other forms
// run. ELFv2 code reaches the data through its TOC, which keeps a dynamic
// relocation: no copy.
TEST_F(Powerpc, ProtectedAndThreadLocalImports)
{
  NEED_RUN(ppc());
  this->expect_protected_import_runs(ppc(), "R_PPC_TPREL16_HA");
  const cross::Target& t = *cross::find("ppc64el");
  NEED_RUN(t);
  this->expect_protected_import_runs(t, "R_PPC64_TPREL16_HA", false);
}

} // End anonymous namespace.
