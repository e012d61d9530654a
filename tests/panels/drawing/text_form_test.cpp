// The Text form on real frames, over the private font folder of fontTools-made families.
#include <filesystem>
#include <string>
#include <vector>

#include "commands/end_tool.h"
#include "document/object_edit.h"
#include "document/stock.h"
#include "document/text_curve.h"
#include "fonts/text/text_outlines.h"
#include "geometry/path/shapes.h"
#include "panels/drawing/drawing.h"
#include "panels/drawing/drawing_steps.h"
#include "panels/drawing/font_folder.h"
#include "panels/panels_fixture.h"

namespace torlen {
namespace {

using test::UiScript;

// The area handed to the form, inside the 600 by 700 window that SetUp makes. Positions read back
// from it serve two purposes here: they aim clicks, and they show by how far rows have moved that
// a note or a taller box has appeared.
constexpr UiRect kTextPanel{10, 10, 320, 680};

class TextForm : public test::PanelTest {
 protected:
  // Sets the state of an open Text form by hand, with the feature and the drawing tool both
  // switched to text. The form itself does its opening work in the first draw, so a test can still
  // add objects or change the font before that. The preview cache is reset after the font library
  // has been pointed at the fixture folder.
  void SetUp() override {
    PanelTest::SetUp();
    test::useFontFolder();
    resetFontPreviews(*app);
    useWindow(600, 700);
    app->dock.activeFeature = fkText;
    app->view.drawTool = dtText;
    app->drawingForms.textHeight = 10;
    app->drawingForms.textCharSpacing = app->drawingForms.textLineSpacing = 100;
  }
  void TearDown() override {
    resetFontPreviews(*app);
    PanelTest::TearDown();
  }
  void draw(const UiScript& script = UiScript().next()) {
    frames(script, [&] {
      beginArea(*app->ui, kTextPanel);
      app->ui->labelContext = "drawing";
      drawDrawingForm(*app);
      endArea(*app->ui);
    });
  }
  // Needs an earlier frame in which the label was drawn. A missing label is reported by its text
  // without stopping the test.
  UiScript clickOn(const std::string& text) const {
    const UiRect r = rectOf(text);
    EXPECT_GT(r.w, 0) << text;
    return UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next();
  }
  // Adds a text of height 10 to the document. The family should be an installed one; a test that
  // wants a missing family overwrites the name afterwards.
  DocObjectPtr text(const std::string& letters, bool selected, const std::string& family) {
    DocObjectPtr o =
        newTextObject(fontLibrary(), letters, 10, {20, 20}, family, false, false, taLeft);
    addObject(*app->doc, o);
    o->selected = selected;
    return o;
  }
};

TEST_F(TextForm, OpeningEditsOneSelectedTextOnlyAndReplacesAMissingFamily) {
  text("One", true, "Torlen Family 01");
  draw();
  EXPECT_TRUE(shown("Edit Text"));
  EXPECT_EQ(app->drawingForms.textFont, "Torlen Family 01");

  // Two selections that must not be edited: two texts, then a text with a path. Both leave the
  // form in its create state although the first text is selected.
  for (const bool withPath : {false, true}) {
    // Starts again with a freshly set up form, because the missing family is replaced when the
    // form opens and not on later frames.
    SetUp();
    text("One", true, "Torlen Family 01");
    if (withPath)
      addPathObject(*app->doc, rectPath(0, 0, 5, 5), "p")->selected = true;
    else
      text("Two", true, "Torlen Family 02");
    app->drawingForms.textFont = "Gone Family";
    draw();
    EXPECT_TRUE(shown("Create Text")) << withPath;
    // The text box has the focus from the start, so typing needs no click first.
    EXPECT_EQ(app->ui->focusId, app->textForm.textBoxId);
    FontLibrary& fonts = fontLibrary();
    EXPECT_EQ(app->drawingForms.textFont, defaultFontFamily(fonts));
    // A family uninstalled while the form stays open stays until the next opening.
    app->drawingForms.textFont = "Gone Family";
    draw();
    EXPECT_EQ(app->drawingForms.textFont, "Gone Family");
  }
}

TEST_F(TextForm, TheBoxIsTwoToFiveLinesHigh) {
  // Measures the box through the row below it: the taller the box, the lower the Font label. Two
  // frames are drawn so that the position is read after the new text has been laid out.
  const auto fontRowY = [&](const std::string& letters) {
    app->drawingForms.text = letters;
    draw(UiScript().next(2));
    return rectOf("Font").y;
  };
  const double one = fontRowY("a"), two = fontRowY("a\nb"), three = fontRowY("a\nb\nc");
  const double five = fontRowY("1\n2\n3\n4\n5"), eight = fontRowY("1\n2\n3\n4\n5\n6\n7\n8");
  // The expected height of one line in whole pixels. A small text size of 12, for instance, would
  // give 13 * 1.45 = 18.85, rounded to 19.
  const double line = std::round((smallTextPx(*app->ui) + 1) * 1.45);
  EXPECT_EQ(one, two);
  EXPECT_NEAR(three - two, line, 0.5);
  // From two lines to five is three more; eight lines then take no more room than five.
  EXPECT_NEAR(five - two, 3 * line, 0.5);
  EXPECT_EQ(eight, five);
}

TEST_F(TextForm, CreatePlacesTypedTextAtTheStockCentreUnderOneStep) {
  draw();
  ASSERT_TRUE(shown("Create Text"));
  draw(clickOn("Create"));  // an empty box does nothing
  EXPECT_TRUE(app->doc->objects.empty());
  EXPECT_TRUE(app->doc->undoSteps.empty());
  const UiRect label = rectOf("Text");
  // 150 to the right of the label's left edge lands in the box beside it. The click comes a frame
  // before the typing, so the box has the focus when the letters arrive.
  draw(UiScript().click(label.x + 150, label.y + label.h / 2).next().type("Hi").next());
  ASSERT_EQ(app->drawingForms.text, "Hi");
  draw(clickOn("Create"));
  ASSERT_EQ(app->doc->objects.size(), 1u);
  const DocObject& made = *app->doc->objects.front();
  EXPECT_EQ(made.kind, okText);
  EXPECT_EQ(made.text.text, "Hi");
  const Rect stock = stockRect(app->doc->job);
  EXPECT_DOUBLE_EQ(made.text.anchor.x, (stock.minX + stock.maxX) / 2);
  EXPECT_DOUBLE_EQ(made.text.anchor.y, (stock.minY + stock.maxY) / 2);
  EXPECT_EQ(app->doc->undoSteps.size(), 1u);
  draw();
  // The frame after Create shows the new text being edited, so a second Create is not on offer for
  // it.
  EXPECT_TRUE(shown("Edit Text"));
}

TEST_F(TextForm, StyleNoteMissingFontWarningAndNoFonts) {
  app->drawingForms.textFont = "Torlen Family 00";  // regular and bold only
  // The paragraphs are seen by the room they take: the rows under them move down.
  draw();
  // Baselines without any note. The second is a distance between two rows, so that it grows just
  // by what appears between Font and Bold, wherever the rows above end up.
  const double heightRow = rectOf("Height").y, warningGap = rectOf("Bold").y - rectOf("Font").y;
  draw(clickOn("Bold"));
  EXPECT_EQ(rectOf("Height").y, heightRow);  // the bold face exists
  draw(clickOn("Italic"));
  // A further frame, so that the rows are read after the click has taken effect.
  draw();
  EXPECT_TRUE(app->drawingForms.textItalic);
  EXPECT_GT(rectOf("Height").y, heightRow + 5);  // the closest-face note
  draw(clickOn("Bold"));
  draw();
  EXPECT_GT(rectOf("Height").y, heightRow + 5);  // italic alone has no face either
  endTool(*app);
  draw();  // a frame without the form: the next one opens it again
  DocObjectPtr gone = text("Old", true, "Torlen Family 05");
  // Renamed after it was made, so the outlines came from an installed family and the form alone
  // meets the missing one.
  gone->text.fontFamily = "Vanished Sans";
  app->dock.activeFeature = fkText;
  app->view.drawTool = dtText;
  draw(UiScript().next(3));
  ASSERT_TRUE(shown("Edit Text"));
  EXPECT_EQ(app->textForm.missingFamily, "Vanished Sans");
  EXPECT_EQ(app->textForm.fallbackFamily, app->drawingForms.textFont);
  EXPECT_FALSE(app->drawingForms.textFont.empty());
  EXPECT_GT(rectOf("Bold").y - rectOf("Font").y, warningGap + 10);  // the warning

  endTool(*app);
  draw();
  test::TempDir empty;
  // The folder has no files, but its path is not empty, so useFontFolder does not fall back to the
  // fixture folder.
  test::useFontFolder(empty.path());
  app->dock.activeFeature = fkText;
  app->view.drawTool = dtText;
  draw(UiScript().next(3));
  EXPECT_TRUE(shown("No fonts found"));
  // The library is shared by the whole process, so it is pointed back at the fixture fonts.
  test::useFontFolder();
}

TEST_F(TextForm, PickingAFamilyInTheListWritesIt) {
  app->drawingForms.textFont = "Torlen Family 00";
  draw();
  const UiRect font = rectOf("Font");
  const double x = font.x + 150, y = font.y + font.h / 2;
  // Opens the list, then types into its search field. Of the families 00 to 44 just one contains
  // "Family 07".
  draw(UiScript().click(x, y).next(2).type("Family 07").next(3));
  const UiRect list = app->ui->popupRect;
  ASSERT_GT(list.h, 0);
  // The only match is the first item under the search field.
  draw(UiScript().keyPress(keyEnter).next(2));
  EXPECT_EQ(app->drawingForms.textFont, "Torlen Family 07");
}

TEST_F(TextForm, AlignMovesAPositionStillAtItsStartOnly) {
  TextToolFlags& tool = app->textTool;
  // The curve ends at x = 100, so centred text starts out at 50 and right-aligned text at 100. A
  // position of 50 with align 1 is therefore one that nobody has moved.
  tool.curve.verts.resize(2);
  tool.curve.verts[1].p = {100, 0};
  tool.hasCurve = true;
  tool.align = 1;
  tool.curvePos = 50;
  tool.hasCurvePos = true;
  const auto chooseAlign = [&](int item) {
    draw();
    const UiRect field = app->ui->fieldRects.at("Align");
    draw(UiScript().click(field.x + field.w / 2, field.y + field.h / 2).next(2));
    const UiRect list = app->ui->popupRect;
    ASSERT_GT(list.h, 0);
    const double rowH = boxPx(*app->ui);
    // Clicks the middle of a row: past a scaled padding of 4, item 2 has its centre 2.5 row
    // heights down.
    draw(UiScript()
             .click(list.x + list.w / 2, list.y + 4 * app->ui->scale + (item + 0.5) * rowH)
             .next(2));
  };
  chooseAlign(2);
  EXPECT_EQ(tool.align, 2);
  EXPECT_DOUBLE_EQ(tool.curvePos, 100);
  // 70 differs from the 100 that belongs to align 2, so it counts as placed by hand and the next
  // change of alignment leaves it alone.
  tool.curvePos = 70;
  chooseAlign(1);
  EXPECT_EQ(tool.align, 1);
  EXPECT_DOUBLE_EQ(tool.curvePos, 70);
}

}  // namespace
}  // namespace torlen
