// nacl.h -- selectors that tell NaCl objects and FreeBSD output formats
// from the ordinary ones.

#ifndef VARN_NACL_H
#define VARN_NACL_H

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "elfcpp_file.h"
#include "fileread.h"
#include "object.h"
#include "target.h"
#include "target-select.h"

namespace varn
{

// The input file as the ELF reader sees it, from OFFSET on.

class Sniff_file
{
 public:
  Sniff_file(Input_file* input_file, off_t offset)
    : file_(input_file->file()), offset_(offset)
  { }

  typedef Object::Location Location;
  typedef Object::View View;

  View
  view(off_t file_offset, section_size_type data_size)
  {
    return View(this->file_.get_view(this->offset_, file_offset, data_size,
				     true, false));
  }

  void
  error(const char* format, ...) const VARN_ATTRIBUTE_PRINTF(2, 3);

 private:
  File_read& file_;
  off_t offset_;
};

// Whether the ELF image at OFFSET of INPUT_FILE carries the NaCl note
// naming ABI_NAME.
extern bool
recognize_nacl_file(Input_file* input_file, off_t offset, int size,
		    bool big_endian, const char* abi_name);

// The base of the x86 selectors: two output-format names of its own,
// the second of which gives FreeBSD's OS/ABI.

class Target_selector_freebsd : public Target_selector
{
 public:
  Target_selector_freebsd(int machine, int size, bool is_big_endian,
			  const char* bfd_name,
			  const char* freebsd_bfd_name,
			  const char* emulation)
    : Target_selector(machine, size, is_big_endian, NULL, emulation),
      bfd_name_(bfd_name), freebsd_bfd_name_(freebsd_bfd_name)
  { }

 protected:
  Target*
  do_recognize(Input_file*, off_t, int, int osabi, int)
  {
    Target* ret = this->instantiate_target();
    if (osabi == elfcpp::ELFOSABI_FREEBSD)
      ret->set_osabi(static_cast<elfcpp::ELFOSABI>(osabi));
    return ret;
  }

  Target*
  do_recognize_by_bfd_name(const char* name)
  {
    if (strcmp(name, this->bfd_name_) == 0)
      return this->instantiate_target();
    if (strcmp(name, this->freebsd_bfd_name_) == 0)
      {
	Target* ret = this->instantiate_target();
	ret->set_osabi(elfcpp::ELFOSABI_FREEBSD);
	return ret;
      }
    return NULL;
  }

  void
  do_supported_bfd_names(std::vector<const char*>* names)
  {
    names->push_back(this->bfd_name_);
    names->push_back(this->freebsd_bfd_name_);
  }

  const char*
  do_target_bfd_name(const Target* target)
  {
    if (!this->is_our_target(target))
      return NULL;
    return (target->osabi() == elfcpp::ELFOSABI_FREEBSD
	    ? this->freebsd_bfd_name_
	    : this->bfd_name_);
  }

 private:
  const char* bfd_name_;
  const char* freebsd_bfd_name_;
};

// Wraps BASE_SELECTOR: an input with the NaCl note, or the NaCl
// output-format name, makes a NACL_TARGET instead.

template<class base_selector, class nacl_target>
class Target_selector_nacl : public base_selector
{
 public:
  Target_selector_nacl(const char* nacl_abi_name, const char* bfd_name,
		       const char* emulation)
    : base_selector(), is_nacl_(false), nacl_abi_name_(nacl_abi_name),
      bfd_name_(bfd_name), emulation_(emulation)
  { }

 protected:
  virtual Target*
  do_instantiate_target()
  {
    if (this->is_nacl_)
      return new nacl_target();
    return base_selector::do_instantiate_target();
  }

  virtual Target*
  do_recognize(Input_file* file, off_t offset, int machine, int osabi,
	       int abiversion)
  {
    // Once the target is made, the note no longer changes which one this
    // selector gives, nor the format it names: the probe, which reads
    // every section header, is left out.
    if (this->has_instantiated_target())
      return base_selector::do_recognize(file, offset, machine, osabi,
					 abiversion);
    if (file != NULL
	&& recognize_nacl_file(file, offset, this->get_size(),
			       this->is_big_endian(),
			       this->nacl_abi_name_.c_str()))
      {
	this->is_nacl_ = true;
	return this->instantiate_target();
      }
    this->is_nacl_ = false;
    return base_selector::do_recognize(file, offset, machine, osabi,
				       abiversion);
  }

  virtual Target*
  do_recognize_by_bfd_name(const char* name)
  {
    this->is_nacl_ = strcmp(name, this->bfd_name_) == 0;
    if (this->is_nacl_)
      return this->instantiate_target();
    return base_selector::do_recognize_by_bfd_name(name);
  }

  virtual void
  do_supported_bfd_names(std::vector<const char*>* names)
  {
    base_selector::do_supported_bfd_names(names);
    names->push_back(this->bfd_name_);
  }

  virtual void
  do_supported_emulations(std::vector<const char*>* names)
  {
    base_selector::do_supported_emulations(names);
    names->push_back(this->emulation_);
  }

  virtual const char*
  do_target_bfd_name(const Target* target)
  {
    if (!this->is_our_target(target))
      return NULL;
    return (this->is_nacl_
	    ? this->bfd_name_
	    : base_selector::do_target_bfd_name(target));
  }

 private:
  bool is_nacl_;
  std::string nacl_abi_name_;
  const char* bfd_name_;
  const char* emulation_;
};

} // End namespace varn.

#endif // !defined(VARN_NACL_H)
