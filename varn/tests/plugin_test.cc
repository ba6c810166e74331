// Linker plugins end to end: our test plugins (claiming, section
// callbacks, no entry point) and the host compiler's link-time
// optimisation plugin, loaded by the varn program.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvo-run.h"
#include "link_helpers.h"
#include "program_fixture.h"

using namespace varn_test;
using Result = korvo::testing::run_result_t;

namespace
{

const std::string plugin_dir = VARN_TEST_PLUGIN_DIR;
const std::string claim_plugin = plugin_dir + "/claim-plugin.so";
const std::string section_plugin = plugin_dir + "/section-plugin.so";
const std::string no_onload_plugin = plugin_dir + "/no-onload-plugin.so";

const std::vector<std::string> freestanding = {
  "-O1", "-ffreestanding", "-fno-pic", "-fno-asynchronous-unwind-tables",
  "-fno-stack-protector"
};

// _start exits with the value of helper().
const char* const start_source =
  "extern int helper(void);\n"
  "void _start(void)\n"
  "{\n"
  "  __asm__ volatile(\"syscall\" : : \"a\"(60L), \"D\"((long) helper())\n"
  "                   : \"rcx\", \"r11\", \"memory\");\n"
  "  for (;;) ;\n"
  "}\n";

// The values of the symbols of the 64-bit little-endian ELF file PATH.
std::map<std::string, uint64_t>
symbol_values(const std::string& path)
{
  std::map<std::string, uint64_t> values;
  std::string f = korvo::testing::read_file(path);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(f.data());
  auto in = [&](uint64_t off, uint64_t len) {
    return off <= f.size() && len <= f.size() - off;
  };
  const int shdr_size = elfcpp::Elf_sizes<64>::shdr_size;
  const int sym_size = elfcpp::Elf_sizes<64>::sym_size;
  if (!in(0, elfcpp::Elf_sizes<64>::ehdr_size))
    return values;
  elfcpp::Ehdr<64, false> eh(p);
  for (unsigned i = 0; i < eh.get_e_shnum(); ++i)
    {
      if (!in(eh.get_e_shoff() + i * shdr_size, shdr_size))
	return values;
      elfcpp::Shdr<64, false> sh(p + eh.get_e_shoff() + i * shdr_size);
      if (sh.get_sh_type() != elfcpp::SHT_SYMTAB
	  || sh.get_sh_link() >= eh.get_e_shnum())
	continue;
      elfcpp::Shdr<64, false> str(p + eh.get_e_shoff()
				  + sh.get_sh_link() * shdr_size);
      for (uint64_t off = sym_size; off < sh.get_sh_size(); off += sym_size)
	{
	  if (!in(sh.get_sh_offset() + off, sym_size))
	    break;
	  elfcpp::Sym<64, false> sym(p + sh.get_sh_offset() + off);
	  uint64_t name = str.get_sh_offset() + sym.get_st_name();
	  if (sym.get_st_name() == 0 || !in(name, 1))
	    continue;
	  values[f.c_str() + name] = sym.get_st_value();
	}
    }
  return values;
}

// The address and size of each named section of the 64-bit
// little-endian ELF file PATH.
std::map<std::string, std::pair<uint64_t, uint64_t> >
section_ranges(const std::string& path)
{
  std::map<std::string, std::pair<uint64_t, uint64_t> > ranges;
  std::string f = korvo::testing::read_file(path);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(f.data());
  const int shdr_size = elfcpp::Elf_sizes<64>::shdr_size;
  if (f.size() < static_cast<size_t>(elfcpp::Elf_sizes<64>::ehdr_size))
    return ranges;
  elfcpp::Ehdr<64, false> eh(p);
  const uint64_t shoff = eh.get_e_shoff();
  const unsigned shnum = eh.get_e_shnum();
  if (shoff > f.size() || shnum * shdr_size > f.size() - shoff
      || eh.get_e_shstrndx() >= shnum)
    return ranges;
  elfcpp::Shdr<64, false> names(p + shoff + eh.get_e_shstrndx() * shdr_size);
  for (unsigned i = 1; i < shnum; ++i)
    {
      elfcpp::Shdr<64, false> sh(p + shoff + i * shdr_size);
      uint64_t name = names.get_sh_offset() + sh.get_sh_name();
      if (name < f.size())
	ranges[f.c_str() + name] = std::make_pair(sh.get_sh_addr(),
						  sh.get_sh_size());
    }
  return ranges;
}

class Plugin_test : public Varn_program_test
{
 protected:
  Plugin_test()
    : Varn_program_test("varn-plugin")
  { }

  // Whether the host compiler has its link-time optimisation plugin.
  static bool
  have_lto_plugin()
  {
    Result where = korvo::testing::run_program(
      "/usr/bin/gcc", {"-print-file-name=liblto_plugin.so"});
    std::string lto_plugin = where.out.substr(0, where.out.find('\n'));
    struct stat st;
    return !lto_plugin.empty() && lto_plugin[0] == '/'
	   && stat(lto_plugin.c_str(), &st) == 0;
  }

  // Compiles a freestanding object NAME.o.
  void
  compile(const std::string& name, const std::string& source,
	  const std::vector<std::string>& extra = {})
  {
    std::vector<std::string> flags = freestanding;
    flags.insert(flags.end(), extra.begin(), extra.end());
    this->object(name, source, flags);
  }

  // Writes a file the claim plugin claims, with symbol lines LINES.
  void
  plug(const std::string& name, const std::string& lines)
  { this->dir_.write(name, "PLUGSRC\n" + lines); }

  // Runs varn with the claim plugin, its options OPTS (a report file is
  // always asked for) and then ARGS.
  Result
  with_claim(const std::vector<std::string>& opts,
	     const std::vector<std::string>& args)
  {
    std::vector<std::string> a = {"--plugin", claim_plugin,
				  "--plugin-opt", "report=report"};
    for (const std::string& o : opts)
      {
	a.push_back("--plugin-opt");
	a.push_back(o);
      }
    a.insert(a.end(), args.begin(), args.end());
    return this->run(a);
  }

  std::string
  report()
  { return korvo::testing::read_file(this->path("report")); }

  // The lines of the report that start with PREFIX.
  std::vector<std::string>
  report_lines(const std::string& prefix)
  {
    std::vector<std::string> lines;
    std::string text = this->report();
    size_t pos = 0;
    while (pos < text.size())
      {
	size_t nl = text.find('\n', pos);
	std::string line = text.substr(pos, nl - pos);
	if (line.compare(0, prefix.size(), prefix) == 0)
	  lines.push_back(line);
	pos = nl == std::string::npos ? text.size() : nl + 1;
      }
    return lines;
  }

  int
  run_output(const std::string& name)
  { return korvo::testing::run_program(this->path(name), {}).status; }

  bool
  exists(const std::string& name)
  {
    struct stat st;
    return stat(this->path(name).c_str(), &st) == 0;
  }
};

// The transfer vector: version, linker version, output kind, output name
// and the options in order, n + 26 entries.
TEST_F(Plugin_test, TransferVector)
{
  this->compile("start", start_source);
  this->compile("helper", "int helper(void) { return 42; }\n");
  Result r = this->with_claim({"first", "second"},
			      {"-o", "prog", "start.o", "helper.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("tv 1 1\ntv 2 111\ntv 3 1\ntv 15 prog\ntv 4 report=report\n"
	    "tv 4 first\ntv 4 second\ntv entries 29\n"
	    "get_input_file past the end: 2\ncleanup\n",
	    this->report());
  EXPECT_EQ(42, this->run_output("prog"));

  struct Case
  {
    std::vector<std::string> flags;
    const char* line;
  };
  const Case cases[] = {
    { {"-shared"}, "tv 3 2" },
    { {"-pie"}, "tv 3 3" },
    // -r with -shared or -pie is refused before plugins load.
    { {"-r"}, "tv 3 0" },
  };
  for (const Case& c : cases)
    {
      unlink(this->path("report").c_str());
      std::vector<std::string> args = c.flags;
      args.insert(args.end(), {"-o", "out", "start.o", "helper.o"});
      this->with_claim({}, args);
      std::vector<std::string> lines = this->report_lines("tv 3 ");
      ASSERT_EQ(1u, lines.size()) << c.flags[0];
      EXPECT_EQ(c.line, lines[0]) << c.flags[0];
    }
}

// The hook, then the rescan only when a file was added, then the finish.
TEST_F(Plugin_test, TaskChain)
{
  this->compile("start", start_source);
  this->compile("helper", "int helper(void) { return 42; }\n");
  this->plug("a.plug", "def _start\n");
  auto plugin_tasks = [](const std::string& err) {
    std::string tasks;
    const std::string mark = "running   task Plugin_";
    for (size_t p = err.find(mark); p != std::string::npos;
	 p = err.find(mark, p + 1))
      tasks += err.substr(p + mark.size() - 7,
			  err.find('\n', p) - p - mark.size() + 7) + " ";
    return tasks;
  };
  Result r = this->with_claim({"add=start.o"},
			      {"--debug=task", "-o", "prog", "a.plug",
			       "helper.o"});
  ASSERT_EQ(0, r.status);
  EXPECT_EQ("Plugin_hook Plugin_rescan Plugin_finish ",
	    plugin_tasks(r.err));
  r = this->with_claim({}, {"--debug=task", "-o", "prog", "start.o",
			    "helper.o"});
  ASSERT_EQ(0, r.status);
  EXPECT_EQ("Plugin_hook Plugin_finish ", plugin_tasks(r.err));
}

// Libraries that cannot be loaded or have no entry point are counted
// errors; the link goes on without them.
TEST_F(Plugin_test, LoadFailures)
{
  this->compile("start", start_source);
  this->compile("helper", "int helper(void) { return 42; }\n");
  Result r = this->run({"--plugin", no_onload_plugin, "-o", "prog",
			"start.o", "helper.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("varn: error: " + no_onload_plugin
	    + ": could not find onload entry point\n", r.err);

  r = this->run({"--plugin", this->path("none.so"), "-o", "prog",
		 "start.o", "helper.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(0u, r.err.find("varn: error: " + this->path("none.so")
			   + ": could not load plugin library: "))
    << r.err;
  EXPECT_EQ(1, count_of(r.err, "\n"));

  r = this->run({"--plugin-opt", "x", "start.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("varn: fatal error: --plugin-opt requires --plugin.\n", r.err);
}

// A claimed file stands in for its replacement: the plugin learns how
// its symbols were resolved, adds the real object, and the program runs.
TEST_F(Plugin_test, ClaimResolveAndReplace)
{
  this->compile("start", start_source);
  this->compile("helper", "int helper(void) { return 42; }\n");
  this->plug("a.plug", "def _start\nundef helper\ndef unused\n"
	     "weakdef wd hidden\ncommon buf 64\n");
  Result r = this->with_claim({"add=start.o"},
			      {"-o", "prog", "a.plug", "helper.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(42, this->run_output("prog"));
  std::string rep = this->report();
  EXPECT_NE(std::string::npos,
	    rep.find("claim a.plug@0 handle 0\nadd_symbols: 0\n"
		     "get_symbols a.plug@0: 0\n"
		     "  _start PREVAILING_DEF\n"
		     "  helper RESOLVED_EXEC\n"
		     "  unused PREVAILING_DEF_IRONLY\n"
		     "  wd PREVAILING_DEF_IRONLY\n"
		     "  buf PREVAILING_DEF_IRONLY\n"
		     "get_symbols too many: 1\n"
		     "get_input_file: 0 offset 0 size "))
    << rep;
  EXPECT_NE(std::string::npos,
	    rep.find("get_input_file past the end: 2\n"
		     "add_input_file start.o: 0\ncleanup\n"))
    << rep;
  EXPECT_EQ(1, count_of(rep, "cleanup"));

  // helper.o came after a claim: its sections waited for the replacement
  // and follow start.o's.
  std::map<std::string, uint64_t> v = symbol_values(this->path("prog"));
  ASSERT_TRUE(v.count("_start") && v.count("helper"));
  EXPECT_LT(v["_start"], v["helper"]);
  r = this->run({"-o", "plain", "helper.o", "start.o"});
  ASSERT_EQ(0, r.status) << r.err;
  v = symbol_values(this->path("plain"));
  EXPECT_GT(v["_start"], v["helper"]);
}

// The prevailing decisions: -u and references from real objects keep a
// definition; --export-dynamic exports it (version 2 says so); a plugin
// reference resolved by another plugin object or a real object.
TEST_F(Plugin_test, ResolutionReport)
{
  this->compile("start", start_source);
  this->compile("user", "extern int used_by_elf(void);\n"
		"int helper(void) { return used_by_elf() - 1; }\n");
  this->plug("a.plug", "def _start\ndef used_by_elf\ndef by_u\n"
	     "def exported\ndef hid hidden\nundef other_ir\n");
  this->plug("b.plug", "def other_ir\nundef helper\n");
  struct Case
  {
    std::vector<std::string> opts;
    std::vector<std::string> flags;
    const char* expected_a;
    const char* expected_b;
  };
  const Case cases[] = {
    { {}, {"-u", "by_u"},
      "  _start PREVAILING_DEF\n  used_by_elf PREVAILING_DEF\n"
      "  by_u PREVAILING_DEF\n  exported PREVAILING_DEF_IRONLY\n"
      "  hid PREVAILING_DEF_IRONLY\n  other_ir RESOLVED_IR\n",
      "  other_ir PREVAILING_DEF_IRONLY\n  helper RESOLVED_EXEC\n" },
    { {"v2"}, {"--export-dynamic"},
      "  _start PREVAILING_DEF\n  used_by_elf PREVAILING_DEF\n"
      "  by_u PREVAILING_DEF_IRONLY_EXP\n"
      "  exported PREVAILING_DEF_IRONLY_EXP\n"
      "  hid PREVAILING_DEF_IRONLY\n  other_ir RESOLVED_IR\n",
      "  other_ir PREVAILING_DEF_IRONLY_EXP\n  helper RESOLVED_EXEC\n" },
    { {}, {"--export-dynamic"},
      "  _start PREVAILING_DEF\n  used_by_elf PREVAILING_DEF\n"
      "  by_u PREVAILING_DEF\n  exported PREVAILING_DEF\n"
      "  hid PREVAILING_DEF_IRONLY\n  other_ir RESOLVED_IR\n",
      "  other_ir PREVAILING_DEF\n  helper RESOLVED_EXEC\n" },
  };
  for (const Case& c : cases)
    {
      unlink(this->path("report").c_str());
      std::vector<std::string> args = c.flags;
      args.insert(args.end(), {"-o", "prog", "a.plug", "b.plug", "user.o"});
      this->with_claim(c.opts, args);
      std::string rep = this->report();
      EXPECT_NE(std::string::npos,
		rep.find(std::string("get_symbols a.plug@0: 0\n")
			 + c.expected_a))
	<< rep;
      EXPECT_NE(std::string::npos,
		rep.find(std::string("get_symbols b.plug@0: 0\n")
			 + c.expected_b))
	<< rep;
    }
}

// Claimed archive members are claimed when included; a claimed library
// member never included reports every symbol as preempted.  COMDAT keys
// keep the first object's definitions only.
TEST_F(Plugin_test, ArchiveMembersAndComdat)
{
  this->compile("start", start_source);
  this->compile("helper", "int helper(void) { return 42; }\n");
  write_archive(this->path("libp.a"),
		{ {"m.plug/", "PLUGSRC\ndef never_needed\n", {"never_needed"}},
		  {"n.plug/", "PLUGSRC\ndef needed\n", {"needed"}} });
  this->plug("a.plug", "def _start\nundef needed\n"
	     "def k1 comdat=grp\ncommon c1 16\n");
  this->plug("b.plug", "def k1 comdat=grp\ndef k2 comdat=grp\n");
  this->plug("unused.plug", "def u1\nweakdef u2\n");
  Result r = this->with_claim({"add=start.o"},
			      {"-o", "prog", "a.plug", "b.plug", "libp.a",
			       "--start-lib", "unused.plug", "--end-lib",
			       "helper.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(42, this->run_output("prog"));
  std::string rep = this->report();
  EXPECT_NE(std::string::npos,
	    rep.find("  k1 PREVAILING_DEF_IRONLY\n  c1 PREVAILING_DEF_IRONLY\n"))
    << rep;
  // The second copy of the group is only a reference.
  EXPECT_NE(std::string::npos,
	    rep.find("get_symbols b.plug@0: 0\n  k1 PREEMPTED_IR\n"
		     "  k2 UNDEF\n"))
    << rep;
  EXPECT_NE(std::string::npos,
	    rep.find("get_symbols unused.plug@0: 0\n  u1 PREEMPTED_REG\n"
		     "  u2 PREEMPTED_REG\n"))
    << rep;
  // The member at its offset in the archive; only "needed" was included.
  std::vector<std::string> claims = this->report_lines("claim ");
  ASSERT_EQ(4u, claims.size()) << rep;
  EXPECT_EQ("claim libp.a@", claims[2].substr(0, 13)) << claims[2];
  EXPECT_NE("claim libp.a@0", claims[2].substr(0, 14)) << claims[2];
  EXPECT_NE(std::string::npos, rep.find("  needed PREVAILING_DEF_IRONLY\n"))
    << rep;
  EXPECT_EQ(std::string::npos, rep.find("never_needed")) << rep;
}

// add_symbols refuses a second call, a handle other than the file being
// claimed and a nameless symbol; a claim without symbols is an object
// without symbols.
TEST_F(Plugin_test, AddSymbolsRefusals)
{
  this->compile("start", start_source);
  this->compile("helper", "int helper(void) { return 42; }\n");
  this->plug("a.plug", "def _start\n");
  Result r = this->with_claim({"twice", "foreign", "add=start.o"},
			      {"-o", "prog", "helper.o", "a.plug"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
	    this->report().find("claim a.plug@0 handle 1\n"
				"add_symbols foreign handle: 3\n"
				"add_symbols: 0\nadd_symbols again: 3\n"))
    << this->report();

  unlink(this->path("report").c_str());
  r = this->with_claim({"nosyms", "add=start.o"},
		       {"-o", "prog", "a.plug", "helper.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
	    this->report().find("get_symbols a.plug@0: 1\n"))
    << this->report();
  EXPECT_EQ(42, this->run_output("prog"));

  unlink(this->path("report").c_str());
  this->plug("n.plug", "def _start\nnoname\n");
  r = this->with_claim({"add=start.o"}, {"-o", "prog", "n.plug", "helper.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("varn: error: n.plug: plugin symbol 1 has no name\n", r.err);
  EXPECT_NE(std::string::npos, this->report().find("add_symbols: 3\n"))
    << this->report();
}

// A claimed ELF object keeps its handle, which names the plugin object
// from then on: the section callbacks no longer take it.
TEST_F(Plugin_test, ClaimedElfObject)
{
  this->compile("start", start_source);
  this->compile("helper", "int helper(void) { return 42; }\n");
  this->compile("spare", "int spare(void) { return 1; }\n");
  Result r = this->with_claim({"elf=spare"},
			      {"-o", "prog", "start.o", "spare.o",
			       "helper.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(42, this->run_output("prog"));
  std::vector<std::string> lines = this->report_lines("claim-elf ");
  ASSERT_EQ(1u, lines.size()) << this->report();
  // Counted before the claim (start.o holds handle 0), refused after.
  EXPECT_EQ(0u, lines[0].find("claim-elf handle 1 count 0 ")) << lines[0];
  EXPECT_NE(std::string::npos, lines[0].find(" add 0 count 3 type 2"))
    << lines[0];
  EXPECT_EQ(0u, symbol_values(this->path("prog")).count("spare"));
}

// Symbols the added files leave undefined pull members from the archives
// saved since the first claim; with A1, B, A2 a symbol needed by B's
// member comes from A2, after A1.
TEST_F(Plugin_test, RescanSavedArchives)
{
  this->compile("start", start_source);
  this->compile("helper", "extern int y(void);\n"
		"int helper(void) { return y(); }\n");
  this->compile("by", "extern int z(void);\nint y(void) { return z(); }\n");
  this->compile("z1", "int z(void) { return 1; }\n");
  this->compile("z2", "int z(void) { return 2; }\n");
  auto bytes = [&](const char* name) {
    return korvo::testing::read_file(this->path(name));
  };
  write_archive(this->path("liba1.a"),
		{ {"helper.o/", bytes("helper.o"), {"helper"}},
		  {"z1.o/", bytes("z1.o"), {"z"}} });
  write_archive(this->path("libb.a"), { {"by.o/", bytes("by.o"), {"y"}} });
  write_archive(this->path("liba2.a"), { {"z2.o/", bytes("z2.o"), {"z"}} });
  this->plug("a.plug", "def _start\n");
  Result r = this->with_claim({"add=start.o"},
			      {"-o", "prog", "a.plug", "liba1.a", "libb.a",
			       "liba2.a"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(2, this->run_output("prog"));

  // Without a claim nothing is saved or rescanned: the plain order fails.
  r = this->run({"-o", "prog2", "liba1.a", "libb.a", "liba2.a", "start.o"});
  EXPECT_EQ(1, r.status);
}

// A library added by the plugin is searched in its extra directory; a
// file added in the replacement phase is never offered for claiming.
TEST_F(Plugin_test, AddedLibraryAndNoClaimOfAddedFiles)
{
  this->compile("start", start_source);
  this->compile("helper", "int helper(void) { return 7; }\n");
  mkdir(this->path("lib").c_str(), 0755);
  write_archive(this->path("lib/libhelp.a"),
		{ {"helper.o/", korvo::testing::read_file(this->path("helper.o")),
		   {"helper"}} });
  this->plug("a.plug", "def _start\n");
  this->plug("late.plug", "def late\n");
  Result r = this->with_claim({"add=start.o", "lib=help",
			       "libpath=" + this->path("lib"),
			       "add=late.plug"},
			      {"-o", "prog", "a.plug"});
  EXPECT_EQ(1, this->report_lines("claim ").size()) << this->report();
  EXPECT_NE(std::string::npos,
	    this->report().find("add_input_library help: 0\n"));
  // The added text file is read as a script and refused as such.
  EXPECT_NE(std::string::npos, r.err.find("late.plug")) << r.err;
}

// Messages: information without prefix and uncounted, warnings and
// errors counted; a fatal message ends the link, and the clean-up handler
// still runs once.
TEST_F(Plugin_test, MessagesAndCleanup)
{
  this->compile("start", start_source);
  this->compile("helper", "int helper(void) { return 42; }\n");
  Result r = this->with_claim({"msg=0:note", "msg=1:careful"},
			      {"-o", "prog", "start.o", "helper.o"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("note from plugin\nvarn: warning: careful from plugin\n", r.err);

  r = this->with_claim({"msg=2:broken"},
		       {"-o", "prog", "start.o", "helper.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("varn: error: broken from plugin\n", r.err);

  unlink(this->path("report").c_str());
  this->dir_.write("scratch", "x");
  this->plug("a.plug", "def _start\n");
  r = this->with_claim({"fatal-at-read", "remove=" + this->path("scratch")},
		       {"-o", "prog3", "a.plug", "helper.o"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("varn: fatal error: plugin gives up\n", r.err);
  EXPECT_EQ(1, count_of(this->report(), "cleanup\n"));
  EXPECT_FALSE(this->exists("scratch"));
  EXPECT_FALSE(this->exists("prog3"));
}

// The section callbacks during a claim, their refusals, and the order a
// plugin asks for.
TEST_F(Plugin_test, SectionCallbacksAndOrder)
{
  this->compile("start", start_source, {"-ffunction-sections"});
  this->compile("helper",
		"int f1(void) { return 1; }\nint f2(void) { return 2; }\n"
		"int f3(void) { return 3; }\nint helper(void) { return 42; }\n",
		{"-ffunction-sections"});
  Result r = this->run({"--plugin", section_plugin, "--plugin-opt",
			"report=report", "--plugin-opt", "order",
			"-o", "prog", "start.o", "helper.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(42, this->run_output("prog"));
  std::string rep = this->report();
  EXPECT_EQ(0u, rep.find("object start.o handle 0 sections ")) << rep;
  EXPECT_NE(std::string::npos, rep.find("  .text._start type 1 size ")) << rep;
  EXPECT_NE(std::string::npos, rep.find("  .text.f2 type 1 size ")) << rep;
  EXPECT_EQ(2, count_of(rep, "index past the count: type 3\n"));
  EXPECT_EQ(2, count_of(rep, "handle past the end: type 2\n"));
  EXPECT_EQ(2, count_of(rep, "handle past the end: count 3\n"));
  // The earlier object's file is no longer held: refused, not read.
  EXPECT_EQ(1, count_of(rep, "earlier object: name 2\n"));
  EXPECT_NE(std::string::npos,
	    rep.find("count outside the claim: 3\nempty order: 0\n"
		     "null order: 3\norder: 0\n"))
    << rep;

  // Reversed: helper, f3, f2, f1 in helper.o, then _start.
  std::map<std::string, uint64_t> v = symbol_values(this->path("prog"));
  ASSERT_TRUE(v.count("f1") && v.count("f3") && v.count("helper")
	      && v.count("_start"));
  EXPECT_LT(v["helper"], v["f3"]);
  EXPECT_LT(v["f3"], v["f2"]);
  EXPECT_LT(v["f2"], v["f1"]);
  EXPECT_LT(v["f1"], v["_start"]);

  // A section listed twice keeps its last position.
  r = this->run({"--plugin", section_plugin, "--plugin-opt", "order",
		 "--plugin-opt", "dup", "-o", "prog2", "start.o", "helper.o"});
  ASSERT_EQ(0, r.status) << r.err;
  v = symbol_values(this->path("prog2"));
  EXPECT_LT(v["f3"], v["f2"]);
  EXPECT_LT(v["f1"], v["_start"]);
  EXPECT_LT(v["_start"], v["helper"]);
}

// After a claim the sections of later objects wait for the replacement
// files; a segment of their own asked for meanwhile takes them.
TEST_F(Plugin_test, UniqueSegmentForDeferredSections)
{
  this->compile("start", start_source);
  this->compile("helper",
		"int f1(void) { return 1; }\nint helper(void) { return 42; }\n",
		{"-ffunction-sections"});
  this->plug("a.plug", "def _start\n");
  Result r = this->run({"--plugin", claim_plugin, "--plugin-opt",
			"add=start.o", "--plugin", section_plugin,
			"--plugin-opt", "report=report", "--plugin-opt",
			"segment=myseg", "-o", "prog", "a.plug", "helper.o"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, this->report().find("segment: 0\n"));
  EXPECT_EQ(42, this->run_output("prog"));
  std::map<std::string, std::pair<uint64_t, uint64_t> > sections =
    section_ranges(this->path("prog"));
  ASSERT_TRUE(sections.count("myseg"));
  std::map<std::string, uint64_t> v = symbol_values(this->path("prog"));
  ASSERT_TRUE(v.count("helper") && v.count("f1") && v.count("_start"));
  const std::pair<uint64_t, uint64_t>& seg = sections["myseg"];
  for (const char* name : {"helper", "f1"})
    {
      EXPECT_LE(seg.first, v[name]) << name;
      EXPECT_LT(v[name], seg.first + seg.second) << name;
    }
  EXPECT_FALSE(v["_start"] >= seg.first
	       && v["_start"] < seg.first + seg.second);
}

// The host compiler's link-time optimisation plugin claims -flto
// objects and gives back the objects it compiled; gcc drives varn as its
// linker.
TEST_F(Plugin_test, HostLtoPlugin)
{
  if (!this->have_lto_plugin())
    GTEST_SKIP() << "the host compiler has no LTO plugin";
  ASSERT_TRUE(this->make_ld_dir());
  this->dir_.write("start.c", start_source);
  this->dir_.write("helper.c", "static int k = 40;\n"
		   "int helper(void) { return k + 2; }\n");
  std::vector<std::string> args = freestanding;
  args.insert(args.end(), {"-B", this->path("ldbin"), "-flto", "-O2",
			   "-nostdlib", "-static", "-no-pie", "-Wl,-v",
			   this->path("start.c"), this->path("helper.c"),
			   "-o", this->path("prog")});
  Result r = korvo::testing::run_program("/usr/bin/gcc", args);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("varn")) << r.out;
  EXPECT_EQ(42, this->run_output("prog"));

  // The plugin's output replaced the claimed objects: no intermediate
  // code symbols in the program, the functions are real.
  std::map<std::string, uint64_t> v = symbol_values(this->path("prog"));
  EXPECT_EQ(0u, v.count("__gnu_lto_slim"));
  ASSERT_TRUE(v.count("_start"));
  EXPECT_NE(0u, v["_start"]);

  // An intermediate-code object as an archive member, claimed when the
  // index pulls it in.
  std::vector<std::string> cargs = freestanding;
  cargs.insert(cargs.end(), {"-flto", "-O2", "-c", this->path("helper.c"),
			     "-o", this->path("helper.o")});
  r = korvo::testing::run_program("/usr/bin/gcc", cargs);
  ASSERT_EQ(0, r.status) << r.err;
  write_archive(this->path("libhelp.a"),
		{ {"helper.o/", korvo::testing::read_file(this->path("helper.o")),
		   {"helper"}} });
  args = freestanding;
  args.insert(args.end(), {"-B", this->path("ldbin"), "-flto", "-O2",
			   "-nostdlib", "-static", "-no-pie",
			   this->path("start.c"), this->path("libhelp.a"),
			   "-o", this->path("prog2")});
  r = korvo::testing::run_program("/usr/bin/gcc", args);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(42, this->run_output("prog2"));
}

// gcc -flto -O2 a.c b.c with the host's C library: static, dynamic and
// position-independent programs run.  The plugin's objects are compiled
// from both sources together, so the helper is inlined or called.
TEST_F(Plugin_test, HostLtoPluginLinksLibcPrograms)
{
  if (!this->have_lto_plugin())
    GTEST_SKIP() << "the host compiler has no LTO plugin";
  ASSERT_TRUE(this->make_ld_dir());
  this->dir_.write("a.c", "#include <stdio.h>\n"
		   "extern int helper(int);\n"
		   "int main(void)\n"
		   "{ printf(\"lto %d\\n\", helper(40)); return 3; }\n");
  this->dir_.write("b.c", "static int k = 2;\n"
		   "int helper(int x) { return x + k; }\n");
  // libgcc is taken statically in the dynamic links: the driver's
  // default for the shared libgcc brackets it in state options.
  const std::vector<std::vector<std::string>> kinds = {
    {"-static"}, {"-no-pie", "-static-libgcc"}, {"-pie", "-static-libgcc"}
  };
  int n = 0;
  for (const std::vector<std::string>& kind : kinds)
    {
      const std::string out = "lto" + std::to_string(n++);
      std::vector<std::string> args = {"-B", this->path("ldbin"), "-flto",
				       "-O2", "-Wl,-v"};
      args.insert(args.end(), kind.begin(), kind.end());
      args.insert(args.end(), {this->path("a.c"), this->path("b.c"), "-o",
			       this->path(out)});
      Result r = korvo::testing::run_program("/usr/bin/gcc", args);
      ASSERT_EQ(0, r.status) << kind[0] << ": " << r.err;
      EXPECT_NE(std::string::npos, r.out.find("varn")) << r.out;
      Result run = korvo::testing::run_program(this->path(out), {});
      EXPECT_EQ(3, run.status) << kind[0] << ": " << run.err;
      EXPECT_EQ("lto 42\n", run.out) << kind[0];
      std::map<std::string, uint64_t> v = symbol_values(this->path(out));
      EXPECT_EQ(0u, v.count("__gnu_lto_slim")) << kind[0];
      EXPECT_NE(0u, v["main"]) << kind[0];
    }
}

} // End anonymous namespace.
