// End-to-end tests of binview -g and -e on COFF objects: fixtures from the
// test COFF writer (debugging symbols no assembler writes) and objects from
// our clang for Windows triples.
#include "korvo-test-coff.h"
#include "objwerk-test.h"

// Clang tells of the address sanitizer through __has_feature only.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DEBUG_BINVIEW_ASAN 1
#endif
#endif
#ifndef DEBUG_BINVIEW_ASAN
// Zero says only that clang's feature test found nothing. GCC announces its sanitizer with
// __SANITIZE_ADDRESS__, which is why bv_limited tests that macro beside this one.
#define DEBUG_BINVIEW_ASAN 0
#endif

using namespace objwerk_test;
using namespace korvo::testing;

namespace
{
  // Storage classes and type words.
  enum : uint8_t
  {
    C_AUTO = 1,
    C_EXT = 2,
    C_STAT = 3,
    C_MOS = 8,
    C_ARG = 9,
    C_STRTAG = 10,
    C_TPDEF = 13,
    C_ENTAG = 15,
    C_MOE = 16,
    C_FIELD = 18,
    // Two symbols share each of these two classes: .bb and .eb are C_BLOCK, .bf and .ef are C_FCN.
    // The name alone tells the start from the end.
    C_BLOCK = 100,
    C_FCN = 101,
    C_EOS = 102,
    C_FILE = 103
  };
  enum : uint16_t
  {
    // The low four bits of a type word hold the base type and each pair of bits above them one
    // derivation, the outermost one lowest. FCN | T_INT is 0x24, a function returning int; (ARY <<
    // 2) | ARY | T_INT is 0xf4, an array of arrays of int.
    T_INT = 4,
    T_STRUCT = 8,
    T_ENUM = 10,
    T_UINT = 14,
    PTR = 0x10,
    FCN = 0x20,
    ARY = 0x30
  };

  // The fixtures pass section 1 for text, 2 for data, -1 for members, enumerators, parameters and
  // locals, which have no section address, and -2 for file, tag and typedef symbols.
  coff_test_symbol sym(const std::string &name, uint32_t value,
                       int16_t section, uint16_t type, uint8_t sclass,
                       std::vector<coff_aux_entry> aux = {})
  {
    coff_test_symbol s;
    s.name = name;
    s.value = value;
    s.section = section;
    s.type = type;
    s.storage_class = sclass;
    s.aux = aux;
    return s;
  }

  /// f.c: a pointer to a struct tag defined later, int a[2][3], the tag
  /// with a self-referring member, an enumeration, a function with a
  /// parameter, an inner block and lines, and a static after the file's
  /// last symbol (a "*globals*" unit).
  coff_test_object sample_object()
  {
    // Symbol indices count auxiliary entries too, so a symbol with one takes two slots: .file is
    // 0, head 2, a 4, s 6, e 13, _main 19 and count 31. Adding or removing a symbol before s
    // shifts the literal 6 that head uses.
    coff_test_object o;
    // The text is as long as _main's recorded size, 0x20; the data ends right after count, at 0x20
    // + 4.
    o.text.assign(0x20, 0x90);
    o.data.assign(0x24, 0);
    uint32_t file = o.add(sym(".file", 0, -2, 0, C_FILE, {coff_aux_file("f.c")}));
    // The tag s is not added yet, so its index has to be written as the number 6. The reader must
    // therefore cope with a reference to a tag it meets only later.
    o.add(sym("head", 0, 2, PTR | T_STRUCT, C_EXT, {coff_aux_tag(6, 8, 0)}));
    // The byte size 24 is 2 * 3 elements of 4 bytes, and the two dimensions match the two ARY
    // derivations in the type word.
    o.add(sym("a", 4, 2, (ARY << 2) | ARY | T_INT, C_EXT,
              {coff_aux_array(0, 24, {2, 3})}));
    // The end index starts as 0 because the slot after .eos is not known until the members are
    // added; patch_aux32 fills it in below.
    uint32_t s = o.add(sym("s", 0, -2, T_STRUCT, C_STRTAG, {coff_aux_tag(0, 8, 0)}));
    o.add(sym("a", 0, -1, T_INT, C_MOS));
    o.add(sym("next", 4, -1, PTR | T_STRUCT, C_MOS, {coff_aux_tag(s, 8, 0)}));
    o.add(sym(".eos", 8, -1, 0, C_EOS, {coff_aux_tag(s, 8, 0)}));
    // Bytes 12 to 15 of a tag's auxiliary entry hold its end index, the slot after the tag's .eos
    // entries. For s that is 13, where e begins.
    o.patch_aux32(s, 12, o.next_index());
    uint32_t e = o.add(sym("e", 0, -2, T_ENUM, C_ENTAG, {coff_aux_tag(0, 4, 0)}));
    o.add(sym("x", 0, -1, T_INT, C_MOE));
    // The value breaks the count that x started at 0, so the listing has to print "y = 5", while x
    // stands without a value.
    o.add(sym("y", 5, -1, T_INT, C_MOE));
    o.add(sym(".eos", 4, -1, 0, C_EOS, {coff_aux_tag(e, 4, 0)}));
    o.patch_aux32(e, 12, o.next_index());
    // The size 0x20 in the auxiliary entry gives the function's end in the listing, 0 + 0x20. The
    // .ef below lies at 0x18 to show that its address is not the one used.
    uint32_t main = o.add(sym("_main", 0, 1, FCN | T_INT, C_EXT,
                              {coff_aux_function(0, 0x20, 0, 0)}));
    o.add(sym(".bf", 0, 1, 0, C_FCN, {coff_aux_block(10, 0)}));
    o.add(sym("argc", 8, -1, T_INT, C_ARG));
    o.add(sym(".bb", 4, 1, 0, C_BLOCK, {coff_aux_block(11, 0)}));
    o.add(sym("local", 12, -1, T_INT, C_AUTO));
    o.add(sym(".eb", 0x10, 1, 0, C_BLOCK, {coff_aux_block(12, 0)}));
    o.add(sym(".ef", 0x18, 1, 0, C_FCN, {coff_aux_block(14, 0)}));
    // The file's value names the symbol after its last one.
    o.set_value(file, o.next_index());
    // This slot is 31, the value just stored in .file, so count falls outside f.c. Added before
    // set_value, it would be listed in f.c instead.
    o.add(sym("count", 0x20, 2, T_UINT, C_STAT));
    o.text_lines = {{main, 0}, {4, 2}, {0x10, 3}};
    return o;
  }

  class DebugBinview : public Utility
  {
  protected:
    run_result_t bv(const std::vector<std::string> &args)
    {
      return run("binview", args);
    }
    // binview OPTION FILE in an address space of 300 MB (unlimited under
    // the address sanitizer, whose reservations exceed any such limit).
    run_result_t bv_limited(const std::string &option, const std::string &file)
    {
#if defined(__SANITIZE_ADDRESS__) || DEBUG_BINVIEW_ASAN
      const char limit[] = "";
#else
      const char limit[] = "ulimit -v 300000; ";
#endif
      // The working directory is the test's own, so callers can pass a bare file name, as they do
      // with bv.
      korvo::testing::run_options_t options;
      options.cwd = dir.path();
      // The first argument after the script becomes $0, so the program's path needs no quoting
      // inside the script. With exec, binview replaces the shell, keeps its limit and returns its
      // own status. The option and file are pasted in unquoted and must be plain words.
      return korvo::testing::run_program(
        "/bin/sh",
        {"-c", std::string(limit) + "exec \"$0\" " + option + " " + file,
         korvo::testing::bin_path("binview")},
        "", options);
    }
    // The object lands in the test directory, so a test can then name it without a path. A failed
    // write is recorded but does not stop the test.
    std::string fixture(const std::string &name, coff_test_object o)
    {
      std::string path = dir.file(name);
      EXPECT_TRUE(o.write(path));
      return path;
    }
  };

  TEST_F(DebugBinview, CoffListing)
  {
    fixture("f.o", sample_object());
    run_result_t r = bv({"-g", "f.o"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // A basic type's typedef appears in the unit where the type is first used: int just before a,
    // unsigned int only under *globals*. Member positions are in bits, so next at byte 4 prints as
    // bitpos 32.
    EXPECT_EQ(r.out, "\nf.o:     file format pe-i386\n\n"
                     "f.c:\n"
                     "struct s /* id 1 */ *head /* 0x0 */;\n"
                     "typedef int32 int;\n"
                     "int a[2][3] /* 0x4 */;\n"
                     "struct s { /* size 8 id 1 */\n"
                     "  int a; /* bitpos 0 */\n"
                     "  struct s /* id 1 */ *next; /* bitpos 32 */\n"
                     "};\n"
                     "enum e { x, y = 5 };\n"
                     "int _main (int argc /* 0x8 */)\n"
                     "{ /* 0x0 */\n"
                     "  { /* 0x4 */\n"
                     "    int local /* 0xc */;\n"
                     "    /* file f.c line 11 addr 0x4 */\n"
                     "  } /* 0x10 */\n"
                     "  /* file f.c line 12 addr 0x10 */\n"
                     "} /* 0x20 */\n"
                     "*globals*:\n"
                     "typedef uint32 unsigned int;\n"
                     "static unsigned int count /* 0x20 */;\n");

    // Tags: no heading; the object library shows main without its
    // leading underscore, so its type text is the demangled name.
    r = bv({"-e", "f.o"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The bar in a type text marks where the name would stand: "int |[2][3]" is the listing's "int
    // a[2][3]". A static symbol such as count gets an empty "file:" field, and the parameter argc
    // gets no tag.
    EXPECT_EQ(r.out,
              "!_TAG_FILE_FORMAT\t2\t/extended format/\n"
              "!_TAG_FILE_SORTED\t0\t/0=unsorted, 1=sorted/\n"
              "!_TAG_PROGRAM_AUTHOR\tThe Ostrel objwerk developers\t//\n"
              "!_TAG_PROGRAM_NAME\tbinview\t/From Ostrel objwerk/\n"
              "head\tf.c\t0;\"\tkind:v\ttype:struct s *|\n"
              "int\tf.c\t0;\"\tkind:t\ttype:int32\n"
              "a\tf.c\t0;\"\tkind:v\ttype:int |[2][3]\n"
              "s\tf.c\t0;\"\tkind:s\n"
              "a\tf.c\t0;\"\tkind:m\ttype:int\tstruct:s\taccess:public\n"
              "next\tf.c\t0;\"\tkind:m\ttype:struct s *|\tstruct:s\t"
              "access:public\n"
              "e\tf.c\t0;\"\tkind:e\ttype:enum e { x, y = 5 }\n"
              "x\tf.c\t0;\"\tkind:g\tenum:e\tvalue:0\n"
              "y\tf.c\t0;\"\tkind:g\tenum:e\tvalue:5\n"
              "main\tf.c\t10;\"\tkind:f\ttype:int main\n"
              "local\tf.c\t0;\"\tkind:v\ttype:int\n"
              "unsigned int\t*globals*\t0;\"\tkind:t\ttype:uint32\n"
              "count\t*globals*\t0;\"\tkind:v\ttype:unsigned int\tfile:\n");
  }

  TEST_F(DebugBinview, CoffMembersAndArrays)
  {
    // Bit fields, a typedef of a struct tag, an array without dimension
    // and a function symbol whose .ef comes before its end.
    coff_test_object o;
    o.text.assign(0x40, 0x90);
    o.data.assign(0x10, 0);
    o.add(sym(".file", 0, -2, 0, C_FILE, {coff_aux_file("b.c")}));
    uint32_t t = o.add(sym("t", 0, -2, T_STRUCT, C_STRTAG,
                           {coff_aux_tag(0, 4, 0)}));
    // For a bit field the symbol's value is already a bit position, 5, and the size in the
    // auxiliary entry is a width in bits, 3. For C_MOS members such as hi the value is in bytes.
    o.add(sym("lo", 5, -1, T_UINT, C_FIELD, {coff_aux_tag(0, 3, 0)}));
    o.add(sym("hi", 0, -1, T_INT, C_MOS));
    o.add(sym(".eos", 4, -1, 0, C_EOS, {coff_aux_tag(t, 4, 0)}));
    o.patch_aux32(t, 12, o.next_index());
    // By now t is complete, so the typedef prints as a reference to it by tag and id rather than
    // repeating the body.
    o.add(sym("T", 0, -2, T_STRUCT, C_TPDEF, {coff_aux_tag(t, 4, 0)}));
    // A dimension of 0 means that none is known, so the listing shows "v[]" and not "v[0]".
    o.add(sym("v", 0, 2, ARY | T_INT, C_EXT, {coff_aux_array(0, 0, {0})}));
    o.add(sym("w", 4, 2, T_STRUCT, C_STAT, {coff_aux_tag(t, 4, 0)}));
    // The end printed for f is 0x20 + 0x20 = 0x40, from start and size, although .ef says 0x30.
    uint32_t f = o.add(sym("f", 0x20, 1, FCN | T_INT, C_STAT,
                           {coff_aux_function(0, 0x20, 0, 0)}));
    o.add(sym(".bf", 0x20, 1, 0, C_FCN, {coff_aux_block(7, 0)}));
    o.add(sym(".ef", 0x30, 1, 0, C_FCN, {coff_aux_block(9, 0)}));
    // The one entry names the function and gives no line of its own, so the body is listed without
    // line comments.
    o.text_lines = {{f, 0}};
    fixture("b.o", o);
    run_result_t r = bv({"-g", "b.o"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\nb.o:     file format pe-i386\n\n"
                     "b.c:\n"
                     "typedef uint32 unsigned int;\n"
                     "typedef int32 int;\n"
                     "struct t { /* size 4 id 1 */\n"
                     "  unsigned int lo; /* bitsize 3, bitpos 5 */\n"
                     "  int hi; /* bitpos 0 */\n"
                     "};\n"
                     "typedef struct t /* id 1 */ T;\n"
                     "int v[] /* 0x0 */;\n"
                     "static struct t /* id 1 */ w /* 0x4 */;\n"
                     "static int f ()\n"
                     "{ /* 0x20 */\n"
                     "} /* 0x40 */\n");
  }

  TEST_F(DebugBinview, CoffErrors)
  {
    // Where a message starts with a number, it is a slot in the symbol table. The .file symbol and
    // its auxiliary entry fill 0 and 1, so the next symbol is 2. The end index case reports 4, the
    // slot after the tag and its auxiliary entry.
    struct
    {
      const char *what;
      std::vector<coff_test_symbol> symbols;
      const char *message;
    } cases[] = {
      {".bf alone",
       {sym(".file", 0, -2, 0, C_FILE, {coff_aux_file("c.c")}),
        sym(".bf", 0, 1, 0, C_FCN, {coff_aux_block(1, 0)})},
       "binview: 2: .bf without preceding function\n"},
      {".ef alone",
       {sym(".file", 0, -2, 0, C_FILE, {coff_aux_file("c.c")}),
        sym(".ef", 0, 1, 0, C_FCN, {coff_aux_block(1, 0)})},
       "binview: 2: unexpected .ef\n\n"},
      {"tag index outside the table",
       {sym(".file", 0, -2, 0, C_FILE, {coff_aux_file("c.c")}),
        sym("p", 0, 2, PTR | T_STRUCT, C_EXT, {coff_aux_tag(4000, 8, 0)})},
       "binview: 2: symbol index 4000 out of range\n"},
      {"end index outside the table",
       {sym(".file", 0, -2, 0, C_FILE, {coff_aux_file("c.c")}),
        sym("s", 0, -2, T_STRUCT, C_STRTAG, {coff_aux_tag(0, 8, 900)})},
       "binview: 4: end index 900 out of range\n"},
      {"a named basic type before any file",
       {sym("n", 0, 2, T_INT, C_EXT)},
       "debug_name_type: no current file\n"},
    };
    for (const auto &c : cases)
    {
      coff_test_object o;
      // Section 2 needs some contents, since p and n are placed at its start.
      o.data.assign(8, 0);
      for (const coff_test_symbol &s : c.symbols)
        o.add(s);
      fixture("c.o", o);
      run_result_t r = bv({"-g", "c.o"});
      EXPECT_EQ(r.err, c.message) << c.what;
      // The heading comes out before the symbols are read; after an error nothing of the listing
      // may follow it, not even the name of the unit c.c.
      EXPECT_EQ(r.out, "\nc.o:     file format pe-i386\n\n") << c.what;
    }
  }

  TEST_F(DebugBinview, ClangWindowsObjects)
  {
    // Our assembler writes storage classes and type words of .def
    // symbols; it puts the file symbol last.
    const char source[] = "\t.file \"w.c\"\n"
                          "\t.text\n"
                          "\t.def\tfn;\t.scl\t2;\t.type\t32;\t.endef\n"
                          "\t.globl fn\n"
                          "fn:\n\tret\n"
                          "\t.data\n"
                          "\t.def\tcounter;\t.scl\t2;\t.type\t4;\t.endef\n"
                          "\t.globl counter\n"
                          "counter:\n\t.long 0\n";
    // The type word 32 is FCN over base type 0, so no basic type has to be named. In the other
    // source counter has type 4, T_INT, and naming int needs a current file.
    const char functions_only[] = "\t.file \"v.c\"\n"
                                  "\t.text\n"
                                  "\t.def\tfn;\t.scl\t2;\t.type\t32;\t.endef\n"
                                  "\t.globl fn\n"
                                  "fn:\n\tret\n";
    std::string clang = korvo::testing::bin_path("clang");
    // Skipping must come before the loop, which can build nothing without the compiler.
    if (!file_exists(clang))
      GTEST_SKIP() << "clang is not part of this build";
    for (const char *triple : {"x86_64-pc-windows-msvc", "i686-pc-windows-msvc"})
    {
      // The first letter is enough to tell the two triples apart: 'x' is the 64-bit one.
      std::string format = triple[0] == 'x' ? "pe-x86-64" : "pe-i386";
      dir.write("w.s", source);
      dir.write("v.s", functions_only);
      for (const char *name : {"w", "v"})
      {
        run_result_t c = korvo::testing::run_program(
          clang, {std::string("--target=") + triple, "-c",
                  dir.file(std::string(name) + ".s"), "-o",
                  dir.file(std::string(name) + ".o")});
        // An assertion, because without the object the checks below would fail for a misleading
        // reason.
        ASSERT_EQ(c.status, 0) << c.err;
      }
      // counter (an int) comes before any file symbol.
      run_result_t r = bv({"-g", "w.o"});
      // The status stays 0 even though a message goes to stderr and no unit is listed.
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "debug_name_type: no current file\n") << triple;
      EXPECT_EQ(r.out, "\nw.o:     file format " + format + "\n\n");
      // A function symbol without .bf records nothing; the file symbol
      // starts the unit.
      r = bv({"-g", "v.o"});
      EXPECT_EQ(r.err, "") << triple;
      EXPECT_EQ(r.out, "\nv.o:     file format " + format + "\n\nv.c:\n");
      r = bv({"-e", "v.o"});
      // Cutting from the last header line to the end of the output proves that no tag follows it.
      // Were the header absent, substr would throw, so that cannot pass unnoticed.
      EXPECT_EQ(r.out.substr(r.out.rfind("!_TAG_PROGRAM_NAME")),
                "!_TAG_PROGRAM_NAME\tbinview\t/From Ostrel objwerk/\n");
    }
  }

  // ---------------------------------------------------------------- stabs

  TEST_F(DebugBinview, HandWrittenStabs)
  {
    const char text[] =
      "\t.stabs \"/src/\",100,0,0,0\n"
      "\t.stabs \"h.c\",100,0,0,0\n"
      "\t.stabs \"gcc2_compiled.\",60,0,0,0\n"
      "\t.stabs \"int:t(0,1)=r(0,1);-2147483648;2147483647;\",128,0,0,0\n"
      "\t.stabs \"pt:T(0,2)=s8x:(0,1),0,32;y:(0,1),32,32;;\",128,0,0,0\n"
      "\t.stabs \"origin:G(0,2)\",32,0,0,0\n"
      "\t.stabs \"f:F(0,1)\",36,0,0,0x40\n"
      "\t.stabs \"p:p(0,3)=*(0,2)\",160,0,0,8\n"
      "\t.stabn 68,0,5,0\n"
      "\t.stabs \"n:(0,1)\",128,0,0,-4\n"
      "\t.stabn 192,0,0,0\n"
      "\t.stabn 68,0,6,4\n"
      "\t.stabn 224,0,0,12\n"
      "\t.stabs \"\",36,0,0,16\n"
      "\t.stabs \"\",100,0,0,0\n";
    // Both word sizes must give the same listing. In particular n's value of -4 stays the 32-bit
    // 0xfffffffc and is not widened for the 64-bit object.
    for (const char *flag : {"-m64", "-m32"})
    {
      assemble("h", text, {flag});
      run_result_t r = bv({"-g", "h.o"});
      EXPECT_EQ(r.status, 0) << r.err;
      std::string format = flag[2] == '6' ? "elf64-x86-64" : "elf32-i386";
      EXPECT_EQ(r.out, "\nh.o:     file format " + format + "\n\n"
                       "/src/h.c:\n"
                       "typedef int32 int;\n"
                       "struct pt { /* size 8 id 1 */\n"
                       "  int x; /* bitsize 32, bitpos 0 */\n"
                       "  int y; /* bitsize 32, bitpos 32 */\n"
                       "};\n"
                       "struct pt /* id 1 */ origin /* 0x0 */;\n"
                       "int f (struct pt /* id 1 */ *p /* 0x8 */)\n"
                       "{ /* 0x40 */\n"
                       "  { /* 0x40 */\n"
                       "    int n /* 0xfffffffc */;\n"
                       "    /* file /src/h.c line 5 addr 0x40 */\n"
                       "    /* file /src/h.c line 6 addr 0x44 */\n"
                       "  } /* 0x4c */\n"
                       "} /* 0x50 */\n")
        << flag;
      r = bv({"-e", "h.o"});
      EXPECT_NE(r.out.find("pt\t/src/h.c\t0;\"\tkind:s\n"
                           "x\t/src/h.c\t0;\"\tkind:m\ttype:int\tstruct:pt\t"
                           "access:public\n"),
                std::string::npos)
        << r.out;
      // The leading newline ties the match to the start of a line, so a longer name that ends in f
      // cannot satisfy it.
      EXPECT_NE(r.out.find("\nf\t/src/h.c\t"), std::string::npos) << r.out;
    }
  }

  TEST_F(DebugBinview, StabContextOnFailure)
  {
    // Nineteen good entries, then a bad one: the sixteen last entries,
    // oldest first.
    std::string text = "\t.stabs \"c.c\",100,0,0,0\n";
    // The loop adds eighteen entries, which with the file entry make the nineteen good ones. Each
    // carries its number as n_desc, so the dump shows which entries were kept.
    for (int i = 1; i < 19; i++)
      text += "\t.stabs \"v" + std::to_string(i) + ":c=i" + std::to_string(i)
              + "\",128,0," + std::to_string(i) + ",0\n";
    text += "\t.stabs \"z:c=q\",128,0,0,0\n";
    assemble("c", text);
    run_result_t r = bv({"-g", "c.o"});
    std::string expected = "Bad stab: z:c=q\n"
                           "Last stabs entries before error:\n"
                           "n_type n_desc n_value  string\n";
    // The fifteen entries v4 to v18 and the bad one make sixteen; the file entry and v1 to v3 have
    // dropped out.
    for (int i = 4; i < 19; i++)
    {
      char line[80];
      snprintf(line, sizeof line, "LSYM   %-6d 0000000000000000 v%d:c=i%d\n",
               i, i, i);
      expected += line;
    }
    expected += "LSYM   0      0000000000000000 z:c=q\n";
    // The whole of stderr is compared, so column widths and order in the dump count as well.
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(r.out, "\nc.o:     file format elf64-x86-64\n\n");
  }

  // Type numbers near the largest index, in several included files, cost
  // a few slots each; a file excluded later shares its original's types.
  TEST_F(DebugBinview, SparseStabTypeNumbers)
  {
    std::string text =
      "\t.stabs \"s.c\",100,0,0,0\n"
      "\t.stabs \"int:t(0,1)=r(0,1);-2147483648;2147483647;\",128,0,0,0\n";
    // The file s.c is number 0 and the headers get 1 to 8 in the order they are opened. A table
    // with an 8-byte slot for each index up to 16777200 would take about 134 MB per header, so
    // three of them would already exceed the limit of bv_limited.
    for (int i = 1; i <= 8; i++)
    {
      std::string n = std::to_string(i);
      text += "\t.stabs \"h" + n + ".h\",130,0,0," + n + "\n"
              "\t.stabs \"t" + n + ":t(" + n + ",16777200)=(0,1)\",128,0,0,0\n"
              "\t.stabs \"\",162,0,0,0\n";
    }
    // The exclusion is matched to the first h1.h by name and by its value, 1, and counts as file
    // number 9. So (9,16777200) is t1's type and v prints as int. The number 16777215 in h8.h was
    // never defined, and w has to show that without failing.
    text += "\t.stabs \"h1.h\",194,0,0,1\n"
            "\t.stabs \"v:G(9,16777200)\",32,0,0,0\n"
            "\t.stabs \"w:G(8,16777215)\",32,0,0,0\n";
    assemble("s", text);
    run_result_t r = bv_limited("-g", "s.o");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("s.c:\ntypedef int32 int;\nint v /* 0x0 */;\n"
                         "<undefined> w /* 0x0 */;\n"),
              std::string::npos)
      << r.out;
    EXPECT_NE(r.out.find(" h8.h:\ntypedef int t8;\n"), std::string::npos)
      << r.out;
  }

  // A stabs section claiming more bytes than the file holds is reported
  // as truncated before anything is allocated for it.
  TEST_F(DebugBinview, StabSectionPastTheEndOfTheFile)
  {
    assemble("big", "\t.stabs \"s.c\",100,0,0,0\n");
    std::string o = read_file(dir.file("big.o"));
    // Reads n bytes, lowest first, as the object stores its numbers. The cast to uint8_t keeps
    // bytes above 0x7f from being sign-extended into the higher ones.
    auto get = [&](size_t at, int n) {
      uint64_t v = 0;
      for (int i = 0; i < n; i++)
        v |= (uint64_t)(uint8_t)o[at + i] << (8 * i);
      return v;
    };
    // In the 64-bit ELF header the section header table's offset is at 40, the number of headers
    // at 60 and the index of the section that holds the names at 62.
    uint64_t shoff = get(40, 8);
    unsigned shnum = get(60, 2), shstrndx = get(62, 2);
    // A section header is 64 bytes long, with the name's offset at 0, the file offset at 24 and
    // the size at 32.
    uint64_t names = get(shoff + 64 * shstrndx + 24, 8);
    bool patched = false;
    // Section 0 is the reserved null entry, so the search starts at 1.
    for (unsigned i = 1; i < shnum; i++)
    {
      size_t sh = shoff + 64 * i;
      // Six characters take in the terminating zero, so .stabstr does not match. The length is
      // passed explicitly because a plain C string would end before that zero.
      if (o.compare(names + get(sh, 4), 6, ".stab\0", 6) != 0)
        continue;
      // The new size, 0xfff00000, is nearly 4 GB and far above the address space that bv_limited
      // allows. Reserving it before checking the file's length would run out of memory.
      for (int b = 0; b < 8; b++)
        o[sh + 32 + b] = (char)(0xfff00000ULL >> (8 * b));
      patched = true;
    }
    // Without a patched header the run would read a good object and prove nothing.
    ASSERT_TRUE(patched);
    dir.write("big.o", o);
    run_result_t r = bv_limited("-g", "big.o");
    EXPECT_NE(r.err.find("big.o: .stab: file truncated"), std::string::npos)
      << r.err;
    EXPECT_EQ(r.err.find("out of memory"), std::string::npos) << r.err;
  }

  // Without stabs or COFF debugging symbols, -g and -e show every DWARF
  // display instead.
  TEST_F(DebugBinview, DwarfObjectFallsBackToTheDwarfDisplays)
  {
    // The object holds DWARF alone, so neither option finds anything to convert.
    compile("d", "int twice(int x) { return 2 * x; }\n", {"-gdwarf-4"});
    for (const char *opt : {"-g", "-e"})
    {
      run_result_t r = bv({opt, "d.o"});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find("Contents of the .debug_info section:"),
                std::string::npos)
        << opt << "\n" << r.out;
      EXPECT_NE(r.out.find("  Compilation Unit @ offset 0x"),
                std::string::npos)
        << opt;
    }
  }

  TEST_F(DebugBinview, GccStabs)
  {
    const char source[] = "struct node { int value; struct node *next; };\n"
                          "static int counter;\n"
                          "int sum(struct node *n, int limit)\n"
                          "{\n"
                          "  int total = 0;\n"
                          "  for (; n; n = n->next)\n"
                          "    {\n"
                          "      int v = n->value;\n"
                          "      total += v;\n"
                          "    }\n"
                          "  return total + limit + counter;\n"
                          "}\n";
    for (const char *flag : {"-m64", "-m32"})
    {
      compile("s", source, {"-gstabs", flag});
      run_result_t r = bv({"-g", "s.o"});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      // The unit is named by the source's full path; "int" is named
      // after counter's type was defined, so the uses before print int32.
      EXPECT_NE(r.out.find("/s.c:\nstatic int32 counter /* 0x0 */;\n"
                           "typedef int32 int;\n"),
                std::string::npos)
        << r.out;
      // Sizes and stack offsets differ between the two targets, so these patterns stop before
      // them. The newline put in front of each one also checks the indentation, which shows the
      // nesting of blocks.
      for (const char *line :
           {"struct node { /* size ", "  int32 value; /* bitsize 32, bitpos 0 */",
            "int32 sum (struct node /* id 1 */ *n /* 0x", "{ /* 0x0 */",
            "    int32 total /* 0x", "      int32 v /* 0x"})
        EXPECT_NE(r.out.find(std::string("\n") + line), std::string::npos)
          << flag << " " << line << "\n" << r.out;
      EXPECT_NE(r.out.find("/s.c line 9 addr 0x"), std::string::npos);
    }
  }

  TEST_F(DebugBinview, GxxStabsClasses)
  {
    const char source[] =
      "struct Base { virtual ~Base() {} virtual int get() const { return 1; }"
      " int b; };\n"
      "int use(Base &r) { return r.get(); }\n";
    compile("c", source, {"-gstabs+"}, true);
    run_result_t r = bv({"-g", "c.o"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The virtual table pointer takes the first 8 bytes, so b starts at bit 64 and padding brings
    // the size to 16.
    for (const char *line :
         {"class Base { /* size 16 vtable self  id 1 */", " public:",
          "  int32 b; /* bitsize 32, bitpos 64 */",
          "int32 _Z3useR4Base (class Base /* id 1 */ &r /* 0x"})
      EXPECT_NE(r.out.find(std::string("\n") + line), std::string::npos)
        << line << "\n" << r.out;
    // The virtual destructor comes first in the class and fills two table slots, 0 and 1, which
    // leaves slot 2 for get.
    EXPECT_NE(r.out.find("::get (class Base /* id 1 */ const *) const "
                         "/* _ZNK4Base3getEv context class Base /* id 1 */ "
                         "voffset 2 */;"),
              std::string::npos)
      << r.out;

    // Tags: the class's name text carries its virtual-table note.
    r = bv({"-e", "c.o"});
    // Each line serves as a snprintf format, so it needs exactly one %s, for the source path, and
    // no other percent sign.
    for (const char *line :
         {"b\t%s\t0;\"\tkind:m\ttype:int32\tclass:Base vtable self \t"
          "access:public\n",
          "Base vtable self \t%s\t0;\"\tkind:c\ttype:class\n",
          "get\t%s\t0;\"\tkind:p\ttype:int32 Base::get (class Base const *) "
          "const\tclass:Base vtable self \n"})
    {
      char expected[256];
      snprintf(expected, sizeof expected, line, dir.file("c.cc").c_str());
      EXPECT_NE(r.out.find(expected), std::string::npos) << expected << r.out;
    }
  }
}
