// options-table.cc -- constructors and parsers of the option holders, and
// the General_options constructor.

#include "varn.h"
#include "options.h"

namespace varn
{

// Holder constructors and parse_to_value, one set per table row.

#define VARN_OPT_VALUED_DEF_(varname__, dashes__, shortname__, default__, \
			     helpstring__, helparg__, optional__, init__,	\
			     ...)						\
  General_options::Struct_##varname__::Struct_##varname__()		\
    : option(#varname__, options::dashes__, shortname__, default__,	\
	     helpstring__, helparg__, optional__, this),		\
      user_set_via_option(false), value(init__)				\
  { }									\
									\
  void									\
  General_options::Struct_##varname__::parse_to_value(			\
      const char* option_name, const char* arg, Command_line*,		\
      General_options*)							\
  {									\
    __VA_ARGS__;							\
    this->user_set_via_option = true;					\
  }

// A twin or alias that stores VALUE into the bool option TARGET.
#define VARN_OPT_SETTER_DEF_(struct__, longname__, dashes__, shortname__, \
			     default__, helpstring__, target__, value__) \
  General_options::struct__::struct__()					\
    : option(longname__, options::dashes__, shortname__, default__,	\
	     helpstring__, NULL, false, this)				\
  { }									\
									\
  void									\
  General_options::struct__::parse_to_value(const char*, const char*,	\
					    Command_line*,		\
					    General_options* opts)	\
  {									\
    opts->set_##target__(value__);					\
    opts->set_user_set_##target__();					\
  }

// Nothing is generated here for a special row: its holder is the shared Struct_special, built in
// the constructor's initialiser list, and its parse_ handler is written by hand as a
// General_options member.
#define VARN_OPT_SPECIAL(varname__, dashes__, shortname__, helparg__,	\
			 helpstring__)

// Builds two holders. The main one stores true; the twin owns no value and stores false into the
// same option, marking it as set by the user too. Given both, the later one wins. The default
// texts are opposites: an initial value of true yields "true" for the option and "false" for the
// twin.
#define VARN_OPT_BOOL(varname__, dashes__, shortname__, init__,	\
		      helpstring__, twin__, twinname__, twinhelp__)	\
  VARN_OPT_VALUED_DEF_(varname__, dashes__, shortname__,		\
		       (init__) ? "true" : "false", helpstring__, NULL,	\
		       false, init__,					\
		       options::parse_bool(option_name, arg, &this->value)) \
  VARN_OPT_SETTER_DEF_(Struct_##twin__, twinname__, dashes__, '\0',	\
		       (init__) ? "false" : "true", twinhelp__,		\
		       varname__, false)

// Neither holder has a value, so both write TARGET and mark TARGET as user-set. With a value of
// true, the alias stores true and its twin stores false. Code that wants the result has to read
// TARGET.
#define VARN_OPT_ALIAS(varname__, dashes__, shortname__, helpstring__,	\
		       target__, value__, twin__, twinname__,		\
		       twinhelp__)					\
  VARN_OPT_SETTER_DEF_(Struct_##varname__, #varname__, dashes__,	\
		       shortname__, "", helpstring__, target__, value__) \
  VARN_OPT_SETTER_DEF_(Struct_##twin__, twinname__, dashes__, '\0', "",	\
		       twinhelp__, target__, !(value__))

// Parses straight into the target's value and marks the target as user-set. The option name passed
// on is the word as typed, so an error message names the alias and not the target.
#define VARN_OPT_UINT64_ALIAS(varname__, dashes__, shortname__,	\
			      helparg__, helpstring__, target__)	\
  General_options::Struct_##varname__::Struct_##varname__()		\
    : option(#varname__, options::dashes__, shortname__, "",		\
	     helpstring__, helparg__, false, this)			\
  { }									\
									\
  void									\
  General_options::Struct_##varname__::parse_to_value(			\
      const char* option_name, const char* arg, Command_line*,		\
      General_options* opts)						\
  {									\
    options::parse_uint64(option_name, arg, &opts->target__##_.value);	\
    opts->set_user_set_##target__();					\
  }

// The initial value serves twice, as value and as default text. A null one stays null in the
// value, while the descriptor turns its copy into "". The value is a bare pointer to the argument,
// so the argument text must outlive the option set.
#define VARN_OPT_STRING(varname__, dashes__, shortname__, init__,	\
			helparg__, helpstring__)			\
  VARN_OPT_VALUED_DEF_(varname__, dashes__, shortname__, init__,	\
		       helpstring__, helparg__, false, init__,		\
		       options::parse_string(option_name, arg, &this->value))

// Two defaults are at work: init__ holds while the option is absent, implicit__ is what
// parse_long_option hands over when the option is given bare. "--foo=bar" yields bar, but in
// "--foo bar" the second word is not taken as the argument.
#define VARN_OPT_OPTIONAL_STRING(varname__, dashes__, shortname__,	\
				 init__, implicit__, helparg__,	\
				 helpstring__)				\
  VARN_OPT_VALUED_DEF_(varname__, dashes__, shortname__, implicit__,	\
		       helpstring__, helparg__, true, init__,		\
		       options::parse_optional_string(option_name, arg,	\
						      &this->value))

// A number parsed by options::PARSER__.
#define VARN_OPT_NUMBER_(varname__, dashes__, shortname__, init__, text__, \
			 helparg__, helpstring__, optional__, parser__)	\
  VARN_OPT_VALUED_DEF_(varname__, dashes__, shortname__, text__,	\
		       helpstring__, helparg__, optional__, init__,	\
		       options::parser__(option_name, arg, &this->value))

// The one number kind whose argument may be optional. For such a row text__ is parsed when the
// argument is left out, so it has to be a number parse_uint accepts.
#define VARN_OPT_UINT(varname__, dashes__, shortname__, init__, text__,	\
		      helparg__, helpstring__, optional__)		\
  VARN_OPT_NUMBER_(varname__, dashes__, shortname__, init__, text__,	\
		   helparg__, helpstring__, optional__, parse_uint)

#define VARN_OPT_INT(varname__, dashes__, shortname__, init__, text__,	\
		     helparg__, helpstring__)				\
  VARN_OPT_NUMBER_(varname__, dashes__, shortname__, init__, text__,	\
		   helparg__, helpstring__, false, parse_int)

#define VARN_OPT_UINT64(varname__, dashes__, shortname__, init__,	\
			text__, helparg__, helpstring__)		\
  VARN_OPT_NUMBER_(varname__, dashes__, shortname__, init__, text__,	\
		   helparg__, helpstring__, false, parse_uint64)

#define VARN_OPT_DOUBLE(varname__, dashes__, shortname__, init__,	\
			text__, helparg__, helpstring__)		\
  VARN_OPT_NUMBER_(varname__, dashes__, shortname__, init__, text__,	\
		   helparg__, helpstring__, false, parse_double)

// Only typed arguments are divided by 100: an argument of 25 is stored as 0.25. The initial value
// is stored as written, so a table row must give it as a fraction.
#define VARN_OPT_PERCENT(varname__, dashes__, shortname__, init__,	\
			 text__, helparg__, helpstring__)		\
  VARN_OPT_NUMBER_(varname__, dashes__, shortname__, init__, text__,	\
		   helparg__, helpstring__, false, parse_percent)

// The choices become a static array inside the parser, and their count comes from its size. The
// commas between them survive because the parser body is passed on as variadic arguments. The
// initial value is not checked against the list.
#define VARN_OPT_CHOICES(varname__, dashes__, shortname__, init__,	\
			 helparg__, helpstring__, ...)			\
  VARN_OPT_VALUED_DEF_(varname__, dashes__, shortname__, init__,	\
		       helpstring__, helparg__, false, init__,		\
		       static const char* const choices[] = { __VA_ARGS__ }; \
		       options::parse_choices(option_name, arg,		\
					      &this->value, choices,	\
					      (sizeof choices		\
					       / sizeof choices[0])))

// The empty init__ argument turns the initialiser into value(), an empty set. Repeated uses of the
// option add to the set instead of replacing it.
#define VARN_OPT_SET(varname__, dashes__, shortname__, helparg__,	\
		     helpstring__)					\
  VARN_OPT_VALUED_DEF_(varname__, dashes__, shortname__, "",		\
		       helpstring__, helparg__, false, ,		\
		       options::parse_set(option_name, arg, &this->value))

// Starts empty like a set, but keeps the order and the duplicates of the command line.
#define VARN_OPT_DIRLIST(varname__, dashes__, shortname__, helparg__,	\
			 helpstring__)					\
  VARN_OPT_VALUED_DEF_(varname__, dashes__, shortname__, "",		\
		       helpstring__, helparg__, false, ,		\
		       options::parse_dirlist(option_name, arg,		\
					      &this->value))

#include "options-table.h"

// The constructor: the holders are built in declaration order, which is
// table order; only the special holders need arguments.

#define VARN_OPT_SPECIAL(varname__, dashes__, shortname__, helparg__,	\
			 helpstring__)					\
  varname__##_initializer_(#varname__, options::dashes__, shortname__,	\
			   &General_options::parse_##varname__,		\
			   helpstring__, helparg__),
// These kinds have default constructors, so their rows must vanish from the initialiser list. A
// new kind of row needs an empty definition here as well as its definitions above and in
// options.h.
#define VARN_OPT_BOOL(...)
#define VARN_OPT_ALIAS(...)
#define VARN_OPT_UINT64_ALIAS(...)
#define VARN_OPT_STRING(...)
#define VARN_OPT_OPTIONAL_STRING(...)
#define VARN_OPT_UINT(...)
#define VARN_OPT_INT(...)
#define VARN_OPT_UINT64(...)
#define VARN_OPT_DOUBLE(...)
#define VARN_OPT_PERCENT(...)
#define VARN_OPT_CHOICES(...)
#define VARN_OPT_SET(...)
#define VARN_OPT_DIRLIST(...)

// The expansion of each special row ends in a comma, so an ordinary member has to follow the
// included table. The holders register themselves while they are built, which is why the body
// switches registration off only afterwards: a second registered set would trip the assertion on
// short letters already in use.
General_options::General_options()
  :
#include "options-table.h"
    printed_version_(false),
    execstack_status_(EXECSTACK_FROM_INPUT),
    icf_status_(ICF_NONE),
    static_(false),
    do_demangle_(false),
    plugins_(NULL),
    dynamic_list_(),
    incremental_mode_(INCREMENTAL_OFF),
    incremental_disposition_(INCREMENTAL_STARTUP),
    incremental_startup_disposition_(INCREMENTAL_CHECK),
    implicit_incremental_(false),
    excluded_libs_(),
    symbols_to_retain_(),
    section_starts_(),
    fix_v4bx_(FIX_V4BX_NONE),
    endianness_(ENDIANNESS_NOT_SET)
{
  // Only the option set of the command line registers its descriptors.
  options::ready_to_register = false;
}

// The plugin manager is not ours to delete.
General_options::~General_options() = default;

// The registration flag has a constant initial value of false, in force before constructors of
// globals run. Building this object therefore does not touch the registries, which live in another
// source file and may not be constructed yet.
General_options Position_dependent_options::default_options_;

} // End namespace varn.
