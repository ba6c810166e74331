/*
 * Routes simulated memory accesses either to the main memory or to a device mapped into the I/O
 * address range, and drives the ticks of both. read, write and read_peek test the address with
 * in_io_range and look up I/O addresses in the ranges recorded by add_device, so a device has to
 * be added before it is accessed. tick runs the devices only once the cycle count reaches
 * Next_device_tick, which tick_devices computes and a device write resets to 0.
 */
#include "memory-map.h"

#include "exception.h"
#include "profiling.h"

#include <algorithm>
#include <cstring>

namespace korvo
{
  void mapped_device_t::peek(core_view_t &, uword_t, byte_t *value,
                             uword_t size)
  {
    std::memset(value, 0, size);
  }

  // Big-endian: the hex bytes 12 34 56 78 give 0x12345678. Four bytes are read whatever the size
  // argument says.
  uword_t mapped_device_t::get_word(const byte_t *value, uword_t)
  {
    const unsigned char *v = reinterpret_cast<const unsigned char *>(value);
    return ((uword_t)v[0] << 24) | ((uword_t)v[1] << 16) |
           ((uword_t)v[2] << 8) | (uword_t)v[3];
  }

  void mapped_device_t::set_word(byte_t *value, uword_t, uword_t data)
  {
    value[0] = (byte_t)(data >> 24);
    value[1] = (byte_t)(data >> 16);
    value[2] = (byte_t)(data >> 8);
    value[3] = (byte_t)data;
  }

  void memory_map_t::add_device(mapped_device_t &device)
  {
    uword_t first = device.get_base_address();
    // Only the pointer is kept, so the device must stay alive while the map uses it. Devices and
    // Device_map share their indices and must grow together.
    Devices.push_back(&device);
    if (device.needs_tick())
    {
      Ticked_devices.push_back(&device);
      set_ticking(true);
    }
    // The end is inclusive: base 0x1000 with 16 bytes gives 0x1000 to 0x100F.
    Device_map.emplace_back(first, first + device.get_num_mapped_bytes() - 1);
  }

  // Linear search; where ranges overlap, the device added first wins.
  mapped_device_t &memory_map_t::find_device(uword_t address)
  {
    for (size_t i = 0; i < Devices.size(); i++)
      if (Device_map[i].first <= address && address <= Device_map[i].second)
        return *Devices[i];
    simulation_exception_t::unmapped(address);
  }

  bool memory_map_t::read(core_view_t &s, uword_t address, byte_t *value,
                          uword_t size, bool is_fetch)
  {
    if (!in_io_range(address))
      return Memory.read(s, address, value, size, is_fetch);
    return find_device(address).read(s, address, value, size);
  }

  bool memory_map_t::write(core_view_t &s, uword_t address, byte_t *value,
                           uword_t size)
  {
    if (!in_io_range(address))
      return Memory.write(s, address, value, size);
    // The write may change when the device needs its next tick.
    Next_device_tick = 0;
    set_quiet_until(0);
    return find_device(address).write(s, address, value, size);
  }

  void memory_map_t::read_peek(core_view_t &s, uword_t address,
                               byte_t *value, uword_t size, bool is_fetch)
  {
    if (!in_io_range(address))
      Memory.read_peek(s, address, value, size, is_fetch);
    else
      find_device(address).peek(s, address, value, size);
  }

  void memory_map_t::write_peek(core_view_t &s, uword_t address,
                                byte_t *value, uword_t size)
  {
    Memory.write_peek(s, address, value, size);
  }

  void memory_map_t::tick_devices(core_view_t &s)
  {
    // Starts at the largest value so that std::min keeps the earliest request: devices asking for
    // cycles 500 and 120 give 120.
    udword_t next = ~(udword_t)0;
    for (mapped_device_t *d : Ticked_devices)
    {
      d->tick(s);
      next = std::min(next, d->next_tick(s));
    }
    Next_device_tick = next;
    // A memory that ticks itself needs calls between the device ticks, so the map goes quiet only
    // without one.
    if (!Memory.ticks())
      set_quiet_until(next);
  }

  void memory_map_t::tick(core_view_t &s)
  {
    if (s.cycle() >= Next_device_tick)
      tick_devices(s);
    if (Memory.ticks())
      Memory.tick(s);
  }

  void memory_map_t::print(const core_view_t &s, std::ostream &os)
  {
    for (mapped_device_t *d : Devices)
      d->print(s, os);
    Memory.print(s, os);
  }

  void memory_map_t::print_stats(const core_view_t &s, std::ostream &os,
                                 const memory_stats_options_t &options)
  {
    stats_options_t device_options;
    // Assigns just the base part; the remaining device options keep their initial values.
    static_cast<memory_stats_options_t &>(device_options) = options;
    for (mapped_device_t *d : Devices)
      d->print_stats(s, os, device_options);
    Memory.print_stats(s, os, options);
  }

  void memory_map_t::reset_stats()
  {
    for (mapped_device_t *d : Devices)
      d->reset_stats();
    Memory.reset_stats();
  }
}
