// Helpers shared by the option and command-line tests.

#ifndef VARN_TESTS_OPTIONS_HELPERS_H
#define VARN_TESTS_OPTIONS_HELPERS_H

#include <memory>
#include <string>
#include <vector>

#include "options.h"

namespace varn_test
{

// TEXT escaped as a death-test pattern.
std::string
literal(const std::string& text);

// The pattern of exactly one fatal error with MESSAGE.
std::string
fatal_pattern(const char* message);

// A new command line that processed ARGS (one command line at a time).
std::unique_ptr<varn::Command_line>
parse(std::vector<const char*> args);

} // End namespace varn_test.

#endif // !defined(VARN_TESTS_OPTIONS_HELPERS_H)
