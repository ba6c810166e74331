// IEEE-695 debug records: the reader of a ".debug" section's bytes and
// the field encoders the writer uses.
#ifndef OBJWERK_IEEE_H
#define OBJWERK_IEEE_H

#include "debug.h"

#include <string>

/// Reads `len` bytes of IEEE-695 debug records into the model. `abfd`
/// names the file in messages, resolves section terms of expressions and
/// gives the architecture for register numbers.
bool parse_ieee(void *dhandle, bfd *abfd, const bfd_byte *bytes,
                bfd_size_type len);

/// A number field: one byte up to 127, else 0x80 + n and n big-endian
/// bytes.
void ieee_write_number(std::string &out, bfd_vma v);
/// An identifier: its length (one byte up to 127, 0xDE and one byte up
/// to 255, else 0xDF and two bytes) and its text. False for a text
/// longer than 65535 bytes.
bool ieee_write_id(std::string &out, const std::string &id);

#endif
