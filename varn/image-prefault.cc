// image-prefault.cc -- faulting in a new output image beside the link.

#include "image-prefault.h"

#include <algorithm>
#include <sys/mman.h>

#include "helper-threads.h"

namespace varn
{

namespace
{

// Below this size a helper costs more than it saves.
const size_t background_threshold = size_t(16) << 20;

// What one helper faults in at a time, and the most helpers.
const size_t piece_size = size_t(2) << 20;
const unsigned max_helpers = 4;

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
Image_prefault::run()
{
  for (;;)
    {
      size_t off = this->next_.fetch_add(piece_size,
					 std::memory_order_relaxed);
      if (off >= this->len_)
	return;
      populate(this->base_ + off, std::min(piece_size, this->len_ - off));
    }
}

void
Image_prefault::start(void* base, size_t len)
{
  this->wait();
  if (len < background_threshold)
    {
      populate(base, len);
      return;
    }
  this->base_ = static_cast<char*>(base);
  this->len_ = len;
  this->next_.store(0, std::memory_order_relaxed);
  // One helper for each 16 MiB, as far as the machine has processors
  // beside the link's own.
  unsigned helpers = helper_thread_count(len / background_threshold,
					 max_helpers);
  for (unsigned i = 0; i < helpers; ++i)
    if (!start_helper_thread(&this->threads_, [this]() { this->run(); }))
      break;
  // Without any helper the pieces are faulted in here.
  if (this->threads_.empty())
    this->run();
}

void
Image_prefault::wait()
{
  for (std::thread& t : this->threads_)
    if (t.joinable())
      t.join();
  this->threads_.clear();
}

} // End namespace varn.
