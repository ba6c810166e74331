// cref.cc -- cross references and symbol counts.

#include "varn.h"

#include <cerrno>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "archive.h"
#include "cref.h"
#include "errors.h"
#include "object.h"
#include "options.h"
#include "parameters.h"
#include "symtab.h"
#include "output-file.h"

namespace varn
{

// Records the objects that go into a link and later prints symbol counts or a cross-reference
// table from them. Input_objects passes objects and archive boundaries to Cref when an option asks
// for either output, and Cref creates this record at the first call. An object goes to the list
// current_ points at: the loose objects, or an archive's own list between add_archive_start and
// add_archive_stop. Nothing is worked out while recording; the print methods walk the lists, loose
// objects first, then the archives in order of their map key.
class Cref_inputs
{
 public:
  Cref_inputs()
    : objects_(), archives_(), current_(&this->objects_)
  { }

  void
  add_object(Object* object)
  { this->current_->push_back(object); }

  void
  add_archive_start(Archive*);

  void
  add_archive_stop(Archive*);

  void
  print_symbol_counts(const Symbol_table*, FILE*) const;

  void
  print_cref(const Symbol_table*, FILE*) const;

 private:
  typedef std::vector<Object*> Objects;

  struct Archive_info
  {
    std::string name;
    std::unique_ptr<Objects> objects;
    // The number of members the archive holds, as opposed to those recorded in objects.
    size_t member_count;
  };

  typedef std::map<std::string, Archive_info> Archives;

  // Orders symbols by name, then unversioned before versioned, then by
  // version.
  struct Cref_table_compare
  {
    bool
    operator()(const Symbol*, const Symbol*) const;
  };

  // Maps a symbol to the files that mention it, with the defining object, if recorded, at the
  // front.
  typedef std::map<const Symbol*, std::list<Object*>, Cref_table_compare>
    Cref_table;

  static void
  print_objects_symbol_counts(const Symbol_table*, FILE*, const Objects*);

  static void
  gather_cref(const Objects*, Cref_table*);

  Objects objects_;
  Archives archives_;
  // Not owned: points at objects_ or at the list of the archive now open.
  Objects* current_;
};

void
Cref_inputs::add_archive_start(Archive* archive)
{
  // Archives do not nest: the previous one must have been stopped.
  varn_assert(this->current_ == &this->objects_);
  // An archive met again under the same name goes on filling its first entry, so it is printed
  // once with its members together.
  Archives::iterator p = this->archives_.find(archive->name());
  if (p == this->archives_.end())
    {
      Archive_info info;
      info.name = archive->filename();
      info.objects.reset(new Objects());
      info.member_count = archive->count_members();
      p = this->archives_.emplace(archive->name(), std::move(info)).first;
    }
  this->current_ = p->second.objects.get();
}

void
Cref_inputs::add_archive_stop(Archive*)
{
  varn_assert(this->current_ != &this->objects_);
  this->current_ = &this->objects_;
}

void
Cref_inputs::print_objects_symbol_counts(const Symbol_table* symtab,
					 FILE* f, const Objects* objects)
{
  for (Objects::const_iterator p = objects->begin();
       p != objects->end();
       ++p)
    {
      size_t defined;
      size_t used;
      (*p)->get_global_symbol_counts(symtab, &defined, &used);
      fprintf(f, "symbols %s %zu %zu\n", (*p)->name().c_str(),
	      defined, used);
    }
}

void
Cref_inputs::print_symbol_counts(const Symbol_table* symtab, FILE* f) const
{
  this->print_objects_symbol_counts(symtab, f, &this->objects_);
  for (Archives::const_iterator p = this->archives_.begin();
       p != this->archives_.end();
       ++p)
    {
      // Gives the members held, then the members recorded: "archive libx.a 10 3" is followed by
      // three "symbols" lines.
      fprintf(f, "archive %s %zu %zu\n", p->second.name.c_str(),
	      p->second.member_count, p->second.objects->size());
      this->print_objects_symbol_counts(symtab, f, p->second.objects.get());
    }
}

// Gives the order foo, foo@V1, foo@V2. The map also uses it to tell whether two symbols are the
// same key.
bool
Cref_inputs::Cref_table_compare::operator()(const Symbol* s1,
					    const Symbol* s2) const
{
  int i = strcmp(s1->name(), s2->name());
  if (i != 0)
    return i < 0;

  if (s1->version() == NULL)
    return s2->version() != NULL;
  if (s2->version() == NULL)
    return false;

  i = strcmp(s1->version(), s2->version());
  if (i != 0)
    return i < 0;

  // Distinct symbols never share name and version.
  varn_assert(s1 == s2);
  return false;
}

void
Cref_inputs::gather_cref(const Objects* objects, Cref_table* table)
{
  for (Objects::const_iterator po = objects->begin();
       po != objects->end();
       ++po)
    {
      Object* obj = *po;
      const Object::Symbols* symbols = obj->get_global_symbols();
      if (symbols == NULL)
	continue;
      for (Object::Symbols::const_iterator ps = symbols->begin();
	   ps != symbols->end();
	   ++ps)
	{
	  const Symbol* sym = *ps;
	  // A slot in an object's symbol list may be null, and the comparison would dereference it.
	  if (sym == NULL)
	    continue;
	  std::list<Object*>& list((*table)[sym]);
	  // True just for the object whose definition the link chose; an object whose own definition
	  // lost to another is listed among the users.
	  if (sym->source() == Symbol::FROM_OBJECT
	      && sym->object() == obj
	      && sym->is_defined())
	    list.push_front(obj);
	  else
	    list.push_back(obj);
	}
    }
}

// The column where file names begin.
static const int filecol = 50;

void
Cref_inputs::print_cref(const Symbol_table*, FILE* f) const
{
  Cref_table table;
  this->gather_cref(&this->objects_, &table);
  for (Archives::const_iterator p = this->archives_.begin();
       p != this->archives_.end();
       ++p)
    this->gather_cref(p->second.objects.get(), &table);

  for (Cref_table::const_iterator pt = table.begin();
       pt != table.end();
       ++pt)
    {
      const std::list<Object*>& objects(pt->second);
      // Symbols mentioned by shared objects alone are left out, so the table covers what the
      // regular inputs define or use.
      bool all_dynamic = true;
      for (std::list<Object*>::const_iterator po = objects.begin();
	   po != objects.end();
	   ++po)
	if (!(*po)->is_dynamic())
	  {
	    all_dynamic = false;
	    break;
	  }
      if (all_dynamic)
	continue;

      const Symbol* sym = pt->first;
      std::string text = sym->demangled_name();
      if (sym->version() != NULL)
	{
	  text += '@';
	  // Follows the usual notation: foo@@V1 for the default version, foo@V1 for another.
	  if (sym->is_default())
	    text += '@';
	  text += sym->version();
	}
      fputs(text.c_str(), f);

      // Width of the padding before the first file name: a 10-character symbol gets 40, so the
      // name starts after column 50. A symbol of 50 characters or more still gets one space.
      int len = filecol - static_cast<int>(text.length());
      if (len <= 0)
	len = 1;
      for (std::list<Object*>::const_iterator po = objects.begin();
	   po != objects.end();
	   ++po)
	{
	  fprintf(f, "%*c%s\n", len, ' ', (*po)->name().c_str());
	  // Later files stand on lines without the symbol, so they need the full width.
	  len = filecol;
	}
    }
}

Cref::Cref()
  : inputs_()
{ }

// Defined here, where Cref_inputs is complete; the header only declares it, and unique_ptr must
// see the whole type to delete it.
Cref::~Cref()
{ }

void
Cref::add_object(Object* object)
{
  if (this->inputs_ == NULL)
    this->inputs_.reset(new Cref_inputs());
  this->inputs_->add_object(object);
}

void
Cref::add_archive_start(Archive* archive)
{
  if (this->inputs_ == NULL)
    this->inputs_.reset(new Cref_inputs());
  this->inputs_->add_archive_start(archive);
}

void
Cref::add_archive_stop(Archive* archive)
{
  varn_assert(this->inputs_ != NULL);
  this->inputs_->add_archive_stop(archive);
}

void
Cref::print_symbol_counts(const Symbol_table* symtab) const
{
  if (!parameters->options().user_set_print_symbol_counts()
      || this->inputs_ == NULL)
    return;

  const char* filename = parameters->options().print_symbol_counts();
  bool is_stdout = strcmp(filename, "-") == 0;
  // Like the map, the file is written beside an old one and takes its
  // name only when the link succeeds.
  korvo_common::Replacement_file file;
  FILE* f = NULL;
  if (is_stdout)
    f = stdout;
  else if (file.open(filename))
    f = fopen(file.path().c_str(), "w");
  if (f == NULL)
    {
      varn_error(_("cannot open symbol count file %s: %s"),
		 filename, strerror(errno));
      return;
    }

  // Cleared so that an old errno is not reported as the cause. If a stream error shows up with
  // errno still zero, EIO stands in.
  errno = 0;
  this->inputs_->print_symbol_counts(symtab, f);

  // A file that could not be written fully is an error, not a silent
  // truncation.
  int err = 0;
  if (fflush(f) != 0 || ferror(f))
    err = errno != 0 ? errno : EIO;
  // The file is closed even after an earlier error, whose code is kept because err is tested last.
  if (!is_stdout && fclose(f) != 0 && err == 0)
    err = errno != 0 ? errno : EIO;
  if (err != 0)
    varn_error(_("cannot write symbol count file %s: %s"),
	       filename, strerror(err));
  // Standard output is neither closed nor given a name.
  if (is_stdout)
    return;
  finish_side_file(&file, filename, err == 0);
}

void
Cref::print_cref(const Symbol_table* symtab, FILE* f) const
{
  // The heading is printed even if no object was recorded.
  fprintf(f, _("\nCross Reference Table\n\n"));
  const char* msg = _("Symbol");
  int len = filecol - static_cast<int>(strlen(msg));
  fprintf(f, "%s%*c%s\n", msg, len > 0 ? len : 1, ' ', _("File"));

  if (parameters->options().cref() && this->inputs_ != NULL)
    this->inputs_->print_cref(symtab, f);
}

// The input-object list's forwarding to the record.

Input_objects::~Input_objects()
{ delete this->cref_; }

// Recording and both archive calls share this test, so a start and its stop are either both passed
// on or both dropped.
static bool
cref_wanted()
{
  return (parameters->options().user_set_print_symbol_counts()
	  || parameters->options().cref());
}

void
Input_objects::add_to_cref(Object* obj)
{
  if (!cref_wanted())
    return;
  if (this->cref_ == NULL)
    this->cref_ = new Cref();
  this->cref_->add_object(obj);
}

void
Input_objects::archive_start(Archive* archive)
{
  if (!cref_wanted())
    return;
  if (this->cref_ == NULL)
    this->cref_ = new Cref();
  this->cref_->add_archive_start(archive);
}

void
Input_objects::archive_stop(Archive* archive)
{
  // No null test is needed when calls are paired, as archive_start has created the record.
  if (cref_wanted())
    this->cref_->add_archive_stop(archive);
}

void
Input_objects::print_symbol_counts(const Symbol_table* symtab) const
{
  if (parameters->options().user_set_print_symbol_counts()
      && this->cref_ != NULL)
    this->cref_->print_symbol_counts(symtab);
}

void
Input_objects::print_cref(const Symbol_table* symtab, FILE* f) const
{
  // The record may exist for the symbol counts alone, so the option is tested as well as the
  // pointer.
  if (parameters->options().cref() && this->cref_ != NULL)
    this->cref_->print_cref(symtab, f);
}

} // End namespace varn.
