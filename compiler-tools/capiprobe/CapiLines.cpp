/*
 * Runs LLVM's C interface over lines of text, either to print machine code as assembly or to build
 * and print a small IR function. A shared reader splits each line into tokens and hands them to
 * the callback of the chosen command, which prints its result and releases its LLVM objects before
 * the next line is read. Only the registered targets carry over between lines. An unusable triple
 * or a bad expression is reported on standard output and reading goes on, so both commands return
 * 0.
 */
#include "CapiLines.h"

#include "Korvo/KorvoTriple.h"

#include "llvm-c/Core.h"
#include "llvm-c/Disassembler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void LLVMInitializeKorvoTargetInfo();
void LLVMInitializeKorvoTargetMC();
void LLVMInitializeKorvoDisassembler();
void LLVMInitializeARMTargetInfo();
void LLVMInitializeARMTargetMC();
void LLVMInitializeARMDisassembler();
}

namespace capiprobe {

#define MAX_TOKENS 512
#define MAX_CHARS 1024

typedef void (*tokenizer_fn)(char **tokens, int ntokens);

// The tokens point into the local line buffer, which strtok cuts up in place, so a callback must
// not keep them after it returns. A line of blanks causes no call, so callbacks can count on
// tokens[0]. One read yields at most 1023 characters, and 512 one-character tokens with 511 blanks
// between them fill exactly that.
static void tokenize(FILE *In, tokenizer_fn cb) {
  char line[MAX_CHARS];
  char *tokbuf[MAX_TOKENS];

  while (fgets(line, sizeof(line), In)) {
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

// Eight byte columns are printed, the missing ones as three blanks so that the text lines up. Of a
// longer instruction only the first eight bytes show.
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
    // A length of zero means that nothing was decoded at this position: one byte is shown as
    // unknown and skipped, which keeps the loop moving towards its end.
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
    // Tested after each store, so the index stays at 127 or below. The 128 bytes gathered so far
    // are still disassembled.
    if (disbuflen >= sizeof(disbuf)) {
      fprintf(stderr, "Warning: Too long line, truncating\n");
      break;
    }
  }
  do_disassemble(triple, disbuf, disbuflen);
}

int disassemble(FILE *In) {
  LLVMInitializeKorvoTargetInfo();
  LLVMInitializeKorvoTargetMC();
  LLVMInitializeKorvoDisassembler();
  LLVMInitializeARMTargetInfo();
  LLVMInitializeARMTargetMC();
  LLVMInitializeARMDisassembler();

  tokenize(In, handle_line);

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
        // The top of the stack is the left operand: "2 5 -" computes 5 - 2 and leaves 3. The
        // result takes the lower of the two slots, so depth drops by one.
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
      // The index counts 64-bit elements, so "2 @" loads the eight bytes at offset 16 from the
      // parameter.
      LLVMValueRef off = LLVMBuildGEP2(builder, I64, param, &stack[depth - 1],
                                       1, "");
      stack[depth - 1] = LLVMBuildLoad2(builder, I64, off, "");
      break;
    }

    default: {
      char *end;
      // Base 0 lets the prefix choose the radix: 16, 0x10 and 020 all give sixteen.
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

  // A null result means that the reason has been printed already; the half-built module is then
  // discarded without being shown.
  LLVMValueRef res = build_from_tokens(tokens + 1, ntokens - 1, builder, param);
  if (res) {
    char *irstr = LLVMPrintModuleToString(M);
    puts(irstr);
    LLVMDisposeMessage(irstr);
  }

  LLVMDisposeBuilder(builder);
  LLVMDisposeModule(M);
}

int calc(FILE *In) {
  tokenize(In, handle_calc_line);
  return 0;
}

} // namespace capiprobe
