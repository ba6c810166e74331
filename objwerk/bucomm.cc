// Diagnostics, target lists and file helpers of the object-file utilities.
#define HAVE_DECL_BASENAME 1
#include "bucomm.h"

#include "output-file.h"

#include <demangle.h>
#include <libiberty.h>
extern "C" {
#include <objalloc.h>
}

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Opens objects for the library through callback streams, backed either by positioned reads with a
// small block cache or by bytes held in memory, and gives the object-file utilities their
// messages, target tables, temporary names and archive checks. Each opening function hands the
// library a stream record with read, close and stat callbacks; the bfd it was opened for owns that
// record, and archive members borrow it. Files in memory also share a process-wide byte count and
// one pool for the library's stream records. The message functions print the library's last error,
// so they must run before another library call changes it. init_object_library comes before any
// other use of the library.
const char default_target_name[] = "x86_64-unknown-linux-gnu";

// The library must be initialised before a default target can be set; an unknown default target
// ends the run.
void init_object_library()
{
  bfd_init();
  set_default_bfd_target();
}

namespace
{
  // A few recently read blocks of the file are kept: the library reads
  // members in many small pieces.
  struct pread_stream
  {
    static const size_t block_size = 128 * 1024;
    static const int blocks = 4;
    int fd;
    bfd *owner;  // archive members share the stream; only this closes it
    struct block
    {
      // Minus one marks an empty or failed block; it can match no lookup, because block starts are
      // multiples of block_size.
      file_ptr start = -1;
      size_t len = 0;
      unsigned long used = 0;
      std::vector<char> bytes;
    } cache[blocks];
    // Counts lookups rather than time: a block's used value is the count at its last use, so the
    // smallest value marks the least recently used block.
    unsigned long clock = 0;

    // The block holding offset, read when needed; null on a read error.
    block *lookup(file_ptr offset)
    {
      // Rounds down to a block boundary: offset 300000 gives 262144, and the wanted byte is then
      // at index 37856 of the block.
      file_ptr start = offset - offset % block_size;
      block *victim = &cache[0];
      for (block &b : cache)
      {
        if (b.start == start)
        {
          b.used = ++clock;
          return &b;
        }
        if (b.used < victim->used)
          victim = &b;
      }
      // Allocates on a block's first use and changes nothing later, so a stream that reads little
      // holds little memory.
      victim->bytes.resize(block_size);
      size_t got = 0;
      while (got < block_size)
      {
        ssize_t n = pread(fd, victim->bytes.data() + got, block_size - got,
                          start + got);
        if (n < 0 && errno == EINTR)
          continue;
        if (n < 0)
        {
          // The old contents may be partly overwritten by now, so the block must not match its
          // former start again.
          victim->start = -1;
          return NULL;
        }
        // End of file: the short block is still cached, and its len tells the reader where the
        // data stops.
        if (n == 0)
          break;
        got += n;
      }
      victim->start = start;
      victim->len = got;
      victim->used = ++clock;
      return victim;
    }
  };

  // The result becomes the stream argument of the other callbacks. On failure errno is left for
  // the message that a system-call error prints.
  void *open_pread_stream(bfd *abfd, void *)
  {
    int fd = open(bfd_get_filename(abfd), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
      bfd_set_error(bfd_error_system_call);
      return NULL;
    }
    pread_stream *s = new pread_stream;
    s->fd = fd;
    s->owner = abfd;
    return s;
  }

  // Loops until nbytes are copied or the file ends, so a short count means end of file or an error
  // after some bytes were delivered; -1 is returned only when nothing was read. The position comes
  // in with each call, so members sharing the stream cannot disturb one another.
  file_ptr pread_stream_read(bfd *, void *stream, void *buf, file_ptr nbytes,
                             file_ptr offset)
  {
    pread_stream *s = (pread_stream *)stream;
    file_ptr done = 0;
    while (done < nbytes)
    {
      file_ptr at = offset + done;
      // Large reads go straight to the file.
      if (at % pread_stream::block_size == 0
          && nbytes - done >= (file_ptr)pread_stream::block_size)
      {
        ssize_t n = pread(s->fd, (char *)buf + done, nbytes - done, at);
        if (n < 0 && errno == EINTR)
          continue;
        if (n < 0 && done == 0)
        {
          bfd_set_error(bfd_error_system_call);
          return -1;
        }
        if (n <= 0)
          break;
        done += n;
        continue;
      }
      pread_stream::block *b = s->lookup(at);
      if (b == NULL)
      {
        if (done != 0)
          break;
        bfd_set_error(bfd_error_system_call);
        return -1;
      }
      size_t in = at - b->start;
      // The offset lies at or past the end of a short block, which is the end of the file.
      if (in >= b->len)
        break;
      size_t n = b->len - in;
      if ((file_ptr)n > nbytes - done)
        n = nbytes - done;
      memcpy((char *)buf + done, b->bytes.data() + in, n);
      done += n;
    }
    return done;
  }

  // Closing a member reports success and leaves the descriptor open, since the archive and its
  // other members still read through it.
  int close_pread_stream(bfd *abfd, void *stream)
  {
    pread_stream *s = (pread_stream *)stream;
    if (abfd != s->owner)
      return 0;
    int status = close(s->fd);
    delete s;
    return status;
  }

  int stat_pread_stream(bfd *, void *stream, struct stat *sb)
  {
    return fstat(((pread_stream *)stream)->fd, sb);
  }
}

bfd *open_pread_bfd(const char *filename, const char *target)
{
  return bfd_openr_iovec(filename, target, open_pread_stream, NULL,
                         pread_stream_read, close_pread_stream,
                         stat_pread_stream);
}

namespace
{
  // A file's bytes, read whole when it was opened.
  struct memory_file
  {
    std::unique_ptr<char[]> read;  // the bytes of a file read here,
    std::vector<char> given;        // or those given by the caller
    large_block block;              // or given in a block
    const char *data = NULL;
    size_t size = 0;
    bool counted = false;  // in memory_file_bytes
    bool have_stat = false;
    struct stat st;
    bfd *owner = NULL;  // archive members share the stream; only this closes it
    // The pool of the bfd being opened, while its stream record is made.
    void *bfd_pool = NULL;
    // The allocation position of the records' pool before the library adds its record; an
    // unchanged position afterwards shows that nothing was added.
    char *records_mark = NULL;
  };

  // Total bytes of the open files that count towards the caller's limit. It grows in
  // open_file_in_memory and shrinks in drop.
  size_t memory_file_bytes;

  // The library keeps its record of a stream in the bfd's pool, frees that
  // pool with the cached data of a member once an archive's symbol map
  // has read it, and afterwards still reads the member through the record:
  // the records of files in memory go to a pool of their own instead,
  // that of a bfd made for it, which lives as long as the program.
  bfd *records_keeper;
  struct objalloc *stream_records;

  // Returns its closure because a null stream would mean a failed open; the keeper therefore needs
  // a non-null closure, though nothing reads through it.
  void *open_nothing(bfd *, void *closure) { return closure; }

  file_ptr read_nothing(bfd *, void *, void *, file_ptr, file_ptr)
  {
    return 0;
  }

  // Frees the record and its bytes together, and gives counted bytes back to the total so that
  // later files can use the room.
  void drop(memory_file *f)
  {
    if (f->counted)
      memory_file_bytes -= f->size;
    delete f;
  }

  // The library allocates its stream record from abfd->memory right after this callback returns,
  // so the pool is switched here to make that record land in stream_records. open_memory_bfd must
  // put the bfd's own pool back before the bfd is used.
  void *open_memory_file(bfd *abfd, void *file)
  {
    memory_file *f = (memory_file *)file;
    f->owner = abfd;
    f->bfd_pool = abfd->memory;
    abfd->memory = stream_records;
    f->records_mark = stream_records->current_ptr;
    return f;
  }

  // Clamps to the bytes held: with size 100, a read of 50 at offset 80 copies 20 and returns 20,
  // and one at offset 100 or beyond returns 0.
  file_ptr memory_file_read(bfd *, void *stream, void *buf, file_ptr nbytes,
                            file_ptr offset)
  {
    const memory_file *f = (memory_file *)stream;
    if (offset < 0 || (size_t)offset >= f->size || nbytes <= 0)
      return 0;
    size_t n = f->size - offset;
    if ((size_t)nbytes < n)
      n = nbytes;
    memcpy(buf, f->data + offset, n);
    return n;
  }

  int close_memory_file(bfd *abfd, void *stream)
  {
    memory_file *f = (memory_file *)stream;
    if (abfd != f->owner)
      return 0;
    drop(f);
    return 0;
  }

  // A file read here already has its fstat result from the time of reading. For given bytes the
  // named file is looked up on the first call and the answer kept; if there is no such file, a
  // plain regular file with mode 0644 is described instead.
  int stat_memory_file(bfd *abfd, void *stream, struct stat *sb)
  {
    memory_file *f = (memory_file *)stream;
    if (!f->have_stat)
    {
      // The file of the given bytes, with their size.
      if (stat(bfd_get_filename(abfd), &f->st) != 0)
      {
        memset(&f->st, 0, sizeof f->st);
        f->st.st_mode = S_IFREG | 0644;
      }
      f->st.st_size = f->size;
      f->have_stat = true;
    }
    *sb = f->st;
    return 0;
  }

  // The whole of the regular file `filename` when it holds at most
  // `max_size` bytes; null otherwise or when it cannot be read.
  memory_file *read_small_file(const char *filename, size_t max_size)
  {
    int fd = open(filename, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return NULL;
    memory_file *f = new memory_file;
    f->have_stat = fstat(fd, &f->st) == 0;
    // The order matters: st is meaningful only after a successful fstat, and the sign is checked
    // before the size is converted to unsigned.
    bool ok = f->have_stat && S_ISREG(f->st.st_mode)
              && f->st.st_size >= 0 && (uintmax_t)f->st.st_size <= max_size;
    if (ok)
    {
      f->size = f->st.st_size;
      f->read.reset(new char[f->size]);
      f->data = f->read.get();
      size_t got = 0;
      while (ok && got < f->size)
      {
        ssize_t n = read(fd, f->read.get() + got, f->size - got);
        if (n < 0 && errno == EINTR)
          continue;
        // A zero return before size bytes have arrived means that the file shrank after fstat; it
        // is refused rather than handed on with a missing tail. An empty file never enters the
        // loop and is accepted.
        ok = n > 0;
        if (ok)
          got += n;
      }
    }
    close(fd);
    if (!ok)
    {
      delete f;
      return NULL;
    }
    return f;
  }
}

namespace
{
  // A bfd reading `f`, which it then owns; null (and `f` gone) when it
  // cannot be made.
  bfd *open_memory_bfd(const char *filename, const char *target,
                       memory_file *f)
  {
    // The keeper is made at the first file in memory and reused for later ones. It is made again
    // only after a failed open has cost the pool.
    if (stream_records == NULL)
    {
      records_keeper = bfd_openr_iovec("stream records", NULL, open_nothing,
                                       &records_keeper, read_nothing, NULL,
                                       NULL);
      stream_records = records_keeper == NULL
                         ? NULL
                         : (struct objalloc *)records_keeper->memory;
      if (stream_records == NULL)
      {
        drop(f);
        return NULL;
      }
    }
    bfd *abfd = bfd_openr_iovec(filename, target, open_memory_file, f,
                                memory_file_read, close_memory_file,
                                stat_memory_file);
    if (abfd == NULL)
    {
      // A bfd dropped after the stream was opened took the pool with it.
      if (f->bfd_pool != NULL)
      {
        // The pool is already freed, so the keeper must not point to it; clearing stream_records
        // makes the next call build a new keeper.
        records_keeper->memory = NULL;
        stream_records = NULL;
      }
      drop(f);
      return NULL;
    }
    // From here on the bfd allocates from its own pool again, and closing it will not free the
    // shared one.
    abfd->memory = f->bfd_pool;
    // Nothing went to the records' pool: the stream record is elsewhere.
    if (stream_records->current_ptr == f->records_mark)
    {
      // Closing runs close_memory_file, which drops f, so f is not dropped here as well.
      bfd_close(abfd);
      return NULL;
    }
    return abfd;
  }
}

bfd *open_file_in_memory(const char *filename, const char *target,
                         size_t max_size, size_t max_total)
{
  // Besides refusing when the total is used up, this keeps the subtraction below from wrapping.
  // With a total of 100 and 90 bytes held, a file may have at most 10, whatever max_size says.
  if (memory_file_bytes >= max_total)
    return NULL;
  if (max_size > max_total - memory_file_bytes)
    max_size = max_total - memory_file_bytes;
  memory_file *f = read_small_file(filename, max_size);
  if (f == NULL)
    return NULL;
  // Counted before the bfd is made, so that drop takes the bytes off again if that fails.
  f->counted = true;
  memory_file_bytes += f->size;
  bfd *abfd = open_memory_bfd(filename, target, f);
  if (abfd == NULL)
    bfd_set_error(bfd_error_no_error);
  return abfd;
}

bfd *open_bytes_in_memory(const char *filename, const char *target,
                          std::vector<char> &&bytes)
{
  // These bytes are not counted in memory_file_bytes: they were already in memory, and the limit
  // concerns files read whole here.
  memory_file *f = new memory_file;
  f->given = std::move(bytes);
  f->data = f->given.data();
  f->size = f->given.size();
  return open_memory_bfd(filename, target, f);
}

bfd *open_block_in_memory(const char *filename, const char *target,
                          large_block &&block)
{
  memory_file *f = new memory_file;
  // Swapping with the new, empty block moves the mapping over and leaves the caller's block empty,
  // so only one destructor unmaps it.
  std::swap(f->block.data, block.data);
  std::swap(f->block.capacity, block.capacity);
  std::swap(f->block.size, block.size);
  f->data = f->block.data;
  f->size = f->block.size;
  return open_memory_bfd(filename, target, f);
}

large_block::~large_block()
{
  if (data != NULL)
    munmap(data, capacity);
}

bool large_block::map(size_t wanted)
{
  const size_t large = (size_t)2 << 20;
  // Rounds up to whole 2 MiB units: 3 MiB wanted gives 4 MiB. One unit more is mapped, 6 MiB here,
  // so that an aligned run of 4 MiB must lie inside; the pieces before and after it are unmapped
  // again.
  size_t cap = (wanted + large - 1) & ~(large - 1);
  // Mapped with room to start on a large page.
  char *m = (char *)mmap(NULL, cap + large, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED)
    return false;
  char *start = (char *)(((uintptr_t)m + large - 1) & ~(uintptr_t)(large - 1));
  if (start > m)
    munmap(m, start - m);
  if (m + large > start)
    munmap(start + cap, m + large - start);
  // Only a request: the result is ignored, since the block works just as well with small pages.
  madvise(start, cap, MADV_HUGEPAGE);
  // The old mapping goes only once the new one exists, so a failed map leaves the block as it was.
  // Old contents are not carried over.
  if (data != NULL)
    munmap(data, capacity);
  data = start;
  capacity = cap;
  size = 0;
  return true;
}

bool large_block::append(const void *bytes, size_t n)
{
  // Written as a subtraction because size never exceeds capacity, while size + n could overflow
  // for a huge n.
  if (n > capacity - size)
    return false;
  memcpy(data + size, bytes, n);
  size += n;
  return true;
}

void buffer_output(bfd *obfd, std::vector<char> &buffer, size_t size)
{
  FILE *stream = (FILE *)obfd->iostream;
  buffer.resize(size);
  // The C library accepts a new buffer only before the first operation on the stream.
  if (stream != NULL)
    setvbuf(stream, buffer.data(), _IOFBF, buffer.size());
}

void limit_library_streams(unsigned streams, size_t files)
{
  // The library takes an eighth of the descriptor limit at its first open.
  struct rlimit old;
  rlim_t wanted = (rlim_t)streams * 8;
  // Nothing is changed when the limit is already low enough or all files fit in the library's
  // share with 32 to spare. With a limit of 1024 the share is 128, so up to 96 files need no cap.
  if (getrlimit(RLIMIT_NOFILE, &old) != 0 || old.rlim_cur <= wanted
      || files + 32 <= old.rlim_cur / 8)
    return;
  struct rlimit lower = old;
  lower.rlim_cur = wanted;
  if (setrlimit(RLIMIT_NOFILE, &lower) != 0)
    return;
  // Opening any file makes the library work out its share while the limit is lowered; it keeps
  // that figure after the limit is restored. The probe's outcome does not matter, so its error is
  // cleared.
  if (bfd *probe = bfd_openr("/dev/null", NULL))
    bfd_close(probe);
  bfd_set_error(bfd_error_no_error);
  setrlimit(RLIMIT_NOFILE, &old);
}

// ---------------------------------------------------------------- messages

void report(const char *format, va_list args)
{
  flush_standard_output();
  fprintf(stderr, "%s: ", program_name);
  vfprintf(stderr, format, args);
  putc('\n', stderr);
}

void non_fatal(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  report(format, args);
  va_end(args);
}

void fatal(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  report(format, args);
  va_end(args);
  xexit(1);
  abort();
}

// The library's text for its last error; a failed system call names the
// true cause of a failed write.
static const char *library_error_text()
{
  const bfd_error_type error = bfd_get_error();
  if (error == bfd_error_system_call)
    errno = korvo_common::write_error(errno);
  return bfd_errmsg(error);
}

void bfd_nonfatal(const char *string)
{
  // Fetched before the flush, which may itself change errno and so the text of a system-call
  // error.
  const char *errmsg = library_error_text();
  flush_standard_output();
  if (string)
    fprintf(stderr, "%s: %s: %s\n", program_name, string, errmsg);
  else
    fprintf(stderr, "%s: %s\n", program_name, errmsg);
}

void bfd_fatal(const char *string)
{
  bfd_nonfatal(string);
  xexit(1);
  abort();
}

// Prints PROGRAM:FILE[SECTION]: DETAIL: ERROR, leaving out the section and detail when absent. The
// filename may be null only when abfd is given, and the section is used only together with abfd.
void bfd_nonfatal_message(const char *filename, const bfd *abfd,
                          const asection *section, const char *format, ...)
{
  const char *errmsg = library_error_text();
  const char *section_name = NULL;
  va_list args;

  flush_standard_output();
  fprintf(stderr, "%s", program_name);
  if (abfd)
  {
    if (!filename)
      filename = bfd_get_archive_filename(abfd);
    if (section)
      section_name = bfd_section_name(section);
  }
  if (section_name)
    fprintf(stderr, ":%s[%s]", filename, section_name);
  else
    fprintf(stderr, ":%s", filename);
  if (format)
  {
    va_start(args, format);
    fprintf(stderr, ": ");
    vfprintf(stderr, format, args);
    va_end(args);
  }
  fprintf(stderr, ": %s\n", errmsg);
}

// ----------------------------------------------------------- targets, lists

void set_default_bfd_target()
{
  if (!bfd_set_default_target(default_target_name))
    fatal(_("can't set BFD default target to `%s': %s"), default_target_name,
          bfd_errmsg(bfd_get_error()));
}

void set_demangling_style(const char *style)
{
  enum demangling_styles s = cplus_demangle_name_to_style(style);
  if (s == unknown_demangling)
    fatal(_("unknown demangling style `%s'"), style);
  cplus_demangle_set_style(s);
}

void list_matching_formats(char **names)
{
  flush_standard_output();
  fprintf(stderr, _("%s: Matching formats:"), program_name);
  for (char **p = names; *p; p++)
    fprintf(stderr, " %s", *p);
  fputc('\n', stderr);
}

// The text with_name is a format taking one string. Only the array is freed: the names in it
// belong to the library.
static void list_names(const char *name, FILE *stream, const char *with_name,
                       const char *without_name, const char **names)
{
  if (name == NULL)
    fprintf(stream, "%s", without_name);
  else
    fprintf(stream, with_name, name);
  for (const char **p = names; *p; p++)
    fprintf(stream, " %s", *p);
  fputc('\n', stream);
  free(names);
}

void list_supported_targets(const char *name, FILE *stream)
{
  list_names(name, stream, _("%s: supported targets:"),
             _("Supported targets:"), bfd_target_list());
}

void list_supported_architectures(const char *name, FILE *stream)
{
  list_names(name, stream, _("%s: supported architectures:"),
             _("Supported architectures:"), bfd_arch_list());
}

const char *endian_string(enum bfd_endian byte_order)
{
  switch (byte_order)
  {
  case BFD_ENDIAN_BIG:
    return _("big endian");
  case BFD_ENDIAN_LITTLE:
    return _("little endian");
  default:
    return _("endianness unknown");
  }
}

// Architectures between the catch-all entry and the end marker.
static const int first_arch = bfd_arch_obscure + 1;
static const int last_arch = bfd_arch_last - 1;

// Opens the scratch file as `target` and sets the object format. Returns
// the handle, or null; *failed is set when the failure must be reported.
static bfd *open_scratch(const char *file, const char *target, bool *failed)
{
  *failed = false;
  bfd *abfd = bfd_openw(file, target);
  if (abfd == NULL)
  {
    bfd_nonfatal(file);
    *failed = true;
    return NULL;
  }
  if (!bfd_set_format(abfd, bfd_object))
  {
    // An invalid operation means that the target cannot write objects, which is normal for some
    // targets; it is skipped without a message.
    if (bfd_get_error() != bfd_error_invalid_operation)
    {
      bfd_nonfatal(target);
      *failed = true;
    }
    // Closes without writing out an object, as nothing but the format has been set.
    bfd_close_all_done(abfd);
    return NULL;
  }
  return abfd;
}

// Works in two passes: first each target with its byte orders and the architectures it accepts,
// then tables of architectures against targets. An architecture counts as supported when a scratch
// object of that target accepts it. Returns 1 if some scratch object failed unexpectedly, and in
// that case a failure in the first pass skips the tables.
int display_info()
{
  printf(_("BFD header file version %s\n"), objwerk_version_text);

  const char **targets = bfd_target_list();
  bool failed_any = false;
  char *scratch = make_temp_file(NULL);
  for (const char **t = targets; *t; t++)
  {
    const bfd_target *vec = bfd_find_target(*t, NULL);
    printf(_("%s\n (header %s, data %s)\n"), *t,
           endian_string(vec ? vec->header_byteorder : BFD_ENDIAN_UNKNOWN),
           endian_string(vec ? vec->byteorder : BFD_ENDIAN_UNKNOWN));
    bool failed;
    bfd *abfd = open_scratch(scratch, *t, &failed);
    if (failed)
      failed_any = true;
    if (abfd == NULL)
      continue;
    for (int a = first_arch; a <= last_arch; a++)
      if (bfd_set_arch_mach(abfd, (enum bfd_architecture)a, 0))
        printf("  %s\n", bfd_printable_arch_mach((enum bfd_architecture)a, 0));
    bfd_close_all_done(abfd);
  }
  unlink(scratch);
  free(scratch);
  if (failed_any)
  {
    free(targets);
    return 1;
  }

  int columns = 0;
  if (const char *c = getenv("COLUMNS"))
    columns = atoi(c);
  // An unset COLUMNS and one that does not start with a number both give 0, and so the default.
  if (columns == 0)
    columns = 80;

  int ret = 0;
  size_t count = 0;
  while (targets[count])
    count++;
  for (size_t start = 0; start < count;)
  {
    // One group of columns.
    size_t end = start + 1;
    int width = 16 + (int)strlen(targets[start]);
    while (end < count
           && width + (int)strlen(targets[end]) + 1 < columns)
    {
      width += (int)strlen(targets[end]) + 1;
      end++;
    }

    // Fifteen blanks match the 14-wide architecture name and the space after it in the rows below.
    printf("\n%*s", 15, " ");
    for (size_t t = start; t < end; t++)
      printf("%s ", targets[t]);
    putchar('\n');

    char *file = make_temp_file(NULL);
    for (int a = first_arch; a <= last_arch; a++)
    {
      const char *arch_name =
        bfd_printable_arch_mach((enum bfd_architecture)a, 0);
      if (strcmp(arch_name, "UNKNOWN!") == 0)
        continue;
      printf("%*s ", 14, arch_name);
      for (size_t t = start; t < end; t++)
      {
        bool failed;
        bfd *abfd = open_scratch(file, targets[t], &failed);
        bool ok = abfd != NULL
                  && bfd_set_arch_mach(abfd, (enum bfd_architecture)a, 0);
        if (ok)
          printf("%s ", targets[t]);
        else
        {
          if (failed)
            ret = 1;
          // Dashes as long as the target's name keep the following columns in line.
          for (size_t i = strlen(targets[t]); i > 0; i--)
            putchar('-');
          putchar(' ');
        }
        if (abfd)
          bfd_close_all_done(abfd);
      }
      putchar('\n');
    }
    unlink(file);
    free(file);
    start = end;
  }
  free(targets);
  return ret;
}

// ------------------------------------------------------------ files, numbers

char *template_in_dir(const char *path)
{
  static const char tmpl[] = "stXXXXXX";
  const char *slash = strrchr(path, '/');
  size_t dir_len = slash ? (size_t)(slash - path + 1) : 0;
  char *result = (char *)xmalloc(dir_len + sizeof tmpl);
  memcpy(result, path, dir_len);
  memcpy(result + dir_len, tmpl, sizeof tmpl);
  return result;
}

// Temporary files and directories go at exit and when a signal ends the
// run, unless finished (finish_unfinished_file) first.
char *make_tempname(const char *path)
{
  char *name = template_in_dir(path);
  std::string made;
  int fd = korvo_common::create_unfinished_file(name, 0600, &made);
  if (fd == -1)
  {
    free(name);
    return NULL;
  }
  close(fd);
  // The buffer is exactly as long as the template, so the created name must be no longer than
  // that.
  strcpy(name, made.c_str());
  return name;
}

char *make_tempdir(const char *path)
{
  char *name = template_in_dir(path);
  std::string made;
  if (!korvo_common::create_unfinished_directory(name, &made))
  {
    free(name);
    return NULL;
  }
  strcpy(name, made.c_str());
  return name;
}

bfd_vma parse_vma(const char *text, const char *option_name)
{
  const char *end;
  // Base 0 lets the prefix choose: 0x10 is 16, 010 is 8 and 10 is 10. Anything left after the
  // number, as in 10k, is fatal.
  bfd_vma value = bfd_scan_vma(text, &end, 0);
  if (*end != '\0')
    fatal(_("%s: bad number: %s"), option_name, text);
  return value;
}

int stat_or_report(const char *file_name, struct stat *st)
{
  if (stat(file_name, st) == 0)
    return 0;
  if (errno == ENOENT)
    non_fatal(_("'%s': No such file"), file_name);
  else
    non_fatal(_("Warning: could not locate '%s'.  reason: %s"), file_name,
              strerror(errno));
  return -1;
}

// Gives -1, after a message, for a missing file, a non-regular one or a negative size; an empty
// file gives 0 and is no error.
off_t get_file_size(const char *file_name)
{
  struct stat st;
  if (stat_or_report(file_name, &st) < 0)
    ;
  else if (!S_ISREG(st.st_mode))
    non_fatal(_("Warning: '%s' is not an ordinary file"), file_name);
  else if (st.st_size < 0)
    non_fatal(_("Warning: '%s' has negative size, probably it is too large"),
              file_name);
  else
    return st.st_size;
  return -1;
}

// For a member the result is a static buffer, overwritten by the next such call and not to be
// freed; copy it to keep two names at once.
const char *bfd_get_archive_filename(const bfd *abfd)
{
  static size_t curr = 0;
  static char *buf;

  if (abfd->my_archive == NULL)
    return bfd_get_filename(abfd);

  // The 3 covers both parentheses and the terminating null. libx.a and m.o need 12 bytes, and half
  // as much again is allocated, 18, so that slightly longer names do not reallocate.
  size_t needed = strlen(bfd_get_filename(abfd->my_archive))
                  + strlen(bfd_get_filename(abfd)) + 3;
  if (needed > curr)
  {
    if (curr)
      free(buf);
    curr = needed + (needed >> 1);
    buf = (char *)malloc(curr);
    if (buf == NULL)
    {
      curr = 0;
      return bfd_get_filename(abfd);
    }
  }
  snprintf(buf, curr, "%s(%s)", bfd_get_filename(abfd->my_archive),
           bfd_get_filename(abfd));
  return buf;
}

// The size of a member's archive file and the offset just past the
// member's bytes; false for members whose bytes are not in that file.
static bool member_extent(bfd *member, ufile_ptr *file_size, ufile_ptr *end)
{
  bfd *arch = member->my_archive;
  // A thin archive holds no member bytes, and for a nested archive the offsets would not be plain
  // positions in the outer file.
  if (arch == NULL || arch->my_archive != NULL || bfd_is_thin_archive(arch))
    return false;
  struct stat st;
  *file_size = bfd_get_file_size(arch);
  if (*file_size == 0 || bfd_stat_arch_elt(member, &st) != 0)
    return false;
  *end = member->origin + (ufile_ptr)st.st_size;
  // The sum is unsigned, so an absurd size in the header could wrap round; an end before the start
  // shows that.
  return *end >= member->origin;
}

bool archive_member_truncated(bfd *member)
{
  ufile_ptr file_size, end;
  if (!member_extent(member, &file_size, &end) || end <= file_size)
    return false;
  bfd_set_error(bfd_error_file_truncated);
  bfd_nonfatal_message(NULL, member, NULL, NULL);
  return true;
}

bool archive_truncated_after(bfd *last_member)
{
  ufile_ptr file_size, end;
  if (last_member == NULL || !member_extent(last_member, &file_size, &end))
    return false;
  // Members start at even offsets, so an odd end is followed by a padding byte. An end of 101
  // becomes 102; in a file of 130 bytes 28 are left, fewer than the 60 of a header, so it was cut
  // short.
  end += end & 1;
  // Fewer bytes than a member header are left: a header cut short.
  if (end >= file_size || file_size - end >= sizeof(struct ar_hdr))
    return false;
  bfd_set_error(bfd_error_file_truncated);
  bfd_nonfatal_message(NULL, last_member->my_archive, NULL, NULL);
  return true;
}

void print_arelt_descr(FILE *stream, bfd *abfd, bool verbose)
{
  struct stat buf;
  if (verbose && bfd_stat_arch_elt(abfd, &buf) == 0)
  {
    char modebuf[11];
    char timebuf[40];
    time_t when = buf.st_mtime;
    const char *ctime_result = ctime(&when);
    if (ctime_result == NULL)
      ctime_result = "?                       ";
    // In a ctime text such as Thu Jan  1 00:00:00 1970, offset 4 gives Jan  1 00:00 and offset 20
    // gives the year. The fallback text is padded so that both offsets stay inside it.
    snprintf(timebuf, sizeof timebuf, "%.12s %.4s", ctime_result + 4,
             ctime_result + 20);
    mode_string(buf.st_mode, modebuf);
    modebuf[10] = '\0';
    // The first, file-type character is dropped.
    fprintf(stream, "%s %ld/%ld %6lu %s ", modebuf + 1, (long)buf.st_uid,
            (long)buf.st_gid, (unsigned long)buf.st_size, timebuf);
  }
  fprintf(stream, "%s\n", bfd_get_filename(abfd));
}

// Writes exactly ten characters and no terminating null, which the caller adds.
void mode_string(unsigned long mode, char *str)
{
  char type = '-';
  if (S_ISDIR(mode))
    type = 'd';
  else if (S_ISLNK(mode))
    type = 'l';
  else if (S_ISBLK(mode))
    type = 'b';
  else if (S_ISCHR(mode))
    type = 'c';
  else if (S_ISSOCK(mode))
    type = 's';
  else if (S_ISFIFO(mode))
    type = 'p';
  str[0] = type;
  static const char rwx[] = "rwx";
  for (int i = 0; i < 9; i++)
    str[1 + i] = (mode & (0400 >> i)) ? rwx[i % 3] : '-';
  // The special bits share the place of the execute bits, so they are applied last and use a
  // capital when execute is off: 04755 gives rwsr-xr-x, 04644 gives rwSr--r--.
  if (mode & S_ISUID)
    str[3] = str[3] == 'x' ? 's' : 'S';
  if (mode & S_ISGID)
    str[6] = str[6] == 'x' ? 's' : 'S';
  if (mode & S_ISVTX)
    str[9] = str[9] == 'x' ? 't' : 'T';
}
