// libFuzzer target: bytes as a Korvo code section through the disassembler
// and the instruction printer, one instruction after another.
#include "KorvoTestSupport.h"
#include "llvm/MC/MCDisassembler/MCDisassembler.h"
#include "llvm/MC/MCInstPrinter.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <memory>
#include <string>

using namespace llvm;

namespace
{
// Decodes the input from front to back as Korvo machine code and prints each instruction that
// decodes with Success; the text is then dropped. The decoder and printer live in one object,
// built on the first call and reused for later inputs.
struct Disassembler {
  korvotest::KorvoMC MC;
  std::unique_ptr<MCDisassembler> D;
  std::unique_ptr<MCInstPrinter> IP;

  Disassembler() {
    korvotest::assemble(""); // registers the disassembler
    D.reset(MC.T->createMCDisassembler(*MC.STI, *MC.Ctx));
    IP.reset(MC.T->createMCInstPrinter(Triple(MC.TripleName), 0, *MC.MAI,
                                       *MC.MII, *MC.MRI));
  }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static Disassembler Dis;
  std::string Text;
  raw_string_ostream OS(Text);
  ArrayRef<uint8_t> Code(data, size);
  for (size_t Off = 0; Off < size;) {
    MCInst MI;
    uint64_t Size = 0;
    MCDisassembler::DecodeStatus S =
        Dis.D->getInstruction(MI, Size, Code.slice(Off), Off, nulls());
    if (S == MCDisassembler::Success)
      Dis.IP->printInst(&MI, Off, "", *Dis.MC.STI, OS);
    // A decode may report zero bytes; stepping 4 instead keeps the loop moving, so a zero at
    // offset 8 resumes at 12.
    Off += Size ? Size : 4;
  }
  return 0;
}
