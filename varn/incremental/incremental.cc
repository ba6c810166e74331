// incremental.cc -- incremental linking: the record of a link's inputs
// and the reader of a previous output.

#include "incremental.h"
#include "incremental-objects.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "archive.h"
#include "dynobj.h"
#include "fileread.h"
#include "layout.h"
#include "mapfile.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "script.h"
#include "symtab.h"
#include "target.h"

namespace varn
{

// The entries of the record.

class Incremental_script_entry : public Incremental_input_entry
{
 public:
  // The entry lists what the script named. report_script makes it before those inputs are read,
  // and report_object and report_archive_begin append to it later, so the count is final only when
  // reading is over.
  Incremental_script_entry(unsigned int key, unsigned int arg_serial,
			   const Timespec& mtime)
    : Incremental_input_entry(key, arg_serial, mtime.seconds,
			      mtime.nanoseconds)
  { }

  void
  add_object(Incremental_input_entry* e)
  { this->objects_.push_back(e); }

  unsigned int
  get_object_count() const
  { return this->objects_.size(); }

  Incremental_input_entry*
  get_object(unsigned int i) const
  { return this->objects_[i]; }

  Incremental_script_entry*
  script_entry()
  { return this; }

 protected:
  Incremental_input_type
  do_type() const
  { return INCREMENTAL_INPUT_SCRIPT; }

 private:
  // These pointers are borrowed: the destructor of Incremental_inputs deletes entries through
  // inputs_, and nothing is deleted here.
  std::vector<Incremental_input_entry*> objects_;
};

// The record of one relocatable object, standing alone or taken from an archive.
// report_input_section and report_comdat_group fill it while its object is the current one;
// set_final_data_size then sizes the info block from the two vectors and do_write emits it, so the
// vectors must not change between those two steps.
class Incremental_object_entry : public Incremental_input_entry
{
 public:
  struct Input_section
  {
    unsigned int shndx_;
    // A key from add_string, not an offset. 0 stands for a section reported without a name.
    unsigned int name_key_;
    uint64_t sh_size_;
  };

  Incremental_object_entry(unsigned int key, Object* obj,
			   unsigned int arg_serial, const Timespec& mtime)
    : Incremental_input_entry(key, arg_serial, mtime.seconds,
			      mtime.nanoseconds),
      obj_(obj), is_member_(false)
  { this->sections_.reserve(obj->shnum()); }

  Object*
  object() const
  { return this->obj_; }

  // Changes what type() reports, from a plain object to an archive member. The size and write
  // passes treat both kinds alike, but the type value itself goes into the record.
  void
  set_is_member()
  { this->is_member_ = true; }

  void
  add_input_section(unsigned int shndx, unsigned int name_key,
		    uint64_t sh_size)
  { this->sections_.push_back(Input_section{shndx, name_key, sh_size}); }

  void
  add_comdat_group(unsigned int key)
  { this->groups_.push_back(key); }

  // The order is that of the reports and carries meaning: do_write describes a symbol's defining
  // section by its position in this vector plus one.
  const std::vector<Input_section>&
  sections() const
  { return this->sections_; }

  const std::vector<unsigned int>&
  groups() const
  { return this->groups_; }

  Incremental_object_entry*
  object_entry()
  { return this; }

 protected:
  Incremental_input_type
  do_type() const
  {
    return (this->is_member_
	    ? INCREMENTAL_INPUT_ARCHIVE_MEMBER
	    : INCREMENTAL_INPUT_OBJECT);
  }

 private:
  Object* obj_;
  bool is_member_;
  std::vector<Input_section> sections_;
  std::vector<unsigned int> groups_;
};

// The record of one archive: the members the link took, and the global symbols it offered that
// went unused. Members are borrowed pointers, since report_object also puts each member in
// inputs_, which deletes it.
class Incremental_archive_entry : public Incremental_input_entry
{
 public:
  Incremental_archive_entry(unsigned int key, unsigned int arg_serial,
			    const Timespec& mtime)
    : Incremental_input_entry(key, arg_serial, mtime.seconds,
			      mtime.nanoseconds)
  { }

  void
  add_member(Incremental_object_entry* e)
  { this->members_.push_back(e); }

  void
  add_unused_global_symbol(unsigned int key)
  { this->unused_syms_.push_back(key); }

  // Needed because report_archive_end may run more than once for one archive. The later list
  // replaces the earlier one, as a symbol unused in the first search may be used after the second.
  void
  clear_unused_global_symbols()
  { this->unused_syms_.clear(); }

  const std::vector<Incremental_object_entry*>&
  members() const
  { return this->members_; }

  const std::vector<unsigned int>&
  unused_syms() const
  { return this->unused_syms_; }

  Incremental_archive_entry*
  archive_entry()
  { return this; }

 protected:
  Incremental_input_type
  do_type() const
  { return INCREMENTAL_INPUT_ARCHIVE; }

 private:
  std::vector<Incremental_object_entry*> members_;
  std::vector<unsigned int> unused_syms_;
};

// The record of one shared library. Its sections are not recorded; do_write emits the soname and
// one word for each of its symbols that has a place in the output symbol table.
class Incremental_dynobj_entry : public Incremental_input_entry
{
 public:
  Incremental_dynobj_entry(unsigned int key, unsigned int soname_key,
			   Object* obj, unsigned int arg_serial,
			   const Timespec& mtime)
    : Incremental_input_entry(key, arg_serial, mtime.seconds,
			      mtime.nanoseconds),
      soname_key_(soname_key), obj_(obj)
  { }

  unsigned int
  get_soname_key() const
  { return this->soname_key_; }

  Object*
  object() const
  { return this->obj_; }

  Incremental_dynobj_entry*
  dynobj_entry()
  { return this; }

 protected:
  Incremental_input_type
  do_type() const
  { return INCREMENTAL_INPUT_SHARED_LIBRARY; }

 private:
  unsigned int soname_key_;
  Object* obj_;
};

// Explanations.

static void
vexplain_no_incremental(const char* format, va_list args)
{
  char* buf = NULL;
  // A negative result leaves buf without a usable string, so it must not reach varn_info. On
  // success the buffer is malloc'ed by vasprintf and is freed below.
  if (vasprintf(&buf, format, args) < 0)
    varn_nomem();
  varn_info(_("the link might take longer: "
	      "cannot perform incremental link: %s"), buf);
  free(buf);
}

// Takes a printf-style format and wraps the result in a fixed message. It only informs; giving up
// on the incremental link is left to the caller.
void
explain_no_incremental(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  vexplain_no_incremental(format, args);
  va_end(args);
}

// Incremental_inputs.

Incremental_inputs::Incremental_inputs()
  : command_line_key_(0), strtab_size_(0), finalized_(false),
    current_object_(NULL), current_object_entry_(NULL),
    inputs_section_(NULL), symtab_section_(NULL), relocs_section_(NULL),
    got_plt_section_(NULL), strtab_section_(NULL), reloc_count_(0)
{
  // Key 0 is the empty string at offset 0.
  this->add_string("");
}

Incremental_inputs::~Incremental_inputs()
{
  // This list alone deletes entries. Archive and script entries point at other entries in it, so
  // deleting through them as well would free an entry twice.
  for (Incremental_input_entry* e : this->inputs_)
    delete e;
}

// Interns a string: equal text gives the same key, and keys count up from 0 in order of first use.
// A key can be turned into a table offset only after finalize, which also ends adding. A small
// cache of eight slots, indexed by the address of the characters, avoids hashing when a caller
// passes the same buffer again. Address 0x1008 goes to slot 1 (0x201 % 8), and so does 0x1048,
// which then displaces it.
unsigned int
Incremental_inputs::add_string(std::string_view str)
{
  varn_assert(!this->finalized_);
  // The characters at a place seen before are compared, not trusted.
  Recent_string& recent = this->recent_strings_[
      (reinterpret_cast<uintptr_t>(str.data()) >> 3) % 8];
  // The same address may hold other text by now, so a match of pointers is just a hint and the
  // stored string decides. Without that comparison a reused buffer would get the key of its former
  // contents.
  if (recent.data != NULL && recent.data == str.data()
      && this->strings_[recent.key] == str)
    return recent.key;
  unsigned int key;
  auto p = this->string_keys_.find(str);
  if (p != this->string_keys_.end())
    key = p->second;
  else
    {
      key = this->strings_.size();
      // The deque keeps each string where it is: the keys view them.
      this->strings_.emplace_back(str);
      // The map key must view the stored copy, not str, because the caller's characters may be
      // gone or overwritten after the return.
      this->string_keys_.emplace(this->strings_.back(), key);
    }
  recent.data = str.data();
  recent.key = key;
  return key;
}

// Callers are the writers of the record, which run after the string table has been sized. An
// earlier call fails the assertion, since offsets do not exist until finalize.
unsigned int
Incremental_inputs::string_offset(unsigned int key) const
{
  varn_assert(this->finalized_ && key < this->string_offsets_.size());
  return this->string_offsets_[key];
}

// Fills exactly strtab_size() bytes at p, each string with its terminating null, which is the + 1
// here and in finalize. The offsets must have been set by finalize.
void
Incremental_inputs::write_strtab(unsigned char* p) const
{
  for (size_t i = 0; i < this->strings_.size(); ++i)
    memcpy(p + this->string_offsets_[i], this->strings_[i].c_str(),
	   this->strings_[i].size() + 1);
}

// Lays the strings end to end in key order and closes the table to further strings. With the
// strings "", "a.o" and "b.a" the offsets are 0, 1 and 5 and the size is 9. A second call changes
// nothing, so the size may be asked for repeatedly.
void
Incremental_inputs::finalize()
{
  if (this->finalized_)
    return;
  unsigned int off = 0;
  this->string_offsets_.resize(this->strings_.size());
  for (size_t i = 0; i < this->strings_.size(); ++i)
    {
      this->string_offsets_[i] = off;
      off += this->strings_[i].size() + 1;
    }
  this->strtab_size_ = off;
  this->finalized_ = true;
}

// Stores the command as one string with each kept argument in single quotes. The options that
// choose the incremental mode, its base and patch settings, and debugging are dropped, so two
// links that differ in those alone record the same text.
void
Incremental_inputs::report_command_line(int argc, const char* const* argv)
{
  // Each argument may name an input, whose name is kept.
  this->string_keys_.reserve(this->string_keys_.size() + argc + 64);
  // A fixed word takes the place of argv[0], so the path used to start the linker does not make
  // two command lines differ.
  std::string args("varn");
  for (int i = 1; i < argc; ++i)
    {
      const char* argv_i = argv[i];
      // The strncmp lengths are those of the option names with their equals sign, 19, 20 and 8, so
      // that whatever value follows is ignored. They must change along with the strings.
      if (strcmp(argv_i, "--incremental") == 0
	  || strcmp(argv_i, "--incremental-full") == 0
	  || strcmp(argv_i, "--incremental-update") == 0
	  || strcmp(argv_i, "--incremental-changed") == 0
	  || strcmp(argv_i, "--incremental-unchanged") == 0
	  || strcmp(argv_i, "--incremental-unknown") == 0
	  || strcmp(argv_i, "--incremental-startup-unchanged") == 0
	  || strncmp(argv_i, "--incremental-base=", 19) == 0
	  || strncmp(argv_i, "--incremental-patch=", 20) == 0
	  || strncmp(argv_i, "--debug=", 8) == 0)
	continue;
      if (strcmp(argv_i, "--incremental-base") == 0
	  || strcmp(argv_i, "--incremental-patch") == 0
	  || strcmp(argv_i, "--debug") == 0)
	{
	  // In the two-word form the value is a separate argument and has to be skipped too. If the
	  // option comes last, i ends beyond argc and the loop test still stops it.
	  ++i;
	  continue;
	}
      args.append(" '");
      // A single quote cannot be escaped inside single quotes in the shell, so the quoting is
      // closed, a double-quoted ' is added, and it is opened again. The argument it's becomes
      // 'it'"'"'s'.
      for (const char* p = argv_i; *p != '\0'; ++p)
	{
	  if (*p == '\'')
	    args.append("'\"'\"'");
	  else
	    args.push_back(*p);
	}
      args.push_back('\'');
    }
  this->command_line_ = args;
  this->command_line_key_ = this->add_string(args);
}

// The entry goes into the list at once, ahead of the inputs the script names, and is also handed
// to script_info. That must happen before any of those inputs are reported, since their reports
// assert that the entry is there.
void
Incremental_inputs::report_script(Script_info* script_info,
				  unsigned int arg_serial,
				  const Timespec& mtime)
{
  unsigned int key = this->add_string(script_info->filename());
  Incremental_script_entry* entry
    = new Incremental_script_entry(key, arg_serial, mtime);
  this->inputs_.push_back(entry);
  script_info->set_incremental_info(entry);
}

// Asserts that report_archive_begin has run for this library; reporting a member or the end of an
// unknown archive stops the link here.
Incremental_archive_entry*
Incremental_inputs::archive_entry_of(const Library_base* lib) const
{
  auto p = this->libraries_.find(lib);
  varn_assert(p != this->libraries_.end());
  return p->second;
}

// Makes the archive's entry and files it under lib, but does not yet put it among the inputs:
// report_archive_end does that, after the members. Between the two calls report_object finds the
// entry by lib.
void
Incremental_inputs::report_archive_begin(const Library_base* lib,
					 const std::string& filename,
					 const Timespec& mtime,
					 unsigned int arg_serial,
					 Script_info* script_info)
{
  unsigned int key = this->add_string(filename);
  // An input named by a script has no argument of its own on the command line, so its serial is 0.
  // The script's entry carries the real serial, and report_object follows the same rule.
  Incremental_archive_entry* entry
    = new Incremental_archive_entry(key, script_info != NULL ? 0 : arg_serial,
				    mtime);
  this->libraries_[lib] = entry;
  if (script_info != NULL)
    {
      Incremental_script_entry* script_entry = script_info->incremental_info();
      varn_assert(script_entry != NULL);
      script_entry->add_object(entry);
    }
}

void
Incremental_inputs::report_archive_end(const Library_base* lib,
				       const std::vector<std::string>& unused)
{
  Incremental_archive_entry* entry = this->archive_entry_of(lib);
  // A group searches its archives again: the entry follows the members.
  for (auto p = this->inputs_.begin(); p != this->inputs_.end(); ++p)
    if (*p == entry)
      {
	// With one member m1 found at first and m2 on a later search, the list goes from m1, archive,
	// m2 to m1, m2, archive. The loop must end right after the erase, which invalidates p. On the
	// first report the entry is not found and nothing is erased.
	this->inputs_.erase(p);
	break;
      }
  this->inputs_.push_back(entry);
  entry->clear_unused_global_symbols();
  for (const std::string& name : unused)
    entry->add_unused_global_symbol(this->add_string(name));
}

// Makes the entry for one object and appends it to the inputs. The object becomes the current one,
// to which later section and group reports belong, so those must come before the next object is
// reported. A member of an archive needs report_archive_begin first.
void
Incremental_inputs::report_object(Object* obj, unsigned int arg_serial,
				  const Library_base* lib,
				  Script_info* script_info)
{
  Timespec mtime = obj->get_mtime();
  unsigned int key = this->add_string(obj->name());
  if (script_info != NULL)
    arg_serial = 0;
  this->current_object_ = obj;
  Incremental_input_entry* entry;
  if (obj->is_dynamic())
    {
      Dynobj* dynobj = obj->dynobj();
      varn_assert(dynobj != NULL);
      unsigned int soname_key = this->add_string(dynobj->soname());
      entry = new Incremental_dynobj_entry(key, soname_key, obj, arg_serial,
					   mtime);
      if (obj->as_needed())
	entry->set_as_needed();
      // A shared library takes no section or group reports: with the entry null, their assertion
      // fails instead of adding to the previous object.
      this->current_object_entry_ = NULL;
    }
  else
    {
      Incremental_object_entry* obj_entry
	= new Incremental_object_entry(key, obj, arg_serial, mtime);
      if (lib != NULL)
	{
	  // The member is listed twice on purpose: here, so that the archive can refer to it, and in
	  // inputs_, where it gets an entry and info block of its own.
	  this->archive_entry_of(lib)->add_member(obj_entry);
	  obj_entry->set_is_member();
	}
      this->current_object_entry_ = obj_entry;
      entry = obj_entry;
    }
  if (obj->is_in_system_directory())
    entry->set_is_in_system_directory();
  this->inputs_.push_back(entry);
  if (script_info != NULL)
    {
      Incremental_script_entry* script_entry = script_info->incremental_info();
      varn_assert(script_entry != NULL);
      script_entry->add_object(entry);
    }
}

void
Incremental_inputs::report_input_section(Object* obj, unsigned int shndx,
					 const char* name, uint64_t sh_size)
{
  // Sections are attached to the object reported last. A report for an earlier object would land
  // in the wrong entry, so it is refused.
  varn_assert(obj == this->current_object_
	      && this->current_object_entry_ != NULL);
  unsigned int name_key = (name == NULL ? 0 : this->add_string(name));
  this->current_object_entry_->add_input_section(shndx, name_key, sh_size);
}

void
Incremental_inputs::report_comdat_group(Object* obj, const char* signature)
{
  varn_assert(obj == this->current_object_
	      && this->current_object_entry_ != NULL);
  this->current_object_entry_->add_comdat_group(this->add_string(signature));
}

// The Korvo back end has no GOT and PLT counts to record.
bool
Incremental_inputs::target_supports_recording()
{
  return parameters->target().machine_code() != elfcpp::EM_KORVO;
}

// Appends the names of the defined external symbols in raw symbol data. The values come straight
// from the file, so a name offset beyond the string table, or a name with no null before the
// table's end, is skipped: building a string from either would read outside the buffer.
template<int size, bool big_endian>
static void
sized_defined_global_symbol_names(const Read_symbols_data* sd,
				  std::vector<std::string>* names)
{
  const int sym_size = elfcpp::Elf_sizes<size>::sym_size;
  if (sd->symbols == NULL || sd->symbol_names == NULL)
    return;
  const char* sym_names
    = reinterpret_cast<const char*>(sd->symbol_names->data());
  const unsigned char* p = sd->symbols->data() + sd->external_symbols_offset;
  // external_symbols_offset steps over the local symbols at the front. With 24-byte symbols, a
  // size of 240 and an offset of 72 leave 168 bytes, or 7 symbols. Dividing also drops a partial
  // symbol at the end.
  const size_t count = ((sd->symbols_size - sd->external_symbols_offset)
			/ sym_size);
  for (size_t i = 0; i < count; ++i, p += sym_size)
    {
      elfcpp::Sym<size, big_endian> sym(p);
      unsigned int st_name = sym.get_st_name();
      if (sym.get_st_shndx() == elfcpp::SHN_UNDEF
	  || st_name >= sd->symbol_names_size
	  || memchr(sym_names + st_name, '\0',
		    sd->symbol_names_size - st_name) == NULL)
	continue;
      names->push_back(sym_names + st_name);
    }
}

// Picks the reader for the target's word size and byte order, so the target must be set by now.
// Names are added to what the vector already holds.
void
defined_global_symbol_names(const Read_symbols_data* sd,
			    std::vector<std::string>* names)
{
  const int size = parameters->target().get_size();
  const bool big = parameters->target().is_big_endian();
  if (size == 32 && !big)
    sized_defined_global_symbol_names<32, false>(sd, names);
  else if (size == 32)
    sized_defined_global_symbol_names<32, true>(sd, names);
  else if (!big)
    sized_defined_global_symbol_names<64, false>(sd, names);
  else
    sized_defined_global_symbol_names<64, true>(sd, names);
}

// Output_section_incremental_inputs.

template<int size, bool big_endian>
class Output_section_incremental_inputs : public Output_section_data
{
 public:
  static constexpr unsigned int sizeof_addr = size / 8;
  // These sizes describe the record's layout and must agree with what do_write stores. The header
  // is four 32-bit words.
  static constexpr unsigned int header_size = 16;
  // Two words for the name and info offsets, 8 bytes of seconds, a word of nanoseconds, and two
  // 16-bit values for type and serial: 4 + 4 + 8 + 4 + 2 + 2.
  static constexpr unsigned int input_entry_size = 24;
  static constexpr unsigned int object_info_size = 32;
  // Two words, the name offset and output section index, then the section's output offset and
  // size, both as wide as an address. That is 16 bytes for a 32-bit target and 24 for a 64-bit
  // one.
  static constexpr unsigned int input_section_entry_size = 8 + 2 * sizeof_addr;
  static constexpr unsigned int global_sym_entry_size = 20;
  // create_incremental_sections sets the entry size of the relocations section to the same
  // expression, so the two must be changed together.
  static constexpr unsigned int incr_reloc_size = 8 + 2 * sizeof_addr;

  Output_section_incremental_inputs(Incremental_inputs* inputs,
				    const Symbol_table* symtab)
    : Output_section_data(size / 8), inputs_(inputs), symtab_(symtab)
  { }

 protected:
  void
  set_final_data_size();

  void
  update_data_size()
  { this->set_final_data_size(); }

  void
  do_write(Output_file*);

  void
  do_print_to_mapfile(Mapfile* mapfile) const
  { mapfile->print_output_data(this, _("** incremental_inputs")); }

 private:
  static unsigned int
  dynobj_symbol_count(const Symbol_table* symtab, Object* obj);

  Incremental_inputs* inputs_;
  const Symbol_table* symtab_;
};

// Two count words, a type byte per GOT entry padded to a multiple of 4, 8 bytes of description per
// GOT entry, and 4 bytes per PLT entry. For 5 GOT and 3 PLT entries this is 8 + 8 + 40 + 12 = 68.
// do_write places its pointers by the same arithmetic.
static unsigned int
got_plt_size(unsigned int got_count, unsigned int plt_count)
{
  return 8 + ((got_count + 3) & ~3U) + 8 * got_count + 4 * plt_count;
}

// The GOT and PLT counts the record needs; 0 and 0 where the back end
// has none.
template<int size, bool big_endian>
static void
target_got_plt_counts(unsigned int* got_count, unsigned int* plt_count)
{
  Sized_target<size, big_endian>* target
    = parameters->sized_target<size, big_endian>();
  *got_count = target->got_entry_count();
  *plt_count = target->plt_entry_count();
}

// Counts the library's symbols that have an index in the output symbol table. do_write skips
// symbols by the same tests; if the two ever differ, the info block has another length than
// planned and the offset assertions fail.
template<int size, bool big_endian>
unsigned int
Output_section_incremental_inputs<size, big_endian>::dynobj_symbol_count(
    const Symbol_table* symtab, Object* obj)
{
  unsigned int n = 0;
  const Object::Symbols* syms = obj->get_global_symbols();
  if (syms == NULL)
    return 0;
  for (Symbol* sym : *syms)
    {
      if (sym == NULL)
	continue;
      if (sym->is_forwarder())
	sym = symtab->resolve_forwards(sym);
      if (sym->symtab_index() != -1U && sym->has_symtab_index())
	++n;
    }
  return n;
}

// Plans the whole record without writing it: header, one fixed-size entry per input, then a
// variable info block per input in the same order. It stores the offsets in the entries, which
// do_write checks and uses for references between inputs. It also sizes the three companion
// sections, whose lengths depend on the final symbols and counts.
template<int size, bool big_endian>
void
Output_section_incremental_inputs<size, big_endian>::set_final_data_size()
{
  const std::vector<Incremental_input_entry*>& files
    = this->inputs_->input_files();
  unsigned int off = header_size + input_entry_size * files.size();
  // Gives each input its index and the place of its entry. With two inputs the entries are at 16
  // and 40 and the first info block at 64.
  for (size_t i = 0; i < files.size(); ++i)
    files[i]->set_offset(i, header_size + input_entry_size * i);
  for (Incremental_input_entry* e : files)
    {
      e->set_info_offset(off);
      switch (e->type())
	{
	case INCREMENTAL_INPUT_OBJECT:
	case INCREMENTAL_INPUT_ARCHIVE_MEMBER:
	  {
	    Incremental_object_entry* oe = e->object_entry();
	    varn_assert(oe != NULL);
	    // For a 64-bit object with 3 sections, 1 group and 4 global symbols this is 32 + 72 + 4 +
	    // 80 = 188, which the padding below brings to 192.
	    off += (object_info_size
		    + input_section_entry_size * oe->sections().size()
		    + 4 * oe->groups().size()
		    + global_sym_entry_size
		      * oe->object()->get_global_symbols()->size());
	  }
	  break;
	case INCREMENTAL_INPUT_ARCHIVE:
	  {
	    Incremental_archive_entry* ae = e->archive_entry();
	    varn_assert(ae != NULL);
	    off += 8 + 4 * (ae->members().size() + ae->unused_syms().size());
	  }
	  break;
	case INCREMENTAL_INPUT_SHARED_LIBRARY:
	  {
	    Incremental_dynobj_entry* de = e->dynobj_entry();
	    varn_assert(de != NULL);
	    off += 8 + 4 * dynobj_symbol_count(this->symtab_, de->object());
	  }
	  break;
	case INCREMENTAL_INPUT_SCRIPT:
	  {
	    Incremental_script_entry* se = e->script_entry();
	    varn_assert(se != NULL);
	    off += 4 + 4 * se->get_object_count();
	  }
	  break;
	default:
	  varn_unreachable();
	}
      // Blocks start on a multiple of 8, and the block sizes are multiples of 4, so one extra word
      // is enough. do_write adds the same word as a zero.
      if ((off & 7) != 0)
	off += 4;
    }
  this->set_data_size(off);

  // One word per global symbol of the output, the head of its chain of references. The cast below
  // is sound because create_data_sections makes this section, like the next two, an
  // Output_data_space. A size that is already valid is left alone, since this method can run again
  // through update_data_size.
  unsigned int nglobals = this->symtab_->output_count();
  Output_section_data* st = this->inputs_->symtab_section();
  if (!st->is_data_size_valid())
    static_cast<Output_data_space*>(st)->set_current_data_size(4 * nglobals);
  Output_section_data* rs = this->inputs_->relocs_section();
  if (!rs->is_data_size_valid())
    static_cast<Output_data_space*>(rs)->set_current_data_size(this->inputs_->get_reloc_count()
			      * incr_reloc_size);
  unsigned int got_count, plt_count;
  target_got_plt_counts<size, big_endian>(&got_count, &plt_count);
  Output_section_data* gp = this->inputs_->got_plt_section();
  if (!gp->is_data_size_valid())
    static_cast<Output_data_space*>(gp)->set_current_data_size(got_plt_size(got_count, plt_count));
}

// Writes the record in the order set_final_data_size planned it, checking each position on the
// way. The symbol, section and string sizes must be final by now, and the strings finalized,
// because keys are turned into offsets here. After the inputs come the chain heads collected along
// the way, then the owners of the GOT and PLT entries.
template<int size, bool big_endian>
void
Output_section_incremental_inputs<size, big_endian>::do_write(
    Output_file* of)
{
  typedef elfcpp::Swap<32, big_endian> W32;
  Incremental_inputs* inputs = this->inputs_;
  const Record_stores<size, big_endian> store(
      parameters->incremental_update());
  const off_t off = this->offset();
  const off_t oview_size = this->data_size();
  unsigned char* const oview = of->get_output_view(off, oview_size);
  unsigned char* p = oview;

  const unsigned int first_global = this->symtab_->first_global_index();
  const unsigned int nglobals = this->symtab_->output_count();
  // Per output global, the offset of the symbol entry written last for it. 0 ends a chain, which
  // is unambiguous because offset 0 is the header.
  std::vector<unsigned int> chain_heads(nglobals, 0);

  const std::vector<Incremental_input_entry*>& files = inputs->input_files();

  // Header.
  store.put32(p, INCREMENTAL_LINK_VERSION);
  store.put32(p + 4, files.size());
  store.put32(p + 8, inputs->string_offset(inputs->command_line_key()));
  store.put32(p + 12, 0);
  p += header_size;

  // Input entries.
  for (Incremental_input_entry* e : files)
    {
      varn_assert(e->get_offset() == static_cast<unsigned int>(p - oview));
      // The two flags share the 16-bit type field with the input type, so a reader has to mask
      // them off before comparing types.
      unsigned int type = e->type();
      if (e->is_in_system_directory())
	type |= INCREMENTAL_INPUT_IN_SYSTEM_DIR;
      if (e->as_needed())
	type |= INCREMENTAL_INPUT_AS_NEEDED;
      store.put32(p, inputs->string_offset(e->get_filename_key()));
      store.put32(p + 4, e->get_info_offset());
      store.put64(p + 8, e->mtime_seconds());
      store.put32(p + 16, e->mtime_nanoseconds());
      store.put16(p + 20, type);
      store.put16(p + 22, e->arg_serial());
      p += input_entry_size;
    }

  // Info blocks.
  for (Incremental_input_entry* e : files)
    {
      varn_assert(e->get_info_offset()
		  == static_cast<unsigned int>(p - oview));
      switch (e->type())
	{
	case INCREMENTAL_INPUT_OBJECT:
	case INCREMENTAL_INPUT_ARCHIVE_MEMBER:
	  {
	    Incremental_object_entry* oe = e->object_entry();
	    Relobj* obj = static_cast<Relobj*>(oe->object());
	    const Object::Symbols* syms = obj->get_global_symbols();
	    const auto& sections = oe->sections();
	    store.put32(p, sections.size());
	    store.put32(p + 4, syms->size());
	    store.put32(p + 8, obj->local_symbol_offset());
	    store.put32(p + 12, obj->output_local_symbol_count());
	    store.put32(p + 16, obj->first_dyn_reloc());
	    store.put32(p + 20, obj->dyn_reloc_count());
	    store.put32(p + 24, oe->groups().size());
	    store.put32(p + 28, 0);
	    p += object_info_size;

	    // Maps a section index of the input to its place among the recorded sections, counted from
	    // 1, with 0 for one not recorded. If sections 1, 4 and 6 were recorded, a symbol defined
	    // in section 4 gets 2.
	    std::vector<unsigned int> positions(obj->shnum() + 1, 0);
	    for (size_t k = 0; k < sections.size(); ++k)
	      {
		const auto& s = sections[k];
		if (s.shndx_ < positions.size())
		  positions[s.shndx_] = k + 1;
		store.put32(p, (s.name_key_ == 0
				  ? 0 : inputs->string_offset(s.name_key_)));
		// A section without an output section has no place in the output. Its entry is still
		// written, with zeros for the index, offset and size, so that the positions of later
		// sections stay right.
		Output_section* os = obj->output_section(s.shndx_);
		if (os != NULL)
		  {
		    store.put32(p + 4, os->out_shndx());
		    store.put_addr(p + 8, obj->output_section_offset(s.shndx_));
		    store.put_addr(p + 8 + sizeof_addr, s.sh_size_);
		  }
		else
		  {
		    store.put32(p + 4, 0);
		    store.put_addr(p + 8, 0);
		    store.put_addr(p + 8 + sizeof_addr, 0);
		  }
		p += input_section_entry_size;
	      }

	    // There is one entry per global of the object, in the object's own order, even where the
	    // symbol is null. Skipping one would shift the entries after it and break the planned
	    // size.
	    for (size_t i = 0; i < syms->size(); ++i)
	      {
		Symbol* sym = (*syms)[i];
		if (sym != NULL && sym->is_forwarder())
		  sym = this->symtab_->resolve_forwards(sym);
		unsigned int symtab_index = -1U;
		// Tells where the symbol is defined: 0 if not in a recorded section of this object, a
		// position from the table above if it is, 1 for a definition with a special section index,
		// and -1U for certain symbols that come from neither an object nor an undefined reference.
		unsigned int shndx = 0;
		if (sym != NULL)
		  {
		    if (sym->has_symtab_index() && sym->symtab_index() != -1U)
		      symtab_index = sym->symtab_index();
		    if (sym->source() == Symbol::FROM_OBJECT)
		      {
			if (sym->object() == obj && sym->is_defined())
			  {
			    bool is_ordinary;
			    unsigned int def = sym->shndx(&is_ordinary);
			    if (!is_ordinary)
			      shndx = 1;
			    else
			      shndx = (def < positions.size()
				       ? positions[def] : 0);
			  }
		      }
		    else if (sym->source() != Symbol::IS_UNDEFINED
			     && !sym->is_predefined()
			     && !sym->is_copied_from_dynobj())
		      shndx = -1U;
		  }
		unsigned int nrelocs = obj->get_incremental_reloc_count(i);
		unsigned int next = 0;
		unsigned int reloc_offset = 0;
		if (nrelocs != 0)
		  {
		    // Only a damaged base leaves a relocated symbol
		    // outside the output's globals.
		    if (symtab_index < first_global
			|| symtab_index >= first_global + nglobals)
		      varn_fallback(_("%s: a relocated global symbol has no "
				      "place among the output's globals; "
				      "relink with --incremental-full"),
				    obj->name().c_str());
		    unsigned int& head = chain_heads[symtab_index
						     - first_global];
		    // Pushes this entry on the front of the symbol's chain. If two objects refer to one
		    // symbol from entries at 200 and 500, the first stores next 0 and the second next 200,
		    // and the head ends as 500. The walk thus goes from the last object back to the first.
		    // Entries without relocations stay out of the chain.
		    next = head;
		    head = p - oview;
		    // A byte offset into the relocations section, not an index: base 5 gives 120 for a
		    // 64-bit target.
		    reloc_offset = (obj->get_incremental_reloc_base(i)
				    * incr_reloc_size);
		  }
		store.put32(p, symtab_index);
		store.put32(p + 4, shndx);
		store.put32(p + 8, next);
		store.put32(p + 12, nrelocs);
		store.put32(p + 16, reloc_offset);
		p += global_sym_entry_size;
	      }

	    // The groups come after the symbols, so they are reached by stepping over both the section
	    // and the symbol entries.
	    for (unsigned int key : oe->groups())
	      {
		store.put32(p, inputs->string_offset(key));
		p += 4;
	      }
	  }
	  break;

	case INCREMENTAL_INPUT_ARCHIVE:
	  {
	    Incremental_archive_entry* ae = e->archive_entry();
	    store.put32(p, ae->members().size());
	    store.put32(p + 4, ae->unused_syms().size());
	    p += 8;
	    for (Incremental_object_entry* m : ae->members())
	      {
		// Refers to the member's input entry, not its info block. The offset was set while the
		// sizes were planned.
		store.put32(p, m->get_offset());
		p += 4;
	      }
	    for (unsigned int key : ae->unused_syms())
	      {
		store.put32(p, inputs->string_offset(key));
		p += 4;
	      }
	  }
	  break;

	case INCREMENTAL_INPUT_SHARED_LIBRARY:
	  {
	    Incremental_dynobj_entry* de = e->dynobj_entry();
	    Object* obj = de->object();
	    store.put32(p, inputs->string_offset(de->get_soname_key()));
	    store.put32(p + 4, dynobj_symbol_count(this->symtab_, obj));
	    p += 8;
	    for (Symbol* sym : *obj->get_global_symbols())
	      {
		if (sym == NULL)
		  continue;
		if (sym->is_forwarder())
		  sym = this->symtab_->resolve_forwards(sym);
		if (!sym->has_symtab_index() || sym->symtab_index() == -1U)
		  continue;
		// The tests run in order of precedence. Hidden and internal symbols count as definitions
		// without looking at their source; next comes a symbol this library defines, then one
		// copied from it into the output. 0 is left for the rest, such as a symbol defined by
		// another input.
		unsigned int flags = 0;
		if (sym->visibility() == elfcpp::STV_HIDDEN
		    || sym->visibility() == elfcpp::STV_INTERNAL)
		  flags = INCREMENTAL_SHLIB_SYM_DEF;
		else if (sym->source() == Symbol::FROM_OBJECT
			 && sym->object() == obj && sym->is_defined())
		  flags = INCREMENTAL_SHLIB_SYM_DEF;
		else if (sym->is_copied_from_dynobj()
			 && this->symtab_->get_copy_source(sym) == obj)
		  flags = INCREMENTAL_SHLIB_SYM_COPY;
		// The flags sit above the symbol index in the same word, so the index has to stay below
		// the shift.
		store.put32(p, (sym->symtab_index()
				  | (flags
				     << INCREMENTAL_SHLIB_SYM_FLAGS_SHIFT)));
		p += 4;
	      }
	  }
	  break;

	case INCREMENTAL_INPUT_SCRIPT:
	  {
	    Incremental_script_entry* se = e->script_entry();
	    store.put32(p, se->get_object_count());
	    p += 4;
	    for (unsigned int i = 0; i < se->get_object_count(); ++i)
	      {
		// The script precedes its inputs in the list, yet their offsets can be written now because
		// they were set before writing began.
		store.put32(p, se->get_object(i)->get_offset());
		p += 4;
	      }
	  }
	  break;

	default:
	  varn_unreachable();
	}
      if (((p - oview) & 7) != 0)
	{
	  store.put32(p, 0);
	  p += 4;
	}
    }
  varn_assert(p - oview == oview_size);
  of->write_output_view(off, oview_size, oview);

  // Chain heads.
  Output_section_data* st = inputs->symtab_section();
  // The heads can be stored only here, after the last object, since each new reference replaces
  // the head. Slot i belongs to the output symbol first_global + i.
  varn_assert(st->data_size() == 4 * static_cast<off_t>(nglobals));
  unsigned char* sview = of->get_output_view(st->offset(), st->data_size());
  for (unsigned int i = 0; i < nglobals; ++i)
    store.put32(sview + 4 * i, chain_heads[i]);
  of->write_output_view(st->offset(), st->data_size(), sview);

  // GOT and PLT owners.
  unsigned int got_count, plt_count;
  target_got_plt_counts<size, big_endian>(&got_count, &plt_count);
  Output_section_data* gp = inputs->got_plt_section();
  varn_assert(gp->data_size() == got_plt_size(got_count, plt_count));
  unsigned char* gview = of->get_output_view(gp->offset(), gp->data_size());
  // Clears the padding after the types and the descriptions of entries that get no owner below.
  memset(gview, 0, gp->data_size());
  W32::writeval(gview, got_count);
  W32::writeval(gview + 4, plt_count);
  unsigned char* types = gview + 8;
  // With 5 GOT entries the types start at 8, the descriptions at 16 and the PLT words at 56, in
  // line with got_plt_size.
  unsigned char* descs = types + ((got_count + 3) & ~3U);
  unsigned char* plt_descs = descs + 8 * got_count;
  // 0xff marks a GOT entry whose owner is not recorded. The entries found below overwrite it.
  memset(types, 0xff, got_count);
  unsigned int first_plt = 0, plt_size = 0;
  if (plt_count > 0)
    {
      Sized_target<size, big_endian>* target
	= parameters->sized_target<size, big_endian>();
      first_plt = target->first_plt_entry_offset();
      plt_size = target->plt_entry_size();
    }
  // Entries kept outside the GOT are not recorded.
  const Sized_target<size, big_endian>* gtarget
    = parameters->sized_target<size, big_endian>();
  // Turns a byte offset in the GOT into an entry number: offset 24 with 8-byte entries is entry 3.
  const unsigned int got_word = gtarget->got_entry_size();
  // Local GOT entries: the types the objects use, then each local
  // symbol's entry of each type.
  for (Incremental_input_entry* e : files)
    {
      if (e->type() != INCREMENTAL_INPUT_OBJECT
	  && e->type() != INCREMENTAL_INPUT_ARCHIVE_MEMBER)
	continue;
      Incremental_object_entry* oe = e->object_entry();
      varn_assert(oe != NULL && oe->object() != NULL);
      Relobj* obj = static_cast<Relobj*>(oe->object());
      // Collects the distinct GOT types this object uses for its locals, so that the loop below
      // asks about those types alone. An object without local GOT entries is passed over.
      struct Types : public Got_offset_list::Visitor
      {
	std::vector<unsigned int> types;
	void
	visit(unsigned int got_type, unsigned int)
	{
	  for (unsigned int t : this->types)
	    if (t == got_type)
	      return;
	  this->types.push_back(got_type);
	}
      } used;
      obj->for_all_local_got_entries(&used);
      if (used.types.empty())
	continue;
      const unsigned int nlocals = obj->local_symbol_count();
      for (unsigned int symndx = 0; symndx < nlocals; ++symndx)
	for (unsigned int t : used.types)
	  {
	    if (!obj->local_has_got_offset(symndx, t)
		|| !gtarget->is_got_type_in_got(t))
	      continue;
	    unsigned int i = obj->local_got_offset(symndx, t) / got_word;
	    // The type must leave the top bit free, which marks a local symbol. 0x7f is excluded as
	    // well, since with that bit it would become 0xff, the mark for no recorded owner.
	    varn_assert(i < got_count && t <= 0x7e);
	    // A local owner is given by the symbol's index within its object and the index of that
	    // input. Type 2 is stored as 0x82, while a global with the same type is stored as 0x02.
	    types[i] = t | 0x80;
	    W32::writeval(descs + 8 * i, symndx);
	    W32::writeval(descs + 8 * i + 4, e->get_file_index());
	  }
    }

  // The PLT numbers the entries resolved by IRELATIVE relocations from
  // the end of the ordinary ones, except in an update, whose PLT counts
  // every entry from its start.
  auto is_irelative = [](const Symbol* sym) {
    return (sym->type() == elfcpp::STT_GNU_IFUNC && !sym->is_from_dynobj()
	    && !sym->is_undefined() && !sym->is_preemptible()
	    && !parameters->incremental_update());
  };
  // The table may hold a symbol under more than one name (a default
  // version is also found without it): each is counted once.
  std::unordered_set<const Symbol*> counted;
  // The number of ordinary PLT entries, at which the IRELATIVE ones begin. The whole table has to
  // be counted before any PLT entry is numbered, hence a pass of its own.
  unsigned int ordinary_plt = 0;
  if (plt_count > 0)
    this->symtab_->for_all_symbols([&](Symbol* sym) {
      if (!sym->is_forwarder() && sym->has_plt_offset()
	  && !is_irelative(sym) && counted.insert(sym).second)
	++ordinary_plt;
    });

  // Records the global owners. A symbol met under a second name writes the same values to the same
  // places again, so no set of seen symbols is needed here.
  this->symtab_->for_all_symbols([&](Symbol* sym) {
    if (sym->is_forwarder())
      return;
    struct Visitor : public Got_offset_list::Visitor
    {
      unsigned char* types;
      unsigned char* descs;
      unsigned int got_count;
      unsigned int got_word;
      unsigned int symndx;
      const Sized_target<size, big_endian>* target;
      void
      visit(unsigned int got_type, unsigned int got_offset)
      {
	if (!target->is_got_type_in_got(got_type))
	  return;
	unsigned int i = got_offset / got_word;
	varn_assert(i < got_count && got_type <= 0x7e);
	types[i] = got_type;
	W32::writeval(descs + 8 * i, symndx);
	// A global is identified by its output symbol index alone, so the second word is 0 and the
	// clear top bit of the type tells it from a local.
	W32::writeval(descs + 8 * i + 4, 0);
      }
    } v;
    v.types = types;
    v.descs = descs;
    v.got_count = got_count;
    v.got_word = got_word;
    v.target = gtarget;
    v.symndx = sym->has_symtab_index() ? sym->symtab_index() : 0;
    const Got_offset_list* got = sym->got_offset_list();
    if (got != NULL && got->get_offset(-1U) == -1U)
      {
	bool any = false;
	// First finds out whether any of the symbol's entries lie in the GOT proper. The assertion
	// that the symbol has an output index must hold for those, but not for a symbol whose entries
	// are all kept elsewhere.
	struct Any : public Got_offset_list::Visitor
	{
	  bool* any;
	  const Sized_target<size, big_endian>* target;
	  void
	  visit(unsigned int got_type, unsigned int)
	  { *any |= target->is_got_type_in_got(got_type); }
	} a;
	a.any = &any;
	a.target = gtarget;
	got->for_all_got_offsets(&a);
	if (any)
	  {
	    varn_assert(v.symndx != 0);
	    got->for_all_got_offsets(&v);
	  }
      }
    if (sym->has_plt_offset())
      {
	varn_assert(plt_size != 0);
	// An IRELATIVE offset counts from the end of the ordinary entries, the others from the PLT
	// start including its header. With 4 ordinary entries of 16 bytes and a first entry at 16, an
	// IRELATIVE offset of 32 is entry 4 + 2 = 6, and an ordinary offset of 48 is entry 2.
	unsigned int j = (is_irelative(sym)
			  ? ordinary_plt + sym->plt_offset() / plt_size
			  : (sym->plt_offset() - first_plt) / plt_size);
	varn_assert(j < plt_count);
	// A symbol without an index in the output symbol table leaves its PLT entry recorded as 0.
	W32::writeval(plt_descs + 4 * j,
		      sym->has_symtab_index() ? sym->symtab_index() : 0);
      }
  });
  of->write_output_view(gp->offset(), gp->data_size(), gview);
}

// The string table of the record.

class Output_data_incremental_strtab : public Output_section_data
{
 public:
  Output_data_incremental_strtab(Incremental_inputs* inputs)
    : Output_section_data(1), inputs_(inputs)
  { }

 protected:
  void
  set_final_data_size()
  {
    // Closes the string table: an add_string after this fails its assertion. It must run before
    // the inputs section is written, since that turns keys into offsets.
    this->inputs_->finalize();
    this->set_data_size(this->inputs_->strtab_size());
  }

  // Asked just before it is placed, when every string is in.
  void
  update_data_size()
  { this->set_final_data_size(); }

  void
  do_write(Output_file* of)
  {
    unsigned char* p = of->get_output_view(this->offset(), this->data_size());
    this->inputs_->write_strtab(p);
    of->write_output_view(this->offset(), this->data_size(), p);
  }

 private:
  Incremental_inputs* inputs_;
};

// Makes the five pieces of section data, choosing the inputs writer for the target's word size and
// byte order. Three are plain spaces sized later by the inputs section; the string table sizes
// itself.
void
Incremental_inputs::create_data_sections(Symbol_table* symtab)
{
  const int size = parameters->target().get_size();
  const bool big = parameters->target().is_big_endian();
  if (size == 32 && !big)
    this->inputs_section_
      = new Output_section_incremental_inputs<32, false>(this, symtab);
  else if (size == 32 && big)
    this->inputs_section_
      = new Output_section_incremental_inputs<32, true>(this, symtab);
  else if (size == 64 && !big)
    this->inputs_section_
      = new Output_section_incremental_inputs<64, false>(this, symtab);
  else if (size == 64 && big)
    this->inputs_section_
      = new Output_section_incremental_inputs<64, true>(this, symtab);
  else
    varn_unreachable();
  this->symtab_section_ = new Output_data_space(4, "** incremental_symtab");
  this->relocs_section_ = new Output_data_space(size / 8,
						"** incremental_relocs");
  this->got_plt_section_ = new Output_data_space(4, "** incremental_got_plt");
  this->strtab_section_ = new Output_data_incremental_strtab(this);
}

// Creates the output sections that hold the record and attaches their data. It does nothing when
// there is no record, when the link is not incremental, or when the data sections exist already,
// so a repeated call adds no duplicates.
void
create_incremental_sections(Layout* layout, Symbol_table* symtab)
{
  Incremental_inputs* inputs = layout->incremental_inputs();
  if (inputs == NULL || inputs->inputs_section() != NULL
      || !parameters->incremental())
    return;
  inputs->create_data_sections(symtab);
  const int size = parameters->target().get_size();
  const unsigned int addr = size / 8;

  Output_section* in_os
    = layout->make_output_section(".gnu_incremental_inputs",
				  elfcpp::SHT_GNU_INCREMENTAL_INPUTS, 0,
				  ORDER_INVALID, false);
  in_os->add_output_section_data(inputs->inputs_section());
  Output_section* sym_os
    = layout->make_output_section(".gnu_incremental_symtab",
				  elfcpp::SHT_GNU_INCREMENTAL_SYMTAB, 0,
				  ORDER_INVALID, false);
  sym_os->add_output_section_data(inputs->symtab_section());
  sym_os->set_entsize(4);
  Output_section* rel_os
    = layout->make_output_section(".gnu_incremental_relocs",
				  elfcpp::SHT_GNU_INCREMENTAL_RELOCS, 0,
				  ORDER_INVALID, false);
  rel_os->add_output_section_data(inputs->relocs_section());
  rel_os->set_entsize(8 + 2 * addr);
  Output_section* gp_os
    = layout->make_output_section(".gnu_incremental_got_plt",
				  elfcpp::SHT_GNU_INCREMENTAL_GOT_PLT, 0,
				  ORDER_INVALID, false);
  gp_os->add_output_section_data(inputs->got_plt_section());
  Output_section* str_os
    = layout->make_output_section(".gnu_incremental_strtab",
				  elfcpp::SHT_STRTAB, 0, ORDER_INVALID, false);
  str_os->add_output_section_data(inputs->strtab_section());

  // The links form a path for a reader: the symbol, relocation and GOT/PLT sections lead to the
  // inputs section, and that leads to its string table.
  in_os->set_link_section(str_os);
  sym_os->set_link_section(in_os);
  rel_os->set_link_section(in_os);
  gp_os->set_link_section(in_os);
  in_os->set_after_input_sections();
  sym_os->set_after_input_sections();
  rel_os->set_after_input_sections();
  gp_os->set_after_input_sections();
}

// An unchanged input, recreated from the base's records.

template<int size, bool big_endian>
static Object*
make_incr_object(Incremental_binary* ibase, unsigned int n,
		 Incremental_input_type type,
		 const Incremental_binary::Input_reader* reader)
{
  // The cast is unchecked, so the base must have been opened with the same word size and byte
  // order as the current target, from which the template arguments are chosen.
  auto* base = static_cast<Sized_incremental_binary<size, big_endian>*>(
      ibase);
  const char* name = reader->filename();
  // A plain object and an archive member become the same kind of object here. A record without a
  // filename gives an empty name, as a std::string cannot be made from a null pointer.
  if (type == INCREMENTAL_INPUT_SHARED_LIBRARY)
    return new Sized_incr_dynobj<size, big_endian>(name != NULL ? name : "",
						   base, n);
  return new Sized_relobj_incr<size, big_endian>(name != NULL ? name : "",
						 base, n);
}

// Stands in for reading an unchanged input file again: the new object is backed by the base and
// the input's number n. Scripts and archives have no object of their own and must be handled by
// the caller.
Object*
make_sized_incremental_object(Incremental_binary* ibase, unsigned int n,
			      Incremental_input_type type,
			      const Incremental_binary::Input_reader* reader)
{
  if (type != INCREMENTAL_INPUT_OBJECT
      && type != INCREMENTAL_INPUT_ARCHIVE_MEMBER
      && type != INCREMENTAL_INPUT_SHARED_LIBRARY)
    varn_unreachable();
  if (is_debugging_enabled(DEBUG_INCREMENTAL))
    parameters->errors()->debug("Unchanged object: %s",
				reader->filename() != NULL
				? reader->filename() : "");
  const Target& target = parameters->target();
  if (target.get_size() == 32)
    return (target.is_big_endian()
	    ? make_incr_object<32, true>(ibase, n, type, reader)
	    : make_incr_object<32, false>(ibase, n, type, reader));
  return (target.is_big_endian()
	  ? make_incr_object<64, true>(ibase, n, type, reader)
	  : make_incr_object<64, false>(ibase, n, type, reader));
}

} // End namespace varn.
