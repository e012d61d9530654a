#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "machine/discovery/discovery.h"

namespace torlen {

// The discovery scan's steps, driven by the discovery thread and by tests.

inline constexpr std::int64_t kScanDefaultPort = 23;
inline constexpr std::int64_t kScanMaxActive = 128;
inline constexpr std::int64_t kScanPollBatch = 60;
inline constexpr std::int64_t kScanConnectMs = 1200;
inline constexpr std::int64_t kScanAskMs = 700;
inline constexpr std::int64_t kScanReplyMs = 1600;
inline constexpr std::int64_t kScanMinimumMs = 1500;
inline constexpr std::int64_t kScanDeadlineMs = 60000;
inline constexpr std::int64_t kScanPublishMs = 150;
inline constexpr std::size_t kScanReplyBytes = 4096;
inline constexpr std::size_t kScanReceiveBytes = 512;
inline constexpr std::size_t kMdnsDatagramBytes = 9000;
// A flood of multicast DNS answers adds no more targets, and names, than these.
inline constexpr std::size_t kMdnsMaxTargets = 256;
inline constexpr std::size_t kMdnsMaxNames = 1024;
// RFC 1035, 2.3.4.
inline constexpr std::size_t kDnsMaxNameBytes = 255;
inline constexpr std::int64_t kDnsMaxPointers = 20;

inline constexpr const char* kMdnsAddress = "224.0.0.251";
inline constexpr std::int64_t kMdnsPort = 5353;
// The host names FluidNC and grblHAL controllers announce by default.
inline constexpr const char* kFluidNcHostName = "fluidnc.local";
inline constexpr const char* kGrblHalHostName = "grblhal.local";

// What a scan takes from the system: the clock, sleeping and this device's addresses. Tests
// give a fake clock, injected address lists and a multicast DNS responder on loopback.
struct ScanEnv {
  std::function<std::int64_t()> nowMs;           // monotonic milliseconds
  std::function<void(std::int64_t ms)> sleepMs;  // sleeping in a pass where nothing happened
  std::function<std::vector<std::uint32_t>()> localAddresses;  // this device's IPv4 addresses
  std::function<std::uint32_t()> primaryAddress;               // 0 when none
  std::string mdnsHost = kMdnsAddress;
  std::int64_t mdnsPort = kMdnsPort;
  std::int64_t deadlineMs = kScanDeadlineMs;
};

// getifaddrs for the addresses; the primary address from a UDP socket connected (no datagram
// sent) to a documentation address (RFC 5737); the steady clock.
ScanEnv systemScanEnv();

// Strict dotted quad (blanks around trimmed; four parts of 1 to 3 digits up to 255) to its
// value; 0 for anything else.
std::uint32_t parseIpv4(std::string_view text);
std::string ipv4Text(std::uint32_t address);

struct ScanRange {
  std::uint32_t from = 0;  // the local address it came from
  std::uint32_t first = 0, last = 0;
  std::int64_t prefix = 24;
};

// Not 0.0.0.0/8, 127.0.0.0/8 or 169.254.0.0/16, and below 224.0.0.0.
bool usableScanAddress(std::uint32_t address);
// The /24 networks around the usable primary address and then the others, duplicates skipped,
// at most 4.
std::vector<ScanRange> scanRanges(std::uint32_t primary, std::span<const std::uint32_t> addresses);
std::string rangeText(const ScanRange& range);

// The query datagram for one name (type 12 PTR or 1 A), asking for a unicast answer.
Bytes buildMdnsQuery(std::string_view name, std::uint16_t type);

struct DnsName {
  std::string name;
  std::size_t next = 0;  // the position after the name
};
// Reads a possibly compressed name. Stops with what it has read at 255 bytes of name, at 20
// pointers, at a pointer that does not go backwards or at the packet's end; the position is then
// the packet's length when no pointer fixed it.
DnsName readDnsName(std::span<const std::uint8_t> packet, std::size_t start);

struct MdnsAnswer {
  std::string name, address;
  std::int64_t port = 0;
  bool operator==(const MdnsAnswer&) const = default;
};
// The SRV and A answers of a response; the sender's address stands in for a missing A record.
// Never fails: a malformed packet is read as far as it goes.
std::vector<MdnsAnswer> parseMdnsResponse(std::span<const std::uint8_t> packet,
                                          std::string_view sender);

struct ProbeReply {
  bool found = false;
  std::string firmware;
  FirmwareKind kind = fwUnknown;
  std::string state;
  bool operator==(const ProbeReply&) const = default;
};
ProbeReply parseProbeReply(std::string_view text);

// Found or known first, then by address value, then by port.
bool compareScanResults(const ScanResult& a, const ScanResult& b);

enum ProbeStage : std::uint8_t {
  psQueued = 0,
  psConnecting = 1,
  psConnected = 2,
  psAsked = 3,
  psFinished = 4
};

struct ProbeTarget {
  std::string host;
  std::int64_t port = 0;
  ProbeStage stage = psQueued;
  int socket = -1;
  std::int64_t startMs = 0, connectMs = 0;
  std::string text;  // received, at most 4096 bytes
  bool closed = false;
  bool fromMdns = false;
};

// One scan's own state, run pass by pass. Everything here belongs to one thread.
class DiscoveryScan {
 public:
  using Publish = std::function<void(const std::vector<ScanResult>& results, double progress)>;

  DiscoveryScan(ScanEnv env, std::vector<ScanEndpoint> known, std::int64_t extraPort);
  ~DiscoveryScan();
  DiscoveryScan(const DiscoveryScan&) = delete;
  DiscoveryScan& operator=(const DiscoveryScan&) = delete;

  // Works out the networks, queues their probes, notes the start time and sends the multicast
  // DNS queries. Returns the networks' texts.
  std::vector<std::string> begin();
  void queueProbe(const std::string& address, std::int64_t port, bool fromMdns = false);
  void addMdnsAnswer(const MdnsAnswer& answer);
  // One pass of the main loop; false when the scan goes to finishing. Publishes through
  // `publish` when it is set.
  bool pass(bool cancelled, const Publish& publish);
  // Closes every open socket and gives the final, sorted results.
  std::vector<ScanResult> finish();

  const std::vector<ProbeTarget>& targets() const { return targets_; }
  const std::vector<ScanResult>& results() const { return results_; }
  const std::map<std::string, std::string>& names() const { return names_; }
  std::int64_t startMs() const { return startMs_; }

 private:
  bool readMdns();
  bool startConnections(std::int64_t now);
  bool finishConnections(std::int64_t now);
  bool readConnected(std::int64_t now);
  std::vector<ScanResult> namedSorted() const;
  void closeTarget(ProbeTarget& target);

  ScanEnv env_;
  std::vector<ScanEndpoint> known_;
  std::int64_t extraPort_ = 0;
  std::set<std::string> queued_;
  std::vector<ProbeTarget> targets_;
  std::size_t nextQueued_ = 0;
  std::vector<ScanResult> results_;
  std::map<std::string, std::string> names_;
  std::size_t mdnsTargets_ = 0;
  int udp_ = -1;
  std::int64_t startMs_ = 0, lastPublishMs_ = 0;
};

// The shared state's thread runs its scans with this environment (systemScanEnv until set).
void setDiscoveryEnv(ScanEnv env);

}  // namespace torlen
