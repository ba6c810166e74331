// plugin.h -- the plugin hook task (the least the driver needs until the
// plugin loader exists; the plugin manager comes with the options).

#ifndef VARN_PLUGIN_H
#define VARN_PLUGIN_H

#include "placeholders.h"

namespace varn
{

class Dirsearch;
class General_options;
class Input_objects;
class Layout;
class Mapfile;
class Symbol_table;

// Runs the plugins' all-symbols-read handlers once all inputs are read.

class Plugin_hook : public Placeholder_task
{
 public:
  Plugin_hook(const General_options&, Input_objects*, Symbol_table*,
	      Layout*, Dirsearch*, Mapfile*, Task_token* this_blocker,
	      Task_token* next_blocker)
    : Placeholder_task(this_blocker, next_blocker, "Plugin_hook")
  { }
};

} // End namespace varn.

#endif // !defined(VARN_PLUGIN_H)
