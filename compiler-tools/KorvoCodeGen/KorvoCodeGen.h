// Stand-in for the Korvo code generator. It registers a target machine and
// an assembly-printer factory on the Korvo target, so that the registry
// behaves as with the real code generator, but it generates no code: every
// attempt to emit Korvo code from IR fails with korvoCodeGenUnavailable().
#pragma once

extern "C" {
void LLVMInitializeKorvoTarget();
void LLVMInitializeKorvoAsmPrinter();
}

namespace korvo {
// The one message every caller shows when Korvo code would be generated.
const char *korvoCodeGenUnavailable();
} // namespace korvo
