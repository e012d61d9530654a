// Oracle: ezdxf (Debian python3-ezdxf) writes the drawings and gives its own geometry of every
// entity; the comparing script measures the Hausdorff distance between its curves and ours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "geometry/path/path.h"
#include "support/error_text.h"
#include "support/test_support.h"
#include "vectorio/dxf/dxf.h"

namespace torlen {
namespace {

// Seventeen significant digits give back the same double when the text is parsed, so the
// comparison measures curves and not rounding. The longest result has 24 characters, which fits
// the buffer.
std::string number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// Points on the exact segments of the path, close enough that the polyline through them is
// within 1e-7 mm of the arcs; a closed path returns to its start.
Polyline densePoints(const Path& path) {
  Polyline out;
  if (path.verts.empty()) return out;
  out.push_back(path.verts[0].p);
  for (int i = 0; i < segmentCount(path); ++i) {
    const Vertex& v = path.verts[static_cast<std::size_t>(i)];
    const Vec2 a = v.p, b = nextVertexPoint(path, i);
    if (v.kind == skArc) {
      ArcInfo arc = arcFromBulge(a, b, v.bulge);
      // A chord over the angle step leaves its arc by about radius * step^2 / 8, so this step
      // keeps that at 1e-7. Radius 10 gives a step of 0.000283, and a half circle 11,108 pieces.
      // The floor under the radius avoids a division by zero, and the clamp on n keeps at least
      // one piece and at most 200,000.
      const double step = std::sqrt(8e-7 / std::max(arc.radius, 1e-9));
      const int n = static_cast<int>(std::clamp(std::ceil(std::abs(arc.sweep) / step), 1.0, 2e5));
      // Interior points only: the start is already in the list and b follows below as the exact
      // vertex, so neither is doubled or recomputed.
      for (int k = 1; k < n; ++k) {
        const double angle = arc.startAngle + arc.sweep * k / n;
        out.push_back({arc.center.x + arc.radius * std::cos(angle),
                       arc.center.y + arc.radius * std::sin(angle)});
      }
    } else if (v.kind == skBezier) {
      for (int k = 1; k < 4000; ++k) {
        const double t = k / 4000.0, m = 1 - t;
        out.push_back(
            {m * m * m * a.x + 3 * m * m * t * v.c1.x + 3 * m * t * t * v.c2.x + t * t * t * b.x,
             m * m * m * a.y + 3 * m * m * t * v.c1.y + 3 * m * t * t * v.c2.y + t * t * t * b.y});
      }
    }
    out.push_back(b);
  }
  return out;
}

void writeOurs(const std::vector<ImportedShape>& shapes, const std::filesystem::path& file) {
  std::ofstream out(file);
  for (const ImportedShape& s : shapes) {
    Polyline points = densePoints(s.path);
    // The header carries the point count, which tells how many coordinate lines belong to the
    // shape.
    out << "shape " << s.path.closed << " - " << points.size() << ' ' << s.name << '\n';
    for (Vec2 p : points) out << number(p.x) << ' ' << number(p.y) << '\n';
  }
}

TEST(DxfOracle, EzdxfDrawingsAgree) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  const std::string script =
      std::string(test::kSystemPython) + " " +
      test::shellQuote(std::string(source) + "/tests/vectorio/dxf/dxf_oracle.py");
  test::TempDir dir;
  test::runOrFail(script + " generate " + test::shellQuote(dir.path().string()));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // The loop adds .ours files to the directory it walks, which the iterator may or may not
    // visit; this test skips them either way, as it does binary.bin, which is used at the end.
    if (entry.path().extension() != ".dxf") continue;
    std::filesystem::path ours = entry.path();
    writeOurs(importDxfFile(entry.path()).shapes, ours.replace_extension(".ours"));
    ++files;
  }
  // A run that found too few drawings would otherwise pass unnoticed.
  ASSERT_EQ(files, 26);
  std::string report =
      test::runOrFail(script + " compare " + test::shellQuote(dir.path().string()));
  EXPECT_EQ(report.find("FAIL"), std::string::npos) << report;
  int compared = 0, total = 0, read = 0;
  std::size_t summary = report.rfind("compared ");
  ASSERT_NE(summary, std::string::npos) << report;
  ASSERT_EQ(std::sscanf(report.c_str() + summary, "compared %d of %d shapes in %d", &compared,
                        &total, &read),
            3);
  // Equal counts show that no shape was passed over, and the next check that as many drawings were
  // compared as were imported here.
  EXPECT_EQ(compared, total);
  EXPECT_EQ(read, files);
  std::cout << report.substr(summary);
  // ezdxf's binary form is refused with its own reason.
  EXPECT_EQ(test::valueErrorOf([&] { importDxfFile(dir / "binary.bin"); }),
            "binary DXF is not read: save the drawing as ASCII DXF");
}

}  // namespace
}  // namespace torlen
