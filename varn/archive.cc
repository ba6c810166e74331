// archive.cc -- archives.

#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>

#include "archive.h"
#include "incremental.h"
#include "plugin.h"
#include "pluginobj.h"
#include "dirsearch.h"
#include "layout.h"
#include "mapfile.h"
#include "object.h"
#include "options.h"
#include "options-neighbours.h"
#include "parameters.h"
#include "readsyms.h"
#include "symtab.h"

namespace varn
{

// Library_base.

Library_base::Should_include
Library_base::should_include_member(Symbol_table* symtab, Layout* layout,
				    const char* sym_name, Symbol** symp,
				    std::string* why, char** tmpbufp,
				    size_t* tmpbuflen)
{
  Symbol* sym;
  const char* ver = strchr(sym_name, '@');
  if (ver == NULL)
    sym = symtab->lookup(sym_name);
  else
    {
      // For "foo@@V2" len is 3, so 4 bytes are needed. The buffer belongs to the caller and grows
      // on demand, which spares an allocation for each versioned name.
      size_t len = ver - sym_name;
      if (len + 1 > *tmpbuflen)
	{
	  delete[] *tmpbufp;
	  *tmpbuflen = len + 1;
	  *tmpbufp = new char[*tmpbuflen];
	}
      memcpy(*tmpbufp, sym_name, len);
      (*tmpbufp)[len] = '\0';
      // From here on sym_name is the bare name, so the option, script and entry tests in
      // should_include_symbol compare "foo", not "foo@@V2".
      sym_name = *tmpbufp;
      if (ver[1] == '@')
	{
	  // Two at signs mark the default version, which also satisfies plain references. The
	  // versioned entry is kept just when it is a strong undefined reference; otherwise the plain
	  // name is looked up. A single at sign gets no such second try.
	  sym = symtab->lookup(sym_name, ver + 2);
	  if (sym == NULL || !sym->is_undefined() || sym->binding()
	      == elfcpp::STB_WEAK)
	    sym = symtab->lookup(sym_name);
	}
      else
	sym = symtab->lookup(sym_name, ver + 1);
    }

  *symp = sym;
  return should_include_symbol(layout, sym_name, sym, why);
}

// Works out whether a member defining SYM_NAME is needed. YES and NO are final for that index
// entry, while UNKNOWN means the question must be asked again after other members have been
// loaded. WHY receives the text for the map file.
Library_base::Should_include
Library_base::should_include_symbol(Layout* layout, const char* sym_name,
				    Symbol* sym, std::string* why)
{
  // Nothing has mentioned the name so far, so just a command line option, a script or the entry
  // point can ask for it.
  if (sym == NULL)
    {
      const General_options& options = parameters->options();
      if (options.is_undefined(sym_name))
	{
	  *why = "-u ";
	  *why += sym_name;
	  return SHOULD_INCLUDE_YES;
	}
      if (options.is_export_dynamic_symbol(sym_name))
	{
	  *why = "--export-dynamic-symbol ";
	  *why += sym_name;
	  return SHOULD_INCLUDE_YES;
	}
      const Script_options* script = layout->script_options();
      if (script->any_unreferenced() && script->is_referenced(sym_name))
	{
	  // The 100 extra bytes leave room for the translated message around the name; snprintf cuts
	  // off a longer translation instead of overrunning the buffer.
	  size_t alc = 100 + strlen(sym_name);
	  char* buf = new char[alc];
	  snprintf(buf, alc, _("script or expression reference to %s"),
		   sym_name);
	  *why = buf;
	  delete[] buf;
	  return SHOULD_INCLUDE_YES;
	}
      // Before any object chose the target only --entry names the entry.
      const char* entry = (parameters->target_valid()
			   ? parameters->entry()
			   : options.entry());
      if (entry != NULL && strcmp(entry, sym_name) == 0)
	{
	  *why = "entry symbol ";
	  *why += sym_name;
	  return SHOULD_INCLUDE_YES;
	}
      // A member loaded later may still refer to the name.
      return SHOULD_INCLUDE_UNKNOWN;
    }

  // The table already has something better than an undefined reference, so this name gives no
  // reason to load the member.
  if (!sym->is_undefined())
    return SHOULD_INCLUDE_NO;
  // A weak undefined reference does not pull in a member, but a strong one may turn up later,
  // hence UNKNOWN and not NO.
  if (sym->binding() == elfcpp::STB_WEAK)
    return SHOULD_INCLUDE_UNKNOWN;
  // The reason is the symbol itself, which the caller holds, so no text is needed.
  why->clear();
  return SHOULD_INCLUDE_YES;
}

// Archive.

const char Archive::armag[sarmag] = { '!', '<', 'a', 'r', 'c', 'h', '>',
				      '\n' };
const char Archive::armagt[sarmag] = { '!', '<', 't', 'h', 'i', 'n', '>',
				       '\n' };
// These two bytes close each member header; interpret_header looks for them at offset 58 of the
// 60.
const char Archive::arfmag[2] = { '`', '\n' };

// Shared by all archives of the link and reported by print_stats.
unsigned int Archive::total_archives;
unsigned int Archive::total_members;
unsigned int Archive::total_members_loaded;

static const off_t header_size = 60;

Archive::Archive(const std::string& name, Input_file* input_file,
		 bool is_thin_archive, Dirsearch* dirpath, Task* task)
  : Library_base(task), name_(name), input_file_(input_file),
    symbol_index_(), symbol_index_names_(NULL), symbol_index_view_(NULL),
    extended_names_(),
    symbol_index_checked_(), seen_offsets_(),
    is_thin_archive_(is_thin_archive), included_member_(false),
    nested_archives_(), dirpath_(dirpath), num_members_(0),
    no_export_(parameters->options().check_excluded_libs(
		 input_file->found_name())),
    included_all_members_(false)
{
}

Archive::~Archive()
{
  // The view belongs to this archive's file, so it goes while input_file_ is still in use here.
  this->release_symbol_index_view();
  for (auto& p : this->nested_archives_)
    delete p.second;
}

// Drops the view that holds the symbol index names; the file is locked
// for the drop when nobody holds it.
void
Archive::release_symbol_index_view()
{
  if (this->symbol_index_view_ == NULL)
    return;
  File_read& f = this->file();
  // The destructor can run with the file held by the task or already released. Remembering which
  // one it was makes the lock and unlock below balance, and leaves a lock taken by the caller in
  // place.
  const bool locked = f.is_locked();
  if (!locked)
    f.lock(this->task_);
  delete this->symbol_index_view_;
  this->symbol_index_view_ = NULL;
  // The names point into the view just deleted and must not outlive it.
  this->symbol_index_names_ = NULL;
  if (!locked)
    f.unlock(this->task_);
}

// A non-negative decimal number filling [P, END); false otherwise.
static bool
parse_decimal(const char* p, const char* end, off_t* pvalue)
{
  // A blank field counts as zero, so a header whose size is all spaces describes an empty member.
  if (p == end)
    {
      *pvalue = 0;
      return true;
    }
  off_t value = 0;
  for (; p < end; ++p)
    {
      if (*p < '0' || *p > '9')
	return false;
      int digit = *p - '0';
      // Tested before multiplying, because signed overflow would be undefined: value * 10 + digit
      // fits exactly when value is at most (max - digit) / 10.
      if (value > (std::numeric_limits<off_t>::max() - digit) / 10)
	return false;
      value = value * 10 + digit;
    }
  *pvalue = value;
  return true;
}

// Returns the member size, or -1 after reporting an error. PNAME comes back empty for the symbol
// index and as "/" for the extended name table. NESTED_OFF is written just for ordinary members,
// so callers must not read it for the two special ones.
off_t
Archive::interpret_header(const unsigned char* hdru, off_t off,
			  std::string* pname, off_t* nested_off) const
{
  const char* hdr = reinterpret_cast<const char*>(hdru);
  if (memcmp(hdr + 58, arfmag, sizeof arfmag) != 0)
    {
      varn_error(_("%s: malformed archive header at %zu"),
		 this->name().c_str(), static_cast<size_t>(off));
      return -1;
    }

  const char* size_start = hdr + 48;
  const char* size_end = size_start + 10;
  // The size field is ten bytes padded with spaces on the right: "1234      " is cut to "1234"
  // before parsing.
  while (size_end > size_start && size_end[-1] == ' ')
    --size_end;
  off_t member_size;
  if (!parse_decimal(size_start, size_end, &member_size))
    {
      varn_error(_("%s: malformed archive header size at %zu"),
		 this->name().c_str(), static_cast<size_t>(off));
      return -1;
    }

  if (hdr[0] != '/')
    {
      // A short name ends at its slash, so "foo.o/" yields "foo.o". As the first byte is not a
      // slash here, the name has at least one character and cannot be mistaken for the symbol
      // index.
      const char* name_end = static_cast<const char*>(memchr(hdr, '/', 16));
      if (name_end == NULL)
	{
	  varn_error(_("%s: malformed archive header name at %zu"),
		     this->name().c_str(), static_cast<size_t>(off));
	  return -1;
	}
      pname->assign(hdr, name_end - hdr);
      if (nested_off != NULL)
	*nested_off = 0;
    }
  else if (hdr[1] == ' ')
    {
      // The symbol index.
      pname->clear();
    }
  else if (hdr[1] == '/')
    {
      // The extended name table.
      pname->assign(1, '/');
    }
  else
    {
      // "/N" or "/N:M" within the 16 bytes of the name.
      const char* p = hdr + 1;
      // For "/18:120" x becomes 18, the position in the extended name table, and y becomes 120,
      // the header offset inside a nested archive. With "/18" y stays 0, which means no nesting.
      const char* name_field_end = hdr + 16;
      const char* q = p;
      while (q < name_field_end && *q >= '0' && *q <= '9')
	++q;
      off_t x;
      bool ok = q > p && parse_decimal(p, q, &x);
      off_t y = 0;
      if (ok && q < name_field_end && *q == ':')
	{
	  const char* r = ++q;
	  while (q < name_field_end && *q >= '0' && *q <= '9')
	    ++q;
	  ok = q > r && parse_decimal(r, q, &y);
	}
      // The number must be followed by a space inside the name field, so digits that fill the
      // field to its end are refused. The index must also fall inside the table, which is still
      // empty if setup has not loaded one.
      if (!ok || q >= name_field_end || *q != ' '
	  || static_cast<size_t>(x) >= this->extended_names_.size())
	{
	  varn_error(_("%s: bad extended name index at %zu"),
		     this->name().c_str(), static_cast<size_t>(off));
	  return -1;
	}
      const char* name = this->extended_names_.data() + x;
      const char* table_end = (this->extended_names_.data()
			       + this->extended_names_.size());
      const char* name_end =
	static_cast<const char*>(memchr(name, '\n', table_end - name));
      // Entries end in a slash and a newline. Excluding name_end == name first keeps the look at
      // name_end[-1] from reading before the entry.
      if (name_end == NULL || name_end == name || name_end[-1] != '/')
	{
	  varn_error(_("%s: bad extended name entry at header %zu"),
		     this->name().c_str(), static_cast<size_t>(off));
	  return -1;
	}
      pname->assign(name, name_end - 1 - name);
      if (nested_off != NULL)
	*nested_off = y;
    }

  return member_size;
}

off_t
Archive::read_header(off_t off, bool cache, std::string* pname,
		     off_t* nested_off)
{
  const unsigned char* p = this->file().get_view(0, off, header_size, true,
						 cache);
  return this->interpret_header(p, off, pname, nested_off);
}

// Loads the symbol index and the extended names. It must run before members are read, since
// interpret_header resolves long names through extended_names_.
void
Archive::setup()
{
  off_t filesize = this->file().filesize();
  // Nothing but the magic string: a valid, empty archive.
  if (filesize == sarmag)
    return;

  std::string xname;
  off_t off = sarmag;
  off_t index_size = this->read_header(off, false, &xname, NULL);
  if (index_size == -1)
    return;
  if (xname.empty())
    {
      if (index_size > filesize - off - header_size)
	{
	  // An index running past the file ends the link as any view
	  // outside the file does.
	  this->file().get_view(0, off + header_size, index_size, false,
				false);
	}
      this->read_symbol_index(off + header_size, index_size);
      // Members start at even offsets. An index of 101 bytes at offset 8 ends at 8 + 60 + 101 =
      // 169, so the next header is at 170.
      off += header_size + index_size;
      if ((off & 1) != 0)
	++off;
    }
  else if (!this->input_file_->options().whole_archive())
    varn_error(_("%s: no archive symbol table (run shelfindex)"),
	       this->name().c_str());

  if (filesize - off < header_size)
    return;
  // Without a symbol index off has not moved, and the first header is read a second time here, now
  // as a possible name table.
  off_t extended_size = this->read_header(off, true, &xname, NULL);
  if (extended_size == -1)
    return;
  if (xname == "/")
    {
      const unsigned char* p = this->file().get_view(0, off + header_size,
						     extended_size, false,
						     true);
      // Copied into a string, so the names do not depend on how long the file view lives.
      this->extended_names_.assign(reinterpret_cast<const char*>(p),
				   extended_size);
    }
}

// Fills symbol_index_ from a big-endian count, that many 4-byte member offsets, and then the
// names, each ended by a zero byte. On an error the index is left empty, so add_symbols finds no
// entries to walk.
void
Archive::read_symbol_index(off_t start, off_t size)
{
  this->symbol_index_.clear();
  this->symbol_index_checked_.clear();
  this->num_members_ = 0;
  this->release_symbol_index_view();
  if (size < 4)
    {
      if (size != 0)
	varn_error(_("%s: bad archive symbol table names"),
		   this->name().c_str());
      return;
    }
  // The names are read in place: the view stays pinned for the
  // archive's life.
  this->symbol_index_view_ = this->file().get_lasting_view(0, start, size,
							    true, false);
  const unsigned char* p = this->symbol_index_view_->data();
  uint64_t count = elfcpp::Swap<32, true>::readval(p);
  // The offsets must lie inside the index member.
  if (count > static_cast<uint64_t>(size - 4) / 4)
    {
      varn_error(_("%s: bad archive symbol table names"),
		 this->name().c_str());
      return;
    }
  const unsigned char* pword = p + 4;
  const char* names = reinterpret_cast<const char*>(pword + count * 4);
  section_size_type names_size = size - 4 - count * 4;
  this->symbol_index_names_ = names;

  this->symbol_index_.resize(count);
  off_t last_offset = -1;
  off_t name_offset = 0;
  for (uint64_t i = 0; i < count; ++i, pword += 4)
    {
      // Catches an index with fewer names than offsets before the name is touched.
      if (static_cast<section_size_type>(name_offset) >= names_size)
	{
	  varn_error(_("%s: bad archive symbol table names"),
		     this->name().c_str());
	  this->symbol_index_.clear();
	  this->num_members_ = 0;
	  return;
	}
      this->symbol_index_[i].name_offset = name_offset;
      off_t file_offset = elfcpp::Swap<32, true>::readval(pword);
      this->symbol_index_[i].file_offset = file_offset;
      // Counts runs of equal offsets, which equals the number of members when the entries of a
      // member stand together: 100, 100, 240 gives 2.
      if (file_offset != last_offset)
	++this->num_members_;
      last_offset = file_offset;
      const char* name = names + name_offset;
      // The search is bounded by the bytes left, so an unterminated last name is reported instead
      // of being read past the view.
      const void* end = memchr(name, '\0', names_size - name_offset);
      if (end == NULL)
	{
	  varn_error(_("%s: bad archive symbol table names"),
		     this->name().c_str());
	  this->symbol_index_.clear();
	  this->num_members_ = 0;
	  return;
	}
      size_t len = static_cast<const char*>(end) - name;
      Symbol_index_entry& e = this->symbol_index_[i];
      // Names without a version are hashed once here, and add_symbols can look them up on each
      // pass without hashing again. A name containing an at sign must first be split, so it takes
      // the slower path through should_include_member.
      e.name_hashed = (len <= 0xffffffffU && memchr(name, '@', len) == NULL);
      e.name_length = e.name_hashed ? len : 0;
      e.name_hash = e.name_hashed ? Stringpool::string_hash(name, len) : 0;
      name_offset = static_cast<const char*>(end) - names + 1;
    }
  // Runs parallel to symbol_index_; an entry turns true once its answer can no longer change.
  this->symbol_index_checked_.assign(count, false);
}

// Finds where the contents of the member at OFF lie: inside this file, in a separate file beside a
// thin archive, or inside a nested archive. The results name the file, the offset and size within
// it, and the member's name.
bool
Archive::get_file_and_offset(off_t off, Input_file** input_file,
			     off_t* memoff, off_t* memsize,
			     std::string* member_name)
{
  off_t nested_off;
  *memsize = this->read_header(off, false, member_name, &nested_off);
  if (*memsize == -1)
    return false;

  *input_file = this->input_file_;
  *memoff = off + header_size;
  if (!this->is_thin_archive_)
    return true;

  // Members of a thin archive lie beside it.
  if ((*member_name)[0] != '/')
    {
      // A relative name is taken from the archive's directory: "b.o" in "lib/x.a" becomes
      // "lib/b.o". An absolute name stays as it is.
      const std::string& arch_path = this->filename();
      std::string::size_type slash = arch_path.rfind('/');
      if (slash != std::string::npos)
	*member_name = arch_path.substr(0, slash + 1) + *member_name;
    }

  if (nested_off > 0)
    {
      Archive* nested;
      // Nested archives are kept by path, so each is opened and set up once however many of its
      // members are wanted.
      auto p = this->nested_archives_.find(*member_name);
      if (p != this->nested_archives_.end())
	nested = p->second;
      else
	{
	  Input_file_argument* arg =
	    new Input_file_argument(member_name->c_str(),
				    INPUT_FILE_TYPE_FILE, "", false,
				    parameters->options());
	  *input_file = new Input_file(arg);
	  int dummy = 0;
	  if (!(*input_file)->open(*this->dirpath_, this->task_, &dummy))
	    return false;
	  nested = new Archive(*member_name, *input_file, false,
			       this->dirpath_, this->task_);
	  // Needed before the recursive call, which may have to resolve long names in the nested
	  // archive.
	  nested->setup();
	  std::pair<std::unordered_map<std::string, Archive*>::iterator,
		    bool> ins =
	    this->nested_archives_.insert(std::make_pair(*member_name,
							 nested));
	  varn_assert(ins.second);
	}
      // nested_off is a header offset in the nested archive, so the call starts again there and
      // overwrites all the results, including the member name.
      return nested->get_file_and_offset(nested_off, input_file, memoff,
					 memsize, member_name);
    }

  // The member is a whole file of its own. Its offset is therefore 0, which include_member later
  // takes as the sign that this file has to be unlocked separately.
  Input_file_argument* arg =
    new Input_file_argument(member_name->c_str(), INPUT_FILE_TYPE_FILE, "",
			    false, this->input_file_->options());
  *input_file = new Input_file(arg);
  int dummy = 0;
  if (!(*input_file)->open(*this->dirpath_, this->task_, &dummy))
    return false;
  *memoff = 0;
  *memsize = (*input_file)->file().filesize();
  return true;
}

// Builds the object for the member at OFF, or returns NULL. If PUNCONFIGURED is given, it lets the
// caller tell a target the linker does not support from other failures.
Object*
Archive::get_elf_object_for_member(off_t off, bool* punconfigured)
{
  if (punconfigured != NULL)
    *punconfigured = false;

  Input_file* input_file;
  off_t memoff;
  off_t memsize;
  std::string member_name;
  if (!this->get_file_and_offset(off, &input_file, &memoff, &memsize,
				 &member_name))
    return NULL;

  const unsigned char* ehdr;
  int read_size;
  Object* obj = NULL;
  if (memoff != 0 && memsize > 0)
    input_file->file().set_member_size(memoff, memsize);
  // The range is checked against the file size before the ELF test reads anything, so a truncated
  // member is treated as not being an object.
  bool is_elf = (memsize > 0 && memoff + memsize
		 <= input_file->file().filesize()
		 && is_elf_object(input_file, memoff, &ehdr, &read_size));
  // The header read may reach beyond a very small member into the next one; its length is cut to
  // what belongs to this member.
  if (is_elf && read_size > memsize)
    read_size = memsize;
  if (is_elf)
    obj = make_elf_object((this->filename() + "(" + member_name + ")"),
			  input_file, memoff, ehdr, read_size,
			  punconfigured);

  if (parameters->options().has_plugins())
    {
      // Plugins are asked before the format error is raised, because they may claim a member that
      // is not ELF at all.
      Object* claimed = parameters->options().plugins()->claim_file(
	  input_file, memoff, memsize, obj);
      if (claimed != NULL)
	{
	  // The plugin's object replaces the one built above.
	  delete obj;
	  return claimed;
	}
    }

  if (!is_elf)
    {
      varn_error(_("%s: member %s at %zu is not an ELF object"),
		 this->name().c_str(), member_name.c_str(),
		 static_cast<size_t>(off));
      return NULL;
    }

  if (obj == NULL)
    return NULL;
  obj->set_no_export(this->no_export());
  return obj;
}

// Loads one member and feeds its symbols to the table. It returns false just when the member's
// target is unsupported and another archive may be tried instead; other failures return true so
// that the scan goes on.
bool
Archive::include_member(Symbol_table* symtab, Layout* layout,
			Input_objects* input_objects, off_t off,
			Mapfile* mapfile, Symbol* sym, const char* why)
{
  ++Archive::total_members_loaded;

  bool unconfigured = false;
  // Falling back to another library is possible while nothing from this one is in the link, and
  // makes sense just for an archive found by searching. In other cases NULL is passed.
  bool* punconfigured = (!this->included_member_ && this->searched_for()
			 ? &unconfigured : NULL);
  Object* obj = this->get_elf_object_for_member(off, punconfigured);
  if (obj == NULL)
    return !unconfigured;

  if (mapfile != NULL)
    mapfile->report_include_archive_member(obj->name(), sym, why);

  // A plugin's object has no symbol data to read or sections to lay out at this point, so its
  // symbols are added and the rest is skipped.
  if (obj->pluginobj() != NULL)
    {
      obj->add_symbols(symtab, NULL, layout);
      this->included_member_ = true;
      return true;
    }

  if (!input_objects->add_object(obj))
    {
      // Offset 0 means a thin archive's separate file, whose lock is not covered by the archive's
      // own. It is released before the object goes away.
      if (obj->offset() == 0)
	obj->input_file()->file().unlock(this->task_);
      // The plugin manager was shown this object in claim_file and must drop it before it is
      // deleted.
      if (parameters->options().has_plugins())
	parameters->options().plugins()->forget_object(obj);
      delete obj;
      return true;
    }

  if (layout->incremental_inputs() != NULL)
    layout->incremental_inputs()->report_object(obj, 0, this, NULL);
  // The order matters: the symbols are read first, layout then decides on the sections, and
  // add_symbols works with the outcome of both.
  Read_symbols_data sd;
  obj->read_symbols(&sd);
  obj->layout(symtab, layout, &sd);
  obj->add_symbols(symtab, &sd, layout);
  obj->discard_decompressed_sections();
  obj->release();
  if (obj->offset() == 0)
    obj->input_file()->file().unlock(this->task_);
  this->included_member_ = true;
  return true;
}

// Scans the symbol index again and again until a full pass loads nothing, since each loaded member
// can bring new undefined symbols that earlier entries define. False means the archive does not
// fit the target and the caller should look for another.
bool
Archive::add_symbols(Symbol_table* symtab, Layout* layout,
		     Input_objects* input_objects, Mapfile* mapfile)
{
  ++Archive::total_archives;

  if (this->input_file_->options().whole_archive())
    return this->include_all_members(symtab, layout, input_objects,
				     mapfile);

  Archive::total_members += this->num_members_;
  input_objects->archive_start(this);

  const size_t count = this->symbol_index_.size();
  size_t tmpbuflen = 0;
  char* tmpbuf = NULL;
  bool added_new_object;

  // A name the symbol table lacks is wanted only when the options or a
  // script name it, or when it is the entry: without option or script
  // names, one of another length than the entry's is not, and its
  // characters need not be read.
  const General_options& options = parameters->options();
  const bool only_entry_wanted = (!options.any_undefined()
				  && !options.any_export_dynamic_symbol()
				  && !layout->script_options()->any_unreferenced());
  // The entry's length is cached by pointer. Loading the first object can settle the target and so
  // change the entry, in which case the new pointer causes the length to be taken again.
  const char* entry_seen = NULL;
  size_t entry_length = 0;
  auto may_be_entry = [&](size_t length) {
    // Before any object chose the target only --entry names the entry.
    const char* entry = (parameters->target_valid()
			 ? parameters->entry()
			 : options.entry());
    if (entry == NULL)
      return false;
    if (entry != entry_seen)
      {
	entry_seen = entry;
	entry_length = strlen(entry);
      }
    return length == entry_length;
  };
  do
    {
      added_new_object = false;
      off_t last_seen_offset = -1;
      for (size_t i = 0; i < count; ++i)
	{
	  // Start the loads of the name-pool slot and then the entry of
	  // names a little ahead.
	  if (i + 16 < count && this->symbol_index_[i + 16].name_hashed
	      && !this->symbol_index_checked_[i + 16])
	    symtab->prefetch_name_slot(this->symbol_index_[i + 16].name_hash);
	  if (i + 8 < count && this->symbol_index_[i + 8].name_hashed
	      && !this->symbol_index_checked_[i + 8])
	    symtab->prefetch_name_entry(this->symbol_index_[i + 8].name_hash);

	  if (this->symbol_index_checked_[i])
	    continue;

	  const off_t member_offset = this->symbol_index_[i].file_offset;
	  // Entries of one member usually stand together, so this comparison spares most lookups in
	  // seen_offsets_.
	  if (member_offset == last_seen_offset)
	    {
	      this->symbol_index_checked_[i] = true;
	      continue;
	    }
	  if (this->seen_offsets_.find(member_offset)
	      != this->seen_offsets_.end())
	    {
	      this->symbol_index_checked_[i] = true;
	      last_seen_offset = member_offset;
	      continue;
	    }

	  const Symbol_index_entry& e = this->symbol_index_[i];
	  const char* sym_name = this->symbol_index_names_ + e.name_offset;
	  Symbol* sym;
	  std::string why;
	  Library_base::Should_include t;
	  if (e.name_hashed)
	    {
	      sym = symtab->lookup_hashed(sym_name, e.name_length,
					  e.name_hash);
	      // The entry stays unchecked, because a member loaded later may refer to this name and
	      // the next pass must look again.
	      if (sym == NULL && only_entry_wanted
		  && !may_be_entry(e.name_length))
		continue;
	      t = Library_base::should_include_symbol(layout, sym_name, sym,
						      &why);
	    }
	  else
	    t = Library_base::should_include_member(symtab, layout, sym_name,
						    &sym, &why, &tmpbuf,
						    &tmpbuflen);
	  // Left unchecked for the next pass, unlike YES and NO, which settle the entry for good.
	  if (t == Library_base::SHOULD_INCLUDE_UNKNOWN)
	    continue;
	  this->symbol_index_checked_[i] = true;
	  if (t == Library_base::SHOULD_INCLUDE_NO)
	    continue;

	  last_seen_offset = member_offset;
	  // Recorded before loading, so further index names of the same member cannot load it twice,
	  // and unused_symbol_names leaves them out.
	  this->seen_offsets_.insert(member_offset);
	  if (!this->include_member(symtab, layout, input_objects,
				    member_offset, mapfile, sym, why.c_str()))
	    {
	      // This early exit has to do the same cleanup as the normal end of the method.
	      delete[] tmpbuf;
	      input_objects->archive_stop(this);
	      return false;
	    }
	  added_new_object = true;
	}
    }
  while (added_new_object);

  delete[] tmpbuf;
  input_objects->archive_stop(this);
  return true;
}

void
Archive::unused_symbol_names(std::vector<std::string>* names) const
{
  // With whole-archive every member is taken without consulting the index, so seen_offsets_ says
  // nothing about use.
  if (this->input_file_->options().whole_archive())
    return;
  for (const Symbol_index_entry& e : this->symbol_index_)
    if (this->seen_offsets_.find(e.file_offset) == this->seen_offsets_.end())
      names->push_back(this->symbol_index_names_ + e.name_offset);
}

// Calls VISIT with the header offset of each member in file order, the
// symbol index and the extended name table left out; false when VISIT
// answered false and the walk stopped there.
template<typename Visit>
bool
Archive::walk_members(Visit visit)
{
  const off_t filesize = this->file().filesize();
  off_t off = sarmag;
  while (true)
    {
      // Fewer bytes than a header are left. Ending exactly at the file size is the normal end; a
      // remainder is reported, but the walk still counts as completed.
      if (filesize - off < header_size)
	{
	  if (filesize != off)
	    varn_error(_("%s: short archive header at %zu"),
		       this->filename().c_str(), static_cast<size_t>(off));
	  return true;
	}
      unsigned char hdr[header_size];
      this->file().read(off, header_size, hdr);
      std::string name;
      off_t nested_off;
      off_t size = this->interpret_header(hdr, off, &name, &nested_off);
      // The error has been reported already, and the next header cannot be found without a size.
      // False is reserved for VISIT.
      if (size == -1)
	return true;
      bool special = name.empty() || name == "/";
      if (!special && !visit(off))
	return false;
      off += header_size;
      // A thin archive stores the index and the name table in place but just the headers of its
      // members, so for those the next header follows directly.
      if (special || !this->is_thin_archive_)
	off += size;
      if ((off & 1) != 0)
	++off;
    }
}

bool
Archive::include_all_members(Symbol_table* symtab, Layout* layout,
			     Input_objects* input_objects, Mapfile* mapfile)
{
  // An archive scanned more than once, as in a group, must not load its members a second time.
  if (this->included_all_members_)
    return true;
  this->included_all_members_ = true;
  input_objects->archive_start(this);
  bool ok = this->walk_members([&](off_t off) {
      if (!this->include_member(symtab, layout, input_objects, off,
				mapfile, NULL, "--whole-archive"))
	return false;
      // Counted here because add_symbols takes this path before it adds num_members_.
      ++Archive::total_members;
      return true;
    });
  input_objects->archive_stop(this);
  return ok;
}

unsigned int
Archive::count_members()
{
  unsigned int count = 0;
  this->walk_members([&](off_t) { ++count; return true; });
  return count;
}

// The files of nested archives were opened by get_file_and_offset and are not covered by the lock
// on this archive, so the task has to release them itself.
void
Archive::unlock_nested_archives()
{
  for (auto& p : this->nested_archives_)
    p.second->unlock(this->task_);
}

void
Archive::print_stats()
{
  fprintf(stderr, _("%s: archive libraries: %u\n"), program_name,
	  Archive::total_archives);
  fprintf(stderr, _("%s: total archive members: %u\n"), program_name,
	  Archive::total_members);
  fprintf(stderr, _("%s: loaded archive members: %u\n"), program_name,
	  Archive::total_members_loaded);
}

// Add_archive_symbols.

void
Add_archive_symbols::locks(Task_locker* tl)
{
  // Holds the blocker for the next input as well as the archive, so the inputs add their symbols
  // one after another.
  tl->add(this, this->next_blocker_);
  tl->add(this, this->archive_->token());
}

void
Add_archive_symbols::run(Workqueue* workqueue)
{
  Incremental_inputs* incremental = this->layout_->incremental_inputs();
  // The begin report precedes add_symbols, because include_member reports objects as belonging to
  // this archive while it runs.
  if (incremental != NULL)
    incremental->report_archive_begin(
	this->archive_, this->archive_->filename(),
	this->archive_->file().get_mtime(),
	this->input_argument_->file().arg_serial(),
	this->input_argument_->script_info());
  bool added = this->archive_->add_symbols(this->symtab_, this->layout_,
					   this->input_objects_,
					   this->mapfile_);
  if (added && incremental != NULL)
    {
      // Gathered while the archive still exists, as the names are read from its symbol index.
      std::vector<std::string> unused;
      this->archive_->unused_symbol_names(&unused);
      incremental->report_archive_end(this->archive_, unused);
    }
  this->archive_->unlock_nested_archives();
  this->archive_->release();
  this->archive_->file().clear_uncached_views();

  if (!added)
    {
      Read_symbols::incompatible_warning(this->input_argument_,
					 this->archive_->input_file());
      // The target did not match, so the same argument is queued again to continue the library
      // search. The blocker is handed on with it, which keeps the next input waiting.
      Read_symbols::requeue(workqueue, this->input_objects_, this->symtab_,
			    this->layout_, this->dirpath_, this->dirindex_,
			    this->mapfile_, this->input_argument_,
			    this->input_group_, this->next_blocker_);
      delete this->archive_;
      this->archive_ = NULL;
      return;
    }

  // Exactly one owner takes the archive: the group, which scans it again, the plugin manager,
  // which may need it later, or nobody, in which case it is deleted. The pointer is cleared in
  // each case.
  if (this->input_group_ != NULL)
    this->input_group_->add_archive(this->archive_);
  else if (parameters->options().has_plugins()
	   && !this->input_argument_->file().options().whole_archive())
    parameters->options().plugins()->save_archive(this->archive_);
  else
    delete this->archive_;
  this->archive_ = NULL;
}

// Lib_group.

unsigned int Lib_group::total_lib_groups;
unsigned int Lib_group::total_members;
unsigned int Lib_group::total_members_loaded;

Lib_group::Lib_group(const Input_file_lib* lib, Task* task)
  : Library_base(task), members_(lib->size())
{
}

// Works like Archive::add_symbols but asks each object directly instead of an index. Members that
// are done leave members_, so each pass has fewer to ask and the ones left at the end are those
// not used.
void
Lib_group::add_symbols(Symbol_table* symtab, Layout* layout,
		       Input_objects* input_objects)
{
  ++Lib_group::total_lib_groups;
  Lib_group::total_members += this->members_.size();

  bool added_new_object;
  do
    {
      added_new_object = false;
      unsigned int i = 0;
      while (i < this->members_.size())
	{
	  const Archive_member& member = this->members_[i];
	  Object* obj = member.obj_;
	  std::string why;

	  if (obj == NULL)
	    {
	      // Its reading failed, or it was not an object.
	      varn_assert(member.sd_ == NULL);
	    }
	  else if (member.sd_ != NULL && member.sd_->symbol_names == NULL)
	    {
	      // No symbols: nothing can pull it in.
	      Task_lock_obj<Object> tl(this->task_, obj);
	      // The symbol data is freed with the object locked, hence the scoped lock around a plain
	      // delete.
	      delete member.sd_;
	    }
	  else if (obj->should_include_member(symtab, layout, member.sd_,
					      &why)
		   != Library_base::SHOULD_INCLUDE_YES)
	    {
	      // The member stays in the list, as a reference added later may make it wanted.
	      ++i;
	      continue;
	    }
	  else
	    {
	      this->include_member(symtab, layout, input_objects, member);
	      added_new_object = true;
	    }

	  // The last member fills the gap and i is not advanced, so the moved member is examined next.
	  // This avoids shifting the vector but changes the order: removing A from A, B, C leaves C,
	  // B.
	  this->members_[i] = this->members_.back();
	  this->members_.pop_back();
	}
    }
  while (added_new_object);
}

void
Lib_group::include_member(Symbol_table* symtab, Layout* layout,
			  Input_objects* input_objects,
			  const Archive_member& member)
{
  ++Lib_group::total_members_loaded;
  Object* obj = member.obj_;
  // Objects from plugins carry no symbol data, so they are handled before the assertion that
  // requires it.
  if (obj != NULL && obj->pluginobj() != NULL)
    {
      obj->add_symbols(symtab, NULL, layout);
      return;
    }
  varn_assert(obj != NULL && member.sd_ != NULL);

  obj->lock(this->task_);
  if (input_objects->add_object(obj))
    {
      if (layout->incremental_inputs() != NULL)
	layout->incremental_inputs()->report_object(obj, member.arg_serial_,
						    this, NULL);
      obj->layout(symtab, layout, member.sd_);
      obj->add_symbols(symtab, member.sd_, layout);
    }
  // Freed whether or not the object was accepted, and before the lock is given up.
  delete member.sd_;
  obj->unlock(this->task_);
}

// Relies on add_symbols having run first, since the members still listed are then the unused ones.
void
Lib_group::unused_symbol_names(std::vector<std::string>* names) const
{
  for (const Archive_member& member : this->members_)
    if (member.obj_ != NULL && member.sd_ != NULL)
      defined_global_symbol_names(member.sd_, names);
}

void
Lib_group::print_stats()
{
  fprintf(stderr, _("%s: lib groups: %u\n"), program_name,
	  Lib_group::total_lib_groups);
  fprintf(stderr, _("%s: total lib groups members: %u\n"), program_name,
	  Lib_group::total_members);
  fprintf(stderr, _("%s: loaded lib groups members: %u\n"), program_name,
	  Lib_group::total_members_loaded);
}

// Add_lib_group_symbols.

Add_lib_group_symbols::~Add_lib_group_symbols()
{
  delete this->this_blocker_;
  delete this->readsyms_blocker_;
}

// Returns the token the task must wait for, or NULL when it may run. Both the reading of the
// members and the input before this group must be finished, because run uses the symbol data of
// the members.
Task_token*
Add_lib_group_symbols::is_runnable()
{
  if (this->readsyms_blocker_ != NULL && this->readsyms_blocker_->is_blocked())
    return this->readsyms_blocker_;
  if (this->this_blocker_ != NULL && this->this_blocker_->is_blocked())
    return this->this_blocker_;
  return NULL;
}

void
Add_lib_group_symbols::run(Workqueue*)
{
  Incremental_inputs* incremental = this->layout_->incremental_inputs();
  if (incremental != NULL)
    incremental->report_archive_begin(this->lib_, "/group/", Timespec(), 0,
				      NULL);
  this->lib_->add_symbols(this->symtab_, this->layout_,
			  this->input_objects_);
  if (incremental != NULL)
    {
      // Has to follow add_symbols, which removes the members that were used.
      std::vector<std::string> unused;
      this->lib_->unused_symbol_names(&unused);
      incremental->report_archive_end(this->lib_, unused);
    }
}

} // End namespace varn.
