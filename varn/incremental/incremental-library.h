// incremental-library.h -- an archive or --start-lib block of the base
// of an incremental update, standing for the library without reading it.

#ifndef VARN_INCREMENTAL_LIBRARY_H
#define VARN_INCREMENTAL_LIBRARY_H

#include <string>
#include <vector>

#include "archive.h"
#include "fileread.h"
#include "incremental.h"

namespace varn
{

class Incremental_library : public Library_base
{
 public:
  Incremental_library(const char* filename, unsigned int input_file_index,
		      const Incremental_binary::Input_reader* input_reader)
    : Library_base(NULL), filename_(filename != NULL ? filename : ""),
      input_file_index_(input_file_index), input_reader_(input_reader),
      unused_symbols_(), is_reported_(false)
  { }

  // The recorded name: "/group/" for a --start-lib block.
  const std::string&
  filename() const
  { return this->filename_; }

  unsigned int
  input_file_index() const
  { return this->input_file_index_; }

  unsigned int
  arg_serial() const
  { return this->input_reader_->arg_serial(); }

  Timespec
  get_mtime() const
  { return this->input_reader_->get_mtime(); }

  bool
  is_reported() const
  { return this->is_reported_; }

  void
  set_is_reported()
  { this->is_reported_ = true; }

  // Takes over the base's list of the names whose member was not linked
  // in, for the new record.
  void
  copy_unused_symbols()
  {
    const unsigned int n = this->input_reader_->get_unused_symbol_count();
    this->unused_symbols_.clear();
    this->unused_symbols_.reserve(n);
    for (unsigned int i = 0; i < n; ++i)
      {
	const char* name = this->input_reader_->get_unused_symbol(i);
	this->unused_symbols_.push_back(name != NULL ? name : "");
      }
  }

  const std::vector<std::string>&
  unused_symbols() const
  { return this->unused_symbols_; }

 private:
  std::string filename_;
  unsigned int input_file_index_;
  const Incremental_binary::Input_reader* input_reader_;
  std::vector<std::string> unused_symbols_;
  bool is_reported_;
};

class Layout;

// Begins the new record of unchanged library LIB, once.
extern void
report_incremental_library(Layout* layout, Incremental_library* lib);

} // End namespace varn.

#endif // !defined(VARN_INCREMENTAL_LIBRARY_H)
