// Saving and opening a project file against the peer path on the same document.
// Goals: save (documentToJson, the JSON text, our deflate at level 6, the write) and open (the
// read, our inflate, the bounded parse, documentFromJson) each within 1.5 times the peer
// (nlohmann-json's dump plus zlib's compress2 at level 6; zlib's uncompress plus nlohmann-json's
// parse) at 1/100, 1/10 and full size; a cost per MB of JSON that does not grow with size; the
// peak of memory held while opening within 5 times the JSON text.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <nlohmann/json.hpp>

#include "base/json_parse.h"
#include "document/projectjson/projectjson.h"
#include "document/torlenfile.h"
#include "side_by_side.h"
#include "tools/tool.h"

// Bytes held through operator new, and their peak, to measure what opening holds.
namespace {
std::atomic<std::int64_t> gHeld{0};
std::atomic<std::int64_t> gPeak{0};
}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  const std::int64_t held = gHeld += static_cast<std::int64_t>(malloc_usable_size(p));
  std::int64_t peak = gPeak.load(std::memory_order_relaxed);
  while (held > peak && !gPeak.compare_exchange_weak(peak, held)) {}
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  gHeld -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace torlen;
using Json = nlohmann::ordered_json;

// 10,000 closed paths of 100 vertices and 1,000,000 moves over ten toolpaths (feeds, every
// tenth an arc, powers on the last, a laser), divided by the scale.
DocumentPtr makeProject(int scale) {
  DocumentPtr doc = newDocument();
  const int paths = 10000 / scale;
  for (int i = 0; i < paths; ++i) {
    auto o = std::make_shared<DocObject>();
    o->id = newObjectId(*doc);
    o->layer = 1;
    o->path.closed = true;
    const double cx = (i % 100) * 12.5, cy = (i / 100) * 12.5;
    for (int k = 0; k < 100; ++k) {
      const double a = k * 0.06283185307179587;
      Vertex v;
      v.p = {cx + 5.3 * std::cos(a), cy + 4.7 * std::sin(a)};
      o->path.verts.push_back(v);
    }
    doc->objects.push_back(o);
  }
  const int movesEach = 100000 / scale;
  for (int t = 0; t < 10; ++t) {
    const bool laser = t == 9;
    ToolpathPtr tp = newToolpath("Toolpath " + std::to_string(t), laser ? "Laser Cut" : "Profile",
                                 newTool("Tool", laser ? tkLaser : tkEndMill, 6));
    tp->id = newObjectId(*doc);
    tp->moves.reserve(static_cast<std::size_t>(movesEach));
    for (int i = 0; i < movesEach; ++i) {
      Move m;
      m.kind = i % 10 == 9 ? mkArcCW : mkFeed;
      m.x = 0.013 * i + t;
      m.y = std::sin(i * 0.001) * 100.0;
      m.z = -1.5 - (i % 7) * 0.25;
      if (m.kind == mkArcCW) {
        m.cx = m.x - 1.25;
        m.cy = m.y + 0.75;
      }
      m.feed = 1200 + (i % 5) * 100;
      if (laser) m.power = 40 + (i % 60);
      tp->moves.push_back(m);
    }
    tp->seconds = movesEach * 0.05;
    doc->toolpaths.push_back(tp);
  }
  return doc;
}

std::string compactText(const Json& node) {
  return node.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void BM_ProjectFile(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const bool open = state.range(1) == 1;
  const DocumentPtr doc = makeProject(scale);
  const Json node = documentToJson(*doc);
  const std::string text = compactText(node);
  const auto path = std::filesystem::temp_directory_path() /
                    ("torlen_bench_" + std::to_string(scale) + ".torlen");
  writeTorlen(path, "project", node, {}, {}, {});

  // The peer's stream and ours must both give the same text back.
  Bytes peerZ(compressBound(static_cast<uLong>(text.size())));
  uLongf peerZSize = peerZ.size();
  compress2(peerZ.data(), &peerZSize, reinterpret_cast<const Bytef*>(text.data()),
            static_cast<uLong>(text.size()), 6);
  const TorlenParts parts = readTorlenFile(path, "project");
  if (parts.json != text) {
    state.SkipWithError("the saved file does not hold the document's JSON text");
    return;
  }
  std::int64_t peakOver = 0;
  if (open) {
    auto ours = [&] {
      const std::int64_t before = gHeld.load();
      gPeak = before;
      const DocumentPtr back = documentFromJson(parseJson(readTorlenFile(path, "project").json));
      benchmark::DoNotOptimize(back.get());
      peakOver = std::max(peakOver, gPeak.load() - before);
    };
    std::string back(text.size(), '\0');
    auto peer = [&] {
      uLongf size = back.size();
      uncompress(reinterpret_cast<Bytef*>(back.data()), &size, peerZ.data(), peerZSize);
      const Json parsed = Json::parse(back);
      benchmark::DoNotOptimize(&parsed);
    };
    bench::timeInTurns(state, "peer", ours, peer);
  } else {
    Bytes z(peerZ.size());
    auto ours = [&] { writeTorlen(path, "project", documentToJson(*doc), {}, {}, {}); };
    auto peer = [&] {
      const std::string dumped = compactText(node);
      uLongf size = z.size();
      compress2(z.data(), &size, reinterpret_cast<const Bytef*>(dumped.data()),
                static_cast<uLong>(dumped.size()), 6);
    };
    bench::timeInTurns(state, "peer", ours, peer);
  }
  const double mb = static_cast<double>(text.size()) / 1e6;
  state.counters["json_mb"] = mb;
  state.counters["torlen_ms_per_mb"] = state.counters["torlen_ms"] / mb;
  if (open)
    state.counters["peak_x"] = static_cast<double>(peakOver) / static_cast<double>(text.size());
  state.SetLabel(open ? "open" : "save");
  std::filesystem::remove(path);
}

BENCHMARK(BM_ProjectFile)
    ->ArgsProduct({{100, 10, 1}, {0, 1}})
    ->ArgNames({"scale", "open"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
