// libFuzzer target: the DWARF info reader over arbitrary .debug_info and
// .debug_abbrev sections (also read as .debug_ranges, .debug_str and
// .debug_pubnames), walking every DIE and asking every accessor; then
// the .gdb_index builder over the same sections.
#include "dwarf_reader.h"
#include "gdb-index.h"
#include "dwarf-fuzz-support.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
  // Turns one input into an object with debug sections and drives three readers over it in turn:
  // this class over the DIE trees, then the public names table, then the index builder. Parsing
  // calls back a visit method with a unit's root, and both visit methods hand it to walk(), which
  // recurses. The values read are dropped, since only the reading matters, and fixed limits on
  // depth, siblings, name sets and names bound the work done here.
  class Walker : public varn::Dwarf_info_reader
  {
  public:
    using Dwarf_info_reader::Dwarf_info_reader;

  protected:
    void visit_compilation_unit(off_t, off_t, varn::Dwarf_die *root) override
    {
      this->walk(root, 0);
    }

    void visit_type_unit(off_t, off_t, uint64_t,
                         varn::Dwarf_die *root) override
    {
      this->walk(root, 0);
    }

  private:
    void walk(varn::Dwarf_die *die, int depth)
    {
      unsigned shndx;
      die->name();
      die->linkage_name();
      die->is_declaration();
      die->specification();
      die->string_attribute(elfcpp::DW_AT_producer);
      die->uint_attribute(elfcpp::DW_AT_language);
      die->address_attribute(elfcpp::DW_AT_low_pc, &shndx);
      // A result of -1 means there is no range list to read. Otherwise the list is the caller's to
      // delete.
      off_t ranges = die->ref_attribute(elfcpp::DW_AT_ranges, &shndx);
      if (ranges != -1)
        delete this->read_range_list(shndx, ranges);
      // Tested after the attributes are read, so a DIE at depth 65 is still read but its children
      // are not.
      if (depth > 64)
        return;
      off_t off = die->child_offset();
      int n = 0;
      while (off != 0 && n++ < 4096)
        {
          varn::Dwarf_die child(this, off, die);
          if (child.tag() == 0)
            break;
          this->walk(&child, depth + 1);
          // Offsets must rise from sibling to sibling: at offset 40, a next offset of 40, 12 or 0
          // ends the loop, so a backward reference cannot repeat DIEs.
          off_t next = child.sibling_offset();
          if (next <= off)
            break;
          off = next;
        }
    }
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  varn_fuzz::install("fuzz.o");
  if (size < 3)
    return 0;
  bool type_units = (data[0] & 1) != 0;
  size_t abbrev_size = data[1] | (data[2] << 8);
  data += 3;
  size -= 3;
  // A 10-byte input has 7 bytes left here: a stored size of 4 leaves 3 for the info section, and 9
  // is cut to 7, leaving none.
  if (abbrev_size > size)
    abbrev_size = size;
  std::string abbrev = varn_fuzz::hex(data, abbrev_size);
  std::string info = varn_fuzz::hex(data + abbrev_size, size - abbrev_size);
  const char *info_name = type_units ? ".debug_types" : ".debug_info";
  std::string description =
      std::string("section ") + info_name + " progbits hex=" + info + "\n"
      "section .debug_abbrev progbits hex=" + abbrev + "\n"
      "section .debug_str progbits hex=" + abbrev + "\n"
      "section .debug_ranges progbits hex=" + info + "\n"
      "section .debug_pubnames progbits hex=" + info + "\n";
  // Declared before the readers that use its object, so it is destroyed after them.
  varn_fuzz::Built_object built(description);
  if (built.object == nullptr)
    return 0;
  Walker walker(type_units, built.object, nullptr, 0, 1, 0, 0);
  walker.parse();
  varn::Dwarf_pubnames_table names(&walker, false);
  if (names.read_section(built.object, nullptr, 0))
    {
      off_t offset = 0;
      int sets = 0;
      while (sets++ < 256 && names.read_header(offset))
        {
          int n = 0;
          while (n++ < 4096 && names.next_name() != nullptr)
            ;
          // Without a positive size the offset would not advance to another set.
          if (names.subsection_size() <= 0)
            break;
          offset += names.subsection_size();
        }
    }

  varn::Gdb_index index(nullptr);
  index.scan_debug_info_section(type_units, built.object, nullptr, 0, 1, 0,
                                0);
  // Fixes the size after the scan, before the buffer is allocated from it.
  index.set_final_data_size();
  std::vector<unsigned char> out(index.data_size());
  index.write_to_buffer(out.data());
  return 0;
}
