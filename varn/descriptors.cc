// descriptors.cc -- the pool of open file descriptors of the link.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "descriptors.h"
#include "errors.h"

namespace varn
{

// Hands out file descriptors and keeps released read-only ones open, so that a later open with the
// old number can reuse them without a system call. The table is indexed by descriptor number;
// parked entries are chained through stack_next from stack_top_, with -1 as the end. Each open is
// paired with a release, and parked descriptors are closed when the count reaches the limit or the
// system runs out.
Descriptors::Descriptors()
  : lock_(NULL), initialize_lock_(&this->lock_), open_descriptors_(),
    stack_top_(-1), current_(0), limit_(8192 - 16)
{
  this->open_descriptors_.reserve(128);
}

void
Descriptors::close_descriptor(int descriptor)
{
  Open_descriptor* pod = &this->open_descriptors_[descriptor];
  // A failed close only warns, and the entry is still marked closed. The name is needed for the
  // message, so it is cleared afterwards.
  if (::close(descriptor) < 0)
    varn_warning(_("while closing %s: %s"), pod->name.c_str(),
		 strerror(errno));
  pod->name.clear();
  pod->is_open = false;
  --this->current_;
}

int
Descriptors::open(int descriptor, const char* name, int flags, int mode)
{
  // Before the options are known there is no lock yet; reopening by
  // number is only possible after a first open, which happens later.
  if (!this->initialize_lock_.initialize() && descriptor >= 0)
    varn_unreachable();

  if (descriptor >= 0)
    {
      Hold_lock hl(*this->lock_);

      varn_assert(static_cast<size_t>(descriptor)
		  < this->open_descriptors_.size());
      Open_descriptor* pod = &this->open_descriptors_[descriptor];
      // The number may have been closed and handed to another opener of
      // the same file, who holds it now: then open anew.
      if (pod->is_open && !pod->inuse && pod->name == name)
	{
	  pod->inuse = true;
	  // Only the top entry can be removed without a search. A deeper one stays linked while in
	  // use; is_on_stack then keeps release from pushing it twice, and close_some_descriptor
	  // passes over it.
	  if (descriptor == this->stack_top_)
	    {
	      this->stack_top_ = pod->stack_next;
	      pod->stack_next = -1;
	      pod->is_on_stack = false;
	    }
	  return descriptor;
	}
    }

  while (true)
    {
      int new_descriptor = ::open(name, flags | O_CLOEXEC, mode);
      if (new_descriptor >= 0)
	{
	  Hold_optional_lock hl(this->lock_);

	  // Descriptor 130, for example, grows the table to 194 entries. Resizing may move the
	  // entries, so the pointer is taken only afterwards.
	  if (static_cast<size_t>(new_descriptor)
	      >= this->open_descriptors_.size())
	    this->open_descriptors_.resize(new_descriptor + 64);

	  Open_descriptor* pod = &this->open_descriptors_[new_descriptor];
	  pod->name = name;
	  pod->is_open = true;
	  pod->stack_next = -1;
	  pod->inuse = true;
	  pod->is_write = (flags & O_ACCMODE) != O_RDONLY;
	  pod->is_on_stack = false;

	  ++this->current_;
	  // Best effort: if nothing is parked, the new descriptor is still returned.
	  if (this->current_ >= this->limit_)
	    this->close_some_descriptor();

	  return new_descriptor;
	}

      if (errno == EMFILE || errno == ENFILE)
	{
	  Hold_optional_lock hl(this->lock_);
	  // Lowers the limit below what the system just refused: with 200 open it becomes 184, and
	  // with 20 open it becomes 8, not 4. Each retry has first closed one descriptor, so the loop
	  // ends in success, another error or the fatal message.
	  this->limit_ = this->current_ - 16;
	  if (this->limit_ < 8)
	    this->limit_ = 8;
	  if (!this->close_some_descriptor())
	    varn_fatal(_("out of file descriptors and couldn't close any"));
	  continue;
	}

      if (errno == ENOENT && descriptor >= 0)
	{
	  varn_error(_("file %s was removed during the link"), name);
	  // Reporting the error may change errno, so it is set again for the caller.
	  errno = ENOENT;
	}
      return -1;
    }
}

void
Descriptors::release(int descriptor, bool permanent)
{
  Hold_optional_lock hl(this->lock_);

  varn_assert(descriptor >= 0
	      && (static_cast<size_t>(descriptor)
		  < this->open_descriptors_.size()));
  Open_descriptor* pod = &this->open_descriptors_[descriptor];

  if (permanent
      || (this->current_ > this->limit_ && !pod->is_write))
    {
      // Must come before the close: the system may reuse the number at once, and a stale link
      // would then lead to another file.
      if (pod->is_on_stack)
	this->unlink_from_stack(descriptor);
      this->close_descriptor(descriptor);
      pod->inuse = false;
    }
  else
    {
      pod->inuse = false;
      if (!pod->is_write && !pod->is_on_stack)
	{
	  pod->stack_next = this->stack_top_;
	  this->stack_top_ = descriptor;
	  pod->is_on_stack = true;
	}
    }
}

// Closes the most recently parked idle read-only descriptor.  Called with
// the lock held.

bool
Descriptors::close_some_descriptor()
{
  for (int i = this->stack_top_; i >= 0;
       i = this->open_descriptors_[i].stack_next)
    {
      varn_assert(static_cast<size_t>(i) < this->open_descriptors_.size());
      const Open_descriptor& od = this->open_descriptors_[i];
      if (!od.inuse && !od.is_write)
	{
	  this->unlink_from_stack(i);
	  this->close_descriptor(i);
	  return true;
	}
    }
  return false;
}

void
Descriptors::unlink_from_stack(int descriptor)
{
  // The list is singly linked, so the walk remembers the previous entry; -1 means that the match
  // is the top.
  int last = -1;
  for (int i = this->stack_top_; i >= 0;
       last = i, i = this->open_descriptors_[i].stack_next)
    if (i == descriptor)
      {
	Open_descriptor* pod = &this->open_descriptors_[i];
	if (last < 0)
	  this->stack_top_ = pod->stack_next;
	else
	  this->open_descriptors_[last].stack_next = pod->stack_next;
	pod->stack_next = -1;
	pod->is_on_stack = false;
	return;
      }
}

void
Descriptors::close_all()
{
  Hold_optional_lock hl(this->lock_);

  for (size_t i = 0; i < this->open_descriptors_.size(); ++i)
    {
      Open_descriptor* pod = &this->open_descriptors_[i];
      // Descriptors in use or open for writing are left alone.
      if (pod->is_open && !pod->inuse && !pod->is_write)
	{
	  this->close_descriptor(static_cast<int>(i));
	  pod->stack_next = -1;
	  pod->is_on_stack = false;
	}
    }
  this->stack_top_ = -1;
}

Descriptors descriptors;

} // End namespace varn.
