// The built-in manual on screen: every chapter drawn by the help page in a 1000 x 760 rectangle
// of a real window until its pictures are in, then read back.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_steps.h"
#include "app/loop/frame.h"
#include "app/topwindows/topwindows.h"
#include "app_fixture.h"
#include "help/book/book.h"
#include "help/manualbuild/manualbuild.h"
#include "help/search/search.h"
#include "help/viewer/viewer.h"
#include "help/viewer/viewer_steps.h"
#include "paperwork/notes/notes.h"
#include "support/test_support.h"

namespace torlen {
namespace {

class BuiltinManualScreen : public test::AppTest {
 protected:
  void SetUp() override {
    ::unsetenv("TORLEN_HELP");
    // A book an earlier case's folder gave may still wait in the worker: start afresh.
    stopManualBuild();
    AppTest::SetUp();
  }
  void TearDown() override {
    if (app) {
      waitForManualWork(*app, 60);
      closeAllTopWindows(*app);
    }
    // The built-in book's load that start-up asked for goes with this case, not to the next.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (manualBusy() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    takeManualResults();
    stopManualBuild();
    stopHelpSearch();
    AppTest::TearDown();
  }

  // One frame of the help page alone in the rectangle; with read, its pixels before the
  // present.
  std::vector<std::uint8_t> drawPage(const UiRect& rect, const std::function<bool()>& read) {
    UiContext& ui = *app->ui;
    makeWindowCurrent(window());
    beginWindowFrame(window().width, window().height, 1, 1, 1, 1, true);
    beginUiFrame(ui, 1.0 / 60);
    drawHelp(*app, rect);
    endUiFrame(ui);
    std::vector<std::uint8_t> pixels;
    if (read()) pixels = readBack();
    presentWindow(window());
    return pixels;
  }
};

TEST_F(BuiltinManualScreen, EveryChapterShowsItsTextAndPictures) {
  waitForManualWork(*app, 60);
  installHelpBook(*app, buildHelpBook(builtinHelpSource()));
  const HelpBook& book = *ensureHelpBook(*app);
  ASSERT_EQ(book.chapters.size(), 24u);
  app->settings.helpPlace = 1;
  const UiRect rect{0, 0, 1000, 760};
  const std::int64_t width = window().width;
  for (const HelpChapter& chapter : book.chapters) {
    navigateHelp(*app, chapter.firstTopic, false);
    // Frames until no picture is left for a later frame; the last one is read back.
    std::vector<std::uint8_t> pixels;
    for (int frame = 0; frame < 400; ++frame) {
      app->redrawRequest = false;
      const auto last = [&] { return (!app->redrawRequest && frame > 1) || frame == 399; };
      pixels = drawPage(rect, last);
      if (last()) break;
    }
    EXPECT_FALSE(app->redrawRequest) << chapter.fileName;
    // Each picture of the chapter has its texture: none is drawn as the missing-picture frame.
    std::int64_t pictures = 0;
    for (const RichLine& line : app->helpViewer.helpLayout.lines)
      for (const RichItem& item : line.items) {
        if (item.kind != RichItemKind::riImage) continue;
        ++pictures;
        const auto found = app->projectNotes.textures.find(imageKey(*app, item.image));
        ASSERT_NE(found, app->projectNotes.textures.end()) << chapter.fileName << ": " << item.image;
        EXPECT_TRUE(found->second.texture) << chapter.fileName << ": " << item.image;
      }
    // The first screen is no empty page: many pixels of the page are not its white.
    std::int64_t marked = 0;
    for (std::int64_t y = 40; y < 750; y += 2)
      for (std::int64_t x = 300; x < 990; x += 2) {
        const std::uint8_t* p = pixels.data() + (y * width + x) * 4;
        if (3 * 255 - p[0] - p[1] - p[2] > 60) ++marked;
      }
    EXPECT_GT(marked, 2000) << chapter.fileName << " (" << pictures << " pictures)";
  }
}

}  // namespace
}  // namespace torlen
