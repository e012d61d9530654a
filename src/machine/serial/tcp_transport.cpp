/*
 * Carries the controller's bytes over a TCP connection. openTcpTransport resolves the host, tries
 * its addresses in turn through connectOne and hands the connected descriptor to a TcpSocket,
 * whose destructor closes it. Reading, writing and flushing use that descriptor without blocking
 * in the socket call, and wait in poll where waiting is wanted. Failures become IOError with the
 * transport's description.
 */
#include "machine/serial/tcp_transport.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/errors.h"
#include "machine/number_text.h"

namespace torlen {
namespace {

constexpr int kTcpWriteTimeoutMs = 2000;

using Clock = std::chrono::steady_clock;

std::string tcpReasonOf(int err) { return std::strerror(err); }

int tcpFdOf(const Transport& t) { return t.socket ? t.socket->fd : -1; }

int tcpMillisecondsLeft(Clock::time_point deadline) {
  // Rounded up, so that a wait never ends early.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // The upper bound, about 12 days in milliseconds, keeps the value within the int that poll
  // takes.
  return static_cast<int>(std::clamp<long long>(left, 0, 1LL << 30));
}

// Connects one address within the deadline; the descriptor, or -1 with the
// reason.
int connectOne(const addrinfo& a, Clock::time_point deadline, std::string& reason) {
  // Non-blocking, so connect returns at once with EINPROGRESS and the wait can be limited by poll;
  // otherwise the system's own, much longer limit would apply.
  const int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
  if (fd < 0) {
    reason = tcpReasonOf(errno);
    return -1;
  }
  int err = 0;
  if (::connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
    err = errno;
    if (err == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int ready;
      do {
        ready = ::poll(&p, 1, tcpMillisecondsLeft(deadline));
      } while (ready < 0 && errno == EINTR);
      if (ready == 0) {
        ::close(fd);
        reason = "Call to 'connect' timed out.";
        return -1;
      }
      // A socket turns writable when the attempt ends, whether it worked or not. SO_ERROR tells
      // which and overwrites the EINPROGRESS in err, with 0 for success.
      socklen_t length = sizeof err;
      if (ready < 0) {
        err = errno;
      } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &length) != 0) {
        err = errno;
      }
    }
  }
  if (err != 0) {
    ::close(fd);
    reason = tcpReasonOf(err);
    return -1;
  }
  // "!" and Ctrl-X go out at once, not behind a line awaiting its reply.
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

}  // namespace

TcpSocket::~TcpSocket() {
  if (fd >= 0) ::close(fd);
}

TransportPtr openTcpTransport(const std::string& host, std::int64_t port, std::int64_t timeoutMs) {
  if (port < 1 || port > 65535) throw ValueError("invalid TCP port " + std::to_string(port));
  const std::string where = host + ":" + std::to_string(port);
  in6_addr v6;
  addrinfo hints{};
  // IPv6 is used when the host is written as an IPv6 address; host names are looked up for IPv4
  // addresses.
  hints.ai_family = ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 ? AF_INET6 : AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (status != 0) {
    // EAI_SYSTEM means the real reason is in errno; the other codes have their own texts.
    std::string reason = status == EAI_SYSTEM ? tcpReasonOf(errno) : ::gai_strerror(status);
    throw IOError("could not connect to " + where + ": " + std::string(stripSpace(reason)));
  }
  // One deadline is shared by all the addresses, so a host with several does not multiply the
  // wait.
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(std::max<std::int64_t>(timeoutMs, 0));
  std::string reason = "no address";
  int fd = -1;
  // Stops at the first address that connects. Each failure overwrites reason, so the error names
  // the last one tried, and "no address" remains if the list was empty.
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) fd = connectOne(*a, deadline, reason);
  ::freeaddrinfo(found);
  if (fd < 0)
    throw IOError("could not connect to " + where + ": " + std::string(stripSpace(reason)));
  auto t = std::make_shared<Transport>();
  t->kind = tkTcp;
  t->name = host;
  t->tcpPort = port;
  // From here the TcpSocket owns the descriptor, and it closes with the last reference to it.
  t->socket = std::make_shared<TcpSocket>(fd);
  t->open = true;
  return t;
}

// Waits once and returns what one recv gives. An empty result means nothing arrived or a signal
// cut the wait short, so it may come back before waitMs has passed.
std::string readTcp(const TransportPtr& t, std::int64_t waitMs, std::int64_t maxBytes) {
  const int fd = tcpFdOf(*t);
  pollfd p{fd, POLLIN, 0};
  const int wait = static_cast<int>(std::clamp<std::int64_t>(waitMs, 0, 1 << 30));
  const int ready = ::poll(&p, 1, wait);
  if (ready < 0) {
    if (errno == EINTR) return {};
    throw IOError("select on " + describeTransport(t) + " failed: " + tcpReasonOf(errno));
  }
  if (ready == 0) return {};
  // As on a serial port, maxBytes must be above 0: recv into an empty buffer returns 0, which
  // below means that the peer closed.
  std::string buffer(static_cast<std::size_t>(std::min<std::int64_t>(maxBytes, 65536)), '\0');
  const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
  if (n > 0) {
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
  }
  if (n == 0) throw IOError("connection to " + describeTransport(t) + " closed by the remote side");
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {};
  throw IOError("lost connection to " + describeTransport(t) + ": " + tcpReasonOf(errno));
}

// Sends in as many pieces as the socket accepts, under one deadline for the whole text. On an
// exception, part of the text may already have gone out.
void writeTcp(const TransportPtr& t, std::string_view bytes) {
  const int fd = tcpFdOf(*t);
  const auto deadline = Clock::now() + std::chrono::milliseconds(kTcpWriteTimeoutMs);
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a closed peer gives an error here, not SIGPIPE.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      throw IOError("write to " + describeTransport(t) + " failed: " + tcpReasonOf(errno));
    }
    // Reached when the socket has no room, so a send that keeps making progress is not stopped by
    // the deadline.
    if (Clock::now() >= deadline) {
      throw IOError("write to " + describeTransport(t) + " timed out after 2000 ms");
    }
    // The result of this poll is not needed: after a wake-up, time-out or signal, the next send
    // reports any error and the check above ends the loop.
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, tcpMillisecondsLeft(deadline));
  }
}

// Reads and discards until recv has nothing more, the peer has closed or an error occurs; none of
// these is raised here.
void flushTcpInput(const Transport& t) {
  char buffer[4096];
  while (::recv(tcpFdOf(t), buffer, sizeof buffer, MSG_DONTWAIT) > 0) {}
}

}  // namespace torlen
