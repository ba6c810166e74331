// descriptors.h -- the pool of open file descriptors of the link.

#ifndef VARN_DESCRIPTORS_H
#define VARN_DESCRIPTORS_H

#include <string>
#include <vector>

#include "varn-threads.h"

namespace varn
{

// Hands a descriptor back out when its file is opened again, keeps the
// number of open descriptors under a limit by closing idle read-only
// ones, and lowers the limit when the system runs out.

class Descriptors
{
 public:
  Descriptors();

  // A descriptor for NAME opened with FLAGS and MODE, or DESCRIPTOR itself
  // when it is still open for NAME and idle.  -1 with errno set on
  // failure.
  int
  open(int descriptor, const char* name, int flags, int mode = 0);

  // Gives DESCRIPTOR back; PERMANENT closes it.
  void
  release(int descriptor, bool permanent);

  // Closes every idle descriptor.
  void
  close_all();

 private:
  struct Open_descriptor
  {
    Open_descriptor()
      : name(), is_open(false), stack_next(-1), inuse(false),
	is_write(false), is_on_stack(false)
    { }

    // The file, copied: a parked descriptor may outlive its opener.
    std::string name;
    bool is_open;
    // The next descriptor on the idle stack; -1 at its end.
    int stack_next;
    bool inuse;
    bool is_write;
    bool is_on_stack;
  };

  bool
  close_some_descriptor();

  // Takes DESCRIPTOR off the idle stack.
  void
  unlink_from_stack(int descriptor);

  // Closes DESCRIPTOR, warning on failure, and forgets its file.
  void
  close_descriptor(int descriptor);

  Descriptors(const Descriptors&) = delete;
  Descriptors& operator=(const Descriptors&) = delete;

  Lock* lock_;
  Initialize_lock initialize_lock_;
  std::vector<Open_descriptor> open_descriptors_;
  int stack_top_;
  int current_;
  int limit_;
};

// The pool of the link.
extern Descriptors descriptors;

inline int
open_descriptor(int descriptor, const char* name, int flags, int mode = 0)
{ return descriptors.open(descriptor, name, flags, mode); }

inline void
release_descriptor(int descriptor, bool permanent)
{ descriptors.release(descriptor, permanent); }

inline void
close_all_descriptors()
{ descriptors.close_all(); }

} // End namespace varn.

#endif // !defined(VARN_DESCRIPTORS_H)
