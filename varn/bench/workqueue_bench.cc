// Runs a chain of trivial tasks linked by blocker tokens through the
// workqueue, as the link phases build them, and prints the time taken.

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "varn.h"
#include "errors.h"
#include "options.h"
#include "parameters.h"
#include "placeholders.h"
#include "workqueue.h"

using namespace varn;

int
main(int argc, char** argv)
{
  long count = argc > 1 ? atol(argv[1]) : 1000000;

  program_name = "varn-bench";
  Errors errors(program_name);
  set_parameters_errors(&errors);
  Command_line command_line;
  command_line.process(0, NULL);
  set_parameters_options(&command_line.options());

  auto start = std::chrono::steady_clock::now();

  Workqueue workqueue(command_line.options());
  Task_token* this_blocker = NULL;
  for (long i = 0; i < count; ++i)
    {
      Task_token* next_blocker = new Task_token(true);
      next_blocker->add_blocker();
      workqueue.queue(new Placeholder_task(this_blocker, next_blocker,
					   "chained"));
      this_blocker = next_blocker;
    }
  auto queued = std::chrono::steady_clock::now();
  workqueue.process(0);
  auto done = std::chrono::steady_clock::now();
  delete this_blocker;

  double queue_s = std::chrono::duration<double>(queued - start).count();
  double run_s = std::chrono::duration<double>(done - queued).count();
  printf("%ld chained tasks: queued in %.3f s, run in %.3f s, "
	 "total %.3f s\n",
	 count, queue_s, run_s, queue_s + run_s);
  return 0;
}
