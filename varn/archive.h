// archive.h -- archives and library groups (the least the driver needs
// until input reading exists).

#ifndef VARN_ARCHIVE_H
#define VARN_ARCHIVE_H

namespace varn
{

class Archive
{
 public:
  static void
  print_stats()
  { }
};

class Lib_group
{
 public:
  static void
  print_stats()
  { }
};

} // End namespace varn.

#endif // !defined(VARN_ARCHIVE_H)
