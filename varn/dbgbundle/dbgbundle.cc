// dbgbundle.cc -- gathers split-DWARF objects (".dwo" files and earlier
// packages) into one package with compilation-unit and type-unit indexes.

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <memory>
#include <string>
#include <vector>

#include "varn.h"

// <cstring> already declares basename.
#define HAVE_DECL_BASENAME 1
#include <libiberty/libiberty.h>

#include "output-file.h"

#include "elfcpp.h"
#include "elfcpp_file.h"
#include "dwarf.h"
#include "compressed_output.h"
#include "dbgbundle.h"
#include "dirsearch.h"
#include "dwarf_reader.h"
#include "errors.h"
#include "fileread.h"
#include "object.h"
#include "options.h"
#include "parameters.h"
#include "section-contents.h"
#include "stringpool.h"
#include "token.h"

namespace varn
{

// Merges split-DWARF inputs into one ELF relocatable file whose two hash-indexed sections lead
// from a unit's 64-bit signature to the numbers of its sections. dbgbundle_main parses the
// arguments and calls dbgbundle_run, which opens the inputs one by one as Dwo_file objects over
// one Dbgbundle_output_file. An input's strings are merged first, since its string-offset tables
// are rewritten through the resulting map; then its sections are copied to the package and its
// units indexed. The first input fixes class, byte order and machine. finalize() comes last and
// writes merged strings, indexes, section names and headers.
void (*dbgbundle_fatal_hook)(const std::string& message) = NULL;

namespace
{

// A fatal error of the tool: ends the run with status 1 and removes no
// file but the unfinished new package (at exit).
void
dbg_fatal(const char* format, ...) VARN_ATTRIBUTE_NORETURN
  VARN_ATTRIBUTE_PRINTF(1, 2);

void
dbg_fatal(const char* format, ...)
{
  // The text is built in full first, so that the hook and varn_fatal see the same finished
  // message.
  va_list args;
  va_start(args, format);
  char* buf = NULL;
  if (vasprintf(&buf, format, args) < 0)
    varn_nomem();
  va_end(args);
  // The malloc'd buffer is copied and freed before the hook runs, so a hook that leaves by
  // throwing an exception leaks nothing. If the hook returns, varn_fatal still ends the run.
  std::string message(buf);
  free(buf);
  if (dbgbundle_fatal_hook != NULL)
    dbgbundle_fatal_hook(message);
  varn_fatal("%s", message.c_str());
}

// The task the tool's input files are held by.
class Dbgbundle_task : public Task
{
 public:
  Task_token*
  is_runnable()
  { return NULL; }

  void
  locks(Task_locker*)
  { }

  void
  run(Workqueue*)
  { }

  std::string
  get_name() const
  { return "dbgbundle"; }
};

// One shared object serves for all inputs: Dwo_file::make_object opens a file under it and
// ~Dwo_file unlocks with it, so both ends must name the same task.
Dbgbundle_task dbgbundle_task;

// Uses the unaligned accessor because the words are picked out of section data at byte offsets,
// with no promise about how the buffer is aligned in memory.
uint32_t
read32(const unsigned char* p, bool big_endian)
{
  return (big_endian
	  ? elfcpp::Swap_unaligned<32, true>::readval(p)
	  : elfcpp::Swap_unaligned<32, false>::readval(p));
}

uint64_t
read64(const unsigned char* p, bool big_endian)
{
  return (big_endian
	  ? elfcpp::Swap_unaligned<64, true>::readval(p)
	  : elfcpp::Swap_unaligned<64, false>::readval(p));
}

// Stores remapped string offsets in the input's byte order. That is also the package's order,
// because record_target_info stops the run on an input of the other order.
void
write32(unsigned char* p, uint32_t v, bool big_endian)
{
  if (big_endian)
    elfcpp::Swap_unaligned<32, true>::writeval(p, v);
  else
    elfcpp::Swap_unaligned<32, false>::writeval(p, v);
}

} // End anonymous namespace.

// One unit's sections, as entered into an index.

struct Cu_or_tu_set
{
  // Serves as the hash key: a dwo_id for a compilation unit, a type signature for a type unit. It
  // must not be 0, the mark of a free slot.
  uint64_t signature;
  // This and the following fields are section numbers in the package, not in the input. This one
  // and debug_abbrev must be set; in the others 0 means that the unit has no such section.
  unsigned int debug_info_or_types;
  unsigned int debug_abbrev;
  unsigned int debug_line;
  unsigned int debug_loc;
  unsigned int debug_str_offsets;
  unsigned int debug_macinfo;
  unsigned int debug_macro;
};

// The package file being written.

class Dbgbundle_output_file
{
 public:
  // A unit index: signatures in an open-addressing table, section lists
  // in a pool.
  class Dbgbundle_index
  {
   public:
    // Holds the section lists of all units end to end, each closed by a 0. That works because 0 is
    // not the number of a real ELF section.
    typedef std::vector<unsigned int> Shndx_pool;

    // Starts without tables: the first find_or_add() allocates them, so an index that is never
    // searched reports 0 slots and is written as a bare 16-byte header.
    Dbgbundle_index()
      : capacity_(0), used_(0), hash_table_(NULL), index_table_(NULL),
	shndx_pool_()
    { }

    ~Dbgbundle_index()
    {
      delete[] this->hash_table_;
      delete[] this->index_table_;
    }

    // True when SIGNATURE is present (*SLOT its slot); else *SLOT is the
    // free slot where it would go.
    bool
    find_or_add(uint64_t signature, unsigned int* slot);

    // SLOT must come from a find_or_add() that returned false, with no other enter_set() in
    // between, since that call could fill the slot or rebuild the table.
    void
    enter_set(unsigned int slot, const Cu_or_tu_set& set);

    uint64_t
    hash_table(unsigned int i) const
    { return this->hash_table_[i]; }

    uint32_t
    index_table(unsigned int i) const
    { return this->index_table_[i]; }

    // This is 0 or a power of two from 16 up, and is written to the file as the slot count.
    unsigned int
    hash_table_total_slots() const
    { return this->capacity_; }

    unsigned int
    hash_table_used_slots() const
    { return this->used_; }

    // This iterator and shndx_pool_end() are invalidated by the next enter_set(), which appends to
    // the vector.
    Shndx_pool::const_iterator
    shndx_pool() const
    { return this->shndx_pool_.begin(); }

    Shndx_pool::const_iterator
    shndx_pool_end() const
    { return this->shndx_pool_.end(); }

    size_t
    shndx_pool_size() const
    { return this->shndx_pool_.size(); }

   private:
    // The tables are plain owning pointers, so a copy would delete them a second time.
    Dbgbundle_index(const Dbgbundle_index&) = delete;
    Dbgbundle_index& operator=(const Dbgbundle_index&) = delete;

    void
    initialize();

    void
    grow();

    // Must stay a power of two once it is set, because the probing uses capacity_ - 1 as a bit
    // mask.
    unsigned int capacity_;
    unsigned int used_;
    // Signatures by slot, with 0 for a free slot. Runs in parallel with index_table_: both have
    // capacity_ entries.
    uint64_t* hash_table_;
    // Position in shndx_pool_ where the list of the same slot starts. Position 0 is a valid start,
    // so whether a slot is free shows in hash_table_, not here.
    uint32_t* index_table_;
    Shndx_pool shndx_pool_;
  };

  // Keeps the NAME pointer itself, so the caller's string must outlive this object. Section
  // numbering starts at 1 because header 0 is the null header, and no file is created until
  // record_target_info() runs.
  Dbgbundle_output_file(const char* name)
    : name_(name), machine_(0), size_(0), big_endian_(false), fd_(NULL),
      next_file_offset_(0), shnum_(1), sections_(), shoff_(0), shstrndx_(0),
      have_strings_(false), stringpool_(1), shstrtab_(1), cu_index_(),
      tu_index_(), last_type_sig_(0), last_tu_slot_(0)
  { this->stringpool_.set_no_zero_null(); }

  ~Dbgbundle_output_file()
  {
    // Only a run stopped by a fatal error under a test hook gets here
    // with the file still open.
    if (this->fd_ != NULL)
      fclose(this->fd_);
  }

  // The class, byte order and machine of the package: those of the
  // first input.  Creates the file.
  void
  record_target_info(const char* input_name, int machine, int size,
		     bool big_endian);

  // Relies on size_ being 0 until record_target_info() has stored 32 or 64.
  bool
  has_target() const
  { return this->size_ != 0; }

  bool
  is_big_endian() const
  { return this->big_endian_; }

  unsigned int
  add_string(const char* str, size_t len);

  unsigned int
  add_section(const char* name, const unsigned char* contents,
	      section_size_type len, int align);

  void
  add_cu_set(uint64_t dwo_id, unsigned int debug_info,
	     unsigned int debug_abbrev, unsigned int debug_line,
	     unsigned int debug_loc, unsigned int debug_str_offsets,
	     unsigned int debug_macinfo, unsigned int debug_macro);

  bool
  lookup_tu(uint64_t type_sig);

  void
  add_tu_set(uint64_t type_sig, unsigned int debug_types,
	     unsigned int debug_abbrev, unsigned int debug_line,
	     unsigned int debug_str_offsets);

  void
  finalize();

 private:
  struct Section
  {
    // Just the pointer is kept, and the header is written from it in finalize(), so names must
    // last that long. The calls here pass string literals.
    const char* name;
    off_t offset;
    section_size_type size;
    int align;
  };

  Dbgbundle_output_file(const Dbgbundle_output_file&) = delete;
  Dbgbundle_output_file& operator=(const Dbgbundle_output_file&) = delete;

  // Writes LEN bytes at OFFSET; false on failure.
  bool
  write_at(off_t offset, const void* data, size_t len);

  void
  write_ehdr();

  template<int size, bool big_endian>
  void
  sized_write_ehdr();

  void
  write_shdr(const char* name, unsigned int type, off_t offset,
	     section_size_type sh_size, unsigned int link, int align,
	     off_t* pos);

  template<int size, bool big_endian>
  void
  sized_write_shdr(const char* name, unsigned int type, off_t offset,
		   section_size_type sh_size, unsigned int link, int align,
		   off_t* pos);

  void
  write_index(const char* sect_name, const Dbgbundle_index& index);

  template<bool big_endian>
  void
  sized_write_index(const char* sect_name, const Dbgbundle_index& index);

  const char* name_;
  int machine_;
  int size_;
  bool big_endian_;
  FILE* fd_;
  // The new package, beside the old one until it is complete.
  korvo_common::Replacement_file file_;
  // End of the data written so far, not yet aligned: add_section() rounds it up for the section it
  // is about to place.
  off_t next_file_offset_;
  // The number the next section will get. After finalize() has counted .shstrtab it is the total,
  // null header included.
  unsigned int shnum_;
  // Entry i describes section i + 1, as the null header has no entry. finalize() writes the
  // headers in this order, which keeps them in step with the numbers add_section() returned.
  std::vector<Section> sections_;
  off_t shoff_;
  unsigned int shstrndx_;
  bool have_strings_;
  Stringpool stringpool_;
  Stringpool shstrtab_;
  Dbgbundle_index cu_index_;
  Dbgbundle_index tu_index_;
  // With last_tu_slot_, remembers the latest lookup_tu() so that add_tu_set() for the same
  // signature need not probe again.
  uint64_t last_type_sig_;
  unsigned int last_tu_slot_;
};

// Dbgbundle_index.

void
Dbgbundle_output_file::Dbgbundle_index::initialize()
{
  // The trailing "()" on the arrays below zeroes them, which marks each slot as free. Without it
  // find_or_add() would compare against garbage.
  this->capacity_ = 16;
  this->used_ = 0;
  this->hash_table_ = new uint64_t[this->capacity_]();
  this->index_table_ = new uint32_t[this->capacity_]();
}

// Double hashing: the low bits of the signature choose the first slot, the high 32 bits the step.
// With 16 slots, signature 0x0000000500000013 starts at 3 and steps by 5, trying 3, 8, 13, 2 and
// so on. Despite its name it stores nothing; enter_set() does. Callers must keep signature 0 out,
// because it would match a free slot and be reported as present.
bool
Dbgbundle_output_file::Dbgbundle_index::find_or_add(uint64_t signature,
						    unsigned int* slot)
{
  if (this->capacity_ == 0)
    this->initialize();
  const unsigned int mask = this->capacity_ - 1;
  unsigned int i = static_cast<unsigned int>(signature) & mask;
  // The "| 1" makes the step odd. An odd step shares no factor with a power-of-two capacity, so
  // the probe visits every slot before it repeats.
  const unsigned int step =
    (static_cast<unsigned int>(signature >> 32) & mask) | 1;
  // Ends because enter_set() keeps at least a third of the slots free, so the probe meets either
  // the signature or a 0.
  while (this->hash_table_[i] != 0 && this->hash_table_[i] != signature)
    i = (i + step) & mask;
  *slot = i;
  return this->hash_table_[i] == signature;
}

void
Dbgbundle_output_file::Dbgbundle_index::enter_set(unsigned int slot,
						  const Cu_or_tu_set& set)
{
  // Checks the contract with find_or_add(): the slot is still free, and the unit has the two
  // sections a unit cannot do without.
  varn_assert(slot < this->capacity_
	      && set.debug_info_or_types != 0
	      && set.debug_abbrev != 0
	      && set.signature != 0
	      && this->hash_table_[slot] == 0);

  // The list starts at the present end of the pool. A first unit with info, abbrev and line
  // sections takes positions 0 to 3, counting its closing 0, so the second unit's list starts at
  // 4.
  const uint32_t p = this->shndx_pool_.size();
  this->shndx_pool_.push_back(set.debug_info_or_types);
  this->shndx_pool_.push_back(set.debug_abbrev);
  // Absent sections are left out rather than stored as 0, since a 0 in the middle would end the
  // list early for a reader. What kind a section is, the reader learns from its name.
  const unsigned int optional[] = { set.debug_line, set.debug_loc,
				    set.debug_str_offsets,
				    set.debug_macinfo, set.debug_macro };
  for (unsigned int shndx : optional)
    if (shndx != 0)
      this->shndx_pool_.push_back(shndx);
  this->shndx_pool_.push_back(0);

  this->hash_table_[slot] = set.signature;
  this->index_table_[slot] = p;
  ++this->used_;

  // Grows once more than two thirds of the slots are in use. With 16 slots, 10 units give 30 > 32,
  // which is false, and the 11th gives 33 > 32, so the table doubles to 32. The products are
  // 64-bit so that they cannot wrap.
  if (3 * static_cast<uint64_t>(this->used_)
      > 2 * static_cast<uint64_t>(this->capacity_))
    this->grow();
}

// Doubles the table and enters the signatures anew, since their slots depend on the mask. The pool
// stays untouched: the index table holds positions in it, and these remain right wherever the slot
// moves.
void
Dbgbundle_output_file::Dbgbundle_index::grow()
{
  const unsigned int old_capacity = this->capacity_;
  uint64_t* old_hash_table = this->hash_table_;
  uint32_t* old_index_table = this->index_table_;
  const unsigned int old_used = this->used_;

  this->capacity_ = old_capacity * 2;
  // Catches the doubling wrapping round to 0 in 32 bits.
  varn_assert(this->capacity_ > old_capacity);
  this->hash_table_ = new uint64_t[this->capacity_]();
  this->index_table_ = new uint32_t[this->capacity_]();

  unsigned int moved = 0;
  for (unsigned int i = 0; i < old_capacity; ++i)
    {
      uint64_t signature = old_hash_table[i];
      if (signature == 0)
	continue;
      unsigned int slot;
      // Probes the new tables, as the members were switched over above. Signatures in a table are
      // distinct, so finding one already there would mean a damaged table.
      bool found = this->find_or_add(signature, &slot);
      varn_assert(!found);
      this->hash_table_[slot] = signature;
      this->index_table_[slot] = old_index_table[i];
      ++moved;
    }
  varn_assert(moved == old_used);

  delete[] old_hash_table;
  delete[] old_index_table;
}

// Dbgbundle_output_file.

void
Dbgbundle_output_file::record_target_info(const char* input_name,
					  int machine, int size,
					  bool big_endian)
{
  // From the second input on this is a check and changes nothing. Only the byte order is compared.
  if (this->size_ != 0)
    {
      // The package's fields and the index are in the first input's
      // byte order: an input of the other order cannot be read there.
      if (big_endian != this->big_endian_)
	dbg_fatal(_("%s: input is %s-endian, but the package %s is "
		    "%s-endian"),
		  input_name, big_endian ? "big" : "little", this->name_,
		  this->big_endian_ ? "big" : "little");
      return;
    }
  if (size != 32 && size != 64)
    varn_unreachable();
  this->machine_ = machine;
  this->size_ = size;
  this->big_endian_ = big_endian;
  // Section data begins right after the ELF header, whose room is reserved here: 52 bytes for a
  // 32-bit package, 64 for a 64-bit one.
  this->next_file_offset_ = (size == 32
			     ? elfcpp::Elf_sizes<32>::ehdr_size
			     : elfcpp::Elf_sizes<64>::ehdr_size);

  // The package is written to a new file and takes its name only when
  // complete: a failed run leaves an old package as it was.
  if (this->file_.open(this->name_))
    this->fd_ = fopen(this->file_.path().c_str(), "wb");
  // Catches both failures at once: fd_ stays null when the replacement file could not be opened
  // and when fopen() failed.
  if (this->fd_ == NULL)
    dbg_fatal(_("%s: %s"), this->name_, strerror(errno));

  // A zeroed header until the end: an unfinished file is no package.
  unsigned char zeros[elfcpp::Elf_sizes<64>::ehdr_size] = {};
  // The buffer has the size of the larger, 64-bit header, so it covers either value of
  // next_file_offset_.
  if (!this->write_at(0, zeros, this->next_file_offset_))
    dbg_fatal(_("%s: %s"), this->name_, strerror(errno));
}

// False with errno telling the cause when the bytes cannot be written.
bool
Dbgbundle_output_file::write_at(off_t offset, const void* data, size_t len)
{
  // Cleared so that an old value cannot be taken for the cause. A short write that sets no errno
  // is reported as EIO below.
  errno = 0;
  // A length of 0 skips fwrite(), so empty sections succeed whatever DATA is.
  if (fseeko(this->fd_, offset, SEEK_SET) == 0
      && (len == 0 || fwrite(data, 1, len, this->fd_) == len))
    return true;
  if (errno == 0)
    errno = EIO;
  return false;
}

// Returns the string's offset in the package's .debug_str.dwo. Dwo_file writes these offsets into
// .debug_str_offsets.dwo sections long before finalize() lays the pool out, so an offset once
// handed out must not change later.
unsigned int
Dbgbundle_output_file::add_string(const char* str, size_t len)
{
  Stringpool::Key key;
  this->stringpool_.add_with_length(str, len, true, &key);
  // Makes finalize() write a .debug_str.dwo section; a package whose inputs had no strings gets
  // none.
  this->have_strings_ = true;
  return this->stringpool_.get_offset_from_key(key);
}

// Writes the contents at once and returns the new section's number, so CONTENTS may be freed after
// the call. The header is held back in sections_ until finalize(). record_target_info() must have
// run, because it opens the file.
unsigned int
Dbgbundle_output_file::add_section(const char* name,
				   const unsigned char* contents,
				   section_size_type len, int align)
{
  if (this->fd_ == NULL)
    varn_unreachable();
  // Rounds up to a multiple of ALIGN, which must be a power of two for the mask to work. With an
  // alignment of 8, offset 0x45d becomes 0x460; with 1 it stays as it is.
  off_t start = ((this->next_file_offset_ + align - 1)
		 & ~static_cast<off_t>(align - 1));
  if (!this->write_at(start, contents, len))
    dbg_fatal(_("%s: error writing section '%s': %s"), this->name_, name,
	      strerror(errno));
  this->shstrtab_.add(name, false, NULL);
  Section sect = { name, start, len, align };
  this->sections_.push_back(sect);
  this->next_file_offset_ = start + len;
  return this->shnum_++;
}

void
Dbgbundle_output_file::add_cu_set(uint64_t dwo_id, unsigned int debug_info,
				  unsigned int debug_abbrev,
				  unsigned int debug_line,
				  unsigned int debug_loc,
				  unsigned int debug_str_offsets,
				  unsigned int debug_macinfo,
				  unsigned int debug_macro)
{
  unsigned int slot;
  // A repeated dwo_id is no error: the unit entered first keeps its place and the later one gets
  // no index entry.
  if (this->cu_index_.find_or_add(dwo_id, &slot))
    {
      varn_warning(_("%s: duplicate entry for CU (dwo_id 0x%llx)"),
		   this->name_, static_cast<unsigned long long>(dwo_id));
      return;
    }
  Cu_or_tu_set set = { dwo_id, debug_info, debug_abbrev, debug_line,
		       debug_loc, debug_str_offsets, debug_macinfo,
		       debug_macro };
  this->cu_index_.enter_set(slot, set);
}

// Returns true when the type is already in the package. On false the caller is expected to copy
// the unit's sections and then call add_tu_set() with the same signature.
bool
Dbgbundle_output_file::lookup_tu(uint64_t type_sig)
{
  unsigned int slot;
  bool found = this->tu_index_.find_or_add(type_sig, &slot);
  this->last_type_sig_ = type_sig;
  this->last_tu_slot_ = slot;
  return found;
}

void
Dbgbundle_output_file::add_tu_set(uint64_t type_sig,
				  unsigned int debug_types,
				  unsigned int debug_abbrev,
				  unsigned int debug_line,
				  unsigned int debug_str_offsets)
{
  // The zeros stand for the loc, macinfo and macro sections, which are not recorded for type
  // units.
  Cu_or_tu_set set = { type_sig, debug_types, debug_abbrev, debug_line,
		       0, debug_str_offsets, 0, 0 };
  unsigned int slot;
  // The remembered slot is still the right one, because copying sections between lookup_tu() and
  // this call does not touch tu_index_.
  if (type_sig == this->last_type_sig_)
    slot = this->last_tu_slot_;
  else
    {
      bool found = this->tu_index_.find_or_add(type_sig, &slot);
      varn_assert(!found);
    }
  this->tu_index_.enter_set(slot, set);
}

// Completes the file in an order that matters: strings and indexes are ordinary sections and must
// be numbered before .shstrtab takes the last number, and the header table needs the final name
// offsets and section count. May be called once, after the last input.
void
Dbgbundle_output_file::finalize()
{
  if (this->have_strings_)
    {
      this->stringpool_.set_string_offsets();
      section_size_type len = this->stringpool_.get_strtab_size();
      std::unique_ptr<unsigned char[]> buf(new unsigned char[len]);
      this->stringpool_.write_to_buffer(buf.get(), len);
      this->add_section(".debug_str.dwo", buf.get(), len, 1);
    }

  // Both indexes are written even when empty. An empty one is a 16-byte section with zero counts.
  this->write_index(".debug_cu_index", this->cu_index_);
  this->write_index(".debug_tu_index", this->tu_index_);

  // .shstrtab does not go through add_section(), since its own name has to be in the pool before
  // the contents are laid out. Its number is taken by hand: after sections 1 to 5 it becomes 6 and
  // the count 7.
  this->shstrndx_ = this->shnum_;
  ++this->shnum_;
  this->shstrtab_.add(".shstrtab", false, NULL);
  this->shstrtab_.set_string_offsets();
  section_size_type shstrtab_size = this->shstrtab_.get_strtab_size();
  off_t shstrtab_offset = this->next_file_offset_;
  {
    std::unique_ptr<unsigned char[]> buf(new unsigned char[shstrtab_size]);
    this->shstrtab_.write_to_buffer(buf.get(), shstrtab_size);
    if (!this->write_at(shstrtab_offset, buf.get(), shstrtab_size))
      dbg_fatal(_("%s: error writing section '.shstrtab': %s"), this->name_,
		strerror(errno));
  }

  const off_t align = this->size_ == 32 ? 4 : 8;
  // Places the header table at the next multiple of the ELF word size. In a 64-bit package, names
  // ending at 0x125 put the table at 0x128.
  this->shoff_ = ((shstrtab_offset + shstrtab_size + align - 1)
		  & ~(align - 1));

  // Each write_shdr() call moves pos on by one header, so the calls must follow the section
  // numbers: null header, sections_ in order, then .shstrtab.
  off_t pos = this->shoff_;
  this->write_shdr(NULL, elfcpp::SHT_NULL, 0, 0, 0, 0, &pos);
  for (const Section& s : this->sections_)
    this->write_shdr(s.name, elfcpp::SHT_PROGBITS, s.offset, s.size, 0,
		     s.align, &pos);
  this->write_shdr(".shstrtab", elfcpp::SHT_STRTAB, shstrtab_offset,
		   shstrtab_size, 0, 1, &pos);

  // Written last, over the zeroed placeholder, so the file does not become readable as ELF before
  // its sections and header table have been written.
  this->write_ehdr();

  // Buffered data may reach the disk only now, so a full disk can first show here. fd_ is cleared
  // before the fatal error so that the destructor does not close the file again.
  if (fclose(this->fd_) != 0)
    {
      this->fd_ = NULL;
      dbg_fatal(_("%s: %s"), this->name_, strerror(errno));
    }
  this->fd_ = NULL;
  // A run with errors fails: an old package stays as it was.
  if (parameters->errors()->error_count() > 0)
    {
      this->file_.discard();
      return;
    }
  if (!this->file_.commit())
    dbg_fatal(_("%s: %s"), this->name_, strerror(errno));
}

// Turns the class and byte order known at run time into template arguments, so that the field
// layout is settled at compile time.
void
Dbgbundle_output_file::write_shdr(const char* name, unsigned int type,
				  off_t offset, section_size_type sh_size,
				  unsigned int link, int align, off_t* pos)
{
  if (this->size_ == 32)
    {
      if (this->big_endian_)
	this->sized_write_shdr<32, true>(name, type, offset, sh_size, link,
					 align, pos);
      else
	this->sized_write_shdr<32, false>(name, type, offset, sh_size, link,
					  align, pos);
    }
  else if (this->size_ == 64)
    {
      if (this->big_endian_)
	this->sized_write_shdr<64, true>(name, type, offset, sh_size, link,
					 align, pos);
      else
	this->sized_write_shdr<64, false>(name, type, offset, sh_size, link,
					  align, pos);
    }
  else
    varn_unreachable();
}

// One section header at *POS; a null NAME writes header 0, which holds
// the section count and the name-table index when they do not fit the
// ELF header.
template<int size, bool big_endian>
void
Dbgbundle_output_file::sized_write_shdr(const char* name, unsigned int type,
					off_t offset,
					section_size_type sh_size,
					unsigned int link, int align,
					off_t* pos)
{
  const int shdr_size = elfcpp::Elf_sizes<size>::shdr_size;
  unsigned char buf[shdr_size];
  elfcpp::Shdr_write<size, big_endian> shdr(buf);
  if (name == NULL)
    {
      // ELF keeps section numbers from SHN_LORESERVE (0xff00) up for special use, so a count or
      // name-table index that large goes into header 0. For smaller values both fields stay 0 here
      // and the ELF header holds them.
      sh_size = this->shnum_ >= elfcpp::SHN_LORESERVE ? this->shnum_ : 0;
      link = (this->shstrndx_ >= elfcpp::SHN_LORESERVE
	      ? this->shstrndx_ : 0);
      shdr.put_sh_name(0);
    }
  else
    shdr.put_sh_name(this->shstrtab_.get_offset(name));
  shdr.put_sh_type(type);
  shdr.put_sh_flags(0);
  shdr.put_sh_addr(0);
  shdr.put_sh_offset(offset);
  shdr.put_sh_size(sh_size);
  shdr.put_sh_link(link);
  shdr.put_sh_info(0);
  shdr.put_sh_addralign(align);
  shdr.put_sh_entsize(0);
  if (!this->write_at(*pos, buf, shdr_size))
    dbg_fatal(_("%s: error writing section header table: %s"), this->name_,
	      strerror(errno));
  *pos += shdr_size;
}

void
Dbgbundle_output_file::write_ehdr()
{
  if (this->size_ == 32)
    {
      if (this->big_endian_)
	this->sized_write_ehdr<32, true>();
      else
	this->sized_write_ehdr<32, false>();
    }
  else if (this->size_ == 64)
    {
      if (this->big_endian_)
	this->sized_write_ehdr<64, true>();
      else
	this->sized_write_ehdr<64, false>();
    }
  else
    varn_unreachable();
}

template<int size, bool big_endian>
void
Dbgbundle_output_file::sized_write_ehdr()
{
  const int ehdr_size = elfcpp::Elf_sizes<size>::ehdr_size;
  unsigned char buf[ehdr_size];
  elfcpp::Ehdr_write<size, big_endian> ehdr(buf);

  unsigned char e_ident[elfcpp::EI_NIDENT] = {};
  e_ident[elfcpp::EI_MAG0] = elfcpp::ELFMAG0;
  e_ident[elfcpp::EI_MAG1] = elfcpp::ELFMAG1;
  e_ident[elfcpp::EI_MAG2] = elfcpp::ELFMAG2;
  e_ident[elfcpp::EI_MAG3] = elfcpp::ELFMAG3;
  e_ident[elfcpp::EI_CLASS] = (size == 32
			       ? elfcpp::ELFCLASS32 : elfcpp::ELFCLASS64);
  e_ident[elfcpp::EI_DATA] = (big_endian
			      ? elfcpp::ELFDATA2MSB : elfcpp::ELFDATA2LSB);
  e_ident[elfcpp::EI_VERSION] = elfcpp::EV_CURRENT;
  ehdr.put_e_ident(e_ident);
  // Marked as a relocatable object, although no relocation sections are written.
  ehdr.put_e_type(elfcpp::ET_REL);
  ehdr.put_e_machine(this->machine_);
  ehdr.put_e_version(elfcpp::EV_CURRENT);
  ehdr.put_e_entry(0);
  ehdr.put_e_phoff(0);
  ehdr.put_e_shoff(this->shoff_);
  ehdr.put_e_flags(0);
  ehdr.put_e_ehsize(ehdr_size);
  ehdr.put_e_phentsize(0);
  ehdr.put_e_phnum(0);
  ehdr.put_e_shentsize(elfcpp::Elf_sizes<size>::shdr_size);
  // A count of 0 together with a nonzero section header offset tells readers to take the real
  // count from header 0, where sized_write_shdr() puts it. SHN_XINDEX below does the same for the
  // name table.
  ehdr.put_e_shnum(this->shnum_ >= elfcpp::SHN_LORESERVE ? 0 : this->shnum_);
  ehdr.put_e_shstrndx(this->shstrndx_ >= elfcpp::SHN_LORESERVE
		      ? static_cast<unsigned int>(elfcpp::SHN_XINDEX)
		      : this->shstrndx_);
  if (!this->write_at(0, buf, ehdr_size))
    dbg_fatal(_("%s: error writing ELF header: %s"), this->name_,
	      strerror(errno));
}

void
Dbgbundle_output_file::write_index(const char* sect_name,
				   const Dbgbundle_index& index)
{
  if (this->big_endian_)
    this->sized_write_index<true>(sect_name, index);
  else
    this->sized_write_index<false>(sect_name, index);
}

// The index section: version 1, the unit and slot counts, the
// signatures, the pool positions, then the pool.
template<bool big_endian>
void
Dbgbundle_output_file::sized_write_index(const char* sect_name,
					 const Dbgbundle_index& index)
{
  const unsigned int nslots = index.hash_table_total_slots();
  const unsigned int nused = index.hash_table_used_slots();
  const size_t pool_size = index.shndx_pool_size();
  // Four header words, then per slot 8 bytes of signature and 4 of pool position, which is three
  // words, then the pool. With 16 slots and one unit listing three sections: 4 * (4 + 48 + 4) =
  // 224 bytes.
  const section_size_type sect_size =
    4 * (4 + 3 * static_cast<section_size_type>(nslots) + pool_size);

  std::unique_ptr<unsigned char[]> contents(
      new unsigned char[sect_size]);
  unsigned char* p = contents.get();
  unsigned char* const end = p + sect_size;

  elfcpp::Swap_unaligned<32, big_endian>::writeval(p, 1);
  // The second header word is written as 0, and read_unit_index() does not look at it.
  elfcpp::Swap_unaligned<32, big_endian>::writeval(p + 4, 0);
  elfcpp::Swap_unaligned<32, big_endian>::writeval(p + 8, nused);
  elfcpp::Swap_unaligned<32, big_endian>::writeval(p + 12, nslots);
  p += 16;
  // Slots are written where they stand, gaps included, because a reader finds a unit by repeating
  // the same probe over the same slot count.
  for (unsigned int i = 0; i < nslots; ++i, p += 8)
    elfcpp::Swap_unaligned<64, big_endian>::writeval(p, index.hash_table(i));
  for (unsigned int i = 0; i < nslots; ++i, p += 4)
    elfcpp::Swap_unaligned<32, big_endian>::writeval(
	p, index.hash_table(i) == 0 ? 0 : index.index_table(i));
  for (Dbgbundle_index::Shndx_pool::const_iterator q = index.shndx_pool();
       q != index.shndx_pool_end();
       ++q, p += 4)
    {
      varn_assert(p + 4 <= end);
      elfcpp::Swap_unaligned<32, big_endian>::writeval(p, *q);
    }
  // Ties the size computed at the top to what was written; a change to one without the other stops
  // here.
  varn_assert(p == end);

  this->add_section(sect_name, contents.get(), sect_size, 8);
}

// A minimal relocatable object over a split-DWARF input: it answers only
// section questions.

template<int size, bool big_endian>
class Sized_relobj_dwo : public Sized_relobj<size, big_endian>
{
 public:
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;
  static const int shdr_size = elfcpp::Elf_sizes<size>::shdr_size;

  // Only stores what the ELF header says. setup() must run before any section is asked for, as it
  // sets the section count that the bounds checks use.
  Sized_relobj_dwo(const char* name, Input_file* input_file,
		   const elfcpp::Ehdr<size, big_endian>& ehdr)
    : Sized_relobj<size, big_endian>(name, input_file),
      elf_file_(this, ehdr), shoff_(ehdr.get_e_shoff()),
      header_shnum_(ehdr.get_e_shnum()), names_ok_(false)
  { }

  void
  setup();

 protected:
  // The overrides whose body is varn_unreachable() belong to linking steps. Using this class for
  // more than section names, types, flags, sizes and contents means giving them a real body first.
  void
  do_read_symbols(Read_symbols_data*)
  { varn_unreachable(); }

  void
  do_layout(Symbol_table*, Layout*, Read_symbols_data*)
  { varn_unreachable(); }

  void
  do_add_symbols(Symbol_table*, Read_symbols_data*, Layout*)
  { varn_unreachable(); }

  int
  do_should_include_member(Symbol_table*, Layout*, Read_symbols_data*,
			   std::string*)
  { varn_unreachable(); }

  const unsigned char*
  do_section_contents(unsigned int shndx, section_size_type* plen,
		      bool cache);

  uint64_t
  do_section_size(unsigned int shndx)
  {
    if (!this->check_shndx(shndx, "section_size: bad shndx %u >= %u"))
      return 0;
    return this->elf_file_.section_size(shndx);
  }

  std::string
  do_section_name(unsigned int shndx)
  {
    // Gives an empty name without an error when the index is too large or setup() accepted no name
    // table. debug_suffix() then finds no prefix, and the section is passed over as not being
    // debug data.
    if (!this->names_ok_ || shndx >= this->shnum())
      return std::string();
    return this->elf_file_.section_name(shndx);
  }

  uint64_t
  do_section_flags(unsigned int shndx)
  {
    if (shndx >= this->shnum())
      return 0;
    return this->elf_file_.section_flags(shndx);
  }

  uint64_t
  do_section_entsize(unsigned int)
  { varn_unreachable(); }

  uint64_t
  do_section_address(unsigned int)
  { varn_unreachable(); }

  unsigned int
  do_section_type(unsigned int shndx)
  {
    if (!this->check_shndx(shndx, "section_type: bad shndx %u >= %u"))
      return elfcpp::SHT_NULL;
    return this->elf_file_.section_type(shndx);
  }

  unsigned int
  do_section_link(unsigned int)
  { varn_unreachable(); }

  unsigned int
  do_section_info(unsigned int)
  { varn_unreachable(); }

  uint64_t
  do_section_addralign(unsigned int)
  { varn_unreachable(); }

  Xindex*
  do_initialize_xindex()
  { varn_unreachable(); }

  void
  do_get_global_symbol_counts(const Symbol_table*, size_t*, size_t*) const
  { varn_unreachable(); }

  const Object::Symbols*
  do_get_global_symbols() const
  { return NULL; }

  bool
  do_section_is_compressed(unsigned int shndx,
			   section_size_type* uncompressed_size) const;

  const unsigned char*
  do_decompressed_section_contents(unsigned int shndx,
				   section_size_type* plen, bool* is_new);

  void
  do_relocate(const Symbol_table*, const Layout*, Output_file*)
  { varn_unreachable(); }

  void
  do_count_local_symbols(Stringpool_template<char>*,
			 Stringpool_template<char>*)
  { varn_unreachable(); }

  unsigned int
  do_set_local_dynsym_indexes(unsigned int)
  { varn_unreachable(); }

  unsigned int
  do_finalize_local_symbols(unsigned int, off_t, Symbol_table*)
  { varn_unreachable(); }

  unsigned int
  do_set_local_dynsym_offset(off_t)
  { varn_unreachable(); }

  unsigned int
  do_output_local_symbol_count() const
  { varn_unreachable(); }

  off_t
  do_local_symbol_offset() const
  { varn_unreachable(); }

  uint64_t
  do_local_symbol_value(unsigned int, uint64_t) const
  { varn_unreachable(); }

  bool
  do_local_is_tls(unsigned int) const
  { varn_unreachable(); }

  unsigned int
  do_local_symbol_count() const
  { varn_unreachable(); }

  unsigned int
  do_local_plt_offset(unsigned int) const
  { varn_unreachable(); }

 private:
  // BAD_HEADER is kept apart from NOT_COMPRESSED so that a section marked as compressed but
  // unreadable is not handed on as if its raw bytes were the contents.
  enum Compression { NOT_COMPRESSED, COMPRESSED, BAD_HEADER };

  Compression
  compression(unsigned int shndx, const unsigned char* contents,
	      section_size_type len, bool report,
	      uint64_t* uncompressed_size, unsigned int* stream_offset);

  // Reports "NAME: FORMAT" for an index not below the section count.
  bool
  check_shndx(unsigned int shndx, const char* format)
  {
    if (shndx < this->shnum())
      return true;
    this->error(_(format), shndx, this->shnum());
    return false;
  }

  // Ends the run when LEN bytes at OFF are not all in the file, as the
  // file reader would.
  void
  check_range(uint64_t off, uint64_t len);

  elfcpp::Elf_file<size, big_endian, Object> elf_file_;
  uint64_t shoff_;
  // The count as the ELF header gives it, which is 0 under extended numbering; setup() works out
  // the real one.
  unsigned int header_shnum_;
  // Whether the section-name table lies in the file.
  bool names_ok_;
};

template<int size, bool big_endian>
void
Sized_relobj_dwo<size, big_endian>::check_range(uint64_t off, uint64_t len)
{
  const uint64_t filesize = this->input_file()->file().filesize();
  // Compares against the space left instead of adding, as off + len could wrap round in 64 bits.
  // With a file of 1000 bytes, offset 900 and length 200, 200 exceeds the 100 left and the run
  // ends.
  if (off > filesize || len > filesize - off)
    dbg_fatal(_("%s: attempt to map %lld bytes at offset %lld exceeds "
		"size of file; the file may be corrupt"),
	      this->name().c_str(), static_cast<long long>(len),
	      static_cast<long long>(off));
}

// Checks the header table in two steps, because the number of headers may itself be stored in
// header 0. That one header must be known to lie in the file before shnum() reads it; then the
// whole table is checked.
template<int size, bool big_endian>
void
Sized_relobj_dwo<size, big_endian>::setup()
{
  // Section header 0 holds the count under extended numbering.
  unsigned int shnum = this->header_shnum_;
  if (this->shoff_ != 0)
    {
      this->check_range(this->shoff_, shdr_size);
      shnum = this->elf_file_.shnum();
      // The product is formed in 64 bits, so a huge count cannot wrap to a small length and pass.
      this->check_range(this->shoff_,
			static_cast<uint64_t>(shnum) * shdr_size);
    }
  else
    shnum = 0;
  this->set_shnum(shnum);
  this->section_offsets().resize(shnum);

  unsigned int shstrndx = this->elf_file_.shstrndx();
  // An input whose name-table index is not below the count keeps names_ok_ false and is treated as
  // having no named sections. A name table reaching past the end of the file ends the run instead.
  if (shnum > 0 && shstrndx < shnum)
    {
      typename elfcpp::Elf_file<size, big_endian, Object>::Location loc =
	this->elf_file_.section_contents(shstrndx);
      this->check_range(loc.file_offset, loc.data_size);
      this->names_ok_ = true;
    }
}

template<int size, bool big_endian>
const unsigned char*
Sized_relobj_dwo<size, big_endian>::do_section_contents(
    unsigned int shndx, section_size_type* plen, bool cache)
{
  // Returned with a length of 0 for bad and empty sections, so callers get a valid pointer and
  // need no null check.
  static const unsigned char empty[1] = { '\0' };
  *plen = 0;
  if (!this->check_shndx(shndx, "section_contents: bad shndx %u >= %u"))
    return empty;
  typename elfcpp::Elf_file<size, big_endian, Object>::Location loc =
    this->elf_file_.section_contents(shndx);
  if (loc.data_size == 0)
    return empty;
  this->check_range(loc.file_offset, loc.data_size);
  *plen = loc.data_size;
  return this->get_view(loc.file_offset, *plen, true, cache);
}

// Whether SHNDX is compressed: named ".zdebug_" or marked
// SHF_COMPRESSED.  For a compressed section, the size its header gives and
// where its zlib stream starts; a header that cannot be right gives
// BAD_HEADER, reported when REPORT is set.
template<int size, bool big_endian>
typename Sized_relobj_dwo<size, big_endian>::Compression
Sized_relobj_dwo<size, big_endian>::compression(
    unsigned int shndx, const unsigned char* contents, section_size_type len,
    bool report, uint64_t* uncompressed_size, unsigned int* stream_offset)
{
  const std::string name = this->do_section_name(shndx);
  // The two markings are independent. When a section has both, the SHF_COMPRESSED form is taken
  // below and the ".zdebug_" name is ignored.
  const bool zdebug = is_prefix_of(".zdebug_", name.c_str());
  const bool flagged =
    (this->do_section_flags(shndx) & elfcpp::SHF_COMPRESSED) != 0;
  if (!zdebug && !flagged)
    return NOT_COMPRESSED;

  if (flagged)
    {
      const int chdr_size = elfcpp::Elf_sizes<size>::chdr_size;
      // The length is tested before the header is read, since a shorter section would be read past
      // its end.
      if (len < static_cast<section_size_type>(chdr_size))
	{
	  if (report)
	    this->error(_("section %s has a corrupt compression header"),
			name.c_str());
	  return BAD_HEADER;
	}
      elfcpp::Chdr<size, big_endian> chdr(contents);
      if (chdr.get_ch_type() != elfcpp::ELFCOMPRESS_ZLIB)
	{
	  if (report)
	    this->error(_("section %s is compressed with unsupported "
			  "type %u"),
			name.c_str(),
			static_cast<unsigned int>(chdr.get_ch_type()));
	  return BAD_HEADER;
	}
      *uncompressed_size = chdr.get_ch_size();
      *stream_offset = chdr_size;
    }
  else
    {
      *uncompressed_size = get_uncompressed_size(contents, len);
      *stream_offset = 12;
    }

  // The order of the tests matters: the length is compared with the stream offset first, so that
  // the subtraction in the next test cannot wrap. The plausibility test keeps a made-up size from
  // driving a huge allocation.
  if (*uncompressed_size == -1ULL
      || len < *stream_offset
      || !plausible_uncompressed_size(len - *stream_offset,
				      *uncompressed_size))
    {
      if (report)
	this->error(_("could not decompress section %s"), name.c_str());
      return BAD_HEADER;
    }
  return COMPRESSED;
}

template<int size, bool big_endian>
bool
Sized_relobj_dwo<size, big_endian>::do_section_is_compressed(
    unsigned int shndx, section_size_type* uncompressed_size) const
{
  // Reading the headers goes through the file's views.
  Sized_relobj_dwo* self = const_cast<Sized_relobj_dwo*>(this);
  // Section 0 is the null section, and an index out of range is answered with false rather than an
  // error.
  if (shndx == 0 || shndx >= self->shnum())
    return false;
  section_size_type len;
  const unsigned char* contents = self->do_section_contents(shndx, &len,
							    false);
  uint64_t usize = 0;
  unsigned int stream_offset;
  // Called with reporting off: this is merely a question, and do_decompressed_section_contents()
  // reports the same bad header when the contents are asked for.
  Compression c = self->compression(shndx, contents, len, false, &usize,
				    &stream_offset);
  if (c == NOT_COMPRESSED)
    return false;
  // A section with a bad header still counts as compressed, but with size 0, which agrees with the
  // empty contents it will be read as.
  if (uncompressed_size != NULL)
    *uncompressed_size = c == COMPRESSED ? usize : 0;
  return true;
}

// ".zdebug_" sections and sections marked SHF_COMPRESSED come inflated;
// one that cannot be inflated reads as empty after an error.
template<int size, bool big_endian>
const unsigned char*
Sized_relobj_dwo<size, big_endian>::do_decompressed_section_contents(
    unsigned int shndx, section_size_type* plen, bool* is_new)
{
  *is_new = false;
  section_size_type len;
  const unsigned char* contents = this->do_section_contents(shndx, &len,
							    false);
  *plen = len;
  // An empty section is returned before its header is examined, so it causes no error even when it
  // is marked as compressed.
  if (len == 0)
    return contents;

  static const unsigned char empty[1] = { '\0' };
  uint64_t uncompressed_size;
  unsigned int stream_offset;
  switch (this->compression(shndx, contents, len, true, &uncompressed_size,
			    &stream_offset))
    {
    case NOT_COMPRESSED:
      // These are the file's own bytes. *IS_NEW stays false, so the caller must not delete them.
      return contents;
    case BAD_HEADER:
      *plen = 0;
      return empty;
    case COMPRESSED:
      break;
    }
  const std::string name = this->do_section_name(shndx);
  if (uncompressed_size == 0)
    {
      *plen = 0;
      return empty;
    }

  // The size comes from the input, so a failed allocation is expected and ends in varn_nomem()
  // instead of an exception.
  unsigned char* buf = new (std::nothrow) unsigned char[uncompressed_size];
  if (buf == NULL)
    varn_nomem();
  if (!decompress_zlib_streams(contents + stream_offset,
			       len - stream_offset, buf, uncompressed_size))
    {
      // The partly filled buffer is dropped before the error is reported, and the caller sees an
      // empty section that it does not own.
      delete[] buf;
      this->error(_("could not decompress section %s"), name.c_str());
      *plen = 0;
      return empty;
    }
  *plen = uncompressed_size;
  *is_new = true;
  // With *IS_NEW set the buffer belongs to the caller, who must free it with delete[].
  return buf;
}

// A set-up object for the input with ELF header EHDR.
template<int size, bool big_endian>
Relobj*
new_dwo_object(const char* name, Input_file* input_file,
	       const unsigned char* ehdr)
{
  // Held by a unique_ptr until setup() is done, because setup() can end in dbg_fatal(), whose hook
  // may unwind from there.
  std::unique_ptr<Sized_relobj_dwo<size, big_endian> > obj(
      new Sized_relobj_dwo<size, big_endian>(
	  name, input_file, elfcpp::Ehdr<size, big_endian>(ehdr)));
  obj->setup();
  return obj.release();
}

// The dwo_id of the compilation unit and the signatures of the type
// units of one section.

class Dwo_id_info_reader : public Dwarf_info_reader
{
 public:
  Dwo_id_info_reader(bool is_type_unit, Relobj* object, unsigned int shndx)
    : Dwarf_info_reader(is_type_unit, object, NULL, 0, shndx, 0, 0),
      dwo_id_found_(false), dwo_id_zero_(false), dwo_id_(0), type_sigs_()
  { }

  // The last compilation unit's dwo_id; *IS_ZERO is set when it carried
  // the attribute with the value 0.
  bool
  get_dwo_id(uint64_t* dwo_id, bool* is_zero) const
  {
    *dwo_id = this->dwo_id_;
    *is_zero = this->dwo_id_zero_;
    return this->dwo_id_found_;
  }

  // The signature of every type unit, in section order.
  const std::vector<uint64_t>&
  type_sigs() const
  { return this->type_sigs_; }

 protected:
  void
  visit_compilation_unit(off_t, off_t, Dwarf_die* die)
  {
    // A missing attribute and a value of 0 both come back as 0, so the attribute is looked up
    // again below to tell them apart. Dwo_file::read() treats the first as fatal and the second as
    // a counted error. Each unit overwrites the result of the one before.
    this->dwo_id_ = die->uint_attribute(elfcpp::DW_AT_GNU_dwo_id);
    this->dwo_id_found_ = this->dwo_id_ != 0;
    this->dwo_id_zero_ = (this->dwo_id_ == 0
			  && die->attribute(elfcpp::DW_AT_GNU_dwo_id) != NULL);
  }

  void
  visit_type_unit(off_t, off_t, uint64_t signature, Dwarf_die*)
  { this->type_sigs_.push_back(signature); }

 private:
  bool dwo_id_found_;
  bool dwo_id_zero_;
  uint64_t dwo_id_;
  std::vector<uint64_t> type_sigs_;
};

// The split-object names of an executable's skeleton units.

class Dwo_name_info_reader : public Dwarf_info_reader
{
 public:
  Dwo_name_info_reader(Relobj* object, unsigned int shndx,
		       std::vector<std::string>* files)
    : Dwarf_info_reader(false, object, NULL, 0, shndx, 0, 0), files_(files)
  { }

 protected:
  void
  visit_compilation_unit(off_t, off_t, Dwarf_die* die)
  {
    // Units without this attribute are ordinary, unsplit ones and add nothing.
    const char* name = die->string_attribute(elfcpp::DW_AT_GNU_dwo_name);
    if (name != NULL)
      this->files_->push_back(name);
  }

 private:
  // Belongs to the caller and is appended to, so names already in it stay.
  std::vector<std::string>* files_;
};

// The input sections of one unit (0: none).

struct Unit_sections
{
  // Numbers in this struct count sections of the input. copy_section() translates them into the
  // package's numbers.
  unsigned int info = 0;	// ".debug_types.dwo" for a type unit
  unsigned int abbrev = 0;
  unsigned int line = 0;
  unsigned int loc = 0;
  unsigned int str_offsets = 0;
  unsigned int macinfo = 0;
  unsigned int macro = 0;

  // Records SHNDX when SUFFIX (the name after ".debug_" or ".zdebug_")
  // is one of the unit's kinds; other suffixes are ignored.
  void
  note(const char* suffix, unsigned int shndx, bool is_type_unit)
  {
    // Compares the whole suffix, so "line" without ".dwo" does not match. If a kind occurs twice,
    // the later section replaces the earlier one.
    if (strcmp(suffix, is_type_unit ? "types.dwo" : "info.dwo") == 0)
      this->info = shndx;
    else if (strcmp(suffix, "abbrev.dwo") == 0)
      this->abbrev = shndx;
    else if (strcmp(suffix, "line.dwo") == 0)
      this->line = shndx;
    else if (strcmp(suffix, "str_offsets.dwo") == 0)
      this->str_offsets = shndx;
    else if (is_type_unit)
      ;
    else if (strcmp(suffix, "loc.dwo") == 0)
      this->loc = shndx;
    else if (strcmp(suffix, "macinfo.dwo") == 0)
      this->macinfo = shndx;
    else if (strcmp(suffix, "macro.dwo") == 0)
      this->macro = shndx;
  }
};

// One input of the tool: a split-DWARF object, a package, or an
// executable naming split objects.

class Dwo_file
{
 public:
  // Keeps the NAME pointer, so the string must outlive the object. The input is not opened until
  // read() or read_executable().
  Dwo_file(const char* name)
    : name_(name), obj_(), input_file_(), shndx_map_(), str_offset_map_()
  { }

  ~Dwo_file();

  // Reads an object or package into OUTPUT_FILE.
  void
  read(Dbgbundle_output_file* output_file);

  // Appends the split-object names of an executable to FILES.
  void
  read_executable(std::vector<std::string>* files);

 private:
  typedef std::pair<section_offset_type, section_offset_type>
    Str_offset_map_entry;

  struct Offset_compare
  {
    // Lets std::lower_bound() compare a map entry with a bare input offset, so no dummy entry has
    // to be built for the search.
    bool
    operator()(const Str_offset_map_entry& e, section_offset_type v) const
    { return e.first < v; }
  };

  // Pairs of input offset and package offset, one for each string, in rising input order. A last
  // entry holding the section length marks the end.
  typedef std::vector<Str_offset_map_entry> Str_offset_map;

  Dwo_file(const Dwo_file&) = delete;
  Dwo_file& operator=(const Dwo_file&) = delete;

  Relobj*
  make_object(Dbgbundle_output_file* output_file);

  // The sections named ".debug_SUFFIX" or ".zdebug_SUFFIX": the suffix,
  // or null.
  const char*
  debug_suffix(const std::string& name);

  void
  add_strings(Dbgbundle_output_file* output_file, unsigned int str_shndx);

  unsigned int
  copy_section(Dbgbundle_output_file* output_file, unsigned int shndx,
	       const char* section_name, bool is_str_offsets);

  const unsigned char*
  remap_str_offsets(const unsigned char* contents, section_size_type len);

  uint32_t
  remap_str_offset(section_offset_type val, bool* in_range);

  void
  add_cu_set(Dbgbundle_output_file* output_file, uint64_t dwo_id,
	     unsigned int debug_info, unsigned int debug_abbrev,
	     unsigned int debug_line, unsigned int debug_loc,
	     unsigned int debug_str_offsets, unsigned int debug_macinfo,
	     unsigned int debug_macro);

  void
  add_tu_set(Dbgbundle_output_file* output_file, uint64_t type_sig,
	     unsigned int debug_types, unsigned int debug_abbrev,
	     unsigned int debug_line, unsigned int debug_str_offsets);

  // Reads the unit index of a package (".debug_cu_index" when
  // IS_TU_INDEX is false) and enters each unit's set.
  void
  read_unit_index(Dbgbundle_output_file* output_file, unsigned int shndx,
		  bool is_tu_index);

  const char* name_;
  // Declared before input_file_, so members left to themselves would be destroyed file first,
  // while the object still refers to it. That is why the destructor resets obj_ by hand.
  std::unique_ptr<Relobj> obj_;
  std::unique_ptr<Input_file> input_file_;
  // Package section number for each input section, 0 while it has not been copied. Units that
  // share a section thereby share a single copy.
  std::vector<unsigned int> shndx_map_;
  Str_offset_map str_offset_map_;
  std::string str_section_name_;
  bool bad_str_offset_reported_ = false;
  // Set only after a successful open, so that the destructor does not unlock a file that was never
  // locked.
  bool opened_ = false;
};

Dwo_file::~Dwo_file()
{
  // The object lets go of the file before the file is closed.
  this->obj_.reset();
  if (this->opened_)
    this->input_file_->file().unlock(&dbgbundle_task);
}

// Opens the input, checks its ELF header and builds the object of the matching class and byte
// order. With a null OUTPUT_FILE, as for an executable, the package's target is left alone, so the
// executable does not decide it.
Relobj*
Dwo_file::make_object(Dbgbundle_output_file* output_file)
{
  this->input_file_.reset(new Input_file(this->name_));
  Dirsearch search_path;
  int index = 0;
  if (!this->input_file_->open(search_path, &dbgbundle_task, &index))
    dbg_fatal(_("%s: can't open"), this->name_);
  this->opened_ = true;

  File_read& file = this->input_file_->file();
  const off_t filesize = file.filesize();
  // A file shorter than the largest ELF header is viewed just as far as it goes. An empty one
  // gives no view at all, and the check below gets a length of 0.
  const int hdrsize = (filesize < elfcpp::Elf_recognizer::max_header_size
		       ? static_cast<int>(filesize)
		       : elfcpp::Elf_recognizer::max_header_size);
  const unsigned char* p = (hdrsize > 0
			    ? file.get_view(0, 0, hdrsize, true, false)
			    : NULL);
  if (!elfcpp::Elf_recognizer::is_elf_file(p, hdrsize))
    dbg_fatal(_("%s: not an ELF object file"), this->name_);

  int size;
  bool big_endian;
  std::string error;
  if (!elfcpp::Elf_recognizer::is_valid_header(p, hdrsize, &size,
					       &big_endian, &error))
    dbg_fatal(_("%s: %s"), this->name_, error.c_str());

  if (size == 32)
    this->obj_.reset(big_endian
		     ? new_dwo_object<32, true>(this->name_,
						this->input_file_.get(), p)
		     : new_dwo_object<32, false>(this->name_,
						 this->input_file_.get(), p));
  else
    this->obj_.reset(big_endian
		     ? new_dwo_object<64, true>(this->name_,
						this->input_file_.get(), p)
		     : new_dwo_object<64, false>(this->name_,
						 this->input_file_.get(), p));
  Relobj* obj = this->obj_.get();

  if (output_file != NULL)
    {
      // The machine field stands at byte 18, after the 16 identification bytes and the 2-byte file
      // type. Both ELF classes have it in the same place.
      const int machine = (big_endian
			   ? elfcpp::Swap_unaligned<16, true>::readval(
			       p + elfcpp::EI_NIDENT + 2)
			   : elfcpp::Swap_unaligned<16, false>::readval(
			       p + elfcpp::EI_NIDENT + 2));
      output_file->record_target_info(this->name_, machine, size,
				      big_endian);
    }
  return obj;
}

// The result points into NAME, so NAME must live as long as the suffix is used; a temporary string
// must not be passed.
const char*
Dwo_file::debug_suffix(const std::string& name)
{
  if (is_prefix_of(".debug_", name.c_str()))
    return name.c_str() + 7;
  if (is_prefix_of(".zdebug_", name.c_str()))
    return name.c_str() + 8;
  return NULL;
}

// Handles both kinds of input. If a unit index is found the input is a package and its units are
// taken from the index alone; otherwise the debug sections themselves are parsed for the dwo_id
// and the type signatures.
void
Dwo_file::read(Dbgbundle_output_file* output_file)
{
  Relobj* obj = this->make_object(output_file);
  const unsigned int shnum = obj->shnum();
  this->shndx_map_.assign(shnum, 0);

  // Names are kept, since OBJ hands them out as temporaries.
  std::vector<std::string> names(shnum);
  for (unsigned int i = 1; i < shnum; ++i)
    if (obj->section_type(i) == elfcpp::SHT_PROGBITS)
      names[i] = obj->section_name(i);

  unsigned int cu_index = 0;
  unsigned int tu_index = 0;
  unsigned int str = 0;
  // A pass of its own, since the string section may come after the sections that depend on it, and
  // the presence of an index decides how the rest is read.
  for (unsigned int i = 1; i < shnum; ++i)
    {
      const char* suffix = this->debug_suffix(names[i]);
      if (suffix == NULL)
	continue;
      if (strcmp(suffix, "cu_index") == 0)
	cu_index = i;
      else if (strcmp(suffix, "tu_index") == 0)
	tu_index = i;
      else if (strcmp(suffix, "str.dwo") == 0)
	str = i;
    }

  // Must come before any unit is entered: copying a .debug_str_offsets.dwo section looks up each
  // offset in the map built here. It is called even without a string section, so that the map has
  // its end entry.
  this->add_strings(output_file, str);

  if (cu_index != 0 || tu_index != 0)
    {
      if (cu_index != 0)
	this->read_unit_index(output_file, cu_index, false);
      if (tu_index != 0)
	this->read_unit_index(output_file, tu_index, true);
      return;
    }

  Unit_sections sects;
  // Type sections are collected in a list because an object may hold several, while Unit_sections
  // has room for one section of each kind.
  std::vector<unsigned int> types;
  for (unsigned int i = 1; i < shnum; ++i)
    {
      const char* suffix = this->debug_suffix(names[i]);
      if (suffix == NULL)
	continue;
      if (strcmp(suffix, "types.dwo") == 0)
	types.push_back(i);
      else
	sects.note(suffix, i, false);
    }
  const unsigned int info = sects.info;
  const unsigned int abbrev = sects.abbrev;

  if (info != 0)
    {
      Dwo_id_info_reader reader(false, obj, info);
      reader.set_abbrev_shndx(abbrev);
      reader.parse();
      uint64_t dwo_id;
      bool is_zero;
      // Without the attribute the input is no usable split object and the run ends. A value of 0
      // is a counted error instead, so further inputs are still examined, although finalize() then
      // discards the package.
      if (!reader.get_dwo_id(&dwo_id, &is_zero))
	{
	  if (!is_zero)
	    dbg_fatal(_("%s: .debug_info.dwo section does not have "
			"DW_AT_GNU_dwo_id attribute"), this->name_);
	  // 0 marks an empty index slot: such a unit cannot be indexed.
	  varn_error(_("%s: compilation unit has dwo_id 0, which cannot be "
		       "indexed; unit skipped"), this->name_);
	}
      else
	this->add_cu_set(output_file, dwo_id, info, abbrev, sects.line,
			 sects.loc, sects.str_offsets, sects.macinfo,
			 sects.macro);
    }

  for (unsigned int types_shndx : types)
    {
      Dwo_id_info_reader reader(true, obj, types_shndx);
      reader.set_abbrev_shndx(abbrev);
      reader.parse();
      // An empty list means that the parser met no type unit in the section, which leaves nothing
      // to index it by.
      if (reader.type_sigs().empty())
	dbg_fatal(_("%s: .debug_types.dwo section does not have type "
		    "signature"), this->name_);
      // Every unit of the section gets its own entry over the same
      // sections.
      for (uint64_t type_sig : reader.type_sigs())
	{
	  if (type_sig == 0)
	    {
	      varn_error(_("%s: type unit has signature 0, which cannot be "
			   "indexed; unit skipped"), this->name_);
	      continue;
	    }
	  this->add_tu_set(output_file, type_sig, types_shndx, abbrev,
			   sects.line, sects.str_offsets);
	}
    }
}

void
Dwo_file::read_executable(std::vector<std::string>* files)
{
  Relobj* obj = this->make_object(NULL);
  const unsigned int shnum = obj->shnum();
  this->shndx_map_.assign(shnum, 0);

  unsigned int info = 0, abbrev = 0;
  for (unsigned int i = 1; i < shnum; ++i)
    {
      if (obj->section_type(i) != elfcpp::SHT_PROGBITS)
	continue;
      // Kept in a local variable because the suffix taken from it on the next line points into it.
      std::string name = obj->section_name(i);
      const char* suffix = this->debug_suffix(name);
      if (suffix == NULL)
	continue;
      // The plain names without ".dwo" are wanted here: the skeleton units, which name the split
      // objects, lie in the executable's ordinary debug sections.
      if (strcmp(suffix, "info") == 0)
	info = i;
      else if (strcmp(suffix, "abbrev") == 0)
	abbrev = i;
    }

  if (info != 0)
    {
      Dwo_name_info_reader reader(obj, info, files);
      reader.set_abbrev_shndx(abbrev);
      reader.parse();
    }
}

// Adds each string to the package and notes where it went. A section holding "int" and "main" is 9
// bytes long with terminators and gives the input offsets 0 and 4, then the end entry 9.
void
Dwo_file::add_strings(Dbgbundle_output_file* output_file,
		      unsigned int str_shndx)
{
  this->str_offset_map_.clear();
  section_size_type len = 0;
  if (str_shndx != 0)
    {
      Section_contents strings(this->obj_.get(), str_shndx);
      len = strings.size();
      const char* p = reinterpret_cast<const char*>(strings.data());
      this->str_section_name_ = this->obj_->section_name(str_shndx);
      // Checked before the loop, where strlen() would otherwise run past the end of the section on
      // the last string.
      if (len > 0 && p[len - 1] != '\0')
	dbg_fatal(_("%s: last entry in string section '%s' is not null "
		    "terminated"),
		  this->name_, this->str_section_name_.c_str());
      section_size_type i = 0;
      while (i < len)
	{
	  size_t n = strlen(p + i);
	  unsigned int o = output_file->add_string(p + i, n);
	  this->str_offset_map_.push_back(Str_offset_map_entry(i, o));
	  i += n + 1;
	}
    }
  // Always added, so back() is valid and carries the section length. Without a string section it
  // is the sole entry, with offset 0, and each lookup is then out of range.
  this->str_offset_map_.push_back(Str_offset_map_entry(len, 0));
}

// The package offset of input string offset VAL: that of the string it
// lies in, plus its distance into that string.  An offset at or past the
// end of the input's string section has no string; *IN_RANGE is then
// false.
uint32_t
Dwo_file::remap_str_offset(section_offset_type val, bool* in_range)
{
  const Str_offset_map_entry& end = this->str_offset_map_.back();
  if (val < 0 || val >= end.first)
    {
      *in_range = false;
      return 0xffffffff;
    }
  *in_range = true;
  // Searching for val + 1 finds the first entry beyond VAL, so the one before it is the string
  // containing VAL. With strings at 0 and 4 and the end at 9, offset 6 finds the end entry and
  // steps back to 4, giving that string's package offset plus 2. The first entry starts at 0, so
  // stepping back cannot leave the map.
  Str_offset_map::const_iterator p =
    std::lower_bound(this->str_offset_map_.begin(),
		     this->str_offset_map_.end(), val + 1,
		     Offset_compare());
  --p;
  return static_cast<uint32_t>(p->second + (val - p->first));
}

// Returns a new array of the same length, which the caller owns and must free with delete[]. The
// section is taken as a plain run of 4-byte offsets.
const unsigned char*
Dwo_file::remap_str_offsets(const unsigned char* contents,
			    section_size_type len)
{
  if ((len & 3) != 0)
    dbg_fatal(_("%s: .debug_str_offsets.dwo section size not a multiple "
		"of 4"), this->name_);
  const bool big_endian = this->obj_->is_big_endian();
  unsigned char* remapped = new unsigned char[len == 0 ? 1 : len];
  for (section_size_type i = 0; i < len; i += 4)
    {
      bool in_range;
      uint32_t val = read32(contents + i, big_endian);
      uint32_t newval = this->remap_str_offset(val, &in_range);
      if (!in_range && !this->bad_str_offset_reported_)
	{
	  // Reported once per input; such an entry is written as
	  // 0xffffffff, which names no string.
	  varn_error(_("%s: string offset %u is at or past the end of its "
		       "string section (%llu bytes)"),
		     this->name_, val,
		     static_cast<unsigned long long>(
			 this->str_offset_map_.back().first));
	  // Each further bad offset is still replaced, but without a message of its own, so a damaged
	  // table cannot flood the output.
	  this->bad_str_offset_reported_ = true;
	}
      write32(remapped + i, newval, big_endian);
    }
  return remapped;
}

// Copies an input section into the package at most once and returns its number there. SHNDX must
// be below the input's section count, as it indexes shndx_map_. The name comes from the caller, so
// a ".zdebug_" section is stored under its ".debug_" name.
unsigned int
Dwo_file::copy_section(Dbgbundle_output_file* output_file,
		       unsigned int shndx, const char* section_name,
		       bool is_str_offsets)
{
  if (this->shndx_map_[shndx] != 0)
    return this->shndx_map_[shndx];

  Section_contents contents(this->obj_.get(), shndx);
  const unsigned char* data = contents.data();
  section_size_type len = contents.size();
  // Owns the rewritten table until add_section() has written it. It stays empty for the other
  // sections, whose data belongs to CONTENTS.
  std::unique_ptr<const unsigned char[]> remapped;
  if (is_str_offsets)
    {
      remapped.reset(this->remap_str_offsets(data, len));
      data = remapped.get();
    }
  unsigned int new_shndx = output_file->add_section(section_name, data,
						    len, 1);
  this->shndx_map_[shndx] = new_shndx;
  return new_shndx;
}

void
Dwo_file::add_cu_set(Dbgbundle_output_file* output_file, uint64_t dwo_id,
		     unsigned int debug_info, unsigned int debug_abbrev,
		     unsigned int debug_line, unsigned int debug_loc,
		     unsigned int debug_str_offsets,
		     unsigned int debug_macinfo, unsigned int debug_macro)
{
  // These tests matter most for units from a package index, whose section list may lack either
  // kind. An input read directly has an info section by the time it gets here.
  if (debug_info == 0)
    dbg_fatal(_("%s: no .debug_info.dwo section found"), this->name_);
  if (debug_abbrev == 0)
    dbg_fatal(_("%s: no .debug_abbrev.dwo section found"), this->name_);

  // From here on each parameter changes meaning, from a section number in the input to one in the
  // package. A 0 stays 0 and is later left out of the index.
  debug_abbrev = this->copy_section(output_file, debug_abbrev,
				    ".debug_abbrev.dwo", false);
  if (debug_line != 0)
    debug_line = this->copy_section(output_file, debug_line,
				    ".debug_line.dwo", false);
  if (debug_loc != 0)
    debug_loc = this->copy_section(output_file, debug_loc, ".debug_loc.dwo",
				   false);
  if (debug_macinfo != 0)
    debug_macinfo = this->copy_section(output_file, debug_macinfo,
				       ".debug_macinfo.dwo", false);
  if (debug_macro != 0)
    debug_macro = this->copy_section(output_file, debug_macro,
				     ".debug_macro.dwo", false);
  // The flag sends this section through remap_str_offsets(), since its offsets refer to the
  // input's own string section and the package has a merged one.
  if (debug_str_offsets != 0)
    debug_str_offsets = this->copy_section(output_file, debug_str_offsets,
					   ".debug_str_offsets.dwo", true);
  debug_info = this->copy_section(output_file, debug_info, ".debug_info.dwo",
				  false);

  output_file->add_cu_set(dwo_id, debug_info, debug_abbrev, debug_line,
			  debug_loc, debug_str_offsets, debug_macinfo,
			  debug_macro);
}

void
Dwo_file::add_tu_set(Dbgbundle_output_file* output_file, uint64_t type_sig,
		     unsigned int debug_types, unsigned int debug_abbrev,
		     unsigned int debug_line, unsigned int debug_str_offsets)
{
  if (debug_types == 0)
    dbg_fatal(_("%s: no .debug_types.dwo section found"), this->name_);
  if (debug_abbrev == 0)
    dbg_fatal(_("%s: no .debug_abbrev.dwo section found"), this->name_);

  // A type unit already in the package is skipped.
  if (output_file->lookup_tu(type_sig))
    return;

  // Copying begins only after the lookup, so a known type adds no sections. When a section holds
  // three new types, the first call copies it and the other two get the same number from
  // copy_section().
  debug_abbrev = this->copy_section(output_file, debug_abbrev,
				    ".debug_abbrev.dwo", false);
  if (debug_line != 0)
    debug_line = this->copy_section(output_file, debug_line,
				    ".debug_line.dwo", false);
  if (debug_str_offsets != 0)
    debug_str_offsets = this->copy_section(output_file, debug_str_offsets,
					   ".debug_str_offsets.dwo", true);
  debug_types = this->copy_section(output_file, debug_types,
				   ".debug_types.dwo", false);

  // Follows lookup_tu() with the same signature, which lets the output file reuse the slot it
  // found.
  output_file->add_tu_set(type_sig, debug_types, debug_abbrev, debug_line,
			  debug_str_offsets);
}

// Reads the layout that sized_write_index() writes: 16 header bytes, the signatures, the pool
// positions and the pool. Each size, position and section number comes from the input, so it is
// checked before it is used to read or index anything.
void
Dwo_file::read_unit_index(Dbgbundle_output_file* output_file,
			  unsigned int shndx, bool is_tu_index)
{
  const char* const index_name = (is_tu_index
				  ? ".debug_tu_index" : ".debug_cu_index");
  Section_contents contents(this->obj_.get(), shndx);
  const unsigned char* const start = contents.data();
  const uint64_t len = contents.size();
  const bool big_endian = this->obj_->is_big_endian();

  if (len < 16)
    dbg_fatal(_("%s: %s is corrupt"), this->name_, index_name);
  unsigned int version = read32(start, big_endian);
  if (version != 1)
    dbg_fatal(_("%s: %s has unsupported version number %d"), this->name_,
	      index_name, version);

  const unsigned int nused = read32(start + 8, big_endian);
  // Held in 64 bits so that 12 * nslots below cannot wrap, even for the largest 32-bit slot count.
  const uint64_t nslots = read32(start + 12, big_endian);
  // Must come before the size check: an empty index of this tool is 16 bytes long with 0 slots, so
  // pool_start would be 16, not below the length, and the index would be called corrupt.
  if (nused == 0)
    return;

  // Each slot takes 8 bytes of signature and 4 of pool position. With 16 slots the pool starts at
  // 16 + 192 = 208. Since this has to lie inside the section, both tables do too.
  const uint64_t pool_start = 16 + 12 * nslots;
  if (pool_start >= len)
    dbg_fatal(_("%s: %s is corrupt"), this->name_, index_name);

  const unsigned int shnum = this->obj_->shnum();
  for (uint64_t slot = 0; slot < nslots; ++slot)
    {
      const uint64_t signature = read64(start + 16 + 8 * slot, big_endian);
      if (signature == 0)
	continue;
      const uint64_t pos = read32(start + 16 + 8 * nslots + 4 * slot,
				  big_endian);
      // The stored position counts 4-byte words from the start of the pool, so position 5 with a
      // pool at 208 means byte 228.
      uint64_t p = pool_start + 4 * pos;
      if (p >= len)
	dbg_fatal(_("%s: %s is corrupt"), this->name_, index_name);

      Unit_sections sects;
      for (;;)
	{
	  // A list without a closing 0 runs to the end of the section and stops here. p does not pass
	  // len, since it moves by 4 only after 4 bytes were found to be left, so the subtraction
	  // cannot wrap.
	  if (len - p < 4)
	    dbg_fatal(_("%s: %s is corrupt"), this->name_, index_name);
	  unsigned int sect = read32(start + p, big_endian);
	  p += 4;
	  if (sect == 0)
	    break;
	  // Protects the name lookup here and the shndx_map_ access in copy_section() later.
	  if (sect >= shnum)
	    dbg_fatal(_("%s: %s has bad shndx"), this->name_, index_name);
	  std::string name = this->obj_->section_name(sect);
	  const char* suffix = this->debug_suffix(name);
	  if (suffix == NULL)
	    dbg_fatal(_("%s: %s refers to non-debug section"), this->name_,
		      index_name);
	  sects.note(suffix, sect, is_tu_index);
	}

      // A list lacking the info, types or abbrev section its unit needs leaves that field 0, and
      // the calls below end the run on it.
      if (is_tu_index)
	this->add_tu_set(output_file, signature, sects.info, sects.abbrev,
			 sects.line, sects.str_offsets);
      else
	this->add_cu_set(output_file, signature, sects.info, sects.abbrev,
			 sects.line, sects.loc, sects.str_offsets,
			 sects.macinfo, sects.macro);
    }
}

std::vector<std::string>
dbgbundle_executable_names(const char* exe)
{
  std::vector<std::string> files;
  Dwo_file exe_file(exe);
  exe_file.read_executable(&files);
  return files;
}

void
dbgbundle_run(const char* output, const char* exe,
	      const std::vector<std::string>& inputs, bool verbose)
{
  // No file is created by this; that waits for the first input. OUTPUT is kept as a pointer and
  // has to stay valid until the end of the run.
  std::unique_ptr<Dbgbundle_output_file> output_file(
      new Dbgbundle_output_file(output));

  std::vector<std::string> files;
  if (exe != NULL)
    files = dbgbundle_executable_names(exe);
  // Objects named by the executable come first, so they decide the package's target and win over
  // later inputs with the same dwo_id.
  files.insert(files.end(), inputs.begin(), inputs.end());

  for (const std::string& name : files)
    {
      if (verbose)
	fprintf(stderr, "%s\n", name.c_str());
      // Lives for one turn of the loop, so each input is closed before the next is opened. Nothing
      // is lost by that, as sections are written to the package while they are read.
      Dwo_file dwo_file(name.c_str());
      dwo_file.read(output_file.get());
    }

  // Nothing fixed the package's class and byte order: no file exists.
  if (!output_file->has_target())
    dbg_fatal(_("no split-DWARF objects were read; %s was not written"),
	      output);

  // Reached when at least one input has been opened. Errors counted on the way make it discard the
  // new file instead of putting it in place.
  output_file->finalize();
}

} // End namespace varn.

namespace
{

// Goes to standard output when help was asked for and to standard error after a bad option.
// Translated lines without arguments are printed through "%s", so a percent sign in a translation
// is not taken as a format.
void
usage(FILE* f, const char* name)
{
  fprintf(f, _("Usage: %s [options] [file...]\n"), name);
  fprintf(f, "%s", _("  -h, --help               Print this help message\n"));
  fprintf(f, "%s", _("  -e EXE, --exec EXE       Get list of dwo files from "
		     "EXE (defaults output to EXE.dbgbundle)\n"));
  fprintf(f, "%s", _("  -o FILE, --output FILE   Set output dbgbundle file "
		     "name\n"));
  fprintf(f, "%s", _("  -v, --verbose            Verbose output\n"));
  fprintf(f, "%s", _("  -V, --version            Print version number\n"));
  fprintf(f, _("\nReport bugs to %s\n"), DBGBUNDLE_BUG_ADDRESS);
}

void
print_version()
{
  printf(_("Ostrel dbgbundle %s\n"), "(Ostrel Objwerk) 2.24");
  printf(_("Copyright (C) 2014 The Ostrel Tool-chain Authors.\n"));
  printf(_("This program is free software; you may redistribute it under "
	   "the terms of\n"
	   "the licence that accompanies its sources.\n"
	   "This program has absolutely no warranty.\n"));
}

// Each long option returns the letter of its short form, so the switch in dbgbundle_main handles
// both. The all-zero entry tells getopt_long() where the table ends.
const struct option long_options[] =
{
  { "exec", required_argument, NULL, 'e' },
  { "help", no_argument, NULL, 'h' },
  { "output", required_argument, NULL, 'o' },
  { "verbose", no_argument, NULL, 'v' },
  { "version", no_argument, NULL, 'V' },
  { NULL, 0, NULL, 0 }
};

} // End anonymous namespace.

extern "C" int
dbgbundle_main(int argc, char** argv)
{
  using namespace varn;

  // The locale and message catalogue are set first, so that messages from here on come out
  // translated.
  setlocale(LC_MESSAGES, "");
  setlocale(LC_CTYPE, "");
  bindtextdomain("varn", VARN_LOCALEDIR);
  textdomain("varn");

  program_name = argv[0];
  // A write past the file-size limit is a failed write, not a signal.
  korvo_common::ignore_file_size_signal();
  Errors* errors = new Errors(program_name);
  // Has to precede the first input: finalize() asks parameters for the error count, and the exit
  // status below is taken from the same object.
  set_parameters_errors(errors);
  set_parameters_options(new General_options());

  // Replaces "@file" arguments by the contents of the file, so it must run before the options are
  // parsed. It may put a newly allocated array in place of argv.
  expandargv(&argc, &argv);
  // The expanded arguments (names among them) live until the end.
  static char** expanded_argv;
  expanded_argv = argv;

  const char* output = NULL;
  const char* exe = NULL;
  bool verbose = false;
  int c;
  while ((c = getopt_long(argc, argv, "e:ho:vV", long_options, NULL)) != -1)
    {
      switch (c)
	{
	case 'e':
	  exe = optarg;
	  break;
	case 'h':
	  usage(stdout, program_name);
	  // Help and version output that could not be written, for example to a full disk, gives
	  // status 1 instead of passing as success.
	  return varn::standard_output_written() ? 0 : 1;
	case 'o':
	  output = optarg;
	  break;
	case 'v':
	  verbose = true;
	  break;
	case 'V':
	  print_version();
	  return varn::standard_output_written() ? 0 : 1;
	default:
	  usage(stderr, program_name);
	  return 1;
	}
    }

  // Declared outside the block below because OUTPUT may point into it until the run is over.
  std::string exe_output;
  if (output == NULL)
    {
      if (exe == NULL)
	varn_fatal(_("no output file specified"));
      // With "-e prog" and no "-o" the package is named "prog.dbgbundle".
      exe_output = std::string(exe) + ".dbgbundle";
      output = exe_output.c_str();
    }

  // getopt_long() leaves optind at the first argument that is not an option; from there to the end
  // are the input files.
  std::vector<std::string> inputs(argv + optind, argv + argc);
  // An executable alone is enough, since it can name the split objects to read.
  if (exe == NULL && inputs.empty())
    varn_fatal(_("no input files and no executable specified"));

  dbgbundle_run(output, exe, inputs, verbose);

  // Counted errors fail the run, which then writes no package.
  return errors->error_count() > 0 ? 1 : 0;
}
