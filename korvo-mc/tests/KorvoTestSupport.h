// Test support: the Korvo target's MC objects, a small ELF32 big-endian
// reader, and an assembler run driven through LLVM's MC interfaces.
#ifndef KORVO_MC_TESTS_KORVOTESTSUPPORT_H
#define KORVO_MC_TESTS_KORVOTESTSUPPORT_H

#include "llvm/MC/MCAsmBackend.h"
#include "llvm/MC/MCAsmInfo.h"
#include "llvm/MC/MCCodeEmitter.h"
#include "llvm/MC/MCContext.h"
#include "llvm/MC/MCInst.h"
#include "llvm/MC/MCInstrInfo.h"
#include "llvm/MC/MCObjectFileInfo.h"
#include "llvm/MC/MCRegisterInfo.h"
#include "llvm/MC/MCStreamer.h"
#include "llvm/MC/MCSubtargetInfo.h"
#include "llvm/MC/MCTargetOptions.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Support/SourceMgr.h"
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

extern "C" void LLVMInitializeKorvoTargetInfo();
extern "C" void LLVMInitializeKorvoTargetMC();

namespace korvotest {

// One operand of a test instruction: a register, an immediate or an
// expression.
struct Op {
  enum Kind { Reg, Imm, Expr } K;
  int64_t V = 0;
  const llvm::MCExpr *E = nullptr;
  static Op r(unsigned R) { return {Reg, R, nullptr}; }
  static Op i(int64_t I) { return {Imm, I, nullptr}; }
  static Op e(const llvm::MCExpr *X) { return {Expr, 0, X}; }
  static Op p0(); // the predicate register p0
};

// The Korvo target's machine-code objects, created once per test.
struct KorvoMC {
  const llvm::Target *T = nullptr;
  std::string TripleName = "korvo-unknown-elf";
  std::unique_ptr<llvm::MCRegisterInfo> MRI;
  std::unique_ptr<llvm::MCAsmInfo> MAI;
  std::unique_ptr<llvm::MCInstrInfo> MII;
  std::unique_ptr<llvm::MCSubtargetInfo> STI;
  llvm::MCTargetOptions Options;
  llvm::SourceMgr SrcMgr;
  std::unique_ptr<llvm::MCContext> Ctx;
  std::unique_ptr<llvm::MCObjectFileInfo> MOFI;

  KorvoMC();
  ~KorvoMC();

  // Builds an instruction with the given operands, then the bundle flag.
  static llvm::MCInst inst(unsigned Opc, std::initializer_list<Op> Ops,
                           int BundleFlag = 0);
  // Encodes one instruction; returns its bytes.
  std::vector<uint8_t> encode(const llvm::MCInst &MI,
                              llvm::SmallVectorImpl<llvm::MCFixup> *Fixups = nullptr);
  // Encodes one 4-byte instruction and returns its word.
  uint32_t word(const llvm::MCInst &MI);
};

// Reads a big-endian 32-bit word.
uint32_t be32(const uint8_t *P);
// The big-endian words of a byte sequence.
std::vector<uint32_t> toWords(const std::vector<uint8_t> &Bytes);

// A small deterministic pseudo-random sequence for junk-input tests: the
// next value of a xorshift generator whose state (not 0) is State.
uint32_t nextJunk(uint32_t &State);

// An ELF object streamer of the target writing to OS.
std::unique_ptr<llvm::MCStreamer> createObjectStreamer(KorvoMC &MC,
                                                       llvm::raw_pwrite_stream &OS);

// Minimal ELF32 big-endian relocatable-object reader.
struct ElfReloc {
  uint32_t Offset;
  uint32_t Type;
  std::string Symbol;
};
struct ElfSection {
  std::string Name;
  uint32_t Type, Flags, Offset, Size, Link, Info, Align, EntSize;
};
struct ElfObject {
  bool Valid = false;
  std::vector<uint8_t> Bytes;
  uint8_t Class = 0, Data = 0, OSABI = 0;
  uint16_t Type = 0, Machine = 0;
  uint32_t Flags = 0;
  std::vector<ElfSection> Sections;

  explicit ElfObject(std::vector<uint8_t> B);
  const ElfSection *section(const std::string &Name) const;
  std::vector<uint8_t> contents(const std::string &Name) const;
  std::vector<ElfReloc> relocs(const std::string &RelSection) const;
  std::vector<std::string> symbols() const;
};

// Result of assembling Korvo text through the parser.
struct AsmResult {
  bool Failed = false;
  std::string Diagnostics; // all diagnostics, one per line
  std::vector<uint8_t> Object; // the ELF object (empty for text output)
  std::string Text;            // the assembly output (text mode)
};

// Assembles Source: into an object, or into assembly text when AsText.
// PrintBytes sets the "fkorvo-print-bytes" level for this run.
AsmResult assemble(const std::string &Source, bool AsText = false,
                   unsigned PrintBytes = 0);
// Sets the "fkorvo-print-bytes" level (0 none, 1 call, 2 all).
void setPrintBytes(unsigned Level);

} // namespace korvotest

#endif
