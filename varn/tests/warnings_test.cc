// Link-time warnings: ".gnu.warning." sections recorded while objects
// are laid out, applied to the symbols their objects define, and
// printed at references from other objects.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf-builder.h"
#include "korvo-run.h"
#include "layout.h"
#include "link_helpers.h"
#include "reloc.h"
#include "script.h"

using namespace varn_test;

namespace
{

typedef Sized_relobj_file<64, false> Relobj_file64;

class Warnings_test : public ::testing::Test
{
 protected:
  // Writes NAME.o from the builder description BODY.
  std::string
  object(const std::string& name, const std::string& body)
  {
    std::string path = this->dir_.file(name + ".o");
    korvo_test::write_elf_object(path, "class 64\n" + body);
    return path;
  }

  korvo::testing::TempDir dir_{"varn-warnings"};
};

// Lays out and adds each of PATHS in order; the objects.
std::vector<Relobj_file64*>
add_objects(Symbol_table* symtab, Layout* layout,
	    const std::vector<std::string>& paths)
{
  std::vector<Relobj_file64*> objects;
  for (const std::string& path : paths)
    {
      Object* obj = object_of(path);
      EXPECT_NE(nullptr, obj);
      Read_symbols_data sd;
      obj->read_symbols(&sd);
      obj->layout(symtab, layout, &sd);
      obj->add_symbols(symtab, &sd, layout);
      objects.push_back(
	static_cast<Sized_relobj<64, false>*>(obj)->sized_relobj());
    }
  return objects;
}

const char* const text_section = "section .text progbits flags=ax\n";

TEST_F(Warnings_test, WarningAppliesToTheCarryingDefinition)
{
  std::string def = this->object("def", std::string(text_section)
    + "section .gnu.warning.oldfn progbits hex=6f6c64666e206973206f62736f6c65746500\n"
    + "symbol oldfn section=.text type=func\n");
  std::string use = this->object("use", std::string(text_section)
    + "symbol main section=.text type=func\n"
    + "symbol oldfn section=undef\n");
  IN_LINK(({"x.o"}), {
    Version_script_info no_script;
    Symbol_table symtab(16, no_script);
    Script_options so;
    Layout layout(1, &so);
    std::vector<Relobj_file64*> objs =
      add_objects(&symtab, &layout, {def, use});
    symtab.note_warnings();
    Symbol* sym = symtab.lookup("oldfn");
    ASSERT_NE(nullptr, sym);
    EXPECT_TRUE(sym->has_warning());
    EXPECT_FALSE(symtab.lookup("main")->has_warning());

    Relocate_info<64, false> from_use = {&symtab, &layout, objs[1], 0,
					 NULL, 1, NULL};
    Relocate_info<64, false> from_def = {&symtab, &layout, objs[0], 0,
					 NULL, 1, NULL};
    Stderr_capture capture;
    symtab.issue_warning(sym, &from_use, 0, 4);
    symtab.issue_warning(sym, &from_def, 0, 8);
    // Once, at the reference from use.o; none from def.o itself.
    EXPECT_EQ(from_use.location(0, 4) + ": warning: oldfn is obsolete\n",
	      capture.text());
    EXPECT_EQ(1, parameters->errors()->warning_count());
  });
}

TEST_F(Warnings_test, OtherDefinitionsAndLaterSectionsDecide)
{
  // The warning carrier does not define the symbol: no warning.
  std::string carrier = this->object("carrier", std::string(text_section)
    + "section .gnu.warning.f progbits hex=66206973206f6c64\n");
  std::string def = this->object("def", std::string(text_section)
    + "symbol f section=.text type=func\n");
  // An empty section's text is the symbol name; the later object wins.
  std::string first = this->object("first", std::string(text_section)
    + "section .gnu.warning.g progbits hex=66697273742074657874\n"
    + "symbol g section=.text type=func bind=weak\n");
  std::string last = this->object("last", std::string(text_section)
    + "section .gnu.warning.g progbits\n"
    + "symbol g section=undef\n");
  std::string use = this->object("use", std::string(text_section)
    + "symbol f section=undef\nsymbol g section=undef\n");
  IN_LINK(({"x.o"}), {
    Version_script_info no_script;
    Symbol_table symtab(16, no_script);
    Script_options so;
    Layout layout(1, &so);
    std::vector<Relobj_file64*> objs =
      add_objects(&symtab, &layout, {carrier, def, first, last, use});
    symtab.note_warnings();
    EXPECT_FALSE(symtab.lookup("f")->has_warning());
    // g is defined by first.o, but the warning recorded last is
    // last.o's, which does not define it.
    EXPECT_FALSE(symtab.lookup("g")->has_warning());
  });
  std::string last_def = this->object("lastdef", std::string(text_section)
    + "section .gnu.warning.g progbits\n"
    + "symbol g section=.text type=func\n");
  IN_LINK(({"x.o"}), {
    Version_script_info no_script;
    Symbol_table symtab(16, no_script);
    Script_options so;
    Layout layout(1, &so);
    std::vector<Relobj_file64*> objs =
      add_objects(&symtab, &layout, {first, last_def, use});
    symtab.note_warnings();
    Symbol* g = symtab.lookup("g");
    ASSERT_TRUE(g->has_warning());
    Relocate_info<64, false> from_use = {&symtab, &layout, objs[2], 0,
					 NULL, 1, NULL};
    Stderr_capture capture;
    symtab.issue_warning(g, &from_use, 0, 0);
    EXPECT_EQ(from_use.location(0, 0) + ": warning: g\n", capture.text());
  });
}

} // End anonymous namespace.
