// Output files that are replaced whole. A program writes the new version
// of a regular file to a new file in the same folder and renames it over
// the old one once it is complete: a failed run (a full disk, a file-size
// limit, a fatal error) leaves the old file as it was, or none, and runs
// that write one name at the same time never mix their bytes. Devices,
// pipes and other special files are written in place.
//
// A new file that is not finished yet is removed at exit and when SIGINT,
// SIGTERM, SIGHUP or SIGPIPE ends the process, which then dies by that
// signal.
#ifndef KORVO_COMMON_OUTPUT_FILE_H
#define KORVO_COMMON_OUTPUT_FILE_H

#include <string>
#include <sys/types.h>

namespace korvo_common
{
  /// Makes a write past the file-size limit fail with EFBIG, reported like
  /// any failed write, instead of ending the process by SIGXFSZ.
  void ignore_file_size_signal();

  /// The cause to report for a failed write that left `error` in errno:
  /// EFBIG for ENOSPC once a write of the process ran into the file-size
  /// limit (libraries that see a short write report a full disk), else
  /// `error` itself.
  int write_error(int error);

  /// Creates a new, empty file from `templ`, a path ending in "XXXXXX",
  /// with permissions `mode` (not masked), and counts it unfinished until
  /// `finish_unfinished_file`. Returns a read-write descriptor and sets
  /// `path`; -1 with errno set when no file can be made.
  int create_unfinished_file(const std::string &templ, mode_t mode,
                             std::string *path);

  /// The same for a directory, which goes with everything it holds.
  bool create_unfinished_directory(const std::string &templ,
                                   std::string *path);

  /// Counts a file the caller made itself as unfinished.
  void add_unfinished_file(const std::string &path);

  /// The unfinished file or directory `path` is done with (renamed into
  /// place or removed): it is no longer removed by the process.
  void finish_unfinished_file(const std::string &path);

  /// The new version of one output file.
  class Replacement_file
  {
  public:
    Replacement_file() = default;
    /// Removes the new file unless it was committed.
    ~Replacement_file();
    Replacement_file(const Replacement_file &) = delete;
    Replacement_file &operator=(const Replacement_file &) = delete;

    /// Prepares the file that takes the data for `name`: a new, empty
    /// file beside it when `name` is a regular file or does not exist yet
    /// (beside the link's target, which it replaces, for a symbolic link),
    /// else `name` itself. A new file gets the old file's permissions, or
    /// `mode` less the file-creation mask. The caller opens `path()` for
    /// writing. False with errno set when no new file can be made.
    bool open(const std::string &name, mode_t mode = 0666);

    /// Where the data go: the new file, or `name` when written in place.
    const std::string &path() const { return Path; }
    bool in_place() const { return Target.empty(); }

    /// Moves the new file, written and closed, into place; false with
    /// errno set when that fails, the new file then removed.
    bool commit();

    /// Removes an unfinished new file; a file written in place stays.
    void discard();

    /// Hands the new file, written and closed, to the caller, who moves it
    /// to `target` or removes it later (and then calls
    /// `finish_unfinished_file`); false, with nothing to hand over, for a
    /// file written in place.
    bool release(std::string &path, std::string &target);

  private:
    std::string Path;
    std::string Target;
  };

  /// Removes every unfinished new file of the process, for paths that end
  /// it without unwinding; it also runs at exit.
  void discard_unfinished_files();

  /// Removes the unfinished files from a signal handler of the program's
  /// own (async-signal-safe).
  void discard_unfinished_files_in_signal_handler();
}

#endif
