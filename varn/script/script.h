// script.h -- linker scripts, version scripts, dynamic lists and --defsym.

#ifndef VARN_SCRIPT_H
#define VARN_SCRIPT_H

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "script-c.h"
#include "script-sections.h"

namespace varn
{

class Command_line;
class General_options;
class Input_argument;
class Input_file;
class Input_group;
class Input_objects;
class Dirsearch;
class Mapfile;
class Output_section;
class Symbol;
class Symbol_table;
class Layout;
class Task_token;
class Workqueue;
class Incremental_script_entry;
class Input_arguments;
class Output_segment;
class Position_dependent_options;

// A linker-script expression tree.  Nodes never change after
// construction and are never freed before the link ends.

class Expression
{
 public:
  struct Expression_eval_info;

  Expression()
  { }

  virtual ~Expression()
  { }

  // The value where "." may not be used.
  uint64_t
  eval(const Symbol_table*, const Layout*, bool check_assertions);

  // The value with "." available.
  uint64_t
  eval_with_dot(const Symbol_table*, const Layout*, bool check_assertions,
		uint64_t dot_value, Output_section* dot_section,
		Output_section** result_section, uint64_t* result_alignment,
		bool is_section_dot_assignment);

  uint64_t
  eval_maybe_dot(const Symbol_table*, const Layout*, bool check_assertions,
		 bool is_dot_available, uint64_t dot_value,
		 Output_section* dot_section,
		 Output_section** result_section, uint64_t* result_alignment,
		 bool is_section_dot_assignment);

  // Writes the tree, without a trailing newline.
  virtual void
  print(FILE*) const = 0;

  virtual uint64_t
  value(const Expression_eval_info*) = 0;

 private:
  Expression(const Expression&) = delete;
  Expression& operator=(const Expression&) = delete;
};

// One token of a script.

class Token
{
 public:
  enum Classification
  {
    TOKEN_INVALID,
    TOKEN_EOF,
    TOKEN_STRING,
    TOKEN_QUOTED_STRING,
    TOKEN_OPERATOR,
    TOKEN_INTEGER
  };

  Token()
    : classification_(TOKEN_INVALID), value_(NULL), value_length_(0),
      opcode_(0), lineno_(0), charpos_(0)
  { }

  Token(Classification classification, int lineno, int charpos)
    : classification_(classification), value_(NULL), value_length_(0),
      opcode_(0), lineno_(lineno), charpos_(charpos)
  { }

  Token(Classification classification, const char* value, size_t length,
	int lineno, int charpos)
    : classification_(classification), value_(value), value_length_(length),
      opcode_(0), lineno_(lineno), charpos_(charpos)
  { }

  Token(int opcode, int lineno, int charpos)
    : classification_(TOKEN_OPERATOR), value_(NULL), value_length_(0),
      opcode_(opcode), lineno_(lineno), charpos_(charpos)
  { }

  Classification
  classification() const
  { return this->classification_; }

  bool
  is_invalid() const
  { return this->classification_ == TOKEN_INVALID; }

  bool
  is_eof() const
  { return this->classification_ == TOKEN_EOF; }

  const char*
  string_value(size_t* length) const
  {
    *length = this->value_length_;
    return this->value_;
  }

  int
  operator_value() const
  { return this->opcode_; }

  // The value of an integer token; *OK is false when the digits do not
  // all belong to the base the text selects.
  uint64_t
  integer_value(bool* ok = NULL) const;

  int
  lineno() const
  { return this->lineno_; }

  int
  charpos() const
  { return this->charpos_; }

 private:
  Classification classification_;
  const char* value_;
  size_t value_length_;
  int opcode_;
  int lineno_;
  int charpos_;
};

// The tokenizer over one script text.

class Lex
{
 public:
  enum Mode
  {
    LINKER_SCRIPT,
    EXPRESSION,
    VERSION_SCRIPT,
    DYNAMIC_LIST
  };

  // INPUT_STRING must be followed by a NUL byte.
  Lex(const char* input_string, size_t input_length, int parsing_token)
    : input_string_(input_string), input_length_(input_length),
      current_(input_string), mode_(LINKER_SCRIPT),
      first_token_(parsing_token), token_(), lineno_(1),
      linestart_(input_string)
  { }

  // Reads all of the open INPUT_FILE into CONTENTS.
  static void
  read_file(Input_file* input_file, std::string* contents);

  Mode
  mode() const
  { return this->mode_; }

  void
  set_mode(Mode mode)
  { this->mode_ = mode; }

  const Token*
  next_token();

 private:
  Lex(const Lex&) = delete;
  Lex& operator=(const Lex&) = delete;

  bool
  can_start_name(char c, char c2);

  bool
  can_continue_name(const char* c);

  const char*
  skip_comments_and_blanks(const char* p, Token* token);

  Token
  get_token(const char** pp);

  Token
  make_token(Token::Classification c, const char* start)
  {
    return Token(c, this->lineno_,
		 static_cast<int>(start - this->linestart_ + 1));
  }

  Token
  make_token(Token::Classification c, const char* v, size_t len,
	     const char* start)
  {
    return Token(c, v, len, this->lineno_,
		 static_cast<int>(start - this->linestart_ + 1));
  }

  Token
  make_token(int opcode, const char* start)
  {
    return Token(opcode, this->lineno_,
		 static_cast<int>(start - this->linestart_ + 1));
  }

  const char* input_string_;
  size_t input_length_;
  const char* current_;
  Mode mode_;
  int first_token_;
  Token token_;
  int lineno_;
  const char* linestart_;
};

// A keyword table.

struct Keyword_parsecode
{
  const char* keyword;
  int parsecode;
};

class Keyword_to_parsecode
{
 public:
  Keyword_to_parsecode(const Keyword_parsecode* keywords, int count)
    : keyword_parsecodes_(keywords), keyword_count_(count)
  { }

  // The token of the keyword spelled by the LEN bytes at KEYWORD, or 0.
  int
  keyword_to_parsecode(const char* keyword, size_t len) const;

 private:
  const Keyword_parsecode* keyword_parsecodes_;
  int keyword_count_;
};

// One symbol assignment.

class Symbol_assignment
{
 public:
  Symbol_assignment(const char* name, size_t namelen, bool is_defsym,
		    Expression* val, bool provide, bool hidden)
    : name_(name, namelen), val_(val), is_defsym_(is_defsym),
      provide_(provide), hidden_(hidden), sym_(NULL)
  { }

  const std::string&
  name() const
  { return this->name_; }

  Expression*
  value() const
  { return this->val_; }

  bool
  is_defsym() const
  { return this->is_defsym_; }

  bool
  provide() const
  { return this->provide_; }

  bool
  hidden() const
  { return this->hidden_; }

  Symbol*
  symbol() const
  { return this->sym_; }

  void
  add_to_table(Symbol_table*);

  void
  finalize(Symbol_table*, const Layout*);

  void
  finalize_with_dot(Symbol_table*, const Layout*, uint64_t dot_value,
		    Output_section* dot_section);

  void
  set_if_absolute(Symbol_table*, const Layout*, bool is_dot_available,
		  uint64_t dot_value, Output_section* dot_section);

  void
  print(FILE*) const;

 private:
  bool
  replaced_by_link() const;

  void
  finalize_maybe_dot(Symbol_table*, const Layout*, bool is_dot_available,
		     uint64_t dot_value, Output_section* dot_section);

  std::string name_;
  Expression* val_;
  bool is_defsym_;
  bool provide_;
  bool hidden_;
  Symbol* sym_;
};

// An ASSERT statement.

class Script_assertion
{
 public:
  Script_assertion(Expression* check, const char* message, size_t len)
    : check_(check), message_(message, len)
  { }

  void
  check(const Symbol_table*, const Layout*);

  // The check inside an output-section statement, "." where it stands.
  void
  check_with_dot(const Symbol_table*, const Layout*, uint64_t dot_value,
		 Output_section* dot_section);

  void
  print(FILE*) const;

 private:
  Expression* check_;
  std::string message_;
};

// The record of a script read as an input file.

class Script_info
{
 public:
  Script_info(const std::string& filename)
    : filename_(filename), input_file_index_(0),
      incremental_script_entry_(NULL)
  { }

  const std::string&
  filename() const
  { return this->filename_; }

  unsigned int
  input_file_index() const
  { return this->input_file_index_; }

  void
  set_input_file_index(unsigned int index)
  { this->input_file_index_ = index; }

  Incremental_script_entry*
  incremental_info() const
  { return this->incremental_script_entry_; }

  void
  set_incremental_info(Incremental_script_entry* entry)
  { this->incremental_script_entry_ = entry; }

 private:
  const std::string filename_;
  unsigned int input_file_index_;
  Incremental_script_entry* incremental_script_entry_;
};

// Version scripts.

struct Version_dependency_list
{
  std::vector<std::string> dependencies;
};

struct Version_expression
{
  Version_expression(const std::string& a_pattern, int a_language,
		     bool a_exact_match)
    : pattern(a_pattern), language(a_language), exact_match(a_exact_match),
      was_matched_by_symbol(false)
  { }

  std::string pattern;
  int language;
  bool exact_match;
  mutable bool was_matched_by_symbol;
};

struct Version_expression_list
{
  std::vector<Version_expression> expressions;
};

struct Version_tree
{
  Version_tree()
    : tag(), global(NULL), local(NULL), dependencies(NULL)
  { }

  std::string tag;
  const Version_expression_list* global;
  const Version_expression_list* local;
  const Version_dependency_list* dependencies;
};

class Version_script_info
{
 public:
  enum Language
  {
    LANGUAGE_C,
    LANGUAGE_CXX,
    LANGUAGE_JAVA,
    LANGUAGE_COUNT
  };

  Version_script_info();

  ~Version_script_info();

  void
  clear();

  void
  finalize();

  bool
  is_finalized() const
  { return this->is_finalized_; }

  bool
  empty() const
  { return this->version_trees_.empty(); }

  // Whether the script assigns NAME a version; the tag and the global
  // flag go through the pointers that are given.
  bool
  get_symbol_version(const char* symbol, std::string* version,
		     bool* is_global) const;

  bool
  symbol_is_local(const char* symbol) const
  {
    bool is_global;
    return (this->get_symbol_version(symbol, NULL, &is_global)
	    && !is_global);
  }

  std::vector<std::string>
  get_versions() const;

  std::vector<std::string>
  get_dependencies(const char* version) const;

  void
  check_unmatched_names(const Symbol_table*) const;

  Version_dependency_list*
  allocate_dependency_list();

  Version_expression_list*
  allocate_expression_list();

  Version_tree*
  allocate_version_tree();

  void
  print(FILE*) const;

 private:
  Version_script_info(const Version_script_info&) = delete;
  Version_script_info& operator=(const Version_script_info&) = delete;

  struct Version_tree_match
  {
    Version_tree_match(const Version_tree* r, bool ig,
		       const Version_expression* e)
      : real(r), is_global(ig), expression(e), ambiguous(NULL)
    { }

    const Version_tree* real;
    bool is_global;
    const Version_expression* expression;
    const Version_tree* ambiguous;
  };

  typedef std::unordered_map<std::string, Version_tree_match> Exact;

  struct Glob
  {
    Glob(const Version_expression* e, const Version_tree* v, bool ig)
      : expression(e), version(v), is_global(ig)
    { }

    const Version_expression* expression;
    const Version_tree* version;
    bool is_global;
  };

  void
  build_lookup_tables();

  void
  build_expression_list_lookup(const Version_expression_list*,
			       const Version_tree*, bool);

  void
  add_exact_match(const std::string&, const Version_tree*, bool is_global,
		  const Version_expression*, Exact*);

  void
  print_expression_list(FILE*, const Version_expression_list*) const;

  std::vector<Version_dependency_list*> dependency_lists_;
  std::vector<Version_expression_list*> expression_lists_;
  std::vector<Version_tree*> version_trees_;
  Exact* exact_[LANGUAGE_COUNT];
  std::vector<Glob> globs_;
  const Version_tree* default_version_;
  bool default_is_global_;
  bool is_finalized_;
};

// The linker-script state of one link.

class Script_options
{
 public:
  Script_options();

  ~Script_options();

  void
  add_symbol_assignment(const char* name, size_t length, bool is_defsym,
			Expression* value, bool provide, bool hidden);

  void
  add_symbol_reference(const char* name, size_t length);

  void
  add_assertion(Expression* check, const char* message, size_t messagelen);

  bool
  is_pending_assignment(const char* name);

  typedef std::set<std::string>::const_iterator referenced_const_iterator;

  referenced_const_iterator
  referenced_begin() const
  { return this->symbol_references_.begin(); }

  referenced_const_iterator
  referenced_end() const
  { return this->symbol_references_.end(); }

  bool
  is_referenced(const std::string& name) const
  { return this->symbol_references_.count(name) != 0; }

  bool
  any_unreferenced() const
  { return !this->symbol_references_.empty(); }

  // Parses one --defsym text; true on success.
  bool
  define_symbol(const char* definition);

  void
  create_script_sections(Layout*);

  void
  add_symbols_to_table(Symbol_table*);

  Output_segment*
  set_section_addresses(Symbol_table*, Layout*);

  void
  finalize_symbols(Symbol_table*, const Layout*);

  Version_script_info*
  version_script_info()
  { return &this->version_script_info_; }

  const Version_script_info*
  version_script_info() const
  { return &this->version_script_info_; }

  Script_sections*
  script_sections()
  { return &this->script_sections_; }

  const Script_sections*
  script_sections() const
  { return &this->script_sections_; }

  bool
  saw_sections_clause() const
  { return this->script_sections_.saw_sections_clause(); }

  bool
  saw_phdrs_clause() const
  { return this->script_sections_.saw_phdrs_clause(); }

  // The top-level assignments, in script order.
  const std::vector<Symbol_assignment*>&
  symbol_assignments() const
  { return this->symbol_assignments_; }

  bool
  is_defined(const std::string& name) const
  { return this->symbol_definitions_.count(name) != 0; }

  void
  print(FILE*) const;

 private:
  Script_options(const Script_options&) = delete;
  Script_options& operator=(const Script_options&) = delete;

  std::vector<Symbol_assignment*> symbol_assignments_;
  std::set<std::string> symbol_definitions_;
  std::set<std::string> symbol_references_;
  std::vector<Script_assertion*> assertions_;
  Version_script_info version_script_info_;
  Script_sections script_sections_;
};

// Readers of scripts named on the command line; false when the file
// cannot be read or parsed.
extern bool
read_commandline_script(const char* filename, Command_line* cmdline);

extern bool
read_version_script(const char* filename, Command_line* cmdline);

extern bool
read_dynamic_list(const char* filename, Command_line* cmdline,
		  Script_options* script_options);

// Parses TEXT as the script FILENAME in the language that FIRST_TOKEN
// (PARSING_LINKER_SCRIPT, PARSING_VERSION_SCRIPT or PARSING_DYNAMIC_LIST)
// selects, read in LEX_MODE, into SCRIPT_OPTIONS; CMDLINE is the command
// line for scripts read while it is processed, else null.  TEXT is the
// whole file: the readers above come here once they have it.
// IS_IN_SYSROOT tells that the file was found in the sysroot.
extern bool
parse_script_text(const char* filename, const std::string& text,
		  Command_line* cmdline, Script_options* script_options,
		  int first_token, Lex::Mode lex_mode,
		  bool is_in_sysroot = false);

// Parses TEXT, the contents of the script FILENAME read as an input
// file, into SCRIPT_OPTIONS: the part of read_input_script that needs
// no reading task.  POSDEP are the position-dependent options of the
// input argument, IS_IN_SYSROOT whether the file lies in the sysroot.
// The inputs it names are appended to *INPUTS (created when null);
// *FOUND_INCOMPATIBLE is set when OUTPUT_FORMAT rejected it.
extern bool
parse_input_script_text(const char* filename, const std::string& text,
			Script_options* script_options,
			const Position_dependent_options& posdep,
			bool is_in_sysroot, bool skip_on_incompatible_target,
			bool in_group, Input_arguments** inputs,
			Script_info* script_info, bool* found_incompatible);

// Reads INPUT_FILE, an input that is neither an object nor an archive,
// as a linker script into the layout's script options, and queues the
// reading of the inputs it names; false when it is not a script.  The
// last of those reading tasks releases NEXT_BLOCKER, and then
// *USED_NEXT_BLOCKER is set.
extern bool
read_input_script(Workqueue* workqueue, Symbol_table* symtab,
		  Layout* layout, Dirsearch* dirsearch, int dirindex,
		  Input_objects* input_objects, Mapfile* mapfile,
		  Input_group* input_group,
		  const Input_argument* input_argument,
		  Input_file* input_file, Task_token* next_blocker,
		  bool* used_next_blocker);

} // End namespace varn.

#endif // !defined(VARN_SCRIPT_H)
