// Oracle: svgelements (Debian python3-svgelements) reads the same files; shapely
// measures the Hausdorff distance between its curves and ours.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "geometry/path/path.h"
#include "support/test_support.h"
#include "vectorio/svg/svg.h"

namespace torlen {
namespace {

// Seventeen significant digits are enough to read back the identical double, so printing adds no
// error to the measured distance. The longest output, such as -1.2345678901234567e-308, takes 24
// characters plus the terminator and fits the buffer.
std::string svgNumber(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// The import's result as the comparing script reads it: per shape its closed
// flag, name, vertices and the polyline flattened at 1e-4 mm.
void svgWriteOurs(const std::vector<ImportedShape>& shapes, const std::filesystem::path& file) {
  std::ofstream out(file);
  for (const ImportedShape& s : shapes) {
    Polyline flat = flattenPath(s.path, 1e-4);
    // Both counts come before the data because the vertex lines and the flattened points follow
    // each other with no separator. The name gets a line of its own, so spaces in it do not shift
    // the other fields.
    out << "shape " << s.path.closed << ' ' << s.path.verts.size() << ' ' << flat.size() << '\n'
        << "name " << s.name << '\n';
    for (const Vertex& v : s.path.verts) {
      out << svgNumber(v.p.x) << ' ' << svgNumber(v.p.y) << ' ' << int(v.kind) << ' '
          << svgNumber(v.bulge) << ' ' << svgNumber(v.c1.x) << ' ' << svgNumber(v.c1.y) << ' '
          << svgNumber(v.c2.x) << ' ' << svgNumber(v.c2.y) << '\n';
    }
    for (Vec2 p : flat) out << svgNumber(p.x) << ' ' << svgNumber(p.y) << '\n';
  }
}

TEST(SvgOracle, GeneratedFilesAgreeWithSvgelements) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  const std::string script =
      std::string(test::kSystemPython) + " " +
      test::shellQuote(std::string(source) + "/tests/vectorio/svg/svg_oracle.py");
  test::TempDir dir;
  const int files = 150;
  test::runOrFail(script + " generate " + test::shellQuote(dir.path().string()) + " 33 " +
                  std::to_string(files));
  int imported = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // The loop writes its .ours files into the directory it is iterating, so they may turn up as
    // entries and must be passed over.
    if (entry.path().extension() != ".svg") continue;
    std::filesystem::path ours = entry.path();
    // replace_extension changes the copy in place, so a.svg gets a.ours beside it.
    svgWriteOurs(importSvgFile(entry.path()).shapes, ours.replace_extension(".ours"));
    ++imported;
  }
  ASSERT_EQ(imported, files);
  std::string report =
      test::runOrFail(script + " compare " + test::shellQuote(dir.path().string()));
  EXPECT_EQ(report.find("FAIL"), std::string::npos) << report;
  // The summary is located from its last occurrence, and npos must be ruled out before it serves
  // as an offset below.
  std::size_t summary = report.rfind("compared ");
  ASSERT_NE(summary, std::string::npos) << report;
  int compared = 0, total = 0, read = 0;
  ASSERT_EQ(std::sscanf(report.c_str() + summary, "compared %d of %d shapes in %d", &compared,
                        &total, &read),
            3);
  // A report without FAIL could still have left shapes out; equal counts exclude that.
  EXPECT_EQ(compared, total);
  EXPECT_EQ(read, files);
  std::cout << report.substr(summary);
}

}  // namespace
}  // namespace torlen
