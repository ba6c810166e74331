// The incremental-link record of real links read back with the base-file
// reader, the record's block sizes, and the reasons a base is refused.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf-builder.h"
#include "host_elf.h"
#include "incremental-reader.h"
#include "korvo-run.h"
#include "link_helpers.h"
#include "options.h"
#include "parameters.h"
#include "program_fixture.h"

namespace
{

using namespace varn;
using Result = korvo::testing::run_result_t;
typedef Sized_incremental_binary<64, false> Base64;
typedef Incremental_inputs_reader<64, false> Reader64;

const char main_source[] =
  "int helper(int);\n"
  "int lib_fn(void);\n"
  "int grp_fn(void);\n"
  "int scr_fn(void);\n"
  "int counter = 1;\n"
  "void _start(void)\n"
  "{\n"
  "  long r = helper(counter) + lib_fn() + grp_fn() + scr_fn();\n"
  "  __asm__ volatile(\"syscall\" : : \"a\"(60L), \"D\"(r)\n"
  "                   : \"rcx\", \"r11\", \"memory\");\n"
  "  for (;;) ;\n"
  "}\n";

// Section headers and symbols of a 64-bit little-endian output.
struct Shdr_info
{
  uint64_t sh_type = 0, sh_flags = 0, sh_offset = 0, sh_size = 0;
  uint64_t sh_link = 0, sh_addralign = 0, sh_entsize = 0;
};

struct Elf_sections
{
  std::map<std::string, std::pair<size_t, Shdr_info> > by_name;
  std::map<std::string, size_t> symbols;
};

Elf_sections
read_sections(const std::string& path)
{
  Elf_sections out;
  const std::string image = korvo::testing::read_file(path);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(
      image.data());
  elfcpp::Ehdr<64, false> eh(p);
  auto shdr = [&](size_t i) {
    return elfcpp::Shdr<64, false>(p + eh.get_e_shoff() + 64 * i);
  };
  const unsigned char* names = p + shdr(eh.get_e_shstrndx()).get_sh_offset();
  for (size_t i = 1; i < eh.get_e_shnum(); ++i)
    {
      elfcpp::Shdr<64, false> sh = shdr(i);
      Shdr_info info;
      info.sh_type = sh.get_sh_type();
      info.sh_flags = sh.get_sh_flags();
      info.sh_offset = sh.get_sh_offset();
      info.sh_size = sh.get_sh_size();
      info.sh_link = sh.get_sh_link();
      info.sh_addralign = sh.get_sh_addralign();
      info.sh_entsize = sh.get_sh_entsize();
      out.by_name[reinterpret_cast<const char*>(names + sh.get_sh_name())]
	= std::make_pair(i, info);
      if (info.sh_type == elfcpp::SHT_SYMTAB)
	{
	  const unsigned char* str = p + shdr(info.sh_link).get_sh_offset();
	  for (size_t k = 1; k < info.sh_size / 24; ++k)
	    {
	      elfcpp::Sym<64, false> sym(p + info.sh_offset + 24 * k);
	      out.symbols[reinterpret_cast<const char*>(str
							+ sym.get_st_name())]
		= k;
	    }
	}
    }
  return out;
}

// The base read from IMAGE (which must outlive it), or null.
std::unique_ptr<Incremental_binary>
read_base(const std::string& image)
{
  return std::unique_ptr<Incremental_binary>(read_incremental_binary(
      NULL, reinterpret_cast<const unsigned char*>(image.data()),
      image.size()));
}

Timespec
mtime_of(const std::string& path)
{
  Timespec t;
  EXPECT_TRUE(get_mtime(path.c_str(), &t)) << path;
  return t;
}

// Moves the modification time of PATH DELTA seconds away from now.
void
set_mtime(const std::string& path, long delta)
{
  struct timeval tv[2];
  gettimeofday(&tv[0], NULL);
  tv[0].tv_sec += delta;
  tv[1] = tv[0];
  ASSERT_EQ(0, utimes(path.c_str(), tv));
}

class Incremental_test : public varn_test::Varn_program_test
{
 protected:
  Incremental_test()
    : Varn_program_test("varn-incr")
  { }

  // Objects, an archive, a --start-lib block and an input-file script.
  void
  make_inputs()
  {
    this->object("main", main_source, {"-O1", "-fno-pic"});
    this->object("b", "int helper(int x) { return x + 1; }\n",
		 {"-O1", "-fno-pic"});
    std::string m1 = this->object("m1", "int lib_fn(void) { return 2; }\n",
				  {"-O1", "-fno-pic"});
    std::string m2 = this->object("m2",
				  "int unused_fn(void) { return 9; }\n",
				  {"-O1", "-fno-pic"});
    this->object("g1", "int grp_fn(void) { return 3; }\n",
		 {"-O1", "-fno-pic"});
    this->object("g2", "int grp_unused(void) { return 8; }\n",
		 {"-O1", "-fno-pic"});
    this->object("s", "int helper(int);\n"
		 "int scr_fn(void) { return helper(4) - 1; }\n",
		 {"-O1", "-fno-pic"});
    varn_test::write_archive(this->path("libx.a"),
			     {{"m1.o/", m1, {"lib_fn"}},
			      {"m2.o/", m2, {"unused_fn"}}});
    this->dir_.write("inc.t", "INPUT(s.o)\n");
  }

  std::vector<std::string>
  link_args(const std::string& mode) const
  {
    return {mode, "-o", "prog", "main.o", "b.o", "libx.a", "--start-lib",
	    "g1.o", "g2.o", "--end-lib", "inc.t"};
  }
};

// Finds the entry named NAME.
int
entry_named(const Reader64& r, const std::string& name)
{
  for (unsigned int i = 0; i < r.input_file_count(); ++i)
    {
      const char* n = r.input_file(i).filename();
      if (n != NULL && name == n)
	return i;
    }
  return -1;
}

TEST_F(Incremental_test, FullLinkRecordsEveryInput)
{
  this->make_inputs();
  Result r = this->run(this->link_args("--incremental-full"));
  ASSERT_EQ(0, r.status) << r.err;
  // 1 + 1 + 2 + 3 + (4 + 1 - 1)
  Result run = korvo::testing::run_program(this->path("prog"), {});
  EXPECT_EQ(11, run.status);

  const std::string image = korvo::testing::read_file(this->path("prog"));
  std::unique_ptr<Incremental_binary> base = read_base(image);
  Base64* b = dynamic_cast<Base64*>(base.get());
  ASSERT_NE(nullptr, b);
  ASSERT_TRUE(b->has_incremental_info());
  const Reader64& in = b->inputs_reader();
  EXPECT_EQ(2U, in.version());
  EXPECT_STREQ("varn '-o' 'prog' 'main.o' 'b.o' 'libx.a' '--start-lib' "
	       "'g1.o' 'g2.o' '--end-lib' 'inc.t'", in.command_line());
  ASSERT_EQ(8U, in.input_file_count());

  // Type, argument serial and time of every input.
  struct Expect
  {
    const char* name;
    Incremental_input_type type;
    unsigned int serial;
  };
  const Expect expects[] = {
    {"main.o", INCREMENTAL_INPUT_OBJECT, 1},
    {"b.o", INCREMENTAL_INPUT_OBJECT, 2},
    {"libx.a(m1.o)", INCREMENTAL_INPUT_ARCHIVE_MEMBER, 0},
    {"libx.a", INCREMENTAL_INPUT_ARCHIVE, 3},
    {"g1.o", INCREMENTAL_INPUT_ARCHIVE_MEMBER, 4},
    {"/group/", INCREMENTAL_INPUT_ARCHIVE, 0},
    {"inc.t", INCREMENTAL_INPUT_SCRIPT, 6},
    {"./s.o", INCREMENTAL_INPUT_OBJECT, 0},
  };
  std::map<std::string, int> index;
  for (const Expect& e : expects)
    {
      int i = entry_named(in, e.name);
      ASSERT_GE(i, 0) << e.name;
      index[e.name] = i;
      Reader64::Incremental_input_entry_reader er = in.input_file(i);
      EXPECT_EQ(e.type, er.type()) << e.name;
      EXPECT_EQ(e.serial, er.arg_serial()) << e.name;
      EXPECT_EQ(0U, er.get_info_offset() % 8) << e.name;
      EXPECT_EQ(i, b->get_input_reader(i)->type() == e.type ? i : -1);
    }
  Timespec t = mtime_of(this->path("main.o"));
  EXPECT_EQ(t.seconds, in.input_file(index["main.o"]).get_mtime().seconds);
  EXPECT_EQ(t.nanoseconds,
	    in.input_file(index["main.o"]).get_mtime().nanoseconds);
  EXPECT_EQ(0, in.input_file(index["/group/"]).get_mtime().seconds);
  // An archive's entry follows its members.
  EXPECT_LT(index["libx.a(m1.o)"], index["libx.a"]);
  EXPECT_LT(index["g1.o"], index["/group/"]);

  // Archive, block and script lists.
  Reader64::Incremental_input_entry_reader ar = in.input_file(index["libx.a"]);
  ASSERT_EQ(1U, ar.get_member_count());
  EXPECT_EQ(static_cast<unsigned int>(index["libx.a(m1.o)"]),
	    in.input_file_index(ar.get_member_offset(0)));
  ASSERT_EQ(1U, ar.get_unused_symbol_count());
  EXPECT_STREQ("unused_fn", ar.get_unused_symbol(0));
  Reader64::Incremental_input_entry_reader gr = in.input_file(index["/group/"]);
  ASSERT_EQ(1U, gr.get_member_count());
  ASSERT_EQ(1U, gr.get_unused_symbol_count());
  EXPECT_STREQ("grp_unused", gr.get_unused_symbol(0));
  EXPECT_EQ(static_cast<unsigned int>(index["g1.o"]),
	    in.input_file_index(gr.get_member_offset(0)));
  Reader64::Incremental_input_entry_reader sr = in.input_file(index["inc.t"]);
  ASSERT_EQ(1U, sr.get_object_count());
  EXPECT_EQ(static_cast<unsigned int>(index["./s.o"]),
	    in.input_file_index(sr.get_object_offset(0)));
  EXPECT_EQ(INCREMENTAL_INPUT_SCRIPT,
	    b->get_script_info(index["./s.o"]) != NULL
	    ? INCREMENTAL_INPUT_SCRIPT : INCREMENTAL_INPUT_OBJECT);
  EXPECT_EQ(b->get_library(index["libx.a"]),
	    b->get_library(index["libx.a(m1.o)"]));

  // main.o's .text landed in the output's .text.
  Elf_sections out = read_sections(this->path("prog"));
  ASSERT_TRUE(out.by_name.count(".text"));
  Reader64::Incremental_input_entry_reader mr = in.input_file(index["main.o"]);
  bool saw_text = false;
  for (unsigned int k = 0; k < mr.get_input_section_count(); ++k)
    {
      auto s = mr.get_input_section(k);
      if (s.name != NULL && std::string(s.name) == ".text")
	{
	  saw_text = true;
	  EXPECT_EQ(out.by_name[".text"].first, s.output_shndx);
	  EXPECT_GT(s.sh_size, 0U);
	  EXPECT_LE(s.sh_offset + s.sh_size,
		    out.by_name[".text"].second.sh_size);
	}
    }
  EXPECT_TRUE(saw_text);

  // helper is referenced from main.o and s.o: a chain of two entries,
  // the later-recorded object first, each with its relocations.
  ASSERT_TRUE(out.symbols.count("helper"));
  const unsigned int helper = out.symbols["helper"];
  const unsigned int first_global = b->main_symtab_first_global();
  ASSERT_GE(helper, first_global);
  unsigned int head = b->symtab_reader().get_list_head(helper - first_global);
  ASSERT_NE(0U, head);
  std::vector<unsigned int> chain;
  for (unsigned int off = head; off != 0;)
    {
      auto g = in.global_symbol_reader_at_offset(off);
      EXPECT_EQ(helper, g.output_symndx());
      ASSERT_GT(g.reloc_count(), 0U);
      const auto& rr = b->relocs_reader();
      EXPECT_EQ(static_cast<unsigned int>(out.by_name[".text"].first),
		rr.get_r_shndx(g.reloc_offset()));
      unsigned int type = rr.get_r_type(g.reloc_offset());
      EXPECT_TRUE(type == 2U /* PC32 */
		  || type == 4U /* PLT32 */) << type;
      chain.push_back(off);
      off = g.next_offset();
    }
  ASSERT_EQ(2U, chain.size());
  EXPECT_GT(chain[0], chain[1]);
  // b.o defines helper in its first recorded section that is .text.
  Reader64::Incremental_input_entry_reader br = in.input_file(index["b.o"]);
  bool saw_def = false;
  for (unsigned int j = 0; j < br.get_global_symbol_count(); ++j)
    {
      auto g = br.get_global_symbol_reader(j);
      if (g.output_symndx() != helper)
	continue;
      saw_def = true;
      ASSERT_GE(g.shndx(), 1U);
      auto s = br.get_input_section(g.shndx() - 1);
      EXPECT_STREQ(".text", s.name);
      EXPECT_EQ(0U, g.reloc_count());
    }
  EXPECT_TRUE(saw_def);

  // Without GOT or PLT the GOT/PLT section is two zero counts.
  EXPECT_EQ(0U, b->got_plt_reader().get_got_entry_count());
  EXPECT_EQ(0U, b->got_plt_reader().get_plt_entry_count());

  // Section types, links and entry sizes.
  auto& sec = out.by_name;
  ASSERT_TRUE(sec.count(".gnu_incremental_inputs"));
  EXPECT_EQ(0x6fff4700ULL, sec[".gnu_incremental_inputs"].second.sh_type);
  EXPECT_EQ(sec[".gnu_incremental_strtab"].first,
	    sec[".gnu_incremental_inputs"].second.sh_link);
  EXPECT_EQ(8U, sec[".gnu_incremental_inputs"].second.sh_addralign);
  EXPECT_EQ(0U, sec[".gnu_incremental_inputs"].second.sh_flags);
  EXPECT_EQ(4U, sec[".gnu_incremental_symtab"].second.sh_entsize);
  EXPECT_EQ(24U, sec[".gnu_incremental_relocs"].second.sh_entsize);
  EXPECT_EQ(8U, sec[".gnu_incremental_got_plt"].second.sh_size);
  for (const char* n : {".gnu_incremental_symtab", ".gnu_incremental_relocs",
			".gnu_incremental_got_plt"})
    EXPECT_EQ(sec[".gnu_incremental_inputs"].first, sec[n].second.sh_link)
      << n;
  EXPECT_EQ(static_cast<uint64_t>(elfcpp::SHT_STRTAB),
	    sec[".gnu_incremental_strtab"].second.sh_type);
}

// The refusals, each followed by a full link.
TEST_F(Incremental_test, BaseChecksExplainEveryRefusal)
{
  this->make_inputs();
  const std::string prefix
    = "the link might take longer: cannot perform incremental link: ";

  // An accepted base (objects, an archive, a --start-lib block and a
  // script) is updated in place without an explanation.
  ASSERT_EQ(0, this->run(this->link_args("--incremental-full")).status);
  Result same = this->run(this->link_args("--incremental"));
  EXPECT_EQ(0, same.status) << same.err;
  EXPECT_EQ(std::string::npos, same.err.find(prefix)) << same.err;
  EXPECT_EQ(11, korvo::testing::run_program(this->path("prog"), {}).status);

  // Not an ELF file.
  this->dir_.write("prog", "abc");
  Result r = this->run(this->link_args("--incremental"));
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find(prefix + "output is not an ELF file.")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("linking with --incremental-full"));

  // No record.
  std::vector<std::string> plain = this->link_args("-o");
  plain.erase(plain.begin());
  ASSERT_EQ(0, this->run(plain).status);
  r = this->run(this->link_args("--incremental"));
  EXPECT_NE(std::string::npos,
	    r.err.find(prefix + "no incremental data from previous build"))
    << r.err;
  EXPECT_EQ(11, korvo::testing::run_program(this->path("prog"), {}).status);

  // Another option.
  std::vector<std::string> args = this->link_args("--incremental");
  args.push_back("-e");
  args.push_back("_start");
  args.push_back("--debug=incremental");
  r = this->run(args);
  EXPECT_NE(std::string::npos, r.err.find(prefix + "command line changed"))
    << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find("old command line: varn '-o' 'prog' 'main.o'"));
  EXPECT_NE(std::string::npos,
	    r.err.find("new command line: varn '-o' 'prog' 'main.o' 'b.o' "
		       "'libx.a' '--start-lib' 'g1.o' 'g2.o' '--end-lib' "
		       "'inc.t' '-e' '_start'"));

  // A newer script.
  ASSERT_EQ(0, this->run(this->link_args("--incremental-full")).status);
  set_mtime(this->path("inc.t"), 100);
  r = this->run(this->link_args("--incremental"));
  EXPECT_NE(std::string::npos,
	    r.err.find(prefix + "inc.t: script file changed")) << r.err;

  // --incremental-changed before an unchanged script.
  ASSERT_EQ(0, this->run(this->link_args("--incremental-full")).status);
  std::vector<std::string> changed = this->link_args("--incremental");
  changed.insert(changed.end() - 1, "--incremental-changed");
  r = this->run(changed);
  EXPECT_NE(std::string::npos,
	    r.err.find(prefix + "inc.t: script file changed")) << r.err;
}

// A base cut short or with damaged words is corrupt, never a crash.
TEST_F(Incremental_test, DamagedBasesAreCorrupt)
{
  this->make_inputs();
  ASSERT_EQ(0, this->run(this->link_args("--incremental-full")).status);
  const std::string good = korvo::testing::read_file(this->path("prog"));
  Elf_sections out = read_sections(this->path("prog"));
  const Shdr_info& inputs = out.by_name[".gnu_incremental_inputs"].second;
  const std::string prefix
    = "the link might take longer: cannot perform incremental link: ";

  // The sections' ends cut off (the section headers stay in place).
  std::string cut = good;
  const Shdr_info& strtab = out.by_name[".gnu_incremental_strtab"].second;
  const size_t shoff = out.by_name[".text"].second.sh_offset;
  (void) shoff;
  std::vector<std::string> damaged;
  {
    // Input count far beyond the section.
    std::string d = good;
    d[inputs.sh_offset + 4] = '\x7f';
    damaged.push_back(d);
    // The first entry's info block beyond the section.
    d = good;
    d[inputs.sh_offset + 16 + 7] = '\x7f';
    damaged.push_back(d);
    // The strtab section beyond the file.
    d = good;
    size_t idx = out.by_name[".gnu_incremental_strtab"].first;
    elfcpp::Ehdr<64, false> eh(reinterpret_cast<const unsigned char*>(
	good.data()));
    size_t sh = eh.get_e_shoff() + idx * 64;
    d[sh + 32 + 7] = '\x10';
    damaged.push_back(d);
    // Every word of the inputs section in turn set to all ones.
    for (size_t off = 0; off + 4 <= inputs.sh_size; off += 4)
      {
	std::string w = good;
	memset(&w[inputs.sh_offset + off], 0xff, 4);
	damaged.push_back(w);
      }
  }
  (void) strtab;
  unsigned int refused = 0;
  for (const std::string& d : damaged)
    {
      std::unique_ptr<Incremental_binary> b = read_base(d);
      if (b == nullptr)
	++refused;
    }
  EXPECT_GE(refused, 3U);

  // Through the driver: a base whose input count runs past its section.
  korvo::testing::write_file(this->path("prog"), damaged[0]);
  Result r = this->run(this->link_args("--incremental"));
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find(prefix + "corrupt incremental data")) << r.err;
  EXPECT_EQ(11, korvo::testing::run_program(this->path("prog"), {}).status);

  // Cut short at every 97th byte before the end of the record.
  for (size_t len = 0; len < inputs.sh_offset + inputs.sh_size; len += 97)
    {
      std::string t = good.substr(0, len);
      std::unique_ptr<Incremental_binary> b = read_base(t);
      if (b != nullptr)
	EXPECT_FALSE(dynamic_cast<Base64*>(b.get())->has_incremental_info())
	  << len;
    }
  // An input whose name lies outside the string table: an update could
  // not read it again.
  std::string nameless = good;
  memset(&nameless[inputs.sh_offset + 16], 0xff, 4);
  EXPECT_EQ(nullptr, read_base(nameless));
  korvo::testing::write_file(this->path("prog"), nameless);
  set_mtime(this->path("main.o"), 100);
  r = this->run(this->link_args("--incremental"));
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
	    r.err.find(prefix + "corrupt incremental data")) << r.err;

  // The globals' names past the end of .strtab: an unchanged object's
  // symbols could not be found again.
  std::string unnamed = good;
  {
    const Shdr_info& st = out.by_name[".symtab"].second;
    const uint64_t first = elfcpp::Shdr<64, false>(
	reinterpret_cast<const unsigned char*>(good.data())
	+ elfcpp::Ehdr<64, false>(reinterpret_cast<const unsigned char*>(
	      good.data())).get_e_shoff()
	+ 64 * out.by_name[".symtab"].first).get_sh_info();
    for (uint64_t k = first; k < st.sh_size / 24; ++k)
      memset(&unnamed[st.sh_offset + 24 * k], 0x7f, 4);
  }
  EXPECT_EQ(nullptr, read_base(unnamed));

  // Under --incremental-update a corrupt base stops the link with 2.
  korvo::testing::write_file(this->path("prog"), damaged[0]);
  r = this->run(this->link_args("--incremental-update"));
  EXPECT_EQ(2, r.status) << r.err;
}

// --incremental-changed, --incremental-unchanged and vanished files,
// checked in a child with this link's options.
TEST_F(Incremental_test, DispositionsDecideWhetherAFileChanged)
{
  this->make_inputs();
  ASSERT_EQ(0, this->run(this->link_args("--incremental-full")).status);
  const std::string image = korvo::testing::read_file(this->path("prog"));
  const std::string dir = this->dir_.path();

  auto decide = [&](std::vector<std::string> words,
		    std::vector<bool> expect_changed) {
    EXPECT_EXIT(([&] {
		   if (chdir(dir.c_str()) != 0)
		     exit(4);
		   std::vector<const char*> argv = {"varn"};
		   for (const std::string& w : words)
		     argv.push_back(w.c_str());
		   Command_line* cmdline = new Command_line();
		   cmdline->process(argv.size() - 1, argv.data() + 1);
		   set_parameters_options(&cmdline->options());
		   Incremental_inputs inputs;
		   inputs.report_command_line(argv.size(), argv.data());
		   Incremental_binary* b = read_incremental_binary(
		       NULL,
		       reinterpret_cast<const unsigned char*>(image.data()),
		       image.size());
		   if (b == NULL || !b->check_inputs(*cmdline, &inputs))
		     exit(5);
		   const Reader64& in
		     = dynamic_cast<Base64*>(b)->inputs_reader();
		   const char* names[] = {"main.o", "b.o", "./s.o"};
		   for (int k = 0; k < 3; ++k)
		     {
		       int i = entry_named(in, names[k]);
		       if (i < 0 || b->file_has_changed(i) != expect_changed[k])
			 exit(10 + k);
		     }
		   exit(0);
		 }()),
		::testing::ExitedWithCode(0), "");
  };

  // Untouched: nothing changed.
  decide(this->link_args("--incremental"), {false, false, false});
  // A newer object changed; one given after --incremental-unchanged did
  // not, and one after --incremental-changed did.
  set_mtime(this->path("main.o"), 100);
  decide(this->link_args("--incremental"), {true, false, false});
  std::vector<std::string> w = this->link_args("--incremental");
  w.insert(w.begin() + 3, "--incremental-unchanged");
  w.insert(w.begin() + 5, "--incremental-changed");
  w.insert(w.begin() + 7, "--incremental-unknown");
  decide(w, {false, true, false});
  // A vanished file changed.
  ASSERT_EQ(0, unlink(this->path("b.o").c_str()));
  decide(this->link_args("--incremental"), {true, true, false});
  // A script's input takes the script's own disposition.
  set_mtime(this->path("s.o"), 100);
  decide(this->link_args("--incremental"), {true, true, true});
  w = this->link_args("--incremental");
  w.insert(w.end() - 1, "--incremental-unchanged");
  decide(w, {true, true, false});
}

// A shared library input: its soname and its symbol words.
TEST_F(Incremental_test, SharedLibraryIsRecorded)
{
  const char* const libc = "/lib/x86_64-linux-gnu/libc.so.6";
  if (access(libc, R_OK) != 0)
    GTEST_SKIP() << "no " << libc;
  this->object("hi", varn_test::hi_source, {"-O1", "-fno-pic"});
  Result r = this->run({"--incremental-full", "-o", "prog", "hi.o", libc,
			"--dynamic-linker", "/lib64/ld-linux-x86-64.so.2"});
  ASSERT_EQ(0, r.status) << r.err;
  Result run = korvo::testing::run_program(this->path("prog"), {});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("hi\n", run.out);

  const std::string image = korvo::testing::read_file(this->path("prog"));
  std::unique_ptr<Incremental_binary> base = read_base(image);
  Base64* b = dynamic_cast<Base64*>(base.get());
  ASSERT_NE(nullptr, b);
  ASSERT_TRUE(b->has_incremental_info());
  const Reader64& in = b->inputs_reader();
  int i = entry_named(in, libc);
  ASSERT_GE(i, 0);
  Reader64::Incremental_input_entry_reader e = in.input_file(i);
  EXPECT_EQ(INCREMENTAL_INPUT_SHARED_LIBRARY, e.type());
  EXPECT_EQ(2U, e.arg_serial());
  EXPECT_STREQ("libc.so.6", e.get_soname());
  EXPECT_EQ(mtime_of(libc).seconds, e.get_mtime().seconds);
  for (unsigned int j = 0; j < e.get_global_symbol_count(); ++j)
    {
      bool is_def, is_copy;
      unsigned int index = e.get_output_symbol_index(j, &is_def, &is_copy);
      EXPECT_LT(index, b->main_symtab_count());
      EXPECT_FALSE(is_copy);
    }
  EXPECT_EQ(0U, e.get_info_offset() % 8);
}

// A C library program that calls into libc.so.6 through the PLT and
// reaches a variable through the GOT: every GOT entry and the PLT entry
// read back with their owning symbols.
TEST_F(Incremental_test, GotAndPltOwnersOfADynamicProgram)
{
  const char* const libc = "/lib/x86_64-linux-gnu/libc.so.6";
  if (access(libc, R_OK) != 0)
    GTEST_SKIP() << "no " << libc;
  this->object("dyn", "#include <stdio.h>\n"
		      "extern char **environ;\n"
		      "int main(void)\n"
		      "{ puts(\"dyn\"); return environ != 0 ? 5 : 1; }\n",
	       {"-O1", "-fpic"});
  using varn_test::gcc_file_name;
  Result r = this->run({"--incremental-full", "-o", "prog",
			"--dynamic-linker", "/lib64/ld-linux-x86-64.so.2",
			gcc_file_name("crt1.o"), gcc_file_name("crti.o"),
			gcc_file_name("crtbegin.o"), "dyn.o", libc,
			gcc_file_name("crtend.o"), gcc_file_name("crtn.o")});
  ASSERT_EQ(0, r.status) << r.err;
  Result run = korvo::testing::run_program(this->path("prog"), {});
  EXPECT_EQ(5, run.status) << run.err;
  EXPECT_EQ("dyn\n", run.out);

  const std::string image = korvo::testing::read_file(this->path("prog"));
  std::unique_ptr<Incremental_binary> base = read_base(image);
  Base64* b = dynamic_cast<Base64*>(base.get());
  ASSERT_NE(nullptr, b);
  ASSERT_TRUE(b->has_incremental_info());
  Elf_sections out = read_sections(this->path("prog"));
  ASSERT_TRUE(out.by_name.count(".got"));
  ASSERT_TRUE(out.by_name.count(".plt"));
  std::map<size_t, std::string> names;
  for (const auto& s : out.symbols)
    names[s.second] = s.first;

  // One owner for each 8-byte GOT entry, all global symbols here.
  const auto& gp = b->got_plt_reader();
  const unsigned int got_count = gp.get_got_entry_count();
  EXPECT_EQ(out.by_name[".got"].second.sh_size / 8, got_count);
  std::map<std::string, unsigned int> got_owner;
  for (unsigned int i = 0; i < got_count; ++i)
    {
      EXPECT_EQ(0U, gp.get_got_type(i)) << i;
      EXPECT_EQ(0U, gp.get_got_input_index(i)) << i;
      ASSERT_TRUE(names.count(gp.get_got_symndx(i))) << i;
      got_owner[names[gp.get_got_symndx(i)]] = i;
    }
  EXPECT_TRUE(got_owner.count("environ"));
  EXPECT_TRUE(got_owner.count("__libc_start_main"));

  // The PLT's one entry, after the reserved first one, belongs to puts.
  ASSERT_EQ(1U, gp.get_plt_entry_count());
  EXPECT_EQ(2U * 16U, out.by_name[".plt"].second.sh_size);
  ASSERT_TRUE(out.symbols.count("puts"));
  EXPECT_EQ(out.symbols["puts"], gp.get_plt_desc(0));
  EXPECT_EQ(8U + ((got_count + 3) & ~3U) + 8U * got_count + 4U,
	    out.by_name[".gnu_incremental_got_plt"].second.sh_size);
}

// x32 keeps 8-byte GOT words under 4-byte addresses: the record numbers
// them as the back end does, for a program with undefined references
// linked anyway and for a shared library, which an update then patches
// in place.
TEST_F(Incremental_test, X32RecordCountsEightByteGotWords)
{
  const std::vector<std::string> x32 = {"-O1", "-mx32", "-fPIC"};
  this->object("x", "extern int ext;\n"
	       "extern int efun(int);\n"
	       "__thread int tv = 2;\n"
	       "int g = 3;\n"
	       "int get(void) { return g + ext + tv; }\n"
	       "int call(void) { return get() + efun(1); }\n", x32);
  this->object("y", "int ext = 4; int efun(int x) { return x + 1; }\n",
	       x32);
  Result r = this->run({"--incremental-full", "--noinhibit-exec", "-o",
			"prog", "x.o"});
  EXPECT_EQ(std::string::npos, r.err.find("internal error")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("undefined reference to 'ext'"))
    << r.err;

  // Every GOT word of the record is one of the output's, and the words
  // of the symbols name them.
  auto check_record = [&](const std::string& out, bool shared) {
    SCOPED_TRACE(out);
    const std::string image = korvo::testing::read_file(this->path(out));
    std::unique_ptr<Incremental_binary> base = read_base(image);
    auto* b = dynamic_cast<Sized_incremental_binary<32, false>*>(base.get());
    ASSERT_NE(nullptr, b);
    ASSERT_TRUE(b->has_incremental_info());
    varn_test::Host_image img(this->path(out));
    ASSERT_FALSE(img.is64);
    const varn_test::Host_section& symtab = img.sections[".symtab"];
    const uint64_t names = img.sections[".strtab"].offset;
    auto symbol_name = [&](unsigned int ndx) -> std::string {
      if (ndx == 0 || ndx >= symtab.size / 16)
	return "";
      return img.data.c_str() + names + img.get(symtab.offset + 16 * ndx, 4);
    };
    const auto& gp = b->got_plt_reader();
    const unsigned int got_count = gp.get_got_entry_count();
    EXPECT_EQ(img.sections[".got"].size / 8, got_count);
    std::set<std::string> owners;
    for (unsigned int i = 0; i < got_count; ++i)
      if (gp.get_got_type(i) != 0xff && (gp.get_got_type(i) & 0x80) == 0)
	owners.insert(symbol_name(gp.get_got_symndx(i)));
    EXPECT_TRUE(owners.count("ext")) << out;
    // A program's own thread-local variable takes no GOT word.
    EXPECT_EQ(shared, owners.count("tv") == 1) << out;
  };
  check_record("prog", false);

  const std::vector<std::string> lib = {"-shared", "-o", "libx.so", "x.o",
					"y.o"};
  std::vector<std::string> args = lib;
  args.insert(args.begin(), "--incremental-full");
  r = this->run(args);
  ASSERT_EQ(0, r.status) << r.err;
  check_record("libx.so", true);
  const uint64_t got_size
    = varn_test::Host_image(this->path("libx.so")).sections[".got"].size;
  this->object("y", "int ext = 4; int efun(int x) { return x + 2; }\n",
	       x32);
  args = lib;
  args.insert(args.begin(), "--incremental");
  r = this->run(args);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("linking with --incremental-full"))
    << r.err;
  check_record("libx.so", true);
  EXPECT_EQ(got_size, varn_test::Host_image(this->path("libx.so"))
	    .sections[".got"].size);
}

// Korvo has no GOT and PLT counts to record: the link warns and is an
// ordinary one, byte for byte.
TEST_F(Incremental_test, KorvoLinksWithoutRecord)
{
  const char* const object =
    "class 32\ndata msb\nmachine 48875\nrelkind rel\n"
    "section .text progbits flags=ax align=4 hex=00000000\n"
    "symbol _start section=.text type=func\n";
  korvo_test::write_elf_object(this->path("k.o"), object);
  Result plain = this->run({"-o", "plain", "k.o"});
  ASSERT_EQ(0, plain.status) << plain.err;
  for (const char* mode : {"--incremental", "--incremental-full"})
    {
      Result r = this->run({mode, "-o", "inc", "k.o"});
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ(1, varn_test::count_of(
		       r.err, "ignoring incremental linking for this target"))
	<< r.err;
      EXPECT_EQ(korvo::testing::read_file(this->path("plain")),
		korvo::testing::read_file(this->path("inc"))) << mode;
    }
  // Once more over the previous output.
  Result r = this->run({"--incremental", "-o", "inc", "k.o"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("cannot perform")) << r.err;
}

TEST(Incremental_inputs, RecordedCommandLine)
{
  Incremental_inputs inputs;
  const char* argv[] = {"varn", "--incremental-full", "-o", "it's",
			"--incremental-base", "old", "--debug=files",
			"--incremental-patch=10", "--debug", "incremental",
			"--incremental-base=other", "--incremental-unchanged",
			"a.o", "--incremental-startup-unchanged"};
  inputs.report_command_line(sizeof argv / sizeof argv[0], argv);
  EXPECT_EQ("varn '-o' 'it'\"'\"'s' 'a.o'", inputs.command_line());
}

// Block sizes and alignment on a hand-made 32-bit big-endian record: an
// object without sections or symbols, an empty archive and an empty
// script.
TEST(Incremental_inputs_reader, EntryAndBlockSizes)
{
  EXPECT_EQ(16U, (Incremental_inputs_reader<32, true>::input_section_entry_size));
  EXPECT_EQ(24U, (Incremental_inputs_reader<64, false>::input_section_entry_size));
  EXPECT_EQ(16U, (Incremental_relocs_reader<32, false>::reloc_size));
  EXPECT_EQ(24U, (Incremental_relocs_reader<64, true>::reloc_size));
  EXPECT_EQ(16U, Incremental_inputs::relocs_entsize(32));
  EXPECT_EQ(24U, Incremental_inputs::relocs_entsize(64));

  // Header, three entries, then blocks at 88 (object, 32 bytes), 120
  // (archive, 8 bytes) and 128 (script, 4 bytes and a pad word).
  std::string sec(136, '\0');
  unsigned char* p = reinterpret_cast<unsigned char*>(&sec[0]);
  typedef elfcpp::Swap<32, true> W;
  W::writeval(p, 2);
  W::writeval(p + 4, 3);
  const unsigned int infos[] = {88, 120, 128};
  const unsigned int types[] = {1, 3, 5};
  for (int i = 0; i < 3; ++i)
    {
      W::writeval(p + 16 + 24 * i + 4, infos[i]);
      elfcpp::Swap<16, true>::writeval(p + 16 + 24 * i + 20, types[i]);
    }
  std::string got_plt(8, '\0');
  const unsigned char* gp = reinterpret_cast<const unsigned char*>(
      got_plt.data());
  EXPECT_TRUE((check_incremental_data<32, true>(p, sec.size(), 0, 0, gp, 8,
						 0)));
  Incremental_inputs_reader<32, true> r(p, sec.size(),
					reinterpret_cast<const unsigned char*>(""), 1);
  EXPECT_EQ(0U, r.input_file(0).get_input_section_count());
  EXPECT_EQ(0U, r.input_file(1).get_member_count());
  EXPECT_EQ(0U, r.input_file(2).get_object_count());
  // One byte less and the object's block runs past... no: the script's
  // block runs past the section.
  EXPECT_FALSE((check_incremental_data<32, true>(p, 131, 0, 0, gp, 8, 0)));
  // A type outside 1 to 5.
  elfcpp::Swap<16, true>::writeval(p + 16 + 20, 6);
  EXPECT_FALSE((check_incremental_data<32, true>(p, sec.size(), 0, 0, gp, 8,
						  0)));
  // A GOT/PLT section shorter than its counts.
  elfcpp::Swap<16, true>::writeval(p + 16 + 20, 1);
  W::writeval(reinterpret_cast<unsigned char*>(&got_plt[0]), 1);
  EXPECT_FALSE((check_incremental_data<32, true>(p, sec.size(), 0, 0, gp, 8,
						  0)));
}

// The links of the global-symbol chains on a hand-made record of three
// objects of two symbols each, whose blocks lie in reverse entry order:
// a link must name the start of a symbol entry, of any input, recorded
// at a lower offset than the entry that holds it.
TEST(Incremental_inputs_reader, SymbolChainLinks)
{
  typedef elfcpp::Swap<32, true> W;
  // Header and three entries (16 + 72), then the blocks of objects 2, 1
  // and 0, each 32 bytes of counts and two 20-byte symbol entries, and
  // room for a moved block.
  const unsigned int block[] = {232, 160, 88};
  auto gsym = [&](int obj, int j) { return block[obj] + 32 + 20 * j; };
  struct Case
  {
    const char* what;
    int obj, sym;
    unsigned int next;
    unsigned int info1;
    bool ok;
  };
  const Case cases[] = {
    {"no links", 0, 0, 0, 160, true},
    {"to an earlier object's entry", 0, 1, gsym(2, 0), 160, true},
    {"to an entry of its own object", 1, 1, gsym(1, 0), 160, true},
    {"to itself", 1, 1, gsym(1, 1), 160, false},
    {"to a later entry", 2, 0, gsym(0, 1), 160, false},
    {"into the middle of an entry", 0, 0, gsym(1, 0) + 4, 160, false},
    {"to an object's counts", 0, 0, block[1], 160, false},
    {"to an input entry", 0, 0, 16, 160, false},
    {"past the last symbol of an object", 0, 0, gsym(1, 2), 160, false},
    // Object 1's block moved to end inside object 2's symbols, its own
    // symbols over the end of object 2's.
    {"blocks that overlap", 0, 0, 0, 248, false},
  };
  for (const Case& c : cases)
    {
      std::string sec(320, '\0');
      unsigned char* p = reinterpret_cast<unsigned char*>(&sec[0]);
      W::writeval(p, 2);
      W::writeval(p + 4, 3);
      for (int i = 0; i < 3; ++i)
	{
	  const unsigned int info = i == 1 ? c.info1 : block[i];
	  W::writeval(p + 16 + 24 * i + 4, info);
	  elfcpp::Swap<16, true>::writeval(p + 16 + 24 * i + 20, 1);
	  W::writeval(p + info + 4, 2);
	  for (int j = 0; j < 2; ++j)
	    W::writeval(p + info + 32 + 20 * j, -1U);
	}
      W::writeval(p + gsym(c.obj, c.sym) + 8, c.next);
      const std::string got_plt(8, '\0');
      EXPECT_EQ(c.ok, (check_incremental_data<32, true>(
			  p, sec.size(), 0, 0,
			  reinterpret_cast<const unsigned char*>(got_plt.data()),
			  8, 0)))
	<< c.what;
    }
}

} // End anonymous namespace.
