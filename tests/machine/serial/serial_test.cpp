// Oracles: a real pseudo-terminal pair (openpty), a pair linked by Debian's
// socat, and real sockets listening on 127.0.0.1.
#include "machine/serial/serial.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "base/errors.h"
#include "machine/serial/serial_steps.h"
#include "support/error_text.h"
#include "support/loopback.h"
#include "support/test_support.h"

extern char** environ;

namespace torlen {
namespace {

using test::ioErrorOf;
using test::Listener;
using test::Pty;
using test::Socat;
using test::valueErrorOf;
using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a test cannot distort the
// measurement.
double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Reads until `size` bytes came or nothing came for two seconds.
std::string readAll(const TransportPtr& t, std::size_t size) {
  std::string got;
  // The two seconds count from the last data, not from the start, so a slow but steady transfer is
  // not cut off. On silence the text comes back short and the caller's comparison fails.
  auto last = Clock::now();
  while (got.size() < size && millisecondsSince(last) < 2000) {
    std::string part = read(t, 10, 4096);
    if (!part.empty()) last = Clock::now();
    got += part;
  }
  return got;
}

TEST(SerialTransport, RefusesUnsupportedRates) {
  // The error is about the rate and not the port, so the test does not need a ttyUSB0 to exist.
  EXPECT_EQ(valueErrorOf([] { openSerialTransport("ttyUSB0", 14400); }),
            "unsupported baud rate 14400 (supported here: 9600, 19200, 38400, 57600, 115200, "
            "230400, 250000, 460800, 921600)");
}

TEST(SerialTransport, OpensAPseudoTerminalAndMovesBytesBothWays) {
  Pty pty;
  // A name without "/" is looked up in /dev.
  TransportPtr t = openSerialTransport(pty.slave.substr(5), 115200);
  ASSERT_TRUE(isOpen(t));
  // The first five characters, "/dev/", were cut off before opening, and the description repeats
  // the name as it was given.
  EXPECT_EQ(describeTransport(t), pty.slave.substr(5) + " @ 115200");
  EXPECT_NO_THROW(setDtr(t, false));  // a pty has no modem lines
  EXPECT_NO_THROW(setDtr(t, true));

  // The length is given because the text holds a zero byte, where a plain C string would end. A
  // terminal in its usual mode could change or act on the newline and control bytes, so this shows
  // they pass unaltered.
  write(t, std::string("G0 X1\n\x18\0\xff", 9));
  char buffer[64];
  ssize_t n = ::read(pty.master, buffer, sizeof buffer);
  // A failed read returns -1, which must not be used as a length.
  EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), std::string("G0 X1\n\x18\0\xff", 9));

  ASSERT_EQ(::write(pty.master, "ok\r\n", 4), 4);
  EXPECT_EQ(read(t, 0, 0), "");  // a maximum of 0 touches nothing
  EXPECT_EQ(readAll(t, 4), "ok\r\n");

  ASSERT_EQ(::write(pty.master, "stale", 5), 5);
  // Gives the bytes time to reach the port's input; if they came after the flush, the next read
  // would return them.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  flushInput(t);
  // A read gives up when its time is out; the upper limits only catch a read that blocks.
  auto start = Clock::now();
  EXPECT_EQ(read(t, 0, 4096), "");
  EXPECT_LT(millisecondsSince(start), 60'000);
  start = Clock::now();
  EXPECT_EQ(read(t, 10, 4096), "");
  // The bound is a little under the 10 ms asked for, to allow for timer rounding.
  EXPECT_GE(millisecondsSince(start), 9.5);
  EXPECT_LT(millisecondsSince(start), 60'000);

  // Not shared: a second open fails while the first holds the port.
  EXPECT_EQ(ioErrorOf([&] { openSerialTransport(pty.slave, 115200); }),
            "could not open " + pty.slave + ": the port is in use");

  // The other side goes away: the next read says so, and never spins.
  ::close(pty.master);
  // The descriptor is closed already, and -1 keeps its old number from being used again.
  pty.master = -1;
  std::string message = ioErrorOf([&] { read(t, 1000, 4096); });
  EXPECT_TRUE(
      message.starts_with("lost connection to " + describeTransport(t) + " (device removed): "))
      << message;
  // Closing twice is allowed, and the description still works afterwards, as the two messages
  // below need it.
  closeTransport(t);
  closeTransport(t);
  EXPECT_FALSE(isOpen(t));
  EXPECT_EQ(ioErrorOf([&] { write(t, "x"); }), describeTransport(t) + " is not open");
  EXPECT_EQ(ioErrorOf([&] { setDtr(t, true); }), describeTransport(t) + " is not open");
}

TEST(SerialTransport, OpenFailuresNameTheirStep) {
  test::TempDir dir;
  const std::string missing = (dir / "nope").string();
  EXPECT_EQ(ioErrorOf([&] { openSerialTransport(missing, 115200); }),
            "could not open " + missing + ": No such file or directory");
  // A regular file can be opened but has no terminal settings, so the failure comes one step later
  // than for a missing path and has its own wording.
  const std::string plain = (dir / "plain").string();
  test::writeFile(plain, Bytes{1, 2, 3});
  EXPECT_EQ(ioErrorOf([&] { openSerialTransport(plain, 9600); }),
            "could not read the port state of " + plain + ": Inappropriate ioctl for device");
  EXPECT_EQ(test::readFile(plain), (Bytes{1, 2, 3}));  // nothing was written
}

TEST(SerialTransport, OneMebibyteRoundTripsOverLinkedPortsAtEachRate) {
  // The seed is fixed, so both rates and each run send the same bytes, drawn from the full range
  // of a byte.
  std::mt19937 rng(113);
  std::string data(1 << 20, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  for (std::int64_t baud : {115200, 250000}) {
    SCOPED_TRACE(baud);
    test::TempDir dir;
    Socat socat(dir);
    TransportPtr left = openSerialTransport(socat.a, baud);
    TransportPtr right = openSerialTransport(socat.b, baud);
    std::string error;
    // Writing needs its own thread: a megabyte can be more than the link buffers, and a writer
    // with nobody reading would then stall. An exception that left the thread would end the
    // program, so it is caught and kept as text.
    std::thread writer([&] {
      try {
        // One mebibyte in pieces of 65536 bytes makes 16 writes.
        for (std::size_t at = 0; at < data.size(); at += 65536) {
          write(left, std::string_view(data).substr(at, 65536));
        }
      } catch (const IOError& e) {
        error = e.what();
      }
    });
    const std::string got = readAll(right, data.size());
    // The error text belongs to the writer until it has finished, so it is read only after the
    // join.
    writer.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(got.size(), data.size());
    // Compared as a condition so that a failure does not print a megabyte of binary data.
    EXPECT_TRUE(got == data);

    socat.kill();
    std::string message = ioErrorOf([&] {
      // The loss may take a moment to show, so up to 100 reads of 50 ms each are tried; the first
      // one that throws ends the loop.
      for (int i = 0; i < 100; ++i) read(right, 50, 4096);
    });
    EXPECT_TRUE(message.starts_with("lost connection to " + socat.b + " @ " + std::to_string(baud) +
                                    " (device removed): "))
        << message;
    closeTransport(left);
    closeTransport(right);
  }
}

TEST(TcpTransport, ConnectsWritesReadsAndSeesTheRemoteClose) {
  Listener listener;
  TransportPtr t = openTcpTransport("127.0.0.1", listener.port, 3000);
  const std::string where = "127.0.0.1:" + std::to_string(listener.port);
  EXPECT_EQ(describeTransport(t), where);
  int peer = listener.accept();
  ASSERT_GE(peer, 0);
  // A socket has no DTR line, and the call is accepted without effect or error.
  EXPECT_NO_THROW(setDtr(t, true));

  write(t, "?");
  char buffer[16];
  EXPECT_EQ(::recv(peer, buffer, sizeof buffer, 0), 1);
  EXPECT_EQ(buffer[0], '?');
  ASSERT_EQ(::send(peer, "stale", 5, 0), 5);
  // The bytes must have arrived before the flush, or they would turn up in the read that expects
  // nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  flushInput(t);
  EXPECT_EQ(read(t, 0, 4096), "");
  ASSERT_EQ(::send(peer, "ok\r\n", 4, 0), 4);
  EXPECT_EQ(readAll(t, 4), "ok\r\n");

  ::close(peer);
  EXPECT_EQ(ioErrorOf([&] { read(t, 1000, 4096); }),
            "connection to " + where + " closed by the remote side");
  // Writing to the closed peer raises instead of killing the program with SIGPIPE.
  std::string message = ioErrorOf([&] {
    // The first write after the peer closed can still succeed, since the refusal comes back later.
    // Writing repeatedly with short pauses gives it time to arrive.
    for (int i = 0; i < 100; ++i) {
      write(t, std::string(4096, 'x'));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_TRUE(message.starts_with("write to " + where + " failed: ")) << message;
  closeTransport(t);
  EXPECT_EQ(ioErrorOf([&] { read(t, 0, 10); }), where + " is not open");
}

TEST(TcpTransport, BadPortsRefusalAndTimeOut) {
  // 0 and 65536 lie just outside the valid ports, 1 to 65535.
  EXPECT_EQ(valueErrorOf([] { openTcpTransport("127.0.0.1", 0, 100); }), "invalid TCP port 0");
  EXPECT_EQ(valueErrorOf([] { openTcpTransport("127.0.0.1", 65536, 100); }),
            "invalid TCP port 65536");

  std::int64_t closedPort;
  {
    // Takes a port the system handed out and gives it up at the end of the block, which leaves a
    // number where nobody listens.
    Listener gone;
    closedPort = gone.port;
  }
  EXPECT_EQ(
      ioErrorOf([&] { openTcpTransport("127.0.0.1", closedPort, 1000); }),
      "could not connect to 127.0.0.1:" + std::to_string(closedPort) + ": Connection refused");

  // A listener whose backlog is full answers no further connection.
  Listener full(0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, so that a filler which gets no answer does not hold up the test itself.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(full.port));
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto start = Clock::now();
  EXPECT_EQ(ioErrorOf([&] { openTcpTransport("127.0.0.1", full.port, 200); }),
            "could not connect to 127.0.0.1:" + std::to_string(full.port) +
                ": Call to 'connect' timed out.");
  // Slightly less than the 200 ms limit, so rounding does not fail the test, yet an immediate
  // error would.
  EXPECT_GE(millisecondsSince(start), 190);
  for (int fd : fillers) ::close(fd);
}

TEST(SimulatorTransport, NamesFlushAndReads) {
  // The simulator asks this variable for the time, so the test moves the clock by hand and does
  // not have to wait.
  SimTime now = 0;
  TransportPtr t = newSimulatorTransport(false, [&] { return now; });
  EXPECT_EQ(describeTransport(t), "Demo CNC (built-in simulator)");
  EXPECT_EQ(describeTransport(newSimulatorTransport(true)), "Demo laser (built-in simulator)");
  EXPECT_NO_THROW(setDtr(t, true));
  write(t, "\n");
  now = 100000;
  // The maximum of 4 takes just this answer and leaves the rest queued for the flush to discard.
  EXPECT_EQ(read(t, 0, 4), "ok\r\n");
  flushInput(t);  // the greeting goes too
  EXPECT_EQ(read(t, 0, 4096), "");
  write(t, "?");
  EXPECT_TRUE(read(t, 0, 4096).starts_with("<Idle|MPos:-600.000,-500.000,-15.000|"));
  closeTransport(t);
  // Closing releases the simulator, while the name stays available for the error message.
  EXPECT_EQ(t->simulator, nullptr);
  EXPECT_EQ(ioErrorOf([&] { flushInput(t); }), "Demo CNC (built-in simulator) is not open");
}

TEST(Transport, NoneIsNeverOpen) {
  EXPECT_EQ(describeTransport(nullptr), "(no transport)");
  EXPECT_FALSE(isOpen(nullptr));
  EXPECT_EQ(ioErrorOf([] { write(nullptr, "x"); }), "(no transport) is not open");
  // Even a maximum of 0 reports the missing transport, so the check for being open comes before
  // the shortcut for empty reads.
  EXPECT_EQ(ioErrorOf([] { read(nullptr, 0, 0); }), "(no transport) is not open");
  EXPECT_NO_THROW(closeTransport(nullptr));
}

TEST(SerialPortList, NaturalOrderAndFakeSysfsTree) {
  EXPECT_TRUE(naturalPortLess("COM2", "COM10"));
  EXPECT_FALSE(naturalPortLess("COM10", "COM2"));
  // Names that differ only in case count as equal: neither is less than the other.
  EXPECT_FALSE(naturalPortLess("com3", "COM3"));
  EXPECT_FALSE(naturalPortLess("COM3", "com3"));
  // Digits are compared as numbers, 2 against 3, and leading zeros do not decide, so "COM003" is
  // not less than "COM3".
  EXPECT_TRUE(naturalPortLess("COM02", "COM3"));
  EXPECT_FALSE(naturalPortLess("COM003", "COM3"));
  EXPECT_TRUE(naturalPortLess("COM", "COM1"));
  EXPECT_TRUE(naturalPortLess("ttyACM9", "ttyUSB0"));

  namespace fs = std::filesystem;
  test::TempDir dir;
  const fs::path tty = dir / "sys/class/tty", dev = dir / "dev", byId = dir / "dev/serial/by-id";
  fs::create_directories(byId);
  fs::create_directories(dir / "drivers/cdc_acm");
  // Builds one port in the fake tree: its class folder, an empty file for the node and, if asked
  // for, a device folder whose driver link ends in the driver's name.
  auto addPort = [&](const std::string& name, bool device) {
    fs::create_directories(tty / name);
    test::writeFile(dev / name, Bytes{});
    if (device) {
      fs::create_directories(tty / name / "device");
      fs::create_directory_symlink(dir / "drivers/cdc_acm", tty / name / "device/driver");
    }
  };
  addPort("ttyUSB10", true);
  addPort("ttyUSB2", true);
  addPort("ttyACM0", true);
  addPort("ttyS0", true);  // no UART behind it
  addPort("ttyS1", true);
  addPort("ttyS2", true);
  addPort("tty1", false);  // a virtual terminal
  // The serial core's UART type: 0 is none. The ports are judged without being opened (opening
  // raises DTR and resets many controllers): ttyS1 has no device node to open at all.
  test::writeFile(tty / "ttyS1/type", Bytes{'4', '\n'});
  test::writeFile(tty / "ttyS2/type", Bytes{'0', '\n'});
  fs::remove(dev / "ttyS1");
  // The link is relative to its own folder, so two steps up from serial/by-id lead to ttyUSB2 in
  // the fake dev folder.
  fs::create_symlink("../../ttyUSB2", byId / "usb-FTDI_FT232R_A10-if00-port0");
  std::vector<SerialPortEntry> ports = listSerialPortsIn(tty, dev, byId);
  // Of seven entries three drop out: ttyS0 has no type, ttyS2 has type 0 and tty1 has no device
  // folder.
  ASSERT_EQ(ports.size(), 4u);
  EXPECT_EQ(ports[0].port, (dev / "ttyACM0").string());
  // Without a by-id link the driver's name is shown; ttyUSB2 has such a link, and there the link's
  // name wins.
  EXPECT_EQ(ports[0].device, "cdc_acm");
  EXPECT_EQ(ports[1].port, (dev / "ttyS1").string());
  EXPECT_EQ(ports[2].port, (dev / "ttyUSB2").string());
  EXPECT_EQ(ports[2].device, "usb-FTDI_FT232R_A10-if00-port0");
  EXPECT_EQ(ports[3].port, (dev / "ttyUSB10").string());
  EXPECT_TRUE(listSerialPortsIn(dir / "missing", dev, byId).empty());
  // The real list depends on the machine running the test, so only the absence of an exception can
  // be checked.
  EXPECT_NO_THROW(listSerialPorts());
}

TEST(PortChoice, AnsweredNoPortOnce) {
  // Kind 0 means that no answer is waiting. A request leaves one answer, kind 3, and taking it
  // clears it, so the following call gives 0 again.
  EXPECT_EQ(takePortChoice().kind, 0);
  requestPortChoice();
  EXPECT_EQ(takePortChoice().kind, 3);
  EXPECT_EQ(takePortChoice().kind, 0);
}

}  // namespace
}  // namespace torlen
