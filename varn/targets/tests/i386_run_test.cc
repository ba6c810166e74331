// The i386 back end in links of gcc -m32 objects: programs run under the
// i386 emulator, relaxed thread-local accesses byte for byte, code fill,
// local labels, overflow checks, and the reports for types and sections
// it refuses.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exception_sources.h"
#include "host_elf.h"
#include "ifunc_export_sources.h"
#include "korvo-run.h"
#include "libc_script.h"
#include "protected_imports.h"
#include "weak_imports.h"

namespace
{

using Result = korvo::testing::run_result_t;
using varn_test::Host_image;
using varn_test::hex_of;

const char* const emulator = "/usr/bin/qemu-i386";

class I386_run : public varn_test::Host_link_test
{
 protected:
  I386_run()
    : Host_link_test("varn-i386")
  { }

  // Compiles or assembles NAME for i386.
  std::string
  cc32(const std::string& name, const std::string& source,
       std::vector<std::string> flags = {})
  {
    flags.insert(flags.begin(), "-m32");
    return this->cc(name, source, flags);
  }

  bool
  exists(const std::string& name)
  { return !korvo::testing::read_file(this->dir_.file(name)).empty(); }

  // Runs an output under the emulator.
  Result
  emulate(const std::string& name)
  {
    return korvo::testing::run_program(emulator,
				       {"-L", "/", this->dir_.file(name)});
  }

  static bool
  have_emulator()
  {
    FILE* f = fopen(emulator, "r");
    if (f == NULL)
      return false;
    fclose(f);
    return true;
  }

  static std::string
  ninety(int n)
  {
    std::string s;
    for (int i = 0; i < n; ++i)
      s += "90";
    return s;
  }
};

// A freestanding program of two objects: calls across them, absolute and
// 16- and 8-bit data, strings, a local-exec thread-local variable.
TEST_F(I386_run, FreestandingProgramRuns)
{
  if (!have_emulator())
    GTEST_SKIP() << "no i386 emulator";
  const std::string sys =
    "static int sys(int n, int a, int b, int c)\n"
    "{ int r; __asm__ volatile(\"int $0x80\" : \"=a\"(r)\n"
    "  : \"a\"(n), \"b\"(a), \"c\"(b), \"d\"(c) : \"memory\"); return r; }\n";
  std::string a = this->cc32(
      "a.c", sys +
      "int two(void); extern short half; extern signed char quarter;\n"
      "static const char *msg[] = { \"one\\n\", \"two\\n\" };\n"
      "void _start(void)\n"
      "{\n"
      "  sys(4, 1, (int) msg[0], 4); sys(4, 1, (int) msg[1], 4);\n"
      "  sys(1, two() + half + quarter, 0, 0);\n"
      "  for (;;) ;\n"
      "}\n",
      {"-ffreestanding", "-fno-pic"});
  std::string b = this->cc32(
      "b.s",
      "\t.text\n\t.globl two\ntwo:\tmovl data, %eax\n"
      "\taddl $3, %eax\n\tret\n"
      "\t.data\n\t.globl half, quarter\ndata:\t.long 30\n"
      "half:\t.word small\nquarter:\t.byte small - 3\n");
  Result r = this->run({"--defsym", "small=5", "-o", "t", a, b});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  Host_image img(this->dir_.file("t"));
  ASSERT_TRUE(img.ok());
  EXPECT_FALSE(img.is64);
  EXPECT_EQ(3u, varn_test::get_le(img.data, 18, 2));
  EXPECT_EQ(0x08048000u, img.phdrs.empty() ? 0 : img.phdrs[0].vaddr
	    & ~0xfffu);
  // Nothing asked for a GOT, a PLT or a dynamic relocation.
  for (const char* name : {".got", ".got.plt", ".plt", ".rel.dyn",
			   ".rel.plt"})
    EXPECT_EQ(0u, img.sections.count(name)) << name;
  Result run = this->emulate("t");
  EXPECT_EQ(30 + 3 + 5 + 2, run.status) << run.err;
  EXPECT_EQ("one\ntwo\n", run.out);

  // The same through a relocatable link: the REL entries are written
  // back and applied in the final link.
  r = this->run({"-r", "-o", "ab.o", a, b});
  ASSERT_EQ(0, r.status) << r.err;
  r = this->run({"--defsym", "small=5", "-o", "t2", "ab.o"});
  ASSERT_EQ(0, r.status) << r.err;
  run = this->emulate("t2");
  EXPECT_EQ(30 + 3 + 5 + 2, run.status) << run.err;
  EXPECT_EQ("one\ntwo\n", run.out);
}

// A 32-bit output records its link in the five incremental sections
// (4-byte words; the GOT/PLT section holds its two counts), and a later
// --incremental link reads that base and passes its checks: only the
// back end's missing update steps refuse it.
TEST_F(I386_run, IncrementalSectionsOfA32BitOutput)
{
  if (!have_emulator())
    GTEST_SKIP() << "no i386 emulator";
  std::string s = this->cc32(
      "s.c",
      "void _start(void)\n"
      "{ __asm__ volatile(\"int $0x80\" : : \"a\"(1), \"b\"(7)); }\n",
      {"-ffreestanding", "-fno-pic"});
  Result r = this->run({"--incremental-full", "-o", "t", s});
  ASSERT_EQ(0, r.status) << r.err;
  Host_image img(this->dir_.file("t"));
  ASSERT_TRUE(img.ok());
  EXPECT_FALSE(img.is64);
  for (const char* name : {".gnu_incremental_inputs",
			   ".gnu_incremental_symtab",
			   ".gnu_incremental_relocs",
			   ".gnu_incremental_got_plt",
			   ".gnu_incremental_strtab"})
    EXPECT_EQ(1u, img.sections.count(name)) << name;
  EXPECT_EQ(8u, img.sections[".gnu_incremental_got_plt"].size);
  EXPECT_EQ(0u, img.sections[".gnu_incremental_symtab"].size % 4);
  EXPECT_EQ(7, this->emulate("t").status);

  r = this->run({"--incremental", "-o", "t", s});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("cannot perform incremental link: incremental update "
		       "not supported for this target")) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("corrupt")) << r.err;
  EXPECT_EQ(7, this->emulate("t").status);
}

// Each sequence at f is rewritten exactly as the relaxation tables say;
// the only thread-local variable x sits at -4 from the thread pointer.
TEST_F(I386_run, TlsRewritesByteForByte)
{
  struct Case
  {
    const char* name;
    const char* code;
    const char* want;
  };
  const Case cases[] = {
    {"gd-sib",
     "leal x@tlsgd(,%ebx,1), %eax\ncall ___tls_get_addr@PLT",
     "65a100000000" "81e804000000"},
    {"gd-nop",
     "leal x@tlsgd(%ebx), %eax\ncall ___tls_get_addr@PLT\nnop",
     "65a100000000" "81e804000000"},
    {"gd-short",
     "leal x@tlsgd(%ebx), %eax\ncall ___tls_get_addr@PLT",
     "65a100000000" "2d04000000"},
    {"ldm",
     "leal x@tlsldm(%ebx), %eax\ncall ___tls_get_addr@PLT\n"
     "leal x@dtpoff(%eax), %edx",
     "65a100000000" "908d742600" "8d90fcffffff"},
    {"ie-eax", "movl x@indntpoff, %eax", "b8fcffffff"},
    {"ie-load", "movl x@indntpoff, %ecx", "c7c1fcffffff"},
    {"ie-add", "addl x@indntpoff, %edx", "81c2fcffffff"},
    {"gotie-load", "movl x@gotntpoff(%ebx), %ecx", "c7c1fcffffff"},
    {"gotie-sub", "subl x@gotntpoff(%ebx), %esi", "81eefcffffff"},
    {"gotie-add", "addl x@gotntpoff(%ebx), %edi", "81c7fcffffff"},
    {"ie32-load", "movl x@gottpoff(%ebx), %ecx", "c7c104000000"},
    {"desc",
     "leal x@tlsdesc(%ebx), %eax\ncall *x@tlscall(%eax)",
     "8d05fcffffff" "6690"},
    {"le", "movl %gs:x@ntpoff, %eax", "65a1fcffffff"},
    {"le32", "movl $x@tpoff, %eax", "b804000000"},
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      std::string src = std::string(
	  "\t.section .tbss,\"awT\",@nobits\n\t.align 4\nx:\t.zero 4\n"
	  "\t.text\n\t.globl _start\n_start:\nf:\n") + c.code
	+ "\nend:\n\tret\n";
      std::string obj = this->cc32(std::string(c.name) + ".s", src);
      Result r = this->run({"-o", "t", obj});
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ("", r.err);
      Host_image img(this->dir_.file("t"));
      const std::string want = c.want;
      EXPECT_EQ(want, hex_of(img.bytes_at(img.symbols["f"],
					  want.size() / 2)));
      EXPECT_EQ(want.size() / 2, img.symbols["end"] - img.symbols["f"]);
    }
}

// GOT-relative code: the GOT group exists as soon as a relocation needs
// its address, with the three reserved words of .got.plt under
// _GLOBAL_OFFSET_TABLE_, and the entries of .got just below it.
TEST_F(I386_run, GotRelativeCodeRuns)
{
  if (!have_emulator())
    GTEST_SKIP() << "no i386 emulator";
  std::string obj = this->cc32(
      "g.s",
      "\t.text\n\t.globl _start\n_start:\n"
      "\tcall 1f\n1:\tpopl %ebx\n"
      "\taddl $_GLOBAL_OFFSET_TABLE_+[.-1b], %ebx\n"
      "\tmovl value@GOTOFF(%ebx), %ecx\n"
      "\tmovl ptr@GOT(%ebx), %edx\n"
      "\taddl (%edx), %ecx\n"
      "\tmovl %ecx, %ebx\n\tmovl $1, %eax\n\tint $0x80\n"
      "\t.data\nvalue:\t.long 30\n\t.globl ptr\nptr:\t.long 12\n");
  Result r = this->run({"-o", "t", obj});
  ASSERT_EQ(0, r.status) << r.err;
  Host_image img(this->dir_.file("t"));
  ASSERT_EQ(1u, img.sections.count(".got.plt"));
  EXPECT_EQ(12u, img.sections[".got.plt"].size);
  EXPECT_EQ(img.sections[".got.plt"].addr,
	    img.symbols["_GLOBAL_OFFSET_TABLE_"]);
  EXPECT_EQ(4u, img.sections[".got"].size);
  EXPECT_EQ(img.sections[".got.plt"].addr, img.sections[".got"].addr + 4);
  EXPECT_EQ(img.symbols["ptr"],
	    varn_test::get_le(img.data, img.sections[".got"].offset, 4));
  EXPECT_EQ(0u, img.sections.count(".plt"));
  Result run = this->emulate("t");
  EXPECT_EQ(42, run.status) << run.err;
}

// In a shared library the local-dynamic accesses of two functions share
// one module-index pair with one R_386_TLS_DTPMOD32.
TEST_F(I386_run, LocalDynamicSharesModulePair)
{
  std::string obj = this->cc32(
      "ld.c",
      "static __thread int a __attribute__((tls_model(\"local-dynamic\")));\n"
      "static __thread int b __attribute__((tls_model(\"local-dynamic\")));\n"
      "int fa(int x) { a = x; return a + b; }\n"
      "int fb(int x) { b = x; return b - a; }\n",
      {"-fPIC"});
  Result r = this->run({"-shared", "-o", "libld.so", obj});
  ASSERT_EQ(0, r.status) << r.err;
  Host_image img(this->dir_.file("libld.so"));
  const varn_test::Host_section rel = img.sections[".rel.dyn"];
  int dtpmod = 0;
  for (uint64_t at = 0; at < rel.size; at += 8)
    if (varn_test::get_le(img.data, rel.offset + at + 4, 1) == 35)
      ++dtpmod;
  EXPECT_EQ(1, dtpmod);
  EXPECT_EQ(8u, img.sections[".got"].size);
}

// A module-relative offset stays one in debugging sections and becomes
// thread-pointer relative in code.
TEST_F(I386_run, DtpoffInDebugInfo)
{
  std::string obj = this->cc32(
      "d.s",
      "\t.section .tbss,\"awT\",@nobits\n\t.align 4\nx:\t.zero 4\n"
      "\t.text\n\t.globl _start\n_start:\nf:\tleal x@dtpoff(%eax), %edx\n"
      "\tret\n\t.section .debug_info,\"\",@progbits\n\t.long x@dtpoff\n");
  Result r = this->run({"-o", "t", obj});
  ASSERT_EQ(0, r.status) << r.err;
  Host_image img(this->dir_.file("t"));
  EXPECT_EQ("8d90fcffffff", hex_of(img.bytes_at(img.symbols["f"], 6)));
  EXPECT_EQ("00000000", hex_of(img.contents(".debug_info")));
}

// Against a variable of a shared library the global-dynamic and
// descriptor forms become initial exec through the variable's GOT entry,
// the only one of .got: 4 bytes below _GLOBAL_OFFSET_TABLE_.
TEST_F(I386_run, TlsToInitialExecByteForByte)
{
  std::string lib = this->cc32(
      "x.s", "\t.section .tbss,\"awT\",@nobits\n\t.globl x\n"
      "\t.type x, @object\n\t.size x, 4\nx:\t.zero 4\n");
  Result r = this->run({"-shared", "-o", "libx.so", lib});
  ASSERT_EQ(0, r.status) << r.err;
  struct Case
  {
    const char* name;
    const char* code;
    const char* want;
  };
  const Case cases[] = {
    {"gd-sib-to-ie",
     "leal x@tlsgd(,%ebx,1), %eax\ncall ___tls_get_addr@PLT",
     "65a100000000" "0383fcffffff"},
    {"desc-to-ie",
     "leal x@tlsdesc(%ebx), %eax\ncall *x@tlscall(%eax)",
     "8b83fcffffff" "6690"},
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      std::string obj = this->cc32(
	  std::string(c.name) + ".s",
	  std::string("\t.text\n\t.globl _start\n_start:\nf:\n") + c.code
	  + "\nend:\n\tret\n");
      r = this->run({"-o", "t", obj, "libx.so"});
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ("", r.err);
      Host_image img(this->dir_.file("t"));
      EXPECT_EQ(4u, img.sections[".got"].size);
      const std::string want = c.want;
      EXPECT_EQ(want, hex_of(img.bytes_at(img.symbols["f"],
					  want.size() / 2)));
    }

  // The plain form has no room for the GOT load.
  std::string obj = this->cc32(
      "plain.s", "\t.text\n\t.globl _start\n_start:\n"
      "\tleal x@tlsgd(%ebx), %eax\n\tcall ___tls_get_addr@PLT\n\tret\n");
  r = this->run({"-o", "t", obj, "libx.so"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("TLS relocation against invalid instruction"))
    << r.err;
}

// A rewrite that drops the ___tls_get_addr call expects that call's
// relocation next: another one is reported at itself, and once more at
// the end of the section when none follows.
TEST_F(I386_run, MissingTlsGetAddrCall)
{
  std::string obj = this->cc32(
      "m.s",
      "\t.section .tbss,\"awT\",@nobits\nx:\t.zero 4\n"
      "\t.text\n\t.globl _start\n_start:\n"
      "\tleal x@tlsgd(,%ebx,1), %eax\n\tcall other\n\tret\n"
      "\t.section .text.o,\"ax\",@progbits\n\t.globl other\nother:\tret\n");
  Result r = this->run({"-o", "t", obj});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("m.s.o(.text+0x8): error: "
					   "missing expected TLS relocation"))
    << r.err;
  EXPECT_NE(std::string::npos, r.err.find("varn: error: missing expected "
					   "TLS relocation\n"))
    << r.err;
  EXPECT_FALSE(this->exists("t"));
}

// The padding between code sections, for every gap up to 31 bytes: the
// fixed sequences up to 15 bytes, a jump over no-ops beyond.
TEST_F(I386_run, CodeFill)
{
  const std::vector<std::string> fixed = {
    "",
    "90",
    "6690",
    "8d7600",
    "8d742600",
    "908d742600",
    "8db600000000",
    "8db42600000000",
    "908db42600000000",
    "89f68dbc2700000000",
    "8d76008dbc2700000000",
    "8d7426008dbc2700000000",
    "8db6000000008dbf00000000",
    "8db6000000008dbc2700000000",
    "8db426000000008dbc2700000000",
    "eb0d" + ninety(13),
  };
  std::string a = this->cc32(
      "a.s", "\t.text\n\t.balign 32\n\t.globl _start\n_start:\n\tret\n");
  std::string b = this->cc32(
      "b.s", "\t.text\n\t.balign 32\n\t.globl g\ng:\n\tret\n");
  std::vector<bool> seen(32, false);
  for (int pad = 0; pad < 32; ++pad)
    {
      SCOPED_TRACE(pad);
      std::string p = this->cc32(
	  "p.s", "\t.text\n\t.byte " + std::string(pad == 0 ? "" : "0xcc")
	  + std::string(pad > 1 ? pad - 1 : 0, ' ')
	  + "\n\t.fill " + std::to_string(pad > 0 ? pad - 1 : 0)
	  + ", 1, 0xcc\n");
      Result r = this->run({"-o", "t", a, p, b});
      ASSERT_EQ(0, r.status) << r.err;
      Host_image img(this->dir_.file("t"));
      uint64_t end = img.symbols["_start"] + 1 + pad;
      uint64_t g = img.symbols["g"];
      ASSERT_EQ(0u, g % 32);
      uint64_t gap = g - end;
      seen[gap] = true;
      std::string want = gap < 16
			 ? fixed[gap]
			 : hex_of(std::string(1, '\xe9'))
			   + hex_of(std::string(1, static_cast<char>(gap - 5)))
			   + "000000" + ninety(gap - 5);
      EXPECT_EQ(want, hex_of(img.bytes_at(end, gap)));
    }
  for (int gap = 0; gap < 32; ++gap)
    EXPECT_TRUE(seen[gap]) << gap;
}

// A label of a period and an upper-case X is local: -X drops it from the
// symbol table; a lower-case x is an ordinary name.
TEST_F(I386_run, LocalLabels)
{
  std::string obj = this->cc32(
      "l.s", "\t.text\n\t.globl _start\n_start:\n.X12:\tnop\n.x12:\tret\n"
      ".L3:\tret\n");
  Result r = this->run({"-X", "-o", "t", obj});
  ASSERT_EQ(0, r.status) << r.err;
  Host_image img(this->dir_.file("t"));
  EXPECT_EQ(0u, img.symbols.count(".X12"));
  EXPECT_EQ(0u, img.symbols.count(".L3"));
  EXPECT_EQ(1u, img.symbols.count(".x12"));
}

// The 16- and 8-bit fields must hold their value; the 32-bit fields wrap
// with the address space.
TEST_F(I386_run, OverflowTable)
{
  struct Case
  {
    const char* code;
    const char* value;
    bool overflow;
  };
  const Case cases[] = {
    {".word sym", "0xffff", false},
    {".word sym", "-0x8000", false},
    {".word sym", "0x10000", true},
    {".byte sym", "-0x80", false},
    {".byte sym", "0x100", true},
    {".byte sym - .", "0x8049000", true},	// R_386_PC8
    {".long sym", "0xffffffff", false},
    {".long sym + 2", "0xffffffff", false},
    {"call sym", "0x1000", false},		// R_386_PC32 wraps
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(std::string(c.code) + " " + c.value);
      std::string obj = this->cc32(
	  "o.s", std::string("\t.text\n\t.globl _start\n_start:\n\tnop\n\t")
	  + c.code + "\n\tret\n");
      Result r = this->run({"--defsym", std::string("sym=") + c.value,
			     "-o", "t", obj});
      if (c.overflow)
	{
	  EXPECT_EQ(1, r.status);
	  EXPECT_NE(std::string::npos,
		    r.err.find("o.s.o(.text+0x1): error: relocation "
			       "overflow")) << r.err;
	  EXPECT_FALSE(this->exists("t"));
	}
      else
	EXPECT_EQ(0, r.status) << r.err;
      remove(this->dir_.file("t").c_str());
    }
}

// The file offset of the header of section NAME of an ELF32 object; 0
// when there is none.
uint64_t
shdr_of(const std::string& data, const std::string& name)
{
  const uint64_t shoff = varn_test::get_le(data, 0x20, 4);
  const unsigned shnum = varn_test::get_le(data, 0x30, 2);
  const unsigned shstrndx = varn_test::get_le(data, 0x32, 2);
  const uint64_t strtab = varn_test::get_le(data, shoff + shstrndx * 40 + 16,
					    4);
  for (unsigned i = 1; i < shnum; ++i)
    {
      const uint64_t sh = shoff + i * 40;
      if (data.c_str() + strtab + varn_test::get_le(data, sh, 4) == name)
	return sh;
    }
  return 0;
}

// Scanning reports the types an object must not carry and those this
// back end does not know; the link fails without output.
TEST_F(I386_run, UnexpectedAndUnsupportedTypes)
{
  std::string obj = this->cc32(
      "u.s", "\t.text\n\t.globl _start\n_start:\n"
      "\t.long _start, _start, local, local\nlocal:\tret\n");
  // The assembler names no unsupported type: set them in the entries.
  std::string path = this->dir_.file(obj);
  std::string data = korvo::testing::read_file(path);
  const uint64_t sh = shdr_of(data, ".rel.text");
  ASSERT_NE(0u, sh);
  const uint64_t rel = varn_test::get_le(data, sh + 16, 4);
  const unsigned char types[] = { 5, 11, 24, 38 };
  for (int i = 0; i < 4; ++i)
    data[rel + i * 8 + 4] = types[i];
  korvo::testing::write_file(path, data);
  Result r = this->run({"-o", "t", obj});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("error: u.s.o: unexpected reloc 5 in object file"))
    << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("error: u.s.o: unsupported reloc 11 against global "
		       "symbol _start")) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("error: u.s.o: unsupported reloc 24 against local "
		       "symbol")) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("error: u.s.o: unsupported reloc 38 against local "
		       "symbol")) << r.err;
  EXPECT_FALSE(this->exists("t"));
}

// A RELA section in an i386 input is reported once for the section, in a
// final and in a relocatable link, and its entries are not looked at.
TEST_F(I386_run, RelaSectionRefused)
{
  std::string obj = this->cc32(
      "r.s", "\t.text\n\t.globl _start\n_start:\n"
      "\t.long _start, _start, _start\n\tret\n");
  // Turn the three 8-byte REL entries into two 12-byte RELA entries.
  std::string path = this->dir_.file(obj);
  std::string data = korvo::testing::read_file(path);
  const uint64_t sh = shdr_of(data, ".rel.text");
  ASSERT_NE(0u, sh);
  ASSERT_EQ(24u, varn_test::get_le(data, sh + 20, 4));
  data[sh + 4] = 4;		// SHT_RELA
  data[sh + 36] = 12;		// entry size
  korvo::testing::write_file(path, data);
  for (bool relocatable : {false, true})
    {
      SCOPED_TRACE(relocatable);
      std::vector<std::string> args = {"-o", "t", obj};
      if (relocatable)
	args.insert(args.begin(), "-r");
      Result r = this->run(args);
      EXPECT_EQ(1, r.status);
      const std::string msg = "error: r.s.o: unsupported RELA reloc section";
      size_t at = r.err.find(msg);
      EXPECT_NE(std::string::npos, at) << r.err;
      EXPECT_EQ(std::string::npos, r.err.find(msg, at + 1)) << r.err;
      EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
      EXPECT_FALSE(this->exists("t"));
    }
}

// A split-stack function calling code without split-stack prologues
// never takes its stack check (stc, then a 6-byte fill) and calls the
// non-split allocator; a prologue of another shape is reported.
TEST_F(I386_run, SplitStackCallsNonSplit)
{
  std::string split = this->cc32(
      "sp.c", "int g(int);\nint f(int x) { return g(x) + 1; }\n",
      {"-fsplit-stack"});
  std::string plain = this->cc32("ns.c", "int g(int x) { return x * 2; }\n");
  std::string start = this->cc32(
      "st.s", "\t.text\n\t.globl _start, __morestack, __morestack_non_split\n"
      "_start:\n\tcall f\n\tret\n__morestack:\tret\n"
      "__morestack_non_split:\tret\n");
  Result r = this->run({"-o", "t", start, split, plain});
  ASSERT_EQ(0, r.status) << r.err;
  Host_image img(this->dir_.file("t"));
  EXPECT_EQ("f98db600000000", hex_of(img.bytes_at(img.symbols["f"], 7)));

  // The same object with its prologue's first byte changed.
  std::string path = this->dir_.file(split);
  std::string data = korvo::testing::read_file(path);
  size_t at = data.find("\x65\x3b\x25");
  ASSERT_NE(std::string::npos, at);
  data[at] = '\x90';
  korvo::testing::write_file(path, data);
  r = this->run({"-o", "t", start, split, plain});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("failed to match split-stack sequence at section"))
    << r.err;
}

// The OS/ABI byte and the NaCl note choose the FreeBSD and NaCl
// variants; NaCl code is padded with one-byte no-ops.
TEST_F(I386_run, FreebsdAndNacl)
{
  std::string obj = this->cc32(
      "f.s", "\t.text\n\t.globl _start\n_start:\n\tret\n");
  std::string path = this->dir_.file(obj);
  std::string data = korvo::testing::read_file(path);
  data[7] = 9;
  korvo::testing::write_file(path, data);
  Result r = this->run({"--print-output-format", "-o", "t", obj});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("elf32-i386-freebsd\n", r.out);

  std::string n = this->cc32(
      "n.s",
      "\t.text\n\t.globl _start\n_start:\n\tret\n"
      "\t.section .text.b,\"ax\",@progbits\n\t.balign 32\ng:\tret\n"
      "\t.section .note.NaCl,\"a\",@note\n"
      "\t.long 5, 7, 1\n\t.string \"NaCl\"\n\t.balign 4\n"
      "\t.string \"x86-32\"\n\t.balign 4\n");
  r = this->run({"--print-output-format", "-o", "t", n});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("elf32-i386-nacl\n", r.out);
  Host_image img(this->dir_.file("t"));
  ASSERT_TRUE(img.ok());
  EXPECT_EQ(0x20000u, img.symbols["_start"]);
  EXPECT_EQ(ninety(31), hex_of(img.bytes_at(0x20001, 31)));

  r = this->run({"-m", "elf_i386", "--print-output-format", "-o", "t",
		 n});
  EXPECT_EQ("elf32-i386-nacl\n", r.out);
}

// Links with the host's 32-bit C library: its start files, the gcc
// directory's files, the dynamic linker for dynamic outputs.
// Reads every unit of a 32-bit DWARF 4 .debug_info in IMG and the string
// attributes of its DIEs: an offset into .debug_str must name the start
// of a string. The names and producers of the units go to NAMES and
// PRODUCERS; false with ERR on anything that does not read back.
bool
read_back_dwarf4(const Host_image& img, std::vector<std::string>* names,
		 std::vector<std::string>* producers, std::string* err)
{
  auto sec = [&](const char* name, std::string* out) -> bool
  {
    auto p = img.sections.find(name);
    if (p == img.sections.end() || p->second.offset + p->second.size
	> img.data.size())
      return false;
    *out = img.data.substr(p->second.offset, p->second.size);
    return true;
  };
  std::string info, abbrev, str;
  if (!sec(".debug_info", &info) || !sec(".debug_abbrev", &abbrev)
      || !sec(".debug_str", &str))
    {
      *err = "missing debug section";
      return false;
    }
  auto uleb = [](const std::string& d, size_t* pos) -> uint64_t
  {
    uint64_t v = 0;
    int shift = 0;
    while (*pos < d.size())
      {
	unsigned char c = d[(*pos)++];
	if (shift < 64)
	  v |= static_cast<uint64_t>(c & 0x7f) << shift;
	shift += 7;
	if ((c & 0x80) == 0)
	  break;
      }
    return v;
  };
  size_t unit = 0;
  while (unit + 11 <= info.size())
    {
      const uint64_t length = varn_test::get_le(info, unit, 4);
      const uint64_t version = varn_test::get_le(info, unit + 4, 2);
      const uint64_t abbrev_off = varn_test::get_le(info, unit + 6, 4);
      const size_t end = unit + 4 + length;
      if (version != 4 || info[unit + 10] != 4 || end > info.size()
	  || abbrev_off >= abbrev.size())
	{
	  *err = "bad unit header at " + std::to_string(unit);
	  return false;
	}
      // The unit's abbreviations: code to (children, attribute forms).
      std::map<uint64_t, std::vector<std::pair<uint64_t, uint64_t>>> forms;
      size_t a = abbrev_off;
      for (;;)
	{
	  uint64_t code = uleb(abbrev, &a);
	  if (code == 0 || a >= abbrev.size())
	    break;
	  uleb(abbrev, &a);
	  ++a;
	  std::vector<std::pair<uint64_t, uint64_t>>& list = forms[code];
	  for (;;)
	    {
	      uint64_t at = uleb(abbrev, &a), form = uleb(abbrev, &a);
	      if (at == 0 && form == 0)
		break;
	      list.push_back({at, form});
	    }
	}
      size_t pos = unit + 11;
      bool first = true;
      while (pos < end)
	{
	  uint64_t code = uleb(info, &pos);
	  if (code == 0)
	    continue;
	  auto f = forms.find(code);
	  if (f == forms.end())
	    {
	      *err = "unknown abbreviation at " + std::to_string(pos);
	      return false;
	    }
	  for (const auto& af : f->second)
	    {
	      std::string text;
	      bool is_text = false;
	      switch (af.second)
		{
		case 0x01: case 0x06: case 0x10: case 0x13: case 0x17:
		  pos += 4;
		  break;
		case 0x05: case 0x12:
		  pos += 2;
		  break;
		case 0x0b: case 0x0c: case 0x11:
		  pos += 1;
		  break;
		case 0x07: case 0x14: case 0x20:
		  pos += 8;
		  break;
		case 0x0d: case 0x0f: case 0x15:
		  uleb(info, &pos);
		  break;
		case 0x19:
		  break;
		case 0x0a:
		  pos += 1 + static_cast<unsigned char>(info[pos]);
		  break;
		case 0x03:
		  pos += 2 + varn_test::get_le(info, pos, 2);
		  break;
		case 0x04:
		  pos += 4 + varn_test::get_le(info, pos, 4);
		  break;
		case 0x09: case 0x18:
		  {
		    uint64_t n = uleb(info, &pos);
		    pos += n;
		  }
		  break;
		case 0x08:
		  text = info.c_str() + pos;
		  pos += text.size() + 1;
		  is_text = true;
		  break;
		case 0x0e:
		  {
		    uint64_t off = varn_test::get_le(info, pos, 4);
		    pos += 4;
		    if (off >= str.size() || (off > 0 && str[off - 1] != '\0'))
		      {
			*err = "string offset " + std::to_string(off)
			       + " inside a string: "
			       + (off < str.size() ? str.c_str() + off : "");
			return false;
		      }
		    text = str.c_str() + off;
		    is_text = true;
		  }
		  break;
		default:
		  *err = "unexpected form " + std::to_string(af.second);
		  return false;
		}
	      if (first && is_text && af.first == 0x03)
		names->push_back(text);
	      if (first && is_text && af.first == 0x25)
		producers->push_back(text);
	    }
	  first = false;
	}
      if (pos != end)
	{
	  *err = "unit at " + std::to_string(unit) + " overruns";
	  return false;
	}
      unit = end;
    }
  return true;
}

class I386_libc : public I386_run
{
 protected:
  // The 32-bit gcc directory, as gcc names it.
  static std::string
  gcc_dir()
  {
    static const std::string dir = []() {
      Result r = korvo::testing::run_program(
	  "/usr/bin/gcc", {"-m32", "-print-file-name=crtbegin.o"});
      std::string path = r.out.substr(0, r.out.find('\n'));
      return path.substr(0, path.rfind('/'));
    }();
    return dir;
  }

  static bool
  have_libc()
  {
    FILE* f = fopen("/usr/lib32/libc.so.6", "r");
    if (f == NULL)
      return false;
    fclose(f);
    f = fopen((gcc_dir() + "/crtbegin.o").c_str(), "r");
    if (f == NULL)
      return false;
    fclose(f);
    return have_emulator();
  }

  // A program of OBJS: KIND is "static", "exec", "pie" or "shared".
  Result
  link(const std::string& out, const std::string& kind,
       const std::vector<std::string>& objs,
       const std::vector<std::string>& libs = {"-lc"})
  {
    const std::string l = "/usr/lib32/";
    const std::string d = gcc_dir() + "/";
    std::vector<std::string> args = {"--eh-frame-hdr", "-o", out};
    if (kind == "static")
      args.insert(args.end(), {"-static", l + "crt1.o", l + "crti.o",
			       d + "crtbeginT.o"});
    else if (kind == "shared")
      args.insert(args.end(), {"-shared", l + "crti.o", d + "crtbeginS.o"});
    else
      {
	args.insert(args.end(), {"--dynamic-linker", "/lib/ld-linux.so.2"});
	if (kind == "pie")
	  args.insert(args.end(), {"-pie", l + "Scrt1.o", l + "crti.o",
				   d + "crtbeginS.o"});
	else
	  args.insert(args.end(), {l + "crt1.o", l + "crti.o",
				   d + "crtbegin.o"});
      }
    args.insert(args.end(), objs.begin(), objs.end());
    args.insert(args.end(), {"-L" + d, "-L" + l, "--start-group"});
    args.insert(args.end(), libs.begin(), libs.end());
    if (kind == "static")
      args.insert(args.end(), {"-lgcc", "-lgcc_eh"});
    else
      args.insert(args.end(), {d + "libgcc.a"});
    args.push_back("--end-group");
    args.push_back(d + (kind == "static" || kind == "exec"
			? "crtend.o" : "crtendS.o"));
    args.push_back(l + "crtn.o");
    return this->run(args);
  }

  Result
  emulate_with_libs(const std::string& name)
  {
    return korvo::testing::run_program(
	emulator, {"-L", "/", "-E", "LD_LIBRARY_PATH=" + this->dir_.path(),
		   this->dir_.file(name)});
  }
};

const char* const hello_source =
  "#include <stdio.h>\n"
  "#include <string.h>\n"
  "__thread int tv = 7;\n"
  "int counter = 5;\n"
  "int main(void)\n"
  "{\n"
  "  char buf[32];\n"
  "  strcpy(buf, \"hello\");\n"
  "  printf(\"%s %d %d %zu\\n\", buf, counter, tv, strlen(buf));\n"
  "  return 3;\n"
  "}\n";

// A C program linked statically (IFUNC calls through IRELATIVE entries,
// thread-local data, the GOT of the library code), as a position-
// dependent and as a position-independent dynamic executable.
TEST_F(I386_libc, CProgramsRun)
{
  if (!have_libc())
    GTEST_SKIP() << "no 32-bit C library or emulator";
  std::string o = this->cc32("h.c", hello_source);
  std::string op = this->cc32("hp.c", hello_source, {"-fPIE"});
  for (const char* kind : {"static", "exec", "pie"})
    {
      SCOPED_TRACE(kind);
      Result r = this->link("t", kind,
			    {std::string(kind) == "pie" ? op : o});
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ("", r.err);
      Result run = this->emulate("t");
      EXPECT_EQ(3, run.status) << run.err;
      EXPECT_EQ("hello 5 7 5\n", run.out);
      Host_image img(this->dir_.file("t"));
      if (std::string(kind) == "static")
	{
	  // The IRELATIVE relocations of the library's IFUNC calls are
	  // bracketed by the two markers.
	  ASSERT_EQ(1u, img.sections.count(".rel.plt"));
	  const varn_test::Host_section& rp = img.sections[".rel.plt"];
	  EXPECT_NE(0u, rp.size);
	  EXPECT_EQ(rp.addr, img.symbols["__rel_iplt_start"]);
	  EXPECT_EQ(rp.addr + rp.size, img.symbols["__rel_iplt_end"]);
	  for (uint64_t at = 0; at < rp.size; at += 8)
	    EXPECT_EQ(42u, varn_test::get_le(img.data, rp.offset + at + 4, 1));
	}
      else
	EXPECT_EQ(1u, img.sections.count(".dynamic"));
    }
}

// __ehdr_start read through the GOT by a shared library and by the
// position-independent program that uses it: each sees its own header.
TEST_F(I386_libc, EhdrStartThroughTheGot)
{
  if (!have_libc())
    GTEST_SKIP() << "no 32-bit C library or emulator";
  std::string lib = this->cc32(
      "ehlib.c",
      "extern char __ehdr_start[];\n"
      "const char *lib_header(void) { return __ehdr_start; }\n",
      {"-fPIC"});
  std::string user = this->cc32(
      "ehuser.c",
      "#include <stdio.h>\n"
      "#include <string.h>\n"
      "extern char __ehdr_start[];\n"
      "const char *lib_header(void);\n"
      "int main(void)\n"
      "{\n"
      "  const char *own = __ehdr_start, *l = lib_header();\n"
      "  printf(\"%d %d %d\\n\",\n"
      "         own != 0 && memcmp(own, \"\\177ELF\", 4) == 0,\n"
      "         l != 0 && l != own && memcmp(l, \"\\177ELF\", 4) == 0,\n"
      "         own[16] + 10 * l[16]);\n"
      "  return 0;\n"
      "}\n",
      {"-fPIC"});
  Result r = this->link("libeh.so", "shared", {lib});
  ASSERT_EQ(0, r.status) << r.err;
  r = this->link("t", "pie", {user, "libeh.so"});
  ASSERT_EQ(0, r.status) << r.err;
  Result run = this->emulate_with_libs("t");
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("1 1 33\n", run.out);
}

// A shared library whose descriptor accesses to its static thread-local
// variables go through _TLS_MODULE_BASE_: that local entry of .dynsym
// comes before the global ones and sh_info counts it; the program that
// uses the library runs.
TEST_F(I386_libc, TlsModuleBaseFirstInDynsym)
{
  if (!have_libc())
    GTEST_SKIP() << "no 32-bit C library or emulator";
  std::string lib = this->cc32(
      "tlsbase.c",
      "static __thread int sa = 12;\n"
      "static __thread int sb = 24;\n"
      "int bump(void) { sa += 1; sb += 2; return sa * 100 + sb; }\n"
      "__thread int g = 3;\n"
      "int getg(void) { return g; }\n",
      {"-fPIC", "-mtls-dialect=gnu2"});
  std::string user = this->cc32(
      "tlsuser.c",
      "#include <stdio.h>\n"
      "int bump(void); int getg(void);\n"
      "int main(void)\n"
      "{\n"
      "  int first = bump();\n"
      "  printf(\"%d %d %d\\n\", first, bump(), getg());\n"
      "  return 0;\n"
      "}\n",
      {"-fPIE"});
  Result r = this->link("libtb.so", "shared", {lib});
  ASSERT_EQ(0, r.status) << r.err;
  Host_image img(this->dir_.file("libtb.so"));
  ASSERT_EQ(1u, img.sections.count(".dynsym"));
  const varn_test::Host_section dynsym = img.sections[".dynsym"];
  const varn_test::Host_section dynstr = img.sections[".dynstr"];
  unsigned int locals = 0;
  bool module_base = false;
  for (uint64_t i = 1; i < dynsym.size / 16; ++i)
    {
      const uint64_t at = dynsym.offset + 16 * i;
      const std::string name = img.data.c_str() + dynstr.offset
			       + img.get(at, 4);
      const bool local = (img.get(at + 12, 1) >> 4) == 0;
      if (local)
	{
	  EXPECT_EQ(i, locals + 1) << name << " after a global";
	  ++locals;
	}
      module_base |= name == "_TLS_MODULE_BASE_" && local;
    }
  EXPECT_TRUE(module_base);
  EXPECT_EQ(locals + 1, dynsym.info);
  r = this->link("t", "pie", {user, "libtb.so"});
  ASSERT_EQ(0, r.status) << r.err;
  Result run = this->emulate_with_libs("t");
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("1326 1428 3\n", run.out);
}

// The address of a program's own IFUNC is its PLT entry everywhere: taken
// GOT-relative in the defining object, through the GOT and in a data word
// in another, in a position-independent and a plain executable.
TEST_F(I386_libc, IfuncAddressIsOneEverywhere)
{
  if (!have_libc())
    GTEST_SKIP() << "no 32-bit C library or emulator";
  std::string def = this->cc32(
      "def.c",
      "static int impl(void) { return 42; }\n"
      "static int (*resolve(void))(void) { return impl; }\n"
      "int f(void) __attribute__((ifunc(\"resolve\")));\n"
      "int (*here(void))(void) { return f; }\n",
      {"-fPIE"});
  std::string use = this->cc32(
      "use.c",
      "#include <stdio.h>\n"
      "extern int f(void);\n"
      "int (*here(void))(void);\n"
      "int (*word)(void) = f;\n"
      "int main(void)\n"
      "{\n"
      "  int (*got)(void) = f;\n"
      "  printf(\"%d %d %d\\n\", here() == got, here() == word,"
      " here()() + got() + word());\n"
      "  return 0;\n"
      "}\n",
      {"-fPIE"});
  for (const char* kind : {"pie", "exec"})
    {
      SCOPED_TRACE(kind);
      Result r = this->link("t", kind, {def, use});
      ASSERT_EQ(0, r.status) << r.err;
      Result run = this->emulate("t");
      EXPECT_EQ(0, run.status) << run.err;
      EXPECT_EQ("1 1 126\n", run.out);
    }
}

// The code that stands for a PIE's own IFUNC where its address is taken:
// push %eax; call 1f; 1: pop %eax; mov (word-1b)(%eax),%eax.
const std::string ifunc_stub_code("\x50\xe8\0\0\0\0\x58\x8b\x80", 9);

// A program that takes the address of its own IFUNC and exports it (by
// -E, or because a shared library it links refers to it) gives every
// module that address: its PLT entry in a position-dependent program, in
// a PIE (whose entries need its GOT in %ebx) a stub that any module may
// call. One that only calls it (R_386_PC32 in plain code, R_386_PLT32 in
// a PIE) exports the IFUNC as it is and has no stub.
TEST_F(I386_libc, ExportedIfuncAddressIsOneEverywhere)
{
  if (!have_libc())
    GTEST_SKIP() << "no 32-bit C library or emulator";
  const std::string lib = this->cc32("ifunc-lib.c", varn_test::ifunc_lib_c,
				     {"-fPIC"});
  Result r = this->link("libaddr.so", "shared", {lib});
  ASSERT_EQ(0, r.status) << r.err;
  varn_test::expect_ifunc_export_runs(
      {"exec", "pie"}, 42,
      [this](const std::string& name, const std::string& source,
	     const std::vector<std::string>& flags)
      { return this->cc32(name, source, flags); },
      [this](const std::string& n, const char* kind, const std::string& obj,
	     bool with_lib)
      { return this->link(n, kind, {obj, with_lib ? "libaddr.so" : "-E"}); },
      [this](const std::string& n) { return Host_image(this->dir_.file(n)); },
      [](Host_image& img, const std::string& k, bool at_plt) {
	const varn_test::Host_section& plt = img.sections[".plt"];
	const bool stub = k == "pie" && at_plt;
	EXPECT_EQ(stub, img.data.substr(plt.offset, plt.size)
			    .find(ifunc_stub_code) != std::string::npos);
	if (stub)
	  EXPECT_EQ(ifunc_stub_code,
		    img.data.substr(plt.offset + img.dynsyms["f"].value
				    - plt.addr, ifunc_stub_code.size()));
      },
      [this](const std::string& n) { return this->emulate_with_libs(n); });
}

// A program's own IFUNCs, global and static, given to the C library as
// callbacks: qsort calls them with the library's %ebx. Static, plain and
// position-independent programs sort and print; so does a shared library
// that hands qsort its static and its hidden IFUNC.
TEST_F(I386_libc, IfuncCallbackFromTheLibrary)
{
  if (!have_libc())
    GTEST_SKIP() << "no 32-bit C library or emulator";
  const char* const source =
    "#include <stdio.h>\n"
    "#include <stdlib.h>\n"
    "static int by_value(const void* a, const void* b)\n"
    "{ return *(const int*) a - *(const int*) b; }\n"
    "static int (*resolve(void))(const void*, const void*)\n"
    "{ return by_value; }\n"
    "int cmp(const void*, const void*) __attribute__((ifunc(\"resolve\")));\n"
    "static int lcmp(const void*, const void*)\n"
    "  __attribute__((ifunc(\"resolve\")));\n"
    "int (*word)(const void*, const void*) = lcmp;\n"
    "int main(void)\n"
    "{\n"
    "  int v[3] = {3, 1, 2}, w[3] = {9, 7, 8};\n"
    "  qsort(v, 3, sizeof v[0], cmp);\n"
    "  qsort(w, 3, sizeof w[0], lcmp);\n"
    "  printf(\"%d %d %d %d %d %d %d %d\\n\", v[0], v[1], v[2], w[0], w[1],\n"
    "         w[2], cmp(&v[2], &v[0]), word == lcmp);\n"
    "  return 0;\n"
    "}\n";
  for (const char* kind : {"static", "exec", "pie"})
    {
      const std::string k = kind;
      SCOPED_TRACE(k);
      const std::string obj = this->cc32(
	  "qsort-" + k + ".c", source, {k == "pie" ? "-fPIE" : "-fno-pie"});
      Result r = this->link("qsort-" + k, kind, {obj});
      ASSERT_EQ(0, r.status) << r.err;
      Result run = this->emulate("qsort-" + k);
      EXPECT_EQ(0, run.status) << run.err;
      EXPECT_EQ("1 2 3 7 8 9 2 1\n", run.out);
    }

  const std::string lib = this->cc32(
      "qsort-lib.c",
      "#include <stdlib.h>\n"
      "static int by_value(const void* a, const void* b)\n"
      "{ return *(const int*) a - *(const int*) b; }\n"
      "static int (*resolve(void))(const void*, const void*)\n"
      "{ return by_value; }\n"
      "static int lcmp(const void*, const void*)\n"
      "  __attribute__((ifunc(\"resolve\")));\n"
      "__attribute__((visibility(\"hidden\")))\n"
      "int hcmp(const void*, const void*) __attribute__((ifunc(\"resolve\")));\n"
      "void sort3(int* v) { qsort(v, 3, sizeof v[0], lcmp); }\n"
      "void sort3h(int* v) { qsort(v, 3, sizeof v[0], hcmp); }\n",
      {"-fPIC"});
  const std::string user = this->cc32(
      "qsort-user.c",
      "#include <stdio.h>\n"
      "void sort3(int* v);\n"
      "void sort3h(int* v);\n"
      "int main(void)\n"
      "{\n"
      "  int v[3] = {3, 1, 2}, w[3] = {6, 5, 4};\n"
      "  sort3(v);\n"
      "  sort3h(w);\n"
      "  printf(\"%d %d %d %d %d %d\\n\", v[0], v[1], v[2], w[0], w[1], w[2]);\n"
      "  return 0;\n"
      "}\n",
      {"-fPIE"});
  Result r = this->link("libqsort.so", "shared", {lib});
  ASSERT_EQ(0, r.status) << r.err;
  r = this->link("qsort-user", "pie", {user, "libqsort.so"});
  ASSERT_EQ(0, r.status) << r.err;
  Result run = this->emulate_with_libs("qsort-user");
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("1 2 3 4 5 6\n", run.out);
}

// A script's brackets of the IRELATIVE block in its .rel.plt statement
// enclose the block the linker makes; the static program runs.
TEST_F(I386_libc, IrelativeBracketsOfTheScript)
{
  if (!have_libc())
    GTEST_SKIP() << "no 32-bit C library or emulator";
  std::string o = this->cc32("h.c", hello_source);
  this->dir_.write("libc.ld", varn_test::libc_program_script(
      "  .rel.plt : { *(.rel.plt)\n"
      "    PROVIDE_HIDDEN(__rel_iplt_start = .);\n"
      "    *(.rel.iplt)\n"
      "    PROVIDE_HIDDEN(__rel_iplt_end = .); }\n"));
  Result r = this->link("t", "static", {"-T", "libc.ld", o});
  ASSERT_EQ(0, r.status) << r.err;
  Result run = this->emulate("t");
  EXPECT_EQ(3, run.status) << run.err;
  EXPECT_EQ("hello 5 7 5\n", run.out);
  Host_image img(this->dir_.file("t"));
  const varn_test::Host_section& rp = img.sections.at(".rel.plt");
  EXPECT_NE(0u, rp.size);
  EXPECT_EQ(rp.addr, img.symbols["__rel_iplt_start"]);
  EXPECT_EQ(rp.addr + rp.size, img.symbols["__rel_iplt_end"]);
}

// A C++ program that throws and catches, static and dynamic.
TEST_F(I386_libc, CxxExceptionCaught)
{
  if (!have_libc())
    GTEST_SKIP() << "no 32-bit C library or emulator";
  std::string o = this->cc32(
      "ex.cc",
      "#include <cstdio>\n#include <stdexcept>\n"
      "int f(int x) { if (x > 2) throw std::runtime_error(\"boom\");"
      " return x; }\n"
      "int main() { try { f(5); } catch (const std::exception& e)"
      " { std::printf(\"caught %s\\n\", e.what()); return 0; }"
      " return 1; }\n");
  for (const char* kind : {"exec", "static"})
    {
      SCOPED_TRACE(kind);
      std::vector<std::string> libs = {"-lstdc++", "-lm", "-lc"};
      if (std::string(kind) != "static")
	libs.push_back("-lgcc_s");
      Result r = this->link("t", kind, {o}, libs);
      ASSERT_EQ(0, r.status) << r.err;
      Result run = this->emulate("t");
      EXPECT_EQ(0, run.status) << run.err;
      EXPECT_EQ("caught boom\n", run.out);
    }
}

// Position-dependent objects that name the shared library's personality
// routine directly, whole and in two objects whose repeated CIEs and
// inline members are merged away.
TEST_F(I386_libc, NonPieExceptionsCaught)
{
  if (!have_libc())
    GTEST_SKIP() << "no 32-bit C library or emulator";
  const std::vector<std::string> flags = {"-O0", "-fno-pie"};
  std::string whole = this->cc32("whole.cc", varn_test::myerr_whole, flags);
  std::string thrower = this->cc32("thr.cc", varn_test::myerr_thrower,
				   flags);
  std::string catcher = this->cc32("catch.cc", varn_test::myerr_catcher,
				   flags);
  const std::vector<std::string> libs = {"-lstdc++", "-lm", "-lc",
					 "-lgcc_s"};
  Result r = this->link("one", "exec", {whole}, libs);
  ASSERT_EQ(0, r.status) << r.err;
  r = this->link("two", "exec", {thrower, catcher}, libs);
  ASSERT_EQ(0, r.status) << r.err;
  for (const char* name : {"one", "two"})
    {
      Result run = this->emulate(name);
      EXPECT_EQ(0, run.status) << name << ": " << run.err;
      EXPECT_EQ(varn_test::myerr_caught, run.out) << name;
    }
}

// A shared library with global-dynamic, local-dynamic and descriptor
// accesses and its user, which reaches one variable by initial exec.
TEST_F(I386_libc, TlsSharedLibrary)
{
  if (!have_libc())
    GTEST_SKIP() << "no 32-bit C library or emulator";
  std::string lib = this->cc32(
      "lib.c",
      "__thread int gd_var = 11;\n"
      "static __thread int ld_var = 13;\n"
      "__thread int ds_var = 17;\n"
      "int get_gd(void) { return gd_var; }\n"
      "int get_ld(void) { return ld_var; }\n",
      {"-fPIC"});
  std::string desc = this->cc32(
      "desc.c",
      "extern __thread int ds_var;\n"
      "int get_ds(void) { return ds_var; }\n",
      {"-fPIC", "-mtls-dialect=gnu2"});
  std::string user = this->cc32(
      "user.c",
      "#include <stdio.h>\n"
      "extern __thread int gd_var;\n"
      "int get_gd(void); int get_ld(void); int get_ds(void);\n"
      "int main(void) { gd_var += 1;\n"
      "  printf(\"%d %d %d %d\\n\", get_gd(), get_ld(), get_ds(), gd_var);"
      "\n  return 0; }\n");
  // The descriptor object comes first: its relocations need the PLT's
  // container before any PLT entry exists.
  Result r = this->link("libt.so", "shared", {desc, lib});
  ASSERT_EQ(0, r.status) << r.err;
  r = this->link("t", "exec", {user, "libt.so"});
  ASSERT_EQ(0, r.status) << r.err;
  Result run = this->emulate_with_libs("t");
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("12 13 17 12\n", run.out);
}

// Two objects whose pointer tables and GOT-relative loads reach strings
// merged across them (the in-place addends go through the merge), and
// their DWARF 4 units, whose string offsets point into the merged
// .debug_str.
TEST_F(I386_libc, MergedStringAddends)
{
  if (!have_libc())
    GTEST_SKIP() << "no 32-bit C library or emulator";
  const std::string one =
    "#include <stdio.h>\n"
    "const char *tab1[] = {\"shared\", \"only-1\", \"x1\"};\n"
    "extern const char *tab2[];\n"
    "const char *pick2(int i);\n"
    "const char *pick1(int i) { return i ? \"only-1\" : \"x1\"; }\n"
    "int main(void)\n"
    "{\n"
    "  printf(\"%s %s\\n\", tab1[1], tab2[1]);\n"
    "  printf(\"%s %s\\n\", tab1[2], tab2[2]);\n"
    "  printf(\"%s %s\\n\", tab1[0], tab2[0]);\n"
    "  printf(\"%s %s %s %s\\n\", pick1(1), pick2(1), pick1(0),"
    " pick2(0));\n"
    "  return 0;\n"
    "}\n";
  const std::string two =
    "const char *tab2[] = {\"shared\", \"only-2\", \"x2\"};\n"
    "const char *pick2(int i) { return i ? \"only-2\" : \"x2\"; }\n";
  for (const char* kind : {"exec", "pie"})
    {
      SCOPED_TRACE(kind);
      const bool pie = std::string(kind) == "pie";
      const std::vector<std::string> flags
	= {"-O1", pie ? "-fPIE" : "-fno-pie", "-g", "-gdwarf-4"};
      std::string o1 = this->cc32(std::string(kind) + "1.c", one, flags);
      std::string o2 = this->cc32(std::string(kind) + "2.c", two, flags);
      Result r = this->link("t", kind, {o1, o2});
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ("", r.err);
      Result run = this->emulate("t");
      EXPECT_EQ(0, run.status) << run.err;
      EXPECT_EQ("only-1 only-2\nx1 x2\nshared shared\n"
		"only-1 only-2 x1 x2\n", run.out);

      Host_image img(this->dir_.file("t"));
      std::vector<std::string> names, producers;
      std::string err;
      EXPECT_TRUE(read_back_dwarf4(img, &names, &producers, &err)) << err;
      const std::vector<std::string> want
	= {std::string(kind) + "1.c", std::string(kind) + "2.c"};
      bool found = false;
      for (size_t i = 0; i + 1 < names.size(); ++i)
	if (names[i].find(want[0]) != std::string::npos
	    && names[i + 1].find(want[1]) != std::string::npos)
	  found = true;
      EXPECT_TRUE(found);
      for (const std::string& p : producers)
	{
	  EXPECT_EQ(0u, p.find("GNU C")) << p;
	  EXPECT_NE(std::string::npos, p.find(" -gdwarf-4")) << p;
	}
      EXPECT_LE(2u, producers.size());
    }
}

// Descriptor accesses to two static thread-local variables of a shared
// library: each descriptor's relocation names no symbol and its second
// word holds the variable's offset, so the loader counts it once; the
// locals stay out of .dynsym.
TEST_F(I386_libc, TlsDescriptorsOfLocalVariables)
{
  if (!have_libc())
    GTEST_SKIP() << "no 32-bit C library or emulator";
  std::string lib = this->cc32(
      "sl.c",
      "static __thread int sa = 12;\n"
      "static __thread int sb = 24;\n"
      "int get_a(void) { return sa; }\n"
      "int get_b(void) { return sb; }\n",
      {"-O0", "-fPIC", "-mtls-dialect=gnu2"});
  std::string user = this->cc32(
      "su.c",
      "#include <stdio.h>\n"
      "int get_a(void); int get_b(void);\n"
      "int main(void) { printf(\"sa=%d sb=%d\\n\", get_a(), get_b());\n"
      "  return 0; }\n");
  Result r = this->link("libsl.so", "shared", {lib});
  ASSERT_EQ(0, r.status) << r.err;
  r = this->link("t", "exec", {user, "libsl.so"});
  ASSERT_EQ(0, r.status) << r.err;
  Result run = this->emulate_with_libs("t");
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("sa=12 sb=24\n", run.out);

  Host_image img(this->dir_.file("libsl.so"));
  ASSERT_TRUE(img.ok());
  const varn_test::Host_section& rel = img.sections.at(".rel.plt");
  unsigned int descriptors = 0;
  for (uint64_t at = 0; at + 8 <= rel.size; at += 8)
    {
      const uint64_t info = varn_test::get_le(img.data, rel.offset + at + 4,
					      4);
      if ((info & 0xff) != 41)
	continue;
      ++descriptors;
      EXPECT_EQ(0u, info >> 8);
      // The second word of the descriptor: the offsets 0 and 4.
      const uint64_t place = varn_test::get_le(img.data, rel.offset + at, 4);
      const varn_test::Host_section& got = img.sections.at(".got.plt");
      ASSERT_TRUE(place >= got.addr && place + 8 <= got.addr + got.size);
      const uint64_t second
	= varn_test::get_le(img.data, got.offset + (place - got.addr) + 4, 4);
      EXPECT_TRUE(second == 0 || second == 4) << second;
    }
  EXPECT_EQ(2u, descriptors);
  const varn_test::Host_section& dynstr = img.sections.at(".dynstr");
  const std::string names = img.data.substr(dynstr.offset, dynstr.size);
  EXPECT_EQ(std::string::npos, names.find(std::string("\0sa\0", 4)));
  EXPECT_EQ(std::string::npos, names.find(std::string("\0sb\0", 4)));
}

// The PLT of an executable with two imported functions; the fixed first
// entry of a shared library's PLT; the 64-byte NaCl entries.
TEST_F(I386_libc, PltEntries)
{
  std::string lib = this->cc32(
      "two.c", "int f1(void) { return 1; }\nint f2(void) { return 2; }\n",
      {"-fPIC"});
  Result r = this->run({"-shared", "-o", "libtwo.so", lib,
			 "-e", "f1"});
  ASSERT_EQ(0, r.status) << r.err;
  const std::string call =
    "\t.text\n\t.globl _start\n_start:\n\tcall f1\n\tcall f2\n\tret\n";
  struct Case
  {
    const char* name;
    std::string source;
    unsigned int entsize;
    unsigned int lazy;
  };
  const Case cases[] = {
    {"exec", call, 16, 6},
    {"nacl", call + "\t.section .note.NaCl,\"a\",@note\n"
     "\t.long 5, 7, 1\n\t.string \"NaCl\"\n\t.balign 4\n"
     "\t.string \"x86-32\"\n\t.balign 4\n", 64, 32},
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      std::string obj = this->cc32(std::string(c.name) + ".s", c.source);
      r = this->run({"-o", "t", obj, "libtwo.so"});
      ASSERT_EQ(0, r.status) << r.err;
      Host_image img(this->dir_.file("t"));
      const varn_test::Host_section plt = img.sections[".plt"];
      const varn_test::Host_section got = img.sections[".got.plt"];
      ASSERT_EQ(3 * c.entsize, plt.size);
      ASSERT_EQ(20u, got.size);
      EXPECT_EQ(img.symbols["_GLOBAL_OFFSET_TABLE_"], got.addr);
      const std::string& d = img.data;
      for (unsigned int i = 1; i <= 2; ++i)
	{
	  const uint64_t e = plt.offset + i * c.entsize;
	  // The jump through the entry's GOT word.
	  EXPECT_EQ(got.addr + 8 + 4 * i, varn_test::get_le(d, e + 2, 4));
	  // The push of its relocation's offset, the jump back to entry 0.
	  const unsigned int push = c.lazy;
	  EXPECT_EQ(0x68u, varn_test::get_le(d, e + push, 1));
	  EXPECT_EQ(8 * (i - 1), varn_test::get_le(d, e + push + 1, 4));
	  EXPECT_EQ(0xe9u, varn_test::get_le(d, e + push + 5, 1));
	  EXPECT_EQ(static_cast<uint32_t>(-(i * c.entsize + push + 10)),
		    varn_test::get_le(d, e + push + 6, 4));
	  // The lazy GOT word points at the push.
	  EXPECT_EQ(plt.addr + i * c.entsize + push,
		    varn_test::get_le(d, got.offset + 8 + 4 * i, 4));
	}
      if (c.entsize == 16)
	{
	  EXPECT_EQ(plt.addr + 22, varn_test::get_le(d, got.offset + 12, 4));
	  EXPECT_EQ(plt.addr + 38, varn_test::get_le(d, got.offset + 16, 4));
	  EXPECT_EQ("ff35", hex_of(d.substr(plt.offset, 2)));
	  EXPECT_EQ(got.addr + 4, varn_test::get_le(d, plt.offset + 2, 4));
	  EXPECT_EQ("ff25", hex_of(d.substr(plt.offset + 6, 2)));
	  EXPECT_EQ(got.addr + 8, varn_test::get_le(d, plt.offset + 8, 4));
	}
      else
	EXPECT_EQ("8b0d", hex_of(d.substr(plt.offset + 64, 2)));
      // The .got.plt word 0 holds the address of .dynamic.
      EXPECT_EQ(img.sections[".dynamic"].addr,
		varn_test::get_le(d, got.offset, 4));
    }

  // A shared library calling an imported function.
  std::string pic = this->cc32(
      "pic.s", "\t.text\n\t.globl g\ng:\n\tcall f1@PLT\n\tret\n");
  r = this->run({"-shared", "-o", "libg.so", pic, "libtwo.so"});
  ASSERT_EQ(0, r.status) << r.err;
  Host_image img(this->dir_.file("libg.so"));
  const varn_test::Host_section plt = img.sections[".plt"];
  ASSERT_EQ(32u, plt.size);
  EXPECT_EQ("ffb304000000ffa30800000000000000",
	    hex_of(img.data.substr(plt.offset, 16)));
  EXPECT_EQ("ffa30c000000" "6800000000" "e9e0ffffff",
	    hex_of(img.data.substr(plt.offset + 16, 16)));

  // With -z relro the read-only-after-relocation part ends after the
  // reserved words of .got.plt, or after all of it with -z now.
  for (bool now : {false, true})
    {
      SCOPED_TRACE(now);
      std::string obj = this->cc32("relro.s", call);
      r = this->run({"-z", "relro", "-z", now ? "now" : "lazy", "-o", "t",
		     obj, "libtwo.so"});
      ASSERT_EQ(0, r.status) << r.err;
      Host_image exe(this->dir_.file("t"));
      const varn_test::Host_section got = exe.sections[".got.plt"];
      uint64_t relro_end = 0;
      for (const varn_test::Host_phdr& ph : exe.phdrs)
	if (ph.type == 0x6474e552)
	  relro_end = ph.vaddr + ph.memsz;
      EXPECT_EQ(got.addr + (now ? got.size : 12), relro_end);
    }
}

// Weak references into a library given under --as-needed: left out when
// nothing else needs it, so that both read 0 in position-dependent code
// and in a PIE; kept or needed, the library's definitions are reached.
TEST_F(I386_libc, WeakReferencesIntoDroppedLibrary)
{
  if (!have_libc())
    GTEST_SKIP() << "no 32-bit C library or emulator";
  varn_test::expect_weak_import_host_runs(
      {"exec", "pie"},
      [this](const std::string& name, const std::string& source,
	     const std::vector<std::string>& flags)
      { return this->cc32(name, source, flags); },
      [this](const std::vector<std::string>& args)
      { return this->run(args); },
      [this](const char* kind, const std::string& obj,
	     std::vector<std::string> libs)
      {
	libs.push_back("-lc");
	return this->link("w", kind, {obj}, libs);
      },
      [this]() { return this->emulate_with_libs("w"); },
      this->dir_.file("w"));
}

// Position-dependent code reaching a library's protected data or taking
// a protected function's address, and local-exec code reaching its
// thread-local variable, fail to link; the other forms run.
TEST_F(I386_libc, ProtectedAndThreadLocalImports)
{
  if (!have_libc())
    GTEST_SKIP() << "no 32-bit C library or emulator";
  varn_test::Protected_import_hooks h;
  h.compile = [this](const std::string& name, const std::string& source,
		     const std::vector<std::string>& flags)
  { return this->cc32(name, source, flags); };
  h.link_shared = [this](const std::string& out,
			 const std::vector<std::string>& objs)
  { return this->link(out, "shared", objs); };
  h.link_program = [this](const std::string& out,
			  std::vector<std::string> objs, bool pie)
  {
    objs.push_back("libp.so");
    return this->link(out, pie ? "pie" : "exec", objs);
  };
  h.exec = [this](const std::string& out)
  { return this->emulate_with_libs(out); };
  h.read = [this](const std::string& name)
  { return korvo::testing::read_file(this->dir_.file(name)); };
  varn_test::expect_protected_imports(h, "R_386_TLS_LE");
}

} // End anonymous namespace.
