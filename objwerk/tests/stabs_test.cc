// The stabs reader driven entry by entry, printed through the C-like
// printer.
#include "debug-test.h"
#include "stabs-internal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
  // The field order lets the tests write an entry as {type, desc, value, string}, the order in
  // which read() hands the fields to parse_stab.
  struct stab
  {
    int type;
    int desc;
    // Inside a function the value is an offset from its start, so an N_SLINE of 4 in a function at
    // 0x100 is listed at 0x104. For N_BINCL and N_EXCL it is the number that, with the header's
    // name, pairs the two.
    bfd_vma value;
    const char *string;
  };

  enum
  {
    N_GSYM = 0x20,
    N_FUN = 0x24,
    N_SLINE = 0x44,
    N_SO = 0x64,
    N_LSYM = 0x80,
    N_BINCL = 0x82,
    N_EINCL = 0xa2,
    N_LBRAC = 0xc0,
    N_EXCL = 0xc2,
    N_RBRAC = 0xe0
  };

  // What one run of the reader gives. The listing is printed after a refused entry too, so ok has
  // to be checked to know whether it covers the whole input.
  struct result
  {
    bool ok;
    std::string listing;
    std::string err;
  };

  /// Reads `stabs` as one section's entries and prints the model.
  result read(const std::vector<stab> &stabs)
  {
    // A new handle for each call keeps the type numbers and names of one case out of the next.
    void *dh = debug_init();
    // No object file and no symbols stand behind the entries; the global variables in these tests
    // are listed at address 0x0.
    void *sh = start_stab(dh, NULL, true, NULL, 0);
    result r;
    // The capture covers parsing and finishing. It has to be ended on every path, which is why a
    // refused entry leaves the loop with break instead of returning.
    testing::internal::CaptureStderr();
    r.ok = true;
    for (const stab &s : stabs)
      if (!parse_stab(dh, sh, s.type, s.desc, s.value, s.string))
      {
        r.ok = false;
        break;
      }
    // Finishing is tried only when every entry was accepted, so after a failure err holds nothing
    // from finish_stab.
    if (r.ok)
      r.ok = finish_stab(dh, sh);
    r.err = testing::internal::GetCapturedStderr();
    r.listing = debug_test::print(dh);
    return r;
  }

  // Each string is read after a definition of int as type 1, so that a case can refer to it:
  // "ar1;0;9;1" is an array of type 1 with the index range 0 to 9, printed as int a[10]. Bounds
  // with a leading 0 are octal. The negative number in "s:t13=-8" names a predefined type, whose
  // own typedef is printed first.
  TEST(StabsReader, TypeStrings)
  {
    struct
    {
      const char *string;
      // The text left once the unit line and the leading int typedef are removed from the listing.
      const char *printed;
    } cases[] = {
      {"int:t1=r1;-2147483648;2147483647;", "typedef int32 int;\n"},
      {"char:t2=r2;0;127;", "typedef int8 char;\n"},
      {"float:t3=r1;4;0;", "typedef float float;\n"},
      {"void:t4=4", "typedef void void;\n"},
      {"uc:t5=r5;0;255;", "typedef uint8 uc;\n"},
      {"long long int:t6=r1;01000000000000000000000;0777777777777777777777;",
       "typedef int64 long long int;\n"},
      {"long long unsigned int:t7=r1;0;01777777777777777777777;",
       "typedef uint64 long long unsigned int;\n"},
      {"b:t8=bu1;0;8;", "typedef uint8 b;\n"},
      {"e:T9=eA:0,B:5,C:6,;", "enum e { A, B = 5, C };\n"},
      {"a:t10=ar1;0;9;1", "typedef int a[10];\n"},
      {"p:t11=*12=f1", "typedef int (*p) (/* unknown */);\n"},
      {"x:c=e1,3", "const int x = 3;\n"},
      {"y:c=i7", "const int y = 7;\n"},
      {"s:t13=-8", "typedef uint32 unsigned int;\ntypedef unsigned int s;\n"},
    };
    for (const auto &c : cases)
    {
      std::vector<stab> stabs = {{N_SO, 0, 0, "t.c"},
                                 {N_LSYM, 0, 0, "int:t1=r1;-2147483648;2147483647;"},
                                 {N_LSYM, 0, 0, c.string}};
      result r = read(stabs);
      EXPECT_TRUE(r.ok) << c.string << r.err;
      std::string listing = r.listing;
      // The int typedef comes first (except where it is the case itself).
      std::string first = "t.c:\ntypedef int32 int;\n";
      // Stops the test on a mismatch, as erasing a prefix that is not there would garble the text
      // compared below.
      ASSERT_EQ(listing.compare(0, first.size(), first), 0) << listing;
      listing.erase(0, first.size());
      // In the int case the same definition is read twice and the prefix check has already
      // compared its text, so the expected line stands in for the rest.
      if (std::string(c.string).compare(0, 4, "int:") == 0)
        listing = "typedef int32 int;\n";
      EXPECT_EQ(listing, c.printed) << c.string;
    }
  }

  // The last entry of each list is the one refused, and as read() stops there, the whole of
  // standard error must be that single message. File number 7 is out of range because no N_BINCL
  // has added a file to the unit's own number 0.
  TEST(StabsReader, Errors)
  {
    struct
    {
      std::vector<stab> stabs;
      const char *err;
    } cases[] = {
      {{{N_SO, 0, 0, "t.c"}, {N_LSYM, 0, 0, "z:c=q"}}, "Bad stab: z:c=q\n"},
      {{{N_SO, 0, 0, "t.c"},
        {N_FUN, 0, 0, "f:F1=r1;-2147483648;2147483647;"},
        {N_RBRAC, 0, 4, ""}},
       "Too many N_RBRACs\n"},
      {{{N_SO, 0, 0, "t.c"}, {N_LBRAC, 0, 4, ""}},
       "N_LBRAC not within function\n"},
      {{{N_SO, 0, 0, "t.c"}, {N_LSYM, 0, 0, "big:t(0,16777216)=1"}},
       "Type index number 16777216 out of range\n"},
      {{{N_SO, 0, 0, "t.c"}, {N_LSYM, 0, 0, "q:t(7,1)"}},
       "Type file number 7 out of range\n"},
    };
    for (const auto &c : cases)
    {
      result r = read(c.stabs);
      EXPECT_FALSE(r.ok) << c.err;
      EXPECT_EQ(r.err, c.err);
    }
    // A warning only.
    result r = read({{N_SO, 0, 0, "t.c"}, {N_EXCL, 0, 7, "never.h"}});
    // An N_EXCL without an earlier N_BINCL of that name and value gives a message, but the entry
    // is accepted and reading goes on.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.err, "Warning: Undefined N_EXCL: never.h\n");
  }

  TEST(StabsReader, SelfReferringStructAndTags)
  {
    // The pointer type 2 is made from the cross reference "xsnode" before type 3 is defined, and
    // the later definition must fill in that same struct. Its field "next:2,64,64" has type 2, bit
    // position 64 and 64 bits. The tag "never" gets no definition and is printed as an empty
    // struct with id 0.
    result r = read(
      {{N_SO, 0, 0, "/src/"},
       {N_SO, 0, 0, "t.c"},
       {N_LSYM, 0, 0, "int:t1=r1;-2147483648;2147483647;"},
       {N_GSYM, 0, 0, "head:G2=*3=xsnode:"},
       {N_LSYM, 0, 0, "node:T3=s16value:1,0,32;next:2,64,64;;"},
       {N_GSYM, 0, 0, "u:G4=*5=xsnever:"},
       {N_SO, 0, 0x40, ""}});
    EXPECT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.listing, "/src/t.c:\n"
                         "typedef int32 int;\n"
                         "struct node /* id 1 */ *head /* 0x0 */;\n"
                         "struct node { /* size 16 id 1 */\n"
                         "  int value; /* bitsize 32, bitpos 0 */\n"
                         "  struct node /* id 1 */ *next; /* bitsize 64, bitpos 64 */\n"
                         "};\n"
                         "struct never /* id 0 */ *u /* 0x0 */;\n"
                         "struct never { /* id 0 */\n"
                         "};\n");
  }

  // The files are numbered as they come: m.c is 0, the N_BINCL makes h.h number 1, and the N_EXCL
  // with the same name and value 9 makes number 2, so (2,20) and (1,20) are one type.
  TEST(StabsReader, IncludeFilesShareTypes)
  {
    // (1,20) lives in the second block of file number 1; an N_EXCL of the
    // same header takes over its types.
    result r = read({{N_SO, 0, 0, "m.c"},
                     {N_BINCL, 0, 9, "h.h"},
                     {N_LSYM, 0, 0, "hint:t(1,20)=r(1,20);-2147483648;2147483647;"},
                     {N_EINCL, 0, 0, ""},
                     {N_EXCL, 0, 9, "h.h"},
                     {N_GSYM, 0, 0, "v:G(2,20)"},
                     {N_GSYM, 0, 0, "w:G(1,20)"}});
    EXPECT_TRUE(r.ok) << r.err;
    // v and w belong to m.c again, whose names come before h.h's.
    EXPECT_EQ(r.listing, "m.c:\n"
                         "int32 v /* 0x0 */;\n"
                         "int32 w /* 0x0 */;\n"
                         " h.h:\n"
                         "typedef int32 hint;\n");
  }

  TEST(StabsReader, FunctionsBlocksAndPendingVariables)
  {
    result r = read({{N_SO, 0, 0, "f.c"},
                     {N_LSYM, 0, 0, "int:t1=r1;-2147483648;2147483647;"},
                     {N_FUN, 0, 0x100, "main:F1"},
                     {N_LSYM, 0, 0, "argc:p1"},
                     {N_SLINE, 3, 4, ""},
                     {N_LSYM, 0, (bfd_vma)-4, "a:1"},
                     {N_LSYM, 0, (bfd_vma)-8, "b:1"},
                     {N_LBRAC, 0, 0, ""},
                     {N_RBRAC, 0, 0x10, ""},
                     {N_FUN, 0, 0x20, ""}});
    // The addresses add up from the function's 0x100: the line at 0x104, the block's end at 0x110,
    // and the end at 0x120 from the closing N_FUN with an empty string, whose value is the size
    // 0x20. The variables a and b come before the N_LBRAC but belong to the block it opens.
    EXPECT_TRUE(r.ok) << r.err;
    // Pending variables are recorded in reverse order at the block.
    EXPECT_EQ(r.listing, "f.c:\n"
                         "typedef int32 int;\n"
                         "int main (int argc /* 0x0 */)\n"
                         "{ /* 0x100 */\n"
                         "  { /* 0x100 */\n"
                         "    int b /* 0xfffffffffffffff8 */;\n"
                         "    int a /* 0xfffffffffffffffc */;\n"
                         "    /* file f.c line 3 addr 0x104 */\n"
                         "  } /* 0x110 */\n"
                         "} /* 0x120 */\n");
  }

  TEST(StabsReader, StubMethods)
  {
    // Method types without argument types: old-style argument strings get
    // their physical names built; "_Z" names are split by the demangler.
    result r = read(
      {{N_SO, 0, 0, "s.cc"},
       {N_LSYM, 0, 0, "int:t1=r1;-2147483648;2147483647;"},
       {N_LSYM, 0, 0, "char:t2=r2;0;127;"},
       {N_LSYM, 0, 0,
        "A:Tt3=s4x:1,0,32;get::4=##1;:i;2A.;set::5=##1;:PCcR1AA2_ie;2B.;"
        "put::6=##1;:_ZN1A3putEPKcRS_;2A.;;"}});
    EXPECT_TRUE(r.ok) << r.err;
    // The first two physical names are built from method name, class and arguments: get, "__",
    // "1A" and "i" give get__1Ai, with a C before the class for the const method. In the arguments
    // of set, "A2_i" has the upper bound 2 and so is int [3], and the final e is the ellipsis.
    EXPECT_EQ(r.err, "");
    for (const char *line :
         {"  int class A /* id 1 */::get (int) /* get__1Ai  */;\n",
          "  int class A /* id 1 */::set (char const *, class A /* id 1 */ &, "
          "int [3], ...) const /* set__C1APCcR1AA2_ie  */;\n",
          "  int class A /* id 1 */::put (int8 const *, class A /* id 1 */ &) "
          "/* _ZN1A3putEPKcRS_  */;\n"})
      EXPECT_NE(r.listing.find(line), std::string::npos) << line << r.listing;
  }

  TEST(StabsReader, StubArgumentErrors)
  {
    void *dh = debug_init();
    debug_set_filename(dh, "t.cc");
    // A finder that knows no tag; the argument strings used below name no class, so none is
    // needed.
    struct no_tags : stabs_tag_finder
    {
      debug_type find(const char *, int, enum debug_type_kind) override
      {
        return NULL;
      }
    } tags;
    debug_type cls = debug_make_struct_type(dh, true, 4, NULL);
    debug_type i32 = debug_make_int_type(dh, 4, false);
    struct
    {
      // A NULL physname marks a case that must fail. In the first case the operator's "+" becomes
      // "pl", followed by the class as "1C" and the argument "i".
      const char *field, *args, *err, *physname;
    } cases[] = {
      {"op$+", "i", "", "op$pl__1Ci"},
      {"op$bogus", "i", "No mangling for \"op$bogus\"\n", NULL},
      {"f", "_", "bad mangled name `1C_'\n", NULL},
      {"g", "_Z1g", "Demangled name is not a function\n", NULL},
      {"h", "Z", "bad mangled name `Z'\n", NULL},
    };
    for (const auto &c : cases)
    {
      // Passed by address: it goes in as the argument string and comes back as the physical name.
      const char *physname = c.args;
      testing::internal::CaptureStderr();
      debug_type t = stab_argtypes(dh, &tags, cls, c.field, "C", i32, c.args,
                                   false, false, &physname);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.field;
      EXPECT_EQ(t != NULL, c.physname != NULL) << c.field;
      if (c.physname != NULL)
        EXPECT_STREQ(physname, c.physname);
    }
  }
}
