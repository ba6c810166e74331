// The eighteen Korvo instruction-word formats: decode and encode.
#ifndef KORVO_BINARY_FORMATS_H
#define KORVO_BINARY_FORMATS_H

#include "basic-types.h"
#include "instruction.h"

#include <string>

namespace korvo
{
  /// One word format bound to one instruction-table entry.
  class binary_format_t
  {
  public:
    const instruction_t &Instruction;
    const word_t Bit_mask;
    const word_t Opcode;
    /// Bit 0: allowed in slot 0; bit 1: allowed in slot 1.
    const unsigned Slots;
    bool Is_long;

    binary_format_t(const instruction_t &instruction, word_t mask,
                    word_t opcode, unsigned slots, bool is_long = false)
      : Instruction(instruction), Bit_mask(mask), Opcode(opcode),
        Slots(slots), Is_long(is_long) {}

    virtual ~binary_format_t() {}

    /// Decode the operands of a word; longimm is the following word.
    virtual instruction_data_t decode_operands(word_t iw,
                                               word_t longimm) const = 0;

    /// Encode a record: the word in the low half, or, for a long
    /// immediate, the word in the high half and the immediate in the low.
    virtual udword_t encode(const std::string &mnemonic,
                            const instruction_data_t &ops) const = 0;

    bool matches(word_t iw, unsigned slot) const
    {
      return (iw & Bit_mask) == Opcode && ((Slots >> (slot & 1)) & 1) != 0;
    }

    bool is_long() const { return Is_long; }

  protected:
    static PRR_e guard(word_t iw) { return (PRR_e)(((uword_t)iw >> 27) & 0xf); }
    static uword_t field(word_t iw, unsigned lo, unsigned width)
    {
      return ((uword_t)iw >> lo) & ((1u << width) - 1);
    }
    uword_t base_word(const instruction_data_t &ops) const
    {
      return (uword_t)Opcode | ((uword_t)ops.Pred << 27);
    }
  };

#define KORVO_FORMAT(NAME, ...)                                              \
  class NAME : public binary_format_t                                        \
  {                                                                          \
  public:                                                                    \
    NAME(const instruction_t &instruction, __VA_ARGS__);                     \
    instruction_data_t decode_operands(word_t iw,                            \
                                       word_t longimm) const override;       \
    udword_t encode(const std::string &mnemonic,                             \
                    const instruction_data_t &ops) const override;           \
  };

  KORVO_FORMAT(alui_format_t, unsigned func)
  KORVO_FORMAT(alul_format_t, unsigned func)
  KORVO_FORMAT(alur_format_t, unsigned func)
  KORVO_FORMAT(alum_format_t, unsigned func)
  KORVO_FORMAT(aluc_format_t, unsigned func)
  KORVO_FORMAT(aluci_format_t, unsigned func)
  KORVO_FORMAT(alup_format_t, unsigned func)
  KORVO_FORMAT(alub_format_t, unsigned ignored)
  KORVO_FORMAT(spct_format_t, unsigned ignored)
  KORVO_FORMAT(spcf_format_t, unsigned ignored)
  KORVO_FORMAT(ldt_format_t, unsigned type, bool stack)
  KORVO_FORMAT(stt_format_t, unsigned type, bool stack)
  KORVO_FORMAT(stci_format_t, unsigned op)
  KORVO_FORMAT(stcr_format_t, unsigned op)
  KORVO_FORMAT(cfli_format_t, unsigned op, unsigned delayed)
  KORVO_FORMAT(cflri_format_t, unsigned op, unsigned delayed)
  KORVO_FORMAT(cflrs_format_t, unsigned op, unsigned delayed)
  KORVO_FORMAT(cflrt_format_t, unsigned op, unsigned delayed)
#undef KORVO_FORMAT
}

#endif // KORVO_BINARY_FORMATS_H
