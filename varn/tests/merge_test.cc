// Merged constant and string sections over real input objects, and the
// LEB128 and target-order integer helpers.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_elf.h"
#include "int_encoding.h"
#include "layout.h"
#include "merge.h"
#include "object.h"
#include "output.h"
#include "parameters.h"

#include "elf-builder.h"
#include "korvo-run.h"
#include "link_helpers.h"

using namespace varn;
using namespace varn_test;

namespace
{

// Checks how equal constants and strings from input sections end up as one output copy, and how
// the LEB128 and target-order helpers encode integers. The merge tests write small ELF objects
// from text descriptions, read them back inside IN_LINK, and add their sections to a merge data
// object. finished_contents() then fixes the size and writes the bytes, and mapped() asks where an
// input offset went, so every input has to be added before the contents are taken. The later tests
// ask the same questions one level up, through an Output_section and through the cache of
// Merged_symbol_value.
typedef std::vector<unsigned char> Bytes;

// ---- LEB128.

struct Leb_case
{
  Bytes bytes;
  // The two values come from the same bytes and differ when bit 6 of the last group is set: 0x7f
  // is 127 unsigned, but 127 - 128 = -1 signed.
  uint64_t unsigned_value;
  int64_t signed_value;
  // Bytes the decoder must report as consumed; signed and unsigned reads have to agree on it.
  size_t length;
};

TEST(Leb128, DecodeTable)
{
  // Each byte gives seven bits, lowest group first, and bit 7 says that another byte follows. So
  // e5 8e 26 is 0x65 + (0x0e << 7) + (0x26 << 14) = 101 + 1792 + 622592 = 624485. For c0 bb 78 the
  // last group has bit 6 set, so the signed value is 0x1e1dc0 - 2^21 = -123456.
  const Leb_case cases[] = {
    {{0x00}, 0, 0, 1},
    {{0x7f}, 127, -1, 1},
    {{0x40}, 64, -64, 1},
    {{0x80, 0x01}, 128, 128, 2},
    {{0xff, 0x7f}, 0x3fff, -1, 2},
    {{0xe5, 0x8e, 0x26}, 624485, 624485, 3},
    {{0xc0, 0xbb, 0x78}, 0x1e1dc0, -123456, 3},
    // The largest unsigned value takes ten bytes, without a warning; as a
    // signed value its last group reaches past bit 63 and nothing is
    // extended.
    {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01},
     UINT64_MAX, -1, 10},
    {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7f},
     1ULL << 63, INT64_MIN, 10},
    // Eleven bytes end in a clear bit 7: still no warning.
    {{0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
     1, 1, 11},
  };
  for (const Leb_case& c : cases)
    {
      Bytes b = c.bytes;
      // Bytes after the encoding must not be read into it.
      b.push_back(0xff);
      size_t len = 0;
      EXPECT_EQ(c.unsigned_value, read_unsigned_LEB_128(b.data(), &len));
      EXPECT_EQ(c.length, len);
      // Cleared again so that the length left by the unsigned read cannot satisfy the check of the
      // signed one.
      len = 0;
      EXPECT_EQ(c.signed_value, read_signed_LEB_128(b.data(), &len));
      EXPECT_EQ(c.length, len);
    }
}

// Twelve bytes with bit 7 set precede the terminator, so a reader that follows the continuation
// bits alone would take thirteen. Both readers must give up after eleven; the value is still 0
// because every group read is zero.
TEST(Leb128, OverlongEncodingWarnsOnceAndStopsAtEleven)
{
  IN_LINK(({}), {
    Bytes b(12, 0x80);
    b.push_back(0x00);
    for (bool is_signed : {false, true})
      {
	// A fresh capture for each reader, and a comparison of the whole text, prove that each one
	// warns exactly once.
	Stderr_capture capture;
	size_t len = 0;
	if (is_signed)
	  EXPECT_EQ(0, read_signed_LEB_128(b.data(), &len));
	else
	  EXPECT_EQ(0u, read_unsigned_LEB_128(b.data(), &len));
	EXPECT_EQ(11u, len);
	EXPECT_EQ("varn: warning: Unusually large LEB128 decoded, debug "
		  "information may be corrupted\n", capture.text());
      }
  });
}

// Checks the writer, the length function and the reader against each other; the three must agree
// on the number of bytes, up to the ten that UINT64_MAX needs.
TEST(Leb128, EncodeAndLength)
{
  const struct
  {
    uint64_t value;
    Bytes bytes;
  } cases[] = {
    {0, {0x00}},
    {127, {0x7f}},
    {128, {0x80, 0x01}},
    {624485, {0xe5, 0x8e, 0x26}},
    {UINT64_MAX,
     {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}},
  };
  for (const auto& c : cases)
    {
      // The 0x55 already in the vector shows that the writer appends and leaves earlier contents
      // alone.
      Bytes out = {0x55};
      write_unsigned_LEB_128(&out, c.value);
      Bytes expected = {0x55};
      expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
      EXPECT_EQ(expected, out) << c.value;
      EXPECT_EQ(c.bytes.size(), get_length_as_unsigned_LEB_128(c.value));
      size_t len = 0;
      // Reads from index 1 to step over the 0x55 marker.
      EXPECT_EQ(c.value, read_unsigned_LEB_128(out.data() + 1, &len));
      EXPECT_EQ(c.bytes.size(), len);
    }
}

// ---- Target-order integers.

TEST(TargetOrder, FollowsTheTargetNotTheHost)
{
  // Static, so the addresses handed to the targets below stay valid after the test body returns.
  // The two targets differ in word size as well as byte order, which shows that the helpers take
  // their width from the template argument and not from the target.
  static const Target::Target_info be = test_info(32, true, false);
  static const Target::Target_info le = test_info(64, false, false);
  // The values take 4 + 2 + 1 + 8 = 15 bytes with no padding, so the 64-bit one sits at the
  // unaligned offset 7. Given the address of a pointer, read_from_pointer moves that pointer past
  // the value; given the pointer itself, it leaves it in place. That is why the last value can be
  // read twice, first through q and then through &q, and only the second read brings q to the end.
  for (bool big_endian : {true, false})
    IN_LINK(({}), {
      if (big_endian)
	set_parameters_target(new Test_target<32, true>(&be));
      else
	set_parameters_target(new Test_target<64, false>(&le));

      Bytes v;
      insert_into_vector<32>(&v, 0x01020304);
      insert_into_vector<16>(&v, 0x0506);
      insert_into_vector<8>(&v, 0x07);
      insert_into_vector<64>(&v, 0x08090a0b0c0d0e0fULL);
      Bytes expected = big_endian
	? Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}
	: Bytes{4, 3, 2, 1, 6, 5, 7, 15, 14, 13, 12, 11, 10, 9, 8};
      EXPECT_EQ(expected, v);

      unsigned char* p = v.data();
      EXPECT_EQ(0x01020304u, read_from_pointer<32>(&p));
      EXPECT_EQ(v.data() + 4, p);
      EXPECT_EQ(0x0506u, read_from_pointer<16>(&p));
      EXPECT_EQ(0x07u, read_from_pointer<8>(&p));
      const unsigned char* q = p;
      EXPECT_EQ(0x08090a0b0c0d0e0fULL, read_from_pointer<64>(q));
      EXPECT_EQ(0x08090a0b0c0d0e0fULL, read_from_pointer<64>(&q));
      EXPECT_EQ(v.data() + v.size(), q);
    });
  // Without a target even a byte cannot be read.
  DIES_IN_LINK(({}), {
    unsigned char b = 1;
    read_from_pointer<8>(static_cast<const unsigned char*>(&b));
  });
}

// ---- Merged sections.

// A 64-bit little-endian x86-64 object with the given section lines.
std::string
object_file(const korvo::testing::TempDir& dir, const std::string& name,
	    const std::string& sections)
{
  std::string path = dir.file(name);
  // A failed write is recorded but does not stop the test here, since a function that returns a
  // value cannot use the ASSERT macros; the path is returned either way.
  EXPECT_TRUE(korvo_test::write_elf_object(path, sections));
  return path;
}

// The object at PATH with its sections read.
Relobj*
read_object(const std::string& path)
{
  Object* o = object_of(path);
  EXPECT_NE(nullptr, o);
  // EXPECT_NE does not leave the function, so the null case needs its own return; callers stop on
  // it with ASSERT_NE.
  if (o == NULL)
    return NULL;
  Read_symbols_data sd;
  o->read_symbols(&sd);
  // The downcast relies on the path naming a relocatable object, which holds for the files these
  // tests write or compile.
  return static_cast<Relobj*>(o);
}

unsigned int
index_of(Object* obj, const std::string& name)
{
  // Starts at 1 because index 0 is the reserved null section in ELF. This also leaves 0 free as
  // the result for a missing name, which is recorded as a failure as well. With duplicate names
  // the first one wins.
  for (unsigned int i = 1; i < obj->shnum(); ++i)
    if (obj->section_name(i) == name)
      return i;
  ADD_FAILURE() << name;
  return 0;
}

// The output offset of OFFSET in (OBJ, SHNDX), or -2 when not mapped.
section_offset_type
mapped(const Output_section_data& od, const Relobj* obj, unsigned int shndx,
       section_offset_type offset)
{
  // Starting from -2 means that a lookup which reports success without storing an offset also
  // shows up as unmapped.
  section_offset_type out = -2;
  if (!od.output_offset(obj, shndx, offset, &out))
    return -2;
  return out;
}

// The data's contents once finished.
std::string
finished_contents(Output_section_data* od)
{
  // The size is known only after finalizing, so this has to come before the buffer is allocated.
  // The buffer starts as 0x5a bytes, so padding that the merge data fails to write shows up in the
  // comparison instead of passing as zero. Each merge data in these tests is finished once, after
  // its last input.
  od->finalize_data_size();
  std::string s(od->data_size(), '\x5a');
  od->write_to_buffer(reinterpret_cast<unsigned char*>(&s[0]));
  return s;
}

using varn_test::hex_of;

// Entries of A, B, A give output A, B, so input offset 16 maps to 0, and offset 20, four bytes
// into the second A, maps to 4. With 4-byte entries aligned to 16, each distinct constant fills a
// 16-byte slot: the input a, b, a, c becomes a at 0, b at 16 and c at 32, with twelve zero bytes
// after each.
TEST(MergeData, ConstantsAreKeptOncePerSlot)
{
  korvo::testing::TempDir dir("merge");
  // A, B, A as 8-byte constants; 4-byte constants in 16-byte slots;
  // a length that is no multiple of the entry size.
  std::string path = object_file(dir, "c.o",
    "section .rodata.cst8 progbits flags=aM entsize=8 align=8 "
    "hex=111111111111111122222222222222221111111111111111\n"
    "section .rodata.cst4 progbits flags=aM entsize=4 align=16 "
    "hex=0a0000000b0000000a0000000c000000\n"
    "section .rodata.odd progbits flags=aM entsize=4 align=4 "
    "hex=01020304050607080910\n"
    "section .rodata.zero progbits flags=aM entsize=0 align=4 "
    "hex=01020304\n");
  // The statistics option is on because the test ends by comparing the text of print_merge_stats,
  // which counts three constants in and two out. The ten-byte section with 4-byte entries and the
  // section with entry size 0 must both be refused by add_input_section, and the exact text
  // comparison shows that neither refusal prints anything.
  IN_LINK(({"--stats"}), {
    Relobj* obj = read_object(path);
    ASSERT_NE(nullptr, obj);
    unsigned int cst8 = index_of(obj, ".rodata.cst8");
    unsigned int cst4 = index_of(obj, ".rodata.cst4");

    Output_merge_data d8(8, 8);
    ASSERT_TRUE(d8.add_input_section(obj, cst8));
    EXPECT_EQ(hex_of(std::string("\x11\x11\x11\x11\x11\x11\x11\x11"
			      "\x22\x22\x22\x22\x22\x22\x22\x22")),
	      hex_of(finished_contents(&d8)));
    EXPECT_EQ(0, mapped(d8, obj, cst8, 0));
    EXPECT_EQ(8, mapped(d8, obj, cst8, 8));
    EXPECT_EQ(0, mapped(d8, obj, cst8, 16));
    EXPECT_EQ(4, mapped(d8, obj, cst8, 20));
    // The end of the last range still maps; past it nothing does.
    EXPECT_EQ(8, mapped(d8, obj, cst8, 24));
    EXPECT_EQ(-2, mapped(d8, obj, cst8, 25));
    EXPECT_TRUE(d8.is_merge_section_for(obj, cst8));
    EXPECT_FALSE(d8.is_merge_section_for(obj, cst4));

    Output_merge_data d4(4, 16);
    ASSERT_TRUE(d4.add_input_section(obj, cst4));
    std::string zeros(12, '\0');
    EXPECT_EQ(hex_of(std::string("\x0a\0\0\0", 4) + zeros
		  + std::string("\x0b\0\0\0", 4) + zeros
		  + std::string("\x0c\0\0\0", 4) + zeros),
	      hex_of(finished_contents(&d4)));
    EXPECT_EQ(16, mapped(d4, obj, cst4, 4));
    EXPECT_EQ(0, mapped(d4, obj, cst4, 8));
    EXPECT_EQ(32, mapped(d4, obj, cst4, 12));
    // A record of one merge data is not another's.
    EXPECT_EQ(-2, mapped(d4, obj, cst8, 0));

    Stderr_capture capture;
    Output_merge_data odd(4, 4);
    EXPECT_FALSE(odd.add_input_section(obj, index_of(obj, ".rodata.odd")));
    Output_merge_data zero(0, 4);
    EXPECT_FALSE(zero.add_input_section(obj,
					index_of(obj, ".rodata.zero")));
    d8.print_merge_stats(".rodata");
    EXPECT_EQ("varn: .rodata merged constants size: 8; input: 3; "
	      "output: 2\n", capture.text());
  });
}

// The string section of ab, an empty string and ab again, in characters
// of WIDTH bytes (little-endian).
std::string
ab_empty_ab(int width)
{
  // The length 7 is passed explicitly because the text holds null characters and would otherwise
  // end after the first "ab". Zero bytes after each character widen it in little-endian order:
  // width 2 gives 61 00 62 00 00 00 and so on, 14 bytes in all.
  std::string s;
  for (char c : std::string("ab\0\0ab\0", 7))
    {
      s += c;
      s += std::string(width - 1, '\0');
    }
  return s;
}

// Runs the same checks for one character type. In units of characters the input is a b 0 0 a b 0
// and the merged output is a b 0 0. The second "ab" at 4 therefore maps to 0 and its terminator at
// 6 maps to 2, while the empty string at 3 stays at 3.
template<typename Char_type>
void
check_ab_empty_ab(Relobj* obj, unsigned int shndx)
{
  const int w = sizeof(Char_type);
  Output_merge_string<Char_type> ms(w);
  // A failed ASSERT leaves only this helper, so the caller still goes on to the next width.
  ASSERT_TRUE(ms.add_input_section(obj, shndx));
  // ab and its terminator, then the empty string's one character.
  std::string expected = ab_empty_ab(w).substr(0, 4 * w);
  EXPECT_EQ(hex_of(expected), hex_of(finished_contents(&ms))) << w;
  EXPECT_EQ(0, mapped(ms, obj, shndx, 0));
  EXPECT_EQ(w, mapped(ms, obj, shndx, w));
  EXPECT_EQ(3 * w, mapped(ms, obj, shndx, 3 * w));
  EXPECT_EQ(0, mapped(ms, obj, shndx, 4 * w));
  EXPECT_EQ(2 * w, mapped(ms, obj, shndx, 6 * w));
  // The section ends at 7 * w, so one byte beyond that must be unmapped.
  EXPECT_EQ(-2, mapped(ms, obj, shndx, 7 * w + 1));

  Stderr_capture capture;
  ms.print_merge_stats(".rodata");
  std::string name = (w == 1 ? "strings"
		      : w == 2 ? "16-bit strings" : "32-bit strings");
  std::string label = "varn: .rodata merged " + name;
  std::string text = capture.text();
  // A position of 0 requires the report to start with these lines. The number after "entries: " is
  // left open, as is the number of Stringdata structures below.
  EXPECT_EQ(0u, text.find(label + " input bytes: "
			  + std::to_string(7 * w) + "\n"
			  + label + " input strings: 2\n"
			  + label + " entries: "))
    << text;
  EXPECT_NE(std::string::npos, text.find(label + " Stringdata structures: "));
}

TEST(MergeString, SameStringsInEveryCharacterWidth)
{
  korvo::testing::TempDir dir("merge");
  std::string desc;
  // One object carries all three sections, with entry size and alignment both equal to the
  // character width, so each template instance finds the same strings in its own encoding.
  for (int w : {1, 2, 4})
    desc += "section .rodata.str" + std::to_string(w) + " progbits "
      "flags=aMS entsize=" + std::to_string(w) + " align="
      + std::to_string(w) + " hex=" + hex_of(ab_empty_ab(w)) + "\n";
  std::string path = object_file(dir, "s.o", desc);
  IN_LINK(({"--stats"}), {
    Relobj* obj = read_object(path);
    ASSERT_NE(nullptr, obj);
    check_ab_empty_ab<char>(obj, index_of(obj, ".rodata.str1"));
    check_ab_empty_ab<uint16_t>(obj, index_of(obj, ".rodata.str2"));
    check_ab_empty_ab<uint32_t>(obj, index_of(obj, ".rodata.str4"));
  });
}

// Section a holds "xab" at 0 and "ab" at 4; section b holds "b" at 0 and "xab" at 2. The second
// "xab" must map to the first at either level, because whole duplicates merge without tail
// sharing.
TEST(MergeString, TailsAreSharedFromLevelTwo)
{
  korvo::testing::TempDir dir("merge");
  // "xab", "ab" and, in a second section, "b" and "xab" again.
  std::string path = object_file(dir, "t.o",
    "section .rodata.a progbits flags=aMS entsize=1 hex=78616200616200\n"
    "section .rodata.b progbits flags=aMS entsize=1 hex=620078616200\n");
  // Each level gets its own link and merge data. At -O1 the three distinct strings stay apart and
  // take 4 + 3 + 2 = 9 bytes.
  for (const char* level : {"-O1", "-O2"})
    IN_LINK(({level}), {
      Relobj* obj = read_object(path);
      ASSERT_NE(nullptr, obj);
      unsigned int a = index_of(obj, ".rodata.a");
      unsigned int b = index_of(obj, ".rodata.b");
      Output_merge_string<char> ms(1);
      ASSERT_TRUE(ms.add_input_section(obj, a));
      ASSERT_TRUE(ms.add_input_section(obj, b));
      std::string out = finished_contents(&ms);
      section_offset_type xab = mapped(ms, obj, a, 0);
      // Every string is found where its input said.
      EXPECT_EQ("xab", std::string(out.c_str() + xab));
      EXPECT_EQ("ab", std::string(out.c_str() + mapped(ms, obj, a, 4)));
      EXPECT_EQ("b", std::string(out.c_str() + mapped(ms, obj, b, 0)));
      EXPECT_EQ(xab, mapped(ms, obj, b, 2));
      if (strcmp(level, "-O2") == 0)
	{
	  // Only "xab" and its terminator remain; the other two strings point into it, "ab" one byte
	  // in and "b" two bytes in.
	  EXPECT_EQ(4u, out.size());
	  EXPECT_EQ(xab + 1, mapped(ms, obj, a, 4));
	  EXPECT_EQ(xab + 2, mapped(ms, obj, b, 0));
	}
      else
	EXPECT_EQ(9u, out.size());
    });
}

TEST(MergeString, UnterminatedOddAndMisalignedSections)
{
  korvo::testing::TempDir dir("merge");
  // The first two sections lack a final null, the third has three bytes for 2-byte characters, and
  // the fourth asks for 2-byte alignment but has "c" at the odd offset 3.
  std::string path = object_file(dir, "u.o",
    "section .rodata.tail progbits flags=aMS entsize=1 hex=6162006364\n"
    "section .rodata.none progbits flags=aMS entsize=1 hex=6364\n"
    "section .rodata.w16 progbits flags=aMS entsize=2 align=2 "
    "hex=610000\n"
    "section .rodata.mis progbits flags=aMS entsize=1 align=2 "
    "hex=61620063000000\n");
  // Every case has its own capture, so the messages of one cannot leak into the next. An
  // unterminated tail is kept with a warning: "ab", null, "cd" is five bytes in and six out, so
  // offset 5 maps to the added terminator and 6 to the end of the range. A length that is no
  // multiple of the character size is an error and the section is refused. Misaligned strings are
  // merged with a warning, and "c" moves from input offset 3 to output offset 4.
  IN_LINK(({}), {
    Relobj* obj = read_object(path);
    ASSERT_NE(nullptr, obj);
    unsigned int tail = index_of(obj, ".rodata.tail");
    {
      Stderr_capture capture;
      Output_merge_string<char> ms(1);
      ASSERT_TRUE(ms.add_input_section(obj, tail));
      EXPECT_EQ("varn: warning: " + path + ": last entry in mergeable "
		"string section '.rodata.tail' not null terminated\n",
		capture.text());
      EXPECT_EQ(hex_of(std::string("ab\0cd\0", 6)),
		hex_of(finished_contents(&ms)));
      // The tail's range covers its characters and the missing
      // terminator.
      EXPECT_EQ(3, mapped(ms, obj, tail, 3));
      EXPECT_EQ(5, mapped(ms, obj, tail, 5));
      EXPECT_EQ(6, mapped(ms, obj, tail, 6));
      EXPECT_EQ(-2, mapped(ms, obj, tail, 7));
    }
    {
      // Only a tail.
      Stderr_capture capture;
      Output_merge_string<char> ms(1);
      unsigned int none = index_of(obj, ".rodata.none");
      ASSERT_TRUE(ms.add_input_section(obj, none));
      EXPECT_EQ(hex_of(std::string("cd\0", 3)), hex_of(finished_contents(&ms)));
      EXPECT_EQ(1, count_of(capture.text(), "not null terminated"));
    }
    {
      Stderr_capture capture;
      Output_merge_string<uint16_t> ms(2);
      EXPECT_FALSE(ms.add_input_section(obj, index_of(obj, ".rodata.w16")));
      EXPECT_EQ("varn: error: " + path + ": mergeable string section "
		"length not multiple of character size\n", capture.text());
    }
    {
      Stderr_capture capture;
      Output_merge_string<char> ms(2);
      unsigned int mis = index_of(obj, ".rodata.mis");
      ASSERT_TRUE(ms.add_input_section(obj, mis));
      EXPECT_EQ("varn: warning: " + path + ": section .rodata.mis contains "
		"incorrectly aligned strings; the alignment of those strings "
		"won't be preserved\n", capture.text());
      // The strings land at aligned offsets all the same.
      std::string out = finished_contents(&ms);
      EXPECT_EQ(0, mapped(ms, obj, mis, 0));
      EXPECT_EQ(4, mapped(ms, obj, mis, 3));
      EXPECT_EQ("c", std::string(out.c_str() + 4));
    }
  });
}

// A section header for the output section tests.
struct Header
{
  unsigned char bytes[elfcpp::Elf_sizes<64>::shdr_size];

  Header(elfcpp::Elf_Xword flags, uint64_t sh_size, uint64_t align,
	 uint64_t entsize)
  {
    // Fields without a setter call below, such as the name, link and info, read as zero.
    memset(this->bytes, 0, sizeof this->bytes);
    // The size and byte order must match the elfcpp::Shdr<64, false> through which the tests read
    // these bytes.
    elfcpp::Shdr_write<64, false> w(this->bytes);
    w.put_sh_type(elfcpp::SHT_PROGBITS);
    w.put_sh_flags(flags);
    w.put_sh_size(sh_size);
    w.put_sh_addralign(align);
    w.put_sh_entsize(entsize);
  }
};

// add_input_section returns the section's offset when it is laid out unmerged and -1 when its
// contents were merged, since their place is not known until the merge is finished. Merged
// contents are then found through output_address and output_offset.
TEST(MergeString, OutputSectionLaysOutRefusedSectionsUnmerged)
{
  korvo::testing::TempDir dir("merge");
  std::string path = object_file(dir, "o.o",
    "section .rodata.w16 progbits flags=aMS entsize=2 align=2 "
    "hex=610000\n"
    "section .rodata.s progbits flags=aMS entsize=1 hex=6100\n"
    "section .rodata.t progbits flags=aMS entsize=1 hex=62006100\n");
  // The sizes in the headers have to match the sections: 3, 2 and 4 bytes. The refused section
  // takes offsets 0 to 2 and the merged data starts at 3, with "a" first and "b" two bytes later.
  // Section t holds "b" at 0 and "a" at 2, so these map to 0x1005 and 0x1003. The address and file
  // offset are set before finalizing, and addresses are queried after it.
  IN_LINK(({}), {
    Relobj* obj = read_object(path);
    ASSERT_NE(nullptr, obj);
    Sized_relobj_file<64, false>* sized
      = static_cast<Sized_relobj_file<64, false>*>(obj);
    Layout layout(0, NULL);
    const elfcpp::Elf_Xword MS
      = elfcpp::SHF_ALLOC | elfcpp::SHF_MERGE | elfcpp::SHF_STRINGS;
    Output_section os(".rodata", elfcpp::SHT_PROGBITS, elfcpp::SHF_ALLOC);
    Stderr_capture capture;
    Header w16(MS, 3, 2, 2);
    EXPECT_EQ(0, os.add_input_section(&layout, sized,
				      index_of(obj, ".rodata.w16"),
				      ".rodata.w16",
				      elfcpp::Shdr<64, false>(w16.bytes), 0,
				      false));
    EXPECT_NE(std::string::npos,
	      capture.text().find("length not multiple of character size"));
    unsigned int s = index_of(obj, ".rodata.s");
    unsigned int t = index_of(obj, ".rodata.t");
    Header hs(MS, 2, 1, 1);
    Header ht(MS, 4, 1, 1);
    EXPECT_EQ(-1, os.add_input_section(&layout, sized, s, ".rodata.s",
				       elfcpp::Shdr<64, false>(hs.bytes), 0,
				       false));
    EXPECT_EQ(-1, os.add_input_section(&layout, sized, t, ".rodata.t",
				       elfcpp::Shdr<64, false>(ht.bytes), 0,
				       false));
    os.set_address(0x1000);
    os.set_file_offset(0);
    os.finalize_data_size();
    // 3 unmerged bytes, then "a" and "b" at the next 1-aligned offset.
    EXPECT_EQ(3 + 4, os.data_size());
    EXPECT_EQ(0x1000u + 3, os.output_address(obj, s, 0));
    EXPECT_EQ(0x1000u + 3, os.output_address(obj, t, 2));
    EXPECT_EQ(0x1000u + 5, os.output_address(obj, t, 0));
    // Offsets are relative to the merged data.
    EXPECT_EQ(2, os.output_offset(obj, t, 0));
  });
}

// Two host objects with the same string literal share one copy.
// The cache of a merged section symbol answers every addend as the merge
// map does: piece starts from the cache, offsets inside pieces, past the
// end and small negative addends through the map; tails shared at -O2.
TEST(MergedSymbolValue, CacheAnswersAsTheMergeMap)
{
  korvo::testing::TempDir dir("merge");
  std::string path = object_file(dir, "t.o",
    "section .rodata.a progbits flags=aMS entsize=1 hex=78616200616200\n"
    "section .rodata.b progbits flags=aMS entsize=1 hex=620078616200\n");
  // Both levels are needed: at -O2 a piece may start in the middle of another string, and the
  // cache must give the same answer there.
  for (const char* level : {"-O1", "-O2"})
    IN_LINK(({level}), {
      Relobj* obj = read_object(path);
      ASSERT_NE(nullptr, obj);
      unsigned int a = index_of(obj, ".rodata.a");
      unsigned int b = index_of(obj, ".rodata.b");
      Output_merge_string<char> ms(1);
      ASSERT_TRUE(ms.add_input_section(obj, a));
      ASSERT_TRUE(ms.add_input_section(obj, b));
      finished_contents(&ms);
      for (unsigned int shndx : {a, b})
	{
	  SCOPED_TRACE(shndx);
	  Merged_symbol_value<64> v(0, 0x1000);
	  std::vector<uint64_t> addends;
	  // The sections are 7 and 6 bytes long, so addends up to 9 run past the end of both.
	  for (uint64_t x = 0; x < 10; ++x)
	    addends.push_back(x);
	  // Negative addends arrive as wrapped unsigned values. They land at indexes 10 and 11, and
	  // index 10 is used again below.
	  addends.push_back(static_cast<uint64_t>(-1));
	  addends.push_back(static_cast<uint64_t>(-4));
	  std::vector<uint64_t> before;
	  // Taken before the cache exists, so these answers come from the merge map and serve as the
	  // reference.
	  for (uint64_t x : addends)
	    before.push_back(v.value(obj, shndx, x));
	  v.initialize_input_to_output_map(obj, shndx);
	  for (size_t i = 0; i < addends.size(); ++i)
	    EXPECT_EQ(before[i], v.value(obj, shndx, addends[i]))
	      << "addend " << addends[i];
	  // With the cache gone, lookups have to fall back to the merge map and still agree.
	  v.free_input_to_output_map();
	  for (size_t i = 0; i < addends.size(); ++i)
	    EXPECT_EQ(before[i], v.value(obj, shndx, addends[i]));
	  // Pieces and the places inside them.
	  EXPECT_EQ(static_cast<uint64_t>(0x1000 + mapped(ms, obj, shndx, 0)),
		    before[0]);
	  EXPECT_EQ(before[0] + 1, before[1]);
	  // Index 10 is the addend -1, which counts back from where the start of the section landed.
	  EXPECT_EQ(before[0] - 1, before[10]);
	}
      EXPECT_EQ(0x1000u + mapped(ms, obj, a, 4),
		Merged_symbol_value<64>(4, 0x1000).value(obj, a, 0));
    });
}

// The cache's hash map: every key found after collisions, absent keys
// and negative keys not found, a repeated key keeps its first value.
TEST(MergedSymbolValue, AddressMap)
{
  Merged_address_map<uint32_t> map;
  // A lookup must work on a map that has had no reserve or insert yet.
  EXPECT_EQ(nullptr, map.find(0));
  const int64_t count = 1000;
  // One more than the number of distinct keys, to leave room for the repeated insert of key 0.
  map.reserve(count + 1);
  // Multiples of 4096 share their low twelve bits, which provokes collisions in a table indexed by
  // low bits. Values are k + 1, so a zeroed slot cannot pass for a stored value.
  for (int64_t k = 0; k < count; ++k)
    map.insert(k * 4096, static_cast<uint32_t>(k + 1));
  // Key 0 already holds 1, and the loop below expects that value, not 77.
  map.insert(0, 77);
  for (int64_t k = 0; k < count; ++k)
    {
      const uint32_t* v = map.find(k * 4096);
      ASSERT_NE(nullptr, v) << k;
      EXPECT_EQ(static_cast<uint32_t>(k + 1), *v);
    }
  EXPECT_EQ(nullptr, map.find(1));
  EXPECT_EQ(nullptr, map.find(count * 4096));
  EXPECT_EQ(nullptr, map.find(-1));
  map.clear();
  EXPECT_TRUE(map.empty());
  // This key was found before the clear, so the old slots must no longer answer.
  EXPECT_EQ(nullptr, map.find(4096));
}

TEST(MergeString, HostObjectsShareALiteral)
{
  korvo::testing::TempDir dir("merge");
  std::vector<std::string> objects;
  for (const char* name : {"one", "two"})
    {
      std::string c = dir.write(std::string(name) + ".c",
				std::string("const char* ") + name
				+ "(void) { return \"a shared literal\"; }\n");
      std::string o = dir.file(std::string(name) + ".o");
      // Optimization matters here: gcc puts string literals into mergeable sections such as
      // .rodata.str1.1 only when optimizing.
      korvo::testing::run_result_t r = korvo::testing::run_program(
	  "/usr/bin/gcc", {"-O2", "-c", c, "-o", o});
      ASSERT_EQ(0, r.status) << r.err;
      objects.push_back(o);
    }
  // The literal has 16 characters and a terminator, so the whole output is 17 bytes and both
  // objects map to offset 0. The object and section pairs are kept because the offsets can be
  // looked up only after both inputs are in.
  IN_LINK(({}), {
    Output_merge_string<char> ms(1);
    std::vector<std::pair<Relobj*, unsigned int> > sections;
    for (const std::string& o : objects)
      {
	Relobj* obj = read_object(o);
	ASSERT_NE(nullptr, obj);
	unsigned int shndx = index_of(obj, ".rodata.str1.1");
	ASSERT_TRUE(ms.add_input_section(obj, shndx));
	sections.push_back(std::make_pair(obj, shndx));
      }
    std::string out = finished_contents(&ms);
    EXPECT_EQ(std::string("a shared literal", 17), out);
    for (const auto& s : sections)
      EXPECT_EQ(0, mapped(ms, s.first, s.second, 0));
  });
}

} // End anonymous namespace.
