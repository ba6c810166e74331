/*
 * Models a memory-mapped exception controller: 256 bytes of registers through which a program sets
 * handler addresses, the mask and pending bits. fire_exception marks a number as pending, next
 * picks one that is also enabled in Mask, trap enters a handler at once, and resume leaves it.
 * Status works as a stack of two-bit entries, so each next or trap needs one matching resume.
 */
#include "excunit.h"

#include "data-cache.h"
#include "exception.h"
#include "instr-cache.h"
#include "simulation-core.h"

#include <iostream>

namespace korvo
{
  namespace
  {
    // The vector table fills the upper half of the 256 bytes with one four-byte word per handler,
    // which makes 32 entries.
    const uword_t VECTOR_FIRST = 0x80;
    const uword_t VECTOR_LAST = 0xFF;
  }

  excunit_t::excunit_t(uword_t base_address)
    : mapped_device_t(base_address, 256)
  {
    for (uword_t &v : Exception_vector)
      v = NO_ISR_ADDR;
  }

  void excunit_t::debug_line(const std::string &what) const
  {
    std::cerr << "*** EXC: " << what << " (status: 0x" << std::hex << Status
              << ", pending: 0x" << Pending << ")" << std::dec << "\n";
  }

  exception_t excunit_t::next()
  {
    // The lowest ready number wins. With Pending 0x0C and Mask 0x08 only bit 3 is ready, so n
    // becomes 3 and Pending drops to 0x04. The scan ends at the last number without testing its
    // bit, so the caller must know that something is ready.
    uword_t ready = Pending & Mask;
    uword_t n = 0;
    while (n < NUM_EXCEPTIONS - 1 && !((ready >> n) & 1))
      n++;
    Pending &= ~(1u << n);
    Source = n;
    // Pushes an entry with its low bit clear and its high bit set: Status 1 becomes 6, and the
    // shift in resume brings back 1.
    Status = (Status << 2) | 2;
    if (Enable_debug)
      debug_line("Execute ISR " + std::to_string(n));
    return exception_t((exception_e)n, Exception_vector[n]);
  }

  bool excunit_t::trap(uword_t n, exception_t &e)
  {
    // Keeps n inside the vector table, which works only while NUM_EXCEPTIONS is a power of two.
    // Mask and Pending play no part in a trap.
    n &= NUM_EXCEPTIONS - 1;
    Source = n;
    Status = (Status << 2) | 2;
    if (Enable_debug)
      debug_line("Execute trap " + std::to_string(n));
    e = exception_t((exception_e)n, Exception_vector[n]);
    return true;
  }

  void excunit_t::resume()
  {
    Status >>= 2;
    if (Enable_debug)
      debug_line("Return");
  }

  void excunit_t::fire_exception(uword_t n)
  {
    // Firing a number that is already pending changes nothing, so repeated events merge into one.
    Pending |= 1u << (n & (NUM_EXCEPTIONS - 1));
    if (Enable_debug)
      debug_line("Fire ISR " + std::to_string(n));
  }

  // Each raising operation fires when a handler waits for it, else throws.
#define KORVO_EXC_RAISE(NAME, TYPE, ARG, VECTOR)                             \
  void excunit_t::NAME(TYPE ARG)                                             \
  {                                                                          \
    if (raise(VECTOR))                                                       \
      fire_exception(VECTOR);                                                \
    else                                                                     \
      simulation_exception_t::NAME(ARG);                                     \
  }

  // The two illegal variants use ET_ILLEGAL_OPERATION and the rest share ET_ILLEGAL_ADDRESS, so a
  // handler cannot tell those apart by number. When the exception is fired, the argument is
  // dropped and the call returns normally, whereas the throwing path does not return. Callers must
  // cope with both.
  KORVO_EXC_RAISE(illegal, uword_t, instruction_word, ET_ILLEGAL_OPERATION)
  KORVO_EXC_RAISE(illegal, const std::string &, message,
                  ET_ILLEGAL_OPERATION)
  KORVO_EXC_RAISE(unmapped, uword_t, address, ET_ILLEGAL_ADDRESS)
  KORVO_EXC_RAISE(illegal_access, uword_t, address, ET_ILLEGAL_ADDRESS)
  KORVO_EXC_RAISE(illegal_access, const std::string &, message,
                  ET_ILLEGAL_ADDRESS)
  KORVO_EXC_RAISE(stack_exceeded, const std::string &, message,
                  ET_ILLEGAL_ADDRESS)
  KORVO_EXC_RAISE(code_exceeded, uword_t, address, ET_ILLEGAL_ADDRESS)
  KORVO_EXC_RAISE(illegal_pc, uword_t, address, ET_ILLEGAL_ADDRESS)
  KORVO_EXC_RAISE(illegal_pc, const std::string &, message,
                  ET_ILLEGAL_ADDRESS)
  KORVO_EXC_RAISE(unaligned, uword_t, address, ET_ILLEGAL_ADDRESS)
#undef KORVO_EXC_RAISE

  bool excunit_t::read(core_view_t &, uword_t address, byte_t *value,
                       uword_t size)
  {
    // Unsigned subtraction turns an address below the base into a huge offset, which fails the
    // range test.
    uword_t offset = address - Base_address;
    if (offset >= VECTOR_FIRST && offset <= VECTOR_LAST)
    {
      // unaligned throws, so the table is read only by aligned four-byte accesses. Offset 0x84
      // then selects entry 1.
      if (size != 4 || address % 4 != 0)
        simulation_exception_t::unaligned(address);
      set_word(value, size,
               Exception_vector[((offset & 0xFC) - VECTOR_FIRST) / 4]);
    }
    else if (is_word_access(address, size, 0x00))
      set_word(value, size, Status);
    else if (is_word_access(address, size, 0x04))
      set_word(value, size, Mask);
    else if (is_word_access(address, size, 0x08))
      set_word(value, size, Pending);
    else if (is_word_access(address, size, 0x0C))
      set_word(value, size, Source);
    else if (is_word_access(address, size, 0x14))
      set_word(value, size, 0);
    else
      simulation_exception_t::unmapped(address);
    return true;
  }

  bool excunit_t::write(core_view_t &s, uword_t address, byte_t *value,
                        uword_t size)
  {
    // Checked before the offset is decoded, so an unprivileged write fails the same way at every
    // offset, mapped or not.
    if (!privileged())
      simulation_exception_t::illegal_access(address);

    uword_t offset = address - Base_address;
    if (offset >= VECTOR_FIRST && offset <= VECTOR_LAST)
    {
      if (size != 4 || address % 4 != 0)
        simulation_exception_t::unaligned(address);
      Exception_vector[((offset & 0xFC) - VECTOR_FIRST) / 4] =
          get_word(value, size);
    }
    else if (is_word_access(address, size, 0x00))
    {
      Status = get_word(value, size);
      if (Enable_debug)
        debug_line("Write Status");
    }
    else if (is_word_access(address, size, 0x04))
    {
      Mask = get_word(value, size);
      if (Enable_debug)
        debug_line("Write Mask");
    }
    else if (is_word_access(address, size, 0x08))
    {
      Pending = get_word(value, size);
      if (Enable_debug)
        debug_line("Write Pending");
    }
    else if (is_word_access(address, size, 0x0C))
      simulation_exception_t::illegal_access(address);
    else if (is_word_access(address, size, 0x10))
    {
      // Ignored.
    }
    else if (is_word_access(address, size, 0x14))
    {
      // Bits 0 and 1 are independent commands: writing 3 flushes both caches. Nothing is stored,
      // and a read of this register gives 0.
      uword_t v = get_word(value, size);
      if (v & 1)
        s.flush_data_cache();
      if (v & 2)
        s.flush_instr_cache();
    }
    else
      simulation_exception_t::unmapped(address);
    return true;
  }
}
