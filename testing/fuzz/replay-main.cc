// Runs a fuzz target's entry point over saved inputs: each argument is a
// file or a directory of files. Exits 0 when every input has run.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc,
                                                          char ***argv);

namespace fs = std::filesystem;

// The input being run, while one runs: a target that ends the process
// in the middle of an input did not reject it cleanly (libFuzzer reports
// that too), so the replay aborts, naming it.
static const fs::path *running;

static void exit_while_running()
{
  if (running == nullptr)
    return;
  std::fprintf(stderr, "replay: the target exited while running %s\n",
               running->c_str());
  std::fflush(stderr);
  std::abort();
}

// An abort names the input it ended.
static void abort_while_running(int sig)
{
  if (running != nullptr)
    {
      static const char what[] = "replay: aborted while running ";
      const std::string &name = running->native();
      if (write(2, what, sizeof what - 1) < 0 ||
          write(2, name.data(), name.size()) < 0 || write(2, "\n", 1) < 0)
        {
        }
    }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

static bool run_file(const fs::path &p)
{
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay: cannot read %s\n", p.c_str());
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  // A copy of exactly the input's size, so overreads are caught.
  std::vector<uint8_t> copy(bytes);
  running = &p;
  LLVMFuzzerTestOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
  running = nullptr;
  return true;
}

int main(int argc, char **argv)
{
  std::atexit(exit_while_running);
  std::signal(SIGABRT, abort_while_running);
  if (LLVMFuzzerInitialize)
    LLVMFuzzerInitialize(&argc, &argv);
  unsigned count = 0;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    fs::path p(argv[i]);
    std::vector<fs::path> files;
    if (fs::is_directory(p)) {
      for (const auto &e : fs::recursive_directory_iterator(p))
        if (e.is_regular_file())
          files.push_back(e.path());
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(p);
    }
    for (const auto &f : files) {
      ok = run_file(f) && ok;
      ++count;
    }
  }
  std::printf("replayed %u inputs\n", count);
  return ok ? 0 : 1;
}
