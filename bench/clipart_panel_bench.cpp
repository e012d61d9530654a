// The Clipart panel and its services, off-screen on Mesa's software OpenGL. Goals (Release),
// absolute: no peer draws this panel.
// - searchClipTree over 20,000 clips in 500 folders: at most 2 ms, linear in the clips (10,000
//   in 250 folders beside it);
// - one clipartPanel frame listing a 400-clip folder whose previews are all in: at most 4 ms of
//   UI-thread CPU (the UI build and endUiFrame);
// - ownFolders of 1,000 folders: at most 0.2 ms; a clipExportDialog frame: at most 1 ms;
// - reported: the frames while a cold 400-tile folder's previews arrive from the preview
//   threads, with their uploads (the longest and the mean).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include "bench_window.h"
#include "clipart/clipart.h"
#include "clipart/library/library.h"
#include "clipart/library/library_steps.h"
#include "clipart/panel/panel.h"
#include "document/document.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "imaging/image.h"
#include "imaging/png/png.h"
#include "state/app_state.h"
#include "ui/render/render.h"
#include "ui/render/renderer2d.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 600, kHeight = 900;
constexpr UiRect kPanel{10, 10, 320, 880};

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::exit(1);
}

ClipFolderRef newFolder(const std::string& path, const std::string& name) {
  auto folder = std::make_shared<ClipFolder>();
  folder->path = path;
  folder->name = name;
  folder->user = 1;
  return folder;
}

// folders of 40 clips under one root; every 40th clip is tagged "roses".
ClipFolderRef searchTree(int folders) {
  ClipFolderRef root = newFolder("/lib", "My clipart");
  for (int f = 0; f < folders; ++f) {
    ClipFolderRef folder =
        newFolder("/lib/Folder " + std::to_string(f), "Folder " + std::to_string(f));
    for (int i = 0; i < 40; ++i) {
      auto item = std::make_shared<ClipItem>();
      item->name = "Drawing " + std::to_string(f * 40 + i);
      item->path = folder->path + "/" + item->name + ".svg";
      item->description = "A line drawing to cut or engrave";
      item->tags = {"drawing", "outline"};
      if (i == 17) item->tags.push_back("Roses");
      item->user = true;
      folder->clips.push_back(item);
    }
    root->children.push_back(folder);
  }
  return root;
}

// range(0) folders of 40 clips.
void BM_SearchClipTree(benchmark::State& state) {
  const ClipFolderRef root = searchTree(static_cast<int>(state.range(0)));
  std::vector<ClipSearchHit> hits;
  searchClipTree(root, "rose", hits);
  if (static_cast<std::int64_t>(hits.size()) != state.range(0))
    fail("the search found the wrong clips");
  for (auto _ : state) {
    hits.clear();
    searchClipTree(root, "rose", hits);
    benchmark::DoNotOptimize(hits.data());
  }
  state.counters["clips"] = static_cast<double>(state.range(0) * 40);
  // Linear in the clips: about the same rate at both sizes.
  state.counters["clips_per_s"] = benchmark::Counter(static_cast<double>(state.range(0)) * 40,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SearchClipTree)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

// 1,000 own folders: 50 at the top, each holding 19.
void BM_OwnFolders(benchmark::State& state) {
  AppStateRef app = newAppState(nullptr);
  ClipartState& clipart = clipartOf(*app);
  clipart.started = clipart.firstInstalled = true;
  ClipFolderRef root = newFolder("/lib", "My clipart");
  for (int f = 0; f < 50; ++f) {
    ClipFolderRef top =
        newFolder(root->path + "/Top " + std::to_string(f), "Top " + std::to_string(f));
    for (int c = 0; c < 19; ++c)
      top->children.push_back(newFolder(top->path + "/Sub " + std::to_string(c), "Sub"));
    root->children.push_back(top);
  }
  clipart.libraryRoots = {root};
  if (ownFolders(*app).size() != 1001) fail("ownFolders did not list the 1,000 folders");
  for (auto _ : state) benchmark::DoNotOptimize(ownFolders(*app));
}
BENCHMARK(BM_OwnFolders)->Unit(benchmark::kMicrosecond);

using bench::OffscreenUi;

// One frame of draw in the side panel's place, clipped to it as the dock's scroll area is; its
// UI-thread CPU milliseconds.
template <class Draw>
double frame(OffscreenUi& screen, Draw draw) {
  UiContext& ui = *screen.ui;
  renderTo(screen.target, clearOp(0, 0, 0, 0, false));
  const double c0 = bench::threadCpuMs();
  beginUiFrame(ui, 1.0 / 60);
  pushClip(*ui.renderer, kPanel);
  beginArea(ui, kPanel);
  draw();
  endArea(ui);
  popClip(*ui.renderer);
  endUiFrame(ui);
  const double cpu = bench::threadCpuMs() - c0;
  gpuFinish();
  endRenderTo(nullptr);
  return cpu;
}

template <class Draw>
void timeFrames(benchmark::State& state, OffscreenUi& screen, Draw draw) {
  for (int i = 0; i < 5; ++i) frame(screen, draw);  // layouts, textures and widget states settle
  double cpu = 0;
  long frames = 0;
  for (auto _ : state) {
    cpu += frame(screen, draw);
    ++frames;
  }
  state.counters["cpu_ms_per_frame"] = cpu / static_cast<double>(frames);
  state.counters["vertices"] = static_cast<double>(screen.ui->renderer->lastVertexCount);
}

// A 400-clip folder whose previews are all in: half drawings of four 250-point rings and half
// pictures with their 90-pixel PNG (range(0) 0), or pictures only (1).
void BM_PanelFrame(benchmark::State& state) {
  OffscreenUi screen = bench::offscreenUi(kWidth, kHeight);
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  app->ui = screen.ui;
  ClipartState& clipart = clipartOf(*app);
  clipart.started = clipart.firstInstalled = true;
  ClipFolderRef root = newFolder("/lib", "My clipart");
  ClipFolderRef folder = newFolder("/lib/Flowers", "Flowers");
  ImagePtr image = newImage(90, 90, 4);
  for (std::size_t i = 0; i < image->pixels.size(); ++i)
    image->pixels[i] = static_cast<std::uint8_t>(i * 7 % 251);
  const Bytes png = encodePng(*image, true);
  for (int i = 0; i < 400; ++i) {
    auto item = std::make_shared<ClipItem>();
    item->name = "Flower " + std::to_string(i);
    const bool picture = i % 2 != 0 || state.range(0) == 1;
    item->path = folder->path + "/" + item->name + (picture ? ".png" : ".svg");
    item->user = true;
    item->previewState = 2;
    item->loaded = true;
    if (picture) {
      item->kind = ckBitmap;
      item->png = png;
    } else {
      item->kind = ckVectors;
      for (int ring = 0; ring < 4; ++ring) {
        Polyline line;
        for (int k = 0; k <= 250; ++k) {
          const double a = 2 * M_PI * k / 250;
          const double radius = 0.1 + 0.1 * ring + 0.02 * std::sin(7 * a);
          line.push_back(Vec2{0.5 + radius * std::cos(a), 0.5 + radius * std::sin(a)});
        }
        item->rings.push_back(std::move(line));
      }
    }
    folder->clips.push_back(item);
  }
  root->children.push_back(folder);
  clipart.libraryRoots = {root};
  clipart.selectedFolder = folder;
  clipart.listingKey = folder->path;
  const auto draw = [&] { clipartPanel(*app); };
  frame(screen, draw);
  if (!clipart.waitingPreviews.empty()) fail("a tile asked for a preview that was in");
  timeFrames(state, screen, draw);
}
BENCHMARK(BM_PanelFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ExportDialogFrame(benchmark::State& state) {
  OffscreenUi screen = bench::offscreenUi(kWidth, kHeight);
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  app->ui = screen.ui;
  ClipartState& clipart = clipartOf(*app);
  clipart.started = clipart.firstInstalled = true;
  ClipFolderRef root = newFolder("/lib", "My clipart");
  for (int f = 0; f < 20; ++f)
    root->children.push_back(
        newFolder(root->path + "/F" + std::to_string(f), "F" + std::to_string(f)));
  clipart.libraryRoots = {root};
  ClipExportState& dialog = clipart.exportState;
  dialog.mode = cemVectors;
  dialog.name = "Sign";
  dialog.description = "A house sign";
  dialog.tagsText = "sign, house";
  openClipExportWindow(dialog);
  const auto draw = [&] { clipExportDialog(*app); };
  frame(screen, draw);
  if (!dialog.window || !dialog.window->open) fail("the dialog did not stay open");
  timeFrames(state, screen, draw);
}
BENCHMARK(BM_ExportDialogFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// 400 SVG drawings in one folder, scanned, then frames of the panel listing it while the cold
// previews arrive: the longest and the mean frame, and how many frames it took.
void BM_FramesWhilePreviewsArrive(benchmark::State& state) {
  const fs::path base = fs::temp_directory_path() / "torlen_clip_panel_bench";
  fs::remove_all(base);
  const fs::path lib = base / "lib" / "Drawings";
  fs::create_directories(lib);
  for (int i = 0; i < 400; ++i) {
    std::ofstream svg(lib / ("Drawing " + std::to_string(i) + ".svg"));
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='100mm' height='100mm' "
           "viewBox='0 0 100 100'><path d='M 10 10 L 90 10 L "
        << 20 + i % 60 << " 90 Z'/><circle cx='50' cy='50' r='" << 5 + i % 30 << "'/></svg>";
  }
  OffscreenUi screen = bench::offscreenUi(kWidth, kHeight);
  double longest = 0, total = 0, longestWall = 0;
  long frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(base / "settings");
    resetClipIndex();
    AppStateRef app = newAppState(nullptr);
    app->doc = newDocument();
    app->ui = screen.ui;
    app->settingsDir = (base / "settings").string();
    ClipartState& clipart = clipartOf(*app);
    startLibraryScanOf(
        *app, LibraryScanRequest{"", (base / "lib").string(), clipCacheDir(app->settingsDir), ""});
    clipart.started = true;
    while (clipart.requestedGen > clipart.appliedGen) {
      pollLibraryScan(*app);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    clipart.firstInstalled = true;
    ClipFolderRef folder;
    for (const ClipFolderRef& root : clipart.libraryRoots)
      for (const ClipFolderRef& child : root->children)
        if (child->clips.size() == 400) folder = child;
    if (!folder) fail("the scan did not list the 400 drawings");
    clipart.selectedFolder = folder;
    state.ResumeTiming();
    for (;;) {
      const auto w0 = std::chrono::steady_clock::now();
      const double cpu = frame(screen, [&] {
        pollClipLibrary(*app);
        clipartPanel(*app);
      });
      longestWall = std::max(
          longestWall,
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count());
      longest = std::max(longest, cpu);
      total += cpu;
      ++frames;
      std::size_t done = 0;
      for (const ClipItemRef& item : folder->clips)
        if (item->previewState == 2) ++done;
      if (done == folder->clips.size()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    state.PauseTiming();
    stopClipartWorkers(*app);
    state.ResumeTiming();
  }
  state.counters["longest_cpu_ms"] = longest;
  state.counters["longest_wall_ms"] = longestWall;
  state.counters["mean_cpu_ms"] = total / static_cast<double>(frames);
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FramesWhilePreviewsArrive)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
