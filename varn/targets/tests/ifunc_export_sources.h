// Programs that define an IFUNC function f and export it: one takes its
// address and compares it with what dlsym gives and, built with
// -DWITH_LIB, with what a shared library's reference gives (the
// library's lib_addr and lib_call, from ifunc_lib_c); one only calls it.

#ifndef VARN_TARGETS_TESTS_IFUNC_EXPORT_SOURCES_H
#define VARN_TARGETS_TESTS_IFUNC_EXPORT_SOURCES_H

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_elf.h"

namespace varn_test
{

// Prints "1 1 126 44": one address in every module, and calls that reach
// the implementation the resolver chose.
inline const char* const ifunc_address_c =
  "#include <dlfcn.h>\n"
  "#include <stdio.h>\n"
  "static int impl(int x) { return x + 40; }\n"
  "static int (*resolve(void))(int) { return impl; }\n"
  "int f(int) __attribute__((ifunc(\"resolve\")));\n"
  "int (*volatile fp)(int) = f;\n"
  "#ifdef WITH_LIB\n"
  "int (*lib_addr(void))(int);\n"
  "int lib_call(int);\n"
  "#endif\n"
  "int main(void)\n"
  "{\n"
  "  int (*d)(int) = (int (*)(int)) dlsym(RTLD_DEFAULT, \"f\");\n"
  "#ifdef WITH_LIB\n"
  "  int (*l)(int) = lib_addr();\n"
  "  int c = lib_call(4);\n"
  "#else\n"
  "  int (*l)(int) = fp;\n"
  "  int c = f(4);\n"
  "#endif\n"
  "  printf(\"%d %d %d %d\\n\", d == fp, l == fp,\n"
  "         fp(1) + (d ? d(2) : 0) + l(3), c);\n"
  "  return 0;\n"
  "}\n";

inline const char* const ifunc_lib_c =
  "extern int f(int);\n"
  "int (*lib_addr(void))(int) { return f; }\n"
  "int lib_call(int x) { return f(x); }\n";

// Only calls f; prints "41 42".
inline const char* const ifunc_calls_c =
  "#include <dlfcn.h>\n"
  "#include <stdio.h>\n"
  "static int impl(int x) { return x + 40; }\n"
  "static int (*resolve(void))(int) { return impl; }\n"
  "int f(int) __attribute__((ifunc(\"resolve\")));\n"
  "int main(void)\n"
  "{\n"
  "  int (*d)(int) = (int (*)(int)) dlsym(RTLD_DEFAULT, \"f\");\n"
  "  printf(\"%d %d\\n\", f(1), d ? d(2) : 0);\n"
  "  return 0;\n"
  "}\n";

// Expects the .dynsym entry of f in IMG: when AT_PLT a function whose
// value is its PLT entry, the entry's slot resolved by one relocation of
// type IRELATIVE; else the IFUNC symbol with the resolver's value.
inline void
expect_dynamic_f(const Host_image& img, bool at_plt, uint32_t irelative)
{
  ASSERT_EQ(1u, img.dynsyms.count("f"));
  ASSERT_EQ(1u, img.symbols.count("f"));
  const Host_symbol& f = img.dynsyms.at("f");
  if (!at_plt)
    {
      EXPECT_EQ(10, f.info & 0xf);
      EXPECT_EQ(img.symbols.at("f"), f.value);
      return;
    }
  EXPECT_EQ(2, f.info & 0xf);
  ASSERT_EQ(1u, img.sections.count(".plt"));
  const Host_section& plt = img.sections.at(".plt");
  EXPECT_TRUE(f.value >= plt.addr && f.value < plt.addr + plt.size)
    << std::hex << f.value;
  EXPECT_EQ(1, count_type(host_relas(img, img.is64 ? ".rela.plt"
				     : ".rel.plt"), irelative));
}

// Builds each exporting program as KIND ("pie" a PIE, any other
// position-dependent code), checks its f (IRELATIVE the relocation
// type) and runs it: CC(file, source, flags) compiles, LINK(name, kind,
// obj, with_lib) links NAME, with libaddr.so or else with -E,
// IMAGE(name) reads it, CHECK(img, kind, at_plt) checks more and RUN(name)
// runs it.
template<typename Cc, typename Link, typename Image, typename Check,
	 typename Run>
void
expect_ifunc_export_runs(const std::vector<const char*>& kinds,
			 uint32_t irelative, Cc cc, Link link, Image image,
			 Check check, Run run)
{
  for (const char* kind : kinds)
    {
      const std::string k = kind;
      const std::string code = k == "pie" ? "-fPIE" : "-fno-pie";
      const struct
      {
	const char* name;
	const char* source;
	const char* define;
	bool with_lib;
	bool at_plt;
	const char* out;
      } cases[] = {
	{"exported", ifunc_address_c, "-DNO_LIB", false, true,
	 "1 1 126 44\n"},
	{"library", ifunc_address_c, "-DWITH_LIB", true, true,
	 "1 1 126 44\n"},
	{"calls", ifunc_calls_c, "-DNO_LIB", false, false, "41 42\n"},
      };
      for (const auto& c : cases)
	{
	  const std::string n = std::string(c.name) + "-" + k;
	  SCOPED_TRACE(n);
	  const std::string obj = cc(n + ".c", c.source, {code, c.define});
	  auto r = link(n, kind, obj, c.with_lib);
	  ASSERT_EQ(0, r.status) << r.err;
	  Host_image img = image(n);
	  expect_dynamic_f(img, c.at_plt, irelative);
	  check(img, k, c.at_plt);
	  auto ran = run(n);
	  EXPECT_EQ(0, ran.status) << ran.err;
	  EXPECT_EQ(c.out, ran.out);
	}
    }
}

} // End namespace varn_test.

#endif
