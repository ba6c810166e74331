// libFuzzer target: an incremental base file read and checked, then every
// entry, section, symbol, chain, relocation and GOT/PLT word of it read
// back through the readers, its segments looked up, and its dynamic
// relocations searched.
#include "incremental-reader.h"
#include "varn-fuzz-support.h"

#include <cstdint>

namespace
{
  // Reads a base file through the class that matches its ELF class and byte order, walks the
  // tables of its incremental information, then asks the questions a later link would ask of it.
  // The walk adds what it reads into a sum that ends up here; being volatile, this variable keeps
  // the compiler from dropping those reads as unused. The dynamic relocation search also runs
  // directly on the raw bytes, whether or not a reader was made for them.
  volatile uint64_t sink;

  template<int size, bool big_endian>
  void walk(varn::Sized_incremental_binary<size, big_endian> *b)
  {
    typedef varn::Incremental_inputs_reader<size, big_endian> R;
    const R &in = b->inputs_reader();
    uint64_t sum = in.version();
    if (in.command_line() != nullptr)
      sum += in.command_line()[0];
    for (unsigned i = 0; i < in.input_file_count(); ++i)
      {
        typename R::Incremental_input_entry_reader e = in.input_file(i);
        if (e.filename() != nullptr)
          sum += e.filename()[0];
        sum += e.arg_serial() + e.get_mtime().seconds;
        // The accessors used must suit the entry's type, so each case calls its own set, and a
        // type not listed adds nothing more.
        switch (e.type())
          {
          case varn::INCREMENTAL_INPUT_OBJECT:
          case varn::INCREMENTAL_INPUT_ARCHIVE_MEMBER:
            for (unsigned j = 0; j < e.get_input_section_count(); ++j)
              {
                auto s = e.get_input_section(j);
                sum += s.output_shndx + s.sh_offset + s.sh_size;
                if (s.name != nullptr)
                  sum += s.name[0];
              }
            for (unsigned j = 0; j < e.get_global_symbol_count(); ++j)
              {
                auto g = e.get_global_symbol_reader(j);
                sum += g.output_symndx() + g.shndx() + g.reloc_count();
                const auto &rr = b->relocs_reader();
                for (unsigned k = 0; k < g.reloc_count(); ++k)
                  {
                    // Relocations of one symbol lie side by side: from offset 48 with a record
                    // size of 16, the third one is at 48 + 2 * 16 = 80.
                    unsigned off = g.reloc_offset() + k * rr.reloc_size;
                    sum += rr.get_r_type(off) + rr.get_r_shndx(off)
                           + rr.get_r_offset(off) + rr.get_r_addend(off);
                  }
                // Offset 0 ends a chain. The loop has no other limit, so it relies on chains that
                // do not cycle.
                for (unsigned next = g.next_offset(); next != 0;)
                  next = in.global_symbol_reader_at_offset(next)
                             .next_offset();
              }
            for (unsigned j = 0; j < e.get_comdat_group_count(); ++j)
              if (e.get_comdat_group_signature(j) != nullptr)
                sum += e.get_comdat_group_signature(j)[0];
            sum += e.get_local_symbol_count() + e.get_dyn_reloc_count();
            break;
          case varn::INCREMENTAL_INPUT_ARCHIVE:
            // Members are stored as offsets of other input entries, so each is resolved through
            // the same inputs reader.
            for (unsigned j = 0; j < e.get_member_count(); ++j)
              sum += in.input_file_at_offset(e.get_member_offset(j))
                         .arg_serial();
            for (unsigned j = 0; j < e.get_unused_symbol_count(); ++j)
              if (e.get_unused_symbol(j) != nullptr)
                sum += e.get_unused_symbol(j)[0];
            break;
          case varn::INCREMENTAL_INPUT_SHARED_LIBRARY:
            if (e.get_soname() != nullptr)
              sum += e.get_soname()[0];
            for (unsigned j = 0; j < e.get_global_symbol_count(); ++j)
              {
                // Filled in by the call but not added to the sum.
                bool def, copy;
                sum += e.get_output_symbol_index(j, &def, &copy);
              }
            break;
          case varn::INCREMENTAL_INPUT_SCRIPT:
            for (unsigned j = 0; j < e.get_object_count(); ++j)
              sum += in.input_file_at_offset(e.get_object_offset(j)).type();
            break;
          }
      }
    const auto &st = b->symtab_reader();
    // Each output symbol heads a chain of the input symbols that refer to it; a head of 0 is an
    // empty chain and skips the inner loop.
    for (unsigned i = 0; i < st.symbol_count(); ++i)
      for (unsigned off = st.get_list_head(i); off != 0;)
        off = in.global_symbol_reader_at_offset(off).next_offset();
    const auto &gp = b->got_plt_reader();
    for (unsigned i = 0; i < gp.get_got_entry_count(); ++i)
      sum += gp.get_got_type(i) + gp.get_got_symndx(i)
             + gp.get_got_input_index(i);
    for (unsigned i = 0; i < gp.get_plt_entry_count(); ++i)
      sum += gp.get_plt_desc(i);
    sink = sum;
  }

  // Returns whether the binary has this class and byte order, not whether it had anything to walk:
  // a match without incremental information is still true, which stops the caller from trying
  // other instances.
  template<int size, bool big_endian>
  bool try_walk(varn::Incremental_binary *b, uint64_t address)
  {
    auto *s = dynamic_cast<varn::Sized_incremental_binary<size, big_endian> *>(b);
    if (s == nullptr)
      return false;
    if (s->has_incremental_info())
      {
        walk(s);
        sink = s->check_carry_over();
        bool execinstr = false;
        sink = sink + s->has_gnu_stack(&execinstr) + execinstr
               + s->has_tls_descriptors() + s->tls_segment_address();
        int64_t addend = 0;
        // The addend counts only when the search succeeds.
        if (s->find_dynamic_reloc(address, 8, &addend))
          sink = sink + addend;
      }
    return true;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  varn_fuzz::install("x.o");
  // The search of the base's dynamic relocations for a GOT word, at an
  // address taken from the input.
  uint64_t address = 0;
  // Takes the last 8 bytes as a little-endian number, or fewer if the input is shorter: an input
  // of 01 02 03 gives 0x030201.
  for (size_t i = 0; i < 8 && i < size; ++i)
    address = (address << 8) | data[size - 1 - i];
  varn::Incremental_binary *b = varn::read_incremental_binary(nullptr, data, size);
  if (b != nullptr)
    {
      // Stops at the first instance that matches; the last one needs no test, as nothing is left
      // to try after it.
      if (!try_walk<32, false>(b, address) && !try_walk<32, true>(b, address)
          && !try_walk<64, false>(b, address))
        try_walk<64, true>(b, address);
      delete b;
    }
  int64_t addend = 0;
  // The 32-bit search runs only when the 64-bit one finds nothing, and both use the address taken
  // from the input's end.
  if (varn::find_base_dynamic_reloc<64, false>(data, size, address, 8,
                                               &addend)
      || varn::find_base_dynamic_reloc<32, false>(data, size, address, 8,
                                                  &addend))
    sink = sink + addend;
  return 0;
}
