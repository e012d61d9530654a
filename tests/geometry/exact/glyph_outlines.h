#pragma once

// Lettering for the medial-axis tests and benchmarks: FreeType's outlines of
// DejaVu Sans, flattened by flattenPath, outer rings anticlockwise and holes
// clockwise, and pages of it at V-Carve's step.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "geometry/path/flatten.h"
#include "geometry/path/path.h"
#include "geometry/polygon/polyline.h"

namespace torlen::test {

inline constexpr const char* kDejaVuSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The outlines of `text`, capital letters `height` high, laid out in lines of
// at most `perLine` glyphs (spaces included) at 1.5 heights apart, flattened
// within `tolerance`.
inline PolygonSet glyphOutlines(std::string_view text, double height, double tolerance,
                                int perLine = 60) {
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType did not start");
  if (FT_New_Face(library, kDejaVuSansFile, 0, &face) != 0) {
    FT_Done_FreeType(library);
    throw std::runtime_error(std::string("cannot open ") + kDejaVuSansFile);
  }
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  double scale = height / (os2 && os2->sCapHeight > 0 ? os2->sCapHeight : face->units_per_EM);

  struct Builder {
    double scale;
    Vec2 origin;
    std::vector<Path> contours;
    Vec2 at(const FT_Vector* v) const { return {origin.x + v->x * scale, origin.y + v->y * scale}; }
  } builder{scale, {0, 0}, {}};
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    b->contours.emplace_back();
    b->contours.back().closed = true;
    b->contours.back().verts.push_back(Vertex{b->at(to), skLine, 0, {}, {}});
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    b->contours.back().verts.push_back(Vertex{b->at(to), skLine, 0, {}, {}});
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    Vertex& from = b->contours.back().verts.back();
    Vec2 c = b->at(control), end = b->at(to);
    from.kind = skBezier;
    from.c1 = from.p + (c - from.p) * (2.0 / 3);
    from.c2 = end + (c - end) * (2.0 / 3);
    b->contours.back().verts.push_back(Vertex{end, skLine, 0, {}, {}});
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    Vertex& from = b->contours.back().verts.back();
    from.kind = skBezier;
    from.c1 = b->at(c1);
    from.c2 = b->at(c2);
    b->contours.back().verts.push_back(Vertex{b->at(to), skLine, 0, {}, {}});
    return 0;
  };

  int column = 0;
  double x = 0, y = 0;
  for (char ch : text) {
    if (column == perLine) {
      column = 0;
      x = 0;
      y -= 1.5 * height;
    }
    ++column;
    if (FT_Load_Char(face, static_cast<unsigned char>(ch), FT_LOAD_NO_SCALE) != 0) continue;
    builder.origin = {x, y};
    FT_Outline_Decompose(&face->glyph->outline, &funcs, &builder);
    x += face->glyph->advance.x * scale;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  PolygonSet rings;
  for (Path& contour : builder.contours) {
    // A contour ends where it began: that last point is the closing segment.
    auto& v = contour.verts;
    if (v.size() > 1 && v.back().p == v.front().p) v.pop_back();
    Polyline ring = flattenPath(contour, tolerance);
    if (ring.size() < 3) continue;
    // TrueType outer contours run clockwise.
    std::reverse(ring.begin(), ring.end());
    rings.push_back(std::move(ring));
  }
  return rings;
}

// A page of `glyphs` glyphs (spaces not counted) of a pangram with digits
// and signs, capitals 5 mm high, flattened at 0.01.
inline PolygonSet letteringPage(std::int64_t glyphs) {
  const std::string line = "Sphinx of black quartz, judge my vow! 0123456789 &@%?";
  std::string text;
  for (std::int64_t count = 0; count < glyphs;) {
    char c = line[text.size() % line.size()];
    text += c;
    count += c != ' ';
  }
  return glyphOutlines(text, 5, 0.01);
}

// V-Carve's step for outlines: clamp(total length / 15000, 0.05, 0.25).
inline double vcarveStep(const PolygonSet& outlines) {
  double total = 0;
  for (const Polyline& ring : outlines) total += polylineLength(ring, true);
  return std::clamp(total / 15000, 0.05, 0.25);
}

}  // namespace torlen::test
