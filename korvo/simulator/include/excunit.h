// The exception unit: status, mask, pending word and handler vectors,
// mapped into the I/O range like any device.
#ifndef KORVO_EXCUNIT_H
#define KORVO_EXCUNIT_H

#include "basic-types.h"
#include "memory-map.h"

#include <string>

namespace korvo
{
  enum exception_e
  {
    ET_ILLEGAL_OPERATION = 0,
    ET_ILLEGAL_ADDRESS = 1,
    ET_EXCEPTION_2, ET_EXCEPTION_3, ET_EXCEPTION_4, ET_EXCEPTION_5,
    ET_EXCEPTION_6, ET_EXCEPTION_7, ET_EXCEPTION_8, ET_EXCEPTION_9,
    ET_EXCEPTION_10, ET_EXCEPTION_11, ET_EXCEPTION_12, ET_EXCEPTION_13,
    ET_EXCEPTION_14, ET_EXCEPTION_15,
    ET_INTR_CLOCK = 16,
    ET_INTR_USEC = 17,
    ET_INTR_2, ET_INTR_3, ET_INTR_4, ET_INTR_5, ET_INTR_6, ET_INTR_7,
    ET_INTR_8, ET_INTR_9, ET_INTR_10, ET_INTR_11, ET_INTR_12, ET_INTR_13,
    ET_INTR_14, ET_INTR_15,
    NUM_EXCEPTIONS = 32
  };

  /// An exception number with its handler address.
  struct exception_t
  {
    exception_e Type;
    uword_t Address;

    exception_t() : Type(ET_ILLEGAL_OPERATION), Address(0) {}
    exception_t(exception_e type, uword_t address)
      : Type(type), Address(address) {}
  };

  class excunit_t : public mapped_device_t
  {
  public:
    static const uword_t NO_ISR_ADDR = 0xFFFFFFFF;

  private:
    bool Enable_interrupts = true;
    bool Enable_debug = false;
    /// Bit 0: interrupts enabled; bit 1: privileged; two bits per level.
    uword_t Status = 2;
    uword_t Mask = 0;
    uword_t Pending = 0;
    uword_t Source = 0;
    uword_t Exception_vector[NUM_EXCEPTIONS];

    void debug_line(const std::string &what) const;
    /// Fire the exception when a handler is installed, else throw.
    bool raise(exception_e e) const
    {
      return Enable_interrupts && Exception_vector[e] != NO_ISR_ADDR;
    }

  public:
    explicit excunit_t(uword_t base_address);

    void enable_interrupts(bool on) { Enable_interrupts = on; }
    void enable_debug(bool on) { Enable_debug = on; }

    bool privileged() const { return (Status & 2) != 0; }
    uword_t get_status() const { return Status; }
    uword_t get_mask() const { return Mask; }
    uword_t get_pending() const { return Pending; }
    uword_t get_source() const { return Source; }

    /// An enabled interrupt waits. Asked every cycle: what is rarely
    /// true comes first.
    bool pending() const
    {
      return (Pending & Mask) && (Status & 1) && Enable_interrupts;
    }

    /// Take the lowest pending, enabled exception and enter its handler.
    exception_t next();
    /// Enter the handler of exception n.
    bool trap(uword_t n, exception_t &e);
    /// Leave a handler.
    void resume();
    void fire_exception(uword_t n);

    exception_t get(uword_t n) const
    {
      return exception_t((exception_e)n, Exception_vector[n & 31]);
    }
    bool enabled(uword_t n) const { return (Mask >> (n & 31)) & 1; }
    bool may_fire(uword_t n) const
    {
      return Enable_interrupts && Exception_vector[n & 31] != NO_ISR_ADDR;
    }

    void illegal(uword_t instruction_word);
    void illegal(const std::string &message);
    void unmapped(uword_t address);
    void illegal_access(uword_t address);
    void illegal_access(const std::string &message);
    void stack_exceeded(const std::string &message);
    void code_exceeded(uword_t address);
    void illegal_pc(uword_t address);
    void illegal_pc(const std::string &message);
    void unaligned(uword_t address);

    bool read(core_view_t &s, uword_t address, byte_t *value,
              uword_t size) override;
    bool write(core_view_t &s, uword_t address, byte_t *value,
               uword_t size) override;
  };
}

#endif // KORVO_EXCUNIT_H
