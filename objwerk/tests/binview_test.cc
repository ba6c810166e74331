// End-to-end tests of binview: command line, headers, symbols,
// relocations, contents, raw stabs and disassembly with lines and source.
#include "archive-writer.h"
#include "objwerk-test.h"

#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace objwerk_test;

namespace
{
  // The tests that use these two paths read the C library installed on the host, so they need an
  // x86-64 glibc with its static archive in the multiarch directory. Their patterns leave open the
  // addresses and sizes that change from one build of the library to another.
  const char libc_a[] = "/usr/lib/x86_64-linux-gnu/libc.a";
  const char libc_so[] = "/usr/lib/x86_64-linux-gnu/libc.so.6";



  // Compares whole lines, so leading blanks, tabs and trailing text must all agree. That is
  // stricter than the substring searches used elsewhere and suits symbol table rows, where column
  // positions matter.
  bool has_line(const std::string &text, const std::string &line)
  {
    for (const std::string &l : lines(text))
      if (l == line)
        return true;
    return false;
  }

  // Restarts the search one character after each hit, so overlapping matches count separately:
  // "aa" occurs twice in "aaa". An empty `what` also ends, after one hit per position, giving
  // text.size() + 1.
  size_t count_of(const std::string &text, const std::string &what)
  {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos;
         p = text.find(what, p + 1))
      n++;
    return n;
  }

  // Fixture for the tests that call the tool. It adds only a shortcut for running binview; `dir`,
  // compile, assemble and cross_compile come from Utility. Operands such as "t.o" are bare names,
  // so the run has to resolve them in the directory the helpers write to.
  class Binview : public Utility
  {
  protected:
    run_result_t bv(const std::vector<std::string> &args)
    {
      return run("binview", args);
    }
  };

  // ------------------------------------------------------- command line

  TEST_F(Binview, CommandLine)
  {
    compile("t", c_source);

    // Only -C, or only -l: the short help, exit 2.
    for (const char *opt : {"-C", "-l"})
    {
      run_result_t r = bv({opt, "t.o"});
      EXPECT_EQ(r.status, 2) << opt;
      EXPECT_EQ(r.out, "");
      // rfind with position 0 can match only at the very start, so a result of 0 is a "begins
      // with" test. The same idiom is used for the other messages whose tail is left open.
      EXPECT_EQ(r.err.rfind("Usage: binview <option(s)> <file(s)>\n", 0), 0u);
      // The word occurs in the full help, in the line about optional switches checked below, so
      // its absence tells the short help from the full one.
      EXPECT_EQ(r.err.find("optional"), std::string::npos);
      EXPECT_NE(r.err.find("  -H, --help               Display this information\n"),
                std::string::npos);
    }

    // -H: the full help on standard output.
    run_result_t r = bv({"-H"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\n The following switches are optional:\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("consistency checks.      \n\n"), std::string::npos);
    EXPECT_NE(r.out.find("Report bugs to "), std::string::npos);

    // -j names of which none exists: later option first, exit 1.
    r = bv({"-h", "-j", ".nothere", "-j", ".absent", "-j", ".nothere", "t.o"});
    EXPECT_EQ(r.status, 1);
    // The exact text fixes both order and duplicates. The options name .nothere, .absent,
    // .nothere; the repeated name is reported once, in the place of its first use, so .absent
    // comes first. If the last use decided the place, .nothere would lead.
    EXPECT_EQ(r.err,
              "binview: section '.absent' mentioned in a -j option, but not "
              "found in any input file\n"
              "binview: section '.nothere' mentioned in a -j option, but not "
              "found in any input file\n");
    // One of them exists: nothing said.
    r = bv({"-h", "-j", ".nothere", "-j", ".data", "t.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(" .data "), std::string::npos);
    // The blanks around the name match the padded name column. .text is in the object but not
    // selected by -j, so it must not be listed.
    EXPECT_EQ(r.out.find(" .text "), std::string::npos);

    // -P: once per object, the other listings go on.
    compile("u", "int u;\n");
    r = bv({"-P", "x", "-f", "t.o", "u.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "binview: option -P/--private not supported by this file\n"
                     "binview: option -P/--private not supported by this file\n");
    // The -f output for both objects shows that the unsupported option stopped neither listing.
    // The "x" in the command is the argument of -P, not an operand.
    EXPECT_EQ(count_of(r.out, "architecture: i386:x86-64, flags 0x"), 2u);

    // Address window.
    r = bv({"-d", "--start-address=0x100", "--stop-address=0x100", "t.o"});
    // Equal bounds count as an error too, since 0x100 to 0x100 is an empty window. The complaint
    // names whichever bound was given last: here the stop address, and in the next run, with the
    // options swapped, the start address.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "binview: error: the stop address should be after the "
                     "start address\n");
    r = bv({"-d", "--stop-address=0x10", "--start-address=0x20", "t.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "binview: error: the start address should be before the "
                     "end address\n");

    // --endian: prefixes of big and little; anything else fails.
    EXPECT_EQ(bv({"-d", "--endian=l", "t.o"}).status, 0);
    EXPECT_EQ(bv({"-d", "--endian=bi", "t.o"}).status, 0);
    // "x" begins neither "big" nor "little". The usage text follows the message, so only the start
    // of the error output is compared.
    r = bv({"-d", "--endian=x", "t.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("binview: unrecognized --endian type `x'\n"
                          "Usage: binview",
                          0),
              0u);
    r = bv({"-d", "-EX", "t.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("binview: unrecognized -E option: ", 0), 0u);

    // Bad numbers and widths are fatal.
    r = bv({"-d", "--insn-width=0", "t.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "binview: error: instruction width must be positive\n");
    r = bv({"-d", "--prefix-strip=-1", "t.o"});
    EXPECT_EQ(r.err, "binview: error: prefix strip must be non-negative\n");
    r = bv({"-d", "--start-address=12z", "t.o"});
    // The number must use up the whole argument: "12z" is refused, not read as 12 with the rest
    // dropped.
    EXPECT_EQ(r.err, "binview: --start-address: bad number: 12z\n");
    r = bv({"-d", "-m", "no-such-machine", "t.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("can't use supplied machine no-such-machine"),
              std::string::npos);

    // -i lists formats and never opens the operand.
    r = bv({"-i", "missing.o"});
    EXPECT_EQ(r.out.rfind("BFD header file version (Ostrel Objwerk) 2.24\n", 0),
              0u);
    EXPECT_EQ(r.err.find("missing.o"), std::string::npos);
    EXPECT_NE(r.out.find("elf64-x86-64\n (header little endian, data little "
                         "endian)\n"),
              std::string::npos);

    // Version.
    r = bv({"-V"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Ostrel binview (Ostrel Objwerk) 2.24\n");

    // Missing and empty operands; the run goes on.
    dir.write("empty.o", "");
    r = bv({"-f", "empty.o", "nofile.o", "t.o"});
    EXPECT_EQ(r.status, 1);
    // The exact comparison shows that the zero-length file passes without a message and only the
    // absent one is named. t.o comes last on the command line, so its listing proves that the run
    // got past both.
    EXPECT_EQ(r.err, "binview: 'nofile.o': No such file\n");
    EXPECT_NE(r.out.find("\nt.o:     file format elf64-x86-64\n"),
              std::string::npos);
    // Not an object.
    dir.write("junk.o", "this is not an object file\n");
    r = bv({"-f", "junk.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "binview: junk.o: file format not recognized\n");
  }

  // ------------------------------------------------------------ headers

  TEST_F(Binview, SectionHeadersAndFileHeader)
  {
    // f reads d so that .text needs a relocation, which gives it the RELOC flag and the file
    // HAS_RELOC. Leaving out the unwind tables keeps .eh_frame out of the listing.
    compile("t", "int d = 1;\nint f(void) { return d; }\n",
            {"-fno-asynchronous-unwind-tables"});
    run_result_t r = bv({"-h", "t.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> l = lines(r.out);
    // The highest index used below is l[8], so nine lines must exist. ASSERT ends the test here,
    // where EXPECT would go on and read past the end of the vector.
    ASSERT_GE(l.size(), 9u);
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[1], "t.o:     file format elf64-x86-64");
    EXPECT_EQ(l[2], "");
    EXPECT_EQ(l[3], "Sections:");
    EXPECT_EQ(l[4], "Idx Name          Size      VMA               LMA      "
                    "         File off  Algn");
    // Only two digits of the size are left open because the code length depends on the compiler.
    // The file offset 00000040 is 64, the size of an ELF64 header, so .text follows the header
    // directly.
    EXPECT_TRUE(std::regex_match(
      l[5], std::regex("  0 \\.text         000000[0-9a-f]{2}  0{16}  0{16}  "
                       "00000040  2\\*\\*0")))
      << l[5];
    // Flags on their own line after eighteen spaces.
    EXPECT_EQ(l[6], "                  CONTENTS, ALLOC, LOAD, RELOC, READONLY, CODE");
    // 2**2 is the four-byte alignment of the int in .data.
    EXPECT_TRUE(std::regex_match(l[7], std::regex("  1 \\.data .*2\\*\\*2")))
      << l[7];
    EXPECT_EQ(l[8], "                  CONTENTS, ALLOC, LOAD, DATA");

    // -w: the heading gains "  Flags", the flags follow on the same line.
    r = bv({"-h", "-w", "-j", ".bss", "t.o"});
    l = lines(r.out);
    ASSERT_GE(l.size(), 6u);
    EXPECT_EQ(l[4], "Idx Name          Size      VMA               LMA      "
                    "         File off  Algn  Flags");
    // The index stays 2 although .bss is the only section printed: it is the section's number in
    // the object, not a count of lines shown. The file offset is left open, since .bss has no
    // bytes in the file.
    EXPECT_TRUE(std::regex_match(
      l[5], std::regex("  2 \\.bss          00000000  0{16}  0{16}  "
                       "[0-9a-f]{8}  2\\*\\*0  ALLOC")))
      << l[5];

    // A 32-bit object: the narrow heading.
    compile("m", "int d = 1;\n", {"-m32"});
    r = bv({"-h", "-j", ".data", "m.o"});
    l = lines(r.out);
    ASSERT_GE(l.size(), 7u);
    EXPECT_EQ(l[1], "m.o:     file format elf32-i386");
    EXPECT_EQ(l[4], "Idx Name          Size      VMA       LMA       File "
                    "off  Algn");
    // The size is the one int of m.c. VMA and LMA shrink to eight digits, in step with the shorter
    // heading above.
    EXPECT_TRUE(std::regex_match(
      l[5], std::regex("  1 \\.data         00000004  00000000  00000000  "
                       "[0-9a-f]{8}  2\\*\\*2")))
      << l[5];

    // -f: architecture, masked flags, start address.
    r = bv({"-f", "t.o", "m.o"});
    // 0x11 is HAS_RELOC (0x01) plus HAS_SYMS (0x10). m.o holds only an initialised int and no
    // code, so nothing in it needs relocating and just 0x10 remains. The start address has sixteen
    // digits for the 64-bit object and eight for the 32-bit one.
    EXPECT_NE(r.out.find("\nt.o:     file format elf64-x86-64\n"
                         "architecture: i386:x86-64, flags 0x00000011:\n"
                         "HAS_RELOC, HAS_SYMS\n"
                         "start address 0x0000000000000000\n\n"),
              std::string::npos)
      << r.out;
    EXPECT_NE(r.out.find("architecture: i386, flags 0x00000010:\n"
                         "HAS_SYMS\n"
                         "start address 0x00000000\n"),
              std::string::npos);
    r = bv({"-f", libc_so});
    // 0x150 is HAS_SYMS (0x10) plus DYNAMIC (0x40) plus D_PAGED (0x100).
    EXPECT_NE(r.out.find("flags 0x00000150:\nHAS_SYMS, DYNAMIC, D_PAGED\n"),
              std::string::npos)
      << r.out;

    // x32.
    compile("x", "int d = 1;\n", {"-mx32"});
    r = bv({"-f", "x.o"});
    // x32 pairs the 32-bit ELF file class with the x86-64 machine, so the format says elf32 while
    // the architecture is neither plain i386 nor plain x86-64.
    EXPECT_NE(r.out.find("x.o:     file format elf32-x86-64\n"
                         "architecture: i386:x64-32, flags 0x00000010:\n"),
              std::string::npos)
      << r.out;
  }

  // Checks that two listings agree: the symbol index printed by -h beside a COMDAT section is
  // captured and then looked up in the -t table, where the entry must carry the same symbol name.
  TEST_F(Binview, CoffComdatSections)
  {
    // selectany puts shared_v in a COMDAT section of its own. An empty result means that clang is
    // unavailable, and the test is then skipped, not failed.
    std::string obj = cross_compile(
      "w", "__declspec(selectany) int shared_v = 5;\nint f(void) { return shared_v; }\n",
      "x86_64-pc-windows-msvc");
    if (obj.empty())
      GTEST_SKIP() << "clang is not part of this build";
    run_result_t r = bv({"-h", "-w", "w.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("w.o:     file format pe-x86-64\n"), std::string::npos);
    std::smatch m;
    // The size 00000004 picks the .data section that holds the int. The ASSERT matters because
    // m[1] is converted to a number next, and std::stoi throws on an empty string.
    ASSERT_TRUE(std::regex_search(
      r.out, m,
      std::regex("\\.data +00000004 .*  CONTENTS, ALLOC, LOAD, DATA, "
                 "LINK_ONCE_DISCARD \\(COMDAT shared_v ([0-9]+)\\)\n")))
      << r.out;
    // The index is the COMDAT symbol's index in the raw table.
    const int comdat = std::stoi(m[1]);
    r = bv({"-t", "w.o"});
    char want[40];
    // The index is padded to three columns, so 7 becomes "[  7](sec". Searching for the bracketed
    // form keeps the number from matching inside an address or a size.
    snprintf(want, sizeof want, "[%3d](sec", comdat);
    size_t at = r.out.find(want);
    ASSERT_NE(at, std::string::npos) << r.out;
    // Takes the nine characters before the end of that line. " shared_v" is one blank and eight
    // letters, so the blank makes sure that the whole name is compared and not the end of a longer
    // one.
    EXPECT_EQ(r.out.substr(r.out.find('\n', at) - 9, 9), " shared_v");

    // 32-bit: the decorated name.
    cross_compile("w32", "__declspec(selectany) int shared_v = 5;\n",
                  "i686-pc-windows-msvc");
    r = bv({"-h", "w32.o"});
    // On 32-bit x86 Windows C names get a leading underscore, so the COMDAT symbol is _shared_v.
    // Its index is left open.
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("LINK_ONCE_DISCARD \\(COMDAT _shared_v [0-9]+\\)\n")))
      << r.out;
  }

  // ------------------------------------------------------------ symbols

  TEST_F(Binview, SymbolTables)
  {
    compile("t", c_source);
    run_result_t r = bv({"-t", "t.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> l = lines(r.out);
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ(l[3], "SYMBOL TABLE:");
    // The seven characters "l    df" are the flag columns: local, debugging, file. A tab follows
    // the section name, then come the size and the name.
    EXPECT_EQ(l[4], "0000000000000000 l    df *ABS*\t0000000000000000 t.c");
    EXPECT_TRUE(has_line(r.out,
                         "0000000000000000 g     O .data\t0000000000000004 counter"));
    // The nine blanks are seven empty flag columns with a separator on each side: an undefined
    // symbol is neither local nor global in this table.
    EXPECT_TRUE(has_line(r.out, "0000000000000000         *UND*\t0000000000000000 printf"));
    // The table ends with one empty line.
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
    // Together with the check above this allows exactly one empty line at the end. The length
    // check on `l` has already made the output long enough for these subtractions.
    EXPECT_NE(r.out.substr(r.out.size() - 3), "\n\n\n");
    EXPECT_EQ(r.out.substr(r.out.size() - 9), " printf\n\n");

    // No symbols; the dynamic table of a shared library.
    r = bv({"-t", "-T", libc_so});
    EXPECT_EQ(r.status, 0);
    // The installed library has no ordinary symbol table, only the dynamic one. One run with both
    // options therefore shows the empty and the filled form, and that the tables come in this
    // order.
    EXPECT_NE(r.out.find("\nSYMBOL TABLE:\nno symbols\n\nDYNAMIC SYMBOL TABLE:\n"),
              std::string::npos);
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("\n[0-9a-f]{16} g    DF \\.text\t[0-9a-f]{16}  "
                        "GLIBC_2\\.2\\.5 malloc\n")))
      << r.out.substr(0, 2000);
    // -T on an object without a dynamic table.
    r = bv({"-T", "t.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "binview: t.o: not a dynamic object\n");
    // The heading and "no symbols" still go to standard output although the run reports an error
    // and ends with status 1.
    EXPECT_NE(r.out.find("DYNAMIC SYMBOL TABLE:\nno symbols\n"),
              std::string::npos);

    // -C demangles for the print only.
    compile("cc", "namespace ns { int twice(int x) { return 2 * x; } }\n", {},
            true);
    r = bv({"-t", "-C", "cc.o"});
    EXPECT_NE(r.out.find(" ns::twice(int)\n"), std::string::npos) << r.out;
    r = bv({"-t", "cc.o"});
    // The mangled name carries its own lengths: 2ns, 5twice, then i for the int parameter. Without
    // -C it is printed as stored in the object.
    EXPECT_NE(r.out.find(" _ZN2ns5twiceEi\n"), std::string::npos);
  }

  // Reads the installed static library first, then a thin archive that has an object and an
  // ordinary archive as members, to check the headings and the order in which nested members are
  // listed.
  TEST_F(Binview, ArchivesAndNestedArchives)
  {
    run_result_t r = bv({"-t", libc_a});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(std::string("In archive ") + libc_a + ":\n\n", 0), 0u);
    EXPECT_NE(r.out.find("\nprintf.o:     file format elf64-x86-64\n\nSYMBOL TABLE:\n"),
              std::string::npos);

    compile("a", "int in_a(void) { return 1; }\n");
    compile("b", "int in_b(void) { return 2; }\n");
    std::string a = korvo::testing::read_file(dir.file("a.o"));
    std::string b = korvo::testing::read_file(dir.file("b.o"));
    // inner.a has to be on disk before outer.a is built, because its contents are read back there
    // for the size field. It is an ordinary archive, so it holds a full copy of b.o.
    dir.write("inner.a", make_archive({{"b.o", b}}));
    // The final `true` makes this archive thin: it stores headers and names only, so a.o and
    // inner.a must stay in the directory for binview to open. Both names go to the long-name
    // table; "a.o/" and its newline take five bytes, so the header fields are "/0" and "/5".
    dir.write("outer.a",
              make_archive({{"a.o", a},
                            {"inner.a", korvo::testing::read_file(
                                          dir.file("inner.a"))}},
                           true));
    r = bv({"-a", "-t", "outer.a"});
    EXPECT_EQ(r.status, 0) << r.err;
    size_t outer = r.out.find("In archive outer.a:\n");
    size_t nested = r.out.find("In nested archive inner.a:\n");
    size_t in_a = r.out.find(" in_a\n");
    size_t in_b = r.out.find(" in_b\n");
    // npos is the largest size_t, so with no nested heading the comparison of in_a with nested
    // would hold by accident. Stopping here rules that out.
    ASSERT_NE(nested, std::string::npos) << r.out;
    EXPECT_LT(outer, in_a);
    EXPECT_LT(in_a, nested);
    EXPECT_LT(nested, in_b);
    // -a on a member: the verbose member line.
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("\nrw-r--r-- 0/0 +[0-9]+ Jan  1 00:00 1970 a.o\n")))
      << r.out;
  }

  // -------------------------------------------------------- relocations

  TEST_F(Binview, RelocationRecords)
  {
    // At -O2 gcc places main in .text.startup, the section that the first run selects. The debug
    // information supplies the .debug_info relocations looked at near the end.
    compile("t", c_source, {"-gdwarf-4", "-O2"});
    compile("m", "extern int v[4];\nint *p = &v[1];\n", {"-m32", "-fno-pic"});
    run_result_t r = bv({"-r", "-j", ".text.startup", "t.o", "m.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("RELOCATION RECORDS FOR [.text.startup]:\n"
                         "OFFSET           TYPE              VALUE \n"),
              std::string::npos)
      << r.out;
    // The addend is -4 because the processor counts a call's distance from the end of the
    // four-byte field, while the relocation applies at its start.
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("\n[0-9a-f]{16} R_X86_64_PLT32    "
                        "printf-0x0000000000000004\n")))
      << r.out;
    EXPECT_TRUE(std::regex_search(
      r.out,
      std::regex("\n[0-9a-f]{16} R_X86_64_PC32     \\.LC0-0x0000000000000004\n")));

    // After a 64-bit object the 32-bit one keeps the wide heading.
    r = bv({"-r", "t.o", "m.o"});
    // Marks where the part for m.o begins. t.o is listed first, so the search below starts at this
    // offset and cannot match text that belongs to t.o.
    size_t m32 = r.out.find("\nm.o:     file format elf32-i386\n");
    ASSERT_NE(m32, std::string::npos);
    EXPECT_NE(r.out.find("RELOCATION RECORDS FOR [.data]:\n"
                         "OFFSET           TYPE              VALUE \n"
                         "00000000 R_386_32          v\n",
                         m32),
              std::string::npos)
      << r.out.substr(m32);
    // Alone it has the narrow one.
    r = bv({"-r", "m.o"});
    // The value is plain "v" although p points to v[1], four bytes further on. i386 relocations
    // have no addend field; the 4 is stored in the section data, so it does not appear in this
    // listing.
    EXPECT_NE(r.out.find("RELOCATION RECORDS FOR [.data]:\n"
                         "OFFSET   TYPE              VALUE \n"
                         "00000000 R_386_32          v\n\n\n"),
              std::string::npos)
      << r.out;

    // A symbol without a name: its section in brackets.
    EXPECT_NE(bv({"-r", "-j", ".debug_info", "t.o"})
                .out.find(" R_X86_64_32       .debug_abbrev\n"),
              std::string::npos);

    // -R on the C library.
    r = bv({"-R", libc_so});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nDYNAMIC RELOCATION RECORDS\nOFFSET           TYPE  "
                         "            VALUE \n"),
              std::string::npos);
    // The name may be printed with or without its symbol version, so both spellings are accepted.
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("\n[0-9a-f]{16} R_X86_64_JUMP_SLOT  realloc@GLIBC_2\\.2\\.5\n|"
                        "\n[0-9a-f]{16} R_X86_64_JUMP_SLOT  realloc\n")))
      << r.out.substr(0, 3000);
  }

  // -------------------------------------------------------- disassembly

  TEST_F(Binview, DisassemblyWithRelocations)
  {
    compile("t", c_source, {"-O2"});
    // -r -d: relocations only inside the disassembly, three tabs in.
    run_result_t r = bv({"-r", "-d", "-j", ".text.startup", "t.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("RELOCATION RECORDS"), std::string::npos);
    EXPECT_NE(r.out.find("\nDisassembly of section .text.startup:\n\n"
                         "0000000000000000 <main>:\n"),
              std::string::npos)
      << r.out;
    // The operand bytes of the call are still zero in an unlinked object, so the printed target is
    // simply the next instruction, an address inside main. Only the relocation line below names
    // printf. Its addend is trimmed to 0x4, unlike the sixteen digits of the plain -r listing.
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("\n +([0-9a-f]+):\te8 00 00 00 00       \tcall   "
                        "[0-9a-f]+ <main\\+0x[0-9a-f]+>\n"
                        "\t\t\t[0-9a-f]+: R_X86_64_PLT32\tprintf-0x4\n")))
      << r.out;
    // With -w the first relocation follows the instruction after a tab.
    r = bv({"-r", "-d", "-w", "-j", ".text.startup", "t.o"});
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("\tcall   [0-9a-f]+ <main\\+0x[0-9a-f]+>\t[0-9a-f]+: "
                        "R_X86_64_PLT32\tprintf-0x4\n")))
      << r.out;
    // Without -r no relocation lines.
    r = bv({"-d", "-j", ".text.startup", "t.o"});
    EXPECT_EQ(r.out.find("R_X86_64"), std::string::npos);

    // --prefix-addresses: full symbolic address, no raw bytes.
    r = bv({"-d", "--prefix-addresses", "-j", ".text.startup", "t.o"});
    EXPECT_NE(r.out.find("\n0000000000000000 <main> sub    $0x8,%rsp\n"),
              std::string::npos)
      << r.out;
    // --insn-width=2 splits raw bytes over continuation lines.
    r = bv({"-d", "--insn-width=2", "-j", ".text.startup", "t.o"});
    // The first instruction is the four bytes 48 83 ec 08. At two bytes a line it takes two lines,
    // at addresses 0 and 2, and only the first carries the instruction text.
    EXPECT_NE(r.out.find("   0:\t48 83 \tsub    $0x8,%rsp\n   2:\tec 08 \n"),
              std::string::npos)
      << r.out;
  }

  TEST_F(Binview, DisassemblyOfSharedLibrary)
  {
    run_result_t r = bv({"-d", libc_so});
    ASSERT_EQ(r.status, 0) << r.err;
    // PLT labels from synthetic symbols; trimmed address columns.
    EXPECT_NE(r.out.find("\nDisassembly of section .plt:\n\n"), std::string::npos);
    // The label has sixteen digits, eleven zeros and five others, while the instruction line has
    // three blanks and five digits. ff 25 is the indirect jump through the table slot that a PLT
    // entry relies on.
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("\n0{11}([0-9a-f]{5}) <realloc@plt>:\n   ([0-9a-f]{5}):\t"
                        "ff 25 [0-9a-f ]+\tjmp    \\*0x[0-9a-f]+\\(%rip\\)"
                        " +# [0-9a-f]+ <")))
      << r.out.substr(0, 4000);
    std::smatch m;
    // malloc and __libc_malloc name the same address, so either may be chosen as the label. Group
    // 1 is the address without leading zeros, group 3 the address column of the first instruction
    // with its padding.
    ASSERT_TRUE(std::regex_search(
      r.out, m, std::regex("\n0+([1-9a-f][0-9a-f]*) <(__libc_malloc|malloc)>:\n( +[0-9a-f]+):\t")));
    // Eight address characters remain of sixteen.
    EXPECT_EQ(m[3].str().size(), 8u);
    // Compares the tail of the column with the label's address. For 98860 the column is three
    // blanks and five digits, so the last five characters are taken.
    EXPECT_EQ(m[3].str().substr(8 - m[1].str().size()), m[1].str());

    // Zero runs are skipped as "\t..." unless -z.
    r = bv({"-D", "-j", ".data", libc_so});
    EXPECT_NE(r.out.find("\n\t...\n"), std::string::npos);
    r = bv({"-D", "-z", "-j", ".data", libc_so});
    EXPECT_EQ(r.out.find("\n\t...\n"), std::string::npos);
    // -F names the resume point.
    r = bv({"-D", "-F", "-j", ".data", libc_so});
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("\n\t\\.\\.\\. \\(skipping [0-9]+ zeroes, resuming at "
                        "file offset: 0x[0-9a-f]+\\)\n")));
  }

  // The offsets expected below follow from this layout: f has nop at 0, zeros from 1 to a and ret
  // at b; g has ret at c and zeros at d and e; h has ret at f and zeros from 10 to 12; tab starts
  // at 13. tab has 19 bytes, so its data lines start at 13 and 23 and hold 16 and 3 bytes.
  // Changing one .zero count moves everything after it.
  TEST_F(Binview, ZeroRunsDataSymbolsAndSectionLabels)
  {
    // Ten zero bytes inside a function, two at the end of the next.
    assemble("z",
              "  .text\n  .globl f\n  .type f,@function\nf:\n  nop\n"
              "  .zero 10\n  ret\n"
              "  .globl g\n  .type g,@function\ng:\n  ret\n  .zero 2\n"
              "  .globl h\n  .type h,@function\nh:\n  ret\n  .zero 3\n"
              "  .globl tab\n  .type tab,@object\ntab:\n  .ascii \"AB\\001CDEFGHIJKLMNOPQR\"\n");
    run_result_t r = bv({"-d", "z.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Of the ten zeros, eight are skipped: the run starts at 1 and output resumes at 9. The other
    // two are decoded as an add, and ret follows at b.
    EXPECT_NE(r.out.find("0000000000000000 <f>:\n"
                         "   0:\t90                   \tnop\n"
                         "\t...\n"
                         "   9:\t00 00                \tadd    %al,(%rax)\n"
                         "   b:\tc3                   \tret\n"),
              std::string::npos)
      << r.out;
    // Two zeros are far shorter than the run in f, yet they are skipped because they reach up to
    // the next symbol.
    EXPECT_NE(r.out.find("<g>:\n   c:\tc3                   \tret\n\t...\n"),
              std::string::npos);
    // Three zeros before the next symbol are not skipped at once. The first two are decoded as an
    // add at 10, and the single zero then left at 12 is skipped.
    EXPECT_NE(r.out.find("<h>:\n   f:\tc3                   \tret\n"
                         "  10:\t00 00                \tadd    %al,(%rax)\n"
                         "\t...\n\n"),
              std::string::npos)
      << r.out;
    // An object symbol in a code section: data lines.
    EXPECT_NE(r.out.find("0000000000000013 <tab>:\n"
                         "  13:\t41 42 01 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f "
                         "    AB.CDEFGHIJKLMNO\n"
                         "  23:\t50 51 52                                        "
                         "    PQR\n"),
              std::string::npos)
      << r.out;
    // -z disassembles the run.
    r = bv({"-d", "-z", "-j", ".text", "--stop-address=0xc", "z.o"});
    // The stop address 0xc leaves only f in the window, whose long run would give a "..." line
    // without -z.
    EXPECT_EQ(r.out.find("\t...\n"), std::string::npos);
    // A range in a section without symbols: the section name and a
    // distance.
    assemble("n", "  .text\n  nop\n  nop\n  ret\n");
    r = bv({"-d", "--start-address=1", "n.o"});
    EXPECT_NE(r.out.find("\n0000000000000001 <.text+0x1>:\n   1:\t90"),
              std::string::npos)
      << r.out;
  }

  // An architecture without a disassembler must cost only the disassembly: the message is printed
  // and the status is 1, but the headings and symbol tables still appear.
  TEST_F(Binview, OtherArchitecturesAreNotDisassembled)
  {
    std::string obj = cross_compile("arm", "int f(int x) { return x + 1; }\n",
                                    "armv7-linux-gnueabi");
    if (obj.empty())
      GTEST_SKIP() << "clang is not part of this build";
    run_result_t r = bv({"-d", "-h", "arm.o"});
    EXPECT_EQ(r.status, 1);
    // regex_match has to cover the whole error output, so this also checks that there is one
    // message and that an empty line follows it.
    EXPECT_TRUE(std::regex_match(
      r.err, std::regex("binview: can't disassemble for architecture [^\n]+\n\n")))
      << r.err;
    EXPECT_NE(r.out.find("Sections:\n"), std::string::npos);

    std::string clang = korvo::testing::bin_path("clang");
    dir.write("k.s", "  .text\n  .globl scale\nscale:\n  add $r1 = $r2, $r3\n");
    // -cc1as runs clang's integrated assembler directly, without the driver, so the triple and the
    // output type have to be spelled out.
    r = korvo::testing::run_program(
      clang, {"-cc1as", "-triple", "korvo-unknown-elf", "-filetype", "obj",
              "-o", dir.file("k.o"), dir.file("k.s")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = bv({"-d", "-t", "k.o", "arm.o"});
    EXPECT_EQ(r.status, 1);
    // One message per object: the failure on k.o does not keep arm.o from being tried.
    EXPECT_EQ(count_of(r.err, "can't disassemble for architecture"), 2u);
    EXPECT_NE(r.out.find(" scale\n"), std::string::npos);
  }

  // ------------------------------------------------- lines and source

  class BinviewLines : public Binview
  {
  protected:
    // f's body lies at lines 20 to 25; the loop on line 23 gets
    // discriminators at -O2.
    std::string source()
    {
      std::string s;
      for (int i = 1; i <= 17; i++)
        s += "/* line " + std::to_string(i) + " */\n";
      s += "int a[100];\n"
           "int g(int);\n"
           "int f(int n)\n"
           "{\n"
           "  int s = 0;\n"
           "  for (int i = 0; i < n; i++) s += g(a[i]);\n"
           "  return s;\n"
           "}\n";
      return s;
    }
    // Runs before each test of this fixture and writes lines.c and lines.o anew, so a test may
    // rewrite or delete the source without disturbing the next.
    void SetUp() override
    {
      compile("lines", source(), {"-gdwarf-4", "-O2"});
    }
  };

  TEST_F(BinviewLines, LineMarksAndDiscriminators)
  {
    run_result_t r = bv({"-d", "-l", "lines.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string file = dir.file("lines.c");
    EXPECT_NE(r.out.find("0000000000000000 <f>:\nf():\n" + file + ":21\n   0:\t"),
              std::string::npos)
      << r.out;
    EXPECT_NE(r.out.find("\n" + file + ":23 (discriminator "), std::string::npos)
      << r.out;
    // Marks appear only when the line changes.
    EXPECT_EQ(count_of(r.out, "f():\n"), 1u);
    // -l -r: the same marks before relocation lines.
    r = bv({"-r", "-l", "lines.o"});
    EXPECT_NE(r.out.find("RELOCATION RECORDS FOR [.text]:\nOFFSET           TYPE "
                         "             VALUE \nf():\n" + file + ":23"),
              std::string::npos)
      << r.out;
  }

  TEST_F(BinviewLines, SourceContext)
  {
    run_result_t r = bv({"-S", "lines.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The first line shown for line 21: lines 16 to 21.
    EXPECT_NE(r.out.find("<f>:\n/* line 16 */\n/* line 17 */\nint a[100];\n"
                         "int g(int);\nint f(int n)\n{\n   0:\t"),
              std::string::npos)
      << r.out;
    // Line 23 after 21: only 22 and 23.
    EXPECT_NE(r.out.find("\n  int s = 0;\n  for (int i = 0; i < n; i++) s += "
                         "g(a[i]);\n   4:\t"),
              std::string::npos)
      << r.out;
    // --file-start-context: from line 1.
    r = bv({"-S", "--file-start-context", "lines.o"});
    EXPECT_NE(r.out.find("<f>:\n/* line 1 */\n/* line 2 */\n"), std::string::npos);

    // A source found only in an -I directory, by its base name.
    std::string text = korvo::testing::read_file(dir.file("lines.c"));
    mkdir(dir.file("inc").c_str(), 0755);
    dir.write("inc/lines.c", "/* from inc */\n" + text);
    korvo::testing::write_file(dir.file("lines.c"), "");
    unlink(dir.file("lines.c").c_str());
    r = bv({"-S", "lines.o"});
    // With the recorded path gone and no -I, the disassembly simply contains no source text.
    EXPECT_EQ(r.out.find("int f(int n)"), std::string::npos);
    r = bv({"-S", "-I", "inc", "lines.o"});
    EXPECT_NE(r.out.find("<f>:\n/* line 15 */\n/* line 16 */\n/* line 17 */\n"
                         "int a[100];\nint g(int);\nint f(int n)\n   0:\t"),
              std::string::npos)
      << r.out;
  }

  TEST_F(BinviewLines, PrefixAndPrefixStrip)
  {
    // The debugging name is DIR/lines.c; strip every level of DIR and put
    // the rest under the prefix.
    std::string file = dir.file("lines.c");
    int levels = 0;
    // Starts at 1 to pass over the root slash, so the count equals the number of directories to
    // strip. For /tmp/x/lines.c it finds two slashes, and removing tmp and x leaves /lines.c.
    for (size_t i = 1; i < file.size(); i++)
      levels += file[i] == '/';
    std::string text = korvo::testing::read_file(file);
    std::string alt = text;
    // 13 is the length of the old comment. The new one is a character longer but stays on one
    // line, so the line numbers recorded in the object still fit the file.
    alt.replace(alt.find("/* line 17 */"), 13, "/* moved 17 */");
    mkdir(dir.file("alt").c_str(), 0755);
    dir.write("alt/lines.c", alt);
    run_result_t r = bv({"-S", "--prefix=" + dir.path() + "/alt//",
                         "--prefix-strip=" + std::to_string(levels),
                         "lines.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The moved comment exists only in alt/lines.c. The original source is still in place, so
    // seeing this text shows that the prefixed path was used instead, and that the doubled slash
    // at the end of the prefix does no harm.
    EXPECT_NE(r.out.find("/* moved 17 */\nint a[100];\n"), std::string::npos)
      << r.out;
    // A prefix made only of "/" characters counts as "/".
    r = bv({"-S", "-l", "--prefix=///", "lines.o"});
    EXPECT_EQ(r.status, 0);
    // Without --prefix-strip the whole path is kept under "/", which leads back to the original
    // file. The line mark shows the recorded name.
    EXPECT_NE(r.out.find("\n" + file + ":21\n/* line 16 */\n"), std::string::npos)
      << r.out;
  }

  TEST_F(BinviewLines, CrLfSourcesAndUnterminatedLastLine)
  {
    std::string text = korvo::testing::read_file(dir.file("lines.c"));
    std::string crlf;
    for (char c : text)
      crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Without its last line end the closing brace is never shown.
    crlf.resize(crlf.size() - 2);
    // Rewritten after the compile, so the object keeps its line table. Dropping two characters
    // above removed exactly the last carriage return and newline.
    korvo::testing::write_file(dir.file("lines.c"), crlf);
    run_result_t r = bv({"-S", "lines.o"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    EXPECT_NE(r.out.find("/* line 17 */\nint a[100];\n"), std::string::npos);
    // The two blanks after the newline belong to the next instruction line: the return statement
    // is the last source line shown.
    EXPECT_NE(r.out.find("  return s;\n  "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\n}\n"), std::string::npos);
  }

  // ----------------------------------------------------------- contents

  TEST_F(Binview, FullContents)
  {
    assemble("c", "  .data\n  .ascii \"0123456789abcdefghijklmnopqrstuvwxyz\"\n"
                     "  .section .small,\"a\"\n  .byte 1,2,3,4,5,6,7,8,9,10,11,12,"
                     "13,14,15,16\n");
    // .small is named first, but the output follows the order of sections in the file, with .data
    // first.
    run_result_t r = bv({"-s", "-j", ".small", "-j", ".data", "c.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The 36 bytes of .data make rows of 16, 16 and 4. The short row is padded in both the hex and
    // the text column, so the text stays aligned. The bytes 01 to 10 are all unprintable and show
    // as dots.
    EXPECT_NE(r.out.find("Contents of section .data:\n"
                         " 0000 30313233 34353637 38396162 63646566  "
                         "0123456789abcdef\n"
                         " 0010 6768696a 6b6c6d6e 6f707172 73747576  "
                         "ghijklmnopqrstuv\n"
                         " 0020 7778797a                             wxyz            \n"
                         "Contents of section .small:\n"
                         " 0000 01020304 05060708 090a0b0c 0d0e0f10  "
                         "................\n"),
              std::string::npos)
      << r.out;
    // Lines aligned to section offsets after --start-address.
    r = bv({"-s", "-j", ".data", "--start-address=2", "c.o"});
    // Rows still hold 16 bytes counted from the start address, but the groups break at multiples
    // of four in the section. The row at 2 therefore opens with the two bytes 3233 and closes with
    // 6768. The remaining 34 bytes make rows of 16, 16 and 2.
    EXPECT_NE(r.out.find("Contents of section .data:\n"
                         " 0002 3233 34353637 38396162 63646566 6768 "
                         "23456789abcdefgh\n"
                         " 0012 696a 6b6c6d6e 6f707172 73747576 7778 "
                         "ijklmnopqrstuvwx\n"
                         " 0022 797a                                 yz              \n"),
              std::string::npos)
      << r.out;
    // -F names the file offset.
    r = bv({"-s", "-F", "-j", ".small", "c.o"});
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("Contents of section \\.small:  \\(Starting at file "
                        "offset: 0x[0-9a-f]+\\)\n")));
    // A high address keeps all the digits its last address needs.
    r = bv({"-s", "-j", ".data", "--adjust-vma=0x123450", "c.o"});
    // The last byte lies at 0x123450 + 35 = 0x123473, so six digits are needed where the earlier
    // listings made do with four.
    EXPECT_NE(r.out.find(" 123450 30313233 "), std::string::npos) << r.out;
  }

  // ------------------------------------------------------------- stabs

  TEST_F(Binview, RawStabs)
  {
    // A file header, an entry whose string lies outside the string
    // section, and a partial last entry.
    assemble("s",
              "  .section LC_SYMTAB.stabs,\"\",@progbits\n"
              "  .long 1\n  .byte 0, 0\n  .short 2\n  .long 7\n"
              "  .long 1\n  .byte 0x64, 0\n  .short 0\n  .long 0x10\n"
              "  .long 500\n  .byte 0x24, 0\n  .short 3\n  .long 0x20\n"
              "  .long 1\n  .byte 0xee\n"
              "  .section LC_SYMTAB.stabstr,\"\",@progbits\n"
              "  .string \"\"\n  .string \"a.c\"\n");
    run_result_t r = bv({"-G", "s.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each entry has 12 bytes: string offset (4), type (1), other (1), desc (2) and value (4). The
    // first, of type 0, is the header and gets number -1. Offset 1 finds "a.c", just after the
    // empty string. Offset 500 lies beyond the five bytes of the string section and prints "*".
    // The five bytes left at the end make no full entry and, as the whole output is compared, must
    // yield no line.
    EXPECT_EQ(r.out, "\ns.o:     file format elf64-x86-64\n\n"
                     "Contents of LC_SYMTAB.stabs section:\n\n"
                     "Symnum n_type n_othr n_desc n_value  n_strx String\n"
                     "\n-1     HdrSym 0      2      0000000000000007 1     "
                     "\n0      SO     0      0      0000000000000010 1      a.c"
                     "\n1      FUN    0      3      0000000000000020 500    *"
                     "\n\n");

    // gcc's own stabs.
    compile("g", c_source, {"-gstabs"});
    r = bv({"-G", "g.o"});
    EXPECT_NE(r.out.find("\n-1     HdrSym 0      "), std::string::npos);
    EXPECT_TRUE(std::regex_search(
      r.out, std::regex("\n[0-9]+ +FUN    0      0      0{16} [0-9]+ +func:F\\(0,1\\)\n")))
      << r.out;

    // A missing string section.
    assemble("n", "  .section LC_SYMTAB.stabs,\"\",@progbits\n  .long 0,0,0\n");
    r = bv({"-G", "n.o"});
    // The twelve zero bytes form one complete entry, so the missing string section is the only
    // reason why no table is printed.
    EXPECT_EQ(r.out, "\nn.o:     file format elf64-x86-64\n\n"
                     "No LC_SYMTAB.stabstr section present\n\n");
  }
}
