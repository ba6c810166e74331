// Option framework and option table: registration, long-option matching,
// value parsers and their messages, help lines.

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// Runs parse_long_option on WORDS from index 0; returns the long name
// found (empty for none) with the argument and the next index.
struct Long_match
{
  std::string name;
  std::string arg;
  // Keeps an empty argument apart from none, as ARG is "" in both cases: "--output=" sets this,
  // "--Bstatic" does not.
  bool has_arg;
  // Index of the first word not consumed: 0 when nothing matched, 1 when the option and its
  // argument share a word, 2 when the argument was the next word.
  int next;
};

// Callers build a Command_line first, since its option set is what registers the descriptors.
// EQUALS_ONLY selects the lookup used for -z keywords, where a following word is not taken as the
// argument.
Long_match
match_long(std::vector<const char*> words, bool equals_only = false)
{
  Long_match m;
  int i = 0;
  const char* arg = NULL;
  options::One_option* opt =
    options::parse_long_option(static_cast<int>(words.size()), words.data(),
			       equals_only, &arg, &i);
  m.name = opt == NULL ? "" : opt->longname;
  m.has_arg = arg != NULL;
  m.arg = arg == NULL ? "" : arg;
  m.next = i;
  return m;
}

} // End anonymous namespace.

// The command line's option set registers its 243 descriptors in table
// order; a second option set registers nothing.
TEST(OptionRegistry, CountAndOrder)
{
  Command_line cmdline;
  // ASSERT rather than EXPECT, because the checks below index the list by position and from its
  // end and would run out of bounds on a short one.
  ASSERT_EQ(options::registered_options.size(), 243u);

  General_options other;
  EXPECT_EQ(options::registered_options.size(), 243u);

  std::vector<std::string> names;
  for (const options::One_option* o : options::registered_options)
    names.push_back(o->longname);
  const std::vector<std::string> first = {
    "help", "version", "V", "add-needed", "no-add-needed",
    "allow-multiple-definition", "no-allow-multiple-definition",
    "allow-shlib-undefined", "no-allow-shlib-undefined", "as-needed",
    "no-as-needed", "assert", "format", "Bdynamic", "Bstatic", "dy", "dn",
    "Bgroup", "Bsymbolic", "Bsymbolic-functions", "build-id"
  };
  // Only the leading names are compared, which pins the table order without repeating the whole
  // table here.
  for (size_t i = 0; i < first.size(); ++i)
    EXPECT_EQ(names[i], first[i]) << "position " << i;
  EXPECT_EQ(names.back(), "textoff");
  EXPECT_EQ(names[names.size() - 2], "notext");

  // Twins of -z options join "no" without a dash; the enable_new_dtags
  // twin has its own name; unregistered descriptors are absent.
  auto has = [&names](const char* n) {
    return std::find(names.begin(), names.end(), n) != names.end();
  };
  EXPECT_TRUE(has("nocombreloc"));
  EXPECT_TRUE(has("nocopyreloc"));
  EXPECT_FALSE(has("copyreloc"));
  EXPECT_TRUE(has("disable-new-dtags"));
  EXPECT_FALSE(has("no-Bdynamic"));
  EXPECT_FALSE(has("nonoexecstack"));
  // An option can be registered under its negative name alone: no-warn-mismatch is in the table,
  // while "--warn-mismatch" is rejected as unknown.
  EXPECT_FALSE(has("warn-mismatch"));
  EXPECT_TRUE(has("no-warn-mismatch"));

  // Exactly one noexecstack is registered, the bool option itself.
  EXPECT_EQ(std::count(names.begin(), names.end(), "noexecstack"), 1);

  // The short option table is indexed by character code, and a null slot means that no option
  // claims that character.
  int letters = 0;
  for (int c = 0; c < 128; ++c)
    if (options::short_options[c] != NULL)
      ++letters;
  EXPECT_EQ(letters, 32);
}

TEST(OptionRegistry, LongOptionMatching)
{
  Command_line cmdline;

  struct Case
  {
    std::vector<const char*> words;
    const char* found;   // "" for no match
    const char* arg;     // NULL for none
    int next;
  };
  // An option with an implicit default leaves the next word alone: "--build-id sha1" yields "tree"
  // and stops at index 1, while "--output b.x c" takes b.x and stops at 2, before c.
  const Case cases[] = {
    // TWO_DASHES and ONE_DASH accept both forms.
    { { "--export-dynamic" }, "export-dynamic", NULL, 1 },
    { { "-export-dynamic" }, "export-dynamic", NULL, 1 },
    { { "--Bstatic" }, "Bstatic", NULL, 1 },
    // Exactly-one and exactly-two forms.
    { { "-omagic" }, "", NULL, 0 },
    { { "--omagic" }, "omagic", NULL, 1 },
    { { "--Y", "x" }, "", NULL, 0 },
    { { "-Y", "x" }, "Y", "x", 2 },
    { { "--relocatable" }, "", NULL, 0 },
    // Names are typed with dashes only.
    { { "--no-undefined" }, "no-undefined", NULL, 1 },
    { { "--no_undefined" }, "", NULL, 0 },
    // -z keywords only without dashes; others never without.
    { { "now" }, "now", NULL, 1 },
    { { "--now" }, "", NULL, 0 },
    { { "export-dynamic" }, "", NULL, 0 },
    // Arguments: after "=", the next word, or the implicit default.
    { { "--output=a.x" }, "output", "a.x", 1 },
    { { "--output=" }, "output", "", 1 },
    { { "-o", "b.x" }, "", NULL, 0 },
    { { "--output", "b.x", "c" }, "output", "b.x", 2 },
    { { "-Ttext=0x1000" }, "Ttext", "0x1000", 1 },
    { { "-Tlink.ld" }, "", NULL, 0 },
    { { "--build-id", "sha1" }, "build-id", "tree", 1 },
    { { "--build-id=sha1" }, "build-id", "sha1", 1 },
    { { "--plt-align" }, "plt-align", "5", 1 },
    { { "--demangle" }, "demangle", "", 1 },
  };
  for (const Case& c : cases)
    {
      Long_match m = match_long(c.words);
      std::string where = c.words[0];
      EXPECT_EQ(m.name, c.found) << where;
      // The index is checked for failed matches as well: a lookup that finds nothing must leave it
      // at 0, so that the word can still be tried in another way.
      EXPECT_EQ(m.next, c.next) << where;
      EXPECT_EQ(m.has_arg, c.arg != NULL) << where;
      // A std::string cannot be compared with a null pointer, so the text is looked at only when
      // the case expects an argument.
      if (c.arg != NULL)
	EXPECT_EQ(m.arg, c.arg) << where;
    }
}

TEST(OptionRegistryDeathTest, LongOptionUsageFailures)
{
  // Follows the specific message in the first two patterns. These patterns are not anchored, so
  // they show that the text appears in this order, not that nothing else is printed.
  const std::string tail = literal(
    "varn: use the --help option for usage information\n");
  EXPECT_EXIT({ Command_line c; match_long({ "--strip-all=yes" }); },
	      ::testing::ExitedWithCode(1),
	      literal("varn: --strip-all=yes: unexpected argument\n") + tail);
  EXPECT_EXIT({ Command_line c; match_long({ "--output" }); },
	      ::testing::ExitedWithCode(1),
	      literal("varn: --output: missing argument\n") + tail);
  // The -z lookup takes an argument only after "=".
  EXPECT_EXIT({ Command_line c; match_long({ "max-page-size", "4096" }, true); },
	      ::testing::ExitedWithCode(1),
	      literal("varn: max-page-size: missing argument\n"));
}

// Each parser message names the word as typed and the argument.
TEST(OptionParsersDeathTest, Messages)
{
  struct Case
  {
    std::vector<const char*> args;
    // The text between "varn: fatal error: " and the newline; fatal_pattern adds both and escapes
    // the rest.
    const char* message;
  };
  // The word named is the one holding the option, so a value in a separate word leaves it short:
  // "--thread-count" for 12abc, and plain "-z" for a bad page size. The limits are tried just
  // outside the range: 2147483648 is 2^31, one above the largest int, and -2147483649 is one below
  // the smallest. 4294967296 is 2^32, which would turn into an acceptable 0 if it were cut to 32
  // bits before the check.
  const Case cases[] = {
    // Unsigned options: negative, too large for an int, or trailing text.
    { { "--thread-count=-1" },
      "--thread-count=-1: invalid option value (expected an integer): -1" },
    { { "--thread-count=2147483648" },
      "--thread-count=2147483648: invalid option value (expected an "
      "integer): 2147483648" },
    { { "--thread-count=4294967296" },
      "--thread-count=4294967296: invalid option value (expected an "
      "integer): 4294967296" },
    { { "--thread-count", "12abc" },
      "--thread-count: invalid option value (expected an integer): 12abc" },
    { { "--thread-count=" },
      "--thread-count=: invalid option value (expected an integer): " },
    // The signed option refuses values that do not fit an int.
    { { "--stub-group-size=-2147483649" },
      "--stub-group-size=-2147483649: invalid option value (expected an "
      "integer): -2147483649" },
    // Unsigned 64-bit options refuse a sign and overflow.
    { { "-z", "max-page-size=-1" },
      "-z: invalid option value (expected an integer): -1" },
    { { "-Ttext=0x10000000000000000" },
      "-Ttext=0x10000000000000000: invalid option value (expected an "
      "integer): 0x10000000000000000" },
    { { "--hash-bucket-empty-fraction=0.5x" },
      "--hash-bucket-empty-fraction=0.5x: invalid option value (expected a "
      "floating point number): 0.5x" },
    { { "--incremental-patch=ten" },
      "--incremental-patch=ten: invalid option value (expected a floating "
      "point number): ten" },
    { { "--entry=" }, "--entry=: must take a non-empty argument" },
    { { "-fuse-ld=" }, "-fuse-ld=: must take a non-empty argument" },
    { { "--icf=some" },
      "--icf=some: must take one of the following arguments: none, all, "
      "safe" },
    { { "-assert", "ignored" },
      "-assert: must take one of the following arguments: definitions, "
      "nodefinitions, nosymbolic, pure-text" },
    { { "--unresolved-symbols=all" },
      "--unresolved-symbols=all: must take one of the following arguments: "
      "ignore-all, report-all, ignore-in-object-files, "
      "ignore-in-shared-libs" },
  };
  // Each parse runs in a child process, so the fatal error ends that child and the loop goes on to
  // the next case.
  for (const Case& c : cases)
    EXPECT_EXIT(parse(c.args), ::testing::ExitedWithCode(1),
		fatal_pattern(c.message))
      << c.args[0];
}

TEST(OptionParsers, Values)
{
  std::unique_ptr<Command_line> cl = parse({
    "--thread-count=0x10", "-O", "010", "--stub-group-size=-1",
    "-Ttext-segment=0x400000", "-z", "max-page-size=0x10000",
    "-zcommon-page-size=4096", "--incremental-patch=25",
    "--hash-bucket-empty-fraction=0.25", "--plt-align",
    "--build-id", "--sort-common", "--demangle", "--keep-unique=f",
    "--keep-unique=f", "--keep-unique=g", "-Lx", "-L", "", "--icf=safe",
  });
  const General_options& o = cl->options();
  // The prefix selects the base as in C: 0x10 is 16, and 010 on the next line is octal and gives
  // 8.
  EXPECT_EQ(o.thread_count(), 16);
  EXPECT_EQ(o.optimize(), 8);
  // This option is signed and accepts -1, which "--thread-count" refuses.
  EXPECT_EQ(o.stub_group_size(), -1);
  // Given as -Ttext-segment, which stores into the same option as -Ttext.
  EXPECT_EQ(o.Ttext(), 0x400000u);
  EXPECT_TRUE(o.user_set_Ttext());
  EXPECT_EQ(o.max_page_size(), 0x10000u);
  EXPECT_EQ(o.common_page_size(), 4096u);
  // The argument is a percentage and the getter returns a fraction, so 25 reads back as 0.25. The
  // hash bucket option below takes the fraction itself, so its 0.25 is unchanged.
  EXPECT_DOUBLE_EQ(o.incremental_patch(), 0.25);
  EXPECT_DOUBLE_EQ(o.hash_bucket_empty_fraction(), 0.25);
  // The implicit default of a bare "--plt-align"; an option set where it was not given has 0.
  EXPECT_EQ(o.plt_align(), 5);
  EXPECT_STREQ(o.build_id(), "tree");
  EXPECT_TRUE(o.user_set_build_id());
  // Given without an argument, the option holds an empty string rather than a null pointer.
  EXPECT_STREQ(o.sort_common(), "");
  // The names form a set: f was given twice and g once, which leaves two entries.
  EXPECT_EQ(o.keep_unique().size(), 2u);
  EXPECT_TRUE(o.is_keep_unique("g"));
  EXPECT_FALSE(o.is_keep_unique("h"));
  // The path may hold more than the two directories given here, but the indexing below needs at
  // least those two.
  ASSERT_GE(o.library_path().size(), 2u);
  EXPECT_EQ(o.library_path()[0].name(), "x");
  // The empty directory name from -L "" is stored as the current directory.
  EXPECT_EQ(o.library_path()[1].name(), ".");
  EXPECT_STREQ(o.icf(), "safe");

  // Initial values, and values that equal them but were given.
  General_options d;
  // Ones in the low 32 bits only, although the option holds 64 bits. An address given by the user
  // could equal this, so the user_set flag tells the two apart.
  EXPECT_EQ(d.Ttext(), 0xffffffffu);
  EXPECT_FALSE(d.user_set_Ttext());
  EXPECT_EQ(d.plt_align(), 0);
  // The initial value also reads as a fraction: 0.1 stands for ten percent.
  EXPECT_DOUBLE_EQ(d.incremental_patch(), 0.1);
  EXPECT_EQ(d.split_stack_adjust_size(), 16384);
  // 40 * 1024 * 1024 bytes, that is 40 MiB.
  EXPECT_EQ(d.build_id_min_file_size_for_treehash(), 41943040u);
  // The same string that a bare "--build-id" stores, so the value cannot show whether the option
  // was given; the flag checked next does.
  EXPECT_STREQ(d.build_id(), "tree");
  EXPECT_FALSE(d.user_set_build_id());
  // Null here means not given, as distinct from the empty argument that a bare "--demangle"
  // supplies.
  EXPECT_EQ(d.demangle(), nullptr);
  EXPECT_EQ(d.unresolved_symbols(), nullptr);
  EXPECT_STREQ(d.output(), "a.out");
  EXPECT_STREQ(d.init(), "_init");
  EXPECT_TRUE(d.combreloc());
  EXPECT_TRUE(d.copyreloc());
  EXPECT_TRUE(d.enable_new_dtags());
}

// Twins and aliases write the option they stand for and mark it set.
TEST(OptionTable, TwinsAndAliases)
{
  struct Case
  {
    std::vector<const char*> args;
    // Pointers to the getters let one loop check many options. They name the option that should be
    // written, which often differs from the word typed: "--no-undefined" is read through defs.
    bool (General_options::*value)() const;
    bool (General_options::*user_set)() const;
    bool expected;
  };
  // Where two words write one option the later wins: "-dn" then "-dy" leaves Bdynamic true, and
  // "-z muldefs" followed by "--no-allow-multiple-definition" leaves muldefs false.
  const Case cases[] = {
    { { "-Bstatic" }, &General_options::Bdynamic,
      &General_options::user_set_Bdynamic, false },
    { { "-dn", "-dy" }, &General_options::Bdynamic,
      &General_options::user_set_Bdynamic, true },
    { { "--allow-multiple-definition" }, &General_options::muldefs,
      &General_options::user_set_muldefs, true },
    { { "-z", "muldefs", "--no-allow-multiple-definition" },
      &General_options::muldefs, &General_options::user_set_muldefs, false },
    { { "--no-undefined" }, &General_options::defs,
      &General_options::user_set_defs, true },
    { { "-i" }, &General_options::relocatable,
      &General_options::user_set_relocatable, true },
    { { "--pic-executable" }, &General_options::pie,
      &General_options::user_set_pie, true },
    { { "--error-unresolved-symbols" },
      &General_options::warn_unresolved_symbols,
      &General_options::user_set_warn_unresolved_symbols, false },
    { { "-z", "now", "-z", "lazy" }, &General_options::now,
      &General_options::user_set_now, false },
    { { "-ztext", "-z", "textoff" }, &General_options::text,
      &General_options::user_set_text, false },
    { { "-z", "noexecstack" }, &General_options::noexecstack,
      &General_options::user_set_noexecstack, true },
    { { "-z", "nocopyreloc" }, &General_options::copyreloc,
      &General_options::user_set_copyreloc, false },
    { { "-z", "nocombreloc" }, &General_options::combreloc,
      &General_options::user_set_combreloc, false },
    { { "--disable-new-dtags" }, &General_options::enable_new_dtags,
      &General_options::user_set_enable_new_dtags, false },
    { { "--no-warn-mismatch" }, &General_options::warn_mismatch,
      &General_options::user_set_warn_mismatch, false },
    { { "--no-warn-constructors" }, &General_options::warn_constructors,
      &General_options::user_set_warn_constructors, false },
    { { "--no-fix-arm1176" }, &General_options::fix_arm1176,
      &General_options::user_set_fix_arm1176, false },
  };
  for (const Case& c : cases)
    {
      // The command line is destroyed at the end of each pass, which keeps to one at a time and
      // stops settings from carrying over between cases.
      std::unique_ptr<Command_line> cl = parse(c.args);
      EXPECT_EQ((cl->options().*c.value)(), c.expected) << c.args[0];
      // The expected value could equal the initial one, so the flag is what shows that the word
      // reached this option.
      EXPECT_TRUE((cl->options().*c.user_set)()) << c.args[0];
    }
  // execstack's twin bears the same keyword but is never reached.
  std::unique_ptr<Command_line> cl = parse({ "-z", "noexecstack" });
  // Had the keyword gone to the twin, it would have marked execstack as set.
  EXPECT_FALSE(cl->options().user_set_execstack());
}

TEST(OptionTableDeathTest, UnregisteredNamesAreUnknown)
{
  // The message repeats the whole word, so the cluster "-sQ" is reported as typed and not by a
  // single letter.
  const char* const unknown[] = { "--no-Bdynamic", "--no-dn", "--warn-mismatch",
				  "--no-relocatable", "-", "-sQ" };
  for (const char* w : unknown)
    EXPECT_EXIT(parse({ w }), ::testing::ExitedWithCode(1),
		literal(std::string("varn: ") + w + ": unknown option\n"))
      << w;
  // An unknown keyword is named itself, unlike a bad value for a known one, where the message
  // names the "-z" word.
  const char* const unknown_z[] = { "nolazy", "notextoff", "nonoexecstack",
				    "nodefs", "copyreloc" };
  for (const char* w : unknown_z)
    EXPECT_EXIT(parse({ "-z", w }), ::testing::ExitedWithCode(1),
		literal(std::string("varn: ") + w + ": unknown -z option\n"))
      << w;
}

// Captures what one descriptor prints for --help.
static std::string
help_line(const char* longname)
{
  // The key is the long name without dashes, also for options that are shown with "-z" or a single
  // dash.
  options::One_option* o = options::long_options->at(longname);
  ::testing::internal::CaptureStdout();
  o->print();
  // The capture redirects the file descriptor, so text still in the stdio buffer has to be pushed
  // out before the capture is read.
  fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

TEST(OptionHelp, Lines)
{
  // Not read below, but building it registers the descriptors that help_line looks up.
  Command_line cmdline;
  EXPECT_EQ(help_line("version"),
	    "  -v, --version               Report version information\n");
  // The longest option text here that still shares a line with its help: it ends after 28 columns,
  // and two spaces bring the help to column 30.
  EXPECT_EQ(help_line("library-path"),
	    "  -L DIR, --library-path DIR  Add directory to search path\n");
  EXPECT_EQ(help_line("R"),
	    "  -R DIR                      Add DIR to runtime search path\n");
  EXPECT_EQ(help_line("Bstatic"),
	    "  -Bstatic                    "
	    "-l does not search for shared libraries\n");
  // A -z keyword joins its argument name with "=", where the dashed options above use a space.
  EXPECT_EQ(help_line("max-page-size"),
	    "  -z max-page-size=SIZE       Set maximum page size to SIZE\n");
  EXPECT_EQ(help_line("fuse-ld"),
	    "  -fuse-ld                    "
	    "Ignored for GCC linker option compatibility\n");
  // Option text reaching column 30 puts the help on the next line.
  EXPECT_EQ(help_line("build-id-chunk-size-for-treehash"),
	    "  --build-id-chunk-size-for-treehash SIZE\n"
	    "                              Chunk size for '--build-id=tree'\n");
  // The option text with its indent is 33 columns wide, so the help moves to a new line indented
  // by 30 spaces.
  EXPECT_EQ(help_line("incremental-startup-unchanged"),
	    "  --incremental-startup-unchanged\n"
	    "                              "
	    "Assume startup files unchanged (files preceding this option)\n");
  // The space before the newline belongs to the expected output; trimming it makes the comparison
  // fail.
  EXPECT_EQ(help_line("end-lib"),
	    "  --end-lib                   End a library \n");
}

TEST(OptionFormats, StringToObjectFormat)
{
  // The error count belongs to the whole process and other tests may have raised it, so only
  // differences from this value are checked.
  int before = parameters->errors()->error_count();
  EXPECT_EQ(General_options::string_to_object_format("elf64-x86-64"),
	    General_options::OBJECT_FORMAT_ELF);
  EXPECT_EQ(General_options::string_to_object_format("default"),
	    General_options::OBJECT_FORMAT_ELF);
  EXPECT_EQ(General_options::string_to_object_format("binary"),
	    General_options::OBJECT_FORMAT_BINARY);
  EXPECT_EQ(parameters->errors()->error_count(), before);

  ::testing::internal::CaptureStderr();
  // Names are case-sensitive. An unsupported one is a plain error, not a fatal one: the call still
  // returns a usable format, and the failure shows only in the message and the count.
  EXPECT_EQ(General_options::string_to_object_format("ELF"),
	    General_options::OBJECT_FORMAT_ELF);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
	    "varn: error: format 'ELF' not supported; treating as elf "
	    "(supported formats: elf, binary)\n");
  EXPECT_EQ(parameters->errors()->error_count(), before + 1);
}
