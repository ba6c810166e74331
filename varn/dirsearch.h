// dirsearch.h -- the library search path, read once into caches.

#ifndef VARN_DIRSEARCH_H
#define VARN_DIRSEARCH_H

#include <string>
#include <vector>

#include "options.h"
#include "token.h"

namespace varn
{

class Workqueue;

class Dirsearch
{
 public:
  Dirsearch()
    : directories_(NULL), token_(true)
  { }

  // Queues one task per directory that reads it into the caches; called
  // once.
  void
  initialize(Workqueue*, const General_options::Dir_list*);

  // The first of NAMES found in a directory from position *PINDEX on:
  // that directory joined with the name, after which *PINDEX is the
  // directory's position, *FOUND_NAME the name and *IS_IN_SYSROOT the
  // directory's flag.  Empty, with *PINDEX -2, when none is found.
  std::string
  find(const std::vector<std::string>& names, bool* is_in_sysroot,
       int* pindex, std::string* found_name) const;

  // Blocked until every directory has been read.
  Task_token*
  token()
  { return &this->token_; }

  // EXTRA_SEARCH_PATH joined with NAME when that exists, else the first
  // directory of DIRECTORIES holding NAME, else NAME.
  static std::string
  find_file_in_dir_list(const std::string& name,
			const General_options::Dir_list& directories,
			const std::string& extra_search_path);

 private:
  Dirsearch(const Dirsearch&) = delete;
  Dirsearch& operator=(const Dirsearch&) = delete;

  const General_options::Dir_list* directories_;
  Task_token token_;
};

} // End namespace varn.

#endif // !defined(VARN_DIRSEARCH_H)
