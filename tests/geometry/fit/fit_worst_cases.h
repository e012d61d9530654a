#pragma once

// The hardest inputs of fitCurves at its finest settings (tolerance 1e-4, smoothing 100): dense
// open polylines of 40,000 samples each, where the Gaussian window spans thousands of samples
// and the fit needs hundreds of pieces. The geometry tests check the fit's bound on them; the
// fit benchmark times them.

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geometry/core/core.h"

namespace torlen::test {

inline constexpr int kWorstCaseSamples = 40000;
inline constexpr double kWorstCaseTolerance = 1e-4;
inline constexpr double kWorstCaseSmoothing = 100;

struct WorstCaseInput {
  std::string name;
  Polyline points;
};

// A hand's 3 mm stroke: a gentle wave with jitter of 5 times the tolerance.
inline Polyline noisyStroke() {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> jitter(-5e-4, 5e-4);
  Polyline out;
  for (int i = 0; i < kWorstCaseSamples; ++i) {
    const double x = 3.0 * i / (kWorstCaseSamples - 1);
    out.push_back({x + jitter(rng), 0.2 * std::sin(x * 4) + jitter(rng)});
  }
  return out;
}

// Ten turns of an Archimedean spiral from radius 1 to 21 mm with 0.01 mm of jitter.
inline Polyline noisySpiral() {
  std::mt19937 rng(6);
  std::uniform_real_distribution<double> jitter(-0.01, 0.01);
  Polyline out;
  const double turns = 10;
  for (int i = 0; i < kWorstCaseSamples; ++i) {
    const double a = 2 * 3.141592653589793 * turns * i / (kWorstCaseSamples - 1);
    const double r = 1 + 20 * i / double(kWorstCaseSamples - 1);
    out.push_back({r * std::cos(a) + jitter(rng), r * std::sin(a) + jitter(rng)});
  }
  return out;
}

// 100 teeth 2 mm wide and 9 mm high, 400 samples each, with 0.01 mm of jitter everywhere but
// on the sharp corners between them.
inline Polyline noisyZigzag() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> jitter(-0.01, 0.01);
  constexpr int kTeeth = 100, kPerTooth = kWorstCaseSamples / kTeeth;
  Polyline out;
  for (int k = 0; k < kTeeth; ++k) {
    const Vec2 a{2.0 * k, k % 2 ? 4.5 : -4.5}, b{2.0 * k + 2, k % 2 ? -4.5 : 4.5};
    for (int j = 0; j < kPerTooth; ++j) {
      const Vec2 p = a + (b - a) * (j / double(kPerTooth));
      out.push_back(j == 0 ? p : Vec2{p.x + jitter(rng), p.y + jitter(rng)});
    }
  }
  out.back() = {2.0 * kTeeth, kTeeth % 2 ? -4.5 : 4.5};
  return out;
}

inline std::vector<WorstCaseInput> worstCaseInputs() {
  return {{"noisy stroke", noisyStroke()}, {"spiral", noisySpiral()}, {"zigzag", noisyZigzag()}};
}

}  // namespace torlen::test
