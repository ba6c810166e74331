// Helpers shared by the option and command-line tests.

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "varn.h"
#include "errors.h"
#include "parameters.h"
#include "options.h"
#include "options_helpers.h"

namespace varn_test
{

namespace
{

// Installs the diagnostics once per process, as main does.
class Options_environment : public ::testing::Environment
{
 public:
  void
  SetUp() override
  {
    // The name is set first because the Errors object on the next line is built from it.
    varn::program_name = "varn";
    varn::set_parameters_errors(new varn::Errors(varn::program_name));
    unsetenv("COLLECT_NO_DEMANGLE");
  }
};

::testing::Environment* const options_env =
  ::testing::AddGlobalTestEnvironment(new Options_environment);

} // End anonymous namespace.

std::string
literal(const std::string& text)
{
  std::string out;
  for (char c : text)
    {
      // strchr also finds the terminating null of the set, so a null byte in TEXT would be escaped
      // like the listed characters.
      if (strchr("\\^$.|?*+()[]{}", c) != NULL)
	out += '\\';
      out += c;
    }
  return out;
}

std::string
fatal_pattern(const char* message)
{
  // A death test searches stderr for its pattern, so without the two anchors output before or
  // after the message would pass unnoticed.
  return ("^" + literal(std::string("varn: fatal error: ") + message + "\n")
	  + "$");
}

std::unique_ptr<varn::Command_line>
parse(std::vector<const char*> args)
{
  std::unique_ptr<varn::Command_line> cmdline(new varn::Command_line());
  // ARGS holds only options, with no program name in front.
  cmdline->process(static_cast<int>(args.size()), args.data());
  return cmdline;
}

} // End namespace varn_test.
