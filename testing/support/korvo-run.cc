/*
 * Runs a child process with its standard streams on pipes and turns its end into a run_result_t;
 * the rest is file helpers and a self-removing scratch directory. run_program() prepares arguments
 * and environment before the fork, then one poll loop feeds input, drains both outputs, and
 * watches the deadline and the signal condition. Only after that loop is the child reaped, unless
 * the signal step has already done so.
 */
#include "korvo-run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvo
{
  namespace testing
  {
    namespace
    {
      // The -1 left behind marks the descriptor as closed, which the poll loop tests and which
      // makes a second call harmless.
      void close_fd(int &fd)
      {
        if (fd >= 0)
          close(fd);
        fd = -1;
      }

      /// Removes a tree, making directories accessible first so that tests
      /// may leave unreadable ones behind.
      void remove_tree(const std::string &path)
      {
        // lstat does not follow links, so a symbolic link to a directory is unlinked itself and
        // its target is left alone.
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
          return;
        if (S_ISDIR(st.st_mode))
        {
          chmod(path.c_str(), 0700);
          if (DIR *d = opendir(path.c_str()))
          {
            while (dirent *e = readdir(d))
            {
              if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
                continue;
              remove_tree(path + "/" + e->d_name);
            }
            closedir(d);
          }
          // rmdir takes only empty directories, so it comes after the entries are gone.
          rmdir(path.c_str());
        }
        else
          unlink(path.c_str());
      }
    }

    // Throws when a pipe or the fork fails. A failure in the child before or at execve shows up as
    // exit status 127 instead.
    run_result_t run_program(const std::string &path,
                             const std::vector<std::string> &args,
                             const std::string &stdin_text,
                             const run_options_t &options)
    {
      // Writing to a child that has stopped reading must not end the test.
      signal(SIGPIPE, SIG_IGN);

      // Close-on-exec keeps the original pipe ends out of the new program. A child that inherited
      // the write end of its own standard input would never see end of file.
      int in[2], out[2], err[2];
      if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) ||
          pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe: " + std::string(strerror(errno)));

      std::vector<std::string> argv_text;
      argv_text.push_back(options.argv0.empty() ? path : options.argv0);
      argv_text.insert(argv_text.end(), args.begin(), args.end());
      std::vector<char *> argv;
      // argv points into argv_text, which must not change from here on; envp relies on env_text in
      // the same way.
      for (std::string &a : argv_text)
        argv.push_back(&a[0]);
      argv.push_back(nullptr);

      // The child's environment, built here: only async-signal-safe calls
      // may follow the fork.
      std::vector<std::string> env_text;
      // An inherited variable is dropped when options.env names it, with or without a value. For
      // "HOME" find() returns npos and substr() takes the whole entry as the name; the loop below
      // then adds nothing for it.
      for (char **e = environ; *e; ++e)
      {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string &o : options.env)
          if (o.substr(0, o.find('=')) == name)
            replaced = true;
        if (!replaced)
          env_text.push_back(entry);
      }
      for (const std::string &o : options.env)
        if (o.find('=') != std::string::npos)
          env_text.push_back(o);
      std::vector<char *> envp;
      for (std::string &e : env_text)
        envp.push_back(&e[0]);
      envp.push_back(nullptr);

      // The child's standard output and error: the pipe, a file or closed.
      auto attach = [](const std::string &to, int pipe_end, int fd) {
        // The copy made by dup2 does not carry close-on-exec, so it survives the execve.
        if (to.empty())
          return dup2(pipe_end, fd) >= 0;
        if (to == "-")
          return close(fd) == 0;
        // There is no O_CREAT: the file must exist already.
        int f = open(to.c_str(), O_WRONLY);
        return f >= 0 && dup2(f, fd) >= 0 && close(f) == 0;
      };

      pid_t pid = fork();
      if (pid < 0)
        throw std::runtime_error("fork: " + std::string(strerror(errno)));
      if (pid == 0)
      {
        // An ignored signal stays ignored across execve, so the parent's setting has to be undone
        // for the child.
        signal(SIGPIPE, SIG_DFL);
        // _exit skips the exit handlers and stdio buffers copied from the parent, which exit would
        // run and flush a second time.
        if (dup2(in[0], 0) < 0 || !attach(options.stdout_to, out[1], 1) ||
            !attach(options.stderr_to, err[1], 2))
          _exit(127);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
          _exit(127);
        if (options.file_size_limit != 0)
        {
          struct rlimit limit;
          // Lowering the hard limit too keeps an unprivileged child from raising it again.
          limit.rlim_cur = limit.rlim_max = options.file_size_limit;
          if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(127);
        }
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
      }

      // The parent must drop the child's ends: while it held a write end itself, reading the
      // outputs would never reach end of file.
      close(in[0]);
      close(out[1]);
      close(err[1]);
      int to_child = in[1], from_out = out[0], from_err = err[0];
      // A blocking write of more than the pipe holds could wait for a child that is itself blocked
      // on a full output pipe. Non-blocking, it writes what fits and returns to draining.
      fcntl(to_child, F_SETFL, O_NONBLOCK);
      size_t written = 0;
      if (stdin_text.empty())
        close_fd(to_child);

      run_result_t r;
      int st = 0;
      bool reaped = false;
      bool signal_pending = options.send_signal != 0 && options.signal_when;
      // Stops the child, and signals and continues it when the condition
      // still holds; false when the child ended meanwhile.
      auto signal_child = [&]() {
        kill(pid, SIGSTOP);
        pid_t w;
        // WUNTRACED makes the wait return once the stop has taken effect. Any other status means
        // the child has ended and is now reaped, so it must be neither signalled nor waited for
        // again.
        while ((w = waitpid(pid, &st, WUNTRACED)) < 0 && errno == EINTR)
          ;
        if (w == pid && !WIFSTOPPED(st))
        {
          reaped = true;
          signal_pending = false;
          return;
        }
        // If the condition no longer holds, the signal stays pending, the child continues and the
        // loop asks again later.
        if (options.signal_when())
        {
          kill(pid, options.send_signal);
          r.signal_sent = true;
          signal_pending = false;
        }
        kill(pid, SIGCONT);
      };
      using clock = std::chrono::steady_clock;
      const clock::time_point deadline =
          clock::now() + std::chrono::seconds(options.timeout);
      bool timed_out = false;
      char chunk[65536];
      // The loop ends when both outputs are closed, not when the child exits; a descendant that
      // keeps a pipe open keeps it running.
      while (from_out >= 0 || from_err >= 0)
      {
        pollfd fds[3];
        int n = 0;
        for (int fd : {from_out, from_err})
          if (fd >= 0)
            fds[n++] = pollfd{fd, POLLIN, 0};
        if (to_child >= 0)
          fds[n++] = pollfd{to_child, POLLOUT, 0};
        int wait_ms = -1;
        if (options.timeout)
        {
          auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
              deadline - clock::now());
          wait_ms = left.count() > 0 ? int(left.count()) : 0;
        }
        // Recorded before the wait is shortened for the signal check. With 5000 ms left and a
        // signal pending, poll waits 1 ms, and its expiry is not taken for the time limit.
        const bool timing_out = wait_ms == 0;
        if (signal_pending && (wait_ms < 0 || wait_ms > 1))
          wait_ms = 1;
        int ready = poll(fds, n, wait_ms);
        if (ready < 0 && errno == EINTR)
          continue;
        if (ready == 0 && timing_out)
        {
          timed_out = true;
          kill(pid, SIGKILL);
          break;
        }
        if (signal_pending && options.signal_when())
          signal_child();
        if (ready == 0)
          continue;
        for (int i = 0; i < n; i++)
        {
          if (!fds[i].revents)
            continue;
          if (fds[i].fd == to_child)
          {
            ssize_t w = write(to_child, stdin_text.data() + written,
                              stdin_text.size() - written);
            if (w > 0)
              written += size_t(w);
            // Errors such as EPIPE, when the child has stopped reading, count the remaining input
            // as written, so that the pipe is closed below instead of being polled forever.
            if (w < 0 && errno != EAGAIN && errno != EINTR)
              written = stdin_text.size();
            if (written == stdin_text.size())
              close_fd(to_child);
            continue;
          }
          // References, so that close_fd() resets from_out or from_err itself and the loop can
          // end.
          int &fd = fds[i].fd == from_out ? from_out : from_err;
          std::string &sink = fds[i].fd == from_out ? r.out : r.err;
          ssize_t got = read(fd, chunk, sizeof chunk);
          if (got > 0)
          {
            sink.append(chunk, size_t(got));
            // Earlier chunks held no line feed: the pipe would be closed.
            if (&sink == &r.out && options.close_stdout_after_line &&
                std::memchr(chunk, '\n', size_t(got)) != nullptr)
              close_fd(fd);
          }
          else if (got == 0 || (errno != EINTR && errno != EAGAIN))
            close_fd(fd);
        }
      }
      // Must precede the wait: a child still reading its input needs the end of file to finish.
      close_fd(to_child);
      close_fd(from_out);
      close_fd(from_err);

      // When signal_child() has reaped the child, st already holds its final status.
      while (!reaped && waitpid(pid, &st, 0) < 0 && errno == EINTR)
        ;
      // A timeout is reported as -2 alone; the SIGKILL sent for it does not appear in r.signal.
      if (timed_out)
        r.status = -2;
      else
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      if (!timed_out && WIFSIGNALED(st))
        r.signal = WTERMSIG(st);
      return r;
    }

    std::string bin_path(const std::string &name)
    {
      const char *bin = std::getenv("KORVO_BIN_DIR");
      return std::string(bin ? bin : ".") + "/" + name;
    }

    // Sorted because readdir gives no fixed order. A directory that cannot be opened yields an
    // empty list.
    std::vector<std::string> list_directory(const std::string &path)
    {
      std::vector<std::string> names;
      if (DIR *d = opendir(path.c_str()))
      {
        while (dirent *e = readdir(d))
          if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
        closedir(d);
      }
      std::sort(names.begin(), names.end());
      return names;
    }

    std::string read_file(const std::string &path)
    {
      std::ifstream f(path, std::ios::binary);
      std::ostringstream s;
      s << f.rdbuf();
      return s.str();
    }

    void write_file(const std::string &path, const std::string &contents)
    {
      std::ofstream f(path, std::ios::binary | std::ios::trunc);
      f.write(contents.data(), contents.size());
    }

    TempDir::TempDir(const std::string &prefix)
    {
      const char *base = std::getenv("TMPDIR");
      // An empty TMPDIR counts as unset.
      std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" +
                         prefix + "-XXXXXX";
      // mkdtemp replaces the X's in place, so tmpl holds the real name only after the call.
      if (!mkdtemp(&tmpl[0]))
        throw std::runtime_error("mkdtemp: " + std::string(strerror(errno)));
      Path = tmpl;
    }

    TempDir::~TempDir() { remove_tree(Path); }

    std::string TempDir::file(const std::string &name) const
    {
      return Path + "/" + name;
    }

    std::string TempDir::write(const std::string &name,
                               const std::string &contents) const
    {
      // Subdirectories in name must exist already; none are created here.
      std::string p = file(name);
      write_file(p, contents);
      return p;
    }
  }
}
