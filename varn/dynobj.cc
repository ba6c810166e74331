// dynobj.cc -- reading shared-object inputs.

#include "varn.h"

#include <cstring>

#include "dynobj.h"
#include "elfcpp.h"
#include "elfcpp_file.h"
#include "fileread.h"
#include "options.h"
#include "parameters.h"
#include "symtab.h"

namespace varn
{

namespace
{

// The length of the string at OFF in a table of SIZE bytes, or -1 when
// it is not terminated inside the table.
long
bounded_strlen(const unsigned char* table, uint64_t size, uint64_t off)
{
  // Also keeps size - off from wrapping, and rejects every offset into an empty table.
  if (off >= size)
    return -1;
  const void* nul = memchr(table + off, '\0', size - off);
  if (nul == NULL)
    return -1;
  return static_cast<const unsigned char*>(nul) - (table + off);
}

} // End anonymous namespace.

// Starts the soname from the name the file was found under; if read_dynamic meets a DT_SONAME
// entry, it passes that string to set_soname_string. Whether needed libraries are absent from the
// link stays UNKNOWN_NEEDED_UNSET until Input_objects::check_dynamic_dependencies runs.
Dynobj::Dynobj(const std::string& name, Input_file* input_file, off_t offset)
  : Object(name, input_file, true, offset), soname_(), needed_(),
    unknown_needed_(UNKNOWN_NEEDED_UNSET)
{
  // Without an input file there is no found name to ask for, so the object's own name serves.
  if (input_file == NULL)
    {
      this->soname_ = name;
      return;
    }
  this->soname_ = input_file->found_name();
  if (offset != 0)
    {
      // An archive member is named "archive(member)"; the member name
      // may itself hold parentheses, the archive's path too.
      std::string::size_type open = name.rfind('(');
      std::string::size_type close = name.rfind(')');
      if (open != std::string::npos
	  && close != std::string::npos
	  && close > open)
	this->soname_ = name.substr(open + 1, close - open - 1);
    }
}

// dynsym_shndx_ stays -1U, meaning no symbol table, until find_dynsym_sections sets it.
template<int size, bool big_endian>
Sized_dynobj<size, big_endian>::Sized_dynobj(
    const std::string& name, Input_file* input_file, off_t offset,
    const elfcpp::Ehdr<size, big_endian>& ehdr)
  : Dynobj(name, input_file, offset), elf_file_(this, ehdr),
    dynsym_shndx_(-1U), symbols_(), defined_count_(0)
{
}

// Has to run before the symbols are read, because the section count bounds the walks over the
// section headers.
template<int size, bool big_endian>
void
Sized_dynobj<size, big_endian>::setup()
{
  this->set_shnum(this->elf_file_.shnum());
}

// Called by find_dynsym_sections once it knows both the extended-index section and the symbol
// table it links to. That section holds the section indexes that do not fit a symbol's 16-bit
// field.
template<int size, bool big_endian>
void
Sized_dynobj<size, big_endian>::make_xindex(unsigned int xindex_shndx,
					    const unsigned char* pshdrs)
{
  // A second extended-index section for the same table is ignored.
  if (this->xindex() != NULL)
    return;
  // Owned by the object before it is read.
  Xindex* xindex = new Xindex(this->elf_file_.large_shndx_offset());
  this->set_xindex(xindex);
  xindex->read_symtab_xindex<size, big_endian>(this, xindex_shndx, pshdrs);
}

// Walks the headers once, leaving the symbol table's index in dynsym_shndx_ and the other four in
// the caller's variables. A variable that is still -1U afterwards means the file has no such
// section.
template<int size, bool big_endian>
void
Sized_dynobj<size, big_endian>::find_dynsym_sections(
    const unsigned char* pshdrs, unsigned int* pversym_shndx,
    unsigned int* pverdef_shndx, unsigned int* pverneed_shndx,
    unsigned int* pdynamic_shndx)
{
  *pversym_shndx = -1U;
  *pverdef_shndx = -1U;
  *pverneed_shndx = -1U;
  *pdynamic_shndx = -1U;

  unsigned int symtab_shndx = -1U;
  // 0 can stand for "none seen", because section 0 is the null section.
  unsigned int xindex_shndx = 0;
  unsigned int xindex_link = 0;
  const unsigned int shnum = this->shnum();
  const unsigned char* p = pshdrs;
  for (unsigned int i = 0; i < shnum; ++i, p += shdr_size)
    {
      elfcpp::Shdr<size, big_endian> shdr(p);
      unsigned int* pi;
      switch (shdr.get_sh_type())
	{
	case elfcpp::SHT_DYNSYM:
	  this->dynsym_shndx_ = i;
	  // The index section may come before or after its symbol table, so the match is tried in both
	  // cases of the switch.
	  if (xindex_shndx > 0 && xindex_link == i)
	    this->make_xindex(xindex_shndx, pshdrs);
	  pi = NULL;
	  break;
	case elfcpp::SHT_SYMTAB:
	  symtab_shndx = i;
	  pi = NULL;
	  break;
	case elfcpp::SHT_GNU_versym:
	  pi = pversym_shndx;
	  break;
	case elfcpp::SHT_GNU_verdef:
	  pi = pverdef_shndx;
	  break;
	case elfcpp::SHT_GNU_verneed:
	  pi = pverneed_shndx;
	  break;
	case elfcpp::SHT_DYNAMIC:
	  pi = pdynamic_shndx;
	  break;
	case elfcpp::SHT_SYMTAB_SHNDX:
	  xindex_shndx = i;
	  xindex_link = this->adjust_shndx(shdr.get_sh_link());
	  // If the symbol table comes later, dynsym_shndx_ is still -1U here and the SHT_DYNSYM case
	  // makes the match.
	  if (xindex_link == this->dynsym_shndx_)
	    this->make_xindex(xindex_shndx, pshdrs);
	  pi = NULL;
	  break;
	default:
	  pi = NULL;
	  break;
	}

      if (pi == NULL)
	continue;
      // A duplicate is reported, but the walk goes on and the later section replaces the earlier
      // one.
      if (*pi != -1U)
	this->error(_("unexpected duplicate type %u section: %u, %u"),
		    static_cast<unsigned int>(shdr.get_sh_type()), *pi, i);
      *pi = i;
    }

  // A library may carry only an ordinary symbol table.
  if (this->dynsym_shndx_ == -1U && symtab_shndx != -1U)
    {
      this->dynsym_shndx_ = symtab_shndx;
      // The loop matches index sections against the dynamic table only, so one that belongs to the
      // ordinary table is picked up here.
      if (xindex_shndx > 0 && xindex_link == symtab_shndx)
	this->make_xindex(xindex_shndx, pshdrs);
    }
}

// Loads one version section that find_dynsym_sections may have found. An absent section gives a
// NULL view with zero size and info, so do_read_symbols can call this without testing first. The
// view is a lasting one, which do_add_symbols deletes after use.
template<int size, bool big_endian>
void
Sized_dynobj<size, big_endian>::read_dynsym_section(
    const unsigned char* pshdrs, unsigned int shndx, elfcpp::SHT type,
    unsigned int link, File_view** view, section_size_type* view_size,
    unsigned int* view_info)
{
  if (shndx == -1U)
    {
      *view = NULL;
      *view_size = 0;
      *view_info = 0;
      return;
    }

  elfcpp::Shdr<size, big_endian> shdr(pshdrs + shndx * shdr_size);
  varn_assert(shdr.get_sh_type() == static_cast<unsigned int>(type));

  unsigned int shdr_link = this->adjust_shndx(shdr.get_sh_link());
  // A wrong link is reported, yet the section is still loaded.
  if (shdr_link != link)
    this->error(_("unexpected link in section %u header: %u != %u"),
		shndx, shdr_link, link);

  *view = this->get_lasting_view(shdr.get_sh_offset(), shdr.get_sh_size(),
				 true, false);
  *view_size = static_cast<section_size_type>(shdr.get_sh_size());
  *view_info = shdr.get_sh_info();
}

// Takes the soname and the needed libraries from the dynamic section. The strings come from the
// table that this section links to; the caller's table is used when it is the same one, and
// otherwise the linked table is mapped here.
template<int size, bool big_endian>
void
Sized_dynobj<size, big_endian>::read_dynamic(const unsigned char* pshdrs,
					     unsigned int dynamic_shndx,
					     unsigned int strtab_shndx,
					     const unsigned char* strtabu,
					     off_t strtab_size)
{
  typedef typename elfcpp::Elf_types<size>::Elf_Swxword Elf_Swxword;

  elfcpp::Shdr<size, big_endian> dynamicshdr(pshdrs
					     + dynamic_shndx * shdr_size);
  varn_assert(dynamicshdr.get_sh_type() == elfcpp::SHT_DYNAMIC);

  const off_t dynamic_size = dynamicshdr.get_sh_size();
  const unsigned char* pdynamic = this->get_view(dynamicshdr.get_sh_offset(),
						 dynamic_size, true, false);

  const unsigned int link = this->adjust_shndx(dynamicshdr.get_sh_link());
  // Also the path for a file without a symbol table, where the caller passes -1U and no names.
  if (link != strtab_shndx)
    {
      // Checked first, because link is about to index the section headers.
      if (link >= this->shnum())
	{
	  this->error(_("DYNAMIC section %u link out of range: %u"),
		      dynamic_shndx, link);
	  return;
	}

      elfcpp::Shdr<size, big_endian> strtabshdr(pshdrs + link * shdr_size);
      if (strtabshdr.get_sh_type() != elfcpp::SHT_STRTAB)
	{
	  this->error(_("DYNAMIC section %u link %u is not a strtab"),
		      dynamic_shndx, link);
	  return;
	}

      strtab_size = strtabshdr.get_sh_size();
      strtabu = this->get_view(strtabshdr.get_sh_offset(), strtab_size, false,
			       false);
    }

  // Entries that do not fit whole in the section are not read.
  const unsigned char* p = pdynamic;
  // Rounds down to whole entries: 40 bytes of 16-byte entries gives 2 entries, or 32 bytes.
  const unsigned char* const pend = pdynamic + (dynamic_size / dyn_size
						* dyn_size);
  for (; p < pend; p += dyn_size)
    {
      elfcpp::Dyn<size, big_endian> dyn(p);
      Elf_Swxword tag = dyn.get_d_tag();
      // The normal way out. What follows DT_NULL is not read, and a loop that runs to its end
      // reaches the error below.
      if (tag == elfcpp::DT_NULL)
	return;
      if (tag != elfcpp::DT_NEEDED && tag != elfcpp::DT_SONAME)
	continue;

      uint64_t val = dyn.get_d_val();
      bool is_soname = tag == elfcpp::DT_SONAME;
      // The offset is compared as an unsigned 64-bit value, so a huge one cannot pass as negative.
      if (val >= static_cast<uint64_t>(strtab_size))
	{
	  this->error(is_soname
		      ? _("DT_SONAME value out of range: %lld >= %lld")
		      : _("DT_NEEDED value out of range: %lld >= %lld"),
		      static_cast<long long>(val),
		      static_cast<long long>(strtab_size));
	  continue;
	}
      // The names are passed on as C strings, so each must end inside the table. An entry that
      // fails is skipped and the rest are still read.
      long len = bounded_strlen(strtabu, strtab_size, val);
      if (len < 0)
	{
	  this->error(_("%s string at %llu is not terminated in its table"),
		      is_soname ? "DT_SONAME" : "DT_NEEDED",
		      static_cast<unsigned long long>(val));
	  continue;
	}
      const char* strtab = reinterpret_cast<const char*>(strtabu);
      if (is_soname)
	this->set_soname_string(strtab + val);
      else
	this->add_needed(strtab + val);
    }

  this->error(_("missing DT_NULL in dynamic segment"));
}

// Fills SD in stages: the section headers, the symbol table and its names, the version sections,
// then the dynamic entries. do_layout later uses the header and section-name views, and
// do_add_symbols the others. The order matters, since each stage needs section indexes or names
// found by the one before.
template<int size, bool big_endian>
void
Sized_dynobj<size, big_endian>::do_read_symbols(Read_symbols_data* sd)
{
  this->read_section_data(&this->elf_file_, sd);

  const unsigned char* const pshdrs = sd->section_headers->data();

  unsigned int versym_shndx;
  unsigned int verdef_shndx;
  unsigned int verneed_shndx;
  unsigned int dynamic_shndx;
  this->find_dynsym_sections(pshdrs, &versym_shndx, &verdef_shndx,
			     &verneed_shndx, &dynamic_shndx);

  unsigned int strtab_shndx = -1U;

  // Cleared first so that the early returns below leave these fields defined; do_add_symbols tests
  // several of them for NULL.
  sd->symbols = NULL;
  sd->symbols_size = 0;
  sd->external_symbols_offset = 0;
  sd->symbol_names = NULL;
  sd->symbol_names_size = 0;
  sd->versym = NULL;
  sd->versym_size = 0;
  sd->verdef = NULL;
  sd->verdef_size = 0;
  sd->verdef_info = 0;
  sd->verneed = NULL;
  sd->verneed_size = 0;
  sd->verneed_info = 0;

  const unsigned char* namesu = NULL;
  section_size_type names_size = 0;

  if (this->dynsym_shndx_ != -1U)
    {
      const unsigned char* dynsymshdr = pshdrs
					+ this->dynsym_shndx_ * shdr_size;
      elfcpp::Shdr<size, big_endian> shdr(dynsymshdr);

      sd->symbols = this->get_lasting_view(shdr.get_sh_offset(),
					   shdr.get_sh_size(), true, false);
      sd->symbols_size = static_cast<section_size_type>(shdr.get_sh_size());

      strtab_shndx = this->adjust_shndx(shdr.get_sh_link());
      // The link indexes the headers, so it is bounded first. Returning here leaves symbols set
      // and symbol_names NULL, a state in which do_add_symbols adds nothing.
      if (strtab_shndx >= this->shnum())
	{
	  this->error(_("invalid dynamic symbol table name index: %u"),
		      strtab_shndx);
	  return;
	}
      elfcpp::Shdr<size, big_endian> strtabshdr(pshdrs
						+ strtab_shndx * shdr_size);
      if (strtabshdr.get_sh_type() != elfcpp::SHT_STRTAB)
	{
	  this->error(_("dynamic symbol table name section has wrong "
			"type: %u"),
		      static_cast<unsigned int>(strtabshdr.get_sh_type()));
	  return;
	}

      sd->symbol_names = this->get_lasting_view(strtabshdr.get_sh_offset(),
						strtabshdr.get_sh_size(),
						false, false);
      sd->symbol_names_size =
	static_cast<section_size_type>(strtabshdr.get_sh_size());
      namesu = sd->symbol_names->data();
      // Taken before the size is cut below, so read_dynamic sees the whole table and checks each
      // string itself.
      names_size = sd->symbol_names_size;

      // Every name read later must end inside the table: names that
      // start after its last NUL are out of range.
      if (sd->symbol_names_size > 0
	  && namesu[sd->symbol_names_size - 1] != '\0')
	{
	  this->error(_("dynamic symbol name table is not NUL-terminated"));
	  const void* last = NULL;
	  // Looks backwards for the last NUL and cuts the size just after it. For the four bytes a,
	  // NUL, b, c the size becomes 2, so offset 2 is out of range. Without any NUL it becomes 0
	  // and no offset is valid.
	  for (section_size_type i = sd->symbol_names_size; i > 0; --i)
	    if (namesu[i - 1] == '\0')
	      {
		last = namesu + i - 1;
		break;
	      }
	  sd->symbol_names_size = (last == NULL
				   ? 0
				   : (static_cast<const unsigned char*>(last)
				      - namesu + 1));
	}

      // The versym section runs parallel to the symbols and so must link to the symbol table; the
      // next two hold names and must link to the string table.
      this->read_dynsym_section(pshdrs, versym_shndx, elfcpp::SHT_GNU_versym,
				this->dynsym_shndx_, &sd->versym,
				&sd->versym_size, &sd->verdef_info);
      // The versym section's sh_info is not kept.
      sd->verdef_info = 0;
      // For this section and the next, sh_info is the number of records, which bounds the walks in
      // make_verdef_map and make_verneed_map.
      this->read_dynsym_section(pshdrs, verdef_shndx, elfcpp::SHT_GNU_verdef,
				strtab_shndx, &sd->verdef, &sd->verdef_size,
				&sd->verdef_info);
      this->read_dynsym_section(pshdrs, verneed_shndx,
				elfcpp::SHT_GNU_verneed, strtab_shndx,
				&sd->verneed, &sd->verneed_size,
				&sd->verneed_info);
    }

  // Outside the block above, so the soname and needed libraries are read even when there is no
  // symbol table.
  if (dynamic_shndx != -1U)
    this->read_dynamic(pshdrs, dynamic_shndx, strtab_shndx, namesu,
		       names_size);
}

// Lays out no section: the names are only shown to the handlers for warning and split-stack
// sections. After the walk the header and section-name views are deleted, so code that needs them
// has to run earlier.
template<int size, bool big_endian>
void
Sized_dynobj<size, big_endian>::do_layout(Symbol_table* symtab, Layout*,
					  Read_symbols_data* sd)
{
  const unsigned int shnum = this->shnum();
  if (shnum == 0)
    return;

  const unsigned char* pshdrs = sd->section_headers->data();
  const unsigned char* pnamesu = (sd->section_names == NULL
				  ? NULL
				  : sd->section_names->data());
  const char* pnames = reinterpret_cast<const char*>(pnamesu);

  // Starts at 1, past the null section.
  const unsigned char* p = pshdrs + shdr_size;
  for (unsigned int i = 1; i < shnum; ++i, p += shdr_size)
    {
      elfcpp::Shdr<size, big_endian> shdr(p);
      unsigned int sh_name = shdr.get_sh_name();
      // An offset outside the table ends the walk, but the views below are still deleted.
      if (sh_name >= sd->section_names_size)
	{
	  this->error(_("bad section name offset for section %u: %lu"),
		      i, static_cast<unsigned long>(sh_name));
	  break;
	}
      // Only this name is unusable, so the walk goes on with the next section.
      if (bounded_strlen(pnamesu, sd->section_names_size, sh_name) < 0)
	continue;
      const char* name = pnames + sh_name;
      this->handle_gnu_warning_section(name, i, symtab);
      this->handle_split_stack_section(name);
    }

  delete sd->section_headers;
  sd->section_headers = NULL;
  delete sd->section_names;
  sd->section_names = NULL;
}

// Files NAME under version index NDX, growing the map as needed. Index 4 in a map of 2 entries
// makes it 5 long, with 2 and 3 left NULL, meaning no name. If the index already has a name, that
// is reported and the later one wins.
template<int size, bool big_endian>
void
Sized_dynobj<size, big_endian>::set_version_map(Version_map* version_map,
						unsigned int ndx,
						const char* name) const
{
  if (ndx >= version_map->size())
    version_map->resize(ndx + 1);
  if ((*version_map)[ndx] != NULL)
    this->error(_("duplicate definition for version %u"), ndx);
  (*version_map)[ndx] = name;
}

// Enters the versions that the library itself defines. Only the first auxiliary record of a
// definition is read, as it holds the version's own name; later ones name its parents. A field
// that fails a check ends the walk, and names entered before it stay in the map.
template<int size, bool big_endian>
void
Sized_dynobj<size, big_endian>::make_verdef_map(Read_symbols_data* sd,
						Version_map* version_map) const
{
  if (sd->verdef == NULL || sd->verdef_info == 0)
    return;

  const unsigned char* pverdef = sd->verdef->data();
  const section_size_type verdef_size = sd->verdef_size;
  const unsigned char* names = sd->symbol_names->data();
  const section_size_type names_size = sd->symbol_names_size;

  // Held in 64 bits so that adding 32-bit fields from the file cannot wrap around and slip past
  // the range checks.
  uint64_t off = 0;
  for (unsigned int i = 0; i < sd->verdef_info; ++i)
    {
      if (off + elfcpp::verdef_size > verdef_size)
	{
	  this->error(_("verdef record %u does not fit in its section"), i);
	  return;
	}
      elfcpp::Verdef<size, big_endian> verdef(pverdef + off);

      if (verdef.get_vd_version() != elfcpp::VER_DEF_CURRENT)
	{
	  this->error(_("unexpected verdef version %u"),
		      verdef.get_vd_version());
	  return;
	}

      const unsigned int vd_cnt = verdef.get_vd_cnt();
      // The version's name is in an auxiliary record, so there must be at least one.
      if (vd_cnt < 1)
	{
	  this->error(_("verdef vd_cnt field too small: %u"), vd_cnt);
	  return;
	}

      const unsigned int vd_aux = verdef.get_vd_aux();
      if (off + vd_aux + elfcpp::verdaux_size > verdef_size)
	{
	  this->error(_("verdef vd_aux field out of range: %u"), vd_aux);
	  return;
	}

      elfcpp::Verdaux<size, big_endian> verdaux(pverdef + off + vd_aux);
      const unsigned int vda_name = verdaux.get_vda_name();
      // names_size was cut to the last NUL by do_read_symbols, so a string that starts below it
      // also ends inside the table.
      if (vda_name >= names_size)
	{
	  this->error(_("verdaux vda_name field out of range: %u"), vda_name);
	  return;
	}

      this->set_version_map(version_map, verdef.get_vd_ndx(),
			    reinterpret_cast<const char*>(names) + vda_name);

      // Offsets only grow: a zero link before the last record would
      // read the same record again for the whole count.
      const unsigned int vd_next = verdef.get_vd_next();
      if (off + vd_next >= verdef_size
	  || (vd_next == 0 && i + 1 < sd->verdef_info))
	{
	  this->error(_("verdef vd_next field out of range: %u"), vd_next);
	  return;
	}
      // vd_next counts from the current record, not from the start of the section.
      off += vd_next;
    }
}

// Enters the versions needed from other libraries in the same map, since definitions and needs
// share one range of version indexes. The walk has two levels: a Verneed record stands for one
// library and leads to a list of Vernaux records, one for each version.
template<int size, bool big_endian>
void
Sized_dynobj<size, big_endian>::make_verneed_map(Read_symbols_data* sd,
						 Version_map* version_map) const
{
  if (sd->verneed == NULL)
    return;

  const unsigned char* pverneed = sd->verneed->data();
  const section_size_type verneed_size = sd->verneed_size;
  const unsigned char* names = sd->symbol_names->data();
  const section_size_type names_size = sd->symbol_names_size;

  uint64_t off = 0;
  for (unsigned int i = 0; i < sd->verneed_info; ++i)
    {
      if (off + elfcpp::verneed_size > verneed_size)
	{
	  this->error(_("verneed record %u does not fit in its section"), i);
	  return;
	}
      elfcpp::Verneed<size, big_endian> verneed(pverneed + off);

      if (verneed.get_vn_version() != elfcpp::VER_NEED_CURRENT)
	{
	  this->error(_("unexpected verneed version %u"),
		      verneed.get_vn_version());
	  return;
	}

      const unsigned int vn_aux = verneed.get_vn_aux();
      // Only the start of the list is checked here; the loop checks that each record fits, and a
      // vn_cnt of 0 reads none.
      if (off + vn_aux >= verneed_size)
	{
	  this->error(_("verneed vn_aux field out of range: %u"), vn_aux);
	  return;
	}

      const unsigned int vn_cnt = verneed.get_vn_cnt();
      // Kept apart from off, because vn_next counts from the Verneed record and not from its last
      // Vernaux.
      uint64_t aoff = off + vn_aux;
      for (unsigned int j = 0; j < vn_cnt; ++j)
	{
	  if (aoff + elfcpp::vernaux_size > verneed_size)
	    {
	      this->error(_("vernaux record %u of verneed record %u does not "
			    "fit in its section"), j, i);
	      return;
	    }
	  elfcpp::Vernaux<size, big_endian> vernaux(pverneed + aoff);

	  const unsigned int vna_name = vernaux.get_vna_name();
	  if (vna_name >= names_size)
	    {
	      this->error(_("vernaux vna_name field out of range: %u"),
			  vna_name);
	      return;
	    }

	  // vna_other is the version index by which versym entries refer to this name.
	  this->set_version_map(version_map, vernaux.get_vna_other(),
				reinterpret_cast<const char*>(names)
				+ vna_name);

	  const unsigned int vna_next = vernaux.get_vna_next();
	  // A zero link is accepted on the last record only. With a vn_cnt of 2, a zero in record 0
	  // would read that record twice.
	  if (aoff + vna_next >= verneed_size
	      || (vna_next == 0 && j + 1 < vn_cnt))
	    {
	      this->error(_("verneed vna_next field out of range: %u"),
			  vna_next);
	      return;
	    }
	  aoff += vna_next;
	}

      const unsigned int vn_next = verneed.get_vn_next();
      // The same rule for the outer list: the next record must start inside the section, and only
      // the last may have a zero link.
      if (off + vn_next >= verneed_size
	  || (vn_next == 0 && i + 1 < sd->verneed_info))
	{
	  this->error(_("verneed vn_next field out of range: %u"), vn_next);
	  return;
	}
      off += vn_next;
    }
}

// Builds the table from version index to name that do_add_symbols gives to the symbol table. It
// stays empty when the file has neither kind of version section.
template<int size, bool big_endian>
void
Sized_dynobj<size, big_endian>::make_version_map(
    Read_symbols_data* sd, Version_map* version_map) const
{
  if (sd->verdef == NULL && sd->verneed == NULL)
    return;

  // Entry counts come from the file: reserve no more than the sections
  // can describe.
  uint64_t want = (static_cast<uint64_t>(sd->verdef_info)
		   + 10 * static_cast<uint64_t>(sd->verneed_info));
  // With 3 definitions and 2 needs, want is 23. Sections of 84 and 96 bytes, with 20-byte Verdef
  // and 16-byte Vernaux records, give 4 + 6 + 1 = 11, so 11 is reserved. This is only a starting
  // capacity, as set_version_map grows the map when an index lies beyond it.
  uint64_t most = (sd->verdef_size / elfcpp::verdef_size
		   + sd->verneed_size / elfcpp::vernaux_size + 1);
  version_map->reserve(want < most ? want : most);

  this->make_verdef_map(sd, version_map);
  this->make_verneed_map(sd, version_map);
}

// Hands the symbols loaded by do_read_symbols to the symbol table together with their version
// names, then deletes the views.
template<int size, bool big_endian>
void
Sized_dynobj<size, big_endian>::do_add_symbols(Symbol_table* symtab,
					       Read_symbols_data* sd,
					       Layout*)
{
  // No symbol table was found, so the views that are loaded only along with one must be NULL too.
  if (sd->symbols == NULL)
    {
      varn_assert(sd->symbol_names == NULL);
      varn_assert(sd->versym == NULL && sd->verdef == NULL
		  && sd->verneed == NULL);
      return;
    }

  varn_assert(sd->external_symbols_offset == 0);

  // Without a name table (reported when read) no symbol is added.
  if (sd->symbol_names != NULL)
    {
      // A remainder means the table does not hold whole symbols; nothing is added, rather than
      // rounding the count down.
      if (sd->symbols_size % sym_size != 0)
	{
	  this->error(_("size of dynamic symbols is not multiple of "
			"symbol size"));
	  return;
	}

      // Its names point into the symbol_names view, so the map is confined to this block, which
      // ends before that view is deleted.
      Version_map version_map;
      this->make_version_map(sd, &version_map);

      const size_t symcount = sd->symbols_size / sym_size;
      // The symbol pointers are kept only for symbol counts, cross references or incremental
      // links. In other links symbols_ stays NULL and do_get_global_symbol_counts reports none
      // used.
      if (parameters->options().user_set_print_symbol_counts()
	  || parameters->options().cref()
	  || parameters->incremental())
	this->symbols_.reset(new Symbols(symcount, NULL));

      const char* sym_names =
	reinterpret_cast<const char*>(sd->symbol_names->data());
      symtab->add_from_dynobj<size, big_endian>(
	  this, sd->symbols->data(), symcount, sym_names,
	  sd->symbol_names_size,
	  sd->versym == NULL ? NULL : sd->versym->data(),
	  sd->versym_size, &version_map, this->symbols_.get(),
	  &this->defined_count_);
    }

  // Also reached without a name table, when the other views are NULL and deleting them does
  // nothing.
  delete sd->symbols;
  sd->symbols = NULL;
  delete sd->symbol_names;
  sd->symbol_names = NULL;
  delete sd->versym;
  sd->versym = NULL;
  delete sd->verdef;
  sd->verdef = NULL;
  delete sd->verneed;
  sd->verneed = NULL;

  this->input_file()->file().clear_view_cache_marks();
}

// Counts as used the defined symbols that still belong to this library and have a dynsym index.
// Slots can be NULL, and a symbol may by now belong to another object, so each is checked again.
template<int size, bool big_endian>
void
Sized_dynobj<size, big_endian>::do_get_global_symbol_counts(
    const Symbol_table*, size_t* defined, size_t* used) const
{
  *defined = this->defined_count_;
  size_t count = 0;
  if (this->symbols_ != NULL)
    for (const Symbol* sym : *this->symbols_)
      if (sym != NULL
	  && sym->source() == Symbol::FROM_OBJECT
	  && sym->object() == this
	  && sym->is_defined()
	  && sym->has_dynsym_index())
	++count;
  *used = count;
}

template<int size, bool big_endian>
const unsigned char*
Sized_dynobj<size, big_endian>::do_section_contents(unsigned int shndx,
						    section_size_type* plen,
						    bool cache)
{
  // Gives callers a pointer they can hold for an empty section, without asking for a view of zero
  // bytes.
  static const unsigned char empty[1] = { '\0' };
  Location loc(this->elf_file_.section_contents(shndx));
  *plen = static_cast<section_size_type>(loc.data_size);
  if (*plen == 0)
    return empty;
  return this->get_view(loc.file_offset, *plen, true, cache);
}

// Builds the extended-index table on request, for the table in dynsym_shndx_, so
// find_dynsym_sections must have found one before. The caller takes ownership of the result.
template<int size, bool big_endian>
Xindex*
Sized_dynobj<size, big_endian>::do_initialize_xindex()
{
  varn_assert(this->dynsym_shndx_ != -1U);
  std::unique_ptr<Xindex> xindex(
      new Xindex(this->elf_file_.large_shndx_offset()));
  xindex->initialize_symtab_xindex<size, big_endian>(this,
						      this->dynsym_shndx_);
  return xindex.release();
}

// Each library learns whether it needs a library the link lacks.

void
Input_objects::check_dynamic_dependencies() const
{
  // Spans the whole loop: at most one error is issued, while the flag is still set on each
  // library.
  bool issued_copy_dt_needed_error = false;
  for (Dynobj* dynobj : this->dynobj_list_)
    {
      // Holds the first needed name that matches no soname in the link; one is enough for both the
      // flag and the message.
      const char* missing = NULL;
      for (const std::string& name : dynobj->needed())
	if (this->sonames_.find(name) == this->sonames_.end())
	  {
	    missing = name.c_str();
	    break;
	  }
      // Set in both cases, so that UNKNOWN_NEEDED_UNSET is replaced even when nothing is absent.
      dynobj->set_has_unknown_needed_entries(missing != NULL);
      if (missing != NULL
	  && !issued_copy_dt_needed_error
	  && (parameters->options().copy_dt_needed_entries()
	      || parameters->options().add_needed()))
	{
	  // If both options are on, the message names --copy-dt-needed-entries.
	  const char* optname =
	    (parameters->options().copy_dt_needed_entries()
	     ? "--copy-dt-needed-entries"
	     : "--add-needed");
	  varn_error(_("%s is not supported but is required for %s in %s"),
		     optname, missing, dynobj->name().c_str());
	  issued_copy_dt_needed_error = true;
	}
    }
}

// The member templates are defined in a .cc file, so the four combinations of size and byte order
// are instantiated here for other files to link against.
template class Sized_dynobj<32, false>;
template class Sized_dynobj<32, true>;
template class Sized_dynobj<64, false>;
template class Sized_dynobj<64, true>;

} // End namespace varn.
