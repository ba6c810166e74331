// symtab.h -- global symbols and the symbol table (the least the driver
// and the diagnostics need until the symbol table exists).

#ifndef VARN_SYMTAB_H
#define VARN_SYMTAB_H

#include <string>

#include "elfcpp.h"
#include "varn.h"

namespace varn
{

class Garbage_collection;
class Icf;
class Layout;
class Object;
class Version_script_info;

// A global symbol.

class Symbol
{
 public:
  // Where the symbol was defined.
  enum Source
  {
    FROM_OBJECT,
    IN_OUTPUT_DATA,
    IN_OUTPUT_SEGMENT,
    IS_CONSTANT,
    IS_UNDEFINED
  };

  // A symbol NAME (with VERSION, or null) from OBJECT, of ELF type TYPE.
  Symbol(const char* name, const char* version, Object* object,
	 elfcpp::STT type)
    : name_(name), version_(version), object_(object),
      source_(object != NULL ? FROM_OBJECT : IS_UNDEFINED), type_(type)
  { }

  const char*
  name() const
  { return this->name_; }

  // The name, demangled when demangling is on.
  std::string
  demangled_name() const;

  const char*
  version() const
  { return this->version_; }

  Source
  source() const
  { return this->source_; }

  Object*
  object() const
  {
    varn_assert(this->source_ == FROM_OBJECT);
    return this->object_;
  }

  elfcpp::STT
  type() const
  { return this->type_; }

  bool
  is_defined() const
  { return this->source_ != IS_UNDEFINED; }

  bool
  is_from_dynobj() const;

 private:
  Symbol(const Symbol&) = delete;
  Symbol& operator=(const Symbol&) = delete;

  const char* name_;
  const char* version_;
  Object* object_;
  Source source_;
  elfcpp::STT type_;
};

template<int size>
class Sized_symbol : public Symbol
{
};

// The global symbol table.

class Symbol_table
{
 public:
  Symbol_table(unsigned int count, const Version_script_info& version_script)
    : gc_(NULL), icf_(NULL)
  {
    (void) count;
    (void) version_script;
  }

  void
  set_gc(Garbage_collection* gc)
  { this->gc_ = gc; }

  Garbage_collection*
  gc() const
  { return this->gc_; }

  void
  set_icf(Icf* icf)
  { this->icf_ = icf; }

  Icf*
  icf() const
  { return this->icf_; }

  Symbol*
  lookup(const char*, const char* version = NULL) const
  {
    (void) version;
    return NULL;
  }

  void
  add_undefined_symbols_from_command_line(Layout*)
  { }

  void
  gc_mark_symbol(Symbol*)
  { }

  void
  gc_mark_undef_symbols(Layout*)
  { }

  void
  print_stats() const
  { }

 private:
  Symbol_table(const Symbol_table&) = delete;
  Symbol_table& operator=(const Symbol_table&) = delete;

  Garbage_collection* gc_;
  Icf* icf_;
};

// Defines the linker-provided symbols of the standard table.
inline void
define_standard_symbols(Symbol_table*, const Layout*)
{ }

} // End namespace varn.

#endif // !defined(VARN_SYMTAB_H)
