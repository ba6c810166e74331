// libFuzzer target: the input is a response file named on varn's command
// line; the expanded words go through command-line processing and the
// finalisation of the options, as in varn's main.
//
// Option errors end the linker through exit(). This program's own exit()
// returns to the target instead while an input runs (the objects of the
// abandoned frames leak: run it without leak detection), and is the C
// library's everywhere else.
#include <dlfcn.h>
#include <setjmp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "varn.h"
#include "errors.h"
#include "options.h"
#include "parameters.h"
#include "target-select.h"
#include "varn-internal-error.h"

#define HAVE_DECL_BASENAME 1
#include <libiberty/libiberty.h>

namespace
{
sigjmp_buf* exit_jump;
}

extern "C" void
exit(int status) noexcept
{
  if (exit_jump != NULL)
    {
      sigjmp_buf* jump = exit_jump;
      exit_jump = NULL;
      siglongjmp(*jump, 1);
    }
  typedef void (*Exit_function)(int);
  Exit_function real
    = reinterpret_cast<Exit_function>(dlsym(RTLD_NEXT, "exit"));
  real(status);
  _exit(status);
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static int fd = -1;
  static std::string arg;
  if (fd < 0)
    {
      varn::program_name = "varn";
      varn::set_parameters_errors(new varn::Errors(varn::program_name));
      varn::register_target_selectors();
      fd = memfd_create("response", 0);
      if (fd < 0)
	abort();
      arg = "@/proc/self/fd/" + std::to_string(fd);
    }
  if (ftruncate(fd, 0) != 0
      || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
    abort();

  // Kept outside the frame that the jump returns to.
  static char* words[] = { const_cast<char*>("varn"), NULL, NULL };
  static int argc;
  static char** argv;
  static varn::Command_line* command_line;
  words[1] = &arg[0];
  argc = 2;
  argv = words;
  command_line = NULL;
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) == 0)
    {
      exit_jump = &jump;
      // An @-file naming a directory ends the process here too.
      expandargv(&argc, &argv);
      command_line = new varn::Command_line();
      command_line->process(argc - 1, const_cast<const char**>(argv + 1));
    }
  exit_jump = NULL;
  delete command_line;
  if (argv != words)
    freeargv(argv);
  return 0;
}
