// What the linker's fuzz targets share: the global settings (diagnostics
// named "varn" and the options of a command line, installed once) and a
// task to hold files with.
#ifndef KORVO_FUZZ_VARN_FUZZ_H
#define KORVO_FUZZ_VARN_FUZZ_H

#include <string>

#include "errors.h"
#include "options.h"
#include "parameters.h"
#include "token.h"

namespace korvo_fuzz
{
  class Fuzz_task : public varn::Task
  {
  public:
    varn::Task_token *is_runnable() override { return nullptr; }
    void locks(varn::Task_locker *) override {}
    void run(varn::Workqueue *) override {}
    std::string get_name() const override { return "fuzz"; }
  };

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
