// Goals: pushUndo on a document of 100,000 path objects holding 5,000,000
// vertices takes at most twice as long as copying the same vertices as plain
// vectors (timed in turns with it), the least any snapshot does; and keeping the
// picking order, which runs every frame (syncSelectionOrder, then
// selectedInOrder), takes under 1 ms at 100,000 objects with 1,000 selected.
// Both run at 1,000, 10,000 and 100,000 objects to show how they grow.
//
// Freed memory stays with the process, as in a long-running program whose
// undo steps come and go, so that neither side of the comparison measures the
// kernel handing out fresh pages.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/undo.h"
#include "side_by_side.h"

namespace torlen {
namespace {

constexpr int kVerticesPerObject = 50;

// Closed traced outlines, 50 vertices each unless asked, made one after
// another as an import makes them.
DocumentPtr tracedDocument(int objects, int verticesPerObject = kVerticesPerObject) {
  DocumentPtr doc = newDocument();
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> coord(0, 300);
  for (int i = 0; i < objects; ++i) {
    Path path;
    path.closed = true;
    path.verts.resize(verticesPerObject);
    for (Vertex& v : path.verts) v.p = {coord(rng), coord(rng)};
    addPathObject(*doc, path, "Trace");
  }
  return doc;
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "document_bench: %s\n", what);
    std::exit(1);
  }
}

// pushUndo beside copying the same vertices as plain vectors, in turns within each iteration;
// a third arm, not reported, drops the snapshot and the copy between iterations.
void BM_PushUndo(benchmark::State& state) {
  DocumentPtr doc = tracedDocument(static_cast<int>(state.range(0)));
  pushUndo(*doc, "Check");
  std::size_t cloned = 0;
  for (const DocObjectPtr& o : doc->undoSteps.back().objects) cloned += o->path.verts.size();
  check(cloned == doc->objects.size() * kVerticesPerObject, "a snapshot lost vertices");
  check(doc->undoSteps.back().objects[0] != doc->objects[0], "a snapshot shares objects");
  clearUndo(*doc);
  std::vector<std::vector<Vertex>> copy;
  const auto times = bench::timeArmsInTurns(
      state, [&] { pushUndo(*doc, "Move"); },
      [&] {
        copy.reserve(doc->objects.size());
        for (const DocObjectPtr& o : doc->objects) copy.push_back(o->path.verts);
        benchmark::DoNotOptimize(copy.data());
      },
      [&] {
        clearUndo(*doc);
        copy = {};
      });
  state.counters["torlen_ms"] = times[0].bestMs;
  state.counters["copy_ms"] = times[1].bestMs;
  state.counters["time_x"] = times[0].bestMs / times[1].bestMs;
  state.SetItemsProcessed(state.iterations() * state.range(0) * kVerticesPerObject);
}
BENCHMARK(BM_PushUndo)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// 1 in 100 objects selected, picked in a random order. Without the objects'
// boxes kept each call walks the objects once; with 50 vertices an object lies a
// page from the next, with 4 five share one. With them kept (boxes 1, as the
// views' picking keeps them) only the listed selected objects are visited.
void BM_SelectionOrder(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  DocumentPtr doc = tracedDocument(objects, static_cast<int>(state.range(1)));
  if (state.range(2)) topLevelBounds(*doc);
  std::mt19937_64 rng(11);
  std::vector<DocObjectPtr> picked;
  std::sample(doc->objects.begin(), doc->objects.end(), std::back_inserter(picked), objects / 100,
              rng);
  std::shuffle(picked.begin(), picked.end(), rng);
  for (const DocObjectPtr& o : picked) {
    o->selected = true;
    doc->selectionOrder.push_back(o->id);
  }
  check(selectedInOrder(*doc) == picked, "the picking order was not kept");
  for (auto _ : state) {
    syncSelectionOrder(*doc);
    benchmark::DoNotOptimize(selectedInOrder(*doc).data());
  }
  state.counters["selected"] = static_cast<double>(picked.size());
}
BENCHMARK(BM_SelectionOrder)
    ->ArgsProduct({{1000, 10000, 100000}, {kVerticesPerObject, 4}, {0, 1}})
    ->ArgNames({"objects", "vertices", "boxes"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace torlen

int main(int argc, char** argv) {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest glibc takes
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
