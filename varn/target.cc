// target.cc -- defaults of the back-end interface.

#include "target.h"
#include "options.h"
#include "object.h"
#include "dynobj.h"
#include "fileread.h"
#include "layout.h"
#include "output.h"
#include "symtab.h"

namespace varn
{

// Supplies the defaults of a back end: page sizes, tests on names and symbols, creation of input
// objects and output sections, and helpers that compare or blank out bytes in a section view. Page
// sizes and the segment gap come from the options when given there, otherwise from the constants
// behind pti_. The four do_make_elf_object overloads share one template, which picks the object
// class from the ELF file type. The sized part of the interface patches the ELF header and is
// instantiated at the end for both classes and byte orders.
uint64_t
Target::abi_pagesize() const
{
  // Zero counts as not given, so the back end's own value applies.
  if (parameters->options().max_page_size() > 0)
    return parameters->options().max_page_size();
  return this->pti_->abi_pagesize;
}

uint64_t
Target::common_pagesize() const
{
  uint64_t ret = this->pti_->common_pagesize;
  if (parameters->options().common_page_size() > 0)
    ret = parameters->options().common_page_size();
  // The result is capped at the ABI page size: with 65536 asked for and an ABI page of 4096, it is
  // 4096.
  uint64_t abi = this->abi_pagesize();
  return ret < abi ? ret : abi;
}

uint64_t
Target::rosegment_gap() const
{
  // Unlike the page sizes, this asks whether the option was given, so an explicit gap of 0 is
  // honoured.
  if (parameters->options().user_set_rosegment_gap())
    return parameters->options().rosegment_gap();
  return this->pti_->rosegment_gap;
}

// Each character is read only after the one before it matched, so an empty or short name is not
// read past its terminating null.
bool
Target::do_is_local_label_name(const char* name) const
{
  // .L and .. are local labels; so is _.L_.
  if (name[0] == '.' && (name[1] == 'L' || name[1] == '.'))
    return true;
  if (name[0] == '_' && name[1] == '.' && name[2] == 'L' && name[3] == '_')
    return true;
  return false;
}

// Matching is by prefix, so .rodata._ZTV3Foo gives false while .data.rel.ro alone gives true.
bool
Target::do_section_may_have_icf_unsafe_pointers(const char* section_name)
  const
{
  // Vtables, construction vtables and unwind data never hold pointers
  // that folding must respect.
  return (!is_prefix_of(".rodata._ZTV", section_name)
	  && !is_prefix_of(".data.rel.ro._ZTV", section_name)
	  && !is_prefix_of(".rodata._ZTC", section_name)
	  && !is_prefix_of(".data.rel.ro._ZTC", section_name)
	  && !is_prefix_of(".eh_frame", section_name));
}

// The default goes by the symbol's type alone and ignores the other argument.
bool
Target::do_is_call_to_non_split(const Symbol* sym, unsigned int) const
{
  return sym->type() == elfcpp::STT_FUNC;
}

// The range is the whole PLT; the bytes passed in are not looked at.
void
Target::do_plt_fde_location(const Output_data* plt, const unsigned char*,
			    uint64_t* address, off_t* len) const
{
  *address = plt->address();
  *len = plt->data_size();
}

void
Target::do_calls_non_split(Relobj* object, unsigned int, section_offset_type,
			   section_size_type, unsigned char*,
			   section_size_type, std::string*,
			   std::string*) const
{
  // Reported once for the whole link.
  static bool warned;
  if (!warned)
    {
      // This is an error, not a warning, whatever the flag's name, and only the first object to
      // get here is named.
      varn_error(_("linker does not include stack split support "
		   "required by %s"),
		 object->name().c_str());
      warned = true;
    }
}

template<int size, bool big_endian>
Object*
Target::do_make_elf_object_implementation(
    const std::string& name, Input_file* input_file, off_t offset,
    const elfcpp::Ehdr<size, big_endian>& ehdr)
{
  int et = ehdr.get_e_type();
  // An executable is accepted only when just its symbols are wanted, and is then read through the
  // same class as a relocatable file. Any other executable ends in the error below.
  if (et == elfcpp::ET_REL
      || (et == elfcpp::ET_EXEC && input_file->just_symbols()))
    {
      Sized_relobj_file<size, big_endian>* obj =
	new Sized_relobj_file<size, big_endian>(name, input_file, offset,
						ehdr);
      return set_up_object(obj);
    }
  else if (et == elfcpp::ET_DYN)
    {
      Sized_dynobj<size, big_endian>* obj =
	new Sized_dynobj<size, big_endian>(name, input_file, offset, ehdr);
      return set_up_object(obj);
    }
  else
    {
      varn_error(_("%s: unsupported ELF file type %d"), name.c_str(), et);
      // Callers must expect null for a file type that is not handled.
      return NULL;
    }
}

// The header's type selects the overload, which fixes class and byte order for the template.
Object*
Target::do_make_elf_object(const std::string& name, Input_file* input_file,
			   off_t offset, const elfcpp::Ehdr<32, false>& ehdr)
{
  return this->do_make_elf_object_implementation<32, false>(name, input_file,
							     offset, ehdr);
}

Object*
Target::do_make_elf_object(const std::string& name, Input_file* input_file,
			   off_t offset, const elfcpp::Ehdr<32, true>& ehdr)
{
  return this->do_make_elf_object_implementation<32, true>(name, input_file,
							    offset, ehdr);
}

Object*
Target::do_make_elf_object(const std::string& name, Input_file* input_file,
			   off_t offset, const elfcpp::Ehdr<64, false>& ehdr)
{
  return this->do_make_elf_object_implementation<64, false>(name, input_file,
							     offset, ehdr);
}

Object*
Target::do_make_elf_object(const std::string& name, Input_file* input_file,
			   off_t offset, const elfcpp::Ehdr<64, true>& ehdr)
{
  return this->do_make_elf_object_implementation<64, true>(name, input_file,
							    offset, ehdr);
}

Output_section*
Target::do_make_output_section(const char* name, elfcpp::Elf_Word type,
			       elfcpp::Elf_Xword flags)
{
  return new Output_section(name, type, flags);
}

bool
Target::do_may_relax() const
{
  return parameters->options().relax();
}

bool
Target::match_view(const unsigned char* view, section_size_type view_size,
		   section_offset_type offset, const char* bytes,
		   size_t length) const
{
  // The sign is tested before the cast, which would turn a negative offset into a huge one. A
  // range past the end is a mismatch, not an error: in a 16-byte view, 4 bytes at offset 12 are
  // compared, at 13 they are refused.
  if (offset < 0
      || static_cast<section_size_type>(offset) + length > view_size)
    return false;
  return memcmp(view + offset, bytes, length) == 0;
}

void
Target::set_view_to_nop(unsigned char* view, section_size_type view_size,
			section_offset_type offset, size_t length) const
{
  // Here, unlike in match_view, a range outside the view is a caller's mistake.
  varn_assert(offset >= 0
	      && static_cast<section_size_type>(offset) + length <= view_size);
  if (!this->has_code_fill())
    memset(view + offset, 0, length);
  else
    {
      std::string fill = this->code_fill(length);
      // The back end's fill must hold at least length bytes, as that many are copied from it.
      memcpy(view + offset, fill.data(), length);
    }
}

void
Target::define_empty_irelative_range(Symbol_table* symtab, Layout* layout,
				     const char* start, const char* end)
{
  if (!parameters->doing_static_link())
    return;
  Output_segment* seg = layout->find_output_segment(elfcpp::PT_LOAD,
						    elfcpp::PF_W, 0);
  // Both names get the same value, the start of the writable segment or the constant 0 without
  // one. Code that walks from start to end therefore finds nothing to do.
  for (const char* name : { start, end })
    {
      if (seg != NULL)
	symtab->define_in_output_segment(name, NULL, Symbol_table::PREDEFINED,
					 seg, 0, 0, elfcpp::STT_NOTYPE,
					 elfcpp::STB_GLOBAL,
					 elfcpp::STV_HIDDEN, 0,
					 Symbol::SEGMENT_START, true);
      else
	symtab->define_as_constant(name, NULL, Symbol_table::PREDEFINED, 0, 0,
				   elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL,
				   elfcpp::STV_HIDDEN, 0, true, false);
    }
}

template<int size, bool big_endian>
void
Sized_target<size, big_endian>::do_adjust_elf_header(unsigned char* view,
						     int len)
{
  elfcpp::ELFOSABI osabi = this->osabi();
  if (osabi != elfcpp::ELFOSABI_NONE)
    {
      // The view must be the whole ELF header, 52 bytes for 32-bit and 64 for 64-bit. The patched
      // field is a single byte, so byte order plays no part.
      varn_assert(len == elfcpp::Elf_sizes<size>::ehdr_size);
      view[elfcpp::EI_OSABI] = static_cast<unsigned char>(osabi);
    }
}

// The member template's body is in this source file, so other files can link to it only for the
// combinations instantiated here.
template class Sized_target<32, false>;
template class Sized_target<32, true>;
template class Sized_target<64, false>;
template class Sized_target<64, true>;

} // End namespace varn.
