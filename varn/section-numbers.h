// section-numbers.h -- dense numbers for input sections.

#ifndef VARN_SECTION_NUMBERS_H
#define VARN_SECTION_NUMBERS_H

#include <unordered_map>

#include "output.h"

namespace varn
{

class Relobj;

// Numbers for input sections: the sections of an object get a run of
// numbers when the object is first met; an index past the object's
// sections gets a number of its own.
class Section_numbers
{
 public:
  static const unsigned int none = -1U;

  Section_numbers()
    : objects_(), others_(), last_obj_(NULL), last_(), count_(0)
  { }

  // The number of ID, made when absent.
  unsigned int
  number(const Section_id& id)
  {
    const Range& r = this->object_range(id.first);
    if (id.second < r.count)
      return r.base + id.second;
    return this->other_number(id);
  }

  // The number of ID, or none.
  unsigned int
  find(const Section_id& id) const;

  // The numbers of OBJ's sections: they run from the result for as many
  // as *COUNT; made when absent.
  unsigned int
  object_base(const Relobj* obj, unsigned int* count)
  {
    const Range& r = this->object_range(obj);
    *count = r.count;
    return r.base;
  }

  // How many numbers were given.
  unsigned int
  size() const
  { return this->count_; }

 private:
  struct Range
  {
    Range()
      : base(0), count(0)
    { }

    unsigned int base;
    unsigned int count;
  };

  const Range&
  object_range(const Relobj* obj)
  {
    if (obj != this->last_obj_ || obj == NULL)
      this->set_last(obj);
    return this->last_;
  }

  void
  set_last(const Relobj* obj);

  unsigned int
  other_number(const Section_id& id);

  std::unordered_map<const Relobj*, Range> objects_;
  std::unordered_map<Section_id, unsigned int, Section_id_hash> others_;
  mutable const Relobj* last_obj_;
  mutable Range last_;
  unsigned int count_;
};

} // End namespace varn.

#endif // !defined(VARN_SECTION_NUMBERS_H)
