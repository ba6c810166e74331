/*
 * Runs a tool in a temporary directory under its bare name, and offers small checks for the files
 * and text it leaves.
 */
#include "ToolTests.h"

#include <sstream>
#include <sys/stat.h>

namespace tooltests {

korvo::testing::run_result_t runIn(const korvo::testing::TempDir &D,
                                   const std::string &Prog,
                                   const std::vector<std::string> &Args,
                                   const std::string &In,
                                   const std::vector<std::string> &Env) {
  korvo::testing::run_options_t O;
  O.cwd = D.path();
  // Without a '/' rfind returns npos, and npos + 1 wraps to 0, which keeps the whole name;
  // "/bin/sh" gives "sh".
  O.argv0 = Prog.substr(Prog.rfind('/') + 1);
  O.env = Env;
  return korvo::testing::run_program(
      Prog[0] == '/' ? Prog : korvo::testing::bin_path(Prog), Args, In, O);
}

bool exists(const std::string &Path) {
  struct stat St;
  return stat(Path.c_str(), &St) == 0;
}

std::vector<std::string> lines(const std::string &Text) {
  std::vector<std::string> L;
  std::istringstream In(Text);
  for (std::string S; std::getline(In, S);)
    L.push_back(S);
  return L;
}

} // namespace tooltests
