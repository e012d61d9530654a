#include "tools/tool_outline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "base/constants.h"
#include "tools/tool_profile.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }

OutlineSource sourceOf(const Tool& tool) {
  OutlineSource source;
  source.threadMill = tool.kind == tkThreadMill;
  source.numbers = {bitsOf(tool.diameter), bitsOf(tool.shankDiameter), bitsOf(tool.neckLength)};
  if (source.threadMill) {
    source.numbers[3] = bitsOf(tool.threadPitch);
    source.numbers[4] = static_cast<std::uint64_t>(tool.threadTeeth);
    source.numbers[5] = bitsOf(tool.fluteLength);
    source.numbers[6] = bitsOf(tool.includedAngle);
  } else {
    source.profile = tool.profile;
  }
  return source;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The bits in which two points of a and b differ from each other.
[[gnu::target("avx2")]] inline __m256i pairDifference(const Vec2* a, const Vec2* b) {
  return _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
}

// No bit set: no difference.
[[gnu::target("avx2")]] inline bool noBits(__m256i diff) {
  return _mm256_testz_si256(diff, diff) != 0;
}

// The bits in which the four points from i and the four from j differ.
[[gnu::target("avx2")]] inline __m256i quadDifference(const Vec2* a, const Vec2* b, std::size_t i,
                                                      std::size_t j) {
  return _mm256_or_si256(
      _mm256_or_si256(pairDifference(a + i, b + i), pairDifference(a + i + 2, b + i + 2)),
      _mm256_or_si256(pairDifference(a + j, b + j), pairDifference(a + j + 2, b + j + 2)));
}

// Bit for bit, as memcmp answers, but two points a load and no branch per
// point: the profile compare is most of a cached query's work. Ranges may
// overlap, which an equality test allows: the last run of a long profile and
// the second half of a short one end where the profile ends.
[[gnu::target("avx2")]] bool samePointsAvx2(const Vec2* a, const Vec2* b, std::size_t count) {
  if (count < 2) {
    __m128i diff = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
    return _mm_testz_si128(diff, diff) != 0;
  }
  if (count < 4) {
    return noBits(
        _mm256_or_si256(pairDifference(a, b), pairDifference(a + count - 2, b + count - 2)));
  }
  if (count < 8) return noBits(quadDifference(a, b, 0, count - 4));
  __m256i diff = quadDifference(a, b, count - 8, count - 4);  // the last eight
  for (std::size_t i = 0; i + 8 < count; i += 8) {
    diff = _mm256_or_si256(quadDifference(a, b, i, i + 4), diff);
  }
  return noBits(diff);
}
#endif

// The same count of points with the same bits.
bool samePoints(const std::vector<Vec2>& a, const std::vector<Vec2>& b) {
  std::size_t count = a.size();
  if (count != b.size()) return false;
  if (count == 0) return true;
#if defined(__x86_64__) && defined(__GNUC__)
  if (__builtin_cpu_supports("avx2")) return samePointsAvx2(a.data(), b.data(), count);
#endif
  return std::memcmp(a.data(), b.data(), count * sizeof(Vec2)) == 0;
}

// The check every cached query makes; it reads the shape once and allocates
// nothing.
bool builtFrom(const OutlineSource& source, const Tool& tool) {
  const std::array<std::uint64_t, 7>& n = source.numbers;
  if (source.threadMill != (tool.kind == tkThreadMill) || n[0] != bitsOf(tool.diameter) ||
      n[1] != bitsOf(tool.shankDiameter) || n[2] != bitsOf(tool.neckLength)) {
    return false;
  }
  if (source.threadMill) {
    return n[3] == bitsOf(tool.threadPitch) &&
           n[4] == static_cast<std::uint64_t>(tool.threadTeeth) &&
           n[5] == bitsOf(tool.fluteLength) && n[6] == bitsOf(tool.includedAngle);
  }
  return samePoints(tool.profile, source.profile);
}

// The murmur3 finaliser: every input bit moves every output bit.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

struct KeyHash {
  std::uint64_t h = 0x9e3779b97f4a7c15ULL;
  void add(std::uint64_t word) { h = mix(h ^ word) + 0x9e3779b97f4a7c15ULL; }
  void add(double value) { add(bitsOf(value + 0.0)); }  // + 0.0 makes -0 into +0
};

// The level at or below a scaled radius (its floor): NaN and values below 0
// give 0, values above 255 give 255, before any conversion. Between the
// clamps the conversion truncates, which for positive values is the floor.
int levelIndex(double scaled) {
  if (!(scaled > 0)) return 0;
  if (scaled >= kOutlineLevels - 1) return kOutlineLevels - 1;
  return static_cast<int>(scaled);
}

// levelIndex(std::round(scaled)) without the library call. Doubling is
// exact, and between the clamps the floor of 2 × scaled is odd just when the
// fraction of scaled is a half or more, so halves round up as std::round
// rounds them.
int nearestLevel(double scaled) {
  if (!(scaled > 0)) return 0;
  if (scaled >= kOutlineLevels - 1) return kOutlineLevels - 1;
  return (static_cast<int>(scaled + scaled) + 1) >> 1;
}

// The intervals of one level: the sampled runs at least floor wide, joined
// to the neck and shank above the profile where they are as wide.
void fillLevel(const ToolOutline& outline, const ProfileSolid& solid, double neckLength,
               double floor, std::vector<OutlineInterval>& level) {
  const double step = outline.height / (kOutlineSamples - 1);
  const std::vector<double>& r = outline.samples;
  const std::vector<double>& z = outline.sampleHeights;
  for (std::size_t j = 0; j < r.size();) {
    if (!(r[j] >= floor)) {
      ++j;
      continue;
    }
    std::size_t k = j;
    while (k < r.size() && r[k] >= floor) ++k;
    level.push_back({z[j], z[k - 1]});
    j = k;
  }
  double height = outline.height, neck = solid.neckRadius, neckTop = solid.neckTop;
  bool shank = solid.shankRadius >= floor;  // the shank is at least this wide
  double top = shank ? kOutlineTop : neckTop;
  bool neckWide = neck >= floor;
  if (level.empty()) {
    if (neckWide) {
      level.push_back({height, top});
    } else if (shank) {
      level.push_back({neckTop, kOutlineTop});
    }
    return;
  }
  OutlineInterval& last = level.back();
  bool reachesTop = last.high >= height - 1.5 * step;
  if (neckWide) {
    if (reachesTop) {
      last.high = top;
    } else {
      level.push_back({height, top});
    }
  } else if (shank) {
    if (reachesTop && neckLength <= 1e-9) {
      last.high = kOutlineTop;
    } else {
      level.push_back({neckTop, kOutlineTop});
    }
  }
}

std::shared_ptr<const ToolOutline> makeOutline(const Tool& tool) {
  auto outline = std::make_shared<ToolOutline>();
  outline->key = shapeKey(tool);
  outline->source = sourceOf(tool);
  std::vector<Vec2> points = toolProfile(tool);
  ProfileSolid solid = profileSolid(tool, points);
  outline->height = solid.height;
  for (Vec2 p : points) outline->maxRadius = maxSkipNaN(outline->maxRadius, p.x);
  std::vector<double>& heights = outline->sampleHeights;
  for (int i = 0; i < kOutlineSamples; ++i)
    heights.push_back(i * outline->height / (kOutlineSamples - 1));
  // The corners: a thread mill's tooth tips are as wide as the tool only at their own heights.
  for (Vec2 p : points)
    if (p.y > 0 && p.y < outline->height) heights.push_back(p.y);
  std::sort(heights.begin(), heights.end());
  heights.erase(std::unique(heights.begin(), heights.end(),
                            [](double a, double b) { return b - a < 1e-12; }),
                heights.end());
  for (double z : heights) outline->samples.push_back(solidRadiusAt(solid, z));
  const double maxRadius = outline->maxRadius;
  for (int h = 0; h < kOutlineLevels; ++h) {
    std::vector<OutlineInterval>& level = outline->levels[h];
    fillLevel(*outline, solid, tool.neckLength, h * maxRadius / (kOutlineLevels - 1) - 1e-9, level);
    if (h >= 1 && !level.empty() && level.front().high < kOutlineTop) outline->undercut = true;
  }
  const double halfStep = 0.5 * maxRadius / (kOutlineLevels - 1);
  for (int i = 0; i < kOutlineLevels; ++i) {
    double radius = i * maxRadius / (kOutlineLevels - 1);
    const std::vector<OutlineInterval>& level = outline->levels[i];
    if (!outline->bands.empty() && outline->bands.back().intervals == level) {
      outline->bands.back().rHigh = radius + halfStep;
    } else {
      outline->bands.push_back({std::max(radius - halfStep, 0.0), radius + halfStep, level});
    }
  }
  return outline;
}

// Out of line: the cached path below stays small enough to inline.
[[gnu::noinline]] const ToolOutline& rebuildOutline(const Tool& tool) {
  // The old outline may be shared with clones: it is released, never changed.
  tool.outlineCache = makeOutline(tool);
  return *tool.outlineCache;
}

inline const ToolOutline& currentOutline(const Tool& tool) {
  const ToolOutline* outline = tool.outlineCache.get();
  if (!outline || !builtFrom(outline->source, tool)) return rebuildOutline(tool);
  return *outline;
}

// The intervals of the level nearest to radius |r| (rounded), or null
// outside the tool.
const std::vector<OutlineInterval>* levelAt(const ToolOutline& outline, double r) {
  double h = std::fabs(r);
  if (!(h <= outline.maxRadius + 1e-9) || !(outline.maxRadius > 0)) return nullptr;
  return &outline.levels[nearestLevel(h / outline.maxRadius * (kOutlineLevels - 1))];
}

// levelAt of the tool's current outline. The level is found first and the
// shape checked after, so the check overlaps the division and the level's
// address waits in a register rather than the radius in memory.
const std::vector<OutlineInterval>* currentLevelAt(const Tool& tool, double r) {
  const ToolOutline* outline = tool.outlineCache.get();
  if (outline) {
    const std::vector<OutlineInterval>* level = levelAt(*outline, r);
    if (builtFrom(outline->source, tool)) return level;
  }
  return levelAt(rebuildOutline(tool), r);
}

}  // namespace

std::int64_t shapeKey(const Tool& tool) {
  KeyHash hash;
  auto addPoint = [&](Vec2 p) {
    hash.add(p.x);
    hash.add(p.y);
  };
  if (tool.kind == tkThreadMill) {
    ThreadForm form = threadForm(tool);
    hash.add(static_cast<std::uint64_t>(threadPointCount(form)));
    forEachThreadPoint(form, addPoint);
  } else {
    hash.add(static_cast<std::uint64_t>(tool.profile.size()));
    for (Vec2 p : tool.profile) addPoint(p);
  }
  hash.add(tool.shankDiameter);
  hash.add(tool.neckLength);
  return std::bit_cast<std::int64_t>(hash.h);
}

const ToolOutline& buildToolOutline(const Tool& tool) { return currentOutline(tool); }

bool toolUndercuts(const Tool& tool) {
  return hasShapeProfile(tool) && currentOutline(tool).undercut;
}

double formHeightAt(const Tool& tool, double r) {
  const ToolOutline& outline = currentOutline(tool);
  double h = std::fabs(r);
  double widest = outline.maxRadius;
  if (!(h <= widest + 1e-9) || !(widest > 0)) return kInf;
  double t = h / widest * (kOutlineLevels - 1);
  int i0 = levelIndex(t);
  int i1 = std::min(i0 + 1, kOutlineLevels - 1);
  auto lowest = [&](int i) {
    const std::vector<OutlineInterval>& level = outline.levels[i];
    return level.empty() ? kInf : level.front().low;
  };
  double z0 = lowest(i0), z1 = lowest(i1);
  if (z0 == kInf || z1 == kInf) return std::min(z0, z1);
  return z0 + (t - i0) * (z1 - z0);
}

double solidStartAt(const Tool& tool, double r) {
  if (!hasShapeProfile(tool)) {
    double z = toolHeightAt(tool, r);
    return std::isfinite(z) ? z : kInf;
  }
  const std::vector<OutlineInterval>* level = currentLevelAt(tool, r);
  double start = kInf;
  if (level) {
    for (const OutlineInterval& interval : *level) {
      if (interval.high >= kOutlineIntoShank) start = std::min(start, interval.low);
    }
  }
  return start;
}

double solidTopAt(const Tool& tool, double r) {
  if (!hasShapeProfile(tool)) return toolHeightAt(tool, r) != kInf ? kOutlineTop : -kInf;
  const std::vector<OutlineInterval>* level = currentLevelAt(tool, r);
  return level && !level->empty() ? level->front().high : -kInf;
}

std::vector<OutlineBand> outlineBands(const Tool& tool) {
  if (!hasShapeProfile(tool)) return {};
  return currentOutline(tool).bands;
}

double lowestBladeTop(const Tool& tool) {
  double lowest = kOutlineTop;
  if (!hasShapeProfile(tool)) return lowest;
  const ToolOutline& outline = currentOutline(tool);
  for (int h = 1; h < kOutlineLevels; ++h) {
    if (!outline.levels[h].empty()) lowest = std::min(lowest, outline.levels[h].front().high);
  }
  return lowest;
}

}  // namespace torlen
