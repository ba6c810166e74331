// mapfile.cc -- the link map file.

#include <cerrno>

#include "varn.h"
#include "mapfile.h"

namespace varn
{

bool
Mapfile::open(const char* map_filename)
{
  if (strcmp(map_filename, "-") == 0)
    this->map_file_ = stdout;
  else
    {
      this->map_file_ = ::fopen(map_filename, "w");
      if (this->map_file_ == NULL)
	{
	  varn_error(_("cannot open map file %s: %s"), map_filename,
		     strerror(errno));
	  return false;
	}
    }
  return true;
}

void
Mapfile::close()
{
  if (fclose(this->map_file_) != 0)
    varn_error(_("cannot close map file: %s"), strerror(errno));
  this->map_file_ = NULL;
}

} // End namespace varn.
