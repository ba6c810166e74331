// fileread.h -- input files (the least the driver needs until input
// reading exists).

#ifndef VARN_FILEREAD_H
#define VARN_FILEREAD_H

#include <string>

#include "varn.h"

namespace varn
{

class Input_file_argument;

// One opened input.

class Input_file
{
 public:
  Input_file(const Input_file_argument* input_argument);

  // The name as given on the command line.
  const char*
  name() const;

  // True when the input was named with --just-symbols or -R.
  bool
  just_symbols() const;

 private:
  Input_file(const Input_file&) = delete;
  Input_file& operator=(const Input_file&) = delete;

  const Input_file_argument* input_argument_;
};

class File_read
{
 public:
  // Reading statistics for --stats.
  static void
  print_stats()
  { }
};

} // End namespace varn.

#endif // !defined(VARN_FILEREAD_H)
