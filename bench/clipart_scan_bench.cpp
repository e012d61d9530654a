// The clip-art library's scan and previews on their threads, on a generated library of 400
// files (the generator's every kind of file, and SVG drawings to make up the count).
// Goals (Release):
// - a cold scan (empty cache) at most 150 ms; a warm scan (the index knows every file) at most
//   15 ms;
// - the previews of every item at 90 pixels on three threads: cold at most 2 s of wall time,
//   warm (from the preview cache) at most 150 ms; reported: the longest frame's taking in of
//   results with their uploads (longest_take_ms);
// - the image path (decode, fitImageSquare, encodePng unfiltered) of a 1,920 x 1,080 PNG and a
//   4,000 x 3,000 JPEG at most 2 times Pillow doing the same job (open, load, NEAREST resize
//   into a 160 x 160 RGBA canvas, PNG saved without compression).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include "clipart/clipart.h"
#include "clipart/clips/clips_steps.h"
#include "clipart/library/library.h"
#include "clipart/library/library_steps.h"
#include "imaging/image_sniff.h"
#include "imaging/png/png.h"
#include "offscreen_gl.h"
#include "state/app_state.h"

namespace {

using namespace torlen;
namespace fs = std::filesystem;

std::string shellQuote(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string runCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

const std::string kGenerator = std::string(TORLEN_SOURCE_DIR) + "/tests/support/clipart_library.py";

// The library folder, made once: the mixed library beside SVG files up to 400 in all.
const std::string& library() {
  static std::string root;
  if (!root.empty()) return root;
  const fs::path base = fs::temp_directory_path() / "torlen_clip_scan_bench";
  fs::remove_all(base);
  root = (base / "lib").string();
  runCommand("/usr/bin/python3 " + shellQuote(kGenerator) + " mixed " +
             shellQuote(root + "/mixed"));
  std::vector<ClipFileEntry> listed;
  // Counted as the scan of the whole library lists it (one folder level deeper).
  scanClipFolder(root, true, 0, listed);
  const std::int64_t more = 400 - static_cast<std::int64_t>(listed.size());
  runCommand("/usr/bin/python3 " + shellQuote(kGenerator) + " plain " +
             shellQuote(root + "/drawings") + " " + std::to_string(more) + " 10");
  return root;
}

// One scan of the library into app, waited for; the number of files listed.
std::size_t scanInto(AppState& app, const std::string& cache) {
  startLibraryScanOf(app, LibraryScanRequest{"", library(), cache, ""});
  ClipartState& clipart = *app.clipart;
  while (clipart.requestedGen > clipart.appliedGen) {
    pollLibraryScan(app);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return static_cast<std::size_t>(clipart.scan.scanTotal.load());
}

void BM_Scan(benchmark::State& state) {
  const bool warm = state.range(0) != 0;
  const std::string cache = (fs::temp_directory_path() / "torlen_clip_scan_bench_cache").string();
  AppStateRef app = newAppState(nullptr);
  fs::remove_all(cache);
  resetClipIndex();
  const std::size_t listed = scanInto(*app, cache);
  if (listed < 400) {
    state.SkipWithError(("the scan listed " + std::to_string(listed) + " files, not 400").c_str());
    return;
  }
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      fs::remove_all(cache);
      resetClipIndex();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(scanInto(*app, cache));
  }
  stopClipartWorkers(*app);
}
BENCHMARK(BM_Scan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The longest pollClipLibrary of the last previewAll: a frame's share of taking results in,
// with their uploads.
double longestTakeMs = 0;

// Every item's preview at 90 pixels, waited for; the number of items still waiting.
std::size_t previewAll(AppState& app, std::vector<ClipItemRef>& items) {
  for (ClipItemRef& item : items) {
    ClipItemRef fresh = newClipItem(item->path, true, item->stamp, ClipInfo{});
    fresh->kind = item->kind;
    fresh->width = item->width;
    fresh->height = item->height;
    item = fresh;
    requestClipPreview(app, item, 90);
  }
  ClipartState& clipart = *app.clipart;
  longestTakeMs = 0;
  while (!clipart.waitingPreviews.empty()) {
    const auto start = std::chrono::steady_clock::now();
    pollClipLibrary(app);
    longestTakeMs =
        std::max(longestTakeMs,
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return clipart.waitingPreviews.size();
}

void BM_Previews(benchmark::State& state) {
  const bool warm = state.range(0) != 0;
  const fs::path settings = fs::temp_directory_path() / "torlen_clip_preview_bench";
  fs::remove_all(settings);
  AppStateRef app = newAppState(nullptr);
  app->settingsDir = settings.string();
  scanInto(*app, clipCacheDir(app->settingsDir));
  std::map<std::string, ClipItemRef> clips;
  std::map<std::string, bool> folders;
  for (const ClipFolderRef& root : app->clipart->libraryRoots) collectLibrary(root, clips, folders);
  std::vector<ClipItemRef> items;
  for (const auto& [path, item] : clips)
    if (!item->broken && item->kind != ckModel) items.push_back(item);
  // The results are taken in with their uploads, as the frame takes them.
  bench::startOffscreenGl();
  previewAll(*app, items);
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      for (const fs::directory_entry& entry :
           fs::directory_iterator(clipCacheDir(app->settingsDir)))
        if (entry.path().extension() == ".prev") fs::remove(entry.path());
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(previewAll(*app, items));
  }
  state.counters["items"] = static_cast<double>(items.size());
  state.counters["longest_take_ms"] = longestTakeMs;
  stopClipartWorkers(*app);
}
BENCHMARK(BM_Previews)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The image path against Pillow's, each best of five.
void BM_ImagePath(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / "torlen_clip_image_bench";
  fs::create_directories(dir);
  const bool jpeg = state.range(0) != 0;
  const std::string path = (dir / (jpeg ? "photo.jpg" : "screen.png")).string();
  runCommand("/usr/bin/python3 -c " +
             shellQuote("from PIL import Image\nimport numpy as np\n"
                        "w, h = " +
                        std::string(jpeg ? "4000, 3000" : "1920, 1080") +
                        "\n"
                        "a = (np.indices((h, w)).sum(0) % 251).astype('uint8')\n"
                        "Image.fromarray(np.dstack([a, a[::-1], a.T[:h, :w] if w <= h else a]))"
                        ".save('" +
                        path + "')\n"));
  const ClipPreview check = makeClipPreview(path, ckBitmap);
  if (check.broken || check.png.empty()) {
    state.SkipWithError("the picture gave no thumbnail");
    return;
  }
  double bestMs = 1e30;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const ImagePtr image = decodeImage(readLibraryFile(path, std::int64_t{512} << 20));
    const ImagePtr square = fitImageSquare(image, 160);
    benchmark::DoNotOptimize(encodePng(*square, false));
    bestMs = std::min(
        bestMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
  }
  const std::string peer = runCommand(
      "/usr/bin/python3 -c " +
      shellQuote("import io, time\nfrom PIL import Image\nbest = 1e30\nfor _ in range(5):\n"
                 "    t = time.perf_counter()\n    im = Image.open('" +
                 path +
                 "'); im.load()\n"
                 "    s = min(160 / im.width, 160 / im.height)\n"
                 "    small = im.convert('RGBA').resize((max(1, round(im.width * s)), "
                 "max(1, round(im.height * s))), Image.NEAREST)\n"
                 "    canvas = Image.new('RGBA', (160, 160), (0, 0, 0, 0))\n"
                 "    canvas.paste(small, ((160 - small.width) // 2, (160 - small.height) // 2))\n"
                 "    out = io.BytesIO(); canvas.save(out, 'PNG', compress_level=0)\n"
                 "    best = min(best, (time.perf_counter() - t) * 1000)\nprint(best)\n"));
  const double peerMs = std::atof(peer.c_str());
  state.counters["torlen_ms"] = bestMs;
  state.counters["pillow_ms"] = peerMs;
  state.counters["ratio"] = peerMs > 0 ? bestMs / peerMs : 0;
}
BENCHMARK(BM_ImagePath)->Arg(0)->Arg(1)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
