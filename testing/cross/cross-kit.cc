// The cross-target kit: the table of targets and its helpers.
#include "cross-kit.h"

#include <sys/stat.h>
#include <unistd.h>

namespace korvo
{
  namespace testing
  {
    namespace cross
    {
      namespace
      {
        // Compiles, links and runs test programs for foreign processors, driven by one table of
        // targets. A caller finds a row by name, asks missing() whether its tools are installed,
        // then hands the same row to compile(), link_args() and run(). The row's kind sets how far
        // it can go: objects_only rows are just compiled, freestanding rows run without libraries,
        // and userland rows link against the C library and run with an emulated root. link_args()
        // only builds the linker's argument list; starting the linker is left to the caller.
        bool exists(const std::string &path)
        {
          struct stat st;
          return stat(path.c_str(), &st) == 0;
        }

        // The compiler version is part of each path, and the sparc row spells out one more such
        // path itself, so a version change must touch both places.
        const char *const gcc_arm = "/usr/lib/gcc-cross/arm-linux-gnueabihf/12";
        const char *const gcc_ppc = "/usr/lib/gcc-cross/powerpc-linux-gnu/12";
        const char *const gcc_ppc64 =
            "/usr/lib/gcc-cross/powerpc64-linux-gnu/12";
        const char *const gcc_ppc64le =
            "/usr/lib/gcc-cross/powerpc64le-linux-gnu/12";
        const char *const gcc_sparc64 =
            "/usr/lib/gcc-cross/sparc64-linux-gnu/12";
      }

      // Built on the first call and kept until the program ends, so pointers into it stay valid.
      // Null fields follow the kind: a freestanding row has no library directories, and an
      // objects_only row has no emulator either.
      const std::vector<Target> &targets()
      {
        // Machine numbers: ARM 40, PowerPC 20 and 21, SPARC 2 (clang's
        // 32-bit objects) and 43.
        static const std::vector<Target> table = {
            {"armhf", "armv7a-linux-gnueabihf", 32, false, 40, Kind::userland,
             "/usr/arm-linux-gnueabihf/lib", gcc_arm,
             "/lib/ld-linux-armhf.so.3", "/usr/bin/qemu-arm",
             "/usr/arm-linux-gnueabihf", "elf32-littlearm"},
            {"thumb", "thumbv7-linux-gnueabihf", 32, false, 40,
             Kind::userland, "/usr/arm-linux-gnueabihf/lib", gcc_arm,
             "/lib/ld-linux-armhf.so.3", "/usr/bin/qemu-arm",
             "/usr/arm-linux-gnueabihf", "elf32-littlearm"},
            {"armeb", "armebv7a-linux-gnueabi", 32, true, 40,
             Kind::freestanding, nullptr, nullptr, nullptr,
             "/usr/bin/qemu-armeb", nullptr, "elf32-bigarm"},
            {"powerpc", "powerpc-linux-gnu", 32, true, 20, Kind::userland,
             "/usr/powerpc-linux-gnu/lib", gcc_ppc, "/lib/ld.so.1",
             "/usr/bin/qemu-ppc", "/usr/powerpc-linux-gnu", "elf32-powerpc"},
            {"powerpcle", "powerpcle-linux-gnu", 32, false, 20,
             Kind::objects_only, nullptr, nullptr, nullptr, nullptr, nullptr,
             "elf32-powerpcle"},
            {"ppc64", "powerpc64-linux-gnu", 64, true, 21, Kind::userland,
             "/usr/powerpc64-linux-gnu/lib", gcc_ppc64, "/lib64/ld64.so.1",
             "/usr/bin/qemu-ppc64", "/usr/powerpc64-linux-gnu",
             "elf64-powerpc"},
            {"ppc64el", "powerpc64le-linux-gnu", 64, false, 21,
             Kind::userland, "/usr/powerpc64le-linux-gnu/lib", gcc_ppc64le,
             "/lib64/ld64.so.2", "/usr/bin/qemu-ppc64le",
             "/usr/powerpc64le-linux-gnu", "elf64-powerpcle"},
            {"sparc64", "sparc64-linux-gnu", 64, true, 43, Kind::userland,
             "/usr/sparc64-linux-gnu/lib", gcc_sparc64,
             "/lib64/ld-linux.so.2", "/usr/bin/qemu-sparc64",
             "/usr/sparc64-linux-gnu", "elf64-sparc"},
            // The 32-bit libraries are v8plus: qemu-sparc refuses them.
            {"sparc", "sparc-linux-gnu", 32, true, 2, Kind::userland,
             "/usr/sparc64-linux-gnu/lib32",
             "/usr/lib/gcc-cross/sparc64-linux-gnu/12/32",
             "/lib/ld-linux.so.2", "/usr/bin/qemu-sparc32plus", nullptr,
             "elf32-sparc"},
        };
        return table;
      }

      // Matches the whole name exactly and returns null for an unknown one.
      const Target *find(const std::string &name)
      {
        for (const Target &t : targets())
          if (name == t.name)
            return &t;
        return nullptr;
      }

      std::string clang() { return bin_path("clang"); }

      // Returns an empty string when the target can be used, otherwise the reason it cannot. The
      // kind is tested before each group of fields that may be null for it.
      std::string missing(const Target &t)
      {
        if (!exists(clang()))
          return "clang is not built";
        if (t.kind == Kind::objects_only)
          return "";
        if (!exists(t.emulator))
          return std::string("no emulator ") + t.emulator;
        if (t.kind == Kind::freestanding)
          return "";
        // These three files stand for the C library's start files, its shared library and the
        // compiler's own directory.
        for (const std::string &f :
             {std::string(t.libdir) + "/crt1.o",
              std::string(t.libdir) + "/libc.so.6",
              std::string(t.gccdir) + "/crtbegin.o"})
          if (!exists(f))
            return "no " + f + " (scripts/setup installs the cross libraries)";
        return "";
      }

      run_result_t compile(const Target &t, const std::string &source,
                           const std::string &object, bool cxx,
                           const std::vector<std::string> &flags)
      {
        std::vector<std::string> args = {std::string("--target=") +
                                             t.triple,
                                         "-c", "-O1"};
        // Makes the same clang binary behave as the C++ driver.
        if (cxx)
          args.push_back("--driver-mode=g++");
        if (t.kind == Kind::freestanding)
          args.push_back("-ffreestanding");
        // The caller's flags follow the defaults, so a later -O2 overrides -O1.
        args.insert(args.end(), flags.begin(), flags.end());
        args.insert(args.end(), {source, "-o", object});
        return run_program(clang(), args);
      }

      // Order matters here: start files, objects, libraries, then end files, with crti.o and
      // crtn.o enclosing the code that the other files add to the init and fini sections. Needs a
      // userland row, as the directories are turned into strings at once.
      std::vector<std::string>
      link_args(const Target &t, Link kind, const std::string &output,
                const std::vector<std::string> &objects, bool cxx)
      {
        const std::string lib = t.libdir, gcc = t.gccdir;
        const bool pic = kind == Link::pie || kind == Link::shared;
        std::vector<std::string> a;
        switch (kind)
          {
          case Link::static_:
            a.push_back("-static");
            break;
          case Link::pie:
            a.push_back("-pie");
            break;
          case Link::shared:
            a.push_back("-shared");
            break;
          default:
            break;
          }
        a.insert(a.end(), {"-o", output});
        // A static program has no dynamic linker, and a shared library is loaded by the one its
        // program names.
        if (kind != Link::static_ && kind != Link::shared)
          a.insert(a.end(), {"--dynamic-linker", t.dynamic_linker});
        // Asks for the lookup table the unwinder uses to find frames when an exception is thrown.
        if (cxx)
          a.push_back("--eh-frame-hdr");
        // A shared library gets no crt1 file, because it has no main to start.
        if (kind == Link::pie)
          a.push_back(lib + "/Scrt1.o");
        else if (kind != Link::shared)
          a.push_back(lib + "/crt1.o");
        a.push_back(lib + "/crti.o");
        a.push_back(gcc + (kind == Link::static_ ? "/crtbeginT.o"
                           : pic                 ? "/crtbeginS.o"
                                                 : "/crtbegin.o"));
        a.insert(a.end(), objects.begin(), objects.end());
        a.insert(a.end(), {"-L" + gcc, "-L" + lib});
        if (cxx)
          a.insert(a.end(), {"-lstdc++", "-lm"});
        // The static archives refer to one another, so the group makes the linker rescan them
        // until nothing new resolves. In the dynamic case libgcc_s is recorded as a dependency
        // only if something uses it.
        if (kind == Link::static_)
          a.insert(a.end(), {"--start-group", "-lc", "-lgcc", "-lgcc_eh",
                             "--end-group"});
        else
          a.insert(a.end(), {"-lc", "-lgcc", "--as-needed", "-lgcc_s",
                             "--no-as-needed"});
        a.push_back(gcc + (pic ? "/crtendS.o" : "/crtend.o"));
        a.push_back(lib + "/crtn.o");
        return a;
      }

      // The emulator looks for the program's dynamic linker and libraries under the root given
      // with -L. The row must name an emulator, and scratch is used only when a userland row has
      // no root.
      run_result_t run(const Target &t, const std::string &program,
                       const std::string &scratch,
                       const std::vector<std::string> &args)
      {
        std::vector<std::string> a;
        if (t.kind == Kind::userland)
          {
            std::string root;
            if (t.root != nullptr)
              root = t.root;
            else
              {
                // The sparc row keeps its libraries in lib32, but its programs ask for
                // /lib/ld-linux.so.2. A link from root-sparc/lib to lib32 makes that path resolve.
                root = scratch + "/root-" + t.name;
                // The result is not checked: the directory may remain from an earlier run, and a
                // real failure shows up in the symlink step.
                mkdir(root.c_str(), 0755);
                // An existing link makes symlink() fail, which is fine as long as its target can
                // be reached.
                if (symlink(t.libdir, (root + "/lib").c_str()) != 0 &&
                    !exists(root + "/lib"))
                  {
                    run_result_t r;
                    r.status = 127;
                    r.err = "cannot make the emulator's root " + root;
                    return r;
                  }
              }
            a.insert(a.end(), {"-L", root});
          }
        // Emulator options must come before the program; whatever follows it goes to the program
        // itself.
        a.push_back(program);
        a.insert(a.end(), args.begin(), args.end());
        return run_program(t.emulator, a);
      }
    }
  }
}
