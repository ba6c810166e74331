// image-prefault.cc -- faulting in a new output image beside the link.

#include "image-prefault.h"

#include <csignal>
#include <pthread.h>
#include <sys/mman.h>
#include <system_error>

namespace varn
{

namespace
{

// Below this size the helper costs more than it saves.
const size_t background_threshold = size_t(16) << 20;

void
populate(void* base, size_t len)
{
#ifdef MADV_POPULATE_WRITE
  // A kernel without it leaves the faults to the writers.
  ::madvise(base, len, MADV_POPULATE_WRITE);
#else
  (void) base;
  (void) len;
#endif
}

} // End anonymous namespace.

void
Image_prefault::start(void* base, size_t len)
{
  this->wait();
  if (len < background_threshold)
    {
      populate(base, len);
      return;
    }
  // The helper inherits a mask that blocks every signal: they all go to
  // the link's own thread.
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try
    {
      this->thread_ = std::thread(populate, base, len);
    }
  catch (const std::system_error&)
    {
      pthread_sigmask(SIG_SETMASK, &old, NULL);
      populate(base, len);
      return;
    }
  pthread_sigmask(SIG_SETMASK, &old, NULL);
}

void
Image_prefault::wait()
{
  if (this->thread_.joinable())
    this->thread_.join();
}

} // End namespace varn.
