// varn-threads.cc -- locks, condition variables and run-once guards.

#include "varn-threads.h"
#include "parameters.h"
#include "options.h"

namespace varn
{

// Backs locks, condition variables and run-once guards with plain flags. Lock and Condvar own a
// heap object made only after check_no_threads passes, and the lock's flag turns a double acquire,
// an unmatched release or destruction while held into an assertion failure. Initialize_lock uses
// Once to put off its Lock until the options are valid.
Lock_impl_nothreads::~Lock_impl_nothreads()
{
  varn_assert(!this->acquired_);
}

void
Lock_impl_nothreads::acquire()
{
  varn_assert(!this->acquired_);
  this->acquired_ = true;
}

void
Lock_impl_nothreads::release()
{
  varn_assert(this->acquired_);
  this->acquired_ = false;
}

// Locks exist only once the options are known, and never with threads.

static void
check_no_threads()
{
  varn_assert(parameters->options_valid());
  varn_assert(!parameters->options().threads());
}

Lock::Lock()
{
  check_no_threads();
  this->lock_ = new Lock_impl_nothreads;
}

Lock::~Lock()
{
  delete this->lock_;
}

void
Condvar_impl_nothreads::wait(Lock_impl* lock)
{
  varn_assert(static_cast<Lock_impl_nothreads*>(lock)->is_acquired());
}

Condvar::Condvar(Lock& lock)
  : lock_(lock)
{
  check_no_threads();
  this->condvar_ = new Condvar_impl_nothreads;
}

Condvar::~Condvar()
{
  delete this->condvar_;
}

Once::Once()
  : was_run_(false), once_(NULL)
{
}

void
Once::run_once(void* arg)
{
  if (!this->was_run_)
    this->internal_run(arg);
}

void
Once::internal_run(void* arg)
{
  this->do_run_once(arg);
  // Set only after do_run_once returns, so a nested run_once on this object would run it again.
  this->was_run_ = true;
}

bool
Initialize_lock::initialize()
{
  if (!parameters->options_valid())
    return false;
  this->run_once(NULL);
  return true;
}

void
Initialize_lock::do_run_once(void*)
{
  *this->pplock_ = new Lock();
}

} // End namespace varn.
