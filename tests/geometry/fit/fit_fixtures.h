#pragma once

// Inputs for the fitting tests: noisy synthetic curves, DejaVu Sans glyph
// outlines read with FreeType, and the text exchange with Python oracles.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "geometry/path/flatten.h"
#include "geometry/path/path_build.h"
#include "support/test_support.h"

namespace torlen::test {

inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A named polyline input: dense points, closed or open.
struct FitInput {
  std::string name;
  Polyline points;
  bool closed = false;
};

inline Path pathOf(const FitInput& in) { return pathFromPoints(in.points, in.closed); }

// Points of a circle, anticlockwise from angle 0.
inline Polyline circlePoints(Vec2 centre, double radius, int count) {
  Polyline out;
  for (int i = 0; i < count; ++i) {
    double a = 2 * std::numbers::pi * i / count;
    out.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
  return out;
}

// Noisy circles, spirals, sine waves and zigzags with sharp corners: dense
// points moved by uniform noise of the given amplitude.
inline std::vector<FitInput> noisyCurves(double noise, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(-noise, noise);
  auto shake = [&](Vec2 p) { return Vec2{p.x + jitter(rng), p.y + jitter(rng)}; };
  std::vector<FitInput> out;
  FitInput circle{"circle", {}, true};
  for (Vec2 p : circlePoints({3, -2}, 12, 900)) circle.points.push_back(shake(p));
  out.push_back(circle);
  FitInput spiral{"spiral", {}, false};
  for (int i = 0; i <= 1500; ++i) {
    double a = i * 0.01;
    double r = 2 + 1.2 * a;
    spiral.points.push_back(shake({r * std::cos(a), r * std::sin(a)}));
  }
  out.push_back(spiral);
  FitInput sine{"sine", {}, false};
  for (int i = 0; i <= 1200; ++i) {
    double x = i * 0.05;
    sine.points.push_back(shake({x, 4 * std::sin(x / 3)}));
  }
  out.push_back(sine);
  // Teeth between corners at (2k, +-4.5), turning by about 155 degrees; the
  // corners themselves are not moved, so every 60th point is one.
  FitInput zigzag{"zigzag", {}, false};
  for (int k = 0; k < 16; ++k) {
    Vec2 a{2.0 * k, k % 2 ? 4.5 : -4.5}, b{2.0 * k + 2, k % 2 ? -4.5 : 4.5};
    for (int j = 0; j < 60; ++j) {
      Vec2 p = a + (b - a) * (j / 60.0);
      zigzag.points.push_back(j == 0 ? p : shake(p));
    }
  }
  zigzag.points.push_back({32, -4.5});
  out.push_back(zigzag);
  return out;
}

// The outline contours of one character of DejaVu Sans as paths, scaled so
// that the em is `em` units; quadratic pieces become cubics.
inline std::vector<Path> glyphOutlines(char32_t ch, double em) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::vector<Path> paths;
  if (FT_Init_FreeType(&library) != 0) {
    ADD_FAILURE() << "FreeType did not start";
    return paths;
  }
  if (FT_New_Face(library, kDejaVuSans, 0, &face) != 0 ||
      FT_Load_Char(face, ch, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) {
    ADD_FAILURE() << "cannot load a glyph of " << kDejaVuSans;
    FT_Done_FreeType(library);
    return paths;
  }
  struct Builder {
    std::vector<Path>* paths;
    double scale;
    Vec2 at(const FT_Vector* v) const {
      return {static_cast<double>(v->x) * scale, static_cast<double>(v->y) * scale};
    }
  } builder{&paths, em / face->units_per_EM};
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    b->paths->push_back(newPath(true));
    addVertex(b->paths->back(), b->at(to));
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    lineTo(b->paths->back(), b->at(to));
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    quadTo(b->paths->back(), b->at(c), b->at(to));
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    bezierTo(b->paths->back(), b->at(c1), b->at(c2), b->at(to));
    return 0;
  };
  FT_Outline_Decompose(&face->glyph->outline, &funcs, &builder);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  for (Path& p : paths) closePath(p);
  return paths;
}

// Glyph outlines of the characters flattened finely into dense rings.
inline std::vector<FitInput> glyphInputs(std::u32string_view text, double em) {
  std::vector<FitInput> out;
  for (char32_t ch : text) {
    int k = 0;
    for (const Path& p : glyphOutlines(ch, em)) {
      Polyline ring = flattenPath(p, em * 2e-5);
      out.push_back(
          {"glyph " + std::to_string(static_cast<unsigned>(ch)) + "/" + std::to_string(k++), ring,
           true});
    }
  }
  return out;
}

// One polyline in the text form the oracle scripts read: "closed count" and
// then one "x y" line per point, at full precision.
inline void writePolyline(std::ostream& out, std::span<const Vec2> points, bool closed) {
  out << (closed ? 1 : 0) << ' ' << points.size() << '\n';
  for (Vec2 p : points) out << p.x << ' ' << p.y << '\n';
}

// The Python reader of writePolyline's form, for the oracle scripts.
inline constexpr const char* kReadPolylinePy = R"(
def read_polylines(path):
    tokens = open(path).read().split()
    pos = 0
    out = []
    while pos < len(tokens):
        closed, count = int(tokens[pos]), int(tokens[pos + 1])
        pos += 2
        pts = [(float(tokens[pos + 2 * k]), float(tokens[pos + 2 * k + 1])) for k in range(count)]
        pos += 2 * count
        out.append((closed, pts))
    return out

# A closed polyline is a LineString back to its first point: GEOS 3.11 gives
# LinearRings a Hausdorff distance that is no vertex-to-segment maximum.
def geometry(closed, pts):
    from shapely.geometry import LineString, Point
    if len(pts) == 1:
        return Point(pts[0])
    return LineString(pts + [pts[0]] if closed else pts)
)";

// One closed or open polyline of a Hausdorff pair.
struct HausdorffSide {
  Polyline points;
  bool closed = false;
};

// shapely's hausdorff_distance of each pair, in one Python run; an empty
// result when the run fails (the failure is reported to the test).
inline std::vector<double> shapelyHausdorff(
    const std::vector<std::pair<HausdorffSide, HausdorffSide>>& pairs) {
  TempDir dir;
  std::ofstream data(dir / "pairs.txt");
  data.precision(17);
  for (const auto& [a, b] : pairs) {
    writePolyline(data, a.points, a.closed);
    writePolyline(data, b.points, b.closed);
  }
  data.close();
  std::ofstream script(dir / "hausdorff.py");
  script << kReadPolylinePy << R"(
import sys
items = read_polylines(sys.argv[1])
for k in range(0, len(items), 2):
    print(repr(geometry(*items[k]).hausdorff_distance(geometry(*items[k + 1]))))
)";
  script.close();
  std::istringstream out(runOrFail(std::string(kSystemPython) + " " +
                                   shellQuote((dir / "hausdorff.py").string()) + " " +
                                   shellQuote((dir / "pairs.txt").string())));
  std::vector<double> distances;
  for (double d; out >> d;) distances.push_back(d);
  EXPECT_EQ(distances.size(), pairs.size());
  return distances;
}

}  // namespace torlen::test
