// dirsearch.cc -- the library search path.

#include <sys/stat.h>

#include "dirsearch.h"
#include "placeholders.h"
#include "workqueue.h"

namespace varn
{

void
Dirsearch::initialize(Workqueue* workqueue,
		      const General_options::Dir_list* directories)
{
  varn_assert(this->directories_ == NULL);
  this->directories_ = directories;
  for (const Search_directory& dir : *directories)
    workqueue->queue(new Placeholder_task(NULL, NULL,
					  "Dir_cache_task " + dir.name()));
}

static bool
file_exists(const std::string& path)
{
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string
Dirsearch::find_file_in_dir_list(const std::string& name,
				 const General_options::Dir_list& directories,
				 const std::string& extra_search_path)
{
  std::string path = extra_search_path + "/" + name;
  if (file_exists(path))
    return path;
  for (const Search_directory& dir : directories)
    {
      path = dir.name() + "/" + name;
      if (file_exists(path))
	return path;
    }
  return name;
}

} // End namespace varn.
