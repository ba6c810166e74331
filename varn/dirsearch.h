// dirsearch.h -- the library search path (the least the driver needs
// until input reading exists).

#ifndef VARN_DIRSEARCH_H
#define VARN_DIRSEARCH_H

#include <string>
#include <vector>

#include "options.h"

namespace varn
{

class Workqueue;

class Dirsearch
{
 public:
  Dirsearch()
    : directories_(NULL)
  { }

  // Starts reading the search directories; called once.
  void
  initialize(Workqueue*, const General_options::Dir_list*);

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
};

} // End namespace varn.

#endif // !defined(VARN_DIRSEARCH_H)
