/*
 * Lays text out as closed paths in millimetres and keeps a text object's outlines and font path up
 * to date. updateTextOutlines checks the settings, resolves and loads the font, lays the text out
 * and welds the result if asked. The layout splits the text into lines, places glyphs along a pen
 * in placeTextLine, and maps each glyph's contours through one affine transform in glyphPaths. The
 * caret code calls the same scale, line and pen helpers, so they define the positions for both.
 * Font lookups run under the library lock, which nested calls take again.
 */
#include "fonts/text/text_outlines.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/errors.h"
#include "base/utf8.h"
#include "document/text_curve.h"
#include "fonts/glyph_walk.h"
#include "geometry/polygon/polygon.h"

namespace torlen {

namespace {

constexpr double kTextCurveTolerance = 0.02;  // mm

// Builds paths from a glyph's contours already mapped to millimetres.
struct PathSink {
  // Finished contours are appended here, in the caller's vector; path holds the contour in
  // progress and is replaced at the next start.
  std::vector<Path>& paths;
  Path path;

  static Vec2 v(const GlyphPoint& p) { return {p.x, p.y}; }
  void start(const GlyphPoint& p) {
    path = newPath(false);
    addVertex(path, v(p));
  }
  void line(const GlyphPoint&, const GlyphPoint& b) { lineTo(path, v(b)); }
  void quad(const GlyphPoint&, const GlyphPoint& c, const GlyphPoint& b) {
    quadTo(path, v(c), v(b));
  }
  void cubic(const GlyphPoint&, const GlyphPoint& c1, const GlyphPoint& c2, const GlyphPoint& b) {
    bezierTo(path, v(c1), v(c2), v(b));
  }
  // A contour of one point (some fonts carry them as anchors) closes to a single
  // vertex and outlines nothing: it is dropped.
  void end() {
    if (path.verts.size() <= 1) return;
    closePath(path);
    if (path.verts.size() > 1) paths.push_back(std::move(path));
  }
};

void requireFinite(double value, const char* setting) {
  if (!std::isfinite(value))
    throw ValueError(std::string("the text's ") + setting + " is not a finite number");
}

// Called before updateTextOutlines changes anything, so a bad number leaves both the outlines and
// fontPath as they were.
void checkSettings(const TextSettings& t) {
  requireFinite(t.size, "size");
  requireFinite(t.charSpacing, "character spacing");
  requireFinite(t.lineSpacing, "line spacing");
  requireFinite(t.anchor.x, "anchor");
  requireFinite(t.anchor.y, "anchor");
  requireFinite(t.rotation, "rotation");
  requireFinite(t.curveOffset, "curve offset");
  if (t.hasCurvePos) requireFinite(t.curvePos, "curve position");
}

// Applied from right to left: scale font units to millimetres, shift by the pen, rotate, then move
// to the anchor. With scale 0.01, pen (5, 0), a quarter turn and the anchor at the origin, font
// point (100, 0) goes to (1, 0), (6, 0) and then (0, 6). Rotating before the pen shift would turn
// each letter in place and leave the line level.
Affine2 placement(Vec2 at, double angle, Vec2 pen, double scale) {
  return mulAffine(mulAffine(translateAffine(at), rotateAffine(angle)),
                   mulAffine(translateAffine(pen), scaleAffine(scale, scale)));
}

void append(std::vector<Path>& out, std::vector<Path> more) {
  for (Path& p : more) out.push_back(std::move(p));
}

}  // namespace

double capHeight(Font& font) {
  const std::int64_t h = glyphIndex(font, 'H');
  // Index 0 means the font has no H. An H without height also falls through to the estimate, 700
  // for an em of 1000.
  if (h != 0) {
    const double top = outlineGlyph(font, h).yMax;
    if (top > 0) return top;
  }
  return 0.7 * font.unitsPerEm;
}

double textScale(const TextSettings& text, Font& font) {
  double c = capHeight(font);
  // Written as a negation so that a NaN height becomes 1 as well. A cap height of 700 and a size
  // of 7 mm give 0.01 mm per unit.
  if (!(c > 1)) c = 1;
  return text.size / c;
}

double textLineStep(const TextSettings& text, Font& font, double scale) {
  // The descender is negative below the baseline, so subtracting it adds its depth: 800, -200 and
  // a gap of 100 make 1100 units, or 11 mm at scale 0.01 and 100 percent.
  return text.lineSpacing / 100 * (font.ascender - font.descender + font.lineGap) * scale;
}

std::vector<std::string> textLines(std::string_view text) {
  // Starts with one line, so even an empty text yields a line and callers may take the first
  // without a check.
  std::vector<std::string> lines(1);
  for (char c : text) {
    // Byte offsets within a line, such as those of caret stops, therefore do not count dropped
    // CRs.
    if (c == '\r') continue;
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

std::vector<PlacedGlyph> placeTextLine(Font& font, std::string_view line, double scale,
                                       double charSpacing) {
  std::vector<PlacedGlyph> placed;
  double pen = 0;
  std::int64_t prev = 0;
  // No increment here: nextLenientCodePoint moves i past the character, which is why byteIndex is
  // stored before that call.
  for (std::size_t i = 0; i < line.size();) {
    PlacedGlyph g;
    g.byteIndex = i;
    g.glyph = glyphIndex(font, nextLenientCodePoint(line, i));
    // Kerning moves the pen before it is stored, so it shifts this glyph and all after it but
    // leaves the advances alone. It is not stretched by charSpacing. After a missing glyph, index
    // 0, no kerning is looked up.
    if (prev != 0) pen += lookupKerning(font, prev, g.glyph) * scale;
    g.pen = pen;
    // charSpacing is a percentage of the glyph's own advance: 600 units at scale 0.01 and 150
    // percent advance 9 mm.
    g.advance = glyphAdvance(font, g.glyph) * scale * charSpacing / 100;
    pen += g.advance;
    prev = g.glyph;
    placed.push_back(g);
  }
  return placed;
}

double measureTextLine(std::string_view line, Font& font, double scale, double charSpacing) {
  const std::vector<PlacedGlyph> placed = placeTextLine(font, line, scale, charSpacing);
  return placed.empty() ? 0 : placed.back().pen + placed.back().advance;
}

double alignOffset(std::uint8_t align, double width) {
  if (align == taCenter) return -width / 2;
  if (align == taRight) return -width;
  // Left alignment, and also what an unknown value gets.
  return 0;
}

PolylinePoint pointAlongPolyline(std::span<const Vec2> polyline, double length, bool closed,
                                 double distance) {
  // fmod keeps the sign of the distance, so a negative remainder is raised by one turn: -130 on a
  // length of 100 gives -30, then 70. A zero length is left out because fmod by zero is NaN.
  if (closed && length > 0) {
    distance = std::fmod(distance, length);
    if (distance < 0) distance += length;
  }
  // Text longer than an open curve runs on along the end direction: 110 on a length of 100 lies 10
  // beyond the end. The branch below does the same before the start, where the negative distance
  // steps backwards.
  if (!closed && distance > length) {
    const PolylinePos end = pointAtLength(polyline, length, false);
    return {end.point + end.dir * (distance - length), end.dir};
  }
  if (!closed && distance < 0) {
    const PolylinePos start = pointAtLength(polyline, 0, false);
    return {start.point + start.dir * distance, start.dir};
  }
  // The clamp matters for a closed line of zero length, whose distance was not wrapped above.
  const PolylinePos at = pointAtLength(polyline, std::clamp(distance, 0.0, length), closed);
  return {at.point, at.dir};
}

std::vector<Path> glyphPaths(Font& font, std::int64_t glyph, const Affine2& transform) {
  GlyphOutline outline = outlineGlyph(font, glyph);
  // Control points are mapped along with the end points, which is exact for an affine transform,
  // so the sink can build the curves directly in millimetres.
  for (GlyphContour& contour : outline.contours) {
    for (GlyphPoint& p : contour) {
      const Vec2 q = applyAffine(transform, {p.x, p.y});
      p.x = q.x;
      p.y = q.y;
    }
  }
  std::vector<Path> paths;
  PathSink sink{paths, {}};
  walkGlyphContours(outline.contours, sink);
  return paths;
}

std::vector<Path> layoutText(const TextSettings& text, Font* font) {
  if (!font || text.text.empty()) return {};
  if (text.onCurve) return layoutTextOnCurve(text, *font);
  const double scale = textScale(text, *font);
  const double step = textLineStep(text, *font, scale);
  std::vector<Path> paths;
  const std::vector<std::string> lines = textLines(text.text);
  for (std::size_t j = 0; j < lines.size(); ++j) {
    const std::vector<PlacedGlyph> placed = placeTextLine(*font, lines[j], scale, text.charSpacing);
    const double width = placed.empty() ? 0 : placed.back().pen + placed.back().advance;
    const double x0 = alignOffset(text.align, width);
    const double y = -static_cast<double>(j) * step;
    for (const PlacedGlyph& g : placed) {
      append(paths, glyphPaths(*font, g.glyph,
                               placement(text.anchor, text.rotation, {x0 + g.pen, y}, scale)));
    }
  }
  return paths;
}

std::vector<Path> layoutTextOnCurve(const TextSettings& text, Font& font) {
  if (text.text.empty() || text.curve.verts.size() < 2) return {};
  const Polyline points = flattenPath(text.curve, kTextCurveTolerance);
  if (points.size() < 2) return {};
  const double length = polylineLength(points, text.curve.closed);
  const double scale = textScale(text, font);
  // Later lines are ignored on a curve; layoutCarets likewise gives stops to the first line only.
  const std::string line = textLines(text.text).front();
  const std::vector<PlacedGlyph> placed = placeTextLine(font, line, scale, text.charSpacing);
  const double width = placed.empty() ? 0 : placed.back().pen + placed.back().advance;
  const double start = textCurvePos(text) + alignOffset(text.align, width);
  std::vector<Path> paths;
  for (const PlacedGlyph& g : placed) {
    const double t = g.advance;
    // Each glyph is turned to the curve's direction at the middle of its advance, then drawn from
    // half an advance before that point, so it sits evenly on a bend. With start 10, pen 20 and
    // advance 8 the point is taken at 34.
    const PolylinePoint at =
        pointAlongPolyline(points, length, text.curve.closed, start + g.pen + t / 2);
    const Vec2 normal{-at.dir.y, at.dir.x};
    const Vec2 q = at.point + normal * text.curveOffset;
    append(paths, glyphPaths(font, g.glyph,
                             placement(q, std::atan2(at.dir.y, at.dir.x), {-t / 2, 0}, scale)));
  }
  return paths;
}

// Tries the stored fontPath first, then family and style, then the default font. A stored path
// counts if it is the default font's or matches a scanned entry exactly, face suffix included, and
// its file still exists.
std::string resolveTextFont(FontLibrary& library, const TextSettings& text) {
  std::lock_guard guard(library.lock);
  // A project names its font file, but only a file the library's scan found is opened: a path
  // of the project's choosing could be a FIFO or a device that blocks the UI thread.
  if (!text.fontPath.empty()) {
    ensureFontList(library);
    if (text.fontPath == defaultFontPath(library)) return text.fontPath;
    for (const FontEntry& entry : library.entries) {
      if (entry.pathSpec == text.fontPath && fontFileExists(text.fontPath)) return text.fontPath;
    }
  }
  std::string spec = findFontPath(library, text.fontFamily, text.bold, text.italic);
  if (spec.empty()) spec = defaultFontPath(library);
  return spec;
}

void updateTextOutlines(FontLibrary& library, DocObject& object) {
  if (object.kind != okText) return;
  checkSettings(object.text);
  std::lock_guard guard(library.lock);
  const std::string spec = resolveTextFont(library, object.text);
  if (spec.empty()) return;
  object.text.fontPath = spec;
  FontPtr font = loadFont(library, spec);
  object.outlines = layoutText(object.text, font.get());
  // Merges overlapping letters under the non-zero rule; a single outline has nothing to merge
  // with. The merge works on polygons, so welded outlines consist of straight segments within the
  // tolerance and no longer hold curves.
  if (object.text.weld && object.outlines.size() >= 2) {
    const PolygonSet merged = pathsToPolygonsNonZero(object.outlines, kTextCurveTolerance);
    std::vector<Path> welded;
    for (const Polyline& ring : merged) {
      // A ring of fewer than three points encloses no area.
      if (ring.size() > 2) welded.push_back(pathFromPoints(ring, true));
    }
    object.outlines = std::move(welded);
  }
}

// Throws as updateTextOutlines does for a size or anchor that is not finite. When no font is found
// the object is still returned, with no outlines.
DocObjectPtr newTextObject(FontLibrary& library, const std::string& text, double size, Vec2 anchor,
                           const std::string& family, bool bold, bool italic, TextAlign align) {
  auto object = std::make_shared<DocObject>();
  object->kind = okText;
  object->name = "Text";
  TextSettings& t = object->text;
  t.text = text;
  t.size = size;
  t.anchor = anchor;
  t.fontFamily = family;
  t.bold = bold;
  t.italic = italic;
  t.align = align;
  t.charSpacing = 100;
  t.lineSpacing = 100;
  updateTextOutlines(library, *object);
  return object;
}

std::vector<DocObjectPtr> textOutlineObjects(const DocObject& object) {
  std::vector<DocObjectPtr> out;
  // Each contour becomes an object of its own, so a letter with a hole, such as O, gives two.
  for (const Path& path : object.outlines) {
    auto o = std::make_shared<DocObject>();
    o->kind = okPath;
    o->name = "Text outline";
    o->path = path;
    o->layer = object.layer;
    out.push_back(std::move(o));
  }
  return out;
}

// A family the library knows is never missing. Otherwise an existing font file is enough, and
// failing that the family name is reported, or the file's stem if no family is set. Settings with
// neither ask for no particular font, so nothing is missing.
std::string missingFontName(FontLibrary& library, const TextSettings& text) {
  std::lock_guard guard(library.lock);
  if (!text.fontFamily.empty()) {
    ensureFontList(library);
    if (hasFontFamily(library, text.fontFamily)) return "";
    if (text.fontPath.empty()) return text.fontFamily;
  } else if (text.fontPath.empty()) {
    return "";
  }
  if (fontFileExists(text.fontPath)) return "";
  if (!text.fontFamily.empty()) return text.fontFamily;
  std::string path = text.fontPath;
  // Only Windows treats a backslash as a separator; elsewhere the stem of C:\Fonts\Sans.ttf would
  // be the whole string up to the dot instead of Sans.
  std::replace(path.begin(), path.end(), '\\', '/');
  return std::filesystem::path(path).stem().string();
}

namespace {

// Walks groups recursively with one shared list, so a font used in several groups is named once.
// Each text takes the library lock separately, through missingFontName.
void collectMissing(FontLibrary& library, const std::vector<DocObjectPtr>& objects,
                    std::vector<std::string>& names) {
  for (const DocObjectPtr& o : objects) {
    if (!o) continue;
    if (o->kind == okText) {
      std::string name = missingFontName(library, o->text);
      if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(std::move(name));
    } else if (o->kind == okGroup) {
      collectMissing(library, o->children, names);
    }
  }
}

}  // namespace

std::vector<std::string> missingFonts(FontLibrary& library,
                                      const std::vector<DocObjectPtr>& objects) {
  std::vector<std::string> names;
  collectMissing(library, objects, names);
  return names;
}

}  // namespace torlen
