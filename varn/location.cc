// location.cc -- where a place inside an input section lies, for
// diagnostics: the source line, else the enclosing symbol and its source
// file, else the section and offset.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
// <cstring> already declares basename.
#define HAVE_DECL_BASENAME 1
#include <libiberty/demangle.h>
#include "varn.h"

#include "dwarf_reader.h"
#include "object.h"
#include "options.h"
#include "parameters.h"
#include "reloc.h"

namespace varn
{

// The string at OFFSET of a table of SIZE bytes, or "(invalid)".
static std::string
table_string(const char* names, section_size_type size, unsigned int offset)
{
  // This test must come first: past the end, size - offset would wrap to a huge length. A table of
  // size 0 therefore gives "(invalid)" for every offset.
  if (offset >= size)
    return "(invalid)";
  // strnlen stops at the end of the table, so a last string without a terminating NUL is cut there
  // and not read past it.
  return std::string(names + offset, strnlen(names + offset, size - offset));
}

// Scans the symbol table from the front and stops at the first symbol in section SHNDX whose range
// holds OFFSET. INFO is complete only when this returns true; after false, source_file may still
// hold the last file symbol met.
template<int size, bool big_endian>
bool
Sized_relobj_file<size, big_endian>::get_symbol_location_info(
    unsigned int shndx, off_t offset, Symbol_location_info* info)
{
  if (this->symtab_shndx_ == 0 || this->symtab_shndx_ == -1U)
    return false;

  section_size_type symbols_size;
  const unsigned char* symbols =
    this->section_contents(this->symtab_shndx_, &symbols_size, false);
  const unsigned int names_shndx =
    this->adjust_shndx(this->section_link(this->symtab_shndx_));
  // With no valid string table the size stays 0, so the lookups below still run and each name
  // becomes "(invalid)".
  section_size_type names_size = 0;
  const char* names = "";
  if (names_shndx < this->shnum())
    names = reinterpret_cast<const char*>(
	this->section_contents(names_shndx, &names_size, false));

  const int sym_size = elfcpp::Elf_sizes<size>::sym_size;
  // The division drops a partial entry at the end of the table.
  const size_t count = symbols_size / sym_size;
  const unsigned char* p = symbols;
  for (size_t i = 0; i < count; ++i, p += sym_size)
    {
      elfcpp::Sym<size, big_endian> sym(p);
      // A file symbol names the source of the local symbols after it, so the latest one is kept
      // until a match is found.
      if (sym.get_st_type() == elfcpp::STT_FILE)
	{
	  info->source_file = table_string(names, names_size,
					   sym.get_st_name());
	  continue;
	}

      bool is_ordinary;
      // The index i goes along with the raw section index, so i and p must advance together, also
      // past skipped entries.
      unsigned int st_shndx = this->adjust_sym_shndx(i, sym.get_st_shndx(),
						     &is_ordinary);
      if (!is_ordinary || st_shndx != shndx)
	continue;
      // The range is half open: a symbol at 0x10 of size 0x20 covers 0x10 to 0x2f, and 0x30 is
      // outside. A symbol of size 0 matches nothing.
      const int64_t start = static_cast<int64_t>(sym.get_st_value());
      const int64_t end = static_cast<int64_t>(sym.get_st_value()
					       + sym.get_st_size());
      if (start > static_cast<int64_t>(offset)
	  || end <= static_cast<int64_t>(offset))
	continue;

      info->enclosing_symbol_type = sym.get_st_type();
      info->enclosing_symbol_name = table_string(names, names_size,
						 sym.get_st_name());
      // The offset is tested again so that the "(invalid)" placeholder is not handed to the
      // demangler.
      if (parameters->options().do_demangle()
	  && sym.get_st_name() < names_size)
	{
	  char* demangled = cplus_demangle(
	      info->enclosing_symbol_name.c_str(), DMGL_ANSI | DMGL_PARAMS);
	  // NULL means the name is not a mangled one; the raw name then stays.
	  if (demangled != NULL)
	    {
	      info->enclosing_symbol_name = demangled;
	      // The demangler returns a malloc'd string, and the assignment above has already copied
	      // it.
	      free(demangled);
	    }
	}
      return true;
    }
  return false;
}

template<int size, bool big_endian>
std::string
relocation_location(Sized_relobj_file<size, big_endian>* object,
		    unsigned int shndx, off_t offset, bool known_section)
{
  // A relocation an incremental update carries over from its base has no
  // input object: the output file and the offset.
  if (object == NULL)
    {
      char buf[100];
      snprintf(buf, sizeof buf, "(+0x%lx)", static_cast<long>(offset));
      return parameters->options().output_file_name() + std::string(buf);
    }

  // Without KNOWN_SECTION, SHNDX is not used at all: no line, symbol or section name is looked up.
  if (known_section)
    {
      Sized_dwarf_line_info<size, big_endian> line_info(object);
      std::string lineno = line_info.pc2src(shndx, offset, NULL);
      if (!lineno.empty())
	return lineno;
    }

  std::string ret(object->name());
  Symbol_location_info info;
  if (known_section
      && object->get_symbol_location_info(shndx, offset, &info))
    {
      // For a function f from a.c in a.o the result is "a.o:a.c:function f"; without a file symbol
      // it is "a.o:function f".
      if (!info.source_file.empty())
	{
	  ret += ':';
	  ret += info.source_file;
	}
      ret += ':';
      if (info.enclosing_symbol_type == elfcpp::STT_FUNC)
	ret += _("function ");
      ret += info.enclosing_symbol_name;
      return ret;
    }

  // The buffer brings the closing parenthesis: offset 28 in .text of a.o gives "a.o(.text+0x1c)".
  char buf[100];
  snprintf(buf, sizeof buf, "+0x%lx)", static_cast<long>(offset));
  std::string secname;
  if (known_section)
    secname = object->section_name(shndx);
  return ret + "(" + secname + buf;
}

// The template bodies are visible only in this file, so callers elsewhere link against these
// instantiations. A new size or byte order needs its own line below.
#define VARN_LOCATION_INSTANTIATE(SIZE, BIG)				\
  template bool								\
  Sized_relobj_file<SIZE, BIG>::get_symbol_location_info(		\
      unsigned int, off_t, Symbol_location_info*);			\
  template std::string							\
  relocation_location<SIZE, BIG>(Sized_relobj_file<SIZE, BIG>*,		\
				 unsigned int, off_t, bool);

VARN_LOCATION_INSTANTIATE(32, false)
VARN_LOCATION_INSTANTIATE(32, true)
VARN_LOCATION_INSTANTIATE(64, false)
VARN_LOCATION_INSTANTIATE(64, true)

#undef VARN_LOCATION_INSTANTIATE

} // End namespace varn.
