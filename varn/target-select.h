// target-select.h -- choosing a back end.

#ifndef VARN_TARGET_SELECT_H
#define VARN_TARGET_SELECT_H

#include <cstring>
#include <vector>

#include "elfcpp.h"
#include "varn-threads.h"

namespace varn
{

class Input_file;
class Target;
class Target_selector;

// The run-once guard through which a selector creates its target.

class Set_target_once : public Once
{
 public:
  Set_target_once(Target_selector* target_selector)
    : target_selector_(target_selector)
  { }

 protected:
  void
  do_run_once(void*);

 private:
  Target_selector* target_selector_;
};

// One registered back-end combination of machine, class and byte order,
// with its output-format and emulation names. The selector creates its
// target the first time it is asked and hands out the same one after.

class Target_selector
{
 public:
  // Puts the new selector at the head of the global list.
  Target_selector(int machine, int size, bool is_big_endian,
		  const char* bfd_name, const char* emulation);

  virtual ~Target_selector()
  { }

  // The target for an ELF input, or null.
  Target*
  recognize(Input_file* input_file, off_t offset, int machine, int osabi,
	    int abiversion)
  {
    return this->do_recognize(input_file, offset, machine, osabi,
			      abiversion);
  }

  Target*
  recognize_by_bfd_name(const char* name)
  { return this->do_recognize_by_bfd_name(name); }

  void
  supported_bfd_names(std::vector<const char*>* names)
  { this->do_supported_bfd_names(names); }

  Target*
  recognize_by_emulation(const char* name)
  { return this->do_recognize_by_emulation(name); }

  void
  supported_emulations(std::vector<const char*>* names)
  { this->do_supported_emulations(names); }

  Target_selector*
  next() const
  { return this->next_; }

  int
  machine() const
  { return this->machine_; }

  int
  get_size() const
  { return this->size_; }

  bool
  is_big_endian() const
  { return this->is_big_endian_; }

  const char*
  bfd_name() const
  { return this->bfd_name_; }

  const char*
  emulation() const
  { return this->emulation_; }

  // Drops the target made so far: the next use makes a new one.  For a
  // process that links many times, so that no link sees another's
  // back-end state.  The old target is kept, as output data made for
  // its link may still point to it.
  void
  forget_target();

  // The output-format name of TARGET, when this selector made it.
  const char*
  target_bfd_name(const Target* target)
  { return this->do_target_bfd_name(target); }

 protected:
  // Slot 2: creates the back end's target.
  virtual Target*
  do_instantiate_target() = 0;

  virtual Target*
  do_recognize(Input_file*, off_t, int, int, int)
  { return this->instantiate_target(); }

  virtual Target*
  do_recognize_by_bfd_name(const char*)
  { return this->instantiate_target(); }

  virtual void
  do_supported_bfd_names(std::vector<const char*>* names);

  virtual Target*
  do_recognize_by_emulation(const char*)
  { return this->instantiate_target(); }

  virtual void
  do_supported_emulations(std::vector<const char*>* names);

  virtual const char*
  do_target_bfd_name(const Target*);

  // The selector's target, created on first use.
  Target*
  instantiate_target();

  bool
  is_our_target(const Target* target) const
  { return target == this->instantiated_target_; }

  // Whether this selector's target has been made.
  bool
  has_instantiated_target() const
  { return this->instantiated_target_ != NULL; }

 private:
  Target_selector(const Target_selector&) = delete;
  Target_selector& operator=(const Target_selector&) = delete;

  friend class Set_target_once;

  void
  set_target();

  const int machine_;
  const int size_;
  const bool is_big_endian_;
  const char* const bfd_name_;
  const char* const emulation_;
  Target_selector* next_;
  Target* instantiated_target_;
  Set_target_once set_target_once_;
};

// A selector that answers for its one output-format name itself rather
// than through the base fields.

class Target_selector_by_name : public Target_selector
{
 public:
  Target_selector_by_name(int machine, int size, bool is_big_endian,
			  const char* bfd_name, const char* emulation)
    : Target_selector(machine, size, is_big_endian, NULL, emulation),
      name_(bfd_name)
  { }

 protected:
  Target*
  do_recognize_by_bfd_name(const char* name)
  {
    if (strcmp(name, this->name_) != 0)
      return NULL;
    return this->instantiate_target();
  }

  void
  do_supported_bfd_names(std::vector<const char*>* names)
  { names->push_back(this->name_); }

  const char*
  do_target_bfd_name(const Target* target)
  { return this->is_our_target(target) ? this->name_ : NULL; }

 private:
  const char* name_;
};

// The head of the selector list.
extern Target_selector* target_selectors;

// Registers the back ends' selectors in their fixed order; runs once.
extern void
register_target_selectors();

// Makes every selector forget its target (see forget_target).
extern void
forget_instantiated_targets();

extern Target*
select_target(Input_file*, off_t, int machine, int size, bool big_endian,
	      int osabi, int abiversion);

extern Target*
select_target_by_bfd_name(const char* name);

extern Target*
select_target_by_emulation(const char* name);

extern void
supported_target_names(std::vector<const char*>* names);

extern void
supported_emulation_names(std::vector<const char*>* names);

// Prints the output format of the link on standard output.
extern void
print_output_format();

} // End namespace varn.

#endif // !defined(VARN_TARGET_SELECT_H)
