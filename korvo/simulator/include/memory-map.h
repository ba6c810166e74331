// The memory map of the local memory and the base class of every
// memory-mapped device.
#ifndef KORVO_MEMORY_MAP_H
#define KORVO_MEMORY_MAP_H

#include "basic-types.h"
#include "memory.h"

#include <ostream>
#include <utility>
#include <vector>

namespace korvo
{
  class core_view_t;
  struct stats_options_t;

  /// A device reached through loads and stores of a window of addresses.
  /// Addresses handed to a device are absolute. Registers are 32-bit
  /// big-endian words reached by aligned 4-byte accesses only.
  class mapped_device_t
  {
  protected:
    uword_t Base_address;
    uword_t Mapped_bytes;

  public:
    mapped_device_t(uword_t base_address, uword_t num_mapped_bytes)
      : Base_address(base_address), Mapped_bytes(num_mapped_bytes) {}
    virtual ~mapped_device_t() {}

    virtual uword_t get_base_address() { return Base_address; }
    virtual uword_t get_num_mapped_bytes() { return Mapped_bytes; }

    /// True when the access is complete; false stalls the load or store.
    virtual bool read(core_view_t &s, uword_t address, byte_t *value,
                      uword_t size) = 0;
    virtual bool write(core_view_t &s, uword_t address, byte_t *value,
                       uword_t size) = 0;
    /// Untimed read without side effects: zeros unless overridden.
    virtual void peek(core_view_t &s, uword_t address, byte_t *value,
                      uword_t size);
    virtual void tick(core_view_t &) {}
    /// True for devices whose tick does something; only those are ticked.
    virtual bool needs_tick() const { return false; }
    /// After a tick: the next cycle in which the device needs one. A write
    /// to the device may bring it forward.
    virtual udword_t next_tick(const core_view_t &s) const
    {
      return s.cycle() + 1;
    }
    virtual void print(const core_view_t &, std::ostream &) {}
    virtual void print_stats(const core_view_t &, std::ostream &,
                             const stats_options_t &) {}
    virtual void reset_stats() {}

    /// An access of exactly the word at Base_address + offset.
    bool is_word_access(uword_t address, uword_t size, uword_t offset) const
    {
      return address == Base_address + offset && size == 4;
    }

    /// The first four bytes of the buffer as a big-endian word.
    static uword_t get_word(const byte_t *value, uword_t size);
    /// Store data big-endian into the first four bytes of the buffer.
    static void set_word(byte_t *value, uword_t size, uword_t data);
  };

  /// The local memory with an I/O address range sent to devices.
  class memory_map_t : public memory_t
  {
  public:
    typedef std::vector<mapped_device_t *> DeviceList;
    typedef std::vector<std::pair<uword_t, uword_t> > AddressList;

  private:
    memory_t &Memory;
    DeviceList Devices;
    /// Inclusive address range of each device, in the order of Devices.
    AddressList Device_map;
    /// The devices that need ticks, in the order of Devices.
    DeviceList Ticked_devices;
    /// The first cycle in which one of them needs its next tick.
    udword_t Next_device_tick = 0;
    uword_t Base_address;
    /// Last address of the I/O range (inclusive).
    uword_t High_address;

    bool in_io_range(uword_t address) const
    {
      return address >= Base_address && address <= High_address;
    }

    void tick_devices(core_view_t &s);

  public:
    memory_map_t(memory_t &memory, uword_t base_address,
                 uword_t high_address)
      : Memory(memory), Base_address(base_address),
        High_address(high_address)
    {
      set_ticking(memory.ticks());
    }

    void add_device(mapped_device_t &device);

    /// The first device added whose window holds the address; UNMAPPED
    /// when there is none.
    mapped_device_t &find_device(uword_t address);

    bool read(core_view_t &s, uword_t address, byte_t *value, uword_t size,
              bool is_fetch) override;
    bool write(core_view_t &s, uword_t address, byte_t *value,
               uword_t size) override;
    void read_peek(core_view_t &s, uword_t address, byte_t *value,
                   uword_t size, bool is_fetch) override;
    /// Always reaches the memory behind the map, also in the I/O range.
    void write_peek(core_view_t &s, uword_t address, byte_t *value,
                    uword_t size) override;
    bool is_ready() override { return Memory.is_ready(); }
    void tick(core_view_t &s) override;
    void print(const core_view_t &s, std::ostream &os) override;
    void print_stats(const core_view_t &s, std::ostream &os,
                     const memory_stats_options_t &options) override;
    void reset_stats() override;
  };
}

#endif // KORVO_MEMORY_MAP_H
