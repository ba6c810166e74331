// helper-threads.cc -- short-lived helper threads beside the link.

#include "helper-threads.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <pthread.h>
#include <system_error>

namespace varn
{

// Sizes, starts and feeds short-lived threads that share numbered work with the calling thread.
// run_with_helpers asks for a helper count that leaves one processor to the caller, starts the
// helpers with their signals blocked, and lets all threads draw numbers from one atomic counter. A
// failed start just leaves more numbers to the others.
unsigned
helper_thread_count(size_t want, unsigned max)
{
  const unsigned cpus = std::thread::hardware_concurrency();
  if (cpus == 1)
    return 0;
  // An unknown count (0) still allows one helper.
  const unsigned room = cpus == 0 ? 1 : cpus - 1;
  return static_cast<unsigned>(std::min<size_t>(want, std::min(max, room)));
}

bool
start_helper_thread(std::vector<std::thread>* threads,
		    std::function<void()> fn)
{
  // The helper inherits a mask that blocks every signal.
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  bool ok = true;
  try
    {
      threads->emplace_back(std::move(fn));
    }
  catch (const std::system_error&)
    {
      ok = false;
    }
  pthread_sigmask(SIG_SETMASK, &old, NULL);
  return ok;
}

void
run_with_helpers(size_t count, unsigned max_helpers,
		 const std::function<void(size_t)>& work)
{
  std::atomic<size_t> next(0);
  auto loop = [&next, count, &work]()
  {
    for (size_t i = next.fetch_add(1, std::memory_order_relaxed);
	 i < count;
	 i = next.fetch_add(1, std::memory_order_relaxed))
      work(i);
  };
  std::vector<std::thread> threads;
  const unsigned helpers = helper_thread_count(count > 0 ? count - 1 : 0,
					       max_helpers);
  for (unsigned i = 0; i < helpers; ++i)
    if (!start_helper_thread(&threads, loop))
      break;
  loop();
  // The helpers hold references to next and work, so they must finish before this frame goes away.
  for (std::thread& t : threads)
    t.join();
}

} // End namespace varn.
