// korvocheck: report bundles that break the delay-slot and slot rules.
#include "decoder.h"
#include "instruction.h"
#include "loader.h"
#include "options.h"
#include "symbol.h"

#include <boost/program_options.hpp>

#include <cerrno>
#include <iostream>
#include <memory>
#include <sstream>

using namespace korvo;
namespace po = boost::program_options;

namespace
{
  // Judges each bundle by the branch or call that came before it, keeping a countdown of delay
  // slots in the object between calls. main hands the same instance to the decoder for every
  // section, so the bundles have to arrive in program order for the countdown to mean anything.
  class instruction_checker_t : public decoder_callback_t
  {
    // Delay slots still ahead plus one, set by the latest control-flow instruction. With 2 delay
    // slots it starts at 3, the next two bundles see 2 and 1, and the one after them resets it to
    // 0.
    int delayslot = 0;
    bool is_branch_delayslot = false;
    bool is_call_delayslot = false;

    /// One line on the error stream, written at once.
    static void report(uword_t address, const char *message)
    {
      // A separate stream keeps std::hex from sticking to std::cerr.
      std::ostringstream line;
      line << " 0x" << std::hex << address << ": " << message << "\n";
      std::cerr << line.str();
    }

  public:
    int process_bundle(uword_t address, instruction_data_t *data,
                       unsigned slots, symbol_map_t &) override
    {
      if (slots == 0)
        return 1;

      // The countdown moves before the bundle is examined: a value of 1 here means the previous
      // bundle was the last delay slot, so this one starts outside.
      if (delayslot <= 1)
      {
        delayslot = 0;
        is_branch_delayslot = is_call_delayslot = false;
      }
      else
        delayslot--;

      int result = 0;
      const instruction_t *first = data[0].I;
      if (first && first->is_flow_control())
      {
        // This has to look at the state left by the earlier branch, before the lines below replace
        // it with that of the current instruction.
        if (is_branch_delayslot && delayslot >= 1)
        {
          report(address, "Control flow instruction inside branch delay "
                          "slot.");
          result = 1;
        }
        is_branch_delayslot = true;
        is_call_delayslot = first->is_call();
        // The extra one makes up for the decrement on entry to the next bundle. An instruction
        // without delay slots gives 1, which the next bundle clears at once.
        delayslot = first->get_delay_slots(data[0]) + 1;
      }

      if (slots == 2)
      {
        const instruction_t *second = data[1].I;
        if (!second)
        {
          if (is_call_delayslot)
            report(address, "Long load found in call delay slot.");
          return result;
        }
        if (second->is_flow_control())
          report(address, "Control flow instruction in second slot.");
        if (is_call_delayslot)
          report(address, "Instruction in second slot in call delay slot.");
      }
      return result;
    }
  };
}

int main(int argc, char **argv)
{
  po::options_description desc("Allowed options");
  desc.add_options()
    ("help,h", "produce help message")
    ("binary,b", po::value<std::string>()->default_value("-"),
     "binary or elf-executable file (stdin: -)");
  po::positional_options_description pos;
  pos.add("binary", 1);

  po::variables_map vm;
  try
  {
    po::store(po::command_line_parser(argc, argv).options(desc)
                  .positional(pos).run(), vm);
    po::notify(vm);
  }
  catch (po::error &e)
  {
    std::cerr << desc << "\n" << e.what() << "\n\n";
    return 1;
  }

  if (vm.count("help"))
  {
    std::cout << desc << "\n";
    return 1;
  }

  std::istream *in = nullptr;
  try
  {
    in = get_stream(vm["binary"].as<std::string>(), std::cin);
  }
  catch (std::ios_base::failure &e)
  {
    std::cerr << e.what() << "\n";
    return -1;
  }

  errno = 0;
  std::unique_ptr<loader_t> loader(create_loader(*in));
  if (read_failed(*in))
  {
    std::cerr << read_failure_message(vm["binary"].as<std::string>(), errno)
              << "\n";
    free_stream(in);
    return -1;
  }
  symbol_map_t symbols;
  section_list_t sections;
  loader->load_symbols(symbols, sections);
  free_stream(in);

  decoder_t decoder;
  instruction_checker_t checker;
  int status = 0;
  // A later section that returns 0 does not erase an earlier nonzero result; the last nonzero one
  // becomes the exit status.
  for (const section_info_t &section : sections)
  {
    int r = decoder.decode(*loader, section, symbols, checker);
    if (r)
      status = r;
  }
  return status;
}
