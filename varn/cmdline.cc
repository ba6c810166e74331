// cmdline.cc -- command-line processing: option words, clusters, -z,
// groups and libraries, and the special options.

#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <vector>

#include "varn.h"
#include "errors.h"
#include "parameters.h"
#include "target-select.h"
#include "options.h"

namespace varn
{

namespace
{

// The -z option: its argument names a DASH_Z option, which then takes
// its place.  Never registered or listed.
options::One_option dash_z("", options::DASH_Z, 'z', "", NULL, "Z-OPTION",
			   false, NULL);

// The exit status of an option that ends the process early: errors
// counted before it still fail the run.
Exit_status
early_exit_status()
{
  // The errors object may not be set when an option runs; that counts as no errors.
  const Errors* errors = parameters->errors();
  return (errors != NULL && errors->error_count() > 0) ? VARN_ERR : VARN_OK;
}

} // End anonymous namespace.

// Input_arguments.

Input_arguments::~Input_arguments()
{
  // Groups and libs are held by pointer and belong to this list, so they are freed here; plain
  // files need no such step.
  for (Input_argument& arg : this->input_argument_list_)
    {
      if (arg.is_group())
	delete arg.group();
      else if (arg.is_lib())
	delete arg.lib();
    }
}

// The file goes into the open group or lib if there is one, else to the top level. It is moved
// from, so the caller must not rely on its contents afterwards.
const Input_argument&
Input_arguments::add_file(Input_file_argument& file)
{
  // The serial is taken before the destination is chosen, so files inside groups and libs share
  // one numbering with the top-level ones.
  file.set_arg_serial(++this->file_count_);
  if (this->in_group_)
    {
      // The open group is the last top-level entry, because nothing is appended at the top level
      // until end_group clears the flag.
      varn_assert(!this->input_argument_list_.empty()
		  && this->input_argument_list_.back().is_group());
      return this->input_argument_list_.back().group()->add_file(
	  std::move(file));
    }
  if (this->in_lib_)
    {
      varn_assert(!this->input_argument_list_.empty()
		  && this->input_argument_list_.back().is_lib());
      return this->input_argument_list_.back().lib()->add_file(
	  std::move(file));
    }
  this->input_argument_list_.push_back(Input_argument(std::move(file)));
  return this->input_argument_list_.back();
}

// Groups and libs exclude each other and themselves, which lets add_file look at the last entry
// alone to find the open container.
void
Input_arguments::start_group()
{
  if (this->in_group_)
    varn_fatal(_("May not nest groups"));
  if (this->in_lib_)
    varn_fatal(_("may not nest groups in libraries"));
  Input_file_group* group = new Input_file_group();
  this->input_argument_list_.push_back(Input_argument(group));
  this->in_group_ = true;
}

void
Input_arguments::end_group()
{
  if (!this->in_group_)
    varn_fatal(_("Group end without group start"));
  // Only the flag changes; the group stays in the list, and the next file starts a new top-level
  // entry.
  this->in_group_ = false;
}

void
Input_arguments::start_lib(const Position_dependent_options& options)
{
  if (this->in_lib_)
    varn_fatal(_("may not nest libraries"));
  if (this->in_group_)
    varn_fatal(_("may not nest libraries in groups"));
  Input_file_lib* lib = new Input_file_lib(options);
  this->input_argument_list_.push_back(Input_argument(lib));
  this->in_lib_ = true;
}

void
Input_arguments::end_lib()
{
  if (!this->in_lib_)
    varn_fatal(_("lib end without lib start"));
  this->in_lib_ = false;
}

// Command_line.

Command_line::Pre_options::Pre_options()
{
  // Members are built in declaration order, so pre_options_ has to stay declared before options_
  // for this flag to be up when the options are constructed.
  options::ready_to_register = true;
}

Command_line::Command_line()
  : pre_options_(), options_(),
    position_options_(Position_dependent_options::default_options_),
    script_options_(), inputs_()
{
}

// Walks the words in order, since files and options affect each other by position. finalize comes
// last, once every word has had its effect on the options.
void
Command_line::process(int argc, const char** argv)
{
  // At most one top-level argument a word.
  this->inputs_.reserve(argc);

  bool no_more_options = false;
  int i = 0;
  while (i < argc)
    {
      // Each file records the position-dependent options before it.
      this->position_options_.copy_from_options(this->options_);
      if (no_more_options || argv[i][0] != '-')
	{
	  Input_file_argument file(argv[i], INPUT_FILE_TYPE_FILE, "", false,
				   this->position_options_);
	  this->inputs_.add_file(file);
	  ++i;
	}
      else
	i = this->process_one_option(argc, argv, i, &no_more_options);
    }

  // A group still open at the end is reported here, because only the end of the words shows that
  // its end is missing.
  if (this->inputs_.in_group())
    {
      fprintf(stderr, _("%s: missing group end\n"), program_name);
      usage();
    }

  this->options_.finalize();
}

// Handles the option at argv[i] and returns the index of the next unread word: i + 1, or i + 2
// when the following word served as a one-letter option's argument. A long option has its index
// set by parse_long_option.
int
Command_line::process_one_option(int argc, const char** argv, int i,
				 bool* no_more_options)
{
  varn_assert(!*no_more_options && argv[i][0] == '-');
  const char* const word = argv[i];

  if (strcmp(word, "--") == 0)
    {
      *no_more_options = true;
      return i + 1;
    }

  // The whole word is tried as a long option first; only if that finds nothing is it read as a
  // cluster of letters.
  int new_i = i;
  const char* arg;
  options::One_option* option =
    options::parse_long_option(argc, argv, false, &arg, &new_i);
  if (option != NULL)
    {
      option->reader->parse_to_value(word, arg, this, &this->options_);
      return new_i;
    }

  // A cluster of one-letter options, the last of which may take the rest
  // of the word or the next word as its argument.
  const char* s = word + 1;
  // A lone "-" has no letters and is rejected, so the loop below starts with at least one.
  if (*s == '\0')
    usage(N_("unknown option"), word);
  while (*s != '\0')
    {
      // The cast keeps bytes above 127 from becoming negative indexes, and the range check below
      // then rejects them before short_options is read.
      const int c = static_cast<unsigned char>(*s);
      if (c == 'z')
	option = &dash_z;
      else
	{
	  if (c >= 128 || options::short_options[c] == NULL)
	    usage(N_("unknown option"), word);
	  option = options::short_options[c];
	}

      bool done = false;
      if (option->takes_argument())
	{
	  // If x takes an argument, "-xfoo" gives "foo" and moves on one word, while "-x foo" gives
	  // "foo" and moves on two.
	  const char* rest = s + 1;
	  if (*rest != '\0')
	    {
	      arg = rest;
	      new_i = i + 1;
	    }
	  else if (option->takes_optional_argument())
	    {
	      // An optional argument must be attached to its letter. The next word is never taken for
	      // it, as it could be a file or another option.
	      arg = option->default_value;
	      new_i = i + 1;
	    }
	  else if (i + 1 < argc)
	    {
	      arg = argv[i + 1];
	      new_i = i + 2;
	    }
	  else
	    usage(N_("missing argument"), word);
	  done = true;
	}
      else
	{
	  arg = NULL;
	  // Only the last letter of the word ends the cluster; after an earlier one the loop goes on
	  // with the next letter.
	  if (s[1] == '\0')
	    {
	      done = true;
	      new_i = i + 1;
	    }
	}

      if (option == &dash_z)
	{
	  // The keyword, with "=" and a value when it takes one.
	  const char* zargv[1] = { arg };
	  // The one-element array confines the search to this argument, so a keyword's value must
	  // follow "=" and cannot come from the next word. zi is discarded, as new_i already points
	  // past the -z argument.
	  int zi = 0;
	  const char* zarg;
	  option = options::parse_long_option(1, zargv, true, &zarg, &zi);
	  if (option == NULL)
	    usage(N_("unknown -z option"), arg);
	  arg = zarg;
	}

      option->reader->parse_to_value(word, arg, this, &this->options_);
      if (done)
	return new_i;
      ++s;
    }
  // The last letter sets done on either path, so the loop returns before it can run out of
  // letters.
  varn_unreachable();
}

// Not a plain accessor: it finalizes the version information of the dynamic list as well as that
// of the scripts, and returns the latter.
const Version_script_info*
Command_line::version_script()
{
  this->options_.dynamic_list_.version_script_info()->finalize();
  Version_script_info* info = this->script_options_.version_script_info();
  info->finalize();
  return info;
}

// The special options.

void
General_options::parse_help(const char*, const char*, Command_line*)
{
  options::help();
  varn_exit(early_exit_status());
}

void
General_options::parse_version(const char* opt, const char*, Command_line*)
{
  // "-v" prints the short form and lets processing go on, while "--version" does not start with
  // "-v", so it prints the long form and exits.
  bool short_form = is_prefix_of("-v", opt);
  print_version(short_form);
  this->printed_version_ = true;
  if (!short_form)
    varn_exit(early_exit_status());
}

// Unlike parse_version with the long form, this returns after printing, so the remaining words are
// still processed.
void
General_options::parse_V(const char*, const char*, Command_line*)
{
  print_version(true);
  this->printed_version_ = true;

  std::vector<const char*> names;
  supported_target_names(&names);
  printf(_("  Supported targets:\n"));
  for (const char* name : names)
    printf("   %s\n", name);

  // The vector is reused, so the target names must go before the emulation names are collected.
  names.clear();
  supported_emulation_names(&names);
  printf(_("  Supported emulations:\n"));
  for (const char* name : names)
    printf("   %s\n", name);
}

void
General_options::parse_defsym(const char*, const char* arg,
			      Command_line* cmdline)
{
  cmdline->script_options().define_symbol(arg);
}

void
General_options::parse_dynamic_list(const char*, const char* arg,
				    Command_line* cmdline)
{
  if (!read_dynamic_list(arg, cmdline, &this->dynamic_list_))
    varn_fatal(_("unable to parse dynamic-list script file %s"), arg);
}

void
General_options::parse_exclude_libs(const char*, const char* arg,
				    Command_line*)
{
  // One piece before every "," or ":" and one after the last separator
  // that more text follows.
  const char* p = arg;
  while (*p != '\0')
    {
      // "a,,b:" gives "a", an empty name and "b": adjacent separators yield an empty piece, a
      // trailing one does not.
      size_t len = strcspn(p, ",:");
      this->excluded_libs_.insert(std::string(p, len));
      p += len;
      if (*p != '\0')
	++p;
    }
}

// Writes the same field as parse_EL, so whichever of the two comes later on the command line
// decides.
void
General_options::parse_EB(const char*, const char*, Command_line*)
{
  this->endianness_ = ENDIANNESS_BIG;
}

void
General_options::parse_EL(const char*, const char*, Command_line*)
{
  this->endianness_ = ENDIANNESS_LITTLE;
}

// Shares its field with the interworking variant below; the later option replaces the earlier.
void
General_options::parse_fix_v4bx(const char*, const char*, Command_line*)
{
  this->fix_v4bx_ = FIX_V4BX_REPLACE;
}

void
General_options::parse_fix_v4bx_interworking(const char*, const char*,
					     Command_line*)
{
  this->fix_v4bx_ = FIX_V4BX_INTERWORKING;
}

// This and the next three methods assign one mode field, so the last such option wins.
void
General_options::parse_incremental(const char*, const char*, Command_line*)
{
  this->incremental_mode_ = INCREMENTAL_AUTO;
}

void
General_options::parse_no_incremental(const char*, const char*,
				      Command_line*)
{
  this->incremental_mode_ = INCREMENTAL_OFF;
}

void
General_options::parse_incremental_full(const char*, const char*,
					Command_line*)
{
  this->incremental_mode_ = INCREMENTAL_FULL;
}

void
General_options::parse_incremental_update(const char*, const char*,
					  Command_line*)
{
  this->incremental_mode_ = INCREMENTAL_UPDATE;
}

// The changed, unchanged and unknown variants leave incremental_mode_ alone. They raise the
// implicit flag and overwrite one shared disposition.
void
General_options::parse_incremental_changed(const char*, const char*,
					   Command_line*)
{
  this->implicit_incremental_ = true;
  this->incremental_disposition_ = INCREMENTAL_CHANGED;
}

void
General_options::parse_incremental_unchanged(const char*, const char*,
					     Command_line*)
{
  this->implicit_incremental_ = true;
  this->incremental_disposition_ = INCREMENTAL_UNCHANGED;
}

void
General_options::parse_incremental_unknown(const char*, const char*,
					   Command_line*)
{
  this->implicit_incremental_ = true;
  // The "unknown" option is stored as INCREMENTAL_CHECK, not under a name of its own.
  this->incremental_disposition_ = INCREMENTAL_CHECK;
}

void
General_options::parse_incremental_startup_unchanged(const char*,
						     const char*,
						     Command_line*)
{
  this->implicit_incremental_ = true;
  // Startup files have a separate field, so this does not disturb the disposition set by the
  // methods above.
  this->incremental_startup_disposition_ = INCREMENTAL_UNCHANGED;
}

void
General_options::parse_just_symbols(const char*, const char* arg,
				    Command_line* cmdline)
{
  // The true argument is what sets this file apart from an ordinary input. Passing *this records
  // the option values in force at this point of the command line.
  Input_file_argument file(arg, INPUT_FILE_TYPE_FILE, "", true, *this);
  cmdline->inputs().add_file(file);
}

void
General_options::parse_library(const char*, const char* arg,
			       Command_line* cmdline)
{
  Input_file_type type;
  const char* name;
  // "-l:foo.a" asks for a file named "foo.a"; "-lfoo" passes "foo" on as a library name.
  if (arg[0] == ':')
    {
      type = INPUT_FILE_TYPE_SEARCHED_FILE;
      name = arg + 1;
    }
  else
    {
      type = INPUT_FILE_TYPE_LIBRARY;
      name = arg;
    }
  Input_file_argument file(name, type, "", false, *this);
  cmdline->inputs().add_file(file);
}

void
General_options::parse_plugin(const char*, const char* arg, Command_line*)
{
  this->add_plugin(arg);
}

void
General_options::parse_plugin_opt(const char*, const char* arg,
				  Command_line*)
{
  this->add_plugin_option(arg);
}

void
General_options::parse_R(const char* option, const char* arg,
			 Command_line* cmdline)
{
  // A directory (or anything that cannot be examined) extends the run-time
  // path; any other file gives its symbols only.
  struct stat s;
  // The order of the tests matters: s is filled in only if stat succeeds, so its mode must not be
  // read before that is known.
  if (::stat(arg, &s) != 0 || S_ISDIR(s.st_mode))
    this->add_to_rpath(arg);
  else
    this->parse_just_symbols(option, arg, cmdline);
}

// Expects SECTION=ADDRESS with the address in hex, whether or not it starts with "0x". A malformed
// argument is reported as an error and records nothing, but later options are still processed.
void
General_options::parse_section_start(const char*, const char* arg,
				     Command_line*)
{
  const char* eq = strchr(arg, '=');
  if (eq == NULL)
    {
      varn_error(_("invalid argument to --section-start; "
		   "must be SECTION=ADDRESS"));
      return;
    }

  std::string section_name(arg, eq - arg);

  const char* val_start = eq + 1;
  // The prefix is optional: ".text=1000" and ".text=0x1000" both mean 4096. A bare "0x" leaves no
  // digits and is reported as missing.
  if (val_start[0] == '0' && (val_start[1] == 'x' || val_start[1] == 'X'))
    val_start += 2;
  if (*val_start == '\0')
    {
      varn_error(_("--section-start address missing"));
      return;
    }

  uint64_t addr = 0;
  for (const char* p = val_start; *p != '\0'; ++p)
    {
      int digit;
      if (*p >= '0' && *p <= '9')
	digit = *p - '0';
      else if (*p >= 'a' && *p <= 'f')
	digit = *p - 'a' + 10;
      else if (*p >= 'A' && *p <= 'F')
	digit = *p - 'A' + 10;
      else
	{
	  varn_error(_("--section-start argument %s is not a valid hex number"),
		     eq + 1);
	  return;
	}
      // Each digit moves the earlier ones up four bits: "1f" gives 1, then (1 << 4) | 15 = 31.
      addr = (addr << 4) | static_cast<uint64_t>(digit);
    }

  // A second address for the same section replaces the first.
  this->section_starts_[section_name] = addr;
}

void
General_options::parse_static(const char*, const char*, Command_line*)
{
  this->static_ = true;
}

void
General_options::parse_script(const char*, const char* arg,
			      Command_line* cmdline)
{
  if (!read_commandline_script(arg, cmdline))
    varn_fatal(_("unable to parse script file %s"), arg);
}

void
General_options::parse_version_script(const char*, const char* arg,
				      Command_line* cmdline)
{
  if (!read_version_script(arg, cmdline))
    varn_fatal(_("unable to parse version script file %s"), arg);
}

void
General_options::parse_start_group(const char*, const char*,
				   Command_line* cmdline)
{
  cmdline->inputs().start_group();
}

void
General_options::parse_end_group(const char*, const char*,
				 Command_line* cmdline)
{
  cmdline->inputs().end_group();
}

void
General_options::parse_start_lib(const char*, const char*,
				 Command_line* cmdline)
{
  // process refreshed these options just before this word, so the lib gets the settings made by
  // the words ahead of it.
  cmdline->inputs().start_lib(cmdline->position_dependent_options());
}

void
General_options::parse_end_lib(const char*, const char*,
			       Command_line* cmdline)
{
  cmdline->inputs().end_lib();
}

} // End namespace varn.
