// Helpers of the linker tests.

#include <unistd.h>

#include "link_helpers.h"
#include "varn.h"
#include "errors.h"
#include "options.h"
#include "parameters.h"
#include "fileread.h"
#include "object.h"

namespace varn_test
{

void
Link_environment::SetUp()
{
  ::testing::FLAGS_gtest_death_test_style = "fast";
  varn::program_name = "varn";
  varn::set_parameters_errors(new varn::Errors(varn::program_name));
}

namespace
{

// Installed once per test program, as main installs the diagnostics.
::testing::Environment* const link_env =
  ::testing::AddGlobalTestEnvironment(new Link_environment);

} // End anonymous namespace.

void
install_options(std::vector<const char*> args)
{
  varn::Command_line* cmdline = new varn::Command_line();
  cmdline->process(static_cast<int>(args.size()), args.data());
  varn::set_parameters_options(&cmdline->options());
}

Object*
object_of(const std::string& path, bool* punconfigured)
{
  Test_task* task = new Test_task;
  varn::Input_file* input = new varn::Input_file(path.c_str());
  if (!input->file().open(task, path))
    return NULL;
  const unsigned char* p;
  int bytes;
  if (!varn::is_elf_object(input, 0, &p, &bytes))
    return NULL;
  return varn::make_elf_object(path, input, 0, p, bytes, punconfigured);
}

int
count_of(const std::string& text, const std::string& what)
{
  int n = 0;
  for (std::string::size_type p = text.find(what); p != std::string::npos;
       p = text.find(what, p + 1))
    ++n;
  return n;
}

Stderr_capture::Stderr_capture()
{
  fflush(stderr);
  this->file_ = tmpfile();
  this->saved_ = dup(2);
  dup2(fileno(this->file_), 2);
}

std::string
Stderr_capture::text()
{
  fflush(stderr);
  dup2(this->saved_, 2);
  close(this->saved_);
  std::string out;
  rewind(this->file_);
  int c;
  while ((c = fgetc(this->file_)) != EOF)
    out += static_cast<char>(c);
  fclose(this->file_);
  return out;
}

} // End namespace varn_test.
