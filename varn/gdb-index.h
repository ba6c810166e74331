// gdb-index.h -- the .gdb_index writer (the least the driver needs until
// it exists).

#ifndef VARN_GDB_INDEX_H
#define VARN_GDB_INDEX_H

namespace varn
{

class Gdb_index
{
 public:
  static void
  print_stats()
  { }
};

} // End namespace varn.

#endif // !defined(VARN_GDB_INDEX_H)
