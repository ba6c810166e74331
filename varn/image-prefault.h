// image-prefault.h -- faulting in a new output image beside the link.

#ifndef VARN_IMAGE_PREFAULT_H
#define VARN_IMAGE_PREFAULT_H

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace varn
{

// Every page of a new output image is written.  Faulting the pages in
// lets the kernel clear them in large pieces; done by helper threads
// while the link goes on, that clearing is off the link's path.  The
// helpers take the image piece by piece, so that together they stay
// ahead of the writers.  They touch no data of the link, only the
// mapping, and take no signals.  wait() must come before the mapping is
// changed or removed.

class Image_prefault
{
 public:
  Image_prefault()
    : threads_(), base_(NULL), len_(0), next_(0)
  { }

  ~Image_prefault()
  { this->wait(); }

  // Faults in LEN bytes at BASE for writing, in the background where
  // threads can be had and the image is large enough to pay for them.
  void
  start(void* base, size_t len);

  // Waits for the helpers, if any.
  void
  wait();

 private:
  Image_prefault(const Image_prefault&) = delete;
  Image_prefault& operator=(const Image_prefault&) = delete;

  // A helper's loop: faults in the next piece until none is left.
  void
  run();

  std::vector<std::thread> threads_;
  char* base_;
  size_t len_;
  std::atomic<size_t> next_;
};

} // End namespace varn.

#endif // !defined(VARN_IMAGE_PREFAULT_H)
