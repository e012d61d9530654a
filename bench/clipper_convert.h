#pragma once

// What the benchmarks against Clipper share: polygon sets to and from
// Clipper's integer paths at the clipping scale, so that both engines see the
// same input; the check that two results cover the same region, made with
// Clipper alone; and the clock of the turns taken within each iteration.

#include <polyclipping/clipper.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "geometry/polygon/polygon.h"

namespace torlen {

inline ClipperLib::Paths toClipper(const PolygonSet& set) {
  ClipperLib::Paths out;
  out.reserve(set.size());
  for (const Polyline& r : set) {
    ClipperLib::Path p;
    p.reserve(r.size());
    for (Vec2 v : r)
      p.push_back({static_cast<ClipperLib::cInt>(std::round(v.x * kClipScale)),
                   static_cast<ClipperLib::cInt>(std::round(v.y * kClipScale))});
    out.push_back(std::move(p));
  }
  return out;
}

inline PolygonSet fromClipper(const ClipperLib::Paths& paths) {
  PolygonSet out;
  out.reserve(paths.size());
  for (const ClipperLib::Path& p : paths) {
    Polyline r;
    r.reserve(p.size());
    for (const ClipperLib::IntPoint& q : p)
      r.push_back({static_cast<double>(q.X) / kClipScale, static_cast<double>(q.Y) / kClipScale});
    out.push_back(std::move(r));
  }
  return out;
}

// The area, in drawing units, covered by one of the two sets and not by the
// other, each taken non-zero.
inline double mismatchArea(const PolygonSet& a, const PolygonSet& b) {
  ClipperLib::Clipper c;
  c.AddPaths(toClipper(a), ClipperLib::ptSubject, true);
  c.AddPaths(toClipper(b), ClipperLib::ptClip, true);
  ClipperLib::Paths x;
  c.Execute(ClipperLib::ctXor, x, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  double area = 0;
  for (const ClipperLib::Path& p : x) area += ClipperLib::Area(p);
  return std::abs(area) / (kClipScale * kClipScale);
}

// Wall-clock milliseconds of one call of f.
template <class F>
double millisecondsOf(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// ours() and theirs() in turn within each iteration, so that a busy machine
// slows both alike; reports each arm's fastest time and ours over Clipper's
// (x_clipper). Before timing, their results must cover the same region to
// within allowance (in square drawing units).
template <class Ours, class Theirs>
void timeInTurns(benchmark::State& state, Ours&& ours, Theirs&& theirs, double allowance) {
  const double mismatch = mismatchArea(ours(), theirs());
  state.counters["mismatch"] = mismatch;
  if (!(mismatch <= allowance)) {
    state.SkipWithError(("the results differ by " + std::to_string(mismatch) + ", more than " +
                         std::to_string(allowance))
                            .c_str());
    return;
  }
  double oursMs = 1e30;
  double theirsMs = 1e30;
  for (auto _ : state) {
    oursMs = std::min(oursMs, millisecondsOf([&] { benchmark::DoNotOptimize(ours()); }));
    theirsMs = std::min(theirsMs, millisecondsOf([&] { benchmark::DoNotOptimize(theirs()); }));
  }
  state.counters["torlen_ms"] = oursMs;
  state.counters["clipper_ms"] = theirsMs;
  state.counters["x_clipper"] = oursMs / theirsMs;
}

}  // namespace torlen
