// gdb-index.h -- the .gdb_index writer (the least the driver and the
// layout need until it exists).

#ifndef VARN_GDB_INDEX_H
#define VARN_GDB_INDEX_H

#include "output.h"

namespace varn
{

template<int size, bool big_endian>
class Sized_relobj;

class Gdb_index : public Output_section_data
{
 public:
  Gdb_index(Output_section* gdb_index_section)
    : Output_section_data(0, 4, false),
      gdb_index_section_(gdb_index_section)
  { }

  // Reads the units of one debug section; nothing is read yet.
  template<int size, bool big_endian>
  void
  scan_debug_info(bool, Sized_relobj<size, big_endian>*,
		  const unsigned char*, off_t, unsigned int, unsigned int,
		  unsigned int)
  { }

  static void
  print_stats()
  { }

 protected:
  void
  do_write(Output_file*)
  { }

 private:
  Output_section* gdb_index_section_;
};

} // End namespace varn.

#endif // !defined(VARN_GDB_INDEX_H)
