// helper-threads.h -- short-lived helper threads beside the link.

#ifndef VARN_HELPER_THREADS_H
#define VARN_HELPER_THREADS_H

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace varn
{

// The link itself runs on one thread.  Work that touches nothing the
// link shares (faulting in pages, hashing finished bytes) may go to
// helpers.  A helper takes no signals: they all go to the link's own
// thread.

// How many helpers are worth starting beside the link's thread for WANT
// pieces of work, at most MAX: none on a machine of one processor.
unsigned
helper_thread_count(size_t want, unsigned max);

// Starts a helper running FN and adds it to THREADS; false when no
// thread can be had.
bool
start_helper_thread(std::vector<std::thread>* threads,
		    std::function<void()> fn);

// Runs WORK(0) .. WORK(COUNT - 1), each once, on this thread and up to
// MAX_HELPERS helpers, and returns when all are done.  WORK must be safe
// to run side by side for different numbers.
void
run_with_helpers(size_t count, unsigned max_helpers,
		 const std::function<void(size_t)>& work);

} // End namespace varn.

#endif // !defined(VARN_HELPER_THREADS_H)
