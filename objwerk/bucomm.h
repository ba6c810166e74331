// Support shared by the object-file utilities that read objects through
// the object library: diagnostics, start-up, target lists, archive member
// lines, temporary names and number parsing.
#ifndef OBJWERK_BUCOMM_H
#define OBJWERK_BUCOMM_H

#include "elfcomm.h"

#include <bfd.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

extern "C" {
// Exported by the object library but declared in none of its headers.
void bfd_plugin_set_plugin(const char *);
void bfd_plugin_set_program_name(const char *);
/// The ELF section number of a section of an ELF object.
unsigned int _bfd_elf_section_from_bfd_section(bfd *, asection *);
}

/// The default object format of every utility.
extern const char default_target_name[];

/// bfd_init and set_default_bfd_target.
void init_object_library();
/// Caps the streams the object library keeps open at once, before its
/// first open, when `files` will be opened and not all can stay open:
/// closing its least recently used stream walks the C library's list of
/// all open streams, so with thousands open every further open is slow.
void limit_library_streams(unsigned streams, size_t files);
/// Opens a file for reading like bfd_openr, its reads done by pread(2) on
/// a descriptor of its own: the library's stream seeks before every read
/// of an archive member. Only for inputs that are read, never for members
/// of an archive being written (the library frees the stream's record
/// with a member's cached data).
bfd *open_pread_bfd(const char *filename, const char *target);
/// Opens the regular file `filename` for reading like bfd_openr when it
/// holds at most `max_size` bytes and all files opened so are to hold at
/// most `max_total`: its bytes are read whole now and later reads come from
/// memory, with no descriptor kept and nothing for the library's stream
/// cache to close and reopen. Also for members of an archive being
/// written. Null when the file is not such a file or cannot be read (the
/// caller opens it the usual way, which reports why).
bfd *open_file_in_memory(const char *filename, const char *target,
                         size_t max_size, size_t max_total);

/// A buffer filled once at its end, mapped in large pages where the system
/// gives them on request: faulting in a large buffer by small pages costs
/// more than filling it.
struct large_block
{
  char *data = NULL;
  size_t capacity = 0;
  size_t size = 0;  // bytes in use

  large_block() = default;
  large_block(const large_block &) = delete;
  large_block &operator=(const large_block &) = delete;
  ~large_block();
  /// Maps room for at least `capacity` bytes, empty; false when it cannot.
  bool map(size_t capacity);
  /// Appends `n` bytes; false, with nothing appended, when they do not fit.
  bool append(const void *bytes, size_t n);
};

/// Opens the file `filename` for reading like bfd_openr, its contents
/// taken to be `bytes` (which the bfd takes) and read from memory, as
/// open_file_in_memory does; its stat is the file's with the size of
/// `bytes`. Null when the library cannot open it.
bfd *open_bytes_in_memory(const char *filename, const char *target,
                          std::vector<char> &&bytes);

/// As open_bytes_in_memory, the contents those of `block`, which the bfd
/// takes.
bfd *open_block_in_memory(const char *filename, const char *target,
                          large_block &&block);

/// Gives the stream of `obfd`, just opened for writing by the library and
/// not yet written, `buffer` resized to `size` bytes, so that the output is
/// written in large pieces; `buffer` must outlive the bfd.
void buffer_output(bfd *obfd, std::vector<char> &buffer, size_t size);

void report(const char *format, va_list args);
void non_fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal(const char *format, ...)
  __attribute__((format(printf, 1, 2)));
void bfd_nonfatal(const char *string);
[[noreturn]] void bfd_fatal(const char *string);
void bfd_nonfatal_message(const char *filename, const bfd *abfd,
                          const asection *section, const char *format, ...)
  __attribute__((format(printf, 4, 5)));

void set_default_bfd_target();
/// Selects the demangling style named `style`; unknown names are fatal.
void set_demangling_style(const char *style);
/// stat of `file_name`; a failure is reported (a missing file as such)
/// and gives -1.
int stat_or_report(const char *file_name, struct stat *st);
void list_matching_formats(char **names);
void list_supported_targets(const char *name, FILE *stream);
void list_supported_architectures(const char *name, FILE *stream);
const char *endian_string(enum bfd_endian byte_order);
int display_info();

char *template_in_dir(const char *path);
char *make_tempname(const char *path);
char *make_tempdir(const char *path);
bfd_vma parse_vma(const char *text, const char *option_name);
off_t get_file_size(const char *file_name);
const char *bfd_get_archive_filename(const bfd *abfd);
/// True, after "PROGRAM: ARCHIVE(MEMBER): file truncated", when the header
/// of a member of an archive file claims more bytes than the file holds.
bool archive_member_truncated(bfd *member);
/// True, after "PROGRAM: ARCHIVE: file truncated", when the walk of an
/// archive file ended after `last_member` on a member header cut short.
bool archive_truncated_after(bfd *last_member);
/// True when the file contents of section `s`, where its header places
/// them (the compressed bytes of a compressed one), run past the end of
/// the file; false for a section without file contents.
inline bool section_contents_past_end(bfd *abfd, asection *s)
{
  if ((s->flags & SEC_HAS_CONTENTS) == 0 || (s->flags & SEC_IN_MEMORY) != 0)
    return false;
  ufile_ptr file_size = bfd_get_file_size(abfd);
  bfd_size_type size = s->compress_status != COMPRESS_SECTION_NONE
                         ? s->compressed_size
                         : bfd_section_size(s);
  ufile_ptr pos = s->filepos;
  return file_size != 0 && (pos > file_size || size > file_size - pos);
}
void print_arelt_descr(FILE *stream, bfd *abfd, bool verbose);
void mode_string(unsigned long mode, char *buffer);

#endif
