#pragma once

// The steps of the pictures that tests call: the container previews read through a source of
// byte ranges, so that a test can see which ranges a preview reads, and the canvas, mapping,
// blend and fills of the drawn pictures.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "document/document.h"
#include "geometry/core/core.h"
#include "geometry/path/path_types.h"
#include "relief/relief.h"
#include "tools/tool.h"
#include "vectorio/pictures/pictures.h"

namespace torlen {

// Byte ranges of one file.
class PreviewSource {
 public:
  virtual ~PreviewSource() = default;
  // The file's length in bytes; IOError when it cannot be found.
  virtual std::int64_t size() = 0;
  // Up to length bytes from offset, fewer at the end of the file; IOError when a read fails.
  virtual Bytes read(std::int64_t offset, std::int64_t length) = 0;
};

// The file opened for reading; none when it cannot be opened.
std::unique_ptr<PreviewSource> openPreviewFile(const std::filesystem::path& path);
// Bytes in memory as a file; they must outlive the source.
std::unique_ptr<PreviewSource> newPreviewBytes(std::span<const std::uint8_t> data);

// The operations of the face on a source.
Bytes readTorlenThumbnail(PreviewSource& source);
Bytes readTorlenPreviewParts(PreviewSource& source, Bytes& thumbnail);
std::vector<SheetPreview> readSheetPreviews(PreviewSource& source);

// A picture's canvas is an Image of size x size pixels and 4 channels (PictureCanvas), every
// pixel write going through blendPicturePixel. Colours are R, G, B in 0..1.
using PictureColor = std::array<double, 3>;

// A transparent canvas; the errors of the drawn pictures' sizes.
ImagePtr newPictureCanvas(int size);
// A copy of the canvas's pixels as a new image.
ImagePtr canvasToImage(const Image& canvas);
// The colour with alpha over the straight-alpha pixel (4 bytes): nothing for an alpha of 0 or
// less (or NaN), an alpha above 1 taken as 1, results rounded half up; a channel whose value
// is not a number becomes 0.
void blendPicturePixel(std::uint8_t* pixel, const PictureColor& color, double alpha);

// Design coordinates (mm, y up) to canvas pixels (y down): (x0 + (x - bounds.minX) x scale,
// y0 - (y - bounds.minY) x scale).
struct PictureMapping {
  double scale = 1;
  Rect bounds;
  double x0 = 0;
  double y0 = 0;
};
inline Vec2 mapPicturePoint(const PictureMapping& m, Vec2 p) {
  return {m.x0 + (p.x - m.bounds.minX) * m.scale, m.y0 - (p.y - m.bounds.minY) * m.scale};
}
// The bounds centred, the longer side filling the canvas less the margin (pixels) at both
// ends; a side that is not a number counts as 0, and both under 1e-9 as 1e-9.
PictureMapping fitPictureMapping(const Rect& bounds, int size, double margin);
// Fills the closed polygons (pixels) in one coverage raster sized to their bounding window,
// by the even-odd or the non-zero rule. A polygon with a point that is not finite is left out.
void fillPolygonsOnCanvas(Image& canvas, std::span<const Polyline> polygons,
                          const PictureColor& color, double opacity, bool evenOdd);
// The bitmap object's pixels, nearest neighbour, in its mapped box; nothing for a bitmap
// without pixels or with fewer than width x height x 4 bytes.
void drawBitmapObject(Image& canvas, const PictureMapping& mapping, const DocObject& object,
                      double opacity);
// flattenPath at 0.35 pixel, mapped to pixels.
Polyline mapPathToCanvas(const PictureMapping& mapping, const Path& path);
// The colour of the object's layer (layerById); 0.1f widened for each component without
// layers.
PictureColor objectLayerColor(const Document& doc, const DocObject& object);
// On that sheet and side, and on a visible layer (an object whose layer is not found counts
// as visible).
bool objectShownOn(const Document& doc, const DocObject& object, std::int64_t sheet,
                   std::int64_t side);
// The relief shading factor at design point (x, y), the heights sampled d either side: 1 on
// a flat surface, 0.3 / 0.7912296129747437 facing away from the light or where the normal is
// not a number.
double reliefShade(const HeightGrid& grid, double x, double y, double d);

// One tool of a tool picture from its side profile ((radius, height) in mm from the tip up),
// in the slot of width f (fractions of the size) centred at cx; false, with nothing drawn, for
// a degenerate profile (fewer than 2 points, a largest height or radius that is not a positive
// finite number).
bool drawToolSilhouette(Image& canvas, const Tool& tool, std::span<const Vec2> profile, double cx,
                        double f);

}  // namespace torlen
