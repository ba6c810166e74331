// Korvo target description: registers, instructions, subtarget.
include "llvm/Target/Target.td"
include "llvm/TableGen/SearchableTable.td"

//===----------------------------------------------------------------------===//
// Registers
//===----------------------------------------------------------------------===//
class KorvoReg<bits<16> num, string n, int dwarf> : Register<n> {
  let Namespace = "Korvo";
  let HWEncoding = 0;       // the encoding table is not used; see
                            // getKorvoRegisterNumbering
  field bits<16> Num = num;
  let DwarfNumbers = [dwarf];
}

foreach i = 0-28 in
  def R#i : KorvoReg<i, "r"#i, i>;
def RTR : KorvoReg<29, "r29", 29>;
def RFP : KorvoReg<30, "r30", 30>;
def RSP : KorvoReg<31, "r31", 31>;

def S0  : KorvoReg<0, "s0", 0>;
def S1  : KorvoReg<1, "s1", 32>;
def SL  : KorvoReg<2, "s2", 33>;
def SH  : KorvoReg<3, "s3", 34>;
def S4  : KorvoReg<4, "s4", 35>;
def SS  : KorvoReg<5, "s5", 36>;
def ST  : KorvoReg<6, "s6", 37>;
def SRB : KorvoReg<7, "s7", 38>;
def SRO : KorvoReg<8, "s8", 39>;
def SXB : KorvoReg<9, "s9", 40>;
def SXO : KorvoReg<10, "s10", 41>;
foreach i = 11-15 in
  def S#i : KorvoReg<i, "s"#i, !add(31, i)>;

foreach i = 0-7 in
  def P#i : KorvoReg<i, "p"#i, !add(50, i)>;

def RRegs : RegisterClass<"Korvo", [i32], 32,
                          (add (sequence "R%u", 0, 28), RTR, RFP, RSP)>;
def SRegs : RegisterClass<"Korvo", [i32], 32,
                          (add S0, S1, SL, SH, S4, SS, ST, SRB, SRO, SXB, SXO,
                               (sequence "S%u", 11, 15))>;
def PRegs : RegisterClass<"Korvo", [i32], 32, (add (sequence "P%u", 0, 7))>;
def Mul   : RegisterClass<"Korvo", [i32], 32, (add SL, SH)>;

//===----------------------------------------------------------------------===//
// Operands
//===----------------------------------------------------------------------===//
def pred : PredicateOperand<OtherVT, (ops PRegs, i32imm), (ops P0, 0)>;
def psrc : Operand<OtherVT> { let MIOperandInfo = (ops PRegs, i32imm); }
def uimm : Operand<i32> { let OperandType = "OPERAND_IMMEDIATE"; }
def brtarget : Operand<OtherVT> { let OperandType = "OPERAND_PCREL"; }
def calltarget : Operand<i32> { let OperandType = "OPERAND_IMMEDIATE"; }
def jtable : Operand<i32>;

//===----------------------------------------------------------------------===//
// Scheduling
//===----------------------------------------------------------------------===//
def FU_ALU0 : FuncUnit;
def FU_ALU1 : FuncUnit;
def FU_MUL  : FuncUnit;
def PB_GPR  : Bypass;
def IIAlu   : InstrItinClass;
def IIMul   : InstrItinClass;

def KorvoItineraries : ProcessorItineraries<[FU_ALU0, FU_ALU1, FU_MUL], [PB_GPR], [
  InstrItinData<IIAlu, [InstrStage<1, [FU_ALU0, FU_ALU1]>], [1, 1], [PB_GPR, PB_GPR]>,
  InstrItinData<IIMul, [InstrStage<1, [FU_MUL]>], [2, 1]>
]>;

def KorvoModel : SchedMachineModel {
  let IssueWidth = 2;
  let LoadLatency = 1;
  let HighLatency = 10;
  let MispredictPenalty = 10;
  // The generic COPY carries no itinerary, so the model cannot be complete.
  let CompleteModel = 0;
  let Itineraries = KorvoItineraries;
}

//===----------------------------------------------------------------------===//
// Instructions
//===----------------------------------------------------------------------===//
// Each instruction carries its facts for the encoder, the decoder, the
// printer and the parser's matcher: its base word (the fixed bits; of a
// long-immediate pair the first word, the second being the immediate), its
// field group
// (which operand goes into which field, KorvoOpcodeInfo.cpp), its mnemonic
// and its printed form. In a form, $N prints operand N, %N the predicate
// source at operands N and N+1, @N the address at operands N and N+1 and ^N
// the PC-relative target at operand N; everything else is literal. The form
// is also the assembly syntax of the instructions that have one.
class KorvoFieldGroup;
foreach g = ["None", "ALUi", "LI", "MOV", "CMOV", "CLR", "GuardOnly", "ALUr",
             "NEG", "MUL", "ALUc", "ALUc1", "ALUci", "PLogic", "PUnary",
             "PCMOV", "PCMOV2", "PSet", "BCOPY", "MOVpr", "MTS", "MFS", "Load",
             "Store", "STCi", "RegOp2", "CFLi", "LIl", "ALUl"] in
  def KG_#g : KorvoFieldGroup;

def KorvoFieldGroupKind : GenericEnum {
  let FilterClass = "KorvoFieldGroup";
}

defvar FBin = "\t$0 = $3, $4";
defvar FUn = "\t$0 = $3";
defvar FOne = "\t$0";
defvar FPBin = "\t$0 = %3, %5";
defvar FPUn = "\t$0 = %3";
defvar FMul = "\t$2, $3";
defvar FOp2 = "\t$2";
defvar FNone = "\t";

class KI<dag outs, dag ins, bits<16> ts, bits<32> base, KorvoFieldGroup group,
         string mn, string form, int size = 4, InstrItinClass it = IIAlu>
    : Instruction {
  let Namespace = "Korvo";
  let OutOperandList = outs;
  let InOperandList = ins;
  let Size = size;
  let TSFlags{15-0} = ts;
  let Itinerary = it;
  let isPredicable = 1;
  let AsmString = "";
  Instruction Opcode = !cast<Instruction>(NAME);
  bits<32> Base = base;
  KorvoFieldGroup Group = group;
  string Mnemonic = mn;
  string Form = form;
  // The decoder yields this instruction for its word (not for the compiler
  // forms that share a word with it).
  bit Decoded = 1;
  // The form is an assembly form of the mnemonic.
  bit Parsed = 1;
}

// Compiler forms: encoded and printed, never decoded or parsed.
class CompilerForm { bit Decoded = 0; bit Parsed = 0; }

def KorvoOpcodeTable : GenericTable {
  let FilterClass = "KI";
  let CppTypeName = "KorvoOpcodeInfo";
  let Fields = ["Opcode", "Base", "Group", "Mnemonic", "Form", "Decoded",
                "Parsed"];
  string TypeOf_Group = "KorvoFieldGroupKind";
  let PrimaryKey = ["Opcode"];
  let PrimaryKeyName = "lookupKorvoOpcodeInfo";
}

class KorvoOp<string name, bits<32> base, string mn> {
  string Name = name;
  bits<32> Base = base;
  string Mn = mn;
}

// ALU immediate, register and long forms with their "_ow" twins.
multiclass ALUiForm<bits<32> base, string mn> {
  def "" : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, uimm:$imm), 0x0042,
              base, KG_ALUi, mn, FBin>;
  def _ow : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, uimm:$imm, RRegs:$old),
               0x0042, base, KG_ALUi, mn, FBin>, CompilerForm {
    let Constraints = "$old = $rd";
  }
}
multiclass ALUlForm<bits<32> base, string mn, bit parsed> {
  let Parsed = parsed in
  def "" : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, i32imm:$imm), 0x0843,
              base, KG_ALUl, mn, FBin, 8>;
  def _ow : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, i32imm:$imm, RRegs:$old),
               0x0843, base, KG_ALUl, mn, FBin, 8>, CompilerForm {
    let Constraints = "$old = $rd";
  }
}
multiclass ALUrForm<bits<32> base, string mn, bit comm> {
  let isCommutable = comm in {
  def "" : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, RRegs:$rs2), 0x0000,
              base, KG_ALUr, mn, FBin>;
  def _ow : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, RRegs:$rs2, RRegs:$old),
               0x0000, base, KG_ALUr, mn, FBin>, CompilerForm {
    let Constraints = "$old = $rd";
  }
  }
}

// The long forms: the function code in the low bits of the first word.
class LongBase<int f> { bits<32> V = !or(0x87C00000, f); }

foreach op = [KorvoOp<"ADD", 0x00000000, "add">, KorvoOp<"AND", 0x01C00000, "and">,
              KorvoOp<"OR", 0x01800000, "or">, KorvoOp<"SL", 0x00C00000, "sl">,
              KorvoOp<"SRA", 0x01400000, "sra">, KorvoOp<"SR", 0x01000000, "sr">,
              KorvoOp<"SUB", 0x00400000, "sub">, KorvoOp<"XOR", 0x00800000, "xor">] in
  defm op.Name#i : ALUiForm<op.Base, op.Mn>;
// Base = the function code; nor, shadd and shadd2 have a long assembly form.
foreach op = [KorvoOp<"ADD", 0, "add">, KorvoOp<"AND", 7, "and">,
              KorvoOp<"NOR", 11, "nor">, KorvoOp<"OR", 6, "or">,
              KorvoOp<"SHADD2", 13, "shadd2">, KorvoOp<"SHADD", 12, "shadd ">,
              KorvoOp<"SL", 3, "sl">, KorvoOp<"SRA", 5, "sra">,
              KorvoOp<"SR", 4, "sr">, KorvoOp<"SUB", 1, "sub">,
              KorvoOp<"XOR", 2, "xor">] in
  defm op.Name#l : ALUlForm<LongBase<op.Base>.V, op.Mn,
                            !ge(op.Base, 11)>;
foreach op = [KorvoOp<"ADD", 0x02000000, "add">, KorvoOp<"AND", 0x02000007, "and">,
              KorvoOp<"NOR", 0x0200000B, "nor">, KorvoOp<"OR", 0x02000006, "or">,
              KorvoOp<"XOR", 0x02000002, "xor">] in
  defm op.Name#r : ALUrForm<op.Base, op.Mn, 1>;
foreach op = [KorvoOp<"SHADD2", 0x0200000D, "shadd2">,
              KorvoOp<"SHADD", 0x0200000C, "shadd ">, KorvoOp<"SL", 0x02000003, "sl">,
              KorvoOp<"SRA", 0x02000005, "sra">, KorvoOp<"SR", 0x02000004, "sr">,
              KorvoOp<"SUB", 0x02000001, "sub">] in
  defm op.Name#r : ALUrForm<op.Base, op.Mn, 0>;

let Constraints = "$rs1 = $rd" in {
def CADDi : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, uimm:$imm), 0x0042,
               0x00000000, KG_ALUi, "add", FBin>, CompilerForm;
def CSUBi : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, uimm:$imm), 0x0042,
               0x00400000, KG_ALUi, "sub", FBin>, CompilerForm;
def CADDl : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, i32imm:$imm), 0x0843,
               LongBase<0>.V, KG_ALUl, "add", FBin, 8>, CompilerForm;
def CMOV  : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, RRegs:$rs), 0x0002,
               0x00000000, KG_CMOV, "mov", "\t$0 = $4">, CompilerForm;
}

let isMoveImm = 1, isReMaterializable = 1, isAsCheapAsAMove = 1 in {
def LIi  : KI<(outs RRegs:$rd), (ins pred:$p, uimm:$imm), 0x0032,
              0x00000000, KG_LI, "li", FUn>;
let Parsed = 0 in
def LIin : KI<(outs RRegs:$rd), (ins pred:$p, uimm:$imm), 0x0032,
              0x00400000, KG_LI, "li", "\t$0 = -$3">;
}
let isMoveImm = 1, Parsed = 0 in
def LIl  : KI<(outs RRegs:$rd), (ins pred:$p, i32imm:$imm), 0x0833,
              LongBase<0>.V, KG_LIl, "li", FUn, 8>;

def NEG : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs), 0x0000,
             0x02000001, KG_NEG, "neg", FUn>;
def NOT : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs), 0x0000,
             0x0200000B, KG_MOV, "not", FUn>;
let isAsCheapAsAMove = 1, isMoveReg = 1 in
def MOV : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs), 0x0002,
             0x00000000, KG_MOV, "mov", FUn>;
def CLR : KI<(outs RRegs:$rd), (ins pred:$p), 0x0002,
             0x00000000, KG_CLR, "clr", FOne>;
let hasSideEffects = 0 in
def NOP : KI<(outs), (ins pred:$p), 0x0002, 0x00400000, KG_GuardOnly, "nop", FNone>;

let Defs = [SL, SH], isCommutable = 1 in {
def MUL  : KI<(outs), (ins pred:$p, RRegs:$rs1, RRegs:$rs2), 0x0000,
              0x02000020, KG_MUL, "mul", FMul, 4, IIMul>;
def MULU : KI<(outs), (ins pred:$p, RRegs:$rs1, RRegs:$rs2), 0x0000,
              0x02000021, KG_MUL, "mulu", FMul, 4, IIMul>;
}

// Compares: register forms and immediate forms ("I" names, one mnemonic).
foreach op = [KorvoOp<"CMPEQ", 0, "cmpeq">, KorvoOp<"CMPNEQ", 1, "cmpneq">,
              KorvoOp<"CMPLT", 2, "cmplt">, KorvoOp<"CMPLE", 3, "cmple">,
              KorvoOp<"CMPULT", 4, "cmpult">, KorvoOp<"CMPULE", 5, "cmpule">,
              KorvoOp<"BTEST", 6, "btest">] in
  def op.Name : KI<(outs PRegs:$pd), (ins pred:$p, RRegs:$rs1, RRegs:$rs2), 0x0004,
                   !or(0x02000030, op.Base), KG_ALUc, op.Mn, FBin>;
def ISODD : KI<(outs PRegs:$pd), (ins pred:$p, RRegs:$rs), 0x0004,
               0x02000036, KG_ALUc1, "isodd", FUn>;
def MOVrp : KI<(outs PRegs:$pd), (ins pred:$p, RRegs:$rs), 0x0004,
               0x02000031, KG_ALUc1, "mov", FUn>;
foreach op = [KorvoOp<"CMPIEQ", 0, "cmpeq">, KorvoOp<"CMPINEQ", 1, "cmpneq">,
              KorvoOp<"CMPILT", 2, "cmplt">, KorvoOp<"CMPILE", 3, "cmple">,
              KorvoOp<"CMPIULT", 4, "cmpult">, KorvoOp<"CMPIULE", 5, "cmpule">,
              KorvoOp<"BTESTI", 6, "btest">] in
  def op.Name : KI<(outs PRegs:$pd), (ins pred:$p, RRegs:$rs1, uimm:$imm), 0x0007,
                   !or(0x02000060, op.Base), KG_ALUci, op.Mn, FBin>;

def PAND : KI<(outs PRegs:$pd), (ins pred:$p, psrc:$ps1, psrc:$ps2), 0x0005,
              0x02000047, KG_PLogic, "pand", FPBin>;
def POR  : KI<(outs PRegs:$pd), (ins pred:$p, psrc:$ps1, psrc:$ps2), 0x0005,
              0x02000046, KG_PLogic, "por", FPBin>;
def PXOR : KI<(outs PRegs:$pd), (ins pred:$p, psrc:$ps1, psrc:$ps2), 0x0005,
              0x0200004A, KG_PLogic, "pxor", FPBin>;
def PMOV : KI<(outs PRegs:$pd), (ins pred:$p, psrc:$ps), 0x0005,
              0x02000446, KG_PUnary, "pmov", FPUn>;
def PNOT : KI<(outs PRegs:$pd), (ins pred:$p, psrc:$ps), 0x0005,
              0x0200004A, KG_PUnary, "pnot", FPUn>;
let isMoveImm = 1 in {
def PSET : KI<(outs PRegs:$pd), (ins pred:$p), 0x0005,
              0x02000046, KG_PSet, "pset", FOne>;
def PCLR : KI<(outs PRegs:$pd), (ins pred:$p), 0x0005,
              0x0200004A, KG_PSet, "pclr", FOne>;
}
def PCMOV : KI<(outs PRegs:$pd), (ins pred:$p, psrc:$old, psrc:$ps), 0x0005,
               0x02000446, KG_PCMOV, "pmov", "\t$0 = %5">, CompilerForm;
let Constraints = "$old = $pd" in
def PCMOV2 : KI<(outs PRegs:$pd), (ins pred:$p, PRegs:$old, psrc:$ps), 0x0005,
                0x02000446, KG_PCMOV2, "mov", "\t$0 = %4">, CompilerForm;

def BCOPY : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, uimm:$imm, psrc:$ps), 0x0006,
               0x02000050, KG_BCOPY, "bcopy", "\t$0 = $3, $4, %5">;
def MOVpr : KI<(outs RRegs:$rd), (ins pred:$p, psrc:$ps), 0x0006,
               0x02000050, KG_MOVpr, "mov", FPUn>;

def MTS : KI<(outs SRegs:$sd), (ins pred:$p, RRegs:$rs), 0x0000,
             0x02400020, KG_MTS, "mts", FUn>;
def MFS : KI<(outs RRegs:$rd), (ins pred:$p, SRegs:$ss), 0x0000,
             0x02400030, KG_MFS, "mfs", FUn>;

// Loads and stores: W shift 2, H and HU 1, B and BU 0; C and M forms bypass
// or use the data cache. The type field counts S, L, C, M from the first.
multiclass LoadForms<bits<16> shift, int type, string mn> {
  let mayLoad = 1 in {
  let Uses = [ST] in
  def S : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$ra, uimm:$imm), !or(0x0048, !shl(shift, 8)),
             !or(0x02800000, !shl(type, 7)), KG_Load, mn#"s", "\t$0 = [@3]">;
  def L : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$ra, uimm:$imm), !or(0x0048, !shl(shift, 8)),
             !or(0x02800000, !shl(!add(type, 1), 7)), KG_Load, mn#"l", "\t$0 = [@3]">;
  def C : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$ra, uimm:$imm), !or(0x1048, !shl(shift, 8)),
             !or(0x02800000, !shl(!add(type, 2), 7)), KG_Load, mn#"c", "\t$0 = [@3]">;
  def M : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$ra, uimm:$imm), !or(0x1048, !shl(shift, 8)),
             !or(0x02800000, !shl(!add(type, 3), 7)), KG_Load, mn#"m", "\t$0 = [@3]">;
  }
}
multiclass StoreForms<bits<16> shift, int type, string mn> {
  let mayStore = 1 in {
  let Uses = [ST] in
  def S : KI<(outs), (ins pred:$p, RRegs:$ra, uimm:$imm, RRegs:$rs), !or(0x0039, !shl(shift, 8)),
             !or(0x02C00000, !shl(type, 17)), KG_Store, mn#"s", "\t[@2] = $4">;
  def L : KI<(outs), (ins pred:$p, RRegs:$ra, uimm:$imm, RRegs:$rs), !or(0x0039, !shl(shift, 8)),
             !or(0x02C00000, !shl(!add(type, 1), 17)), KG_Store, mn#"l", "\t[@2] = $4">;
  def C : KI<(outs), (ins pred:$p, RRegs:$ra, uimm:$imm, RRegs:$rs), !or(0x1039, !shl(shift, 8)),
             !or(0x02C00000, !shl(!add(type, 2), 17)), KG_Store, mn#"c", "\t[@2] = $4">;
  def M : KI<(outs), (ins pred:$p, RRegs:$ra, uimm:$imm, RRegs:$rs), !or(0x1039, !shl(shift, 8)),
             !or(0x02C00000, !shl(!add(type, 3), 17)), KG_Store, mn#"m", "\t[@2] = $4">;
  }
}
defm LW  : LoadForms<2, 0, "lw">;
defm LH  : LoadForms<1, 4, "lh">;
defm LB  : LoadForms<0, 8, "lb">;
defm LHU : LoadForms<1, 12, "lhu">;
defm LBU : LoadForms<0, 16, "lbu">;
defm SW  : StoreForms<2, 0, "sw">;
defm SH  : StoreForms<1, 4, "sh">;
defm SB  : StoreForms<0, 8, "sb">;

let Uses = [SS, ST], Defs = [SS, ST], hasSideEffects = 1 in {
foreach op = [KorvoOp<"SRESi", 0x03000000, "sres">, KorvoOp<"SENSi", 0x03100000, "sens">,
              KorvoOp<"SFREEi", 0x03200000, "sfree">,
              KorvoOp<"SSPILLi", 0x03300000, "sspill">] in
  def op.Name : KI<(outs), (ins pred:$p, uimm:$imm), 0x022a, op.Base, KG_STCi,
                   op.Mn, FOp2>;
def SENSr   : KI<(outs), (ins pred:$p, RRegs:$rs), 0x022b,
                 0x03140000, KG_RegOp2, "sens", FOp2>;
def SSPILLr : KI<(outs), (ins pred:$p, RRegs:$rs), 0x022b,
                 0x03340000, KG_RegOp2, "sspill", FOp2>;
}

// Branches: "ND" has no delay slot, "u" is unconditional (a barrier). The
// "u" forms, and the table branches (known = 0), are compiler forms.
multiclass BranchForms<dag ins, bits<16> ts, bit ind, bits<32> delayed,
                       bits<32> nd, KorvoFieldGroup g, string mn, string form,
                       bit known> {
  let isBranch = 1, isTerminator = 1, isIndirectBranch = ind in {
  let Decoded = known, Parsed = known in {
  def "" : KI<(outs), ins, ts, delayed, g, mn, form> { let hasDelaySlot = 1; }
  def ND : KI<(outs), ins, ts, nd, g, mn#"nd", form>;
  }
  def NDu : KI<(outs), ins, ts, nd, g, mn#"nd", form>, CompilerForm {
    let isBarrier = 1;
  }
  def u : KI<(outs), ins, ts, delayed, g, mn, form>, CompilerForm {
    let hasDelaySlot = 1; let isBarrier = 1;
  }
  }
}
let Defs = [RTR] in
defm BR : BranchForms<(ins pred:$p, brtarget:$target), 0x0a2c, 0,
                      0x04C00000, 0x04800000, KG_CFLi, "br", "\t^2", 1>;
defm BRCF : BranchForms<(ins pred:$p, calltarget:$target), 0x1a2c, 0,
                        0x05400000, 0x05000000, KG_CFLi, "brcf", FOp2, 1>;
defm BRR : BranchForms<(ins pred:$p, RRegs:$rs), 0x080e, 1,
                       0x06400005, 0x06000005, KG_RegOp2, "br", FOp2, 1>;
defm BRT : BranchForms<(ins pred:$p, RRegs:$rs, jtable:$table), 0x080e, 1,
                       0x06400005, 0x06000005, KG_RegOp2, "br", FOp2, 0>;
// Only the first register field of the cache-fill register branches is
// filled.
defm BRCFR : BranchForms<(ins pred:$p, RRegs:$rs), 0x180f, 1,
                         0x0640000A, 0x0600000A, KG_RegOp2, "brcf", FOp2, 1>;
defm BRCFT : BranchForms<(ins pred:$p, RRegs:$rs, jtable:$table), 0x180f, 1,
                         0x0640000A, 0x0600000A, KG_RegOp2, "brcf", FOp2, 0>;

let isCall = 1,
    Defs = [R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, R11, R12, R13, R14, R15,
            R16, R17, R18, R19, R20, SL, SH, SRB, SRO, SXB, SXO, S11, S12,
            S13, S14, S15] in {
def CALL    : KI<(outs), (ins pred:$p, calltarget:$target), 0x122c,
                 0x04400000, KG_CFLi, "call", FOp2> { let hasDelaySlot = 1; }
def CALLND  : KI<(outs), (ins pred:$p, calltarget:$target), 0x122c,
                 0x04000000, KG_CFLi, "callnd", FOp2>;
def TRAP    : KI<(outs), (ins pred:$p, calltarget:$target), 0x022c,
                 0x05800000, KG_CFLi, "trap", FOp2>;
def CALLR   : KI<(outs), (ins pred:$p, RRegs:$rs), 0x100e,
                 0x06400004, KG_RegOp2, "call", FOp2> { let hasDelaySlot = 1; }
def CALLRND : KI<(outs), (ins pred:$p, RRegs:$rs), 0x100e,
                 0x06000004, KG_RegOp2, "callnd", FOp2>;
}

let isReturn = 1, isTerminator = 1, isBarrier = 1 in {
let Uses = [SRB, SRO] in {
def RET   : KI<(outs), (ins pred:$p), 0x100d, 0x06400000, KG_GuardOnly, "ret", FNone> {
  let hasDelaySlot = 1;
}
def RETND : KI<(outs), (ins pred:$p), 0x100d, 0x06000000, KG_GuardOnly, "retnd", FNone>;
}
let Uses = [SXB, SXO] in {
def XRET   : KI<(outs), (ins pred:$p), 0x100d, 0x06400001, KG_GuardOnly, "xret", FNone> {
  let hasDelaySlot = 1;
}
def XRETND : KI<(outs), (ins pred:$p), 0x100d, 0x06000001, KG_GuardOnly, "xretnd", FNone>;
}
}

// Compiler pseudo-instructions: never encoded.
let isPseudo = 1, isPredicable = 0, Itinerary = NoItinerary, Decoded = 0,
    Parsed = 0 in {
let Uses = [RFP, RSP], Defs = [RFP, RSP] in {
def ADJCALLSTACKDOWN : KI<(outs), (ins i32imm:$amt), 0x0001,
                          0, KG_None, "#ADJCALLSTACKDOWN", FNone>;
def ADJCALLSTACKUP   : KI<(outs), (ins i32imm:$amt1, i32imm:$amt2), 0x0001,
                          0, KG_None, "#ADJCALLSTACKUP", FNone>;
}
def PSEUDO_LOOPBOUND   : KI<(outs), (ins i32imm:$min, i32imm:$max), 0x0001,
                            0, KG_None, "#PSEUDO_LOOPBOUND", "\t[$0,$1]">;
def PSEUDO_PREG_SPILL  : KI<(outs), (ins RRegs:$base, i32imm:$off, PRegs:$ps), 0x0001,
                            0, KG_None, "#PSEUDO_PREG_SPILL", FNone>;
def PSEUDO_PREG_RELOAD : KI<(outs PRegs:$pd), (ins RRegs:$base, i32imm:$off), 0x0001,
                            0, KG_None, "#PSEUDO_PREG_RELOAD", FNone>;
}

def KorvoInstrInfo : InstrInfo;

//===----------------------------------------------------------------------===//
// Subtarget
//===----------------------------------------------------------------------===//
def FeatureFPU : SubtargetFeature<"fpu", "HasFPU", "true",
                                  "Implements floating point unit">;
def FeatureMethodCache : SubtargetFeature<"methodcache", "HasMethodCache",
                                          "true", "Uses a method cache">;

def : ProcessorModel<"generic", KorvoModel, [FeatureMethodCache]>;

def Korvo : Target {
  let InstructionSet = KorvoInstrInfo;
}
