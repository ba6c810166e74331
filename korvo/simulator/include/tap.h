// The host side of the simulated Ethernet controller: a frame port, with a
// TAP interface of the host as the real one and a queue in memory for tests.
#ifndef KORVO_TAP_H
#define KORVO_TAP_H

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace korvo
{
  /// Sends and receives whole Ethernet frames.
  class net_port_t
  {
  public:
    virtual ~net_port_t() {}

    /// Send one frame; false when the host refused it.
    virtual bool send(const unsigned char *frame, size_t length) = 0;
    /// Receive one frame of at most max_length bytes without waiting:
    /// its length, 0 when none waits, -1 on an error.
    virtual long receive(unsigned char *frame, size_t max_length) = 0;
  };

  /// Create the host TAP interface "kvo0" with the given IPv4 address, up
  /// and running, and return its descriptor; -1 for an empty address.
  /// Throws std::runtime_error naming the step that failed.
  int alloc_tap(const std::string &ip_addr);

  /// A port on a TAP descriptor, which it closes.
  class tap_port_t : public net_port_t
  {
    int Fd;

  public:
    explicit tap_port_t(int fd) : Fd(fd) {}
    ~tap_port_t() override;

    tap_port_t(const tap_port_t &) = delete;
    tap_port_t &operator=(const tap_port_t &) = delete;

    int get_fd() const { return Fd; }
    bool send(const unsigned char *frame, size_t length) override;
    long receive(unsigned char *frame, size_t max_length) override;
  };

  /// Frames kept in memory: what the device sent, and what it is to
  /// receive next.
  class memory_port_t : public net_port_t
  {
  public:
    std::vector<std::vector<unsigned char> > Sent;
    std::deque<std::vector<unsigned char> > Incoming;
    bool Fail = false;

    bool send(const unsigned char *frame, size_t length) override;
    long receive(unsigned char *frame, size_t max_length) override;
  };
}

#endif // KORVO_TAP_H
