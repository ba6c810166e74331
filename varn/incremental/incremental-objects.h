// incremental-objects.h -- the objects that stand for unchanged inputs of
// an incremental update.

#ifndef VARN_INCREMENTAL_OBJECTS_H
#define VARN_INCREMENTAL_OBJECTS_H

#include <algorithm>
#include <vector>

#include "dynobj.h"
#include "incremental-reader.h"
#include "object.h"

namespace varn
{

// A relocatable input of the base that did not change: its sections stay
// where the base put them and its symbols come from the base's records,
// without reading the file.

template<int size, bool big_endian>
class Sized_relobj_incr : public Sized_relobj<size, big_endian>
{
 public:
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;
  typedef Sized_incremental_binary<size, big_endian> Base;
  typedef typename Base::Entry_reader Entry_reader;

  Sized_relobj_incr(const std::string& name, Base* ibase,
		    unsigned int input_file_index);

  // The base's entry of this input.
  unsigned int
  input_file_index() const
  { return this->input_file_index_; }

 protected:
  void
  do_read_symbols(Read_symbols_data*)
  { varn_unreachable(); }

  void
  do_layout(Symbol_table*, Layout*, Read_symbols_data*);

  // The time the base recorded.
  Timespec
  do_get_mtime()
  { return this->entry_.get_mtime(); }

  void
  do_add_symbols(Symbol_table*, Read_symbols_data*, Layout*);

  // The bytes already in place in the base.
  const unsigned char*
  do_section_contents(unsigned int shndx, section_size_type* plen, bool);

  uint64_t
  do_section_size(unsigned int shndx);

  std::string
  do_section_name(unsigned int shndx);

  uint64_t
  do_section_flags(unsigned int)
  { return 0; }

  uint64_t
  do_section_entsize(unsigned int)
  { return 0; }

  uint64_t
  do_section_address(unsigned int)
  { return 0; }

  unsigned int
  do_section_type(unsigned int)
  { return elfcpp::SHT_PROGBITS; }

  unsigned int
  do_section_link(unsigned int)
  { return 0; }

  unsigned int
  do_section_info(unsigned int)
  { return 0; }

  uint64_t
  do_section_addralign(unsigned int)
  { return 1; }

  Xindex*
  do_initialize_xindex()
  { varn_unreachable(); }

  void
  do_get_global_symbol_counts(const Symbol_table*, size_t* defined,
			      size_t* used) const;

  const Object::Symbols*
  do_get_global_symbols() const
  { return &this->symbols_; }

  // Counts the base's records of the globals for the new record.
  void
  do_scan_relocs(Symbol_table*, Layout*, Read_relocs_data*);

  // The bytes are already in the output: only the base's records are
  // carried into the new record.
  void
  do_relocate(const Symbol_table*, const Layout*, Output_file*);

  // The base's local symbols of this input, carried into the new
  // .symtab.
  void
  do_count_local_symbols(Stringpool_template<char>*,
			 Stringpool_template<char>*);

  unsigned int
  do_set_local_dynsym_indexes(unsigned int index)
  { return index; }

  unsigned int
  do_finalize_local_symbols(unsigned int index, off_t off, Symbol_table*)
  {
    this->local_symbol_index_ = index;
    this->local_symbol_offset_ = off;
    return index + this->local_symbol_count_;
  }

  unsigned int
  do_set_local_dynsym_offset(off_t)
  { return 0; }

  unsigned int
  do_output_local_symbol_count() const
  { return this->local_symbol_count_; }

  off_t
  do_local_symbol_offset() const
  { return this->local_symbol_offset_; }

  uint64_t
  do_local_symbol_value(unsigned int, uint64_t) const
  { varn_unreachable(); }

  bool
  do_local_is_tls(unsigned int) const
  { varn_unreachable(); }

  // The carried-over locals, and the base's local symbol indexes that
  // own GOT entries (their numbering is the input's own), so that the
  // entries are recorded again.
  unsigned int
  do_local_symbol_count() const
  { return std::max(this->local_symbol_count_, this->got_symbol_bound_); }

  void
  do_set_local_got_offset(unsigned int symndx, unsigned int got_type,
			  unsigned int got_offset)
  {
    Sized_relobj<size, big_endian>::do_set_local_got_offset(symndx, got_type,
							   got_offset);
    this->got_symbol_bound_ = std::max(this->got_symbol_bound_, symndx + 1);
  }

  bool
  do_is_incremental() const
  { return true; }

  unsigned int
  do_local_plt_offset(unsigned int) const
  { varn_unreachable(); }

 private:
  // A local symbol of the base, as it is written again.
  struct Local_symbol
  {
    Address st_value;
    const char* name;
    unsigned int st_size;
    unsigned int st_shndx;
    unsigned char st_type;
  };

  // Defines the linker-made global NAME again as the base had it.
  Symbol*
  define_as_base(Symbol_table*, const char* name,
		 const elfcpp::Sym<size, big_endian>& gsym,
		 elfcpp::STB binding);

  // Writes the carried-over local symbols into the new .symtab.
  void
  write_local_symbols(const Layout*, Output_file*);

  Base* ibase_;
  unsigned int input_file_index_;
  Entry_reader entry_;
  Object::Symbols symbols_;
  unsigned int defined_count_;
  unsigned int local_symbol_count_;
  unsigned int got_symbol_bound_;
  unsigned int local_symbol_index_;
  off_t local_symbol_offset_;
  std::vector<Local_symbol> local_symbols_;
};

// A shared library of the base that did not change: its symbols come
// from the base's records; it has no sections.

template<int size, bool big_endian>
class Sized_incr_dynobj : public Dynobj
{
 public:
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;
  typedef Sized_incremental_binary<size, big_endian> Base;
  typedef typename Base::Entry_reader Entry_reader;

  Sized_incr_dynobj(const std::string& name, Base* ibase,
		    unsigned int input_file_index);

 protected:
  void
  do_read_symbols(Read_symbols_data*)
  { varn_unreachable(); }

  void
  do_layout(Symbol_table*, Layout*, Read_symbols_data*)
  { }

  void
  do_add_symbols(Symbol_table*, Read_symbols_data*, Layout*);

  bool
  do_is_incremental() const
  { return true; }

  Timespec
  do_get_mtime()
  { return this->entry_.get_mtime(); }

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
			      size_t* used) const;

  const Object::Symbols*
  do_get_global_symbols() const
  { return &this->symbols_; }

 private:
  Base* ibase_;
  unsigned int input_file_index_;
  Entry_reader entry_;
  Object::Symbols symbols_;
  unsigned int defined_count_;
};

} // End namespace varn.

#endif // !defined(VARN_INCREMENTAL_OBJECTS_H)
