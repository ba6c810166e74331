// elfcpp_file.h -- the section headers of an ELF file read through a
// File type, and the check of an ELF identification.

// The File type provides:
//   Location   (file_offset, data_size);
//   View       with data(), the bytes of a view;
//   View view(off_t file_offset, section_size_type data_size);
//   void error(const char* format, ...), which reports and returns.

#ifndef ELFCPP_FILE_H
#define ELFCPP_FILE_H

#include <sys/types.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <libintl.h>

#include "elfcpp.h"

namespace elfcpp
{

// The message catalogue of the program that includes this layer.
inline const char*
elfcpp_gettext(const char* msgid)
{ return gettext(msgid); }

// Identification bytes of an ELF file.

class Elf_recognizer
{
 public:
  // The most bytes needed to validate any ELF header.
  static constexpr int max_header_size = Elf_sizes<64>::ehdr_size;

  // True when the first four of LENGTH bytes are the ELF magic number.
  static bool
  is_elf_file(const unsigned char* ehdr_buf, int length)
  {
    // The length test comes first and short-circuits, so a buffer shorter than four bytes, even an
    // empty one, is never indexed.
    return (length >= 4
	    && ehdr_buf[EI_MAG0] == ELFMAG0
	    && ehdr_buf[EI_MAG1] == ELFMAG1
	    && ehdr_buf[EI_MAG2] == ELFMAG2
	    && ehdr_buf[EI_MAG3] == ELFMAG3);
  }

  // Checks the identification of a buffer that passed is_elf_file.  On
  // success sets *SIZE and *BIG_ENDIAN and returns true; otherwise puts
  // the message in *ERROR and returns false.
  static bool
  is_valid_header(const unsigned char* ehdr_buf, off_t bufsize, int* size,
		  bool* big_endian, std::string* error);

 private:
  // MSGID must contain exactly one int conversion such as %d, since VALUE is the only argument
  // passed. The message is translated before it is formatted, so a translation has to keep that
  // conversion.
  static std::string
  format(const char* msgid, int value)
  {
    char buf[256];
    // Text beyond 255 characters is cut off, and the result is still null terminated.
    snprintf(buf, sizeof buf, elfcpp_gettext(msgid), value);
    return buf;
  }
};

inline bool
Elf_recognizer::is_valid_header(const unsigned char* ehdr_buf, off_t bufsize,
				int* size, bool* big_endian,
				std::string* error)
{
  // This covers only the identification bytes indexed below; the full header length depends on the
  // class and is checked last. A 20-byte buffer of a 32-bit file passes here, since EI_NIDENT is
  // 16, and is then rejected below because a 32-bit header takes 52 bytes.
  if (bufsize < EI_NIDENT)
    {
      *error = elfcpp_gettext("ELF file too short");
      return false;
    }

  // Version, class and data encoding are tested in that order, and the first failure decides the
  // message. For each, the zero value gets fixed text, while other unknown values are printed as
  // numbers.
  int v = ehdr_buf[EI_VERSION];
  if (v != EV_CURRENT)
    {
      if (v == EV_NONE)
	*error = elfcpp_gettext("invalid ELF version 0");
      else
	*error = format("unsupported ELF version %d", v);
      return false;
    }

  int c = ehdr_buf[EI_CLASS];
  if (c == ELFCLASSNONE)
    {
      *error = elfcpp_gettext("invalid ELF class 0");
      return false;
    }
  else if (c != ELFCLASS32 && c != ELFCLASS64)
    {
      *error = format("unsupported ELF class %d", c);
      return false;
    }

  int d = ehdr_buf[EI_DATA];
  if (d == ELFDATANONE)
    {
      *error = elfcpp_gettext("invalid ELF data encoding");
      return false;
    }
  else if (d != ELFDATA2LSB && d != ELFDATA2MSB)
    {
      *error = format("unsupported ELF data encoding %d", d);
      return false;
    }
  *big_endian = (d == ELFDATA2MSB);

  // By now *BIG_ENDIAN has been stored, so a failure below leaves it changed while *SIZE is
  // untouched. Callers should use either one only after a true return.
  if (c == ELFCLASS32)
    {
      if (bufsize < Elf_sizes<32>::ehdr_size)
	{
	  *error = elfcpp_gettext("ELF file too short");
	  return false;
	}
      *size = 32;
    }
  else
    {
      if (bufsize < Elf_sizes<64>::ehdr_size)
	{
	  *error = elfcpp_gettext("ELF file too short");
	  return false;
	}
      *size = 64;
    }
  return true;
}

// The section-header view of one ELF file.

template<int size, bool big_endian, typename File>
class Elf_file
{
 public:
  typedef typename File::Location Location;
  typedef typename File::View View;
  typedef typename Elf_types<size>::Elf_Addr Elf_Addr;
  typedef typename Elf_types<size>::Elf_WXword Elf_WXword;

  // Sizes of the records as laid out in the file for this class. A section header takes 40 bytes
  // in a 32-bit file and 64 in a 64-bit one, so these also serve as strides through tables.
  static constexpr int ehdr_size = Elf_sizes<size>::ehdr_size;
  static constexpr int phdr_size = Elf_sizes<size>::phdr_size;
  static constexpr int shdr_size = Elf_sizes<size>::shdr_size;
  static constexpr int sym_size = Elf_sizes<size>::sym_size;
  static constexpr int rel_size = Elf_sizes<size>::rel_size;
  static constexpr int rela_size = Elf_sizes<size>::rela_size;

  // Reads the ELF header at the start of FILE.
  explicit Elf_file(File* file)
    : file_(NULL), shoff_(0), shnum_(0), shstrndx_(0), large_shndx_offset_(0),
      extended_shstrndx_(false)
  {
    // The view has to last only through construct, which copies the fields it needs out of the
    // header.
    View v(file->view(0, ehdr_size));
    this->construct(file, Ehdr<size, big_endian>(v.data()));
  }

  // Uses an ELF header already read.
  Elf_file(File* file, const Ehdr<size, big_endian>& ehdr)
    : file_(NULL), shoff_(0), shnum_(0), shstrndx_(0), large_shndx_offset_(0),
      extended_shstrndx_(false)
  { this->construct(file, ehdr); }

  void
  construct(File* file, const Ehdr<size, big_endian>& ehdr);

  // Not const, because the first call may have to read section header 0 to find the real count.
  // Use this instead of shnum_, which can still hold the raw header value.
  unsigned int
  shnum()
  {
    this->initialize_shnum();
    return this->shnum_;
  }

  unsigned int
  shstrndx()
  {
    this->initialize_shnum();
    return this->shstrndx_;
  }

  // 0, or -0x100 when the file's own large section indexes are 0x100
  // too high.
  int
  large_shndx_offset()
  {
    // The offset is worked out only while the index of the section-name table is resolved, so that
    // step must run first. It stays 0 when the ELF header holds that index directly.
    this->initialize_shnum();
    return this->large_shndx_offset_;
  }

  off_t
  shoff() const
  { return this->shoff_; }

  // Whether the header's index of the section-name table is SHN_XINDEX,
  // the real one in section 0 (which shstrndx checks).
  bool
  shstrndx_is_extended() const
  { return this->extended_shstrndx_; }

  off_t
  section_header_offset(unsigned int shndx);

  std::string
  section_name(unsigned int shndx);

  Location
  section_contents(unsigned int shndx);

  // This accessor and those below fetch the header again on each call; nothing is cached here. The
  // message is passed untranslated because shdr translates it, and its two %u take the index and
  // the section count, in that order.
  Elf_WXword
  section_size(unsigned int shndx)
  { return this->shdr(shndx, "section_size: bad shndx %u >= %u")
      .get_sh_size(); }

  Elf_WXword
  section_flags(unsigned int shndx)
  { return this->shdr(shndx, "section_flags: bad shndx %u >= %u")
      .get_sh_flags(); }

  Elf_Addr
  section_addr(unsigned int shndx)
  { return this->shdr(shndx, "section_addr: bad shndx %u >= %u")
      .get_sh_addr(); }

  Elf_Word
  section_type(unsigned int shndx)
  { return this->shdr(shndx, "section_type: bad shndx %u >= %u")
      .get_sh_type(); }

  Elf_Word
  section_link(unsigned int shndx)
  { return this->shdr(shndx, "section_link: bad shndx %u >= %u")
      .get_sh_link(); }

  Elf_Word
  section_info(unsigned int shndx)
  { return this->shdr(shndx, "section_info: bad shndx %u >= %u")
      .get_sh_info(); }

  Elf_WXword
  section_addralign(unsigned int shndx)
  { return this->shdr(shndx, "section_addralign: bad shndx %u >= %u")
      .get_sh_addralign(); }

  // The index of the first section of TYPE, or SHN_UNDEF.
  unsigned int
  find_section_by_type(unsigned int type);

 private:
  Elf_file(const Elf_file&) = delete;
  Elf_file& operator=(const Elf_file&) = delete;

  void
  initialize_shnum();

  // The header of SHNDX, after reporting BAD_INDEX when it is out of
  // range.
  Shdr<size, big_endian>
  shdr(unsigned int shndx, const char* bad_index);

  // Not owned: nothing here deletes it, so the caller must keep the File alive as long as this
  // object.
  File* file_;
  // File offset of the section header table, with 0 meaning the file has none.
  int64_t shoff_;
  // These two hold the raw ELF header values until initialize_shnum replaces the escape values, 0
  // for the count and SHN_XINDEX for the index.
  unsigned int shnum_;
  unsigned int shstrndx_;
  int large_shndx_offset_;
  bool extended_shstrndx_;
};

template<int size, bool big_endian, typename File>
void
Elf_file<size, big_endian, File>::construct(File* file,
					    const Ehdr<size, big_endian>& ehdr)
{
  this->file_ = file;
  this->shoff_ = ehdr.get_e_shoff();
  this->shnum_ = ehdr.get_e_shnum();
  this->shstrndx_ = ehdr.get_e_shstrndx();
  // Recorded now because initialize_shnum later overwrites shstrndx_ with the real index, after
  // which the escape value can't be seen.
  this->extended_shstrndx_ = this->shstrndx_ == SHN_XINDEX;
  this->large_shndx_offset_ = 0;
  // Since error returns, a wrong header size does not stop the entry size below from being checked
  // and reported too.
  if (ehdr.get_e_ehsize() != ehdr_size)
    file->error(elfcpp_gettext("bad e_ehsize (%d != %d)"),
		ehdr.get_e_ehsize(), ehdr_size);
  // Offsets into the table are computed with shdr_size and not with e_shentsize, so the two have
  // to agree.
  if (ehdr.get_e_shentsize() != shdr_size)
    file->error(elfcpp_gettext("bad e_shentsize (%d != %d)"),
		ehdr.get_e_shentsize(), shdr_size);
}

template<int size, bool big_endian, typename File>
void
Elf_file<size, big_endian, File>::initialize_shnum()
{
  // Nothing needs resolving when both header values are direct, and nothing can be when there is
  // no table. After a first pass this test normally ends later calls at once. A resolved index
  // that itself equals SHN_XINDEX (0xffff) gets through again, and the repeated read gives the
  // same values.
  if ((this->shnum_ != 0 && this->shstrndx_ != SHN_XINDEX)
      || this->shoff_ == 0)
    return;

  View v(this->file_->view(this->shoff_, shdr_size));
  Shdr<size, big_endian> shdr0(v.data());

  // A count too large for the 16-bit e_shnum is stored as 0 there, with the real one in sh_size of
  // section 0: 70000 sections give e_shnum 0 and sh_size 70000. This must come before the index is
  // handled, which is compared with the final count.
  if (this->shnum_ == 0)
    this->shnum_ = static_cast<unsigned int>(shdr0.get_sh_size());

  if (this->shstrndx_ == SHN_XINDEX)
    {
      this->shstrndx_ = shdr0.get_sh_link();
      if (this->shstrndx_ >= this->shnum_)
	{
	  // An index past the end may be one written 0x100 too high. SHN_LORESERVE is 0xff00, so only
	  // values from 0x10000 up are corrected. With 0xff20 sections, a stored 0x1001f becomes
	  // 0xff1f, the last section, and the offset is kept for callers to apply to other large
	  // indexes.
	  if (this->shstrndx_ >= SHN_LORESERVE + 0x100)
	    {
	      this->large_shndx_offset_ = - 0x100;
	      this->shstrndx_ -= 0x100;
	    }
	  // Tested again because the correction may not have applied or may not have been enough.
	  if (this->shstrndx_ >= this->shnum_)
	    this->file_->error(elfcpp_gettext("bad shstrndx: %u >= %u"),
			       this->shstrndx_, this->shnum_);
	}
    }
}

template<int size, bool big_endian, typename File>
off_t
Elf_file<size, big_endian, File>::section_header_offset(unsigned int shndx)
{
  if (shndx >= this->shnum())
    this->file_->error(elfcpp_gettext("section_header_offset: "
				      "bad shndx %u >= %u"),
		       shndx, this->shnum());
  // The index is widened before multiplying; in 32 bits, index 0x4000000 times 64 would wrap to 0.
  return this->shoff_ + static_cast<off_t>(shndx) * shdr_size;
}

template<int size, bool big_endian, typename File>
Shdr<size, big_endian>
Elf_file<size, big_endian, File>::shdr(unsigned int shndx,
				       const char* bad_index)
{
  if (shndx >= this->shnum())
    this->file_->error(elfcpp_gettext(bad_index), shndx, this->shnum());
  View v(this->file_->view(this->section_header_offset(shndx), shdr_size));
  return Shdr<size, big_endian>(v.data());
}

template<int size, bool big_endian, typename File>
typename File::Location
Elf_file<size, big_endian, File>::section_contents(unsigned int shndx)
{
  Shdr<size, big_endian> sh(this->shdr(shndx, "section_contents: "
				       "bad shndx %u >= %u"));
  return Location(sh.get_sh_offset(), sh.get_sh_size());
}

template<int size, bool big_endian, typename File>
std::string
Elf_file<size, big_endian, File>::section_name(unsigned int shndx)
{
  // The name offset is copied out as a plain integer, so this view can end with its block before
  // the string table's header is viewed.
  Elf_Word name;
  {
    View v(this->file_->view(this->section_header_offset(shndx),
			     shdr_size));
    name = Shdr<size, big_endian>(v.data()).get_sh_name();
  }

  off_t strtab_offset;
  Elf_WXword strtab_size;
  {
    View v(this->file_->view(this->section_header_offset(this->shstrndx()),
			     shdr_size));
    Shdr<size, big_endian> sh(v.data());
    strtab_offset = sh.get_sh_offset();
    strtab_size = sh.get_sh_size();
  }

  // Requiring the offset to be strictly below the size leaves at least one byte to search, and an
  // empty string table rejects every name.
  if (name >= strtab_size)
    {
      this->file_->error(elfcpp_gettext("bad section name offset "
					"for section %u: %u"),
			 shndx, name);
      return std::string();
    }

  View v(this->file_->view(strtab_offset, strtab_size));
  const char* p = reinterpret_cast<const char*>(v.data()) + name;
  // The search stops at the end of the table. With a size of 20 and a name offset of 15, just 5
  // bytes are examined, so an unterminated last name is reported and not read past.
  const void* nul = memchr(p, '\0', strtab_size - name);
  if (nul == NULL)
    {
      this->file_->error(elfcpp_gettext("missing null terminator for name "
					"of section %u"),
			 shndx);
      return std::string();
    }
  // The name is copied into the string because the view ends on return.
  return std::string(p, static_cast<const char*>(nul) - p);
}

template<int size, bool big_endian, typename File>
unsigned int
Elf_file<size, big_endian, File>::find_section_by_type(unsigned int type)
{
  unsigned int shnum = this->shnum();
  // Without this test a file with no sections would ask for a view of zero bytes.
  if (shnum == 0)
    return SHN_UNDEF;
  // One view spans the whole table, so the scan needs no separate view for each header.
  View v(this->file_->view(this->shoff_,
			   static_cast<off_t>(shnum) * shdr_size));
  const unsigned char* p = v.data();
  for (unsigned int i = 0; i < shnum; ++i, p += shdr_size)
    if (Shdr<size, big_endian>(p).get_sh_type() == type)
      return i;
  // Section 0 is scanned as well, so a search for its own type also returns 0, the same value as
  // SHN_UNDEF.
  return SHN_UNDEF;
}

} // End namespace elfcpp.

#endif // !defined(ELFCPP_FILE_H)
