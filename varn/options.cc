// options.cc -- option descriptors, registries, value parsers, help and
// option finalisation.

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// <cstring> already declares basename.
#define HAVE_DECL_BASENAME 1
#include <libiberty/demangle.h>
#include <libiberty/libiberty.h>

#include "varn.h"
#include "errors.h"
#include "parameters.h"
#include "target-select.h"
#include "options.h"

// The installed library lacks the header that declares this.
extern "C" int filename_ncmp(const char* s1, const char* s2, size_t n);

namespace varn
{

namespace options
{

// Set before the command line's option set is built and cleared by the General_options
// constructor, so one switch covers the registration of one set.
bool ready_to_register = false;
// The pointers are not owned; a registered descriptor removes itself when destroyed. The order
// here is the order of the --help lines.
std::vector<const One_option*> registered_options;
// Null until the first descriptor with a long name registers, so readers must test it. The keys
// are views into the descriptors' own longname strings.
Long_option_map* long_options = NULL;
// Indexed by the letter's 7-bit code. Slot 0 stays null because '\0' means that an option has no
// short letter.
One_option* short_options[128];

// Where --help sends bug reports.
static const char report_bugs_to[] = "<korvo-toolchain@localhost>";

// A null default text is stored as "", so default_value can be read without a null test. A null
// help text keeps the option out of the registries, hence out of both --help and the lookup by
// name.
One_option::One_option(const char* ln, Dashes d, char sn, const char* dv,
		       const char* hs, const char* ha, bool oa, Struct_var* r)
  : longname(ln), dashes(d), shortname(sn),
    default_value(dv != NULL ? dv : ""), helpstring(hs), helparg(ha),
    optional_arg(oa), reader(r), registered_(false)
{
  // Table rows pass C++ identifiers as names: rosegment_gap becomes rosegment-gap, the spelling
  // that lookup expects.
  for (char& c : this->longname)
    if (c == '_')
      c = '-';
  // Has to follow the rewriting of the name, since the map's key is a view of longname and
  // changing the characters later would break its hash.
  if (this->helpstring != NULL)
    this->register_option();
}

// A descriptor that goes away leaves no stale entry in the registries.

One_option::~One_option()
{
  // Descriptors of unregistered option sets stop here and leave the registries alone, which
  // matters for a global set destroyed at exit.
  if (!this->registered_)
    return;
  for (auto p = registered_options.begin(); p != registered_options.end(); ++p)
    {
      // A descriptor is entered once, so the search can end at the first match; erase also
      // invalidates the iterator.
      if (*p == this)
	{
	  registered_options.erase(p);
	  break;
	}
    }
  if (long_options != NULL && !this->longname.empty())
    {
      // The name may by now belong to a later descriptor that replaced this one, so the entry goes
      // only if it still points here. The members are still alive in the destructor body, so the
      // key can be compared.
      Long_option_map::iterator p = long_options->find(this->longname);
      if (p != long_options->end() && p->second == this)
	long_options->erase(p);
    }
  const int c = static_cast<unsigned char>(this->shortname);
  if (c != 0 && c < 128 && short_options[c] == this)
    short_options[c] = NULL;
}

void
One_option::register_option()
{
  // Not an error: option sets other than the command line's are built with registration off and
  // have no place in the registries.
  if (!ready_to_register)
    return;

  registered_options.push_back(this);
  this->registered_ = true;

  // An option may have just a short letter; it is then found through short_options alone.
  if (!this->longname.empty())
    {
      if (long_options == NULL)
	long_options = new Long_option_map(512);
      // Replace an entry of the same name, key included: the key points
      // into the descriptor that owns it.
      long_options->erase(this->longname);
      // The view points into this descriptor, possibly into the string object itself when the name
      // is short. The descriptor must therefore not move, and its copy operations are deleted.
      long_options->emplace(std::string_view(this->longname), this);
    }

  const int shortname_as_int = static_cast<int>(this->shortname);
  // Guards the array index. A character outside 7-bit ASCII fails one bound or the other, whether
  // plain char is signed or not.
  varn_assert(shortname_as_int >= 0 && shortname_as_int < 128);
  if (this->shortname != '\0')
    {
      // A short letter may be claimed once, unlike a long name, where the later descriptor
      // replaces the earlier.
      varn_assert(short_options[shortname_as_int] == NULL);
      short_options[shortname_as_int] = this;
    }
}

// Translates TEXT; the empty text stays empty (the catalogue would
// answer its header).

static const char*
translate(const char* text)
{
  return *text == '\0' ? text : _(text);
}

// Prints the spellings, pads to column 30 and adds the help text, with len adding up what printf
// reports as written. A two-dash option "output" with letter o and argument FILE gives "  -o FILE,
// --output FILE", 24 characters, so 6 spaces follow.
void
One_option::print() const
{
  bool comma = false;
  printf("  ");
  int len = 2;
  if (this->shortname != '\0')
    {
      len += printf("-%c", this->shortname);
      if (this->helparg != NULL)
	{
	  // A -z option with a short letter and an argument cannot be shown.
	  varn_assert(this->dashes != DASH_Z);
	  len += printf(" %s", translate(this->helparg));
	}
      comma = true;
    }
  // A long name that merely repeats the short letter is not shown twice. Reading index 1 of a
  // one-character string is valid and gives the terminator.
  if (!this->longname.empty()
      && !(this->longname[0] == this->shortname
	   && this->longname[1] == '\0'))
    {
      if (comma)
	len += printf(", ");
      // Help shows one preferred spelling, so the strict and the lenient variant of a dash form
      // print alike.
      switch (this->dashes)
	{
	case options::ONE_DASH:
	case options::EXACTLY_ONE_DASH:
	  len += printf("-");
	  break;
	case options::TWO_DASHES:
	case options::EXACTLY_TWO_DASHES:
	  len += printf("--");
	  break;
	case options::DASH_Z:
	  len += printf("-z ");
	  break;
	default:
	  varn_unreachable();
	}

      len += printf("%s", this->longname.c_str());
      if (this->helparg != NULL)
	{
	  // -z options use "=" between the keyword and the argument.
	  if (this->dashes == options::DASH_Z)
	    len += printf("=");
	  else
	    len += printf(" ");
	  len += printf("%s", translate(this->helparg));
	}
    }

  // Spellings that reach the help column get a line of their own. Resetting len to 0 makes the
  // loop below indent the next line by the full 30 spaces.
  if (len >= 30)
    {
      printf("\n");
      len = 0;
    }
  for (; len < 30; ++len)
    printf(" ");

  printf("%s\n", translate(this->helpstring));
}

// The handler is a pointer to member, called on the option set passed in and not on the set that
// owns this holder.
void
Struct_special::parse_to_value(const char* option, const char* arg,
			       Command_line* cmdline,
			       General_options* general_options)
{
  (general_options->*(this->parse))(option, arg, cmdline);
}

// Splits the word into dashes, name and "=" argument, looks up the name, checks the dashes, then
// finds the argument. A null return comes before *i is touched, so the caller can try another
// reading of the same word. Argument mistakes do not return: they end in usage().
One_option*
parse_long_option(int argc, const char** argv, bool equals_only,
		  const char** arg, int* i)
{
  const char* const this_argv = argv[*i];
  const char* equals = strchr(this_argv, '=');
  const char* option_start = this_argv + strspn(this_argv, "-");
  // For "--icf=safe" the name starts at offset 2 and "=" is at offset 5, so the length is 3.
  // Without "=" the name runs to the end of the word.
  size_t option_len = (equals != NULL
		       ? static_cast<size_t>(equals - option_start)
		       : strlen(option_start));

  if (long_options == NULL)
    return NULL;
  // The name may end at "=" and not at a terminator, so it is looked up as a view with an explicit
  // length, without a copy.
  Long_option_map::const_iterator it =
    long_options->find(std::string_view(option_start, option_len));
  if (it == long_options->end())
    return NULL;
  One_option* retval = it->second;

  // Check the dash form against the descriptor.
  if (this_argv[0] != '-')
    {
      // A word without a dash is recognised as a -z keyword and nothing else.
      if (retval->dashes != DASH_Z)
	return NULL;
    }
  else if (this_argv[1] != '-')
    {
      // One dash also suits TWO_DASHES, which merely prefers two in the help text; the
      // EXACTLY_TWO_DASHES and DASH_Z forms are refused.
      if (retval->dashes != ONE_DASH
	  && retval->dashes != TWO_DASHES
	  && retval->dashes != EXACTLY_ONE_DASH)
	return NULL;
    }
  else
    {
      if (retval->dashes != ONE_DASH
	  && retval->dashes != TWO_DASHES
	  && retval->dashes != EXACTLY_TWO_DASHES)
	return NULL;
    }

  // The word is accepted from here on, so it counts as used even if an argument is still to be
  // found.
  ++*i;
  // The order of the cases matters. Text after "=" wins, even when empty; an optional argument
  // then falls back to its default without looking at the next word; only a required argument may
  // take that word, and not when equals_only is set.
  if (!retval->takes_argument())
    {
      if (equals != NULL)
	usage(N_("unexpected argument"), this_argv);
      *arg = NULL;
    }
  else if (equals != NULL)
    *arg = equals + 1;
  else if (retval->takes_optional_argument())
    *arg = retval->default_value;
  else if (*i < argc && !equals_only)
    {
      *arg = argv[*i];
      // The argument was a separate word, so two words are used up in all.
      ++*i;
    }
  else
    usage(N_("missing argument"), this_argv);

  return retval;
}

// The value parsers.

void
parse_bool(const char*, const char*, bool* retval)
{
  *retval = true;
}

// Converts ARG as strtol does with base 0; false when the text is not
// one whole number or does not fit a 64-bit signed value.

static bool
parse_signed(const char* arg, long* value)
{
  char* endptr;
  // strtol sets errno on failure but does not clear it on success, so an old ERANGE would
  // otherwise be taken for an overflow.
  errno = 0;
  *value = strtol(arg, &endptr, 0);
  // An end pointer still at the start means no digits, as for an empty text. Base 0 reads "0x10"
  // as 16 and "010" as 8.
  return endptr != arg && *endptr == '\0' && errno != ERANGE;
}

// Accepts 0 to INT_MAX: "0x10" gives 16, while "-1" and "2147483648" are reported as invalid. The
// range is tested on the long, before the narrowing cast.
void
parse_uint(const char* option_name, const char* arg, int* retval)
{
  long value;
  if (!parse_signed(arg, &value) || value < 0 || value > INT_MAX)
    varn_fatal(_("%s: invalid option value (expected an integer): %s"),
	       option_name, arg);
  *retval = static_cast<int>(value);
}

// Like parse_uint, but negative numbers down to INT_MIN are valid.
void
parse_int(const char* option_name, const char* arg, int* retval)
{
  long value;
  if (!parse_signed(arg, &value) || value < INT_MIN || value > INT_MAX)
    varn_fatal(_("%s: invalid option value (expected an integer): %s"),
	       option_name, arg);
  *retval = static_cast<int>(value);
}

void
parse_uint64(const char* option_name, const char* arg, uint64_t* retval)
{
  // strtoull takes "-1" for the largest value: a sign is refused here.
  const char* p = arg;
  // These are the characters strtoull itself skips before a sign, so " -1" is refused just like
  // "-1".
  while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
    ++p;
  char* endptr;
  errno = 0;
  unsigned long long value = strtoull(arg, &endptr, 0);
  // Overflow shows up as ERANGE: 18446744073709551615 is the largest value taken, one more is
  // refused.
  if (*p == '-' || endptr == arg || *endptr != '\0' || errno == ERANGE)
    varn_fatal(_("%s: invalid option value (expected an integer): %s"),
	       option_name, arg);
  *retval = value;
}

// The whole text must be one number, but no range is applied. strtod also reads "nan" and "inf",
// so an option with limits needs its own check, as finalize() has for the hash bucket fraction.
void
parse_double(const char* option_name, const char* arg, double* retval)
{
  char* endptr;
  *retval = strtod(arg, &endptr);
  if (endptr == arg || *endptr != '\0')
    varn_fatal(_("%s: invalid option value "
		 "(expected a floating point number): %s"),
	       option_name, arg);
}

// Stores a fraction: 25 becomes 0.25. Values above 100 are not cut off, so 150 becomes 1.5.
void
parse_percent(const char* option_name, const char* arg, double* retval)
{
  parse_double(option_name, arg, retval);
  *retval /= 100.0;
}

// Keeps the pointer and not a copy, so the argument text must live as long as the option value.
void
parse_string(const char* option_name, const char* arg, const char** retval)
{
  if (*arg == '\0')
    varn_fatal(_("%s: must take a non-empty argument"), option_name);
  *retval = arg;
}

// Unlike parse_string, this accepts an empty text, as left by "--foo=". Users of the value must be
// ready for it; finalize() tests the demangling style for this.
void
parse_optional_string(const char*, const char* arg, const char** retval)
{
  *retval = arg;
}

void
parse_dirlist(const char*, const char* arg,
	      std::vector<Search_directory>* retval)
{
  // The false flag means the directory is not prefixed with the sysroot, though add_sysroot may
  // still find that it lies inside. An empty argument becomes ".".
  retval->push_back(Search_directory(arg, false));
}

void
parse_set(const char*, const char* arg, String_set* retval)
{
  retval->insert(std::string(arg));
}

// The comparison is exact and case-sensitive. On a match the argument's own pointer is stored, not
// the table entry, so later code has to compare with strcmp and not by address.
void
parse_choices(const char* option_name, const char* arg, const char** retval,
	      const char* const* choices, int num_choices)
{
  for (int i = 0; i < num_choices; ++i)
    {
      if (strcmp(choices[i], arg) == 0)
	{
	  *retval = arg;
	  return;
	}
    }

  // Reached when nothing matched: joins the choices as "a, b, c" for the message.
  std::string choices_list;
  for (int i = 0; i < num_choices; ++i)
    {
      if (i != 0)
	choices_list += ", ";
      choices_list += choices[i];
    }
  varn_fatal(_("%s: must take one of the following arguments: %s"),
	     option_name, choices_list.c_str());
}

// Lists the options in registration order, then the targets and emulations, all on standard
// output. It returns normally, so ending the program is up to the caller.
void
help()
{
  printf(_("Usage: %s [options] file...\nOptions:\n"), program_name);

  for (const One_option* option : registered_options)
    option->print();

  std::vector<const char*> names;
  supported_target_names(&names);
  printf(_("%s: supported targets:"), program_name);
  for (const char* name : names)
    printf(" %s", name);
  printf("\n");

  // The vector is reused, so it is emptied to keep target names out of the emulation line.
  names.clear();
  supported_emulation_names(&names);
  printf(_("%s: supported emulations:"), program_name);
  for (const char* name : names)
    printf(" %s", name);
  printf("\n");

  printf(_("Report bugs to %s\n"), report_bugs_to);
}

} // End namespace options.

// Writes to standard error, which keeps the message out of any output sent to standard output, and
// does not return.
void
usage()
{
  fprintf(stderr, _("%s: use the --help option for usage information\n"),
	  program_name);
  varn_exit(VARN_ERR);
}

// Callers mark MSG with N_, which leaves it untranslated; the translation happens here. The option
// text is printed as it was typed.
void
usage(const char* msg, const char* opt)
{
  fprintf(stderr, _("%s: %s: %s\n"), program_name, opt, _(msg));
  usage();
}

// Search_directory.

void
Search_directory::add_sysroot(const char* sysroot,
			      const char* canonical_sysroot)
{
  // The code below reads the last character of sysroot, which an empty string does not have.
  // General_options::add_sysroot returns early for that case.
  varn_assert(*sysroot != '\0');
  if (this->put_in_sysroot_)
    {
      // Adds a slash only where neither side has one: "/sr" and "lib" give "/sr/lib", as do "/sr/"
      // and "lib" or "/sr" and "/lib".
      if (this->name_[0] != '/'
	  && sysroot[strlen(sysroot) - 1] != '/')
	this->name_ = '/' + this->name_;
      this->name_ = sysroot + this->name_;
      this->is_in_sysroot_ = true;
    }
  else
    {
      // A directory given with -L may still lie inside the sysroot.
      char* canonical_name = lrealpath(this->name_.c_str());
      size_t canonical_name_len = strlen(canonical_name);
      size_t canonical_sysroot_len = strlen(canonical_sysroot);
      // The length test comes first so that the index stays inside the name. The slash must fall
      // right after the prefix: with a sysroot of "/sr", "/sr/lib" is inside, but "/srv/lib" and
      // "/sr" itself are not.
      if (canonical_name_len > canonical_sysroot_len
	  && canonical_name[canonical_sysroot_len] == '/'
	  && filename_ncmp(canonical_name, canonical_sysroot,
			   canonical_sysroot_len) == 0)
	this->is_in_sysroot_ = true;
      // lrealpath returns memory from malloc that the caller has to release.
      free(canonical_name);
    }
}

// General_options.

General_options::Object_format
General_options::string_to_object_format(const char* arg)
{
  // A prefix test, so a full target name such as "elf64-x86-64" counts as ELF.
  if (strncmp(arg, "elf", 3) == 0 || strcmp(arg, "default") == 0)
    return General_options::OBJECT_FORMAT_ELF;
  else if (strcmp(arg, "binary") == 0)
    return General_options::OBJECT_FORMAT_BINARY;
  else
    {
      // The callers do not cache the result, so a bad name is reported again on each evaluation.
      varn_error(_("format '%s' not supported; treating as elf "
		   "(supported formats: elf, binary)"),
		 arg);
      return General_options::OBJECT_FORMAT_ELF;
    }
}

General_options::Object_format
General_options::format_enum() const
{
  return General_options::string_to_object_format(this->format());
}

General_options::Object_format
General_options::oformat_enum() const
{
  return General_options::string_to_object_format(this->oformat());
}

// The archive's last path component is compared, so "/usr/lib/libfoo.a" is matched by an entry
// "libfoo.a" or "libfoo". The entry "ALL" matches every archive, and an empty set matches none.
bool
General_options::check_excluded_libs(const std::string& filename) const
{
  if (this->excluded_libs_.empty())
    return false;
  if (this->excluded_libs_.find("ALL") != this->excluded_libs_.end())
    return true;

  std::string::size_type slash = filename.rfind('/');
  std::string base = (slash == std::string::npos
		      ? filename
		      : filename.substr(slash + 1));
  if (this->excluded_libs_.find(base) != this->excluded_libs_.end())
    return true;
  // The size test keeps the subtraction from wrapping around for names shorter than ".a".
  if (base.size() >= 2
      && base.compare(base.size() - 2, 2, ".a") == 0
      && (this->excluded_libs_.find(base.substr(0, base.size() - 2))
	  != this->excluded_libs_.end()))
    return true;
  return false;
}

bool
General_options::is_in_system_directory(const std::string& filename) const
{
  for (const Search_directory& dir : this->library_path())
    {
      // Directories meant for the sysroot count even when no sysroot is in use, so the default
      // /lib and /usr/lib qualify. A -L directory qualifies once add_sysroot has found it inside.
      // A file name shorter than the directory simply compares unequal.
      if ((dir.put_in_sysroot() || dir.is_in_sysroot())
	  && filename.compare(0, dir.name().size(), dir.name()) == 0)
	return true;
    }
  return false;
}

// *paddr is written only when true is returned; otherwise the caller's value stays as it was.
bool
General_options::section_start(const char* secname, uint64_t* paddr) const
{
  if (this->section_starts_.empty())
    return false;
  std::map<std::string, uint64_t>::const_iterator p =
    this->section_starts_.find(secname);
  if (p == this->section_starts_.end())
    return false;
  *paddr = p->second;
  return true;
}

// Must run once, after the last directory was added: a second run would put the prefix on the same
// directories again, and later additions would miss it.
void
General_options::add_sysroot()
{
  if (this->sysroot() == NULL || this->sysroot()[0] == '\0')
    {
      // An empty sysroot is turned into null, so later code has one form of "none" to test.
      this->set_sysroot(NULL);
      return;
    }

  // Resolved once here and shared by all directories.
  char* canonical_sysroot = lrealpath(this->sysroot());
  for (Search_directory& dir : this->library_path_.value)
    dir.add_sysroot(this->sysroot(), canonical_sysroot);
  free(canonical_sysroot);
}

void
General_options::add_plugin(const char* filename)
{
  // The manager is created by the first plugin, so a null plugins_ means that no plugin was named,
  // which is what has_plugins() reports.
  if (this->plugins_ == NULL)
    this->plugins_ = new Plugin_manager(*this);
  this->plugins_->add_plugin(filename);
}

// Depends on word order: the option is passed to an existing manager, so --plugin has to come
// first.
void
General_options::add_plugin_option(const char* opt)
{
  if (this->plugins_ == NULL)
    varn_fatal(_("--plugin-opt requires --plugin."));
  this->plugins_->add_plugin_option(opt);
}

// Reads the retain-symbols file NAME into SYMBOLS, one name a line.

static void
read_retain_symbols_file(const char* name, options::String_set* symbols)
{
  FILE* f = fopen(name, "r");
  if (f == NULL)
    varn_fatal(_("unable to open -retain-symbols-file file %s: %s"),
	       name, strerror(errno));

  // getline allocates this buffer and enlarges it as needed; one buffer serves all lines and is
  // released after the loop.
  char* line = NULL;
  size_t cap = 0;
  ssize_t len;
  while ((len = getline(&line, &cap, f)) >= 0)
    {
      // The newline goes first and then a carriage return, so "foo\r\n" and a last line "foo"
      // without a newline both give foo.
      if (len > 0 && line[len - 1] == '\n')
	--len;
      if (len > 0 && line[len - 1] == '\r')
	--len;
      symbols->insert(std::string(line, len));
    }
  // A name that cannot be read (a directory, say) is no empty list.
  int read_error = ferror(f) ? errno : 0;
  // The read error was saved above because free and fclose may change errno.
  free(line);
  fclose(f);
  if (read_error != 0)
    varn_fatal(_("unable to open -retain-symbols-file file %s: %s"),
	       name, strerror(read_error));
}

// Runs after the last option word, and its order matters: implied options are settled first, then
// the search path is completed, and the checks come last so that they see implied values as well
// as typed ones.
void
General_options::finalize()
{
  // Each strip level implies the finer ones.
  if (this->strip_all())
    this->set_strip_debug(true);
  // Going from coarse to fine lets one setting pass down the whole chain. When -r clears strip_all
  // below, the finer levels set here stay on.
  if (this->strip_debug())
    this->set_strip_debug_non_line(true);
  if (this->strip_debug_non_line())
    this->set_strip_debug_gdb(true);

  if (this->Bshareable())
    this->set_shared(true);

  // Relocatable output keeps its symbols.
  if (this->strip_all() && this->relocatable())
    this->set_strip_all(false);

  // -dc and -dp are -d; without -d, common symbols are defined unless -r.
  if (this->dc() || this->dp())
    {
      this->set_define_common(true);
      // Marking the option as user-set makes the implied value look like an explicit -d to later
      // code.
      this->set_user_set_define_common();
    }
  else if (!this->user_set_define_common())
    this->set_define_common(!this->relocatable());

  // With neither option given, the status stays EXECSTACK_FROM_INPUT.
  if (this->execstack())
    this->execstack_status_ = EXECSTACK_YES;
  else if (this->noexecstack())
    this->execstack_status_ = EXECSTACK_NO;

  if (strcmp(this->icf(), "none") == 0)
    this->icf_status_ = ICF_NONE;
  else if (strcmp(this->icf(), "safe") == 0)
    this->icf_status_ = ICF_SAFE;
  else
    this->icf_status_ = ICF_ALL;

  // Without an explicit choice the environment decides: COLLECT_NO_DEMANGLE switches demangling
  // off by being present, even with an empty value.
  if (this->user_set_demangle())
    {
      this->do_demangle_ = true;
      const char* style = this->demangle();
      // An empty style leaves the demangler's current style in place.
      if (style != NULL && *style != '\0')
	{
	  enum demangling_styles style_code =
	    cplus_demangle_name_to_style(style);
	  if (style_code == unknown_demangling)
	    varn_fatal("unknown demangling style '%s'", style);
	  cplus_demangle_set_style(style_code);
	}
    }
  else if (this->user_set_no_demangle())
    this->do_demangle_ = false;
  else
    this->do_demangle_ = getenv("COLLECT_NO_DEMANGLE") == NULL;

  // -M alone writes the map to standard output.
  if (this->print_map() && !this->user_set_Map())
    {
      this->set_Map("-");
      this->set_user_set_Map();
    }

  // Has an effect on the checks below: -shared or -pie together with either of these fails as if
  // -static had been given.
  if (this->nmagic() || this->omagic())
    this->static_ = true;

  // The linker runs single-threaded: the thread options are only noted.
  if (this->thread_count() > 0)
    {
      // The general count fills only the phases left at 0: with a general count of 4 and an
      // initial count of 2, the phases end up at 2, 4 and 4.
      if (this->thread_count_initial() == 0)
	this->set_thread_count_initial(this->thread_count());
      if (this->thread_count_middle() == 0)
	this->set_thread_count_middle(this->thread_count());
      if (this->thread_count_final() == 0)
	this->set_thread_count_final(this->thread_count());
    }
  if (this->threads())
    {
      varn_warning(_("ignoring --threads: "
		     "%s was compiled without thread support"),
		   program_name);
      this->set_threads(false);
    }
  if (this->thread_count() > 0
      || this->thread_count_initial() > 0
      || this->thread_count_middle() > 0
      || this->thread_count_final() > 0)
    varn_warning(_("ignoring --thread-count: "
		   "%s was compiled without thread support"),
		 program_name);

  // The system directories follow the -L directories.
  if (this->user_set_Y())
    {
      // Splits the list at colons and skips empty pieces: "P,/a::/b" adds /a and then /b. A given
      // list replaces the default directories.
      const char* y = this->Y();
      if (is_prefix_of("P,", y))
	y += 2;
      while (*y != '\0')
	{
	  size_t len = strcspn(y, ":");
	  if (len > 0)
	    this->add_to_library_path_with_sysroot(std::string(y, len));
	  y += len;
	  // Steps over a colon but not over the terminator, which must still be there to end the loop.
	  if (*y == ':')
	    ++y;
	}
    }
  else if (!this->nostdlib())
    {
      this->add_to_library_path_with_sysroot("/lib");
      this->add_to_library_path_with_sysroot("/usr/lib");
    }

  if (this->retain_symbols_file() != NULL)
    read_retain_symbols_file(this->retain_symbols_file(),
			     &this->symbols_to_retain_);

  // An implied setting that gives way to an explicit one, like the one for -shared below.
  if (this->Bgroup() && !this->user_set_unresolved_symbols())
    this->set_unresolved_symbols("report-all");

  if (this->shared() && !this->user_set_allow_shlib_undefined())
    this->set_allow_shlib_undefined(true);

  // Placed after the system directories were appended, since they are the ones to be prefixed.
  this->add_sysroot();

  // Contradictory output kinds.
  if (this->shared())
    {
      if (this->is_static())
	varn_fatal(_("-shared and -static are incompatible"));
      if (this->pie())
	varn_fatal(_("-shared and -pie are incompatible"));
      if (this->relocatable())
	varn_fatal(_("-shared and -r are incompatible"));
    }
  else
    {
      if (this->pie())
	{
	  if (this->is_static())
	    varn_fatal(_("-pie and -static are incompatible"));
	  if (this->relocatable())
	    varn_fatal(_("-pie and -r are incompatible"));
	}
      // These options have a meaning for shared objects alone, hence their place in the branch for
      // other outputs.
      if (this->filter() != NULL)
	varn_fatal(_("-F/--filter may not used without -shared"));
      if (this->any_auxiliary())
	varn_fatal(_("-f/--auxiliary may not be used without -shared"));
      if (this->relocatable() && this->retain_symbols_file() != NULL)
	varn_fatal(_("-retain-symbols-file does not yet work with -r"));
    }

  if (this->oformat_enum() == OBJECT_FORMAT_BINARY
      && (this->shared() || this->pie() || this->relocatable()))
    varn_fatal(_("binary output format not compatible "
		 "with -shared or -pie or -r"));

  // A NaN is out of range as well.
  if (this->user_set_hash_bucket_empty_fraction())
    {
      double fraction = this->hash_bucket_empty_fraction();
      // Written as a negated range because comparisons with a NaN are false, so the negation
      // catches it. 0.0 passes and 1.0 does not.
      if (!(fraction >= 0.0 && fraction < 1.0))
	varn_fatal(_("--hash-bucket-empty-fraction value %g "
		     "out of range [0.0, 1.0)"),
		   fraction);
    }

  if (this->implicit_incremental_ && this->incremental_mode_ == INCREMENTAL_OFF)
    varn_fatal(_("Options --incremental-changed, --incremental-unchanged, "
		 "--incremental-unknown require the use of --incremental"));

  // Conflicts that change what the user gets are fatal; section garbage collection, folding and
  // debug compression are dropped with a warning and the link goes on.
  if (this->incremental_mode_ != INCREMENTAL_OFF)
    {
      if (this->relocatable())
	varn_fatal(_("incremental linking is not compatible with -r"));
      if (this->emit_relocs())
	varn_fatal(_("incremental linking is not compatible with "
		     "--emit-relocs"));
      if (this->has_plugins())
	varn_fatal(_("incremental linking is not compatible with --plugin"));
      if (this->gc_sections())
	{
	  varn_warning(_("ignoring --gc-sections for an incremental link"));
	  this->set_gc_sections(false);
	}
      if (this->icf_enabled())
	{
	  varn_warning(_("ignoring --icf for an incremental link"));
	  // Changes the derived status but not the text returned by icf(), so later code has to ask
	  // icf_enabled() or icf_status().
	  this->icf_status_ = ICF_NONE;
	}
      if (strcmp(this->compress_debug_sections(), "none") != 0)
	{
	  varn_warning(_("ignoring --compress-debug-sections for an "
			 "incremental link"));
	  this->set_compress_debug_sections("none");
	}
    }

  if (this->user_set_rosegment_gap())
    this->set_rosegment(true);

  // Page arithmetic masks with the size less one.
  for (const auto& page : { std::make_pair("max-page-size",
					   this->max_page_size()),
			    std::make_pair("common-page-size",
					   this->common_page_size()) })
    if ((page.second & (page.second - 1)) != 0)
      varn_fatal(_("-z %s: %#llx is not a power of two"), page.first,
		 static_cast<unsigned long long>(page.second));
}

} // End namespace varn.
