/*
 * Models an Ethernet controller: a frame buffer and control registers in a 64 KB window, joined to
 * the host through a network port. The program sets up a buffer address and starts a transfer
 * through a control register; tick() then moves at most one frame in each direction. A finished
 * transfer sets its ready flag, which blocks the next one until a write to STATUS clears it.
 */
#include "ethernet.h"

#include "exception.h"

#include <cstring>
#include <iostream>

namespace korvo
{
  namespace
  {
    std::unique_ptr<net_port_t> open_port(const std::string &ip_addr)
    {
      int fd = alloc_tap(ip_addr);
      // Without a tap device the port stays null; registers and buffer still respond, but tick()
      // does nothing.
      if (fd < 0)
        return nullptr;
      return std::unique_ptr<net_port_t>(new tap_port_t(fd));
    }
  }

  ethmac_t::ethmac_t(uword_t base_address, const std::string &ip_addr)
    : ethmac_t(base_address, open_port(ip_addr))
  {
  }

  ethmac_t::ethmac_t(uword_t base_address, std::unique_ptr<net_port_t> p)
    : mapped_device_t(base_address, 0x10000), port(std::move(p))
  {
    std::memset(buffer, 0, sizeof(buffer));
  }

  bool ethmac_t::read(core_view_t &, uword_t address, byte_t *value,
                      uword_t size)
  {
    uword_t offset = address - Base_address;
    // Buffer words are copied as raw bytes, so a frame keeps its byte order; registers go through
    // set_word.
    if (size == 4 && offset <= BUFFER_BYTES - 4)
      std::memcpy(value, buffer + offset, 4);
    else if (is_word_access(address, size, STATUS))
      set_word(value, size, (rx_ready ? 4u : 0u) | (tx_ready ? 1u : 0u));
    else
      simulation_exception_t::unmapped(address);
    return true;
  }

  bool ethmac_t::write(core_view_t &, uword_t address, byte_t *value,
                       uword_t size)
  {
    uword_t offset = address - Base_address;
    if (size == 4 && offset <= BUFFER_BYTES - 4)
    {
      std::memcpy(buffer + offset, value, 4);
      return true;
    }
    if (size != 4)
      simulation_exception_t::unmapped(address);

    uword_t v = get_word(value, size);
    switch (offset)
    {
      case 0xF000:
      case 0xF040:
      case 0xF044:
        break;
      case STATUS:
        // Writing a 1 clears the flag, so the value 5 clears both.
        if (v & 4)
          rx_ready = false;
        if (v & 1)
          tx_ready = false;
        break;
      case TX_CONTROL:
        // The upper half is the length and bit 15 starts the transfer: 0x00408000 requests 64
        // bytes.
        tx_length = v >> 16;
        tx = (v >> 15) & 1;
        break;
      case TX_ADDRESS:
        tx_addr = v;
        break;
      case RX_CONTROL:
        rx_length = v >> 16;
        rx = (v >> 15) & 1;
        break;
      case RX_ADDRESS:
        rx_addr = v;
        break;
      default:
        simulation_exception_t::unmapped(address);
    }
    return true;
  }

  void ethmac_t::tick(core_view_t &)
  {
    if (!port)
      return;

    if (tx && !tx_ready)
    {
      // Summed in the wider type, so a large tx_addr cannot wrap past the check.
      if ((udword_t)tx_addr + tx_length > BUFFER_BYTES)
        simulation_exception_t::illegal_access(Base_address + TX_CONTROL);
      if (!port->send(buffer + tx_addr, tx_length))
        std::cerr << "error: Cannot write to tap device" << std::endl;
      tx = false;
      tx_ready = true;
    }

    if (rx && !rx_ready)
    {
      if ((udword_t)rx_addr + MAX_FRAME_BYTES > BUFFER_BYTES)
        simulation_exception_t::illegal_access(Base_address + RX_CONTROL);
      // A result of 0 leaves rx set, so the next tick tries again.
      long n = port->receive(buffer + rx_addr, MAX_FRAME_BYTES);
      if (n > 0)
      {
        rx = false;
        rx_ready = true;
      }
      else if (n < 0)
        std::cerr << "error: Cannot read from tap device" << std::endl;
    }
  }
}
