// The x86-64 GOT, PLT and dynamic relocations in links of gcc objects
// with the host's start files and C and C++ libraries: static, dynamic
// and position-independent programs run; the PLT reads back as laid out.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exception_sources.h"
#include "host_elf.h"
#include "ifunc_export_sources.h"
#include "korvo-run.h"
#include "protected_imports.h"
#include "weak_imports.h"

namespace
{

using Result = korvo::testing::run_result_t;
using varn_test::Host_image;
using varn_test::get_le;

const char* const host_lib = "/lib/x86_64-linux-gnu/";
const char* const host_loader = "/lib64/ld-linux-x86-64.so.2";

class X86_64_dynamic_run : public varn_test::Host_link_test
{
 protected:
  X86_64_dynamic_run()
    : Host_link_test("varn-x86-64-dyn")
  { }

  // The host compiler's path of a start file or library.
  static std::string
  gcc_file(const std::string& name)
  {
    Result r = korvo::testing::run_program(
	"/usr/bin/gcc", {"-print-file-name=" + name});
    std::string s = r.out;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
      s.pop_back();
    return s;
  }

  // Links OBJ as a static, dynamic or position-independent program.
  Result
  link(const std::string& out, const std::string& obj, const char* kind,
       bool cxx, const std::vector<std::string>& extra = {})
  {
    const std::string k = kind;
    std::vector<std::string> args = {"-o", out};
    if (k == "static")
      {
	args.insert(args.end(), {"-static", gcc_file("crt1.o"),
				 gcc_file("crti.o"), gcc_file("crtbeginT.o"),
				 obj});
	args.insert(args.end(), extra.begin(), extra.end());
	args.push_back("--start-group");
	if (cxx)
	  args.push_back(gcc_file("libstdc++.a"));
	args.insert(args.end(), {gcc_file("libgcc.a"),
				 gcc_file("libgcc_eh.a"), gcc_file("libc.a"),
				 "--end-group", gcc_file("crtend.o"),
				 gcc_file("crtn.o")});
	return this->run(args);
      }
    const bool pie = k == "pie";
    if (pie)
      args.push_back("-pie");
    args.insert(args.end(), {"--dynamic-linker", host_loader,
			     "--eh-frame-hdr",
			     gcc_file(pie ? "Scrt1.o" : "crt1.o"),
			     gcc_file("crti.o"),
			     gcc_file(pie ? "crtbeginS.o" : "crtbegin.o"), obj});
    args.insert(args.end(), extra.begin(), extra.end());
    if (cxx)
      for (const char* lib : {"libstdc++.so.6", "libm.so.6",
			      "libgcc_s.so.1"})
	args.push_back(std::string(host_lib) + lib);
    args.insert(args.end(), {std::string(host_lib) + "libc.so.6",
			     gcc_file(pie ? "crtendS.o" : "crtend.o"),
			     gcc_file("crtn.o")});
    return this->run(args);
  }
};

// Calls through IFUNC-selected string functions, reads environ (a copy
// relocation in a dynamic program) and prints.
const char* const c_source =
  "#include <stdio.h>\n"
  "#include <string.h>\n"
  "extern char **environ;\n"
  "static int (*volatile cmp)(const char*, const char*) = strcmp;\n"
  "int main(void)\n"
  "{\n"
  "  char b[32];\n"
  "  strcpy(b, \"hello\");\n"
  "  printf(\"%s %d %d\\n\", b, (int) strlen(b),\n"
  "         cmp(b, \"hello\") == 0 && environ != 0);\n"
  "  return 3;\n"
  "}\n";

const char* const cxx_source =
  "#include <cstdio>\n"
  "#include <stdexcept>\n"
  "#include <string>\n"
  "static void thrower(int n)\n"
  "{ if (n > 0) throw std::runtime_error(\"boom \" + std::to_string(n)); }\n"
  "int main(int argc, char**)\n"
  "{\n"
  "  try { thrower(argc + 1); }\n"
  "  catch (const std::exception& e) { std::printf(\"caught %s\\n\", e.what());"
  " return 4; }\n"
  "  return 1;\n"
  "}\n";

// C and C++ programs of the host's libraries run linked statically,
// dynamically and as position-independent executables.
TEST_F(X86_64_dynamic_run, HostProgramsRun)
{
  struct Case
  {
    const char* kind;
    bool cxx;
    const char* out;
    int status;
  };
  const Case cases[] = {
    {"static", false, "hello 5 1\n", 3},
    {"dynamic", false, "hello 5 1\n", 3},
    {"pie", false, "hello 5 1\n", 3},
    {"static", true, "caught boom 2\n", 4},
    {"dynamic", true, "caught boom 2\n", 4},
    {"pie", true, "caught boom 2\n", 4},
  };
  for (const Case& c : cases)
    {
      const std::string kind = c.kind;
      const std::string name = std::string(c.cxx ? "cxx-" : "c-") + kind;
      std::vector<std::string> flags;
      flags.push_back(kind == "pie" ? "-fpie" : "-fno-pie");
      std::string obj = this->cc(name + (c.cxx ? ".cc" : ".c"),
				 c.cxx ? cxx_source : c_source, flags);
      Result r = this->link(name, obj, c.kind, c.cxx);
      ASSERT_EQ(0, r.status) << name << ": " << r.err;
      EXPECT_EQ("", r.err) << name;
      Result run = korvo::testing::run_program(this->dir_.file(name), {});
      EXPECT_EQ(c.status, run.status) << name << ": " << run.err;
      EXPECT_EQ(c.out, run.out) << name;

      Host_image img(this->dir_.file(name));
      ASSERT_TRUE(img.ok()) << name;
      EXPECT_EQ(kind == "pie" ? 3u : 2u, get_le(img.data, 16, 2)) << name;
      EXPECT_EQ(1u, img.sections.count(".got.plt")) << name;
      if (kind == "static")
	EXPECT_EQ(0u, img.sections.count(".dynamic")) << name;
      else
	EXPECT_EQ(1u, img.sections.count(".rela.dyn")) << name;
    }
}

// __ehdr_start read through the GOT, by -fPIC code in a position-
// independent, a plain and a static program and in a shared library that
// the program uses: each sees its own ELF header.
TEST_F(X86_64_dynamic_run, EhdrStartThroughTheGot)
{
  const std::string lib = this->cc(
      "ehlib.c",
      "extern char __ehdr_start[];\n"
      "const char *lib_header(void) { return __ehdr_start; }\n",
      {"-fPIC"});
  Result r = this->run({"-shared", "-o", "libeh.so", lib});
  ASSERT_EQ(0, r.status) << r.err;
  const char* const source =
    "#include <stdio.h>\n"
    "#include <string.h>\n"
    "extern char __ehdr_start[];\n"
    "const char *lib_header(void);\n"
    "int main(void)\n"
    "{\n"
    "  const char *own = __ehdr_start;\n"
    "  printf(\"%d %d\\n\", own != 0 && memcmp(own, \"\\177ELF\", 4) == 0,\n"
    "         (int) own[16]);\n"
    "#ifdef WITH_LIB\n"
    "  const char *l = lib_header();\n"
    "  printf(\"%d\\n\", l != 0 && l != own\n"
    "         && memcmp(l, \"\\177ELF\", 4) == 0 && l[16] == 3);\n"
    "#endif\n"
    "  return 0;\n"
    "}\n";
  struct Case
  {
    const char* kind;
    bool with_lib;
    const char* out;
  };
  const Case cases[] = {
    {"pie", true, "1 3\n1\n"},
    {"dynamic", true, "1 2\n1\n"},
    {"static", false, "1 2\n"},
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.kind);
      std::vector<std::string> flags = {"-fPIC"};
      if (c.with_lib)
	flags.push_back("-DWITH_LIB");
      const std::string obj = this->cc(std::string("eh-") + c.kind + ".c",
				       source, flags);
      std::vector<std::string> extra;
      if (c.with_lib)
	extra = {"libeh.so", "-rpath", this->dir_.path()};
      r = this->link("eh", obj, c.kind, false, extra);
      ASSERT_EQ(0, r.status) << r.err;
      Result run = korvo::testing::run_program(this->dir_.file("eh"), {});
      EXPECT_EQ(0, run.status) << run.err;
      EXPECT_EQ(c.out, run.out);
    }
}

// Two functions of a shared library called from a program without start
// files: a first entry and two lazy entries whose words point back at
// their pushes; the program runs through lazy binding.
TEST_F(X86_64_dynamic_run, PltOfTwoSharedFunctions)
{
  std::string obj = this->cc(
      "p.s",
      "\t.text\n\t.globl _start\n_start:\n"
      "\tsub $8, %rsp\n"
      "\tcall getpid@PLT\n"
      "\tcall getppid@PLT\n"
      "\tmov $60, %eax\n\tmov $7, %edi\n\tsyscall\n");
  Result r = this->run({"-o", "p", "--dynamic-linker", host_loader, obj,
			std::string(host_lib) + "libc.so.6"});
  ASSERT_EQ(0, r.status) << r.err;
  Result run = korvo::testing::run_program(this->dir_.file("p"), {});
  EXPECT_EQ(7, run.status) << run.err;

  Host_image img(this->dir_.file("p"));
  ASSERT_TRUE(img.ok());
  const varn_test::Host_section plt = img.sections[".plt"];
  const varn_test::Host_section got_plt = img.sections[".got.plt"];
  const varn_test::Host_section rela_plt = img.sections[".rela.plt"];
  EXPECT_EQ(48u, plt.size);
  EXPECT_EQ(40u, got_plt.size);
  EXPECT_EQ(48u, rela_plt.size);
  EXPECT_EQ(img.sections[".dynamic"].addr,
	    get_le(img.data, got_plt.offset, 8));
  EXPECT_EQ(0u, get_le(img.data, got_plt.offset + 8, 8));
  EXPECT_EQ(plt.addr + 16 + 6, get_le(img.data, got_plt.offset + 24, 8));
  EXPECT_EQ(plt.addr + 32 + 6, get_le(img.data, got_plt.offset + 32, 8));
  // The dynamic tags of the table.
  const varn_test::Host_section dyn = img.sections[".dynamic"];
  std::map<uint64_t, uint64_t> tags;
  for (uint64_t off = 0; off + 16 <= dyn.size; off += 16)
    tags.emplace(get_le(img.data, dyn.offset + off, 8),
		 get_le(img.data, dyn.offset + off + 8, 8));
  EXPECT_EQ(got_plt.addr, tags[3]);     // DT_PLTGOT
  EXPECT_EQ(48u, tags[2]);              // DT_PLTRELSZ
  EXPECT_EQ(7u, tags[20]);              // DT_PLTREL: RELA
  EXPECT_EQ(rela_plt.addr, tags[23]);   // DT_JMPREL
  EXPECT_EQ(1u, tags.count(21));        // DT_DEBUG
  // First entry: push word 1, jump through word 2.
  EXPECT_EQ(0x35ffu, get_le(img.data, plt.offset, 2));
  EXPECT_EQ(got_plt.addr - plt.addr + 2,
	    get_le(img.data, plt.offset + 2, 4));
  EXPECT_EQ(got_plt.addr - plt.addr + 4,
	    get_le(img.data, plt.offset + 8, 4));
  for (unsigned int i = 0; i < 2; ++i)
    {
      const uint64_t e = plt.offset + 16 * (i + 1);
      const uint64_t ea = plt.addr + 16 * (i + 1);
      EXPECT_EQ(0x25ffu, get_le(img.data, e, 2));
      EXPECT_EQ((got_plt.addr + 24 + 8 * i - ea - 6) & 0xffffffff,
		get_le(img.data, e + 2, 4));
      EXPECT_EQ(i, get_le(img.data, e + 7, 4));
      EXPECT_EQ((-(16 * (i + 1) + 16)) & 0xffffffffu,
		get_le(img.data, e + 12, 4));
      // R_X86_64_JUMP_SLOT at the entry's word.
      EXPECT_EQ(got_plt.addr + 24 + 8 * i,
		get_le(img.data, rela_plt.offset + 24 * i, 8));
      EXPECT_EQ(7u, get_le(img.data, rela_plt.offset + 24 * i + 8, 4));
    }
}

// A static program with one IFUNC function: one IRELATIVE entry right
// after the first entry, its word after the three reserved words, and
// the IRELATIVE range enclosing the one relocation.
TEST_F(X86_64_dynamic_run, StaticIfuncEntry)
{
  std::string obj = this->cc(
      "i.s",
      "\t.text\n"
      "\t.type impl, @function\nimpl:\tmov $9, %eax\n\tret\n"
      "\t.type resolve, @function\nresolve:\tlea impl(%rip), %rax\n\tret\n"
      "\t.globl f\n\t.type f, @gnu_indirect_function\n\t.set f, resolve\n"
      "\t.globl _start\n_start:\n\tcall f@PLT\n"
      "\tmov f@GOTPCREL(%rip), %rax\n"
      "\tmov $60, %eax\n\txor %edi, %edi\n\tsyscall\n"
      "\t.data\n\t.quad __rela_iplt_start\n\t.quad __rela_iplt_end\n");
  Result r = this->run({"-static", "-o", "i", obj});
  ASSERT_EQ(0, r.status) << r.err;
  Host_image img(this->dir_.file("i"));
  ASSERT_TRUE(img.ok());
  const varn_test::Host_section plt = img.sections[".plt"];
  const varn_test::Host_section got_plt = img.sections[".got.plt"];
  const varn_test::Host_section rela = img.sections[".rela.plt"];
  EXPECT_EQ(32u, plt.size);
  EXPECT_EQ(32u, got_plt.size);
  EXPECT_EQ(24u, rela.size);
  EXPECT_EQ(got_plt.addr + 24, get_le(img.data, rela.offset, 8));
  EXPECT_EQ(37u, get_le(img.data, rela.offset + 8, 4));
  // The addend is the resolver.
  EXPECT_EQ(img.symbols["resolve"], get_le(img.data, rela.offset + 16, 8));
  const varn_test::Host_section data = img.sections[".data"];
  EXPECT_EQ(rela.addr, get_le(img.data, data.offset, 8));
  EXPECT_EQ(rela.addr + 24, get_le(img.data, data.offset + 8, 8));
  // The GOT word of f holds its PLT entry.
  EXPECT_EQ(1u, img.sections.count(".got"));
  EXPECT_EQ(plt.addr + 16,
	    get_le(img.data, img.sections[".got"].offset, 8));
}

const char* const tls_library_source =
  "__thread int gd_v __attribute__((tls_model(\"global-dynamic\"))) = 10;\n"
  "static __thread int ld_v __attribute__((tls_model(\"local-dynamic\")))"
  " = 20;\n"
  "__thread int ds_v = 30;\n"
  "int get_gd(void) { return gd_v; }\n"
  "int get_ld(void) { ld_v += 1; return ld_v; }\n";

const char* const tls_desc_source =
  "extern __thread int ds_v;\n"
  "static __thread int lv = 7;\n"
  "int get_ds(void) { lv += 2; return ds_v + lv - 8; }\n";

// Initial-exec accesses from the program to the library's variables.
const char* const tls_user_source =
  "#include <stdio.h>\n"
  "extern __thread int gd_v; extern __thread int ds_v;\n"
  "int get_gd(void); int get_ld(void); int get_ds(void);\n"
  "int main(void)\n"
  "{\n"
  "  gd_v += 5;\n"
  "  printf(\"%d %d %d %d\\n\", get_gd(), get_ld(), get_ds(), ds_v);\n"
  "  return 0;\n"
  "}\n";

// A shared library with global-dynamic, local-dynamic and descriptor
// accesses, and a program that reaches the same variables.
TEST_F(X86_64_dynamic_run, SharedLibraryTls)
{
  std::string lib = this->cc("tl.c", tls_library_source, {"-fPIC"});
  std::string desc = this->cc("td.c", tls_desc_source,
			      {"-fPIC", "-mtls-dialect=gnu2"});
  Result r = this->run({"-shared", "-soname", "libtl.so", "-o", "libtl.so",
			lib, desc});
  ASSERT_EQ(0, r.status) << r.err;
  Host_image so(this->dir_.file("libtl.so"));
  ASSERT_TRUE(so.ok());
  // The descriptor entry follows the first entry.
  EXPECT_EQ(1u, so.sections.count(".rela.plt"));
  EXPECT_LE(32u, so.sections[".plt"].size);

  std::string user = this->cc("tu.c", tls_user_source, {"-fno-pie"});
  r = this->run({"-o", "tu", "--dynamic-linker", host_loader,
		 gcc_file("crt1.o"), gcc_file("crti.o"),
		 gcc_file("crtbegin.o"), user, "libtl.so",
		 std::string(host_lib) + "libc.so.6", gcc_file("crtend.o"),
		 gcc_file("crtn.o"), "-rpath", this->dir_.path()});
  ASSERT_EQ(0, r.status) << r.err;
  Result run = korvo::testing::run_program(this->dir_.file("tu"), {});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("15 21 31 30\n", run.out);
}

// Relocation entries of a RELA section: offset, type and addend.
struct Rela_entry
{
  uint64_t offset;
  unsigned type;
  int64_t addend;
};

std::vector<Rela_entry>
rela_entries(const Host_image& img, const std::string& section)
{
  std::vector<Rela_entry> v;
  const std::string d = img.contents(section);
  const int w = img.is64 ? 8 : 4;
  for (size_t o = 0; o + 3 * w <= d.size(); o += 3 * w)
    {
      uint64_t info = get_le(d, o + w, w);
      uint64_t a = get_le(d, o + 2 * w, w);
      int64_t addend = img.is64 ? static_cast<int64_t>(a)
			        : static_cast<int32_t>(a);
      v.push_back({get_le(d, o, w),
		   static_cast<unsigned>(img.is64 ? info & 0xffffffff
					 : info & 0xff),
		   addend});
    }
  return v;
}

std::string
le32_hex(uint64_t v)
{
  std::string b;
  for (int i = 0; i < 4; ++i)
    b += static_cast<char>((v >> (8 * i)) & 0xff);
  return varn_test::hex_of(b);
}

const char* const ie_variable_source = "__thread int v = 17;\n";

const char* const ie_user_source =
  "#include <stdio.h>\n"
  "extern __thread int v;\n"
  "__attribute__((noinline)) int get(void) { return v; }\n"
  "int main(void) { printf(\"%d\\n\", get()); return 0; }\n";

const char* const ie_user_x32_source =
  "extern __thread int v;\n"
  "__attribute__((noinline)) int get(void) { return v; }\n"
  "void _start(void) { get(); for (;;) ; }\n";

// Position-independent code of a program reaching a variable of a
// varn-built shared library: global-dynamic and descriptor sequences
// become initial-exec ones, read at each relocation's place of the
// compiler's object, whose GOT word gets the TP-offset relocation.
TEST_F(X86_64_dynamic_run, TlsRewritesToInitialExec)
{
  struct Case
  {
    const char* name;
    bool x32;
    bool desc;
    const char* kind;
  };
  const Case cases[] = {
    {"gd", false, false, "dynamic"},
    {"desc", false, true, "pie"},
    {"x32-gd", true, false, nullptr},
    {"x32-desc", true, true, nullptr},
  };
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      const std::string n = c.name;
      std::vector<std::string> flags = {"-fPIC", "-ffunction-sections"};
      if (c.x32)
	flags.push_back("-mx32");
      std::string lib = this->cc("v-" + n + ".c", ie_variable_source, flags);
      Result r = this->run({"-shared", "-o", "libv-" + n + ".so", lib});
      ASSERT_EQ(0, r.status) << r.err;
      if (c.desc)
	flags.push_back("-mtls-dialect=gnu2");
      std::string obj = this->cc("u-" + n + ".c",
				 c.x32 ? ie_user_x32_source : ie_user_source,
				 flags);
      const std::string out = "u-" + n;
      if (c.x32)
	r = this->run({"-o", out, obj, "libv-" + n + ".so"});
      else
	r = this->link(out, obj, c.kind, false,
		       {"libv-" + n + ".so", "-rpath", this->dir_.path()});
      ASSERT_EQ(0, r.status) << r.err;

      Host_image in(this->dir_.file(obj));
      Host_image img(this->dir_.file(out));
      ASSERT_TRUE(in.ok() && img.ok());
      EXPECT_EQ(!c.x32, img.is64);
      // The one TP-offset relocation names the GOT word.
      uint64_t got = 0;
      for (const Rela_entry& e : rela_entries(img, ".rela.dyn"))
	if (e.type == 18)
	  {
	    EXPECT_EQ(0u, got);
	    got = e.offset;
	  }
      const varn_test::Host_section& gs = img.sections[".got"];
      ASSERT_TRUE(got >= gs.addr && got + 8 <= gs.addr + gs.size);

      const uint64_t base = img.symbols["get"];
      ASSERT_NE(0u, base);
      int seen = 0;
      for (const Rela_entry& e : rela_entries(in, ".rela.text.get"))
	{
	  const uint64_t p = base + e.offset;
	  switch (e.type)
	    {
	    case 19:  // TLSGD
	      ++seen;
	      if (c.x32)
		EXPECT_EQ("648b042500000000480305"
			  + le32_hex(got + e.addend - 8 - p),
			  varn_test::hex_of(img.bytes_at(p - 3, 15)));
	      else
		EXPECT_EQ("64488b042500000000480305"
			  + le32_hex(got + e.addend - 8 - p),
			  varn_test::hex_of(img.bytes_at(p - 4, 16)));
	      break;
	    case 34:  // GOTPC32_TLSDESC
	      ++seen;
	      EXPECT_EQ(std::string(c.x32 ? "408b05" : "488b05")
			+ le32_hex(got + e.addend - p),
			varn_test::hex_of(img.bytes_at(p - 3, 7)));
	      break;
	    case 35:  // TLSDESC_CALL
	      ++seen;
	      if (c.x32)
		EXPECT_EQ("0f1f00", varn_test::hex_of(img.bytes_at(p, 3)));
	      else
		EXPECT_EQ("6690", varn_test::hex_of(img.bytes_at(p, 2)));
	      break;
	    }
	}
      EXPECT_EQ(c.desc ? 2 : 1, seen);
      if (c.x32)
	continue;
      Result run = korvo::testing::run_program(this->dir_.file(out), {});
      EXPECT_EQ(0, run.status) << run.err;
      EXPECT_EQ("17\n", run.out);
    }
}

// Dynamic tags of an image: the first value of each tag.
std::map<uint64_t, uint64_t>
dynamic_tags(const Host_image& img)
{
  std::map<uint64_t, uint64_t> tags;
  const std::string d = img.contents(".dynamic");
  const int w = img.is64 ? 8 : 4;
  for (size_t o = 0; o + 2 * w <= d.size(); o += 2 * w)
    tags.emplace(get_le(d, o, w), get_le(d, o + w, w));
  return tags;
}

// Start addresses of the FDEs of .eh_frame, all with PC-relative 4-byte
// addresses as the compiler and the PLT write them.
std::vector<uint64_t>
fde_starts(const Host_image& img)
{
  std::vector<uint64_t> v;
  const varn_test::Host_section eh = img.sections.at(".eh_frame");
  const std::string d = img.contents(".eh_frame");
  for (size_t o = 0; o + 8 <= d.size();)
    {
      const uint64_t len = get_le(d, o, 4);
      if (len == 0)
	break;
      if (get_le(d, o + 4, 4) != 0)
	v.push_back((eh.addr + o + 8
		     + static_cast<int32_t>(get_le(d, o + 8, 4)))
		    & (img.is64 ? ~0ull : 0xffffffffull));
      o += 4 + len;
    }
  return v;
}

const char* const desc_library_source =
  "int puts(const char*);\n"
  "__thread int tv = 3;\n"
  "int get_tv(void) { puts(\"x\"); return tv; }\n";

// A shared library with a lazily bound descriptor: its PLT entry comes
// last and reaches the .got word named by the dynamic tags; the PLT has
// its unwind entry unless --no-ld-generated-unwind-info is given.
TEST_F(X86_64_dynamic_run, TlsDescriptorPltEntry)
{
  for (bool x32 : {false, true})
    {
      SCOPED_TRACE(x32 ? "x32" : "x86-64");
      const std::string n = x32 ? "d32" : "d64";
      std::vector<std::string> flags = {"-fPIC", "-mtls-dialect=gnu2"};
      if (x32)
	flags.push_back("-mx32");
      std::string obj = this->cc(n + ".c", desc_library_source, flags);
      for (bool unwind : {true, false})
	{
	  SCOPED_TRACE(unwind ? "unwind" : "no unwind");
	  const std::string so = n + (unwind ? "u" : "") + ".so";
	  std::vector<std::string> args = {"-shared", "-o", so, obj};
	  if (!unwind)
	    args.push_back("--no-ld-generated-unwind-info");
	  Result r = this->run(args);
	  ASSERT_EQ(0, r.status) << r.err;
	  Host_image img(this->dir_.file(so));
	  ASSERT_TRUE(img.ok());
	  EXPECT_EQ(!x32, img.is64);
	  const varn_test::Host_section plt = img.sections[".plt"];
	  const varn_test::Host_section got = img.sections[".got"];
	  const varn_test::Host_section got_plt = img.sections[".got.plt"];
	  // The first entry, puts and the descriptor entry.
	  ASSERT_EQ(48u, plt.size);
	  std::map<uint64_t, uint64_t> tags = dynamic_tags(img);
	  ASSERT_EQ(1u, tags.count(0x6ffffef6));
	  ASSERT_EQ(1u, tags.count(0x6ffffef7));
	  const uint64_t e = tags[0x6ffffef6];
	  const uint64_t word = tags[0x6ffffef7];
	  EXPECT_EQ(plt.addr + 32, e);
	  EXPECT_TRUE(word >= got.addr && word + 8 <= got.addr + got.size);
	  EXPECT_EQ(0u, get_le(img.data, got.offset + (word - got.addr), 8));
	  EXPECT_EQ("ff35" + le32_hex(got_plt.addr - e + 2)
		    + "ff25" + le32_hex(word - (e + 12)) + "0f1f4000",
		    varn_test::hex_of(img.bytes_at(e, 16)));
	  int desc = 0;
	  for (const Rela_entry& re : rela_entries(img, ".rela.plt"))
	    desc += re.type == 36;
	  EXPECT_EQ(1, desc);
	  int plt_fdes = 0;
	  for (uint64_t start : fde_starts(img))
	    plt_fdes += start == plt.addr;
	  EXPECT_EQ(unwind ? 1 : 0, plt_fdes);
	}
    }
}

const char* const ifunc_source =
  "#include <stdio.h>\n"
  "static int impl_a(void) { return 41; }\n"
  "static int (*resolve_f(void))(void) { return impl_a; }\n"
  "int f(void) __attribute__((ifunc(\"resolve_f\")));\n"
  "static int g(void) __attribute__((ifunc(\"resolve_f\")));\n"
  "int (*fp)(void) = f;\n"
  "int (*gp)(void) = g;\n"
  "int main(void)\n"
  "{ printf(\"%d %d %d %d\\n\", f(), fp() + 1, g() + 2, gp() + 3);"
  " return 0; }\n";

// A program's own IFUNC function called and taken as a pointer.
TEST_F(X86_64_dynamic_run, IfuncProgramsRun)
{
  for (const char* kind : {"static", "dynamic", "pie"})
    {
      const std::string k = kind;
      std::string obj = this->cc("if-" + k + ".c", ifunc_source,
				 {k == "pie" ? "-fpie" : "-fno-pie"});
      Result r = this->link("if-" + k, obj, kind, false);
      ASSERT_EQ(0, r.status) << k << ": " << r.err;
      Result run = korvo::testing::run_program(this->dir_.file("if-" + k),
					       {});
      EXPECT_EQ(0, run.status) << k << ": " << run.err;
      EXPECT_EQ("41 42 43 44\n", run.out) << k;
    }
}

// The address of a program's own IFUNC is one value everywhere: taken
// PC-relative and in data words (also with an addend) in the defining
// unit, through the GOT in another; in a position-independent, a plain
// and a static program.
TEST_F(X86_64_dynamic_run, IfuncAddressIsOneEverywhere)
{
  const std::string def_source =
    "#include <stdio.h>\n"
    "static int impl(int x) { return x + 40; }\n"
    "static int (*resolve(void))(int) { return impl; }\n"
    "int f(int) __attribute__((ifunc(\"resolve\")));\n"
    "int (*word)(int) = f;\n"
    "const char *past = (const char *) f + 1;\n"
    "int (*through_got(void))(int);\n"
    "__attribute__((noinline)) int (*here(void))(int) { return f; }\n"
    "int main(void)\n"
    "{\n"
    "  int (*a)(int) = here(), (*g)(int) = through_got();\n"
    "  printf(\"%d %d %d %d\\n\", a == word, a == g,\n"
    "         past == (const char *) a + 1, a(1) + word(2) + g(3));\n"
    "  return 0;\n"
    "}\n";
  const std::string use_source =
    "int f(int);\n"
    "int (*through_got(void))(int) { return f; }\n";
  for (const char* kind : {"pie", "dynamic", "static"})
    {
      SCOPED_TRACE(kind);
      const std::string k = kind;
      const char* code = k == "pie" ? "-fPIE" : "-fno-pie";
      std::string def = this->cc("ifdef-" + k + ".c", def_source, {code});
      std::string use = this->cc("ifuse-" + k + ".c", use_source, {code});
      Result r = this->link("ifaddr-" + k, def, kind, false, {use});
      ASSERT_EQ(0, r.status) << r.err;
      Result run = korvo::testing::run_program(
	  this->dir_.file("ifaddr-" + k), {});
      EXPECT_EQ(0, run.status) << run.err;
      EXPECT_EQ("1 1 1 126\n", run.out);
    }
}

// A program that takes the address of its own IFUNC and exports it (by
// -E, or because a shared library it links refers to it) gives every
// module its PLT entry: the pointer it keeps, dlsym's answer and the
// library's reference are one, plain and position-independent. A
// program that only calls it exports the IFUNC as it is.
TEST_F(X86_64_dynamic_run, ExportedIfuncAddressIsOneEverywhere)
{
  const std::string lib = this->cc("ifunc-lib.c", varn_test::ifunc_lib_c,
				   {"-fPIC"});
  Result r = this->run({"-shared", "-o", "libaddr.so", lib});
  ASSERT_EQ(0, r.status) << r.err;
  const std::vector<std::string> with_lib = {"libaddr.so", "-rpath",
					     this->dir_.path()};
  varn_test::expect_ifunc_export_runs(
      {"dynamic", "pie"}, 37,
      [this](const std::string& name, const std::string& source,
	     const std::vector<std::string>& flags)
      { return this->cc(name, source, flags); },
      [this, &with_lib](const std::string& n, const char* kind,
			const std::string& obj, bool lib)
      {
	return this->link(n, obj, kind, false,
			  lib ? with_lib : std::vector<std::string>{"-E"});
      },
      [this](const std::string& n) { return Host_image(this->dir_.file(n)); },
      [](Host_image&, const std::string&, bool) { },
      [this](const std::string& n)
      { return korvo::testing::run_program(this->dir_.file(n), {}); });
}

// x32: 8-byte GOT words holding zero-extended addresses, Elf32_Rela
// records in .rela.plt and a PC-relative GOT reference.
TEST_F(X86_64_dynamic_run, X32GotAndIfunc)
{
  std::string obj = this->cc(
      "x.s",
      "\t.text\n\t.globl _start\n_start:\n"
      "\tmovl v@GOTPCREL(%rip), %eax\n"
      "\tcall f@PLT\n"
      "\tmov $60, %eax\n\tsyscall\n"
      "\t.type impl, @function\nimpl:\tret\n"
      "\t.type res, @function\nres:\tlea impl(%rip), %eax\n\tret\n"
      "\t.globl f\n\t.type f, @gnu_indirect_function\n\t.set f, res\n"
      "\t.data\n\t.globl v\nv:\t.long 5\n",
      {"-mx32"});
  Result r = this->run({"-static", "-o", "x", obj});
  ASSERT_EQ(0, r.status) << r.err;
  Host_image img(this->dir_.file("x"));
  ASSERT_TRUE(img.ok());
  EXPECT_FALSE(img.is64);
  const varn_test::Host_section got = img.sections[".got"];
  const varn_test::Host_section rela = img.sections[".rela.plt"];
  const varn_test::Host_section got_plt = img.sections[".got.plt"];
  EXPECT_EQ(8u, got.size);
  EXPECT_EQ(img.symbols["v"], get_le(img.data, got.offset, 8));
  EXPECT_EQ(12u, rela.size);
  EXPECT_EQ(got_plt.addr + 24, get_le(img.data, rela.offset, 4));
  EXPECT_EQ(37u, get_le(img.data, rela.offset + 4, 1));
  // movl v@GOTPCREL(%rip): the field reaches the GOT word.
  const uint64_t start = img.symbols["_start"];
  const varn_test::Host_section text = img.sections[".text"];
  const uint64_t field = text.offset + (start - text.addr) + 2;
  EXPECT_EQ(got.addr,
	    start + 6 + static_cast<int32_t>(get_le(img.data, field, 4)));
}

// Position-dependent code in a shared library: one report per section,
// the link fails without output.
TEST_F(X86_64_dynamic_run, NonPicCodeInSharedLibrary)
{
  std::string obj = this->cc(
      "n.s",
      "\t.text\n\t.globl f\nf:\tmovl $var, %eax\n\tmovl $var, %edx\n"
      "\tret\n\t.data\n\t.globl var\nvar:\t.long 1\n");
  Result r = this->run({"-shared", "-o", "libn.so", obj});
  EXPECT_EQ(1, r.status);
  const std::string msg = "requires dynamic R_X86_64_32 reloc against "
			  "'var' which may overflow at runtime; recompile "
			  "with -fPIC";
  const size_t at = r.err.find(msg);
  EXPECT_NE(std::string::npos, at) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find(msg, at + 1)) << r.err;
  EXPECT_TRUE(korvo::testing::read_file(this->dir_.file("libn.so")).empty());
}

// The NaCl table: 64-byte, 64-byte aligned entries; an entry's word
// points 32 bytes into it, where its push is.
TEST_F(X86_64_dynamic_run, NaclPltEntries)
{
  std::string obj = this->cc(
      "n.s",
      "\t.text\n"
      "\t.type impl, @function\nimpl:\tret\n"
      "\t.type res, @function\nres:\tlea impl(%rip), %rax\n\tret\n"
      "\t.globl f\n\t.type f, @gnu_indirect_function\n\t.set f, res\n"
      "\t.globl _start\n_start:\n\tcall f@PLT\n\tret\n"
      "\t.section .note.NaCl,\"a\",@note\n"
      "\t.long 5, 7, 1\n\t.string \"NaCl\"\n\t.balign 4\n"
      "\t.string \"x86-64\"\n\t.balign 4\n");
  Result r = this->run({"-static", "-o", "n", obj});
  ASSERT_EQ(0, r.status) << r.err;
  Host_image img(this->dir_.file("n"));
  ASSERT_TRUE(img.ok());
  const varn_test::Host_section plt = img.sections[".plt"];
  const varn_test::Host_section got_plt = img.sections[".got.plt"];
  EXPECT_EQ(128u, plt.size);
  EXPECT_EQ(0u, plt.addr % 64);
  EXPECT_EQ(plt.addr + 64 + 32, get_le(img.data, got_plt.offset + 24, 8));
  // mov word(%rip), %r11 in the entry reaches that word.
  EXPECT_EQ(0x1d8b4cu, get_le(img.data, plt.offset + 64, 3));
  EXPECT_EQ(got_plt.addr + 24 - (plt.addr + 64) - 7,
	    get_le(img.data, plt.offset + 64 + 3, 4));
  // The entry's push and its jump back to the first entry.
  EXPECT_EQ(0x68u, get_le(img.data, plt.offset + 64 + 32, 1));
  EXPECT_EQ((-(64u + 42u)) & 0xffffffffu,
	    get_le(img.data, plt.offset + 64 + 38, 4));
}

// Thread-local code outside executable sections stays unrelaxed and
// gets the GOT entries of its own form; a static program cannot have
// them and reports the types.
TEST_F(X86_64_dynamic_run, TlsCodeInDataSection)
{
  std::string obj = this->cc(
      "t.s",
      "\t.text\n\t.globl _start\n_start:\tret\n"
      "\t.globl __tls_get_addr\n__tls_get_addr:\tret\n"
      "\t.section .rodata.tlscode,\"a\"\n\t.globl seq\nseq:\n"
      "\t.byte 0x66\n\tleaq x@tlsgd(%rip), %rdi\n\t.word 0x6666\n"
      "\trex64 call __tls_get_addr@PLT\n"
      "\tleaq x@tlsld(%rip), %rdi\n\tcall __tls_get_addr@PLT\n"
      "\t.section .tbss,\"awT\",@nobits\nx:\t.zero 4\n");
  Result r = this->run({"-pie", "-o", "t", obj});
  ASSERT_EQ(0, r.status) << r.err;
  Host_image img(this->dir_.file("t"));
  ASSERT_TRUE(img.ok());
  const varn_test::Host_section ro = img.sections[".rodata.tlscode"];
  const uint64_t seq = img.symbols["seq"];
  ASSERT_NE(0u, seq);
  const uint64_t at = ro.offset + (seq - ro.addr);
  EXPECT_EQ("66488d3d", varn_test::hex_of(img.data.substr(at, 4)));
  EXPECT_EQ("488d3d", varn_test::hex_of(img.data.substr(at + 16, 3)));
  EXPECT_EQ(1u, img.sections.count(".got"));

  r = this->run({"-o", "s", obj});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("unsupported reloc 19")) << r.err;
}

const char* const cxx_library_source =
  "#include <stdexcept>\n"
  "#include <string>\n"
  "#include <vector>\n"
  "struct Err : std::runtime_error"
  " { using std::runtime_error::runtime_error; };\n"
  "static std::vector<std::string> names = {\"a\", \"b\"};\n"
  "extern \"C\" int lib_count() { return names.size(); }\n"
  "void lib_throw(int n)\n"
  "{ if (n) throw Err(\"from lib \" + std::to_string(n)); }\n"
  "int counter = 40;\n";

const char* const cxx_library_user_source =
  "#include <cstdio>\n"
  "#include <stdexcept>\n"
  "void lib_throw(int);\n"
  "extern \"C\" int lib_count();\n"
  "extern int counter;\n"
  "int main()\n"
  "{\n"
  "  try { lib_throw(3); }\n"
  "  catch (const std::exception& e)\n"
  "  { std::printf(\"%s %d %d\\n\", e.what(), lib_count(), ++counter); }\n"
  "  return 0;\n"
  "}\n";

// A C++ library built here throws into programs, PIE or not (the latter
// with a copy of the library's data).
TEST_F(X86_64_dynamic_run, CxxSharedLibrary)
{
  std::string lib = this->cc("lib.cc", cxx_library_source, {"-fPIC"});
  std::vector<std::string> args = {"-shared", "-soname", "libcx.so", "-o",
				   "libcx.so", "--eh-frame-hdr",
				   gcc_file("crti.o"), gcc_file("crtbeginS.o"),
				   lib};
  for (const char* l : {"libstdc++.so.6", "libm.so.6", "libgcc_s.so.1",
			"libc.so.6"})
    args.push_back(std::string(host_lib) + l);
  args.insert(args.end(), {gcc_file("crtendS.o"), gcc_file("crtn.o")});
  Result r = this->run(args);
  ASSERT_EQ(0, r.status) << r.err;

  for (const char* kind : {"dynamic", "pie"})
    {
      const std::string k = kind;
      std::string obj = this->cc("user-" + k + ".cc",
				 cxx_library_user_source,
				 {k == "pie" ? "-fpie" : "-fno-pie"});
      r = this->link("user-" + k, obj, kind, true,
		     {"libcx.so", "-rpath", this->dir_.path()});
      ASSERT_EQ(0, r.status) << k << ": " << r.err;
      Result run = korvo::testing::run_program(
	  this->dir_.file("user-" + k), {});
      EXPECT_EQ(0, run.status) << k << ": " << run.err;
      EXPECT_EQ("from lib 3 2 41\n", run.out) << k;
    }
}

// Position-dependent code names the personality routine of the shared
// C++ library in its CIEs; the CIEs and inline members that repeat those
// of other objects are merged away, and the program still catches.
TEST_F(X86_64_dynamic_run, NonPieExceptionsCaught)
{
  const std::vector<std::string> flags = {"-O0", "-fno-pie"};
  std::string whole = this->cc("whole.cc", varn_test::myerr_whole, flags);
  std::string thrower = this->cc("thr.cc", varn_test::myerr_thrower, flags);
  std::string catcher = this->cc("catch.cc", varn_test::myerr_catcher,
				 flags);
  Result r = this->link("one", whole, "dynamic", true);
  ASSERT_EQ(0, r.status) << r.err;
  r = this->link("two", thrower, "dynamic", true, {catcher});
  ASSERT_EQ(0, r.status) << r.err;
  for (const char* name : {"one", "two"})
    {
      Result run = korvo::testing::run_program(this->dir_.file(name), {});
      EXPECT_EQ(0, run.status) << name << ": " << run.err;
      EXPECT_EQ(varn_test::myerr_caught, run.out) << name;
    }
}

// Weak references to a function and a data object of a library given
// under --as-needed that nothing else needs: the library is left out and
// the program sees neither, in position-dependent code (where a PLT
// entry or a copy would stand for them) and in a PIE.  Kept or needed,
// the library's definitions are reached.
TEST_F(X86_64_dynamic_run, WeakReferencesIntoDroppedLibrary)
{
  varn_test::expect_weak_import_host_runs(
      {"dynamic", "pie"},
      [this](const std::string& name, const std::string& source,
	     const std::vector<std::string>& flags)
      { return this->cc(name, source, flags); },
      [this](const std::vector<std::string>& args)
      { return this->run(args); },
      [this](const char* kind, const std::string& obj,
	     std::vector<std::string> extra)
      {
	extra.insert(extra.end(), {"-rpath", this->dir_.path()});
	return this->link("w", obj, kind, false, extra);
      },
      [this]()
      { return korvo::testing::run_program(this->dir_.file("w"), {}); },
      this->dir_.file("w"));
}

// Position-dependent code reaching a library's protected data or taking
// a protected function's address, and local-exec code reaching its
// thread-local variable, fail to link; the other forms run.
TEST_F(X86_64_dynamic_run, ProtectedAndThreadLocalImports)
{
  varn_test::Protected_import_hooks h;
  h.compile = [this](const std::string& name, const std::string& source,
		     const std::vector<std::string>& flags)
  { return this->cc(name, source, flags); };
  h.link_shared = [this](const std::string& out,
			 const std::vector<std::string>& objs)
  {
    std::vector<std::string> args = {"-shared", "-o", out};
    args.insert(args.end(), objs.begin(), objs.end());
    return this->run(args);
  };
  h.link_program = [this](const std::string& out,
			  const std::vector<std::string>& objs, bool pie)
  {
    std::vector<std::string> extra(objs.begin() + 1, objs.end());
    extra.insert(extra.end(), {"libp.so", "-rpath", this->dir_.path()});
    return this->link(out, objs[0], pie ? "pie" : "dynamic", false, extra);
  };
  h.exec = [this](const std::string& out)
  { return korvo::testing::run_program(this->dir_.file(out), {}); };
  h.read = [this](const std::string& name)
  { return korvo::testing::read_file(this->dir_.file(name)); };
  varn_test::expect_protected_imports(h, "R_X86_64_TPOFF32");

  // The compiler's position-independent executable code reaches data
  // PC-relative, which takes a copy as well.
  const std::string obj = this->cc(
      "write-pie.c",
      varn_test::protected_program(varn_test::protected_write_c, true),
      {"-fpie"});
  Result r = h.link_program("write-pie", {obj}, true);
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("write-pie.c.o: cannot make copy relocation for "
		       "protected symbol 'pv', defined in libp.so"))
    << r.err;
  EXPECT_TRUE(h.read("write-pie").empty());
}

} // End anonymous namespace.
