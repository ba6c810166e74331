// Ideal main memory and the main-memory timing models.
#include "memory.h"
#include "exception.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace korvo
{
  namespace
  {
    /// x / y in single precision, times 100.
    double quotient_percent(udword_t x, udword_t y)
    {
      // A zero y gives infinity or NaN instead of a trap, so statistics can be printed before the
      // first request or cycle.
      return (float)x / (float)y * 100.0;
    }
  }

  // Content is left unfilled here; Initialized_offset records how far it has been filled, and
  // check_initialize_content_slow advances it on demand. Init_vector holds one flag byte per
  // memory byte and stays null with MCK_NONE, which turns the checks for uninitialized reads off.
  ideal_memory_t::ideal_memory_t(unsigned int memory_size, bool randomize,
                                 mem_check_e memchk)
    : Memory_size(memory_size), Initialized_offset(0),
      Content(new byte_t[memory_size]),
      Init_vector(memchk != MCK_NONE ? new byte_t[memory_size] : nullptr),
      Randomize(randomize), Mem_check(memchk)
  {
    set_ticking(false);
    update_plain_ends();
  }

  ideal_memory_t::~ideal_memory_t()
  {
    delete[] Content;
    delete[] Init_vector;
  }

  // is_write takes precedence over is_fetch. Mmu is used without a null test, so it has to be set
  // before this is called.
  uword_t ideal_memory_t::translate_mmu(uword_t address, bool is_write,
                                        bool is_fetch)
  {
    return Mmu->translate(address,
                          is_write ? address_translation_t::WRITE
                                   : (is_fetch ? address_translation_t::FETCH
                                               : address_translation_t::READ));
  }

  // Checks the bounds, extends the filled prefix to cover the access, then sets or tests the
  // per-byte flags. The address must already be translated, because it indexes Content and
  // Init_vector directly.
  void ideal_memory_t::check_initialize_content_slow(core_view_t &s,
                                                uword_t address, uword_t size,
                                                bool is_read,
                                                bool ignore_errors)
  {
    // Compares size with the room left instead of forming the end address, which can wrap:
    // 0xFFFFFFFC + 8 would give 4 and seem to fit.
    if (address > Memory_size || size > Memory_size - address)
      simulation_exception_t::unmapped(address);

    // Initialise lazily, always one prefix of the memory.
    udword_t top = std::min<udword_t>((udword_t)address +
                                          std::max<uword_t>(size, 1024),
                                      Memory_size);
    // top lies at least 1024 bytes past the address, capped at the memory size, so that
    // neighbouring accesses rarely need another fill. A first access of 4 bytes at 0x2000 gives
    // top = 0x2400 and fills everything from 0 up to there; a following access at 0x1000 then
    // finds its bytes ready.
    if (Initialized_offset < top)
    {
      if (Randomize)
      {
        // Bytes are filled in ascending order, so their values do not depend on how the growth is
        // split into steps, as long as nothing else calls rand in between.
        for (udword_t i = Initialized_offset; i < top; i++)
          Content[i] = (byte_t)(rand() & 0xff);
      }
      else
        std::memset(Content + Initialized_offset, 0, top - Initialized_offset);
      if (Init_vector)
        std::memset(Init_vector + Initialized_offset, 0,
                    top - Initialized_offset);
      // Advanced only after the new part of both arrays is filled. As in the constructor,
      // update_plain_ends follows the change of the offset.
      Initialized_offset = (unsigned int)top;
      update_plain_ends();
    }

    if (!Init_vector)
      return;

    if (!is_read)
    {
      // Done even when ignore_errors is set, so bytes stored through write_peek count as
      // initialized too.
      std::memset(Init_vector + address, 1, size);
      return;
    }

    if (!ignore_errors)
      report_uninitialized(s, address, size);
  }

  void ideal_memory_t::report_uninitialized(core_view_t &s, uword_t address,
                                            uword_t size)
  {
    uword_t cnt = 0;
    for (uword_t i = 0; i < size; i++)
      if (!Init_vector[address + i])
        cnt++;

    // MCK_WARN and MCK_ERROR react to a single uninitialized byte, the other modes only when the
    // whole access is uninitialized. A 4-byte read with one byte written has cnt = 3: it is
    // reported under MCK_WARN but not under MCK_ERROR_ADDR.
    bool per_byte = Mem_check == MCK_WARN || Mem_check == MCK_ERROR;
    if (!(per_byte ? cnt > 0 : cnt == size))
      return;

    std::ostringstream text;
    text << "Read of address 0x" << std::hex << address << std::dec
         << " of size " << size << " reads " << cnt << " uninitialized bytes";

    // The two error modes hand the text to illegal_access. The remaining modes add the PC and
    // cycle, print a warning with the call stack and let the read go on.
    if (Mem_check == MCK_ERROR || Mem_check == MCK_ERROR_ADDR)
      simulation_exception_t::illegal_access(text.str());

    text << " at PC: " << std::hex << core_pc(s) << std::dec
         << ", Cycle: " << core_cycle(s);
    std::cerr << "\n*** Warning: " << text.str() << "\n";
    core_print_call_stack(s, std::cerr);
  }

  bool ideal_memory_t::read(core_view_t &s, uword_t address, byte_t *value,
                            uword_t size, bool is_fetch)
  {
    // Translation comes first because the bounds and the initialized flags refer to translated
    // addresses. The result is true at once: this model has no delay, and the timed models call it
    // when their transfer is done.
    address = translate(address, false, is_fetch);
    check_initialize_content(s, address, size, true, false);
    copy_out(address, value, size);
    return true;
  }

  void ideal_memory_t::read_peek(core_view_t &s, uword_t address,
                                 byte_t *value, uword_t size, bool is_fetch)
  {
    address = translate(address, false, is_fetch);
    // A peek does not report uninitialized bytes, but it can still extend the filled prefix.
    check_initialize_content(s, address, size, true, true);
    copy_out(address, value, size);
  }

  bool ideal_memory_t::write(core_view_t &s, uword_t address, byte_t *value,
                             uword_t size)
  {
    address = translate(address, true, false);
    // Must run before copy_in: the lazy fill would otherwise overwrite the bytes just stored.
    check_initialize_content(s, address, size, false, false);
    copy_in(address, value, size);
    return true;
  }


  void ideal_memory_t::write_peek(core_view_t &s, uword_t address,
                                  byte_t *value, uword_t size)
  {
    address = translate(address, true, false);
    check_initialize_content(s, address, size, false, true);
    copy_in(address, value, size);
  }

  // ---------------------------------------------------------------------
  // Fixed delay

  fixed_delay_memory_t::fixed_delay_memory_t(
      unsigned int memory_size, unsigned int num_bytes_per_burst,
      unsigned int num_posted_writes, unsigned int num_ticks_per_burst,
      unsigned int num_read_delay_ticks, bool randomize, mem_check_e memchk)
    : ideal_memory_t(memory_size, randomize, memchk),
      Num_ticks_per_burst(num_ticks_per_burst),
      Num_bytes_per_burst(num_bytes_per_burst),
      Num_posted_writes(num_posted_writes),
      Num_read_delay_ticks(num_read_delay_ticks), Last_address(0),
      Last_is_load(false)
  {
    // A burst size of 0 is refused here because the size and tick calculations divide by it. The
    // base class is already constructed, so its destructor frees the arrays when this throws.
    std::string error = config_error(num_bytes_per_burst);
    if (!error.empty())
      throw std::invalid_argument(error);
    // Replaces the set_ticking(false) of the base constructor, since requests only progress
    // through tick.
    set_ticking(true);
    Requests.reserve(num_posted_writes + 4);
    reset_stats();
  }

  std::string fixed_delay_memory_t::config_error(
      unsigned int num_bytes_per_burst)
  {
    if (num_bytes_per_burst == 0)
      return "Invalid memory burst size: 0.";
    return std::string();
  }

  // Widens an access to whole bursts. With 16-byte bursts, 8 bytes at address 28 start in burst 1
  // and end at byte 35 in burst 2, so aligned_address becomes 16 and the result is 32. The size
  // must be at least 1, as the last byte is found at address + size - 1.
  uword_t fixed_delay_memory_t::get_aligned_size(uword_t address,
                                                 uword_t size,
                                                 uword_t &aligned_address)
  {
    uword_t B = Num_bytes_per_burst;
    aligned_address = B * (address / B);
    return B * ((address + size - 1) / B + 1) - aligned_address;
  }

  // Posted writes skip the read delay, while loads and other writes pay it once per request. For
  // 32 aligned bytes, 16-byte bursts, 7 ticks per burst and a delay of 3, a load takes 2 * 7 + 3 =
  // 17 ticks and a posted write 14.
  unsigned int fixed_delay_memory_t::get_transfer_ticks(
      uword_t, uword_t aligned_size, bool is_load, bool is_posted)
  {
    unsigned int latency = (is_posted && !is_load) ? 0 : Num_read_delay_ticks;
    return ((aligned_size - 1) / Num_bytes_per_burst + 1) *
               Num_ticks_per_burst +
           latency;
  }

  // Hook for models that count in something other than single ticks. tick makes the same decrement
  // inline while Plain_tick_request is set, so the two have to stay alike.
  void fixed_delay_memory_t::tick_request(request_info_t &req)
  {
    req.Num_ticks_remaining--;
  }

  // Every retry of a waiting access comes here: inlined into read and
  // write.
  inline __attribute__((always_inline)) size_t
  fixed_delay_memory_t::find_or_create_request(
      core_view_t &s, uword_t address, uword_t size, bool is_load,
      bool is_fetch, bool is_posted)
  {
    // Requests store translated addresses, so the match below needs the translated one. Checking
    // before the search keeps an access that raises an exception out of the queue.
    address = translate(address, !is_load, is_fetch);
    check_initialize_content(s, address, size, is_load, false);

    for (size_t i = 0; i < Requests.size(); i++)
    {
      const request_info_t &r = Requests[i];
      // A retry is recognised by address, size and direction alone. A second access with the same
      // three values therefore joins the queued request and starts no transfer of its own.
      if (r.Address == address && r.Size == size && r.Is_load == is_load)
        return i;
    }
    return create_request(address, size, is_load, is_posted);
  }

  size_t fixed_delay_memory_t::create_request(uword_t address, uword_t size,
                                              bool is_load, bool is_posted)
  {
    uword_t aligned_address;
    uword_t aligned_size = get_aligned_size(address, size, aligned_address);
    unsigned int ticks =
        get_transfer_ticks(aligned_address, aligned_size, is_load, is_posted);
    Requests.push_back(request_info_t{address, size, is_load, is_posted,
                                      ticks});
    // tick may have declared the memory quiet without end when the queue was empty; without this
    // the new request might never be counted down.
    set_quiet_until(0);

    Num_max_queue_size =
        std::max(Num_max_queue_size, (unsigned int)Requests.size());
    // The full cost is charged when the request is created, not while it is being worked off.
    Num_busy_cycles += ticks;
    // Last_address is the end of the previous request, so a load of 16 bytes at 0x100 followed by
    // a load at 0x110 counts as consecutive. A change between load and store does not.
    if (is_load == Last_is_load && address == Last_address)
      Num_consecutive_requests++;
    if (is_load)
    {
      Num_reads++;
      Num_bytes_read += size;
      Num_bytes_read_transferred += aligned_size;
    }
    else
    {
      Num_writes++;
      Num_bytes_written += size;
      Num_bytes_write_transferred += aligned_size;
    }
    Last_address = address + size;
    Last_is_load = is_load;
    // Rounds the size up to a multiple of 4 for the histogram: sizes 1 to 4 are counted under 4,
    // and 5 under 8.
    Num_requests_per_size[((size - 1) & ~3u) + 4]++;

    return Requests.size() - 1;
  }

  bool fixed_delay_memory_t::read(core_view_t &s, uword_t address,
                                  byte_t *value, uword_t size, bool is_fetch)
  {
    if (is_in_flight(address, size, true))
      return false;
    return read_request(s, address, value, size, is_fetch);
  }

  bool fixed_delay_memory_t::read_request(core_view_t &s, uword_t address,
                                          byte_t *value, uword_t size,
                                          bool is_fetch)
  {
    size_t i = find_or_create_request(s, address, size, true, is_fetch,
                                      false);
    // The caller repeats the same read until it returns true. A request created with 0 ticks
    // completes in this very call.
    if (Requests[i].Num_ticks_remaining > 0)
      return false;
    Requests.erase(Requests.begin() + i);
    // The address is still the untranslated one, as ideal_memory_t::read translates it itself. The
    // data is copied only now, so the read sees writes stored while it was waiting.
    return ideal_memory_t::read(s, address, value, size, is_fetch);
  }

  bool fixed_delay_memory_t::write(core_view_t &s, uword_t address,
                                   byte_t *value, uword_t size)
  {
    // Applies the same refusal conditions as write_request, but before the address is translated
    // and the queue searched.
    if (is_in_flight(address, size, false) &&
        (Num_posted_writes == 0 || Requests.size() > Num_posted_writes))
      return false;
    return write_request(s, address, value, size);
  }

  bool fixed_delay_memory_t::write_request(core_view_t &s, uword_t address,
                                           byte_t *value, uword_t size)
  {
    bool posted = Num_posted_writes > 0;
    size_t i = find_or_create_request(s, address, size, false, false, posted);
    if (Requests[i].Num_ticks_remaining > 0)
    {
      // The queue length includes this request and any waiting loads. With 2 posted writes
      // allowed, a third entry makes the size 3 and the write has to be retried; once an earlier
      // entry is gone, the retry finds its own request again and is accepted.
      if (!posted || Requests.size() > Num_posted_writes)
        return false;
      // Posted: the bytes are stored now, the transfer goes on.
      return ideal_memory_t::write(s, address, value, size);
    }
    Requests.erase(Requests.begin() + i);
    return ideal_memory_t::write(s, address, value, size);
  }

  void fixed_delay_memory_t::tick(core_view_t &)
  {
    if (Requests.empty())
    {
      // Nothing to do until the next request.
      set_quiet_until(~(udword_t)0);
      return;
    }

    // Counted before the countdown, because finish_first_request may empty the queue and the last
    // cycle of a transfer would then be missed.
    if (only_posted_writes())
      Num_posted_write_cycles++;

    // Only the front request progresses, so transfers run one after another in queue order. A
    // finished request that is not posted stays in front with 0 ticks and holds up those behind it
    // until its owner retries and removes it.
    request_info_t &first = Requests.front();
    if (first.Num_ticks_remaining > 0)
    {
      if (Plain_tick_request)
        first.Num_ticks_remaining--;
      else
        tick_request(first);
      if (first.Num_ticks_remaining == 0)
        finish_first_request();
    }
  }

  // Has the effect of n calls of tick on the front request. The queue must not be empty, and n
  // must not exceed the remaining ticks or the count wraps. finish_first_request is not called
  // here, so a posted write brought down to 0 would stay queued.
  void fixed_delay_memory_t::count_down(udword_t n)
  {
    if (only_posted_writes())
      Num_posted_write_cycles += n;
    Requests.front().Num_ticks_remaining -= n;
  }

  // Nobody comes back for a posted write, since its data is already stored, so it is dropped here.
  // Other requests are removed by read_request or write_request.
  void fixed_delay_memory_t::finish_first_request()
  {
    if (Requests.front().Is_posted)
      Requests.erase(Requests.begin());
  }

  void fixed_delay_memory_t::print(const core_view_t &, std::ostream &os)
  {
    if (Requests.empty())
    {
      os << " IDLE\n";
      return;
    }
    for (const request_info_t &r : Requests)
      os << boost::format(" %1%: %2% (0x%3$08x %4%)\n") %
                (r.Is_load ? "LOAD " : "STORE") % r.Num_ticks_remaining %
                r.Address % r.Size;
  }

  void fixed_delay_memory_t::print_stats(const core_view_t &s,
                                         std::ostream &os,
                                         const memory_stats_options_t &options)
  {
    udword_t cycles = core_cycle(s);
    udword_t total = Num_bytes_read_transferred + Num_bytes_write_transferred;
    // Cycles in which only posted writes were pending do not hold up the core, so they are taken
    // off the busy cycles and shown as hidden.
    udword_t stall = Num_busy_cycles - Num_posted_write_cycles;

    os << boost::format("                                total  %% of cycles\n"
                        "   Max Queue Size        : %1$10d\n"
                        "   Consecutive Transfers : %2$10d\n"
                        "   Requests              : %3$10d\n"
                        "   Bursts transferred    : %4$10d\n"
                        "   Bytes transferred     : %5$10d\n"
                        "   Stall Cycles          : %6$10d %7$10.2f%%\n"
                        "   Hidden Write Cycles   : %8$10d %9$10.2f%%\n\n") %
              Num_max_queue_size % Num_consecutive_requests %
              (Num_reads + Num_writes) % (total / Num_bytes_per_burst) %
              total % stall % quotient_percent(stall, cycles) %
              Num_posted_write_cycles %
              quotient_percent(Num_posted_write_cycles, cycles);

    // The percentages of both columns relate to the bytes transferred in both directions together.
    // A single 4-byte read with 16-byte bursts shows 25% requested and 100% transferred.
    os << boost::format(
              "                                 Read                  Write\n"
              "   Requests              : %1$10d             %2$10d\n"
              "   Bytes Requested       : %3$10d %4$10.2f%% %5$10d %6$10.2f%%\n"
              "   Bytes Transferred     : %7$10d %8$10.2f%% %9$10d "
              "%10$10.2f%%\n\n") %
              Num_reads % Num_writes % Num_bytes_read %
              quotient_percent(Num_bytes_read, total) % Num_bytes_written %
              quotient_percent(Num_bytes_written, total) % Num_bytes_read_transferred %
              quotient_percent(Num_bytes_read_transferred, total) %
              Num_bytes_write_transferred %
              quotient_percent(Num_bytes_write_transferred, total);

    if (!options.short_stats)
    {
      os << "Request size    #requests\n";
      for (const auto &entry : Num_requests_per_size)
        os << boost::format("  %1$10d : %2$12d\n") % entry.first %
                  entry.second;
    }
  }

  // Clears counters only. Queued requests carry on, and Last_address and Last_is_load are kept, so
  // a request after the reset can still count as consecutive to one before it.
  void fixed_delay_memory_t::reset_stats()
  {
    Num_max_queue_size = 0;
    Num_reads = Num_writes = 0;
    Num_bytes_read = Num_bytes_written = 0;
    Num_bytes_read_transferred = Num_bytes_write_transferred = 0;
    Num_consecutive_requests = 0;
    Num_busy_cycles = 0;
    Num_posted_write_cycles = 0;
    Num_requests_per_size.clear();
  }

  // ---------------------------------------------------------------------
  // Variable burst

  variable_burst_memory_t::variable_burst_memory_t(
      unsigned int memory_size, unsigned int num_min_bytes_per_burst,
      unsigned int num_bytes_per_page, unsigned int num_posted_writes,
      unsigned int num_min_ticks_per_burst, unsigned int num_read_delay_ticks,
      bool randomize, mem_check_e memchk)
    : fixed_delay_memory_t(memory_size, num_min_bytes_per_burst,
                           num_posted_writes, num_min_ticks_per_burst,
                           num_read_delay_ticks, randomize, memchk),
      Num_bytes_per_page(num_bytes_per_page)
  {
    // The base constructor has already checked the burst size; this adds the page size, by which
    // get_transfer_ticks divides.
    std::string error =
        config_error(num_min_bytes_per_burst, num_bytes_per_page);
    if (!error.empty())
      throw std::invalid_argument(error);
  }

  std::string variable_burst_memory_t::config_error(
      unsigned int num_min_bytes_per_burst, unsigned int num_bytes_per_page)
  {
    std::string error =
        fixed_delay_memory_t::config_error(num_min_bytes_per_burst);
    if (error.empty() && num_bytes_per_page == 0)
      error = "Invalid memory page size: 0.";
    return error;
  }

  // Each page touched costs one minimum burst, and every further 4-byte word costs one tick. With
  // 1024-byte pages, 16-byte bursts of 7 ticks and a delay of 3, a load of 48 bytes at 1008
  // touches 2 pages: 2 * 7 + (48 - 32) / 4 + 3 = 21 ticks.
  unsigned int variable_burst_memory_t::get_transfer_ticks(
      uword_t aligned_address, uword_t aligned_size, bool is_load,
      bool is_posted)
  {
    unsigned int latency = (is_posted && !is_load) ? 0 : Num_read_delay_ticks;
    uword_t P = Num_bytes_per_page;
    uword_t pages = (aligned_address + aligned_size - 1) / P -
                    aligned_address / P + 1;
    // A page size that is no multiple of the burst size could make the
    // word term negative; it is taken as 0 then.
    uword_t burst_bytes = pages * Num_bytes_per_burst;
    uword_t words =
        aligned_size > burst_bytes ? (aligned_size - burst_bytes) >> 2 : 0;
    return pages * Num_ticks_per_burst + words + latency;
  }

  // ---------------------------------------------------------------------
  // TDM

  tdm_memory_t::tdm_memory_t(unsigned int memory_size,
                             unsigned int num_bytes_per_burst,
                             unsigned int num_posted_writes,
                             unsigned int num_cores, unsigned int cpu_id,
                             unsigned int num_ticks_per_burst,
                             unsigned int num_read_delay_ticks,
                             unsigned int num_refresh_ticks_per_round,
                             bool randomize, mem_check_e memchk)
    : fixed_delay_memory_t(memory_size, num_bytes_per_burst,
                           num_posted_writes, num_ticks_per_burst,
                           num_read_delay_ticks, randomize, memchk),
      Round_length(num_cores * num_ticks_per_burst +
                   num_refresh_ticks_per_round),
      Round_start(cpu_id * num_ticks_per_burst), Round_counter(0),
      Is_Transferring(false)
  {
    // Round_length and Round_start are computed in 32 bits in the initialiser list, so
    // config_error repeats the round calculation in 64 bits and an overflow ends in an exception.
    // For 4 cores, 10 ticks per burst, 5 refresh ticks and CPU 2, the round is 45 long and the
    // slot starts at 20.
    std::string error = config_error(
        num_bytes_per_burst, num_cores, cpu_id, num_ticks_per_burst,
        num_read_delay_ticks, num_refresh_ticks_per_round);
    if (!error.empty())
      throw std::invalid_argument(error);
    // Makes the base tick call tick_request, which here counts slots instead of ticks.
    Plain_tick_request = false;
  }

  std::string tdm_memory_t::config_error(
      unsigned int num_bytes_per_burst, unsigned int num_cores,
      unsigned int cpu_id, unsigned int num_ticks_per_burst,
      unsigned int num_read_delay_ticks,
      unsigned int num_refresh_ticks_per_round)
  {
    std::string error = fixed_delay_memory_t::config_error(num_bytes_per_burst);
    if (!error.empty())
      return error;
    if (num_cores == 0)
      return "Invalid number of cores.";
    if (cpu_id >= num_cores)
      return "CPU ID outside the number of cores.";
    udword_t round = (udword_t)num_cores * num_ticks_per_burst +
                     num_refresh_ticks_per_round;
    if (round > 0xFFFFFFFFu)
      return "TDM round too long.";
    // A transfer with its delay has to end before the same core's next slot begins. In a round of
    // 45 with 10 ticks per burst, a delay of 34 is accepted and 35 refused. This also rules out a
    // round of length 0, which tick could not use as a modulus.
    if ((udword_t)num_ticks_per_burst + num_read_delay_ticks >= round)
      return "Read delay too long; overlapping TDM requests are not "
             "supported.";
    return std::string();
  }

  // Returns a number of bursts, not ticks: Num_ticks_remaining goes down once per slot used, so 32
  // bytes in 16-byte bursts need two rounds. The read delay is added in tick_request.
  unsigned int tdm_memory_t::get_transfer_ticks(uword_t,
                                                uword_t aligned_size, bool,
                                                bool)
  {
    return (aligned_size - 1) / Num_bytes_per_burst + 1;
  }

  void tdm_memory_t::tick_request(request_info_t &req)
  {
    uword_t end = Round_start + Num_ticks_per_burst;
    if (!req.Is_posted)
      end += Num_read_delay_ticks;
    // One subtraction is enough, because config_error keeps burst plus delay below a round. With a
    // start of 30, 10 ticks, a delay of 8 and a round of 45, the end 48 becomes position 3 of the
    // next round.
    if (end >= Round_length)
      end -= Round_length;
    // Is_Transferring is set only at the slot start, so a request that arrives in the middle of a
    // slot gets no credit for it and waits for the next round.
    if (Round_counter == end && Is_Transferring)
    {
      req.Num_ticks_remaining--;
      Is_Transferring = false;
    }
  }

  void tdm_memory_t::tick(core_view_t &s)
  {
    // The counter moves before it is compared, so CPU 0, whose slot starts at 0, gets its first
    // slot only after one full round.
    Round_counter = (Round_counter + 1) % Round_length;
    if (Round_counter == Round_start)
      Is_Transferring = !Requests.empty();
    // On an empty queue the base tick declares the memory quiet without end, which would stop the
    // round counter; the call below takes that back.
    fixed_delay_memory_t::tick(s);
    // The rounds go on without requests.
    set_quiet_until(0);
  }
}
