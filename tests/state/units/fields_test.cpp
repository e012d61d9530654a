// Length and rate fields and linked proportions on real frames in a window (the UI driver).
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state/app_state.h"
#include "state/units/units.h"
#include "support/ui_driver.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

// Registered while globals are initialised, so before the tests run. GoogleTest takes ownership of
// the environment and deletes it; the pointer exists only to make the registration happen.
const auto* kFieldsUi = testing::AddGlobalTestEnvironment(new test::UiDriverEnvironment);

// Prepares the one shared driver anew for each test. The field functions are given the app and not
// the UI context, so app->ui has to be set before the first frame.
AppStateRef fieldsApp(bool inches, FeedUnits speed) {
  AppStateRef app = newAppState(nullptr);
  UiDriver::get().setUp(320, 160);
  app->ui = UiDriver::get().contextRef();
  app->settings.inches = inches;
  app->settings.speedUnits = speed;
  return app;
}

// Clicks the centre of the field and ends the frame, so keys added to the script afterwards arrive
// in a later frame.
UiScript clickInto(const UiRect& r) {
  UiScript s;
  s.click(r.x + r.w / 2, r.y + r.h / 2).next();
  return s;
}

// One length or rate row: the text it shows once focused, and the stored value after Up.
// A field shows at least 4 decimals whatever the row asks for, so 1/3 in a mm field with
// decimals 2 reads 0.3333.
TEST(LengthAndRateFields, ShowAndStepInTheDisplayUnits) {
  // A stepMm of 0 asks for the default step: 1/8 inch or 1 mm for lengths, 50 mm/min or 0.1
  // inch/sec for rates. A given step counts in mm even in an inch field, hence 25.4 to 25.9. One
  // inch/sec is 25.4 * 60 = 1524 mm/min.
  const struct {
    bool inches;
    bool rate;
    FeedUnits units;
    double stepMm, start;
    const char* shown;
    double afterUp;
  } cases[] = {
      {true, false, fuMmPerMin, 0, 25.4 / 3, "0.3333", 25.4 / 3 + 0.125 * 25.4},
      {false, false, fuMmPerMin, 0, 1.0 / 3, "0.3333", 1.0 / 3 + 1},
      {true, false, fuMmPerMin, 0.5, 25.4, "1", 25.9},
      {false, true, fuMmPerMin, 0, 1000, "1000", 1050},
      {false, true, fuInchPerSec, 0, 1524, "1", 1524 * 1.1},
      // A rate row asks for 0 decimals in mm/min and 2 in inch/sec; the field's 4 still hold.
      {false, true, fuMmPerMin, 0, 1000.25, "1000.25", 1050.25},
      {false, true, fuInchPerSec, 0, 1000, "0.6562", 1000 + 0.1 * 1524},
  };
  for (const auto& c : cases) {
    AppStateRef app = fieldsApp(c.inches, c.units);
    double value = c.start;
    const auto frame = [&](UiContext& ui, int) {
      beginArea(ui, {10, 10, 300, 140});
      if (c.rate)
        feedRateField(*app, "Feed", value, 0, 1e6);
      else
        lengthField(*app, "Feed", value, -1e6, 1e6, 2, 0, false, {}, c.stepMm);
      endArea(ui);
    };
    UiDriver& d = UiDriver::get();
    // A first frame without input is needed because a field's rectangle is known only once it has
    // been drawn.
    d.run(UiScript(), frame);
    const UiRect r = d.ctx().fieldRects.at("Feed");
    d.run(clickInto(r), frame);
    EXPECT_EQ(textFieldState(d.ctx(), widgetId(d.ctx(), "Feed"))->buffer, c.shown);
    d.run(UiScript().keyPress(keyUp).next(), frame);
    // The step starts from the stored value, not from the text: stepping the shown 0.3333 would
    // give 1.3333, which is about 3e-5 off and far outside this tolerance.
    EXPECT_NEAR(value, c.afterUp, 1e-9) << c.shown;
  }
}

TEST(LengthAndRateFields, TypedInchesStoreMillimetresAndToolRatesKeepTheirUnits) {
  AppStateRef app = fieldsApp(true, fuMmPerMin);
  double length = 0, toolRate = 100;  // the tool's rate in inch/min: 2540 mm/min
  const auto frame = [&](UiContext& ui, int) {
    beginArea(ui, {10, 10, 300, 140});
    lengthField(*app, "Depth", length, 0, 1000, 2);
    toolRateField(*app, "Tool feed", toolRate, fuInchPerMin);
    endArea(ui);
  };
  UiDriver& d = UiDriver::get();
  d.run(UiScript(), frame);
  const UiRect depth = d.ctx().fieldRects.at("Depth");
  const UiRect feed = d.ctx().fieldRects.at("Tool feed");
  UiScript s = clickInto(depth);
  // Ctrl+A selects the old text so that typing replaces it, and Enter commits the value: 1 inch is
  // stored as 25.4 mm.
  s.keyPress(keyA, keyModCtrl).type("1").next().keyPress(keyEnter).next();
  d.run(s, frame);
  EXPECT_DOUBLE_EQ(length, 25.4);
  d.run(clickInto(feed), frame);
  // The tool keeps its rate in inch/min, but the field shows the unit from the settings: 100 *
  // 25.4 = 2540.
  EXPECT_EQ(textFieldState(d.ctx(), widgetId(d.ctx(), "Tool feed"))->buffer, "2540");
  d.run(UiScript().keyPress(keyUp).next(), frame);
  // Up adds 50 mm/min to the shown 2540, and the sum is converted back to the tool's own inch/min.
  EXPECT_NEAR(toolRate, 2590 / 25.4, 1e-9);
}

// X and Y in proportion 30:20, Z flat (base 0); the values after each frame.
struct ProportionFrame {
  AppState* app = nullptr;
  double x = 30, y = 20, z = 5;
  double zBase = 0;
  int last = -1;
  bool keepForced = false;
  std::vector<double> ys;
  // The order within a frame matters: the fields report which value changed, linkProportions uses
  // that to rescale the others, and only then is y recorded. The items hold pointers to x, y and
  // z, so the rescaling writes straight into these members, and last carries the driving field
  // from frame to frame.
  void operator()(UiContext& ui, int) {
    beginArea(ui, {10, 10, 300, 150});
    std::vector<ProportionItem> items{
        {"X", &x, 30, false}, {"Y", &y, 20, false}, {"Z", &z, zBase, false}};
    items[0].changed = lengthField(*app, "X", x, 0, 1000, 2);
    items[1].changed = lengthField(*app, "Y", y, 0, 1000, 2);
    items[2].changed = lengthField(*app, "Z", z, 0, 1000, 2);
    linkProportions(*app, last, items, 3, app->componentSelection.keepProportions, true);
    proportionsBox(*app, last, items, 3, true);
    ys.push_back(y);
    endArea(ui);
  }
};

TEST(LinkedProportions, OtherFieldsFollowWhileTheUserTypes) {
  AppStateRef app = fieldsApp(false, fuMmPerMin);
  app->componentSelection.keepProportions = true;
  ProportionFrame f;
  f.app = app.get();
  UiDriver& d = UiDriver::get();
  // Passed by reference, as a copy would keep the changed values and ys to itself.
  d.run(UiScript(), std::ref(f));
  const UiRect x = d.ctx().fieldRects.at("X");
  UiScript s = clickInto(x);
  // The digits go into separate frames so that the field passes through 6 before it reads 60: Y
  // becomes 20 * 6 / 30 = 4 and then 40.
  s.keyPress(keyA, keyModCtrl).type("6").next().type("0").next();
  f.ys.clear();
  d.run(s, std::ref(f));
  // Looks for 4 among all frames instead of at a fixed one, so the test does not depend on how
  // many frames a click takes.
  EXPECT_NE(std::find(f.ys.begin(), f.ys.end(), 4.0), f.ys.end()) << "after the 6";
  EXPECT_DOUBLE_EQ(f.ys.back(), 40);
  EXPECT_EQ(f.x, 30) << "X is not committed before it is left";
  EXPECT_EQ(f.z, 5) << "a flat Z neither drives nor follows";
  // Typing 0 drives nothing: Y follows X's current value again.
  d.run(UiScript().keyPress(keyA, keyModCtrl).type("0").next().next(), std::ref(f));
  EXPECT_DOUBLE_EQ(f.ys.back(), 20) << f.x;
  EXPECT_EQ(f.z, 5);
}

TEST(LinkedProportions, TickingKeepRescalesToTheLastEditedField) {
  AppStateRef app = fieldsApp(false, fuMmPerMin);
  ProportionFrame f;
  f.app = app.get();
  UiDriver& d = UiDriver::get();
  d.run(UiScript(), std::ref(f));
  const UiRect y = d.ctx().fieldRects.at("Y");
  const UiRect z = d.ctx().fieldRects.at("Z");
  UiScript s = clickInto(y);
  s.keyPress(keyA, keyModCtrl).type("10").next().keyPress(keyEnter).next();
  d.run(s, std::ref(f));
  EXPECT_EQ(f.y, 10);
  EXPECT_EQ(f.x, 30) << "keep is off";
  // The edit of Y is remembered even while nothing is linked; ticking the box later relies on it.
  EXPECT_EQ(f.last, 1);
  // The tick box is located from the layout: one gap below the Z field and half a row further down
  // to its middle.
  const double boxY = z.y + z.h + gapPx(d.ctx()) + rowPx(d.ctx()) / 2;
  d.run(clickInto({10, boxY - 4, 16, 8}), std::ref(f));
  EXPECT_TRUE(app->componentSelection.keepProportions);
  // Y was edited last and drives: 10 against its base of 20 halves X from 30 to 15.
  EXPECT_DOUBLE_EQ(f.x, 15);
}

// "Include Z" gives Z its base while ticked and 0 (out of the proportion) while not; it takes
// no click while "Keep proportions (X/Y)" is off.
TEST(LinkedProportions, IncludeZTakesZInAndOutOfTheProportion) {
  AppStateRef app = fieldsApp(false, fuMmPerMin);
  ComponentSelectionState& sel = app->componentSelection;
  sel.keepProportions = true;
  double x = 30, y = 20, z = 5;
  int last = -1;
  const auto frame = [&](UiContext& ui, int) {
    beginArea(ui, {10, 10, 300, 150});
    // The list is built anew in each frame, so a change of the tick box reaches Z's base in the
    // next one.
    std::vector<ProportionItem> items{{"X", &x, 30, false},
                                      {"Y", &y, 20, false},
                                      {"Z", &z, sel.proportionsSkipZ ? 0.0 : 5, false}};
    items[0].changed = lengthField(*app, "X", x, 0, 1000, 2);
    items[1].changed = lengthField(*app, "Y", y, 0, 1000, 2);
    items[2].changed = lengthField(*app, "Z", z, 0, 1000, 2);
    linkProportions(*app, last, items, 3, sel.keepProportions, true);
    proportionsBox(*app, last, items, 3, true);
    endArea(ui);
  };
  UiDriver& d = UiDriver::get();
  d.run(UiScript(), frame);
  const UiRect xr = d.ctx().fieldRects.at("X");
  const UiRect zr = d.ctx().fieldRects.at("Z");
  // This box is in the second row below Z, so its middle is two gaps and one and a half rows down.
  // It is also indented by 22, which the rectangle below adds to the area's left edge.
  const double includeY = zr.y + zr.h + 2 * gapPx(d.ctx()) + rowPx(d.ctx()) * 1.5;
  const UiRect includeBox{10 + 22, includeY - 4, 16, 8};
  auto typeIntoX = [&](const char* text) {
    UiScript s = clickInto(xr);
    s.keyPress(keyA, keyModCtrl).type(text).next().keyPress(keyEnter).next();
    d.run(s, frame);
  };
  typeIntoX("60");
  // 60 is twice X's base, so Y goes to 40 and Z, with a base of 5, to 10.
  EXPECT_DOUBLE_EQ(y, 40);
  EXPECT_DOUBLE_EQ(z, 10);

  // Cleared first, so that the request seen below can only stem from the click.
  app->redrawRequest = false;
  d.run(clickInto(includeBox), frame);
  EXPECT_TRUE(sel.proportionsSkipZ);
  EXPECT_TRUE(app->redrawRequest);
  typeIntoX("30");
  EXPECT_DOUBLE_EQ(y, 20);
  // Were Z still linked, X back at 30 would have brought it to 5.
  EXPECT_DOUBLE_EQ(z, 10) << "Z left out follows no more";

  sel.keepProportions = false;
  d.run(clickInto(includeBox), frame);
  EXPECT_TRUE(sel.proportionsSkipZ) << "disabled while keep is off";
}

// A value already within the tolerance of its target is left as it is, and no frame is asked.
TEST(LinkedProportions, ValuesWithinTheToleranceAreNotWritten) {
  AppStateRef app = fieldsApp(false, fuMmPerMin);
  // A is ten times its base, so the targets are 200 for B and 0.5 for C. B is off by 1e-7 and C by
  // 5e-10, both small enough to count as already there.
  double a = 300, b = 200 + 200 * 5e-10, c = 0.5 + 5e-10;
  std::vector<ProportionItem> items{
      {"A", &a, 30, true}, {"B", &b, 20, false}, {"C", &c, 0.05, false}};
  int last = -1;
  UiDriver::get().run(UiScript(), [&](UiContext& ui, int) {
    beginArea(ui, {10, 10, 300, 150});
    linkProportions(*app, last, items, 3, true, true);
    endArea(ui);
  });
  // A is marked as changed and so becomes the driving field, although nothing has to be written.
  EXPECT_EQ(last, 0);
  // Compared exactly, as writing the plain target of 200 would otherwise go unnoticed.
  EXPECT_EQ(b, 200 + 200 * 5e-10);
  EXPECT_EQ(c, 0.5 + 5e-10);
  EXPECT_FALSE(app->redrawRequest);
}

}  // namespace
}  // namespace torlen
