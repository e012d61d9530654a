// LightBurn projects written here as their XML; the laser toolpaths they make are calculated
// and their moves compared with the imported outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/command_fixtures.h"
#include "commands/files/files.h"
#include "commands/files/files_steps.h"
#include "document/object_query.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/toolpathform/toolpath_params.h"
#include "tools/tool.h"

namespace torlen {
namespace {

// Puts the body straight under the root element, so settings, preferences and shapes are siblings
// there, in the order the caller joins them.
std::string lbProject(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LightBurnProject AppVersion=\"1\">\n" +
         body + "\n</LightBurnProject>\n";
}

// The value goes in unescaped, so callers must keep quotes, ampersands and angle brackets out of
// it.
std::string lbValue(const std::string& name, const std::string& value) {
  return "<" + name + " Value=\"" + value + "\"/>";
}

// The position goes into the translation part of the matrix, while the shape's own coordinates
// stay around its centre. A 20 x 10 rectangle therefore runs from -10 to 10 and from -5 to 5
// before it is moved, which is the frame that tab points in the inner text use. The matrix is a
// child element here; the group test for file import writes it as an attribute.
std::string lbRect(std::int64_t cutIndex, double x, double y, double w = 20, double h = 10,
                   const std::string& inner = "") {
  return "<Shape Type=\"Rect\" CutIndex=\"" + std::to_string(cutIndex) + "\" W=\"" +
         std::to_string(w) + "\" H=\"" + std::to_string(h) + "\"><XForm>1 0 0 1 " +
         std::to_string(x) + " " + std::to_string(y) + "</XForm>" + inner + "</Shape>";
}

// A state with a 300 x 200 mm job and a laser as the second tool of the Tool Database, without
// a window.
AppStateRef laserApp(bool withLaser = true) {
  AppStateRef app = test::commandApp(300, 200);
  // The mill comes first on purpose: an import that simply took the first tool would give the
  // laser toolpaths an end mill.
  ToolPtr mill = newTool("End mill", tkEndMill, 6);
  mill->id = 1;
  app->tools = {mill};
  // Without the laser the database still has a tool, just none of the kind the import needs.
  if (withLaser) {
    ToolPtr laser = newTool("Diode", tkLaser, 0.2);
    laser->id = 2;
    app->tools.push_back(laser);
  }
  app->toolpathForm = startingToolpathParams();
  app->toolpathForm.rest = false;  // rest machining would simulate the stock on the GPU
  return app;
}

// Returns a copy of the laser settings under "p". The toolpath's name and its form, with the power
// and feed rate, sit beside "p" and are read from the params directly.
nlohmann::ordered_json laserParams(const ToolpathPtr& t) { return t->params.get()["p"]; }

// An empty type leaves the attribute out altogether, as the image setting with its own tag needs.
// The extra values follow the index and name, and may hold a nested sub-layer as well.
std::string lbCut(const std::string& type, std::int64_t index, const std::string& name,
                  const std::string& values = "", const std::string& tag = "CutSetting") {
  return "<" + tag + (type.empty() ? "" : " type=\"" + type + "\"") + ">" +
         lbValue("index", std::to_string(index)) + lbValue("name", name) + values + "</" + tag +
         ">";
}

// Splits 0xRRGGBB into bytes and divides each by 255, so 0xFF0000 becomes (1, 0, 0). The colours
// are compared with ==, so this has to arrive at exactly the floats the import stores.
Rgb lbRgb(std::uint32_t c) {
  return {static_cast<float>((c >> 16) & 0xFF) / 255.0f,
          static_cast<float>((c >> 8) & 0xFF) / 255.0f, static_cast<float>(c & 0xFF) / 255.0f};
}

TEST(ImportLightBurn, LayersByCutIndex) {
  // A cut index without a cut setting: its default name and palette colour, no toolpath.
  AppStateRef app = laserApp();
  ASSERT_TRUE(importLightBurnShapes(*app, lbProject(lbRect(2, 50, 50)), "t.lbrn2", {0, 0}, false));
  EXPECT_EQ(app->statusMessage, "Imported 1 vectors on 1 layers from t.lbrn2");
  // A layer the import creates is appended, so it is the last one in the document.
  const LayerPtr c02 = app->doc->layers.back();
  EXPECT_EQ(c02->name, "C02");
  EXPECT_EQ(c02->color, lbRgb(0xFF0000));
  EXPECT_EQ(app->doc->objects[0]->layer, c02->id);
  EXPECT_TRUE(app->doc->toolpaths.empty());

  // An existing layer of the name is taken (the last of that name) and still counted.
  AppStateRef reuse = laserApp();
  addLayer(*reuse->doc, "C00");
  // Two layers share the name, and the second one's id is kept. The unchanged layer count below
  // shows that nothing was added beside them.
  const std::int64_t last = addLayer(*reuse->doc, "C00")->id;
  const std::size_t layers = reuse->doc->layers.size();
  ASSERT_TRUE(
      importLightBurnShapes(*reuse, lbProject(lbRect(0, 50, 50)), "t.lbrn2", {0, 0}, false));
  EXPECT_EQ(reuse->statusMessage, "Imported 1 vectors on 1 layers from t.lbrn2");
  EXPECT_EQ(reuse->doc->layers.size(), layers);
  EXPECT_EQ(reuse->doc->objects[0]->layer, last);

  // Index 40 is past the palette: T11 in its last colour.
  LightBurnImport import;
  import.app = app.get();
  // Calls the single step without a project text, on the state the first import already filled.
  const std::int64_t t11 = layerForCutIndex(40, import);
  // Asking again for the same index must give the same layer; otherwise every shape would get a
  // layer of its own.
  EXPECT_EQ(layerForCutIndex(40, import), t11);
  EXPECT_EQ(layerById(*app->doc, t11)->name, "T11");
  EXPECT_EQ(layerById(*app->doc, t11)->color, lbRgb(0x0C96D9));
}

// Toolpaths follow priority and not file order: "Late" stands first in the text but has priority 1
// and comes last. "Logo" and "Early" share priority 0 and keep their file order.
TEST(ImportLightBurn, PlansInPriorityOrderWithSubLayers) {
  AppStateRef app = laserApp();
  const std::string text =
      lbProject(lbCut("Cut", 0, "Late", lbValue("priority", "1")) +
                lbCut("Scan+Cut", 1, "Logo",
                      lbValue("priority", "0") + lbValue("interval", "0.5") +
                          "<SubLayer type=\"Cut\">" + lbValue("index", "1") + "</SubLayer>") +
                lbCut("Cut", 2, "Early", lbValue("priority", "0")) +
                lbCut("", 3, "Photo", "", "CutSetting_Img") + lbRect(0, 40, 40) +
                lbRect(1, 100, 40) + lbRect(2, 160, 40) + lbRect(3, 220, 40));
  ASSERT_TRUE(importLightBurnShapes(*app, text, "plan.lbrn2", {0, 0}, false));
  EXPECT_EQ(app->statusMessage,
            "Imported 4 vectors on 4 layers and 4 laser toolpaths from plan.lbrn2");
  std::vector<std::string> made;
  for (const ToolpathPtr& t : app->doc->toolpaths)
    made.push_back(t->opKind + ": " + t->params.get()["name"].get<std::string>());
  // Three usable settings give four toolpaths, because the sub-layer of "Scan+Cut" becomes a cut
  // of its own, directly after its parent and named after it with " Line" added. The image setting
  // gives none.
  EXPECT_EQ(made, (std::vector<std::string>{"Laser Fill: Logo", "Laser Cut: Logo Line",
                                            "Laser Cut: Early", "Laser Cut: Late"}));
  ASSERT_EQ(made.size(), 4u);
  // The fill half of "Scan+Cut" is marked as having an outline; a plain fill is not, as the
  // settings test shows.
  EXPECT_EQ(laserParams(app->doc->toolpaths[0])["outline"], true);
  // The image layer's shape is a vector on its layer all the same.
  EXPECT_EQ(layerById(*app->doc, app->doc->objects[3]->layer)->name, "Photo");
}

TEST(ImportLightBurn, TabsGivenSpacedOrNone) {
  const std::string tabsOn = lbValue("tabsEnabled", "1") + lbValue("tabCount", "2");
  // The first rectangle brings three tab points, each on its outline: (10, 0) on the right side,
  // (0, 5) on a long side and (-10, -2) on the left. The second brings none and gets evenly spaced
  // tabs. The line is open and gets no tabs at all.
  const std::string shapes = lbRect(0, 50, 50, 20, 10, "<Tabs>10,0 0,5 -10,-2</Tabs>") +
                             lbRect(0, 120, 50) +
                             "<Shape Type=\"Line\" CutIndex=\"0\" X1=\"0\" "
                             "Y1=\"0\" X2=\"30\" Y2=\"0\"/>";
  AppStateRef app = laserApp();
  ASSERT_TRUE(importLightBurnShapes(*app, lbProject(lbCut("Cut", 0, "Cut", tabsOn) + shapes),
                                    "tabs.lbrn2", {0, 0}, false));
  ASSERT_EQ(app->doc->toolpaths.size(), 1u);
  nlohmann::ordered_json p = laserParams(app->doc->toolpaths[0]);
  EXPECT_EQ(p["manualTabs"], true);
  const std::int64_t given = app->doc->objects[0]->id, spaced = app->doc->objects[1]->id;
  // Three given points plus the two spaced ones from tabCount make five; the given ones are not
  // thinned out to that count.
  ASSERT_EQ(p["tabPositions"].size(), 5u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(p["tabPositions"][i]["id"], given);
    // A position is a fraction of the way round the outline. It stays below 1 because 1 would be
    // the start point again.
    const double t = p["tabPositions"][i]["t"];
    EXPECT_TRUE(t >= 0 && t < 1) << t;
  }
  EXPECT_EQ(p["tabPositions"][3]["id"], spaced);
  // Spaced tabs sit in the middle of equal parts: with two, each part is 0.5 long, so they fall at
  // 0.25 and 0.75 and none lies on the start point.
  EXPECT_EQ(p["tabPositions"][3]["t"], 0.25);
  EXPECT_EQ(p["tabPositions"][4]["t"], 0.75);

  AppStateRef off = laserApp();
  ASSERT_TRUE(importLightBurnShapes(*off, lbProject(lbCut("Cut", 0, "Cut") + shapes), "t.lbrn2",
                                    {0, 0}, false));
  // The shapes are the same, points included, but the cut setting does not enable tabs, so the
  // given points are left out as well.
  p = laserParams(off->doc->toolpaths[0]);
  EXPECT_EQ(p["manualTabs"], false);
  EXPECT_TRUE(p["tabPositions"].empty());

  // A tab count from the file is held at 1,000 positions.
  AppStateRef many = laserApp();
  // A count of 10^12 does not fit in 32 bits and would ask for that many positions for each closed
  // shape. The maximum of 5 is below the count on purpose.
  const std::string huge = lbValue("tabsEnabled", "1") + lbValue("tabCount", "1000000000000") +
                           lbValue("tabCountMax", "5");
  ASSERT_TRUE(importLightBurnShapes(*many, lbProject(lbCut("Cut", 0, "Cut", huge) + shapes),
                                    "t.lbrn2", {0, 0}, false));
  p = laserParams(many->doc->toolpaths[0]);
  EXPECT_EQ(p["tabCount"], kMaxLightBurnTabs);
  // The maximum is raised to the count when the file gives a smaller one, so the two never
  // contradict each other.
  EXPECT_EQ(p["tabCountMax"], kMaxLightBurnTabs);
  // The limit applies to the spaced tabs of the second rectangle; the three given points of the
  // first come on top.
  EXPECT_EQ(p["tabPositions"].size(), 3u + kMaxLightBurnTabs);
}

TEST(ImportLightBurn, SettingsCarriedFieldByField) {
  // The values are chosen to differ from one another where they can, so that a number carried into
  // the wrong field shows up.
  const std::string cut =
      lbValue("numPasses", "3") + lbValue("zOffset", "-0.5") + lbValue("wobbleEnable", "1") +
      lbValue("wobbleStep", "0.2") + lbValue("wobbleSize", "0.4") + lbValue("perforate", "1") +
      lbValue("perfLen", "2") + lbValue("perfSkip", "3") + lbValue("tabsEnabled", "1") +
      lbValue("tabSize", "0.8") + lbValue("tabCount", "3") + lbValue("tabCountMax", "2") +
      lbValue("tabsUseSpacing", "1") + lbValue("tabSpacing", "25") + lbValue("tabCutPower", "7") +
      lbValue("skipInnerTabs", "1") + lbValue("maxPower", "60") + lbValue("speed", "20") +
      lbValue("doOutput", "0");
  const std::string fill =
      lbValue("angle", "-30") + lbValue("bidir", "0") + lbValue("crossHatch", "1") +
      lbValue("zOffset", "0.25") + lbValue("numPasses", "2") + lbValue("angleIncrement", "15") +
      lbValue("scanOpt", "individual") + lbValue("floodFill", "1") + lbValue("rampLength", "1.5") +
      lbValue("rampOuter", "1") + lbValue("minPower", "12") + lbValue("interval", "0.3");
  // Preferences belong to the whole project, yet they are expected in the settings of the cut
  // toolpath, since each toolpath holds its own path ordering.
  const std::string prefs =
      "<UIPrefs>" + lbValue("Optimize_InnerToOuter", "0") + lbValue("Optimize_ReduceTravel", "1") +
      lbValue("Optimize_AllowReverse", "0") + lbValue("Optimize_OptimalEntryPoint", "1") +
      lbValue("Optimize_ChooseCorners", "1") + lbValue("Optimize_RemoveOverlaps", "1") +
      lbValue("Optimize_OverlapDist", "0.1") + "</UIPrefs>";
  AppStateRef app = laserApp();
  ASSERT_TRUE(importLightBurnShapes(
      *app,
      lbProject(prefs + lbCut("Cut", 0, "Cut", cut) + lbCut("Offset Fill", 1, "Fill", fill) +
                lbRect(0, 50, 50) + lbRect(1, 120, 50)),
      "s.lbrn2", {0, 0}, false));
  ASSERT_EQ(app->doc->toolpaths.size(), 2u);
  const ToolpathPtr cutPath = app->doc->toolpaths[0];
  // doOutput 0 keeps the layer's toolpath but switches it off, so no setting from the file is
  // lost.
  EXPECT_FALSE(cutPath->enabled);
  const nlohmann::ordered_json c = laserParams(cutPath);
  // tabCountMax is 2 in the file but 3 here, raised to the tabCount of 3. manualTabs stays false
  // although tabs are on, because no shape gives tab points.
  const nlohmann::ordered_json expectedCut = {
      {"passes", 3},           {"zOffset", -0.5},
      {"wobble", true},        {"wobbleStep", 0.2},
      {"wobbleSize", 0.4},     {"perforate", true},
      {"perfCut", 2.0},        {"perfSkip", 3.0},
      {"tabs", true},          {"tabSize", 0.8},
      {"tabCount", 3},         {"tabCountMax", 3},
      {"tabsBySpacing", true}, {"tabSpacing", 25.0},
      {"tabPower", 7.0},       {"skipInnerTabs", true},
      {"innerFirst", false},   {"shortestTravel", true},
      {"allowReverse", false}, {"bestStart", true},
      {"startAtCorner", true}, {"removeOverlaps", true},
      {"overlapDist", 0.1},    {"manualTabs", false},
  };
  // Only the listed keys are compared, so other settings may exist beside them. JSON numbers
  // compare by value, so an integer 3 equals 3.0.
  for (const auto& [key, value] : expectedCut.items()) EXPECT_EQ(c[key], value) << key;
  const nlohmann::ordered_json form = cutPath->params.get()["form"];
  EXPECT_EQ(form["rates"]["power"], 60.0);
  // The file gives speed in mm/s and the form holds mm/min, hence 20 * 60 = 1200.
  EXPECT_EQ(form["rates"]["feedRate"], 1200.0);  // 20 mm/s
  EXPECT_EQ(form["ratesCustom"], true);

  const nlohmann::ordered_json f = laserParams(app->doc->toolpaths[1]);
  // The angle of -30 is brought into one full turn, as 330. "Offset Fill" shows up as pattern 1,
  // and scanOpt "individual" becomes eachShape.
  const nlohmann::ordered_json expectedFill = {
      {"angle", 330.0},    {"bidirectional", false}, {"crosshatch", true}, {"outline", false},
      {"zOffset", 0.25},   {"pattern", 1},           {"passes", 2},        {"angleStep", 15.0},
      {"eachShape", true}, {"floodFill", true},      {"rampLength", 1.5},  {"rampOuter", true},
      {"minPower", 12.0},
  };
  for (const auto& [key, value] : expectedFill.items()) EXPECT_EQ(f[key], value) << key;
  // A fill's line interval is not among the laser settings: it is carried as the stepover of the
  // form's rates.
  EXPECT_EQ(app->doc->toolpaths[1]->params.get()["form"]["rates"]["stepover"], 0.3);
}

TEST(ImportLightBurn, CutMovesLieOnTheImportedOutline) {
  AppStateRef app = laserApp();
  ASSERT_TRUE(importLightBurnShapes(*app, lbProject(lbCut("Cut", 0, "Cut") + lbRect(0, 50, 50)),
                                    "r.lbrn2", {0, 0}, false));
  ASSERT_EQ(app->doc->toolpaths.size(), 1u);
  const Rect box = objectBounds(*app->doc->objects[0]);
  EXPECT_NEAR(box.maxX - box.minX, 20, 1e-9);
  int cuts = 0;
  for (const Move& m : app->doc->toolpaths[0]->moves) {
    // Rapids travel between cuts with the beam off and may cross the shape, so they prove nothing
    // about the outline.
    if (m.kind == mkRapid) continue;
    ++cuts;
    // The distance to the nearest of the four side lines. A side line runs on past its corners, so
    // a point 50 mm above the box at x = minX would also give 0; the range check below rules that
    // out.
    const double edge = std::min(std::min(std::abs(m.x - box.minX), std::abs(m.x - box.maxX)),
                                 std::min(std::abs(m.y - box.minY), std::abs(m.y - box.maxY)));
    EXPECT_LT(edge, 1e-6) << m.x << " " << m.y;
    EXPECT_TRUE(m.x > box.minX - 1e-6 && m.x < box.maxX + 1e-6 && m.y > box.minY - 1e-6 &&
                m.y < box.maxY + 1e-6);
  }
  // A closed rectangle needs at least four cutting moves. Without this count, a toolpath with no
  // cuts would pass the loop untested.
  EXPECT_GE(cuts, 4);
}

// A missing laser tool is not a failure: the shapes and their layers still arrive, the call
// returns true, and the status says why no toolpaths were made. Text that is no project, or a
// project with no shapes, returns false.
TEST(ImportLightBurn, NoLaserToolOrNoProject) {
  AppStateRef app = laserApp(false);
  ASSERT_TRUE(importLightBurnShapes(*app, lbProject(lbCut("Cut", 0, "Cut") + lbRect(0, 50, 50)),
                                    "n.lbrn2", {0, 0}, false));
  EXPECT_EQ(
      app->statusMessage,
      "Imported 1 vectors on 1 layers from n.lbrn2 (no laser tool in the Tool Database, so no "
      "toolpaths)");
  EXPECT_TRUE(app->doc->toolpaths.empty());

  AppStateRef none = laserApp();
  // The name is only used in messages, so shapes that come from the clipboard and not from a file
  // can pass a description.
  EXPECT_FALSE(importLightBurnShapes(*none, "<svg/>", "pasted LightBurn shapes", {0, 0}, false));
  EXPECT_EQ(none->statusMessage, "Import failed: not a LightBurn project");
  EXPECT_FALSE(
      importLightBurnShapes(*none, lbProject(lbCut("Cut", 0, "Cut")), "e.lbrn2", {0, 0}, false));
  EXPECT_EQ(none->statusMessage, "No vectors found in e.lbrn2");
  EXPECT_TRUE(none->doc->objects.empty());
}

TEST(ImportLightBurn, AProjectFileWrittenWithElementTree) {
  test::TempDir dir;
  const std::string path = (dir / "gen.lbrn2").string();
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  // Must stop the test before the path is built, since making a std::string from a null pointer is
  // undefined.
  ASSERT_NE(source, nullptr);
  test::runOrFail(
      std::string(test::kSystemPython) + " " +
      test::shellQuote(std::string(source) + "/tests/commands/files/lbrn2_projects.py") + " " +
      test::shellQuote(path));
  AppStateRef app = laserApp();
  // Goes through the general file import, which has to recognise the .lbrn2 extension itself; the
  // other tests pass the project text directly.
  ASSERT_TRUE(importFile(*app, path, {0, 0}, false));
  EXPECT_EQ(app->statusMessage,
            "Imported 3 vectors on 2 layers and 3 laser toolpaths from gen.lbrn2");
  std::vector<std::string> made;
  for (const ToolpathPtr& t : app->doc->toolpaths) {
    made.push_back(t->opKind + ": " + t->params.get()["name"].get<std::string>());
    // The toolpaths must already hold moves when the import returns, so calculating them is part
    // of the import.
    EXPECT_FALSE(t->moves.empty()) << made.back();
  }
  EXPECT_EQ(made, (std::vector<std::string>{"Laser Cut: Outline", "Laser Fill: Engrave",
                                            "Laser Cut: Engrave Line"}));
  ASSERT_EQ(made.size(), 3u);
  const nlohmann::ordered_json outline = laserParams(app->doc->toolpaths[0]);
  EXPECT_EQ(outline["passes"], 2);
  EXPECT_EQ(outline["tabs"], true);
  EXPECT_EQ(outline["manualTabs"], false);  // no tab points given
  EXPECT_EQ(app->doc->toolpaths[2]->params.get()["form"]["rates"]["power"], 80.0);
  EXPECT_EQ(app->doc->toolpaths[1]->params.get()["form"]["rates"]["feedRate"], 6000.0);
}

}  // namespace
}  // namespace torlen
