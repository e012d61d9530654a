// The G-code Preview window on real frames: rows cut at every kind of line end, the line count,
// the words' colours read back from the pixels in both themes, and the rows drawn.
#include <cmath>
#include <limits>

#include "../common/dialog_fixture.h"
#include "dialogs/gcodepreview/gcodepreview.h"
#include "state/app_state.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

class GcodePreview : public test::DialogTest {
 protected:
  const test::UiPicture& previewFrames(int count = 2) {
    UiDriver::get().ctx().labelTexts.clear();
    return frames(UiScript().next(count - 1), [&] { gcodePreviewWindow(*app); });
  }
  bool previewLabel(const std::string& text) {
    return UiDriver::get().ctx().labelTexts.contains(text);
  }
};

TEST(GcodePreviewLines, CutAtEveryLineEnd) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},         {"G0 X1\r\nG1 X2\rG1 X3", {"G0 X1", "G1 X2", "G1 X3"}},
      {"G0\n", {"G0"}}, {"G0\n\n", {"G0", ""}},
      {"\r\n", {""}},   {"a\n\rb", {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    const TextLines lines = cutGcodeLines(c.text);
    std::vector<std::string> got;
    for (std::size_t i = 0; i < lines.size(); ++i) got.emplace_back(lines.line(i));
    EXPECT_EQ(got, c.lines) << c.text;
  }
}

TEST(GcodePreviewLines, VisibleRowsStayInRange) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kHuge = 1e300;
  struct Case {
    double top, bottom, contentTop, rowHeight;
    std::int64_t count, first, last;
  };
  const Case cases[] = {
      {100, 200, 100, 16, 1000, 0, 7},        // the first screenful
      {100, 200, -1500, 16, 1000, 100, 107},  // scrolled
      {100, 200, 150, 16, 2, 0, 1},           // fewer rows than fit
      {100, 200, 100, 16, 0, 0, -1},          // no rows
      {100, 200, 100, kNan, 10, 0, -1},       // a scale that is not a number
      {kNan, 200, 100, 16, 10, 0, -1},
      {-kHuge, kHuge, 0, 16, 10, 0, 9},   // a huge view clamps to every row
      {100, 200, -kHuge, 16, 10, 0, -1},  // scrolled past the end: none
      {100, 200, 100, 1e-300, 10, 0, 9},
  };
  for (const Case& c : cases) {
    const RowRange r = visibleRows(c.top, c.bottom, c.contentTop, c.rowHeight, c.count);
    EXPECT_EQ(r.first, c.first) << c.top << " " << c.contentTop << " " << c.rowHeight;
    EXPECT_EQ(r.last, c.last) << c.top << " " << c.contentTop << " " << c.rowHeight;
  }
}

TEST_F(GcodePreview, RowsAndTheLineCount) {
  UiContext& ctx = useWindow(800, 600);
  ctx.collectLabels = true;
  openGcodePreview(*app, "G0 X1\r\nG1 X2\rG1 X3");
  EXPECT_TRUE(app->gcodePreview.window->open);
  previewFrames();
  EXPECT_TRUE(previewLabel("3 lines"));
  openGcodePreview(*app, "");
  previewFrames();
  EXPECT_TRUE(previewLabel("0 lines"));
  // Close clears the open flag.
  const UiRect close = ctx.labelTexts.count("Close") ? ctx.labelTexts.at("Close") : UiRect{};
  ASSERT_GT(close.w, 0);
  frames(UiScript().click(close.x + close.w / 2, close.y + close.h / 2).next(),
         [&] { gcodePreviewWindow(*app); });
  EXPECT_FALSE(app->gcodePreview.window->open);
}

TEST_F(GcodePreview, WordsInTheirColoursInBothThemes) {
  UiContext& ctx = useWindow(900, 700, 2);
  openGcodePreview(*app, "G1 X10.5 Y-3 F1200 (cut)");
  struct Word {
    int kind, dark, light;
  };
  const Word words[] = {{2, 0x5CC8E0, 0x0F6E8C},
                        {4, 0xF07467, 0xC0392B},
                        {5, 0x6BCB7E, 0x23863A},
                        {9, 0xF0A050, 0xB35C00},
                        {1, 0x8FB573, 0x5E7F45}};
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    if (dark) ctx.theme = darkTheme();
    const test::UiPicture& pic = previewFrames(dark ? 1 : 2);
    double lastX = -1;
    for (const Word& w : words) {
      const Color want = hexColor(dark ? w.dark : w.light, 1);
      EXPECT_EQ(gcodeTokenColor(ctx.theme, w.kind).r, want.r);
      const UiRect box = test::dialogColourBox(pic, want, 2);
      ASSERT_GT(box.w, 0) << "kind " << w.kind;
      EXPECT_GT(box.x, lastX) << "kind " << w.kind;  // word after word
      lastX = box.x;
      // The other theme's colour is nowhere.
      EXPECT_EQ(test::dialogColourBox(pic, hexColor(dark ? w.light : w.dark, 1), 1).w, 0);
    }
  }
  // Plain text and numbers follow the theme; kinds outside the table take the parameters'.
  EXPECT_EQ(gcodeTokenColor(ctx.theme, 0).r, ctx.theme.textColor.r);
  EXPECT_EQ(gcodeTokenColor(ctx.theme, 12).g, ctx.theme.dimTextColor.g);
  EXPECT_EQ(gcodeTokenColor(ctx.theme, 40).b, gcodeTokenColor(ctx.theme, 11).b);
}

}  // namespace
}  // namespace torlen
