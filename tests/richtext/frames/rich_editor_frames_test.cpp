// The rich-text editor in real frames through the UI driver: keys and typed text, clicks on the
// drawn document, and the X11 clipboard with xclip on the other side. Oracle for the copied
// text: libcmark-gfm reads it as our parser does.
#include <gtest/gtest.h>

#include <optional>

#include "gpu/gpu_atlas.h"
#include "richtext/markdown/md_html.h"
#include "support/rich_text_host.h"
#include "support/ui_driver.h"
#include "ui/widgets/clipboard_peer.h"

namespace torlen {
namespace {

// The program registers the UI driver's environment once, in rich_frames_test.cpp.

constexpr double kLeft = 10, kTop = 10, kWidth = 560;

// The fonts, made once on the driver's GL context.
const test::RichFonts& editorFonts() {
  // Stays empty until the first test asks for it; its first entry doubles as the mark that loading
  // is done.
  static test::RichFonts loaded;
  if (!loaded[0]) {
    test::UiDriver::get().run(test::UiScript(), [&](UiContext&, int) {
      // Tested again inside the callback, because the driver may call it for more than one frame.
      if (!loaded[0]) loaded = test::loadRichFonts(gpuAtlasTextureMaker());
    });
  }
  return loaded;
}

// Draws the host at the same origin and width in each frame. Tests rely on that when they add
// kLeft and kTop to layout coordinates to find a point on the screen.
const test::UiPicture& runHost(test::RichTextHost& host, const test::UiScript& script) {
  return test::UiDriver::get().run(
      script, [&](UiContext& ctx, int) { host.frame(ctx, kLeft, kTop, kWidth); });
}

// The caret is placed before the keys are sent. undoSteps is used twice, as the expected number of
// steps and as the number of Ctrl+Z presses that must lead back to the start.
struct DriverCase {
  const char* name;
  const char* start;
  RichPos caret;
  std::function<void(test::UiScript&)> keys;
  const char* markdown;
  RichPos endCaret;
  std::size_t undoSteps;
};

const DriverCase kDriverCases[] = {
    {"a level-2 heading",
     "",
     {},
     [](test::UiScript& s) { s.type("## Title"); },
     "## Title\n",
     richPos(0, 5),
     1},
    {"an ordered item from one",
     "",
     {},
     [](test::UiScript& s) { s.type("1) x"); },
     "1. x\n",
     richPos(0, 1),
     1},
    {"bold, then a plain letter",
     "",
     {},
     [](test::UiScript& s) { s.type("**word**x"); },
     "**word**x\n",
     richPos(0, 5),
     1},
    {"a quote twice",
     "",
     {},
     [](test::UiScript& s) { s.type("> > q"); },
     "> > q\n",
     richPos(0, 1),
     1},
    {"shift+enter in a cell", "| a |\n|---|", richPos(0, 1, 0, 0),
     [](test::UiScript& s) { s.keyPress(keyEnter, keyModShift).next().type("b"); },
     "| a b |\n| --- |\n", richPos(0, 3, 0, 0), 1},
    {"backspace three times at a nested item", "- a\n  - b", richPos(1, 0),
     [](test::UiScript& s) {
       // Each press is a step of its own. The last one joins "b" to the item above, which leaves
       // the caret between the letters at offset 1.
       s.keyPress(keyBackspace).next().keyPress(keyBackspace).next().keyPress(keyBackspace);
     },
     "- ab\n", richPos(0, 1), 3},
    {"enter on an empty item leaves the list", "- a", richPos(0, 1),
     [](test::UiScript& s) { s.keyPress(keyEnter).next().keyPress(keyEnter).next().type("p"); },
     "- a\n\np\n", richPos(1, 1), 3},
    {"tab in the last cell adds a row", "| a | b |\n|---|---|", richPos(0, 0, 0, 1),
     [](test::UiScript& s) { s.keyPress(keyTab).next().type("c"); },
     "| a | b |\n| --- | --- |\n| c |  |\n", richPos(0, 1, 1, 0), 2},
    {"a slow frame keeps typed text and keys in order",
     "",
     {},
     [](test::UiScript& s) {
       // Without next() in between, all of this reaches the editor in one frame. In order, "ab"
       // loses its "b", "c" makes "ac", the caret goes back to 1 and "x" makes "axc". That is four
       // steps: typing, deleting, typing, and typing after a caret move.
       s.type("ab").keyPress(keyBackspace).type("c").keyPress(keyLeft).type("x");
     },
     "axc\n",
     richPos(0, 2),
     4},
    {"word moves and a word deleted", "one two three", richPos(0, 13),
     [](test::UiScript& s) {
       // Ctrl+Left goes from 13 to 8, the start of "three"; Ctrl+Backspace then deletes "two " and
       // leaves the caret at 4. The move itself takes no step.
       s.keyPress(keyLeft, keyModCtrl).next().keyPress(keyBackspace, keyModCtrl);
     },
     "one three\n", richPos(0, 4), 1},
};

TEST(RichEditorFrames, KeysThroughTheDriver) {
  for (const DriverCase& c : kDriverCases) {
    SCOPED_TRACE(c.name);
    test::UiDriver::get().setUp(600, 300);
    test::RichTextHost host(editorFonts(), c.start);
    setRichCaret(host.editor(), c.caret, false);
    const std::string before = richEditorMarkdown(host.editor());
    test::UiScript script;
    c.keys(script);
    // The added next() closes the frame that holds the last keys of the case.
    runHost(host, script.next());
    EXPECT_EQ(richEditorMarkdown(host.editor()), c.markdown);
    EXPECT_EQ(host.editor().caret, c.endCaret);
    EXPECT_EQ(host.editor().undo.size(), c.undoSteps);
    test::UiScript undo;
    // A frame for each press, and exactly as many presses as expected steps: one step too many in
    // the editor would leave the Markdown short of the start.
    for (std::size_t i = 0; i < c.undoSteps; ++i) undo.keyPress(keyZ, keyModCtrl).next();
    runHost(host, undo);
    EXPECT_EQ(richEditorMarkdown(host.editor()), before);
  }
}

TEST(RichEditorFrames, ClickingATaskBoxTicksIt) {
  test::UiDriver::get().setUp(600, 300);
  test::RichTextHost host(editorFonts(), "- [x] done\n");
  // A run without input, so that there is a layout to search and a picture to look at.
  runHost(host, test::UiScript());
  // The line's y is kept with the box because the item's own y counts from its line.
  const RichItem* box = nullptr;
  double lineY = 0;
  for (const RichLine& line : host.layout().lines)
    for (const RichItem& item : line.items)
      if (item.kind == RichItemKind::riCheckbox) box = &item, lineY = line.y;
  ASSERT_NE(box, nullptr);
  const double cx = kLeft + box->x + box->w / 2, cy = kTop + lineY + box->y + box->h / 2;
  const Color tick = test::richTestPalette()[box->colour];
  // Shows that the tick is visible at this point before the click; without it, the last check
  // would pass on an empty spot as well.
  EXPECT_TRUE(test::UiDriver::get().picture().near(cx, cy, tick));
  test::UiScript click;
  click.click(cx, cy).next();
  const test::UiPicture& after = runHost(host, click);
  EXPECT_EQ(richEditorMarkdown(host.editor()), "- [ ] done\n");
  EXPECT_FALSE(after.near(cx, cy, tick));
}

TEST(RichEditorFrames, CaretAndSelectionAreDrawnAtTheirStops) {
  test::UiDriver::get().setUp(600, 300);
  test::RichTextHost host(editorFonts(), "some words to select\n");
  runHost(host, test::UiScript());
  test::UiScript moves;
  // Three presses from the start of the text put the caret at offset 3, which becomes the anchor
  // further down.
  moves.keyPress(keyRight).next().keyPress(keyRight).next().keyPress(keyRight).next();
  const test::UiPicture& pic = runHost(host, moves);
  const CaretRect caret = richCaretRect(host.layout().lines, host.editor().caret);
  ASSERT_TRUE(caret.found);
  const double mid = kTop + (caret.top + caret.bottom) / 2;
  // Rounded down to a whole pixel plus a half, which is the middle of the pixel column the caret
  // is drawn in.
  EXPECT_TRUE(pic.near(std::floor(kLeft + caret.x) + 0.5, mid, test::RichTextHost::caretColour()));

  // Shift+click from the caret to the end of "words".
  const CaretRect end = richCaretRect(host.layout().lines, richPos(0, 10));
  // Built as single events so that they can carry the Shift modifier.
  InputEvent down = test::button(ieMouseDown, kLeft + end.x, mid);
  down.mods = keyModShift;
  InputEvent up = test::button(ieMouseUp, kLeft + end.x, mid);
  up.mods = keyModShift;
  test::UiScript select;
  select.add(down).next().add(up).next();
  const test::UiPicture& shown = runHost(host, select);
  // Shift+click moves the caret alone, so the anchor stays where the arrow keys had left it.
  EXPECT_EQ(host.editor().anchor, richPos(0, 3));
  EXPECT_EQ(host.editor().caret, richPos(0, 10));
  const double top = kTop + caret.top + 1;
  // One pixel is left out at each side, so that the edges can't affect the count. From 20 to 70,
  // for example, the strip would run from 21 to 69.
  const UiRect inside{kLeft + caret.x + 1, top, end.x - caret.x - 2, 1};
  EXPECT_GT(shown.count(test::RichTextHost::selectionColour(), inside), 0);
  // Left of the anchor and right of the caret no pixel may have the selection colour, so a
  // highlight that is too wide fails too.
  EXPECT_EQ(shown.count(test::RichTextHost::selectionColour(), UiRect{kLeft, top, caret.x - 1, 1}),
            0);
  EXPECT_EQ(
      shown.count(test::RichTextHost::selectionColour(), UiRect{kLeft + end.x + 1, top, 40, 1}), 0);
}

TEST(RichEditorFrames, DoubleClickSelectsAWordAndADragExtends) {
  test::UiDriver::get().setUp(600, 300);
  test::RichTextHost host(editorFonts(), "some words to select\n");
  runHost(host, test::UiScript());
  // Offset 7 is in the middle of "words", which covers 5 to 10.
  const CaretRect w = richCaretRect(host.layout().lines, richPos(0, 7));
  const double mid = kTop + (w.top + w.bottom) / 2;
  test::UiScript dbl;
  dbl.doubleClick(kLeft + w.x, mid).next();
  runHost(host, dbl);
  EXPECT_EQ(richSelStart(host.editor()), richPos(0, 5));
  EXPECT_EQ(richSelEnd(host.editor()), richPos(0, 10));
  const CaretRect end = richCaretRect(host.layout().lines, richPos(0, 20));
  test::UiScript drag;
  // Pressed one pixel inside the left edge and released 5 pixels past the last letter: the ends
  // must snap to offsets 0 and 20. Press, move and release get a frame each, so the move is seen
  // with the button held.
  drag.press(kLeft + 1, mid)
      .next()
      .moveTo(kLeft + end.x + 5, mid)
      .next()
      .release(kLeft + end.x + 5, mid)
      .next();
  runHost(host, drag);
  EXPECT_EQ(host.editor().anchor, richPos(0, 0));
  EXPECT_EQ(host.editor().caret, richPos(0, 20));
}

// Oracles: xclip reads what Ctrl+C put on the clipboard; a GTK program offers what Ctrl+V
// pastes.
TEST(RichEditorFrames, CopyAndPasteThroughTheX11Clipboard) {
  test::UiDriver& driver = test::UiDriver::get();
  driver.setUp(600, 300);
  test::RichTextHost host(editorFonts(),
                          "# Notes\n\n- a **bold** item\n  - nested\n\n| a | b |\n|---|---|\n| 1 | "
                          "2 |\n\nsee [x](http://e.org)\n");
  test::UiScript copy;
  copy.keyPress(keyA, keyModCtrl).next().keyPress(keyC, keyModCtrl).next();
  runHost(host, copy);
  const std::string copied = test::xclipClipboardText(driver.window());
  // Copying leaves the selection alone, so the whole document is still selected and can be written
  // out again for comparison.
  EXPECT_EQ(copied, selectedRichMarkdown(host.editor()));
  // Both parsers read the copied text, and their HTML is normalized first so that differences in
  // form alone don't count.
  EXPECT_EQ(test::normalizeHtml(test::cmarkHtml(copied, true)),
            test::normalizeHtml(test::mdHtml(*parseMarkdown(copied, true))));

  // Written with an underlined title and star bullets, which the editor writes in another form, so
  // the pasted result can't be compared with this text directly.
  const std::string file =
      "Title\n=====\n\n* one\n    * two [link](http://a.org \"t\")\n\n| h | i |\n|:--|--:|\n| c | "
      "d |\n\n"
      "![pic](p.png) and [another](http://b.org)\n";
  // A GTK program offers the file's text.
  test::TempDir dir;
  test::writeFile(dir / "notes.md", Bytes(file.begin(), file.end()));
  // The owner program is given this path, and the test waits for the file to appear before it
  // pastes, so that the program has had time to offer its text.
  const std::filesystem::path ready = dir / "ready";
  const int owner = test::startProgram(
      std::string(test::kSystemPython) + " " + std::getenv("TORLEN_SOURCE_DIR") +
      "/tests/support/gtk_clipboard_owner.py text " +
      test::shellQuote((dir / "notes.md").string()) + " " + test::shellQuote(ready.string()));
  ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(ready); }))
      << "the GTK owner did not start (scripts/setup installs python3-gi)";
  test::UiScript paste;
  paste.keyPress(keyV, keyModCtrl).next();
  test::RichTextHost empty(editorFonts(), "");
  runHost(empty, paste);
  // The expected text is the file read and written once by the same code, without the clipboard in
  // between.
  const std::string pasted = richDocToMarkdown(*richDocFromMarkdown(file));
  EXPECT_EQ(richEditorMarkdown(empty.editor()), pasted);
  // Into a document with a link of its own, the pasted links are numbered after it.
  test::RichTextHost linked(editorFonts(), "[own](http://own.org)");
  // The caret is at the start, so the pasted text goes before the document's own link and its last
  // paragraph joins with it. That is why the final line break of the pasted text is cut off below.
  runHost(linked, paste);
  EXPECT_EQ(richEditorMarkdown(linked.editor()),
            pasted.substr(0, pasted.size() - 1) + "[own](http://own.org)\n");
  // One link of its own and three from the pasted text, which holds two links and a picture. The
  // old entry keeps index 0, so text that refers to it stays right.
  ASSERT_EQ(linked.editor().doc->links.size(), 4u);
  EXPECT_EQ(linked.editor().doc->links[0].url, "http://own.org");
  EXPECT_EQ(linked.editor().doc->links[1].url, "http://a.org");
  test::stopProgram(owner);
}

}  // namespace
}  // namespace torlen
