// backends.cc -- selectors of the back ends that are not built yet.

// Each selector creates a placeholder target that describes the back
// end's class, byte order and machine; it can name and select a back end
// but links nothing. A back end's own source replaces its part here.

#include "backends.h"
#include "target.h"
#include "target-select.h"

namespace varn
{

namespace
{

template<int size, bool big_endian>
class Target_placeholder : public Sized_target<size, big_endian>
{
 public:
  typedef Sized_target<size, big_endian> Base;
  typedef typename Base::Address Address;
  typedef typename Base::Offset Offset;

  Target_placeholder(const Target::Target_info* info)
    : Base(info)
  { }

  // Nothing to record until the back end exists.
  void
  gc_process_relocs(Symbol_table*, Layout*,
		    Sized_relobj_file<size, big_endian>*, unsigned int,
		    unsigned int, const unsigned char*, size_t,
		    Output_section*, bool, size_t, const unsigned char*)
  { }

  void
  scan_relocs(Symbol_table*, Layout*, Sized_relobj_file<size, big_endian>*,
	      unsigned int, unsigned int, const unsigned char*, size_t,
	      Output_section*, bool, size_t, const unsigned char*)
  { }

  void
  relocate_section(const Relocate_info<size, big_endian>*, unsigned int,
		   const unsigned char*, size_t, Output_section*, bool,
		   unsigned char*, Address, section_size_type,
		   const Reloc_symbol_changes*)
  { varn_unreachable(); }

  void
  scan_relocatable_relocs(Symbol_table*, Layout*,
			  Sized_relobj_file<size, big_endian>*, unsigned int,
			  unsigned int, const unsigned char*, size_t,
			  Output_section*, bool, size_t,
			  const unsigned char*, Relocatable_relocs*)
  { varn_unreachable(); }

  void
  relocate_relocs(const Relocate_info<size, big_endian>*, unsigned int,
		  const unsigned char*, size_t, Output_section*, Offset,
		  const Relocatable_relocs*, unsigned char*, Address,
		  section_size_type, unsigned char*, section_size_type)
  { varn_unreachable(); }
};

// A selector whose names are its base fields; MACHINES, when given, are
// the machine numbers it accepts (ending in 0), for a selector of machine
// 0.

template<int size, bool big_endian, typename Base = Target_selector>
class Selector_placeholder : public Base
{
 public:
  Selector_placeholder(int machine, const char* bfd_name,
		       const char* emulation, const Target::Target_info* info,
		       const int* machines = NULL)
    : Base(machine, size, big_endian, bfd_name, emulation),
      info_(info), machines_(machines)
  { }

 protected:
  Target*
  do_instantiate_target()
  { return new Target_placeholder<size, big_endian>(this->info_); }

  Target*
  do_recognize(Input_file*, off_t, int machine, int, int)
  {
    if (this->machines_ != NULL)
      {
	const int* p = this->machines_;
	while (*p != 0 && *p != machine)
	  ++p;
	if (*p == 0)
	  return NULL;
      }
    return this->instantiate_target();
  }

 private:
  const Target::Target_info* info_;
  const int* machines_;
};

// Placeholder descriptions: class, byte order and machine are the back
// end's; the rest are neutral values until the back end exists.
#define PLACEHOLDER_INFO(NAME, SIZE, BIG, MACHINE)			\
  const Target::Target_info NAME =					\
  {									\
    SIZE, BIG, elfcpp::MACHINE, false, false, false, false, false, '\0',\
    NULL, 0, 0x1000, 0x1000, false, 0, 0, 0, 0, 0, NULL, NULL, "_start"	\
  }

PLACEHOLDER_INFO(ppc32b_info, 32, true, EM_PPC);
PLACEHOLDER_INFO(ppc32l_info, 32, false, EM_PPC);
PLACEHOLDER_INFO(ppc64b_info, 64, true, EM_PPC64);
PLACEHOLDER_INFO(ppc64l_info, 64, false, EM_PPC64);
PLACEHOLDER_INFO(tilegx64l_info, 64, false, EM_TILEGX);
PLACEHOLDER_INFO(tilegx32l_info, 32, false, EM_TILEGX);
PLACEHOLDER_INFO(tilegx64b_info, 64, true, EM_TILEGX);
PLACEHOLDER_INFO(tilegx32b_info, 32, true, EM_TILEGX);

#undef PLACEHOLDER_INFO


} // End anonymous namespace.

// Selectors are created once and live until exit.

void
register_target_powerpc()
{
  new Selector_placeholder<32, true>(elfcpp::EM_PPC, "elf32-powerpc",
				     "elf32ppc", &ppc32b_info);
  new Selector_placeholder<32, false>(elfcpp::EM_PPC, "elf32-powerpcle",
				      "elf32lppc", &ppc32l_info);
  new Selector_placeholder<64, true>(elfcpp::EM_PPC64, "elf64-powerpc",
				     "elf64ppc", &ppc64b_info);
  new Selector_placeholder<64, false>(elfcpp::EM_PPC64, "elf64-powerpcle",
				      "elf64lppc", &ppc64l_info);
}

void
register_target_tilegx()
{
  new Selector_placeholder<64, false>(elfcpp::EM_TILEGX, "elf64-tilegx-le",
				      "elf64tilegx", &tilegx64l_info);
  new Selector_placeholder<32, false>(elfcpp::EM_TILEGX, "elf32-tilegx-le",
				      "elf32tilegx", &tilegx32l_info);
  new Selector_placeholder<64, true>(elfcpp::EM_TILEGX, "elf64-tilegx-be",
				     "elf64tilegx_be", &tilegx64b_info);
  new Selector_placeholder<32, true>(elfcpp::EM_TILEGX, "elf32-tilegx-be",
				     "elf32tilegx_be", &tilegx32b_info);
}

} // End namespace varn.
