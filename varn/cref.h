// cref.h -- the record of input objects for cross references and counts.

#ifndef VARN_CREF_H
#define VARN_CREF_H

#include <cstdio>
#include <memory>

namespace varn
{

class Object;
class Archive;
class Symbol_table;
class Cref_inputs;

// The input objects of a link, grouped by the archive they came from.

class Cref
{
 public:
  Cref();

  ~Cref();

  // Records an object added to the link.
  void
  add_object(Object*);

  // Members added until the matching stop belong to ARCHIVE.
  void
  add_archive_start(Archive*);

  void
  add_archive_stop(Archive*);

  // Writes the per-object and per-archive symbol counts to the file
  // named by --print-symbol-counts.
  void
  print_symbol_counts(const Symbol_table*) const;

  // Writes the cross-reference table to F.
  void
  print_cref(const Symbol_table*, FILE* f) const;

 private:
  Cref(const Cref&) = delete;
  Cref& operator=(const Cref&) = delete;

  std::unique_ptr<Cref_inputs> inputs_;
};

} // End namespace varn.

#endif // !defined(VARN_CREF_H)
