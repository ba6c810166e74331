// output-got.cc -- the global offset table.

#include "varn.h"

#include "errors.h"
#include "mapfile.h"
#include "object.h"
#include "output-got.h"
#include "output-reloc.h"
#include "parameters.h"
#include "symtab.h"
#include "target.h"

namespace varn
{

// Builds the global offset table as a list of deferred entries and turns them into target words
// only when the output is written. The add functions first ask the symbol or object whether it
// already has an offset for the GOT type, then store an entry and record its byte offset; some
// also queue dynamic relocations against the new words. While the data size is open the list grows
// at its end, and once it is fixed, slots come from a free list instead. Slots that must be kept
// therefore have to be reserved before new entries are added.
template<int size, bool big_endian>
Output_data_got<size, big_endian>::Got_entry::Got_entry(
    Relobj* object, unsigned int local_sym_index, bool use_plt_or_tls_offset)
  : local_sym_index_(local_sym_index),
    use_plt_or_tls_offset_(use_plt_or_tls_offset)
{
  // The three highest 31-bit values are tags for global, constant and reserved entries. An index
  // of 0x7ffffffd or above would make write take a local entry for one of those.
  varn_assert(local_sym_index < RESERVED_CODE);
  this->u_.object = object;
}

// Symbol values, PLT addresses and TLS offsets are looked up here rather than when the entry is
// added, so an entry can be made before its symbol's final address is known.
template<int size, bool big_endian>
void
Output_data_got<size, big_endian>::Got_entry::write(
    unsigned int got_indx, unsigned char* pov) const
{
  Valtype val = 0;

  switch (this->local_sym_index_)
    {
    case GSYM_CODE:
      {
	Symbol* gsym = this->u_.gsym;
	// One flag serves PLT and TLS entries alike. A PLT offset wins if the symbol has one;
	// otherwise the symbol's value is used, with the TLS offset added only for an STT_TLS symbol.
	if (this->use_plt_or_tls_offset_ && gsym->has_plt_offset())
	  val = parameters->target().plt_address_for_global(gsym);
	else
	  {
	    uint64_t value;
	    // The cast follows the size of the target, not this template's size argument.
	    switch (parameters->size_and_endianness())
	      {
	      case Parameters::TARGET_32_LITTLE:
	      case Parameters::TARGET_32_BIG:
		value = static_cast<Sized_symbol<32>*>(gsym)->value();
		break;
	      case Parameters::TARGET_64_LITTLE:
	      case Parameters::TARGET_64_BIG:
		value = static_cast<Sized_symbol<64>*>(gsym)->value();
		break;
	      default:
		varn_unreachable();
	      }
	    if (this->use_plt_or_tls_offset_
		&& gsym->type() == elfcpp::STT_TLS)
	      value += parameters->target().tls_offset_for_global(gsym,
								  got_indx);
	    // A 32-bit word accepts a value whose upper half is zero or one that is a sign-extended
	    // negative. For example, -8 is 0xfffffffffffffff8; shifted right by 31 it gives
	    // 0x1ffffffff, passes, and is stored as 0xfffffff8. 0x100000000 fails both tests.
	    varn_assert(size == 64 || (value >> 32) == 0
			|| (value >> 31) == 0x1ffffffffULL);
	    val = static_cast<Valtype>(value);
	  }
      }
      break;

    case CONSTANT_CODE:
      val = this->u_.constant;
      break;

    case RESERVED_CODE:
      // An incremental update keeps the previous output's word.
      if (parameters->incremental_update())
	return;
      // In other links this is the zero set by the default constructor.
      val = this->u_.constant;
      break;

    // Every other value is a local symbol index. There is no test for a PLT offset here, so the
    // flag may be set on a non-TLS local only if the target can give it a PLT address.
    default:
      {
	const Relobj* object = this->u_.object;
	const unsigned int lsi = this->local_sym_index_;
	bool is_tls = object->local_is_tls(lsi);
	if (this->use_plt_or_tls_offset_ && !is_tls)
	  val = parameters->target().plt_address_for_local(object, lsi);
	else
	  {
	    uint64_t lval = object->local_symbol_value(lsi, 0);
	    if (this->use_plt_or_tls_offset_ && is_tls)
	      lval += parameters->target().tls_offset_for_local(object, lsi,
								got_indx);
	    varn_assert(size == 64 || (lval >> 32) == 0
			|| (lval >> 31) == 0x1ffffffffULL);
	    val = static_cast<Valtype>(lval);
	  }
      }
      break;
    }

  elfcpp::Swap<size, big_endian>::writeval(pov, val);
}

// Makes DATA_SIZE / (size / 8) default entries: 64 bytes of 64-bit words give 8. DATA_SIZE must be
// a whole number of words, or the length check in do_write fails.
template<int size, bool big_endian>
Output_data_got<size, big_endian>::Output_data_got(off_t data_size)
  : Output_data_got_base(data_size, size / 8),
    entries_(data_size / (size / 8)), free_list_()
{
  // A fixed size is what switches add_got_entry and add_got_entry_pair from appending to
  // allocating.
  this->fix_data_size();
  this->free_list_.init(data_size, false);
}

// The symbol and GOT_TYPE alone identify an entry. A second request returns false and keeps the
// first entry even if USE_PLT_OR_TLS differs, so the two kinds need different GOT types.
template<int size, bool big_endian>
bool
Output_data_got<size, big_endian>::add_global_entry(Symbol* gsym,
						    unsigned int got_type,
						    bool use_plt_or_tls)
{
  if (gsym->has_got_offset(got_type))
    return false;
  unsigned int got_offset = this->add_got_entry(Got_entry(gsym,
							  use_plt_or_tls));
  gsym->set_got_offset(got_type, got_offset);
  return true;
}

template<int size, bool big_endian>
void
Output_data_got<size, big_endian>::add_global_with_rel(
    Symbol* gsym, unsigned int got_type, Output_data_reloc_generic* rel_dyn,
    unsigned int r_type)
{
  if (gsym->has_got_offset(got_type))
    return;
  // The entry names no symbol, because the dynamic relocation queued below supplies the value at
  // run time.
  unsigned int got_offset = this->add_got_entry(Got_entry());
  gsym->set_got_offset(got_type, got_offset);
  rel_dyn->add_global_generic(gsym, r_type, this, got_offset, 0);
}

template<int size, bool big_endian>
void
Output_data_got<size, big_endian>::add_global_pair_with_rel(
    Symbol* gsym, unsigned int got_type, Output_data_reloc_generic* rel_dyn,
    unsigned int r_type_1, unsigned int r_type_2)
{
  if (gsym->has_got_offset(got_type))
    return;
  // Only the offset of the first word is recorded; the second is found by adding size / 8.
  unsigned int got_offset = this->add_got_entry_pair(Got_entry(),
						     Got_entry());
  gsym->set_got_offset(got_type, got_offset);
  rel_dyn->add_global_generic(gsym, r_type_1, this, got_offset, 0);
  // A zero R_TYPE_2 means that the second word gets no relocation. With 64-bit words and a pair at
  // offset 16, the second relocation applies at 24.
  if (r_type_2 != 0)
    rel_dyn->add_global_generic(gsym, r_type_2, this,
				got_offset + size / 8, 0);
}

template<int size, bool big_endian>
bool
Output_data_got<size, big_endian>::add_local_entry(Relobj* object,
						   unsigned int sym_index,
						   unsigned int got_type,
						   bool use_plt_or_tls)
{
  if (object->local_has_got_offset(sym_index, got_type))
    return false;
  unsigned int got_offset = this->add_got_entry(Got_entry(object, sym_index,
							  use_plt_or_tls));
  object->set_local_got_offset(sym_index, got_type, got_offset);
  return true;
}

// The offset is recorded on the object, since a local symbol index has meaning only within its own
// object.
template<int size, bool big_endian>
void
Output_data_got<size, big_endian>::add_local_with_rel(
    Relobj* object, unsigned int sym_index, unsigned int got_type,
    Output_data_reloc_generic* rel_dyn, unsigned int r_type)
{
  if (object->local_has_got_offset(sym_index, got_type))
    return;
  unsigned int got_offset = this->add_got_entry(Got_entry());
  object->set_local_got_offset(sym_index, got_type, got_offset);
  rel_dyn->add_local_generic(object, sym_index, r_type, this, got_offset, 0);
}

template<int size, bool big_endian>
void
Output_data_got<size, big_endian>::add_local_pair_with_rel(
    Relobj* object, unsigned int sym_index, unsigned int shndx,
    unsigned int got_type, Output_data_reloc_generic* rel_dyn,
    unsigned int r_type)
{
  if (object->local_has_got_offset(sym_index, got_type))
    return;
  // The second word is the symbol's plain value, fixed at link time: the false flag keeps write
  // from adding a TLS offset. Only the first word is left to a relocation.
  unsigned int got_offset =
    this->add_got_entry_pair(Got_entry(),
			     Got_entry(object, sym_index, false));
  object->set_local_got_offset(sym_index, got_type, got_offset);
  // A damaged object: the symbol's section (none, for symbol 0) is not
  // in the output. The error fails the link before anything is written.
  Output_section* os = (shndx < object->shnum()
			? object->output_section(shndx)
			: NULL);
  // The pair and its offset are already recorded, so a repeated request returns at the top and
  // does not report the same symbol again.
  if (os == NULL)
    {
      object->error(_("thread-local relocation refers to local symbol %u, "
		      "whose section %u is not in the output"),
		    sym_index, shndx);
      return;
    }
  rel_dyn->add_output_section_generic(os, r_type, this, got_offset, 0);
}

template<int size, bool big_endian>
void
Output_data_got<size, big_endian>::add_local_tls_pair(
    Relobj* object, unsigned int sym_index, unsigned int got_type,
    Output_data_reloc_generic* rel_dyn, unsigned int r_type)
{
  if (object->local_has_got_offset(sym_index, got_type))
    return;
  // The true flag makes write add the TLS offset to a TLS symbol's value in the second word.
  unsigned int got_offset =
    this->add_got_entry_pair(Got_entry(),
			     Got_entry(object, sym_index, true));
  object->set_local_got_offset(sym_index, got_type, got_offset);
  // Symbol index 0 is the ELF null symbol, so the relocation for the first word names no
  // particular symbol.
  rel_dyn->add_local_generic(object, 0, r_type, this, got_offset, 0);
}

// The entry itself is not changed. It stays reserved, as the constructor left it, so an
// incremental update keeps the word already in the output.
template<int size, bool big_endian>
void
Output_data_got<size, big_endian>::reserve_local(unsigned int i,
						 Relobj* object,
						 unsigned int sym_index,
						 unsigned int got_type)
{
  this->reserve_slot(i);
  object->set_local_got_offset(sym_index, got_type, this->got_offset(i));
}

template<int size, bool big_endian>
void
Output_data_got<size, big_endian>::reserve_global(unsigned int i,
						  Symbol* gsym,
						  unsigned int got_type,
						  bool use_plt_or_tls)
{
  this->reserve_slot(i);
  varn_assert(i < this->entries_.size());
  this->entries_[i] = Got_entry(gsym, use_plt_or_tls);
  gsym->set_got_offset(got_type, this->got_offset(i));
}

template<int size, bool big_endian>
void
Output_data_got<size, big_endian>::do_reserve_slot(unsigned int i)
{
  // The range is in bytes and excludes its end: entry 3 of a 64-bit table covers 24 up to 32.
  this->free_list_.remove(i * (size / 8), (i + 1) * (size / 8));
}

// Has to follow every append, so that the data size agrees with the number of words do_write
// produces.
template<int size, bool big_endian>
void
Output_data_got<size, big_endian>::set_got_size()
{
  varn_assert(!this->is_data_size_fixed());
  this->set_current_data_size(this->entries_.size() * (size / 8));
}

// Returns a byte offset, not an index, in both modes.
template<int size, bool big_endian>
unsigned int
Output_data_got<size, big_endian>::add_got_entry(Got_entry got_entry)
{
  if (!this->is_data_size_fixed())
    {
      this->entries_.push_back(got_entry);
      this->set_got_size();
      return this->last_got_offset();
    }

  off_t got_offset = this->free_list_.allocate(size / 8, size / 8, 0);
  if (got_offset == -1)
    varn_fallback(_("out of patch space (GOT);"
		    " relink with --incremental-full"));
  unsigned int got_index = got_offset / (size / 8);
  varn_assert(got_index < this->entries_.size());
  this->entries_[got_index] = got_entry;
  return static_cast<unsigned int>(got_offset);
}

template<int size, bool big_endian>
unsigned int
Output_data_got<size, big_endian>::add_got_entry_pair(Got_entry got_entry_1,
						      Got_entry got_entry_2)
{
  if (!this->is_data_size_fixed())
    {
      this->entries_.push_back(got_entry_1);
      // Taken between the two appends, so it is the index of the first entry. With 5 entries
      // present it is 5, which gives offset 40 for 64-bit words.
      unsigned int got_offset = this->entries_.size() - 1;
      this->entries_.push_back(got_entry_2);
      this->set_got_size();
      return got_offset * (size / 8);
    }

  // Both words are requested as one block, since two separate allocations might not be adjacent.
  off_t got_offset = this->free_list_.allocate(2 * (size / 8), size / 8, 0);
  if (got_offset == -1)
    varn_fallback(_("out of patch space (GOT);"
		    " relink with --incremental-full"));
  unsigned int got_index = got_offset / (size / 8);
  varn_assert(got_index + 1 < this->entries_.size());
  this->entries_[got_index] = got_entry_1;
  this->entries_[got_index + 1] = got_entry_2;
  return static_cast<unsigned int>(got_offset);
}

template<int size, bool big_endian>
void
Output_data_got<size, big_endian>::replace_got_entry(unsigned int i,
						     Got_entry got_entry)
{
  varn_assert(i < this->entries_.size());
  this->entries_[i] = got_entry;
}

template<int size, bool big_endian>
void
Output_data_got<size, big_endian>::do_write(Output_file* of)
{
  const int add = size / 8;
  const off_t off = this->offset();
  const off_t oview_size = this->data_size();
  unsigned char* const oview = of->get_output_view(off, oview_size);

  unsigned char* pov = oview;
  for (unsigned int i = 0; i < this->entries_.size(); ++i)
    {
      this->entries_[i].write(i, pov);
      pov += add;
    }
  varn_assert(pov - oview == oview_size);

  of->write_output_view(off, oview_size, oview);
  // The entries are gone after this, so counts and last offsets must be read before writing.
  this->entries_.clear();
}

template<int size, bool big_endian>
void
Output_data_got<size, big_endian>::do_print_to_mapfile(
    Mapfile* mapfile) const
{
  mapfile->print_output_data(this, _("** GOT"));
}

// The member functions are defined in this source file, so these four instantiations are what
// other files can link against.
template class Output_data_got<32, false>;
template class Output_data_got<32, true>;
template class Output_data_got<64, false>;
template class Output_data_got<64, true>;

} // End namespace varn.
