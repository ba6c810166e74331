// object.h -- input objects (the least the driver and the back-end
// interface need until input reading exists).

#ifndef VARN_OBJECT_H
#define VARN_OBJECT_H

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "elfcpp.h"
#include "varn.h"

namespace varn
{

class Input_file;
class Layout;
class Output_section;
class Read_symbols_data;
class Symbol_table;
class Task;
class Dynobj;

// The relocations of one input section, read for scanning.

struct Section_relocs
{
  unsigned int reloc_shndx;
  unsigned int data_shndx;
  const unsigned char* contents;
  unsigned int sh_type;
  size_t reloc_count;
  Output_section* output_section;
  bool needs_special_offset_handling;
  bool is_data_section_allocated;
};

struct Read_relocs_data
{
  typedef std::vector<Section_relocs> Relocs_list;
  Relocs_list relocs;
};

// Base of every input object.

class Object
{
 public:
  Object(const std::string& name, Input_file* input_file, bool is_dynamic,
	 off_t offset = 0)
    : name_(name), input_file_(input_file), offset_(offset),
      is_dynamic_(is_dynamic), uses_split_stack_(false)
  { }

  virtual ~Object()
  { }

  const std::string&
  name() const
  { return this->name_; }

  Input_file*
  input_file() const
  { return this->input_file_; }

  off_t
  offset() const
  { return this->offset_; }

  bool
  is_dynamic() const
  { return this->is_dynamic_; }

  bool
  uses_split_stack() const
  { return this->uses_split_stack_; }

  // Takes and releases the lock of the input file, when it has one.
  void
  lock(const Task*)
  { }

  void
  unlock(const Task*)
  { }

  // Lays out the input sections into output sections.
  void
  layout(Symbol_table*, Layout*, Read_symbols_data*)
  { }

  // Reports "NAME: MESSAGE" as an error; the link goes on.
  void
  error(const char* format, ...) const VARN_ATTRIBUTE_PRINTF(2, 3)
  {
    va_list args;
    va_start(args, format);
    char* buf = NULL;
    if (vasprintf(&buf, format, args) < 0)
      varn_nomem();
    va_end(args);
    varn_error(_("%s: %s"), this->name_.c_str(), buf);
    free(buf);
  }

  // The name of input section SHNDX.
  std::string
  section_name(unsigned int shndx) const
  { return this->do_section_name(shndx); }

  // True for a compressed input section, with its uncompressed size.
  bool
  section_is_compressed(unsigned int shndx,
			section_size_type* uncompressed_size) const
  { return this->do_section_is_compressed(shndx, uncompressed_size); }

 protected:
  virtual std::string
  do_section_name(unsigned int) const
  { return std::string(); }

  virtual bool
  do_section_is_compressed(unsigned int, section_size_type*) const
  { return false; }

 private:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  std::string name_;
  Input_file* input_file_;
  off_t offset_;
  bool is_dynamic_;
  bool uses_split_stack_;
};

// Base of relocatable input objects.

class Relobj : public Object
{
 public:
  Relobj(const std::string& name, Input_file* input_file, off_t offset = 0)
    : Object(name, input_file, false, offset), relocs_data_()
  { }

  Read_relocs_data*
  get_relocs_data()
  { return &this->relocs_data_; }

  Output_section*
  output_section(unsigned int) const
  { return NULL; }

  bool
  is_output_section_offset_invalid(unsigned int) const
  { return false; }

  // The offset of input section SHNDX in its output section; -1 when
  // only the output section can map its offsets.
  void
  set_section_offset(unsigned int shndx, uint64_t offset)
  { this->do_set_section_offset(shndx, offset); }

 protected:
  virtual void
  do_set_section_offset(unsigned int, uint64_t)
  { }

 private:
  Read_relocs_data relocs_data_;
};

template<int size, bool big_endian>
class Sized_relobj : public Relobj
{
 public:
  Sized_relobj(const std::string& name, Input_file* input_file,
	       off_t offset)
    : Relobj(name, input_file, offset)
  { }
};

// A relocatable ELF file read from disk.

template<int size, bool big_endian>
class Sized_relobj_file : public Sized_relobj<size, big_endian>
{
 public:
  Sized_relobj_file(const std::string& name, Input_file* input_file,
		    off_t offset, const elfcpp::Ehdr<size, big_endian>&)
    : Sized_relobj<size, big_endian>(name, input_file, offset)
  { }

  // Prepares the object from its file.
  void
  setup()
  { }
};

// Where a symbol lies: object, section and offset.

struct Symbol_location
{
  Object* object;
  unsigned int shndx;
  off_t offset;
};

// The lists of input objects of a link.

class Input_objects
{
 public:
  typedef std::vector<Relobj*> Relobj_list;
  typedef Relobj_list::const_iterator Relobj_iterator;
  typedef std::vector<Dynobj*> Dynobj_list;
  typedef Dynobj_list::const_iterator Dynobj_iterator;

  Input_objects()
    : relobj_list_(), dynobj_list_()
  { }

  Relobj_iterator
  relobj_begin() const
  { return this->relobj_list_.begin(); }

  Relobj_iterator
  relobj_end() const
  { return this->relobj_list_.end(); }

  Dynobj_iterator
  dynobj_begin() const
  { return this->dynobj_list_.begin(); }

  Dynobj_iterator
  dynobj_end() const
  { return this->dynobj_list_.end(); }

  int
  number_of_relobjs() const
  { return this->relobj_list_.size(); }

  int
  number_of_input_objects() const
  { return this->relobj_list_.size() + this->dynobj_list_.size(); }

  // Records for each shared object whether its needed names were seen.
  void
  check_dynamic_dependencies() const
  { }

  void
  print_symbol_counts(const Symbol_table*) const
  { }

  void
  print_cref(const Symbol_table*, FILE*) const
  { }

 private:
  Input_objects(const Input_objects&) = delete;
  Input_objects& operator=(const Input_objects&) = delete;

  Relobj_list relobj_list_;
  Dynobj_list dynobj_list_;
};

} // End namespace varn.

#endif // !defined(VARN_OBJECT_H)
