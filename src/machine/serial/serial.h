#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine/simcontroller/simcontroller.h"

namespace torlen {

// The byte channel to a controller: a serial port (a tty through termios), a
// TCP connection or the built-in simulated controller, behind one set of
// operations. A transport is used by one thread at a time. Device and network
// failures raise IOError, bad arguments ValueError; every message names the
// transport as describeTransport gives it.

enum TransportKind : std::uint8_t { tkSerial = 0, tkTcp = 1, tkSimulator = 2 };

// A connected TCP socket; the descriptor closes with the last reference.
struct TcpSocket {
  int fd = -1;
  TcpSocket() = default;
  explicit TcpSocket(int descriptor) : fd(descriptor) {}
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;
  ~TcpSocket();
};

struct Transport {
  TransportKind kind = tkSerial;
  bool open = false;
  std::string name;  // the port as given, the host, or "Demo CNC" / "Demo laser"
  std::int64_t baud = 0;
  std::int64_t tcpPort = 0;
  std::shared_ptr<TcpSocket> socket;
  SimulatedControllerPtr simulator;
  std::intptr_t handle = -1;  // the serial port's file descriptor; 0 is valid, -1 none

  Transport() = default;
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;
  // A transport dropped while open is closed, so no descriptor outlives it.
  ~Transport();
};

using TransportPtr = std::shared_ptr<Transport>;

struct SerialPortEntry {
  std::string port;    // the name to open, such as /dev/ttyUSB0
  std::string device;  // its /dev/serial/by-id name, else its driver's name
};

// The answer to a port-choice request: kind 0 no answer yet, 2 a port was
// chosen (in name), 3 none was; 1 a browser failure (never here).
struct PortChoice {
  std::uint8_t kind = 0;
  std::string name;
};

// 9600, 19200, 38400, 57600, 115200, 230400, 250000, 460800, 921600.
bool isSupportedBaud(std::int64_t baud);

// Opens a serial port at a supported rate. ValueError "unsupported baud rate
// <n> (supported here: 9600, ..., 921600)"; IOError from openSerialWin.
TransportPtr openSerialTransport(const std::string& port, std::int64_t baud);

// Opens and configures the tty: a name beginning with "/" as it stands, else
// "/dev/" + name; exclusive (flock and TIOCEXCL), raw 8N1 without flow
// control, DTR and RTS raised. IOError "could not open <name>: <reason>",
// "could not read the port state of <name>: <reason>" (not a terminal),
// "could not configure <baud> baud 8N1 on <name>: <reason>".
void openSerialWin(Transport& transport, const std::string& port, std::int64_t baud);

// Connects within `timeoutMs`. ValueError "invalid TCP port <n>" outside
// 1..65535; IOError "could not connect to <host>:<port>: <reason>", the
// time-out's reason being "Call to 'connect' timed out.".
TransportPtr openTcpTransport(const std::string& host, std::int64_t port, std::int64_t timeoutMs);

// "Demo laser" or "Demo CNC" with a new simulated controller, speaking
// grblHAL when asked; `clock` replaces its monotonic clock (tests).
TransportPtr newSimulatorTransport(bool laser, SimClock clock = {}, bool grblHal = false);

bool isOpen(const TransportPtr& transport);

// "(no transport)", "host:port", "<name> (built-in simulator)" or
// "<port> @ <baud>".
std::string describeTransport(const TransportPtr& transport);

// Closes what is open; never raises, and a second call does nothing.
void closeTransport(const TransportPtr& transport);

// Raises or lowers DTR on a serial port (a port without modem lines, such as
// a pseudo-terminal, ignores it; so do TCP and the simulator).
void setDtr(const TransportPtr& transport, bool on);

// Drops what has arrived and not been read.
void flushInput(const TransportPtr& transport);

// Hands every byte over, waiting at most 2000 ms for room: IOError "write to
// <description> timed out after 2000 ms".
void write(const TransportPtr& transport, std::string_view bytes);

// The descriptor to wait on for input (poll), or -1 for the simulator,
// whose input comes only when it is read.
int inputDescriptor(const TransportPtr& transport);

// Up to `maxBytes` that arrived within `waitMs`; empty at once for a maximum
// of 0 or less. A device that went away raises "lost connection to
// <description> (device removed): <reason>"; a TCP peer that closed, "connection
// to <host>:<port> closed by the remote side".
std::string read(const TransportPtr& transport, std::int64_t waitMs, std::int64_t maxBytes);

// setDtr, flushInput, write and read raise IOError "<description> is not open"
// for no transport or a closed one.

// The serial ports of the computer in natural order of their names.
std::vector<SerialPortEntry> listSerialPorts();

// A port chooser for platforms where a browser shows one; here nobody answers,
// so a request is answered "no port chosen" (kind 3) at the next poll.
void requestPortChoice();
PortChoice takePortChoice();

}  // namespace torlen
