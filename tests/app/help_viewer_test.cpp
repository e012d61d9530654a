// The help viewer and the Print Manual dialog in the running program: the fixture manual through
// TORLEN_HELP, the real manual worker and search worker, a real X server.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "app/app_steps.h"
#include "app/loop/frame.h"
#include "app/topwindows/topwindows.h"
#include "app_fixture.h"
#include "help/printmanual/printmanual.h"
#include "help/search/search.h"
#include "help/viewer/viewer.h"
#include "help/viewer/viewer_steps.h"
#include "imaging/image_sniff.h"
#include "sheets/notes/notes.h"
#include "state/dock/dock.h"
#include "state/dock/dock_ids.h"
#include "support/test_support.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;
using test::AppTest;

fs::path fixtureManual() {
  return fs::path(std::getenv("TORLEN_SOURCE_DIR")) / "tests/fixtures/help/manual";
}

class HelpViewerTest : public AppTest {
 protected:
  void SetUp() override {
    ::setenv("TORLEN_HELP", fixtureManual().c_str(), 1);
    AppTest::SetUp();
  }
  void TearDown() override {
    if (app) {
      waitForManualWork(*app, 60);
      closeAllTopWindows(*app);
    }
    stopManualBuild();
    stopHelpSearch();
    AppTest::TearDown();
    ::unsetenv("TORLEN_HELP");
  }

  void frame() {
    makeWindowCurrent(window());
    beginWindowFrame(window().width, window().height, 0, 0, 0, 1, true);
    runFrame(*app, 1.0 / 60);
    presentWindow(window());
  }

  const HelpBook& book() { return *ensureHelpBook(*app); }
  std::int64_t topic(std::string_view id) { return topicIndexById(book(), id); }

  std::string storedPlace() {
    return test::runCommand("jq .helpPlace '" +
                            (fs::path(app->settingsDir) / "settings.json").string() + "'")
        .output;
  }
};

TEST_F(HelpViewerTest, HistoryRecordsOnlyWhileHelpIsShown) {
  HelpViewerState& h = app->helpViewer;
  app->settings.helpPlace = 1;
  const std::int64_t speed = topic("speed"), window = topic("interface");
  ASSERT_GE(speed, 0);
  ASSERT_GE(window, 0);
  // Opening Help on a topic records nothing; going on while it is shown records the old one.
  showHelpTopic(*app, speed);
  EXPECT_TRUE(h.helpBack.empty());
  EXPECT_EQ(h.helpTopic, speed);
  h.helpForward = {0};
  showHelpTopic(*app, window);
  EXPECT_EQ(h.helpBack, std::vector<std::int64_t>{speed});
  EXPECT_TRUE(h.helpForward.empty());

  // Back then Forward leaves both lists as they were.
  helpGoBack(*app);
  EXPECT_EQ(h.helpTopic, speed);
  EXPECT_EQ(h.helpForward, std::vector<std::int64_t>{window});
  helpGoForward(*app);
  EXPECT_EQ(h.helpTopic, window);
  EXPECT_EQ(h.helpBack, std::vector<std::int64_t>{speed});
  EXPECT_TRUE(h.helpForward.empty());

  // Out of range: ignored.
  navigateHelp(*app, 100000, true);
  EXPECT_EQ(h.helpTopic, window);
}

TEST_F(HelpViewerTest, AnIdAskedForBeforeTheBookArrivesOpensWithIt) {
  HelpViewerState& h = app->helpViewer;
  app->settings.helpPlace = 1;
  h.helpBook = nullptr;
  h.helpLoading = false;
  showHelpTopicById(*app, "tooldb-diameter");
  EXPECT_EQ(h.helpPendingId, "tooldb-diameter");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!h.helpBook && std::chrono::steady_clock::now() < until) {
    pollManualJobs(*app);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(h.helpBook);
  EXPECT_EQ(h.helpTopic, topic("tooldb-diameter"));
  EXPECT_TRUE(h.helpPendingId.empty());
}

TEST_F(HelpViewerTest, PlacementMovesHelpBetweenTheDockAndItsOwnWindow) {
  HelpViewerState& h = app->helpViewer;
  app->settings.helpPlace = 1;
  showHelpTopic(*app, topic("speed"));
  ASSERT_TRUE(findDockPanel(*app, kHelpPanelId).found());

  setHelpPlace(*app, 2);
  EXPECT_FALSE(findDockPanel(*app, kHelpPanelId).found());
  const TopWindowRef own = findTopWindowByKey(*app, kHelpPanelId);
  ASSERT_TRUE(own);
  EXPECT_EQ(h.helpTopic, topic("speed"));
  EXPECT_EQ(storedPlace(), "2\n");
  frame();
  const std::vector<unsigned long> shown = test::processWindows("Torlen Help");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(test::xWindowSize(shown[0]), std::make_pair(960, 760));

  setHelpPlace(*app, 1);
  EXPECT_FALSE(findTopWindowByKey(*app, kHelpPanelId));
  EXPECT_TRUE(panelShown(*app, kHelpPanelId));
  EXPECT_EQ(storedPlace(), "1\n");

  // A window that cannot be made: the side panel, with a word why.
  closeHelp(*app);
  app->settings.helpPlace = 2;
  h.openWindow = [](AppState&) { return false; };
  showHelpTopic(*app, -1);
  EXPECT_EQ(statusLineText(*app),
            "Help could not open a window of its own: it opens in the side panel");
  EXPECT_EQ(app->settings.helpPlace, 1);
  EXPECT_TRUE(panelShown(*app, kHelpPanelId));
}

TEST_F(HelpViewerTest, SearchPostsEveryQueryAndEnterOpensTheFirstHit) {
  HelpViewerState& h = app->helpViewer;
  app->settings.helpPlace = 1;
  showHelpTopic(*app, 0);
  EXPECT_EQ(trimHelpQuery(" \t\xC2\xA0 "), "");
  // Spaces only post nothing.
  h.helpQuery = "   ";
  frame();
  EXPECT_TRUE(h.helpPostedQuery.empty());

  h.helpQuery = "spindle";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (h.helpResultsQuery != "spindle" && std::chrono::steady_clock::now() < until) frame();
  EXPECT_EQ(h.helpPostedQuery, "spindle");
  ASSERT_FALSE(h.helpResults.empty());
  const std::int64_t first = h.helpResults.front().topic;

  // Enter in the field: the focus comes with Ctrl+F, then the key goes to the field.
  UiContext& ui = *app->ui;
  h.helpFocusSearch = true;
  frame();
  EXPECT_EQ(ui.focusId, widgetId(ui, "helpsearch"));
  InputEvent enter;
  enter.kind = ieKeyDown;
  enter.key = keyEnter;
  feedInputEvent(ui, enter);
  frame();
  EXPECT_EQ(h.helpTopic, first);
  EXPECT_EQ(h.helpTerms, std::vector<std::string>{"spindle"});
  // The dock's Help is narrow: the field empties and the page shows.
  EXPECT_TRUE(h.helpQuery.empty());
}

// The labels the viewer reports when drawn alone in a rectangle of this width.
std::vector<std::string> helpLabels(AppState& app, OsWindow& window, double width) {
  std::vector<std::string> labels;
  UiContext& ui = *app.ui;
  ui.labelHook = [&](std::string_view, std::string_view text) { labels.emplace_back(text); };
  makeWindowCurrent(window);
  beginWindowFrame(window.width, window.height, 1, 1, 1, 1, true);
  beginUiFrame(ui, 1.0 / 60);
  drawHelp(app, UiRect{0, 0, width, 600});
  endUiFrame(ui);
  presentWindow(window);
  ui.labelHook = nullptr;
  return labels;
}

bool has(const std::vector<std::string>& labels, std::string_view text) {
  return std::find(labels.begin(), labels.end(), text) != labels.end();
}

TEST_F(HelpViewerTest, TheToolbarIsWideFrom620AndTheResultsCountTheirTopics) {
  HelpViewerState& h = app->helpViewer;
  ensureHelpBook(*app);
  const std::vector<std::string> wide = helpLabels(*app, window(), 620);
  EXPECT_TRUE(has(wide, "Print Manual...") && has(wide, "Contents"));
  EXPECT_TRUE(has(wide, "Getting Started"));  // the contents list beside the page
  const std::vector<std::string> narrow = helpLabels(*app, window(), 619);
  EXPECT_FALSE(has(narrow, "Print Manual..."));

  // The results list's caption.
  h.helpPostedBook = h.helpBook;
  h.helpPostedQuery = h.helpResultsQuery = "x";
  h.helpQuery = "x";
  h.helpResults = {HelpSearchHit{topic("speed"), 1, ""}};
  EXPECT_TRUE(has(helpLabels(*app, window(), 800), "1 topic"));
  h.helpQuery.clear();
  stopHelpSearch();
}

// One frame of the viewer alone in rect, the events fed first; the pixels before the present.
std::vector<std::uint8_t> drawHelpAlone(AppState& app, OsWindow& window, const UiRect& rect,
                                        std::vector<InputEvent> events,
                                        const std::function<std::vector<std::uint8_t>()>& read) {
  UiContext& ui = *app.ui;
  makeWindowCurrent(window);
  beginWindowFrame(window.width, window.height, 1, 1, 1, 1, true);
  for (const InputEvent& e : events) feedInputEvent(ui, e);
  beginUiFrame(ui, 1.0 / 60);
  drawHelp(app, rect);
  endUiFrame(ui);
  std::vector<std::uint8_t> pixels = read ? read() : std::vector<std::uint8_t>{};
  presentWindow(window);
  return pixels;
}

InputEvent pointerAt(double x, double y) {
  InputEvent e;
  e.kind = ieMouseMove;
  e.x = x;
  e.y = y;
  return e;
}

InputEvent keyOf(KeyCode key) {
  InputEvent e;
  e.kind = ieKeyDown;
  e.key = key;
  return e;
}

TEST_F(HelpViewerTest, ThePageScrollsToTheTopicAndHighlightsTheSearchWords) {
  HelpViewerState& h = app->helpViewer;
  const UiRect rect{0, 0, 960, 160};  // shorter than the chapter: it scrolls
  const auto draw = [&](std::vector<InputEvent> events = {}, bool read = false) {
    return drawHelpAlone(
        *app, window(), rect, std::move(events),
        read ? std::function<std::vector<std::uint8_t>()>([this] { return readBack(); }) : nullptr);
  };
  const std::int64_t speed = topic("speed");
  h.helpTerms = {"clamps", "hands"};
  navigateHelp(*app, speed, false);
  const std::vector<std::uint8_t> pixels = draw({}, true);
  const double margin = 28,
               maxScroll = std::max(0.0, h.helpLayout.height + 2 * margin - (160 - 32));
  ASSERT_GT(maxScroll, 0);
  double headingY = 0;
  for (const RichLine& line : h.helpLayout.lines)
    if (line.block == book().topics[static_cast<std::size_t>(speed)].block) {
      headingY = line.y;
      break;
    }
  EXPECT_DOUBLE_EQ(h.helpScroll, std::min(maxScroll, headingY + margin - 12));
  // The highlight over the page's white: (1, 0.82, 0.2) at alpha 0.45.
  std::size_t highlighted = 0;
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
    if (std::abs(pixels[i] - 255) <= 2 && std::abs(pixels[i + 1] - 234) <= 2 &&
        std::abs(pixels[i + 2] - 163) <= 2)
      ++highlighted;
  EXPECT_GT(highlighted, 50u);

  // A chapter's first topic: the very top. Keys over the page: End, then Home; the wheel.
  navigateHelp(*app, topic("interface"), true);
  draw();
  EXPECT_EQ(h.helpScroll, 0);
  draw({pointerAt(600, 100), keyOf(keyEnd)});
  EXPECT_DOUBLE_EQ(h.helpScroll, maxScroll);
  draw({pointerAt(600, 100), keyOf(keyHome)});
  EXPECT_EQ(h.helpScroll, 0);
  InputEvent wheel = pointerAt(600, 100);
  wheel.kind = ieWheel;
  wheel.dy = -1;
  draw({pointerAt(600, 100), wheel});
  EXPECT_DOUBLE_EQ(h.helpScroll, std::min(maxScroll, 48.0));
}

TEST_F(HelpViewerTest, LinksGoToTopicsOrSayWhatIsMissing) {
  HelpViewerState& h = app->helpViewer;
  app->settings.helpPlace = 1;
  showHelpTopic(*app, 0);
  followHelpLink(*app, "#missing");
  EXPECT_EQ(statusLineText(*app), "No help topic #missing");
  EXPECT_EQ(h.helpTopic, 0);
  followHelpLink(*app, "#interface");
  EXPECT_EQ(h.helpTopic, topic("interface"));
  EXPECT_EQ(h.helpBack, std::vector<std::int64_t>{0});
  followHelpLink(*app, "help:images/clamp.svg");
  EXPECT_EQ(h.helpTopic, topic("interface"));
  // The book's pictures reach the page: a picture reference, not a link.
  EXPECT_EQ(imageKey(*app, "help:images/window.png"), "help:images/window.png");
  EXPECT_EQ(imageKey(*app, "help:images/none.png"), "");
}

TEST_F(HelpViewerTest, AWebLinkGoesToTheDesktopsHandlerAndAnUnsafeOneDoesNot) {
  // A stub xdg-open first on the PATH records what it was given.
  const fs::path bin = test::AppEnvironment::home() / "bin";
  const fs::path record = test::AppEnvironment::home() / "xdg-open.args";
  fs::create_directories(bin);
  {
    std::ofstream stub(bin / "xdg-open");
    stub << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << ".part'\nmv '"
         << record.string() << ".part' '" << record.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  followHelpLink(*app, "https://example.com/torlen");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(record) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(fs::exists(record));
  std::ifstream in(record);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "https://example.com/torlen\n");
  fs::remove_all(bin);
  fs::remove(record);

  followHelpLink(*app, "file.desktop");
  EXPECT_EQ(statusLineText(*app), "Could not open file.desktop");
}

TEST_F(HelpViewerTest, TwoSavesAndAnImmediateQuitLeaveTwoWholeFiles) {
  const fs::path a = test::AppEnvironment::home() / "first manual.pdf";
  const fs::path b = test::AppEnvironment::home() / "second manual.pdf";
  saveManualPdf(*app, a.string());
  saveManualPdf(*app, b.string());
  waitForManualWork(*app, 60);
  EXPECT_EQ(app->printedManual.manualSaves, 0);
  for (const fs::path& p : {a, b}) {
    ASSERT_TRUE(fs::exists(p)) << p;
    EXPECT_EQ(test::runCommand("qpdf --check '" + p.string() + "' >/dev/null 2>&1; echo $?").output,
              "0\n");
  }
  const std::string pages =
      test::runCommand("pdfinfo '" + b.string() + "' | awk '/^Pages:/ {print $2}'").output;
  EXPECT_EQ(statusLineText(*app),
            "Saved second manual.pdf (" + pages.substr(0, pages.size() - 1) + " pages)");
  fs::remove(a);
  fs::remove(b);
}

TEST_F(HelpViewerTest, ThePrintManualDialogLaysTheManualOutAndKeepsItsZoom) {
  openPrintManual(*app);
  EXPECT_TRUE(app->printedManual.manualPreparing);
  waitForManualWork(*app, 60);
  ASSERT_TRUE(app->printedManual.manualDoc);
  EXPECT_FALSE(app->printedManual.manualDoc->pages.empty());
  frame();
  frame();

  // Letter asked for while an A4 layout runs: only the newest request's pages are taken.
  app->settings.sheetPaper = 0;
  openPrintManual(*app);
  app->settings.sheetPaper = 1;
  app->printedManual.manualPreparing = false;
  openPrintManual(*app);
  waitForManualWork(*app, 60);
  ASSERT_TRUE(app->printedManual.manualDoc);
  EXPECT_NEAR(app->printedManual.manualDoc->pages.front().width, 215.9, 1e-6);

  // At UI scale 2 "75%" is 5.66 pixels per mm.
  app->ui->scale = 2;
  app->printedManual.manualZoom = 2 * 2.83;
  frame();
  EXPECT_NEAR(app->printedManual.manualZoom, 5.66, 1e-9);
  app->ui->scale = 1;
}

// Oracle: poppler's pdftoppm of the saved manual's first page against the preview on screen.
TEST_F(HelpViewerTest, ThePreviewShowsTheFirstPageAsPopplerDrawsIt) {
  app->settings.ownWindows = false;
  app->settings.sheetPaper = 0;
  openPrintManual(*app);
  waitForManualWork(*app, 60);
  ASSERT_TRUE(app->printedManual.manualDoc);
  app->printedManual.manualZoom = 3.78;  // "100%" at UI scale 1
  std::vector<std::uint8_t> screen;
  for (int i = 0; i < 4; ++i) {
    makeWindowCurrent(window());
    beginWindowFrame(window().width, window().height, 0, 0, 0, 1, true);
    runFrame(*app, 1.0 / 60);
    screen = readBack();
    presentWindow(window());
  }
  const std::int64_t w = window().width;
  const auto at = [&](std::int64_t x, std::int64_t y) { return &screen[(y * w + x) * 4]; };
  const auto white = [&](std::int64_t x, std::int64_t y) {
    const std::uint8_t* p = at(x, y);
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  };
  // The page is the white rectangle right of the options column, below the dialog's title.
  const std::int64_t row = 400;
  std::int64_t left = 520;
  while (left < w - 1 && !white(left, row)) ++left;
  std::int64_t top = 100;
  while (top < row && !white(left + 40, top)) ++top;
  ASSERT_LT(left, 700);
  ASSERT_LT(top, 200);

  const fs::path pdf = test::AppEnvironment::home() / "preview manual.pdf";
  saveManualPdf(*app, pdf.string());
  waitForManualWork(*app, 60);
  const fs::path png = test::AppEnvironment::home() / "page";
  ASSERT_EQ(test::runCommand("pdftoppm -r 96 -f 1 -l 1 -singlefile -png '" + pdf.string() + "' '" +
                             png.string() + "'; echo $?")
                .output,
            "0\n");
  const ImagePtr poppler = loadImageFile(png.string() + ".png");
  ASSERT_TRUE(poppler);
  // The part of the page in view: 560 x 500 pixels from its corner.
  double squares = 0;
  std::int64_t count = 0;
  for (std::int64_t y = 0; y < 500; ++y)
    for (std::int64_t x = 0; x < 560; ++x) {
      const std::uint8_t* s = at(left + x, top + y);
      const std::uint8_t* p =
          &poppler->pixels[static_cast<std::size_t>((y * poppler->width + x) * poppler->channels)];
      for (int c = 0; c < 3; ++c) {
        const double d = static_cast<double>(s[c]) - static_cast<double>(p[c]);
        squares += d * d;
        ++count;
      }
    }
  const double mse = squares / static_cast<double>(count);
  const double psnr = mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
  RecordProperty("psnr", std::to_string(psnr));
  EXPECT_GE(psnr, 24) << "page at " << left << ", " << top;
  fs::remove(pdf);
  fs::remove(png.string() + ".png");
}

}  // namespace
}  // namespace torlen
