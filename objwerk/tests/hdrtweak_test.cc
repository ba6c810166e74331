// End-to-end tests of hdrtweak on objects, normal and thin archives.
#include "archive-writer.h"
#include "objwerk-test.h"

using namespace objwerk_test;

namespace
{
  // Checks hdrtweak by its exit status, its messages and the exact bytes it leaves in a file.
  // SetUp compiles one 64-bit and one 32-bit object and keeps their contents in strings, which no
  // test modifies. A test writes a copy, or an archive built from copies, into its directory, runs
  // the tool on the file's relative name, then reads the file back and compares it with the string
  // it wrote. Header positions are spelled as plain offsets: 4 is the class, 6 the version, 7 the
  // OS/ABI, 16 and 17 the type, and 18 the low byte of a little-endian machine number.
  class Hdrtweak : public Utility
  {
  protected:
    void SetUp() override
    {
      obj64 = korvo::testing::read_file(compile("o64", "int f(void){return 1;}\n"));
      obj32 = korvo::testing::read_file(
        compile("o32", "int g(void){return 2;}\n", {"-m32"}));
    }

    // The offsets at which two byte strings differ.
    static std::vector<size_t> differences(const std::string &a,
                                           const std::string &b)
    {
      // The offsets come out in ascending order, so a test can compare them directly with a
      // hand-written list.
      std::vector<size_t> at;
      // Runs to the longer length, so a file that grew or shrank shows up as well: "ab" against
      // "axc" gives {1, 2}. The size tests come first in the condition because they keep the
      // indexing within both strings.
      for (size_t i = 0; i < std::max(a.size(), b.size()); i++)
        if (i >= a.size() || i >= b.size() || a[i] != b[i])
          at.push_back(i);
      return at;
    }

    std::string obj64, obj32;
  };

  TEST_F(Hdrtweak, OsabiChangeTouchesOnlyByteSeven)
  {
    // The file is rewritten for each spelling. Without that, the second run would find the value 9
    // already in place and would prove nothing about its own name.
    for (const char *name : {"FreeBSD", "freebsd", "FREEBSD"})
    {
      std::string path = dir.write("x.o", obj64);
      run_result_t r = run("hdrtweak", {"--output-osabi", name, "x.o"});
      ASSERT_EQ(r.status, 0) << r.err;
      std::string after = korvo::testing::read_file(path);
      // The braces make a one-element list holding 7; parentheses would make seven zeros. An exact
      // match also shows that the file kept its length.
      EXPECT_EQ(differences(obj64, after), std::vector<size_t>{7});
      EXPECT_EQ(after[7], 9);
    }
    // Linux and GNU share a value, in any case.
    for (const char *name : {"linux", "LINUX", "gnu"})
    {
      std::string path = dir.write("x.o", obj64);
      ASSERT_EQ(run("hdrtweak", {"--output-osabi", name, "x.o"}).status, 0);
      EXPECT_EQ(korvo::testing::read_file(path)[7], 3);
    }
  }

  TEST_F(Hdrtweak, BigEndianObjectFromOurClang)
  {
    std::string obj = cross_compile("be", "int h(void){return 3;}\n",
                                    "powerpc-linux-gnu");
    // An empty path means there was no compiler for this target, so the test is skipped instead of
    // failing on a file that does not exist.
    if (obj.empty())
      GTEST_SKIP() << "clang is not part of this build";
    std::string before = korvo::testing::read_file(obj);
    run_result_t r = run("hdrtweak", {"--input-type", "rel", "--output-type",
                                      "dyn", "--output-osabi", "NetBSD", "be.o"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string after = korvo::testing::read_file(obj);
    // In a big-endian header the type 1 is stored as 00 01 and becomes 00 03, so only the second
    // byte, 17, differs. A tool writing in host order on a little-endian machine would change byte
    // 16. The extra parentheses keep the preprocessor from splitting the macro argument at the
    // comma inside the braces.
    EXPECT_EQ(differences(before, after), (std::vector<size_t>{7, 17}));
    EXPECT_EQ(after[7], 2);
    EXPECT_EQ(after[16], 0);
    EXPECT_EQ(after[17], 3);
  }

  TEST_F(Hdrtweak, MachineChangesAndConditions)
  {
    // 64-bit machine: the x86-64 object already has it.
    std::string path = dir.write("x.o", obj64);
    // Asking for the machine the file already has counts as success and leaves the file as it was.
    run_result_t r = run("hdrtweak", {"--output-mach", "x86-64", "x.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(korvo::testing::read_file(path), obj64);
    // ... but a type or OS/ABI change asked for with it is still made
    // (dropping it would report success for a change never made), and
    // the input conditions still hold.
    r = run("hdrtweak", {"--output-mach", "x86_64", "--output-type", "exec", "x.o"});
    EXPECT_EQ(r.status, 0) << r.err;
    // This object is little-endian, so going from type 1 to type 2 changes the low byte at 16, not
    // 17 as in the big-endian test.
    EXPECT_EQ(differences(obj64, korvo::testing::read_file(path)),
              std::vector<size_t>{16});
    // Starts again from the original object; the type change above would otherwise add offset 16
    // to the list of differences.
    path = dir.write("x.o", obj64);
    r = run("hdrtweak", {"--output-mach", "x86-64", "--output-osabi", "FreeBSD", "x.o"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(differences(obj64, korvo::testing::read_file(path)),
              std::vector<size_t>{7});
    path = dir.write("x.o", obj64);
    // The machine already matches, but the type condition does not: the object has type 1 and dyn
    // is 3. The run must fail before anything is written.
    r = run("hdrtweak", {"--input-type", "dyn", "--output-mach", "x86-64",
                         "--output-type", "exec", "x.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hdrtweak: Error: x.o: Unmatched e_type: 1 is not 3\n");
    EXPECT_EQ(korvo::testing::read_file(path), obj64);

    path = dir.write("x.o", obj64);
    r = run("hdrtweak", {"--input-mach", "x86-64", "--output-mach", "L1OM", "x.o"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string after = korvo::testing::read_file(path);
    // Both the old machine number, 62, and the new one, 180, fit in one byte, so the high byte at
    // 19 stays zero.
    EXPECT_EQ(differences(obj64, after), std::vector<size_t>{18});
    // Where char is signed, the byte 180 would read as -76, hence the cast.
    EXPECT_EQ((unsigned char)after[18], 180);

    // Each row fails one input condition. For y.o the class is reported, not the machine: l1om
    // implies a 64-bit file (class 2) and the object is 32-bit (class 1), so the class is compared
    // first.
    struct
    {
      std::vector<std::string> args;
      const char *file;
      std::string err;
    } cases[] = {
      {{"--input-type", "exec", "--output-type", "dyn"}, "x.o",
       "hdrtweak: Error: x.o: Unmatched e_type: 1 is not 2\n"},
      {{"--input-mach", "l1om", "--output-mach", "k1om"}, "y.o",
       "hdrtweak: Error: y.o: Unmatched EI_CLASS: 1 is not 2\n"},
      {{"--input-osabi", "Solaris", "--output-osabi", "AIX"}, "x.o",
       "hdrtweak: Error: x.o: Unmatched EI_OSABI: 0 is not 6\n"},
    };
    for (const auto &c : cases)
    {
      dir.write("x.o", obj64);
      dir.write("y.o", obj32);
      std::vector<std::string> args = c.args;
      args.push_back(c.file);
      r = run("hdrtweak", args);
      EXPECT_EQ(r.status, 1) << c.err;
      EXPECT_EQ(r.err, c.err);
    }
    // An executable given --input-type rel.
    dir.write("exe", obj64);
    std::string exe = obj64;
    // Turns the relocatable object into an executable as far as the header goes: type 2 in
    // little-endian order, with byte 17 already zero.
    exe[16] = 2;
    dir.write("exe", exe);
    r = run("hdrtweak", {"--input-type", "rel", "--output-type", "dyn", "exe"});
    EXPECT_EQ(r.err, "hdrtweak: Error: exe: Unmatched e_type: 2 is not 1\n");
  }

  TEST_F(Hdrtweak, BadFilesAndOptions)
  {
    // Four bytes are too few even for reading the magic number. The 40 bytes of cut.o get past
    // that step and fail on the header instead.
    dir.write("short", "\177ELF");
    // The fifth character is a space, code 32, and that is the class the error reports. The class
    // is therefore looked at before the magic bytes, which are wrong here too.
    dir.write("text", "this is not an ELF file at all, but it is long enough "
                      "to hold a whole header of sixty-four bytes........");
    std::string bad_magic = obj64;
    bad_magic[1] = 'X';
    dir.write("badmagic.o", bad_magic);
    std::string bad_version = obj64;
    bad_version[6] = 2;
    dir.write("badver.o", bad_version);
    std::string bad_class = obj64;
    // Neither 1 (32-bit) nor 2 (64-bit), so the tool cannot tell which header layout to read.
    bad_class[4] = 3;
    dir.write("badclass.o", bad_class);
    // A 64-bit ELF header takes 64 bytes, so this one breaks off in the middle.
    dir.write("cut.o", obj64.substr(0, 40));
    struct
    {
      const char *file;
      std::string err;
    } cases[] = {
      {"missing", "hdrtweak: Error: 'missing': No such file\n"},
      {".", "hdrtweak: Error: '.' is not an ordinary file\n"},
      {"short", "hdrtweak: Error: short: Failed to read file's magic number\n"},
      {"text", "hdrtweak: Error: Unsupported EI_CLASS: 32\n"
               "hdrtweak: Error: text: Failed to read ELF header\n"},
      {"badmagic.o", "hdrtweak: Error: badmagic.o: Not an ELF file - wrong "
                     "magic bytes at the start\n"},
      {"badver.o", "hdrtweak: Error: badver.o: Unsupported EI_VERSION: 2 is "
                   "not 1\n"},
      {"badclass.o", "hdrtweak: Error: Unsupported EI_CLASS: 3\n"
                     "hdrtweak: Error: badclass.o: Failed to read ELF header\n"},
      {"cut.o", "hdrtweak: Error: cut.o: Failed to read ELF header\n"},
    };
    for (const auto &c : cases)
    {
      run_result_t r = run("hdrtweak", {"--output-osabi", "AIX", c.file});
      EXPECT_EQ(r.status, 1) << c.file;
      EXPECT_EQ(r.err, c.err);
    }
    // The failed run must not have padded the file or written part of a header to it.
    EXPECT_EQ(korvo::testing::read_file(dir.file("cut.o")), obj64.substr(0, 40));

    // An input condition with no output option leaves nothing to change, so the usage text is
    // printed. Searching backwards from position 0 can match only at the start, which makes this a
    // prefix test.
    run_result_t r = run("hdrtweak", {"--input-type", "rel", "x.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Usage: hdrtweak <option(s)> elffile(s)\n", 0), 0u);
    r = run("hdrtweak", {"--output-osabi", "AIX"});
    EXPECT_EQ(r.status, 1);
    // The expected text holds nothing but the complaint about the name, so an unknown name ends
    // the run before x.o, which this test never writes, is reported.
    r = run("hdrtweak", {"--output-mach", "vax", "x.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hdrtweak: Error: Unknown machine type: vax\n");
    r = run("hdrtweak", {"--output-type", "core", "x.o"});
    EXPECT_EQ(r.err, "hdrtweak: Error: Unknown type: core\n");
    r = run("hdrtweak", {"--input-osabi", "beos", "x.o"});
    EXPECT_EQ(r.err, "hdrtweak: Error: Unknown OSABI: beos\n");
    r = run("hdrtweak", {"-h"});
    EXPECT_EQ(r.status, 0);
    // Ties the version option to the line right before the bug-report line, and leaves the address
    // after it unchecked.
    EXPECT_NE(r.out.find("  -v --version                Display the version "
                         "number of hdrtweak\nReport bugs to "),
              std::string::npos);
    r = run("hdrtweak", {"--version"});
    EXPECT_EQ(r.out, "Ostrel hdrtweak (Ostrel Objwerk) 2.24\n");
  }

  TEST_F(Hdrtweak, NormalArchiveMembersInPlace)
  {
    std::string exe = obj64;
    exe[16] = 2;  // an executable: fails --input-type rel
    // The 20-character name does not fit the 16-byte name field of a member header, so the members
    // include one whose name is stored elsewhere. The failing member stands third, with a good one
    // after it, to show that the run goes on past a failure.
    std::string a = make_archive({{"one.o", obj64},
                                  {"a-long-member-name.o", obj64},
                                  {"exe", exe},
                                  {"last.o", obj64}},
                                 false, {"f", "f2"}, {0, 1});
    std::string path = dir.write("lib.a", a);
    run_result_t r = run("hdrtweak", {"--input-type", "rel", "--output-osabi",
                                      "FreeBSD", "lib.a"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hdrtweak: Error: lib.a(exe): Unmatched e_type: 2 is not 1\n");
    std::string after = korvo::testing::read_file(path);
    // Byte 7 of every object member but the failing one changed.
    std::vector<size_t> want;
    // Finds the members by their magic bytes, which relies on those bytes occurring nowhere else
    // in the archive. Member 2 is the executable, whose byte must stay as it was, and moving on to
    // at + 1 keeps the search from finding the same member again.
    size_t from = 0;
    for (int i = 0; i < 4; i++)
    {
      size_t at = a.find("\177ELF", from);
      ASSERT_NE(at, std::string::npos);
      if (i != 2)
        want.push_back(at + 7);
      from = at + 1;
    }
    // Comparing whole archives also shows that member headers, name table and symbol data were
    // left alone.
    EXPECT_EQ(differences(a, after), want);
  }

  TEST_F(Hdrtweak, ShortMembersAndBrokenArchives)
  {
    // A member shorter than an ELF header, followed by a good member.
    std::string a = make_archive({{"tiny.o", obj64.substr(0, 30)},
                                  {"good.o", obj64}});
    std::string path = dir.write("tiny.a", a);
    run_result_t r = run("hdrtweak", {"--output-osabi", "AIX", "tiny.a"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hdrtweak: Error: tiny.a(tiny.o): Failed to read ELF header\n");
    std::string after = korvo::testing::read_file(path);
    // The 30 bytes of tiny.o start with the magic too, so the search runs from the end to reach
    // good.o.
    EXPECT_EQ(differences(a, after),
              std::vector<size_t>{a.rfind("\177ELF") + 7});

    // A member header without its terminator.
    std::string broken = make_archive({{"good.o", obj64}});
    // The first member header follows the 8-byte archive magic, and its two-byte terminator sits
    // at offset 58 of the 60, so this overwrites the first terminator byte at 66.
    broken[8 + 58] = 'x';
    dir.write("broken.a", broken);
    r = run("hdrtweak", {"--output-osabi", "AIX", "broken.a"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hdrtweak: Error: broken.a: did not find a valid archive header\n");
    // A long name outside the table.
    std::string table = "x.o/\n\n";
    // The name table is 6 bytes long, an even size that needs no padding, while the member's name
    // points to offset 40 in it.
    dir.write("far.a", "!<arch>\n" + ar_header("//", table.size()) + table
                         + ar_header("/40", obj64.size()) + obj64);
    r = run("hdrtweak", {"--output-osabi", "AIX", "far.a"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("hdrtweak: Error: far.a: bad archive file name\n"),
              std::string::npos)
      << r.err;
  }

  TEST_F(Hdrtweak, ThinArchiveMembers)
  {
    std::string one = dir.write("one.o", obj64);
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    dir.write("sub/two.o", obj32);
    // A thin archive stores only names, so the objects must exist as files under those same
    // relative paths.
    dir.write("thin.a", make_archive({{"one.o", obj64}, {"sub/two.o", obj32}}, true));
    run_result_t r = run("hdrtweak", {"--output-osabi", "OpenBSD", "thin.a"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The edit lands in the member's own file, not in thin.a. The OS/ABI byte has the same offset
    // in 32-bit and 64-bit objects.
    EXPECT_EQ(korvo::testing::read_file(one)[7], 12);
    EXPECT_EQ(korvo::testing::read_file(dir.file("sub/two.o"))[7], 12);

    // No gone.o is ever written. The message names the member's file by itself, without the
    // archive around it.
    dir.write("gone.a", make_archive({{"gone.o", obj64}}, true));
    r = run("hdrtweak", {"--output-osabi", "OpenBSD", "gone.a"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hdrtweak: Error: Input file 'gone.o' is not readable\n");
  }

  TEST_F(Hdrtweak, ThinArchiveMembersInsideANestedArchive)
  {
    std::string inner = make_archive({{"one.o", obj64}, {"two.o", obj32}});
    dir.write("inner.a", inner);
    // The thin archive is made by the archiver itself here, since its members live inside another
    // archive and not in files of their own.
    run_result_t r = run("shelver", {"rcT", "thin.a", "inner.a"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("hdrtweak", {"--output-osabi", "FreeBSD", "thin.a"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string after = korvo::testing::read_file(dir.file("inner.a"));
    std::vector<size_t> changed = differences(inner, after);
    // Stops the test on any other count, because the lines below index both entries.
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(after[changed[0]], 9);
    EXPECT_EQ(after[changed[1]], 9);
    // Seven bytes before a changed byte there must be ELF magic, which proves the change hit an
    // OS/ABI field. The literal is split because a hex escape would take the E as another digit.
    EXPECT_EQ(after.substr(changed[0] - 7, 4), "\x7f" "ELF");
    EXPECT_EQ(after.substr(changed[1] - 7, 4), "\x7f" "ELF");

    // Without the nested archive nothing can be edited; no crash.
    ASSERT_EQ(unlink(dir.file("inner.a").c_str()), 0);
    r = run("hdrtweak", {"--output-osabi", "Linux", "thin.a"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is not readable"), std::string::npos) << r.err;
  }
}
