// readsyms.h -- the symbol-reading tasks.

#ifndef VARN_READSYMS_H
#define VARN_READSYMS_H

#include <string>
#include <vector>

#include "incremental.h"
#include "object.h"
#include "placeholders.h"
#include "token.h"
#include "workqueue.h"

namespace varn
{

class Archive;
class Archive_member;
class Dirsearch;
class Input_argument;
class Input_group;
class Input_objects;
class Layout;
class Library_base;
class Mapfile;
class Object;
class Read_symbols_data;
class Script_info;
class Symbol_table;

// The archives of a --start-group, rescanned by Finish_group.

class Input_group
{
 public:
  typedef std::vector<Archive*> Archives;
  typedef Archives::const_iterator const_iterator;

  Input_group()
    : archives_()
  { }

  ~Input_group();

  void
  add_archive(Archive* arch)
  { this->archives_.push_back(arch); }

  const_iterator
  begin() const
  { return this->archives_.begin(); }

  const_iterator
  end() const
  { return this->archives_.end(); }

 private:
  Input_group(const Input_group&) = delete;
  Input_group& operator=(const Input_group&) = delete;

  Archives archives_;
};

// A task that waits on THIS_BLOCKER (may be null) and destroys it.

class Waiting_task : public Task
{
 public:
  Waiting_task(Task_token* this_blocker)
    : this_blocker_(this_blocker)
  { }

  ~Waiting_task();

  Task_token*
  is_runnable();

 protected:
  void
  set_this_blocker(Task_token* this_blocker)
  {
    varn_assert(this->this_blocker_ == NULL);
    this->this_blocker_ = this_blocker;
  }

 private:
  Task_token* this_blocker_;
};

// The tasks that wait on one token and release another.

class Chained_task : public Waiting_task
{
 public:
  Chained_task(Task_token* this_blocker, Task_token* next_blocker)
    : Waiting_task(this_blocker), next_blocker_(next_blocker)
  { }

  void
  locks(Task_locker* tl)
  { tl->add(this, this->next_blocker_); }

 private:
  Task_token* next_blocker_;
};

// Reads one input and queues the task that adds it.  Inputs are read in
// any order; they are added in command-line order, each adding task
// waiting on THIS_BLOCKER and releasing NEXT_BLOCKER.

class Read_symbols : public Task
{
 public:
  Read_symbols(Input_objects* input_objects, Symbol_table* symtab,
	       Layout* layout, Dirsearch* dirpath, int dirindex,
	       Mapfile* mapfile, const Input_argument* input_argument,
	       Input_group* input_group, Archive_member* member,
	       Task_token* this_blocker, Task_token* next_blocker)
    : input_objects_(input_objects), symtab_(symtab), layout_(layout),
      dirpath_(dirpath), dirindex_(dirindex), mapfile_(mapfile),
      input_argument_(input_argument), input_group_(input_group),
      member_(member), this_blocker_(this_blocker),
      next_blocker_(next_blocker)
  { }

  // Under --warn-search-mismatch, a warning that a search skipped the
  // file of INPUT_FILE for another target.
  static void
  incompatible_warning(const Input_argument* input_argument,
		       const Input_file* input_file);

  // Queues the reading of INPUT_ARGUMENT again, searching on from the
  // directory after DIRINDEX; the new task takes over NEXT_BLOCKER.
  static void
  requeue(Workqueue* workqueue, Input_objects* input_objects,
	  Symbol_table* symtab, Layout* layout, Dirsearch* dirpath,
	  int dirindex, Mapfile* mapfile,
	  const Input_argument* input_argument, Input_group* input_group,
	  Task_token* next_blocker);

  Task_token*
  is_runnable();

  void
  locks(Task_locker*);

  void
  run(Workqueue*);

  std::string
  get_name() const;

 private:
  // False when nothing was queued to carry the chain on.
  bool
  do_read_symbols(Workqueue*);

  void
  do_group(Workqueue*);

  bool
  do_lib_group(Workqueue*);

  bool
  do_whole_lib_group(Workqueue*);

  Input_objects* input_objects_;
  Symbol_table* symtab_;
  Layout* layout_;
  Dirsearch* dirpath_;
  int dirindex_;
  Mapfile* mapfile_;
  const Input_argument* input_argument_;
  Input_group* input_group_;
  Archive_member* member_;
  Task_token* this_blocker_;
  Task_token* next_blocker_;
};

// Lays out an object that was read and adds its symbols.

class Add_symbols : public Task
{
 public:
  Add_symbols(Input_objects* input_objects, Symbol_table* symtab,
	      Layout* layout, Dirsearch*, int, Mapfile*,
	      const Input_argument* input_argument, Object* object,
	      Incremental_library* library, Read_symbols_data* sd,
	      Task_token* this_blocker, Task_token* next_blocker)
    : input_objects_(input_objects), symtab_(symtab), layout_(layout),
      input_argument_(input_argument), object_(object), library_(library),
      sd_(sd), this_blocker_(this_blocker), next_blocker_(next_blocker)
  { }

  ~Add_symbols();

  Task_token*
  is_runnable();

  void
  locks(Task_locker*);

  void
  run(Workqueue*);

  std::string
  get_name() const
  { return "Add_symbols " + this->object_->name(); }

 private:
  Input_objects* input_objects_;
  Symbol_table* symtab_;
  Layout* layout_;
  const Input_argument* input_argument_;
  Object* object_;
  Incremental_library* library_;
  Read_symbols_data* sd_;
  Task_token* this_blocker_;
  Task_token* next_blocker_;
};

// Hands an input that is neither an object nor an archive to the script
// reader.

class Read_script : public Waiting_task
{
 public:
  Read_script(Symbol_table* symtab, Layout* layout, Dirsearch* dirpath,
	      int dirindex, Input_objects* input_objects, Mapfile* mapfile,
	      Input_group* input_group, const Input_argument* input_argument,
	      Input_file* input_file, Task_token* this_blocker,
	      Task_token* next_blocker)
    : Waiting_task(this_blocker), symtab_(symtab), layout_(layout),
      dirpath_(dirpath), dirindex_(dirindex), input_objects_(input_objects),
      mapfile_(mapfile), input_group_(input_group),
      input_argument_(input_argument), input_file_(input_file),
      next_blocker_(next_blocker)
  { }

  void
  locks(Task_locker*)
  { }

  void
  run(Workqueue*);

  std::string
  get_name() const;

 private:
  Symbol_table* symtab_;
  Layout* layout_;
  Dirsearch* dirpath_;
  int dirindex_;
  Input_objects* input_objects_;
  Mapfile* mapfile_;
  Input_group* input_group_;
  const Input_argument* input_argument_;
  Input_file* input_file_;
  Task_token* next_blocker_;
};

class Finish_group;

// Notes the count of undefined symbols when a group starts.

class Start_group : public Chained_task
{
 public:
  Start_group(Symbol_table* symtab, Finish_group* finish_group,
	      Task_token* this_blocker, Task_token* next_blocker)
    : Chained_task(this_blocker, next_blocker), symtab_(symtab),
      finish_group_(finish_group)
  { }

  void
  run(Workqueue*);

  std::string
  get_name() const
  { return "Start_group"; }

 private:
  Symbol_table* symtab_;
  Finish_group* finish_group_;
};

// Rescans the archives of a group until a pass adds no new undefined
// symbol.

class Finish_group : public Chained_task
{
 public:
  Finish_group(Input_objects* input_objects, Symbol_table* symtab,
	       Layout* layout, Mapfile* mapfile, Input_group* input_group,
	       Task_token* next_blocker)
    : Chained_task(NULL, next_blocker), input_objects_(input_objects),
      symtab_(symtab), layout_(layout), mapfile_(mapfile),
      input_group_(input_group), saw_undefined_(0)
  { }

  ~Finish_group();

  void
  set_blocker(Task_token* this_blocker)
  { this->set_this_blocker(this_blocker); }

  void
  set_saw_undefined(size_t saw_undefined)
  { this->saw_undefined_ = saw_undefined; }

  void
  run(Workqueue*);

  std::string
  get_name() const
  { return "Finish_group"; }

 private:
  Input_objects* input_objects_;
  Symbol_table* symtab_;
  Layout* layout_;
  Mapfile* mapfile_;
  Input_group* input_group_;
  size_t saw_undefined_;
};

// Passes an input's place in the chain on when nothing was queued for
// it.

class Unblock_token : public Chained_task
{
 public:
  Unblock_token(Task_token* this_blocker, Task_token* next_blocker)
    : Chained_task(this_blocker, next_blocker)
  { }

  void
  run(Workqueue*)
  { }

  std::string
  get_name() const
  { return "Unblock_token"; }
};

// Keeps the chain for an archive member whose archive is read again.

class Read_member : public Placeholder_task
{
 public:
  Read_member(Input_objects*, Symbol_table*, Layout*, Mapfile*,
	      const Incremental_binary::Input_reader*,
	      Task_token* this_blocker, Task_token* next_blocker)
    : Placeholder_task(this_blocker, next_blocker, "Read_member")
  { }
};

// Records an unchanged linker-script input of an incremental update.

class Check_script : public Placeholder_task
{
 public:
  Check_script(Layout* layout, Incremental_binary* ibase,
	       unsigned int input_file_index,
	       const Incremental_binary::Input_reader* input_reader,
	       Task_token* this_blocker, Task_token* next_blocker)
    : Placeholder_task(this_blocker, next_blocker, "Check_script"),
      layout_(layout), ibase_(ibase), input_file_index_(input_file_index),
      input_reader_(input_reader)
  { }

  void
  run(Workqueue*);

 private:
  Layout* layout_;
  Incremental_binary* ibase_;
  unsigned int input_file_index_;
  const Incremental_binary::Input_reader* input_reader_;
};

// Records an unchanged archive of an incremental update.

class Check_library : public Placeholder_task
{
 public:
  Check_library(Symbol_table* symtab, Layout* layout,
		Incremental_binary* ibase, unsigned int input_file_index,
		const Incremental_binary::Input_reader*,
		Task_token* this_blocker, Task_token* next_blocker)
    : Placeholder_task(this_blocker, next_blocker, "Check_library"),
      symtab_(symtab), layout_(layout), ibase_(ibase),
      input_file_index_(input_file_index)
  { }

  void
  run(Workqueue*);

 private:
  Symbol_table* symtab_;
  Layout* layout_;
  Incremental_binary* ibase_;
  unsigned int input_file_index_;
};

} // End namespace varn.

#endif // !defined(VARN_READSYMS_H)
