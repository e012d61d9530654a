/*
 * Probes hosts for controllers with non-blocking sockets on one thread, advanced by repeated short
 * passes. begin() must run first: it queues TCP probes for the local ranges and sends the
 * multicast DNS queries. Every pass() then reads DNS answers, which may queue more targets, opens
 * connections, settles pending ones and reads replies, moving targets from queued to finished.
 * Once pass() returns false, the caller calls finish() to close what is left and take the sorted
 * results. The target list, the learnt names and the results are shared by these steps without
 * locking.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "machine/discovery/discovery_steps.h"

namespace torlen {

namespace {

// A flood of datagrams must not keep one pass from ending.
constexpr int kMdnsDatagramsPerPass = 64;

// Takes the address in host byte order, as parseIpv4 gives it, and swaps both fields to network
// order.
sockaddr_in scanSocketAddress(std::uint32_t address, std::int64_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(address);
  return to;
}

// Errors that mean "not yet" on a non-blocking socket: a connection still being made, or nothing
// to read. Callers treat other errors as final.
bool wouldBlock(int error) {
  return error == EINPROGRESS || error == EAGAIN || error == EWOULDBLOCK || error == EALREADY;
}

// Polls the targets' sockets in batches with a zero time-out; calls `ready` with each target
// whose socket reported any of `events` (or an error or hang-up).
template <class Ready>
void pollTargets(std::vector<ProbeTarget*>& chosen, short events, Ready ready) {
  pollfd fds[kScanPollBatch];
  // The fixed array holds 60 entries, so 128 sockets go in rounds of 60, 60 and 8.
  for (std::size_t at = 0; at < chosen.size(); at += kScanPollBatch) {
    const std::size_t count = std::min<std::size_t>(kScanPollBatch, chosen.size() - at);
    for (std::size_t i = 0; i < count; ++i) fds[i] = {chosen[at + i]->socket, events, 0};
    // Nothing ready and a failed poll are handled alike: the batch is skipped and its sockets are
    // polled again on the next pass.
    if (::poll(fds, count, 0) <= 0) continue;
    for (std::size_t i = 0; i < count; ++i) {
      if (fds[i].revents != 0) ready(*chosen[at + i]);
    }
  }
}

}  // namespace

DiscoveryScan::DiscoveryScan(ScanEnv env, std::vector<ScanEndpoint> known, std::int64_t extraPort)
    : env_(std::move(env)), known_(std::move(known)) {
  // Port 23 is dropped here because it is probed anyway; extraPort_ then stays 0, which begin()
  // reads as "no extra port".
  if (extraPort >= 1 && extraPort <= 65535 && extraPort != kScanDefaultPort) extraPort_ = extraPort;
}

DiscoveryScan::~DiscoveryScan() {
  for (ProbeTarget& target : targets_) closeTarget(target);
  if (udp_ >= 0) ::close(udp_);
}

// Can be called repeatedly: the -1 left behind stops a second close of a descriptor number the
// system may have reused. The finished stage is what pass() counts for progress.
void DiscoveryScan::closeTarget(ProbeTarget& target) {
  if (target.socket >= 0) ::close(target.socket);
  target.socket = -1;
  target.stage = psFinished;
}

std::vector<std::string> DiscoveryScan::begin() {
  const std::vector<std::uint32_t> addresses = env_.localAddresses();
  const std::vector<ScanRange> ranges = scanRanges(env_.primaryAddress(), addresses);
  std::vector<std::string> networks;
  for (const ScanRange& range : ranges) {
    for (std::uint32_t host = range.first; host <= range.last; ++host) {
      const std::string text = ipv4Text(host);
      queueProbe(text, kScanDefaultPort);
      if (extraPort_ != 0) queueProbe(text, extraPort_);
    }
    networks.push_back(rangeText(range));
  }
  startMs_ = lastPublishMs_ = env_.nowMs();

  // Not bound to a port and joined to no group: answers come back by unicast.
  udp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (udp_ >= 0) {
    const sockaddr_in to = scanSocketAddress(parseIpv4(env_.mdnsHost), env_.mdnsPort);
    const std::pair<const char*, std::uint16_t> queries[] = {{"_telnet._tcp.local", 12},
                                                             {"_http._tcp.local", 12},
                                                             {kFluidNcHostName, 1},
                                                             {kGrblHalHostName, 1}};
    for (const auto& [name, type] : queries) {
      const Bytes query = buildMdnsQuery(name, type);
      // A query that fails to go is skipped.
      (void)::sendto(udp_, query.data(), query.size(), MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
  }
  return networks;
}

void DiscoveryScan::queueProbe(const std::string& address, std::int64_t port, bool fromMdns) {
  const std::string key = address + ":" + std::to_string(port);
  if (queued_.contains(key)) return;
  const std::uint32_t value = parseIpv4(address);
  // Addresses are compared by value as well as by text, so a known host with blanks around it
  // still matches. The zero check matters because parseIpv4 returns 0 for anything unreadable, and
  // two different host names would otherwise look equal.
  for (const ScanEndpoint& endpoint : known_) {
    if (endpoint.port == port &&
        (endpoint.host == address || (value != 0 && parseIpv4(endpoint.host) == value))) {
      queued_.insert(key);
      ScanResult result;
      result.host = address;
      result.port = port;
      result.known = true;
      results_.push_back(result);
      return;
    }
  }
  // Counted only after the duplicate and known checks, so repeated answers for one endpoint do not
  // use up the allowance. Targets from the address sweep are not limited here.
  if (fromMdns) {
    if (mdnsTargets_ >= kMdnsMaxTargets) return;
    ++mdnsTargets_;
  }
  queued_.insert(key);
  ProbeTarget target;
  target.host = address;
  target.port = port;
  target.fromMdns = fromMdns;
  // Growing the vector can move its elements, so no pointer or reference to a target may be held
  // across a call to queueProbe.
  targets_.push_back(std::move(target));
}

void DiscoveryScan::addMdnsAnswer(const MdnsAnswer& answer) {
  if (parseIpv4(answer.address) == 0) return;
  const auto named = names_.find(answer.address);
  if (named == names_.end()) {
    // The first name learnt for an address stays, unless it ends in "._tcp.local". Such a service
    // name gives way to the next answer, so a plain host name wins whichever arrives first.
    if (names_.size() < kMdnsMaxNames) names_.emplace(answer.address, answer.name);
  } else if (named->second.ends_with("._tcp.local")) {
    named->second = answer.name;
  }
  queueProbe(answer.address, answer.port, true);
  if (answer.port != kScanDefaultPort) queueProbe(answer.address, kScanDefaultPort, true);
}

bool DiscoveryScan::readMdns() {
  if (udp_ < 0) return false;
  bool happened = false;
  std::vector<std::uint8_t> buffer(kMdnsDatagramBytes);
  for (int n = 0; n < kMdnsDatagramsPerPass; ++n) {
    pollfd fd{udp_, POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0 || !(fd.revents & POLLIN)) break;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got = ::recvfrom(udp_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &length);
    if (got <= 0) break;
    happened = true;
    const std::string sender = ipv4Text(ntohl(from.sin_addr.s_addr));
    for (const MdnsAnswer& answer :
         parseMdnsResponse(std::span(buffer.data(), static_cast<std::size_t>(got)), sender)) {
      addMdnsAnswer(answer);
    }
  }
  return happened;
}

bool DiscoveryScan::startConnections(std::int64_t now) {
  std::int64_t active = 0;
  // Relies on the order of the ProbeStage values: connecting, connected and asked are the stages
  // that hold an open socket.
  for (const ProbeTarget& target : targets_) {
    active += target.stage >= psConnecting && target.stage <= psAsked;
  }
  bool happened = false;
  // nextQueued_ only moves forward, so a target is tried once; targets appended later by DNS
  // answers are still reached.
  while (active < kScanMaxActive && nextQueued_ < targets_.size()) {
    ProbeTarget& target = targets_[nextQueued_++];
    if (target.stage != psQueued) continue;
    happened = true;
    target.startMs = now;
    target.socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (target.socket < 0) {
      target.stage = psFinished;
      continue;
    }
    const sockaddr_in to = scanSocketAddress(parseIpv4(target.host), target.port);
    // A non-blocking connect may succeed at once; such a target skips the connecting stage and its
    // reply timer starts now.
    if (::connect(target.socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
      target.stage = psConnected;
      target.connectMs = now;
    } else if (wouldBlock(errno)) {
      target.stage = psConnecting;
    } else {
      closeTarget(target);
      continue;
    }
    ++active;
  }
  return happened;
}

bool DiscoveryScan::finishConnections(std::int64_t now) {
  std::vector<ProbeTarget*> connecting;
  for (ProbeTarget& target : targets_) {
    if (target.stage == psConnecting) connecting.push_back(&target);
  }
  bool happened = false;
  pollTargets(connecting, POLLOUT, [&](ProbeTarget& target) {
    happened = true;
    int error = 0;
    socklen_t length = sizeof error;
    // A socket becomes writable, or reports an error, when its connection attempt ends either way;
    // SO_ERROR tells success from refusal.
    if (::getsockopt(target.socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      closeTarget(target);
    } else {
      target.stage = psConnected;
      target.connectMs = now;
    }
  });
  for (ProbeTarget* target : connecting) {
    // Targets settled just above have changed stage and are passed over. At exactly 1200 ms the
    // attempt is still allowed to go on.
    if (target->stage == psConnecting && now - target->startMs > kScanConnectMs) {
      closeTarget(*target);
    }
  }
  return happened;
}

bool DiscoveryScan::readConnected(std::int64_t now) {
  std::vector<ProbeTarget*> connected;
  for (ProbeTarget& target : targets_) {
    if (target.stage == psConnected || target.stage == psAsked) connected.push_back(&target);
  }
  bool happened = false;
  char buffer[kScanReceiveBytes];
  pollTargets(connected, POLLIN, [&](ProbeTarget& target) {
    const ssize_t got = ::recv(target.socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
      happened = true;
      target.text.append(buffer, static_cast<std::size_t>(got));
      if (target.text.size() > kScanReplyBytes) target.text.resize(kScanReplyBytes);
    } else if (got == 0 || !wouldBlock(errno)) {
      target.closed = true;
    }
  });
  for (ProbeTarget* target : connected) {
    // The whole text received so far is parsed again, so a report split over several reads is
    // recognised once its last part arrives.
    const ProbeReply reply = parseProbeReply(target->text);
    const std::int64_t age = now - target->connectMs;
    // A silent device that connects at 0 ms is asked after 700 ms and given up after 1600 ms,
    // leaving about 900 ms to answer. An endpoint that connected but said nothing recognisable is
    // still recorded, with found false.
    if (target->closed || !reply.state.empty() || age > kScanReplyMs) {
      ScanResult result;
      result.host = target->host;
      result.port = target->port;
      if (const auto named = names_.find(target->host); named != names_.end()) {
        result.name = named->second;
      }
      result.firmware = reply.firmware;
      result.kind = reply.kind;
      result.state = reply.state;
      result.found = reply.found;
      results_.push_back(std::move(result));
      closeTarget(*target);
      // A recognised greeting brings the query forward instead of waiting out the delay. Moving to
      // psAsked makes sure it is sent once per connection.
      happened = true;
    } else if (target->stage == psConnected && (age > kScanAskMs || reply.found)) {
      // The status query is the only byte a scan ever sends to a device.
      static constexpr char kStatusQuery = '?';
      (void)::send(target->socket, &kStatusQuery, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      target->stage = psAsked;
    }
  }
  return happened;
}

// Works on a copy and fills in names that arrived after a result was recorded, leaving results_ in
// the order of discovery.
std::vector<ScanResult> DiscoveryScan::namedSorted() const {
  std::vector<ScanResult> results = results_;
  for (ScanResult& result : results) {
    if (!result.name.empty()) continue;
    if (const auto named = names_.find(result.host); named != names_.end()) {
      result.name = named->second;
    }
  }
  std::stable_sort(results.begin(), results.end(), compareScanResults);
  return results;
}

bool DiscoveryScan::pass(bool cancelled, const Publish& publish) {
  if (cancelled) return false;
  const std::int64_t now = env_.nowMs();
  if (now - startMs_ >= env_.deadlineMs) return false;
  // DNS answers are read first because they can grow targets_, while the later steps keep pointers
  // into it. In the lines below the call stands left of ||, so a step still runs when an earlier
  // one had something to do.
  bool happened = readMdns();
  happened = startConnections(now) || happened;
  happened = finishConnections(now) || happened;
  happened = readConnected(now) || happened;

  std::size_t finished = 0;
  for (const ProbeTarget& target : targets_) finished += target.stage == psFinished;
  const bool workRemains = finished < targets_.size();
  // Limits publishing to one update per 150 ms or so while probes remain. The sleep is skipped
  // after a busy pass, as more data may be waiting.
  if (workRemains && now - lastPublishMs_ <= kScanPublishMs) {
    if (!happened) env_.sleepMs(10);
    return true;
  }
  // Even with all targets finished, the scan stays open for 1500 ms so that slow DNS answers can
  // still add some.
  if (!workRemains && now - startMs_ >= kScanMinimumMs) return false;
  // With no targets the division would be by zero. Otherwise 127 finished of 508 gives 0.25, and
  // the share can fall when DNS answers add targets.
  const double share = targets_.empty()
                           ? 0.99
                           : static_cast<double>(finished) / static_cast<double>(targets_.size());
  if (publish) publish(namedSorted(), std::min(share, 0.99));
  lastPublishMs_ = now;
  if (!happened) env_.sleepMs(10);
  return true;
}

// Targets cut off here by the deadline or a cancel leave no result, even if they had connected.
std::vector<ScanResult> DiscoveryScan::finish() {
  for (ProbeTarget& target : targets_) {
    if (target.stage != psFinished) closeTarget(target);
  }
  if (udp_ >= 0) ::close(udp_);
  // Keeps the destructor from closing the same descriptor again.
  udp_ = -1;
  return namedSorted();
}

}  // namespace torlen
