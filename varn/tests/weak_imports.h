// A program whose weak references to a function and a data object bind
// to a shared library given under --as-needed, the library, and the
// checks of the links: where nothing else needs the library, the output
// leaves it out and the references read 0 as if nothing defined them.

#ifndef VARN_TESTS_WEAK_IMPORTS_H
#define VARN_TESTS_WEAK_IMPORTS_H

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_elf.h"

namespace varn_test
{

// libsh.so: sh1(1) is 11, shd 42.
inline const char* const weak_import_library_c =
  "int shd = 42;\n"
  "int sh1(int x) { return x + 10; }\n"
  "int sh2(void) { return 2; }\n";

// Prints shd and exits with sh1(1), or 7 for each that is missing.
inline const char* const weak_import_user_c =
  "#include <stdio.h>\n"
  "extern int sh1(int) __attribute__((weak));\n"
  "extern int shd __attribute__((weak));\n"
  "int main(void)\n"
  "{\n"
  "  printf(\"%d\\n\", &shd ? shd : 7);\n"
  "  return sh1 ? sh1(1) : 7;\n"
  "}\n";

// A strong reference that makes the library needed.
inline const char* const weak_import_strong_c =
  "int sh2(void);\n"
  "int use_sh2(void) { return sh2(); }\n";

struct Weak_import_case
{
  const char* name;
  bool as_needed;
  // Whether the strong reference is linked too.
  bool strong;
  int status;
  const char* out;
};

inline const std::vector<Weak_import_case>&
weak_import_cases()
{
  static const std::vector<Weak_import_case> cases = {
    {"dropped", true, false, 7, "7\n"},
    {"kept", false, false, 11, "42\n"},
    {"needed", true, true, 11, "42\n"},
  };
  return cases;
}

// The library arguments of case C: the strong object when it has one.
inline std::vector<std::string>
weak_import_args(const Weak_import_case& c, const std::string& strong_obj)
{
  std::vector<std::string> a;
  if (c.strong)
    a.push_back(strong_obj);
  a.insert(a.end(), {c.as_needed ? "--as-needed" : "--no-as-needed",
		     "libsh.so", "--no-as-needed"});
  return a;
}

// The DT_NEEDED names of IMG.
inline std::vector<std::string>
needed_libraries(const Host_image& img)
{
  std::vector<std::string> names;
  auto d = img.sections.find(".dynamic");
  auto s = img.sections.find(".dynstr");
  if (d == img.sections.end() || s == img.sections.end())
    return names;
  const int w = img.is64 ? 8 : 4;
  for (uint64_t o = 0; o + 2 * w <= d->second.size; o += 2 * w)
    if (img.get(d->second.offset + o, w) == 1)
      names.push_back(img.data.c_str() + s->second.offset
		      + img.get(d->second.offset + o + w, w));
  return names;
}

// The output of case C names libsh.so in DT_NEEDED just when it keeps
// the library; without it sh1 and shd, where .dynsym has them, are weak
// undefined of value 0, so that no PLT entry, copy or dynamic
// relocation stands for a definition.
inline void
expect_weak_import_output(const Host_image& img, const Weak_import_case& c)
{
  ASSERT_TRUE(img.ok());
  const std::vector<std::string> needed = needed_libraries(img);
  const bool kept = (std::find(needed.begin(), needed.end(), "libsh.so")
		     != needed.end());
  EXPECT_EQ(c.status != 7, kept);
  if (kept)
    return;
  for (const char* name : {"sh1", "shd"})
    {
      auto p = img.dynsyms.find(name);
      if (p == img.dynsyms.end())
	continue;
      EXPECT_EQ(0u, p->second.shndx) << name;
      EXPECT_EQ(0u, p->second.value) << name;
      EXPECT_EQ(2, p->second.info >> 4) << name;
    }
}

// Builds libsh.so and links and runs the program with the host's C
// library in each of KINDS ("pie" a PIE, any other position-dependent
// code) and each case: CC(file, source, flags) compiles, VARN(args) runs
// the linker, LINK(kind, obj, libs) links the program into W_PATH and
// RUN() runs it.
template<typename Cc, typename Varn, typename Link, typename Run>
void
expect_weak_import_host_runs(const std::vector<const char*>& kinds, Cc cc,
			     Varn varn, Link link, Run run,
			     const std::string& w_path)
{
  std::string lib = cc("sh.c", weak_import_library_c, {"-fPIC"});
  auto r = varn({"-shared", "-soname", "libsh.so", "-o", "libsh.so", lib});
  ASSERT_EQ(0, r.status) << r.err;
  for (const char* kind : kinds)
    {
      const std::string k = kind;
      const std::string flag = k == "pie" ? "-fPIE" : "-fno-pic";
      std::string obj = cc("weak-" + k + ".c", weak_import_user_c, {flag});
      std::string strong = cc("strong-" + k + ".c", weak_import_strong_c,
			      {flag});
      for (const Weak_import_case& c : weak_import_cases())
	{
	  SCOPED_TRACE(k + " " + c.name);
	  r = link(kind, obj, weak_import_args(c, strong));
	  ASSERT_EQ(0, r.status) << r.err;
	  EXPECT_EQ("", r.err);
	  auto ran = run();
	  EXPECT_EQ(c.status, ran.status) << ran.err;
	  EXPECT_EQ(c.out, ran.out);
	  expect_weak_import_output(Host_image(w_path), c);
	}
    }
}

} // End namespace varn_test.

#endif // !defined(VARN_TESTS_WEAK_IMPORTS_H)
