#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "geometry/nest/nest_place.h"

namespace torlen {

// A part order with orientation preferences (-1: free choice).
struct NestGenome {
  std::vector<std::int64_t> order;
  std::vector<std::int64_t> orientationChoices;  // by part index
};

// xoroshiro128+ (rotations 55, 14, 36).
struct NestRng {
  std::uint64_t s0 = 0;
  std::uint64_t s1 = 0;
};

// The state words (seed >> 16, seed & 0xFFFF), the jump of 2^64 steps, and one
// number drawn.
NestRng seedNestRng(std::uint64_t seed);
std::uint64_t nextNestRandom(NestRng& rng);
// Uniform integer in 0 .. m.
std::uint64_t nestUniformInt(NestRng& rng, std::uint64_t m);
// Uniform float in [0, 1) from the top 52 bits.
double nestUniformFloat(NestRng& rng);

struct NestSearch {
  NestSheet sheet;
  NestRng rng;
  std::vector<std::pair<NestGenome, NestScore>> population;
  std::vector<NestGenome> queue;  // taken from the end
  std::vector<std::int64_t> areaOrder;
  std::int64_t greedyNext = 0;
  bool greedyDone = false;
  bool hasBest = false;  // best holds a complete nest
  NestResult best;
  NestScore bestScore;
  NestResult current;
  std::int64_t evaluations = 0;
  std::int64_t generations = 0;
};

// The seed the worker gives every search.
inline constexpr std::uint64_t kNestSeed = 12345;

// Part indices by outer area, largest first; equal areas keep index order.
std::vector<std::int64_t> partsByArea(std::span<const PolygonSet> parts);

NestSearch initNestSearch(std::span<const PolygonSet> parts, std::span<const Polyline> sheet,
                          const NestSettings& settings, std::int64_t maxSheets, std::uint64_t seed);

// One part of the greedy pass; true while parts are left.
bool greedyStep(NestSearch& search, const NestStopFn& stop);
// The greedy pass so far.
NestResult greedyResult(const NestSearch& search);
// One trial nest of the improvement phase; true when it found a new best.
bool searchStep(NestSearch& search, const NestStopFn& stop);

bool evaluateGenome(NestSearch& search, const NestGenome& genome, const NestStopFn& stop);
void breedGeneration(NestSearch& search);
NestGenome crossoverGenomes(NestSearch& search, const NestGenome& p1, const NestGenome& p2);
void mutateGenome(NestSearch& search, NestGenome& genome, std::int64_t count);
NestGenome randomGenome(NestSearch& search);

}  // namespace torlen
