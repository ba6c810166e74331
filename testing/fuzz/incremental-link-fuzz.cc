// libFuzzer target: an incremental update of a base made once by varn
// itself (a full incremental link of two small x86-64 objects, a.o and
// b.o, with a shared library, libl.so, whose function a.o calls and whose
// data it copies, written to a temporary directory), through the update's
// phases: the base read back from the disk and checked against the
// command line, its layout taken over, the unchanged object and the
// library recreated from the base, the changed object read anew, its
// relocations scanned, the layout finalised into the grown base image and
// the sections and relocations written.
//
// The first byte of the input picks what comes from the rest of it:
// even, the new contents of b.o over the intact base; odd, damage to the
// base (pairs of a 16-bit offset, big-endian, and a byte to XOR there,
// past the end wrapped round) with b.o's fixed new contents.
#include "elf-builder.h"
#include "incremental.h"
#include "layout.h"
#include "object.h"
#include "output.h"
#include "symtab.h"
#include "target.h"
#include "varn-fuzz-link.h"
#include "varn-fuzz-support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern char **environ;

namespace
{
  // The temporary directory of this process and its files.
  struct Files
  {
    std::string dir, a, b, lib_o, lib, out;
  };

  const Files &files()
  {
    static Files f = [] {
      Files r;
      const char *tmp = getenv("TMPDIR");
      std::string templ = std::string(tmp != nullptr ? tmp : "/tmp") +
                          "/incremental-link-fuzz.XXXXXX";
      if (mkdtemp(&templ[0]) == nullptr)
        abort();
      r.dir = templ;
      r.a = r.dir + "/a.o";
      r.b = r.dir + "/b.o";
      r.lib_o = r.dir + "/lib.o";
      r.lib = r.dir + "/libl.so";
      r.out = r.dir + "/fuzz.out";
      return r;
    }();
    return f;
  }

  void remove_files()
  {
    const Files &f = files();
    for (const std::string *p : {&f.a, &f.b, &f.lib_o, &f.lib, &f.out})
      unlink(p->c_str());
    rmdir(f.dir.c_str());
  }

  bool write_file(const std::string &name, const uint8_t *data, size_t size,
                  time_t mtime)
  {
    FILE *f = fopen(name.c_str(), "wb");
    if (f == nullptr)
      return false;
    bool ok = fwrite(data, 1, size, f) == size;
    ok = fclose(f) == 0 && ok;
    struct utimbuf times = {mtime, mtime};
    return ok && utime(name.c_str(), &times) == 0;
  }

  bool write_file(const std::string &name, const std::vector<uint8_t> &data,
                  time_t mtime)
  {
    return write_file(name, data.data(), data.size(), mtime);
  }

  // _start calls f of b.o and g of the library through its PLT, loads v
  // of the library (a copy) and stores to d of b.o.
  const std::vector<uint8_t> &object_a()
  {
    static const std::vector<uint8_t> obj = korvo_test::build_elf_object(
        "class 64\ndata lsb\nmachine 62\n"
        "section .text progbits flags=ax align=16 "
        "hex=e800000000e8000000008b0500000000c70500000000010000000f0b\n"
        "symbol _start section=.text bind=global type=func\n"
        "symbol f bind=global\nsymbol d bind=global\n"
        "symbol g bind=global\nsymbol v bind=global\n"
        "reloc .text 1 f 2 -4\nreloc .text 6 g 4 -4\n"
        "reloc .text 12 v 2 -4\nreloc .text 18 d 2 -8\n");
    return obj;
  }


  // b.o in the base, then in the update.
  std::vector<uint8_t> object_b(const char *code)
  {
    return korvo_test::build_elf_object(
        std::string("class 64\ndata lsb\nmachine 62\n"
                    "section .text progbits flags=ax align=16 hex=") +
        code +
        "\nsection .data progbits flags=wa align=8 hex=0000000000000000\n"
        "section .bss nobits flags=wa align=8 size=16\n"
        "symbol f section=.text bind=global type=func\n"
        "symbol d section=.data bind=global type=object size=8\n"
        "symbol b section=.bss bind=global type=object size=16\n"
        "reloc .text 3 b 2 -4\n");
  }

  // The words of the command line, the same in the base and the update
  // but for the mode.
  std::vector<const char *> words(const char *mode)
  {
    const Files &f = files();
    return {"varn", mode, "-o", f.out.c_str(), f.a.c_str(), f.b.c_str(),
            f.lib.c_str()};
  }

  // Runs varn with ARGV quietly, a few times while the program is being
  // rebuilt; true when it succeeds.
  bool run_varn(std::vector<const char *> argv)
  {
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int status = -1;
    for (int attempt = 0; attempt < 5 && status != 0; ++attempt)
      {
        if (attempt > 0)
          sleep(2);
        pid_t pid;
        if (posix_spawn(&pid, VARN_PROGRAM, &actions, nullptr,
                        const_cast<char *const *>(argv.data()),
                        environ) != 0 ||
            waitpid(pid, &status, 0) != pid)
          status = -1;
      }
    posix_spawn_file_actions_destroy(&actions);
    return status == 0;
  }

  // The base image, linked once by varn.
  const std::string &base()
  {
    static const std::string image = [] {
      const Files &f = files();
      atexit(remove_files);
      if (!write_file(f.a, object_a(), 1000) ||
          !write_file(f.b, object_b("488b0500000000c3"), 1000) ||
          // The library's object: the function g and the data v.
          !write_file(f.lib_o,
                      korvo_test::build_elf_object(
                          "class 64\ndata lsb\nmachine 62\n"
                          "section .text progbits flags=ax align=16 hex=c3\n"
                          "section .data progbits flags=wa align=4 "
                          "hex=07000000\n"
                          "symbol g section=.text bind=global type=func "
                          "size=1\n"
                          "symbol v section=.data bind=global type=object "
                          "size=4\n"),
                      1000))
        return std::string();
      // Without its base the target would test nothing.
      struct utimbuf old = {1000, 1000};
      if (!run_varn({"varn", "-shared", "-o", f.lib.c_str(), "-soname",
                     "libl.so", f.lib_o.c_str()}) ||
          utime(f.lib.c_str(), &old) != 0 ||
          !run_varn(words("--incremental-full")))
        {
          fprintf(stderr, "incremental-link: %s did not make the base\n",
                  VARN_PROGRAM);
          abort();
        }
      std::ifstream in(f.out, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    return image;
  }

  // The new b.o read from DATA into LINK's objects; null when it is not
  // an ELF file (which the linker does not read as an object).
  varn::Object *read_changed(varn_fuzz::Fuzz_task &task,
                             varn::Input_file &input, const uint8_t *data,
                             size_t len)
  {
    const Files &f = files();
    int elf_size = 0;
    bool big_endian = false;
    std::string error;
    if (len < 64 || !elfcpp::Elf_recognizer::is_elf_file(data, 4) ||
        !elfcpp::Elf_recognizer::is_valid_header(data, len, &elf_size,
                                                 &big_endian, &error))
      return nullptr;
    input.file().open(&task, f.b, data, len);
    return varn::make_elf_object(f.b, &input, 0, data, 64, nullptr);
  }

  // The update of BASE with b.o holding OBJ.
  void update(const std::string &base_image, const uint8_t *obj, size_t len)
  {
    const Files &f = files();
    if (!write_file(f.out, reinterpret_cast<const uint8_t *>(
                               base_image.data()),
                    base_image.size(), 2000) ||
        !write_file(f.b, obj, len, 2000))
      return;
    varn_fuzz::clear_target();
    varn_fuzz::Fuzz_task task;
    varn::Input_file input(f.b.c_str());
    // Declared before the link's state, which refers to them.
    std::vector<std::unique_ptr<varn::Object>> owned;
    std::unique_ptr<varn::Output_file> of;
    std::unique_ptr<varn::Incremental_binary> ibase;
    varn_fuzz::Link_state state;
    varn::Layout *layout = &state.layout;
    varn::Symbol_table *symtab = &state.symtab;
    varn::Input_objects *objects = &state.objects;
    std::vector<const char *> argv = words("--incremental");
    layout->incremental_inputs()->report_command_line(argv.size(),
                                                      argv.data());
    const int errors_before = varn::parameters->errors()->error_count();
    // Whether the base is open: a fatal error leaves it so, and it is
    // closed after, as a linker's exit would.
    bool open = false;

    varn_fuzz::until_fatal(&task, &input, [&]() {
      of.reset(new varn::Output_file(f.out.c_str()));
      if (!of->open_base_file(nullptr, true))
        return;
      open = true;
      ibase.reset(varn::open_incremental_binary(of.get()));
      if (ibase == nullptr ||
          !ibase->check_inputs(*varn_fuzz::installed_command_line(),
                               layout->incremental_inputs()) ||
          !ibase->can_update())
        {
          // The full link that follows is another target's.
          ibase.reset();
          open = false;
          varn_fuzz::close_output(of.get());
          return;
        }
      ibase->init_layout(layout);

      // The base's inputs in its order; only objects and shared libraries
      // are driven here.
      std::vector<varn::Relobj *> relobjs;
      bool read_b = false;
      for (unsigned i = 0; i < ibase->input_file_count(); ++i)
        {
          const varn::Incremental_binary::Input_reader *reader =
              ibase->get_input_reader(i);
          if (reader->type() != varn::INCREMENTAL_INPUT_OBJECT &&
              reader->type() != varn::INCREMENTAL_INPUT_SHARED_LIBRARY)
            return;
          const varn::Input_argument *arg =
              reader->arg_serial() > 0
                  ? ibase->get_input_argument(reader->arg_serial())
                  : nullptr;
          unsigned serial = arg != nullptr && arg->is_file()
                                ? arg->file().arg_serial()
                                : 0;
          varn::Object *o;
          varn::Read_symbols_data sd;
          bool is_new = ibase->file_has_changed(i);
          if (is_new)
            {
              // Only b.o changes, once: a base naming another file is
              // refused before it reads it.
              if (reader->filename() == nullptr ||
                  f.b != reader->filename() || read_b ||
                  reader->type() != varn::INCREMENTAL_INPUT_OBJECT)
                return;
              read_b = true;
              o = read_changed(task, input, obj, len);
              if (o == nullptr || o->is_dynamic())
                {
                  delete o;
                  return;
                }
              owned.emplace_back(o);
              o->read_symbols(&sd);
            }
          else
            {
              ibase->reserve_layout(i);
              o = varn::make_sized_incremental_object(ibase.get(), i,
                                                      reader->type(), reader);
              owned.emplace_back(o);
            }
          if (!objects->add_object(o))
            return;
          layout->incremental_inputs()->report_object(o, serial, nullptr,
                                                      nullptr);
          o->layout(symtab, layout, is_new ? &sd : nullptr);
          o->add_symbols(symtab, is_new ? &sd : nullptr, layout);
          if (!o->is_dynamic())
            relobjs.push_back(static_cast<varn::Relobj *>(o));
        }
      if (input.file().is_locked())
        input.file().unlock(&task);
      if (!varn::parameters->target_valid())
        return;

      // The link is dynamic, which the process can be told once; one
      // that lost the library stops in the update as a static link.
      if (objects->dynobj_begin() == objects->dynobj_end())
        return;
      static bool static_set;
      if (!static_set)
        {
          varn::set_parameters_doing_static_link(false);
          static_set = true;
        }
      ibase->process_got_plt(symtab, layout);
      ibase->emit_copy_relocs(symtab);
      objects->check_dynamic_dependencies();
      layout->create_notes();
      layout->create_initial_dynamic_sections(symtab);
      varn::Target *target = const_cast<varn::Target *>(
          &varn::parameters->target());
      layout->attach_sections_to_segments(target);
      varn::define_standard_symbols(symtab, layout);
      layout->define_section_symbols(symtab);
      target->define_standard_symbols(symtab, layout);
      for (varn::Relobj *r : relobjs)
        {
          varn::Task_lock_obj<varn::Object> tlo(&task, r);
          varn::Read_relocs_data rd;
          r->read_relocs(&rd);
          r->scan_relocs(symtab, layout, &rd);
        }
      // As in a link, errors so far stop it before the output is laid
      // out.
      if (varn::parameters->errors()->error_count() > errors_before)
        return;

      off_t file_size = layout->finalize(objects, symtab, target, &task);
      varn::check_new_library_references(objects, symtab, ibase.get());
      varn::Output_file *out = varn::update_output_file(layout, symtab,
                                                        file_size);
      if (out == nullptr)
        return;
      try
        {
          layout->write_output_sections(out);
          layout->write_data(symtab, out);
          symtab->write_globals(layout->sympool(), layout->dynpool(),
                                layout->symtab_xindex(),
                                layout->dynsym_xindex(), layout, out);
          for (varn::Relobj *r : relobjs)
            {
              varn::Task_lock_obj<varn::Object> tlo(&task, r);
              r->relocate(symtab, layout, out);
            }
          layout->write_sections_after_input_sections(out);
        }
      catch (const varn_fuzz::Fatal_error &)
        {
          open = false;
          varn_fuzz::close_output(out);
          throw;
        }
      open = false;
      varn_fuzz::close_output(out);
    });
    if (open)
      varn_fuzz::until_fatal(&task, &input, [&]() {
        open = false;
        varn_fuzz::close_output(of.get());
      });
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static const std::vector<const char *> args = [] {
    std::vector<const char *> w = words("--incremental");
    return std::vector<const char *>(w.begin() + 1, w.end());
  }();
  varn_fuzz::install_args(args.size(), const_cast<const char **>(args.data()));
  const std::string &image = base();
  if (image.empty() || size == 0)
    return 0;
  if ((data[0] & 1) == 0)
    {
      update(image, data + 1, size - 1);
      return 0;
    }
  std::string damaged = image;
  for (size_t i = 1; i + 3 <= size; i += 3)
    damaged[((data[i] << 8) | data[i + 1]) % damaged.size()] ^= data[i + 2];
  static const std::vector<uint8_t> changed = object_b("488b0500000000c390");
  update(damaged, changed.data(), changed.size());
  return 0;
}
