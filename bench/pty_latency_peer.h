#pragma once

// The simulated controller at the master end of a pseudo-terminal, noting when an awaited byte
// arrives: the peer of the benchmarks that time a byte from the program to the controller.

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "machine/simcontroller/simcontroller.h"

namespace torlen::bench {

struct PtyLatencyPeer {
  using Clock = std::chrono::steady_clock;

  // `clock` is the simulated controller's (its moves end at once on a clock that leaps).
  explicit PtyLatencyPeer(int fd, SimClock clock = {})
      : fd(fd), sim(newSimulatedController(false, std::move(clock))) {
    thread = std::thread([this] { serve(); });
  }
  ~PtyLatencyPeer() {
    stopping = true;
    thread.join();
    ::close(fd);
  }
  void serve() {
    char buffer[4096];
    while (!stopping) {
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, 1);
      if (p.revents & POLLIN) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
          const auto at = Clock::now();
          for (ssize_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(buffer[i]) == awaited.load()) {
              seenAt = at;
              awaited = -1;
            }
          receiveSimBytes(*sim, std::string_view(buffer, static_cast<std::size_t>(n)));
        }
      } else if (p.revents & (POLLHUP | POLLERR)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      serviceSimulator(*sim);
      const std::string out = takeSimOutput(*sim, -1);
      if (!out.empty()) (void)!::write(fd, out.data(), out.size());
    }
  }

  int fd;
  SimulatedControllerPtr sim;
  std::thread thread;
  std::atomic<bool> stopping{false};
  std::atomic<int> awaited{-1};  // the byte to note, -1 once seen
  Clock::time_point seenAt;
};

}  // namespace torlen::bench
