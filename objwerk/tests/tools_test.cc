// End-to-end tests of size, strings, pc2src and unmangle, and of every
// utility on a full standard output.
#include "archive-writer.h"
#include "elf-builder.h"
#include "objwerk-test.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

using namespace objwerk_test;

namespace
{

  // ------------------------------------------------------------------ size

  class Size : public Utility
  {
  protected:
    // Both longs are initialised, so data is 16 bytes, and table adds 32 to text. Unwind tables
    // are turned off because .eh_frame is read-only and loaded and would be counted as text. b.o
    // is a 32-bit object, so that one run meets both classes.
    void SetUp() override
    {
      // .text plus a read-only table (text), 8 bytes of data, 16 of bss.
      compile("a",
              "const int table[8] = {1};\n"
              "long d = 1, e = 2;\n"
              "static char buf[16];\n"
              "char *f(void) { return buf + table[0] + d + e; }\n",
              {"-fno-asynchronous-unwind-tables"});
      compile("b", "int g(void) { return 1; }\n", {"-m32"});
    }
  };

  TEST_F(Size, BerkeleyLayout)
  {
    run_result_t r = run("size", {"a.o", "b.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> l = lines(r.out);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], "   text\t   data\t    bss\t    dec\t    hex\tfilename");
    // Text: code and the read-only table (32 bytes) and nothing else.
    std::smatch m;
    // Data and bss are fixed by the source, while the size of the code is not. The groups capture
    // text and the two sums, which must then agree: a text of 75 needs 107 in decimal and 6b in
    // hexadecimal.
    ASSERT_TRUE(std::regex_match(
      l[1], m, std::regex(" *([0-9]+)\t     16\t     16\t *([0-9]+)\t *([0-9a-f]+)\ta.o")))
      << l[1];
    unsigned long text = std::stoul(m[1]);
    EXPECT_GT(text, 32u);
    EXPECT_EQ(std::stoul(m[2]), text + 32);
    EXPECT_EQ(std::stoul(m[3], nullptr, 16), text + 32);

    // -x: hexadecimal columns, the sum stays decimal.
    r = run("size", {"-x", "a.o"});
    l = lines(r.out);
    char want[80];
    // The prefix counts towards the width of seven, so "0x" and the digits are joined first and
    // padded as one string: 75 becomes three blanks and 0x4b. The temporary string lives until the
    // end of the statement, which keeps its c_str() valid during the call.
    snprintf(want, sizeof want, "%7s\t   0x10\t   0x10\t%7lu\t%7lx\ta.o",
             ("0x" + [&] {
               char h[20];
               snprintf(h, sizeof h, "%lx", text);
               return std::string(h);
             }())
               .c_str(),
             text + 32, text + 32);
    EXPECT_EQ(l[1], want);

    // -o: octal, and the fourth heading reads oct.
    r = run("size", {"-o", "a.o"});
    l = lines(r.out);
    EXPECT_EQ(l[0], "   text\t   data\t    bss\t    oct\t    hex\tfilename");
    // The wanted text starts at the data column and leaves the code size out. Sixteen is 020 in
    // octal, while the sum has no leading zero: 107 reads 153.
    snprintf(want, sizeof want, "\t    020\t    020\t%7lo\t%7lx\ta.o", text + 32,
             text + 32);
    EXPECT_NE(l[1].find(want), std::string::npos) << l[1];
  }

  // Archive members of many kinds: sized from their section headers where
  // that is safe, by the library elsewhere; the lines are those today's
  // programs print (captured once from them).
  TEST_F(Size, ArchiveMembersOfManyKinds)
  {
    const std::string x86 = "machine 62\n";
    // What the expected figures add up: text is .text 10 and .rodata 10, making 20; data is .data
    // 8 and .init_array 8, making 16; bss is .bss 24 and .tbss 8, making 32. The sum is 68, or
    // 0x44. .comment lacks the a flag and does not count.
    const std::string sections =
      "section .text progbits flags=ax hex=c3c3c3c3c3c3c3c3c3c3\n"
      "section .data progbits flags=wa hex=0102030405060708\n"
      "section .bss nobits flags=wa size=24\n"
      "section .rodata progbits flags=a str=read-only\\0\n"
      "section .tbss nobits flags=waT size=8\n"
      "section .init_array init_array flags=wa hex=0000000000000000\n"
      "section .note.GNU-stack progbits\n"
      "section .comment progbits flags=MS str=x\\0\n"
      "symbol f section=.text size=4 type=func\n";
    // A group of a function and its relocations, as compilers make for
    // inline functions.
    const std::string grouped =
      "section .group group link=.symtab info=1 entsize=4 hex=01000000020000000300000004000000\n"
      "section .text.g progbits flags=axG hex=e800000000c3\n"
      "section .data.g progbits flags=waG hex=00000000\n"
      "section .rodata.g progbits flags=aG str=g\\0\n"
      "section .eh_frame 0x70000001 flags=a hex=1400000000000000\n"
      "section .llvm_addrsig 0x6fff4c03 flags=E hex=01\n"
      "symbol g section=.text.g bind=weak type=func\n"
      "symbol h section=undef bind=global\n"
      "reloc .text.g 1 h 4 -4\n";
    // The order of the rows matters: a variant such as again.o or grouped-again.o comes after the
    // member it extends, so a figure kept from the earlier one would show as a missing byte, 20
    // for 21 or 16 for 17.
    struct
    {
      const char *name;
      std::string description;
    } members[] = {
      {"plain.o", x86 + sections},
      {"again.o", x86 + sections + "section .more progbits flags=ax hex=90\n"},
      {"grouped.o", x86 + grouped},
      {"i386.o", "class 32\nmachine 3\n" + sections},
      {"ppc.o", "class 32\ndata msb\nmachine 20\n" + sections},
      // A section type the reader does not know: the library's account.
      {"os-type.o", x86 + sections + "section .odd 0x6ffff000 flags=a hex=0102\n"},
      // Headers the library refuses.
      {"bad-link.o", x86 + sections + "section .x progbits link=99\n"},
      {"bad-strtab.o", x86 + sections + "header e_shstrndx=1\n"},
      {"grouped-again.o", x86 + grouped + "section .tail progbits flags=a hex=00\n"},
      // A group without members, after the library has sized this kind.
      {"empty-group.o", x86 + sections
                          + "section .group group link=.symtab info=1 entsize=4 hex=01000000\n"},
    };
    std::vector<ar_member> archive;
    for (const auto &m : members)
    {
      std::vector<uint8_t> bytes = korvo_test::build_elf_object(m.description);
      archive.push_back({m.name, std::string(bytes.begin(), bytes.end())});
    }
    // Plain text among the objects must cost one message and leave the other members' lines as
    // they are.
    archive.push_back({"notes.txt", "plain text, not an object\n"});
    dir.write("lib.a", make_archive(archive));
    // Its members all of kinds the library has sized by now, one with a
    // long name, and a symbol map.
    ar_member renamed = archive[0];
    renamed.name = "a-member-with-a-long-name.o";
    // The last argument ties each name of the symbol map to a member by index: f to the renamed
    // copy of plain.o and g to grouped.o.
    dir.write("lib2.a", make_archive({renamed, archive[2], archive[3]}, false,
                                     {"f", "g"}, {0, 1}));

    run_result_t r = run("size", {"lib.a", "lib2.a"});
    // This is the status for an unrecognised file and not a count of the three refused members, as
    // the single text file in FailuresAndOptions gives 3 as well.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out,
              "   text\t   data\t    bss\t    dec\t    hex\tfilename\n"
              "     20\t     16\t     32\t     68\t     44\tplain.o (ex lib.a)\n"
              "     21\t     16\t     32\t     69\t     45\tagain.o (ex lib.a)\n"
              "     16\t      4\t      0\t     20\t     14\tgrouped.o (ex lib.a)\n"
              "     20\t     16\t     32\t     68\t     44\ti386.o (ex lib.a)\n"
              "     20\t     16\t     32\t     68\t     44\tppc.o (ex lib.a)\n"
              "     22\t     16\t     32\t     70\t     46\tos-type.o (ex lib.a)\n"
              "      0\t      0\t      0\t      0\t      0\tbad-strtab.o (ex lib.a)\n"
              "     17\t      4\t      0\t     21\t     15\tgrouped-again.o (ex lib.a)\n"
              "     20\t     16\t     32\t     68\t     44\t"
              "a-member-with-a-long-name.o (ex lib2.a)\n"
              "     16\t      4\t      0\t     20\t     14\tgrouped.o (ex lib2.a)\n"
              "     20\t     16\t     32\t     68\t     44\ti386.o (ex lib2.a)\n");
    EXPECT_EQ(r.err,
              "size: bad-link.o: file format not recognized\n"
              "BFD: warning: lib.a(bad-strtab.o) has a corrupt string table index\n"
              "size: empty-group.o: file format not recognized\n"
              "size: notes.txt: file format not recognized\n");
    // With the archives swapped, the kinds are met first in lib2.a. The totals cover both: text
    // adds up to 192 (0xc0), data to 124 (0x7c) and bss to 224 (0xe0), together 540 (0x21c). -x
    // leaves the dec column decimal here too.
    r = run("size", {"-t", "-x", "lib2.a", "lib.a"});
    EXPECT_EQ(r.out,
              "   text\t   data\t    bss\t    dec\t    hex\tfilename\n"
              "   0x14\t   0x10\t   0x20\t     68\t     44\t"
              "a-member-with-a-long-name.o (ex lib2.a)\n"
              "   0x10\t    0x4\t    0x0\t     20\t     14\tgrouped.o (ex lib2.a)\n"
              "   0x14\t   0x10\t   0x20\t     68\t     44\ti386.o (ex lib2.a)\n"
              "   0x14\t   0x10\t   0x20\t     68\t     44\tplain.o (ex lib.a)\n"
              "   0x15\t   0x10\t   0x20\t     69\t     45\tagain.o (ex lib.a)\n"
              "   0x10\t    0x4\t    0x0\t     20\t     14\tgrouped.o (ex lib.a)\n"
              "   0x14\t   0x10\t   0x20\t     68\t     44\ti386.o (ex lib.a)\n"
              "   0x14\t   0x10\t   0x20\t     68\t     44\tppc.o (ex lib.a)\n"
              "   0x16\t   0x10\t   0x20\t     70\t     46\tos-type.o (ex lib.a)\n"
              "    0x0\t    0x0\t    0x0\t      0\t      0\tbad-strtab.o (ex lib.a)\n"
              "   0x11\t    0x4\t    0x0\t     21\t     15\tgrouped-again.o (ex lib.a)\n"
              "   0xc0\t   0x7c\t   0xe0\t    540\t    21c\t(TOTALS)\n");
  }

  TEST_F(Size, Totals)
  {
    run_result_t r = run("size", {"--totals", "a.o", "b.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> l = lines(r.out);
    ASSERT_EQ(l.size(), 4u);
    // b.o has neither data nor bss, so the totals repeat the 16 and 16 of a.o. Only the text and
    // the sums depend on the compiler.
    EXPECT_TRUE(std::regex_match(
      l[3], std::regex(" *[0-9]+\t     16\t     16\t *[0-9]+\t *[0-9a-f]+\t\\(TOTALS\\)")))
      << l[3];
    // The System V layout has a total of its own for each file, and -t adds no grand total to it.
    r = run("size", {"-t", "-A", "a.o"});
    EXPECT_EQ(r.out.find("TOTALS"), std::string::npos);
  }

  TEST_F(Size, SystemVLayout)
  {
    run_result_t r = run("size", {"-A", "--common", "a.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> l = lines(r.out);
    EXPECT_EQ(l[0], "a.o  :");
    // The name column is as wide as the longest name (.note.GNU-stack).
    EXPECT_EQ(l[1], "section           size   addr");
    EXPECT_NE(r.out.find("\n.data               16      0\n"), std::string::npos)
      << r.out;
    EXPECT_NE(r.out.find("\n.bss                16      0\n"), std::string::npos);
    EXPECT_NE(r.out.find("\n*COM*                0      0\n"), std::string::npos);
    // Two empty lines end each table. They are the reason the next member's heading is looked for
    // after three newlines below.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\nTotal +[0-9]+\n\n\n$")));

    // A table per archive member, each naming the archive.
    r = run("size", {"-A", libc_a});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(std::string("init-first.o   (ex ") + libc_a + "):\n"
                            "section",
                          0),
              0u)
      << r.out.substr(0, 200);
    EXPECT_NE(r.out.find(std::string("\n\n\nlibc-start.o   (ex ") + libc_a
                         + "):\n"),
              std::string::npos);
  }

  TEST_F(Size, CommonSymbols)
  {
    // Current gcc puts such variables in .bss by default; -fcommon makes them common symbols
    // again. Ten ints and one more are 44 bytes, which appear under bss with --common and are left
    // out without it.
    compile("c", "int common_a[10];\nint common_b;\n", {"-fcommon"});
    run_result_t r = run("size", {"--common", "c.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(lines(r.out)[1].find("\t      0\t     44\t"), std::string::npos)
      << r.out;
    r = run("size", {"c.o"});
    EXPECT_NE(lines(r.out)[1].find("\t      0\t      0\t"), std::string::npos);
  }

  TEST_F(Size, FailuresAndOptions)
  {
    dir.write("text.txt", "not an object\n");
    run_result_t r = run("size", {"text.txt"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "size: text.txt: file format not recognized\n");
    r = run("size", {"missing.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "size: 'missing.o': No such file\n");
    r = run("size", {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "size: 'a.out': No such file\n");

    // -h is treated as a mistake here, with status 1 and the text on standard error, whereas
    // --help succeeds and prints to standard output.
    r = run("size", {"-h"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Usage: size [option(s)] [file(s)]\n", 0), 0u);
    EXPECT_NE(r.err.find("(default is berkeley)\n"), std::string::npos);
    r = run("size", {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: size [option(s)] [file(s)]\n", 0), 0u);
    EXPECT_NE(r.out.find("\nReport bugs to "), std::string::npos);
    r = run("size", {"--format=x", "a.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("size: invalid argument to --format: x\n", 0), 0u);
    r = run("size", {"--radix=7", "a.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("size: Invalid radix: 7\n\n", 0), 0u);
    // The layout name is accepted in mixed case, and radix 16 gives both the size and the address
    // a 0x prefix.
    r = run("size", {"--radix=16", "--format=SysV", "a.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\n.data             0x10    0x0\n"), std::string::npos)
      << r.out;
    r = run("size", {"-V"});
    EXPECT_EQ(r.out, "Ostrel size (Ostrel Objwerk) 2.24\n");
  }

  // --------------------------------------------------------------- strings

  class Strings : public Utility
  {
  };

  TEST_F(Strings, RunsAndLengths)
  {
    // Offsets to check against: abcd at 0, xyz at 5, hello world at 10 and tab at 23, which the
    // options print as 17 in hexadecimal and 27 in octal. xyz is one short of the default minimum
    // of four, and a tab counts as printable.
    dir.write("s.bin", bytes("abcd\0xyz\0\x01hello world\n\x7f"
                                   "tab\there"));
    run_result_t r = run("strings", {"s.bin"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "abcd\nhello world\ntab\there\n");
    r = run("strings", {"-8", "s.bin"});
    // A run exactly as long as the minimum is printed: "tab\there" has eight characters.
    EXPECT_EQ(r.out, "hello world\ntab\there\n");
    // The length may be written in hexadecimal, and three is enough to let xyz in.
    r = run("strings", {"-n", "0x3", "s.bin"});
    EXPECT_EQ(r.out, "abcd\nxyz\nhello world\ntab\there\n");
    r = run("strings", {"-t", "x", "-f", "s.bin"});
    EXPECT_EQ(r.out, "s.bin:       0 abcd\ns.bin:       a hello world\n"
                     "s.bin:      17 tab\there\n");
    r = run("strings", {"-t", "d", "s.bin"});
    EXPECT_EQ(lines(r.out)[2], "     23 tab\there");
    r = run("strings", {"-o", "s.bin"});
    EXPECT_EQ(lines(r.out)[2], "     27 tab\there");
    // Standard input.
    r = run("strings", {"-f"}, bytes("..\0from stdin"));
    EXPECT_EQ(r.out, "{standard input}: from stdin\n");
    // A directory is refused; the other operands are still scanned.
    ASSERT_EQ(mkdir(dir.file("d").c_str(), 0755), 0);
    // Run with and without -a, since the refusal has to hold for whole-file scanning as well. args
    // is a copy because the operands are added to it.
    for (std::vector<std::string> args : {std::vector<std::string>{},
                                          std::vector<std::string>{"-a"}})
    {
      args.insert(args.end(), {"d", "s.bin"});
      r = run("strings", args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "strings: Warning: 'd' is not an ordinary file\n");
      EXPECT_EQ(r.out, "abcd\nhello world\ntab\there\n");
    }
  }

  TEST_F(Strings, Encodings)
  {
    dir.write("u16.bin", bytes("A\0B\0C\0D\0\0\0x\0y\0"));
    run_result_t r = run("strings", {"-e", "l", "u16.bin"});
    EXPECT_EQ(r.out, "ABCD\n");
    // Read in the wrong byte order, A becomes 0x4100, which is no printable character, so nothing
    // is found. In the right order, the trailing x and y make a run of two and stay below the
    // minimum.
    r = run("strings", {"-e", "b", "u16.bin"});
    EXPECT_EQ(r.out, "");
    dir.write("u16be.bin", bytes("\0A\0B\0C\0D"));
    r = run("strings", {"-e", "b", "u16be.bin"});
    EXPECT_EQ(r.out, "ABCD\n");
    dir.write("u32.bin", bytes("W\0\0\0X\0\0\0Y\0\0\0Z\0\0\0"));
    r = run("strings", {"-e", "L", "u32.bin"});
    EXPECT_EQ(r.out, "WXYZ\n");
    dir.write("latin.bin", "caf\xe9s!\n");
    r = run("strings", {"-e", "S", "latin.bin"});
    EXPECT_EQ(r.out, "caf\xe9s!\n");
    // With 7-bit characters the byte 0xe9 splits the word into runs of 3 and 2, both too short.
    // With -e S it joins them into one run of 6.
    r = run("strings", {"latin.bin"});
    EXPECT_EQ(r.out, "");
  }

  TEST_F(Strings, ObjectSectionsAndWholeFiles)
  {
    std::string obj = compile("o",
                              "const char message[] = \"a loaded message\";\n"
                              "const char *get(void) { return message; }\n");
    // The object's bytes outside its loaded sections hold symbol names too.
    run_result_t r = run("strings", {"-t", "x", "o.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> l = lines(r.out);
    // One line shows that symbol and section names, which are printable too, were not scanned. The
    // -a runs below find the symbol name message in the same file.
    ASSERT_EQ(l.size(), 1u) << r.out;
    std::smatch m;
    ASSERT_TRUE(
      std::regex_match(l[0], m, std::regex(" *([0-9a-f]+) a loaded message")));
    // The offset is the file position of the string.
    std::string bytes = korvo::testing::read_file(obj);
    unsigned long at = std::stoul(m[1], nullptr, 16);
    // Reads the file at the printed offset. The string is 16 characters long, and the comparison
    // leaves out its terminator.
    EXPECT_EQ(bytes.compare(at, 16, "a loaded message"), 0);

    r = run("strings", {"-a", "o.o"});
    EXPECT_NE(r.out.find("\nmessage\n"), std::string::npos);
    r = run("strings", {"-", "o.o"});
    EXPECT_NE(r.out.find("\nmessage\n"), std::string::npos);

    // A shared library: only its loaded sections.
    r = run("strings", {libc_so});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("GNU C Library"), std::string::npos);
  }

  // The runs of `bytes` as the program must print them with -t x, found
  // one character unit at a time; `base` is the offset of bytes[0].
  std::string reference_strings(const std::string &bytes, size_t base,
                                int min, char encoding)
  {
    // Width of a character in bytes: 2 for b and l, 4 for B and L, and 1 for s and S.
    int unit = encoding == 'b' || encoding == 'l'   ? 2
               : encoding == 'B' || encoding == 'L' ? 4
                                                    : 1;
    // run holds the characters of a run still too short to print. Once it reaches the minimum it
    // moves to out, and later characters go there directly.
    std::string out, run;
    size_t start = 0;
    bool printing = false;
    // Bytes at the end that do not fill a unit are dropped: seven bytes in a 4-byte encoding give
    // one character.
    for (size_t at = 0; at + unit <= bytes.size(); at += unit)
    {
      unsigned long c = 0;
      for (int k = 0; k < unit; k++)
      {
        // Builds the value from its most significant byte down, so little-endian units are read
        // backwards. For the bytes 41 00 in encoding l, k = 0 takes the 00 and k = 1 the 41, which
        // gives 0x41.
        int i = (encoding == 'l' || encoding == 'L') ? unit - 1 - k : k;
        c = (c << 8) | (unsigned char)bytes[at + i];
      }
      // Wide values above 255 are refused here, so the later casts to char lose nothing. Newline
      // is not graphic and ends a run.
      bool graphic = c <= 255 && (c == '\t' || (c >= ' ' && c <= '~')
                                  || (encoding == 'S' && c > 127));
      if (!graphic)
      {
        if (printing)
          out += '\n';
        printing = false;
        run.clear();
        continue;
      }
      if (run.empty() && !printing)
        start = at;
      if (printing)
      {
        out += (char)c;
        continue;
      }
      run += (char)c;
      // Reached once per run, at the unit that makes it long enough. With a minimum of 4, "abcde"
      // at offset 10 writes the offset a and "abcd" here; the e follows through the branch above,
      // and the newline comes with the next unit that is not graphic.
      if ((int)run.size() == min)
      {
        char prefix[32];
        snprintf(prefix, sizeof prefix, "%7lx ", (unsigned long)(base + start));
        out += prefix + run;
        run.clear();
        printing = true;
      }
    }
    // A run that reaches the end of the input has no terminator to close its line, so it is closed
    // here.
    if (printing)
      out += '\n';
    return out;
  }

  // Runs of every length around the program's block and read sizes, in
  // whole files, on standard input and in an object's section, in every
  // encoding: as found one unit at a time.
  TEST_F(Strings, RunsAcrossBlocksAndReads)
  {
    std::string blob;
    // A fixed seed gives the same blob on each run, so a failure can be repeated.
    uint32_t state = 12345;
    // The arithmetic wraps at 32 bits. The low bits of such a generator repeat after a few steps,
    // the lowest one merely alternating, so the callers shift eight bits away before taking a
    // remainder.
    auto next = [&] { return state = state * 1103515245u + 12345u; };
    // The last two characters are above 127: they extend a run under -e S and break it in the
    // 7-bit encoding, so one blob yields different runs for the two.
    const std::string letters = "abcXYZ09 ~\t\xa0\xff";
    while (blob.size() < 200000)
    {
      // The lengths cluster on both sides of 16, 64 and 128. There are sixteen of them, matching
      // the remainder taken below, so an added length needs that number changed too.
      static const int lengths[] = {1, 2, 3, 4, 5, 15, 16, 17, 63, 64, 65,
                                    100, 127, 128, 129, 300};
      int n = lengths[(next() >> 8) % 16];
      for (int k = 0; k < n; k++)
        blob += letters[(next() >> 8) % letters.size()];
      // 0x80 ends a run for 7-bit characters but continues it under -e S. The remainder of 6 below
      // must match the number of entries.
      static const char ends[] = {'\0', '\n', '\x7f', '\x80', '\x1f', '\0'};
      blob += ends[(next() >> 8) % 6];
      if ((next() >> 8) % 4 == 0)
        blob += std::string((next() >> 8) % 3, '\0');
    }
    dir.write("blob", blob);
    // Six encodings by eight minimum lengths make 48 combinations, each run on the file and on
    // standard input. The lengths 63, 64 and 65 again straddle a boundary that the blob's runs
    // straddle too.
    for (char encoding : {'s', 'S', 'b', 'l', 'B', 'L'})
      for (int min : {1, 3, 4, 7, 63, 64, 65, 200})
      {
        SCOPED_TRACE(std::string("-e ") + encoding + " -n " + std::to_string(min));
        std::vector<std::string> args = {"-a", "-t", "x", "-e",
                                         std::string(1, encoding), "-n",
                                         std::to_string(min)};
        std::string want = reference_strings(blob, 0, min, encoding);
        args.push_back("blob");
        run_result_t r = run("strings", args);
        EXPECT_EQ(r.status, 0);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both listings, made from
        // 200000 bytes, when they differ.
        EXPECT_TRUE(r.out == want) << "whole file differs";
        // Without its operand the program reads standard input and must print the same offsets as
        // for the file.
        args.pop_back();
        r = run("strings", args, blob);
        EXPECT_TRUE(r.out == want) << "standard input differs";
      }

    // In an object only the loaded section is scanned, at its offset.
    std::string hex;
    // The unsigned type is needed for the bytes above 127: a negative char 0xa0 would format as
    // ffffffa0, which the three-byte buffer cuts to "ff".
    for (unsigned char c : blob.substr(0, 30000))
    {
      char h[3];
      snprintf(h, sizeof h, "%02x", c);
      hex += h;
    }
    // Only .rodata has the a flag, so the text in .comment is printable but not loaded and must
    // not appear.
    std::vector<uint8_t> object = korvo_test::build_elf_object(
      "section .rodata progbits flags=a hex=" + hex + "\n"
      "section .comment progbits str=not-scanned-comment\n");
    std::string file(object.begin(), object.end());
    // The bytes are looked up in the finished file to learn where the builder put them. That
    // offset becomes the base of the reference, as the program prints file positions and not
    // positions within the section.
    size_t offset = file.find(blob.substr(0, 30000));
    ASSERT_NE(offset, std::string::npos);
    dir.write("blob.o", file);
    run_result_t r = run("strings", {"-t", "x", "blob.o"});
    // The defaults are a minimum of 4 and 7-bit characters. The reference sees the same 30000
    // bytes, so a run touching the end of the section has to stop there in both.
    EXPECT_TRUE(r.out == reference_strings(blob.substr(0, 30000), offset, 4, 's'))
      << r.out.substr(0, 400);
  }

  TEST_F(Strings, Errors)
  {
    dir.write("s.bin", "abcdef");
    // err_start is compared as a prefix, which lets a usage text go on after it. The row with a
    // missing file still expects the output of s.bin, so one bad operand must not stop the others.
    struct
    {
      std::vector<std::string> args;
      int status;
      std::string err_start;
      std::string out;
    } cases[] = {
      {{"-n", "0", "s.bin"}, 1, "strings: invalid minimum string length 0\n", ""},
      {{"-n", "4x", "s.bin"}, 1, "strings: invalid integer argument 4x\n", ""},
      {{"-"}, 1, "Usage: strings [option(s)] [file(s)]\n", ""},
      {{"-t", "q", "s.bin"}, 1, "Usage: strings ", ""},
      {{"-e", "ll", "s.bin"}, 1, "Usage: strings ", ""},
      {{"-e", "q", "s.bin"}, 1, "Usage: strings ", ""},
      {{"missing", "s.bin"}, 1, "strings: 'missing': No such file\n", "abcdef\n"},
      {{"--bogus"}, 1, "strings: unrecognized option", ""},
    };
    for (const auto &c : cases)
    {
      run_result_t r = run("strings", c.args);
      EXPECT_EQ(r.status, c.status) << c.args[0];
      EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << c.args[0] << ": " << r.err;
      EXPECT_EQ(r.out, c.out) << c.args[0];
    }
    run_result_t r = run("strings", {"-h"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nReport bugs to "), std::string::npos);
    r = run("strings", {"-V"});
    EXPECT_EQ(r.out, "Ostrel strings (Ostrel Objwerk) 2.24\n");
  }

  // ---------------------------------------------------------------- pc2src

  const char inline_source[] =
    "static inline int square(int x)\n"       // 1
    "{\n"                                     // 2
    "  return x * x + 3;\n"                   // 3
    "}\n"                                     // 4
    "int __attribute__((noinline)) use(int y)\n"  // 5
    "{\n"                                     // 6
    "  return square(y) * 7;\n"               // 7
    "}\n"                                     // 8
    "int second(int z)\n"                     // 9
    "{\n"                                     // 10
    "  return z - 1;\n"                       // 11
    "}\n";                                    // 12

  // Provides one source compiled twice: p.o without optimisation, where each function keeps its
  // own lines, and inl.o with -O2, where square is inlined into use. The numbers in the source's
  // margin are those the tests expect.
  class Pc2src : public Utility
  {
  protected:
    void SetUp() override
    {
      compile("p", inline_source, {"-gdwarf-4"});
      compile("inl", inline_source,
              {"-gdwarf-4", "-O2", "-fno-asynchronous-unwind-tables"});
      src = dir.file("p.c");
    }

    // The address of `name` from symlist -n.
    std::string address_of(const std::string &object, const std::string &name)
    {
      // A line has 16 digits, a blank, the class letter and another blank, so the name starts at
      // offset 19. The length test comes first because substr throws for a position beyond the
      // end.
      run_result_t r = run("symlist", {"-n", object});
      for (const std::string &l : lines(r.out))
        if (l.size() > 19 && l.substr(19) == name)
          return l.substr(0, 16);
      // The fatal assertions return without a value and cannot be used in a function that returns
      // a string. This records the failure, and the "0" lets the test go on.
      ADD_FAILURE() << name << " not in " << r.out;
      return "0";
    }
    std::string src;
  };

  TEST_F(Pc2src, AddressesFromSymlist)
  {
    std::string use = address_of("p.o", "use");
    std::string second = address_of("p.o", "second");
    // The addresses are passed as symlist prints them, without 0x, and are read as hexadecimal. A
    // function's entry belongs to the line of its opening brace, hence 6 and 10 rather than 5 and
    // 9.
    run_result_t r = run("pc2src", {"-e", "p.o", use, second});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, src + ":6\n" + src + ":10\n");

    r = run("pc2src", {"-e", "p.o", "-f", "-p", "-s", second});
    EXPECT_EQ(r.out, "second at p.c:10\n");
    r = run("pc2src", {"-e", "p.o", "-a", "-f", "-p", second});
    EXPECT_EQ(r.out, "0x" + second + ": second at " + src + ":10\n");
    r = run("pc2src", {"-e", "p.o", "-a", "-f", second});
    EXPECT_EQ(r.out, "0x" + second + "\nsecond\n" + src + ":10\n");
    // Section-relative offsets.
    r = run("pc2src", {"-e", "p.o", "-j", ".text", "-s", "0x" + second});
    EXPECT_EQ(r.out, "p.c:10\n");
    r = run("pc2src", {"-e", "p.o", "-j", ".nosuch", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pc2src: p.o: cannot find section .nosuch\n");
  }

  TEST_F(Pc2src, OutsideEverySection)
  {
    run_result_t r = run("pc2src", {"-e", "p.o", "0x7fff0000"});
    // An address that lies nowhere still gets an answer of the usual form, so a caller reading one
    // answer per address does not lose its place.
    EXPECT_EQ(r.out, "??:0\n");
    r = run("pc2src", {"-e", "p.o", "-f", "0x7fff0000"});
    EXPECT_EQ(r.out, "??\n??:0\n");
    r = run("pc2src", {"-e", "p.o", "-f", "-p", "0x7fff0000"});
    EXPECT_EQ(r.out, "?? ??:0\n");
  }

  TEST_F(Pc2src, InlinedCalls)
  {
    std::string use = address_of("inl.o", "use");
    run_result_t r = run("pc2src", {"-e", "inl.o", "-f", "-i", "-p", "-s", use});
    ASSERT_EQ(r.status, 0) << r.err;
    // The first instruction of use lies in the inlined square.
    // Each position ends its line; the caller's follows the marker.
    EXPECT_EQ(r.out, "square at inl.c:3\n (inlined by) use at inl.c:7\n");
    r = run("pc2src", {"-e", "inl.o", "-f", "-i", "-s", use});
    std::vector<std::string> l = lines(r.out);
    // Two frames with a function line and a position line each, the innermost first: square takes
    // l[0] and l[1], its caller l[2] and l[3].
    ASSERT_EQ(l.size(), 4u) << r.out;
    EXPECT_EQ(l[2], "use");
    EXPECT_EQ(l[3], "inl.c:7");
  }

  TEST_F(Pc2src, SharedLibrary)
  {
    // No debugging information: the function still comes from the symbols.
    run_result_t r = run("symlist", {"-D", libc_so});
    std::string malloc_at;
    for (const std::string &l : lines(r.out))
      if (l.size() > 19 && l.substr(16) == " T malloc")
        malloc_at = l.substr(0, 16);
    ASSERT_FALSE(malloc_at.empty());
    r = run("pc2src", {"-e", libc_so, "-f", malloc_at});
    EXPECT_EQ(r.status, 0);
    // A search rather than a comparison, since several names can share the address: the C library
    // also has __libc_malloc there.
    EXPECT_NE(lines(r.out)[0].find("malloc"), std::string::npos) << r.out;
  }

  TEST_F(Pc2src, FileErrors)
  {
    run_result_t r = run("pc2src", {"-e", libc_a, "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              std::string("pc2src: ") + libc_a + ": cannot get addresses from archive\n");
    r = run("pc2src", {"0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pc2src: 'a.out': No such file\n");
    dir.write("text", "plain text\n");
    r = run("pc2src", {"-e", "text", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pc2src: text: file format not recognized\n");
    r = run("pc2src", {"-C=lucid", "-e", "p.o", "0"});
    EXPECT_EQ(r.status, 1);
    r = run("pc2src", {"--demangle=lucid", "-e", "p.o", "0"});
    EXPECT_EQ(r.err, "pc2src: unknown demangling style `lucid'\n");
    r = run("pc2src", {"-h"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: pc2src [option(s)] [addr(s)]\n", 0), 0u);
    r = run("pc2src", {"-V"});
    EXPECT_EQ(r.out, "Ostrel pc2src (Ostrel Objwerk) 2.24\n");
  }

  // Reads from `fd` until a newline arrives or 20 seconds pass.
  std::string read_line(int fd)
  {
    std::string got;
    char c;
    // Reads byte by byte so that nothing after the newline is taken from the pipe; a further
    // answer stays there for the next call. The wait starts anew for each byte. A timeout, an
    // error or the end of the pipe returns what has come so far, and the caller's comparison fails
    // instead of hanging.
    while (got.empty() || got.back() != '\n')
    {
      pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0 || read(fd, &c, 1) != 1)
        break;
      got += c;
    }
    return got;
  }

  TEST_F(Pc2src, AnswersEachAddressOfAPipeAtOnce)
  {
    std::string second = address_of("p.o", "second");
    int to_child[2], from_child[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(from_child), 0);
    // Both paths are prepared before the fork, leaving the child little more to do than rearrange
    // descriptors and start the program.
    std::string program = korvo::testing::bin_path("pc2src");
    std::string object = dir.file("p.o");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      // The child must not keep the write end of its own input: it would then never see the end of
      // file, and the waitpid below would not return.
      close(to_child[1]);
      close(from_child[0]);
      execl(program.c_str(), "pc2src", "-e", object.c_str(), "-s",
            (char *)NULL);
      // Reached only if the program could not be started. _exit leaves without running the test
      // process's exit handlers a second time, and 127 fails the status check at the end.
      _exit(127);
    }
    close(to_child[0]);
    // With the parent's copy closed, the death of the child shows as end of file in read_line
    // rather than as a full timeout.
    close(from_child[1]);
    // The pipe stays open: each answer must come before the next question.
    std::string q = second + "\n";
    ASSERT_EQ(write(to_child[1], q.data(), q.size()), (ssize_t)q.size());
    EXPECT_EQ(read_line(from_child[0]), "p.c:10\n");
    q = "0x7fff0000\n";
    ASSERT_EQ(write(to_child[1], q.data(), q.size()), (ssize_t)q.size());
    EXPECT_EQ(read_line(from_child[0]), "??:0\n");
    // Ends the program's input so that it can exit; waiting for it first would block both sides.
    close(to_child[1]);
    int status;
    waitpid(pid, &status, 0);
    close(from_child[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // -------------------------------------------------------------- unmangle

  class Unmangle : public Utility
  {
  };

  TEST_F(Unmangle, NamesFromAnObject)
  {
    compile("cxx",
            "namespace ns { struct box { int v; int get(long) const; }; }\n"
            "int ns::box::get(long s) const { return v + (int)s; }\n"
            "int twice(int x, const char *) { return 2 * x; }\n",
            {}, true);
    run_result_t r = run("symlist", {"--defined-only", "-g", "cxx.o"});
    std::vector<std::string> names;
    for (const std::string &l : lines(r.out))
      names.push_back(l.substr(19));
    ASSERT_EQ(names.size(), 2u);
    // The names arrive in the order of their raw spelling, where _Z5twice sorts before _ZNK
    // because a digit precedes a letter. Hence twice is names[0].
    r = run("unmangle", names);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "twice(int, char const*)\nns::box::get(long) const\n");
    r = run("unmangle", {"-p", names[0], names[1], "plain_name"});
    EXPECT_EQ(r.out, "twice\nns::box::get\nplain_name\n");
  }

  TEST_F(Unmangle, Filter)
  {
    run_result_t r = run("unmangle", {}, "word _Z5twiceic +0x10\n"
                                         "call _Z3fooPKc, then .ZN1a1bEv\n"
                                         "$_Z3barv __Z3barv\n");
    EXPECT_EQ(r.status, 0);
    // Blanks, commas and the +0x10 pass through untouched. The token starting .ZN lacks the
    // underscore of a mangled name and stays, as does __Z3barv with its extra one. The $ before
    // _Z3barv does not reach the output.
    EXPECT_EQ(r.out, "word twice(int, char) +0x10\n"
                     "call foo(char const*), then .ZN1a1bEv\n"
                     "bar() __Z3barv\n");
    r = run("unmangle", {}, "._Z3barv\n");
    EXPECT_EQ(r.out, ".bar()\n");
    r = run("unmangle", {"-_"}, "__Z3barv ._Z3barv .__Z3barv\n");
    // One underscore is taken off before decoding. That turns __Z3barv into a valid name but
    // spoils ._Z3barv, which is then printed as it came. A leading dot is set aside first and put
    // back.
    EXPECT_EQ(r.out, "bar() ._Z3barv .bar()\n");
    r = run("unmangle", {"-_", "__Z3barv", "_Z3barv"});
    EXPECT_EQ(r.out, "bar()\n_Z3barv\n");
    // A token at the end of input without a newline.
    r = run("unmangle", {}, "x _Z3barv");
    EXPECT_EQ(r.out, "x bar()");
    // Type encodings only with -t.
    r = run("unmangle", {"i"});
    EXPECT_EQ(r.out, "i\n");
    r = run("unmangle", {"-t", "i"});
    EXPECT_EQ(r.out, "int\n");
  }

  TEST_F(Unmangle, LongTokensAreCut)
  {
    std::string token(40000, 'a');
    run_result_t r = run("unmangle", {}, token + "\n");
    // However the filter divides so long a token, the pieces must add up to the same 40000
    // letters, with nothing lost or inserted between them.
    EXPECT_EQ(r.out, token + "\n");
  }

  TEST_F(Unmangle, StylesAndHelp)
  {
    // This style defines no set of characters for a token, so the filter cannot split its input
    // and fails.
    run_result_t r = run("unmangle", {"-s", "none"}, "x\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "unmangle: Internal error: no symbol alphabet for current style\n");
    r = run("unmangle", {"-s", "lucid"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "unmangle: unknown demangling style `lucid'\n");
    // The library's styles unknown to older tables get the common alphabet.
    r = run("unmangle", {"-s", "rust", "-i"},
            "x _ZN4core3fmt5write17h0123456789abcdefE\n");
    EXPECT_EQ(r.status, 0);
    // The last part of the mangled name, 17 characters beginning with h, is a hash that is left
    // out of the result.
    EXPECT_EQ(r.out, "x core::fmt::write\n");
    r = run("unmangle", {"-s", "gnu-v3"}, "_Z3barv\n");
    EXPECT_EQ(r.out, "bar()\n");

    r = run("unmangle", {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: unmangle [options] [mangled names]\nOptions are:\n"
                          "  [-_|--strip-underscore]     Ignore first leading underscore\n"
                          "  [-n|--no-strip-underscore]  Do not ignore a leading underscore (default)\n",
                          0),
              0u);
    // The styles after gnu-v3 come from the library and may grow, so the pattern fixes the first
    // three and accepts further names.
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("\n  \\[-s\\|--format \\{none,auto,gnu-v3(,[a-z0-9-]+)*\\}\\]\n")))
      << r.out;
    EXPECT_NE(r.out.find("If no names are provided on the command line, stdin is read.\n"
                         "Report bugs to "),
              std::string::npos);
    r = run("unmangle", {"--bogus"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("Report bugs"), std::string::npos);
    r = run("unmangle", {"-v"});
    EXPECT_EQ(r.out, "Ostrel unmangle (Ostrel Objwerk) 2.24\n");
  }
}

namespace
{
  // ------------------------------------------------- failed standard output

  class FullOutput : public Utility
  {
  };

  // Output that never reaches standard output is an error, whether it is a
  // listing, a line-by-line filter's output, a help text or a banner.
  TEST_F(FullOutput, EveryProgramFails)
  {
    // Writes to this device fail as on a full disk, which is where the wording expected below
    // comes from. Systems without it skip the test.
    if (access("/dev/full", W_OK) != 0)
      GTEST_SKIP() << "no /dev/full";
    compile("a", c_source, {"-g", "-gdwarf-4"});
    run_result_t r = run("shelver", {"rc", "l.a", "a.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A member larger than the output buffer: its print fails at once.
    compile("big", "char big[1 << 15] = { 1 };\n");
    r = run("shelver", {"rc", "big.a", "big.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    struct
    {
      const char *program;
      std::vector<std::string> args;
      std::string input;
      const char *err = nullptr;	// else the common wording
    } cases[] = {
      {"binview", {"-h", "-s", "a.o"}, ""},
      {"binview", {"--version"}, ""},
      {"symlist", {"a.o"}, ""},
      {"size", {"a.o"}, ""},
      {"strings", {"-a", "a.o"}, ""},
      {"pc2src", {"-e", "a.o", "0"}, ""},
      {"pc2src", {"-e", "a.o"}, "0\n4\n"},
      {"unmangle", {"_Z1fv"}, ""},
      {"unmangle", {}, "_Z1fv\n"},
      {"shelver", {"t", "l.a"}, ""},
      {"shelver", {"-M"}, "open l.a\nlist\n"},
      {"recast", {"--help"}, ""},
      {"strip", {"--help"}, ""},
      {"hdrtweak", {"--help"}, ""},
      {"shelfindex", {"--help"}, ""},
      // Reported once, in the printing's own words.
      {"shelver", {"p", "big.a"}, "", "shelver: stdout: No space left on device\n"},
      {"shelver", {"pv", "big.a"}, "", "shelver: stdout: No space left on device\n"},
    };
    // Runs the program directly instead of through run, because standard output has to go to the
    // device. LC_ALL=C keeps the system's error text in English. The whole of standard error is
    // compared, so a failure reported twice is caught as well.
    for (const auto &c : cases)
    {
      SCOPED_TRACE(std::string(c.program) + " " +
                   (c.args.empty() ? "<stdin>" : c.args[0]));
      korvo::testing::run_options_t options;
      options.cwd = dir.path();
      options.argv0 = c.program;
      options.env = {"LC_ALL=C"};
      options.stdout_to = "/dev/full";
      r = korvo::testing::run_program(korvo::testing::bin_path(c.program),
                                      c.args, c.input, options);
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(r.err, c.err ? std::string(c.err)
                             : std::string(c.program) +
                                   ": error: cannot write standard output: "
                                   "No space left on device\n");
    }
  }
}

namespace
{
  // ------------------------------------------------- failed output files

  class FileSizeLimit : public Utility
  {
  };

  // Under a file-size limit the programs that write files report the
  // failed write, naming the output and the cause, instead of dying by
  // SIGXFSZ; an old output stays as it was, a new archive they created is
  // removed, and nothing else is left.
  TEST_F(FileSizeLimit, NoPartialOutputs)
  {
    // The initialiser puts the array into .data, so its 32768 bytes are really in the file. strip
    // -g leaves them in place, and each output therefore exceeds the limit of 8192 set below by
    // far.
    std::string big = "char big[1 << 15] = { 1 };\n";
    big += c_source;
    compile("a", big, {"-g", "-gdwarf-4"});
    const std::string listing = "a.c\na.o\n";
    // The old contents are mere text where the program replaces the file without reading it.
    // shelver reads the archive it adds to, so its row uses the eight-byte header of an empty
    // archive.
    struct
    {
      const char *program;
      std::vector<std::string> args;
      const char *old;	// the output's old contents; null: none
      const char *output;
    } cases[] = {
      {"recast", {"a.o", "out.o"}, "old", "out.o"},
      {"recast", {"a.o", "out.o"}, nullptr, "out.o"},
      {"strip", {"-g", "-o", "out.o", "a.o"}, "old", "out.o"},
      {"strip", {"-g", "-o", "out.o", "a.o"}, nullptr, "out.o"},
      {"shelver", {"rc", "new.a", "a.o"}, nullptr, "new.a"},
      {"shelver", {"rc", "new.a", "a.o"}, "!<arch>\n", "new.a"},
      {"shelver", {"x", "l.a", "a.o"}, nullptr, "a.o"},
    };
    run_result_t r = run("shelver", {"rc", "l.a", "a.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Kept because the extraction case has a.o as its output: the file is deleted before that run
    // and written back after it.
    const std::string object = korvo::testing::read_file(dir.file("a.o"));
    for (const auto &c : cases)
    {
      SCOPED_TRACE(std::string(c.program) + " " + c.args[0] + " " +
                   (c.old ? "over an old file" : "new"));
      const std::string out = dir.file(c.output);
      if (c.old)
        dir.write(c.output, c.old);
      else
        unlink(out.c_str());
      korvo::testing::run_options_t options;
      options.cwd = dir.path();
      options.argv0 = c.program;
      options.env = {"LC_ALL=C"};
      options.file_size_limit = 8192;
      r = korvo::testing::run_program(korvo::testing::bin_path(c.program),
                                      c.args, "", options);
      // The message names the output and the cause, the file-size limit
      // (the object library reports any short write as a full disk).
      EXPECT_EQ(r.status, 1) << r.err;
      // The cause must be the size limit, in the system's own words. The check after it rules out
      // the message for a full disk.
      EXPECT_NE(r.err.find(std::string(c.output) + ": File too large"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(r.err.find("No space left on device"), std::string::npos)
          << r.err;
      if (c.old)
        EXPECT_EQ(korvo::testing::read_file(out), c.old);
      else
        EXPECT_FALSE(file_exists(out));
      // The listing includes names starting with a dot, so a hidden temporary file would be
      // noticed. The outputs out.o and new.a sort after l.a, which is why their names can simply
      // be appended to the expected text.
      r = korvo::testing::run_program("/bin/ls", {"-A", dir.path()});
      std::string expected = "a.c\n";
      if (strcmp(c.output, "a.o") != 0)
        expected += "a.o\n";
      expected += "l.a\n";
      if (c.old)
        expected += std::string(c.output) + "\n";
      EXPECT_EQ(r.out, expected);
      if (strcmp(c.output, "a.o") == 0)
        dir.write("a.o", object);
      else
        unlink(out.c_str());
    }
  }
}

namespace
{
  // ------------------------------------------------- interrupted outputs

  class Interrupted : public Utility
  {
  };

  // SIGINT, SIGTERM or SIGHUP in the middle of a write: the program dies
  // by the signal, its unfinished new files (and the directory of an
  // archive copy) are gone, an old output or an input written in place
  // stays as it was, and a new archive it created is removed.
  TEST_F(Interrupted, NoTemporariesAndOldOutputsStay)
  {
    // An initialised array of 64 MiB, so that writing the output takes long enough for a signal to
    // arrive in the middle.
    compile("big", "char big[64 << 20] = { 1 };\n");
    ASSERT_EQ(run("shelver", {"rc", "big.a", "big.o"}).status, 0);
    const std::string object = korvo::testing::read_file(dir.file("big.o"));
    const std::string archive = korvo::testing::read_file(dir.file("big.a"));
    // The old contents need only differ from what the run would write, hence an archive under
    // out.o and an object under out.a. For the rows that work in place they are the input itself.
    // new_entries is 2 for the archive copies and for the archive newly created by shelver, and 1
    // for the rest.
    struct
    {
      const char *program;
      std::vector<std::string> args;
      const char *output;
      const std::string *old;  // the output's old contents; null: none
      size_t new_entries;       // made before the signal is sent
    } cases[] = {
      {"recast", {"big.o", "out.o"}, "out.o", &archive, 1},
      {"recast", {"big.o", "out.o"}, "out.o", nullptr, 1},
      {"strip", {"-g", "big.o"}, "big.o", &object, 1},
      {"strip", {"-g", "-o", "out.o", "big.o"}, "out.o", nullptr, 1},
      {"recast", {"big.a", "out.a"}, "out.a", &object, 2},
      {"strip", {"-g", "big.a"}, "big.a", &archive, 2},
      {"shelver", {"rc", "out.a", "big.o"}, "out.a", nullptr, 2},
      {"shelver", {"r", "big.a", "big.o"}, "big.a", &archive, 1},
    };
    // The signals rotate over the eight rows instead of multiplying them: SIGINT and SIGTERM get
    // three rows each and SIGHUP two.
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    int n = 0;
    for (const auto &c : cases)
    {
      const int sig = signals[n++ % 3];
      SCOPED_TRACE(std::string(c.program) + " " + c.args[0] + " " +
                   c.args.back() + " " + strsignal(sig));
      const std::string out = dir.file(c.output);
      std::vector<std::string> before;
      run_result_t r;
      // On a busy machine the run may end before its new files are seen:
      // that says nothing of the signal's handling, so it is run again.
      for (int attempt = 0; attempt < 5 && !r.signal_sent; attempt++)
      {
        // Repeated for each attempt, since a run that finished too early has replaced or created
        // the output. For the in-place rows this also restores the input that later rows use.
        if (c.old)
          korvo::testing::write_file(out, *c.old);
        else
          unlink(out.c_str());
        // Taken after the output has been put in place or removed, so the comparison below and the
        // count of new entries both start from the state the program finds.
        before = listing();
        korvo::testing::run_options_t options;
        options.cwd = dir.path();
        options.argv0 = c.program;
        options.send_signal = sig;
        // The condition holds references to before and c, which both outlive the call. It becomes
        // true once the directory has gained the expected number of entries, and that is the
        // moment for the signal.
        options.signal_when = [&] { return listing().size() >= before.size() + c.new_entries; };
        r = korvo::testing::run_program(
          korvo::testing::bin_path(c.program), c.args, "", options);
      }
      ASSERT_TRUE(r.signal_sent) << r.status << r.err;
      // The program has to die by the signal itself. A handler that tidies up and then exits
      // normally would leave the caller unable to tell an interruption from an ordinary failure.
      EXPECT_EQ(r.signal, sig) << r.err;
      EXPECT_EQ(listing(), before);
      // Compared inside EXPECT_TRUE so that a difference does not print two files of 64 MiB.
      if (c.old)
        EXPECT_TRUE(korvo::testing::read_file(out) == *c.old);
      else
        EXPECT_FALSE(file_exists(out));
    }
  }
}

namespace
{
  // ------------------------------------------------------ truncated archives

  class TruncatedArchive : public Utility
  {
  };

  // An archive cut short inside a member, or inside the header of the
  // next one, is reported by every listing program instead of being
  // listed as far as it goes.
  TEST_F(TruncatedArchive, ListingsReportIt)
  {
    compile("a", c_source);
    compile("b", "int g(void) { return 2; }\n");
    run_result_t r = run("shelver", {"rc", "l.a", "a.o", "b.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string whole = korvo::testing::read_file(dir.file("l.a"));
    // In the archive a member's header begins with its name and a slash. Searching from the end
    // finds the header of b.o, the last member.
    size_t b_header = whole.rfind("b.o/");
    ASSERT_NE(b_header, std::string::npos);
    // Ten bytes are more than the single byte of padding a member may have, so this cut reaches
    // the contents of b.o. The header has 60 bytes, and the next line keeps 20 of them.
    dir.write("member.a", whole.substr(0, whole.size() - 10));
    dir.write("header.a", whole.substr(0, b_header + 20));

    struct
    {
      const char *program;
      std::vector<std::string> options;
      int status;
    } programs[] = {
      {"shelver", {"tv"}, 1},
      {"symlist", {}, 1},
      {"size", {}, 2},
      {"binview", {"-a"}, 1},
    };
    // The undamaged archive is the control: each program must accept it without a word, so the
    // messages for the other two come from the cut. Damage in the contents names the member, while
    // damage in a header can name only the archive.
    struct
    {
      const char *archive;
      const char *damage;
    } archives[] = {
      {"l.a", nullptr},
      {"member.a", "member.a(b.o): file truncated\n"},
      {"header.a", "header.a: file truncated\n"},
    };
    for (const auto &p : programs)
      for (const auto &a : archives)
      {
        SCOPED_TRACE(std::string(p.program) + " " + a.archive);
        std::vector<std::string> args = p.options;
        args.push_back(a.archive);
        r = run(p.program, args);
        if (a.damage == nullptr)
        {
          EXPECT_EQ(r.status, 0) << r.err;
          EXPECT_EQ(r.err, "");
          continue;
        }
        // size has a status of its own for this, 2, where the other three programs return 1.
        EXPECT_EQ(r.status, p.status) << r.err;
        EXPECT_EQ(r.err, std::string(p.program) + ":" + a.damage);
        // What could be read is still listed.
        EXPECT_NE(r.out.find("a.o"), std::string::npos) << r.out;
      }
  }
}
