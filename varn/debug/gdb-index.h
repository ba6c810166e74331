// gdb-index.h -- the .gdb_index section: compilation and type units,
// their address ranges and a hash table of the names they define.

#ifndef VARN_GDB_INDEX_H
#define VARN_GDB_INDEX_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "output.h"
#include "stringpool.h"

namespace varn
{

template<int size, bool big_endian>
class Sized_relobj;

class Relobj;
class Dwarf_range_list;
class Dwarf_pubnames_table;
class Gdb_index_info_reader;

class Gdb_index : public Output_section_data
{
 public:
  Gdb_index(Output_section* gdb_index_section);

  ~Gdb_index();

  // Reads the units of one ".debug_info" (or, for type units,
  // ".debug_types") section of OBJECT.
  template<int size, bool big_endian>
  void
  scan_debug_info(bool is_type_unit, Sized_relobj<size, big_endian>* object,
		  const unsigned char* symbols, off_t symbols_size,
		  unsigned int shndx, unsigned int reloc_shndx,
		  unsigned int reloc_type)
  {
    this->scan_debug_info_section(is_type_unit, object, symbols, symbols_size,
				  shndx, reloc_shndx, reloc_type);
  }

  void
  scan_debug_info_section(bool is_type_unit, Relobj* object,
			  const unsigned char* symbols, off_t symbols_size,
			  unsigned int shndx, unsigned int reloc_shndx,
			  unsigned int reloc_type);

  void
  add_comp_unit(off_t cu_offset, off_t cu_length)
  { this->comp_units_.push_back(Comp_unit(cu_offset, cu_length)); }

  void
  add_type_unit(off_t tu_offset, off_t type_offset, uint64_t signature)
  {
    this->type_units_.push_back(Type_unit(tu_offset, type_offset,
					  signature));
  }

  // Records RANGES (taken over) of unit CU_INDEX of OBJECT.
  void
  add_address_range_list(Relobj* object, int cu_index,
			 Dwarf_range_list* ranges);

  // What a unit's entry in a name's CU vector says of the name: its
  // kind (bits 28 to 30 of the entry) and whether it is local to the
  // unit (bit 31). KIND_NONE: the debug information does not say.
  enum Symbol_kind
  {
    KIND_NONE = 0,
    KIND_TYPE = 1,
    KIND_VARIABLE = 2,
    KIND_FUNCTION = 3,
    KIND_OTHER = 4
  };

  static unsigned int
  symbol_attributes(Symbol_kind kind, bool is_static)
  { return kind | (is_static ? 8 : 0); }

  // Adds SYM_NAME for unit CU_INDEX with ATTRIBUTES (symbol_attributes).
  void
  add_symbol(int cu_index, const char* sym_name, unsigned int attributes = 0);

  // The offset of the pubnames (pubtypes) set of the unit at CU_OFFSET,
  // or -1.
  off_t
  find_pubname_offset(off_t cu_offset);

  off_t
  find_pubtype_offset(off_t cu_offset);

  bool
  pubnames_read(const Relobj* object, off_t offset)
  {
    return (this->pubnames_object_ == object
	    && this->stmt_list_offset_ == offset);
  }

  void
  set_pubnames_read(const Relobj* object, off_t offset)
  {
    this->pubnames_object_ = object;
    this->stmt_list_offset_ = offset;
  }

  Dwarf_pubnames_table*
  pubnames_table()
  { return this->pubnames_table_; }

  Dwarf_pubnames_table*
  pubtypes_table()
  { return this->pubtypes_table_; }

  size_t
  comp_unit_count() const
  { return this->comp_units_.size(); }

  // Whether every unit of the scanned sections could be read and given
  // an index: an index that leaves units out would hide their debug
  // information.
  bool
  is_complete() const
  {
    return (this->is_complete_
	    && (this->comp_units_.size() + this->type_units_.size()
		<= max_units));
  }

  void
  set_gdb_index_section(Output_section* os)
  { this->gdb_index_section_ = os; }

  size_t
  type_unit_count() const
  { return this->type_units_.size(); }

  // The slots of the symbol hash table (for tests).
  size_t
  symtab_capacity() const
  { return this->gdb_symtab_.capacity(); }

  // The index's hash of NAME.
  static uint32_t
  hash_name(const char* name);

  // The four unit counters on standard error, under --gdb-index.
  static void
  print_stats();

  // Sizes the section now (also for tests).
  void
  set_final_data_size();

 protected:
  void
  do_write(Output_file*);

  void
  do_print_to_mapfile(Mapfile*) const;

 public:
  // The section contents after sizing (also for tests).
  void
  write_to_buffer(unsigned char* oview);

 private:
  // The section's format version.
  static const uint32_t version = 7;

  // Unit indexes have 24 bits in CU vector entries.
  static const size_t max_units = 1U << 24;

  struct Comp_unit
  {
    Comp_unit(off_t off, off_t len)
      : cu_offset(off), cu_length(len)
    { }
    uint64_t cu_offset;
    uint64_t cu_length;
  };

  struct Type_unit
  {
    Type_unit(off_t off, off_t toff, uint64_t sig)
      : tu_offset(off), type_offset(toff), type_signature(sig)
    { }
    uint64_t tu_offset;
    uint64_t type_offset;
    uint64_t type_signature;
  };

  struct Per_cu_range_list
  {
    Relobj* object;
    int cu_index;
    Dwarf_range_list* ranges;
  };

  struct Gdb_symbol
  {
    Stringpool::Key name_key;
    uint32_t hashval;
    uint32_t cu_vector_index;
  };

  // The open-addressed table of symbols; it owns them.
  class Gdb_hashtab
  {
   public:
    Gdb_hashtab()
      : size_(0), capacity_(0), hashtab_()
    { }

    ~Gdb_hashtab();

    // SYMBOL, or the equal symbol already there (SYMBOL is then not
    // taken).
    Gdb_symbol*
    add(Gdb_symbol* symbol);

    size_t
    size() const
    { return this->size_; }

    size_t
    capacity() const
    { return this->capacity_; }

    Gdb_symbol*
    operator[](size_t i) const
    { return this->hashtab_[i]; }

   private:
    static const size_t initial_size = 1024;

    Gdb_symbol**
    find(const Gdb_symbol* symbol);

    void
    expand();

    size_t size_;
    size_t capacity_;
    std::vector<Gdb_symbol*> hashtab_;
  };

  // One entry of a CU vector: a unit index (type units negative, as
  // recorded) and the name's attributes in that unit.
  struct Cu_entry
  {
    int cu_index;
    unsigned int attributes;
  };

  typedef std::vector<Cu_entry> Cu_vector;
  typedef std::unordered_map<off_t, off_t> Pubname_offset_map;

  void
  map_pubtable_to_dies(bool is_pubtypes, Gdb_index_info_reader* dwinfo,
		       Relobj* object, const unsigned char* symbols,
		       off_t symbols_size);

  // A unit index as written: type units follow the compilation units.
  uint32_t
  written_index(int cu_index) const
  {
    if (cu_index >= 0)
      return cu_index;
    return this->comp_units_.size() + (-cu_index - 1);
  }

  // A CU vector entry as written: the unit index in bits 0 to 23, the
  // attributes above bit 27.
  uint32_t
  written_entry(const Cu_entry& entry) const
  { return this->written_index(entry.cu_index) | (entry.attributes << 28); }

  Pubname_offset_map cu_pubname_map_;
  Pubname_offset_map cu_pubtype_map_;
  Dwarf_pubnames_table* pubnames_table_;
  Dwarf_pubnames_table* pubtypes_table_;
  Output_section* gdb_index_section_;
  std::vector<Comp_unit> comp_units_;
  std::vector<Type_unit> type_units_;
  std::vector<Per_cu_range_list> ranges_;
  Gdb_hashtab gdb_symtab_;
  std::vector<Cu_vector*> cu_vector_list_;
  std::vector<off_t> cu_vector_offsets_;
  Stringpool stringpool_;
  off_t tu_offset_;
  off_t addr_offset_;
  off_t symtab_offset_;
  off_t cu_pool_offset_;
  off_t stringpool_offset_;
  const Relobj* pubnames_object_;
  off_t stmt_list_offset_;
  bool is_complete_;
};

} // End namespace varn.

#endif // !defined(VARN_GDB_INDEX_H)
