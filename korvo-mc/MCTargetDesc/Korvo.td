// Korvo target description: registers, instructions, subtarget.
include "llvm/Target/Target.td"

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
class KI<dag outs, dag ins, bits<16> ts, int size = 4, InstrItinClass it = IIAlu>
    : Instruction {
  let Namespace = "Korvo";
  let OutOperandList = outs;
  let InOperandList = ins;
  let Size = size;
  let TSFlags{15-0} = ts;
  let Itinerary = it;
  let isPredicable = 1;
  let AsmString = "";
}

// ALU immediate, register and long forms with their "_ow" twins.
multiclass ALUiForm<bits<16> ts> {
  def "" : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, uimm:$imm), ts>;
  def _ow : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, uimm:$imm, RRegs:$old), ts> {
    let Constraints = "$old = $rd";
  }
}
multiclass ALUlForm {
  def "" : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, i32imm:$imm), 0x0843, 8>;
  def _ow : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, i32imm:$imm, RRegs:$old), 0x0843, 8> {
    let Constraints = "$old = $rd";
  }
}
multiclass ALUrForm<bit comm> {
  let isCommutable = comm in {
  def "" : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, RRegs:$rs2), 0x0000>;
  def _ow : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, RRegs:$rs2, RRegs:$old), 0x0000> {
    let Constraints = "$old = $rd";
  }
  }
}

foreach op = ["ADD", "AND", "OR", "SL", "SRA", "SR", "SUB", "XOR"] in
  defm op#i : ALUiForm<0x0042>;
foreach op = ["ADD", "AND", "NOR", "OR", "SHADD2", "SHADD", "SL", "SRA", "SR", "SUB", "XOR"] in
  defm op#l : ALUlForm;
foreach op = ["ADD", "AND", "NOR", "OR", "XOR"] in
  defm op#r : ALUrForm<1>;
foreach op = ["SHADD2", "SHADD", "SL", "SRA", "SR", "SUB"] in
  defm op#r : ALUrForm<0>;

let Constraints = "$rs1 = $rd" in {
def CADDi : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, uimm:$imm), 0x0042>;
def CSUBi : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, uimm:$imm), 0x0042>;
def CADDl : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, i32imm:$imm), 0x0843, 8>;
def CMOV  : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, RRegs:$rs), 0x0002>;
}

let isMoveImm = 1, isReMaterializable = 1, isAsCheapAsAMove = 1 in {
def LIi  : KI<(outs RRegs:$rd), (ins pred:$p, uimm:$imm), 0x0032>;
def LIin : KI<(outs RRegs:$rd), (ins pred:$p, uimm:$imm), 0x0032>;
}
let isMoveImm = 1 in
def LIl  : KI<(outs RRegs:$rd), (ins pred:$p, i32imm:$imm), 0x0833, 8>;

def NEG : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs), 0x0000>;
def NOT : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs), 0x0000>;
let isAsCheapAsAMove = 1, isMoveReg = 1 in
def MOV : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs), 0x0002>;
def CLR : KI<(outs RRegs:$rd), (ins pred:$p), 0x0002>;
let hasSideEffects = 0 in
def NOP : KI<(outs), (ins pred:$p), 0x0002>;

let Defs = [SL, SH], isCommutable = 1 in {
def MUL  : KI<(outs), (ins pred:$p, RRegs:$rs1, RRegs:$rs2), 0x0000, 4, IIMul>;
def MULU : KI<(outs), (ins pred:$p, RRegs:$rs1, RRegs:$rs2), 0x0000, 4, IIMul>;
}

foreach op = ["CMPEQ", "CMPNEQ", "CMPLT", "CMPLE", "CMPULT", "CMPULE", "BTEST"] in
  def op : KI<(outs PRegs:$pd), (ins pred:$p, RRegs:$rs1, RRegs:$rs2), 0x0004>;
def ISODD : KI<(outs PRegs:$pd), (ins pred:$p, RRegs:$rs), 0x0004>;
def MOVrp : KI<(outs PRegs:$pd), (ins pred:$p, RRegs:$rs), 0x0004>;
foreach op = ["CMPIEQ", "CMPINEQ", "CMPILT", "CMPILE", "CMPIULT", "CMPIULE", "BTESTI"] in
  def op : KI<(outs PRegs:$pd), (ins pred:$p, RRegs:$rs1, uimm:$imm), 0x0007>;

foreach op = ["PAND", "POR", "PXOR"] in
  def op : KI<(outs PRegs:$pd), (ins pred:$p, psrc:$ps1, psrc:$ps2), 0x0005>;
def PMOV : KI<(outs PRegs:$pd), (ins pred:$p, psrc:$ps), 0x0005>;
def PNOT : KI<(outs PRegs:$pd), (ins pred:$p, psrc:$ps), 0x0005>;
let isMoveImm = 1 in {
def PSET : KI<(outs PRegs:$pd), (ins pred:$p), 0x0005>;
def PCLR : KI<(outs PRegs:$pd), (ins pred:$p), 0x0005>;
}
def PCMOV : KI<(outs PRegs:$pd), (ins pred:$p, psrc:$old, psrc:$ps), 0x0005>;
let Constraints = "$old = $pd" in
def PCMOV2 : KI<(outs PRegs:$pd), (ins pred:$p, PRegs:$old, psrc:$ps), 0x0005>;

def BCOPY : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$rs1, uimm:$imm, psrc:$ps), 0x0006>;
def MOVpr : KI<(outs RRegs:$rd), (ins pred:$p, psrc:$ps), 0x0006>;

def MTS : KI<(outs SRegs:$sd), (ins pred:$p, RRegs:$rs), 0x0000>;
def MFS : KI<(outs RRegs:$rd), (ins pred:$p, SRegs:$ss), 0x0000>;

// Loads and stores: W shift 2, H and HU 1, B and BU 0; C and M forms bypass
// or use the data cache.
multiclass LoadForms<bits<16> shift> {
  let mayLoad = 1 in {
  let Uses = [ST] in
  def S : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$ra, uimm:$imm), !or(0x0048, !shl(shift, 8))>;
  def L : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$ra, uimm:$imm), !or(0x0048, !shl(shift, 8))>;
  def C : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$ra, uimm:$imm), !or(0x1048, !shl(shift, 8))>;
  def M : KI<(outs RRegs:$rd), (ins pred:$p, RRegs:$ra, uimm:$imm), !or(0x1048, !shl(shift, 8))>;
  }
}
multiclass StoreForms<bits<16> shift> {
  let mayStore = 1 in {
  let Uses = [ST] in
  def S : KI<(outs), (ins pred:$p, RRegs:$ra, uimm:$imm, RRegs:$rs), !or(0x0039, !shl(shift, 8))>;
  def L : KI<(outs), (ins pred:$p, RRegs:$ra, uimm:$imm, RRegs:$rs), !or(0x0039, !shl(shift, 8))>;
  def C : KI<(outs), (ins pred:$p, RRegs:$ra, uimm:$imm, RRegs:$rs), !or(0x1039, !shl(shift, 8))>;
  def M : KI<(outs), (ins pred:$p, RRegs:$ra, uimm:$imm, RRegs:$rs), !or(0x1039, !shl(shift, 8))>;
  }
}
defm LW  : LoadForms<2>;
defm LH  : LoadForms<1>;
defm LHU : LoadForms<1>;
defm LB  : LoadForms<0>;
defm LBU : LoadForms<0>;
defm SW  : StoreForms<2>;
defm SH  : StoreForms<1>;
defm SB  : StoreForms<0>;

let Uses = [SS, ST], Defs = [SS, ST], hasSideEffects = 1 in {
foreach op = ["SRESi", "SENSi", "SFREEi", "SSPILLi"] in
  def op : KI<(outs), (ins pred:$p, uimm:$imm), 0x022a>;
def SENSr   : KI<(outs), (ins pred:$p, RRegs:$rs), 0x022b>;
def SSPILLr : KI<(outs), (ins pred:$p, RRegs:$rs), 0x022b>;
}

// Branches: "ND" has no delay slot, "u" is unconditional (a barrier).
multiclass BranchForms<dag ins, bits<16> ts, bit ind> {
  let isBranch = 1, isTerminator = 1, isIndirectBranch = ind in {
  def "" : KI<(outs), ins, ts> { let hasDelaySlot = 1; }
  def ND : KI<(outs), ins, ts>;
  def NDu : KI<(outs), ins, ts> { let isBarrier = 1; }
  def u : KI<(outs), ins, ts> { let hasDelaySlot = 1; let isBarrier = 1; }
  }
}
let Defs = [RTR] in
defm BR : BranchForms<(ins pred:$p, brtarget:$target), 0x0a2c, 0>;
defm BRCF : BranchForms<(ins pred:$p, calltarget:$target), 0x1a2c, 0>;
defm BRR : BranchForms<(ins pred:$p, RRegs:$rs), 0x080e, 1>;
defm BRT : BranchForms<(ins pred:$p, RRegs:$rs, jtable:$table), 0x080e, 1>;
defm BRCFR : BranchForms<(ins pred:$p, RRegs:$rs), 0x180f, 1>;
defm BRCFT : BranchForms<(ins pred:$p, RRegs:$rs, jtable:$table), 0x180f, 1>;

let isCall = 1,
    Defs = [R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, R11, R12, R13, R14, R15,
            R16, R17, R18, R19, R20, SL, SH, SRB, SRO, SXB, SXO, S11, S12,
            S13, S14, S15] in {
def CALL    : KI<(outs), (ins pred:$p, calltarget:$target), 0x122c> { let hasDelaySlot = 1; }
def CALLND  : KI<(outs), (ins pred:$p, calltarget:$target), 0x122c>;
def TRAP    : KI<(outs), (ins pred:$p, calltarget:$target), 0x022c>;
def CALLR   : KI<(outs), (ins pred:$p, RRegs:$rs), 0x100e> { let hasDelaySlot = 1; }
def CALLRND : KI<(outs), (ins pred:$p, RRegs:$rs), 0x100e>;
}

let isReturn = 1, isTerminator = 1, isBarrier = 1 in {
let Uses = [SRB, SRO] in {
def RET   : KI<(outs), (ins pred:$p), 0x100d> { let hasDelaySlot = 1; }
def RETND : KI<(outs), (ins pred:$p), 0x100d>;
}
let Uses = [SXB, SXO] in {
def XRET   : KI<(outs), (ins pred:$p), 0x100d> { let hasDelaySlot = 1; }
def XRETND : KI<(outs), (ins pred:$p), 0x100d>;
}
}

// Compiler pseudo-instructions: never encoded.
let isPseudo = 1, isPredicable = 0, Itinerary = NoItinerary in {
let Uses = [RFP, RSP], Defs = [RFP, RSP] in {
def ADJCALLSTACKDOWN : KI<(outs), (ins i32imm:$amt), 0x0001>;
def ADJCALLSTACKUP   : KI<(outs), (ins i32imm:$amt1, i32imm:$amt2), 0x0001>;
}
def PSEUDO_LOOPBOUND   : KI<(outs), (ins i32imm:$min, i32imm:$max), 0x0001>;
def PSEUDO_PREG_SPILL  : KI<(outs), (ins RRegs:$base, i32imm:$off, PRegs:$ps), 0x0001>;
def PSEUDO_PREG_RELOAD : KI<(outs PRegs:$pd), (ins RRegs:$base, i32imm:$off), 0x0001>;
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
