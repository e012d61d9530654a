// The own file chooser: listing a folder of 20,000 entries against libstdc++'s
// std::filesystem::directory_iterator with std::stable_sort by the same comparison, and the
// chooser's frames off-screen on Mesa's software OpenGL (EGL, surfaceless).
// Goals: the listing at most 1.5 times the peer (time_x); one frame with 20,000 entries listed
// at most 1 ms of CPU and within 20 % of the frame with 200 (frame_cpu_ms, frame_x); the first
// frame after selecting a project with three 256 px sheet pictures at most 20 ms
// (first_preview_ms), later frames the plain frame (later_frame_ms).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "dialogs/common/common.h"
#include "dialogs/common/common_steps.h"
#include "document/torlenfile.h"
#include "fonts/ttf/ttf.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "imaging/image.h"
#include "imaging/png/png.h"
#include "offscreen_gl.h"
#include "side_by_side.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;
// Builds throwaway folders on disk, then times the chooser's listing and its drawn frames over
// them. The listing is first compared with a plain directory walk, name by name, so the two timed
// sides do the same work. The frame benchmarks share one fixture that owns the window, the
// interface context and the render target; a folder has to be opened through it before its frames
// are measured. Results are reported as counters holding the fastest frame seen, because the
// benchmark's own time also covers opening folders and other untimed steps.
constexpr const char* kChooserRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kChooserBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Counts only the calling thread's CPU time, so sleeping and work done on other threads are left
// out. A reading of 1 s and 500,000 ns gives 1000.5 ms.
double chooserCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A folder of files and a tenth as many subfolders, removed at the end.
struct ChooserFolder {
  fs::path path;
  ChooserFolder(const std::string& name, int entries) {
    // Prefers the memory-backed /dev/shm, which keeps disk speed out of the timings. The name and
    // process id keep folders of one run, and of parallel runs, apart.
    path = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    path /= "torlen-chooser-bench-" + name + "-" + std::to_string(::getpid());
    fs::create_directories(path);
    for (int i = 0; i < entries; ++i) {
      // 7919 is prime and shares no factor with 20,000 or 200, so the names are a shuffled but
      // complete set without duplicates. With 20,000 entries, i = 1 makes "Job 7919.torlen" and i
      // = 3 makes "Job 3757.svg". With zero entries the loop never runs, so nothing is divided by
      // zero.
      const std::string stem = "Job " + std::to_string((i * 7919) % entries);
      if (i % 10 == 0)
        fs::create_directory(path / stem);
      else
        std::fclose(std::fopen((path / (stem + (i % 3 ? ".torlen" : ".svg"))).c_str(), "w"));
    }
  }
  ~ChooserFolder() { fs::remove_all(path); }
};

std::vector<ChooserEntry> peerListing(const fs::path& folder, const std::string& type) {
  std::vector<ChooserEntry> entries;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    if (name[0] == '.') continue;
    const bool dir = e.is_directory();
    // Folders stay in whatever their name; only files are filtered by type.
    if (!dir && chooserExtension(name) != type) continue;
    entries.push_back(ChooserEntry{std::move(name), dir});
  }
  std::stable_sort(entries.begin(), entries.end(), chooserEntryBefore);
  return entries;
}

void BM_ListFolder(benchmark::State& state) {
  const ChooserFolder folder("list", 20000);
  AppStateRef app = newAppState(nullptr);
  app->fileChooser.folder = folder.path.string();
  app->fileChooser.types = {".torlen"};
  listChooserFolder(*app);
  const std::vector<ChooserEntry> peer = peerListing(folder.path, ".torlen");
  bool same = peer.size() == app->fileChooser.entries.size();
  // The size comparison above ends the loop at once on a mismatch, so the index stays inside both
  // lists.
  for (std::size_t i = 0; same && i < peer.size(); ++i)
    same = peer[i].name == app->fileChooser.entries[i].name;
  if (!same) {
    state.SkipWithError("the listing differs from the peer's");
    return;
  }
  bench::timeInTurns(
      state, "directory_iterator", [&] { listChooserFolder(*app); },
      [&] { benchmark::DoNotOptimize(peerListing(folder.path, ".torlen")); });
}
BENCHMARK(BM_ListFolder)->Unit(benchmark::kMillisecond)->Iterations(20);

// The chooser in an off-screen 1280 x 800 frame.
struct ChooserFrames {
  OsWindowRef window = std::make_shared<OsWindow>();
  AppStateRef app = newAppState(nullptr);
  GpuFramebuffer target;
  // The GL setup comes first because the renderer, the glyph atlases and the framebuffer are GPU
  // objects that need it; that is why they are created here and not in member initialisers.
  ChooserFrames() {
    bench::startOffscreenGl();
    window->width = 1280;
    window->height = 800;
    app->ui = newUiContext(window, newRenderer2D(),
                           loadGlyphAtlas(kChooserRegular, gpuAtlasTextureMaker()),
                           loadGlyphAtlas(kChooserBold, gpuAtlasTextureMaker()));
    target = newGpuFramebuffer(1280, 800, false, 1, tfRGBA8, false);
  }
  // The CPU milliseconds of one frame from its start to the flush.
  double frame() {
    renderTo(target, clearOp(0, 0, 0, 0, false));
    const double start = chooserCpuMs();
    beginUiFrame(*app->ui, 1.0 / 60);
    fileChooser(*app);
    endUiFrame(*app->ui);
    // Read before gpuFinish, so waiting for the drawing to complete is not counted, while the next
    // frame still starts with no work pending.
    const double ms = chooserCpuMs() - start;
    gpuFinish();
    endRenderTo(nullptr);
    return ms;
  }
  void open(const fs::path& folder) {
    app->settings.lastDir = folder.string();
    app->fileChooser.folder.clear();
    chooseSaveFile(*app, foOpenProject, std::vector<std::string>{".torlen"}, "", "");
    for (int i = 0; i < 3; ++i) frame();  // listed and placed
  }
};

void BM_ChooserFrame(benchmark::State& state) {
  // Declared before the frames, so both folders outlive the chooser that lists them.
  const ChooserFolder large("large", 20000), small("small", 200);
  ChooserFrames frames;
  double largeMs = 1e30, smallMs = 1e30;
  for (auto _ : state) {
    frames.open(large.path);
    // The minimum over 5 iterations of 5 frames drops those slowed by other activity.
    for (int i = 0; i < 5; ++i) largeMs = std::min(largeMs, frames.frame());
    frames.open(small.path);
    for (int i = 0; i < 5; ++i) smallMs = std::min(smallMs, frames.frame());
  }
  state.counters["frame_cpu_ms"] = largeMs;
  state.counters["small_frame_cpu_ms"] = smallMs;
  state.counters["frame_x"] = largeMs / smallMs;
}
BENCHMARK(BM_ChooserFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FirstPreviewFrame(benchmark::State& state) {
  // No generated entries: the project written below is the only file, which makes it index 0 in
  // the list.
  const ChooserFolder folder("previews", 0);
  Image picture;
  picture.width = picture.height = 256;
  picture.channels = 4;
  for (int i = 0; i < 256 * 256; ++i)
    picture.pixels.insert(picture.pixels.end(), {static_cast<std::uint8_t>(i), 90, 160, 255});
  const Bytes png = encodePng(picture, true);
  const std::vector<Bytes> sheets = {png, png};
  // One picture plus the two in sheets give the three that the check in the loop expects.
  writeTorlen(folder.path / "three.torlen", "project", nlohmann::ordered_json{{"format", "torlen"}},
              png, sheets, {});
  ChooserFrames frames;
  frames.open(folder.path);
  double firstMs = 1e30, laterMs = 1e30;
  for (auto _ : state) {
    // A frame with nothing selected comes first, so each iteration times a new selection and not a
    // repeated one.
    frames.app->fileChooser.selected = -1;
    frames.frame();
    frames.app->fileChooser.selected = 0;
    // Wall time, unlike the CPU time that frame() returns, so this figure includes waiting for the
    // GPU.
    const auto start = std::chrono::steady_clock::now();
    frames.frame();
    gpuFinish();
    firstMs = std::min(
        firstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    if (frames.app->fileChooser.previewTextures.size() != 3) {
      state.SkipWithError("the project's three pictures were not loaded");
      return;
    }
    // The selection is unchanged here, so this frame shows the cost once the pictures are loaded.
    laterMs = std::min(laterMs, frames.frame());
  }
  state.counters["first_preview_ms"] = firstMs;
  state.counters["later_frame_ms"] = laterMs;
}
BENCHMARK(BM_FirstPreviewFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace torlen

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
