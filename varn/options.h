// options.h -- the linker's options, command line and input arguments.

#ifndef VARN_OPTIONS_H
#define VARN_OPTIONS_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "varn.h"
#include "options-neighbours.h"

namespace varn
{

class Command_line;
class General_options;
class Input_arguments;
class Search_directory;

namespace options
{

// A set of strings, as the set options hold.
typedef std::unordered_set<std::string> String_set;

// Which spellings of a long name are accepted.
enum Dashes
{
  ONE_DASH,             // -foo or --foo; help shows -foo
  TWO_DASHES,           // --foo or -foo; help shows --foo
  EXACTLY_ONE_DASH,     // -foo only
  EXACTLY_TWO_DASHES,   // --foo only
  DASH_Z                // only as the argument of -z
};

// The receiver of a parsed option value.
struct Struct_var
{
  // OPTION is the word as typed, ARG the argument or null.
  virtual void
  parse_to_value(const char* option, const char* arg, Command_line*,
		 General_options*) = 0;

  virtual
  ~Struct_var()
  { }
};

// The descriptor of one option.
struct One_option
{
  std::string longname;
  Dashes dashes;
  char shortname;
  const char* default_value;
  const char* helpstring;
  const char* helparg;
  bool optional_arg;
  Struct_var* reader;

  One_option(const char* ln, Dashes d, char sn, const char* dv,
	     const char* hs, const char* ha, bool oa, Struct_var* r);

  ~One_option();

  // Enters the descriptor into the registries, when registration is on.
  void
  register_option();

  // Writes the descriptor's --help line.
  void
  print() const;

  bool
  takes_argument() const
  { return this->helparg != NULL; }

  bool
  takes_optional_argument() const
  { return this->optional_arg; }

 private:
  One_option(const One_option&) = delete;
  One_option& operator=(const One_option&) = delete;

  // Whether this descriptor is in the registries.
  bool registered_;
};

// Registration happens only while this is set (see Command_line).
extern bool ready_to_register;

// The registered descriptors in registration order.
extern std::vector<const One_option*> registered_options;

// The descriptors by long name and by short letter.
typedef std::unordered_map<std::string_view, One_option*> Long_option_map;
extern Long_option_map* long_options;
extern One_option* short_options[128];

// Handler of a special option.
typedef void (General_options::*Parse_function)(const char* option,
						 const char* arg,
						 Command_line*);

// The holder of a special option: it calls its handler.
struct Struct_special : public Struct_var
{
  Struct_special(const char* varname, Dashes dashes, char shortname,
		 Parse_function parse_function, const char* helpstring,
		 const char* helparg)
    : option(varname, dashes, shortname, "", helpstring, helparg, false,
	     this),
      parse(parse_function)
  { }

  void
  parse_to_value(const char* option, const char* arg, Command_line* cmdline,
		 General_options* options) override;

  One_option option;
  Parse_function parse;
};

// Recognises word *I of ARGV as a long option.  Returns its descriptor,
// with *ARG set to its argument and *I past the words used, or null with
// *I unchanged.  EQUALS_ONLY allows the argument only after "=".
extern One_option*
parse_long_option(int argc, const char** argv, bool equals_only,
		  const char** arg, int* i);

// The value parsers.  OPTION_NAME is the word as typed.
extern void
parse_bool(const char* option_name, const char* arg, bool* retval);

extern void
parse_uint(const char* option_name, const char* arg, int* retval);

extern void
parse_int(const char* option_name, const char* arg, int* retval);

extern void
parse_uint64(const char* option_name, const char* arg, uint64_t* retval);

extern void
parse_double(const char* option_name, const char* arg, double* retval);

extern void
parse_percent(const char* option_name, const char* arg, double* retval);

extern void
parse_string(const char* option_name, const char* arg, const char** retval);

extern void
parse_optional_string(const char* option_name, const char* arg,
		      const char** retval);

extern void
parse_dirlist(const char* option_name, const char* arg,
	      std::vector<Search_directory>* retval);

extern void
parse_set(const char* option_name, const char* arg, String_set* retval);

extern void
parse_choices(const char* option_name, const char* arg, const char** retval,
	      const char* const* choices, int num_choices);

// Writes the --help text to standard output.
extern void
help();

} // End namespace options.

// Usage failures: "PROGRAM: OPTION: MESSAGE" (when given), then the
// pointer to --help; exit status 1.
extern void
usage() VARN_ATTRIBUTE_NORETURN;

extern void
usage(const char* msg, const char* opt) VARN_ATTRIBUTE_NORETURN;

// One library search directory.

class Search_directory
{
 public:
  Search_directory()
    : name_(), put_in_sysroot_(false), is_in_sysroot_(false)
  { }

  // An empty NAME stands for ".".
  Search_directory(const std::string& name, bool put_in_sysroot)
    : name_(name), put_in_sysroot_(put_in_sysroot), is_in_sysroot_(false)
  {
    if (this->name_.empty())
      this->name_ = ".";
  }

  // Applies the system root SYSROOT, whose canonical form is
  // CANONICAL_SYSROOT.
  void
  add_sysroot(const char* sysroot, const char* canonical_sysroot);

  const std::string&
  name() const
  { return this->name_; }

  bool
  put_in_sysroot() const
  { return this->put_in_sysroot_; }

  bool
  is_in_sysroot() const
  { return this->is_in_sysroot_; }

 private:
  std::string name_;
  bool put_in_sysroot_;
  bool is_in_sysroot_;
};

// What to assume of an input in an incremental update.
enum Incremental_disposition
{
  INCREMENTAL_STARTUP,
  INCREMENTAL_CHECK,
  INCREMENTAL_CHANGED,
  INCREMENTAL_UNCHANGED
};

// Declarations of the option holders and accessors, inside
// General_options.  Each valued option has a value reader NAME(), a flag
// reader user_set_NAME(), a flag setter set_user_set_NAME() and a private
// value setter set_NAME().

#define VARN_OPT_ACCESSORS_(varname__, param_type__)			\
 public:								\
  param_type__								\
  (varname__)() const							\
  { return this->varname__##_.value; }					\
									\
  bool									\
  user_set_##varname__() const						\
  { return this->varname__##_.user_set_via_option; }			\
									\
  void									\
  set_user_set_##varname__()						\
  { this->varname__##_.user_set_via_option = true; }			\
									\
 private:								\
  void									\
  set_##varname__(param_type__ value)					\
  { this->varname__##_.value = value; }

#define VARN_OPT_HOLDER_(varname__, type__)				\
 private:								\
  struct Struct_##varname__ : public options::Struct_var		\
  {									\
    Struct_##varname__();						\
    void								\
    parse_to_value(const char*, const char*, Command_line*,		\
		   General_options*) override;				\
    options::One_option option;						\
    bool user_set_via_option;						\
    type__ value;							\
  };									\
  Struct_##varname__ varname__##_;

#define VARN_OPT_VALUED_(varname__, type__, param_type__)		\
  VARN_OPT_HOLDER_(varname__, type__)					\
  VARN_OPT_ACCESSORS_(varname__, param_type__)

// A holder without a value (twins and aliases).
#define VARN_OPT_VALUELESS_(struct__, member__)				\
 private:								\
  struct struct__ : public options::Struct_var				\
  {									\
    struct__();								\
    void								\
    parse_to_value(const char*, const char*, Command_line*,		\
		   General_options*) override;				\
    options::One_option option;						\
  };									\
  struct__ member__;

#define VARN_OPT_SPECIAL(varname__, dashes__, shortname__, helparg__,	\
			 helpstring__)					\
 private:								\
  options::Struct_special varname__##_initializer_;			\
 public:								\
  void									\
  parse_##varname__(const char* option, const char* arg, Command_line*);

#define VARN_OPT_BOOL(varname__, dashes__, shortname__, init__,	\
		      helpstring__, twin__, twinname__, twinhelp__)	\
  VARN_OPT_VALUED_(varname__, bool, bool)				\
  VARN_OPT_VALUELESS_(Struct_##twin__, twin__##_initializer_)

#define VARN_OPT_ALIAS(varname__, dashes__, shortname__, helpstring__,	\
		       target__, value__, twin__, twinname__,		\
		       twinhelp__)					\
  VARN_OPT_VALUELESS_(Struct_##varname__, varname__##_)			\
  VARN_OPT_VALUELESS_(Struct_##twin__, twin__##_initializer_)

#define VARN_OPT_UINT64_ALIAS(varname__, dashes__, shortname__,	\
			      helparg__, helpstring__, target__)	\
  VARN_OPT_VALUELESS_(Struct_##varname__, varname__##_)

#define VARN_OPT_STRING(varname__, dashes__, shortname__, init__,	\
			helparg__, helpstring__)			\
  VARN_OPT_VALUED_(varname__, const char*, const char*)

#define VARN_OPT_OPTIONAL_STRING(varname__, dashes__, shortname__,	\
				 init__, implicit__, helparg__,	\
				 helpstring__)				\
  VARN_OPT_VALUED_(varname__, const char*, const char*)

#define VARN_OPT_UINT(varname__, dashes__, shortname__, init__, text__,	\
		      helparg__, helpstring__, optional__)		\
  VARN_OPT_VALUED_(varname__, int, int)

#define VARN_OPT_INT(varname__, dashes__, shortname__, init__, text__,	\
		     helparg__, helpstring__)				\
  VARN_OPT_VALUED_(varname__, int, int)

#define VARN_OPT_UINT64(varname__, dashes__, shortname__, init__,	\
			text__, helparg__, helpstring__)		\
  VARN_OPT_VALUED_(varname__, uint64_t, uint64_t)

#define VARN_OPT_DOUBLE(varname__, dashes__, shortname__, init__,	\
			text__, helparg__, helpstring__)		\
  VARN_OPT_VALUED_(varname__, double, double)

#define VARN_OPT_PERCENT(varname__, dashes__, shortname__, init__,	\
			 text__, helparg__, helpstring__)		\
  VARN_OPT_VALUED_(varname__, double, double)

#define VARN_OPT_CHOICES(varname__, dashes__, shortname__, init__,	\
			 helparg__, helpstring__, ...)			\
  VARN_OPT_VALUED_(varname__, const char*, const char*)

#define VARN_OPT_SET(varname__, dashes__, shortname__, helparg__,	\
		     helpstring__)					\
  VARN_OPT_HOLDER_(varname__, options::String_set)			\
  VARN_OPT_ACCESSORS_(varname__, const options::String_set&)		\
 public:								\
  bool									\
  any_##varname__() const						\
  { return !this->varname__##_.value.empty(); }				\
									\
  bool									\
  is_##varname__(const char* symbol) const				\
  {									\
    return (!this->varname__##_.value.empty()				\
	    && (this->varname__##_.value.find(std::string(symbol))	\
		!= this->varname__##_.value.end()));			\
  }									\
									\
  options::String_set::const_iterator					\
  varname__##_begin() const						\
  { return this->varname__##_.value.begin(); }				\
									\
  options::String_set::const_iterator					\
  varname__##_end() const						\
  { return this->varname__##_.value.end(); }				\
 private:

#define VARN_OPT_DIRLIST(varname__, dashes__, shortname__, helparg__,	\
			 helpstring__)					\
  VARN_OPT_HOLDER_(varname__, General_options::Dir_list)		\
  VARN_OPT_ACCESSORS_(varname__, const General_options::Dir_list&)	\
 private:								\
  void									\
  add_to_##varname__(const char* dir)					\
  { this->varname__##_.value.push_back(Search_directory(dir, false)); } \
									\
  void									\
  add_search_directory_to_##varname__(const Search_directory& dir)	\
  { this->varname__##_.value.push_back(dir); }

// The whole option set: 310 options in table order, then the settings
// that the special options and finalisation derive.

class General_options
{
 public:
  typedef std::vector<Search_directory> Dir_list;

  enum Object_format
  {
    OBJECT_FORMAT_ELF,
    OBJECT_FORMAT_BINARY
  };

  enum Execstack
  {
    EXECSTACK_FROM_INPUT,
    EXECSTACK_YES,
    EXECSTACK_NO
  };

  enum Icf_status
  {
    ICF_NONE,
    ICF_ALL,
    ICF_SAFE
  };

  enum Incremental_mode
  {
    INCREMENTAL_OFF,
    INCREMENTAL_UPDATE,
    INCREMENTAL_FULL,
    INCREMENTAL_AUTO
  };

  enum Fix_v4bx
  {
    FIX_V4BX_NONE,
    FIX_V4BX_REPLACE,
    FIX_V4BX_INTERWORKING
  };

  enum Endianness
  {
    ENDIANNESS_NOT_SET,
    ENDIANNESS_BIG,
    ENDIANNESS_LITTLE
  };

  General_options();
  ~General_options();

  // Input and output format names to Object_format.
  static Object_format
  string_to_object_format(const char* arg);

#include "options-table.h"

 public:
  // The --format and --oformat values as formats; evaluated on each call.
  Object_format
  format_enum() const;

  Object_format
  oformat_enum() const;

  // Completes the option set after the last word (implications, search
  // path, system root, fatal combinations).
  void
  finalize();

  // The output file name (-o).
  const char*
  output_file_name() const
  { return this->output(); }

  bool
  output_is_position_independent() const
  { return this->shared() || this->pie(); }

  bool
  is_execstack_set() const
  { return this->execstack_status_ != EXECSTACK_FROM_INPUT; }

  bool
  is_stack_executable() const
  { return this->execstack_status_ == EXECSTACK_YES; }

  Icf_status
  icf_status() const
  { return this->icf_status_; }

  bool
  icf_enabled() const
  { return this->icf_status_ != ICF_NONE; }

  bool
  icf_safe_folding() const
  { return this->icf_status_ == ICF_SAFE; }

  bool
  do_demangle() const
  { return this->do_demangle_; }

  bool
  is_static() const
  { return this->static_; }

  bool
  has_plugins() const
  { return this->plugins_ != NULL; }

  Plugin_manager*
  plugins() const
  { return this->plugins_; }

  // The --dynamic-list script.
  const Script_options&
  dynamic_list() const
  { return this->dynamic_list_; }

  // True when no retain-symbols file was read or it names SYMBOL.
  bool
  should_retain_symbol(const char* symbol) const
  {
    return (this->symbols_to_retain_.empty()
	    || (this->symbols_to_retain_.find(symbol)
		!= this->symbols_to_retain_.end()));
  }

  const options::String_set&
  symbols_to_retain() const
  { return this->symbols_to_retain_; }

  // Whether --exclude-libs names the archive FILENAME.
  bool
  check_excluded_libs(const std::string& filename) const;

  // Whether FILENAME lies in a system directory of the search path.
  bool
  is_in_system_directory(const std::string& filename) const;

  // True with the address when --section-start named SECNAME.
  bool
  section_start(const char* secname, uint64_t* paddr) const;

  // Whether --section-start was given at all.
  bool
  any_section_start() const
  { return !this->section_starts_.empty(); }

  Incremental_mode
  incremental_mode() const
  { return this->incremental_mode_; }

  Incremental_disposition
  incremental_disposition() const
  { return this->incremental_disposition_; }

  Incremental_disposition
  incremental_startup_disposition() const
  { return this->incremental_startup_disposition_; }

  bool
  implicit_incremental() const
  { return this->implicit_incremental_; }

  Fix_v4bx
  fix_v4bx() const
  { return this->fix_v4bx_; }

  Endianness
  endianness() const
  { return this->endianness_; }

  bool
  printed_version() const
  { return this->printed_version_; }

  const options::String_set&
  excluded_libs() const
  { return this->excluded_libs_; }

 private:
  General_options(const General_options&) = delete;
  General_options& operator=(const General_options&) = delete;

  friend class Command_line;

  // Appends DIR to the library search path, to be put in the sysroot.
  void
  add_to_library_path_with_sysroot(const std::string& dir)
  { this->add_search_directory_to_library_path(Search_directory(dir, true)); }

  // Applies --sysroot to the library search path.
  void
  add_sysroot();

  void
  add_plugin(const char* filename);

  void
  add_plugin_option(const char* opt);

  bool printed_version_;
  Execstack execstack_status_;
  Icf_status icf_status_;
  bool static_;
  bool do_demangle_;
  Plugin_manager* plugins_;
  Script_options dynamic_list_;
  Incremental_mode incremental_mode_;
  Incremental_disposition incremental_disposition_;
  Incremental_disposition incremental_startup_disposition_;
  bool implicit_incremental_;
  options::String_set excluded_libs_;
  options::String_set symbols_to_retain_;
  std::map<std::string, uint64_t> section_starts_;
  Fix_v4bx fix_v4bx_;
  Endianness endianness_;
};

// The options that apply to the input files that follow them.

class Position_dependent_options
{
 public:
  Position_dependent_options(const General_options& options
			     = Position_dependent_options::default_options_)
  { this->copy_from_options(options); }

  void
  copy_from_options(const General_options& options)
  {
    this->as_needed_ = options.as_needed();
    this->Bdynamic_ = options.Bdynamic();
    this->format_enum_ = options.format_enum();
    this->whole_archive_ = options.whole_archive();
    this->incremental_disposition_ = options.incremental_disposition();
  }

  bool
  as_needed() const
  { return this->as_needed_; }

  bool
  Bdynamic() const
  { return this->Bdynamic_; }

  General_options::Object_format
  format_enum() const
  { return this->format_enum_; }

  bool
  whole_archive() const
  { return this->whole_archive_; }

  Incremental_disposition
  incremental_disposition() const
  { return this->incremental_disposition_; }

  // Scripts change these for the files they name (AS_NEEDED, TARGET).
  void
  set_as_needed(bool as_needed)
  { this->as_needed_ = as_needed; }

  void
  set_format_enum(General_options::Object_format format)
  { this->format_enum_ = format; }

  // The option set that position-dependent defaults come from; built
  // while registration is off.
  static General_options default_options_;

 private:
  bool as_needed_;
  bool Bdynamic_;
  General_options::Object_format format_enum_;
  bool whole_archive_;
  Incremental_disposition incremental_disposition_;
};

// How an input file named on the command line is found.
enum Input_file_type
{
  // A file named directly.
  INPUT_FILE_TYPE_FILE,
  // -lNAME, searched as a library.
  INPUT_FILE_TYPE_LIBRARY,
  // -l:NAME, searched for under exactly that name.
  INPUT_FILE_TYPE_SEARCHED_FILE
};

// One input file named on the command line or in a script.

class Input_file_argument
{
 public:
  Input_file_argument()
    : name_(), type_(INPUT_FILE_TYPE_FILE), extra_search_path_(),
      just_symbols_(false), options_(), arg_serial_(0)
  { }

  Input_file_argument(const char* name, Input_file_type type,
		      const char* extra_search_path, bool just_symbols,
		      const Position_dependent_options& options)
    : name_(name), type_(type), extra_search_path_(extra_search_path),
      just_symbols_(just_symbols), options_(options), arg_serial_(0)
  { }

  Input_file_argument(const char* name, Input_file_type type,
		      const char* extra_search_path, bool just_symbols,
		      const General_options& options)
    : name_(name), type_(type), extra_search_path_(extra_search_path),
      just_symbols_(just_symbols), options_(options), arg_serial_(0)
  { }

  const char*
  name() const
  { return this->name_.c_str(); }

  const Position_dependent_options&
  options() const
  { return this->options_; }

  bool
  is_lib() const
  { return this->type_ == INPUT_FILE_TYPE_LIBRARY; }

  bool
  is_searched_file() const
  { return this->type_ == INPUT_FILE_TYPE_SEARCHED_FILE; }

  Input_file_type
  type() const
  { return this->type_; }

  const char*
  extra_search_path() const
  {
    return (this->extra_search_path_.empty()
	    ? NULL
	    : this->extra_search_path_.c_str());
  }

  bool
  just_symbols() const
  { return this->just_symbols_; }

  // Whether the file may need a search along the library path.
  bool
  may_need_search() const
  {
    return (this->is_lib()
	    || this->is_searched_file()
	    || !this->extra_search_path_.empty());
  }

  unsigned int
  arg_serial() const
  { return this->arg_serial_; }

  void
  set_arg_serial(unsigned int arg_serial)
  { this->arg_serial_ = arg_serial; }

 private:
  std::string name_;
  Input_file_type type_;
  std::string extra_search_path_;
  bool just_symbols_;
  Position_dependent_options options_;
  unsigned int arg_serial_;
};

class Input_file_group;
class Input_file_lib;
class Script_info;

// One command-line input: a file, a group or a library.

class Input_argument
{
 public:
  explicit Input_argument(const Input_file_argument& file)
    : is_file_(true), file_(file), group_(NULL), lib_(NULL),
      script_info_(NULL), parent_(NULL), parent_file_(0, 0)
  { }

  explicit Input_argument(Input_file_argument&& file)
    : is_file_(true), file_(std::move(file)), group_(NULL), lib_(NULL),
      script_info_(NULL), parent_(NULL), parent_file_(0, 0)
  { }

  explicit Input_argument(Input_file_group* group)
    : is_file_(false), file_(), group_(group), lib_(NULL), script_info_(NULL),
      parent_(NULL), parent_file_(0, 0)
  { }

  explicit Input_argument(Input_file_lib* lib)
    : is_file_(false), file_(), group_(NULL), lib_(lib), script_info_(NULL),
      parent_(NULL), parent_file_(0, 0)
  { }

  bool
  is_file() const
  { return this->is_file_; }

  const Input_file_argument&
  file() const
  {
    varn_assert(this->is_file_);
    return this->file_;
  }

  bool
  is_group() const
  { return !this->is_file_ && this->lib_ == NULL; }

  // The group or library is allocated once and outlives the argument.
  Input_file_group*
  group() const
  {
    varn_assert(this->is_group());
    return this->group_;
  }

  bool
  is_lib() const
  { return !this->is_file_ && this->group_ == NULL; }

  Input_file_lib*
  lib() const
  {
    varn_assert(this->is_lib());
    return this->lib_;
  }

  // The script that named this argument, filled by the readers.
  Script_info*
  script_info() const
  { return this->script_info_; }

  void
  set_script_info(Script_info* info)
  { this->script_info_ = info; }

  // The argument of the input script that named this one, or null, and
  // that script's file as device and inode numbers.
  const Input_argument*
  parent() const
  { return this->parent_; }

  const std::pair<uint64_t, uint64_t>&
  parent_file() const
  { return this->parent_file_; }

  // Sets the parent of this argument and of the files of its group or
  // library.
  void
  set_parent(const Input_argument* parent,
	     const std::pair<uint64_t, uint64_t>& parent_file);

 private:
  bool is_file_;
  Input_file_argument file_;
  Input_file_group* group_;
  Input_file_lib* lib_;
  Script_info* script_info_;
  const Input_argument* parent_;
  std::pair<uint64_t, uint64_t> parent_file_;
};

typedef std::vector<Input_argument> Input_argument_list;

// The files of a group or a library, in command-line order.

class Input_file_list
{
 public:
  typedef Input_argument_list::const_iterator const_iterator;

  // Adds a file, taking over the contents of ARG.
  Input_argument&
  add_file(Input_file_argument&& arg)
  {
    this->files_.push_back(Input_argument(std::move(arg)));
    return this->files_.back();
  }

  const_iterator
  begin() const
  { return this->files_.begin(); }

  const_iterator
  end() const
  { return this->files_.end(); }

  size_t
  size() const
  { return this->files_.size(); }

  void
  set_parent(const Input_argument* parent,
	     const std::pair<uint64_t, uint64_t>& parent_file)
  {
    for (Input_argument& arg : this->files_)
      arg.set_parent(parent, parent_file);
  }

 private:
  Input_argument_list files_;
};

// The files of a --start-group ... --end-group.

class Input_file_group : public Input_file_list
{ };

// The files of a --start-lib ... --end-lib, with the position-dependent
// options in force at --start-lib.

class Input_file_lib : public Input_file_list
{
 public:
  Input_file_lib(const Position_dependent_options& options)
    : options_(options)
  { }

  const Position_dependent_options&
  options() const
  { return this->options_; }

 private:
  Position_dependent_options options_;
};

inline void
Input_argument::set_parent(const Input_argument* parent,
			   const std::pair<uint64_t, uint64_t>& parent_file)
{
  this->parent_ = parent;
  this->parent_file_ = parent_file;
  if (this->group_ != NULL)
    this->group_->set_parent(parent, parent_file);
  if (this->lib_ != NULL)
    this->lib_->set_parent(parent, parent_file);
}

// The ordered inputs of the command line.

class Input_arguments
{
 public:
  typedef Input_argument_list::const_iterator const_iterator;

  Input_arguments()
    : input_argument_list_(), in_group_(false), in_lib_(false),
      file_count_(0)
  { }

  // The groups and libraries belong to the list.
  ~Input_arguments();

  Input_arguments(const Input_arguments&) = delete;
  Input_arguments& operator=(const Input_arguments&) = delete;

  // Adds a file, taking over the contents of ARG, and returns its
  // argument.
  const Input_argument&
  add_file(Input_file_argument& arg);

  // Makes room for COUNT top-level arguments.
  void
  reserve(size_t count)
  { this->input_argument_list_.reserve(count); }

  void
  start_group();

  void
  end_group();

  void
  start_lib(const Position_dependent_options& options);

  void
  end_lib();

  bool
  in_group() const
  { return this->in_group_; }

  bool
  in_lib() const
  { return this->in_lib_; }

  const_iterator
  begin() const
  { return this->input_argument_list_.begin(); }

  const_iterator
  end() const
  { return this->input_argument_list_.end(); }

  // The number of top-level arguments.
  size_t
  size() const
  { return this->input_argument_list_.size(); }

  bool
  empty() const
  { return this->input_argument_list_.empty(); }

  // The number of files added, in groups and libraries too.
  unsigned int
  number_of_input_files() const
  { return this->file_count_; }

  // Sets the parent of every argument (see Input_argument::set_parent).
  void
  set_parent(const Input_argument* parent,
	     const std::pair<uint64_t, uint64_t>& parent_file)
  {
    for (Input_argument& arg : this->input_argument_list_)
      arg.set_parent(parent, parent_file);
  }

 private:
  Input_argument_list input_argument_list_;
  bool in_group_;
  bool in_lib_;
  unsigned int file_count_;
};

// The parsed command line.

class Command_line
{
 public:
  typedef Input_arguments::const_iterator const_iterator;

  Command_line();

  // Processes ARGV, the words after the program name, and finalises the
  // options.
  void
  process(int argc, const char** argv);

  // Handles the option word ARGV[I]; returns the index of the next
  // unprocessed word.  Also used for options written inside scripts.
  int
  process_one_option(int argc, const char** argv, int i,
		     bool* no_more_options);

  const General_options&
  options() const
  { return this->options_; }

  const Position_dependent_options&
  position_dependent_options() const
  { return this->position_options_; }

  Script_options&
  script_options()
  { return this->script_options_; }

  const Script_options&
  script_options() const
  { return this->script_options_; }

  // Finalises the version information of the dynamic list and of the
  // script options and returns the latter's.
  const Version_script_info*
  version_script();

  Input_arguments&
  inputs()
  { return this->inputs_; }

  const Input_arguments&
  inputs() const
  { return this->inputs_; }

  unsigned int
  number_of_input_files() const
  { return this->inputs_.number_of_input_files(); }

  const_iterator
  begin() const
  { return this->inputs_.begin(); }

  const_iterator
  end() const
  { return this->inputs_.end(); }

 private:
  Command_line(const Command_line&) = delete;
  Command_line& operator=(const Command_line&) = delete;

  // Switches registration on before the option set is built.
  struct Pre_options
  {
    Pre_options();
  };

  Pre_options pre_options_;
  General_options options_;
  Position_dependent_options position_options_;
  Script_options script_options_;
  Input_arguments inputs_;
};

} // End namespace varn.

#endif // !defined(VARN_OPTIONS_H)
