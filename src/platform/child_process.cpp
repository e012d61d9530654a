/*
 * Starts other programs with posix_spawnp, either left to run on their own or waited for with
 * their output collected, and looks programs up on PATH. Both ways of starting build a
 * null-terminated argument array and restore the child's signal default, and both reap the child
 * so that no zombie stays behind.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>

extern char** environ;

namespace torlen {

namespace {

// The pointers borrow from the strings passed in, so those must stay alive and unchanged until the
// spawn call returns.
std::vector<char*> argvOf(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// The program ignores SIGXFSZ so that its own writes past a file-size limit fail with EFBIG;
// the programs it starts get the signal's default back, as from a shell.
struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() {
    ::posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

}  // namespace

bool startDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args = argvOf(argv);
  pid_t pid = -1;
  SpawnAttributes spawn;
  if (::posix_spawnp(&pid, args[0], nullptr, &spawn.attributes, args.data(), environ) != 0)
    return false;
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

ProgramResult runProgram(const std::vector<std::string>& argv,
                         const std::function<void()>& whileWaiting) {
  ProgramResult result;
  if (argv.empty()) return result;
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the started program; the copy made on its standard
  // output does not inherit the flag. The parent closes its own write end after the spawn, or the
  // read below would never see the end of the output.
  if (::pipe2(fds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args = argvOf(argv);
  pid_t pid = -1;
  SpawnAttributes spawn;
  int status = ::posix_spawnp(&pid, args[0], &actions, &spawn.attributes, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (status != 0) {
    ::close(fds[0]);
    return result;
  }
  result.started = true;
  for (;;) {
    pollfd wait{fds[0], POLLIN, 0};
    int ready = ::poll(&wait, 1, 50);
    if (ready > 0) {
      char buffer[4096];
      ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n > 0) {
        result.output.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n == 0) break;  // the program closed its output
    }
    if (whileWaiting) whileWaiting();
  }
  ::close(fds[0]);
  int code = 0;
  // The wait comes after the output has ended, because a child blocked on a full pipe would never
  // exit. An interrupted wait is repeated.
  while (::waitpid(pid, &code, 0) < 0) {
    if (whileWaiting) whileWaiting();
  }
  result.exitCode = WIFEXITED(code) ? WEXITSTATUS(code) : -1;
  return result;
}

bool programOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path || name.empty()) return false;
  std::string_view all(path);
  std::size_t at = 0;
  // The bound includes all.size() so that an empty last entry is seen: in "/bin:" the second piece
  // starts at 5, the length. An empty entry stands for the current folder.
  while (at <= all.size()) {
    std::size_t end = all.find(':', at);
    if (end == std::string_view::npos) end = all.size();
    std::filesystem::path folder(all.substr(at, end - at));
    at = end + 1;
    if (folder.empty()) folder = ".";
    if (::access((folder / name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace torlen
