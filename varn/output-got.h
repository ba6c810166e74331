// output-got.h -- the global offset table.

#ifndef VARN_OUTPUT_GOT_H
#define VARN_OUTPUT_GOT_H

#include <vector>

#include "elfcpp.h"
#include "output.h"

namespace varn
{

// Declares a global offset table whose contents stay symbolic until do_write. Callers describe a
// slot by global symbol, by object and local index, or by constant, and a private Got_entry holds
// that description. Offsets are recorded on the symbol or object, so the table has no lookup of
// its own. The add functions deal in byte offsets while the replace and reserve functions take
// entry indexes, with got_offset converting an index to an offset.
class Output_data_reloc_generic;
class Relobj;
class Symbol;

// SIZE is the width of an entry in bits, so SIZE / 8 is its length in bytes, 4 or 8.
template<int size, bool big_endian>
class Output_data_got : public Output_data_got_base
{
 public:
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Valtype;

  // Starts with no entries and an open data size, so the table grows with each addition.
  Output_data_got()
    : Output_data_got_base(size / 8), entries_(), free_list_()
  { }

  // An incremental update's GOT of DATA_SIZE bytes, all reserved.
  Output_data_got(off_t data_size);

  // Returns true if an entry was made, false if GSYM already had an offset for GOT_TYPE.
  bool
  add_global(Symbol* gsym, unsigned int got_type)
  { return this->add_global_entry(gsym, got_type, false); }

  bool
  add_global_plt(Symbol* gsym, unsigned int got_type)
  { return this->add_global_entry(gsym, got_type, true); }

  // Shares the flag of add_global_plt; write tells the two apart by looking at the symbol.
  bool
  add_global_tls(Symbol* gsym, unsigned int got_type)
  { return this->add_global_plt(gsym, got_type); }

  void
  add_global_with_rel(Symbol* gsym, unsigned int got_type,
		      Output_data_reloc_generic* rel_dyn,
		      unsigned int r_type);

  void
  add_global_pair_with_rel(Symbol* gsym, unsigned int got_type,
			   Output_data_reloc_generic* rel_dyn,
			   unsigned int r_type_1, unsigned int r_type_2);

  bool
  add_local(Relobj* object, unsigned int sym_index, unsigned int got_type)
  { return this->add_local_entry(object, sym_index, got_type, false); }

  bool
  add_local_plt(Relobj* object, unsigned int sym_index,
		unsigned int got_type)
  { return this->add_local_entry(object, sym_index, got_type, true); }

  bool
  add_local_tls(Relobj* object, unsigned int sym_index,
		unsigned int got_type)
  { return this->add_local_plt(object, sym_index, got_type); }

  void
  add_local_with_rel(Relobj* object, unsigned int sym_index,
		     unsigned int got_type,
		     Output_data_reloc_generic* rel_dyn,
		     unsigned int r_type);

  // SHNDX is the symbol's section index in OBJECT; the relocation is made against the output
  // section that it maps to.
  void
  add_local_pair_with_rel(Relobj* object, unsigned int sym_index,
			  unsigned int shndx, unsigned int got_type,
			  Output_data_reloc_generic* rel_dyn,
			  unsigned int r_type);

  void
  add_local_tls_pair(Relobj* object, unsigned int sym_index,
		     unsigned int got_type,
		     Output_data_reloc_generic* rel_dyn,
		     unsigned int r_type);

  // Constants are not looked up first: equal values get separate entries, and the returned byte
  // offset is the caller's only record of the slot.
  unsigned int
  add_constant(Valtype constant)
  { return this->add_got_entry(Got_entry(constant)); }

  unsigned int
  add_constant_pair(Valtype c1, Valtype c2)
  { return this->add_got_entry_pair(Got_entry(c1), Got_entry(c2)); }

  void
  replace_constant(unsigned int i, Valtype constant)
  { this->replace_got_entry(i, Got_entry(constant)); }

  void
  reserve_local(unsigned int i, Relobj* object, unsigned int sym_index,
		unsigned int got_type);

  // Keeps entry I for GSYM; its word is written anew like an entry of
  // add_global (add_global_plt when USE_PLT_OR_TLS).
  void
  reserve_global(unsigned int i, Symbol* gsym, unsigned int got_type,
		 bool use_plt_or_tls = false);

  unsigned int
  num_entries() const
  { return this->entries_.size(); }

  unsigned int
  got_offset(unsigned int i) const
  { return i * (size / 8); }

  // The table must not be empty, since the unsigned subtraction would wrap.
  unsigned int
  last_got_offset() const
  { return (this->entries_.size() - 1) * (size / 8); }

  void
  set_got_size();

 protected:
  void
  do_write(Output_file*);

  void
  do_print_to_mapfile(Mapfile*) const;

  void
  do_reserve_slot(unsigned int i);

 private:
  class Got_entry
  {
   public:
    Got_entry()
      : local_sym_index_(RESERVED_CODE), use_plt_or_tls_offset_(false)
    { this->u_.constant = 0; }

    Got_entry(Symbol* gsym, bool use_plt_or_tls_offset)
      : local_sym_index_(GSYM_CODE),
	use_plt_or_tls_offset_(use_plt_or_tls_offset)
    { this->u_.gsym = gsym; }

    Got_entry(Relobj* object, unsigned int local_sym_index,
	      bool use_plt_or_tls_offset);

    // Explicit, so that a plain integer does not silently become a constant entry.
    explicit Got_entry(Valtype constant)
      : local_sym_index_(CONSTANT_CODE), use_plt_or_tls_offset_(false)
    { this->u_.constant = constant; }

    void
    write(unsigned int got_indx, unsigned char* pov) const;

   private:
    // These tags take the place of a symbol index in local_sym_index_. They must fit in its 31
    // bits, and RESERVED_CODE must stay the lowest because it is the upper bound for real indexes.
    enum
    {
      GSYM_CODE = 0x7fffffff,
      CONSTANT_CODE = 0x7ffffffe,
      RESERVED_CODE = 0x7ffffffd
    };

    // local_sym_index_ tells which member is set: gsym for GSYM_CODE, constant for the other two
    // tags, object for a real index.
    union
    {
      Relobj* object;
      Symbol* gsym;
      Valtype constant;
    } u_;
    unsigned int local_sym_index_ : 31;
    unsigned int use_plt_or_tls_offset_ : 1;
  };

  typedef std::vector<Got_entry> Got_entries;

  bool
  add_global_entry(Symbol* gsym, unsigned int got_type, bool use_plt_or_tls);

  bool
  add_local_entry(Relobj* object, unsigned int sym_index,
		  unsigned int got_type, bool use_plt_or_tls);

  unsigned int
  add_got_entry(Got_entry got_entry);

  unsigned int
  add_got_entry_pair(Got_entry got_entry_1, Got_entry got_entry_2);

  void
  replace_got_entry(unsigned int i, Got_entry got_entry);

  Got_entries entries_;
  // Consulted only once the data size is fixed; it deals in byte ranges, not entry indexes.
  Free_list free_list_;
};

} // End namespace varn.

#endif // !defined(VARN_OUTPUT_GOT_H)
