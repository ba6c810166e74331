// incremental.h -- incremental linking (the least the driver needs until
// incremental linking exists).

#ifndef VARN_INCREMENTAL_H
#define VARN_INCREMENTAL_H

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "elfcpp.h"
#include "varn.h"
#include "memory-hints.h"

namespace varn
{

class Command_line;
class Input_argument;
class Incremental_inputs;
class Output_section;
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

class Incremental_library;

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

    virtual Timespec
    get_mtime() const = 0;

    // The unused symbols of an archive entry.
    virtual unsigned int
    get_unused_symbol_count() const = 0;

    virtual const char*
    get_unused_symbol(unsigned int i) const = 0;
  };

  virtual ~Incremental_binary()
  { }

  // True when the base can be updated for this command line.
  virtual bool
  check_inputs(const Command_line&, Incremental_inputs*) = 0;

  virtual void
  init_layout(Layout*) = 0;

  // Whether the update steps exist for this base; without them an
  // accepted base still gets a full link.
  virtual bool
  can_update() const
  { return false; }

  virtual unsigned int
  input_file_count() const = 0;

  // The number of global symbols the base's output holds.
  virtual unsigned int
  global_symbol_count() const
  { return 0; }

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

  // Whether the base's output left global NAME undefined.
  virtual bool
  had_undefined_global(const char*) const
  { return false; }

  // Stops the update when a symbol that an unchanged input's
  // relocations name is undefined now.
  virtual void
  check_unchanged_references(const Symbol_table*) const
  { }

  virtual void
  reserve_layout(unsigned int) = 0;

  virtual void
  process_got_plt(Symbol_table*, Layout*) = 0;

  virtual void
  emit_copy_relocs(Symbol_table*) = 0;

  virtual void
  apply_incremental_relocs(const Symbol_table*, Layout*, Output_file*) = 0;

  // The output file, opened over the base.
  virtual Output_file*
  output_file() const = 0;

  // Keeps IMAGE, the copy of the base this object reads, alive with it.
  void
  own_image(std::vector<unsigned char>* image)
  { this->image_copy_.reset(image); }

  // Keeps MAP, a read-only mapping of the first SIZE bytes of the base
  // file, alive with this object.
  void
  own_mapping(const unsigned char* map, size_t size)
  {
    this->mapping_.map = map;
    this->mapping_.size = size;
  }

 private:
  struct Mapping
  {
    const unsigned char* map = NULL;
    size_t size = 0;
    ~Mapping();
  };

  std::unique_ptr<std::vector<unsigned char>> image_copy_;
  Mapping mapping_;
};

class Library_base;
class Incremental_script_entry;
class Incremental_object_entry;
class Incremental_archive_entry;
class Incremental_dynobj_entry;
class Output_data_space;
class Stringpool_recorder;

enum Incremental_input_flags
{
  INCREMENTAL_INPUT_IN_SYSTEM_DIR = 0x8000,
  INCREMENTAL_INPUT_AS_NEEDED = 0x4000
};

enum Incremental_shlib_symbol_flags
{
  INCREMENTAL_SHLIB_SYM_DEF = 2,
  INCREMENTAL_SHLIB_SYM_COPY = 3
};

static const int INCREMENTAL_SHLIB_SYM_FLAGS_SHIFT = 30;
static const unsigned int INCREMENTAL_LINK_VERSION = 2;

// One recorded input of this link.

class Incremental_input_entry
{
 public:
  Incremental_input_entry(unsigned int filename_key, unsigned int arg_serial,
			  int64_t sec, int32_t nsec)
    : filename_key_(filename_key), file_index_(0), offset_(0),
      info_offset_(0), arg_serial_(arg_serial), sec_(sec), nsec_(nsec),
      is_in_system_directory_(false), as_needed_(false)
  { }

  virtual ~Incremental_input_entry()
  { }

  Incremental_input_type
  type() const
  { return this->do_type(); }

  virtual Incremental_script_entry*
  script_entry()
  { return NULL; }

  virtual Incremental_object_entry*
  object_entry()
  { return NULL; }

  virtual Incremental_dynobj_entry*
  dynobj_entry()
  { return NULL; }

  virtual Incremental_archive_entry*
  archive_entry()
  { return NULL; }

  void
  set_offset(unsigned int file_index, unsigned int offset)
  {
    this->file_index_ = file_index;
    this->offset_ = offset;
  }

  void
  set_info_offset(unsigned int info_offset)
  { this->info_offset_ = info_offset; }

  unsigned int
  get_file_index() const
  { return this->file_index_; }

  unsigned int
  get_offset() const
  { return this->offset_; }

  unsigned int
  get_info_offset() const
  { return this->info_offset_; }

  unsigned int
  get_filename_key() const
  { return this->filename_key_; }

  unsigned int
  arg_serial() const
  { return this->arg_serial_; }

  int64_t
  mtime_seconds() const
  { return this->sec_; }

  int32_t
  mtime_nanoseconds() const
  { return this->nsec_; }

  void
  set_is_in_system_directory()
  { this->is_in_system_directory_ = true; }

  bool
  is_in_system_directory() const
  { return this->is_in_system_directory_; }

  void
  set_as_needed()
  { this->as_needed_ = true; }

  bool
  as_needed() const
  { return this->as_needed_; }

 protected:
  virtual Incremental_input_type
  do_type() const = 0;

 private:
  unsigned int filename_key_;
  unsigned int file_index_;
  unsigned int offset_;
  unsigned int info_offset_;
  unsigned int arg_serial_;
  int64_t sec_;
  int32_t nsec_;
  bool is_in_system_directory_;
  bool as_needed_;
};

// The incremental information of the output being written.

// Stores of the incremental records. An update writes most of them
// again unchanged over an image of the old file: with KEEP, a value
// already in place is not stored, so that its page stays the file's.
template<int size, bool big_endian>
class Record_stores
{
 public:
  explicit Record_stores(bool keep)
    : keep_(keep)
  { }

  void
  put16(unsigned char* p, uint16_t v) const
  { this->put<16>(p, v); }

  void
  put32(unsigned char* p, uint32_t v) const
  { this->put<32>(p, v); }

  void
  put64(unsigned char* p, uint64_t v) const
  { this->put<64>(p, v); }

  void
  put_addr(unsigned char* p,
	   typename elfcpp::Elf_types<size>::Elf_Addr v) const
  { this->put<size>(p, v); }

 private:
  template<int valsize>
  void
  put(unsigned char* p,
      typename elfcpp::Swap<valsize, big_endian>::Valtype v) const
  {
    unsigned char bytes[valsize / 8];
    elfcpp::Swap<valsize, big_endian>::writeval(bytes, v);
    store_unless_same(p, bytes, sizeof bytes, this->keep_);
  }

  bool keep_;
};

class Incremental_inputs
{
 public:
  Incremental_inputs();
  ~Incremental_inputs();

  // Records the command line for the next update.
  void
  report_command_line(int argc, const char* const* argv);

  // Records a script read as an input file, with the serial number of
  // its argument and its modification time.
  void
  report_script(Script_info*, unsigned int arg_serial, const Timespec&);

  // An archive (FILENAME, MTIME) or a --start-lib block ("/group/")
  // whose members are about to be considered.
  void
  report_archive_begin(const Library_base* lib, const std::string& filename,
		       const Timespec& mtime, unsigned int arg_serial,
		       Script_info* script_info);

  // After the members: UNUSED are the names of the library's symbols
  // whose member was not linked in.
  void
  report_archive_end(const Library_base* lib,
		     const std::vector<std::string>& unused);

  void
  report_object(Object* obj, unsigned int arg_serial,
		const Library_base* lib, Script_info* script_info);

  void
  report_input_section(Object* obj, unsigned int shndx, const char* name,
		       uint64_t sh_size);

  void
  report_comdat_group(Object* obj, const char* signature);

  // Closes the string pool.
  void
  finalize();

  // Makes the output data of the five sections (the layout puts them
  // into output sections).
  void
  create_data_sections(Symbol_table* symtab);

  // The running number of incremental relocations of the link.
  unsigned int
  get_reloc_count() const
  { return this->reloc_count_; }

  void
  set_reloc_count(unsigned int count)
  { this->reloc_count_ = count; }

  Output_section_data*
  inputs_section() const
  { return this->inputs_section_; }

  Output_section_data*
  symtab_section() const
  { return this->symtab_section_; }

  // The data of the incremental relocation records, or null while none
  // is made.
  Output_section_data*
  relocs_section() const
  { return this->relocs_section_; }

  void
  set_relocs_section(Output_section_data* posd)
  { this->relocs_section_ = posd; }

  Output_section_data*
  got_plt_section() const
  { return this->got_plt_section_; }

  Output_section_data*
  strtab_section() const
  { return this->strtab_section_; }

  const std::string&
  command_line() const
  { return this->command_line_; }

  unsigned int
  command_line_key() const
  { return this->command_line_key_; }

  unsigned int
  input_file_count() const
  { return this->inputs_.size(); }

  const std::vector<Incremental_input_entry*>&
  input_files() const
  { return this->inputs_; }

  // The pooled string table: key of STR, and the offset of a key once
  // finalized.
  unsigned int
  add_string(std::string_view str);

  unsigned int
  string_offset(unsigned int key) const;

  unsigned int
  strtab_size() const
  { return this->strtab_size_; }

  void
  write_strtab(unsigned char* p) const;

  // The size of one record: 16 bytes for 32-bit, 24 for 64-bit targets.
  static unsigned int
  relocs_entsize(int size)
  { return 8 + 2 * (size / 8); }

  // False when the target has no GOT and PLT counts to record.
  static bool
  target_supports_recording();

 private:
  Incremental_inputs(const Incremental_inputs&) = delete;
  Incremental_inputs& operator=(const Incremental_inputs&) = delete;

  Incremental_archive_entry*
  archive_entry_of(const Library_base* lib) const;

  std::vector<Incremental_input_entry*> inputs_;
  std::string command_line_;
  unsigned int command_line_key_;
  std::deque<std::string> strings_;
  std::unordered_map<std::string_view, unsigned int> string_keys_;
  // The last strings added, by where their characters were: the section
  // names of an object mostly come again from the same place.
  struct Recent_string
  {
    const char* data = NULL;
    unsigned int key = 0;
  };
  Recent_string recent_strings_[8];
  std::vector<unsigned int> string_offsets_;
  unsigned int strtab_size_;
  bool finalized_;
  Object* current_object_;
  Incremental_object_entry* current_object_entry_;
  std::map<const Library_base*, Incremental_archive_entry*> libraries_;
  Output_section_data* inputs_section_;
  Output_section_data* symtab_section_;
  Output_section_data* relocs_section_;
  Output_section_data* got_plt_section_;
  Output_section_data* strtab_section_;
  unsigned int reloc_count_;
};

class Read_symbols_data;

// Appends the names of the defined global symbols of SD (an object of the
// target's class and byte order) to NAMES.
extern void
defined_global_symbol_names(const Read_symbols_data* sd,
			    std::vector<std::string>* names);

// Creates the five incremental-link output sections (called once by the
// layout's finalization, before section indexes are assigned).
extern void
create_incremental_sections(Layout* layout, Symbol_table* symtab);

// Prints the reason an incremental update is not possible.
extern void
explain_no_incremental(const char* format, ...) VARN_ATTRIBUTE_PRINTF(1, 2);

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

// Where the sections placed after the loaded ones may start: past the
// whole base under an in-place update, else OFF.
extern off_t
update_first_free_offset(const Layout*, off_t off);

// Stops an update whose base holds a record it cannot use.
extern void
incremental_base_cannot_carry_over() VARN_ATTRIBUTE_NORETURN;

class Input_objects;
class Task;

// Stops an update, before anything is written, in which an object read
// again needs a symbol that no input defines while a shared library is
// recreated from the base: the record holds only the library's symbols
// the base used, so the symbol may be one of its others.  A weak
// reference stops it too unless the base left the symbol undefined.
extern void
check_new_library_references(const Input_objects*, const Symbol_table*,
			     const Incremental_binary*);

// Stops an in-place update whose .init_array, .fini_array or
// .preinit_array, or a section that __start_ and __stop_ symbols bound,
// would not hold exactly the pieces of the present inputs in the order a
// full link gives them: a base section left with a hole, or a piece
// placed out of order.  Free room at a section's end is cut off, so that
// the section's size counts only the pieces.
extern void
check_update_arrays(Layout*, const Input_objects*, const Task*);

// Where an unloaded section of LEN bytes built anew goes: free space of
// the base under an in-place update, else OFF aligned.
extern off_t
update_place_unloaded(Layout*, off_t len, uint64_t align, off_t off);

// The same for output section OS: sets its offset and fixes its size.
extern off_t
update_place_unloaded_section(Layout*, Output_section* os, off_t off);

// Under an in-place update, the base's output file grown to FILE_SIZE with
// the base's recorded relocations applied; otherwise null.
extern Output_file*
update_output_file(Layout*, const Symbol_table*, off_t file_size);

// The object that stands for an unchanged input of the base.
extern Object*
make_sized_incremental_object(Incremental_binary*, unsigned int,
			      Incremental_input_type,
			      const Incremental_binary::Input_reader*);

} // End namespace varn.

#endif // !defined(VARN_INCREMENTAL_H)
