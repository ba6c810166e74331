// The stabs writer: entry-level cases and round trips through the stabs
// reader of models read from gcc and g++ objects.
#define HAVE_DECL_BASENAME 1
#include "debug-test.h"
#include "korvo-run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace
{
  struct entry
  {
    unsigned strx;
    int type;
    int desc;
    bfd_vma value;
    std::string string;
  };

  class StabsWriter : public ::testing::Test
  {
  protected:
    korvo::testing::TempDir dir{"objwerk-wrstabs"};
    std::vector<bfd *> open_bfds;

    void SetUp() override { bfd_init(); }
    void TearDown() override
    {
      for (bfd *b : open_bfds)
        bfd_close(b);
    }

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
      bfd *abfd = bfd_openr(obj.c_str(), NULL);
      EXPECT_NE(abfd, nullptr);
      EXPECT_TRUE(bfd_check_format(abfd, bfd_object));
      open_bfds.push_back(abfd);
      return abfd;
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
      for (bfd_size_type i = 0; i + 12 <= symsize; i += 12)
      {
        entry e;
        e.strx = bfd_get_32(abfd, syms + i);
        e.type = syms[i + 4];
        e.desc = bfd_get_16(abfd, syms + i + 6);
        e.value = bfd_get_32(abfd, syms + i + 8);
        EXPECT_LT(e.strx, stringsize);
        e.string = reinterpret_cast<const char *>(strings) + e.strx;
        out.push_back(e);
      }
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
      static std::vector<std::string> keep;
      for (const entry &e : entries)
      {
        if (e.type == 0)
          continue;
        keep.push_back(e.string);
        EXPECT_TRUE(parse_stab(dh, sh, e.type, e.desc, e.value,
                               strdup(e.string.c_str())))
          << e.string;
      }
      EXPECT_TRUE(finish_stab(dh, sh));
      return dh;
    }
  };

  const char c_source[] = "struct node { int value; struct node *next; };\n"
                          "typedef struct node node_t;\n"
                          "enum color { RED, GREEN = 5 };\n"
                          "enum color paint = GREEN;\n"
                          "static int counter;\n"
                          "char buffer[16];\n"
                          "node_t *list;\n"
                          "unsigned char small;\n"
                          "long long big;\n"
                          "double ratio;\n"
                          "int sum(node_t *n, int limit)\n"
                          "{\n"
                          "  int total = 0;\n"
                          "  for (; n; n = n->next)\n"
                          "    {\n"
                          "      int v = n->value;\n"
                          "      total += v;\n"
                          "    }\n"
                          "  return total + limit + counter;\n"
                          "}\n";

  const char cxx_source[] =
    "struct Base { virtual ~Base() {} virtual int get() const { return 1; }"
    " int b; };\n"
    "struct Derived : Base { int get() const { return d; }"
    " static int count; int d; };\n"
    "int Derived::count;\n"
    "int use(Base &r) { Derived d; return r.get() + d.get(); }\n";

  /// A listing without what a round trip through an object's unrelocated
  /// stabs cannot keep: every function of such an object starts at 0 and
  /// the writer writes no function-end entry, so function ends and with
  /// them the placement of line records differ. Line records are counted
  /// instead.
  std::string comparable(const std::string &listing, size_t *lines)
  {
    std::string out;
    *lines = 0;
    size_t pos = 0;
    while (pos < listing.size())
    {
      size_t nl = listing.find('\n', pos);
      std::string line = listing.substr(pos, nl - pos);
      pos = nl + 1;
      if (line.find("/* file ") != std::string::npos)
      {
        ++*lines;
        continue;
      }
      if (line.compare(0, 5, "} /* ") == 0)
        continue;
      out += line + "\n";
    }
    // A typedef naming a tagged class shares the class's number, so uses
    // through the typedef read back as the class tag: class names are
    // compared without their tag decoration.
    out = std::regex_replace(out, std::regex("(\\w+) /\\* id [0-9]+ \\*/"), "$1");
    out = std::regex_replace(out, std::regex("class (\\w+)( [^{]|[^ \\w])"),
                             "$1$2");
    return out;
  }

  /// The listing of a model read back, without the unit line the writer
  /// adds (the output's name, with the source as its first source file).
  std::string without_output_unit(const std::string &listing)
  {
    size_t nl = listing.find('\n');
    std::string rest = listing.substr(nl + 1);
    if (!rest.empty() && rest[0] == ' ')
      rest.erase(0, 1);
    return rest;
  }

  TEST_F(StabsWriter, RoundTrips)
  {
    struct
    {
      const char *name;
      const char *source;
      const char *flag;
      bool cxx;
    } cases[] = {{"c64", c_source, "-m64", false},
                 {"c32", c_source, "-m32", false},
                 {"x64", cxx_source, "-m64", true},
                 {"x32", cxx_source, "-m32", true}};
    for (const auto &c : cases)
    {
      bfd *abfd = object(c.name, c.source,
                         {c.cxx ? "-gstabs+" : "-gstabs", c.flag}, c.cxx);
      long storage = bfd_get_symtab_upper_bound(abfd);
      asymbol **syms = static_cast<asymbol **>(malloc(storage));
      long count = bfd_canonicalize_symtab(abfd, syms);
      void *model = read_debugging_info(abfd, syms, count, false);
      ASSERT_NE(model, nullptr) << c.name;
      std::string original = print(model);
      std::vector<entry> entries = write(abfd, model);
      std::string again = print(read_back(abfd, entries));
      // The writer names its unit after the output: the original unit
      // becomes that unit's first source file.
      EXPECT_EQ(again.substr(0, again.find('\n')),
                std::string(bfd_get_filename(abfd)) + ":")
        << c.name;
      size_t lines_again, lines_original;
      EXPECT_EQ(comparable(without_output_unit(again), &lines_again),
                comparable(original, &lines_original))
        << c.name;
      EXPECT_EQ(lines_again, lines_original) << c.name;
      free(syms);
    }
  }

  TEST_F(StabsWriter, EntryCases)
  {
    bfd *abfd = object("e", "int x;\n", {});
    void *h = debug_init();
    debug_set_filename(h, "m.c");
    debug_type i32 = debug_make_int_type(h, 4, false);
    debug_type u8 = debug_make_int_type(h, 1, true);
    debug_record_variable(h, "p", debug_make_pointer_type(h, i32),
                          DEBUG_GLOBAL, 0);
    debug_record_variable(h, "q", debug_make_pointer_type(h, i32),
                          DEBUG_GLOBAL, 4);
    debug_record_variable(h, "c", u8, DEBUG_STATIC, 8);
    debug_record_function(h, "main", i32, true, 0x1000);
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
    EXPECT_EQ(got, expected);
  }
}
