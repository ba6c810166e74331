#include "COFFDumper.h"
#include "ObjectChecks.h"

#include "llvm/BinaryFormat/COFF.h"
#include "llvm/Object/Error.h"
#include "llvm/Support/Endian.h"
#include "llvm/Support/YAMLTraits.h"

#include <cstring>

using namespace llvm;
using namespace llvm::object;

namespace yamlify {

// Keeps the first error; false when there was one.
bool COFFDumper::check(Error E) {
  if (!E)
    return true;
  Err = std::move(E);
  return false;
}

// The auxiliary records follow the symbol inside the table (which lies
// inside the file); the reader takes their count on trust, and a walk past
// the table's end never ends.
static bool auxRunsPast(const COFFObjectFile &Obj, COFFSymbolRef Symbol) {
  return Obj.getSymbolIndex(Symbol) + 1 + Symbol.getNumberOfAuxSymbols() >
         Obj.getNumberOfSymbols();
}

bool COFFDumper::nameIsUnique(StringRef Name) {
  if (!SymbolNamesCounted) {
    SymbolNamesCounted = true;
    // Broken names and records are the symbol walk's errors.
    for (const SymbolRef &S : Obj.symbols()) {
      COFFSymbolRef Symbol = Obj.getCOFFSymbol(S);
      Expected<StringRef> N = Obj.getSymbolName(Symbol);
      if (N)
        ++SymbolNameCount[*N];
      else
        consumeError(N.takeError());
      if (auxRunsPast(Obj, Symbol))
        break;
    }
  }
  return !Name.empty() && SymbolNameCount.lookup(Name) == 1;
}

COFFDumper::COFFDumper(const COFFObjectFile &Obj) : Obj(Obj) {
  dumpHeader();
  if (dumpSections())
    dumpSymbols();
}

void COFFDumper::dumpHeader() {
  YAMLObj.Header.Machine = Obj.getMachine();
  YAMLObj.Header.Characteristics = Obj.getCharacteristics();
}

bool COFFDumper::dumpSections() {
  std::vector<COFFYAML::Section> &Sections = YAMLObj.Sections;
  for (const SectionRef &S : Obj.sections()) {
    const coff_section *Sect = Obj.getCOFFSection(S);
    COFFYAML::Section Sec;
    // The 8-byte name field as it stands: never past its end, long names
    // as their "/offset" reference.
    Sec.Name = StringRef(Sect->Name, strnlen(Sect->Name, COFF::NameSize));
    Sec.Header.Characteristics = Sect->Characteristics;
    // Uninitialized data has a size but no contents.
    Sec.Header.SizeOfRawData = Sect->SizeOfRawData;
    unsigned AlignBits = (Sect->Characteristics >> 20) & 0xF;
    Sec.Alignment = AlignBits ? 1U << (AlignBits - 1) : 0;

    ArrayRef<uint8_t> SectionData;
    if (!check(Obj.getSectionContents(Sect, SectionData)))
      return false;
    Sec.SectionData = yaml::BinaryRef(SectionData);

    // The reader stops the process on relocations of a section with an
    // address: said here first, as an error of the walk.
    if (Sect->NumberOfRelocations && Sect->VirtualAddress)
      return check(createStringError(
          object_error::parse_failed,
          "Sections with relocations should have an address of 0"));
    for (const RelocationRef &R : S.relocations()) {
      const coff_relocation *Reloc = Obj.getCOFFRelocation(R);
      COFFYAML::Relocation Rel;
      // The reader takes the symbol index on trust.
      symbol_iterator Sym = Reloc->SymbolTableIndex < Obj.getNumberOfSymbols()
                                ? R.getSymbol()
                                : Obj.symbol_end();
      if (Sym == Obj.symbol_end())
        return check(createStringError(object_error::parse_failed,
                                       "relocation refers to no symbol"));
      Expected<StringRef> Name = Sym->getName();
      if (!Name)
        return check(Name.takeError());
      // A name that several symbols share (the section symbols of COMDAT
      // sections) or none at all stands for no one symbol: the index does.
      if (nameIsUnique(*Name))
        Rel.SymbolName = *Name;
      else
        Rel.SymbolTableIndex = Reloc->SymbolTableIndex;
      Rel.VirtualAddress = Reloc->VirtualAddress;
      Rel.Type = Reloc->Type;
      Sec.Relocations.push_back(Rel);
    }
    Sections.push_back(Sec);
  }
  return true;
}

// Auxiliary records are 18 bytes, little-endian and unpadded: each typed
// record is read field by field.
static uint16_t le16(const uint8_t *P) { return support::endian::read16le(P); }
static uint32_t le32(const uint8_t *P) { return support::endian::read32le(P); }

static COFF::AuxiliaryFunctionDefinition functionDefinition(const uint8_t *P) {
  COFF::AuxiliaryFunctionDefinition R = {};
  R.TagIndex = le32(P);
  R.TotalSize = le32(P + 4);
  R.PointerToLinenumber = le32(P + 8);
  R.PointerToNextFunction = le32(P + 12);
  return R;
}

static COFF::AuxiliarybfAndefSymbol bfAndefSymbol(const uint8_t *P) {
  COFF::AuxiliarybfAndefSymbol R = {};
  R.Linenumber = le16(P + 4);
  R.PointerToNextFunction = le32(P + 12);
  return R;
}

static COFF::AuxiliaryWeakExternal weakExternal(const uint8_t *P) {
  COFF::AuxiliaryWeakExternal R = {};
  R.TagIndex = le32(P);
  R.Characteristics = le32(P + 4);
  return R;
}

static COFF::AuxiliarySectionDefinition sectionDefinition(const uint8_t *P) {
  COFF::AuxiliarySectionDefinition R = {};
  R.Length = le32(P);
  R.NumberOfRelocations = le16(P + 4);
  R.NumberOfLinenumbers = le16(P + 6);
  R.CheckSum = le32(P + 8);
  R.Number = le16(P + 12);
  R.Selection = P[14];
  return R;
}

static COFF::AuxiliaryCLRToken clrToken(const uint8_t *P) {
  COFF::AuxiliaryCLRToken R = {};
  R.AuxType = P[0];
  R.SymbolTableIndex = le32(P + 2);
  return R;
}

bool COFFDumper::dumpSymbols() {
  std::vector<COFFYAML::Symbol> &Symbols = YAMLObj.Symbols;
  for (const SymbolRef &S : Obj.symbols()) {
    COFFSymbolRef Symbol = Obj.getCOFFSymbol(S);
    COFFYAML::Symbol Sym;
    Expected<StringRef> Name = Obj.getSymbolName(Symbol);
    if (!Name)
      return check(Name.takeError());
    Sym.Name = *Name;
    Sym.SimpleType = COFF::SymbolBaseType(Symbol.getBaseType());
    Sym.ComplexType = COFF::SymbolComplexType(Symbol.getComplexType());
    Sym.Header.StorageClass = Symbol.getStorageClass();
    Sym.Header.Value = Symbol.getValue();
    Sym.Header.SectionNumber = int16_t(Symbol.getSectionNumber());
    Sym.Header.NumberOfAuxSymbols = Symbol.getNumberOfAuxSymbols();

    if (auxRunsPast(Obj, Symbol))
      return check(createStringError(
          object_error::parse_failed,
          "the auxiliary records of symbol %llu run past the symbol table",
          (unsigned long long)Obj.getSymbolIndex(Symbol)));

    // The auxiliary records as the typed field that the storage class
    // calls for; records of other symbols have no field and are left out.
    ArrayRef<uint8_t> Aux = Obj.getSymbolAuxData(Symbol);
    const uint8_t *A = Aux.data();
    if (Aux.size() >= COFF::Symbol16Size) {
      switch (Symbol.getStorageClass()) {
      case COFF::IMAGE_SYM_CLASS_FILE: {
        StringRef Name(reinterpret_cast<const char *>(Aux.data()), Aux.size());
        Sym.File = Name.take_until([](char C) { return C == '\0'; });
        break;
      }
      case COFF::IMAGE_SYM_CLASS_FUNCTION:
        Sym.bfAndefSymbol = bfAndefSymbol(A);
        break;
      case COFF::IMAGE_SYM_CLASS_WEAK_EXTERNAL:
        Sym.WeakExternal = weakExternal(A);
        break;
      case COFF::IMAGE_SYM_CLASS_CLR_TOKEN:
        Sym.CLRToken = clrToken(A);
        break;
      case COFF::IMAGE_SYM_CLASS_STATIC:
        if (Symbol.getValue() == 0 && Symbol.getSectionNumber() > 0)
          Sym.SectionDefinition = sectionDefinition(A);
        break;
      case COFF::IMAGE_SYM_CLASS_EXTERNAL:
        if (Symbol.getComplexType() == COFF::IMAGE_SYM_DTYPE_FUNCTION &&
            Symbol.getSectionNumber() > 0)
          Sym.FunctionDefinition = functionDefinition(A);
        break;
      default:
        break;
      }
    }
    Symbols.push_back(Sym);
  }
  return true;
}

Error coff2yaml(raw_ostream &Out, const MemoryBuffer &Buffer) {
  Expected<std::unique_ptr<COFFObjectFile>> Obj =
      COFFObjectFile::create(Buffer.getMemBufferRef());
  if (!Obj)
    return Obj.takeError();
  const COFFObjectFile &O = **Obj;
  if (!korvo_tools::symbolTablesInFile(O))
    return createStringError(object_error::parse_failed,
                             "the symbol table lies outside the file");
  COFFDumper Dumper(O);
  if (Error E = Dumper.takeError())
    return E;

  yaml::Output Yout(Out);
  Yout << Dumper.getYAMLObj();
  return Error::success();
}

} // namespace yamlify
