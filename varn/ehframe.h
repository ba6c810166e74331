// ehframe.h -- exception frames (the least the layout needs until frame
// merging exists: every ".eh_frame" input stays a plain section).

#ifndef VARN_EHFRAME_H
#define VARN_EHFRAME_H

#include "output.h"

namespace varn
{

class Eh_frame_hdr;
class Relobj;

// The merged ".eh_frame" data; it takes no input yet.

class Eh_frame : public Output_section_data
{
 public:
  Eh_frame()
    : Output_section_data(0, 4, false), eh_frame_hdr_(NULL)
  { }

  // False: the section is laid out as plain data.
  template<int size, bool big_endian>
  bool
  add_ehframe_input_section(Sized_relobj_file<size, big_endian>*,
			    const unsigned char*, off_t,
			    const unsigned char*, off_t, unsigned int,
			    unsigned int, unsigned int)
  { return false; }

  void
  add_ehframe_for_plt(Output_data*, const unsigned char*, size_t,
		      const unsigned char*, size_t)
  { }

  void
  set_eh_frame_hdr(Eh_frame_hdr* hdr)
  { this->eh_frame_hdr_ = hdr; }

 protected:
  void
  do_write(Output_file*)
  { }

 private:
  Eh_frame_hdr* eh_frame_hdr_;
};

// The ".eh_frame_hdr" contents.

class Eh_frame_hdr : public Output_section_data
{
 public:
  Eh_frame_hdr(Output_section* eh_frame_section, const Eh_frame* eh_frame)
    : Output_section_data(0, 4, false), eh_frame_section_(eh_frame_section),
      eh_frame_data_(eh_frame)
  { }

 protected:
  void
  do_write(Output_file*)
  { }

 private:
  Output_section* eh_frame_section_;
  const Eh_frame* eh_frame_data_;
};

} // End namespace varn.

#endif // !defined(VARN_EHFRAME_H)
