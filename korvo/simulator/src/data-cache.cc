// Data caches.
#include "data-cache.h"
#include "exception.h"

#include <boost/format.hpp>

#include <algorithm>
#include <stdexcept>
#include <typeinfo>

namespace korvo
{
  // The test is on the dynamic type, so an object of a derived class such as
  // set_assoc_data_cache_t leaves Direct unchanged. read() and write() repeat the call each time,
  // so Direct follows what Peek.main() currently returns.
  void ideal_data_cache_t::go_direct()
  {
    // Classes derived from this one have their own operations.
    if (typeid(*this) == typeid(ideal_data_cache_t))
      Direct = Peek.main();
  }

  // Takes the data from Peek instead of Memory.read, so the access completes at once and the
  // result is true on every call.
  bool ideal_data_cache_t::read(core_view_t &s, uword_t address,
                                byte_t *value, uword_t size, bool is_fetch)
  {
    go_direct();
    Peek(s, address, value, size, is_fetch);
    return true;
  }

  bool ideal_data_cache_t::write(core_view_t &s, uword_t address,
                                 byte_t *value, uword_t size)
  {
    go_direct();
    Memory.write_peek(s, address, value, size);
    return true;
  }

  void ideal_data_cache_t::read_peek(core_view_t &s, uword_t address,
                                     byte_t *value, uword_t size,
                                     bool is_fetch)
  {
    Peek(s, address, value, size, is_fetch);
  }

  void ideal_data_cache_t::write_peek(core_view_t &s, uword_t address,
                                      byte_t *value, uword_t size)
  {
    Memory.write_peek(s, address, value, size);
  }

  // Passes the memory's own result up: false means the access has not completed and the caller has
  // to repeat it.
  bool no_data_cache_t::read(core_view_t &s, uword_t address, byte_t *value,
                             uword_t size, bool is_fetch)
  {
    return Memory.read(s, address, value, size, is_fetch);
  }

  bool no_data_cache_t::write(core_view_t &s, uword_t address, byte_t *value,
                              uword_t size)
  {
    return Memory.write(s, address, value, size);
  }

  bool no_data_cache_t::is_ready() { return Memory.is_ready(); }

  template <bool LRU>
  set_assoc_data_cache_t<LRU>::set_assoc_data_cache_t(
      memory_t &memory, unsigned int associativity, unsigned int num_blocks,
      unsigned int num_block_bytes)
    : ideal_data_cache_t(memory), Num_blocks(num_blocks),
      Num_block_bytes(num_block_bytes), Associativity(associativity),
      Num_indexes(0), Is_busy(false), Content(nullptr), Buffer(nullptr),
      Block_shift(-1)
  {
    // The geometry is checked before the division and the allocations below. An associativity of 0
    // would divide by zero, and a throw at this point leaves nothing to free, which matters
    // because the destructor does not run for a half-built object.
    std::string error =
        config_error(associativity, num_blocks, num_block_bytes);
    if (!error.empty())
      throw std::invalid_argument(error);

    Mmu = nullptr;
    // The division rounds down: 7 lines at associativity 2 give 3 sets. The check above guarantees
    // at least one set.
    Num_indexes = num_blocks / associativity;
    Block_shift = -1;
    // n & (n - 1) is 0 only for powers of two (or 0). With 32-byte lines and 64 sets Block_shift
    // becomes 5; with 24-byte lines it keeps the -1 that marks a geometry shifts cannot handle.
    if ((Num_block_bytes & (Num_block_bytes - 1)) == 0 &&
        (Num_indexes & (Num_indexes - 1)) == 0)
      Block_shift = __builtin_ctz(Num_block_bytes);
    Content = new cache_tags_t[Num_indexes];
    for (unsigned int i = 0; i < Num_indexes; i++)
    {
      Content[i] = new cache_tag_t[Associativity];
      for (unsigned int j = 0; j < Associativity; j++)
        Content[i][j] = cache_tag_t{false, 0};
    }
    // One line of scratch space, shared by read misses and writes; Buffer_stamp tells whether it
    // still holds a line prepared for a write.
    Buffer = new byte_t[num_block_bytes];
    reset_stats();
  }

  template <bool LRU>
  set_assoc_data_cache_t<LRU>::~set_assoc_data_cache_t()
  {
    for (unsigned int i = 0; i < Num_indexes; i++)
      delete[] Content[i];
    delete[] Content;
    delete[] Buffer;
  }

  // Returns an empty string for a usable geometry, else the message for the first check that
  // fails. The size is multiplied in udword_t because 65536 lines of 65536 bytes would wrap to 0
  // in 32 bits and pass.
  template <bool LRU>
  std::string set_assoc_data_cache_t<LRU>::config_error(
      unsigned int associativity, unsigned int num_blocks,
      unsigned int num_block_bytes)
  {
    if (num_block_bytes == 0)
      return "Invalid cache line size: 0.";
    if (num_blocks == 0)
      return "Invalid cache size: 0.";
    // A size of 0 rounded up to whole lines wraps to the whole address
    // space.
    if ((udword_t)num_blocks * num_block_bytes > 0xFFFFFFFFu)
      return "Cache too large.";
    // Associativity equal to the number of lines is allowed and gives a single, fully associative
    // set.
    if (associativity == 0 || associativity > num_blocks)
      return (boost::format("Invalid cache associativity %1% for %2% "
                            "lines.") %
              associativity % num_blocks)
          .str();
    return std::string();
  }

  // Returns the way holding the line, or -1. The search may stop at the first invalid way because
  // valid ways stay packed at the front: read() inserts at way 0 and shifts the rest back, and
  // flush_cache() clears whole sets.
  template <bool LRU>
  int set_assoc_data_cache_t<LRU>::find(cache_tags_t set,
                                        uword_t block_address) const
  {
    for (unsigned int i = 0; i < Associativity && set[i].Is_valid; i++)
      if (set[i].Block_address == block_address)
        return (int)i;
    return -1;
  }

  template <bool LRU>
  bool set_assoc_data_cache_t<LRU>::read(core_view_t &s, uword_t address,
                                         byte_t *value, uword_t size,
                                         bool is_fetch)
  {
    uword_t block_address = get_block_address(address, size);
    // An access must lie within one line. With 16-byte lines, 4 bytes at 0x1C end at distance 16
    // from line start 0x10 and pass; at 0x1E the distance is 18 and the access is refused. The
    // wider type keeps the sum from wrapping near the top of the address space.
    if ((udword_t)address + size - block_address > Num_block_bytes)
      simulation_exception_t::unaligned(address);

    cache_tags_t set = get_set(block_address);
    int i = find(set, block_address);
    if (i >= 0)
    {
      // Ways are ordered from most to least recently used. A hit on way 2 of [A, B, C] rotates
      // them to [C, A, B]. Without LRU the order changes on insertion only, so the line that was
      // loaded first is replaced first.
      if (LRU)
        std::rotate(set, set + i, set + i + 1);
      // The cache stores tags only, so even on a hit the bytes come from Peek.
      Peek(s, address, value, size, is_fetch);
      Num_read_hits++;
      Num_read_hit_bytes += size;
      Is_busy = false;
      return true;
    }

    // The miss below overwrites Buffer. Stamp 0 makes the next write() fill it again instead of
    // sending a wrong line.
    Buffer_stamp = 0;
    if (!Memory.read(s, block_address, Buffer, Num_block_bytes, is_fetch))
    {
      // The caller repeats the read until it succeeds. Each failed try adds one stall cycle, while
      // tags and miss counters stay untouched, so a miss is counted once however long it takes.
      Is_busy = true;
      Num_stall_cycles++;
      return false;
    }

    // Shifts the ways back by one and drops the last: [A, B] becomes [X, A] for a new line X. The
    // ranges overlap, so the copy has to run from the end. With associativity 1 nothing is shifted
    // and way 0 is simply replaced.
    std::copy_backward(set, set + Associativity - 1, set + Associativity);
    set[0] = cache_tag_t{true, block_address};
    Peek(s, address, value, size, is_fetch);
    Num_read_misses++;
    Num_read_miss_bytes += size;
    Is_busy = false;
    return true;
  }

  template <bool LRU>
  bool set_assoc_data_cache_t<LRU>::write(core_view_t &s, uword_t address,
                                          byte_t *value, uword_t size)
  {
    // Write-through of the whole line, without allocation. A retry peeks
    // the line again only when the memory may have changed since.
    uword_t block_address = get_block_address(address, size);
    if (Buffer_stamp == 0 || block_address != Buffer_block ||
        Buffer_stamp != Peek.content_stamp())
      fill_buffer(s, block_address);
    // Buffer holds the line as it was before this store. The new bytes follow in finish_write(),
    // after the transfer has completed; in the reverse order the old line would overwrite them.
    if (!Memory.write(s, block_address, Buffer, Num_block_bytes))
    {
      Num_stall_cycles++;
      Is_busy = true;
      // Describes the pending transfer, with pointers to this cache's own stall counter and busy
      // flag. A write that completes sets Below to null, which ends the record.
      Waiting_write = waiting_write_t{&Memory,        address,
                                      size,           block_address,
                                      Num_block_bytes, &Num_stall_cycles,
                                      &Is_busy};
      return false;
    }
    Waiting_write.Below = nullptr;
    finish_write(s, address, value, size, block_address);
    return true;
  }

  // Keeps the line address and content stamp together with the bytes; write() compares both before
  // it reuses Buffer on a retry.
  template <bool LRU>
  void set_assoc_data_cache_t<LRU>::fill_buffer(core_view_t &s,
                                                uword_t block_address)
  {
    Peek(s, block_address, Buffer, Num_block_bytes, false);
    Buffer_block = block_address;
    Buffer_stamp = Peek.content_stamp();
  }

  template <bool LRU>
  void set_assoc_data_cache_t<LRU>::finish_write(core_view_t &s,
                                                 uword_t address,
                                                 byte_t *value, uword_t size,
                                                 uword_t block_address)
  {
    // The lookup serves the statistics only: a write neither inserts a line nor changes the order
    // of the ways, even with LRU.
    if (find(get_set(block_address), block_address) >= 0)
    {
      Num_write_hits++;
      Num_write_hit_bytes += size;
    }
    else
    {
      Num_write_misses++;
      Num_write_miss_bytes += size;
    }
    Memory.write_peek(s, address, value, size);
    Is_busy = false;
  }

  template <bool LRU>
  void set_assoc_data_cache_t<LRU>::print(const core_view_t &,
                                          std::ostream &os)
  {
    for (unsigned int i = 0; i < Num_indexes; i++)
    {
      // Valid ways are packed at the front, so an invalid way 0 means that the whole set is empty.
      if (!Content[i][0].Is_valid)
        continue;
      os << boost::format("%1$03d:") % i;
      for (unsigned int j = 0; j < Associativity && Content[i][j].Is_valid;
           j++)
        os << boost::format("  %1$08x") % Content[i][j].Block_address;
      os << "\n";
    }
    os << "\n";
  }

  template <bool LRU>
  void set_assoc_data_cache_t<LRU>::print_stats(
      const core_view_t &s, std::ostream &os, const memory_stats_options_t &)
  {
    udword_t R = Num_read_hits + Num_read_misses;
    // Whole percent, rounded down: 1 miss in 3 reads shows as 33. Without reads the rate is 0.
    udword_t read_miss_rate = R ? Num_read_misses * 100 / R : 0;
    udword_t BR = Num_read_hit_bytes + Num_read_miss_bytes;
    // Bytes requested for each byte that misses brought in: 256 bytes read with 8 misses on
    // 16-byte lines give 2.0.
    float read_reuse =
        (float)BR / (float)(Num_read_misses * Num_block_bytes);
    udword_t W = Num_write_hits + Num_write_misses;
    udword_t write_miss_rate = W ? Num_write_misses * 100 / W : 0;
    udword_t BW = Num_write_hit_bytes + Num_write_miss_bytes;
    float write_reuse = (float)BW / (float)(Num_block_bytes * W);
    udword_t T = (udword_t)Num_block_bytes * (Num_read_misses +
                                              Num_write_misses);
    float transfer_ratio = (R || W) ? (float)T / (float)(BR + BW) : 0.0f;

    os << boost::format("   Bytes Transferred   : %1$10d\n"
                        "   Transfer Ratio      : %2$10.3f\n"
                        "   Miss Stall Cycles   : %3$10d  %4$10.2f%%\n\n") %
              T % transfer_ratio % Num_stall_cycles %
              stats_percent(Num_stall_cycles, core_cycle(s));

    os << boost::format(
              "                           total        hit      miss    "
              "miss-rate     reuse\n"
              "   Reads            : %1$10d %2$10d %3$10d %4$10d%%\n"
              "   Bytes Read       : %5$10d %6$10d %7$10d          - "
              "%8$10.2f\n"
              "   Writes           : %9$10d %10$10d %11$10d %12$10d%%\n"
              "   Bytes Written    : %13$10d %14$10d %15$10d          - "
              "%16$10.2f\n") %
              R % Num_read_hits % Num_read_misses % read_miss_rate % BR %
              Num_read_hit_bytes % Num_read_miss_bytes % read_reuse % W %
              Num_write_hits % Num_write_misses % write_miss_rate % BW %
              Num_write_hit_bytes % Num_write_miss_bytes % write_reuse;
  }

  // Clears the counters but not the tags, so counting can restart with a warm cache.
  template <bool LRU> void set_assoc_data_cache_t<LRU>::reset_stats()
  {
    Num_stall_cycles = 0;
    Num_read_hits = Num_read_misses = 0;
    Num_read_hit_bytes = Num_read_miss_bytes = 0;
    Num_write_hits = Num_write_misses = 0;
    Num_write_hit_bytes = Num_write_miss_bytes = 0;
  }

  // Dropping the tags is enough, since writes go through to Memory and no line holds data that
  // must be written back. The counters are kept.
  template <bool LRU> void set_assoc_data_cache_t<LRU>::flush_cache()
  {
    for (unsigned int i = 0; i < Num_indexes; i++)
      for (unsigned int j = 0; j < Associativity; j++)
        Content[i][j].Is_valid = false;
  }

  // The member templates are defined in a source file, so both variants are instantiated here for
  // other translation units to link against.
  template class set_assoc_data_cache_t<true>;
  template class set_assoc_data_cache_t<false>;
}
