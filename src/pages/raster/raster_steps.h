#pragma once

// The drawing steps of the page rasteriser, in pixels of the canvas, colours 0..1.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fonts/ttf/ttf.h"
#include "geometry/path/path_types.h"
#include "pages/pagedoc/pagedoc.h"

namespace torlen {

struct PageRaster {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // width x height x 3, rows from the top
  double scale = 1;                  // pixels per mm
};

// A white canvas; sizes below 1 become 1.
PageRaster newPageRaster(int width, int height, double scale);

// Fills the polygons together under the non-zero rule: overlaps wound alike count once, a
// contour wound the other way inside another cuts a hole.
void rasterFillPolygons(PageRaster& raster, std::span<const Polyline> polygons, PageColor color);
// Text from the face's glyph outlines, kerned, its baseline at y; text is read as the page
// model reads it.
void rasterDrawText(PageRaster& raster, Font& font, std::string_view text, double x, double y,
                    double sizePx, PageColor color);
// Round caps and joins; a width of 1 pixel or less (or not a number) is 1 pixel. Dashed lines
// run 2 pt on, 2 pt off at the canvas's scale.
void rasterStrokePolyline(PageRaster& raster, std::span<const Vec2> points, bool closed,
                          double width, PageColor color, bool dashed);
// Exact edge coverage.
void rasterFillRect(PageRaster& raster, double x, double y, double w, double h, PageColor color);
// Bilinear resampling with the image's alpha.
void rasterDrawImage(PageRaster& raster, const PageImage& image, double x, double y, double w,
                     double h);

// Straight pieces per quadratic curve of text at this pixel size: 2 below 12 px, 4 below 40,
// else 8.
int textCurveSteps(double sizePx);

}  // namespace torlen
