#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/singlecopy/singlecopy.h"
#include "platform/singlecopy/singlecopy_shared.h"
#include "platform/singlecopy/singlecopy_steps.h"

namespace torlen {

namespace {

using HandoffClock = std::chrono::steady_clock;

constexpr const char* kHandoffSocket = "handoff.sock";
constexpr std::size_t kRecordLimit = 1 << 20;
constexpr std::size_t kFileLineLimit = 10000;
constexpr auto kRecordReadTime = std::chrono::milliseconds(200);
// A sender confirms at once; one that has not within this time has not been scheduled, and
// its confirmation is looked for again in the next calls.
constexpr auto kConfirmWaitNow = std::chrono::milliseconds(20);
// A sender stopped between our offer and its confirmation longer than this is dropped.
constexpr auto kConfirmWaitLimit = std::chrono::seconds(60);
constexpr std::size_t kWaitingLimit = 64;
constexpr auto kConnectRetryPause = std::chrono::milliseconds(25);
constexpr const char* kOffer = "taking";
constexpr const char* kConfirm = "yes";

// A connection whose record was offered for and whose confirmation has not come yet.
struct OfferedRecord {
  int fd = -1;
  HandedFiles record;
  HandoffClock::time_point offeredAt;
  std::string reply;
};

struct HandoffListener {
  int fd = -1;
  std::string socketPath;
  std::vector<OfferedRecord> offered;
};

HandoffListener gListener;

// A socket address for path. A path too long for sun_path is reached through the folder's
// descriptor, which folderFd keeps open while the address is used.
bool handoffAddress(const std::string& path, sockaddr_un& address, int& folderFd) {
  address = {};
  address.sun_family = AF_UNIX;
  folderFd = -1;
  std::string name = path;
  if (name.size() >= sizeof address.sun_path) {
    std::filesystem::path p(path);
    folderFd = ::open(p.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return false;
    name = "/proc/self/fd/" + std::to_string(folderFd) + "/" + p.filename().string();
    if (name.size() >= sizeof address.sun_path) return false;
  }
  std::memcpy(address.sun_path, name.data(), name.size());
  return true;
}

void closeFolder(int folderFd) {
  if (folderFd >= 0) ::close(folderFd);
}

int remainingMs(HandoffClock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - HandoffClock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool sendAll(int fd, std::string_view text, HandoffClock::time_point deadline) {
  while (!text.empty()) {
    ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd p{fd, POLLOUT, 0};
    int wait = remainingMs(deadline);
    if (wait == 0 || ::poll(&p, 1, wait) <= 0) return false;
  }
  return true;
}

enum class ReadOutcome { done, more, closed };

// Reads what is there without waiting into text, up to limit bytes in all.
ReadOutcome readAvailable(int fd, std::string& text, std::size_t limit) {
  char buffer[8192];
  while (text.size() < limit) {
    ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, limit - text.size()), MSG_DONTWAIT);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadOutcome::more;
    return ReadOutcome::closed;
  }
  return ReadOutcome::done;
}

// Reads until found(text) or the deadline; false when the peer closed first, the limit was
// reached or the time ran out.
template <class Found>
bool readUntil(int fd, std::string& text, std::size_t limit, HandoffClock::time_point deadline,
               Found&& found) {
  for (;;) {
    ReadOutcome outcome = readAvailable(fd, text, limit);
    if (found(text)) return true;
    if (outcome != ReadOutcome::more) return false;
    pollfd p{fd, POLLIN, 0};
    int wait = remainingMs(deadline);
    if (wait == 0 || ::poll(&p, 1, wait) <= 0) return false;
  }
}

// The end of the record: the empty line after it, written LF LF or CR LF CR LF.
std::size_t recordEnd(const std::string& text) {
  std::size_t lf = text.find("\n\n"), crlf = text.find("\n\r\n");
  return std::min(lf, crlf);
}

bool hasLineEnd(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

bool fromThisUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// Looks for the confirmation of an offered record until the deadline: taken, dropped (the
// sender closed, answered something else or gave up) or still waiting.
enum class Confirmation { taken, dropped, waiting };
Confirmation confirmationOf(OfferedRecord& o, HandoffClock::time_point deadline) {
  constexpr std::size_t kReplyLimit = 16;
  for (;;) {
    ReadOutcome outcome = readAvailable(o.fd, o.reply, kReplyLimit);
    std::size_t end = o.reply.find('\n');
    if (end != std::string::npos)
      return o.reply.compare(0, end, kConfirm) == 0 ? Confirmation::taken : Confirmation::dropped;
    if (outcome != ReadOutcome::more) return Confirmation::dropped;
    pollfd p{o.fd, POLLIN, 0};
    int wait = remainingMs(deadline);
    if (wait == 0 || ::poll(&p, 1, wait) <= 0) return Confirmation::waiting;
  }
}

// Reads one connection's record and offers to take it; the record goes to taken when the
// sender confirms at once, to the waiting list when it has not confirmed yet.
void takeConnection(int fd, std::vector<HandedFiles>& taken) {
  if (!fromThisUser(fd)) {
    ::close(fd);
    return;
  }
  std::string text;
  auto deadline = HandoffClock::now() + kRecordReadTime;
  if (!readUntil(fd, text, kRecordLimit, deadline,
                 [](const std::string& t) { return recordEnd(t) != std::string::npos; })) {
    ::close(fd);
    return;
  }
  std::string_view record(text.data(), recordEnd(text) + 1);
  OfferedRecord o{fd, readHandoffRecord(record), {}, {}};
  if (o.record.files.empty() || o.record.files.size() > kFileLineLimit ||
      !sendAll(fd, std::string(kOffer) + "\n", HandoffClock::now() + kRecordReadTime)) {
    ::close(fd);
    return;
  }
  o.offeredAt = HandoffClock::now();
  switch (confirmationOf(o, o.offeredAt + kConfirmWaitNow)) {
    case Confirmation::taken:
      taken.push_back(std::move(o.record));
      [[fallthrough]];
    case Confirmation::dropped:
      ::close(fd);
      return;
    case Confirmation::waiting:
      break;
  }
  if (gListener.offered.size() >= kWaitingLimit) {
    ::close(gListener.offered.front().fd);
    gListener.offered.erase(gListener.offered.begin());
  }
  gListener.offered.push_back(std::move(o));
}

}  // namespace

std::string handoffRecordText(const std::vector<std::string>& files, const std::string& token) {
  std::string text = "torlen-handoff 1\n";
  if (!token.empty()) text += "token " + token + "\n";
  for (const std::string& file : files) text += "file " + file + "\n";
  return text;
}

HandedFiles readHandoffRecord(std::string_view text) {
  HandedFiles record;
  while (!text.empty()) {
    std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    if (line.starts_with("file ")) record.files.emplace_back(line.substr(5));
    if (line.starts_with("token ")) record.token = std::string(line.substr(6));
    if (end == std::string_view::npos) break;
    std::size_t next = end + 1;
    if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    text.remove_prefix(next);
  }
  return record;
}

std::string handoffSocketPath(const std::string& lockPath) {
  return (std::filesystem::path(handedFolder(lockPath)) / kHandoffSocket).string();
}

void listenForHandoffs(const std::string& lockPath) {
  stopHandoffs();
  std::string path = handoffSocketPath(lockPath);
  sockaddr_un address;
  int folderFd = -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // Holding the lock, we own the folder's socket: one left behind by a crash is replaced.
  ::unlink(path.c_str());
  bool bound = handoffAddress(path, address, folderFd) &&
               ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  closeFolder(folderFd);
  if (!bound || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return;
  }
  gListener.fd = fd;
  gListener.socketPath = path;
}

void stopHandoffs() {
  for (OfferedRecord& o : gListener.offered) ::close(o.fd);
  if (gListener.fd >= 0) {
    ::close(gListener.fd);
    ::unlink(gListener.socketPath.c_str());
  }
  gListener = {};
}

bool handOffFiles(const std::string& lockPath, const std::vector<std::string>& files,
                  const std::string& token, int waitMs) {
  if (files.empty()) return false;
  for (const std::string& file : files)
    if (file.empty() || hasLineEnd(file)) return false;
  if (!lockHeldByOther(lockPath)) return false;
  auto deadline = HandoffClock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
  std::string path = handoffSocketPath(lockPath);
  int fd = -1;
  // The holder may still be setting up its socket right after it took the lock.
  for (;;) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address;
    int folderFd = -1;
    bool connected = handoffAddress(path, address, folderFd) &&
                     ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    closeFolder(folderFd);
    if (connected) break;
    ::close(fd);
    if (HandoffClock::now() >= deadline || !lockHeldByOther(lockPath)) return false;
    std::this_thread::sleep_for(kConnectRetryPause);
  }
  std::string record = handoffRecordText(files, hasLineEnd(token) ? "" : token) + "\n";
  std::string reply;
  bool offered =
      sendAll(fd, record, deadline) &&
      readUntil(fd, reply, 64, deadline,
                [](const std::string& t) { return t.find('\n') != std::string::npos; }) &&
      reply.compare(0, reply.find('\n'), kOffer) == 0;
  // Past this point the receiver takes the record exactly when the confirmation arrives.
  bool handed =
      offered && sendAll(fd, std::string(kConfirm) + "\n", deadline + std::chrono::seconds(1));
  ::close(fd);
  return handed;
}

std::vector<HandedFiles> takeHandedFiles(const std::string& lockPath) {
  std::vector<HandedFiles> taken;
  if (!holdsRunningLock(lockPath) || gListener.fd < 0) return taken;
  // Records offered for in earlier calls, in the order they came.
  auto now = HandoffClock::now();
  std::vector<OfferedRecord> stillWaiting;
  for (OfferedRecord& o : gListener.offered) {
    Confirmation c = confirmationOf(o, now);
    if (c == Confirmation::waiting && now - o.offeredAt < kConfirmWaitLimit) {
      stillWaiting.push_back(std::move(o));
      continue;
    }
    if (c == Confirmation::taken) taken.push_back(std::move(o.record));
    ::close(o.fd);
  }
  gListener.offered = std::move(stillWaiting);
  for (;;) {
    int fd = ::accept4(gListener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    takeConnection(fd, taken);
  }
  return taken;
}

}  // namespace torlen
