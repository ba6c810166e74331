// The UART on host streams: a status and a data register.
#ifndef KORVO_UART_H
#define KORVO_UART_H

#include "memory-map.h"

#include <istream>
#include <ostream>

namespace korvo
{
  class uart_t : public mapped_device_t
  {
  public:
    /// Status bits: transmitter ready, data available, no further input.
    static const int TRE = 0;
    static const int DAV = 1;
    static const int PAE = 2;

  private:
    uword_t Status_address;
    uword_t Data_address;
    std::istream &In_stream;
    /// The input is the standard input and a terminal.
    bool IsTTY;
    std::ostream &Out_stream;

    /// The status or the data operation on the last byte of a register.
    bool access(uword_t address, uword_t size, byte_t *value,
                bool (uart_t::*status)(byte_t *),
                bool (uart_t::*data)(byte_t *));

  public:
    uart_t(uword_t base_address, std::istream &in_stream, bool istty,
           std::ostream &out_stream);

    bool read(core_view_t &s, uword_t address, byte_t *value,
              uword_t size) override;
    bool write(core_view_t &s, uword_t address, byte_t *value,
               uword_t size) override;
    void peek(core_view_t &s, uword_t address, byte_t *value,
              uword_t size) override;

    virtual bool read_status(byte_t *value);
    /// Control bytes are ignored.
    virtual bool write_control(byte_t *value);
    /// False while no character can be read from a terminal; the end of
    /// any other input is a simulation error rather than an endless stall.
    virtual bool read_data(byte_t *value);
    virtual bool peek_data(byte_t *value);
    virtual bool write_data(byte_t *value);
  };
}

#endif // KORVO_UART_H
