#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/grblprotocol/grblprotocol.h"

namespace torlen {

// Finding GRBL-family controllers (Grbl, grblHAL, FluidNC) that accept TCP connections on the
// local network: multicast DNS queries and a sweep of each local /24 network on port 23 (and one
// extra port). Runs on one discovery thread; these calls only start, cancel, clear and copy the
// shared scan state. The only byte a scan ever sends to a device is the status query "?"; it
// never opens a serial port, and it ends within a minute whatever the network does.

struct ScanResult {
  std::string host;  // dotted decimal
  std::int64_t port = 0;
  std::string name;      // host name learnt from multicast DNS, lower case
  std::string firmware;  // "FluidNC v3.7.8", "Grbl 1.1h", "Grbl" or empty
  FirmwareKind kind = fwUnknown;
  std::string state;   // machineStateName of a status report, or empty
  bool found = false;  // a greeting or a status report was recognised
  bool known = false;  // one of the known endpoints: listed without being contacted
  bool operator==(const ScanResult&) const = default;
};

struct ScanSnapshot {
  bool scanning = false;
  bool done = false;    // the last scan finished (or was cancelled); its results are final
  double progress = 0;  // share of probe targets finished; at most 0.99 until done
  std::vector<ScanResult> results;    // sorted: found or known first, then address, then port
  std::vector<std::string> networks;  // "a.b.c.0/24"
  std::string message;                // kNoNetworkMessage or empty
};

struct ScanEndpoint {
  std::string host;
  std::int64_t port = 0;
};

inline constexpr const char* kNoNetworkMessage =
    "This device is not on a network (Wi-Fi or a cable) Torlen can scan.";

// Starts a scan unless one is running. `known`: endpoints listed without being contacted (the
// controller the program is connected to over TCP); `extraPort` is probed besides port 23 when
// it is 1 to 65535.
void startScan(const std::vector<ScanEndpoint>& known, std::int64_t extraPort);
// A copy of the shared state.
ScanSnapshot scanSnapshot();
// Asks a running scan to stop; its results so far become final.
void cancelScan();
// When no scan runs, resets the shared state to empty.
void clearScan();
// Cancels a running scan and joins the discovery thread; the program calls it at shutdown.
// A later startScan starts the thread again.
void stopDiscovery();

}  // namespace torlen
