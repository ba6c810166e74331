// readsyms.cc -- the symbol-reading tasks.

#include <cstring>

#include "readsyms.h"
#include "incremental-library.h"
#include "archive.h"
#include "dirsearch.h"
#include "fileread.h"
#include "incremental.h"
#include "layout.h"
#include "object.h"
#include "options.h"
#include "parameters.h"
#include "plugin.h"
#include "pluginobj.h"
#include "script.h"
#include "symtab.h"

namespace varn
{

// The name of a command-line input in task names and messages.

static std::string
input_argument_name(const Input_argument* input_argument)
{
  const Input_file_argument& file = input_argument->file();
  // The prefix restores the option as typed: a library named m gives "-lm", and a searched file
  // libm.a gives "-l:libm.a".
  if (file.is_lib())
    return std::string("-l") + file.name();
  if (file.is_searched_file())
    return std::string("-l:") + file.name();
  return file.name();
}

// The names of the files of a group, joined by blanks.
static std::string
list_names(const Input_file_list* list)
{
  std::string ret;
  for (Input_file_list::const_iterator p = list->begin();
       p != list->end();
       ++p)
    {
      // The blank goes in before each later name, so a.o and b.o give "a.o b.o" with none at the
      // end.
      if (!ret.empty())
	ret += ' ';
      ret += p->file().name();
    }
  return ret;
}

// Read_symbols.

void
Read_symbols::incompatible_warning(const Input_argument* input_argument,
				   const Input_file* input_file)
{
  if (parameters->options().warn_search_mismatch())
    varn_warning("skipping incompatible %s while searching for %s",
		 input_file->filename().c_str(),
		 input_argument->file().name());
}

void
Read_symbols::requeue(Workqueue* workqueue, Input_objects* input_objects,
		      Symbol_table* symtab, Layout* layout,
		      Dirsearch* dirpath, int dirindex, Mapfile* mapfile,
		      const Input_argument* input_argument,
		      Input_group* input_group, Task_token* next_blocker)
{
  // The new task releases the token in place of the caller.
  workqueue->add_blocker(next_blocker);
  // The search resumes one directory on: a file skipped at index 2 is looked for from index 3. The
  // new task gets no token to wait on, since its place in the chain has already come up, and no
  // member slot.
  workqueue->queue(new Read_symbols(input_objects, symtab, layout, dirpath,
				    dirindex + 1, mapfile, input_argument,
				    input_group, NULL, NULL, next_blocker));
}

Task_token*
Read_symbols::is_runnable()
{
  // Only a file that may be looked up in the search directories has to wait for them; a group, or
  // a file given by its path, can be read at once.
  if (this->input_argument_->is_file()
      && this->input_argument_->file().may_need_search()
      && this->dirpath_->token()->is_blocked())
    return this->dirpath_->token();
  return NULL;
}

void
Read_symbols::locks(Task_locker* tl)
{
  // Only the reader of a --start-lib member holds the token itself, so that finishing releases one
  // blocker of the group. Other readers hand the token to the task they queue, and releasing it
  // here would let the next input be added too soon.
  if (this->member_ != NULL)
    tl->add(this, this->next_blocker_);
}

void
Read_symbols::run(Workqueue* workqueue)
{
  // If nothing was queued, an empty task takes this input's place, or the inputs after it would
  // wait forever. A member needs none: locks() already releases its token, and a second release
  // would upset the group's count.
  if (!this->do_read_symbols(workqueue) && this->member_ == NULL)
    workqueue->queue_soon(new Unblock_token(this->this_blocker_,
					    this->next_blocker_));
}

bool
Read_symbols::do_read_symbols(Workqueue* workqueue)
{
  // A group always returns true, because its start and finish tasks carry the chain on even when
  // it has no files. Groups do not nest, hence the assertion.
  if (this->input_argument_->is_group())
    {
      varn_assert(this->input_group_ == NULL);
      this->do_group(workqueue);
      return true;
    }
  if (this->input_argument_->is_lib())
    return this->do_lib_group(workqueue);

  // Another turn is made only when a searched file turns out to be for another target; every other
  // path returns.
  while (true)
    {
      Input_file* input_file = new Input_file(&this->input_argument_->file());
      // open() gets the address of dirindex_, so the search position is kept for the tasks queued
      // below and for another turn of the loop.
      if (!input_file->open(*this->dirpath_, this, &this->dirindex_))
	return false;

      off_t filesize = input_file->file().filesize();
      if (filesize == 0)
	{
	  varn_error(_("%s: file is empty"), input_file->file().filename().c_str());
	  input_file->file().unlock(this);
	  return false;
	}

      const unsigned char* ehdr;
      int read_size;
      bool is_elf = is_elf_object(input_file, 0, &ehdr, &read_size);

      // The length is tested before the comparisons, as a file shorter than the magic string would
      // be read past its end.
      bool is_archive = (read_size >= Archive::sarmag
			 && (memcmp(ehdr, Archive::armagt, Archive::sarmag)
			     == 0
			     || memcmp(ehdr, Archive::armag, Archive::sarmag)
			     == 0));
      // A claimed member is checked once the plugins have seen it.
      if (this->member_ != NULL
	  && (is_archive
	      || (!is_elf && !parameters->options().has_plugins())))
	{
	  // A member's slot takes only an object; this task releases the
	  // group's token once, as for any member.
	  varn_error(_("%s: only object files may stand between --start-lib "
		       "and --end-lib"),
		     input_file->filename().c_str());
	  input_file->file().unlock(this);
	  return false;
	}

      if (read_size >= Archive::sarmag)
	{
	  bool is_thin_archive =
	    memcmp(ehdr, Archive::armagt, Archive::sarmag) == 0;
	  if (is_thin_archive
	      || memcmp(ehdr, Archive::armag, Archive::sarmag) == 0)
	    {
	      Archive* arch = new Archive(this->input_argument_->file().name(),
					  input_file, is_thin_archive,
					  this->dirpath_, this);
	      // The archive is set up while this task still holds the file lock; the lock is dropped
	      // before the adding task is queued, as that task has to take the file for itself.
	      arch->setup();
	      input_file->file().unlock(this);
	      workqueue->queue_next(new Add_archive_symbols(
		  this->symtab_, this->layout_, this->input_objects_,
		  this->dirpath_, this->dirindex_, this->mapfile_,
		  this->input_argument_, arch, this->input_group_,
		  this->this_blocker_, this->next_blocker_));
	      return true;
	    }
	}

      Object* elf_obj = NULL;
      bool unconfigured = false;
      // Only a searched file gets the flag. For a file named outright the pointer is NULL, so a
      // wrong target is never quietly skipped in favour of a later directory.
      bool* punconfigured = (input_file->will_search_for()
			     ? &unconfigured : NULL);
      if (is_elf)
	elf_obj = make_elf_object(input_file->filename(), input_file, 0, ehdr,
				  read_size, punconfigured);

      if (parameters->options().has_plugins())
	{
	  // Plugins are offered every file that gets this far, ELF or not, so this must come before
	  // the tests that reject a non-ELF member or try a script.
	  Pluginobj* obj = parameters->options().plugins()->claim_file(
	      input_file, 0, filesize, elf_obj);
	  if (obj != NULL)
	    {
	      delete elf_obj;
	      input_file->file().unlock(this);
	      if (this->member_ != NULL)
		{
		  // The member slot keeps the claimed object without symbol data, and nothing is queued:
		  // the task that adds the group picks it up from there.
		  this->member_->obj_ = obj;
		  this->member_->sd_ = NULL;
		  return true;
		}
	      // A claimed file carries no Read_symbols_data; Add_symbols::run() takes its plugin
	      // branch before it would need any.
	      workqueue->queue_next(new Add_symbols(this->input_objects_,
						    this->symtab_,
						    this->layout_,
						    this->dirpath_,
						    this->dirindex_,
						    this->mapfile_,
						    this->input_argument_,
						    obj, NULL, NULL,
						    this->this_blocker_,
						    this->next_blocker_));
	      return true;
	    }
	}

      if (!is_elf && this->member_ != NULL)
	{
	  varn_error(_("%s: only object files may stand between --start-lib "
		       "and --end-lib"),
		     input_file->filename().c_str());
	  input_file->file().unlock(this);
	  return false;
	}

      if (!is_elf)
	{
	  // Whether it is a script is decided by the script reader.
	  workqueue->queue_soon(new Read_script(this->symtab_, this->layout_,
						this->dirpath_,
						this->dirindex_,
						this->input_objects_,
						this->mapfile_,
						this->input_group_,
						this->input_argument_,
						input_file,
						this->this_blocker_,
						this->next_blocker_));
	  return true;
	}

      if (elf_obj == NULL)
	{
	  if (unconfigured)
	    {
	      Read_symbols::incompatible_warning(this->input_argument_,
						 input_file);
	      // The file is released and unlocked before its Input_file is deleted. Moving dirindex_
	      // on is what keeps the next turn from opening the same file again.
	      input_file->file().release();
	      input_file->file().unlock(this);
	      delete input_file;
	      ++this->dirindex_;
	      continue;
	    }
	  input_file->file().unlock(this);
	  return false;
	}

      // The data passes to the member slot or to Add_symbols, which deletes it. The symbols are
      // read before the unlock because reading needs the file.
      Read_symbols_data* sd = new Read_symbols_data;
      elf_obj->read_symbols(sd);
      input_file->file().unlock(this);

      if (this->member_ != NULL)
	{
	  this->member_->obj_ = elf_obj;
	  this->member_->sd_ = sd;
	  this->member_->arg_serial_ = this->input_argument_->file().arg_serial();
	  return true;
	}

      workqueue->queue_next(new Add_symbols(this->input_objects_,
					    this->symtab_, this->layout_,
					    this->dirpath_, this->dirindex_,
					    this->mapfile_,
					    this->input_argument_, elf_obj,
					    NULL, sd, this->this_blocker_,
					    this->next_blocker_));
      return true;
    }
}

void
Read_symbols::do_group(Workqueue* workqueue)
{
  Input_group* input_group = new Input_group();
  const Input_file_group* group = this->input_argument_->group();
  Task_token* this_blocker = this->this_blocker_;

  // The finish task is made first because the start task needs a pointer to it, but it is queued
  // last, once the token it waits on is known.
  Finish_group* finish_group = new Finish_group(this->input_objects_,
						this->symtab_, this->layout_,
						this->mapfile_, input_group,
						this->next_blocker_);

  // Each token links one task to the next. For two files, the start task releases the first token,
  // file one waits on it and releases the second, file two waits on that and releases the third,
  // and the finish task waits on the third. The blocker is added before the waiting task is
  // queued, or that task could run at once.
  Task_token* next_blocker = new Task_token(true);
  next_blocker->add_blocker();
  workqueue->queue_soon(new Start_group(this->symtab_, finish_group,
					this_blocker, next_blocker));

  for (Input_file_group::const_iterator p = group->begin();
       p != group->end();
       ++p)
    {
      const Input_argument* arg = &*p;
      varn_assert(arg->is_file());

      this_blocker = next_blocker;
      next_blocker = new Task_token(true);
      next_blocker->add_blocker();
      workqueue->queue_soon(new Read_symbols(this->input_objects_,
					     this->symtab_, this->layout_,
					     this->dirpath_, this->dirindex_,
					     this->mapfile_, arg, input_group,
					     NULL, this_blocker,
					     next_blocker));
    }

  // With an empty group this is still the start task's token, so the finish task runs straight
  // after it.
  finish_group->set_blocker(next_blocker);
  workqueue->queue_soon(finish_group);
}

bool
Read_symbols::do_lib_group(Workqueue* workqueue)
{
  const Input_file_lib* lib_group = this->input_argument_->lib();
  // Under --whole-archive there is no choice of members to make, so they are read as ordinary
  // inputs.
  if (lib_group->options().whole_archive())
    return this->do_whole_lib_group(workqueue);

  Lib_group* lib = new Lib_group(lib_group, this);
  Add_lib_group_symbols* add_lib_group_symbols =
    new Add_lib_group_symbols(this->symtab_, this->layout_,
			      this->input_objects_, lib,
			      this->next_blocker_);

  // The members are read in any order; the group adds them once all
  // were read.
  Task_token* readsyms_blocker = new Task_token(true);
  // The index must advance with the iterator, since it picks the slot that this member's reader
  // fills.
  int i = 0;
  for (Input_file_lib::const_iterator p = lib_group->begin();
       p != lib_group->end();
       ++p, ++i)
    {
      const Input_argument* arg = &*p;
      varn_assert(arg->is_file());
      // One blocker is added for each member and released when its reader ends, whether it
      // succeeded or not. With three members the token opens after the third reader.
      workqueue->add_blocker(readsyms_blocker);
      workqueue->queue_soon(new Read_symbols(this->input_objects_,
					     this->symtab_, this->layout_,
					     this->dirpath_, this->dirindex_,
					     this->mapfile_, arg, NULL,
					     lib->get_member(i), NULL,
					     readsyms_blocker));
    }

  // The group waits for two things: all its members read, and its own turn on the command line. It
  // is queued after the loop, so a quick first reader cannot open the token while later members
  // are still to be counted.
  add_lib_group_symbols->set_blocker(readsyms_blocker, this->this_blocker_);
  workqueue->queue_soon(add_lib_group_symbols);
  return true;
}

bool
Read_symbols::do_whole_lib_group(Workqueue* workqueue)
{
  const Input_file_lib* lib_group = this->input_argument_->lib();
  // An empty list has no last element to step back to. Returning false makes run() queue the task
  // that keeps the chain going.
  if (lib_group->size() == 0)
    return false;

  Task_token* this_blocker = this->this_blocker_;
  Input_file_lib::const_iterator last = lib_group->end();
  --last;
  for (Input_file_lib::const_iterator p = lib_group->begin();
       p != lib_group->end();
       ++p)
    {
      Task_token* next_blocker;
      // The last member releases the token of the whole group, so the input after --end-lib waits
      // for all of them; the others release a fresh token that the next member waits on.
      if (p == last)
	next_blocker = this->next_blocker_;
      else
	{
	  next_blocker = new Task_token(true);
	  next_blocker->add_blocker();
	}
      workqueue->queue_soon(new Read_symbols(this->input_objects_,
					     this->symtab_, this->layout_,
					     this->dirpath_, this->dirindex_,
					     this->mapfile_, &*p, NULL, NULL,
					     this_blocker, next_blocker));
      this_blocker = next_blocker;
    }
  return true;
}

std::string
Read_symbols::get_name() const
{
  if (this->input_argument_->is_group())
    return ("Read_symbols group ("
	    + list_names(this->input_argument_->group()) + ")");
  if (this->input_argument_->is_lib())
    return ("Read_symbols lib ("
	    + list_names(this->input_argument_->lib()) + ")");
  return "Read_symbols " + input_argument_name(this->input_argument_);
}

// Add_symbols.

Add_symbols::~Add_symbols()
{
  // A token has a single waiting task, so that task can destroy it once it has run.
  delete this->this_blocker_;
}

Task_token*
Add_symbols::is_runnable()
{
  if (this->this_blocker_ != NULL && this->this_blocker_->is_blocked())
    return this->this_blocker_;
  // The object's file may still be locked by another task, such as one reading a different part of
  // it, so the turn in the chain alone is not enough.
  if (this->object_->is_locked())
    return this->object_->token();
  return NULL;
}

void
Add_symbols::locks(Task_locker* tl)
{
  tl->add(this, this->next_blocker_);
  Task_token* token = this->object_->token();
  // An object without a token has no file to lock.
  if (token != NULL)
    tl->add(this, token);
}

void
Add_symbols::run(Workqueue*)
{
  // A claimed object is not entered among the input objects and gets no layout; it only
  // contributes symbols.
  if (this->object_->pluginobj() != NULL)
    {
      this->object_->add_symbols(this->symtab_, NULL, this->layout_);
      return;
    }

  // A refused object, such as a shared library already in the link, is thrown away here with its
  // symbol data. The chain still moves on, as next_blocker_ is released when the task ends.
  if (!this->input_objects_->add_object(this->object_))
    {
      // A base records each library once: only a damaged record names
      // one that the link already has.
      if (this->object_->is_incremental())
	varn_fallback(_("%s: shared library recorded twice in the previous "
			"output; relink with --incremental-full"),
		      this->object_->name().c_str());
      this->object_->discard_decompressed_sections();
      varn_assert(this->sd_ != NULL);
      delete this->sd_;
      this->sd_ = NULL;
      this->object_->release();
      // The plugins are told before the delete, so that they do not go on holding a pointer to a
      // dead object.
      if (parameters->options().has_plugins())
	parameters->options().plugins()->forget_object(this->object_);
      delete this->object_;
      return;
    }

  // The library is reported before the object that belongs to it. An input with no file argument
  // is recorded with serial 0.
  if (this->layout_->incremental_inputs() != NULL)
    {
      // A member of an unchanged archive of an incremental update.
      if (this->library_ != NULL)
	report_incremental_library(this->layout_, this->library_);
      this->layout_->incremental_inputs()->report_object(
	  this->object_, (this->input_argument_ != NULL
			  && this->input_argument_->is_file()
			  ? this->input_argument_->file().arg_serial() : 0),
	  this->library_, (this->input_argument_ != NULL
			   ? this->input_argument_->script_info() : NULL));
    }
  // Layout comes before the symbols, as they refer to sections whose place in the output it
  // decides. Both steps use sd_, so it is deleted only afterwards.
  this->object_->layout(this->symtab_, this->layout_, this->sd_);
  this->object_->add_symbols(this->symtab_, this->sd_, this->layout_);
  this->object_->discard_decompressed_sections();
  delete this->sd_;
  this->sd_ = NULL;
  this->object_->release();
}

// Read_script.

void
Read_script::run(Workqueue* workqueue)
{
  bool used_next_blocker;
  if (!read_input_script(workqueue, this->symtab_, this->layout_,
			 this->dirpath_, this->dirindex_,
			 this->input_objects_, this->mapfile_,
			 this->input_group_, this->input_argument_,
			 this->input_file_, this->next_blocker_,
			 &used_next_blocker))
    varn_error(_("%s: not an object or archive"),
	       this->input_file_->file().filename().c_str());
  // The script reader may hand the token to the inputs it queues; a second release would then let
  // later inputs in early. Otherwise an empty task releases it, also after an error.
  if (!used_next_blocker)
    workqueue->queue_soon(new Unblock_token(NULL, this->next_blocker_));
}

std::string
Read_script::get_name() const
{ return "Read_script " + input_argument_name(this->input_argument_); }

// The chained tasks.

Waiting_task::~Waiting_task()
{
  delete this->this_blocker_;
}

Task_token*
Waiting_task::is_runnable()
{
  if (this->this_blocker_ != NULL && this->this_blocker_->is_blocked())
    return this->this_blocker_;
  return NULL;
}

void
Start_group::run(Workqueue*)
{ this->finish_group_->set_saw_undefined(this->symtab_->saw_undefined()); }

Input_group::~Input_group()
{
  // The group owns its archives, so deleting it ends every pointer to them.
  for (Archive* arch : this->archives_)
    delete arch;
}

Finish_group::~Finish_group()
{
}

void
Finish_group::run(Workqueue*)
{
  Incremental_inputs* incremental = this->layout_->incremental_inputs();
  size_t saw_undefined = this->symtab_->saw_undefined();
  // The count noted by the start task is the first mark. If it was 5 and is now 8, all archives
  // are scanned again; if that pass leaves it at 8 the loop ends, and if it reaches 9 another pass
  // follows. An equal count at the start means no rescan at all.
  while (saw_undefined != this->saw_undefined_)
    {
      this->saw_undefined_ = saw_undefined;
      for (Input_group::const_iterator p = this->input_group_->begin();
	   p != this->input_group_->end();
	   ++p)
	{
	  // The archive stays locked to this task for the whole turn, as adding members reads its
	  // file.
	  Task_lock_obj<Archive> tl(this, *p);
	  // The count is taken before the scan, so that an archive which gave nothing new is not
	  // recorded again.
	  const size_t members = (*p)->included_member_count();
	  (*p)->add_symbols(this->symtab_, this->layout_,
			    this->input_objects_, this->mapfile_);
	  // The record of an archive that gave members again lists them
	  // before it and leaves their symbols out of its unused ones.
	  if (incremental != NULL
	      && (*p)->included_member_count() != members)
	    {
	      std::vector<std::string> unused;
	      (*p)->unused_symbol_names(&unused);
	      incremental->report_archive_end(*p, unused);
	    }
	}
      saw_undefined = this->symtab_->saw_undefined();
    }
  // With plugins the group outlives this task, as files added later may need its archives. Without
  // them nobody else holds it, and it is deleted here. Either way this task gives it up.
  if (parameters->options().has_plugins())
    parameters->options().plugins()->save_input_group(this->input_group_);
  else
    delete this->input_group_;
  this->input_group_ = NULL;
}

} // End namespace varn.
