// options-neighbours.h -- the script classes the command line holds, and
// the least of the plugin classes it needs until the plugin loader exists.

#ifndef VARN_OPTIONS_NEIGHBOURS_H
#define VARN_OPTIONS_NEIGHBOURS_H

#include <string>
#include <vector>

#include "script.h"

namespace varn
{

class Command_line;
class General_options;
class Layout;
class Output_section;
class Symbol;

// One plugin library named with --plugin.

class Plugin
{
 public:
  Plugin(const char* filename)
    : filename_(filename), args_()
  { }

  void
  add_option(const char* arg)
  { this->args_.push_back(arg); }

  const std::string&
  filename() const
  { return this->filename_; }

  const std::vector<std::string>&
  args() const
  { return this->args_; }

 private:
  std::string filename_;
  std::vector<std::string> args_;
};

// The plugins of a link.

class Plugin_manager
{
 public:
  Plugin_manager(const General_options& options)
    : plugins_(), options_(options), layout_(NULL)
  { }

  ~Plugin_manager();

  // Appends a plugin for FILENAME, loaded later.
  void
  add_plugin(const char* filename)
  { this->plugins_.push_back(new Plugin(filename)); }

  // Appends OPT to the arguments of the last plugin added.
  void
  add_plugin_option(const char* opt)
  {
    if (!this->plugins_.empty())
      this->plugins_.back()->add_option(opt);
  }

  // Loads every plugin named on the command line.
  void
  load_plugins(Layout* layout);

  // Lays out the objects whose layout a plugin deferred.
  void
  layout_deferred_objects()
  { }

  // Runs the plugins' cleanup handlers.
  void
  cleanup()
  { }

  const std::vector<Plugin*>&
  plugins() const
  { return this->plugins_; }

  // Whether the objects that replace claimed files are being added.
  bool
  in_replacement_phase() const
  { return false; }

  // Tells the plugins about a new undefined symbol.
  void
  new_undefined_symbol(Symbol*)
  { }

 private:
  Plugin_manager(const Plugin_manager&) = delete;
  Plugin_manager& operator=(const Plugin_manager&) = delete;

  std::vector<Plugin*> plugins_;
  const General_options& options_;
  Layout* layout_;
};

} // End namespace varn.

#endif // !defined(VARN_OPTIONS_NEIGHBOURS_H)
