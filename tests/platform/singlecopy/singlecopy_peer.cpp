// A program that starts as Torlen does as far as the single running copy goes: it hands its
// file arguments to the running copy or claims the lock, then, holding it, takes hand-offs every
// 250 ms until SIGTERM and prints each on standard output. Exit codes: 0 handed over or stopped,
// 3 running as a second copy.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/singlecopy/singlecopy.h"

namespace {

volatile sig_atomic_t gPeerStop = 0;

void stopPeer(int) { gPeerStop = 1; }

}  // namespace

int main(int argc, char** argv) {
  using namespace torlen;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string lock = runningLockPath();
  if (handOffOrClaimLock(lock, arguments)) {
    std::printf("handed\n");
    return 0;
  }
  if (lockHeldByOther(lock)) {
    std::printf("second copy\n");
    return 3;
  }
  ::signal(SIGTERM, stopPeer);
  std::printf("holding %s\n", lock.c_str());
  std::fflush(stdout);
  while (!gPeerStop) {
    for (const HandedFiles& h : takeHandedFiles(lock)) {
      std::string line = "took";
      for (const std::string& file : h.files) line += " [" + file + "]";
      std::printf("%s token [%s]\n", line.c_str(), h.token.c_str());
      std::fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  releaseLock(lock);
  return 0;
}
