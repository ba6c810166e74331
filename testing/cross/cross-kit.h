// The cross-target kit of the linker's back-end tests: per target, how
// the project's clang compiles for it, where its C library, start files
// and dynamic linker are, and the emulator that runs its programs.
#ifndef KORVO_TESTING_CROSS_KIT_H
#define KORVO_TESTING_CROSS_KIT_H

#include <string>
#include <vector>

#include "korvo-run.h"

namespace korvo
{
  namespace testing
  {
    namespace cross
    {
      enum class Kind
      {
        userland,      // C library, start files and an emulator
        freestanding,  // an emulator only
        objects_only   // nothing runs
      };

      struct Target
      {
        const char *name;           // short name: "sparc64"
        const char *triple;         // clang --target
        int size;                   // ELF class: 32 or 64
        bool big_endian;
        unsigned machine;           // e_machine of clang's objects
        Kind kind;
        const char *libdir;         // the C library's lib directory
        const char *gccdir;         // libgcc's directory
        const char *dynamic_linker;
        const char *emulator;
        // The emulator's -L root; null for a scratch root whose lib
        // links to libdir.
        const char *root;
        // The output format the C library's libc.so script names.
        const char *format;
      };

      /// Every row of the kit.
      const std::vector<Target> &targets();

      /// The row named `name`; null when there is none.
      const Target *find(const std::string &name);

      /// The project's clang.
      std::string clang();

      /// What this target lacks here to run its tests ("" when nothing):
      /// the emulator, or its C library and start files.
      std::string missing(const Target &t);

      /// Compiles `source` (C, or C++ when `cxx`) for the target into
      /// `object`.
      run_result_t compile(const Target &t, const std::string &source,
                           const std::string &object, bool cxx = false,
                           const std::vector<std::string> &flags = {});

      enum class Link
      {
        dynamic,
        pie,
        shared,
        static_
      };

      /// The linker arguments of a C (or C++) program `output` of
      /// `objects`, with the target's start files and libraries.
      std::vector<std::string>
      link_args(const Target &t, Link kind, const std::string &output,
                const std::vector<std::string> &objects, bool cxx = false);

      /// Runs `program` with `args` under the target's emulator;
      /// `scratch` is a directory that may hold a made root.
      run_result_t run(const Target &t, const std::string &program,
                       const std::string &scratch,
                       const std::vector<std::string> &args = {});
    }
  }
}

#endif
