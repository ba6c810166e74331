// Programs that define an IFUNC function f and export it: one takes its
// address and compares it with what dlsym gives and, built with
// -DWITH_LIB, with what a shared library's reference gives (the
// library's lib_addr and lib_call, from ifunc_lib_c); one only calls it.

#ifndef VARN_TARGETS_TESTS_IFUNC_EXPORT_SOURCES_H
#define VARN_TARGETS_TESTS_IFUNC_EXPORT_SOURCES_H

#include <cstdint>
#include <string>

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

} // End namespace varn_test.

#endif
