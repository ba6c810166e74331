// Helpers of the utilities' end-to-end tests.
#pragma once

#include "korvo-run.h"

#include <string>
#include <vector>

namespace tooltests {

// Runs a program of the build (or one given by absolute path) in D, with
// its bare name as argv[0], In on standard input and the environment
// changes of korvo::testing::run_options_t.
korvo::testing::run_result_t runIn(const korvo::testing::TempDir &D,
                                   const std::string &Prog,
                                   const std::vector<std::string> &Args,
                                   const std::string &In = "",
                                   const std::vector<std::string> &Env = {});

bool exists(const std::string &Path);

std::vector<std::string> lines(const std::string &Text);

} // namespace tooltests
