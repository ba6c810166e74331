// The linker's global settings for a fuzz target: diagnostics named
// "varn" and the options of a command line, installed once.
#ifndef KORVO_FUZZ_VARN_FUZZ_OPTIONS_H
#define KORVO_FUZZ_VARN_FUZZ_OPTIONS_H

#include "errors.h"
#include "options.h"
#include "parameters.h"

namespace korvo_fuzz
{
  // ARGS (the words after the program name) must outlive the process.
  inline void install_varn_options(int argc, const char **args)
  {
    static bool done;
    if (done)
      return;
    done = true;
    varn::program_name = "varn";
    varn::set_parameters_errors(new varn::Errors(varn::program_name));
    varn::Command_line *cmdline = new varn::Command_line();
    cmdline->process(argc, args);
    varn::set_parameters_options(&cmdline->options());
  }
}

#endif
