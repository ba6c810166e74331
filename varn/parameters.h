// parameters.h -- link-wide settings, each set once.

#ifndef VARN_PARAMETERS_H
#define VARN_PARAMETERS_H

#include "varn.h"
#include "options.h"

namespace varn
{

class Errors;
class Timer;
class Target;
template<int size, bool big_endian>
class Sized_target;
class Set_parameters_target_once;

// Bits of the debug mask.
enum
{
  DEBUG_TASK = 0x1,
  DEBUG_SCRIPT = 0x2,
  DEBUG_FILES = 0x4,
  DEBUG_RELAXATION = 0x8,
  DEBUG_INCREMENTAL = 0x10,
  DEBUG_ALL = (DEBUG_TASK | DEBUG_SCRIPT | DEBUG_FILES
	       | DEBUG_RELAXATION | DEBUG_INCREMENTAL)
};

// The words looked for in the --debug value, with their bits.
struct Debug_flag
{
  const char* name;
  int value;
};

extern const Debug_flag debug_flags[6];

// The debug bits named anywhere inside STR.
extern int
debug_string_to_enum(const char* str);

class Parameters
{
 public:
  enum Target_size_endianness
  {
    TARGET_32_LITTLE,
    TARGET_32_BIG,
    TARGET_64_LITTLE,
    TARGET_64_BIG
  };

  Parameters();

  // Set-once writers.
  void
  set_errors(Errors* errors);

  void
  set_timer(Timer* timer);

  void
  set_options(const General_options* options);

  void
  set_target(Target* target);

  void
  set_doing_static_link(bool doing_static_link);

  // Allows a new target to be set.
  void
  clear_target();

  // Allows new options and a new static-link decision to be set.
  void
  clear_options();

  // Moves from automatic to full incremental mode; false (and no change)
  // when an update was demanded.
  bool
  set_incremental_full();

  Errors*
  errors() const
  { return this->errors_; }

  Timer*
  timer() const
  { return this->timer_; }

  bool
  options_valid() const
  { return this->options_ != NULL; }

  const General_options&
  options() const
  {
    varn_assert(this->options_ != NULL);
    return *this->options_;
  }

  bool
  target_valid() const
  { return this->target_ != NULL; }

  const Target&
  target() const
  {
    varn_assert(this->target_ != NULL);
    return *this->target_;
  }

  // The target as the Sized_target of the given size and byte order.
  template<int size, bool big_endian>
  Sized_target<size, big_endian>*
  sized_target() const;

  // True when no target is set or TARGET is the link's target.
  bool
  is_compatible_target(const Target* target) const
  { return this->target_ == NULL || this->target_ == target; }

  bool
  doing_static_link() const
  {
    varn_assert(this->doing_static_link_valid_);
    return this->doing_static_link_;
  }

  int
  debug() const
  { return this->debug_; }

  Target_size_endianness
  size_and_endianness() const;

  // The --entry value, else the target's default entry symbol.
  const char*
  entry() const;

  bool
  incremental() const
  { return this->incremental_mode_ != General_options::INCREMENTAL_OFF; }

  bool
  incremental_full() const
  { return this->incremental_mode_ == General_options::INCREMENTAL_FULL; }

  bool
  incremental_update() const
  {
    return (this->incremental_mode_ == General_options::INCREMENTAL_UPDATE
	    || this->incremental_mode_ == General_options::INCREMENTAL_AUTO);
  }

 private:
  Parameters(const Parameters&) = delete;
  Parameters& operator=(const Parameters&) = delete;

  friend class Set_parameters_target_once;

  void
  set_target_once(Target*);

  void
  check_target_endianness();

  void
  check_rodata_segment();

  Errors* errors_;
  Timer* timer_;
  const General_options* options_;
  Target* target_;
  bool doing_static_link_valid_;
  bool doing_static_link_;
  int debug_;
  General_options::Incremental_mode incremental_mode_;
  Set_parameters_target_once* set_parameters_target_once_;
};

// The one global parameters object.
extern const Parameters* parameters;

// Runs CALL(size, big_endian) for the target's ELF class and byte order.
#define VARN_SIZED_DISPATCH(CALL)					\
  switch (parameters->size_and_endianness())				\
    {									\
    case Parameters::TARGET_32_LITTLE: CALL(32, false); break;		\
    case Parameters::TARGET_32_BIG: CALL(32, true); break;		\
    case Parameters::TARGET_64_LITTLE: CALL(64, false); break;		\
    case Parameters::TARGET_64_BIG: CALL(64, true); break;		\
    default: varn_unreachable();					\
    }

extern void
set_parameters_errors(Errors* errors);

extern void
set_parameters_timer(Timer* timer);

extern void
set_parameters_options(const General_options* options);

extern void
set_parameters_target(Target* target);

extern void
set_parameters_doing_static_link(bool doing_static_link);

extern bool
set_parameters_incremental_full();

extern void
parameters_clear_target();

// Forgets the options and the static-link decision, for a process that
// runs one link after another (a fuzz harness).
extern void
parameters_clear_options();

// Makes sure a target is set, when no input decided one.
extern void
parameters_force_valid_target();

// True when the options are set and BIT is in the debug mask.
inline bool
is_debugging_enabled(unsigned int bit)
{ return parameters->options_valid() && (parameters->debug() & bit) != 0; }

} // End namespace varn.

#endif // !defined(VARN_PARAMETERS_H)
