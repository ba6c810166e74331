// The instruction table and the bundle decoder.
#ifndef KORVO_DECODER_H
#define KORVO_DECODER_H

#include "basic-types.h"
#include "binary-formats.h"
#include "instruction.h"

#include <utility>
#include <vector>

namespace korvo
{
  class loader_t;
  class section_info_t;
  class symbol_map_t;

  /// Receives every bundle of a section decode.
  class decoder_callback_t
  {
  public:
    virtual ~decoder_callback_t() {}

    /// slots: words of the bundle (1 or 2), 0 for an unknown bundle.
    /// A non-zero result is an error of the caller.
    virtual int process_bundle(uword_t address, instruction_data_t *data,
                               unsigned slots, symbol_map_t &symbols) = 0;
  };

  class decoder_t
  {
  public:
    typedef std::vector<std::pair<instruction_t *, const binary_format_t *> >
        instructions_t;

  private:
    /// The table, in ID order; built once per process.
    static instructions_t Instructions;
    static int NOP_ID;

    static void initialize_instructions();

  public:
    decoder_t();

    static unsigned get_num_instructions() { return Instructions.size(); }
    static unsigned get_noop_id() { return NOP_ID; }
    static instruction_t &get_instruction(int ID)
    {
      return *Instructions[ID].first;
    }
    static const binary_format_t &get_format(int ID)
    {
      return *Instructions[ID].second;
    }

    /// A "subi" into r0.
    static bool is_NOP(const instruction_data_t *data);

    /// Decode one word for a slot: 0 unknown, 1 one word, 2 long immediate.
    static unsigned decode(word_t iw, word_t longimm, unsigned slot,
                           instruction_data_t &result);

    /// Decode a bundle from two words in memory order (big-endian):
    /// the number of words it takes, 0 if unknown.
    static unsigned decode(const word_t *iw, instruction_data_t *result);

    /// Decode every bundle of a code section; the last non-zero callback
    /// result, or 0.
    static int decode(loader_t &loader, const section_info_t &section,
                      symbol_map_t &symbols, decoder_callback_t &cb);
  };
}

#endif // KORVO_DECODER_H
