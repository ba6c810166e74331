// What the stabs reader shares with the argument types of stub methods.
#ifndef OBJWERK_STABS_INTERNAL_H
#define OBJWERK_STABS_INTERNAL_H

#include "debug.h"

/// Finds a tagged type by name, or makes a tag waiting for its
/// definition (the reader's own table of such tags).
class stabs_tag_finder
{
public:
  virtual debug_type find(const char *name, int len,
                          enum debug_type_kind kind) = 0;

protected:
  ~stabs_tag_finder() = default;
};

/// The method type of a stub method variant: its physical name is built
/// (and stored in *pphysname) when the argument string is not one, and
/// the argument types are read from it.
debug_type stab_argtypes(void *dhandle, stabs_tag_finder *tags,
                         debug_type class_type, const char *fieldname,
                         const char *tagname, debug_type return_type,
                         const char *argtypes, bool constp, bool volatilep,
                         const char **pphysname);

#endif
