#include "support/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace torlen::test {

void XServerEnvironment::SetUp() {
  const char* display = std::getenv("DISPLAY");
  if (display && *display) return;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen",  "0",
                        "2560x1600x24", "-nolisten",  "tcp",      "-noreset", nullptr};
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The server ends with the tests, also when they crash, and keeps their output free: a
    // runner waits for every holder of the output pipe.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execvp("Xvfb", const_cast<char**>(argv));
    ::_exit(127);
  }
  ::close(fds[1]);
  pid_ = pid;
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  pollfd wait{fds[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos && ::poll(&wait, 1, 20000) > 0) {
    char buffer[16];
    ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  ASSERT_NE(number.find('\n'), std::string::npos)
      << "Xvfb did not start (scripts/setup installs it)";
  number.pop_back();
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
}

void XServerEnvironment::TearDown() {
  if (pid_ > 0) stopProgram(pid_);
  pid_ = -1;
}

int startProgram(const std::string& commandLine) {
  // exec makes the shell the program itself, so its process id is the program's.
  std::string line = "exec " + commandLine;
  const char* argv[] = {"sh", "-c", line.c_str(), nullptr};
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    // A group of its own, so that stopping it also stops what it started (a bus starts its
    // services); no output, since a test runner waits for every holder of its pipes.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execvp("sh", const_cast<char**>(argv));
    ::_exit(127);
  }
  return pid;
}

void stopProgram(int pid) {
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  ::kill(pid, SIGTERM);  // also when it has no group of its own
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace torlen::test
