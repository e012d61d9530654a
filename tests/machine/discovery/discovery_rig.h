#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "machine/discovery/discovery_steps.h"
#include "support/test_support.h"

extern char** environ;

namespace torlen::test {

inline std::string discoveryScript(const std::string& name) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");  // set by CTest
  return std::string(source ? source : ".") + "/tests/support/" + name;
}

// A Python helper in a process of its own: it prints "ready" and its ports, and ends when its
// standard input closes.
class DiscoveryPeer {
 public:
  explicit DiscoveryPeer(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int out[2], in[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(in), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    EXPECT_EQ(::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    input_ = in[1];
    std::string text;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') text += c;
    ::close(out[0]);
    std::istringstream words2(text);
    std::string ready;
    words2 >> ready;
    EXPECT_EQ(ready, "ready") << text;
    for (std::int64_t port; words2 >> port;) ports.push_back(port);
  }
  DiscoveryPeer(const DiscoveryPeer&) = delete;
  DiscoveryPeer& operator=(const DiscoveryPeer&) = delete;
  ~DiscoveryPeer() {
    if (input_ >= 0) ::close(input_);
    if (pid_ <= 0) return;
    // It ends when its input closes; a peer stuck past that is killed.
    for (int i = 0; i < 500; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  std::vector<std::int64_t> ports;

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

inline std::string readDiscoveryRecord(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A clock that moves only when the test moves it, and sleeps that cost nothing.
struct FakeScanClock {
  std::int64_t now = 0;
  ScanEnv env(std::vector<std::uint32_t> addresses = {}, std::uint32_t primary = 0) {
    ScanEnv e;
    e.nowMs = [this] { return now; };
    e.sleepMs = [](std::int64_t) {};
    e.localAddresses = [addresses] { return addresses; };
    e.primaryAddress = [primary] { return primary; };
    // No responder unless a test gives one: queries go to a loopback port nobody reads.
    e.mdnsHost = "127.0.0.1";
    e.mdnsPort = 9;
    return e;
  }
};

// Runs passes at the frozen time until `done` holds, with short real sleeps between them for the
// peers to answer; fails after a generous real time.
inline bool runScanUntil(DiscoveryScan& scan, const std::function<bool()>& done,
                         const DiscoveryScan::Publish& publish = {}) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!scan.pass(false, publish)) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline const ProbeTarget* findProbeTarget(const DiscoveryScan& scan, const std::string& host,
                                          std::int64_t port) {
  for (const ProbeTarget& target : scan.targets()) {
    if (target.host == host && target.port == port) return &target;
  }
  return nullptr;
}

inline const ScanResult* findScanResult(const std::vector<ScanResult>& results,
                                        const std::string& host, std::int64_t port) {
  for (const ScanResult& result : results) {
    if (result.host == host && result.port == port) return &result;
  }
  return nullptr;
}

}  // namespace torlen::test
