// output-headers.cc -- the ELF file header, the program header table and
// the section header table.

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "output.h"
#include "errors.h"
#include "layout.h"
#include "mapfile.h"
#include "options.h"
#include "parameters.h"
#include "symtab.h"
#include "target.h"

namespace varn
{

// ---- Output_file_header.

Output_file_header::Output_file_header(Target* target,
				       const Symbol_table* symtab,
				       const Output_segment_headers* osh)
  : target_(target), symtab_(symtab), segment_header_(osh),
    section_header_(NULL), shstrtab_(NULL)
{
  // The size depends only on the ELF class, 52 bytes for 32-bit output and 64 for 64-bit.
  // do_sized_write derives the same number from its template argument.
  this->set_data_size(parameters->target().get_size() == 32
		      ? elfcpp::Elf_sizes<32>::ehdr_size
		      : elfcpp::Elf_sizes<64>::ehdr_size);
}

void
Output_file_header::set_final_data_size()
{
  this->set_data_size(parameters->target().get_size() == 32
		      ? elfcpp::Elf_sizes<32>::ehdr_size
		      : elfcpp::Elf_sizes<64>::ehdr_size);
}

// Has to run before do_write: the constructor leaves both pointers NULL and do_sized_write uses
// them without a check. A NULL segment_header_, by contrast, is allowed and means there are no
// program headers.
void
Output_file_header::set_section_info(const Output_section_headers* shdrs,
				     const Output_section* shstrtab)
{
  this->section_header_ = shdrs;
  this->shstrtab_ = shstrtab;
}

void
Output_file_header::do_write(Output_file* of)
{
  // Only a layout that has already failed puts the header elsewhere, and
  // its output is not kept.
  if (this->offset() != 0)
    {
      varn_assert(parameters->errors()->error_count() > 0);
      return;
    }
#define VARN_CALL(S, B) this->do_sized_write<S, B>(of)
  VARN_SIZED_DISPATCH(VARN_CALL)
#undef VARN_CALL
}

// Builds the header in a view of the file's first bytes. The offsets, sizes and section numbers it
// copies must be final by now.
template<int size, bool big_endian>
void
Output_file_header::do_sized_write(Output_file* of)
{
  const int ehdr_size = elfcpp::Elf_sizes<size>::ehdr_size;
  unsigned char* view = of->get_output_view(0, ehdr_size);
  elfcpp::Ehdr_write<size, big_endian> oehdr(view);

  unsigned char e_ident[elfcpp::EI_NIDENT];
  // Clearing first gives the identification bytes not assigned below, such as the OS ABI, a
  // defined value of 0.
  memset(e_ident, 0, elfcpp::EI_NIDENT);
  e_ident[elfcpp::EI_MAG0] = elfcpp::ELFMAG0;
  e_ident[elfcpp::EI_MAG1] = elfcpp::ELFMAG1;
  e_ident[elfcpp::EI_MAG2] = elfcpp::ELFMAG2;
  e_ident[elfcpp::EI_MAG3] = elfcpp::ELFMAG3;
  e_ident[elfcpp::EI_CLASS] = (size == 32 ? elfcpp::ELFCLASS32
			       : elfcpp::ELFCLASS64);
  e_ident[elfcpp::EI_DATA] = (big_endian ? elfcpp::ELFDATA2MSB
			      : elfcpp::ELFDATA2LSB);
  e_ident[elfcpp::EI_VERSION] = elfcpp::EV_CURRENT;
  oehdr.put_e_ident(e_ident);

  elfcpp::ET e_type;
  // The order of the tests matters: relocatable output is ET_REL even if it would also count as
  // position independent.
  if (parameters->options().relocatable())
    e_type = elfcpp::ET_REL;
  else if (parameters->options().output_is_position_independent())
    e_type = elfcpp::ET_DYN;
  else
    e_type = elfcpp::ET_EXEC;
  oehdr.put_e_type(e_type);
  oehdr.put_e_machine(this->target_->machine_code());
  oehdr.put_e_version(elfcpp::EV_CURRENT);
  oehdr.put_e_entry(this->entry<size>());

  if (this->segment_header_ == NULL)
    oehdr.put_e_phoff(0);
  else
    oehdr.put_e_phoff(this->segment_header_->offset());
  oehdr.put_e_shoff(this->section_header_->offset());
  oehdr.put_e_flags(this->target_->processor_specific_flags());
  oehdr.put_e_ehsize(ehdr_size);

  if (this->segment_header_ == NULL)
    {
      oehdr.put_e_phentsize(0);
      oehdr.put_e_phnum(0);
    }
  else
    {
      const int phdr_size = elfcpp::Elf_sizes<size>::phdr_size;
      // The count comes from the table's byte size, e.g. 504 / 56 = 9 in 64-bit output. e_phnum
      // has 16 bits, and 0xffff tells readers to take the count from sh_info of section header 0,
      // where Output_section_headers::do_sized_write puts it. So 65534 segments are stored
      // directly, while 70000 give 0xffff here and 70000 there.
      size_t phnum = this->segment_header_->data_size() / phdr_size;
      oehdr.put_e_phentsize(phdr_size);
      oehdr.put_e_phnum(phnum < 0xffffU ? phnum : 0xffffU);
    }

  const int shdr_size = elfcpp::Elf_sizes<size>::shdr_size;
  // The count includes the null entry. Below SHN_LORESERVE (0xff00) it is stored directly; 65280
  // gives 0 here and 65280 in sh_size of section header 0.
  size_t section_count = this->section_header_->data_size() / shdr_size;
  oehdr.put_e_shentsize(shdr_size);
  oehdr.put_e_shnum(section_count < elfcpp::SHN_LORESERVE ? section_count : 0);

  // An index in the reserved range would be misread, so SHN_XINDEX stands in for it and sh_link of
  // section header 0 holds the real one.
  unsigned int shstrndx = this->shstrtab_->out_shndx();
  oehdr.put_e_shstrndx(shstrndx < elfcpp::SHN_LORESERVE ? shstrndx
		       : static_cast<unsigned int>(elfcpp::SHN_XINDEX));

  // The target edits the finished bytes, so this must follow the last put and precede the write.
  this->target_->adjust_elf_header(view, ehdr_size);
  of->write_output_view(0, ehdr_size, view);
}

// Finds the entry address by trying the text as a symbol name first and as a number second, so a
// symbol spelled like a number wins. If neither works the result is 0.
template<int size>
typename elfcpp::Elf_types<size>::Elf_Addr
Output_file_header::entry()
{
  const General_options& options = parameters->options();
  // Warnings are limited to an entry named by option for an executable; in other cases a missing
  // entry passes without a message.
  const bool should_issue_warning = (options.entry() != NULL
				     && !options.relocatable()
				     && !options.shared());
  const char* entry = parameters->entry();
  Symbol* sym = this->symtab_->lookup(entry);

  typename Sized_symbol<size>::Value_type v;
  if (sym != NULL)
    {
      Sized_symbol<size>* ssym = this->symtab_->get_sized_symbol<size>(sym);
      if (!ssym->is_defined() && should_issue_warning)
	varn_warning("entry symbol '%s' exists but is not defined", entry);
      v = ssym->value();
    }
  else
    {
      // An entry given as a number.
      char* endptr;
      // strtoull sets errno on overflow but does not clear it on success, so an old error would
      // make a good number look bad.
      errno = 0;
      // Base 0 accepts C notation: 0x1000 and 4096 both give 4096, and 010 gives 8.
      v = strtoull(entry, &endptr, 0);
      // An empty string needs its own test, since parsing it stops at the terminator just as a
      // complete number does. For 12ab, endptr stops at the a and the text is refused.
      if (*entry == '\0' || *endptr != '\0' || errno != 0)
	{
	  if (should_issue_warning)
	    varn_warning("cannot find entry symbol '%s'", entry);
	  v = 0;
	}
    }
  return v;
}

void
Output_file_header::do_print_to_mapfile(Mapfile* mapfile) const
{
  mapfile->print_output_data(this, _("** file header"));
}

// ---- Output_segment_headers.

Output_segment_headers::Output_segment_headers(
    const std::vector<Output_segment*>& segment_list)
  : segment_list_(segment_list)
{
  this->set_current_data_size_for_child(this->do_size());
}

off_t
Output_segment_headers::do_size() const
{
  // A program header takes 32 bytes in 32-bit output and 56 in 64-bit, so 9 segments need 288 or
  // 504 bytes.
  const int phdr_size = (parameters->target().get_size() == 32
			 ? elfcpp::Elf_sizes<32>::phdr_size
			 : elfcpp::Elf_sizes<64>::phdr_size);
  return this->segment_list_.size() * phdr_size;
}

void
Output_segment_headers::do_write(Output_file* of)
{
#define VARN_CALL(S, B) this->do_sized_write<S, B>(of)
  VARN_SIZED_DISPATCH(VARN_CALL)
#undef VARN_CALL
}

template<int size, bool big_endian>
void
Output_segment_headers::do_sized_write(Output_file* of)
{
  const int phdr_size = elfcpp::Elf_sizes<size>::phdr_size;
  off_t all_phdrs_size = this->segment_list_.size() * phdr_size;
  varn_assert(all_phdrs_size == this->data_size());
  unsigned char* view = of->get_output_view(this->offset(), all_phdrs_size);
  unsigned char* v = view;
  for (Output_segment* seg : this->segment_list_)
    {
      elfcpp::Phdr_write<size, big_endian> ophdr(v);
      ophdr.put_p_type(seg->type());
      ophdr.put_p_offset(seg->offset());
      ophdr.put_p_vaddr(seg->vaddr());
      ophdr.put_p_paddr(seg->paddr());
      ophdr.put_p_filesz(seg->filesz());
      ophdr.put_p_memsz(seg->memsz());
      ophdr.put_p_flags(seg->flags());
      // p_align is the larger of what the contents need and the segment's own minimum: 0x10 and
      // 0x1000 give 0x1000.
      uint64_t align = seg->maximum_alignment();
      if (seg->minimum_p_align() > align)
	align = seg->minimum_p_align();
      ophdr.put_p_align(align);
      v += phdr_size;
    }
  varn_assert(v - view == all_phdrs_size);
  of->write_output_view(this->offset(), all_phdrs_size, view);
}

void
Output_segment_headers::do_print_to_mapfile(Mapfile* mapfile) const
{
  mapfile->print_output_data(this, _("** segment headers"));
}

// ---- Output_section_headers.

Output_section_headers::Output_section_headers(
    const Layout* layout,
    const std::vector<Output_segment*>* segment_list,
    const std::vector<Output_section*>* section_list,
    const std::vector<Output_section*>* unattached_section_list,
    const Stringpool* secnamepool,
    const Output_section* shstrtab_section)
  : layout_(layout), segment_list_(segment_list),
    section_list_(section_list),
    unattached_section_list_(unattached_section_list),
    secnamepool_(secnamepool), shstrtab_section_(shstrtab_section)
{
  this->set_current_data_size_for_child(this->do_size());
}

// Counts the entries do_sized_write will write, so the two must agree on which sections are
// included. With 64-byte headers, the null entry, 20 sections in segments and 10 unattached ones
// make 31 * 64 = 1984 bytes.
off_t
Output_section_headers::do_size() const
{
  // The null entry.
  off_t count = 1;
  if (parameters->options().relocatable())
    {
      for (const Output_section* os : *this->section_list_)
	if ((os->flags() & elfcpp::SHF_ALLOC) != 0)
	  ++count;
    }
  else
    {
      // Other segments, such as PT_DYNAMIC, describe parts of the loaded ones, so counting them
      // would include sections twice.
      for (Output_segment* seg : *this->segment_list_)
	if (seg->type() == elfcpp::PT_LOAD)
	  count += seg->output_section_count();
    }
  // For relocatable output this also covers the SHT_GROUP sections, which do_sized_write emits in
  // its first loop and skips in the last.
  count += this->unattached_section_list_->size();

  const int shdr_size = (parameters->target().get_size() == 32
			 ? elfcpp::Elf_sizes<32>::shdr_size
			 : elfcpp::Elf_sizes<64>::shdr_size);
  return count * shdr_size;
}

void
Output_section_headers::do_write(Output_file* of)
{
#define VARN_CALL(S, B) this->do_sized_write<S, B>(of)
  VARN_SIZED_DISPATCH(VARN_CALL)
#undef VARN_CALL
}

template<int size, bool big_endian>
void
Output_section_headers::do_sized_write(Output_file* of)
{
  off_t all_shdrs_size = this->data_size();
  unsigned char* view = of->get_output_view(this->offset(), all_shdrs_size);
  const int shdr_size = elfcpp::Elf_sizes<size>::shdr_size;
  unsigned char* v = view;

  {
    // Entry 0 describes no section, but its size, link and info fields carry the numbers that do
    // not fit in the ELF header. They stay 0 when the header holds the value itself, so the limits
    // here must match those in Output_file_header::do_sized_write.
    elfcpp::Shdr_write<size, big_endian> oshdr(v);
    oshdr.put_sh_name(0);
    oshdr.put_sh_type(elfcpp::SHT_NULL);
    oshdr.put_sh_flags(0);
    oshdr.put_sh_addr(0);
    oshdr.put_sh_offset(0);

    size_t section_count = all_shdrs_size / shdr_size;
    oshdr.put_sh_size(section_count < elfcpp::SHN_LORESERVE
		      ? 0 : section_count);

    unsigned int shstrndx = this->shstrtab_section_->out_shndx();
    oshdr.put_sh_link(shstrndx < elfcpp::SHN_LORESERVE ? 0 : shstrndx);

    size_t segment_count = this->segment_list_->size();
    // 0xffff itself already counts as too large, because e_phnum uses that value as the marker.
    oshdr.put_sh_info(segment_count < 0xffffU ? 0 : segment_count);
    oshdr.put_sh_addralign(0);
    oshdr.put_sh_entsize(0);
  }
  v += shdr_size;

  unsigned int shndx = 1;
  // Writes the next header and insists that its position equals the section's index. Other headers
  // refer to sections by that index, so the loops below must visit sections in the order in which
  // the indexes were given out.
  auto write_one = [&](const Output_section* os)
    {
      varn_assert(os->out_shndx() == shndx);
      elfcpp::Shdr_write<size, big_endian> oshdr(v);
      os->write_header(this->layout_, this->secnamepool_, &oshdr);
      v += shdr_size;
      ++shndx;
    };

  if (parameters->options().relocatable())
    {
      // Group sections are written among the allocated ones, in list order, since ELF wants a
      // group's header to come before those of its members.
      for (const Output_section* os : *this->section_list_)
	if ((os->flags() & elfcpp::SHF_ALLOC) != 0
	    || os->type() == elfcpp::SHT_GROUP)
	  write_one(os);
    }
  else
    {
      for (Output_segment* seg : *this->segment_list_)
	{
	  if (seg->type() != elfcpp::PT_LOAD)
	    continue;
	  // Data in a segment that is not a section has no header and is passed over.
	  for (int order = 0; order < ORDER_MAX; ++order)
	    for (Output_data* od : seg->output_list(order))
	      if (od->is_section())
		write_one(od->output_section());
	}
    }

  for (const Output_section* os : *this->unattached_section_list_)
    {
      // The first loop has written these; a second header would break the index check and the
      // table size.
      if (parameters->options().relocatable()
	  && os->type() == elfcpp::SHT_GROUP)
	continue;
      write_one(os);
    }

  varn_assert(v - view == all_shdrs_size);
  of->write_output_view(this->offset(), all_shdrs_size, view);
}

void
Output_section_headers::do_print_to_mapfile(Mapfile* mapfile) const
{
  mapfile->print_output_data(this, _("** section headers"));
}

// ---- Output_symtab_xindex.

void
Output_symtab_xindex::do_write(Output_file* of)
{
  // Writes one 32-bit section index per symbol, for symbols whose section number does not fit the
  // 16-bit field of the symbol itself. An entry pairs symbol index and section index: (5, 70000)
  // puts 70000 at byte 20, and symbols without an entry read as 0.
  const off_t oview_size = this->data_size();
  unsigned char* const oview = of->get_output_view(this->offset(),
						   oview_size);
  memset(oview, 0, oview_size);
  const bool big_endian = parameters->target().is_big_endian();
  for (const std::pair<unsigned int, unsigned int>& e : this->entries_)
    {
      varn_assert(static_cast<off_t>(e.first) * 4 < oview_size);
      if (big_endian)
	elfcpp::Swap<32, true>::writeval(oview + e.first * 4, e.second);
      else
	elfcpp::Swap<32, false>::writeval(oview + e.first * 4, e.second);
    }
  of->write_output_view(this->offset(), oview_size, oview);
  // The entries are gone after this, so a second call would write only zeros.
  this->entries_.clear();
}

void
Output_symtab_xindex::do_print_to_mapfile(Mapfile* mapfile) const
{
  mapfile->print_output_data(this, _("** symtab xindex"));
}

// ---- Output_section::write_header.

template<int size, bool big_endian>
void
Output_section::write_header(const Layout* layout,
			     const Stringpool* secnamepool,
			     elfcpp::Shdr_write<size, big_endian>* oshdr) const
{
  oshdr->put_sh_name(secnamepool->get_offset(this->name()));
  oshdr->put_sh_type(this->type());

  // SHF_INFO_LINK says that sh_info is a section index, so this condition has to match the branch
  // below that stores out_shndx there.
  elfcpp::Elf_Xword flags = this->flags();
  if (this->info_section() != NULL && this->info_uses_section_index())
    flags |= elfcpp::SHF_INFO_LINK;
  oshdr->put_sh_flags(flags);

  oshdr->put_sh_addr(this->address());
  oshdr->put_sh_offset(this->offset());
  oshdr->put_sh_size(this->data_size());

  // The first source that applies wins: an explicit section, the symbol table, the dynamic symbol
  // table, then the plain number. Section indexes are looked up only here, so sections must be
  // numbered before headers are written.
  if (this->link_section() != NULL)
    oshdr->put_sh_link(this->link_section()->out_shndx());
  else if (this->should_link_to_symtab())
    oshdr->put_sh_link(layout->symtab_section_shndx());
  else if (this->should_link_to_dynsym())
    {
      varn_assert(layout->dynsym_section() != NULL);
      oshdr->put_sh_link(layout->dynsym_section()->out_shndx());
    }
  else
    oshdr->put_sh_link(this->link());

  if (this->info_section() != NULL)
    {
      if (this->info_uses_section_index())
	oshdr->put_sh_info(this->info_section()->out_shndx());
      else
	oshdr->put_sh_info(this->info_section()->symtab_index());
    }
  else if (this->info_symndx() != NULL)
    {
      unsigned int index = this->info_symndx()->symtab_index();
      // Index 0 is the null symbol, so a symbol that got no place in the table is stopped here.
      varn_assert(index != 0);
      oshdr->put_sh_info(index);
    }
  else
    oshdr->put_sh_info(this->info());

  oshdr->put_sh_addralign(this->addralign());
  oshdr->put_sh_entsize(this->entsize());
}

// These member templates are defined in this source file, so uses elsewhere link only if each size
// and byte order is instantiated here.
#define VARN_HEADERS_INSTANTIATE(SIZE, BIG)				\
  template void								\
  Output_section::write_header<SIZE, BIG>(				\
      const Layout*, const Stringpool*,					\
      elfcpp::Shdr_write<SIZE, BIG>*) const;				\
  template void Output_file_header::do_sized_write<SIZE, BIG>(Output_file*);

VARN_HEADERS_INSTANTIATE(32, false)
VARN_HEADERS_INSTANTIATE(32, true)
VARN_HEADERS_INSTANTIATE(64, false)
VARN_HEADERS_INSTANTIATE(64, true)

#undef VARN_HEADERS_INSTANTIATE

} // End namespace varn.
