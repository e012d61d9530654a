/*
 * Drives a tty in raw, non-blocking mode. openSerialWin configures the descriptor and stores it in
 * the transport's handle, from which the other functions take it without checking that it is open.
 * Reading and writing pair each system call with poll against a fixed deadline, so neither blocks
 * in the driver. Failures pass through portFail and checkRevents, which tell a vanished device
 * from other errors. closeSerialPort releases the handle.
 */
#include "machine/serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/errors.h"
#include "machine/serial/serial_custom_baud.h"

namespace torlen {
namespace {

constexpr int kWriteTimeoutMs = 2000;

using Clock = std::chrono::steady_clock;

std::string reasonOf(int err) { return std::strerror(err); }

// Errors after which the device is gone (unplugged, or the peer of a
// pseudo-terminal closed).
bool isDeviceGone(int err) { return err == EIO || err == ENXIO || err == ENODEV || err == EBADF; }

[[noreturn]] void deviceRemoved(const TransportPtr& t, const std::string& reason) {
  throw IOError("lost connection to " + describeTransport(t) + " (device removed): " + reason);
}

[[noreturn]] void portFail(const TransportPtr& t, std::string_view action, int err) {
  if (isDeviceGone(err)) deviceRemoved(t, reasonOf(err));
  throw IOError(std::string(action) + " " + describeTransport(t) + " failed: " + reasonOf(err));
}

// A hang-up or error on the descriptor: the device has gone away.
void checkRevents(const TransportPtr& t, short revents) {
  if (revents & POLLNVAL) deviceRemoved(t, reasonOf(EBADF));
  if (revents & POLLERR) deviceRemoved(t, "the device reported an error");
  // A hang-up with POLLIN still set means bytes are left to read, so it is not reported until they
  // have been taken.
  if ((revents & POLLHUP) && !(revents & POLLIN)) deviceRemoved(t, "the device hung up");
}

int fdOf(const Transport& t) { return static_cast<int>(t.handle); }

int millisecondsLeft(Clock::time_point deadline) {
  // Rounded up, so that a wait never ends early.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Past the deadline this gives 0, so poll checks once without waiting. The upper bound of
  // 2,000,000 ms keeps the count within int and also limits how long a single read can wait.
  return static_cast<int>(std::clamp<long long>(left, 0, kWriteTimeoutMs * 1000LL));
}

// Maps a rate to its termios constant. B0 serves as a marker for "no constant": 250000 falls
// through to it and is then set by setCustomBaud.
speed_t speedConstant(std::int64_t baud) {
  switch (baud) {
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    case 921600:
      return B921600;
    default:
      return B0;  // set through termios2
  }
}

}  // namespace

void openSerialWin(Transport& transport, const std::string& port, std::int64_t baud) {
  const std::string path = port.starts_with("/") ? port : "/dev/" + port;
  // O_NONBLOCK keeps open from waiting for a carrier and makes later calls return EAGAIN instead
  // of blocking; O_NOCTTY keeps the port from becoming the program's controlling terminal.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw IOError("could not open " + port + ": " + reasonOf(errno));
  // Takes the error as a value because close may change errno before the message is built.
  auto fail = [&](const std::string& text, int err) {
    ::close(fd);
    throw IOError(text + ": " + reasonOf(err));
  };
  // The port is not shared: flock stops other programs, root included.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) throw IOError("could not open " + port + ": the port is in use");
    throw IOError("could not open " + port + ": " + reasonOf(err));
  }
  struct termios tio;
  if (::tcgetattr(fd, &tio) != 0) fail("could not read the port state of " + port, errno);
  ::ioctl(fd, TIOCEXCL);
  ::cfmakeraw(&tio);
  // CLOCAL ignores the carrier line, which many controllers do not drive; CREAD turns the receiver
  // on.
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~(CRTSCTS | CSTOPB | PARENB | CSIZE);
  tio.c_cflag |= CS8;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // With both at zero a read does not wait for bytes; poll does the waiting.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  const std::string configure =
      "could not configure " + std::to_string(baud) + " baud 8N1 on " + port;
  const speed_t speed = speedConstant(baud);
  if (speed != B0 && ::cfsetspeed(&tio, speed) != 0) fail(configure, errno);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) fail(configure, errno);
  // Must follow tcsetattr: setCustomBaud keeps the settings just applied and changes the rate,
  // whereas tio still holds the old rate and would put it back if written afterwards.
  if (speed == B0 && !setCustomBaud(fd, static_cast<int>(baud))) fail(configure, errno);
  ::tcflush(fd, TCIOFLUSH);
  // Linux raises DTR on open already, so a board that resets on DTR resets
  // whatever the profile says; a pseudo-terminal has no modem lines.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd, TIOCMBIS, &lines);
  // Stored last: each failure above has closed fd, so the transport is not left holding a dead
  // descriptor.
  transport.handle = fd;
}

// Returns the first chunk that arrives without waiting to fill maxBytes, and an empty string when
// the time runs out.
std::string readSerialPort(const TransportPtr& t, std::int64_t waitMs, std::int64_t maxBytes) {
  const int fd = fdOf(*t);
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max<std::int64_t>(waitMs, 0));
  // maxBytes must be above 0 here, since a read into an empty buffer can return 0, which is taken
  // for a hang-up below. One call returns at most 65536 bytes.
  std::string buffer(static_cast<std::size_t>(std::min<std::int64_t>(maxBytes, 65536)), '\0');
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The wait is worked out again on each turn, so a signal or an empty wake-up does not extend
    // the total time.
    const int ready = ::poll(&p, 1, millisecondsLeft(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      portFail(t, "reading from", errno);
    }
    if (ready == 0) return {};
    checkRevents(t, p.revents);
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
    // Readable but nothing to read: the peer of a pseudo-terminal closed.
    if (n == 0) deviceRemoved(t, "the device hung up");
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (Clock::now() >= deadline) return {};
      continue;
    }
    portFail(t, "reading from", errno);
  }
}

// The 2000 ms cover the whole text, not each piece. Bytes accepted before a time-out or failure
// have already been handed over, so a caller cannot assume that nothing was sent.
void writeSerialPort(const TransportPtr& t, std::string_view bytes) {
  const int fd = fdOf(*t);
  const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) portFail(t, "writing to", errno);
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, millisecondsLeft(deadline));
    if (ready < 0 && errno != EINTR) portFail(t, "writing to", errno);
    if (ready == 0) {
      throw IOError("write to " + describeTransport(t) + " timed out after 2000 ms");
    }
    // POLLIN is masked out so that a hang-up counts even with input unread; waiting input is no
    // help to a write.
    if (ready > 0) checkRevents(t, static_cast<short>(p.revents & ~POLLIN));
  }
}

void setSerialDtr(const TransportPtr& t, bool on) {
  int line = TIOCM_DTR;
  if (::ioctl(fdOf(*t), on ? TIOCMBIS : TIOCMBIC, &line) == 0) return;
  if (errno == ENOTTY || errno == EINVAL) return;  // no modem lines
  portFail(t, "setting DTR on", errno);
}

void flushSerialInput(const Transport& t) { ::tcflush(fdOf(t), TCIFLUSH); }

// Resetting the handle makes a second call do nothing, and keeps it from closing an unrelated file
// that has since been given the same number.
void closeSerialPort(Transport& t) {
  if (t.handle >= 0) ::close(fdOf(t));
  t.handle = -1;
}

}  // namespace torlen
