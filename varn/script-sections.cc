// script-sections.cc -- the SECTIONS, MEMORY and PHDRS statements.

#include <fnmatch.h>
#include <cstring>
#include <string>
#include <vector>

#include "varn.h"
#include "output.h"
#include "script.h"
#include "script-sections.h"

namespace varn
{

// INDENT, ". = " and the value, on one line.
static void
print_dot_assignment(FILE* f, const char* indent, const Expression* val)
{
  fprintf(f, "%s. = ", indent);
  val->print(f);
  fprintf(f, "\n");
}

// Script_sections::set_memory_region forwards a region to the last statement, whatever its kind.
// This base version answers for statements that do not override it, such as an assignment or an
// ASSERT; Output_section_definition overrides it and registers itself with the region.
void
Sections_element::set_memory_region(Memory_region*, bool)
{ varn_error(_("Attempt to set a memory region for a non-output section")); }

// Statements of an output-section body.

class Output_section_element
{
 public:
  Output_section_element()
  { }

  // Virtual because ~Output_section_definition deletes body statements through pointers to this
  // base, and derived statements hold strings and vectors that must be destroyed with them.
  virtual ~Output_section_element()
  { }

  // Asked by Output_section_definition::create_sections. A statement that answers true makes the
  // definition request an output section even when no input section was placed in it.
  virtual bool
  needs_output_section() const
  { return false; }

  virtual void
  add_symbols_to_table(Symbol_table*)
  { }

  // Runs in body order with one shared dot. A statement that occupies space or moves the location
  // counter must update *dot here, because the next statement starts from that value; the default
  // leaves dot and its section as they are.
  virtual void
  finalize_symbols(Symbol_table*, const Layout*, uint64_t*, Output_section**)
  { }

  // The default claims nothing, so of the body statements only the input statement, which
  // overrides this, can pull an input section into the definition.
  virtual bool
  match_name(const char*, const char*, bool*) const
  { return false; }

  virtual void
  print(FILE*) const = 0;

  // LENGTH bytes of FILL repeated.
  static std::string
  get_fill_string(const std::string& fill, size_t length)
  {
    std::string ret;
    ret.reserve(length);
    while (ret.length() < length)
      ret.append(fill, 0, std::min(fill.length(), length - ret.length()));
    return ret;
  }
};

// "name = value" inside a body. It does not override needs_output_section, so a body holding
// nothing but symbol assignments does not request an output section.
class Output_section_element_assignment : public Output_section_element
{
 public:
  Output_section_element_assignment(const char* name, size_t namelen,
				    Expression* val, bool provide,
				    bool hidden)
    : assignment_(name, namelen, false, val, provide, hidden)
  { }

  void
  add_symbols_to_table(Symbol_table* symtab)
  { this->assignment_.add_to_table(symtab); }

  void
  finalize_symbols(Symbol_table* symtab, const Layout* layout, uint64_t* dot,
		   Output_section** dot_section)
  {
    // The current dot and its section are handed over as values, not as the pointers. The section
    // goes along so that a value built from "." can be tied to the section whose body this is.
    this->assignment_.finalize_with_dot(symtab, layout, *dot, *dot_section);
  }

  void
  print(FILE* f) const
  {
    fprintf(f, "    ");
    this->assignment_.print(f);
  }

 private:
  Symbol_assignment assignment_;
};

// ". = value" inside a body. It reserves space by moving dot, which is why it answers true to
// needs_output_section.
class Output_section_element_dot_assignment : public Output_section_element
{
 public:
  Output_section_element_dot_assignment(Expression* val)
    : val_(val)
  { }

  bool
  needs_output_section() const
  { return true; }

  // The old section is passed by value and the same variable receives the result's section. The
  // final true makes a plain number an offset from the section start: with the section at 0x1000,
  // ". = 0x10" gives 0x1010. With no section at hand the number stays an absolute address.
  void
  finalize_symbols(Symbol_table* symtab, const Layout* layout, uint64_t* dot,
		   Output_section** dot_section)
  {
    *dot = this->val_->eval_with_dot(symtab, layout, true, *dot,
				     *dot_section, dot_section, NULL, true);
  }

  void
  print(FILE* f) const
  { print_dot_assignment(f, "    ", this->val_); }

 private:
  Expression* val_;
};

class Output_section_element_assertion : public Output_section_element
{
 public:
  Output_section_element_assertion(Expression* check, const char* message,
				   size_t messagelen)
    : assertion_(check, message, messagelen)
  { }

  void
  print(FILE* f) const
  {
    fprintf(f, "    ");
    this->assertion_.print(f);
  }

 private:
  Script_assertion assertion_;
};

class Output_section_element_data : public Output_section_element
{
 public:
  Output_section_element_data(int size, bool is_signed, Expression* val)
    : size_(size), is_signed_(is_signed), val_(val)
  { }

  bool
  needs_output_section() const
  { return true; }

  // Only the size counts at this point; the stored expression is not evaluated. A LONG at 0x1000
  // leaves dot at 0x1004. No alignment is added, so the item sits exactly where dot was.
  void
  finalize_symbols(Symbol_table*, const Layout*, uint64_t* dot,
		   Output_section**)
  { *dot += this->size_; }

  void
  print(FILE* f) const
  {
    const char* s;
    // The keyword is recovered from the size, so SIZE must be 1, 2, 4 or 8. Signedness changes the
    // name for 8 bytes alone: SQUAD instead of QUAD.
    switch (this->size_)
      {
      case 1:
	s = "BYTE";
	break;
      case 2:
	s = "SHORT";
	break;
      case 4:
	s = "LONG";
	break;
      case 8:
	s = this->is_signed_ ? "SQUAD" : "QUAD";
	break;
      default:
	varn_unreachable();
      }
    fprintf(f, "    %s(", s);
    this->val_->print(f);
    fprintf(f, ")\n");
  }

 private:
  int size_;
  bool is_signed_;
  Expression* val_;
};

// FILL keeps the base defaults, so it neither moves dot nor requests an output section.
class Output_section_element_fill : public Output_section_element
{
 public:
  Output_section_element_fill(Expression* val)
    : val_(val)
  { }

  void
  print(FILE* f) const
  {
    fprintf(f, "    FILL(");
    this->val_->print(f);
    fprintf(f, ")\n");
  }

 private:
  Expression* val_;
};

// Decided once per pattern when the statement is built, so that names without these characters can
// be compared directly later. A backslash alone does not make a pattern a wildcard; such a string
// is compared literally.
static inline bool
is_wildcard_string(const std::string& s)
{ return s.find_first_of("?*[") != std::string::npos; }

// One input statement, such as "KEEP(*(.init))". A section must pass the file test first and then
// match one of the section patterns; both tests use the patterns prepared by the constructor.
class Output_section_element_input : public Output_section_element
{
 public:
  Output_section_element_input(const Input_section_spec* spec, bool keep);

  void
  finalize_symbols(Symbol_table*, const Layout*, uint64_t* dot,
		   Output_section** dot_section)
  {
    *dot = this->final_dot_value_;
    *dot_section = this->final_dot_section_;
  }

  bool
  match_name(const char* file_name, const char* section_name,
	     bool* keep) const;

  void
  print(FILE* f) const;

 private:
  struct Input_section_pattern
  {
    std::string pattern;
    bool pattern_is_wildcard;
    Sort_wildcard sort;
  };

  // With flags of 0, fnmatch lets "*" and "?" match a slash, so "*crt1.o" matches
  // "/usr/lib/crt1.o". Without a wildcard the whole name has to be equal, and plain "crt1.o" does
  // not match that path.
  static bool
  match(const char* name, const std::string& pattern, bool is_wildcard)
  {
    return (is_wildcard
	    ? fnmatch(pattern.c_str(), name, 0) == 0
	    : pattern == name);
  }

  bool
  match_file_name(const char* file_name) const;

  // Empty stands for the pattern "*", which skips the file name comparison and also accepts a
  // section that comes from no file.
  std::string filename_pattern_;
  bool filename_is_wildcard_;
  Sort_wildcard filename_sort_;
  // Pairs of an EXCLUDE_FILE pattern and whether that pattern holds wildcard characters.
  std::vector<std::pair<std::string, bool> > filename_exclusions_;
  // Empty means that the statement gave no section list, and then each section of a matching file
  // is taken.
  std::vector<Input_section_pattern> input_section_patterns_;
  bool keep_;
  uint64_t final_dot_value_;
  Output_section* final_dot_section_;
};

Output_section_element_input::Output_section_element_input(
    const Input_section_spec* spec, bool keep)
  : filename_pattern_(), filename_is_wildcard_(false),
    filename_sort_(spec->file.sort), filename_exclusions_(),
    input_section_patterns_(), keep_(keep), final_dot_value_(0),
    final_dot_section_(NULL)
{
  // "*" matches any file, and sections from no file.
  if (spec->file.name.length != 1 || spec->file.name.value[0] != '*')
    this->filename_pattern_.assign(spec->file.name.value,
				   spec->file.name.length);
  // Must follow the assignment above, since it looks at the stored copy. For "*" the stored
  // pattern is empty and this becomes false, which does no harm because match_file_name tests for
  // empty before it uses the flag.
  this->filename_is_wildcard_ = is_wildcard_string(this->filename_pattern_);

  // Both lists may be NULL when the statement leaves them out. The members then stay empty, which
  // the matching code reads as "no exclusions" and "any section".
  if (spec->input_sections.exclude != NULL)
    for (const std::string& name : *spec->input_sections.exclude)
      this->filename_exclusions_.push_back(
	  std::make_pair(name, is_wildcard_string(name)));

  if (spec->input_sections.sections != NULL)
    for (const Wildcard_section& ws : *spec->input_sections.sections)
      {
	Input_section_pattern p;
	// The name comes as pointer and length, so it is copied with its length and not treated as a
	// terminated string.
	p.pattern.assign(ws.name.value, ws.name.length);
	p.pattern_is_wildcard = is_wildcard_string(p.pattern);
	p.sort = ws.sort;
	this->input_section_patterns_.push_back(p);
      }
}

// The file pattern is tried first, then the exclusions can still reject the file. With "*" and
// EXCLUDE_FILE(*crtend.o), "main.o" passes and "lib/crtend.o" does not.
bool
Output_section_element_input::match_file_name(const char* file_name) const
{
  if (!this->filename_pattern_.empty())
    {
      // A section without a file cannot satisfy a named file pattern. The check also keeps NULL
      // away from match, which needs a real string; the "else if" below does the same ahead of the
      // exclusions.
      if (file_name == NULL)
	return false;
      if (!match(file_name, this->filename_pattern_,
		 this->filename_is_wildcard_))
	return false;
    }
  else if (file_name == NULL)
    return true;

  for (const auto& ex : this->filename_exclusions_)
    if (match(file_name, ex.first, ex.second))
      return false;
  return true;
}

// *keep is written as soon as the file matches, before the section patterns are tried, so it
// describes this statement only when the result is true.
bool
Output_section_element_input::match_name(const char* file_name,
					 const char* section_name,
					 bool* keep) const
{
  if (!this->match_file_name(file_name))
    return false;
  *keep = this->keep_;
  // A file pattern without a section list takes the whole file, so no section name needs to be
  // compared.
  if (this->input_section_patterns_.empty())
    return true;
  for (const Input_section_pattern& p : this->input_section_patterns_)
    if (match(section_name, p.pattern, p.pattern_is_wildcard))
      return true;
  return false;
}

void
Output_section_element_input::print(FILE* f) const
{
  fprintf(f, "    ");
  if (this->keep_)
    fprintf(f, "KEEP(");

  if (!this->filename_pattern_.empty())
    {
      bool need_close_paren = false;
      if (this->filename_sort_ == SORT_WILDCARD_BY_NAME)
	{
	  fprintf(f, "SORT_BY_NAME(");
	  need_close_paren = true;
	}
      fprintf(f, "%s", this->filename_pattern_.c_str());
      if (need_close_paren)
	fprintf(f, ")");
    }

  if (!this->input_section_patterns_.empty()
      || !this->filename_exclusions_.empty())
    {
      fprintf(f, "(");

      // A space goes in front of an item only if something was printed before it, which gives
      // "(EXCLUDE_FILE(a.o) .text .rodata)" without a leading blank.
      bool need_space = false;
      if (!this->filename_exclusions_.empty())
	{
	  fprintf(f, "EXCLUDE_FILE(");
	  bool need_comma = false;
	  for (const auto& ex : this->filename_exclusions_)
	    {
	      if (need_comma)
		fprintf(f, ", ");
	      fprintf(f, "%s", ex.first.c_str());
	      need_comma = true;
	    }
	  fprintf(f, ")");
	  need_space = true;
	}

      for (const Input_section_pattern& p : this->input_section_patterns_)
	{
	  if (need_space)
	    fprintf(f, " ");

	  // Counts the parentheses opened by the sort keywords so that the same number is closed after
	  // the pattern. SORT_WILDCARD_BY_NAME_BY_ALIGNMENT opens two and prints
	  // "SORT_BY_NAME(SORT_BY_ALIGNMENT(.data))".
	  int close_parens = 0;
	  switch (p.sort)
	    {
	    case SORT_WILDCARD_NONE:
	      break;
	    case SORT_WILDCARD_BY_NAME:
	      fprintf(f, "SORT_BY_NAME(");
	      close_parens = 1;
	      break;
	    case SORT_WILDCARD_BY_ALIGNMENT:
	      fprintf(f, "SORT_BY_ALIGNMENT(");
	      close_parens = 1;
	      break;
	    case SORT_WILDCARD_BY_NAME_BY_ALIGNMENT:
	      fprintf(f, "SORT_BY_NAME(SORT_BY_ALIGNMENT(");
	      close_parens = 2;
	      break;
	    case SORT_WILDCARD_BY_ALIGNMENT_BY_NAME:
	      fprintf(f, "SORT_BY_ALIGNMENT(SORT_BY_NAME(");
	      close_parens = 2;
	      break;
	    default:
	      varn_unreachable();
	    }

	  fprintf(f, "%s", p.pattern.c_str());
	  for (int i = 0; i < close_parens; ++i)
	    fprintf(f, ")");
	  need_space = true;
	}

      fprintf(f, ")");
    }

  if (this->keep_)
    fprintf(f, ")");
  fprintf(f, "\n");
}

// Top-level statements.

class Sections_element_assignment : public Sections_element
{
 public:
  Sections_element_assignment(const char* name, size_t namelen,
			      Expression* val, bool provide, bool hidden)
    : assignment_(name, namelen, false, val, provide, hidden)
  { }

  void
  add_symbols_to_table(Symbol_table* symtab)
  { this->assignment_.add_to_table(symtab); }

  // Outside an output section dot belongs to no section, so NULL is passed where the body form
  // passes the current one.
  void
  finalize_symbols(Symbol_table* symtab, const Layout* layout, uint64_t* dot)
  { this->assignment_.finalize_with_dot(symtab, layout, *dot, NULL); }

  void
  print(FILE* f) const
  {
    fprintf(f, "  ");
    this->assignment_.print(f);
  }

 private:
  Symbol_assignment assignment_;
};

class Sections_element_dot_assignment : public Sections_element
{
 public:
  Sections_element_dot_assignment(Expression* val)
    : val_(val)
  { }

  // At top level a number is an address and not an offset: the final false turns off the
  // section-relative reading, and ". = 0x400000" sets dot to exactly that. No result section is
  // requested, as dot stays absolute here.
  void
  finalize_symbols(Symbol_table* symtab, const Layout* layout, uint64_t* dot)
  {
    *dot = this->val_->eval_with_dot(symtab, layout, true, *dot, NULL, NULL,
				     NULL, false);
  }

  void
  print(FILE* f) const
  { print_dot_assignment(f, "  ", this->val_); }

 private:
  Expression* val_;
};

class Sections_element_assertion : public Sections_element
{
 public:
  Sections_element_assertion(Expression* check, const char* message,
			     size_t messagelen)
    : assertion_(check, message, messagelen)
  { }

  // Checked at its place in the statement order, after the symbols of earlier statements were
  // finalized. The check is given the symbol table and layout but no dot value.
  void
  finalize_symbols(Symbol_table* symtab, const Layout* layout, uint64_t*)
  { this->assertion_.check(symtab, layout); }

  void
  print(FILE* f) const
  {
    fprintf(f, "  ");
    this->assertion_.print(f);
  }

 private:
  Script_assertion assertion_;
};

// An output-section statement.

class Output_section_definition : public Sections_element
{
 public:
  // Takes what stands before the opening brace. The fill and the program header names follow the
  // closing brace, so they stay NULL until finish() supplies them.
  Output_section_definition(const char* name, size_t namelen,
			    const Parser_output_section_header* header)
    : name_(name, namelen), address_(header->address),
      load_address_(header->load_address), align_(header->align),
      subalign_(header->subalign), constraint_(header->constraint),
      fill_(NULL), phdrs_(NULL), elements_(), output_section_(NULL),
      evaluated_address_(0), evaluated_load_address_(0),
      evaluated_addralign_(0), is_relro_(false),
      script_section_type_(header->section_type)
  { }

  // The definition owns its body statements. The expressions and the list of program header names
  // are held by pointer and are not deleted here.
  ~Output_section_definition()
  {
    for (Output_section_element* e : this->elements_)
      delete e;
  }

  void
  finish(const Parser_output_section_trailer* trailer)
  {
    this->fill_ = trailer->fill;
    this->phdrs_ = trailer->phdrs;
  }

  void
  add_element(Output_section_element* e)
  { this->elements_.push_back(e); }

  const std::string&
  name() const
  { return this->name_; }

  bool
  is_relro() const
  { return this->is_relro_; }

  void
  set_is_relro()
  { this->is_relro_ = true; }

  // NOLOAD is the one script type that changes the result. DSECT, COPY, INFO and OVERLAY give
  // ST_NONE here, although print() still shows them.
  Script_sections::Section_type
  section_type() const
  {
    return (this->script_section_type_ == SCRIPT_SECTION_TYPE_NOLOAD
	    ? Script_sections::ST_NOLOAD
	    : Script_sections::ST_NONE);
  }

  void
  create_sections(Layout*);

  void
  add_symbols_to_table(Symbol_table* symtab)
  {
    for (Output_section_element* e : this->elements_)
      e->add_symbols_to_table(symtab);
  }

  void
  finalize_symbols(Symbol_table*, const Layout*, uint64_t*);

  // The first body statement that matches wins, so the order of statements decides between
  // overlapping patterns. *slot gets the address of output_section_, through which the caller can
  // read or fill in the section for this definition. The returned name points into name_ and lives
  // as long as the definition does.
  const char*
  output_section_name(const char* file_name, const char* section_name,
		      Output_section*** slot,
		      Script_sections::Section_type* psection_type,
		      bool* keep)
  {
    for (Output_section_element* e : this->elements_)
      if (e->match_name(file_name, section_name, keep))
	{
	  *slot = &this->output_section_;
	  *psection_type = this->section_type();
	  return this->name_.c_str();
	}
    return NULL;
  }

  bool
  get_output_section_info(const char* name, uint64_t* address,
			  uint64_t* load_address, uint64_t* addralign,
			  uint64_t* size) const;

  Output_section*
  get_output_section() const
  { return this->output_section_; }

  // The region keeps track of its sections, so the definition registers itself with it instead of
  // storing the region. SET_VMA is passed on unchanged.
  void
  set_memory_region(Memory_region* mr, bool set_vma)
  { mr->add_section(this, set_vma); }

  void
  print(FILE*) const;

 private:
  static const char*
  script_section_type_name(Script_section_type type)
  {
    switch (type)
      {
      case SCRIPT_SECTION_TYPE_NONE:
	return "NONE";
      case SCRIPT_SECTION_TYPE_NOLOAD:
	return "NOLOAD";
      case SCRIPT_SECTION_TYPE_DSECT:
	return "DSECT";
      case SCRIPT_SECTION_TYPE_COPY:
	return "COPY";
      case SCRIPT_SECTION_TYPE_INFO:
	return "INFO";
      case SCRIPT_SECTION_TYPE_OVERLAY:
	return "OVERLAY";
      default:
	varn_unreachable();
      }
  }

  std::string name_;
  // This and the other Expression pointers are NULL when the script left that part out; both the
  // evaluation and print() test for it.
  Expression* address_;
  Expression* load_address_;
  Expression* align_;
  Expression* subalign_;
  Section_constraint constraint_;
  Expression* fill_;
  String_list_ptr phdrs_;
  std::vector<Output_section_element*> elements_;
  // NULL until a section is assigned, either by create_sections or through the slot handed out by
  // output_section_name. Whether it is set decides how finalize_symbols and
  // get_output_section_info find the address.
  Output_section* output_section_;
  uint64_t evaluated_address_;
  uint64_t evaluated_load_address_;
  uint64_t evaluated_addralign_;
  // Set by Script_sections::data_segment_relro_end for definitions that lie in the range between
  // the two DATA_SEGMENT markers.
  bool is_relro_;
  Script_section_type script_section_type_;
};

// Layout services of the SECTIONS model; each is one call of the named
// neighbour interface.
namespace script_hooks
{

// Layout::make_output_section_for_script.
static Output_section*
make_output_section_for_script(Layout*, const char*,
			       Script_sections::Section_type)
{
  // Hook: Layout::make_output_section_for_script once the layout
  // provides it.
  return NULL;
}

} // End namespace script_hooks.

void
Output_section_definition::create_sections(Layout* layout)
{
  // A section already assigned through the slot must stay; requesting another one would replace
  // the pointer to it.
  if (this->output_section_ != NULL)
    return;
  // One statement that needs a section is enough, so the loop stops after the first request. A
  // body of symbol assignments alone makes none.
  for (Output_section_element* e : this->elements_)
    if (e->needs_output_section())
      {
	this->output_section_ =
	  script_hooks::make_output_section_for_script(layout,
						       this->name_.c_str(),
						       this->section_type());
	return;
      }
}

// Fixes where dot starts for this definition, then walks the body. *dot_value is the running dot
// of the whole script, so whatever the body leaves in it is where the next statement begins.
void
Output_section_definition::finalize_symbols(Symbol_table* symtab,
					    const Layout* layout,
					    uint64_t* dot_value)
{
  if (this->output_section_ != NULL)
    *dot_value = this->output_section_->address();
  else
    {
      // The start is collected in a local so that *dot_value stays at its incoming value. Both the
      // address and the ALIGN expression therefore see "." as it was before this definition.
      uint64_t address = *dot_value;
      if (this->address_ != NULL)
	address = this->address_->eval_with_dot(symtab, layout, true,
						*dot_value, NULL, NULL,
						NULL, false);
      if (this->align_ != NULL)
	{
	  uint64_t align = this->align_->eval_with_dot(symtab, layout, true,
						       *dot_value, NULL,
						       NULL, NULL, false);
	  // Rounds up with a mask, which requires a power of two: 0x1234 with ALIGN(0x100) becomes
	  // 0x1333 and then 0x1300. Zero is skipped because the mask would then clear the address
	  // completely.
	  if (align != 0)
	    address = (address + align - 1) & ~(align - 1);
	}
      *dot_value = address;
    }

  // A copy, since a dot assignment in the body writes back the section its result belongs to.
  // output_section_ itself must not change through that.
  Output_section* dot_section = this->output_section_;
  for (Output_section_element* e : this->elements_)
    e->finalize_symbols(symtab, layout, dot_value, &dot_section);
}

bool
Output_section_definition::get_output_section_info(const char* name,
						   uint64_t* address,
						   uint64_t* load_address,
						   uint64_t* addralign,
						   uint64_t* size) const
{
  // On a different name the outputs are left untouched, so the caller can go on to the next
  // statement with the same variables.
  if (this->name_ != name)
    return false;
  if (this->output_section_ != NULL)
    {
      *address = this->output_section_->address();
      // Without a load address of its own a section loads where it runs, so the address is
      // reported for both.
      if (this->output_section_->has_load_address())
	*load_address = this->output_section_->load_address();
      else
	*load_address = *address;
      *addralign = this->output_section_->addralign();
      *size = this->output_section_->current_data_size();
    }
  else
    {
      *address = this->evaluated_address_;
      *load_address = this->evaluated_load_address_;
      *addralign = this->evaluated_addralign_;
      *size = 0;
    }
  return true;
}

// Prints in script order: address, type, AT, ALIGN and SUBALIGN before the brace, fill and program
// headers after it. A definition may start as "  .data 0x1000 (NOLOAD) : AT(0x2000) {".
void
Output_section_definition::print(FILE* f) const
{
  fprintf(f, "  %s ", this->name_.c_str());

  if (this->address_ != NULL)
    {
      this->address_->print(f);
      fprintf(f, " ");
    }

  if (this->script_section_type_ != SCRIPT_SECTION_TYPE_NONE)
    fprintf(f, "(%s) ",
	    script_section_type_name(this->script_section_type_));

  fprintf(f, ": ");

  if (this->load_address_ != NULL)
    {
      fprintf(f, "AT(");
      this->load_address_->print(f);
      fprintf(f, ") ");
    }

  if (this->align_ != NULL)
    {
      fprintf(f, "ALIGN(");
      this->align_->print(f);
      fprintf(f, ") ");
    }

  if (this->subalign_ != NULL)
    {
      fprintf(f, "SUBALIGN(");
      this->subalign_->print(f);
      fprintf(f, ") ");
    }

  fprintf(f, "{\n");

  for (const Output_section_element* e : this->elements_)
    e->print(f);

  fprintf(f, "  }");

  if (this->fill_ != NULL)
    {
      fprintf(f, " = ");
      this->fill_->print(f);
    }

  if (this->phdrs_ != NULL)
    for (const std::string& p : *this->phdrs_)
      fprintf(f, " :%s", p.c_str());

  fprintf(f, "\n");
}

// Memory regions and PHDRS entries.

void
Memory_region::print(FILE* f) const
{
  fprintf(f, "  %s", this->name_.c_str());

  unsigned int attrs = this->attributes_;
  if (attrs != 0)
    {
      fprintf(f, " (");
      // The position of a letter is its bit number: x is bit 0, w bit 1, r bit 2, a bit 3 and i
      // bit 4. Attributes of 5 print as "(xr)". The order must stay in step with the bit values.
      static const char letters[] = "xwrai";
      for (int i = 0; i < 5; ++i)
	if ((attrs & (1U << i)) != 0)
	  fprintf(f, "%c", letters[i]);
      fprintf(f, ")");
    }

  fprintf(f, " : origin = ");
  this->start_->print(f);
  fprintf(f, ", length = ");
  this->length_->print(f);
  fprintf(f, "\n");
}

void
Phdrs_element::print(FILE* f) const
{
  fprintf(f, "  %s 0x%x", this->name_.c_str(), this->type_);
  if (this->includes_filehdr_)
    fprintf(f, " FILEHDR");
  if (this->includes_phdrs_)
    fprintf(f, " PHDRS");
  // Printed whenever flags were given, zero included, so that FLAGS(0) stays distinct from no
  // FLAGS.
  if (this->is_flags_valid_)
    fprintf(f, " FLAGS(%u)", this->flags_);
  if (this->load_address_ != NULL)
    {
      fprintf(f, " AT(");
      this->load_address_->print(f);
      fprintf(f, ")");
    }
  fprintf(f, ";\n");
}

// Script_sections.

Script_sections::Script_sections()
  : saw_sections_clause_(false), in_sections_clause_(false),
    sections_elements_(NULL), output_section_(NULL), sections_depth_(0),
    outer_output_sections_(), memory_regions_(NULL),
    phdrs_elements_(NULL), data_segment_align_start_(),
    data_segment_align_at_start_(false), saw_data_segment_align_(false),
    saw_relro_end_(false), saw_segment_start_expression_(false)
{ }

// Owns the three lists and the objects in them. The objects go first because deleting a vector or
// list of pointers does not delete what they point to. A list is NULL if nothing created it.
Script_sections::~Script_sections()
{
  if (this->sections_elements_ != NULL)
    for (Sections_element* e : *this->sections_elements_)
      delete e;
  delete this->sections_elements_;
  if (this->memory_regions_ != NULL)
    for (Memory_region* m : *this->memory_regions_)
      delete m;
  delete this->memory_regions_;
  if (this->phdrs_elements_ != NULL)
    for (Phdrs_element* p : *this->phdrs_elements_)
      delete p;
  delete this->phdrs_elements_;
}

// Clauses may nest, hence the depth count. The statement list is created once, so a second
// SECTIONS clause appends to the first and dot runs on from one to the other.
void
Script_sections::start_sections()
{
  ++this->sections_depth_;
  this->saw_sections_clause_ = true;
  this->in_sections_clause_ = true;
  if (this->sections_elements_ == NULL)
    this->sections_elements_ = new Sections_elements;
}

void
Script_sections::finish_sections()
{
  varn_assert(this->sections_depth_ > 0);
  --this->sections_depth_;
  // Closing an inner clause leaves the flag set: depth 2 to 1 keeps it true, and 1 to 0 clears it.
  this->in_sections_clause_ = this->sections_depth_ > 0;
}

// The statement list must exist, so start_sections has to come first. A definition enters the list
// when it opens, and an outer one therefore stands before those opened inside it.
void
Script_sections::start_output_section(
    const char* name, size_t namelen,
    const Parser_output_section_header* header)
{
  Output_section_definition* posd =
    new Output_section_definition(name, namelen, header);
  this->sections_elements_->push_back(posd);
  // Saves the enclosing definition. After opening A and then B, B receives new statements while A
  // waits on the stack until finish_output_section brings it back.
  if (this->output_section_ != NULL)
    this->outer_output_sections_.push_back(this->output_section_);
  this->output_section_ = posd;
}

void
Script_sections::finish_output_section(
    const Parser_output_section_trailer* trailer)
{
  // Each finish pairs with one start. The innermost open definition takes the trailer, and the one
  // saved last becomes current again, or none if the stack is empty.
  varn_assert(this->output_section_ != NULL);
  this->output_section_->finish(trailer);
  this->output_section_ = NULL;
  if (!this->outer_output_sections_.empty())
    {
      this->output_section_ = this->outer_output_sections_.back();
      this->outer_output_sections_.pop_back();
    }
}

void
Script_sections::add_symbol_assignment(const char* name, size_t length,
				       Expression* val, bool provide,
				       bool hidden)
{
  // An open output section receives the statement in its body; otherwise it becomes a top-level
  // one. In the second case the list must already exist, as it is not created here.
  if (this->output_section_ != NULL)
    this->output_section_->add_element(
	new Output_section_element_assignment(name, length, val, provide,
					      hidden));
  else
    this->sections_elements_->push_back(
	new Sections_element_assignment(name, length, val, provide, hidden));
}

void
Script_sections::add_dot_assignment(Expression* val)
{
  if (this->output_section_ != NULL)
    this->output_section_->add_element(
	new Output_section_element_dot_assignment(val));
  else
    {
      // An assignment to "." anywhere brings the SECTIONS machinery in.
      if (this->sections_elements_ == NULL)
	{
	  // The flag goes with the list because the symbol and section passes return early without it,
	  // and the assignment would then have no effect.
	  this->sections_elements_ = new Sections_elements;
	  this->saw_sections_clause_ = true;
	}
      this->sections_elements_->push_back(
	  new Sections_element_dot_assignment(val));
    }
}

void
Script_sections::add_assertion(Expression* check, const char* message,
			       size_t messagelen)
{
  // Uses the same split as add_symbol_assignment, and likewise needs an existing list outside an
  // output section.
  if (this->output_section_ != NULL)
    this->output_section_->add_element(
	new Output_section_element_assertion(check, message, messagelen));
  else
    this->sections_elements_->push_back(
	new Sections_element_assertion(check, message, messagelen));
}

void
Script_sections::add_fill(Expression* val)
{
  // FILL, data and input statements have no top-level form, so these three methods insist on an
  // open output section.
  varn_assert(this->output_section_ != NULL);
  this->output_section_->add_element(new Output_section_element_fill(val));
}

void
Script_sections::add_data(int size, bool is_signed, Expression* val)
{
  varn_assert(this->output_section_ != NULL);
  this->output_section_->add_element(
      new Output_section_element_data(size, is_signed, val));
}

void
Script_sections::add_input_section(const Input_section_spec* spec, bool keep)
{
  varn_assert(this->output_section_ != NULL);
  this->output_section_->add_element(
      new Output_section_element_input(spec, keep));
}

// Remembers where the relro range begins; data_segment_relro_end later walks from there.
void
Script_sections::data_segment_align()
{
  if (this->saw_data_segment_align_)
    varn_error(_("DATA_SEGMENT_ALIGN may only appear once in a linker "
		 "script"));
  varn_assert(this->sections_elements_ != NULL);
  // With no statement yet the range starts at the first statement.
  if (this->sections_elements_->empty())
    this->data_segment_align_at_start_ = true;
  else
    {
      this->data_segment_align_at_start_ = false;
      // Points at the last statement so far, not at end(), because statements added later go in
      // before end(). The iterator is kept across later push_back calls, so Sections_elements must
      // be a container that leaves iterators valid then.
      this->data_segment_align_start_ = this->sections_elements_->end();
      --this->data_segment_align_start_;
    }
  this->saw_data_segment_align_ = true;
}

// Marks what was added between the two markers. If s1 and s2 existed at the ALIGN call and s3 and
// s4 came afterwards, the walk starts after s2 and marks s3 and s4. Statements added after this
// call are not marked.
void
Script_sections::data_segment_relro_end()
{
  if (this->saw_relro_end_)
    varn_error(_("DATA_SEGMENT_RELRO_END may only appear once in a linker "
		 "script"));
  this->saw_relro_end_ = true;

  if (!this->saw_data_segment_align_)
    varn_error(_("DATA_SEGMENT_RELRO_END must follow DATA_SEGMENT_ALIGN"));
  else
    {
      Sections_elements::iterator p;
      if (this->data_segment_align_at_start_)
	p = this->sections_elements_->begin();
      else
	{
	  p = this->data_segment_align_start_;
	  ++p;
	}
      for (; p != this->sections_elements_->end(); ++p)
	(*p)->set_is_relro();
    }
}

// A repeated name is reported and the new region is still appended; lookups by name go on
// returning the earlier one.
void
Script_sections::add_memory_region(const char* name, size_t namelen,
				   unsigned int attributes, Expression* start,
				   Expression* length)
{
  if (this->memory_regions_ == NULL)
    this->memory_regions_ = new std::vector<Memory_region*>();
  else if (this->find_memory_region(name, namelen) != NULL)
    varn_error(_("region '%.*s' already defined"), static_cast<int>(namelen),
	       name);
  this->memory_regions_->push_back(
      new Memory_region(name, namelen, attributes, start, length));
}

Memory_region*
Script_sections::find_memory_region(const char* name, size_t namelen)
{
  if (this->memory_regions_ == NULL)
    return NULL;
  // The name is not assumed to be terminated, so lengths are compared before the bytes: "RAM" does
  // not match "RAM2". Comparing lengths first also keeps memcmp inside both names.
  for (Memory_region* m : *this->memory_regions_)
    if (m->name().length() == namelen
	&& memcmp(m->name().data(), name, namelen) == 0)
      return m;
  return NULL;
}

// Returns the unevaluated expression, or NULL for an unknown region, which the caller has to
// handle.
Expression*
Script_sections::find_memory_region_origin(const char* name, size_t namelen)
{
  Memory_region* mr = this->find_memory_region(name, namelen);
  return mr == NULL ? NULL : mr->start_address();
}

Expression*
Script_sections::find_memory_region_length(const char* name, size_t namelen)
{
  Memory_region* mr = this->find_memory_region(name, namelen);
  return mr == NULL ? NULL : mr->length();
}

void
Script_sections::set_memory_region(Memory_region* mr, bool set_vma)
{
  // The region goes to the last statement in the list, so this has to be called before another
  // top-level statement is added.
  varn_assert(this->sections_elements_ != NULL
	      && !this->sections_elements_->empty());
  this->sections_elements_->back()->set_memory_region(mr, set_vma);
}

void
Script_sections::add_phdr(const char* name, size_t namelen, unsigned int type,
			  bool includes_filehdr, bool includes_phdrs,
			  bool is_flags_valid, unsigned int flags,
			  Expression* load_address)
{
  if (this->phdrs_elements_ == NULL)
    this->phdrs_elements_ = new std::vector<Phdrs_element*>();
  this->phdrs_elements_->push_back(
      new Phdrs_element(name, namelen, type, includes_filehdr,
			includes_phdrs, is_flags_valid, flags, load_address));
}

// There are three outcomes. A match returns the output name and its slot; "/DISCARD/" returns
// NULL, meaning drop the section; and no match returns SECTION_NAME itself with a NULL slot, so
// the section keeps its own name. Statements are tried in script order and the first match wins.
const char*
Script_sections::output_section_name(const char* file_name,
				     const char* section_name,
				     Output_section*** output_section_slot,
				     Section_type* psection_type, bool* keep)
{
  if (this->sections_elements_ != NULL)
    for (Sections_element* e : *this->sections_elements_)
      {
	const char* ret = e->output_section_name(file_name, section_name,
						 output_section_slot,
						 psection_type, keep);
	if (ret != NULL)
	  {
	    if (strcmp(ret, "/DISCARD/") == 0)
	      {
		*output_section_slot = NULL;
		*psection_type = ST_NONE;
		return NULL;
	      }
	    return ret;
	  }
      }
  *output_section_slot = NULL;
  *psection_type = ST_NONE;
  return section_name;
}

bool
Script_sections::get_output_section_info(const char* name, uint64_t* address,
					 uint64_t* load_address,
					 uint64_t* addralign,
					 uint64_t* size) const
{
  if (!this->saw_sections_clause_ || this->sections_elements_ == NULL)
    return false;
  for (const Sections_element* e : *this->sections_elements_)
    if (e->get_output_section_info(name, address, load_address, addralign,
				   size))
      return true;
  return false;
}

void
Script_sections::add_symbols_to_table(Symbol_table* symtab)
{
  if (!this->saw_sections_clause_ || this->sections_elements_ == NULL)
    return;
  for (Sections_element* e : *this->sections_elements_)
    e->add_symbols_to_table(symtab);
}

void
Script_sections::finalize_symbols(Symbol_table* symtab, const Layout* layout)
{
  if (!this->saw_sections_clause_ || this->sections_elements_ == NULL)
    return;
  // One dot runs through the whole script, starting at 0. Each statement sees what the earlier
  // ones left, so the list must be walked in script order.
  uint64_t dot = 0;
  for (Sections_element* e : *this->sections_elements_)
    e->finalize_symbols(symtab, layout, &dot);
}

void
Script_sections::create_sections(Layout* layout)
{
  if (!this->saw_sections_clause_ || this->sections_elements_ == NULL)
    return;
  for (Sections_element* e : *this->sections_elements_)
    e->create_sections(layout);
}

void
Script_sections::print(FILE* f) const
{
  if (this->phdrs_elements_ != NULL)
    {
      fprintf(f, "PHDRS {\n");
      for (const Phdrs_element* p : *this->phdrs_elements_)
	p->print(f);
      fprintf(f, "}\n");
    }

  if (this->memory_regions_ != NULL)
    {
      fprintf(f, "MEMORY {\n");
      for (const Memory_region* m : *this->memory_regions_)
	m->print(f);
      fprintf(f, "}\n");
    }

  if (!this->saw_sections_clause_)
    return;

  fprintf(f, "SECTIONS {\n");
  if (this->sections_elements_ != NULL)
    for (const Sections_element* e : *this->sections_elements_)
      e->print(f);
  fprintf(f, "}\n");
}

} // End namespace varn.
