// Oracle: HarfBuzz's hb-shape with DejaVu Sans for the glyph origins the caret and the
// selection stand on.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../pick/pick_fixtures.h"
#include "commands/edit/edit.h"
#include "commands/tools/text/text.h"
#include "ui/texteditor/texteditor.h"

namespace torlen {
namespace {

// The oracle and loadFontFile must read this same file, or advances and scale would belong to
// different fonts.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Starts each test with the text tool active and the Text page open; the caret is only produced
// while that page is open. The font library is shared by the process, so it is torn down after
// each test.
class TextGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    test::useDejaVuFonts();
    app = test::commandApp(200, 100);
    app->view.drawTool = dtText;
    app->dock.activeFeature = fkText;
  }
  void TearDown() override { destroyFontLibrary(); }

  // Puts a text at (20, 30) and opens it for editing by setting the edit id and the editor's
  // content directly, without a click. Both are needed: the layout takes its characters from the
  // editor and its place from the object being edited.
  DocObjectPtr editText(const std::string& text) {
    const DocObjectPtr object = test::pickText(*app, text, 10, {20, 30});
    app->textEditing.textEditId = object->id;
    setEditorText(textEditor(*app), text);
    return object;
  }

  AppStateRef app;
};

// Adds up the oracle's advances from the anchor at x = 20 and expects a caret stop at each sum.
// The text is full of pairs such as "AV" and "Wa" that fonts usually kern, so widths taken letter
// by letter could drift from the shaped ones.
TEST_F(TextGeometry, CaretStopsStandOnHarfBuzzGlyphOrigins) {
  const std::string text = "AVATAR Wave";
  const DocObjectPtr object = editText(text);
  const nlohmann::json glyphs = nlohmann::json::parse(
      test::runOrFail("hb-shape --output-format=json --no-glyph-names " +
                      test::shellQuote(kDejaVuSans) + " " + test::shellQuote(text)));
  FontPtr font = loadFontFile(kDejaVuSans);
  const double scale = textScale(object->text, *font);
  const TextCaretLayout lines = textLayout(*app);
  ASSERT_EQ(lines.lines.size(), 1u);
  const std::vector<CaretStop>& stops = lines.lines[0];
  // One stop stands before each glyph and one after the last, so 11 glyphs need 12 stops.
  ASSERT_EQ(stops.size(), glyphs.size() + 1);
  double pen = 0;
  for (std::size_t k = 0; k < glyphs.size(); ++k) {
    // The text is plain ASCII, so a cluster number and a byte index are the same number.
    EXPECT_EQ(stops[k].byteIndex, glyphs[k]["cl"].get<std::int64_t>());
    EXPECT_NEAR(stops[k].position.x, 20 + pen, 1e-6) << k;
    EXPECT_NEAR(stops[k].position.y, 30, 1e-9) << k;
    // Advances come in font units; the scale turns them into millimetres at the text's height.
    pen += glyphs[k]["ax"].get<double>() * scale;
  }
  EXPECT_NEAR(stops.back().position.x, 20 + pen, 1e-6);

  // The caret at column 3 runs up from the stop before "T", descent to ascent.
  TextEditor& editor = textEditor(*app);
  setCaret(editor, textPos(0, 3), false);
  const CaretGeometry g = textCaretGeometry(*app);
  ASSERT_EQ(g.caret.size(), 1u);
  EXPECT_NEAR(g.caret[0][0].x, stops[3].position.x, 1e-9);
  // The descent is added to the baseline, as the ascent is, so it is a signed offset and not a
  // depth.
  EXPECT_NEAR(g.caret[0][0].y, 30 + lines.descent, 1e-9);
  EXPECT_NEAR(g.caret[0][1].y, 30 + lines.ascent, 1e-9);
  EXPECT_TRUE(g.selection.empty());
}

TEST_F(TextGeometry, SelectionQuadsRunFromOneGlyphToTheNextOnOneLine) {
  editText("ab\ncde");
  TextEditor& editor = textEditor(*app);
  setCaret(editor, textPos(0, 1), false);
  // The last argument keeps the selection's start, so it now runs from before "b" to before "e"
  // across the line break.
  setCaret(editor, textPos(1, 2), true);
  const TextCaretLayout lines = textLayout(*app);
  ASSERT_EQ(lines.lines.size(), 2u);
  const CaretGeometry g = textCaretGeometry(*app);
  // "b" of the first line, "c" and "d" of the second.
  ASSERT_EQ(g.selection.size(), 3u);
  const CaretStop* starts[] = {&lines.lines[0][1], &lines.lines[1][0], &lines.lines[1][1]};
  for (std::size_t q = 0; q < 3; ++q) {
    const std::array<Vec2, 4>& quad = g.selection[q];
    const CaretStop& a = *starts[q];
    // The next stop is read from the same line's vector, so a start must not be the last stop of
    // its line. "ab" has stops 0 to 2, and the start at 1 ends at 2; the line break itself gets no
    // quad.
    const CaretStop& b = *(starts[q] + 1);
    EXPECT_EQ(a.line, b.line);
    EXPECT_NEAR(quad[0].x, a.position.x, 1e-9);
    EXPECT_NEAR(quad[1].x, b.position.x, 1e-9);
    EXPECT_NEAR(quad[0].y, a.position.y + lines.descent, 1e-9);
    EXPECT_NEAR(quad[3].y, b.position.y + lines.ascent, 1e-9);
  }
  app->dock.activeFeature = fkNone;  // only while the Text page is open
  EXPECT_TRUE(textCaretGeometry(*app).caret.empty());
}

// The knob's distance is fixed on the screen while its base follows the curve. At zoom 2 the base
// lies at (160, 200) and the knob at (160, 211); at zoom 8 the base moves to x = 340 and the knob
// is still 11 away.
TEST_F(TextGeometry, TheGrabberKnobStandsElevenPixelsFromItsBaseAtAnyZoom) {
  TextToolFlags& tool = app->textTool;
  tool.hasCurve = true;
  tool.curve = pathFromPoints(std::vector<Vec2>{{0, 0}, {100, 0}}, false);
  tool.curvePos = 30;
  tool.hasCurvePos = true;
  app->drawingForms.text = "Curve";
  app->drawingForms.textHeight = 10;
  const CurveGrabber g = textCurveGrabber(*app);
  ASSERT_TRUE(g.found);
  EXPECT_NEAR(g.point.x, 30, 1e-9);
  EXPECT_NEAR(g.point.y, 0, 1e-9);  // offset 0: on the curve
  for (const double zoom : {0.5, 2.0, 8.0}) {
    const ViewMapping m = newViewMapping(
        [zoom](Vec2 p) {
          // Screen y grows downwards, so the mapping flips it; that is why the knob below the
          // curve has the larger y.
          return Vec2{100 + p.x * zoom, 200 - p.y * zoom};
        },
        zoom);
    const CurveGrabberOnScreen s = textCurveGrabberOnScreen(*app, m);
    ASSERT_TRUE(s.found);
    EXPECT_NEAR(length(s.knob - s.base), 11, 1e-9) << zoom;
    EXPECT_NEAR(s.knob.y - s.base.y, 11, 1e-9);  // the curve's right-hand side, below it
    EXPECT_NEAR(s.along.x, 1, 1e-12);
    EXPECT_NEAR(s.base.x, 100 + 30 * zoom, 1e-9);
  }
  // A positive offset moves the grabber to the left of the curve's direction, here upwards to y =
  // 4.
  tool.curveOffset = 4;
  EXPECT_NEAR(textCurveGrabber(*app).point.y, 4, 1e-9);
  // While a curve is being picked the old one offers no grabber, although it is still set.
  tool.pickingCurve = true;
  EXPECT_FALSE(textCurveGrabber(*app).found);
}

TEST_F(TextGeometry, AMissingFamilyGivesWayToTheDefaultFont) {
  app->drawingForms.textFont = "No Such Family";
  // An alignment out of range is clamped to the last one.
  app->textTool.align = 7;
  const TextSettings t = textRecordFromTool(*app, {5, 6});
  EXPECT_EQ(t.fontFamily, defaultFontFamily(fontLibrary()));
  EXPECT_FALSE(t.fontPath.empty());
  EXPECT_EQ(t.align, taRight);
  EXPECT_EQ(t.anchor.x, 5);
  // A text being placed is laid out from the tool's settings at the click.
  app->drawingForms.text = "New";
  app->drawingForms.textHeight = 8;
  // No object exists yet, so the pending flag makes the layout use the form's text and the start
  // point. "New" gives three glyphs and so four stops.
  app->textEditing.newTextPending = true;
  app->textTool.startPoint = {40, 50};
  const TextCaretLayout lines = textLayout(*app);
  ASSERT_EQ(lines.lines.size(), 1u);
  EXPECT_EQ(lines.lines[0].size(), 4u);
}

}  // namespace
}  // namespace torlen
