/*
 * Checks darknessField and traceBitmap on pictures painted pixel by pixel from geometric tests. A
 * Mask is painted, turned into opaque RGBA by rgbaOf and traced at one unit per pixel by
 * traceMask, so that outlines can be measured against the drawn shapes. Image rows run down while
 * field rows and traced paths run up, so comparisons with the drawing flip y. Two tests write
 * their inputs to a temporary folder, run a Python script as an independent oracle and read its
 * printed lines back in the order the inputs were written. They need numpy, and the second also
 * potrace, ImageMagick, Pillow, scipy and shapely.
 */
#include "imaging/trace/trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/constants.h"
#include "base/errors.h"
#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// A black-and-white picture, rows from the top; true is black.
struct Mask {
  std::int64_t w = 0, h = 0;
  std::vector<bool> black;
  // Row-major lookup without a range check, so callers keep x below w and y below h.
  bool at(std::int64_t x, std::int64_t y) const {
    return black[static_cast<std::size_t>(y * w + x)];
  }
};

// Starts all white, since the vector fills with false.
Mask blank(std::int64_t w, std::int64_t h) {
  return {w, h, std::vector<bool>(static_cast<std::size_t>(w * h))};
}

// Pixels whose centre (x + 0.5, y + 0.5) the test accepts, in image
// coordinates (y down).
template <class Inside>
void paint(Mask& m, Inside inside, bool black = true) {
  // Rejected pixels keep their colour. Shapes therefore add up over several calls, and a call with
  // black = false cuts a hole into what was painted before it, which makes the order of calls
  // matter.
  for (std::int64_t y = 0; y < m.h; ++y)
    for (std::int64_t x = 0; x < m.w; ++x)
      if (inside(x + 0.5, y + 0.5)) m.black[static_cast<std::size_t>(y * m.w + x)] = black;
}

// Alpha is 255 throughout, so nothing is blended with a background and darkness follows from the
// colour alone.
std::vector<std::uint8_t> rgbaOf(const Mask& m) {
  std::vector<std::uint8_t> px;
  for (bool b : m.black) {
    std::uint8_t v = b ? 0 : 255;
    px.insert(px.end(), {v, v, v, 255});
  }
  return px;
}

// A regular polygon's corners in image coordinates.
std::vector<Vec2> polygonCorners(Vec2 centre, double radius, int sides, double turn) {
  // The angle grows with k, which gives the corner order that insideConvex relies on. With turn 0
  // the first corner lies straight to the right of the centre.
  std::vector<Vec2> out;
  for (int k = 0; k < sides; ++k) {
    double a = turn + 2 * std::numbers::pi * k / sides;
    out.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
  return out;
}

// A point is inside when it lies on the inner side of each edge or on the edge itself. This works
// for convex polygons with corners in the order of polygonCorners; in the reverse order the signs
// flip and inner points are rejected.
bool insideConvex(const std::vector<Vec2>& poly, double x, double y) {
  // Corners run anticlockwise in y-down image coordinates' numbers.
  for (std::size_t k = 0; k < poly.size(); ++k) {
    // The remainder joins the last corner to the first, closing the polygon.
    Vec2 a = poly[k], b = poly[(k + 1) % poly.size()];
    if (cross(b - a, Vec2{x, y} - a) < 0) return false;
  }
  return true;
}

// Switches off the two steps that would change small shapes, so outlines follow the painted
// pixels. The default speck limit of 4, for example, would drop a 2 x 2 block, whose outline has
// an area of 3.5.
TraceOptions plainOptions() {
  TraceOptions o = defaultTraceOptions();
  o.smoothEdges = false;
  o.minSpeckArea = 0;
  return o;
}

// The box has its origin at 0 and the size of the bitmap, so one unit in the result is one pixel.
std::vector<Path> traceMask(const Mask& m, const TraceOptions& options) {
  std::vector<std::uint8_t> px = rgbaOf(m);
  return traceBitmap(m.w, m.h, px, options, {0, 0}, {double(m.w), double(m.h)});
}

// Other tests here lean on these defaults, such as the smoothing and the speck limit. The numbers
// have exact binary forms, so plain equality holds.
TEST(TraceOptions, Defaults) {
  TraceOptions o = defaultTraceOptions();
  EXPECT_EQ(o.threshold, 0.5);
  EXPECT_FALSE(o.traceLight);
  EXPECT_EQ(o.cornerFit, 0.75);
  EXPECT_EQ(o.minSpeckArea, 4.0);
  EXPECT_TRUE(o.fitArcs);
  EXPECT_TRUE(o.smoothEdges);
}

TEST(DarknessField, TransparentWhiteAndBlack) {
  // All bytes are 0: black as a colour, but with alpha 0. It counts as the white background, so
  // darkness is 0 until traceLight turns it into 1.
  std::vector<std::uint8_t> clear(5 * 4 * 4, 0);
  TraceOptions o = defaultTraceOptions();
  EXPECT_EQ(darknessField(5, 4, clear, o), std::vector<float>(20, 0.0f));
  o.traceLight = true;
  EXPECT_EQ(darknessField(5, 4, clear, o), std::vector<float>(20, 1.0f));
  EXPECT_TRUE(traceBitmap(5, 4, clear, defaultTraceOptions(), {}, {5, 4}).empty());
  // With traceLight the whole picture is dark, which gives one outline.
  EXPECT_EQ(traceBitmap(5, 4, clear, o, {}, {5, 4}).size(), 1u);

  // Black and white without smoothing: exactly 1 and 0, the bottom row first.
  Mask m = blank(4, 3);
  paint(m, [](double x, double y) { return x < 1 || y < 1; });
  std::vector<std::uint8_t> px = rgbaOf(m);
  std::vector<float> field = darknessField(4, 3, px, plainOptions());
  // The last four values are the top row, painted in full; the two rows before it are black only
  // in column 0.
  EXPECT_EQ(field, (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1}));
  // One pixel high or wide: no smoothing either.
  std::vector<std::uint8_t> row(px.begin(), px.begin() + 16);
  // The 16 bytes are the top row of the picture, four black pixels.
  EXPECT_EQ(darknessField(4, 1, row, defaultTraceOptions()), (std::vector<float>{1, 1, 1, 1}));
}

TEST(TraceBitmap, BadPixelBuffersAndEmptyBoxes) {
  // One byte short of the 4 * 4 * 4 = 64 that the size calls for.
  std::vector<std::uint8_t> px(4 * 4 * 4 - 1, 0);
  EXPECT_EQ(test::valueErrorOf([&] {
              traceBitmap(4, 4, px, defaultTraceOptions(), {}, {1, 1});
            }),
            "bitmap trace: 4 x 4 pixels need 64 bytes, not 63");
  EXPECT_EQ(test::valueErrorOf([&] { darknessField(4, 4, px, defaultTraceOptions()); }),
            "bitmap trace: 4 x 4 pixels need 64 bytes, not 63");
  // 2^31 squared is 2^62, which still fits a signed 64-bit number; four bytes for each pixel make
  // it 2^64, which does not. The size has to be refused before it is multiplied out.
  const std::int64_t big = std::int64_t{1} << 31;
  EXPECT_THROW(traceBitmap(big, big, px, defaultTraceOptions(), {}, {1, 1}), OverflowError);
  EXPECT_EQ(test::valueErrorOf([&] { darknessField(big, big, px, defaultTraceOptions()); }),
            "bitmap trace: 2147483648 x 2147483648 pixels is too large");

  // Nothing to trace: no paths, no progress, no pixels read.
  int calls = 0;
  TraceProgress progress = [&](double) { ++calls; };
  // px is still one byte short, so an empty result instead of an error also shows that the box is
  // looked at before the buffer. NaN has to count as empty too, though it compares false with
  // everything.
  for (Vec2 size : {Vec2{0, 5}, Vec2{5, -1}, Vec2{kNaN, 5}}) {
    EXPECT_TRUE(traceBitmap(4, 4, px, defaultTraceOptions(), {}, size, progress).empty());
  }
  EXPECT_TRUE(traceBitmap(0, 4, {}, defaultTraceOptions(), {}, {1, 1}, progress).empty());
  EXPECT_EQ(calls, 0);
}

TEST(TraceBitmap, SpeckOfExactlyTheSmallestAreaStays) {
  // A 2 x 2 block traces as an octagon of area 4 - 4/8 = 3.5.
  Mask m = blank(6, 6);
  // Centres 2.5 and 3.5 pass, so columns and rows 2 and 3 turn black. Each corner of the block
  // loses a triangle with legs of half a pixel, an area of 1/8.
  paint(m, [](double x, double y) { return x > 2 && x < 4 && y > 2 && y < 4; });
  TraceOptions o = plainOptions();
  o.minSpeckArea = 3.5;
  EXPECT_EQ(traceMask(m, o).size(), 1u);
  // The next double above 3.5 is enough to drop the outline, so the limit itself is kept and the
  // area comes out exact.
  o.minSpeckArea = std::nextafter(3.5, 4.0);
  EXPECT_TRUE(traceMask(m, o).empty());
}

TEST(TraceBitmap, ProgressRisesThroughItsFourRangesAndCanStop) {
  Mask m = blank(300, 300);
  for (int k = 0; k < 70; ++k) {
    // Ten columns 28 apart and seven rows 40 apart. Discs of radius 8 stay clear of each other and
    // of the border, so each gives one outline of its own.
    double cx = 20 + (k % 10) * 28, cy = 20 + (k / 10) * 40;
    paint(m, [=](double x, double y) { return std::hypot(x - cx, y - cy) < 8; });
  }
  std::vector<double> seen;
  std::vector<std::uint8_t> px = rgbaOf(m);
  std::vector<Path> paths = traceBitmap(300, 300, px, defaultTraceOptions(), {}, {30, 30},
                                        [&](double f) { seen.push_back(f); });
  EXPECT_EQ(paths.size(), 70u);
  int inRange[4] = {0, 0, 0, 0};
  // The ranges are half open, so a report of exactly 0.25 belongs to the second one. A report of 1
  // would be counted in none.
  const double bounds[] = {0, 0.25, 0.35, 0.75, 1};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Equal neighbours are allowed; the first report is held against 0.
    EXPECT_GE(seen[i], i > 0 ? seen[i - 1] : 0.0);
    for (int r = 0; r < 4; ++r) inRange[r] += seen[i] >= bounds[r] && seen[i] < bounds[r + 1];
  }
  EXPECT_EQ(inRange[0], 3);  // rows 0, 128, 256
  EXPECT_EQ(inRange[1], 3);
  EXPECT_EQ(inRange[2], 5);  // grid rows 0, 64, ..., 256
  EXPECT_EQ(inRange[3], 2);  // contours 0 and 64
  EXPECT_EQ(seen.front(), 0);
  // The last report comes at contour 64 of 70, at about 0.979, so 1 itself is not reported.
  EXPECT_DOUBLE_EQ(seen.back(), 0.75 + 64 * 0.25 / 70);

  // One threshold lies in each of the four ranges, so the exception is thrown at different stages
  // of the work and has to come out of each unchanged.
  for (double stopAt : {0.0, 0.3, 0.5, 0.8}) {
    auto stop = [stopAt](double f) {
      if (f >= stopAt) throw std::runtime_error("superseded");
    };
    EXPECT_THROW(traceBitmap(300, 300, px, defaultTraceOptions(), {}, {30, 30}, stop),
                 std::runtime_error);
  }
}

TEST(TraceBitmap, PlacesPathsInTheBoxAndKeepsTheCornerFitFloor) {
  Mask m = blank(40, 20);
  paint(m, [](double x, double y) { return x > 5 && x < 35 && y > 4 && y < 16; });
  TraceOptions o = plainOptions();
  o.fitArcs = false;
  std::vector<std::uint8_t> px = rgbaOf(m);
  std::vector<Path> paths = traceBitmap(40, 20, px, o, {100, 50}, {80, 10});
  ASSERT_EQ(paths.size(), 1u);
  ASSERT_TRUE(paths[0].closed);
  // The scales differ: 80 / 40 = 2 across and 10 / 20 = 0.5 up. Black spans x from 5 to 35 and y
  // from 4 to 16, the same after flipping in a height of 20. With 0.1 pixel to spare, x has to lie
  // within 109.8 to 170.2 and y within 51.95 to 58.05.
  for (const Vertex& v : paths[0].verts) {
    EXPECT_GE(v.p.x, 100 + 4.9 * 2);
    EXPECT_LE(v.p.x, 100 + 35.1 * 2);
    EXPECT_GE(v.p.y, 50 + 3.9 * 0.5);
    EXPECT_LE(v.p.y, 50 + 16.1 * 0.5);
  }
  // A corner fit below 0.05 pixels simplifies as 0.05 does.
  TraceOptions zero = o, floor = o;
  zero.cornerFit = 0;
  floor.cornerFit = 0.05;
  std::vector<Path> a = traceBitmap(40, 20, px, zero, {}, {40, 20});
  std::vector<Path> b = traceBitmap(40, 20, px, floor, {}, {40, 20});
  // Has to stop the test on a difference, since b is indexed with a's positions below.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    EXPECT_EQ(flattenPath(a[i], 0.01), flattenPath(b[i], 0.01));
}

TEST(TraceBitmap, NonFiniteOptionsAndBoxesReturnPaths) {
  Mask m = blank(30, 20);
  paint(m, [](double x, double y) { return std::hypot(x - 15, y - 10) < 7; });
  std::vector<std::uint8_t> px = rgbaOf(m);
  for (double v : {kNaN, kInf, -kInf, 1e300, 1e-300, 0.0}) {
    // Puts the odd value into one option at a time and leaves the other two at their defaults, so
    // each option is tried alone with each value.
    for (int field = 0; field < 3; ++field) {
      TraceOptions o = defaultTraceOptions();
      (field == 0 ? o.threshold : field == 1 ? o.cornerFit : o.minSpeckArea) = v;
      std::vector<Path> paths = traceBitmap(30, 20, px, o, {kNaN, 0}, {30, 20});
      // What comes back is left open, as some values may drop the disc. The test asks that the
      // call returns, and with no more than two paths.
      EXPECT_LE(paths.size(), 2u);
    }
    std::vector<Path> paths = traceBitmap(30, 20, px, defaultTraceOptions(), {v, v}, {kInf, 1e300});
    EXPECT_LE(paths.size(), 1u);
  }
}

// Oracle: numpy float32 arithmetic in the same order of operations.
TEST(DarknessField, MatchesNumpyFloat32BitForBit) {
  struct Case {
    std::int64_t w, h;
    bool light, smooth;
  };
  // 64 x 3 and 3 x 50 are the smallest height and width that are still smoothed. 20 x 2 asks for
  // smoothing but is too low for it, and 16 x 16 has it switched off.
  const Case cases[] = {{37, 23, false, true},
                        {64, 3, true, true},
                        {3, 50, false, true},
                        {20, 2, false, true},
                        {16, 16, true, false}};
  std::mt19937 rng(12);
  test::TempDir dir;
  std::ofstream list(dir / "cases.txt");
  std::vector<std::vector<float>> ours;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    std::vector<std::uint8_t> px(static_cast<std::size_t>(c.w * c.h * 4));
    // Takes the low byte of each draw, for alpha as well, so partly transparent pixels are
    // covered.
    for (auto& b : px) b = static_cast<std::uint8_t>(rng());
    TraceOptions o = defaultTraceOptions();
    o.traceLight = c.light;
    o.smoothEdges = c.smooth;
    ours.push_back(darknessField(c.w, c.h, px, o));
    // The number in the name has to match the line number in cases.txt, from which the script
    // builds the same name.
    test::writeFile(dir / ("px" + std::to_string(k)), Bytes(px.begin(), px.end()));
    list << c.w << ' ' << c.h << ' ' << c.light << ' ' << c.smooth << '\n';
  }
  // Closing flushes the list to disk before the script opens it.
  list.close();
  std::ofstream script(dir / "field.py");
  // Each constant is wrapped in f32, so no step widens to float64 and rounding happens where float
  // code rounds. Smoothing runs along x first and then y, with weights 1, 2, 1 over 4 inside and
  // 2, 1 over 3 at the ends: a row 1, 0, 0 becomes 2/3, 1/4, 0. Results are printed as the hex of
  // their bits, one line for each case, which loses nothing.
  script << R"(import sys, os
import numpy as np
f32 = np.float32
k = f32(0.003921569)
for n, line in enumerate(open(sys.argv[1])):
    w, h, light, smooth = map(int, line.split())
    px = np.fromfile(os.path.join(os.path.dirname(sys.argv[1]), 'px%d' % n), dtype=np.uint8)
    px = px.reshape(h, w, 4).astype(f32)
    a = px[..., 3] * k
    lum = (f32(0.299) * px[..., 0] + f32(0.587) * px[..., 1] + f32(0.114) * px[..., 2]) * k
    d = f32(1) - (lum * a + (f32(1) - a))
    if light:
        d = f32(1) - d
    f = d[::-1].copy()
    if smooth and w >= 3 and h >= 3:
        for axis in (1, 0):
            g = np.moveaxis(f, axis, 0)
            out = np.empty_like(g)
            out[1:-1] = (f32(2) * g[1:-1] + g[:-2] + g[2:]) / f32(4)
            out[0] = (f32(2) * g[0] + g[1]) / f32(3)
            out[-1] = (f32(2) * g[-1] + g[-2]) / f32(3)
            f = np.moveaxis(out, 0, axis).copy()
    assert f.dtype == np.float32
    print(' '.join('%08x' % v for v in f.reshape(-1).view(np.uint32)))
)";
  script.close();
  std::istringstream out(test::runOrFail(std::string(test::kSystemPython) + " " +
                                         test::shellQuote((dir / "field.py").string()) + " " +
                                         test::shellQuote((dir / "cases.txt").string())));
  for (std::size_t k = 0; k < ours.size(); ++k) {
    std::string line;
    ASSERT_TRUE(std::getline(out, line)) << "case " << k;
    std::istringstream words(line);
    // Differences are counted rather than reported one by one, so a wrong formula gives one
    // failure for a case and not hundreds.
    std::size_t mismatches = 0, count = 0;
    for (std::string word; words >> word; ++count) {
      std::uint32_t bits = 0;
      // Copies the bits without converting the value, so even 0 and -0 would count as different.
      std::memcpy(&bits, &ours[k][count], 4);
      mismatches += std::stoul(word, nullptr, 16) != bits;
    }
    // Without this a line that is too short would pass, as the words it lacks are never compared.
    EXPECT_EQ(count, ours[k].size()) << "case " << k;
    EXPECT_EQ(mismatches, 0u) << "case " << k;
  }
}

// Oracle: potrace (-b geojson -t 0 -z black: pixel units, y up, black joins
// diagonally) on the same bitmaps, compared through shapely, with
// scipy.ndimage.label for the number of outer rings and holes.
TEST(TraceBitmap, MatchesPotraceAndScipyLabels) {
  test::TempDir dir;
  std::vector<Mask> masks;
  // Text from DejaVu Sans, rendered and thresholded by ImageMagick.
  test::runOrFail(
      "convert -size 520x150 xc:white -font DejaVu-Sans -pointsize 90 -fill black "
      "-annotate +12+110 'Tor&l8n' -threshold 50% -depth 8 gray:" +
      test::shellQuote((dir / "text.gray").string()));
  Bytes text = test::readFile(dir / "text.gray");
  // Raw grey data has no header: one byte for each pixel, 78000 in all, in the row order of Mask.
  ASSERT_EQ(text.size(), 520u * 150);
  Mask t = blank(520, 150);
  for (std::size_t i = 0; i < text.size(); ++i) t.black[i] = text[i] < 128;
  masks.push_back(t);
  // Discs and rings, one touching the border.
  Mask discs = blank(260, 200);
  // Disc, hole and inner disc nest three deep, which gives an outer ring, a hole and another outer
  // ring. They have to be painted from the outside in.
  paint(discs, [](double x, double y) { return std::hypot(x - 60, y - 60) < 45; });
  paint(
      discs, [](double x, double y) { return std::hypot(x - 60, y - 60) < 20; }, false);
  paint(discs, [](double x, double y) { return std::hypot(x - 60, y - 60) < 9; });
  paint(discs, [](double x, double y) { return std::hypot(x - 190, y - 120) < 33.3; });
  // The centre is 10 pixels from the right and lower edges and the radius is 25, so the border
  // cuts the disc.
  paint(discs, [](double x, double y) { return std::hypot(x - 250, y - 190) < 25; });
  masks.push_back(discs);
  // Rotated polygons: triangles, squares, pentagons and hexagons.
  Mask polys = blank(360, 260);
  std::vector<std::vector<Vec2>> corners;
  for (int k = 0; k < 6; ++k) {
    // Three columns and two rows of shapes with 3, 4, 5, 6, 3 and 4 sides. Centres 115 apart with
    // radius 50 leave at least 15 pixels between neighbours and to the border.
    std::vector<Vec2> c =
        polygonCorners({65.0 + 115 * (k % 3), 65.0 + 125 * (k / 3)}, 50, 3 + k % 4, 0.3 + 0.41 * k);
    paint(polys, [&](double x, double y) { return insideConvex(c, x, y); });
    corners.push_back(c);
  }
  masks.push_back(polys);
  // Scattered pixels and diagonal pairs.
  Mask dots = blank(64, 48);
  std::mt19937 rng(2);
  // vector<bool> hands out proxy objects, which auto& could not bind to. About one pixel in five
  // turns black.
  for (auto&& b : dots.black) b = rng() % 5 == 0;
  masks.push_back(dots);

  std::ofstream ours(dir / "ours.txt");
  // 17 digits are enough to read back the same double.
  ours.precision(17);
  std::vector<std::pair<int, int>> ourCounts;
  for (std::size_t k = 0; k < masks.size(); ++k) {
    const Mask& m = masks[k];
    // The bitmap for potrace and scipy: PBM, 1 for black.
    std::string pbm = "P4\n" + std::to_string(m.w) + " " + std::to_string(m.h) + "\n";
    // PBM packs eight pixels into a byte, the leftmost in the top bit, and starts each row on a
    // new byte. A row of 260 pixels takes 33 bytes, and the last byte uses its upper 4 bits.
    for (std::int64_t y = 0; y < m.h; ++y) {
      for (std::int64_t x = 0; x < m.w; x += 8) {
        unsigned char byte = 0;
        for (int b = 0; b < 8 && x + b < m.w; ++b) byte |= m.at(x + b, y) ? 0x80 >> b : 0;
        pbm += static_cast<char>(byte);
      }
    }
    std::string name = (dir / ("m" + std::to_string(k))).string();
    test::writeFile(name + ".pbm", Bytes(pbm.begin(), pbm.end()));
    test::runOrFail("potrace -b geojson -t 0 -z black " + test::shellQuote(name + ".pbm") + " -o " +
                    test::shellQuote(name + ".json"));
    std::vector<Path> paths = traceMask(m, plainOptions());
    int outer = 0, holes = 0;
    ours << paths.size() << '\n';
    for (const Path& p : paths) {
      // Curves become chords within 0.01 pixel. The sign of the ring's area then tells outer
      // rings, which are positive, from holes.
      Polyline ring = flattenPath(p, 0.01);
      (polygonArea(ring) > 0 ? outer : holes)++;
      ours << ring.size();
      for (Vec2 q : ring) ours << ' ' << q.x << ' ' << q.y;
      ours << '\n';
    }
    ourCounts.push_back({outer, holes});
  }
  ours.close();
  std::ofstream script(dir / "compare.py");
  // Combining our rings by symmetric difference cuts holes out and puts islands back in, whatever
  // order they come in. For the label counts, black joins over all 8 neighbours and white over 4,
  // the rule under which diagonal black pixels form one shape. The white border added by np.pad
  // links the outside into one region that touches the edge; the white regions left after removing
  // it are the holes.
  script << R"(import sys, json, os
import numpy as np
from PIL import Image
from scipy import ndimage
from shapely.geometry import Polygon, shape
from shapely.ops import unary_union
folder = sys.argv[1]
tokens = iter(open(os.path.join(folder, 'ours.txt')).read().split())
k = 0
while True:
    n = next(tokens, None)
    if n is None:
        break
    region = Polygon()
    for _ in range(int(n)):
        m = int(next(tokens))
        pts = [(float(next(tokens)), float(next(tokens))) for _ in range(m)]
        region = region.symmetric_difference(Polygon(pts).buffer(0))
    base = os.path.join(folder, 'm%d' % k)
    feats = json.load(open(base + '.json'))['features']
    theirs = unary_union([shape(f['geometry']).buffer(0) for f in feats])
    polys = [shape(f['geometry']) for f in feats]
    outer = sum(1 for p in polys for _ in ([p] if p.geom_type == 'Polygon' else p.geoms))
    holes = sum(len(q.interiors) for p in polys for q in ([p] if p.geom_type == 'Polygon' else p.geoms))
    black = np.array(Image.open(base + '.pbm').convert('L')) < 128
    _, labelOuter = ndimage.label(black, structure=np.ones((3, 3)))
    white, nw = ndimage.label(~np.pad(black, 1, constant_values=False))
    edge = set(np.unique(np.concatenate([white[0], white[-1], white[:, 0], white[:, -1]])))
    labelHoles = len(set(range(1, nw + 1)) - edge)
    print(region.symmetric_difference(theirs).area, theirs.length, outer, holes, labelOuter, labelHoles)
    k += 1
)";
  script.close();
  std::istringstream out(test::runOrFail(std::string(test::kSystemPython) + " " +
                                         test::shellQuote((dir / "compare.py").string()) + " " +
                                         test::shellQuote(dir.path().string())));
  for (std::size_t k = 0; k < masks.size(); ++k) {
    double area = -1, perimeter = 0;
    int outer = -1, holes = -1, labelOuter = -2, labelHoles = -2;
    ASSERT_TRUE(out >> area >> perimeter >> outer >> holes >> labelOuter >> labelHoles) << k;
    // Allows one square pixel for each pixel of perimeter, so the two outlines may lie about one
    // pixel apart on average. A 100 x 100 square could differ by 400 of its 10000 square pixels.
    EXPECT_LE(area, perimeter) << "bitmap " << k;
    EXPECT_EQ(ourCounts[k].first, outer) << "bitmap " << k;
    EXPECT_EQ(ourCounts[k].second, holes) << "bitmap " << k;
    EXPECT_EQ(outer, labelOuter) << "bitmap " << k;
    EXPECT_EQ(holes, labelHoles) << "bitmap " << k;
    std::printf("bitmap %zu: symmetric difference %.1f px^2 for a perimeter of %.1f px\n", k, area,
                perimeter);
  }

  // Every corner of the drawn polygons (turning 60 degrees or more) comes
  // back within a pixel of a vertex; image y runs down, ours up.
  std::vector<Path> traced = traceMask(polys, plainOptions());
  for (const std::vector<Vec2>& poly : corners) {
    for (Vec2 c : poly) {
      // 260 is the height of the picture, so a corner 15 below the top edge is looked for at y =
      // 245.
      Vec2 ours{c.x, 260 - c.y};
      double nearest = kInf;
      for (const Path& p : traced)
        for (const Vertex& v : p.verts) nearest = std::min(nearest, length(v.p - ours));
      EXPECT_LT(nearest, 1.0) << c.x << ", " << c.y;
    }
  }
}

}  // namespace
}  // namespace torlen
