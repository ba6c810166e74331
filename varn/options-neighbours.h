// options-neighbours.h -- the script and plugin classes the command line
// holds.

#ifndef VARN_OPTIONS_NEIGHBOURS_H
#define VARN_OPTIONS_NEIGHBOURS_H

#include <string>
#include <vector>

#include "plugin.h"
#include "script.h"

namespace varn
{

class Command_line;
class General_options;
class Layout;
class Output_section;
class Symbol;

} // End namespace varn.

#endif // !defined(VARN_OPTIONS_NEIGHBOURS_H)
