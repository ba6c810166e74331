// End-to-end tests of symlist on objects from gcc, g++ and our clang, and
// on the host's C library.
#include "archive-writer.h"
#include "objwerk-test.h"

#include <regex>

using namespace objwerk_test;

namespace
{


  // Compiles the shared C source afresh for the tests that need an object, runs the program as a
  // child process and compares its text literally. Patterns stand in where a number depends on the
  // compiler, such as the address of main.
  class Symlist : public Utility
  {
  protected:
    // A flags argument replaces the default instead of adding to it, so object({"-m32"}) has no
    // -gdwarf-4 and suits no test of line numbers. A second call overwrites t.o with the new
    // variant. The result is the path of the object.
    std::string object(const std::vector<std::string> &flags = {"-gdwarf-4"})
    {
      return compile("t", c_source, flags);
    }
  };

  TEST_F(Symlist, BsdLinesOf64BitObject)
  {
    object();
    run_result_t r = run("symlist", {"t.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> l = lines(r.out);
    // Asserted rather than expected, because the lines below index l and a short listing would
    // read past its end.
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0], "0000000000000000 D counter");
    EXPECT_EQ(l[1], "0000000000000000 T func");
    EXPECT_EQ(l[2], "0000000000000000 b hidden");
    // main follows func in .text, so its address is the size of func plus padding and varies with
    // the compiler. Only its width and class are fixed.
    EXPECT_TRUE(std::regex_match(l[3], std::regex("[0-9a-f]{16} T main")))
      << l[3];
    // An undefined symbol has no value, and sixteen blanks hold its place so that the class
    // letters stay in one column.
    EXPECT_EQ(l[4], std::string(16, ' ') + " U printf");
  }

  TEST_F(Symlist, ThirtyTwoBitObjectsUseEightDigits)
  {
    // x32 code uses 64-bit instructions in a 32-bit ELF file, so this pair shows that the eight
    // digits follow the class of the file and not the machine.
    for (const char *flag : {"-m32", "-mx32"})
    {
      // Position-independent i386 code would bring in symbols such as _GLOBAL_OFFSET_TABLE_ and
      // upset the count of four. The -g below drops the local symbol hidden, which explains four
      // lines here against five in the 64-bit test.
      object({flag, "-fno-pic"});
      run_result_t r = run("symlist", {"-g", "t.o"});
      ASSERT_EQ(r.status, 0) << flag << r.err;
      std::vector<std::string> l = lines(r.out);
      ASSERT_EQ(l.size(), 4u) << flag;
      EXPECT_EQ(l[0], "00000000 D counter");
      EXPECT_EQ(l[1], "00000000 T func");
      EXPECT_TRUE(std::regex_match(l[2], std::regex("[0-9a-f]{8} T main")));
      EXPECT_EQ(l[3], "         U printf");
    }
  }

  TEST_F(Symlist, SystemVLayout)
  {
    object();
    for (const char *f : {"--format=sysv", "--format=SYSV", "-fs"})
    {
      run_result_t r = run("symlist", {f, "t.o"});
      ASSERT_EQ(r.status, 0) << r.err;
      // Blank lines keep their place in l: the title is l[2], the headings are l[4] and the first
      // symbol is l[6], with empty lines between them.
      std::vector<std::string> l = lines(r.out);
      ASSERT_GE(l.size(), 10u);
      EXPECT_EQ(l[2], "Symbols from t.o:");
      EXPECT_EQ(l[4], "Name                  Value           Class        Type"
                      "         Size             Line  Section");
      EXPECT_EQ(l[6], "counter             |0000000000000000|   D  |       "
                      "     OBJECT|0000000000000004|     |.data");
      // The size of func is the compiler's choice, so the wanted line borrows it from the actual
      // one. Columns before it take 20+1 for the name, 16+1 for the value, 6+1 for the class and
      // 18+1 for the type, which puts the size at offset 64.
      EXPECT_EQ(l[7], "func                |0000000000000000|   T  |       "
                      "       FUNC|" + l[7].substr(64, 16) + "|     |.text");
      EXPECT_EQ(l[8], "hidden              |0000000000000000|   b  |       "
                      "     OBJECT|0000000000000028|     |.bss");
      EXPECT_EQ(l[10], "printf              |                |   U  |       "
                       "     NOTYPE|                |     |*UND*");
    }
    run_result_t r = run("symlist", {"-f", "sysv", "-u", "t.o"});
    EXPECT_NE(r.out.find("\n\nUndefined symbols from t.o:\n\n"),
              std::string::npos);

    // Replaces t.o with a 32-bit object. The value and size columns shrink from 16 to 8 characters
    // and the headings above them move along.
    object({"-m32"});
    r = run("symlist", {"-f", "sysv", "t.o"});
    EXPECT_NE(r.out.find("Name                  Value   Class        Type     "
                         "    Size     Line  Section\n\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("counter             |00000000|   D  |            "
                         "OBJECT|00000004|     |.data\n"),
              std::string::npos);
  }

  TEST_F(Symlist, PosixWithFileNamesOnLibcArchive)
  {
    run_result_t r = run("symlist", {"-P", "-A", libc_a});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> l = lines(r.out);
    ASSERT_GT(l.size(), 1000u);
    // After the class comes either a 16-digit value with an optional size, or eight blanks for a
    // symbol without a value. The blank before the group belongs to both forms, so an undefined
    // symbol's line ends in nine blanks.
    std::regex line(std::string(libc_a)
                    + "\\[[^\\]]+\\]: \\S+ [A-Za-z?] ([0-9a-f]{16} "
                      "([0-9a-f]{16})?| {8})");
    // Checks one line in 53, since matching a pattern on the whole listing of the C library would
    // be slow. The count asserted above guarantees at least 19 samples: 0, 53 and so on up to 954.
    for (size_t i = 0; i < l.size(); i += 53)
      EXPECT_TRUE(std::regex_match(l[i], line)) << l[i];
    EXPECT_NE(r.out.find(std::string(libc_a)
                         + "[init-first.o]: __libc_init_first T "),
              std::string::npos);
    // Undefined symbols: eight blanks for the value, whatever the width.
    EXPECT_NE(r.out.find("[init-first.o]: __environ U         \n"),
              std::string::npos);

    // BSD with -A: archive name, colon, member name, colon.
    r = run("symlist", {"-A", libc_a});
    EXPECT_NE(r.out.find(std::string(libc_a) + ":init-first.o:"),
              std::string::npos);
    // POSIX without -A heads each member.
    r = run("symlist", {"-P", libc_a});
    // rfind with position 0 can match only at the start of the text, so comparing it with 0 asks
    // whether the output begins with this heading. The same idiom serves throughout these tests.
    EXPECT_EQ(r.out.rfind(std::string(libc_a) + "[init-first.o]:\n", 0), 0u);
  }

  TEST_F(Symlist, ArchiveIndex)
  {
    run_result_t r = run("symlist", {"-s", libc_a});
    ASSERT_EQ(r.status, 0) << r.err;
    // The index has to come first in the output, before the heading of the first member, which is
    // looked for separately below.
    EXPECT_EQ(r.out.rfind("\nArchive index:\n", 0), 0u);
    EXPECT_NE(r.out.find("\n__libc_init_first in init-first.o\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("\ninit-first.o:\n"), std::string::npos);
  }

  TEST_F(Symlist, LineNumbers)
  {
    // The default flags matter here, because the positions come from the debugging information.
    // They are line numbers within c_source, so an edit there that moves func, counter or the
    // printf call changes the numbers below.
    object();
    run_result_t r = run("symlist", {"-l", "t.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string src = dir.file("t.c");
    EXPECT_NE(r.out.find(" T func\t" + src + ":4\n"), std::string::npos)
      << r.out;
    EXPECT_NE(r.out.find(" D counter\t" + src + ":2\n"), std::string::npos);
    // An undefined symbol: the position of its first reference.
    EXPECT_NE(r.out.find(" U printf\t" + src + ":13\n"), std::string::npos);
  }

  TEST_F(Symlist, SortOrders)
  {
    object();
    // Each row pairs options with the names in the order wanted. By size, counter (4) comes before
    // hidden (40), and printf is left out for having none. By address, counter, func and hidden
    // all lie at 0 and fall back to name order; -r reverses the ties as well.
    struct
    {
      std::vector<std::string> args;
      std::vector<std::string> names;
    } cases[] = {
      {{"--size-sort"}, {"counter", "hidden", "main", "func"}},
      {{"--size-sort", "-r"}, {"func", "main", "hidden", "counter"}},
      {{"-r"}, {"printf", "main", "hidden", "func", "counter"}},
      {{"-n"}, {"printf", "counter", "func", "hidden", "main"}},
      {{"-n", "-r"}, {"main", "hidden", "func", "counter", "printf"}},
      {{"-u", "-g"}, {"printf"}},
      {{"--defined-only", "-g"}, {"counter", "func", "main"}},
    };
    for (const auto &c : cases)
    {
      std::vector<std::string> args = c.args;
      args.push_back("t.o");
      run_result_t r = run("symlist", args);
      ASSERT_EQ(r.status, 0) << r.err;
      std::vector<std::string> names;
      // The name is whatever follows the last blank, which holds for each layout in the table,
      // with or without a value column.
      for (const std::string &l : lines(r.out))
        names.push_back(l.substr(l.rfind(' ') + 1));
      EXPECT_EQ(names, c.names) << c.args[0];
    }

    // Sizes in place of values; -S adds them after the value.
    run_result_t r = run("symlist", {"--size-sort", "-r", "t.o"});
    // With -r the order is func, main, hidden, counter, so hidden is at index 2 and counter at 3.
    // Its 0x28 bytes are 40, the figure the decimal listing below shows.
    EXPECT_EQ(lines(r.out)[2], "0000000000000028 b hidden");
    EXPECT_EQ(lines(r.out)[3], "0000000000000004 D counter");
    r = run("symlist", {"-S", "t.o"});
    EXPECT_EQ(lines(r.out)[2], "0000000000000000 0000000000000028 b hidden");
    // Decimal values stay zero-padded.
    r = run("symlist", {"-S", "-t", "d", "t.o"});
    EXPECT_EQ(lines(r.out)[2], "0000000000000000 0000000000000040 b hidden");
  }

  TEST_F(Symlist, SizeSortWithUndefinedOnly)
  {
    object();
    run_result_t r = run("symlist", {"--size-sort", "-u", "t.o"});
    // The combination draws a warning but is no failure: the status stays 0 while standard output
    // is empty.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "symlist: Using the --size-sort and --undefined-only "
                     "options together\n"
                     "symlist: will produce no output, since undefined "
                     "symbols have no size.\n");
  }

  TEST_F(Symlist, OperandsAndExitStatus)
  {
    object();
    // The missing operand adds one failure and does not stop the listing of t.o. With two operands
    // each listing gets a heading, even though the second never produces one.
    run_result_t r = run("symlist", {"t.o", "missing.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("\nt.o:\n", 0), 0u);
    EXPECT_EQ(r.err, "symlist: 'missing.o': No such file\n");

    // No operand: a.out.
    r = run("symlist", {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "symlist: 'a.out': No such file\n");
    // Must come after the run above, which relies on a.out being absent from the test's directory.
    dir.write("a.out", korvo::testing::read_file(dir.file("t.o")));
    r = run("symlist", {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" T func\n"), std::string::npos);

    // Not an object; an empty file fails silently.
    dir.write("text.txt", "hello\n");
    dir.write("empty", "");
    r = run("symlist", {"text.txt", "empty"});
    // Both operands count as failures although only one is reported, which makes 2.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "symlist: text.txt: file format not recognized\n");

    // The count of failures stops at 255.
    std::vector<std::string> many(300, "missing.o");
    r = run("symlist", many);
    EXPECT_EQ(r.status, 255);
  }

  TEST_F(Symlist, ArchiveWithNonObjectMember)
  {
    std::string obj = korvo::testing::read_file(object());
    dir.write("mixed.a", make_archive({{"t.o", obj}, {"notes.txt", "hi\n"}}));
    run_result_t r = run("symlist", {"mixed.a"});
    // A member that is no object is reported but leaves the status at 0, unlike an operand of that
    // kind, which counts as a failure in OperandsAndExitStatus.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nt.o:\n"), std::string::npos);
    EXPECT_EQ(r.err, "symlist: notes.txt: file format not recognized\n");
  }

  TEST_F(Symlist, Options)
  {
    object();
    // The first four rows are refused with status 1 and one message. The last is accepted in
    // silence, so its empty err also proves that no warning is printed.
    struct
    {
      std::vector<std::string> args;
      int status;
      std::string err;
    } cases[] = {
      {{"--format=x", "t.o"}, 1, "symlist: x: invalid output format\n"},
      {{"-t", "z", "t.o"}, 1, "symlist: z: invalid radix\n"},
      {{"-X", "64", "t.o"}, 1, "symlist: Only -X 32_64 is supported\n"},
      {{"--demangle=lucid", "t.o"}, 1,
       "symlist: unknown demangling style `lucid'\n"},
      {{"-X", "32_64", "-e", "t.o"}, 0, ""},
    };
    for (const auto &c : cases)
    {
      run_result_t r = run("symlist", c.args);
      EXPECT_EQ(r.status, c.status) << c.args[0];
      EXPECT_EQ(r.err, c.err) << c.args[0];
    }

    run_result_t r = run("symlist", {"-V"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Ostrel symlist (Ostrel Objwerk) 2.24\n");
    r = run("symlist", {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: symlist [option(s)] [file(s)]\n List "
                          "symbols in [file(s)] (a.out by default).\n",
                          0),
              0u);
    EXPECT_NE(r.out.find("\nsymlist: supported targets: elf64-x86-64 "),
              std::string::npos);
    EXPECT_NE(r.out.find("\nReport bugs to "), std::string::npos);
    r = run("symlist", {"--bogus"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Usage: symlist "), std::string::npos);
    // A usage text caused by a bad option goes to standard error without the closing line that
    // --help prints.
    EXPECT_EQ(r.err.find("Report bugs"), std::string::npos);

    // Options from a response file.
    dir.write("opts", "-P\n-g\n");
    // The two options in the file act as if typed in place of @opts. In this layout the name
    // leads, then class, value and size, and a single object gets no heading, so the first line is
    // already counter.
    r = run("symlist", {"@opts", "t.o"});
    EXPECT_EQ(lines(r.out)[0], "counter D 0000000000000000 0000000000000004");
  }

  TEST_F(Symlist, MoreSymbolsAndTargets)
  {
    object();
    // Debugging-only symbols: the file and the section symbols.
    run_result_t r = run("symlist", {"-a", "t.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("0000000000000000 a t.c\n"), std::string::npos);
    EXPECT_NE(r.out.find("0000000000000000 N .debug_info\n"), std::string::npos);
    // The same listing without -a must lack the file symbol; otherwise the checks above would
    // prove nothing about the option.
    r = run("symlist", {"t.o"});
    EXPECT_EQ(r.out.find(" a t.c\n"), std::string::npos);

    // Synthetic symbols of the procedure linkage table.
    r = run("symlist", {"--synthetic", "-D", libc_so});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("@plt\n"), std::string::npos);
    r = run("symlist", {"-D", libc_so});
    EXPECT_EQ(r.out.find("@plt\n"), std::string::npos);

    // An explicit object format; an unknown one.
    r = run("symlist", {"--target=elf64-little", "t.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(" T func\n"), std::string::npos);
    r = run("symlist", {"--target=bogus", "t.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "symlist: t.o: invalid bfd target\n");

    // The data size grown while listing: small for a small object.
    r = run("symlist", {"--stats", "t.o"});
    std::smatch m;
    // m refers into r.err instead of copying from it, so r must not be assigned again before m[1]
    // has been read. The bound below is 64 << 20, or 67108864 bytes.
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex("^symlist: data size ([0-9]+)\n$")))
      << r.err;
    EXPECT_LT(std::stol(m[1]), 64l << 20);
  }

  TEST_F(Symlist, Demangling)
  {
    compile("cxx",
            "namespace ns { int twice(int x) { return 2 * x; } }\n"
            "int use(long l) { return ns::twice((int)l); }\n",
            {}, true);
    run_result_t r = run("symlist", {"-C", "cxx.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" T ns::twice(int)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" T use(long)\n"), std::string::npos);
    // The later option wins. The raw name spells its parts with lengths: 2 for ns, 5 for twice, E
    // to close the nested name and i for the int parameter.
    r = run("symlist", {"-C", "--no-demangle", "cxx.o"});
    EXPECT_NE(r.out.find(" T _ZN2ns5twiceEi\n"), std::string::npos);
  }

  TEST_F(Symlist, DynamicSymbolsOfSharedLibrary)
  {
    run_result_t r =
      run("symlist", {"-D", "--defined-only", "/usr/lib/x86_64-linux-gnu/libc.so.6"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" T malloc\n"), std::string::npos);
    // Version names of a shared library are absolute symbols in its dynamic table, hence class A.
    EXPECT_NE(r.out.find(" A GLIBC_2.2.5\n"), std::string::npos);
    // Without -D the ordinary symbol table is read, which the installed library is expected to
    // lack. That gives a message but no failure.
    r = run("symlist", {"/usr/lib/x86_64-linux-gnu/libc.so.6"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "symlist: /usr/lib/x86_64-linux-gnu/libc.so.6: no symbols\n");
  }

  TEST_F(Symlist, OtherArchitecturesFromOurClang)
  {
    const char src[] = "int table[4];\nint f(int x) { return x * 3 + table[x]; }\n";
    struct
    {
      const char *triple;
      int digits;
    } cases[] = {
      {"armv7-linux-gnueabi", 8},
      {"powerpc-linux-gnu", 8},
      {"powerpc64-linux-gnu", 16},
      {"sparc-linux-gnu", 8},
    };
    for (const auto &c : cases)
    {
      std::string obj = cross_compile("x", src, c.triple);
      // An empty result means that no cross compiler was built. Skipping returns from the whole
      // test, so the Korvo part below, which needs clang too, is not reached either.
      if (obj.empty())
        GTEST_SKIP() << "clang is not part of this build";
      run_result_t r = run("symlist", {"-f", "sysv", "x.o"});
      ASSERT_EQ(r.status, 0) << c.triple << r.err;
      std::string zeros(c.digits, '0');
      // (64-bit PowerPC functions live in .opd: class D there.)
      EXPECT_TRUE(std::regex_search(
        r.out, std::regex("\nf {19}\\|[0-9a-f]{" + std::to_string(c.digits)
                          + "}\\|   [TD]  \\|")))
        << c.triple << r.out;
      EXPECT_NE(r.out.find("|              FUNC|"), std::string::npos);
      EXPECT_NE(r.out.find("table               |"), std::string::npos);
      // Four ints take 16 bytes, 0x10. Dropping two of the zeros and adding "10" keeps the column
      // width: 00000010 for eight digits.
      EXPECT_NE(r.out.find("OBJECT|" + zeros.substr(2) + "10|"),
                std::string::npos);
    }

    // A Korvo object assembled by clang -cc1as.
    std::string clang = korvo::testing::bin_path("clang");
    dir.write("k.s", "  .text\n  .globl scale\nscale:\n  add $r1 = $r2, $r3\n");
    run_result_t r = korvo::testing::run_program(
      clang, {"-cc1as", "-triple", "korvo-unknown-elf", "-filetype", "obj",
              "-o", dir.file("k.o"), dir.file("k.s")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("symlist", {"k.o"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "00000000 T scale\n");
  }
}
