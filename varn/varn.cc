// varn.cc -- the program name and the end of the process.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include "varn.h"

// <cstring> already declares basename.
#define HAVE_DECL_BASENAME 1
#include <libiberty/libiberty.h>

#include "options.h"
#include "parameters.h"
#include "plugin.h"
#include "output-file.h"

namespace varn
{

const char* program_name = "varn";

// The output file this run opened for writing, if any (the new file of
// the output until it takes the output's name): only that file is
// removed when the link fails.
static std::string opened_output_file;
static bool output_file_opened;

// Complete new files (the output last) waiting for the end of the run.
static bool renames_deferred;
static std::vector<std::pair<std::string, std::string>> pending_renames;
static bool output_pending;

void
record_output_file_opened(const char* filename)
{
  opened_output_file = filename;
  output_file_opened = true;
}

bool
standard_output_written()
{
  errno = 0;
  if (fflush(stdout) == 0 && !ferror(stdout))
    return true;
  fprintf(stderr, _("%s: error: cannot write standard output: %s\n"),
	  program_name, strerror(errno != 0 ? errno : EIO));
  return false;
}

void
defer_output_renames()
{
  renames_deferred = true;
}

bool
defer_output_rename(const std::string& tmp, const char* final)
{
  if (!renames_deferred)
    return false;
  record_output_file_opened(tmp.c_str());
  pending_renames.emplace_back(tmp, final);
  output_pending = true;
  return true;
}

bool
defer_side_file_rename(korvo_common::Replacement_file* file)
{
  std::string tmp, final;
  if (!renames_deferred || !file->release(tmp, final))
    return false;
  // Before the output, which moves last.
  pending_renames.emplace(pending_renames.end() - (output_pending ? 1 : 0),
			  tmp, final);
  return true;
}

// Moves the deferred new files into place when STATUS is success, else
// removes them; a failed move fails the run and leaves the rest out.
static Exit_status
finish_deferred_renames(Exit_status status)
{
  for (const auto& p : pending_renames)
    {
      if (status == VARN_OK && ::rename(p.first.c_str(), p.second.c_str()) != 0)
	{
	  fprintf(stderr, _("%s: error: %s: rename: %s\n"), program_name,
		  p.second.c_str(), strerror(errno));
	  status = VARN_ERR;
	}
      else if (status == VARN_OK && p.first == opened_output_file)
	opened_output_file = p.second;
      if (status != VARN_OK)
	::unlink(p.first.c_str());
      korvo_common::finish_unfinished_file(p.first);
    }
  pending_renames.clear();
  return status;
}

void
varn_exit(Exit_status status)
{
  if (!standard_output_written())
    status = VARN_ERR;
  status = finish_deferred_renames(status);
  if (parameters != NULL
      && parameters->options_valid()
      && parameters->options().plugins() != NULL)
    parameters->options().plugins()->cleanup();
  if (status != VARN_OK
      && parameters != NULL
      && parameters->options_valid()
      && output_file_opened)
    {
      // Standard output and files this run did not open stay; an
      // unfinished new output file goes.
      if (opened_output_file != "-")
	unlink_if_ordinary(opened_output_file.c_str());
    }
  exit(status);
}

} // End namespace varn.
