// Goal: a new nest preview (the poll's copy of the worker's snapshot and applyNestResult) on 500
// parts of 100 vertices with 200 other-side objects takes at most 1.2 times the library calls
// beneath on the same objects (cloneObject of each original, copyObjectShape into the live
// object, transformObject), and at most 4 ms, growing linearly with the vertices (run at 50,
// 100 and 200 vertices a part). Ours and the peer are timed in turn inside each iteration.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/constants.h"
#include "commands/edit/nest/nest.h"
#include "document/object_edit.h"
#include "document/object_transform.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "geometry/core/affine.h"
#include "geometry/path/path_build.h"
#include "state/app_state.h"

namespace torlen {
namespace {

using BenchClock = std::chrono::steady_clock;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "nest_session_bench: %s\n", what);
    std::exit(1);
  }
}

constexpr int kParts = 500;
constexpr int kOtherSide = 200;

Path ringPath(Vec2 centre, double radius, int vertices) {
  std::vector<Vec2> points;
  points.reserve(static_cast<std::size_t>(vertices));
  for (int i = 0; i < vertices; ++i) {
    const double a = kTwoPi * i / vertices;
    points.push_back({centre.x + radius * std::cos(a), centre.y + radius * (0.8 * std::sin(a))});
  }
  return pathFromPoints(points, true);
}

struct PreviewScene {
  AppStateRef app;
  NestResult result;
  // The other side's transform of each group, F x P x F.
  std::vector<Affine2> mirrored;
};

// A 1200 x 800 mm two-sided job: 500 parts of the vertices, the first 200 with an object of the
// other side under them, grouped one part each as the worker groups them; a packing that moves
// every part on the sheet in view.
PreviewScene previewScene(int vertices) {
  PreviewScene scene;
  scene.app = newAppState(nullptr);
  AppState& app = *scene.app;
  app.doc = newDocument();
  Document& doc = *app.doc;
  JobSetup job = doc.job;
  job.width = 1200;
  job.height = 800;
  job.doubleSided = true;
  setJobSetup(doc, job);
  const Affine2 flip = flipSideTransform(doc.job);
  auto session = std::make_shared<NestSession>();
  for (int i = 0; i < kParts; ++i) {
    const Vec2 centre{20.0 + (i % 25) * 46, 20.0 + (i / 25) * 38};
    DocObjectPtr part = addPathObject(doc, ringPath(centre, 18, vertices), "Part");
    session->parts.push_back(part);
    session->originals[part->id] = cloneObject(*part);
    NestPartGroup group{{part}, {}};
    if (i < kOtherSide) {
      DocObjectPtr under = addPathObject(doc, ringPath(centre, 9, vertices), "Under");
      transformObject(*under, flip);
      under->side = 1;
      session->otherSide.push_back(under);
      session->originals[under->id] = cloneObject(*under);
      group.otherSideMembers.push_back(under);
    }
    session->groups.push_back(std::move(group));
    const Affine2 p = mulAffine(translateAffine({3.0 + i % 7, 2.0 + i % 5}),
                                rotateAbout(kPi / 2 * (i % 4), centre));
    scene.result.sheetOf.push_back(0);
    scene.result.placements.push_back({true, p});
    scene.mirrored.push_back(mulAffine(flip, mulAffine(p, flip)));
  }
  scene.result.sheetsUsed = 1;
  scene.result.placedCount = kParts;
  session->active = true;
  session->groupsTaken = true;
  app.nest.session = session;
  return scene;
}

void runPreview(PreviewScene& scene) {
  NestResult latest = scene.result;  // what the poll copies out under the worker's lock
  applyNestResult(*scene.app, latest, true, {});
}

void runPeer(PreviewScene& scene) {
  const NestSession& session = *scene.app->nest.session;
  for (std::size_t k = 0; k < session.groups.size(); ++k) {
    const NestPartGroup& group = session.groups[k];
    for (const DocObjectPtr& member : group.members) {
      copyObjectShape(*member, *cloneObject(*session.originals.at(member->id)));
      transformObject(*member, scene.result.placements[k].transform);
    }
    for (const DocObjectPtr& other : group.otherSideMembers) {
      copyObjectShape(*other, *cloneObject(*session.originals.at(other->id)));
      transformObject(*other, scene.mirrored[k]);
    }
  }
}

std::vector<Vec2> scenePoints(const PreviewScene& scene) {
  std::vector<Vec2> points;
  for (const DocObjectPtr& object : scene.app->doc->objects)
    for (const Vertex& v : object->path.verts) points.push_back(v.p);
  return points;
}

void BM_NestPreview(benchmark::State& state) {
  PreviewScene scene = previewScene(static_cast<int>(state.range(0)));
  runPreview(scene);
  const std::vector<Vec2> ours = scenePoints(scene);
  runPeer(scene);
  const std::vector<Vec2> peer = scenePoints(scene);
  check(ours.size() == peer.size(), "the peer moved other objects");
  for (std::size_t i = 0; i < ours.size(); ++i)
    check(std::abs(ours[i].x - peer[i].x) < 1e-9 && std::abs(ours[i].y - peer[i].y) < 1e-9,
          "the preview and the peer differ");
  double oursSeconds = 0, peerSeconds = 0;
  for (auto _ : state) {
    const auto t0 = BenchClock::now();
    runPreview(scene);
    const auto t1 = BenchClock::now();
    runPeer(scene);
    const auto t2 = BenchClock::now();
    oursSeconds += std::chrono::duration<double>(t1 - t0).count();
    peerSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["previewMs"] = 1000 * oursSeconds / n;
  state.counters["peerMs"] = 1000 * peerSeconds / n;
  state.counters["ratio"] = peerSeconds > 0 ? oursSeconds / peerSeconds : 0;
}
BENCHMARK(BM_NestPreview)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
