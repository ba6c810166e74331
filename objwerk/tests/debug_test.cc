// The debug-information model: builder cases, the walk seen through a
// recording writer, and the C-like and tags printers on built models.
#include "debug-test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
  typedef std::vector<std::string> calls_t;

  // The walk hands its opaque pointer to each callback unchanged; here it is the calls_t that walk
  // passed in.
  calls_t *rec(void *p) { return static_cast<calls_t *>(p); }
  // A std::string must not be built from a null pointer, and the model passes null for absent
  // names, so null gets a visible text of its own.
  std::string s(const char *t) { return t != NULL ? t : "(null)"; }
  // Booleans and enumeration values convert as well, which is why flags appear as 0 or 1 and a
  // type kind as a number in the expected calls.
  std::string n(unsigned long long v) { return std::to_string(v); }
  // The result is the callback's own answer to the walk, so this always reports success. The
  // callbacks in recording_fns stand in the order of the fields of debug_write_fns and must keep
  // it. Some leave arguments out, such as the bounds of range_type or the visibility of
  // struct_field, so an expected list says nothing about those.
  bool add(void *p, const std::string &line)
  {
    rec(p)->push_back(line);
    return true;
  }

  // Every callback records its name and arguments.
  const debug_write_fns recording_fns = {
    [](void *p, const char *f) { return add(p, "start_compilation_unit " + s(f)); },
    [](void *p, const char *f) { return add(p, "start_source " + s(f)); },
    [](void *p) { return add(p, "empty_type"); },
    [](void *p) { return add(p, "void_type"); },
    [](void *p, unsigned sz, bool u) { return add(p, "int_type " + n(sz) + " " + n(u)); },
    [](void *p, unsigned sz) { return add(p, "float_type " + n(sz)); },
    [](void *p, unsigned sz) { return add(p, "complex_type " + n(sz)); },
    [](void *p, unsigned sz) { return add(p, "bool_type " + n(sz)); },
    [](void *p, const char *t, const char **, bfd_signed_vma *) { return add(p, "enum_type " + s(t)); },
    [](void *p) { return add(p, "pointer_type"); },
    [](void *p, int c, bool v) { return add(p, "function_type " + std::to_string(c) + " " + n(v)); },
    [](void *p) { return add(p, "reference_type"); },
    [](void *p, bfd_signed_vma, bfd_signed_vma) { return add(p, "range_type"); },
    [](void *p, bfd_signed_vma l, bfd_signed_vma u, bool) { return add(p, "array_type " + std::to_string(l) + " " + std::to_string(u)); },
    [](void *p, bool) { return add(p, "set_type"); },
    [](void *p) { return add(p, "offset_type"); },
    [](void *p, bool d, int c, bool) { return add(p, "method_type " + n(d) + " " + std::to_string(c)); },
    [](void *p) { return add(p, "const_type"); },
    [](void *p) { return add(p, "volatile_type"); },
    [](void *p, const char *t, unsigned id, bool st, unsigned sz) { return add(p, "start_struct_type " + s(t) + " " + n(id) + " " + n(st) + " " + n(sz)); },
    [](void *p, const char *nm, bfd_vma bp, bfd_vma bs, debug_visibility) { return add(p, "struct_field " + s(nm) + " " + n(bp) + " " + n(bs)); },
    [](void *p) { return add(p, "end_struct_type"); },
    [](void *p, const char *t, unsigned id, bool, unsigned, bool v, bool o) { return add(p, "start_class_type " + s(t) + " " + n(id) + " " + n(v) + " " + n(o)); },
    [](void *p, const char *nm, const char *, debug_visibility) { return add(p, "class_static_member " + s(nm)); },
    [](void *p, bfd_vma, bool, debug_visibility) { return add(p, "class_baseclass"); },
    [](void *p, const char *nm) { return add(p, "class_start_method " + s(nm)); },
    [](void *p, const char *ph, debug_visibility, bool, bool, bfd_vma, bool c) { return add(p, "class_method_variant " + s(ph) + " " + n(c)); },
    [](void *p, const char *ph, debug_visibility, bool, bool) { return add(p, "class_static_method_variant " + s(ph)); },
    [](void *p) { return add(p, "class_end_method"); },
    [](void *p) { return add(p, "end_class_type"); },
    [](void *p, const char *nm) { return add(p, "typedef_type " + s(nm)); },
    [](void *p, const char *nm, unsigned id, debug_type_kind k) { return add(p, "tag_type " + s(nm) + " " + n(id) + " " + n(k)); },
    [](void *p, const char *nm) { return add(p, "typdef " + s(nm)); },
    [](void *p, const char *nm) { return add(p, "tag " + s(nm)); },
    [](void *p, const char *nm, bfd_vma) { return add(p, "int_constant " + s(nm)); },
    [](void *p, const char *nm, double) { return add(p, "float_constant " + s(nm)); },
    [](void *p, const char *nm, bfd_vma) { return add(p, "typed_constant " + s(nm)); },
    [](void *p, const char *nm, debug_var_kind, bfd_vma) { return add(p, "variable " + s(nm)); },
    [](void *p, const char *nm, bool g) { return add(p, "start_function " + s(nm) + " " + n(g)); },
    [](void *p, const char *nm, debug_parm_kind, bfd_vma) { return add(p, "function_parameter " + s(nm)); },
    [](void *p, bfd_vma a) { return add(p, "start_block " + n(a)); },
    [](void *p, bfd_vma a) { return add(p, "end_block " + n(a)); },
    [](void *p) { return add(p, "end_function"); },
    [](void *p, const char *f, unsigned long l, bfd_vma a) { return add(p, "lineno " + s(f) + " " + n(l) + " " + n(a)); },
  };

  calls_t walk(void *h)
  {
    // The list starts empty on each call, so two walks of one model can be compared one after the
    // other.
    calls_t calls;
    EXPECT_TRUE(debug_write(h, &recording_fns, &calls));
    return calls;
  }

  /// struct s { int32 a; struct s *next; } tagged s, size 8.
  debug_type self_referring_struct(void *h, const char *tag = "s")
  {
    // The three value-initialised entries leave the last one null, which ends the list. The array
    // comes from the heap because the struct type goes on using it after this function returns.
    debug_field *fields = new debug_field[3]();
    // The struct has to exist before its fields, since next points to the tagged type. The fields
    // are stored into the array afterwards, which works because the type refers to this same
    // array.
    debug_type st = debug_make_struct_type(h, true, 8, fields);
    debug_type tagged = debug_tag_type(h, tag, st);
    fields[0] = debug_make_field(h, "a", debug_make_int_type(h, 4, false), 0,
                                 0, DEBUG_VISIBILITY_PUBLIC);
    // Positions are in bits, so the pointer after a 4-byte int is at 32. The bit size of 0 makes
    // the listing leave out a width.
    fields[1] = debug_make_field(h, "next",
                                 debug_make_pointer_type(h, tagged), 32, 0,
                                 DEBUG_VISIBILITY_PUBLIC);
    return tagged;
  }

  using debug_test::print;

  TEST(DebugBuilder, Cases)
  {
    void *h = debug_init();
    // The messages themselves, one operation at a time.
    struct
    {
      const char *message;
      // The lambdas capture nothing, so they convert to plain function pointers. Those that call a
      // function returning a type compare it with NULL, so false means failure throughout the
      // table.
      bool (*op)(void *);
    } messages[] = {
      {"debug_start_source: no debug_set_filename call\n",
       [](void *h) { return debug_start_source(h, "x.c"); }},
      {"debug_record_line: no current unit\n",
       [](void *h) { return debug_record_line(h, 1, 0); }},
      {"debug_name_type: no current file\n",
       [](void *h) {
         return debug_name_type(h, "t", debug_make_void_type(h)) != NULL;
       }},
      {"debug_find_named_type: no current compilation unit\n",
       [](void *h) { return debug_find_named_type(h, "t") != NULL; }},
      {"debug_make_undefined_type: unsupported kind\n",
       [](void *h) {
         return debug_make_undefined_tagged_type(h, "p", DEBUG_KIND_POINTER)
                != NULL;
       }},
      {"debug_start_block: no current block\n",
       [](void *h) { return debug_start_block(h, 0); }},
      {"debug_record_label: not implemented\n",
       [](void *h) {
         return debug_record_label(h, "l", debug_make_void_type(h), 0);
       }},
    };
    for (const auto &m : messages)
    {
      // A new model for each case keeps a unit or function set up by one operation from hiding the
      // missing state in the next.
      void *fresh = debug_init();
      testing::internal::CaptureStderr();
      EXPECT_FALSE(m.op(fresh)) << m.message;
      EXPECT_EQ(testing::internal::GetCapturedStderr(), m.message);
    }

    // Blocks and functions.
    void *b = debug_init();
    ASSERT_TRUE(debug_set_filename(b, "a.c"));
    debug_type i32 = debug_make_int_type(b, 4, false);
    ASSERT_TRUE(debug_record_function(b, "f", i32, true, 0x10));
    // This opens a block inside the function's own top level block, so debug_end_function has to
    // refuse until it is closed.
    ASSERT_TRUE(debug_start_block(b, 0x14));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(debug_end_function(b, 0x30));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "debug_end_function: some blocks were not closed\n");
    // The function stays open.
    EXPECT_TRUE(debug_end_block(b, 0x20));
    testing::internal::CaptureStderr();
    // What remains is the top level block, which belongs to debug_end_function, not
    // debug_end_block.
    EXPECT_FALSE(debug_end_block(b, 0x20));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "debug_end_block: attempt to close top level block\n");
    EXPECT_TRUE(debug_end_function(b, 0x30));
    testing::internal::CaptureStderr();
    // The successful call before left no function open, so the same call now fails with another
    // message.
    EXPECT_FALSE(debug_end_function(b, 0x30));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "debug_end_function: no current function\n");

    // Pointer types are cached; tags re-tagged with their own name.
    EXPECT_EQ(debug_make_pointer_type(b, i32), debug_make_pointer_type(b, i32));
    // The false argument asks for a union, as the kind checked below confirms.
    debug_type t = debug_tag_type(b, "u", debug_make_struct_type(b, false, 4, NULL));
    // Tagging again with the same name returns the same type; a different name, as in the next
    // call, is refused with null.
    EXPECT_EQ(debug_tag_type(b, "u", t), t);
    testing::internal::CaptureStderr();
    EXPECT_EQ(debug_tag_type(b, "v", t), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "debug_tag_type: extra tag attempted\n");
    // DEBUG_KIND_ILLEGAL asks for no particular kind here, and the lookup finds the union by its
    // tag.
    EXPECT_EQ(debug_find_tagged_type(b, "u", DEBUG_KIND_ILLEGAL), t);
    EXPECT_EQ(debug_get_type_kind(b, t), DEBUG_KIND_UNION);
    EXPECT_EQ(debug_get_type_size(b, t), 4u);
  }

  TEST(DebugBuilder, LineChunks)
  {
    // A, B, A: three chunks, written in recording order; eleven records of
    // one file are all kept.
    void *h = debug_init();
    debug_set_filename(h, "a.c");
    debug_record_line(h, 1, 0x10);
    debug_start_source(h, "b.h");
    debug_record_line(h, 2, 0x20);
    debug_start_source(h, "a.c");
    debug_record_line(h, 3, 0x30);
    for (int i = 0; i < 11; i++)
      debug_record_line(h, 10 + i, 0x40 + i);
    calls_t calls = walk(h);
    // The unit's own file gets no start_source call, even after the return to it, and b.h is
    // announced before the first line record. Addresses are recorded in decimal, so 0x10 reads 16.
    calls_t expected = {"start_compilation_unit a.c", "start_source b.h",
                        "lineno a.c 1 16", "lineno b.h 2 32",
                        "lineno a.c 3 48"};
    for (int i = 0; i < 11; i++)
      expected.push_back("lineno a.c " + n(10 + i) + " " + n(0x40 + i));
    EXPECT_EQ(calls, expected);
  }

  TEST(DebugWalk, SelfReferringStruct)
  {
    void *h = debug_init();
    debug_set_filename(h, "a.c");
    self_referring_struct(h);
    // The calls work like a stack: a type is written before the field or pointer that uses it.
    // Inside the body the struct refers to itself through tag_type with the id 1, which is what
    // ends the recursion. No variable uses the struct; being tagged is enough to have it written.
    calls_t expected = {"start_compilation_unit a.c",
                        "start_struct_type s 1 1 8",
                        "int_type 4 0",
                        "struct_field a 0 0",
                        "tag_type s 1 7",
                        "pointer_type",
                        "struct_field next 32 0",
                        "end_struct_type",
                        "tag s"};
    EXPECT_EQ(walk(h), expected);
    // A second walk numbers above the first.
    expected[1] = "start_struct_type s 2 1 8";
    expected[4] = "tag_type s 2 7";
    EXPECT_EQ(walk(h), expected);
  }

  TEST(DebugWalk, TypedefUsedBeforeDefinition)
  {
    void *h = debug_init();
    debug_set_filename(h, "a.c");
    debug_type u = debug_make_int_type(h, 4, true);
    // The named type is made (and its name added) after the variable.
    debug_type *slot = new debug_type(NULL);
    debug_record_variable(h, "v", debug_make_indirect_type(h, slot, "uint"),
                          DEBUG_GLOBAL, 0);
    *slot = debug_name_type(h, "uint", u);
    debug_record_variable(h, "w", *slot, DEBUG_GLOBAL, 4);
    // Variables and the typedef come out in the order in which they were recorded, with v ahead of
    // the name its type later got.
    calls_t expected = {"start_compilation_unit a.c",
                        "int_type 4 1",
                        "variable v",
                        "int_type 4 1",
                        "typdef uint",
                        "typedef_type uint",
                        "variable w"};
    // v's type is written in full; after the typedef's own definition
    // later references name it.
    calls_t calls = walk(h);
    EXPECT_EQ(calls, expected);
  }

  TEST(DebugWalk, EqualRecursiveStructsShareAnId)
  {
    // Two units define structurally equal self-referring structs with one
    // tag: the comparison ends on the pair under comparison and both
    // bodies are written under one id.
    void *h = debug_init();
    debug_set_filename(h, "a.c");
    self_referring_struct(h);
    // Setting a file name again starts another unit, so the second struct is a separate definition
    // with the same tag.
    debug_set_filename(h, "b.c");
    self_referring_struct(h);
    debug_set_filename(h, "c.c");
    // The third struct has the same tag and size but a single field named b, so it must not be
    // taken for equal and gets the id 2. The second array entry stays null to end the list.
    debug_field *f = new debug_field[2]();
    f[0] = debug_make_field(h, "b", debug_make_int_type(h, 4, false), 0, 0,
                            DEBUG_VISIBILITY_PUBLIC);
    debug_tag_type(h, "s", debug_make_struct_type(h, true, 8, f));
    calls_t starts;
    for (const std::string &c : walk(h))
      if (c.compare(0, 17, "start_struct_type") == 0)
        starts.push_back(c);
    EXPECT_EQ(starts, (calls_t{"start_struct_type s 1 1 8",
                               "start_struct_type s 1 1 8",
                               "start_struct_type s 2 1 8"}));
  }

  TEST(DebugWalk, CircularChains)
  {
    void *h = debug_init();
    debug_set_filename(h, "a.c");
    // Two indirect types whose slots point at each other, and a named
    // type that comes back to itself.
    debug_type *s1 = new debug_type(NULL), *s2 = new debug_type(NULL);
    debug_type i1 = debug_make_indirect_type(h, s1, "loop");
    debug_type i2 = debug_make_indirect_type(h, s2, "loop");
    *s1 = i2;
    *s2 = i1;
    debug_type *s3 = new debug_type(NULL);
    // The name is given while the slot is still null; storing the named type in that slot then
    // closes the circle through the name.
    debug_type named = debug_name_type(h, "n", debug_make_indirect_type(h, s3, NULL));
    *s3 = named;
    testing::internal::CaptureStderr();
    // Resolving a type that never reaches a real one ends with the illegal kind and a message
    // naming the type it started from.
    EXPECT_EQ(debug_get_type_kind(h, named), DEBUG_KIND_ILLEGAL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "debug_get_real_type: circular debug information for n\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(debug_get_type_kind(h, i1), DEBUG_KIND_ILLEGAL);
    // The message is captured only to keep it out of the test's output; its text is not compared
    // for this unnamed start.
    testing::internal::GetCapturedStderr();
    // A walk over a variable of the looping type ends.
    debug_record_variable(h, "v", i1, DEBUG_GLOBAL, 0);
    calls_t calls = walk(h);
    // The variable is written after its type, so finding it last shows that the walk got past the
    // loop and finished the unit.
    EXPECT_EQ(calls.back(), "variable v");
  }

  TEST(DebugPrint, CLikeListing)
  {
    void *h = debug_init();
    debug_set_filename(h, "a.c");
    self_referring_struct(h);
    debug_type i32 = debug_make_int_type(h, 4, false);
    debug_record_function(h, "main", i32, true, 0x100);
    debug_record_parameter(h, "argc", i32, DEBUG_PARM_STACK, 8);
    // The line record lies inside the function, between 0x100 and 0x120, and so prints within its
    // braces.
    debug_record_line(h, 3, 0x104);
    debug_end_function(h, 0x120);
    // The C-like text is printed first and so gets the id 1. Walks over one model number upwards,
    // as SelfReferringStruct shows, so a walk before this one would change the ids expected here.
    // The tags text shows none.
    EXPECT_EQ(print(h, false), "a.c:\n"
                               "struct s { /* size 8 id 1 */\n"
                               "  int32 a; /* bitpos 0 */\n"
                               "  struct s /* id 1 */ *next; /* bitpos 32 */\n"
                               "};\n"
                               "int32 main (int32 argc /* 0x8 */)\n"
                               "{ /* 0x100 */\n"
                               "  /* file a.c line 3 addr 0x104 */\n"
                               "} /* 0x120 */\n");
    EXPECT_EQ(print(h, true),
              "!_TAG_FILE_FORMAT\t2\t/extended format/\n"
              "!_TAG_FILE_SORTED\t0\t/0=unsorted, 1=sorted/\n"
              "!_TAG_PROGRAM_AUTHOR\tThe Ostrel objwerk developers\t//\n"
              "!_TAG_PROGRAM_NAME\tbinview\t/From Ostrel objwerk/\n"
              "s\ta.c\t0;\"\tkind:s\n"
              "a\ta.c\t0;\"\tkind:m\ttype:int32\tstruct:s\taccess:public\n"
              "next\ta.c\t0;\"\tkind:m\ttype:struct s *|\tstruct:s\t"
              "access:public\n"
              "main\ta.c\t??;\"\tkind:f\ttype:int32 main(int32 argc)\n");
  }

  TEST(DebugPrint, TypeTexts)
  {
    void *h = debug_init();
    debug_set_filename(h, "t.c");
    debug_type i32 = debug_make_int_type(h, 4, false);
    debug_type chr = debug_make_int_type(h, 1, false);
    // The name int belongs to this new type alone. The variables below use i32 directly, so they
    // print as int32.
    debug_type idx = debug_name_type(h, "int", i32);
    // The argument list ends with a null entry, so this is one int32 parameter.
    debug_type *args = new debug_type[2]{i32, NULL};
    debug_record_variable(
      h, "fp",
      debug_make_pointer_type(h, debug_make_function_type(h, i32, args, false)),
      DEBUG_GLOBAL, 0);
    // An array of pointers needs no parentheses, "*a[10]", while the pointer to an array below
    // does, "(*p)[4]". The bounds 0 to 9 are inclusive and give 10 elements.
    debug_record_variable(
      h, "a",
      debug_make_array_type(h, debug_make_pointer_type(h, chr), idx, 0, 9,
                            false),
      DEBUG_GLOBAL, 0);
    debug_record_variable(
      h, "p",
      debug_make_pointer_type(
        h, debug_make_array_type(h, i32, idx, 0, 3, false)),
      DEBUG_GLOBAL, 0);
    // A lower bound other than 0 cannot be written as a plain count, so both bounds are shown, as
    // "[1:4]".
    debug_record_variable(h, "r",
                          debug_make_array_type(h, i32, idx, 1, 4, false),
                          DEBUG_STATIC, 0);
    // A null argument list means that the parameters are unknown and prints as such. The empty
    // list of va below, holding just the final null, is known to have none.
    debug_record_variable(h, "u",
                          debug_make_function_type(h, i32, NULL, false),
                          DEBUG_GLOBAL, 0);
    debug_type *none = new debug_type[1]{NULL};
    // With no named parameters and the variable-argument flag set, the list prints as "(...)".
    debug_record_variable(h, "va",
                          debug_make_function_type(h, i32, none, true),
                          DEBUG_REGISTER, 0x10);
    // The names end with a null and the values do not, so the count comes from the names. A value
    // is printed only where it breaks the sequence: c is 5 and not 1 + 1, while d is 6, which
    // follows from 5.
    const char **names = new const char *[5]{"a", "b", "c", "d", NULL};
    bfd_signed_vma *values = new bfd_signed_vma[4]{0, 1, 5, 6};
    debug_tag_type(h, "e", debug_make_enum_type(h, names, values));
    // The constant is passed as an unsigned bfd_vma but has to print as signed, "-3".
    debug_record_int_const(h, "k", (bfd_vma)-3);
    EXPECT_EQ(print(h, false),
              "t.c:\n"
              "typedef int32 int;\n"
              "int32 (*fp) (int32) /* 0x0 */;\n"
              "int8 *a[10] /* 0x0 */;\n"
              "int32 (*p)[4] /* 0x0 */;\n"
              "static int32 r[1:4] /* 0x0 */;\n"
              "int32 (u) (/* unknown */) /* 0x0 */;\n"
              "register int32 (va) (...) /* 0x10 */;\n"
              "enum e { a, b, c = 5, d };\n"
              "const int k = -3;\n");
  }
}
