// image-prefault.h -- faulting in a new output image beside the link.

#ifndef VARN_IMAGE_PREFAULT_H
#define VARN_IMAGE_PREFAULT_H

#include <cstddef>
#include <thread>

namespace varn
{

// Every page of a new output image is written.  Faulting the pages in
// lets the kernel clear them in large pieces; done by a helper thread
// while the link goes on, that clearing is off the link's path.  The
// helper touches no data of the link, only the mapping, and takes no
// signals.  wait() must come before the mapping is changed or removed.

class Image_prefault
{
 public:
  Image_prefault()
    : thread_()
  { }

  ~Image_prefault()
  { this->wait(); }

  // Faults in LEN bytes at BASE for writing, in the background where a
  // thread can be had and the image is large enough to pay for it.
  void
  start(void* base, size_t len);

  // Waits for the helper, if any.
  void
  wait();

 private:
  Image_prefault(const Image_prefault&) = delete;
  Image_prefault& operator=(const Image_prefault&) = delete;

  std::thread thread_;
};

} // End namespace varn.

#endif // !defined(VARN_IMAGE_PREFAULT_H)
