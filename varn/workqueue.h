// workqueue.h -- the task queue of the linker.

// Every task runs on the main thread, one at a time. Ordering between
// tasks is expressed by task tokens (token.h): a task that is not
// runnable waits on its token and is queued again when the token frees.

#ifndef VARN_WORKQUEUE_H
#define VARN_WORKQUEUE_H

#include <string>

#include "varn-threads.h"
#include "token.h"

namespace varn
{

class General_options;
class Workqueue;

// The callback a Task_function runs.

class Task_function_runner
{
 public:
  virtual ~Task_function_runner()
  { }

  virtual void
  run(Workqueue*, const Task*) = 0;
};

// A task that runs a callback once its blocker token is free. It owns
// the runner and the blocker.

class Task_function : public Task
{
 public:
  Task_function(Task_function_runner* runner, Task_token* blocker,
		const char* name)
    : runner_(runner), blocker_(blocker), name_(name)
  { varn_assert(blocker != NULL); }

  ~Task_function()
  {
    delete this->runner_;
    delete this->blocker_;
  }

  Task_token*
  is_runnable()
  {
    varn_assert(this->blocker_->is_blocker());
    if (this->blocker_->is_blocked())
      return this->blocker_;
    return NULL;
  }

  void
  locks(Task_locker*)
  { }

  void
  run(Workqueue* workqueue)
  { this->runner_->run(workqueue, this); }

  std::string
  get_name() const
  { return this->name_; }

 private:
  Task_function_runner* runner_;
  Task_token* blocker_;
  const char* name_;
};

// Decides how many threads run tasks; here always one.

class Workqueue_threader
{
 public:
  Workqueue_threader(Workqueue* workqueue)
    : workqueue_(workqueue)
  { }

  virtual ~Workqueue_threader()
  { }

  virtual void
  set_thread_count(int) = 0;

  virtual bool
  should_cancel_thread(int thread_number) = 0;

 protected:
  Workqueue*
  get_workqueue() const
  { return this->workqueue_; }

 private:
  Workqueue* workqueue_;
};

class Workqueue_threader_single : public Workqueue_threader
{
 public:
  Workqueue_threader_single(Workqueue* workqueue)
    : Workqueue_threader(workqueue)
  { }

  void
  set_thread_count(int thread_count)
  { varn_assert(thread_count > 0); }

  bool
  should_cancel_thread(int)
  { return false; }
};

// The task scheduler: a priority queue searched first and a normal queue.

class Workqueue
{
 public:
  Workqueue(const General_options&);
  ~Workqueue();

  // At the back of the normal queue.
  void
  queue(Task*);

  // Marked to run soon, at the back of the priority queue.
  void
  queue_soon(Task*);

  // Marked to run soon, at the head of the priority queue.
  void
  queue_next(Task*);

  // Runs tasks until none can run.
  void
  process(int thread_number);

  void
  set_thread_count(int);

  // One more blocker on a blocker token.
  void
  add_blocker(Task_token*);

 private:
  Workqueue(const Workqueue&) = delete;
  Workqueue& operator=(const Workqueue&) = delete;

  void
  add_to_queue(Task_list* queue, Task* t, bool front);

  Task*
  find_runnable_in_list(Task_list*);

  Task*
  find_runnable();

  Task*
  find_runnable_or_wait(int thread_number);

  bool
  find_and_run_task(int thread_number);

  Task*
  release_locks(Task* t, Task_locker* tl);

  void
  return_or_queue(Task* t, bool is_blocker, Task** pret);

  Lock lock_;
  Task_list first_tasks_;
  Task_list tasks_;
  int running_;
  int waiting_;
  Condvar condvar_;
  Workqueue_threader* threader_;
};

} // End namespace varn.

#endif // !defined(VARN_WORKQUEUE_H)
