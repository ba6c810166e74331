// gc.h -- garbage collection of sections (the least the driver and the
// symbol table need until it exists).

#ifndef VARN_GC_H
#define VARN_GC_H

#include <queue>

#include "output.h"

namespace varn
{

class Garbage_collection
{
 public:
  typedef std::queue<Section_id> Worklist;

  // Marks every section reachable from the roots.
  void
  do_transitive_closure()
  { }

  // The sections known to be kept whose references are not followed
  // yet.
  Worklist&
  worklist()
  { return this->work_list_; }

 private:
  Worklist work_list_;
};

} // End namespace varn.

#endif // !defined(VARN_GC_H)
