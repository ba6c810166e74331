// options-neighbours.cc -- the least of the script and plugin services
// that the command line needs until their subsystems exist.

#include "varn.h"
#include "options.h"

namespace varn
{

bool
Script_options::define_symbol(const char* definition)
{
  this->defsyms_.push_back(definition);
  return true;
}

// Scripts cannot be read yet: every reader reports failure, which the
// command line turns into its fatal error.

bool
read_commandline_script(const char*, Command_line*)
{
  return false;
}

bool
read_version_script(const char*, Command_line*)
{
  return false;
}

bool
read_dynamic_list(const char*, Command_line*, Script_options*)
{
  return false;
}

Plugin_manager::~Plugin_manager()
{
  for (Plugin* plugin : this->plugins_)
    delete plugin;
}

void
Plugin_manager::load_plugins(Layout* layout)
{
  this->layout_ = layout;
  for (const Plugin* plugin : this->plugins_)
    varn_error(_("%s: cannot load plugin: plugins are not supported yet"),
	       plugin->filename().c_str());
}

} // End namespace varn.
