// Oracle: tests/support/fake_controllers.py (Grbl, FluidNC, grblHAL, silent, status-only and
// telnet devices that record every byte they receive) and tests/support/mdns_responder.py
// (dnslib), on loopback; the scan's clock is the test's.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

#include "machine/discovery/discovery_rig.h"
#include "support/loopback.h"

namespace torlen {
namespace {

using test::DiscoveryPeer;
using test::FakeScanClock;
using test::findProbeTarget;
using test::findScanResult;
using test::runScanUntil;

// Runs the fake-controller script as a child process and reads back what it recorded. A device's
// position in the constructor's list is its index everywhere: in peer.ports and in the names of
// the record files.
struct FakeDevices {
  // Each device is written as kind@address:port. The tests pass port 0, so the real port must be
  // read from peer.ports once the peer is up.
  explicit FakeDevices(std::vector<std::string> devices)
      : peer([&] {
          // The command line is the interpreter, the script, the record directory, then one word
          // per device, so the device order survives into the script.
          std::vector<std::string> words = {test::kSystemPython,
                                            test::discoveryScript("fake_controllers.py"),
                                            "--record", dir.path().string()};
          words.insert(words.end(), devices.begin(), devices.end());
          return words;
        }()) {}
  // Reads the file again on each call, so a test can poll it while the other process is still
  // writing. It is the empty string for a device that was sent nothing.
  std::string received(int index) const {
    return test::readDiscoveryRecord(dir / (std::to_string(index) + ".bytes"));
  }
  // The same kind of record for the addresses that connections were made to, used to show which
  // hosts were dialled.
  std::string peers(int index) const {
    return test::readDiscoveryRecord(dir / (std::to_string(index) + ".peers"));
  }
  // Must stay declared before peer: members are initialised in declaration order, and the lambda
  // that builds peer's command line already uses dir. Destruction runs the other way, so the
  // directory outlives the peer.
  test::TempDir dir;
  DiscoveryPeer peer;
};

// Walks six devices through the scan's waiting times by setting the clock by hand: answers at 0
// ms, the question to quiet devices at 701 ms, and the listing of those that gave no usable reply
// at 1601 ms.
TEST(DiscoveryScan, DevicesAreListedByWhatTheySay) {
  FakeDevices fakes({"grbl@127.0.0.2:0", "fluidnc@127.0.0.3:0", "hal@127.0.0.4:0",
                     "status@127.0.0.5:0", "telnet@127.0.0.6:0", "silent@127.0.0.7:0"});
  ASSERT_EQ(fakes.peer.ports.size(), 6u);
  FakeScanClock clock;
  DiscoveryScan scan(clock.env(), {}, 0);
  scan.begin();
  // Device i listens on 127.0.0.(2 + i), so the host and the port index below are both derived
  // from i.
  for (int i = 0; i < 6; ++i)
    scan.queueProbe("127.0.0." + std::to_string(2 + i), fakes.peer.ports[i]);

  // At time 0: every device that greets is asked in the pass that reads its greeting, answers
  // and is listed, without any waiting.
  ASSERT_TRUE(runScanUntil(scan, [&] { return scan.results().size() == 3; }));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fakes.received(i), "?") << i;
  // The others are asked after 700 ms; the status-only device answers, the telnet server and
  // the silent one are listed after 1600 ms.
  std::vector<const ProbeTarget*> quiet;
  // The pointers are read again after later passes to watch the stage change, so no probe is
  // queued in between.
  for (int i = 3; i < 6; ++i) {
    quiet.push_back(findProbeTarget(scan, "127.0.0." + std::to_string(2 + i), fakes.peer.ports[i]));
    ASSERT_TRUE(quiet.back());
    EXPECT_EQ(quiet.back()->stage, psConnected) << i;
    EXPECT_EQ(fakes.received(i), "") << i;
  }
  // The wait is exclusive: at exactly 700 ms nothing is asked yet, and 701 ms is the first moment
  // that counts.
  clock.now = 700;
  scan.pass(false, {});
  for (const ProbeTarget* t : quiet) EXPECT_EQ(t->stage, psConnected) << t->host;
  clock.now = 701;
  scan.pass(false, {});
  for (const ProbeTarget* t : quiet) EXPECT_NE(t->stage, psConnected) << t->host;
  // The fourth result is the status-only device. The telnet server and the silent device are still
  // waiting for their own time limit.
  ASSERT_TRUE(runScanUntil(scan, [&] { return scan.results().size() == 4; }));
  // The fake runs in another process, so the query takes real time to show up in its record even
  // though the scan's clock stands still.
  ASSERT_TRUE(runScanUntil(scan, [&] { return fakes.received(5) == "?"; }));
  // Another exclusive limit: 1600 ms still leaves four results, and 1601 ms adds the two devices
  // that did not identify themselves.
  clock.now = 1600;
  scan.pass(false, {});
  EXPECT_EQ(scan.results().size(), 4u);
  clock.now = 1601;
  scan.pass(false, {});
  EXPECT_EQ(scan.results().size(), 6u);

  // The rows below are in the order finish() returns, with found devices ahead of the others and
  // then by address. Here that equals the device index, which is why results[i] can be compared
  // with peer.ports[i].
  const std::vector<ScanResult> results = scan.finish();
  // Firmware text and kind are separate: FluidNC keeps its own name but has kind fwGrbl, and a
  // bare status report counts as found with the name "Grbl" while its kind stays fwUnknown.
  const struct {
    const char* host;
    const char* firmware;
    FirmwareKind kind;
    const char* state;
    bool found;
  } expected[] = {
      {"127.0.0.2", "Grbl 1.1h", fwGrbl, "Idle", true},
      {"127.0.0.3", "FluidNC v3.7.8", fwGrbl, "Alarm", true},
      {"127.0.0.4", "grblHAL 1.1f", fwGrblHal, "Hold", true},
      {"127.0.0.5", "Grbl", fwUnknown, "Idle", true},
      {"127.0.0.6", "", fwUnknown, "", false},
      {"127.0.0.7", "", fwUnknown, "", false},
  };
  ASSERT_EQ(results.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(results[i].host, expected[i].host);
    EXPECT_EQ(results[i].port, fakes.peer.ports[i]);
    EXPECT_EQ(results[i].firmware, expected[i].firmware) << expected[i].host;
    EXPECT_EQ(results[i].kind, expected[i].kind) << expected[i].host;
    EXPECT_EQ(results[i].state, expected[i].state) << expected[i].host;
    EXPECT_EQ(results[i].found, expected[i].found) << expected[i].host;
    // The scan was built with an empty list of known endpoints.
    EXPECT_FALSE(results[i].known);
  }
  // A prompt that invites a reply gets none: the status query is all any device received.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(fakes.received(i), "?") << i;
}

TEST(DiscoveryScan, KnownEndpointsAreListedWithoutAConnection) {
  FakeDevices fakes({"grbl@0.0.0.0:0"});
  const std::int64_t port = fakes.peer.ports.at(0);
  FakeScanClock clock;
  DiscoveryScan scan(clock.env(), {{" 127.0.0.5", port}, {"127.0.0.9", port}}, 0);
  scan.begin();
  for (const char* host : {"127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.9"}) {
    scan.queueProbe(host, port);
  }
  scan.queueProbe("127.0.0.4", port);  // queued once
  // Five calls leave two targets: .5 and .9 are known and are not queued, and the second .4 is a
  // duplicate.
  EXPECT_EQ(scan.targets().size(), 2u);
  // Known endpoints count as results as well, so four means the two known ones plus the two that
  // were probed.
  ASSERT_TRUE(runScanUntil(scan, [&] { return scan.results().size() == 4; }));
  const std::vector<ScanResult> results = scan.finish();
  std::vector<std::string> order;
  for (const ScanResult& r : results) {
    order.push_back(r.host + (r.known ? " known" : "") + (r.found ? " found" : ""));
  }
  // Found and known entries rank alike, so the two sorts are interleaved by address.
  EXPECT_EQ(order, (std::vector<std::string>{"127.0.0.4 found", "127.0.0.5 known",
                                             "127.0.0.6 found", "127.0.0.9 known"}));
  const ScanResult* known = findScanResult(results, "127.0.0.5", port);
  ASSERT_TRUE(known);
  // A known endpoint carries no firmware or state because nobody asked it, and it is not marked
  // found.
  EXPECT_TRUE(known->firmware.empty() && known->state.empty() && !known->found);
  // The fake saw connections to .4 and .6 only.
  EXPECT_EQ(fakes.peers(0).find("127.0.0.5"), std::string::npos) << fakes.peers(0);
  EXPECT_EQ(fakes.peers(0).find("127.0.0.9"), std::string::npos) << fakes.peers(0);
  EXPECT_NE(fakes.peers(0).find("127.0.0.4"), std::string::npos) << fakes.peers(0);
}

// A listener whose kernel accepts every connection without the test taking them.
struct BacklogListener {
  // Owned by this object and closed in the destructor. Instances are used in place, since a copy
  // would close the same descriptor twice.
  int fd = -1;
  std::int64_t port = 0;
  BacklogListener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // sin_port stays zero, so bind picks a free port, which getsockname reports further down.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Listening on every local address lets one listener stand in for many 127.0.0.x hosts.
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // EXPECT rather than ASSERT, because the fatal macros return from the function and cannot be
    // used in a constructor.
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The backlog has to hold all connections a test makes, since nothing accepts them. A short
    // one would leave later handshakes hanging.
    EXPECT_EQ(::listen(fd, 4096), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~BacklogListener() { ::close(fd); }
};

// Counts targets that hold an open probe. The range test depends on the enum order: the stages
// from psConnecting to psAsked must stay contiguous, with psQueued and psFinished outside them.
std::int64_t activeTargets(const DiscoveryScan& scan) {
  std::int64_t active = 0;
  for (const ProbeTarget& t : scan.targets())
    active += t.stage >= psConnecting && t.stage <= psAsked;
  return active;
}

// Queues more silent targets than may be open together, then checks that the limit is reached but
// not passed and that published progress only rises.
TEST(DiscoveryScan, AtMost128ProbesAreOpenAndProgressStaysBelowOneUntilDone) {
  BacklogListener a, b, c, d;
  FakeScanClock clock;
  DiscoveryScan scan(clock.env(), {}, 0);
  scan.begin();
  // 39 hosts times 4 ports gives 156 targets, 28 more than the limit.
  for (int host = 2; host <= 40; ++host) {
    for (const BacklogListener* l : {&a, &b, &c, &d}) {
      scan.queueProbe("127.0.0." + std::to_string(host), l->port);
    }
  }
  ASSERT_EQ(scan.targets().size(), 156u);
  std::vector<double> progress;
  const DiscoveryScan::Publish publish = [&](const std::vector<ScanResult>&, double share) {
    progress.push_back(share);
  };
  std::int64_t most = 0;
  // The clock stays at 0, so no probe can time out while the first 128 connections complete.
  ASSERT_TRUE(runScanUntil(scan, [&] {
    most = std::max(most, activeTargets(scan));
    std::int64_t connected = 0;
    for (const ProbeTarget& t : scan.targets()) connected += t.stage == psConnected;
    return connected == 128;
  }));
  EXPECT_EQ(scan.targets()[127].stage, psConnected);
  EXPECT_EQ(scan.targets()[128].stage, psQueued);  // queue order
  // The silent listeners are asked, then listed, and the rest start.
  for (clock.now = 10; clock.now <= 3400; clock.now += 10) {
    scan.pass(false, publish);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    most = std::max(most, activeTargets(scan));
    if (scan.results().size() == 156) break;
  }
  // Equality shows that the scan fills its slots as well as respecting the limit.
  EXPECT_EQ(most, kScanMaxActive);
  EXPECT_EQ(scan.results().size(), 156u);
  ASSERT_FALSE(progress.empty());
  for (double share : progress) EXPECT_LE(share, 0.99);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_GT(progress.back(), 0.8);
  // Nothing left: the scan goes to finishing.
  EXPECT_FALSE(scan.pass(false, publish));
}

TEST(DiscoveryScan, ConnectionsThatHangAreDroppedAfter1200Ms) {
  // A backlog of one, already taken: the kernel drops later handshakes, so they hang.
  test::Listener full(0);
  const int first = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(full.port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(first, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  // Non-blocking, so that connect returns although its handshake may hang.
  const int second = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ::connect(second, reinterpret_cast<sockaddr*>(&to), sizeof to);

  FakeScanClock clock;
  DiscoveryScan scan(clock.env(), {}, 0);
  scan.begin();
  scan.queueProbe("127.0.0.1", full.port);
  scan.queueProbe("127.0.0.1", 1);  // refused at once
  // Repeated passes at time 0 give the refused connection a chance to be noticed without using up
  // the other one's time limit.
  for (int i = 0; i < 20; ++i) scan.pass(false, {});
  const ProbeTarget* hanging = findProbeTarget(scan, "127.0.0.1", full.port);
  ASSERT_TRUE(hanging);
  // Whether a handshake hangs depends on the kernel, so the test is skipped if it did not. The
  // sockets are closed first because GTEST_SKIP returns at once.
  if (hanging->stage != psConnecting) {
    ::close(first);
    ::close(second);
    GTEST_SKIP() << "this kernel completed a handshake past a full backlog";
  }
  EXPECT_EQ(findProbeTarget(scan, "127.0.0.1", 1)->stage, psFinished);
  // 1200 ms is still allowed and 1201 ms is not, the same exclusive limit as for the other waits.
  clock.now = 1200;
  scan.pass(false, {});
  EXPECT_EQ(hanging->stage, psConnecting);
  clock.now = 1201;
  scan.pass(false, {});
  EXPECT_EQ(hanging->stage, psFinished);
  EXPECT_TRUE(scan.results().empty());  // neither gives a result
  ::close(first);
  ::close(second);
}

// Each host of a network is queued on port 23 and then on the extra port before the next host: 254
// hosts times 2 ports is 508. An extra port that equals 23, is 0 or exceeds 65535 adds nothing,
// which leaves 254.
TEST(DiscoveryScan, NetworksAreSweptOnPort23AndTheExtraPort) {
  const struct {
    std::int64_t extraPort;
    std::vector<std::string> firstKeys;
    std::size_t count;
  } cases[] = {
      {8080, {"192.0.2.1:23", "192.0.2.1:8080", "192.0.2.2:23", "192.0.2.2:8080"}, 508},
      {23, {"192.0.2.1:23", "192.0.2.2:23", "192.0.2.3:23", "192.0.2.4:23"}, 254},
      {0, {"192.0.2.1:23", "192.0.2.2:23", "192.0.2.3:23", "192.0.2.4:23"}, 254},
      {70000, {"192.0.2.1:23", "192.0.2.2:23", "192.0.2.3:23", "192.0.2.4:23"}, 254},
  };
  for (const auto& c : cases) {
    FakeScanClock clock;
    // Documentation addresses: the test only looks at the queue and runs no pass.
    DiscoveryScan scan(clock.env({0xC0000205, 0xC00002FE}), {}, c.extraPort);
    EXPECT_EQ(scan.begin(), (std::vector<std::string>{"192.0.2.0/24"}));
    ASSERT_EQ(scan.targets().size(), c.count) << c.extraPort;
    for (std::size_t i = 0; i < c.firstKeys.size(); ++i) {
      const ProbeTarget& t = scan.targets()[i];
      EXPECT_EQ(t.host + ":" + std::to_string(t.port), c.firstKeys[i]) << c.extraPort;
      EXPECT_EQ(t.stage, psQueued);
    }
    // The machine's own address .254 is still in the queue, so the sweep does not leave local
    // addresses out.
    EXPECT_EQ(scan.targets().back().host, "192.0.2.254");
  }
}

TEST(DiscoveryScan, WithoutANetworkTheScanEndsAfterOneAndAHalfSeconds) {
  FakeScanClock clock;
  DiscoveryScan scan(clock.env({0x7F000001}, 0), {}, 0);
  EXPECT_TRUE(scan.begin().empty());
  std::vector<double> progress;
  const DiscoveryScan::Publish publish = [&](const std::vector<ScanResult>& results, double share) {
    EXPECT_TRUE(results.empty());
    progress.push_back(share);
  };
  // Passes at 0 to 1400 ms must continue. The loop leaves the clock at 1500, where the next pass
  // ends the scan, so this limit is inclusive.
  for (clock.now = 0; clock.now < 1500; clock.now += 100) {
    ASSERT_TRUE(scan.pass(false, publish)) << clock.now;
  }
  EXPECT_FALSE(scan.pass(false, publish));
  ASSERT_FALSE(progress.empty());
  // With no targets to measure, progress sits at its cap from the first pass.
  for (double share : progress) EXPECT_EQ(share, 0.99);
  EXPECT_TRUE(scan.finish().empty());
}

TEST(DiscoveryScan, CancelAndTheDeadlineEndAScanWithWorkLeft) {
  BacklogListener listener;
  FakeScanClock clock;
  DiscoveryScan scan(clock.env(), {}, 0);
  scan.begin();
  for (int host = 2; host <= 10; ++host) {
    scan.queueProbe("127.0.0." + std::to_string(host), listener.port);
  }
  // Cancelling applies to the pass it is given to: the later pass without the flag goes on with
  // the same scan.
  EXPECT_FALSE(scan.pass(true, {}));
  clock.now = 1000;
  EXPECT_TRUE(scan.pass(false, {}));
  // Past the deadline the scan ends however much work is left.
  clock.now = kScanDeadlineMs;
  EXPECT_FALSE(scan.pass(false, {}));
  EXPECT_TRUE(scan.results().empty());
  // finish() has to release the probes that were cut off. The targets stay readable afterwards,
  // each finished and with its socket reset to -1.
  scan.finish();
  for (const ProbeTarget& t : scan.targets()) {
    EXPECT_EQ(t.stage, psFinished);
    EXPECT_EQ(t.socket, -1);
  }
}

// The multicast DNS counterpart of FakeDevices: it runs the responder script and reads back the
// questions it was sent.
struct MdnsPeer {
  explicit MdnsPeer(std::vector<std::string> options)
      : peer([&] {
          std::vector<std::string> words = {test::kSystemPython,
                                            test::discoveryScript("mdns_responder.py"), "--record",
                                            (dir / "questions").string()};
          words.insert(words.end(), options.begin(), options.end());
          return words;
        }()) {}
  // One line for each question, holding name, type and class, so counting newlines counts the
  // queries that arrived.
  std::string questions() const { return test::readDiscoveryRecord(dir / "questions"); }
  // Declared before peer for the same reason as in FakeDevices: the command line is built from it.
  test::TempDir dir;
  DiscoveryPeer peer;
};

TEST(DiscoveryScan, MulticastDnsAnswersAddProbesAndNames) {
  // Shop.local has no address record, so its probes go to the sender, 127.0.0.1. Web.local has one
  // and is probed there. The TXT record must add nothing, and the last record is a bare host name.
  MdnsPeer responder(
      {"--answers",
       R"([{"type": "SRV", "owner": "Shop._telnet._tcp.local", "target": "Shop.local", "port": 2323},
           {"type": "SRV", "owner": "Web._http._tcp.local", "target": "web.local", "port": 80},
           {"type": "A", "name": "web.local", "address": "127.0.0.20"},
           {"type": "TXT", "name": "Web._http._tcp.local", "text": "path=/"},
           {"type": "A", "name": "FluidNC.local", "address": "127.0.0.30"}])"});
  FakeScanClock clock;
  ScanEnv env = clock.env();
  // Sends the queries to the responder on loopback instead of the network.
  env.mdnsPort = responder.peer.ports.at(0);
  DiscoveryScan scan(env, {}, 0);
  scan.begin();
  // Four queries, four identical answers: each target is queued once.
  ASSERT_TRUE(runScanUntil(scan, [&] {
    const std::string questions = responder.questions();
    return scan.targets().size() == 4 && std::count(questions.begin(), questions.end(), '\n') == 4;
  }));
  // 32769 is 0x8001: class IN with the top bit set, which in multicast DNS asks for a unicast
  // reply.
  EXPECT_EQ(responder.questions(),
            "_telnet._tcp.local. PTR 32769\n"
            "_http._tcp.local. PTR 32769\n"
            "fluidnc.local. A 32769\n"
            "grblhal.local. A 32769\n");
  std::vector<std::string> keys;
  for (const ProbeTarget& t : scan.targets()) keys.push_back(t.host + ":" + std::to_string(t.port));
  // The telnet service on its port and on 23; the HTTP service on 23 only.
  EXPECT_EQ(keys, (std::vector<std::string>{"127.0.0.1:2323", "127.0.0.1:23", "127.0.0.20:23",
                                            "127.0.0.30:23"}));
  // Names are keyed by address and stored in lower case, so "Shop.local" comes back as
  // "shop.local".
  EXPECT_EQ(scan.names().at("127.0.0.1"), "shop.local");
  EXPECT_EQ(scan.names().at("127.0.0.20"), "web.local");
  EXPECT_EQ(scan.names().at("127.0.0.30"), "fluidnc.local");
  scan.finish();
}

// Names and targets have separate caps, and a responder that sends far more than either must not
// push the scan beyond them.
TEST(DiscoveryScan, AFloodOfAnswersIsCapped) {
  MdnsPeer responder({"--flood", "10000"});
  FakeScanClock clock;
  ScanEnv env = clock.env();
  env.mdnsPort = responder.peer.ports.at(0);
  DiscoveryScan scan(env, {}, 0);
  scan.begin();
  // Four queries, each answered with 10,000 services: 40,000 answers in 1,000 datagrams.
  ASSERT_TRUE(runScanUntil(scan, [&] {
    return scan.names().size() == kMdnsMaxNames && scan.targets().size() == kMdnsMaxTargets;
  }));
  // The rest of the flood changes nothing.
  const auto later = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < later) {
    ASSERT_TRUE(scan.pass(false, {}));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(scan.targets().size(), kMdnsMaxTargets);
  EXPECT_EQ(scan.names().size(), kMdnsMaxNames);
  // The queue still holds work, so the test moves the clock to the deadline to end the scan.
  clock.now = kScanDeadlineMs;
  EXPECT_FALSE(scan.pass(false, {}));
  scan.finish();
}

}  // namespace
}  // namespace torlen
