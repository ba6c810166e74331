// korvodis: list the bundles of a Korvo program.
#include "decoder.h"
#include "instruction.h"
#include "loader.h"
#include "options.h"
#include "output-file.h"
#include "symbol.h"

#include <boost/format.hpp>

#include <cerrno>
#include <iostream>
#include <memory>

using namespace korvo;

namespace
{
  // Turns each decoded bundle into one line of the listing and counts the calls that brought no
  // bundle. The count outlives the decoding, so main can print it in the closing summary.
  class instruction_printer_t : public decoder_callback_t
  {
    uword_t num_errors;
    std::ostream &out;

  public:
    explicit instruction_printer_t(std::ostream &out)
      : num_errors(0), out(out) {}

    uword_t get_errors() const { return num_errors; }

    int process_bundle(uword_t address, instruction_data_t *data,
                       unsigned slots, symbol_map_t &symbols) override
    {
      // Zero slots means there is nothing to print: the call is counted as an error and answered
      // with 1, and the listing gets no line for this address.
      if (slots == 0)
      {
        num_errors++;
        return 1;
      }

      // The address is padded to eight hex digits, so 0x1000 is listed as 0x00001000.
      out << boost::format("  0x%1$08x:  ") % address;
      for (unsigned i = 0; i < slots; i++)
      {
        if (i)
          out << " || ";
        // A slot may have no instruction; the null pointer must not be followed, and the slot is
        // listed as a bubble.
        if (data[i].I)
          data[i].I->print(out, data[i], symbols);
        else
          out << "bubble";
      }
      out << ";\n";
      return 0;
    }
  };
}

int main(int argc, char **argv)
{
  if (argc != 3)
  {
    std::cerr << "Usage: korvodis <input> <output>\n";
    return 1;
  }

  korvo_common::ignore_file_size_signal();
  std::istream *in = nullptr;
  std::ostream *out = nullptr;
  try
  {
    in = get_stream(argv[1], std::cin);
  }
  catch (std::ios_base::failure &e)
  {
    std::cerr << e.what() << "\n";
    return -1;
  }

  // The loader stops the program on a file it refuses: open the output only
  // once the input is loaded, so that no empty listing is left behind.
  errno = 0;
  std::unique_ptr<loader_t> loader(create_loader(*in));
  if (read_failed(*in))
  {
    std::cerr << read_failure_message(argv[1], errno) << "\n";
    free_stream(in);
    return -1;
  }
  try
  {
    out = get_stream(argv[2], std::cout);
  }
  catch (std::ios_base::failure &e)
  {
    std::cerr << e.what() << "\n";
    free_stream(in);
    return -1;
  }

  symbol_map_t symbols;
  section_list_t sections;
  loader->load_symbols(symbols, sections);

  decoder_t decoder;
  instruction_printer_t printer(*out);

  int status = 0;
  udword_t words = 0;
  for (const section_info_t &section : sections)
  {
    int r = decoder.decode(*loader, section, symbols, printer);
    if (r)
      status = r;
    // Section sizes are in bytes and words have four, so a section of 4096 bytes adds 1024.
    words += section.size / 4;
  }

  // The loader was created from this stream, so it goes first.
  loader.reset();
  free_stream(in);
  // The printer still refers to this stream: after the close only its error count may be used.
  // Closing before the summary lets a failed write end the program without reporting success.
  if (!close_stream(out))
  {
    std::cerr << "Failed to write output\n";
    return -1;
  }

  std::cerr << boost::format("Disassembled: %1% words\nErrors : %2%\n")
               % words % printer.get_errors();
  return status;
}
