// output.h -- output data, sections and the output file (the least the
// driver and the back-end interface need until output layout exists).

#ifndef VARN_OUTPUT_H
#define VARN_OUTPUT_H

#include <string>

#include "elfcpp.h"
#include "varn.h"

namespace varn
{

struct Section_layout_order;

// Everything written to the output file.

class Output_data
{
 public:
  Output_data()
    : address_(0), data_size_(0), is_address_valid_(false),
      is_data_size_valid_(false)
  { }

  virtual ~Output_data()
  { }

  uint64_t
  address() const
  {
    varn_assert(this->is_address_valid_);
    return this->address_;
  }

  off_t
  data_size() const
  {
    varn_assert(this->is_data_size_valid_);
    return this->data_size_;
  }

  void
  set_address(uint64_t address)
  {
    this->address_ = address;
    this->is_address_valid_ = true;
  }

  void
  set_data_size(off_t data_size)
  {
    this->data_size_ = data_size;
    this->is_data_size_valid_ = true;
  }

 private:
  Output_data(const Output_data&) = delete;
  Output_data& operator=(const Output_data&) = delete;

  uint64_t address_;
  off_t data_size_;
  bool is_address_valid_;
  bool is_data_size_valid_;
};

// One output section.

class Output_section : public Output_data
{
 public:
  Output_section(const char* name, elfcpp::Elf_Word type,
		 elfcpp::Elf_Xword flags)
    : name_(name), type_(type), flags_(flags)
  { }

  const char*
  name() const
  { return this->name_; }

  elfcpp::Elf_Word
  type() const
  { return this->type_; }

  elfcpp::Elf_Xword
  flags() const
  { return this->flags_; }

  // Reorders the input sections by ORDER_MAP.
  void
  update_section_layout(const Section_layout_order*)
  { }

 private:
  const char* name_;
  elfcpp::Elf_Word type_;
  elfcpp::Elf_Xword flags_;
};

class Output_data_got_base : public Output_data
{
};

// The output image. Nothing is written until output layout exists.

class Output_file
{
 public:
  Output_file(const char* name)
    : name_(name)
  { }

  const char*
  filename() const
  { return this->name_; }

  // Opens the base of an incremental update; false when there is none.
  bool
  open_base_file(const char* base_name, bool writable);

  void
  close()
  { }

  // SIZE bytes of the image at OFFSET; no image exists yet, so every
  // range lies outside it.
  unsigned char*
  get_output_view(off_t, section_size_type)
  { varn_unreachable(); }

  void
  write_output_view(off_t, section_size_type, unsigned char*)
  { }

 private:
  Output_file(const Output_file&) = delete;
  Output_file& operator=(const Output_file&) = delete;

  const char* name_;
};

class Free_list
{
 public:
  static void
  print_stats()
  { }
};

} // End namespace varn.

#endif // !defined(VARN_OUTPUT_H)
