// compressed_output.cc -- compressed debug sections.

#include <climits>
#include <cstring>
#include <zlib.h>

#include "compressed_output.h"

#include "options.h"
#include "parameters.h"

namespace varn
{

namespace
{

// Handles debug sections in the ".zdebug" form: four magic bytes, the uncompressed size as eight
// big-endian bytes, then zlib data. For input, get_uncompressed_size tells how large the buffer
// must be, and decompress_input_section checks the header and inflates the rest into that buffer.
// For output, set_final_data_size compresses the postprocessing buffer and fixes the section's
// size, so it must run before do_write, which copies out the compressed bytes or, if there are
// none, the plain buffer.
const char zlib_magic[4] = { 'Z', 'L', 'I', 'B' };
const section_size_type header_size = 12;

// No deflate stream inflates to more than this many bytes per byte.
const uint64_t max_inflate_ratio = 1032;

uint64_t
read_be64(const unsigned char* p)
{
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i)
    v = (v << 8) | p[i];
  return v;
}

} // End anonymous namespace.

bool
is_compressed_debug_section(const char* secname)
{ return strncmp(secname, ".zdebug", 7) == 0; }

uint64_t
get_uncompressed_size(const unsigned char* compressed_data,
		      section_size_type compressed_size)
{
  // The length is tested first, so neither the compare nor the read of the size can run past a
  // short section.
  if (compressed_size < header_size
      || memcmp(compressed_data, zlib_magic, sizeof zlib_magic) != 0)
    return -1ULL;
  uint64_t size = read_be64(compressed_data + 4);
  // A size the streams cannot reach is a forged header.
  if (!plausible_uncompressed_size(compressed_size - header_size, size))
    return -1ULL;
  return size;
}

// Dividing avoids the overflow that multiplying the compressed size could cause. The quotient
// rounds down: for 1 compressed byte, 2063 passes (quotient 1) and 2064 fails (quotient 2).
bool
plausible_uncompressed_size(uint64_t compressed_size,
			    uint64_t uncompressed_size)
{ return uncompressed_size / max_inflate_ratio <= compressed_size; }

bool
decompress_input_section(const unsigned char* compressed_data,
			 unsigned long compressed_size,
			 unsigned char* uncompressed_data,
			 unsigned long uncompressed_size)
{
  if (compressed_size < header_size
      || memcmp(compressed_data, zlib_magic, sizeof zlib_magic) != 0)
    return false;
  varn_assert(read_be64(compressed_data + 4) == uncompressed_size);
  return decompress_zlib_streams(compressed_data + header_size,
				 compressed_size - header_size,
				 uncompressed_data, uncompressed_size);
}

bool
decompress_zlib_streams(const unsigned char* compressed_data,
			unsigned long compressed_size,
			unsigned char* uncompressed_data,
			unsigned long uncompressed_size)
{
  // zlib counts in 32 bits.
  if (compressed_size > UINT_MAX || uncompressed_size > UINT_MAX)
    return false;

  z_stream strm;
  memset(&strm, 0, sizeof strm);
  strm.zalloc = Z_NULL;
  strm.zfree = Z_NULL;
  strm.opaque = Z_NULL;
  strm.avail_in = compressed_size;
  strm.next_in = const_cast<Bytef*>(compressed_data);
  strm.avail_out = uncompressed_size;

  int rc = inflateInit(&strm);
  if (rc != Z_OK)
    return false;
  // Several streams may follow one another.
  while (strm.avail_in > 0)
    {
      if (rc != Z_OK)
	break;
      // The place follows from the room left, which inflateReset does not change: if the first
      // stream fills 60 of 100 bytes, avail_out is 40 and the next stream starts at byte 60.
      strm.next_out = (uncompressed_data
		       + (uncompressed_size - strm.avail_out));
      rc = inflate(&strm, Z_FINISH);
      if (rc != Z_STREAM_END)
	{
	  // inflate can stop early with Z_OK, which the final test would take for success.
	  rc = Z_DATA_ERROR;
	  break;
	}
      rc = inflateReset(&strm);
    }
  int end_rc = inflateEnd(&strm);
  return rc == Z_OK && end_rc == Z_OK && strm.avail_out == 0;
}

void
Output_compressed_section::set_final_data_size()
{
  off_t uncompressed_size = this->current_data_size();
  unsigned char* buffer = this->postprocessing_buffer();

  if (strcmp(this->options_->compress_debug_sections(), "zlib") == 0)
    {
      uLongf capacity = uncompressed_size + uncompressed_size / 1000 + 128;
      unsigned char* data = new unsigned char[capacity + header_size];
      int level = this->options_->optimize() >= 1 ? 9 : 1;
      // On entry capacity is the room after the header; on success compress2 has set it to the
      // compressed length, which the section size below uses.
      if (compress2(data + header_size, &capacity, buffer,
		    uncompressed_size, level) == Z_OK)
	{
	  memcpy(data, zlib_magic, sizeof zlib_magic);
	  uint64_t n = uncompressed_size;
	  for (int i = 0; i < 8; ++i)
	    data[4 + i] = static_cast<unsigned char>(n >> (8 * (7 - i)));
	  this->data_ = data;
	  // Skips the leading dot, so ".debug_info" becomes ".zdebug_info". The string is a member so
	  // that the pointer passed to set_name outlives this call.
	  this->new_section_name_ = std::string(".z") + (this->name() + 1);
	  this->set_name(this->new_section_name_.c_str());
	  this->set_data_size(capacity + header_size);
	  return;
	}
      delete[] data;
    }

  varn_warning(_("not compressing section data: zlib error"));
  // A null data_ is what makes do_write copy the plain buffer.
  varn_assert(this->data_ == NULL);
  this->set_data_size(uncompressed_size);
}

void
Output_compressed_section::do_write(Output_file* of)
{
  off_t off = this->offset();
  off_t data_size = this->data_size();
  unsigned char* view = of->get_output_view(off, data_size);
  if (this->data_ != NULL)
    memcpy(view, this->data_, data_size);
  else
    memcpy(view, this->postprocessing_buffer(), data_size);
  of->write_output_view(off, data_size, view);
}

} // End namespace varn.
