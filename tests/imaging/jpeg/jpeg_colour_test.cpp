/*
 * Feeds hand-made sample planes and pixels to the last stages of JPEG decoding and compares the
 * result with worked numbers. Colour conversion gets flat planes, so one expected colour holds for
 * the whole image; upsampling is checked one output row at a time; orientation uses pixels that
 * name their own position.
 */
#include "imaging/jpeg/jpeg_colour.h"

#include <gtest/gtest.h>

#include "imaging/jpeg/jpeg.h"

namespace torlen {
namespace {

// Flat 8 x 8 planes of the given sample values.
struct FlatPlanes {
  std::vector<Bytes> storage;
  std::vector<JpegPlane> planes;
  // planes keeps raw pointers into storage, so they are taken once storage has its final size. A
  // copy of this struct would still point into the original's storage.
  FlatPlanes(std::vector<int> values, std::vector<std::int64_t> ids) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      storage.emplace_back(64, static_cast<std::uint8_t>(values[i]));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      planes.push_back(JpegPlane{ids[i], 1, 1, 8, 8, storage[i].data(), 8});
    }
  }
};

TEST(JpegColour, ColourModelFollowsComponentsJfifAndAdobe) {
  struct Case {
    const char* name;
    std::vector<int> samples;
    std::vector<std::int64_t> ids;
    bool jfif, adobe;
    int transform;
    std::array<int, 3> rgb;
  };
  // With three components an Adobe marker decides first, then JFIF, then the ids R G B. For red,
  // 76 + 1.402 * (255 - 128) is 254. Inverted CMYK multiplies by K: 128 * 200 / 255 gives 100.
  // YCCK converts to 254 0 0, inverts that to 1 255 255 and scales it by 200 / 255 to 1 200 200.
  const Case cases[] = {
      {"grey", {77}, {1}, false, false, 0, {77, 77, 77}},
      {"YCbCr grey", {128, 128, 128}, {1, 2, 3}, true, false, 0, {128, 128, 128}},
      {"YCbCr red", {76, 85, 255}, {1, 2, 3}, false, false, 0, {254, 0, 0}},
      {"ids R G B, no markers", {76, 85, 255}, {'R', 'G', 'B'}, false, false, 0, {76, 85, 255}},
      {"ids R G B with JFIF", {76, 85, 255}, {'R', 'G', 'B'}, true, false, 0, {254, 0, 0}},
      {"Adobe transform 0", {76, 85, 255}, {1, 2, 3}, true, true, 0, {76, 85, 255}},
      {"Adobe transform 1", {76, 85, 255}, {'R', 'G', 'B'}, false, true, 1, {254, 0, 0}},
      {"plain CMYK zeros", {0, 0, 0, 0}, {1, 2, 3, 4}, false, false, 0, {255, 255, 255}},
      {"inverted CMYK zeros", {0, 0, 0, 0}, {1, 2, 3, 4}, false, true, 0, {0, 0, 0}},
      {"inverted CMYK", {255, 128, 0, 200}, {1, 2, 3, 4}, false, true, 1, {200, 100, 0}},
      {"plain CMYK", {0, 127, 255, 55}, {1, 2, 3, 4}, false, false, 0, {200, 100, 0}},
      {"YCCK", {76, 85, 255, 200}, {1, 2, 3, 4}, false, true, 2, {1, 200, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlatPlanes p(c.samples, c.ids);
    JpegColourInputs in{static_cast<std::int64_t>(c.samples.size()), c.jfif, c.adobe,
                        static_cast<std::uint8_t>(c.transform),      1,      1};
    std::int64_t last = -1;
    ImagePtr image = convertJpegRows(p.planes, in, 8, 8, {}, last);
    for (std::int64_t i = 0; i < 64; ++i) {
      ASSERT_EQ(image->pixels[i * 4], c.rgb[0]);
      ASSERT_EQ(image->pixels[i * 4 + 1], c.rgb[1]);
      ASSERT_EQ(image->pixels[i * 4 + 2], c.rgb[2]);
      ASSERT_EQ(image->pixels[i * 4 + 3], 255);
    }
  }
}

TEST(JpegColour, UpsamplingFiltersAndNearestSampling) {
  // A chroma plane of 3 x 2 samples (stride 8) under several sampling layouts.
  Bytes plane(8 * 8, 0);
  const std::uint8_t rows[2][3] = {{0, 100, 200}, {40, 40, 40}};
  for (int y = 0; y < 2; ++y) std::copy(rows[y], rows[y] + 3, plane.begin() + y * 8);
  struct Case {
    const char* name;
    std::int64_t h, v, hmax, vmax, width, height, y;
    std::vector<int> expected;
  };
  // The triangle filter weighs the nearer sample 3 and the farther 1: (3 * 0 + 100) / 4 is 25. In
  // the second 2x2 row the columns first give 3 * 0 + 40 = 40 and 3 * 100 + 40 = 340, then (3 * 40
  // + 340) / 16 rounds to 29. The last case takes sample x * 2 / 3: 0 0 1 2 2.
  const Case cases[] = {
      {"2x1 triangle", 1, 1, 2, 1, 3, 2, 0, {0, 25, 75, 125, 175, 200}},
      {"2x1 flat row", 1, 1, 2, 1, 3, 2, 1, {40, 40, 40, 40, 40, 40}},
      {"2x2 top row", 1, 1, 2, 2, 3, 2, 0, {0, 25, 75, 125, 175, 200}},
      {"2x2 second row", 1, 1, 2, 2, 3, 2, 1, {10, 29, 66, 104, 141, 160}},
      {"1x2 second row", 1, 1, 1, 2, 3, 2, 1, {10, 85, 160}},
      {"one sample wide", 1, 1, 2, 1, 1, 2, 1, {40, 40}},
      {"4x1 nearest", 1, 1, 4, 1, 3, 2, 0, {0, 0, 0, 0, 100, 100, 100, 100, 200, 200, 200, 200}},
      {"3x1 over 2x1 nearest", 2, 1, 3, 1, 3, 2, 0, {0, 0, 100, 200, 200}},
  };
  std::vector<std::int32_t> sums(16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JpegPlane p{2, c.h, c.v, c.width, c.height, plane.data(), 8};
    Bytes buffer(64, 0xEE);
    const std::uint8_t* row = upsampleRow(p, c.y, c.hmax, c.vmax, sums.data(), buffer.data());
    std::vector<int> got(row, row + c.expected.size());
    EXPECT_EQ(got, c.expected);
  }
  // A plane at full resolution needs no filter: the row comes back as a pointer into the plane
  // itself, so the buffer may be null here.
  JpegPlane full{1, 2, 2, 3, 2, plane.data(), 8};
  EXPECT_EQ(upsampleRow(full, 1, 2, 2, sums.data(), nullptr), plane.data() + 8);
}

TEST(JpegColour, OrientationTurnsAndMirrors) {
  // A 4 x 2 image whose pixel (x, y) holds x + 10 y in each byte.
  Image source{4, 2, 4, Bytes(32)};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      std::fill_n(source.pixels.begin() + (y * 4 + x) * 4, 4,
                  static_cast<std::uint8_t>(x + 10 * y));
    }
  }
  struct Case {
    std::int64_t orientation, width;
    std::vector<int> firstColumn;  // the output's left column, top down
  };
  // 5 to 8 swap the sides. 6 is a quarter turn clockwise, so the bottom row 10 to 13 becomes the
  // left column.
  const Case cases[] = {
      {2, 4, {3, 13}},      {3, 4, {13, 3}},          {4, 4, {10, 0}},
      {5, 2, {0, 1, 2, 3}}, {6, 2, {10, 11, 12, 13}}, {7, 2, {13, 12, 11, 10}},
      {8, 2, {3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    ImagePtr out = applyOrientation(source, c.orientation);
    ASSERT_EQ(out->width, c.width);
    ASSERT_EQ(out->height, 8 / c.width);
    for (std::size_t y = 0; y < c.firstColumn.size(); ++y) {
      EXPECT_EQ(out->pixels[y * static_cast<std::size_t>(c.width) * 4], c.firstColumn[y]);
    }
  }
  // 3 undoes itself and 8 undoes 6; these compare whole images, where the table looks at the left
  // column only.
  EXPECT_EQ(applyOrientation(*applyOrientation(source, 3), 3)->pixels, source.pixels);
  EXPECT_EQ(applyOrientation(*applyOrientation(source, 6), 8)->pixels, source.pixels);
}

}  // namespace
}  // namespace torlen
