// incremental-base.cc -- reading and checking the base file of an
// incremental update.

#include "incremental-reader.h"
#include "incremental-library.h"

#include "elfcpp_file.h"
#include "errors.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "script.h"
#include "target-select.h"
#include "target.h"

#include <algorithm>

#include <sys/mman.h>

namespace varn
{

// Opens the previous output as the base of an incremental update and decides whether it can be
// used. open_incremental_binary maps or copies the file, and read_incremental_binary checks the
// ELF header and builds the reader for its class and byte order. The constructor runs
// setup_readers, which has check_incremental_data bound the recorded offsets before the readers
// follow them. The outcome is kept in two flags: a corrupt base is deleted at once, while one
// without incremental data is refused later by check_inputs. check_inputs must run before
// file_has_changed is asked about arguments, since it fills the argument map.
template<int size, bool big_endian>
bool
check_incremental_data(const unsigned char* inputs, size_t inputs_len,
		       size_t symtab_len, size_t relocs_len,
		       const unsigned char* got_plt, size_t got_plt_len,
		       unsigned int symtab_count)
{
  typedef elfcpp::Swap<32, big_endian> W32;
  typedef Incremental_inputs_reader<size, big_endian> R;
  const uint64_t ilen = inputs_len;
  if (ilen < R::header_size)
    return false;
  // The 32-bit counts are widened to 64 bits here and below, so that multiplying them by an entry
  // size cannot wrap around and pass the range check.
  const uint64_t count = W32::readval(inputs + 4);
  if (!range_fits(R::header_size, count * R::input_entry_size, ilen))
    return false;
  const uint64_t entries_end = R::header_size + count * R::input_entry_size;

  // An offset names an input only when it is the exact start of an entry in the table, not a place
  // inside one.
  auto is_entry_offset = [&](uint64_t off) {
    return (off >= R::header_size && off < entries_end
	    && (off - R::header_size) % R::input_entry_size == 0);
  };
  auto word = [&](uint64_t off) { return W32::readval(inputs + off); };

  // The ranges of the global-symbol entries, for the chains.
  std::vector<std::pair<uint64_t, uint64_t> > gsym_ranges;
  for (uint64_t i = 0; i < count; ++i)
    {
      const uint64_t e = R::header_size + i * R::input_entry_size;
      const uint64_t info = word(e + 4);
      const unsigned int type = elfcpp::Swap<16, big_endian>::readval(
	  inputs + e + 20) & 0xff;
      // An input's own record must lie after the whole entry table and be aligned to 4 bytes. This
      // also means that no global-symbol entry has offset 0, which leaves 0 free to end a chain.
      if (info < entries_end || info % 4 != 0)
	return false;
      switch (type)
	{
	case INCREMENTAL_INPUT_OBJECT:
	case INCREMENTAL_INPUT_ARCHIVE_MEMBER:
	  {
	    if (!range_fits(info, R::object_info_size, ilen))
	      return false;
	    const uint64_t n = word(info);
	    const uint64_t g = word(info + 4);
	    const uint64_t k = word(info + 24);
	    // The record holds a fixed part, then n section entries, then g global-symbol entries,
	    // then k words. All of it is checked as one range before any symbol entry is read.
	    const uint64_t gsyms = (info + R::object_info_size
				    + n * R::input_section_entry_size);
	    if (!range_fits(info + R::object_info_size,
			    n * R::input_section_entry_size
			    + g * R::global_sym_entry_size + 4 * k, ilen))
	      return false;
	    gsym_ranges.push_back(std::make_pair(
		gsyms, gsyms + g * R::global_sym_entry_size));
	    for (uint64_t j = 0; j < g; ++j)
	      {
		const uint64_t s = gsyms + j * R::global_sym_entry_size;
		const unsigned int symndx = word(s);
		const unsigned int shndx = word(s + 4);
		const uint64_t rcount = word(s + 12);
		const uint64_t roff = word(s + 16);
		// An index of -1U marks a global without an output symbol; any other must be inside the
		// base's .symtab.
		if (symndx != -1U && symndx >= symtab_count)
		  return false;
		// Section numbers 0 through n are accepted, as is -1U.
		if (shndx != -1U && shndx > n)
		  return false;
		// The offset must be a multiple of the record size and the run must fit the relocation
		// section. For a 64-bit base, offset 48 with 3 records is aligned to 24 and needs 120
		// bytes. Without relocations the offset is ignored.
		if (rcount != 0
		    && (roff % (8 + 2 * (size / 8)) != 0
			|| !range_fits(roff, rcount * (8 + 2 * (size / 8)),
				      relocs_len)))
		  return false;
	      }
	  }
	  break;
	case INCREMENTAL_INPUT_ARCHIVE:
	  {
	    if (!range_fits(info, 8, ilen))
	      return false;
	    const uint64_t m = word(info);
	    const uint64_t u = word(info + 4);
	    if (!range_fits(info + 8, 4 * (m + u), ilen))
	      return false;
	    // Only the m members are entry offsets; the u words after them are checked for room but
	    // not for what they hold.
	    for (uint64_t j = 0; j < m; ++j)
	      if (!is_entry_offset(word(info + 8 + 4 * j)))
		return false;
	  }
	  break;
	case INCREMENTAL_INPUT_SHARED_LIBRARY:
	  {
	    if (!range_fits(info, 8, ilen))
	      return false;
	    const uint64_t n = word(info + 4);
	    if (!range_fits(info + 8, 4 * n, ilen))
	      return false;
	    // The top two bits are not part of the symbol index and are masked off before the
	    // comparison.
	    for (uint64_t j = 0; j < n; ++j)
	      if ((word(info + 8 + 4 * j) & 0x3fffffff) >= symtab_count)
		return false;
	  }
	  break;
	case INCREMENTAL_INPUT_SCRIPT:
	  {
	    if (!range_fits(info, 4, ilen))
	      return false;
	    const uint64_t o = word(info);
	    if (!range_fits(info + 4, 4 * o, ilen))
	      return false;
	    for (uint64_t j = 0; j < o; ++j)
	      if (!is_entry_offset(word(info + 4 + 4 * j)))
		return false;
	  }
	  break;
	// An unknown type makes the base corrupt, so later code meets only the five known kinds.
	default:
	  return false;
	}
    }

  // A chain link names a global-symbol entry recorded before this one.
  // The ranges, sorted once by start, are searched by halves; records
  // of two inputs that overlap make the base corrupt.
  std::vector<std::pair<uint64_t, uint64_t> > sorted;
  sorted.reserve(gsym_ranges.size());
  // An empty range holds no entry, yet could lie inside another range and make the overlap test
  // fail.
  for (const auto& r : gsym_ranges)
    if (r.first < r.second)
      sorted.push_back(r);
  std::sort(sorted.begin(), sorted.end());
  // Two inputs with the very same range are tolerated and merged into one; only a partial overlap
  // is refused below.
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  for (size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i].first < sorted[i - 1].second)
      return false;
  // Links mostly name the inputs just before: the range found last is
  // tried first.
  size_t last = 0;
  // Tells whether an offset is the start of a global-symbol entry. The cached index is tested
  // against the size first, so an empty list goes to the search and fails there.
  auto is_gsym_offset = [&](uint64_t off) {
    if (last >= sorted.size()
	|| off < sorted[last].first || off >= sorted[last].second)
      {
	auto p = std::upper_bound(
	    sorted.begin(), sorted.end(), off,
	    [](uint64_t o, const std::pair<uint64_t, uint64_t>& r) {
	      return o < r.first;
	    });
	// The candidate is the last range that starts at or before the offset. With ranges 100-140 and
	// 200-240, offset 210 finds the second, while 150 finds the first and fails because it is past
	// its end.
	if (p == sorted.begin() || off >= (p - 1)->second)
	  return false;
	last = p - 1 - sorted.begin();
      }
    return (off - sorted[last].first) % R::global_sym_entry_size == 0;
  };
  for (const auto& r : sorted)
    for (uint64_t s = r.first; s < r.second; s += R::global_sym_entry_size)
      {
	const uint64_t next = word(s + 8);
	// Each link must point strictly backwards. Offsets therefore fall at every step, and walking a
	// chain ends even in a damaged base.
	if (next != 0 && (next >= s || !is_gsym_offset(next)))
	  return false;
      }
  (void)symtab_len;

  // The GOT/PLT section.
  if (got_plt_len < 8)
    return false;
  const uint64_t got = W32::readval(got_plt);
  const uint64_t plt = W32::readval(got_plt + 4);
  // After the 8-byte header come one byte for each GOT entry, padded to a multiple of 4, then 8
  // bytes for each GOT entry and 4 for each PLT entry. With 5 and 2 entries that is 8 + 8 + 40 + 8
  // = 64 bytes.
  if (!range_fits(8, ((got + 3) & ~uint64_t(3)) + 8 * got + 4 * plt,
		  got_plt_len))
    return false;
  return true;
}

template<int size, bool big_endian>
Sized_incremental_binary<size, big_endian>::Sized_incremental_binary(
    Output_file* output, const unsigned char* image, size_t image_size)
  : output_(output), has_incremental_info_(false), is_corrupt_(false),
    main_symtab_count_(0), main_symtab_first_global_(0), image_(image),
    image_size_(image_size), section_map_(), shoff_(0), shnum_(0), main_symtab_offset_(0),
    main_strtab_offset_(0), main_strtab_size_(0)
{
  this->setup_readers(image, image_size);
}

template<int size, bool big_endian>
Sized_incremental_binary<size, big_endian>::~Sized_incremental_binary()
{
  // The maps share the records of archives and scripts with their
  // members, and a damaged base can make one entry's record hide
  // another's: each record made is freed once.
  for (Incremental_library* lib : this->libraries_)
    delete lib;
  for (Script_info* info : this->scripts_)
    delete info;
}

// Where this returns decides the outcome. Returning before is_corrupt_ is set means the base has
// no incremental data, returning while it is set means the data is damaged, and only reaching the
// end sets has_incremental_info_.
template<int size, bool big_endian>
void
Sized_incremental_binary<size, big_endian>::setup_readers(
    const unsigned char* image, size_t image_size)
{
  typedef elfcpp::Elf_sizes<size> Sizes;
  elfcpp::Ehdr<size, big_endian> ehdr(image);
  if (ehdr.get_e_ehsize() != Sizes::ehdr_size)
    explain_no_incremental(_("bad e_ehsize (%d != %d)"),
			   ehdr.get_e_ehsize(), Sizes::ehdr_size);
  if (ehdr.get_e_shentsize() != Sizes::shdr_size)
    explain_no_incremental(_("bad e_shentsize (%d != %d)"),
			   ehdr.get_e_shentsize(), Sizes::shdr_size);

  const uint64_t shoff = ehdr.get_e_shoff();
  uint64_t shnum = ehdr.get_e_shnum();
  if (shoff == 0)
    return;
  if (!range_fits(shoff, Sizes::shdr_size, image_size))
    {
      this->is_corrupt_ = true;
      return;
    }
  // ELF puts the count in the sh_size of section 0 when it does not fit e_shnum. The range check
  // above has made sure that this first header can be read.
  if (shnum == 0)
    shnum = elfcpp::Shdr<size, big_endian>(image + shoff).get_sh_size();
  // A count read from section 0 may be as large as 2^64: compared
  // without multiplying.
  if (shnum > (image_size - shoff) / Sizes::shdr_size)
    {
      this->is_corrupt_ = true;
      return;
    }
  auto shdr = [&](uint64_t i) {
    return elfcpp::Shdr<size, big_endian>(image + shoff
					  + i * Sizes::shdr_size);
  };
  // Returns the first section of the type. Section 0 is never a real section, so 0 can mean that
  // none was found.
  auto find = [&](unsigned int type) -> uint64_t {
    for (uint64_t i = 1; i < shnum; ++i)
      if (shdr(i).get_sh_type() == type)
	return i;
    return 0;
  };

  const uint64_t inputs = find(elfcpp::SHT_GNU_INCREMENTAL_INPUTS);
  if (inputs == 0)
    return;
  const uint64_t symtab = find(elfcpp::SHT_GNU_INCREMENTAL_SYMTAB);
  const uint64_t relocs = find(elfcpp::SHT_GNU_INCREMENTAL_RELOCS);
  const uint64_t got_plt = find(elfcpp::SHT_GNU_INCREMENTAL_GOT_PLT);
  // The three companion sections must all link to the inputs section found above; otherwise they
  // do not belong together and the base counts as having no incremental data.
  if (symtab == 0 || relocs == 0 || got_plt == 0
      || shdr(symtab).get_sh_link() != inputs
      || shdr(relocs).get_sh_link() != inputs
      || shdr(got_plt).get_sh_link() != inputs)
    return;
  const uint64_t strtab = shdr(inputs).get_sh_link();
  if (strtab == 0 || strtab >= shnum
      || shdr(strtab).get_sh_type() != elfcpp::SHT_STRTAB)
    return;

  // From here on the base claims incremental data; anything out of
  // bounds makes it corrupt.
  this->is_corrupt_ = true;
  const uint64_t secs[] = { inputs, symtab, relocs, got_plt, strtab };
  for (uint64_t s : secs)
    if (!range_fits(shdr(s).get_sh_offset(), shdr(s).get_sh_size(),
		    image_size))
      return;
  const unsigned char* strtab_p = image + shdr(strtab).get_sh_offset();
  size_t strtab_size = shdr(strtab).get_sh_size();
  // Cutting the table after its last NUL makes any string that starts inside it also end inside
  // it. A table of "ab", NUL, "cd" shrinks from 5 bytes to 3.
  while (strtab_size > 0 && strtab_p[strtab_size - 1] != '\0')
    --strtab_size;

  // The base's own .symtab.
  const uint64_t main_symtab = find(elfcpp::SHT_SYMTAB);
  if (main_symtab == 0)
    return;
  const uint64_t main_strtab = shdr(main_symtab).get_sh_link();
  if (main_strtab == 0 || main_strtab >= shnum
      || !range_fits(shdr(main_symtab).get_sh_offset(),
		    shdr(main_symtab).get_sh_size(), image_size)
      || !range_fits(shdr(main_strtab).get_sh_offset(),
		    shdr(main_strtab).get_sh_size(), image_size))
    return;
  // These fields are what check_carry_over later uses to read symbols and section headers straight
  // from the image, so they are set only after the tables were found to fit.
  this->main_symtab_count_ = (shdr(main_symtab).get_sh_size()
			      / Sizes::sym_size);
  this->main_symtab_first_global_ = shdr(main_symtab).get_sh_info();
  this->shoff_ = shoff;
  this->shnum_ = shnum;
  this->main_symtab_offset_ = shdr(main_symtab).get_sh_offset();
  this->main_strtab_offset_ = shdr(main_strtab).get_sh_offset();
  this->main_strtab_size_ = shdr(main_strtab).get_sh_size();
  if (this->main_symtab_first_global_ > this->main_symtab_count_)
    return;

  const unsigned char* inputs_p = image + shdr(inputs).get_sh_offset();
  const size_t inputs_len = shdr(inputs).get_sh_size();
  const unsigned char* symtab_p = image + shdr(symtab).get_sh_offset();
  const size_t symtab_len = shdr(symtab).get_sh_size();
  const unsigned char* got_plt_p = image + shdr(got_plt).get_sh_offset();
  const size_t got_plt_len = shdr(got_plt).get_sh_size();
  if (!check_incremental_data<size, big_endian>(
	  inputs_p, inputs_len, symtab_len, shdr(relocs).get_sh_size(),
	  got_plt_p, got_plt_len, this->main_symtab_count_))
    return;

  // The chain heads name global-symbol entries; the words belong to the
  // .symtab globals.
  const unsigned int nwords = symtab_len / 4;
  if (nwords > this->main_symtab_count_)
    return;
  // The words cover the globals, with those the output made local
  // (written before sh_info) among them.
  this->main_symtab_first_global_ = this->main_symtab_count_ - nwords;
  // The reader stays local until the remaining checks pass. It can be walked already, because
  // check_incremental_data has bounded the counts and offsets it follows.
  Inputs_reader reader(inputs_p, inputs_len, strtab_p, strtab_size);
  {
    // The names of the globals in .symtab, up to the last NUL.
    uint64_t names_size = this->main_strtab_size_;
    const unsigned char* names = image + this->main_strtab_offset_;
    while (names_size > 0 && names[names_size - 1] != '\0')
      --names_size;
    // One flag for each byte of the inputs section, set where a global-symbol entry starts, so
    // that each chain head can be checked with a single lookup.
    std::vector<bool> is_gsym(inputs_len, false);
    for (unsigned int i = 0; i < reader.input_file_count(); ++i)
      {
	Entry_reader e = reader.input_file(i);
	// An update reads a changed input again by its name.
	if (e.filename() == NULL)
	  return;
	if (e.type() != INCREMENTAL_INPUT_OBJECT
	    && e.type() != INCREMENTAL_INPUT_ARCHIVE_MEMBER)
	  continue;
	for (unsigned int j = 0; j < e.get_global_symbol_count(); ++j)
	  {
	    is_gsym[e.get_symbol_offset(j)] = true;
	    // An unchanged input's global is found again by its name (empty
	    // for some, as a SPARC register's).
	    unsigned int symndx
	      = e.get_global_symbol_reader(j).output_symndx();
	    if (symndx == -1U)
	      continue;
	    elfcpp::Sym<size, big_endian> sym(image + this->main_symtab_offset_
					      + symndx * Sizes::sym_size);
	    if (sym.get_st_name() >= names_size)
	      return;
	  }
      }
    Incremental_symtab_reader<size, big_endian> st(symtab_p, symtab_len);
    for (unsigned int i = 0; i < nwords; ++i)
      {
	unsigned int head = st.get_list_head(i);
	// A zero head is an empty chain. Any other must be the start of a marked entry, and the size
	// is compared first to keep the lookup in bounds.
	if (head != 0 && (head >= inputs_len || !is_gsym[head]))
	  return;
      }
  }

  // Nothing below can fail the base any more, so the readers and maps are filled from here on.
  this->is_corrupt_ = false;
  this->inputs_reader_ = reader;
  this->symtab_reader_
    = Incremental_symtab_reader<size, big_endian>(symtab_p, symtab_len);
  this->relocs_reader_ = Incremental_relocs_reader<size, big_endian>(
      image + shdr(relocs).get_sh_offset(), shdr(relocs).get_sh_size());
  this->got_plt_reader_
    = Incremental_got_plt_reader<size, big_endian>(got_plt_p);

  const unsigned int count = reader.input_file_count();
  this->library_map_.assign(count, NULL);
  this->script_map_.assign(count, NULL);
  this->input_objects_.assign(count, NULL);
  this->symbol_map_.assign(nwords, NULL);
  // Each library record keeps a pointer into this vector. Without the reservation a later
  // push_back could move the elements and leave those pointers dangling.
  this->input_entry_readers_.reserve(count);
  for (unsigned int i = 0; i < count; ++i)
    {
      Entry_reader e = this->inputs_reader_.input_file(i);
      this->input_entry_readers_.push_back(Sized_input_reader(e));
      switch (e.type())
	{
	case INCREMENTAL_INPUT_ARCHIVE:
	  {
	    Incremental_library* lib = new Incremental_library(
		e.filename(), i, &this->input_entry_readers_.back());
	    this->libraries_.push_back(lib);
	    this->library_map_[i] = lib;
	    // Every member maps to its archive's record, so a lookup by a member's index finds the
	    // archive. Ownership stays with libraries_, which holds the record once.
	    for (unsigned int j = 0; j < e.get_member_count(); ++j)
	      this->library_map_[reader.input_file_index(
		  e.get_member_offset(j))] = lib;
	  }
	  break;
	case INCREMENTAL_INPUT_SCRIPT:
	  {
	    Script_info* info = new Script_info(e.filename() != NULL
						? e.filename() : "");
	    this->scripts_.push_back(info);
	    // The script's own index is kept because file_has_changed uses it to get from an object
	    // named by the script to the script's command-line argument.
	    info->set_input_file_index(i);
	    this->script_map_[i] = info;
	    for (unsigned int j = 0; j < e.get_object_count(); ++j)
	      this->script_map_[reader.input_file_index(
		  e.get_object_offset(j))] = info;
	  }
	  break;
	default:
	  break;
	}
    }
  this->has_incremental_info_ = true;
}

// Stores every file argument with a serial number at serial - 1.
static void
check_input_args(std::vector<const Input_argument*>* map,
		 Input_arguments::const_iterator begin,
		 Input_arguments::const_iterator end)
{
  // Groups and libs are only containers here: their contents are visited recursively, and all
  // levels share one map.
  for (auto p = begin; p != end; ++p)
    {
      if (p->is_group())
	check_input_args(map, p->group()->begin(), p->group()->end());
      else if (p->is_lib())
	check_input_args(map, p->lib()->begin(), p->lib()->end());
      else
	{
	  unsigned int serial = p->file().arg_serial();
	  // Serial numbers start at 1, so 0 means that the file has none and gets no slot.
	  if (serial == 0)
	    continue;
	  // The map must already have room for the highest serial number, and no two files may share
	  // one.
	  varn_assert(serial <= map->size() && (*map)[serial - 1] == NULL);
	  (*map)[serial - 1] = &*p;
	}
    }
}

// The tests run from the base itself to its inputs, and each refusal gives its reason. Only a
// changed script refuses the update here; other changed inputs do not.
template<int size, bool big_endian>
bool
Sized_incremental_binary<size, big_endian>::check_inputs(
    const Command_line& cmdline, Incremental_inputs* incremental_inputs)
{
  if (!this->has_incremental_info_)
    {
      explain_no_incremental(_("no incremental data from previous build"));
      return false;
    }
  if (this->inputs_reader_.version() != INCREMENTAL_LINK_VERSION)
    {
      explain_no_incremental(_("different version of incremental build "
			       "data"));
      return false;
    }
  const char* old_cmd = this->inputs_reader_.command_line();
  // A base without a recorded command line is treated like one whose command line differs, since
  // the two cannot be shown to be equal.
  if (old_cmd == NULL
      || incremental_inputs == NULL
      || incremental_inputs->command_line() != old_cmd)
    {
      if (is_debugging_enabled(DEBUG_INCREMENTAL))
	{
	  parameters->errors()->debug("old command line: %s",
		     old_cmd != NULL ? old_cmd : "");
	  parameters->errors()->debug("new command line: %s",
		     (incremental_inputs != NULL
		      ? incremental_inputs->command_line().c_str() : ""));
	}
      explain_no_incremental(_("command line changed"));
      return false;
    }

  // The slots are cleared first, as check_input_args expects them to be null. The map has to be
  // complete before the loop below, where file_has_changed asks for arguments by serial number.
  this->input_args_map_.assign(cmdline.number_of_input_files(), NULL);
  check_input_args(&this->input_args_map_, cmdline.begin(), cmdline.end());

  for (unsigned int i = 0; i < this->input_file_count(); ++i)
    {
      const Input_reader* r = this->get_input_reader(i);
      if (r->type() == INCREMENTAL_INPUT_SCRIPT && this->file_has_changed(i))
	{
	  explain_no_incremental(_("%s: script file changed"),
				 r->filename() != NULL ? r->filename() : "");
	  return false;
	}
    }

  // Nothing of the base is touched when the back end cannot update it.
  if (parameters->target_valid()
      && !parameters->target().supports_incremental_update())
    {
      explain_no_incremental(_("incremental update not supported for this "
			       "target"));
      return false;
    }
  if (!this->check_carry_over())
    incremental_base_cannot_carry_over();
  return true;
}

// An option given for the argument decides first; only when it leaves the question open are the
// modification times compared.
template<int size, bool big_endian>
bool
Sized_incremental_binary<size, big_endian>::file_has_changed(
    unsigned int n) const
{
  const Input_reader* input = this->get_input_reader(n);
  unsigned int k = n;
  // An input that came from a script takes its options from the script's argument, through index
  // k. The name and the recorded time are still those of input n.
  Script_info* script = this->get_script_info(n);
  if (script != NULL)
    k = script->input_file_index();
  unsigned int serial = this->get_input_reader(k)->arg_serial();
  const Input_argument* arg = this->get_input_argument(serial);
  if (arg != NULL)
    {
      Incremental_disposition d = arg->file().options()
				     .incremental_disposition();
      if (d == INCREMENTAL_STARTUP)
	d = parameters->options().incremental_startup_disposition();
      if (d == INCREMENTAL_CHANGED)
	return true;
      if (d == INCREMENTAL_UNCHANGED)
	return false;
    }

  const char* name = input->filename();
  Timespec now;
  // An input that has no name or whose time cannot be read counts as changed.
  if (name == NULL || !get_mtime(name, &now))
    return true;
  Timespec old = this->input_entry_readers_[n].get_mtime();
  // Only a strictly newer file counts as changed. With 100 s and 500 ns recorded, 100 s and 600 ns
  // is changed, while an equal or earlier time is not. Nanoseconds matter only when the seconds
  // are equal.
  return (old.seconds < now.seconds
	  || (old.seconds == now.seconds
	      && old.nanoseconds < now.nanoseconds));
}

// Hands back the object even when its data is corrupt, so the caller has to delete it in that
// case.
template<int size, bool big_endian>
static Incremental_binary*
make_sized(Output_file* output, const unsigned char* image,
	   size_t image_size, bool* corrupt)
{
  auto* b = new Sized_incremental_binary<size, big_endian>(output, image,
							   image_size);
  *corrupt = b->is_corrupt();
  return b;
}

Incremental_binary::Mapping::~Mapping()
{
  // A null map means that no mapping was handed over, as when the image is held in a vector.
  if (this->map != NULL)
    ::munmap(const_cast<unsigned char*>(this->map), this->size);
}

// The result keeps pointing into the image, which must therefore live as long as it does. On a
// null return the image still belongs to the caller.
Incremental_binary*
read_incremental_binary(Output_file* output, const unsigned char* image,
			size_t image_size)
{
  // 64 bytes is the length of the larger, 64-bit ELF header; a shorter file is examined only as
  // far as it goes.
  size_t want = image_size < 64 ? image_size : 64;
  if (!elfcpp::Elf_recognizer::is_elf_file(image, want))
    {
      explain_no_incremental(_("output is not an ELF file."));
      return NULL;
    }
  int size = 0;
  bool big_endian = false;
  std::string error;
  if (!elfcpp::Elf_recognizer::is_valid_header(image, want, &size,
					       &big_endian, &error))
    {
      explain_no_incremental("%s", error.c_str());
      return NULL;
    }
  // The header itself must be there.
  if (image_size < (size == 32 ? elfcpp::Elf_sizes<32>::ehdr_size
		    : elfcpp::Elf_sizes<64>::ehdr_size))
    {
      explain_no_incremental(_("corrupt incremental data"));
      return NULL;
    }

  // e_machine is at the same place in both classes.
  int machine = (big_endian
		 ? elfcpp::Swap<16, true>::readval(image + 18)
		 : elfcpp::Swap<16, false>::readval(image + 18));
  const int osabi = image[elfcpp::EI_OSABI];
  const int abiversion = image[elfcpp::EI_ABIVERSION];

  // Without an output file the target is neither looked up nor set, and the base is only parsed.
  if (output != NULL)
    {
      Target* target = select_target(NULL, 0, machine, size, big_endian,
				     osabi, abiversion);
      if (target == NULL)
	{
	  explain_no_incremental(_("unsupported ELF machine number %d"),
				 machine);
	  return NULL;
	}
      // When the link has no target yet, it takes that of the base.
      if (!parameters->target_valid())
	set_parameters_target(target);
      else if (target != &parameters->target())
	varn_error(_("%s: incompatible target"), output->filename());
      // The target may have turned incremental linking off.
      if (!parameters->incremental())
	return NULL;
    }

  Incremental_binary* result;
  bool corrupt;
  if (size == 32 && !big_endian)
    result = make_sized<32, false>(output, image, image_size, &corrupt);
  else if (size == 32)
    result = make_sized<32, true>(output, image, image_size, &corrupt);
  else if (!big_endian)
    result = make_sized<64, false>(output, image, image_size, &corrupt);
  else
    result = make_sized<64, true>(output, image, image_size, &corrupt);
  // The object never owned the image at this point, so deleting it leaves the bytes for the caller
  // to release.
  if (corrupt)
    {
      explain_no_incremental(_("corrupt incremental data"));
      delete result;
      return NULL;
    }
  return result;
}

Incremental_binary*
open_incremental_binary(Output_file* file)
{
  // The update rewrites and resizes the file: the base is read from a
  // copy. A private image of the file leaves the file itself unwritten
  // until the end, so a read-only mapping of the file is that copy.
  off_t filesize = file->filesize();
  const int fd = file->mapped_base_descriptor();
  // An empty file cannot be mapped. It takes the copying path below, as does a file without a
  // descriptor or one whose mapping fails.
  if (fd >= 0 && filesize > 0)
    {
      void* map = ::mmap(NULL, filesize, PROT_READ, MAP_PRIVATE, fd, 0);
      if (map != MAP_FAILED)
	{
	  const unsigned char* image = static_cast<const unsigned char*>(map);
	  Incremental_binary* result = read_incremental_binary(file, image,
							       filesize);
	  // The mapping is released here when no reader was made; otherwise it passes to the result,
	  // which unmaps it through Mapping.
	  if (result == NULL)
	    ::munmap(map, filesize);
	  else
	    result->own_mapping(image, filesize);
	  return result;
	}
    }
  // The view belongs to the output file, so its bytes are copied into a vector of their own, which
  // goes to the result or is deleted just as the mapping is.
  const unsigned char* view = file->get_input_view(0, filesize);
  auto* image = new std::vector<unsigned char>(view, view + filesize);
  Incremental_binary* result = read_incremental_binary(file, image->data(),
						       image->size());
  if (result == NULL)
    delete image;
  else
    result->own_image(image);
  return result;
}

#define VARN_INCREMENTAL_BASE_INSTANTIATE(SIZE, BIG)			\
  template class Sized_incremental_binary<SIZE, BIG>;			\
  template bool check_incremental_data<SIZE, BIG>(			\
      const unsigned char*, size_t, size_t, size_t,			\
      const unsigned char*, size_t, unsigned int);

// These four combinations match the choices in read_incremental_binary. The member bodies are
// defined in this source, so other sources rely on these instantiations when they link.
VARN_INCREMENTAL_BASE_INSTANTIATE(32, false)
VARN_INCREMENTAL_BASE_INSTANTIATE(32, true)
VARN_INCREMENTAL_BASE_INSTANTIATE(64, false)
VARN_INCREMENTAL_BASE_INSTANTIATE(64, true)

#undef VARN_INCREMENTAL_BASE_INSTANTIATE

} // End namespace varn.
