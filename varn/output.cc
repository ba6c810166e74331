// output.cc -- the output file.

#include <cerrno>
#include <sys/stat.h>

#include "output.h"

namespace varn
{

bool
Output_file::open_base_file(const char* base_name, bool)
{
  if (strcmp(this->name_, "-") == 0)
    return false;

  bool use_base_file = base_name != NULL;
  if (!use_base_file)
    base_name = this->name_;
  else if (strcmp(base_name, this->name_) == 0)
    varn_fatal(_("%s: incremental base and output file name are the same"),
	       base_name);

  struct stat s;
  if (::stat(base_name, &s) != 0)
    {
      varn_info(_("%s: stat: %s"), base_name, strerror(errno));
      return false;
    }
  if (s.st_size == 0)
    {
      varn_info(_("%s: incremental base file is empty"), base_name);
      return false;
    }
  // The base is there; reading it comes with incremental linking.
  return true;
}

} // End namespace varn.
