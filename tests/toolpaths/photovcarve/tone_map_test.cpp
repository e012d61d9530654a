// Oracles: Pillow makes and decodes the pictures; numpy and scipy (uniform_filter,
// map_coordinates) give the tone map and its samples.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "base/constants.h"
#include "base/errors.h"
#include "toolpaths/photovcarve/photo_fixtures.h"
#include "toolpaths/photovcarve/photovcarve.h"

namespace torlen {
namespace {

// Checks the darkness grid made from a picture, and the reading of that grid at points in
// millimetres. The first test writes its adjustments and sample points to one Python run, takes
// both the pictures and the expected values from that run's output, and compares them line by
// line. The other two use pictures of a few pixels to pin down the picture's edges, short pixel
// data and extreme smoothing.
constexpr Vec2 kToneOrigin{3, -2};
constexpr Vec2 kToneSize{25, 16};

struct ToneCase {
  const char* picture;
  double smoothing;
  bool autoLevels;
  double brightness, contrast, gamma;
  bool invert;
};

// Every tone line repeats its case number so that the reader can find the settings again. The
// values follow row by row from the top, the order in which the grid's values are compared. The
// sample branch uses fixed settings that must equal the defaults of PhotoVCarveParams.
constexpr const char* kToneScript = R"(
pics = pictures()
emit_pictures(pics)
for line in open(sys.argv[1]):
    w = line.split()
    if w[0] == 'case':
        img = pics[w[2]]
        d = tone(img, float(w[3]), w[4] == '1', float(w[5]), float(w[6]), float(w[7]), w[8] == '1')
        print('tone', w[1], ' '.join(repr(float(x)) for x in d.ravel()))
    else:
        img = pics[w[1]]
        ox, oy, sx, sy = map(float, w[2:6])
        d = tone(img, 1, False, 0, 0, 1, False).astype(np.float64)
        xy = np.array(w[6:], dtype=np.float64).reshape(-1, 2)
        u = (xy[:, 0] - ox) / sx * img.width - 0.5
        v = (1 - (xy[:, 1] - oy) / sy) * img.height - 0.5
        s = ndimage.map_coordinates(d, [v, u], order=1, mode='nearest')
        print('sample', ' '.join(repr(float(x)) for x in s))
)";

TEST(PhotoToneMap, MatchesNumpyReferenceForEveryAdjustment) {
  // Several rows sit on a limit. Smoothing 0.4 rounds to radius 0 and blurs nothing, while 1.5
  // rounds to 2, a window of 5. Contrast 100 is held at 99, a slope of 199 / 1, and gamma 0 counts
  // as 1. Auto levels on the white picture finds a range of only 1 / 255, under 0.02, and leaves
  // the values alone.
  const ToneCase cases[] = {
      {"ramp", 0, false, 0, 0, 1, false},     {"ramp", 0.4, false, 0, 0, 1, false},
      {"ramp", 1, false, 0, 0, 1, false},     {"ramp", 1.5, true, 0, 0, 1, false},
      {"ramp", 0, false, 30, 0, 1, false},    {"ramp", 0, false, -40, 50, 1, false},
      {"ramp", 0, false, 0, 100, 1, false},   {"ramp", 0, false, 0, -100, 1, true},
      {"ramp", 0, false, 0, 0, 2.2, false},   {"ramp", 0, false, 0, 0, 0, false},
      {"check", 1, false, 0, 0, 1, false},    {"check", 2, true, 10, 20, 1.6, true},
      {"alpha", 0, false, 0, 0, 1, false},    {"alpha", 1, true, 0, 0, 1, false},
      {"blob", 3, true, -10, 30, 1.7, false}, {"white", 0, true, 0, 0, 1, false},
      {"white", 1, false, 0, 0, 1, true},
  };
  std::ostringstream in;
  in.precision(17);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const ToneCase& c = cases[i];
    in << "case " << i << ' ' << c.picture << ' ' << c.smoothing << ' ' << c.autoLevels << ' '
       << c.brightness << ' ' << c.contrast << ' ' << c.gamma << ' ' << c.invert << '\n';
  }
  // Points between pixel centres, and in the half pixel between the outer centres and the edges.
  std::vector<Vec2> points;
  // Half a pixel of the 40 by 30 picture is 0.0125 of its width and 0.0167 of its height, so the
  // first fx and fy lie outside the outer pixel centres. The points stay within the picture
  // because beyond it sampleTone reads white, where the script's nearest mode would repeat the
  // edge pixel.
  for (double fx = 0.003; fx <= 0.999; fx += 0.0371)
    for (double fy = 0.002; fy <= 0.999; fy += 0.0613)
      points.push_back({kToneOrigin.x + fx * kToneSize.x, kToneOrigin.y + fy * kToneSize.y});
  in << "points blob " << kToneOrigin.x << ' ' << kToneOrigin.y << ' ' << kToneSize.x << ' '
     << kToneSize.y;
  for (Vec2 p : points) in << ' ' << p.x << ' ' << p.y;
  in << '\n';

  std::string out = test::runPython(std::string(test::kPhotoPython) + kToneScript, in.str());
  auto pics = test::picturesFromOracle(out, kToneOrigin, kToneSize);
  std::istringstream lines(out);
  std::size_t seenCases = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "tone") {
      std::size_t i = 0;
      words >> i;
      const ToneCase& c = cases[i];
      PhotoVCarveParams p;
      p.smoothing = c.smoothing;
      p.autoLevels = c.autoLevels;
      p.brightness = c.brightness;
      p.contrast = c.contrast;
      p.gamma = c.gamma;
      p.invert = c.invert;
      ToneGrid grid = photoToneMap(pics.at(c.picture), p);
      // The loop below reads one number per grid value, so a grid of the wrong size has to stop
      // the test here.
      ASSERT_EQ(grid.values.size(), static_cast<std::size_t>(grid.width * grid.height));
      double worst = 0;
      for (float v : grid.values) {
        double want = 0;
        words >> want;
        worst = std::max(worst, std::abs(v - want));
      }
      EXPECT_LT(worst, 1e-6) << "case " << i;
      ++seenCases;
    } else if (word == "sample") {
      ToneGrid grid = photoToneMap(pics.at("blob"), PhotoVCarveParams{});
      double worst = 0;
      for (Vec2 pt : points) {
        double want = 0;
        words >> want;
        worst = std::max(worst, std::abs(sampleTone(grid, pt) - want));
      }
      EXPECT_LT(worst, 1e-6);
    }
  }
  // Only lines that Python printed are compared, so the count shows that no case was left out.
  EXPECT_EQ(seenCases, std::size(cases));
}

TEST(PhotoToneMap, OutsideTheOuterPixelCentresReadsTheEdgePixelUpToTheEdgeThenWhite) {
  // 2 x 1 pixels, black then mid grey, on 2 x 1 mm: pixel centres at x 0.5 and 1.5.
  PictureSource src =
      test::pictureOfBytes(2, 1, {0, 0, 0, 255, 128, 128, 128, 255}, {0, 0}, {2, 1});
  PhotoVCarveParams p;
  // Any blur would mix the two pixels and change the values expected below.
  p.smoothing = 0;
  ToneGrid grid = photoToneMap(src, p);
  struct Case {
    Vec2 at;
    double dark;
  } cases[] = {{{0.1, 0.5}, 1},
               {{-0.1, 0.5}, 0},
               {{0.5, 0.5}, 1},
               {{1.0, 0.5}, 1 - 64.0 / 255},
               {{1.95, 0.5}, 1 - 128.0 / 255},
               {{2.05, 0.5}, 0},
               {{1.5, 0.95}, 1 - 128.0 / 255},
               {{1.5, 0.05}, 1 - 128.0 / 255},
               {{1.5, 1.05}, 0},
               {{kNaN, 0.5}, 0}};
  // At X 1.0 the point is midway between the centres, so the grey is (0 + 128) / 2 = 64 and the
  // darkness 1 - 64 / 255. At 1.95 it is past the last centre and reads 128 unmixed; at 2.05 it is
  // off the picture and reads 0, white.
  for (const Case& c : cases)
    EXPECT_NEAR(sampleTone(grid, c.at), c.dark, 1e-6) << c.at.x << " " << c.at.y;
}

TEST(PhotoToneMap, ShortPixelDataLeavesNoValuesAndHugeSmoothingCoversTheGrid) {
  // 3 * 2 * 4 is 24 bytes, so 23 is one short.
  PictureSource src = test::pictureOfBytes(3, 2, std::vector<std::uint8_t>(23, 0), {0, 0}, {3, 2});
  ToneGrid grid = photoToneMap(src, PhotoVCarveParams{});
  EXPECT_TRUE(grid.values.empty());
  EXPECT_EQ(sampleTone(grid, {1, 1}), 0);

  std::vector<std::uint8_t> px(3 * 2 * 4, 255);
  px[0] = px[1] = px[2] = 0;  // one black pixel
  src = test::pictureOfBytes(3, 2, px, {0, 0}, {3, 2});
  PhotoVCarveParams wide, huge, nan;
  wide.smoothing = 3;
  // No integer type holds 1e300. The result must equal that of radius 3, whose window of 7 already
  // covers the 3 by 2 grid from any pixel, so each value becomes the mean of one black and five
  // white pixels, 1 / 6.
  huge.smoothing = 1e300;
  nan.smoothing = kNaN;
  ToneGrid a = photoToneMap(src, wide), b = photoToneMap(src, huge);
  EXPECT_EQ(a.values, b.values);
  for (float v : b.values) EXPECT_NEAR(v, 1.0 / 6, 1e-6);
  // Smoothing that is not a number blurs nothing, so the black pixel stays fully dark.
  EXPECT_FLOAT_EQ(photoToneMap(src, nan).values[0], 1);
}

}  // namespace
}  // namespace torlen
