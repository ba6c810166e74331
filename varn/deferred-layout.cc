// deferred-layout.cc -- sections of ordinary objects set aside while
// plugins have claimed files, laid out once the replacement files are in.

#include "varn.h"

#include "layout.h"
#include "object.h"
#include "options.h"
#include "parameters.h"
#include "plugin.h"

namespace varn
{

// Postpones the layout of allocated sections while the plugin manager asks for it, and lays them
// out in a later pass. The first method records a section and marks its slot in the object's
// output section table; the second takes the records in the order they were made. The slot links
// the two: if it has become NULL in between, the section is skipped.
template<int size, bool big_endian>
bool
Sized_relobj_file<size, big_endian>::defer_section_layout(
    Layout*, bool* registered, unsigned int shndx, const char* name,
    const unsigned char* pshdr, unsigned int reloc_shndx,
    unsigned int reloc_type)
{
  const General_options& options = parameters->options();
  if (!options.has_plugins() || !options.plugins()->should_defer_layout())
    return false;
  typename elfcpp::Shdr<size, big_endian> shdr(pshdr);
  if ((shdr.get_sh_flags() & elfcpp::SHF_ALLOC) == 0)
    return false;

  if (!*registered)
    {
      // The caller's flag makes the object register once, however many of its sections are
      // deferred.
      options.plugins()->add_deferred_layout_object(this);
      *registered = true;
    }
  this->deferred_layout_.push_back(Deferred_layout(shndx, name, pshdr,
						   reloc_shndx, reloc_type));
  // The marker must differ from NULL, which the later pass takes to mean that the section was
  // dropped.
  this->output_sections()[shndx] = Relobj::deferred_marker();
  this->section_offsets()[shndx] = this->invalid_address;
  return true;
}

template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::do_layout_deferred_sections(
    Layout* layout)
{
  for (const Deferred_layout& deferred : this->deferred_layout_)
    {
      // A slot emptied in the meantime stays out of the link.
      varn_assert(deferred.shndx_ < this->output_sections().size());
      if (this->output_sections()[deferred.shndx_] == NULL)
	continue;
      typename elfcpp::Shdr<size, big_endian> shdr(deferred.shdr_data_);
      this->layout_section(layout, deferred.shndx_, deferred.name_.c_str(),
			   shdr, deferred.reloc_shndx_, deferred.reloc_type_);
    }
  // Emptied so that a second call does not lay out the same sections again.
  this->deferred_layout_.clear();
}

#define VARN_DEFERRED_INSTANTIATE(SIZE, BIG)				\
  template bool								\
  Sized_relobj_file<SIZE, BIG>::defer_section_layout(			\
      Layout*, bool*, unsigned int, const char*, const unsigned char*,	\
      unsigned int, unsigned int);					\
  template void								\
  Sized_relobj_file<SIZE, BIG>::do_layout_deferred_sections(Layout*);

// The template bodies are visible only in this source file, so each size and byte order used
// elsewhere must be instantiated here.
VARN_DEFERRED_INSTANTIATE(32, false)
VARN_DEFERRED_INSTANTIATE(32, true)
VARN_DEFERRED_INSTANTIATE(64, false)
VARN_DEFERRED_INSTANTIATE(64, true)

#undef VARN_DEFERRED_INSTANTIATE

} // End namespace varn.
