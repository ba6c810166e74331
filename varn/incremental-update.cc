// What an incremental update carries over from its base.

#include "varn.h"

#include "elfcpp.h"
#include "incremental-reader.h"
#include "incremental.h"

namespace varn
{

// A record the update would use must name a global symbol of the base's
// .symtab, and a carried-over local or copied symbol a section that the
// update recreates; anything else cannot be carried over.

template<int size, bool big_endian>
bool
Sized_incremental_binary<size, big_endian>::check_carry_over() const
{
  typedef elfcpp::Elf_sizes<size> Sizes;
  // setup_readers has already moved the first global down to the symbol count less the number of
  // chain words, so this range also takes in globals that the output made local. With 100 symbols
  // and 40 words, 60 to 99 pass. An index of -1U fails for any count.
  const unsigned int first_global = this->main_symtab_first_global_;
  const unsigned int count = this->main_symtab_count_;
  auto is_global = [&](unsigned int symndx) {
    return symndx >= first_global && symndx < count;
  };
  auto sym = [&](unsigned int symndx) {
    return elfcpp::Sym<size, big_endian>(this->image_
					 + this->main_symtab_offset_
					 + symndx * Sizes::sym_size);
  };
  auto is_recreated = [&](unsigned int shndx) {
    // Section 0 stands for an undefined symbol, so a copied symbol left there is refused. The
    // upper bound keeps the header read inside the section table.
    if (shndx == 0 || shndx >= this->shnum_)
      return false;
    elfcpp::Shdr<size, big_endian> shdr(this->image_ + this->shoff_
					+ shndx * Sizes::shdr_size);
    return can_incremental_update(shdr.get_sh_type());
  };

  const unsigned int ninputs = this->inputs_reader_.input_file_count();
  for (unsigned int i = 0; i < ninputs; ++i)
    {
      const Entry_reader e = this->inputs_reader_.input_file(i);
      switch (e.type())
	{
	case INCREMENTAL_INPUT_OBJECT:
	case INCREMENTAL_INPUT_ARCHIVE_MEMBER:
	  {
	    for (unsigned int j = 0; j < e.get_global_symbol_count(); ++j)
	      if (!is_global(e.get_global_symbol_reader(j).output_symndx()))
		return false;
	    const uint64_t off = e.get_local_symbol_offset();
	    const uint64_t n = e.get_local_symbol_count();
	    // Without locals the recorded offset has no meaning and is left unchecked.
	    if (n == 0)
	      break;
	    // The offset is in bytes and must fall on a symbol other than the null one, with the whole
	    // run below the globals. With 24-byte symbols, offset 240 and 5 locals give indexes 10 to
	    // 14, so first_global must be at least 15.
	    if (off % Sizes::sym_size != 0
		|| off / Sizes::sym_size == 0
		|| off / Sizes::sym_size + n > first_global)
	      return false;
	    for (uint64_t k = 0; k < n; ++k)
	      {
		const unsigned int shndx
		  = sym(off / Sizes::sym_size + k).get_st_shndx();
		// The real section index would be in a separate table, which is not consulted here.
		if (shndx == elfcpp::SHN_XINDEX)
		  return false;
		// Undefined and reserved indexes, such as SHN_ABS, name no section that would have to be
		// recreated.
		if (shndx != elfcpp::SHN_UNDEF
		    && shndx < elfcpp::SHN_LORESERVE
		    && !is_recreated(shndx))
		  return false;
	      }
	  }
	  break;
	case INCREMENTAL_INPUT_SHARED_LIBRARY:
	  for (unsigned int j = 0; j < e.get_global_symbol_count(); ++j)
	    {
	      bool is_def;
	      bool is_copy;
	      unsigned int symndx = e.get_output_symbol_index(j, &is_def,
							      &is_copy);
	      if (!is_global(symndx))
		return false;
	      if (is_copy && !is_recreated(sym(symndx).get_st_shndx()))
		return false;
	    }
	  break;
	default:
	  break;
	}
    }

  const unsigned int ngot = this->got_plt_reader_.get_got_entry_count();
  for (unsigned int i = 0; i < ngot; ++i)
    {
      const unsigned int type = this->got_plt_reader_.get_got_type(i);
      // Entries whose low seven bits are all set are passed over before the 0x80 bit is looked at,
      // so neither an input nor a symbol is checked for them.
      if ((type & 0x7f) == 0x7f)
	continue;
      // With 0x80 set the entry names an input instead of a global symbol, and that input must be
      // an object or an archive member.
      if ((type & 0x80) != 0)
	{
	  const unsigned int input = this->got_plt_reader_
					 .get_got_input_index(i);
	  if (input >= ninputs)
	    return false;
	  Incremental_input_type t = this->inputs_reader_.input_file(input)
					 .type();
	  if (t != INCREMENTAL_INPUT_OBJECT
	      && t != INCREMENTAL_INPUT_ARCHIVE_MEMBER)
	    return false;
	}
      else if (!is_global(this->got_plt_reader_.get_got_symndx(i)))
	return false;
    }

  const unsigned int nplt = this->got_plt_reader_.get_plt_entry_count();
  for (unsigned int i = 0; i < nplt; ++i)
    {
      const unsigned int desc = this->got_plt_reader_.get_plt_desc(i);
      // A zero descriptor names no symbol and is accepted.
      if (desc != 0 && !is_global(desc))
	return false;
    }
  return true;
}

#define VARN_INCREMENTAL_UPDATE_INSTANTIATE(SIZE, BIG)			\
  template bool								\
  Sized_incremental_binary<SIZE, BIG>::check_carry_over() const;

VARN_INCREMENTAL_UPDATE_INSTANTIATE(32, false)
VARN_INCREMENTAL_UPDATE_INSTANTIATE(32, true)
VARN_INCREMENTAL_UPDATE_INSTANTIATE(64, false)
VARN_INCREMENTAL_UPDATE_INSTANTIATE(64, true)

#undef VARN_INCREMENTAL_UPDATE_INSTANTIATE

} // End namespace varn.
