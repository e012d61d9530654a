// Oracle: a whole scan in a network namespace of its own, whose loopback carries 10.77.0.1/24,
// against tests/support/fake_controllers.py on five addresses of it and
// tests/support/mdns_responder.py (dnslib) in the multicast group.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "machine/discovery/discovery_rig.h"

namespace torlen {
namespace {

using namespace std::chrono_literals;

constexpr const char* kNamespaceDir = "TORLEN_DISCOVERY_NAMESPACE";

// Inside the namespace: the real thread, clock and interface list.
void sweepInsideNamespace(const std::filesystem::path& dir) {
  const std::vector<std::string> devices = {"grbl@10.77.0.10:23", "fluidnc@10.77.0.20:23",
                                            "silent@10.77.0.30:23", "status@10.77.0.40:23",
                                            "telnet@10.77.0.50:23"};
  std::vector<std::string> words = {
      test::kSystemPython, test::discoveryScript("fake_controllers.py"), "--record", dir.string()};
  words.insert(words.end(), devices.begin(), devices.end());
  test::DiscoveryPeer fakes(words);
  test::DiscoveryPeer responder(
      {test::kSystemPython, test::discoveryScript("mdns_responder.py"), "--iface", "10.77.0.1",
       "--port", "5353", "--record", (dir / "questions").string(), "--answers",
       R"([{"type": "SRV", "owner": "Shop._telnet._tcp.local", "target": "shop.local", "port": 23},
           {"type": "A", "name": "shop.local", "address": "10.77.0.10"},
           {"type": "A", "name": "fluidnc.local", "address": "10.77.0.20"}])"});
  ASSERT_EQ(fakes.ports.size(), devices.size());

  const auto started = std::chrono::steady_clock::now();
  startScan({}, 0);
  ScanSnapshot s;
  // The sweep's time is the machine's as much as the program's: the limit only catches a sweep
  // that never ends or goes through the addresses one after another.
  while (std::chrono::steady_clock::now() - started < 120s) {
    s = scanSnapshot();
    if (s.done) break;
    std::this_thread::sleep_for(10ms);
  }
  const auto took = std::chrono::steady_clock::now() - started;
  stopDiscovery();
  ASSERT_TRUE(s.done);
  std::printf(
      "sweep of 10.77.0.0/24 took %lld ms\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_EQ(s.networks, (std::vector<std::string>{"10.77.0.0/24"}));
  EXPECT_TRUE(s.message.empty());

  const struct {
    const char* host;
    const char* firmware;
    FirmwareKind kind;
    const char* state;
    const char* name;
    bool found;
  } expected[] = {
      {"10.77.0.10", "Grbl 1.1h", fwGrbl, "Idle", "shop.local", true},
      {"10.77.0.20", "FluidNC v3.7.8", fwGrbl, "Alarm", "fluidnc.local", true},
      {"10.77.0.40", "Grbl", fwUnknown, "Idle", "", true},
      {"10.77.0.30", "", fwUnknown, "", "", false},
      {"10.77.0.50", "", fwUnknown, "", "", false},
  };
  ASSERT_EQ(s.results.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const ScanResult& r = s.results[i];
    EXPECT_EQ(r.host, expected[i].host);
    EXPECT_EQ(r.port, 23);
    EXPECT_EQ(r.firmware, expected[i].firmware) << r.host;
    EXPECT_EQ(r.kind, expected[i].kind) << r.host;
    EXPECT_EQ(r.state, expected[i].state) << r.host;
    EXPECT_EQ(r.name, expected[i].name) << r.host;
    EXPECT_EQ(r.found, expected[i].found) << r.host;
  }
  // Every byte each device received is the status query, or there was none.
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const std::string bytes = test::readDiscoveryRecord(dir / (std::to_string(i) + ".bytes"));
    EXPECT_EQ(bytes, "?") << devices[i];
  }
  EXPECT_EQ(test::readDiscoveryRecord(dir / "questions"),
            "_telnet._tcp.local. PTR 32769\n"
            "_http._tcp.local. PTR 32769\n"
            "fluidnc.local. A 32769\n"
            "grblhal.local. A 32769\n");
}

TEST(DiscoveryNetwork, AFullSweepFindsEachDeviceAndSendsOnlyStatusQueries) {
  if (const char* dir = std::getenv(kNamespaceDir)) {
    sweepInsideNamespace(dir);
    return;
  }
  // The same test again, in a network namespace: as root "unshare -n", else as a mapped root.
  const char* unshare = nullptr;
  for (const char* form : {"unshare -n", "unshare -rn"}) {
    if (test::runCommand(std::string(form) + " ip link set lo up 2>/dev/null").exitCode == 0) {
      unshare = form;
      break;
    }
  }
  if (!unshare) GTEST_SKIP() << "no network namespace can be made here (unshare -n, unshare -rn)";
  test::TempDir dir;
  const std::string filter = "--gtest_filter=DiscoveryNetwork.*";
  const std::string setup =
      "ip addr add 10.77.0.1/24 dev lo && ip link set lo up && ip link set lo multicast on && "
      "ip route add 224.0.0.0/4 dev lo && exec " +
      test::shellQuote(std::filesystem::read_symlink("/proc/self/exe").string()) + " " + filter;
  const test::CommandResult run =
      test::runCommand(std::string(kNamespaceDir) + "=" + test::shellQuote(dir.path().string()) +
                       " " + unshare + " sh -c " + test::shellQuote(setup) + " 2>&1");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  if (const std::size_t at = run.output.find("sweep of"); at != std::string::npos) {
    std::printf("%s\n", run.output.substr(at, run.output.find('\n', at) - at).c_str());
  }
}

}  // namespace
}  // namespace torlen
