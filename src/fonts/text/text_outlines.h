#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.h"
#include "fonts/library/library.h"
#include "fonts/ttf/ttf.h"
#include "geometry/core/core.h"
#include "geometry/path/path.h"

namespace torlen {

// Text objects as outlines in millimetres, y up, angles in radians.

// Top of the capital H in font units, else 0.7 units per em.
double capHeight(Font& font);
// Millimetres per font unit: size over the cap height (1 when that is 1 or less).
double textScale(const TextSettings& text, Font& font);
// The font's line height times lineSpacing percent, mm.
double textLineStep(const TextSettings& text, Font& font, double scale);
// The text without CR, cut at every LF; empty lines count.
std::vector<std::string> textLines(std::string_view text);

// One glyph of a line: the byte offset of its character, its pen position
// (mm, kerning with the previous glyph included) and its spaced advance.
struct PlacedGlyph {
  std::size_t byteIndex = 0;
  std::int64_t glyph = 0;
  double pen = 0;
  double advance = 0;
};
std::vector<PlacedGlyph> placeTextLine(Font& font, std::string_view line, double scale,
                                       double charSpacing);
// The pen position after the line's last glyph, mm.
double measureTextLine(std::string_view line, Font& font, double scale, double charSpacing);
// Where a line's pen starts for its alignment.
double alignOffset(std::uint8_t align, double width);

// The point at a distance along a polyline and the unit direction there; a
// closed one wraps the distance, an open one continues straight beyond its ends.
struct PolylinePoint {
  Vec2 point;
  Vec2 dir;
};
PolylinePoint pointAlongPolyline(std::span<const Vec2> polyline, double length, bool closed,
                                 double distance);

// One closed path per contour of the glyph, mapped by the transform.
std::vector<Path> glyphPaths(Font& font, std::int64_t glyph, const Affine2& transform);
// The outline paths of the text, in lines or along its curve; empty without a font.
std::vector<Path> layoutText(const TextSettings& text, Font* font);
// The first line along the curve.
std::vector<Path> layoutTextOnCurve(const TextSettings& text, Font& font);

// Rebuilds a text object's outlines with the font its settings name (found by
// family and style, or the default font, when its file is gone; fontPath then
// records it). Nothing for other kinds, or when no font is found. Raises
// ValueError "the text's <setting> is not a finite number" for a size,
// spacing, anchor, rotation, curve offset or curve position that is not,
// leaving the outlines as they were; loadFont's and welding's errors pass
// through (a failed weld leaves the outlines unwelded).
void updateTextOutlines(FontLibrary& library, DocObject& object);
// The face spec a text object's settings resolve to; empty when none.
std::string resolveTextFont(FontLibrary& library, const TextSettings& text);

DocObjectPtr newTextObject(FontLibrary& library, const std::string& text, double size, Vec2 anchor,
                           const std::string& family, bool bold, bool italic, TextAlign align);
// One path object "Text outline" per outline, on the text's layer.
std::vector<DocObjectPtr> textOutlineObjects(const DocObject& object);
// The font the settings ask for and the computer lacks, or an empty string.
std::string missingFontName(FontLibrary& library, const TextSettings& text);
// The distinct missing fonts of the objects and their groups, first seen first.
std::vector<std::string> missingFonts(FontLibrary& library,
                                      const std::vector<DocObjectPtr>& objects);

}  // namespace torlen
