// Oracles: xmllint (libxml2-utils), svgelements, rsvg-convert and CairoSVG with ImageMagick's
// compare read the SVG files; ezdxf and LibreCAD (dxf2pdf, pdftoppm) the DXF files; xmllint,
// lxml, Pillow and a reference of the thumbnail rule the LightBurn projects. shapely measures
// the Hausdorff distances.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "imaging/png/png.h"
#include "support/test_support.h"
#include "vectorio/dxf/dxf.h"
#include "vectorio/export_paths.h"
#include "vectorio/lightburn/lightburn.h"
#include "vectorio/lightburn/lightburn_steps.h"
#include "vectorio/svg/svg.h"

namespace torlen {
namespace {

// Runs one command of the Python script on the directory and returns its report. ASSERT_NE needs a
// void function, so a missing variable is only recorded here and the fallback "." keeps
// std::string from being built on a null pointer.
std::string oracle(const std::string& command, const test::TempDir& dir) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  EXPECT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  return test::runOrFail(
      std::string(test::kSystemPython) + " " +
      test::shellQuote(std::string(source ? source : ".") + "/tests/vectorio/export_oracle.py") +
      " " + command + " " + test::shellQuote(dir.path().string()));
}

// Paths with a coordinate that is not finite are passed over, so the NaN path of the first test
// cannot spoil the page size or the thumbnail scale. Without a finite path the result stays
// emptyRect().
Rect boundsOf(const std::vector<Path>& paths) {
  Rect b = emptyRect();
  for (const Path& p : paths) {
    if (isFinitePath(p)) b = unionRects(b, pathBounds(p));
  }
  return b;
}

LbrnExportLayer layerOf(const std::vector<Path>& paths, std::int64_t index) {
  LbrnExportLayer layer;
  layer.cut.index = index;
  layer.cut.name = "C0" + std::to_string(index);
  layer.cut.speed = 600;
  layer.cut.maxPower = 40;
  layer.paths = paths;
  return layer;
}

TEST(ExportOracle, FilesReadByOtherPrograms) {
  test::TempDir dir;
  for (unsigned seed = 0; seed < 4; ++seed) {
    std::vector<Path> paths = test::randomExportPaths(100 + seed, 16);
    Path nan = newPath(false);  // left out everywhere
    addVertex(nan, {1, 1});
    lineTo(nan, {std::nan(""), 2});
    // Placed inside the list and not at its end, so the paths after it show that an exporter
    // carries on past it. The list must hold at least three paths; here it has 16.
    paths.insert(paths.begin() + 3, nan);
    const std::string stem = "list_" + std::to_string(seed);
    std::ofstream list(dir / (stem + ".txt"));
    test::writeExportPaths(list, paths);
    list.close();
    const Rect b = boundsOf(paths);
    // Some generated drawings are only thousandths of a millimetre wide, hence the floor of 1 on
    // both page sides.
    exportSvgFile(dir / (stem + ".svg"), paths, std::max(b.maxX, 1.0), std::max(b.maxY, 1.0));
    exportDxfFile(dir / (stem + ".dxf"), paths, "Cut 1");
    // The second layer has no paths, which puts a cut setting without shapes into the project.
    const std::vector<LbrnExportLayer> layers = {layerOf(paths, 0), layerOf({}, 1)};
    exportLbrn2File(dir / (stem + ".lbrn2"), layers, defaultLbrnOptimize());
    // The program's own readers take the files back with as many paths (the SVG import drops an
    // arc whose ends round to one point, leaving one vertex).
    std::size_t written = 0;
    // One-vertex paths and the NaN path have no segment to draw and are not counted.
    for (const Path& p : paths) written += p.verts.size() >= 2 && isFinitePath(p) ? 1 : 0;
    EXPECT_LE(importSvgFile(dir / (stem + ".svg")).shapes.size(), written);
    EXPECT_EQ(importLbrn2File(dir / (stem + ".lbrn2")).shapes.size(), written);
    // The thumbnail's segments in pixels for the reference rasteriser.
    const double k =
        (256 - 2 * 0.04 * 256) / std::max(std::max(b.maxX - b.minX, b.maxY - b.minY), 1e-6);
    // The longer side fills 256 less a margin of 4% at both ends, 235.52 pixels, and the shorter
    // one is centred. A drawing of 100 by 50 mm has k = 2.3552, ox = 10.24 and oy = 69.12; as rows
    // count downwards, its lowest edge lies at 256 - 69.12 = 186.88.
    const double ox = (256 - k * (b.maxX - b.minX)) / 2, oy = (256 - k * (b.maxY - b.minY)) / 2;
    std::ofstream segments(dir / ("thumb_" + std::to_string(seed) + ".txt"));
    segments.precision(17);
    for (const Path& p : paths) {
      if (p.verts.empty() || !isFinitePath(p)) continue;
      Polyline f = flattenPath(p, 0.5 / k);
      // The flattened points of a closed path do not repeat the first one, so the closing edge has
      // to be added by hand.
      if (p.closed && f.size() >= 2) f.push_back(f.front());
      for (std::size_t i = 0; i + 1 < f.size(); ++i) {
        segments << (f[i].x - b.minX) * k + ox << ' ' << 256 - oy - (f[i].y - b.minY) * k << ' '
                 << (f[i + 1].x - b.minX) * k + ox << ' ' << 256 - oy - (f[i + 1].y - b.minY) * k
                 << '\n';
      }
    }
    writePngFile(*renderThumbnail(paths, 256), dir / ("thumb_" + std::to_string(seed) + ".png"));
  }
  const std::string report = oracle("check", dir);
  EXPECT_EQ(report.find("FAIL"), std::string::npos) << report;
  // A report without FAIL could also come from a run that checked nothing, so the number of lists
  // is required too.
  EXPECT_NE(report.find("checked 4 lists"), std::string::npos) << report;
}

TEST(ExportOracle, RenderersAndLibreCadDrawTheFiles) {
  test::TempDir dir;
  for (unsigned seed = 0; seed < 3; ++seed) {
    // Drawings of about 60 mm: paths of the generator scaled into the page.
    std::vector<Path> paths;
    for (Path p : test::randomExportPaths(300 + seed, 12)) {
      const Rect b = pathBounds(p);
      const double size = std::max(b.maxX - b.minX, b.maxY - b.minY);
      // Written as negations so that a NaN size is dropped as well. One-vertex paths have size 0
      // and go here, before the division by size.
      if (!(size > 1e-3) || !(size < 1e5)) continue;
      // The lower left corner moves to the origin, the longer side becomes 40 mm, and the path
      // goes to x = 5 or 55 and 10 mm higher than the one before. The last of 12 paths starts at y
      // = 115 and ends by 155, within the page of 100 by 170 that is exported below.
      paths.push_back(transformPath(
          p, mulAffine(translateAffine({5 + 50.0 * (paths.size() % 2), 5 + 10.0 * paths.size()}),
                       mulAffine(scaleAffine(40 / size, 40 / size),
                                 translateAffine({-b.minX, -b.minY})))));
    }
    const std::string stem = "small_" + std::to_string(seed);
    exportSvgFile(dir / (stem + ".svg"), paths, 100, 10 * paths.size() + 50.0);
    exportDxfFile(dir / (stem + ".dxf"), paths, "0");
  }
  std::istringstream render(oracle("render", dir));
  int files = 0;
  // The value is read as text because identical pictures give "inf", which a stream does not read
  // into a double.
  for (std::string word, name, value; render >> word >> name >> value; ++files) {
    EXPECT_EQ(word, "psnr");
    EXPECT_TRUE(value == "inf" || std::stod(value) >= 30) << name << ' ' << value;
  }
  EXPECT_EQ(files, 3);
  std::istringstream ink(oracle("librecad", dir));
  files = 0;
  for (std::string word, name; ink >> word >> name; ++files) {
    // A missing number leaves this at 0 and fails the check below.
    long dark = 0;
    ink >> dark;
    EXPECT_GT(dark, 100) << name;
  }
  EXPECT_EQ(files, 3);
}

}  // namespace
}  // namespace torlen
