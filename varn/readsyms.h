// readsyms.h -- the symbol-reading tasks (the least the driver needs
// until input reading exists).

#ifndef VARN_READSYMS_H
#define VARN_READSYMS_H

#include <string>

#include "incremental.h"
#include "object.h"
#include "placeholders.h"

namespace varn
{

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

// Reads one command-line input and adds its symbols. Input reading is
// not available yet: the task reports that as a counted error.

class Read_symbols : public Placeholder_task
{
 public:
  Read_symbols(Input_objects*, Symbol_table*, Layout*, Dirsearch*, int,
	       Mapfile*, const Input_argument* input_argument,
	       Input_group*, Archive_member*, Task_token* this_blocker,
	       Task_token* next_blocker);

  void
  run(Workqueue*);

 private:
  const Input_argument* input_argument_;
};

// Lays out an already read object and adds its symbols.

class Add_symbols : public Placeholder_task
{
 public:
  Add_symbols(Input_objects*, Symbol_table*, Layout*, Dirsearch*, int,
	      Mapfile*, const Input_argument*, Object* object,
	      Incremental_library*, Read_symbols_data*,
	      Task_token* this_blocker, Task_token* next_blocker)
    : Placeholder_task(this_blocker, next_blocker,
		       "Add_symbols " + object->name())
  { }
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
  Check_script(Layout*, Incremental_binary*, unsigned int,
	       const Incremental_binary::Input_reader*,
	       Task_token* this_blocker, Task_token* next_blocker)
    : Placeholder_task(this_blocker, next_blocker, "Check_script")
  { }
};

// Records an unchanged archive of an incremental update.

class Check_library : public Placeholder_task
{
 public:
  Check_library(Symbol_table*, Layout*, Incremental_binary*, unsigned int,
		const Incremental_binary::Input_reader*,
		Task_token* this_blocker, Task_token* next_blocker)
    : Placeholder_task(this_blocker, next_blocker, "Check_library")
  { }
};

} // End namespace varn.

#endif // !defined(VARN_READSYMS_H)
