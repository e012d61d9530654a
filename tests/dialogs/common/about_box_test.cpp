// The About box on real frames in a window (the UI driver); xdotool's real pointer closes it.
#include <cmath>
#include <string>

#include "dialog_fixture.h"
#include "dialogs/common/common.h"
#include "imaging/image.h"

namespace torlen {
namespace {

using test::UiScript;

class About : public test::DialogTest {
 protected:
  const test::UiPicture& show() {
    openAboutBox(*app);
    return frames(UiScript().moveTo(2, 2).next(2), [&] { aboutBox(*app); });
  }
  const UiWindow& win() { return *app->aboutWindow.window; }
};

TEST_F(About, FooterButtonsAndTheHeadingWithoutAnIcon) {
  UiContext& ctx = useWindow(800, 600);
  const test::UiPicture& pic = show();
  EXPECT_EQ(win().width, 460);
  EXPECT_EQ(win().height, 270);
  EXPECT_EQ(win().x, std::round((800 - 460) / 2.0));
  // "Close", the primary button, is 90 px at the right end of the footer.
  const UiRect close = test::dialogColourBox(pic, ctx.theme.accentColor);
  EXPECT_NEAR(close.w, 90, 1.5);
  EXPECT_NEAR(close.x + close.w, win().x + win().width - 8, 1.5);
  // No icon: the heading's text starts at the content's left edge, where the icon would be.
  EXPECT_GT(pic.count(ctx.theme.textColor, UiRect{win().x + 8, win().y + 40, 40, 24}, 60), 10);
  // "Licence Agreement" left of it, at least 90 px: it closes the box and opens the agreement
  // to be read.
  const double licenceW = std::max(90.0, textWidth(ctx, "Licence Agreement", 0, false) + 36);
  const double y = close.y + close.h / 2;
  frames(UiScript().click(close.x - 6 - licenceW / 2, y).next(), [&] { aboutBox(*app); });
  EXPECT_FALSE(win().open);
  EXPECT_TRUE(app->agreement.window->open);
  EXPECT_TRUE(app->agreement.reading);
}

TEST_F(About, TheIconStandsBesideTheName) {
  UiContext& ctx = useWindow(800, 600);
  auto icon = std::make_shared<Image>();
  icon->width = icon->height = 32;
  icon->channels = 4;
  for (int i = 0; i < 32 * 32; ++i) icon->pixels.insert(icon->pixels.end(), {20, 180, 90, 255});
  app->appIcon = icon;
  const test::UiPicture& pic = show();
  ASSERT_TRUE(app->aboutWindow.iconTexture);
  const double x = win().x + 8 + 28, y = win().y + 40 + 28;
  EXPECT_TRUE(pic.near(x, y, Color{20 / 255.f, 180 / 255.f, 90 / 255.f, 1}))
      << test::describe(pic.at(x, y));
  (void)ctx;
}

// Oracle: xdotool's real pointer presses "Close".
TEST_F(About, XdotoolCloses) {
  UiContext& ctx = useWindow(800, 600);
  openAboutBox(*app);
  const std::function<void()> box = [&] { aboutBox(*app); };
  windowFrames(box, 3);
  const UiRect close =
      test::dialogColourBox(test::UiDriver::get().picture(), ctx.theme.accentColor);
  ASSERT_GT(close.w, 0);
  xdotoolMove(close.x + close.w / 2, close.y + close.h / 2);
  ASSERT_TRUE(windowFramesUntil(
      box, [&] { return app->ui->mouse.x == static_cast<int>(close.x + close.w / 2); }));
  test::runOrFail("xdotool click 1");
  ASSERT_TRUE(windowFramesUntil(box, [&] { return !win().open; }));
}

}  // namespace
}  // namespace torlen
