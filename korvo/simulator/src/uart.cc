#include "uart.h"

#include "exception.h"

#include <poll.h>
#include <unistd.h>

namespace korvo
{
  uart_t::uart_t(uword_t base_address, std::istream &in_stream, bool istty,
                 std::ostream &out_stream)
    : mapped_device_t(base_address, 8), Status_address(base_address),
      Data_address(base_address + 4), In_stream(in_stream), IsTTY(istty),
      Out_stream(out_stream)
  {
  }

  // Registers are words; only their least significant byte is used.

  bool uart_t::access(uword_t address, uword_t size, byte_t *value,
                      bool (uart_t::*status)(byte_t *),
                      bool (uart_t::*data)(byte_t *))
  {
    if (is_word_access(address, size, 0))
      return (this->*status)(value + 3);
    if (is_word_access(address, size, 4))
      return (this->*data)(value + 3);
    simulation_exception_t::unmapped(address);
  }

  bool uart_t::read(core_view_t &, uword_t address, byte_t *value,
                    uword_t size)
  {
    return access(address, size, value, &uart_t::read_status,
                  &uart_t::read_data);
  }

  bool uart_t::write(core_view_t &, uword_t address, byte_t *value,
                     uword_t size)
  {
    return access(address, size, value, &uart_t::write_control,
                  &uart_t::write_data);
  }

  void uart_t::peek(core_view_t &, uword_t address, byte_t *value,
                    uword_t size)
  {
    access(address, size, value, &uart_t::read_status, &uart_t::peek_data);
  }

  bool uart_t::read_status(byte_t *value)
  {
    byte_t status = 1 << TRE;
    if (In_stream.rdbuf()->in_avail() > 0)
      status |= 1 << DAV;
    else if (IsTTY)
    {
      // A terminal: ask the host whether a key waits.
      struct pollfd p = {STDIN_FILENO, POLLIN, 0};
      if (poll(&p, 1, 0) > 0 && (p.revents & POLLIN))
        status |= 1 << DAV;
    }
    else
      status |= 1 << PAE;
    if (!(status & (1 << DAV)) && In_stream.eof())
      status |= 1 << PAE;
    *value = status;
    return true;
  }

  bool uart_t::write_control(byte_t *) { return true; }

  bool uart_t::read_data(byte_t *value)
  {
    int c = In_stream.get();
    if (c != std::char_traits<char>::eof())
    {
      *value = (byte_t)c;
      return true;
    }
    if (!IsTTY)
      simulation_exception_t::illegal_access(
          "Read from the UART data register after the end of input");
    // A terminal may deliver more later: try again next cycle.
    In_stream.clear();
    return false;
  }

  bool uart_t::peek_data(byte_t *value)
  {
    *value = (byte_t)In_stream.peek();
    if (IsTTY)
      In_stream.clear();
    return true;
  }

  bool uart_t::write_data(byte_t *value)
  {
    Out_stream.put((char)*value);
    Out_stream.flush();
    return true;
  }
}
