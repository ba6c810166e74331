// section-contents.h -- the contents of an input section, inflated
// when it is compressed.

#ifndef VARN_SECTION_CONTENTS_H
#define VARN_SECTION_CONTENTS_H

#include "object.h"

namespace varn
{

// The contents of an input section, decompressed when needed; a copy
// made for it is released with it.
class Section_contents
{
 public:
  Section_contents(Relobj* object, unsigned int shndx)
    : p_(NULL), len_(0), is_new_(false)
  { this->p_ = object->decompressed_section_contents(shndx, &this->len_,
						     &this->is_new_); }

  ~Section_contents()
  {
    if (this->is_new_)
      delete[] this->p_;
  }

  const unsigned char*
  data() const
  { return this->p_; }

  section_size_type
  size() const
  { return this->len_; }

 private:
  Section_contents(const Section_contents&) = delete;
  Section_contents& operator=(const Section_contents&) = delete;

  const unsigned char* p_;
  section_size_type len_;
  bool is_new_;
};

} // End namespace varn.

#endif // !defined(VARN_SECTION_CONTENTS_H)
