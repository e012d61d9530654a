// The head and footer of the tool forms on real frames: the wrapped title beside the help
// button, the plain heading without a topic, and the footer's buttons.
#include "panels/form_frame.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "panels/panels_fixture.h"

namespace torlen {
namespace {

using test::UiScript;

// The right edge is at 290, which the checks on the help button's column are measured from.
constexpr UiRect kArea{10, 10, 280, 600};

// Draws the header or footer alone in kArea, with no tool form around it, and hands back what the
// call reported.
class FormFrame : public test::PanelTest {
 protected:
  // The header in kArea; returns the height it took.
  double drawHeader(const UiScript& script, std::string_view title, std::string_view description) {
    // Holds the value of the script's last frame: the distance from the top of the area to where
    // the next widget would go.
    double used = 0;
    frames(script, [&] {
      beginArea(*app->ui, kArea);
      app->ui->labelContext = "drawing";
      formHeader(*app, title, description);
      used = endArea(*app->ui).cursorY - kArea.y;
    });
    return used;
  }
  FormFooter drawFooter(const UiScript& script, bool hasAction, bool disabled) {
    // A click shows in the frame that handles it, and later frames of the same script report none.
    // The flags are therefore gathered over all frames.
    FormFooter any;
    frames(script, [&] {
      beginArea(*app->ui, kArea);
      const FormFooter f = formFooter(*app, "Create", hasAction, disabled);
      any.actionClicked = any.actionClicked || f.actionClicked;
      any.closeClicked = any.closeClicked || f.closeClicked;
      endArea(*app->ui);
    });
    return any;
  }
  // Both hooks set: every title has topic 7; the help opened records its topic.
  void setHelpHooks() {
    app->ui->helpHook = [this](std::string_view scope, std::string_view label) {
      // Other labels may ask for help as well, so just those starting with "Draw", as the test
      // titles do, are recorded.
      if (label.starts_with("Draw")) asked.emplace_back(std::string(scope), std::string(label));
      return 7;
    };
    app->helpViewer.showHelpTopic = [this](AppState&, int topic) { opened.push_back(topic); };
  }

  // Scope and label of each recorded question, in order.
  std::vector<std::pair<std::string, std::string>> asked;
  std::vector<int> opened;
};

constexpr std::string_view kLongTitle = "Draw a Rather Long Shape With Rounded Corners Here";

TEST_F(FormFrame, LongTitleWrapsBesideTheHelpButtonAtBothScales) {
  for (const double s : {1.0, 1.5}) {
    SCOPED_TRACE(s);
    UiContext& ctx = useWindow(600, 700, s);
    setHelpHooks();
    const test::UiPicture& pic = [&]() -> const test::UiPicture& {
      // The pointer is parked in the window's corner, outside the area, so that no hover effect
      // adds pixels to the picture.
      drawHeader(UiScript().moveTo(590, 690).next(), kLongTitle, "");
      return test::UiDriver::get().picture();
    }();
    const UiRect title = rectOf(std::string(kLongTitle));
    ASSERT_GT(title.h, 0);
    const double lineH = fontLineHeight(*ctx.regularAtlas, titleTextPx(ctx));
    // The title's height is its lines plus 4 scaled pixels. Taking those off must leave a whole
    // number of lines, and at least two for this title.
    const double lines = (title.h - 4 * s) / lineH;
    EXPECT_GE(lines, 2);
    EXPECT_NEAR(lines, std::round(lines), 1e-9);
    // The help button takes 26 scaled pixels on the right, so the column starts at 264 at scale 1
    // and at 251 at scale 1.5. The title must end before it.
    const double column = kArea.x + kArea.w - 26 * s;
    EXPECT_LE(title.x + title.w, column + 1e-9);
    // The icon's pixels lie in the right-hand column of the title row.
    const UiRect beside{title.x + title.w, title.y, kArea.x + kArea.w - title.x - title.w, title.h};
    // The box round the pixels that differ from the background gives the icon's real extent. The
    // checks allow it one pixel of rounding on either side.
    const UiRect icon = pic.differing(test::UiDriver::get().background(), 8, beside);
    ASSERT_GT(icon.w, 0);
    EXPECT_GE(icon.x, column - 1);
    EXPECT_LE(icon.x + icon.w, kArea.x + kArea.w + 1);
  }
}

TEST_F(FormFrame, WithoutTopicThePlainHeadingAndNoIcon) {
  useWindow(600, 700);
  // A hook without the help viewer, then a viewer whose hook knows no topic.
  app->ui->helpHook = [](std::string_view, std::string_view) { return 3; };
  // Each round lacks one of the two things the button needs: first the viewer, then a topic.
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      app->ui->helpHook = [](std::string_view, std::string_view) { return -1; };
      app->helpViewer.showHelpTopic = [](AppState&, int) {};
    }
    drawHeader(UiScript().next(), "Draw Circle", "");
    const UiRect title = rectOf("Draw Circle");
    ASSERT_GT(title.h, 0);
    // The column where the icon would stand must be pure background, so the differing box has no
    // width.
    const UiRect column{kArea.x + kArea.w - 26, title.y, 26, title.h};
    EXPECT_EQ(
        test::UiDriver::get().picture().differing(test::UiDriver::get().background(), 8, column).w,
        0);
  }
}

TEST_F(FormFrame, EmptyDescriptionKeepsTheSeparator) {
  useWindow(600, 700);
  const double withText = drawHeader(UiScript().next(), "Draw Circle", "Drag from the centre.");
  const double bare = drawHeader(UiScript().next(), "Draw Circle", "");
  // The description must add more than 10 pixels, so the two heights differ by real text and not
  // by rounding.
  EXPECT_LT(bare + 10, withText);
  // The separator's line lies under the title.
  const UiRect title = rectOf("Draw Circle");
  // Reaches from the bottom of the title to the end of the header, where nothing but the separator
  // is left to draw.
  const UiRect below{kArea.x, title.y + title.h, kArea.w, bare - title.h};
  const UiRect line =
      test::UiDriver::get().picture().differing(test::UiDriver::get().background(), 8, below);
  // More than half the area's width tells a line from a stray mark.
  EXPECT_GT(line.w, kArea.w / 2);
}

TEST_F(FormFrame, FooterCloseOnTheRightAndADisabledActionNeverClicks) {
  useWindow(600, 700);
  drawFooter(UiScript().next(), false, false);
  EXPECT_FALSE(shown("Create"));
  const UiRect close = rectOf("Close");
  ASSERT_GT(close.w, 0);
  // Close keeps to the right half even when it is the sole button; the 1 allows for rounding.
  EXPECT_GE(close.x, kArea.x + kArea.w / 2 - 1);
  const double cx = close.x + close.w / 2, cy = close.y + close.h / 2;
  EXPECT_TRUE(drawFooter(UiScript().click(cx, cy).next(), false, false).closeClicked);

  drawFooter(UiScript().next(), true, true);
  const UiRect create = rectOf("Create");
  ASSERT_GT(create.w, 0);
  const double ax = create.x + create.w / 2, ay = create.y + create.h / 2;
  // The click lands in the middle of the disabled button and must report nothing, not even a
  // close.
  const FormFooter disabled = drawFooter(UiScript().click(ax, ay).next(), true, true);
  EXPECT_FALSE(disabled.actionClicked);
  EXPECT_FALSE(disabled.closeClicked);
  // The same point on the enabled button does click, which proves that the disabled click was well
  // aimed.
  EXPECT_TRUE(drawFooter(UiScript().click(ax, ay).next(), true, false).actionClicked);
}

TEST_F(FormFrame, HelpClickOpensTheTitlesTopicUnderTheScope) {
  useWindow(600, 700);
  setHelpHooks();
  drawHeader(UiScript().next(), "Draw Star", "");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), std::make_pair(std::string("drawing"), std::string("Draw Star")));
  // Drawing the header asks for the topic but must not open it.
  EXPECT_TRUE(opened.empty());
  const UiRect title = rectOf("Draw Star");
  // At scale 1 the middle of the 26 wide button column is 13 from the right edge, at x 277.
  const double x = kArea.x + kArea.w - 13, y = title.y + title.h / 2;
  drawHeader(UiScript().click(x, y).next(), "Draw Star", "");
  // Exactly one entry: the click opens the hook's topic 7 once, not again on the following frame.
  EXPECT_EQ(opened, std::vector<int>{7});
}

}  // namespace
}  // namespace torlen
