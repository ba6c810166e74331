// Output files replaced whole: a new file beside the old one, renamed
// over it once complete.
#include "output-file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korvo_common
{
  namespace
  {
    // The new files not yet committed or discarded, removed at exit.
    std::vector<std::string> &unfinished()
    {
      // Never destroyed: the exit handler runs after static destructors
      // may have.
      static std::vector<std::string> *files = new std::vector<std::string>;
      return *files;
    }

    void add_unfinished(const std::string &path)
    {
      static bool registered = false;
      if (!registered)
      {
        registered = true;
        std::atexit(discard_unfinished_files);
      }
      unfinished().push_back(path);
    }

    void remove_unfinished(const std::string &path)
    {
      std::vector<std::string> &files = unfinished();
      auto p = std::find(files.begin(), files.end(), path);
      if (p != files.end())
        files.erase(p);
    }
  }

  void ignore_file_size_signal()
  {
    std::signal(SIGXFSZ, SIG_IGN);
  }

  void discard_unfinished_files()
  {
    for (const std::string &path : unfinished())
      ::unlink(path.c_str());
    unfinished().clear();
  }

  Replacement_file::~Replacement_file()
  {
    discard();
  }

  bool Replacement_file::open(const std::string &name, mode_t mode)
  {
    discard();
    std::string target = name;
    struct stat st;
    if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    {
      // Through a link the link's target is replaced; a dangling link is
      // written through, which creates its target.
      char *real = ::realpath(name.c_str(), nullptr);
      if (real == nullptr)
      {
        Path = name;
        return true;
      }
      target = real;
      std::free(real);
    }
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
    {
      Path = name;
      return true;
    }

    const size_t slash = target.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    std::string temp = target.substr(0, base) + "." + target.substr(base) +
                       ".XXXXXX";
    int fd = ::mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0)
      return false;
    mode_t perm;
    if (exists)
      perm = st.st_mode & 07777;
    else
    {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      perm = mode & ~mask & 07777;
    }
    if (::fchmod(fd, perm) != 0 || ::close(fd) != 0)
    {
      const int e = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      errno = e;
      return false;
    }
    Path = temp;
    Target = target;
    add_unfinished(Path);
    return true;
  }

  bool Replacement_file::commit()
  {
    if (Target.empty())
      return true;
    const bool renamed = ::rename(Path.c_str(), Target.c_str()) == 0;
    const int e = errno;
    if (!renamed)
      ::unlink(Path.c_str());
    remove_unfinished(Path);
    Path.clear();
    Target.clear();
    errno = e;
    return renamed;
  }

  void Replacement_file::discard()
  {
    if (!Target.empty())
    {
      ::unlink(Path.c_str());
      remove_unfinished(Path);
    }
    Path.clear();
    Target.clear();
  }
}
