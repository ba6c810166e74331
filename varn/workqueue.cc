// workqueue.cc -- the task queue of the linker.

#include "workqueue.h"
#include "errors.h"
#include "parameters.h"
#include "timer.h"

namespace varn
{

Workqueue::Workqueue(const General_options&)
  : lock_(), first_tasks_(), tasks_(), running_(0), waiting_(0),
    condvar_(this->lock_), threader_(NULL)
{
  this->threader_ = new Workqueue_threader_single(this);
}

Workqueue::~Workqueue()
{
  varn_assert(this->first_tasks_.empty());
  varn_assert(this->tasks_.empty());
  delete this->threader_;
}

// Adds T to QUEUE, or parks it on the token it waits for.

void
Workqueue::add_to_queue(Task_list* queue, Task* t, bool front)
{
  Hold_lock hl(this->lock_);

  Task_token* token = t->is_runnable();
  if (token != NULL)
    {
      if (front)
	token->add_waiting_front(t);
      else
	token->add_waiting(t);
      ++this->waiting_;
    }
  else
    {
      if (front)
	queue->push_front(t);
      else
	queue->push_back(t);
      this->condvar_.signal();
    }
}

void
Workqueue::queue(Task* t)
{
  this->add_to_queue(&this->tasks_, t, false);
}

void
Workqueue::queue_soon(Task* t)
{
  t->set_should_run_soon();
  this->add_to_queue(&this->first_tasks_, t, false);
}

void
Workqueue::queue_next(Task* t)
{
  t->set_should_run_soon();
  this->add_to_queue(&this->first_tasks_, t, true);
}

// The first runnable task of TASKS; the others met on the way are parked
// on their tokens. Called with the lock held.

Task*
Workqueue::find_runnable_in_list(Task_list* tasks)
{
  Task* t;
  while ((t = tasks->pop_front()) != NULL)
    {
      Task_token* token = t->is_runnable();
      if (token == NULL)
	return t;
      token->add_waiting(t);
      ++this->waiting_;
    }
  return NULL;
}

Task*
Workqueue::find_runnable()
{
  Task* t = this->find_runnable_in_list(&this->first_tasks_);
  if (t == NULL)
    t = this->find_runnable_in_list(&this->tasks_);
  return t;
}

// A task to run, or null when the work is done. Called with the lock
// held.

Task*
Workqueue::find_runnable_or_wait(int thread_number)
{
  Task* t = this->find_runnable();

  while (t == NULL)
    {
      if (this->running_ == 0
	  && this->first_tasks_.empty()
	  && this->tasks_.empty())
	{
	  // Nothing can run any more.
	  this->condvar_.broadcast();
	  // Tasks still parked on tokens could never run.
	  varn_assert(this->waiting_ == 0);
	  return NULL;
	}

      if (this->threader_->should_cancel_thread(thread_number))
	return NULL;

      if (is_debugging_enabled(DEBUG_TASK))
	parameters->errors()->debug("%3d sleeping", thread_number);

      this->condvar_.wait();

      if (is_debugging_enabled(DEBUG_TASK))
	parameters->errors()->debug("%3d awake", thread_number);

      t = this->find_runnable();
    }

  return t;
}

// Runs a task, and then the tasks it hands the processor to. Returns
// whether any task ran.

bool
Workqueue::find_and_run_task(int thread_number)
{
  Task* t;
  Task_locker tl;

  {
    Hold_lock hl(this->lock_);

    t = this->find_runnable_or_wait(thread_number);
    if (t == NULL)
      return false;

    t->locks(&tl);
    ++this->running_;
  }

  while (t != NULL)
    {
      Timer timer;
      if (is_debugging_enabled(DEBUG_TASK))
	{
	  parameters->errors()->debug("%3d running   task %s",
				      thread_number, t->name().c_str());
	  timer.start();
	}

      t->run(this);

      if (is_debugging_enabled(DEBUG_TASK))
	{
	  Timer::TimeStats elapsed = timer.get_elapsed_time();
	  parameters->errors()->debug("%3d completed task %s "
				      "(user: %ld.%06ld sys: %ld.%06ld "
				      "wall: %ld.%06ld)",
				      thread_number, t->name().c_str(),
				      VARN_TIME_SECONDS(elapsed.user),
				      VARN_TIME_SECONDS(elapsed.sys),
				      VARN_TIME_SECONDS(elapsed.wall));
	}

      Task* next;
      {
	Hold_lock hl(this->lock_);

	--this->running_;

	next = this->release_locks(t, &tl);
	if (next == NULL)
	  next = this->find_runnable();

	if (next != NULL)
	  {
	    tl.clear();
	    next->locks(&tl);
	    ++this->running_;
	  }
      }

      delete t;
      t = next;
    }

  return true;
}

// Releases the tokens of the finished task T; returns the task to run
// next, if one was chosen. Called with the lock held.

Task*
Workqueue::release_locks(Task* t, Task_locker* tl)
{
  Task* ret = NULL;
  for (Task_locker::iterator p = tl->begin(); p != tl->end(); ++p)
    {
      Task_token* token = *p;
      if (token->is_blocker())
	{
	  if (token->remove_blocker())
	    {
	      Task* take;
	      while ((take = token->remove_first_waiting()) != NULL)
		{
		  --this->waiting_;
		  this->return_or_queue(take, true, &ret);
		}
	    }
	}
      else
	{
	  token->remove_writer(t);

	  // Offer the lock to its waiters until one is chosen to run.
	  while (ret == NULL)
	    {
	      Task* take = token->remove_first_waiting();
	      if (take == NULL)
		break;
	      --this->waiting_;
	      this->return_or_queue(take, false, &ret);
	    }
	}
    }
  return ret;
}

// Places a task freed by a token: parked again, queued, or chosen as the
// next task (*PRET). Called with the lock held.

void
Workqueue::return_or_queue(Task* t, bool is_blocker, Task** pret)
{
  Task_token* token = t->is_runnable();
  if (token != NULL)
    {
      token->add_waiting(t);
      ++this->waiting_;
    }
  else
    {
      bool should_queue = false;
      bool should_return = false;

      if (*pret != NULL)
	should_queue = true;
      else if (!is_blocker)
	should_return = true;
      else if (t->should_run_soon())
	should_return = true;
      else if (this->first_tasks_.empty() && this->tasks_.empty())
	should_return = true;
      else
	should_queue = true;

      if (should_return)
	*pret = t;
      else if (should_queue)
	{
	  if (t->should_run_soon())
	    this->first_tasks_.push_back(t);
	  else
	    this->tasks_.push_back(t);
	  this->condvar_.signal();
	}
    }
}

void
Workqueue::process(int thread_number)
{
  while (this->find_and_run_task(thread_number))
    ;
}

void
Workqueue::set_thread_count(int threads)
{
  Hold_lock hl(this->lock_);
  this->threader_->set_thread_count(threads);
  this->condvar_.broadcast();
}

void
Workqueue::add_blocker(Task_token* token)
{
  Hold_lock hl(this->lock_);
  token->add_blocker();
}

} // End namespace varn.
