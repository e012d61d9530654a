/*
 * Checks the small clip pictures in memory, with no files or outside programs. Components are
 * built from height functions and rendered to RGBA squares, which are probed at single pixels for
 * shade and alpha. Images are fitted into a square and vector paths are turned into rings in the
 * unit square, where margins, centring and closing can be worked out by hand. Each test also
 * covers input with little or nothing to draw, or a path of great length, except those on shading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include "clipart/clips/clips.h"

namespace torlen {
namespace {

Vertex vertexAt(Vec2 p) {
  Vertex v;
  v.p = p;
  return v;
}

// A w x h component of cell 1 whose height at (x, y) is f(x, y); mask keeps every cell but a
// one-cell border when border is set.
template <typename F>
Component makeComponent(std::int64_t w, std::int64_t h, F f, bool border = false) {
  Component c;
  c.field = std::make_shared<HeightGrid>();
  c.field->w = w;
  c.field->h = h;
  c.field->cell = 1;
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x) c.field->data.push_back(static_cast<float>(f(x, y)));
  if (border) {
    c.mask.assign(static_cast<std::size_t>(w * h), 0);
    // The loops leave out the first and last row and column, so a 3 x 3 grid keeps only its middle
    // cell.
    for (std::int64_t y = 1; y + 1 < h; ++y)
      for (std::int64_t x = 1; x + 1 < w; ++x) c.mask[static_cast<std::size_t>(x + y * w)] = 1;
  }
  return c;
}

// Works only for four-channel images and does not check x or y. The pointer leads into the image's
// own pixels, so the image must outlive it.
const std::uint8_t* pixel(const Image& image, int x, int y) {
  return &image.pixels[static_cast<std::size_t>((y * image.width + x) * 4)];
}

TEST(ClipPictures, FlatComponentIsEvenGreyWithSoftEdge) {
  const Image picture =
      renderComponentPreview(makeComponent(30, 20, [](auto, auto) { return 3; }), 64);
  ASSERT_EQ(picture.width, 64);
  ASSERT_EQ(picture.channels, 4);
  const std::uint8_t* centre = pixel(picture, 32, 32);
  // A level surface comes out as grey 180. The slope test below uses the same number as the line
  // between lit and shaded.
  EXPECT_EQ(centre[0], 180);
  EXPECT_EQ(centre[1], 180);
  EXPECT_EQ(centre[2], 180);
  EXPECT_EQ(centre[3], 255);
  // 30 x 20 cells fill the width and two thirds of the height: rows 0 to 9 and 54 on are clear.
  EXPECT_EQ(pixel(picture, 32, 5)[3], 0);
  EXPECT_EQ(pixel(picture, 32, 58)[3], 0);
  // The scale is 64 / 30, so 20 cells cover 42.67 rows, from 10.67 to 53.33. Rows 10 and 53 are
  // only partly covered, and at least one pixel in this column must have an alpha strictly between
  // 0 and 255.
  bool partial = false;
  for (int y = 0; y < 64; ++y) {
    const int a = pixel(picture, 32, y)[3];
    partial = partial || (a > 0 && a < 255);
  }
  EXPECT_TRUE(partial);
}

TEST(ClipPictures, SlopesFacingTheLightAreBrighter) {
  // Rising towards +x and -y: the normal leans to -x and +y, towards the light.
  const Image lit = renderComponentPreview(
      makeComponent(30, 30, [](auto x, auto y) { return 0.1 * static_cast<double>(x - y); }), 48);
  // The same plane with its sign turned, so the two pictures differ only in which way the slope
  // faces.
  const Image shaded = renderComponentPreview(
      makeComponent(30, 30, [](auto x, auto y) { return 0.1 * static_cast<double>(y - x); }), 48);
  EXPECT_GT(pixel(lit, 24, 24)[0], 180);
  EXPECT_LT(pixel(shaded, 24, 24)[0], 180);
  for (const Image* picture : {&lit, &shaded}) {
    // Steps over whole pixels, with alpha at i + 3. Fully clear pixels hold zeros and would fail
    // the lower bound, so they are skipped. Half-clear edge pixels are still held to 52 to 235,
    // which means their grey is not darkened by their alpha.
    for (std::size_t i = 0; i < picture->pixels.size(); i += 4) {
      if (picture->pixels[i + 3] == 0) continue;
      EXPECT_GE(picture->pixels[i], 52);
      EXPECT_LE(picture->pixels[i], 235);
    }
  }
}

TEST(ClipPictures, EmptyFootprintIsTransparent) {
  Component masked = makeComponent(
      3, 3, [](auto, auto) { return 1; }, true);
  // Nine zeros switch off every cell. That is not the same as an empty mask, which keeps the whole
  // grid, as the flat component above shows. The second case is a Component that was never given a
  // grid.
  masked.mask.assign(9, 0);
  for (const Component& c : {masked, Component{}}) {
    const Image picture = renderComponentPreview(c, 16);
    // The size is checked first because the loop over an empty pixel vector would pass without
    // looking at anything.
    ASSERT_EQ(picture.pixels.size(), 16u * 16 * 4);
    for (std::uint8_t b : picture.pixels) ASSERT_EQ(b, 0);
  }
}

TEST(ClipPictures, FitImageSquareCentresTheBand) {
  struct Case {
    std::int64_t channels;
    std::uint8_t value[4];
    std::uint8_t rgba[4];
  };
  const Case cases[] = {{1, {90}, {90, 90, 90, 255}},
                        {2, {90, 7}, {90, 90, 90, 7}},
                        {3, {1, 2, 3}, {1, 2, 3, 255}},
                        {4, {1, 2, 3, 4}, {1, 2, 3, 4}}};
  for (const Case& c : cases) {
    auto image = newImage(200, 100, c.channels);
    // Each pixel gets the same colour, so scaling cannot blend it into another value and the
    // result can be compared exactly.
    for (std::size_t i = 0; i < image->pixels.size(); ++i)
      image->pixels[i] = c.value[i % static_cast<std::size_t>(c.channels)];
    const ImagePtr square = fitImageSquare(image, 160);
    ASSERT_TRUE(square);
    ASSERT_EQ(square->width, 160);
    for (int y = 0; y < 160; ++y) {
      // 200 x 100 shrinks by 0.8 to 160 x 80, which leaves 80 rows to share: 40 above the band and
      // 40 below it.
      const bool band = y >= 40 && y < 120;
      // Steps of 53 probe columns 0, 53, 106 and 159, so both outer columns are included.
      for (int x = 0; x < 160; x += 53) {
        const std::uint8_t* p = pixel(*square, x, y);
        for (int k = 0; k < 4; ++k) ASSERT_EQ(p[k], band ? c.rgba[k] : 0) << y;
      }
    }
  }
  // A missing image and one without width both give a null result, not an empty square.
  EXPECT_FALSE(fitImageSquare(nullptr, 160));
  EXPECT_FALSE(fitImageSquare(newImage(0, 5, 4), 160));
}

TEST(ClipPictures, PreviewRingsFillTheUnitSquare) {
  Path line;
  line.verts = {vertexAt(Vec2{0, 0}), vertexAt(Vec2{10, 0})};
  // The box has no height, so its width alone sets the scale, and the line is centred at y 0.5.
  auto rings = previewRings(std::span(&line, 1), Rect{0, 0, 10, 0});
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_DOUBLE_EQ(rings[0].front().x, 0);
  EXPECT_NEAR(rings[0].front().y, 0.5, 1e-9);
  EXPECT_DOUBLE_EQ(rings[0].back().x, 1);

  Path square;
  square.closed = true;
  square.verts = {vertexAt(Vec2{0, 0}), vertexAt(Vec2{4, 0}), vertexAt(Vec2{4, 4}),
                  vertexAt(Vec2{0, 4})};
  Path point;
  point.verts = {vertexAt(Vec2{1, 1})};
  const Path both[] = {point, square};
  // A single vertex draws nothing, so the point yields no ring and only the square is left.
  rings = previewRings(both, Rect{0, 0, 4, 4});
  ASSERT_EQ(rings.size(), 1u);
  // A closed path repeats its first point at the end: four corners make five points.
  ASSERT_EQ(rings[0].size(), 5u);
  EXPECT_EQ(rings[0].front().x, rings[0].back().x);
  EXPECT_EQ(rings[0].front().y, rings[0].back().y);
  EXPECT_TRUE(previewRings(both, Rect{}).empty());
}

TEST(ClipPictures, LongFirstPathStandsAlone) {
  Path zigzag;
  // Each step jumps 500 up or down, so no three neighbours lie on one line and no vertex could be
  // dropped as redundant.
  for (int i = 0; i < 30000; ++i)
    zigzag.verts.push_back(
        vertexAt(Vec2{static_cast<double>(i), static_cast<double>(i % 2) * 500}));
  Path second = zigzag;
  const Path paths[] = {zigzag, second};
  const auto rings = previewRings(paths, Rect{0, 0, 29999, 500});
  // The first path is kept with all its 30000 points, neither thinned nor cut short, and the
  // equally long second one is left out.
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_EQ(rings[0].size(), 30000u);
}

}  // namespace
}  // namespace torlen
