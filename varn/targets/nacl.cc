// nacl.cc -- the probe for the NaCl ABI note.

#include "nacl.h"

#include <cstdio>
#include <cstdlib>

#include "errors.h"
#include "varn.h"

namespace varn
{

// Looks through the section headers of an ELF image for a note section that opens with the NaCl
// note naming a given ABI. The public function turns the run-time word size and byte order into
// one of four template instances, which read the image through Sniff_file. The error method
// formats a message, puts the file name in front and frees the text.
void
Sniff_file::error(const char* format, ...) const
{
  va_list args;
  va_start(args, format);
  char* buf = NULL;
  if (vasprintf(&buf, format, args) < 0)
    varn_nomem();
  va_end(args);
  varn_error(_("%s: %s"), this->file_.filename().c_str(), buf);
  free(buf);
}

namespace
{

template<int size, bool big_endian>
bool
do_recognize_nacl_file(Input_file* input_file, off_t offset,
		       const char* abi_name)
{
  Sniff_file file(input_file, offset);
  elfcpp::Elf_file<size, big_endian, Sniff_file> elf_file(&file);
  const size_t abi_len = strlen(abi_name) + 1;
  // Twelve bytes of note header, eight for the padded name, then the ABI name padded to four: for
  // an ABI_NAME of six characters abi_len is 7 and min_size is 20 + 8 = 28.
  const section_size_type min_size = 20 + ((abi_len + 3) & ~3);
  const unsigned int shnum = elf_file.shnum();
  // Section 0 is the null header, so fewer than two headers leave nothing to look at.
  if (shnum < 2)
    return false;
  // The section headers are read as one view.
  const int shdr_size = elfcpp::Elf_sizes<size>::shdr_size;
  Sniff_file::View headers(file.view(elf_file.shoff(),
				     static_cast<off_t>(shnum) * shdr_size));
  for (unsigned int shndx = 1; shndx < shnum; ++shndx)
    {
      elfcpp::Shdr<size, big_endian> shdr(headers.data()
					  + shndx * shdr_size);
      if (shdr.get_sh_type() != elfcpp::SHT_NOTE)
	continue;
      const off_t data_size = shdr.get_sh_size();
      if (data_size < static_cast<off_t>(min_size))
	continue;
      Sniff_file::View view(file.view(shdr.get_sh_offset(), data_size));
      const unsigned char* note = view.data();
      if (elfcpp::Swap<32, big_endian>::readval(note) == 5
	  && elfcpp::Swap<32, big_endian>::readval(note + 4) == abi_len
	  && elfcpp::Swap<32, big_endian>::readval(note + 8)
	     == elfcpp::NT_VERSION
	  && memcmp(note + 12, "NaCl", 5) == 0
	  && memcmp(note + 20, abi_name, abi_len) == 0)
	return true;
    }
  return false;
}

} // End anonymous namespace.

bool
recognize_nacl_file(Input_file* input_file, off_t offset, int size,
		    bool big_endian, const char* abi_name)
{
  if (size == 32)
    return (big_endian
	    ? do_recognize_nacl_file<32, true>(input_file, offset, abi_name)
	    : do_recognize_nacl_file<32, false>(input_file, offset,
						abi_name));
  if (size == 64)
    return (big_endian
	    ? do_recognize_nacl_file<64, true>(input_file, offset, abi_name)
	    : do_recognize_nacl_file<64, false>(input_file, offset,
						abi_name));
  varn_unreachable();
}

} // End namespace varn.
