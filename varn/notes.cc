// notes.cc -- the linker's own notes: version note and build ID.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

// <cstring> already declares basename.
#define HAVE_DECL_BASENAME 1
#include <libiberty/libiberty.h>

#include "varn.h"
#include "descriptors.h"
#include "helper-threads.h"
#include "elfcpp.h"
#include "layout.h"
#include "md5-lanes.h"
#include "output.h"
#include "parameters.h"
#include "target.h"
#include "token.h"
#include "workqueue.h"


namespace varn
{

namespace
{

// Adds the linker's own notes to the layout and, for a build ID that depends on the output, fills
// it in once the image exists. Each note is a header made by create_note, then its description,
// then zeros up to a multiple of 4. A description not yet known is laid out as zeros and
// remembered in build_id_note_. For a large tree build ID, queue_build_id_tasks puts a Hash_task
// before the closing work; it leaves the chunk digests in array_of_hashes_. At the end
// write_build_id hashes those digests, or else the whole image, and stores the result in the note.
const int NT_GNU_BUILD_ID = 3;
const int NT_GNU_VARN_VERSION = 4;

const size_t md5_size = 16;
const size_t sha1_size = 20;

// The most helpers that hash the chunks of a tree build ID.
const unsigned max_hash_helpers = 7;

// The chunk digests of a tree build ID.

class Hash_task : public Task
{
 public:
  // The task becomes runnable when BUILD_ID_BLOCKER is no longer blocked, and hands FINAL_BLOCKER
  // to its locker, so that work waiting for that token finds the chunk digests ready.
  Hash_task(Layout* layout, Output_file* of, Task_token* build_id_blocker,
	    Task_token* final_blocker)
    : layout_(layout), of_(of), build_id_blocker_(build_id_blocker),
      final_blocker_(final_blocker)
  { }

  Task_token*
  is_runnable()
  {
    if (this->build_id_blocker_->is_blocked())
      return this->build_id_blocker_;
    return NULL;
  }

  void
  locks(Task_locker* tl)
  { tl->add(this, this->final_blocker_); }

  void
  run(Workqueue*)
  { this->layout_->hash_tree_chunks(this->of_); }

  std::string
  get_name() const
  { return "Hash_task"; }

 private:
  Layout* layout_;
  Output_file* of_;
  Task_token* build_id_blocker_;
  Task_token* final_blocker_;
};

// Rounds up to a multiple of 4, to which a note pads its name and its description: 5 + 3 = 8 stays
// 8, and 4 + 3 = 7 becomes 4 once the low two bits are cleared.
inline unsigned int
round4(size_t n)
{ return (n + 3) & ~static_cast<size_t>(3); }


} // End anonymous namespace.

void
Layout::create_notes()
{
  this->create_varn_note();
  this->create_executable_stack_info();
  this->create_build_id();
}

// The caller has to append DESCSZ bytes of description and then *TRAILING_PADDING zeros, in that
// order, since the header already states the size. For the name "GNU", 4 bytes with its NUL, the
// header takes 12 + 4 = 16 bytes; a description of 5 bytes needs 3 of padding. On NULL no section
// was chosen and *TRAILING_PADDING is not set.
Output_section*
Layout::create_note(const char* name, int note_type,
		    const char* section_name, size_t descsz, bool allocate,
		    size_t* trailing_padding)
{
  size_t namesz = strlen(name) + 1;
  size_t header_size = 12 + round4(namesz);
  // The parentheses zero the buffer, so the padding after the name needs no write of its own.
  unsigned char* buffer = new unsigned char[header_size]();
  if (parameters->target().is_big_endian())
    {
      elfcpp::Swap<32, true>::writeval(buffer, namesz);
      elfcpp::Swap<32, true>::writeval(buffer + 4, descsz);
      elfcpp::Swap<32, true>::writeval(buffer + 8, note_type);
    }
  else
    {
      elfcpp::Swap<32, false>::writeval(buffer, namesz);
      elfcpp::Swap<32, false>::writeval(buffer + 4, descsz);
      elfcpp::Swap<32, false>::writeval(buffer + 8, note_type);
    }
  memcpy(buffer + 12, name, namesz);

  elfcpp::Elf_Xword flags = allocate ? elfcpp::SHF_ALLOC : 0;
  Output_section* os = this->choose_output_section(NULL, section_name,
						   elfcpp::SHT_NOTE, flags,
						   false,
						   (allocate
						    ? ORDER_RO_NOTE
						    : ORDER_INVALID),
						   false);
  if (os == NULL)
    {
      delete[] buffer;
      return NULL;
    }

  os->add_output_section_data(new Output_data_const_buffer(buffer,
							   header_size, 4,
							   "** note header"));
  *trailing_padding = round4(descsz) - descsz;
  return os;
}

// The note is not allocated, so it takes no room in the running program's memory.
void
Layout::create_varn_note()
{
  if (parameters->options().relocatable()
      || parameters->incremental_update())
    return;

  std::string desc = std::string("varn ") + get_version_string();
  size_t trailing_padding;
  Output_section* os = this->create_note("GNU", NT_GNU_VARN_VERSION,
					 ".note.gnu.varn-version",
					 desc.size(), false,
					 &trailing_padding);
  if (os == NULL)
    return;
  os->add_output_section_data(new Output_data_const(desc, 4));
  if (trailing_padding > 0)
    os->add_output_section_data(new Output_data_zero_fill(trailing_padding,
							  0));
}

// The styles fall into two groups. uuid and 0x fill DESC here; md5, sha1 and tree set DESCSZ alone
// and leave DESC empty, which is how the end of the method knows that the bytes are still to be
// computed.
void
Layout::create_build_id()
{
  const General_options& options(parameters->options());
  if (!options.user_set_build_id())
    return;
  const char* style = options.build_id();
  if (strcmp(style, "none") == 0)
    return;

  std::string desc;
  size_t descsz;
  if (strcmp(style, "md5") == 0)
    descsz = md5_size;
  else if (strcmp(style, "sha1") == 0 || strcmp(style, "tree") == 0)
    descsz = sha1_size;
  else if (strcmp(style, "uuid") == 0)
    {
      const size_t uuidsz = 16;
      // The zeros give DESC its full length before the read. After a failed open or read it is
      // therefore still not empty, and the note is not mistaken for one to be hashed later.
      desc.assign(uuidsz, '\0');
      int descriptor = open_descriptor(-1, "/dev/urandom", O_RDONLY);
      if (descriptor < 0)
	varn_error(_("--build-id=uuid failed: could not open /dev/urandom: "
		     "%s"), strerror(errno));
      else
	{
	  ssize_t got = ::read(descriptor, &desc[0], uuidsz);
	  // Saved at once, because releasing the descriptor may change errno before the message is
	  // made.
	  int read_errno = errno;
	  release_descriptor(descriptor, true);
	  if (got < 0)
	    varn_error(_("/dev/urandom: read failed: %s"),
		       strerror(read_errno));
	  else if (static_cast<size_t>(got) != uuidsz)
	    varn_error(_("/dev/urandom: expected %zu bytes, got %zd bytes"),
		       uuidsz, got);
	}
      descsz = uuidsz;
    }
  else if (strncmp(style, "0x", 2) == 0)
    {
      const char* p = style + 2;
      while (*p != '\0')
	{
	  // Separators may stand between bytes but not within one: 0x12-34 and 0x12:34 both give the
	  // bytes 12 and 34, while 0x1-2 is refused. An odd number of digits is refused too, as p[1]
	  // is then the closing NUL. A bare 0x gives a note with an empty description.
	  if (*p == '-' || *p == ':')
	    ++p;
	  else
	    {
	      if (!hex_p(p[0]) || !hex_p(p[1]))
		varn_fatal(_("--build-id argument '%s' not a valid hex number"),
			   style);
	      desc += static_cast<char>((hex_value(p[0]) << 4)
					| hex_value(p[1]));
	      p += 2;
	    }
	}
      descsz = desc.size();
    }
  else
    varn_fatal(_("unrecognized --build-id argument '%s'"), style);

  size_t trailing_padding;
  Output_section* os = this->create_note("GNU", NT_GNU_BUILD_ID,
					 ".note.gnu.build-id", descsz, true,
					 &trailing_padding);
  if (os == NULL)
    return;

  if (!desc.empty() || descsz == 0)
    {
      // The bytes are known now (uuid, 0x...).
      if (descsz > 0)
	os->add_output_section_data(new Output_data_const(desc, 4));
      if (trailing_padding != 0)
	os->add_output_section_data(
	    new Output_data_zero_fill(trailing_padding, 0));
    }
  else
    {
      // Zero until the closing task hashes the finished image.
      Output_section_data* posd = new Output_data_zero_fill(descsz, 4);
      os->add_output_section_data(posd);
      this->build_id_note_ = posd;
    }
}

// Returns the token the closing work has to wait for: the caller's own one, unless a Hash_task was
// queued in between. An image below the minimum size gets no task, and write_build_id hashes it
// whole.
Task_token*
Layout::queue_build_id_tasks(Workqueue* workqueue,
			     Task_token* build_id_blocker, Output_file* of)
{
  const General_options& options(parameters->options());
  if (this->build_id_note_ == NULL
      || strcmp(options.build_id(), "tree") != 0)
    return build_id_blocker;
  uint64_t chunk_size = options.build_id_chunk_size_for_treehash();
  off_t size = this->output_file_size_ < 0 ? 0 : this->output_file_size_;
  if (chunk_size == 0
      || size == 0
      || static_cast<uint64_t>(size)
	  < options.build_id_min_file_size_for_treehash())
    return build_id_blocker;

  // One task hashes the chunks, cut when it runs from the image as it is
  // then (postprocessing may have grown it); the workqueue runs one task
  // at a time, so the groups of md5_lanes chunks go side by side to
  // helpers.
  Task_token* post_hash_tasks_blocker = new Task_token(true);
  post_hash_tasks_blocker->add_blockers(1);
  // The caller gets a different token back, so the old one is kept here for write_build_id to
  // delete.
  this->build_id_wait_token_ = build_id_blocker;
  workqueue->queue(new Hash_task(this, of, build_id_blocker,
				 post_hash_tasks_blocker));
  return post_hash_tasks_blocker;
}

void
Layout::hash_tree_chunks(Output_file* of)
{
  uint64_t chunk_size = parameters->options().build_id_chunk_size_for_treehash();
  if (this->input_view_ == NULL)
    {
      off_t size = of->filesize();
      varn_assert(size > 0);
      // Rounds up without a sum that could overflow: 10 bytes in chunks of 4 give 9 / 4 + 1 = 3
      // chunks, and 8 bytes give 7 / 4 + 1 = 2. The size must not be 0, hence the assertion.
      uint64_t chunks = (static_cast<uint64_t>(size) - 1) / chunk_size + 1;
      this->size_of_array_of_hashes_ = md5_size * chunks;
      this->array_of_hashes_ = new unsigned char[this->size_of_array_of_hashes_];
      this->input_view_ = of->get_input_view(0, size);
      this->output_file_size_ = size;
    }
  uint64_t size = this->output_file_size_;
  uint64_t chunks = this->size_of_array_of_hashes_ / md5_size;
  // The full chunks of a group of md5_lanes are hashed side by side, and
  // the groups on helpers.  Each group writes only its own digests.
  const uint64_t groups = (chunks + md5_lanes - 1) / md5_lanes;
  const unsigned char* const view = this->input_view_;
  unsigned char* const hashes = this->array_of_hashes_;
  run_with_helpers(groups, max_hash_helpers,
		   [view, hashes, size, chunks, chunk_size](size_t g)
  {
    const uint64_t first = g * md5_lanes;
    uint64_t end = std::min<uint64_t>(first + md5_lanes, chunks);
    const unsigned char* bufs[md5_lanes];
    size_t whole = 0;
    // Only the last chunk of the image can be short, so the full chunks of a group come first and
    // WHOLE counts them. The loop after md5_same_length takes what is left, which is at most that
    // one short chunk.
    for (uint64_t c = first; c < end; ++c)
      if (size - c * chunk_size >= chunk_size)
	bufs[whole++] = view + c * chunk_size;
    md5_same_length(bufs, whole, chunk_size, hashes + md5_size * first);
    for (uint64_t c = first + whole; c < end; ++c)
      md5_one(view + c * chunk_size, size - c * chunk_size,
	      hashes + md5_size * c);
  });
}

// Has to run after the rest of the image is written, since the digest covers it. The note's own
// bytes are still zero while they are hashed: the digest is built in a local buffer and copied in
// afterwards.
void
Layout::write_build_id(Output_file* of)
{
  if (this->build_id_note_ == NULL)
    return;

  off_t off = this->build_id_note_->offset();
  off_t descsz = this->build_id_note_->data_size();
  unsigned char* ov = of->get_output_view(off, descsz);
  unsigned char digest[sha1_size];

  if (this->array_of_hashes_ != NULL)
    {
      sha1_one(this->array_of_hashes_, this->size_of_array_of_hashes_,
		  digest);
      delete[] this->array_of_hashes_;
      this->array_of_hashes_ = NULL;
      of->free_input_view(0, this->output_file_size_, this->input_view_);
      this->input_view_ = NULL;
    }
  else
    {
      const char* style = parameters->options().build_id();
      off_t size = of->filesize();
      const unsigned char* iv = of->get_input_view(0, size);
      const char* p = reinterpret_cast<const char*>(iv);
      // A tree build ID comes here when no chunks were hashed, and is then the plain SHA-1 of the
      // image.
      if (strcmp(style, "sha1") == 0 || strcmp(style, "tree") == 0)
	sha1_one(p, size, digest);
      else if (strcmp(style, "md5") == 0)
	md5_one(p, size, digest);
      else
	varn_unreachable();
      of->free_input_view(0, size, iv);
    }
  varn_assert(static_cast<size_t>(descsz) <= sizeof digest);
  memcpy(ov, digest, descsz);
  of->write_output_view(off, descsz, ov);

  delete this->build_id_wait_token_;
  this->build_id_wait_token_ = NULL;
}

} // End namespace varn.
