// "Machining time by toolpath" on real frames. Oracles: the engine's own estimates
// (toolpathSeconds, plannedToolpathSeconds) and the simulated controller, connected through the
// controller link, whose "$$" gives the live limits.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "panels/panels_fixture.h"
#include "panels/toolpaths/toolpaths.h"
#include "panels/toolpaths/toolpaths_steps.h"
#include "state/toolpathform/toolpathform.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/motion/motion.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using namespace std::chrono_literals;
using test::UiScript;

// The path runs from X 10 along X for the given length, then 30 mm in Y at 2 mm deep, so only the
// length makes one toolpath's time differ from another's. The tests look rows up by their duration
// text, so toolpaths in one window need lengths far enough apart to format differently.
ToolpathPtr timedPath(std::int64_t id, std::string name, double length, std::int64_t side = 0) {
  ToolpathPtr tp = newToolpath(std::move(name), "Profile", newTool("End Mill 6mm", tkEndMill, 6));
  tp->id = id;
  tp->side = side;
  tp->color = {0.9f, 0.1f, 0.1f};
  tp->moves = {{mkRapid, 10, 0, 5},
               {mkPlunge, 10, 0, -2},
               {mkFeed, 10 + length, 0, -2},
               {mkFeed, 10 + length, 30, -2, 0, 0, 600},
               {mkRapid, 10 + length, 30, 5}};
  return tp;
}

// The motion map holds the controller's settings as text under their numbers: rates 110 to 112,
// accelerations 120 to 122 and corner setting 11. The motionSaved text reappears in the source's
// label, so changing it here breaks the expected "Router (saved ...)" string.
MachineProfile savedProfile(std::string name) {
  MachineProfile profile = newMachineProfile(name);
  profile.motionSaved = "2024-05-01";
  profile.motion = {{110, "4000"}, {111, "4000"}, {112, "800"}, {120, "300"},
                    {121, "300"},  {122, "50"},   {11, "0.02"}};
  return profile;
}

class MachiningTime : public test::PanelTest {
 protected:
  // Opens the window, then draws it with the pointer parked in the corner, away from the rows.
  const test::UiPicture& show(int count = 3) {
    openMachiningTimeWindow(*app);
    return frames(UiScript().moveTo(2, 2).next(count - 1), [&] { machiningTimeWindow(*app); });
  }
  // Valid only once show() has opened the window, since it dereferences state that one test
  // resets.
  const UiWindow& win() { return *app->panelWindows.machiningTimeWindow; }
};

TEST_F(MachiningTime, FeedRateTimesAndTheTotalOfTheTickedToolpaths) {
  UiContext& ctx = useWindow();
  app->doc->toolpaths = {timedPath(1, "Outline", 400), timedPath(2, "Holes", 90),
                         timedPath(3, "Unticked", 2000)};
  app->doc->toolpaths[2]->enabled = false;
  const test::UiPicture& pic = show();
  ASSERT_TRUE(win().open);
  std::vector<double> seconds;
  for (const ToolpathPtr& tp : app->doc->toolpaths) {
    // 3000 is the rapid rate the source text below also states; both must follow the same
    // preference.
    seconds.push_back(toolpathSeconds(*tp, 3000));
    EXPECT_TRUE(shown(formatDuration(seconds.back()))) << formatDuration(seconds.back());
  }
  // The unticked toolpath still has its own row with a time, but its seconds must stay out of the
  // total.
  EXPECT_TRUE(shown(formatDuration(seconds[0] + seconds[1])));
  EXPECT_FALSE(shown(formatDuration(seconds[0] + seconds[1] + seconds[2])));
  EXPECT_TRUE(shown("Total (ticked toolpaths)"));
  EXPECT_TRUE(shown("End Mill 6mm"));
  EXPECT_EQ(scopeOf("Total (ticked toolpaths)"), "preview");
  EXPECT_EQ(motionSourceChoices(*app).back().label, "Feed rates and Rapid rate (Preferences)");
  EXPECT_EQ(machiningTimeSourceText(*app, motionSourceKey(*app)),
            "From the feed rates: rapids at 3000 mm/min (Preferences). Connect a machine to use "
            "its own rates and accelerations.");

  // The ticked row's icon is in its colour, the unticked one's in the light grey.
  const UiRect ticked = rectOf(formatDuration(seconds[0]));
  const UiRect unticked = rectOf(formatDuration(seconds[2]));
  // An empty rectangle holds no pixels, so without these checks the zero count of red below would
  // pass without testing anything.
  ASSERT_GT(ticked.h, 0);
  ASSERT_GT(unticked.h, 0);
  const double iconX = win().x + 8 + 2;
  const UiRect tickedIcon{iconX, ticked.y, 16, ticked.h};
  const UiRect untickedIcon{iconX, unticked.y, 16, unticked.h};
  const Color red = rgba(0.9, 0.1, 0.1, 1);
  EXPECT_GT(pic.count(red, tickedIcon, 40), 3);
  EXPECT_EQ(pic.count(red, untickedIcon, 40), 0);
  EXPECT_GT(pic.count(ctx.theme.disabledTextColor, untickedIcon, 40), 3);

  // "Close" shuts it.
  const UiRect close = rectOf("Close");
  ASSERT_GT(close.w, 0);
  frames(UiScript().click(close.x + close.w / 2, close.y + close.h / 2).next(),
         [&] { machiningTimeWindow(*app); });
  EXPECT_FALSE(win().open);
}

TEST_F(MachiningTime, NoToolpathsYet) {
  useWindow();
  show();
  EXPECT_TRUE(shown("No toolpaths yet."));
  EXPECT_TRUE(shown("0s"));
  // An empty list still takes the height of one row: 28 + 230 = 258.
  EXPECT_EQ(win().height, 1 * (22 + 6) + 230);
}

TEST_F(MachiningTime, TheOtherSideComesFirstAndFiftyToolpathsCapTheHeight) {
  useWindow();
  app->doc->job.doubleSided = true;
  app->doc->activeSide = 0;
  // Stored top side first, so the bottom heading can only come first if the window reorders the
  // sides.
  app->doc->toolpaths = {timedPath(1, "Top cut", 100, 0), timedPath(2, "Under cut", 100, 1)};
  show();
  // Both headings must be found first: a negative order for a missing bottom heading would satisfy
  // the comparison.
  ASSERT_GE(order("Top side"), 0);
  ASSERT_GE(order("Bottom side"), 0);
  EXPECT_LT(order("Bottom side"), order("Top side"));
  // Two toolpaths and two side headings make four rows: 4 * 28 + 230 = 342.
  EXPECT_EQ(win().height, 4 * (22 + 6) + 230);

  app->doc->job.doubleSided = false;
  app->doc->toolpaths.clear();
  for (std::int64_t id = 1; id <= 50; ++id)
    app->doc->toolpaths.push_back(timedPath(id, "Path " + std::to_string(id), 10));
  // Dropping the window's state makes the next show() size it afresh for fifty rows at the new
  // scale.
  app->panelWindows.machiningTimeWindow.reset();
  useWindow(1000, 1000, 1.5);
  show(2);
  // Fifty rows would need 50 * 28 + 230 = 1630 before scaling, so the cap of 600 applies, which is
  // 900 pixels at scale 1.5.
  EXPECT_EQ(win().height, 600 * 1.5);
  EXPECT_FALSE(shown("Top side"));
}

TEST_F(MachiningTime, AMachinesSavedSettingsAndChoosingTheFeeds) {
  useWindow();
  app->machines = {savedProfile("Router")};
  app->machine.selectedMachine = 0;
  app->doc->toolpaths = {timedPath(1, "Outline", 400)};
  const ToolpathPtr tp = app->doc->toolpaths[0];
  show();
  // The key is "machine:" followed by the profile's name, so it must match the name given to
  // savedProfile.
  const MotionLimits limits = motionLimitsFor(*app, "machine:Router");
  ASSERT_TRUE(motionLimitsValid(limits));
  EXPECT_TRUE(shown(formatDuration(plannedToolpathSeconds(*tp, limits))));
  EXPECT_EQ(motionSourceChoices(*app).front().label, "Router (saved 2024-05-01)");
  EXPECT_EQ(machiningTimeSourceText(*app, "machine:Router"),
            "From the controller's settings saved at that machine's last connection: its rates "
            "and accelerations ($110-$122) and corner speed ($11).");

  // Choosing "Feed rates ..." in the combo: one more estimate for the toolpath.
  const std::int64_t before = app->machiningTimeCache.computations;
  const UiRect field = app->ui->fieldRects.at("Estimate from");
  const double rowH = 22;
  // The centre of the list's second row, 2 + 4 + 33 = 39 pixels below the field. The saved machine
  // is the first choice and the feed rates are the last.
  const double item = field.y + field.h + 2 + 4 + 1.5 * rowH;
  // The frames between the clicks let the list open before the second click lands on it.
  frames(UiScript()
             .click(field.x + 20, field.y + field.h / 2)
             .next(2)
             .click(field.x + 20, item)
             .next(2),
         [&] { machiningTimeWindow(*app); });
  EXPECT_EQ(app->machiningTimeCache.motionSource, "feeds");
  // Exactly one more, although several frames are drawn: the estimate is kept between frames and
  // worked out again only when the source changes.
  EXPECT_EQ(app->machiningTimeCache.computations, before + 1);
  EXPECT_TRUE(shown(formatDuration(toolpathSeconds(*tp, 3000))));

  // A stored "live" with no controller connected falls back to the default.
  app->machiningTimeCache.motionSource = "live";
  // The stored choice is checked against the connection each time the key is asked for.
  EXPECT_EQ(motionSourceKey(*app), "machine:Router");
}

TEST_F(MachiningTime, TheConnectedControllersLimitsAreLive) {
  useWindow();
  ConsoleLog log{true};
  // The link holds a pointer to the log, so the log is declared first and outlives it.
  ControllerLink link{LinkOptions{{}, {}, &log}};
  ConnectionParams demo;
  demo.demo = true;
  postConnect(demo, link);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  ControllerState s = controllerSnapshot(link);
  // Being connected is not enough: the settings arrive separately, and copying them before their
  // version rises above 0 could give an empty set. The deadline keeps a silent controller from
  // hanging the test.
  while (!(s.conn == csConnected && s.settingsVersion > 0) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    s = controllerSnapshot(link);
  }
  ASSERT_EQ(s.conn, csConnected);
  // The window reads the app's machine state, not the link, so the test fills that in by hand. The
  // settings are copied before the disconnect, and the link can then be stopped before anything is
  // drawn.
  app->machine.connected = true;
  app->machine.controllerSettings = settingsSnapshot(link).values;
  postDisconnect(link);
  stopLink(link);

  app->doc->toolpaths = {timedPath(1, "Outline", 400)};
  show();
  // No source was chosen in this test, so "live" is what the window picks by itself while a
  // controller is connected.
  EXPECT_EQ(motionSourceKey(*app), "live");
  EXPECT_EQ(motionSourceChoices(*app).front().label, "controller (connected)");
  // The expected time comes from the same settings the app was given, so it holds whatever values
  // the simulated controller reports.
  const MotionLimits live = motionLimitsFromGrbl(app->machine.controllerSettings);
  EXPECT_TRUE(shown(formatDuration(plannedToolpathSeconds(*app->doc->toolpaths[0], live))));
  EXPECT_EQ(machiningTimeSourceText(*app, "live"),
            "From the connected controller's settings: its rates and accelerations ($110-$122) "
            "and corner speed ($11).");
}

}  // namespace
}  // namespace torlen
