// mapfile.h -- the link map file.

#ifndef VARN_MAPFILE_H
#define VARN_MAPFILE_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace varn
{

class Output_data;
class Output_section;
class Relobj;
class Symbol;

class Mapfile
{
 public:
  Mapfile()
    : map_file_(NULL)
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

  // Lines of output sections, input sections and linker-made data; they
  // print nothing until the map file exists.
  void
  print_output_section(const Output_section*)
  { }

  void
  print_input_section(Relobj*, unsigned int)
  { }

  void
  print_output_data(const Output_data*, const char*)
  { }

  // The line of an archive member included for SYM (or none) and WHY.
  void
  report_include_archive_member(const std::string&, const Symbol*,
				const char*)
  { }

  // The line of one allocated common symbol.
  void
  report_allocate_common(const Symbol*, uint64_t)
  { }

 private:
  Mapfile(const Mapfile&) = delete;
  Mapfile& operator=(const Mapfile&) = delete;

  FILE* map_file_;
};

} // End namespace varn.

#endif // !defined(VARN_MAPFILE_H)
