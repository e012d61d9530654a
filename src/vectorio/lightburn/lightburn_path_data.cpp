// Vertex and primitive lists, the paths they make, polygons and stars.

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <system_error>

#include "base/constants.h"
#include "base/errors.h"
#include "geometry/path/path.h"
#include "vectorio/decimal_text.h"
#include "vectorio/lightburn/lightburn_steps.h"

namespace torlen {

namespace {

constexpr bool isLbDigit(char c) { return c >= '0' && c <= '9'; }

// The next run of non-white-space characters from pos; empty at the end.
std::string_view nextWord(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && isDecimalSpace(text[pos])) ++pos;
  const std::size_t start = pos;
  while (pos < text.size() && !isDecimalSpace(text[pos])) ++pos;
  return text.substr(start, pos - start);
}

// Cuts the piece at its first 'c': two words before it are x and y, and the rest is read as
// control-point fields. ok turns false when y is missing or either coordinate is not a number, and
// the caller then drops the vertex. Further words before the first 'c' are ignored.
LbrnVertex readVertex(std::string_view piece, bool& ok) {
  LbrnVertex v;
  const std::size_t c = piece.find('c');
  const std::string_view coords = piece.substr(0, c);
  std::size_t pos = 0;
  const std::string_view xs = nextWord(coords, pos), ys = nextWord(coords, pos);
  v.p = {numberOr(xs, kNaN), numberOr(ys, kNaN)};
  ok = !ys.empty() && !std::isnan(v.p.x) && !std::isnan(v.p.y);
  if (!ok) return v;
  Vec2 c0{kNaN, kNaN}, c1{kNaN, kNaN};
  // Each field runs from one 'c' to the next, so "1 2c0x3c0y4" yields the parts "0x3" and "0y4".
  // With no 'c' at all, at is npos and the loop does not run.
  std::size_t at = c;
  while (at != std::string_view::npos && at < piece.size()) {
    const std::size_t next = piece.find('c', at + 1);
    const std::string_view part = piece.substr(
        at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
    at = next;
    // A part of two characters or fewer has a key at most and no value, so it sets nothing.
    if (part.size() <= 2) continue;
    const std::string_view key = part.substr(0, 2);
    // Unreadable text becomes NaN and replaces any earlier value of the same key, which leaves
    // that control point absent.
    const double value = numberOr(part.substr(2), kNaN);
    if (key == "0x")
      c0.x = value;
    else if (key == "0y")
      c0.y = value;
    else if (key == "1x")
      c1.x = value;
    else if (key == "1y")
      c1.y = value;
  }
  v.c0 = c0;
  v.c1 = c1;
  // A control point counts only when both of its coordinates were read; c0x without c0y leaves
  // hasC0 false.
  v.hasC0 = !std::isnan(c0.x) && !std::isnan(c0.y);
  v.hasC1 = !std::isnan(c1.x) && !std::isnan(c1.y);
  return v;
}

void skipDecimalSpace(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && isDecimalSpace(text[pos])) ++pos;
}

// The vertex that starts at pos (just past its 'V') when it has the plain form "x y" then any
// of "c0x v", "c0y v", "c1x v", "c1y v", each number standing alone, and ends at the next 'V' or
// the end; pos is then at that 'V' or the end. None for any other form, which readVertex reads
// by words with the same result wherever this one gives one.
std::optional<LbrnVertex> readPlainVertex(std::string_view text, std::size_t& pos) {
  // A number stands alone when white space, a 'c', a 'V' or the end follows it.
  const auto number = [&]() -> std::optional<double> {
    skipDecimalSpace(text, pos);
    const std::optional<double> value = scanDecimal(text, pos);
    // Text such as "1.5abc" is refused here even though its front scans as a number, because the
    // word reader takes the whole word.
    if (value && pos < text.size() && !isDecimalSpace(text[pos]) && text[pos] != 'c' &&
        text[pos] != 'V') {
      return std::nullopt;
    }
    return value;
  };
  LbrnVertex v;
  const std::optional<double> x = number();
  // White space must part x from y, so "1c" or "1V" goes to the word reader.
  if (!x || pos >= text.size() || !isDecimalSpace(text[pos])) return std::nullopt;
  const std::optional<double> y = number();
  if (!y) return std::nullopt;
  v.p = {*x, *y};
  Vec2 c0{kNaN, kNaN}, c1{kNaN, kNaN};
  for (skipDecimalSpace(text, pos); pos < text.size() && text[pos] == 'c';
       skipDecimalSpace(text, pos)) {
    // A field needs the 'c', the point digit and the axis letter before its number, so both
    // characters read next are inside the text.
    if (text.size() - pos < 3) return std::nullopt;
    const char which = text[pos + 1], axis = text[pos + 2];
    if ((which != '0' && which != '1') || (axis != 'x' && axis != 'y')) return std::nullopt;
    pos += 3;
    const std::optional<double> value = number();
    if (!value) return std::nullopt;
    Vec2& control = which == '0' ? c0 : c1;
    (axis == 'x' ? control.x : control.y) = *value;
  }
  // Anything left other than a 'V' is not the plain form, so the whole vertex is given up, with
  // the fields already read.
  if (pos < text.size() && text[pos] != 'V') return std::nullopt;
  v.c0 = c0;
  v.c1 = c1;
  v.hasC0 = !std::isnan(c0.x) && !std::isnan(c0.y);
  v.hasC1 = !std::isnan(c1.x) && !std::isnan(c1.y);
  return v;
}

// The run of digits from pos as an index; pos moves past it.
std::int64_t readIndex(std::string_view text, std::size_t& pos, bool& any) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  const std::size_t start = pos;
  while (pos < text.size() && isLbDigit(text[pos])) ++pos;
  // Only spaces and digits are taken, so a minus sign gives any = false and a returned index is
  // never negative.
  any = pos > start;
  std::int64_t value = 0;
  if (!any) return 0;
  auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + pos, value);
  // The run holds nothing but digits, so the one way to fail is a value above 9223372036854775807.
  if (ec != std::errc()) {
    throw ValueError("the path data of the project is damaged: a vertex index is too large");
  }
  return value;
}

}  // namespace

double numberOr(std::string_view text, double fallback) {
  return parseDecimal(text).value_or(fallback);
}

std::vector<LbrnVertex> parseVertList(std::string_view text) {
  std::vector<LbrnVertex> out;
  appendVertList(text, out);
  return out;
}

void appendVertList(std::string_view text, std::vector<LbrnVertex>& out) {
  std::size_t start = text.find('V');
  while (start != std::string_view::npos) {
    // The common vertex in one pass; anything else is read by words below, from the same start.
    std::size_t end = start + 1;
    // end is a separate cursor: a failed attempt may leave it anywhere, and the word reader below
    // still begins from start, which stays on the 'V'.
    if (std::optional<LbrnVertex> v = readPlainVertex(text, end)) {
      out.push_back(*v);
      start = end < text.size() ? end : std::string_view::npos;
      continue;
    }
    const std::size_t next = text.find('V', start + 1);
    const std::string_view piece = trimDecimalSpace(text.substr(
        start + 1, next == std::string_view::npos ? std::string_view::npos : next - start - 1));
    start = next;
    if (piece.empty()) continue;
    bool ok = false;
    LbrnVertex v = readVertex(piece, ok);
    if (ok) out.push_back(v);
  }
}

std::vector<LbrnPrim> parsePrimList(std::string_view text) {
  std::vector<LbrnPrim> out;
  appendPrimList(text, out);
  return out;
}

void appendPrimList(std::string_view text, std::vector<LbrnPrim>& out) {
  if (trimDecimalSpace(text) == "LineClosed") {
    out.push_back(LbrnPrim{'Z', 0, 0});
    return;
  }
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos++];
    // 'Z' is not accepted as a letter, so that kind arises only from the whole text "LineClosed".
    // Other characters are stepped over one at a time.
    if (c != 'A' && c != 'B' && c != 'C' && c != 'L' && c != 'Q' && c != 'S') continue;
    bool haveA = false, haveB = false;
    const std::int64_t a = readIndex(text, pos, haveA);
    const std::int64_t b = readIndex(text, pos, haveB);
    // A primitive lacking either index is dropped. "L0 1B1 2" gives {L, 0, 1} and {B, 1, 2}.
    if (haveA && haveB) out.push_back({c, a, b});
  }
}

std::vector<Path> buildLbrnPaths(std::span<const LbrnVertex> verts, std::span<const LbrnPrim> prims,
                                 PointBudget& budget) {
  std::vector<Path> out;
  appendLbrnPaths(verts, prims, budget, out);
  return out;
}

// Joins primitives into one path for as long as each starts at the vertex index where the last one
// ended. With no primitives the vertices make one open path, and fewer than two vertices make
// nothing.
void appendLbrnPaths(std::span<const LbrnVertex> verts, std::span<const LbrnPrim> prims,
                     PointBudget& budget, std::vector<Path>& out) {
  const std::int64_t n = static_cast<std::int64_t>(verts.size());
  if (n < 2) return;
  auto allPoints = [&](bool closed) {
    // Taken before the reserve, so the budget is asked before memory is set aside.
    budget.take(n);
    Path path;
    path.verts.reserve(verts.size());
    for (const LbrnVertex& v : verts) lineTo(path, v.p);
    if (closed) closePath(path);
    return path;
  };
  if (prims.empty()) {
    out.push_back(allPoints(false));
    return;
  }
  auto inRange = [n](const LbrnPrim& prim) {
    return prim.a >= 0 && prim.a < n && prim.b >= 0 && prim.b < n;
  };
  // The vertices of the path that starts at prims[k]: its start and one for each primitive that
  // carries it on.
  auto chainLength = [&](std::size_t k) {
    // Follows the same rules as the main loop below but only sizes the reserve; a change to how
    // paths continue there belongs here too.
    std::size_t count = 1;
    std::int64_t at = prims[k].a;
    for (; k < prims.size(); ++k) {
      const LbrnPrim& prim = prims[k];
      if (prim.kind == 'Z' || !inRange(prim)) {
        if (prim.kind == 'Z') break;
        continue;
      }
      if (prim.a != at) break;
      ++count;
      at = prim.b;
    }
    return count;
  };
  Path current;
  // d is the index of the current end vertex and f that of the first. Both are -1 when no path is
  // open, which no in-range index equals, so the next primitive starts a path.
  std::int64_t d = -1, f = -1;
  auto finish = [&] {
    if (current.verts.size() >= 2) {
      // Closing compares indices, not positions, and only once the path ends. L0 1, L1 2, L2 0
      // ends with d = f = 0 and four vertices, so it closes; a following L0 3 would carry it on
      // and leave it open. A lone L0 0 has two vertices and stays open.
      if (d == f && current.verts.size() > 2) closePath(current);
      out.push_back(std::move(current));
    }
    current = Path();
  };
  for (std::size_t k = 0; k < prims.size(); ++k) {
    const LbrnPrim& prim = prims[k];
    if (prim.kind == 'Z') {
      finish();
      out.push_back(allPoints(true));
      d = f = -1;
      continue;
    }
    // An out-of-range primitive is passed over without ending the path, so a later one starting at
    // d still continues it.
    if (!inRange(prim)) continue;
    if (prim.a != d) {
      // Must come before d and f are set, since finish reads them to decide whether the old path
      // closes.
      finish();
      current.verts.reserve(chainLength(k));
      budget.take(1);
      addVertex(current, verts[static_cast<std::size_t>(prim.a)].p);
      d = f = prim.a;
    }
    const LbrnVertex& u = verts[static_cast<std::size_t>(d)];
    const LbrnVertex& v = verts[static_cast<std::size_t>(prim.b)];
    budget.take(1);
    if (prim.kind == 'L') {
      lineTo(current, v.p);
    } else if (prim.kind == 'Q') {
      // A quadratic has one control point, the c0 of its start vertex; without it the piece is a
      // straight line.
      if (u.hasC0) {
        quadTo(current, u.c0, v.p);
      } else {
        lineTo(current, v.p);
      }
    } else if (u.hasC0 && v.hasC1) {
      // The other kinds, A, B, C and S, become cubics. The controls come from both ends: c0 of the
      // start vertex and c1 of the end vertex. If either is absent, a line is drawn.
      bezierTo(current, u.c0, v.c1, v.p);
    } else {
      lineTo(current, v.p);
    }
    d = prim.b;
  }
  finish();
}

// The points lie on an ellipse of radii rx and ry at falling angles, with at least three sides.
// The half step pi / m puts the first and last points evenly about pi / 2, so the closing edge is
// level: m = 4 starts at 45 degrees, then -45.
Path lbrnPolygonPath(double rx, double ry, std::int64_t n) {
  const std::int64_t m = std::max<std::int64_t>(n, 3);
  const double pi = std::numbers::pi;
  std::vector<Vec2> points;
  points.reserve(static_cast<std::size_t>(m));
  for (std::int64_t i = 0; i < m; ++i) {
    const double theta = pi / 2 - pi / static_cast<double>(m) -
                         2 * pi * static_cast<double>(i) / static_cast<double>(m);
    points.push_back({rx * std::cos(theta), ry * std::sin(theta)});
  }
  return pathFromPoints(points, true);
}

// The factors scale the radii in turn, repeated for each of the m points. With n = 5 and factors
// {1, 0.5} there are 10 points 36 degrees apart, starting at 270 degrees, alternately at full and
// half radius. Empty factors make count 0, so i % k is never reached with k = 0.
Path lbrnStarPath(double rx, double ry, std::int64_t n, std::span<const double> factors) {
  const std::int64_t m = std::max<std::int64_t>(n, 3);
  const std::int64_t k = static_cast<std::int64_t>(factors.size());
  const std::int64_t count = m * k;
  const double pi = std::numbers::pi;
  std::vector<Vec2> points;
  points.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    const double theta = 3 * pi / 2 + 2 * pi * static_cast<double>(i) / static_cast<double>(count);
    const double f = factors[static_cast<std::size_t>(i % k)];
    points.push_back({f * rx * std::cos(theta), f * ry * std::sin(theta)});
  }
  return pathFromPoints(points, true);
}

}  // namespace torlen
