// pluginobj.h -- an input file claimed by a plugin: only the symbols the
// plugin reported for it.

#ifndef VARN_PLUGINOBJ_H
#define VARN_PLUGINOBJ_H

#include <string>
#include <unordered_map>
#include <vector>

#include "object.h"
#include "plugin-api.h"

namespace varn
{

class Pluginobj : public Object
{
 public:
  typedef std::vector<Symbol*> Symbols;

  Pluginobj(const std::string& name, Input_file* input_file, off_t offset,
	    off_t filesize);

  off_t
  filesize() const
  { return this->filesize_; }

  // Keeps the plugin's array; the plugin keeps it alive.
  void
  store_incoming_symbols(int nsyms, const struct ld_plugin_symbol* syms)
  {
    this->nsyms_ = nsyms;
    this->syms_ = syms;
  }

  bool
  has_incoming_symbols() const
  { return this->syms_ != NULL; }

  // Fills the resolution of the first NSYMS entries of SYMS.
  ld_plugin_status
  get_symbol_resolution_info(const Symbol_table* symtab, int nsyms,
			     struct ld_plugin_symbol* syms,
			     int version) const;

  // Whether this object keeps the members of COMDAT group KEY.
  bool
  include_comdat_group(const std::string& key, Layout* layout);

  // The kind of a reported symbol; newer plugins pack further bytes
  // next to it.
  static int
  symbol_kind(const struct ld_plugin_symbol& sym)
  { return sym.def & 0xff; }

 protected:
  Pluginobj*
  do_pluginobj()
  { return this; }

  int nsyms_;
  const struct ld_plugin_symbol* syms_;
  Symbols symbols_;

 private:
  off_t filesize_;
  std::unordered_map<std::string, bool> comdat_map_;
};

template<int size, bool big_endian>
class Sized_pluginobj : public Pluginobj
{
 public:
  Sized_pluginobj(const std::string& name, Input_file* input_file,
		  off_t offset, off_t filesize)
    : Pluginobj(name, input_file, offset, filesize)
  { }

 protected:
  void
  do_read_symbols(Read_symbols_data*)
  { varn_unreachable(); }

  void
  do_layout(Symbol_table*, Layout*, Read_symbols_data*)
  { varn_unreachable(); }

  void
  do_add_symbols(Symbol_table*, Read_symbols_data*, Layout*);

  int
  do_should_include_member(Symbol_table* symtab, Layout*,
			   Read_symbols_data*, std::string* why);

  void
  do_for_all_local_got_entries(Got_offset_list::Visitor*) const
  { varn_unreachable(); }

  const unsigned char*
  do_section_contents(unsigned int, section_size_type*, bool)
  { varn_unreachable(); }

  uint64_t
  do_section_size(unsigned int)
  { varn_unreachable(); }

  std::string
  do_section_name(unsigned int)
  { varn_unreachable(); }

  uint64_t
  do_section_flags(unsigned int)
  { varn_unreachable(); }

  uint64_t
  do_section_entsize(unsigned int)
  { varn_unreachable(); }

  uint64_t
  do_section_address(unsigned int)
  { varn_unreachable(); }

  unsigned int
  do_section_type(unsigned int)
  { varn_unreachable(); }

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

  // Plugin objects are not counted; their replacement files are.
  void
  do_get_global_symbol_counts(const Symbol_table*, size_t* defined,
			      size_t* used) const
  {
    *defined = 0;
    *used = 0;
  }

  const Symbols*
  do_get_global_symbols() const
  { varn_unreachable(); }
};

} // End namespace varn.

#endif // !defined(VARN_PLUGINOBJ_H)
