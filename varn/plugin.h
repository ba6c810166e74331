// plugin.h -- linker plugins: loading, the callbacks, claimed files,
// files added by plugins, the archive rescan and clean-up.

#ifndef VARN_PLUGIN_H
#define VARN_PLUGIN_H

#include <cstdint>
#include <list>
#include <string>
#include <vector>
#include <sys/types.h>

#include "plugin-api.h"
#include "token.h"

namespace varn
{

class Archive;
class Dirsearch;
class General_options;
class Input_file;
class Input_group;
class Input_objects;
class Layout;
class Mapfile;
class Object;
class Pluginobj;
class Relobj;
class Symbol;
class Symbol_table;
class Task;
class Workqueue;

// One plugin library named with --plugin.

class Plugin
{
 public:
  Plugin(const char* filename)
    : handle_(NULL), filename_(filename), args_(),
      claim_file_handler_(NULL), all_symbols_read_handler_(NULL),
      cleanup_handler_(NULL), cleanup_done_(false)
  { }

  // Opens the library and calls its entry point.
  void
  load();

  // Calls the claim-file handler; true when it claimed the file.
  bool
  claim_file(struct ld_plugin_input_file* plugin_input_file);

  void
  all_symbols_read();

  void
  cleanup();

  void
  set_claim_file_handler(ld_plugin_claim_file_handler handler)
  { this->claim_file_handler_ = handler; }

  void
  set_all_symbols_read_handler(ld_plugin_all_symbols_read_handler handler)
  { this->all_symbols_read_handler_ = handler; }

  void
  set_cleanup_handler(ld_plugin_cleanup_handler handler)
  { this->cleanup_handler_ = handler; }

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
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  void* handle_;
  std::string filename_;
  std::vector<std::string> args_;
  ld_plugin_claim_file_handler claim_file_handler_;
  ld_plugin_all_symbols_read_handler all_symbols_read_handler_;
  ld_plugin_cleanup_handler cleanup_handler_;
  bool cleanup_done_;
};

// The plugins of a link and everything they hold.

class Plugin_manager
{
 public:
  Plugin_manager(const General_options& options)
    : plugins_(), current_(0), objects_(), deferred_layout_objects_(),
      input_file_(NULL), plugin_input_file_(), rescannable_(),
      undefined_symbols_(), any_claimed_(false),
      in_replacement_phase_(false), any_added_(false),
      in_claim_file_handler_(false), options_(options), workqueue_(NULL),
      task_(NULL), input_objects_(NULL), symtab_(NULL), layout_(NULL),
      dirpath_(NULL), mapfile_(NULL), this_blocker_(NULL),
      extra_search_path_()
  { }

  ~Plugin_manager();

  void
  add_plugin(const char* filename)
  { this->plugins_.push_back(new Plugin(filename)); }

  // Appends OPT to the arguments of the last plugin named.
  void
  add_plugin_option(const char* opt)
  {
    if (!this->plugins_.empty())
      this->plugins_.back()->add_option(opt);
  }

  const std::vector<Plugin*>&
  plugins() const
  { return this->plugins_; }

  void
  load_plugins(Layout* layout);

  // Offers a file to the claim-file handlers; the plugin object when one
  // claimed it.
  Pluginobj*
  claim_file(Input_file* input_file, off_t offset, off_t filesize,
	     Object* elf_object);

  // Runs the all-symbols-read handlers; *LAST_BLOCKER is what the rest
  // of the link waits for.
  void
  all_symbols_read(Workqueue* workqueue, Task* task,
		   Input_objects* input_objects, Symbol_table* symtab,
		   Dirsearch* dirpath, Mapfile* mapfile,
		   Task_token** last_blocker);

  void
  rescan(Task* task);

  // Keep a finished archive or group for the rescan, or delete it.
  void
  save_archive(Archive* archive);

  void
  save_input_group(Input_group* input_group);

  void
  new_undefined_symbol(Symbol* sym)
  {
    if (this->in_replacement_phase_)
      this->undefined_symbols_.push_back(sym);
  }

  bool
  in_replacement_phase() const
  { return this->in_replacement_phase_; }

  bool
  should_defer_layout() const
  { return this->any_claimed_ && !this->in_replacement_phase_; }

  void
  add_deferred_layout_object(Relobj* obj)
  { this->deferred_layout_objects_.push_back(obj); }

  void
  layout_deferred_objects();

  void
  cleanup();

  // The callbacks' work.

  Pluginobj*
  make_plugin_object(unsigned int handle);

  Object*
  get_elf_object(const void* handle);

  // OBJ is being destroyed: its handle names no object from now on.
  void
  forget_object(Object* obj);

  Object*
  object(unsigned int handle) const
  {
    if (handle >= this->objects_.size())
      return NULL;
    return this->objects_[handle];
  }

  bool
  in_claim_file_handler() const
  { return this->in_claim_file_handler_; }

  // Whether HANDLE is the file being claimed right now.
  bool
  is_claiming(unsigned int handle) const
  {
    return (this->in_claim_file_handler_
	    && handle == static_cast<unsigned int>(
		reinterpret_cast<uintptr_t>(this->plugin_input_file_.handle)));
  }

  Layout*
  layout()
  { return this->layout_; }

  Task*
  task()
  { return this->task_; }

  const Symbol_table*
  symtab() const
  { return this->symtab_; }

  const struct ld_plugin_input_file&
  plugin_input_file() const
  { return this->plugin_input_file_; }

  Input_file*
  claimed_input_file() const
  { return this->input_file_; }

  void
  set_extra_search_path(const char* path)
  { this->extra_search_path_ = path; }

  void
  add_input_file(const char* pathname, bool is_lib);

  // Called by the register callbacks.
  Plugin*
  current_plugin()
  {
    if (this->current_ >= this->plugins_.size())
      return NULL;
    return this->plugins_[this->current_];
  }

 private:
  Plugin_manager(const Plugin_manager&) = delete;
  Plugin_manager& operator=(const Plugin_manager&) = delete;

  // An archive or group kept for the rescan.
  struct Rescannable
  {
    bool is_archive;
    union
    {
      Archive* archive;
      Input_group* input_group;
    } u;

    Rescannable(Archive* archive)
      : is_archive(true)
    { this->u.archive = archive; }

    Rescannable(Input_group* input_group)
      : is_archive(false)
    { this->u.input_group = input_group; }
  };

  bool
  rescannable_defines(const Rescannable& r, Symbol* sym) const;

  void
  delete_rescannable(Rescannable& r);

  std::vector<Plugin*> plugins_;
  size_t current_;
  std::vector<Object*> objects_;
  std::vector<Relobj*> deferred_layout_objects_;
  Input_file* input_file_;
  struct ld_plugin_input_file plugin_input_file_;
  std::vector<Rescannable> rescannable_;
  std::vector<Symbol*> undefined_symbols_;
  bool any_claimed_;
  bool in_replacement_phase_;
  bool any_added_;
  bool in_claim_file_handler_;
  const General_options& options_;
  Workqueue* workqueue_;
  Task* task_;
  Input_objects* input_objects_;
  Symbol_table* symtab_;
  Layout* layout_;
  Dirsearch* dirpath_;
  Mapfile* mapfile_;
  Task_token* this_blocker_;
  std::string extra_search_path_;
};

// Runs the plugins' all-symbols-read handlers once all inputs are read.

class Plugin_hook : public Task
{
 public:
  Plugin_hook(const General_options& options, Input_objects* input_objects,
	      Symbol_table* symtab, Layout*, Dirsearch* dirpath,
	      Mapfile* mapfile, Task_token* this_blocker,
	      Task_token* next_blocker)
    : options_(options), input_objects_(input_objects), symtab_(symtab),
      dirpath_(dirpath), mapfile_(mapfile), this_blocker_(this_blocker),
      next_blocker_(next_blocker)
  { }

  ~Plugin_hook();

  Task_token*
  is_runnable();

  void
  locks(Task_locker*)
  { }

  void
  run(Workqueue*);

  std::string
  get_name() const
  { return "Plugin_hook"; }

 private:
  const General_options& options_;
  Input_objects* input_objects_;
  Symbol_table* symtab_;
  Dirsearch* dirpath_;
  Mapfile* mapfile_;
  Task_token* this_blocker_;
  Task_token* next_blocker_;
};

} // End namespace varn.

#endif // !defined(VARN_PLUGIN_H)
