// Diagnostics, byte order and the plain-stream archive walker.
#define HAVE_DECL_BASENAME 1
#include "elfcomm.h"

#include <libiberty.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

// Prints diagnostics, reads and writes integers in either byte order, and walks Unix archives
// through a plain stdio stream. setup_archive comes first: it clears the archive_info, steps over
// the symbol index, loads the long name table and leaves next_arhdr_offset at the first ordinary
// member. The caller then seeks there, reads a header into arhdr and asks get_archive_member_name
// for the name, which for a thin archive may open a second archive through setup_nested_archive.
// byte_get and byte_put are shared pointers, to be set for the file at hand before use.
// release_archive frees the buffers but closes no stream.
const char *program_name;

// kind is itself a format whose single %s takes the program name. Standard output is flushed first
// so that earlier output comes before the message when both go to the same place.
static void vmessage(const char *kind, const char *format, va_list args)
{
  flush_standard_output();
  fprintf(stderr, kind, program_name);
  vfprintf(stderr, format, args);
}

void error(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  vmessage(_("%s: Error: "), format, args);
  va_end(args);
}

void warn(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  vmessage(_("%s: Warning: "), format, args);
  va_end(args);
}

// ---------------------------------------------------------------- byte order

elf_vma (*byte_get)(const unsigned char *, int);
void (*byte_put)(unsigned char *, elf_vma, int);

static void unhandled_length(int size)
{
  error(_("Unhandled data length: %d\n"), size);
}

// Starts at the last byte, the most significant, and shifts the others in below it: bytes 34 12
// with size 2 give 0x12, then 0x1234. A size outside 1 to 8 yields 0, which a caller cannot tell
// from a stored 0.
elf_vma byte_get_little_endian(const unsigned char *field, int size)
{
  if (size < 1 || size > 8)
  {
    unhandled_length(size);
    return 0;
  }
  elf_vma value = 0;
  for (int i = size - 1; i >= 0; i--)
    value = (value << 8) | field[i];
  return value;
}

elf_vma byte_get_big_endian(const unsigned char *field, int size)
{
  if (size < 1 || size > 8)
  {
    unhandled_length(size);
    return 0;
  }
  elf_vma value = 0;
  for (int i = 0; i < size; i++)
    value = (value << 8) | field[i];
  return value;
}

// Narrower than the getters: sizes 5, 6 and 7 can be read but not written.
static bool put_size_ok(int size)
{
  if (size == 1 || size == 2 || size == 3 || size == 4 || size == 8)
    return true;
  unhandled_length(size);
  return false;
}

void byte_put_little_endian(unsigned char *field, elf_vma value, int size)
{
  if (!put_size_ok(size))
    return;
  for (int i = 0; i < size; i++, value >>= 8)
    field[i] = value & 0xff;
}

void byte_put_big_endian(unsigned char *field, elf_vma value, int size)
{
  if (!put_size_ok(size))
    return;
  for (int i = size - 1; i >= 0; i--, value >>= 8)
    field[i] = value & 0xff;
}

elf_vma byte_get_signed(const unsigned char *field, int size)
{
  elf_vma x = byte_get(field, size);
  switch (size)
  {
  case 1:
  case 2:
  case 3:
  case 4:
  {
    // Flipping the sign bit and then subtracting it extends the sign without a branch. For size 1,
    // 0x05 becomes 0x85 - 0x80 = 5, and 0xff becomes 0x7f - 0x80, which is -1 in 64 bits.
    elf_vma top = (elf_vma)1 << (size * 8 - 1);
    return (x ^ top) - top;
  }
  case 5:
  case 6:
  case 7:
  case 8:
    return x;
  default:
    // byte_get has reported the length already.
    return 0;
  }
}

void byte_get_64(const unsigned char *field, elf_vma *high, elf_vma *low)
{
  // The pointer itself tells the byte order; anything but the big-endian reader counts as
  // little-endian, where the low half comes first.
  if (byte_get == byte_get_big_endian)
  {
    *high = byte_get_big_endian(field, 4);
    *low = byte_get_big_endian(field + 4, 4);
  }
  else
  {
    *high = byte_get_little_endian(field + 4, 4);
    *low = byte_get_little_endian(field, 4);
  }
}

// ------------------------------------------------------------ archive walker

unsigned long archive_member_size(const struct ar_hdr *hdr)
{
  // ar_size has no terminator and the next header field follows it directly, so a copy with a zero
  // byte bounds the scan.
  char text[sizeof hdr->ar_size + 1];
  memcpy(text, hdr->ar_size, sizeof hdr->ar_size);
  text[sizeof hdr->ar_size] = 0;
  // Ten decimal digits at most: no overflow, and no sign accepted.
  unsigned long value = 0;
  for (const char *p = text; *p >= '0' && *p <= '9'; p++)
    value = value * 10 + (*p - '0');
  return value;
}

// The bytes left in the stream after its current position.
static unsigned long bytes_left(FILE *file)
{
  // Any failure, such as a stream that cannot tell its position, counts as 0 bytes left, so a
  // caller comparing a non-zero size with the result refuses it before allocating.
  struct stat st;
  long here = ftell(file);
  if (here < 0 || fstat(fileno(file), &st) != 0 || st.st_size < here)
    return 0;
  return (unsigned long)(st.st_size - here);
}

static bool name_field_is(const struct ar_hdr *hdr, const char *name)
{
  // The rest of the field must be blank, which keeps "/" from matching "//" or a long name
  // reference such as "/120".
  size_t n = strlen(name);
  if (memcmp(hdr->ar_name, name, n) != 0)
    return false;
  for (size_t i = n; i < sizeof hdr->ar_name; i++)
    if (hdr->ar_name[i] != ' ')
      return false;
  return true;
}

bool process_archive_index_and_symbols(archive_info *arch,
                                       unsigned int entry_size,
                                       bool read_symbols)
{
  // On entry arhdr holds the index member's header and the stream stands just after it. Members
  // are padded to even lengths, so a size of 25 moves next_arhdr_offset by 60 + 26 = 86.
  unsigned long size = archive_member_size(&arch->arhdr);
  size += size & 1;
  arch->next_arhdr_offset += sizeof arch->arhdr + size;

  if (!read_symbols)
  {
    if (fseek(arch->file, size, SEEK_CUR) != 0)
    {
      error(_("%s: failed to skip archive symbol table\n"), arch->file_name);
      return false;
    }
  }
  else
  {
    unsigned char buf[8];
    if (size < entry_size)
    {
      error(_("%s: the archive index is empty\n"), arch->file_name);
      return false;
    }
    if (fread(buf, entry_size, 1, arch->file) != 1)
    {
      error(_("%s: failed to read archive index\n"), arch->file_name);
      return false;
    }
    // The count is as wide as each entry, 4 or 8 bytes as setup_archive passes it, and is
    // big-endian whatever the byte order of the objects, hence no use of byte_get.
    arch->index_num = byte_get_big_endian(buf, entry_size);
    size -= entry_size;

    // Both sides divided by the entry size: no overflow.
    if (arch->index_num > size / entry_size)
    {
      error(_("%s: the archive index is supposed to have %ld entries of %d "
              "bytes, but the size is only %ld\n"),
            arch->file_name, (long)arch->index_num, (int)entry_size,
            (long)size);
      return false;
    }

    if (arch->index_num > 0)
    {
      // With 22 bytes left and entries of 4, at most 5 entries get this far: 20 bytes of offsets
      // and 2 for names.
      unsigned long bytes = arch->index_num * entry_size;
      if (bytes > bytes_left(arch->file))
      {
        error(_("%s: failed to read archive index\n"), arch->file_name);
        return false;
      }
      unsigned char *index_buffer = (unsigned char *)malloc(bytes);
      if (index_buffer == NULL)
      {
        error(_("Out of memory whilst trying to read archive symbol index\n"));
        return false;
      }
      if (fread(index_buffer, entry_size, arch->index_num, arch->file)
          != arch->index_num)
      {
        free(index_buffer);
        error(_("%s: failed to read archive index\n"), arch->file_name);
        return false;
      }
      size -= bytes;

      // Owned by arch from here on: later failures leave it for release_archive, while
      // index_buffer is freed on the spot.
      arch->index_array = (elf_vma *)malloc(arch->index_num * sizeof(elf_vma));
      if (arch->index_array == NULL)
      {
        free(index_buffer);
        error(_("Out of memory whilst trying to convert the archive symbol "
                "index\n"));
        return false;
      }
      for (elf_vma i = 0; i < arch->index_num; i++)
        arch->index_array[i] =
          byte_get_big_endian(index_buffer + i * entry_size, entry_size);
      free(index_buffer);
    }

    if (size < 1)
    {
      error(_("%s: the archive has an index but no symbols\n"),
            arch->file_name);
      return false;
    }
    if (size > bytes_left(arch->file))
    {
      error(_("%s: failed to read archive index symbol table\n"),
            arch->file_name);
      return false;
    }
    arch->sym_table = (char *)malloc(size);
    if (arch->sym_table == NULL)
    {
      error(_("Out of memory whilst trying to read archive index symbol "
              "table\n"));
      return false;
    }
    if (fread(arch->sym_table, 1, size, arch->file) != size)
    {
      free(arch->sym_table);
      arch->sym_table = NULL;
      error(_("%s: failed to read archive index symbol table\n"),
            arch->file_name);
      return false;
    }
    arch->sym_size = size;
  }

  // Fetches the header after the index so that setup_archive can test it for the long name table.
  // Reading nothing at all is accepted, as the archive may end here; arhdr then still holds the
  // index header.
  size_t got = fread(&arch->arhdr, 1, sizeof arch->arhdr, arch->file);
  if (got != sizeof arch->arhdr && got != 0)
  {
    error(_("%s: failed to read archive header following archive index\n"),
          arch->file_name);
    return false;
  }
  return true;
}

int setup_archive(archive_info *arch, const char *file_name, FILE *file,
                  bool is_thin_archive, bool read_symbols)
{
  // Pointers left from an earlier archive would be lost here, so setup_nested_archive releases
  // them first.
  memset(arch, 0, sizeof *arch);
  arch->file_name = strdup(file_name);
  arch->file = file;
  arch->is_thin_archive = is_thin_archive;
  arch->next_arhdr_offset = SARMAG;

  if (fseek(file, SARMAG, SEEK_SET) != 0)
  {
    error(_("%s: failed to seek to first archive header\n"), file_name);
    return 1;
  }

  size_t got = fread(&arch->arhdr, 1, sizeof arch->arhdr, file);
  if (got == 0)
    return 0;
  if (got != sizeof arch->arhdr)
  {
    error(_("%s: failed to read archive header\n"), file_name);
    return 1;
  }

  if (name_field_is(&arch->arhdr, "/"))
  {
    if (!process_archive_index_and_symbols(arch, 4, read_symbols))
      return 1;
  }
  else if (name_field_is(&arch->arhdr, "/SYM64/"))
  {
    arch->uses_64bit_indicies = true;
    if (!process_archive_index_and_symbols(arch, 8, read_symbols))
      return 1;
  }
  else if (read_symbols)
    printf(_("%s has no archive index\n"), file_name);

  // arhdr is now the first header or, after an index, the one that followed it. next_arhdr_offset
  // still points at that header, so an ordinary member is read again by the caller's walk.
  if (name_field_is(&arch->arhdr, "//"))
  {
    unsigned long size = archive_member_size(&arch->arhdr);
    arch->next_arhdr_offset += sizeof arch->arhdr + size;
    bool fits = size <= bytes_left(file);
    // One spare byte keeps a name at the end of the table terminated.
    arch->longnames = fits ? (char *)malloc(size + 1) : NULL;
    if (fits && arch->longnames == NULL)
    {
      error(_("Out of memory reading long symbol names in archive\n"));
      return 1;
    }
    if (arch->longnames == NULL
        || fread(arch->longnames, size, 1, file) != 1)
    {
      free(arch->longnames);
      arch->longnames = NULL;
      error(_("%s: failed to read long symbol name string table\n"),
            file_name);
      return 1;
    }
    arch->longnames[size] = 0;
    arch->longnames_size = size;
    // The padding byte is not part of longnames_size, but both the offset and the stream must pass
    // it.
    if (size & 1)
    {
      arch->next_arhdr_offset++;
      getc(file);
    }
  }
  return 0;
}

void release_archive(archive_info *arch)
{
  free(arch->file_name);
  free(arch->index_array);
  free(arch->sym_table);
  free(arch->longnames);
  arch->file_name = NULL;
  arch->index_array = NULL;
  arch->sym_table = NULL;
  arch->longnames = NULL;
}

int setup_nested_archive(archive_info *nested_arch,
                         const char *member_file_name)
{
  // Consecutive members of one nested archive reuse the open stream. The caller must zero
  // nested_arch before the first call, since file_name and file are examined here.
  if (nested_arch->file_name != NULL
      && strcmp(nested_arch->file_name, member_file_name) == 0)
    return 0;

  if (nested_arch->file != NULL)
    fclose(nested_arch->file);
  release_archive(nested_arch);
  nested_arch->file = NULL;

  // setup_archive clears the whole structure, so the flag is saved and put back afterwards.
  bool update = nested_arch->open_for_update;
  FILE *member_file = fopen(member_file_name, update ? "r+b" : "rb");
  if (member_file == NULL)
    return 1;
  int result = setup_archive(nested_arch, member_file_name, member_file, false,
                             false);
  nested_arch->open_for_update = update;
  return result;
}

char *adjust_relative_path(const char *file_name, const char *name,
                           unsigned long name_len)
{
  const char *base_name = lbasename(file_name);
  // For "lib/a.a" and "x.o", base_name points at "a.a", dir_len is 4 and the result is "lib/x.o".
  // An absolute name, or an archive given without a directory, takes no prefix. The caller frees
  // the result.
  size_t dir_len = base_name - file_name;
  if (name[0] == '/' || dir_len == 0)
    dir_len = 0;
  char *path = (char *)malloc(dir_len + name_len + 1);
  if (path == NULL)
  {
    error(_("Out of memory\n"));
    return NULL;
  }
  memcpy(path, file_name, dir_len);
  memcpy(path + dir_len, name, name_len);
  path[dir_len + name_len] = 0;
  return path;
}

// The result points into longnames, arhdr or a static buffer, possibly those of nested_arch, so it
// must not be freed and lasts only until that storage is reused or released.
char *get_archive_member_name(archive_info *arch, archive_info *nested_arch)
{
  if (arch->arhdr.ar_name[0] == '/')
  {
    if (arch->longnames == NULL || arch->longnames_size == 0)
    {
      error(_("Archive member uses long names, but no longname table "
              "found\n"));
      return NULL;
    }

    // The digits after "/" (and after ":" for a thin archive) within the
    // 16-byte name field.
    char field[sizeof arch->arhdr.ar_name + 1];
    memcpy(field, arch->arhdr.ar_name, sizeof arch->arhdr.ar_name);
    field[sizeof arch->arhdr.ar_name] = 0;
    char *endp;
    // In a thin archive "/12:345" gives k = 12 in the name table and 345 as the offset of the
    // member's header inside a nested archive; "/12" leaves the origin 0, meaning a file of its
    // own.
    unsigned long k = strtoul(field + 1, &endp, 10);
    arch->nested_member_origin = 0;
    if (arch->is_thin_archive && *endp == ':')
      arch->nested_member_origin = strtoul(endp + 1, NULL, 10);

    if (k >= arch->longnames_size)
    {
      error(_("Archive member name offset %lu lies outside the long name "
              "table\n"),
            k);
      return NULL;
    }

    unsigned long j = k;
    while (j < arch->longnames_size && arch->longnames[j] != '\n'
           && arch->longnames[j] != '\0')
      j++;
    // An entry "longname.o/" loses its slash. The terminator is written into the table itself; for
    // an unslashed name at the very end it lands in the spare byte from setup_archive.
    if (j > k && arch->longnames[j - 1] == '/')
      j--;
    arch->longnames[j] = '\0';

    if (!arch->is_thin_archive || arch->nested_member_origin == 0)
      return arch->longnames + k;

    // A member of another archive: read its name there.
    char *member_file_name =
      adjust_relative_path(arch->file_name, arch->longnames + k, j - k);
    if (member_file_name != NULL
        && setup_nested_archive(nested_arch, member_file_name) == 0)
    {
      char *member_name = get_archive_member_name_at(
        nested_arch, arch->nested_member_origin, NULL);
      if (member_name != NULL)
      {
        free(member_file_name);
        return member_name;
      }
    }
    // Falls back to the name of the nested archive when the member's own name cannot be read
    // there.
    free(member_file_name);
    return arch->longnames + k;
  }

  char *slash = (char *)memchr(arch->arhdr.ar_name, '/',
                               sizeof arch->arhdr.ar_name);
  // Cuts "foo.o/" to "foo.o" inside arhdr itself; the other header fields stay intact.
  if (slash != NULL)
  {
    *slash = '\0';
    return arch->arhdr.ar_name;
  }
  // A name without "/" fills the whole field: copy it.
  static char whole[sizeof arch->arhdr.ar_name + 1];
  memcpy(whole, arch->arhdr.ar_name, sizeof arch->arhdr.ar_name);
  whole[sizeof arch->arhdr.ar_name] = '\0';
  return whole;
}

// offset is that of the member's header, not of its contents. On success arhdr has been replaced
// and the stream stands just after the header. nested_arch may be NULL when arch is not thin, as
// it is not used then.
char *get_archive_member_name_at(archive_info *arch, unsigned long offset,
                                 archive_info *nested_arch)
{
  if (fseek(arch->file, offset, SEEK_SET) != 0)
  {
    error(_("%s: failed to seek to next file name\n"), arch->file_name);
    return NULL;
  }
  if (fread(&arch->arhdr, sizeof arch->arhdr, 1, arch->file) != 1)
  {
    error(_("%s: failed to read archive header\n"), arch->file_name);
    return NULL;
  }
  if (memcmp(arch->arhdr.ar_fmag, ARFMAG, 2) != 0)
  {
    error(_("%s: did not find a valid archive header\n"), arch->file_name);
    return NULL;
  }
  return get_archive_member_name(arch, nested_arch);
}

char *make_qualified_name(archive_info *arch, archive_info *nested_arch,
                          const char *member_name)
{
  const char *error_name = _("<corrupt>");
  char *name;
  int n;
  // Gives "thin.a[inner.a(x.o)]" for a member of a nested archive, "thin.a[x.o]" for another
  // member of a thin one and "lib.a(x.o)" otherwise. The caller frees the string.
  if (arch->is_thin_archive && arch->nested_member_origin != 0)
    n = asprintf(&name, "%s[%s(%s)]", arch->file_name,
                 nested_arch->file_name != NULL ? nested_arch->file_name
                                                : error_name,
                 member_name);
  else if (arch->is_thin_archive)
    n = asprintf(&name, "%s[%s]", arch->file_name, member_name);
  else
    n = asprintf(&name, "%s(%s)", arch->file_name, member_name);
  if (n < 0)
  {
    error(_("Out of memory\n"));
    return NULL;
  }
  return name;
}
