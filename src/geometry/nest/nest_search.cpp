/*
 * Looks for a good nest by trial: a greedy pass places the parts largest first, then an
 * evolutionary search varies the part order and the preferred orientations and keeps the best
 * score. initNestSearch comes first, greedyStep is called until it returns false, and only then
 * can searchStep do its work, since it needs the complete greedy nest as first parent. Each
 * searchStep takes one genome from the queue and breeds a new generation when the queue is empty.
 * The trials share one NestSheet, so a trial must be scored and copied out before the next one
 * releases its sheets.
 */
#include "geometry/nest/nest_search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "geometry/polygon/polygon.h"

namespace torlen {

namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
// Two genomes outlive each generation; 11 children and one random genome then give 12 trials
// before the next sorting.
constexpr std::size_t kSurvivors = 2;
constexpr int kChildren = 11;

// 0 for a part the sheet does not hold.
std::size_t orientationCount(const NestSearch& search, std::int64_t part) {
  const auto& lists = search.sheet.orientations;
  if (part < 0 || static_cast<std::size_t>(part) >= lists.size()) return 0;
  return lists[static_cast<std::size_t>(part)].size();
}

// n must be at least 1: for 0, n - 1 would wrap to the largest value.
std::int64_t uniformIndex(NestSearch& search, std::size_t n) {
  return static_cast<std::int64_t>(nestUniformInt(search.rng, n - 1));
}

// A parent index favouring the best entries of a population of b.
std::size_t drawParent(NestSearch& search, std::size_t b) {
  const double u = nestUniformFloat(search.rng);
  // Squaring u pulls the index towards 0. With b = 2, index 0 comes up while 2 * u * u < 1, that
  // is for u below about 0.707, some 71% of the draws.
  const double pick = std::trunc(static_cast<double>(b) * u * u);
  return std::min(b - 1, static_cast<std::size_t>(pick));
}

}  // namespace

NestRng seedNestRng(std::uint64_t seed) {
  NestRng rng{seed >> 16, seed & 0xFFFF};
  constexpr std::uint64_t kJump[] = {0xbeac0467eba5facbULL, 0xd86b048b86aa9922ULL};
  std::uint64_t s0 = 0;
  std::uint64_t s1 = 0;
  for (std::uint64_t word : kJump) {
    // The generator steps once per bit, set or not; the states met at the set bits are combined by
    // XOR, and that combination is the state after the jump.
    for (int b = 0; b < 64; ++b) {
      if (word & (std::uint64_t{1} << b)) {
        s0 ^= rng.s0;
        s1 ^= rng.s1;
      }
      nextNestRandom(rng);
    }
  }
  rng.s0 = s0;
  rng.s1 = s1;
  nextNestRandom(rng);
  return rng;
}

std::uint64_t nextNestRandom(NestRng& rng) {
  const std::uint64_t s0 = rng.s0;
  // The sum is taken from the old state, so it has to come before the two words are replaced.
  const std::uint64_t result = s0 + rng.s1;
  const std::uint64_t t = s0 ^ rng.s1;
  rng.s0 = std::rotl(s0, 55) ^ t ^ (t << 14);
  rng.s1 = std::rotl(t, 36);
  return result;
}

std::uint64_t nestUniformInt(NestRng& rng, std::uint64_t m) {
  // Returns without using up a draw, and keeps the modulo by m below from dividing by zero.
  if (m == 0) return 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t accept = kMax - kMax % m;
  std::uint64_t x = nextNestRandom(rng);
  // At most 22 numbers are drawn, so the loop ends whatever the generator yields; the last one is
  // then used as it is.
  for (int draw = 1; draw < 22 && x > accept; ++draw) x = nextNestRandom(rng);
  // For m == kMax, m + 1 would wrap to 0, and the whole 64-bit range is wanted anyway.
  return m == kMax ? x : x % (m + 1);
}

double nestUniformFloat(NestRng& rng) {
  // A double holds 52 bits exactly, so nothing rounds up to 1: the largest result is 1 - 2^-52.
  return static_cast<double>(nextNestRandom(rng) >> 12) * 0x1p-52;
}

std::vector<std::int64_t> partsByArea(std::span<const PolygonSet> parts) {
  std::vector<double> areas;
  areas.reserve(parts.size());
  for (const PolygonSet& part : parts) {
    double sum = 0;
    for (const Polyline& ring : part) {
      const double a = polygonArea(ring);
      // Rings of negative area, the holes, do not count: a 10 x 10 part with a 4 x 4 hole ranks as
      // 100, not 84.
      if (a > 0) sum += a;
    }
    areas.push_back(std::abs(sum));
  }
  std::vector<std::int64_t> order(parts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::int64_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
    return areas[static_cast<std::size_t>(a)] > areas[static_cast<std::size_t>(b)];
  });
  return order;
}

NestSearch initNestSearch(std::span<const PolygonSet> parts, std::span<const Polyline> sheet,
                          const NestSettings& settings, std::int64_t maxSheets,
                          std::uint64_t seed) {
  NestSearch search;
  search.sheet = prepareSheet(parts, sheet, settings, maxSheets);
  search.rng = seedNestRng(seed);
  search.areaOrder = partsByArea(parts);
  search.bestScore = NestScore{kInt64Max, kInt64Max, kInt64Max, kInt64Max};
  return search;
}

NestResult greedyResult(const NestSearch& search) {
  const std::vector<std::int64_t> choices(search.areaOrder.size(), -1);
  return buildNestResult(search.sheet, search.areaOrder, choices);
}

bool greedyStep(NestSearch& search, const NestStopFn& stop) {
  if (search.greedyDone) return false;
  // A stop ends the greedy pass for good: greedyDone is set below and the parts placed so far
  // become the current result.
  const bool stopped = stop && stop();
  if (search.greedyNext == 0) releaseSheets(search.sheet);
  const auto n = static_cast<std::int64_t>(search.areaOrder.size());
  if (search.greedyNext < n && !stopped) {
    placePart(search.sheet, search.areaOrder[static_cast<std::size_t>(search.greedyNext)], -1,
              stop);
    // Counts the parts tried, whether or not placePart found room for them.
    ++search.greedyNext;
    if (search.greedyNext < n && (!stop || !stop())) return true;
  }
  search.greedyDone = true;
  NestResult result = greedyResult(search);
  // A stop seen here marks the nest incomplete even when the last part has been tried.
  result.complete = search.greedyNext == n && (!stop || !stop());
  ++search.evaluations;
  result.evaluations = search.evaluations;
  search.current = result;
  // An incomplete nest never becomes the best, so hasBest stays false and searchStep refuses to
  // run.
  if (result.complete) {
    search.bestScore = scoreNest(search.sheet);
    search.best = result;
    search.hasBest = true;
    search.population.push_back(
        {NestGenome{search.areaOrder, result.orientationChoices}, search.bestScore});
  }
  return false;
}

// Returns false when stopped between parts; the sheets then hold only a partial nest, which must
// not be scored.
bool evaluateGenome(NestSearch& search, const NestGenome& genome, const NestStopFn& stop) {
  releaseSheets(search.sheet);
  for (std::int64_t p : genome.order) {
    if (stop && stop()) return false;
    placePart(search.sheet, p, genome.orientationChoices[static_cast<std::size_t>(p)], stop);
  }
  return true;
}

bool searchStep(NestSearch& search, const NestStopFn& stop) {
  if (!search.sheet.ready || !search.hasBest || search.areaOrder.size() < 2) return false;
  if (search.queue.empty()) breedGeneration(search);
  if (search.queue.empty()) return false;
  // The genome is moved out before the pop destroys its slot. If the trial is stopped, this genome
  // is dropped uncounted and the rest of the queue waits for the next call.
  const NestGenome genome = std::move(search.queue.back());
  search.queue.pop_back();
  if (!evaluateGenome(search, genome, stop)) return false;
  ++search.evaluations;
  const NestScore score = scoreNest(search.sheet);
  NestResult result = buildNestResult(search.sheet, genome.order, genome.orientationChoices);
  result.evaluations = search.evaluations;
  search.current = result;
  // Worse trials join the population as well; breedGeneration does the selection later.
  search.population.push_back({genome, score});
  // A tie keeps the older best. The false returned below looks the same to the caller as a stopped
  // trial.
  if (score < search.bestScore) {
    search.bestScore = score;
    search.best = std::move(result);
    return true;
  }
  return false;
}

void breedGeneration(NestSearch& search) {
  auto& population = search.population;
  // The sort is stable, so of two equal scores the one already in front, the older, survives the
  // cut.
  std::stable_sort(population.begin(), population.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  if (population.size() > kSurvivors) population.resize(kSurvivors);
  if (population.empty()) return;
  ++search.generations;
  const std::size_t b = population.size();
  for (int k = 0; k < kChildren; ++k) {
    const std::size_t e = drawParent(search, b);
    NestGenome child;
    if (b > 1 && nestUniformFloat(search.rng) < 0.5) {
      std::size_t second = e;
      for (int tries = 0; tries < 8 && second == e; ++tries) second = drawParent(search, b);
      // After 8 repeats of the same parent the neighbour is taken: with b = 2 and e = 1, that is
      // (1 + 1) % 2 = 0.
      if (second == e) second = (e + 1) % b;
      child = crossoverGenomes(search, population[e].first, population[second].first);
    } else {
      child = population[e].first;
    }
    // Draws 0 to 2 and adds 1, so a child gets one to three mutations and a plain copy of a parent
    // is normally varied.
    mutateGenome(search, child, static_cast<std::int64_t>(nestUniformInt(search.rng, 2)) + 1);
    search.queue.push_back(std::move(child));
  }
  // Pushed last and therefore tried first, as the queue is taken from its end.
  search.queue.push_back(randomGenome(search));
}

// Keeps a slice of p1's order in place and fills the other positions with the remaining parts in
// p2's order. Both orders must be permutations of the same parts. With p1 = 0 1 2 3 4, p2 = 4 3 2
// 1 0 and the slice at positions 1 to 2, the child is 4 1 2 3 0.
NestGenome crossoverGenomes(NestSearch& search, const NestGenome& p1, const NestGenome& p2) {
  const std::size_t n = p1.order.size();
  if (n < 2) return p1;
  auto b = static_cast<std::size_t>(nestUniformInt(search.rng, n - 1));
  auto a = static_cast<std::size_t>(nestUniformInt(search.rng, n - 1));
  if (a < b) std::swap(a, b);
  NestGenome child;
  child.orientationChoices = p1.orientationChoices;
  child.order.assign(n, -1);
  std::vector<bool> used(p1.orientationChoices.size(), false);
  for (std::size_t i = b; i <= a; ++i) {
    child.order[i] = p1.order[i];
    used[static_cast<std::size_t>(p1.order[i])] = true;
  }
  std::size_t pos = 0;
  for (std::int64_t q : p2.order) {
    if (used[static_cast<std::size_t>(q)]) continue;
    // Jumps over the slice once; with b = 0 this happens before the first part is written.
    if (pos == b) pos = a + 1;
    if (pos >= n) break;
    child.order[pos++] = q;
    // A part takes its orientation preference from the parent that gave it its position; those in
    // the slice keep p1's.
    child.orientationChoices[static_cast<std::size_t>(q)] =
        p2.orientationChoices[static_cast<std::size_t>(q)];
  }
  return child;
}

// Applies count mutations, each one of six equally likely kinds. The first four change the order
// and keep it a permutation; the last two touch one part's orientation preference.
void mutateGenome(NestSearch& search, NestGenome& genome, std::int64_t count) {
  std::vector<std::int64_t>& order = genome.order;
  const std::size_t n = order.size();
  if (n == 0) return;
  for (std::int64_t m = 0; m < count; ++m) {
    switch (nestUniformInt(search.rng, 5)) {
      case 0: {
        const std::int64_t i = uniformIndex(search, n);
        const std::int64_t j = uniformIndex(search, n);
        std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
        break;
      }
      case 1: {
        const std::int64_t i = uniformIndex(search, n);
        const std::int64_t j = uniformIndex(search, n);
        const std::int64_t q = order[static_cast<std::size_t>(i)];
        order.erase(order.begin() + i);
        // After the erase n - 1 entries are left, so j = n - 1 is still valid and means the end:
        // moving 0 to 3 in A B C D gives B C D A.
        order.insert(order.begin() + j, q);
        break;
      }
      case 2: {
        const std::int64_t j = uniformIndex(search, n);
        const std::int64_t i = uniformIndex(search, n);
        if (i != j) {
          std::reverse(order.begin() + std::min(i, j), order.begin() + std::max(i, j) + 1);
        }
        break;
      }
      case 3: {
        const std::int64_t i = uniformIndex(search, n);
        // Brings entry i to the front and shifts those before it back by one: 7 5 9 with i = 2
        // becomes 9 7 5.
        std::rotate(order.begin(), order.begin() + i, order.begin() + i + 1);
        break;
      }
      case 4: {
        const std::int64_t q = order[static_cast<std::size_t>(uniformIndex(search, n))];
        const std::size_t c = orientationCount(search, q);
        genome.orientationChoices[static_cast<std::size_t>(q)] =
            c >= 2 ? uniformIndex(search, c) : -1;
        break;
      }
      default: {
        const std::int64_t q = order[static_cast<std::size_t>(uniformIndex(search, n))];
        genome.orientationChoices[static_cast<std::size_t>(q)] = -1;
        break;
      }
    }
  }
}

NestGenome randomGenome(NestSearch& search) {
  NestGenome genome;
  genome.order = search.areaOrder;
  // A Fisher-Yates shuffle: for four parts i runs 3, 2, 1 and swaps with an index from 0 to i.
  // Empty and single-entry orders skip the loop.
  for (std::size_t i = genome.order.size(); i-- > 1;) {
    std::swap(genome.order[i],
              genome.order[static_cast<std::size_t>(nestUniformInt(search.rng, i))]);
  }
  genome.orientationChoices.assign(search.areaOrder.size(), -1);
  for (std::size_t i = 0; i < genome.orientationChoices.size(); ++i) {
    const std::size_t c = orientationCount(search, static_cast<std::int64_t>(i));
    // About three in ten of the parts with a choice get a fixed preference; the others stay free.
    if (c > 1 && nestUniformFloat(search.rng) < 0.3) {
      genome.orientationChoices[i] = uniformIndex(search, c);
    }
  }
  return genome;
}

}  // namespace torlen
