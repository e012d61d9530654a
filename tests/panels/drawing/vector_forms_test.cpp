// The vector transform, offset, avoid area, measure, dimension and nesting forms, and the scale,
// flip and align sub-forms, on real frames. Oracle: shapely for the rotated, offset and nested
// shapes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/edit/nest/nest.h"
#include "commands/edit/vectors/vectors.h"
#include "commands/end_tool.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/stock.h"
#include "document/undo.h"
#include "geometry/path/flatten.h"
#include "geometry/path/path_build.h"
#include "geometry/path/shapes.h"
#include "panels/drawing/drawing.h"
#include "panels/panels.h"
#include "panels/panels_fixture.h"
#include "panels/transform_subforms.h"
#include "state/app/app.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using test::UiScript;

// The area ends at 330 across and 910 down, inside the 600 by 920 window that SetUp asks for, so a
// form can be clicked down to its end.
constexpr UiRect kVectorFormArea{10, 10, 320, 900};

// Draws the form of the active feature on real frames and drives it by scripted input. A click
// finds its target through the label positions that the previous frame reported, so a test has to
// draw a form before it clicks on it, and draw again after it changes the state behind the form.
class VectorForms : public test::PanelTest {
 protected:
  // The job size matters beyond the layout: the align test measures against this stock, and the
  // nesting test has shapely check the parts against the same 600 by 400 sheet.
  void SetUp() override {
    PanelTest::SetUp();
    useWindow(600, 920);
    app->doc->job.width = 600;
    app->doc->job.height = 400;
  }
  // Without a script this runs one frame with no input, which is enough to refresh the reported
  // labels after a change of state.
  void draw(const UiScript& script = UiScript().next()) {
    frames(script, [&] {
      beginArea(*app->ui, kVectorFormArea);
      app->ui->labelContext = "drawing";
      drawVectorToolForm(*app);
      endArea(*app->ui);
    });
  }
  // Sets the feature directly instead of going through a menu, then draws once so that the next
  // click finds the form's labels.
  void open(FeatureKey feature) {
    app->dock.activeFeature = feature;
    draw();
  }
  // Aims at the middle of the label as last drawn. A label that was not drawn fails the
  // expectation, but the script is still built and returned.
  UiScript clickOn(const std::string& text) const {
    const UiRect r = rectOf(text);
    EXPECT_GT(r.w, 0) << text;
    return UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next();
  }
  void click(const std::string& text) { draw(clickOn(text)); }
  // Ctrl+A selects the old content so that the typed text replaces it, and Enter commits the
  // value. The click gets a frame of its own, so the field has the focus before the keys arrive.
  void typeInto(const std::string& field, std::string_view text) {
    ASSERT_TRUE(app->ui->fieldRects.count(field)) << field;
    const UiRect f = app->ui->fieldRects.at(field);
    UiScript s;
    s.click(f.x + f.w / 2, f.y + f.h / 2).next();
    s.keyPress(keyA, keyModCtrl).type(text).next().keyPress(keyEnter).next();
    draw(s);
  }
  // Adds a rectangle from its lower left corner straight to the document. This leaves no undo
  // step, so tests can count the steps that the forms make from zero.
  DocObjectPtr rectangle(double x, double y, double w, double h, bool selected = true) {
    DocObjectPtr o = addPathObject(*app->doc, rectPath(x, y, w, h), "r");
    o->selected = selected;
    return o;
  }
  // Selects the objects in this picking order, the last one being the object selected last.
  void pick(const std::vector<DocObjectPtr>& objects) {
    std::vector<std::int64_t> ids;
    for (const DocObjectPtr& o : objects) ids.push_back(o->id);
    selectByIds(*app->doc, ids);
  }
  // Whether a notice's icon (drawn in the accent colour at the form's left edge) lies above the
  // widget that reported the text; paragraphs report no text of their own.
  bool noticeAbove(const std::string& text) const {
    // The strip starts 40 below the top of the area to leave out the header, is 28 wide to hold
    // little more than the icon, and stops at the top of the named widget. More than 10 accent
    // pixels count as an icon, so a few stray ones do not.
    const UiRect below = rectOf(text);
    const UiRect strip{kVectorFormArea.x, kVectorFormArea.y + 40, 28, below.y - kVectorFormArea.y - 40};
    return test::UiDriver::get().picture().count(app->ui->theme.accentColor, strip, 30) > 10;
  }
  // Types into the integer field right of a 100 s label column.
  void typeIntoCount(const std::string& labelText, std::string_view text) {
    const UiRect r = rectOf(labelText);
    ASSERT_GT(r.w, 0) << labelText;
    // The label column grows with the scale, while the further 30 pixels just carry the click into
    // the field.
    const double fx = r.x + 100 * app->ui->scale + 30, fy = r.y + r.h / 2;
    UiScript s;
    s.click(fx, fy).next();
    s.keyPress(keyA, keyModCtrl).type(text).next().keyPress(keyEnter).next();
    draw(s);
  }
  // Opens the combo of the labelled row and clicks its item.
  void choose(const std::string& labelText, int item) {
    // The list opens 6 scaled pixels below the field with rows of one box height, and items count
    // from 0: item 2 is clicked 2.5 rows below that gap. The frame between the two clicks lets the
    // list open before the second one lands.
    const UiRect f = app->ui->fieldRects.at(labelText);
    const double s = app->ui->scale, rowH = boxPx(*app->ui);
    draw(UiScript()
             .click(f.x + f.w / 2, f.y + f.h / 2)
             .next()
             .click(f.x + 40, f.y + f.h + 6 * s + (item + 0.5) * rowH)
             .next());
  }
  // Tests that make several edits compare this with a count taken just before, since the steps
  // pile up over the whole test.
  std::size_t undoCount() const { return app->doc->undoSteps.size(); }
  std::string lastUndo() const {
    return app->doc->undoSteps.empty() ? "" : app->doc->undoSteps.back().label;
  }
  // The centre of an alignment pad cell, 0 to 8 row by row, found from the row of buttons under
  // the pad.
  Vec2 padCell(int i) const {
    // The pad reports no labels, so its place is worked out from its neighbours. Cells are 38 wide
    // and 42 apart, which makes the pad 3 * 42 - 4 = 122 wide. At scale 1 cell 4 has its centre at
    // 19 + 42 = 61 from the left and top, the middle of the pad.
    const UiRect left = rectOf("Centre horizontally"), right = rectOf("Centre vertically");
    const double s = app->ui->scale;
    const double lineX = left.x, lineW = right.x + right.w - left.x;
    const double top = left.y - gapPx(*app->ui) - 122 * s;
    const double x0 = lineX + std::max(0.0, (lineW - 122 * s) / 2);
    return {x0 + (i % 3) * 42 * s + 19 * s, top + (i / 3) * 42 * s + 19 * s};
  }
};

Vec2 boxCentre(const Rect& r) { return {(r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2}; }

// An open path of two points, which gives a reference object without height when both ends share
// the same y.
Path lineBetween(Vec2 a, Vec2 b) {
  const Vec2 ends[] = {a, b};
  return pathFromPoints(ends, false);
}

// ---- Scale to last selected, Flip and Align ----

TEST_F(VectorForms, AlignCodesMoveByTheTableOffsetsAsABlockAndEachOnItsOwn) {
  // The fixed seed gives the same engine sequence on each run, so a failure can be repeated. The
  // position range reaches beyond the stock on the left and below, so objects also start outside
  // it.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> at(-200, 500), size(1, 80);
  open(fkAlign);
  const Rect r = stockRect(app->doc->job);
  for (const bool each : {false, true}) {
    app->transform.alignEach = each;
    // Codes 0 to 8 are the pad cells, 9 and 10 the two centring buttons under the pad. New objects
    // for each code keep one move from hiding the next.
    for (int code = 0; code <= 10; ++code) {
      app->doc->objects.clear();
      std::vector<DocObjectPtr> objects;
      for (int k = 0; k < 3; ++k)
        objects.push_back(rectangle(at(random), at(random), size(random), size(random)));
      std::vector<Rect> before;
      Rect block;
      for (const DocObjectPtr& o : objects) {
        before.push_back(objectBounds(*o));
        block = unionRects(block, before.back());
      }
      // The pad is located from labels of the last frame, so the form is drawn with the new
      // selection before padCell is asked.
      draw();
      const std::size_t steps = undoCount();
      if (code < 9)
        draw(UiScript().click(padCell(code).x, padCell(code).y).next());
      else
        click(code == 9 ? "Centre horizontally" : "Centre vertically");
      ASSERT_EQ(undoCount(), steps + 1) << code;
      EXPECT_EQ(lastUndo(), "Align");
      for (std::size_t k = 0; k < objects.size(); ++k) {
        // On its own, each object is measured by its own box. As a block, all three get the offset
        // of their common box and so keep their distances to each other.
        const Rect b = each ? before[k] : block;
        // Indexed by column, left to right, and by row, top to bottom. Y points up, so the top row
        // lines up the maxY edges. The zeros in the middle are placeholders that the lines below
        // replace.
        const double dxs[] = {r.minX - b.minX, 0, r.maxX - b.maxX};
        const double dys[] = {r.maxY - b.maxY, 0, r.minY - b.minY};
        Vec2 want;
        if (code < 9) {
          // An edge cell in the middle of a side moves along one axis: code 1 moves to the top
          // edge and leaves x alone, code 3 moves to the left edge and leaves y alone. Just code 4
          // centres on both axes.
          want = {code % 3 == 1 ? 0 : dxs[code % 3], code / 3 == 1 ? 0 : dys[code / 3]};
          if (code % 3 == 1) want.x = code == 4 ? boxCentre(r).x - boxCentre(b).x : 0;
          if (code / 3 == 1) want.y = code == 4 ? boxCentre(r).y - boxCentre(b).y : 0;
        } else if (code == 9) {
          want = {boxCentre(r).x - boxCentre(b).x, 0};
        } else {
          want = {0, boxCentre(r).y - boxCentre(b).y};
        }
        const Rect now = objectBounds(*objects[k]);
        // The offset is compared on the lower left corner, relative to where this object stood
        // before, so the same check serves both modes.
        EXPECT_NEAR(now.minX - before[k].minX, want.x, 1e-9) << code << " " << each;
        EXPECT_NEAR(now.minY - before[k].minY, want.y, 1e-9) << code << " " << each;
      }
    }
  }
}

TEST_F(VectorForms, AlignToTheObjectSelectedLastNeedsOne) {
  DocObjectPtr only = rectangle(10, 10, 20, 20);
  // Here 1 means the object selected last. With a single object selected there is nothing left to
  // move towards it, so the form shows its notice and the clicks must change nothing.
  app->transform.alignTo = 1;
  open(fkAlign);
  EXPECT_TRUE(noticeAbove("Centre horizontally"));
  draw(UiScript().click(padCell(0).x, padCell(0).y).next());
  click("Centre horizontally");
  EXPECT_EQ(undoCount(), 0u);
  EXPECT_EQ(objectBounds(*only).minX, 10);
  // With a second object picked last, the first lines up with it on its own.
  DocObjectPtr target = rectangle(100, 50, 40, 30);
  // The order matters: the last id becomes the target, which stays where it is.
  pick({only, target});
  draw();
  EXPECT_FALSE(noticeAbove("Centre horizontally"));
  // Cell 3 is the left edge cell: the first object goes from x 10 to the target's 100 and keeps
  // its y of 10.
  draw(UiScript().click(padCell(3).x, padCell(3).y).next());
  EXPECT_EQ(objectBounds(*only).minX, 100);
  EXPECT_EQ(objectBounds(*only).minY, 10);
  EXPECT_EQ(objectBounds(*target).minX, 100);
}

TEST_F(VectorForms, ScaleToLastSelectedTakesTheReferenceSize) {
  // Here 1 takes the size from the object selected last instead of from the typed values.
  app->drawingForms.scaleTo = 1;
  app->transform.scaleAnchor = baBottomLeft;
  const struct {
    double refW, refH;
    double wantW, wantH;
  } cases[] = {{100, 50, 100, 50}, {100, 0, 100, 50}};
  for (const auto& c : cases) {
    app->doc->objects.clear();
    DocObjectPtr part = rectangle(10, 20, 50, 50);
    DocObjectPtr reference =
        addPathObject(*app->doc,
                      c.refH > 0 ? rectPath(200, 200, c.refW, c.refH)
                                 : lineBetween({200, 200}, {200 + c.refW, 200}),
                      "Ref");
    pick({part, reference});
    open(fkScale);
    EXPECT_FALSE(noticeAbove("Anchor"));
    const std::size_t steps = undoCount();
    click("Apply");
    EXPECT_EQ(undoCount(), steps + 1);
    const Rect b = objectBounds(*part);
    // The bottom left anchor holds this corner at (10, 20) whatever the new size is.
    EXPECT_NEAR(b.minX, 10, 1e-9);
    EXPECT_NEAR(b.minY, 20, 1e-9);
    EXPECT_NEAR(b.maxX - b.minX, c.wantW, 1e-9);
    EXPECT_NEAR(b.maxY - b.minY, c.wantH, 1e-9);
  }
  // Only the reference selected: no reference, Apply disabled, nothing changes.
  app->doc->objects.clear();
  DocObjectPtr alone = rectangle(0, 0, 30, 30);
  pick({alone});
  draw();
  EXPECT_TRUE(noticeAbove("Anchor"));
  const std::size_t steps = undoCount();
  click("Apply");
  EXPECT_EQ(undoCount(), steps);
  EXPECT_EQ(objectBounds(*alone).maxX, 30);
}

TEST_F(VectorForms, FlipWithoutASelectionShowsTheNoticeAndReportsNoApply) {
  // Starts as true so that the false expected at the end has to come from the form.
  bool applied = true;
  const auto flip = [&](const UiScript& script) {
    frames(script, [&] {
      beginArea(*app->ui, kVectorFormArea);
      // The form is called directly because its return value, whether Apply took effect, is what
      // the test is about.
      applied = flipForm(*app, "Mirror Selection", false);
      endArea(*app->ui);
    });
  };
  flip(UiScript().next());
  EXPECT_TRUE(noticeAbove("Flip"));
  flip(clickOn("Apply"));
  EXPECT_FALSE(applied);
}

// ---- The transform forms ----

TEST_F(VectorForms, ApplyWithNothingSelectedChangesNothing) {
  // The object is there but not selected, so a form that fell back to the whole document would
  // show up as an undo step.
  rectangle(0, 0, 10, 10, false);
  for (FeatureKey key : {fkMove, fkScale, fkRotate, fkMirror, fkArray, fkCircularArray, fkOffset}) {
    // The fields are the number of items, whether copies turn, the total angle and the centre.
    // They describe a usable array, which leaves the empty selection as the reason for doing
    // nothing.
    app->sidePages.circularArray = {6, true, 360, 0, 0};
    open(key);
    click(key == fkOffset ? "Offset" : "Apply");
    EXPECT_EQ(undoCount(), 0u) << toolFormTitle(key);
    // An Apply without effect must leave the form open for the user to select something.
    EXPECT_EQ(app->dock.activeFeature, key);
  }
}

TEST_F(VectorForms, MoveAbsolutePutsTheAnchorPointOnTheTypedPoint) {
  DocObjectPtr o = rectangle(10, 20, 40, 30);
  app->transform.moveX = 100;
  app->transform.moveY = -50;
  open(fkMove);
  EXPECT_TRUE(shown("Anchor"));
  // The object is not put back between anchors. Each Apply is absolute, so it has to bring the new
  // anchor point to (100, -50) from wherever the last one left the object.
  for (int anchor = 0; anchor <= 8; ++anchor) {
    app->transform.moveAnchor = static_cast<BoxAnchor>(anchor);
    click("Apply");
    const Vec2 p = anchorPoint(objectBounds(*o), anchor);
    EXPECT_NEAR(p.x, 100, 1e-9) << anchor;
    EXPECT_NEAR(p.y, -50, 1e-9) << anchor;
  }
  // The same two fields now hold a distance, so an anchor has no meaning and its row goes away.
  // The object moves by 100 from its last place, not to 100.
  click("Relative");
  EXPECT_FALSE(shown("Anchor"));
  const Rect before = objectBounds(*o);
  click("Apply");
  EXPECT_NEAR(objectBounds(*o).minX - before.minX, 100, 1e-9);
  EXPECT_EQ(lastUndo(), "Move");
}

TEST_F(VectorForms, ScaleFieldsFollowTheSelectionAndTheMode) {
  DocObjectPtr a = rectangle(0, 0, 40, 20);
  DocObjectPtr b = rectangle(100, 0, 10, 30, false);
  open(fkScale);
  // A reference, so each check below reads the values that the latest frame left in the form.
  const Vec2& values = app->sidePages.scaleValues;
  EXPECT_EQ(values.x, 40);
  EXPECT_EQ(values.y, 20);
  // A change of selection must refill the fields on the next frame, from 40 by 20 to 10 by 30.
  pick({b});
  draw();
  EXPECT_EQ(values.x, 10);
  EXPECT_EQ(values.y, 30);
  // Percent starts over at 100 for both axes, whatever sizes were shown before.
  click("Percent");
  EXPECT_EQ(values.x, 100);
  EXPECT_EQ(values.y, 100);
  // A scale of 0 % is held to the field's least value.
  typeInto("Width", "0");
  EXPECT_EQ(values.x, 0.001);
  // Unreadable text changes nothing.
  typeInto("Height", "abc");
  EXPECT_EQ(values.y, 100);
  // Back in size mode the width is read from the object again, so the 0.001 typed as a percentage
  // is gone.
  click("Size");
  EXPECT_EQ(values.x, 10);
  click("Keep proportions");
  // The object is 10 by 30, so doubling the width to 20 takes the height to 60.
  typeInto("Width", "20");
  EXPECT_NEAR(values.y, 60, 1e-9);
  click("Apply");
  EXPECT_NEAR(objectBounds(*b).maxX - objectBounds(*b).minX, 20, 1e-9);
  EXPECT_NEAR(objectBounds(*b).maxY - objectBounds(*b).minY, 60, 1e-9);
  // The first rectangle is no longer selected and must keep its size.
  EXPECT_EQ(objectBounds(*a).maxX, 40);
}

// The points of the object, flattened, as "x,y;x,y..." for shapely.
std::string outlineText(const DocObject& o) {
  std::ostringstream out;
  // With 17 significant digits a double reads back as the same value. The default of 6 would lose
  // far more than the 1e-9 that the rotation test allows.
  out.precision(17);
  bool first = true;
  // The points of all paths run on in one list, so the text describes a proper polygon just for an
  // object with a single outline.
  for (const Path& path : objectPaths(o))
    for (const Vec2& p : flattenPath(path, 0.001)) {
      out << (first ? "" : ";") << p.x << "," << p.y;
      first = false;
    }
  return out.str();
}

TEST_F(VectorForms, RotateButtonsOnlySetTheAngleAndApplyTurnsAboutThePivot) {
  const Vec2 corners[] = {{10, 10}, {50, 10}, {30, 40}};
  const Path triangle = pathFromPoints(corners, true);
  DocObjectPtr o = addPathObject(*app->doc, triangle, "t");
  o->selected = true;
  open(fkRotate);
  const std::string before = outlineText(*o);
  // The preset buttons fill in the angle and leave the object alone; the missing undo step further
  // down proves it.
  click("-90°");
  EXPECT_EQ(app->transform.rotateAngle, -90);
  click("+90°");
  EXPECT_EQ(app->transform.rotateAngle, 90);
  EXPECT_EQ(undoCount(), 0u);
  app->transform.rotateAngle = 30;
  // The pivot is the top left of the object's box, here (10, 40), which is no corner of the
  // triangle. The script takes the same point from the smallest x and the largest y of the bounds.
  app->transform.rotatePivot = baTopLeft;
  click("Apply");
  EXPECT_EQ(lastUndo(), "Rotate");
  const std::filesystem::path dir = testing::TempDir();
  const std::string text = before + "\n" + outlineText(*o) + "\n";
  test::writeFile(dir / "rotate.txt", Bytes(text.begin(), text.end()));
  // Shapely turns counterclockwise for a positive angle. The corners are compared pair by pair, so
  // the form must also keep their order and starting point.
  const std::string py =
      "import sys\n"
      "from shapely.geometry import Polygon\n"
      "from shapely import affinity\n"
      "a, b = [Polygon([tuple(map(float, p.split(','))) for p in l.split(';')])\n"
      "        for l in open(sys.argv[1]).read().split()]\n"
      "want = affinity.rotate(a, 30, origin=(a.bounds[0], a.bounds[3]))\n"
      "print(max(max(abs(p[0] - q[0]), abs(p[1] - q[1]))\n"
      "          for p, q in zip(want.exterior.coords, b.exterior.coords)))\n";
  test::writeFile(dir / "rotate.py", Bytes(py.begin(), py.end()));
  const std::string out = test::runOrFail(std::string(test::kSystemPython) + " " +
                                          test::shellQuote((dir / "rotate.py").string()) + " " +
                                          test::shellQuote((dir / "rotate.txt").string()));
  EXPECT_LT(std::stod(out), 1e-9) << out;
}

// The step is the total divided by the number of items, also for a part of a circle: 180 degrees
// over 6 items gives 30 degree steps, and the last copy stands at 150, not at 180.
TEST_F(VectorForms, CircularArrayStepsTheCopiesRoundTheCentre) {
  for (const double total : {360.0, 180.0}) {
    for (const bool rotate : {true, false}) {
      app->doc->objects.clear();
      rectangle(90, -5, 20, 10);  // centred on (100, 0)
      app->sidePages.circularArray = {6, rotate, total, 0, 0};
      open(fkCircularArray);
      click("Apply");
      // The count of 6 includes the original, so 5 copies are added. The loop below starts at 1 to
      // skip the original.
      ASSERT_EQ(app->doc->objects.size(), 6u);
      EXPECT_EQ(lastUndo(), "Circular array");
      for (std::size_t i = 1; i < 6; ++i) {
        const double angle = total * static_cast<double>(i) / 6 * std::numbers::pi / 180;
        const Rect b = objectBounds(*app->doc->objects[i]);
        EXPECT_NEAR(boxCentre(b).x, 100 * std::cos(angle), 1e-6) << total << " " << i;
        EXPECT_NEAR(boxCentre(b).y, 100 * std::sin(angle), 1e-6) << total << " " << i;
        // Without "Rotate copies" each copy keeps its orientation.
        if (!rotate) {
          // A copy that turned would have a box of another width, for example at 30 degrees, so an
          // unchanged 20 shows that it was just moved.
          EXPECT_NEAR(b.maxX - b.minX, 20, 1e-6);
        }
      }
    }
  }
}

TEST_F(VectorForms, ArrayCopyRefusesTooManyCopiesAndMakesAGridInOneStep) {
  // Polygons of 20 sides, so that the copies' vertices alone would not stop a million copies.
  for (const double x : {0.0, 30.0})
    addPathObject(*app->doc, regularPolygonPath({x, 0}, 10, 20, 0), "p")->selected = true;
  open(fkArray);
  typeIntoCount("Columns (X)", "1000");
  typeIntoCount("Rows (Y)", "1000");
  click("Apply");
  // A grid of 1000 by 1000 for 2 selected objects is 2000000 objects. The 2 originals are already
  // there, which leaves 1999998 new ones.
  EXPECT_EQ(statusLineText(*app),
            "Array copy: too many copies (1999998 new objects; at most 100000)");
  EXPECT_EQ(undoCount(), 0u);
  EXPECT_EQ(app->doc->objects.size(), 2u);
  EXPECT_EQ(app->dock.activeFeature, fkArray);
  // The refused numbers stay in the form so that the user can correct them.
  EXPECT_EQ(app->drawingForms.arrayColumns, 1000);
  typeIntoCount("Columns (X)", "10");
  typeIntoCount("Rows (Y)", "10");
  click("Apply");
  EXPECT_EQ(undoCount(), 1u);
  EXPECT_EQ(lastUndo(), "Array copy");
  // The originals fill the first cell: 10 * 10 * 2 = 200 objects, 198 of them new, and one undo
  // step covers them all.
  EXPECT_EQ(app->doc->objects.size(), 200u);
  // The circular array counts its copies the same way.
  app->sidePages.circularArray = {1000, true, 360, 0, 0};
  // With 200 objects selected, 999 further items each make 199800 new objects, which is over the
  // limit.
  for (int k = 0; k < 200; ++k) app->doc->objects[static_cast<std::size_t>(k)]->selected = true;
  open(fkCircularArray);
  click("Apply");
  EXPECT_EQ(statusLineText(*app),
            "Circular array: too many copies (199800 new objects; at most 100000)");
  EXPECT_EQ(undoCount(), 1u);
}

// ---- Offset and Avoid Area ----

// Runs the Python lines with the file as sys.argv[1] and returns what they print.
std::string runShapely(const std::string& name, const std::string& input, const std::string& py) {
  // Both files are named after the caller's name in the shared temporary directory, so each test
  // passes a name of its own.
  const std::filesystem::path dir = testing::TempDir();
  test::writeFile(dir / (name + ".txt"), Bytes(input.begin(), input.end()));
  test::writeFile(dir / (name + ".py"), Bytes(py.begin(), py.end()));
  return test::runOrFail(std::string(test::kSystemPython) + " " +
                         test::shellQuote((dir / (name + ".py")).string()) + " " +
                         test::shellQuote((dir / (name + ".txt")).string()));
}

TEST_F(VectorForms, OffsetCornersMatchShapelysBuffers) {
  const struct {
    double distance;
    std::int64_t corners;
    int joinStyle;  // shapely's: 1 round, 2 mitre, 3 bevel
  } cases[] = {{2, 0, 1}, {2, 1, 2}, {2, 2, 3}, {-2, 1, 2}};
  std::string input;
  for (const auto& c : cases) {
    app->doc->objects.clear();
    rectangle(0, 0, 20, 10);
    // The fields are the distance, whether to keep the original, and the corner code. The original
    // is kept, so the result is the second object.
    app->offsetForm = {c.distance, true, c.corners};
    open(fkOffset);
    click("Offset");
    ASSERT_EQ(app->doc->objects.size(), 2u);
    EXPECT_EQ(app->doc->objects[1]->name, "Offset");
    // One line per case: distance and join style, a bar, then the outline. The script splits at
    // the bar first because the points use commas and semicolons.
    input += std::to_string(c.distance) + " " + std::to_string(c.joinStyle) + "|" +
             outlineText(*app->doc->objects[1]) + "\n";
  }
  const std::string out =
      runShapely("offset", input,
                 "import sys\n"
                 "from shapely.geometry import Polygon, box\n"
                 "for line in open(sys.argv[1]).read().split('\\n'):\n"
                 "    if not line: continue\n"
                 "    head, pts = line.split('|')\n"
                 "    d, join = float(head.split()[0]), int(head.split()[1])\n"
                 "    got = Polygon([tuple(map(float, p.split(','))) for p in pts.split(';')])\n"
                 "    want = box(0, 0, 20, 10).buffer(d, join_style=join, mitre_limit=5)\n"
                 "    print(abs(got.area - want.area) / want.area, want.area)\n");
  std::istringstream lines(out);
  double error = 0, area = 0;
  // Worked by hand to check the oracle itself. Sharp gives 24 * 14 = 336, the bevel cuts a
  // triangle of area 2 off each of the four corners for 328, and inwards leaves 16 * 6 = 96. The
  // round case has no entry because its area depends on how the arcs are divided.
  const double areas[] = {0, 336, 328, 96};
  for (std::size_t k = 0; lines >> error >> area; ++k) {
    // A relative error, wide enough for arcs that the two sides divide into different segments.
    EXPECT_LT(error, 1e-3) << k;
    if (k > 0) {
      EXPECT_NEAR(area, areas[k], 1e-9) << k;
    }
  }
}

TEST_F(VectorForms, OffsetWithoutKeepOriginalReplacesTheSelectionInOneStep) {
  rectangle(0, 0, 20, 10);
  rectangle(40, 0, 20, 10);
  // An inward offset of 1 takes 1 off each side, so a width of 20 becomes 18. Both originals go
  // and both results come in a single undo step.
  app->offsetForm = {-1, false, 0};
  open(fkOffset);
  click("Offset");
  EXPECT_EQ(undoCount(), 1u);
  EXPECT_EQ(lastUndo(), "Offset");
  ASSERT_EQ(app->doc->objects.size(), 2u);
  for (const DocObjectPtr& o : app->doc->objects) {
    EXPECT_EQ(o->name, "Offset");
    EXPECT_NEAR(objectBounds(*o).maxX - objectBounds(*o).minX, 18, 1e-6);
  }
  EXPECT_EQ(app->dock.activeFeature, fkOffset);
}

TEST_F(VectorForms, AvoidAreaOffersWhatTheSelectionNeeds) {
  // Two plain vectors and one avoid area: the mixed selection has to offer both directions.
  rectangle(0, 0, 10, 10);
  rectangle(20, 0, 10, 10);
  DocObjectPtr area = rectangle(40, 0, 10, 10);
  area->avoid = true;
  open(fkAvoidArea);
  EXPECT_TRUE(shown("  3 vector(s) selected (1 avoid area)"));
  EXPECT_TRUE(shown("Make Avoid Area"));
  EXPECT_TRUE(shown("Turn Back into Vectors"));
  // With nothing left to convert, the button reads Apply and just updates the clearance, though
  // the undo label stays that of making an area.
  pick({area});
  draw();
  EXPECT_TRUE(shown("  1 vector(s) selected (1 avoid area)"));
  EXPECT_TRUE(shown("Apply"));
  EXPECT_FALSE(shown("Make Avoid Area"));
  app->toolForms.avoidClearance = 6;
  click("Apply");
  EXPECT_EQ(undoCount(), 1u);
  EXPECT_EQ(lastUndo(), "Make avoid area");
  // The area was added third, so it is found at index 2.
  EXPECT_EQ(app->doc->objects[2]->clearance, 6);
  click("Turn Back into Vectors");
  EXPECT_EQ(undoCount(), 2u);
  EXPECT_EQ(lastUndo(), "Turn back into vectors");
  EXPECT_FALSE(app->doc->objects[2]->avoid);
  // One more frame, so that the reported labels belong to the object after its change.
  draw();
  EXPECT_FALSE(shown("Turn Back into Vectors"));
}

// ---- Measure and Dimension ----

TEST_F(VectorForms, MeasureShowsTheThreeLinesForTwoPoints) {
  const struct {
    Units units;
    Vec2 a, b;
    // Points are in millimetres whatever the job's units. The second case is 1 in by -2 in, so the
    // distance is the root of 5, or 2.236 in, and the angle is negative because y goes down. The
    // third is vertical, where dX is 0 and the angle must still come out.
    std::string distance, offsets, angle;
  } cases[] = {
      {unMm, {0, 0}, {30, 40}, "Distance: 50 mm", "dX: 30 mm   dY: 40 mm", "Angle: 53.13°"},
      {unInches,
       {0, 0},
       {25.4, -50.8},
       "Distance: 2.236 in",
       "dX: 1 in   dY: -2 in",
       "Angle: -63.43°"},
      {unMm, {5, 10}, {5, 0}, "Distance: 10 mm", "dX: 0 mm   dY: -10 mm", "Angle: -90°"},
  };
  app->dock.activeFeature = fkMeasure;
  for (const auto& c : cases) {
    app->doc->job.units = c.units;
    // A single point measures nothing yet; order gives -1 for a text that the frame did not
    // report.
    app->hover.drawPoints = {c.a};
    draw();
    EXPECT_EQ(order(c.distance), -1);
    app->hover.drawPoints.push_back(c.b);
    draw();
    EXPECT_TRUE(shown(c.distance)) << c.distance;
    EXPECT_TRUE(shown(c.offsets)) << c.offsets;
    EXPECT_TRUE(shown(c.angle)) << c.angle;
  }
}

TEST_F(VectorForms, DimensionTypeChangeDropsThePointsAndDecimalsStayInRange) {
  open(fkDimension);
  // A reference into the app's state, so it shows each change that the form makes.
  DimensionSettings& dim = app->drawTools.dimension;
  EXPECT_EQ(dim.decimals, 2);
  app->hover.drawPoints = {{0, 0}, {10, 0}};
  draw();
  EXPECT_TRUE(shown("Points: 2 of 3"));
  // Points picked for one type would mean something else for another, so the change must empty the
  // list.
  choose("Type", 1);
  EXPECT_EQ(dim.kind, 1);
  draw();
  EXPECT_TRUE(shown("Points: 0 of 3"));
  // Values out of range are held to the nearest limit instead of refused: 9 becomes 6, -3 becomes
  // 0, and a text height of 0.01 becomes 0.1.
  typeInto("Decimals", "9");
  EXPECT_EQ(dim.decimals, 6);
  typeInto("Decimals", "-3");
  EXPECT_EQ(dim.decimals, 0);
  typeInto("Text height", "0.01");
  EXPECT_EQ(dim.textHeight, 0.1);
}

// ---- Nesting ----

TEST_F(VectorForms, NestingSettingsOfferNestBySelectionAndTarget) {
  app->nest.settings.rotationSteps = 5;
  open(fkNest);
  // Without a selection the form shows a hint in place of the Nest button.
  EXPECT_TRUE(shown("Select the vectors to nest"));
  EXPECT_FALSE(shown("Nest"));
  DocObjectPtr a = rectangle(0, 0, 10, 10);
  draw();
  EXPECT_TRUE(shown("1 selected"));
  EXPECT_TRUE(shown("Nest"));
  // Here 1 nests into a selected vector instead of the sheet. That takes at least a part and a
  // target, so the single rectangle is no longer enough, and the option about new sheets goes
  // away.
  app->nestForm.nestInto = 1;
  draw();
  EXPECT_TRUE(shown("Select the parts, then the vector to nest them inside"));
  EXPECT_FALSE(shown("Nest"));
  EXPECT_FALSE(shown("Parts that do not fit go to new sheets"));
  rectangle(20, 0, 30, 30);
  draw();
  EXPECT_TRUE(shown("2 selected"));
  EXPECT_TRUE(shown("Nest"));
  // The stored 5 steps show as the quarter turns: choosing them again changes nothing, another
  // choice stores its own count.
  choose("Rotation", 2);
  EXPECT_EQ(app->nest.settings.rotationSteps, 5);
  choose("Rotation", 3);
  EXPECT_EQ(app->nest.settings.rotationSteps, 8);
}

TEST_F(VectorForms, NestingProgressTextsFollowTheNestState) {
  // The session is filled in by hand and has no worker behind it, so each text depends just on the
  // fields set here.
  auto session = std::make_shared<NestSession>();
  session->active = true;
  session->parts.resize(10);
  app->nest.session = session;
  app->dock.activeFeature = fkNest;
  draw();
  EXPECT_TRUE(shown("Working out the parts..."));
  EXPECT_TRUE(shown("Stop"));
  EXPECT_FALSE(shown("Close"));
  // Once the parts are taken the form counts down: 500 - 497 = 3 s have passed of 10, which leaves
  // 7.
  session->groupsTaken = true;
  session->timeLimit = 10;
  app->wallClock = 500;
  session->startTime = 497;
  draw();
  EXPECT_TRUE(shown("Nesting... 7 s left, 1 nest tried"));
  // A limit of 0 means no time limit, so the text drops the countdown.
  session->timeLimit = 0;
  session->latest.evaluations = 12;
  session->best.placedCount = 9;
  session->best.sheetsUsed = 1;
  session->best.utilisation = 0.87;
  draw();
  EXPECT_TRUE(shown("Nesting until stopped... 12 nests tried"));
  EXPECT_TRUE(shown("Best so far: 9 of 10 parts fit, 87% used"));
  // The number of sheets is mentioned just when there is more than one.
  session->best.sheetsUsed = 3;
  draw();
  EXPECT_TRUE(shown("Best so far: 9 of 10 parts fit over 3 sheets, 87% used"));
  session->stopping = true;
  draw();
  EXPECT_TRUE(shown("Stopping..."));
  // Cleared first, so that the cancelling text is tested on its own.
  session->stopping = false;
  session->cancelling = true;
  draw();
  EXPECT_TRUE(shown("Cancelling..."));
  // Marks the made-up session as over before the fixture is torn down.
  session->active = false;
}

TEST_F(VectorForms, NestRunsTheWorkerAndStopKeepsAnUndoableResult) {
  std::vector<DocObjectPtr> parts;
  std::vector<Rect> before;
  for (int k = 0; k < 6; ++k) {
    // The row lies wholly below the sheet, from y -200 to -160, so parts found inside the sheet
    // later must have been moved by the nest. Their first boxes are kept for the undo check.
    parts.push_back(rectangle(-300 + 70 * k, -200, 60, 40));
    before.push_back(objectBounds(*parts.back()));
  }
  app->nestForm.optimize = 4;  // until stopped
  open(fkNest);
  click("Nest");
  ASSERT_TRUE(nestRunning(*app));
  // A worker that hangs fails the test after three minutes instead of blocking it. Both waiting
  // loops share this deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  // Does the work of the app's main loop: the nest is polled before each frame, so the form shows
  // the state just fetched.
  const auto frame = [&](const UiScript& script) {
    pollNest(*app);
    draw(script);
  };
  // Waits for a nest that holds all six parts, because stopping earlier could leave some of them
  // unplaced.
  while (nestRunning(*app) && app->nest.session->best.placedCount < 6 &&
         std::chrono::steady_clock::now() < deadline) {
    frame(UiScript().next());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Without a time limit the nest must still be running here; it is Stop that ends it.
  ASSERT_TRUE(nestRunning(*app));
  ASSERT_EQ(app->nest.session->best.placedCount, 6);
  frame(clickOn("Stop"));
  while (nestRunning(*app) && std::chrono::steady_clock::now() < deadline) {
    frame(UiScript().next());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(nestRunning(*app));
  EXPECT_EQ(lastUndo(), "Nest");
  std::string input;
  // Read through the pointers taken before nesting, so this also relies on the nest moving the
  // objects themselves.
  for (const DocObjectPtr& o : parts) input += outlineText(*o) + "\n";
  // The sheet is grown by 1e-6 so that rounding at an edge does not count as outside. The overlap
  // is the largest area shared by two parts.
  const std::string out =
      runShapely("nest", input,
                 "import sys\n"
                 "from shapely.geometry import Polygon, box\n"
                 "ps = [Polygon([tuple(map(float, p.split(','))) for p in l.split(';')])\n"
                 "      for l in open(sys.argv[1]).read().split()]\n"
                 "sheet = box(0, 0, 600, 400).buffer(1e-6)\n"
                 "inside = all(sheet.contains(p) for p in ps)\n"
                 "overlap = max(ps[i].intersection(ps[j]).area for i in range(len(ps))\n"
                 "              for j in range(i + 1, len(ps)))\n"
                 "print(int(inside), overlap)\n");
  std::istringstream result(out);
  // Both start at failing values, so missing output cannot pass.
  int inside = 0;
  double overlap = 1;
  result >> inside >> overlap;
  EXPECT_EQ(inside, 1) << out;
  EXPECT_LT(overlap, 1e-6) << out;
  // A single undo must bring all six parts back to where they were.
  undo(*app->doc);
  ASSERT_EQ(app->doc->objects.size(), 6u);
  for (std::size_t k = 0; k < 6; ++k) {
    const Rect b = objectBounds(*app->doc->objects[k]);
    EXPECT_NEAR(b.minX, before[k].minX, 1e-9) << k;
    EXPECT_NEAR(b.minY, before[k].minY, 1e-9) << k;
  }
}

}  // namespace
}  // namespace torlen
