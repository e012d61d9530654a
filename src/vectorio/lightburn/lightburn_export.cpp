// The LightBurn project writer: thumbnail, cut-order options, one CutSetting per layer and one
// Path shape per vector, built as text line by line.

#include <cmath>
#include <numbers>
#include <string>

#include "base/base64.h"
#include "base/file_io.h"
#include "base/fixed_decimal.h"
#include "base/utf8.h"
#include "geometry/path/path.h"
#include "imaging/png/png.h"
#include "vectorio/imported_shape.h"
#include "vectorio/lightburn/lightburn.h"
#include "vectorio/lightburn/lightburn_steps.h"

namespace torlen {

namespace {

// 5e-7 is half a unit of the sixth decimal, so anything smaller would round to zero; writing a
// bare 0 keeps a tiny negative such as -3e-7 from coming out as a signed zero.
void appendLbrnNumber(std::string& out, double x) {
  if (std::abs(x) < 5e-7) {
    out += '0';
    return;
  }
  appendFixedDecimal(out, x, 6, true);
}

// The text as XML 1.0 attribute content: &, ", < and > escaped in one pass, the control
// characters XML forbids (below 0x20 but tab, LF and CR) dropped, and bytes that are not UTF-8,
// like U+FFFE and U+FFFF, written as U+FFFD.
void appendLbrnText(std::string& out, std::string_view text) {
  // nextCodePoint moves pos past one character, so start to pos spans its source bytes, and those
  // bytes are copied unchanged when nothing has to be replaced. The continue statements inside the
  // switch go on with the next character; only the default case reaches the checks below.
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    char32_t c = nextCodePoint(text, pos);
    switch (c) {
      case '&':
        out += "&amp;";
        continue;
      case '"':
        out += "&quot;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      default:
        break;
    }
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    if (c == 0xFFFE || c == 0xFFFF) c = 0xFFFD;
    // Malformed input and the two noncharacters meet here as U+FFFD and are encoded afresh,
    // because their source bytes must not be copied.
    if (c == 0xFFFD) {
      appendUtf8(out, c);
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
}

// The value goes in as it stands, so a text from outside must pass through textLine, which escapes
// it first.
void valueLine(std::string& out, int indent, std::string_view name, std::string_view value) {
  out.append(static_cast<std::size_t>(indent), ' ');
  out += '<';
  out += name;
  out += " Value=\"";
  out += value;
  out += "\"/>\n";
}

void numberLine(std::string& out, int indent, std::string_view name, double value) {
  std::string text;
  appendLbrnNumber(text, value);
  valueLine(out, indent, name, text);
}

void integerLine(std::string& out, int indent, std::string_view name, std::int64_t value) {
  valueLine(out, indent, name, std::to_string(value));
}

void flagLine(std::string& out, int indent, std::string_view name, bool value) {
  valueLine(out, indent, name, value ? "1" : "0");
}

void textLine(std::string& out, int indent, std::string_view name, std::string_view value) {
  std::string text;
  appendLbrnText(text, value);
  valueLine(out, indent, name, text);
}

// Gates the lines in writeCutValues that only a filling layer gets, from interval and angle to
// scanOpt; lkCut has its own gate there for perforation and tabs.
bool isScanKind(LbrnLayerKind kind) {
  return kind == lkScan || kind == lkScanCut || kind == lkOffset;
}

// Entries follow each other without a separator, as the V opens the next one, and the control
// points are tagged instead of positional: a vertex with only an arriving curve gives V, x, a
// space, y, then c1x and c1y with their numbers.
void appendVertex(std::string& out, const LbrnVertex& v) {
  out += 'V';
  appendLbrnNumber(out, v.p.x);
  out += ' ';
  appendLbrnNumber(out, v.p.y);
  if (v.hasC0) {
    out += "c0x";
    appendLbrnNumber(out, v.c0.x);
    out += "c0y";
    appendLbrnNumber(out, v.c0.y);
  }
  if (v.hasC1) {
    out += "c1x";
    appendLbrnNumber(out, v.c1.x);
    out += "c1y";
    appendLbrnNumber(out, v.c1.y);
  }
}

}  // namespace

std::string lbrnNumber(double x) {
  std::string out;
  appendLbrnNumber(out, x);
  return out;
}

// Splits the arc into equal pieces of at most a quarter turn and approximates each by one cubic. A
// half circle has a sweep of pi, so it gives two pieces with delta pi/2 and handles of 4/3 *
// tan(pi/8), about 0.552 radii. Each piece holds two control points and its end; its start is the
// end of the piece before.
std::vector<LbrnBezierPiece> arcToBeziers(Vec2 start, Vec2 end, double bulge) {
  const ArcInfo arc = arcFromBulge(start, end, bulge);
  // The 1e-9 absorbs rounding, so a sweep a hair above a quarter turn stays one piece instead of
  // becoming two.
  const double pieces =
      std::max(1.0, std::ceil(std::abs(arc.sweep) / (std::numbers::pi / 2) - 1e-9));
  const int n = static_cast<int>(std::min(pieces, 4.0));  // a sweep is at most a full turn
  const double delta = arc.sweep / n;
  // k takes the sign of delta, so the handles of an arc with a negative sweep point the other way
  // along the tangent without a separate case.
  const double k = 4.0 / 3.0 * std::tan(delta / 4) * arc.radius;
  std::vector<LbrnBezierPiece> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t0 = arc.startAngle + i * delta, t1 = t0 + delta;
    const Vec2 p0{arc.center.x + arc.radius * std::cos(t0),
                  arc.center.y + arc.radius * std::sin(t0)};
    // The last piece ends on the given point itself, not on a recomputed one, so the next segment
    // joins without a rounding gap.
    const Vec2 p1 = i == n - 1 ? end
                               : Vec2{arc.center.x + arc.radius * std::cos(t1),
                                      arc.center.y + arc.radius * std::sin(t1)};
    const Vec2 c1{p0.x - k * std::sin(t0), p0.y + k * std::cos(t0)};
    const Vec2 c2{arc.center.x + arc.radius * std::cos(t1) + k * std::sin(t1),
                  arc.center.y + arc.radius * std::sin(t1) - k * std::cos(t1)};
    out.push_back({c1, c2, p1});
  }
  return out;
}

void writeUiPrefs(std::string& out, const LbrnOptimize& o) {
  out += "    <UIPrefs>\n";
  flagLine(out, 8, "Optimize_ByLayer", o.byLayer);
  // Off is written as -1 here; readOptimize tests for a value above 0, so -1 and 0 both read back
  // as off.
  valueLine(out, 8, "Optimize_ByGroup", o.byGroup ? "1" : "-1");
  flagLine(out, 8, "Optimize_ByPriority", o.byPriority);
  valueLine(out, 8, "Optimize_WhichDirection", "0");
  flagLine(out, 8, "Optimize_InnerToOuter", o.innerToOuter);
  flagLine(out, 8, "Optimize_ByDirection", o.byDirection);
  flagLine(out, 8, "Optimize_ReduceTravel", o.reduceTravel);
  flagLine(out, 8, "Optimize_HideBacklash", o.hideBacklash);
  flagLine(out, 8, "Optimize_ReduceDirChanges", o.reduceDirChanges);
  flagLine(out, 8, "Optimize_ChooseCorners", o.chooseCorners);
  flagLine(out, 8, "Optimize_AllowReverse", o.allowReverse);
  flagLine(out, 8, "Optimize_RemoveOverlaps", o.removeOverlaps);
  flagLine(out, 8, "Optimize_OptimalEntryPoint", o.optimalEntryPoint);
  numberLine(out, 8, "Optimize_OverlapDist", o.overlapDist);
  out += "    </UIPrefs>\n";
}

// Shared by layers and sub-layers. A setting such as zOffset or numPasses is left out at the value
// LbrnCutSetting starts with, since readCutSetting keeps that default for a missing element.
void writeCutValues(std::string& out, const LbrnCutSetting& c, int indent) {
  const bool scan = isScanKind(c.kind);
  if (c.maxPower > 0) {
    numberLine(out, indent, "maxPower", c.maxPower);
    numberLine(out, indent, "maxPower2", c.maxPower);
  }
  if (c.minPower > 0) numberLine(out, indent, "minPower", c.minPower);
  // Back from per minute to the file's per second: 600 becomes 10, and readCutSetting multiplies
  // by 60 again.
  if (c.speed > 0) numberLine(out, indent, "speed", c.speed / 60);
  if (c.numPasses > 1) integerLine(out, indent, "numPasses", c.numPasses);
  if (scan && c.interval > 0) numberLine(out, indent, "interval", c.interval);
  if (scan && c.angle != 0) numberLine(out, indent, "angle", c.angle);
  if (scan && c.crossHatch) valueLine(out, indent, "crossHatch", "1");
  // Written for false as well as true: the import takes a missing bidir as true.
  if (scan) flagLine(out, indent, "bidir", c.bidir);
  if (c.zOffset != 0) numberLine(out, indent, "zOffset", c.zOffset);
  if (c.wobbleEnable) {
    numberLine(out, indent, "wobbleStep", c.wobbleStep);
    numberLine(out, indent, "wobbleSize", c.wobbleSize);
    valueLine(out, indent, "wobbleEnable", "1");
  }
  if (!c.doOutput) valueLine(out, indent, "doOutput", "0");
  if (c.kind == lkCut && c.perforate) {
    valueLine(out, indent, "perforate", "1");
    numberLine(out, indent, "perfLen", c.perfLen);
    numberLine(out, indent, "perfSkip", c.perfSkip);
  }
  if (c.kind == lkCut && c.tabsEnabled) {
    valueLine(out, indent, "tabsEnabled", "1");
    numberLine(out, indent, "tabSize", c.tabSize);
    integerLine(out, indent, "tabCount", std::max<std::int64_t>(c.tabCount, 1));
    integerLine(out, indent, "tabCountMax", std::max<std::int64_t>(c.tabCountMax, 1));
    flagLine(out, indent, "tabsUseSpacing", c.tabsUseSpacing);
    numberLine(out, indent, "tabSpacing", c.tabSpacing);
    numberLine(out, indent, "tabCutPower", c.tabCutPower);
    if (c.skipInnerTabs) valueLine(out, indent, "skipInnerTabs", "1");
  }
  if (scan && c.floodFill) valueLine(out, indent, "floodFill", "1");
  if (scan && c.rampLength > 0) {
    numberLine(out, indent, "rampLength", c.rampLength);
    flagLine(out, indent, "rampOuter", c.rampOuter);
  }
  if (scan && c.angleIncrement != 0) numberLine(out, indent, "angleIncrement", c.angleIncrement);
  // An imported project's text: escaped like the name, so it cannot add markup.
  if (scan && !c.scanOpt.empty()) textLine(out, indent, "scanOpt", c.scanOpt);
}

void writeCutSetting(std::string& out, const LbrnCutSetting& c) {
  out += "    <CutSetting type=\"" + lbrnKindName(c.kind) + "\">\n";
  integerLine(out, 8, "index", c.index);
  textLine(out, 8, "name", c.name);
  writeCutValues(out, c, 8);
  integerLine(out, 8, "priority", c.priority);
  for (std::size_t k = 0; k < c.subLayers.size(); ++k) {
    const LbrnCutSetting& sub = c.subLayers[k];
    out += "        <SubLayer type=\"" + lbrnKindName(sub.kind) + "\" index=\"" +
           std::to_string(k + 1) + "\">\n";
    writeCutValues(out, sub, 12);
    out += "        </SubLayer>\n";
  }
  out += "    </CutSetting>\n";
}

// Builds the vertex and primitive lists, then writes them. The path must not be empty, as verts[0]
// is read below; exportLbrn2 passes only paths with two or more vertices. A closed triangle of
// straight sides gives three vertices and the primitives L0 1, L1 2 and L2 0.
void writeShape(std::string& out, const Path& path, std::int64_t cutIndex,
                std::span<const Vec2> tabs) {
  std::vector<LbrnVertex> verts;
  std::vector<LbrnPrim> prims;
  verts.reserve(path.verts.size() * 2);
  prims.reserve(path.verts.size() * 2);
  verts.push_back({path.verts[0].p, {}, {}, false, false});
  const int segments = segmentCount(path);
  // Appends one primitive from the newest vertex to end. The final piece of a closed path adds no
  // vertex but targets index 0, so the start point is not doubled.
  auto add = [&](bool cubic, Vec2 c1, Vec2 c2, Vec2 end, bool lastPiece) {
    const std::int64_t cur = static_cast<std::int64_t>(verts.size()) - 1;
    std::int64_t target = 0;
    if (!(path.closed && lastPiece)) {
      verts.push_back({end, {}, {}, false, false});
      target = cur + 1;
    }
    if (cubic) {
      // These references are taken after the push_back above, which may move the buffer: an arc
      // can give four pieces, more than the reserve allows for.
      LbrnVertex& from = verts[static_cast<std::size_t>(cur)];
      from.c0 = c1;
      from.hasC0 = true;
      LbrnVertex& to = verts[static_cast<std::size_t>(target)];
      to.c1 = c2;
      to.hasC1 = true;
    }
    prims.push_back({cubic ? 'B' : 'L', cur, target});
  };
  for (int i = 0; i < segments; ++i) {
    const Vertex& v = path.verts[static_cast<std::size_t>(i)];
    const Vec2 e = nextVertexPoint(path, i);
    const bool lastSegment = i == segments - 1;
    if (v.kind == skBezier) {
      add(true, v.c1, v.c2, e, lastSegment);
    } else if (v.kind == skArc && std::abs(v.bulge) >= 1e-12) {
      const std::vector<LbrnBezierPiece> pieces = arcToBeziers(v.p, e, v.bulge);
      for (std::size_t k = 0; k < pieces.size(); ++k) {
        add(true, pieces[k].c1, pieces[k].c2, pieces[k].end, lastSegment && k + 1 == pieces.size());
      }
    } else {
      add(false, {}, {}, e, lastSegment);
    }
  }
  out += "    <Shape Type=\"Path\" CutIndex=\"" + std::to_string(cutIndex) + "\">\n";
  // The identity, because the vertices are written in final coordinates.
  out += "        <XForm>1 0 0 1 0 0</XForm>\n";
  out += "        <VertList>";
  for (const LbrnVertex& v : verts) appendVertex(out, v);
  out += "</VertList>\n";
  out += "        <PrimList>";
  for (const LbrnPrim& p : prims) {
    out += p.kind;
    out += std::to_string(p.a);
    out += ' ';
    out += std::to_string(p.b);
  }
  out += "</PrimList>\n";
  if (!tabs.empty()) {
    out += "        <Tabs>";
    // Each pair ends in a space; readTabs splits at white space and passes over the empty rest.
    for (Vec2 t : tabs) {
      appendLbrnNumber(out, t.x);
      out += ',';
      appendLbrnNumber(out, t.y);
      out += ' ';
    }
    out += "</Tabs>\n";
  }
  out += "    </Shape>\n";
}

std::string exportLbrn2(std::span<const LbrnExportLayer> layers, const LbrnOptimize& options) {
  std::vector<Path> all;
  std::size_t vertices = 0;
  for (const LbrnExportLayer& layer : layers) {
    for (const Path& p : layer.paths) {
      all.push_back(p);
      vertices += p.verts.size();
    }
  }
  const std::string thumbnail = encodeBase64(encodePng(*renderThumbnail(all, 256), true));
  std::string out;
  // An estimate that spares reallocations while the text grows; a longer text still fits.
  out.reserve(4096 + thumbnail.size() + layers.size() * 1024 + all.size() * 160 + vertices * 64);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out +=
      "<LightBurnProject AppVersion=\"2.1.04\" FormatVersion=\"1\" MaterialHeight=\"0\" "
      "MirrorX=\"False\" MirrorY=\"False\">\n";
  out += "    <Thumbnail Source=\"" + thumbnail + "\"/>\n";
  writeUiPrefs(out, options);
  for (const LbrnExportLayer& layer : layers) writeCutSetting(out, layer.cut);
  for (const LbrnExportLayer& layer : layers) {
    for (std::size_t i = 0; i < layer.paths.size(); ++i) {
      const Path& path = layer.paths[i];
      // A path without a segment, or with a number that has no text, is left out.
      if (path.verts.size() < 2 || !isFinitePath(path)) continue;
      std::span<const Vec2> tabs;
      // Paths beyond the end of layer.tabs keep an empty span, and writeShape then writes no Tabs
      // element.
      if (i < layer.tabs.size()) tabs = layer.tabs[i];
      writeShape(out, path, layer.cut.index, tabs);
    }
  }
  out += "    <Notes ShowOnLoad=\"0\" Notes=\"\"/>\n";
  out += "</LightBurnProject>\n";
  return out;
}

void exportLbrn2File(const std::filesystem::path& file, std::span<const LbrnExportLayer> layers,
                     const LbrnOptimize& options) {
  writeFileAtomic(file, exportLbrn2(layers, options));
}

}  // namespace torlen
