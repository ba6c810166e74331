// IEEE-695 debug records: the field encoders and the reader on
// hand-written record streams.
#include "debug-test.h"
#include "ieee.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
  // Numbers up to 127 are a single byte. Larger ones get a byte of 0x80 plus the count of bytes
  // that follow, high byte first, so 300 becomes 82 01 2c.
  std::string num(bfd_vma v)
  {
    std::string s;
    ieee_write_number(s, v);
    return s;
  }
  // A name is its length followed by its characters, so "m" takes two bytes. A failed encoding is
  // reported as a test failure, but the string is still returned.
  std::string id(const std::string &name)
  {
    std::string s;
    EXPECT_TRUE(ieee_write_id(s, name));
    return s;
  }
  // The opening bytes of the records used below. Being std::string objects, they can be joined
  // with + to one another and to literals.
  const std::string BB = "\xf8", BE = "\xf9", NN = "\xf0", ATN = "\xf1\xce",
                    ASN = "\xe2\xce", TY = "\xf2";

  // The listing is filled in after a failed parse too, so ok has to be checked before the listing
  // is relied on.
  struct result
  {
    bool ok;
    std::string listing;
    std::string err;
  };

  // Parses a record stream with a fresh debug handle, so no types or names carry over between
  // calls. Capture of stderr starts before the parse and ends before printing, so err holds only
  // what the parse reported.
  result read(const std::string &records)
  {
    void *dh = debug_init();
    testing::internal::CaptureStderr();
    result r;
    r.ok = parse_ieee(dh, NULL, reinterpret_cast<const bfd_byte *>(records.data()),
                      records.size());
    r.err = testing::internal::GetCapturedStderr();
    r.listing = debug_test::print(dh);
    return r;
  }

  /// A module "m" with a global int variable v whose address is `expr`.
  std::string module_with_global(const std::string &expr)
  {
    // Name indexes start at 32, and type 16 is the built-in int. The bytes before expr always
    // number 17, so its first byte is at offset 0x11; the expected error offsets in the expression
    // test count from there.
    return BB + "\x01" + num(0) + id("m") + NN + num(32) + id("v") + ATN
           + num(32) + num(16) + num(8) + ASN + num(32) + expr + BE;
  }

  TEST(Ieee, Encoders)
  {
    EXPECT_EQ(num(127), "\x7f");
    EXPECT_EQ(num(128), std::string("\x81\x80"));
    // The length is given because the literal contains zero bytes; without it the string would end
    // after 83 01. The same holds for the encoding of 0 below.
    EXPECT_EQ(num(65536), std::string("\x83\x01\x00\x00", 4));
    EXPECT_EQ(num(0), std::string("\x00", 1));
    std::string n200 = id(std::string(200, 'a'));
    // 200 is 0xc8: a name of this size gets the marker 0xde and a one-byte length, two bytes in
    // front of the text.
    EXPECT_EQ(n200.substr(0, 2), "\xde\xc8");
    EXPECT_EQ(n200.size(), 202u);
    std::string n300 = id(std::string(300, 'b'));
    // 300 is 0x012c and needs the marker 0xdf with a two-byte length, so the total is 303.
    EXPECT_EQ(n300.substr(0, 3), "\xdf\x01\x2c");
    EXPECT_EQ(n300.size(), 303u);
    std::string too_long;
    // 65536 is one more than a two-byte length can hold, so the encoder must refuse.
    EXPECT_FALSE(ieee_write_id(too_long, std::string(65536, 'c')));
  }

  TEST(Ieee, Expressions)
  {
    // The operator 0xa6 subtracts the top value from the one below it: 5 - 3 gives the address
    // 0x2.
    result r = read(module_with_global(num(5) + num(3) + "\xa6"));
    EXPECT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.listing, "m:\ntypedef int32 int;\nint v /* 0x2 */;\n");

    // With the expression at 0x11, an operator after one number fails at 0x12, and the eleventh of
    // eleven numbers at 0x1b. Two values left over are reported at the start of the expression,
    // 0x11.
    struct
    {
      std::string expr;
      const char *err;
    } cases[] = {
      {num(5) + "\xa5", ": 0x12: expression stack underflow (0xa5)\n"},
      {std::string(11, '\x01'), ": 0x1b: expression stack overflow (0x1)\n"},
      {num(1) + num(2) + "\x90", ": 0x11: expression stack mismatch (0x1)\n"},
    };
    for (const auto &c : cases)
    {
      r = read(module_with_global(c.expr));
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.err, c.err);
    }
    // Ten numbers are accepted (the sum is one value).
    std::string ten = std::string(10, '\x01') + std::string(9, '\xa5');
    r = read(module_with_global(ten));
    EXPECT_TRUE(r.ok) << r.err;
    EXPECT_NE(r.listing.find("int v /* 0xa */;"), std::string::npos);
  }

  TEST(Ieee, RecordErrors)
  {
    // Opens seventeen nested blocks and closes none, more than the reader's block stack can hold.
    std::string seventeen;
    for (int i = 0; i < 17; i++)
      seventeen += BB + "\x03" + num(0) + id("b");
    // Offsets count from the start of the stream. The module header takes bytes 0 to 4 and the
    // next record byte 5, so a bad index is reported at 0x6. The value shown is the byte found
    // there: 0x1f for 31, but 0x83, the length byte, for 100000. The ATN11 row is the only one
    // that prints a message and still succeeds.
    struct
    {
      std::string records;
      bool ok;
      const char *err;
    } cases[] = {
      {seventeen, false, ": stack overflow\n"},
      {BB + "\x01" + num(0) + id("m") + NN + num(31) + id("x") + BE, false,
       ": 0x6: illegal variable index (0x1f)\n"},
      // A name index whose table position exceeds the stream.
      {BB + "\x01" + num(0) + id("m") + NN + num(100000) + id("x") + BE,
       false, ": 0x6: illegal variable index (0x83)\n"},
      {BB + "\x01" + num(0) + id("m") + NN + num(32) + id("v") + ATN + num(32)
         + num(59) + num(8) + ASN + num(32) + num(0) + BE,
       false, ": 0xc: unknown builtin type (0x3b)\n"},
      {BB + "\x01" + num(0) + id("m") + ATN + num(0) + num(0) + num(11) + BE,
       true, ": 0x9: unsupported ATN11 (0xb)\n"},
      {num(3), false, ": 0x0: unexpected number (0x3)\n"},
      {"\xe0", false, ": 0x0: unexpected record type (0xe0)\n"},
      {BE, false, ": 0x1: stack underflow (0x0)\n"},
      {BB + "\x01" + num(0) + id("m"), false, ": blocks left on stack at end\n"},
      {BB + "\x07" + num(0) + id("m"), false, ": 0x1: unknown BB type (0x7)\n"},
      {BB + "\x01" + num(0) + id("m") + TY + num(0x101) + "\xce" + num(32),
       false, ": 0xa: undefined variable in TY (0x20)\n"},
      {BB + "\x01" + num(0) + id("m") + TY + num(0x7fffff) + "\xce", false,
       ": 0x6: illegal type index (0x83)\n"},
      {BB + "\x01", false, ": unexpected end of debugging information\n"},
    };
    for (const auto &c : cases)
    {
      result r = read(c.records);
      EXPECT_EQ(r.ok, c.ok) << c.err;
      // Compares the whole text, so a second message after the expected one would fail the row as
      // well.
      EXPECT_EQ(r.err, c.err);
    }
  }

  TEST(Ieee, TypesFunctionsAndBlocks)
  {
    // A struct referred to by type index 300 before its TY record, a
    // function with a lexical block, a line and a local, a skipped misc
    // record.
    std::string s =
      BB + "\x01" + num(0) + id("t.c") +
      NN + num(32) + id("p") + ATN + num(32) + num(300) + num(8) + ASN
      + num(32) + num(0x10) +
      NN + num(33) + id("s") + TY + num(300) + "\xce" + num(33) + "S" + num(8)
      + id("a") + num(16) + num(0) + id("b") + num(19) + num(4) +
      NN + num(34) + id("f") + BB + "\x04" + num(0) + id("f") + num(0)
      + num(16) + num(0x100) +
      BB + "\x06" + num(0) + id("") + num(0) + num(16) + num(0x104) +
      NN + num(35) + id("n") + ATN + num(35) + num(16) + num(1) + num(8) +
      ATN + num(0) + num(0) + num(7) + num(3) + num(1) + ASN + num(0)
      + num(0x106) +
      BE + num(0x10f) + BE + num(0x11f) +
      ATN + num(34) + num(0) + num(63) + num(1) + num(2) + ASN + num(1)
      + num(0) + ATN + num(0) + num(0) + num(65) + id("x") + BE;
    // The blocks were closed with their last addresses, 0x10f and 0x11f, and the listing shows one
    // past them, 0x110 and 0x120. Byte offset 4 of field b turns into bit position 32. The two
    // records at the end of the stream leave no trace in the listing.
    result r = read(s);
    EXPECT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.listing, "t.c:\n"
                         "struct s /* id 1 */ p /* 0x10 */;\n"
                         "typedef int32 int;\n"
                         "typedef int8 char;\n"
                         "struct s { /* size 8 id 1 */\n"
                         "  int a; /* bitpos 0 */\n"
                         "  char b; /* bitpos 32 */\n"
                         "};\n"
                         "int f ()\n"
                         "{ /* 0x100 */\n"
                         "  { /* 0x104 */\n"
                         "    int n /* 0x8 */;\n"
                         "    /* file t.c line 3 addr 0x106 */\n"
                         "  } /* 0x110 */\n"
                         "} /* 0x120 */\n");
  }

  // Items of a C++ record come in two kinds: numbers and letter codes through asn, strings through
  // atn65. All of them carry the name index of the record they belong to.
  std::string asn(bfd_vma n, bfd_vma v) { return ASN + num(n) + num(v); }
  std::string atn65(bfd_vma n, const std::string &text)
  {
    return ATN + num(n) + num(0) + num(65) + id(text);
  }
  /// A C++ misc record under the empty name index n with `items` items.
  std::string cxx(bfd_vma n, int items, const std::string &body)
  {
    // The count has to equal the number of asn and atn65 calls in body, so adding an item to a
    // test means raising it too.
    return NN + num(n) + id("") + ATN + num(n) + num(0) + num(62) + num(80)
           + num(items) + body;
  }

  /// Module t.cc with struct s { int *p; int n; } (type 256) and a global
  /// v of that type.
  std::string cxx_module(const std::string &records)
  {
    // Type 48 is the pointer to int. The extra records go in after s and v and before the module
    // is closed, so they can refer to s by name.
    return BB + "\x01" + num(0) + id("t.cc") + NN + num(32) + id("s") + TY
           + num(256) + "\xce" + num(32) + "S" + num(8) + id("p") + num(48)
           + num(0) + id("n") + num(16) + num(4) + NN + num(33) + id("v")
           + ATN + num(33) + num(256) + num(8) + ASN + num(33) + num(0x20)
           + records + BE;
  }

  TEST(Ieee, CxxRecords)
  {
    // Describes the plain struct s again as a class. Field flags 0 and 1 make p public and n
    // private, method flag 0x20 makes the second get const, and the z item gives the class a
    // vtable of its own. That adds up to 26 items.
    std::string cls =
      cxx(40, 26,
          asn(40, 'T') + asn(40, 'o') + atn65(40, "s") + asn(40, 'd')
            + asn(40, 0) + atn65(40, "p") + atn65(40, "p") + asn(40, 'd')
            + asn(40, 1) + atn65(40, "n") + atn65(40, "n") + asn(40, 'm')
            + asn(40, 0) + atn65(40, "get") + atn65(40, "get__1s")
            + asn(40, 0) + asn(40, 'm') + asn(40, 0x20) + atn65(40, "get")
            + atn65(40, "get__C1s") + asn(40, 0) + asn(40, 'z')
            + atn65(40, "_vt") + asn(40, 4) + atn65(40, "") + asn(40, 0));
    // Names field p of class s, which turns the int *p of the struct into the int &p of the
    // listing.
    std::string ref = cxx(41, 4, asn(41, 'R') + asn(41, 3) + atn65(41, "s")
                                   + atn65(41, "p"));
    result r = read(cxx_module(cls + ref));
    EXPECT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.listing,
              "t.cc:\n"
              "typedef int32 int;\n"
              "class s { /* size 8 vtable self  id 1 */\n"
              " public:\n"
              "  int &p; /* bitpos 0 */\n"
              " private:\n"
              "  int n; /* bitpos 32 */\n"
              " public:\n"
              "  void (get) (/* unknown */) /* get__1s  */;\n"
              "  void (get) (/* unknown */) const /* get__C1s  */;\n"
              "};\n"
              "class s /* id 1 */ v /* 0x20 */;\n"
              "typedef void void;\n");

    // Each body goes through cxx_module, so s exists and "nope" does not. In the second row the
    // flag 4 marks the virtual method f as static, a pair the reader rejects.
    struct
    {
      std::string records;
      const char *err;
    } cases[] = {
      {cxx(40, 3, asn(40, 'T') + asn(40, 'o') + atn65(40, "nope")),
       "undefined C++ object"},
      {cxx(40, 9, asn(40, 'T') + asn(40, 'o') + atn65(40, "s") + asn(40, 'v')
                    + asn(40, 4) + atn65(40, "f") + atn65(40, "f__1s")
                    + asn(40, 0) + asn(40, 0)),
       "C++ static virtual method"},
      {cxx(40, 3, asn(40, 'B') + atn65(40, "f") + asn(40, 0)),
       "C++ default values not in a function"},
      {cxx(40, 3, asn(40, 'R') + asn(40, 5) + atn65(40, "zz")),
       "C++ reference not found"},
      {cxx(40, 1, asn(40, 'Q')), "unrecognized C++ misc record"},
    };
    for (const auto &c : cases)
    {
      r = read(cxx_module(c.records));
      EXPECT_FALSE(r.ok) << c.err;
      // Looks only for the message text, which leaves the offset in front of it free to move when
      // cxx_module changes.
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.err << "\n" << r.err;
    }
  }
}
