#pragma once

// The SVG renderer: a fixed subset of SVG (groups, the seven shapes, paths, single-line text
// and a few style properties) painted in document order onto one floating-point canvas, with
// exact-area anti-aliasing. No gradients, patterns, clips, masks, filters, markers, images,
// references or style sheets. It keeps no state between calls and runs on any thread; drawing
// text fills the glyph-outline caches of its fonts, so one SvgFonts serves one thread at a time.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "imaging/image.h"

namespace torlen {

struct Font;

// The drawing surface: width x height pixels of four float32 values R, G, B, A, colour
// premultiplied by alpha, rows top-down; all zero when made.
struct SvgCanvas {
  int width = 0;
  int height = 0;
  std::vector<float> pixels;
};

// The fonts text may use; any may be none. The caller fills and keeps it, the renderer only
// borrows it.
struct SvgFonts {
  std::shared_ptr<Font> regular;
  std::shared_ptr<Font> bold;
  std::shared_ptr<Font> italic;
  std::shared_ptr<Font> boldItalic;
};

// Canvases above this many pixels are not drawn (16 bytes a pixel: 256 MB).
inline constexpr std::int64_t kMaxSvgCanvasPixels = 16'000'000;

struct SvgSize {
  double width = 0;
  double height = 0;
};

// The picture's intrinsic size in px, the root's user units; (0, 0) for text that does not
// read as XML with a root element.
SvgSize svgSize(std::string_view text);

// Sizes the canvas to ceil(size x scale) and draws the document into it; false when the text
// does not read, the canvas would be empty, or it would pass kMaxSvgCanvasPixels (then it is
// 0 x 0). The canvas's old pixels are released in every case.
bool renderSvg(std::string_view text, const SvgFonts& fonts, double scale, SvgCanvas& canvas);

// renderSvg into a fresh canvas as an image of 4 channels, straight alpha: transparent when
// nothing was drawn, 0 x 0 for unreadable text or a canvas past the limit.
ImagePtr renderSvgImage(std::string_view text, const SvgFonts& fonts, double scale);

// Drops the four font references.
void destroySvgFonts(SvgFonts& fonts);

}  // namespace torlen
