// libFuzzer target: mergeable constant and string sections of arbitrary
// contents taken over by the linker's merge data, every input offset
// looked up, and the LEB128 decoders run over the same bytes.
//
// Byte 0 chooses the kind (bits 0-1: constants, 8-, 16- or 32-bit
// strings), the alignment (bits 2-4, a power of two up to 16) and the
// constants' entry size (bits 5-7); byte 1 splits the rest into two
// sections.
#include "elf-builder.h"
#include "fileread.h"
#include "int_encoding.h"
#include "merge.h"
#include "object.h"
#include "parameters.h"
#include "varn-fuzz-support.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

  // Splits the input into up to two mergeable sections, wraps them in an ELF object built in
  // memory, and has one merge object of the chosen kind take them in, lay them out and write them
  // to a buffer. It then asks where each input offset went and traps if an answer lies past the
  // buffer. The LEB128 decoders run first, on the raw input.
  varn::Output_merge_base *new_merge_data(unsigned kind, uint64_t entsize,
                                          uint64_t align)
  {
    switch (kind)
      {
      case 0:
        return new varn::Output_merge_data(entsize, align);
      case 1:
        return new varn::Output_merge_string<char>(align);
      case 2:
        return new varn::Output_merge_string<uint16_t>(align);
      default:
        return new varn::Output_merge_string<uint32_t>(align);
      }
  }

  void decode_leb128(const uint8_t *data, size_t size)
  {
    // The decoders read at most 11 bytes of a buffer the caller bounds.
    std::vector<unsigned char> padded(data, data + size);
    // Decoding starts at each byte in turn, so the start at size - 1 can read up to index size +
    // 9. A zero byte has no continuation bit, so the padding also ends a number cut off by the end
    // of the input.
    padded.resize(size + 11, 0);
    for (size_t i = 0; i < size; ++i)
      {
        size_t len = 0;
        varn::read_unsigned_LEB_128(padded.data() + i, &len);
        varn::read_signed_LEB_128(padded.data() + i, &len);
      }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  varn_fuzz::install("x.o");
  if (size < 2 || size > 4096)
    return 0;
  decode_leb128(data, size);

  static const uint64_t entsizes[] = {0, 1, 2, 4, 8, 16, 3, 12};
  unsigned kind = data[0] & 3;
  // The remainder is taken before the shift, so field values 5 to 7 start over: 6 gives 1 << 1, an
  // alignment of 2.
  uint64_t align = uint64_t(1) << ((data[0] >> 2) & 7) % 5;
  // Strings ignore the top three bits, since their entry size has to match the character type
  // new_merge_data picks: 1, 2 or 4 bytes for kinds 1, 2 and 3.
  uint64_t entsize = kind == 0 ? entsizes[data[0] >> 5]
                               : (kind == 3 ? 4 : kind);
  // The split is at most size - 2, so the second length can't wrap. With size 10 and data[1] 12 it
  // is 12 % 9 = 3, giving lengths 3 and 5.
  size_t split = data[1] % (size - 1);
  const uint8_t *contents = data + 2;
  size_t lengths[2] = {split, size - 2 - split};
  std::string description;
  for (int i = 0; i < 2; ++i)
    {
      if (lengths[i] == 0)
        continue;
      description += "section .m" + std::to_string(i)
                     + (kind == 0 ? " progbits flags=aM" : " progbits flags=aMS")
                     + " entsize=" + std::to_string(entsize)
                     + " align=" + std::to_string(align)
                     + " hex=" + varn_fuzz::hex(contents + (i == 0 ? 0 : split),
                                     lengths[i])
                     + "\n";
    }
  if (description.empty())
    return 0;
  std::vector<uint8_t> elf = korvo_test::build_elf_object(description);

  varn_fuzz::clear_target();
  varn_fuzz::Fuzz_task task;
  varn::Input_file input("fuzz.o");
  input.file().open(&task, "fuzz.o", elf.data(), elf.size());
  std::unique_ptr<varn::Object> obj(varn::make_elf_object(
      "fuzz.o", &input, 0, elf.data(), 64, nullptr));
  if (obj != nullptr)
    {
      varn::Read_symbols_data sd;
      obj->read_symbols(&sd);
      varn::Relobj *relobj = static_cast<varn::Relobj *>(obj.get());
      std::unique_ptr<varn::Output_merge_base> merge(
          new_merge_data(kind, entsize, align));
      std::vector<unsigned> taken;
      for (unsigned shndx = 1; shndx < obj->shnum(); ++shndx)
        if (obj->section_name(shndx).compare(0, 2, ".m") == 0
            && merge->add_input_section(relobj, shndx))
          taken.push_back(shndx);
      if (!taken.empty())
        {
          // The size has to be final before the buffer is sized from it and filled.
          merge->finalize_data_size();
          std::vector<unsigned char> out(merge->data_size());
          merge->write_to_buffer(out.data());
          for (unsigned shndx : taken)
            for (varn::section_offset_type off = 0;
                 off <= static_cast<varn::section_offset_type>(
                            obj->section_size(shndx)) + 1;
                 ++off)
              {
                varn::section_offset_type result = -1;
                // The offsets tried run one beyond the section's end, 0 to 5 for 4 bytes. A result
                // equal to the output size passes: with 8 bytes of output, 8 is accepted and 9
                // traps.
                if (merge->output_offset(relobj, shndx, off, &result)
                    && result > static_cast<varn::section_offset_type>(
                                    out.size()))
                  __builtin_trap();
              }
        }
    }
  obj.reset();
  input.file().unlock(&task);
  return 0;
}
