// Runs a chain of trivial tasks linked by blocker tokens through the
// workqueue, as the link phases build them, and prints the time taken.

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "varn.h"
#include "errors.h"
#include "options.h"
#include "parameters.h"
#include "workqueue.h"

using namespace varn;

namespace
{

// A trivial task in a chain: it waits on the previous task's token and
// holds its own, which the next task waits on and then deletes.
class Chained_task : public Task
{
 public:
  Chained_task(Task_token* wait, Task_token* hold)
    : wait_(wait), hold_(hold)
  { }

  ~Chained_task()
  { delete this->wait_; }

  Task_token*
  is_runnable()
  {
    if (this->wait_ != NULL && this->wait_->is_blocked())
      return this->wait_;
    return NULL;
  }

  void
  locks(Task_locker* tl)
  { tl->add(this, this->hold_); }

  void
  run(Workqueue*)
  { }

  std::string
  get_name() const
  { return "Chained_task"; }

 private:
  Task_token* wait_;
  Task_token* hold_;
};

} // End anonymous namespace.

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
      workqueue.queue(new Chained_task(this_blocker, next_blocker));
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
