#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "machine/discovery/discovery_steps.h"

namespace torlen {

namespace {

// The scan lock guards everything here but the thread object, which only the UI thread touches.
struct DiscoveryShared {
  std::mutex lock;
  std::condition_variable wake;
  ScanSnapshot snapshot;
  bool startRequest = false, cancel = false, stop = false;
  std::vector<ScanEndpoint> known;
  std::int64_t extraPort = 0;
  std::optional<ScanEnv> env;
  std::thread thread;

  ~DiscoveryShared() { stopThread(); }

  void stopThread() {
    if (!thread.joinable()) return;
    {
      std::lock_guard hold(lock);
      stop = cancel = true;
    }
    wake.notify_all();
    thread.join();
    std::lock_guard hold(lock);
    stop = false;
    if (startRequest) {
      // A scan asked for but never run ends as a cancelled one.
      startRequest = false;
      snapshot.scanning = false;
      snapshot.done = true;
      snapshot.progress = 1;
    }
  }
};

DiscoveryShared& discoveryShared() {
  static DiscoveryShared shared;
  return shared;
}

void runOneScan(DiscoveryShared& shared) {
  std::vector<ScanEndpoint> known;
  std::int64_t extraPort = 0;
  ScanEnv env;
  {
    std::lock_guard hold(shared.lock);
    known = shared.known;
    extraPort = shared.extraPort;
    env = shared.env ? *shared.env : systemScanEnv();
  }
  DiscoveryScan scan(std::move(env), std::move(known), extraPort);
  const std::vector<std::string> networks = scan.begin();
  {
    std::lock_guard hold(shared.lock);
    shared.snapshot.networks = networks;
    if (networks.empty()) shared.snapshot.message = kNoNetworkMessage;
  }
  const DiscoveryScan::Publish publish = [&](const std::vector<ScanResult>& results,
                                             double progress) {
    std::lock_guard hold(shared.lock);
    shared.snapshot.results = results;
    shared.snapshot.progress = progress;
  };
  while (true) {
    bool cancelled = false;
    {
      std::lock_guard hold(shared.lock);
      cancelled = shared.cancel;
    }
    if (!scan.pass(cancelled, publish)) break;
  }
  std::vector<ScanResult> results = scan.finish();
  std::lock_guard hold(shared.lock);
  shared.snapshot.results = std::move(results);
  shared.snapshot.scanning = false;
  shared.snapshot.done = true;
  shared.snapshot.progress = 1;
}

void discoveryLoop(DiscoveryShared& shared) {
  while (true) {
    {
      std::unique_lock hold(shared.lock);
      shared.wake.wait_for(hold, std::chrono::milliseconds(40),
                           [&] { return shared.startRequest || shared.stop; });
      if (shared.stop) return;
      if (!shared.startRequest) continue;
      shared.startRequest = false;
    }
    runOneScan(shared);
  }
}

}  // namespace

void startScan(const std::vector<ScanEndpoint>& known, std::int64_t extraPort) {
  DiscoveryShared& shared = discoveryShared();
  {
    std::lock_guard hold(shared.lock);
    if (shared.snapshot.scanning) return;
    shared.known = known;
    shared.cancel = false;
    shared.startRequest = true;
    shared.extraPort = extraPort >= 1 && extraPort <= 65535 ? extraPort : 0;
    shared.snapshot = ScanSnapshot{};
    shared.snapshot.scanning = true;
  }
  if (!shared.thread.joinable()) shared.thread = std::thread(discoveryLoop, std::ref(shared));
  shared.wake.notify_all();
}

ScanSnapshot scanSnapshot() {
  DiscoveryShared& shared = discoveryShared();
  std::lock_guard hold(shared.lock);
  return shared.snapshot;
}

void cancelScan() {
  DiscoveryShared& shared = discoveryShared();
  std::lock_guard hold(shared.lock);
  if (shared.snapshot.scanning) shared.cancel = true;
}

void clearScan() {
  DiscoveryShared& shared = discoveryShared();
  std::lock_guard hold(shared.lock);
  if (!shared.snapshot.scanning) shared.snapshot = ScanSnapshot{};
}

void stopDiscovery() { discoveryShared().stopThread(); }

void setDiscoveryEnv(ScanEnv env) {
  DiscoveryShared& shared = discoveryShared();
  std::lock_guard hold(shared.lock);
  shared.env = std::move(env);
}

}  // namespace torlen
