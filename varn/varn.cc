// varn.cc -- the program name and the end of the process.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// A complete new output waiting for the end of the run.
static bool renames_deferred;
static std::string pending_tmp;
static std::string pending_final;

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
  pending_tmp = tmp;
  pending_final = final;
  return true;
}

// Puts a deferred new output in place when STATUS is success; the caller
// removes it otherwise (it is still the run's opened output).
static Exit_status
commit_deferred_output(Exit_status status)
{
  if (pending_tmp.empty() || status != VARN_OK)
    return status;
  const std::string tmp = pending_tmp;
  pending_tmp.clear();
  if (::rename(tmp.c_str(), pending_final.c_str()) != 0)
    {
      fprintf(stderr, _("%s: error: %s: rename: %s\n"), program_name,
	      pending_final.c_str(), strerror(errno));
      return VARN_ERR;
    }
  korvo_common::finish_unfinished_file(tmp);
  opened_output_file = pending_final;
  return status;
}

void
varn_exit(Exit_status status)
{
  if (!standard_output_written())
    status = VARN_ERR;
  status = commit_deferred_output(status);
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
