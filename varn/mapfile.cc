// mapfile.cc -- the link map file.

#include <cerrno>
#include <cinttypes>

#include "varn.h"
#include "mapfile.h"
#include "errors.h"
#include "layout.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "symtab.h"
#include "target.h"
#include "token.h"

namespace varn
{

namespace
{

// Columns of the parts of the map.
const size_t archive_column = 30;
const size_t common_column = 20;
const size_t section_name_column = 16;

// Hexadecimal digits of an address of the output's target.
int
address_width()
{ return parameters->target().get_size() / 4; }

// The prefix is part of the text so that a caller's %10s pads in front of it: 0x40 is printed
// after six spaces. The buffer has ample room for 16 digits, the prefix and the NUL.
std::string
size_text(uint64_t size)
{
  char buf[32];
  snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(size));
  return buf;
}

} // End anonymous namespace.

// close() resets map_file_ to NULL, so a map that was closed explicitly is not closed a second
// time here.
Mapfile::~Mapfile()
{
  if (this->map_file_ != NULL)
    this->close();
}

// Returns false, with the error already reported, when no stream could be opened; the object must
// not be used for printing then. The name "-" selects stdout and leaves file_ unopened.
bool
Mapfile::open(const char* map_filename)
{
  this->map_filename_ = map_filename;
  if (strcmp(map_filename, "-") == 0)
    this->map_file_ = stdout;
  else
    {
      // The map is written to a new file that takes its name only when
      // the link succeeds: a failed link leaves an old map as it was.
      if (this->file_.open(map_filename))
	this->map_file_ = ::fopen(this->file_.path().c_str(), "w");
      // Covers both a failed file_.open and a failed fopen. The error is reported before
      // discard(), which could change errno.
      if (this->map_file_ == NULL)
	{
	  varn_error(_("cannot open map file %s: %s"), map_filename,
		     strerror(errno));
	  this->file_.discard();
	  return false;
	}
    }
  return true;
}

// Needs an open stream. It flushes, closes, reports at most one error and only then settles the
// fate of the new file. For "-" the stream closed is stdout itself, so anything meant for stdout
// has to be printed before this.
void
Mapfile::close()
{
  // A map that could not be written whole is an error, not a success.
  errno = 0;
  // ferror also catches a write that failed earlier, when the flush itself succeeds. In that case
  // errno may still be 0, and EIO stands in for the lost reason.
  bool write_failed = (fflush(this->map_file_) != 0
		       || ferror(this->map_file_) != 0);
  int write_errno = errno != 0 ? errno : EIO;
  bool closed = true;
  // The stream is gone even if fclose fails, so it is never retried. A close error takes the place
  // of the write error in the report.
  if (fclose(this->map_file_) != 0)
    {
      varn_error(_("cannot close map file: %s"), strerror(errno));
      closed = false;
    }
  else if (write_failed)
    varn_error(_("cannot write map file %s: %s"),
	       this->map_filename_.c_str(), strerror(write_errno));
  this->map_file_ = NULL;

  // This comes after fclose, since buffered data can still fail to reach the file until then.
  // Success is passed on only if both the writes and the close worked.
  finish_side_file(&this->file_, this->map_filename_.c_str(),
		   closed && !write_failed);
}

// FROM is the number of characters already on the line. At least two spaces separate the columns;
// a longer text pushes the next column to a new line. For column 16, 13 characters get 3 spaces,
// 14 get 2, and 15 lead to a newline and 16 spaces.
void
Mapfile::advance_to_column(size_t from, size_t to)
{
  if (from + 1 >= to)
    {
      putc('\n', this->map_file_);
      from = 0;
    }
  while (from < to)
    {
      putc(' ', this->map_file_);
      ++from;
    }
}

// Prints one archive member and the reason it was pulled in. SYM is the symbol that needed it; WHY
// is printed only when SYM is NULL.
void
Mapfile::report_include_archive_member(const std::string& member_name,
				       const Symbol* sym, const char* why)
{
  if (!this->printed_archive_header_)
    {
      fprintf(this->map_file_,
	      _("Archive member included because of file (symbol)\n\n"));
      this->printed_archive_header_ = true;
    }

  fprintf(this->map_file_, "%s", member_name.c_str());
  this->advance_to_column(member_name.length(), archive_column);

  if (sym == NULL)
    fprintf(this->map_file_, "%s", why);
  else
    {
      // An undefined symbol with no object behind it is shown as "-u", the option that asks for
      // it. Any other source is an internal error, so a caller must pass only these two kinds.
      switch (sym->source())
	{
	case Symbol::FROM_OBJECT:
	  fprintf(this->map_file_, "%s", sym->object()->name().c_str());
	  break;
	case Symbol::IS_UNDEFINED:
	  fprintf(this->map_file_, "-u");
	  break;
	default:
	  varn_unreachable();
	}
      fprintf(this->map_file_, " (%s)", sym->name());
    }
  putc('\n', this->map_file_);
}

// Prints the name, size and defining object of one common symbol. The heading comes with the first
// call, so a link without common symbols has no such part.
void
Mapfile::report_allocate_common(const Symbol* sym, uint64_t symsize)
{
  if (!this->printed_common_header_)
    {
      fprintf(this->map_file_, _("\nAllocating common symbols\n"));
      fprintf(this->map_file_,
	      _("Common symbol       size              file\n\n"));
      this->printed_common_header_ = true;
    }

  std::string demangled_name = sym->demangled_name();
  fprintf(this->map_file_, "%s", demangled_name.c_str());
  this->advance_to_column(demangled_name.length(), common_column);

  std::string size = size_text(symsize);
  fprintf(this->map_file_, "%s", size.c_str());
  // Pads the size to 18 characters, which puts the file name at column 38, under "file" in the
  // heading. A size of 0x40 is followed by 14 spaces.
  for (size_t len = size.length(); len < 18; ++len)
    putc(' ', this->map_file_);

  varn_assert(sym->source() == Symbol::FROM_OBJECT);
  fprintf(this->map_file_, "%s\n", sym->object()->name().c_str());
}

// Lists the input sections of the types tested below that were given no output section. With a
// NULL task the objects are not locked here.
void
Mapfile::print_discarded_sections(const Input_objects* input_objects,
				  const Task* task)
{
  bool printed_header = false;
  for (Input_objects::Relobj_iterator p = input_objects->relobj_begin();
       p != input_objects->relobj_end();
       ++p)
    {
      Relobj* relobj = *p;
      // The lock is held over the whole walk of one object, as the section types and names are
      // read from it, and is released before the next object.
      if (task != NULL)
	relobj->lock(task);
      unsigned int shnum = relobj->shnum();
      for (unsigned int i = 0; i < shnum; ++i)
	{
	  unsigned int sh_type = relobj->section_type(i);
	  if ((sh_type == elfcpp::SHT_PROGBITS
	       || sh_type == elfcpp::SHT_NOBITS
	       || sh_type == elfcpp::SHT_GROUP)
	      && relobj->output_section(i) == NULL)
	    {
	      // The heading waits for the first discarded section, so nothing is printed when there is
	      // none.
	      if (!printed_header)
		{
		  fprintf(this->map_file_, _("\nDiscarded input sections\n\n"));
		  printed_header = true;
		}
	      this->print_input_section(relobj, i);
	    }
	}
      if (task != NULL)
	relobj->unlock(task);
    }
}

// Each printer of an output part calls this first, so the heading appears once, whichever of them
// runs first.
void
Mapfile::print_memory_map_header()
{
  if (!this->printed_memory_map_header_)
    {
      fprintf(this->map_file_, _("\nMemory map\n\n"));
      this->printed_memory_map_header_ = true;
    }
}

void
Mapfile::print_output_section(const Output_section* os)
{
  this->print_memory_map_header();

  fprintf(this->map_file_, "\n%s", os->name());
  this->advance_to_column(strlen(os->name()), section_name_column);

  int width = address_width();
  // The address is zero-filled to the target's width: 8 digits for a 32-bit target, 16 for a
  // 64-bit one.
  fprintf(this->map_file_, "0x%0*llx %10s", width,
	  static_cast<unsigned long long>(os->address()),
	  size_text(os->data_size()).c_str());
  // The load address is shown only where it differs from the address, which keeps the usual line
  // short.
  if (os->has_load_address() && os->load_address() != os->address())
    fprintf(this->map_file_, " load address 0x%-*llx", width,
	    static_cast<unsigned long long>(os->load_address()));
  putc('\n', this->map_file_);
}

// Serves both the memory map and the list of discarded sections. A discarded section is printed
// with address 0 and without symbols.
void
Mapfile::print_input_section(Relobj* relobj, unsigned int shndx)
{
  std::string section_name = relobj->section_name(shndx);
  fprintf(this->map_file_, " %s", section_name.c_str());
  // The 1 added to the length accounts for the leading space.
  this->advance_to_column(section_name.length() + 1, section_name_column);

  Output_section* os = relobj->output_section(shndx);
  uint64_t addr;
  if (os == NULL)
    {
      varn_assert(shndx < relobj->shnum());
      addr = 0;
    }
  else
    {
      uint64_t off = relobj->output_section_offset(shndx);
      // An offset of -1 means the section has no single fixed place in its output section. It is
      // passed through as the address, since adding it would give a plausible but wrong one.
      if (off == -1ULL)
	addr = -1ULL;
      else
	addr = os->address() + off;
    }

  fprintf(this->map_file_, "0x%0*llx %10s %s\n", address_width(),
	  static_cast<unsigned long long>(addr),
	  size_text(relobj->section_size(shndx)).c_str(),
	  relobj->name().c_str());

  if (os == NULL)
    return;
  // The casts are unchecked: they rely on the object having the size and byte order of the target.
  switch (parameters->size_and_endianness())
    {
    case Parameters::TARGET_32_LITTLE:
      this->print_input_section_symbols(
	  static_cast<const Sized_relobj_file<32, false>*>(relobj), shndx);
      break;
    case Parameters::TARGET_32_BIG:
      this->print_input_section_symbols(
	  static_cast<const Sized_relobj_file<32, true>*>(relobj), shndx);
      break;
    case Parameters::TARGET_64_LITTLE:
      this->print_input_section_symbols(
	  static_cast<const Sized_relobj_file<64, false>*>(relobj), shndx);
      break;
    case Parameters::TARGET_64_BIG:
      this->print_input_section_symbols(
	  static_cast<const Sized_relobj_file<64, true>*>(relobj), shndx);
      break;
    default:
      varn_unreachable();
    }
}

// Prints the global symbols that RELOBJ defines in section SHNDX. Local symbols come first in the
// table and are skipped by starting after them.
template<int size, bool big_endian>
void
Mapfile::print_input_section_symbols(
    const Sized_relobj_file<size, big_endian>* relobj, unsigned int shndx)
{
  unsigned int symcount = relobj->symbol_count();
  for (unsigned int i = relobj->local_symbol_count(); i < symcount; ++i)
    {
      Symbol* sym = relobj->global_symbol(i);
      bool is_ordinary;
      // An entry may have been resolved to a definition in another object, hence the comparison
      // with relobj. The is_ordinary test follows the shndx() call that sets it, and keeps special
      // indexes from matching a section of the same number.
      if (sym != NULL
	  && sym->source() == Symbol::FROM_OBJECT
	  && sym->object() == relobj
	  && sym->shndx(&is_ordinary) == shndx
	  && is_ordinary
	  && shndx != 0)
	{
	  for (size_t j = 0; j < section_name_column; ++j)
	    putc(' ', this->map_file_);
	  const Sized_symbol<size>* ssym = static_cast<Sized_symbol<size>*>(sym);
	  fprintf(this->map_file_, "0x%0*llx                %s\n", size / 4,
		  static_cast<unsigned long long>(ssym->value()),
		  sym->demangled_name().c_str());
	}
    }
}

// Prints linker-made data that has no input section, under the label NAME, in the same columns as
// an input section but without a file name.
void
Mapfile::print_output_data(const Output_data* od, const char* name)
{
  this->print_memory_map_header();

  fprintf(this->map_file_, " %s", name);
  this->advance_to_column(strlen(name) + 1, section_name_column);
  fprintf(this->map_file_, "0x%0*llx %10s\n", address_width(),
	  static_cast<unsigned long long>(od->address()),
	  size_text(od->data_size()).c_str());
}

void
print_relocs_to_mapfile(Mapfile* mapfile, const Output_data* od)
{ mapfile->print_output_data(od, _("** relocs")); }

// Goes through the segments in list order; data that belongs to no segment is not reached from
// here.
void
Layout::print_to_mapfile(Mapfile* mapfile) const
{
  for (const Output_segment* seg : this->segment_list_)
    seg->print_sections_to_mapfile(mapfile);
}

} // End namespace varn.
