// script-sections.cc -- the SECTIONS, MEMORY and PHDRS statements.

#include <fnmatch.h>
#include <algorithm>
#include <cstring>
#include <limits>
#include <list>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "varn.h"
#include "layout.h"
#include "mapfile.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "script.h"
#include "script-sections.h"
#include "target.h"
#include "token.h"

namespace varn
{

// Input sections taken out of an output section while the script places
// them again.
typedef std::list<Output_section::Input_section> Script_input_sections;

// The 4 bytes of the low 32 bits of VAL, most significant first.
static std::string
fill_bytes(uint64_t val)
{
  // The order does not depend on the target's byte order: a fill of 0x90 becomes 00 00 00 90 and
  // 0x12345678 becomes 12 34 56 78. Bits above the low 32 are dropped without a message. The
  // result has four bytes even for the value 0, so a fill given as 0 is still a non-empty string,
  // which the placing code treats differently from no fill.
  std::string fill;
  fill.push_back(static_cast<char>((val >> 24) & 0xff));
  fill.push_back(static_cast<char>((val >> 16) & 0xff));
  fill.push_back(static_cast<char>((val >> 8) & 0xff));
  fill.push_back(static_cast<char>(val & 0xff));
  return fill;
}

// ALIGN must be 0 or a power of two, since the rounding works by masking. Zero means no
// constraint; without that test the mask would be 0 and the result would collapse to 0. For
// example 0x1001 with ALIGN 0x10 gives 0x1010 and ~0xf, that is 0x1010, while an address already
// on a multiple comes back unchanged.
static inline uint64_t
round_up(uint64_t address, uint64_t align)
{ return align == 0 ? address : (address + align - 1) & ~(align - 1); }

// Zero passes the test too, as 0 & anything is 0. The callers rely on that: ALIGN(0) and
// SUBALIGN(0) are accepted, and round_up then leaves the address alone.
static inline bool
is_power_of_two(uint64_t v)
{ return (v & (v - 1)) == 0; }

// A padding object of LENGTH bytes, FILL repeated or zeros, added to OS.
// The data object of a BYTE, SHORT, LONG, QUAD or SQUAD statement: its
// value is computed when the output is written.

class Output_data_expression : public Output_section_data
{
 public:
  // DOT_VALUE and DOT_SECTION are captured when the address pass reaches the statement, because
  // the expression is evaluated much later, at write time, when "." has long moved on.
  Output_data_expression(int size, bool is_signed, Expression* val,
			 const Symbol_table* symtab, const Layout* layout,
			 uint64_t dot_value, Output_section* dot_section)
    : Output_section_data(size, 0, true), is_signed_(is_signed), val_(val),
      symtab_(symtab), layout_(layout), dot_value_(dot_value),
      dot_section_(dot_section)
  { }

 protected:
  void
  do_write(Output_file* of)
  {
    const off_t off = this->offset();
    const section_size_type size = this->data_size();
    unsigned char* view = of->get_output_view(off, size);
    this->do_write_to_buffer(view);
    of->write_output_view(off, size, view);
  }

  void
  do_print_to_mapfile(Mapfile* mapfile) const
  { mapfile->print_output_data(this, _("** expression")); }

  // Evaluates the expression with the captured "." and stores the low SIZE bytes of the result in
  // target byte order. A value wider than the statement is cut without a message, so BYTE(0x1ff)
  // stores 0xff.
  void
  do_write_to_buffer(unsigned char* buf)
  {
    uint64_t val = this->val_->eval_with_dot(this->symtab_, this->layout_,
					     true, this->dot_value_,
					     this->dot_section_, NULL, NULL,
					     false);
    const section_size_type size = this->data_size();
    // Expressions are computed in 64 bits, but a 32-bit target has 32-bit values, so an 8-byte
    // item is first cut to 32 bits and then widened by its kind. With a value of -2, SQUAD stores
    // 0xfffffffffffffffe and QUAD stores 0x00000000fffffffe.
    if (size == 8 && parameters->target().get_size() == 32)
      {
	val &= 0xffffffffULL;
	if (this->is_signed_ && (val & 0x80000000ULL) != 0)
	  val |= 0xffffffff00000000ULL;
      }
    const bool big_endian = parameters->target().is_big_endian();
    for (section_size_type i = 0; i < size; ++i)
      {
	// For a 4-byte item, byte 0 takes shift 24 on a big-endian target and shift 0 on a
	// little-endian one.
	unsigned int shift = 8 * (big_endian ? size - 1 - i : i);
	buf[i] = static_cast<unsigned char>((val >> shift) & 0xff);
      }
  }

 private:
  bool is_signed_;
  Expression* val_;
  const Symbol_table* symtab_;
  const Layout* layout_;
  uint64_t dot_value_;
  Output_section* dot_section_;
};

static void
add_padding(Layout* layout, Output_section* os, const std::string& fill,
	    uint64_t dot, uint64_t length);

// INDENT, ". = " and the value, on one line.
static void
print_dot_assignment(FILE* f, const char* indent, const Expression* val)
{
  fprintf(f, "%s. = ", indent);
  val->print(f);
  fprintf(f, "\n");
}

// Default for statements that cannot live in a region; Output_section_definition overrides it.
// Script_sections::set_memory_region passes the region to the last statement of the list, so this
// is reached when that last statement is, say, an assignment.
void
Sections_element::set_memory_region(Memory_region*, bool)
{ varn_error(_("Attempt to set a memory region for a non-output section")); }

// Statements of an output-section body.

class Output_section_element
{
 public:
  Output_section_element()
  { }

  virtual ~Output_section_element()
  { }

  // Asked by Output_section_definition::create_sections when no input section was mapped to the
  // statement. A true answer forces the output section to exist, which the statements that put
  // bytes into it, or may do so, need.
  virtual bool
  needs_output_section() const
  { return false; }

  // The three steps below default to doing nothing, so a statement overrides just the phases that
  // concern it. The address pass calls set_section_addresses in script order, and finalize_symbols
  // later walks the same list and must move "." by the same amounts.
  virtual void
  add_symbols_to_table(Symbol_table*)
  { }

  virtual void
  finalize_symbols(Symbol_table*, const Layout*, uint64_t*, Output_section**)
  { }

  virtual bool
  match_name(const char*, const char*, bool*) const
  { return false; }

  // The pointers carry state from one statement of the body to the next: "." and the section it is
  // relative to, the current fill pattern, and the list of input sections not yet placed. An input
  // specification removes from that list what it takes, so the order of the calls decides who gets
  // a section. The output section may be null.
  virtual void
  set_section_addresses(Symbol_table*, Layout*, Output_section*,
			uint64_t /* subalign */, uint64_t* /* dot_value */,
			uint64_t* /* dot_alignment */,
			Output_section** /* dot_section */,
			std::string* /* fill */, Script_input_sections*)
  { }

  virtual void
  print(FILE*) const = 0;
};

// A symbol assignment inside a body. It keeps the default answer of needs_output_section, so a
// body holding nothing but symbol assignments does not bring an empty output section into being.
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

  // "." is passed by value because a symbol assignment does not move it; the value seen is the one
  // the statements before this one left behind.
  void
  finalize_symbols(Symbol_table* symtab, const Layout* layout, uint64_t* dot,
		   Output_section** dot_section)
  {
    this->assignment_.finalize_with_dot(symtab, layout, *dot, *dot_section);
  }

  // Gives the assignment a chance to take its value during the address pass, with "." as it stands
  // at this point of the body, so that address expressions evaluated further on can make use of
  // the symbol.
  void
  set_section_addresses(Symbol_table* symtab, Layout* layout,
			Output_section*, uint64_t, uint64_t* dot_value,
			uint64_t*, Output_section** dot_section,
			std::string*, Script_input_sections*)
  {
    this->assignment_.set_if_absolute(symtab, layout, true, *dot_value,
				      *dot_section);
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

class Output_section_element_dot_assignment : public Output_section_element
{
 public:
  Output_section_element_dot_assignment(Expression* val)
    : val_(val)
  { }

  // Moving "." may have to add padding bytes, and those need a section to go into. A body with
  // nothing but ". = . + 16;" therefore makes an output section of its own.
  bool
  needs_output_section() const
  { return true; }

  void
  finalize_symbols(Symbol_table* symtab, const Layout* layout, uint64_t* dot,
		   Output_section** dot_section)
  {
    *dot = this->val_->eval_with_dot(symtab, layout, true, *dot,
				     *dot_section, dot_section, NULL, true);
  }

  // Moves "." forward and fills the gap with the pattern in force at this point. With "." at 0x104
  // and ". = ALIGN(16)", the next value is 0x110 and 12 bytes of padding are added. The expression
  // may also change the section "." belongs to and raise the alignment passed on to the segments.
  void
  set_section_addresses(Symbol_table* symtab, Layout* layout,
			Output_section* output_section, uint64_t,
			uint64_t* dot_value, uint64_t* dot_alignment,
			Output_section** dot_section, std::string* fill,
			Script_input_sections*)
  {
    uint64_t next_dot = this->val_->eval_with_dot(symtab, layout, false,
						  *dot_value, *dot_section,
						  dot_section, dot_alignment,
						  true);
    if (next_dot < *dot_value)
      varn_error(_("dot may not move backward"));
    // Without an output section, as after a failed constraint, "." still moves but there is
    // nothing to pad. The strict comparison also keeps zero-length padding away from add_padding,
    // which requires a length of at least 1.
    if (next_dot > *dot_value && output_section != NULL)
      add_padding(layout, output_section, *fill, *dot_value,
		  next_dot - *dot_value);
    *dot_value = next_dot;
  }

  void
  print(FILE* f) const
  { print_dot_assignment(f, "    ", this->val_); }

 private:
  Expression* val_;
};

// The check waits for finalize_symbols, when the sections have their addresses; nothing is tested
// during the address pass itself. It is checked with "." as the preceding statements of the body
// left it.
class Output_section_element_assertion : public Output_section_element
{
 public:
  Output_section_element_assertion(Expression* check, const char* message,
				   size_t messagelen)
    : assertion_(check, message, messagelen)
  { }

  void
  finalize_symbols(Symbol_table* symtab, const Layout* layout, uint64_t* dot,
		   Output_section** dot_section)
  { this->assertion_.check_with_dot(symtab, layout, *dot, *dot_section); }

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

  // Data bytes need a home, so a body with just a BYTE or a LONG makes the output section even
  // when no input section maps to it.
  bool
  needs_output_section() const
  { return true; }

  // Must advance "." by exactly what set_section_addresses does for this statement. If the two
  // differed, a symbol assigned from "." after the data would not agree with where the data lies.
  void
  finalize_symbols(Symbol_table*, const Layout*, uint64_t* dot,
		   Output_section**)
  { *dot += this->size_; }

  void
  set_section_addresses(Symbol_table* symtab, Layout* layout,
			Output_section* os, uint64_t, uint64_t* dot_value,
			uint64_t*, Output_section** dot_section,
			std::string*, Script_input_sections*)
  {
    // A statement whose constraint failed made no section.
    if (os == NULL || !layout->script_may_add_data(os))
      {
	*dot_value += this->size_;
	// "." still moves past the bytes that were not made, so the addresses after this statement are
	// the same as with them.
	return;
      }
    // The "." handed over is the address of the item itself, taken before it is advanced: LONG(.)
    // placed at 0x2000 stores 0x2000, not 0x2004.
    Output_section_data* posd =
      new Output_data_expression(this->size_, this->is_signed_, this->val_,
				 symtab, layout, *dot_value, *dot_section);
    // Adding the object to the section and reporting it to the layout go together; add_padding
    // does the same pair for the padding it makes.
    os->add_output_section_data(posd);
    layout->new_output_section_data_from_script(posd);
    *dot_value += this->size_;
  }

  void
  print(FILE* f) const
  {
    const char* s;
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
	// Signedness shows in the printed keyword just for 8 bytes, which is also the size for which
	// do_write_to_buffer looks at it.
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

// FILL changes the pattern for the gaps that follow it in the body. It overwrites the string
// shared by the statements of the body, which starts out as the "= fill" value after the closing
// brace, so gaps already padded keep the earlier pattern.
class Output_section_element_fill : public Output_section_element
{
 public:
  Output_section_element_fill(Expression* val)
    : val_(val)
  { }

  void
  set_section_addresses(Symbol_table* symtab, Layout* layout,
			Output_section*, uint64_t, uint64_t* dot_value,
			uint64_t*, Output_section** dot_section,
			std::string* fill, Script_input_sections*)
  {
    // Set by the evaluation to the section the value is relative to, null for an absolute value. A
    // relative value draws a warning and is used all the same.
    Output_section* fill_section;
    uint64_t val = this->val_->eval_with_dot(symtab, layout, false,
					     *dot_value, *dot_section,
					     &fill_section, NULL, false);
    if (fill_section != NULL)
      varn_warning(_("fill value is not absolute"));
    *fill = fill_bytes(val);
  }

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

// Decides between fnmatch and a plain string comparison. A backslash alone does not count, so a
// name with a backslash and none of the three characters is compared literally.
static inline bool
is_wildcard_string(const std::string& s)
{ return s.find_first_of("?*[") != std::string::npos; }

// Whether the wildcard S is plain ASCII text followed by one "*": it
// then matches exactly the names that start with that text.
static bool
is_prefix_wildcard(const std::string& s)
{
  // Lets match_section_name replace fnmatch by strncmp, which matters as the test runs per section
  // and pattern. ".text.*" qualifies with the prefix ".text.", "*" qualifies with an empty prefix
  // that fits any name, and ".t*xt*" does not qualify.
  if (s.empty() || s.back() != '*')
    return false;
  for (size_t i = 0; i + 1 < s.size(); ++i)
    {
      const unsigned char c = s[i];
      // A byte of 0x80 or above is left to fnmatch, whose reading of it depends on the locale. The
      // strchr call also finds the terminating null of its set, so a null byte inside the name is
      // turned down as well.
      if (c >= 0x80 || strchr("?*[]\\", c) != NULL)
	return false;
    }
  return true;
}

class Output_section_element_input : public Output_section_element
{
 public:
  Output_section_element_input(const Input_section_spec* spec, bool keep);

  // Replays the end position stored by set_section_addresses instead of placing the sections
  // again, so the address pass must have run first. Before that the stored values are 0 and null.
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
  set_section_addresses(Symbol_table*, Layout*, Output_section*,
			uint64_t subalign, uint64_t* dot_value,
			uint64_t* dot_alignment, Output_section** dot_section,
			std::string* fill, Script_input_sections*);

  void
  print(FILE* f) const;

 private:
  struct Input_section_pattern
  {
    // Keeps the text as written, including the final "*" of a prefix pattern. match_section_name
    // therefore compares one character less than its size, and print can show it unchanged.
    std::string pattern;
    bool pattern_is_wildcard;
    bool pattern_is_prefix;
    Sort_wildcard sort;
  };

  // With flags 0, fnmatch lets "*" run across a slash, so "*crt1.o" matches "/usr/lib/crt1.o" as
  // well as "crt1.o".
  static bool
  match(const char* name, const std::string& pattern, bool is_wildcard)
  {
    return (is_wildcard
	    ? fnmatch(pattern.c_str(), name, 0) == 0
	    : pattern == name);
  }

  static bool
  match_section_name(const char* name, const Input_section_pattern& p)
  {
    // For ".data.*" this compares the first 6 characters: ".data.rel" matches, ".data" does not,
    // because its terminating null differs from the second dot.
    if (p.pattern_is_prefix)
      return strncmp(name, p.pattern.c_str(), p.pattern.size() - 1) == 0;
    return match(name, p.pattern, p.pattern_is_wildcard);
  }

  bool
  match_file_name(const char* file_name) const;

  std::string filename_pattern_;
  bool filename_is_wildcard_;
  Sort_wildcard filename_sort_;
  std::vector<std::pair<std::string, bool> > filename_exclusions_;
  std::vector<Input_section_pattern> input_section_patterns_;
  bool keep_;
  // The position after the last section placed by this specification, kept for finalize_symbols.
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
  // The wildcard tests are done once here and stored with the strings, as matching happens per
  // input section. The strings are copied out of SPEC, so this object does not point into the
  // parser's data.
  this->filename_is_wildcard_ = is_wildcard_string(this->filename_pattern_);

  if (spec->input_sections.exclude != NULL)
    for (const std::string& name : *spec->input_sections.exclude)
      this->filename_exclusions_.push_back(
	  std::make_pair(name, is_wildcard_string(name)));

  if (spec->input_sections.sections != NULL)
    for (const Wildcard_section& ws : *spec->input_sections.sections)
      {
	Input_section_pattern p;
	p.pattern.assign(ws.name.value, ws.name.length);
	p.pattern_is_wildcard = is_wildcard_string(p.pattern);
	p.pattern_is_prefix = is_prefix_wildcard(p.pattern);
	p.sort = ws.sort;
	this->input_section_patterns_.push_back(p);
      }
}

// Tells whether the file part of the specification admits FILE_NAME. A null name stands for a
// section that comes from no file: it fits just the pattern "*", stored as an empty string, and
// the exclusions are not consulted for it.
bool
Output_section_element_input::match_file_name(const char* file_name) const
{
  if (!this->filename_pattern_.empty())
    {
      if (file_name == NULL)
	return false;
      if (!match(file_name, this->filename_pattern_,
		 this->filename_is_wildcard_))
	return false;
    }
  else if (file_name == NULL)
    return true;

  // An exclusion wins over the file pattern, so one match here is enough to turn the file away.
  for (const auto& ex : this->filename_exclusions_)
    if (match(file_name, ex.first, ex.second))
      return false;
  return true;
}

// Used while input sections are mapped to output sections. KEEP is written as soon as the file
// name fits, even when the section name then does not, so the caller may rely on it just after a
// true result.
bool
Output_section_element_input::match_name(const char* file_name,
					 const char* section_name,
					 bool* keep) const
{
  if (!this->match_file_name(file_name))
    return false;
  *keep = this->keep_;
  // A specification without a section list takes the sections of the file whatever their names
  // are.
  if (this->input_section_patterns_.empty())
    return true;
  for (const Input_section_pattern& p : this->input_section_patterns_)
    if (match_section_name(section_name, p))
      return true;
  return false;
}

// One input section while an input specification places it.

class Input_section_info
{
 public:
  // Holds its own copy of the section, because the list node it came from is erased as soon as a
  // specification claims it. The size and alignment start as 0 and 1 until describe_input_section
  // fills them in.
  explicit Input_section_info(const Output_section::Input_section& is)
    : input_section_(is), section_name_(), file_name_(), size_(0),
      addralign_(1)
  { }

  const Output_section::Input_section&
  input_section() const
  { return this->input_section_; }

  Output_section::Input_section&
  input_section()
  { return this->input_section_; }

  const std::string&
  section_name() const
  { return this->section_name_; }

  void
  set_section_name(const std::string& name)
  { this->section_name_ = name; }

  const std::string&
  file_name() const
  { return this->file_name_; }

  void
  set_file_name(const std::string& name)
  { this->file_name_ = name; }

  uint64_t
  size() const
  { return this->size_; }

  void
  set_size(uint64_t size)
  { this->size_ = size; }

  uint64_t
  addralign() const
  { return this->addralign_; }

  void
  set_addralign(uint64_t addralign)
  { this->addralign_ = addralign; }

 private:
  Output_section::Input_section input_section_;
  std::string section_name_;
  std::string file_name_;
  uint64_t size_;
  uint64_t addralign_;
};

// The sort orders of an input specification.

class Input_section_sorter
{
 public:
  Input_section_sorter(Sort_wildcard filename_sort,
		       Sort_wildcard section_sort)
    : filename_sort_(filename_sort), section_sort_(section_sort)
  { }

  // Compares by the section order of the pattern first and by file name last, so the file order
  // just breaks ties. The file name sort of a specification is shared by its patterns, while the
  // section sort belongs to one pattern.
  bool
  operator()(const Input_section_info& a, const Input_section_info& b) const
  {
    // For the order by alignment and then name, names count just when the alignments are equal.
    // Comparing them unconditionally here would let the name decide before the alignment test
    // below is reached.
    if (this->section_sort_ == SORT_WILDCARD_BY_NAME
	|| this->section_sort_ == SORT_WILDCARD_BY_NAME_BY_ALIGNMENT
	|| (this->section_sort_ == SORT_WILDCARD_BY_ALIGNMENT_BY_NAME
	    && a.addralign() == b.addralign()))
      {
	int c = a.section_name().compare(b.section_name());
	if (c != 0)
	  return c < 0;
      }
    if (this->section_sort_ == SORT_WILDCARD_BY_ALIGNMENT
	|| this->section_sort_ == SORT_WILDCARD_BY_NAME_BY_ALIGNMENT
	|| this->section_sort_ == SORT_WILDCARD_BY_ALIGNMENT_BY_NAME)
      {
	if (a.addralign() != b.addralign())
	  return a.addralign() < b.addralign();
      }
    if (this->filename_sort_ == SORT_WILDCARD_BY_NAME)
      {
	int c = a.file_name().compare(b.file_name());
	if (c != 0)
	  return c < 0;
      }
    // Sections equal under the requested orders compare as equivalent, and the stable sort of the
    // caller then leaves them in their input order.
    return false;
  }

 private:
  Sort_wildcard filename_sort_;
  Sort_wildcard section_sort_;
};

// Reads the name, size and alignment of IS from its object.
static Input_section_info
describe_input_section(const Output_section::Input_section& is)
{
  // Gathers what matching, sorting and placing need in one go, so that the object is locked once
  // per section and not again for each comparison of the sort.
  Input_section_info isi(is);
  Relobj* relobj = is.relobj();
  unsigned int shndx = is.shndx();
  // The pass runs on the main line: the lock is held for a stand-in task.
  const Task* task = reinterpret_cast<const Task*>(-1);
  Task_lock_obj<Object> tl(task, relobj);
  isi.set_section_name(relobj->section_name(shndx));
  isi.set_file_name(relobj->name());
  if (is.is_relaxed_input_section())
    {
      // A relaxed section has been rewritten by the linker, so its size and alignment come from
      // the replacement object; those in the input file are out of date.
      isi.set_size(is.relaxed_input_section()->current_data_size());
      isi.set_addralign(is.relaxed_input_section()->addralign());
    }
  else
    {
      // The size the section takes in the output: a compressed one's
      // contents inflated.
      isi.set_size(is.is_input_section() ? is.data_size()
		   : relobj->section_size(shndx));
      isi.set_addralign(relobj->section_addralign(shndx));
    }
  return isi;
}

// Works in two steps. First it walks the sections still unplaced and moves those that match into
// bins, one per section pattern. Then it places the bins in pattern order, sorting a bin if asked,
// rounding "." up to each section's alignment and handing the section back to the output section.
// What does not match stays in the list for the statements that follow.
void
Output_section_element_input::set_section_addresses(
    Symbol_table*, Layout* layout, Output_section* output_section,
    uint64_t subalign, uint64_t* dot_value, uint64_t*,
    Output_section** dot_section, std::string* fill,
    Script_input_sections* input_sections)
{
  // A specification without section patterns still needs one bin to collect the sections of its
  // files.
  const size_t bin_count = std::max<size_t>(
      1, this->input_section_patterns_.size());
  std::vector<std::vector<Input_section_info> > bins(bin_count);

  Script_input_sections::iterator p = input_sections->begin();
  while (p != input_sections->end())
    {
      Input_section_info isi = describe_input_section(*p);
      // The file test here uses the object's name. It need not agree with the test made when the
      // section was mapped, which is why unplaced sections can remain after the whole body has
      // run.
      if (!this->match_file_name(isi.file_name().c_str()))
	{
	  ++p;
	  continue;
	}
      size_t bin = bin_count;
      if (this->input_section_patterns_.empty())
	bin = 0;
      else
	for (size_t i = 0; i < this->input_section_patterns_.size(); ++i)
	  {
	    const Input_section_pattern& pat(this->input_section_patterns_[i]);
	    if (match_section_name(isi.section_name().c_str(), pat))
	      {
		// The first pattern that fits wins, and the bins are placed one after the other. For
		// "*(.text .text.*)" this puts the .text sections of the files before the first .text.foo;
		// a section fitting two patterns is placed once, with the earlier one.
		bin = i;
		break;
	      }
	  }
      if (bin == bin_count)
	{
	  ++p;
	  continue;
	}
      bins[bin].push_back(isi);
      // Erasing is what keeps a later specification from placing the section a second time; the
      // call returns the next element, so the walk goes on from there.
      p = input_sections->erase(p);
    }

  uint64_t dot = *dot_value;
  for (size_t i = 0; i < bin_count; ++i)
    {
      std::vector<Input_section_info>& bin(bins[i]);
      Sort_wildcard section_sort = (this->input_section_patterns_.empty()
				    ? SORT_WILDCARD_NONE
				    : this->input_section_patterns_[i].sort);
      // Without a sort order the bin keeps the order in which the sections stood in the output
      // section, and the sort is skipped.
      if (section_sort != SORT_WILDCARD_NONE
	  || this->filename_sort_ != SORT_WILDCARD_NONE)
	std::stable_sort(bin.begin(), bin.end(),
			 Input_section_sorter(this->filename_sort_,
					      section_sort));

      for (Input_section_info& isi : bin)
	{
	  Output_section::Input_section& is(isi.input_section());
	  uint64_t this_subalign = isi.addralign();
	  if (!is.is_input_section())
	    {
	      // A data object may not know its size before it is finalized, so size and alignment are
	      // read again here and replace what describe_input_section reported.
	      is.finalize_data_size();
	      this_subalign = is.addralign();
	      isi.set_size(is.data_size());
	    }
	  // SUBALIGN can raise an alignment but not lower it. With SUBALIGN(16), a section aligned to
	  // 4 is placed at 16 and one aligned to 32 stays at 32.
	  bool raised = subalign > this_subalign;
	  if (raised)
	    this_subalign = subalign;

	  // If "." is 0x1003 and the alignment 8, the section goes to 0x1008 and the gap is 5 bytes.
	  // With a fill pattern the gap is added as padding of its own; without one it is left to the
	  // alignment of the section that follows.
	  uint64_t address = round_up(dot, this_subalign);
	  // A raised alignment of a data object is kept by explicit
	  // padding; an input section carries its new alignment.
	  if (address > dot
	      && (!fill->empty() || (raised && !is.is_input_section())))
	    add_padding(layout, output_section, *fill, dot, address - dot);

	  // The raised alignment has to travel with the section, since the output section works out
	  // its own offsets from what it is given. Passing the original entry would let those offsets
	  // drift from the addresses counted here.
	  if (raised && is.is_input_section())
	    output_section->add_script_input_section(
		Output_section::Input_section(is.relobj(), is.shndx(),
					      isi.size(), this_subalign));
	  else
	    output_section->add_script_input_section(is);
	  dot = address + isi.size();
	}
    }

  // A zero-initialized TLS section takes no room in the address space, so "." returns to where the
  // specification began and the next section may start at the same address.
  if (output_section == NULL
      || (output_section->flags() & elfcpp::SHF_TLS) == 0
      || output_section->type() != elfcpp::SHT_NOBITS)
    *dot_value = dot;

  // Stored after the TLS decision above, so finalize_symbols sees the same "." as the statements
  // after this one in the address pass.
  this->final_dot_value_ = *dot_value;
  this->final_dot_section_ = *dot_section;
}

// Writes the specification back in script syntax, for people to read; the wrappers opened here
// must be closed in the same count.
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

	  // The combined sort orders open two parentheses and the single ones open one; the number is
	  // kept so that the loop after the pattern can close them.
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

  // Outside an output section there is no section for "." to be relative to, hence the null; the
  // assignment itself leaves "." as it is.
  void
  finalize_symbols(Symbol_table* symtab, const Layout* layout, uint64_t* dot)
  { this->assignment_.finalize_with_dot(symtab, layout, *dot, NULL); }

  // The same step as for an assignment inside a body, but with "." taken as an absolute address,
  // for lack of a section around it.
  void
  set_section_addresses(Symbol_table* symtab, Layout* layout,
			uint64_t* dot_value, uint64_t*, uint64_t*)
  {
    this->assignment_.set_if_absolute(symtab, layout, true, *dot_value,
				      NULL);
  }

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

  void
  finalize_symbols(Symbol_table* symtab, const Layout* layout, uint64_t* dot)
  {
    *dot = this->val_->eval_with_dot(symtab, layout, true, *dot, NULL, NULL,
				     NULL, false);
  }

  // Sets "." for the statements that follow and pulls the load address along, which ends a
  // difference between run and load address carried over from earlier sections. Unlike the
  // assignment inside a body, it neither pads nor refuses a value below the current one.
  void
  set_section_addresses(Symbol_table* symtab, Layout* layout,
			uint64_t* dot_value, uint64_t* dot_alignment,
			uint64_t* load_address)
  {
    *dot_value = this->val_->eval_with_dot(symtab, layout, false,
					   *dot_value, NULL, NULL,
					   dot_alignment, false);
    *load_address = *dot_value;
  }

  void
  print(FILE* f) const
  { print_dot_assignment(f, "  ", this->val_); }

 private:
  Expression* val_;
};

// Checked once, in finalize_symbols, and without a value for ".", in contrast to the assertion
// inside an output-section body.
class Sections_element_assertion : public Sections_element
{
 public:
  Sections_element_assertion(Expression* check, const char* message,
			     size_t messagelen)
    : assertion_(check, message, messagelen)
  { }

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
  // closing brace and arrive through finish, so they stay null until then.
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

  // The body statements belong to this object, which receives them through add_element; the output
  // section and the expressions are not freed here.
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

  // Marks the statement, not the section, which may not exist while the script is being parsed.
  // set_section_addresses passes the mark on to the output section.
  void
  set_is_relro()
  { this->is_relro_ = true; }

  // NOLOAD is the one type that changes how the output section is made. The other types are kept
  // for print and behave as if no type had been given.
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

  // Offers an input section to the body statements in order; the first that accepts decides. SLOT
  // receives the address of output_section_, so that the caller can store the section it makes
  // directly in this statement. The returned name points into name_ and lives as long as this
  // object does.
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

  Output_section**
  output_section_slot(const char* name)
  { return this->name_ == name ? &this->output_section_ : NULL; }

  // The region keeps the list of its statements; find_memory_region looks there. SET_VMA tells
  // whether the region supplies the run addresses or the load addresses.
  void
  set_memory_region(Memory_region* mr, bool set_vma)
  { mr->add_section(this, set_vma); }

  void
  orphan_section_init(Orphan_section_placement*,
		      Script_sections::Sections_elements::iterator);

  void
  set_section_addresses(Symbol_table*, Layout*, uint64_t* dot_value,
			uint64_t* dot_alignment, uint64_t* load_address);

  Section_constraint
  check_constraint(Output_section_definition** failed);

  bool
  alternate_constraint(Output_section_definition*, Section_constraint);

  Output_section*
  allocate_to_segment(String_list_ptr* phdrs_list, bool* is_orphan);

  bool
  has_address_expression() const
  { return this->address_ != NULL; }

  uint64_t
  evaluated_address() const
  { return this->evaluated_address_; }

  uint64_t
  evaluated_load_address() const
  { return this->evaluated_load_address_; }

  void
  print(FILE*) const;

 private:
  // Used by print to turn the parsed type back into its keyword.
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
  Expression* address_;
  Expression* load_address_;
  Expression* align_;
  Expression* subalign_;
  Section_constraint constraint_;
  Expression* fill_;
  String_list_ptr phdrs_;
  std::vector<Output_section_element*> elements_;
  // Null while no input section maps to the statement and no body element needs a section. It can
  // also move to a twin statement in alternate_constraint, so code after the constraint check must
  // allow for null.
  Output_section* output_section_;
  // The three evaluated values are stored by the address pass even when there is no output
  // section, so that questions about the address of an empty statement still have an answer. They
  // are also the base from which a later section derives its load address.
  uint64_t evaluated_address_;
  uint64_t evaluated_load_address_;
  uint64_t evaluated_addralign_;
  bool is_relro_;
  Script_section_type script_section_type_;
};

// Layout services of the SECTIONS model; each is one call of the named
// neighbour interface.
namespace script_hooks
{

// Layout::make_output_section_for_script.
static Output_section*
make_output_section_for_script(Layout* layout, const char* name,
			       Script_sections::Section_type type)
{ return layout->make_output_section_for_script(name, type); }

} // End namespace script_hooks.

void
Output_section_definition::create_sections(Layout* layout)
{
  // The section already exists if an input section was mapped here, as the mapping stores it
  // through the slot.
  if (this->output_section_ != NULL)
    return;
  // One element that needs a section is enough, hence the return inside the loop. A body of input
  // specifications that matched nothing leaves output_section_ null, and the statement then puts
  // out nothing.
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

// Runs after the address pass and walks the body again with final symbol values. "." starts from
// the real address when there is a section; otherwise the address is worked out again from the
// expressions of the statement.
void
Output_section_definition::finalize_symbols(Symbol_table* symtab,
					    const Layout* layout,
					    uint64_t* dot_value)
{
  if (this->output_section_ != NULL)
    *dot_value = this->output_section_->address();
  else
    {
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
	  // An alignment of 0 must be skipped: the subtraction would wrap and the mask become 0,
	  // sending the address to 0.
	  if (align != 0)
	    address = (address + align - 1) & ~(align - 1);
	}
      *dot_value = address;
    }

  // The elements share this variable, so an assignment to "." that changes the section affects the
  // symbols after it and not those before it.
  Output_section* dot_section = this->output_section_;
  for (Output_section_element* e : this->elements_)
    e->finalize_symbols(symtab, layout, dot_value, &dot_section);
}

// Returns false when the name differs, so that the caller can go on to the next statement. The
// size is what the section holds at the moment of the call, which during the address pass may be
// less than it ends up with.
bool
Output_section_definition::get_output_section_info(const char* name,
						   uint64_t* address,
						   uint64_t* load_address,
						   uint64_t* addralign,
						   uint64_t* size) const
{
  if (this->name_ != name)
    return false;
  if (this->output_section_ != NULL)
    {
      *address = this->output_section_->address();
      // Without a load address of its own a section is loaded where it runs, so the run address is
      // the answer.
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

// Prints the parts in the order the script grammar has them: the header with address, type, AT,
// ALIGN and SUBALIGN, then the body, then the fill and the program header names.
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

static void
destroy_orphan_placement(Orphan_section_placement*);

// Memory regions and PHDRS entries.

void
Memory_region::print(FILE* f) const
{
  fprintf(f, "  %s", this->name_.c_str());

  unsigned int attrs = this->attributes_;
  if (attrs != 0)
    {
      fprintf(f, " (");
      // Position i of the string names bit i of the attributes, so a value of 0x5 prints as "xr".
      // The order must stay in step with the values of the attribute bits.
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
  // The segment type is printed as a number, so types without a known keyword come out as well.
  fprintf(f, "  %s 0x%x", this->name_.c_str(), this->type_);
  if (this->includes_filehdr_)
    fprintf(f, " FILEHDR");
  if (this->includes_phdrs_)
    fprintf(f, " PHDRS");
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
    phdrs_elements_(NULL), orphan_section_placement_(NULL), orphans_(),
    data_segment_align_start_(),
    data_segment_align_at_start_(false), saw_data_segment_align_(false),
    saw_relro_end_(false), saw_segment_start_expression_(false),
    address_pass_segment_count_(0), dot_region_(NULL), load_region_(NULL)
{ }

// Frees the statements, regions and program header entries together with the containers that hold
// them. output_section_ and outer_output_sections_ point into the statement list and must not be
// deleted separately.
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
  // Goes through a helper because the class is still incomplete at this point; its definition and
  // the delete itself stand further down.
  destroy_orphan_placement(this->orphan_section_placement_);
}

// May be called more than once: further SECTIONS clauses add to the same statement list, and the
// depth count copes with a clause opened inside another.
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
  this->in_sections_clause_ = this->sections_depth_ > 0;
}

void
Script_sections::start_output_section(
    const char* name, size_t namelen,
    const Parser_output_section_header* header)
{
  Output_section_definition* posd =
    new Output_section_definition(name, namelen, header);
  // The statement enters the list when it is opened, so the list follows the order of the opening
  // braces. The list owns it from here on.
  this->sections_elements_->push_back(posd);
  // If one statement is opened while another is still being parsed, the outer one is put aside and
  // finish_output_section restores it. Body elements added in between go to the inner one.
  if (this->output_section_ != NULL)
    this->outer_output_sections_.push_back(this->output_section_);
  this->output_section_ = posd;
}

void
Script_sections::finish_output_section(
    const Parser_output_section_trailer* trailer)
{
  varn_assert(this->output_section_ != NULL);
  this->output_section_->finish(trailer);
  this->output_section_ = NULL;
  if (!this->outer_output_sections_.empty())
    {
      this->output_section_ = this->outer_output_sections_.back();
      this->outer_output_sections_.pop_back();
    }
}

// output_section_ decides where a parsed statement goes: into the open body when one is being
// parsed, else into the top-level list, which must then exist. The dot assignment and the
// assertion follow the same split.
void
Script_sections::add_symbol_assignment(const char* name, size_t length,
				       Expression* val, bool provide,
				       bool hidden)
{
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
  // FILL, data and input specifications have a meaning just inside a body, so these three
  // functions insist on an open output section and do not fall back to the top-level list.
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

// Remembers where the read-only-after-relocation range starts. data_segment_relro_end later marks
// the statements from there on, so the two calls must come in this order.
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
      // Stores the last statement present and not end(), because end() would still lie behind
      // statements added later and the range would be empty. This needs iterators that stay valid
      // while the list grows.
      this->data_segment_align_start_ = this->sections_elements_->end();
      --this->data_segment_align_start_;
    }
  this->saw_data_segment_align_ = true;
}

// Marks the statements between the remembered start and the current end of the list. Statements
// parsed after this call stay unmarked, as the loop runs once over what is there now.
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
	  // The remembered statement was already in the list when DATA_SEGMENT_ALIGN was seen, so it
	  // lies before the range and is stepped over.
	  p = this->data_segment_align_start_;
	  ++p;
	}
      for (; p != this->sections_elements_->end(); ++p)
	(*p)->set_is_relro();
    }
}

// A name used twice is reported, yet the region is still added; lookups by name return the first
// one.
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
  // NAME comes with a length and need not end in a null byte, so lengths are compared first and
  // the bytes with memcmp.
  for (Memory_region* m : *this->memory_regions_)
    if (m->name().length() == namelen
	&& memcmp(m->name().data(), name, namelen) == 0)
      return m;
  return NULL;
}

Expression*
Script_sections::find_memory_region_origin(const char* name, size_t namelen)
{
  // Null tells the caller that no region has this name; the expression that is returned still
  // belongs to the region.
  Memory_region* mr = this->find_memory_region(name, namelen);
  return mr == NULL ? NULL : mr->start_address();
}

Expression*
Script_sections::find_memory_region_length(const char* name, size_t namelen)
{
  Memory_region* mr = this->find_memory_region(name, namelen);
  return mr == NULL ? NULL : mr->length();
}

// Applies to the statement added last, so the parser must call it before it adds another one.
void
Script_sections::set_memory_region(Memory_region* mr, bool set_vma)
{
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

// Maps an input section to an output section name by asking the statements in script order; the
// first match wins. Three outcomes are possible: a name with a slot to store the section in, null
// for a section to be thrown away, or SECTION_NAME itself with a null slot when no statement wants
// it, which makes it an orphan.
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
	    // The name /DISCARD/ is a request to drop the input section. The slot is cleared, since
	    // the statement that matched must not get an output section.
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

// Finds the slot by output section name alone, without looking at the input specifications; the
// first statement with that name answers.
Output_section**
Script_sections::output_section_slot(const char* name)
{
  if (!this->saw_sections_clause_ || this->sections_elements_ == NULL)
    return NULL;
  for (Sections_element* e : *this->sections_elements_)
    if (Output_section** slot = e->output_section_slot(name))
      return slot;
  return NULL;
}

// Asks the statements in turn and stops at the first with this name. On a false result the output
// parameters are left untouched.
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

// Needs the addresses set by the address pass. "." starts at 0 and runs through the whole list, so
// a statement sees the value left by the ones before it.
void
Script_sections::finalize_symbols(Symbol_table* symtab, const Layout* layout)
{
  if (!this->saw_sections_clause_ || this->sections_elements_ == NULL)
    return;
  uint64_t dot = 0;
  for (Sections_element* e : *this->sections_elements_)
    e->finalize_symbols(symtab, layout, &dot);
}

// Gives statements that received no input sections the chance to make their output section if the
// body needs one; this has to happen before the addresses are assigned.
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


// ---- Address assignment.

// Whether ALIGN, a power of two, can align an address of the output
// other than 0: at most half its address space.
static bool
alignment_fits_output(uint64_t align)
{
  // Goes up to 0x80000000 for a 32-bit output; 0x100000000 would be refused, as nothing but
  // address 0 is a multiple of it there.
  const int size = parameters->target().get_size();
  return align <= (size == 32 ? 0x80000000ULL : 0x8000000000000000ULL);
}

// Adds LENGTH bytes of FILL (zeros when empty) at DOT in OS. A gap
// that runs past the output's addresses or file offsets is refused.
static void
add_padding(Layout* layout, Output_section* os, const std::string& fill,
	    uint64_t dot, uint64_t length)
{
  // On a 64-bit target the file offset is the tighter limit, so the largest off_t is used in place
  // of the largest address.
  const uint64_t last = (parameters->target().get_size() == 32
			 ? 0xffffffffULL
			 : static_cast<uint64_t>(
			     std::numeric_limits<off_t>::max()));
  // Written with subtractions so that no sum can wrap. On a 32-bit target with DOT at 0xfffffff0,
  // 16 bytes pass because 15 is not above 15, and 17 bytes are refused. LENGTH must be at least 1,
  // or the subtraction would wrap and the gap be refused.
  if (dot > last || length - 1 > last - dot)
    {
      varn_error(_("output section %s: a gap of %#llx bytes at %#llx "
		   "is more than the output can hold"),
		 os->name(), static_cast<unsigned long long>(length),
		 static_cast<unsigned long long>(dot));
      return;
    }
  if (!layout->script_may_add_data(os))
    return;
  Output_section_data* posd;
  // An empty string means that no pattern was given and calls for zeros; a pattern is repeated
  // over the length of the gap.
  if (fill.empty())
    posd = new Output_data_zero_fill(length, 0);
  else
    posd = new Output_data_fill_pattern(fill, length);
  os->add_output_section_data(posd);
  layout->new_output_section_data_from_script(posd);
}

// Places one output section. The steps build on each other: find the start address, align it,
// derive the load address, take the input sections out and let the body put them back, then charge
// the memory regions and hand "." and the load address to the next statement. The evaluated values
// are recorded on the way even if there is no output section.
void
Output_section_definition::set_section_addresses(Symbol_table* symtab,
						 Layout* layout,
						 uint64_t* dot_value,
						 uint64_t* dot_alignment,
						 uint64_t* load_address)
{
  Script_sections* ss = layout->script_options()->script_sections();
  Output_section* os = this->output_section_;
  const char* name = this->name_.c_str();
  // Kept because a NOLOAD section gives both positions back at the end.
  const uint64_t old_dot_value = *dot_value;
  const uint64_t old_load_address = *load_address;
  Memory_region* vma_region = NULL;
  Memory_region* lma_region = NULL;

  // Must come before the contents are taken out below, as the body statements then see the
  // sections in their sorted order.
  if (os != NULL && os->input_section_order_specified())
    os->sort_attached_input_sections();

  uint64_t address;
  uint64_t start;
  // The sources of the start address in falling priority: a start given on the command line, the
  // address expression of the statement, the next free address of a region, and last the running
  // ".". A region is looked up just when the first two are absent, so a section with an address of
  // its own takes no room in a region through its run address.
  if (os != NULL && parameters->options().section_start(name, &start))
    address = start;
  else if (this->address_ != NULL)
    address = this->address_->eval_with_dot(symtab, layout, true,
					    *dot_value, NULL, NULL,
					    dot_alignment, false);
  else
    {
      vma_region = ss->find_memory_region(this, true, NULL);
      if (vma_region != NULL)
	address = vma_region->get_current_address(layout);
      else
	address = *dot_value;
    }

  // The alignment starts as what the contents need. An ALIGN expression that passes the checks
  // replaces it, even by a smaller value, and is stored in the section as well so that both agree.
  uint64_t align = os != NULL ? os->addralign() : 0;
  if (this->align_ != NULL)
    {
      Output_section* align_section;
      uint64_t value = this->align_->eval_with_dot(symtab, layout, true,
						   *dot_value, NULL,
						   &align_section, NULL,
						   false);
      if (align_section != NULL)
	varn_warning(_("alignment of section %s is not absolute"), name);
      // Mask rounding with another value would place the section wrongly.
      if (!is_power_of_two(value))
	varn_error(_("alignment of section %s is not a power of two"), name);
      else if (!alignment_fits_output(value))
	varn_error(_("alignment of section %s is larger than the output's "
		     "address space"), name);
      else
	{
	  align = value;
	  if (os != NULL)
	    os->set_addralign(align);
	}
    }

  address = round_up(address, align);
  // Kept as the base for measuring the section's length later on. From here "." is at the aligned
  // start, and the load address, SUBALIGN and fill expressions are evaluated with that value.
  const uint64_t start_address = address;
  *dot_value = address;
  if (os != NULL
      && ((os->flags() & elfcpp::SHF_ALLOC) != 0 || os->is_noload()))
    {
      // A new section without SHF_ALLOC starts at a final address 0.
      if (os->is_noload() && os->is_address_valid()
	  && (os->flags() & elfcpp::SHF_ALLOC) == 0)
	os->reset_address_and_file_offset();
      os->set_address(address);
    }
  // Recorded here, before the load address is worked out, since finding the load address of a
  // later section may refer back to them.
  this->evaluated_address_ = address;
  this->evaluated_addralign_ = align;

  // An AT expression decides first. Without one the load region is asked, and without a region the
  // section is loaded where it runs.
  uint64_t laddr;
  if (this->load_address_ != NULL)
    {
      laddr = this->load_address_->eval_with_dot(symtab, layout, true,
						 *dot_value, os, NULL, NULL,
						 false);
      if (os != NULL)
	os->set_load_address(laddr);
    }
  else
    {
      Output_section_definition* previous = NULL;
      Memory_region* mr = ss->find_memory_region(this, false, &previous);
      if (mr == NULL)
	laddr = address;
      else
	{
	  // No previous section means that the statement is assigned to the region for loading, or
	  // that the region has not yet had a section: the load address is the region's next free
	  // address, and the section will be charged to it.
	  if (previous == NULL)
	    {
	      laddr = mr->get_current_address(layout);
	      lma_region = mr;
	    }
	  else if (this->address_ == NULL && previous != this)
	    laddr = address + (previous->evaluated_load_address_
			       - previous->evaluated_address_);
	  else
	    laddr = address;
	  if (os != NULL)
	    os->set_load_address(laddr);
	}
    }
  this->evaluated_load_address_ = laddr;

  // Zero means no SUBALIGN, and so does a value that fails the checks; the input specifications
  // then keep the alignment of their sections.
  uint64_t subalign = 0;
  if (this->subalign_ != NULL)
    {
      Output_section* subalign_section;
      uint64_t value = this->subalign_->eval_with_dot(symtab, layout, true,
						      *dot_value, NULL,
						      &subalign_section,
						      NULL, false);
      if (subalign_section != NULL)
	varn_warning(_("subalign of section %s is not absolute"), name);
      if (!is_power_of_two(value))
	varn_error(_("subalign of section %s is not a power of two"), name);
      else if (!alignment_fits_output(value))
	varn_error(_("subalign of section %s is larger than the output's "
		     "address space"), name);
      else
	subalign = value;
    }

  std::string fill;
  if (this->fill_ != NULL)
    {
      Output_section* fill_section;
      uint64_t value = this->fill_->eval_with_dot(symtab, layout, true,
						  *dot_value, NULL,
						  &fill_section, NULL, false);
      if (fill_section != NULL)
	varn_warning(_("fill of section %s is not absolute"), name);
      fill = fill_bytes(value);
    }

  // From here the script decides the order of the contents. The input sections come out into this
  // list, and "." moves past what the call reports as staying in the section.
  Script_input_sections input_sections;
  if (os != NULL)
    *dot_value += os->get_input_sections(address, fill, &input_sections);

  // "." counts as relative to the output section at the start of the body; an assignment in the
  // body may change that for the elements after it.
  Output_section* dot_section = os;
  for (Output_section_element* e : this->elements_)
    e->set_section_addresses(symtab, layout, os, subalign, dot_value,
			     dot_alignment, &dot_section, &fill,
			     &input_sections);

  // Sections no specification takes here again (they were mapped by an
  // element whose file test differs) follow in their old order.
  for (Output_section::Input_section& is : input_sections)
    {
      // The list is filled just when there is an output section, so os cannot be null in this
      // loop.
      uint64_t a = round_up(*dot_value, is.addralign());
      os->add_script_input_section(is);
      is.finalize_data_size();
      *dot_value = a + is.data_size();
    }

  if (vma_region != NULL)
    {
      // Measured from the region's next free address and not from the section's start, so the gap
      // lost to alignment is charged too. With the region at 0x1004, a start aligned to 0x1010 and
      // 0x20 bytes of contents, "." ends at 0x1030 and the region is charged 0x2c.
      uint64_t size = *dot_value - vma_region->get_current_address(layout);
      vma_region->increment_offset(this->name_, size, layout);
    }
  // One region serving both run and load addresses is charged once. A separate load region is
  // charged the length from the aligned start, without the gap that arose in the run region.
  if (lma_region != NULL && lma_region != vma_region)
    lma_region->increment_offset(this->name_, *dot_value - start_address,
				 layout);
  // Remembers the regions for an orphan placed right after this section, which then takes its room
  // from them too. Null values are stored as well and end the effect of earlier sections.
  ss->set_dot_regions(vma_region, lma_region);

  if (os != NULL)
    {
      // Tells the next statement where loading continues: after the contents at the load address
      // given by AT, at the load region's next free address, or else at ".".
      if (this->load_address_ != NULL)
	*load_address = os->load_address() + (*dot_value - start_address);
      else if (lma_region != NULL)
	*load_address = lma_region->get_current_address(layout);
      else
	*load_address = *dot_value;

      // The flag is set both ways, as the output section may carry an earlier state that does not
      // fit the statement.
      if (this->is_relro_)
	os->set_is_relro();
      else
	os->clear_is_relro();

      // A NOLOAD section takes no room in the address sequence.
      if (os->is_noload())
	{
	  *dot_value = old_dot_value;
	  *load_address = old_load_address;
	}
    }
  else
    *load_address = *dot_value;
}

// Tests ONLY_IF_RO and ONLY_IF_RW against the flags of the section that was really built. On
// failure it returns the constraint that failed and stores this statement in FAILED; the caller
// then looks for the twin statement. A statement without an output section cannot fail.
Section_constraint
Output_section_definition::check_constraint(
    Output_section_definition** failed)
{
  Output_section* os = this->output_section_;
  switch (this->constraint_)
    {
    case CONSTRAINT_NONE:
      return CONSTRAINT_NONE;
    case CONSTRAINT_ONLY_IF_RO:
      if (os != NULL && (os->flags() & elfcpp::SHF_WRITE) != 0)
	{
	  *failed = this;
	  return CONSTRAINT_ONLY_IF_RO;
	}
      return CONSTRAINT_NONE;
    case CONSTRAINT_ONLY_IF_RW:
      if (os != NULL && (os->flags() & elfcpp::SHF_WRITE) == 0)
	{
	  *failed = this;
	  return CONSTRAINT_ONLY_IF_RW;
	}
      return CONSTRAINT_NONE;
    case CONSTRAINT_SPECIAL:
      if (os != NULL)
	varn_error(_("SPECIAL constraints are not implemented"));
      return CONSTRAINT_NONE;
    default:
      varn_unreachable();
    }
}

bool
Output_section_definition::alternate_constraint(
    Output_section_definition* posd, Section_constraint constraint)
{
  if (this->name_ != posd->name_)
    return false;
  switch (constraint)
    {
    case CONSTRAINT_ONLY_IF_RO:
      if (this->constraint_ != CONSTRAINT_ONLY_IF_RW)
	return false;
      break;
    case CONSTRAINT_ONLY_IF_RW:
      if (this->constraint_ != CONSTRAINT_ONLY_IF_RO)
	return false;
      break;
    default:
      varn_unreachable();
    }

  if (this->output_section_ != NULL)
    varn_error(_("mismatched definition for constrained sections"));

  // The section must belong to one statement at a time: leaving it in the failed one would place
  // it twice. The failed statement goes on without an output section.
  this->output_section_ = posd->output_section_;
  posd->output_section_ = NULL;
  if (this->is_relro_)
    this->output_section_->set_is_relro();
  else
    this->output_section_->clear_is_relro();
  return true;
}

// The program header names are handed over even if the statement has no section to offer. The
// caller keeps them from one statement to the next, so a ":name" on an empty statement still
// applies to the sections after it.
Output_section*
Output_section_definition::allocate_to_segment(String_list_ptr* phdrs_list,
					       bool* is_orphan)
{
  if (this->phdrs_ != NULL)
    *phdrs_list = this->phdrs_;
  if (this->output_section_ == NULL
      || (this->output_section_->flags() & elfcpp::SHF_ALLOC) == 0)
    return NULL;
  *is_orphan = false;
  return this->output_section_;
}

// ---- Orphans.

class Orphan_section_placement
{
 public:
  typedef Script_sections::Sections_elements::iterator Elements_iterator;

  enum Place_index
  {
    // The kinds of place an orphan can go to. The values index places_, and PLACE_MAX serves both
    // as the size of the array and as the mark for no place.
    PLACE_TEXT,
    PLACE_RODATA,
    PLACE_DATA,
    PLACE_TLS,
    PLACE_TLS_BSS,
    PLACE_BSS,
    PLACE_REL,
    PLACE_INTERP,
    PLACE_NONALLOC,
    PLACE_LAST,
    PLACE_MAX
  };

  Orphan_section_placement();

  void
  output_section_init(const std::string& name, Output_section* os,
		      Elements_iterator location);

  void
  last_init(Elements_iterator location);

  bool
  find_place(Output_section* os, Elements_iterator** pwhere);

  Elements_iterator
  last_place() const
  {
    varn_assert(this->places_[PLACE_LAST].have_location);
    return this->places_[PLACE_LAST].location;
  }

 private:
  struct Place
  {
    // The name of the output section that defines the place, or null if the place is found by type
    // or flags, or set directly.
    const char* name;
    bool have_location;
    Elements_iterator location;
  };

  void
  initialize_place(Place_index index, const char* name)
  {
    this->places_[index].name = name;
    this->places_[index].have_location = false;
  }

  Place places_[PLACE_MAX];
  // True until the first statement has been seen. It protects the step back to the previous
  // statement, which does not exist for the first one.
  bool first_init_;
};

static void
destroy_orphan_placement(Orphan_section_placement* p)
{ delete p; }

Orphan_section_placement::Orphan_section_placement()
  : first_init_(true)
{
  // The places with a name are recognized by the script's own sections; the others are found by
  // section type, derived from another place, or set by last_init.
  this->initialize_place(PLACE_TEXT, ".text");
  this->initialize_place(PLACE_RODATA, ".rodata");
  this->initialize_place(PLACE_DATA, ".data");
  this->initialize_place(PLACE_TLS, NULL);
  this->initialize_place(PLACE_TLS_BSS, NULL);
  this->initialize_place(PLACE_BSS, ".bss");
  this->initialize_place(PLACE_REL, NULL);
  this->initialize_place(PLACE_INTERP, ".interp");
  this->initialize_place(PLACE_NONALLOC, NULL);
  this->initialize_place(PLACE_LAST, NULL);
}

static bool
is_debug_like_name(const char* name)
{
  // These are prefixes, so .debug_info, .line and .stabstr all count as debugging sections.
  return (is_prefix_of(".debug", name)
	  || is_prefix_of(".zdebug", name)
	  || is_prefix_of(".gnu.linkonce.wi.", name)
	  || is_prefix_of(".line", name)
	  || is_prefix_of(".stab", name));
}

// Called for the statements in script order to learn where each kind of section stands. The first
// statement with a known name fixes its place, and repeats are ignored. Relocation and
// non-allocated places are recognized by type or name below.
void
Orphan_section_placement::output_section_init(const std::string& name,
					      Output_section* os,
					      Elements_iterator location)
{
  bool first_init = this->first_init_;
  this->first_init_ = false;

  for (int i = 0; i < PLACE_MAX; ++i)
    if (this->places_[i].name != NULL && this->places_[i].name == name)
      {
	if (this->places_[i].have_location)
	  return;
	this->places_[i].location = location;
	this->places_[i].have_location = true;
	// A debugging or comment section ahead of .bss does not mark the end of the allocated
	// sections, so the place found from it is dropped and looked for again behind .bss.
	if (i == PLACE_BSS)
	  this->places_[PLACE_NONALLOC].have_location = false;
	return;
      }

  if (!this->places_[PLACE_REL].have_location
      && os != NULL
      && (os->type() == elfcpp::SHT_REL || os->type() == elfcpp::SHT_RELA)
      && (os->flags() & elfcpp::SHF_ALLOC) != 0)
    {
      this->places_[PLACE_REL].location = location;
      this->places_[PLACE_REL].have_location = true;
    }

  if (!this->places_[PLACE_NONALLOC].have_location
      && (name == ".comment" || is_debug_like_name(name.c_str()))
      && !first_init)
    {
      // The place is the statement before the first comment or debugging section. As orphans are
      // inserted after their place, they end up between the allocated sections and the debugging
      // ones.
      Elements_iterator previous = location;
      --previous;
      this->places_[PLACE_NONALLOC].location = previous;
      this->places_[PLACE_NONALLOC].have_location = true;
    }
}

void
Orphan_section_placement::last_init(Elements_iterator location)
{
  this->places_[PLACE_LAST].location = location;
  this->places_[PLACE_LAST].have_location = true;
}

// Sorts the section into a kind and points PWHERE at the location stored for it. On false the
// location is not set yet, but the place is already marked as known, so the caller must store a
// valid iterator through PWHERE at once. place_orphan does this in both cases.
bool
Orphan_section_placement::find_place(Output_section* os,
				     Elements_iterator** pwhere)
{
  const elfcpp::Elf_Xword flags = os->flags();
  const elfcpp::Elf_Word type = os->type();
  Place_index index;
  // The order of the tests matters. A .bss section is writable too, so NOBITS is tested before
  // SHF_WRITE; a TLS section is usually writable as well and has to be caught before both. What
  // passes through the whole chain is read-only data.
  if ((flags & elfcpp::SHF_ALLOC) == 0 && is_debug_like_name(os->name()))
    index = PLACE_LAST;
  else if ((flags & elfcpp::SHF_ALLOC) == 0)
    index = PLACE_NONALLOC;
  else if (type == elfcpp::SHT_NOTE)
    index = PLACE_INTERP;
  else if ((flags & elfcpp::SHF_TLS) != 0 && type == elfcpp::SHT_NOBITS)
    index = PLACE_TLS_BSS;
  else if ((flags & elfcpp::SHF_TLS) != 0)
    index = PLACE_TLS;
  else if (type == elfcpp::SHT_NOBITS)
    index = PLACE_BSS;
  else if ((flags & elfcpp::SHF_WRITE) != 0)
    index = PLACE_DATA;
  else if (type == elfcpp::SHT_REL || type == elfcpp::SHT_RELA)
    index = PLACE_REL;
  else if ((flags & elfcpp::SHF_EXECINSTR) != 0)
    index = PLACE_TEXT;
  else
    index = PLACE_RODATA;

  Place* place = &this->places_[index];
  if (!place->have_location)
    {
      // A kind the script does not mention borrows the place of a related kind: read-only data,
      // relocations and notes go after .text, TLS data and .bss after .data, and zero-initialized
      // TLS after TLS data if there is some. Text, data and non-allocated sections have no
      // substitute.
      Place_index follow = PLACE_MAX;
      switch (index)
	{
	case PLACE_RODATA:
	case PLACE_REL:
	case PLACE_INTERP:
	  follow = PLACE_TEXT;
	  break;
	case PLACE_TLS:
	case PLACE_BSS:
	  follow = PLACE_DATA;
	  break;
	case PLACE_TLS_BSS:
	  follow = (this->places_[PLACE_TLS].have_location
		    ? PLACE_TLS : PLACE_DATA);
	  break;
	default:
	  break;
	}
      if (follow != PLACE_MAX && this->places_[follow].have_location)
	{
	  // The location is copied, so from now on the two kinds keep separate positions: inserting an
	  // orphan of one moves just its own.
	  place->location = this->places_[follow].location;
	  place->have_location = true;
	}
    }

  *pwhere = &place->location;
  bool ret = place->have_location;
  place->have_location = true;
  return ret;
}

// The statement that stands for an orphan output section.

class Orphan_output_section : public Sections_element
{
 public:
  Orphan_output_section(Output_section* os)
    : os_(os)
  { }

  bool
  is_relro() const
  { return this->os_->is_relro(); }

  void
  finalize_symbols(Symbol_table*, const Layout*, uint64_t* dot_value);

  void
  set_section_addresses(Symbol_table*, Layout*, uint64_t* dot_value,
			uint64_t*, uint64_t* load_address);

  // Leaves the list of program header names as it is, so an orphan uses the names of the section
  // before it. The orphan flag tells the caller to put it into load segments alone.
  Output_section*
  allocate_to_segment(String_list_ptr*, bool* is_orphan)
  {
    if ((this->os_->flags() & elfcpp::SHF_ALLOC) == 0)
      return NULL;
    *is_orphan = true;
    return this->os_;
  }

  Output_section*
  get_output_section() const
  { return this->os_; }

  void
  print(FILE* f) const
  {
    fprintf(f, "  marker for orphaned output section %s\n",
	    this->os_->name());
  }

 private:
  Output_section* os_;
};

// "." passes the orphan as in the address pass, so that a statement
// after it sees its end.
void
Orphan_output_section::finalize_symbols(Symbol_table*, const Layout*,
					uint64_t* dot_value)
{
  const Output_section* os = this->os_;
  // In a relocatable link sections have address 0, which matches what the address pass leaves in
  // ".".
  if (parameters->options().relocatable())
    *dot_value = 0;
  else if ((os->flags() & elfcpp::SHF_ALLOC) != 0
	   && os->is_address_valid()
	   && ((os->flags() & elfcpp::SHF_TLS) == 0
	       || os->type() != elfcpp::SHT_NOBITS))
    *dot_value = os->address() + os->current_data_size();
}

// Places an orphan as a statement without expressions would be placed: align ".", give the section
// its address, lay out its input sections one after the other in their present order, then move
// "." and the load address and charge the memory regions.
void
Orphan_output_section::set_section_addresses(Symbol_table*, Layout* layout,
					     uint64_t* dot_value, uint64_t*,
					     uint64_t* load_address)
{
  Output_section* os = this->os_;
  // A section that takes no memory has address 0 and leaves "." alone.
  const bool alloc = (os->flags() & elfcpp::SHF_ALLOC) != 0;
  uint64_t address = alloc ? round_up(*dot_value, os->addralign()) : 0;
  if (os->input_section_order_specified())
    os->sort_attached_input_sections();

  // The two positions differ when earlier sections are loaded away from where they run. The orphan
  // then continues in the load image as well and gets a load address of its own.
  bool have_load_address = *load_address != *dot_value;
  uint64_t laddr = *load_address;
  const bool relocatable = parameters->options().relocatable();
  if (relocatable)
    {
      address = 0;
      laddr = 0;
      have_load_address = false;
    }

  if (alloc)
    {
      os->set_address(address);
      if (have_load_address)
	os->set_load_address(round_up(laddr, os->addralign()));
    }
  // The incremental records are sized once the symbol tables are done,
  // as in a link without a script.
  else if (os->type() >= elfcpp::SHT_GNU_INCREMENTAL_INPUTS
	   && os->type() <= elfcpp::SHT_GNU_INCREMENTAL_GOT_PLT)
    return;

  Script_input_sections input_sections;
  // Taking the sections out and adding them back goes with counting their sizes and alignment
  // gaps; ADDRESS ends as the end of the section.
  address += os->get_input_sections(address, "", &input_sections);
  for (Output_section::Input_section& is : input_sections)
    {
      if (!is.is_input_section())
	is.finalize_data_size();
      address = round_up(address, is.addralign());
      os->add_script_input_section(is);
      address += is.data_size();
    }

  if (relocatable)
    {
      *dot_value = 0;
      *load_address = 0;
      return;
    }
  if (!alloc)
    return;
  if ((os->flags() & elfcpp::SHF_TLS) == 0
      || os->type() != elfcpp::SHT_NOBITS)
    {
      // The positions before this section, to tell below whether it continues directly from where
      // a region stood.
      const uint64_t entry_dot = *dot_value;
      const uint64_t entry_load = *load_address;
      if (!have_load_address)
	*load_address = address;
      else
	{
	  *load_address += address - *dot_value;
	  // The load image ends where its own rounding put it.
	  *load_address = std::max(*load_address,
				   os->load_address() + (address
							 - os->address()));
	}
      *dot_value = address;

      // An orphan that continues a region's sections takes room in it
      // as a statement would: in the region "." came from and in the
      // one the load address came from.
      Script_sections* ss = layout->script_options()->script_sections();
      // The region is charged just if its next free address is the "." this orphan started from.
      // If "." has been moved elsewhere since, the orphan lies outside the sequence of that
      // region.
      Memory_region* vma_region = ss->dot_region();
      if (vma_region != NULL
	  && vma_region->get_current_address(layout) == entry_dot)
	vma_region->increment_offset(os->name(), address - entry_dot,
				     layout);
      else
	vma_region = NULL;
      // vma_region is null here if it was not charged, so a region serving both purposes can still
      // be charged for its load address, but not twice for the same orphan.
      Memory_region* lma_region = ss->load_region();
      if (lma_region != NULL && lma_region != vma_region
	  && lma_region->get_current_address(layout) == entry_load)
	lma_region->increment_offset(os->name(), *load_address - entry_load,
				     layout);
    }
}

void
Output_section_definition::orphan_section_init(
    Orphan_section_placement* osp,
    Script_sections::Sections_elements::iterator p)
{ osp->output_section_init(this->name_, this->output_section_, p); }

// Gives an output section that no statement names a statement of its own, next to the script's
// sections of the same kind. After that the passes treat it like any other element of the list.
void
Script_sections::place_orphan(Output_section* os)
{
  if (this->sections_elements_ == NULL)
    this->sections_elements_ = new Sections_elements;

  // A section that was placed before is ignored, so the layout may offer the same one again in a
  // later pass.
  if (!this->orphans_.insert(os).second)
    return;
  Orphan_output_section* orphan = new Orphan_output_section(os);

  // Without a statement of the script there is nothing to place by:
  // orphans keep the layout's order. Every orphan placed so far has a
  // statement of its own in the list.
  const bool only_orphans
    = this->sections_elements_->size() + 1 == this->orphans_.size();
  if (only_orphans)
    {
      this->sections_elements_->push_back(orphan);
      return;
    }

  Orphan_section_placement* osp = this->orphan_section_placement_;
  if (osp == NULL)
    {
      // Built at the first orphan that meets a script statement, because the whole script has to
      // be parsed by then. The table holds iterators into the list and relies on them staying
      // valid across the insertions below.
      osp = new Orphan_section_placement();
      this->orphan_section_placement_ = osp;
      Sections_elements::iterator p = this->sections_elements_->begin();
      for (; p != this->sections_elements_->end(); ++p)
	(*p)->orphan_section_init(osp, p);
      // The list cannot be empty here: an empty one would have been caught by the test for orphans
      // alone, so stepping back from end() is valid.
      Sections_elements::iterator last = this->sections_elements_->end();
      --last;
      osp->last_init(last);
    }

  Sections_elements::iterator* where;
  if (osp->find_place(os, &where))
    {
      // The orphan takes over the relro state of the statement it follows, so it does not cut a
      // read-only-after-relocation range in two.
      if ((**where)->is_relro())
	os->set_is_relro();
      else
	os->clear_is_relro();
      // Inserts after the place and then moves the place to the new statement. The next orphan of
      // this kind goes behind it, so orphans of a kind keep the order in which they arrive.
      Sections_elements::iterator after = *where;
      ++after;
      *where = this->sections_elements_->insert(after, orphan);
    }
  else
    {
      // No place is known for this kind. The orphan goes in front of the script's last statement,
      // and the position is stored as the place for further orphans of its kind, which find_place
      // counts on.
      os->clear_is_relro();
      Sections_elements::iterator before = osp->last_place();
      // A section that takes no memory goes after everything the
      // script places: after its last statement, or before the orphans
      // already placed there.
      if ((os->flags() & elfcpp::SHF_ALLOC) == 0
	  && dynamic_cast<Orphan_output_section*>(*before) == NULL)
	++before;
      *where = this->sections_elements_->insert(before, orphan);
    }
}

// ---- Memory regions.

uint64_t
Memory_region::get_current_address(const Layout* layout) const
{
  // The origin plus what has been used so far. The origin is evaluated without a symbol table.
  return (this->start_->eval(NULL, layout, false)
	  + this->current_offset_);
}

void
Memory_region::increment_offset(const std::string& section_name,
				uint64_t size, const Layout* layout)
{
  // Filling a region to its last byte is allowed: with a length of 0x100, an offset of 0x100
  // passes and 0x101 is an error. The offset stays increased after the error, so later sections in
  // the region are reported too.
  this->current_offset_ += size;
  if (this->current_offset_ > this->length_->eval(NULL, layout, false))
    varn_error(_("section %s overflows end of region %s"),
	       section_name.c_str(), this->name_.c_str());
}

bool
Memory_region::attributes_compatible(uint64_t flags, unsigned int type) const
{
  // Decides whether a region takes a section that names none. A region without attributes takes no
  // such section, and the tested attributes must all fit: with "wx" the section has to be both
  // writable and executable.
  unsigned int attrs = this->attributes_;
  if (attrs == 0)
    return false;
  if ((attrs & MEM_EXECUTABLE) != 0 && (flags & elfcpp::SHF_EXECINSTR) == 0)
    return false;
  if ((attrs & MEM_WRITEABLE) != 0 && (flags & elfcpp::SHF_WRITE) == 0)
    return false;
  if ((attrs & MEM_ALLOCATABLE) != 0 && (flags & elfcpp::SHF_ALLOC) == 0)
    return false;
  if ((attrs & MEM_INITIALIZED) != 0 && type == elfcpp::SHT_NOBITS)
    return false;
  return true;
}

// True if the script assigned the statement to this region by name, for run addresses if VMA is
// set and for load addresses otherwise.
bool
Memory_region::contains_section(const Output_section_definition* sec,
				bool vma) const
{
  const std::vector<Output_section_definition*>& v(vma
						   ? this->vma_sections_
						   : this->lma_sections_);
  return std::find(v.begin(), v.end(), sec) != v.end();
}

// A region named by the statement wins, wherever it stands in the MEMORY list; otherwise the first
// one with fitting attributes is returned. In the second case PREVIOUS receives the last section
// assigned to that region by name, or null; in the first case it stays null. The caller derives
// the load address from this.
Memory_region*
Script_sections::find_memory_region(Output_section_definition* section,
				    bool find_vma_region,
				    Output_section_definition** previous)
{
  if (previous != NULL)
    *previous = NULL;
  if (this->memory_regions_ == NULL || section->name() == "/DISCARD/")
    return NULL;

  Output_section* os = section->get_output_section();
  Memory_region* first_match = NULL;
  for (Memory_region* mr : *this->memory_regions_)
    {
      if (mr->contains_section(section, find_vma_region))
	{
	  // Remembered so that a later section which lands here by its attributes can keep the same
	  // distance between run and load address.
	  mr->set_last_section(section);
	  return mr;
	}
      if (first_match == NULL
	  && (os == NULL || mr->attributes_compatible(os->flags(),
						      os->type())))
	first_match = mr;
    }

  // PREVIOUS may still come out null here, when no section has been assigned to the region by name
  // so far.
  if (first_match != NULL && previous != NULL)
    *previous = first_match->last_section();
  return first_match;
}

bool
Script_sections::block_in_region(Symbol_table*, Layout* layout,
				 uint64_t start, uint64_t length) const
{
  if (this->memory_regions_ == NULL)
    return false;
  // The block must fit into one region as a whole; two adjacent regions that cover it together do
  // not count.
  for (const Memory_region* mr : *this->memory_regions_)
    {
      uint64_t origin = mr->start_address()->eval(NULL, layout, false);
      uint64_t len = mr->length()->eval(NULL, layout, false);
      if (origin <= start && start + length <= origin + len)
	return true;
    }
  return false;
}

// Called after the sections have their addresses, so the AT expression of a program header may
// refer to them.
void
Phdrs_element::eval_load_address(Symbol_table* symtab, Layout* layout)
{
  if (this->load_address_ != NULL)
    this->load_address_value_ = this->load_address_->eval(symtab, layout,
							  true);
}

// ---- The address pass.

Output_segment*
Script_sections::set_section_addresses(Symbol_table* symtab, Layout* layout)
{
  if (!this->saw_sections_clause_)
    return NULL;
  if (this->sections_elements_ == NULL)
    this->sections_elements_ = new Sections_elements;

  // Symbols valued after the pass see the headers' size it used, not
  // one that counts its segments twice.
  this->address_pass_segment_count_ = 0;
  // Taken before the pass creates segments of its own and stored at the end, after create_segments
  // has run.
  const size_t segment_count = layout->expected_segment_count();

  // A pass places sections as the first did: regions restart empty.
  this->set_dot_regions(NULL, NULL);
  if (this->memory_regions_ != NULL)
    for (Memory_region* mr : *this->memory_regions_)
      mr->reset_offset();

  // ONLY_IF_RO and ONLY_IF_RW.
  for (Sections_element* e : *this->sections_elements_)
    {
      // This has to be settled before addresses are given out, as it moves output sections from
      // one statement to another.
      Output_section_definition* failed = NULL;
      Section_constraint failed_constraint = e->check_constraint(&failed);
      if (failed_constraint == CONSTRAINT_NONE)
	continue;
      bool found = false;
      for (Sections_element* alt : *this->sections_elements_)
	if (alt != e && alt->alternate_constraint(failed, failed_constraint))
	  {
	    found = true;
	    break;
	  }
      if (!found)
	varn_error(_("no matching section constraint"));
    }

  // The first TLS section takes the largest TLS alignment.
  Output_section* first_tls = NULL;
  // The TLS segment begins at the first TLS section, so that section must satisfy the strictest
  // alignment among them. With .tdata aligned to 8 and .tbss to 64, .tdata is raised to 64.
  uint64_t tls_align = 0;
  for (Sections_element* e : *this->sections_elements_)
    {
      Output_section* os = e->get_output_section();
      if (os != NULL && (os->flags() & elfcpp::SHF_TLS) != 0)
	{
	  if (first_tls == NULL)
	    first_tls = os;
	  tls_align = std::max(tls_align, os->addralign());
	}
    }
  if (first_tls != NULL)
    first_tls->set_addralign(tls_align);

  // DOT_VALUE is the run address and LOAD_ADDRESS the position in the load image. DOT_ALIGNMENT is
  // collected from the address expressions and becomes the minimum alignment of the load segments.
  uint64_t dot_value = 0;
  uint64_t dot_alignment = 0;
  uint64_t load_address = 0;

  const General_options& options(parameters->options());
  // The start options for text, data and bss are applied here just if the script does not handle
  // segment starts itself through its own expressions.
  const bool use_t_options = (!this->saw_segment_start_expression_
			      && (options.user_set_Ttext()
				  || options.user_set_Tdata()
				  || options.user_set_Tbss()));
  for (Sections_element* e : *this->sections_elements_)
    {
      Output_section* os = e->get_output_section();
      if (use_t_options && os != NULL
	  && (os->flags() & elfcpp::SHF_ALLOC) != 0)
	{
	  uint64_t new_dot_value = dot_value;
	  if (options.user_set_Ttext() && strcmp(os->name(), ".text") == 0)
	    new_dot_value = options.Ttext();
	  else if (options.user_set_Tdata()
		   && strcmp(os->name(), ".data") == 0)
	    new_dot_value = options.Tdata();
	  else if (options.user_set_Tbss() && strcmp(os->name(), ".bss") == 0)
	    new_dot_value = options.Tbss();
	  if (new_dot_value < dot_value)
	    varn_error(_("dot may not move backward"));
	  else if (new_dot_value != dot_value)
	    {
	      // The section starts a new stretch at the requested address, and a difference from the
	      // load address that was carried along ends there.
	      dot_value = new_dot_value;
	      load_address = new_dot_value;
	    }
	}
      e->set_section_addresses(symtab, layout, &dot_value, &dot_alignment,
			       &load_address);
    }

  if (this->phdrs_elements_ != NULL)
    for (Phdrs_element* p : *this->phdrs_elements_)
      p->eval_load_address(symtab, layout);

  Output_segment* load_seg = this->create_segments(layout, dot_alignment);
  this->address_pass_segment_count_ = segment_count;
  return load_seg;
}

// ---- Segments.

// The order of output sections for segment creation.

class Sort_output_sections
{
 public:
  // Where each output section first appears in the statement list.
  typedef std::unordered_map<const Output_section*, size_t> Script_order;

  Sort_output_sections(const Script_order* order)
    : order_(order)
  { }

  static void
  make_script_order(const Script_sections::Sections_elements* elements,
		    Script_order* order);

  bool
  operator()(const Output_section* os1, const Output_section* os2) const;

 private:
  int
  script_compare(const Output_section* os1, const Output_section* os2) const;

  const Script_order* order_;
};

void
Sort_output_sections::make_script_order(
    const Script_sections::Sections_elements* elements, Script_order* order)
{
  if (elements == NULL)
    return;
  // The index counts statements without a section too; just the relative order matters. emplace
  // keeps the first entry, so a section seen twice keeps its earlier position.
  size_t index = 0;
  for (const Sections_element* e : *elements)
    {
      const Output_section* os = e->get_output_section();
      if (os != NULL)
	order->emplace(os, index);
      ++index;
    }
}

// Whichever of the two sections the list reaches first comes first.
int
Sort_output_sections::script_compare(const Output_section* os1,
				     const Output_section* os2) const
{
  // A section that no statement refers to sorts behind those that have one, and two such sections
  // are equal here and go on to the next criterion.
  Script_order::const_iterator p1 = this->order_->find(os1);
  Script_order::const_iterator p2 = this->order_->find(os2);
  if (p1 == this->order_->end())
    return p2 == this->order_->end() ? 0 : 1;
  if (p2 == this->order_->end() || p1->second < p2->second)
    return -1;
  return 1;
}

// Orders by load address, then run address, then position in the script. Load addresses come first
// because the segments follow the load image. The remaining tests settle ties, mainly among empty
// sections and those that take no address room.
bool
Sort_output_sections::operator()(const Output_section* os1,
				 const Output_section* os2) const
{
  if (os1 == os2)
    return false;
  // A statement that failed left its section without an address.
  const uint64_t vma1 = os1->is_address_valid() ? os1->address() : 0;
  const uint64_t vma2 = os2->is_address_valid() ? os2->address() : 0;
  uint64_t lma1 = os1->has_load_address() ? os1->load_address() : vma1;
  uint64_t lma2 = os2->has_load_address() ? os2->load_address() : vma2;
  if (lma1 != lma2)
    return lma1 < lma2;
  if (vma1 != vma2)
    return vma1 < vma2;

  int c = this->script_compare(os1, os2);
  if (c != 0)
    return c < 0;

  // File contents come before zero-initialized memory, since a load segment has its file bytes at
  // the front and its zeroed part at the end.
  bool nobits1 = os1->type() == elfcpp::SHT_NOBITS;
  bool nobits2 = os2->type() == elfcpp::SHT_NOBITS;
  if (nobits1 != nobits2)
    return !nobits1;
  // Keeps TLS sections next to each other: plain data, TLS data, zero-initialized TLS, plain bss.
  // This is why the direction of the test flips for NOBITS sections.
  bool tls1 = (os1->flags() & elfcpp::SHF_TLS) != 0;
  bool tls2 = (os2->flags() & elfcpp::SHF_TLS) != 0;
  if (tls1 != tls2)
    return nobits1 ? tls1 : !tls1;

  // A strict weak order to the end: NOLOAD sections last, then names as
  // byte strings.
  if (os1->is_noload() != os2->is_noload())
    return !os1->is_noload();
  return strcmp(os1->name(), os2->name()) < 0;
}

// The ELF header takes 52 or 64 bytes and a program header 32 or 56. A 64-bit layout with 3
// segments needs 64 + 3 * 56 = 232 bytes. The segments counted are those that exist at the time of
// the call, so it has to come after they have been created.
size_t
Script_sections::total_header_size(Layout* layout) const
{
  size_t segment_count = layout->segment_list().size();
  if (parameters->target().get_size() == 32)
    return 52 + 32 * segment_count;
  return 64 + 56 * segment_count;
}

// The distance from LMA down to the page start that leaves room for the headers. With 4 KiB pages
// and 0xe8 bytes of headers, an LMA of 0x4000e8 gives 0xe8 and 0x401000 gives 0x1000. If LMA is
// smaller than the headers, the subtraction wraps and the result exceeds LMA, which the callers
// check.
uint64_t
Script_sections::header_size_adjustment(uint64_t lma,
					size_t sizeof_headers) const
{
  const uint64_t abi_pagesize = parameters->target().abi_pagesize();
  uint64_t hdr_lma = lma - sizeof_headers;
  hdr_lma &= ~(abi_pagesize - 1);
  return lma - hdr_lma;
}

// A section of SECTIONS that takes memory (its addresses or its load
// addresses) in the SIZE bytes at VMA and LMA, or null.
static const Output_section*
section_under_headers(const Layout::Section_list& sections, uint64_t vma,
		      uint64_t lma, uint64_t size)
{
  for (const Output_section* os : sections)
    {
      const uint64_t os_size = os->current_data_size();
      // These sections occupy no memory where they stand, so they cannot be covered by the
      // headers.
      if (os_size == 0
	  || ((os->flags() & elfcpp::SHF_TLS) != 0
	      && os->type() == elfcpp::SHT_NOBITS))
	continue;
      const uint64_t os_vma = os->address();
      const uint64_t os_lma = (os->has_load_address()
			       ? os->load_address() : os_vma);
      // Both ranges are half open: a section that starts exactly where the headers end does not
      // collide. Run and load addresses are tested separately, as either may clash alone.
      if ((os_vma < vma + size && vma < os_vma + os_size)
	  || (os_lma < lma + size && lma < os_lma + os_size))
	return os;
    }
  return NULL;
}

// A bss section whose load address sorts it before the section whose
// file bytes end below it on its first page goes right after that
// section, so that it can join that section's segment.
static void
bss_after_bytes_of_its_page(std::vector<Output_section*>* sections,
			    uint64_t pagesize)
{
  const uint64_t mask = ~(pagesize - 1);
  for (size_t i = 0; i < sections->size(); ++i)
    {
      Output_section* bss = (*sections)[i];
      if (bss->type() != elfcpp::SHT_NOBITS
	  || (bss->flags() & elfcpp::SHF_TLS) != 0
	  || bss->current_data_size() == 0 || !bss->is_address_valid())
	continue;
      const uint64_t vma = bss->address();
      // The section of file bytes that ends closest below it.
      size_t host = sections->size();
      uint64_t host_end = 0;
      for (size_t j = 0; j < sections->size(); ++j)
	{
	  const Output_section* os = (*sections)[j];
	  if (os->type() == elfcpp::SHT_NOBITS || !os->is_address_valid()
	      || os->current_data_size() == 0)
	    continue;
	  const uint64_t end = os->address() + os->current_data_size();
	  if (os->address() <= vma && end <= vma && end > host_end)
	    {
	      host = j;
	      host_end = end;
	    }
	}
      // Nothing is moved if no host was found, if the bss already follows it, or if the page of
      // the bss holds none of the host's bytes. With 4 KiB pages, a host ending at 0x2008 reaches
      // a bss at 0x2010, while one ending at 0x2000 does not.
      if (host == sections->size() || host < i
	  || (vma & mask) >= ((host_end + pagesize - 1) & mask))
	continue;
      // Erasing at i shifts the host from index host to host - 1, so inserting at host puts the
      // bss directly behind it.
      sections->erase(sections->begin() + i);
      sections->insert(sections->begin() + host, bss);
      // Another section now stands at index i and has to be looked at. At i = 0 the index wraps,
      // and the increment of the loop brings it back to 0.
      --i;
    }
}

// Builds segments from the placed sections when the script has no PHDRS clause. It walks the
// sections in load order, starts a new PT_LOAD where one segment cannot hold both neighbours, and
// then tries to bring the file and program headers into memory. Returns the segment with the
// headers, or null if they are not loaded.
Output_segment*
Script_sections::create_segments(Layout* layout, uint64_t dot_alignment)
{
  varn_assert(this->saw_sections_clause_);
  const General_options& options(parameters->options());
  if (options.relocatable())
    return NULL;
  if (this->saw_phdrs_clause())
    return this->create_segments_from_phdrs_clause(layout, dot_alignment);

  Layout::Section_list sections;
  layout->get_allocated_sections(&sections);
  Sort_output_sections::Script_order order;
  Sort_output_sections::make_script_order(this->sections_elements_, &order);
  std::stable_sort(sections.begin(), sections.end(),
		   Sort_output_sections(&order));

  // The note and TLS segments are made before the load segments, and before the move of bss
  // sections below, which would disturb the plain address order.
  this->create_note_and_tls_segments(layout, &sections);

  const uint64_t abi_pagesize = parameters->target().abi_pagesize();
  if (abi_pagesize != 0)
    bss_after_bytes_of_its_page(&sections, abi_pagesize);
  Output_segment* first_seg = NULL;
  Output_segment* current_seg = NULL;
  bool is_current_seg_readonly = true;
  uint64_t last_vma = 0;
  uint64_t last_lma = 0;
  uint64_t last_size = 0;
  // Remembers whether the last non-empty section was ordinary bss. File contents after it would
  // need file bytes behind the zeroed part of the segment.
  bool last_is_plain_bss = false;
  // Where the current segment's memory ends, where its file bytes end
  // (0 for none), and its sections.
  uint64_t current_seg_end = 0;
  uint64_t current_seg_file_end = 0;
  std::vector<const Output_section*> current_sections;
  for (Output_section* os : sections)
    {
      // A statement that failed left its section without an address;
      // the link stops at its error.
      if (!os->is_address_valid())
	continue;
      const uint64_t vma = os->address();
      const uint64_t lma = (os->has_load_address()
			    ? os->load_address() : vma);
      const uint64_t size = os->current_data_size();
      // An empty section needs no permissions and divides nothing.
      const bool empty = size == 0;

      // A segment has one distance between run and load address, so a change of that distance
      // forces a new one. So does a load gap that skips a page boundary: with 4 KiB pages and the
      // last section ending at 0x1800, a section at 0x1c00 stays while one at 0x2400 starts a new
      // segment. Contents after bss, or a writable section after read-only ones, split as well if
      // the page allows it.
      bool need_new_segment;
      if (current_seg == NULL)
	need_new_segment = true;
      else if (lma - vma != last_lma - last_vma)
	need_new_segment = true;
      else if (abi_pagesize != 0
	       && (round_up(last_lma + last_size, abi_pagesize)
		   < round_up(lma, abi_pagesize)))
	need_new_segment = true;
      else if (empty)
	need_new_segment = false;
      else if ((last_is_plain_bss && os->type() != elfcpp::SHT_NOBITS)
	       || (is_current_seg_readonly
		   && (os->flags() & elfcpp::SHF_WRITE) != 0
		   && !options.omagic()))
	{
	  // A second segment starting on the page the current one ends
	  // on would map that page again with other permissions or other
	  // file bytes: the section joins the current segment instead.
	  need_new_segment = (abi_pagesize == 0
			      || ((vma & ~(abi_pagesize - 1))
				  >= round_up(current_seg_end,
					      abi_pagesize)));
	}
      else
	need_new_segment = false;

      // An empty section gives the segment no permissions.
      elfcpp::Elf_Word seg_flags =
	(empty ? elfcpp::PF_R : Layout::section_flags_to_segment(os->flags()));
      // A bss section that would begin a segment on a page that holds
      // the current segment's file bytes (its load address apart from
      // theirs) would have the loader map zero pages over those bytes:
      // it joins the current segment where that takes its permissions
      // as they are and its load addresses clear of other sections.
      if (need_new_segment && current_seg != NULL && !empty
	  && abi_pagesize != 0
	  && os->type() == elfcpp::SHT_NOBITS
	  && (os->flags() & elfcpp::SHF_TLS) == 0
	  && current_seg_file_end != 0
	  && vma >= current_seg_end
	  && ((vma & ~(abi_pagesize - 1))
	      < round_up(current_seg_file_end, abi_pagesize))
	  && current_seg->flags() == seg_flags)
	{
	  // The fixed distance from run to load address in the current segment. The bss would take on
	  // the load addresses that follow from it, so the range by which the segment grows is worked
	  // out in load addresses.
	  const uint64_t seg_lma = current_seg->paddr() - current_seg->vaddr();
	  const uint64_t grown_start = current_seg_end + seg_lma;
	  const uint64_t grown_end = vma + size + seg_lma;
	  // False if the sum wrapped around the address space; such a range cannot be compared with
	  // the other sections.
	  bool clear = grown_start <= grown_end;
	  for (const Output_section* other : sections)
	    {
	      if (!clear)
		break;
	      if (other == os || other->current_data_size() == 0
		  || !other->is_address_valid()
		  || std::find(current_sections.begin(),
			       current_sections.end(), other)
		     != current_sections.end())
		continue;
	      const uint64_t other_lma = (other->has_load_address()
					  ? other->load_address()
					  : other->address());
	      // The growth is acceptable if the other section ends before it or begins after it.
	      // Sections already in the current segment were left out above.
	      clear = (other_lma + other->current_data_size() <= grown_start
		       || grown_end <= other_lma);
	    }
	  if (clear)
	    need_new_segment = false;
	}
      if (need_new_segment)
	{
	  current_seg = layout->make_output_segment(elfcpp::PT_LOAD,
						    seg_flags);
	  current_seg->set_addresses(vma, lma);
	  // An alignment requested for "." in the script is also imposed on the segment, so that the
	  // loader respects it.
	  current_seg->set_minimum_p_align(dot_alignment);
	  if (first_seg == NULL)
	    first_seg = current_seg;
	  // The state describes the current segment and starts afresh with it; the section added below
	  // then updates it.
	  is_current_seg_readonly = true;
	  current_seg_end = vma;
	  current_seg_file_end = 0;
	  current_sections.clear();
	}
      current_seg->add_output_section_to_load(layout, os, seg_flags);
      current_sections.push_back(os);
      if (!empty && (os->flags() & elfcpp::SHF_WRITE) != 0)
	is_current_seg_readonly = false;
      // The maximum is taken because a section need not reach past the one before it, for instance
      // when their addresses overlap.
      current_seg_end = std::max(current_seg_end, vma + size);
      if (!empty && os->type() != elfcpp::SHT_NOBITS)
	current_seg_file_end = std::max(current_seg_file_end, vma + size);

      // The next round compares with this section, even an empty one, as it still marks a position
      // in both address sequences.
      last_vma = vma;
      last_lma = lma;
      last_size = size;
      if (!empty)
	last_is_plain_bss = (os->type() == elfcpp::SHT_NOBITS
			     && (os->flags() & elfcpp::SHF_TLS) == 0);
    }

  if (first_seg == NULL || options.nmagic() || options.omagic())
    return NULL;

  // From here on the question is whether the headers can be loaded: in the first segment, in a
  // segment of their own in front of it, or not at all.
  const uint64_t vma = first_seg->vaddr();
  const uint64_t lma = first_seg->paddr();
  const size_t sizeof_headers = this->total_header_size(layout);
  const uint64_t subtract = this->header_size_adjustment(lma,
							 sizeof_headers);
  // True if the first section lies far enough into its page for the headers to fit in front of it.
  // With 4 KiB pages, a load address of 0x4000e8 leaves 0xe8 bytes.
  const bool room_on_page = (abi_pagesize != 0
			     && (lma & (abi_pagesize - 1)) >= sizeof_headers);
  // There is no room below the first section, as with a script that starts at address 0, so the
  // headers stay out of memory and this is no error.
  if (!room_on_page && (lma < subtract || vma < subtract))
    return NULL;
  // The headers start the file, at offset 0: the segment that holds
  // them must start at an address its alignment puts there (a load
  // address off the run address's place in the page, a section aligned
  // beyond a page leave the headers out of memory).
  const uint64_t headers_align
    = std::max(room_on_page ? first_seg->current_maximum_alignment() : 0,
	       abi_pagesize);
  if (headers_align != 0 && ((vma - subtract) & (headers_align - 1)) != 0)
    return NULL;
  // The headers take the memory below the first segment (all of it up
  // to the segment when they join it); a section of another segment
  // there would be mapped over them, or they over it.
  if (section_under_headers(sections, vma - subtract, lma - subtract,
			    room_on_page ? subtract : sizeof_headers) != NULL)
    {
      varn_error(_("sections loaded on first page without room for file "
		   "and program headers are not supported"));
      return NULL;
    }
  if (room_on_page)
    {
      // The first segment is stretched downwards to begin with the headers, so no further segment
      // is needed.
      first_seg->set_addresses(vma - subtract, lma - subtract);
      return first_seg;
    }

  if (this->memory_regions_ != NULL
      && !this->block_in_region(NULL, layout, lma - subtract, subtract))
    varn_warning(_("creating a segment to contain the file and program "
		   "headers outside of any MEMORY region"));

  // The headers get a read-only segment of their own on the page or pages below the first section.
  Output_segment* load_seg = layout->make_output_segment(elfcpp::PT_LOAD,
							 elfcpp::PF_R);
  load_seg->set_addresses(vma - subtract, lma - subtract);
  return load_seg;
}

// Makes the segments that describe a part of the loaded image without loading it: one PT_NOTE per
// run of neighbouring note sections, a PT_TLS for the TLS sections and a PT_INTERP. Neighbours are
// judged by SECTIONS, which must therefore be sorted already.
void
Script_sections::create_note_and_tls_segments(
    Layout* layout, const std::vector<Output_section*>* sections)
{
  varn_assert(!this->saw_phdrs_clause());
  bool saw_tls = false;
  Output_segment* interp = NULL;
  for (size_t i = 0; i < sections->size(); ++i)
    {
      Output_section* os = (*sections)[i];
      if (os->type() == elfcpp::SHT_NOTE)
	{
	  elfcpp::Elf_Word flags =
	    Layout::section_flags_to_segment(os->flags());
	  Output_segment* seg = layout->make_output_segment(elfcpp::PT_NOTE,
							    flags);
	  seg->add_output_section_to_nonload(os, flags);
	  while (i + 1 < sections->size()
		 && (*sections)[i + 1]->type() == elfcpp::SHT_NOTE)
	    {
	      // Advances the index of the outer loop, so the notes of this run are not visited again.
	      // os is left at the last note of the run, which the tests below then look at.
	      ++i;
	      os = (*sections)[i];
	      seg->add_output_section_to_nonload(
		  os, Layout::section_flags_to_segment(os->flags()));
	    }
	}

      if ((os->flags() & elfcpp::SHF_TLS) != 0)
	{
	  // A program has a single TLS image, so a second run of TLS sections, separated from the
	  // first by something else, cannot be described.
	  if (saw_tls)
	    varn_error(_("TLS sections are not adjacent"));
	  elfcpp::Elf_Word flags =
	    Layout::section_flags_to_segment(os->flags());
	  Output_segment* seg = layout->make_output_segment(elfcpp::PT_TLS,
							    flags);
	  seg->add_output_section_to_nonload(os, flags);
	  while (i + 1 < sections->size()
		 && ((*sections)[i + 1]->flags() & elfcpp::SHF_TLS) != 0)
	    {
	      ++i;
	      os = (*sections)[i];
	      seg->add_output_section_to_nonload(
		  os, Layout::section_flags_to_segment(os->flags()));
	    }
	  saw_tls = true;
	}

      if (strcmp(os->name(), ".interp") == 0)
	{
	  // A program has one interpreter segment.
	  elfcpp::Elf_Word flags =
	    Layout::section_flags_to_segment(os->flags());
	  if (interp == NULL)
	    interp = layout->make_output_segment(elfcpp::PT_INTERP, flags);
	  else
	    varn_warning(_("multiple '.interp' sections in input files "
			   "may cause confusing PT_INTERP segment"));
	  interp->add_output_section_to_nonload(os, flags);
	}
    }
}

Output_segment*
Script_sections::create_segments_from_phdrs_clause(Layout* layout,
						   uint64_t dot_alignment)
{
  // Sections are attached first, because the address of a segment is taken from the sections in
  // it.
  this->attach_sections_using_phdrs_clause(layout);
  return this->set_phdrs_clause_addresses(layout, dot_alignment);
}

// Creates one segment per PHDRS entry, in the order of the clause, and spreads the sections over
// them by the names in the output-section statements. A section may go to several segments, but to
// just one PT_LOAD.
void
Script_sections::attach_sections_using_phdrs_clause(Layout* layout)
{
  std::map<std::string, Output_segment*> name_to_segment;
  for (Phdrs_element* p : *this->phdrs_elements_)
    {
      Output_segment* seg = layout->make_output_segment(p->type(),
							p->flags());
      p->set_segment(seg);
      name_to_segment[p->name()] = seg;
    }

  // Takes the allocated sections that come before any statement with program header names.
  Output_segment* first_load = NULL;
  for (Phdrs_element* p : *this->phdrs_elements_)
    if (p->type() == elfcpp::PT_LOAD)
      {
	first_load = p->segment();
	break;
      }

  // Not reset inside the loop: a section without names of its own uses those of the section before
  // it, so a ":text" stays in force until another list appears.
  String_list_ptr phdr_names = NULL;
  String_list_ptr previous_names = NULL;
  bool load_segments_only = false;
  // Sections that found no PT_LOAD segment (an error already reported)
  // still need one for the output to be written consistently.
  std::vector<Output_section*> unloaded;
  for (Sections_element* e : *this->sections_elements_)
    {
      bool is_orphan = false;
      String_list_ptr old_names = phdr_names;
      Output_section* os = e->allocate_to_segment(&phdr_names, &is_orphan);
      if (os == NULL)
	continue;
      (void) old_names;

      if (phdr_names == NULL)
	{
	  if (is_orphan && os->current_data_size() > 0)
	    varn_error(_("allocated section %s not in any segment"),
		       os->name());
	  if (first_load != NULL)
	    first_load->add_output_section_to_load(
		layout, os, Layout::section_flags_to_segment(os->flags()));
	  else
	    unloaded.push_back(os);
	  continue;
	}

      // The pointers are compared, not the names: a new list given by a statement ends the effect
      // of an orphan on the sections after it.
      if (phdr_names != previous_names)
	load_segments_only = false;
      previous_names = phdr_names;
      // An orphan inherits the names of its neighbour but belongs in its load segment alone. After
      // ".dynamic : { } :data :dynamic", an orphan goes to data and stays out of dynamic, and so
      // do the sections that go on inheriting the list.
      if (is_orphan)
	load_segments_only = true;

      const elfcpp::Elf_Word seg_flags =
	Layout::section_flags_to_segment(os->flags());
      bool in_load_segment = false;
      for (const std::string& name : *phdr_names)
	{
	  auto r = name_to_segment.find(name);
	  if (r == name_to_segment.end())
	    {
	      varn_error(_("no segment %s"), name.c_str());
	      continue;
	    }
	  Output_segment* seg = r->second;
	  if (seg->type() != elfcpp::PT_LOAD)
	    {
	      if (!load_segments_only)
		seg->add_output_section_to_nonload(os, seg_flags);
	      continue;
	    }
	  // The same bytes cannot be loaded twice, so the first PT_LOAD in the list of names keeps the
	  // section.
	  if (in_load_segment)
	    {
	      varn_error(_("section in two PT_LOAD segments"));
	      continue;
	    }
	  seg->add_output_section_to_load(layout, os, seg_flags);
	  in_load_segment = true;
	}
      if (!in_load_segment)
	{
	  varn_error(_("allocated section not in any PT_LOAD segment"));
	  unloaded.push_back(os);
	}
    }
  if (first_load == NULL && !unloaded.empty())
    first_load = layout->make_output_segment(elfcpp::PT_LOAD, elfcpp::PF_R);
  for (Output_section* os : unloaded)
    first_load->add_output_section_to_load(
	layout, os, Layout::section_flags_to_segment(os->flags()));
}

// Gives the segments of the PHDRS clause their flags and addresses. The start of a load segment
// comes from its section with the lowest load address, an AT value replaces the load address, and
// FILEHDR with PHDRS moves the start down to make room. Returns the segment that contains the
// headers, or null.
Output_segment*
Script_sections::set_phdrs_clause_addresses(Layout* layout,
					    uint64_t dot_alignment)
{
  Output_segment* load_seg = NULL;
  for (Phdrs_element* p : *this->phdrs_elements_)
    {
      Output_segment* seg = p->segment();
      // Done after the sections have been attached, so flags stated in the script replace those
      // that came from the contents.
      if (p->is_flags_valid())
	seg->set_flags(p->flags());

      if (seg->type() != elfcpp::PT_LOAD)
	{
	  if (p->has_load_address())
	    varn_error(_("may only specify load address for PT_LOAD "
			 "segment"));
	  continue;
	}

      seg->set_minimum_p_align(dot_alignment);

      Output_section* first = seg->section_with_lowest_load_address();
      if (first == NULL)
	{
	  // A load segment without sections has nothing to take an address from.
	  seg->set_addresses(0, 0);
	  continue;
	}

      uint64_t vma = first->address();
      uint64_t lma = first->has_load_address() ? first->load_address() : vma;
      if (p->has_load_address())
	{
	  lma = p->load_address_value();
	  if (first->has_load_address())
	    varn_warning(_("PHDRS load address overrides section %s load "
			   "address"), first->name());
	}

      if (p->includes_filehdr() && p->includes_phdrs())
	{
	  // The segments of the clause exist by now, so the count of program headers includes them.
	  const size_t sizeof_headers = this->total_header_size(layout);
	  const uint64_t subtract = this->header_size_adjustment(
	      lma, sizeof_headers);
	  // Stays empty if there is no room below the segment, in which case the list is not consulted
	  // and the last branch reports the error.
	  Layout::Section_list sections;
	  if (lma >= subtract && vma >= subtract)
	    layout->get_allocated_sections(&sections);
	  // The headers start the file: the segment must start where its
	  // alignment puts file offset 0.
	  const uint64_t align
	    = std::max(seg->current_maximum_alignment(),
		       parameters->target().abi_pagesize());
	  if (lma >= subtract && vma >= subtract
	      && ((vma - subtract) & (align - 1)) != 0)
	    varn_error(_("segment %s of the PHDRS clause cannot begin with "
			 "the file and program headers at %#llx: its "
			 "alignment %#llx puts that address away from the "
			 "start of the file"), p->name().c_str(),
		       static_cast<unsigned long long>(vma - subtract),
		       static_cast<unsigned long long>(align));
	  else if (lma >= subtract && vma >= subtract
	      && section_under_headers(sections, vma - subtract,
				       lma - subtract, subtract) == NULL)
	    {
	      // Run and load address move by the same amount, so the sections keep their distance
	      // between the two.
	      lma -= subtract;
	      vma -= subtract;
	    }
	  else
	    varn_error(_("sections loaded on first page without room for "
			 "file and program headers are not supported"));
	  if (load_seg != NULL)
	    varn_error(_("using FILEHDR and PHDRS on more than one PT_LOAD "
			 "segment is not currently supported"));
	  load_seg = seg;
	}
      else if (p->includes_filehdr() || p->includes_phdrs())
	varn_error(_("using only one of FILEHDR and PHDRS is not currently "
		     "supported"));

      seg->set_addresses(vma, lma);
    }
  return load_seg;
}

// Adds the headers to the non-load segments that ask for them, such as a PT_PHDR entry marked
// PHDRS. Load segments are passed over here; the one holding the headers is what
// set_phdrs_clause_addresses returned to the layout.
void
Script_sections::put_headers_in_phdrs(Output_data* file_header,
				      Output_data* segment_headers)
{
  varn_assert(this->saw_phdrs_clause());
  for (Phdrs_element* p : *this->phdrs_elements_)
    {
      if (p->type() == elfcpp::PT_LOAD || p->segment() == NULL)
	continue;
      if (p->includes_phdrs())
	p->segment()->add_initial_output_data(segment_headers);
      if (p->includes_filehdr())
	p->segment()->add_initial_output_data(file_header);
    }
}

// With a PHDRS clause the number is exact. Otherwise it is an estimate made from the sections
// before any segment exists: two, plus one each if there are allocated notes or TLS sections, so a
// program with both gives 4.
size_t
Script_sections::expected_segment_count(const Layout* layout) const
{
  if (this->saw_phdrs_clause())
    return this->phdrs_elements_->size();

  bool saw_note = false;
  bool saw_tls = false;
  for (const Output_section* os : layout->section_list())
    if ((os->flags() & elfcpp::SHF_ALLOC) != 0)
      {
	if (os->type() == elfcpp::SHT_NOTE)
	  saw_note = true;
	else if ((os->flags() & elfcpp::SHF_TLS) != 0)
	  saw_tls = true;
      }
  return 2 + (saw_note ? 1 : 0) + (saw_tls ? 1 : 0);
}

// Drops the links from the PHDRS entries to their segments, which another address pass would set
// anew.
void
Script_sections::release_segments()
{
  if (this->saw_phdrs_clause())
    for (Phdrs_element* p : *this->phdrs_elements_)
      p->release_segment();
}

} // End namespace varn.

namespace varn
{

// Orphans not placed yet get their statements; then one address pass.
Output_segment*
Layout::set_section_addresses_from_script(Symbol_table* symtab,
					  Output_data* file_header,
					  Output_data* segment_headers)
{
  // Orphans have to be in the statement list before addresses are given out, as a section without
  // a statement is not visited by the pass. Offering one that was placed earlier is harmless,
  // since place_orphan ignores it.
  Script_sections* ss = this->script_options_->script_sections();
  for (Output_section* os : this->section_list_)
    if (!os->found_in_sections_clause())
      ss->place_orphan(os);

  Output_segment* load_seg =
    this->script_options_->set_section_addresses(symtab, this);
  // Needs the segments made by the pass above. A relocatable link makes none, so there is nothing
  // to put the headers into.
  if (this->script_has_phdrs() && !parameters->options().relocatable())
    ss->put_headers_in_phdrs(file_header, segment_headers);
  return load_seg;
}

} // End namespace varn.
