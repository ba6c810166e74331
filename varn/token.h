// token.h -- tasks, task lists and task tokens.

#ifndef VARN_TOKEN_H
#define VARN_TOKEN_H

#include <string>

#include "varn.h"

namespace varn
{

class Task_locker;
class Workqueue;

// A unit of linker work run by the Workqueue.

class Task
{
 public:
  Task()
    : list_next_(NULL), name_(), should_run_soon_(false)
  { }

  virtual ~Task()
  { }

  // Null when the task may run now, else the token it waits for.
  virtual class Task_token*
  is_runnable() = 0;

  // Adds the tokens the task holds while it runs.
  virtual void
  locks(Task_locker*) = 0;

  // Does the work.
  virtual void
  run(Workqueue*) = 0;

  // The name used in debug messages.
  virtual std::string
  get_name() const = 0;

  bool
  should_run_soon() const
  { return this->should_run_soon_; }

  void
  set_should_run_soon()
  { this->should_run_soon_ = true; }

  Task*
  list_next() const
  { return this->list_next_; }

  void
  set_list_next(Task* t)
  {
    varn_assert(this->list_next_ == NULL);
    this->list_next_ = t;
  }

  void
  clear_list_next()
  { this->list_next_ = NULL; }

  // The task name, asked of get_name once and then kept.
  const std::string&
  name()
  {
    if (this->name_.empty())
      this->name_ = this->get_name();
    return this->name_;
  }

 private:
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  Task* list_next_;
  std::string name_;
  bool should_run_soon_;
};

// A singly linked list of tasks through their own link field.

class Task_list
{
 public:
  Task_list()
    : head_(NULL), tail_(NULL)
  { }

  ~Task_list()
  { varn_assert(this->head_ == NULL && this->tail_ == NULL); }

  bool
  empty() const
  { return this->head_ == NULL; }

  void
  push_back(Task* t)
  {
    if (this->head_ == NULL)
      {
	varn_assert(t->list_next() == NULL);
	this->head_ = t;
	this->tail_ = t;
      }
    else
      {
	varn_assert(t->list_next() == NULL);
	this->tail_->set_list_next(t);
	this->tail_ = t;
      }
  }

  void
  push_front(Task* t)
  {
    varn_assert(t->list_next() == NULL);
    if (this->head_ == NULL)
      {
	this->head_ = t;
	this->tail_ = t;
      }
    else
      {
	t->set_list_next(this->head_);
	this->head_ = t;
      }
  }

  // The first task, or null when the list is empty.
  Task*
  pop_front()
  {
    Task* ret = this->head_;
    if (ret != NULL)
      {
	if (ret == this->tail_)
	  {
	    varn_assert(ret->list_next() == NULL);
	    this->head_ = NULL;
	    this->tail_ = NULL;
	  }
	else
	  {
	    this->head_ = ret->list_next();
	    varn_assert(this->head_ != NULL);
	    ret->clear_list_next();
	  }
      }
    return ret;
  }

 private:
  Task_list(const Task_list&) = delete;
  Task_list& operator=(const Task_list&) = delete;

  Task* head_;
  Task* tail_;
};

// A blocker token (a count of pending predecessors) or a lock token
// (one writer at a time), with the tasks waiting on it.

class Task_token
{
 public:
  Task_token(bool is_blocker)
    : is_blocker_(is_blocker), blockers_(0), writer_(NULL), waiting_()
  { }

  ~Task_token()
  {
    varn_assert(this->blockers_ == 0);
    varn_assert(this->writer_ == NULL);
    varn_assert(this->waiting_.empty());
  }

  bool
  is_blocker() const
  { return this->is_blocker_; }

  // Lock tokens.

  bool
  is_writable() const
  {
    varn_assert(!this->is_blocker_);
    return this->writer_ == NULL;
  }

  void
  add_writer(const Task* t)
  {
    varn_assert(!this->is_blocker_ && this->writer_ == NULL);
    this->writer_ = t;
  }

  void
  remove_writer(const Task* t)
  {
    varn_assert(!this->is_blocker_ && this->writer_ == t);
    this->writer_ = NULL;
  }

  // Blocker tokens.

  void
  add_blocker()
  {
    varn_assert(this->is_blocker_);
    ++this->blockers_;
  }

  void
  add_blockers(int c)
  {
    varn_assert(this->is_blocker_);
    this->blockers_ += c;
  }

  // True when the count reached zero.
  bool
  remove_blocker()
  {
    varn_assert(this->is_blocker_ && this->blockers_ > 0);
    --this->blockers_;
    return this->blockers_ == 0;
  }

  bool
  is_blocked() const
  {
    varn_assert(this->is_blocker_);
    return this->blockers_ > 0;
  }

  // Both kinds.

  void
  add_waiting(Task* t)
  { this->waiting_.push_back(t); }

  void
  add_waiting_front(Task* t)
  { this->waiting_.push_front(t); }

  Task*
  remove_first_waiting()
  { return this->waiting_.pop_front(); }

 private:
  Task_token(const Task_token&) = delete;
  Task_token& operator=(const Task_token&) = delete;

  bool is_blocker_;
  int blockers_;
  const Task* writer_;
  Task_list waiting_;
};

// The tokens one running task holds.

class Task_locker
{
 public:
  typedef Task_token** iterator;

  Task_locker()
    : count_(0)
  { }

  ~Task_locker()
  { }

  // Holds TOKEN for task T; a lock token gets T as its writer.
  void
  add(Task* t, Task_token* token)
  {
    varn_assert(this->count_ < max_task_count);
    if (!token->is_blocker())
      token->add_writer(t);
    this->tokens_[this->count_] = token;
    ++this->count_;
  }

  void
  clear()
  { this->count_ = 0; }

  iterator
  begin()
  { return this->tokens_; }

  iterator
  end()
  { return this->tokens_ + this->count_; }

 private:
  Task_locker(const Task_locker&) = delete;
  Task_locker& operator=(const Task_locker&) = delete;

  static const int max_task_count = 4;
  int count_;
  Task_token* tokens_[max_task_count];
};

// Holds the file lock of an object (anything with lock and unlock taking
// the task) for the length of a scope.

template<typename Obj>
class Task_lock_obj
{
 public:
  Task_lock_obj(const Task* task, Obj* obj)
    : task_(task), obj_(obj)
  { this->obj_->lock(task); }

  ~Task_lock_obj()
  { this->obj_->unlock(this->task_); }

 private:
  Task_lock_obj(const Task_lock_obj&) = delete;
  Task_lock_obj& operator=(const Task_lock_obj&) = delete;

  const Task* task_;
  Obj* obj_;
};

} // End namespace varn.

#endif // !defined(VARN_TOKEN_H)
