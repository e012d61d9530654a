// The canvas, blend, mapping and fills, and the edge cases of the project and clip
// pictures by probe pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "base/errors.h"
#include "document/document.h"
#include "geometry/path/path_build.h"
#include "imaging/bitmap.h"
#include "imaging/png/png.h"
#include "relief/relief.h"
#include "vectorio/pictures/pictures.h"
#include "vectorio/pictures/pictures_steps.h"

namespace torlen {
namespace {

constexpr Rgb kWood{0.8f, 0.6f, 0.4f};

struct Px {
  int r, g, b, a;
  friend bool operator==(const Px&, const Px&) = default;
};

Px pixel(const Image& image, int x, int y) {
  const std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

int byteOf(double c) { return static_cast<int>(std::floor(c * 255 + 0.5)); }

Px opaque(const Rgb& c) { return {byteOf(c[0]), byteOf(c[1]), byteOf(c[2]), 255}; }

DocObjectPtr pathObject(std::vector<Vec2> points, bool closed, std::int64_t layer = 1) {
  auto object = std::make_shared<DocObject>();
  object->kind = okPath;
  object->path = pathFromPoints(points, closed);
  object->layer = layer;
  return object;
}

DocumentPtr emptyDocument() {
  DocumentPtr doc = newDocument();  // 300 x 200 mm stock, one layer of id 1
  doc->layers[0]->color = {1.0f, 0.0f, 0.0f};
  return doc;
}

// The alpha of a column summed over the rows, in pixels of full coverage.
double columnCover(const Image& image, int x) {
  double sum = 0;
  for (int y = 0; y < image.height; ++y) sum += pixel(image, x, y).a / 255.0;
  return sum;
}

TEST(PictureBlend, FollowsThePartsRule) {
  std::uint8_t p[4] = {10, 20, 30, 0};
  blendPicturePixel(p, {1, 0.5, 0}, 0);
  EXPECT_EQ(p[3], 0);
  blendPicturePixel(p, {1, 0.5, 0}, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(p[3], 0);
  // Over a transparent pixel the colour is the source's whatever the alpha.
  blendPicturePixel(p, {1, 0.5, 0}, 0.3);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 128);  // 127.5 rounds up
  EXPECT_EQ(p[2], 0);
  EXPECT_EQ(p[3], 77);  // 76.5 rounds up
  // Half over opaque white.
  std::uint8_t q[4] = {255, 255, 255, 255};
  blendPicturePixel(q, {0, 0, 0}, 0.5);
  EXPECT_EQ(q[0], 128);
  EXPECT_EQ(q[3], 255);
  // A colour that is not a number gives 0, an alpha above 1 counts as 1.
  std::uint8_t r[4] = {9, 9, 9, 255};
  blendPicturePixel(r, {std::numeric_limits<double>::quiet_NaN(), 2, 0.2}, 7);
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], 255);
  EXPECT_EQ(r[2], 51);
  EXPECT_EQ(r[3], 255);
}

TEST(PictureMapping, CentresTheLongerSide) {
  const PictureMapping m = fitPictureMapping({0, 0, 300, 200}, 256, 7.68);
  EXPECT_DOUBLE_EQ(m.scale, (256 - 15.36) / 300);
  EXPECT_NEAR(m.x0, 7.68, 1e-12);
  EXPECT_DOUBLE_EQ(m.y0, (256 + 200 * m.scale) / 2);
  const Vec2 corner = mapPicturePoint(m, {300, 200});
  EXPECT_NEAR(corner.x, 256 - 7.68, 1e-12);
  EXPECT_NEAR(corner.y, (256 - 200 * m.scale) / 2, 1e-12);
  // A point's bounds: the 1e-9 floor, no division by zero.
  const PictureMapping p = fitPictureMapping({5, 5, 5, 5}, 64, 2);
  EXPECT_DOUBLE_EQ(p.scale, 60 / 1e-9);
  EXPECT_DOUBLE_EQ(p.x0, 32);
}

TEST(PictureCanvas, SizesAndErrors) {
  const ImagePtr canvas = newPictureCanvas(3);
  EXPECT_EQ(canvas->width, 3);
  EXPECT_EQ(canvas->channels, 4);
  EXPECT_EQ(canvas->pixels, Bytes(36, 0));
  EXPECT_THROW(newPictureCanvas(-1), ValueError);
  EXPECT_THROW(newPictureCanvas(1 << 15), OverflowError);
  EXPECT_THROW(drawProjectPicture(*newDocument(), nullptr, kWood, 100000, false, 0, 0),
               OverflowError);
  EXPECT_THROW(drawObjectsPicture({}, -5), ValueError);
  EXPECT_EQ(drawObjectsPicture({}, 0)->width, 0);
  const ImagePtr copy = canvasToImage(*canvas);
  EXPECT_NE(copy.get(), canvas.get());
  EXPECT_EQ(copy->pixels, canvas->pixels);
}

TEST(PictureFill, NonZeroAndEvenOdd) {
  const std::vector<Polyline> twice{{{2, 2}, {8, 2}, {8, 8}, {2, 8}},
                                    {{4, 4}, {6, 4}, {6, 6}, {4, 6}}};
  ImagePtr nonZero = newPictureCanvas(10), evenOdd = newPictureCanvas(10);
  fillPolygonsOnCanvas(*nonZero, twice, {0, 0, 1}, 1, false);
  fillPolygonsOnCanvas(*evenOdd, twice, {0, 0, 1}, 1, true);
  EXPECT_EQ(pixel(*nonZero, 5, 5), (Px{0, 0, 255, 255}));
  EXPECT_EQ(pixel(*evenOdd, 5, 5), (Px{0, 0, 0, 0}));
  EXPECT_EQ(pixel(*evenOdd, 3, 3), (Px{0, 0, 255, 255}));
  EXPECT_EQ(pixel(*evenOdd, 1, 1).a, 0);
  // Half a pixel at half opacity.
  ImagePtr half = newPictureCanvas(4);
  fillPolygonsOnCanvas(*half, std::vector<Polyline>{{{1, 1}, {1.5, 1}, {1.5, 2}, {1, 2}}},
                       {1, 1, 1}, 0.5, false);
  EXPECT_EQ(pixel(*half, 1, 1).a, 64);  // coverage byte 128 at opacity 0.5
  // Polygons with a point that is not finite are left out; points off the canvas are clipped.
  ImagePtr clipped = newPictureCanvas(8);
  const double inf = std::numeric_limits<double>::infinity();
  fillPolygonsOnCanvas(
      *clipped,
      std::vector<Polyline>{{{0, 0}, {inf, 0}, {inf, 8}},
                            {{-1e300, -1e300}, {1e300, -1e300}, {1e300, 1e300}, {-1e300, 1e300}}},
      {1, 0, 0}, 1, false);
  EXPECT_EQ(pixel(*clipped, 0, 0), (Px{255, 0, 0, 255}));
  EXPECT_EQ(pixel(*clipped, 7, 7), (Px{255, 0, 0, 255}));
  ImagePtr none = newPictureCanvas(8);
  fillPolygonsOnCanvas(*none, std::vector<Polyline>{{{0, 0}, {std::nan(""), 3}, {5, 5}}}, {1, 0, 0},
                       1, false);
  EXPECT_EQ(none->pixels, Bytes(8 * 8 * 4, 0));
}

TEST(PictureBitmap, NearestNeighbourInTheMappedBox) {
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->width = 2;
  bitmap->height = 1;
  bitmap->pixels = {255, 0, 0, 255, 0, 0, 255, 128};
  DocObject object;
  object.kind = okBitmap;
  object.bitmap = bitmap;
  object.origin = {0, 0};
  object.size = {4, 2};
  const PictureMapping m = fitPictureMapping({0, 0, 4, 2}, 4, 0);  // 1 pixel per mm
  ImagePtr canvas = newPictureCanvas(4);
  drawBitmapObject(*canvas, m, object, 1);
  EXPECT_EQ(pixel(*canvas, 0, 1), (Px{255, 0, 0, 255}));
  EXPECT_EQ(pixel(*canvas, 1, 2), (Px{255, 0, 0, 255}));
  EXPECT_EQ(pixel(*canvas, 3, 1), (Px{0, 0, 255, 128}));
  EXPECT_EQ(pixel(*canvas, 0, 0).a, 0);
  EXPECT_EQ(pixel(*canvas, 0, 3).a, 0);
  // Pixel data shorter than width x height x 4 is skipped without error.
  auto shorter = std::make_shared<Bitmap>(*bitmap);
  shorter->pixels.pop_back();
  object.bitmap = shorter;
  ImagePtr untouched = newPictureCanvas(4);
  drawBitmapObject(*untouched, m, object, 1);
  EXPECT_EQ(untouched->pixels, Bytes(64, 0));
  object.bitmap = nullptr;
  drawBitmapObject(*untouched, m, object, 1);
  EXPECT_EQ(untouched->pixels, Bytes(64, 0));
}

TEST(PictureMapping, PathsFlattenedToAThirdOfAPixel) {
  const PictureMapping m = fitPictureMapping({-10, -10, 10, 10}, 200, 0);  // 10 px per mm
  Path circle;
  circle.verts = {{{10, 0}, skArc, 1, {}, {}}, {{-10, 0}, skArc, 1, {}, {}}};
  circle.closed = true;
  const Polyline line = mapPathToCanvas(m, circle);
  ASSERT_GT(line.size(), 8u);
  EXPECT_DOUBLE_EQ(line[0].x, 200);
  EXPECT_DOUBLE_EQ(line[0].y, 100);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const Vec2 a = line[i], b = line[(i + 1) % line.size()];
    EXPECT_NEAR(length(a - Vec2{100, 100}), 100, 1e-9);
    // The chord's middle sags at most 0.35 pixel below the circle.
    EXPECT_LE(100 - length((a + b) / 2 - Vec2{100, 100}), 0.35 + 1e-9);
  }
}

TEST(PictureLayers, ColourAndVisibility) {
  DocumentPtr doc = emptyDocument();
  auto hidden = std::make_shared<Layer>();
  hidden->id = 7;
  hidden->visible = false;
  hidden->color = {0.0f, 1.0f, 0.0f};
  doc->layers.push_back(hidden);
  DocObject object;
  object.layer = 7;
  EXPECT_FALSE(objectShownOn(*doc, object, 0, 0));
  EXPECT_EQ(objectLayerColor(*doc, object), (PictureColor{0, 1, 0}));
  object.layer = 99;  // not found: layerById gives the first layer
  EXPECT_TRUE(objectShownOn(*doc, object, 0, 0));
  EXPECT_EQ(objectLayerColor(*doc, object), (PictureColor{1, 0, 0}));
  EXPECT_FALSE(objectShownOn(*doc, object, 1, 0));
  EXPECT_FALSE(objectShownOn(*doc, object, 0, 1));
  doc->layers.clear();
  EXPECT_TRUE(objectShownOn(*doc, object, 0, 0));
  EXPECT_EQ(objectLayerColor(*doc, object)[0], 0.10000000149011612);
}

TEST(ProjectPicture, EmptyDocumentShowsTheCentredStock) {
  const ImagePtr image = drawProjectPicture(*emptyDocument(), nullptr, kWood, 256, false, 0, 0);
  ASSERT_EQ(image->width, 256);
  ASSERT_EQ(image->height, 256);
  ASSERT_EQ(image->channels, 4);
  // 300 x 200 mm: 94 % of 256 across, 7.68 pixels either side; 160.43 pixels high, centred.
  const double scale = (256 - 15.36) / 300, top = (256 - 200 * scale) / 2;
  EXPECT_EQ(pixel(*image, 128, 128), opaque(kWood));
  EXPECT_EQ(pixel(*image, 6, 128).a, 0);
  EXPECT_EQ(pixel(*image, 249, 128).a, 0);
  EXPECT_EQ(pixel(*image, 128, static_cast<int>(top) - 1).a, 0);
  EXPECT_EQ(pixel(*image, 128, static_cast<int>(top + 200 * scale) + 1).a, 0);
  // The outline: 0.55 of the stock colour at 0.8 over the stock on the edge pixels.
  EXPECT_GT(pixel(*image, 7, 128).a, 0);
  EXPECT_LT(pixel(*image, 8, 128).r, opaque(kWood).r);
  EXPECT_EQ(pixel(*image, 10, 128), opaque(kWood));
  // Symmetric about the centre (within the rounding of the edge coverage).
  for (int x = 0; x < 256; ++x) {
    const Px a = pixel(*image, x, 128), b = pixel(*image, 255 - x, 128);
    EXPECT_LE(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) + std::abs(a.a - b.a),
              1)
        << x;
  }
}

TEST(ProjectPicture, ObjectsElsewhereNeitherDrawnNorCounted) {
  const ImagePtr plain = drawProjectPicture(*emptyDocument(), nullptr, kWood, 256, false, 0, 0);
  for (int which = 0; which < 3; ++which) {
    DocumentPtr doc = emptyDocument();
    DocObjectPtr far = pathObject({{-500, -500}, {900, 700}}, false);
    if (which == 0) far->sheet = 1;
    if (which == 1) far->side = 1;
    if (which == 2) {
      doc->layers[0]->visible = false;
    }
    doc->objects.push_back(far);
    EXPECT_EQ(drawProjectPicture(*doc, nullptr, kWood, 256, false, 0, 0)->pixels, plain->pixels)
        << which;
  }
  // The same object on the sheet side drawn: it enlarges the bounds.
  DocumentPtr doc = emptyDocument();
  DocObjectPtr other = pathObject({{-500, -500}, {900, 700}}, false);
  other->sheet = 1;
  other->side = 1;
  doc->objects.push_back(other);
  EXPECT_NE(drawProjectPicture(*doc, nullptr, kWood, 256, false, 1, 1)->pixels, plain->pixels);
}

TEST(ProjectPicture, SmallSizeMarginAndLineWidth) {
  // Size 50: margin 2 (0.03 x 50 is below 2), lines 1 pixel wide; size 400: 2 pixels.
  DocumentPtr doc = emptyDocument();
  doc->job.height = 100;
  doc->objects.push_back(pathObject({{0, -100}, {300, -100}}, false));  // under the stock
  const ImagePtr small = drawProjectPicture(*doc, nullptr, kWood, 50, false, 0, 0);
  // The stock from x 2 to 48, its outline half a pixel either side.
  EXPECT_EQ(pixel(*small, 0, 17).a, 0);
  EXPECT_EQ(pixel(*small, 1, 17).a, 102);  // half of the outline's 0.8
  EXPECT_EQ(pixel(*small, 2, 17).a, 255);
  EXPECT_EQ(pixel(*small, 48, 17).a, 102);
  EXPECT_EQ(pixel(*small, 49, 17).a, 0);
  const PictureMapping m = fitPictureMapping({0, -100, 300, 100}, 50, 2);
  EXPECT_NEAR(m.x0, 2, 1e-12);
  const int lineY = static_cast<int>(mapPicturePoint(m, {0, -100}).y);
  EXPECT_EQ(pixel(*small, 25, lineY - 2).a, 0);
  double cover = 0;
  for (int y = lineY - 1; y <= lineY + 1; ++y) cover += pixel(*small, 25, y).a / 255.0;
  EXPECT_NEAR(cover, 0.95, 0.02);
  const ImagePtr large = drawProjectPicture(*doc, nullptr, kWood, 400, false, 0, 0);
  const PictureMapping n = fitPictureMapping({0, -100, 300, 100}, 400, 12);
  const int y400 = static_cast<int>(mapPicturePoint(n, {0, -100}).y);
  double sum = 0;
  for (int y = y400 - 3; y <= y400 + 3; ++y) sum += pixel(*large, 200, y).a / 255.0;
  EXPECT_NEAR(sum, 2 * 0.95, 0.02);
}

TEST(ProjectPicture, DarkStockLightensLayerColours) {
  DocumentPtr doc = emptyDocument();
  doc->layers[0]->color = {1.0f, 0.2f, 0.0f};
  doc->objects.push_back(pathObject({{0, -100}, {300, -100}}, false));
  const auto lineColour = [&](const Rgb& stock) {
    const ImagePtr image = drawProjectPicture(*doc, nullptr, stock, 256, false, 0, 0);
    for (int y = 255; y >= 0; --y) {
      if (pixel(*image, 128, y).a > 0) return pixel(*image, 128, y);
    }
    return Px{};
  };
  // Over transparent pixels the colour shows as it is: 0.3 x 0.2 + 0.7 = 0.76 gives 194.
  const Px light = lineColour({0.2f, 0.2f, 0.2f});
  EXPECT_EQ(light.r, 255);
  EXPECT_EQ(light.g, 194);
  EXPECT_NEAR(light.b, 178.5, 0.5);  // 0.7 x 255 lies on a half
  EXPECT_EQ(lineColour(kWood).g, 51);
  EXPECT_EQ(lineColour(kWood).r, 255);
  EXPECT_EQ(lineColour(kWood).b, 0);
  doc->layers.clear();  // 0.1 each, 26 as a byte; lightened 0.73, 186
  EXPECT_EQ(lineColour(kWood).r, 26);
  EXPECT_EQ(lineColour({0.2f, 0.2f, 0.2f}).r, 186);
}

ReliefRef gridRelief(float height, bool slope) {
  auto relief = std::make_shared<Relief>();
  relief->components.push_back(newComponent());
  relief->composed = newHeightGrid(30, 20, {0, 0}, 10, height);
  if (slope) {
    for (std::int64_t y = 0; y < 20; ++y) {
      for (std::int64_t x = 0; x < 30; ++x) {
        relief->composed->data[static_cast<std::size_t>(y * 30 + x)] = static_cast<float>(x);
      }
    }
  }
  relief->dirty = false;
  return relief;
}

TEST(ProjectPicture, ReliefShading) {
  const DocumentPtr doc = emptyDocument();
  const ImagePtr plain = drawProjectPicture(*doc, nullptr, kWood, 256, false, 0, 0);
  // A flat grid gives exactly the stock colour: shade 1.
  HeightGrid flat = *gridRelief(5, false)->composed;
  EXPECT_EQ(reliefShade(flat, 150, 100, 0.5), 1.0);
  EXPECT_EQ(drawProjectPicture(*doc, gridRelief(5, false).get(), kWood, 256, false, 0, 0)->pixels,
            plain->pixels);
  // A relief without components, or without a composed grid and no recompose: flat.
  Relief empty;
  empty.composed = gridRelief(0, true)->composed;
  EXPECT_EQ(drawProjectPicture(*doc, &empty, kWood, 256, false, 0, 0)->pixels, plain->pixels);
  ReliefRef noGrid = gridRelief(0, true);
  noGrid->composed = nullptr;
  EXPECT_EQ(drawProjectPicture(*doc, noGrid.get(), kWood, 256, false, 0, 0)->pixels, plain->pixels);
  // Rising to the right (1 mm per 10 mm): the surface turns towards the light from the upper
  // left, a lighter stock.
  const ImagePtr sloped =
      drawProjectPicture(*doc, gridRelief(0, true).get(), kWood, 256, false, 0, 0);
  HeightGrid slope = *gridRelief(0, true)->composed;
  const double shade = reliefShade(slope, 150, 100, 1);
  const double gx = -1.5 * 0.1,
               lambert = (gx * -0.45112923640537694 + 0.7017565899639197) / std::sqrt(gx * gx + 1);
  EXPECT_NEAR(shade, (0.7 * lambert + 0.3) / 0.7912296129747437, 1e-12);
  EXPECT_GT(shade, 1);
  const PictureMapping m = fitPictureMapping({0, 0, 300, 200}, 256, 7.68);
  const double at =
      reliefShade(slope, (128.5 - m.x0) / m.scale, (m.y0 - 128.5) / m.scale, 1 / m.scale);
  EXPECT_NEAR(at, shade, 1e-12);
  const Px lit = pixel(*sloped, 128, 128);
  EXPECT_EQ(lit.r, byteOf(std::min(1.0, static_cast<double>(0.8f) * at)));
  EXPECT_EQ(lit.g, byteOf(std::min(1.0, static_cast<double>(0.6f) * at)));
  EXPECT_EQ(lit.b, byteOf(std::min(1.0, static_cast<double>(0.4f) * at)));
  EXPECT_EQ(lit.a, 255);
  // A steep face away from the light: the shadow factor.
  HeightGrid cliff = slope;
  for (float& v : cliff.data) v = -v * 100;
  EXPECT_EQ(reliefShade(cliff, 150, 100, 1), 0.3791566886281038);
  // Recompose composes a dirty relief first.
  ReliefRef dirty = newRelief(300, 200, {0, 0}, 60);
  ComponentRef c = newComponent();
  c->field = newHeightGrid(4, 4, {0, 0}, dirty->cell, 2);
  addComponent(*dirty, c, false);
  dirty->composed = nullptr;
  dirty->dirty = true;
  drawProjectPicture(*doc, dirty.get(), kWood, 64, false, 0, 0);
  EXPECT_EQ(dirty->composed, nullptr);
  drawProjectPicture(*doc, dirty.get(), kWood, 64, true, 0, 0);
  EXPECT_NE(dirty->composed, nullptr);
  EXPECT_FALSE(dirty->dirty);
}

TEST(ProjectPicture, BitmapsAndHostileCoordinates) {
  DocumentPtr doc = emptyDocument();
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->width = bitmap->height = 1;
  bitmap->pixels = {0, 0, 255, 255};
  auto object = std::make_shared<DocObject>();
  object->kind = okBitmap;
  object->bitmap = bitmap;
  object->origin = {100, 50};
  object->size = {100, 100};
  doc->objects.push_back(object);
  const ImagePtr image = drawProjectPicture(*doc, nullptr, kWood, 256, false, 0, 0);
  // Blue at 0.85 over the stock's bytes (204, 153, 102): 204 x 0.15, 153 x 0.15,
  // 102 x 0.15 + 255 x 0.85.
  EXPECT_EQ(pixel(*image, 128, 128), (Px{31, 23, 232, 255}));
  // Objects with points that are not finite or huge draw without error.
  const double inf = std::numeric_limits<double>::infinity();
  doc->objects.push_back(pathObject({{0, 0}, {inf, 5}, {3, std::nan("")}}, true));
  doc->objects.push_back(pathObject({{-1e300, 0}, {1e300, 1e300}}, false));
  const ImagePtr hostile = drawProjectPicture(*doc, nullptr, kWood, 64, false, 0, 0);
  EXPECT_EQ(hostile->width, 64);
}

TEST(ClipPicture, EmptyListsAndObjectsWithoutContent) {
  const ImagePtr none = drawObjectsPicture({}, 256);
  EXPECT_EQ(none->width, 256);
  EXPECT_EQ(none->pixels, Bytes(256 * 256 * 4, 0));
  auto group = std::make_shared<DocObject>();
  group->kind = okGroup;
  auto emptyPath = std::make_shared<DocObject>();
  const std::vector<DocObjectPtr> hollow{group, emptyPath, nullptr};
  EXPECT_EQ(drawObjectsPicture(hollow, 32)->pixels, Bytes(32 * 32 * 4, 0));
}

TEST(ClipPicture, FillsStrokesAndHoles) {
  const Px dark{41, 43, 48, 255};  // (0.16, 0.17, 0.19)
  // A closed square is filled.
  const std::vector<DocObjectPtr> square{pathObject({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true)};
  const ImagePtr filled = drawObjectsPicture(square, 256);
  EXPECT_EQ(pixel(*filled, 128, 128), dark);
  EXPECT_EQ(pixel(*filled, 12, 128), dark);  // margin 0.04 x 256 = 10.24
  EXPECT_EQ(pixel(*filled, 9, 128).a, 0);
  // An open line: a stroke of width max(1.2, 256 / 160) = 1.6.
  const std::vector<DocObjectPtr> line{pathObject({{0, 0}, {10, 0}}, false)};
  const ImagePtr stroked = drawObjectsPicture(line, 256);
  EXPECT_NEAR(columnCover(*stroked, 128), 1.6, 0.02);
  const ImagePtr tiny = drawObjectsPicture(line, 64);
  EXPECT_NEAR(columnCover(*tiny, 32), 1.2, 0.02);
  // A ring of two closed paths shows its hole, whichever way the inner one runs.
  for (bool reversed : {false, true}) {
    std::vector<Vec2> inner{{3, 3}, {7, 3}, {7, 7}, {3, 7}};
    if (reversed) std::reverse(inner.begin(), inner.end());
    auto ring = std::make_shared<DocObject>();
    ring->kind = okGroup;
    ring->children = {pathObject({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true),
                      pathObject(inner, true)};
    const ImagePtr image = drawObjectsPicture(std::vector<DocObjectPtr>{ring}, 256);
    EXPECT_EQ(pixel(*image, 128, 128).a, 0) << reversed;
    EXPECT_EQ(pixel(*image, 30, 128), dark) << reversed;
  }
  // A closed path of two points is a stroke.
  const std::vector<DocObjectPtr> two{pathObject({{0, 0}, {10, 0}}, true)};
  EXPECT_EQ(drawObjectsPicture(two, 256)->pixels, stroked->pixels);
}

TEST(PicturePng, NoneIsEmptyAndPicturesRoundTrip) {
  EXPECT_TRUE(imageToPng(nullptr).empty());
  const ImagePtr image = drawProjectPicture(*emptyDocument(), nullptr, kWood, 256, false, 0, 0);
  const Bytes png = imageToPng(image);
  ASSERT_TRUE(isPng(png));
  EXPECT_EQ(decodePng(png)->pixels, image->pixels);
}

}  // namespace
}  // namespace torlen
