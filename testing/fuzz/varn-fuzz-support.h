// What the linker's fuzz targets share: a task to hold files with and
// the options of a link installed once.
#ifndef TESTING_FUZZ_VARN_FUZZ_SUPPORT_H
#define TESTING_FUZZ_VARN_FUZZ_SUPPORT_H

#include "errors.h"
#include "fileread.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "target-select.h"
#include "token.h"
#include "varn-internal-error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>

namespace varn_fuzz
{
  class Fuzz_task : public varn::Task
  {
  public:
    varn::Task_token *is_runnable() override { return nullptr; }
    void locks(varn::Task_locker *) override {}
    void run(varn::Workqueue *) override {}
    std::string get_name() const override { return "fuzz"; }
  };

  // What a fatal error of the linker throws in a fuzz run: the harness
  // catches it and takes the next input.
  struct Fatal_error
  {
  };

  [[noreturn]] inline void throw_fatal_error()
  {
    throw Fatal_error();
  }

  // Runs READ over INPUT, which the caller opened and locked with TASK;
  // a fatal error ends READ, and INPUT is left unlocked either way.
  template <typename Read>
  void until_fatal(Fuzz_task *task, varn::Input_file *input, Read read)
  {
    varn::fatal_error_hook = throw_fatal_error;
    try
      {
        read();
      }
    catch (const Fatal_error &)
      {
      }
    varn::fatal_error_hook = nullptr;
    if (input->file().is_locked())
      input->file().unlock(task);
  }

  // Runs RELEASE under INPUT's lock, taking it for the call when the
  // caller does not hold it.
  template <typename Release>
  void under_lock(Fuzz_task *task, varn::Input_file *input, Release release)
  {
    const bool locked = input->file().is_locked();
    if (!locked)
      input->file().lock(task);
    release();
    if (!locked)
      input->file().unlock(task);
  }

  // Closes OF as the end of a link would, and frees the image a linker
  // leaves in anonymous memory to the end of its process: here it goes
  // with the input.
  inline void close_output(varn::Output_file *of)
  {
    const bool mapped = of->map_is_anonymous() && !of->map_is_allocated();
    const off_t size = of->filesize();
    unsigned char *image =
        mapped && size > 0 ? of->get_output_view(0, size) : nullptr;
    of->close();
    if (image != nullptr)
      munmap(image, size);
  }

  // Owns the object a harness made. A fatal error between the two layout
  // passes of a collecting link leaves the symbols kept for the second
  // pass, whose views pin the file: they go first, under the file's lock.
  class Object_owner
  {
  public:
    Object_owner(Fuzz_task *task, varn::Input_file *input, varn::Object *obj)
        : task_(task), input_(input), obj_(obj)
    {
    }

    Object_owner(const Object_owner &) = delete;
    Object_owner &operator=(const Object_owner &) = delete;

    ~Object_owner()
    {
      if (!this->obj_->is_dynamic())
        {
          varn::Relobj *relobj = static_cast<varn::Relobj *>(this->obj_);
          if (varn::Symbols_data *sd = relobj->get_symbols_data())
            under_lock(this->task_, this->input_, [&]() {
              relobj->set_symbols_data(nullptr);
              delete sd;
            });
        }
      delete this->obj_;
    }

  private:
    Fuzz_task *task_;
    varn::Input_file *input_;
    varn::Object *obj_;
  };

  // Owns the relocations a harness read. Their views go under the file's
  // lock, also when a fatal error unwinds a pass that had released it.
  class Relocs_owner
  {
  public:
    Relocs_owner(Fuzz_task *task, varn::Input_file *input)
        : task_(task), input_(input), rd_(new varn::Read_relocs_data)
    {
    }

    Relocs_owner(const Relocs_owner &) = delete;
    Relocs_owner &operator=(const Relocs_owner &) = delete;

    ~Relocs_owner() { this->reset(); }

    varn::Read_relocs_data *get() { return this->rd_; }
    varn::Read_relocs_data *operator->() { return this->rd_; }

    void reset()
    {
      if (this->rd_ == nullptr)
        return;
      under_lock(this->task_, this->input_, [&]() {
        delete this->rd_;
        this->rd_ = nullptr;
      });
    }

  private:
    Fuzz_task *task_;
    varn::Input_file *input_;
    varn::Read_relocs_data *rd_;
  };

  // Readies the next input's link: no target chosen, and none of the
  // back-end state an earlier input's link left.
  inline void clear_target()
  {
    varn::parameters_clear_target();
    varn::forget_instantiated_targets();
  }

  // The command line that install_args processed, or null.
  inline varn::Command_line *&installed_command_line()
  {
    static varn::Command_line *cmdline;
    return cmdline;
  }

  // Installs the diagnostics and the options of the command line ARGS
  // (the words after the program name; they must outlive the process).
  inline void install_args(int argc, const char **args)
  {
    static bool done;
    if (done)
      return;
    done = true;
    varn::program_name = "varn";
    varn::set_parameters_errors(new varn::Errors(varn::program_name));
    varn::Command_line *cmdline = new varn::Command_line();
    cmdline->process(argc, args);
    cmdline->version_script();
    varn::set_parameters_options(&cmdline->options());
    installed_command_line() = cmdline;
  }

  // Whether the static-link decision of the process is made.
  inline bool static_link_decided = false;

  // The link modes a link target takes from its input.
  enum Link_mode
  {
    mode_plain,
    mode_shared,
    mode_pie,
    mode_relocatable,
    mode_gc_sections,
    mode_icf,
    mode_count
  };

  // The byte of an ELF input that picks its link mode: the first byte of
  // the identification's padding, which readers ignore. A target adds it
  // to its own mode, so that objects as compilers write them link in that.
  inline const size_t mode_byte = 9;

  inline Link_mode input_mode(const uint8_t *data, size_t size,
                              Link_mode base)
  {
    unsigned add = size > mode_byte ? data[mode_byte] : 0;
    return static_cast<Link_mode>((base + add) % mode_count);
  }

  // Whether the mode byte also asks for --emit-relocs, in the targets
  // that take it: an odd multiple of mode_count added to the mode.
  inline bool input_emit_relocs(const uint8_t *data, size_t size)
  {
    return size > mode_byte && (data[mode_byte] / mode_count) % 2 == 1;
  }

  // Installs the diagnostics and the options of a link in MODE of the
  // input fuzz.o, with --noinhibit-exec when NOINHIBIT_EXEC and
  // --emit-relocs when EMIT_RELOCS, in place of those of an earlier mode
  // (one command line lives at a time: its options register themselves).
  inline void install_mode(Link_mode mode, bool noinhibit_exec = false,
                           bool emit_relocs = false)
  {
    static const char *const words[2][mode_count][3] = {
      {
        {"fuzz.o", nullptr, nullptr},
        {"-shared", "fuzz.o", nullptr},
        {"-pie", "fuzz.o", nullptr},
        {"-r", "fuzz.o", nullptr},
        {"--gc-sections", "fuzz.o", nullptr},
        {"--icf=all", "fuzz.o", nullptr},
      },
      {
        {"--noinhibit-exec", "fuzz.o", nullptr},
        {"-shared", "--noinhibit-exec", "fuzz.o"},
        {"-pie", "--noinhibit-exec", "fuzz.o"},
        {"-r", "--noinhibit-exec", "fuzz.o"},
        {"--gc-sections", "--noinhibit-exec", "fuzz.o"},
        {"--icf=all", "--noinhibit-exec", "fuzz.o"},
      },
    };
    static int installed = -1;
    const int key = mode + (noinhibit_exec ? mode_count : 0) +
                    (emit_relocs ? 2 * mode_count : 0);
    if (installed == key)
      return;
    if (installed < 0)
      {
        varn::program_name = "varn";
        varn::set_parameters_errors(new varn::Errors(varn::program_name));
      }
    else
      {
        varn::parameters_clear_options();
        delete installed_command_line();
      }
    installed = key;
    const char *args[4] = {"--emit-relocs"};
    int argc = emit_relocs ? 1 : 0;
    for (const char *word : words[noinhibit_exec ? 1 : 0][mode])
      if (word != nullptr)
        args[argc++] = word;
    varn::Command_line *cmdline = new varn::Command_line();
    cmdline->process(argc, args);
    // As in a link, the dynamic list and version script made ready.
    cmdline->version_script();
    varn::set_parameters_options(&cmdline->options());
    varn::set_parameters_doing_static_link(mode != mode_shared &&
                                           mode != mode_pie);
    static_link_decided = true;
    installed_command_line() = cmdline;
  }

  // Installs the diagnostics and the options of a link of INPUT.
  inline void install(const char *input)
  {
    static const char *args[1];
    if (args[0] == nullptr)
      args[0] = input;
    install_args(1, args);
  }

  // DATA as hexadecimal digits, for the ELF builder's hex= keys (which
  // take no empty value: no bytes give one zero byte).
  inline std::string hex(const uint8_t *data, size_t size)
  {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < size; ++i)
      {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
      }
    return s.empty() ? "00" : s;
  }
}

#endif
