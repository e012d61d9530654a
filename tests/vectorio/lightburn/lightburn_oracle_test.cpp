// Oracle: projects written by Python's xml.etree.ElementTree from the format's description, and
// a reference reader of its rules in Python (tests/vectorio/lightburn/lbrn2_oracle.py); shapely-
// style Hausdorff distances compare the outlines, settings are compared field by field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "geometry/path/path.h"
#include "support/test_support.h"
#include "vectorio/lightburn/lightburn.h"

namespace torlen {
namespace {

// Seventeen significant digits bring every double back exactly when read again. The longest such
// text has 24 characters, so the buffer has room to spare.
std::string lbNumber(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

constexpr int kCurveSamples = 4000;

// Points along the exact segments; a closed path returns to its start.
Polyline lbDensePoints(const Path& path) {
  // The path must have at least one vertex, since the first one is read unconditionally. A closed
  // triangle of straight lines gives four points, the last equal to the first.
  Polyline out{path.verts[0].p};
  for (int i = 0; i < segmentCount(path); ++i) {
    const Vertex& v = path.verts[static_cast<std::size_t>(i)];
    const Vec2 a = v.p, b = nextVertexPoint(path, i);
    if (v.kind == skArc) {
      ArcInfo arc = arcFromBulge(a, b, v.bulge);
      // The samples run from 1 to 3999. Both ends come from the vertices themselves, so they are
      // exact and not repeated.
      for (int k = 1; k < kCurveSamples; ++k) {
        const double angle = arc.startAngle + arc.sweep * k / kCurveSamples;
        out.push_back({arc.center.x + arc.radius * std::cos(angle),
                       arc.center.y + arc.radius * std::sin(angle)});
      }
    } else if (v.kind == skBezier) {
      for (int k = 1; k < kCurveSamples; ++k) {
        // Without the cast the division would be between integers and give 0 for each sample. Both
        // controls are stored on the vertex where the segment starts. At t = 0.5 the four weights
        // are 1/8, 3/8, 3/8 and 1/8.
        const double t = static_cast<double>(k) / kCurveSamples, m = 1 - t;
        out.push_back(
            {m * m * m * a.x + 3 * m * m * t * v.c1.x + 3 * m * t * t * v.c2.x + t * t * t * b.x,
             m * m * m * a.y + 3 * m * m * t * v.c1.y + 3 * m * t * t * v.c2.y + t * t * t * b.y});
      }
    }
    out.push_back(b);
  }
  return out;
}

// Writes one line per field, with the setting's dotted position ahead of the field name. The value
// comes last, so a name containing blanks is simply the rest of its line.
void writeCut(std::ofstream& out, const LbrnCutSetting& c, const std::string& where) {
  auto put = [&](const char* field, const std::string& value) {
    out << "setting " << where << ' ' << field << ' ' << value << '\n';
  };
  put("name", c.name);
  put("index", std::to_string(c.index));
  put("kind", std::to_string(int(c.kind)));
  put("speed", lbNumber(c.speed));
  // The first pair fixes the element type of the list and the bare braces after it convert to that
  // type. This is why doubles, integers and flags each have a loop of their own.
  for (auto [field, value] : {std::pair{"maxPower", c.maxPower},
                              {"minPower", c.minPower},
                              {"interval", c.interval},
                              {"angle", c.angle},
                              {"zOffset", c.zOffset},
                              {"wobbleStep", c.wobbleStep},
                              {"wobbleSize", c.wobbleSize},
                              {"perfLen", c.perfLen},
                              {"perfSkip", c.perfSkip},
                              {"tabSize", c.tabSize},
                              {"tabSpacing", c.tabSpacing},
                              {"tabCutPower", c.tabCutPower},
                              {"rampLength", c.rampLength},
                              {"angleIncrement", c.angleIncrement}}) {
    put(field, lbNumber(value));
  }
  for (auto [field, value] : {std::pair{"priority", c.priority},
                              {"numPasses", c.numPasses},
                              {"tabCount", c.tabCount},
                              {"tabCountMax", c.tabCountMax}}) {
    // Integers are printed as such because a saturated priority of INT64_MAX has no exact double.
    put(field, std::to_string(value));
  }
  for (auto [field, value] : {std::pair{"crossHatch", c.crossHatch},
                              {"bidir", c.bidir},
                              {"wobbleEnable", c.wobbleEnable},
                              {"doOutput", c.doOutput},
                              {"perforate", c.perforate},
                              {"tabsEnabled", c.tabsEnabled},
                              {"tabsUseSpacing", c.tabsUseSpacing},
                              {"skipInnerTabs", c.skipInnerTabs},
                              {"manualTabs", c.manualTabs},
                              {"floodFill", c.floodFill},
                              {"rampOuter", c.rampOuter}}) {
    put(field, value ? "1" : "0");
  }
  put("scanOpt", c.scanOpt);
  put("subLayers", std::to_string(c.subLayers.size()));
  for (std::size_t i = 0; i < c.subLayers.size(); ++i) {
    // The position grows by one number per level: the second sublayer of setting 0 is "0.1".
    writeCut(out, c.subLayers[i], where + "." + std::to_string(i));
  }
}

// Writes a shape before its children, with the child count on its own line. Each path line states
// how many points follow, so a reader knows where the coordinates end.
void writeShape(std::ofstream& out, const LbrnShape& s, const std::string& where) {
  out << "shape " << where << ' ' << s.cutIndex << ' ' << s.grouped << ' ' << s.children.size()
      << ' ' << s.name << '\n';
  for (const Path& path : s.paths) {
    Polyline points = lbDensePoints(path);
    out << "path " << path.closed << ' ' << points.size() << '\n';
    for (Vec2 p : points) out << lbNumber(p.x) << ' ' << lbNumber(p.y) << '\n';
  }
  for (Vec2 t : s.tabs) out << "tab " << lbNumber(t.x) << ' ' << lbNumber(t.y) << '\n';
  for (std::size_t i = 0; i < s.children.size(); ++i) {
    // Children extend the position as sublayers do, so "3.0" is the first child of shape 3.
    writeShape(out, s.children[i], where + "." + std::to_string(i));
  }
}

// The stream is flushed and closed when the function returns, so the file is complete before the
// comparing script opens it.
void writeOurs(const LbrnProject& p, const std::filesystem::path& file) {
  std::ofstream out(file);
  for (std::size_t i = 0; i < p.cutSettings.size(); ++i) {
    writeCut(out, p.cutSettings[i], std::to_string(i));
  }
  const LbrnOptimize& o = p.optimize;
  // Flags are streamed directly and come out as 0 or 1.
  out << "optimize has " << p.hasOptimize << '\n';
  for (auto [field, value] : {std::pair{"byLayer", o.byLayer},
                              {"byGroup", o.byGroup},
                              {"byPriority", o.byPriority},
                              {"innerToOuter", o.innerToOuter},
                              {"reduceTravel", o.reduceTravel},
                              {"allowReverse", o.allowReverse},
                              {"chooseCorners", o.chooseCorners},
                              {"optimalEntryPoint", o.optimalEntryPoint},
                              {"removeOverlaps", o.removeOverlaps}}) {
    out << "optimize " << field << ' ' << value << '\n';
  }
  out << "optimize overlapDist " << lbNumber(o.overlapDist) << '\n';
  out << "optimize byDirection " << o.byDirection << "\noptimize reduceDirChanges "
      << o.reduceDirChanges << "\noptimize hideBacklash " << o.hideBacklash << '\n';
  out << "skipped " << p.skippedShapes << '\n';
  for (std::size_t i = 0; i < p.shapes.size(); ++i) writeShape(out, p.shapes[i], std::to_string(i));
}

// The script first writes the projects into a temporary directory. Each one is then imported and
// dumped beside its source, and a second run of the script compares the pairs. The steps must stay
// in this order, as each reads the files of the one before.
TEST(LbrnOracle, GeneratedProjectsAgreeWithTheReference) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  const std::string script =
      std::string(test::kSystemPython) + " " +
      test::shellQuote(std::string(source) + "/tests/vectorio/lightburn/lbrn2_oracle.py");
  test::TempDir dir;
  const int files = 60;
  test::runOrFail(script + " generate " + test::shellQuote(dir.path().string()) + " 11 " +
                  std::to_string(files));
  int imported = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // The loop adds .ours files to the directory it is walking, and the iterator may or may not
    // meet them. The extension check keeps them from being imported.
    if (entry.path().extension() != ".lbrn2") continue;
    // This is a copy because replace_extension changes the path in place.
    std::filesystem::path ours = entry.path();
    writeOurs(importLbrn2File(entry.path()), ours.replace_extension(".ours"));
    ++imported;
  }
  // A generator that wrote too few files would otherwise leave little to compare and still look
  // like agreement.
  ASSERT_EQ(imported, files);
  std::string report =
      test::runOrFail(script + " compare " + test::shellQuote(dir.path().string()));
  EXPECT_EQ(report.find("FAIL"), std::string::npos) << report;
  // The search runs from the end, so the same word in an earlier line of the report is not taken
  // for the summary.
  std::size_t summary = report.rfind("compared ");
  ASSERT_NE(summary, std::string::npos) << report;
  int agreed = 0, total = 0;
  ASSERT_EQ(std::sscanf(report.c_str() + summary, "compared %d of %d", &agreed, &total), 2);
  // Both numbers must be 60. Agreement with the total alone would also hold if the script had
  // found fewer files.
  EXPECT_EQ(agreed, files);
  EXPECT_EQ(total, files);
  std::cout << report.substr(summary);
}

}  // namespace
}  // namespace torlen
