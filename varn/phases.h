// phases.h -- the link phases, queued by main and by one another.

#ifndef VARN_PHASES_H
#define VARN_PHASES_H

#include "varn.h"

namespace varn
{

extern void
queue_initial_tasks(const General_options&, Dirsearch&, const Command_line&,
		    Workqueue*, Input_objects*, Symbol_table*, Layout*,
		    Mapfile*);

extern void
queue_middle_gc_tasks(const General_options&, const Task*,
		      const Input_objects*, Symbol_table*, Layout*,
		      Workqueue*, Mapfile*);

extern void
queue_middle_tasks(const General_options&, const Task*,
		   const Input_objects*, Symbol_table*, Layout*,
		   Workqueue*, Mapfile*);

extern void
queue_final_tasks(const General_options&, const Input_objects*,
		  const Symbol_table*, Layout*, Workqueue*, Output_file*);

} // End namespace varn.

#endif // !defined(VARN_PHASES_H)
