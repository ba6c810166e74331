// The x86-64 and x32 back end in links of gcc objects: relaxed
// thread-local accesses byte for byte, overflow checks, code fill and
// the choice of the NaCl and FreeBSD variants.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_elf.h"
#include "korvo-run.h"

namespace
{

using Result = korvo::testing::run_result_t;
using varn_test::Host_image;
using varn_test::hex_of;

class X86_64_run : public varn_test::Host_link_test
{
 protected:
  X86_64_run()
    : Host_link_test("varn-x86-64")
  { }

  bool
  exists(const std::string& name)
  { return !korvo::testing::read_file(this->dir_.file(name)).empty(); }
};

const char* const tls_user_source =
  "extern __thread int gd_var\n"
  "  __attribute__((tls_model(\"global-dynamic\")));\n"
  "static __thread int ld_var __attribute__((tls_model(\"local-dynamic\")));\n"
  "extern __thread int ie_var __attribute__((tls_model(\"initial-exec\")));\n"
  "__attribute__((visibility(\"hidden\"))) int use_tls(void)\n"
  "{\n"
  "  gd_var = 5; ld_var = 7; ie_var = 11;\n"
  "  return gd_var + ld_var * ie_var;\n"
  "}\n";

const char* const tls_desc_source =
  "extern __thread int ds_var;\n"
  "__attribute__((visibility(\"hidden\"))) int use_desc(void)\n"
  "{ ds_var = 3; return ds_var; }\n";

// Sets up a thread pointer of its own (pointing at itself, with the
// thread-local block below it) and exits with the sum of the accesses.
const char* const tls_start_source =
  "__thread int gd_var, ie_var, ds_var;\n"
  "int use_tls(void); int use_desc(void);\n"
  "static long block[512];\n"
  "void _start(void)\n"
  "{\n"
  "  long *tp = block + 256;\n"
  "  *tp = (long) tp;\n"
  "  __asm__ volatile(\"syscall\" : : \"a\"(158L), \"D\"(0x1002L), \"S\"(tp)\n"
  "                   : \"rcx\", \"r11\", \"memory\");\n"
  "  long s = use_tls() + use_desc() + gd_var + ie_var + ds_var;\n"
  "  __asm__ volatile(\"syscall\" : : \"a\"(60L), \"D\"(s)\n"
  "                   : \"rcx\", \"r11\", \"memory\");\n"
  "  for (;;) ;\n"
  "}\n";

// Position-independent TLS code of every model, relaxed in a static link:
// the program runs and sees one variable through all of them.  The same
// objects built for x32 link into an ELF32 x86-64 executable.
TEST_F(X86_64_run, RelaxedTlsProgramRuns)
{
  std::string u = this->cc("u.c", tls_user_source, {"-fPIC"});
  std::string d = this->cc("d.c", tls_desc_source,
			   {"-fPIC", "-mtls-dialect=gnu2"});
  std::string s = this->cc("s.c", tls_start_source,
			   {"-ffreestanding", "-fno-pic"});
  Result r = this->run({"-o", "t", s, u, d});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  Result run = korvo::testing::run_program(this->dir_.file("t"), {});
  EXPECT_EQ(5 + 7 * 11 + 3 + 5 + 11 + 3, run.status);

  std::string u32 = this->cc("u32.c", tls_user_source, {"-mx32", "-fPIC"});
  std::string d32 = this->cc("d32.c", tls_desc_source,
			     {"-mx32", "-fPIC", "-mtls-dialect=gnu2"});
  std::string s32 = this->cc("s32.c", tls_start_source,
			     {"-mx32", "-ffreestanding", "-fno-pic"});
  r = this->run({"-o", "t32", s32, u32, d32});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  Host_image img(this->dir_.file("t32"));
  ASSERT_TRUE(img.ok());
  EXPECT_FALSE(img.is64);
  EXPECT_EQ(62u, varn_test::get_le(img.data, 18, 2));
  bool tls = false;
  for (const varn_test::Host_phdr& ph : img.phdrs)
    if (ph.type == 7)
      {
	tls = true;
	EXPECT_EQ(12u, ph.memsz);
      }
  EXPECT_TRUE(tls);
}

// Each sequence at f is rewritten exactly as the relaxation tables say;
// the only thread-local variable sits at -4 from the thread pointer.
TEST_F(X86_64_run, TlsRewritesByteForByte)
{
  struct Case
  {
    const char* name;
    bool x32;
    const char* code;
    const char* want;
  };
  const Case cases[] = {
    {"gd-to-le", false,
     ".byte 0x66\nleaq x@tlsgd(%rip), %rdi\n.word 0x6666\n"
     "rex64 call __tls_get_addr@PLT",
     "64488b0425000000004" "88d80fcffffff"},
    {"ld-to-le", false,
     "leaq x@tlsld(%rip), %rdi\ncall __tls_get_addr@PLT\n"
     "leaq x@dtpoff(%rax), %rdx",
     "666666" "64488b042500000000" "488d90fcffffff"},
    {"ie-load-r12", false, "movq x@gottpoff(%rip), %r12", "49c7c4fcffffff"},
    {"ie-add-rsp", false, "addq x@gottpoff(%rip), %rsp", "4881c4fcffffff"},
    {"ie-add-rax", false, "addq x@gottpoff(%rip), %rax", "488d80fcffffff"},
    {"desc-to-le", false,
     "leaq x@tlsdesc(%rip), %rax\ncall *x@tlscall(%rax)",
     "48c7c0fcffffff" "6690"},
    {"tpoff32", false, "movl %fs:x@tpoff, %eax", "648b0425fcffffff"},
    {"x32-gd-to-le", true,
     "leaq x@tlsgd(%rip), %rdi\n.word 0x6666\n"
     "rex64 call __tls_get_addr@PLT",
     "648b042500000000" "488d80fcffffff"},
    {"x32-ld-to-le", true,
     "leaq x@tlsld(%rip), %rdi\ncall __tls_get_addr@PLT",
     "0f1f4000" "648b042500000000"},
    {"x32-desc-to-le", true,
     "leal x@tlsdesc(%rip), %eax\ncall *x@tlscall(%eax)",
     "40c7c0fcffffff" "0f1f00"},
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      std::string src = std::string(
	  "\t.section .tbss,\"awT\",@nobits\n\t.align 4\nx:\t.zero 4\n"
	  "\t.text\n\t.globl _start\n_start:\nf:\n") + c.code + "\nend:\n\tret\n";
      std::string obj = this->cc(std::string(c.name) + ".s", src,
				 c.x32 ? std::vector<std::string>{"-mx32"}
				       : std::vector<std::string>{});
      Result r = this->run({"-o", "t", obj});
      ASSERT_EQ(0, r.status) << r.err;
      Host_image img(this->dir_.file("t"));
      const std::string want = c.want;
      EXPECT_EQ(want, hex_of(img.bytes_at(img.symbols["f"],
					  want.size() / 2)));
      EXPECT_EQ(want.size() / 2, img.symbols["end"] - img.symbols["f"]);
    }
}

// A rewrite that drops the __tls_get_addr call expects that call's
// relocation next; another one is reported, and the link fails.
TEST_F(X86_64_run, MissingTlsGetAddrCall)
{
  std::string obj = this->cc(
      "m.s",
      "\t.section .tbss,\"awT\",@nobits\nx:\t.zero 4\n"
      "\t.text\n\t.globl _start\n_start:\n"
      "\t.byte 0x66\n\tleaq x@tlsgd(%rip), %rdi\n\t.word 0x6666\n"
      "\trex64 call other\n\tret\n"
      "\t.section .text.o,\"ax\",@progbits\n\t.globl other\nother:\tret\n");
  Result r = this->run({"-o", "t", obj});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("m.s.o(.text+0xc): error: "
					   "missing expected TLS relocation"))
    << r.err;
  EXPECT_FALSE(this->exists("t"));
}

// A field must hold its value as the processor reads it; otherwise
// "relocation overflow" at the relocation, exit 1 and no output.
TEST_F(X86_64_run, OverflowTable)
{
  struct Case
  {
    const char* code;
    const char* value;
    bool overflow;
  };
  const Case cases[] = {
    {"movl $sym, %eax", "0x100000000", true},	// R_X86_64_32
    {"movl $sym, %eax", "0xffffffff", false},
    {"movq $sym, %rax", "0x80000000", true},	// R_X86_64_32S
    {"movq $sym, %rax", "0xffffffff80000000", false},
    {".word sym", "0xffff", false},		// R_X86_64_16
    {".word sym", "0xffffffffffff8000", false},
    {".word sym", "0x10000", true},
    {".byte sym", "0xffffffffffffff80", false},	// R_X86_64_8
    {".byte sym", "0x100", true},
    {"call sym", "0x90000000", true},		// R_X86_64_PLT32
    {".quad sym", "0xffffffffffffffff", false},	// R_X86_64_64
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(std::string(c.code) + " " + c.value);
      std::string obj = this->cc(
	  "o.s", std::string("\t.text\n\t.globl _start\n_start:\n\tnop\n\t")
	  + c.code + "\n\tret\n");
      Result r = this->run({"--defsym", std::string("sym=") + c.value,
			     "-o", "t", obj});
      if (c.overflow)
	{
	  EXPECT_EQ(1, r.status);
	  EXPECT_NE(std::string::npos,
		    r.err.find("o.s.o(.text+0x"))
	    << r.err;
	  EXPECT_NE(std::string::npos,
		    r.err.find("): error: relocation overflow")) << r.err;
	  EXPECT_FALSE(this->exists("t"));
	}
      else
	EXPECT_EQ(0, r.status) << r.err;
      remove(this->dir_.file("t").c_str());
    }
}

// The padding between code sections: a no-op of the gap's length up to
// 15 bytes, a jump over no-ops beyond.
TEST_F(X86_64_run, CodeFill)
{
  struct Case
  {
    int align;
    std::string want;
  };
  auto ninety = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
      s += "90";
    return s;
  };
  const std::vector<Case> cases = {
    {4, "0f1f00"},
    {16, "666666666666" "2e0f1f840000000000"},
    {32, "e91a000000" + ninety(26)},
  };
  std::string a = this->cc(
      "a.s", "\t.text\n\t.globl _start\n_start:\n\tret\n");
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.align);
      std::string b = this->cc(
	  "b.s", "\t.text\n\t.balign " + std::to_string(c.align)
	  + "\n\t.globl g\ng:\n\tret\n");
      std::vector<std::string> args = {"-o", "t", a, b};
      Result r = this->run(args);
      ASSERT_EQ(0, r.status) << r.err;
      Host_image img(this->dir_.file("t"));
      uint64_t start = img.symbols["_start"];
      uint64_t g = img.symbols["g"];
      ASSERT_EQ(0u, g % c.align);
      std::string fill = hex_of(img.bytes_at(start + 1, g - start - 1));
      const std::string& want = c.want;
      EXPECT_EQ(want, fill);
    }
}

// The FreeBSD OS/ABI byte of an input reaches the output's header and
// the printed output format.
TEST_F(X86_64_run, FreebsdOutput)
{
  std::string obj = this->cc(
      "f.s", "\t.text\n\t.globl _start\n_start:\n\tret\n");
  std::string path = this->dir_.file(obj);
  std::string data = korvo::testing::read_file(path);
  data[7] = 9;
  korvo::testing::write_file(path, data);
  Result r = this->run({"--print-output-format", "-o", "t", obj});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("elf64-x86-64-freebsd\n", r.out);
  Host_image img(this->dir_.file("t"));
  ASSERT_TRUE(img.ok());
  EXPECT_EQ(9, img.data[7]);
}

// Strings merged across objects are reached through the merge maps:
// each reference through a section symbol and addend finds its string.
TEST_F(X86_64_run, MergedStringsAcrossObjects)
{
  const std::string put =
    "static void put(const char *s, long n)\n"
    "{ long r; __asm__ volatile(\"syscall\" : \"=a\"(r) : \"a\"(1L),\n"
    "  \"D\"(1L), \"S\"(s), \"d\"(n) : \"rcx\", \"r11\", \"memory\"); }\n";
  std::string a = this->cc(
      "a.c", put + "void two(void);\n"
      "void _start(void) { put(\"alpha\\n\", 6); put(\"beta\\n\", 5);\n"
      "  two(); __asm__ volatile(\"syscall\" : : \"a\"(60L), \"D\"(0L)); }\n",
      {"-ffreestanding", "-fno-pic"});
  std::string b = this->cc(
      "b.c", put + "void two(void) { put(\"gamma\\n\", 6);\n"
      "  put(\"beta\\n\", 5); put(\"alpha\\n\", 6); }\n",
      {"-ffreestanding", "-fno-pic"});
  Result r = this->run({"-o", "t", a, b});
  ASSERT_EQ(0, r.status) << r.err;
  Result run = korvo::testing::run_program(this->dir_.file("t"), {});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("alpha\nbeta\ngamma\nbeta\nalpha\n", run.out);
}

// x32 calls and address loads of undefined weak symbols: S + A - P is
// formed in 32 bits, so the displacements wrap to 0 - 4 - P and 0 + A - P
// instead of overflowing; a static x32 C program (whose start-up code
// makes such references) links.
TEST_F(X86_64_run, X32WeakReferences)
{
  std::string obj = this->cc(
      "w.s",
      "\t.text\n\t.globl _start\n\t.weak weakfn, weakvar\n_start:\n"
      "\tcall weakfn\n\tleal weakvar+8(%rip), %eax\n\tret\n",
      {"-mx32"});
  Result r = this->run({"-o", "t", obj});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  Host_image img(this->dir_.file("t"));
  ASSERT_TRUE(img.ok());
  EXPECT_FALSE(img.is64);
  const varn_test::Host_section& text = img.sections.at(".text");
  const uint64_t start = img.symbols.at("_start");
  const uint64_t at = text.offset + (start - text.addr);
  // e8 rel32; 8d 05 rel32 (x32 needs no REX prefix here); c3.
  EXPECT_EQ("e8", hex_of(img.data.substr(at, 1)));
  EXPECT_EQ(static_cast<uint32_t>(0 - 4 - (start + 1)),
	    varn_test::get_le(img.data, at + 1, 4));
  EXPECT_EQ("8d05", hex_of(img.data.substr(at + 5, 2)));
  EXPECT_EQ(static_cast<uint32_t>(8 - 4 - (start + 7)),
	    varn_test::get_le(img.data, at + 7, 4));

  const std::string l = "/usr/libx32/";
  Result dir = korvo::testing::run_program(
      "/usr/bin/gcc", {"-mx32", "-print-file-name=crtbeginT.o"});
  const std::string crtbegin = dir.out.substr(0, dir.out.find('\n'));
  const std::string d = crtbegin.substr(0, crtbegin.rfind('/') + 1);
  if (!korvo::testing::read_file(l + "libc.a").empty()
      && !korvo::testing::read_file(crtbegin).empty())
    {
      std::string hello = this->cc(
	  "h.c", "#include <stdio.h>\n"
	  "int main(void) { printf(\"hi\\n\"); return 0; }\n", {"-mx32"});
      r = this->run({"-static", "-o", "hx", l + "crt1.o", l + "crti.o",
		     crtbegin, hello, "-L" + d, "-L" + l, "--start-group",
		     "-lc", "-lgcc", "-lgcc_eh", "--end-group",
		     d + "crtend.o", l + "crtn.o"});
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ("", r.err);
      Host_image hx(this->dir_.file("hx"));
      EXPECT_TRUE(hx.ok());
      EXPECT_FALSE(hx.is64);
      EXPECT_NE(0u, hx.symbols.count("main"));
    }
}

// Scanning reports the types an object must not carry and those this
// back end does not know; the link fails without output.
TEST_F(X86_64_run, UnexpectedAndUnsupportedTypes)
{
  std::string obj = this->cc(
      "u.s", "\t.text\n\t.globl _start\n_start:\n"
      "\t.reloc ., R_X86_64_COPY, _start\n\t.long 0\n"
      "\t.reloc ., R_X86_64_SIZE32, _start\n\t.long 0\n"
      "\t.reloc ., R_X86_64_SIZE64, local\n\t.quad 0\n"
      "local:\tret\n");
  Result r = this->run({"-o", "t", obj});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("error: u.s.o: unexpected reloc 5 in object file"))
    << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("error: u.s.o: unsupported reloc 32 against global "
		       "symbol _start")) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("error: u.s.o: unsupported reloc 33 against local "
		       "symbol")) << r.err;
  EXPECT_FALSE(this->exists("t"));
}

// A NaCl object makes the NaCl layout: code from 0x20000, padded with
// one-byte no-ops to its 64 KiB page; the headers at file offset 0 with
// the read-only data 256 MiB beyond the code; then the data.
TEST_F(X86_64_run, NaclLayout)
{
  std::string obj = this->cc(
      "n.s",
      "\t.text\n\t.globl _start\n_start:\n\tret\n"
      "\t.section .rodata\n\t.long 1\n\t.data\n\t.long 2\n"
      "\t.section .note.NaCl,\"a\",@note\n"
      "\t.long 5, 7, 1\n\t.string \"NaCl\"\n\t.balign 4\n"
      "\t.string \"x86-64\"\n\t.balign 4\n");
  Result r = this->run({"--print-output-format", "-o", "t", obj});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("elf64-x86-64-nacl\n", r.out);
  Host_image img(this->dir_.file("t"));
  ASSERT_TRUE(img.ok());
  std::vector<varn_test::Host_phdr> loads;
  for (const varn_test::Host_phdr& ph : img.phdrs)
    if (ph.type == 1)
      loads.push_back(ph);
  ASSERT_EQ(3u, loads.size());
  EXPECT_EQ(0x20000u, loads[0].vaddr);
  EXPECT_EQ(5u, loads[0].flags);
  EXPECT_EQ(0x10000u, loads[0].memsz);
  EXPECT_EQ(0x10030000u, loads[1].vaddr);
  EXPECT_EQ(0u, loads[1].offset);
  EXPECT_EQ(4u, loads[1].flags);
  EXPECT_EQ(6u, loads[2].flags);
  for (const varn_test::Host_phdr& ph : loads)
    EXPECT_EQ(ph.offset % 0x10000, ph.vaddr % 0x10000);
  EXPECT_EQ(std::string(15, '\x90'),
	    img.data.substr(loads[0].offset + 1, 15));
  EXPECT_EQ(0x1003013cu, img.sections[".rodata"].addr);
}

// A static program without IFUNC code sees an empty IRELATIVE range:
// both ends at the start of the first writable segment.
TEST_F(X86_64_run, EmptyIrelativeRange)
{
  std::string obj = this->cc(
      "i.c",
      "#define HIDDEN __attribute__((visibility(\"hidden\")))\n"
      "extern char __rela_iplt_start[] HIDDEN;\n"
      "extern char __rela_iplt_end[] HIDDEN;\n"
      "int data = 1;\n"
      "void _start(void)\n"
      "{\n"
      "  long s = __rela_iplt_end - __rela_iplt_start + data - 1;\n"
      "  __asm__ volatile(\"syscall\" : : \"a\"(60L), \"D\"(s)\n"
      "                   : \"rcx\", \"r11\", \"memory\");\n"
      "  for (;;) ;\n"
      "}\n",
      {"-ffreestanding", "-fno-pic"});
  Result r = this->run({"-o", "t", obj});
  ASSERT_EQ(0, r.status) << r.err;
  Result run = korvo::testing::run_program(this->dir_.file("t"), {});
  EXPECT_EQ(0, run.status);
  Host_image img(this->dir_.file("t"));
  uint64_t writable = 0;
  for (const varn_test::Host_phdr& ph : img.phdrs)
    if (ph.type == 1 && (ph.flags & 2) != 0 && writable == 0)
      writable = ph.vaddr;
  EXPECT_NE(0u, writable);
  EXPECT_EQ(writable, img.symbols["__rela_iplt_start"]);
  EXPECT_EQ(writable, img.symbols["__rela_iplt_end"]);
}

// An address past the end of a merged string section (as C allows for
// pointer arithmetic) keeps its distance from the merged data's start.
TEST_F(X86_64_run, AddressPastMergedStrings)
{
  std::string obj = this->cc(
      "p.s", "\t.section .rodata.str1.1,\"aMS\",@progbits,1\n"
      ".LC0:\t.string \"ab\"\n"
      "\t.text\n\t.globl _start\n_start:\n"
      "\tmovq $.LC0+100, %rax\n\tret\n");
  Result r = this->run({"-o", "t", obj});
  ASSERT_EQ(0, r.status) << r.err;
  Host_image img(this->dir_.file("t"));
  uint64_t rodata = img.sections[".rodata"].addr;
  EXPECT_EQ(rodata + 100,
	    varn_test::get_le(img.bytes_at(img.symbols["_start"] + 3, 4),
			      0, 4));
}

// Calls and words naming an IFUNC type that nothing defines link as plain
// references in a static program, on both x86 back ends: a weak undefined
// symbol so typed, and symbol 0 so typed.
TEST_F(X86_64_run, IfuncTypeWithoutDefinition)
{
  for (bool is64 : {true, false})
    for (bool null_symbol : {false, true})
      {
	const std::string name = std::string(is64 ? "w64" : "w32")
	  + (null_symbol ? "n" : "w");
	SCOPED_TRACE(name);
	std::string obj = this->cc(
	    name + ".s",
	    "\t.text\n\t.globl _start\n\t.weak ext\n"
	    "\t.type ext, @gnu_indirect_function\n"
	    "_start:\n\tcall ext\n\t.data\n\t.long ext\n",
	    {is64 ? "-m64" : "-m32"});
	if (null_symbol)
	  {
	    // Every relocation names symbol 0, whose type becomes IFUNC.
	    Host_image in(this->dir_.file(obj));
	    std::string bytes = korvo::testing::read_file(this->dir_.file(obj));
	    bytes[in.sections[".symtab"].offset + (is64 ? 4 : 12)] = 10;
	    for (const auto& s : in.sections)
	      if (s.second.type == (is64 ? 4u : 9u))
		for (uint64_t o = 0; o < s.second.size; o += is64 ? 24 : 8)
		  {
		    const uint64_t info = s.second.offset + o + (is64 ? 8 : 4);
		    for (int i = is64 ? 4 : 1; i < (is64 ? 8 : 4); ++i)
		      bytes[info + i] = 0;
		  }
	    this->dir_.write(obj, bytes);
	  }
	Result r = this->run({"-static", "-o", name, obj});
	ASSERT_EQ(0, r.status) << r.err;
	EXPECT_EQ("", r.err);
	Host_image img(this->dir_.file(name));
	EXPECT_EQ(0u, img.sections.count(".plt"));
	EXPECT_EQ(0u, img.sections.count(".rela.plt"));
	EXPECT_EQ(0u, img.sections.count(".rel.plt"));
	EXPECT_EQ(0u, img.get(img.sections[".data"].offset, 4));
      }
}

} // End anonymous namespace.
