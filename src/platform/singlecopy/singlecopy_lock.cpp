/*
 * Keeps one process per lock path by holding an exclusive flock on a file that also carries the
 * holder's process id. At start-up, handOffOrClaimLock turns the arguments into absolute file
 * paths and either passes them to the current holder or tries to become the holder itself. The
 * descriptor and path in gRunningLock are the state that claiming, probing and releasing share.
 * The socket work hangs on the lock: listening starts only once the lock is held and stops before
 * it is let go.
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "base/app_data.h"
#include "base/errors.h"
#include "base/utf8.h"
#include "platform/singlecopy/singlecopy.h"
#include "platform/singlecopy/singlecopy_shared.h"

namespace torlen {

namespace {

// A start that probes the lock at the moment we claim it holds a shared flock for a few
// microseconds; a few short retries get past it.
constexpr int kClaimTries = 10;
constexpr auto kClaimRetryPause = std::chrono::milliseconds(1);
constexpr int kStartHandOffWaitMs = 8000;

struct RunningLock {
  std::string path;  // empty when this process holds no lock
  // Stays open as long as the lock is held, since closing it would let go of the flock.
  int fd = -1;
};

RunningLock gRunningLock;

std::string readSmallFile(const std::string& path, std::size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char buffer[4096];
  // The limit is checked only before each read, so the result may be longer: with limit 64, a
  // 100-byte file can come back whole.
  while (text.size() < limit) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// The link's target without the " (deleted)" that marks a replaced program file.
std::string programFileName(const std::string& link) {
  std::array<char, 4096> target{};
  ssize_t n = ::readlink(link.c_str(), target.data(), target.size() - 1);
  if (n <= 0) return "";
  std::string path(target.data(), static_cast<std::size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return std::filesystem::path(path).filename().string();
}

// A zombie or a dead task has ended; the state follows the command name, which may hold ")".
bool processEnded(std::int64_t pid) {
  std::string stat = readSmallFile("/proc/" + std::to_string(pid) + "/stat", 4096);
  // Searching from the end copes with a name such as "a) b": in "12 (a) b) S 1" the last ")" is
  // followed by a space and then the state S. A stat file that can't be read counts as ended.
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return true;
  char state = stat[close + 2];
  return state == 'Z' || state == 'X' || state == 'x';
}

// Creates the missing folders above path with mode 0700.
void makeFoldersFor(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::vector<std::filesystem::path> missing;
  std::error_code ec;
  for (std::filesystem::path at = folder; !at.empty() && !std::filesystem::exists(at, ec);
       at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  // The list runs from the deepest folder upwards, so it is walked backwards to create parents
  // first. A failed mkdir goes unreported here; the later open of the lock file fails instead.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) ::mkdir(it->c_str(), 0700);
}

bool usableRuntimeFolder(const char* folder) {
  if (!folder || folder[0] != '/') return false;
  struct stat st {};
  return ::stat(folder, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 07777) == 0700;
}

bool isProjectPath(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.ends_with(".torlen");
}

}  // namespace

bool holdsRunningLock(const std::string& lockPath) {
  return !gRunningLock.path.empty() && gRunningLock.path == lockPath;
}

std::string runningLockPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (usableRuntimeFolder(runtime))
    return (std::filesystem::path(runtime) / "torlen" / "running.lock").string();
  try {
    return (std::filesystem::path(appDataDir()) / "running.lock").string();
  } catch (const IOError&) {
    return "";
  }
}

std::int64_t readLockPid(const std::string& lockPath) {
  std::string text = std::string(trimAsciiSpace(readSmallFile(lockPath, 64)));
  std::int64_t pid = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
  // The whole trimmed text must be a number: "123x", an empty file or an overflowing value gives
  // 0.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return pid;
}

bool isProcessRunning(std::int64_t pid) {
  // Zero and negative ids would make kill address process groups, and a larger id would be changed
  // by the cast to pid_t.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  if (processEnded(pid)) return false;
  std::string name = programFileName("/proc/" + std::to_string(pid) + "/exe");
  return !name.empty() && name == programFileName("/proc/self/exe");
}

bool lockHeldByOther(const std::string& lockPath) {
  // Our own lock must be ruled out first: a fresh open has its own flock state, so the probe would
  // clash with it and report another holder.
  if (lockPath.empty() || holdsRunningLock(lockPath)) return false;
  int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A shared lock lets several starts probe at once without mistaking each other for the holder.
  bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // lets go of the probe's shared lock
  return held;
}

void claimLock(const std::string& lockPath) {
  if (lockPath.empty() || holdsRunningLock(lockPath)) return;
  if (!gRunningLock.path.empty()) releaseLock(gRunningLock.path);
  makeFoldersFor(lockPath);
  // Opened without O_TRUNC because another process may hold the lock, and its id must survive a
  // failed claim.
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  bool locked = false;
  for (int i = 0; i < kClaimTries && !locked; ++i) {
    locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!locked && errno != EWOULDBLOCK && errno != EINTR) break;
    if (!locked) std::this_thread::sleep_for(kClaimRetryPause);
  }
  if (!locked) {
    ::close(fd);
    return;
  }
  std::string pid = std::to_string(::getpid());
  // Emptying first matters when the old id is longer: writing 678 over 12345 would leave 67845.
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
  gRunningLock = {lockPath, fd};
  listenForHandoffs(lockPath);
}

void releaseLock(const std::string& lockPath) {
  if (!holdsRunningLock(lockPath)) return;
  // The socket file and the id go while the lock is still held; afterwards a new holder could lose
  // its own.
  stopHandoffs();
  (void)!::ftruncate(gRunningLock.fd, 0);
  ::flock(gRunningLock.fd, LOCK_UN);
  ::close(gRunningLock.fd);
  gRunningLock = {};
}

std::string handedFolder(const std::string& lockPath) {
  std::filesystem::path folder = std::filesystem::path(lockPath).parent_path();
  return folder.empty() ? "." : folder.string();
}

bool handOffOrClaimLock(const std::string& lockPath, std::span<const std::string> arguments) {
  std::vector<std::string> files;
  bool project = false;
  for (const std::string& argument : arguments) {
    std::error_code ec;
    if (argument.empty() || !std::filesystem::is_regular_file(argument, ec)) continue;
    std::filesystem::path absolute = std::filesystem::absolute(argument, ec);
    if (ec) continue;
    files.push_back(absolute.string());
    project = project || isProjectPath(files.back());
  }
  if (!files.empty() && !project && lockHeldByOther(lockPath)) {
    const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
    // A failed hand-off falls through to claimLock, which takes over if the holder has ended
    // meanwhile and otherwise leaves this process running without the lock.
    if (handOffFiles(lockPath, files, token ? token : "", kStartHandOffWaitMs)) return true;
  }
  claimLock(lockPath);
  return false;
}

}  // namespace torlen
