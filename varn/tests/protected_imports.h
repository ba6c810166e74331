// A shared library with protected and default-visibility data and
// functions and a thread-local variable, and programs that reach them:
// position-dependent code that would need a copy of protected data, the
// PLT entry of a protected function as its address, or the variable's
// offset from the thread pointer fails to link; the position-independent
// and default-visibility forms, and plain calls, run.

#ifndef VARN_TESTS_PROTECTED_IMPORTS_H
#define VARN_TESTS_PROTECTED_IMPORTS_H

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvo-run.h"

namespace varn_test
{

// libp.so, built -fPIC. Its own accessors see its own pv and pf.
inline const char* const protected_library_c =
  "__attribute__((visibility(\"protected\"))) int pv = 5;\n"
  "__attribute__((visibility(\"protected\"))) int pf(void) { return 42; }\n"
  "int dv = 5;\n"
  "int df(void) { return 43; }\n"
  "int get_pv(void) { return pv; }\n"
  "int get_dv(void) { return dv; }\n"
  "void *addr_pf(void) { return (void *) pf; }\n"
  "void *addr_df(void) { return (void *) df; }\n"
  "__thread int ltv = 77;\n";

// The programs; "$" stands for p (protected) or d (default visibility).
inline const char* const protected_write_c =
  "#include <stdio.h>\n"
  "extern int $v;\n"
  "int get_$v(void);\n"
  "int main(void)\n"
  "{\n"
  "  $v = 9;\n"
  "  printf(\"lib sees %d\\n\", get_$v());\n"
  "  return 0;\n"
  "}\n";

inline const char* const protected_address_c =
  "#include <stdio.h>\n"
  "int $f(void);\n"
  "void *addr_$f(void);\n"
  "int main(void)\n"
  "{\n"
  "  int (*volatile p)(void) = $f;\n"
  "  printf(\"same %d %d\\n\", (void *) p == addr_$f(), p());\n"
  "  return 0;\n"
  "}\n";

// With a thread-local variable of its own, the program has a TLS block
// that a wrong offset of ltv would read.
inline const char* const protected_tls_c =
  "#include <stdio.h>\n"
  "extern __thread int ltv;\n"
  "__thread int own = 60;\n"
  "int main(void)\n"
  "{\n"
  "  printf(\"ltv %d own %d\\n\", ltv, own);\n"
  "  return 0;\n"
  "}\n";

inline const char* const protected_call_c =
  "#include <stdio.h>\n"
  "int pf(void);\n"
  "int get_pv(void);\n"
  "int main(void)\n"
  "{\n"
  "  printf(\"%d %d\\n\", pf(), get_pv());\n"
  "  return 0;\n"
  "}\n";

// SOURCE, one of the programs, reaching the protected symbols when PROT,
// else the default-visibility ones.
inline std::string
protected_program(const char* source, bool prot)
{
  std::string s = source;
  for (size_t at; (at = s.find('$')) != std::string::npos;)
    s[at] = prot ? 'p' : 'd';
  return s;
}

// How a back end's test builds and runs the programs. Paths are names in
// the scratch directory.
struct Protected_import_hooks
{
  // Compiles SOURCE as NAME with FLAGS; the object's name.
  std::function<std::string(const std::string& name,
			    const std::string& source,
			    const std::vector<std::string>& flags)> compile;
  // Links OBJECTS into the shared library OUT.
  std::function<korvo::testing::run_result_t(
      const std::string& out, const std::vector<std::string>& objects)>
    link_shared;
  // Links OBJECTS and libp.so into the program OUT, position-independent
  // when PIE.
  std::function<korvo::testing::run_result_t(
      const std::string& out, const std::vector<std::string>& objects,
      bool pie)> link_program;
  // Runs the program OUT.
  std::function<korvo::testing::run_result_t(const std::string& out)> exec;
  // The bytes of file NAME ("" when it does not exist).
  std::function<std::string(const std::string& name)> read;
};

// Builds libp.so and each program. LE_RELOC names the back end's first
// thread-pointer-relative relocation of a local-exec access. COPIES_DATA
// is false where position-dependent code too reaches a library's data
// through a table of addresses (64-bit PowerPC's TOC), so that nothing
// is copied and the program runs.
inline void
expect_protected_imports(const Protected_import_hooks& h,
			 const std::string& le_reloc, bool copies_data = true)
{
  const std::string lib = h.compile("plib.c", protected_library_c,
				    {"-fPIC"});
  korvo::testing::run_result_t r = h.link_shared("libp.so", {lib});
  ASSERT_EQ(0, r.status) << r.err;

  enum Mode { nonpic, pic, local_exec };
  struct Case
  {
    const char* name;
    const char* source;
    bool prot;
    Mode mode;
    // The output of a link that works, else null.
    const char* out;
    // The error of a link that fails.
    std::string message;
  };
  const std::string tail = ", defined in libp.so";
  const Case cases[] = {
    {"write", protected_write_c, true, nonpic,
     copies_data ? nullptr : "lib sees 9\n",
     "cannot make copy relocation for protected symbol 'pv'" + tail},
    {"address", protected_address_c, true, nonpic, nullptr,
     "cannot make canonical PLT entry for protected symbol 'pf'" + tail},
    {"tls", protected_tls_c, true, local_exec, nullptr,
     "local-exec reloc " + le_reloc + " against 'ltv'" + tail
     + ", cannot be resolved at link time; recompile with -fPIC"},
    {"write", protected_write_c, true, pic, "lib sees 9\n", ""},
    {"address", protected_address_c, true, pic, "same 1 42\n", ""},
    {"tls", protected_tls_c, true, pic, "ltv 77 own 60\n", ""},
    {"write", protected_write_c, false, nonpic, "lib sees 9\n", ""},
    {"address", protected_address_c, false, nonpic, "same 1 43\n", ""},
    {"call", protected_call_c, true, nonpic, "42 5\n", ""},
  };
  for (const Case& c : cases)
    {
      static const char* const mode_names[] = {"nonpic", "pic", "le"};
      const std::string name = std::string(c.name) + (c.prot ? "-p-" : "-d-")
			       + mode_names[c.mode];
      SCOPED_TRACE(name);
      const std::string source = protected_program(c.source, c.prot);
      std::vector<std::string> flags;
      if (c.mode == pic)
	flags.push_back("-fPIC");
      else
	flags.push_back("-fno-pic");
      if (c.mode == local_exec)
	flags.push_back("-ftls-model=local-exec");
      const std::string obj = h.compile(name + ".c", source, flags);
      r = h.link_program(name, {obj}, c.mode == pic);
      if (c.out == nullptr)
	{
	  EXPECT_EQ(1, r.status);
	  const size_t at = r.err.find(c.message);
	  EXPECT_NE(std::string::npos, at) << r.err;
	  EXPECT_EQ(std::string::npos, r.err.find(c.message, at + 1))
	    << r.err;
	  EXPECT_TRUE(h.read(name).empty());
	  continue;
	}
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ("", r.err);
      r = h.exec(name);
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ(c.out, r.out);
    }
}

} // End namespace varn_test.

#endif // !defined(VARN_TESTS_PROTECTED_IMPORTS_H)
