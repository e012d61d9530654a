// The DXF writer: an ASCII drawing of version AC1015 on one layer, circles as CIRCLE, single
// lines as LINE and everything else as LWPOLYLINE with bulges.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <numbers>
#include <string>

#include "base/file_io.h"
#include "base/fixed_decimal.h"
#include "geometry/path/path.h"
#include "vectorio/dxf/dxf_steps.h"

namespace torlen {

namespace {

// Beziers become chords within this distance, in millimetres.
constexpr double kDxfBezierTolerance = 0.01;

// A group code right-aligned in three characters.
void appendDxfCode(std::string& out, int code) {
  // Codes 0 to 999 take this short cut without std::to_chars: the array starts as two spaces, the
  // last digit and the line end, and the tens and hundreds overwrite the spaces only when the code
  // has them. Code 8 gives "  8", 70 gives " 70" and 100 gives "100".
  if (code >= 0 && code < 1000) {
    char text[4] = {' ', ' ', static_cast<char>('0' + code % 10), '\n'};
    if (code >= 10) text[1] = static_cast<char>('0' + code / 10 % 10);
    if (code >= 100) text[0] = static_cast<char>('0' + code / 100);
    out.append(text, 4);
    return;
  }
  // Negative codes and those from 1000 up: 16 characters hold any 32-bit int. A text of fewer than
  // three characters is padded, so -5 becomes " -5", while 1001 is written as it is.
  char text[16];
  const char* end = std::to_chars(text, text + sizeof text, code).ptr;
  const auto digits = static_cast<std::size_t>(end - text);
  if (digits < 3) out.append(3 - digits, ' ');
  out.append(text, digits);
  out += '\n';
}

void writeDxfReal(std::string& out, int code, double value) {
  appendDxfCode(out, code);
  appendFixedDecimal(out, value, 6, false);
  out += '\n';
}

void writeDxfInt(std::string& out, int code, std::int64_t value) {
  appendDxfCode(out, code);
  out += std::to_string(value);
  out += '\n';
}

// Handles are hexadecimal text: the first entity's 49 is written as "31". std::to_chars gives
// lower-case letters, which the loop raises, so 171 becomes "AB". 24 characters are enough for the
// 16 digits of the largest handle.
void writeDxfHandle(std::string& out, int code, std::uint64_t handle) {
  char text[24];
  char* end = std::to_chars(text, text + sizeof text, handle, 16).ptr;
  for (char* c = text; c != end; ++c)
    if (*c >= 'a') *c = static_cast<char>(*c - 'a' + 'A');
  writeDxfGroup(out, code, std::string_view(text, static_cast<std::size_t>(end - text)));
}

// Chords of LWPOLYLINE text a path is likely to take, for the text's reserve: a Bezier flattened
// within t takes about sqrt(3/4 M / t) chords, M the larger second difference of its points,
// which halving may double. Only a hint: at most 257 a Bezier, so that a few huge curves do not
// reserve much more than the text will take.
std::size_t polylinePointsHint(const Path& path, double tolerance) {
  // lwPolylineVertices writes one vertex for each line or arc segment and one more for an open
  // path's end, so the vertex count plus one covers a path without Beziers.
  std::size_t n = path.verts.size() + 1;
  const int segments = segmentCount(path);
  for (int i = 0; i < segments; ++i) {
    const Vertex& v = path.verts[static_cast<std::size_t>(i)];
    if (v.kind != skBezier) continue;
    const Vec2 e = nextVertexPoint(path, i);
    // Evenly spaced points on a straight line give zero for both differences, and the curve then
    // adds a single point to the hint.
    const double m = std::max(length(v.p - 2 * v.c1 + v.c2), length(v.c1 - 2 * v.c2 + e));
    const double squared = 0.75 * m / tolerance;
    // With m = 1 and a tolerance of 0.01, squared is 75 and 2 * sqrt(75) is about 17.3, so the
    // curve adds 18. The comparison is false for NaN and for huge values too, so these take 257
    // and the cast gets only numbers it can represent.
    n += squared < 128 * 128 ? static_cast<std::size_t>(2 * std::sqrt(squared)) + 1 : 257;
  }
  return n;
}

// The groups that every entity starts with. The caller writes the entity's own data right after
// this, because groups belong to the subclass marker that precedes them.
void writeEntityHead(std::string& out, std::string_view kind, std::uint64_t handle,
                     std::string_view layer, std::string_view subclass) {
  writeDxfGroup(out, 0, kind);
  writeDxfHandle(out, 5, handle);
  writeDxfGroup(out, 100, "AcDbEntity");
  writeDxfGroup(out, 8, layer);
  writeDxfGroup(out, 100, subclass);
}

// Writes everything that precedes the entities and leaves the ENTITIES section open: exportDxf
// adds the entities, then ENDSEC and EOF. The one layer record carries the name the entities refer
// to in group 8, so both must get the same layer text.
void writeFixedPart(std::string& out, Rect extents, std::size_t pathCount, std::string_view layer) {
  writeDxfGroup(out, 0, "SECTION");
  writeDxfGroup(out, 2, "HEADER");
  writeDxfGroup(out, 9, "$ACADVER");
  writeDxfGroup(out, 1, "AC1015");
  writeDxfGroup(out, 9, "$INSUNITS");
  // 4 stands for millimetres; dxfUnitFactor maps it to 1, so a drawing written here is read back
  // at its own size.
  writeDxfInt(out, 70, 4);
  writeDxfGroup(out, 9, "$EXTMIN");
  writeDxfReal(out, 10, extents.minX);
  writeDxfReal(out, 20, extents.minY);
  writeDxfReal(out, 30, 0);
  writeDxfGroup(out, 9, "$EXTMAX");
  writeDxfReal(out, 10, extents.maxX);
  writeDxfReal(out, 20, extents.maxY);
  writeDxfReal(out, 30, 0);
  writeDxfGroup(out, 9, "$HANDSEED");
  // The seed must lie above every handle in use. Entities count up from 49 and there is at most
  // one for each path, so the last is at most 48 + pathCount. Three paths use 49 to 51 and the
  // seed is 67, written as "43". Skipped paths count as well, which only leaves a gap.
  writeDxfHandle(out, 5, 64 + static_cast<std::uint64_t>(pathCount));
  writeDxfGroup(out, 0, "ENDSEC");
  writeDxfGroup(out, 0, "SECTION");
  writeDxfGroup(out, 2, "TABLES");
  writeDxfGroup(out, 0, "TABLE");
  writeDxfGroup(out, 2, "LTYPE");
  // The handles in the tables are fixed hexadecimal texts ("5", "14", "2", "10", so 5, 20, 2 and
  // 16). They must differ from one another and stay below 49, where the entities begin.
  writeDxfGroup(out, 5, "5");
  writeDxfGroup(out, 100, "AcDbSymbolTable");
  writeDxfInt(out, 70, 1);
  writeDxfGroup(out, 0, "LTYPE");
  writeDxfGroup(out, 5, "14");
  writeDxfGroup(out, 100, "AcDbSymbolTableRecord");
  writeDxfGroup(out, 100, "AcDbLinetypeTableRecord");
  // The layer record below names this line type in its group 6, so the two texts have to match.
  writeDxfGroup(out, 2, "CONTINUOUS");
  writeDxfInt(out, 70, 0);
  writeDxfGroup(out, 3, "Solid line");
  writeDxfInt(out, 72, 65);
  writeDxfInt(out, 73, 0);
  writeDxfReal(out, 40, 0);
  writeDxfGroup(out, 0, "ENDTAB");
  writeDxfGroup(out, 0, "TABLE");
  writeDxfGroup(out, 2, "LAYER");
  writeDxfGroup(out, 5, "2");
  writeDxfGroup(out, 100, "AcDbSymbolTable");
  writeDxfInt(out, 70, 1);
  writeDxfGroup(out, 0, "LAYER");
  writeDxfGroup(out, 5, "10");
  writeDxfGroup(out, 100, "AcDbSymbolTableRecord");
  writeDxfGroup(out, 100, "AcDbLayerTableRecord");
  writeDxfGroup(out, 2, layer);
  writeDxfInt(out, 70, 0);
  writeDxfInt(out, 62, 7);
  writeDxfGroup(out, 6, "CONTINUOUS");
  writeDxfGroup(out, 0, "ENDTAB");
  writeDxfGroup(out, 0, "ENDSEC");
  writeDxfGroup(out, 0, "SECTION");
  writeDxfGroup(out, 2, "BLOCKS");
  writeDxfGroup(out, 0, "ENDSEC");
  writeDxfGroup(out, 0, "SECTION");
  writeDxfGroup(out, 2, "ENTITIES");
}

}  // namespace

// Writes one group: the code on its own line, then the value on the next. A layer name holding CR
// LF gets two spaces, one for each character.
void writeDxfGroup(std::string& out, int code, std::string_view value) {
  appendDxfCode(out, code);
  // A line end inside a text would start a group of its own.
  for (char c : value) out += c == '\r' || c == '\n' ? ' ' : c;
  out += '\n';
}

// Recognises a closed path whose arcs share one centre and radius and together make exactly one
// turn; any other path gives none and is written as a polyline.
std::optional<DxfCircle> fullCircleOf(const Path& path) {
  const std::size_t n = path.verts.size();
  if (!path.closed || n < 2) return std::nullopt;
  for (const Vertex& v : path.verts) {
    // A bulge near zero is a straight segment without a usable centre. The negated comparison
    // turns away NaN too.
    if (v.kind != skArc || !(std::abs(v.bulge) >= 1e-12)) return std::nullopt;
  }
  const ArcInfo first =
      arcFromBulge(path.verts[0].p, nextVertexPoint(path, 0), path.verts[0].bulge);
  // The tolerance grows with the circle but never falls below 1e-6: a radius of 50 allows 5e-5. A
  // NaN radius gets the small one and then fails the comparisons below.
  const double tolerance =
      first.radius <= 1 || std::isnan(first.radius) ? 1e-6 : first.radius * 1e-6;
  double sweep = first.sweep;
  for (std::size_t i = 1; i < n; ++i) {
    const Vertex& v = path.verts[i];
    const ArcInfo arc = arcFromBulge(v.p, nextVertexPoint(path, static_cast<int>(i)), v.bulge);
    if (!(std::abs(arc.center.x - first.center.x) <= tolerance &&
          std::abs(arc.center.y - first.center.y) <= tolerance &&
          std::abs(arc.radius - first.radius) <= tolerance)) {
      return std::nullopt;
    }
    sweep += arc.sweep;
  }
  // The sign of the sum does not matter, so both directions pass. Two half circles add up to 2 pi,
  // while a path that runs round twice gives 4 pi and stays a polyline.
  if (!(std::abs(std::abs(sweep) - 2 * std::numbers::pi) <= 1e-6)) return std::nullopt;
  return DxfCircle{first.center, first.radius};
}

// Turns each segment into vertices that carry the bulge of the segment leaving them, which is how
// LWPOLYLINE stores arcs. Only Beziers are approximated.
std::vector<DxfPolylineVertex> lwPolylineVertices(const Path& path, double tolerance) {
  std::vector<DxfPolylineVertex> out;
  out.reserve(path.verts.size() + 1);
  Polyline flat;
  const int segments = segmentCount(path);
  for (int i = 0; i < segments; ++i) {
    const Vertex& v = path.verts[static_cast<std::size_t>(i)];
    if (v.kind == skArc) {
      out.push_back({v.p, v.bulge});
    } else if (v.kind == skBezier) {
      // One buffer serves all the path's Beziers and must be emptied before each, or the chords of
      // the curve before would be written again.
      flat.clear();
      flattenBezier(v.p, v.c1, v.c2, nextVertexPoint(path, i), tolerance, flat, true);
      // The last chord point is left out because it is the start of the next segment, which adds
      // it itself. Writing k + 1 < size keeps an empty list from wrapping below zero.
      for (std::size_t k = 0; k + 1 < flat.size(); ++k) out.push_back({flat[k], 0});
    } else {
      out.push_back({v.p, 0});
    }
  }
  // An open path's end starts no segment, so it is added here. A closed path needs none: the
  // closed flag joins the last vertex to the first.
  if (!path.closed && !path.verts.empty()) out.push_back({path.verts.back().p, 0});
  return out;
}

// Works in two passes, because the header with the extents stands before the entities. The first
// gathers bounds and a size hint, the second writes; both must skip paths by the same test, or the
// extents would not match what is drawn.
std::string exportDxf(std::span<const Path> paths, std::string_view layer) {
  Rect extents = emptyRect();
  std::size_t points = 0;
  for (const Path& p : paths) {
    if (p.verts.size() < 2 || !isFinitePath(p)) continue;
    points += polylinePointsHint(p, kDxfBezierTolerance);
    const Rect b = pathBounds(p);
    if (b.minX <= b.maxX && b.minY <= b.maxY) extents = unionRects(extents, b);
  }
  // When no path gave usable bounds the extents are still inverted, and zeros are written instead.
  if (!(extents.minX <= extents.maxX && extents.minY <= extents.maxY)) extents = Rect{0, 0, 0, 0};
  std::string out;
  // Growing a text of a hundred megabytes by doubling copies it and touches its pages again;
  // reserved pages the text does not reach are never touched.
  const std::size_t bytes = 2048 + paths.size() * (160 + layer.size()) + points * 48;
  try {
    // Ten paths on a layer with a one-letter name and 200 hinted points ask for 2048 + 10 * 161 +
    // 200 * 48 = 13258 bytes. The request is capped at 2^34 bytes, 16 GiB.
    out.reserve(std::min<std::size_t>(bytes, std::size_t{1} << 34));
  } catch (const std::bad_alloc&) {
    // Short of address space the text grows as it is written.
  }
  writeFixedPart(out, extents, paths.size(), layer);
  // Raised before each use, so the first entity gets 49. It must start above the table handles and
  // stay below the $HANDSEED already written.
  std::uint64_t handle = 48;
  for (const Path& path : paths) {
    // A path of one vertex, or one with a number that has no text, writes nothing.
    if (path.verts.size() < 2 || !isFinitePath(path)) continue;
    // Tested first, since a full circle is also a closed path that the polyline branch would
    // accept.
    if (std::optional<DxfCircle> circle = fullCircleOf(path)) {
      writeEntityHead(out, "CIRCLE", ++handle, layer, "AcDbCircle");
      writeDxfReal(out, 10, circle->centre.x);
      writeDxfReal(out, 20, circle->centre.y);
      writeDxfReal(out, 30, 0);
      writeDxfReal(out, 40, circle->radius);
    } else if (!path.closed && path.verts.size() == 2 && path.verts[0].kind == skLine) {
      // A segment's kind is stored in its first vertex, so the kind of the second does not matter
      // here.
      writeEntityHead(out, "LINE", ++handle, layer, "AcDbLine");
      writeDxfReal(out, 10, path.verts[0].p.x);
      writeDxfReal(out, 20, path.verts[0].p.y);
      writeDxfReal(out, 30, 0);
      writeDxfReal(out, 11, path.verts[1].p.x);
      writeDxfReal(out, 21, path.verts[1].p.y);
      writeDxfReal(out, 31, 0);
    } else {
      const std::vector<DxfPolylineVertex> list = lwPolylineVertices(path, kDxfBezierTolerance);
      // Leaving before writeEntityHead means that neither a handle nor half an entity is written.
      if (list.size() < 2) continue;
      writeEntityHead(out, "LWPOLYLINE", ++handle, layer, "AcDbPolyline");
      // Group 90 must equal the number of vertices that follow, which is why the whole list is
      // built first.
      writeDxfInt(out, 90, static_cast<std::int64_t>(list.size()));
      writeDxfInt(out, 70, path.closed ? 1 : 0);
      writeDxfReal(out, 43, 0);
      for (const DxfPolylineVertex& v : list) {
        writeDxfReal(out, 10, v.p.x);
        writeDxfReal(out, 20, v.p.y);
        // Group 42 belongs to the vertex whose 10 and 20 came last, so it has to follow them.
        // Without it the bulge is 0, a straight segment.
        if (std::abs(v.bulge) > 1e-12) writeDxfReal(out, 42, v.bulge);
      }
    }
  }
  writeDxfGroup(out, 0, "ENDSEC");
  writeDxfGroup(out, 0, "EOF");
  return out;
}

void exportDxfFile(const std::filesystem::path& file, std::span<const Path> paths,
                   std::string_view layer) {
  // The whole text is built before the file is touched, so an exception while building leaves an
  // existing file as it was.
  writeFileAtomic(file, exportDxf(paths, layer));
}

}  // namespace torlen
