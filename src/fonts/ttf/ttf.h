#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/scratch_vector.h"
#include "fonts/cff/cff.h"
#include "fonts/ttf/int_map.h"

namespace torlen {

// A read outside a font's data. Deliberately not a ValueError: code that loads
// fonts the user chose catches both kinds.
struct FontRangeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A table of a face: offset into the font's data and length in bytes.
struct TableRange {
  std::int64_t offset = 0;
  std::int64_t length = 0;
};

// A table tag as one number, its four bytes big-endian.
constexpr std::uint32_t tableTag(std::string_view tag) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | (i < tag.size() ? tag[i] & 0xFF : ' ');
  return value;
}

// One point of a glyph contour, font units, y up. A point that is neither
// on-curve nor cubic is a quadratic control point.
struct GlyphPoint {
  double x = 0;
  double y = 0;
  bool onCurve = false;
  bool cubic = false;
};
using GlyphContour = std::vector<GlyphPoint>;

// A glyph's closed contours in file order with its metrics. glyf contours are
// as stored (implied on-curve points are not inserted); CFF contours are
// on-curve points and pairs of cubic control points. Bounds include control
// points and are all 0 without contours.
struct GlyphOutline {
  std::vector<GlyphContour> contours;
  double advance = 0;
  double lsb = 0;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// The outlines a font has made, by glyph id. Their points sit in blocks that
// grow from 128 KiB to 1 MiB, so that a font with thousands of glyphs cached
// allocates and frees a few blocks, not one per contour; freed blocks go back
// to the thread's scratch cache for the next font.
class OutlineCache {
 public:
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  // Room for this many glyphs.
  void reserve(std::size_t glyphs);
  // A copy of the cached outline of the glyph; false when it has none.
  bool get(std::int64_t glyphId, GlyphOutline& outline) const;
  void put(std::int64_t glyphId, const GlyphOutline& outline);

 private:
  // A glyph's points lie in one block, its contours one after another.
  struct Entry {
    std::size_t block = 0, firstPoint = 0, firstContour = 0, contourCount = 0;
    double advance = 0, lsb = 0, xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  };
  IntMap<std::uint32_t> index_;  // glyph id to its entry
  std::vector<Entry> entries_;
  std::vector<ScratchVector<GlyphPoint>> blocks_;  // each filled up to its reserved size
  std::vector<std::uint32_t> contourSizes_;
};

// One parsed face. Read-only after loading except for its two caches, which
// lookups fill: one thread uses a Font at a time.
struct Font {
  std::shared_ptr<const Bytes> data;  // the sfnt bytes of the whole file (after WOFF conversion)
  IntMap<TableRange> tables;          // of the chosen face, by tableTag
  double unitsPerEm = 1000;
  double ascender = 0;
  double descender = 0;
  double lineGap = 0;
  std::int64_t numGlyphs = 0;
  std::int64_t indexToLocFormat = 0;
  std::int64_t numberOfHMetrics = 1;
  IntMap<std::int64_t> cmap;  // code point to glyph id
  IntMap<double> kernPairs;   // (left << 32) | right to font units
  OutlineCache outlineCache;
  std::string family;
  std::string subfamily;
  std::string fullName;
  bool bold = false;
  bool italic = false;
  bool hasGlyf = false;
  CffReaderPtr cff;                             // set only when hasGlyf is false
  std::vector<std::int64_t> gposPairSubtables;  // offsets into data, lookup after lookup
  std::vector<std::int64_t> gposLookupEnds;     // per lookup: end of its subtables in the list
  IntMap<double> gposKernCache;
};
using FontPtr = std::shared_ptr<Font>;

// Loads face `faceIndex` of TrueType, OpenType, collection or WOFF 1.0 bytes.
// Raises ValueError: "not a font file (too short)", "WOFF2 fonts are not
// supported", "the collection has no face N", "not a font collection",
// "damaged font file", "not a TrueType font (missing head/hhea/hmtx)", "the
// font has no outlines Torlen can draw (bitmap or colour glyphs only)",
// "damaged font file (horizontal metrics)", the WOFF messages of woffToSfnt
// and CffError; FontRangeError for a read outside the data.
FontPtr parseTrueType(Bytes bytes, std::int64_t faceIndex);
FontPtr parseTrueType(std::span<const std::uint8_t> bytes, std::int64_t faceIndex);
// Shares bytes that do not change instead of copying them.
FontPtr parseTrueType(std::shared_ptr<const Bytes> bytes, std::int64_t faceIndex);

// A face spec is a path, optionally "#" and a decimal face index. The file is
// read whole (IOError passes through), then parsed.
FontPtr loadFontFile(const std::string& faceSpec);
// The path and face index of a face spec: split at the last "#" only when it is
// neither first nor last, only digits follow that fit 64 bits, and no regular
// file has the whole spec as its name.
std::pair<std::string, std::int64_t> splitFaceSpec(const std::string& faceSpec);
// 1 unless the bytes begin with "ttcf"; then numFonts, at most 4096.
std::int64_t faceCount(std::span<const std::uint8_t> bytes);

// WOFF 1.0 back to sfnt bytes. Raises ValueError "not a WOFF font", "damaged
// WOFF font" (table count 0 or above 512, directory cut short, tables adding
// up to more than 256 MiB) and "damaged WOFF table" (a table above 64 MiB,
// beyond the data or inflating to another length), or inflate's errors.
Bytes woffToSfnt(std::span<const std::uint8_t> bytes);

// Where a face summary reads a font file from: the whole file as bytes, or an
// open file read piece by piece (bytes then empty).
struct FontSource {
  Bytes bytes;
  std::filesystem::path file;  // used when set
};
// Up to length bytes from offset: empty for a negative offset or a length of
// 0 or less, cut at the end of the source. Raises IOError when a file cannot be
// read.
Bytes readFontBytes(const FontSource& source, std::int64_t offset, std::int64_t length);

// Family, subfamily and full name from the bytes of a `name` table alone.
struct FontNames {
  std::string family;
  std::string subfamily;
  std::string fullName;
};
FontNames readFontNames(std::span<const std::uint8_t> nameTable);

// Lookups; glyph ids and code points are plain integers, values font units.
std::int64_t glyphIndex(const Font& font, std::int64_t codePoint);  // 0 when unmapped
bool hasCodePoint(const Font& font, std::int64_t codePoint);
std::vector<std::int64_t> codePointsOf(const Font& font, std::int64_t glyphId);
struct HMetrics {
  double advance = 0;
  double lsb = 0;
};
HMetrics glyphHMetrics(const Font& font, std::int64_t glyphId);
double glyphAdvance(const Font& font, std::int64_t glyphId);
// Kerning to add between two glyphs, from `kern` or, for CFF fonts without
// `kern` pairs, the GPOS "kern" lookups (cached per pair).
double lookupKerning(Font& font, std::int64_t left, std::int64_t right);
std::int64_t glyphCount(const Font& font);
std::span<const std::uint8_t> fontData(const Font& font);
Bytes copyFontData(const Font& font);
TableRange tableRange(const Font& font, std::string_view tag);  // (0, 0) when absent
bool hasTable(const Font& font, std::string_view tag);
struct FontBounds {
  std::int64_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
FontBounds fontBounds(const Font& font);  // from `head`

// The outline of a glyph, cached per font; the caller gets its own copy.
// Raises FontRangeError "damaged font file: glyph N" for a glyph whose
// record lies outside loca or glyf, is read past its end or has end points
// that do not increase, and ValueError "damaged font file (glyph N is too
// complex)" for a glyph that names more than 65,536 components or yields more
// than 1,000,000 points in all; nothing is cached then.
GlyphOutline outlineGlyph(Font& font, std::int64_t glyphId);
// (offset, length) of a glyph's glyf data when the id lies in the font and it
// has glyf outlines, else (0, 0); FontRangeError as above for a record outside
// loca or glyf.
TableRange glyphRange(const Font& font, std::int64_t glyphId);
// The glyph ids a composite glyph names, in record order, duplicates kept.
std::vector<std::int64_t> componentGlyphs(const Font& font, std::int64_t glyphId);
// A TrueType font program of the face that keeps its glyph numbering: glyph 0, the listed
// glyphs (order and repeats do not matter, ids outside the font are ignored) and their
// components keep their outlines, every other glyph is empty. head, hhea, maxp, hmtx, loca and
// glyf are written, cvt, fpgm and prep copied, everything else dropped. A face without glyf
// data gives empty glyphs. Raises ValueError "damaged font file (head)" for a head table
// shorter than 54 bytes or outside the data; FontRangeError passes through.
Bytes subsetTrueType(const Font& font, std::span<const std::int64_t> glyphIds);
// Lifetime hook of consumers that release outlines explicitly.
void destroyGlyphOutline(GlyphOutline& outline);

// A cubic Bezier's point and derivative at t (x and y only); inline for the
// rasteriser, which evaluates them for every piece of a cubic.
inline GlyphPoint cubicPoint(GlyphPoint p0, GlyphPoint p1, GlyphPoint p2, GlyphPoint p3, double t) {
  const double u = 1 - t;
  const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}
inline GlyphPoint cubicDerivative(GlyphPoint p0, GlyphPoint p1, GlyphPoint p2, GlyphPoint p3,
                                  double t) {
  const double u = 1 - t;
  const double a = 3 * u * u, b = 6 * u * t, c = 3 * t * t;
  return {a * (p1.x - p0.x) + b * (p2.x - p1.x) + c * (p3.x - p2.x),
          a * (p1.y - p0.y) + b * (p2.y - p1.y) + c * (p3.y - p2.y)};
}

}  // namespace torlen
