/*
 * Runs a program's main on each input through one temporary file per process, which is overwritten
 * every time and removed at exit. ELF input first goes through the loader here, where a refusal is
 * a catchable exception, and only then reaches main.
 */
#include "sim-frontend-fuzz.h"

#include "loader.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

// The name is never destroyed: the exit handler that removes the file
// runs after the static destructors of objects made later than it.
static const std::string &input_file()
{
  static const std::string *path = [] {
    const char *dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string p = std::string(dir && *dir ? dir : "/tmp") +
                    "/korvo-fuzz-XXXXXX";
    int fd = mkstemp(&p[0]);
    if (fd < 0)
      std::abort();
    close(fd);
    return new std::string(p);
  }();
  return *path;
}

static void remove_input_file() { std::remove(input_file().c_str()); }

void run_front_end(int (*main)(int, char **), const uint8_t *data,
                   size_t size, const std::vector<std::string> &args)
{
  std::string bytes((const char *)data, size);
  {
    std::istringstream is(bytes);
    if (korvo::is_elf(is))
    {
      try
      {
        korvo::elf_loader_t refused(is);
      }
      catch (const korvo::load_error &)
      {
        return;
      }
    }
  }
  // The static initialiser registers the handler once, however many inputs run.
  static bool registered = (std::atexit(remove_input_file), true);
  (void)registered;
  // The temporary stream closes at the end of this statement, so main sees the whole input.
  std::ofstream(input_file(), std::ios::binary | std::ios::trunc) << bytes;

  std::vector<std::string> words = args;
  std::vector<char *> argv;
  for (std::string &w : words)
  {
    // Replaced before its address is taken, as the assignment may move the characters.
    if (w == "@")
      w = input_file();
    argv.push_back(&w[0]);
  }
  argv.push_back(nullptr);
  main(int(argv.size() - 1), argv.data());
}
