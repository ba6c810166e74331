// capiprobe: exercises LLVM's C interface: lists bitcode and object
// contents and the registered targets, disassembles hexadecimal machine
// code and builds IR from reverse-Polish arithmetic.
#include "SymbolOffsets.h"

#include "Korvo/KorvoTriple.h"

#include "llvm-c/BitReader.h"
#include "llvm-c/Core.h"
#include "llvm-c/Disassembler.h"
#include "llvm-c/Initialization.h"
#include "llvm-c/Object.h"
#include "llvm-c/Target.h"
#include "llvm-c/TargetMachine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
void LLVMInitializeKorvoTargetInfo();
void LLVMInitializeKorvoTarget();
void LLVMInitializeKorvoTargetMC();
void LLVMInitializeKorvoDisassembler();
void LLVMInitializeARMTargetInfo();
void LLVMInitializeARMTarget();
void LLVMInitializeARMTargetMC();
void LLVMInitializeARMDisassembler();
}

#define MAX_TOKENS 512
#define MAX_CHARS 1024

typedef void (*tokenizer_fn)(char **tokens, int ntokens);

static void tokenize_stdin(tokenizer_fn cb) {
  char line[MAX_CHARS];
  char *tokbuf[MAX_TOKENS];

  while (fgets(line, sizeof(line), stdin)) {
    int c = 0;

    if (line[0] == ';' || line[0] == '\n')
      continue;

    while (c < MAX_TOKENS) {
      tokbuf[c] = strtok(c ? nullptr : line, " \n");
      if (!tokbuf[c])
        break;
      ++c;
    }
    if (c)
      cb(tokbuf, c);
  }
}

static LLVMModuleRef load_module() {
  LLVMMemoryBufferRef MB;
  LLVMModuleRef M;
  char *msg = nullptr;

  if (LLVMCreateMemoryBufferWithSTDIN(&MB, &msg)) {
    fprintf(stderr, "Error reading file: %s\n", msg);
    exit(1);
  }

  if (LLVMParseBitcode(MB, &M, &msg)) {
    fprintf(stderr, "Error parsing bitcode: %s\n", msg);
    LLVMDisposeMemoryBuffer(MB);
    exit(1);
  }

  LLVMDisposeMemoryBuffer(MB);
  return M;
}

static int module_dump() {
  LLVMModuleRef M = load_module();

  char *irstr = LLVMPrintModuleToString(M);
  puts(irstr);
  LLVMDisposeMessage(irstr);

  LLVMDisposeModule(M);
  return 0;
}

static int module_list_functions() {
  LLVMModuleRef M = load_module();

  for (LLVMValueRef f = LLVMGetFirstFunction(M); f;
       f = LLVMGetNextFunction(f)) {
    if (LLVMIsDeclaration(f)) {
      printf("FunctionDeclaration: %s\n", LLVMGetValueName(f));
      continue;
    }
    unsigned nisn = 0;
    unsigned nbb = 0;

    printf("FunctionDefinition: %s [#bb=%u]\n", LLVMGetValueName(f),
           LLVMCountBasicBlocks(f));

    for (LLVMBasicBlockRef bb = LLVMGetFirstBasicBlock(f); bb;
         bb = LLVMGetNextBasicBlock(bb)) {
      nbb++;
      for (LLVMValueRef isn = LLVMGetFirstInstruction(bb); isn;
           isn = LLVMGetNextInstruction(isn)) {
        nisn++;
        if (LLVMIsACallInst(isn)) {
          LLVMValueRef callee =
              LLVMGetOperand(isn, LLVMGetNumOperands(isn) - 1);
          printf(" calls: %s\n", LLVMGetValueName(callee));
        }
      }
    }
    printf(" #isn: %u\n", nisn);
    printf(" #bb: %u\n\n", nbb);
  }

  LLVMDisposeModule(M);
  return 0;
}

static int module_list_globals() {
  LLVMModuleRef M = load_module();

  for (LLVMValueRef g = LLVMGetFirstGlobal(M); g; g = LLVMGetNextGlobal(g)) {
    LLVMTypeRef T = LLVMTypeOf(g);
    char *s = LLVMPrintTypeToString(T);
    printf("Global%s: %s %s\n",
           LLVMIsDeclaration(g) ? "Declaration" : "Definition",
           LLVMGetValueName(g), s);
    LLVMDisposeMessage(s);
  }

  LLVMDisposeModule(M);
  return 0;
}

static int targets_list() {
  // Korvo first in each step, then ARM.
  LLVMInitializeKorvoTargetInfo();
  LLVMInitializeARMTargetInfo();
  LLVMInitializeKorvoTarget();
  LLVMInitializeARMTarget();

  for (LLVMTargetRef t = LLVMGetFirstTarget(); t; t = LLVMGetNextTarget(t)) {
    printf("%s", LLVMGetTargetName(t));
    if (LLVMTargetHasJIT(t))
      printf(" (+jit)");
    printf("\n - %s\n", LLVMGetTargetDescription(t));
  }
  return 0;
}

// Standard input as a memory buffer; ends the program when it fails.
static LLVMMemoryBufferRef read_stdin() {
  LLVMMemoryBufferRef MB;
  char *msg = nullptr;
  if (LLVMCreateMemoryBufferWithSTDIN(&MB, &msg)) {
    fprintf(stderr, "Error reading file: %s\n", msg);
    exit(1);
  }
  return MB;
}

// The section's name; an empty name may come back as no string at all.
static const char *section_name(LLVMSectionIteratorRef sect) {
  const char *Name = LLVMGetSectionName(sect);
  return Name ? Name : "";
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

static int object_list_sections() {
  LLVMMemoryBufferRef MB = read_stdin();
  LLVMObjectFileRef O = LLVMCreateObjectFile(MB);
  if (!O) {
    fprintf(stderr, "Error reading object\n");
    exit(1);
  }

  LLVMSectionIteratorRef sect = LLVMGetSections(O);
  while (!LLVMIsSectionIteratorAtEnd(O, sect)) {
    printf("'%s': @0x%08lx +%lu\n", section_name(sect),
           (unsigned long)LLVMGetSectionAddress(sect),
           (unsigned long)LLVMGetSectionSize(sect));
    LLVMMoveToNextSection(sect);
  }

  LLVMDisposeSectionIterator(sect);
  LLVMDisposeObjectFile(O);
  return 0;
}

static int object_list_symbols() {
  LLVMMemoryBufferRef MB = read_stdin();
  // File offsets are no longer part of the C interface: computed aside
  // over the same bytes.
  std::vector<uint64_t> Offsets = capiprobe::symbolFileOffsets(MB);
  LLVMObjectFileRef O = LLVMCreateObjectFile(MB);
  if (!O) {
    fprintf(stderr, "Error reading object\n");
    exit(1);
  }

  LLVMSectionIteratorRef sect = LLVMGetSections(O);
  LLVMSymbolIteratorRef sym = LLVMGetSymbols(O);
  size_t Index = 0;
  while (!LLVMIsSymbolIteratorAtEnd(O, sym)) {
    LLVMMoveToContainingSection(sect, sym);
    // An undefined symbol has no section to name.
    const char *SectName =
        LLVMIsSectionIteratorAtEnd(O, sect) ? "" : section_name(sect);
    printf("%s @0x%08lx/0x%08lx +%lu (%s)\n", LLVMGetSymbolName(sym),
           (unsigned long)LLVMGetSymbolAddress(sym),
           (unsigned long)(Index < Offsets.size() ? Offsets[Index] : ~0ULL),
           (unsigned long)LLVMGetSymbolSize(sym), SectName);
    LLVMMoveToNextSymbol(sym);
    ++Index;
  }

  LLVMDisposeSymbolIterator(sym);
  LLVMDisposeSectionIterator(sect);
  LLVMDisposeObjectFile(O);
  return 0;
}

#pragma GCC diagnostic pop

static void pprint(int pos, unsigned char *buf, int len, const char *disasm) {
  printf("%04x:  ", pos);
  for (int i = 0; i < 8; i++) {
    if (i < len)
      printf("%02x ", buf[i]);
    else
      printf("   ");
  }
  printf("   %s\n", disasm);
}

static void do_disassemble(const char *triple, unsigned char *buf, int siz) {
  // Only a triple that names Korvo may fall to the Korvo target, which
  // takes every triple of unknown architecture.
  LLVMDisasmContextRef D = nullptr;
  llvm::Triple T(triple);
  if (T.getArch() != llvm::Triple::UnknownArch || korvo::isKorvoTriple(T))
    D = LLVMCreateDisasm(triple, nullptr, 0, nullptr, nullptr);
  char outline[1024];
  int pos;

  if (!D) {
    printf("ERROR: Couldn't create disassebler for triple %s\n", triple);
    return;
  }

  pos = 0;
  while (pos < siz) {
    size_t l = LLVMDisasmInstruction(D, buf + pos, siz - pos, 0, outline,
                                     sizeof(outline));
    if (!l) {
      pprint(pos, buf + pos, 1, "\t???");
      pos++;
    } else {
      pprint(pos, buf + pos, l, outline);
      pos += l;
    }
  }

  LLVMDisasmDispose(D);
}

static void handle_line(char **tokens, int ntokens) {
  unsigned char disbuf[128];
  size_t disbuflen = 0;
  char *triple = tokens[0];

  printf("triple: %s\n", triple);

  for (int i = 1; i < ntokens; i++) {
    disbuf[disbuflen++] = strtol(tokens[i], nullptr, 16);
    if (disbuflen >= sizeof(disbuf)) {
      fprintf(stderr, "Warning: Too long line, truncating\n");
      break;
    }
  }
  do_disassemble(triple, disbuf, disbuflen);
}

static int disassemble() {
  LLVMInitializeKorvoTargetInfo();
  LLVMInitializeKorvoTargetMC();
  LLVMInitializeKorvoDisassembler();
  LLVMInitializeARMTargetInfo();
  LLVMInitializeARMTargetMC();
  LLVMInitializeARMDisassembler();

  tokenize_stdin(handle_line);

  return 0;
}

#define MAX_DEPTH 32

static LLVMValueRef build_from_tokens(char **tokens, int ntokens,
                                      LLVMBuilderRef builder,
                                      LLVMValueRef param) {
  LLVMValueRef stack[MAX_DEPTH];
  int depth = 0;

  for (int i = 0; i < ntokens; i++) {
    char tok = tokens[i][0];
    switch (tok) {
    case '+':
    case '-':
    case '*':
    case '/':
    case '&':
    case '|':
    case '^':
      if (depth < 2) {
        puts("stack underflow");
        return nullptr;
      }

      {
        LLVMOpcode Op;
        switch (tok) {
        case '+': Op = LLVMAdd; break;
        case '-': Op = LLVMSub; break;
        case '*': Op = LLVMMul; break;
        case '/': Op = LLVMSDiv; break;
        case '&': Op = LLVMAnd; break;
        case '|': Op = LLVMOr; break;
        default: Op = LLVMXor; break;
        }
        stack[depth - 2] = LLVMBuildBinOp(builder, Op, stack[depth - 1],
                                          stack[depth - 2], "");
      }
      depth--;
      break;

    case '@': {
      if (depth < 1) {
        puts("stack underflow");
        return nullptr;
      }

      LLVMTypeRef I64 = LLVMInt64Type();
      LLVMValueRef off = LLVMBuildGEP2(builder, I64, param, &stack[depth - 1],
                                       1, "");
      stack[depth - 1] = LLVMBuildLoad2(builder, I64, off, "");
      break;
    }

    default: {
      char *end;
      long val = strtol(tokens[i], &end, 0);
      if (end[0] != '\0') {
        puts("error parsing number");
        return nullptr;
      }

      if (depth >= MAX_DEPTH) {
        puts("stack overflow");
        return nullptr;
      }

      stack[depth++] = LLVMConstInt(LLVMInt64Type(), val, 1);
      break;
    }
    }
  }

  if (depth < 1) {
    puts("stack underflow at return");
    return nullptr;
  }

  LLVMBuildRet(builder, stack[depth - 1]);

  return stack[depth - 1];
}

static void handle_calc_line(char **tokens, int ntokens) {
  char *name = tokens[0];
  LLVMTypeRef I64ptr = LLVMPointerType(LLVMInt64Type(), 0);

  LLVMModuleRef M = LLVMModuleCreateWithName(name);

  LLVMValueRef F = LLVMAddFunction(
      M, name, LLVMFunctionType(LLVMInt64Type(), &I64ptr, 1, 0));
  LLVMBuilderRef builder = LLVMCreateBuilder();
  LLVMPositionBuilderAtEnd(builder, LLVMAppendBasicBlock(F, "entry"));

  LLVMValueRef param;
  LLVMGetParams(F, &param);
  LLVMSetValueName(param, "in");

  LLVMValueRef res = build_from_tokens(tokens + 1, ntokens - 1, builder, param);
  if (res) {
    char *irstr = LLVMPrintModuleToString(M);
    puts(irstr);
    LLVMDisposeMessage(irstr);
  }

  LLVMDisposeBuilder(builder);
  LLVMDisposeModule(M);
}

static int calc() {
  tokenize_stdin(handle_calc_line);
  return 0;
}

static void print_usage() {
  fprintf(stderr, "capiprobe command\n\n");
  fprintf(stderr, " Commands:\n");
  fprintf(stderr, "  * --module-dump\n");
  fprintf(stderr, "    Read bytecode from stdin - print disassembly\n\n");
  fprintf(stderr, "  * --module-list-functions\n");
  fprintf(stderr,
          "    Read bytecode from stdin - list summary of functions\n\n");
  fprintf(stderr, "  * --module-list-globals\n");
  fprintf(stderr, "    Read bytecode from stdin - list summary of globals\n\n");
  fprintf(stderr, "  * --targets-list\n");
  fprintf(stderr, "    List available targets\n\n");
  fprintf(stderr, "  * --object-list-sections\n");
  fprintf(stderr, "    Read object file form stdin - list sections\n\n");
  fprintf(stderr, "  * --object-list-symbols\n");
  fprintf(stderr,
          "    Read object file form stdin - list symbols (like symlist)\n\n");
  fprintf(stderr, "  * --disassemble\n");
  fprintf(stderr, "    Read lines of triple, hex ascii machine code from stdin "
                  "- print disassembly\n\n");
  fprintf(stderr, "  * --calc\n");
  fprintf(stderr,
          "    Read lines of name, rpn from stdin - print generated module\n\n");
}

int main(int argc, char **argv) {
  LLVMPassRegistryRef pr = LLVMGetGlobalPassRegistry();
  LLVMInitializeCore(pr);

  if (argc == 2 && !strcmp(argv[1], "--module-dump")) {
    return module_dump();
  } else if (argc == 2 && !strcmp(argv[1], "--module-list-functions")) {
    return module_list_functions();
  } else if (argc == 2 && !strcmp(argv[1], "--module-list-globals")) {
    return module_list_globals();
  } else if (argc == 2 && !strcmp(argv[1], "--targets-list")) {
    return targets_list();
  } else if (argc == 2 && !strcmp(argv[1], "--object-list-sections")) {
    return object_list_sections();
  } else if (argc == 2 && !strcmp(argv[1], "--object-list-symbols")) {
    return object_list_symbols();
  } else if (argc == 2 && !strcmp(argv[1], "--disassemble")) {
    return disassemble();
  } else if (argc == 2 && !strcmp(argv[1], "--calc")) {
    return calc();
  } else {
    print_usage();
  }

  return 1;
}
