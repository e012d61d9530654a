// The drawing forms on real frames: the dispatcher, the start commands, the path, freehand,
// Smart Cut, Fillet and shape forms, the anchor picker and the selection key. Oracles: shapely
// for the shapes a typed Create makes, and Python's repr for the shortest round-trip numbers of
// the selection key.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "commands/edit/vectors/vectors.h"
#include "commands/end_tool.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/undo.h"
#include "document/units.h"
#include "geometry/edit/freehand.h"
#include "geometry/path/flatten.h"
#include "geometry/path/path_eval.h"
#include "geometry/path/shapes.h"
#include "panels/anchor_picker.h"
#include "panels/drawing/drawing.h"
#include "panels/panels_fixture.h"
#include "state/units/units.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using test::UiScript;

// The panel ends at x 330 and y 670, inside the 600 by 700 window that SetUp asks for. A pointer
// parked at (590, 690) is therefore off the panel and hovers nothing in it, which the picture
// comparisons need.
constexpr UiRect kPanel{10, 10, 320, 660};

// Fixture that draws the dispatcher in kPanel and steers it by the texts and fields on screen.
// Clicks are aimed at rectangles recorded by earlier frames, so a form has to be drawn once before
// clickOn or typeInto is used on it. Argument scripts are built before their draw runs, so they
// see the layout of the draw before.
class DrawingForms : public test::PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    useWindow(600, 700);
  }
  // Frames of the dispatcher in the panel; the help scope is "drawing" around it.
  bool draw(const UiScript& script = UiScript().next()) {
    // Overwritten on every run of the callback, so the caller gets the answer of the last frame.
    bool drawn = false;
    frames(script, [&] {
      beginArea(*app->ui, kPanel);
      // Set again in every frame, before the dispatcher runs. Reading it back straight after the
      // call lets a test see whether a form that switches to its own scope has put this one back.
      app->ui->labelContext = "drawing";
      drawn = drawDrawingForm(*app);
      scopeAfter = app->ui->labelContext;
      endArea(*app->ui);
    });
    return drawn;
  }
  // Builds a click on the middle of a shown text. The width check reports a missing text by name
  // but does not stop the test; the script is still returned.
  UiScript clickOn(const std::string& text) const {
    const UiRect r = rectOf(text);
    EXPECT_GT(r.w, 0) << text;
    return UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next();
  }
  // A click on the field, its text replaced by the typed one, then Enter.
  UiScript typeAt(double x, double y, std::string_view text) const {
    UiScript s;
    // The click ends its own frame, so the field can take the focus before Ctrl+A and the typed
    // text arrive in a later one.
    s.click(x, y).next();
    s.keyPress(keyA, keyModCtrl).type(text).next().keyPress(keyEnter).next();
    return s;
  }
  UiScript typeInto(const std::string& field, std::string_view text) const {
    // The lookup uses at(), so the field must have been drawn by an earlier frame under exactly
    // this label.
    const UiRect f = app->ui->fieldRects.at(field);
    return typeAt(f.x + f.w / 2, f.y + f.h / 2, text);
  }
  // Sets the feature and the tool directly instead of going through a start command, so counters
  // and first-use defaults stay as they are. Tests about those call startSmartCut or startFillet
  // instead.
  void open(FeatureKey feature, DrawTool tool) {
    app->dock.activeFeature = feature;
    app->view.drawTool = tool;
  }
  std::size_t undoCount() const { return app->doc->undoSteps.size(); }
  // Adds straight to the document, outside any undoable command; the fillet test counts on zero
  // undo steps after calling it.
  DocObjectPtr rectangle(double x, double y, double w, double h, bool selected) {
    DocObjectPtr o = addPathObject(*app->doc, rectPath(x, y, w, h), "r");
    o->selected = selected;
    return o;
  }

  // The help scope as the dispatcher left it in the last frame drawn.
  std::string scopeAfter;
};

TEST(AnchorPoint, EveryAnchorAndOutsideValues) {
  // Written as minX, minY, maxX, maxY, so the centre is ((10 + 60) / 2, (20 + 50) / 2) = (35, 35).
  // Anchors 1 to 3 lie on the minimum y, 6 to 8 on the maximum.
  const Rect box{10, 20, 60, 50};
  const struct {
    // A wide integer instead of the enum, so that 9, 42 and -1 can be passed too; they must all
    // fall back to the centre.
    std::int64_t anchor;
    Vec2 point;
  } cases[] = {{0, {35, 35}}, {1, {10, 20}}, {2, {35, 20}},  {3, {60, 20}},
               {4, {10, 35}}, {5, {60, 35}}, {6, {10, 50}},  {7, {35, 50}},
               {8, {60, 50}}, {9, {35, 35}}, {42, {35, 35}}, {-1, {35, 35}}};
  for (const auto& c : cases) {
    const Vec2 p = anchorPoint(box, c.anchor);
    EXPECT_EQ(p.x, c.point.x) << c.anchor;
    EXPECT_EQ(p.y, c.point.y) << c.anchor;
  }
}

TEST_F(DrawingForms, AnchorPickerCellsMatchTheRectangle) {
  BoxAnchor anchor = baCentre;
  // Draws the picker alone in the panel, bound to the local anchor, and hands back the picture.
  // Clicks in the script write to that variable.
  const auto picker = [&](const UiScript& script) -> const test::UiPicture& {
    return frames(script, [&] {
      beginArea(*app->ui, kPanel);
      anchorPicker(*app, anchor);
      endArea(*app->ui);
    });
  };
  const Color fieldFill = app->ui->theme.onAccentTextColor;
  // The picker's extent is measured from the pixels that differ from the bare background, with the
  // pointer parked outside so that no cell is drawn hovered.
  const UiRect box = picker(UiScript().moveTo(590, 690).next())
                         .differing(test::UiDriver::get().background(), 2, kPanel);
  const double s = app->ui->scale;
  // Three cells of 18 scaled units span two pitches plus one cell, hence the subtraction before
  // halving. At scale 1 a box 90 wide gives a pitch of 36 and cell centres 9, 45 and 81 from its
  // left edge.
  const double pitchX = (box.w - 18 * s) / 2, pitchY = (box.h - 18 * s) / 2;
  // The pitch has to exceed one cell, or the cells would touch and the measured box would not be
  // the grid assumed here.
  ASSERT_GT(pitchX, 18 * s);
  const auto cellX = [&](int c) { return box.x + 9 * s + c * pitchX; };
  const auto cellY = [&](int r) { return box.y + 9 * s + r * pitchY; };
  // Rows run from the top of the screen down, columns from left to right, the order in which the
  // loops click them.
  const BoxAnchor reading[3][3] = {{baTopLeft, baTopCentre, baTopRight},
                                   {baMiddleLeft, baCentre, baMiddleRight},
                                   {baBottomLeft, baBottomCentre, baBottomRight}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Every click has to change the value to pass: the picker starts at the centre, but by the
      // time the centre cell is clicked the anchor holds middle left.
      picker(UiScript().click(cellX(c), cellY(r)).next());
      EXPECT_EQ(anchor, reading[r][c]) << r << " " << c;
    }
  // The current cell in the accent colour, a hovered one in the hover colour, the rest white.
  anchor = baBottomLeft;
  const test::UiPicture& pic = picker(UiScript().moveTo(cellX(2), cellY(0)).next(2));
  EXPECT_TRUE(pic.near(cellX(0), cellY(2), app->ui->theme.accentColor, 2));
  EXPECT_TRUE(pic.near(cellX(2), cellY(0), app->ui->theme.hoverFill, 2));
  EXPECT_TRUE(pic.near(cellX(1), cellY(1), fieldFill, 2));
}

// Checks the key's numbers against Python: each reads back as the box's float64 and has as
// few significant digits as repr gives. Returns "ok" or the complaint.
std::string checkKeyNumbers(const std::string& key, const std::vector<double>& values) {
  const std::filesystem::path dir = testing::TempDir();
  std::ostringstream in;
  in << key << "\n";
  // Hexadecimal floats carry the doubles to Python without any rounding, so the comparison there
  // is exact.
  for (double v : values) in << std::hexfloat << v << "\n";
  const std::string text = in.str();
  test::writeFile(dir / "key.txt", Bytes(text.begin(), text.end()));
  // Takes the last four comma-separated tokens, which skips however many ids come before them.
  // Sign, exponent, point and outer zeros are removed before digits are counted, so 100000 and
  // 1e+05 both count as one digit and the notation is free; only the value and the digit count are
  // judged.
  const std::string py =
      "import sys\n"
      "lines = open(sys.argv[1]).read().split('\\n')\n"
      "tokens = lines[0].split(',')[-4:]\n"
      "want = [float.fromhex(v) for v in lines[1:5]]\n"
      "def digits(t):\n"
      "    m = t.lstrip('-').split('e')[0].replace('.', '')\n"
      "    return len(m.strip('0')) or 1\n"
      "bad = [(t, repr(w)) for t, w in zip(tokens, want)\n"
      "       if float(t) != w or digits(t) > digits(repr(w))]\n"
      "print('ok' if not bad else bad)\n";
  test::writeFile(dir / "key.py", Bytes(py.begin(), py.end()));
  // print ends its line with a newline, which is trimmed below so that the result compares equal
  // to a plain "ok".
  std::string out = test::runOrFail(std::string(test::kSystemPython) + " " +
                                    test::shellQuote((dir / "key.py").string()) + " " +
                                    test::shellQuote((dir / "key.txt").string()));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST_F(DrawingForms, SelectionKeyIdsAndShortestNumbers) {
  // With nothing selected there are no ids, just four zeros for the box.
  EXPECT_EQ(selectionKey(*app), "0,0,0,0");
  const DocObjectPtr one = rectangle(0.1, 1.0 / 3, 2.5e-7, 1e5, true);
  // The expected numbers come from the bounds and not from the arguments above: 1/3 + 1e5 is
  // rounded, so maxY - minY need not be exactly 1e5.
  const Rect box1 = objectBounds(*one);
  const std::string key1 = selectionKey(*app);
  EXPECT_TRUE(key1.starts_with(std::to_string(one->id) + ","));
  EXPECT_EQ(
      checkKeyNumbers(key1, {box1.minX, box1.minY, box1.maxX - box1.minX, box1.maxY - box1.minY}),
      "ok");

  // 2,000 objects in groups of ten: only the top-level groups are listed, in document order.
  std::string ids;
  // Groups with g % 3 == 1 stay unselected, 67 of the 200, which leaves 133 ids to list. The gaps
  // show that the key follows the selection and not just the object list.
  for (int g = 0; g < 200; ++g) {
    auto group = std::make_shared<DocObject>();
    group->kind = okGroup;
    for (int i = 0; i < 10; ++i) {
      auto child = std::make_shared<DocObject>();
      child->path = rectPath(g * 7.3 + i * 0.01, i * 1.7, 3.1, 2.9);
      group->children.push_back(child);
    }
    group->selected = g % 3 != 1;
    addObject(*app->doc, group);
    // Read after the add, so it is the id the object has in the document.
    if (group->selected) ids += std::to_string(group->id) + ",";
  }
  // Takes the first rectangle out again, so that neither its id nor its 1e5 tall box enters the
  // key compared below.
  one->selected = false;
  std::string key;
  // The variant that fills a string given by the caller; it has to follow the same format as
  // selectionKey.
  writeSelectionKey(*app, key);
  const Rect box = selectionBounds(*app->doc);
  EXPECT_EQ(key.substr(0, ids.size()), ids);
  EXPECT_EQ(checkKeyNumbers(key, {box.minX, box.minY, box.maxX - box.minX, box.maxY - box.minY}),
            "ok");

  // A move of one selected object by 1e-9 mm changes the key (an edit marks the document changed,
  // which is what the kept boxes follow).
  one->selected = true;
  const std::string before = selectionKey(*app);
  // Group 0 is selected and holds the lower edge of the box at y = 0, so the move shows in the
  // height alone. The top lies near 100000.33, where neighbouring doubles are about 1.5e-11 apart,
  // so a step of 1e-9 still survives the addition.
  for (Vertex& v : one->path.verts) v.p.y += 1e-9;
  app->doc->changed = true;
  EXPECT_NE(selectionKey(*app), before);
}

TEST_F(DrawingForms, ToolpathFeatureDrawsNothing) {
  open(fkProfile, dtSelect);
  // A feature the dispatcher has no form for must give false, report nothing and leave the panel's
  // pixels equal to the background, which is the zero width checked below.
  EXPECT_FALSE(draw(UiScript().moveTo(590, 690).next()));
  EXPECT_TRUE(reported.empty());
  EXPECT_EQ(
      test::UiDriver::get().picture().differing(test::UiDriver::get().background(), 2, kPanel).w,
      0);
}

TEST_F(DrawingForms, SmartCutAndFilletLiveWithTheirToolOrPan) {
  struct Case {
    FeatureKey feature;
    DrawTool tool;
    const char* title;
  };
  for (const Case c :
       {Case{fkSmartCut, dtSmartCut, "Smart Cut"}, Case{fkFillet, dtFillet, "Fillet Corners"}}) {
    SCOPED_TRACE(c.title);
    open(c.feature, c.tool);
    EXPECT_TRUE(draw());
    EXPECT_TRUE(shown(c.title));
    EXPECT_EQ(scopeAfter, "drawing");
    // Panning leaves the feature and its form open. Node Edit further down is a different drawing
    // tool, and drawing the dispatcher with it is what resets activeFeature to fkNone.
    app->view.drawTool = dtPan;
    draw();
    EXPECT_EQ(app->dock.activeFeature, c.feature);
    EXPECT_TRUE(shown(c.title));
    app->view.drawTool = dtNodeEdit;
    draw();
    EXPECT_EQ(app->dock.activeFeature, fkNone);
    EXPECT_FALSE(shown(c.title));
    EXPECT_EQ(scopeAfter, "drawing");
  }
}

TEST_F(DrawingForms, FormsAskTheHelpUnderTheirOwnScope) {
  std::vector<std::pair<std::string, std::string>> asked;
  // Records each question with the scope in force at that moment, and gives every label the same
  // topic number.
  app->ui->helpHook = [&](std::string_view scope, std::string_view label) {
    asked.emplace_back(std::string(scope), std::string(label));
    return 4;
  };
  // Replaces the viewer with a function that does nothing, so no topic opens during the test.
  app->helpViewer.showHelpTopic = [](AppState&, int) {};
  const struct {
    FeatureKey feature;
    DrawTool tool;
    const char* title;
    const char* scope;
  } cases[] = {{fkFreehand, dtFreehand, "Draw Freehand", "freehand"},
               {fkSmartCut, dtSmartCut, "Smart Cut", "smartcut"},
               {fkFillet, dtFillet, "Fillet Corners", "fillet"},
               {fkCircle, dtCircle, "Draw Circle", "drawing"}};
  for (const auto& c : cases) {
    open(c.feature, c.tool);
    // Emptied for each case, otherwise a title asked for by the previous form could satisfy the
    // search.
    asked.clear();
    draw();
    EXPECT_NE(std::find(asked.begin(), asked.end(),
                        std::make_pair(std::string(c.scope), std::string(c.title))),
              asked.end())
        << c.title;
    EXPECT_EQ(scopeAfter, "drawing");
  }
}

TEST_F(DrawingForms, StartingAgainKeepsTheCountersAfterCloseTheyStartAtZero) {
  startSmartCut(*app);
  EXPECT_EQ(app->dock.activeFeature, fkSmartCut);
  EXPECT_EQ(app->view.drawTool, dtSmartCut);
  // Stands in for cuts already made. The second start below finds the tool still running and must
  // leave both counters alone.
  app->interactiveTools.smartCutSectionsRemoved = 2;
  app->interactiveTools.smartCutVectorsCut = 1;
  startSmartCut(*app);
  draw();
  EXPECT_TRUE(shown("So far: 2 sections taken out, 1 vector cut into pieces"));
  draw(clickOn("Close"));
  EXPECT_EQ(app->dock.activeFeature, fkNone);
  // Close has cleared the feature, so this start counts as a new use and sets both counters to
  // zero.
  startSmartCut(*app);
  EXPECT_EQ(app->interactiveTools.smartCutSectionsRemoved, 0);
  EXPECT_EQ(app->interactiveTools.smartCutVectorsCut, 0);

  startFillet(*app);
  EXPECT_EQ(app->dock.activeFeature, fkFillet);
  EXPECT_EQ(app->view.drawTool, dtFillet);
  app->interactiveTools.fillet.filletCount = 5;
  startFillet(*app);
  EXPECT_EQ(app->interactiveTools.fillet.filletCount, 5);
  // Ends the tool by command, where the Smart Cut half above used the Close button; the next start
  // must reset the count in the same way.
  endTool(*app);
  startFillet(*app);
  EXPECT_EQ(app->interactiveTools.fillet.filletCount, 0);
}

TEST_F(DrawingForms, PathFormButtonsFollowThePointCount) {
  const std::vector<Vec2> points{{0, 0}, {40, 0}, {40, 30}};
  for (std::size_t n = 0; n <= 3; ++n) {
    SCOPED_TRACE(n);
    open(fkPolyline, dtPolyline);
    // The points are put back before every click, because a finish or a removal may have changed
    // the list.
    app->hover.drawPoints.assign(points.begin(), points.begin() + static_cast<long>(n));
    draw();
    EXPECT_TRUE(shown("Draw Polyline"));
    const std::size_t objects = app->doc->objects.size();
    draw(clickOn("Finish closed"));
    // A closed path needs three points. With two or fewer the button must add nothing.
    EXPECT_EQ(app->doc->objects.size(), objects + (n >= 3 ? 1 : 0));
    app->hover.drawPoints.assign(points.begin(), points.begin() + static_cast<long>(n));
    draw(clickOn("Finish"));
    // An open path needs two points, and the closed one from above still counts: n = 3 gives two
    // new objects, n = 2 gives one, n = 0 and 1 give none.
    EXPECT_EQ(app->doc->objects.size(), objects + (n >= 3 ? 1 : 0) + (n >= 2 ? 1 : 0));
    app->hover.drawPoints.assign(points.begin(), points.begin() + static_cast<long>(n));
    draw(clickOn("Remove last point"));
    // The zero case is split off because n is unsigned and n - 1 would wrap round.
    EXPECT_EQ(app->hover.drawPoints.size(), n == 0 ? 0 : n - 1);
  }
}

TEST_F(DrawingForms, FinishMakesOnePolylineOrBezierWithOneStep) {
  struct Case {
    DrawTool tool;
    const char* button;
    const char* name;
    bool closed;
  };
  for (const Case c : {Case{dtPolyline, "Finish", "Polyline", false},
                       Case{dtPolyline, "Finish closed", "Polyline", true},
                       Case{dtBezier, "Finish", "Bezier", false},
                       Case{dtBezier, "Finish closed", "Bezier", true}}) {
    SCOPED_TRACE(std::string(c.name) + " " + c.button);
    // Both tools share the fkPolyline feature; the draw tool alone decides the title and the kind
    // of object made.
    open(fkPolyline, c.tool);
    app->hover.drawPoints = {{0, 0}, {40, 0}, {40, 30}};
    // The Bezier tool keeps its vertices in a path of its own. It is filled with the same three
    // points as drawPoints, so one set-up serves all four cases.
    app->drawTools.bezierPath = Path();
    for (const Vec2 p : app->hover.drawPoints) {
      Vertex v;
      v.p = p;
      app->drawTools.bezierPath.verts.push_back(v);
    }
    draw();
    EXPECT_TRUE(shown(c.tool == dtBezier ? "Draw Bezier Curve" : "Draw Polyline"));
    const std::size_t objects = app->doc->objects.size(), steps = undoCount();
    draw(clickOn(c.button));
    ASSERT_EQ(app->doc->objects.size(), objects + 1);
    EXPECT_EQ(undoCount(), steps + 1);
    EXPECT_EQ(app->doc->objects.back()->name, c.name);
    EXPECT_EQ(app->doc->objects.back()->path.closed, c.closed);
  }
}

TEST_F(DrawingForms, FreehandToleranceReadOutAndCornerAngle) {
  open(fkFreehand, dtFreehand);
  for (const bool inches : {false, true})
    for (const double zoom : {2.0, 0.5})
      for (const double smoothness : {0.0, 100.0}) {
        app->doc->job.units = inches ? unInches : unMm;
        app->view.view2D.zoom = zoom;
        draw();
        app->drawTools.freehandSettings.smoothing = smoothness;
        draw();
        // The tolerance is 0.5 screen pixels at smoothness 0 and 6 at 100, divided by the zoom to
        // get millimetres: 0.25 and 3 mm at zoom 2, 1 and 12 mm at zoom 0.5. formatLength then
        // writes it in the job's units.
        const double px = smoothness == 0 ? 0.5 : 6;
        const std::string want = "  Follows the line within " +
                                 formatLength(app->doc->job, px / zoom, 2) + " at this zoom";
        EXPECT_TRUE(shown(want)) << want;
        EXPECT_EQ(scopeAfter, "drawing");
      }
  EXPECT_FALSE(shown("Last line: 3 curves, 1 line"));
  // One line, no arcs, three curves and no pointer positions. While the position count is zero the
  // read-out stays hidden, whatever the other counts say.
  app->drawTools.lastFreehandCounts = {1, 0, 3, 0};
  draw();
  EXPECT_FALSE(shown("Last line: 3 curves, 1 line"));
  app->drawTools.lastFreehandCounts.points = 57;
  draw();
  EXPECT_TRUE(shown("Last line: 3 curves, 1 line"));
  EXPECT_TRUE(shown("  from 57 pointer positions"));
  // Kinds with a count of zero are left out of the sentence, and a count of one takes the
  // singular.
  app->drawTools.lastFreehandCounts = {0, 1, 0, 9};
  draw();
  EXPECT_TRUE(shown("Last line: 1 arc"));

  app->drawTools.freehandSettings.cornerAngle = 75;
  draw();
  EXPECT_TRUE(shown("Corner angle"));
  const UiRect tick = rectOf("Keep sharp corners");
  // Clicks 4 pixels in from the left edge of the recorded rectangle, where the tick box sits.
  // Unticking hides the angle field but must keep its value of 75.
  draw(UiScript().click(tick.x + 4, tick.y + tick.h / 2).next());
  EXPECT_FALSE(app->drawTools.freehandSettings.keepCorners);
  EXPECT_FALSE(shown("Corner angle"));
  EXPECT_EQ(app->drawTools.freehandSettings.cornerAngle, 75);
}

TEST_F(DrawingForms, SmartCutCountsAndTheJoinTickBox) {
  startSmartCut(*app);
  InteractiveToolState& tools = app->interactiveTools;
  const struct {
    std::int64_t sections, cut;
    const char* text;
  } counts[] = {{2, 1, "So far: 2 sections taken out, 1 vector cut into pieces"},
                {0, 1, "So far: 1 vector cut into pieces"},
                {1, 3, "So far: 1 section taken out, 3 vectors cut into pieces"}};
  // A zero section count drops its whole phrase, and each noun takes its singular or plural by its
  // own number.
  for (const auto& c : counts) {
    tools.smartCutSectionsRemoved = c.sections;
    tools.smartCutVectorsCut = c.cut;
    draw();
    EXPECT_TRUE(shown(c.text)) << c.text;
  }
  EXPECT_TRUE(shown("Join the pieces that meet when done"));
  draw(clickOn("Cuts into pieces"));
  // Joining applies to taking out a section, so the tick box goes away in the pieces mode and
  // comes back with the other choice.
  EXPECT_EQ(tools.smartCut.smartCutTakeOut, 1);
  EXPECT_FALSE(shown("Join the pieces that meet when done"));
  draw(clickOn("Takes out the section"));
  EXPECT_TRUE(shown("Join the pieces that meet when done"));
}

TEST_F(DrawingForms, FilletCountsFieldsAndEveryCorner) {
  startFillet(*app);
  FilletToolState& fillet = app->interactiveTools.fillet;
  draw();
  EXPECT_TRUE(shown("Radius"));
  EXPECT_FALSE(shown("Corners done: 0"));
  draw(clickOn("T-bone"));
  // A further frame after the click, so the checks look at a form laid out wholly for the new
  // corner style.
  draw();
  EXPECT_FALSE(shown("Radius"));
  EXPECT_TRUE(shown("Cutter diameter"));
  draw(clickOn("Round"));

  // Nothing selected: the status says so and nothing changes.
  rectangle(0, 0, 50, 30, false);
  draw();
  draw(clickOn("Every Corner of the Selection"));
  EXPECT_EQ(statusLineText(*app), "Select the vectors to round off first");
  EXPECT_EQ(undoCount(), 0u);
  EXPECT_EQ(app->doc->objects[0]->path.verts.size(), 4u);

  app->doc->objects[0]->selected = true;
  // A second selected rectangle: two times four corners must give 8 in the status and in the
  // counter, all under a single undo step.
  rectangle(80, 0, 40, 40, true);
  draw(clickOn("Every Corner of the Selection"));
  ASSERT_EQ(undoCount(), 1u);
  EXPECT_EQ(undoLabel(*app->doc), "Fillet corners");
  EXPECT_EQ(statusLineText(*app), "8 corners done");
  EXPECT_EQ(fillet.filletCount, 8);
  // Rounding replaces each corner by the two ends of its arc, so 4 vertices become 8.
  EXPECT_EQ(app->doc->objects[0]->path.verts.size(), 8u);
  draw();
  EXPECT_TRUE(shown("Corners done: 8"));
}

TEST_F(DrawingForms, FirstFilletOfTheRunShowsDefaultsInTheJobUnits) {
  // The text a click into the field starts editing with is the one the field shows.
  const auto shownIn = [&](const std::string& field) {
    // Clicks into the field, reads the edit buffer of whatever then has the focus, and leaves with
    // Escape so that nothing is committed.
    const UiRect f = app->ui->fieldRects.at(field);
    draw(UiScript().click(f.x + f.w / 2, f.y + f.h / 2).next());
    const std::string text = textFieldState(*app->ui, app->ui->focusId)->buffer;
    draw(UiScript().keyPress(keyEscape).next());
    return text;
  };
  const struct {
    std::uint8_t units;
    const char *radius, *distance, *cutter;
  } cases[] = {{1, "0.125", "0.125", "0.25"}, {0, "3", "3", "6"}};
  // The inch pass comes first and the mm pass last on purpose for the end of the test: the mm pass
  // leaves a cutter of 6, and that value must survive the later switch to inches.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.units == 1 ? "inch job" : "mm job");
    endTool(*app);
    app->toolForms.filletReady = false;  // a new run
    setInches(*app, c.units);
    startFillet(*app);
    draw();
    EXPECT_EQ(shownIn("Radius"), c.radius);
    draw(clickOn("Chamfer"));
    draw();
    EXPECT_EQ(shownIn("Distance"), c.distance);
    draw(clickOn("T-bone"));
    draw();
    EXPECT_EQ(shownIn("Cutter diameter"), c.cutter);
  }
  // Later Fillets of the run keep what the first one set, whatever the units now.
  setInches(*app, 1);
  endTool(*app);
  startFillet(*app);
  EXPECT_EQ(app->interactiveTools.fillet.cutterDiameter, 6);
}

// The shape a typed Create made, flattened, against shapely's: the symmetric difference over the
// area, one line per case.
std::vector<double> shapelyMismatch(const std::vector<std::string>& cases) {
  const std::filesystem::path dir = testing::TempDir();
  std::string text;
  for (const std::string& c : cases) text += c + "\n";
  // One line per case: the kind and its numbers, a bar, then the outline as x,y pairs joined by
  // semicolons.
  test::writeFile(dir / "shapes.txt", Bytes(text.begin(), text.end()));
  // Rebuilds each shape from its numbers alone. A rounded rectangle is the box shrunk by r and
  // grown again by a buffer of r, an ellipse is a unit circle scaled by half the sides, and
  // polygons and stars start at the top, at pi / 2. The anchor gives the fractions of width and
  // height to step back from X, Y. A shifted shape raises the ratio just as a wrong size does.
  const std::string py =
      "import sys, math\n"
      "from shapely.geometry import Polygon, Point, box\n"
      "from shapely import affinity\n"
      "ANCHOR = {0: (.5, .5), 1: (0, 0), 2: (.5, 0), 3: (1, 0), 4: (0, .5), 5: (1, .5),\n"
      "          6: (0, 1), 7: (.5, 1), 8: (1, 1)}\n"
      "for line in open(sys.argv[1]).read().split('\\n'):\n"
      "    if not line: continue\n"
      "    head, pts = line.split('|')\n"
      "    f = head.split()\n"
      "    kind, v = f[0], [float(t) for t in f[1:]]\n"
      "    got = Polygon([tuple(map(float, p.split(','))) for p in pts.split(';')])\n"
      "    if kind in ('rect', 'ellipse'):\n"
      "        w, h, r, x, y, a = v\n"
      "        fx, fy = ANCHOR.get(int(a), (.5, .5))\n"
      "        x0, y0 = x - fx * w, y - fy * h\n"
      "        if kind == 'rect':\n"
      "            r = min(r, w / 2, h / 2)\n"
      "            want = box(x0 + r, y0 + r, x0 + w - r, y0 + h - r).buffer(r, 256) if r > 0 \\\n"
      "                else box(x0, y0, x0 + w, y0 + h)\n"
      "        else:\n"
      "            want = affinity.scale(Point(x0 + w / 2, y0 + h / 2).buffer(1, 256), w / 2, h / "
      "2)\n"
      "    elif kind == 'circle':\n"
      "        r, x, y = v\n"
      "        want = Point(x, y).buffer(r, 256)\n"
      "    else:\n"
      "        n, r, inner, x, y = v\n"
      "        n = int(n)\n"
      "        if kind == 'polygon':\n"
      "            ring = [(x + r * math.cos(math.pi / 2 + 2 * math.pi * k / n),\n"
      "                     y + r * math.sin(math.pi / 2 + 2 * math.pi * k / n)) for k in "
      "range(n)]\n"
      "        else:\n"
      "            ring = [(x + (r if k % 2 == 0 else inner) * math.cos(math.pi / 2 + math.pi * k "
      "/ n),\n"
      "                     y + (r if k % 2 == 0 else inner) * math.sin(math.pi / 2 + math.pi * k "
      "/ n))\n"
      "                    for k in range(2 * n)]\n"
      "        want = Polygon(ring)\n"
      "    print(got.symmetric_difference(want).area / want.area)\n";
  test::writeFile(dir / "shapes.py", Bytes(py.begin(), py.end()));
  const std::string out = test::runOrFail(std::string(test::kSystemPython) + " " +
                                          test::shellQuote((dir / "shapes.py").string()) + " " +
                                          test::shellQuote((dir / "shapes.txt").string()));
  std::istringstream lines(out);
  std::vector<double> ratios;
  // Python prints one ratio per input line in input order, so index i here belongs to case i.
  for (std::string l; std::getline(lines, l);) ratios.push_back(std::stod(l));
  return ratios;
}

std::string pointsText(const Path& path) {
  std::ostringstream out;
  // Seventeen significant digits are enough for a double to read back unchanged.
  out.precision(17);
  bool first = true;
  for (const Vec2 p : flattenPath(path, 0.001)) {
    out << (first ? "" : ";") << p.x << "," << p.y;
    first = false;
  }
  return out.str();
}

TEST_F(DrawingForms, TypedShapesMatchShapely) {
  struct Case {
    FeatureKey feature;
    DrawTool tool;
    const char* name;
    std::int64_t anchor;
  };
  const Case shapes[] = {{fkRect, dtRectangle, "Rectangle", 0},
                         {fkRect, dtRectangle, "Rectangle", 1},
                         {fkRect, dtRectangle, "Rectangle", 8},
                         {fkEllipse, dtEllipse, "Ellipse", 0},
                         {fkEllipse, dtEllipse, "Ellipse", 1},
                         {fkEllipse, dtEllipse, "Ellipse", 8},
                         {fkCircle, dtCircle, "Circle", 0},
                         {fkPolygon, dtPolygon, "Polygon", 0},
                         {fkStar, dtStar, "Star", 0}};
  std::vector<std::string> cases;
  for (const bool inches : {false, true})
    for (const Case& c : shapes) {
      SCOPED_TRACE(std::string(c.name) + (inches ? " in" : " mm") + std::to_string(c.anchor));
      app->settings.inches = inches;
      DrawingFormState& form = app->drawingForms;
      form.shapeAnchor = static_cast<BoxAnchor>(c.anchor);
      // Set in every case, so the 4 mm corners of the anchor 8 rectangle do not carry over into
      // the next shape. The ellipse passes the value along too, but the script ignores it there.
      form.cornerRadius = c.anchor == 8 ? 4 : 0;
      open(c.feature, c.tool);
      draw();
      // Typed in the display units: 2 in is 50.8 mm.
      const std::string size = inches ? "2" : "50";
      if (c.feature == fkRect || c.feature == fkEllipse) {
        draw(typeInto("Width", size));
        draw(typeInto("Height", inches ? "1.25" : "30"));
      } else {
        // The star labels the shared circleRadius field differently. 0.75 in is stored as 19.05
        // mm.
        draw(typeInto(c.feature == fkStar ? "Outer radius" : "Radius", inches ? "0.75" : "20"));
      }
      draw(typeInto("X", inches ? "0.5" : "10"));
      draw(typeInto("Y", inches ? "-1" : "20"));
      EXPECT_NEAR(form.shapeX, inches ? 12.7 : 10, 1e-9);
      // Counted after the typing, so the differences below are due to Create alone.
      const std::size_t steps = undoCount(), objects = app->doc->objects.size();
      draw(clickOn("Create"));
      ASSERT_EQ(app->doc->objects.size(), objects + 1);
      EXPECT_EQ(undoCount(), steps + 1);
      EXPECT_EQ(undoLabel(*app->doc), std::string("Create ") + c.name);
      const DocObject& made = *app->doc->objects.back();
      EXPECT_EQ(made.name, c.name);
      EXPECT_TRUE(made.selected);
      // Create must leave the new shape as the only selected object. Comparing i + 1 with the size
      // keeps the last object out of the loop.
      for (std::size_t i = 0; i + 1 < app->doc->objects.size(); ++i)
        EXPECT_FALSE(app->doc->objects[i]->selected);
      std::ostringstream head;
      head.precision(17);
      // The numbers come from the form's fields, which hold millimetres, and not from the typed
      // text; both unit passes can therefore be compared in the same scale as the made path.
      switch (c.feature) {
        case fkRect:
        case fkEllipse:
          head << (c.feature == fkRect ? "rect " : "ellipse ") << form.shapeWidth << " "
               << form.shapeHeight << " " << form.cornerRadius << " " << form.shapeX << " "
               << form.shapeY << " " << c.anchor;
          break;
        case fkCircle:
          head << "circle " << form.circleRadius << " " << form.shapeX << " " << form.shapeY;
          break;
        default:
          // Polygon and star share one layout. The inner radius is the percentage of the outer
          // one, and the script reads it for a polygon without using it.
          head << (c.feature == fkStar ? "star " : "polygon ")
               << (c.feature == fkStar ? form.starPoints : form.polygonSides) << " "
               << form.circleRadius << " " << form.starInnerPercent * form.circleRadius / 100 << " "
               << form.shapeX << " " << form.shapeY;
      }
      cases.push_back(head.str() + "|" + pointsText(made.path));
    }
  const std::vector<double> ratios = shapelyMismatch(cases);
  // Stops here if a line is missing, since the loop below pairs ratios and cases by index.
  ASSERT_EQ(ratios.size(), cases.size());
  // Ellipses are four cubic Beziers, within a few parts in 10,000 of the true curve.
  for (std::size_t i = 0; i < ratios.size(); ++i)
    EXPECT_LT(ratios[i], 1e-3) << cases[i].substr(0, cases[i].find('|'));
}

TEST_F(DrawingForms, ShapeCasesOfThePlaceAndSize) {
  DrawingFormState& form = app->drawingForms;
  // Anchor 1 at (10, 20) with 50 x 30.
  open(fkRect, dtRectangle);
  form.shapeX = 10;
  form.shapeY = 20;
  form.shapeAnchor = baBottomLeft;
  draw();
  draw(clickOn("Create"));
  const Rect b = pathBounds(app->doc->objects.back()->path);
  EXPECT_NEAR(b.minX, 10, 1e-9);
  EXPECT_NEAR(b.minY, 20, 1e-9);
  EXPECT_NEAR(b.maxX, 60, 1e-9);
  EXPECT_NEAR(b.maxY, 50, 1e-9);
  EXPECT_EQ(app->doc->objects.back()->path.verts.size(), 4u);
  // Create twice: two objects on top of each other.
  draw(clickOn("Create"));
  ASSERT_EQ(app->doc->objects.size(), 2u);
  EXPECT_EQ(pathBounds(app->doc->objects[1]->path).minX, b.minX);
  // Create leaves the form open, which is what allows the second click above.
  EXPECT_EQ(app->dock.activeFeature, fkRect);

  // The view switched to Select with the form open: still a "Rectangle".
  app->view.drawTool = dtSelect;
  draw(clickOn("Create"));
  EXPECT_EQ(app->doc->objects.back()->name, "Rectangle");
  EXPECT_EQ(undoLabel(*app->doc), "Create Rectangle");

  // A corner radius above half the short side is cut to it: the area of 15 mm corners.
  form.cornerRadius = 40;
  draw(clickOn("Create"));
  const Polyline outline = flattenPath(app->doc->objects.back()->path, 0.0005);
  double area = 0;
  // Shoelace sum over the flattened outline; the modulo joins the last point to the first. The
  // result is positive because the outline runs anticlockwise.
  for (std::size_t i = 0; i < outline.size(); ++i)
    area += cross(outline[i], outline[(i + 1) % outline.size()]) / 2;
  // 40 is cut to 30 / 2 = 15, and square corners lose (4 - pi) * 225, about 193.14, leaving
  // roughly 1306.86. The tolerance covers the flattening of the arcs.
  EXPECT_NEAR(area, 50 * 30 - (4 - std::numbers::pi) * 15 * 15, 0.05);

  // A star of 5 points at 50 % with radius 20: vertices at 20 and 10 mm from the centre.
  open(fkStar, dtStar);
  // Centred on the origin, so a vertex's length is its distance from the centre. The anchor is
  // still bottom left from the rectangle, yet the star has to centre on X, Y.
  form.shapeX = form.shapeY = 0;
  form.circleRadius = 20;
  draw();
  draw(clickOn("Create"));
  const Path& star = app->doc->objects.back()->path;
  ASSERT_EQ(star.verts.size(), 10u);
  for (std::size_t i = 0; i < star.verts.size(); ++i)
    EXPECT_NEAR(length(star.verts[i].p), i % 2 == 0 ? 20 : 10, 1e-9) << i;
  EXPECT_EQ(app->doc->objects.back()->name, "Star");

  // Typing a diameter of 30 sets the radius to 15 in that frame.
  open(fkCircle, dtCircle);
  draw();
  draw(typeInto("Diameter", "30"));
  EXPECT_EQ(form.circleRadius, 15);
}

TEST_F(DrawingForms, BadInputIsHeldOrRefusedAndTheDocumentWaits) {
  DrawingFormState& form = app->drawingForms;
  open(fkRect, dtRectangle);
  draw();
  draw(typeInto("Width", "0"));
  // Zero is accepted but raised to the smallest size, 0.01, whereas text that cannot be evaluated
  // leaves the old value standing.
  EXPECT_EQ(form.shapeWidth, 0.01);
  draw(typeInto("Height", "abc"));
  EXPECT_EQ(form.shapeHeight, 30);
  // The field's one-line reason shows under the pointer resting on it.
  app->ui->tooltipShown.clear();
  draw(UiScript().wait(0.5).next());
  EXPECT_EQ(app->ui->tooltipShown, "unknown name abc");
  EXPECT_EQ(form.shapeHeight, 30);
  // The refused field keeps a border in the warning colour.
  const UiRect height = app->ui->fieldRects.at("Height");
  // Counts pixels close to the warning colour inside the field's rectangle; more than ten are
  // asked for, so a few stray ones do not pass as a border.
  EXPECT_GT(test::UiDriver::get().picture().count(app->ui->theme.dangerColor, height, 40), 10);
  EXPECT_TRUE(app->doc->objects.empty());
  EXPECT_EQ(undoCount(), 0u);

  open(fkPolygon, dtPolygon);
  draw();
  const UiRect sides = rectOf("Sides");
  ASSERT_GT(sides.w, 0);
  // The number box is reached from its label: 100 scaled units and 30 pixels to the right of the
  // label's left edge, at mid height.
  const double fx = sides.x + 100 * app->ui->scale + 30, fy = sides.y + sides.h / 2;
  draw(typeAt(fx, fy, "2"));
  // Sides are held between 3 and 100, so 2 becomes 3 and 101 becomes 100 instead of being refused.
  EXPECT_EQ(form.polygonSides, 3);
  draw(typeAt(fx, fy, "101"));
  EXPECT_EQ(form.polygonSides, 100);
  EXPECT_TRUE(app->doc->objects.empty());
}

}  // namespace
}  // namespace torlen
