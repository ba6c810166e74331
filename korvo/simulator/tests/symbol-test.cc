// Symbol map, symbol expressions and the simulation exception's text.
#include "exception.h"
#include "symbol.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace korvo;

namespace
{
  /// Function f at 0x100 (size 0x40) with labels x at 0x110, y at 0x120.
  symbol_map_t function_with_labels()
  {
    // The symbols go in as 0x120, 0x100, 0x110, so sort() has real reordering to do before the
    // lookups.
    symbol_map_t m;
    m.add(symbol_info_t(0x120, 0, false, "y"));
    m.add(symbol_info_t(0x100, 0x40, true, "f"));
    m.add(symbol_info_t(0x110, 0, false, "x"));
    m.sort();
    return m;
  }

  std::string print(const symbol_map_t &m, word_t a, bool only_functions)
  {
    std::ostringstream os;
    m.print(os, a, only_functions);
    return os.str();
  }
}

TEST(SymbolMap, SymbolicForms)
{
  symbol_map_t m = function_with_labels();
  // f spans 0x100 up to but excluding 0x140. For 0x124 the nearest label at or below is y at
  // 0x120, which leaves the offset 0x4. With Only set, both the label and the offset are dropped,
  // so 0x124 and 0x114 give the same text. 0x200 lies past the end of f and 0x0 before its start.
  struct { word_t Address; bool Only; const char *Text; } cases[] = {
    {0x124, false, "<f:y + 0x4>"},
    {0x120, false, "<f:y>"},
    {0x104, false, "<f + 0x4>"},
    {0x100, false, "<f>"},
    {0x124, true, "<f>"},
    {0x114, true, "<f>"},
    {0x200, false, ""},
    {0x0, false, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.Text, print(m, c.Address, c.Only)) << std::hex << c.Address;
  EXPECT_EQ("<f:y + 0x4>", m.find(0x124));
}

TEST(SymbolMap, AddressZeroAndUncoveredAddressesPrintNothing)
{
  symbol_map_t m;
  m.add(symbol_info_t(0, 0x10, true, "start"));
  m.add(symbol_info_t(0x40, 0, false, "l"));
  m.sort();
  // Address 0 stays blank even though start covers 0x0 to 0xf; address 8 in the same function is
  // printed.
  EXPECT_EQ("", print(m, 0, false));
  EXPECT_EQ("", m.find(0));
  EXPECT_EQ("<start + 0x8>", m.find(8));
  // 0x20 is past the end of start at 0x10 and below the label at 0x40.
  EXPECT_EQ("", m.find(0x20));
  // A label outside any function is written without a function name before it.
  EXPECT_EQ("<l>", m.find(0x40));
  EXPECT_EQ("", symbol_map_t().find(0x40));
}

TEST(SymbolMap, SeveralLabelsAtOneAddressAreAllWritten)
{
  symbol_map_t m;
  m.add(symbol_info_t(0x100, 0x40, true, "f"));
  m.add(symbol_info_t(0x110, 0, false, "a"));
  m.add(symbol_info_t(0x110, 0, false, "b"));
  m.sort();
  std::string s = m.find(0x110);
  // Labels with equal addresses have no fixed order after sort(), so either text passes.
  EXPECT_TRUE(s == "<f:a:b>" || s == "<f:b:a>") << s;
}

TEST(SymbolMap, LookupsByNameAndAddress)
{
  symbol_map_t m = function_with_labels();
  EXPECT_EQ(0x110, m.find("x"));
  // find() by name returns an address, and all ones stands for a name that is not in the map.
  EXPECT_EQ((word_t)0xFFFFFFFF, m.find("nothere"));
  EXPECT_TRUE(m.contains("f"));
  EXPECT_FALSE(m.contains("nothere"));

  // A sized symbol alone is no label at its start address.
  EXPECT_FALSE(m.contains((word_t)0x100));
  EXPECT_TRUE(m.contains((word_t)0x110));
  m.add(symbol_info_t(0x100, 0, false, "entry"));
  m.sort();
  EXPECT_TRUE(m.contains((word_t)0x100));

  // 0x13c is the last word inside f and 0x140 the first address behind it. The last check starts
  // from the label x, which has size 0 and therefore covers nothing.
  EXPECT_TRUE(m.covers(0x100, 0x13c));
  EXPECT_FALSE(m.covers(0x100, 0x140));
  EXPECT_FALSE(m.covers(0x100, 0xfc));
  EXPECT_FALSE(m.covers(0x110, 0x114));
}

TEST(SymbolMap, AbsentSymbolWithAllOnesAddressIsNotContained)
{
  symbol_map_t m;
  m.add(symbol_info_t((word_t)0xFFFFFFFF, 0, false, "undef"));
  // The address equals the value find() gives for an unknown name, so the two cases cannot be told
  // apart.
  EXPECT_FALSE(m.contains("undef"));
}

TEST(RelocInfo, Values)
{
  symbol_map_t m;
  m.add(symbol_info_t(0x1000, 0, false, "t"));
  m.add(symbol_info_t(0x0f00, 0, false, "u"));
  m.add(symbol_info_t(0x10, 0, false, "b"));
  m.sort();

  reloc_info_t r;
  r.SymA = "t";
  r.set_format(22, 0, 2, true);
  word_t v = 0;
  // Relative to the PC, 0x1000 - 0x0ff8 is 8 bytes, and the shift by 2 turns that into 2 words.
  ASSERT_TRUE(r.get_value(m, v, 0x0ff8));
  EXPECT_EQ(2, v);

  // Below PC: the 22-bit pattern of the negative word distance.
  r.SymA = "u";
  // 0x0f00 - 0x1000 is -0x100 bytes or -0x40 words; cut to 22 bits, this is 0x400000 - 0x40 =
  // 0x3fffc0.
  ASSERT_TRUE(r.get_value(m, v, 0x1000));
  EXPECT_EQ(0x3fffc0, v);

  // Size 32 masks nothing; offset shifts the field; B is subtracted.
  reloc_info_t a;
  a.SymA = "t";
  a.SymB = "b";
  a.Addend = 1;
  a.set_format(32, 4, 0, false);
  ASSERT_TRUE(a.get_value(m, v, 0));
  EXPECT_EQ((0x1000 - 0x10 + 1) << 4, v);

  // 77 is a marker: a lookup that fails on either symbol must leave the output value untouched.
  v = 77;
  a.SymB = "missing";
  EXPECT_FALSE(a.get_value(m, v, 0));
  a.SymA = "missing";
  EXPECT_FALSE(a.get_value(m, v, 0));
  EXPECT_EQ(77, v);
}

TEST(SimulationException, Texts)
{
  symbol_map_t m;
  m.add(symbol_info_t(0x100, 0x40, true, "main"));
  m.sort();

  simulation_exception_t halt(simulation_exception_t::HALT, 42, 0x104, 7);
  EXPECT_EQ("0000002a", halt.get_message());
  EXPECT_EQ("Cycle 7: Halt called at 00000104<main + 0x4>: 0000002a\n",
            halt.to_string(m));

  simulation_exception_t zero(simulation_exception_t::UNMAPPED, 0u);
  EXPECT_EQ("Cycle 0: Unmapped memory access at 00000000: 00000000\n",
            zero.to_string(m));

  simulation_exception_t msg(simulation_exception_t::ILLEGAL_PC,
                             "Returning from xret to address 0!");
  // Cycle and PC can be filled in after construction. 0x200 is outside main, so no symbol follows
  // the address.
  msg.set_cycle(12, 0x200);
  EXPECT_EQ("Cycle 12: Program counter outside current method at 00000200: "
            "Returning from xret to address 0!\n", msg.to_string(m));

  // A kind outside the known ones gives a text without cycle or address.
  simulation_exception_t odd((simulation_exception_t::kind_t)9, "boom");
  EXPECT_EQ("Unknown simulation error: boom\n", odd.to_string(m));

  try
  {
    simulation_exception_t::unaligned(0x13);
    FAIL();
  }
  catch (simulation_exception_t &e)
  {
    // The exception is thrown with the bad address alone; PC and cycle are still 0 because
    // set_cycle() has not been called.
    EXPECT_EQ(simulation_exception_t::UNALIGNED, e.get_kind());
    EXPECT_EQ(0x13u, e.get_info());
    EXPECT_EQ(0u, e.get_pc());
    EXPECT_EQ("Cycle 0: Unaligned memory access at 00000000: 00000013\n",
              e.to_string(m));
  }
}
