//===- KorvoAsmParser.cpp - Korvo assembly parser -------------------------===//
//
// Reads Korvo assembly for LLVM's generic assembler: bundles in braces,
// guards in parentheses, "$" registers, the instruction matcher with the
// Korvo immediate rules, and the .word, .half/.hword and .fstart
// directives. LLVM 14 hands a statement beginning with "{" or "}" to
// ParseInstruction as its name; a statement beginning with "*" is a guarded
// instruction inside a bundle, marked so by the guard pre-pass.
//
//===----------------------------------------------------------------------===//
#include "KorvoBaseInfo.h"
#include "KorvoMCTargetDesc.h"
#include "KorvoOpcodeInfo.h"
#include "KorvoTargetStreamer.h"
#include "../InstPrinter/KorvoInstPrinter.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringSwitch.h"
#include "llvm/MC/MCContext.h"
#include "llvm/MC/MCExpr.h"
#include "llvm/MC/MCInst.h"
#include "llvm/MC/MCInstrInfo.h"
#include "llvm/MC/MCParser/MCAsmLexer.h"
#include "llvm/MC/MCParser/MCAsmParser.h"
#include "llvm/MC/MCParser/MCParsedAsmOperand.h"
#include "llvm/MC/MCParser/MCTargetAsmParser.h"
#include "llvm/MC/MCStreamer.h"
#include "llvm/MC/MCSubtargetInfo.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Support/Compiler.h"
#include "llvm/Support/MathExtras.h"
#include "llvm/Support/StringSaver.h"
#include "llvm/Support/raw_ostream.h"
#include <algorithm>
#include <cctype>
#include <cstring>

using namespace llvm;

namespace {

// Turns Korvo assembly statements into MCInst objects for the streamer. ParseInstruction reads
// braces and guards and builds a KorvoOperand list with the mnemonic first and the guard next;
// MatchAndEmitInstruction finds that list in a table built once from the opcode infos, checks the
// immediates and emits. Both steps share the bundle state: a closing brace clears InBundle while
// its instruction is being parsed, so matching must follow directly on parsing to recognise the
// bundle's last slot. Data and function-start directives bypass the matcher and go straight to the
// streamer.
class KorvoOperand : public MCParsedAsmOperand {
public:
  // The kind tells which of Tok, RegNum and Imm holds the value. The others keep their defaults,
  // so getReg on a token or immediate gives 0; operandFits depends on this when it reads the
  // register before testing the kind.
  enum KindTy { Token, Immediate, Register, Memory } Kind;

private:
  SMLoc StartLoc, EndLoc;
  // Only a reference: the text is a literal, the statement name passed in by the host, or a string
  // held by the parser's Saver, and must live as long as the operand.
  StringRef Tok;
  unsigned RegNum = 0;
  const MCExpr *Imm = nullptr;

public:
  KorvoOperand(KindTy K, SMLoc S, SMLoc E) : Kind(K), StartLoc(S), EndLoc(E) {}

  bool isToken() const override { return Kind == Token; }
  bool isImm() const override { return Kind == Immediate; }
  bool isReg() const override { return Kind == Register; }
  bool isMem() const override { return Kind == Memory; }
  unsigned getReg() const override { return RegNum; }
  StringRef getToken() const { return Tok; }
  const MCExpr *getImm() const { return Imm; }
  SMLoc getStartLoc() const override { return StartLoc; }
  SMLoc getEndLoc() const override { return EndLoc; }

  void print(raw_ostream &OS) const override {
    switch (Kind) {
    case Token:
      OS << "'" << Tok << "'";
      break;
    case Immediate:
      OS << *Imm;
      break;
    case Register:
      OS << "<register " << KorvoInstPrinter::getRegisterName(RegNum) << ">";
      break;
    case Memory:
      OS << "<memory>";
      break;
    }
  }

  static std::unique_ptr<KorvoOperand> CreateToken(StringRef Str, SMLoc S) {
    auto Op = std::make_unique<KorvoOperand>(Token, S, S);
    Op->Tok = Str;
    return Op;
  }
  static std::unique_ptr<KorvoOperand> CreateReg(unsigned Reg, SMLoc S, SMLoc E) {
    auto Op = std::make_unique<KorvoOperand>(Register, S, E);
    Op->RegNum = Reg;
    return Op;
  }
  static std::unique_ptr<KorvoOperand> CreateImm(const MCExpr *Val, SMLoc S,
                                                 SMLoc E) {
    auto Op = std::make_unique<KorvoOperand>(Immediate, S, E);
    Op->Imm = Val;
    return Op;
  }
  static std::unique_ptr<KorvoOperand> CreateConstant(int64_t V, SMLoc S, SMLoc E,
                                                      MCContext &Ctx) {
    return CreateImm(MCConstantExpr::create(V, Ctx), S, E);
  }
  // A predicate's flag is 1 when it is negated, as in "!$p1", and 0 when it is used as it stands.
  static std::unique_ptr<KorvoOperand> CreateFlag(bool F, SMLoc S, SMLoc E,
                                                  MCContext &Ctx) {
    return CreateConstant(F ? 1 : 0, S, E, Ctx);
  }
};

// One assembly form: operand classes after the mnemonic and the parsed
// operand feeding each descriptor operand.
//   P PRegs, R RRegs, S SRegs (Mul included), I immediate, = [ ] tokens.
struct MatchEntry {
  StringRef Mnemonic;
  unsigned Opcode;
  std::string Classes;
  std::string Convert; // indexes into Classes, in descriptor order
};

// The assembly forms of the opcode table, sorted by mnemonic. A form's
// operands follow the guard (a predicate register and its flag); its text
// gives their order and its tokens, the descriptor their classes.
std::vector<MatchEntry> buildMatchTable(const MCInstrInfo &MII) {
  std::vector<MatchEntry> Table;
  for (const Korvo::KorvoOpcodeInfo &Info : Korvo::korvoOpcodeInfos()) {
    // Entries not marked as parsed get no form here, so no text can match them directly.
    if (!Info.Parsed)
      continue;
    const MCInstrDesc &Desc = MII.get(Info.Opcode);
    // Trailing blanks of the table's mnemonic are cut because the matcher compares names exactly.
    MatchEntry E{StringRef(Info.Mnemonic).rtrim(), Info.Opcode, "", ""};
    // One digit per descriptor operand. Take a form "$0 = $3, $4" with one definition and general
    // registers: the guard fills 1 and 2, so Classes becomes "PIR=RR" and Convert "20145".
    // Descriptor operand 0 then comes from class 2, the register before the "=".
    std::string Convert(Desc.getNumOperands(), '0');
    // The digit is taken before the class is appended, so it is the index that class is about to
    // get. The matcher accepts at most eight operands after the mnemonic, so a form that can match
    // needs no index above 7.
    auto add = [&](unsigned Op, char Class) {
      Convert[Op] = char('0' + E.Classes.size());
      E.Classes += Class;
    };
    // An operand whose register class is none of those listed, such as an immediate without a
    // class, is treated as an immediate.
    auto classOf = [&](unsigned Op) {
      switch (Desc.OpInfo[Op].RegClass) {
      case Korvo::RRegsRegClassID: return 'R';
      case Korvo::PRegsRegClassID: return 'P';
      case Korvo::SRegsRegClassID:
      case Korvo::MulRegClassID: return 'S';
      default: return 'I';
      }
    };
    // In the descriptor the guard's register and flag come right after the definitions, though in
    // the parsed list they come before all other operands.
    unsigned Guard = Desc.getNumDefs();
    add(Guard, 'P');
    add(Guard + 1, 'I');
    // On a marker, F moves to the digit, so F[-1] is the marker and the loop's own step passes the
    // digit. Operand numbers are therefore single digits. Commas and blanks match neither test and
    // are left out of the classes.
    for (const char *F = Info.Form; *F; ++F) {
      if (std::strchr("$%@^", *F) && std::isdigit(static_cast<unsigned char>(F[1]))) {
        unsigned N = unsigned(*++F - '0');
        switch (F[-1]) {
        case '%': // a predicate source: register and flag
          add(N, 'P');
          add(N + 1, 'I');
          break;
        case '@': // an address: base register and offset
          add(N, 'R');
          add(N + 1, 'I');
          break;
        default:
          add(N, classOf(N));
          break;
        }
      } else if (*F == '=' || *F == '[' || *F == ']') {
        E.Classes += *F;
      }
    }
    E.Convert = Convert;
    Table.push_back(std::move(E));
  }
  // The matcher searches this table by bisection, which needs the order by mnemonic. The stable
  // sort keeps forms of one mnemonic in opcode-table order, and the first that fits wins.
  std::stable_sort(Table.begin(), Table.end(),
                   [](const MatchEntry &A, const MatchEntry &B) {
                     return A.Mnemonic < B.Mnemonic;
                   });
  return Table;
}

// MR_TooFew means that the form which got furthest ran out of parsed operands; MR_Invalid means
// that it met an operand that does not fit or is left over.
enum MatchResult { MR_Success, MR_MnemonicFail, MR_TooFew, MR_Invalid };

// Shared by the expression parser and the matcher, so both kinds of failure read the same to the
// user.
const char *const InvalidOperand =
    "invalid operand for instruction or syntax mismatch";
// The largest alignment of a function start.
const int64_t MaxFStartAlign = int64_t(1) << 30;

class KorvoAsmParser : public MCTargetAsmParser {
  MCAsmParser &Parser;
  std::vector<MatchEntry> MatchTable;
  bool InBundle = false;    // between "{" and the "}" that closes it
  SMLoc BundleLoc;          // the "{" of the open bundle
  unsigned BundleSlots = 0; // slots used so far in the current bundle
  // The issue width of the scheduling model, or 2 if the model gives none.
  unsigned BundleCapacity;
  // The assembler dialect number. With 2, immediates are written in bytes and scaled down before
  // encoding; with 1, this holds for CALL alone; other values take immediates as written.
  unsigned PrintBytes;
  // Declared before Saver, which is initialized with a reference to it.
  BumpPtrAllocator Alloc;
  StringSaver Saver{Alloc}; // mnemonics read by this parser

  MCAsmLexer &getLexer() const { return Parser.getLexer(); }
  const AsmToken &tok() const { return Parser.getTok(); }
  bool isTok(AsmToken::TokenKind K) const { return getLexer().is(K); }

public:
  KorvoAsmParser(const MCSubtargetInfo &STI, MCAsmParser &P,
                 const MCInstrInfo &MII, const MCTargetOptions &Options)
      : MCTargetAsmParser(Options, STI, MII), Parser(P),
        MatchTable(buildMatchTable(MII)),
        BundleCapacity(STI.getSchedModel().IssueWidth > 0
                           ? STI.getSchedModel().IssueWidth
                           : 2),
        PrintBytes(P.getAssemblerDialect()) {
    MCAsmParserExtension::Initialize(P);
  }

  bool ParseRegister(unsigned &RegNo, SMLoc &StartLoc, SMLoc &EndLoc) override;
  OperandMatchResultTy tryParseRegister(unsigned &RegNo, SMLoc &StartLoc,
                                        SMLoc &EndLoc) override;
  bool ParseInstruction(ParseInstructionInfo &Info, StringRef Name,
                        SMLoc NameLoc, OperandVector &Operands) override;
  bool ParseDirective(AsmToken DirectiveID) override;
  bool MatchAndEmitInstruction(SMLoc IDLoc, unsigned &Opcode,
                               OperandVector &Operands, MCStreamer &Out,
                               uint64_t &ErrorInfo,
                               bool MatchingInlineAsm) override;
  void convertToMapAndConstraints(unsigned Kind,
                                  const OperandVector &Operands) override;
  // Makes the host accept "*" at the start of a statement and pass it to ParseInstruction as the
  // name.
  bool starIsStartOfStatement() override { return true; }
  // LLVM keeps numbered labels in a map whose two largest 32-bit keys are
  // reserved; such a number is refused as a label instead of corrupting it.
  bool isLabel(AsmToken &Token) override {
    return !Token.is(AsmToken::Integer) ||
           uint32_t(Token.getIntVal()) < 0xFFFFFFFEu;
  }

  bool mnemonicIsValid(StringRef Mnemonic) const;
  void onEndOfFile() override;

private:
  void skipToEndOfStatement();
  bool parseGuard(OperandVector &Operands);
  bool parseRegisterOperand(OperandVector &Operands, bool Required,
                            bool PredicateSource);
  bool parsePredicateOperand(OperandVector &Operands);
  bool parseMemoryOperand(OperandVector &Operands);
  bool parseOperand(OperandVector &Operands, StringRef Mnemonic, unsigned Index);
  bool parseStatementBody(StringRef Name, SMLoc NameLoc, bool GuardGiven,
                          OperandVector &Operands);
  bool parseRegName(unsigned &Reg, SMLoc &S, SMLoc &E, bool Report);

  MatchResult matchInstruction(const OperandVector &Operands, MCInst &Inst,
                               unsigned &ErrorIndex, const MatchEntry *&Entry) const;
  bool parseDataDirective(unsigned Size, SMLoc L);
  bool parseFStart(SMLoc L);
  bool parseExpr(const MCExpr *&Res, SMLoc &End, const char *Message);
  void reportUnclosedBundle();
};

} // namespace

//===----------------------------------------------------------------------===//
// Registers and operands
//===----------------------------------------------------------------------===//

static unsigned matchRegisterName(StringRef Name) {
  // Counting starts at 1 because 0 is the "no register" value, which is also what an unknown name
  // returns.
  for (unsigned R = 1; R < Korvo::NUM_TARGET_REGS; ++R)
    if (Name == KorvoInstPrinter::getRegisterName(R))
      return R;
  // These are additional spellings accepted on input, tried after the printer's own names have
  // failed.
  return StringSwitch<unsigned>(Name)
      .Case("sl", Korvo::SL)
      .Case("sh", Korvo::SH)
      .Case("ss", Korvo::SS)
      .Case("st", Korvo::ST)
      .Case("srb", Korvo::SRB)
      .Case("sro", Korvo::SRO)
      .Case("sxb", Korvo::SXB)
      .Case("sxo", Korvo::SXO)
      .Default(0);
}

// "$" and a register name; the lexer is at the "$".
bool KorvoAsmParser::parseRegName(unsigned &Reg, SMLoc &S, SMLoc &E,
                                  bool Report) {
  // The start stays at the "$", so the operand's range includes the prefix, while a bad name is
  // reported at the name itself.
  S = tok().getLoc();
  Parser.Lex(); // "$"
  if (!isTok(AsmToken::Identifier)) {
    if (Report)
      return Error(S, "register prefix $ is not followed by a register name");
    return true;
  }
  Reg = matchRegisterName(tok().getIdentifier());
  if (!Reg) {
    if (Report)
      return Error(tok().getLoc(), "register name not valid");
    return true;
  }
  E = tok().getEndLoc();
  Parser.Lex();
  return false;
}

bool KorvoAsmParser::ParseRegister(unsigned &RegNo, SMLoc &StartLoc,
                                   SMLoc &EndLoc) {
  // Without a "$" nothing is consumed and no message is issued; the caller only learns that there
  // is no register here.
  if (!isTok(AsmToken::Dollar))
    return true;
  return parseRegName(RegNo, StartLoc, EndLoc, /*Report=*/true);
}

OperandMatchResultTy KorvoAsmParser::tryParseRegister(unsigned &RegNo,
                                                      SMLoc &StartLoc,
                                                      SMLoc &EndLoc) {
  if (!isTok(AsmToken::Dollar))
    return MatchOperand_NoMatch;
  return parseRegName(RegNo, StartLoc, EndLoc, /*Report=*/false)
             ? MatchOperand_ParseFail
             : MatchOperand_Success;
}

bool KorvoAsmParser::parseRegisterOperand(OperandVector &Operands,
                                          bool Required, bool PredicateSource) {
  if (!isTok(AsmToken::Dollar)) {
    if (Required)
      return Error(tok().getLoc(), "Missing register name");
    return true;
  }
  unsigned Reg;
  SMLoc S, E;
  if (parseRegName(Reg, S, E, true))
    return true;
  Operands.push_back(KorvoOperand::CreateReg(Reg, S, E));
  // A predicate read as a source fills two descriptor operands, register and flag. In "por $p1 =
  // $p2, $p3" both sources get a 0 flag, while the destination stays a lone register. A register
  // outside P0 to P7 gets no flag, which lets "mov" take either sort.
  if (PredicateSource && Reg >= Korvo::P0 && Reg <= Korvo::P7)
    Operands.push_back(KorvoOperand::CreateFlag(false, S, E, getContext()));
  return false;
}

// An optional "!", then a register; the register and its flag are added.
bool KorvoAsmParser::parsePredicateOperand(OperandVector &Operands) {
  // Taken before the "!", so an error about a negated predicate points at the negation.
  SMLoc S = tok().getLoc();
  bool Negated = false;
  if (isTok(AsmToken::Exclaim)) {
    Negated = true;
    Parser.Lex();
  }
  if (!isTok(AsmToken::Dollar))
    return Error(tok().getLoc(), "Missing register name");
  unsigned Reg;
  SMLoc RS, E;
  if (parseRegName(Reg, RS, E, true))
    return true;
  Operands.push_back(KorvoOperand::CreateReg(Reg, S, E));
  Operands.push_back(KorvoOperand::CreateFlag(Negated, S, E, getContext()));
  return false;
}

bool KorvoAsmParser::parseGuard(OperandVector &Operands) {
  // Appends register and flag to the list. Whether the register is a predicate is not tested here:
  // "($r1)" parses, and the matcher's class P then refuses it.
  Parser.Lex(); // "("
  if (parsePredicateOperand(Operands))
    return true;
  if (!isTok(AsmToken::RParen))
    return Error(tok().getLoc(), "expected ')' after guard");
  Parser.Lex();
  return false;
}

bool KorvoAsmParser::parseMemoryOperand(OperandVector &Operands) {
  SMLoc S = tok().getLoc();
  Operands.push_back(KorvoOperand::CreateToken("[", S));
  Parser.Lex();
  // The base when none is written: "[5]" becomes R0 with offset 5, and "[$r1]" becomes r1 with
  // offset 0.
  unsigned Base = Korvo::R0;
  SMLoc BS = tok().getLoc(), BE = BS;
  const MCExpr *Offset = nullptr;
  SMLoc OS = tok().getLoc(), OE = OS;
  if (isTok(AsmToken::Dollar)) {
    if (parseRegName(Base, BS, BE, true))
      return true;
    if (isTok(AsmToken::RBrac)) {
      Offset = MCConstantExpr::create(0, getContext());
    } else if (isTok(AsmToken::Plus) || isTok(AsmToken::Minus)) {
      // A plus is only a separator and is dropped. A minus is left for the expression parser, so
      // "[$r1 - 4]" gives the offset -4 and not 4.
      if (isTok(AsmToken::Plus))
        Parser.Lex();
      OS = tok().getLoc();
      if (parseExpr(Offset, OE, InvalidOperand))
        return true;
    } else {
      return Error(tok().getLoc(), "invalid separator between register and offset");
    }
  } else {
    if (parseExpr(Offset, OE, InvalidOperand))
      return true;
  }
  if (!isTok(AsmToken::RBrac))
    return Error(tok().getLoc(), "unexpected token");
  SMLoc CloseLoc = tok().getLoc();
  Parser.Lex();
  // Base and offset go in only after the closing bracket is seen. The resulting order "[",
  // register, immediate, "]" is the one a form with an "@" operand in brackets expects.
  Operands.push_back(KorvoOperand::CreateReg(Base, BS, BE));
  Operands.push_back(KorvoOperand::CreateImm(Offset, OS, OE));
  Operands.push_back(KorvoOperand::CreateToken("]", CloseLoc));
  return false;
}

bool KorvoAsmParser::parseOperand(OperandVector &Operands, StringRef Mnemonic,
                                  unsigned Index) {
  switch (tok().getKind()) {
  case AsmToken::LBrac:
    return parseMemoryOperand(Operands);
  case AsmToken::Exclaim:
    // Operand 0 is what the instruction writes, and a negation makes no sense there.
    if (Index == 0)
      return Error(tok().getLoc(), "destination predicate cannot be negated");
    return parsePredicateOperand(Operands);
  case AsmToken::Dollar: {
    // Only these mnemonics read predicates as plain operands. A flag added for any other would be
    // one operand more than its form has.
    bool PredSource = Index != 0 &&
                      StringSwitch<bool>(Mnemonic)
                          .Cases("por", "pand", "pxor", "pmov", "pnot", true)
                          .Cases("pset", "pclr", "mov", "bcopy", true)
                          .Default(false);
    return parseRegisterOperand(Operands, false, PredSource);
  }
  case AsmToken::Identifier:
  case AsmToken::Integer:
  case AsmToken::Plus:
  case AsmToken::Minus:
  case AsmToken::LParen: {
    SMLoc S = tok().getLoc(), E;
    const MCExpr *Expr;
    if (parseExpr(Expr, E, InvalidOperand))
      return true;
    Operands.push_back(KorvoOperand::CreateImm(Expr, S, E));
    return false;
  }
  default:
    return Error(tok().getLoc(), "unexpected token in operand");
  }
}

// The "$" register name an expression refers to as a symbol, if any.
static const MCSymbolRefExpr *findRegisterName(const MCExpr *E) {
  switch (E->getKind()) {
  case MCExpr::SymbolRef: {
    const auto *Ref = cast<MCSymbolRefExpr>(E);
    StringRef Name = Ref->getSymbol().getName();
    // The name counts only if it is a real register after the "$", so other symbols that start
    // with "$" remain usable.
    return Name.startswith("$") && matchRegisterName(Name.drop_front())
               ? Ref
               : nullptr;
  }
  case MCExpr::Unary:
    return findRegisterName(cast<MCUnaryExpr>(E)->getSubExpr());
  case MCExpr::Binary: {
    const auto *B = cast<MCBinaryExpr>(E);
    // The left side is searched first, so of several register names the leftmost is reported.
    if (const MCSymbolRefExpr *L = findRegisterName(B->getLHS()))
      return L;
    return findRegisterName(B->getRHS());
  }
  default:
    return nullptr;
  }
}

// An expression of the host's parser. A "$" register name is never a
// symbol: it is reported as an invalid operand at its column.
bool KorvoAsmParser::parseExpr(const MCExpr *&Res, SMLoc &End,
                               const char *Message) {
  SMLoc Start = tok().getLoc();
  if (Parser.parseExpression(Res, End))
    return true;
  // This catches input such as "[$r1 + $r2]", where the host's expression parser would take "$r2"
  // for an ordinary symbol.
  if (const MCSymbolRefExpr *Reg = findRegisterName(Res))
    return Error(Reg->getLoc().isValid() ? Reg->getLoc() : Start, Message);
  return false;
}

void KorvoAsmParser::skipToEndOfStatement() {
  // Stops in front of the line end or an opening brace without consuming it, so a bundle that
  // begins later on the line is still parsed.
  while (!isTok(AsmToken::EndOfStatement) && !isTok(AsmToken::LCurly) &&
         !isTok(AsmToken::Eof)) {
    // A closing brace skipped with a failed statement still ends its bundle.
    if (isTok(AsmToken::RCurly)) {
      InBundle = false;
      BundleSlots = 0;
    }
    Parser.Lex();
  }
}

//===----------------------------------------------------------------------===//
// Statements
//===----------------------------------------------------------------------===//

bool KorvoAsmParser::parseStatementBody(StringRef Name, SMLoc NameLoc,
                                        bool GuardGiven,
                                        OperandVector &Operands) {
  // The mnemonic first, the guard after it.
  std::unique_ptr<MCParsedAsmOperand> Guard[2];
  // parseGuard has already put the guard into slots 0 and 1, but the matcher looks for the
  // mnemonic in slot 0. The guard is moved aside and put back behind it.
  if (GuardGiven) {
    Guard[0] = std::move(Operands[0]);
    Guard[1] = std::move(Operands[1]);
    Operands.clear();
  }
  // A suffix after a dot becomes a token of its own. If there is no dot, substr(0, npos) is the
  // whole name.
  size_t Dot = Name.find('.');
  Operands.push_back(KorvoOperand::CreateToken(Name.substr(0, Dot), NameLoc));
  if (Dot != StringRef::npos)
    Operands.push_back(KorvoOperand::CreateToken(
        Name.substr(Dot), SMLoc::getFromPointer(NameLoc.getPointer() + Dot)));
  if (GuardGiven) {
    Operands.push_back(std::move(Guard[0]));
    Operands.push_back(std::move(Guard[1]));
  } else {
    // An unguarded instruction gets P0 with flag 0, so one table form serves both the guarded and
    // the plain spelling.
    Operands.push_back(KorvoOperand::CreateReg(Korvo::P0, NameLoc, NameLoc));
    Operands.push_back(KorvoOperand::CreateFlag(false, NameLoc, NameLoc, getContext()));
  }

  StringRef Mnemonic = Name.substr(0, Dot);
  // Counts operands, not list entries: a memory operand adds four entries but counts once, and "="
  // is not counted.
  unsigned I = 0;
  while (!isTok(AsmToken::EndOfStatement) && !isTok(AsmToken::Eof)) {
    if (isTok(AsmToken::RCurly)) {
      // InBundle is cleared here, before the instruction is matched, but BundleSlots is kept:
      // MatchAndEmitInstruction still needs it to tell that this instruction closes a bundle.
      if (InBundle) {
        InBundle = false;
        Parser.Lex();
        // What follows on the line is a new statement; a bare line end is
        // taken here so that it makes no empty statement.
        if (isTok(AsmToken::EndOfStatement) && tok().getString() != ";")
          Parser.Lex();
        return false;
      }
      // The position is saved first because skipping moves the current token.
      SMLoc L = tok().getLoc();
      skipToEndOfStatement();
      return Error(L, "found bundle end marker without a matching start marker");
    }
    if (isTok(AsmToken::Comma)) {
      if (I == 0) {
        SMLoc L = tok().getLoc();
        skipToEndOfStatement();
        return Error(L, "comma before first operand");
      }
      Parser.Lex();
    } else if (isTok(AsmToken::Equal)) {
      // The "=" is kept as an operand because the forms contain it, whereas a comma is dropped. In
      // both cases the same pass goes on to read the operand that follows, so a trailing comma is
      // an error.
      Operands.push_back(KorvoOperand::CreateToken("=", tok().getLoc()));
      Parser.Lex();
    } else if (I != 0) {
      SMLoc L = tok().getLoc();
      skipToEndOfStatement();
      return Error(L, "missing separator between operands or instructions");
    }
    if (parseOperand(Operands, Mnemonic, I)) {
      skipToEndOfStatement();
      return true;
    }
    ++I;
  }
  if (isTok(AsmToken::EndOfStatement))
    Parser.Lex();
  return false;
}

bool KorvoAsmParser::ParseInstruction(ParseInstructionInfo &, StringRef Name,
                                      SMLoc NameLoc, OperandVector &Operands) {
  // A statement can only start with "}" when the brace was not on the line of the last
  // instruction. The bundle state is reset so that the next "{" is not taken for a nested one.
  if (Name == "}") {
    InBundle = false;
    BundleSlots = 0;
    skipToEndOfStatement();
    return Error(NameLoc,
                 "Closing bracket must appear immediately after the instruction (for now).");
  }
  if (Name == "{") {
    if (InBundle) {
      skipToEndOfStatement();
      return Error(NameLoc, "previous bundle has not been closed.");
    }
    // Set before the instruction is read, so that a "}" on the same line finds an open bundle.
    InBundle = true;
    BundleLoc = NameLoc;
    // The first instruction of a bundle may stand on the next line.
    while (isTok(AsmToken::EndOfStatement) && tok().getString() != ";")
      Parser.Lex();
    // The guard pre-pass puts a "*" before a guard that stands on a line after the brace; once the
    // line ends are skipped, that star is still in the way.
    if (isTok(AsmToken::Star))
      Parser.Lex();
    if (isTok(AsmToken::EndOfStatement) || isTok(AsmToken::Eof)) {
      // Nothing but the brace: an empty statement.
      Operands.push_back(KorvoOperand::CreateToken("{", NameLoc));
      if (isTok(AsmToken::EndOfStatement))
        Parser.Lex();
      return false;
    }
  } else if (Name == "*") {
    // The star carries no meaning apart from announcing a guard, so anything but a parenthesis
    // after it is refused.
    if (!isTok(AsmToken::LParen))
      return Error(NameLoc, "unexpected token at start of statement");
  }

  if (Name == "{" || Name == "*") {
    bool GuardGiven = false;
    if (isTok(AsmToken::LParen)) {
      if (parseGuard(Operands)) {
        skipToEndOfStatement();
        return true;
      }
      GuardGiven = true;
    }
    if (!isTok(AsmToken::Identifier)) {
      SMLoc L = tok().getLoc();
      skipToEndOfStatement();
      return Error(L, "unexpected token at start of statement");
    }
    // Lowered because the table lookup is case-sensitive and this name is read here directly from
    // the token.
    std::string Lower = tok().getIdentifier().lower();
    SMLoc MnLoc = tok().getLoc();
    // The mnemonic text must outlive this call: keep it in the context.
    StringRef Mn = Saver.save(Lower);
    Parser.Lex();
    return parseStatementBody(Mn, MnLoc, GuardGiven, Operands);
  }
  return parseStatementBody(Name, NameLoc, false, Operands);
}

//===----------------------------------------------------------------------===//
// Matching
//===----------------------------------------------------------------------===//

bool KorvoAsmParser::mnemonicIsValid(StringRef Mnemonic) const {
  // Tests the bare mnemonic, without any suffix after a dot.
  for (const MatchEntry &E : MatchTable)
    if (Mnemonic == E.Mnemonic)
      return true;
  return false;
}

static bool operandFits(const KorvoOperand &Op, char Class) {
  switch (Class) {
  case 'P':
    return Op.isReg() && Op.getReg() >= Korvo::P0 && Op.getReg() <= Korvo::P7;
  case 'R': {
    unsigned R = Op.getReg();
    return Op.isReg() && ((R >= Korvo::R0 && R <= Korvo::R28) ||
                          R == Korvo::RTR || R == Korvo::RFP || R == Korvo::RSP);
  }
  case 'S': {
    // Class S is defined by exclusion: every register that is neither general nor a predicate
    // fits, whichever special register it is.
    unsigned R = Op.getReg();
    return Op.isReg() && R != Korvo::NoRegister &&
           !((R >= Korvo::R0 && R <= Korvo::R28) || R == Korvo::RTR ||
             R == Korvo::RFP || R == Korvo::RSP ||
             (R >= Korvo::P0 && R <= Korvo::P7));
  }
  case 'I':
    return Op.isImm();
  default:
    // For the token classes "=", "[" and "]" the class character is the expected text. A dot
    // suffix fits none of them, so an instruction written with one is refused at the suffix.
    return Op.isToken() && Op.getToken().size() == 1 &&
           Op.getToken()[0] == Class;
  }
}

MatchResult KorvoAsmParser::matchInstruction(const OperandVector &Operands,
                                             MCInst &Inst, unsigned &ErrorIndex,
                                             const MatchEntry *&Entry) const {
  // Nine entries are the mnemonic, the two guard operands and six more. A longer list is refused
  // at entry 9, the first one too many.
  if (Operands.size() > 9) {
    ErrorIndex = 9;
    return MR_Invalid;
  }
  StringRef Mn = static_cast<const KorvoOperand &>(*Operands[0]).getToken();
  if (!mnemonicIsValid(Mn))
    return MR_MnemonicFail;
  auto Range = std::equal_range(
      MatchTable.begin(), MatchTable.end(), MatchEntry{Mn, 0, "", ""},
      [](const MatchEntry &A, const MatchEntry &B) {
        return A.Mnemonic < B.Mnemonic;
      });
  if (Range.first == Range.second)
    return MR_MnemonicFail;

  unsigned Furthest = 0;
  for (auto E = Range.first; E != Range.second; ++E) {
    size_t NC = E->Classes.size();
    size_t NOps = Operands.size() - 1;
    unsigned Fail = ~0U;
    // Runs to the longer of the two lists, so both a missing and a surplus operand fail, at the
    // first position that only one list has.
    for (size_t I = 0; I < std::max(NC, NOps); ++I) {
      if (I >= NC || I >= NOps ||
          !operandFits(static_cast<const KorvoOperand &>(*Operands[I + 1]),
                       E->Classes[I])) {
        Fail = unsigned(I + 1);
        break;
      }
    }
    if (Fail == ~0U) {
      Entry = &*E;
      Inst.clear();
      Inst.setOpcode(E->Opcode);
      for (const char *C = E->Convert.c_str(); *C; ++C) {
        // The digit counts classes from 0; adding 1 steps over the mnemonic. With "20145",
        // descriptor operand 0 is read from Operands[3].
        const auto &Op = static_cast<const KorvoOperand &>(*Operands[*C - '0' + 1]);
        if (Op.isReg()) {
          Inst.addOperand(MCOperand::createReg(Op.getReg()));
        } else {
          int64_t V;
          // An expression whose value is already known, such as 4+4, becomes the plain immediate
          // 8, so the range checks apply to it. Anything else stays symbolic for a fixup.
          if (Op.getImm()->evaluateAsAbsolute(V))
            Inst.addOperand(MCOperand::createImm(V));
          else
            Inst.addOperand(MCOperand::createExpr(Op.getImm()));
        }
      }
      return MR_Success;
    }
    // The form that matched the most operands decides where the error is reported.
    Furthest = std::max(Furthest, Fail);
  }
  ErrorIndex = Furthest;
  // A failure position just past the last parsed operand means that every operand given did fit
  // and more were expected.
  return ErrorIndex >= Operands.size() ? MR_TooFew : MR_Invalid;
}

bool KorvoAsmParser::MatchAndEmitInstruction(SMLoc IDLoc, unsigned &Opcode,
                                             OperandVector &Operands,
                                             MCStreamer &Out, uint64_t &ErrorInfo,
                                             bool) {
  // A statement holding only an opening brace emits nothing.
  if (Operands.size() == 1 &&
      static_cast<KorvoOperand &>(*Operands[0]).getToken() == "{")
    return false;

  SMLoc InstLoc = Operands[0]->getStartLoc();
  // The last instruction of a bundle finds InBundle already cleared, but the slots used before it
  // are still counted. For "{ add ... }" with a single instruction both are clear, so it is
  // treated like one outside a bundle.
  bool Inside = InBundle || BundleSlots > 0;
  bool Closes = !InBundle; // the bundle ends with this instruction
  auto fail = [&](SMLoc L, const Twine &Msg) {
    // After a bundle's last instruction the next statement starts afresh.
    if (Closes)
      BundleSlots = 0;
    return Error(L, Msg);
  };

  MCInst Inst;
  unsigned ErrorIndex = 0;
  const MatchEntry *Entry = nullptr;
  switch (matchInstruction(Operands, Inst, ErrorIndex, Entry)) {
  case MR_Success:
    break;
  case MR_MnemonicFail:
    return fail(InstLoc, "unrecognized instruction mnemonic");
  case MR_TooFew:
    ErrorInfo = ErrorIndex;
    return fail(InstLoc, "too few operands for instruction");
  case MR_Invalid: {
    ErrorInfo = ErrorIndex;
    SMLoc L = ErrorIndex < Operands.size() ? Operands[ErrorIndex]->getStartLoc()
                                           : InstLoc;
    if (!L.isValid())
      L = InstLoc;
    return fail(L, InvalidOperand);
  }
  }
  Inst.setLoc(InstLoc);
  // The bundle bit comes after all descriptor-mapped operands: 1 says that another instruction of
  // the same bundle follows, 0 that this is the last.
  Inst.addOperand(MCOperand::createImm(InBundle ? 1 : 0));

  const MCInstrDesc *Desc = &MII.get(Inst.getOpcode());
  unsigned Format = getKorvoFormat(Desc->TSFlags);
  unsigned ImmOp = getKorvoImmediateOpNo(Desc->TSFlags);
  // Scaling comes before the range checks, so the limits apply to the encoded value: with a shift
  // of 2, an operand of 8 bytes is stored as 2.
  unsigned Shift = getKorvoImmediateShift(Desc->TSFlags);
  bool HasImm = hasKorvoImmediate(Desc->TSFlags);
  // Becomes 1 when the long form is used, which takes a second slot.
  unsigned Extra = 0;

  // Location of the parsed operand that became descriptor operand N.
  auto locOf = [&](unsigned N) {
    // The bundle bit has no parsed counterpart, so it falls back to the instruction's own
    // position.
    if (!Entry || N >= Entry->Convert.size())
      return InstLoc;
    return Operands[Entry->Convert[N] - '0' + 1]->getStartLoc();
  };

  // Immediates written in bytes.
  if (HasImm && Inst.getOperand(ImmOp).isImm() &&
      (PrintBytes == 2 || (PrintBytes == 1 && Inst.getOpcode() == Korvo::CALL)))
    Inst.getOperand(ImmOp).setImm(Inst.getOperand(ImmOp).getImm() /
                                  (int64_t(1) << Shift));

  // Operands that no fixup can carry.
  for (unsigned I = 0; I < Inst.getNumOperands(); ++I) {
    if (!Inst.getOperand(I).isExpr())
      continue;
    // Checked first because stack control gets a message of its own; the formats in the next test
    // are the ones that may keep a symbolic operand.
    if (Format == KorvoII::FrmSTCi)
      return fail(locOf(I),
                  "symbolic immediate not allowed in stack-control instruction");
    if (Format != KorvoII::FrmALUi && Format != KorvoII::FrmALUl &&
        Format != KorvoII::FrmLDT && Format != KorvoII::FrmSTT &&
        Format != KorvoII::FrmCFLi)
      return fail(locOf(I), "symbolic operand not allowed in this instruction format");
  }

  if (Format == KorvoII::FrmALUi && HasImm) {
    MCOperand &Op = Inst.getOperand(ImmOp);
    unsigned Long;
    bool HasLong = HasALUlVariant(Inst.getOpcode(), Long);
    if (Op.isExpr()) {
      // The value of a symbol is not known yet, so outside a bundle the long form is chosen to
      // leave room for it. Inside a bundle the long form is not allowed and the short one keeps
      // the expression.
      if (!Inside && HasLong) {
        Inst.setOpcode(Long);
        Extra = 1;
      }
    } else if (!isUInt<12>(Op.getImm())) {
      int64_t V = Op.getImm();
      // "li" with -5 becomes LIin with 5: the short field is unsigned, so the sign moves into the
      // opcode. This covers -1 to -4095; values further out go on to the long form.
      if (Inst.getOpcode() == Korvo::LIi && V < 0 && isUInt<12>(-V)) {
        Inst.setOpcode(Korvo::LIin);
        Op.setImm(-V);
      } else if (!HasLong) {
        return fail(locOf(ImmOp), "immediate operand too large for ALUi format "
                                  "and ALUl is not available for this opcode");
      } else if (Inside) {
        return fail(locOf(ImmOp), "immediate size requires ALUl but ALUl must "
                                  "not appear inside bundles");
      } else {
        Inst.setOpcode(Long);
        Extra = 1;
        // Both readings of 32 bits are accepted, so the range is -2147483648 to 4294967295.
        if (!isInt<32>(V) && !isUInt<32>(V))
          return fail(locOf(ImmOp), "immediate operand too large for ALUl format");
      }
    }
    if (BundleSlots + Extra > BundleCapacity)
      return fail(InstLoc, "operand size required ALUl instruction, but this "
                           "makes the bundle too large");
  } else if (Format == KorvoII::FrmALUl) {
    if (Inside)
      return fail(InstLoc, "ALUl instruction cannot be bundled");
    // Written in the long form by the user, this takes two slots just like a short form that was
    // widened above.
    Extra = 1;
    const MCOperand &Op = Inst.getOperand(ImmOp);
    if (Op.isImm() && !isInt<32>(Op.getImm()) && !isUInt<32>(Op.getImm()))
      return fail(locOf(ImmOp), "immediate operand too large for ALUl format");
  } else if ((Format == KorvoII::FrmCFLi || Format == KorvoII::FrmSTCi) &&
             Inst.getOperand(ImmOp).isImm()) {
    int64_t V = Inst.getOperand(ImmOp).getImm();
    // Stack control takes 0 to 262143. Control flow takes -2097152 to 2097151 when the opcode's
    // immediate is signed and 0 to 4194303 when it is not.
    bool Fits = Format == KorvoII::FrmSTCi ? isUInt<18>(V)
                : isKorvoImmediateSigned(Desc->TSFlags) ? isInt<22>(V)
                                                        : isUInt<22>(V);
    if (!Fits)
      return fail(locOf(ImmOp), "immediate operand is out of range");
  } else if (Format == KorvoII::FrmALUci || Inst.getOpcode() == Korvo::BCOPY) {
    // The 5-bit immediates of compare-immediate and bit copy.
    const MCOperand &Op = Inst.getOperand(4);
    // Operand 4 follows one definition, the guard pair and the first source. Values 0 to 31 fit.
    if (Op.isImm() && !isUInt<5>(Op.getImm()))
      return fail(locOf(4), "immediate operand is out of range");
  } else if ((Format == KorvoII::FrmLDT || Format == KorvoII::FrmSTT) &&
             Inst.getOperand(ImmOp).isImm()) {
    // Seven unsigned bits allow 0 to 127, so a negative offset that parsed without complaint is
    // refused here.
    if (!isUInt<7>(Inst.getOperand(ImmOp).getImm()))
      return fail(locOf(ImmOp), "immediate offset is out of range");
  }

  // With a capacity of 2, the first instruction sees 0 slots used and the second sees 1; a third
  // would see 2 and fails. A long instruction on its own sees 0 + 1 and passes.
  if (BundleSlots + Extra >= BundleCapacity)
    return fail(InstLoc, "the bundle consists of too many instructions");
  // Counted only while the bundle stays open; the closing instruction sets it back to 0 for the
  // next statement. A failed instruction returns earlier and is not counted.
  BundleSlots = InBundle ? BundleSlots + 1 : 0;

  Opcode = Inst.getOpcode();
  Out.emitInstruction(Inst, getSTI());
  return false;
}

void KorvoAsmParser::convertToMapAndConstraints(unsigned Kind,
                                                const OperandVector &Operands) {
  // Kind is the opcode the matcher returned.
  const MatchEntry *Found = nullptr;
  // The table is ordered by mnemonic, not by opcode, so this is a linear search.
  for (const MatchEntry &E : MatchTable)
    if (E.Opcode == Kind) {
      Found = &E;
      break;
    }
  if (!Found)
    return;
  const MatchEntry &E = *Found;
  unsigned NumMCOperands = 0;
  for (const char *C = E.Convert.c_str(); *C; ++C, ++NumMCOperands) {
    // The same mapping as in matchInstruction, the other way round: each parsed operand is told
    // which descriptor operand it feeds. Brackets and "=" are never named by Convert and keep
    // their defaults.
    unsigned Parsed = *C - '0' + 1;
    if (Parsed >= Operands.size())
      continue;
    Operands[Parsed]->setMCOperandNum(NumMCOperands);
    Operands[Parsed]->setConstraint(Operands[Parsed]->isReg() ? "r" : "m");
  }
}

//===----------------------------------------------------------------------===//
// Directives
//===----------------------------------------------------------------------===//

bool KorvoAsmParser::parseDataDirective(unsigned Size, SMLoc) {
  // Reads one or more values separated by commas. Each is emitted as soon as it is parsed, so
  // values before a faulty one have already reached the streamer.
  for (;;) {
    const MCExpr *Value;
    SMLoc L = tok().getLoc(), E;
    if (parseExpr(Value, E, "invalid operand in directive"))
      return true;
    getStreamer().emitValue(Value, Size, L);
    if (isTok(AsmToken::EndOfStatement))
      break;
    if (!isTok(AsmToken::Comma))
      return Error(tok().getLoc(), "unexpected token in directive");
    Parser.Lex();
  }
  Parser.Lex();
  return false;
}

bool KorvoAsmParser::parseFStart(SMLoc L) {
  if (isTok(AsmToken::EndOfStatement) || isTok(AsmToken::Eof))
    return Error(L, "missing arguments to .fstart directive");
  SMLoc SymLoc = tok().getLoc();
  const MCExpr *SymExpr;
  SMLoc SymEnd;
  if (parseExpr(SymExpr, SymEnd, "invalid operand in directive"))
    return true;
  // A bare symbol is required: a sum such as "f+4" is no symbol reference, and a reference with a
  // modifier is refused by its kind.
  const auto *Ref = dyn_cast<MCSymbolRefExpr>(SymExpr);
  if (!Ref || Ref->getKind() != MCSymbolRefExpr::VK_None)
    return Error(SymLoc, "first parameter of this directive must be a symbol name");
  if (!isTok(AsmToken::Comma))
    return Error(tok().getLoc(), "unexpected token in directive");
  Parser.Lex();
  const MCExpr *Size;
  SMLoc SizeEnd;
  if (parseExpr(Size, SizeEnd, "invalid operand in directive"))
    return true;
  if (!isTok(AsmToken::Comma))
    return Error(tok().getLoc(), "unexpected token in directive");
  Parser.Lex();
  SMLoc AlignLoc = tok().getLoc();
  int64_t Align;
  // The alignment has to be a number now, whereas the size before it may stay an expression.
  if (Parser.parseAbsoluteExpression(Align))
    return true;
  // Zero and negative values are sorted out first, so the conversion to unsigned in the
  // power-of-two test cannot turn a negative value into a large positive one.
  if (Align < 1)
    return Error(AlignLoc, "alignment value must be a positive value");
  // Section alignments are powers of two; anything else would corrupt the
  // object. Larger ones would pad the section by gigabytes.
  if (!isPowerOf2_64(uint64_t(Align)))
    return Error(AlignLoc, "alignment value must be a power of two");
  if (Align > MaxFStartAlign)
    return Error(AlignLoc, "alignment value is out of range (at most " +
                               Twine(MaxFStartAlign) + ")");
  if (!isTok(AsmToken::EndOfStatement))
    return Error(tok().getLoc(), "unexpected token in directive");
  Parser.Lex();
  // If the streamer has no target streamer, the directive is checked and then has no effect.
  if (auto *TS = static_cast<KorvoTargetStreamer *>(getStreamer().getTargetStreamer()))
    TS->emitFStart(&Ref->getSymbol(), Size, unsigned(Align));
  return false;
}

bool KorvoAsmParser::ParseDirective(AsmToken DirectiveID) {
  StringRef IDVal = DirectiveID.getIdentifier();
  SMLoc L = DirectiveID.getLoc();
  // A bundle ends with its section; the directive itself is left to the
  // host.
  if (InBundle && StringSwitch<bool>(IDVal)
                      .Cases(".text", ".data", ".bss", ".rodata", ".section", true)
                      .Cases(".pushsection", ".popsection", ".previous", true)
                      .Cases(".subsection", ".tdata", ".tbss", ".eh_frame", true)
                      .Cases(".data.rel", ".data.rel.ro", true)
                      .Default(false)) {
    // The bundle is closed in our own state as well, so the instructions in the new section start
    // with no slots used.
    reportUnclosedBundle();
    return true;
  }
  if (IDVal == ".word")
    return parseDataDirective(4, L);
  if (IDVal == ".half" || IDVal == ".hword")
    return parseDataDirective(2, L);
  if (IDVal == ".fstart")
    return parseFStart(L);
  // Returning true with nothing consumed and no error queued tells the host to handle the
  // directive itself.
  return true;
}

void KorvoAsmParser::reportUnclosedBundle() {
  // Printed at once instead of queued through Error: after a section directive, a queued error
  // would keep the host from carrying that directive out. The position is that of the opening
  // brace, as the missing end has none.
  Parser.printError(BundleLoc, "unclosed bundle: '{' without a matching '}'");
  InBundle = false;
  BundleSlots = 0;
}

void KorvoAsmParser::onEndOfFile() {
  // Without this check a bundle still open at the end of the input would pass unnoticed.
  if (InBundle)
    reportUnclosedBundle();
}

static MCTargetAsmParser *createKorvoAsmParser(const MCSubtargetInfo &STI,
                                               MCAsmParser &P,
                                               const MCInstrInfo &MII,
                                               const MCTargetOptions &Options) {
  return new KorvoAsmParser(STI, P, MII, Options);
}

// The C linkage and the exact name matter: LLVM's target initialization finds each target's parser
// by this naming pattern.
extern "C" LLVM_EXTERNAL_VISIBILITY void LLVMInitializeKorvoAsmParser() {
  TargetRegistry::RegisterMCAsmParser(TheKorvoTarget, createKorvoAsmParser);
}
