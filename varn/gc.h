// gc.h -- garbage collection of sections (the least the driver needs
// until it exists).

#ifndef VARN_GC_H
#define VARN_GC_H

namespace varn
{

class Garbage_collection
{
 public:
  // Marks every section reachable from the roots.
  void
  do_transitive_closure()
  { }
};

} // End namespace varn.

#endif // !defined(VARN_GC_H)
