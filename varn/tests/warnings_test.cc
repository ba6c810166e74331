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

// The symbol table and layout of a link of test objects; made inside a
// child with the options installed.
struct Test_link
{
  Version_script_info no_script;
  Symbol_table symtab{16, no_script};
  Script_options so;
  Layout layout{1, &so};
  std::vector<Relobj_file64*> objects;

  // Lays out and adds each of PATHS in order, then marks the warnings.
  explicit Test_link(const std::vector<std::string>& paths)
  {
    for (const std::string& path : paths)
      {
	Object* obj = object_of(path);
	EXPECT_NE(nullptr, obj);
	Read_symbols_data sd;
	obj->read_symbols(&sd);
	obj->layout(&this->symtab, &this->layout, &sd);
	obj->add_symbols(&this->symtab, &sd, &this->layout);
	this->objects.push_back(
	  static_cast<Sized_relobj<64, false>*>(obj)->sized_relobj());
      }
    this->symtab.note_warnings();
  }

  // The relocation context of section 1 of object N.
  Relocate_info<64, false>
  relocating(size_t n)
  {
    return {&this->symtab, &this->layout, this->objects[n], 0, NULL, 1,
	    NULL};
  }
};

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
    Test_link link({def, use});
    Symbol_table& symtab(link.symtab);
    Symbol* sym = symtab.lookup("oldfn");
    ASSERT_NE(nullptr, sym);
    EXPECT_TRUE(sym->has_warning());
    EXPECT_FALSE(symtab.lookup("main")->has_warning());

    Relocate_info<64, false> from_use = link.relocating(1);
    Relocate_info<64, false> from_def = link.relocating(0);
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
    Test_link link({carrier, def, first, last, use});
    Symbol_table& symtab(link.symtab);
    EXPECT_FALSE(symtab.lookup("f")->has_warning());
    // g is defined by first.o, but the warning recorded last is
    // last.o's, which does not define it.
    EXPECT_FALSE(symtab.lookup("g")->has_warning());
  });
  std::string last_def = this->object("lastdef", std::string(text_section)
    + "section .gnu.warning.g progbits\n"
    + "symbol g section=.text type=func\n");
  IN_LINK(({"x.o"}), {
    Test_link link({first, last_def, use});
    Symbol_table& symtab(link.symtab);
    Symbol* g = symtab.lookup("g");
    ASSERT_TRUE(g->has_warning());
    Relocate_info<64, false> from_use = link.relocating(2);
    Stderr_capture capture;
    symtab.issue_warning(g, &from_use, 0, 0);
    EXPECT_EQ(from_use.location(0, 0) + ": warning: g\n", capture.text());
  });
}

} // End anonymous namespace.
