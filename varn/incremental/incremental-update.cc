// What an incremental update carries over from its base.

#include "varn.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>

#include "elfcpp.h"
#include "gc.h"
#include "incremental-reader.h"
#include "incremental.h"
#include "layout.h"
#include "object.h"
#include "output.h"
#include "parameters.h"
#include "reloc.h"
#include "symtab.h"
#include "target.h"
#include "token.h"

namespace varn
{

// The .symtab index of symbol word J of shared-library entry E; *IS_COPY
// tells whether its data was copied into the output.

template<typename Entry_reader>
static unsigned int
shlib_symbol(const Entry_reader& e, unsigned int j, bool* is_copy)
{
  bool is_def;
  return e.get_output_symbol_index(j, &is_def, is_copy);
}

// Whether each allocated section of the base with contents lies in a
// loadable segment at the file offset that its address gives: an update
// writes the sections back where they were and the headers at offset 0.

template<int size, bool big_endian>
static bool
sections_fit_segments(const unsigned char* image, uint64_t image_size,
		      uint64_t shoff, uint64_t shnum)
{
  typedef elfcpp::Elf_sizes<size> Sizes;
  typedef elfcpp::Swap<size, big_endian> Word;
  elfcpp::Ehdr<size, big_endian> ehdr(image);
  const uint64_t phoff = ehdr.get_e_phoff();
  const uint64_t phnum = ehdr.get_e_phnum();
  if (phnum > 0
      && (phoff > image_size
	  || phnum > (image_size - phoff) / Sizes::phdr_size))
    return false;
  // p_offset, p_vaddr and p_filesz follow p_type (and, in the 64-bit
  // class, p_flags) as address-sized words 0, 1 and 3.
  const int field = size / 8;
  const int first = size == 32 ? 4 : 8;
  for (uint64_t i = 1; i < shnum; ++i)
    {
      elfcpp::Shdr<size, big_endian> sh(image + shoff
					 + i * Sizes::shdr_size);
      if ((sh.get_sh_flags() & elfcpp::SHF_ALLOC) == 0
	  || sh.get_sh_type() == elfcpp::SHT_NOBITS
	  || sh.get_sh_size() == 0)
	continue;
      const uint64_t off = sh.get_sh_offset();
      bool fits = false;
      for (uint64_t j = 0; j < phnum && !fits; ++j)
	{
	  const unsigned char* ph = image + phoff + j * Sizes::phdr_size;
	  if (elfcpp::Swap<32, big_endian>::readval(ph) != elfcpp::PT_LOAD)
	    continue;
	  const uint64_t p_offset = Word::readval(ph + first);
	  const uint64_t p_vaddr = Word::readval(ph + first + field);
	  const uint64_t p_filesz = Word::readval(ph + first + 3 * field);
	  fits = (off >= p_offset
		  && off - p_offset <= p_filesz
		  && sh.get_sh_size() <= p_filesz - (off - p_offset)
		  && sh.get_sh_addr() - p_vaddr == off - p_offset);
	}
      if (!fits)
	return false;
    }
  return true;
}

// A record the update would use must name a global symbol of the base's
// .symtab, and a carried-over local or copied symbol a section that the
// update recreates; anything else cannot be carried over.

template<int size, bool big_endian>
bool
Sized_incremental_binary<size, big_endian>::check_carry_over() const
{
  typedef elfcpp::Elf_sizes<size> Sizes;
  const unsigned int first_global = this->main_symtab_first_global_;
  const unsigned int count = this->main_symtab_count_;
  auto is_global = [&](unsigned int symndx) {
    return symndx >= first_global && symndx < count;
  };
  auto is_recreated = [&](unsigned int shndx) {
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
	    if (n == 0)
	      break;
	    if (off % Sizes::sym_size != 0
		|| off / Sizes::sym_size == 0
		|| off / Sizes::sym_size + n > first_global)
	      return false;
	    for (uint64_t k = 0; k < n; ++k)
	      {
		const unsigned int shndx
		  = this->base_symbol(off / Sizes::sym_size + k)
		    .get_st_shndx();
		if (shndx == elfcpp::SHN_XINDEX)
		  return false;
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
	      bool is_copy;
	      unsigned int symndx = shlib_symbol(e, j, &is_copy);
	      if (!is_global(symndx)
		  || (is_copy
		      && !is_recreated(this->base_symbol(symndx)
				       .get_st_shndx())))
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
      if ((type & 0x7f) == 0x7f)
	continue;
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
      if (desc != 0 && !is_global(desc))
	return false;
    }
  return true;
}

template<int size, bool big_endian>
const char*
Sized_incremental_binary<size, big_endian>::symbol_name(
    unsigned int symndx) const
{
  if (symndx >= this->main_symtab_count_)
    return "";
  elfcpp::Sym<size, big_endian> sym = this->base_symbol(symndx);
  const char* names = reinterpret_cast<const char*>(
      this->image_ + this->main_strtab_offset_);
  uint64_t size_ok = this->main_strtab_size_;
  while (size_ok > 0 && names[size_ok - 1] != '\0')
    --size_ok;
  return sym.get_st_name() < size_ok ? names + sym.get_st_name() : "";
}

template<int size, bool big_endian>
const char*
Sized_incremental_binary<size, big_endian>::input_with_dynamic_relocs() const
{
  const unsigned int ninputs = this->inputs_reader_.input_file_count();
  for (unsigned int i = 0; i < ninputs; ++i)
    {
      const Entry_reader e = this->inputs_reader_.input_file(i);
      if ((e.type() == INCREMENTAL_INPUT_OBJECT
	   || e.type() == INCREMENTAL_INPUT_ARCHIVE_MEMBER)
	  && e.get_dyn_reloc_count() != 0)
	return e.filename() != NULL ? e.filename() : "";
    }
  return NULL;
}

// Whether the base's dynamic section names a TLS descriptor table: the
// record does not describe the descriptors, so an update could not write
// them again.

template<int size, bool big_endian>
bool
Sized_incremental_binary<size, big_endian>::has_tls_descriptors() const
{
  typedef elfcpp::Elf_sizes<size> Sizes;
  for (uint64_t i = 1; i < this->shnum_; ++i)
    {
      elfcpp::Shdr<size, big_endian> sh(this->image_ + this->shoff_
					+ i * Sizes::shdr_size);
      const uint64_t off = sh.get_sh_offset();
      const uint64_t len = sh.get_sh_size();
      if (sh.get_sh_type() != elfcpp::SHT_DYNAMIC
	  || off > this->image_size_ || len > this->image_size_ - off)
	continue;
      for (uint64_t d = 0; d + Sizes::dyn_size <= len; d += Sizes::dyn_size)
	{
	  elfcpp::Dyn<size, big_endian> dyn(this->image_ + off + d);
	  const int64_t tag = dyn.get_d_tag();
	  if (tag == elfcpp::DT_TLSDESC_PLT || tag == elfcpp::DT_TLSDESC_GOT)
	    return true;
	}
    }
  return false;
}

template<int size, bool big_endian>
bool
Sized_incremental_binary<size, big_endian>::can_update() const
{
  if (this->output_ == NULL)
    return false;
  // Position-independent outputs give their objects such relocations.
  const char* name = this->input_with_dynamic_relocs();
  if (name != NULL)
    {
      explain_no_incremental(_("%s: dynamic relocations cannot be carried "
			       "over"), name);
      return false;
    }
  // A library read again is not scanned for the copies that unchanged
  // objects reach, so their data would be lost.
  for (unsigned int i = 0; i < this->inputs_reader_.input_file_count(); ++i)
    {
      const Entry_reader e = this->inputs_reader_.input_file(i);
      if (e.type() != INCREMENTAL_INPUT_SHARED_LIBRARY
	  || !this->file_has_changed(i))
	continue;
      for (unsigned int j = 0; j < e.get_global_symbol_count(); ++j)
	{
	  bool is_copy;
	  shlib_symbol(e, j, &is_copy);
	  if (is_copy)
	    {
	      explain_no_incremental(_("%s: copy relocations cannot be "
				       "carried over"),
				     e.filename() != NULL ? e.filename() : "");
	      return false;
	    }
	}
    }
  if (!sections_fit_segments<size, big_endian>(this->image_,
					       this->image_size_,
					       this->shoff_, this->shnum_))
    {
      explain_no_incremental(_("sections of the previous output do not "
			       "match its segments"));
      return false;
    }
  // Debug sections reduced to their line tables no longer hold what the
  // unchanged inputs gave them.
  if (parameters->options().strip_debug_non_line())
    {
      explain_no_incremental(_("debug sections reduced by "
			       "--strip-debug-non-line cannot be carried "
			       "over"));
      return false;
    }
  if (this->has_tls_descriptors())
    {
      explain_no_incremental(_("TLS_DESC not yet supported for incremental "
			       "linking"));
      return false;
    }
  return true;
}

// Stops an update that needs what the base cannot give.

void
incremental_base_cannot_carry_over()
{
  varn_fallback(_("incremental base data cannot be carried over; "
		  "relink with --incremental-full"));
}

template<int size, bool big_endian>
void
Sized_incremental_binary<size, big_endian>::init_layout(Layout* layout)
{
  typedef elfcpp::Elf_sizes<size> Sizes;
  layout->set_incremental_base(this);
  layout->free_list()->init(this->image_size_, true);

  elfcpp::Ehdr<size, big_endian> ehdr(this->image_);
  auto shdr = [&](uint64_t i) {
    varn_assert(i < this->shnum_);
    return elfcpp::Shdr<size, big_endian>(this->image_ + this->shoff_
					  + i * Sizes::shdr_size);
  };
  uint64_t shstrndx = ehdr.get_e_shstrndx();
  if (shstrndx == elfcpp::SHN_XINDEX && this->shnum_ > 0)
    shstrndx = shdr(0).get_sh_link();
  const char* names = NULL;
  uint64_t names_size = 0;
  if (shstrndx != 0 && shstrndx < this->shnum_)
    {
      uint64_t off = shdr(shstrndx).get_sh_offset();
      uint64_t len = shdr(shstrndx).get_sh_size();
      if (off <= this->image_size_ && len <= this->image_size_ - off)
	{
	  names = reinterpret_cast<const char*>(this->image_ + off);
	  names_size = len;
	  // Only names ending inside the table are usable.
	  while (names_size > 0 && names[names_size - 1] != '\0')
	    --names_size;
	}
    }

  this->section_map_.assign(this->shnum_, NULL);
  for (uint64_t i = 1; i < this->shnum_; ++i)
    {
      elfcpp::Shdr<size, big_endian> sh = shdr(i);
      const char* name = (sh.get_sh_name() < names_size
			  ? names + sh.get_sh_name() : NULL);
      if (is_debugging_enabled(DEBUG_INCREMENTAL))
	parameters->errors()->debug(
	    "Output section: %2d %08lx %08lx %08lx %3d %s",
	    static_cast<int>(i), static_cast<long>(sh.get_sh_addr()),
	    static_cast<long>(sh.get_sh_offset()),
	    static_cast<long>(sh.get_sh_size()), sh.get_sh_type(),
	    name != NULL ? name : "<null>");
      // A section without a usable name is built anew.
      if (name == NULL)
	continue;
      if (sh.get_sh_type() != elfcpp::SHT_NOBITS
	  && (sh.get_sh_offset() > this->image_size_
	      || sh.get_sh_size() > this->image_size_ - sh.get_sh_offset()))
	continue;
      this->section_map_[i]
	= layout->init_fixed_output_section<size, big_endian>(name, sh);
    }
}

template<int size, bool big_endian>
void
Sized_incremental_binary<size, big_endian>::reserve_layout(unsigned int n)
{
  const Entry_reader e = this->inputs_reader_.input_file(n);
  switch (e.type())
    {
    case INCREMENTAL_INPUT_OBJECT:
    case INCREMENTAL_INPUT_ARCHIVE_MEMBER:
      for (unsigned int k = 0; k < e.get_input_section_count(); ++k)
	{
	  typename Entry_reader::Input_section_info sect
	    = e.get_input_section(k);
	  if (sect.output_shndx == 0 || sect.sh_offset == Address(-1))
	    continue;
	  Output_section* os = this->output_section(sect.output_shndx);
	  if (os == NULL
	      || sect.sh_offset > Address(os->data_size())
	      || sect.sh_size > Address(os->data_size()) - sect.sh_offset)
	    incremental_base_cannot_carry_over();
	  os->reserve(sect.sh_offset, sect.sh_size);
	}
      break;
    case INCREMENTAL_INPUT_SHARED_LIBRARY:
      for (unsigned int j = 0; j < e.get_global_symbol_count(); ++j)
	{
	  bool is_copy;
	  unsigned int symndx = shlib_symbol(e, j, &is_copy);
	  if (!is_copy)
	    continue;
	  if (symndx >= this->main_symtab_count_)
	    incremental_base_cannot_carry_over();
	  elfcpp::Sym<size, big_endian> sym = this->base_symbol(symndx);
	  unsigned int shndx = sym.get_st_shndx();
	  if (shndx == 0 || shndx >= this->shnum_)
	    continue;
	  Output_section* os = this->output_section(shndx);
	  if (os == NULL)
	    incremental_base_cannot_carry_over();
	  Address off = sym.get_st_value() - os->address();
	  if (sym.get_st_value() < os->address()
	      || off > Address(os->data_size())
	      || sym.get_st_size() > Address(os->data_size()) - off)
	    incremental_base_cannot_carry_over();
	  if (is_debugging_enabled(DEBUG_INCREMENTAL))
	    parameters->errors()->debug(
		"Reserve for COPY reloc: %s, off %d, size %d",
		this->symbol_name(symndx), static_cast<int>(off),
		static_cast<int>(sym.get_st_size()));
	  os->reserve(off, sym.get_st_size());
	}
      break;
    default:
      varn_unreachable();
    }
}

template<int size, bool big_endian>
void
Sized_incremental_binary<size, big_endian>::apply_incremental_relocs(
    const Symbol_table* symtab, Layout* layout, Output_file* of)
{
  typedef typename elfcpp::Elf_types<size>::Elf_Swxword Addend;
  Sized_target<size, big_endian>* target
    = parameters->sized_target<size, big_endian>();

  Relocate_info<size, big_endian> relinfo;
  relinfo.symtab = symtab;
  relinfo.layout = layout;
  relinfo.object = NULL;
  relinfo.reloc_shndx = 0;
  relinfo.reloc_shdr = NULL;
  relinfo.data_shndx = 0;
  relinfo.data_shdr = NULL;

  const unsigned int first = this->main_symtab_first_global_;
  const unsigned int nsyms = this->symtab_reader_.symbol_count();
  const bool debug = is_debugging_enabled(DEBUG_INCREMENTAL);
  for (unsigned int i = 0; i < nsyms; ++i)
    {
      const unsigned int symndx = first + i;
      if (symndx >= this->main_symtab_count_)
	break;
      Symbol* gsym = this->global_symbol(i);
      if (gsym != NULL && gsym->is_forwarder())
	gsym = symtab->resolve_forwards(gsym);
      // A definition carried over unchanged did not move.
      if (gsym == NULL
	  || (gsym->source() == Symbol::FROM_OBJECT
	      && gsym->object()->is_incremental()))
	continue;
      if (debug)
	parameters->errors()->debug(
	    "Applying incremental relocations for global symbol %s [%d]",
	    gsym->name(), static_cast<int>(i));
      this->for_each_symbol_reloc(symndx, [&](unsigned int r_type,
					      unsigned int r_shndx,
					      Address r_offset,
					      Addend r_addend) {
	Output_section* os = this->output_section(r_shndx);
	if (os == NULL || r_offset >= Address(os->data_size()))
	  incremental_base_cannot_carry_over();
	const off_t view_size = os->data_size();
	unsigned char* view = of->get_output_view(os->offset(), view_size);
	if (debug)
	  parameters->errors()->debug(
	      "  %08lx: %s + %d: type %d addend %ld",
	      static_cast<long>(os->offset() + r_offset), os->name(),
	      static_cast<int>(r_offset), static_cast<int>(r_type),
	      static_cast<long>(r_addend));
	relinfo.data_shndx = r_shndx;
	// The place's section as the back end reads it: its flags tell
	// code from data.
	unsigned char shdr_buf[elfcpp::Elf_sizes<size>::shdr_size] = {};
	elfcpp::Shdr_write<size, big_endian> shdr(shdr_buf);
	shdr.put_sh_type(os->type());
	shdr.put_sh_flags(os->flags());
	relinfo.data_shdr = shdr_buf;
	target->apply_relocation(&relinfo, r_offset, r_type, r_addend, gsym,
				 view, os->address(), view_size);
	of->write_output_view(os->offset(), view_size, view);
      });
    }
}

// The unloaded sections that are built anew go past the base, where they
// overwrite nothing that is kept.

off_t
update_first_free_offset(const Layout* layout, off_t off)
{
  Incremental_binary* ibase = layout->incremental_base();
  if (ibase == NULL)
    return off;
  return std::max(off, ibase->output_file()->filesize());
}

// Under an in-place update the sections that are built anew and not
// loaded take free space of the file, the old places of such sections
// included (the base is read from its copy), so that the file does not
// grow with every update; else they follow one another from OFF.  LEN is
// the size the section will have; the offset it gets.

off_t
update_place_unloaded(Layout* layout, off_t len, uint64_t align, off_t off)
{
  if (layout->incremental_base() == NULL)
    return align_address(off, align);
  return layout->allocate(len, align, 0);
}

// The same for output section OS, whose size is fixed once its offset
// is; its offset.

off_t
update_place_unloaded_section(Layout* layout, Output_section* os, off_t off)
{
  if (layout->incremental_base() == NULL)
    {
      off = align_address(off, os->addralign());
      os->set_file_offset(off);
      os->finalize_data_size();
      return off;
    }
  os->pre_finalize_data_size();
  const off_t len = os->current_data_size();
  off = layout->allocate(len, os->addralign(), 0);
  os->set_file_offset(off);
  os->finalize_data_size();
  if (os->data_size() > len)
    {
      // It grew once its size was fixed: a range at the end of the file.
      const off_t grown = os->data_size();
      os->reset_address_and_file_offset();
      off = layout->allocate(grown, os->addralign(),
			     layout->free_list()->length());
      os->set_file_offset(off);
      os->finalize_data_size();
      varn_assert(os->data_size() == grown);
    }
  return off;
}

// The base's relocations are applied while its records are still
// mapped as they were read, before the file is resized.

Output_file*
update_output_file(Layout* layout, const Symbol_table* symtab,
		   off_t file_size)
{
  Incremental_binary* ibase = layout->incremental_base();
  if (ibase == NULL)
    return NULL;
  Output_file* of = ibase->output_file();
  ibase->apply_incremental_relocs(symtab, layout, of);
  of->resize(file_size);
  return of;
}

void
check_update_arrays(Layout* layout, const Input_objects* input_objects,
		    const Task* task)
{
  struct Piece
  {
    uint64_t offset, size;
    unsigned int object, shndx;
    std::string name;
  };
  // The order a full link gives the pieces (input order where no piece
  // has a priority): prioritized ones first by priority, then plain
  // .ctors and .dtors last, then by name and input position.
  auto order = [](const Piece& p) {
    const bool prioritized = p.name.find('.', 1) != std::string::npos;
    return std::make_tuple(!prioritized,
			   (prioritized
			    ? init_fini_priority(p.name.c_str())
			    : static_cast<unsigned int>(p.name == ".ctors"
							|| p.name == ".dtors")),
			   p.name, p.object, p.shndx);
  };
  std::map<Output_section*, std::vector<Piece>> arrays;
  for (Output_section* os : layout->section_list())
    if (os->has_fixed_layout()
	&& (os->type() == elfcpp::SHT_INIT_ARRAY
	    || os->type() == elfcpp::SHT_FINI_ARRAY
	    || os->type() == elfcpp::SHT_PREINIT_ARRAY
	    || (is_cident(os->name())
		&& (os->flags() & elfcpp::SHF_ALLOC) != 0)))
      arrays[os];
  if (arrays.empty())
    return;

  unsigned int n = 0;
  for (auto p = input_objects->relobj_begin();
       p != input_objects->relobj_end(); ++p, ++n)
    {
      for (unsigned int i = 1; i < (*p)->shnum(); ++i)
	{
	  Output_section* os = (*p)->output_section(i);
	  if (os == NULL)
	    continue;
	  auto a = arrays.find(os);
	  if (a == arrays.end())
	    continue;
	  const uint64_t off = (*p)->output_section_offset(i);
	  Task_lock_obj<Object> tlo(task, *p);
	  const uint64_t len = (*p)->section_size(i);
	  if (len != 0)
	    a->second.push_back({off, len, n, i, (*p)->section_name(i)});
	}
    }

  for (auto& a : arrays)
    {
      Output_section* os = a.first;
      std::vector<Piece>& pieces = a.second;
      std::stable_sort(pieces.begin(), pieces.end(),
		       [](const Piece& x, const Piece& y)
		       { return x.offset < y.offset; });
      // The pieces follow one another from the start in the full link's
      // order.
      bool ok = true;
      uint64_t end = 0;
      for (size_t i = 0; i < pieces.size() && ok; ++i)
	{
	  const Piece& p = pieces[i];
	  // Alignment padding is no hole: less than the piece's offset
	  // is aligned to, within the section's alignment.
	  const uint64_t align = std::min<uint64_t>(p.offset & -p.offset,
						    os->addralign());
	  ok = (p.offset >= end
		&& p.offset - end < std::max<uint64_t>(align, 1)
		&& (i == 0 || !(order(p) < order(pieces[i - 1]))));
	  end = p.offset + p.size;
	}
      if (!ok || end > static_cast<uint64_t>(os->data_size()))
	varn_fallback(_("%s: entries cannot be updated in place; "
			"relink with --incremental-full"), os->name());
      if (end < static_cast<uint64_t>(os->data_size()))
	os->shrink_fixed_layout(end);
    }
}

#define VARN_INCREMENTAL_UPDATE_INSTANTIATE(SIZE, BIG)			\
  template bool								\
  Sized_incremental_binary<SIZE, BIG>::check_carry_over() const;	\
  template const char*							\
  Sized_incremental_binary<SIZE, BIG>::input_with_dynamic_relocs() const; \
  template bool								\
  Sized_incremental_binary<SIZE, BIG>::can_update() const;		\
  template bool								\
  Sized_incremental_binary<SIZE, BIG>::has_tls_descriptors() const;	\
  template const char*							\
  Sized_incremental_binary<SIZE, BIG>::symbol_name(unsigned int) const; \
  template void								\
  Sized_incremental_binary<SIZE, BIG>::init_layout(Layout*);		\
  template void								\
  Sized_incremental_binary<SIZE, BIG>::reserve_layout(unsigned int);	\
  template void								\
  Sized_incremental_binary<SIZE, BIG>::apply_incremental_relocs(	\
      const Symbol_table*, Layout*, Output_file*);

VARN_INCREMENTAL_UPDATE_INSTANTIATE(32, false)
VARN_INCREMENTAL_UPDATE_INSTANTIATE(32, true)
VARN_INCREMENTAL_UPDATE_INSTANTIATE(64, false)
VARN_INCREMENTAL_UPDATE_INSTANTIATE(64, true)

#undef VARN_INCREMENTAL_UPDATE_INSTANTIATE

} // End namespace varn.
