// The SVG writer: one path element per contour in millimetre user units, y mirrored back to
// SVG's downward axis.

#include <cmath>
#include <numbers>
#include <string>

#include "base/file_io.h"
#include "base/fixed_decimal.h"
#include "geometry/path/path.h"
#include "vectorio/svg/svg.h"
#include "vectorio/svg/svg_steps.h"

namespace torlen {

namespace {

void appendSvgNumber(std::string& out, double v) {
  if (std::abs(v) < 5e-5) {
    out += '0';
    return;
  }
  appendFixedDecimal(out, v, 4, true);
}

void appendSvgPoint(std::string& out, Vec2 p, double height) {
  appendSvgNumber(out, p.x);
  out += ' ';
  appendSvgNumber(out, height - p.y);
}

void appendSvgPathData(std::string& out, const Path& path, double height) {
  if (path.verts.size() < 2) return;
  out += "M ";
  appendSvgPoint(out, path.verts[0].p, height);
  const int segments = segmentCount(path);
  for (int i = 0; i < segments; ++i) {
    const Vertex& v = path.verts[static_cast<std::size_t>(i)];
    const Vec2 e = nextVertexPoint(path, i);
    const bool closing = path.closed && i == segments - 1;
    if (v.kind == skArc && std::abs(v.bulge) >= 1e-12) {
      const ArcInfo arc = arcFromBulge(v.p, e, v.bulge);
      out += " A ";
      appendSvgNumber(out, arc.radius);
      out += ' ';
      appendSvgNumber(out, arc.radius);
      out += std::abs(arc.sweep) > std::numbers::pi ? " 0 1 " : " 0 0 ";
      // Mirroring y turns an anticlockwise arc into SVG's negative-angle direction.
      out += v.bulge < 0 ? "1 " : "0 ";
      appendSvgPoint(out, e, height);
    } else if (v.kind == skBezier) {
      out += " C ";
      appendSvgPoint(out, v.c1, height);
      out += ' ';
      appendSvgPoint(out, v.c2, height);
      out += ' ';
      appendSvgPoint(out, e, height);
    } else if (v.kind == skArc || !closing) {
      // The closing line of a closed path is left to the Z; a straight arc is written.
      out += " L ";
      appendSvgPoint(out, e, height);
    }
  }
  if (path.closed) out += " Z";
}

}  // namespace

std::string formatSvgNumber(double value) {
  std::string out;
  appendSvgNumber(out, value);
  return out;
}

std::string formatSvgPoint(Vec2 point, double height) {
  std::string out;
  appendSvgPoint(out, point, height);
  return out;
}

std::string svgPathData(const Path& path, double height) {
  std::string out;
  out.reserve(path.verts.size() * 24 + 8);
  appendSvgPathData(out, path, height);
  return out;
}

std::string exportSvg(std::span<const Path> paths, double width, double height) {
  std::size_t vertices = 0;
  for (const Path& p : paths) vertices += p.verts.size();
  std::string out;
  out.reserve(256 + paths.size() * 80 + vertices * 40);
  std::string w, h;
  appendSvgNumber(w, width);
  appendSvgNumber(h, height);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "mm\" height=\"" + h +
         "mm\" viewBox=\"0 0 " + w + " " + h + "\">\n";
  for (const Path& path : paths) {
    // A path of one vertex, or one with a number that has no text, is left out.
    if (path.verts.size() < 2 || !isFinitePath(path)) continue;
    out += "  <path d=\"";
    appendSvgPathData(out, path, height);
    out += "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"0.1\"/>\n";
  }
  out += "</svg>\n";
  return out;
}

void exportSvgFile(const std::filesystem::path& file, std::span<const Path> paths, double width,
                   double height) {
  writeFileAtomic(file, exportSvg(paths, width, height));
}

}  // namespace torlen
