// The output commands against the calls they are built on, on the same inputs: Save Toolpaths of
// 50 toolpaths with 1,000,000 moves against writeGcodeFile (one file, and one file per tool for
// 5 tools), Export of a 2,000-object project as SVG and DXF against exportSvg and exportDxf with
// the write, and loading the cutting simulation with those toolpaths against queuing them
// directly. Goals: at most 1.02x for one G-code file, 1.05x for the others. Each pair's output
// is compared once before anything is timed.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "commands/files/files.h"
#include "commands/files/files_steps.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/document.h"
#include "document/object_edit.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "geometry/core/affine.h"
#include "geometry/path/path_build.h"
#include "geometry/path/path_transform.h"
#include "offscreen_gl.h"
#include "post/builtin_posts.h"
#include "post/gcode_output.h"
#include "post/post_loading.h"
#include "side_by_side.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "tools/tool.h"
#include "vectorio/dxf/dxf.h"
#include "vectorio/svg/svg.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// Each toolpath holds one opening rapid and 19,999 feeds, so the 50 together come to 1,000,000
// moves.
constexpr std::size_t kToolpaths = 50;
constexpr std::size_t kMovesEach = 20000;

// The folder is made on the first call and shared by every case in the process. mkdtemp writes the
// chosen name over the X's, so the template has to be a writable array and not a literal. main
// deletes the folder once the benchmarks have run.
const fs::path& outputFolder() {
  static const fs::path folder = [] {
    char name[] = "/tmp/torlen_output_bench_XXXXXX";
    if (!mkdtemp(name)) std::abort();
    return fs::path(name);
  }();
  return folder;
}

// Opened in binary, so the comparisons see the files byte for byte.
std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text without its "(Created: ...)" line, whose second may differ between two runs.
std::string withoutCreatedLine(std::string text) {
  const std::size_t at = text.find("(Created:");
  // Only the text up to the line break goes and the break itself stays. If no break follows, the
  // huge count from npos makes erase run to the end of the text.
  if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
  return text;
}

// Rows of feeds 0.5 mm apart over a 200 x 100 mm stock, on tool numbers 1 to toolCount.
std::vector<ToolpathPtr> outputToolpaths(std::int64_t toolCount) {
  std::vector<ToolPtr> tools;
  for (std::int64_t n = 1; n <= toolCount; ++n) {
    ToolPtr tool = newTool("Mill " + std::to_string(n), tkEndMill, 2.0 + static_cast<double>(n));
    tool->id = n;
    tool->toolNumber = n;
    tools.push_back(tool);
  }
  std::vector<ToolpathPtr> out;
  for (std::size_t t = 0; t < kToolpaths; ++t) {
    // Tools are dealt out in turn: with 5 tools, toolpaths 0, 5, 10 and so on share tool 1, which
    // gives ten toolpaths per tool and a different tool at each step of the list.
    ToolpathPtr tp = newToolpath("Pass " + std::to_string(t), "Pocket", tools[t % tools.size()]);
    tp->id = static_cast<std::int64_t>(t + 1);
    tp->safeZ = 5;
    tp->homeZ = 20;
    tp->moves.reserve(kMovesEach);
    tp->moves.push_back({mkRapid, 0, 0, 5});
    for (std::size_t i = 1; i < kMovesEach; ++i) {
      // A row is 400 moves, and odd rows run backwards so the path snakes without jumps: i = 399
      // is at x = 199.5 in row 0, and i = 400 at x = 200 in row 1. The last row is 49, at y =
      // 24.5.
      const double row = std::floor(static_cast<double>(i) / 400);
      const double along = static_cast<double>(i % 400) * 0.5;
      const double x = static_cast<int>(row) % 2 ? 200 - along : along;
      // The depth follows x between -1.1 and -0.9, so it changes along a row as well.
      tp->moves.push_back({mkFeed, x, std::fmod(row * 0.5, 100), -1 - 0.1 * std::sin(x)});
    }
    out.push_back(tp);
  }
  return out;
}

AppStateRef outputApp() {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  JobSetup job = app->doc->job;
  job.width = 200;
  job.height = 100;
  job.thickness = 18;
  job.origin = soCenter;
  setJobSetup(*app->doc, job);
  app->settingsDir = outputFolder().string();
  app->settingsFile.saveOff = true;
  // BM_SaveToolpaths takes posts[0] for the direct call, so this post has to be found among the
  // built-in ones.
  for (const BuiltInPost& p : builtInPosts())
    if (p.fileName == "GCode_arcs_mm.pp")
      app->posts.push_back(buildPostFromText(p.text, std::string(p.fileName), {}));
  return app;
}

void BM_SaveToolpaths(benchmark::State& state) {
  const std::int64_t tools = state.range(0);
  AppStateRef app = outputApp();
  // The mode has to switch on the same condition as the groups and the file names below, so that
  // command and peer write the same set of files.
  app->settings.toolChangeMode = tools > 1 ? 0 : 1;
  const std::vector<ToolpathPtr> toolpaths = outputToolpaths(tools);
  const std::string ours = (outputFolder() / "ours.nc").string();
  const std::string peer = (outputFolder() / "peer.nc").string();
  // Options and groups are made once, outside the timing, whereas the post job is made anew for
  // each file inside the peer's timed call.
  const OutputOptions options = makePostOptions(*app);
  const std::vector<std::vector<ToolpathPtr>> groups =
      tools > 1 ? groupToolpathsByTool(toolpaths)
                : std::vector<std::vector<ToolpathPtr>>{toolpaths};
  auto writePeer = [&] {
    for (const std::vector<ToolpathPtr>& group : groups) {
      const std::string file = tools > 1 ? perToolFilePath(peer, group) : peer;
      writeGcodeFile(app->posts[0], group, makePostJob(*app), file, options);
    }
  };
  // This first save provides the file to compare and shows any failure before timing. Replacing is
  // allowed because every later run writes over the same files.
  if (!saveToolpathsGcode(*app, ours, toolpaths, {.replace = true})) {
    state.SkipWithError(app->statusMessage.c_str());
    return;
  }
  writePeer();
  for (const std::vector<ToolpathPtr>& group : groups) {
    const std::string a = tools > 1 ? perToolFilePath(ours, group) : ours;
    const std::string b = tools > 1 ? perToolFilePath(peer, group) : peer;
    // The program's file name is the one line that differs.
    std::string ta = withoutCreatedLine(readAll(a)), tb = withoutCreatedLine(readAll(b));
    const std::string na = fs::path(a).filename().string(), nb = fs::path(b).filename().string();
    // The search resumes at the spot just replaced, so it ends only because the new name does not
    // contain the old one.
    for (std::size_t at = tb.find(nb); at != std::string::npos; at = tb.find(nb, at))
      tb.replace(at, nb.size(), na);
    if (ta != tb) {
      state.SkipWithError("the command's G-code differs from writeGcodeFile's");
      return;
    }
  }
  bench::timeInTurns(
      state, "writeGcodeFile",
      [&] { saveToolpathsGcode(*app, ours, toolpaths, {.replace = true}); }, writePeer);
}
BENCHMARK(BM_SaveToolpaths)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->MinTime(2);

// 2,000 closed outlines of 24 vertices with arcs, in a grid over the stock.
AppStateRef exportApp() {
  AppStateRef app = outputApp();
  for (int i = 0; i < 2000; ++i) {
    // The grid has 50 columns and 40 rows around the centred origin, with centres from (-95, -45)
    // to (91.2, 44.7). Outlines are at most 3 mm by 2 mm, less than the 3.8 and 2.3 mm steps, so
    // they do not overlap.
    const double cx = -95 + (i % 50) * 3.8, cy = -45 + (i / 50) * 2.3;
    std::vector<Vec2> points;
    for (int k = 0; k < 24; ++k) {
      const double a = k * 6.283185307179586 / 24;
      points.push_back({cx + 1.5 * std::cos(a), cy + (k % 2 ? 1.0 : 0.8) * std::sin(a)});
    }
    Path path = pathFromPoints(points, true);
    // Every third vertex starts an arc, 8 of the 24, so both writers have to handle lines and arcs
    // within one outline.
    for (std::size_t k = 0; k < path.verts.size(); k += 3) {
      path.verts[k].kind = skArc;
      path.verts[k].bulge = 0.1;
    }
    addPathObject(*app->doc, path, "Outline");
  }
  return app;
}

void BM_ExportVectors(benchmark::State& state) {
  const bool svg = state.range(0) == 0;
  AppStateRef app = exportApp();
  // The app state is the same for both formats, so the file extension is all that tells the
  // command which one to write.
  const std::string ours = (outputFolder() / (svg ? "ours.svg" : "ours.dxf")).string();
  const std::string peer = (outputFolder() / (svg ? "peer.svg" : "peer.dxf")).string();
  auto writePeer = [&] {
    std::vector<Path> paths;
    for (const DocObjectPtr& object : app->doc->objects) paths.push_back(object->path);
    if (svg) {
      // SVG paths are moved by the job's origin offset before writing, while DXF paths go out in
      // the document's own coordinates.
      const Affine2 m = translateAffine(originOffset(app->doc->job));
      for (Path& p : paths) p = transformPath(p, m);
      writeFileAtomic(peer, exportSvg(paths, app->doc->job.width, app->doc->job.height));
    } else {
      writeFileAtomic(peer, exportDxf(paths, "0"));
    }
  };
  if (!exportVectors(*app, ours)) {
    state.SkipWithError(app->statusMessage.c_str());
    return;
  }
  writePeer();
  if (readAll(ours) != readAll(peer)) {
    state.SkipWithError("the command's export differs from the writer's");
    return;
  }
  bench::timeInTurns(
      state, svg ? "exportSvg" : "exportDxf", [&] { exportVectors(*app, ours); }, writePeer);
}
BENCHMARK(BM_ExportVectors)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_LoadSimulation(benchmark::State& state) {
  // The context has to exist before the simulation is loaded.
  bench::startOffscreenGl();
  AppStateRef app = outputApp();
  app->settings.simResolution = 768;
  app->doc->toolpaths = outputToolpaths(5);
  loadSimulation(*app, 2, false);
  StockSimObject& sim = *app->simulation.stock;
  // Read before queueDirectly clears the queue, since both ways fill the same simulation object.
  const std::int64_t queued = simMoveCount(sim);
  auto queueDirectly = [&] {
    clearSimMoves(sim);
    sim.connectTravel = true;
    // No tool has the id -1, so the first toolpath also counts as a tool change. With five tools
    // in turn, travel is finished before each of the 50 toolpaths and once more after the last.
    std::int64_t previousTool = -1;
    for (const ToolpathPtr& tp : app->doc->toolpaths) {
      if (tp->tool->id != previousTool) finishSimTravel(sim);
      previousTool = tp->tool->id;
      queueToolpath(sim, *tp, tp->color);
    }
    finishSimTravel(sim);
  };
  queueDirectly();
  // This compares the number of moves, not the moves themselves.
  if (simMoveCount(sim) != queued) {
    state.SkipWithError("loading queued other moves than queuing them directly");
    return;
  }
  bench::timeInTurns(
      state, "queueToolpath", [&] { loadSimulation(*app, 2, true); }, queueDirectly);
}
BENCHMARK(BM_LoadSimulation)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
}  // namespace torlen

int main(int argc, char** argv) {
  const int status = torlen::bench::runBenchmarks(argc, argv);
  // Runs after the last case, whatever the status. If no case used the folder, this call creates
  // it and removes it at once.
  std::filesystem::remove_all(torlen::outputFolder());
  return status;
}
