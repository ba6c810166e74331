// dbgbundle.h -- entry points of the split-DWARF package tool, for its
// main program and its tests.

#ifndef VARN_DBGBUNDLE_H
#define VARN_DBGBUNDLE_H

#include <string>
#include <vector>

namespace varn
{

// When set, the tool's fatal errors call this with the message instead
// of ending the process; it must not return (a test throws).
extern void (*dbgbundle_fatal_hook)(const std::string& message);

// The split-object names of the skeleton units of executable EXE.
extern std::vector<std::string>
dbgbundle_executable_names(const char* exe);

// Writes the package OUTPUT from the split objects named by executable
// EXE (when not null), then from INPUTS in order.
extern void
dbgbundle_run(const char* output, const char* exe,
	      const std::vector<std::string>& inputs, bool verbose);

} // End namespace varn.

// The program: command line, package, exit status.
extern "C" int
dbgbundle_main(int argc, char** argv);

#endif // !defined(VARN_DBGBUNDLE_H)
