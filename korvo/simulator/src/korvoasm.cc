// korvoasm: assembles Korvo assembly source into a raw image, big-endian
// words from address 0.

#include "assembler.h"
#include "options.h"
#include "output-file.h"

#include <cerrno>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace korvo;

int main(int argc, char **argv)
{
  if (argc != 3)
  {
    std::cerr << "Usage: korvoasm <input> <output>\n";
    return 1;
  }

  korvo_common::ignore_file_size_signal();
  std::istream *in = nullptr;
  std::ostream *out = nullptr;
  unsigned errors = 0;
  try
  {
    in = get_stream(argv[1], std::cin);
    std::string source;
    errno = 0;
    bool whole = read_input(*in, source);
    if (read_failed(*in))
      throw std::runtime_error(read_failure_message(argv[1], errno));
    if (!whole)
      throw std::runtime_error(input_too_large_message);
    out = get_stream(argv[2], std::cout);
    std::istringstream lines(source);
    errors = assemble_source(lines, *out, std::cout, std::cerr);
  }
  catch (std::exception &e)
  {
    std::cerr << e.what() << "\n";
    free_stream(in);
    discard_stream(argv[2], out);
    return -1;
  }

  free_stream(in);
  if (!close_stream(out))
  {
    std::cerr << "Failed to write output\n";
    return -1;
  }
  // The status keeps only eight bits: never let a multiple of 256 errors
  // look like success.
  return errors > 255 ? 255 : int(errors);
}
