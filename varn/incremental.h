// incremental.h -- incremental linking (the least the driver needs until
// incremental linking exists).

#ifndef VARN_INCREMENTAL_H
#define VARN_INCREMENTAL_H

#include <string>

#include "elfcpp.h"
#include "varn.h"

namespace varn
{

class Command_line;
class Input_argument;
class Incremental_inputs;
class Output_section_data;
class Layout;
class Object;
class Output_file;
class Script_info;
class Symbol_table;
struct Timespec;

enum Incremental_input_type
{
  INCREMENTAL_INPUT_OBJECT = 1,
  INCREMENTAL_INPUT_ARCHIVE_MEMBER = 2,
  INCREMENTAL_INPUT_ARCHIVE = 3,
  INCREMENTAL_INPUT_SHARED_LIBRARY = 4,
  INCREMENTAL_INPUT_SCRIPT = 5
};

// An archive recorded in an incremental base.

class Incremental_library
{
 public:
  virtual ~Incremental_library()
  { }

  virtual const std::string&
  filename() const = 0;

  virtual unsigned int
  input_file_index() const = 0;
};

// The previous output of an incremental update.

class Incremental_binary
{
 public:
  // One input recorded in the base.
  class Input_reader
  {
   public:
    virtual ~Input_reader()
    { }

    virtual const char*
    filename() const = 0;

    virtual Incremental_input_type
    type() const = 0;

    virtual unsigned int
    arg_serial() const = 0;
  };

  virtual ~Incremental_binary()
  { }

  // True when the base can be updated for this command line.
  virtual bool
  check_inputs(const Command_line&, Incremental_inputs*) = 0;

  virtual void
  init_layout(Layout*) = 0;

  virtual unsigned int
  input_file_count() const = 0;

  virtual const Input_reader*
  get_input_reader(unsigned int) const = 0;

  virtual bool
  file_has_changed(unsigned int) const = 0;

  // The command-line argument of serial number ARG_SERIAL, or null.
  virtual const Input_argument*
  get_input_argument(unsigned int arg_serial) const = 0;

  virtual Incremental_library*
  get_library(unsigned int) const = 0;

  virtual Script_info*
  get_script_info(unsigned int) const = 0;

  virtual void
  reserve_layout(unsigned int) = 0;

  virtual void
  process_got_plt(Symbol_table*, Layout*) = 0;

  virtual void
  emit_copy_relocs(Symbol_table*) = 0;
};

// The incremental information of the output being written.

class Incremental_inputs
{
 public:
  Incremental_inputs()
    : reloc_count_(0), relocs_section_(NULL)
  { }

  // Records the command line for the next update.
  void
  report_command_line(int, const char* const*)
  { }

  // Records a script read as an input file, with the serial number of
  // its argument and its modification time.
  void
  report_script(Script_info*, unsigned int, const Timespec&)
  { }

  // The running number of incremental relocations of the link.
  unsigned int
  get_reloc_count() const
  { return this->reloc_count_; }

  void
  set_reloc_count(unsigned int count)
  { this->reloc_count_ = count; }

  // The data of the incremental relocation records, or null while none
  // is made.
  Output_section_data*
  relocs_section() const
  { return this->relocs_section_; }

  void
  set_relocs_section(Output_section_data* posd)
  { this->relocs_section_ = posd; }

  // The size of one record: 16 bytes for 32-bit, 24 for 64-bit targets.
  static unsigned int
  relocs_entsize(int size)
  { return 8 + 2 * (size / 8); }

 private:
  unsigned int reloc_count_;
  Output_section_data* relocs_section_;
};

// Whether an incremental update can patch a section of type SH_TYPE in
// place.
inline bool
can_incremental_update(unsigned int sh_type)
{
  return (sh_type == elfcpp::SHT_PROGBITS
	  || sh_type == elfcpp::SHT_NOBITS
	  || sh_type == elfcpp::SHT_NOTE
	  || sh_type == elfcpp::SHT_INIT_ARRAY
	  || sh_type == elfcpp::SHT_FINI_ARRAY
	  || sh_type == elfcpp::SHT_PREINIT_ARRAY);
}

// The base read from the opened output, or null when it is not usable.
extern Incremental_binary*
open_incremental_binary(Output_file*);

// The object that stands for an unchanged input of the base.
extern Object*
make_sized_incremental_object(Incremental_binary*, unsigned int,
			      Incremental_input_type,
			      const Incremental_binary::Input_reader*);

} // End namespace varn.

#endif // !defined(VARN_INCREMENTAL_H)
