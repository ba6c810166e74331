// libFuzzer target: the package tool's reader over arbitrary bytes, read
// as a split object or package into a package, and as an executable
// naming split objects.  Fatal errors end an input instead of the run.
#include "dbgbundle.h"
#include "errors.h"
#include "options.h"
#include "parameters.h"
#include "varn-internal-error.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
  struct Fatal
  {
  };

  [[noreturn]] void throw_fatal(const std::string &)
  {
    throw Fatal();
  }

  void install()
  {
    static bool done;
    if (done)
      return;
    done = true;
    varn::program_name = "dbgbundle";
    varn::set_parameters_errors(new varn::Errors(varn::program_name));
    varn::set_parameters_options(new varn::General_options());
    varn::dbgbundle_fatal_hook = throw_fatal;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  install();
  char in[] = "/tmp/dbgbundle-fuzz-inXXXXXX";
  int fd = mkstemp(in);
  if (fd < 0)
    return 0;
  bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (written)
    {
      std::string out = std::string(in) + ".pkg";
      try
        {
          varn::dbgbundle_run(out.c_str(), nullptr, {in}, false);
        }
      catch (const Fatal &)
        {
        }
      unlink(out.c_str());
      try
        {
          varn::dbgbundle_executable_names(in);
        }
      catch (const Fatal &)
        {
        }
    }
  unlink(in);
  return 0;
}
