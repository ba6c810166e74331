// Output files replaced whole: a new file beside the old one, renamed
// over it once complete.
#include "output-file.h"

#include <algorithm>
#include <utility>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace korvo_common
{
  namespace
  {
    // The unfinished files live in a fixed table that a signal handler
    // may walk; the few that do not fit (or whose names are too long)
    // are kept in a list that only the exit handler sees.
    enum Slot_state
    {
      Free,
      Claimed,
      Pending_file,
      Pending_directory
    };

    struct Slot
    {
      std::atomic<int> State;
      char Path[PATH_MAX];
    };

    const int Slot_count = 64;
    Slot Slots[Slot_count];

    // A path and whether it is a file or a directory.
    using Pending = std::pair<std::string, Slot_state>;

    std::vector<Pending> &overflow()
    {
      // Never destroyed: the exit handler runs after static destructors
      // may have.
      static std::vector<Pending> *files = new std::vector<Pending>;
      return *files;
    }

    // SIGPIPE too: a closed pipe on a message stream ends the run.
    const int Cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    const int Cleanup_signal_count =
        sizeof Cleanup_signals / sizeof Cleanup_signals[0];
    struct sigaction Previous_actions[Cleanup_signal_count];

    int signal_index(int sig)
    {
      for (int i = 0; i < Cleanup_signal_count; i++)
        if (Cleanup_signals[i] == sig)
          return i;
      return -1;
    }

    // Removes the entries of the open directory `fd`, and those of the
    // directories in it down to `depth` more levels; only system calls.
    void remove_entries(int fd, int depth)
    {
      // A removal can move later entries under the read position, so the
      // directory is read again until a pass removes nothing.
      for (int pass = 0; pass < 16; pass++)
      {
        bool removed = false;
        if (::lseek(fd, 0, SEEK_SET) != 0)
          return;
        alignas(8) char buffer[4096];
        for (;;)
        {
          const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
          if (n <= 0)
            break;
          for (long at = 0; at < n;)
          {
            // struct linux_dirent64: inode, offset, record length, type,
            // name.
            unsigned short length;
            std::memcpy(&length, buffer + at + 16, sizeof length);
            const char *name = buffer + at + 19;
            at += length;
            if (length == 0)
              return;
            if (name[0] == '.' &&
                (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
              continue;
            if (::unlinkat(fd, name, 0) == 0)
              removed = true;
            else if (errno == EISDIR && depth > 0)
            {
              const int sub = ::openat(fd, name,
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW |
                                           O_CLOEXEC);
              if (sub >= 0)
              {
                remove_entries(sub, depth - 1);
                ::close(sub);
              }
              if (::unlinkat(fd, name, AT_REMOVEDIR) == 0)
                removed = true;
            }
          }
        }
        if (!removed)
          return;
      }
    }

    void remove_tree(const char *path)
    {
      const int fd =
          ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0)
      {
        remove_entries(fd, 4);
        ::close(fd);
      }
      ::rmdir(path);
    }

    // Removes a pending file, or a pending directory with what it holds.
    void remove_pending(const char *path, int state)
    {
      if (state == Pending_directory)
        remove_tree(path);
      else
        ::unlink(path);
    }

    // Removes what the table holds; safe in a signal handler.
    void remove_slots()
    {
      for (Slot &s : Slots)
      {
        int state = s.State.load();
        if ((state != Pending_file && state != Pending_directory) ||
            !s.State.compare_exchange_strong(state, Claimed))
          continue;
        remove_pending(s.Path, state);
        s.State.store(Free);
      }
    }

    extern "C" void on_cleanup_signal(int sig, siginfo_t *info, void *context)
    {
      const int saved_errno = errno;
      remove_slots();
      const int i = signal_index(sig);
      if (i >= 0)
      {
        // A handler the program had before goes on as it would have.
        const struct sigaction &previous = Previous_actions[i];
        if (previous.sa_flags & SA_SIGINFO)
        {
          previous.sa_sigaction(sig, info, context);
          errno = saved_errno;
          return;
        }
        if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
        {
          previous.sa_handler(sig);
          errno = saved_errno;
          return;
        }
      }
      // Die by the signal, so that the parent sees it.
      struct sigaction dfl;
      std::memset(&dfl, 0, sizeof dfl);
      dfl.sa_handler = SIG_DFL;
      sigemptyset(&dfl.sa_mask);
      ::sigaction(sig, &dfl, nullptr);
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, sig);
      ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
      ::raise(sig);
      ::_exit(128 + sig);
    }

    // Signals that a shell or the parent set to be ignored stay ignored.
    void arm_cleanup_signals()
    {
      static std::atomic<bool> armed(false);
      if (armed.exchange(true))
        return;
      struct sigaction action;
      std::memset(&action, 0, sizeof action);
      action.sa_sigaction = on_cleanup_signal;
      action.sa_flags = SA_SIGINFO | SA_RESTART;
      sigemptyset(&action.sa_mask);
      for (int sig : Cleanup_signals)
        sigaddset(&action.sa_mask, sig);
      for (int i = 0; i < Cleanup_signal_count; i++)
      {
        struct sigaction &previous = Previous_actions[i];
        if (::sigaction(Cleanup_signals[i], nullptr, &previous) != 0 ||
            (!(previous.sa_flags & SA_SIGINFO) &&
             previous.sa_handler == SIG_IGN))
          continue;
        ::sigaction(Cleanup_signals[i], &action, nullptr);
      }
    }

    void add_pending(const std::string &path, Slot_state kind)
    {
      static bool at_exit = false;
      if (!at_exit)
      {
        at_exit = true;
        std::atexit(discard_unfinished_files);
      }
      arm_cleanup_signals();
      if (path.size() < PATH_MAX)
        for (Slot &s : Slots)
        {
          int expected = Free;
          if (!s.State.compare_exchange_strong(expected, Claimed))
            continue;
          std::memcpy(s.Path, path.c_str(), path.size() + 1);
          s.State.store(kind);
          return;
        }
      overflow().emplace_back(path, kind);
    }

    // Blocks the cleanup signals while a new file is made and recorded,
    // so that none can come between the two.
    class Cleanup_signals_blocked
    {
    public:
      Cleanup_signals_blocked()
      {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : Cleanup_signals)
          sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &Old);
      }
      ~Cleanup_signals_blocked() { pthread_sigmask(SIG_SETMASK, &Old, nullptr); }

    private:
      sigset_t Old;
    };

    volatile sig_atomic_t File_size_limit_reached = 0;

    extern "C" void on_file_size_signal(int) { File_size_limit_reached = 1; }
  }

  void ignore_file_size_signal()
  {
    // A handler rather than SIG_IGN: the write still fails with EFBIG,
    // and the process learns that the limit was the cause.
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_file_size_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
  }

  int write_error(int error)
  {
    return error == ENOSPC && File_size_limit_reached ? EFBIG : error;
  }

  int create_unfinished_file(const std::string &templ, mode_t mode,
                             std::string *path)
  {
    Cleanup_signals_blocked blocked;
    std::string name = templ;
    const int fd = ::mkostemp(&name[0], O_CLOEXEC);
    if (fd < 0)
      return -1;
    if (::fchmod(fd, mode) != 0)
    {
      const int e = errno;
      ::close(fd);
      ::unlink(name.c_str());
      errno = e;
      return -1;
    }
    add_pending(name, Pending_file);
    *path = name;
    return fd;
  }

  bool create_unfinished_directory(const std::string &templ,
                                   std::string *path)
  {
    Cleanup_signals_blocked blocked;
    std::string name = templ;
    if (::mkdtemp(&name[0]) == nullptr)
      return false;
    add_pending(name, Pending_directory);
    *path = name;
    return true;
  }

  void add_unfinished_file(const std::string &path)
  {
    Cleanup_signals_blocked blocked;
    add_pending(path, Pending_file);
  }

  void finish_unfinished_file(const std::string &path)
  {
    for (Slot &s : Slots)
    {
      const int state = s.State.load();
      if ((state == Pending_file || state == Pending_directory) &&
          path == s.Path)
      {
        s.State.store(Free);
        return;
      }
    }
    std::vector<Pending> &files = overflow();
    auto p = std::find_if(files.begin(), files.end(),
                          [&path](const Pending &f) { return f.first == path; });
    if (p != files.end())
      files.erase(p);
  }

  void discard_unfinished_files()
  {
    remove_slots();
    for (const Pending &f : overflow())
      remove_pending(f.first.c_str(), f.second);
    overflow().clear();
  }

  void discard_unfinished_files_in_signal_handler()
  {
    remove_slots();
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

    mode_t perm;
    if (exists)
      perm = st.st_mode & 07777;
    else
    {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      perm = mode & ~mask & 07777;
    }
    const size_t slash = target.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    std::string temp;
    const int fd = create_unfinished_file(target.substr(0, base) + "." +
                                              target.substr(base) + ".XXXXXX",
                                          perm, &temp);
    if (fd < 0)
      return false;
    if (::close(fd) != 0)
    {
      const int e = errno;
      ::unlink(temp.c_str());
      finish_unfinished_file(temp);
      errno = e;
      return false;
    }
    Path = temp;
    Target = target;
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
    finish_unfinished_file(Path);
    Path.clear();
    Target.clear();
    errno = e;
    return renamed;
  }

  bool Replacement_file::release(std::string &path, std::string &target)
  {
    if (Target.empty())
      return false;
    path = Path;
    target = Target;
    Path.clear();
    Target.clear();
    return true;
  }

  void Replacement_file::discard()
  {
    if (!Target.empty())
    {
      ::unlink(Path.c_str());
      finish_unfinished_file(Path);
    }
    Path.clear();
    Target.clear();
  }
}
