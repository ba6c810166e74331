// Option value types: spellings, sizes, addresses and streams.
#include "korvo-run.h"
#include "options.h"
#include "symbol.h"

#include <boost/program_options.hpp>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

using namespace korvo;
namespace po = boost::program_options;

namespace
{
  /// Parse one option value the way the option library does; the error
  /// text on rejection, "" on success.
  template<typename T>
  std::string parse(const std::string &text, T &value)
  {
    // Text is attached with "--opt=" so that a value such as "-5" reaches the parser as a value
    // and is not taken for another option.
    po::options_description desc;
    desc.add_options()("opt", po::value<T>(&value), "");
    std::string arg = "--opt=" + text;
    const char *argv[] = {"prog", arg.c_str()};
    try
    {
      po::variables_map vm;
      po::store(po::parse_command_line(2, argv, desc), vm);
      // The value is assigned only here. A rejected text already throws in store(), so the
      // caller's variable keeps its old content, which the size and address tests rely on.
      po::notify(vm);
      return "";
    }
    catch (po::error &e)
    {
      return e.what();
    }
  }

  template<typename T>
  std::string written(const T &v)
  {
    std::ostringstream os;
    os << v;
    return os.str();
  }

  bool contains(const std::string &s, const std::string &part)
  {
    return s.find(part) != std::string::npos;
  }
}

TEST(OptionValues, Enumerations)
{
  debug_format_e df = DF_SHORT;
  // Input is matched without regard to case, while output uses a single lower-case spelling.
  EXPECT_EQ("", parse("CALLS-Indent", df));
  EXPECT_EQ(DF_CALLS_INDENT, df);
  EXPECT_EQ("calls-indent", written(df));
  EXPECT_TRUE(contains(parse("Foo", df), "Unknown debug output option: Foo"));

  mem_check_e mc = MCK_NONE;
  // Two spellings are accepted but the short one is written, so the text does not survive a round
  // trip: "error-addr" becomes "err-addr".
  EXPECT_EQ("", parse("error-addr", mc));
  EXPECT_EQ(MCK_ERROR_ADDR, mc);
  EXPECT_EQ("err-addr", written(mc));
  EXPECT_EQ("", parse("error", mc));
  EXPECT_EQ("err", written(mc));

  debug_cache_e dc = DC_NONE;
  EXPECT_EQ("", parse("MISS", dc));
  EXPECT_EQ(DC_MISS, dc);
  EXPECT_TRUE(contains(parse("some", dc), "Unknown debug-cache option: some"));

  stack_cache_e sc = SC_IDEAL;
  EXPECT_EQ("", parse("lblock", sc));
  EXPECT_EQ("lblock", written(sc));
  method_cache_e m = MC_IDEAL;
  // Unlike the set-associative kinds, the method cache kind takes no number of ways after the
  // policy, and the message repeats the text as it was typed.
  EXPECT_TRUE(contains(parse("LRU2", m), "Unknown method cache kind: LRU2"));
  instr_cache_e ic = IC_MCACHE;
  EXPECT_EQ("", parse("icache", ic));
  EXPECT_EQ(IC_ICACHE, ic);
  main_memory_kind_e gm = GM_SIMPLE;
  EXPECT_EQ("", parse("LPDDR4", gm));
  EXPECT_EQ("lpddr4", written(gm));
  // A value inside the enumeration's range that names no kind.
  EXPECT_EQ("", written((stack_cache_e)7));
}

TEST(OptionValues, SetAssociativeKinds)
{
  // Without a number lru leaves the ways at 0, while dm, ideal and no set them to 1. Text after
  // the digits is dropped, so "lru2x" is read as 2 ways and written back as "lru2".
  struct { const char *Text; set_assoc_policy_e Policy; uword_t Ways;
           const char *Written; } ok[] = {
    {"lru", SAC_LRU, 0, "lru"},
    {"LRU4", SAC_LRU, 4, "lru4"},
    {"lru2x", SAC_LRU, 2, "lru2"},
    {"fifo256", SAC_FIFO, 256, "fifo256"},
    {"dm", SAC_DM, 1, "dm"},
    {"ideal", SAC_IDEAL, 1, "ideal"},
    {"no", SAC_NO, 1, "no"},
  };
  for (const auto &c : ok)
  {
    set_assoc_cache_type v;
    EXPECT_EQ("", parse(c.Text, v)) << c.Text;
    EXPECT_EQ(c.Policy, v.policy) << c.Text;
    EXPECT_EQ(c.Ways, v.associativity) << c.Text;
    EXPECT_EQ(c.Written, written(v));
  }

  // 512 is above the limit, 3 is not a power of two, 0 is no valid count and "x" is no number. The
  // message ends with the full text, policy included.
  for (const char *bad : {"fifo512", "lru3", "lru0", "lrux"})
  {
    set_assoc_cache_type v;
    EXPECT_TRUE(contains(parse(bad, v),
                         std::string("Invalid associativity (power of two "
                                     "<= 256)") + bad)) << bad;
  }
  set_assoc_cache_type v;
  EXPECT_TRUE(contains(parse("Random", v),
                       "Unknown set-associative cache kind: Random"));
}

TEST(OptionValues, ByteSizes)
{
  // Output picks the largest unit that divides the value exactly: 131072 is 128 * 1024 and prints
  // as "128k", while 1025 has no such unit and stays plain. 3g is 3221225472, which still fits in
  // 32 bits.
  struct { const char *Text; uword_t Value; const char *Written; } ok[] = {
    {"2M", 2097152, "2m"}, {"2mb", 2097152, "2m"}, {"1g", 1u << 30, "1g"},
    {"128K", 131072, "128k"}, {"16", 16, "16"}, {"0", 0, "0"},
    {"3g", 3u << 30, "3g"}, {"1025", 1025, "1025"},
  };
  for (const auto &c : ok)
  {
    byte_size_t v;
    EXPECT_EQ("", parse(c.Text, v)) << c.Text;
    EXPECT_EQ(c.Value, v.value()) << c.Text;
    EXPECT_EQ(c.Written, written(v));
  }

  // The starting value 7 has to survive every rejection below, which the last line of the test
  // checks.
  byte_size_t v(7);
  EXPECT_TRUE(contains(parse("3KiB", v), "Unknown unit: KiB"));
  // Leading digits are the number and the rest is the unit, so "0x100" reads as 0 followed by a
  // unit "x100". Hexadecimal is for addresses only.
  EXPECT_TRUE(contains(parse("0x100", v), "Unknown unit: x100"));
  // Sizes that do not fit in 32 bits are rejected, not wrapped.
  EXPECT_NE("", parse("4g", v));
  // 4194304 * 1024 is exactly 2^32, the smallest size that no longer fits.
  EXPECT_NE("", parse("4194304k", v));
  EXPECT_NE("", parse("99999999999", v));
  EXPECT_NE("", parse("k", v));
  EXPECT_NE("", parse("-5", v));
  EXPECT_NE("", parse("1 k", v));
  EXPECT_EQ(7u, v.value());
}

TEST(OptionValues, Addresses)
{
  // A leading 0 selects octal, so "010" is 8, and for the same reason "09" is among the rejected
  // texts below.
  struct { const char *Text; uword_t Value; } ok[] = {
    {"0xf0000000", 0xf0000000}, {"010", 8}, {"0", 0}, {"4096", 4096},
    {"0xFFFFFFFF", 0xffffffff},
  };
  for (const auto &c : ok)
  {
    address_t a;
    EXPECT_EQ("", parse(c.Text, a)) << c.Text;
    EXPECT_EQ(c.Value, a.value()) << c.Text;
    EXPECT_EQ("", a.get_symbol());
  }
  EXPECT_EQ("0xf0000000", written(address_t(0xf0000000)));
  EXPECT_EQ("0x0", written(address_t()));

  // Text that is not a number is rejected instead of becoming 0.
  for (const char *bad : {"0XF0000000", "09", "0x", "12abc", "0x1g",
                          "0x100000000", "4294967296"})
  {
    address_t a(5);
    EXPECT_NE("", parse(bad, a)) << bad;
    EXPECT_EQ(5u, a.value()) << bad;
  }
}

TEST(OptionValues, SymbolicAddressesResolveAfterLoading)
{
  symbol_map_t m;
  m.add(symbol_info_t(0x200, 0x10, true, "main"));
  m.sort();

  address_t a;
  ASSERT_EQ("", parse("main", a));
  EXPECT_EQ("main", a.get_symbol());
  // Parsing the option stores just the name, because symbols are not known yet. The value stays 0
  // until parse(m) looks the name up, and afterwards the address is written instead of the name.
  EXPECT_EQ(0u, a.value());
  EXPECT_EQ(0x200u, a.parse(m));
  EXPECT_EQ("0x200", written(a));

  address_t missing;
  ASSERT_EQ("", parse("nothere", missing));
  // An unknown name is accepted on the command line and shows up only here, as the all-ones
  // address.
  EXPECT_EQ(0xffffffffu, missing.parse(m));

  // The number 0 is looked up under the empty name.
  address_t zero;
  ASSERT_EQ("", parse("0", zero));
  EXPECT_EQ(0xffffffffu, zero.parse(m));
  address_t given(0x40);
  EXPECT_EQ(0x40u, given.parse(m));
}

TEST(Streams, GetAndFree)
{
  EXPECT_EQ(&std::cerr, get_stream("", std::cerr));
  // For "-" the fallback argument decides the direction only: an output fallback, even cerr, gives
  // cout, and an input fallback gives cin.
  EXPECT_EQ(&std::cout, get_stream("-", std::cerr));
  EXPECT_EQ(&std::cin, get_stream("-", std::cin));

  try
  {
    get_stream("/nonexistent/dir/file", std::cin);
    FAIL();
  }
  catch (std::ios_base::failure &e)
  {
    EXPECT_STREQ("Failed to open file: /nonexistent/dir/file", e.what());
  }

  korvo::testing::TempDir dir{"korvo-stream-test"};
  std::string path = dir.file("stream");
  std::ostream *os = get_stream(path, std::cout);
  *os << "data";
  // The writer must be released before the file is read back, since its data may still sit in the
  // stream's buffer.
  free_stream(os);
  std::istream *is = get_stream(path, std::cin);
  std::string s;
  *is >> s;
  EXPECT_EQ("data", s);
  free_stream(is);

  // A directory opens, but is refused as an input.
  try
  {
    get_stream(dir.file(""), std::cin);
    FAIL();
  }
  catch (std::ios_base::failure &e)
  {
    EXPECT_EQ("Failed to read file: " + dir.file("") + ": Is a directory",
              std::string(e.what()));
  }

  // The cast selects one of the overloads, as a bare nullptr would fit both. The standard streams
  // must survive these calls because the rest of the program keeps using them.
  free_stream((std::istream *)nullptr);
  free_stream(&std::cout);
  free_stream(&std::cerr);
}
