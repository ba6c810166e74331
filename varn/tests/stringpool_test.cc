// String pools: keys, offsets with and without tail sharing, alignment,
// blocks and the written table.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "varn.h"
#include "link_helpers.h"
#include "stringpool.h"

using namespace varn;
using namespace varn_test;

namespace
{

// Lays the pool out, then returns the bytes it writes. The layout has to come first because it
// fixes the table size that is used for the buffer.
std::string
table(Stringpool& pool)
{
  pool.set_string_offsets();
  // Prefilling with 'x' makes a byte that the pool fails to write show up as a mismatch, so
  // padding and terminators are checked as real zeros.
  std::string out(pool.get_strtab_size(), 'x');
  pool.write_to_buffer(reinterpret_cast<unsigned char*>(&out[0]),
		       out.size());
  return out;
}

// Keys count from 1 in the order strings first appear. Adding "abc" again, borrowed or copied,
// returns the first pointer and key 1, so "x" gets key 2. A lookup that misses returns null.
TEST(Stringpool, OneCopyPerStringAndKeysInOrder)
{
  // The option list has its own parentheses so that the preprocessor takes it as one macro
  // argument even when it contains commas.
  IN_LINK(({"x.o"}), {
      Stringpool pool;
      Stringpool::Key k1, k2, k3;
      const char* p1 = pool.add("abc", true, &k1);
      static const char borrowed[] = "abc";
      const char* p2 = pool.add(borrowed, false, &k2);
      EXPECT_EQ(p1, p2);
      EXPECT_EQ(1u, k1);
      EXPECT_EQ(1u, k2);
      EXPECT_EQ(p1, pool.add(std::string("abc"), true, &k3));
      EXPECT_EQ(p1, pool.find("abc", &k3));
      EXPECT_EQ(1u, k3);
      EXPECT_EQ(NULL, pool.find("abd", NULL));
      pool.add("x", false, &k3);
      EXPECT_EQ(2u, k3);
      Stderr_capture capture;
      pool.print_stats("test");
      std::string out = capture.text();
      EXPECT_EQ(0u, out.find("varn: test entries: 2; buckets: "));
      // Both copies of "abc" are one string in one block.
      EXPECT_NE(std::string::npos,
		out.find("varn: test Stringdata structures: 1\n"));
    });
}

// Byte 0 is the leading null, which also serves the empty string. "a" takes bytes 1 and 2, "bc"
// takes 3 to 5, and the size is 6. Without tail sharing, offsets by key are known as soon as a
// string is added, before any layout.
TEST(Stringpool, UnoptimisedOffsets)
{
  IN_LINK(({"x.o"}), {
      Stringpool pool;
      Stringpool::Key ka, kb, ke;
      pool.add("a", true, &ka);
      pool.add("bc", true, &kb);
      pool.add("", true, &ke);
      EXPECT_EQ(1, pool.get_offset_from_key(ka));
      EXPECT_EQ(3, pool.get_offset_from_key(kb));
      EXPECT_EQ(0, pool.get_offset_from_key(ke));
      EXPECT_EQ(std::string("\0a\0bc\0", 6), table(pool));
      EXPECT_EQ(6u, pool.get_strtab_size());
      EXPECT_EQ(3, pool.get_offset("bc"));
      EXPECT_EQ(1, pool.get_offset(std::string("a")));
      // A second layout changes nothing.
      pool.set_string_offsets();
      EXPECT_EQ(3, pool.get_offset("bc"));
    });
}

// With alignment 4 the leading null pads to 4. "a" ends at 6 and pads to 8, "bcdef" ends at 14 and
// pads to 16, and "g" with its terminator brings the size to 18. The expected string needs an
// explicit length because it contains nulls.
TEST(Stringpool, AlignmentGapsAreZero)
{
  IN_LINK(({"x.o"}), {
      Stringpool pool(4);
      pool.add("a", true, NULL);
      pool.add("bcdef", true, NULL);
      pool.add("g", true, NULL);
      EXPECT_EQ(std::string("\0\0\0\0a\0\0\0bcdef\0\0\0g\0", 18), table(pool));
      EXPECT_EQ(16, pool.get_offset("g"));
    });
}

// A string that is the tail of another gets an offset inside it. "abc" starts at 4, so "bc" is 5
// and "c" is 6, and only "xc" and "abc" are written out.
TEST(Stringpool, TailSharing)
{
  IN_LINK(({"x.o"}), {
      Stringpool pool;
      pool.set_optimize();
      pool.add("xc", true, NULL);
      pool.add("abc", true, NULL);
      pool.add("bc", true, NULL);
      pool.add("c", true, NULL);
      EXPECT_EQ(std::string("\0xc\0abc\0", 8), table(pool));
      EXPECT_EQ(1, pool.get_offset("xc"));
      EXPECT_EQ(4, pool.get_offset("abc"));
      EXPECT_EQ(5, pool.get_offset("bc"));
      EXPECT_EQ(6, pool.get_offset("c"));
    });
  // -O2 asks for tail sharing too.
  IN_LINK(({"-O2", "x.o"}), {
      Stringpool pool;
      pool.add("bc", true, NULL);
      pool.add("xbc", true, NULL);
      EXPECT_EQ(std::string("\0xbc\0", 5), table(pool));
      EXPECT_EQ(2, pool.get_offset("bc"));
    });
}

// Without the leading null the first string starts at offset 0. A pool holding just the empty
// string is then one terminator long.
TEST(Stringpool, NoZeroNull)
{
  IN_LINK(({"x.o"}), {
      Stringpool pool;
      pool.set_no_zero_null();
      Stringpool::Key k;
      pool.add("", true, &k);
      pool.set_string_offsets();
      EXPECT_EQ(0, pool.get_offset_from_key(k));
      EXPECT_EQ(1u, pool.get_strtab_size());

      Stringpool opt;
      opt.set_no_zero_null();
      opt.set_optimize();
      opt.add("ab", true, NULL);
      opt.add("", true, NULL);
      // The empty string shares the terminator of "ab".
      EXPECT_EQ(std::string("ab\0", 3), table(opt));
      EXPECT_EQ(2, opt.get_offset(""));
    });
  // The leading null has to be given up before the first string is added, since offsets are handed
  // out from then on.
  DIES_IN_LINK(({"x.o"}), {
      Stringpool pool;
      pool.add("a", true, NULL);
      pool.set_no_zero_null();
    });
}

// Offsets and sizes are in bytes, not characters. In the 16-bit pool the null takes 2 bytes, so
// the first string is at 2 and its tail, one character on, at 4. The character 0x100 contains a
// zero byte, which must not end the string. In the 32-bit pool "A" is at 4 and the size is 4 + 8 =
// 12.
TEST(Stringpool, WideCharacters)
{
  IN_LINK(({"x.o"}), {
      typedef Stringpool_template<uint16_t> Pool16;
      Pool16 pool;
      const uint16_t hi[] = {'h', 0x100, 0};
      const uint16_t i[] = {0x100, 0};
      pool.set_optimize();
      Pool16::Key k;
      pool.add(hi, true, &k);
      pool.add(i, true, NULL);
      pool.set_string_offsets();
      EXPECT_EQ(2, pool.get_offset(hi));
      EXPECT_EQ(4, pool.get_offset(i));
      EXPECT_EQ(8u, pool.get_strtab_size());

      typedef Stringpool_template<uint32_t> Pool32;
      Pool32 p32;
      const uint32_t a[] = {0x41, 0};
      const uint32_t e[] = {0};
      Pool32::Key ke, ka;
      p32.add(e, true, &ke);
      p32.add(a, true, &ka);
      p32.set_string_offsets();
      EXPECT_EQ(0, p32.get_offset_from_key(ke));
      EXPECT_EQ(4, p32.get_offset_from_key(ka));
      std::vector<unsigned char> buf(p32.get_strtab_size());
      p32.write_to_buffer(buf.data(), buf.size());
      EXPECT_EQ(12u, buf.size());
      EXPECT_EQ(0x41u, *reinterpret_cast<uint32_t*>(&buf[4]));
    });
}

// Long strings of one length or of lengths one apart that differ only
// at their ends are told apart and each found again.
TEST(Stringpool, LongStringsDifferingAtTheirEnds)
{
  IN_LINK(({"x.o"}), {
      Stringpool pool;
      std::vector<std::string> strings;
      for (size_t len : {0xfffeUL, 0xffffUL, 0x10000UL, 70000UL})
	{
	  // Each length adds a run of 'a' and a twin of the same length ending in 'b', eight strings
	  // in all. The run of 70000 is at index 6 and so has key 7.
	  strings.push_back(std::string(len, 'a'));
	  strings.push_back(std::string(len - 1, 'a') + 'b');
	}
      std::vector<Stringpool::Key> keys;
      for (const std::string& str : strings)
	{
	  // Zero is no valid key, so a key that was not set would be noticed.
	  Stringpool::Key k = 0;
	  pool.add(str, true, &k);
	  keys.push_back(k);
	}
      for (size_t i = 0; i < strings.size(); ++i)
	{
	  // Two strings wrongly taken for one would repeat an earlier key and break this count.
	  EXPECT_EQ(i + 1, keys[i]) << strings[i].size();
	  Stringpool::Key k = 0;
	  const char* found = pool.find(strings[i].c_str(), &k);
	  ASSERT_NE(nullptr, found) << i;
	  EXPECT_EQ(strings[i], found);
	  EXPECT_EQ(keys[i], k);
	}
      // A shorter run of the same character is not there.
      EXPECT_EQ(nullptr, pool.find(std::string(0xfffd, 'a').c_str(), NULL));
      Stringpool::Key k = 0;
      pool.add(std::string(70000, 'a'), true, &k);
      EXPECT_EQ(keys[6], k);
    });
}

// The strings "0" to "8199" get keys 1 to 8200, so key 8193 is "8192". Its offset is the leading
// null plus each earlier string and its terminator: 1 + 10*2 + 90*3 + 900*4 + 7192*5 = 39851.
TEST(Stringpool, BlocksAndChunks)
{
  IN_LINK(({"x.o"}), {
      Stringpool pool;
      // 999 characters fit the shared block; 1000 get a block of their
      // own, which leaves the shared block in front.
      pool.add(std::string(999, 'a'), true, NULL);
      pool.add(std::string(1000, 'b'), true, NULL);
      Stderr_capture capture;
      pool.print_stats("blocks");
      std::string out = capture.text();
      EXPECT_NE(std::string::npos,
		out.find("varn: blocks Stringdata structures: 2\n"));

      Stringpool many;
      Stringpool::Key k = 0;
      many.reserve(9000);
      for (int i = 0; i < 8200; ++i)
	many.add(std::to_string(i), true, &k);
      EXPECT_EQ(8200u, k);
      // Key 8193 is the first element of the second chunk.
      int expected = 1;
      for (int i = 0; i < 8192; ++i)
	expected += std::to_string(i).size() + 1;
      EXPECT_EQ(expected, many.get_offset_from_key(8193));
      EXPECT_EQ(std::string("8192"),
		std::string(many.find("8192", &k)));
      EXPECT_EQ(8193u, k);
    });
  // One string was added, so key 1 is the last valid key and 2 is out of range.
  DIES_IN_LINK(({"x.o"}), {
      Stringpool pool;
      pool.add("a", true, NULL);
      pool.get_offset_from_key(2);
    });
  // Lookup of an offset by string, unlike lookup by key, requires set_string_offsets to have run.
  DIES_IN_LINK(({"x.o"}), {
      Stringpool pool;
      pool.add("a", true, NULL);
      pool.get_offset("a");
    });
}

} // End anonymous namespace.
