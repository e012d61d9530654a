// Oracle: librsvg (rsvg-convert, Debian librsvg2-bin) and CairoSVG (Debian python3-cairosvg)
// render seeded documents inside the subset the renderer draws as SVG does; ours agrees with
// librsvg at 30 dB PSNR or more wherever the two references agree with each other.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "base/file_io.h"
#include "imaging/png/png.h"
#include "support/test_support.h"
#include "vectorio/svgrender/svgrender.h"

namespace torlen {
namespace {

TEST(SvgRenderOracle, AgreesWithLibrsvg) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string script =
      std::string(test::kSystemPython) + " " +
      test::shellQuote(std::string(source) + "/tests/vectorio/svgrender/svgrender_oracle.py");
  test::TempDir dir;
  const int files = 200;
  test::runOrFail(script + " generate " + test::shellQuote(dir.path().string()) + " 105 " +
                  std::to_string(files));
  std::ifstream sizes(dir / "sizes.txt");
  std::string name;
  int width = 0, height = 0, rendered = 0;
  while (sizes >> name >> width >> height) {
    const std::string text = readWholeTextFile(dir / (name + ".svg"));
    for (int scale : {1, 2}) {
      const ImagePtr image = renderSvgImage(text, {}, scale);
      ASSERT_EQ(image->width, width * scale) << name;
      ASSERT_EQ(image->height, height * scale) << name;
      writePngFile(*image, dir / (name + "@" + std::to_string(scale) + ".png"));
      ++rendered;
    }
  }
  ASSERT_EQ(rendered, 2 * files);
  const std::string report =
      test::runOrFail(script + " compare " + test::shellQuote(dir.path().string()) + " 1 2");
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.find("FAIL"), std::string::npos) << line;
  }
  const std::size_t summary = report.rfind("compared ");
  ASSERT_NE(summary, std::string::npos) << report;
  int compared = 0, total = 0, leftOut = 0;
  ASSERT_EQ(std::sscanf(report.c_str() + summary, "compared %d of %d, left out %d", &compared,
                        &total, &leftOut),
            3);
  EXPECT_EQ(total, 2 * files);
  // Reference disagreements are rare: the references differ mostly in curve and join detail.
  EXPECT_GE(compared, total * 9 / 10);
  std::cout << report.substr(summary);
}

}  // namespace
}  // namespace torlen
