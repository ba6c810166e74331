// The simulator's fuzz targets: program images through a loader into the
// memory of a machine over ideal components, the way korvosim loads them.
#include "core-test-util.h"
#include "exception.h"
#include "loader.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "sim-loader-fuzz.h"

void fuzz_load(const uint8_t *data, size_t size, bool elf)
{
  static korvo_test::machine_t machine;
  std::istringstream is(std::string((const char *)data, size));
  try
  {
    std::unique_ptr<korvo::loader_t> loader;
    if (!elf)
      loader.reset(new korvo::bin_loader_t(is, 0x100000));  // the memory
    else if (korvo::is_elf(is))
      loader.reset(new korvo::elf_loader_t(is));
    else
      return;
    korvo::symbol_map_t symbols;
    korvo::section_list_t sections;
    loader->load_symbols(symbols, sections);
    for (const korvo::section_info_t &s : sections)
      for (korvo::uword_t off = 0; off < s.size && off < 0x10000; off += 4)
        (void)loader->read_word(s.offset + off);
    if (!symbols.find(loader->get_program_entry()).empty())
      (void)symbols.find("main");
    loader->load_to_memory(*machine.Sim, machine.Memory);
  }
  catch (const korvo::load_error &)
  {
  }
  catch (const korvo::image_too_large &)
  {
  }
  catch (const korvo::simulation_exception_t &)
  {
  }
}
