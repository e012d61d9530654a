/*
 * Gives serial ports, TCP sockets and the built-in simulator one set of calls. Reading, writing,
 * flushing and setting DTR first pass through openOrFail, which throws IOError for a null or
 * closed transport, then branch on the transport's kind. The `open` flag is the shared state: the
 * two open functions here set it last, and closeTransport and the destructor act on it. The
 * simulator has no thread, so its answers appear only when a read services it.
 */
#include <algorithm>
#include <chrono>
#include <thread>

#include "base/errors.h"
#include "machine/serial/serial.h"
#include "machine/serial/serial_port.h"
#include "machine/serial/tcp_transport.h"

namespace torlen {
namespace {

constexpr std::int64_t kSupportedBauds[] = {9600,   19200,  38400,  57600, 115200,
                                            230400, 250000, 460800, 921600};
// The simulator transport sleeps at most this long when nothing has come.
constexpr std::int64_t kSimulatorSleepMs = 10;

// The not-open error, and the transport that is open.
Transport& openOrFail(const TransportPtr& t) {
  if (!isOpen(t)) throw IOError(describeTransport(t) + " is not open");
  return *t;
}

// Services before taking, since output and motion come only from servicing. When nothing is there
// it sleeps once and tries again, so the result can be empty well before waitMs is over: a wait of
// 50 ms returns after about 10 ms, and the caller must read again.
std::string readSimulator(Transport& t, std::int64_t waitMs, std::int64_t maxBytes) {
  SimulatedController& sim = *t.simulator;
  serviceSimulator(sim);
  std::string taken = takeSimOutput(sim, maxBytes);
  if (taken.empty() && waitMs > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(waitMs, kSimulatorSleepMs)));
    serviceSimulator(sim);
    taken = takeSimOutput(sim, maxBytes);
  }
  return taken;
}

}  // namespace

// closeTransport clears `open`, so a port already closed there is not closed a second time here.
Transport::~Transport() {
  if (open && kind == tkSerial) closeSerialPort(*this);
}

bool isSupportedBaud(std::int64_t baud) {
  return std::find(std::begin(kSupportedBauds), std::end(kSupportedBauds), baud) !=
         std::end(kSupportedBauds);
}

TransportPtr openSerialTransport(const std::string& port, std::int64_t baud) {
  if (!isSupportedBaud(baud)) {
    std::string rates;
    for (std::int64_t rate : kSupportedBauds) {
      if (!rates.empty()) rates += ", ";
      rates += std::to_string(rate);
    }
    throw ValueError("unsupported baud rate " + std::to_string(baud) +
                     " (supported here: " + rates + ")");
  }
  auto t = std::make_shared<Transport>();
  t->kind = tkSerial;
  t->name = port;
  t->baud = baud;
  openSerialWin(*t, port, baud);
  // Set only after openSerialWin has returned, because the destructor closes a serial port on the
  // strength of this flag.
  t->open = true;
  return t;
}

TransportPtr newSimulatorTransport(bool laser, SimClock clock, bool grblHal) {
  auto t = std::make_shared<Transport>();
  t->kind = tkSimulator;
  t->name = laser ? "Demo laser" : "Demo CNC";
  t->simulator = newSimulatedController(laser, std::move(clock));
  if (grblHal) speakGrblHal(*t->simulator);
  t->open = true;
  return t;
}

bool isOpen(const TransportPtr& transport) { return transport && transport->open; }

// Gives -1 for a closed transport and for the simulator, which has nothing to wait on and must be
// polled with read.
int inputDescriptor(const TransportPtr& transport) {
  if (!isOpen(transport)) return -1;
  const Transport& t = *transport;
  switch (t.kind) {
    case tkTcp:
      return t.socket ? t.socket->fd : -1;
    case tkSimulator:
      return -1;
    case tkSerial:
      break;
  }
  return static_cast<int>(t.handle);
}

// Must work on null and closed transports too, as openOrFail builds its error text from it.
std::string describeTransport(const TransportPtr& transport) {
  if (!transport) return "(no transport)";
  const Transport& t = *transport;
  switch (t.kind) {
    case tkTcp:
      return t.name + ":" + std::to_string(t.tcpPort);
    case tkSimulator:
      return t.name + " (built-in simulator)";
    case tkSerial:
      break;
  }
  return t.name + " @ " + std::to_string(t.baud);
}

void closeTransport(const TransportPtr& transport) {
  if (!isOpen(transport)) return;
  Transport& t = *transport;
  // Cleared before the release, so a repeated close returns at the top.
  t.open = false;
  switch (t.kind) {
    case tkTcp:
      t.socket.reset();
      break;
    case tkSimulator:
      t.simulator.reset();
      break;
    case tkSerial:
      closeSerialPort(t);
      break;
  }
}

void setDtr(const TransportPtr& transport, bool on) {
  Transport& t = openOrFail(transport);
  if (t.kind == tkSerial) setSerialDtr(transport, on);
}

void flushInput(const TransportPtr& transport) {
  Transport& t = openOrFail(transport);
  switch (t.kind) {
    case tkTcp:
      flushTcpInput(t);
      break;
    case tkSimulator:
      // The -1 takes the whole output, which is dropped. The simulator is not serviced first, so
      // lines still pending are answered later.
      takeSimOutput(*t.simulator, -1);
      break;
    case tkSerial:
      flushSerialInput(t);
      break;
  }
}

void write(const TransportPtr& transport, std::string_view bytes) {
  Transport& t = openOrFail(transport);
  // Tested after the open check, so even an empty write to a closed transport throws.
  if (bytes.empty()) return;
  switch (t.kind) {
    case tkTcp:
      writeTcp(transport, bytes);
      break;
    case tkSimulator:
      receiveSimBytes(*t.simulator, bytes);
      break;
    case tkSerial:
      writeSerialPort(transport, bytes);
      break;
  }
}

std::string read(const TransportPtr& transport, std::int64_t waitMs, std::int64_t maxBytes) {
  Transport& t = openOrFail(transport);
  // A negative count must stop here, because takeSimOutput would read it as "everything".
  if (maxBytes <= 0) return {};
  waitMs = std::max<std::int64_t>(waitMs, 0);
  switch (t.kind) {
    case tkTcp:
      return readTcp(transport, waitMs, maxBytes);
    case tkSimulator:
      return readSimulator(t, waitMs, maxBytes);
    case tkSerial:
      break;
  }
  return readSerialPort(transport, waitMs, maxBytes);
}

}  // namespace torlen
