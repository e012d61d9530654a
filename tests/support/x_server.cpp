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

namespace {

// Starts a program of PATH in a process group of its own (stopping the group also stops what
// it started, as a bus starts its services). It ends with the tests, also when they crash, and
// writes nothing: a test runner waits for every holder of its output pipes.
pid_t startQuietly(const char* const* argv) {
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execvp(argv[0], const_cast<char**>(argv));
    ::_exit(127);
  }
  // Both sides set the group, so that it exists whichever runs first.
  if (pid > 0) ::setpgid(pid, pid);
  return pid;
}

// The server this process started: it serves every later suite of the process too, since the
// platform keeps one connection to the display for the whole process (a program run whole by
// hand, where CTest runs one suite a process). It stops when the process ends.
pid_t gServer = -1;

void stopServer() { stopProgram(gServer); }

}  // namespace

void XServerEnvironment::SetUp() {
  const char* display = std::getenv("DISPLAY");
  if (display && *display) return;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen",  "0",
                        "2560x1600x24", "-nolisten",  "tcp",      "-noreset", nullptr};
  pid_t pid = startQuietly(argv);
  ::close(fds[1]);
  ASSERT_GT(pid, 0);
  gServer = pid;
  std::atexit(stopServer);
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

void XServerEnvironment::TearDown() {}

int startProgram(const std::string& commandLine) {
  // exec makes the shell the program itself, so its process id is the program's.
  std::string line = "exec " + commandLine;
  const char* argv[] = {"sh", "-c", line.c_str(), nullptr};
  return startQuietly(argv);
}

void stopProgram(int pid) {
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace torlen::test
