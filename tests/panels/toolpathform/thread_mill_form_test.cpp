// The Thread Milling form in real frames: the helix it states, the size table, the pitch in
// threads per inch and the hole, stud and tool-fit hints.
#include <cmath>
#include <string>
#include <vector>

#include "panels/toolpathform/form_fixture.h"
#include "toolpaths/threadmill/threadmill.h"

namespace torlen {
namespace {

using test::ToolpathFormTest;
using test::UiScript;

TEST_F(ToolpathFormTest, ThreadMillStatesTheHelixOfEachChoice) {
  window();
  app->dock.activeFeature = fkThreadMill;
  ThreadMillParams& p = app->toolpathForm.threadMill;
  struct Case {
    ThreadSide side;
    ThreadHand hand;
    CutDirection direction;
    const char* note;
  };
  const std::vector<Case> cases = {
      {tsInternal, thRight, cdClimb, "  Bottom up, anticlockwise (G3)"},
      {tsInternal, thLeft, cdClimb, "  Top down, anticlockwise (G3)"},
      {tsInternal, thLeft, cdConventional, "  Bottom up, clockwise (G2)"},
      {tsInternal, thRight, cdConventional, "  Top down, clockwise (G2)"},
      {tsExternal, thRight, cdClimb, "  Top down, clockwise (G2)"},
      {tsExternal, thLeft, cdClimb, "  Bottom up, clockwise (G2)"},
      {tsExternal, thRight, cdConventional, "  Bottom up, anticlockwise (G3)"},
      {tsExternal, thLeft, cdConventional, "  Top down, anticlockwise (G3)"},
  };
  for (const Case& c : cases) {
    p.side = c.side;
    p.hand = c.hand;
    p.direction = c.direction;
    form(UiScript().next());
    EXPECT_TRUE(shown(c.note)) << c.note;
    EXPECT_EQ(threadCutsBottomUp(p), std::string(c.note).starts_with("  Bottom up")) << c.note;
  }
  // The radio rows write the record.
  clickAfterLayout("External");
  clickAfterLayout("Left hand");
  EXPECT_EQ(p.side, tsExternal);
  EXPECT_EQ(p.hand, thLeft);
}

TEST_F(ToolpathFormTest, ThreadSizesAndThreadsPerInch) {
  useWindow(520, 1200);
  app->dock.activeFeature = fkThreadMill;
  ThreadMillParams& p = app->toolpathForm.threadMill;
  p.useVectorSize = false;
  // The list opens scrolled to the item shown: 1.5 rows for M10 x 1.5 (item 7), none for
  // Custom, so item 8 (M10 x 1.25) lies where each click lands.
  for (const auto& [pitch, scrolled] : {std::pair{1.5, 1.5}, {1.4, 0.0}}) {
    p.diameter = 10;
    p.pitch = pitch;
    pickComboItem("Thread size", 8, scrolled);
    EXPECT_EQ(p.pitch, 1.25) << pitch;
    EXPECT_FALSE(p.tpi);
  }
  // Opened on 1/4"-28 UNF (item 18), the list is scrolled 12.5 rows down: item 17, the
  // quarter-inch UNC size, is the fifth row shown.
  p.diameter = 6.35;
  p.pitch = 25.4 / 28;
  pickComboItem("Thread size", 17, 12.5);
  EXPECT_EQ(p.diameter, 6.35);
  EXPECT_EQ(p.pitch, 25.4 / 20);
  EXPECT_TRUE(p.tpi);
  EXPECT_FALSE(p.useVectorSize);
  form(UiScript().next());
  EXPECT_TRUE(shown("Threads per inch"));
  EXPECT_FALSE(shown("Pitch"));
  typeInto("Threads per inch", "10");
  EXPECT_DOUBLE_EQ(p.pitch, 2.54);
  EXPECT_EQ(shownStarting("  (0 = a standard"), "  (0 = a standard 60° thread's: 1.375)");
}

TEST_F(ToolpathFormTest, ThreadHoleHintsAndToolFit) {
  useWindow(520, 1200);
  app->dock.activeFeature = fkThreadMill;
  ThreadMillParams& p = app->toolpathForm.threadMill;
  p.useVectorSize = false;
  p.diameter = 10;
  p.pitch = 1.5;
  const std::int64_t mill5 = addTool("Thread mill 5", tkThreadMill, 5);
  useTool(mill5);
  form(UiScript().next());
  EXPECT_EQ(shownStarting("Make the hole"),
            "Make the hole first: Ø 8.38 mm (the thread's minor diameter), at least as deep as "
            "the cut depth, with a Drill, Profile or Pocket toolpath before this one.");
  EXPECT_EQ(shownStarting("The tool is too big"), "");

  // M6 internal: the minor diameter 4.92 decides, as the generator skips such holes.
  p.diameter = 6;
  p.pitch = 1;
  for (const auto& [diameter, warns] : {std::pair{6.0, true}, {5.0, true}, {4.0, false}}) {
    app->tools[mill5]->diameter = diameter;
    form(UiScript().next());
    EXPECT_EQ(!shownStarting("The tool is too big").empty(), warns) << diameter;
    Tool tool = *app->tools[mill5];
    EXPECT_EQ(toolFitsThread(tool, p, 6), !warns) << diameter;
  }
  app->tools[mill5]->diameter = 5;
  form(UiScript().next());
  EXPECT_EQ(shownStarting("The tool is too big"),
            "The tool is too big for the hole: its 5 mm diameter has to be less than the "
            "thread's minor diameter 4.92 mm. Holes it does not fit are left out.");

  // A stud: the room the tool needs round it.
  p.side = tsExternal;
  form(UiScript().next());
  EXPECT_EQ(shownStarting("Leave a stud"),
            "Leave a stud of Ø 6 mm with room round it for the tool (it goes down 2.5 mm beyond "
            "the thread's outside).");
  EXPECT_EQ(shownStarting("The tool is too big"), "");

  // From the vectors: only open vectors give no diameter, so no hint and no warning.
  p.useVectorSize = true;
  auto open = std::make_shared<DocObject>();
  open->id = app->doc->nextId++;
  open->path = test::commandPolygon({{0, 0}, {10, 0}, {10, 10}}, false);
  app->doc->objects.push_back(open);
  selectByIds(*app->doc, std::vector<std::int64_t>{open->id});
  form(UiScript().next());
  EXPECT_TRUE(shown("  Select closed vectors drawn at the thread's size"));
  EXPECT_EQ(shownStarting("Leave a stud"), "");
  const DocObjectPtr hole = scene.addSquare({70, 20}, 12, 12);
  selectByIds(*app->doc, std::vector<std::int64_t>{scene.square->id, hole->id});
  form(UiScript().next());
  EXPECT_TRUE(shown("  Ø 12 mm to 35 mm (the selected vectors)"));

  // A multi-tooth mill of another pitch; a tool that is no thread mill.
  app->tools[mill5]->threadPitch = 1.5;
  form(UiScript().next());
  EXPECT_EQ(shownStarting("This thread mill's"),
            "This thread mill's teeth are 1.500 apart: a multi-tooth thread mill only cuts its "
            "own pitch. Pick the tool's pitch, or a single-point thread mill.");
  useTool(1);
  form(UiScript().next());
  EXPECT_TRUE(
      shown("The selected tool is not a thread mill. Pick a thread mill (Tool Database: "
            "Thread Mill) whose teeth have the thread's angle."));
}

TEST_F(ToolpathFormTest, ThreadMillPickedTakesItsPitch) {
  useWindow(520, 1200);
  app->dock.activeFeature = fkThreadMill;
  ThreadMillParams& p = app->toolpathForm.threadMill;
  struct Case {
    const char* name;
    double pitch;
    bool tpi;
  };
  for (const Case& c : {Case{"Mill fifteen", 1.5, false}, Case{"Mill twenty UNC", 1.27, true},
                        Case{"Mill ten TPI", 2.54, true}, Case{"Mill one", 1.0, false}}) {
    app->tools[addTool(c.name, tkThreadMill, 4)]->threadPitch = c.pitch;
    p.pitch = 0.7;
    p.tpi = !c.tpi;
    form(UiScript().next());
    const UiRect toolLabel = rectOf("Tool");
    UiScript pick;
    pick.click(toolLabel.x + 60 + 40, toolLabel.y + toolLabel.h / 2).next(2);
    pick.type(c.name).next().keyPress(keyEnter).next();
    form(pick);
    ASSERT_EQ(app->tools[app->toolpathForm.toolIdx]->name, c.name);
    EXPECT_EQ(p.pitch, c.pitch) << c.name;
    EXPECT_EQ(p.tpi, c.tpi) << c.name;
  }
}

// The helix of the first hole: its arcs' sense, and whether Z rises from arc to arc.
struct Helix {
  int ccw = 0, cw = 0, rising = 0, falling = 0;
};

Helix helixOf(const Toolpath& t) {
  Helix h;
  double z = NAN;
  for (const Move& m : t.moves) {
    if (m.kind != mkArcCW && m.kind != mkArcCCW) continue;
    (m.kind == mkArcCCW ? h.ccw : h.cw) += 1;
    if (std::isfinite(z) && m.z > z + 1e-9) ++h.rising;
    if (std::isfinite(z) && m.z < z - 1e-9) ++h.falling;
    z = m.z;
  }
  return h;
}

TEST_F(ToolpathFormTest, ThreadMillCutsTheHelixItStates) {
  useWindow(520, 1200);
  app->dock.activeFeature = fkThreadMill;
  ThreadMillParams& p = app->toolpathForm.threadMill;
  useTool(addTool("Single point", tkThreadMill, 4));
  p.useVectorSize = true;
  p.cutDepth = 6;
  const DocObjectPtr hole = scene.addSquare({70, 20}, 6, 6);  // an M6 hole, 6 mm across
  selectByIds(*app->doc, std::vector<std::int64_t>{hole->id});
  for (const auto& [hand, bottomUp] : {std::pair{thRight, true}, {thLeft, false}}) {
    p.hand = hand;
    form(UiScript().next());
    EXPECT_TRUE(
        shown(bottomUp ? "  Bottom up, anticlockwise (G3)" : "  Top down, anticlockwise (G3)"));
    const ToolpathPtr t = calculate();
    ASSERT_TRUE(t) << app->statusMessage;
    const Helix h = helixOf(*t);
    EXPECT_GT(h.ccw, 8) << int(hand);
    // The leads in and out are the only arcs that keep their height.
    EXPECT_GT(bottomUp ? h.rising : h.falling, 8) << int(hand);
    EXPECT_EQ(bottomUp ? h.falling : h.rising, 0) << int(hand);
  }
  // A 5 mm tool cannot enter the 4.92 mm hole: the form warns and the hole is left out.
  app->tools[app->toolpathForm.toolIdx]->diameter = 5;
  form(UiScript().next());
  EXPECT_FALSE(shownStarting("The tool is too big").empty());
  EXPECT_FALSE(calculate());
  EXPECT_TRUE(app->statusMessage.starts_with("No toolpath made")) << app->statusMessage;
}

}  // namespace
}  // namespace torlen
