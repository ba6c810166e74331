// common.h -- allocation of common symbols (the least the driver needs
// until the symbol table exists).

#ifndef VARN_COMMON_H
#define VARN_COMMON_H

#include "placeholders.h"

namespace varn
{

class Layout;
class Mapfile;
class Symbol_table;

class Allocate_commons_task : public Placeholder_task
{
 public:
  Allocate_commons_task(Symbol_table*, Layout*, Mapfile*,
			Task_token* blocker)
    : Placeholder_task(NULL, blocker, "Allocate_commons_task")
  { }
};

} // End namespace varn.

#endif // !defined(VARN_COMMON_H)
