// Oracle: fontTools (Debian python3-fonttools) sums the advances and pair kerning of test
// strings in the DejaVu Sans faces and measures the ink of "Hi" with its bounds pen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "fonts/ttf/ttf.h"
#include "support/test_support.h"
#include "vectorio/svgrender/svg_render_fixture.h"
#include "vectorio/svgrender/svgrender.h"
#include "vectorio/svgrender/svgrender_steps.h"

namespace torlen {
namespace {

// Runs a Python script over the four font files and holds its JSON answer against this code: first
// svgTextWidth for each listed string and size, then the pixel bounds of a rendered "Hi" for each
// listed anchor. The font path ties the two sides together: the paths in byPath go to the script,
// come back in its answers, and select the face and the SVG attributes that request it.
// TORLEN_SOURCE_DIR must be set, as the script is found through it.
TEST(SvgTextOracle, WidthsAndAnchorsAgreeWithFontTools) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const SvgFonts& faces = test::svgRenderDejaVu();
  const std::string dir = test::kSvgRenderFontDir;
  const std::map<std::string, std::pair<std::shared_ptr<Font>, std::string>> byPath = {
      {dir + "DejaVuSans.ttf", {faces.regular, ""}},
      {dir + "DejaVuSans-Bold.ttf", {faces.bold, "font-weight='bold'"}},
      {dir + "DejaVuSans-Oblique.ttf", {faces.italic, "font-style='italic'"}},
      {dir + "DejaVuSans-BoldOblique.ttf",
       {faces.boldItalic, "font-weight='bold' font-style='oblique'"}},
  };
  std::string command =
      std::string(test::kSystemPython) + " " +
      test::shellQuote(std::string(source) + "/tests/vectorio/svgrender/text_oracle.py");
  for (const auto& [path, face] : byPath) command += " " + test::shellQuote(path);
  const auto expected = nlohmann::json::parse(test::runOrFail(command));

  int widths = 0;
  for (const auto& w : expected["widths"]) {
    const std::string path = w[0], text = w[1];
    const double size = w[2], width = w[3];
    // The tolerance grows with the font size, so it is relative to the text's scale: at size 30 it
    // is 3e-8.
    EXPECT_NEAR(svgTextWidth(*byPath.at(path).first, text, size), width, 1e-9 * size)
        << path << " '" << text << "' " << size;
    ++widths;
  }
  // An empty or shortened answer would pass the loop without checking anything, so the count is
  // pinned: 4 * 8 * 3 = 96.
  EXPECT_EQ(widths, 4 * 8 * 3);

  // "Hi" of each anchor: its ink lies where the width says, within a pixel.
  int boxes = 0;
  for (const auto& b : expected["boxes"]) {
    const std::string path = b[0], anchor = b[1];
    const double x0 = b[2], y0 = b[3], x1 = b[4], y1 = b[5];
    const ImagePtr image = renderSvgImage(
        "<svg width='200' height='60'><text x='100' y='40' font-size='30' text-anchor='" + anchor +
            "' " + byPath.at(path).second + ">Hi</text></svg>",
        faces, 1);
    // The bounds start inverted, so the first inked pixel sets all four. An image without ink
    // keeps right and bottom at -1 and fails the comparisons below.
    int left = image->width, right = -1, top = image->height, bottom = -1;
    for (int y = 0; y < image->height; ++y) {
      for (int x = 0; x < image->width; ++x) {
        if (test::svgRenderAlpha(*image, x, y) == 0) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    SCOPED_TRACE(path + " " + anchor);
    EXPECT_NEAR(left, x0, 1);
    // right is the index of the last inked column, and its outer edge is one further: ink ending
    // in column 119 ends at x 120.
    EXPECT_NEAR(right + 1, x1, 1);
    EXPECT_NEAR(top, y0, 1);
    EXPECT_NEAR(bottom + 1, y1, 1);
    ++boxes;
  }
  EXPECT_EQ(boxes, 12);
}

}  // namespace
}  // namespace torlen
