// The symbol table: symbols and their predicates, adding with versions,
// --wrap and tracing, resolution, linker-defined symbols and commons.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dynobj.h"
#include "layout.h"
#include "object.h"
#include "options-neighbours.h"
#include "output.h"
#include "parameters.h"
#include "symtab.h"
#include "target.h"

#include "korvo-run.h"
#include "link_helpers.h"

using namespace varn;
using namespace varn_test;

namespace
{

typedef elfcpp::Sym<64, false> Sym64;

// ELF symbol bytes.
struct Elf_sym
{
  // One raw symbol table entry, in the form the symbol table's adders read from an object.
  unsigned char bytes[elfcpp::Elf_sizes<64>::sym_size];

  // The name is not part of this: st_name stays zero until Table::add fills it in. For a common
  // symbol VALUE is the alignment, as in any relocatable ELF object.
  Elf_sym(elfcpp::STB binding, elfcpp::STT type, unsigned int shndx,
	  uint64_t value = 0, uint64_t size = 0,
	  elfcpp::STV vis = elfcpp::STV_DEFAULT)
  {
    memset(this->bytes, 0, sizeof this->bytes);
    elfcpp::Sym_write<64, false> w(this->bytes);
    w.put_st_info(binding, type);
    w.put_st_other(vis, 0);
    w.put_st_shndx(shndx);
    w.put_st_value(value);
    w.put_st_size(size);
  }

  Sym64
  sym() const
  { return Sym64(this->bytes); }
};

// This needs static storage, because use_target passes its address to a target that lives until
// the program ends.
const Target::Target_info target_info = test_info(64, false, false);

// Installs a 64-bit little-endian back end.
void
use_target(bool static_link = false)
{
  // The target is built on the first call and shared by all later ones.
  static Test_target<64, false>* target =
    new Test_target<64, false>(&target_info);
  set_parameters_target(target);
  // Set on every call, so that a test asking for a static link does not leave that setting to the
  // next one.
  set_parameters_doing_static_link(static_link);
}

// A shared object that is never read.
Sized_dynobj<64, false>*
new_dynobj(const char* name)
{
  // Static storage starts out zeroed, so the header fields not written below read as 0. Just the
  // two entry sizes are filled in.
  static unsigned char ehdr[64];
  elfcpp::Ehdr_write<64, false> w(ehdr);
  w.put_e_ehsize(64);
  w.put_e_shentsize(64);
  // The object is left allocated, since symbols added from it keep pointing at it through
  // object().
  return new Sized_dynobj<64, false>(name, new Input_file(name), 0,
				     elfcpp::Ehdr<64, false>(ehdr));
}

// A table with its pool; the names added are pooled.
struct Table
{
  // Declared before the symbol table because members are built in declaration order and the
  // table's constructor is handed this object.
  Version_script_info script;
  Symbol_table symtab;

  Table()
    : script(), symtab(16, script)
  { }

  // Adds NAME (@VERSION, @@VERSION when IS_DEFAULT) from OBJ through
  // the object's adder, as one global symbol of its table.
  Sized_symbol<64>*
  add(Object* obj, const char* name, const Elf_sym& s,
      const char* version = NULL, bool is_default = false);
};

// Builds a one-symbol object table in memory and feeds it to the same adder a real object would
// use. The version travels inside the name, so the adder's own parsing of "@" and "@@" is
// exercised. The result is whatever symbol the table settled on, which may be one made by an
// earlier call.
Sized_symbol<64>*
Table::add(Object* obj, const char* name, const Elf_sym& s,
	   const char* version, bool is_default)
{
  // "foo" with version "V1" as default becomes "foo@@V1". An empty version still adds the
  // separator, giving "e@", whereas a null version leaves the name bare.
  std::string full = name;
  if (version != NULL)
    full += std::string(is_default ? "@@" : "@") + version;
  // The name offset is patched into a copy, so the caller's entry stays unchanged and can be used
  // again.
  unsigned char bytes[elfcpp::Elf_sizes<64>::sym_size];
  memcpy(bytes, s.bytes, sizeof bytes);
  elfcpp::Sym_write<64, false> w(bytes);
  // Offset 1 skips the null that begins every ELF string table, where offset 0 means no name.
  w.put_st_name(1);
  // For "foo@@V1" this is 9 bytes: the leading null, seven characters and the terminator.
  std::string strtab = std::string(1, '\0') + full + '\0';
  Object::Symbols syms(1);
  size_t defined;
  if (obj->is_dynamic())
    this->symtab.add_from_dynobj<64, false>(
	static_cast<Dynobj*>(obj), bytes, 1, strtab.data(), strtab.size(),
	NULL, 0, NULL, &syms, &defined);
  else
    {
      // The cast relies on callers passing objects from new_relobj whenever the object is not
      // dynamic.
      Sized_relobj_file<64, false>* relobj =
	static_cast<Sized_relobj_file<64, false>*>(obj);
      // Sections 1 to 7 are kept unless a test says otherwise.
      static Output_section kept(".kept", elfcpp::SHT_PROGBITS, 0);
      // The table is filled just once per object. A test that later clears an entry, to mark that
      // section as discarded, keeps its change through further adds.
      if (relobj->output_sections().size() < 8)
	relobj->output_sections().assign(8, &kept);
      this->symtab.add_from_relobj<64, false>(relobj, bytes, 1, 1,
					      strtab.data(), strtab.size(),
					      &syms, &defined);
    }
  // One symbol went in, so the adder's result is in the first slot.
  return static_cast<Sized_symbol<64>*>(syms[0]);
}

// A relocatable object with a valid header and no file contents.
Sized_relobj_file<64, false>*
new_relobj(const char* name)
{
  // Like new_dynobj, but with the type set to relocatable. Nothing is read from the named file, so
  // symbols reach the table through Table::add alone.
  static unsigned char ehdr[64];
  elfcpp::Ehdr_write<64, false> w(ehdr);
  w.put_e_type(elfcpp::ET_REL);
  w.put_e_ehsize(64);
  w.put_e_shentsize(64);
  return new Sized_relobj_file<64, false>(name, new Input_file(name), 0,
					  elfcpp::Ehdr<64, false>(ehdr));
}

// ---- Resolution: every cell of the kind table.

// The twelve kinds as symbols: binding, shared object or not, section.
struct Kind
{
  // Used in the failure trace to name the cell being tested.
  const char* name;
  elfcpp::STB binding;
  bool dynamic;
  // 0 is an undefined symbol, 1 an ordinary section and SHN_COMMON a common one.
  unsigned int shndx;
};

// The position here is both the row and the column in the decision table, so the two must keep the
// same order. It is built up as 4 for undefined or 8 for common, plus 2 for a shared object, plus
// 1 for weak. DYN_WEAK_UNDEF is thus 4 + 2 + 1 = 7.
const Kind kinds[12] =
{
  { "DEF", elfcpp::STB_GLOBAL, false, 1 },
  { "WEAK_DEF", elfcpp::STB_WEAK, false, 1 },
  { "DYN_DEF", elfcpp::STB_GLOBAL, true, 1 },
  { "DYN_WEAK_DEF", elfcpp::STB_WEAK, true, 1 },
  { "UNDEF", elfcpp::STB_GLOBAL, false, 0 },
  { "WEAK_UNDEF", elfcpp::STB_WEAK, false, 0 },
  { "DYN_UNDEF", elfcpp::STB_GLOBAL, true, 0 },
  { "DYN_WEAK_UNDEF", elfcpp::STB_WEAK, true, 0 },
  { "COMMON", elfcpp::STB_GLOBAL, false, elfcpp::SHN_COMMON },
  { "WEAK_COMMON", elfcpp::STB_WEAK, false, elfcpp::SHN_COMMON },
  { "DYN_COMMON", elfcpp::STB_GLOBAL, true, elfcpp::SHN_COMMON },
  { "DYN_WEAK_COMMON", elfcpp::STB_WEAK, true, elfcpp::SHN_COMMON },
};

// Rows: the existing kind; columns: the new one.  k keep, t take,
// M keep with a multiple definition, 3 keep with "common overridden by
// previous definition", 1 take with "definition overriding common",
// 2 take with "overriding dynamic common definition", s keep and S take
// with common sizes adjusted, u keep and U take recording the binding of
// undefined references.
const char* const decisions[12] =
{
  "Mkkkkkkk3kkk",
  "tkkkkkkktkkk",
  "ttkkuukktkkk",
  "ttkkuukktkkk",
  "tttUkkkktttt",
  "ttUUtkkktttt",
  "tttttkkktttt",
  "ttttttkktttt",
  "1kkkkkkkskss",
  "1kkkkkkktkss",
  "12kkkkkkSkss",
  "12kkkkkkSkss",
};

// Runs all 144 ordered pairs of kinds. For each pair one symbol is added from a first object and
// again from a second. The letter in the table then predicts the owner, binding, size, recorded
// undefined binding and exact diagnostics.
TEST(Resolution, EveryCellOfTheKindTable)
{
  // The letters 1, 2, 3, s and S stand for outcomes with a warning, and --warn-common is what
  // turns those warnings on.
  IN_LINK(({"--warn-common", "x.o"}), {
    use_target();
    Sized_relobj_file<64, false>* ra = new_relobj("a.o");
    Sized_relobj_file<64, false>* rb = new_relobj("b.o");
    Sized_dynobj<64, false>* da = new_dynobj("a.so");
    Sized_dynobj<64, false>* db = new_dynobj("b.so");
    for (int to = 0; to < 12; ++to)
      for (int from = 0; from < 12; ++from)
	{
	  // Names the failing pair, which the loop indexes alone would not make clear.
	  SCOPED_TRACE(std::string(kinds[to].name) + " then "
		       + kinds[from].name);
	  const Kind& kt = kinds[to];
	  const Kind& kf = kinds[from];
	  // A fresh table per pair keeps earlier results out, while the four input objects are shared
	  // by all pairs.
	  Table t;
	  // One branch is cast to Object* because the two object types have no common type for the
	  // conditional operator to choose.
	  Object* oa = kt.dynamic ? static_cast<Object*>(da) : ra;
	  Object* ob = kf.dynamic ? static_cast<Object*>(db) : rb;
	  // Commons hold their alignment as value.
	  Elf_sym first(kt.binding, elfcpp::STT_OBJECT, kt.shndx, 4, 4);
	  // The second symbol has size and value 8 against 4 for the first, so the figures found
	  // afterwards show which one they came from.
	  Elf_sym second(kf.binding, elfcpp::STT_OBJECT, kf.shndx, 8, 8);
	  Sized_symbol<64>* sym = t.add(oa, "s", first);
	  ASSERT_NE(nullptr, sym);
	  // Capture starts after the first add, so the text compared is what the second add printed.
	  Stderr_capture capture;
	  Sized_symbol<64>* again = t.add(ob, "s", second);
	  std::string out = capture.text();
	  // Resolution changes the existing symbol in place. Pointers obtained earlier stay good even
	  // when the new definition wins.
	  EXPECT_EQ(sym, again);

	  // The row is the kind already in the table and the column the one arriving. WEAK_DEF then
	  // DEF reads row 1, column 0, which is 't': the strong definition takes over.
	  char d = decisions[to][from];
	  bool take = (d == 't' || d == '1' || d == '2' || d == 'S'
		       || d == 'U');
	  // Object and binding must change together or not at all. After COMMON then COMMON, an 's',
	  // the symbol still belongs to a.o although its size grows.
	  EXPECT_EQ(take ? ob : oa, sym->object());
	  EXPECT_EQ(take ? kf.binding : kt.binding, sym->binding());

	  if (d == 's' || d == 'S')
	    {
	      // Merged commons end up with the larger size and alignment whichever side keeps the
	      // symbol. Here that is 8 and 8, even for 's', where the first symbol had 4 and 4.
	      EXPECT_EQ(8u, sym->symsize());
	      EXPECT_EQ(8u, sym->value());
	    }
	  else if (!take)
	    EXPECT_EQ(4u, sym->symsize());

	  // Recorded when a shared object's definition meets a regular object's undefined reference,
	  // in some of those pairs. The binding of that reference would otherwise be lost, as the
	  // symbol now carries the definition's.
	  bool ub = d == 'u' || d == 'U';
	  EXPECT_EQ(ub, sym->is_undef_binding_set());
	  // The undefined side is the existing symbol when the new one is taken and the new one when
	  // it is not. DYN_DEF then WEAK_UNDEF is 'u' and must record weak; UNDEF then DYN_WEAK_DEF is
	  // 'U' and must record strong.
	  if (ub)
	    EXPECT_EQ((take ? kt.binding : kf.binding) == elfcpp::STB_WEAK,
		      sym->is_undef_binding_weak());

	  // The second line of a diagnostic points at the first object, whose symbol was in the table
	  // before.
	  std::string previous = "varn: " + std::string(kt.dynamic
							? "a.so" : "a.o")
	    + ": previous definition here\n";
	  std::string from_name = kf.dynamic ? "b.so" : "b.o";
	  switch (d)
	    {
	    // Two strong definitions from regular objects, the one pair in the table that is an error.
	    case 'M':
	      EXPECT_EQ("varn: error: " + from_name
			+ ": multiple definition of 's'\n" + previous, out);
	      break;
	    // DEF then COMMON: the definition stays and the common is dropped.
	    case '3':
	      EXPECT_EQ("varn: warning: " + from_name
			+ ": common 's' overridden by previous definition\n"
			+ previous, out);
	      break;
	    // A strong regular definition replaces any of the four common kinds.
	    case '1':
	      EXPECT_EQ("varn: warning: " + from_name
			+ ": definition of 's' overriding common\n"
			+ previous, out);
	      break;
	    // A weak regular definition replaces a common when that common came from a shared object.
	    // Against a regular common it is dropped without a message.
	    case '2':
	      EXPECT_EQ("varn: warning: " + from_name
			+ ": definition of 's' overriding dynamic common "
			"definition\n" + previous, out);
	      break;
	    case 's':
	    // DYN_COMMON then COMMON gives 'S', where the new symbol is taken, so both lines of the
	    // warning name b.o. For 's' the second line names the first object.
	    case 'S':
	      {
		// The size warning names the symbol's object after the
		// decision.
		std::string holder = (take ? from_name
				      : std::string(kt.dynamic
						    ? "a.so" : "a.o"));
		EXPECT_EQ("varn: warning: " + from_name
			  + ": common of 's' overidden by larger common\n"
			  "varn: " + holder + ": previous definition here\n",
			  out);
	      }
	      break;
	    // Plain keeps and takes, and those that record an undefined binding, must print nothing
	    // even with the warnings on.
	    default:
	      EXPECT_EQ("", out);
	    }
	}
  });
}

// The cases share one table but use different symbol names, so they do not affect one another.
// Each expected message has its own block, because a capture must contain that message alone.
TEST(Resolution, DiagnosticsAndSpecialCases)
{
  // Strictness of visibility rises from default through protected and hidden to internal, and a
  // symbol moves just in that direction: protected after hidden leaves hidden. Keeping a
  // definition does not protect it from this, so a kept symbol still takes the protected
  // visibility of the reference that lost. Undefined bindings work alike: after a strong reference
  // to "dyn", a weak one does not make the record weak. A hidden definition is forced local, so
  // the shared object's reference draws a warning and does not set in_dyn.
  IN_LINK(({"x.o"}), {
    use_target();
    Sized_relobj_file<64, false>* a = new_relobj("a.o");
    Sized_relobj_file<64, false>* b = new_relobj("b.o");
    Sized_dynobj<64, false>* so = new_dynobj("lib.so");
    Table t;

    // Thread-local against not: an error, the decision goes on.
    t.add(a, "tls", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_TLS, 1));
    {
      Stderr_capture capture;
      t.add(b, "tls", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_NOTYPE, 0));
      EXPECT_EQ("varn: error: b.o: symbol 'tls' used as both __thread "
		"and non-__thread\nvarn: a.o: previous definition here\n",
		capture.text());
    }

    // A hidden definition referenced by a shared object.
    Sized_symbol<64>* h =
      t.add(a, "hid", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 1, 0,
			      0, elfcpp::STV_HIDDEN));
    EXPECT_TRUE(h->is_forced_local());
    {
      Stderr_capture capture;
      t.add(so, "hid", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 0));
      EXPECT_EQ("varn: warning: hidden symbol 'hid' in a.o is referenced "
		"by DSO lib.so\n", capture.text());
    }
    EXPECT_FALSE(h->in_dyn());

    // The same definition from the same object again changes nothing.
    Sized_symbol<64>* same =
      t.add(a, "same", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 2,
			       16));
    {
      Stderr_capture capture;
      t.add(a, "same", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 2,
			       16));
      EXPECT_EQ("", capture.text());
    }
    EXPECT_EQ(a, same->object());

    // Visibility: the most constraining wins even when kept.
    Sized_symbol<64>* v =
      t.add(a, "vis", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 1));
    t.add(b, "vis", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 0, 0, 0,
			    elfcpp::STV_PROTECTED));
    EXPECT_EQ(elfcpp::STV_PROTECTED, v->visibility());
    v->override_visibility(elfcpp::STV_HIDDEN);
    v->override_visibility(elfcpp::STV_PROTECTED);
    EXPECT_EQ(elfcpp::STV_HIDDEN, v->visibility());
    v->override_visibility(elfcpp::STV_INTERNAL);
    EXPECT_EQ(elfcpp::STV_INTERNAL, v->visibility());

    // A recorded strong undefined binding stays strong.
    Sized_symbol<64>* d =
      t.add(so, "dyn", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 1));
    t.add(a, "dyn", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 0));
    t.add(b, "dyn", Elf_sym(elfcpp::STB_WEAK, elfcpp::STT_FUNC, 0));
    EXPECT_TRUE(d->is_undef_binding_set());
    EXPECT_FALSE(d->is_undef_binding_weak());
    EXPECT_EQ(so, d->object());
    EXPECT_TRUE(d->in_reg() && d->in_dyn());

    // A local binding among the globals.
    {
      Stderr_capture capture;
      t.add(a, "loc", Elf_sym(elfcpp::STB_LOCAL, elfcpp::STT_FUNC, 0));
      t.add(b, "loc", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 1));
      EXPECT_EQ("varn: error: invalid STB_LOCAL symbol in external "
		"symbols\n", capture.text());
    }
  });
}

// Repeats the pair marked 'M' in the decision table with each spelling of the option. The error
// count is checked as well as the text, since an error that was counted but not shown could still
// fail the link.
TEST(Resolution, MultipleDefinitionSilencedByOptions)
{
  for (const char* opt : {"-zmuldefs", "--allow-multiple-definition"})
    IN_LINK(({opt, "x.o"}), {
      use_target();
      Table t;
      t.add(new_relobj("a.o"), "f", Elf_sym(elfcpp::STB_GLOBAL,
					    elfcpp::STT_FUNC, 1));
      Stderr_capture capture;
      t.add(new_relobj("b.o"), "f", Elf_sym(elfcpp::STB_GLOBAL,
					    elfcpp::STT_FUNC, 1));
      EXPECT_EQ("", capture.text());
      EXPECT_EQ(0, parameters->errors()->error_count());
    });
}

// Two g++ objects defining ns::f(int).
TEST(Resolution, MultipleDefinitionOfHostObjectsIsDemangled)
{
  // The directory has to outlive the links below, which open the compiled objects by path.
  korvo::testing::TempDir dir("symtab");
  std::vector<std::string> objs;
  for (const char* n : {"one", "two"})
    {
      // Two separate sources with the same strong function, which the compiler emits as _ZN2ns1fEi
      // in both.
      std::string src = dir.write(std::string(n) + ".cc",
				  "namespace ns { int f(int x) { return x; } }\n");
      std::string o = dir.file(std::string(n) + ".o");
      korvo::testing::run_result_t r = korvo::testing::run_program(
	"/usr/bin/g++", {"-c", src, "-o", o});
      ASSERT_EQ(0, r.status) << r.err;
      objs.push_back(o);
    }
  struct Case { const char* option; bool env; const char* shown; };
  // An explicit option decides the first two cases. In the last two, "x.o" fills the option slot
  // without saying anything about demangling, which leaves the choice to COLLECT_NO_DEMANGLE.
  const Case cases[] =
  {
    { "--demangle", false, "ns::f(int)" },
    { "--no-demangle", false, "_ZN2ns1fEi" },
    { "x.o", true, "_ZN2ns1fEi" },
    { "x.o", false, "ns::f(int)" },
  };
  for (const Case& c : cases)
    {
      // Each case sets or clears the variable itself, so neither the caller's environment nor the
      // case before can influence it.
      if (c.env)
	setenv("COLLECT_NO_DEMANGLE", "1", 1);
      else
	unsetenv("COLLECT_NO_DEMANGLE");
      IN_LINK(({c.option}), {
      Version_script_info script;
      Symbol_table symtab(16, script);
      Stderr_capture capture;
      for (const std::string& o : objs)
	{
	  Object* obj = object_of(o);
	  ASSERT_NE(nullptr, obj);
	  Read_symbols_data sd;
	  // Fills the data that add_symbols consumes below, so it has to run first.
	  obj->read_symbols(&sd);
	  // No layout is run in this test, so one output section is shared by both objects.
	  static Output_section text(".text", elfcpp::SHT_PROGBITS, 0);
	  Relobj* relobj = static_cast<Relobj*>(obj);
	  // Every input section is mapped to an output section. With a null entry the definition would
	  // count as lying in a discarded section and become undefined, and no multiple definition
	  // would be reported. Sizing by shnum gives every section index an entry.
	  relobj->output_sections().assign(obj->shnum(), &text);
	  obj->add_symbols(&symtab, &sd, NULL);
	}
      EXPECT_EQ("varn: error: " + objs[1] + ": multiple definition of '"
		+ c.shown + "'\nvarn: " + objs[0]
		+ ": previous definition here\n", capture.text());
      EXPECT_EQ(1, parameters->errors()->error_count());
      });
    }
  // The variable belongs to the whole process, so it is removed before other tests run.
  unsetenv("COLLECT_NO_DEMANGLE");
}

// ---- Adding: versions, --wrap, tracing, discarded sections.

TEST(Adding, VersionsAndDefaultEntries)
{
  // A default version is entered under both the bare name and the name with version, so "foo" and
  // "foo@@V1" are one symbol in either order of arrival. With a single "@" just the versioned
  // lookup finds it. An empty version differs from none: "e@" is found with "" and not without.
  // The undefined count rises by one for "u" although it is referenced twice, and the later
  // definition does not lower it. Clearing entry 3 of a.o works because earlier adds have already
  // sized its section table.
  IN_LINK(({"x.o"}), {
    use_target();
    Table t;
    Sized_relobj_file<64, false>* a = new_relobj("a.o");
    Sized_relobj_file<64, false>* b = new_relobj("b.o");
    Sized_symbol<64>* ref =
      t.add(a, "foo", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 0));
    Sized_symbol<64>* def =
      t.add(b, "foo", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 1),
	    "V1", true);
    EXPECT_EQ(ref, def);
    EXPECT_TRUE(def->is_default());
    EXPECT_STREQ("V1", def->version());
    EXPECT_EQ("foo@@V1", def->versioned_name());
    EXPECT_EQ(def, t.symtab.lookup("foo"));
    EXPECT_EQ(def, t.symtab.lookup("foo", "V1"));

    // A default version first, then an unversioned reference.
    Sized_symbol<64>* bar =
      t.add(a, "bar", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 1),
	    "V2", true);
    EXPECT_EQ(bar, t.add(b, "bar", Elf_sym(elfcpp::STB_GLOBAL,
					   elfcpp::STT_FUNC, 0)));
    EXPECT_EQ(a, bar->object());

    // One "@": not the default; "@" alone: an empty version.
    Sized_symbol<64>* nd =
      t.add(a, "nd", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 1), "V1");
    EXPECT_FALSE(nd->is_default());
    EXPECT_EQ("nd@V1", nd->versioned_name());
    EXPECT_EQ(nullptr, t.symtab.lookup("nd"));
    Sized_symbol<64>* empty =
      t.add(a, "e", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 1), "");
    EXPECT_STREQ("", empty->version());
    EXPECT_EQ(nullptr, t.symtab.lookup("e"));
    EXPECT_EQ(empty, t.symtab.lookup("e", ""));
    EXPECT_EQ(nullptr, t.symtab.lookup("never"));

    // Undefined symbols are counted once.
    size_t before = t.symtab.saw_undefined();
    t.add(a, "u", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 0));
    t.add(b, "u", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 0));
    t.add(b, "u", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 1));
    EXPECT_EQ(before + 1, t.symtab.saw_undefined());

    // A definition in a discarded section becomes an undefined one.
    a->output_sections()[3] = NULL;
    Sized_symbol<64>* gone =
      t.add(a, "gone", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 3));
    EXPECT_TRUE(gone->is_undefined());
    EXPECT_TRUE(gone->is_defined_in_discarded_section());
  });
}

// An override that brings another version takes it; a symbol named only
// by -u marks no section as a root.
TEST(Adding, OtherVersionAndUndefinedRoots)
{
  // Both names are default versions of "foo", so they meet in one symbol. The strong definition
  // from b.o overrides the weak one and brings its version along, so V1 is replaced by V2 and the
  // symbol can be found under V2.
  IN_LINK(({"x.o"}), {
    use_target();
    Table t;
    Sized_symbol<64>* weak =
      t.add(new_relobj("a.o"), "foo",
	    Elf_sym(elfcpp::STB_WEAK, elfcpp::STT_FUNC, 1), "V1", true);
    Sized_symbol<64>* strong =
      t.add(new_relobj("b.o"), "foo",
	    Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 1), "V2", true);
    EXPECT_EQ(weak, strong);
    EXPECT_STREQ("V2", strong->version());
    EXPECT_EQ(strong, t.symtab.lookup("foo", "V2"));
  });
  // "start" exists just as an undefined name with no object or section behind it. Both marking
  // calls must cope with that, and the test passes if they return normally.
  IN_LINK(({"--gc-sections", "-u", "start", "x.o"}), {
    use_target();
    Table t;
    Layout layout(1, new Script_options);
    t.symtab.add_undefined_symbols_from_command_line(&layout);
    Symbol* start = t.symtab.lookup("start");
    ASSERT_NE(nullptr, start);
    t.symtab.gc_mark_symbol(start);
    t.symtab.gc_mark_undef_symbols(&layout);
  });
}

TEST(Adding, WrapAndTrace)
{
  // An undefined "bar" becomes "__wrap_bar", and "__real_bar" becomes "bar". A definition of "bar"
  // keeps its name and so satisfies the "__real_bar" reference. A common counts as a reference
  // here and goes to "__wrap_bar", as does "bar@V1", which loses its version. Tracing goes by the
  // name written in the object: the four adds of "bar" give four lines, while "__real_bar" gives
  // none even though it ends up as "bar".
  IN_LINK(({"--wrap=bar", "-y", "bar", "x.o"}), {
    use_target();
    Table t;
    Sized_relobj_file<64, false>* a = new_relobj("a.o");
    Stderr_capture capture;
    Sized_symbol<64>* ref =
      t.add(a, "bar", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 0));
    EXPECT_STREQ("__wrap_bar", ref->name());
    Sized_symbol<64>* real =
      t.add(a, "__real_bar", Elf_sym(elfcpp::STB_GLOBAL,
				     elfcpp::STT_FUNC, 0));
    EXPECT_STREQ("bar", real->name());
    Sized_symbol<64>* def =
      t.add(a, "bar", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 1));
    EXPECT_EQ(real, def);
    Sized_symbol<64>* common =
      t.add(a, "bar", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_OBJECT,
			      elfcpp::SHN_COMMON, 4, 4));
    EXPECT_EQ(ref, common);
    Sized_symbol<64>* versioned =
      t.add(a, "bar", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 0),
	    "V1");
    EXPECT_EQ(ref, versioned);
    EXPECT_EQ(nullptr, ref->version());
    Sized_symbol<64>* other =
      t.add(a, "baz", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 0));
    EXPECT_STREQ("baz", other->name());
    EXPECT_EQ("a.o: reference to bar\n"
	      "a.o: definition of bar\n"
	      "a.o: reference to bar\n"
	      "a.o: reference to bar\n", capture.text());
  });
}

// ---- Symbols: the back-end predicates.

TEST(Symbols, PredicatesFollowTheOptions)
{
  // -Bsymbolic-functions binds functions inside the shared library but leaves data open to being
  // replaced at run time. A symbol without a type is treated as a function here, so "n" is not
  // preemptible while "o" is.
  IN_LINK(({"-shared", "-Bsymbolic-functions", "x.o"}), {
    use_target();
    Table t;
    Sized_relobj_file<64, false>* a = new_relobj("a.o");
    Sized_symbol<64>* obj =
      t.add(a, "o", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_OBJECT, 1));
    Sized_symbol<64>* notype =
      t.add(a, "n", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_NOTYPE, 1));
    EXPECT_TRUE(obj->is_preemptible());
    EXPECT_FALSE(notype->is_preemptible());
    EXPECT_FALSE(obj->final_value_is_known());
  });
  // In an ordinary dynamic executable an undefined symbol may still be supplied at run time, so
  // its final value is not known. The data symbol is defined in the executable itself and needs no
  // dynamic relocation. Having a PLT offset is not enough to use it: the weak symbol does so for a
  // function call but not when no reference flags are given.
  IN_LINK(({"x.o"}), {
    use_target();
    Table t;
    Sized_relobj_file<64, false>* a = new_relobj("a.o");
    Sized_symbol<64>* undef =
      t.add(a, "u", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 0));
    Sized_symbol<64>* weak =
      t.add(a, "w", Elf_sym(elfcpp::STB_WEAK, elfcpp::STT_FUNC, 0));
    Sized_symbol<64>* data =
      t.add(a, "d", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_OBJECT, 1));
    EXPECT_FALSE(undef->needs_plt_entry());
    EXPECT_FALSE(undef->final_value_is_known());
    EXPECT_FALSE(data->needs_dynamic_reloc(Symbol::ABSOLUTE_REF));
    weak->set_plt_offset(0x10);
    EXPECT_TRUE(weak->use_plt_offset(Symbol::FUNCTION_CALL));
    EXPECT_FALSE(weak->use_plt_offset(0));
    EXPECT_TRUE(data->can_use_relative_reloc(false));
  });
  // In a static link nothing can supply a symbol later, so even an undefined one has a known final
  // value. An IFUNC still needs a PLT entry, because its address comes from calling a resolver at
  // run time.
  IN_LINK(({"x.o"}), {
    use_target(true);
    Table t;
    Sized_relobj_file<64, false>* a = new_relobj("a.o");
    Sized_symbol<64>* ifunc =
      t.add(a, "i", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_GNU_IFUNC, 1));
    Sized_symbol<64>* undef =
      t.add(a, "u", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 0));
    EXPECT_TRUE(ifunc->needs_plt_entry());
    EXPECT_TRUE(undef->final_value_is_known());
  });
  // The same kind of data symbol as in the plain executable, with the opposite answer: a
  // position-independent executable has no fixed load address, so an absolute reference has to be
  // relocated when it is loaded.
  IN_LINK(({"-pie", "x.o"}), {
    use_target();
    Table t;
    Sized_symbol<64>* data =
      t.add(new_relobj("a.o"), "d", Elf_sym(elfcpp::STB_GLOBAL,
					    elfcpp::STT_OBJECT, 1));
    EXPECT_TRUE(data->needs_dynamic_reloc(Symbol::ABSOLUTE_REF));
  });
}

// ---- Linker-defined symbols.

TEST(Defined, StandardSymbols)
{
  // The references and the ".stack" section are created before define_standard_symbols runs, since
  // it looks at both. A reference decides whether "__fini_array_end" and "__stack" are made at
  // all, and the section gives "__stack" a place to point to.
  IN_LINK(({"x.o"}), {
    use_target();
    Table t;
    Sized_relobj_file<64, false>* a = new_relobj("a.o");
    t.add(a, "__fini_array_end", Elf_sym(elfcpp::STB_GLOBAL,
					 elfcpp::STT_NOTYPE, 0));
    t.add(a, "__stack", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_NOTYPE, 0));
    Layout layout(1, new Script_options);
    Output_section* stack =
      layout.add_output_section_data(".stack", elfcpp::SHT_NOBITS,
				     elfcpp::SHF_ALLOC,
				     new Output_data_space(4, "stack"),
				     ORDER_INVALID, false);
    define_standard_symbols(&t.symtab, &layout);

    // Unreferenced ones are not made; three always are.
    EXPECT_EQ(nullptr, t.symtab.lookup("__init_array_start"));
    EXPECT_EQ(nullptr, t.symtab.lookup("etext"));
    for (const char* name : {"_end", "_edata", "__bss_start"})
      {
	// Nobody refers to these three, yet they must exist. They come out absolute here, where the
	// layout holds nothing but the ".stack" section.
	Symbol* sym = t.symtab.lookup(name);
	ASSERT_NE(nullptr, sym) << name;
	EXPECT_TRUE(sym->is_absolute());
	EXPECT_TRUE(sym->is_predefined());
      }

    // A referenced array end without its section: hidden absolute 0.
    Symbol* fe = t.symtab.lookup("__fini_array_end");
    EXPECT_EQ(Symbol::IS_CONSTANT, fe->source());
    EXPECT_EQ(elfcpp::STV_HIDDEN, fe->visibility());
    EXPECT_EQ(0u, t.symtab.get_sized_symbol<64>(fe)->value());
    EXPECT_TRUE(fe->is_forced_local());

    Symbol* st = t.symtab.lookup("__stack");
    EXPECT_EQ(Symbol::IN_OUTPUT_DATA, st->source());
    EXPECT_EQ(stack, st->output_section());
    EXPECT_EQ(elfcpp::STV_DEFAULT, st->visibility());
  });
}

// Covers how linker-made definitions meet what is already in the table: an object's definition
// wins, an undefined reference gives way, and a definition made only if referenced is skipped when
// the symbol is already defined.
TEST(Defined, OverridesAndOnlyIfRef)
{
  // A clash does not return null: the caller gets the object's symbol back, still sourced from the
  // object, along with the error. The message says "linker script" where an object's name would
  // stand. For "l", the local binding already forces the symbol local, so the extra force_local
  // call must not list it a second time.
  IN_LINK(({"x.o"}), {
    use_target();
    Table t;
    Sized_relobj_file<64, false>* a = new_relobj("a.o");
    Sized_symbol<64>* def =
      t.add(a, "f", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 1));
    {
      Stderr_capture capture;
      Symbol* got = t.symtab.define_as_constant(
	  "f", NULL, Symbol_table::SCRIPT, 5, 0, elfcpp::STT_NOTYPE,
	  elfcpp::STB_GLOBAL, elfcpp::STV_DEFAULT, 0, false, false);
      EXPECT_EQ(def, got);
      EXPECT_EQ("varn: error: linker script: multiple definition of 'f'\n"
		"varn: a.o: previous definition here\n", capture.text());
    }
    EXPECT_EQ(Symbol::FROM_OBJECT, def->source());

    // Present but defined: only-if-referenced makes nothing.
    EXPECT_EQ(nullptr, t.symtab.define_as_constant(
		"f", NULL, Symbol_table::PREDEFINED, 5, 0,
		elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL, elfcpp::STV_DEFAULT,
		0, true, false));

    // Over an undefined reference the linker's definition takes over.
    Sized_symbol<64>* u =
      t.add(a, "u", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_FUNC, 0));
    EXPECT_EQ(u, t.symtab.define_as_constant(
		"u", NULL, Symbol_table::DEFSYM, 7, 0, elfcpp::STT_NOTYPE,
		elfcpp::STB_GLOBAL, elfcpp::STV_DEFAULT, 0, false, false));
    EXPECT_EQ(Symbol::IS_CONSTANT, u->source());
    EXPECT_EQ(7u, u->value());

    // A new local name is forced local once.
    Symbol* l = t.symtab.define_as_constant(
	"l", NULL, Symbol_table::PREDEFINED, 1, 0, elfcpp::STT_NOTYPE,
	elfcpp::STB_LOCAL, elfcpp::STV_DEFAULT, 0, false, false);
    t.symtab.force_local(l);
    size_t n = 0;
    for (Symbol* s : t.symtab.forced_locals())
      n += s == l;
    EXPECT_EQ(1u, n);

  });
  // -u names become undefined globals once.
  IN_LINK(({"-u", "want", "-u", "f", "x.o"}), {
    use_target();
    Table t;
    Sized_symbol<64>* def =
      t.add(new_relobj("a.o"), "f", Elf_sym(elfcpp::STB_GLOBAL,
					    elfcpp::STT_FUNC, 1));
    Layout layout(1, new Script_options);
    size_t before = t.symtab.saw_undefined();
    t.symtab.add_undefined_symbols_from_command_line(&layout);
    EXPECT_EQ(before + 1, t.symtab.saw_undefined());
    Symbol* want = t.symtab.lookup("want");
    ASSERT_NE(nullptr, want);
    EXPECT_EQ(Symbol::IS_UNDEFINED, want->source());
    EXPECT_EQ(elfcpp::STT_NOTYPE, want->type());
    EXPECT_EQ(def, t.symtab.lookup("f"));
  });
}

// ---- Commons.

struct Common_case
{
  std::vector<const char*> options;
  // The commons in the order they are placed, from which the offsets and the size follow.
  const char* order;
  uint64_t offsets[3];	// of a, b and c
  // The end of the last common, with no padding after it.
  uint64_t size;
};

// Places three commons: a of 4 bytes, b of 8 and c of 1, each aligned to its own size. Checks
// their offsets, the total size and the alignment of the block that holds them.
TEST(Commons, OrdersOffsetsAndErrors)
{
  // Largest alignment first puts b at 0, a at 8 and c at 12, for a size of 13 without gaps.
  // Ascending order puts c at 0, a at 4 after a gap of 3, and b at 8, for a size of 16. The
  // argument "size" is rejected with an error, yet the commons are still placed in the default,
  // descending order.
  const Common_case cases[] =
  {
    { {"x.o"}, "bac", {8, 0, 12}, 13 },
    { {"--sort-common", "x.o"}, "bac", {8, 0, 12}, 13 },
    { {"--sort-common=descending", "x.o"}, "bac", {8, 0, 12}, 13 },
    { {"--sort-common=ascending", "x.o"}, "cab", {4, 8, 0}, 16 },
    { {"--sort-common=size", "x.o"}, "bac", {8, 0, 12}, 13 },
  };
  for (const Common_case& c : cases)
    IN_LINK((c.options), {
      use_target();
      Table t;
      Sized_relobj_file<64, false>* a = new_relobj("a.o");
      Sized_symbol<64>* s[3];
      s[0] = t.add(a, "a", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_OBJECT,
				   elfcpp::SHN_COMMON, 4, 4));
      s[1] = t.add(a, "b", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_OBJECT,
				   elfcpp::SHN_COMMON, 8, 8));
      s[2] = t.add(a, "c", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_OBJECT,
				   elfcpp::SHN_COMMON, 1, 1));
      Layout layout(1, new Script_options);
      Stderr_capture capture;
      t.symtab.allocate_commons(&layout, NULL);
      bool bad = strcmp(c.options[0], "--sort-common=size") == 0;
      EXPECT_EQ(bad ? "varn: error: invalid --sort-common argument: size\n"
		: "", capture.text());
      Output_section* bss = layout.find_output_section(".bss");
      ASSERT_NE(nullptr, bss);
      for (int i = 0; i < 3; ++i)
	{
	  // Allocation turns a common into a symbol inside output data.
	  EXPECT_EQ(Symbol::IN_OUTPUT_DATA, s[i]->source());
	  // The value changes meaning here: it held the alignment before allocation and now holds the
	  // offset within the commons' block.
	  EXPECT_EQ(c.offsets[i], s[i]->value()) << i;
	  EXPECT_EQ(bss, s[i]->output_section());
	}
      EXPECT_EQ(8u, s[1]->output_data()->addralign());
      EXPECT_EQ(c.size, static_cast<uint64_t>(
		  static_cast<Output_section_data*>(s[1]->output_data())
		    ->current_data_size()));
    });
}

// Covers commons that sort as equal, thread-local ones, and one that stops being a common before
// allocation.
TEST(Commons, TiesTlsAndLaterDefinitions)
{
  // x2 is added first, but with equal size and alignment the name decides, so x1 gets offset 0 and
  // x2 offset 4. "d" was a common until b.o defined it. Allocation must pass over it, or its name
  // would sort first and push x1 to 4. The thread-local common is kept in a list of its own and
  // goes to ".tbss" instead of ".bss". Afterwards the list of normal commons is empty.
  IN_LINK(({"x.o"}), {
    use_target();
    Table t;
    Sized_relobj_file<64, false>* a = new_relobj("a.o");
    Sized_symbol<64>* x2 =
      t.add(a, "x2", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_OBJECT,
			     elfcpp::SHN_COMMON, 4, 4));
    Sized_symbol<64>* x1 =
      t.add(a, "x1", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_OBJECT,
			     elfcpp::SHN_COMMON, 4, 4));
    Sized_symbol<64>* tls =
      t.add(a, "t", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_TLS,
			    elfcpp::SHN_COMMON, 4, 4));
    Sized_symbol<64>* later =
      t.add(a, "d", Elf_sym(elfcpp::STB_GLOBAL, elfcpp::STT_OBJECT,
			    elfcpp::SHN_COMMON, 4, 4));
    t.add(new_relobj("b.o"), "d", Elf_sym(elfcpp::STB_GLOBAL,
					  elfcpp::STT_OBJECT, 2, 0, 4));
    EXPECT_EQ(1u, t.symtab.commons(Symbol_table::COMMONS_TLS).size());
    Layout layout(1, new Script_options);
    t.symtab.allocate_commons(&layout, NULL);
    EXPECT_EQ(0u, x1->value());
    EXPECT_EQ(4u, x2->value());
    Output_section* tbss = layout.find_output_section(".tbss");
    ASSERT_NE(nullptr, tbss);
    EXPECT_EQ(tbss, tls->output_section());
    EXPECT_NE(0u, tbss->flags() & elfcpp::SHF_TLS);
    EXPECT_EQ(Symbol::FROM_OBJECT, later->source());
    EXPECT_TRUE(t.symtab.commons(Symbol_table::COMMONS_NORMAL).empty());
  });
  // No commons: no ".bss".
  IN_LINK(({"x.o"}), {
    use_target();
    Table t;
    Layout layout(1, new Script_options);
    t.symtab.allocate_commons(&layout, NULL);
    EXPECT_EQ(nullptr, layout.find_output_section(".bss"));
  });
}

// ---- Reading: section layout and COMDAT groups of host objects.

// The section of OBJ named NAME, or 0.
unsigned int
section_index(Object* obj, const std::string& name)
{
  // Starts at 1 because section 0 is the reserved null entry in ELF, which also leaves 0 free to
  // mean not found. If a name occurs more than once, the lowest index is returned.
  for (unsigned int i = 1; i < obj->shnum(); ++i)
    if (obj->section_name(i) == name)
      return i;
  return 0;
}

TEST(Reading, SharedInlineFunctionKeepsOneComdatCopy)
{
  korvo::testing::TempDir dir("symtab");
  std::vector<std::string> objs;
  for (const char* n : {"x", "y"})
    {
      // Each source calls g(), which makes the compiler emit a copy in both objects, as section
      // ".text._Z1gv" within a COMDAT group.
      std::string src = dir.write(std::string(n) + ".cc",
				  "inline int g() { return 2; }\n"
				  "int " + std::string(n) + "() "
				  "{ return g(); }\n");
      std::string o = dir.file(std::string(n) + ".o");
      korvo::testing::run_result_t r = korvo::testing::run_program(
	"/usr/bin/g++", {"-c", src, "-o", o});
      ASSERT_EQ(0, r.status) << r.err;
      objs.push_back(o);
    }
  IN_LINK(({"x.o"}), {
    Version_script_info script;
    Symbol_table symtab(16, script);
    Layout layout(2, new Script_options);
    std::vector<Sized_relobj_file<64, false>*> read;
    for (const std::string& o : objs)
      {
	// The objects are handled in order, x before y. That is why the first keeps its copy of g()
	// and the second has to point to it.
	Object* obj = object_of(o);
	ASSERT_NE(nullptr, obj);
	Read_symbols_data sd;
	obj->read_symbols(&sd);
	// Layout has to come before add_symbols. It decides which COMDAT copy stays and clears the
	// output section of the other, and add_symbols relies on that to treat the dropped copy as
	// undefined.
	obj->layout(&symtab, &layout, &sd);
	obj->add_symbols(&symtab, &sd, &layout);
	// The cast assumes that the host compiler produces 64-bit little-endian objects.
	read.push_back(static_cast<Sized_relobj_file<64, false>*>(obj));
      }
    unsigned int gx = section_index(read[0], ".text._Z1gv");
    unsigned int gy = section_index(read[1], ".text._Z1gv");
    ASSERT_NE(0u, gx);
    ASSERT_NE(0u, gy);
    Output_section* text = layout.find_output_section(".text");
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(text, read[0]->output_section(gx));
    EXPECT_EQ(nullptr, read[1]->output_section(gy));
    Relobj* kept;
    unsigned int kept_shndx;
    ASSERT_TRUE(read[1]->get_kept_comdat_section(gy, &kept, &kept_shndx));
    EXPECT_EQ(read[0], kept);
    EXPECT_EQ(gx, kept_shndx);

    // The inline function is the first object's; its note sections
    // and group sections are left out.
    Symbol* g = symtab.lookup("_Z1gv");
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(read[0], g->object());
    unsigned int note = section_index(read[0], ".note.GNU-stack");
    ASSERT_NE(0u, note);
    EXPECT_EQ(nullptr, read[0]->output_section(note));
    EXPECT_EQ(nullptr, layout.find_output_section(".group"));
    EXPECT_EQ(0, parameters->errors()->error_count());
  });
}

// Local symbols of a host object: counted, valued and written.
TEST(Reading, LocalSymbolsCountedValuedAndWritten)
{
  korvo::testing::TempDir dir("symtab");
  // sfn and sdata are static and so are local symbols; gfn is global and not part of the counts
  // below.
  std::string src = dir.write("l.c",
			      "static int sdata = 3;\n"
			      "static int sfn(void) { return sdata; }\n"
			      "int gfn(void) { return sfn(); }\n");
  std::string o = dir.file("l.o");
  // Built with -O0 so that sfn stays a function of its own. An optimizing build could inline it
  // and leave no symbol to look for.
  korvo::testing::run_result_t r = korvo::testing::run_program(
    "/usr/bin/gcc", {"-c", "-O0", src, "-o", o});
  ASSERT_EQ(0, r.status) << r.err;
  // keep_sfn asks for sfn to be marked as needed by relocations, and count is the number of local
  // symbols expected in the output.
  struct Case { const char* option; bool keep_sfn; unsigned int count; };
  // The file symbol, sfn and sdata; none under -s or -x, except a
  // symbol that relocations must still name.
  const Case cases[] = { { "l.o", false, 3 }, { "--strip-all", false, 0 },
			 { "--discard-all", false, 0 },
			 { "--strip-all", true, 1 } };
  for (const Case& c : cases)
    IN_LINK(({c.option}), {
      Version_script_info script;
      Symbol_table symtab(16, script);
      Layout layout(1, new Script_options);
      Object* obj = object_of(o);
      ASSERT_NE(nullptr, obj);
      Read_symbols_data sd;
      obj->read_symbols(&sd);
      obj->layout(&symtab, &layout, &sd);
      obj->add_symbols(&symtab, &sd, &layout);
      Sized_relobj_file<64, false>* relobj =
	static_cast<Sized_relobj_file<64, false>*>(obj);

      uint64_t address = 0x1000;
      unsigned int out_shndx = 1;
      for (Output_section* os : layout.section_list())
	{
	  // Sections that are not loaded have their address already.
	  if (!os->is_address_valid())
	    os->set_address(address);
	  // Section indexes start at 1, as 0 is the null section. They must be set before the symbols
	  // are written, since each entry stores the index of its output section.
	  os->set_out_shndx(out_shndx++);
	  // Steps of 0x1000 give every section a different address, so a value based on the wrong
	  // section would not match.
	  address += 0x1000;
	}
      if (c.keep_sfn)
	{
	  Output_section* text = layout.find_output_section(".text");
	  // Local symbol 0 is the null entry and is skipped.
	  for (unsigned int i = 1; i < relobj->local_symbol_count(); ++i)
	    {
	      uint64_t value;
	      bool ordinary;
	      unsigned int shndx = relobj->symbol_section_and_value(
		i, reinterpret_cast<elfcpp::Elf_types<64>::Elf_Addr*>(&value),
		&ordinary);
	      // sfn comes first in the source, so it starts at value 0 of its section. A section
	      // symbol for .text would match too, but the expected count of 1 does not include it.
	      if (ordinary && shndx != 0
		  && relobj->output_section(shndx) == text && value == 0)
		relobj->set_must_have_output_symtab_entry(i);
	    }
	}
      Stringpool pool;
      Stringpool dynpool;
      relobj->count_local_symbols(&pool, &dynpool);
      EXPECT_EQ(c.count, relobj->output_local_symbol_count());
      unsigned int next = relobj->finalize_local_symbols(1, 24, &symtab);
      EXPECT_EQ(1 + c.count, next);
      relobj->set_local_dynsym_offset(0);

      // sfn lies in .text at the output section's address plus its
      // offset.
      Output_section* text = layout.find_output_section(".text");
      ASSERT_NE(nullptr, text);
      bool found = false;
      for (unsigned int i = 1; i < relobj->local_symbol_count(); ++i)
	{
	  uint64_t value;
	  bool ordinary;
	  unsigned int shndx = relobj->symbol_section_and_value(
	    i, reinterpret_cast<elfcpp::Elf_types<64>::Elf_Addr*>(&value),
	    &ordinary);
	  // Leaves sfn as the match: gfn is not a local symbol, sdata lies in another section, and a
	  // section symbol is ruled out by the last test.
	  if (ordinary && shndx != 0
	      && relobj->output_section(shndx) == text
	      && !relobj->local_symbol(i)->is_section_symbol())
	    {
	      found = true;
	      // With a single object its text starts at the beginning of the output section, so the
	      // output address plus the input value is the final address.
	      EXPECT_EQ(text->address() + value,
			relobj->local_symbol_value(i, 0));
	    }
	}
      EXPECT_TRUE(found);

      if (c.count == 0 || c.keep_sfn)
	return;
      // The entries land at the object's offset in ".symtab".
      pool.set_string_offsets();
      dynpool.set_string_offsets();
      Output_file of("image");
      of.set_is_temporary();
      of.open(0x100);
      Output_symtab_xindex xindex;
      Output_symtab_xindex dynxindex;
      relobj->write_local_symbols(&of, &pool, &dynpool, &xindex,
				  &dynxindex, 0x40);
      const unsigned char* image = of.get_input_view(0, 0x100);
      std::vector<std::string> names;
      for (unsigned int k = 0; k < c.count; ++k)
	{
	  // The table starts at 0x40 and each 64-bit entry takes 24 bytes. Entry 0 is the null symbol,
	  // because numbering was started at index 1 above. The three locals are therefore at 0x58,
	  // 0x70 and 0x88.
	  elfcpp::Sym<64, false> sym(image + 0x40 + 24 + k * 24);
	  EXPECT_EQ(elfcpp::STB_LOCAL, sym.get_st_bind());
	  // sfn is the one function among the locals. Its entry must carry the index given to the
	  // output section, not the index the section had in the input object.
	  if (sym.get_st_type() == elfcpp::STT_FUNC)
	    EXPECT_EQ(text->out_shndx(), sym.get_st_shndx());
	}
      EXPECT_TRUE(xindex.entries().empty());
    });
}

} // End anonymous namespace.
