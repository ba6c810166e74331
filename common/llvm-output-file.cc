// Output files of the LLVM-based programs, replaced whole.
#include "llvm-output-file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace korvo_common
{
  namespace
  {
    // A full disk met past the file-size limit is that limit.
    std::error_code cause(std::error_code ec)
    {
      if (ec.value() == ENOSPC)
        return std::error_code(write_error(ENOSPC), std::generic_category());
      return ec;
    }

    std::error_code last_error()
    {
      return std::error_code(errno, std::generic_category());
    }
  }

  Llvm_output_file::~Llvm_output_file()
  {
    close_stream();
  }

  void Llvm_output_file::close_stream()
  {
    if (Own)
    {
      // What is not written any more is dropped, reported or not: the
      // stream's destructor would flush what it holds and report that.
      Own->flush();
      Own->clear_error();
      Own.reset();
    }
    Os = nullptr;
    if (Fd >= 0 && Fd != STDOUT_FILENO)
      ::close(Fd);
    Fd = -1;
    File.discard();
  }

  std::error_code Llvm_output_file::open(const std::string &name)
  {
    close_stream();
    if (name == "-")
    {
      Os = &llvm::outs();
      Fd = STDOUT_FILENO;
      return std::error_code();
    }
    if (!File.open(name))
      return last_error();
    // Devices in place; nothing is truncated before the write succeeds
    // for a regular file.
    Fd = ::open(File.path().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC |
                                         (File.in_place() ? O_TRUNC : 0),
                0666);
    if (Fd < 0)
    {
      const std::error_code ec = last_error();
      File.discard();
      return ec;
    }
    // The descriptor is closed here, where its error can be seen.
    Own = std::make_unique<llvm::raw_fd_ostream>(Fd, /*shouldClose=*/false);
    Os = Own.get();
    return std::error_code();
  }

  std::error_code Llvm_output_file::flush()
  {
    if (!Own)
      return std::error_code();
    Own->flush();
    if (!Own->has_error())
      return std::error_code();
    const std::error_code ec = cause(Own->error());
    Own->clear_error();
    return ec;
  }

  std::error_code Llvm_output_file::keep()
  {
    if (!Own)
    {
      Os = nullptr;
      return std::error_code();
    }
    std::error_code ec = flush();
    Own.reset();
    Os = nullptr;
    if (::close(Fd) != 0 && !ec)
      ec = cause(last_error());
    Fd = -1;
    if (ec)
    {
      File.discard();
      return ec;
    }
    if (!File.commit())
      return last_error();
    return std::error_code();
  }
}
