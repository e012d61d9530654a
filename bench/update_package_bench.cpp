// A 200 MB update package: downloaded from a loopback HTTPS server (tests/support/service_server.py
// with a test CA made by openssl), then, as the frame that takes the download does on the UI
// thread, read and checked (size and SHA-256, checkDownload) and installed as an installed copy
// does it (gunzip, the member ending "/bin/torlen", replaceExecutable into a folder of its own).
// Figures: the UI-thread times of the check and of the install, the peak memory (VmHWM, reset
// before the frame's work) of the check with the install beside the package's size, and the
// download's time. Goal: the frame's work stays within about 3 times the package in memory
// (the package, its unpacked tar and the member); sha256sum of the same file is timed in turn
// as the peer of the check.
#include <benchmark/benchmark.h>
#include <fcntl.h>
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

#include "base/file_io.h"
#include "base/sha256.h"
#include "imaging/compress/gzip.h"
#include "imaging/compress/tar.h"
#include "platform/https/https.h"
#include "platform/https/https_steps.h"
#include "service/update/manifest.h"
#include "service/update/update_steps.h"
#include "side_by_side.h"

extern char** environ;

namespace {

using namespace torlen;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kPackageMb = 200;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    if (::pclose(pipe) != 0) std::abort();
  } else {
    std::abort();
  }
  return out;
}

std::string quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Peak resident memory since the last reset, in MB.
double peakMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The package, its entry and the server that hands it out.
struct Served {
  fs::path dir;
  UpdateFile file;
  int server = -1;

  Served() {
    dir = fs::temp_directory_path() / ("torlen-update-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string support = std::string(TORLEN_SOURCE_DIR) + "/tests/support";
    // A member of random bytes: gzip keeps its size, so the package is 200 MB.
    shell("python3 -c " +
          quoted(R"(
import io, os, sys, tarfile
member = os.urandom()" +
                 std::to_string(kPackageMb) + R"( * 1024 * 1024)
with tarfile.open(sys.argv[1], mode="w:gz", compresslevel=1) as t:
    info = tarfile.TarInfo("torlen-1.2.0/bin/torlen")
    info.size = len(member)
    info.mode = 0o755
    t.addfile(info, io.BytesIO(member))
)") + " " +
          quoted((dir / "torlen.tar.gz").string()));
    shell("python3 -c " +
          quoted("import sys; sys.path.insert(0, sys.argv[1]); import service_server; "
                 "service_server.make_certificates(sys.argv[2])") +
          " " + quoted(support) + " " + quoted(dir.string()));
    file.file = "torlen.tar.gz";
    file.size = static_cast<std::int64_t>(fs::file_size(dir / "torlen.tar.gz"));
    file.sha256 = shell("sha256sum " + quoted((dir / "torlen.tar.gz").string())).substr(0, 64);
    writeFileAtomic((dir / "script.json").string(),
                    "{\"/dl/torlen.tar.gz\": [{\"body_file\": \"" +
                        (dir / "torlen.tar.gz").string() +
                        "\", \"content_type\": \"application/octet-stream\"}]}");
    const std::string program = support + "/service_server.py";
    const std::string args[] = {"python3",
                                program,
                                (dir / "leaf.pem").string(),
                                (dir / "leaf.key").string(),
                                (dir / "port").string(),
                                (dir / "script.json").string(),
                                (dir / "requests.log").string()};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ) != 0) std::abort();
    server = pid;
    for (int i = 0; i < 500 && !fs::exists(dir / "port"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string port = readWholeTextFile((dir / "port").string());
    HttpsTestOptions options;
    options.caFile = (dir / "ca.pem").string();
    options.port = std::stoi(port);
    setHttpsTestOptions(options);
  }
  ~Served() {
    setHttpsTestOptions({});
    if (server > 0) {
      ::kill(server, SIGTERM);
      ::waitpid(server, nullptr, 0);
    }
    fs::remove_all(dir);
  }
};

void BM_UpdatePackage(benchmark::State& state) {
  Served served;
  const std::string url = "https://localhost/dl/torlen.tar.gz";
  const std::string downloaded = (served.dir / "download.tar.gz").string();
  const std::string target = (served.dir / "prefix-bin-torlen").string();
  writeFileAtomic(target, "old program");
  double downloadMs = 1e30, checkMs = 1e30, installMs = 1e30, peerMs = 1e30, peak = 0;
  for (auto _ : state) {
    fs::remove(downloaded);
    DownloadProgress progress;
    progress.limit = served.file.size + 1;
    auto start = Clock::now();
    const HttpResult result = httpsDownload(url, downloaded, &progress);
    downloadMs = std::min(downloadMs, msSince(start));
    if (!result.ok || result.status != 200) std::abort();

    // The frame: read and check, then install; the peak covers both.
    resetPeak();
    start = Clock::now();
    const Bytes bytes = readWholeFile(downloaded);
    if (!checkDownload(bytes, served.file)) std::abort();
    checkMs = std::min(checkMs, msSince(start));
    start = Clock::now();
    const Bytes member = tarFileEndingWith(gunzip(bytes), "/bin/torlen");
    replaceExecutable(target, member);
    installMs = std::min(installMs, msSince(start));
    peak = std::max(peak, peakMb());
    if (static_cast<std::int64_t>(fs::file_size(target)) != kPackageMb * 1024 * 1024) std::abort();

    start = Clock::now();
    benchmark::DoNotOptimize(shell("sha256sum " + quoted(downloaded)));
    peerMs = std::min(peerMs, msSince(start));
  }
  state.counters["package_MB"] = static_cast<double>(served.file.size) / 1048576.0;
  state.counters["download_ms"] = downloadMs;
  state.counters["read_check_ms"] = checkMs;
  state.counters["sha256sum_ms"] = peerMs;
  state.counters["install_ms"] = installMs;
  state.counters["peak_MB"] = peak;
  state.counters["peak_x_package"] = peak / (static_cast<double>(served.file.size) / 1048576.0);
}
BENCHMARK(BM_UpdatePackage)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
