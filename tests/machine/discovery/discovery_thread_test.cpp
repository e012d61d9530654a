// The shared scan state and the discovery thread, on an injected network-less environment.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "machine/discovery/discovery_rig.h"

namespace torlen {
namespace {

using namespace std::chrono_literals;

// A real clock, no network and queries to a loopback port nobody reads.
ScanEnv quietScanEnv() {
  ScanEnv env = systemScanEnv();
  env.localAddresses = [] { return std::vector<std::uint32_t>{}; };
  env.primaryAddress = [] { return std::uint32_t{0}; };
  env.mdnsHost = "127.0.0.1";
  env.mdnsPort = 9;
  return env;
}

bool waitForScan(const std::function<bool(const ScanSnapshot&)>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done(scanSnapshot())) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

class DiscoveryThread : public testing::Test {
 protected:
  void SetUp() override {
    stopDiscovery();
    setDiscoveryEnv(quietScanEnv());
    clearScan();
  }
  void TearDown() override {
    stopDiscovery();
    clearScan();
  }
};

TEST_F(DiscoveryThread, ANetworkLessScanEndsWithTheMessage) {
  const auto started = std::chrono::steady_clock::now();
  startScan({}, 8080);
  const ScanSnapshot running = scanSnapshot();
  EXPECT_TRUE(running.scanning);
  EXPECT_FALSE(running.done);
  EXPECT_LE(running.progress, 0.99);  // 0, or already the first publication
  ASSERT_TRUE(waitForScan([](const ScanSnapshot& s) { return s.done; }));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1500ms);
  const ScanSnapshot done = scanSnapshot();
  EXPECT_FALSE(done.scanning);
  EXPECT_EQ(done.progress, 1);
  EXPECT_TRUE(done.networks.empty());
  EXPECT_TRUE(done.results.empty());
  EXPECT_EQ(done.message, kNoNetworkMessage);
  clearScan();
  const ScanSnapshot cleared = scanSnapshot();
  EXPECT_FALSE(cleared.done || cleared.scanning);
  EXPECT_TRUE(cleared.message.empty());
}

TEST_F(DiscoveryThread, ClearDuringAScanChangesNothingAndCancelEndsIt) {
  startScan({}, 0);
  ASSERT_TRUE(waitForScan([](const ScanSnapshot& s) { return !s.message.empty(); }));
  clearScan();
  startScan({{"10.0.0.1", 23}}, 0);  // a scan runs: nothing changes
  ScanSnapshot s = scanSnapshot();
  EXPECT_TRUE(s.scanning);
  EXPECT_EQ(s.message, kNoNetworkMessage);
  cancelScan();
  ASSERT_TRUE(waitForScan([](const ScanSnapshot& snap) { return snap.done; }));
  s = scanSnapshot();
  EXPECT_FALSE(s.scanning);
  EXPECT_EQ(s.progress, 1);
  // A new scan starts from an empty state; the scan is held before it looks for addresses, so
  // its own "no network" message cannot come first.
  stopDiscovery();
  static std::atomic<bool> held;
  held = true;
  ScanEnv gated = quietScanEnv();
  gated.localAddresses = [] {
    while (held) std::this_thread::sleep_for(1ms);
    return std::vector<std::uint32_t>{};
  };
  setDiscoveryEnv(gated);
  startScan({}, 0);
  EXPECT_TRUE(scanSnapshot().message.empty());
  EXPECT_TRUE(scanSnapshot().scanning);
  held = false;
}

TEST_F(DiscoveryThread, StoppingJoinsTheThreadMidScan) {
  startScan({}, 0);
  ASSERT_TRUE(waitForScan([](const ScanSnapshot& s) { return !s.message.empty(); }));
  stopDiscovery();  // a pass never blocks, so this returns at once
  const ScanSnapshot s = scanSnapshot();
  EXPECT_TRUE(s.done);
  EXPECT_FALSE(s.scanning);
  // A later scan starts the thread again.
  startScan({}, 0);
  ASSERT_TRUE(waitForScan([](const ScanSnapshot& snap) { return !snap.message.empty(); }));
}

}  // namespace
}  // namespace torlen
