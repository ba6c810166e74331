// target-select.cc -- choosing a back end.

#include <cstdio>

#include "target-select.h"
#include "target.h"
#include "parameters.h"
#include "options.h"
#include "backends.h"

namespace varn
{

// Keeps a linked list of back-end selectors and finds the target that fits an ELF input, an
// output-format name or an emulation name. The lookups register the back ends first, then walk the
// list from its head until a selector returns a target. A selector makes its target on demand
// behind a run-once guard and keeps it until told to forget it. Printing the output format can
// also go the other way, from the link's target back to a name.
Target_selector* target_selectors;

// The back ends register in this order; as each selector is put at the
// head of the list, the last one registered is consulted first.
static void (*const selector_registrations[])() =
{
  register_target_i386,
  register_target_x86_64,
  register_target_sparc,
  register_target_powerpc,
  register_target_arm,
  register_target_tilegx,
  register_target_korvo
};

void
register_target_selectors()
{
  static bool registered;
  if (registered)
    return;
  // Set before the loop, so a call made during a registration returns at once and no back end
  // registers twice.
  registered = true;
  for (void (*registration)() : selector_registrations)
    registration();
}

void
Set_target_once::do_run_once(void*)
{
  this->target_selector_->set_target();
}

// The initializer of next_ reads the old head before the body replaces it, so the first selector
// made ends the list with null.
Target_selector::Target_selector(int machine, int size, bool is_big_endian,
				 const char* bfd_name, const char* emulation)
  : machine_(machine), size_(size), is_big_endian_(is_big_endian),
    bfd_name_(bfd_name), emulation_(emulation), next_(target_selectors),
    instantiated_target_(NULL), set_target_once_(this)
{
  target_selectors = this;
}

void
Target_selector::set_target()
{
  // Holds because the guard runs this once, and forget_target clears the pointer before the guard
  // can run again.
  varn_assert(this->instantiated_target_ == NULL);
  this->instantiated_target_ = this->do_instantiate_target();
}

void
Target_selector::forget_target()
{
  // Targets a process has forgotten; never used again, never freed.
  static std::vector<Target*>* forgotten = new std::vector<Target*>;
  if (this->instantiated_target_ == NULL)
    return;
  forgotten->push_back(this->instantiated_target_);
  // The pointer and the guard must be cleared together: with the guard left as it was,
  // instantiate_target would return null, and with the pointer left set, the assertion in
  // set_target would fail.
  this->instantiated_target_ = NULL;
  this->set_target_once_.reset();
}

void
forget_instantiated_targets()
{
  for (Target_selector* p = target_selectors; p != NULL; p = p->next())
    p->forget_target();
}

Target*
Target_selector::instantiate_target()
{
  this->set_target_once_.run_once(NULL);
  return this->instantiated_target_;
}

void
Target_selector::do_supported_bfd_names(std::vector<const char*>* names)
{
  // A selector built with a null name has to override this, as Target_selector_by_name does.
  varn_assert(this->bfd_name_ != NULL);
  names->push_back(this->bfd_name_);
}

void
Target_selector::do_supported_emulations(std::vector<const char*>* names)
{
  varn_assert(this->emulation_ != NULL);
  names->push_back(this->emulation_);
}

const char*
Target_selector::do_target_bfd_name(const Target* target)
{
  // This compares pointers, so a selector that has not made its target yet disowns any real one.
  if (!this->is_our_target(target))
    return NULL;
  varn_assert(this->bfd_name_ != NULL);
  return this->bfd_name_;
}

Target*
select_target(Input_file* input_file, off_t offset, int machine, int size,
	      bool is_big_endian, int osabi, int abiversion)
{
  register_target_selectors();
  for (Target_selector* p = target_selectors; p != NULL; p = p->next())
    {
      int pmach = p->machine();
      // Machine 0 is a wildcard, but size and byte order must still match.
      if ((pmach == machine || pmach == 0)
	  && p->get_size() == size
	  && p->is_big_endian() == is_big_endian)
	{
	  Target* ret = p->recognize(input_file, offset, machine, osabi,
				     abiversion);
	  // A refusal is not final: a later selector for the same machine may still accept the input.
	  if (ret != NULL)
	    return ret;
	}
    }
  return NULL;
}

// Walks the list for NAME, asking each selector whose own name (from
// GET_NAME) is null or equal through RECOGNIZE.

static Target*
select_target_by_name(const char* name,
		      const char* (Target_selector::*get_name)() const,
		      Target* (Target_selector::*recognize)(const char*))
{
  register_target_selectors();
  for (Target_selector* p = target_selectors; p != NULL; p = p->next())
    {
      const char* pname = (p->*get_name)();
      // A null name cannot rule a selector out here; Target_selector_by_name passes null to its
      // base and compares the name in its own recognizer.
      if (pname == NULL || strcmp(pname, name) == 0)
	{
	  Target* ret = (p->*recognize)(name);
	  if (ret != NULL)
	    return ret;
	}
    }
  return NULL;
}

Target*
select_target_by_bfd_name(const char* name)
{
  return select_target_by_name(name, &Target_selector::bfd_name,
			       &Target_selector::recognize_by_bfd_name);
}

Target*
select_target_by_emulation(const char* name)
{
  return select_target_by_name(name, &Target_selector::emulation,
			       &Target_selector::recognize_by_emulation);
}

void
supported_target_names(std::vector<const char*>* names)
{
  register_target_selectors();
  for (Target_selector* p = target_selectors; p != NULL; p = p->next())
    p->supported_bfd_names(names);
}

void
supported_emulation_names(std::vector<const char*>* names)
{
  register_target_selectors();
  for (Target_selector* p = target_selectors; p != NULL; p = p->next())
    p->supported_emulations(names);
}

void
print_output_format()
{
  if (!parameters->target_valid())
    {
      if (parameters->options().user_set_oformat())
	{
	  const char* bfd_name = parameters->options().oformat();
	  // The lookup only checks the name; what gets printed is the user's own spelling.
	  Target* target = select_target_by_bfd_name(bfd_name);
	  if (target != NULL)
	    printf("%s\n", bfd_name);
	  else
	    varn_error(_("unrecognized output format %s"), bfd_name);
	  return;
	}

      parameters_force_valid_target();
    }

  const Target* target = &parameters->target();
  for (Target_selector* p = target_selectors; p != NULL; p = p->next())
    {
      const char* bfd_name = p->target_bfd_name(target);
      if (bfd_name != NULL)
	{
	  printf("%s\n", bfd_name);
	  return;
	}
    }

  // Some selector must own the target. Calling forget_target on its selector beforehand would
  // break this, as it clears the pointer is_our_target compares.
  varn_unreachable();
}

} // End namespace varn.
