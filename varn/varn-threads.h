// varn-threads.h -- locks, condition variables and run-once guards.

// The linker runs single-threaded: a lock only records whether it is
// held, so that misuse is caught, and a condition-variable wait returns
// at once.

#ifndef VARN_THREADS_H
#define VARN_THREADS_H

#include "varn.h"

namespace varn
{

class Condvar;

class Lock_impl
{
 public:
  Lock_impl() { }
  virtual ~Lock_impl() { }

  virtual void
  acquire() = 0;

  virtual void
  release() = 0;
};

class Lock_impl_nothreads : public Lock_impl
{
 public:
  Lock_impl_nothreads()
    : acquired_(false)
  { }

  ~Lock_impl_nothreads();

  void
  acquire();

  void
  release();

  bool
  is_acquired() const
  { return this->acquired_; }

 private:
  bool acquired_;
};

class Lock
{
 public:
  Lock();
  ~Lock();

  void
  acquire()
  { this->lock_->acquire(); }

  void
  release()
  { this->lock_->release(); }

 private:
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  friend class Condvar;
  Lock_impl*
  get_impl() const
  { return this->lock_; }

  Lock_impl* lock_;
};

// Holds a lock for the length of a scope.

class Hold_lock
{
 public:
  Hold_lock(Lock& lock)
    : lock_(lock)
  { this->lock_.acquire(); }

  ~Hold_lock()
  { this->lock_.release(); }

 private:
  Hold_lock(const Hold_lock&) = delete;
  Hold_lock& operator=(const Hold_lock&) = delete;

  Lock& lock_;
};

// The same for a lock that may be null.

class Hold_optional_lock
{
 public:
  Hold_optional_lock(Lock* lock)
    : lock_(lock)
  {
    if (this->lock_ != NULL)
      this->lock_->acquire();
  }

  ~Hold_optional_lock()
  {
    if (this->lock_ != NULL)
      this->lock_->release();
  }

 private:
  Hold_optional_lock(const Hold_optional_lock&) = delete;
  Hold_optional_lock& operator=(const Hold_optional_lock&) = delete;

  Lock* lock_;
};

class Condvar_impl
{
 public:
  Condvar_impl() { }
  virtual ~Condvar_impl() { }

  virtual void
  wait(Lock_impl*) = 0;

  virtual void
  signal() = 0;

  virtual void
  broadcast() = 0;
};

class Condvar_impl_nothreads : public Condvar_impl
{
 public:
  void
  wait(Lock_impl*);

  void
  signal()
  { }

  void
  broadcast()
  { }
};

class Condvar
{
 public:
  Condvar(Lock& lock);
  ~Condvar();

  // The lock must be held; returns at once.
  void
  wait()
  { this->condvar_->wait(this->lock_.get_impl()); }

  void
  signal()
  { this->condvar_->signal(); }

  void
  broadcast()
  { this->condvar_->broadcast(); }

 private:
  Condvar(const Condvar&) = delete;
  Condvar& operator=(const Condvar&) = delete;

  Lock& lock_;
  Condvar_impl* condvar_;
};

// Runs do_run_once at most once.

class Once
{
 public:
  Once();

  virtual ~Once()
  { }

  // Calls do_run_once with ARG unless it ran before.
  void
  run_once(void* arg);

  // Calls do_run_once and marks it run; used by the run-once machinery.
  void
  internal_run(void* arg);

  // Lets the next run_once call do_run_once again.
  void
  reset()
  { this->was_run_ = false; }

 protected:
  virtual void
  do_run_once(void* arg) = 0;

 private:
  bool was_run_;
  // Handle of a threaded run-once; always null here.
  void* once_;
};

// Creates a lock on first use, once the options are known.

class Initialize_lock : public Once
{
 public:
  Initialize_lock(Lock** pplock)
    : pplock_(pplock)
  { }

  // False while the options are not set; otherwise creates the lock on
  // the first call and returns true.
  bool
  initialize();

 protected:
  void
  do_run_once(void*);

 private:
  Lock** const pplock_;
};

} // End namespace varn.

#endif // !defined(VARN_THREADS_H)
