// Oracle: FreeType's smooth rasteriser (FT_Outline_Render with FT_RASTER_FLAG_AA) on the
// same line segments, besides cases whose coverage is known in closed form.
#include "fonts/atlas/coverage_raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "base/errors.h"
#include "fonts/atlas/atlas_steps.h"
#include "fonts/font_oracles.h"

namespace torlen {
namespace {

using Ring = std::vector<std::array<double, 2>>;

// Adds every side of the ring, the modulo joining the last point back to the first so the outline
// is closed. Rings drawn into one raster accumulate, which the fill rule test relies on.
void drawRing(CoverageRaster& raster, const Ring& ring) {
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const auto& a = ring[i];
    const auto& b = ring[(i + 1) % ring.size()];
    rasterLine(raster, a[0], a[1], b[0], b[1]);
  }
}

Ring box(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

Ring reversed(Ring ring) { return Ring(ring.rbegin(), ring.rend()); }

Bytes rasterOf(int w, int h, const std::vector<Ring>& rings, double gamma = 1) {
  CoverageRaster raster = newCoverageRaster(w, h);
  for (const Ring& ring : rings) drawRing(raster, ring);
  return coverageBytes(raster, gamma);
}

// Rows as text, one byte per cell.
std::vector<std::vector<int>> rows(const Bytes& bytes, int w) {
  std::vector<std::vector<int>> out;
  for (std::size_t i = 0; i < bytes.size(); i += w)
    out.emplace_back(bytes.begin() + i, bytes.begin() + i + w);
  return out;
}

TEST(CoverageRaster, ClosedFormShapes) {
  using R = std::vector<std::vector<int>>;
  EXPECT_EQ(rows(rasterOf(5, 5, {box(1, 1, 3, 3)}), 5), (R{{0, 0, 0, 0, 0},
                                                           {0, 255, 255, 0, 0},
                                                           {0, 255, 255, 0, 0},
                                                           {0, 0, 0, 0, 0},
                                                           {0, 0, 0, 0, 0}}));
  // The box is shifted by half a cell. A corner cell is covered 0.5 * 0.5 = 0.25, or 63.75 of 255,
  // rounded to 64; an edge cell is covered 0.5, or 127.5, rounded to 128.
  EXPECT_EQ(rows(rasterOf(5, 5, {box(1.5, 1.5, 3.5, 3.5)}), 5), (R{{0, 0, 0, 0, 0},
                                                                   {0, 64, 128, 64, 0},
                                                                   {0, 128, 255, 128, 0},
                                                                   {0, 64, 128, 64, 0},
                                                                   {0, 0, 0, 0, 0}}));
  // Clipped at the left and top edges; below the last row adds nothing.
  EXPECT_EQ(rasterOf(2, 1, {box(-1, 0, 0.5, 1)}), (Bytes{128, 0}));
  EXPECT_EQ(rasterOf(2, 1, {box(-3, 0, -1, 1)}), (Bytes{0, 0}));
  EXPECT_EQ(rasterOf(2, 2, {box(0, -1, 1, 1)}), (Bytes{255, 0, 0, 0}));
  EXPECT_EQ(rasterOf(2, 2, {box(0, 1, 1, 9)}), (Bytes{0, 0, 255, 0}));
  // Gamma 2 on a half-covered cell.
  EXPECT_EQ(rasterOf(1, 1, {box(0, 0, 0.5, 1)}, 2.0), (Bytes{64}));
}

TEST(CoverageRaster, DirectionAndFillRules) {
  const Ring a = box(0, 0, 2, 1), b = box(1, 0, 3, 1);
  // Both rings of a pair turn the same way, so column 1, where they overlap, has winding 2 or -2.
  // Turning only one of them would cancel the winding there.
  for (const auto& [ra, rb] : {std::pair{a, b}, std::pair{reversed(a), reversed(b)}}) {
    CoverageRaster raster = newCoverageRaster(3, 1);
    drawRing(raster, ra);
    drawRing(raster, rb);
    // Non-zero filling caps the doubly covered column at 255, while even-odd filling empties it.
    // Both read the same raster, so the first call must leave the accumulated values intact.
    EXPECT_EQ(coverageBytes(raster, 1), (Bytes{255, 255, 255}));
    EXPECT_EQ(coverageBytesEvenOdd(raster), (Bytes{255, 0, 255}));
  }
  EXPECT_EQ(rasterOf(5, 5, {reversed(box(1.5, 1.5, 3.5, 3.5))}),
            rasterOf(5, 5, {box(1.5, 1.5, 3.5, 3.5)}));

  CoverageRaster flat = newCoverageRaster(3, 3);
  rasterLine(flat, 0, 1, 3, 1);
  EXPECT_EQ(coverageBytes(flat, 1), Bytes(9, 0));

  // A quadratic whose control point lies on its chord is drawn as the chord.
  CoverageRaster straight = newCoverageRaster(4, 4), line = newCoverageRaster(4, 4);
  rasterQuad(straight, 0.5, 0, 1.5, 2, 2.5, 4);
  rasterLine(line, 0.5, 0, 2.5, 4);
  // Compares the accumulators instead of the bytes, because rounding to bytes would hide small
  // differences between the two ways of drawing.
  EXPECT_EQ(straight.acc, line.acc);
}

// What reaches past the last column must not turn up at the start of the next row.
TEST(CoverageRaster, RightEdgeDoesNotSpill) {
  for (const Ring& ring :
       {box(1, 0, 9, 1), box(2.5, 0, 3.5, 1), Ring{{1, 0}, {40, 0}, {40, 1}, {1, 1}},
        Ring{{1, 0}, {4, 0}, {2.2, 2}}}) {
    const Bytes bytes = rasterOf(3, 3, {ring});
    // With three columns, indexes 3 and 6 are the first cells of rows 1 and 2, where coverage
    // running off the end of the row above would land.
    EXPECT_EQ(bytes[3], 0) << "row 1 starts clean";
    EXPECT_EQ(bytes[6], 0) << "row 2 starts clean";
  }
  EXPECT_EQ(rasterOf(3, 2, {box(1, 0, 9, 1)}), (Bytes{0, 255, 255, 0, 0, 0}));
  EXPECT_EQ(rasterOf(3, 2, {box(2.5, 0, 3.5, 1)}), (Bytes{0, 0, 128, 0, 0, 0}));
}

TEST(CoverageRaster, CoordinatesThatAreNotNumbersOrHuge) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  CoverageRaster raster = newCoverageRaster(4, 4);
  rasterLine(raster, nan, 0, 1, 3);
  rasterLine(raster, 0, -inf, 1, 3);
  rasterQuad(raster, 0, 0, nan, 1, 2, 3);
  // 1e300 is finite but its square is not, so this reaches overflow inside the arithmetic and not
  // just bad input.
  rasterQuad(raster, 0, 0, 1e300, 1e300, 2, 3);
  for (float a : raster.acc) EXPECT_TRUE(std::isfinite(a));
  // A square drawn with edges far beyond int range still covers the raster.
  EXPECT_EQ(rasterOf(2, 2, {box(-1e30, -1e30, 1e30, 1e30)}), Bytes(4, 255));
  EXPECT_EQ(rasterOf(2, 2, {box(1e12, 0, 3e12, 1)}), Bytes(4, 0));
  EXPECT_EQ(coverageBytes(newCoverageRaster(1, 1), nan), (Bytes{0}));
}

TEST(CoverageRaster, RefusesSizesOutOfRange) {
  // 2^14 * 2^14 = 2^28 still fits an int and is refused for its size, whereas 2^30 * 2^30 = 2^60
  // would wrap to 0 in 32 bits and so escape a limit checked on a narrow product.
  for (auto [w, h] : {std::pair{-1, 4}, std::pair{4, -1}, std::pair{1 << 14, 1 << 14},
                      std::pair{1 << 30, 1 << 30}}) {
    EXPECT_THROW(newCoverageRaster(w, h), ValueError) << w << " x " << h;
  }
  EXPECT_EQ(newCoverageRaster(0, 3).acc.size(), 1u);
}

// The pieces our raster draws, as closed polygons.
struct PolygonSink {
  std::vector<Ring> rings;
  // Skips a point equal to the previous one, so the end of one segment and the start of the next
  // become a single vertex. A ring must exist already, which line() sees to.
  void point(double x, double y) {
    Ring& ring = rings.back();
    if (ring.empty() || ring.back()[0] != x || ring.back()[1] != y) ring.push_back({x, y});
  }
  void line(double x0, double y0, double x1, double y1) {
    // A segment that does not start exactly where the last one ended opens a new ring. (0,0)-(1,0)
    // and (1,0)-(1,1) give one ring of three points; a following (5,5)-(6,5) starts a second.
    if (rings.empty() || rings.back().empty() || rings.back().back()[0] != x0 ||
        rings.back().back()[1] != y0)
      rings.emplace_back();
    point(x0, y0);
    point(x1, y1);
  }
  // Cuts the curve here, so FreeType receives straight lines and its own curve flattening stays
  // out of the comparison.
  void quad(double x0, double y0, double x1, double y1, double x2, double y2) {
    forEachQuadPiece(x0, y0, x1, y1, x2, y2,
                     [&](double ax, double ay, double bx, double by) { line(ax, ay, bx, by); });
  }
};

// FreeType's coverage of an outline in raster coordinates (y down), 26.6 units.
Bytes freeTypeCoverage(FT_Library library, FT_Outline& outline, int w, int h) {
  Bytes out(static_cast<std::size_t>(w) * h, 0);
  FT_Bitmap bitmap{};
  bitmap.rows = h;
  bitmap.width = w;
  // A positive pitch puts the top row first and a pitch equal to the width leaves no padding, so
  // the buffer can be compared with coverageBytes index by index.
  bitmap.pitch = w;
  bitmap.buffer = out.data();
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  FT_Raster_Params params{};
  params.target = &bitmap;
  params.source = &outline;
  params.flags = FT_RASTER_FLAG_AA;
  EXPECT_EQ(FT_Outline_Render(library, &outline, &params), 0);
  return out;
}

// FreeType's y points up, so y becomes h - y, and both coordinates are scaled by 64: (1.5, 0.25)
// in a raster 10 high becomes (96, 624). The outline borrows the local vectors, which therefore
// have to outlive the render call.
Bytes freeTypeCoverage(FT_Library library, const std::vector<Ring>& rings, int w, int h) {
  std::vector<FT_Vector> points;
  std::vector<short> ends;
  for (const Ring& ring : rings) {
    for (const auto& p : ring)
      points.push_back({std::lround(p[0] * 64), std::lround((h - p[1]) * 64)});
    // Each entry is the index of a contour's last point, counted over all contours: rings of 4 and
    // 3 points give 3 and 6.
    ends.push_back(static_cast<short>(points.size() - 1));
  }
  std::vector<char> tags(points.size(), FT_CURVE_TAG_ON);
  FT_Outline outline{};
  outline.n_points = static_cast<short>(points.size());
  outline.n_contours = static_cast<short>(ends.size());
  outline.points = points.data();
  outline.tags = tags.data();
  outline.contours = ends.data();
  return freeTypeCoverage(library, outline, w, h);
}

struct Difference {
  int max = 0;
  double sum = 0;
  std::size_t pixels = 0;
  // Both images must have the same size, since only the length of a is looked at.
  void add(const Bytes& a, const Bytes& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      const int d = std::abs(a[i] - b[i]);
      max = std::max(max, d);
      sum += d;
    }
    pixels += a.size();
  }
  double mean() const { return pixels ? sum / pixels : 0; }
};

struct GlyphBox {
  double m, left, top;
  int w, h;
};
// Returns false and leaves box untouched for a glyph without contours, which callers skip. m is
// pixels per font unit: 64 px in a 2048-unit font gives 0.03125.
bool glyphBox(const GlyphOutline& outline, double unitsPerEm, int px, GlyphBox& box) {
  if (outline.contours.empty()) return false;
  box.m = px / unitsPerEm;
  const GlyphBitmapBox b = glyphBitmapBox(outline, box.m);
  box.left = b.left;
  box.top = b.top;
  box.w = static_cast<int>(b.width);
  box.h = static_cast<int>(b.height);
  return true;
}

TEST(CoverageRaster, MatchesFreeTypeOnTheSameSegments) {
  FontPtr font = loadFontFile(test::kDejaVuSans);
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  for (int px : {12, 24, 64}) {
    Difference diff;
    for (std::int64_t g = 0; g < glyphCount(*font); ++g) {
      const GlyphOutline outline = outlineGlyph(*font, g);
      GlyphBox b;
      if (!glyphBox(outline, font->unitsPerEm, px, b)) continue;
      CoverageRaster raster = newCoverageRaster(b.w, b.h);
      rasterGlyphOutline(raster, outline, b.m, b.left, b.top);
      PolygonSink sink;
      walkGlyphOutline(outline, b.m, b.left, b.top, sink);
      const Bytes theirs = freeTypeCoverage(library, sink.rings, b.w, b.h);
      diff.add(coverageBytes(raster, 1), theirs);
    }
    // Exact agreement cannot be expected, because the points handed to FreeType are rounded to
    // 1/64 pixel.
    EXPECT_LE(diff.max, 5) << px << " px";
    EXPECT_LE(diff.mean(), 0.35) << px << " px";
    std::printf("same segments, %d px: max %d, mean %.3f over %zu pixels\n", px, diff.max,
                diff.mean(), diff.pixels);
  }
  FT_Done_FreeType(library);
}

// FreeType on the glyph's own curves flattens them its own way: figures only, with a
// bound that catches a glyph drawn in the wrong place.
TEST(CoverageRaster, NearFreeTypeOnTheGlyphsOwnCurves) {
  FontPtr font = loadFontFile(test::kDejaVuSans);
  test::FtFace face(test::kDejaVuSans);
  ASSERT_NE(face.get(), nullptr);
  for (int px : {12, 64}) {
    Difference diff;
    for (std::int64_t g = 0; g < glyphCount(*font); g += 3) {
      const GlyphOutline outline = outlineGlyph(*font, g);
      GlyphBox b;
      if (!glyphBox(outline, font->unitsPerEm, px, b)) continue;
      // Loading without scaling keeps the points in font units, so the same m can be applied to
      // both outlines. A non-zero result is an error, and that glyph is left out of the figures.
      if (FT_Load_Glyph(face.get(), static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE)) continue;
      FT_Outline& o = face.get()->glyph->outline;
      // Font units to 26.6 raster units; FreeType's x origin is moved to ours.
      FT_BBox cbox;
      FT_Outline_Get_CBox(&o, &cbox);
      const double dx = outline.xMin - static_cast<double>(cbox.xMin);
      for (int i = 0; i < o.n_points; ++i) {
        o.points[i].x = std::lround(((o.points[i].x + dx) * b.m - b.left) * 64);
        // -y * m - top is the row in our raster, and subtracting it from the height turns it back
        // to y up. With m 0.02, top -11 and height 12, y 500 lies at row 1, so 11 from the bottom,
        // or 704 units.
        o.points[i].y = std::lround((b.h - (-o.points[i].y * b.m - b.top)) * 64);
      }
      CoverageRaster raster = newCoverageRaster(b.w, b.h);
      rasterGlyphOutline(raster, outline, b.m, b.left, b.top);
      diff.add(coverageBytes(raster, 1), freeTypeCoverage(face.get()->glyph->library, o, b.w, b.h));
    }
    std::printf("own curves, %d px: max %d, mean %.3f over %zu pixels\n", px, diff.max, diff.mean(),
                diff.pixels);
    EXPECT_LT(diff.mean(), 4.0) << px << " px";
  }
}

}  // namespace
}  // namespace torlen
