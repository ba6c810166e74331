// Real links with scripts of our own: host x86-64 programs and a Korvo
// program, read back with libelf and run.

#include <gelf.h>
#include <libelf.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf_image.h"
#include "elf_sections.h"
#include "host_elf.h"
#include "korvo-run.h"
#include "libc_script.h"

namespace
{

using Result = korvo::testing::run_result_t;

using Image = varn_test::Elf_image;

// The image of an output, which never maps one page twice with
// different permissions.
Image
load_image(const std::string& path)
{
  Image img = varn_test::read_elf_image(path);
  if (img.ok)
    EXPECT_EQ("", varn_test::shared_page_conflict(img)) << path;
  return img;
}

// Sections of every kind the cases place; _start exits with status 0.
const char* const sections_asm =
  "  .text\n"
  "  .globl _start\n"
  "_start:\n"
  "  mov $60, %eax\n"
  "  xor %edi, %edi\n"
  "  syscall\n"
  "  .section .d1,\"aw\"\n"
  "d1: .byte 1\n"
  "  .section .d8,\"aw\"\n"
  "  .balign 8\n"
  "d8: .byte 2\n"
  "  .section .d64,\"aw\"\n"
  "  .balign 64\n"
  "d64: .byte 3\n"
  "  .section .a,\"a\"\n"
  "  .fill 0x80, 1, 0\n"
  "  .section .b,\"a\"\n"
  "  .fill 0x81, 1, 0\n"
  "  .section .s.b,\"a\"\n"
  "sb: .byte 4\n"
  "  .section .s.a,\"a\"\n"
  "sa: .byte 5\n"
  "  .section .x,\"a\"\n"
  "  .fill 3, 1, 7\n"
  "  .section .note.GNU-stack,\"\",@progbits\n";

const char* const other_asm =
  "  .section .x,\"a\"\n"
  "  .fill 5, 1, 9\n"
  "  .section .note.GNU-stack,\"\",@progbits\n";

// A freestanding program with code, read-only data, data, bss, an init
// array run by _start itself and one orphan section.
const char* const program_c =
  "static long sys3(long n, long a, long b, long c) {\n"
  "  long r;\n"
  "  __asm__ volatile(\"syscall\" : \"=a\"(r)\n"
  "                   : \"a\"(n), \"D\"(a), \"S\"(b), \"d\"(c)\n"
  "                   : \"rcx\", \"r11\", \"memory\");\n"
  "  return r;\n"
  "}\n"
  "static const char msg[] = \"placed by a script\\n\";\n"
  "int counter = 5;\n"
  "int zeroed[64];\n"
  "__attribute__((section(\".orphan_ro\"), used))\n"
  "const char orphan_str[] = \"orphan\\n\";\n"
  "static int inited;\n"
  "static void init_one(void) { inited += 7; }\n"
  "__attribute__((section(\".init_array\"), used))\n"
  "static void (*init_p)(void) = init_one;\n"
  "extern void (*__init_array_start[])(void);\n"
  "extern void (*__init_array_end[])(void);\n"
  "void _start(void) {\n"
  "  for (void (**f)(void) = __init_array_start; f != __init_array_end;"
  " ++f)\n"
  "    (*f)();\n"
  "  sys3(1, 1, (long)msg, sizeof msg - 1);\n"
  "  sys3(1, 1, (long)orphan_str, sizeof orphan_str - 1);\n"
  "  sys3(60, (counter != 5) + (zeroed[10] != 0) + (inited != 7), 0, 0);\n"
  "}\n";

const char* const program_script =
  "ENTRY(_start)\n"
  "SECTIONS\n"
  "{\n"
  "  . = 0x500000 + SIZEOF_HEADERS;\n"
  "  .text : { *(.text .text.*) }\n"
  "  .rodata : { *(.rodata .rodata.*) }\n"
  "  . = ALIGN(0x1000);\n"
  "  .init_array : {\n"
  "    PROVIDE_HIDDEN(__init_array_start = .);\n"
  "    KEEP(*(.init_array))\n"
  "    PROVIDE_HIDDEN(__init_array_end = .);\n"
  "  }\n"
  "  .data : { *(.data) }\n"
  "  .bss : { *(.bss) *(COMMON) }\n"
  "  /DISCARD/ : { *(.comment) }\n"
  "}\n";

class Script_link : public ::testing::Test
{
 protected:
  Result
  gcc(const std::vector<std::string>& args)
  {
    korvo::testing::run_options_t o;
    o.cwd = this->dir_.path();
    return korvo::testing::run_program("/usr/bin/gcc", args, "", o);
  }

  void
  build(const std::string& name, const std::string& file,
	const std::string& text)
  {
    this->dir_.write(file, text);
    Result r = this->gcc({"-c", "-O1", "-ffreestanding", "-fno-pic",
			  "-fno-asynchronous-unwind-tables",
			  "-fno-stack-protector", file, "-o", name + ".o"});
    ASSERT_EQ(0, r.status) << r.err;
  }

  Result
  varn(const std::vector<std::string>& args)
  { return varn_test::run_varn(this->dir_, args); }

  // Links libc_program_c statically into lp by the full script with FIRST
  // as its first statement, and runs it.
  void
  link_and_run_libc_program(const std::string& first = "");

  // Whether the Korvo assembler (clang) and the simulator are built.
  static bool
  korvo_tools_built()
  {
    for (const char* p : {"clang", "korvosim"})
      if (access(korvo::testing::bin_path(p).c_str(), X_OK) != 0)
	return false;
    return true;
  }

  // Assembles the Korvo source SRC into OBJ in the scratch directory.
  void
  korvo_assemble(const std::string& src, const std::string& obj)
  {
    Result a = korvo::testing::run_program(
      korvo::testing::bin_path("clang"),
      {"-cc1as", "-triple", "korvo-unknown-elf", "-filetype", "obj",
       "-o", this->dir_.file(obj), src});
    ASSERT_EQ(0, a.status) << a.err;
  }

  // The program example's puts, assembled into puts.o.
  void
  korvo_puts()
  {
    const char* src = getenv("KORVO_SOURCE_DIR");
    this->korvo_assemble(std::string(src == NULL ? "." : src)
			 + "/varn/examples/hello-puts.s", "puts.o");
  }

  // Links start.o and puts.o with a script of two regions, rom at
  // 0x30000 and ram at 0x50000, that places MIDDLE between .text in rom
  // and .bss in ram; the image read back.
  Image
  korvo_link(const std::string& middle)
  {
    this->dir_.write("k.ld",
		     "ENTRY(_start)\n"
		     "MEMORY { rom (rx) : ORIGIN = 0x30000, LENGTH = 0x10000\n"
		     "         ram (w) : ORIGIN = 0x50000, LENGTH = 0x1000 }\n"
		     "SECTIONS {\n"
		     "  .text : { *(.text) } > rom\n"
		     + middle +
		     "  .bss : { *(.bss) } > ram\n"
		     "}\n");
    Result r = this->varn({"-o", "k", "-T", "k.ld", "start.o", "puts.o"});
    EXPECT_EQ(0, r.status) << r.err;
    return load_image(this->dir_.file("k"));
  }

  // Runs the linked Korvo program in the simulator.
  Result
  korvo_run()
  {
    return korvo::testing::run_program(korvo::testing::bin_path("korvosim"),
				       {this->dir_.file("k")});
  }

  korvo::testing::TempDir dir_{"varn-script-link"};
};

// Small scripts over the section kinds of sections_asm: what each places,
// or the diagnostic it ends with.
TEST_F(Script_link, Table)
{
  this->build("s", "s.s", sections_asm);
  this->build("u", "u.s", other_asm);

  struct Case
  {
    const char* name;
    const char* script;
    std::vector<std::string> args;
    int status;
    const char* message;
    std::function<void(const Image&)> check;
  };
  const std::string text = ".text 0x400000 : { *(.text) }\n";
  const Case cases[] = {
    { "fill pattern of FILL(0x12) over a gap of 6",
      "SECTIONS { .text 0x400000 : { *(.text) }\n"
      "  .f : { FILL(0x12); BYTE(0xaa); . = . + 6; BYTE(0xbb) } }", {}, 0,
      "", [](const Image& img) {
	EXPECT_EQ(std::string("\xaa\0\0\0\x12\0\0\xbb", 8),
		  img.contents.at(".f"));
      } },
    { "fill expression after the brace",
      "SECTIONS { .text 0x400000 : { *(.text) }\n"
      "  .g : { BYTE(1) . += 0x10; } = 0x90909090 }", {}, 0, "",
      [](const Image& img) {
	EXPECT_EQ("\x01" + std::string(16, '\x90'), img.contents.at(".g"));
      } },
    { "data statements in the target's byte order",
      "SECTIONS { .text 0x400000 : { *(.text) }\n"
      "  .q : { SHORT(0x102) LONG(_start) QUAD(-1) } }", {}, 0, "",
      [](const Image& img) {
	EXPECT_EQ(std::string("\x02\x01\x00\x00\x40\x00", 6)
		  + std::string(8, '\xff'),
		  img.contents.at(".q"));
      } },
    { "SUBALIGN(32) raises 8 to 32 and keeps 64",
      "SECTIONS { .text 0x400000 : { *(.text) }\n"
      "  .sa : SUBALIGN(32) { *(.d1) *(.d8) *(.d64) } }", {}, 0, "",
      [](const Image& img) {
	uint64_t start = img.addr(".sa");
	EXPECT_EQ(32u, img.value("d8") - start);
	EXPECT_EQ(64u, img.value("d64") - start);
	EXPECT_EQ(0u, img.value("d64") % 64);
      } },
    { "SUBALIGN not a power of two",
      "SECTIONS { .text 0x400000 : { *(.text) }\n"
      "  .sa : SUBALIGN(24) { *(.d1) *(.d8) } }", {}, 1,
      "varn: error: subalign of section .sa is not a power of two\n",
      nullptr },
    { "ALIGN not a power of two",
      "SECTIONS { .text 0x400000 : { *(.text) }\n"
      "  .sa : ALIGN(24) { *(.d1) } }", {}, 1,
      "varn: error: alignment of section .sa is not a power of two\n",
      nullptr },
    { "dot moved backward inside a section",
      "SECTIONS { .text 0x400000 : { *(.text) . = 0x2; } }", {}, 1,
      "varn: error: dot may not move backward\n", nullptr },
    { "region overflow",
      "MEMORY { r : ORIGIN = 0x500000, LENGTH = 0x100 }\n"
      "SECTIONS { .text 0x400000 : { *(.text) }\n"
      "  .a : { *(.a) } > r  .b : { *(.b) } > r }", {}, 1,
      "varn: error: section .b overflows end of region r\n", nullptr },
    { "region by attributes, load addresses in another region",
      "MEMORY { rom (x) : ORIGIN = 0x410000, LENGTH = 0x1000\n"
      "         ram : ORIGIN = 0x600000, LENGTH = 0x1000 }\n"
      "SECTIONS { .text : { *(.text) }\n"
      "  .rest : { *(.a .b .s.* .x .d8 .d64) } > rom\n"
      "  .dr : { *(.d1) } > ram AT > rom }",
      {}, 0, "", [](const Image& img) {
	EXPECT_EQ(0x410000u, img.addr(".text"));
	EXPECT_EQ(0x600000u, img.addr(".dr"));
	bool found = false;
	for (const GElf_Phdr& ph : img.phdrs)
	  if (ph.p_type == PT_LOAD && ph.p_vaddr == 0x600000)
	    {
	      found = true;
	      EXPECT_EQ(img.addr(".rest") + img.sections.at(".rest").sh_size,
			ph.p_paddr);
	    }
	EXPECT_TRUE(found);
      } },
    { "AT gives the load address",
      "SECTIONS { .text 0x400000 : AT(0x8000) { *(.text) } }", {}, 0, "",
      [](const Image& img) {
	bool found = false;
	for (const GElf_Phdr& ph : img.phdrs)
	  if (ph.p_type == PT_LOAD && ph.p_vaddr <= 0x400000
	      && 0x400000 < ph.p_vaddr + ph.p_memsz)
	    {
	      found = true;
	      EXPECT_EQ(ph.p_vaddr - 0x400000 + 0x8000, ph.p_paddr);
	    }
	EXPECT_TRUE(found);
      } },
    { "-Ttext moves dot before .text",
      "SECTIONS { .text : { *(.text) } .data : { *(.d1) *(.data) } }",
      {"-Ttext=0x600000", "-Tdata=0x700000"}, 0, "", [](const Image& img) {
	EXPECT_EQ(0x600000u, img.addr(".text"));
	EXPECT_EQ(0x700000u, img.addr(".data"));
      } },
    { "-Tdata ignored when the script uses SEGMENT_START",
      "SECTIONS { . = SEGMENT_START(\"text-segment\", 0x600000);\n"
      "  .text : { *(.text) } .data : { *(.d1) *(.data) } }",
      {"-Tdata=0x700000"}, 0, "", [](const Image& img) {
	EXPECT_EQ(0x600000u, img.addr(".text"));
	EXPECT_NE(0x700000u, img.addr(".data"));
      } },
    { "-Tdata below dot",
      "SECTIONS { .text 0x600000 : { *(.text) } .data : { *(.d1) *(.data) } }",
      {"-Tdata=0x500000"}, 1, "varn: error: dot may not move backward\n",
      nullptr },
    { "--section-start",
      "SECTIONS { .text 0x400000 : { *(.text) } .dd : { *(.d1) } }",
      {"--section-start=.dd=0x900000"}, 0, "", [](const Image& img) {
	EXPECT_EQ(0x900000u, img.addr(".dd"));
      } },
    { "NOLOAD takes no room",
      "SECTIONS { .text 0x400000 : { *(.text) }\n"
      "  .nl (NOLOAD) : { . += 0x100; }\n"
      "  .dn : { *(.d1) *(.d8) *(.d64) *(.data) } }", {}, 0, "",
      [](const Image& img) {
	EXPECT_LT(img.addr(".text"), img.addr(".nl"));
	EXPECT_LE(img.addr(".dn"), img.addr(".nl") + 0x40);
	EXPECT_EQ(0x100u, img.sections.at(".nl").sh_size);
      } },
    { "first match wins, /DISCARD/ drops",
      "SECTIONS { .text 0x400000 : { *(.text) }\n"
      "  /DISCARD/ : { *(.a) } .a : { *(.a) } .all : { *(.b .d*) }\n"
      "  .d1 : { *(.d1) } }", {}, 0, "", [](const Image& img) {
	EXPECT_EQ(0u, img.sections.count(".a"));
	EXPECT_EQ(0u, img.sections.count(".d1"));
	EXPECT_LE(img.addr(".all"), img.value("d1"));
      } },
    { "EXCLUDE_FILE",
      "SECTIONS { .text 0x400000 : { *(.text) }\n"
      "  .x1 : { *(EXCLUDE_FILE(*u.o) .x) } .x2 : { *(.x) } }", {}, 0, "",
      [](const Image& img) {
	EXPECT_EQ(std::string(3, '\x07'), img.contents.at(".x1"));
	EXPECT_EQ(std::string(5, '\x09'), img.contents.at(".x2"));
      } },
    { "SORT_BY_NAME",
      "SECTIONS { .text 0x400000 : { *(.text) }\n"
      "  .s : { *(SORT_BY_NAME(.s.*)) } }", {}, 0, "",
      [](const Image& img) {
	EXPECT_LT(img.value("sa"), img.value("sb"));
      } },
    { "input order without a sort",
      "SECTIONS { .text 0x400000 : { *(.text) } .s : { *(.s.*) } }", {}, 0,
      "", [](const Image& img) {
	EXPECT_LT(img.value("sb"), img.value("sa"));
      } },
    { "ONLY_IF_RO falls to ONLY_IF_RW",
      "SECTIONS { .text 0x400000 : { *(.text) }\n"
      "  .r : ONLY_IF_RO { *(.d1) } .r : ONLY_IF_RW { *(.d1) } }", {}, 0,
      "", [](const Image& img) {
	EXPECT_EQ(1u, img.sections.count(".r"));
      } },
    { "false ASSERT inside a section, dot where it stands",
      "SECTIONS { .text 0x400000 : { *(.text)\n"
      "  ASSERT(. == 0x400000, \"text is empty\") } }", {}, 1,
      "varn: error: text is empty\n", nullptr },
    { "true ASSERT inside a section",
      "SECTIONS { .text 0x400000 : { ASSERT(. == 0x400000, \"at start\")\n"
      "  *(.text) } }", {}, 0, "", nullptr },
    { "writable section on the code's page joins the code's segment",
      "SECTIONS { .text 0x400000 : { *(.text) } .dw : { *(.d1 .d8) } }",
      {}, 0, "", [](const Image& img) {
	int loads = 0;
	for (const GElf_Phdr& ph : img.phdrs)
	  if (ph.p_type == PT_LOAD && ph.p_vaddr <= img.addr(".dw")
	      && img.addr(".dw") < ph.p_vaddr + ph.p_memsz)
	    {
	      ++loads;
	      EXPECT_LE(ph.p_vaddr, img.addr(".text"));
	      EXPECT_EQ(static_cast<unsigned>(PF_R | PF_W | PF_X), ph.p_flags);
	    }
	EXPECT_EQ(1, loads);
      } },
    { "other load addresses on the code's page",
      "SECTIONS { .text 0x400000 : { *(.text) }\n"
      "  .r : AT(0x500000) { *(.a) } }", {}, 1,
      "varn: error: .text and .r share the page at 0x400000 in load "
      "segments with different permissions or contents\n", nullptr },
    { "unknown segment",
      "PHDRS { text PT_LOAD; }\n"
      "SECTIONS { .text 0x400000 : { *(.text) } :nosuch }", {}, 1,
      "varn: error: no segment nosuch\n", nullptr },
    { "only one of FILEHDR and PHDRS",
      "PHDRS { text PT_LOAD FILEHDR; }\n"
      "SECTIONS { .text 0x401000 : { *(.text) } :text }", {}, 1,
      "varn: error: using only one of FILEHDR and PHDRS is not currently "
      "supported\n", nullptr },
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      this->dir_.write("t.ld", c.script);
      std::vector<std::string> args = {"-o", "out", "-T", "t.ld"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      args.push_back("s.o");
      args.push_back("u.o");
      Result r = this->varn(args);
      EXPECT_EQ(c.status, r.status) << r.err;
      if (*c.message != '\0')
	EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
      else
	EXPECT_EQ(std::string::npos, r.err.find("error")) << r.err;
      if (c.status == 0 && c.check)
	{
	  Image img = load_image(this->dir_.file("out"));
	  ASSERT_TRUE(img.ok);
	  c.check(img);
	}
    }
}

// A program laid out by a full script runs; its orphan lands after the
// read-only data.
TEST_F(Script_link, FullScriptProgramRuns)
{
  this->build("p", "p.c", program_c);
  this->dir_.write("full.ld", program_script);
  Result r = this->varn({"-o", "p", "-T", "full.ld", "p.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  Result run = korvo::testing::run_program(this->dir_.file("p"), {});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("placed by a script\norphan\n", run.out);

  Image img = load_image(this->dir_.file("p"));
  ASSERT_TRUE(img.ok);
  EXPECT_EQ(0u, img.sections.count(".comment"));
  EXPECT_LT(img.addr(".rodata"), img.addr(".orphan_ro"));
  EXPECT_LT(img.addr(".orphan_ro"), img.addr(".init_array"));
  EXPECT_EQ(0x501000u, img.addr(".init_array"));
  ASSERT_LE(2u, img.phdrs.size());
  EXPECT_EQ(PT_LOAD, img.phdrs[0].p_type);
  EXPECT_EQ(0x500000u, img.phdrs[0].p_vaddr);
  EXPECT_EQ(0u, img.phdrs[0].p_offset);
  // The bss that ends the data segment takes memory, no file space.
  ASSERT_EQ(PT_LOAD, img.phdrs[1].p_type);
  EXPECT_EQ(img.addr(".bss") - img.phdrs[1].p_vaddr, img.phdrs[1].p_filesz);
  EXPECT_EQ(img.addr(".bss") + img.sections.at(".bss").sh_size,
	    img.phdrs[1].p_vaddr + img.phdrs[1].p_memsz);
}

// A C library program: thread-local data and bss, constructors run by
// the start files through the init arrays, and one orphan.
const char* const libc_program_c =
  "#include <stdio.h>\n"
  "static const char msg[] = \"placed by a script\";\n"
  "int counter = 5;\n"
  "int zeroed[64];\n"
  "__thread int tcount = 11;\n"
  "__thread int tzero;\n"
  "__attribute__((section(\".orphan_ro\"), used))\n"
  "const char orphan_str[] = \"orphan\";\n"
  "static int inited;\n"
  "__attribute__((constructor)) static void init_one(void)"
  " { inited += 7; }\n"
  "int main(void) {\n"
  "  tzero += 3;\n"
  "  printf(\"%s %s %d %d %d %d %d\\n\", msg, orphan_str, counter,\n"
  "         zeroed[10], inited, tcount, tzero);\n"
  "  return 0;\n"
  "}\n";


void
Script_link::link_and_run_libc_program(const std::string& first)
{
  this->dir_.write("lp.c", libc_program_c);
  Result r = this->gcc({"-c", "-O1", "-fno-pie", "lp.c", "-o", "lp.o"});
  ASSERT_EQ(0, r.status) << r.err;
  this->dir_.write("libc.ld", varn_test::libc_program_script(first));
  std::vector<std::string> args = {"-o", "lp", "-T", "libc.ld"};
  std::vector<std::string> inputs =
    varn_test::static_c_program_inputs({"lp.o"});
  args.insert(args.end(), inputs.begin(), inputs.end());
  r = this->varn(args);
  ASSERT_EQ(0, r.status) << r.err;
  Result run = korvo::testing::run_program(this->dir_.file("lp"), {});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("placed by a script orphan 5 0 7 11 3\n", run.out);
}

// A static C library program laid out by a full script of our own runs:
// its thread-local variables read their initial values, constructors
// ran, the orphan follows the read-only data.
TEST_F(Script_link, FullScriptLibcProgramRuns)
{
  this->link_and_run_libc_program();
  if (this->HasFatalFailure())
    return;

  Image img = load_image(this->dir_.file("lp"));
  ASSERT_TRUE(img.ok);
  EXPECT_EQ(0u, img.sections.count(".comment"));
  EXPECT_LT(img.addr(".rodata"), img.addr(".orphan_ro"));
  EXPECT_LT(img.addr(".orphan_ro"), img.addr(".tdata"));
  EXPECT_LT(img.addr(".tdata"), img.addr(".init_array"));
  EXPECT_LT(img.addr(".init_array"), img.addr(".data"));
  EXPECT_LT(img.addr(".data"), img.addr(".bss"));
  // _end follows the bss and the orphans placed after it.
  uint64_t end = 0;
  for (const auto& sec : img.sections)
    if ((sec.second.sh_flags & (SHF_ALLOC | SHF_TLS)) == SHF_ALLOC)
      end = std::max(end, sec.second.sh_addr + sec.second.sh_size);
  EXPECT_EQ(end, img.value("_end"));
  // One TLS segment spans .tdata and .tbss.
  int tls = 0;
  for (const GElf_Phdr& ph : img.phdrs)
    if (ph.p_type == PT_TLS)
      {
	++tls;
	EXPECT_EQ(img.addr(".tdata"), ph.p_vaddr);
	EXPECT_EQ(img.sections.at(".tdata").sh_size, ph.p_filesz);
	EXPECT_LE(ph.p_filesz + img.sections.at(".tbss").sh_size,
		  ph.p_memsz);
      }
  EXPECT_EQ(1, tls);
}

// The usual brackets of the IRELATIVE block in a script's .rela.plt
// statement enclose the block the linker makes for the library's IFUNC
// calls, which the start-up code applies.
TEST_F(Script_link, IrelativeBracketsOfTheScript)
{
  this->link_and_run_libc_program(
      "  .rela.plt : { *(.rela.plt)\n"
      "    PROVIDE_HIDDEN(__rela_iplt_start = .);\n"
      "    *(.rela.iplt)\n"
      "    PROVIDE_HIDDEN(__rela_iplt_end = .); }\n");
  if (this->HasFatalFailure())
    return;

  Image img = load_image(this->dir_.file("lp"));
  ASSERT_TRUE(img.ok);
  const GElf_Shdr& rp = img.sections.at(".rela.plt");
  EXPECT_NE(0u, rp.sh_size);
  EXPECT_EQ(rp.sh_addr, img.value("__rela_iplt_start"));
  EXPECT_EQ(rp.sh_addr + rp.sh_size, img.value("__rela_iplt_end"));
}

// Symbols of a statement that stays empty are valued after the address
// pass with the header size that pass used: both ends of the empty range
// are where the room for the headers ends, at the code.
TEST_F(Script_link, EmptyStatementSymbolsFollowTheHeaders)
{
  this->build("e", "e.c",
	      "extern char range_start[], range_end[];\n"
	      "long first(void) { return (long) range_start; }\n"
	      "long last(void) { return (long) range_end; }\n"
	      "void _start(void) { for (;;) ; }\n");
  this->dir_.write("e.ld",
		   "SECTIONS {\n"
		   "  . = 0x600000 + SIZEOF_HEADERS;\n"
		   "  .range : { PROVIDE_HIDDEN(range_start = .);\n"
		   "             *(.nothing_here)\n"
		   "             PROVIDE_HIDDEN(range_end = .); }\n"
		   "  .text : { *(.text) }\n"
		   "}\n");
  Result r = this->varn({"-o", "e", "-T", "e.ld", "e.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Image img = load_image(this->dir_.file("e"));
  ASSERT_TRUE(img.ok);
  EXPECT_LE(0x600000u + 64u + 56u * img.phdrs.size(),
	    img.value("range_start"));
  EXPECT_EQ(img.addr(".text"), img.value("range_start"));
  EXPECT_EQ(img.value("range_start"), img.value("range_end"));
}

// Note sections that the script does not keep together make one PT_NOTE
// segment each, in address order: a named note before the code and the
// orphan notes after it (as when a script names the build-ID note but not
// the property note of the start files).
TEST_F(Script_link, SeparateNotesGetOneSegmentEach)
{
  const std::string note =
    "  .p2align 2\n  .long 4, 4, 1\n  .asciz \"VRN\"\n  .long 7\n";
  this->build("n", "n.s",
	      "  .text\n  .globl _start\n_start:\n  mov $60, %eax\n"
	      "  xor %edi, %edi\n  syscall\n"
	      "  .section .note.a,\"a\",@note\n" + note +
	      "  .section .note.b,\"a\",@note\n" + note +
	      "  .section .note.gnu.build-id,\"a\",@note\n" + note +
	      "  .section .note.gnu.property,\"a\",@note\n" + note);
  struct Case
  {
    const char* script;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
    { "SECTIONS { . = 0x400000 + SIZEOF_HEADERS;\n"
      "  .note.a : { *(.note.a) } .text : { *(.text) } }\n",
      ".note.a", ".note.b" },
    { "SECTIONS { . = 0x400000 + SIZEOF_HEADERS;\n"
      "  .note.gnu.build-id : { *(.note.gnu.build-id) }\n"
      "  .text : { *(.text) } }\n",
      ".note.gnu.build-id", ".note.a" },
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.script);
      this->dir_.write("n.ld", c.script);
      Result r = this->varn({"-o", "n", "-T", "n.ld", "n.o"});
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ(0, korvo::testing::run_program(this->dir_.file("n"),
					       {}).status);
      Image img = load_image(this->dir_.file("n"));
      ASSERT_TRUE(img.ok);
      std::vector<uint64_t> notes;
      for (const GElf_Phdr& ph : img.phdrs)
	if (ph.p_type == PT_NOTE)
	  notes.push_back(ph.p_vaddr);
      ASSERT_EQ(2u, notes.size());
      EXPECT_EQ(img.addr(c.first), notes[0]);
      EXPECT_EQ(img.addr(c.second), notes[1]);
    }
}

// With PHDRS the output has exactly the listed segments, the headers in
// the first loadable one and the flags FLAGS gave.
TEST_F(Script_link, PhdrsGiveTheListedSegments)
{
  this->build("p", "p.c", program_c);
  this->dir_.write(
    "ph.ld",
    "ENTRY(_start)\n"
    "PHDRS { headers PT_PHDR PHDRS; text PT_LOAD FILEHDR PHDRS FLAGS(5);\n"
    "        data PT_LOAD; }\n"
    "SECTIONS {\n"
    "  . = 0x600000 + SIZEOF_HEADERS;\n"
    "  .text : { *(.text .text.*) } :text\n"
    "  .rodata : { *(.rodata .rodata.*) }\n"
    "  . = ALIGN(0x1000) + (. & 0xfff);\n"
    "  .init_array : { PROVIDE_HIDDEN(__init_array_start = .);\n"
    "    KEEP(*(.init_array)) PROVIDE_HIDDEN(__init_array_end = .); } :data\n"
    "  .data : { *(.data) }\n"
    "  .bss : { *(.bss) }\n"
    "}\n");
  Result r = this->varn({"-o", "p", "-T", "ph.ld", "p.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Result run = korvo::testing::run_program(this->dir_.file("p"), {});
  EXPECT_EQ(0, run.status);

  Image img = load_image(this->dir_.file("p"));
  ASSERT_TRUE(img.ok);
  ASSERT_EQ(3u, img.phdrs.size());
  EXPECT_EQ(PT_PHDR, img.phdrs[0].p_type);
  EXPECT_EQ(PT_LOAD, img.phdrs[1].p_type);
  EXPECT_EQ(PT_LOAD, img.phdrs[2].p_type);
  EXPECT_EQ(5u, img.phdrs[1].p_flags);
  EXPECT_EQ(0u, img.phdrs[1].p_offset);
  EXPECT_EQ(0x600000u, img.phdrs[1].p_vaddr);
  EXPECT_EQ(img.phdrs[1].p_vaddr + 64, img.phdrs[0].p_vaddr);
  EXPECT_EQ(3u * 56, img.phdrs[0].p_filesz);
  EXPECT_EQ(PF_R | PF_W, img.phdrs[2].p_flags);
  EXPECT_LE(img.phdrs[2].p_vaddr, img.addr(".init_array"));
}

// Code and a note statement on one page, with an orphan note and the
// empty data sections of the object between them in address order: one
// segment maps the page, code and notes alike, and the program runs.
TEST_F(Script_link, CodeAndNotesShareTheirPage)
{
  const std::string note =
    "  .p2align 2\n  .long 4, 4, 1\n  .asciz \"VRN\"\n  .long 7\n";
  this->build("n", "n.s",
	      "  .text\n  .globl _start\n_start:\n  mov $60, %eax\n"
	      "  xor %edi, %edi\n  syscall\n"
	      "  .section .note.x,\"a\",@note\n" + note +
	      "  .section .note.y,\"a\",@note\n" + note +
	      "  .section .note.GNU-stack,\"\",@progbits\n");
  this->dir_.write("n.ld",
		   "SECTIONS { . = 0x400000 + SIZEOF_HEADERS;\n"
		   "  .text : { *(.text) } .note.x : { *(.note.x) } }\n");
  Result r = this->varn({"-o", "n", "-T", "n.ld", "n.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Result run = korvo::testing::run_program(this->dir_.file("n"), {});
  EXPECT_EQ(0, run.status) << run.err;

  Image img = load_image(this->dir_.file("n"));
  ASSERT_TRUE(img.ok);
  int loads = 0;
  for (const GElf_Phdr& ph : img.phdrs)
    if (ph.p_type == PT_LOAD && ph.p_memsz != 0)
      {
	++loads;
	EXPECT_LE(ph.p_vaddr, img.addr(".text"));
	EXPECT_LE(img.addr(".note.x") + img.sections.at(".note.x").sh_size,
		  ph.p_vaddr + ph.p_memsz);
	EXPECT_EQ(static_cast<unsigned>(PF_R | PF_X), ph.p_flags);
      }
  EXPECT_EQ(1, loads);
}

// A freestanding program that prints its read-only text and exits with 0
// when _end lies past it and its data word reads 42.
const char* const end_program_c =
  "extern char _end[];\n"
  "static const char msg[] = \"orphans before _end\\n\";\n"
  "int value = 42;\n"
  "void _start(void) {\n"
  "  long bad = (unsigned long) _end < (unsigned long) (msg + sizeof msg);\n"
  "  __asm__ volatile(\"syscall\" : : \"a\"(1L), \"D\"(1L), \"S\"(msg),\n"
  "                   \"d\"(sizeof msg - 1) : \"rcx\", \"r11\", \"memory\");\n"
  "  __asm__ volatile(\"syscall\" : : \"a\"(60L),\n"
  "                   \"D\"(bad + (long) value - 42)\n"
  "                   : \"rcx\", \"r11\", \"memory\");\n"
  "  for (;;) ;\n"
  "}\n";

// Orphans placed before an assignment move "." past their end, in the
// address pass and in the final symbol values: _end, assigned after
// .data and .bss, lies past the orphan code and read-only data placed
// before it.
TEST_F(Script_link, OrphansAdvanceDot)
{
  this->build("e", "e.c", end_program_c);
  this->dir_.write("e.ld",
		   "SECTIONS { . = 0x10000; .data : { *(.data) }\n"
		   "  .bss : { *(.bss) } _end = .; }\n"
		   "ASSERT(_end >= ADDR(.rodata) + SIZEOF(.rodata),\n"
		   "       \"_end lies before the orphan sections\")\n");
  Result r = this->varn({"-o", "e", "-T", "e.ld", "e.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Result run = korvo::testing::run_program(this->dir_.file("e"), {});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("orphans before _end\n", run.out);

  Image img = load_image(this->dir_.file("e"));
  ASSERT_TRUE(img.ok);
  EXPECT_LT(img.addr(".data"), img.addr(".text"));
  EXPECT_LT(img.addr(".text"), img.addr(".rodata"));
  EXPECT_EQ(img.addr(".rodata") + img.sections.at(".rodata").sh_size,
	    img.value("_end"));
}

// Headers that would lie over a section of another segment: the code at
// 0x30000000 loaded elsewhere, the read-only data after it with room on
// its page for the headers, which would then take the code's memory
// (also where PHDRS puts them there). The link fails and leaves no
// output; so does a page that two segments map with other load
// addresses.
TEST_F(Script_link, HeadersNeverCoverASection)
{
  this->build("e", "e.c", end_program_c);
  struct Case
  {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
    { "SECTIONS { .text 0x30000000 : AT(0x30100000) { *(.text)\n"
      "    . = ALIGN(0x200); }\n"
      "  .rodata : { *(.rodata) } .data : { *(.data) } }\n",
      "varn: error: sections loaded on first page without room for file "
      "and program headers are not supported\n" },
    { "PHDRS { text PT_LOAD FILEHDR PHDRS; code PT_LOAD; }\n"
      "SECTIONS { .text 0x30000000 : AT(0x30100000) { *(.text) } :code\n"
      "  .rodata 0x30000400 : { *(.rodata) } :text .data : { *(.data) } }\n",
      "varn: error: sections loaded on first page without room for file "
      "and program headers are not supported\n" },
    { "SECTIONS { .text 0x30000000 : AT(0x30001000) { *(.text) }\n"
      "  .rodata : { *(.rodata) } .data : { *(.data) } }\n",
      "varn: error: .rodata and .text share the page at 0x30000000 in "
      "load segments with different permissions or contents\n" },
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.script);
      this->dir_.write("h.ld", c.script);
      Result r = this->varn({"-o", "h", "-T", "h.ld", "e.o"});
      EXPECT_EQ(1, r.status);
      EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
      EXPECT_NE(0, access(this->dir_.file("h").c_str(), F_OK));
    }
}

// An empty SECTIONS clause links: every section is an orphan.
TEST_F(Script_link, EmptySectionsClause)
{
  this->build("s", "s.s", sections_asm);
  this->dir_.write("e.ld", "SECTIONS { }\n");
  Result r = this->varn({"-o", "e", "-T", "e.ld", "s.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Image img = load_image(this->dir_.file("e"));
  ASSERT_TRUE(img.ok);
  EXPECT_EQ(0u, img.addr(".text"));
  for (const char* n : {".d1", ".d8", ".d64", ".a", ".b", ".x"})
    EXPECT_EQ(1u, img.sections.count(n)) << n;
  EXPECT_LE(2u, img.phdrs.size());
}

// A Korvo program whose script puts its text at a chosen address runs in
// the simulator.
TEST_F(Script_link, KorvoTextAtChosenAddress)
{
  if (!korvo_tools_built())
    GTEST_SKIP() << "clang or korvosim is not built";
  const char* src = getenv("KORVO_SOURCE_DIR");
  this->korvo_assemble(std::string(src == NULL ? "." : src)
		       + "/varn/examples/hello-start.s", "start.o");
  this->korvo_puts();
  Image img = this->korvo_link(
    "  .q : { QUAD(-1) SQUAD(-1) SHORT(0x102) } > rom\n"
    "  .data : { *(.data) } > ram\n");
  ASSERT_TRUE(img.ok);
  EXPECT_EQ(0x30000u, img.addr(".text"));
  EXPECT_EQ(0x50000u, img.addr(".data"));
  // The function's size word comes first.
  EXPECT_EQ(0x30004u, img.value("_start"));
  // QUAD keeps the low 32 bits of a 32-bit target's value, SQUAD extends
  // their sign; big-endian.
  EXPECT_EQ(std::string("\0\0\0\0\xff\xff\xff\xff", 8)
	    + std::string(8, '\xff') + "\x01\x02",
	    img.contents.at(".q"));

  Result run = this->korvo_run();
  EXPECT_EQ(42, run.status) << run.err;
  EXPECT_EQ(0u, run.out.find("Hello from two Korvo objects!\n")) << run.out;
}

// A freestanding program that exits with 0 when its data word reads 42.
const char* const value_program_c =
  "int value = 42;\n"
  "void _start(void) {\n"
  "  __asm__ volatile(\"syscall\" : : \"a\"(60L), \"D\"((long) value - 42)\n"
  "                   : \"rcx\", \"r11\", \"memory\");\n"
  "  for (;;) ;\n"
  "}\n";

// Sections that take no memory and that the script does not name go
// after its last statement and never move ".": .data stays where the
// script puts it.
TEST_F(Script_link, NonAllocatedOrphansLeaveDotAlone)
{
  this->build("v", "v.c", value_program_c);
  this->dir_.write("o.ld",
		   "SECTIONS { .text 0x400000 : { *(.text) } . = 0x401000;\n"
		   "  .data : { *(.data) } }\n");
  Result r = this->varn({"-o", "v", "-T", "o.ld", "v.o"});
  ASSERT_EQ(0, r.status) << r.err;
  Image img = load_image(this->dir_.file("v"));
  ASSERT_TRUE(img.ok);
  EXPECT_EQ(0x401000u, img.addr(".data"));
  ASSERT_EQ(1u, img.sections.count(".comment"));
  EXPECT_EQ(0u, img.addr(".comment"));
  // The orphans come after .data.
  size_t data = 0, comment = 0;
  for (size_t i = 0; i < img.section_order.size(); ++i)
    {
      if (img.section_order[i] == ".data")
	data = i;
      if (img.section_order[i] == ".comment")
	comment = i;
    }
  EXPECT_LT(data, comment);
  Result run = korvo::testing::run_program(this->dir_.file("v"), {});
  EXPECT_EQ(0, run.status);
}

// A load address that differs from the run address modulo the page: the
// address and file offset follow the run address (congruent modulo the
// page), the load address only sets p_paddr; the program reads its data.
TEST_F(Script_link, LoadAddressOnlySetsPhysicalAddress)
{
  this->build("v", "v.c", value_program_c);
  this->dir_.write("la.ld",
		   "SECTIONS {\n"
		   "  . = 0x400000 + SIZEOF_HEADERS;\n"
		   "  .text : { *(.text) }\n"
		   "  . = 0x600000;\n"
		   "  .data : AT(0x500003) { *(.data) }\n"
		   "  .bss : { *(.bss) }\n"
		   "}\n");
  Result r = this->varn({"-o", "v", "-T", "la.ld", "v.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  Image img = load_image(this->dir_.file("v"));
  ASSERT_TRUE(img.ok);
  EXPECT_EQ(0x600000u, img.addr(".data"));
  const GElf_Phdr* data_seg = NULL;
  for (const GElf_Phdr& ph : img.phdrs)
    if (ph.p_type == PT_LOAD)
      {
	EXPECT_EQ(ph.p_offset % 0x1000, ph.p_vaddr % 0x1000);
	if (ph.p_vaddr == 0x600000)
	  data_seg = &ph;
      }
  ASSERT_NE(nullptr, data_seg);
  EXPECT_EQ(0x500003u, data_seg->p_paddr);
  EXPECT_EQ(data_seg->p_offset, img.sections.at(".data").sh_offset);
  EXPECT_EQ(std::string("\x2a\0\0\0", 4), img.contents.at(".data"));
  Result run = korvo::testing::run_program(this->dir_.file("v"), {});
  EXPECT_EQ(0, run.status);
}

// ".data > ram AT> lma" and a ".bss" whose alignment puts it past the
// data's length, on the data's page, with a load address apart from the
// data's: the bss joins the data's segment (its memory grows), so the
// loader maps no zero pages over the data, and the program reads its
// data. Where another section's load address takes the room the grown
// segment would need, the link fails naming both sections and the page.
TEST_F(Script_link, BssOnThePageOfTheDataBytes)
{
  this->build("d", "d.c", varn_test::data_check_source);
  const std::string head =
    "ENTRY(_start)\n"
    "MEMORY { rom : ORIGIN = 0x400000, LENGTH = 1M\n"
    "         ram (rw) : ORIGIN = 0x600000, LENGTH = 1M\n"
    "         ram2 (rw) : ORIGIN = 0x680000, LENGTH = 1M\n"
    "         lma : ORIGIN = 0x700000, LENGTH = 1M }\n"
    "SECTIONS {\n"
    "  .text 0x400000 + SIZEOF_HEADERS : { *(.text) }\n"
    "  .rodata : { *(.rodata*) }\n"
    "  .data : { *(.data) } > ram AT> lma\n";
  struct Case
  {
    const char* name;
    const char* rest;
    const char* message;
  };
  const Case cases[] = {
    { "both in lma", "  .bss : { *(.bss) } > ram AT> lma\n}\n", "" },
    { "bss loaded where it runs", "  .bss : { *(.bss) } > ram\n}\n", "" },
    { "next section loaded where the grown segment would be",
      "  .bss : { *(.bss) } > ram\n"
      "  .data2 : { LONG(5) } > ram2 AT> lma\n}\n",
      "varn: error: .bss and .data share the page at 0x600000 in load "
      "segments with different permissions or contents\n" },
  };
  int n = 0;
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      const std::string out = "d" + std::to_string(n++);
      this->dir_.write(out + ".ld", head + c.rest);
      Result r = this->varn({"-o", out, "-T", out + ".ld", "d.o"});
      if (*c.message != '\0')
	{
	  // The headers may find no room below the text besides.
	  EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
	  EXPECT_EQ(1, r.status);
	  EXPECT_NE(0, access(this->dir_.file(out).c_str(), F_OK));
	  continue;
	}
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ("", r.err);
      Result run = korvo::testing::run_program(this->dir_.file(out), {});
      EXPECT_EQ(0, run.status) << run.err;

      Image img = load_image(this->dir_.file(out));
      ASSERT_TRUE(img.ok);
      EXPECT_EQ("", varn_test::zero_page_over_file_bytes(img));
      EXPECT_EQ(0x600000u, img.addr(".data"));
      EXPECT_EQ(0x600040u, img.addr(".bss"));
      std::vector<GElf_Phdr> writable;
      for (const GElf_Phdr& ph : img.phdrs)
	if (ph.p_type == PT_LOAD && (ph.p_flags & PF_W) != 0)
	  writable.push_back(ph);
      ASSERT_EQ(1u, writable.size());
      EXPECT_EQ(0x600000u, writable[0].p_vaddr);
      EXPECT_EQ(0x700000u, writable[0].p_paddr);
      EXPECT_EQ(0x80u, writable[0].p_memsz);
    }
}

// Korvo: ">ram AT>rom" whose load address (after three bytes in rom) is
// not aligned like the run address: .data keeps its aligned run address,
// its bytes lie at the file offset of that address, the segment's p_paddr
// is the load address, and the program prints its text from there in the
// simulator (which loads segments at p_paddr).
TEST_F(Script_link, KorvoLoadRegionKeepsRunAlignment)
{
  if (!korvo_tools_built())
    GTEST_SKIP() << "clang or korvosim is not built";
  this->dir_.write("start.s",
		   "        .text\n"
		   "        .globl  _start\n"
		   "        .fstart _start, .Lend - _start, 16\n"
		   "_start:\n"
		   "        li      $r3 = greeting_load\n"
		   "        call    puts\n"
		   "        nop\n        nop\n        nop\n"
		   "        li      $r1 = 42\n"
		   "        brcf    0\n"
		   "        nop\n        nop\n        nop\n"
		   ".Lend:\n"
		   "        .data\n"
		   "        .p2align 2\n"
		   "greeting:\n"
		   "        .asciz  \"Loaded from rom\\n\"\n");
  this->korvo_assemble(this->dir_.file("start.s"), "start.o");
  this->korvo_puts();
  Image img = this->korvo_link(
    "  .q : { BYTE(1) BYTE(2) BYTE(3) } > rom\n"
    "  .data : { *(.data) } > ram AT> rom\n"
    "  greeting_load = LOADADDR(.data);\n");
  ASSERT_TRUE(img.ok);
  EXPECT_EQ(0x50000u, img.addr(".data"));
  const uint64_t load = img.addr(".q") + 3;
  EXPECT_EQ(load, img.value("greeting_load"));
  EXPECT_EQ(0u, img.contents.at(".data").find("Loaded from rom\n"));
  bool found = false;
  for (const GElf_Phdr& ph : img.phdrs)
    if (ph.p_type == PT_LOAD && ph.p_vaddr == 0x50000)
      {
	found = true;
	EXPECT_EQ(load, ph.p_paddr);
	EXPECT_EQ(ph.p_offset % 0x1000, ph.p_vaddr % 0x1000);
	EXPECT_EQ(img.sections.at(".data").sh_offset, ph.p_offset);
      }
  EXPECT_TRUE(found);

  Result run = this->korvo_run();
  EXPECT_EQ(42, run.status) << run.err;
  EXPECT_EQ(0u, run.out.find("Loaded from rom\n")) << run.out;
}

// Korvo: an orphan read-only section placed after .rodata in rom takes
// its room there, so .data's load address in rom (">ram AT>rom") follows
// it; the program prints the read-only text, the orphan's and .data's
// (through its load address) in the simulator.
TEST_F(Script_link, KorvoOrphanTakesRoomInItsRegion)
{
  if (!korvo_tools_built())
    GTEST_SKIP() << "clang or korvosim is not built";
  std::string src =
    "        .text\n"
    "        .globl  _start\n"
    "        .fstart _start, .Lend - _start, 16\n"
    "_start:\n";
  for (const char* text : {"rom_text", "orphan_text", "data_load"})
    src += std::string("        li      $r3 = ") + text + "\n"
	   "        call    puts\n"
	   "        nop\n        nop\n        nop\n";
  src +=
    "        li      $r1 = 42\n"
    "        brcf    0\n"
    "        nop\n        nop\n        nop\n"
    ".Lend:\n"
    "        .section .rodata,\"a\"\n"
    "rom_text:\n"
    "        .asciz  \"read-only data\\n\"\n"
    "        .section .orphan_ro,\"a\"\n"
    "orphan_text:\n"
    "        .asciz  \"orphan in rom\\n\"\n"
    "        .data\n"
    "        .asciz  \"data loaded from rom\\n\"\n";
  this->dir_.write("start.s", src);
  this->korvo_assemble(this->dir_.file("start.s"), "start.o");
  this->korvo_puts();
  this->dir_.write("k.ld",
		   "ENTRY(_start)\n"
		   "MEMORY { ROM (rx) : ORIGIN = 0x30000, LENGTH = 0x10000\n"
		   "         RAM (w) : ORIGIN = 0x50000, LENGTH = 0x1000 }\n"
		   "SECTIONS {\n"
		   "  .text : { *(.text) } > ROM\n"
		   "  .rodata : { *(.rodata) } > ROM\n"
		   "  .data : { *(.data) } > RAM AT> ROM\n"
		   "  data_load = LOADADDR(.data);\n"
		   "  .bss : { *(.bss) } > RAM\n"
		   "}\n");
  Result r = this->varn({"-o", "k", "-T", "k.ld", "start.o", "puts.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("error")) << r.err;
  Image img = load_image(this->dir_.file("k"));
  ASSERT_TRUE(img.ok);
  const uint64_t orphan_end = (img.addr(".orphan_ro")
			       + img.sections.at(".orphan_ro").sh_size);
  EXPECT_LT(img.addr(".rodata"), img.addr(".orphan_ro"));
  EXPECT_EQ(orphan_end, img.value("data_load"));
  EXPECT_EQ(0x50000u, img.addr(".data"));

  Result run = this->korvo_run();
  EXPECT_EQ(42, run.status) << run.err;
  EXPECT_EQ(0u, run.out.find("read-only data\norphan in rom\n"
			     "data loaded from rom\n")) << run.out;
}

// A dynamic program whose script names ".rela.plt": the section the back
// end makes is placed by that statement, and the script link writes no
// relro segment; the program runs.
TEST_F(Script_link, ScriptPlacesRelaPlt)
{
  this->dir_.write("d.c", "int puts(const char*);\n"
			  "int main(void) { puts(\"x\"); return 0; }\n");
  Result c = this->gcc({"-c", "-O1", "-fno-pic", "d.c", "-o", "d.o"});
  ASSERT_EQ(0, c.status) << c.err;
  this->dir_.write("d.ld",
		   "SECTIONS {\n"
		   "  . = 0x400000 + SIZEOF_HEADERS;\n"
		   "  .interp : { *(.interp) }\n"
		   "  .dynsym : { *(.dynsym) }\n"
		   "  .dynstr : { *(.dynstr) }\n"
		   "  .rela.plt : { *(.rela.plt) }\n"
		   "  .plt : { *(.plt) }\n"
		   "  .text : { *(.text) }\n"
		   "  . = 0x600000;\n"
		   "  .dynamic : { *(.dynamic) }\n"
		   "  .got : { *(.got) }\n"
		   "  .got.plt : { *(.got.plt) }\n"
		   "  .data : { *(.data) }\n"
		   "}\n");
  Result r = this->varn({"-z", "relro", "-T", "d.ld", "-o", "d",
			 "--dynamic-linker", "/lib64/ld-linux-x86-64.so.2",
			 varn_test::gcc_file_name("crt1.o"),
			 varn_test::gcc_file_name("crti.o"), "d.o",
			 "/lib/x86_64-linux-gnu/libc.so.6",
			 varn_test::gcc_file_name("crtn.o")});
  ASSERT_EQ(0, r.status) << r.err;
  Image img = load_image(this->dir_.file("d"));
  ASSERT_TRUE(img.ok);
  ASSERT_EQ(1u, img.sections.count(".rela.plt"));
  EXPECT_LT(img.addr(".dynstr"), img.addr(".rela.plt"));
  EXPECT_LT(img.addr(".rela.plt"), img.addr(".plt"));
  EXPECT_LT(img.addr(".plt"), img.addr(".text"));
  for (const GElf_Phdr& ph : img.phdrs)
    EXPECT_NE(static_cast<uint32_t>(PT_GNU_RELRO), ph.p_type);
  Result run = korvo::testing::run_program(this->dir_.file("d"), {});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("x\n", run.out);
}

// Many orphans of each kind, one section per function and per datum:
// their order in the output and the program's run, in final and
// relocatable links.
class Many_orphans : public Script_link
{
 protected:
  static const int count = 1200;

  // _start calls every f<i>, which reads .rodata.f<i> and .data.v<i>
  // and stores into .bss.b<i>; empty sections .e<i> follow. Exits 0
  // when every value was read back.
  void
  build_object()
  {
    std::string s = "  .text\n  .globl _start\n_start:\n  xor %ebx, %ebx\n";
    for (int i = 0; i < count; ++i)
      s += "  call f" + std::to_string(i) + "\n  add %eax, %ebx\n";
    s += "  sub $" + std::to_string(2 * count) + ", %ebx\n"
	 "  mov %ebx, %edi\n  mov $60, %eax\n  syscall\n";
    for (int i = 0; i < count; ++i)
      {
	const std::string n = std::to_string(i);
	s += "  .section .text.f" + n + ",\"ax\",@progbits\n"
	     "f" + n + ":\n"
	     "  mov t" + n + "(%rip), %eax\n"
	     "  add v" + n + "(%rip), %eax\n"
	     "  sub $" + n + ", %eax\n"
	     "  mov %eax, b" + n + "(%rip)\n"
	     "  ret\n"
	     "  .section .rodata.f" + n + ",\"a\",@progbits\n"
	     "t" + n + ": .long 2\n"
	     "  .section .data.v" + n + ",\"aw\",@progbits\n"
	     "v" + n + ": .long " + n + "\n"
	     "  .section .bss.b" + n + ",\"aw\",@nobits\n"
	     "b" + n + ": .zero 4\n";
      }
    for (int i = 0; i < count; ++i)
      s += "  .section .e" + std::to_string(i) + ",\"a\",@progbits\n";
    s += "  .section .note.GNU-stack,\"\",@progbits\n";
    this->dir_.write("m.s", s);
    Result r = this->gcc({"-c", "m.s", "-o", "m.o"});
    ASSERT_EQ(0, r.status) << r.err;
  }

  // The prefix of a numbered section name such as ".rodata.f12"
  // (".rodata.f"), or empty.
  static std::string
  numbered_prefix(const std::string& name)
  {
    size_t digits = name.find_first_of("0123456789");
    if (digits == std::string::npos || digits == 0
	|| name.find_first_not_of("0123456789", digits) != std::string::npos)
      return "";
    return name.substr(0, digits);
  }

  // Each numbered family of IMG's sections, <prefix>0 to
  // <prefix><count-1>, complete and in order: else the families that
  // are not.
  static std::string
  families_out_of_order(const Image& img)
  {
    std::map<std::string, int> next;
    std::set<std::string> bad;
    for (const std::string& name : img.section_order)
      {
	const std::string prefix = numbered_prefix(name);
	if (prefix.empty())
	  continue;
	int& n = next[prefix];
	if (name != prefix + std::to_string(n))
	  bad.insert(prefix);
	++n;
      }
    std::string out;
    for (const auto& p : next)
      if (p.second != count || bad.count(p.first) != 0)
	out += p.first + " ";
    return out;
  }

  // The section order of IMG with each run of a numbered family written
  // once as "<prefix>*".
  static std::string
  order(const Image& img)
  {
    std::string out;
    std::string last;
    for (const std::string& name : img.section_order)
      {
	const std::string prefix = numbered_prefix(name);
	if (prefix.empty())
	  out += name + " ";
	else if (prefix != last)
	  out += prefix + "* ";
	last = prefix;
      }
    return out;
  }
};

TEST_F(Many_orphans, FinalLinksPlaceThemInOrderAndRun)
{
  this->build_object();
  struct Case
  {
    const char* script;
    const char* order;
  };
  const Case cases[] = {
    // No statement for any orphan's kind: code first, before the
    // script's only output section.
    { "SECTIONS { . = 0x400000 + SIZEOF_HEADERS;\n"
      "  .text.merged : { *(.text.f*) } }\n",
      ".text .rodata.f* .e* .data .data.v* .bss .bss.b* .text.merged "
      ".note.gnu.varn-version .symtab .strtab .shstrtab " },
    // Each orphan after the statement of its kind.
    { "SECTIONS { . = 0x400000 + SIZEOF_HEADERS; .text : { *(.text) }\n"
      "  . = ALIGN(0x1000); .data : { *(.data) } .bss : { *(.bss) } }\n",
      ".text .text.f* .rodata.f* .e* .data .data.v* .bss .bss.b* "
      ".note.gnu.varn-version .symtab .strtab .shstrtab " },
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.script);
      this->dir_.write("m.ld", c.script);
      Result r = this->varn({"-o", "m", "-T", "m.ld", "m.o"});
      ASSERT_EQ(0, r.status) << r.err;
      Image img = load_image(this->dir_.file("m"));
      ASSERT_TRUE(img.ok);
      EXPECT_EQ(c.order, order(img));
      EXPECT_EQ("", families_out_of_order(img));
      // Addresses grow in section order.
      uint64_t last = 0;
      for (const GElf_Shdr& sh : img.headers)
	if ((sh.sh_flags & SHF_ALLOC) != 0)
	  {
	    EXPECT_LE(last, sh.sh_addr);
	    last = sh.sh_addr;
	  }
      Result run = korvo::testing::run_program(this->dir_.file("m"), {});
      EXPECT_EQ(0, run.status) << run.err;
    }
}

// A relocatable link keeps every orphan as its own output section, in
// order; the result links and runs without a script.
TEST_F(Many_orphans, RelocatableLinksKeepThemInOrder)
{
  this->build_object();
  for (const char* script : {"SECTIONS { .text.merged : { *(.text.f*) } }\n",
			     "SECTIONS { }\n", ". = 0x10000;\n"})
    {
      SCOPED_TRACE(script);
      this->dir_.write("r.ld", script);
      Result r = this->varn({"-r", "-o", "r.o", "-T", "r.ld", "m.o"});
      ASSERT_EQ(0, r.status) << r.err;
      Image img = load_image(this->dir_.file("r.o"));
      ASSERT_TRUE(img.ok);
      EXPECT_EQ("", families_out_of_order(img));
      Result l = this->varn({"-o", "r", "r.o"});
      ASSERT_EQ(0, l.status) << l.err;
      Result run = korvo::testing::run_program(this->dir_.file("r"), {});
      EXPECT_EQ(0, run.status) << run.err;
    }
}

} // End anonymous namespace.
