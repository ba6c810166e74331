// capiprobe: exercises LLVM's C interface: lists bitcode and object
// contents and the registered targets, disassembles hexadecimal machine
// code and builds IR from reverse-Polish arithmetic.
#include "ToolStart.h"
#include "CapiLines.h"
#include "OutputCheck.h"
#include "SymbolOffsets.h"

#include "llvm-c/BitReader.h"
#include "llvm-c/Core.h"
#include "llvm-c/Initialization.h"
#include "llvm-c/Object.h"
#include "llvm-c/Target.h"
#include "llvm-c/TargetMachine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
// Declared by hand with C linkage; the names must match what the Korvo and ARM target libraries
// define, or the link fails.
void LLVMInitializeKorvoTargetInfo();
void LLVMInitializeKorvoTarget();
void LLVMInitializeARMTargetInfo();
void LLVMInitializeARMTarget();
}

// Standard input as a memory buffer; ends the program when it fails.
static LLVMMemoryBufferRef read_stdin() {
  LLVMMemoryBufferRef MB;
  char *msg = nullptr;
  // The C interface returns nonzero on failure and sets the message. As the program ends here,
  // callers need not test the buffer.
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

// The caller owns the returned module and must dispose of it. A failed parse ends the program with
// status 1, so the commands need no check of their own.
static LLVMModuleRef load_module() {
  LLVMMemoryBufferRef MB = read_stdin();
  LLVMModuleRef M;
  char *msg = nullptr;

  if (LLVMParseBitcode(MB, &M, &msg)) {
    fprintf(stderr, "Error parsing bitcode: %s\n", msg);
    LLVMDisposeMemoryBuffer(MB);
    exit(1);
  }

  // LLVMParseBitcode reads the whole module at once and leaves the buffer with its caller, so the
  // buffer can go before the module is used.
  LLVMDisposeMemoryBuffer(MB);
  return M;
}

static int module_dump() {
  LLVMModuleRef M = load_module();

  char *irstr = LLVMPrintModuleToString(M);
  puts(irstr);
  // Strings handed out by LLVM must be released through LLVM, not with free().
  LLVMDisposeMessage(irstr);

  LLVMDisposeModule(M);
  return 0;
}

// A declaration has no body and gets a single line. For a definition the walk counts blocks and
// instructions and names the callee of each call instruction; an invoke is a different instruction
// class, so it is counted but not listed as a call.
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
          // LLVM keeps the callee behind the arguments: a plain call with two arguments has three
          // operands, and the callee is operand 2. A call through an unnamed value prints an empty
          // name.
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
    // This is the type of the global used as a value, which is a pointer, and not the type of the
    // data it holds.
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

// The info steps enter the targets in LLVM's registry, which the loop below walks; without them it
// would find nothing. The listing follows the registry's own order, which need not be the order of
// these calls.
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

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

static int object_list_sections() {
  LLVMMemoryBufferRef MB = read_stdin();
  // The object takes over the buffer, even when creation fails, so the buffer is not disposed of
  // here. Disposing of the object releases both.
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

  // The iterator refers to the object and therefore goes first.
  LLVMDisposeSectionIterator(sect);
  LLVMDisposeObjectFile(O);
  return 0;
}

static int object_list_symbols() {
  LLVMMemoryBufferRef MB = read_stdin();
  // File offsets are no longer part of the C interface: computed aside
  // over the same bytes.
  std::vector<uint64_t> Offsets;
  // Has to run before LLVMCreateObjectFile, while the buffer still belongs to this function, which
  // is also why the failing branch disposes of it. Input that is no object at all passes this test
  // with an empty list and is rejected by the next one.
  if (!capiprobe::symbolFileOffsets(MB, Offsets)) {
    LLVMDisposeMemoryBuffer(MB);
    fprintf(stderr, "Error reading object\n");
    exit(1);
  }
  LLVMObjectFileRef O = LLVMCreateObjectFile(MB);
  if (!O) {
    fprintf(stderr, "Error reading object\n");
    exit(1);
  }

  LLVMSectionIteratorRef sect = LLVMGetSections(O);
  LLVMSymbolIteratorRef sym = LLVMGetSymbols(O);
  // Counts in step with the symbol iterator, since Offsets is matched to the symbols by position
  // alone. A symbol past the end of the list prints with all bits set, the same mark as a symbol
  // without an offset.
  size_t Index = 0;
  while (!LLVMIsSymbolIteratorAtEnd(O, sym)) {
    // One section iterator serves all symbols: each call moves it to the section of the current
    // symbol, wherever it stood before.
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

// Malformed bitcode or objects can crash the library's readers: the
// commands that read them run in a child process, and a crash is a
// reading error.
static int reading_module(int (*command)()) {
  int status = korvo_tools::runIsolatedWriting(command);
  // A status of zero or more is passed on as it is. Only a negative one is reported here, in the
  // same form that load_module uses for a failed parse.
  if (status >= 0)
    return status;
  fprintf(stderr, "Error parsing bitcode: %s\n", "malformed bitcode");
  return 1;
}

static int reading_object(int (*command)()) {
  // The same rule as in reading_module, with the message that the object commands print
  // themselves.
  int status = korvo_tools::runIsolatedWriting(command);
  if (status >= 0)
    return status;
  fprintf(stderr, "Error reading object\n");
  return 1;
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

// Exactly one argument is accepted; none, several or an unknown one prints the usage and returns
// 1. Commands that parse bitcode or objects go through the reading wrappers, while the target list
// and the line-driven commands run directly in this process.
int main(int argc, char **argv) {
  korvo_tools::exitOnFatalError();
  korvo_tools::exitOnOutputError(argv[0]);
  LLVMPassRegistryRef pr = LLVMGetGlobalPassRegistry();
  LLVMInitializeCore(pr);

  if (argc == 2 && !strcmp(argv[1], "--module-dump")) {
    return reading_module(module_dump);
  } else if (argc == 2 && !strcmp(argv[1], "--module-list-functions")) {
    return reading_module(module_list_functions);
  } else if (argc == 2 && !strcmp(argv[1], "--module-list-globals")) {
    return reading_module(module_list_globals);
  } else if (argc == 2 && !strcmp(argv[1], "--targets-list")) {
    return targets_list();
  } else if (argc == 2 && !strcmp(argv[1], "--object-list-sections")) {
    return reading_object(object_list_sections);
  } else if (argc == 2 && !strcmp(argv[1], "--object-list-symbols")) {
    return reading_object(object_list_symbols);
  } else if (argc == 2 && !strcmp(argv[1], "--disassemble")) {
    return capiprobe::disassemble(stdin);
  } else if (argc == 2 && !strcmp(argv[1], "--calc")) {
    return capiprobe::calc(stdin);
  } else {
    print_usage();
  }

  return 1;
}
