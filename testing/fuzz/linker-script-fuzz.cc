// libFuzzer target: the script lexer and parser. The first byte picks
// the language: linker script, version script, dynamic list, --defsym or
// a linker script read as an input file.
#include "errors.h"
#include "options.h"
#include "parameters.h"
#include "script.h"
#include "yyscript.h"
#include "varn-internal-error.h"

#include <cstdint>
#include <string>

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
  static bool Initialized = false;
  if (!Initialized)
    {
      varn::program_name = "varn";
      varn::set_parameters_errors(new varn::Errors(varn::program_name));
      Initialized = true;
    }
  if (Size == 0)
    return 0;
  std::string Text(reinterpret_cast<const char *>(Data) + 1, Size - 1);
  varn::Script_options Options;
  switch (Data[0] % 5)
    {
    case 0:
      varn::parse_script_text("fuzz", Text, nullptr, &Options,
			      PARSING_LINKER_SCRIPT,
			      varn::Lex::LINKER_SCRIPT);
      break;
    case 1:
      varn::parse_script_text("fuzz", Text, nullptr, &Options,
			      PARSING_VERSION_SCRIPT,
			      varn::Lex::VERSION_SCRIPT);
      break;
    case 2:
      varn::parse_script_text("fuzz", Text, nullptr, &Options,
			      PARSING_DYNAMIC_LIST, varn::Lex::DYNAMIC_LIST);
      break;
    case 3:
      Options.define_symbol(Text.c_str());
      break;
    default:
      {
	varn::Input_arguments *Inputs = nullptr;
	bool Incompatible;
	varn::parse_input_script_text("fuzz", Text, &Options,
				      varn::Position_dependent_options(),
				      false, true, false, &Inputs, nullptr,
				      &Incompatible);
	delete Inputs;
      }
      break;
    }
  // Every parse leaves a well-formed state behind.
  Options.version_script_info()->finalize();
  Options.version_script_info()->symbol_is_local("foo");
  FILE *Null = fopen("/dev/null", "w");
  if (Null != nullptr)
    {
      Options.print(Null);
      fclose(Null);
    }
  return 0;
}
