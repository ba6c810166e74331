// The incremental relocation records of one relocation section: counting
// and writing agree on the places they skip.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "incremental-relocs.h"

namespace
{

struct Rec
{
  uint64_t offset;
  unsigned int sym;
  unsigned int type;
  int64_t addend;
};

template<int size, bool big_endian>
std::string
rela_bytes(const std::vector<Rec>& recs)
{
  const int n = elfcpp::Elf_sizes<size>::rela_size;
  std::string out(recs.size() * n, '\0');
  unsigned char* p = reinterpret_cast<unsigned char*>(&out[0]);
  for (const Rec& r : recs)
    {
      elfcpp::Rela_write<size, big_endian> w(p);
      w.put_r_offset(r.offset);
      if (size == 32)
	w.put_r_info((r.sym << 8) | r.type);
      else
	w.put_r_info((static_cast<uint64_t>(r.sym) << 32) | r.type);
      w.put_r_addend(r.addend);
      p += n;
    }
  return out;
}

// Counts, turns the counts into bases as the object model does, writes,
// and returns the record data.
template<int size, bool big_endian>
std::string
count_and_write(const std::vector<Rec>& recs, uint64_t data_offset,
		const std::map<uint64_t, int64_t>& mapping,
		std::vector<unsigned int>* counts_out)
{
  std::string relocs = rela_bytes<size, big_endian>(recs);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(relocs.data());
  const unsigned int local_count = 2;
  std::vector<unsigned int> counts(3, 0);
  auto is_mapped = [&](uint64_t off) { return mapping.at(off) != -1; };
  varn::count_incremental_relocs<size, big_endian, elfcpp::SHT_RELA>(
      p, recs.size(), local_count, data_offset == ~0ULL, is_mapped,
      [&](unsigned int g) { ++counts[g]; });
  *counts_out = counts;

  std::vector<unsigned int> bases(3);
  unsigned int running = 0;
  for (size_t g = 0; g < 3; ++g)
    {
      bases[g] = running;
      running += counts[g];
      counts[g] = 0;
    }
  const unsigned int rs = varn::incremental_reloc_size<size>();
  std::string view(running * rs, '\x55');
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;
  varn::write_incremental_relocs<size, big_endian, elfcpp::SHT_RELA>(
      p, recs.size(), local_count, 7, static_cast<Address>(data_offset),
      [&](uint64_t off) { return mapping.at(off); },
      [&](unsigned int g) { return bases[g] + counts[g]++; },
      reinterpret_cast<unsigned char*>(&view[0]), view.size());
  return view;
}

const std::vector<Rec> records = {
  { 0x08, 1, 2, 5 },		// a local symbol: no record
  { 0x10, 3, 2, -4 },		// global 1
  { 0x20, 2, 4, 9 },		// global 0, place dropped from the output
  { 0x30, 3, 10, 0x44 },	// global 1
  { 0x40, 4, 1, 1 },		// global 2
};

const std::map<uint64_t, int64_t> mapping = {
  { 0x08, 0x100 }, { 0x10, 0x108 }, { 0x20, -1 }, { 0x30, 0x120 },
  { 0x40, 0x128 },
};

TEST(IncrementalRelocs, UnmappedPlacesSkippedInBothPasses)
{
  std::vector<unsigned int> counts;
  std::string view = count_and_write<64, false>(records, ~0ULL, mapping,
						&counts);
  EXPECT_EQ(std::vector<unsigned int>({0, 2, 1}), counts);
  ASSERT_EQ(3u * 24, view.size());
  // Global 1's block first (global 0 has none), records in file order;
  // the offset is the mapped output offset itself.
  auto word32 = [&](size_t off) {
    return elfcpp::Swap<32, false>::readval(
	reinterpret_cast<const unsigned char*>(view.data()) + off);
  };
  auto word64 = [&](size_t off) {
    return elfcpp::Swap<64, false>::readval(
	reinterpret_cast<const unsigned char*>(view.data()) + off);
  };
  EXPECT_EQ(2u, word32(0));
  EXPECT_EQ(7u, word32(4));
  EXPECT_EQ(0x108u, word64(8));
  EXPECT_EQ(static_cast<uint64_t>(-4), word64(16));
  EXPECT_EQ(10u, word32(24));
  EXPECT_EQ(0x120u, word64(32));
  EXPECT_EQ(0x44u, word64(40));
  EXPECT_EQ(1u, word32(48));
  EXPECT_EQ(0x128u, word64(56));
}

TEST(IncrementalRelocs, FixedOffsetAndBigEndian32)
{
  std::vector<unsigned int> counts;
  // With a fixed place every relocation counts, the offset is r_offset
  // plus the data section's offset.
  std::string view = count_and_write<32, true>(records, 0x1000, mapping,
					       &counts);
  EXPECT_EQ(std::vector<unsigned int>({1, 2, 1}), counts);
  ASSERT_EQ(4u * 16, view.size());
  const std::string first("\0\0\0\x04\0\0\0\x07\0\0\x10\x20\0\0\0\x09", 16);
  EXPECT_EQ(first, view.substr(0, 16));
  const std::string second("\0\0\0\x02\0\0\0\x07\0\0\x10\x10\xff\xff\xff\xfc",
			   16);
  EXPECT_EQ(second, view.substr(16, 16));
}

} // End anonymous namespace.
