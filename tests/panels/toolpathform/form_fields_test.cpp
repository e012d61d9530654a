// Every field of the Thread Milling, Laser Cut, Laser Fill, V-Carve and Photo V-Carve forms
// reaches the stored toolpath: each one is
// set away from its default through the form, then Save for later stores the record.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "imaging/bitmap.h"
#include "panels/toolpathform/form_fixture.h"

namespace torlen {
namespace {

using test::ToolpathFormTest;
using test::UiScript;

// The stored record holds every wanted value, and writes no key that the form left out.
void expectRecord(const nlohmann::ordered_json& p, const nlohmann::ordered_json& want,
                  std::initializer_list<const char*> notEdited) {
  // The key is looked up before p[key] is read, because operator[] on a const json object needs
  // the key to exist. A failed ASSERT returns from this helper alone, and the calling test carries
  // on.
  for (const auto& [key, value] : want.items()) {
    ASSERT_TRUE(p.contains(key)) << key;
    // The type of the wanted value picks the comparison: 8.0 is compared within 1e-9, while whole
    // numbers, booleans and nested objects must be equal. Write a wanted length with its decimal
    // point to get the tolerance.
    if (value.is_number_float())
      EXPECT_NEAR(p[key].get<double>(), value.get<double>(), 1e-9) << key;
    else
      EXPECT_EQ(p[key], value) << key;
  }
  // The reverse pass makes a parameter added later fail here until it gets a wanted value or is
  // listed in notEdited. EXPECT rather than ASSERT lets one run name every stray key.
  for (const auto& [key, value] : p.items()) {
    bool skipped = false;
    // key is a std::string, so == compares the characters and not the pointers.
    for (const char* k : notEdited) skipped |= key == k;
    EXPECT_TRUE(want.contains(key) || skipped) << key;
  }
}

// Works on the ball nose that SetUp selects. Nothing is calculated: the values go from the widgets
// into the form state, and saving copies them to the record read at the end.
TEST_F(ToolpathFormTest, EveryThreadMillFieldReachesTheToolpath) {
  useWindow(520, 1300);
  app->dock.activeFeature = fkThreadMill;
  typeInto("Start depth", "0.5");
  typeInto("Cut depth", "8");
  clickAfterLayout("External");
  clickAfterLayout("Left hand");
  clickAfterLayout("Conventional");
  // This click clears the box, as the wanted useVectorSize of false shows, before a diameter is
  // typed by hand.
  clickAfterLayout("Diameter from the vectors");
  typeInto("Diameter", "7.5");
  // Ticked before the thread count is typed, so that 16 is taken as threads per inch. The record
  // keeps the pitch in millimetres all the same: 25.4 / 16 = 1.5875, with tpi noting how it was
  // entered.
  clickAfterLayout("Pitch in threads per inch");
  typeInto("Threads per inch", "16");
  typeInto("Thread depth", "0.6");
  // Finds the field by position instead of by name: the height comes from the label and x is 10 +
  // 480 * 0.5 = 250, the middle of the column.
  typeInRow("Radial passes", 0.5, "3");
  clickAfterLayout("Spring pass");
  selectSquare();
  clickAfterLayout("Save for later");
  // Guards the back() below, which is undefined on an empty vector, and prints the status message
  // if nothing was stored.
  ASSERT_FALSE(app->doc->toolpaths.empty()) << app->statusMessage;
  expectRecord(app->doc->toolpaths.back()->params.get()["p"],
               {{"startDepth", 0.5},
                {"cutDepth", 8.0},
                {"side", 1},
                {"hand", 1},
                {"direction", 1},
                {"useVectorSize", false},
                {"diameter", 7.5},
                {"pitch", 25.4 / 16},
                {"tpi", true},
                {"threadDepth", 0.6},
                {"passes", 3},
                {"springPass", true}},
               {});
}

TEST_F(ToolpathFormTest, EveryLaserCutFieldReachesTheToolpath) {
  useWindow(520, 1700);
  app->dock.activeFeature = fkLaserCut;
  // addTool returns the position in app->tools, which is what useTool expects, and not the tool's
  // id. It replaces the ball nose chosen in SetUp.
  useTool(addTool("Diode", tkLaser, 0.2));
  clickAfterLayout("Inside / Left");
  clickAfterLayout("Conventional");
  typeInRow("Passes", 0.5, "3");
  clickAfterLayout("Wobble");
  typeInto("Wobble step", "0.02");
  typeInto("Wobble size", "0.3");
  clickAfterLayout("Perforate");
  typeInto("Cut length", "2");
  typeInto("Skip length", "0.5");
  // The order matters from here on: the Tab size row is drawn only once Tabs is ticked, and Tab
  // spacing, Fewest tabs and Most tabs only once spacing by distance is ticked. typeInto fails on
  // a field that is not laid out.
  clickAfterLayout("Tabs");
  typeInto("Tab size", "0.8");
  clickAfterLayout("Space the tabs by distance");
  typeInto("Tab spacing", "40");
  // With spacing by distance the two limits land in tabCount (2) and tabCountMax (7), so tabCount
  // holds the fewest tabs here.
  typeInRow("Fewest tabs", 0.5, "2");
  typeInRow("Most tabs", 0.5, "7");
  typeInto("Tab power", "20");
  clickAfterLayout("No tabs on shapes inside others");
  // A click flips a box, so the result depends on its default. The first two start ticked and are
  // stored as false; the other four end up true.
  for (const char* box :
       {"Inner shapes first", "Shortest travel between shapes", "Cut open vectors from either end",
        "Start shapes nearest the beam", "Start shapes at a corner", "Remove overlapping lines"})
    clickAfterLayout(box);
  typeInto("Overlap distance", "0.05");
  typeInto("Focus offset", "-0.5");
  typeInto("Preview depth", "0.7");
  selectSquare();
  clickAfterLayout("Save for later");
  ASSERT_FALSE(app->doc->toolpaths.empty()) << app->statusMessage;
  expectRecord(app->doc->toolpaths.back()->params.get()["p"],
               {{"side", 1},
                {"direction", 1},
                {"passes", 3},
                {"zOffset", -0.5},
                {"simDepth", 0.7},
                {"wobble", true},
                {"wobbleStep", 0.02},
                {"wobbleSize", 0.3},
                {"perforate", true},
                {"perfCut", 2.0},
                {"perfSkip", 0.5},
                {"tabs", true},
                {"tabSize", 0.8},
                {"tabCount", 2},
                {"tabsBySpacing", true},
                {"tabSpacing", 40.0},
                {"tabCountMax", 7},
                {"tabPower", 20.0},
                {"skipInnerTabs", true},
                {"innerFirst", false},
                {"shortestTravel", false},
                {"allowReverse", true},
                {"bestStart", true},
                {"startAtCorner", true},
                {"removeOverlaps", true},
                {"overlapDist", 0.05}},
               // Placed by hand with the tab commands, as Profile's are.
               {"manualTabs", "tabPositions"});
}

TEST_F(ToolpathFormTest, EveryLaserFillFieldReachesTheToolpath) {
  useWindow(520, 1300);
  app->dock.activeFeature = fkLaserFill;
  useTool(addTool("Diode", tkLaser, 0.2));
  typeInto("Angle", "30");
  // Bidirectional starts ticked and is cleared by its click; the other four are turned on.
  for (const char* box :
       {"Bidirectional (alternate the scan direction)", "Crosshatch (a second set at 90°)",
        "Flood fill (in sections)", "Fill each shape on its own", "Outline the vectors as well"})
    clickAfterLayout(box);
  typeInRow("Fill passes", 0.5, "4");
  typeInto("Angle step", "15");
  // A ramp length above zero brings up the Edge power and outer edge rows, so it has to be typed
  // before them.
  typeInto("Ramp length", "1.5");
  typeInto("Edge power", "25");
  clickAfterLayout("Ramp the outer edge too");
  typeInto("Focus offset", "0.4");
  typeInto("Preview depth", "0.6");
  pickComboItem("Fill pattern", 1);  // last: the rings hide the line rows
  selectSquare();
  clickAfterLayout("Save for later");
  ASSERT_FALSE(app->doc->toolpaths.empty()) << app->statusMessage;
  // Rows that the rings hide keep their values in the record: angle 30, crosshatch and flood fill
  // are still stored beside pattern 1.
  expectRecord(app->doc->toolpaths.back()->params.get()["p"],
               {{"angle", 30.0},
                {"bidirectional", false},
                {"crosshatch", true},
                {"outline", true},
                {"zOffset", 0.4},
                {"simDepth", 0.6},
                {"pattern", 1},
                {"passes", 4},
                {"angleStep", 15.0},
                {"eachShape", true},
                {"floodFill", true},
                {"rampLength", 1.5},
                {"rampOuter", true},
                {"minPower", 25.0}},
               {});
}

TEST_F(ToolpathFormTest, EveryVCarveFieldReachesTheToolpath) {
  useWindow(520, 1300);
  app->dock.activeFeature = fkVCarve;
  useTool(addTool("V 90", tkVBit, 12));
  typeInto("Start depth", "0.4");
  // The tick box and the number field share one label. The click finds the text on screen, while
  // typeInto looks the name up in fieldRects, so the two calls reach different widgets.
  clickAfterLayout("Flat depth");
  typeInto("Flat depth", "1.5");
  // This index counts one higher than toolIdx: the end mill is at position 1 of app->tools, after
  // the ball nose, and is chosen with 2. The name check at the end of the test confirms it.
  app->toolpathForm.clearanceToolIdx = 2;  // the end mill
  pickComboItem("Clear strategy", 2);
  typeInto("Return lift", "0.75");
  typeInto("Spiral angle", "7");
  selectSquare();
  clickAfterLayout("Save for later");
  ASSERT_FALSE(app->doc->toolpaths.empty()) << app->statusMessage;
  const nlohmann::ordered_json& p = app->doc->toolpaths.back()->params.get()["p"];
  // Return lift and Spiral angle are stored inside the nested adaptive object, which is compared
  // as a whole and without the tolerance. Of the two keys let through, clearanceTool is checked by
  // name below, and sampling may hold any value.
  expectRecord(p,
               {{"startDepth", 0.4},
                {"useFlatDepth", true},
                {"flatDepth", 1.5},
                {"clearanceStrategy", 2},
                {"adaptive", {{"lift", 0.75}, {"helixAngle", 7.0}}}},
               {"sampling", "clearanceTool"});
  EXPECT_EQ(p["clearanceTool"]["name"], "End mill");
}

TEST_F(ToolpathFormTest, EveryPhotoVCarveFieldReachesTheToolpath) {
  useWindow(520, 1500);
  app->dock.activeFeature = fkPhotoVCarve;
  useTool(addTool("V 90", tkVBit, 12));
  typeInto("Start depth", "0.2");
  typeInto("Max depth", "2.5");
  typeInto("Min depth", "0.1");
  // Chosen before the wave amplitude and wave length are typed further down.
  pickComboItem("Lines", 2);  // Wave
  typeInto("Line spacing", "120");
  typeInto("Line angle", "30");
  typeInto("Wave amplitude", "3");
  typeInto("Wave length", "25");
  // Bidirectional, the boundary and the lift start ticked and are stored as false; auto levels and
  // invert go from off to on.
  for (const char* box :
       {"Bidirectional (alternate the row direction)", "Use selected closed vectors as boundary",
        "Auto levels (darkest to black, lightest to white)", "Invert (carve the light areas)",
        "Lift over light areas"})
    clickAfterLayout(box);
  typeInto("Brightness", "10");
  typeInto("Contrast", "-20");
  typeInto("Gamma", "1.4");
  typeInto("Smoothing", "3");
  typeInto("Stepover retract", "2");
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->width = 64;
  bitmap->height = 48;
  // Four bytes for each pixel, 64 * 48 * 4 = 12288 in all, every one set to 128.
  bitmap->pixels.assign(64 * 48 * 4, 128);
  auto image = std::make_shared<DocObject>();
  image->id = app->doc->nextId++;
  image->kind = okBitmap;
  image->name = "Portrait";
  image->bitmap = bitmap;
  image->size = {32, 24};
  // The object joins the document before it is selected, since the selection is made by id.
  app->doc->objects.push_back(image);
  selectByIds(*app->doc, std::vector<std::int64_t>{image->id});
  // shown() looks at the texts of a drawn frame, so the form is drawn once more after the
  // selection changed.
  form(UiScript().next());
  EXPECT_TRUE(shown("  Portrait: 64 x 48 px, 32 mm x 24 mm"));
  clickAfterLayout("Save for later");
  ASSERT_FALSE(app->doc->toolpaths.empty()) << app->statusMessage;
  expectRecord(app->doc->toolpaths.back()->params.get()["p"],
               {{"lines", 2},
                {"spacing", 120.0},
                {"angle", 30.0},
                {"startDepth", 0.2},
                {"maxDepth", 2.5},
                {"minDepth", 0.1},
                {"brightness", 10.0},
                {"contrast", -20.0},
                {"gamma", 1.4},
                {"invert", true},
                {"autoLevels", true},
                {"smoothing", 3.0},
                {"retract", 2.0},
                {"liftLight", false},
                {"bidirectional", false},
                {"waveAmplitude", 3.0},
                {"waveLength", 25.0},
                {"useBoundary", false}},
               {});
}

}  // namespace
}  // namespace torlen
