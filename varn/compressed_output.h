// compressed_output.h -- compressed debug sections: the ".zdebug" form
// and the standard SHF_COMPRESSED form with a zlib stream.

#ifndef VARN_COMPRESSED_OUTPUT_H
#define VARN_COMPRESSED_OUTPUT_H

#include <string>

#include "output.h"

namespace varn
{

class General_options;

// True when SECNAME names a compressed debug section (".zdebug...").
extern bool
is_compressed_debug_section(const char* secname);

// The uncompressed size stored in the header of a compressed section;
// all bits set when the header is missing, or when the size is more than
// the stream could ever inflate to.
extern uint64_t
get_uncompressed_size(const unsigned char* compressed_data,
		      section_size_type compressed_size);

// Whether zlib streams of COMPRESSED_SIZE bytes can inflate to
// UNCOMPRESSED_SIZE bytes at all: a larger claim is corrupt.
extern bool
plausible_uncompressed_size(uint64_t compressed_size,
			    uint64_t uncompressed_size);

// Inflates a ".zdebug" section into UNCOMPRESSED_DATA, which holds the
// size its header gives; true when the streams fill it exactly.
extern bool
decompress_input_section(const unsigned char* compressed_data,
			 unsigned long compressed_size,
			 unsigned char* uncompressed_data,
			 unsigned long uncompressed_size);

// Inflates the zlib streams of COMPRESSED_SIZE bytes (no header) into
// exactly UNCOMPRESSED_SIZE bytes at UNCOMPRESSED_DATA.
extern bool
decompress_zlib_streams(const unsigned char* compressed_data,
			unsigned long compressed_size,
			unsigned char* uncompressed_data,
			unsigned long uncompressed_size);

// An output debug section written zlib-compressed under a ".zdebug"
// name once all its input sections are in its buffer.

class Output_compressed_section : public Output_section
{
 public:
  Output_compressed_section(const General_options* options,
			    const char* name, elfcpp::Elf_Word type,
			    elfcpp::Elf_Xword flags)
    : Output_section(name, type, flags), options_(options), data_(NULL),
      new_section_name_()
  { this->set_requires_postprocessing(); }

  ~Output_compressed_section()
  { delete[] this->data_; }

  void
  set_final_data_size();

 protected:
  void
  do_write(Output_file* of);

 private:
  const General_options* options_;
  unsigned char* data_;
  std::string new_section_name_;
};

} // End namespace varn.

#endif // !defined(VARN_COMPRESSED_OUTPUT_H)
