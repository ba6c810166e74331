/*
 * Builds LLVM's machine-code objects for the Korvo target, encodes single instructions with them,
 * and parses finished ELF32 big-endian objects back into sections, relocations and symbols. A
 * KorvoMC comes first: encode, word and createObjectStreamer all borrow its objects, so it must
 * outlive any streamer made from it. The bytes such a streamer writes are handed to ElfObject,
 * whose constructor checks the section table and records it. The lookups then work on that table
 * and the kept bytes, so Valid should be tested before they are used.
 */
#include "KorvoTestSupport.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/MC/MCExpr.h"
#include "llvm/MC/MCFixup.h"
#include "llvm/MC/MCObjectWriter.h"
#include "KorvoMCTargetDesc.h"
#include "llvm/Support/raw_ostream.h"
#include <cstring>

using namespace llvm;

namespace korvotest {

// Registers the target on the first call only; lookupTarget finds nothing until this has run.
static void initTarget() {
  static bool Done = false;
  if (!Done) {
    LLVMInitializeKorvoTargetInfo();
    LLVMInitializeKorvoTargetMC();
    Done = true;
  }
}

KorvoMC::KorvoMC() {
  initTarget();
  std::string Err;
  T = TargetRegistry::lookupTarget(TripleName, Err);
  // On a failed lookup the remaining pointers stay null. Encoding and streaming dereference T, so
  // they need a successful lookup.
  if (!T)
    return;
  Triple TT(TripleName);
  MRI.reset(T->createMCRegInfo(TripleName));
  MAI.reset(T->createMCAsmInfo(*MRI, TripleName, Options));
  MII.reset(T->createMCInstrInfo());
  STI.reset(T->createMCSubtargetInfo(TripleName, "", ""));
  // The context keeps raw pointers to the objects created above, which is why they are built first
  // and stay owned by this struct.
  Ctx = std::make_unique<MCContext>(TT, MAI.get(), MRI.get(), STI.get(),
                                    &SrcMgr, &Options);
  // The object file info is built from the context and then registered with it, so the two can
  // only be linked after both exist.
  MOFI.reset(T->createMCObjectFileInfo(*Ctx, /*PIC=*/false));
  Ctx->setObjectFileInfo(MOFI.get());
}

KorvoMC::~KorvoMC() = default;

MCInst KorvoMC::inst(unsigned Opc, std::initializer_list<Op> Ops,
                     int BundleFlag) {
  MCInst MI;
  MI.setOpcode(Opc);
  for (const Op &O : Ops) {
    switch (O.K) {
    case Op::Reg: MI.addOperand(MCOperand::createReg(unsigned(O.V))); break;
    case Op::Imm: MI.addOperand(MCOperand::createImm(O.V)); break;
    case Op::Expr: MI.addOperand(MCOperand::createExpr(O.E)); break;
    }
  }
  // The bundle flag goes last, after the explicit operands, so callers leave it out of Ops.
  MI.addOperand(MCOperand::createImm(BundleFlag));
  return MI;
}

std::vector<uint8_t> KorvoMC::encode(const MCInst &MI,
                                     SmallVectorImpl<MCFixup> *Fixups) {
  std::unique_ptr<MCCodeEmitter> CE(T->createMCCodeEmitter(*MII, *MRI, *Ctx));
  SmallString<16> Buf;
  raw_svector_ostream OS(Buf);
  SmallVector<MCFixup, 2> Local;
  // Fixups go to the caller's vector when one is given, otherwise to a local one that is
  // discarded.
  CE->encodeInstruction(MI, OS, Fixups ? *Fixups : Local, *STI);
  return std::vector<uint8_t>(Buf.begin(), Buf.end());
}

uint32_t KorvoMC::word(const MCInst &MI) {
  std::vector<uint8_t> B = encode(MI);
  // An encoding that is not exactly 4 bytes gives this marker, so a comparison with an expected
  // word fails visibly instead of reading a wrong length.
  return B.size() == 4 ? be32(B.data()) : 0xDEADBEEF;
}

Op Op::p0() { return r(llvm::Korvo::P0); }

std::vector<uint32_t> toWords(const std::vector<uint8_t> &Bytes) {
  std::vector<uint32_t> W;
  // A tail of one to three bytes is dropped: 10 bytes give two words.
  for (size_t I = 0; I + 4 <= Bytes.size(); I += 4)
    W.push_back(be32(&Bytes[I]));
  return W;
}

uint32_t nextJunk(uint32_t &State) {
  // A zero state would stay zero for good. Starting from 1, the steps give 0x2001, 0x2001 and then
  // 0x42021.
  State ^= State << 13;
  State ^= State >> 17;
  State ^= State << 5;
  return State;
}

std::unique_ptr<MCStreamer> createObjectStreamer(KorvoMC &MC,
                                                 raw_pwrite_stream &OS) {
  std::unique_ptr<MCAsmBackend> MAB(
      MC.T->createMCAsmBackend(*MC.STI, *MC.MRI, MC.Options));
  // The writer has to be made while MAB still owns the backend, because the call below moves it
  // away.
  std::unique_ptr<MCObjectWriter> OW = MAB->createObjectWriter(OS);
  std::unique_ptr<MCCodeEmitter> CE(
      MC.T->createMCCodeEmitter(*MC.MII, *MC.MRI, *MC.Ctx));
  return std::unique_ptr<MCStreamer>(MC.T->createMCObjectStreamer(
      Triple(MC.TripleName), *MC.Ctx, std::move(MAB), std::move(OW),
      std::move(CE), *MC.STI, false, false, false));
}

uint32_t be32(const uint8_t *P) {
  return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3];
}

static uint16_t be16(const uint8_t *P) { return uint16_t(P[0] << 8 | P[1]); }

// Parses in stages and returns early at the first failed check. Valid is set only at the end, so
// an early return leaves it false even if some fields or sections are already filled in.
ElfObject::ElfObject(std::vector<uint8_t> B) : Bytes(std::move(B)) {
  // 52 bytes is the size of an ELF32 header, so the fixed header offsets read below are all in
  // range.
  if (Bytes.size() < 52 || std::memcmp(Bytes.data(), "\x7f" "ELF", 4) != 0)
    return;
  const uint8_t *H = Bytes.data();
  Class = H[4];
  Data = H[5];
  OSABI = H[7];
  if (Class != 1 || Data != 2)
    return;
  Type = be16(H + 16);
  Machine = be16(H + 18);
  Flags = be32(H + 36);
  uint32_t ShOff = be32(H + 32);
  uint16_t ShEntSize = be16(H + 46), ShNum = be16(H + 48), ShStrNdx = be16(H + 50);
  // The sum is done in 64 bits, so a large table offset cannot wrap around and pass the check.
  if (ShEntSize != 40 || uint64_t(ShOff) + uint64_t(ShNum) * 40 > Bytes.size())
    return;
  for (unsigned I = 0; I < ShNum; ++I) {
    const uint8_t *S = H + ShOff + I * 40;
    // The name offset is kept as decimal text for now, since the string table may come later in
    // the section table.
    ElfSection Sec{std::to_string(be32(S)), be32(S + 4), be32(S + 8),
                   be32(S + 16), be32(S + 20), be32(S + 24),
                   be32(S + 28), be32(S + 32), be32(S + 36)};
    // Type 8 is SHT_NOBITS, which occupies no file space, so its size is not held against the file
    // length.
    if (Sec.Type != 8 && uint64_t(Sec.Offset) + Sec.Size > Bytes.size())
      return;
    Sections.push_back(Sec);
  }
  if (ShStrNdx >= Sections.size())
    return;
  const ElfSection &Str = Sections[ShStrNdx];
  for (ElfSection &S : Sections) {
    // Second pass: turns the stored decimal offset back into a number and replaces it with the
    // string found there.
    uint32_t NameOff = std::stoul(S.Name);
    if (NameOff >= Str.Size)
      return;
    S.Name = reinterpret_cast<const char *>(H + Str.Offset + NameOff);
  }
  Valid = true;
}

const ElfSection *ElfObject::section(const std::string &Name) const {
  for (const ElfSection &S : Sections)
    if (S.Name == Name)
      return &S;
  return nullptr;
}

std::vector<uint8_t> ElfObject::contents(const std::string &Name) const {
  const ElfSection *S = section(Name);
  if (!S || S->Type == 8)
    return {};
  return std::vector<uint8_t>(Bytes.begin() + S->Offset,
                              Bytes.begin() + S->Offset + S->Size);
}

// The symbol table's Link field selects its string table. Entries are 16 bytes and start with the
// name offset, so index 3 is read 48 bytes into the table.
static std::string symbolName(const ElfObject &O, const ElfSection &SymTab,
                              uint32_t Index) {
  const ElfSection &Str = O.Sections[SymTab.Link];
  const uint8_t *Sym = O.Bytes.data() + SymTab.Offset + Index * 16;
  return reinterpret_cast<const char *>(O.Bytes.data() + Str.Offset + be32(Sym));
}

std::vector<ElfReloc> ElfObject::relocs(const std::string &RelSection) const {
  std::vector<ElfReloc> Out;
  const ElfSection *R = section(RelSection);
  if (!R || R->Type != 9 /*SHT_REL*/)
    return Out;
  const ElfSection &SymTab = Sections[R->Link];
  for (uint32_t Off = 0; Off + 8 <= R->Size; Off += 8) {
    const uint8_t *E = Bytes.data() + R->Offset + Off;
    // The low 8 bits are the relocation type and the upper 24 the symbol index: 0x00000503 means
    // type 3, symbol 5.
    uint32_t Info = be32(E + 4);
    Out.push_back({be32(E), Info & 0xFF, symbolName(*this, SymTab, Info >> 8)});
  }
  return Out;
}

std::vector<std::string> ElfObject::symbols() const {
  std::vector<std::string> Out;
  const ElfSection *S = section(".symtab");
  if (!S)
    return Out;
  // Entry 0, the null symbol, is included, so positions in the result equal symbol table indices.
  for (uint32_t I = 0; I < S->Size / 16; ++I)
    Out.push_back(symbolName(*this, *S, I));
  return Out;
}

} // namespace korvotest
