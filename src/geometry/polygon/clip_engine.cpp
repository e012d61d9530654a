#include "geometry/polygon/clip_engine.h"
#include "geometry/polygon/clip_engine_steps.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "base/errors.h"
#include "base/scratch_vector.h"

namespace torlen {

namespace {

// Coordinates are at most 2^40 in magnitude, so differences stay below 2^41,
// side values below 2^83 and the numerators of crossing points below 2^126:
// all exact in 128-bit integers.
__extension__ typedef __int128 Int128;

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Rounding moves crossing points by up to half a unit, which can make new
// crossings next to them; each pass settles those. Ordinary input settles in
// two or three passes, dense crossings on a coarse grid in about a dozen.
constexpr int kMaxPasses = 64;

inline Int128 mul(std::int64_t a, std::int64_t b) { return static_cast<Int128>(a) * b; }

// Cross product of (b - a) and (p - a): positive when p lies to the left of
// the line from a to b.
inline Int128 orient(IntPoint a, IntPoint b, IntPoint p) {
  return mul(b.x - a.x, p.y - a.y) - mul(b.y - a.y, p.x - a.x);
}

inline int signOf(Int128 v) { return (v > 0) - (v < 0); }

// n / d rounded half away from zero, d > 0.
inline std::int64_t roundQuotient(Int128 n, Int128 d) {
  if (n >= 0) return static_cast<std::int64_t>((2 * n + d) / (2 * d));
  return -static_cast<std::int64_t>((-2 * n + d) / (2 * d));
}

struct Seg {
  IntPoint a;
  IntPoint b;
  std::int64_t tag;
};

struct SplitPoint {
  std::uint32_t seg;
  IntPoint p;
};

bool inBox(IntPoint p, const Seg& s) {
  return std::min(s.a.x, s.b.x) <= p.x && p.x <= std::max(s.a.x, s.b.x) &&
         std::min(s.a.y, s.b.y) <= p.y && p.y <= std::max(s.a.y, s.b.y);
}

// Adds p to seg's splits unless it is one of seg's endpoints.
inline void addSplit(ScratchVector<SplitPoint>& out, std::uint32_t index, const Seg& seg,
                     IntPoint p) {
  if (p != seg.a && p != seg.b) out.push_back({index, p});
}

inline void addSplitInside(ScratchVector<SplitPoint>& out, std::uint32_t index, const Seg& seg,
                           IntPoint p) {
  if (inBox(p, seg)) addSplit(out, index, seg, p);
}

// Whether side values l and r of a segment's ends relative to s's line keep
// it apart from s by more than one unit in x and y together: then no two
// points each within half a unit of one of them in x and in y meet, as
// those near s have side values within (|dx| + |dy|) / 2 of zero.
inline bool apartFromLine(const Seg& s, Int128 l, Int128 r) {
  const Int128 slack = std::abs(s.b.x - s.a.x) + std::abs(s.b.y - s.a.y);
  return (l > slack && r > slack) || (l < -slack && r < -slack);
}

// The split points of one pair; a is the segment later in the sweep. The
// results do not depend on which of the two comes first. Returns false when
// the two lie so far apart that no pieces cut from them can meet: a piece's
// ends are its segment's ends or rounded points of it, each within half a
// unit of the segment in x and y, and within its box.
bool intersectPair(const Seg& a, std::uint32_t ia, const Seg& b, std::uint32_t ib,
                   ScratchVector<SplitPoint>& out) {
  // Segments with an end in common meet only there unless they lie on one
  // line, and a common end is a split point of neither.
  if (a.a == b.a || a.a == b.b || a.b == b.a || a.b == b.b) {
    const IntPoint far = b.a == a.a || b.a == a.b ? b.b : b.a;
    if (orient(a.a, a.b, far) != 0) return true;
  }
  // l, r: sides of b's ends relative to a's line; o, m: of a's ends
  // relative to b's line.
  const Int128 l = orient(a.a, a.b, b.a);
  const Int128 r = orient(a.a, a.b, b.b);
  const int sl = signOf(l), sr = signOf(r);
  if (sl * sr > 0) {  // b lies strictly on one side of a's line
    if (apartFromLine(a, l, r)) return false;
    return !apartFromLine(b, orient(b.a, b.b, a.a), orient(b.a, b.b, a.b));
  }
  const Int128 o = orient(b.a, b.b, a.a);
  const Int128 m = orient(b.a, b.b, a.b);
  const int so = signOf(o), sm = signOf(m);
  if (so * sm > 0) return !apartFromLine(b, o, m);
  if (sl * sr < 0 && so * sm < 0) {
    // Proper crossing at a.a + (a.b - a.a) o / (o - m), each coordinate
    // rounded half away from zero.
    Int128 d = o - m;
    Int128 t = o;
    if (d < 0) {
      d = -d;
      t = -t;
    }
    const IntPoint p{roundQuotient(static_cast<Int128>(a.a.x) * d + (a.b.x - a.a.x) * t, d),
                     roundQuotient(static_cast<Int128>(a.a.y) * d + (a.b.y - a.a.y) * t, d)};
    addSplit(out, ia, a, p);
    addSplit(out, ib, b, p);
    return true;
  }
  if (sl == 0) addSplitInside(out, ia, a, b.a);
  if (sr == 0) addSplitInside(out, ia, a, b.b);
  if (so == 0) addSplitInside(out, ib, b, a.a);
  if (sm == 0) addSplitInside(out, ib, b, a.b);
  return true;
}

[[noreturn]] void throwTooLarge() {
  throw ValueError("too many polygon edges to clip (the limit is " +
                   std::to_string(kMaxClipSegments) + ")");
}

// Horizontal bands of equal height over the items' y ranges; each item is
// listed in every band it reaches, so work on one band sees only what lies
// near it. The height follows the items' mean height, and bands are merged
// while the lists would hold more than three entries per item.
struct Bands {
  std::int64_t minY = 0;
  int shift = 0;  // bands are 2^shift high
  std::size_t count = 1;
  ScratchVector<std::uint32_t> first;  // band b lists items[first[b] .. first[b + 1])
  ScratchVector<std::uint32_t> items;
  ScratchVector<std::uint32_t> fill;  // working space of makeBands
  ScratchVector<std::pair<std::int64_t, std::int64_t>> ranges;

  std::size_t bandOf(std::int64_t y) const {
    return static_cast<std::size_t>(static_cast<std::uint64_t>(y - minY) >> shift);
  }
};

// Bands over the items of order, each band keeping that order; rangeOf(i)
// gives item i's inclusive y range as a pair. Reuses the arrays of bands.
template <typename RangeOf>
void makeBands(Bands& bands, std::size_t size, const std::uint32_t* order, RangeOf rangeOf) {
  if (size < 256) {
    // One band over every coordinate the engine takes.
    bands.minY = -kMaxClipCoordinate;
    bands.shift = 62;
    bands.count = 1;
    bands.first.assign({0, static_cast<std::uint32_t>(size)});
    bands.items.assign(order, order + size);
    return;
  }
  // The ranges in order, read once.
  ScratchVector<std::pair<std::int64_t, std::int64_t>>& ranges = bands.ranges;
  ranges.resize(size);
  for (std::size_t k = 0; k < size; ++k) ranges[k] = rangeOf(order[k]);
  auto [lo, hi] = ranges[0];
  double heights = 0;
  for (std::size_t k = 0; k < size; ++k) {
    const auto [a, b] = ranges[k];
    lo = std::min(lo, a);
    hi = std::max(hi, b);
    heights += static_cast<double>(b - a);
  }
  const double span = static_cast<double>(hi - lo) + 1;
  const double mean = heights / static_cast<double>(size);
  const double want = std::min(span / (2 * mean + 1), std::sqrt(static_cast<double>(size)) * 4);
  const auto count = static_cast<std::uint64_t>(std::clamp(want, 1.0, 1e6));
  const auto extent = static_cast<std::uint64_t>(hi - lo);
  bands.minY = lo;
  bands.shift = std::bit_width(extent / count);
  while (true) {
    bands.count = static_cast<std::size_t>((extent >> bands.shift) + 1);
    std::size_t entries = 0;
    for (std::size_t k = 0; k < size; ++k) {
      const auto [a, b] = ranges[k];
      entries += bands.bandOf(b) - bands.bandOf(a) + 1;
    }
    if (bands.count == 1 || entries <= 3 * size) break;
    ++bands.shift;
  }
  bands.first.assign(bands.count + 1, 0);
  for (std::size_t k = 0; k < size; ++k) {
    const auto [a, b] = ranges[k];
    for (std::size_t band = bands.bandOf(a), e = bands.bandOf(b); band <= e; ++band)
      ++bands.first[band + 1];
  }
  for (std::size_t b = 0; b < bands.count; ++b) bands.first[b + 1] += bands.first[b];
  bands.items.resize(bands.first[bands.count]);
  bands.fill.assign(bands.first.begin(), bands.first.end() - 1);
  for (std::size_t k = 0; k < size; ++k) {
    const auto [a, b] = ranges[k];
    for (std::size_t band = bands.bandOf(a), e = bands.bandOf(b); band <= e; ++band)
      bands.items[bands.fill[band]++] = order[k];
  }
}

struct Active {
  std::int64_t maxX;
  std::int64_t minY;
  std::int64_t maxY;
  std::uint32_t index;
};

// A segment's box in the sweep, with the segment's index.
struct SweepBox {
  std::int64_t minX;
  Active active;
};

// The sweep order into order: by minimum x, equal ones by index. A key is
// the x above the smallest one shifted over the index (x differences take at
// most 42 bits, indices below kMaxClipSegments 22), so keys are unique. Many
// are sorted by a radix sort over the bytes in which the x differences
// differ; it is stable, so equal x stay in index order.
constexpr int kSweepIndexBits = 22;
static_assert(kMaxClipSegments <= std::size_t{1} << kSweepIndexBits);
static_assert(2 * kMaxClipCoordinate < std::int64_t{1} << (64 - kSweepIndexBits));

void sweepOrder(std::span<const Seg> segs, ScratchVector<std::uint64_t>& keys,
                ScratchVector<std::uint64_t>& spare, ScratchVector<std::uint32_t>& order) {
  const std::size_t n = segs.size();
  keys.resize(n);
  std::int64_t lo = std::numeric_limits<std::int64_t>::max(), hi = -lo;
  for (const Seg& seg : segs) {
    const std::int64_t x = std::min(seg.a.x, seg.b.x);
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto x = static_cast<std::uint64_t>(std::min(segs[i].a.x, segs[i].b.x) - lo);
    keys[i] = x << kSweepIndexBits | i;
  }
  if (n < 256) {
    std::sort(keys.begin(), keys.end());
  } else {
    spare.resize(n);
    const int bits = std::bit_width(static_cast<std::uint64_t>(hi - lo));
    for (int shift = kSweepIndexBits; shift < kSweepIndexBits + bits; shift += 8) {
      std::array<std::uint32_t, 256> start{};
      for (std::uint64_t k : keys) ++start[(k >> shift) & 255];
      std::uint32_t sum = 0;
      for (std::uint32_t& c : start) sum += std::exchange(c, sum);
      for (std::uint64_t k : keys) spare[start[(k >> shift) & 255]++] = k;
      keys.swap(spare);
    }
  }
  order.resize(n);
  constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kSweepIndexBits) - 1;
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(keys[i] & kIndexMask);
}

// The working arrays of sweepPass, kept from pass to pass.
struct SweepScratch {
  ScratchVector<std::uint64_t> keys;
  ScratchVector<std::uint64_t> spareKeys;
  ScratchVector<std::uint32_t> order;
  ScratchVector<SweepBox> boxes;
  Bands bands;
  ScratchVector<Active> activeDirty;
  ScratchVector<Active> activeClean;
};

// One intersection pass. Pairs of two clean segments are skipped: they were
// tested in an earlier pass and found apart. dirty empty means all dirty.
// Every piece of a cut segment is dirty, also far from where it was cut: a
// piece ending at a rounded point leaves its segment's line, and an integer
// point on it need not lie on the segment (the piece from (334, 1) to
// (1000, 3) passes (667, 2), just below the segment from (0, 0) to
// (1000, 3)), so an edge ending there meets the piece but not the segment.
// Within each band a sweep in x finds the pairs whose boxes meet; a pair is
// tested only in the band that holds the larger of its two minimum ys.
// near, unless null, receives the tested pairs whose pieces may meet, but
// for pairs of neighbouring segments (next to each other in segs, as edges
// of one ring are), whose pieces the next pass tests in any case.
bool sweepPass(std::span<const Seg> segs, const ScratchVector<std::uint8_t>& dirty,
               ScratchVector<SplitPoint>& out, SweepScratch& scratch,
               ScratchVector<std::pair<std::uint32_t, std::uint32_t>>* near = nullptr) {
  const auto test = [&](std::uint32_t ia, std::uint32_t ib) {
    if (intersectPair(segs[ia], ia, segs[ib], ib, out) && near && ia != ib + 1 && ib != ia + 1)
      near->push_back({ia, ib});
  };
  const std::size_t n = segs.size();
  constexpr std::size_t kFewSegments = 48;
  if (n <= kFewSegments) {
    // Few segments: every pair whose boxes meet, without the sweep's working
    // arrays.
    struct Box {
      std::int64_t minX, maxX, minY, maxY;
    };
    std::array<Box, kFewSegments> boxes;
    for (std::size_t i = 0; i < n; ++i) {
      const Seg& s = segs[i];
      boxes[i] = {std::min(s.a.x, s.b.x), std::max(s.a.x, s.b.x), std::min(s.a.y, s.b.y),
                  std::max(s.a.y, s.b.y)};
    }
    for (std::uint32_t j = 1; j < n; ++j) {
      const Box& s = boxes[j];
      for (std::uint32_t i = 0; i < j; ++i) {
        if (!dirty.empty() && !dirty[i] && !dirty[j]) continue;
        const Box& t = boxes[i];
        if (s.maxX < t.minX || t.maxX < s.minX || s.maxY < t.minY || t.maxY < s.minY) continue;
        test(j, i);
      }
    }
    return !out.empty();
  }
  ScratchVector<std::uint32_t>& order = scratch.order;
  sweepOrder(segs, scratch.keys, scratch.spareKeys, order);
  // The boxes in sweep order, and the bands over their places in it, so
  // that a band reads its boxes in the order they lie in.
  ScratchVector<SweepBox>& boxes = scratch.boxes;
  boxes.resize(n);
  for (std::uint32_t k = 0; k < n; ++k) {
    const Seg& seg = segs[order[k]];
    boxes[k] = {std::min(seg.a.x, seg.b.x),
                {std::max(seg.a.x, seg.b.x), std::min(seg.a.y, seg.b.y), std::max(seg.a.y, seg.b.y),
                 order[k]}};
    order[k] = k;
  }
  const auto yRange = [&](std::uint32_t k) {
    return std::pair{boxes[k].active.minY, boxes[k].active.maxY};
  };
  const Bands& bands = scratch.bands;
  makeBands(scratch.bands, n, order.data(), yRange);
  ScratchVector<Active>& activeDirty = scratch.activeDirty;
  ScratchVector<Active>& activeClean = scratch.activeClean;
  for (std::size_t band = 0; band < bands.count; ++band) {
    activeDirty.clear();
    activeClean.clear();
    // Walks one active list for s: drops entries that end left of s and
    // tests the others whose y range meets s's in this band.
    const auto walk = [&](ScratchVector<Active>& list, const Active& s, std::int64_t minX) {
      std::size_t i = 0;
      while (i < list.size()) {
        const Active& t = list[i];
        if (t.maxX < minX) {
          list[i] = list.back();
          list.pop_back();
          continue;
        }
        if (t.minY <= s.maxY && s.minY <= t.maxY && bands.bandOf(std::max(s.minY, t.minY)) == band)
          test(s.index, t.index);
        ++i;
      }
    };
    for (std::uint32_t k = bands.first[band]; k < bands.first[band + 1]; ++k) {
      const SweepBox& box = boxes[bands.items[k]];
      const Active& a = box.active;
      const std::int64_t minX = box.minX;
      const bool isDirty = dirty.empty() || dirty[a.index];
      walk(activeDirty, a, minX);
      if (isDirty) walk(activeClean, a, minX);
      (isDirty ? activeDirty : activeClean).push_back(a);
      if (out.size() > kMaxClipSegments - n) throwTooLarge();
    }
  }
  return !out.empty();
}

// The working arrays of cutSegments.
struct CutScratch {
  ScratchVector<std::uint32_t> first;
  ScratchVector<std::uint32_t> fill;
  ScratchVector<IntPoint> sorted;
};

// Cuts each segment at its split points in order along it, into result;
// equal projections are ordered by coordinates so that the result does not
// depend on the order in which the points were found. dirtyOut marks the
// pieces of cut segments; firstPiece, unless null, receives where each
// segment's pieces start in result, and their end.
void cutSegments(std::span<const Seg> segs, std::span<const SplitPoint> splits,
                 ScratchVector<std::uint8_t>* dirtyOut, ScratchVector<Seg>& result,
                 CutScratch& scratch, ScratchVector<std::uint32_t>* firstPiece = nullptr) {
  const std::size_t n = segs.size();
  if (n + splits.size() > kMaxClipSegments) throwTooLarge();
  ScratchVector<std::uint32_t>& first = scratch.first;
  first.assign(n + 1, 0);
  for (const SplitPoint& s : splits) ++first[s.seg + 1];
  for (std::size_t i = 0; i < n; ++i) first[i + 1] += first[i];
  ScratchVector<IntPoint>& sorted = scratch.sorted;
  sorted.resize(splits.size());
  {
    ScratchVector<std::uint32_t>& fill = scratch.fill;
    fill.assign(first.begin(), first.end() - 1);
    for (const SplitPoint& s : splits) sorted[fill[s.seg]++] = s.p;
  }
  result.clear();
  result.reserve(n + splits.size());
  if (dirtyOut) {
    dirtyOut->clear();
    dirtyOut->reserve(n + splits.size());
  }
  if (firstPiece) firstPiece->resize(n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    const Seg& s = segs[i];
    const std::uint32_t lo = first[i], hi = first[i + 1];
    if (firstPiece) (*firstPiece)[i] = static_cast<std::uint32_t>(result.size());
    if (lo == hi) {
      result.push_back(s);
      if (dirtyOut) dirtyOut->push_back(0);
      continue;
    }
    const std::int64_t dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    const auto along = [&](IntPoint p) { return mul(p.x - s.a.x, dx) + mul(p.y - s.a.y, dy); };
    std::sort(sorted.begin() + lo, sorted.begin() + hi, [&](IntPoint p, IntPoint q) {
      const Int128 dp = along(p), dq = along(q);
      if (dp != dq) return dp < dq;
      return p.x != q.x ? p.x < q.x : p.y < q.y;
    });
    IntPoint from = s.a;
    for (std::uint32_t k = lo; k <= hi; ++k) {
      const IntPoint to = k < hi ? sorted[k] : s.b;
      if (to == from) continue;
      result.push_back({from, to, s.tag});
      if (dirtyOut) dirtyOut->push_back(1);
      from = to;
    }
  }
  if (firstPiece) (*firstPiece)[n] = static_cast<std::uint32_t>(result.size());
}

// The second pass, without a sweep: pieces can meet only when they are cut
// from one segment or from a pair the first pass tested and did not find
// apart (pieces lie in their segment's box), so only those pairs of pieces
// are tested, and those of neighbouring segments. Pairs of two clean
// pieces are skipped as in sweepPass.
bool nearPass(std::span<const Seg> segs, const ScratchVector<std::uint8_t>& dirty,
              std::span<const std::uint32_t> firstPiece,
              std::span<const std::pair<std::uint32_t, std::uint32_t>> near,
              ScratchVector<SplitPoint>& out) {
  const auto meet = [&](std::uint32_t i, std::uint32_t j) {
    const Seg& s = segs[i];
    const Seg& t = segs[j];
    return std::max(s.a.x, s.b.x) >= std::min(t.a.x, t.b.x) &&
           std::max(t.a.x, t.b.x) >= std::min(s.a.x, s.b.x) &&
           std::max(s.a.y, s.b.y) >= std::min(t.a.y, t.b.y) &&
           std::max(t.a.y, t.b.y) >= std::min(s.a.y, s.b.y);
  };
  const auto test = [&](std::uint32_t i, std::uint32_t j) {
    if ((dirty[i] || dirty[j]) && meet(i, j)) intersectPair(segs[i], i, segs[j], j, out);
  };
  for (std::size_t p = 0; p + 1 < firstPiece.size(); ++p)
    for (std::uint32_t i = firstPiece[p] + 1; i < firstPiece[p + 1]; ++i)
      for (std::uint32_t j = firstPiece[p]; j < i; ++j) test(i, j);
  for (std::size_t p = 0; p + 2 < firstPiece.size(); ++p)
    for (std::uint32_t i = firstPiece[p + 1]; i < firstPiece[p + 2]; ++i)
      for (std::uint32_t j = firstPiece[p]; j < firstPiece[p + 1]; ++j) test(i, j);
  for (const auto& [pa, pb] : near)
    for (std::uint32_t i = firstPiece[pa]; i < firstPiece[pa + 1]; ++i)
      for (std::uint32_t j = firstPiece[pb]; j < firstPiece[pb + 1]; ++j) test(i, j);
  if (out.size() > kMaxClipSegments - segs.size()) throwTooLarge();
  return !out.empty();
}

// The working arrays of resolveCrossings.
struct CrossingScratch {
  ScratchVector<std::uint8_t> dirty;
  ScratchVector<std::pair<std::uint32_t, std::uint32_t>> near;
  ScratchVector<std::uint32_t> firstPiece;
  ScratchVector<SplitPoint> splits;
  ScratchVector<Seg> pieces;
  SweepScratch sweep;
  CutScratch cut;
};

// Splits until no two segments cross or touch other than at shared
// endpoints, so the graph built from them is planar.
void resolveCrossings(ScratchVector<Seg>& segs, CrossingScratch& scratch) {
  ScratchVector<std::uint8_t>& dirty = scratch.dirty;
  ScratchVector<SplitPoint>& splits = scratch.splits;
  dirty.clear();
  scratch.near.clear();
  for (int pass = 0;; ++pass) {
    splits.clear();
    const bool found = pass == 1 ? nearPass(segs, dirty, scratch.firstPiece, scratch.near, splits)
                                 : sweepPass(segs, dirty, splits, scratch.sweep,
                                             pass == 0 ? &scratch.near : nullptr);
    if (!found) return;
    if (pass + 1 == kMaxPasses)
      throw ValueError("polygon clipping did not settle: crossings left after " +
                       std::to_string(kMaxPasses) + " passes");
    cutSegments(segs, splits, &dirty, scratch.pieces, scratch.cut,
                pass == 0 ? &scratch.firstPiece : nullptr);
    segs.swap(scratch.pieces);
  }
}

void checkScale(double scale) {
  if (!(std::isfinite(scale) && scale > 0))
    throw ValueError("clipping scale must be a positive finite number");
}

void checkTag(std::int64_t tag) {
  if (tag != 0 && tag != 1) throw ValueError("clip segment tag must be 0 (subject) or 1 (clip)");
}

[[noreturn]] void throwOutOfRange() {
  throw ValueError("integer polygon coordinate out of range (the limit is " +
                   std::to_string(kMaxClipCoordinate) + ")");
}

void checkPoint(IntPoint p) {
  if (p.x < -kMaxClipCoordinate || p.x > kMaxClipCoordinate || p.y < -kMaxClipCoordinate ||
      p.y > kMaxClipCoordinate)
    throwOutOfRange();
}

Seg checkedSeg(const ClipSegment& s) {
  checkPoint(s.a);
  checkPoint(s.b);
  checkTag(s.tag);
  for (IntPoint p : s.splits) checkPoint(p);
  return {s.a, s.b, s.tag};
}

// The segments as the engine works on them, cut at any splits they carry.
ScratchVector<Seg> toSegs(std::span<const ClipSegment> segments) {
  if (segments.size() > kMaxClipSegments) throwTooLarge();
  ScratchVector<Seg> segs;
  segs.reserve(segments.size());
  ScratchVector<SplitPoint> splits;
  for (const ClipSegment& s : segments) {
    segs.push_back(checkedSeg(s));
    if (splits.size() + s.splits.size() > kMaxClipSegments) throwTooLarge();
    for (IntPoint p : s.splits) splits.push_back({static_cast<std::uint32_t>(segs.size() - 1), p});
  }
  if (splits.empty()) return segs;
  ScratchVector<Seg> pieces;
  CutScratch scratch;
  cutSegments(segs, splits, nullptr, pieces, scratch);
  return pieces;
}

// The node numbers of points: an open-addressing table of numbers into the
// node sequence, each slot with a few bits of the point's hash so that most
// probes need not read the node itself.
struct NodeSlot {
  std::uint32_t index = kNone;
  std::uint32_t check = 0;
};

class NodeTable {
 public:
  NodeTable(ScratchVector<IntPoint>& nodes, ScratchVector<NodeSlot>& slots, std::size_t expected)
      : nodes_(nodes), slots_(slots) {
    resize(expected * 2);
  }

  // The number of p, appending p as a new node when it is not there yet.
  std::uint32_t nodeOf(IntPoint p) {
    const std::uint64_t h = hashOf(p);
    const auto check = static_cast<std::uint32_t>(h);
    std::size_t i = static_cast<std::size_t>(h >> shift_);
    while (slots_[i].index != kNone) {
      if (slots_[i].check == check && nodes_[slots_[i].index] == p) return slots_[i].index;
      i = (i + 1) & mask_;
    }
    const auto index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(p);
    slots_[i] = {index, check};
    if (nodes_.size() * 2 > slots_.size()) resize(slots_.size() * 2);
    return index;
  }

 private:
  static std::uint64_t hashOf(IntPoint p) {
    std::uint64_t h =
        static_cast<std::uint64_t>(p.x) * 0x9E3779B97F4A7C15ull ^
        (static_cast<std::uint64_t>(p.y) + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
    return h * 0xD6E8FEB86659FD93ull;
  }
  void resize(std::size_t want) {
    std::size_t cap = 16;
    while (cap < want) cap *= 2;
    slots_.assign(cap, NodeSlot{});
    mask_ = cap - 1;
    shift_ = 64 - std::countr_zero(cap);
    for (std::uint32_t index = 0; index < nodes_.size(); ++index) {
      const std::uint64_t h = hashOf(nodes_[index]);
      std::size_t i = static_cast<std::size_t>(h >> shift_);
      while (slots_[i].index != kNone) i = (i + 1) & mask_;
      slots_[i] = {index, static_cast<std::uint32_t>(h)};
    }
  }
  ScratchVector<IntPoint>& nodes_;
  ScratchVector<NodeSlot>& slots_;
  std::size_t mask_ = 0;
  int shift_ = 0;
};

// Half-plane of a direction: 0 for angles in (-pi, 0], 1 for (0, pi].
inline int halfPlane(std::int64_t dx, std::int64_t dy) {
  return (dy < 0 || (dy == 0 && dx > 0)) ? 0 : 1;
}

// Exact form of atan2(p) < atan2(q).
inline bool angleBefore(IntPoint p, IntPoint q) {
  const int hp = halfPlane(p.x, p.y), hq = halfPlane(q.x, q.y);
  if (hp != hq) return hp < hq;
  return mul(p.x, q.y) - mul(p.y, q.x) > 0;
}

// The working arrays of buildGraph.
struct GraphScratch {
  ScratchVector<NodeSlot> slots;
  ScratchVector<std::uint32_t> head;
  ScratchVector<std::uint32_t> nextEdge;
  ScratchVector<std::uint32_t> fill;
  ScratchVector<std::pair<IntPoint, std::uint32_t>> around;  // of orderHalfEdges
};

// The nodes and the merged edges of the segments, edges whose counts cancel
// dropped. Unless keep is set, frees the segments and the working arrays once
// the edges are made.
void mergeEdges(ClipGraph& g, ScratchVector<Seg>& segs, GraphScratch& scratch, bool keep) {
  // Pieces of one ring follow each other, so a segment mostly starts where
  // the one before ended and its first node is known without a lookup.
  g.nodes.clear();
  g.nodes.reserve(segs.size() + 1);
  NodeTable nodeTable(g.nodes, scratch.slots, segs.size() + 16);
  const auto nodeOf = [&](IntPoint p) { return nodeTable.nodeOf(p); };
  // Edges found through a list per lower node; nodes are numbered as they
  // appear, so these lists are mostly short and close together.
  ScratchVector<ClipEdge>& edges = g.edges;
  edges.clear();
  edges.reserve(segs.size());
  ScratchVector<std::uint32_t>& head = scratch.head;
  head.assign(segs.size() + 16, kNone);
  ScratchVector<std::uint32_t>& nextEdge = scratch.nextEdge;
  nextEdge.clear();
  nextEdge.reserve(segs.size());
  IntPoint lastPoint{};
  std::uint32_t lastNode = kNone;
  for (const Seg& s : segs) {
    if (s.a == s.b) continue;
    const std::uint32_t na = lastNode != kNone && s.a == lastPoint ? lastNode : nodeOf(s.a);
    const std::uint32_t nb = nodeOf(s.b);
    lastPoint = s.b;
    lastNode = nb;
    if (na == nb) continue;
    const std::uint32_t lo = std::min(na, nb), hi = std::max(na, nb);
    if (head.size() < g.nodes.size()) head.resize(std::max(g.nodes.size(), head.size() * 2), kNone);
    std::uint32_t e = head[lo];
    while (e != kNone && edges[e].hi != hi) e = nextEdge[e];
    if (e == kNone) {
      e = static_cast<std::uint32_t>(edges.size());
      edges.push_back({lo, hi, {0, 0}});
      nextEdge.push_back(head[lo]);
      head[lo] = e;
    }
    edges[e].count[static_cast<std::size_t>(s.tag)] += na < nb ? 1 : -1;
  }
  if (!keep) {
    head = {};
    nextEdge = {};
    scratch.slots = {};
    segs = {};
  }
  std::erase_if(edges, [](const ClipEdge& e) { return e.count[0] == 0 && e.count[1] == 0; });
}

// The half-edges leaving each node, sorted by angle, and their positions.
void orderHalfEdges(ClipGraph& g, ScratchVector<std::uint32_t>& fill,
                    ScratchVector<std::pair<IntPoint, std::uint32_t>>& around) {
  const std::size_t nodeCount = g.nodes.size();
  const std::size_t halfCount = g.edges.size() * 2;
  g.firstHalfEdge.assign(nodeCount + 1, 0);
  for (const ClipEdge& e : g.edges) {
    ++g.firstHalfEdge[static_cast<std::size_t>(e.lo) + 1];
    ++g.firstHalfEdge[static_cast<std::size_t>(e.hi) + 1];
  }
  for (std::size_t v = 0; v < nodeCount; ++v) g.firstHalfEdge[v + 1] += g.firstHalfEdge[v];
  g.halfEdges.resize(halfCount);
  g.position.resize(halfCount);
  {
    fill.assign(g.firstHalfEdge.begin(), g.firstHalfEdge.end() - 1);
    for (std::size_t i = 0; i < g.edges.size(); ++i) {
      g.halfEdges[fill[static_cast<std::size_t>(g.edges[i].lo)]++] =
          static_cast<std::uint32_t>(2 * i);
      g.halfEdges[fill[static_cast<std::size_t>(g.edges[i].hi)]++] =
          static_cast<std::uint32_t>(2 * i + 1);
    }
  }
  const auto target = [&](std::uint32_t h) {
    const ClipEdge& e = g.edges[h >> 1];
    return g.nodes[static_cast<std::size_t>((h & 1) ? e.lo : e.hi)];
  };
  for (std::size_t v = 0; v < nodeCount; ++v) {
    const std::uint32_t lo = g.firstHalfEdge[v], hi = g.firstHalfEdge[v + 1];
    const IntPoint o = g.nodes[v];
    const auto dir = [&](std::uint32_t h) {
      const IntPoint t = target(h);
      return IntPoint{t.x - o.x, t.y - o.y};
    };
    if (hi - lo == 2) {
      if (angleBefore(dir(g.halfEdges[lo + 1]), dir(g.halfEdges[lo])))
        std::swap(g.halfEdges[lo], g.halfEdges[lo + 1]);
    } else if (hi - lo > 2) {
      // Directions leaving a node of a planar graph are all distinct. Each
      // is read once, next to its half-edge.
      around.clear();
      for (std::uint32_t k = lo; k < hi; ++k)
        around.push_back({dir(g.halfEdges[k]), g.halfEdges[k]});
      std::sort(around.begin(), around.end(),
                [](const auto& p, const auto& q) { return angleBefore(p.first, q.first); });
      for (std::uint32_t k = lo; k < hi; ++k) g.halfEdges[k] = around[k - lo].second;
    }
    for (std::uint32_t k = lo; k < hi; ++k) g.position[g.halfEdges[k]] = k - lo;
  }
}

void buildGraph(ClipGraph& g, ScratchVector<Seg>& segs, GraphScratch& scratch, bool keep) {
  mergeEdges(g, segs, scratch, keep);
  orderHalfEdges(g, scratch.fill, scratch.around);
}

inline bool fillInside(FillRule rule, std::int64_t w) {
  switch (rule) {
    case frEvenOdd:
      return (w & 1) != 0;
    case frPositive:
      return w > 0;
    default:
      return w != 0;
  }
}

inline bool opInside(ClipOp op, bool s, bool c) {
  switch (op) {
    case coUnion:
      return s || c;
    case coIntersection:
      return s && c;
    case coDifference:
      return s && !c;
    default:
      return s != c;
  }
}

std::int64_t checkedSub(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) throw OverflowError("winding number overflow");
  return r;
}

struct Winding {
  std::int64_t w[2];
};

// The working arrays of windingsAt.
struct WindingScratch {
  ScratchVector<std::uint32_t> edges;
  Bands bands;
};

// Winding numbers of the edges at points lying on no edge, by a ray running
// left from each point, into result. Edges count over [bottom y, top y).
void windingsAt(const ClipGraph& g, std::span<const IntPoint> points,
                ScratchVector<Winding>& result, WindingScratch& scratch) {
  result.assign(points.size(), Winding{{0, 0}});
  // An edge from its lower end to its upper end, up when that is lo to hi.
  struct RayEdge {
    IntPoint bot, top;
    bool up;
  };
  const auto rayEdge = [&](std::uint32_t e) {
    const ClipEdge& c = g.edges[e];
    const IntPoint lo = g.nodes[static_cast<std::size_t>(c.lo)];
    const IntPoint hi = g.nodes[static_cast<std::size_t>(c.hi)];
    const bool up = lo.y < hi.y;
    return RayEdge{up ? lo : hi, up ? hi : lo, up};
  };
  // Adds edge e's share to the winding number round point qi.
  const auto count = [&](std::uint32_t e, const RayEdge& r, std::size_t qi) {
    const IntPoint q = points[qi];
    if (q.y < r.bot.y || q.y >= r.top.y) return;
    // The crossing lies left of q when q is right of the upward edge.
    if (std::min(r.bot.x, r.top.x) >= q.x) return;
    if (std::max(r.bot.x, r.top.x) >= q.x && orient(r.bot, r.top, q) >= 0) return;
    const ClipEdge& c = g.edges[e];
    for (int k = 0; k < 2; ++k) {
      // An edge running down on the left of q winds anticlockwise round it.
      Winding& w = result[qi];
      w.w[k] = r.up ? checkedSub(w.w[k], c.count[k]) : checkedSub(w.w[k], -c.count[k]);
    }
  };
  const auto edgeCount = static_cast<std::uint32_t>(g.edges.size());
  if (points.size() <= 16) {
    // Each edge read once for all the points; no sum can overflow, as the
    // counts of all edges together are at most the number of segments.
    for (std::uint32_t e = 0; e < edgeCount; ++e) {
      const RayEdge r = rayEdge(e);
      for (std::size_t qi = 0; qi < points.size(); ++qi) count(e, r, qi);
    }
    return;
  }
  ScratchVector<std::uint32_t>& edges = scratch.edges;
  edges.clear();
  edges.reserve(edgeCount);
  for (std::uint32_t e = 0; e < edgeCount; ++e) {
    const ClipEdge& c = g.edges[e];
    if (g.nodes[static_cast<std::size_t>(c.lo)].y != g.nodes[static_cast<std::size_t>(c.hi)].y)
      edges.push_back(e);
  }
  const auto yRange = [&](std::uint32_t e) {
    const ClipEdge& c = g.edges[e];
    const std::int64_t a = g.nodes[static_cast<std::size_t>(c.lo)].y;
    const std::int64_t b = g.nodes[static_cast<std::size_t>(c.hi)].y;
    return std::pair{std::min(a, b), std::max(a, b)};
  };
  const Bands& bands = scratch.bands;
  makeBands(scratch.bands, edges.size(), edges.data(), yRange);
  for (std::size_t qi = 0; qi < points.size(); ++qi) {
    const IntPoint q = points[qi];
    if (edges.empty() || q.y < bands.minY) continue;
    const std::size_t band = bands.bandOf(q.y);
    if (band >= bands.count) continue;
    for (std::uint32_t k = bands.first[band]; k < bands.first[band + 1]; ++k)
      count(bands.items[k], rayEdge(bands.items[k]), qi);
  }
}

inline IntPoint origin(const ClipGraph& g, std::uint32_t h) {
  const ClipEdge& e = g.edges[h >> 1];
  return g.nodes[static_cast<std::size_t>((h & 1) ? e.hi : e.lo)];
}

inline std::int64_t halfEdgeCount(const ClipGraph& g, std::uint32_t h, int k) {
  const std::int64_t c = g.edges[h >> 1].count[k];
  return (h & 1) ? -c : c;
}

// The half-edge after each half-edge h on its face into next: the first one
// clockwise from the way back at h's end node. Read node by node, so no
// lookup waits on the one before.
void nextOnFaces(const ClipGraph& g, ScratchVector<std::uint32_t>& next) {
  next.resize(g.edges.size() * 2);
  for (std::size_t v = 0; v + 1 < g.firstHalfEdge.size(); ++v) {
    const std::uint32_t first = g.firstHalfEdge[v], end = g.firstHalfEdge[v + 1];
    if (first == end) continue;
    std::uint32_t before = g.halfEdges[end - 1];
    for (std::uint32_t k = first; k < end; ++k) {
      const std::uint32_t back = g.halfEdges[k];
      next[back ^ 1] = before;
      before = back;
    }
  }
}

// std::round without the library call: half away from zero, exact for every
// value (the part after the point is taken exactly); from 2^52 up every
// double is whole already.
inline double roundHalfAway(double v) {
  if (!(std::fabs(v) < 4503599627370496.0)) return v;
  const double whole = static_cast<double>(static_cast<std::int64_t>(v));
  const double rest = v - whole;
  if (rest >= 0.5) return whole + 1;
  if (rest <= -0.5) return whole - 1;
  return whole;
}

std::string shortest(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Appends the segments of each ring to out (ClipSegment or Seg): points on
// the grid, repeats dropped, rings of fewer than 3 points skipped.
template <typename Segments>
void appendRingSegments(Segments& out, const PolygonSet& rings, std::int64_t tag, double scale,
                        ScratchVector<IntPoint>& points) {
  checkScale(scale);
  checkTag(tag);
  std::size_t total = 0;
  for (const Polyline& ring : rings) {
    if (ring.size() > kMaxClipSegments - std::min(total, kMaxClipSegments)) throwTooLarge();
    total += ring.size();
  }
  if (total > kMaxClipSegments - std::min(out.size(), kMaxClipSegments)) throwTooLarge();
  out.reserve(out.size() + total);
  for (const Polyline& ring : rings) {
    if (ring.size() < 2) continue;
    points.clear();
    for (Vec2 v : ring) {
      const IntPoint q = toIntPoint(v, scale);
      if (points.empty() || q != points.back()) points.push_back(q);
    }
    if (points.size() >= 2 && points.back() == points.front()) points.pop_back();
    if (points.size() < 3) continue;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const IntPoint next = i + 1 < points.size() ? points[i + 1] : points[0];
      if constexpr (std::is_same_v<typename Segments::value_type, ClipSegment>)
        out.push_back({points[i], next, tag, {}});
      else
        out.push_back({points[i], next, tag});
    }
  }
}

// The working arrays of traceRings.
struct TraceScratch {
  ScratchVector<std::uint8_t> boundary;
  ScratchVector<std::uint8_t> visited;
  ScratchVector<IntPoint> ring;
  ScratchVector<IntPoint> kept;
};

// nextOnFaces: the half-edge after each one on its face when known, else empty.
PolygonSet traceRings(const ClipGraph& g, std::span<const std::uint32_t> halfEdgeRegion,
                      std::span<const std::uint8_t> regionInside, double scale,
                      std::span<const std::uint32_t> nextOnFaces, TraceScratch& scratch) {
  checkScale(scale);
  const std::size_t halfCount = g.edges.size() * 2;
  if (halfEdgeRegion.size() != halfCount)
    throw ValueError("one region per half-edge is needed to trace clip rings");
  const auto inside = [&](std::uint32_t h) {
    const std::uint32_t r = halfEdgeRegion[h];
    if (r >= regionInside.size()) throw ValueError("half-edge region out of range");
    return regionInside[r] != 0;
  };
  ScratchVector<std::uint8_t>& boundary = scratch.boundary;
  boundary.resize(halfCount);
  for (std::uint32_t h = 0; h < halfCount; ++h) boundary[h] = inside(h) && !inside(h ^ 1);
  ScratchVector<std::uint8_t>& visited = scratch.visited;
  visited.assign(halfCount, 0);
  PolygonSet result;
  ScratchVector<IntPoint>& ring = scratch.ring;
  ScratchVector<IntPoint>& kept = scratch.kept;
  for (std::uint32_t start = 0; start < halfCount; ++start) {
    if (!boundary[start] || visited[start]) continue;
    ring.clear();
    std::uint32_t h = start;
    while (true) {
      visited[h] = 1;
      ring.push_back(origin(g, h));
      // Sharpest left turn: the first boundary half-edge clockwise from the
      // way back, most often the very first.
      if (!nextOnFaces.empty() && boundary[nextOnFaces[h]]) {
        const std::uint32_t next = nextOnFaces[h];
        if (visited[next]) break;
        h = next;
        continue;
      }
      const ClipEdge& e = g.edges[h >> 1];
      const auto v = static_cast<std::size_t>((h & 1) ? e.lo : e.hi);
      const std::uint32_t first = g.firstHalfEdge[v];
      const std::uint32_t n = g.firstHalfEdge[v + 1] - first;
      const std::uint32_t p = g.position[h ^ 1];
      std::uint32_t next = kNone;
      for (std::uint32_t k = 1, at = p; k <= n; ++k) {
        at = at == 0 ? n - 1 : at - 1;
        const std::uint32_t c = g.halfEdges[first + at];
        if (boundary[c]) {
          next = c;
          break;
        }
      }
      if (next == kNone || visited[next]) break;
      h = next;
    }
    if (ring.size() < 3) continue;
    // Drop the points where the ring runs straight on, judged exactly against
    // the neighbours of the unchanged ring.
    kept.clear();
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
      const IntPoint prev = ring[i == 0 ? n - 1 : i - 1], cur = ring[i];
      const IntPoint next = ring[i + 1 < n ? i + 1 : 0];
      const std::int64_t ax = cur.x - prev.x, ay = cur.y - prev.y;
      const std::int64_t bx = next.x - cur.x, by = next.y - cur.y;
      if (mul(ax, by) - mul(ay, bx) == 0 && mul(ax, bx) + mul(ay, by) >= 0) continue;
      kept.push_back(cur);
    }
    if (kept.size() < 3) continue;
    Int128 twiceArea = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      const IntPoint a = kept[i], b = kept[i + 1 < kept.size() ? i + 1 : 0];
      twiceArea += mul(a.x, b.y) - mul(b.x, a.y);
    }
    if (!(std::fabs(static_cast<double>(twiceArea)) * 0.5 / (scale * scale) > 1e-12)) continue;
    Polyline out;
    out.reserve(kept.size());
    for (IntPoint q : kept) out.push_back(fromIntPoint(q, scale));
    result.push_back(std::move(out));
  }
  return result;
}

// The faces of the graph: walks that keep the face on their left. Bounded
// faces run anticlockwise; the outer face of each connected piece has an area
// of 0 or less.
struct Faces {
  ScratchVector<std::uint32_t> faceOf;      // per half-edge
  ScratchVector<std::uint32_t> faceStart;   // the first half-edge of each face
  ScratchVector<std::uint32_t> outerFaces;  // the outer face of each piece
  ScratchVector<IntPoint> outerPoints;      // per outer face, a point of it
  ScratchVector<std::uint32_t> next;        // per half-edge, from nextOnFaces
};

// The working arrays of faceWindings.
struct FaceWindingScratch {
  ScratchVector<std::uint8_t> reached;
  ScratchVector<Winding> around;
  ScratchVector<std::uint32_t> queue;
  WindingScratch rays;
};

// Everything one operation works in. Each thread keeps one for operations of
// up to kKeptWorkSegments segments, so that repeated small operations reuse
// its arrays instead of allocating them anew.
struct ClipWork {
  ScratchVector<Seg> segs;
  ScratchVector<IntPoint> points;
  CrossingScratch crossings;
  ClipGraph graph;
  GraphScratch graphScratch;
  Faces faces;
  ScratchVector<Winding> winding;
  FaceWindingScratch faceWindings;
  ScratchVector<std::uint8_t> inside;
  TraceScratch trace;
};

constexpr std::size_t kKeptWorkSegments = 4096;

// The thread's ClipWork for an operation of that many segments when it is
// free and the operation small, else one of the operation's own. keep() is
// true for the thread's: its arrays stay allocated for the next operation.
class WorkLease {
 public:
  explicit WorkLease(std::size_t segments) {
    thread_local ClipWork shared;
    thread_local bool busy = false;
    if (!busy && segments <= kKeptWorkSegments) {
      busy = true;
      busy_ = &busy;
      work_ = &shared;
    } else {
      own_ = std::make_unique<ClipWork>();
      work_ = own_.get();
    }
  }
  ~WorkLease() {
    if (!busy_) return;
    // Crossings can make many more segments than came in; those arrays go.
    if (work_->graph.halfEdges.capacity() > 4 * kKeptWorkSegments ||
        work_->segs.capacity() > 2 * kKeptWorkSegments)
      *work_ = ClipWork{};
    *busy_ = false;
  }
  WorkLease(const WorkLease&) = delete;
  WorkLease& operator=(const WorkLease&) = delete;

  ClipWork& work() { return *work_; }
  bool keep() const { return busy_ != nullptr; }

 private:
  ClipWork* work_ = nullptr;
  bool* busy_ = nullptr;
  std::unique_ptr<ClipWork> own_;
};

PolygonSet runClip(ClipWork& work, bool keep, std::array<FillRule, 2> fillRules, ClipOp op,
                   double scale);

}  // namespace

IntPoint toIntPoint(Vec2 p, double scale) {
  const auto convert = [scale](double v) {
    if (!std::isfinite(v)) throw ValueError("polygon coordinate is not a finite number");
    const double r = roundHalfAway(v * scale);
    if (!(std::fabs(r) <= static_cast<double>(kMaxClipCoordinate)))
      throw ValueError("polygon coordinate too large to clip (the limit is " +
                       shortest(static_cast<double>(kMaxClipCoordinate) / scale) + ")");
    return static_cast<std::int64_t>(r);
  };
  return {convert(p.x), convert(p.y)};
}

Vec2 fromIntPoint(IntPoint p, double scale) {
  return {static_cast<double>(p.x) / scale, static_cast<double>(p.y) / scale};
}

void addClipPaths(std::vector<ClipSegment>& segments, const PolygonSet& rings, std::int64_t tag,
                  double scale) {
  ScratchVector<IntPoint> points;
  appendRingSegments(segments, rings, tag, scale, points);
}

bool intersectSegments(ClipSegment& a, ClipSegment& b) {
  const Seg sa = checkedSeg(a), sb = checkedSeg(b);
  ScratchVector<SplitPoint> out;
  intersectPair(sa, 0, sb, 1, out);
  for (const SplitPoint& s : out) (s.seg == 0 ? a : b).splits.push_back(s.p);
  return !out.empty();
}

bool findIntersections(std::vector<ClipSegment>& segments) {
  if (segments.size() > kMaxClipSegments) throwTooLarge();
  ScratchVector<Seg> segs;
  segs.reserve(segments.size());
  for (const ClipSegment& s : segments) segs.push_back(checkedSeg(s));
  ScratchVector<SplitPoint> out;
  SweepScratch scratch;
  sweepPass(segs, {}, out, scratch);
  for (const SplitPoint& s : out) segments[s.seg].splits.push_back(s.p);
  return !out.empty();
}

std::vector<ClipSegment> splitSegments(const std::vector<ClipSegment>& segments) {
  const ScratchVector<Seg> pieces = toSegs(segments);
  std::vector<ClipSegment> result;
  result.reserve(pieces.size());
  for (const Seg& s : pieces) result.push_back({s.a, s.b, s.tag, {}});
  return result;
}

ClipGraph buildClipGraph(std::span<const ClipSegment> segments) {
  if (segments.size() > kMaxClipSegments) throwTooLarge();
  ScratchVector<Seg> segs;
  segs.reserve(segments.size());
  for (const ClipSegment& s : segments) segs.push_back(checkedSeg(s));
  ClipGraph g;
  GraphScratch scratch;
  buildGraph(g, segs, scratch, false);
  return g;
}

PolygonSet traceClipRings(const ClipGraph& g, std::span<const std::uint32_t> halfEdgeRegion,
                          std::span<const std::uint8_t> regionInside, double scale) {
  TraceScratch scratch;
  return traceRings(g, halfEdgeRegion, regionInside, scale, {}, scratch);
}

PolygonSet executeClip(std::vector<ClipSegment> segments, std::array<FillRule, 2> fillRules,
                       ClipOp op, double scale) {
  checkScale(scale);
  WorkLease lease(segments.size());
  lease.work().segs = toSegs(segments);
  segments = {};
  return runClip(lease.work(), lease.keep(), fillRules, op, scale);
}

PolygonSet clipRings(const PolygonSet& subject, const PolygonSet& clip,
                     std::array<FillRule, 2> fillRules, ClipOp op, double scale) {
  std::size_t points = 0;
  for (const PolygonSet* set : {&subject, &clip})
    for (const Polyline& ring : *set) points += ring.size();
  WorkLease lease(points);
  ClipWork& work = lease.work();
  work.segs.clear();
  appendRingSegments(work.segs, subject, 0, scale, work.points);
  appendRingSegments(work.segs, clip, 1, scale, work.points);
  if (work.segs.empty()) return {};
  return runClip(work, lease.keep(), fillRules, op, scale);
}

namespace {

void findFaces(const ClipGraph& g, Faces& faces) {
  const std::size_t halfCount = g.edges.size() * 2;
  faces.faceOf.assign(halfCount, kNone);
  nextOnFaces(g, faces.next);
  faces.faceStart.clear();
  faces.outerFaces.clear();
  faces.outerPoints.clear();
  for (std::uint32_t start = 0; start < halfCount; ++start) {
    if (faces.faceOf[start] != kNone) continue;
    const auto f = static_cast<std::uint32_t>(faces.faceStart.size());
    faces.faceStart.push_back(start);
    Int128 twiceArea = 0;
    IntPoint a = origin(g, start);
    IntPoint lowest = a;
    std::uint32_t h = start;
    while (faces.faceOf[h] == kNone) {
      faces.faceOf[h] = f;
      // The next half-edge starts where h ends.
      const IntPoint b = origin(g, h ^ 1);
      twiceArea += mul(a.x, b.y) - mul(b.x, a.y);
      if (a.x < lowest.x || (a.x == lowest.x && a.y < lowest.y)) lowest = a;
      h = faces.next[h];
      a = b;
    }
    if (twiceArea <= 0) {
      faces.outerFaces.push_back(f);
      // The leftmost, then lowest, node of a piece lies on its outer face,
      // and nothing of the piece lies on the ray running left from it.
      faces.outerPoints.push_back(lowest);
    }
  }
}

// Winding numbers of every face into winding: an outer face takes those of
// the area around its piece, measured by a ray; the other faces follow by
// crossing edges.
void faceWindings(const ClipGraph& g, const Faces& faces, ScratchVector<Winding>& winding,
                  FaceWindingScratch& scratch) {
  const auto faceCount = static_cast<std::uint32_t>(faces.faceStart.size());
  winding.assign(faceCount, Winding{{0, 0}});
  ScratchVector<std::uint8_t>& reached = scratch.reached;
  reached.assign(faceCount, 0);
  ScratchVector<Winding>& around = scratch.around;
  if (faces.outerFaces.size() > 1)
    windingsAt(g, faces.outerPoints, around, scratch.rays);
  else
    around.assign(faces.outerFaces.size(), Winding{{0, 0}});
  ScratchVector<std::uint32_t>& queue = scratch.queue;
  queue.clear();
  queue.reserve(faceCount);
  for (std::size_t i = 0; i < faces.outerFaces.size(); ++i) {
    const std::uint32_t f0 = faces.outerFaces[i];
    winding[f0] = around[i];
    reached[f0] = 1;
    queue.push_back(f0);
  }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint32_t f = queue[head];
    // Each face's walk is a cycle: the next half-edge is a permutation.
    std::uint32_t h = faces.faceStart[f];
    do {
      const std::uint32_t other = faces.faceOf[h ^ 1];
      if (!reached[other]) {
        reached[other] = 1;
        for (int j = 0; j < 2; ++j)
          winding[other].w[j] = checkedSub(winding[f].w[j], halfEdgeCount(g, h, j));
        queue.push_back(other);
      }
      h = faces.next[h];
    } while (h != faces.faceStart[f]);
  }
}

PolygonSet runClip(ClipWork& work, bool keep, std::array<FillRule, 2> fillRules, ClipOp op,
                   double scale) {
  resolveCrossings(work.segs, work.crossings);
  if (!keep) work.crossings = {};
  ClipGraph& g = work.graph;
  buildGraph(g, work.segs, work.graphScratch, keep);
  if (g.edges.empty()) return {};
  findFaces(g, work.faces);
  ScratchVector<Winding>& winding = work.winding;
  faceWindings(g, work.faces, winding, work.faceWindings);
  ScratchVector<std::uint8_t>& inside = work.inside;
  inside.resize(winding.size());
  for (std::size_t f = 0; f < winding.size(); ++f)
    inside[f] = opInside(op, fillInside(fillRules[0], winding[f].w[0]),
                         fillInside(fillRules[1], winding[f].w[1]));
  return traceRings(g, work.faces.faceOf, inside, scale, work.faces.next, work.trace);
}

}  // namespace

}  // namespace torlen
