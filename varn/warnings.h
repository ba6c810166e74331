// warnings.h -- link-time warnings attached to symbols.

#ifndef VARN_WARNINGS_H
#define VARN_WARNINGS_H

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <unordered_map>

namespace varn
{

class Object;
class Symbol;
class Symbol_table;
template<int size, bool big_endian>
struct Relocate_info;

// The warning texts of ".gnu.warning." sections, by symbol name.

class Warnings
{
 public:
  Warnings()
    : warnings_()
  { }

  // Records TEXT for NAME from OBJ; a later object replaces an earlier
  // one.
  void
  add_warning(Symbol_table* symtab, const char* name, Object* obj,
	      const std::string& text);

  // Marks the symbols whose final definition comes from the object
  // that carried their warning.
  void
  note_warnings(Symbol_table* symtab);

  // Prints the warning of SYM at relocation RELNUM of RELINFO.
  template<int size, bool big_endian>
  void
  issue_warning(const Symbol* sym, const Relocate_info<size, big_endian>*,
		size_t relnum, off_t reloffset) const;

 private:
  Warnings(const Warnings&) = delete;
  Warnings& operator=(const Warnings&) = delete;

  struct Warning_location
  {
    Object* object;
    std::string text;

    Warning_location()
      : object(NULL), text()
    { }
  };

  // Keyed by the name pool's canonical pointer.
  typedef std::unordered_map<const char*, Warning_location> Warning_table;

  Warning_table warnings_;
};

} // End namespace varn.

#endif // !defined(VARN_WARNINGS_H)
