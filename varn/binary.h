// binary.h -- a raw binary file as an in-memory relocatable ELF object.

#ifndef VARN_BINARY_H
#define VARN_BINARY_H

#include <string>

#include "elfcpp.h"
#include "varn.h"

namespace varn
{

class Task;
template<typename Stringpool_char>
class Stringpool_template;

// The file's bytes become the ".data" section of the object, with the
// symbols _binary_M_start, _binary_M_end and _binary_M_size, where M is
// the file name with every byte other than a letter or digit replaced by
// an underscore.

class Binary_to_elf
{
 public:
  Binary_to_elf(elfcpp::EM machine, int size, bool big_endian,
		const std::string& filename);

  ~Binary_to_elf();

  // Builds the image; false when the file cannot be opened.
  bool
  convert(const Task*);

  const unsigned char*
  converted_data() const
  { return this->data_; }

  // The image, which the caller keeps from now on.
  const unsigned char*
  converted_data_leak()
  {
    const unsigned char* ret = this->data_;
    this->data_ = NULL;
    return ret;
  }

  section_size_type
  converted_size() const
  { return this->filesize_; }

 private:
  Binary_to_elf(const Binary_to_elf&) = delete;
  Binary_to_elf& operator=(const Binary_to_elf&) = delete;

  template<int size, bool big_endian>
  bool
  sized_convert(const Task*);

  template<int size, bool big_endian>
  void
  write_section_header(const char* name,
		       const Stringpool_template<char>* shstrtab,
		       elfcpp::SHT type, unsigned int flags,
		       section_size_type offset, section_size_type section_size,
		       unsigned int link, unsigned int info,
		       unsigned int addralign, unsigned int entsize,
		       unsigned char** ppout);

  template<int size, bool big_endian>
  void
  write_symbol(const std::string& name,
	       const Stringpool_template<char>* strtab,
	       section_size_type value, unsigned int shndx,
	       unsigned char** ppout);

  elfcpp::EM elf_machine_;
  int size_;
  bool big_endian_;
  std::string filename_;
  unsigned char* data_;
  section_size_type filesize_;
};

} // End namespace varn.

#endif // !defined(VARN_BINARY_H)
