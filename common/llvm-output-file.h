// An output file of an LLVM-based program, written through LLVM's stream
// and replaced whole (output-file.h): a regular file goes to a new file
// beside it, moved over it once every byte is written, so that a failed
// write leaves the old file as it was. Standard output ("-") and devices
// are written in place.
#ifndef KORVO_COMMON_LLVM_OUTPUT_FILE_H
#define KORVO_COMMON_LLVM_OUTPUT_FILE_H

#include "output-file.h"

#include "llvm/Support/raw_ostream.h"

#include <memory>
#include <string>
#include <system_error>

namespace korvo_common
{
  class Llvm_output_file
  {
  public:
    Llvm_output_file() = default;
    /// Removes a new file that was not kept.
    ~Llvm_output_file();
    Llvm_output_file(const Llvm_output_file &) = delete;
    Llvm_output_file &operator=(const Llvm_output_file &) = delete;

    /// Prepares `name` for writing; "-" is LLVM's standard output stream.
    /// A new file gets the mode of a created file, a replaced one keeps
    /// the old file's mode.
    std::error_code open(const std::string &name);

    llvm::raw_fd_ostream &os() { return *Os; }

    /// The descriptor behind os(), for writers below LLVM's stream.
    int fd() const { return Fd; }

    /// Writes out what os() holds: the cause of a failed write, if any.
    /// Standard output is left to the program's own checks.
    std::error_code flush();

    /// Flushes, closes and moves the new file into place: the cause when
    /// any of it failed, the new file then removed.
    std::error_code keep();

  private:
    void close_stream();

    Replacement_file File;
    std::unique_ptr<llvm::raw_fd_ostream> Own;
    llvm::raw_fd_ostream *Os = nullptr;
    int Fd = -1;
  };
}

#endif
