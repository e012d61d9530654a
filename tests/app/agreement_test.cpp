// The end-user agreement in real frames of the program's main window: the page at start, its
// two answers, and the same text opened from the About box. Clicks go in as input events at the
// places the frame drew the buttons.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/window/start_pages.h"
#include "app_fixture.h"
#include "base/version.h"
#include "dialogs/common/common.h"
#include "support/ui_driver.h"

namespace torlen {
namespace {

using test::AppTest;
using test::FakeClock;
using test::QueuedEvents;

class AgreementTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    clock.install();
    events.install();
    app->ui->collectLabels = true;
  }

  void frame() {
    clock.now += 1;
    app->redrawRequest = true;
    ASSERT_TRUE(mainLoop(*app, loop));
  }

  bool shows(const std::string& text) const { return app->ui->labelTexts.count(text) > 0; }

  // Presses the widget labelled text and lets go of it in a pass of its own: false when that
  // pass ended the run.
  bool press(const std::string& text) {
    EXPECT_TRUE(shows(text)) << text;
    if (!shows(text)) return true;
    const UiRect r = app->ui->labelTexts.at(text);
    const double x = r.x + r.w / 2, y = r.y + r.h / 2;
    events.next = {test::move(x, y)};
    frame();
    events.next = {test::button(ieMouseDown, x, y)};
    frame();
    events.next = {test::button(ieMouseUp, x, y)};
    clock.now += 1;
    app->redrawRequest = true;
    return mainLoop(*app, loop);
  }

  std::string savedAcceptance() const {
    std::ifstream file(std::filesystem::path(app->settingsDir) / "settings.json");
    if (!file) return "<no settings.json>";
    return nlohmann::json::parse(file).value("eulaAccepted", "<none>");
  }

  // Every text of the laid-out agreement, one run after another.
  std::string laidOutText() const {
    std::string all;
    for (const RichLine& line : app->agreement.layout.lines)
      for (const RichItem& item : line.items)
        if (item.kind == RichItemKind::riText) all += item.text + " ";
    return all;
  }

  FakeClock clock;
  QueuedEvents events;
  MainLoop loop = newMainLoop({});
};

TEST_F(AgreementTest, ThePageShowsOnlyWhileTheAcceptedVersionIsNotTheRunningOne) {
  struct Case {
    std::string accepted;
    bool shown;
  };
  const Case cases[] = {{"", true}, {"1.0.9", true}, {"1.1.2-rc.1", true}, {kTorlenVersion, false}};
  for (const Case& c : cases) {
    app->settings.eulaAccepted = c.accepted;
    frame();
    frame();  // a window shows from its second frame
    EXPECT_EQ(agreementDue(*app), c.shown) << c.accepted;
    EXPECT_EQ(app->agreement.window->open, c.shown) << c.accepted;
    EXPECT_EQ(shows("I Agree"), c.shown) << c.accepted;
    EXPECT_EQ(shows("Quit"), c.shown) << c.accepted;
  }
}

TEST_F(AgreementTest, EscapeDoesNotTakeThePageAway) {
  app->settings.eulaAccepted.clear();
  frame();
  frame();
  events.next = {test::key(ieKeyDown, keyEscape, 0)};
  frame();
  events.next = {test::key(ieKeyUp, keyEscape, 0)};
  frame();
  frame();
  EXPECT_TRUE(app->agreement.window->open);
  EXPECT_TRUE(shows("I Agree"));
}

TEST_F(AgreementTest, IAgreeStoresTheRunningVersionAndSavesTheSettings) {
  app->settings.eulaAccepted.clear();
  frame();
  frame();
  // The built-in text, laid out through the rich-text engine.
  EXPECT_NE(laidOutText().find("warranty"), std::string::npos) << laidOutText();
  EXPECT_TRUE(press("I Agree"));
  EXPECT_EQ(app->settings.eulaAccepted, kTorlenVersion);
  EXPECT_EQ(savedAcceptance(), kTorlenVersion);
  frame();
  EXPECT_FALSE(app->agreement.window->open);
  EXPECT_FALSE(shows("I Agree"));
  EXPECT_FALSE(app->quitRequested);
}

TEST_F(AgreementTest, QuitSetsTheQuitFlagAndTheRunEndsWithoutAccepting) {
  app->settings.eulaAccepted.clear();
  frame();
  frame();
  // The loop sees the flag between passes and shuts down.
  EXPECT_FALSE(press("Quit"));
  EXPECT_TRUE(app->quitRequested);
  EXPECT_EQ(app->settings.eulaAccepted, "");
  EXPECT_EQ(savedAcceptance(), "");
}

TEST_F(AgreementTest, TheAboutBoxOpensTheSameTextWithCloseOnly) {
  openAboutBox(*app);
  frame();
  frame();
  EXPECT_TRUE(press("Licence Agreement"));
  frame();
  frame();
  EXPECT_FALSE(app->aboutWindow.window->open);
  EXPECT_TRUE(app->agreement.window->open);
  EXPECT_TRUE(shows("Close"));
  EXPECT_FALSE(shows("I Agree"));
  EXPECT_FALSE(shows("Quit"));
  EXPECT_NE(laidOutText().find("warranty"), std::string::npos);
  EXPECT_TRUE(press("Close"));
  frame();
  EXPECT_FALSE(app->agreement.window->open);
  EXPECT_EQ(app->settings.eulaAccepted, kTorlenVersion);
}

}  // namespace
}  // namespace torlen
