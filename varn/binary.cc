// binary.cc -- a raw binary file as an in-memory relocatable ELF object.

#include <cerrno>
#include <cstring>

#include "binary.h"
#include "errors.h"
#include "fileread.h"
#include "stringpool.h"

namespace varn
{

// Wraps the bytes of an arbitrary file in a small relocatable ELF image held in one heap buffer.
// convert picks the instantiation of sized_convert for the stored size and byte order; that one
// reads the file, works out the offsets, then fills the buffer from front to back, with
// write_section_header and write_symbol moving a shared output pointer. There is an image to fetch
// only once convert has returned true; until then the data pointer is null and the size zero. The
// object owns the buffer unless the caller takes it through converted_data_leak.
Binary_to_elf::Binary_to_elf(elfcpp::EM machine, int size, bool big_endian,
			     const std::string& filename)
  : elf_machine_(machine), size_(size), big_endian_(big_endian),
    filename_(filename), data_(NULL), filesize_(0)
{
}

// The pointer is null when no image was built or converted_data_leak has handed it over. Deleting
// null does nothing, so the buffer is freed only while it is still owned here.
Binary_to_elf::~Binary_to_elf()
{
  delete[] this->data_;
}

// The writers take ELF class and byte order as template arguments, so the run-time values select
// one of four instantiations here. A size other than 32 or 64 is a caller's mistake.
bool
Binary_to_elf::convert(const Task* task)
{
  if (this->size_ == 32)
    return (this->big_endian_
	    ? this->sized_convert<32, true>(task)
	    : this->sized_convert<32, false>(task));
  if (this->size_ == 64)
    return (this->big_endian_
	    ? this->sized_convert<64, true>(task)
	    : this->sized_convert<64, false>(task));
  varn_unreachable();
}

// The writes go through a running pointer and never consult the computed offsets, so their order
// must stay the same as the order in which the offsets are added up.
template<int size, bool big_endian>
bool
Binary_to_elf::sized_convert(const Task* task)
{
  File_read f;
  if (!f.open(task, this->filename_))
    {
      varn_error(_("cannot open %s: %s:"), this->filename_.c_str(),
		 strerror(errno));
      return false;
    }

  section_size_type filesize = f.filesize();
  // An empty file has nothing to view. The pointer stays null, the copy further down is skipped,
  // and .data gets size zero.
  const unsigned char* fileview = NULL;
  if (filesize > 0)
    fileview = f.get_view(0, 0, filesize, false, false);

  // The name is used as given, directories included: "lib/a-1.bin" leads to
  // "_binary_lib_a_1_bin_start". Names that differ only in punctuation therefore yield the same
  // symbols.
  std::string mangled_name = this->filename_;
  for (std::string::iterator p = mangled_name.begin();
       p != mangled_name.end();
       ++p)
    {
      unsigned char c = *p;
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
	    || (c >= '0' && c <= '9')))
	*p = '_';
    }
  mangled_name = "_binary_" + mangled_name;
  std::string start_symbol_name = mangled_name + "_start";
  std::string end_symbol_name = mangled_name + "_end";
  std::string size_symbol_name = mangled_name + "_size";

  // All names go in before the layout is computed, because the table sizes are part of the offsets
  // and of the buffer size.
  Stringpool strtab;
  strtab.add(start_symbol_name.c_str(), false, NULL);
  strtab.add(end_symbol_name.c_str(), false, NULL);
  strtab.add(size_symbol_name.c_str(), false, NULL);
  strtab.set_string_offsets();

  Stringpool shstrtab;
  shstrtab.add(".data", false, NULL);
  shstrtab.add(".symtab", false, NULL);
  shstrtab.add(".strtab", false, NULL);
  shstrtab.add(".shstrtab", false, NULL);
  shstrtab.set_string_offsets();

  const int ehdr_size = elfcpp::Elf_sizes<size>::ehdr_size;
  const int shdr_size = elfcpp::Elf_sizes<size>::shdr_size;
  const int sym_size = elfcpp::Elf_sizes<size>::sym_size;
  const unsigned int align = size / 8;
  section_size_type aligned_filesize = (filesize + align - 1) & ~(align - 1);

  // The headers end at 52 + 5 * 40 = 252 for 32-bit and 64 + 5 * 64 = 384 for 64-bit, multiples of
  // 4 and 8 respectively.
  const section_size_type data_offset = ehdr_size + 5 * shdr_size;
  const section_size_type symtab_offset = data_offset + aligned_filesize;
  // Four entries: the null symbol that ELF requires first, then start, end and size.
  const section_size_type symtab_size = 4 * sym_size;
  const section_size_type strtab_offset = symtab_offset + symtab_size;
  const section_size_type strtab_size = strtab.get_strtab_size();
  const section_size_type shstrtab_offset = strtab_offset + strtab_size;
  const section_size_type shstrtab_size = shstrtab.get_strtab_size();
  const section_size_type total = shstrtab_offset + shstrtab_size;

  unsigned char* const buffer = new unsigned char[total];
  unsigned char* pout = buffer;

  // The ELF header.
  unsigned char e_ident[elfcpp::EI_NIDENT];
  memset(e_ident, 0, elfcpp::EI_NIDENT);
  e_ident[elfcpp::EI_MAG0] = elfcpp::ELFMAG0;
  e_ident[elfcpp::EI_MAG1] = elfcpp::ELFMAG1;
  e_ident[elfcpp::EI_MAG2] = elfcpp::ELFMAG2;
  e_ident[elfcpp::EI_MAG3] = elfcpp::ELFMAG3;
  e_ident[elfcpp::EI_CLASS] = (size == 32
			       ? elfcpp::ELFCLASS32
			       : elfcpp::ELFCLASS64);
  e_ident[elfcpp::EI_DATA] = (big_endian
			      ? elfcpp::ELFDATA2MSB
			      : elfcpp::ELFDATA2LSB);
  e_ident[elfcpp::EI_VERSION] = elfcpp::EV_CURRENT;
  elfcpp::Ehdr_write<size, big_endian> oehdr(pout);
  oehdr.put_e_ident(e_ident);
  oehdr.put_e_type(elfcpp::ET_REL);
  oehdr.put_e_machine(this->elf_machine_);
  oehdr.put_e_version(elfcpp::EV_CURRENT);
  oehdr.put_e_entry(0);
  oehdr.put_e_phoff(0);
  oehdr.put_e_shoff(ehdr_size);
  oehdr.put_e_flags(0);
  oehdr.put_e_ehsize(ehdr_size);
  oehdr.put_e_phentsize(0);
  oehdr.put_e_phnum(0);
  oehdr.put_e_shentsize(shdr_size);
  // The count includes the null section. Index 4 is .shstrtab, so adding or reordering sections
  // means changing both values and the link of .symtab.
  oehdr.put_e_shnum(5);
  oehdr.put_e_shstrndx(4);
  pout += ehdr_size;

  // The section headers.
  this->write_section_header<size, big_endian>("", &shstrtab,
					       elfcpp::SHT_NULL, 0, 0, 0, 0,
					       0, 0, 0, &pout);
  // The size is that of the file without its padding, so the padding never counts as data.
  this->write_section_header<size, big_endian>(".data", &shstrtab,
					       elfcpp::SHT_PROGBITS,
					       (elfcpp::SHF_ALLOC
						| elfcpp::SHF_WRITE),
					       data_offset, filesize, 0, 0, 1,
					       0, &pout);
  // Link 3 is the index of .strtab. Info 1 is the index of the first global symbol, as only the
  // null symbol is local.
  this->write_section_header<size, big_endian>(".symtab", &shstrtab,
					       elfcpp::SHT_SYMTAB, 0,
					       symtab_offset, symtab_size, 3,
					       1, align, sym_size, &pout);
  this->write_section_header<size, big_endian>(".strtab", &shstrtab,
					       elfcpp::SHT_STRTAB, 0,
					       strtab_offset, strtab_size, 0,
					       0, 1, 0, &pout);
  this->write_section_header<size, big_endian>(".shstrtab", &shstrtab,
					       elfcpp::SHT_STRTAB, 0,
					       shstrtab_offset, shstrtab_size,
					       0, 0, 1, 0, &pout);

  // The data and its padding.
  if (filesize > 0)
    {
      memcpy(pout, fileview, filesize);
      pout += filesize;
      memset(pout, 0, aligned_filesize - filesize);
      pout += aligned_filesize - filesize;
    }

  // The symbols.
  this->write_symbol<size, big_endian>("", &strtab, 0, 0, &pout);
  this->write_symbol<size, big_endian>(start_symbol_name, &strtab, 0, 1,
				       &pout);
  // For a 10-byte file, start is 0 and end is 10, one past the last byte, both relative to section
  // 1.
  this->write_symbol<size, big_endian>(end_symbol_name, &strtab, filesize,
				       1, &pout);
  // The length is the symbol's value, and SHN_ABS keeps it from being relocated along with .data.
  this->write_symbol<size, big_endian>(size_symbol_name, &strtab, filesize,
				       elfcpp::SHN_ABS, &pout);

  strtab.write_to_buffer(pout, strtab_size);
  pout += strtab_size;
  shstrtab.write_to_buffer(pout, shstrtab_size);
  pout += shstrtab_size;

  // Catches a layout and a sequence of writes that no longer agree.
  varn_assert(static_cast<section_size_type>(pout - buffer) == total);

  this->data_ = buffer;
  this->filesize_ = total;

  f.unlock(task);
  return true;
}

// Fills one header at *ppout and advances the pointer past it, so successive calls build the
// table. An empty name takes offset 0 without a lookup, since it was never added to the pool.
template<int size, bool big_endian>
void
Binary_to_elf::write_section_header(const char* name,
				    const Stringpool* shstrtab,
				    elfcpp::SHT type, unsigned int flags,
				    section_size_type offset,
				    section_size_type section_size,
				    unsigned int link, unsigned int info,
				    unsigned int addralign,
				    unsigned int entsize,
				    unsigned char** ppout)
{
  elfcpp::Shdr_write<size, big_endian> oshdr(*ppout);
  oshdr.put_sh_name(*name == '\0' ? 0 : shstrtab->get_offset(name));
  oshdr.put_sh_type(type);
  oshdr.put_sh_flags(flags);
  oshdr.put_sh_addr(0);
  oshdr.put_sh_offset(offset);
  oshdr.put_sh_size(section_size);
  oshdr.put_sh_link(link);
  oshdr.put_sh_info(info);
  oshdr.put_sh_addralign(addralign);
  oshdr.put_sh_entsize(entsize);
  *ppout += elfcpp::Elf_sizes<size>::shdr_size;
}

// An empty name marks the null symbol, which gets name offset 0 and local binding; named symbols
// are global. Like the header writer, it advances *ppout by one entry.
template<int size, bool big_endian>
void
Binary_to_elf::write_symbol(const std::string& name,
			    const Stringpool* strtab,
			    section_size_type value, unsigned int shndx,
			    unsigned char** ppout)
{
  elfcpp::Sym_write<size, big_endian> osym(*ppout);
  osym.put_st_name(name.empty() ? 0 : strtab->get_offset(name.c_str()));
  osym.put_st_value(value);
  osym.put_st_size(0);
  osym.put_st_info(name.empty() ? elfcpp::STB_LOCAL : elfcpp::STB_GLOBAL,
		   elfcpp::STT_NOTYPE);
  osym.put_st_other(elfcpp::STV_DEFAULT, 0);
  osym.put_st_shndx(shndx);
  *ppout += elfcpp::Elf_sizes<size>::sym_size;
}

} // End namespace varn.
