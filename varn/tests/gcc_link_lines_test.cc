// The host compiler's own link commands run through varn: gcc and g++
// print their collect2 line (start files, library directories, the LTO
// plugin and its options, --build-id, --eh-frame-hdr, --hash-style,
// -pie, --as-needed, the C library's GROUP script), and varn links with
// exactly those arguments. Also a dynamic list on such a link.

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include "elf_image.h"
#include "host_elf.h"
#include "korvo-run.h"

namespace
{

using Result = korvo::testing::run_result_t;

// Splits a command line as the compiler driver prints it: words
// separated by blanks, a word in double quotes with backslash escapes.
std::vector<std::string>
split_command(const std::string& line)
{
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size())
    {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
	++i;
      if (i >= line.size())
	break;
      std::string w;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t')
	{
	  if (line[i] != '"')
	    {
	      w += line[i++];
	      continue;
	    }
	  for (++i; i < line.size() && line[i] != '"'; ++i)
	    {
	      if (line[i] == '\\' && i + 1 < line.size())
		++i;
	      w += line[i];
	    }
	  ++i;
	}
      words.push_back(w);
    }
  return words;
}

class Gcc_link_lines : public varn_test::Host_link_test
{
 protected:
  Gcc_link_lines()
    : Host_link_test("varn-gcc-lines")
  { }

  // The arguments DRIVER passes to collect2 to link OBJ into OUT with
  // FLAGS; each pushed --as-needed state becomes --as-needed ...
  // --no-as-needed.
  std::vector<std::string>
  link_line(const char* driver, const std::string& obj,
	    const std::string& out, const std::vector<std::string>& flags)
  {
    std::vector<std::string> args = {"-###"};
    args.insert(args.end(), flags.begin(), flags.end());
    args.insert(args.end(), {this->dir_.file(obj), "-o",
			     this->dir_.file(out)});
    Result r = korvo::testing::run_program(driver, args);
    EXPECT_EQ(0, r.status) << r.err;
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < r.err.size())
      {
	size_t end = r.err.find('\n', pos);
	if (end == std::string::npos)
	  end = r.err.size();
	std::vector<std::string> w =
	  split_command(r.err.substr(pos, end - pos));
	pos = end + 1;
	if (!w.empty() && w[0].size() >= 8
	    && w[0].compare(w[0].size() - 8, 8, "collect2") == 0)
	  words.assign(w.begin() + 1, w.end());
      }
    std::vector<std::string> line;
    for (size_t i = 0; i < words.size(); ++i)
      {
	if (words[i] == "--push-state" && i + 3 < words.size()
	    && words[i + 1] == "--as-needed" && words[i + 3] == "--pop-state")
	  {
	    line.insert(line.end(), {"--as-needed", words[i + 2],
				     "--no-as-needed"});
	    i += 3;
	    continue;
	  }
	line.push_back(words[i]);
      }
    return line;
  }

  // Whether 32-bit x86 programs with the C library can be run.
  static bool
  have_i386()
  {
    return (access("/usr/lib32/libc.so.6", R_OK) == 0
	    && access("/usr/bin/qemu-i386", X_OK) == 0);
  }

  // Links the C program OBJ (c_source) as OUT by gcc's line with FLAGS
  // ("-m32" first for i386), runs it (i386 under the emulator) and
  // returns its image.
  varn_test::Elf_image
  link_c_program(const std::string& obj, const std::string& out,
		 const std::vector<std::string>& flags)
  {
    varn_test::Elf_image img;
    std::vector<std::string> line =
      this->link_line("/usr/bin/gcc", obj, out, flags);
    Result r = this->run(line);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    if (r.status != 0)
      return img;
    Result run = flags[0] == "-m32"
      ? korvo::testing::run_program("/usr/bin/qemu-i386",
				    {this->dir_.file(out)})
      : korvo::testing::run_program(this->dir_.file(out), {});
    EXPECT_EQ(5, run.status) << run.err;
    EXPECT_EQ("hello 1 1\n", run.out);
    return varn_test::read_elf_image(this->dir_.file(out));
  }

  // Links OBJ, or OBJ32 for the cases whose flags start with "-m32" (left
  // out where i386 programs cannot run), as link_c_program does for each
  // of CASES, and hands each case and its image to CHECK; stops at a
  // fatal failure.
  template<typename Cases, typename Check>
  void
  link_c_programs(const Cases& cases, const std::string& obj,
		  const std::string& obj32, Check check)
  {
    for (const auto& c : cases)
      {
	SCOPED_TRACE(c.name);
	const bool i386 = c.flags[0] == "-m32";
	if (i386 && !have_i386())
	  continue;
	varn_test::Elf_image img =
	  this->link_c_program(i386 ? obj32 : obj, c.name, c.flags);
	ASSERT_TRUE(img.ok);
	check(c, img);
	if (::testing::Test::HasFatalFailure())
	  return;
      }
  }
};

const char* const c_source =
  "#include <stdio.h>\n"
  "#include <string.h>\n"
  "int main(int argc, char **argv)\n"
  "{\n"
  "  printf(\"hello %d %d\\n\", argc, (int) strlen(argv[0]) > 0);\n"
  "  return 5;\n"
  "}\n";

const char* const cxx_source =
  "#include <iostream>\n"
  "#include <stdexcept>\n"
  "#include <string>\n"
  "static void thrower(int n)\n"
  "{ if (n > 0) throw std::runtime_error(\"thrown \" + std::to_string(n)); }\n"
  "int main(int argc, char**)\n"
  "{\n"
  "  try { thrower(argc + 2); }\n"
  "  catch (const std::exception& e)\n"
  "  { std::cout << \"caught \" << e.what() << std::endl; return 6; }\n"
  "  return 1;\n"
  "}\n";

// A program's DT_NEEDED names and defined dynamic symbols, read back
// through libelf.
struct Dynamic_names
{
  std::vector<std::string> needed;
  std::set<std::string> defined;
};

Dynamic_names
read_dynamic_names(const std::string& path)
{
  Dynamic_names names;
  varn_test::Elf_image img = varn_test::read_elf_image(path);
  const std::string& dynstr = img.contents[".dynstr"];
  auto str_at = [&](uint64_t off) {
    return off < dynstr.size() ? std::string(dynstr.c_str() + off)
			       : std::string();
  };
  const std::string& dynamic = img.contents[".dynamic"];
  for (size_t off = 0; off + sizeof(Elf64_Dyn) <= dynamic.size();
       off += sizeof(Elf64_Dyn))
    {
      Elf64_Dyn dyn;
      std::memcpy(&dyn, dynamic.data() + off, sizeof dyn);
      if (dyn.d_tag == DT_NEEDED)
	names.needed.push_back(str_at(dyn.d_un.d_val));
    }
  const std::string& dynsym = img.contents[".dynsym"];
  for (size_t off = sizeof(Elf64_Sym); off + sizeof(Elf64_Sym)
	 <= dynsym.size(); off += sizeof(Elf64_Sym))
    {
      Elf64_Sym sym;
      std::memcpy(&sym, dynsym.data() + off, sizeof sym);
      if (sym.st_shndx != SHN_UNDEF)
	names.defined.insert(str_at(sym.st_name));
    }
  return names;
}

// An ordinary C program and a C++ program that throws and catches,
// linked by the compiler's default (PIE, dynamic) and with -static.
TEST_F(Gcc_link_lines, ProgramsRun)
{
  struct Case
  {
    const char* name;
    bool cxx;
    bool is_static;
    const char* out;
    int status;
  };
  const Case cases[] = {
    {"c-default", false, false, "hello 1 1\n", 5},
    {"c-static", false, true, "hello 1 1\n", 5},
    {"cxx-default", true, false, "caught thrown 3\n", 6},
    {"cxx-static", true, true, "caught thrown 3\n", 6},
  };
  std::string c_obj = this->cc("p.c", c_source);
  std::string cxx_obj = this->cc("p.cc", cxx_source);
  for (const Case& c : cases)
    {
      std::vector<std::string> flags;
      if (c.is_static)
	flags.push_back("-static");
      std::vector<std::string> line =
	this->link_line(c.cxx ? "/usr/bin/g++" : "/usr/bin/gcc",
			c.cxx ? cxx_obj : c_obj, c.name, flags);
      ASSERT_FALSE(line.empty()) << c.name;
      // The line has the parts these links are meant to exercise.
      const std::set<std::string> words(line.begin(), line.end());
      for (const char* w : {"-plugin", "--build-id", "--hash-style=gnu",
			    "--as-needed"})
	EXPECT_EQ(1u, words.count(w)) << c.name << ": " << w;
      EXPECT_EQ(c.is_static ? 0u : 1u, words.count("-pie")) << c.name;
      EXPECT_EQ(c.is_static ? 0u : 1u, words.count("--eh-frame-hdr"))
	<< c.name;
      EXPECT_EQ(c.is_static ? 1u : 0u, words.count("-static")) << c.name;
      EXPECT_EQ(0u, words.count("--push-state")) << c.name;

      Result r = this->run(line);
      ASSERT_EQ(0, r.status) << c.name << ": " << r.err;
      EXPECT_EQ("", r.err) << c.name;
      Result run = korvo::testing::run_program(this->dir_.file(c.name), {});
      EXPECT_EQ(c.status, run.status) << c.name << ": " << run.err;
      EXPECT_EQ(c.out, run.out) << c.name;

      varn_test::Host_image img(this->dir_.file(c.name));
      ASSERT_TRUE(img.ok()) << c.name;
      // ET_DYN for the PIE, ET_EXEC for the static program.
      EXPECT_EQ(c.is_static ? 2u : 3u, varn_test::get_le(img.data, 16, 2))
	<< c.name;
      EXPECT_EQ(1u, img.sections.count(".note.gnu.build-id")) << c.name;
      EXPECT_EQ(c.is_static ? 0u : 1u, img.sections.count(".eh_frame_hdr"))
	<< c.name;
      EXPECT_EQ(c.is_static ? 0u : 1u, img.sections.count(".gnu.hash"))
	<< c.name;
      // libc.so's GROUP script gives libc.so.6; under --as-needed libm
      // goes, and libgcc_s stays only where the C++ unwinder needs it.
      std::vector<std::string> needed;
      if (!c.is_static)
	needed = c.cxx
	  ? std::vector<std::string>{"libstdc++.so.6", "libgcc_s.so.1",
				     "libc.so.6"}
	  : std::vector<std::string>{"libc.so.6"};
      EXPECT_EQ(needed, read_dynamic_names(this->dir_.file(c.name)).needed)
	<< c.name;
    }
}

// The C program with its data segment placed below the text by
// --section-start: that segment comes first and carries the headers,
// through which the C library's start-up finds its thread-local data and,
// in the PIE, the dynamic linker finds the program's.
TEST_F(Gcc_link_lines, DataBelowTheTextRuns)
{
  std::string obj = this->cc("p.c", c_source);
  for (bool is_static : {true, false})
    {
      std::vector<std::string> flags = {"-Wl,--section-start=.data=0x200000"};
      if (is_static)
	flags.push_back("-static");
      const char* name = is_static ? "low-static" : "low-pie";
      std::vector<std::string> line =
	this->link_line("/usr/bin/gcc", obj, name, flags);
      Result r = this->run(line);
      ASSERT_EQ(0, r.status) << name << ": " << r.err;
      Result run = korvo::testing::run_program(this->dir_.file(name), {});
      EXPECT_EQ(5, run.status) << name << ": " << run.err;
      EXPECT_EQ("hello 1 1\n", run.out) << name;
      varn_test::Elf_image img =
	varn_test::read_elf_image(this->dir_.file(name));
      ASSERT_TRUE(img.ok) << name;
      EXPECT_EQ("", varn_test::shared_page_conflict(img)) << name;
      const GElf_Phdr* first = nullptr;
      for (const GElf_Phdr& ph : img.phdrs)
	if (ph.p_type == PT_LOAD && first == nullptr)
	  first = &ph;
      ASSERT_NE(nullptr, first) << name;
      EXPECT_EQ(0u, first->p_offset) << name;
      EXPECT_EQ(0x1ff000u, first->p_vaddr) << name;
      // The segment that starts at 0x200000 holds the data.
      const uint64_t data = img.sections[".data"].sh_addr;
      EXPECT_LE(0x200000u, data) << name;
      EXPECT_LT(data, first->p_vaddr + first->p_memsz) << name;
    }
}

// Read-only data kept apart from the code (--rosegment) start on a page
// of their own when -Ttext, -Ttext-segment or -Trodata-segment fix the
// addresses, dynamic and static, x86-64 and i386; addresses that would
// put two permissions on one page are an error, not a program that
// faults.
TEST_F(Gcc_link_lines, FixedAddressesKeepPermissionsOnTheirOwnPages)
{
  struct Case
  {
    const char* name;
    std::vector<std::string> flags;
    uint64_t text;	// the first load segment's address
    uint64_t rodata;	// the read-only segment's, or 0 for any
  };
  const Case cases[] = {
    {"ro-text", {"-no-pie", "-Wl,--rosegment,-Ttext=0x10000000"},
     0x10000000, 0},
    {"ro-text-static", {"-static", "-Wl,--rosegment,-Ttext=0x10000000"},
     0x10000000, 0},
    {"ro-rodata", {"-no-pie", "-Wl,--rosegment,-Ttext=0x10000000",
		   "-Wl,-Trodata-segment=0x20000000"},
     0x10000000, 0x20000000},
    {"ro-i386", {"-m32", "-no-pie",
		 "-Wl,--rosegment,-Ttext-segment=0x800000"},
     0x800000, 0},
    {"ro-i386-static", {"-m32", "-static",
			"-Wl,--rosegment,-Ttext-segment=0x800000"},
     0x800000, 0},
  };
  std::string obj = this->cc("p.c", c_source);
  std::string obj32 = this->cc("p32.c", c_source, {"-m32"});
  ASSERT_NO_FATAL_FAILURE(this->link_c_programs(
      cases, obj, obj32,
      [](const Case& c, const varn_test::Elf_image& img) {
	EXPECT_EQ("", varn_test::shared_page_conflict(img));
	std::vector<const GElf_Phdr*> loads;
	for (const GElf_Phdr& ph : img.phdrs)
	  if (ph.p_type == PT_LOAD)
	    loads.push_back(&ph);
	ASSERT_EQ(3u, loads.size());
	EXPECT_EQ(c.text, loads[0]->p_vaddr);
	EXPECT_EQ(static_cast<unsigned>(PF_R | PF_X), loads[0]->p_flags);
	EXPECT_EQ(static_cast<unsigned>(PF_R), loads[1]->p_flags);
	if (c.rodata != 0)
	  EXPECT_EQ(c.rodata, loads[1]->p_vaddr);
      }));

  // Data fixed on the code's page.
  std::vector<std::string> line = this->link_line(
      "/usr/bin/gcc", obj, "clash",
      {"-no-pie", "-Wl,-Ttext=0x10000000,-Tdata=0x10000800"});
  Result r = this->run(line);
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
	    r.err.find("share the page at 0x10000000 in load segments with "
		       "different permissions or contents"))
    << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
  EXPECT_NE(0, access(this->dir_.file("clash").c_str(), F_OK));
}

// Static programs under -N (text and data not page aligned): with
// --rosegment and -Ttext, with -z relro, and a program without the C
// library whose only relro data is its thread-local data. Every
// allocated section sits on its alignment, each load segment's file
// offset matches its address within the page, no two permissions share
// a page, and no relro segment is written (there is no page to protect).
TEST_F(Gcc_link_lines, OmagicProgramsRun)
{
  struct Case
  {
    const char* name;
    std::vector<std::string> flags;
  };
  const Case cases[] = {
    {"n-ro-text", {"-static", "-Wl,-N,--rosegment,-Ttext=0x10000000"}},
    {"n-text", {"-static", "-Wl,-N,-Ttext=0x10000000"}},
    {"n-relro", {"-static", "-Wl,-z,relro,-N"}},
    {"n-relro-ro-text",
     {"-static", "-Wl,-z,relro,-N,--rosegment,-Ttext=0x10000000"}},
    {"n-ro-text-i386", {"-m32", "-static",
			"-Wl,-N,--rosegment,-Ttext=0x10000000"}},
    {"n-relro-i386", {"-m32", "-static", "-Wl,-z,relro,-N"}},
  };
  auto check_layout = [](const varn_test::Elf_image& img) {
    for (const GElf_Shdr& sh : img.headers)
      if ((sh.sh_flags & SHF_ALLOC) != 0 && sh.sh_addralign > 1)
	EXPECT_EQ(0u, sh.sh_addr % sh.sh_addralign)
	  << std::hex << sh.sh_addr << " " << sh.sh_addralign;
    for (const GElf_Phdr& ph : img.phdrs)
      {
	EXPECT_NE(static_cast<unsigned>(PT_GNU_RELRO), ph.p_type);
	if (ph.p_type == PT_LOAD)
	  EXPECT_EQ(ph.p_vaddr % 0x1000, ph.p_offset % 0x1000);
      }
    EXPECT_EQ("", varn_test::shared_page_conflict(img));
  };
  std::string obj = this->cc("p.c", c_source);
  std::string obj32 = this->cc("p32.c", c_source, {"-m32"});
  ASSERT_NO_FATAL_FAILURE(this->link_c_programs(
      cases, obj, obj32,
      [&check_layout](const Case&, const varn_test::Elf_image& img) {
	check_layout(img);
      }));

  // Thread-local data, never read: without the C library no thread
  // pointer is set up.
  std::string tls = this->cc(
      "tls.c",
      "__attribute__((used)) __thread int tv = 42;\n"
      "void _start(void)\n"
      "{\n"
      "  __asm__ volatile(\"syscall\" :: \"a\"(60), \"D\"(7));\n"
      "  for (;;) ;\n"
      "}\n",
      {"-O1", "-fno-pic", "-fno-asynchronous-unwind-tables"});
  Result r = this->run({"-z", "relro", "-N", "-static", "-o", "tls", tls});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  Result run = korvo::testing::run_program(this->dir_.file("tls"), {});
  EXPECT_EQ(7, run.status) << run.err;
  varn_test::Elf_image img = varn_test::read_elf_image(this->dir_.file("tls"));
  ASSERT_TRUE(img.ok);
  EXPECT_NE(~0ULL, img.addr(".tdata"));
  check_layout(img);
}

// A maximum page size above the one a back end starts its text at: the
// headers and the first segment start on such a page, and the programs
// run (i386 dynamic, static and position-independent, x86-64); a page size
// that is not a power of two is refused before anything is written.
TEST_F(Gcc_link_lines, LargeMaximumPageSizes)
{
  struct Case
  {
    const char* name;
    std::vector<std::string> flags;
    uint64_t page;
  };
  const Case cases[] = {
    {"big-i386", {"-m32", "-no-pie"}, 0x200000},
    {"big-i386-static", {"-m32", "-static"}, 0x200000},
    {"big-i386-pie", {"-m32", "-pie"}, 0x200000},
    {"big-x86-64", {"-no-pie"}, 0x1000000},
  };
  std::string obj = this->cc("p.c", c_source);
  std::string obj32 = this->cc("p32.c", c_source, {"-m32", "-fPIE"});
  for (const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      const bool i386 = c.flags[0] == "-m32";
      if (i386 && !have_i386())
	continue;
      std::vector<std::string> flags = c.flags;
      flags.push_back("-Wl,-z,max-page-size=" + std::to_string(c.page));
      varn_test::Elf_image img =
	this->link_c_program(i386 ? obj32 : obj, c.name, flags);
      ASSERT_TRUE(img.ok);
      EXPECT_EQ("", varn_test::shared_page_conflict(img, c.page));
      const GElf_Phdr* first = nullptr;
      for (const GElf_Phdr& ph : img.phdrs)
	if (ph.p_type == PT_LOAD)
	  {
	    if (first == nullptr)
	      first = &ph;
	    EXPECT_EQ(c.page, ph.p_align);
	    EXPECT_EQ(ph.p_offset % c.page, ph.p_vaddr % c.page);
	  }
      ASSERT_NE(nullptr, first);
      EXPECT_EQ(0u, first->p_offset);
      EXPECT_EQ(0u, first->p_vaddr % c.page);
    }

  for (const char* bad : {"max-page-size=3", "common-page-size=0x1800"})
    {
      SCOPED_TRACE(bad);
      Result r = this->run({"-z", bad, "-o", "bad", obj});
      EXPECT_EQ(1, r.status);
      EXPECT_NE(std::string::npos, r.err.find("is not a power of two"))
	<< r.err;
      EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
      EXPECT_NE(0, access(this->dir_.file("bad").c_str(), F_OK));
    }
}

// A dynamic list exports exactly its names from a PIE, a function and a
// variable; the program finds them, and not an unlisted function, at run
// time.
TEST_F(Gcc_link_lines, DynamicListExportsItsNames)
{
  std::string obj = this->cc(
      "d.c",
      "#include <dlfcn.h>\n"
      "#include <stdio.h>\n"
      "int listed_fn(void) { return 4; }\n"
      "int listed_var = 9;\n"
      "int unlisted_fn(void) { return 5; }\n"
      "int main(void)\n"
      "{\n"
      "  int (*f)(void) = (int (*)(void)) dlsym(RTLD_DEFAULT, \"listed_fn\");\n"
      "  int *v = (int *) dlsym(RTLD_DEFAULT, \"listed_var\");\n"
      "  printf(\"%d %d %d %d\\n\", f ? f() : -1, v ? *v : -1,\n"
      "         dlsym(RTLD_DEFAULT, \"unlisted_fn\") != 0, unlisted_fn());\n"
      "  return 0;\n"
      "}\n");
  this->dir_.write("d.list", "{\n  listed_fn;\n  listed_var;\n};\n");
  std::vector<std::string> line =
    this->link_line("/usr/bin/gcc", obj, "d", {});
  ASSERT_FALSE(line.empty());
  line.insert(line.end(), {"--dynamic-list", "d.list"});
  Result r = this->run(line);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ((std::set<std::string>{"listed_fn", "listed_var"}),
	    read_dynamic_names(this->dir_.file("d")).defined);
  Result run = korvo::testing::run_program(this->dir_.file("d"), {});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("4 9 0 5\n", run.out);
}

// The inflated contents of a ".zdebug" section: "ZLIB", the size in 8
// big-endian bytes, then the stream.
std::string
inflate_zdebug(const std::string& z)
{
  if (z.size() < 12 || z.compare(0, 4, "ZLIB") != 0)
    return std::string();
  uint64_t size = 0;
  for (int i = 4; i < 12; ++i)
    size = (size << 8) | static_cast<unsigned char>(z[i]);
  std::string out(size, '\0');
  uLongf len = size;
  if (uncompress(reinterpret_cast<Bytef*>(&out[0]), &len,
		 reinterpret_cast<const Bytef*>(z.data() + 12),
		 z.size() - 12) != Z_OK
      || len != size)
    return std::string();
  return out;
}

// A C++ program compiled with -g -gz (compressed debugging sections in
// both forms) links, runs, and its line table reads back; with
// --compress-debug-sections=zlib each output debugging section inflates
// to the uncompressed link's bytes.  --stats prints the layout's pools
// and the merged .debug_str.
TEST_F(Gcc_link_lines, CompressedDebugSections)
{
  std::string plain;
  for (const char* gz : {"-gz=zlib", "-gz=zlib-gnu", "-gz=none"})
    {
      std::string obj = this->cc("p.cc", cxx_source,
				 {"-g", "-gdwarf-4", gz,
				  "-gno-record-gcc-switches"});
      std::string out = std::string("cxx") + gz;
      std::vector<std::string> line =
	this->link_line("/usr/bin/g++", obj, out, {});
      ASSERT_FALSE(line.empty()) << gz;
      Result r = this->run(line);
      ASSERT_EQ(0, r.status) << gz << ": " << r.err;
      EXPECT_EQ("", r.err) << gz;
      Result run = korvo::testing::run_program(this->dir_.file(out), {});
      EXPECT_EQ(6, run.status) << gz << ": " << run.err;
      EXPECT_EQ("caught thrown 3\n", run.out) << gz;

      Result lines = korvo::testing::run_program(
	korvo::testing::bin_path("binview"),
	{"--dwarf=decodedline", this->dir_.file(out)});
      EXPECT_EQ(0, lines.status) << gz;
      EXPECT_NE(std::string::npos, lines.out.find("p.cc")) << gz;

      varn_test::Host_image img(this->dir_.file(out));
      ASSERT_TRUE(img.ok()) << gz;
      EXPECT_EQ(0u, img.sections.count(".zdebug_info")) << gz;
      std::string info = img.contents(".debug_info");
      EXPECT_FALSE(info.empty()) << gz;
      if (plain.empty())
	plain = info;
      else
	EXPECT_TRUE(info == plain) << gz;

      if (std::string(gz) != "-gz=none")
	continue;
      line.push_back("--stats");
      r = this->run(line);
      ASSERT_EQ(0, r.status) << r.err;
      for (const char* w : {"varn: section name pool entries: ",
			    "varn: output symbol name pool entries: ",
			    "varn: dynamic name pool entries: ",
			    "varn: .debug_str merged strings input strings: "})
	EXPECT_NE(std::string::npos, r.err.find(w)) << w;

      // The compressed link of the same line.
      line.pop_back();
      for (std::string& w : line)
	if (w == this->dir_.file(out))
	  w = this->dir_.file("cxxz");
      line.push_back("--compress-debug-sections=zlib");
      r = this->run(line);
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ("", r.err);
      run = korvo::testing::run_program(this->dir_.file("cxxz"), {});
      EXPECT_EQ(6, run.status) << run.err;
      varn_test::Host_image zimg(this->dir_.file("cxxz"));
      ASSERT_TRUE(zimg.ok());
      int compared = 0;
      for (const char* n : {"info", "abbrev", "line", "str", "aranges"})
	{
	  std::string name = std::string(".debug_") + n;
	  if (img.sections.count(name) == 0)
	    continue;
	  EXPECT_EQ(0u, zimg.sections.count(name)) << name;
	  EXPECT_TRUE(inflate_zdebug(zimg.contents(".zdebug_" + std::string(n)))
		      == img.contents(name)) << name;
	  ++compared;
	}
      EXPECT_EQ(5, compared);
    }
}

// The host-link example of the README links and runs as printed: its
// commands run in a scratch directory, each start file where the host's
// gcc finds it should that differ from the printed path.
TEST_F(Gcc_link_lines, ReadmeExampleLinksAndRuns)
{
  const char* src = getenv("KORVO_SOURCE_DIR");
  ASSERT_NE(nullptr, src);
  const std::string readme
    = korvo::testing::read_file(std::string(src) + "/README.md");
  const size_t at = readme.find("      varn -o p --dynamic-linker ");
  ASSERT_NE(std::string::npos, at);
  const size_t begin = readme.rfind("\n\n", at) + 2;
  const size_t end = readme.find("\n\n", at);
  std::vector<std::vector<std::string> > commands;
  for (size_t pos = begin; pos < end;)
    {
      size_t eol = readme.find('\n', pos);
      commands.push_back(split_command(readme.substr(pos, eol - pos)));
      pos = eol + 1;
    }
  ASSERT_EQ(3u, commands.size());
  ASSERT_EQ((std::vector<std::string>{"gcc", "-c", "p.c"}), commands[0]);
  ASSERT_EQ(std::vector<std::string>{"./p"}, commands[2]);

  // A file gcc knows by its name; its directory for the -L option.
  auto gcc_path = [](const std::string& name) {
    Result r = korvo::testing::run_program(
	"/usr/bin/gcc", {"-print-file-name=" + name});
    std::string path = r.out.substr(0, r.out.find('\n'));
    char* real = realpath(path.c_str(), NULL);
    std::string result = real != NULL ? real : path;
    free(real);
    return result;
  };
  auto same_file = [](const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0
	    && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino);
  };
  std::vector<std::string> link(commands[1].begin() + 1, commands[1].end());
  int start_files = 0;
  for (std::string& w : link)
    {
      const std::string base = w.substr(w.rfind('/') + 1);
      if (w[0] == '/' && base.size() > 2
	  && base.compare(base.size() - 2, 2, ".o") == 0)
	{
	  ++start_files;
	  const std::string host = gcc_path(base);
	  if (!same_file(w, host))
	    w = host;
	}
      else if (w.compare(0, 2, "-L") == 0)
	{
	  const std::string libc = gcc_path("libc.so");
	  const std::string dir = libc.substr(0, libc.rfind('/'));
	  if (!same_file(w.substr(2), dir))
	    w = "-L" + dir;
	}
    }
  EXPECT_EQ(5, start_files);

  this->dir_.write("p.c", "#include <stdio.h>\n"
		   "int main(void) { puts(\"hello from p\"); return 0; }\n");
  korvo::testing::run_options_t o;
  o.cwd = this->dir_.path();
  Result r = korvo::testing::run_program("/usr/bin/gcc", {"-c", "p.c"}, "",
					 o);
  ASSERT_EQ(0, r.status) << r.err;
  r = korvo::testing::run_program(korvo::testing::bin_path("varn"), link, "",
				  o);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  r = korvo::testing::run_program(this->dir_.file("p"), {}, "", o);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("hello from p\n", r.out);
}

} // End namespace.
