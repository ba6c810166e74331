// mapfile.h -- the link map file.

#ifndef VARN_MAPFILE_H
#define VARN_MAPFILE_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "output-file.h"

namespace varn
{

class Input_objects;
class Output_data;
class Output_section;
class Relobj;
class Symbol;
class Task;
template<int size, bool big_endian>
class Sized_relobj_file;

class Mapfile
{
 public:
  Mapfile()
    : map_file_(NULL), map_filename_(), printed_archive_header_(false),
      printed_common_header_(false), printed_memory_map_header_(false)
  { }

  // Opens NAME for writing ("-" is standard output); false after a
  // counted error when it cannot be opened.
  bool
  open(const char* map_filename);

  void
  close();

  FILE*
  file()
  { return this->map_file_; }

  // Lines of output sections, input sections and linker-made data.
  void
  print_output_section(const Output_section*);

  void
  print_input_section(Relobj*, unsigned int shndx);

  void
  print_output_data(const Output_data*, const char* name);

  // The line of an archive member included for SYM (or none) and WHY.
  void
  report_include_archive_member(const std::string& member_name,
				const Symbol* sym, const char* why);

  // The line of one allocated common symbol.
  void
  report_allocate_common(const Symbol* sym, uint64_t symsize);

  // The input sections that did not reach the output; TASK (may be
  // null) locks each object while it is read.
  void
  print_discarded_sections(const Input_objects*, const Task* task = NULL);

  ~Mapfile();

 private:
  Mapfile(const Mapfile&) = delete;
  Mapfile& operator=(const Mapfile&) = delete;

  void
  advance_to_column(size_t from, size_t to);

  void
  print_memory_map_header();

  template<int size, bool big_endian>
  void
  print_input_section_symbols(const Sized_relobj_file<size, big_endian>*,
			      unsigned int shndx);

  FILE* map_file_;
  std::string map_filename_;
  // The new file the map is written to, which replaces the old map when
  // the link succeeds.
  korvo_common::Replacement_file file_;
  bool printed_archive_header_;
  bool printed_common_header_;
  bool printed_memory_map_header_;
};

} // End namespace varn.

#endif // !defined(VARN_MAPFILE_H)
