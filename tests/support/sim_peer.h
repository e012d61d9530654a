#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "machine/simcontroller/simcontroller.h"

namespace torlen::test {

// Microseconds of the monotonic clock, running `scale` times as fast.
inline SimClock scaledSimClock(double scale) {
  const auto start = std::chrono::steady_clock::now();
  return [start, scale] {
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    return static_cast<SimTime>(us * scale);
  };
}

// Seconds of the monotonic clock, running `scale` times as fast.
inline std::function<double()> scaledLinkClock(double scale) {
  const auto start = std::chrono::steady_clock::now();
  return [start, scale] {
    return scale * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
}

// A clock rate a test may change while the clocks run. The clocks made from one rate read the
// same piecewise-linear time (each from its own start), so the link's and the controller's
// clocks stay in step when a case speeds them up for its long series of moves.
class ClockRate {
 public:
  explicit ClockRate(double scale) : scale_(scale), anchorReal_(std::chrono::steady_clock::now()) {}
  // Seconds of the scaled time since the rate was made.
  double seconds() {
    std::lock_guard held(lock_);
    return scaledAt(std::chrono::steady_clock::now());
  }
  // From now on the clocks run `scale` times as fast as the monotonic clock.
  void set(double scale) {
    std::lock_guard held(lock_);
    const auto now = std::chrono::steady_clock::now();
    anchorScaled_ = scaledAt(now);
    anchorReal_ = now;
    scale_ = scale;
  }

 private:
  double scaledAt(std::chrono::steady_clock::time_point now) const {
    return anchorScaled_ + scale_ * std::chrono::duration<double>(now - anchorReal_).count();
  }

  std::mutex lock_;
  double scale_;
  double anchorScaled_ = 0;
  std::chrono::steady_clock::time_point anchorReal_;
};

// Microseconds and seconds of a changeable rate's time, from the moment the clock is made.
inline SimClock rateSimClock(const std::shared_ptr<ClockRate>& rate) {
  const double start = rate->seconds();
  return [rate, start] { return static_cast<SimTime>((rate->seconds() - start) * 1e6); };
}
inline std::function<double()> rateLinkClock(const std::shared_ptr<ClockRate>& rate) {
  const double start = rate->seconds();
  return [rate, start] { return rate->seconds() - start; };
}

inline bool isRealtimeByte(unsigned char b) {
  return b == '?' || b == '!' || b == '~' || b == 0x18 || b >= 0x80;
}

// The simulated controller served on the far end of a file descriptor (a
// pty master or an accepted TCP socket) by a thread of its own. It records
// every byte it receives and counts the bytes of lines it has not answered
// yet, as the controller's receive buffer holds them.
class SimPeer {
 public:
  SimPeer(int fd, SimClock clock, bool grblHal = false)
      : fd_(fd),
        source_(std::move(clock)),
        sim_(newSimulatedController(false, [this] { return std::min(source_(), limit_); })) {
    if (grblHal) speakGrblHal(*sim_);
    thread_ = std::thread([this] { loop(); });
  }
  SimPeer(const SimPeer&) = delete;
  SimPeer& operator=(const SimPeer&) = delete;
  ~SimPeer() {
    stopping_ = true;
    thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }

  // Closes the descriptor; with `midLine` after half an answer.
  void hangUp(bool midLine) {
    midLine_ = midLine;
    hangUp_ = true;
    while (!hungUp_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The controller's fault: it stops answering, the port staying open.
  void goSilent() { silent_ = true; }
  std::string bytes() {
    std::lock_guard held(lock_);
    return received_;
  }
  std::int64_t maxInFlight() {
    std::lock_guard held(lock_);
    return maxInFlight_;
  }
  // The answer to the k-th line from now on (1 the next) is never sent, as a line lost on the
  // wire would leave it.
  void swallowAnswer(std::int64_t k) {
    std::lock_guard held(lock_);
    swallowAt_ = answered_ + k;
  }
  // The machine position now, and the path driven so far: a sample at each service step, with
  // the start of each new block so that no corner is cut between two samples.
  SimPoint machinePosition() {
    std::lock_guard held(lock_);
    return position_;
  }
  std::vector<SimPoint> drivenPath() {
    std::lock_guard held(lock_);
    return path_;
  }
  // From now on the controller ends at most one block per service step, its clock waiting at
  // the block's end, so that the corners and the probe contacts below miss none of them.
  void stepEveryBlock() { stepping_ = true; }
  // The start of every block after stepEveryBlock, then the position now, in machine
  // coordinates, with repeats left out.
  std::vector<SimPoint> drivenCorners() {
    std::lock_guard held(lock_);
    std::vector<SimPoint> corners = corners_;
    if (corners.empty() || corners.back() != position_) corners.push_back(position_);
    return corners;
  }
  // Where each probe move after stepEveryBlock ended, in machine coordinates, and whether it
  // touched.
  struct ProbeContact {
    SimPoint at{};
    bool touched = false;
  };
  std::vector<ProbeContact> probeContacts() {
    std::lock_guard held(lock_);
    return contacts_;
  }
  // The faces the probe moves touch from the next service step on, in machine coordinates.
  void setProbeSurfaces(std::vector<SimProbeSurface> surfaces, double radius) {
    std::lock_guard held(lock_);
    newSurfaces_ = std::move(surfaces);
    newRadius_ = radius;
    surfacesWaiting_ = true;
  }
  // From the next service step on, probe moves run on `mm` past their contact; with `braking`
  // also by `latency` seconds at the contact speed and the braking distance.
  void setProbeRunOn(double mm, bool braking = false, double latency = 0) {
    std::lock_guard held(lock_);
    runOn_ = {mm, braking, latency};
    runOnWaiting_ = true;
  }
  // The controller's setting ("$122=10") from the next service step on.
  void setSetting(const std::string& line) {
    std::lock_guard held(lock_);
    settingsWaiting_.push_back(line);
  }
  // While held, the bytes of lines wait here (real-time bytes go through), so faces set before
  // the release are in place for the first line.
  void holdLines(bool held) {
    std::lock_guard lock(lock_);
    holding_ = held;
  }

  // Lines answered with "ok" or "error:" so far.
  std::int64_t answered() {
    std::lock_guard held(lock_);
    return answered_;
  }
  // The program closed its end of a TCP connection: every byte it sent has been read.
  bool closedByProgram() const { return closedByProgram_; }
  // The controller at rest: standing still with every line it received run and answered, and
  // nothing planned, held or to greet with. `state` ("Idle", "Alarm") is empty while it is not;
  // `reportsBefore` counts the status reports it sent before it came to this rest, so that the
  // program's report number `reportsBefore + 1` or later was made at rest.
  struct Rest {
    std::string state;
    std::int64_t reportsBefore = 0;
  };
  Rest rest() {
    std::lock_guard held(lock_);
    return {restState_, reportsAtRest_};
  }

 private:
  void loop() {
    char buffer[4096];
    while (!stopping_) {
      if (hangUp_) {
        if (midLine_) (void)!writeSome("o");
        ::close(fd_);
        fd_ = -1;
        hungUp_ = true;
        return;
      }
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, 2);
      if (p.revents & POLLIN) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) take(std::string_view(buffer, static_cast<std::size_t>(n)));
        if (n == 0) closedByProgram_ = true;
        if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else if (p.revents & (POLLHUP | POLLERR)) {
        // A pty whose slave is not open yet, or no longer.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      sim_->silent = silent_;
      takeSurfacesAndHeldLines();
      const SimulatedController& c = *sim_;
      const bool probing = c.moving && c.segProbe;
      const SimPoint from = c.segStart;  // a hold shifts the segment's start time, not this
      if (stepping_) {
        const SimTime max = std::numeric_limits<SimTime>::max();
        limit_ = !c.moving                                ? max
                 : c.segDurationUs > max - c.segStartTime ? max
                                                          : c.segStartTime + c.segDurationUs;
      }
      serviceSimulator(*sim_);
      if (stepping_ && probing && (!c.moving || c.segStart != from)) {
        std::lock_guard held(lock_);
        contacts_.push_back({c.probeMachinePos, c.probeHit});
      }
      samplePath();
      answer(takeSimOutput(*sim_, -1));
      noteRest();
    }
  }

  void takeSurfacesAndHeldLines() {
    std::string lines;
    {
      std::lock_guard held(lock_);
      if (surfacesWaiting_) {
        setSimProbeSurfaces(*sim_, std::move(newSurfaces_), newRadius_);
        surfacesWaiting_ = false;
      }
      if (runOnWaiting_) {
        sim_->probeOvershoot = runOn_.mm;
        sim_->probeBraking = runOn_.braking;
        sim_->probeLatency = runOn_.latency;
        runOnWaiting_ = false;
      }
      for (const std::string& line : std::exchange(settingsWaiting_, {})) {
        const std::string key = line.substr(0, line.find('=') + 1);
        for (std::string& setting : sim_->settings)
          if (setting.starts_with(key)) setting = line;
      }
      if (!holding_) lines.swap(heldLines_);
    }
    if (!lines.empty()) receiveSimBytes(*sim_, lines);
  }

  void take(std::string_view bytes) {
    std::lock_guard held(lock_);
    received_ += bytes;
    for (char c : bytes) {
      if (isRealtimeByte(static_cast<unsigned char>(c))) continue;
      ++partial_;
      if (c == '\n') {
        lines_.push_back(partial_);
        partial_ = 0;
      }
    }
    std::int64_t inFlight = partial_;
    for (std::int64_t l : lines_) inFlight += l;
    maxInFlight_ = std::max(maxInFlight_, inFlight);
    if (!holding_ && heldLines_.empty()) {
      receiveSimBytes(*sim_, bytes);
      return;
    }
    for (char c : bytes) {
      if (isRealtimeByte(static_cast<unsigned char>(c)))
        receiveSimBytes(*sim_, std::string_view(&c, 1));
      else
        heldLines_ += c;
    }
  }

  void samplePath() {
    const SimulatedController& c = *sim_;
    auto machine = [&](const SimPoint& work) {
      return SimPoint{work[0] + c.workOffset[0], work[1] + c.workOffset[1],
                      work[2] + c.workOffset[2]};
    };
    std::lock_guard held(lock_);
    if (c.moving && c.segStartTime != segmentSeen_) {
      segmentSeen_ = c.segStartTime;
      path_.push_back(machine(c.segStart));
      if (stepping_ && (corners_.empty() || corners_.back() != path_.back()))
        corners_.push_back(path_.back());
    }
    position_ = machine(c.workPos);
    if (path_.empty() || path_.back() != position_) path_.push_back(position_);
  }

  // After the step's answers went out.
  void noteRest() {
    const SimulatedController& c = *sim_;
    std::lock_guard held(lock_);
    const bool still = !c.moving && !c.dwelling && c.queue.empty() && c.pendingLines.empty() &&
                       c.input.empty() && c.output.empty() && !c.greetingPending &&
                       heldLines_.empty();
    const std::string state = still ? c.stateText : std::string();
    if (state != restState_) reportsAtRest_ = reportsSent_;
    restState_ = state;
  }

  void answer(const std::string& all) {
    if (all.empty()) return;
    std::string out;
    {
      std::lock_guard held(lock_);
      for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string_view line(all.data() + start, end - start);
        bool kept = true;
        if (line.starts_with("ok") || line.starts_with("error:")) {
          kept = ++answered_ != swallowAt_;
          if (!lines_.empty()) lines_.pop_front();
        }
        if (kept) out.append(all, start, std::min(end + 1, all.size()) - start);
        if (kept && line.starts_with("<")) ++reportsSent_;
        start = end + 1;
      }
    }
    std::string_view rest = out;
    while (!rest.empty()) {
      const ssize_t n = writeSome(rest);
      if (n <= 0) return;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // A socket the program has closed gives an error, not SIGPIPE: the program may hang up while
  // the peer still answers. Other descriptors (a pty) are written as they are.
  ssize_t writeSome(std::string_view bytes) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) return ::write(fd_, bytes.data(), bytes.size());
    return n;
  }

  int fd_;
  SimClock source_;
  // The loop thread's alone, as is every call of the controller's clock.
  SimTime limit_ = std::numeric_limits<SimTime>::max();
  SimulatedControllerPtr sim_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> hangUp_{false};
  std::atomic<bool> hungUp_{false};
  std::atomic<bool> midLine_{false};
  std::atomic<bool> silent_{false};
  std::atomic<bool> closedByProgram_{false};
  struct RunOn {
    double mm = 0;
    bool braking = false;
    double latency = 0;
  };
  RunOn runOn_;
  bool runOnWaiting_ = false;
  std::vector<std::string> settingsWaiting_;
  std::mutex lock_;
  std::string received_;
  std::deque<std::int64_t> lines_;
  std::int64_t partial_ = 0;
  std::int64_t maxInFlight_ = 0;
  std::int64_t answered_ = 0;
  std::int64_t swallowAt_ = -1;
  std::string restState_;
  std::int64_t reportsSent_ = 0;
  std::int64_t reportsAtRest_ = 0;
  SimPoint position_{};
  std::vector<SimPoint> path_;
  SimTime segmentSeen_ = -1;
  std::atomic<bool> stepping_{false};
  std::vector<SimPoint> corners_;
  std::vector<ProbeContact> contacts_;
  bool holding_ = false;
  std::string heldLines_;
  bool surfacesWaiting_ = false;
  std::vector<SimProbeSurface> newSurfaces_;
  double newRadius_ = 0;
};

}  // namespace torlen::test
