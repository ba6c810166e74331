// dynobj.h -- shared-object inputs (the least the driver and the
// back-end interface need until input reading exists).

#ifndef VARN_DYNOBJ_H
#define VARN_DYNOBJ_H

#include "object.h"

namespace varn
{

class Dynobj : public Object
{
 public:
  Dynobj(const std::string& name, Input_file* input_file, off_t offset = 0)
    : Object(name, input_file, true, offset)
  { }
};

template<int size, bool big_endian>
class Sized_dynobj : public Dynobj
{
 public:
  Sized_dynobj(const std::string& name, Input_file* input_file, off_t offset,
	       const elfcpp::Ehdr<size, big_endian>&)
    : Dynobj(name, input_file, offset)
  { }

  void
  setup()
  { }
};

} // End namespace varn.

#endif // !defined(VARN_DYNOBJ_H)
