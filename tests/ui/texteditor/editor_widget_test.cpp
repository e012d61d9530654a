// The editor widget on real frames (the UI driver's window), read back as pixels: scroll bars
// and the wheel, the gutter, mouse selection, autoscroll, the context menu, the caret's blink
// and place, and what the call returns. The colourer's spans are checked before slicing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "platform/x11/x11.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "support/x_server.h"
#include "ui/texteditor/text_pos_print.h"
#include "ui/texteditor/texteditor_steps.h"
#include "ui/widgets/clipboard_peer.h"
#include "ui/widgets/menus.h"
#include "ui/widgets/scroll.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiPicture;
using test::UiScript;

// Plays the owner of one editor widget. Each drawn frame adds one entry to results and one to
// scrolls, so index i in either is frame i of the host's life, counted on across several runs.
// Tests change rect, code, plain or colorizer before running, and layout() then uses the same
// editor, rectangle and mode as the widget call, so the places they click and probe match what is
// drawn.
struct WidgetHost {
  TextEditorRef editor;
  UiRect rect{10, 10, 380, 200};
  bool code = true, plain = false;
  TextColorizer colorizer;
  std::vector<bool> results;
  std::vector<double> scrolls;
  void frame(UiContext& c) {
    results.push_back(
        textEditorWidget(c, "ed", editor, rect, *c.regularAtlas, colorizer, 0, code, plain, false));
    // Read after the widget has run, so it includes the scrolling done in this very frame.
    scrolls.push_back(editor->scrollY);
  }
  EditorLayout layout(UiContext& c) const {
    return editorLayout(c, *editor, rect, *c.regularAtlas, 0, code);
  }
  // The function holds a pointer to this host, so the host must outlive the run.
  test::UiFrame ui() {
    return [this](UiContext& c, int) { frame(c); };
  }
};

// The break goes before each line but the first, so the text has exactly `count` lines and no
// empty one at the end.
std::string numberedLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
  return text;
}

double lineMiddle(const EditorLayout& l, std::int64_t line, double scrollY = 0) {
  return l.rect.y + l.margin + (double(line) + 0.5) * l.lineHeight - scrollY;
}

TEST(EditorWidget, FittingLinesShowNoBarAndKeepTheWheelFromThePanel) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 300);
  WidgetHost host;
  host.editor = newTextEditor("one\ntwo\nthree");
  std::vector<double> editorTops;
  const auto ui = [&](UiContext& c, int) {
    beginScroll(c, "panel", UiRect{0, 0, 400, 300}, c.theme.panelFill, false);
    // The panel decides where the editor goes, so a scrolled panel shows up as a changed top. The
    // rectangle has to be set before the frame is drawn with it.
    host.rect = nextRect(c, 150, 300);
    editorTops.push_back(host.rect.y);
    host.frame(c);
    space(c, 1000);  // the panel's content is far taller than the panel
    endScroll(c, "panel");
  };
  UiScript script;
  // Each next() ends a frame, and a script runs one frame more than it has calls to next(). The
  // frames after the wheel event give a scroll the chance to show up in editorTops.
  script.moveTo(100, 60).next().wheelAt(100, 60, -1).next().next();
  const UiPicture& pic = d.run(script, ui);
  EXPECT_EQ(host.editor->scrollY, 0);
  EXPECT_EQ(editorTops.front(), editorTops.back()) << "the panel behind did not scroll";
  const EditorLayout l = host.layout(ctx);
  EXPECT_EQ(l.vOverflow, 0);
  EXPECT_TRUE(pic.near(l.vBar.x + l.barSize / 2, l.rect.y + 60, ctx.theme.buttonFill))
      << "no track where the bar would be";

  // Below the editor the wheel still scrolls the panel.
  UiScript below;
  below.moveTo(100, 250).next().wheelAt(100, 250, -1).next().next();
  d.run(below, ui);
  // The list still holds the first run, so the front is the unscrolled top. Content moves up when
  // the panel scrolls down, which makes the last top smaller.
  EXPECT_LT(editorTops.back(), editorTops.front());
}

TEST(EditorWidget, GutterTakesThreeDigitsUpTo999Lines) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 240);
  WidgetHost host;
  host.editor = newTextEditor(numberedLines(999));
  const EditorLayout three = host.layout(ctx);
  const double cw = three.charWidth;
  // The width is digits times the character width plus 16, rounded to whole pixels. The number of
  // lines sets the digits: 999 needs three and 1000 needs four.
  EXPECT_EQ(three.gutter, std::round(3 * cw + 16));
  // Kept by value, so this picture stays as it is while the next run draws another.
  const UiPicture p999 = d.run(UiScript{}, host.ui());
  host.editor = newTextEditor(numberedLines(1000));
  const EditorLayout four = host.layout(ctx);
  EXPECT_EQ(four.gutter, std::round(4 * cw + 16));
  const UiPicture& p1000 = d.run(UiScript{}, host.ui());
  // One pixel to the right of a three-digit gutter: this is text background with 999 lines, but
  // still gutter with 1000.
  const double x = host.rect.x + three.gutter + 1, y = host.rect.y + 3;
  EXPECT_TRUE(p999.near(x, y, ctx.theme.buttonFill)) << test::describe(p999.at(x, y));
  EXPECT_TRUE(p1000.near(x, y, ctx.theme.panelFill)) << test::describe(p1000.at(x, y));
}

TEST(EditorWidget, GutterPressAndDragSelectWholeLines) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 240);
  WidgetHost host;
  host.editor = newTextEditor(numberedLines(8));
  const EditorLayout l = host.layout(ctx);
  const double gx = host.rect.x + 4;
  UiScript script;
  script.press(gx, lineMiddle(l, 2)).next().moveTo(gx, lineMiddle(l, 4)).next();
  d.run(script, host.ui());
  EXPECT_EQ(host.editor->anchor, textPos(2, 0));
  EXPECT_EQ(host.editor->caret, textPos(4, 0));
  UiScript release;
  release.release(gx, lineMiddle(l, 4)).next();
  const UiPicture& pic = d.run(release, host.ui());
  EXPECT_EQ(editorSelectedText(*host.editor), "line 2\nline 3\n");
  const double lineEndX =
      l.textArea.x + l.margin + measureText(*ctx.regularAtlas, "line 3", l.size);
  const Color sel = ctx.theme.selectionFill;
  EXPECT_TRUE(pic.near(lineEndX + 1, lineMiddle(l, 3), sel)) << "the line break shows selected";
  EXPECT_FALSE(pic.near(lineEndX + 1, lineMiddle(l, 4), sel));
  EXPECT_FALSE(pic.near(lineEndX + 1, lineMiddle(l, 1), sel));
}

TEST(EditorWidget, DraggingBelowTheTextScrollsALinePerFrame) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 240);
  WidgetHost host;
  host.editor = newTextEditor(numberedLines(200));
  const EditorLayout l = host.layout(ctx);
  UiScript script;
  // The mouse comes to rest 20 pixels below the editor's bottom edge and sends no further events;
  // the scrolling has to go on from the frames alone.
  script.press(60, lineMiddle(l, 1)).next().moveTo(60, host.rect.y + host.rect.h + 20);
  script.next(5);
  d.run(script, host.ui());
  const auto& s = host.scrolls;
  // Frame 0 holds the press, and frames 1 to 6 have the mouse below the editor.
  ASSERT_EQ(s.size(), 7u);
  // Steps are compared from frame 2 on, when the mouse is already resting below; the step into
  // frame 1, where it gets there, is left out.
  for (std::size_t i = 2; i < s.size(); ++i) EXPECT_EQ(s[i] - s[i - 1], l.lineHeight) << i;
  EXPECT_TRUE(ctx.needsFrame) << "the drag goes on while the mouse rests";
  // The anchor stays on the pressed line while the caret runs on with the scrolling.
  EXPECT_EQ(host.editor->anchor.line, 1);
  EXPECT_GT(host.editor->caret.line, 11);
}

TEST(EditorWidget, TrackClickCentresTheThumbAndDrags) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 240);
  WidgetHost host;
  host.editor = newTextEditor(numberedLines(100));
  const EditorLayout l = host.layout(ctx);
  const double bx = l.vBar.x + l.barSize / 2;
  // The thumb takes the same share of the track as the visible part takes of the content, but
  // never less than 24 pixels. With a text height of 200 and a content height of 1600 it would be
  // 25; with 3200 the share is 12.5, and 24 is used.
  const double thumbH = std::max(24.0, l.textH * l.textH / l.contentH);
  // Works out from scrollY where the thumb's middle must be. As scrollY goes from 0 to vOverflow,
  // the thumb's top travels only textH - thumbH, so at full scroll its bottom edge meets the end
  // of the track.
  const auto thumbCentre = [&] {
    return l.rect.y + (l.textH - thumbH) * host.editor->scrollY / l.vOverflow + thumbH / 2;
  };
  UiScript script;
  // Scrolling starts at 0 with the thumb at the top, so 150 hits the bare track. The button is not
  // released here: the drag in the second script carries on from this press.
  script.press(bx, 150).next();
  const UiPicture& pic = d.run(script, host.ui());
  EXPECT_NEAR(thumbCentre(), 150, 0.01);
  EXPECT_TRUE(pic.near(bx, 150, ctx.theme.thumbHoverColor)) << test::describe(pic.at(bx, 150));
  EXPECT_TRUE(pic.near(bx, 150 - thumbH / 2 - 3, ctx.theme.trackColor));
  UiScript drag;
  // The thumb was centred on the mouse, so moving the mouse to 170 must bring the thumb's middle
  // to 170 too.
  drag.moveTo(bx, 170).next().release(bx, 170).next();
  d.run(drag, host.ui());
  EXPECT_NEAR(thumbCentre(), 170, 0.01);
  EXPECT_FALSE(host.editor->draggingVScroll);
}

TEST(EditorWidget, RightClickKeepsTheSelectionItFallsIn) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 240);
  WidgetHost host;
  host.editor = newTextEditor("foo_bar baz\nsecond");
  const EditorLayout l = host.layout(ctx);
  const double x0 = l.textArea.x + l.margin;
  // A point inside the word, after "foo_b", so both the double click and the right click two
  // pixels further on fall within "foo_bar".
  const double barX = x0 + measureText(*ctx.regularAtlas, "foo_b", l.size);
  UiScript script;
  script.doubleClick(barX, lineMiddle(l, 0)).next().click(barX + 2, lineMiddle(l, 0), 3).next();
  d.run(script, host.ui());
  EXPECT_EQ(editorSelectedText(*host.editor), "foo_bar");
  EXPECT_TRUE(isPopupOpen(ctx, textMenuId(ctx, widgetId(ctx, "ed"))));
  UiScript outside;
  outside.add(test::key(ieKeyDown, keyEscape)).next().click(x0 + 5, lineMiddle(l, 1), 3).next();
  d.run(outside, host.ui());
  EXPECT_FALSE(editorHasSelection(*host.editor));
  EXPECT_EQ(host.editor->caret.line, 1);
}

TEST(EditorWidget, CaretBlinksByFrameTimeAndShowsInEditFrames) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 240);
  WidgetHost host;
  host.code = false;
  host.editor = newTextEditor("");
  const EditorLayout l = host.layout(ctx);
  setFocus(ctx, widgetId(ctx, "ed"));
  const double cx = l.textArea.x + l.margin, cy = lineMiddle(l, 0);
  const Color text = ctx.theme.textColor;
  EXPECT_TRUE(d.run(UiScript{}, host.ui()).near(cx, cy, text)) << "first half of the second";
  UiScript late;
  // The blink follows the fraction of ctx.time: the caret shows below one half and is hidden above
  // it. Waiting 0.6 seconds takes the clock into the hidden half.
  late.wait(0.6);
  EXPECT_FALSE(d.run(late, host.ui()).near(cx, cy, text)) << "second half";
  UiScript typing;
  typing.type(" ");
  // The typed space moves the caret one space width to the right, and the caret is drawn on a
  // whole pixel, hence the rounding.
  const double typedX = std::round(cx + measureText(*ctx.regularAtlas, " ", l.size));
  EXPECT_TRUE(d.run(typing, host.ui()).near(typedX, cy, text)) << "a frame that typed";
  // Shows that the clock was still in the hidden half, so the caret was visible because of the
  // typing and not because of the blink.
  EXPECT_GT(std::fmod(ctx.time, 1.0), 0.5);
  UiScript nextSecond;
  // 0.6 + 0.4 carries the time past the full second, into the visible half again.
  nextSecond.wait(0.4);
  EXPECT_TRUE(d.run(nextSecond, host.ui()).near(typedX, cy, text));
}

TEST(EditorWidget, TypingAtTheEndOfALongLineKeepsTheCaretInside) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 240);
  WidgetHost host;
  host.editor = newTextEditor(std::string(120, 'w') + "\nshort");
  setFocus(ctx, widgetId(ctx, "ed"));
  setCaret(*host.editor, textPos(0, 120), false);
  UiScript script;
  script.type("ab").next().type("c").next();
  const UiPicture& pic = d.run(script, host.ui());
  const EditorLayout l = host.layout(ctx);
  ASSERT_GT(l.hOverflow, 0);
  // The caret's place on screen: the start of the text, moved left by scrollX, plus the width of
  // the whole line, since the caret stands at its end.
  const double caretX = std::round(l.textArea.x + l.margin - host.editor->scrollX +
                                   measureText(*ctx.regularAtlas, host.editor->lines[0], l.size));
  // The room left between the caret and the right edge of the text area. It must be two to three
  // margins wide; the extra pixel on each side allows for rounding.
  const double inside = l.textArea.x + l.textW - caretX;
  EXPECT_GE(inside, 2 * l.margin - 1);
  EXPECT_LE(inside, 3 * l.margin + 1);
  // Counts the rows in which the caret's pixel column has the text colour. The loop leaves out two
  // pixels at the top and bottom, about lineHeight - 4 rows, so the bound below lets about two
  // rows miss.
  int column = 0;
  for (double y = l.rect.y + l.margin + 2; y < l.rect.y + l.margin + l.lineHeight - 2; ++y)
    column += pic.near(caretX, y, ctx.theme.textColor, 40) ? 1 : 0;
  EXPECT_GE(column, l.lineHeight - 6) << "the caret's column of pixels";
  // The view is scrolled to the right, so the left end of the horizontal bar shows bare track and
  // not the thumb.
  EXPECT_TRUE(pic.near(l.hBarRect.x + 2, l.hBarRect.y + l.hBar / 2, ctx.theme.trackColor));
}

TEST(EditorWidget, ReturnsTrueOnlyInFramesThatChangedTheText) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 240);
  WidgetHost host;
  host.editor = newTextEditor(numberedLines(40));
  const EditorLayout l = host.layout(ctx);
  UiScript script;
  // A click takes two frames, one for the press and one for the release, which is why typing falls
  // on frame 2.
  script.click(60, lineMiddle(l, 1)).next();      // 0, 1: caret
  script.type("x").next();                        // 2: typed
  script.keyPress(keyLeft).next();                // 3: move
  script.keyPress(keyRight, keyModShift).next();  // 4: select
  script.wheelAt(60, 60, -2).next();              // 5: scroll
  script.keyPress(keyZ, keyModCtrl).next();       // 6: undo
  script.keyPress(keyV, keyModCtrl).next();       // 7: paste
  script.keyPress(keyBackspace).next();           // 8: delete
  // No frame runs before d.run, so the text is on the clipboard well before the paste in frame 7.
  setClipboardText(d.window(), "pasted");
  d.run(script, host.ui());
  // Ten frames: the click's two, one for each of the seven later inputs, and an empty one at the
  // end. Undo, paste and delete count as changes; moving, selecting and scrolling do not.
  EXPECT_EQ(host.results,
            (std::vector<bool>{false, false, true, false, false, false, true, true, true, false}));
  EXPECT_GT(host.scrolls[5], 0);
}

TEST(EditorWidget, ColourerSpansAreCheckedBeforeSlicing) {
  // Each `in` is checked against a line of 8 bytes. Both ends are brought into 0..8 and an end
  // before its start is raised to it, so {-5, 3} becomes {0, 3} and {6, 2} becomes the empty {6,
  // 6}. A span that starts before the end of the last one kept is dropped whole, not trimmed:
  // after {0, 4}, the span {2, 6} is gone.
  const struct {
    std::vector<TextSpan> in;
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
  } cases[] = {
      {{{0, 2, {}}, {4, 6, {}}}, {{0, 2}, {4, 6}}},
      {{{0, 4, {}}, {2, 6, {}}}, {{0, 4}}},             // overlapping
      {{{4, 6, {}}, {0, 2, {}}}, {{4, 6}}},             // unordered
      {{{-5, 3, {}}, {5, 900, {}}}, {{0, 3}, {5, 8}}},  // beyond the line
      {{{6, 2, {}}}, {{6, 6}}},                         // end before start
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::int64_t, std::int64_t>> got;
    for (const TextSpan& s : checkedSpans(c.in, 8)) got.emplace_back(s.start, s.end);
    EXPECT_EQ(got, c.out);
  }
  // A colourer breaking the contract on every line still draws each line's text.
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 240);
  WidgetHost host;
  host.editor = newTextEditor("G0 X1 ; rapid\n(comment)\n");
  const Color red{0.9f, 0.1f, 0.1f, 1};
  host.colorizer = [&](std::string_view line) {
    const auto n = static_cast<std::int64_t>(line.size());
    // On the first line the span from 3 is cut to the line's end and kept; the other two start
    // before that end and are dropped. The text's final break also makes an empty last line, where
    // no span has a byte to cover.
    return std::vector<TextSpan>{{3, n + 40, red}, {0, 2, red}, {-10, 1, red}};
  };
  const UiPicture& pic = d.run(UiScript{}, host.ui());
  const EditorLayout l = host.layout(ctx);
  const UiRect line0{l.textArea.x, l.rect.y + l.margin, l.textW, l.lineHeight};
  EXPECT_GT(pic.count(red, line0, 60), 0) << "the span from 3 is drawn in its colour";
  // Covers just the two glyphs of "G0", the bytes the dropped span {0, 2} would have coloured.
  const UiRect g0{l.textArea.x + l.margin, line0.y, measureText(*ctx.regularAtlas, "G0", l.size),
                  l.lineHeight};
  EXPECT_EQ(pic.count(red, g0, 60), 0) << "the dropped span's bytes are in the text colour";
}

TEST(EditorWidget, HorizontalExtentIsTheWidestLineMeasuredOnce) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 240);
  // A line of 30 "m" is wider than one of 40 "i", and than 20 two-byte characters.
  const std::string wide(30, 'm');
  std::string accents;
  for (int i = 0; i < 20; ++i) accents += "\xC3\xAD";
  const TextEditorRef e = newTextEditor(std::string(40, 'i') + "\n" + wide + "\n" + accents);
  GlyphAtlas& font = *ctx.regularAtlas;
  const EditorLayout l = editorLayout(ctx, *e, UiRect{0, 0, 100, 100}, font, 0, false);
  EXPECT_DOUBLE_EQ(l.widest, measureText(font, wide, l.size));

  int measured = 0;
  // Counts how often a line is really measured. The font and size used inside must agree with
  // those passed to widestLine, which are given separately.
  const auto measure = [&](std::string_view line) {
    ++measured;
    return measureText(font, line, 12);
  };
  EditorLines lines(std::vector<std::string>(1000, "text"));
  // The first call has no widths yet and measures each of the 1000 lines, although they all have
  // the same text.
  lines.widestLine(measure, &font, 12);
  EXPECT_EQ(measured, 1000);
  measured = 0;
  // Copied after the widths are known and before the edits, so the copy has the widths of all its
  // lines.
  const EditorLines snapshot = lines;
  lines.set(10, "a longer text");
  lines.insert(500, {"new"});
  // Same font and size as before, so the known widths still hold: only the line that was set and
  // the line that was inserted need measuring.
  EXPECT_DOUBLE_EQ(lines.widestLine(measure, &font, 12), measureText(font, "a longer text", 12));
  EXPECT_EQ(measured, 2) << "only the changed lines";
  measured = 0;
  snapshot.widestLine(measure, &font, 12);
  EXPECT_EQ(measured, 0) << "the unchanged copy keeps its widths";
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// A test frame standing in for the post editor: a built-in post in code mode with its comment
// lines coloured, edited through the real keyboard and pointer, then saved and read back.
// Oracles: xdotool types and clicks on the X server; xclip reads the copied text.
TEST(EditorWidget, XdotoolEditsARealPostFile) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "run through ctest";
  const std::string original =
      readWholeTextFile(std::string(source) + "/src/post/posts/Grbl_mm.pp");
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(640, 420);
  WidgetHost host;
  host.rect = UiRect{10, 10, 620, 400};
  host.editor = newTextEditor(original);
  const Color comment{0.2f, 0.5f, 0.2f, 1};
  host.colorizer = [&](std::string_view line) {
    std::vector<TextSpan> spans;
    if (!line.empty() && line[0] == '+') spans.push_back({0, std::int64_t(line.size()), comment});
    return spans;
  };
  const test::TempDir dir;
  const std::filesystem::path saved = dir / "edited.pp";
  // Starts at the version just loaded, so nothing is written until the first real change.
  std::int64_t savedVersion = host.editor->version;
  const auto ui = [&](UiContext& c, int) {
    host.frame(c);
    if (host.editor->version != savedVersion) {  // the owner saves every change
      writeFileAtomic(saved, editorText(*host.editor));
      savedVersion = host.editor->version;
    }
  };
  auto last = std::chrono::steady_clock::now();
  const auto frame = [&] {
    const auto now = std::chrono::steady_clock::now();
    // Each frame is given the real time passed since the one before, not a scripted step.
    d.runWindowFrame(ui, std::chrono::duration<double>(now - last).count());
    last = now;
  };
  // Draws a frame before each check, so the window keeps taking in X events while the test waits.
  // Without these frames the awaited change could never happen.
  const auto until = [&](auto done) {
    return test::waitUntil([&] {
      frame();
      return done();
    });
  };
  // xdotool takes the window's X id as a decimal number; 32 bytes hold the longest 64-bit value,
  // 20 digits, and its terminator.
  char id[32];
  std::snprintf(id, sizeof id, "%lu", static_cast<unsigned long>(d.window().native->native));
  const auto keys = [&](const std::string& names) {
    test::runOrFail(std::string("xdotool key --window ") + id + " --delay 30 " + names);
  };
  frame();
  const EditorLayout l = host.layout(ctx);
  const double y = lineMiddle(l, 7);
  test::runOrFail(std::string("xdotool mousemove --window ") + id + " 600 " +
                  std::to_string(static_cast<int>(y)) + " click 1");
  // Also waits for the button to be up, so the whole click is done before any typing begins.
  ASSERT_TRUE(until([&] { return host.editor->caret.line == 7 && !ctx.buttonsHeld[1]; }));
  // Typing and editing. A frame takes its key presses before its typed characters, so each
  // stage waits for the frames that show it.
  test::runOrFail(std::string("xdotool type --window ") + id + " --delay 30 ' ; ok'");
  ASSERT_TRUE(until([&] { return host.editor->lines[7].ends_with(" ; ok"); }));
  keys("Return Tab");
  ASSERT_TRUE(until([&] { return host.editor->lines[8] == "  "; }));
  keys("X");
  ASSERT_TRUE(until([&] { return host.editor->lines[8] == "  X"; }));
  keys("BackSpace ctrl+z ctrl+shift+z ctrl+z");
  ASSERT_TRUE(until([&] { return host.editor->redoStack.size() == 1; }));
  EXPECT_EQ(host.editor->lines[8], "  X");
  // Moving and the clipboard.
  keys("ctrl+Home shift+End ctrl+c ctrl+End ctrl+v");
  const std::string first = host.editor->lines[0];
  ASSERT_TRUE(until([&] { return host.editor->lines.back() == first; }));
  EXPECT_EQ(test::xclipClipboardText(d.window()), first);

  // Repeats the edits on the original's lines. Comparing lines and not bytes keeps the kind of
  // line break out of the result.
  std::vector<std::string> expected = splitEditorLines(original);
  expected[7] += " ; ok";
  expected.insert(expected.begin() + 8, "  X");
  expected.back() += first;
  EXPECT_EQ(splitEditorLines(readWholeTextFile(saved)), expected);
  const std::int64_t lastLine = static_cast<std::int64_t>(host.editor->lines.size()) - 1;
  // A strip 8 pixels high around the middle of the last line. The paste at the end has scrolled
  // the view, so the current scrollY is needed to find it.
  const UiRect pasted{l.textArea.x, lineMiddle(l, lastLine, host.editor->scrollY) - 4, l.textW, 8};
  EXPECT_GT(d.picture().count(comment, pasted, 40), 0) << "the pasted comment line is coloured";
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

TEST(EditorWidget, CodeModeKeepsTabAndPlainModeLeavesItToTheFocusOrder) {
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain" : "code");
    UiDriver& d = UiDriver::get();
    UiContext& ctx = d.setUp(400, 300);
    WidgetHost host;
    host.plain = plain;
    host.rect = UiRect{10, 10, 380, 120};
    host.editor = newTextEditor("x");
    WidgetHost other;
    other.rect = UiRect{10, 150, 380, 120};
    other.editor = newTextEditor("");
    setFocus(ctx, widgetId(ctx, "ed"));
    UiScript script;
    // The first frame draws both editors once before the Tab key arrives.
    script.next().keyPress(keyTab).next();
    // Both editors share one context and are drawn one after the other in each frame, so the focus
    // has somewhere to go when "ed" lets Tab through.
    d.run(script, [&](UiContext& c, int) {
      host.frame(c);
      textEditorWidget(c, "other", other.editor, other.rect, *c.regularAtlas, {}, 0, true, true,
                       false);
    });
    EXPECT_EQ(hasFocus(ctx, widgetId(ctx, "ed")), !plain);
    // The caret stands at column 0, so in code mode Tab puts its two spaces before the "x"; in
    // plain mode the text must stay as it was.
    EXPECT_EQ(editorText(*host.editor), plain ? "x" : "  x");
  }
}

TEST(EditorWidget, LineMarksAndTheCurrentLineTint) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 240);
  WidgetHost host;
  host.editor = newTextEditor("a\nb\nc");
  const Color mark{0.9f, 0.2f, 0.1f, 1};
  host.editor->lineMarks = {{1, mark}};
  setFocus(ctx, widgetId(ctx, "ed"));
  setCaret(*host.editor, textPos(2, 0), false);
  const UiPicture& pic = d.run(UiScript{}, host.ui());
  const EditorLayout l = host.layout(ctx);
  EXPECT_TRUE(pic.near(l.rect.x + 1, lineMiddle(l, 1), mark));
  const Color white = ctx.theme.buttonFill, text = ctx.theme.textColor;
  // Moves each channel the fraction a of the way from the lower colour to the upper: from 1
  // towards 0.2 with a = 0.14 gives 1 - 0.8 * 0.14 = 0.888.
  const auto blend = [](Color under, Color over, float a) {
    return Color{under.r + (over.r - under.r) * a, under.g + (over.g - under.g) * a,
                 under.b + (over.b - under.b) * a, 1};
  };
  // Far to the right of the one-letter lines, so only the background is read. The tolerance of 3
  // leaves room for rounding in the blended colours.
  const double x = l.textArea.x + 200;
  EXPECT_TRUE(pic.near(x, lineMiddle(l, 1), blend(white, mark, 0.14f), 3))
      << test::describe(pic.at(x, lineMiddle(l, 1)));
  EXPECT_TRUE(pic.near(x, lineMiddle(l, 2), blend(white, text, 0.05f), 3))
      << test::describe(pic.at(x, lineMiddle(l, 2)));
  EXPECT_TRUE(pic.near(x, lineMiddle(l, 0), white));
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// The text menu's Cut on a word selected by a double click; a Shift+click then extends from the
// anchor.
TEST(EditorWidget, TextMenuCutsAndShiftClickExtends) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 300);
  WidgetHost host;
  host.editor = newTextEditor("alpha beta gamma\nsecond line");
  const EditorLayout l = host.layout(ctx);
  const double x0 = l.textArea.x + l.margin, y0 = lineMiddle(l, 0);
  // Inside "beta", after its first two letters, so the double click takes the word and the right
  // click falls in the selection and keeps it.
  const double betaX = x0 + measureText(*ctx.regularAtlas, "alpha be", l.size);
  UiScript script;
  script.doubleClick(betaX, y0).next().click(betaX, y0, 3).next().next();
  d.run(script, host.ui());
  // The place of Cut is read from the menu as it was drawn, so the click does not depend on a
  // fixed menu layout.
  UiRect cut;
  for (const auto& item : ctx.menuItems)
    if (item.label == "Cut") cut = item.rect;
  ASSERT_GT(cut.w, 0) << "the text menu is open";
  UiScript choose;
  choose.click(cut.x + 20, cut.y + cut.h / 2).next();
  d.run(choose, host.ui());
  // Cut takes only the word, so the spaces on both sides of "beta" remain and now stand together.
  EXPECT_EQ(editorText(*host.editor), "alpha  gamma\nsecond line");
  EXPECT_EQ(getClipboardText(d.window()), "beta");
  EXPECT_EQ(ctx.popupId, 0u);

  UiScript extend;
  // A plain click just inside the first letter puts caret and anchor at (0, 0), the place the
  // Shift+click extends from.
  extend.click(x0 + 1, y0).next();
  extend.add(test::key(ieKeyDown, keyShift, keyModShift));
  extend.press(x0 + measureText(*ctx.regularAtlas, "second", l.size), lineMiddle(l, 1));
  // The release is at x0, not where the press was. The caret must still be at column 6 afterwards,
  // so it is the press that sets it.
  extend.next().release(x0, lineMiddle(l, 1)).add(test::key(ieKeyUp, keyShift, 0)).next();
  d.run(extend, host.ui());
  EXPECT_EQ(host.editor->anchor, textPos(0, 0));
  EXPECT_EQ(host.editor->caret, textPos(1, 6));
}

// The input method gets the 81 lines round the caret with caret and anchor offsets in them.
TEST(EditorWidget, TellsTheInputMethodTheLinesRoundTheCaret) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 240);
  WidgetHost host;
  host.editor = newTextEditor(numberedLines(100));
  setFocus(ctx, widgetId(ctx, "ed"));
  setCaret(*host.editor, textPos(50, 2), false);
  setCaret(*host.editor, textPos(95, 1), true);
  std::swap(host.editor->caret, host.editor->anchor);  // caret at (50, 2), anchor below the window
  d.run(UiScript{}, host.ui());
  std::string expected;
  for (int i = 10; i <= 90; ++i) expected += (i > 10 ? "\nline " : "line ") + std::to_string(i);
  EXPECT_EQ(ctx.imeText, expected);
  const auto caretAt = static_cast<std::int64_t>(expected.find("line 50")) + 2;
  EXPECT_EQ(ctx.imeSelStart, static_cast<std::int64_t>(expected.size())) << "the anchor";
  EXPECT_EQ(ctx.imeSelEnd, caretAt);
}

}  // namespace
}  // namespace torlen
