// attributes.cc -- build attributes of objects.

#include "varn.h"

#include <cstring>

#include "attributes.h"
#include "elfcpp.h"
#include "errors.h"
#include "int_encoding.h"
#include "mapfile.h"
#include "output.h"
#include "parameters.h"
#include "target.h"

namespace varn
{

namespace
{

// The target's processor vendor name, or null.
const char*
proc_vendor_name()
{
  // The processor vendor depends on the target. Until one is valid the name is null, so parse
  // matches no processor vendor and size() gives that vendor zero bytes.
  if (!parameters->target_valid())
    return NULL;
  return parameters->target().attributes_vendor();
}

// With no valid target this is false, and the 32-bit lengths are read and written little-endian.
bool
target_is_big_endian()
{
  return parameters->target_valid() && parameters->target().is_big_endian();
}

uint32_t
read_u32(const unsigned char* p)
{
  // Each byte is widened to uint32_t before its shift, because a byte of 0x80 or more shifted by
  // 24 as a plain int would not fit.
  if (target_is_big_endian())
    return ((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16)
	    | (uint32_t(p[2]) << 8) | uint32_t(p[3]));
  return ((uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16)
	  | (uint32_t(p[1]) << 8) | uint32_t(p[0]));
}

void
append_u32(std::vector<unsigned char>* buffer, uint32_t v)
{
  // Storing into an unsigned char keeps the low eight bits of each shift, so 15 becomes 0f 00 00
  // 00 little-endian and 00 00 00 0f big-endian.
  unsigned char b[4];
  if (target_is_big_endian())
    {
      b[0] = v >> 24; b[1] = v >> 16; b[2] = v >> 8; b[3] = v;
    }
  else
    {
      b[3] = v >> 24; b[2] = v >> 16; b[1] = v >> 8; b[0] = v;
    }
  buffer->insert(buffer->end(), b, b + 4);
}

// A bounded reader of the section's contents.  Any read past END, an
// overlong number or a missing string terminator fails.
class Attr_reader
{
 public:
  Attr_reader(const unsigned char* p, const unsigned char* end)
    : p_(p), end_(end)
  { }

  const unsigned char*
  pos() const
  { return this->p_; }

  bool
  u32(uint32_t* v)
  {
    // The position moves only when all four bytes are there; a failed read leaves it and *V
    // untouched.
    if (this->end_ - this->p_ < 4)
      return false;
    *v = read_u32(this->p_);
    this->p_ += 4;
    return true;
  }

  // An unsigned LEB128 number no larger than MAX.
  bool
  uleb(uint64_t max, uint64_t* v)
  {
    uint64_t result = 0;
    int shift = 0;
    while (true)
      {
	// Running out of bytes while the continuation bit is still set fails here, and so does an
	// eleventh byte, whose shift would be 70.
	if (this->p_ == this->end_ || shift >= 64)
	  return false;
	unsigned char byte = *this->p_++;
	uint64_t bits = byte & 0x7f;
	// Rejects bits that would fall off the top of the 64-bit result. It matters for the tenth
	// byte, at shift 63, where only the lowest bit may be set. The test for a positive shift
	// avoids shifting by 64, which is undefined.
	if (shift > 0 && (bits >> (64 - shift)) != 0)
	  return false;
	// The low seven bits come first: e5 8e 26 gives 0x65 + (0x0e << 7) + (0x26 << 14) = 624485.
	result |= bits << shift;
	shift += 7;
	if ((byte & 0x80) == 0)
	  break;
      }
    if (result > max)
      return false;
    *v = result;
    return true;
  }

  bool
  string(const char** s)
  {
    if (this->p_ >= this->end_)
      return false;
    // The search stops at the reader's end, so a string cannot run on into the next block. The
    // pointer handed back points into the section's contents and is valid only as long as they
    // are.
    const void* nul = memchr(this->p_, '\0', this->end_ - this->p_);
    if (nul == NULL)
      return false;
    *s = reinterpret_cast<const char*>(this->p_);
    this->p_ = static_cast<const unsigned char*>(nul) + 1;
    return true;
  }

 private:
  const unsigned char* p_;
  const unsigned char* end_;
};

} // End anonymous namespace.

// Object_attribute.

bool
Object_attribute::is_default_attribute() const
{
  // Only values that the type flags declare are looked at. A known slot that was never set has
  // type 0 and therefore counts as default.
  if (this->attribute_type_has_int_value(this->type_)
      && this->int_value_ != 0)
    return false;
  if (this->attribute_type_has_string_value(this->type_)
      && !this->string_value_.empty())
    return false;
  // With this flag even a zero or empty value has to be written.
  if (this->attribute_type_has_no_default(this->type_))
    return false;
  return true;
}

// Must agree byte for byte with write(), since the lengths in the section are computed from it
// before anything is written. An integer attribute with tag 4 and value 1 takes 1 + 1 = 2 bytes.
size_t
Object_attribute::size(int tag) const
{
  if (this->is_default_attribute())
    return 0;
  size_t size = get_length_as_unsigned_LEB_128(tag);
  if (this->attribute_type_has_int_value(this->type_))
    size += get_length_as_unsigned_LEB_128(this->int_value_);
  if (this->attribute_type_has_string_value(this->type_))
    size += this->string_value_.size() + 1;
  return size;
}

void
Object_attribute::write(int tag, std::vector<unsigned char>* buffer) const
{
  if (this->is_default_attribute())
    return;
  write_unsigned_LEB_128(buffer, tag);
  if (this->attribute_type_has_int_value(this->type_))
    write_unsigned_LEB_128(buffer, this->int_value_);
  // The extra byte copied is the string's terminating null, which size() counts too.
  if (this->attribute_type_has_string_value(this->type_))
    buffer->insert(buffer->end(), this->string_value_.c_str(),
		   this->string_value_.c_str() + this->string_value_.size()
		   + 1);
}

int
Object_attribute::arg_type(int vendor, int tag)
{
  switch (vendor)
    {
    case OBJ_ATTR_PROC:
      // Needs a valid target. parse meets this by choosing the processor vendor only when
      // proc_vendor_name() returned a name.
      return parameters->target().attribute_arg_type(tag);
    case OBJ_ATTR_GNU:
      return Object_attribute::gnu_arg_type(tag);
    default:
      varn_unreachable();
    }
}

int
Object_attribute::gnu_arg_type(int tag)
{
  // Tested before the parity rule, by which the even tag 32 would have an integer only. Otherwise
  // odd tags hold a string and even tags an integer: 5 is a string, 4 an integer.
  if (tag == Tag_compatibility)
    return ATTR_TYPE_FLAG_INT_VAL | ATTR_TYPE_FLAG_STR_VAL;
  return (tag & 1) != 0 ? ATTR_TYPE_FLAG_STR_VAL : ATTR_TYPE_FLAG_INT_VAL;
}

// Vendor_object_attributes.

Vendor_object_attributes::Vendor_object_attributes(int vendor)
  : vendor_(vendor), other_attributes_()
{ }

Vendor_object_attributes::Vendor_object_attributes(
    const Vendor_object_attributes& vendor)
  : vendor_(vendor.vendor_), other_attributes_()
{
  for (int i = 0; i < NUM_KNOWN_ATTRIBUTES; ++i)
    this->known_attributes_[i] = vendor.known_attributes_[i];
  // The map owns its attributes, so each one is duplicated; sharing the pointers would make both
  // destructors delete the same objects.
  for (Other_attributes::const_iterator p = vendor.other_attributes_.begin();
       p != vendor.other_attributes_.end();
       ++p)
    this->other_attributes_[p->first] = new Object_attribute(*p->second);
}

Vendor_object_attributes::~Vendor_object_attributes()
{
  for (Other_attributes::iterator p = this->other_attributes_.begin();
       p != this->other_attributes_.end();
       ++p)
    delete p->second;
}

Object_attribute*
Vendor_object_attributes::get_attribute(int tag)
{
  // Known tags live in a fixed array and never give null, so a non-null result says nothing about
  // whether such a tag was set.
  if (tag >= 0 && tag < NUM_KNOWN_ATTRIBUTES)
    return &this->known_attributes_[tag];
  Other_attributes::iterator p = this->other_attributes_.find(tag);
  return p != this->other_attributes_.end() ? p->second : NULL;
}

const Object_attribute*
Vendor_object_attributes::get_attribute(int tag) const
{
  if (tag >= 0 && tag < NUM_KNOWN_ATTRIBUTES)
    return &this->known_attributes_[tag];
  Other_attributes::const_iterator p = this->other_attributes_.find(tag);
  return p != this->other_attributes_.end() ? p->second : NULL;
}

Object_attribute*
Vendor_object_attributes::new_attribute(int tag)
{
  int type = Object_attribute::arg_type(this->vendor_, tag);
  Object_attribute* attr;
  if (tag >= 0 && tag < NUM_KNOWN_ATTRIBUTES)
    attr = &this->known_attributes_[tag];
  else
    {
      // A second entry would leak the first, so callers check with get_attribute beforehand, as
      // parse does. A known tag may come again and reuses its slot, with its old values until the
      // caller sets new ones.
      varn_assert(this->other_attributes_.find(tag)
		  == this->other_attributes_.end());
      attr = new Object_attribute();
      this->other_attributes_[tag] = attr;
    }
  attr->set_type(type);
  return attr;
}

const char*
Vendor_object_attributes::name() const
{
  return this->vendor_ == OBJ_ATTR_PROC ? proc_vendor_name() : "gnu";
}

size_t
Vendor_object_attributes::size() const
{
  if (this->name() == NULL)
    return 0;

  size_t data = 0;
  // Tags 0 to 3 are structural and not attributes, so counting starts at 4, as it does in write().
  for (int i = 4; i < NUM_KNOWN_ATTRIBUTES; ++i)
    data += this->known_attributes_[i].size(i);
  for (Other_attributes::const_iterator p = this->other_attributes_.begin();
       p != this->other_attributes_.end();
       ++p)
    data += p->second->size(p->first);

  // A "gnu" block without attributes is dropped, while a named processor vendor keeps its bare
  // header.
  if (data == 0 && this->vendor_ == OBJ_ATTR_GNU)
    return 0;
  // The header is the name with its null, the Tag_File byte and two 4-byte lengths. One 2-byte
  // attribute under "gnu" makes 2 + 3 + 2 + 8 = 15.
  return data + strlen(this->name()) + 2 + 2 * 4;
}

// The vendor must have a name, as strlen reads it; Attributes_section_data::write ensures this by
// skipping vendors of size zero.
void
Vendor_object_attributes::write(std::vector<unsigned char>* buffer) const
{
  size_t vendor_size = this->size();
  varn_assert(vendor_size == static_cast<uint32_t>(vendor_size));
  const char* vendor_name = this->name();
  size_t name_len = strlen(vendor_name);

  append_u32(buffer, vendor_size);
  buffer->insert(buffer->end(), vendor_name, vendor_name + name_len + 1);
  buffer->push_back(Tag_File);
  // This length covers the Tag_File byte, itself and the attributes. For a "gnu" block of 15 bytes
  // it is 15 - 4 - 4 = 7, that is 1 + 4 + 2.
  append_u32(buffer, vendor_size - (name_len + 1) - 4);

  for (int i = 4; i < NUM_KNOWN_ATTRIBUTES; ++i)
    {
      // A target can choose the order of its known tags. The order has to cover 4 to 70 once each,
      // or the bytes written may differ from what size() promised.
      int tag = (this->vendor_ == OBJ_ATTR_PROC
		 ? parameters->target().attributes_order(i)
		 : i);
      varn_assert(tag >= 0 && tag < NUM_KNOWN_ATTRIBUTES);
      this->known_attributes_[tag].write(tag, buffer);
    }
  for (Other_attributes::const_iterator p = this->other_attributes_.begin();
       p != this->other_attributes_.end();
       ++p)
    p->second->write(p->first, buffer);
}

// Attributes_section_data.

Attributes_section_data::Attributes_section_data(const unsigned char* view,
						 section_size_type size,
						 const char* name)
  : is_corrupt_(false)
{
  // Both tables must exist before parse runs, since it stores straight into them.
  for (int vendor = OBJ_ATTR_FIRST; vendor <= OBJ_ATTR_LAST; ++vendor)
    this->vendor_object_attributes_[vendor] =
      new Vendor_object_attributes(vendor);

  if (!this->parse(view, size))
    {
      // Construction still completes, so callers learn of the fault from is_corrupt() and can use
      // the attributes read so far.
      this->is_corrupt_ = true;
      if (name != NULL)
	varn_error(_("%s: %s"), name, _("corrupt attributes section"));
      else
	varn_error(_("corrupt attributes section"));
    }
}

Attributes_section_data::Attributes_section_data(
    const Attributes_section_data& asd)
  : is_corrupt_(asd.is_corrupt_)
{
  for (int vendor = OBJ_ATTR_FIRST; vendor <= OBJ_ATTR_LAST; ++vendor)
    this->vendor_object_attributes_[vendor] =
      new Vendor_object_attributes(*asd.vendor_object_attributes_[vendor]);
}

Attributes_section_data::~Attributes_section_data()
{
  for (int vendor = OBJ_ATTR_FIRST; vendor <= OBJ_ATTR_LAST; ++vendor)
    delete this->vendor_object_attributes_[vendor];
}

// False for malformed contents: a zero or overrunning length, a tag
// above the known ones given twice, an overlong or out-of-range number,
// an unterminated string.  What was read before the fault is kept.
bool
Attributes_section_data::parse(const unsigned char* view,
			       section_size_type size)
{
  // Contents that are empty or do not start with 'A' give an empty table and no error. The size
  // and null tests come first to guard the read of view[0].
  if (size == 0 || view == NULL || view[0] != 'A')
    return true;

  const char* proc_name = proc_vendor_name();
  const unsigned char* p = view + 1;
  const unsigned char* const end = view + size;
  while (p < end)
    {
      Attr_reader vendor_reader(p, end);
      uint32_t len;
      if (!vendor_reader.u32(&len) || len == 0)
	return false;
      // A vendor length past the end of the section is cut back to what is left; a subsection
      // length past its vendor block, below, fails instead.
      if (len > static_cast<size_t>(end - p))
	len = end - p;
      // The length counts its own four bytes, and the name needs at least its null. Anything
      // shorter would put vendor_end at or before the start of the name.
      if (len < 5)
	return false;
      const unsigned char* vendor_end = p + len;
      Attr_reader names(vendor_reader.pos(), vendor_end);
      const char* vendor_name;
      if (!names.string(&vendor_name))
	return false;

      int vendor;
      if (proc_name != NULL && strcmp(vendor_name, proc_name) == 0)
	vendor = OBJ_ATTR_PROC;
      else if (strcmp(vendor_name, "gnu") == 0)
	vendor = OBJ_ATTR_GNU;
      else
	{
	  // Blocks of other vendors are skipped whole by their length, with their contents unchecked.
	  p = vendor_end;
	  continue;
	}
      Vendor_object_attributes* attrs =
	this->vendor_object_attributes_[vendor];

      const unsigned char* q = names.pos();
      while (q < vendor_end)
	{
	  Attr_reader sub(q, vendor_end);
	  uint64_t kind;
	  uint32_t sublen;
	  if (!sub.uleb(0x7fffffff, &kind) || !sub.u32(&sublen))
	    return false;
	  // The length is measured from the kind number at Q, so it must reach at least past the
	  // header just read. This also guarantees that Q advances.
	  if (sublen == 0
	      || sublen > static_cast<size_t>(vendor_end - q)
	      || sub.pos() > q + sublen)
	    return false;
	  const unsigned char* sub_end = q + sublen;
	  // Subsections of other kinds, such as those for single sections or symbols, are passed over.
	  if (kind == Tag_File)
	    {
	      Attr_reader r(sub.pos(), sub_end);
	      while (r.pos() < sub_end)
		{
		  uint64_t tag;
		  // The limit keeps the tag from turning negative when it is passed on as an int.
		  if (!r.uleb(0x7fffffff, &tag))
		    return false;
		  if (tag >= Vendor_object_attributes::NUM_KNOWN_ATTRIBUTES
		      && attrs->get_attribute(tag) != NULL)
		    return false;
		  // The no-default flag is masked off, so that the assertion demands a value to read;
		  // without one the length of the attribute would be unknown.
		  int type = (Object_attribute::arg_type(vendor, tag)
			      & (Object_attribute::ATTR_TYPE_FLAG_INT_VAL
				 | Object_attribute::ATTR_TYPE_FLAG_STR_VAL));
		  varn_assert(type != 0);
		  uint64_t ival = 0;
		  const char* sval = NULL;
		  // The integer comes before the string, the order in which write() emits them. Both are
		  // read before new_attribute, so a malformed value leaves no half-filled entry.
		  if (Object_attribute::attribute_type_has_int_value(type)
		      && !r.uleb(0xffffffff, &ival))
		    return false;
		  if (Object_attribute::attribute_type_has_string_value(type)
		      && !r.string(&sval))
		    return false;
		  Object_attribute* attr = attrs->new_attribute(tag);
		  if (sval != NULL)
		    attr->set_string_value(sval);
		  if (Object_attribute::attribute_type_has_int_value(type))
		    attr->set_int_value(ival);
		}
	    }
	  q = sub_end;
	}
      p = vendor_end;
    }
  return true;
}

void
Attributes_section_data::merge(const char* name,
			       const Attributes_section_data* pasd)
{
  // Only compares the two tables; nothing is copied into this one.
  for (int vendor = OBJ_ATTR_FIRST; vendor <= OBJ_ATTR_LAST; ++vendor)
    {
      const Object_attribute* in =
	pasd->known_attributes(vendor) + Tag_compatibility;
      const Object_attribute* out =
	this->known_attributes(vendor) + Tag_compatibility;
      // A nonzero value naming another toolchain ends the check at once, leaving later vendors
      // unexamined. A mismatch below is reported and the loop goes on.
      if (in->int_value() != 0 && in->string_value() != "gnu")
	{
	  varn_error(_("%s: must be processed by '%s' toolchain"),
		     name, in->string_value().c_str());
	  return;
	}
      if (!in->matches(*out))
	varn_error(_("%s: object tag '%d, %s' is incompatible with "
		     "tag '%d, %s'"),
		   name, static_cast<int>(in->int_value()),
		   in->string_value().c_str(),
		   static_cast<int>(out->int_value()),
		   out->string_value().c_str());
    }
}

size_t
Attributes_section_data::size() const
{
  size_t sum = 0;
  for (int vendor = OBJ_ATTR_FIRST; vendor <= OBJ_ATTR_LAST; ++vendor)
    sum += this->vendor_object_attributes_[vendor]->size();
  // The added byte is the leading 'A', so a lone 15-byte vendor block makes a section of 16.
  return sum != 0 ? sum + 1 : 0;
}

void
Attributes_section_data::write(std::vector<unsigned char>* buffer) const
{
  buffer->push_back('A');
  for (int vendor = OBJ_ATTR_FIRST; vendor <= OBJ_ATTR_LAST; ++vendor)
    if (this->vendor_object_attributes_[vendor]->size() != 0)
      this->vendor_object_attributes_[vendor]->write(buffer);
}

// Output_attributes_section_data.

void
Output_attributes_section_data::set_final_data_size()
{
  // The table is held by reference, so it must outlive this object and stay unchanged from here
  // until do_write.
  this->set_data_size(this->attributes_section_data_.size());
}

void
Output_attributes_section_data::do_write(Output_file* of)
{
  off_t offset = this->offset();
  const section_size_type oview_size =
    static_cast<section_size_type>(this->data_size());
  unsigned char* const oview = of->get_output_view(offset, oview_size);

  std::vector<unsigned char> buffer;
  this->attributes_section_data_.write(&buffer);
  // Guards the copy below: a table that changed after sizing would otherwise overrun the view or
  // leave part of it unfilled.
  varn_assert(buffer.size() == oview_size);
  memcpy(oview, &buffer.front(), buffer.size());

  of->write_output_view(offset, oview_size, oview);
}

void
Output_attributes_section_data::do_print_to_mapfile(Mapfile* mapfile) const
{ mapfile->print_output_data(this, _("** attributes")); }

} // End namespace varn.
