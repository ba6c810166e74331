// mapfile.h -- the link map file.

#ifndef VARN_MAPFILE_H
#define VARN_MAPFILE_H

#include <cstdio>

namespace varn
{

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

 private:
  Mapfile(const Mapfile&) = delete;
  Mapfile& operator=(const Mapfile&) = delete;

  FILE* map_file_;
};

} // End namespace varn.

#endif // !defined(VARN_MAPFILE_H)
