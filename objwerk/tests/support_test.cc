// Tests of the support library shared by the object-file utilities.
#include "archive-writer.h"
#include "bucomm.h"
#include "elf-builder.h"
#include "korvo-run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

using objwerk_test::ar_header;
using objwerk_test::ar_member;
using objwerk_test::bytes;
using objwerk_test::make_archive;

namespace
{
  // The fixture is built anew for each test, so each one has its own directory and files of the
  // same name in two tests do not meet.
  class Support : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // The library puts this name in front of its messages; the expected texts with "objtest:"
      // depend on it.
      program_name = "objtest";
      bfd_init();
    }
    korvo::testing::TempDir dir{"objwerk-support"};
  };

  // The modes are octal, file type and permissions together. A set-id or sticky bit takes the
  // place of the execute letter, in lower case if execute is set as well and in upper case if not:
  // 0104755 gives "rws" for the owner, 0104644 gives "rwS", and 0101644 ends in T.
  TEST_F(Support, ModeStrings)
  {
    struct
    {
      unsigned long mode;
      const char *text;
    } cases[] = {
      {0104755, "-rwsr-xr-x"}, {041777, "drwxrwxrwt"},
      {0102644, "-rw-r-Sr--"}, {0100644, "-rw-r--r--"},
      {0120777, "lrwxrwxrwx"}, {060600, "brw-------"},
      {020620, "crw--w----"},  {0140755, "srwxr-xr-x"},
      {010644, "prw-r--r--"},  {0101644, "-rw-r--r-T"},
      {0106711, "-rws--s--x"}, {0104644, "-rwSr--r--"},
    };
    for (const auto &c : cases)
    {
      // Ten characters, one for the file type and nine for the permissions, and a terminator.
      char buf[11];
      mode_string(c.mode, buf);
      // Terminated here, so that the comparison does not depend on mode_string writing a final
      // NUL.
      buf[10] = 0;
      EXPECT_STREQ(buf, c.text) << std::oct << c.mode;
    }
  }

  // Every size from 1 to 8 can be read, the odd ones included, and only the first size bytes
  // count: size 3 takes 1, 2, 3 and gives 0x010203 or 0x030201.
  TEST_F(Support, ByteGetAllSizes)
  {
    const unsigned char f[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct
    {
      int size;
      elf_vma big, little;
    } cases[] = {
      {1, 0x01, 0x01},
      {2, 0x0102, 0x0201},
      {3, 0x010203, 0x030201},
      {4, 0x01020304, 0x04030201},
      {5, 0x0102030405, 0x0504030201},
      {6, 0x010203040506, 0x060504030201},
      {7, 0x01020304050607, 0x07060504030201},
      {8, 0x0102030405060708, 0x0807060504030201},
    };
    for (const auto &c : cases)
    {
      EXPECT_EQ(byte_get_big_endian(f, c.size), c.big) << c.size;
      EXPECT_EQ(byte_get_little_endian(f, c.size), c.little) << c.size;
    }
  }

  TEST_F(Support, BytePutRoundTripsAndSigned)
  {
    // Sizes 5, 6 and 7 are left out: reading takes them, but the put functions report 5 and 6 as
    // unhandled, as UnsupportedFieldSizesAreReported checks.
    for (int size : {1, 2, 3, 4, 8})
    {
      unsigned char f[8] = {0};
      // Cuts the value to the field, for size 2 to 0x2211, as a round trip can return no more.
      // Size 8 needs its own branch because shifting a 64-bit value by 64 is undefined.
      elf_vma v = 0x8877665544332211ull & (size == 8 ? ~0ull
                                                     : (1ull << (8 * size)) - 1);
      byte_put_big_endian(f, v, size);
      EXPECT_EQ(byte_get_big_endian(f, size), v);
      // Reading back alone would also pass if put and get shared a wrong byte order, so the place
      // of the lowest byte is checked: last in big endian, first in little endian.
      EXPECT_EQ(f[size - 1], 0x11);
      byte_put_little_endian(f, v, size);
      EXPECT_EQ(byte_get_little_endian(f, size), v);
      EXPECT_EQ(f[0], 0x11);
    }

    // A global function pointer that selects the byte order for byte_get_signed and byte_get_64.
    // It has to be set before they are called and keeps its value after the test, so a test that
    // relies on it must set it itself.
    byte_get = byte_get_little_endian;
    const unsigned char b80[] = {0x80};
    EXPECT_EQ((elf_svma)byte_get_signed(b80, 1), -128);
    const unsigned char fffe[] = {0xfe, 0xff, 0xff, 0xff};
    // The same array is read at three widths. In little endian two bytes are 0xfffe, three
    // 0xfffffe and four 0xfffffffe, and each has its own top bit extended to give -2.
    EXPECT_EQ((elf_svma)byte_get_signed(fffe, 2), -2);
    EXPECT_EQ((elf_svma)byte_get_signed(fffe, 3), -2);
    EXPECT_EQ((elf_svma)byte_get_signed(fffe, 4), -2);
    const unsigned char five[] = {0xff, 0xff, 0xff, 0xff, 0xff};
    // A width of five bytes is not sign-extended: all bits set comes back as the positive
    // 0xffffffffff.
    EXPECT_EQ(byte_get_signed(five, 5), 0xffffffffffull);

    const unsigned char q[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    elf_vma hi, lo;
    byte_get_64(q, &hi, &lo);
    // The halves follow the byte order. In little endian the high word comes from the last four
    // bytes, in big endian from the first four.
    EXPECT_EQ(hi, 0x08070605u);
    EXPECT_EQ(lo, 0x04030201u);
    byte_get = byte_get_big_endian;
    byte_get_64(q, &hi, &lo);
    EXPECT_EQ(hi, 0x01020304u);
    EXPECT_EQ(lo, 0x05060708u);
  }

  TEST_F(Support, UnsupportedFieldSizesAreReported)
  {
    unsigned char f[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ::testing::internal::CaptureStderr();
    // The 0 returned for a bad size looks like a field that holds zero; only the message tells
    // them apart.
    EXPECT_EQ(byte_get_big_endian(f, 9), 0u);
    EXPECT_EQ(byte_get_little_endian(f, 0), 0u);
    // Sizes 5 and 6 can be read but not written. The value has all bits set, so a stray write
    // would change the bytes checked at the end.
    byte_put_big_endian(f, 0xffffffffffull, 5);
    byte_put_little_endian(f, 0xffffffffffffull, 6);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "objtest: Error: Unhandled data length: 9\n"
                   "objtest: Error: Unhandled data length: 0\n"
                   "objtest: Error: Unhandled data length: 5\n"
                   "objtest: Error: Unhandled data length: 6\n");
    EXPECT_EQ(f[0], 1);  // nothing written
    EXPECT_EQ(f[5], 6);
  }

  TEST_F(Support, TemporaryNames)
  {
    // Only the directory part of the path is kept, and the file name gives way to the pattern. The
    // result is allocated and the caller frees it.
    char *t = template_in_dir("a.o");
    EXPECT_STREQ(t, "stXXXXXX");
    free(t);
    t = template_in_dir("/tmp/x/a.o");
    EXPECT_STREQ(t, "/tmp/x/stXXXXXX");
    free(t);

    // The name comes with an empty file already created beside out.o, which itself need not exist;
    // the stat below relies on that.
    char *name = make_tempname(dir.file("out.o").c_str());
    ASSERT_NE(name, nullptr);
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(std::string(name).rfind(dir.path() + "/st", 0), 0u);
    struct stat st;
    EXPECT_EQ(stat(name, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    free(name);

    char *d = make_tempdir(dir.file("out.o").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(stat(d, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    free(d);

    ::testing::internal::CaptureStderr();
    // A directory that does not exist gives a null result and no message, so reporting it is left
    // to the caller.
    EXPECT_EQ(make_tempname(dir.file("missing/out.o").c_str()), nullptr);
    EXPECT_EQ(make_tempdir(dir.file("missing/out.o").c_str()), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }

  // The prefix picks the base: 0x10 is 16, 010 is octal and so 8, and 12 is decimal.
  TEST_F(Support, ParseVma)
  {
    EXPECT_EQ(parse_vma("0x10", "--start-address"), 16u);
    EXPECT_EQ(parse_vma("010", "--start-address"), 8u);
    EXPECT_EQ(parse_vma("12", "--start-address"), 12u);
    // Characters after the number end the program with status 1. The call runs in a child process,
    // so the test itself goes on.
    EXPECT_EXIT(parse_vma("12z", "--start-address"),
                ::testing::ExitedWithCode(1),
                "^objtest: --start-address: bad number: 12z\n$");
  }

  TEST_F(Support, FileSizes)
  {
    std::string empty = dir.write("empty", "");
    std::string four = dir.write("four", "abcd");
    // Only builds the path and creates nothing, which the last check of the missing file needs.
    std::string missing = dir.file("missing");
    ::testing::internal::CaptureStderr();
    // Size 0 is a valid answer for an empty file and gives no message; failures are told by -1.
    EXPECT_EQ(get_file_size(empty.c_str()), 0);
    EXPECT_EQ(get_file_size(four.c_str()), 4);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    ::testing::internal::CaptureStderr();
    // A directory exists but is refused with a warning, while a missing file gets a message
    // without that word. Both return -1.
    EXPECT_EQ(get_file_size(dir.path().c_str()), -1);
    EXPECT_EQ(get_file_size(missing.c_str()), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "objtest: Warning: '" + dir.path()
                + "' is not an ordinary file\n"
                  "objtest: '"
                + missing + "': No such file\n");
  }

  TEST_F(Support, ObjectLibraryMessages)
  {
    // The functions below print the text of the library's last error, so it is set to a known one
    // first.
    bfd_set_error(bfd_error_no_memory);
    // Taken from the library instead of being written out, so that the test does not depend on its
    // wording.
    std::string text = bfd_errmsg(bfd_error_no_memory);
    ::testing::internal::CaptureStderr();
    bfd_nonfatal(NULL);
    bfd_nonfatal("f.o");
    // This function puts no space between the program name and the file name, unlike bfd_nonfatal,
    // and the expected text keeps that difference. A format, when given, is printed before the
    // error text.
    bfd_nonfatal_message("f.o", NULL, NULL, NULL);
    bfd_nonfatal_message("f.o", NULL, NULL, "bad %d", 7);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "objtest: " + text + "\nobjtest: f.o: " + text
                + "\nobjtest:f.o: " + text + "\nobjtest:f.o: bad 7: " + text
                + "\n");

    EXPECT_STREQ(endian_string(BFD_ENDIAN_BIG), "big endian");
    EXPECT_STREQ(endian_string(BFD_ENDIAN_LITTLE), "little endian");
    EXPECT_STREQ(endian_string(BFD_ENDIAN_UNKNOWN), "endianness unknown");
  }

  TEST_F(Support, TargetAndArchitectureLists)
  {
    std::string path = dir.file("list");
    FILE *f = fopen(path.c_str(), "w");
    list_supported_targets(NULL, f);
    // With a name the heading starts with it and goes on in lower case; with NULL it starts with a
    // capital.
    list_supported_targets("prog", f);
    list_supported_architectures(NULL, f);
    // Closed before the file is read, as the output may still be in the stream's buffer.
    fclose(f);
    std::string out = korvo::testing::read_file(path);
    EXPECT_EQ(out.rfind("Supported targets: ", 0), 0u);
    // The lists depend on how the library was configured, so only names that must be there are
    // looked for; the leading space makes the match begin at the start of a name.
    EXPECT_NE(out.find(" elf64-x86-64"), std::string::npos);
    EXPECT_NE(out.find("\nprog: supported targets: "), std::string::npos);
    EXPECT_NE(out.find("\nSupported architectures: "), std::string::npos);
    EXPECT_NE(out.find(" i386"), std::string::npos);
  }

  TEST_F(Support, DisplayInfo)
  {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(display_info(), 0);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("BFD header file version (Ostrel Objwerk) 2.24\n", 0),
              0u);
    EXPECT_NE(out.find("elf64-x86-64\n (header little endian, data little "
                       "endian)\n  i386\n"),
              std::string::npos);
    // The table: a heading of target names, then one row per architecture.
    EXPECT_NE(out.find("\n               elf64-x86-64 "), std::string::npos);
    // The architecture is padded on the left so that its entries stand under the target names of
    // the heading.
    EXPECT_NE(out.find("\n          i386 elf64-x86-64 "), std::string::npos);
  }

  // A file read into memory reads the same after the library has freed its
  // cached data, as it does for each member while it writes an archive's
  // symbol map; the members of an archive in memory share its stream; files
  // too large, not regular or missing are left to the usual opening.
  TEST_F(Support, FilesInMemory)
  {
    const std::string path = dir.file("m.o");
    ASSERT_TRUE(korvo_test::write_elf_object(
      path, "section .text progbits flags=ax hex=b801000000c3\n"
            "symbol f section=.text size=6 type=func\n"));
    // Hides the helper function bytes() for the rest of this test.
    const std::string bytes = korvo::testing::read_file(path);
    const size_t mib = (size_t)1 << 20;
    // The last two arguments are limits in bytes, the first for this file and the second for all
    // the files held in memory together.
    bfd *abfd = open_file_in_memory(path.c_str(), NULL, mib, mib);
    ASSERT_NE(abfd, nullptr);
    ASSERT_TRUE(bfd_check_format(abfd, bfd_object));
    EXPECT_EQ(bfd_get_size(abfd), (ufile_ptr)bytes.size());
    // Makes the library drop what it cached, while the file's contents must stay readable.
    ASSERT_TRUE(bfd_free_cached_info(abfd));
    // What was freed is taken again and overwritten.
    std::vector<void *> blocks;
    // Blocks of many sizes are likely to land in the memory just freed. Filling them with 0xa5
    // makes a read from freed memory show up as wrong bytes in the comparison.
    for (size_t size = 16; size <= 8192; size *= 2)
      for (int i = 0; i < 8; i++)
        blocks.push_back(memset(malloc(size), 0xa5, size));
    ASSERT_EQ(bfd_seek(abfd, 0, SEEK_SET), 0);
    // One byte longer than the file, so that the count returned also shows that reading stops at
    // the end.
    std::string back(bytes.size() + 1, '\0');
    EXPECT_EQ(bfd_bread(&back[0], back.size(), abfd), bytes.size());
    back.resize(bytes.size());
    EXPECT_EQ(back, bytes);
    for (void *b : blocks)
      free(b);
    // All the files in memory together hold at most the total given.
    EXPECT_EQ(open_file_in_memory(path.c_str(), NULL, mib, bytes.size() + 1),
              nullptr);
    // The file is still open during the check above, so its bytes count towards the total and a
    // second copy would exceed the size plus one.
    EXPECT_TRUE(bfd_close(abfd));
    // After the close the same file fits a total of exactly its size: closing gives its share
    // back, and the limit itself is allowed.
    abfd = open_file_in_memory(path.c_str(), NULL, mib, bytes.size());
    ASSERT_NE(abfd, nullptr);
    EXPECT_TRUE(bfd_close(abfd));

    // One byte below the file's size is too little for the limit on a single file, although the
    // total has room.
    EXPECT_EQ(open_file_in_memory(path.c_str(), NULL, bytes.size() - 1, mib),
              nullptr);
    EXPECT_EQ(open_file_in_memory(dir.path().c_str(), NULL, mib, mib), nullptr);
    EXPECT_EQ(open_file_in_memory(dir.file("none").c_str(), NULL, mib, mib),
              nullptr);

    // The second member is no object file, so it is read as plain bytes and its format is not
    // checked.
    const std::string lib = dir.write(
      "lib.a", make_archive({{"one.o", bytes}, {"two.o", "second"}}));
    bfd *arch = open_file_in_memory(lib.c_str(), NULL, mib, mib);
    ASSERT_NE(arch, nullptr);
    ASSERT_TRUE(bfd_check_format(arch, bfd_archive));
    bfd *one = bfd_openr_next_archived_file(arch, NULL);
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(bfd_check_format(one, bfd_object));
    // Passing the previous member asks for the one after it, so the first has to be still open
    // here.
    bfd *two = bfd_openr_next_archived_file(arch, one);
    ASSERT_NE(two, nullptr);
    // The first member is closed before the second is read: as both use the archive's stream, this
    // close must not take the stream away.
    EXPECT_TRUE(bfd_close(one));
    char six[7] = {};
    ASSERT_EQ(bfd_seek(two, 0, SEEK_SET), 0);
    EXPECT_EQ(bfd_bread(six, 6, two), 6u);
    EXPECT_STREQ(six, "second");
    EXPECT_TRUE(bfd_close(arch));
  }

  TEST_F(Support, ArchiveMemberLinesAndNames)
  {
    std::string path = dir.write("m.a", make_archive({{"first.o", "12345"}}));
    bfd *arch = bfd_openr(path.c_str(), NULL);
    ASSERT_NE(arch, nullptr);
    ASSERT_TRUE(bfd_check_format(arch, bfd_archive));
    bfd *member = bfd_openr_next_archived_file(arch, NULL);
    ASSERT_NE(member, nullptr);
    // A member is named as archive(member), while the archive itself gives just its path.
    EXPECT_EQ(std::string(bfd_get_archive_filename(member)), path + "(first.o)");
    EXPECT_EQ(std::string(bfd_get_archive_filename(arch)), path);

    std::string listing = dir.file("listing");
    FILE *f = fopen(listing.c_str(), "w");
    // With true the line has mode, owner and group, size, time and name; with false it has the
    // name only.
    print_arelt_descr(f, member, true);
    print_arelt_descr(f, member, false);
    fclose(f);
    // The test archives hold mode 644, owner and group 0, time 0.
    std::string out = korvo::testing::read_file(listing);
    // The time is shown in local time, so the expected text comes from ctime for the same zero
    // instead of being fixed. In its result the 12 characters from offset 4 are month, day, hour
    // and minute, and the 4 from offset 20 are the year.
    std::string stamp = [] {
      time_t zero = 0;
      const char *c = ctime(&zero);
      return std::string(c + 4, 12) + " " + std::string(c + 20, 4);
    }();
    EXPECT_EQ(out, "rw-r--r-- 0/0      5 " + stamp + " first.o\nfirst.o\n");
    bfd_close(member);
    bfd_close(arch);

    // The list ends at the NULL entry, as no count is passed.
    char *names[] = {(char *)"elf64-x86-64", (char *)"elf64-little", NULL};
    ::testing::internal::CaptureStderr();
    list_matching_formats(names);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "objtest: Matching formats: elf64-x86-64 elf64-little\n");
  }

  // ------------------------------------------------------------ the walker

  class Walker : public Support
  {
  protected:
    // Writes the image to the test's directory and opens it for reading. The stream goes into
    // files and is closed by TearDown, so a test must not close it itself.
    FILE *open(const std::string &name, const std::string &image)
    {
      std::string path = dir.write(name, image);
      FILE *f = fopen(path.c_str(), "rb");
      files.push_back(f);
      return f;
    }
    void TearDown() override
    {
      for (FILE *f : files)
        fclose(f);
    }
    std::vector<FILE *> files;
  };

  // Walks the members after setup like the header editor does; returns
  // their display names.
  std::vector<std::string> member_names(archive_info &arch,
                                        archive_info &nested)
  {
    // The caller must have run setup_archive, which leaves next_arhdr_offset at the first header
    // after the index and the name table.
    std::vector<std::string> names;
    for (;;)
    {
      if (fseek(arch.file, arch.next_arhdr_offset, SEEK_SET) != 0)
        break;
      // A full header is 60 bytes. A short read is how the walk normally ends, and so a header cut
      // off at the end of the file ends it silently as well.
      if (fread(&arch.arhdr, 60, 1, arch.file) != 1)
        break;
      arch.next_arhdr_offset += 60;
      unsigned long size = archive_member_size(&arch.arhdr);
      char *name = get_archive_member_name(&arch, &nested);
      // The name could not be resolved. The marker lets the tests see this in the list, and the
      // walk stops at that member.
      if (name == NULL)
      {
        names.push_back("<null>");
        break;
      }
      char *q = make_qualified_name(&arch, &nested, name);
      names.push_back(q);
      // The qualified name is allocated for each member and has been copied into the list.
      free(q);
      // A thin archive holds no member data, so there the next header follows at once. Otherwise
      // the data is skipped with its padding to an even offset: a size of 5 moves on by 6.
      if (!arch.is_thin_archive)
        arch.next_arhdr_offset += size + (size & 1);
    }
    return names;
  }

  TEST_F(Walker, RealArchiveWithIndex)
  {
    // This test needs the static C library of the system at this path and fails where it is not
    // installed.
    const char *libc_a = "/usr/lib/x86_64-linux-gnu/libc.a";
    FILE *f = fopen(libc_a, "rb");
    ASSERT_NE(f, nullptr);
    files.push_back(f);
    // setup_archive fills in arch, but nested must start zeroed, because it is used only once a
    // member of a nested archive is met.
    archive_info arch, nested = {};
    ASSERT_EQ(setup_archive(&arch, libc_a, f, false, true), 0);
    EXPECT_GT(arch.index_num, 1000u);
    EXPECT_GT(arch.sym_size, 0u);
    EXPECT_FALSE(arch.uses_64bit_indicies);
    std::vector<std::string> names = member_names(arch, nested);
    EXPECT_GT(names.size(), 1000u);
    EXPECT_EQ(names[0], std::string(libc_a) + "(init-first.o)");
    for (const std::string &n : names)
      ASSERT_NE(n, "<null>");
    // Every index entry points at a member header.
    for (elf_vma i = 0; i < arch.index_num; i += 97)
    {
      struct ar_hdr h;
      // The loop looks up every 97th entry, which samples the whole index without reading each
      // header.
      ASSERT_EQ(fseek(f, arch.index_array[i], SEEK_SET), 0);
      ASSERT_EQ(fread(&h, 60, 1, f), 1u);
      EXPECT_EQ(memcmp(h.ar_fmag, "`\n", 2), 0);
    }
    release_archive(&arch);
  }

  TEST_F(Walker, LongAndShortNames)
  {
    // The name exactly16chars.o fills the 16-byte name field, leaving no room for the slash that
    // ends a short name. The last two lists make an index with sym1 in member 0 and sym2 in member
    // 2.
    std::string image = make_archive({{"a.o", "x"},
                                      {"a-rather-long-member-name.o", "yy"},
                                      {"exactly16chars.o", "zzz"}},
                                     false, {"sym1", "sym2"}, {0, 2});
    FILE *f = open("names.a", image);
    archive_info arch, nested = {};
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(setup_archive(&arch, "names.a", f, false, true), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(arch.index_num, 2u);
    // The table holds names that each end in a NUL, so the string is built with its length. Two
    // names of 4 letters take 10 bytes, and padding after them is ignored.
    EXPECT_EQ(std::string(arch.sym_table, arch.sym_size).substr(0, 10),
              bytes("sym1\0sym2\0"));
    EXPECT_EQ(member_names(arch, nested),
              (std::vector<std::string>{"names.a(a.o)",
                                        "names.a(a-rather-long-member-name.o)",
                                        "names.a(exactly16chars.o)"}));
    release_archive(&arch);
  }

  TEST_F(Walker, NameAtOffsetTwelve)
  {
    // The first line is 11 letters and a newline, so name.o starts at offset 12. The digits in
    // "/12" must be read as decimal: as octal they would lead to offset 10, inside the first line.
    std::string table = "abcdefghijk\nname.o/\n";
    std::string image = "!<arch>\n" + ar_header("//", table.size()) + table
                        + ar_header("/12", 2) + "xy";
    FILE *f = open("twelve.a", image);
    archive_info arch, nested = {};
    ASSERT_EQ(setup_archive(&arch, "twelve.a", f, false, false), 0);
    EXPECT_EQ(member_names(arch, nested),
              std::vector<std::string>{"twelve.a(name.o)"});
    release_archive(&arch);
  }

  TEST_F(Walker, NoIndexNoTable)
  {
    FILE *f = open("plain.a", make_archive({{"a.o", "1234"}}));
    archive_info arch, nested = {};
    ::testing::internal::CaptureStdout();
    // The index was asked for and is absent. That is no failure: the result is 0 and the notice
    // goes to standard output.
    ASSERT_EQ(setup_archive(&arch, "plain.a", f, false, true), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "plain.a has no archive index\n");
    EXPECT_EQ(arch.index_num, 0u);
    EXPECT_EQ(arch.longnames, nullptr);
    // The first member header follows right after the 8 bytes of the magic.
    EXPECT_EQ(arch.next_arhdr_offset, 8u);
    // Released before the same variable is set up again for the next archive.
    release_archive(&arch);

    // An archive of nothing but its magic.
    f = open("empty.a", "!<arch>\n");
    ASSERT_EQ(setup_archive(&arch, "empty.a", f, false, false), 0);
    release_archive(&arch);
  }

  // One malformed archive and what setup_archive must make of it; what only labels a failed check.
  struct crafted_case
  {
    const char *what;
    std::string image;
    bool read_symbols;
    int setup_result;
    const char *message;  // on standard error, after "objtest: Error: "
  };

  TEST_F(Walker, CraftedArchives)
  {
    // An index starts with a big-endian count, here 5, followed by 4-byte offsets, here just one.
    // In a member of 8 bytes the count leaves 4 for offsets, where 5 entries would need 20.
    std::string index_body = bytes("\0\0\0\x05\0\0\0\x08");
    std::string table = "x.o/\n";
    // The damage moves forward through what setup_archive reads: first header, index, symbol
    // names, name table, and the header after the index. In the case of the partial header the
    // index is complete, with 4 bytes of count, 4 of offset and 2 of names, and just 3 bytes
    // follow. The last case is well formed and shows that an unwanted index is stepped over.
    const crafted_case cases[] = {
      {"short header", "!<arch>\n" + ar_header("a.o/", 1).substr(0, 30), false,
       1, "bad.a: failed to read archive header\n"},
      {"index larger than its member", "!<arch>\n" + ar_header("/", 8) + index_body,
       true, 1,
       "bad.a: the archive index is supposed to have 5 entries of 4 bytes, "
       "but the size is only 4\n"},
      {"empty index", "!<arch>\n" + ar_header("/", 2) + "ab", true, 1,
       "bad.a: the archive index is empty\n"},
      {"index without names",
       "!<arch>\n" + ar_header("/", 8) + bytes("\0\0\0\x01\0\0\0\x08"),
       true, 1, "bad.a: the archive has an index but no symbols\n"},
      {"truncated index",
       "!<arch>\n" + ar_header("/", 400) + bytes("\0\0\0\x10"), true,
       1, "bad.a: failed to read archive index\n"},
      {"truncated name table", "!<arch>\n" + ar_header("//", 500) + "abc",
       false, 1, "bad.a: failed to read long symbol name string table\n"},
      {"partial header after index",
       "!<arch>\n" + ar_header("/", 10) + bytes("\0\0\0\x01\0\0\0\x08s\0")
         + "abc",
       true, 1, "bad.a: failed to read archive header following archive index\n"},
      {"skipped index", "!<arch>\n" + ar_header("/", 10)
                          + bytes("\0\0\0\x01\0\0\0\x08s\0")
                          + ar_header("//", table.size()) + table,
       false, 0, ""},
    };
    for (const crafted_case &c : cases)
    {
      FILE *f = open("bad.a", c.image);
      archive_info arch;
      ::testing::internal::CaptureStderr();
      ::testing::internal::CaptureStdout();
      EXPECT_EQ(setup_archive(&arch, "bad.a", f, false, c.read_symbols),
                c.setup_result)
        << c.what;
      ::testing::internal::GetCapturedStdout();
      std::string err = ::testing::internal::GetCapturedStderr();
      // An empty message means that nothing at all may be printed, not even the prefix.
      EXPECT_EQ(err, *c.message ? std::string("objtest: Error: ") + c.message
                                : std::string())
        << c.what;
      // Also called after a failed setup, so setup_archive must leave every field that is released
      // in a defined state on its error paths.
      release_archive(&arch);
    }
  }

  TEST_F(Walker, LongNameOffsetsOutsideTheTable)
  {
    // The table is 6 bytes long, so "/6" is the first offset outside it. The other fields try one
    // far beyond, a negative one and a very large number.
    std::string table = "a.o/\n\n";
    for (const char *field : {"/6", "/5000", "/-1", "/99999999999999"})
    {
      std::string image = "!<arch>\n" + ar_header("//", table.size()) + table
                          + ar_header(field, 2) + "xy";
      FILE *f = open("out.a", image);
      archive_info arch, nested = {};
      ASSERT_EQ(setup_archive(&arch, "out.a", f, false, false), 0);
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(member_names(arch, nested), std::vector<std::string>{"<null>"})
        << field;
      std::string err = ::testing::internal::GetCapturedStderr();
      // Only the start of the message is compared, which is the same for all four fields.
      EXPECT_EQ(err.rfind("objtest: Error: Archive member name offset ", 0), 0u)
        << err;
      release_archive(&arch);
    }

    // A long name without any table.
    FILE *f = open("none.a", "!<arch>\n" + ar_header("/0", 2) + "xy");
    archive_info arch, nested = {};
    // A missing name table is no error for setup_archive; it is found only when a member asks for
    // a long name.
    ASSERT_EQ(setup_archive(&arch, "none.a", f, false, false), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(member_names(arch, nested), std::vector<std::string>{"<null>"});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "objtest: Error: Archive member uses long names, but no "
              "longname table found\n");
    release_archive(&arch);
  }

  TEST_F(Walker, ThinArchives)
  {
    dir.write("one.o", "1");
    // A normal archive whose member a thin archive refers to.
    std::string inner = make_archive({{"in.o", "abcd"}});
    dir.write("inner.a", inner);
    // Thin member names: "one.o" (external), "inner.a" with origin 8 (the
    // header of in.o inside inner.a).
    std::string table = "one.o/\ninner.a/\n";
    // "one.o/" and its newline take 7 bytes, so "/7:8" is the name at offset 7, inner.a, with the
    // origin 8 after the colon. The sizes 1 and 4 are those of the files referred to, and no data
    // follows either header.
    std::string image = "!<thin>\n" + ar_header("//", table.size()) + table
                        + ar_header("/0", 1) + ar_header("/7:8", 4);
    // The full path is passed on here, because the members of a thin archive are looked up
    // relative to the archive's own directory.
    std::string path = dir.write("thin.a", image);
    FILE *f = fopen(path.c_str(), "rb");
    files.push_back(f);
    archive_info arch, nested = {};
    ASSERT_EQ(setup_archive(&arch, path.c_str(), f, true, false), 0);
    std::vector<std::string> names = member_names(arch, nested);
    // Square brackets mark a member that lies outside the thin archive. One inside a nested
    // archive also gets that archive's path, with its own name in parentheses.
    EXPECT_EQ(names, (std::vector<std::string>{
                       path + "[one.o]",
                       path + "[" + dir.file("inner.a") + "(in.o)]"}));
    // The walk opens this stream when it meets the nested archive. It is not in files, so TearDown
    // would not close it.
    if (nested.file)
      fclose(nested.file);
    release_archive(&nested);
    release_archive(&arch);

    // A thin archive written by the test helper.
    std::string helper = make_archive({{"one.o", "1"}, {"two.o", "22"}}, true);
    path = dir.write("thin2.a", helper);
    f = fopen(path.c_str(), "rb");
    files.push_back(f);
    archive_info arch2, nested2 = {};
    ASSERT_EQ(setup_archive(&arch2, path.c_str(), f, true, false), 0);
    // Both members are plain files, so the walk has no nested archive to open.
    EXPECT_EQ(member_names(arch2, nested2),
              (std::vector<std::string>{path + "[one.o]", path + "[two.o]"}));
    release_archive(&arch2);
  }

  TEST_F(Walker, RelativePaths)
  {
    struct
    {
      // The name replaces the last part of the archive's path, so dir/lib.a and x.o give dir/x.o.
      // An archive without a directory leaves the name as it is, and so does a name that is
      // absolute.
      const char *archive, *name, *path;
    } cases[] = {
      {"lib.a", "x.o", "x.o"},
      {"dir/lib.a", "x.o", "dir/x.o"},
      {"/a/b/lib.a", "sub/x.o", "/a/b/sub/x.o"},
      {"dir/lib.a", "/abs/x.o", "/abs/x.o"},
    };
    for (const auto &c : cases)
    {
      char *p = adjust_relative_path(c.archive, c.name, strlen(c.name));
      EXPECT_STREQ(p, c.path);
      // The result is allocated even when it equals the name passed in, so it is freed in every
      // case.
      free(p);
    }
  }
}
