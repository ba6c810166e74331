// parameters.cc -- link-wide settings, each set once.

#include "parameters.h"
#include "errors.h"
#include "incremental.h"
#include "options.h"
#include "target.h"
#include "target-select.h"

namespace varn
{

// The run-once guard through which the target is installed.

class Set_parameters_target_once : public Once
{
 public:
  // Binds itself to PARAMETERS as its target setter.
  Set_parameters_target_once(Parameters* parameters)
    : parameters_(parameters)
  { parameters->set_parameters_target_once_ = this; }

 protected:
  // ARG is the Target* that set_target passed to run_once as a void*, so the cast back must name
  // the same type.
  void
  do_run_once(void* arg)
  { this->parameters_->set_target_once(static_cast<Target*>(arg)); }

 private:
  Parameters* parameters_;
};

const Debug_flag debug_flags[6] =
{
  { "task", DEBUG_TASK },
  { "script", DEBUG_SCRIPT },
  { "files", DEBUG_FILES },
  { "relaxation", DEBUG_RELAXATION },
  { "incremental", DEBUG_INCREMENTAL },
  { "all", DEBUG_ALL }
};

// Matching is by substring, so the words need no separator and may sit inside longer ones.
// "task,files" gives 0x1 | 0x4 = 0x5, and a string containing "all" gives 0x1f. A string with no
// known word gives 0. STR must not be null, since strstr reads it.
int
debug_string_to_enum(const char* str)
{
  int ret = 0;
  for (const Debug_flag& flag : debug_flags)
    if (strstr(str, flag.name) != NULL)
      ret |= flag.value;
  return ret;
}

// The setter pointer stays null until a Set_parameters_target_once binds itself here, so
// set_target must not be called before that.
Parameters::Parameters()
  : errors_(NULL), timer_(NULL), options_(NULL), target_(NULL),
    doing_static_link_valid_(false), doing_static_link_(false),
    debug_(0), incremental_mode_(General_options::INCREMENTAL_OFF),
    set_parameters_target_once_(NULL)
{
}

void
Parameters::set_errors(Errors* errors)
{
  varn_assert(this->errors_ == NULL);
  this->errors_ = errors;
}

void
Parameters::set_timer(Timer* timer)
{
  varn_assert(this->timer_ == NULL);
  this->timer_ = timer;
}

// Only the pointer is kept, so OPTIONS must outlive its use here. The debug mask and the
// incremental mode are copies, and later changes to OPTIONS do not reach them.
void
Parameters::set_options(const General_options* options)
{
  varn_assert(!this->options_valid());
  this->options_ = options;
  this->debug_ = debug_string_to_enum(options->debug());
  // This must follow the assignment above, which would otherwise wipe the added bit.
  if (options->verbose())
    this->debug_ |= DEBUG_FILES;
  this->incremental_mode_ = options->incremental_mode();
  // Target and options may arrive in either order. Whichever comes second triggers the byte order
  // check, because it needs both.
  if (this->target_valid())
    this->check_target_endianness();
}

void
Parameters::set_doing_static_link(bool doing_static_link)
{
  varn_assert(!this->doing_static_link_valid_);
  this->doing_static_link_ = doing_static_link;
  this->doing_static_link_valid_ = true;
}

void
Parameters::set_target(Target* target)
{
  varn_assert(target != NULL);
  this->set_parameters_target_once_->run_once(static_cast<void*>(target));
  // Passing the installed target again is accepted, since the guard does not run twice. A
  // different target fails here until clear_target is called.
  varn_assert(target == this->target_);
}

void
Parameters::set_target_once(Target* target)
{
  varn_assert(this->target_ == NULL);
  // Stored before the checks below, because they read it through target(), which asserts that it
  // is set.
  this->target_ = target;
  if (this->options_valid())
    {
      this->check_target_endianness();
      this->check_rodata_segment();
      // A back end without what the incremental record needs links as
      // usual.
      if (this->incremental_mode_ != General_options::INCREMENTAL_OFF
	  && !Incremental_inputs::target_supports_recording())
	{
	  varn_warning(_("ignoring incremental linking for this target"));
	  // From here incremental() is false, and set_incremental_full would fail its assertion.
	  this->incremental_mode_ = General_options::INCREMENTAL_OFF;
	}
    }
}

void
Parameters::clear_target()
{
  this->target_ = NULL;
  // The previous run-once object has run; a fresh one allows a new
  // target. It binds itself and lives until exit.
  new Set_parameters_target_once(this);
}

void
Parameters::clear_options()
{
  this->options_ = NULL;
  // Without this reset, the next set_doing_static_link would fail its assertion.
  this->doing_static_link_valid_ = false;
  this->doing_static_link_ = false;
  this->debug_ = 0;
  this->incremental_mode_ = General_options::INCREMENTAL_OFF;
}

// Callers must first know that incremental mode is on. Going from automatic to full also turns
// incremental_update() from true to false.
bool
Parameters::set_incremental_full()
{
  varn_assert(this->incremental_mode_ != General_options::INCREMENTAL_OFF);
  if (this->incremental_mode_ == General_options::INCREMENTAL_UPDATE)
    return false;
  this->incremental_mode_ = General_options::INCREMENTAL_FULL;
  return true;
}

// Needs both options and target. With neither -EB nor -EL given, either byte order is accepted.
void
Parameters::check_target_endianness()
{
  General_options::Endianness endianness = this->options().endianness();
  if (endianness == General_options::ENDIANNESS_NOT_SET)
    return;
  bool big_endian;
  if (endianness == General_options::ENDIANNESS_BIG)
    big_endian = true;
  else
    {
      varn_assert(endianness == General_options::ENDIANNESS_LITTLE);
      big_endian = false;
    }
  if (this->target().is_big_endian() != big_endian)
    varn_error(_("input file does not match -EB/EL option"));
}

void
Parameters::check_rodata_segment()
{
  if (this->options().user_set_Trodata_segment()
      && !this->options().rosegment()
      && !this->target().isolate_execinstr())
    varn_error(_("-Trodata-segment is meaningless without --rosegment"));
}

// VARN_SIZED_DISPATCH switches on this value to pick template arguments. A 64-bit little-endian
// target gives TARGET_64_LITTLE, hence CALL(64, false). A size other than 32 or 64 is a fatal
// internal error.
Parameters::Target_size_endianness
Parameters::size_and_endianness() const
{
  if (this->target().get_size() == 32)
    return (this->target().is_big_endian() ? TARGET_32_BIG
	    : TARGET_32_LITTLE);
  else if (this->target().get_size() == 64)
    return (this->target().is_big_endian() ? TARGET_64_BIG
	    : TARGET_64_LITTLE);
  varn_unreachable();
}

const char*
Parameters::entry() const
{
  const char* ret = this->options().entry();
  if (ret == NULL)
    ret = this->target().entry_symbol_name();
  return ret;
}

// The one global object, with its run-once target setter.

static Parameters static_parameters;
const Parameters* parameters = &static_parameters;

// Must stay below static_parameters. Statics in one file are constructed in order of definition,
// and the Parameters constructor would reset the pointer that this object stores.
static Set_parameters_target_once
  set_parameters_target_once(&static_parameters);

void
set_parameters_errors(Errors* errors)
{ static_parameters.set_errors(errors); }

void
set_parameters_timer(Timer* timer)
{ static_parameters.set_timer(timer); }

void
set_parameters_options(const General_options* options)
{ static_parameters.set_options(options); }

void
set_parameters_target(Target* target)
{
  static_parameters.set_target(target);
  target->select_as_default_target();
}

void
set_parameters_doing_static_link(bool doing_static_link)
{ static_parameters.set_doing_static_link(doing_static_link); }

bool
set_parameters_incremental_full()
{ return static_parameters.set_incremental_full(); }

void
parameters_clear_target()
{ static_parameters.clear_target(); }

void
parameters_clear_options()
{ static_parameters.clear_options(); }

// Does nothing if a target is already set. Otherwise the options must be set, as the choice is
// made from them.
void
parameters_force_valid_target()
{
  if (parameters->target_valid())
    return;

  varn_assert(parameters->options_valid());
  const General_options& options = parameters->options();

  // The --oformat name, then the -m emulation.
  struct Named_choice
  {
    bool given;
    const char* name;
    Target* (*select)(const char*);
    const char* message;
  };
  const Named_choice choices[] =
  {
    { options.user_set_oformat(), options.oformat(),
      select_target_by_bfd_name, N_("unrecognized output format %s") },
    { options.user_set_m(), options.m(),
      select_target_by_emulation, N_("unrecognized emulation %s") },
  };
  // An unknown name is reported and the loop moves on. With a bad --oformat and a good -m, the
  // emulation's target is still installed, after one error.
  for (const Named_choice& choice : choices)
    {
      if (!choice.given)
	continue;
      Target* target = choice.select(choice.name);
      if (target != NULL)
	{
	  set_parameters_target(target);
	  return;
	}
      varn_error(choice.message, choice.name);
    }

  // The default target.
  bool is_big_endian = (parameters->options().endianness()
			== General_options::ENDIANNESS_BIG);
  // An unset byte order counts as little-endian here, so only -EB asks for a big-endian target.
  Target* target = select_target(NULL, 0, elfcpp::EM_X86_64, 64,
				 is_big_endian, elfcpp::ELFOSABI_NONE, 0);
  if (target == NULL)
    {
      // Little-endian x86-64 is expected to be found, so a null result without -EB is an internal
      // error and not a user mistake.
      varn_assert(is_big_endian);
      varn_fatal(_("no supported target for -EB/-EL option"));
    }
  set_parameters_target(target);
}

} // End namespace varn.
