// varn.cc -- the program name and the end of the process.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "varn.h"
#include "helper-threads.h"

// <cstring> already declares basename.
#define HAVE_DECL_BASENAME 1
#include <libiberty/libiberty.h>

#include "options.h"
#include "parameters.h"
#include "errors.h"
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

bool
output_wanted()
{
  return (parameters->errors()->error_count() == 0
	  || parameters->options().noinhibit_exec());
}

void
finish_side_file(korvo_common::Replacement_file* file, const char* name,
		 bool written)
{
  if (!written || !output_wanted())
    file->discard();
  else if (!defer_side_file_rename(file) && !file->commit())
    varn_error(_("%s: rename: %s"), name, strerror(errno));
}

// A large file that a rename replaces is dropped from memory when its
// name goes: with the process about to end, a helper does that while the
// process is taken down.  Holds the file at NAME, if it is one of at
// least 16 MiB, for release_replaced_file; -1 when there is none.
static int
hold_replaced_file(const char* name)
{
  int fd = ::open(name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0
      || !S_ISREG(st.st_mode)
      || st.st_nlink != 1
      || st.st_size < (off_t(16) << 20))
    {
      ::close(fd);
      return -1;
    }
  return fd;
}

static void
release_replaced_file(int fd)
{
  if (fd < 0)
    return;
  std::vector<std::thread> helper;
  if (start_helper_thread(&helper, [fd]() { ::close(fd); }))
    helper.back().detach();
  else
    ::close(fd);
}

// Moves the deferred new files into place when STATUS is success, else
// removes them; a failed move fails the run and leaves the rest out.
static Exit_status
finish_deferred_renames(Exit_status status)
{
  for (const auto& p : pending_renames)
    {
      const int replaced = (status == VARN_OK
			    ? hold_replaced_file(p.second.c_str()) : -1);
      const bool renamed = (status == VARN_OK
			    && ::rename(p.first.c_str(),
					p.second.c_str()) == 0);
      const int rename_errno = errno;
      if (renamed)
	release_replaced_file(replaced);
      else if (replaced >= 0)
	::close(replaced);
      if (status == VARN_OK && !renamed)
	{
	  fprintf(stderr, _("%s: error: %s: rename: %s\n"), program_name,
		  p.second.c_str(), strerror(rename_errno));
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
