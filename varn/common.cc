// common.cc -- allocation of common symbols.

#include <algorithm>
#include <cstring>

#include "common.h"
#include "layout.h"
#include "mapfile.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "symtab.h"
#include "target.h"

namespace varn
{

// Gives common symbols that are still unallocated a place in the output. The task hands over to
// Symbol_table::allocate_commons, which picks a sort order and runs do_allocate_commons_list on
// each non-empty list: normal, TLS, small and large. That method drops stale entries, sorts the
// rest with Sort_commons, and then either lays them out in a new data space or, in an incremental
// update, takes free room in an existing section. Until a symbol is allocated, its value holds its
// required alignment, which both sorting and placement depend on.
void
Allocate_commons_task::run(Workqueue*)
{ this->symtab_->allocate_commons(this->layout_, this->mapfile_); }

// The order of common symbols; nulls go last.

template<int size>
class Sort_commons
{
 public:
  Sort_commons(const Symbol_table* symtab,
	       Symbol_table::Sort_commons_order sort_order)
    : symtab_(symtab), sort_order_(sort_order)
  { }

  bool
  operator()(const Symbol* a, const Symbol* b) const;

 private:
  const Symbol_table* symtab_;
  Symbol_table::Sort_commons_order sort_order_;
};

// Nulls compare greater than any symbol and equal to each other, which keeps this a strict weak
// ordering, as std::sort requires.
template<int size>
bool
Sort_commons<size>::operator()(const Symbol* pa, const Symbol* pb) const
{
  if (pa == NULL)
    return false;
  if (pb == NULL)
    return true;

  const Sized_symbol<size>* psa = this->symtab_->template get_sized_symbol<size>(pa);
  const Sized_symbol<size>* psb = this->symtab_->template get_sized_symbol<size>(pb);
  typename Sized_symbol<size>::Size_type sa = psa->symsize();
  typename Sized_symbol<size>::Size_type sb = psb->symsize();
  // For a common symbol the value is its alignment, not an address, so sorting has to happen
  // before allocation replaces it.
  typename Sized_symbol<size>::Value_type aa = psa->value();
  typename Sized_symbol<size>::Value_type ab = psb->value();

  switch (this->sort_order_)
    {
    case Symbol_table::SORT_COMMONS_BY_SIZE_DESCENDING:
      if (sa != sb)
	return sa > sb;
      if (aa != ab)
	return aa > ab;
      break;
    case Symbol_table::SORT_COMMONS_BY_ALIGNMENT_DESCENDING:
      if (aa != ab)
	return aa > ab;
      if (sa != sb)
	return sa > sb;
      break;
    case Symbol_table::SORT_COMMONS_BY_ALIGNMENT_ASCENDING:
      if (aa != ab)
	return aa < ab;
      // Size stays descending even when alignment ascends; only the main key is reversed.
      if (sa != sb)
	return sa > sb;
      break;
    default:
      varn_unreachable();
    }
  // The name settles ties, so symbols of equal size and alignment do not depend on their order in
  // the list.
  return strcmp(psa->name(), psb->name()) < 0;
}

void
Symbol_table::allocate_commons(Layout* layout, Mapfile* mapfile)
{
  Sort_commons_order sort_order;
  // Without --sort-common the largest symbols come first. With the option but no value, alignment
  // descending applies.
  if (!parameters->options().user_set_sort_common())
    sort_order = SORT_COMMONS_BY_SIZE_DESCENDING;
  else
    {
      const char* order = parameters->options().sort_common();
      if (*order == '\0' || strcmp(order, "descending") == 0)
	sort_order = SORT_COMMONS_BY_ALIGNMENT_DESCENDING;
      else if (strcmp(order, "ascending") == 0)
	sort_order = SORT_COMMONS_BY_ALIGNMENT_ASCENDING;
      else
	{
	  varn_error("invalid --sort-common argument: %s", order);
	  // The error is recorded and an order is still chosen, so that allocation can carry on.
	  sort_order = SORT_COMMONS_BY_SIZE_DESCENDING;
	}
    }

  Commons_type* lists[4] = { &this->commons_, &this->tls_commons_,
			     &this->small_commons_, &this->large_commons_ };
  const Commons_section_type types[4] = { COMMONS_NORMAL, COMMONS_TLS,
					  COMMONS_SMALL, COMMONS_LARGE };
  int size = parameters->target().get_size();
  if (size != 32 && size != 64)
    varn_unreachable();
  for (int i = 0; i < 4; ++i)
    {
      if (lists[i]->empty())
	continue;
      if (size == 32)
	this->do_allocate_commons_list<32>(layout, types[i], lists[i],
					   mapfile, sort_order);
      else
	this->do_allocate_commons_list<64>(layout, types[i], lists[i],
					   mapfile, sort_order);
    }
}

// The lists are emptied by allocation, so this is useful only before allocate_commons has run.
const Symbol_table::Commons_type&
Symbol_table::commons(Commons_section_type type) const
{
  switch (type)
    {
    case COMMONS_NORMAL:
      return this->commons_;
    case COMMONS_TLS:
      return this->tls_commons_;
    case COMMONS_SMALL:
      return this->small_commons_;
    case COMMONS_LARGE:
      return this->large_commons_;
    default:
      varn_unreachable();
    }
}

template<int size>
void
Symbol_table::do_allocate_commons_list(Layout* layout,
				       Commons_section_type commons_section_type,
				       Commons_type* commons, Mapfile* mapfile,
				       Sort_commons_order sort_order)
{
  typedef typename Sized_symbol<size>::Value_type Value_type;

  // Forwarders are followed; what is no longer common drops out.
  Value_type addralign = 0;
  bool any = false;
  // The resolved symbol is written back, so sorting and placement see the real one. The same pass
  // finds the largest alignment, which the whole data space needs.
  for (Commons_type::iterator p = commons->begin(); p != commons->end(); ++p)
    {
      Symbol* sym = *p;
      if (sym->is_forwarder())
	{
	  sym = this->resolve_forwards(sym);
	  *p = sym;
	}
      if (!sym->is_common())
	*p = NULL;
      else
	{
	  any = true;
	  Sized_symbol<size>* ssym = this->get_sized_symbol<size>(sym);
	  if (ssym->value() > addralign)
	    addralign = ssym->value();
	}
    }
  // Returning here avoids creating an output section for a list with nothing left to allocate.
  if (!any)
    return;

  std::sort(commons->begin(), commons->end(),
	    Sort_commons<size>(this, sort_order));

  const char* name;
  const char* ds_name;
  elfcpp::Elf_Xword flags = elfcpp::SHF_WRITE | elfcpp::SHF_ALLOC;
  switch (commons_section_type)
    {
    case COMMONS_NORMAL:
      name = ".bss";
      ds_name = "** common";
      break;
    case COMMONS_TLS:
      flags |= elfcpp::SHF_TLS;
      name = ".tbss";
      ds_name = "** tls common";
      break;
    case COMMONS_SMALL:
      flags |= parameters->target().small_common_section_flags();
      name = ".sbss";
      ds_name = "** small common";
      break;
    case COMMONS_LARGE:
      flags |= parameters->target().large_common_section_flags();
      name = ".lbss";
      ds_name = "** large common";
      break;
    default:
      varn_unreachable();
    }

  Output_data_space* poc;
  Output_section* os;
  if (!parameters->incremental_update())
    {
      // The space joins its section while still empty; its size is set after the symbols have been
      // laid out.
      poc = new Output_data_space(addralign, ds_name);
      os = layout->add_output_section_data(name, elfcpp::SHT_NOBITS, flags,
					   poc, ORDER_INVALID, false);
    }
  else
    {
      poc = NULL;
      os = layout->find_output_section(name);
      // Without the section in the base output nothing can be placed.
      if (os == NULL)
	varn_fallback(_("out of patch space in section %s; "
			"relink with --incremental-full"), name);
    }

  // os may be null here, so it is tested before the section is marked.
  if (os != NULL)
    {
      if (commons_section_type == COMMONS_SMALL)
	os->set_is_small_section();
      else if (commons_section_type == COMMONS_LARGE)
	os->set_is_large_section();
    }

  Value_type off = 0;
  for (Commons_type::iterator p = commons->begin(); p != commons->end(); ++p)
    {
      Symbol* sym = *p;
      // Sorting put the nulls last, so the first one ends the useful part of the list.
      if (sym == NULL)
	break;
      // A symbol listed twice is no longer common the second time.
      if (!sym->is_common())
	continue;

      Sized_symbol<size>* ssym = this->get_sized_symbol<size>(sym);
      if (mapfile != NULL)
	mapfile->report_allocate_common(sym, ssym->symsize());

      if (poc != NULL)
	{
	  Value_type align = ssym->value();
	  // Rounds up to a power-of-two alignment. After a 10-byte symbol at 0, one of size 8 and
	  // alignment 8 goes to (10 + 7) & ~7 = 16, leaving off at 24. Alignment 0 must skip this, as
	  // its mask would be zero and send off back to 0.
	  if (align > 1)
	    off = (off + align - 1) & ~(align - 1);
	  ssym->allocate_common(poc, off);
	  off += ssym->symsize();
	}
      else
	{
	  // In an incremental update the room comes from the existing section, which can run out; -1
	  // signals that, and a full relink is asked for.
	  off_t got = os->allocate(ssym->symsize(), ssym->value());
	  if (got == -1)
	    varn_fallback(_("out of patch space in section %s; "
			    "relink with --incremental-full"),
			  os->name());
	  ssym->allocate_common(os, got);
	}
    }

  if (poc != NULL)
    poc->set_current_data_size(off);

  // The entries are placed now, so the list is emptied to keep a later call from going over them
  // again.
  commons->clear();
}

} // End namespace varn.
