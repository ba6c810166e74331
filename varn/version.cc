// version.cc -- the version line and version string of the linker.

#include <cstdio>
#include <string>

#include "varn.h"

namespace varn
{

// The linker's own version.
static const char* const version_string = "1.11";

// The version of the tool set it ships with.
static const char* const package_version = "(Ostrel Objwerk) 2.24";

void
print_version(bool short_form)
{
  std::string pkg = package_version;
  if (pkg[0] == '(')
    {
      pkg.erase(0, 1);
      std::string::size_type pos = pkg.find(')');
      if (pos != std::string::npos)
	pkg.erase(pos, 1);
    }

  printf("Ostrel varn (%s) %s\n", pkg.c_str(), version_string);

  if (!short_form)
    {
      printf(_("Copyright (C) 2014 The Ostrel Tool-chain Authors.\n"));
      printf(_("This program is free software; you may redistribute it "
	       "under the terms of\n"
	       "the licence that accompanies its sources.\n"
	       "This program has absolutely no warranty.\n"));
    }
}

const char*
get_version_string()
{
  return version_string;
}

} // End namespace varn.
