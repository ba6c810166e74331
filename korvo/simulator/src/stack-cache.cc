// Stack caches.
#include "stack-cache.h"
#include "exception.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace korvo
{
  namespace
  {
    // Prints the text and ends the process. It does not return, so spill_out can use it for a
    // phase that its own sequence of calls rules out, while bad stack use by the simulated program
    // is reported through simulation_exception_t.
    [[noreturn]] void internal_error(const char *what)
    {
      std::fprintf(stderr, "internal error: %s\n", what);
      std::abort();
    }

    /// The texts of the block checks of one operation.
    struct block_check_texts_t
    {
      // Reported when a frame needs more blocks than the whole cache has, however full the cache
      // is at that moment.
      const char *too_many_blocks;
      const char *not_a_multiple;
    };

    const block_check_texts_t RESERVE_TEXTS = {
        "Reserving more blocks thanthe number of blocks in the stack cache",
        "Reserving a frame size that is not a multiple of the stack block "
        "size."};
    const block_check_texts_t FREE_TEXTS = {
        "Freeing more blocks than the number of blocks in the stack cache",
        "Freeing a frame size that is not a multiple of the stack block "
        "size."};
    // store_fill also reports with the first of these texts, even when the refill belongs to a
    // free.
    const block_check_texts_t ENSURE_TEXTS = {
        "Ensuring more blocks than the number of blocks in the stack cache",
        "Ensuring a frame size that is not a multiple of the stack block "
        "size."};
  }

  // ---------------------------------------------------------------------
  // Ideal

  void ideal_stack_cache_t::resize_at_spill_end(size_t count)
  {
    // Content runs from the spill end to the stack top: the front byte has the highest address and
    // the back byte is offset 0. Growing or trimming at the front therefore leaves the offsets of
    // the remaining bytes unchanged. Added bytes are zero until a fill stores into them.
    if (count > Content.size())
      Content.insert(Content.begin(), count - Content.size(), 0);
    else
      Content.erase(Content.begin(),
                    Content.begin() + (Content.size() - count));
  }

  // Only the stack top moves. Content can grow without a fixed limit, so a reserve forces nothing
  // out and the number of bytes to transfer is 0.
  word_t ideal_stack_cache_t::prepare_reserve(core_view_t &, uword_t size,
                                              uword_t &, uword_t &stack_top)
  {
    stack_top -= size;
    return 0;
  }

  // Freeing past the cached part pulls the spill pointer up with the stack top, so it does not end
  // up below it. With the top at 0xE0 and the spill pointer at 0x100, freeing 0x40 bytes leaves
  // both at 0x120.
  word_t ideal_stack_cache_t::prepare_free(core_view_t &, uword_t size,
                                           uword_t &stack_spill,
                                           uword_t &stack_top)
  {
    stack_top += size;
    stack_spill = std::max(stack_spill, stack_top);
    return 0;
  }

  // Returns the number of bytes that ensure has to load. With the top at 0x100, the spill pointer
  // at 0x110 and a size of 0x20, the spill pointer becomes 0x120 and the result is 0x10. If enough
  // is cached already, nothing changes and the result is 0.
  word_t ideal_stack_cache_t::prepare_ensure(core_view_t &, uword_t size,
                                             uword_t &stack_spill,
                                             uword_t &stack_top)
  {
    if (stack_spill < stack_top)
      simulation_exception_t::stack_exceeded(
          (boost::format("Stack spill pointer %1$08x is below stack top "
                         "pointer %2$08x") %
           stack_spill % stack_top)
              .str());
    if (stack_top + size > stack_spill)
    {
      word_t delta = stack_top + size - stack_spill;
      stack_spill = stack_top + size;
      return delta;
    }
    return 0;
  }

  word_t ideal_stack_cache_t::prepare_spill(core_view_t &, uword_t size,
                                            uword_t &stack_spill,
                                            uword_t &stack_top)
  {
    // The first test keeps stack_spill - size from wrapping around, which would give a huge value
    // and let the second test pass.
    if (size > stack_spill || stack_spill - size < stack_top)
      simulation_exception_t::stack_exceeded(
          (boost::format("Spilling %1% bytes would move stack spill pointer"
                         "%2$08x below stack top pointer %3$08x") %
           size % stack_spill % stack_top)
              .str());
    stack_spill -= size;
    return size;
  }

  bool ideal_stack_cache_t::reserve(core_view_t &, uword_t size, word_t,
                                    uword_t, uword_t)
  {
    // The new frame goes to the back, the stack top end, so it takes offsets 0 to size - 1 and the
    // older bytes move up by size.
    Content.insert(Content.end(), size, 0);
    return true;
  }

  bool ideal_stack_cache_t::free(core_view_t &, uword_t size, word_t,
                                 uword_t, uword_t)
  {
    // Has to come before the resize, where an unsigned difference below zero would ask for an
    // enormous Content.
    if (size > Content.size())
      simulation_exception_t::stack_exceeded(
          "Freeing more than the current size of the stack cache.");
    Content.resize(Content.size() - size);
    return true;
  }

  bool ideal_stack_cache_t::ensure(core_view_t &s, uword_t size,
                                   word_t delta, uword_t new_spill,
                                   uword_t new_top)
  {
    // Content is only enlarged here, since an ensure may ask for less than is cached. It must
    // happen before the loop, which stores at offsets up to new_spill - new_top - 1.
    if (Content.size() < size)
      resize_at_spill_end(size);
    // Loads just the delta bytes below the new spill pointer; bytes nearer the stack top are
    // cached already and may be newer than memory. The loop uses read_peek, so the operation
    // finishes in one call.
    for (uword_t a = new_spill - delta; a != new_spill; a++)
    {
      byte_t b;
      Memory.read_peek(s, a, &b, 1, false);
      at(a - new_top) = b;
    }
    return true;
  }

  bool ideal_stack_cache_t::spill(core_view_t &s, uword_t, word_t delta,
                                  uword_t new_spill, uword_t new_top)
  {
    // Copies the range that the spill pointer has just passed, [new_spill, new_spill + delta), to
    // memory. Content keeps its size.
    for (uword_t a = new_spill; a != new_spill + delta; a++)
    {
      // An address below the stack top wraps to a very large offset, so the one comparison below
      // catches both ends of the range.
      uword_t offset = a - new_top;
      if (offset >= Content.size())
        simulation_exception_t::stack_exceeded(
            "Trying to spill more than the current size of the stack.");
      Memory.write_peek(s, a, &at(offset), 1);
    }
    return true;
  }

  bool ideal_stack_cache_t::read(core_view_t &, uword_t offset,
                                 byte_t *value, uword_t size, bool)
  {
    // The sum is formed in the wider type, so that an offset close to the 32-bit limit cannot wrap
    // to a small number and pass the check.
    if ((udword_t)offset + size > Content.size())
      simulation_exception_t::stack_exceeded(
          "Reading beyond the current size of the stack cache");
    for (uword_t i = 0; i < size; i++)
      value[i] = at(offset + i);
    return true;
  }

  bool ideal_stack_cache_t::write(core_view_t &, uword_t offset,
                                  byte_t *value, uword_t size)
  {
    if ((udword_t)offset + size > Content.size())
      simulation_exception_t::stack_exceeded(
          "Writing beyond the current size of the stack cache");
    for (uword_t i = 0; i < size; i++)
      at(offset + i) = value[i];
    return true;
  }

  void ideal_stack_cache_t::read_peek(core_view_t &s, uword_t offset,
                                      byte_t *value, uword_t size,
                                      bool is_fetch)
  {
    read(s, offset, value, size, is_fetch);
  }

  void ideal_stack_cache_t::print(const core_view_t &, std::ostream &os)
  {
    // Prints whole words only: with 10 bytes in Content the lines for offsets 0 and 4 appear and
    // the last two bytes are left out. The casts make the format show byte values as numbers
    // instead of characters, without sign extension.
    for (uword_t offset = 0; offset + 4 <= Content.size(); offset += 4)
      os << boost::format(" %08x:  %02x%02x%02x%02x\n") % offset %
                (unsigned)(unsigned char)at(offset) %
                (unsigned)(unsigned char)at(offset + 1) %
                (unsigned)(unsigned char)at(offset + 2) %
                (unsigned)(unsigned char)at(offset + 3);
    os << "\n";
  }

  // ---------------------------------------------------------------------
  // Proxy

  // The proxy only follows the stack top; the data cache holds the rest.
  bool proxy_stack_cache_t::reserve(core_view_t &, uword_t, word_t, uword_t,
                                    uword_t new_top)
  {
    // The size and the transfer count are ignored, since no bytes are kept or moved here. The
    // result of set_top is passed on as the result of the operation, as in the three methods
    // below.
    return set_top(new_top);
  }

  bool proxy_stack_cache_t::free(core_view_t &, uword_t, word_t, uword_t,
                                 uword_t new_top)
  {
    return set_top(new_top);
  }

  bool proxy_stack_cache_t::ensure(core_view_t &, uword_t, word_t, uword_t,
                                   uword_t new_top)
  {
    return set_top(new_top);
  }

  bool proxy_stack_cache_t::spill(core_view_t &, uword_t, word_t, uword_t,
                                  uword_t new_top)
  {
    return set_top(new_top);
  }

  bool proxy_stack_cache_t::read(core_view_t &s, uword_t offset,
                                 byte_t *value, uword_t size, bool is_fetch)
  {
    // Offsets are relative to the stack top, while Memory expects an address, hence the addition.
    // The result is handed on unchanged, so when Memory is not done the caller sees it.
    return Memory.read(s, stack_top + offset, value, size, is_fetch);
  }

  bool proxy_stack_cache_t::write(core_view_t &s, uword_t offset,
                                  byte_t *value, uword_t size)
  {
    return Memory.write(s, stack_top + offset, value, size);
  }

  void proxy_stack_cache_t::read_peek(core_view_t &s, uword_t offset,
                                      byte_t *value, uword_t size,
                                      bool is_fetch)
  {
    Memory.read_peek(s, stack_top + offset, value, size, is_fetch);
  }

  // ---------------------------------------------------------------------
  // Block

  block_stack_cache_t::block_stack_cache_t(memory_t &memory,
                                           unsigned int num_blocks,
                                           unsigned int num_block_bytes)
    : ideal_stack_cache_t(memory), Num_blocks(num_blocks),
      Num_block_bytes(num_block_bytes), Phase(IDLE)
  {
    // Checked before the sizes are used: the other methods divide by the block size, so zero must
    // not get past this point.
    std::string error = config_error(num_blocks, num_block_bytes);
    if (!error.empty())
      throw std::invalid_argument(error);
    // Holds one transfer of a full cache. spill_out and fill_in enlarge it if a transfer is ever
    // bigger.
    Buffer.resize((size_t)num_blocks * num_block_bytes);
    // reserve appends the new frame before the old blocks are spilled, so Content can briefly hold
    // a full cache plus a full frame. With 4 blocks of 32 bytes that is 128 + 128 = 256 bytes,
    // which fit without reallocation.
    Content.reserve(Buffer.size() * 2);
    block_stack_cache_t::reset_stats();
  }

  std::string block_stack_cache_t::config_error(unsigned int num_blocks,
                                                unsigned int num_block_bytes)
  {
    if (num_block_bytes == 0)
      return "Invalid stack cache block size: 0.";
    if (num_blocks == 0)
      return "Invalid stack cache size: 0.";
    // The product is computed in the wider type so that it cannot overflow before the comparison.
    // The limit keeps the capacity within a signed 32-bit number, because transfer counts are
    // signed.
    if ((udword_t)num_blocks * num_block_bytes > 0x7FFFFFFFu)
      return "Stack cache too large.";
    return std::string();
  }

  namespace
  {
    /// The size checks shared by reserve, free and ensure.
    void check_frame(uword_t size, uword_t blocks, uword_t num_blocks,
                     uword_t block_bytes, const block_check_texts_t &texts)
    {
      // A frame of size 0 is accepted by all three operations and skips both checks.
      if (size == 0)
        return;
      // Comes before the multiplication below: once blocks is at most num_blocks, the product is
      // bounded by the capacity and cannot overflow.
      if (blocks > num_blocks)
        simulation_exception_t::stack_exceeded(texts.too_many_blocks);
      if (size != blocks * block_bytes)
        simulation_exception_t::stack_exceeded(texts.not_a_multiple);
    }
  }

  // Moves the stack top down, then the spill pointer just far enough that at most Num_blocks stay
  // between them. With 4 blocks of 32 bytes, 96 bytes cached and a reserve of 64, the distance
  // becomes 160 bytes or 5 blocks, so one block is spilled, the spill pointer drops by 32 and 32
  // is returned.
  word_t block_stack_cache_t::prepare_reserve(core_view_t &, uword_t size,
                                              uword_t &stack_spill,
                                              uword_t &stack_top)
  {
    uword_t nb = blocks(size);
    check_frame(size, nb, Num_blocks, Num_block_bytes, RESERVE_TEXTS);
    if (stack_top < size)
      simulation_exception_t::stack_exceeded(
          "Stack top pointer decreased beyond lowest possible address.");
    stack_top -= size;

    uword_t cached = (stack_spill - stack_top) / Num_block_bytes;
    uword_t spill = cached > Num_blocks ? cached - Num_blocks : 0;
    stack_spill -= spill * Num_block_bytes;

    // Counted here and not in reserve, which can be called repeatedly for one operation while
    // memory stalls.
    Num_blocks_reserved += nb;
    Max_blocks_reserved = std::max(Max_blocks_reserved, nb);
    Num_blocks_spilled += spill;
    Max_blocks_spilled = std::max(Max_blocks_spilled, spill);
    return spill * Num_block_bytes;
  }

  // A frame may already be partly spilled. The spill pointer then rises by the missing blocks so
  // that it meets the new stack top: with one 32-byte block cached and three freed, the spill
  // pointer gains 64 and the top 96. The freed data is dead, so nothing is loaded and the result
  // is 0.
  word_t block_stack_cache_t::prepare_free(core_view_t &, uword_t size,
                                           uword_t &stack_spill,
                                           uword_t &stack_top)
  {
    uword_t nb = blocks(size);
    check_frame(size, nb, Num_blocks, Num_block_bytes, FREE_TEXTS);
    // Must be computed from the old stack top, before the frame is removed.
    uword_t cached = (stack_spill - stack_top) / Num_block_bytes;
    if (nb > cached)
      stack_spill += (nb - cached) * Num_block_bytes;
    stack_top += size;
    if (stack_top == stack_spill)
      Num_free_empty++;
    return 0;
  }

  // Raises the spill pointer by the blocks that are missing. With one 32-byte block cached and an
  // ensure of 96 bytes, two blocks are filled, the spill pointer rises by 64 and 64 is returned.
  word_t block_stack_cache_t::prepare_ensure(core_view_t &, uword_t size,
                                             uword_t &stack_spill,
                                             uword_t &stack_top)
  {
    uword_t nb = blocks(size);
    check_frame(size, nb, Num_blocks, Num_block_bytes, ENSURE_TEXTS);
    uword_t cached = (stack_spill - stack_top) / Num_block_bytes;
    uword_t fill = nb > cached ? nb - cached : 0;
    stack_spill += fill * Num_block_bytes;
    Num_blocks_filled += fill;
    Max_blocks_filled = std::max(Max_blocks_filled, fill);
    return fill * Num_block_bytes;
  }

  // Does not compare the new spill pointer with the stack top. Whether that much is really cached
  // is checked later, in spill, against Content.
  word_t block_stack_cache_t::prepare_spill(core_view_t &, uword_t size,
                                            uword_t &stack_spill, uword_t &)
  {
    uword_t nb = blocks(size);
    if (size != 0 && size != nb * Num_block_bytes)
      simulation_exception_t::stack_exceeded(
          "Spilling a frame size that is not a multiple of the stack block "
          "size.");
    stack_spill -= nb * Num_block_bytes;
    Num_blocks_spilled += nb;
    Max_blocks_spilled = std::max(Max_blocks_spilled, nb);
    return nb * Num_block_bytes;
  }

  // Writes the delta bytes at the spill end to memory, over as many calls as it takes. The first
  // call, in phase IDLE, moves the bytes from Content to Buffer; later calls, in phase SPILL, only
  // repeat the write. Without the phase each retry would remove another delta bytes from Content.
  bool block_stack_cache_t::spill_out(core_view_t &s, word_t delta,
                                      uword_t new_spill)
  {
    if (Phase == IDLE)
    {
      // Pointers set by the program may ask for more than is cached.
      if ((size_t)delta > Content.size())
        simulation_exception_t::stack_exceeded(
            "Trying to spill more than the current size of the stack.");
      // The SS end holds the highest address first.
      if ((size_t)delta > Buffer.size())
        Buffer.resize(delta);
      // Reverses the order, since memory needs ascending addresses. With delta 64, Content[63]
      // becomes Buffer[0] and is written at new_spill, and Content[0] becomes Buffer[63].
      for (word_t j = 0; j < delta; j++)
        Buffer[j] = Content[delta - 1 - j];
      Content.erase(Content.begin(), Content.begin() + delta);
      Phase = SPILL;
    }
    else if (Phase != SPILL)
      internal_error("stack cache spill in a wrong phase");

    // A false result means that memory is still busy. Phase stays SPILL and Buffer stays
    // unchanged, so the next call offers the same data again, and each such call counts as one
    // stall cycle.
    if (!Memory.write(s, new_spill, Buffer.data(), delta))
    {
      Num_stall_cycles++;
      return false;
    }
    Phase = IDLE;
    return true;
  }

  // Reads [new_spill - delta, new_spill) into Buffer and leaves Content alone. Phase is still FILL
  // when it succeeds: the caller has to store the data and then set IDLE.
  bool block_stack_cache_t::fill_in(core_view_t &s, word_t delta,
                                    uword_t new_spill)
  {
    Phase = FILL;
    if ((size_t)delta > Buffer.size())
      Buffer.resize(delta);
    if (!Memory.read(s, new_spill - delta, Buffer.data(), delta, false))
    {
      Num_stall_cycles++;
      return false;
    }
    return true;
  }

  bool block_stack_cache_t::reserve(core_view_t &s, uword_t size,
                                    word_t delta, uword_t new_spill, uword_t)
  {
    // The frame is appended on the first call only. When a spill has stalled, Phase is SPILL and
    // the call goes straight on with the write; otherwise the frame would be added again.
    if (Phase == IDLE)
    {
      Content.insert(Content.end(), blocks(size) * Num_block_bytes, 0);
      if (delta <= 0)
        return true;
    }
    return spill_out(s, delta, new_spill);
  }

  bool block_stack_cache_t::spill(core_view_t &s, uword_t, word_t delta,
                                  uword_t new_spill, uword_t)
  {
    // The checks apply to the first call only. Once spill_out has begun, Content is already
    // smaller by delta, and a valid spill could be refused on a retry.
    if (Phase == IDLE)
    {
      if (delta == 0)
        return true;
      if (delta < 0 || (size_t)delta > Content.size())
        simulation_exception_t::stack_exceeded(
            "Trying to spill more than the current size of the stack.");
    }
    return spill_out(s, delta, new_spill);
  }

  bool block_stack_cache_t::ensure(core_view_t &s, uword_t, word_t delta,
                                   uword_t new_spill, uword_t new_top)
  {
    if (delta == 0)
      return true;
    if (!fill_in(s, delta, new_spill))
      return false;

    // With kept_end equal to the stack top, every loaded byte from the stack top upwards is
    // stored.
    store_fill(delta, new_spill, new_top, new_top);
    Phase = IDLE;
    return true;
  }

  // Copies the loaded bytes from Buffer to their offsets in Content. Addresses below kept_end are
  // skipped, so cached values that may be newer than memory survive. With the top at 0x100, the
  // new spill pointer at 0x140 and delta 0x20, Content grows to 64 bytes and Buffer fills offsets
  // 32 to 63.
  void block_stack_cache_t::store_fill(word_t delta, uword_t new_spill,
                                       uword_t new_top, uword_t kept_end)
  {
    // Gives 0 when the spill pointer is below the stack top, where the unsigned difference would
    // wrap.
    uword_t count = new_spill > new_top ? new_spill - new_top : 0;
    // Pointers set by the program may describe more than the cache holds.
    if (count > capacity() + Buffer.size())
      simulation_exception_t::stack_exceeded(ENSURE_TEXTS.too_many_blocks);
    if (Content.size() < count)
      resize_at_spill_end(count);
    uword_t first = new_spill - delta;
    for (word_t j = 0; j < delta; j++)
    {
      uword_t a = first + j;
      uword_t offset = a - new_top;
      if (a >= kept_end && offset < Content.size())
        at(offset) = Buffer[j];
    }
  }

  bool block_stack_cache_t::free(core_view_t &, uword_t size, word_t,
                                 uword_t, uword_t)
  {
    // Part of the frame may have been spilled earlier, so the count is limited to what is cached:
    // freeing 96 bytes with 32 cached removes 32. The ideal cache reports an error in that case.
    size_t count = std::min<size_t>((size_t)blocks(size) * Num_block_bytes,
                                    Content.size());
    Content.resize(Content.size() - count);
    return true;
  }

  bool block_stack_cache_t::read(core_view_t &s, uword_t offset,
                                 byte_t *value, uword_t size, bool is_fetch)
  {
    // The base call checks the bounds and copies the data, and the counters follow it.
    ideal_stack_cache_t::read(s, offset, value, size, is_fetch);
    Num_read_accesses++;
    Num_bytes_read += size;
    return true;
  }

  bool block_stack_cache_t::write(core_view_t &s, uword_t offset,
                                  byte_t *value, uword_t size)
  {
    ideal_stack_cache_t::write(s, offset, value, size);
    Num_write_accesses++;
    Num_bytes_written += size;
    return true;
  }

  void block_stack_cache_t::print(const core_view_t &s, std::ostream &os)
  {
    os << boost::format("  %|1$5|: Reserved: %2$4d (%3%)\n") % (int)Phase %
              (Content.size() / Num_block_bytes) % Num_blocks;
    ideal_stack_cache_t::print(s, os);
  }

  void block_stack_cache_t::print_stats(const core_view_t &s,
                                        std::ostream &os,
                                        const memory_stats_options_t &)
  {
    // Covers whole block transfers only. The words that the aligned cache moves to reach a
    // boundary are printed in its own rows.
    udword_t transferred =
        (Num_blocks_spilled + Num_blocks_filled) * Num_block_bytes;
    udword_t max_transferred =
        (udword_t)Num_block_bytes *
        std::max(Max_blocks_spilled, Max_blocks_filled);
    // Bytes moved to or from memory for each byte accessed: 128 bytes transferred against 512 read
    // and written gives 0.250.
    float ratio =
        (float)transferred / (float)(Num_bytes_read + Num_bytes_written);
    os << boost::format(
              "                              total        max.\n"
              "   Blocks Spilled      : %1$10d  %2$10d\n"
              "   Blocks Filled       : %3$10d  %4$10d\n"
              "   Blocks Reserved     : %5$10d  %6$10d\n"
              "   Bytes Transferred   : %7$10d  %8$10d\n"
              "   Reads               : %9$10d\n"
              "   Bytes Read          : %10$10d\n"
              "   Writes              : %11$10d\n"
              "   Bytes Written       : %12$10d\n"
              "   Emptying Frees      : %13$10d\n"
              "   Transfer Ratio      : %14$10.3f\n"
              "   Miss Stall Cycles   : %15$10d  %16$10.2f%%\n") %
              Num_blocks_spilled % Max_blocks_spilled % Num_blocks_filled %
              Max_blocks_filled % Num_blocks_reserved % Max_blocks_reserved %
              transferred % max_transferred % Num_read_accesses %
              Num_bytes_read % Num_write_accesses % Num_bytes_written %
              Num_free_empty % ratio % Num_stall_cycles %
              stats_percent(Num_stall_cycles, core_cycle(s));
  }

  // Clears counters only. Content, Buffer and Phase keep their state, so an operation in progress
  // can still finish.
  void block_stack_cache_t::reset_stats()
  {
    Num_blocks_reserved = 0;
    Max_blocks_reserved = 0;
    Num_blocks_spilled = 0;
    Max_blocks_spilled = 0;
    Num_blocks_filled = 0;
    Max_blocks_filled = 0;
    Num_free_empty = 0;
    Num_read_accesses = 0;
    Num_bytes_read = 0;
    Num_write_accesses = 0;
    Num_bytes_written = 0;
    Num_stall_cycles = 0;
  }

  // ---------------------------------------------------------------------
  // Aligned

  block_aligned_stack_cache_t::block_aligned_stack_cache_t(
      memory_t &memory, unsigned int num_blocks, unsigned int num_block_bytes)
    : block_stack_cache_t(
          memory,
          (unsigned int)std::min<udword_t>(
              (udword_t)num_blocks * num_block_bytes / 4, 0xFFFFFFFFu),
          4),
      Num_transfer_block_bytes(num_block_bytes)
  {
    // The base constructor names its own class when it resets, so the alignment counters are still
    // unset at this point.
    block_aligned_stack_cache_t::reset_stats();
  }

  std::string block_aligned_stack_cache_t::config_error(
      unsigned int num_blocks, unsigned int num_block_bytes)
  {
    // The base is configured with 4-byte blocks, so 4 blocks of 32 bytes become 32 blocks of 4. A
    // block size of 0 would turn into 0 blocks and be reported as a bad cache size without this
    // test.
    if (num_block_bytes == 0)
      return "Invalid stack cache block size: 0.";
    // The clamp keeps an oversized product from being cut down to a small, valid-looking number.
    // The clamped value still exceeds the limit that the base checks.
    return block_stack_cache_t::config_error(
        (unsigned int)std::min<udword_t>(
            (udword_t)num_blocks * num_block_bytes / 4, 0xFFFFFFFFu),
        4);
  }

  // Spills by words first, then lowers the spill pointer to a transfer block boundary. With 128
  // bytes of capacity, 32-byte transfers, the top at 0xF90 and the spill pointer at 0x1000, a
  // reserve of 40 first spills 24 bytes, down to 0xFE8, then 8 more to reach 0xFE0, and returns
  // 32.
  word_t block_aligned_stack_cache_t::prepare_reserve(core_view_t &s,
                                                      uword_t size,
                                                      uword_t &stack_spill,
                                                      uword_t &stack_top)
  {
    word_t result =
        block_stack_cache_t::prepare_reserve(s, size, stack_spill, stack_top);
    uword_t r = stack_spill % Num_transfer_block_bytes;
    // After a spill left SS off a boundary, the bytes cached above the new
    // frame may be too few to align it: SS stays until a fill aligns it,
    // instead of spilling the new frame or what lies below ST.
    if (r > stack_spill - stack_top - size)
      r = 0;
    stack_spill -= r;
    Num_words_spilled += r / 4;
    Max_words_spilled = std::max(Max_words_spilled, r / 4);
    return result + r;
  }

  word_t block_aligned_stack_cache_t::prepare_ensure(core_view_t &s,
                                                     uword_t size,
                                                     uword_t &stack_spill,
                                                     uword_t &stack_top)
  {
    word_t result =
        block_stack_cache_t::prepare_ensure(s, size, stack_spill, stack_top);
    // Aligns upwards, because an ensure loads data. A spill pointer of 0xFE8 with 32-byte
    // transfers gives r = 8 and fix = 24, and ends at 0x1000. This happens even if the frame
    // itself was fully cached.
    uword_t r = stack_spill % Num_transfer_block_bytes;
    if (r != 0)
    {
      uword_t fix = Num_transfer_block_bytes - r;
      stack_spill += fix;
      Num_words_filled += fix / 4;
      Max_words_filled = std::max(Max_words_filled, fix / 4);
      result += fix;
    }
    return result;
  }

  // A free can leave the spill pointer off a boundary, as when it is pulled up to the new stack
  // top. With 32-byte transfers, the top at 0xF60 and the spill pointer at 0xF80, freeing 72 bytes
  // puts both at 0xFA8. The spill pointer is then raised to 0xFC0.
  word_t block_aligned_stack_cache_t::prepare_free(core_view_t &s,
                                                   uword_t size,
                                                   uword_t &stack_spill,
                                                   uword_t &stack_top)
  {
    block_stack_cache_t::prepare_free(s, size, stack_spill, stack_top);
    uword_t r = stack_spill % Num_transfer_block_bytes;
    if (r == 0)
      return 0;
    stack_spill += Num_transfer_block_bytes - r;
    Num_words_free_filled += Num_transfer_block_bytes / 4;
    Max_words_free_filled =
        std::max(Max_words_free_filled, Num_transfer_block_bytes / 4);
    // The whole transfer block is read, not just the part that was missing, so this can be more
    // than the spill pointer moved.
    return Num_transfer_block_bytes;
  }

  bool block_aligned_stack_cache_t::free(core_view_t &s, uword_t size,
                                         word_t delta, uword_t new_spill,
                                         uword_t new_top)
  {
    if (delta == 0)
      return block_stack_cache_t::free(s, size, delta, new_spill, new_top);

    // Drop the frame, keep what stays cached, and refill the transfer block
    // [new_spill - delta, new_spill); bytes still cached keep their values.
    if (Phase == IDLE)
      block_stack_cache_t::free(s, size, delta, new_spill, new_top);
    // While the read stalls Phase stays FILL, which keeps the frame from being dropped a second
    // time on the next call.
    if (!fill_in(s, delta, new_spill))
      return false;

    // Content.size() is taken before store_fill enlarges Content, so kept_end is the end of the
    // bytes still cached. With an empty Content, the top at 0xFA8 and [0xFA0, 0xFC0) loaded, the
    // first 8 bytes are skipped and the other 24 go to offsets 0 to 23.
    store_fill(delta, new_spill, new_top,
               new_top + (uword_t)Content.size());

    // The cached byte count is rounded down to whole words at the ST end.
    size_t count = 4 * ((new_spill - new_top) / 4);
    // The difference above wraps when the spill pointer is below the stack top; nothing can be
    // cached then.
    if (new_spill < new_top)
      count = 0;
    if (Content.size() > count)
      Content.resize(count);
    else
      Content.insert(Content.end(), count - Content.size(), 0);
    Phase = IDLE;
    return true;
  }

  void block_aligned_stack_cache_t::print_stats(
      const core_view_t &s, std::ostream &os,
      const memory_stats_options_t &options)
  {
    block_stack_cache_t::print_stats(s, os, options);
    // These rows count words, not blocks. The free row counts the full transfer block each time,
    // since all of it is read.
    os << boost::format("   Align trans. (spill): %1$10d  %2$10d\n"
                        "   Align trans. (fill) : %3$10d  %4$10d\n"
                        "   Align trans. (free) : %5$10d  %6$10d\n") %
              Num_words_spilled % Max_words_spilled % Num_words_filled %
              Max_words_filled % Num_words_free_filled %
              Max_words_free_filled;
  }

  void block_aligned_stack_cache_t::reset_stats()
  {
    block_stack_cache_t::reset_stats();
    Num_words_spilled = 0;
    Max_words_spilled = 0;
    Num_words_filled = 0;
    Max_words_filled = 0;
    Num_words_free_filled = 0;
    Max_words_free_filled = 0;
  }

  // ---------------------------------------------------------------------
  // Lazy

  block_lazy_stack_cache_t::block_lazy_stack_cache_t(
      memory_t &memory, unsigned int num_blocks, unsigned int num_block_bytes)
    : block_stack_cache_t(memory, num_blocks, num_block_bytes),
      Lazy_pointer(0), Next_Lazy_pointer(0), Num_blocks_to_evict(0)
  {
    block_lazy_stack_cache_t::reset_stats();
  }

  // Lazy_pointer is a distance in bytes from the stack top, up to the end of the highest block
  // written. Blocks above it can be dropped without a write to memory. With 32-byte blocks,
  // writing 4 bytes at offset 60 raises it to at least 64.
  bool block_lazy_stack_cache_t::write(core_view_t &s, uword_t offset,
                                       byte_t *value, uword_t size)
  {
    bool done = block_stack_cache_t::write(s, offset, value, size);
    uword_t end = blocks(offset + size) * Num_block_bytes;
    Lazy_pointer = std::max(Lazy_pointer, end);
    return done;
  }

  word_t block_lazy_stack_cache_t::prepare_reserve(core_view_t &s,
                                                   uword_t size,
                                                   uword_t &stack_spill,
                                                   uword_t &stack_top)
  {
    // Limited to the cached range, so that lazy_spill does not pass the real spill pointer.
    uword_t lp = std::min(Lazy_pointer, stack_spill - stack_top);
    Next_Lazy_pointer = lp;
    uword_t lazy_spill = stack_top + lp;

    // The base gets lazy_spill in place of the spill pointer, so it counts and spills only blocks
    // below the lazy pointer.
    word_t result =
        block_stack_cache_t::prepare_reserve(s, size, lazy_spill, stack_top);

    uword_t evict = 0;
    if (stack_spill - stack_top > capacity())
    {
      // The excess that is not written back is evicted. With 4 blocks of 32 bytes all cached and a
      // lazy pointer of 96, reserving 64 leaves 64 bytes too many: the base spills 32 and one
      // block is evicted.
      evict = ((stack_spill - stack_top) - capacity() - result) /
              Num_block_bytes;
      Num_blocks_to_evict = evict;
      stack_spill = stack_top + capacity();
    }

    // Measured from the new stack top, the new frame lies below the old data and would count as
    // written. The pointer is therefore 0 if nothing was written before, or if the frame fills the
    // cache and pushes all old data out.
    Next_Lazy_pointer =
        (lp == 0 || size == capacity()) ? 0 : lazy_spill - stack_top;
    Num_blocks_not_spilled += evict;
    Max_blocks_not_spilled = std::max(Max_blocks_not_spilled, evict);
    return result;
  }

  word_t block_lazy_stack_cache_t::prepare_free(core_view_t &s, uword_t size,
                                                uword_t &stack_spill,
                                                uword_t &stack_top)
  {
    // Kept as an address, because the stack top is about to move. With the top at 0x1000 and a
    // lazy pointer of 96, freeing 64 leaves 0x1060 - 0x1040 = 32; freeing past 0x1060 gives 0.
    uword_t lazy_end = stack_top + Lazy_pointer;
    block_stack_cache_t::prepare_free(s, size, stack_spill, stack_top);
    Next_Lazy_pointer = lazy_end >= stack_top ? lazy_end - stack_top : 0;
    return 0;
  }

  bool block_lazy_stack_cache_t::reserve(core_view_t &s, uword_t size,
                                         word_t delta, uword_t new_spill,
                                         uword_t new_top)
  {
    // The prepare step only computes the new value. It takes effect here, together with the change
    // to Content that it describes, and setting it again on a retry does no harm.
    Lazy_pointer = Next_Lazy_pointer;
    if (Num_blocks_to_evict != 0)
    {
      // Evicted blocks lie at the spill end, above the blocks to be written, so they must go
      // before the base spills from the front of Content. Clearing the count keeps a retry from
      // evicting again.
      size_t count = std::min<size_t>(
          (size_t)Num_blocks_to_evict * Num_block_bytes, Content.size());
      Content.erase(Content.begin(), Content.begin() + count);
      Num_blocks_to_evict = 0;
    }
    return block_stack_cache_t::reserve(s, size, delta, new_spill, new_top);
  }

  bool block_lazy_stack_cache_t::free(core_view_t &s, uword_t size,
                                      word_t delta, uword_t new_spill,
                                      uword_t new_top)
  {
    Lazy_pointer = Next_Lazy_pointer;
    return block_stack_cache_t::free(s, size, delta, new_spill, new_top);
  }

  void block_lazy_stack_cache_t::print(const core_view_t &s,
                                       std::ostream &os)
  {
    os << boost::format("    LP : %1%\n") % Lazy_pointer;
    block_stack_cache_t::print(s, os);
  }

  void block_lazy_stack_cache_t::print_stats(
      const core_view_t &s, std::ostream &os,
      const memory_stats_options_t &options)
  {
    block_stack_cache_t::print_stats(s, os, options);
    // Blocks that a reserve dropped without writing them to memory, as a total and as the most in
    // one reserve.
    os << boost::format("   Blocks Not Spilled  : %1$10d  %2$10d\n") %
              Num_blocks_not_spilled % Max_blocks_not_spilled;
  }

  void block_lazy_stack_cache_t::reset_stats()
  {
    // The lazy pointers and the pending eviction count are left alone, since they describe the
    // cached data and are not statistics.
    block_stack_cache_t::reset_stats();
    Num_blocks_not_spilled = 0;
    Max_blocks_not_spilled = 0;
  }
}
