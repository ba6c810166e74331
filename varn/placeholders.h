// placeholders.h -- a base for tasks of subsystems not built yet.

// Such a task keeps its place in a chain of blocker tokens: it waits on
// THIS_BLOCKER (may be null; deleted with the task) and holds
// NEXT_BLOCKER and SECOND_BLOCKER (either may be null) while it runs.

#ifndef VARN_PLACEHOLDERS_H
#define VARN_PLACEHOLDERS_H

#include <string>

#include "token.h"

namespace varn
{

class Placeholder_task : public Task
{
 public:
  Placeholder_task(Task_token* this_blocker, Task_token* next_blocker,
		   const std::string& name, Task_token* second_blocker = NULL)
    : this_blocker_(this_blocker), next_blocker_(next_blocker),
      second_blocker_(second_blocker), name_(name)
  { }

  ~Placeholder_task()
  { delete this->this_blocker_; }

  Task_token*
  is_runnable()
  {
    if (this->this_blocker_ != NULL && this->this_blocker_->is_blocked())
      return this->this_blocker_;
    return NULL;
  }

  void
  locks(Task_locker* tl)
  {
    if (this->next_blocker_ != NULL)
      tl->add(this, this->next_blocker_);
    if (this->second_blocker_ != NULL)
      tl->add(this, this->second_blocker_);
  }

  void
  run(Workqueue*)
  { }

  std::string
  get_name() const
  { return this->name_; }

 private:
  Task_token* this_blocker_;
  Task_token* next_blocker_;
  Task_token* second_blocker_;
  std::string name_;
};

} // End namespace varn.

#endif // !defined(VARN_PLACEHOLDERS_H)
