//===- engine/ExternalFunctions.cpp - Host handlers of declared functions -===//
//
// A function without a body runs as a host handler found by name: process
// control, formatted output and input, and the memory routines that lowered
// intrinsics call. Every other external function is a fatal error.
//
//===----------------------------------------------------------------------===//
#include "interpreter/engine/Interpreter.h"

#include "llvm/IR/DerivedTypes.h"
#include "llvm/IR/Function.h"
#include "llvm/Support/DynamicLibrary.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

using namespace llvm;

namespace quarn {
namespace interp {

// Resolves a bodiless function to a host handler and runs it on argument values the interpreter
// has already evaluated. Calls enter at callExternalFunction, which looks a handler up once per
// function, keeps it in the function's CFunction entry and fits integer results to the declared
// type. lookupFunction searches the table that initializeExternalFunctions fills during
// construction, then the symbols of the process. The table and the cache of resolved functions are
// static, so interpreters share them under one lock, and forgetExternalFunctions removes an
// interpreter's entries when it is destroyed.
static std::map<std::string, ExFunc> FuncNames;
// Keyed by the address of the Function object, so an entry must not outlive its module. It is
// created on the first successful look-up and stays null until then.
static std::map<const Function *, ExFunc> *ExportedFunctions;
static std::recursive_mutex *FunctionsLock;
// Handlers receive only a type and the arguments; atexit and exit reach the interpreter through
// this pointer, which callExternalFunction sets before each handler runs.
static Interpreter *TheInterpreter;

// The mutex must be recursive: callExternalFunction holds it while calling lookupFunction, which
// takes it again.
static std::recursive_mutex &Lock() {
  if (!FunctionsLock)
    FunctionsLock = new std::recursive_mutex;
  return *FunctionsLock;
}

// One letter per type for the names lookupFunction builds. Integer widths without a case of their
// own share 'N', and other types not listed share 'U', so such signatures can yield the same name.
static char getTypeID(Type *Ty) {
  switch (Ty->getTypeID()) {
  case Type::VoidTyID: return 'V';
  case Type::IntegerTyID:
    switch (cast<IntegerType>(Ty)->getBitWidth()) {
    case 1: return 'o';
    case 8: return 'B';
    case 16: return 'S';
    case 32: return 'I';
    case 64: return 'L';
    default: return 'N';
    }
  case Type::FloatTyID: return 'F';
  case Type::DoubleTyID: return 'D';
  case Type::FunctionTyID: return 'M';
  case Type::StructTyID: return 'T';
  case Type::ArrayTyID: return 'A';
  case Type::PointerTyID: return 'P';
  default: return 'U';
  }
}

// Tries the name with the signature first, then the generic one in the table, then the generic one
// among the process's symbols. For puts returning i32 and taking a pointer these are "lle_IP_puts"
// and then "lle_X_puts". Variadic arguments add no letters, since only the declared parameters are
// walked. Returns null if nothing matches.
static ExFunc lookupFunction(const Function *F) {
  FunctionType *FT = F->getFunctionType();
  std::string ExtName = "lle_";
  ExtName += getTypeID(FT->getReturnType());
  for (Type *T : FT->params())
    ExtName += getTypeID(T);
  ExtName += "_" + F->getName().str();

  std::lock_guard<std::recursive_mutex> G(Lock());
  ExFunc Fn = FuncNames[ExtName];
  if (!Fn)
    Fn = FuncNames["lle_X_" + F->getName().str()];
  if (!Fn)
    Fn = reinterpret_cast<ExFunc>(
        sys::DynamicLibrary::SearchForAddressOfSymbol("lle_X_" + F->getName().str()));
  // Only hits enter the shared cache; a miss is remembered by the caller through HandlerLooked.
  if (Fn) {
    if (!ExportedFunctions)
      ExportedFunctions = new std::map<const Function *, ExFunc>;
    (*ExportedFunctions)[F] = Fn;
  }
  return Fn;
}

GenericValue Interpreter::callExternalFunction(Function *F,
                                               const std::vector<GenericValue> &Args) {
  TheInterpreter = this;
  // Nothing is translated for a declaration; this fetches its lasting entry. The entry also puts F
  // into Compiled, which forgetExternalFunctions walks to find what to erase.
  CFunction &CF = compile(F);
  if (!CF.HandlerLooked) {
    std::lock_guard<std::recursive_mutex> G(Lock());
    CF.Handler = nullptr;
    if (ExportedFunctions) {
      auto It = ExportedFunctions->find(F);
      if (It != ExportedFunctions->end())
        CF.Handler = It->second;
    }
    if (!CF.Handler)
      CF.Handler = lookupFunction(F);
    // Set after a failed search too, so that a null Handler is not looked up again.
    CF.HandlerLooked = true;
  }
  if (CF.Handler) {
    GenericValue R = CF.Handler(F->getFunctionType(), Args);
    // Integer results take the width of the declared return type.
    if (auto *IT = dyn_cast<IntegerType>(F->getReturnType()))
      R.IntVal = R.IntVal.zextOrTrunc(IT->getBitWidth());
    return R;
  }
  // The one unresolved name that is not fatal: it is reported and the call yields a default value.
  if (F->getName() == "__main") {
    errs() << "Tried to execute an unknown external function: " << *F->getType()
           << " __main\n"
           << "Recompiling LLVM with --enable-libffi might help.\n";
    return GenericValue();
  }
  Fatal("Tried to execute an unknown external function: " + F->getName());
}

// The width given here need not match the callee's declaration, because callExternalFunction
// extends or truncates the integer afterwards.
static GenericValue IntResult(uint64_t V, unsigned Bits = 32) {
  GenericValue R;
  R.IntVal = APInt(Bits, V);
  return R;
}

static const GenericValue &Arg(const std::vector<GenericValue> &Args, size_t K,
                               const char *Who) {
  if (K >= Args.size())
    Fatal(Twine(Who) + ": too few arguments");
  return Args[K];
}

static GenericValue lle_X_atexit(FunctionType *, const std::vector<GenericValue> &Args) {
  TheInterpreter->addAtExitHandler(
      static_cast<Function *>(Arg(Args, 0, "atexit").PointerVal));
  // A one-bit zero, widened to the declared return type by callExternalFunction.
  return IntResult(0, 1);
}

// Has no return statement because exitCalled ends in std::exit, after dropping the frames, running
// the atexit handlers and flushing outs.
static GenericValue lle_X_exit(FunctionType *, const std::vector<GenericValue> &Args) {
  TheInterpreter->exitCalled(Arg(Args, 0, "exit"));
}

static GenericValue lle_X_abort(FunctionType *, const std::vector<GenericValue> &) {
  // The signal normally ends the process without flushing outs, so text still buffered there would
  // be lost. The atexit handlers are not run.
  outs().flush();
  std::raise(SIGABRT);
  return GenericValue();
}

// Appends one conversion produced by the host's snprintf.
template <typename T>
static void AppendConversion(std::string &Out, const std::string &Spec, T V) {
  char Small[128];
  int N = std::snprintf(Small, sizeof(Small), Spec.c_str(), V);
  if (N < 0)
    return;
  // A length of 127 still fits with its terminator; from 128 on the text was cut, and it is
  // formatted again into a buffer of exactly N + 1 bytes. Appending by length keeps a zero byte
  // written by %c.
  if (size_t(N) < sizeof(Small)) {
    Out.append(Small, size_t(N));
    return;
  }
  std::string Big(size_t(N) + 1, '\0');
  std::snprintf(&Big[0], Big.size(), Spec.c_str(), V);
  Out.append(Big.data(), size_t(N));
}

// First is the index of the first value to convert: 1 for printf, 2 for sprintf and fprintf, whose
// destination comes before the format. Conversions take values in order, running out is fatal, and
// surplus values are ignored.
std::string FormatPrintf(const char *Fmt, const std::vector<GenericValue> &Args,
                         size_t First) {
  std::string Out;
  size_t ArgNo = First;
  auto Next = [&]() -> const GenericValue & { return Arg(Args, ArgNo++, "printf"); };
  if (!Fmt)
    Fatal("printf: null format string");
  while (*Fmt) {
    // A backslash and the character after it are copied unchanged, so a percent sign there starts
    // no conversion.
    if (*Fmt == '\\') {
      Out += *Fmt++;
      if (*Fmt)
        Out += *Fmt++;
      continue;
    }
    if (*Fmt != '%') {
      Out += *Fmt++;
      continue;
    }
    // Only flags, width, precision and length may stand between the percent
    // sign and the conversion letter; the host formatter never sees more.
    std::string Spec = "%";
    ++Fmt;
    unsigned HowLong = 0;
    char Last = 0;
    while (*Fmt) {
      const char C = *Fmt++;
      if (std::strchr("cdiuoxXeEgGfps%", C)) {
        Last = C;
        Spec += C;
        break;
      }
      if (!std::strchr("-+ #0123456789.hlL", C)) {
        Last = C;
        break;
      }
      // Long modifiers are counted and left out of Spec; the integer case puts its own back to
      // match the type it passes.
      if (C == 'l' || C == 'L')
        ++HowLong;
      else
        Spec += C;
    }
    if (!Last)
      break; // the format ended inside the specification
    switch (Last) {
    // Takes no argument, and flags or width are dropped: "%5%" gives a single percent sign.
    case '%':
      Out += '%';
      break;
    case 'c':
      AppendConversion(Out, Spec, unsigned(Next().IntVal.getZExtValue() & 0xffffffffu));
      break;
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': {
      const GenericValue &V = Next();
      if (HowLong) {
        // The length goes just before the letter: "%-5ld" was collected as "%-5d" and becomes
        // "%-5lld", matching the unsigned long long passed.
        Spec.insert(Spec.size() - 1, "ll");
        AppendConversion(Out, Spec,
                         (unsigned long long)V.IntVal.zextOrTrunc(64).getZExtValue());
      } else {
        AppendConversion(Out, Spec, unsigned(V.IntVal.zextOrTrunc(32).getZExtValue()));
      }
      break;
    }
    case 'e': case 'E': case 'g': case 'G': case 'f':
      AppendConversion(Out, Spec, Next().DoubleVal);
      break;
    case 'p':
      AppendConversion(Out, Spec, Next().PointerVal);
      break;
    case 's': {
      const char *S = static_cast<const char *>(Next().PointerVal);
      AppendConversion(Out, Spec, S ? S : "(null)");
      break;
    }
    default:
      // The report goes to errs and not into the result; no argument is consumed, and copying
      // resumes after the offending character.
      errs() << "<unknown printf code '" << Last << "'!>";
      break;
    }
  }
  return Out;
}

static const char *Str(const std::vector<GenericValue> &Args, size_t K, const char *Who) {
  return static_cast<const char *>(Arg(Args, K, Who).PointerVal);
}

static GenericValue lle_X_sprintf(FunctionType *, const std::vector<GenericValue> &Args) {
  char *Buf = static_cast<char *>(Arg(Args, 0, "sprintf").PointerVal);
  std::string Text = FormatPrintf(Str(Args, 1, "sprintf"), Args, 2);
  // The extra byte is the terminator, which the returned count leaves out. Copying by size also
  // carries over zero bytes inside the text.
  std::memcpy(Buf, Text.c_str(), Text.size() + 1);
  return IntResult(Text.size());
}

static GenericValue lle_X_printf(FunctionType *, const std::vector<GenericValue> &Args) {
  std::string Text = FormatPrintf(Str(Args, 0, "printf"), Args, 1);
  outs() << Text;
  return IntResult(Text.size());
}

static GenericValue lle_X_fprintf(FunctionType *, const std::vector<GenericValue> &Args) {
  auto *Stream = static_cast<FILE *>(Arg(Args, 0, "fprintf").PointerVal);
  std::string Text = FormatPrintf(Str(Args, 1, "fprintf"), Args, 2);
  // printf text waits in the buffer of outs, separate from the C stream's; flushing first keeps
  // the two in program order when both reach the same place.
  outs().flush();
  std::fwrite(Text.data(), 1, Text.size(), Stream);
  return IntResult(Text.size());
}

// The pointer arguments of a scanf call from First on, at most Max of them.
static void ScanTargets(const std::vector<GenericValue> &Args, size_t First, size_t Max,
                        void *(&P)[10], const char *Who) {
  // With First 2 and Max 8, as for sscanf, ten arguments pass and eleven are fatal. Slots without
  // an argument become null, so the callers can always pass a fixed number of pointers.
  if (Args.size() > First + Max)
    Fatal(Twine(Who) + ": more than " + Twine(Max) +
                       " target arguments are not supported");
  for (size_t K = 0; K != 10; ++K)
    P[K] = First + K < Args.size() ? Args[First + K].PointerVal : nullptr;
}

static GenericValue lle_X_sscanf(FunctionType *, const std::vector<GenericValue> &Args) {
  const char *In = Str(Args, 0, "sscanf"), *Fmt = Str(Args, 1, "sscanf");
  void *P[10];
  ScanTargets(Args, 2, 8, P, "sscanf");
  // The cast keeps an EOF result of -1 within 32 bits, as 0xffffffff, instead of sign-extending it
  // to 64.
  return IntResult(unsigned(
      std::sscanf(In, Fmt, P[0], P[1], P[2], P[3], P[4], P[5], P[6], P[7])));
}

static GenericValue lle_X_scanf(FunctionType *, const std::vector<GenericValue> &Args) {
  const char *Fmt = Str(Args, 0, "scanf");
  void *P[10];
  ScanTargets(Args, 1, 9, P, "scanf");
  // Shows any pending prompt before the host may block on input.
  outs().flush();
  return IntResult(
      unsigned(std::scanf(Fmt, P[0], P[1], P[2], P[3], P[4], P[5], P[6], P[7], P[8])));
}

static GenericValue lle_X_memset(FunctionType *, const std::vector<GenericValue> &Args) {
  void *Dst = Arg(Args, 0, "memset").PointerVal;
  std::memset(Dst, int(Arg(Args, 1, "memset").IntVal.getSExtValue()),
              size_t(Arg(Args, 2, "memset").IntVal.getZExtValue()));
  // Returns the destination as the C function does; for a callee declared void the value is not
  // stored.
  return GenericValue(Dst);
}

static GenericValue lle_X_memcpy(FunctionType *, const std::vector<GenericValue> &Args) {
  void *Dst = Arg(Args, 0, "memcpy").PointerVal;
  std::memcpy(Dst, Arg(Args, 1, "memcpy").PointerVal,
              size_t(Arg(Args, 2, "memcpy").IntVal.getZExtValue()));
  return GenericValue(Dst);
}

// Resolved callees of this interpreter's module leave the cache with it.
void Interpreter::forgetExternalFunctions() {
  std::lock_guard<std::recursive_mutex> G(Lock());
  if (!ExportedFunctions)
    return;
  // A later module could place a Function at the same address and would then pick up a stale
  // handler. Erasing a key that was never cached does nothing.
  Compiled.forEach([&](const void *F, CFunction *) {
    ExportedFunctions->erase(static_cast<const Function *>(F));
  });
}

// Runs for each interpreter constructed, and repeating it just stores the same pointers again. A
// handler added here needs the "lle_X_" prefix, or a name with the exact signature letters, for
// lookupFunction to find it.
void Interpreter::initializeExternalFunctions() {
  std::lock_guard<std::recursive_mutex> G(Lock());
  FuncNames["lle_X_atexit"] = lle_X_atexit;
  FuncNames["lle_X_exit"] = lle_X_exit;
  FuncNames["lle_X_abort"] = lle_X_abort;
  FuncNames["lle_X_printf"] = lle_X_printf;
  FuncNames["lle_X_sprintf"] = lle_X_sprintf;
  FuncNames["lle_X_sscanf"] = lle_X_sscanf;
  FuncNames["lle_X_scanf"] = lle_X_scanf;
  FuncNames["lle_X_fprintf"] = lle_X_fprintf;
  FuncNames["lle_X_memset"] = lle_X_memset;
  FuncNames["lle_X_memcpy"] = lle_X_memcpy;
}

} // namespace interp
} // namespace quarn
