/*
 * Turns a glyph id into contours, metrics and bounds, and caches the result in the font. On a
 * cache miss outlineGlyph takes CFF charstrings when the font has them, else it goes to readGlyf,
 * which finds the record through loca and passes it to the simple or the composite reader. The
 * composite reader calls readGlyf again for each component, with one OutlineBudget shared by the
 * whole recursion. A read past a record raises an error, while a component id out of range or
 * nested too deep just adds no contours. glyphRange and componentGlyphs look at the same records
 * without building outlines.
 */
#include <algorithm>
#include <limits>
#include <string>

#include "base/errors.h"
#include "fonts/ttf/ttf.h"
#include "fonts/ttf/ttf_steps.h"

namespace torlen {
namespace {

// outlineGlyph starts at depth 0, so depths 0 to 8 are read; a component at depth 9 adds nothing
// and raises nothing.
constexpr int kMaxComponentDepth = 8;

// Simple glyph flags.
constexpr std::uint8_t kOnCurve = 0x01, kXShort = 0x02, kYShort = 0x04, kRepeat = 0x08,
                       kXSameOrPositive = 0x10, kYSameOrPositive = 0x20;
// Component flags.
constexpr std::uint16_t kArgsAreWords = 0x0001, kArgsAreXyValues = 0x0002, kHaveScale = 0x0008,
                        kMoreComponents = 0x0020, kHaveXyScale = 0x0040, kHaveTwoByTwo = 0x0080;

// A composite glyph that names itself n times at each of 8 levels costs n^8:
// the work of one outline is bounded far above any real glyph.
constexpr std::int64_t kMaxComponents = 65536, kMaxPoints = 1'000'000;
// The totals never go down during one outline. glyphId is the glyph that was asked for, so the
// error names it and not the component being read when a limit was passed.
struct OutlineBudget {
  std::int64_t glyphId = 0;
  std::int64_t components = 0;
  std::int64_t points = 0;
  void spend(std::int64_t newComponents, std::int64_t newPoints) {
    components += newComponents;
    points += newPoints;
    if (components > kMaxComponents || points > kMaxPoints) {
      throw ValueError("damaged font file (glyph " + std::to_string(glyphId) + " is too complex)");
    }
  }
};

std::vector<GlyphContour> readGlyf(const Font& font, std::int64_t glyphId, int depth,
                                   OutlineBudget& budget);

[[noreturn]] void failDamagedGlyph(std::int64_t glyphId) {
  fontRangeFail("damaged font file: glyph " + std::to_string(glyphId));
}

// Thrown by the reader of one glyph record when a read runs past the record;
// readGlyf turns it into the damaged glyph's error.
struct GlyphRecordOverrun {};
[[noreturn]] void failGlyphRecordOverrun(std::string_view) { throw GlyphRecordOverrun{}; }

// Bytes of one coordinate: a byte when short, none when the same as before,
// else a 16-bit delta.
int coordinateSize(std::uint8_t flag, std::uint8_t isShort, std::uint8_t same) {
  // The third bit means "positive" on a short coordinate and "unchanged" on a long one, so the
  // short bit is tested first. For x, flag 0x12 costs one byte, 0x10 none and 0x00 two.
  return flag & isShort ? 1 : flag & same ? 0 : 2;
}

// Moves p by exactly the bytes coordinateSize counts for the same flag; the two must change
// together, since nothing here checks the end of the data. For x, a byte 5 gives 5 with flag 0x12
// and -5 with flag 0x02.
std::int64_t readCoordinate(const std::uint8_t*& p, std::uint8_t flag, std::uint8_t isShort,
                            std::uint8_t sameOrPositive) {
  if (flag & isShort) {
    const std::int64_t d = *p++;
    return flag & sameOrPositive ? d : -d;
  }
  if (flag & sameOrPositive) return 0;
  const auto d = static_cast<std::int16_t>(loadU16be(p));
  p += 2;
  return d;
}

std::vector<GlyphContour> readSimpleGlyph(ByteReader& in, std::int64_t glyphId,
                                          std::int64_t numberOfContours, OutlineBudget& budget) {
  // Scratch space kept between glyphs of one thread: a simple glyph is read
  // whole before the next one starts.
  thread_local std::vector<std::int64_t> endPoints;
  thread_local std::vector<std::uint8_t> flags;
  thread_local std::vector<GlyphPoint> points;
  endPoints.resize(static_cast<std::size_t>(numberOfContours));
  for (std::size_t k = 0; k < endPoints.size(); ++k) {
    endPoints[k] = in.u16be();
    // End points that do not increase would hand the same points to many
    // contours.
    if (k > 0 && endPoints[k] <= endPoints[k - 1]) failDamagedGlyph(glyphId);
  }
  // End points are inclusive indices, so the last one plus 1 is the point count.
  const std::int64_t numPoints = endPoints.empty() ? 0 : endPoints.back() + 1;
  if (numPoints == 0) return {};
  // The inner read takes the length word; skip then passes over that many bytes.
  in.skip(in.u16be());  // instructions

  flags.resize(static_cast<std::size_t>(numPoints));
  for (std::size_t i = 0; i < flags.size();) {
    const std::uint8_t flag = in.u8();
    flags[i++] = flag;
    if (flag & kRepeat) {
      // The count is of further copies: a flag followed by 3 fills four entries. A run that goes
      // past the last point is cut.
      for (int count = in.u8(); count > 0 && i < flags.size(); --count) flags[i++] = flag;
    }
  }
  std::size_t coordinateBytes = 0;
  for (std::uint8_t flag : flags) {
    coordinateBytes += coordinateSize(flag, kXShort, kXSameOrPositive) +
                       coordinateSize(flag, kYShort, kYSameOrPositive);
  }
  // One check for all coordinates: the loops below read inside these bytes.
  const std::uint8_t* p = in.bytes(coordinateBytes).data();
  points.resize(flags.size());
  // Coordinates are deltas from the previous point, running on across contours, and all x values
  // are stored before the first y; hence the two passes.
  std::int64_t x = 0, y = 0;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    x += readCoordinate(p, flags[i], kXShort, kXSameOrPositive);
    points[i] = {static_cast<double>(x), 0, (flags[i] & kOnCurve) != 0, false};
  }
  for (std::size_t i = 0; i < flags.size(); ++i) {
    y += readCoordinate(p, flags[i], kYShort, kYSameOrPositive);
    points[i].y = static_cast<double>(y);
  }

  std::vector<GlyphContour> contours;
  contours.reserve(endPoints.size());
  std::int64_t first = 0;
  // End points 3 and 7 give points 0 to 3 and 4 to 7. Because they increase, no contour is empty.
  for (std::int64_t end : endPoints) {
    budget.spend(0, end + 1 - first);
    contours.emplace_back(points.begin() + first, points.begin() + end + 1);
    first = end + 1;
  }
  return contours;
}

// Signed fixed point with 14 fraction bits: 0x2000 is 8192 / 16384 = 0.5, and values run from -2
// to just under 2.
double readF2Dot14(ByteReader& in) { return in.i16be() / 16384.0; }

struct ComponentRecord {
  std::uint16_t flags = 0;
  std::int64_t glyphId = 0;
  double dx = 0, dy = 0;
  double xscale = 1, scale01 = 0, scale10 = 0, yscale = 1;
};
// The flags decide how long a record is, so each part must be read for the next record to start in
// the right place. At most one scale form is read; the first flag set in the order below wins.
ComponentRecord readComponentRecord(ByteReader& in) {
  ComponentRecord c;
  c.flags = in.u16be();
  c.glyphId = in.u16be();
  // Point numbers (flag 1 clear) are taken as unsigned offsets; anchor
  // points are not matched.
  const bool signedArgs = c.flags & kArgsAreXyValues;
  if (c.flags & kArgsAreWords) {
    c.dx = signedArgs ? in.i16be() : in.u16be();
    c.dy = signedArgs ? in.i16be() : in.u16be();
  } else {
    // The cast restores the sign of a byte: 0xFF is -1 when signed, else 255.
    c.dx = signedArgs ? static_cast<std::int8_t>(in.u8()) : in.u8();
    c.dy = signedArgs ? static_cast<std::int8_t>(in.u8()) : in.u8();
  }
  if (c.flags & kHaveScale) {
    c.xscale = c.yscale = readF2Dot14(in);
  } else if (c.flags & kHaveXyScale) {
    c.xscale = readF2Dot14(in);
    c.yscale = readF2Dot14(in);
  } else if (c.flags & kHaveTwoByTwo) {
    c.xscale = readF2Dot14(in);
    c.scale01 = readF2Dot14(in);
    c.scale10 = readF2Dot14(in);
    c.yscale = readF2Dot14(in);
  }
  return c;
}

std::vector<GlyphContour> readCompositeGlyph(const Font& font, ByteReader& in, int depth,
                                             OutlineBudget& budget) {
  std::vector<GlyphContour> contours;
  ComponentRecord c;
  do {
    c = readComponentRecord(in);
    // Counted before descending, so components that turn out empty use up the budget too. Points
    // are counted where readSimpleGlyph makes them, hence 0 here.
    budget.spend(1, 0);
    for (GlyphContour& contour : readGlyf(font, c.glyphId, depth + 1, budget)) {
      for (GlyphPoint& p : contour) {
        // Copies, because p.x is overwritten before p.y is computed. The offset itself is not
        // scaled: scale 0.5 with dx 100 moves x = 60 to 130.
        const double x = p.x, y = p.y;
        p.x = c.xscale * x + c.scale10 * y + c.dx;
        p.y = c.scale01 * x + c.yscale * y + c.dy;
      }
      contours.push_back(std::move(contour));
    }
  } while (c.flags & kMoreComponents);
  return contours;
}

std::vector<GlyphContour> readGlyf(const Font& font, std::int64_t glyphId, int depth,
                                   OutlineBudget& budget) {
  if (depth > kMaxComponentDepth || glyphId < 0 ||
      glyphId >= std::max<std::int64_t>(font.numGlyphs, 1)) {
    return {};
  }
  const TableRange range = glyphDataRange(font, glyphId);
  // A glyph without a shape, such as a space, has an empty range.
  if (range.length <= 0) return {};
  // Reads stay inside the glyph's own record.
  ByteReader in(
      std::span(*font.data)
          .subspan(static_cast<std::size_t>(range.offset), static_cast<std::size_t>(range.length)),
      failGlyphRecordOverrun, {});
  try {
    const std::int64_t numberOfContours = in.i16be();
    in.skip(8);  // bounding box
    if (numberOfContours >= 0) return readSimpleGlyph(in, glyphId, numberOfContours, budget);
    return readCompositeGlyph(font, in, depth, budget);
  } catch (const GlyphRecordOverrun&) {
    // A damaged component fails in its own readGlyf call. The FontRangeError raised there does not
    // match the outer catch, so the message names the component and not its parent.
    failDamagedGlyph(glyphId);
  }
}

// Off-curve points count too, so the box can be larger than the drawn curve. Without contours the
// bounds keep the values they had.
void setBounds(GlyphOutline& outline) {
  if (outline.contours.empty()) return;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double xMin = kInf, yMin = kInf, xMax = -kInf, yMax = -kInf;
  for (const GlyphContour& contour : outline.contours) {
    for (const GlyphPoint& p : contour) {
      // Comparisons with a coordinate that is not a number leave the bounds.
      if (p.x < xMin) xMin = p.x;
      if (p.x > xMax) xMax = p.x;
      if (p.y < yMin) yMin = p.y;
      if (p.y > yMax) yMax = p.y;
    }
  }
  outline.xMin = xMin;
  outline.yMin = yMin;
  outline.xMax = xMax;
  outline.yMax = yMax;
}

}  // namespace

TableRange glyphDataRange(const Font& font, std::int64_t glyphId) {
  if (!font.hasGlyf) return {};
  if (glyphId < 0 || glyphId > 0xFFFFFFFF) fontRangeFail("no such glyph");
  const TableRange loca = tableRange(font, "loca");
  const TableRange glyf = tableRange(font, "glyf");
  // Glyph n lies between entries n and n + 1: glyph 5 with 2-byte entries needs 14 bytes of loca.
  const std::int64_t entryBytes = font.indexToLocFormat != 0 ? 4 : 2;
  // Both entries of the glyph lie inside loca.
  if ((glyphId + 2) * entryBytes > loca.length) failDamagedGlyph(glyphId);
  ByteReader in = fontReaderAt(font, loca.offset + entryBytes * glyphId);
  std::int64_t start = 0, next = 0;
  if (entryBytes == 4) {
    start = in.u32be();
    next = in.u32be();
  } else {
    // Short entries store half the offset.
    start = 2 * std::int64_t{in.u16be()};
    next = 2 * std::int64_t{in.u16be()};
  }
  // Equal or falling entries give a length of zero or less, which callers must take as an empty
  // glyph.
  if (next <= start) return {glyf.offset + start, next - start};
  // A record that begins past glyf is refused; one that runs past it (a last
  // entry padded beyond the table) ends with the table, and with the data.
  const auto dataSize = static_cast<std::int64_t>(font.data->size());
  const std::int64_t end = std::min(glyf.length, dataSize - glyf.offset);
  if (start >= end) failDamagedGlyph(glyphId);
  // In a glyf table of 1000 bytes, start 900 and next 1100 give a length of 100.
  return {glyf.offset + start, std::min(next, end) - start};
}

std::vector<GlyphContour> readGlyfOutline(const Font& font, std::int64_t glyphId, int depth) {
  OutlineBudget budget{glyphId};
  return readGlyf(font, glyphId, depth, budget);
}

// A miss leaves outline untouched. A hit copies the points out, so the caller may change its
// outline without changing the cache.
bool OutlineCache::get(std::int64_t glyphId, GlyphOutline& outline) const {
  const std::uint32_t* at = index_.find(glyphId);
  if (!at) return false;
  const Entry* e = &entries_[*at];
  outline.contours.clear();
  outline.contours.reserve(e->contourCount);
  // The points of an entry lie together in one block in contour order; contourSizes_ tells where
  // to cut them.
  auto point = blocks_[e->block].begin() + static_cast<std::ptrdiff_t>(e->firstPoint);
  for (std::size_t k = e->firstContour; k < e->firstContour + e->contourCount; ++k) {
    outline.contours.emplace_back(point, point + contourSizes_[k]);
    point += contourSizes_[k];
  }
  outline.advance = e->advance;
  outline.lsb = e->lsb;
  outline.xMin = e->xMin;
  outline.yMin = e->yMin;
  outline.xMax = e->xMax;
  outline.yMax = e->yMax;
  return true;
}

void OutlineCache::reserve(std::size_t glyphs) {
  index_.reserve(glyphs);
  entries_.reserve(glyphs);
}

void OutlineCache::put(std::int64_t glyphId, const GlyphOutline& outline) {
  constexpr std::size_t kFirstBlockBytes = 128 << 10, kLastBlockBytes = 1 << 20;
  std::size_t points = 0;
  for (const GlyphContour& contour : outline.contours) points += contour.size();
  // An outline is kept whole in one block, and a block is not filled past its reserved capacity,
  // so the inserts below do not reallocate it. An outline larger than the usual block gets one
  // reserved to fit.
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < points) {
    const std::size_t bytes = std::min(kFirstBlockBytes << blocks_.size(), kLastBlockBytes);
    blocks_.emplace_back().reserve(std::max(bytes / sizeof(GlyphPoint), points));
  }
  ScratchVector<GlyphPoint>& block = blocks_.back();
  // The index and the start positions are taken before anything is appended. A glyph put twice
  // gets a new entry, and the index turns to that one.
  index_[glyphId] = static_cast<std::uint32_t>(entries_.size());
  entries_.push_back({blocks_.size() - 1, block.size(), contourSizes_.size(),
                      outline.contours.size(), outline.advance, outline.lsb, outline.xMin,
                      outline.yMin, outline.xMax, outline.yMax});
  for (const GlyphContour& contour : outline.contours) {
    block.insert(block.end(), contour.begin(), contour.end());
    contourSizes_.push_back(static_cast<std::uint32_t>(contour.size()));
  }
}

// Writes the cache inside font, so concurrent calls on one font need a lock outside. An error on
// the way leaves the glyph uncached.
GlyphOutline outlineGlyph(Font& font, std::int64_t glyphId) {
  GlyphOutline outline;
  if (font.outlineCache.get(glyphId, outline)) return outline;
  if (font.cff) {
    for (const CffContour& contour : charstringOutline(*font.cff, glyphId)) {
      GlyphContour& points = outline.contours.emplace_back();
      points.reserve(contour.size());
      // The on-curve member is the opposite of control; the last member, false for glyf points,
      // marks a CFF control point.
      for (const CffPoint& p : contour) points.push_back({p.x, p.y, !p.control, p.control});
    }
  } else {
    outline.contours = readGlyfOutline(font, glyphId, 0);
  }
  const HMetrics metrics = glyphHMetrics(font, glyphId);
  outline.advance = metrics.advance;
  outline.lsb = metrics.lsb;
  setBounds(outline);
  // Callers tend to ask for many glyphs of a font: room for all at once.
  if (font.outlineCache.empty()) {
    font.outlineCache.reserve(
        static_cast<std::size_t>(std::clamp<std::int64_t>(font.numGlyphs, 1, 65536)));
  }
  font.outlineCache.put(glyphId, outline);
  return outline;
}

// Gives TableRange{} for an id the font does not have, where glyphDataRange may raise an error.
TableRange glyphRange(const Font& font, std::int64_t glyphId) {
  if (glyphId < 0 || glyphId >= font.numGlyphs || !font.hasGlyf) return {};
  return glyphDataRange(font, glyphId);
}

// Lists the direct components in record order, repeats included, without descending into them. A
// list cut off by the end of the record gives the ids read so far.
std::vector<std::int64_t> componentGlyphs(const Font& font, std::int64_t glyphId) {
  const TableRange range = glyphRange(font, glyphId);
  if (range.length < 10 || readI16(font, range.offset) >= 0) return {};
  std::vector<std::int64_t> ids;
  const std::int64_t end = range.offset + range.length;
  std::int64_t at = range.offset + 10;
  std::int64_t flags = 0;
  do {
    if (at + 4 > end) break;
    // The flags tested below all lie in the low byte.
    flags = readU16(font, at) & 0xFF;
    ids.push_back(readU16(font, at + 2));
    at += 4 + (flags & kArgsAreWords ? 4 : 2);
    // The step must match what readComponentRecord reads: flags 0x29 give 4 + 4 + 2 = 10 bytes.
    at += flags & kHaveScale ? 2 : flags & kHaveXyScale ? 4 : flags & kHaveTwoByTwo ? 8 : 0;
  } while (flags & kMoreComponents);
  return ids;
}

void destroyGlyphOutline(GlyphOutline& outline) {
  // Swapping with an empty vector frees the memory, which clear() would keep.
  std::vector<GlyphContour>().swap(outline.contours);
}

}  // namespace torlen
