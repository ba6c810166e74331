// common.h -- allocation of common symbols.

#ifndef VARN_COMMON_H
#define VARN_COMMON_H

#include <string>

#include "token.h"
#include "workqueue.h"

namespace varn
{

class Layout;
class Mapfile;
class Symbol_table;

// Allocates the common symbols once every input has been read; the tasks
// waiting on BLOCKER run after it.

class Allocate_commons_task : public Task
{
 public:
  Allocate_commons_task(Symbol_table* symtab, Layout* layout,
			Mapfile* mapfile, Task_token* blocker)
    : symtab_(symtab), layout_(layout), mapfile_(mapfile), blocker_(blocker)
  { }

  Task_token*
  is_runnable()
  { return NULL; }

  void
  locks(Task_locker* tl)
  { tl->add(this, this->blocker_); }

  void
  run(Workqueue*);

  std::string
  get_name() const
  { return "Allocate_commons_task"; }

 private:
  Symbol_table* symtab_;
  Layout* layout_;
  Mapfile* mapfile_;
  Task_token* blocker_;
};

} // End namespace varn.

#endif // !defined(VARN_COMMON_H)
