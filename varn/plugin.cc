// plugin.cc -- linker plugins: loading, the callbacks, claimed files,
// files added by plugins, the archive rescan and clean-up.

#include "varn.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

#include "archive.h"
#include "descriptors.h"
#include "dirsearch.h"
#include "fileread.h"
#include "layout.h"
#include "object.h"
#include "options.h"
#include "parameters.h"
#include "plugin.h"
#include "pluginobj.h"
#include "readsyms.h"
#include "symtab.h"
#include "workqueue.h"

namespace varn
{

namespace
{

// The manager of the link; every callback starts here.
Plugin_manager*
manager()
{
  // The callbacks carry no context argument, so they reach the manager through the global options.
  // The assertion states that they run only in a link that has one.
  Plugin_manager* m = parameters->options().plugins();
  varn_assert(m != NULL);
  return m;
}

// A handle is a position in the manager's object list.
unsigned int
handle_index(const void* handle)
{ return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(handle)); }

// The inverse of handle_index: position 4 travels as the pointer value 4 and is never
// dereferenced. The first object has position 0, so a null handle is valid and must not be refused
// as missing.
void*
handle_value(unsigned int index)
{ return reinterpret_cast<void*>(static_cast<uintptr_t>(index)); }

// The plugin object at HANDLE, or null.
Pluginobj*
plugin_object(const void* handle)
{
  // Null covers three cases: a position past the end of the list, a slot emptied by forget_object,
  // and an ELF object, which has no pluginobj().
  Object* obj = manager()->object(handle_index(handle));
  return obj == NULL ? NULL : obj->pluginobj();
}

// The callbacks of the transfer vector.

ld_plugin_status
message(int level, const char* format, ...)
{
  if (format == NULL)
    return LDPS_ERR;
  va_list args;
  va_start(args, format);
  char* text = NULL;
  // After a failure the value of text is unspecified, so it is reset. The raw format then stands
  // in for the message and is printed through "%s", which keeps its percent signs from being
  // interpreted.
  if (vasprintf(&text, format, args) < 0)
    text = NULL;
  va_end(args);
  const char* s = text != NULL ? text : format;
  switch (level)
    {
    case LDPL_INFO:
      varn_info("%s", s);
      break;
    case LDPL_WARNING:
      varn_warning("%s", s);
      break;
    case LDPL_FATAL:
      {
	// The copy lets the buffer be freed before varn_fatal. This case has no break and relies on
	// varn_fatal not returning; otherwise control would reach the default case with s pointing at
	// freed memory.
	std::string copy(s);
	free(text);
	varn_fatal("%s", copy.c_str());
      }
    default:
      varn_error("%s", s);
      break;
    }
  free(text);
  return LDPS_OK;
}

// Valid only while one of the manager's loops is calling into a plugin. When a loop ends, current_
// equals the number of plugins and the manager returns null, so a registration made outside such a
// call trips the assertion.
Plugin*
current_plugin()
{
  Plugin* plugin = manager()->current_plugin();
  varn_assert(plugin != NULL);
  return plugin;
}

// The interface does not say which plugin is registering, so the handler goes to the one at
// current_. A second registration replaces the first.
ld_plugin_status
register_claim_file(ld_plugin_claim_file_handler handler)
{
  current_plugin()->set_claim_file_handler(handler);
  return LDPS_OK;
}

ld_plugin_status
register_all_symbols_read(ld_plugin_all_symbols_read_handler handler)
{
  current_plugin()->set_all_symbols_read_handler(handler);
  return LDPS_OK;
}

// Registering again does not reset cleanup_done_, so a handler set after an earlier one has run is
// not called.
ld_plugin_status
register_cleanup(ld_plugin_cleanup_handler handler)
{
  current_plugin()->set_cleanup_handler(handler);
  return LDPS_OK;
}

ld_plugin_status
add_symbols(void* handle, int nsyms, const struct ld_plugin_symbol* syms)
{
  Plugin_manager* m = manager();
  // Only the file being claimed takes symbols; any other handle leaves
  // the object list alone.
  if (!m->is_claiming(handle_index(handle)))
    return LDPS_ERR;
  if (nsyms < 0 || (nsyms > 0 && syms == NULL))
    return LDPS_ERR;
  // The names are checked before the object is made, so a bad entry cannot leave a partly filled
  // object. With three symbols and an empty name at index 1, symbol 1 is reported and none is
  // stored.
  for (int i = 0; i < nsyms; ++i)
    if (syms[i].name == NULL || syms[i].name[0] == '\0')
      {
	varn_error(_("%s: plugin symbol %d has no name"),
		   m->plugin_input_file().name, i);
	return LDPS_ERR;
      }
  // Null here means that the handle already has a plugin object, so a second add_symbols for the
  // same claim is refused.
  Pluginobj* obj = m->make_plugin_object(handle_index(handle));
  if (obj == NULL)
    return LDPS_ERR;
  obj->store_incoming_symbols(nsyms, syms);
  return LDPS_OK;
}

ld_plugin_status
get_input_file(const void* handle, struct ld_plugin_input_file* file)
{
  Pluginobj* obj = plugin_object(handle);
  if (obj == NULL || file == NULL)
    return LDPS_BAD_HANDLE;
  // The task is null until all_symbols_read stores it, so before that point no lock is taken.
  // Afterwards the object stays locked when this returns, and release_input_file undoes it.
  Task* task = manager()->task();
  if (task != NULL)
    obj->lock(task);
  File_read& fr(obj->input_file()->file());
  file->name = fr.filename().c_str();
  file->fd = fr.descriptor();
  file->offset = obj->offset();
  file->filesize = obj->filesize();
  file->handle = const_cast<void*>(handle);
  return LDPS_OK;
}

ld_plugin_status
release_input_file(const void* handle)
{
  Pluginobj* obj = plugin_object(handle);
  if (obj == NULL)
    return LDPS_BAD_HANDLE;
  Task* task = manager()->task();
  // Testing the lock first makes the release of a file that is not held do nothing and still
  // report success.
  if (task != NULL && obj->is_locked())
    obj->unlock(task);
  return LDPS_OK;
}

ld_plugin_status
get_view(const void* handle, const void** viewp)
{
  if (viewp == NULL)
    return LDPS_ERR;
  Plugin_manager* m = manager();
  // During a claim the handle may have no plugin object yet, so the view comes from the input file
  // itself. For a member of 300 bytes at offset 4096, it covers just those 300 bytes. Outside a
  // claim the plugin object supplies the view.
  if (m->in_claim_file_handler())
    {
      const struct ld_plugin_input_file& f(m->plugin_input_file());
      *viewp = m->claimed_input_file()->file().get_view(
	  f.offset, 0, f.filesize, false, false);
      return LDPS_OK;
    }
  Pluginobj* obj = plugin_object(handle);
  if (obj == NULL)
    return LDPS_BAD_HANDLE;
  *viewp = obj->get_view(0, obj->filesize(), false, false);
  return LDPS_OK;
}

ld_plugin_status
get_symbols_version(const void* handle, int nsyms,
		    struct ld_plugin_symbol* syms, int version)
{
  Pluginobj* obj = plugin_object(handle);
  if (obj == NULL || nsyms < 0 || (nsyms > 0 && syms == NULL))
    return LDPS_ERR;
  return obj->get_symbol_resolution_info(manager()->symtab(), nsyms, syms,
					 version);
}

ld_plugin_status
get_symbols(const void* handle, int nsyms, struct ld_plugin_symbol* syms)
{ return get_symbols_version(handle, nsyms, syms, 1); }

// It has the same signature as get_symbols and goes into the same tv_get_symbols field of the
// transfer vector; the tag alone tells the plugin which one it received.
ld_plugin_status
get_symbols_v2(const void* handle, int nsyms, struct ld_plugin_symbol* syms)
{ return get_symbols_version(handle, nsyms, syms, 2); }

ld_plugin_status
add_input_file(const char* pathname)
{
  // Files are added only once all symbols are read.
  if (pathname == NULL || !manager()->in_replacement_phase())
    return LDPS_ERR;
  // This queues the file for reading and returns, so LDPS_OK does not mean that the file was found
  // or opened.
  manager()->add_input_file(pathname, false);
  return LDPS_OK;
}

// The name is searched for as a library, with the extra search path as it stands at this call. A
// plugin that needs its own directory must therefore call set_extra_library_path first.
ld_plugin_status
add_input_library(const char* libname)
{
  if (libname == NULL || !manager()->in_replacement_phase())
    return LDPS_ERR;
  manager()->add_input_file(libname, true);
  return LDPS_OK;
}

// One path is held: a later call replaces it and does not add to it.
ld_plugin_status
set_extra_library_path(const char* path)
{
  if (path == NULL)
    return LDPS_ERR;
  manager()->set_extra_search_path(path);
  return LDPS_OK;
}

// Works only during a claim, and only for a file that was offered together with an ELF object; a
// file offered without one has no sections to count.
ld_plugin_status
get_input_section_count(const void* handle, unsigned int* count)
{
  Plugin_manager* m = manager();
  if (!m->in_claim_file_handler() || count == NULL)
    return LDPS_ERR;
  Object* obj = m->get_elf_object(handle);
  if (obj == NULL)
    return LDPS_ERR;
  *count = obj->shnum();
  return LDPS_OK;
}

// The ELF object and index of SECTION for the section callbacks: null
// and *STATUS set when the callback must refuse.  NEEDS_FILE: the answer
// reads the object's file, which must be the one held for the claim.
Object*
section_object(const struct ld_plugin_section& section, bool needs_file,
	       ld_plugin_status* status)
{
  Plugin_manager* m = manager();
  if (!m->in_claim_file_handler())
    {
      *status = LDPS_ERR;
      return NULL;
    }
  Object* obj = m->get_elf_object(section.handle);
  // An answer read from the file needs the object's lock. An answer that does not touch the file
  // is given without it, which is why NEEDS_FILE is separate from the handle test.
  if (obj == NULL || (needs_file && !obj->is_locked()))
    {
      *status = LDPS_BAD_HANDLE;
      return NULL;
    }
  // Valid indexes run from 0 to shnum() - 1: with 10 sections, 9 is accepted and 10 is refused.
  if (section.shndx >= obj->shnum())
    {
      *status = LDPS_ERR;
      return NULL;
    }
  return obj;
}

ld_plugin_status
get_input_section_type(const struct ld_plugin_section section,
		       unsigned int* type)
{
  ld_plugin_status status;
  Object* obj = section_object(section, false, &status);
  if (obj == NULL)
    return status;
  if (type == NULL)
    return LDPS_ERR;
  *type = obj->section_type(section.shndx);
  return LDPS_OK;
}

ld_plugin_status
get_input_section_name(const struct ld_plugin_section section,
		       char** section_name_ptr)
{
  ld_plugin_status status;
  Object* obj = section_object(section, true, &status);
  if (obj == NULL)
    return status;
  if (section_name_ptr == NULL)
    return LDPS_ERR;
  std::string name = obj->section_name(section.shndx);
  // The local string dies on return, so the plugin gets a malloc copy, terminator included, which
  // it owns and releases with free.
  char* p = static_cast<char*>(malloc(name.size() + 1));
  if (p == NULL)
    varn_nomem();
  memcpy(p, name.c_str(), name.size() + 1);
  *section_name_ptr = p;
  return LDPS_OK;
}

ld_plugin_status
get_input_section_contents(const struct ld_plugin_section section,
			   const unsigned char** section_contents,
			   size_t* len)
{
  ld_plugin_status status;
  Object* obj = section_object(section, true, &status);
  if (obj == NULL)
    return status;
  if (section_contents == NULL || len == NULL)
    return LDPS_ERR;
  section_size_type plen;
  *section_contents = obj->section_contents(section.shndx, &plen, false);
  *len = plen;
  return LDPS_OK;
}

// The relocatable object and index of a listed section, or null.
Relobj*
listed_section(const struct ld_plugin_section& section)
{
  // Unlike section_object, this does not require a claim in progress, so sections can also be
  // listed from the all-symbols-read handler.
  Object* obj = manager()->get_elf_object(section.handle);
  // Shared objects are refused because the cast to Relobj below holds only for relocatable ones.
  if (obj == NULL || obj->is_dynamic())
    return NULL;
  if (section.shndx >= obj->shnum())
    return NULL;
  return static_cast<Relobj*>(obj);
}

ld_plugin_status
update_section_order(const struct ld_plugin_section* section_list,
		     unsigned int num_sections)
{
  if (num_sections == 0)
    return LDPS_OK;
  if (section_list == NULL)
    return LDPS_ERR;
  Layout* layout = manager()->layout();
  varn_assert(layout != NULL);
  Section_layout_order* order = layout->get_section_order_map();
  for (unsigned int i = 0; i < num_sections; ++i)
    {
      Relobj* obj = listed_section(section_list[i]);
      if (obj == NULL)
	return LDPS_BAD_HANDLE;
      // Positions start at 1, so a list of three sections gets 1, 2 and 3, and 0 is not handed
      // out. A section listed twice keeps its later position, and another call starts again at 1.
      order->map[Section_id(obj, section_list[i].shndx)] = i + 1;
    }
  return LDPS_OK;
}

// Can be called from a plugin's entry point, since load_plugins stores the layout before it loads
// the first plugin.
ld_plugin_status
allow_section_ordering()
{
  Layout* layout = manager()->layout();
  varn_assert(layout != NULL);
  layout->set_section_ordering_specified();
  return LDPS_OK;
}

ld_plugin_status
allow_unique_segment_for_sections()
{
  Layout* layout = manager()->layout();
  varn_assert(layout != NULL);
  layout->set_unique_segment_for_sections_specified();
  return LDPS_OK;
}

ld_plugin_status
unique_segment_for_sections(const char* segment_name, uint64_t flags,
			    uint64_t align,
			    const struct ld_plugin_section* section_list,
			    unsigned int num_sections)
{
  if (num_sections == 0)
    return LDPS_OK;
  if (section_list == NULL)
    return LDPS_ERR;
  Layout* layout = manager()->layout();
  varn_assert(layout != NULL);
  // One record serves the whole list. Each section is mapped to the same pointer, which ties them
  // to one segment, so the record has to outlive this call.
  Layout::Unique_segment_info* s = new Layout::Unique_segment_info;
  s->name = segment_name;
  s->flags = flags;
  s->align = align;
  for (unsigned int i = 0; i < num_sections; ++i)
    {
      Relobj* obj = listed_section(section_list[i]);
      if (obj == NULL)
	return LDPS_BAD_HANDLE;
      layout->insert_section_segment_map(
	  std::make_pair(obj, section_list[i].shndx), s);
    }
  return LDPS_OK;
}

// The task that stands for the main thread where no task runs.
class Main_thread_task : public Task
{
 public:
  // The methods of this class only satisfy the Task interface. The object is passed to lock and
  // unlock in layout_deferred_objects and is not queued there.
  Task_token*
  is_runnable()
  { return NULL; }

  void
  locks(Task_locker*)
  { }

  void
  run(Workqueue*)
  { }

  std::string
  get_name() const
  { return "Main_thread_task"; }
};

// Rescans the saved archives for symbols the added files left undefined.
class Plugin_rescan : public Chained_task
{
 public:
  Plugin_rescan(Task_token* this_blocker, Task_token* next_blocker)
    : Chained_task(this_blocker, next_blocker)
  { }

  // Runs after the last added file has been read, because the blocker it waits on is the one that
  // file's Read_symbols task was given. By then the undefined symbols of the added files have been
  // recorded.
  void
  run(Workqueue*)
  { parameters->options().plugins()->rescan(this); }

  std::string
  get_name() const
  { return "Plugin_rescan"; }
};

// Releases the rest of the link once the added files are in.
class Plugin_finish : public Chained_task
{
 public:
  Plugin_finish(Task_token* this_blocker, Task_token* next_blocker)
    : Chained_task(this_blocker, next_blocker)
  { }

  // There is no work to do here: the task exists for its two tokens, tying the end of the plugin
  // chain to the blocker that the rest of the link waits for.
  void
  run(Workqueue*)
  { }

  std::string
  get_name() const
  { return "Plugin_finish"; }
};

// Major * 100 + minor of the version string.
int
version_number()
{
  // A version string of "3.12" gives 312. The zeros stand if the string does not begin with a
  // number.
  int major = 0;
  int minor = 0;
  sscanf(get_version_string(), "%d.%d", &major, &minor);
  return major * 100 + minor;
}

} // End anonymous namespace.

// Plugin.

void
Plugin::load()
{
  // RTLD_NOW makes unresolved function references fail here and not in the middle of the link. The
  // class does not close the library, so the registered handlers stay callable.
  this->handle_ = dlopen(this->filename_.c_str(), RTLD_NOW);
  if (this->handle_ == NULL)
    {
      // A plugin that fails to load stays in the manager's list with null handlers, so the later
      // calls pass over it.
      varn_error(_("%s: could not load plugin library: %s"),
		 this->filename_.c_str(), dlerror());
      return;
    }

  void* ptr = dlsym(this->handle_, "onload");
  if (ptr == NULL)
    {
      varn_error(_("%s: could not find onload entry point"),
		 this->filename_.c_str());
      return;
    }
  ld_plugin_onload onload;
  static_assert(sizeof onload == sizeof ptr, "function pointer size");
  // dlsym returns an object pointer. Copying its bytes avoids a cast to a function pointer, which
  // C++ supports only conditionally; the assertion above makes sure that the sizes agree.
  memcpy(&onload, &ptr, sizeof ptr);

  const General_options& options = parameters->options();
  const size_t nopts = this->args_.size();
  // There are 26 fixed entries, counting the LDPT_NULL terminator, plus one for each option: two
  // options make 28. A new entry must raise the count here and in the check below.
  std::vector<ld_plugin_tv> tv(nopts + 26);
  size_t i = 0;
  // Sets the tag and returns the entry, so that the caller can fill the union member that goes
  // with that tag.
  auto add = [&](ld_plugin_tag tag) -> ld_plugin_tv& {
    varn_assert(i < tv.size());
    tv[i].tv_tag = tag;
    return tv[i++];
  };

  add(LDPT_MESSAGE).tv_u.tv_message = message;
  add(LDPT_API_VERSION).tv_u.tv_val = LD_PLUGIN_API_VERSION;
  add(LDPT_VARN_VERSION).tv_u.tv_val = version_number();
  int output;
  // The first match wins, so a relocatable link is reported as such whatever the other two options
  // say.
  if (options.relocatable())
    output = LDPO_REL;
  else if (options.shared())
    output = LDPO_DYN;
  else if (options.pie())
    output = LDPO_PIE;
  else
    output = LDPO_EXEC;
  add(LDPT_LINKER_OUTPUT).tv_u.tv_val = output;
  add(LDPT_OUTPUT_NAME).tv_u.tv_string = options.output();
  // The option strings live in args_ and outlast this call. The vector itself is destroyed when
  // load returns, so the entry point has to copy the callbacks it wants to keep.
  for (const std::string& arg : this->args_)
    add(LDPT_OPTION).tv_u.tv_string = arg.c_str();
  add(LDPT_REGISTER_CLAIM_FILE_HOOK).tv_u.tv_register_claim_file
    = register_claim_file;
  add(LDPT_REGISTER_ALL_SYMBOLS_READ_HOOK).tv_u.tv_register_all_symbols_read
    = register_all_symbols_read;
  add(LDPT_REGISTER_CLEANUP_HOOK).tv_u.tv_register_cleanup
    = register_cleanup;
  add(LDPT_ADD_SYMBOLS).tv_u.tv_add_symbols = add_symbols;
  add(LDPT_GET_INPUT_FILE).tv_u.tv_get_input_file = get_input_file;
  add(LDPT_GET_VIEW).tv_u.tv_get_view = get_view;
  add(LDPT_RELEASE_INPUT_FILE).tv_u.tv_release_input_file
    = release_input_file;
  add(LDPT_GET_SYMBOLS).tv_u.tv_get_symbols = get_symbols;
  add(LDPT_GET_SYMBOLS_V2).tv_u.tv_get_symbols = get_symbols_v2;
  add(LDPT_ADD_INPUT_FILE).tv_u.tv_add_input_file = add_input_file;
  add(LDPT_ADD_INPUT_LIBRARY).tv_u.tv_add_input_library = add_input_library;
  add(LDPT_SET_EXTRA_LIBRARY_PATH).tv_u.tv_set_extra_library_path
    = set_extra_library_path;
  add(LDPT_GET_INPUT_SECTION_COUNT).tv_u.tv_get_input_section_count
    = get_input_section_count;
  add(LDPT_GET_INPUT_SECTION_TYPE).tv_u.tv_get_input_section_type
    = get_input_section_type;
  add(LDPT_GET_INPUT_SECTION_NAME).tv_u.tv_get_input_section_name
    = get_input_section_name;
  add(LDPT_GET_INPUT_SECTION_CONTENTS).tv_u.tv_get_input_section_contents
    = get_input_section_contents;
  add(LDPT_UPDATE_SECTION_ORDER).tv_u.tv_update_section_order
    = update_section_order;
  add(LDPT_ALLOW_SECTION_ORDERING).tv_u.tv_allow_section_ordering
    = allow_section_ordering;
  add(LDPT_ALLOW_UNIQUE_SEGMENT_FOR_SECTIONS)
    .tv_u.tv_allow_unique_segment_for_sections
    = allow_unique_segment_for_sections;
  add(LDPT_UNIQUE_SEGMENT_FOR_SECTIONS).tv_u.tv_unique_segment_for_sections
    = unique_segment_for_sections;
  add(LDPT_NULL).tv_u.tv_val = 0;
  // An entry too many trips the assertion in add; an entry too few is caught here.
  varn_assert(i == nopts + 26);

  (*onload)(tv.data());
}

// Without a handler, claimed stays 0 and the file counts as not claimed.
bool
Plugin::claim_file(struct ld_plugin_input_file* plugin_input_file)
{
  int claimed = 0;
  if (this->claim_file_handler_ != NULL)
    (*this->claim_file_handler_)(plugin_input_file, &claimed);
  return claimed != 0;
}

void
Plugin::all_symbols_read()
{
  if (this->all_symbols_read_handler_ != NULL)
    (*this->all_symbols_read_handler_)();
}

void
Plugin::cleanup()
{
  if (this->cleanup_handler_ != NULL && !this->cleanup_done_)
    {
      // A handler that ends the link must not be entered again.
      this->cleanup_done_ = true;
      (*this->cleanup_handler_)();
    }
}

// Plugin_manager.

Plugin_manager::~Plugin_manager()
{
  for (Plugin* plugin : this->plugins_)
    delete plugin;
  // Of the listed objects only the plugin objects are deleted; the ELF objects are left alone.
  // Slots emptied by forget_object are null and are skipped.
  for (Object* obj : this->objects_)
    if (obj != NULL && obj->pluginobj() != NULL)
      delete obj;
  for (Rescannable& r : this->rescannable_)
    this->delete_rescannable(r);
}

void
Plugin_manager::load_plugins(Layout* layout)
{
  // Must be set before the loop, because an entry point may at once call allow_section_ordering,
  // which asserts that the layout exists.
  this->layout_ = layout;
  // The counter is a member so that the register callbacks, which run inside load, can find the
  // plugin being loaded. The other loops over the plugins use it in the same way.
  for (this->current_ = 0;
       this->current_ < this->plugins_.size();
       ++this->current_)
    this->plugins_[this->current_]->load();
}

Pluginobj*
Plugin_manager::claim_file(Input_file* input_file, off_t offset,
			   off_t filesize, Object* elf_object)
{
  // Files that the plugins add are read as ordinary input and are not offered back to them.
  if (this->in_replacement_phase_)
    return NULL;

  // The handle is the next free position: with four objects listed it is 4. If the file has no ELF
  // object and nobody takes it, nothing is appended and the next file gets 4 again.
  unsigned int handle = this->objects_.size();
  this->input_file_ = input_file;
  this->plugin_input_file_.name = input_file->filename().c_str();
  this->plugin_input_file_.fd = input_file->file().descriptor();
  this->plugin_input_file_.offset = offset;
  this->plugin_input_file_.filesize = filesize;
  this->plugin_input_file_.handle = handle_value(handle);
  // The ELF object takes the handle's slot so that the section callbacks can find it during the
  // claim. If the file is not claimed, the object stays there.
  if (elf_object != NULL)
    this->objects_.push_back(elf_object);

  this->in_claim_file_handler_ = true;
  for (this->current_ = 0;
       this->current_ < this->plugins_.size();
       ++this->current_)
    {
      if (!this->plugins_[this->current_]->claim_file(
	      &this->plugin_input_file_))
	continue;
      // The first plugin to claim the file wins and the rest are not asked. From now on
      // should_defer_layout holds and finished archives are kept, until the replacement phase
      // starts.
      this->any_claimed_ = true;
      this->in_claim_file_handler_ = false;
      // The object exists already if the handler called add_symbols. A handler that claimed the
      // file without doing so gets an object with no symbols.
      if (this->objects_.size() > handle
	  && this->objects_[handle] != NULL
	  && this->objects_[handle]->pluginobj() != NULL)
	return this->objects_[handle]->pluginobj();
      return this->make_plugin_object(handle);
    }
  this->in_claim_file_handler_ = false;
  return NULL;
}

Pluginobj*
Plugin_manager::make_plugin_object(unsigned int handle)
{
  if (this->objects_.size() > handle
      && this->objects_[handle] != NULL
      && this->objects_[handle]->pluginobj() != NULL)
    return NULL;

  // The object's class depends on the target's size and byte order. A claimed file may come before
  // any input that settles the target, so one is forced here.
  if (!parameters->target_valid())
    parameters_force_valid_target();

  const std::string& name(this->input_file_->filename());
  off_t offset = this->plugin_input_file_.offset;
  off_t filesize = this->plugin_input_file_.filesize;
  Pluginobj* obj;
  switch (parameters->size_and_endianness())
    {
    case Parameters::TARGET_32_LITTLE:
      obj = new Sized_pluginobj<32, false>(name, this->input_file_, offset,
					   filesize);
      break;
    case Parameters::TARGET_32_BIG:
      obj = new Sized_pluginobj<32, true>(name, this->input_file_, offset,
					  filesize);
      break;
    case Parameters::TARGET_64_LITTLE:
      obj = new Sized_pluginobj<64, false>(name, this->input_file_, offset,
					   filesize);
      break;
    case Parameters::TARGET_64_BIG:
      obj = new Sized_pluginobj<64, true>(name, this->input_file_, offset,
					  filesize);
      break;
    default:
      varn_unreachable();
    }

  // The ELF object that held the slot gives way to the plugin object. It must be the last entry,
  // so that the push puts the new object exactly at the handle.
  if (this->objects_.size() > handle)
    this->objects_.pop_back();
  this->objects_.push_back(obj);
  return obj;
}

void
Plugin_manager::forget_object(Object* obj)
{
  // The slot is set to null and not erased, since erasing it would shift the later objects and
  // change what their handles mean. The search runs from the newest entry back.
  for (size_t i = this->objects_.size(); i > 0; --i)
    if (this->objects_[i - 1] == obj)
      {
	this->objects_[i - 1] = NULL;
	return;
      }
}

Object*
Plugin_manager::get_elf_object(const void* handle)
{
  Object* obj = this->object(handle_index(handle));
  if (obj == NULL || obj->pluginobj() != NULL)
    return NULL;
  return obj;
}

void
Plugin_manager::all_symbols_read(Workqueue* workqueue, Task* task,
				 Input_objects* input_objects,
				 Symbol_table* symtab, Dirsearch* dirpath,
				 Mapfile* mapfile, Task_token** last_blocker)
{
  // Set before the handlers run: add_input_file and add_input_library refuse to work without it,
  // and new_undefined_symbol records nothing for the rescan.
  this->in_replacement_phase_ = true;
  this->workqueue_ = workqueue;
  this->task_ = task;
  this->input_objects_ = input_objects;
  this->symtab_ = symtab;
  this->dirpath_ = dirpath;
  this->mapfile_ = mapfile;
  this->this_blocker_ = NULL;

  for (this->current_ = 0;
       this->current_ < this->plugins_.size();
       ++this->current_)
    this->plugins_[this->current_]->all_symbols_read();

  // Each added file waits for the token of the one before. With two files, the first blocks T1,
  // the second waits for T1 and blocks T2, and the rescan waits for T2 and blocks T3, which is
  // returned. If no file was added, the result is null and there is nothing to wait for.
  if (this->any_added_)
    {
      Task_token* next_blocker = new Task_token(true);
      next_blocker->add_blocker();
      workqueue->queue(new Plugin_rescan(this->this_blocker_, next_blocker));
      this->this_blocker_ = next_blocker;
    }
  *last_blocker = this->this_blocker_;
}

void
Plugin_manager::add_input_file(const char* pathname, bool is_lib)
{
  Input_file_argument file(pathname,
			   (is_lib
			    ? INPUT_FILE_TYPE_LIBRARY
			    : INPUT_FILE_TYPE_FILE),
			   (is_lib
			    ? this->extra_search_path_.c_str()
			    : ""),
			   false, this->options_);
  // The argument lives as long as the link, like the command line's.
  Input_argument* input_argument = new Input_argument(file);
  Task_token* next_blocker = new Task_token(true);
  // The token is blocked from the start, so a task waiting on it cannot run before the reading
  // task has finished with it.
  next_blocker->add_blocker();
  if (parameters->incremental())
    varn_error(_("input files added by plug-ins in --incremental mode not "
		 "supported yet"));
  this->workqueue_->queue_soon(new Read_symbols(this->input_objects_,
						this->symtab_, this->layout_,
						this->dirpath_, 0,
						this->mapfile_,
						input_argument, NULL, NULL,
						this->this_blocker_,
						next_blocker));
  // The next file, or the rescan, waits for this one, which keeps the added files in the order in
  // which the plugin named them.
  this->this_blocker_ = next_blocker;
  this->any_added_ = true;
}

void
Plugin_manager::save_archive(Archive* archive)
{
  // Takes ownership either way. Without a claimed file there is nothing to rescan for, and an
  // archive finished during the replacement phase is not scanned again.
  if (this->any_claimed_ && !this->in_replacement_phase_)
    this->rescannable_.push_back(Rescannable(archive));
  else
    delete archive;
}

void
Plugin_manager::save_input_group(Input_group* input_group)
{
  if (this->any_claimed_ && !this->in_replacement_phase_)
    this->rescannable_.push_back(Rescannable(input_group));
  else
    delete input_group;
}

bool
Plugin_manager::rescannable_defines(const Rescannable& r, Symbol* sym) const
{
  if (r.is_archive)
    return r.u.archive->defines_symbol(sym);
  for (Input_group::const_iterator p = r.u.input_group->begin();
       p != r.u.input_group->end();
       ++p)
    if ((*p)->defines_symbol(sym))
      return true;
  return false;
}

void
Plugin_manager::delete_rescannable(Rescannable& r)
{
  if (r.is_archive)
    delete r.u.archive;
  else
    delete r.u.input_group;
  // Clearing the pointer lets the destructor pass over entries that the rescan has already
  // deleted, since deleting null does nothing. The two union members share storage, so this clears
  // the group pointer too.
  r.u.archive = NULL;
}

void
Plugin_manager::rescan(Task* task)
{
  size_t rescan_pos = 0;
  size_t rescan_size = this->rescannable_.size();
  // Adding archive members can record new undefined symbols, so the search repeats. It ends
  // because rescan_pos grows on each full pass.
  while (!this->undefined_symbols_.empty())
    {
      if (rescan_pos >= rescan_size)
	{
	  this->undefined_symbols_.clear();
	  return;
	}

      std::vector<Symbol*> undefs;
      // The list is emptied first so that the loop below can put back the symbols that are still
      // undefined, dropping those defined since they were recorded.
      undefs.swap(this->undefined_symbols_);
      size_t found = rescan_size;
      for (Symbol* sym : undefs)
	{
	  if (!sym->is_undefined())
	    continue;
	  this->undefined_symbols_.push_back(sym);
	  // Finds the earliest entry that defines any of the symbols. If the first symbol is found at
	  // 2, the second is looked for only at 0 and 1; a match at 1 makes found 1.
	  for (size_t i = rescan_pos; i < found; ++i)
	    if (this->rescannable_defines(this->rescannable_[i], sym))
	      {
		found = i;
		break;
	      }
	}

      if (found == rescan_size)
	return;

      Rescannable& r(this->rescannable_[found]);
      if (r.is_archive)
	{
	  Archive* arch = r.u.archive;
	  arch->lock(task);
	  arch->add_symbols(this->symtab_, this->layout_,
			    this->input_objects_, this->mapfile_);
	  arch->unlock(task);
	}
      else
	{
	  // Members of a group may need each other in either direction, so the whole group is scanned
	  // until a pass leaves the count of undefined symbols seen unchanged.
	  size_t next_saw_undefined = this->symtab_->saw_undefined();
	  size_t saw_undefined;
	  do
	    {
	      saw_undefined = next_saw_undefined;
	      for (Input_group::const_iterator p = r.u.input_group->begin();
		   p != r.u.input_group->end();
		   ++p)
		{
		  (*p)->lock(task);
		  (*p)->add_symbols(this->symtab_, this->layout_,
				    this->input_objects_, this->mapfile_);
		  (*p)->unlock(task);
		}
	      next_saw_undefined = this->symtab_->saw_undefined();
	    }
	  while (saw_undefined != next_saw_undefined);
	}

      // The entries before the match are dropped with it, as the search only moves forward. With
      // rescan_pos 0 and found 1, entries 0 and 1 are deleted and the search resumes at 2.
      for (size_t i = rescan_pos; i < found + 1; ++i)
	this->delete_rescannable(this->rescannable_[i]);
      rescan_pos = found + 1;
    }
}

void
Plugin_manager::layout_deferred_objects()
{
  // The task that stands for the main thread here.
  Main_thread_task task;
  for (Relobj* obj : this->deferred_layout_objects_)
    {
      obj->lock(&task);
      obj->layout_deferred_sections(this->layout_);
      obj->unlock(&task);
    }
}

void
Plugin_manager::cleanup()
{
  // Descriptors are closed before the handlers run, so a handler that removes files it added does
  // not find them still open in the linker.
  if (this->any_added_)
    close_all_descriptors();
  for (this->current_ = 0;
       this->current_ < this->plugins_.size();
       ++this->current_)
    this->plugins_[this->current_]->cleanup();
}

// Archive: the symbol-index test of the rescan.

bool
Archive::defines_symbol(Symbol* sym) const
{
  const char* name = sym->name();
  const size_t len = strlen(name);
  const char* names = this->symbol_index_names_;
  for (const Symbol_index_entry& e : this->symbol_index_)
    {
      const char* entry = names + e.name_offset;
      // Compares only the first len characters. On a match the entry has at least that many, so
      // entry[len] is its terminator or the next character; for "foo", the entry "foobar" matches
      // here but fails both tests below.
      if (strncmp(entry, name, len) != 0)
	continue;
      // The bare name, or a versioned one: NAME@VER or NAME@@VER.
      if (entry[len] == '\0')
	return true;
      if (entry[len] == '@' && sym->version() != NULL)
	{
	  // Skips one or two at signs. For foo with version V1, both foo@V1 and foo@@V1 match, while
	  // foo@V2 does not. A symbol without a version matches only the bare name.
	  const char* ver = entry + len + 1;
	  if (*ver == '@')
	    ++ver;
	  if (strcmp(ver, sym->version()) == 0)
	    return true;
	}
    }
  return false;
}

// Plugin_hook.

Plugin_hook::~Plugin_hook()
{
  // The hook owns the token it waited for. The next_blocker_ token is not deleted here because run
  // hands it to Plugin_finish.
  delete this->this_blocker_;
}

Task_token*
Plugin_hook::is_runnable()
{
  if (this->this_blocker_ != NULL && this->this_blocker_->is_blocked())
    return this->this_blocker_;
  return NULL;
}

void
Plugin_hook::run(Workqueue* workqueue)
{
  // The entry symbol's definition must be kept by the plugins.
  Symbol* start_sym = this->symtab_->lookup(parameters->entry());
  // Marked before the handlers run, so that the resolutions they ask for already count the entry
  // symbol as used from outside the claimed files.
  if (start_sym != NULL)
    start_sym->set_in_real_elf();

  Task_token* last_blocker = NULL;
  this->options_.plugins()->all_symbols_read(workqueue, this,
					     this->input_objects_,
					     this->symtab_, this->dirpath_,
					     this->mapfile_, &last_blocker);
  // The rest of the link stays blocked until last_blocker clears, that is, until the added files
  // and the rescan are done. With no added files last_blocker is null and the task need not wait.
  workqueue->queue_soon(new Plugin_finish(last_blocker,
					  this->next_blocker_));
}

} // End namespace varn.
