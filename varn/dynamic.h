// dynamic.h -- the output's ".dynamic" data and its symbol versions.

#ifndef VARN_DYNAMIC_H
#define VARN_DYNAMIC_H

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "elfcpp.h"
#include "output.h"
#include "stringpool.h"

namespace varn
{

// Collects the tagged values that make up the dynamic section, and the version names that dynamic
// symbols define or need. An add call stores a Dynamic_entry that refers to its section or symbol
// by pointer, so addresses and sizes need not be known until the entries are written. On the
// version side, Versions owns Verdef and Verneed objects, and a Verneed owns the versions needed
// from one file. Both kinds of version share the base Version_base, which carries an index that
// reads -1U until set, so indexes have to be given out before anything that writes them.
class Dynobj;
class Symbol;
class Symbol_table;
class Version_script_info;

// The (tag, value) pairs of ".dynamic".

class Output_data_dynamic : public Output_section_data
{
 public:
  Output_data_dynamic(Stringpool* pool)
    : Output_section_data(Output_data::default_alignment()),
      entries_(), pool_(pool)
  { }

  void
  add_constant(elfcpp::DT tag, unsigned int val)
  { this->add_entry(Dynamic_entry(tag, val)); }

  void
  add_section_address(elfcpp::DT tag, const Output_data* od)
  { this->add_entry(Dynamic_entry(tag, od, false)); }

  // The offset shares a field with the entry's kind, so it must stay below DYNAMIC_STRING
  // (0xfffffffc). An offset of 0 gives the same entry as add_section_address.
  void
  add_section_plus_offset(elfcpp::DT tag, const Output_data* od,
			  unsigned int offset)
  { this->add_entry(Dynamic_entry(tag, od, offset)); }

  void
  add_section_size(elfcpp::DT tag, const Output_data* od)
  { this->add_entry(Dynamic_entry(tag, od, true)); }

  void
  add_section_size(elfcpp::DT tag, const Output_data* od,
		   const Output_data* od2)
  { this->add_entry(Dynamic_entry(tag, od, od2)); }

  void
  add_symbol(elfcpp::DT tag, const Symbol* sym)
  { this->add_entry(Dynamic_entry(tag, sym)); }

  // The entry keeps the pointer that the pool returns, not STR itself.
  void
  add_string(elfcpp::DT tag, const char* str)
  { this->add_entry(Dynamic_entry(tag, this->pool_->add(str, true, NULL))); }

  void
  add_string(elfcpp::DT tag, const std::string& str)
  { this->add_string(tag, str.c_str()); }

  // Closes the list with the spare and terminating null entries.
  void
  set_final_data_size();

 protected:
  void
  do_write(Output_file*);

  void
  do_print_to_mapfile(Mapfile* mapfile) const;

  void
  do_adjust_output_section(Output_section* os);

 private:
  // These values are stored in Dynamic_entry::offset_. A value that is none of the four large ones
  // is a byte offset from a section's address, so 0 is the plain address and 0x10 means 16 bytes
  // past it.
  enum Classification
  {
    DYNAMIC_SECTION_ADDRESS = 0,
    DYNAMIC_NUMBER = -1U,
    DYNAMIC_SECTION_SIZE = -2U,
    DYNAMIC_SYMBOL = -3U,
    DYNAMIC_STRING = -4U
  };

  // One tag with a value that is still symbolic. The constructor chosen fixes both the live member
  // of u_ and offset_, and the two must agree.
  class Dynamic_entry
  {
   public:
    Dynamic_entry(elfcpp::DT tag, unsigned int val)
      : od2(NULL), tag_(tag), offset_(DYNAMIC_NUMBER)
    { this->u_.val = val; }

    Dynamic_entry(elfcpp::DT tag, const Output_data* od, bool section_size)
      : od2(NULL), tag_(tag),
	offset_(section_size ? DYNAMIC_SECTION_SIZE : DYNAMIC_SECTION_ADDRESS)
    { this->u_.od = od; }

    Dynamic_entry(elfcpp::DT tag, const Output_data* od, unsigned int offset)
      : od2(NULL), tag_(tag), offset_(offset)
    { this->u_.od = od; }

    // The one constructor that sets od2; its kind is the same as for the size of a single section.
    Dynamic_entry(elfcpp::DT tag, const Output_data* od,
		  const Output_data* od2_arg)
      : od2(od2_arg), tag_(tag), offset_(DYNAMIC_SECTION_SIZE)
    { this->u_.od = od; }

    Dynamic_entry(elfcpp::DT tag, const Symbol* sym)
      : od2(NULL), tag_(tag), offset_(DYNAMIC_SYMBOL)
    { this->u_.sym = sym; }

    Dynamic_entry(elfcpp::DT tag, const char* str)
      : od2(NULL), tag_(tag), offset_(DYNAMIC_STRING)
    { this->u_.str = str; }

    elfcpp::DT
    tag() const
    { return this->tag_; }

    template<int size, bool big_endian>
    void
    write(unsigned char* pov, const Stringpool*) const;

   private:
    // offset_ tells which member is live: val for DYNAMIC_NUMBER, sym for DYNAMIC_SYMBOL, str for
    // DYNAMIC_STRING, and od in the other cases.
    union
    {
      unsigned int val;
      const Output_data* od;
      const Symbol* sym;
      const char* str;
    } u_;
    // NULL unless the entry is a size that involves two sections.
    const Output_data* od2;
    elfcpp::DT tag_;
    unsigned int offset_;
  };

  // Appends, so the entries keep the order of the add calls.
  void
  add_entry(const Dynamic_entry& entry)
  { this->entries_.push_back(entry); }

  template<int size, bool big_endian>
  void
  sized_write(Output_file* of);

  std::vector<Dynamic_entry> entries_;
  // The spare slots after the terminator: zeros, not held as entries.
  uint64_t spare_tags_ = 0;
  // Not owned; add_string puts its strings here.
  Stringpool* pool_;
};

// A version the output defines or needs.

class Version_base
{
 public:
  // -1U marks a version that has no index yet.
  Version_base()
    : index_(-1U)
  { }

  // Virtual because versions are handled through Version_base pointers.
  virtual
  ~Version_base()
  { }

  unsigned int
  index() const;

  void
  set_index(unsigned int index);

  virtual void
  clear_weak() = 0;

 private:
  unsigned int index_;
};

// A version the output defines. The name is held by pointer and must outlive the object, while the
// dependency names are copied into strings.
class Verdef : public Version_base
{
 public:
  typedef std::vector<std::string> Deps;

  Verdef(const char* name, const Deps& deps, bool is_base, bool is_weak,
	 bool is_info, bool is_symbol_created)
    : name_(name), deps_(deps), is_base_(is_base), is_weak_(is_weak),
      is_info_(is_info), is_symbol_created_(is_symbol_created)
  { }

  const char*
  name() const
  { return this->name_; }

  unsigned int
  count_dependencies() const
  { return this->deps_.size(); }

  void
  add_dependency(const char* name)
  { this->deps_.push_back(name); }

  bool
  is_weak() const
  { return this->is_weak_; }

  bool
  is_info() const
  { return this->is_info_; }

  bool
  is_symbol_created() const
  { return this->is_symbol_created_; }

  void
  clear_weak()
  { this->is_weak_ = false; }

  template<int size, bool big_endian>
  unsigned char*
  write(const Stringpool*, bool is_last, unsigned char*) const;

 private:
  const char* name_;
  Deps deps_;
  bool is_base_;
  bool is_weak_;
  bool is_info_;
  bool is_symbol_created_;
};

// One version needed from a library; like Verdef it keeps only a pointer to its name.
class Verneed_version : public Version_base
{
 public:
  Verneed_version(const char* version)
    : version_(version)
  { }

  const char*
  version() const
  { return this->version_; }

  void
  clear_weak();

 private:
  const char* version_;
};

// The versions needed from one library, grouped under its file name.
class Verneed
{
 public:
  Verneed(const char* filename)
    : filename_(filename), need_versions_()
  { }

  const char*
  filename() const
  { return this->filename_; }

  unsigned int
  count_versions() const
  { return this->need_versions_.size(); }

  Verneed_version*
  add_name(const char* name);

  unsigned int
  finalize(unsigned int index);

  template<int size, bool big_endian>
  unsigned char*
  write(const Stringpool*, bool is_last, unsigned char*) const;

 private:
  // Held by pointer so that a Verneed_version handed out by add_name keeps its address when the
  // vector grows.
  typedef std::vector<std::unique_ptr<Verneed_version> > Need_versions;

  const char* filename_;
  Need_versions need_versions_;
};

// The versions of the output's dynamic symbols.

class Versions
{
 public:
  Versions(const Version_script_info&, Stringpool*);

  ~Versions();

  void
  record_version(const Symbol_table* symtab, Stringpool*, const Symbol* sym);

  unsigned int
  finalize(Symbol_table* symtab, unsigned int dynsym_index,
	   std::vector<Symbol*>* syms);

  bool
  any_defs() const
  { return !this->defs_.empty(); }

  bool
  any_needs() const
  { return !this->needs_.empty(); }

  const Version_script_info&
  version_script() const
  { return this->version_script_; }

  template<int size, bool big_endian>
  void
  symbol_section_contents(const Symbol_table*, const Stringpool*,
			  unsigned int local_symcount,
			  const std::vector<Symbol*>& syms,
			  unsigned char** pp, unsigned int* psize) const;

  template<int size, bool big_endian>
  void
  def_section_contents(const Stringpool*, unsigned char** pp,
		       unsigned int* psize, unsigned int* pentries) const;

  template<int size, bool big_endian>
  void
  need_section_contents(const Stringpool*, unsigned char** pp,
			unsigned int* psize, unsigned int* pentries) const;

 private:
  // A pair of string-pool keys, so versions are compared by number and not by text.
  typedef std::pair<Stringpool::Key, Stringpool::Key> Key;

  struct Version_table_hash
  {
    // The sum ignores order, so (1, 2) and (2, 1) hash alike; Version_table_eq tells them apart.
    size_t
    operator()(const Key& k) const
    { return k.first + k.second; }
  };

  struct Version_table_eq
  {
    bool
    operator()(const Key& a, const Key& b) const
    { return a.first == b.first && a.second == b.second; }
  };

  // The mapped pointers are plain, so erasing an entry frees nothing. Being of the base type, they
  // can refer to a Verdef or a Verneed_version.
  typedef std::unordered_map<Key, Version_base*, Version_table_hash,
			     Version_table_eq> Version_table;

  void
  define_base_version(Stringpool*);

  void
  add_def(Stringpool*, const Symbol* sym, const char* version,
	  Stringpool::Key);

  void
  add_need(Stringpool*, const char* filename, const char* name,
	   Stringpool::Key);

  Dynobj*
  get_dynobj_for_sym(const Symbol_table*, const Symbol* sym) const;

  unsigned int
  version_index(const Symbol_table*, const Stringpool*,
		const Symbol* sym) const;

  std::vector<std::unique_ptr<Verdef> > defs_;
  std::vector<std::unique_ptr<Verneed> > needs_;
  Version_table version_table_;
  bool is_finalized_;
  // A reference, so the script information must outlive this object.
  const Version_script_info& version_script_;
  bool needs_base_version_;
};

} // End namespace varn.

#endif // !defined(VARN_DYNAMIC_H)
