// options-neighbours.cc -- the least of the plugin services that the
// command line needs until the plugin loader exists.

#include "varn.h"
#include "options.h"

namespace varn
{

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
