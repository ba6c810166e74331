// The Ethernet controller: a packet buffer and transmit and receive
// registers, with frames going through a host port.
#ifndef KORVO_ETHERNET_H
#define KORVO_ETHERNET_H

#include "memory-map.h"
#include "tap.h"

#include <memory>
#include <string>

namespace korvo
{
  class ethmac_t : public mapped_device_t
  {
  public:
    static const uword_t BUFFER_BYTES = 0xF000;
    static const uword_t MAX_FRAME_BYTES = 1536;
    static const uword_t STATUS = 0xF004;
    static const uword_t TX_CONTROL = 0xF400;
    static const uword_t TX_ADDRESS = 0xF404;
    static const uword_t RX_CONTROL = 0xF600;
    static const uword_t RX_ADDRESS = 0xF604;

  private:
    unsigned char buffer[BUFFER_BYTES];
    /// The host side; null when no address was configured.
    std::unique_ptr<net_port_t> port;
    bool rx = false;
    bool rx_ready = false;
    uword_t rx_addr = 0;
    uword_t rx_length = 0;
    bool tx = false;
    bool tx_ready = false;
    uword_t tx_addr = 0;
    uword_t tx_length = 0;

  public:
    /// Opens the host TAP interface unless ip_addr is empty.
    ethmac_t(uword_t base_address, const std::string &ip_addr);
    /// Uses the given port (none: the device never sends or receives).
    ethmac_t(uword_t base_address, std::unique_ptr<net_port_t> port);

    bool read(core_view_t &s, uword_t address, byte_t *value,
              uword_t size) override;
    bool write(core_view_t &s, uword_t address, byte_t *value,
               uword_t size) override;
    /// Sends a requested frame and polls for an armed receive. A range
    /// outside the packet buffer is an ILLEGAL_ACCESS.
    void tick(core_view_t &s) override;
    /// Without a port nothing is ever sent or received.
    bool needs_tick() const override { return port != nullptr; }
  };
}

#endif // KORVO_ETHERNET_H
