#include "tap.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvo
{
  namespace
  {
    [[noreturn]] void fail(const char *step, int fd, int sock)
    {
      int e = errno;
      if (sock >= 0)
        close(sock);
      if (fd >= 0)
        close(fd);
      throw std::runtime_error(std::string(step) + std::strerror(e));
    }
  }

  int alloc_tap(const std::string &ip_addr)
  {
    if (ip_addr.empty())
      return -1;

    int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0)
      fail("Opening tun device: ", -1, -1);

    struct ifreq ifr;
    std::memset(&ifr, 0, sizeof(ifr));
    std::strncpy(ifr.ifr_name, "kvo0", IFNAMSIZ - 1);
    ifr.ifr_flags = IFF_TAP | IFF_NO_PI;
    if (ioctl(fd, TUNSETIFF, &ifr) < 0)
      fail("Creating tap device: ", fd, -1);

    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
      fail("Opening socket for tap device: ", fd, -1);

    struct sockaddr_in addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    // An address that does not parse stays 0.0.0.0.
    inet_pton(AF_INET, ip_addr.c_str(), &addr.sin_addr);
    std::memcpy(&ifr.ifr_addr, &addr, sizeof(addr));
    if (ioctl(sock, SIOCSIFADDR, &ifr) < 0)
      fail("Setting address for tap device: ", fd, sock);

    if (ioctl(sock, SIOCGIFFLAGS, &ifr) < 0)
      fail("Getting flags for tap device: ", fd, sock);
    ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
    if (ioctl(sock, SIOCSIFFLAGS, &ifr) < 0)
      fail("Setting tap device up and running: ", fd, sock);

    close(sock);
    return fd;
  }

  tap_port_t::~tap_port_t()
  {
    if (Fd >= 0)
      close(Fd);
  }

  bool tap_port_t::send(const unsigned char *frame, size_t length)
  {
    return ::write(Fd, frame, length) >= 0;
  }

  long tap_port_t::receive(unsigned char *frame, size_t max_length)
  {
    struct pollfd p = {Fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
      return 0;
    ssize_t n = ::read(Fd, frame, max_length);
    return n < 0 ? -1 : (long)n;
  }

  bool memory_port_t::send(const unsigned char *frame, size_t length)
  {
    if (Fail)
      return false;
    Sent.emplace_back(frame, frame + length);
    return true;
  }

  long memory_port_t::receive(unsigned char *frame, size_t max_length)
  {
    if (Fail)
      return -1;
    if (Incoming.empty())
      return 0;
    std::vector<unsigned char> f = std::move(Incoming.front());
    Incoming.pop_front();
    size_t n = f.size() < max_length ? f.size() : max_length;
    std::memcpy(frame, f.data(), n);
    return (long)n;
  }
}
