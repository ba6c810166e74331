// The stabs writer: entry-level cases and round trips through the stabs
// reader of models read from gcc and g++ objects.
#define HAVE_DECL_BASENAME 1
#include <deque>
#include "debug-test.h"
#include "object-test.h"
#include "stabs-listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
  // One stab, decoded from its 12-byte form so that tests can compare or replay it without the raw
  // buffers. The byte at offset 5 is not kept.
  struct entry
  {
    // Byte offset of the entry's text in the string table; string holds a copy of that text.
    unsigned strx;
    int type;
    int desc;
    bfd_vma value;
    std::string string;
  };

  // Shared steps for the tests below: object supplies a bfd, write turns a model into decoded
  // entries, and read_back feeds such entries to the stabs reader to build a second model.
  class StabsWriter : public debug_test::ObjectTest
  {
  protected:
    StabsWriter() : ObjectTest("objwerk-wrstabs") {}

    /// Compiles `source` and opens the object.
    bfd *object(const std::string &name, const std::string &source,
                const std::vector<std::string> &flags, bool cxx = false)
    {
      std::string src = dir.write(name + (cxx ? ".cc" : ".c"), source);
      std::string obj = dir.file(name + ".o");
      std::vector<std::string> args = flags;
      args.insert(args.end(), {"-c", src, "-o", obj});
      korvo::testing::run_result_t r = korvo::testing::run_program(
        cxx ? "/usr/bin/g++" : "/usr/bin/gcc", args);
      EXPECT_EQ(r.status, 0) << r.err;
      return open(obj);
    }

    std::string print(void *dhandle) { return debug_test::print(dhandle); }

    /// The stabs of a model written for `abfd`.
    std::vector<entry> write(bfd *abfd, void *dhandle)
    {
      bfd_byte *syms, *strings;
      bfd_size_type symsize, stringsize;
      EXPECT_TRUE(write_stabs_in_sections_debugging_info(
        abfd, dhandle, &syms, &symsize, &strings, &stringsize));
      std::vector<entry> out;
      // Fields sit at fixed offsets: strx at 0, type at 4, desc at 6 and value at 8. The
      // multi-byte ones go through bfd_get so that they are read in the byte order of abfd.
      for (bfd_size_type i = 0; i + 12 <= symsize; i += 12)
      {
        entry e;
        e.strx = bfd_get_32(abfd, syms + i);
        e.type = syms[i + 4];
        e.desc = bfd_get_16(abfd, syms + i + 6);
        e.value = bfd_get_32(abfd, syms + i + 8);
        EXPECT_LT(e.strx, stringsize);
        // Copies the text up to its NUL, so the entries stay valid after both buffers are freed
        // below.
        e.string = reinterpret_cast<const char *>(strings) + e.strx;
        out.push_back(e);
      }
      // The first entry is a header whose value is the size of the whole string table. The at call
      // throws if nothing was written.
      EXPECT_EQ(out.at(0).value, stringsize);
      free(syms);
      free(strings);
      return out;
    }

    /// The written stabs read back into a new model.
    void *read_back(bfd *abfd, const std::vector<entry> &entries)
    {
      void *dh = debug_init();
      void *sh = start_stab(dh, abfd, true, NULL, 0);
      // The model points into the strings it read: they stay (a deque
      // never moves its elements).
      static std::deque<std::string> keep;
      for (const entry &e : entries)
      {
        // The header entry has type 0 and describes the string table, not the program, so it is
        // not passed to the parser.
        if (e.type == 0)
          continue;
        keep.push_back(e.string);
        EXPECT_TRUE(parse_stab(dh, sh, e.type, e.desc, e.value,
                               &keep.back()[0]))
          << e.string;
      }
      // Must follow the last parse_stab, and comes before the model is handed out for printing.
      EXPECT_TRUE(finish_stab(dh, sh));
      return dh;
    }
  };

  using stabs_listing::comparable;
  using stabs_listing::without_output_unit;

  TEST_F(StabsWriter, RoundTrips)
  {
    for (const auto &c : stabs_listing::round_trip_cases)
    {
      bfd *abfd = object(c.name, c.source,
                         {c.cxx ? "-gstabs+" : "-gstabs", c.flag}, c.cxx);
      long storage = bfd_get_symtab_upper_bound(abfd);
      asymbol **syms = static_cast<asymbol **>(malloc(storage));
      long count = bfd_canonicalize_symtab(abfd, syms);
      void *model = read_debugging_info(abfd, syms, count, false);
      ASSERT_NE(model, nullptr) << c.name;
      std::string original = print(model);
      // The model is printed before it is written, so the expected listing cannot be affected by
      // the writer.
      std::vector<entry> entries = write(abfd, model);
      std::string again = print(read_back(abfd, entries));
      // The writer names its unit after the output: the original unit
      // becomes that unit's first source file.
      EXPECT_EQ(again.substr(0, again.find('\n')),
                std::string(bfd_get_filename(abfd)) + ":")
        << c.name;
      size_t lines_again, lines_original;
      // Each comparable call also stores a line figure through its pointer, so the check of the
      // two figures has to come after this one.
      EXPECT_EQ(comparable(without_output_unit(again), &lines_again),
                comparable(original, &lines_original))
        << c.name;
      EXPECT_EQ(lines_again, lines_original) << c.name;
      free(syms);
    }
  }

  TEST_F(StabsWriter, EntryCases)
  {
    // The compiled source only provides a bfd with a byte order and a file name; the model under
    // test is built by hand below.
    bfd *abfd = object("e", "int x;\n", {});
    void *h = debug_init();
    debug_set_filename(h, "m.c");
    debug_type i32 = debug_make_int_type(h, 4, false);
    debug_type u8 = debug_make_int_type(h, 1, true);
    debug_record_variable(h, "p", debug_make_pointer_type(h, i32),
                          DEBUG_GLOBAL, 0);
    // A second request for a pointer to the same int must not define a new type: p defines 2 as a
    // pointer to 1, and q then refers to plain G2.
    debug_record_variable(h, "q", debug_make_pointer_type(h, i32),
                          DEBUG_GLOBAL, 4);
    debug_record_variable(h, "c", u8, DEBUG_STATIC, 8);
    debug_record_function(h, "main", i32, true, 0x1000);
    // Line addresses are written relative to the function's start: 0x1004 - 0x1000 gives the value
    // 0x4 in the type 68 entry.
    debug_record_line(h, 4, 0x1004);
    debug_end_function(h, 0x1010);
    std::vector<entry> e = write(abfd, h);
    std::vector<std::string> got;
    for (const entry &x : e)
    {
      char buf[64];
      snprintf(buf, sizeof buf, "%d %d 0x%lx ", x.type, x.desc,
               (unsigned long)x.value);
      got.push_back(buf + x.string);
    }
    std::string name = bfd_get_filename(abfd);
    // The table size depends on the length of the object's path, so the header's value is taken
    // from the output itself; write has already checked it against the real size. The unit entry
    // (100) starts at main's address 0x1000, and a closing one with an empty string marks its end,
    // 0x1010. Types are numbered in order of first need, the pointer's target being defined inside
    // the pointer: int is 1, the pointer 2, the unsigned char 3.
    std::vector<std::string> expected = {
      "0 0 0x" + [&] {
        char b[16];
        snprintf(b, sizeof b, "%lx", (unsigned long)e[0].value);
        return std::string(b);
      }() + " ",
      "100 0 0x1000 " + name,
      "132 0 0x0 m.c",
      "32 0 0x0 p:G2=*1=r1;-2147483648;2147483647;",
      "32 0 0x4 q:G2",
      "38 0 0x8 c:S3=r3;0;255;",
      "36 0 0x1000 main:F1",
      "68 4 0x4 ",
      "100 0 0x1010 "};
    // Compares whole lists, so an extra, missing or reordered entry fails too.
    EXPECT_EQ(got, expected);
  }
}
