// output-segment.cc -- output segments and -r group sections.

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "output.h"

#include "errors.h"
#include "incremental.h"
#include "layout.h"
#include "mapfile.h"
#include "object.h"
#include "options.h"
#include "parameters.h"
#include "target.h"

namespace varn
{

// ---- Output_data_group.

template<int size, bool big_endian>
Output_data_group<size, big_endian>::Output_data_group(
    Sized_relobj_file<size, big_endian>* relobj,
    section_size_type entry_count, elfcpp::Elf_Word flags,
    std::vector<unsigned int>* input_shndxes)
  : Output_section_data(entry_count * 4, 4, false), relobj_(relobj),
    flags_(flags)
{ this->input_shndxes_.swap(*input_shndxes); }

template<int size, bool big_endian>
void
Output_data_group<size, big_endian>::do_write(Output_file* of)
{
  const off_t off = this->offset();
  const section_size_type oview_size = this->data_size();
  unsigned char* const oview = of->get_output_view(off, oview_size);

  // The flag word and one word a member. A damaged group whose size was
  // fixed before its members were counted gets what fits, and an error.
  const size_t words = oview_size / 4;
  if (words != this->input_shndxes_.size() + 1)
    this->relobj_->error(_("section group of %zu members in %zu bytes"),
			 this->input_shndxes_.size(),
			 static_cast<size_t>(oview_size));
  memset(oview, 0, oview_size);
  elfcpp::Elf_Word* contents = reinterpret_cast<elfcpp::Elf_Word*>(oview);
  if (words > 0)
    {
      elfcpp::Swap<32, big_endian>::writeval(contents, this->flags_);
      ++contents;
    }

  size_t written = 1;
  for (unsigned int shndx : this->input_shndxes_)
    {
      if (written >= words)
	break;
      // A member the object model found out of range has no section.
      Output_section* os = (shndx < this->relobj_->shnum()
			    ? this->relobj_->output_section(shndx)
			    : NULL);
      unsigned int output_shndx;
      if (os != NULL)
	output_shndx = os->out_shndx();
      else
	{
	  this->relobj_->error(_("section group retained but "
				 "group element discarded"));
	  output_shndx = 0;
	}
      elfcpp::Swap<32, big_endian>::writeval(contents, output_shndx);
      ++contents;
      ++written;
    }

  of->write_output_view(off, oview_size, oview);

  // The member list is not needed any more.
  this->input_shndxes_.clear();
}

template<int size, bool big_endian>
void
Output_data_group<size, big_endian>::do_print_to_mapfile(
    Mapfile* mapfile) const
{ mapfile->print_output_data(this, _("** group")); }

template class Output_data_group<32, false>;
template class Output_data_group<32, true>;
template class Output_data_group<64, false>;
template class Output_data_group<64, true>;

// ---- Output_segment.

Output_segment::Output_segment(elfcpp::Elf_Word type, elfcpp::Elf_Word flags)
  : vaddr_(0), paddr_(0), memsz_(0), max_align_(0), min_p_align_(0),
    offset_(0), filesz_(0), type_(type), flags_(flags),
    is_max_align_known_(false), are_addresses_set_(false),
    is_large_data_segment_(false), is_unique_segment_(false)
{
  // TLS segments are read-only whatever their sections are.
  if (type == elfcpp::PT_TLS)
    this->flags_ = elfcpp::PF_R;
}

void
Output_segment::add_output_section_to_load(Layout* layout,
					   Output_section* os,
					   elfcpp::Elf_Word seg_flags)
{
  varn_assert(this->type() == elfcpp::PT_LOAD);
  varn_assert((os->flags() & elfcpp::SHF_ALLOC) != 0);
  varn_assert(!this->is_max_align_known_);
  varn_assert(os->is_large_data_section() == this->is_large_data_segment());

  this->update_flags_for_output_section(seg_flags);

  if (!layout->script_options()->saw_sections_clause())
    {
      int order = os->order();
      varn_assert(order > ORDER_INVALID && order < ORDER_MAX);
      this->output_lists_[order].push_back(os);
    }
  else
    this->output_lists_[0].push_back(os);
}

void
Output_segment::add_output_section_to_nonload(Output_section* os,
					      elfcpp::Elf_Word seg_flags)
{
  varn_assert(this->type() != elfcpp::PT_LOAD);
  varn_assert((os->flags() & elfcpp::SHF_ALLOC) != 0);
  varn_assert(!this->is_max_align_known_);

  this->update_flags_for_output_section(seg_flags);
  this->output_lists_[0].push_back(os);
}

void
Output_segment::add_initial_output_data(Output_data* od)
{
  varn_assert(!this->is_max_align_known_);
  Output_data_list& list(this->output_lists_[0]);
  list.insert(list.begin(), od);
}

void
Output_segment::remove_output_section(Output_section* os)
{
  for (int i = 0; i < ORDER_MAX; ++i)
    {
      Output_data_list& list(this->output_lists_[i]);
      for (Output_data_list::iterator p = list.begin(); p != list.end(); ++p)
	if (*p == os)
	  {
	    list.erase(p);
	    return;
	  }
    }
  varn_unreachable();
}

uint64_t
Output_segment::maximum_alignment()
{
  if (!this->is_max_align_known_)
    {
      for (int i = 0; i < ORDER_MAX; ++i)
	{
	  uint64_t addralign =
	    Output_segment::maximum_alignment_list(&this->output_lists_[i]);
	  if (addralign > this->max_align_)
	    this->max_align_ = addralign;
	}
      this->is_max_align_known_ = true;
    }
  return this->max_align_;
}

uint64_t
Output_segment::current_maximum_alignment() const
{
  uint64_t ret = 0;
  for (int i = 0; i < ORDER_MAX; ++i)
    ret = std::max(ret, maximum_alignment_list(&this->output_lists_[i]));
  return ret;
}

uint64_t
Output_segment::maximum_alignment_list(const Output_data_list* pdl)
{
  uint64_t ret = 0;
  for (const Output_data* od : *pdl)
    {
      uint64_t addralign = od->addralign();
      if (addralign > ret)
	ret = addralign;
    }
  return ret;
}

bool
Output_segment::has_any_data_sections() const
{
  for (int i = 0; i < ORDER_MAX; ++i)
    for (const Output_data* od : this->output_lists_[i])
      {
	if (!od->is_section())
	  return true;
	if (od->output_section()->type() != elfcpp::SHT_NOBITS)
	  return true;
      }
  return false;
}

bool
Output_segment::has_dynamic_reloc() const
{
  for (int i = 0; i < ORDER_MAX; ++i)
    if (Output_segment::has_dynamic_reloc_list(&this->output_lists_[i]))
      return true;
  return false;
}

bool
Output_segment::has_dynamic_reloc_list(const Output_data_list* pdl)
{
  for (const Output_data* od : *pdl)
    if (od->has_dynamic_reloc())
      return true;
  return false;
}

Output_section*
Output_segment::first_section() const
{
  for (int i = 0; i < ORDER_MAX; ++i)
    for (const Output_data* od : this->output_lists_[i])
      if (od->is_section())
	return const_cast<Output_data*>(od)->output_section();
  varn_unreachable();
}

uint64_t
Output_segment::first_section_load_address() const
{
  const Output_section* os = this->first_section();
  return os->has_load_address() ? os->load_address() : os->address();
}

unsigned int
Output_segment::output_section_count() const
{
  unsigned int ret = 0;
  for (int i = 0; i < ORDER_MAX; ++i)
    ret += Output_segment::output_section_count_list(&this->output_lists_[i]);
  return ret;
}

unsigned int
Output_segment::output_section_count_list(const Output_data_list* pdl)
{
  unsigned int count = 0;
  for (const Output_data* od : *pdl)
    if (od->is_section())
      ++count;
  return count;
}

Output_section*
Output_segment::section_with_lowest_load_address() const
{
  Output_section* found = NULL;
  uint64_t found_lma = 0;
  for (int i = 0; i < ORDER_MAX; ++i)
    Output_segment::lowest_load_address_in_list(this->output_lists_[i],
						&found_lma, &found);
  return found;
}

void
Output_segment::lowest_load_address_in_list(const Output_data_list& pdl,
					    uint64_t* plowest,
					    Output_section** pfound)
{
  for (Output_data* od : pdl)
    {
      Output_section* os = od->output_section();
      if (!od->is_section() || os == NULL)
	continue;
      uint64_t lma = os->has_load_address() ? os->load_address()
					    : os->address();
      if (*pfound == NULL || lma < *plowest)
	{
	  *pfound = os;
	  *plowest = lma;
	}
    }
}

bool
Output_segment::is_first_section_relro() const
{
  for (int i = 0; i < ORDER_MAX; ++i)
    if (i != ORDER_TLS_DATA && i != ORDER_TLS_BSS)
      {
	const Output_data_list* pdl = &this->output_lists_[i];
	if (!pdl->empty())
	  {
	    Output_data* p = pdl->front();
	    if (p->is_section() && p->output_section()->is_relro())
	      return true;
	    // Sections before the thread-local ones are not relro.
	    if (i < ORDER_TLS_DATA)
	      return false;
	    break;
	  }
      }
  // Relro thread-local data begin the relro area even when no other
  // relro section follows them.
  const Output_data_list& tls = this->output_lists_[ORDER_TLS_DATA];
  return (!tls.empty() && tls.front()->is_section()
	  && tls.front()->output_section()->is_relro());
}

bool
Output_segment::holds_bss_alone() const
{
  bool any = false;
  for (int i = 0; i < ORDER_MAX; ++i)
    for (const Output_data* od : this->output_lists_[i])
      {
	if (!od->is_section() || !od->is_section_type(elfcpp::SHT_NOBITS))
	  return false;
	any = true;
      }
  return any;
}

void
Output_segment::take_sections_of(Output_segment* other)
{
  varn_assert(this->type_ == elfcpp::PT_LOAD
	      && other->type_ == elfcpp::PT_LOAD);
  // Sections are numbered in list order: the new ones follow all the
  // sections here.
  int last_used = 0;
  for (int i = 0; i < ORDER_MAX; ++i)
    if (!this->output_lists_[i].empty())
      last_used = i;
  for (int i = 0; i < ORDER_MAX; ++i)
    {
      Output_data_list& from(other->output_lists_[i]);
      Output_data_list& to(this->output_lists_[std::max(i, last_used)]);
      to.insert(to.end(), from.begin(), from.end());
      from.clear();
    }
  if (this->is_max_align_known_)
    this->max_align_ = std::max(this->max_align_,
				other->maximum_alignment());
  this->memsz_ = std::max(this->memsz_,
			  other->vaddr_ + other->memsz_ - this->vaddr_);
}

void
Output_segment::print_sections_to_mapfile(Mapfile* mapfile) const
{
  if (this->type() != elfcpp::PT_LOAD)
    return;
  for (int i = 0; i < ORDER_MAX; ++i)
    Output_segment::print_section_list_to_mapfile(mapfile,
						  &this->output_lists_[i]);
}

void
Output_segment::print_section_list_to_mapfile(Mapfile* mapfile,
					      const Output_data_list* pdl)
{
  for (const Output_data* od : *pdl)
    od->print_to_mapfile(mapfile);
}

// Under an incremental update the sections the base did not place take
// free space of the file; one that lies past the base's sections of its
// segment, or on their bss, would move the segments that follow or
// overlap data, so the update stops.  So does a new thread-local section
// beside those of the base: it would change the size of the thread-local
// block, and with it every offset the unchanged code uses.

static void
check_update_placement(const std::vector<Output_data*>* lists, int count)
{
  uint64_t fixed_end = 0;
  bool any_fixed = false;
  bool any_fixed_tls = false;
  std::vector<const Output_section*> bss;
  for (int i = 0; i < count; ++i)
    for (const Output_data* od : lists[i])
      {
	const Output_section* os = od->output_section();
	if (!od->is_section() || os == NULL || !os->has_fixed_layout())
	  continue;
	any_fixed = true;
	if (od->is_section_flag_set(elfcpp::SHF_TLS))
	  any_fixed_tls = true;
	fixed_end = std::max(fixed_end, od->address() + od->data_size());
	if (od->is_section_type(elfcpp::SHT_NOBITS)
	    && !od->is_section_flag_set(elfcpp::SHF_TLS))
	  bss.push_back(os);
      }
  for (int i = 0; i < count; ++i)
    for (const Output_data* od : lists[i])
      {
	const Output_section* os = od->output_section();
	if (!od->is_section() || os == NULL || os->has_fixed_layout())
	  continue;
	const uint64_t start = od->address();
	const uint64_t end = start + od->data_size();
	bool fits = any_fixed ? end <= fixed_end : od->data_size() == 0;
	for (const Output_section* b : bss)
	  if (start < b->address() + b->data_size() && b->address() < end)
	    fits = false;
	if (any_fixed_tls && od->is_section_flag_set(elfcpp::SHF_TLS))
	  fits = false;
	if (!fits)
	  varn_fallback(_("out of patch space for section %s; "
			  "relink with --incremental-full"), os->name());
      }
}

// Whether OD is a table that an update lays out anew (the dynamic
// symbol, hash, version and relocation tables): a full incremental link
// leaves room after each run of them, so that the update can place them
// again when they grew.  The tables of a run stay together: a dynamic
// relocation size may count two of them.

static bool
is_incremental_table(const Output_data* od)
{
  if (!parameters->incremental_full() || !od->is_section())
    return false;
  const Output_section* os = od->output_section();
  return (os != NULL
	  && !can_incremental_update(os->type())
	  && !os->is_relro()
	  && (os->flags() & elfcpp::SHF_TLS) == 0);
}

uint64_t
Output_segment::set_section_addresses(const Target* target, Layout* layout,
				      bool reset, uint64_t addr,
				      unsigned int* increase_relro,
				      bool* has_relro, off_t* poff,
				      unsigned int* pshndx)
{
  varn_assert(this->type_ == elfcpp::PT_LOAD);

  off_t orig_off = *poff;
  uint64_t last_relro_pad = 0;
  bool in_tls = false;
  uint64_t table_run = 0;

  // Move the start so that the relro part ends on a page boundary.
  if (parameters->options().relro()
      && !parameters->options().omagic()
      && this->is_first_section_relro()
      && (!this->are_addresses_set_ || reset))
    {
      uint64_t relro_size = 0;
      uint64_t max_align = 0;
      off_t off = *poff;
      for (int i = 0; i <= ORDER_RELRO_LAST; ++i)
	{
	  Output_data_list* pdl = &this->output_lists_[i];
	  Output_data_list::iterator p;
	  for (p = pdl->begin(); p != pdl->end(); ++p)
	    {
	      if (!(*p)->is_section())
		break;
	      uint64_t align = (*p)->addralign();
	      if (align > max_align)
		max_align = align;
	      if ((*p)->is_section_flag_set(elfcpp::SHF_TLS))
		in_tls = true;
	      else if (in_tls)
		{
		  // The first section after the TLS block starts past a
		  // boundary of the block's alignment.
		  align = max_align;
		  in_tls = false;
		}
	      relro_size = align_address(relro_size, align);
	      if ((*p)->is_section_flag_set(elfcpp::SHF_TLS)
		  && (*p)->is_section_type(elfcpp::SHT_NOBITS))
		continue;
	      if ((*p)->is_address_valid())
		relro_size += (*p)->data_size();
	      else
		{
		  // Measure the size with a provisional place.
		  (*p)->set_address_and_file_offset(addr + relro_size,
						    off + relro_size);
		  relro_size += (*p)->data_size();
		  (*p)->reset_address_and_file_offset();
		}
	    }
	  if (p != pdl->end())
	    break;
	}
      relro_size += *increase_relro;
      uint64_t aligned_size = align_address(relro_size, max_align);
      last_relro_pad = aligned_size - relro_size;
      *has_relro = true;

      uint64_t page_align = target->abi_pagesize();
      uint64_t desired_align = page_align - (aligned_size % page_align);
      if (desired_align < static_cast<uint64_t>(*poff) % page_align)
	*poff += page_align - *poff % page_align;
      *poff += desired_align - *poff % page_align;
      addr += *poff - orig_off;
      orig_off = *poff;
      in_tls = false;
    }

  if (!reset && this->are_addresses_set_)
    {
      varn_assert(this->vaddr_ == addr);
    }
  else
    {
      this->vaddr_ = addr;
      this->paddr_ = addr;
      this->are_addresses_set_ = true;
    }

  this->offset_ = orig_off;

  off_t off = 0;
  uint64_t ret = 0;
  for (int i = 0; i < ORDER_MAX; ++i)
    {
      if (i == ORDER_RELRO_LAST)
	{
	  *poff += last_relro_pad;
	  addr += last_relro_pad;
	  if (this->output_lists_[i].empty())
	    {
	      // The padding ends the relro area; the relro segment must
	      // cover it.
	      *increase_relro += last_relro_pad;
	    }
	}
      addr = this->set_section_list_addresses(layout, reset,
					      &this->output_lists_[i],
					      addr, poff, pshndx, &in_tls,
					      &table_run);
      if (i < ORDER_SMALL_BSS)
	{
	  this->filesz_ = *poff - orig_off;
	  off = *poff;
	}
      ret = addr;
    }

  // Under a SECTIONS clause every section is in the first list: the bss
  // sections that end it take no file space either.
  if (layout->script_options()->saw_sections_clause())
    {
      const Output_data_list& pdl(this->output_lists_[0]);
      Output_data_list::const_reverse_iterator p = pdl.rbegin();
      off_t file_end = -1;
      for (; p != pdl.rend(); ++p)
	{
	  if (!(*p)->is_section_type(elfcpp::SHT_NOBITS)
	      || (*p)->is_section_flag_set(elfcpp::SHF_TLS)
	      || !(*p)->is_offset_valid())
	    break;
	  file_end = (*p)->offset();
	}
      if (file_end >= orig_off)
	this->filesz_ = file_end - orig_off;
    }

  // The bss lists take memory but no file space.
  if (in_tls)
    {
      Output_segment* tls_segment = layout->tls_segment();
      varn_assert(tls_segment != NULL);
      uint64_t segment_align = tls_segment->maximum_alignment();
      *poff = align_address(*poff, segment_align);
    }
  this->memsz_ = *poff - orig_off;
  *poff = off;

  if (parameters->incremental_update())
    check_update_placement(this->output_lists_, ORDER_MAX);

  // An isolated code segment is padded to a page with code fill.
  if (target->isolate_execinstr() && (this->flags() & elfcpp::PF_X) != 0)
    {
      uint64_t abi_pagesize = target->abi_pagesize();
      if (orig_off % abi_pagesize == 0 && off % abi_pagesize != 0)
	{
	  size_t fill_size = abi_pagesize - (off % abi_pagesize);
	  std::string fill_data;
	  if (target->has_code_fill())
	    fill_data = target->code_fill(fill_size);
	  else
	    fill_data.resize(fill_size, '\0');

	  Output_data_const* fill = new Output_data_const(fill_data, 0);
	  fill->set_address(this->vaddr_ + this->memsz_);
	  fill->set_file_offset(off);
	  layout->add_relax_output(fill);

	  off += fill_size;
	  varn_assert(off % abi_pagesize == 0);
	  ret += fill_size;
	  varn_assert(ret % abi_pagesize == 0);

	  varn_assert(static_cast<uint64_t>(this->filesz_) == this->memsz_);
	  this->memsz_ = this->filesz_ += fill_size;

	  *poff = off;
	}
    }

  return ret;
}

uint64_t
Output_segment::set_section_list_addresses(Layout* layout, bool reset,
					   Output_data_list* pdl,
					   uint64_t addr, off_t* poff,
					   unsigned int* pshndx,
					   bool* in_tls, uint64_t* table_run)
{
  off_t startoff = *poff;
  off_t off = startoff;
  off_t maxoff = off;
  for (Output_data* od : *pdl)
    {
      if (reset)
	od->reset_address_and_file_offset();

      const bool od_was_placed = od->is_address_valid();
      if (!od_was_placed)
	{
	  uint64_t align = od->addralign();
	  if (od->is_section_flag_set(elfcpp::SHF_TLS))
	    {
	      Output_segment* tls_segment = layout->tls_segment();
	      varn_assert(tls_segment != NULL);
	      uint64_t segment_align = tls_segment->maximum_alignment();
	      varn_assert(segment_align >= align);
	      align = segment_align;
	      *in_tls = true;
	    }
	  else if (*in_tls)
	    {
	      // The first section after the TLS block.
	      Output_segment* tls_segment = layout->tls_segment();
	      varn_assert(tls_segment != NULL);
	      uint64_t segment_align = tls_segment->maximum_alignment();
	      if (segment_align > align)
		align = segment_align;
	      *in_tls = false;
	    }

	  if (!parameters->incremental_update())
	    {
	      if (*table_run > 0 && !is_incremental_table(od))
		{
		  const double pct = parameters->options().incremental_patch();
		  off = advance_file_offset(
		      off, static_cast<uint64_t>(*table_run * pct), od);
		  *table_run = 0;
		}
	      off = advance_file_offset(off, align_address(off, align) - off,
					od);
	      od->set_address_and_file_offset(addr + (off - startoff), off);
	    }
	  else if (od->is_section_flag_set(elfcpp::SHF_TLS)
		   && od->is_section_type(elfcpp::SHT_NOBITS))
	    {
	      // A new .tbss takes no room in the image: it follows the
	      // thread-local data.
	      off = advance_file_offset(off, align_address(off, align) - off,
					od);
	      od->set_address_and_file_offset(addr + (off - startoff), off);
	    }
	  else
	    {
	      // Take the space from the free list of the base file.
	      od->pre_finalize_data_size();
	      off_t current_size = od->current_data_size();
	      off = layout->allocate(current_size, align, startoff);
	      // The headers are the one part here that is not a section:
	      // a damaged base can leave them no room.
	      Output_section* os = od->output_section();
	      if (off == -1)
		{
		  if (os == NULL)
		    varn_fallback(_("out of patch space for the file and "
				    "segment headers; "
				    "relink with --incremental-full"));
		  varn_fallback(_("out of patch space for section %s; "
				  "relink with --incremental-full"),
				os->name());
		}
	      od->set_address_and_file_offset(addr + (off - startoff), off);
	      if (od->data_size() > current_size)
		{
		  if (os == NULL)
		    varn_fallback(_("the file and segment headers changed "
				    "size; relink with --incremental-full"));
		  varn_fallback(_("%s: section changed size; "
				  "relink with --incremental-full"),
				os->name());
		}
	    }
	}
      else if (parameters->incremental_update())
	{
	  // A section of the base file keeps its place.
	  off = od->offset();
	}
      else
	{
	  // The linker script placed this one.
	  uint64_t previous_dot = addr + (off - startoff);
	  uint64_t dot = od->address();
	  if (dot >= previous_dot)
	    off += dot - previous_dot;
	  else
	    {
	      varn_assert(layout->script_options()->saw_sections_clause());
	      Output_section* os = od->output_section();
	      if (os != NULL)
		varn_error(_("address of section '%s' moves backward "
			     "from 0x%llx to 0x%llx"),
			   os->name(),
			   static_cast<unsigned long long>(previous_dot),
			   static_cast<unsigned long long>(dot));
	      else
		varn_error(_("dot moves backward in linker script "
			     "from 0x%llx to 0x%llx"),
			   static_cast<unsigned long long>(previous_dot),
			   static_cast<unsigned long long>(dot));
	    }
	  od->set_file_offset(off);
	  od->finalize_data_size();
	}

      if (parameters->incremental_update()
	  && is_debugging_enabled(DEBUG_INCREMENTAL))
	{
	  Output_section* os = od->output_section();
	  parameters->errors()->debug("set_section_list_addresses: %08lx %08lx %s",
				      static_cast<long>(off),
				      static_cast<long>(od->data_size()),
				      (os != NULL ? os->name() : "(special)"));
	}

      // A .tbss section takes no room in the image.
      if (!od->is_section_flag_set(elfcpp::SHF_TLS)
	  || !od->is_section_type(elfcpp::SHT_NOBITS))
	{
	  off = advance_file_offset(off, od->data_size(), od);
	  if (!parameters->incremental_update() && !od_was_placed
	      && is_incremental_table(od))
	    *table_run += od->data_size();
	  if (off > maxoff)
	    maxoff = off;
	}

      if (od->is_section())
	{
	  od->set_out_shndx(*pshndx);
	  ++*pshndx;
	}
    }

  *poff = maxoff;
  return addr + (maxoff - startoff);
}

void
Output_segment::set_offset(unsigned int increase, bool placed_by_phdrs,
			   bool relro_padded)
{
  varn_assert(this->type_ != elfcpp::PT_LOAD);
  varn_assert(!this->are_addresses_set_);

  const Output_data_list* pdl = &this->output_lists_[0];
  if (pdl->empty())
    {
      varn_assert(increase == 0);
      this->vaddr_ = 0;
      this->paddr_ = 0;
      this->are_addresses_set_ = true;
      this->memsz_ = 0;
      this->min_p_align_ = 0;
      this->offset_ = 0;
      this->filesz_ = 0;
      return;
    }

  const Output_data* first = NULL;
  const Output_data* last_data = NULL;
  const Output_data* last_bss = NULL;
  for (const Output_data* od : *pdl)
    {
      varn_assert(od->is_address_valid());
      if (first == NULL
	  || od->address() < first->address()
	  || (od->address() == first->address()
	      && od->data_size() < first->data_size()))
	first = od;
      const Output_data** plast;
      if (od->is_section() && od->is_section_type(elfcpp::SHT_NOBITS))
	plast = &last_bss;
      else
	plast = &last_data;
      if (*plast == NULL
	  || od->address() > (*plast)->address()
	  || (od->address() == (*plast)->address()
	      && od->data_size() > (*plast)->data_size()))
	*plast = od;
    }

  this->vaddr_ = first->address();
  this->paddr_ = (first->has_load_address()
		  ? first->load_address()
		  : this->vaddr_);
  this->are_addresses_set_ = true;
  this->offset_ = first->offset();

  if (last_data == NULL)
    this->filesz_ = 0;
  else
    this->filesz_ = (last_data->address() + last_data->data_size()
		     - this->vaddr_);

  const Output_data* last = last_bss != NULL ? last_bss : last_data;
  this->memsz_ = last->address() + last->data_size() - this->vaddr_;

  this->filesz_ += increase;
  this->memsz_ += increase;

  if (this->type_ == elfcpp::PT_GNU_RELRO)
    {
      // The relro area ends on a page boundary.
      uint64_t page_align = parameters->target().abi_pagesize();
      uint64_t segment_end = this->vaddr_ + this->memsz_;
      if (parameters->incremental_update())
	{
	  segment_end = align_address(segment_end, page_align);
	  this->memsz_ = segment_end - this->vaddr_;
	}
      else if (placed_by_phdrs
	       && segment_end != align_address(segment_end, page_align))
	varn_error(_("PT_GNU_RELRO segment of the PHDRS clause ends at %#llx, "
		     "not on a page boundary"),
		   static_cast<unsigned long long>(segment_end));
      else if (segment_end != align_address(segment_end, page_align))
	{
	  // The layout could not end the area on a page boundary.  The
	  // loader protects whole pages only: when the area begins its
	  // load segment, the pages it fills are protected; otherwise
	  // the first page may hold writable data, and nothing is.
	  uint64_t protected_end = segment_end & ~(page_align - 1);
	  if (relro_padded && protected_end > this->vaddr_)
	    {
	      this->memsz_ = protected_end - this->vaddr_;
	      if (this->filesz_ > this->memsz_)
		this->filesz_ = this->memsz_;
	    }
	  else
	    {
	      this->vaddr_ = 0;
	      this->paddr_ = 0;
	      this->memsz_ = 0;
	      this->min_p_align_ = 0;
	      this->offset_ = 0;
	      this->filesz_ = 0;
	    }
	}
    }

  if (this->type_ == elfcpp::PT_TLS)
    {
      uint64_t segment_align = this->maximum_alignment();
      // Seen only with damaged objects so far: refused, the link fails.
      if (this->vaddr_ != align_address(this->vaddr_, segment_align))
	varn_error(_("thread-local segment at %#llx is not aligned to %llu"),
		   static_cast<unsigned long long>(this->vaddr_),
		   static_cast<unsigned long long>(segment_align));
      this->memsz_ = align_address(this->memsz_, segment_align);
    }
}

void
Output_segment::set_tls_offsets()
{
  varn_assert(this->type_ == elfcpp::PT_TLS);
  // Headers that a PHDRS clause put in the segment have no offset in
  // the block.
  for (Output_data* od : this->output_lists_[0])
    if (od->is_section())
      od->set_tls_offset(this->vaddr_);
}

} // End namespace varn.
