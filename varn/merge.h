// merge.h -- merge sections (the least output sections need until
// section merging exists).

#ifndef VARN_MERGE_H
#define VARN_MERGE_H

#include <set>
#include <utility>

#include "output.h"

namespace varn
{

// Base of the sections that merge identical constants or strings.

class Output_merge_base : public Output_section_data
{
 public:
  typedef std::set<std::pair<Relobj*, unsigned int> > Input_sections;

  Output_merge_base(uint64_t entsize, uint64_t addralign)
    : Output_section_data(addralign), entsize_(entsize),
      keeps_input_sections_(false), first_relobj_(NULL), first_shndx_(-1U),
      input_sections_()
  { }

  uint64_t
  entsize() const
  { return this->entsize_; }

  bool
  is_string()
  { return this->do_is_string(); }

  bool
  keeps_input_sections() const
  { return this->keeps_input_sections_; }

  void
  set_keeps_input_sections()
  { this->keeps_input_sections_ = true; }

  Relobj*
  first_relobj() const
  { return this->first_relobj_; }

  unsigned int
  first_shndx() const
  { return this->first_shndx_; }

  Input_sections::const_iterator
  input_sections_begin() const
  {
    varn_assert(this->keeps_input_sections_);
    return this->input_sections_.begin();
  }

  Input_sections::const_iterator
  input_sections_end() const
  {
    varn_assert(this->keeps_input_sections_);
    return this->input_sections_.end();
  }

 protected:
  virtual bool
  do_is_string() = 0;

  // Notes a section this merge section took.
  void
  record_input_section(Relobj* relobj, unsigned int shndx)
  {
    if (this->first_relobj_ == NULL)
      {
	this->first_relobj_ = relobj;
	this->first_shndx_ = shndx;
      }
    if (this->keeps_input_sections_)
      this->input_sections_.insert(std::make_pair(relobj, shndx));
  }

  bool
  do_is_merge_section_for(const Relobj* object, unsigned int shndx) const
  {
    return (this->keeps_input_sections_
	    && this->input_sections_.count(
		 std::make_pair(const_cast<Relobj*>(object), shndx)) != 0);
  }

 private:
  uint64_t entsize_;
  bool keeps_input_sections_;
  Relobj* first_relobj_;
  unsigned int first_shndx_;
  Input_sections input_sections_;
};

// Until merging exists, the merge sections take no input section: every
// mergeable section is laid out as ordinary data.

template<bool is_string_section>
class Output_merge_refusing : public Output_merge_base
{
 public:
  Output_merge_refusing(uint64_t entsize, uint64_t addralign)
    : Output_merge_base(entsize, addralign)
  { }

 protected:
  bool
  do_is_string()
  { return is_string_section; }

  bool
  do_add_input_section(Relobj*, unsigned int)
  { return false; }

  void
  do_write(Output_file*)
  { varn_unreachable(); }
};

class Output_merge_data : public Output_merge_refusing<false>
{
 public:
  Output_merge_data(uint64_t entsize, uint64_t addralign)
    : Output_merge_refusing<false>(entsize, addralign)
  { }
};

template<typename Char_type>
class Output_merge_string : public Output_merge_refusing<true>
{
 public:
  Output_merge_string(uint64_t addralign)
    : Output_merge_refusing<true>(sizeof(Char_type), addralign)
  { }
};

} // End namespace varn.

#endif // !defined(VARN_MERGE_H)
