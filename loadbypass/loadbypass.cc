// loadbypass: turns chosen data-cache loads of a Korvo executable into
// loads that bypass the cache, in place. Addresses come on standard input,
// one per line.

#include <gelf.h>
#include <libelf.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace
{
  // Passed as the first argument of report() to end the program; 0 there prints the text and goes
  // on.
  const int fail = 1;

  const unsigned korvo_machine = 0xBEEB;

  // Opcode of the typed-load format and the position of its fields.
  const uint32_t opc_ldt = 10;

  // Filled by get_elfinfo(), which has to run before check_address() and plan_patch(). While it is
  // still zero, check_address() refuses any address, as the end of the segment is 0.
  struct elfinfo_t
  {
    uint32_t entry;
    uint32_t offset;
    uint32_t vaddr;
    uint32_t filesz;
  } elfinfo;

  bool have_code_segment = false;

  // With `fatal` set this does not return, and callers rely on that: the code after a failed check
  // assumes the check held. The attribute lets the compiler match the arguments against the
  // format.
  __attribute__((format(printf, 2, 3)))
  void report(int fatal, const char *format, ...)
  {
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
    if (fatal)
      exit(1);
  }

  // `width` must stay below 32, or the shift of 1u is undefined. For 0x02800100, shift 22 and
  // width 5 give the opcode 10.
  uint32_t extract(uint32_t word, unsigned shift, unsigned width)
  {
    return (word >> shift) & ((1u << width) - 1);
  }

  // Bits are merged by OR and the old field is not cleared, so this can set bits but not reset
  // them. That is enough here, because both rewrites turn bits on.
  uint32_t deposit(uint32_t word, unsigned shift, unsigned width,
                   uint32_t value)
  {
    return word | ((value & ((1u << width) - 1)) << shift);
  }

  // Base 0 accepts decimal, hexadecimal with 0x and octal with a leading 0. The newline is
  // replaced in the caller's buffer and marks where the number must end, so an empty line, a
  // trailing blank or a last line without a newline ends the program.
  long get_address(char *line)
  {
    char *nl = strchr(line, '\n');
    if (nl)
      *nl = '\0';

    char *end;
    // strtol() does not reset errno on success, so an old value would look like a failure.
    errno = 0;
    long address = strtol(line, &end, 0);
    if ((errno == ERANGE && (address == LONG_MAX || address == LONG_MIN)) ||
        (errno != 0 && address == 0))
      report(fail, "Error: strtol - %s\n", strerror(errno));
    if (end == line)
      report(fail, "Error: no digits were found\n");
    if (!nl || end != nl)
      report(fail, "Error: trailing characters\n");
    if (address < 0)
      report(fail, "Error: negative address\n");
    return address;
  }

  void check(bool condition, const char *text)
  {
    if (!condition)
      report(fail, "Error: ELF check failed: %s\n", text);
  }

  void get_elfinfo(int fd)
  {
    // libelf requires this call before elf_begin().
    check(elf_version(EV_CURRENT) != EV_NONE, "elf_version");
    Elf *elf = elf_begin(fd, ELF_C_READ, nullptr);
    check(elf != nullptr, "elf");
    check(elf_kind(elf) == ELF_K_ELF, "ek == ELF_K_ELF");
    check(gelf_getclass(elf) == ELFCLASS32, "ec == ELFCLASS32");

    GElf_Ehdr ehdr;
    check(gelf_getehdr(elf, &ehdr) != nullptr, "tmphdr");
    // Only Korvo executables are patched: a word of another machine or
    // byte order would be misread and corrupted.
    check(ehdr.e_ident[EI_DATA] == ELFDATA2MSB,
          "ehdr.e_ident[EI_DATA] == ELFDATA2MSB");
    check(ehdr.e_machine == korvo_machine, "ehdr.e_machine == 0xBEEB");
    elfinfo.entry = ehdr.e_entry;

    size_t nphdr;
    check(elf_getphdrnum(elf, &nphdr) == 0, "ntmp == 0");
    for (size_t i = 0; i < nphdr; i++)
    {
      GElf_Phdr phdr;
      check(gelf_getphdr(elf, i, &phdr) != nullptr, "phdrtmp");
      // The flags must be exactly read and execute, so a segment that is also writable is passed
      // over. The first match is used.
      if (phdr.p_type != PT_LOAD || phdr.p_flags != (PF_R | PF_X))
        continue;
      check(phdr.p_vaddr == phdr.p_paddr, "phdr.p_vaddr == phdr.p_paddr");
      check(phdr.p_filesz <= phdr.p_memsz, "phdr.p_filesz <= phdr.p_memsz");
      elfinfo.offset = phdr.p_offset;
      elfinfo.vaddr = phdr.p_vaddr;
      elfinfo.filesz = phdr.p_filesz;
      have_code_segment = true;
      break;
    }
    // This releases libelf's data but leaves the descriptor open, which is still needed for
    // patching.
    elf_end(elf);

    // Without a code segment no address can be checked, so nothing may be
    // patched.
    check(have_code_segment, "PT_LOAD segment with flags PF_R | PF_X");
  }

  int check_address(long address)
  {
    // The sum is taken in 64 bits so that a segment near the top of the address space does not
    // wrap. The file size counts, not the memory size, because a patch needs bytes that exist in
    // the file. With vaddr 0x1000 and filesz 0x20, the last accepted address is 0x101c.
    uint64_t end = uint64_t(elfinfo.vaddr) + elfinfo.filesz;
    if (address < long(elfinfo.entry) || uint64_t(address) + 4 > end)
      report(fail, "Error: address %#lx out of range\n", address);
    if (address % 4 != 0)
      report(fail, "Error: address %#lx unaligned (required: 4)\n", address);
    return 0;
  }

  // Returns 0 if the word was changed and -1 if it stays as it is; a word that cannot be rewritten
  // ends the program.
  int rewrite_load(uint32_t *word)
  {
    uint32_t opc = extract(*word, 22, 5);
    if (opc != opc_ldt)
      report(fail, "Error: instruction is not a load instruction\n");

    uint32_t type = extract(*word, 7, 5);
    report(0, "Info: opc=%#x ldtype=%#x\n", opc, type);

    // Below 20 the two low bits select the kind of access, and 2 becomes 3 while the upper type
    // bits stay. Type 2 turns into 3, so 0x02800100 becomes 0x02800180.
    if (type < 20)
    {
      switch (type & 3)
      {
      case 2:
        *word = deposit(*word, 7, 2, 3);
        return 0;
      case 3:
        report(0, "Warning: instruction is already a bypass load\n");
        return -1;
      default:
        report(fail, "Error: instruction is not a load from cache\n");
      }
    }
    else if (type < 30)
    {
      // From 20 to 29 the lowest bit alone decides: 20 becomes 21, and odd types are left alone
      // without a message. Types 30 and 31 are rejected below.
      if (type % 2 == 1)
        return -1;
      *word = deposit(*word, 7, 1, 1);
      return 0;
    }
    report(fail, "Error: unused load type");
    return -1;
  }

  // A word to write back and where.
  struct patch_t
  {
    off_t position;
    uint32_t word;
  };

  // Checks the address and computes the rewritten word, reading it from
  // the file or from an earlier patch of the same word; false when it
  // stays as it is.
  bool plan_patch(int fd, long address, std::vector<patch_t> &patches)
  {
    check_address(address);
    // With offset 0x80 and vaddr 0x1000, address 0x1010 is found at 0x90 in the file.
    off_t position = uint32_t(elfinfo.offset + uint32_t(address) -
                              elfinfo.vaddr);

    // If an address is listed twice, the second round sees the rewritten word, so it adds no
    // second patch. The pointer stays valid because the vector grows just when no earlier patch
    // was found.
    patch_t *earlier = nullptr;
    for (patch_t &p : patches)
      if (p.position == position)
        earlier = &p;
    uint32_t word;
    if (earlier)
      word = earlier->word;
    else
    {
      unsigned char bytes[4];
      ssize_t n = pread(fd, bytes, 4, position);
      if (n < 0)
        report(fail, "Error: cannot read file: %s\n", strerror(errno));
      if (n != 4)
        report(fail, "Error: cannot read file: end of file at offset %#lx\n",
               long(position));
      // The word is put together byte by byte in big-endian order, so the result does not depend
      // on the host.
      word = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 |
             uint32_t(bytes[2]) << 8 | bytes[3];
    }

    report(0, "--\nInfo: Read %0#10x at address %#lx\n", word, address);
    if (rewrite_load(&word) != 0)
      return false;
    if (earlier)
      earlier->word = word;
    else
      patches.push_back({position, word});
    return true;
  }

  void write_patch(int fd, const patch_t &p)
  {
    unsigned char bytes[4] = {uint8_t(p.word >> 24), uint8_t(p.word >> 16),
                              uint8_t(p.word >> 8), uint8_t(p.word)};
    ssize_t n = pwrite(fd, bytes, 4, p.position);
    if (n < 0)
      report(fail, "Error: cannot write file: %s\n", strerror(errno));
    if (n != 4)
      report(fail, "Error: cannot write file: short write at offset %#lx\n",
             long(p.position));
    report(0, "Info: Rewritten instruction to %0#10x\n", p.word);
  }
}

int main(int argc, char **argv)
{
  if (argc != 2)
  {
    fprintf(stderr, "Usage: %s file\n", argv[0]);
    return 1;
  }

  // Opened for writing from the start, so a read-only file fails before any address is read.
  int fd = open(argv[1], O_RDWR);
  if (fd < 0)
    report(fail, "Error: cannot open file: %s\n", strerror(errno));

  get_elfinfo(fd);
  report(0, "Info: ELF entry=%x vaddr=%x offset=%x filesz=%x\n",
         elfinfo.entry, elfinfo.vaddr, elfinfo.offset, elfinfo.filesz);

  // Every address is checked before the first word is written: the file
  // changes whole or not at all.
  std::vector<patch_t> patches;
  // Room for 14 characters, the newline and the terminator. A longer line arrives without its
  // newline and is refused by get_address().
  char line[16];
  while (fgets(line, sizeof(line), stdin))
  {
    long address = get_address(line);
    if (address >= 0)
      plan_patch(fd, address, patches);
  }
  for (const patch_t &p : patches)
    write_patch(fd, p);

  // Some file systems report a failed write no earlier than here, so the result counts.
  if (close(fd) != 0)
    report(fail, "Error: cannot close file: %s\n", strerror(errno));
  return 0;
}
