#include "ToolRun.h"


#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cctest {

namespace {

std::string envOr(const char *Name, const char *Default) {
  const char *V = std::getenv(Name);
  return V ? V : Default;
}

void drain(int OutFd, int ErrFd, std::string &Out, std::string &Err) {
  struct pollfd Fds[2] = {{OutFd, POLLIN, 0}, {ErrFd, POLLIN, 0}};
  int Open = 2;
  char Buf[4096];
  while (Open > 0) {
    if (poll(Fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    for (int I = 0; I < 2; ++I) {
      if (Fds[I].fd < 0 || !(Fds[I].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      ssize_t N = read(Fds[I].fd, Buf, sizeof Buf);
      if (N > 0) {
        (I == 0 ? Out : Err).append(Buf, N);
      } else if (N == 0 || errno != EINTR) {
        close(Fds[I].fd);
        Fds[I].fd = -1;
        --Open;
      }
    }
  }
}

} // namespace

std::string binDir() { return envOr("KORVO_BIN_DIR", "."); }
std::string clangPath() { return binDir() + "/clang"; }
// Run outside ctest, the tests fall back to the tree they were built from.
std::string sourceDir() { return envOr("KORVO_SOURCE_DIR", KORVO_CC_SOURCE_DIR); }

RunResult run(const std::string &Program, const std::vector<std::string> &Args,
              const std::map<std::string, std::string> &Env,
              const std::string &Dir, const std::string &Argv0) {
  RunResult R;
  int OutPipe[2], ErrPipe[2];
  if (pipe(OutPipe) != 0 || pipe(ErrPipe) != 0)
    return R;
  pid_t Pid = fork();
  if (Pid == 0) {
    dup2(OutPipe[1], 1);
    dup2(ErrPipe[1], 2);
    close(OutPipe[0]);
    close(ErrPipe[0]);
    close(OutPipe[1]);
    close(ErrPipe[1]);
    int Null = open("/dev/null", O_RDONLY);
    dup2(Null, 0);
    for (const auto &E : Env) {
      if (E.second.empty())
        unsetenv(E.first.c_str());
      else
        setenv(E.first.c_str(), E.second.c_str(), 1);
    }
    if (!Dir.empty() && chdir(Dir.c_str()) != 0)
      _exit(127);
    std::vector<char *> Argv;
    std::string Name = Argv0.empty() ? Program : Argv0;
    Argv.push_back(const_cast<char *>(Name.c_str()));
    for (const std::string &A : Args)
      Argv.push_back(const_cast<char *>(A.c_str()));
    Argv.push_back(nullptr);
    execv(Program.c_str(), Argv.data());
    _exit(127);
  }
  close(OutPipe[1]);
  close(ErrPipe[1]);
  drain(OutPipe[0], ErrPipe[0], R.Out, R.Err);
  int WStatus = 0;
  waitpid(Pid, &WStatus, 0);
  if (WIFEXITED(WStatus))
    R.Status = WEXITSTATUS(WStatus);
  else if (WIFSIGNALED(WStatus))
    R.Signal = WTERMSIG(WStatus);
  return R;
}

TempDir::TempDir() {
  std::string Tmpl = envOr("TMPDIR", "/tmp") + "/cctest-XXXXXX";
  std::vector<char> Buf(Tmpl.begin(), Tmpl.end());
  Buf.push_back('\0');
  if (mkdtemp(Buf.data()))
    Path = Buf.data();
}

TempDir::~TempDir() {
  if (!Path.empty())
    run("/bin/rm", {"-rf", Path});
}

void TempDir::write(const std::string &Name, const std::string &Text) const {
  std::ofstream(file(Name), std::ios::binary) << Text;
}

std::string readFile(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

bool exists(const std::string &Path) {
  struct stat St;
  return stat(Path.c_str(), &St) == 0;
}

ElfInfo readElf(const std::string &B) {
  ElfInfo E;
  if (B.size() < 52 || B.compare(0, 4, "\x7f" "ELF") != 0)
    return E;
  E.Class = B[4];
  E.Data = B[5];
  bool Big = E.Data == 2;
  auto get = [&](size_t Off, int Size) -> uint64_t {
    uint64_t V = 0;
    if (Off + Size > B.size())
      return 0;
    for (int I = 0; I < Size; ++I) {
      uint8_t Byte = B[Off + (Big ? I : Size - 1 - I)];
      V = (V << 8) | Byte;
    }
    return V;
  };
  E.Type = get(16, 2);
  E.Machine = get(18, 2);
  E.Valid = true;
  if (E.Class != 1)
    return E;
  uint32_t ShOff = get(32, 4);
  unsigned ShEntSize = get(46, 2), ShNum = get(48, 2), ShStrNdx = get(50, 2);
  if (ShEntSize != 40 || ShStrNdx >= ShNum)
    return E;
  auto sh = [&](unsigned I, unsigned Field) {
    return get(ShOff + I * 40 + Field, 4);
  };
  uint32_t StrOff = sh(ShStrNdx, 16);
  for (unsigned I = 1; I < ShNum; ++I) {
    std::string Name = B.c_str() + std::min<size_t>(StrOff + sh(I, 0), B.size());
    uint32_t Type = sh(I, 4), Off = sh(I, 16), Size = sh(I, 20);
    std::string Contents;
    if (Type != 8 /*NOBITS*/ && Off + Size <= B.size())
      Contents = B.substr(Off, Size);
    E.Sections[Name] = Contents;
  }
  return E;
}

std::vector<uint32_t> beWords(const std::string &Bytes) {
  std::vector<uint32_t> W;
  for (size_t I = 0; I + 4 <= Bytes.size(); I += 4)
    W.push_back((uint32_t(uint8_t(Bytes[I])) << 24) |
                (uint32_t(uint8_t(Bytes[I + 1])) << 16) |
                (uint32_t(uint8_t(Bytes[I + 2])) << 8) |
                uint32_t(uint8_t(Bytes[I + 3])));
  return W;
}

} // namespace cctest
