// The canvas, blend and fills of the drawn pictures, the project picture of one
// sheet side and the clip picture.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"
#include "document/object_query.h"
#include "document/stock.h"
#include "fonts/atlas/coverage_raster.h"
#include "geometry/path/flatten.h"
#include "geometry/polygon/line_stroke.h"
#include "imaging/png/png.h"
#include "relief/compose.h"
#include "relief/height_sampling.h"
#include "vectorio/pictures/pictures.h"
#include "vectorio/pictures/pictures_steps.h"

namespace torlen {
namespace {

// The light from the upper left (x right, y up) and the shading constants: a flat surface has
// shade 1, one facing away 0.3 / 0.7912296129747437.
constexpr double kLightX = -0.45112923640537694;
constexpr double kLightY = 0.5513801778287941;
constexpr double kLightZ = 0.7017565899639197;
// Equals 0.7 x kLightZ + 0.3, which is what the formula in reliefShade gives for a level surface,
// so dividing by it leaves flat relief at the plain stock colour. It and kShadow have to be
// recomputed when kLightZ or the 0.7 and 0.3 weights change.
constexpr double kFlatLight = 0.7912296129747437;
constexpr double kShadow = 0.3791566886281038;

constexpr PictureColor kClipColor{0.16, 0.17, 0.19};

// The first pixel of a range from max(0, floor(v)): size for NaN, so the range is empty.
int firstPixel(double v, int size) {
  // The negated test catches NaN and also keeps a huge value away from the int cast, which would
  // be undefined for it. With endPixel the range is half open: 3.2 to 5.1 gives 3 and 6, so pixels
  // 3, 4 and 5.
  if (!(v < size)) return size;
  return v <= 0 ? 0 : static_cast<int>(std::floor(v));
}
// The end of a range at min(size, ceil(v)): 0 for NaN.
int endPixel(double v, int size) {
  if (!(v > 0)) return 0;
  return v >= size ? size : static_cast<int>(std::ceil(v));
}

// A byte from a value in 0..255, rounded half up; NaN gives 0.
std::uint8_t roundedByte(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<std::uint8_t>(std::floor(v + 0.5));
}

double clampUnit(double v) { return std::clamp(v, 0.0, 1.0); }

// Rows are stored top to bottom, 4 bytes a pixel. There is no bounds check: callers take x and y
// from ranges already cut to the canvas by firstPixel and endPixel. The index is computed in
// size_t so that it does not overflow an int.
std::uint8_t* pixelAt(Image& canvas, int x, int y) {
  return canvas.pixels.data() +
         (static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width) +
          static_cast<std::size_t>(x)) *
             4;
}

// The width stands for both sides, which holds because newPictureCanvas makes square images only.
// A canvas of another shape would be clipped wrongly in y.
int canvasSize(const Image& canvas) { return static_cast<int>(canvas.width); }

PictureColor widen(const Rgb& c) {
  return {static_cast<double>(c[0]), static_cast<double>(c[1]), static_cast<double>(c[2])};
}

bool finitePolygon(std::span<const Vec2> polygon) {
  return std::all_of(polygon.begin(), polygon.end(), [](Vec2 p) { return isFinitePoint(p); });
}

// Polygons filled together in one coverage raster over the window of a box that holds them
// all: the box's pixels and one more to the left and above, two to the right and below, within
// the canvas. The raster's memory is kept from one fill to the next.
class PictureFill {
 public:
  // Starts a fill; nothing is drawn for an empty box.
  void reset(const Image& canvas, const Rect& box) {
    const int size = canvasSize(canvas);
    // The flag stays set until the next reset and makes add and paint return at once, so callers
    // need not test the box themselves.
    empty_ = isEmpty(box);
    if (empty_) return;
    // With box.minX 10.3 and box.maxX 12.4 the window runs from column 9 up to, not including, 15,
    // before the cut at the canvas edges.
    left_ = firstPixel(std::floor(box.minX) - 1, size);
    right_ = endPixel(std::ceil(box.maxX) + 2, size);
    top_ = firstPixel(std::floor(box.minY) - 1, size);
    bottom_ = endPixel(std::ceil(box.maxY) + 2, size);
    empty_ = left_ >= right_ || top_ >= bottom_;
    if (empty_) return;
    const int w = right_ - left_, h = bottom_ - top_;
    // Multiplied in 64 bits, since the product of two int sides can pass the int range.
    if (static_cast<std::int64_t>(w) * h >= kMaxCoverageCells) {
      raster_ = newCoverageRaster(w, h);  // raises its error
    }
    raster_.width = w;
    raster_.height = h;
    // Zeroes what the previous fill accumulated while keeping the vector's capacity. Without it
    // the coverage of one object would show up again in the next.
    raster_.acc.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) + 1, 0.0f);
  }
  // Adds the edges of a closed polygon (closed implicitly); one with fewer than 2 points or a
  // point that is not finite is left out.
  void add(std::span<const Vec2> polygon) {
    if (empty_ || polygon.size() < 2 || !finitePolygon(polygon)) return;
    const std::size_t n = polygon.size();
    for (std::size_t j = 0; j < n; ++j) {
      // The modulo joins the last point back to the first. Points are shifted by the window's
      // corner because the raster's cells count from 0 there, not from the canvas origin.
      const Vec2 a = polygon[j], b = polygon[(j + 1) % n];
      rasterLine(raster_, a.x - left_, a.y - top_, b.x - left_, b.y - top_);
    }
  }
  // Resolves the accumulated edges to one byte of coverage per window pixel and uses it to scale
  // the opacity: coverage 128 at opacity 0.5 blends with alpha 0.251. Call it after reset and all
  // the adds, because polygons in the same raster are blended once, together.
  void paint(Image& canvas, const PictureColor& color, double opacity, bool evenOdd) const {
    if (empty_) return;
    const Bytes coverage = evenOdd ? coverageBytesEvenOdd(raster_) : coverageBytes(raster_, 1);
    const int w = right_ - left_;
    for (int y = top_; y < bottom_; ++y) {
      const std::uint8_t* row = coverage.data() + static_cast<std::size_t>(y - top_) * w;
      for (int x = left_; x < right_; ++x) {
        const std::uint8_t c = row[x - left_];
        if (c > 0) blendPicturePixel(pixelAt(canvas, x, y), color, c * opacity / 255);
      }
    }
  }

 private:
  bool empty_ = true;
  int left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
  CoverageRaster raster_;
};

}  // namespace

ImagePtr newPictureCanvas(int size) {
  if (size < 0) throw ValueError("negative picture size");
  // Squared in 64 bits, since a size of 50,000 already gives 2,500,000,000, past a 32-bit int. A
  // size of 0 passes both tests.
  const std::int64_t side = size;
  if (side * side > kMaxImagePixels) {
    throw OverflowError("picture too large (" + std::to_string(size) + " x " +
                        std::to_string(size) + ")");
  }
  return newImage(side, side, 4);
}

ImagePtr canvasToImage(const Image& canvas) {
  auto image = std::make_shared<Image>(canvas);
  return image;
}

void blendPicturePixel(std::uint8_t* pixel, const PictureColor& color, double alpha) {
  if (!(alpha > 0)) return;
  const double a = std::min(alpha, 1.0);
  const double d = pixel[3] / 255.0;
  // The resulting alpha. Channels are weighted by their own alpha and divided by this, because the
  // pixel is not premultiplied. Black at alpha 0.5 over opaque white gives 127.5, stored as 128,
  // with alpha 255; over a transparent pixel the new colour is stored in full and only the alpha
  // is 128.
  const double out = d * (1 - a) + a;
  if (!(out > 0)) return;
  for (int c = 0; c < 3; ++c) {
    pixel[c] = roundedByte((pixel[c] * d * (1 - a) + color[c] * 255 * a) / out);
  }
  pixel[3] = roundedByte(out * 255);
}

PictureMapping fitPictureMapping(const Rect& bounds, int size, double margin) {
  const double width = bounds.maxX - bounds.minX;
  const double height = bounds.maxY - bounds.minY;
  // The floor prevents a division by zero for bounds without extent, and a NaN side fails both
  // comparisons and leaves it in place.
  double longer = 1e-9;
  if (width > longer) longer = width;
  if (height > longer) longer = height;
  PictureMapping m;
  m.bounds = bounds;
  // For bounds of 100 x 50 mm, size 256 and margin 7.68, the scale is 240.64 / 100 = 2.4064, x0 is
  // 7.68 and y0 is 188.16. The top edge then lies at 188.16 - 120.32 = 67.84, as far from the
  // canvas edge as the bottom one.
  m.scale = (size - 2 * margin) / longer;
  m.x0 = (size - width * m.scale) / 2;
  m.y0 = (size + height * m.scale) / 2;
  return m;
}

void fillPolygonsOnCanvas(Image& canvas, std::span<const Polyline> polygons,
                          const PictureColor& color, double opacity, bool evenOdd) {
  Rect box;
  for (const Polyline& polygon : polygons) {
    // The same test as in PictureFill::add, so the box covers just the polygons that will be
    // filled. One infinite point would otherwise spoil the window for the others.
    if (!finitePolygon(polygon)) continue;
    for (Vec2 p : polygon) box = includePoint(box, p);
  }
  PictureFill fill;
  fill.reset(canvas, box);
  for (const Polyline& polygon : polygons) fill.add(polygon);
  fill.paint(canvas, color, opacity, evenOdd);
}

void drawBitmapObject(Image& canvas, const PictureMapping& mapping, const DocObject& object,
                      double opacity) {
  const Bitmap* bitmap = object.bitmap.get();
  if (bitmap == nullptr || bitmap->width <= 0 || bitmap->height <= 0) return;
  std::int64_t bytes = 0;
  // Checked multiplication, because a wrapped product could come out small, pass the size test and
  // let the loop below read past the pixels.
  if (__builtin_mul_overflow(bitmap->width, bitmap->height, &bytes) ||
      __builtin_mul_overflow(bytes, std::int64_t{4}, &bytes) ||
      static_cast<std::uint64_t>(bitmap->pixels.size()) < static_cast<std::uint64_t>(bytes)) {
    return;
  }
  const int size = canvasSize(canvas);
  const Rect r = bitmapRect(object);
  const double left = mapping.x0 + (r.minX - mapping.bounds.minX) * mapping.scale;
  const double right = mapping.x0 + (r.maxX - mapping.bounds.minX) * mapping.scale;
  // The y axis flips in the mapping, so the top pixel edge comes from maxY and the bottom one from
  // minY.
  const double top = mapping.y0 - (r.maxY - mapping.bounds.minY) * mapping.scale;
  const double bottom = mapping.y0 - (r.minY - mapping.bounds.minY) * mapping.scale;
  const double spanY = std::max(bottom - top, 1e-9), spanX = std::max(right - left, 1e-9);
  const int i1 = endPixel(bottom, size), j0 = firstPixel(left, size), j1 = endPixel(right, size);
  const auto bw = static_cast<double>(bitmap->width), bh = static_cast<double>(bitmap->height);
  for (int i = firstPixel(top, size); i < i1; ++i) {
    // Samples at the pixel's centre. With top 10, bottom 20 and a bitmap 5 rows high, pixel row 13
    // gives v = 0.35 and bitmap row 1; bitmap row 0 is drawn at the top.
    const double v = (i + 0.5 - top) / spanY;
    // The pixel range is rounded outwards, so its edge pixels can have centres outside the box;
    // those are skipped, as is a NaN.
    if (!(v >= 0 && v < 1)) continue;
    // A v just below 1 can round up to the full height when multiplied, hence the cap at the last
    // row. The column below is capped for the same reason.
    const std::int64_t row = std::min(static_cast<std::int64_t>(v * bh), bitmap->height - 1);
    for (int j = j0; j < j1; ++j) {
      const double u = (j + 0.5 - left) / spanX;
      if (!(u >= 0 && u < 1)) continue;
      const std::int64_t col = std::min(static_cast<std::int64_t>(u * bw), bitmap->width - 1);
      const std::uint8_t* src =
          bitmap->pixels.data() + static_cast<std::size_t>((row * bitmap->width + col) * 4);
      blendPicturePixel(pixelAt(canvas, j, i), {src[0] / 255.0, src[1] / 255.0, src[2] / 255.0},
                        src[3] / 255.0 * opacity);
    }
  }
}

Polyline mapPathToCanvas(const PictureMapping& mapping, const Path& path) {
  // The tolerance is divided by the scale because flattening happens in design units: at 2 pixels
  // per mm it is 0.175 mm. Curves thus look equally smooth at any picture size.
  Polyline line = flattenPath(path, 0.35 / mapping.scale);
  for (Vec2& p : line) p = mapPicturePoint(mapping, p);
  return line;
}

PictureColor objectLayerColor(const Document& doc, const DocObject& object) {
  const LayerPtr layer = layerById(doc, object.layer);
  if (!layer) return widen({0.1f, 0.1f, 0.1f});
  return widen(layer->color);
}

bool objectShownOn(const Document& doc, const DocObject& object, std::int64_t sheet,
                   std::int64_t side) {
  if (object.sheet != sheet || object.side != side) return false;
  const LayerPtr layer = layerById(doc, object.layer);
  return !layer || layer->visible;
}

double reliefShade(const HeightGrid& grid, double x, double y, double d) {
  // The x part of the surface normal, from the height difference across 2d, with slopes
  // exaggerated 1.5 times. A surface rising 1 mm per mm to the right gives gx = -1.5, tilts
  // towards the light on the left and ends with a factor of about 1.056; one falling to the right
  // at the same rate gets about 0.39.
  const double gx =
      -1.5 * (sampleHeightGrid(grid, {x + d, y}) - sampleHeightGrid(grid, {x - d, y})) / (2 * d);
  const double gy =
      -1.5 * (sampleHeightGrid(grid, {x, y + d}) - sampleHeightGrid(grid, {x, y - d})) / (2 * d);
  const double len = std::sqrt(gx * gx + gy * gy + 1);
  // The length is at least 1 for real slopes, so it is NaN that fails here. Infinite slopes pass,
  // but make the quotient below NaN, which the next test catches.
  if (!(len > 1e-9)) return kShadow;
  const double lambert = (gx * kLightX + gy * kLightY + kLightZ) / len;
  if (!(lambert > 0)) return kShadow;
  return (0.7 * lambert + 0.3) / kFlatLight;
}

// Paints in a fixed order: shaded stock, its outline, bitmaps, then the strokes of the other
// objects. Later steps blend over earlier ones, so the order decides what stays visible.
ImagePtr drawProjectPicture(const Document& doc, Relief* relief, const Rgb& stockColor, int size,
                            bool recompose, std::int64_t sheet, std::int64_t side) {
  const ImagePtr canvasPtr = newPictureCanvas(size);
  Image& canvas = *canvasPtr;
  const PictureColor stock = widen(stockColor);

  // The bounds: the whole stock and everything shown on this sheet side.
  const Rect stockBox = stockRect(doc.job);
  Rect bounds = stockBox;
  std::vector<DocObjectPtr> shown;
  for (const DocObjectPtr& object : doc.objects) {
    if (!object || !objectShownOn(doc, *object, sheet, side)) continue;
    shown.push_back(object);
    const Rect b = objectBounds(*object);
    // An object with empty bounds stays in the list to be drawn but does not affect the scale.
    if (!isEmpty(b)) bounds = unionRects(bounds, b);
  }
  // The margin is 3 % of the size but at least 2 pixels: 7.68 at size 256, 2 at size 50.
  const PictureMapping m = fitPictureMapping(bounds, size, std::max(2.0, 0.03 * size));
  const double K = m.x0 + (stockBox.minX - m.bounds.minX) * m.scale;
  const double L = m.x0 + (stockBox.maxX - m.bounds.minX) * m.scale;
  const double J = m.y0 - (stockBox.maxY - m.bounds.minY) * m.scale;
  const double B = m.y0 - (stockBox.minY - m.bounds.minY) * m.scale;

  // The relief's composed grid, when there is one to shade by.
  const HeightGrid* grid = nullptr;
  if (relief != nullptr && !relief->components.empty()) {
    // Composing changes the caller's relief. Without recompose the grid is used as it was last
    // composed, even when the relief is marked dirty, and a relief with no grid leaves the stock
    // unshaded.
    if (recompose && (!relief->composed || relief->dirty)) composeRelief(*relief);
    const HeightGrid* g = relief->composed.get();
    if (g != nullptr && g->w > 0 && g->h > 0 &&
        static_cast<std::uint64_t>(g->data.size()) / static_cast<std::uint64_t>(g->w) >=
            static_cast<std::uint64_t>(g->h)) {
      grid = g;
    }
  }
  const Rect extent = grid != nullptr ? gridWorldRect(*grid) : Rect{};
  // One pixel in millimetres, so the slopes are measured from one pixel on either side of the
  // sample.
  const double d = 1 / m.scale;

  // The stock, its edges anti-aliased.
  const int i1 = endPixel(B, size), k0 = firstPixel(K, size), k1 = endPixel(L, size);
  for (int i = firstPixel(J, size); i < i1; ++i) {
    // The part of the pixel row that the stock covers: with B at 20.25, row 20 gets 0.25.
    // Multiplied by the same measure for the column it becomes the alpha, which softens edges and
    // corners.
    const double cy = clampUnit(std::min(B, i + 1.0) - std::max(J, static_cast<double>(i)));
    // The inverse of mapPicturePoint at the pixel's centre, needed because the heights are sampled
    // in design coordinates.
    const double Y = (m.y0 - (i + 0.5)) / m.scale + m.bounds.minY;
    for (int k = k0; k < k1; ++k) {
      const double cx = clampUnit(std::min(L, k + 1.0) - std::max(K, static_cast<double>(k)));
      PictureColor color = stock;
      if (grid != nullptr) {
        const double X = (k + 0.5 - m.x0) / m.scale + m.bounds.minX;
        if (X >= extent.minX && X <= extent.maxX && Y >= extent.minY && Y <= extent.maxY) {
          const double shade = reliefShade(*grid, X, Y, d);
          // Slopes towards the light have a factor above 1, so the product is cut back to the 0..1
          // range of colours.
          for (double& c : color) c = clampUnit(c * shade);
        }
      }
      blendPicturePixel(pixelAt(canvas, k, i), color, cx * cy);
    }
  }

  // The stock's outline.
  const Polyline outline{{K, J}, {L, J}, {L, B}, {K, B}};
  fillPolygonsOnCanvas(canvas, strokePolyline(outline, true, 1, "butt", "miter"),
                       {0.55 * stock[0], 0.55 * stock[1], 0.55 * stock[2]}, 0.8, false);

  // Bitmaps get a pass of their own before the strokes, so that an image cannot cover lines that
  // come earlier in the document.
  for (const DocObjectPtr& object : shown) {
    if (object->kind == okBitmap) drawBitmapObject(canvas, m, *object, 0.85);
  }

  const double width = std::max(1.0, size / 200.0);
  // Weighted brightness of the stock. Below 0.4 the line colours are lifted from 0..1 into 0.7..1
  // further down, so a layer component of 0.1 becomes 0.73 and still stands out.
  const bool dark = 0.3 * stock[0] + 0.59 * stock[1] + 0.11 * stock[2] < 0.4;
  // Each object's strokes filled at once, so that they do not darken each other where they
  // overlap. The fill's box is that of the mapped points grown by half the line width, which
  // holds every stroke polygon.
  PictureFill fill;
  std::vector<Polyline> lines;
  std::vector<bool> closed;
  const auto addLine = [&](const Path& path, Rect& box) {
    Polyline line = mapPathToCanvas(m, path);
    // A path reduced to a single point has nothing to stroke. The test comes before both push_back
    // calls, which keeps lines and closed the same length; they are read by the same index later.
    if (line.size() <= 1) return;
    for (Vec2 p : line) {
      if (isFinitePoint(p)) box = includePoint(box, p);
    }
    lines.push_back(std::move(line));
    closed.push_back(path.closed);
  };
  for (const DocObjectPtr& object : shown) {
    if (object->kind == okBitmap) continue;
    PictureColor color = objectLayerColor(doc, *object);
    if (dark) {
      for (double& c : color) c = 0.3 * c + 0.7;
    }
    lines.clear();
    closed.clear();
    Rect box;
    if (object->kind == okPath) {
      addLine(object->path, box);  // objectPaths' one path, without a copy
    } else {
      for (const Path& path : objectPaths(*object)) addLine(path, box);
    }
    if (lines.empty()) continue;
    const double h = width / 2;
    fill.reset(canvas, {box.minX - h, box.minY - h, box.maxX + h, box.maxY + h});
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The box above relies on the butt ends and bevel joins, which stay within half a line width
      // of the points. Mitered corners could reach past it.
      forEachStrokePolygon(lines[i], closed[i], width, "butt", "bevel",
                           [&](const Polyline& polygon) {
                             fill.add(polygon);
                             return true;
                           });
    }
    // Filled by the non-zero rule, since with even-odd the places where two stroke polygons
    // overlap would turn into holes.
    fill.paint(canvas, color, 0.95, false);
  }
  return canvasToImage(canvas);
}

// Fits the given objects alone: no stock is drawn, and sheet, side, layer visibility and layer
// colour play no part. Null entries are skipped.
ImagePtr drawObjectsPicture(std::span<const DocObjectPtr> objects, int size) {
  const ImagePtr canvasPtr = newPictureCanvas(size);
  Image& canvas = *canvasPtr;
  Rect bounds;
  for (const DocObjectPtr& object : objects) {
    if (!object) continue;
    const Rect b = objectBounds(*object);
    if (!isEmpty(b)) bounds = unionRects(bounds, b);
  }
  // With nothing to measure there is no box to fit a scale to, so the result is a transparent
  // picture.
  if (isEmpty(bounds)) return canvasToImage(canvas);
  const PictureMapping m = fitPictureMapping(bounds, size, std::max(2.0, 0.04 * size));
  for (const DocObjectPtr& object : objects) {
    if (object && object->kind == okBitmap) drawBitmapObject(canvas, m, *object, 1);
  }
  const double width = std::max(1.2, size / 160.0);
  std::vector<Polyline> fills, strokes;
  for (const DocObjectPtr& object : objects) {
    if (!object) continue;
    for (const Path& path : objectPaths(*object)) {
      Polyline line = mapPathToCanvas(m, path);
      if (line.size() <= 1) continue;
      // A closed path of two points encloses no area and would vanish as a fill, so it is stroked
      // like an open one.
      if (path.closed && line.size() != 2) {
        fills.push_back(std::move(line));
      } else {
        for (Polyline& polygon : strokePolyline(line, false, width, "butt", "bevel")) {
          strokes.push_back(std::move(polygon));
        }
      }
    }
  }
  // The closed contours of all objects go into one even-odd fill, so an inner contour cuts a hole
  // in an outer one even when they belong to different objects. Strokes are filled separately by
  // the non-zero rule, so that their overlaps stay solid.
  fillPolygonsOnCanvas(canvas, fills, kClipColor, 1, true);
  fillPolygonsOnCanvas(canvas, strokes, kClipColor, 1, false);
  return canvasToImage(canvas);
}

Bytes imageToPng(const ImagePtr& image) {
  if (!image) return {};
  return encodePng(*image, true);
}

}  // namespace torlen
