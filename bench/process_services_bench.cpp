// The process services against their goals: httpsDownload of 200 MB from a loopback HTTPS
// server (the tests' https_server.py, with a test CA made by openssl) at least 0.8 times the
// throughput of `curl -o` of the same file, timed in turns in the same run (time_x at most
// 1.25); takeHandedFiles with nothing waiting under 0.05 ms, since the frame loop calls it four
// times a second; dispatchTopWindows with three idle extra windows under 0.1 ms of CPU time per
// call (it runs every frame; needs an X display: make bench runs it on Xvfb); thumbnail mode on
// a project carrying a 2 MB, 2048 x 2048 thumbnail at size 256, as a process from start to
// exit, at most the time Pillow takes to open and reduce the same PNG, timed inside Python
// (time_x at most 1).

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/topwindows/topwindows.h"
#include "document/torlenfile.h"
#include "imaging/png/png.h"
#include "platform/https/https.h"
#include "platform/https/https_steps.h"
#include "platform/platform.h"
#include "platform/singlecopy/singlecopy.h"
#include "side_by_side.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

extern char** environ;

namespace {

using namespace torlen;
namespace fs = std::filesystem;

constexpr std::size_t kDownloadBytes = 200'000'000;

[[noreturn]] void servicesFail(const std::string& text) {
  std::fprintf(stderr, "process services bench: %s\n", text.c_str());
  std::exit(1);
}

void runOrDie(const std::string& command) {
  if (std::system(command.c_str()) != 0) servicesFail("failed: " + command);
}

// A folder of its own with the certificates, the file and the running server.
struct LoopbackServer {
  fs::path dir;
  pid_t pid = -1;
  int port = 0;

  LoopbackServer() {
    char name[] = "/tmp/torlen-services-bench-XXXXXX";
    if (!::mkdtemp(name)) servicesFail("no temporary folder");
    dir = name;
    std::string d = dir.string() + "/";
    std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    std::ofstream(d + "leaf.ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
    runOrDie("openssl req -x509" + ec + "-keyout " + d + "ca.key -out " + d +
             "ca.pem -days 2 -subj /CN=bench-CA >/dev/null 2>&1");
    runOrDie("openssl req" + ec + "-keyout " + d + "leaf.key -out " + d +
             "leaf.csr -subj /CN=localhost >/dev/null 2>&1");
    runOrDie("openssl x509 -req -in " + d + "leaf.csr -CA " + d + "ca.pem -CAkey " + d +
             "ca.key -CAcreateserial -days 2 -extfile " + d + "leaf.ext -out " + d +
             "leaf.pem >/dev/null 2>&1");
    {
      // Bytes that no TLS compression could shrink.
      std::ofstream out(d + "big.bin", std::ios::binary);
      std::vector<std::uint64_t> block(1 << 17);
      std::uint64_t x = 0x9e3779b97f4a7c15u;
      for (std::size_t done = 0; done < kDownloadBytes; done += block.size() * 8) {
        for (auto& v : block) {
          x ^= x << 13, x ^= x >> 7, x ^= x << 17;
          v = x;
        }
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(std::min(block.size() * 8, kDownloadBytes - done)));
      }
    }
    std::string script = std::string(TORLEN_SOURCE_DIR) + "/tests/platform/https/https_server.py";
    std::vector<std::string> args = {"/usr/bin/python3", script,     d + "leaf.pem",
                                     d + "leaf.key",     d + "port", d + "big.bin"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
      servicesFail("the HTTPS server did not start");
    for (int i = 0; i < 1000 && !fs::exists(d + "port"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream(d + "port") >> port;
    if (port == 0) servicesFail("the HTTPS server did not say its port");
    HttpsTestOptions options;
    options.caFile = d + "ca.pem";
    options.port = port;
    setHttpsTestOptions(options);
  }
  ~LoopbackServer() {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    fs::remove_all(dir);
  }
  std::string curlCommand(const fs::path& out) const {
    return "curl -sS --cacert " + (dir / "ca.pem").string() + " -o " + out.string() +
           " https://localhost:" + std::to_string(port) + "/big";
  }
};

void BM_HttpsDownload200MB(benchmark::State& state) {
  LoopbackServer server;
  fs::path ours = server.dir / "ours.bin", peer = server.dir / "curl.bin";
  HttpResult r = httpsDownload("https://localhost/big", ours.string());
  if (!r.ok || r.status != 200) servicesFail("the download failed: " + r.text);
  runOrDie(server.curlCommand(peer));
  runOrDie("cmp -s " + ours.string() + " " + peer.string());
  bench::timeInTurns(
      state, "curl",
      [&] {
        if (!httpsDownload("https://localhost/big", ours.string()).ok)
          servicesFail("a download failed");
      },
      [&] { runOrDie(server.curlCommand(peer)); });
  state.counters["torlen_MBps"] = kDownloadBytes / 1e3 / state.counters["torlen_ms"];
  state.counters["curl_MBps"] = kDownloadBytes / 1e3 / state.counters["curl_ms"];
  setHttpsTestOptions({});
}
BENCHMARK(BM_HttpsDownload200MB)->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_TakeHandedFilesIdle(benchmark::State& state) {
  char name[] = "/tmp/torlen-services-bench-XXXXXX";
  if (!::mkdtemp(name)) servicesFail("no temporary folder");
  std::string lock = std::string(name) + "/running.lock";
  claimLock(lock);
  if (lockHeldByOther(lock) || readLockPid(lock) != ::getpid()) servicesFail("no lock");
  for (auto _ : state) benchmark::DoNotOptimize(takeHandedFiles(lock));
  releaseLock(lock);
  fs::remove_all(name);
}
BENCHMARK(BM_TakeHandedFilesIdle)->Unit(benchmark::kMicrosecond);

void BM_DispatchThreeIdleTopWindows(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    state.SkipWithError("needs an X display (make bench runs it on Xvfb)");
    return;
  }
  OsWindowRef main = openOsWindow("Torlen bench", 400, 300, false);
  makeWindowCurrent(*main);
  AppStateRef app = newAppState(main);
  app->renderer = newRenderer2D();
  app->ui = newUiContext(main, app->renderer, nullptr, nullptr);
  for (int key = 1; key <= 3; ++key)
    if (!openTopWindowForKey(*app, key, "Torlen idle", 240, 180))
      servicesFail("an extra window did not open");
  const TopWindowDraw draw = [](AppState&, const TopWindowRef&, const UiRect&) {};
  const TopWindowClose close = [](AppState&, const TopWindowRef&) {};
  const TopWindowDrop drop = [](AppState&, const TopWindowRef&, std::string_view) {};
  // Past the frames after opening and the first events, then idle: the 0.25 s rule is put off.
  for (int i = 0; i < 50; ++i) {
    dispatchTopWindows(*app, draw, close, drop);
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  for (const TopWindowRef& w : app->ownWindows) {
    if (w->framesToDraw != 0 || w->redraw) servicesFail("an extra window is not idle");
    w->lastDrawn = elapsedSeconds() + 1e9;
  }
  for (auto _ : state) benchmark::DoNotOptimize(dispatchTopWindows(*app, draw, close, drop));
  closeAllTopWindows(*app);
  makeWindowCurrent(*main);
  releaseRenderer2DGpu(*app->renderer);
  app.reset();
  closeOsWindow(*main);
}
BENCHMARK(BM_DispatchThreeIdleTopWindows)->Unit(benchmark::kMicrosecond);

// A 2048 x 2048 picture that compresses to just under 2 MB: smooth colours with noise in some
// rows.
Bytes largeThumbnailPng() {
  ImagePtr image = newImage(2048, 2048, 4);
  std::uint64_t x = 0x2545f4914f6cdd1du;
  for (std::int64_t y = 0; y < 2048; ++y)
    for (std::int64_t c = 0; c < 2048; ++c) {
      std::uint8_t* p = image->pixels.data() + (y * 2048 + c) * 4;
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      const bool noisy = y % 16 < 3;
      p[0] = static_cast<std::uint8_t>(c / 8 + (noisy ? (x & 63) : 0));
      p[1] = static_cast<std::uint8_t>(y / 8);
      p[2] = static_cast<std::uint8_t>((c + y) / 16);
      p[3] = 255;
    }
  return encodePng(*image, true);
}

void BM_ThumbnailModeAgainstPillow(benchmark::State& state) {
  char name[] = "/tmp/torlen-thumbnail-bench-XXXXXX";
  if (!::mkdtemp(name)) servicesFail("no temporary folder");
  const fs::path dir = name;
  const Bytes png = largeThumbnailPng();
  if (png.size() > 2'000'000 || png.size() < 1'500'000)
    servicesFail("the thumbnail is " + std::to_string(png.size()) + " bytes, not about 2 MB");
  {
    const Bytes project = packTorlen("project", "{\"format\": 1}", png, {}, {});
    std::ofstream(dir / "big.torlen", std::ios::binary)
        .write(reinterpret_cast<const char*>(project.data()),
               static_cast<std::streamsize>(project.size()));
    std::ofstream(dir / "big.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  const std::string ours = std::string(TORLEN_PROGRAM) + " --thumbnail 256 " +
                           (dir / "big.torlen").string() + " " + (dir / "out.png").string();
  // Pillow's own time, without the interpreter's start.
  const std::string pillow =
      "/usr/bin/python3 -c \"import time, sys\nfrom PIL import Image\nt = time.perf_counter()\n"
      "im = Image.open(sys.argv[1]); im.load(); im = im.reduce(8)\n"
      "print((time.perf_counter() - t) * 1000)\" " +
      (dir / "big.png").string() + " > " + (dir / "pillow.txt").string();
  double oursBest = 1e30, pillowBest = 1e30;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    runOrDie(ours);
    oursBest =
        std::min(oursBest,
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    runOrDie(pillow);
    double ms = 0;
    std::ifstream(dir / "pillow.txt") >> ms;
    pillowBest = std::min(pillowBest, ms);
  }
  state.counters["torlen_ms"] = oursBest;
  state.counters["pillow_ms"] = pillowBest;
  state.counters["time_x"] = oursBest / pillowBest;
  fs::remove_all(dir);
}
BENCHMARK(BM_ThumbnailModeAgainstPillow)->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  httpsAvailable();
  return torlen::bench::runBenchmarks(argc, argv);
}
