// Every file under tests/fixtures/svg_render/ (fuzzing seeds and what fuzzing found) drawn as
// the fuzz target draws it: a picture or none, never a crash or an exception.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/file_io.h"
#include "support/test_support.h"
#include "vectorio/svgrender/svg_render_fixture.h"
#include "vectorio/svgrender/svgrender.h"
#include "vectorio/svgrender/svgrender_steps.h"

namespace torlen {
namespace {

TEST(SvgRenderFixtures, EveryFileDrawsOrNot) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::filesystem::path folder = std::filesystem::path(source) / "tests/fixtures/svg_render";
  SvgFonts fonts;
  fonts.regular = fonts.bold = fonts.italic = fonts.boldItalic = test::svgRenderDejaVu().regular;
  int files = 0, drawn = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const Bytes data = test::readFile(entry.path());
    const std::string text(data.begin(), data.end());
    svgSize(text);
    SvgCanvas canvas;
    drawn += renderSvgWithin(text, fonts, 0.25, canvas, 262'144) ? 1 : 0;
  }
  EXPECT_GT(files, 0);
  EXPECT_GT(drawn, 0);
}

}  // namespace
}  // namespace torlen
