// options-neighbours.h -- the least of the script and plugin classes that
// the command line needs until the script reader and the plugin loader
// exist.  Those replace these declarations.

#ifndef VARN_OPTIONS_NEIGHBOURS_H
#define VARN_OPTIONS_NEIGHBOURS_H

#include <string>
#include <vector>

namespace varn
{

class Command_line;
class General_options;
class Layout;
class Output_section;
class Symbol;

// Version-script information of a set of script options.

class Version_script_info
{
 public:
  Version_script_info()
    : finalized_(false)
  { }

  // Forgets every entry.
  void
  clear()
  { }

  // Builds the lookup tables on the first call.
  void
  finalize()
  { this->finalized_ = true; }

  bool
  empty() const
  { return true; }

  // The version SYMBOL is given (*PVERSION, may be empty) and whether
  // the match is global; false when no entry matches.
  bool
  get_symbol_version(const char*, std::string*, bool*) const
  { return false; }

 private:
  bool finalized_;
};

// The SECTIONS clause of a linker script (none is read yet).

class Script_sections
{
 public:
  enum Section_type
  {
    ST_NONE,
    ST_NOLOAD,
    ST_NOALLOC
  };

  // The output name, slot, type and KEEP flag of an input section: its
  // own name and no slot while no statement exists.
  const char*
  output_section_name(const char*, const char* section_name,
		      Output_section*** output_section_slot,
		      Section_type* psection_type, bool* keep)
  {
    *output_section_slot = NULL;
    *psection_type = ST_NONE;
    *keep = false;
    return section_name;
  }

  // The segments the script will still make.
  size_t
  expected_segment_count(const Layout*) const
  { return 0; }
};

// What linker scripts and --defsym record.

class Script_options
{
 public:
  Script_options()
    : version_script_info_(), defsyms_(), referenced_(), script_sections_()
  { }

  // The symbols the scripts refer to, in order.
  bool
  any_referenced_symbols() const
  { return !this->referenced_.empty(); }

  std::vector<std::string>::const_iterator
  referenced_begin() const
  { return this->referenced_.begin(); }

  std::vector<std::string>::const_iterator
  referenced_end() const
  { return this->referenced_.end(); }

  // Whether a script had a SECTIONS clause.
  bool
  saw_sections_clause() const
  { return false; }

  bool
  saw_phdrs_clause() const
  { return false; }

  Script_sections*
  script_sections()
  { return &this->script_sections_; }

  // Records a SYMBOL=EXPRESSION definition; false when it cannot be
  // parsed (after an error report).
  bool
  define_symbol(const char* definition);

  Version_script_info*
  version_script_info()
  { return &this->version_script_info_; }

  const Version_script_info*
  version_script_info() const
  { return &this->version_script_info_; }

  // The definitions recorded so far, in order.
  const std::vector<std::string>&
  defsyms() const
  { return this->defsyms_; }

 private:
  Version_script_info version_script_info_;
  std::vector<std::string> defsyms_;
  std::vector<std::string> referenced_;
  Script_sections script_sections_;
};

// The script that named an input (filled by the input readers).
class Script_info;

// Readers of scripts named on the command line; false when the file
// cannot be read or parsed.
extern bool
read_commandline_script(const char* filename, Command_line* cmdline);

extern bool
read_version_script(const char* filename, Command_line* cmdline);

extern bool
read_dynamic_list(const char* filename, Command_line* cmdline,
		  Script_options* script_options);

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
