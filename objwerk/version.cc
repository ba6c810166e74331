// Start-up steps and the version banner shared by every utility.
#define HAVE_DECL_BASENAME 1
#include "elfcomm.h"
#include "output-file.h"

#include <libiberty.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#ifndef OBJWERK_LOCALEDIR
#define OBJWERK_LOCALEDIR "/usr/local/share/locale"
#endif

const char objwerk_version_text[] = "(Ostrel Objwerk) 2.24";
const char report_bugs_to[] = "<korvo-toolchain@localhost>";

void init_messages()
{
  setlocale(LC_MESSAGES, "");
  setlocale(LC_CTYPE, "");
  bindtextdomain("objwerk", OBJWERK_LOCALEDIR);
  textdomain("objwerk");
}

// The reason of the first failed flush of standard output.
static int output_errno;

void flush_standard_output()
{
  errno = 0;
  if (fflush(stdout) != 0 && output_errno == 0)
    output_errno = errno;
}

// Flushes standard output: true when everything written reached it.
static bool standard_output_written()
{
  flush_standard_output();
  if (!ferror(stdout))
    return true;
  fprintf(stderr, _("%s: error: cannot write standard output: %s\n"),
          program_name, strerror(output_errno != 0 ? output_errno : EIO));
  clearerr(stdout);
  return false;
}

// Runs last among the program's own exit work (it is registered first):
// output that never reached its destination makes the exit a failure.
static void check_standard_output()
{
  if (!standard_output_written())
    _exit(1);
}

void init_program(int *argc, char ***argv)
{
  program_name = (*argv)[0];
  xmalloc_set_program_name(program_name);
  atexit(check_standard_output);
  // A write past the file-size limit fails and is reported like any
  // failed write; the exit work then removes the unfinished output.
  korvo_common::ignore_file_size_signal();
  expandargv(argc, argv);
}

void print_version(const char *name)
{
  printf("Ostrel %s %s\n", name, objwerk_version_text);
  exit(0);
}
