// The help viewer and the Print Manual dialog in the running program: the fixture manual through
// TORLEN_HELP, the real manual worker and search worker, a real X server.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <unordered_map>

#include "app/app_steps.h"
#include "app/loop/frame.h"
#include "app/topwindows/topwindows.h"
#include "app_fixture.h"
#include "help/printmanual/printmanual.h"
#include "help/search/search.h"
#include "help/viewer/viewer.h"
#include "help/viewer/viewer_steps.h"
#include "imaging/image_sniff.h"
#include "paperwork/notes/notes.h"
#include "state/dock/dock.h"
#include "state/dock/dock_ids.h"
#include "support/test_support.h"
#include "support/ui_driver.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;
using test::AppTest;

// Runs the help viewer and the Print Manual dialog against real workers, with the fixture manual
// as the book. The cases change the viewer's state or feed input, draw frames, and then check the
// state, the reported labels, the pixels or the files written. Some frames are the whole
// program's; others draw the viewer alone in a chosen rectangle, which makes its layout
// predictable. Work done by a worker reaches the app only when frames or polls collect it, so the
// cases wait in loops with a deadline. Saved PDFs are checked with outside tools.
fs::path fixtureManual() {
  return fs::path(std::getenv("TORLEN_SOURCE_DIR")) / "tests/fixtures/help/manual";
}

class HelpViewerTest : public AppTest {
 protected:
  void SetUp() override {
    ::setenv("TORLEN_HELP", fixtureManual().c_str(), 1);
    // The variable is set first because the program's start-up already asks for the manual.
    AppTest::SetUp();
  }
  void TearDown() override {
    if (app) {
      // Pending jobs finish and the large windows close while the app is alive; the workers stop
      // before the base class takes the app down.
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

  // An index belongs to the book that the app holds at the time. After another book is installed,
  // topics have to be looked up again by id.
  const HelpBook& book() { return *ensureHelpBook(*app); }
  std::int64_t topic(std::string_view id) { return topicIndexById(book(), id); }

  std::string storedPlace() {
    // jq ends its output with a line feed, so the callers compare with "1\n" or "2\n". Reading the
    // file shows that the choice was stored and not only changed in memory.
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
  // A made-up forward entry shows that going to a new topic clears the forward list.
  h.helpForward = {0};
  showHelpTopic(*app, window);
  EXPECT_EQ(h.helpBack, std::vector<std::int64_t>{speed});
  EXPECT_TRUE(h.helpForward.empty());

  // Back then Forward leaves both lists as they were.
  helpGoBack(*app);
  // Going back moves the topic being left to the forward list; going forward moves it to the back
  // list again.
  EXPECT_EQ(h.helpTopic, speed);
  EXPECT_EQ(h.helpForward, std::vector<std::int64_t>{window});
  helpGoForward(*app);
  EXPECT_EQ(h.helpTopic, window);
  EXPECT_EQ(h.helpBack, std::vector<std::int64_t>{speed});
  EXPECT_TRUE(h.helpForward.empty());

  // Out of range: ignored.
  navigateHelp(*app, 100000, true);
  // An index past the book's last topic leaves the current one in place instead of being clamped.
  EXPECT_EQ(h.helpTopic, window);
}

TEST_F(HelpViewerTest, AnIdAskedForBeforeTheBookArrivesOpensWithIt) {
  HelpViewerState& h = app->helpViewer;
  app->settings.helpPlace = 1;
  // The app is put back to having no book and no load under way, so the request itself has to
  // start one and keep the id until the book comes.
  h.helpBook = nullptr;
  h.helpLoading = false;
  showHelpTopicById(*app, "tooldb-diameter");
  EXPECT_EQ(h.helpPendingId, "tooldb-diameter");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!h.helpBook && std::chrono::steady_clock::now() < until) {
    // No frames run here, so the loop has to poll for the loaded book itself. The deadline turns a
    // stuck worker into a failed case rather than an endless one.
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

  // Place 2 is a window of its own and place 1 the side panel. The move must take Help out of the
  // old place, keep its topic and store the choice.
  setHelpPlace(*app, 2);
  EXPECT_FALSE(findDockPanel(*app, kHelpPanelId).found());
  const TopWindowRef own = findTopWindowByKey(*app, kHelpPanelId);
  ASSERT_TRUE(own);
  EXPECT_EQ(h.helpTopic, topic("speed"));
  EXPECT_EQ(storedPlace(), "2\n");
  // The window is drawn once before the X server is asked for its title and size.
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
  // The hook stands in for a window system that refuses. The setting was changed directly, so it
  // is showHelpTopic that meets the failure, falls back to the dock and puts the setting back to
  // 1.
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
  // The bytes C2 A0 are a no-break space in UTF-8; it is trimmed like a blank or a tab.
  EXPECT_EQ(trimHelpQuery(" \t\xC2\xA0 "), "");
  // Spaces only post nothing.
  h.helpQuery = "   ";
  frame();
  EXPECT_TRUE(h.helpPostedQuery.empty());

  h.helpQuery = "spindle";
  // Each frame both posts a changed query and takes results that have arrived, so drawing is what
  // moves the search forward.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (h.helpResultsQuery != "spindle" && std::chrono::steady_clock::now() < until) frame();
  EXPECT_EQ(h.helpPostedQuery, "spindle");
  ASSERT_FALSE(h.helpResults.empty());
  // Kept before Enter is pressed, because opening the hit empties the query.
  const std::int64_t first = h.helpResults.front().topic;

  // Enter in the field: the focus comes with Ctrl+F, then the key goes to the field.
  UiContext& ui = *app->ui;
  h.helpFocusSearch = true;
  // The focus request is served while the field is drawn. Enter sent before this frame would not
  // reach the field.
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
  // The hook refers to the local list, so it has to be removed before this function returns; a
  // later frame would otherwise write to a list that is gone.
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
  // One pixel less than 620 drops the print button, which fixes the exact width where the toolbar
  // changes.
  const std::vector<std::string> narrow = helpLabels(*app, window(), 619);
  EXPECT_FALSE(has(narrow, "Print Manual..."));

  // The results list's caption.
  h.helpPostedBook = h.helpBook;
  // The posted book, the posted query and the results' query all agree with the field, so the
  // frame has nothing to post and the hand-made hit stays. A single hit also checks the singular
  // "topic".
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
  // Events go in before the UI frame begins, so this same frame acts on them. A press and its
  // release therefore need separate calls when a frame must lie between them.
  for (const InputEvent& e : events) feedInputEvent(ui, e);
  beginUiFrame(ui, 1.0 / 60);
  drawHelp(app, rect);
  endUiFrame(ui);
  // Pixels are taken before the present; without a reader the result is empty and the cost of
  // reading back is saved.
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
  // The first draw lays the chapter out and then applies the scroll that navigation asked for, so
  // the layout and the scroll can be read only after it.
  const std::vector<std::uint8_t> pixels = draw({}, true);
  const double margin = 28,
               maxScroll = std::max(0.0, h.helpLayout.height + 2 * margin - (160 - 32));
  ASSERT_GT(maxScroll, 0);
  double headingY = 0;
  // The topic's first laid-out line is its heading; later lines of the same block would give a
  // lower position.
  for (const RichLine& line : h.helpLayout.lines)
    if (line.block == book().topics[static_cast<std::size_t>(speed)].block) {
      headingY = line.y;
      break;
    }
  // The heading comes to rest 12 pixels below the page's top edge. For a heading at y 100 the
  // scroll is 100 + 28 - 12 = 116, and 28 + 100 - 116 = 12. Near the chapter's end the scroll
  // stops at its maximum instead.
  EXPECT_DOUBLE_EQ(h.helpScroll, std::min(maxScroll, headingY + margin - 12));
  // The highlight over the page's white: (1, 0.82, 0.2) at alpha 0.45.
  std::size_t highlighted = 0;
  // Over white, green is 255 * (0.55 + 0.45 * 0.82) = 234 and blue is 255 * (0.55 + 0.45 * 0.2) =
  // 163, while red stays 255.
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
    if (std::abs(pixels[i] - 255) <= 2 && std::abs(pixels[i + 1] - 234) <= 2 &&
        std::abs(pixels[i + 2] - 163) <= 2)
      ++highlighted;
  EXPECT_GT(highlighted, 50u);

  // A chapter's first topic: the very top. Keys over the page: End, then Home; the wheel.
  navigateHelp(*app, topic("interface"), true);
  draw();
  EXPECT_EQ(h.helpScroll, 0);
  // The pointer is placed over the page in the same frame as the key, as the page takes these keys
  // while the pointer is on it.
  draw({pointerAt(600, 100), keyOf(keyEnd)});
  EXPECT_DOUBLE_EQ(h.helpScroll, maxScroll);
  draw({pointerAt(600, 100), keyOf(keyHome)});
  EXPECT_EQ(h.helpScroll, 0);
  InputEvent wheel = pointerAt(600, 100);
  wheel.kind = ieWheel;
  wheel.dy = -1;
  draw({pointerAt(600, 100), wheel});
  // One wheel step down moves the page by 48 pixels, or by less where the chapter ends sooner.
  EXPECT_DOUBLE_EQ(h.helpScroll, std::min(maxScroll, 48.0));
}

// The fixture manual with a second link to a topic in its first chapter, on a line of its own.
HelpBookRef twoLinkBook() {
  HelpSource source = readHelpFolder(fixtureManual());
  std::string& text = source.chapters.front().text;
  const std::string first = "See [the window](#interface).";
  // The sentence must be in the chapter's text: if it were not found, replace would throw. The
  // blank line puts the new link in a paragraph of its own, so the two links cannot share a line.
  text.replace(text.find(first), first.size(), first + "\n\nOr go to [the speed](#speed).");
  return buildHelpBook(source);
}

TEST_F(HelpViewerTest, TheLinkUnderThePointerAtTheReleaseIsFollowed) {
  HelpViewerState& h = app->helpViewer;
  installHelpBook(*app, twoLinkBook());
  // Without the contents list the page starts at x 0, which the origin worked out below relies on.
  h.helpShowContents = false;
  const UiRect rect{0, 0, 600, 500};  // narrow: the page fills the body
  const auto draw = [&](std::vector<InputEvent> events) {
    drawHelpAlone(*app, window(), rect, std::move(events), nullptr);
  };
  navigateHelp(*app, 0, false);
  draw({});
  // Where each link lies on the screen: the layout's points under it, moved by the page's origin.
  const double s = app->ui->scale, margin = 28 * s;
  const double sb = app->ui->theme.scrollBarWidth * s;
  const UiRect page{0, rowPx(*app->ui) + 8 * s, rect.w, rect.h - rowPx(*app->ui) - 8 * s};
  // The text is centred in the width left of the scroll bar, but never closer to the edge than the
  // margin.
  const double ox = page.x + std::max(margin, (page.w - sb - h.helpLayoutWidth) / 2);
  const double oy = page.y + margin - h.helpScroll;
  const RichDoc& doc = *book().chapters.front().doc;
  std::map<std::string, std::pair<double, double>> at;
  // The scan stops at the bottom of the visible page, since a link below it could not be clicked.
  for (double y = 0; y < h.helpLayout.height && y < page.h - margin; y += 1)
    for (double x = 0; x < h.helpLayoutWidth; x += 2) {
      const std::int64_t n = helpLinkAt(doc, h.helpLayout, x, y);
      // Link numbers start at 1 and anything lower means no link, hence the n - 1 for the list.
      const std::string url = n > 0 ? doc.links[static_cast<std::size_t>(n - 1)].url : "";
      // The first point found for a link is kept and moved 3 pixels inward, away from the edge
      // where rounding could miss it.
      if (url.starts_with("#") && !at.contains(url)) at[url] = {ox + x + 3, oy + y + 3};
    }
  ASSERT_TRUE(at.contains("#interface") && at.contains("#speed"));
  at[""] = {ox + 2, oy + h.helpLayout.lines.front().y + 3};  // the heading: no link
  for (const auto& [url, point] : at) {
    draw({pointerAt(point.first, point.second)});
    // The hand must show over both links and must not show over the heading.
    EXPECT_EQ(app->ui->cursor == curHand, !url.empty()) << url;
  }

  struct Case {
    std::string press, release, topic;  // topic: "" stays on the first
  };
  // The press has to start on a link and the release has to end on one, but they need not be the
  // same: pressing on one and releasing on the other follows the second. Starting or ending on the
  // heading follows nothing.
  const std::vector<Case> cases = {
      {"#interface", "#interface", "interface"},
      {"#interface", "#speed", "speed"},
      {"#speed", "", ""},
      {"", "#speed", ""},
  };
  for (const Case& c : cases) {
    navigateHelp(*app, 0, false);
    // The pointer leaves the page between cases, so no hover is carried into the next one.
    draw({pointerAt(600, 700)});
    const auto [px, py] = at[c.press];
    const auto [rx, ry] = at[c.release];
    // Press, move and release each get a frame of their own, so the viewer sees the pointer over
    // the second place before the button goes up.
    draw({pointerAt(px, py), test::button(ieMouseDown, px, py)});
    draw({pointerAt(rx, ry)});
    draw({test::button(ieMouseUp, rx, ry)});
    EXPECT_EQ(h.helpTopic, c.topic.empty() ? 0 : topic(c.topic)) << c.press << " " << c.release;
  }
}

TEST_F(HelpViewerTest, AScrollBarDragReleasedOutsideThePageKeepsItsScroll) {
  HelpViewerState& h = app->helpViewer;
  h.helpShowContents = false;
  navigateHelp(*app, topic("interface"), false);
  const UiRect rect{0, 0, 600, 160};  // narrow and shorter than the chapter
  const auto draw = [&](std::vector<InputEvent> events) {
    drawHelpAlone(*app, window(), rect, std::move(events), nullptr);
  };
  draw({});
  const double s = app->ui->scale;
  const double top = rowPx(*app->ui) + 8 * s;
  // The middle of the scroll bar's width, so a press there takes hold of the bar and not of the
  // text beside it.
  const double barX = rect.w - app->ui->theme.scrollBarWidth * s / 2;
  // The chapter with a margin of 28 above and below must be taller than the page, or there would
  // be nothing to drag.
  ASSERT_GT(h.helpLayout.height + 56 * s, rect.h - top);
  // Released right of the page, then below the window's page: the scroll stays where the
  // drag left it, and the pointer moving afterwards, or a press on the page, moves nothing.
  for (const auto& [qx, qy] : {std::pair{700.0, top + 26}, std::pair{barX, 400.0}}) {
    h.helpScroll = 0;
    draw({pointerAt(300, 700)});
    // With the scroll at 0 the thumb is at the top, so a press 6 pixels down lands on it; the next
    // frame drags it 20 pixels.
    draw({pointerAt(barX, top + 6), test::button(ieMouseDown, barX, top + 6)});
    draw({pointerAt(barX, top + 26)});
    EXPECT_GT(h.helpScroll, 0);
    draw({pointerAt(qx, qy)});
    // Taken after the pointer has left the page but before the button goes up, so the final check
    // covers the release and everything after it.
    const double dragged = h.helpScroll;
    draw({test::button(ieMouseUp, qx, qy)});
    // Had the release outside been missed, the drag would still be held and this move along the
    // bar would change the scroll.
    draw({pointerAt(barX, top + 60)});
    // A press and a move on the text must not scroll either, which shows that no part of the old
    // drag is left.
    draw({pointerAt(300, top + 40), test::button(ieMouseDown, 300, top + 40)});
    draw({pointerAt(300, top + 90)});
    draw({test::button(ieMouseUp, 300, top + 90)});
    EXPECT_DOUBLE_EQ(h.helpScroll, dragged) << qx << ", " << qy;
  }
}

// The texts and their rectangles that one frame of the viewer alone shows at this width.
std::unordered_map<std::string, UiRect> helpTexts(AppState& app, OsWindow& window, double width) {
  UiContext& ui = *app.ui;
  // Collecting is on for this one frame only, and the caller gets a copy that later frames do not
  // change.
  ui.collectLabels = true;
  drawHelpAlone(app, window, UiRect{0, 0, width, 600}, {}, nullptr);
  ui.collectLabels = false;
  return ui.labelTexts;
}

TEST_F(HelpViewerTest, TheResultsListSaysWhileItSearchesAndWhenNothingIsFound) {
  HelpViewerState& h = app->helpViewer;
  ensureHelpBook(*app);
  const std::string searching = "Searching...";
  struct Case {
    std::string query;
    bool answered;     // false: posted, and the worker has not answered yet
    std::string text;  // "" for neither text: the hits are listed
  };
  // The order matters, because each case starts with the results of the one before. The second
  // follows an empty answer, so there is nothing to list while it waits; the fourth follows real
  // hits, which stay on show. The first also shows that the message names the query without its
  // outer spaces.
  const std::vector<Case> cases = {
      {"  qqzz ", true, "Nothing found for \"qqzz\"."},
      {"qqzzy", false, searching},
      {"spindle", true, ""},
      {"spindlex", false, ""},  // the old hits stay while the new query is on its way
  };
  for (const Case& c : cases) {
    h.helpQuery = c.query;
    if (c.answered) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      // The answer is matched with the query as typed, outer spaces included.
      while (h.helpResultsQuery != c.query && std::chrono::steady_clock::now() < until)
        helpTexts(*app, window(), 800);
      ASSERT_EQ(h.helpResultsQuery, c.query);
    } else {
      // Marking the query as already posted keeps the frames from sending it, so the wait for an
      // answer lasts as long as the checks need.
      h.helpPostedQuery = c.query;
    }
    // One width on each side of the toolbar's limit of 620, since the list is placed differently
    // in the two layouts.
    for (const double width : {800.0, 500.0}) {
      const auto shown = helpTexts(*app, window(), width);
      const auto nothing = std::find_if(shown.begin(), shown.end(), [](const auto& entry) {
        return entry.first.starts_with("Nothing found");
      });
      EXPECT_EQ(shown.contains(searching), c.text == searching) << c.query << " " << width;
      // While searching, no "Nothing found" text may show. In the other cases the text must match
      // exactly, and an empty one means that it is absent.
      EXPECT_EQ(nothing == shown.end() ? "" : nothing->first, c.text == searching ? "" : c.text)
          << c.query << " " << width;
    }
  }
  // The last query was never sent, so the results still belong to the one before it.
  EXPECT_EQ(h.helpResultsQuery, "spindle");
  EXPECT_FALSE(h.helpResults.empty());
}

TEST_F(HelpViewerTest, LinksGoToTopicsOrSayWhatIsMissing) {
  HelpViewerState& h = app->helpViewer;
  app->settings.helpPlace = 1;
  showHelpTopic(*app, 0);
  followHelpLink(*app, "#missing");
  // A link to an unknown topic is named in the status line and leaves the page where it is.
  EXPECT_EQ(statusLineText(*app), "No help topic #missing");
  EXPECT_EQ(h.helpTopic, 0);
  followHelpLink(*app, "#interface");
  EXPECT_EQ(h.helpTopic, topic("interface"));
  EXPECT_EQ(h.helpBack, std::vector<std::int64_t>{0});
  // A picture's address used as a link does not change the topic.
  followHelpLink(*app, "help:images/clamp.svg");
  EXPECT_EQ(h.helpTopic, topic("interface"));
  // The book's pictures reach the page: a picture reference, not a link.
  EXPECT_EQ(imageKey(*app, "help:images/window.png"), "help:images/window.png");
  // An empty key tells that the book has no such picture.
  EXPECT_EQ(imageKey(*app, "help:images/none.png"), "");
}

TEST_F(HelpViewerTest, AWebLinkGoesToTheDesktopsHandlerAndAnUnsafeOneDoesNot) {
  // A stub xdg-open first on the PATH records what it was given.
  const fs::path bin = test::AppEnvironment::home() / "bin";
  const fs::path record = test::AppEnvironment::home() / "xdg-open.args";
  fs::create_directories(bin);
  {
    // The inner block closes the script before it is used: Linux refuses to run a file that is
    // still open for writing.
    std::ofstream stub(bin / "xdg-open");
    // The arguments go to a second name that is then renamed, so once the record exists it is
    // complete. The wait below tests only for existence.
    stub << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << ".part'\nmv '"
         << record.string() << ".part' '" << record.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  followHelpLink(*app, "https://example.com/torlen");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The handler runs as a process of its own, so its record can appear some time after the call
  // returns.
  while (!fs::exists(record) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ::setenv("PATH", path.c_str(), 1);
  // Checked only after PATH is restored; a failure here leaves the case at once and must not leave
  // the stub's folder on the path.
  ASSERT_TRUE(fs::exists(record));
  std::ifstream in(record);
  // The stub prints one line for each argument, so a single line shows that the address arrived
  // whole and alone.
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
  // The second save is asked for without waiting for the first; both must be carried out, neither
  // replacing the other.
  saveManualPdf(*app, b.string());
  waitForManualWork(*app, 60);
  EXPECT_EQ(app->printedManual.manualSaves, 0);
  for (const fs::path& p : {a, b}) {
    ASSERT_TRUE(fs::exists(p)) << p;
    // The shell prints the exit code of qpdf, whose own output is thrown away; 0 means that the
    // file's structure is whole.
    EXPECT_EQ(test::runCommand("qpdf --check '" + p.string() + "' >/dev/null 2>&1; echo $?").output,
              "0\n");
  }
  const std::string pages =
      test::runCommand("pdfinfo '" + b.string() + "' | awk '/^Pages:/ {print $2}'").output;
  // The status line names the save that finished last. The page count read from the file ends in a
  // line feed, which is cut off here.
  EXPECT_EQ(statusLineText(*app),
            "Saved second manual.pdf (" + pages.substr(0, pages.size() - 1) + " pages)");
  fs::remove(a);
  fs::remove(b);
}

// A folder nothing can be written in: without write permission, or, for root, which ignores
// that, with the immutable flag. Opened again when it goes.
class SealedFolder {
 public:
  // Whether sealing worked is kept rather than assumed: some file systems have no immutable flag,
  // and the caller then skips the case.
  explicit SealedFolder(fs::path path) : path_(std::move(path)) {
    if (::geteuid() != 0)
      sealed_ = ::chmod(path_.c_str(), 0500) == 0;
    else
      sealed_ = test::runCommand("chattr +i " + test::shellQuote(path_.string()) +
                                 " 2>/dev/null; echo $?")
                    .output == "0\n";
  }
  // A copy would open the folder again when it went, while the first object still counted on it
  // being sealed.
  SealedFolder(const SealedFolder&) = delete;
  SealedFolder& operator=(const SealedFolder&) = delete;
  // The seal has to go before the folder can be removed. Only a flag that was really set is
  // cleared, while the mode is restored in either case.
  ~SealedFolder() {
    if (::geteuid() != 0)
      ::chmod(path_.c_str(), 0700);
    else if (sealed_)
      test::runCommand("chattr -i " + test::shellQuote(path_.string()));
  }
  bool sealed() const { return sealed_; }

 private:
  fs::path path_;
  bool sealed_ = false;
};

TEST_F(HelpViewerTest, ASaveThatCannotBeWrittenKeepsTheOldFileAndSaysWhyInOneLine) {
  const fs::path folder = test::AppEnvironment::home() / "sealed";
  fs::create_directories(folder);
  const fs::path pdf = folder / "manual.pdf";
  const std::string before = "%PDF-1.4\n% an older manual\n";
  std::ofstream(pdf, std::ios::binary) << before;
  {
    // The seal lasts for this block only: the files are read and removed after it.
    SealedFolder sealed(folder);
    if (!sealed.sealed()) GTEST_SKIP() << "this file system cannot seal a folder";
    saveManualPdf(*app, pdf.string());
    // The writing happens in the worker, so the wait has to end before the folder is opened again;
    // otherwise the save could succeed.
    waitForManualWork(*app, 60);
  }
  EXPECT_EQ(app->printedManual.manualSaves, 0);
  std::ifstream in(pdf, std::ios::binary);
  // The old bytes must be unchanged, which shows that a save does not empty the target before its
  // new content can be put in place.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
  const std::string status(statusLineText(*app));
  EXPECT_TRUE(status.starts_with("PDF failed: ")) << status;
  EXPECT_NE(status.find(pdf.string()), std::string::npos) << status;
  EXPECT_EQ(status.find('\n'), std::string::npos) << status;
  // Nothing else was left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  fs::remove_all(folder);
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
  // Clearing the flag lets the second call start a new layout while the A4 one is still running.
  app->printedManual.manualPreparing = false;
  openPrintManual(*app);
  waitForManualWork(*app, 60);
  ASSERT_TRUE(app->printedManual.manualDoc);
  // A Letter page is 215.9 mm wide and an A4 page 210, so the width tells whose pages were taken.
  EXPECT_NEAR(app->printedManual.manualDoc->pages.front().width, 215.9, 1e-6);

  // At UI scale 2 "75%" is 5.66 pixels per mm.
  app->ui->scale = 2;
  app->printedManual.manualZoom = 2 * 2.83;
  frame();
  // The zoom is in real pixels per mm, so at scale 2 the step of 2.83 is stored as 5.66. A frame
  // must recognise it as that step and not move it to another.
  EXPECT_NEAR(app->printedManual.manualZoom, 5.66, 1e-9);
  app->ui->scale = 1;
}

// Narrow, the choices stand above the preview, the note beside them is left out and the three
// buttons share the footer row equally; wide, the choices are a column left of the preview.
TEST_F(HelpViewerTest, ANarrowPrintManualDialogPutsItsChoicesAboveThePreview) {
  // The dialog is drawn inside the main window, so one read-back holds both its choices and its
  // preview.
  app->settings.ownWindows = false;
  openPrintManual(*app);
  waitForManualWork(*app, 60);
  ASSERT_TRUE(app->printedManual.manualDoc);
  frame();
  UiWindow& dialog = *app->printedManual.window;
  ASSERT_TRUE(dialog.sized);
  const std::string note =
      "The contents and the links between topics work in the PDF, and its side bar lists the "
      "chapters.";
  const std::string pages = std::to_string(app->printedManual.manualDoc->pages.size()) + " pages";
  const double s = app->ui->scale;
  for (const double width : {900.0, 500.0}) {
    std::unordered_map<std::string, UiRect> shown;
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 3; ++i) {
      // The width is set before each of the three frames, and only the last one is judged, when
      // the layout has settled at that width.
      dialog.width = width * s;
      app->ui->collectLabels = true;
      makeWindowCurrent(window());
      beginWindowFrame(window().width, window().height, 0, 0, 0, 1, true);
      runFrame(*app, 1.0 / 60);
      pixels = readBack();
      presentWindow(window());
      app->ui->collectLabels = false;
      shown = app->ui->labelTexts;
    }
    const bool narrow = width < 560;
    ASSERT_TRUE(shown.contains(pages) && shown.contains("Print...") &&
                shown.contains("Save PDF...") && shown.contains("Close"))
        << width;
    // The test of presence against the negated flag checks both layouts in one line: the note
    // shows at 900 and is left out at 500.
    EXPECT_EQ(shown.contains(note), !narrow) << width;
    const UiRect print = shown["Print..."], save = shown["Save PDF..."], close = shown["Close"];
    EXPECT_TRUE(print.y == save.y && save.y == close.y) << width;
    // The widths must be equal within a pixel when narrow and must differ when wide, where each
    // button has a width of its own.
    EXPECT_EQ(std::abs(print.w - save.w) <= 1 && std::abs(save.w - close.w) <= 1, narrow)
        << print.w << " " << save.w << " " << close.w;

    // The preview's first page: pure white and taller and wider than a field, below the choices
    // or right of their column.
    const std::int64_t w = window().width;
    const auto white = [&](double x, double y) {
      const std::uint8_t* p = &pixels[static_cast<std::size_t>(
          (static_cast<std::int64_t>(y) * w + static_cast<std::int64_t>(x)) * 4)];
      return p[0] == 255 && p[1] == 255 && p[2] == 255;
    };
    // Samples 11 rows of 6 points in a square of 40 units. One point that is not pure white
    // rejects it, which rules out fields and lettering.
    const auto whiteSquare = [&](double x, double y) {
      for (double dy = 0; dy <= 40 * s; dy += 4 * s)
        for (double dx = 0; dx <= 40 * s; dx += 8 * s)
          if (!white(x + dx, y + dy)) return false;
      return true;
    };
    // The smallest x and y are kept separately, so they give the corner of the white area's
    // bounds. The huge start value remains if no square was found, and the assertion below catches
    // that.
    double pageX = 1e9, pageY = 1e9;
    // The search ends 40 units above the buttons, so that no square reaches into the footer row.
    for (double y = dialog.y; y < print.y - 40 * s; y += 4)
      for (double x = dialog.x; x < dialog.x + dialog.width - 40 * s; x += 4)
        if (whiteSquare(x, y)) {
          pageX = std::min(pageX, x);
          pageY = std::min(pageY, y);
        }
    const UiRect choice = shown[pages];
    ASSERT_LT(pageX, 1e9) << width;
    if (narrow) {
      // Narrow, the page starts below the line with the page count and near its left edge; wide,
      // it starts at least 200 units to the right and higher than that line.
      EXPECT_GE(pageY, choice.y + choice.h);
      EXPECT_LT(pageX, choice.x + 200 * s);
    } else {
      EXPECT_GE(pageX, choice.x + 200 * s);
      EXPECT_LT(pageY, choice.y);
    }
  }
}

// Oracle: poppler's pdftoppm of the saved manual's first page against the preview on screen.
TEST_F(HelpViewerTest, ThePreviewShowsTheFirstPageAsPopplerDrawsIt) {
  app->settings.ownWindows = false;
  app->settings.sheetPaper = 0;
  openPrintManual(*app);
  waitForManualWork(*app, 60);
  ASSERT_TRUE(app->printedManual.manualDoc);
  // 96 dots per inch are 96 / 25.4 = 3.78 pixels per mm, the resolution that pdftoppm is given
  // below, so the two pictures match pixel for pixel without scaling.
  app->printedManual.manualZoom = 3.78;  // "100%" at UI scale 1
  std::vector<std::uint8_t> screen;
  for (int i = 0; i < 4; ++i) {
    makeWindowCurrent(window());
    beginWindowFrame(window().width, window().height, 0, 0, 0, 1, true);
    runFrame(*app, 1.0 / 60);
    // Every frame is read back but only the last is used, after the preview has had time to draw.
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
  // The search starts at 520 to pass over the white fields in the options column.
  std::int64_t left = 520;
  while (left < w - 1 && !white(left, row)) ++left;
  std::int64_t top = 100;
  while (top < row && !white(left + 40, top)) ++top;
  // If no page were found the searches would run on to their limits, and these bounds stop the
  // case before it compares the wrong area.
  ASSERT_LT(left, 700);
  ASSERT_LT(top, 200);

  const fs::path pdf = test::AppEnvironment::home() / "preview manual.pdf";
  saveManualPdf(*app, pdf.string());
  waitForManualWork(*app, 60);
  const fs::path png = test::AppEnvironment::home() / "page";
  // With -singlefile the output name gets no page number, only the ending .png, so the file's name
  // is known beforehand.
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
      // The row length and the bytes per pixel come from the loaded picture, as it may have three
      // channels where the screen has four.
      const std::uint8_t* p =
          &poppler->pixels[static_cast<std::size_t>((y * poppler->width + x) * poppler->channels)];
      for (int c = 0; c < 3; ++c) {
        const double d = static_cast<double>(s[c]) - static_cast<double>(p[c]);
        squares += d * d;
        ++count;
      }
    }
  // The mean is over 560 * 500 * 3 = 840000 channel values.
  const double mse = squares / static_cast<double>(count);
  // Equal pictures would divide by zero, so they count as 99 dB. The limit of 24 dB means a mean
  // square error of about 259, or some 16 levels a channel, which leaves room for different
  // smoothing of the letters but not for a shifted or missing text.
  const double psnr = mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
  RecordProperty("psnr", std::to_string(psnr));
  EXPECT_GE(psnr, 24) << "page at " << left << ", " << top;
  fs::remove(pdf);
  fs::remove(png.string() + ".png");
}

}  // namespace
}  // namespace torlen
