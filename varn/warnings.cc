// warnings.cc -- link-time warnings attached to symbols.

#include "varn.h"

#include <cstring>

#include "object.h"
#include "reloc.h"
#include "symtab.h"
#include "warnings.h"

namespace varn
{

// Keeps a warning text per symbol name and prints it when another object's relocation refers to
// that symbol. A warning section reaches add_warning through the symbol table, note_warnings then
// flags symbols defined by the recording object, and issue_warning fetches the text again during
// relocation. The table compares name pointers, not characters, so storing and finding must both
// use the pool's pointer.
void
Warnings::add_warning(Symbol_table* symtab, const char* name, Object* obj,
		      const std::string& text)
{
  name = symtab->canonicalize_name(name);
  Warning_location& loc(this->warnings_[name]);
  loc.object = obj;
  loc.text = text;
}

void
Warnings::note_warnings(Symbol_table* symtab)
{
  for (Warning_table::iterator p = this->warnings_.begin();
       p != this->warnings_.end();
       ++p)
    {
      Symbol* sym = symtab->lookup(p->first, NULL);
      // An entry whose symbol is absent or defined elsewhere simply stays unflagged.
      if (sym != NULL
	  && sym->source() == Symbol::FROM_OBJECT
	  && sym->object() == p->second.object)
	sym->set_has_warning();
    }
}

template<int size, bool big_endian>
void
Warnings::issue_warning(const Symbol* sym,
			const Relocate_info<size, big_endian>* relinfo,
			size_t relnum, off_t reloffset) const
{
  varn_assert(sym->has_warning());
  varn_assert(sym->source() == Symbol::FROM_OBJECT);

  // References from the object that carries the warning are its own.
  if (sym->object() == relinfo->object)
    return;

  // An equal string at another address would miss here and trip the assert.
  Warning_table::const_iterator p = this->warnings_.find(sym->name());
  varn_assert(p != this->warnings_.end());
  varn_warning_at_location(relinfo, relnum, reloffset, "%s",
			   p->second.text.c_str());
}

#define VARN_WARNINGS_INSTANTIATE(SIZE, BIG)				\
  template void								\
  Warnings::issue_warning<SIZE, BIG>(const Symbol*,			\
				     const Relocate_info<SIZE, BIG>*,	\
				     size_t, off_t) const;

VARN_WARNINGS_INSTANTIATE(32, false)
VARN_WARNINGS_INSTANTIATE(32, true)
VARN_WARNINGS_INSTANTIATE(64, false)
VARN_WARNINGS_INSTANTIATE(64, true)

#undef VARN_WARNINGS_INSTANTIATE

bool
Object::handle_gnu_warning_section(const char* name, unsigned int shndx,
				   Symbol_table* symtab)
{
  if (!Object::is_gnu_warning_section(name))
    return false;
  const size_t warn_prefix_len = strlen(".gnu.warning.");

  section_size_type len;
  const unsigned char* contents = this->section_contents(shndx, &len,
							 false);
  std::string text;
  // With no contents the symbol name is the text: an empty ".gnu.warning.gets" yields "gets".
  // Otherwise the length bounds the copy, so no terminating null is needed.
  if (len == 0)
    text = name + warn_prefix_len;
  else
    text.assign(reinterpret_cast<const char*>(contents), len);
  symtab->add_warning(name + warn_prefix_len, this, text);
  return true;
}

} // End namespace varn.
