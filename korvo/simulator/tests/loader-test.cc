// Program loaders on ELF executables and raw images.
#include "core-test-util.h"
#include "korvo-test-elf.h"
#include "loader.h"
#include "memory.h"
#include "symbol.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

using namespace korvo;
using korvo_test::elf_writer_t;

namespace
{
  /// Records the bytes written through write_peek.
  class recording_memory_t : public memory_t
  {
  public:
    // Keyed by address, so an address that was never written can be told apart from one that was
    // written with zero.
    std::map<uword_t, int> Bytes;
    // Counts calls, not bytes, which lets the tests check how the loader splits up its writes.
    unsigned Writes = 0;

    // The ordinary accesses report success and record nothing; data that a loader sent this way
    // would be missing from Bytes.
    bool read(core_view_t &, uword_t, byte_t *, uword_t, bool) override
    {
      return true;
    }
    bool write(core_view_t &, uword_t, byte_t *, uword_t) override
    {
      return true;
    }
    void read_peek(core_view_t &, uword_t, byte_t *, uword_t, bool) override
    {
    }
    void write_peek(core_view_t &, uword_t address, byte_t *value,
                    uword_t size) override
    {
      Writes++;
      // The cast keeps bytes from 0x80 up positive, so 0xaa is stored as 170 and compares equal to
      // the literal in the tests.
      for (uword_t i = 0; i < size; i++)
        Bytes[address + i] = (unsigned char)value[i];
    }
    bool is_ready() override { return true; }
    void tick(core_view_t &) override {}
    void print(const core_view_t &, std::ostream &) override {}
    void print_stats(const core_view_t &, std::ostream &,
                     const memory_stats_options_t &) override {}
    void reset_stats() override {}
  };

  // Takes ownership of the loader that create_loader() returns. The stream is local and gone on
  // return, so the later reads in the tests depend on the loader not going back to it.
  std::unique_ptr<loader_t> load(const std::vector<uint8_t> &bytes)
  {
    std::istringstream is(std::string(bytes.begin(), bytes.end()));
    return std::unique_ptr<loader_t>(create_loader(is));
  }

  // Stores a word with its high byte first, the byte order of the test images: 0x10000 becomes 00
  // 01 00 00. The index is unchecked, so four bytes must exist from that position on.
  void put32(std::vector<uint8_t> &b, uint32_t at, uint32_t v)
  {
    b[at] = v >> 24;
    b[at + 1] = v >> 16;
    b[at + 2] = v >> 8;
    b[at + 3] = v;
  }
}

TEST(Loader, ElfSymbolsSectionsAndEntry)
{
  elf_writer_t w;
  w.Entry = 0x104;
  w.add_code(".text", 0x100, {0x00400000, 0x00400000});
  w.add_section(".data", 1, 0x3, 0x800, {1, 2, 3, 4});
  w.add_code(".text2", 0x200, {0x00400000});
  w.add_symbol("main", 0x100, 8, 2);
  w.add_symbol("data", 0x800, 4, 1);
  std::unique_ptr<loader_t> l = load(w.build());

  EXPECT_TRUE(l->is_ELF());
  EXPECT_EQ(0x104u, l->get_program_entry());

  symbol_map_t m;
  section_list_t text;
  l->load_symbols(m, text);
  // Only the two code sections are listed; .data is left out although it was added between them.
  ASSERT_EQ(2u, text.size());
  EXPECT_EQ(0x100u, text[0].addr);
  EXPECT_EQ(8u, text[0].size);
  EXPECT_EQ(0x200u, text[1].addr);
  // The section's file offset, not its address, selects the word. The bytes come back in image
  // order, so they are swapped before comparing.
  EXPECT_EQ(0x00400000u, __builtin_bswap32(l->read_word(text[0].offset)));

  // The null entry is a symbol too: empty name at 0, sorted first.
  ASSERT_EQ(3u, m.symbols().size());
  EXPECT_EQ("", m.symbols()[0].Name);
  EXPECT_EQ(0x100, m.find("main"));
  EXPECT_TRUE(m.symbols()[1].IsFunc);
  EXPECT_FALSE(m.symbols()[2].IsFunc);
  // Looking up an address gives a label with the distance from the symbol: 0x104 lies 4 bytes into
  // main, which covers 0x100 to 0x107.
  EXPECT_EQ("<main + 0x4>", m.find(0x104));
}

TEST(Loader, ElfSegmentsGoToPhysicalAddressesWithZeroFill)
{
  elf_writer_t w;
  // Two bytes come from the file but the segment takes five in memory, so 0x42 to 0x44 must be
  // filled with zeros.
  w.add_segment(0x40, {0xaa, 0xbb}, 5);
  w.add_segment(0x80, {0xcc}, 1);
  std::unique_ptr<loader_t> l = load(w.build());

  recording_memory_t mem;
  korvo_test::machine_t machine;
  l->load_to_memory(*machine.Sim, mem);
  EXPECT_EQ(0xaa, mem.Bytes[0x40]);
  EXPECT_EQ(0xbb, mem.Bytes[0x41]);
  // at() fails if the address was never written, whereas operator[] would insert a zero and hide a
  // missing fill.
  EXPECT_EQ(0, mem.Bytes.at(0x42));
  EXPECT_EQ(0, mem.Bytes.at(0x44));
  EXPECT_EQ(0u, mem.Bytes.count(0x45));
  EXPECT_EQ(0xcc, mem.Bytes[0x80]);
  // One write per segment plus one per zero byte.
  EXPECT_EQ(2u + 3u, mem.Writes);
}

TEST(Loader, RawImages)
{
  std::unique_ptr<loader_t> empty = load({});
  EXPECT_FALSE(empty->is_ELF());
  EXPECT_EQ(4u, empty->get_program_entry());
  symbol_map_t m;
  section_list_t text;
  empty->load_symbols(m, text);
  // A raw image is described as one text section, even when it is empty.
  ASSERT_EQ(1u, text.size());
  EXPECT_EQ(0u, text[0].size);
  EXPECT_TRUE(m.empty());

  // Larger than the initial reservation; a short ELF-like prefix is raw.
  std::vector<uint8_t> big(0x100000 + 3, 0x5a);
  // The third byte is still 0x5a, so the ELF magic does not match.
  big[0] = 0x7f;
  big[1] = 'E';
  std::unique_ptr<loader_t> raw = load(big);
  EXPECT_FALSE(raw->is_ELF());
  EXPECT_EQ(0x100003u, raw->get_binary_size());
  // Bytes beyond the image read as zero.
  EXPECT_EQ(0x5a000000u, __builtin_bswap32(raw->read_word(0x100002)));
  // Adding the word size to this address overflows 32 bits. A wrapped bounds check would pick up
  // bytes from the start of the image instead of zero.
  EXPECT_EQ(0u, raw->read_word(0xfffffffe));

  recording_memory_t mem;
  korvo_test::machine_t machine;
  std::unique_ptr<loader_t> small = load({1, 2, 3});
  small->load_to_memory(*machine.Sim, mem);
  // The image goes out in a single write starting at address 0, with no zero fill after it.
  EXPECT_EQ(1u, mem.Writes);
  EXPECT_EQ(3, mem.Bytes[2]);
}

TEST(Loader, IsElfLeavesTheStreamUnchanged)
{
  // The literal is split because "E" is a hex digit and would otherwise become part of the \x7f
  // escape.
  std::istringstream elf(std::string("\x7f" "ELFrest", 8));
  EXPECT_TRUE(is_elf(elf));
  std::string s;
  elf >> s;
  EXPECT_EQ(std::string("\x7f" "ELFrest"), s);

  std::istringstream shortish("\x7f" "E");
  EXPECT_FALSE(is_elf(shortish));
  // The check ran into the end of this two-byte stream. Extraction works only if the stream's
  // error state is restored along with its position.
  shortish >> s;
  EXPECT_EQ("\x7f" "E", s);
}

using LoaderDeathTest = ::testing::Test;

TEST(LoaderDeathTest, MalformedFilesAreRejected)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Holds one section, one symbol and one segment, so there is something of each kind to damage.
  // The variants further down are copies of it.
  elf_writer_t base;
  base.add_code(".text", 0x100, {0x00400000});
  base.add_symbol("main", 0x100, 4, 2);
  base.add_segment(0x100, {0, 0x40, 0, 0}, 4);
  std::vector<uint8_t> good = base.build();
  // Control case: the undamaged file must load, otherwise the exits below would prove nothing
  // about the patched fields.
  ASSERT_NO_FATAL_FAILURE(load(good));

  unsigned symtab = base.symtab_index();
  // Patches a single word in a fresh copy, so the damage of one case does not carry over to the
  // next.
  auto corrupt = [&](uint32_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    put32(b, at, v);
    return b;
  };

  struct { const char *What; std::vector<uint8_t> Bytes; } bad[] = {
    {"zero symbol entry size",
     corrupt(base.section_header_offset(symtab) + 36, 0)},
    {"symbol table beyond the file",
     corrupt(base.section_header_offset(symtab) + 16, 0x10000)},
    {"code beyond the file",
     corrupt(base.section_header_offset(1) + 20, 0x7fffffff)},
    {"segment beyond the file",
     corrupt(base.program_header_offset(0) + 16, 0x10000)},
    {"bad string table link",
     corrupt(base.section_header_offset(symtab) + 24, 77)},
    {"section headers beyond the file", corrupt(32, 0x7ffffff0)},
    {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
  };
  // Loading must end the process with status 1. The death test runs it in a child process, so the
  // loop goes on to the next case.
  for (const auto &b : bad)
    EXPECT_EXIT(load(b.Bytes), ::testing::ExitedWithCode(1), "") << b.What;

  // A symbol name offset past the string table.
  elf_writer_t names = base;
  std::vector<uint8_t> b = names.build();
  uint32_t sym1 = 0;
  {
    // The symbol table's offset field gives the first entry.
    uint32_t at = names.section_header_offset(symtab) + 16;
    // Reads the table's file offset, high byte first, and skips the 16 bytes of the null entry to
    // reach "main". The name offset is the first word of an entry, so the patch below hits it
    // directly.
    sym1 = (b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]) + 16;
  }
  put32(b, sym1, 0x100000);
  EXPECT_EXIT(load(b), ::testing::ExitedWithCode(1), "");

  // Here a header property is changed before building, so the rest of the file stays consistent
  // and only that property can cause the exit.
  elf_writer_t little = base;
  little.Little_endian = true;
  EXPECT_EXIT(load(little.build()), ::testing::ExitedWithCode(1), "");
  elf_writer_t other = base;
  other.Machine = 62;
  EXPECT_EXIT(load(other.build()), ::testing::ExitedWithCode(1), "");
  elf_writer_t wide = base;
  wide.Class = 2;
  EXPECT_EXIT(load(wide.build()), ::testing::ExitedWithCode(1), "");
}
