// Goals, in release: the real I/O thread streams a program of G1 moves (an
// arc every 20 lines) to the in-process simulated controller, on a clock that
// ends every move at once, at no less than 200,000 lines/s through the
// 128-byte window with the console on and logged to a file; 100,000 and
// 1,000,000 lines within 10% of each other's rate; memory beyond the
// program's text under 64 MB. The thread sleeps rather than spins: at most 2%
// of a core streaming 10 s of real-time motion, 1% connected and idle, and 2%
// streaming to a controller that answers as slowly as real firmware. From a
// hold while streaming, or a real-time byte or jog cancel while idle, to the
// byte at a pseudo-terminal peer: at most 12 ms at the 99th percentile.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "pty_latency_peer.h"

namespace torlen {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::vector<std::string> moveProgram(std::int64_t count) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(count));
  char text[96];
  for (std::int64_t i = 0; i < count; ++i) {
    const double x = static_cast<double>(i % 500) * 0.123;
    const double y = static_cast<double>(i % 333) * 0.321;
    if (i % 20 == 19) {
      std::snprintf(text, sizeof text, "G2 X%.3f Y%.3f I1.000 J0", x, y);
    } else {
      std::snprintf(text, sizeof text, "G1 X%.3f Y%.3f Z-1.%03d F%d", x, y,
                    static_cast<int>(i % 1000), 1000 + static_cast<int>(i % 7));
    }
    lines.emplace_back(text);
  }
  return lines;
}

// A fresh folder under the system's temporary folder, removed afterwards.
struct TempFolder {
  std::string path;
  TempFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "torlen-bench-XXXXXX").string();
    if (!::mkdtemp(name.data())) std::abort();
    path = name;
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
};

double residentMB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

template <typename Predicate>
ControllerState waitFor(ControllerLink& link, Predicate done, std::chrono::seconds limit = 300s) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    ControllerState s = controllerSnapshot(link);
    if (done(s)) return s;
    if (Clock::now() > deadline) {
      std::fprintf(stderr, "timed out: job %s\n", jobStateText(s.job).c_str());
      std::abort();
    }
    std::this_thread::sleep_for(1ms);
  }
}

void connectDemo(ControllerLink& link, std::int64_t rx) {
  ConnectionParams demo;
  demo.demo = true;
  demo.rxBuffer = rx;
  postConnect(demo, link);
  waitFor(link, [](const ControllerState& s) {
    return s.conn == csConnected && s.settingsVersion > 0 && s.params.size() > 0;
  });
}

double threadCpuSeconds(std::thread& thread) {
  clockid_t id;
  if (::pthread_getcpuclockid(thread.native_handle(), &id) != 0) std::abort();
  timespec t{};
  ::clock_gettime(id, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// args: lines, window, log on.
void BM_StreamToSimulator(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  const std::vector<std::string> program = moveProgram(count);
  std::int64_t text = 0;
  for (const std::string& l : program) text += static_cast<std::int64_t>(l.size());
  TempFolder dir;
  for (auto _ : state) {
    ConsoleLog log;
    setConsoleLog(dir.path, state.range(2) ? 1000 : 0, log);
    // Every reading of the controller's clock is 1000 s later: moves,
    // dwells and greetings end at once.
    ControllerLink link{
        LinkOptions{{}, [t = SimTime(0)]() mutable { return t += 1000000000; }, &log}};
    connectDemo(link, state.range(1));
    const double before = residentMB();
    double most = before;
    const double cpuBefore = threadCpuSeconds(link.thread);
    const auto start = Clock::now();
    postStartJob(program, 1, link);
    const ControllerState done = waitFor(link, [&](const ControllerState& s) {
      most = std::max(most, residentMB());
      return s.job != jsRunning && s.job != jsIdle;
    });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (done.job != jsDone || done.jobAcked != count) {
      std::fprintf(stderr, "stream ended %s with %lld of %lld\n", jobStateText(done.job).c_str(),
                   static_cast<long long>(done.jobAcked), static_cast<long long>(count));
      std::abort();
    }
    state.SetIterationTime(seconds);
    state.counters["lines_per_s"] = static_cast<double>(count) / seconds;
    const double cpu = threadCpuSeconds(link.thread) - cpuBefore;
    state.counters["io_cpu_percent"] = 100.0 * cpu / seconds;
    // The rate the I/O thread reaches per second of its own CPU time, which a
    // shared, loaded machine does not change.
    state.counters["lines_per_io_cpu_s"] = static_cast<double>(count) / cpu;
    // The link keeps one copy of the program: its text and string headers.
    const double programMB =
        static_cast<double>(text + count * static_cast<std::int64_t>(sizeof(std::string))) /
        1048576.0;
    state.counters["extra_MB"] = most - before - programMB;
    stopLink(link);
    stopConsoleLog(log);
  }
}
BENCHMARK(BM_StreamToSimulator)
    ->Args({100000, 128, 1})
    ->Args({1000000, 128, 1})
    ->Args({1000000, 1024, 1})
    ->Args({1000000, 128, 0})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// arg 1: a job of 10 s of motion at real speed; 0: connected and idle.
void BM_ThreadCpuShare(benchmark::State& state) {
  for (auto _ : state) {
    ConsoleLog log;
    ControllerLink link{LinkOptions{{}, {}, &log}};
    connectDemo(link, 0);
    std::vector<std::string> program = {"G21 G90 F1200"};
    for (int i = 0; i < 200; ++i) program.push_back(i % 2 ? "G1 X0" : "G1 X1");  // 50 ms each
    const double cpuBefore = threadCpuSeconds(link.thread);
    const auto start = Clock::now();
    if (state.range(0)) {
      postStartJob(program, 1, link);
      waitFor(
          link, [](const ControllerState& s) { return s.job == jsDone; }, 60s);
    } else {
      std::this_thread::sleep_for(10s);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(wall);
    state.counters["cpu_percent"] = 100.0 * (threadCpuSeconds(link.thread) - cpuBefore) / wall;
    stopLink(link);
  }
}
BENCHMARK(BM_ThreadCpuShare)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// A controller on a pty master that answers as real firmware does: one
// "ok" per line at `linesPerSecond`, a receive buffer of `rx` bytes, and a
// full status report (Bf, FS, Ov, WCO) for every "?".
struct FirmwarePeer {
  FirmwarePeer(int fd, double linesPerSecond, std::int64_t rx)
      : fd(fd), lineTime(std::chrono::duration<double>(1.0 / linesPerSecond)), rx(rx) {
    thread = std::thread([this] { loop(); });
  }
  ~FirmwarePeer() {
    stopping = true;
    thread.join();
    ::close(fd);
  }
  void reply(std::string_view text) const { (void)!::write(fd, text.data(), text.size()); }
  void loop() {
    char buffer[4096];
    std::string pending;  // bytes of lines not yet taken
    bool greeted = false;
    auto nextLine = Clock::now();
    while (!stopping) {
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, 5);
      if (p.revents & POLLIN) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        for (ssize_t i = 0; i < n; ++i) {
          const char c = buffer[i];
          if (c == '?') {
            char report[200];
            std::snprintf(report, sizeof report,
                          "<%s|MPos:12.345,67.890,-1.250|Bf:35,%lld|FS:1000,12000|"
                          "Ov:100,100,100|WCO:-600.000,-500.000,-40.000>\r\n",
                          pending.empty() ? "Idle" : "Run",
                          static_cast<long long>(rx - static_cast<std::int64_t>(pending.size())));
            reply(report);
          } else if (c == '!' || c == '~' || c == 0x18) {
            continue;
          } else {
            pending += c;
            if (!greeted) {
              greeted = true;
              reply("GrblHAL 1.1f ['$' or '$HELP' for help]\r\n");
            }
          }
        }
      } else if (p.revents & (POLLHUP | POLLERR)) {
        std::this_thread::sleep_for(1ms);
      }
      const std::size_t lf = pending.find('\n');
      if (lf == std::string::npos || Clock::now() < nextLine) continue;
      const std::string line = pending.substr(0, lf);
      pending.erase(0, lf + 1);
      nextLine = Clock::now() + std::chrono::duration_cast<Clock::duration>(lineTime);
      if (line == "$I") reply("[VER:1.1f.20230101:]\r\n[OPT:VNMHL,35,1024,3,0]\r\n");
      if (line != "\r" && !line.empty()) reply("ok\r\n");
    }
  }
  int fd;
  std::chrono::duration<double> lineTime;
  std::int64_t rx;
  std::thread thread;
  std::atomic<bool> stopping{false};
};

// The I/O thread's share of one core over 10 s while it streams to a slow
// controller (17 lines/s) on a pseudo-terminal: the goal is at most 2%.
void BM_ThreadCpuSlowFirmware(benchmark::State& state) {
  for (auto _ : state) {
    int master = -1, slave = -1;
    char slaveName[128];
    if (::openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) std::abort();
    ::close(slave);
    FirmwarePeer peer(master, 17, 1023);
    ConsoleLog log;
    ControllerLink link{LinkOptions{{}, {}, &log}};
    ConnectionParams p;
    p.port = slaveName;
    postConnect(p, link);
    waitFor(link, [](const ControllerState& s) {
      return s.conn == csConnected && s.settingsVersion > 0;
    });
    std::vector<std::string> program;
    for (int i = 0; i < 1000; ++i) program.push_back(i % 2 ? "G1 X0 Y0 F1000" : "G1 X10 Y5");
    postStartJob(program, 1, link);
    waitFor(link, [](const ControllerState& s) { return s.jobAcked > 5; });
    const double cpuBefore = threadCpuSeconds(link.thread);
    const std::int64_t ackedBefore = controllerSnapshot(link).jobAcked;
    const auto start = Clock::now();
    std::this_thread::sleep_for(10s);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = threadCpuSeconds(link.thread) - cpuBefore;
    state.SetIterationTime(wall);
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["lines_per_s"] =
        static_cast<double>(controllerSnapshot(link).jobAcked - ackedBefore) / wall;
    postStop(link);
    stopLink(link);
  }
}
BENCHMARK(BM_ThreadCpuSlowFirmware)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

using LatencyPeer = bench::PtyLatencyPeer;

double percentile99(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return ms[static_cast<std::size_t>(0.99 * static_cast<double>(ms.size() - 1))];
}

// arg 0: hold while streaming; 1: real-time byte while idle; 2: jog cancel while idle.
void BM_ByteLatencyAtPty(benchmark::State& state) {
  for (auto _ : state) {
    int master = -1, slave = -1;
    char slaveName[128];
    if (::openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) std::abort();
    ::close(slave);
    LatencyPeer peer(master);
    ConsoleLog log;
    ControllerLink link{LinkOptions{{}, {}, &log}};
    ConnectionParams p;
    p.port = slaveName;
    postConnect(p, link);
    waitFor(link, [](const ControllerState& s) {
      return s.conn == csConnected && s.settingsVersion > 0;
    });
    std::vector<double> samples;
    const int kind = static_cast<int>(state.range(0));
    if (kind == 0) {
      std::vector<std::string> program = {"G21 G90 F6000"};
      for (int i = 0; i < 20000; ++i) program.push_back(i % 2 ? "G1 X0" : "G1 X100");
      postStartJob(program, 1, link);
      waitFor(link, [](const ControllerState& s) { return s.jobAcked > 20; });
    }
    for (int i = 0; i < 200; ++i) {
      const std::uint8_t byte = kind == 0 ? '!' : kind == 1 ? 0x90 : 0x85;
      peer.awaited = byte;
      const auto start = Clock::now();
      if (kind == 0) {
        postHold(link);
      } else if (kind == 1) {
        postRealtime(byte, link);
      } else {
        postJogCancel(link);
      }
      while (peer.awaited.load() >= 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
      samples.push_back(std::chrono::duration<double, std::milli>(peer.seenAt - start).count());
      if (kind == 0) {
        waitFor(link, [](const ControllerState& s) { return s.job == jsPaused; });
        postResume(link);
        waitFor(link, [](const ControllerState& s) { return s.job == jsRunning; });
      }
      // A pause of a few ms between samples, at a varying phase of the read wait.
      std::this_thread::sleep_for(std::chrono::microseconds(3000 + 137 * (i % 50)));
    }
    state.SetIterationTime(1);
    state.counters["p99_ms"] = percentile99(samples);
    state.counters["max_ms"] = *std::max_element(samples.begin(), samples.end());
    stopLink(link);
  }
}
BENCHMARK(BM_ByteLatencyAtPty)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(1);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
