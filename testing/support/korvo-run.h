// Helpers for end-to-end tests: run a built program and capture its
// output, and scratch directories that clean up after themselves.
#ifndef KORVO_TESTING_RUN_H
#define KORVO_TESTING_RUN_H

#include <functional>
#include <string>
#include <vector>

namespace korvo
{
  namespace testing
  {
    struct run_result_t
    {
      /// Exit status; -1 when the program died of a signal (or could not be
      /// started: then 127), -2 when it was killed after the time limit.
      int status = -1;
      /// The signal that ended the child; 0 when it exited.
      int signal = 0;
      /// Whether `run_options_t::send_signal` was sent.
      bool signal_sent = false;
      std::string out;
      std::string err;
    };

    struct run_options_t
    {
      /// argv[0]; the program's path when empty.
      std::string argv0;
      /// Working directory of the child; unchanged when empty.
      std::string cwd;
      /// "NAME=value" entries added to the environment; a bare "NAME"
      /// removes that variable.
      std::vector<std::string> env;
      /// Seconds before the child is killed; 0 for no limit.
      unsigned timeout = 120;
      /// Where the child's standard output and error go instead of being
      /// captured: a file opened for writing (such as /dev/full), or "-"
      /// for a closed descriptor.
      std::string stdout_to, stderr_to;
      /// The child's file-size limit in bytes (RLIMIT_FSIZE); 0 for none.
      /// A write past it fails with EFBIG once SIGXFSZ is ignored.
      unsigned long file_size_limit = 0;
      /// Standard output is read up to its first line feed and its pipe
      /// then closed, as a reader such as `head -1` does: the child's
      /// later writes meet a pipe without a reader.
      bool close_stdout_after_line = false;
      /// A signal for the child, sent once `signal_when` holds (it is
      /// asked about every millisecond). The child is stopped and asked
      /// about again first, so that the signal reaches it in the state
      /// seen, and it is continued right after the signal.
      int send_signal = 0;
      std::function<bool()> signal_when;
    };

    /// Runs `path` with `args` (no shell involved), feeding `stdin_text` on
    /// its standard input and collecting standard output and error.
    run_result_t run_program(const std::string &path,
                             const std::vector<std::string> &args,
                             const std::string &stdin_text = "",
                             const run_options_t &options = run_options_t());

    /// The path of a program of the build: $KORVO_BIN_DIR/name.
    std::string bin_path(const std::string &name);

    /// The names in directory `path` (without "." and ".."), sorted.
    std::vector<std::string> list_directory(const std::string &path);

    /// The whole contents of a file; empty when it cannot be read.
    std::string read_file(const std::string &path);

    /// Writes `contents` to `path`, replacing the file.
    void write_file(const std::string &path, const std::string &contents);

    /// A fresh directory under $TMPDIR (or /tmp), removed with its
    /// contents when the object goes.
    class TempDir
    {
    public:
      explicit TempDir(const std::string &prefix = "korvo-test");
      ~TempDir();
      TempDir(const TempDir &) = delete;
      TempDir &operator=(const TempDir &) = delete;

      const std::string &path() const { return Path; }
      /// The path of `name` inside the directory.
      std::string file(const std::string &name) const;
      /// Writes `contents` to `name` inside the directory; returns its path.
      std::string write(const std::string &name,
                        const std::string &contents) const;

    private:
      std::string Path;
    };
  }
}

#endif
