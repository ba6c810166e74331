// Command-line processing and option finalisation.

#include <sys/stat.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "varn.h"
#include "errors.h"
#include "parameters.h"
#include "options.h"
#include "options_helpers.h"

using namespace varn;
using namespace varn_test;

namespace
{

// A scratch directory removed at the end of the test.
class Scratch
{
 public:
  Scratch()
  {
    // mkdtemp replaces the trailing XXXXXX in place, so the template has to be a writable array; a
    // pointer to a string literal would not do.
    char tmpl[] = "/tmp/varn-cmdline-XXXXXX";
    this->dir_ = mkdtemp(tmpl);
  }

  ~Scratch()
  {
    // The single quotes keep the path one shell word. A failed removal is reported with
    // ADD_FAILURE, which records the failure without returning, because gtest's ASSERT macros
    // cannot be used in a destructor.
    std::string cmd = "rm -rf '" + this->dir_ + "'";
    if (system(cmd.c_str()) != 0)
      ADD_FAILURE() << "cannot remove " << this->dir_;
  }

  // Builds the name and creates nothing, so a test can also ask for a path that does not exist, as
  // RunTimePathOrJustSymbols does with "missing".
  std::string
  path(const std::string& name) const
  { return this->dir_ + "/" + name; }

  // The stream is a local, so it is flushed and closed when the method returns, before the caller
  // can hand the path to the parser. Binary mode keeps bytes such as "\r\n" exactly as given.
  std::string
  write(const std::string& name, const std::string& contents) const
  {
    std::ofstream f(this->path(name), std::ios::binary);
    f << contents;
    return this->path(name);
  }

  // The method hides the system call of the same name, hence the "::" in its body. Parents are not
  // created: "root" has to be made before "root/sub".
  std::string
  mkdir(const std::string& name) const
  {
    ::mkdir(this->path(name).c_str(), 0755);
    return this->path(name);
  }

 private:
  std::string dir_;
};

// The top-level files of CL as "name/type/serial" words.
std::vector<std::string>
files(const Command_line& cl)
{
  std::vector<std::string> out;
  for (const Input_argument& a : cl)
    {
      // Groups and libraries are sorted out before file() is called, since they hold lists of
      // members and not one file. They appear as a single word and their members are not listed.
      if (!a.is_file())
	{
	  out.push_back(a.is_group() ? "(group)" : "(lib)");
	  continue;
	}
      const Input_file_argument& f = a.file();
      out.push_back(std::string(f.name()) + "/" + std::to_string(f.type())
		    + "/" + std::to_string(f.arg_serial()));
    }
  return out;
}

} // End anonymous namespace.

// Covers the ways to name a library and the effect of "--": the words after it are taken as file
// names even when they look like options, so "--help" becomes the seventh input and prints no
// help.
TEST(CommandLine, LibrariesFilesAndEndOfOptions)
{
  std::unique_ptr<Command_line> cl = parse({
    "a.o", "-lfoo", "--library=bar", "-l:libbaz.a", "-l", "qux", "--",
    "-lnot", "--help"
  });
  // The middle number is the argument type: 0 for a plain file, 1 for a library to be searched
  // for, 2 for the "-l:" form, whose colon is dropped and whose name is kept whole. Serials start
  // at 1 and run across the types.
  EXPECT_EQ(files(*cl), (std::vector<std::string>{
	"a.o/0/1", "foo/1/2", "bar/1/3", "libbaz.a/2/4", "qux/1/5",
	"-lnot/0/6", "--help/0/7" }));
  EXPECT_EQ(cl->number_of_input_files(), 7u);
}

TEST(CommandLine, ClustersAndShortArguments)
{
  // "-sx" and "-tM" are clusters, two one-letter options in one word. "-omagic" is -o with the
  // value "magic" and not --omagic, while "-Tbss=0x100" is read as the long option Tbss and not as
  // -T with a script called "bss=0x100".
  std::unique_ptr<Command_line> cl = parse({
    "-sx", "-Lone", "-L", "two", "-omagic", "-Tbss=0x100", "-tM"
  });
  const General_options& o = cl->options();
  EXPECT_TRUE(o.strip_all());
  EXPECT_TRUE(o.discard_all());
  // A lower bound and not an exact size, because finalisation appends the default directories
  // behind the given ones. It is an ASSERT since the two index expressions below need both
  // entries.
  ASSERT_GE(o.library_path().size(), 2u);
  EXPECT_EQ(o.library_path()[0].name(), "one");
  EXPECT_EQ(o.library_path()[1].name(), "two");
  EXPECT_STREQ(o.output(), "magic");
  EXPECT_FALSE(o.omagic());
  EXPECT_EQ(o.Tbss(), 0x100u);
  EXPECT_TRUE(o.trace());
  EXPECT_TRUE(o.print_map());
}

TEST(CommandLineDeathTest, UsageFailures)
{
  // Each usage failure ends with this hint. With "^" in front of the first line and "$" after the
  // tail, the two lines have to be the whole of standard error, so an extra diagnostic would fail
  // the case.
  const std::string tail =
    literal("varn: use the --help option for usage information\n");
  struct Case
  {
    std::vector<const char*> args;
    const char* first_line;
  };
  // A -z keyword takes its value from the same word, after "=": in "-z max-page-size 4096" the
  // next word is not used and the value counts as missing. The reverse, "now=1", is refused
  // because that keyword takes none. The unclosed group can be noticed only when the words run
  // out.
  const Case cases[] = {
    { { "--bogus" }, "varn: --bogus: unknown option\n" },
    { { "-z", "bogus" }, "varn: bogus: unknown -z option\n" },
    { { "-zmax-page-size" }, "varn: max-page-size: missing argument\n" },
    { { "-z", "max-page-size", "4096" },
      "varn: max-page-size: missing argument\n" },
    { { "-z" }, "varn: -z: missing argument\n" },
    { { "-L" }, "varn: -L: missing argument\n" },
    { { "a.o", "-o" }, "varn: -o: missing argument\n" },
    { { "-z", "now=1" }, "varn: now=1: unexpected argument\n" },
    { { "--start-group", "a.o" }, "varn: missing group end\n" },
  };
  // EXPECT_EXIT runs the parse in a child process, so neither its exit nor the options it
  // registers reach the next case.
  for (const Case& c : cases)
    EXPECT_EXIT(parse(c.args), ::testing::ExitedWithCode(1),
		"^" + literal(c.first_line) + tail + "$")
      << c.args[0];
}

TEST(CommandLine, ZKeywords)
{
  // A keyword may be joined to -z or stand in the next word, and both spellings are mixed here on
  // purpose with plain keywords and with one that carries a value.
  std::unique_ptr<Command_line> cl = parse({
    "-znow", "-z", "relro", "-zexecstack", "-z", "common-page-size=4096"
  });
  EXPECT_TRUE(cl->options().now());
  EXPECT_TRUE(cl->options().relro());
  EXPECT_TRUE(cl->options().is_stack_executable());
  EXPECT_EQ(cl->options().common_page_size(), 4096u);
}

TEST(CommandLine, GroupsLibrariesAndPositionOptions)
{
  // Serials count the files in reading order through groups and libraries: a.so 1, b.so 2, c.a 3,
  // d 4, e.o 5, f.o 6, g.a 7, h.o 8. The final --incremental is needed because finalisation
  // rejects --incremental-changed without it.
  std::unique_ptr<Command_line> cl = parse({
    "--as-needed", "a.so", "--no-as-needed", "b.so", "-(", "c.a", "-ld",
    "-)", "--start-lib", "e.o", "f.o", "--end-lib", "-Bstatic",
    "--whole-archive", "g.a", "--incremental-changed", "-b", "binary", "h.o",
    "--incremental"
  });
  // Six entries stand for eight files, as the group and the library take one entry each while
  // holding two members. Copying them to a vector gives access by position.
  std::vector<Input_argument> args(cl->begin(), cl->end());
  ASSERT_EQ(args.size(), 6u);
  EXPECT_TRUE(args[0].file().options().as_needed());
  EXPECT_FALSE(args[1].file().options().as_needed());

  ASSERT_TRUE(args[2].is_group());
  std::vector<std::string> in_group;
  for (const Input_argument& a : *args[2].group())
    in_group.push_back(std::string(a.file().name()) + "/"
		       + std::to_string(a.file().arg_serial()));
  EXPECT_EQ(in_group, (std::vector<std::string>{ "c.a/3", "d/4" }));

  ASSERT_TRUE(args[3].is_lib());
  EXPECT_EQ(args[3].lib()->size(), 2u);

  // A file carries the position-dependent options as they stood when it was read. So g.a has
  // -Bstatic and --whole-archive, but --incremental-changed and "-b binary" come after it and show
  // only on h.o.
  const Position_dependent_options& g = args[4].file().options();
  EXPECT_FALSE(g.Bdynamic());
  EXPECT_TRUE(g.whole_archive());
  EXPECT_EQ(g.incremental_disposition(), INCREMENTAL_STARTUP);
  EXPECT_EQ(args[5].file().options().incremental_disposition(),
	    INCREMENTAL_CHANGED);
  EXPECT_EQ(g.format_enum(), General_options::OBJECT_FORMAT_ELF);
  EXPECT_EQ(args[5].file().options().format_enum(),
	    General_options::OBJECT_FORMAT_BINARY);
  EXPECT_EQ(cl->number_of_input_files(), 8u);
}

TEST(CommandLineDeathTest, GroupAndLibraryNesting)
{
  struct Case
  {
    std::vector<const char*> args;
    const char* message;
  };
  // Groups and libraries cannot contain themselves or each other, and an end needs its start. "-("
  // is the short form of --start-group and meets the same checks. --plugin-opt likewise needs a
  // --plugin to attach to.
  const Case cases[] = {
    { { "--start-group", "--start-group" }, "May not nest groups" },
    { { "--start-lib", "--start-group" }, "may not nest groups in libraries" },
    { { "--end-group" }, "Group end without group start" },
    { { "--start-lib", "--start-lib" }, "may not nest libraries" },
    { { "-(", "--start-lib" }, "may not nest libraries in groups" },
    { { "--end-lib" }, "lib end without lib start" },
    { { "--plugin-opt=x" }, "--plugin-opt requires --plugin." },
  };
  for (const Case& c : cases)
    EXPECT_EXIT(parse(c.args), ::testing::ExitedWithCode(1),
		fatal_pattern(c.message))
      << c.args[0];

  // A script that cannot be opened: the reason, then the fatal error.
  const Case scripts[] = {
    { { "-Tlink.ld" }, "link\\.ld: No such file or directory\n"
      "varn: fatal error: unable to parse script file link\\.ld\n$" },
    { { "--version-script", "v.map" }, "v\\.map: No such file or directory\n"
      "varn: fatal error: unable to parse version script file v\\.map\n$" },
    { { "--dynamic-list=d.list" }, "d\\.list: No such file or directory\n"
      "varn: fatal error: unable to parse dynamic-list script file "
      "d\\.list\n$" },
  };
  // The messages are used as regular expressions directly, with their dots escaped. They end in
  // "$" but have no "^", so text may precede the file name on the first line. The script names are
  // relative and must not exist in the working directory.
  for (const Case& c : scripts)
    EXPECT_EXIT(parse(c.args), ::testing::ExitedWithCode(1), c.message)
      << c.args[0];
}

TEST(CommandLine, ExcludeLibs)
{
  // Both ':' and ',' separate names, and repeated options add to one set. The empty name between
  // the two commas of "x,,y" is kept as an entry.
  std::unique_ptr<Command_line> cl = parse({
    "--exclude-libs", "liba:libb,", "--exclude-libs=x,,y", "--exclude-libs="
  });
  const General_options& o = cl->options();
  EXPECT_EQ(o.excluded_libs(),
	    (options::String_set{ "liba", "libb", "x", "", "y" }));
  // The directory part is dropped before the comparison, and an entry matches either the full base
  // name or that name with ".a" added: "liba" covers liba.a but not liba.so.
  EXPECT_TRUE(o.check_excluded_libs("/usr/lib/liba.a"));
  EXPECT_TRUE(o.check_excluded_libs("libb"));
  EXPECT_FALSE(o.check_excluded_libs("/usr/lib/liba.so"));
  // Released by hand because an assignment such as "cl = parse(...)" evaluates the right side
  // first and would build the new command line while the old one still existed.
  cl.reset();

  // One command line at a time: each registers the options.
  EXPECT_TRUE(parse({ "--exclude-libs=ALL" })
		->options().check_excluded_libs("anything.so"));
  // The temporary command line lives until the end of its full expression, so these one-line calls
  // do not overlap. With no option given, no library is excluded.
  EXPECT_FALSE(parse({})->options().check_excluded_libs("liba.a"));
  cl = parse({ "--exclude-libs=libfoo.a" });
  EXPECT_TRUE(cl->options().check_excluded_libs("dir/libfoo.a"));
  EXPECT_FALSE(cl->options().check_excluded_libs("dir/libfoo.so"));
}

TEST(CommandLine, SectionStart)
{
  ::testing::internal::CaptureStderr();
  // Tests in one process share the error counter, so its growth is compared and not its value.
  int before = parameters->errors()->error_count();
  // Addresses are hexadecimal with or without a prefix, so "1000" means 0x1000, which is 4096. The
  // three malformed arguments are ordinary errors: parsing goes on and a command line is still
  // returned.
  std::unique_ptr<Command_line> cl = parse({
    "--section-start", ".text=1000", "--section-start=.data=0XaBc",
    "--section-start=.bss=0x1", "--section-start=.bss=0x2",
    "--section-start=.x=0x", "--section-start=.y=0x12g",
    "--section-start=novalue",
  });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
	    "varn: error: --section-start address missing\n"
	    "varn: error: --section-start argument 0x12g is not a valid hex "
	    "number\n"
	    "varn: error: invalid argument to --section-start; must be "
	    "SECTION=ADDRESS\n");
  EXPECT_EQ(parameters->errors()->error_count(), before + 3);

  uint64_t addr = 0;
  const General_options& o = cl->options();
  EXPECT_TRUE(o.section_start(".text", &addr));
  EXPECT_EQ(addr, 4096u);
  EXPECT_TRUE(o.section_start(".data", &addr));
  EXPECT_EQ(addr, 0xabcu);
  // The second address given for a section replaces the first, so .bss is at 2 and not 1.
  EXPECT_TRUE(o.section_start(".bss", &addr));
  EXPECT_EQ(addr, 2u);
  // A rejected argument leaves no entry behind: section_start returns false for its section, as
  // for one that was not mentioned.
  EXPECT_FALSE(o.section_start(".x", &addr));
  EXPECT_FALSE(o.section_start(".y", &addr));
}

TEST(CommandLine, RunTimePathOrJustSymbols)
{
  Scratch s;
  std::string dir = s.mkdir("d");
  std::string file = s.write("syms.o", "x");
  std::string missing = s.path("missing");
  // What -R means depends on the file system: an existing plain file becomes a just-symbols input,
  // while a directory, or a path that does not exist, becomes a run-time path entry. Entries from
  // -R and -rpath share one list in command-line order.
  std::unique_ptr<Command_line> cl = parse({
    "-R", dir.c_str(), "-R", file.c_str(), "-R", missing.c_str(),
    "--just-symbols=j.o", "-rpath", "r"
  });
  const General_options& o = cl->options();
  ASSERT_EQ(o.rpath().size(), 3u);
  EXPECT_EQ(o.rpath()[0].name(), dir);
  EXPECT_EQ(o.rpath()[1].name(), missing);
  EXPECT_EQ(o.rpath()[2].name(), "r");
  std::vector<Input_argument> args(cl->begin(), cl->end());
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0].file().name(), file);
  EXPECT_TRUE(args[0].file().just_symbols());
  EXPECT_TRUE(args[1].file().just_symbols());
}

TEST(CommandLine, SpecialOptionState)
{
  // Both spellings of --plugin-opt append to the plugin named before them, so p.so receives "a"
  // and then "b". -V prints and sets a flag without ending the parse.
  std::unique_ptr<Command_line> cl = parse({
    "-static", "-EB", "--fix-v4bx-interworking", "--plugin", "p.so",
    "--plugin-opt=a",
    "--plugin-opt", "b", "--defsym", "x=1", "-V"
  });
  // -V went to standard output, which the test does not check here.
  const General_options& o = cl->options();
  EXPECT_TRUE(o.is_static());
  EXPECT_TRUE(o.printed_version());
  EXPECT_EQ(o.endianness(), General_options::ENDIANNESS_BIG);
  EXPECT_EQ(o.fix_v4bx(), General_options::FIX_V4BX_INTERWORKING);
  ASSERT_TRUE(o.has_plugins());
  ASSERT_EQ(o.plugins()->plugins().size(), 1u);
  EXPECT_EQ(o.plugins()->plugins()[0]->args(),
	    (std::vector<std::string>{ "a", "b" }));
  ASSERT_EQ(cl->script_options().symbol_assignments().size(), 1u);
  EXPECT_EQ(cl->script_options().symbol_assignments()[0]->name(), "x");
  EXPECT_TRUE(cl->script_options().symbol_assignments()[0]->is_defsym());

  // The last incremental mode wins.
  cl.reset();
  std::unique_ptr<Command_line> inc = parse({
    "--incremental", "--incremental-startup-unchanged", "--no-incremental",
    "--incremental-full"
  });
  EXPECT_EQ(inc->options().incremental_mode(),
	    General_options::INCREMENTAL_FULL);
  // The startup disposition is stored apart from the mode, so neither --no-incremental nor the
  // later --incremental-full resets it.
  EXPECT_EQ(inc->options().incremental_startup_disposition(),
	    INCREMENTAL_UNCHANGED);
}

// Finalisation.

TEST(Finalize, Implications)
{
  struct Case
  {
    std::vector<const char*> args;
    bool strip_all, strip_debug, non_line, gdb, define_common;
  };
  // Each stripping level switches on the weaker ones: strip_all, strip_debug,
  // strip_debug_non_line, strip_debug_gdb. With -r, -s is lowered to strip_debug. -r also turns
  // define_common off, unless -d, -dc or -dp asks for it.
  const Case cases[] = {
    { {}, false, false, false, false, true },
    { { "-s", "-r" }, false, true, true, true, false },
    { { "-S", "-r" }, false, true, true, true, false },
    { { "-s" }, true, true, true, true, true },
    { { "--strip-debug-non-line" }, false, false, true, true, true },
    { { "-r", "-d" }, false, false, false, false, true },
    { { "-r", "-dc" }, false, false, false, false, true },
    { { "-r", "-dp" }, false, false, false, false, true },
    { { "--no-define-common" }, false, false, false, false, false },
  };
  for (const Case& c : cases)
    {
      std::unique_ptr<Command_line> cl = parse(c.args);
      const General_options& o = cl->options();
      std::string where = c.args.empty() ? "(none)" : c.args[0];
      EXPECT_EQ(o.strip_all(), c.strip_all) << where;
      EXPECT_EQ(o.strip_debug(), c.strip_debug) << where;
      EXPECT_EQ(o.strip_debug_non_line(), c.non_line) << where;
      EXPECT_EQ(o.strip_debug_gdb(), c.gdb) << where;
      EXPECT_EQ(o.define_common(), c.define_common) << where;
    }

  // None of the values checked below is named directly: -M yields a map file of "-", and
  // --rosegment-gap turns rosegment on. For the stack, one accessor says whether a choice was made
  // and the other what it was, so noexecstack gives true and false.
  std::unique_ptr<Command_line> cl = parse({
    "-Bshareable", "-Bgroup", "-M", "--rosegment-gap=0x1000",
    "-z", "noexecstack", "--icf=all"
  });
  const General_options& o = cl->options();
  EXPECT_TRUE(o.shared());
  EXPECT_TRUE(o.allow_shlib_undefined());
  EXPECT_STREQ(o.unresolved_symbols(), "report-all");
  EXPECT_STREQ(o.Map(), "-");
  EXPECT_TRUE(o.user_set_Map());
  EXPECT_FALSE(o.is_static());
  EXPECT_TRUE(o.rosegment());
  EXPECT_TRUE(o.is_execstack_set());
  EXPECT_FALSE(o.is_stack_executable());
  EXPECT_TRUE(o.icf_enabled());
  EXPECT_FALSE(o.icf_safe_folding());
  cl.reset();
  EXPECT_TRUE(parse({ "-n" })->options().is_static());
  EXPECT_TRUE(parse({ "-N" })->options().is_static());

  cl.reset();
  // A given value is kept.
  std::unique_ptr<Command_line> kept = parse({
    "-shared", "--no-allow-shlib-undefined", "-Bgroup",
    "--unresolved-symbols=ignore-all"
  });
  // The same shared and group options as above would give true and "report-all"; the explicit
  // settings win because finalisation fills in only what the user left open.
  EXPECT_FALSE(kept->options().allow_shlib_undefined());
  EXPECT_STREQ(kept->options().unresolved_symbols(), "ignore-all");
}

TEST(Finalize, Demangling)
{
  EXPECT_TRUE(parse({})->options().do_demangle());
  EXPECT_FALSE(parse({ "--no-demangle" })->options().do_demangle());
  EXPECT_TRUE(parse({ "--demangle" })->options().do_demangle());
  EXPECT_TRUE(parse({ "--demangle=gnu-v3" })->options().do_demangle());
  // Setting the variable turns the default off, but an explicit --demangle still overrides it. It
  // is unset again below because the environment is shared with later tests in the process.
  setenv("COLLECT_NO_DEMANGLE", "", 1);
  EXPECT_FALSE(parse({})->options().do_demangle());
  EXPECT_TRUE(parse({ "--demangle" })->options().do_demangle());
  unsetenv("COLLECT_NO_DEMANGLE");
}

TEST(FinalizeDeathTest, UnknownDemanglingStyle)
{
  EXPECT_EXIT(parse({ "--demangle=klingon" }), ::testing::ExitedWithCode(1),
	      "^" + literal("varn: fatal error: unknown demangling style "
			    "'klingon'\n") + "$");
}

TEST(Finalize, ThreadWarnings)
{
  struct Case
  {
    std::vector<const char*> args;
    const char* warnings;
  };
  // The expected texts hold for a build without thread support. --thread-count-middle is reported
  // under the general name --thread-count, and a request to have no threads gives no warning.
  const Case cases[] = {
    { { "--threads" },
      "varn: warning: ignoring --threads: varn was compiled without thread "
      "support\n" },
    { { "--thread-count=2" },
      "varn: warning: ignoring --thread-count: varn was compiled without "
      "thread support\n" },
    { { "--threads", "--thread-count-middle=1" },
      "varn: warning: ignoring --threads: varn was compiled without thread "
      "support\n"
      "varn: warning: ignoring --thread-count: varn was compiled without "
      "thread support\n" },
    { { "--no-threads" }, "" },
  };
  for (const Case& c : cases)
    {
      ::testing::internal::CaptureStderr();
      std::unique_ptr<Command_line> cl = parse(c.args);
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warnings)
	<< c.args[0];
      EXPECT_FALSE(cl->options().threads());
    }
  // --thread-count sets the three phases together and the later, narrower option replaces one of
  // them. The numbers are stored even though the build ignores them.
  std::unique_ptr<Command_line> cl = parse({
    "--thread-count=3", "--thread-count-final=1"
  });
  EXPECT_EQ(cl->options().thread_count_initial(), 3);
  EXPECT_EQ(cl->options().thread_count_middle(), 3);
  EXPECT_EQ(cl->options().thread_count_final(), 1);
}

// The library search path as "name:put:in" words.
static std::vector<std::string>
search_path(const Command_line& cl)
{
  std::vector<std::string> out;
  // The letter "p" marks a directory to be placed under the sysroot and "i" one that lies in it,
  // so "/lib:p-" is a default directory with no sysroot in use.
  for (const Search_directory& d : cl.options().library_path())
    out.push_back(d.name() + ":" + (d.put_in_sysroot() ? "p" : "-")
		  + (d.is_in_sysroot() ? "i" : "-"));
  return out;
}

TEST(Finalize, SearchPathAndSysroot)
{
  typedef std::vector<std::string> V;
  // Directories from -L come before the defaults and are not moved under a sysroot. The expected
  // lists stand in parentheses because their commas would otherwise split the macro's arguments.
  EXPECT_EQ(search_path(*parse({ "-Lx" })), (V{ "x:--", "/lib:p-",
						 "/usr/lib:p-" }));
  // -Y replaces the defaults. Its "P," prefix is dropped, and so are the empty parts left by
  // doubled or trailing colons.
  EXPECT_EQ(search_path(*parse({ "-Y", "P,/a::/b:" })),
	    (V{ "/a:p-", "/b:p-" }));
  // A value that is empty after its prefix still replaces the defaults.
  EXPECT_EQ(search_path(*parse({ "-YP," })), V{});
  EXPECT_EQ(search_path(*parse({ "-nostdlib" })), V{});

  Scratch s;
  std::string root = s.mkdir("root");
  s.mkdir("root/sub");
  // "rootless" begins with the same letters as the sysroot "root" but lies beside it, so a plain
  // text comparison would wrongly count it as inside.
  s.mkdir("rootless");
  // The path is recognised as inside the sysroot in spite of its "..", yet the search path keeps
  // the spelling the user gave.
  std::string inside = root + "/sub/../sub";
  std::string outside = s.path("rootless");
  std::string sysroot = "--sysroot=" + root;
  std::unique_ptr<Command_line> cl = parse({
    sysroot.c_str(), "-L", inside.c_str(), "-L", outside.c_str(), "-Ylib:"
  });
  EXPECT_EQ(search_path(*cl), (V{ inside + ":-i", outside + ":--",
				  root + "/lib:pi" }));
  EXPECT_STREQ(cl->options().sysroot(), root.c_str());
  EXPECT_TRUE(cl->options().is_in_system_directory(root + "/lib/libc.a"));
  EXPECT_TRUE(cl->options().is_in_system_directory(inside + "/x.a"));
  EXPECT_FALSE(cl->options().is_in_system_directory(outside + "/x.a"));
  cl.reset();

  // The root is put in front of the directory as it stands, so a trailing slash yields "/sr//lib".
  EXPECT_EQ(search_path(*parse({ "--sysroot=/sr/" })),
	    (V{ "/sr//lib:pi", "/sr//usr/lib:pi" }));

  // Without --sysroot (its initial value is empty) there is no root.
  cl = parse({});
  EXPECT_EQ(cl->options().sysroot(), nullptr);
  EXPECT_EQ(search_path(*cl), (V{ "/lib:p-", "/usr/lib:p-" }));
  // A plain prefix test: /lib64 lies in "/lib".
  EXPECT_TRUE(cl->options().is_in_system_directory("/lib64/libc.so.6"));
  // The prefix has to match from the start of the path: "/opt/lib" contains "/lib" but does not
  // begin with it.
  EXPECT_FALSE(cl->options().is_in_system_directory("/opt/lib/x.a"));
}

TEST(Finalize, RetainSymbolsFile)
{
  Scratch s;
  // One "\r" before the newline is removed, so "gamma\r\r\n" leaves "gamma\r". The blank line
  // becomes an empty name, and the last line counts without a newline.
  std::string file = s.write("keep", "alpha\r\nbeta\n\ngamma\r\r\ndelta");
  std::string arg = "--retain-symbols-file=" + file;
  std::unique_ptr<Command_line> cl = parse({ arg.c_str() });
  EXPECT_EQ(cl->options().symbols_to_retain(),
	    (options::String_set{ "alpha", "beta", "", "gamma\r", "delta" }));
  EXPECT_TRUE(cl->options().should_retain_symbol("beta"));
  EXPECT_FALSE(cl->options().should_retain_symbol("other"));
  cl.reset();
  // Without a list nothing is filtered, so the name refused above is retained here.
  EXPECT_TRUE(parse({})->options().should_retain_symbol("other"));
}

TEST(FinalizeDeathTest, FatalCombinations)
{
  struct Case
  {
    std::vector<const char*> args;
    const char* message;
  };
  // The order of the checks shows in the first case, where three options clash and -shared with
  // -static is the pair reported. "/" can be opened, so its error comes from reading. "nan"
  // compares false with both bounds, so a test for values outside the range would let it through;
  // the check has to reject it all the same.
  const Case cases[] = {
    { { "-shared", "-static", "-pie" },
      "-shared and -static are incompatible" },
    { { "-shared", "-pie" }, "-shared and -pie are incompatible" },
    { { "-G", "-r" }, "-shared and -r are incompatible" },
    { { "-pie", "-static" }, "-pie and -static are incompatible" },
    { { "-pie", "-r" }, "-pie and -r are incompatible" },
    { { "-pie", "-F", "x.so" }, "-F/--filter may not used without -shared" },
    { { "-f", "x.so" }, "-f/--auxiliary may not be used without -shared" },
    { { "-r", "--retain-symbols-file=/dev/null" },
      "-retain-symbols-file does not yet work with -r" },
    { { "--retain-symbols-file=/nonexistent/keep" },
      "unable to open -retain-symbols-file file /nonexistent/keep: No such "
      "file or directory" },
    { { "--retain-symbols-file=/" },
      "unable to open -retain-symbols-file file /: Is a directory" },
    { { "--oformat=binary", "-shared" },
      "binary output format not compatible with -shared or -pie or -r" },
    { { "--oformat", "binary", "-r" },
      "binary output format not compatible with -shared or -pie or -r" },
    { { "--hash-bucket-empty-fraction=1.0" },
      "--hash-bucket-empty-fraction value 1 out of range [0.0, 1.0)" },
    { { "--hash-bucket-empty-fraction=-0.5" },
      "--hash-bucket-empty-fraction value -0.5 out of range [0.0, 1.0)" },
    { { "--hash-bucket-empty-fraction=nan" },
      "--hash-bucket-empty-fraction value nan out of range [0.0, 1.0)" },
    { { "--incremental-changed" },
      "Options --incremental-changed, --incremental-unchanged, "
      "--incremental-unknown require the use of --incremental" },
    { { "--incremental", "-r" },
      "incremental linking is not compatible with -r" },
    { { "--incremental-update", "-q" },
      "incremental linking is not compatible with --emit-relocs" },
    { { "--incremental", "--plugin=p.so" },
      "incremental linking is not compatible with --plugin" },
  };
  for (const Case& c : cases)
    EXPECT_EXIT(parse(c.args), ::testing::ExitedWithCode(1),
		fatal_pattern(c.message))
      << c.args[0];
}

TEST(Finalize, AcceptedCombinations)
{
  // The range is half open: 0.0 is accepted here, while 1.0 is fatal above.
  EXPECT_NO_FATAL_FAILURE(parse({ "--hash-bucket-empty-fraction=0.0" }));
  EXPECT_DOUBLE_EQ(parse({ "--hash-bucket-empty-fraction=0.99" })
		     ->options().hash_bucket_empty_fraction(), 0.99);
  EXPECT_TRUE(parse({ "-shared", "-F", "x.so", "-f", "y.so" })
		->options().shared());

  ::testing::internal::CaptureStderr();
  // Unlike -r or --plugin, these three options do not stop an incremental link: each is put back
  // to its off value with a warning, in this fixed order.
  std::unique_ptr<Command_line> cl = parse({
    "--incremental", "--gc-sections", "--icf=all",
    "--compress-debug-sections=zlib", "--incremental-unchanged"
  });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
	    "varn: warning: ignoring --gc-sections for an incremental link\n"
	    "varn: warning: ignoring --icf for an incremental link\n"
	    "varn: warning: ignoring --compress-debug-sections for an "
	    "incremental link\n");
  EXPECT_FALSE(cl->options().gc_sections());
  EXPECT_FALSE(cl->options().icf_enabled());
  EXPECT_STREQ(cl->options().compress_debug_sections(), "none");
  EXPECT_EQ(cl->options().incremental_disposition(), INCREMENTAL_UNCHANGED);
}
