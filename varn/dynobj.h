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

  // The soname; until shared objects are read, the object's name.
  const char*
  soname() const
  { return this->name().c_str(); }

 protected:
  Dynobj*
  do_dynobj()
  { return this; }
};

// Shared objects are not read yet: an input of this kind reports so.

template<int size, bool big_endian>
class Sized_dynobj : public Dynobj
{
 public:
  Sized_dynobj(const std::string& name, Input_file* input_file, off_t offset,
	       const elfcpp::Ehdr<size, big_endian>&)
    : Dynobj(name, input_file, offset), symbols_()
  { }

  void
  setup()
  { }

 protected:
  void
  do_read_symbols(Read_symbols_data*)
  { this->error(_("reading shared objects is not supported yet")); }

  void
  do_layout(Symbol_table*, Layout*, Read_symbols_data*)
  { }

  void
  do_add_symbols(Symbol_table*, Read_symbols_data*, Layout*)
  { }

  void
  do_for_all_local_got_entries(Got_offset_list::Visitor*) const
  { }

  const unsigned char*
  do_section_contents(unsigned int, section_size_type*, bool)
  { varn_unreachable(); }

  uint64_t
  do_section_size(unsigned int)
  { varn_unreachable(); }

  std::string
  do_section_name(unsigned int)
  { varn_unreachable(); }

  uint64_t
  do_section_flags(unsigned int)
  { varn_unreachable(); }

  uint64_t
  do_section_entsize(unsigned int)
  { varn_unreachable(); }

  uint64_t
  do_section_address(unsigned int)
  { varn_unreachable(); }

  unsigned int
  do_section_type(unsigned int)
  { varn_unreachable(); }

  unsigned int
  do_section_link(unsigned int)
  { varn_unreachable(); }

  unsigned int
  do_section_info(unsigned int)
  { varn_unreachable(); }

  uint64_t
  do_section_addralign(unsigned int)
  { varn_unreachable(); }

  Xindex*
  do_initialize_xindex()
  { varn_unreachable(); }

  void
  do_get_global_symbol_counts(const Symbol_table*, size_t* defined,
			      size_t* used) const
  {
    *defined = 0;
    *used = 0;
  }

  const Symbols*
  do_get_global_symbols() const
  { return &this->symbols_; }

 private:
  Symbols symbols_;
};

} // End namespace varn.

#endif // !defined(VARN_DYNOBJ_H)
