// Reading, checking and rewriting ELF headers in files and archives.
#define HAVE_DECL_BASENAME 1
#include "hdrtweak.h"

#include "elfcomm.h"

#include <libiberty.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

// Rewrites the machine, type or OSABI of ELF headers in place, in lone files and in members of
// plain and thin archives. hdrtweak_file picks the route by the first 8 bytes, and process_archive
// hands its members one by one to process_object. That reads the header, compares it with the
// input fields of this shared options object and writes it back with the changes the output fields
// ask for; -1 in a field means not asked. The decoded header, the raw bytes and member_limit are
// shared state too, so one object is handled at a time.
hdrtweak_options hdrtweak;

namespace
{
  enum
  {
    EI_CLASS = 4,
    EI_DATA = 5,
    EI_VERSION = 6,
    EI_OSABI = 7,
    EI_NIDENT = 16,
    ELFCLASS32 = 1,
    ELFCLASS64 = 2,
    ELFDATA2MSB = 2,
    EV_CURRENT = 1,
    EM_NONE = 0,
    EM_X86_64 = 62,
    EM_L1OM = 180,
    EM_K1OM = 181,
  };
  // 16 identification bytes, 8 for type, machine and version, three addresses and 16 more: 24 + 3
  // * 4 + 16 = 52, or 24 + 3 * 8 + 16 = 64.
  const unsigned ehdr32_size = 52;
  const unsigned ehdr64_size = 64;

  struct elf_header_t
  {
    unsigned char e_ident[EI_NIDENT];
    unsigned e_type;
    unsigned e_machine;
    unsigned long e_version;
    elf_vma e_entry;
    elf_vma e_phoff;
    elf_vma e_shoff;
    unsigned long e_flags;
    unsigned e_ehsize;
    unsigned e_phentsize;
    unsigned e_phnum;
    unsigned e_shentsize;
    unsigned e_shnum;
    unsigned e_shstrndx;
  };

  // Decoded copy for the checks only; changes go to ehdr_raw and are not reflected here.
  elf_header_t elf_header;
  // The raw header as read; what is written back.
  unsigned char ehdr_raw[ehdr64_size];

  // Bytes available to the current object: the archive member's size,
  // or -1 for a file of its own.
  long member_limit = -1;

  // Decodes the fields after e_ident; `sz` is the address size in bytes.
  void decode_header(int sz)
  {
    // Needs byte_get set for the object and the whole header in ehdr_raw. With sz 4, e_phoff is
    // read at 16 + 8 + 4 = 28; with sz 8, at 32.
    const unsigned char *p = ehdr_raw + EI_NIDENT;
    elf_header.e_type = byte_get(p, 2);
    elf_header.e_machine = byte_get(p + 2, 2);
    elf_header.e_version = byte_get(p + 4, 4);
    p += 8;
    elf_header.e_entry = byte_get(p, sz);
    elf_header.e_phoff = byte_get(p + sz, sz);
    elf_header.e_shoff = byte_get(p + 2 * sz, sz);
    p += 3 * sz;
    elf_header.e_flags = byte_get(p, 4);
    elf_header.e_ehsize = byte_get(p + 4, 2);
    elf_header.e_phentsize = byte_get(p + 6, 2);
    elf_header.e_phnum = byte_get(p + 8, 2);
    elf_header.e_shentsize = byte_get(p + 10, 2);
    elf_header.e_shnum = byte_get(p + 12, 2);
    elf_header.e_shstrndx = byte_get(p + 14, 2);
  }

  int process_object(const char *file_name, FILE *file)
  {
    // The stream must stand at the first byte of the object, which in an archive is not the start
    // of the file; the header is written back at this offset.
    long offset = ftell(file);

    if ((member_limit >= 0 && member_limit < EI_NIDENT)
        || fread(ehdr_raw, EI_NIDENT, 1, file) != 1)
    {
      error(_("%s: Failed to read ELF header\n"), file_name);
      return 1;
    }
    memcpy(elf_header.e_ident, ehdr_raw, EI_NIDENT);
    // Chosen anew for each object and before decode_header, as members of one archive may differ.
    // Any value other than big-endian counts as little-endian.
    if (elf_header.e_ident[EI_DATA] == ELFDATA2MSB)
    {
      byte_get = byte_get_big_endian;
      byte_put = byte_put_big_endian;
    }
    else
    {
      byte_get = byte_get_little_endian;
      byte_put = byte_put_little_endian;
    }

    unsigned header_size;
    switch (elf_header.e_ident[EI_CLASS])
    {
    case ELFCLASS32:
      header_size = ehdr32_size;
      break;
    case ELFCLASS64:
      header_size = ehdr64_size;
      break;
    default:
      error(_("Unsupported EI_CLASS: %d\n"), elf_header.e_ident[EI_CLASS]);
      error(_("%s: Failed to read ELF header\n"), file_name);
      return 1;
    }
    // A member shorter than its header is never read or written past.
    if ((member_limit >= 0 && (unsigned long)member_limit < header_size)
        || fread(ehdr_raw + EI_NIDENT, header_size - EI_NIDENT, 1, file) != 1)
    {
      error(_("%s: Failed to read ELF header\n"), file_name);
      return 1;
    }
    decode_header(header_size == ehdr32_size ? 4 : 8);

    // Without the way back to the header nothing may be written.
    if (fseek(file, offset, SEEK_SET) != 0)
    {
      error(_("%s: Failed to seek to ELF header\n"), file_name);
      return 1;
    }

    // Tested after the class, so a text file whose fifth byte is neither 1 nor 2 has already been
    // refused as an unsupported class.
    if (memcmp(elf_header.e_ident, "\177ELF", 4) != 0)
    {
      error(_("%s: Not an ELF file - wrong magic bytes at the start\n"),
            file_name);
      return 1;
    }
    if (elf_header.e_ident[EI_VERSION] != EV_CURRENT)
    {
      error(_("%s: Unsupported EI_VERSION: %d is not %d\n"), file_name,
            elf_header.e_ident[EI_VERSION], EV_CURRENT);
      return 1;
    }

    // The return below comes before the input filters, so an object that already has the wanted
    // machine succeeds even where a filter would not match. Asking for a type or OSABI as well
    // disables it, and the header is then written even if nothing in it changes.
    const hdrtweak_options &o = hdrtweak;
    // Nothing to do when the machine matches and nothing else is asked.
    if ((int)elf_header.e_machine == o.output_elf_machine
        && o.output_elf_type == -1 && o.output_elf_osabi == -1)
      return 0;

    // A filter that fails leaves the file untouched, because nothing is written before the last of
    // them.
    if (o.input_elf_class != -1
        && elf_header.e_ident[EI_CLASS] != o.input_elf_class)
    {
      error(_("%s: Unmatched EI_CLASS: %d is not %d\n"), file_name,
            elf_header.e_ident[EI_CLASS], o.input_elf_class);
      return 1;
    }
    if (o.input_elf_machine != -1
        && (int)elf_header.e_machine != o.input_elf_machine)
    {
      error(_("%s: Unmatched e_machine: %d is not %d\n"), file_name,
            elf_header.e_machine, o.input_elf_machine);
      return 1;
    }
    if (o.input_elf_type != -1 && (int)elf_header.e_type != o.input_elf_type)
    {
      error(_("%s: Unmatched e_type: %d is not %d\n"), file_name,
            elf_header.e_type, o.input_elf_type);
      return 1;
    }
    if (o.input_elf_osabi != -1
        && elf_header.e_ident[EI_OSABI] != o.input_elf_osabi)
    {
      error(_("%s: Unmatched EI_OSABI: %d is not %d\n"), file_name,
            elf_header.e_ident[EI_OSABI], o.input_elf_osabi);
      return 1;
    }

    // e_type at 16 and e_machine at 18 precede the first address field, so the offsets hold for
    // both classes. byte_put keeps the object's own byte order; EI_OSABI is a single byte and
    // needs none.
    if (o.output_elf_machine != -1)
      byte_put(ehdr_raw + 18, o.output_elf_machine, 2);
    if (o.output_elf_type != -1)
      byte_put(ehdr_raw + 16, o.output_elf_type, 2);
    if (o.output_elf_osabi != -1)
      ehdr_raw[EI_OSABI] = o.output_elf_osabi;

    // The earlier fseek put the stream back at the header, and C also requires such a call between
    // reading and writing one update stream. Flushing here brings out a write error while the
    // object can still be named.
    if (fwrite(ehdr_raw, header_size, 1, file) != 1 || fflush(file) != 0)
    {
      error(_("%s: Failed to update ELF header: %s\n"), file_name,
            strerror(errno));
      return 1;
    }
    return 0;
  }

  // A member that process_object refuses sets ret and the walk goes on; a damaged archive header,
  // a bad name or a member that cannot be opened ends it. Members rewritten before that stay
  // changed.
  int process_archive(const char *file_name, FILE *file, bool is_thin_archive)
  {
    archive_info arch;
    archive_info nested_arch;
    memset(&nested_arch, 0, sizeof nested_arch);
    nested_arch.open_for_update = true;
    int ret = 0;

    if (setup_archive(&arch, file_name, file, is_thin_archive, false) != 0)
    {
      ret = 1;
      goto out;
    }

    for (;;)
    {
      if (fseek(file, arch.next_arhdr_offset, SEEK_SET) != 0)
      {
        error(_("%s: failed to seek to next archive header\n"), file_name);
        ret = 1;
        break;
      }
      size_t got = fread(&arch.arhdr, 1, sizeof arch.arhdr, file);
      if (got != sizeof arch.arhdr)
      {
        if (got == 0)
          break;
        error(_("%s: failed to read archive header\n"), file_name);
        ret = 1;
        break;
      }
      if (memcmp(arch.arhdr.ar_fmag, ARFMAG, 2) != 0)
      {
        error(_("%s: did not find a valid archive header\n"), arch.file_name);
        ret = 1;
        break;
      }
      // next_arhdr_offset, not the stream position, drives the loop, since process_object moves
      // the stream. The header is counted here and the contents below only for a plain archive, as
      // a thin one does not store them.
      arch.next_arhdr_offset += sizeof arch.arhdr;
      unsigned long member_size = archive_member_size(&arch.arhdr);
      // A member of 7 bytes occupies 8, but member_limit keeps the true 7.
      unsigned long archive_file_size = member_size + (member_size & 1);

      char *name = get_archive_member_name(&arch, &nested_arch);
      if (name == NULL)
      {
        error(_("%s: bad archive file name\n"), file_name);
        ret = 1;
        break;
      }
      char *qualified_name = make_qualified_name(&arch, &nested_arch, name);
      if (qualified_name == NULL)
      {
        error(_("%s: bad archive file name\n"), file_name);
        ret = 1;
        break;
      }

      if (!is_thin_archive)
      {
        arch.next_arhdr_offset += archive_file_size;
        member_limit = member_size;
        ret |= process_object(qualified_name, file);
      }
      else if (arch.nested_member_origin != 0)
      {
        // The nested archive could not be opened for writing: nothing of
        // it is touched.
        if (nested_arch.file == NULL)
        {
          error(_("Input file '%s' is not readable\n"), qualified_name);
          free(qualified_name);
          ret = 1;
          break;
        }
        // The origin is that of the member's header: with 68, the object starts at 68 + 60 = 128.
        if (fseek(nested_arch.file,
                  arch.nested_member_origin + sizeof arch.arhdr, SEEK_SET)
            != 0)
        {
          error(_("%s: failed to seek to archive member\n"),
                nested_arch.file_name);
          free(qualified_name);
          ret = 1;
          break;
        }
        member_limit = member_size;
        ret |= process_object(qualified_name, nested_arch.file);
      }
      else
      {
        // A relative name is taken from the archive's directory, not from the current one.
        char *member_file_name =
          adjust_relative_path(file_name, name, strlen(name));
        if (member_file_name == NULL)
        {
          free(qualified_name);
          ret = 1;
          break;
        }
        FILE *member_file = fopen(member_file_name, "r+b");
        if (member_file == NULL)
        {
          error(_("Input file '%s' is not readable\n"), member_file_name);
          free(member_file_name);
          free(qualified_name);
          ret = 1;
          break;
        }
        member_limit = -1;
        ret |= process_object(qualified_name, member_file);
        fclose(member_file);
        free(member_file_name);
      }
      free(qualified_name);
    }

  out:
    member_limit = -1;
    // release_archive frees memory but closes no stream, so the nested one is closed here;
    // hdrtweak_file closes the one it opened.
    if (nested_arch.file != NULL)
      fclose(nested_arch.file);
    release_archive(&nested_arch);
    release_archive(&arch);
    return ret;
  }

  struct name_value
  {
    const char *name;
    int value;
  };

  const name_value osabis[] = {
    {"none", 0},     {"HPUX", 1},     {"NetBSD", 2},   {"GNU", 3},
    {"Linux", 3},    {"Solaris", 6},  {"AIX", 7},      {"Irix", 8},
    {"FreeBSD", 9},  {"TRU64", 10},   {"Modesto", 11}, {"OpenBSD", 12},
    {"OpenVMS", 13}, {"NSK", 14},     {"AROS", 15},    {"FenixOS", 16},
  };
}

// Case is ignored, and "GNU" and "Linux" give the same 3. The -1 for an unknown name is also what
// process_object takes as an option not given, so a caller has to test for it.
int elf_osabi(const char *osabi)
{
  for (const name_value &n : osabis)
    if (strcasecmp(osabi, n.name) == 0)
      return n.value;
  error(_("Unknown OSABI: %s\n"), osabi);
  return -1;
}

int elf_machine(const char *mach)
{
  if (strcasecmp(mach, "l1om") == 0)
    return EM_L1OM;
  if (strcasecmp(mach, "k1om") == 0)
    return EM_K1OM;
  if (strcasecmp(mach, "x86_64") == 0 || strcasecmp(mach, "x86-64") == 0)
    return EM_X86_64;
  if (strcasecmp(mach, "none") == 0)
    return EM_NONE;
  error(_("Unknown machine type: %s\n"), mach);
  return -1;
}

// Maps a machine to the ELF class its objects have, with 0 for EM_NONE. Other values give -1,
// among them the -1 of a failed elf_machine.
int elf_class(int mach)
{
  switch (mach)
  {
  case EM_L1OM:
  case EM_K1OM:
  case EM_X86_64:
    return ELFCLASS64;
  case EM_NONE:
    return 0;
  default:
    return -1;
  }
}

int elf_type(const char *type)
{
  static const name_value types[] = {
    {"none", 0}, {"rel", 1}, {"exec", 2}, {"dyn", 3}};
  for (const name_value &n : types)
    if (strcasecmp(type, n.name) == 0)
      return n.value;
  error(_("Unknown type: %s\n"), type);
  return -1;
}

int hdrtweak_file(const char *file_name)
{
  struct stat statbuf;
  if (stat(file_name, &statbuf) < 0)
  {
    if (errno == ENOENT)
      error(_("'%s': No such file\n"), file_name);
    else
      error(_("Could not locate '%s'.  System error message: %s\n"),
            file_name, strerror(errno));
    return 1;
  }
  if (!S_ISREG(statbuf.st_mode))
  {
    error(_("'%s' is not an ordinary file\n"), file_name);
    return 1;
  }

  FILE *file = fopen(file_name, "r+b");
  if (file == NULL)
  {
    error(_("Input file '%s' is not readable\n"), file_name);
    return 1;
  }

  // A file shorter than these 8 bytes fails here, whatever it holds.
  char armag[SARMAG];
  int ret;
  if (fread(armag, SARMAG, 1, file) != 1)
  {
    error(_("%s: Failed to read file's magic number\n"), file_name);
    fclose(file);
    return 1;
  }
  if (memcmp(armag, ARMAG, SARMAG) == 0)
    ret = process_archive(file_name, file, false);
  else if (memcmp(armag, "!<thin>\n", SARMAG) == 0)
    ret = process_archive(file_name, file, true);
  else
  {
    // The magic test consumed 8 bytes that belong to the ELF header, and process_object takes its
    // start from the current position. The archive route needs no rewind, as setup_archive seeks
    // for itself.
    rewind(file);
    member_limit = -1;
    ret = process_object(file_name, file);
  }
  fclose(file);
  return ret;
}
