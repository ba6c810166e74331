// attributes.h -- build attributes of objects.

#ifndef VARN_ATTRIBUTES_H
#define VARN_ATTRIBUTES_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "output.h"

namespace varn
{

// Vendors, by index.
enum
{
  OBJ_ATTR_PROC = 0,
  OBJ_ATTR_GNU = 1,
  OBJ_ATTR_FIRST = OBJ_ATTR_PROC,
  OBJ_ATTR_LAST = OBJ_ATTR_GNU
};

// Tags with the same meaning for every vendor.
enum
{
  Tag_NULL = 0,
  Tag_File = 1,
  Tag_Section = 2,
  Tag_Symbol = 3,
  Tag_compatibility = 32
};

// One attribute: its type flags and its values.

class Object_attribute
{
 public:
  enum
  {
    ATTR_TYPE_FLAG_INT_VAL = 1 << 0,
    ATTR_TYPE_FLAG_STR_VAL = 1 << 1,
    ATTR_TYPE_FLAG_NO_DEFAULT = 1 << 2
  };

  Object_attribute()
    : type_(0), int_value_(0), string_value_()
  { }

  int
  type() const
  { return this->type_; }

  void
  set_type(int type)
  { this->type_ = type; }

  // Held unsigned: values of 2^31 and above keep their value.
  unsigned int
  int_value() const
  { return this->int_value_; }

  void
  set_int_value(unsigned int i)
  { this->int_value_ = i; }

  const std::string&
  string_value() const
  { return this->string_value_; }

  void
  set_string_value(const std::string& s)
  { this->string_value_ = s; }

  void
  set_string_value(const char* s)
  { this->string_value_ = s; }

  static bool
  attribute_type_has_int_value(int type)
  { return (type & ATTR_TYPE_FLAG_INT_VAL) != 0; }

  static bool
  attribute_type_has_string_value(int type)
  { return (type & ATTR_TYPE_FLAG_STR_VAL) != 0; }

  static bool
  attribute_type_has_no_default(int type)
  { return (type & ATTR_TYPE_FLAG_NO_DEFAULT) != 0; }

  // Whether the attribute is left out of the written section.
  bool
  is_default_attribute() const;

  // Bytes written for the attribute under TAG.
  size_t
  size(int tag) const;

  bool
  matches(const Object_attribute& other) const
  {
    return (this->int_value_ == other.int_value_
	    && this->string_value_ == other.string_value_);
  }

  void
  write(int tag, std::vector<unsigned char>* buffer) const;

  // The type of TAG for VENDOR.
  static int
  arg_type(int vendor, int tag);

  static int
  gnu_arg_type(int tag);

 private:
  int type_;
  unsigned int int_value_;
  std::string string_value_;
};

// The attributes of one vendor.

class Vendor_object_attributes
{
 public:
  enum { NUM_KNOWN_ATTRIBUTES = 71 };

  typedef std::map<int, Object_attribute*> Other_attributes;

  Vendor_object_attributes(int vendor);

  Vendor_object_attributes(const Vendor_object_attributes&);

  ~Vendor_object_attributes();

  Object_attribute*
  known_attributes()
  { return &this->known_attributes_[0]; }

  const Object_attribute*
  known_attributes() const
  { return &this->known_attributes_[0]; }

  Other_attributes*
  other_attributes()
  { return &this->other_attributes_; }

  const Other_attributes*
  other_attributes() const
  { return &this->other_attributes_; }

  // The attribute of TAG; null for an absent tag above the known ones.
  Object_attribute*
  get_attribute(int tag);

  const Object_attribute*
  get_attribute(int tag) const;

  // The attribute of TAG with its type set; a tag above the known ones
  // must not be present yet.
  Object_attribute*
  new_attribute(int tag);

  const char*
  name() const;

  size_t
  size() const;

  void
  write(std::vector<unsigned char>* buffer) const;

 private:
  Vendor_object_attributes& operator=(const Vendor_object_attributes&)
    = delete;

  int vendor_;
  Object_attribute known_attributes_[NUM_KNOWN_ATTRIBUTES];
  Other_attributes other_attributes_;
};

// The attributes of both vendors, parsed from a section or merged.

class Attributes_section_data
{
 public:
  // Parses VIEW of SIZE bytes.  A malformed section is reported as an
  // error naming NAME (when given) and parsing stops there.
  Attributes_section_data(const unsigned char* view, section_size_type size,
			  const char* name = NULL);

  Attributes_section_data(const Attributes_section_data&);

  ~Attributes_section_data();

  Object_attribute*
  known_attributes(int vendor)
  { return this->vendor_object_attributes_[vendor]->known_attributes(); }

  const Object_attribute*
  known_attributes(int vendor) const
  { return this->vendor_object_attributes_[vendor]->known_attributes(); }

  Vendor_object_attributes::Other_attributes*
  other_attributes(int vendor)
  { return this->vendor_object_attributes_[vendor]->other_attributes(); }

  const Vendor_object_attributes::Other_attributes*
  other_attributes(int vendor) const
  { return this->vendor_object_attributes_[vendor]->other_attributes(); }

  Object_attribute*
  get_attribute(int vendor, int tag)
  { return this->vendor_object_attributes_[vendor]->get_attribute(tag); }

  const Object_attribute*
  get_attribute(int vendor, int tag) const
  { return this->vendor_object_attributes_[vendor]->get_attribute(tag); }

  // Merges Tag_compatibility of PASD, the table of object NAME.
  void
  merge(const char* name, const Attributes_section_data* pasd);

  size_t
  size() const;

  void
  write(std::vector<unsigned char>* buffer) const;

  // Whether parsing stopped at malformed contents.
  bool
  is_corrupt() const
  { return this->is_corrupt_; }

 private:
  Attributes_section_data& operator=(const Attributes_section_data&)
    = delete;

  bool
  parse(const unsigned char* view, section_size_type size);

  Vendor_object_attributes* vendor_object_attributes_[OBJ_ATTR_LAST + 1];
  bool is_corrupt_;
};

// The output section data of an attributes table.

class Output_attributes_section_data : public Output_section_data
{
 public:
  Output_attributes_section_data(const Attributes_section_data& asd)
    : Output_section_data(1), attributes_section_data_(asd)
  { }

 protected:
  void
  do_write(Output_file*) override;

  void
  set_final_data_size() override;

  void
  do_print_to_mapfile(Mapfile* mapfile) const override;

 private:
  const Attributes_section_data& attributes_section_data_;
};

} // End namespace varn.

#endif // !defined(VARN_ATTRIBUTES_H)
