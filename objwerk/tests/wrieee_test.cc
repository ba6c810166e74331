// The IEEE-695 writer: record-level cases on hand-built models and round
// trips through the IEEE-695 reader of models read from gcc and g++
// stabs objects.
#include "debug-test.h"
#include "ieee-test.h"
#include "object-test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace
{
  using namespace ieee_test;

  // Included by the C source: its lines alternate between the unit's
  // file and this one.
  const char c_header[] = "static int twice(int x)\n"
                          "{\n"
                          "  return 2 * x;\n"
                          "}\n";

  struct section_spec
  {
    const char *name;
    bfd_vma vma;
    bfd_size_type size;
    flagword flags;
  };

  class IeeeWriter : public debug_test::ObjectTest
  {
  protected:
    IeeeWriter() : ObjectTest("objwerk-wrieee") {}

    /// Writes `dhandle` into a new ELF object with `sections` and returns
    /// the ".debug" section's bytes (empty when none was made) and the
    /// reopened object.
    std::string write(void *dhandle, const std::vector<section_spec> &sections,
                      const char *target, bfd **reopened = nullptr,
                      const std::string &name = "out.o")
    {
      std::string path = dir.file(name);
      bfd *out = bfd_openw(path.c_str(), target);
      EXPECT_NE(out, nullptr);
      EXPECT_TRUE(bfd_set_format(out, bfd_object));
      for (const section_spec &s : sections)
      {
        asection *sec = bfd_make_section_with_flags(out, s.name, s.flags);
        EXPECT_NE(sec, nullptr);
        bfd_set_section_size(sec, s.size);
        bfd_set_section_vma(sec, s.vma);
      }
      EXPECT_TRUE(write_ieee_debugging_info(out, dhandle));
      EXPECT_TRUE(bfd_close(out));
      bfd *in = open(path);
      if (reopened != nullptr)
        *reopened = in;
      asection *debug = bfd_get_section_by_name(in, ".debug");
      if (debug == NULL)
        return "";
      bfd_byte *bytes = NULL;
      EXPECT_TRUE(bfd_malloc_and_get_section(in, debug, &bytes));
      std::string r(reinterpret_cast<char *>(bytes), bfd_section_size(debug));
      free(bytes);
      return r;
    }

    std::string write(void *dhandle, const std::vector<section_spec> &sections)
    {
      return write(dhandle, sections, "elf32-big");
    }

    /// The listing of the model that `records` read back into.
    std::string reread(const std::string &records, bfd *abfd)
    {
      void *dh = debug_init();
      testing::internal::CaptureStderr();
      bool ok = parse_ieee(dh, abfd,
                           reinterpret_cast<const bfd_byte *>(records.data()),
                           records.size());
      std::string err = testing::internal::GetCapturedStderr();
      EXPECT_TRUE(ok) << err;
      EXPECT_EQ(err, "");
      return debug_test::print(dh);
    }

    /// Links `source` into an executable with stabs and reads its model.
    void *stabs_model(const std::string &name, const std::string &source,
                      bool cxx, bfd **abfd)
    {
      dir.write("twice.h", c_header);
      std::string src = dir.write(name + (cxx ? ".cc" : ".c"), source);
      std::string exe = dir.file(name);
      korvo::testing::run_result_t r = korvo::testing::run_program(
        cxx ? "/usr/bin/g++" : "/usr/bin/gcc",
        {cxx ? "-gstabs+" : "-gstabs", "-O0", "-no-pie", src, "-o", exe});
      EXPECT_EQ(r.status, 0) << r.err;
      *abfd = open(exe);
      long storage = bfd_get_symtab_upper_bound(*abfd);
      asymbol **syms = static_cast<asymbol **>(malloc(storage));
      long count = bfd_canonicalize_symtab(*abfd, syms);
      void *model = read_debugging_info(*abfd, syms, count, false);
      EXPECT_NE(model, nullptr) << name;
      return model;
    }
  };

  const section_spec data_section{".data", 0x1000, 0x3000,
                                  SEC_ALLOC | SEC_DATA};

  /// What follows the header of the BB10 block of the unit named `mod`.
  std::string unit_bb10(const std::string &records, const std::string &mod)
  {
    std::string head = BB + "\x0a" + num(0) + id(mod) + id("") + num(0)
                       + id("Ostrel recast");
    size_t at = records.find(head);
    EXPECT_NE(at, std::string::npos) << mod;
    if (at == std::string::npos)
      return "";
    return records.substr(at + head.size());
  }

  std::string bb11(int type, int secindex, bfd_vma low, bfd_vma size)
  {
    return BB + "\x0b" + num(0) + id("") + num(type) + num(secindex) + num(low)
           + BE + num(size);
  }

  TEST_F(IeeeWriter, NothingToWrite)
  {
    void *h = debug_init();
    EXPECT_EQ(write(h, {}), "");
  }

  TEST_F(IeeeWriter, UnitRangesShareBB11WithinReach)
  {
    struct
    {
      bfd_vma second;
      std::string unit_blocks;
    } cases[] = {
      // 100 bytes after the first range's end: one BB11 for both.
      {0x1004 + 100, bb11(2, 1, 0x1000, 108) + BE},
      // 5000 bytes after: one BB11 each.
      {0x1004 + 5000, bb11(2, 1, 0x1000, 4) + bb11(2, 1, 0x1004 + 5000, 4) + BE},
    };
    for (const auto &c : cases)
    {
      void *h = debug_init();
      debug_set_filename(h, "dir/m.c");
      debug_type i32 = debug_make_int_type(h, 4, false);
      debug_record_variable(h, "a", i32, DEBUG_GLOBAL, 0x1000);
      debug_record_variable(h, "b", i32, DEBUG_GLOBAL, c.second);
      std::string r = write(h, {data_section});
      std::string rest = unit_bb10(r, "m");
      EXPECT_EQ(rest.substr(0, c.unit_blocks.size()), c.unit_blocks);
    }
  }

  TEST_F(IeeeWriter, UncoveredSectionPartsGetBB11OverGaps)
  {
    struct
    {
      bfd_vma second;
      std::string tail;
    } cases[] = {
      // A 200-byte gap: nothing more is written.
      {300, ""},
      // A 300-byte gap: a BB10 of the object with one BB11 over it.
      {400, BB + "\x0a" + num(0) + id("out") + id("") + num(0)
              + id("Ostrel recast") + bb11(2, 1, 100, 300) + BE},
    };
    for (const auto &c : cases)
    {
      void *h = debug_init();
      debug_type byte = debug_make_int_type(h, 1, false);
      debug_set_filename(h, "a.c");
      debug_record_variable(
        h, "x", debug_make_array_type(h, byte, debug_make_int_type(h, 4, false),
                                      0, 99, false),
        DEBUG_GLOBAL, 0);
      debug_set_filename(h, "b.c");
      debug_record_variable(
        h, "y",
        debug_make_array_type(h, byte, debug_make_int_type(h, 4, false), 0,
                              1000 - c.second - 1, false),
        DEBUG_GLOBAL, c.second);
      std::string r = write(h, {{".data", 0, 1000, SEC_ALLOC | SEC_DATA}});
      std::string unit_b = bb11(2, 1, c.second, 1000 - c.second) + BE;
      size_t at = r.find(unit_b);
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(r.substr(at + unit_b.size()), c.tail) << c.second;
    }
  }

  TEST_F(IeeeWriter, OnlyTheLastLineRecordAtAnAddress)
  {
    void *h = debug_init();
    debug_set_filename(h, "m.c");
    debug_type i32 = debug_make_int_type(h, 4, false);
    debug_record_function(h, "f", i32, true, 0x1000);
    debug_record_line(h, 3, 0x1000);
    debug_record_line(h, 4, 0x1000);
    debug_record_line(h, 5, 0x1008);
    debug_end_function(h, 0x1010);
    bfd *out;
    std::string r = write(h, {data_section}, "elf32-big", &out);
    std::string listing = reread(r, out);
    EXPECT_EQ(listing.find("line 3 "), std::string::npos) << listing;
    EXPECT_NE(listing.find("/* file m.c line 4 addr 0x1000 */"),
              std::string::npos)
      << listing;
    EXPECT_NE(listing.find("/* file m.c line 5 addr 0x1008 */"),
              std::string::npos)
      << listing;
  }

  /// The type index of the ATN record of the variable `name`.
  bfd_vma variable_type(const std::string &records, const std::string &name)
  {
    size_t at = records.find(id(name) + "\xf1\xce");
    EXPECT_NE(at, std::string::npos) << name;
    if (at == std::string::npos)
      return 0;
    at += id(name).size() + 2;
    auto number = [&]() {
      unsigned char c = records.at(at++);
      if (c < 0x80)
        return (bfd_vma)c;
      bfd_vma v = 0;
      for (int i = 0; i < c - 0x80; i++)
        v = (v << 8) | (unsigned char)records.at(at++);
      return v;
    };
    number();
    return number();
  }

  TEST_F(IeeeWriter, TypeRecords)
  {
    void *h = debug_init();
    debug_set_filename(h, "m.c");
    debug_type i32 = debug_make_int_type(h, 4, false);
    debug_type u32 = debug_make_int_type(h, 4, true);
    debug_type f64 = debug_make_float_type(h, 8);
    debug_type args[] = {i32, f64, NULL};
    debug_type fn = debug_make_function_type(h, i32, args, true);
    debug_record_variable(h, "fp", debug_make_pointer_type(h, fn),
                          DEBUG_GLOBAL, 0x1000);
    debug_record_variable(h, "u", debug_name_type(h, "unsigned int", u32),
                          DEBUG_GLOBAL, 0x1010);
    debug_record_variable(h, "w", debug_name_type(h, "word", u32),
                          DEBUG_GLOBAL, 0x1014);
    // Two pointer types to one global struct: one 'P' record.
    std::vector<debug_field> fields = {
      debug_make_field(h, "f", i32, 0, 32, DEBUG_VISIBILITY_PUBLIC)};
    debug_type s = debug_tag_type(
      h, "s",
      debug_make_struct_type(h, true, 4, debug_terminated_array(fields)));
    debug_record_variable(h, "p1", debug_make_pointer_type(h, s), DEBUG_GLOBAL,
                          0x1020);
    debug_record_variable(h, "p2", debug_make_pointer_type(h, s), DEBUG_GLOBAL,
                          0x1024);
    // An enumeration referenced by tag before the unit that defines it.
    debug_type later = NULL;
    debug_record_variable(
      h, "e",
      debug_make_pointer_type(h, debug_make_indirect_type(h, &later, "later")),
      DEBUG_GLOBAL, 0x1018);
    const char *names[] = {"A", "B", NULL};
    bfd_signed_vma vals[] = {0, 1};
    debug_set_filename(h, "n.c");
    later = debug_tag_type(h, "later", debug_make_enum_type(h, names, vals));
    std::string r = write(h, {data_section});

    // Two arguments and varargs: 'x' 65 0 0 r 3 a1 a2 33 0.
    EXPECT_NE(r.find("x" + num(65) + num(0) + num(0) + num(6) + num(3)
                     + num(6) + num(11) + num(33) + num(0)),
              std::string::npos);
    // The built-in name writes nothing: the variable is of type 18.
    EXPECT_EQ(r.find(id("unsigned int")), std::string::npos);
    EXPECT_EQ(variable_type(r, "u"), 18u);
    EXPECT_GE(variable_type(r, "p1"), 256u);
    EXPECT_EQ(variable_type(r, "p1"), variable_type(r, "p2"));
    // Any other name is a 'T' record of built-in 7.
    size_t word = r.find(id("word"));
    ASSERT_NE(word, std::string::npos);
    EXPECT_NE(r.find("T" + num(7), word), std::string::npos);
    // The reference reserved the index its definition then uses: one
    // TY record, whose 'P' type the variable's pointer names.
    size_t at = r.find(id("later"));
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(r.find(id("later"), at + 1), std::string::npos);

    bfd *out;
    r = write(h, {data_section}, "elf32-big", &out, "again.o");
    std::string listing = reread(r, out);
    EXPECT_NE(listing.find("enum later *e /* 0x1018 */;"), std::string::npos)
      << listing;
    EXPECT_NE(listing.find("enum later { A, B };"), std::string::npos) << listing;
  }


  std::vector<std::string> lines_of(const std::string &text)
  {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size())
    {
      size_t nl = text.find('\n', pos);
      if (nl == std::string::npos)
        nl = text.size();
      out.push_back(text.substr(pos, nl - pos));
      pos = nl + 1;
    }
    return out;
  }

  /// A listing as a sorted list of its top-level items, without what an
  /// IEEE-695 round trip cannot keep (`reread` for the model read back):
  /// - units: global types have a unit of their own, units are named
  ///   after their module and their line blocks' files are listed as
  ///   source files, so unit lines are dropped and items compared sorted;
  /// - built-in types: IEEE-695 has its own named built-ins, so typedefs
  ///   of the C base names write nothing and the re-read model names the
  ///   built-ins ("signed long" for a 4-byte int);
  /// - struct fields carry no bit size unless they are bit fields, and
  ///   arrays no index type;
  /// - array bounds: 'Z' and 'C' records carry the upper bound plus one,
  ///   which the reader takes as the upper bound: arrays read back one
  ///   element longer;
  /// - parameters are written as locals of the function's outermost
  ///   block and read back as such;
  /// - class records name methods by physical name only: a method takes
  ///   its type from the function of that name, and one without a
  ///   function reads back as a void function of unknown arguments;
  ///   variants are grouped by method name, so methods are compared by
  ///   physical name, context and offset, sorted;
  /// - a tagged class named by a typedef prints under either name.
  std::string comparable(const std::string &listing, bool reread)
  {
    static const std::regex unit_line("^([^ ].*| /.*):$"),
      base_typedef("^typedef [\\w ]+ ((signed|unsigned|short|long|int|char|"
                   "float|double|void|bool) ?)+;$"),
      bitsize("bitsize (8|16|32|64), "), index_type("\\](:\\w+)+"),
      array_dim("\\[([0-9]+)\\]"), method("^  .* /\\* (_Z\\w+) (.*)\\*/;$"),
      function_head("^(\\S.*) (\\w+) \\((.+)\\)$"),
      class_id("(\\w+) /\\* id [0-9]+ \\*/"),
      class_word("class (\\w+)( [^{]|[^ \\w])");
    static const std::pair<const char *, const char *> builtins[] = {
      {"unsigned long long", "uint64"}, {"signed long long", "int64"},
      {"unsigned long", "uint32"},      {"signed long", "int32"},
      {"unsigned short int", "uint16"}, {"signed short int", "int16"},
      {"unsigned char", "uint8"},       {"signed char", "int8"}};
    std::vector<std::string> lines;
    for (std::string line : lines_of(listing))
    {
      if (std::regex_match(line, unit_line)
          || std::regex_match(line, base_typedef))
        continue;
      if (reread)
      {
        for (const auto &b : builtins)
          for (size_t at; (at = line.find(b.first)) != std::string::npos;)
            line.replace(at, strlen(b.first), b.second);
        std::string fixed;
        std::smatch m;
        while (std::regex_search(line, m, array_dim))
        {
          fixed += m.prefix().str() + "["
                   + std::to_string(std::stoul(m[1].str()) - 1) + "]";
          line = m.suffix().str();
        }
        line = fixed + line;
      }
      line = std::regex_replace(line, bitsize, "");
      line = std::regex_replace(line, index_type, "]");
      line = std::regex_replace(line, method, "  method $1 $2");
      line = std::regex_replace(line, class_id, "$1");
      line = std::regex_replace(line, class_word, "$1$2");
      std::smatch m;
      if (!reread && std::regex_match(line, m, function_head))
      {
        // Parameters as locals of the outermost block.
        lines.push_back(m[1].str() + " " + m[2].str() + " ()");
        std::string params = m[3].str();
        std::vector<std::string> locals;
        for (size_t at; (at = params.find(" */, ")) != std::string::npos;)
        {
          locals.push_back("  " + params.substr(0, at + 3) + ";");
          params.erase(0, at + 5);
        }
        locals.push_back("  " + params + ";");
        lines.push_back("PARAMS");
        for (const std::string &l : locals)
          lines.push_back(l);
        continue;
      }
      lines.push_back(line);
    }
    // The block line follows the head: move the parameters below it.
    for (size_t i = 0; i + 1 < lines.size(); i++)
      if (lines[i] == "PARAMS")
      {
        size_t end = i + 1;
        while (end < lines.size() && lines[end].compare(0, 3, "{ /") != 0)
          ++end;
        if (end < lines.size())
        {
          std::string block = lines[end];
          lines.erase(lines.begin() + end);
          lines[i] = block;
        }
      }
    std::vector<std::string> items;
    for (const std::string &line : lines)
    {
      if (items.empty() || (line[0] != ' ' && line[0] != '}' && line[0] != '{'))
        items.emplace_back();
      items.back() += line + "\n";
    }
    for (std::string &item : items)
    {
      // Methods sorted within their class.
      std::vector<std::string> ls = lines_of(item), methods;
      std::string rest;
      for (const std::string &l : ls)
        if (l.compare(0, 9, "  method ") == 0)
          methods.push_back(l);
        else if (l == "};" && !methods.empty())
        {
          std::sort(methods.begin(), methods.end());
          for (const std::string &m : methods)
            rest += m + "\n";
          methods.clear();
          rest += l + "\n";
        }
        else
          rest += l + "\n";
      item = rest;
    }
    std::sort(items.begin(), items.end());
    std::string out;
    for (const std::string &item : items)
      out += item;
    return out;
  }

  TEST_F(IeeeWriter, UnwritableModelsFail)
  {
    struct
    {
      std::string name;
      unsigned int int_size;
      const char *err;
    } cases[] = {
      {"v", 3, "IEEE unsupported integer type size 3\n"},
      {std::string(65536, 'n'), 4, "IEEE string length overflow: 65536\n"},
    };
    for (const auto &c : cases)
    {
      void *h = debug_init();
      debug_set_filename(h, "m.c");
      debug_record_variable(h, c.name.c_str(),
                            debug_make_int_type(h, c.int_size, false),
                            DEBUG_GLOBAL, 0x1000);
      bfd *out = bfd_openw(dir.file("fail.o").c_str(), "elf32-big");
      ASSERT_NE(out, nullptr);
      ASSERT_TRUE(bfd_set_format(out, bfd_object));
      testing::internal::CaptureStderr();
      EXPECT_FALSE(write_ieee_debugging_info(out, h));
      EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
      EXPECT_EQ(bfd_get_section_by_name(out, ".debug"), nullptr);
      bfd_close(out);
    }
  }

  const char c_source[] =
    "#include \"twice.h\"\n"
    "struct node { int value; struct node *next; unsigned flag : 3; };\n"
    "typedef struct node node_t;\n"
    "enum color { RED, GREEN = 5 };\n"
    "enum color paint = GREEN;\n"
    "union u { int i; float f; } un;\n"
    "static int counter;\n"
    "char buffer[16];\n"
    "short grid[2][3];\n"
    "node_t *list;\n"
    "const volatile unsigned char small;\n"
    "long long big;\n"
    "double ratio;\n"
    "int (*handler)(int, ...);\n"
    DEBUG_TEST_SUM_FUNCTION
    "int main(void) { return twice(sum(list, 3)); }\n";


  const char cxx_source[] =
    DEBUG_TEST_CLASSES
    "int &ref = Derived::count;\n"
    "int use(Base &r, int &k) { Derived d; return r.get() + d.get() + k; }\n"
    "int main() { Base b; int k = 0; return use(b, k); }\n";

  TEST_F(IeeeWriter, RoundTripsOfStabsModels)
  {
    struct
    {
      const char *name;
      const char *source;
      bool cxx;
    } cases[] = {{"c", c_source, false}, {"cxx", cxx_source, true}};
    for (const auto &c : cases)
    {
      bfd *abfd;
      void *model = stabs_model(c.name, c.source, c.cxx, &abfd);
      ASSERT_NE(model, nullptr);
      std::string original = debug_test::print(model);
      std::vector<section_spec> sections;
      for (asection *s = abfd->sections; s != NULL; s = s->next)
        if ((s->flags & SEC_ALLOC) != 0)
          sections.push_back(
            {s->name, s->vma, bfd_section_size(s),
             s->flags & (SEC_ALLOC | SEC_CODE | SEC_DATA | SEC_READONLY)});
      bfd *out;
      std::string r = write(model, sections, bfd_get_target(abfd), &out,
                            std::string(c.name) + ".ieee.o");
      ASSERT_FALSE(r.empty());
      std::string again = reread(r, out);
      EXPECT_EQ(comparable(again, true), comparable(original, false))
        << c.name;
      if (c.cxx)
      {
        // Classes, references and default-argument records came back.
        for (const char *text :
             {"Derived : public Base { /* size 16 vtable Base  id 2 */\n"
              " public:\n  static int32 count;",
              "  method _ZNK7Derived3getEv context Derived voffset 2 \n};\n",
              "int32 &ref /*", "  Base &r /* 0x", "  int32 &k /* 0x"})
          EXPECT_NE(comparable(again, true).find(text), std::string::npos)
            << text;
      }
      else
      {
        // The included file's lines came through a nested line block.
        EXPECT_NE(r.find(BB + "\x05" + num(0) + id(dir.file("twice.h"))),
                  std::string::npos);
        EXPECT_NE(again.find("twice.h line 3 "), std::string::npos) << again;
      }
    }
  }
}
