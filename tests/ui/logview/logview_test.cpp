// The log view on real frames in a window (the UI driver) over a synthetic owner whose lines
// are made on demand from their ids; the clipboard is read back with xclip.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ui_driver.h"
#include "ui/logview/logview_steps.h"
#include "ui/widgets/clipboard_peer.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiPicture;
using test::UiScript;

// Lines "line <id> alpha beta gamma", made when asked for; a few may be replaced.
struct SyntheticLog {
  std::vector<std::int64_t> ids;
  std::map<std::int64_t, std::string> replaced;
  // Counts the lines fetched through text(). LogRun::frame sets it back to 0 first, so a
  // selected() call between frames does not show in the recorded counts.
  int calls = 0;
  explicit SyntheticLog(std::int64_t count) {
    ids.resize(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) ids[static_cast<std::size_t>(i)] = i;
  }
  std::string line(std::int64_t id) const {
    const auto it = replaced.find(id);
    return it != replaced.end() ? it->second : "line " + std::to_string(id) + " alpha beta gamma";
  }
  // The callable keeps a pointer to this log, so the log must stay in place for as long as the
  // callable may be used.
  LogLineText text() {
    return [this](std::int64_t id) {
      ++calls;
      return line(id);
    };
  }
};

constexpr UiRect kLogRect{10, 10, 300, 200};
constexpr double kLogTextX = 10 + 4 + 2;

// The top of line index k when the view is scrolled to scroll.
double logLineY(std::int64_t k, double scroll) { return 10 + 4 + 17.0 * double(k) - scroll; }

struct LogRun {
  SyntheticLog log;
  LogViewStateRef state = newLogViewState();
  std::vector<double> scrolls;
  std::vector<int> calls;
  std::vector<KeyPress> keysLeft;
  UiRect rect = kLogRect;
  explicit LogRun(std::int64_t count) : log(count) {}
  void frame(UiContext& c) {
    log.calls = 0;
    logView(
        c, "consolelog", *state, rect, log.ids, log.text(),
        [&](std::int64_t) { return c.theme.textColor; }, "Nothing yet", "console", "Open Log File");
    calls.push_back(log.calls);
    scrolls.push_back(state->scroll);
    // Copied after logView has run, so a key it used up is gone from here. Each frame overwrites
    // the list, which leaves the last frame's keys for the test.
    keysLeft = c.keys;
  }
  std::string selected() { return logSelectedText(*state, log.ids, log.text()); }
};

bool keysHold(const std::vector<KeyPress>& keys, KeyCode k) {
  return std::any_of(keys.begin(), keys.end(), [&](const KeyPress& p) { return p.key == k; });
}

TEST(LogView, FollowsNewLinesUntilTheUserScrollsUp) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 300);
  const LogMetrics lm = logMetrics(ctx);
  EXPECT_EQ(lm.ts, 12);
  EXPECT_EQ(lm.lh, 17);
  LogRun run(100);
  const auto frame = [&](UiContext& c, int) { run.frame(c); };
  d.run(UiScript(), frame);
  // 100 lines of 17 plus 8 of padding make 1708, and the view shows 200 of it, so the end is at
  // 1508. Each line added moves the end by 17.
  EXPECT_EQ(run.state->scroll, 1708 - 200);
  run.log.ids.push_back(100);
  d.run(UiScript(), frame);
  EXPECT_EQ(run.state->scroll, 1708 + 17 - 200);

  UiScript up;
  up.wheelAt(100, 100, 1).next().moveTo(100, 60).next();
  d.run(up, frame);
  EXPECT_FALSE(run.state->follow);
  const double held = run.state->scroll;
  EXPECT_EQ(held, 1708 + 17 - 200 - 3 * 17);
  run.log.ids.push_back(101);
  const UiPicture& p = d.run(UiScript(), frame);
  EXPECT_EQ(run.state->scroll, held);
  const double w = 34 + textWidth(ctx, "Newest lines", smallTextPx(ctx), false);
  const UiRect button{300 - 8 - w, 210 - 8 - 24, w, 24};
  EXPECT_GT(p.count(ctx.theme.accentColor, button, 4), int(w * 10)) << "no Newest lines button";

  // End, with the view focused, follows again.
  UiScript end;
  end.click(60, 60).next().keyPress(keyEnd).next().next();
  d.run(end, frame);
  EXPECT_TRUE(run.state->follow);
  // 102 lines make 1742, so the end is now at 1542.
  EXPECT_EQ(run.state->scroll, 1708 + 34 - 200);
}

TEST(LogView, DroppingOldLinesKeepsTheSameTextAtTheTop) {
  UiDriver& d = UiDriver::get();
  d.setUp(400, 300);
  LogRun run(1000);
  run.state->follow = false;
  // topLine is a line's id, not its index: the scroll is 700 * 17 + 5 = 11905 at first, and once
  // 500 lines are gone id 700 is at index 200, giving 3405 with the same line on top.
  run.state->topLine = 700;
  run.state->topOffset = 5;
  UiScript away;
  // The pointer rests outside the view (right edge 310, bottom 210), so no hover effect can differ
  // between the two pictures.
  away.moveTo(390, 290);
  const UiPicture before = d.run(away, [&](UiContext& c, int) { run.frame(c); });
  EXPECT_EQ(run.state->scroll, 700 * 17 + 5);
  run.log.ids.erase(run.log.ids.begin(), run.log.ids.begin() + 500);
  const UiPicture& after = d.run(away, [&](UiContext& c, int) { run.frame(c); });
  EXPECT_EQ(run.state->scroll, 200 * 17 + 5);
  EXPECT_EQ(run.state->topLine, 700);
  int differing = 0;
  for (int y = 11; y < 209; ++y)
    for (int x = 11; x < 299; ++x)
      if (before.at(x, y).r != after.at(x, y).r || before.at(x, y).g != after.at(x, y).g)
        ++differing;
  EXPECT_EQ(differing, 0);
}

TEST(LogView, DoubleClickSelectsAWordAndAThirdPressTheLine) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 300);
  LogRun run(5);
  const double x = kLogTextX + measureText(*ctx.regularAtlas, "line 2 alpha be", 12);
  const double y = logLineY(2, 0) + 8;
  UiScript s;
  s.doubleClick(x, y).next();
  d.run(s, [&](UiContext& c, int) { run.frame(c); });
  EXPECT_EQ(run.selected(), "beta");
  // This run holds one plain click, but the context and the state carry over from the double
  // click, so it counts as the third press.
  d.run(UiScript().click(x, y).next(), [&](UiContext& c, int) { run.frame(c); });
  EXPECT_EQ(run.selected(), "line 2 alpha beta gamma");
  // Right clicks: inside the selection keep it, outside select the clicked line.
  run.state->anchor = {2, 13};
  run.state->caret = {2, 17};
  UiScript right;
  // The right click opens a menu; Escape shuts it so that the next click goes to the view and not
  // to the menu.
  right.click(x, y, 3).next().keyPress(keyEscape).next();
  d.run(right, [&](UiContext& c, int) { run.frame(c); });
  EXPECT_EQ(run.selected(), "beta");
  UiScript outside;
  outside.click(x, logLineY(4, 0) + 8, 3).next();
  d.run(outside, [&](UiContext& c, int) { run.frame(c); });
  EXPECT_EQ(run.selected(), "line 4 alpha beta gamma");
  EXPECT_NE(ctx.popupId, 0u);  // the menu is open
  d.run(UiScript().keyPress(keyEscape).next(), [&](UiContext& c, int) { run.frame(c); });
  // A press on another line starts a plain selection.
  d.run(UiScript().click(x, logLineY(1, 0) + 8).next(), [&](UiContext& c, int) { run.frame(c); });
  EXPECT_EQ(run.selected(), "");
}

TEST(LogView, CopiesTheSelectionToTheClipboardAndLeavesKeysItDidNotUse) {
  UiDriver& d = UiDriver::get();
  d.setUp(400, 300);
  LogRun run(5);
  UiScript s;
  s.click(60, 60).next().keyPress(keyC, 2).next();
  d.run(s, [&](UiContext& c, int frame) {
    // Set after the focusing click, since a plain press empties the selection, and before
    // run.frame so that the copy sees it.
    if (frame == 2) {
      run.state->anchor = {1, 3};
      run.state->caret = {2, 2};
    }
    run.frame(c);
  });
  EXPECT_EQ(test::xclipClipboardText(d.window()), "e 1 alpha beta gamma\nli");

  // Nothing selected: Ctrl+C changes nothing and is used, Escape is left for later widgets.
  setClipboardText(d.window(), "kept");
  UiScript empty;
  // No next() follows the keys, as keysLeft must still be that of the frame that got them.
  empty.keyPress(keyC, 2).keyPress(keyEscape);
  d.run(empty, [&](UiContext& c, int) {
    run.state->anchor = run.state->caret;
    run.frame(c);
  });
  EXPECT_FALSE(keysHold(run.keysLeft, keyC));
  EXPECT_TRUE(keysHold(run.keysLeft, keyEscape));
  EXPECT_EQ(test::xclipClipboardText(d.window()), "kept");
  // The Windows-key form of Ctrl+A selects everything.
  d.run(UiScript().keyPress(keyA, 8).next(), [&](UiContext& c, int) { run.frame(c); });
  EXPECT_EQ(run.state->anchor, (LinePos{0, 0}));
  EXPECT_EQ(run.state->caret, (LinePos{4, 23}));
}

TEST(LogView, AColumnPastAShortenedLineActsOnItsEnd) {
  UiDriver& d = UiDriver::get();
  d.setUp(400, 300);
  LogRun run(3);
  run.state->anchor = {0, 3};
  run.state->caret = {1, 22};
  // The selection is drawn once at full length, so that the line shrinks under a live selection;
  // column 22 then lies past the 2 characters of "ab".
  d.run(UiScript(), [&](UiContext& c, int) { run.frame(c); });
  run.log.replaced[1] = "ab";
  const UiPicture& p = d.run(UiScript(), [&](UiContext& c, int) { run.frame(c); });
  EXPECT_EQ(run.selected(), "e 0 alpha beta gamma\nab");
  // The band on the shortened line ends at its text.
  const Color band = d.ctx().theme.selectionFill;
  EXPECT_GT(p.count(band, UiRect{kLogTextX, logLineY(1, 0), 40, 17}, 40), 0);
  // "ab" at 12 pixels is narrower than 40, so band colour past that point would come from the old
  // column 22.
  EXPECT_EQ(p.count(band, UiRect{kLogTextX + 40, logLineY(1, 0), 200, 17}, 40), 0);
}

TEST(LogView, ADragBelowTheViewScrollsOneLinePerFrame) {
  UiDriver& d = UiDriver::get();
  d.setUp(400, 300);
  LogRun run(1000);
  run.state->follow = false;
  run.state->topLine = 0;
  UiScript s;
  // y 260 is 50 below the view's bottom at 210; the pointer then stays there, so the scrolling
  // checked below comes from the frames passing, not from further moves.
  s.press(60, 40).next().moveTo(60, 260).next(4).release(60, 260).next();
  d.run(s, [&](UiContext& c, int) { run.frame(c); });
  ASSERT_GE(run.scrolls.size(), 6u);
  for (int f = 2; f <= 4; ++f) EXPECT_EQ(run.scrolls[f] - run.scrolls[f - 1], 17) << f;
  EXPECT_FALSE(run.state->selecting);
  // A whole line gives 24 characters with its newline and four give 96, so over 100 means that the
  // selection reaches across more than four lines.
  EXPECT_GT(run.selected().size(), 100u);
}

TEST(LogView, OnlyTheVisibleLinesOfAMillionAreFetched) {
  UiDriver& d = UiDriver::get();
  d.setUp(400, 300);
  LogRun run(1000000);
  run.rect = UiRect{10, 10, 300, 170};
  // Ten lines of 17 fit in 170, and a scroll that falls between lines shows part of one more, so
  // 11. The check below allows two fetches beyond that in each frame.
  const int visible = 170 / 17 + 1;
  UiScript s;
  s.moveTo(100, 100).next().moveTo(100, 120).next();
  d.run(s, [&](UiContext& c, int) { run.frame(c); });  // following the end
  run.state->follow = false;
  run.state->topLine = 500000;
  d.run(s, [&](UiContext& c, int) { run.frame(c); });  // the middle
  for (const int n : run.calls) EXPECT_LE(n, visible + 2);
  EXPECT_EQ(run.state->topLine, 500000);

  // No lines: the empty text, no scrolling, no menu.
  LogRun none(0);
  UiScript right;
  right.wheelAt(100, 100, -2).click(100, 100, 3).next();
  d.run(right, [&](UiContext& c, int) { none.frame(c); });
  EXPECT_EQ(none.state->scroll, 0);
  EXPECT_EQ(d.ctx().popupId, 0u);
}

}  // namespace
}  // namespace torlen
