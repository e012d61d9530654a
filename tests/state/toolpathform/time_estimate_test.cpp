// Oracle: the simulated controller, connected in process through the controller link, answers
// "$$" with its real motion settings.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "document/document.h"
#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "state/app_state.h"
#include "state/toolpathform/toolpathform.h"
#include "toolpaths/machining_time.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using namespace std::chrono_literals;

// A profile whose saved settings give valid limits (X and Y at the given rate), or none.
MachineProfile timedProfile(std::string name, std::string saved, double rate = 4000) {
  MachineProfile profile = newMachineProfile(name);
  profile.motionSaved = std::move(saved);
  if (rate > 0) {
    const std::string r = std::to_string(rate);
    // The numbers are Grbl's $ settings: 110 to 112 are the maximum rates of X, Y and Z, 120 to
    // 122 their accelerations, and 11 the junction deviation. The values are texts, as a
    // controller reports them.
    profile.motion = {{110, r},     {111, r},    {112, "800"}, {120, "300"},
                      {121, "300"}, {122, "50"}, {11, "0.02"}, {130, "600"}};
  } else {
    profile.motion = {{110, "4000"}, {120, "0"}};  // no acceleration: not valid
  }
  return profile;
}

// Keeps the order in which the choices are offered, so a test can check the order along with the
// content.
std::vector<std::string> choiceKeys(const AppState& app) {
  std::vector<std::string> keys;
  for (const MotionSource& choice : motionSourceChoices(app)) keys.push_back(choice.key);
  return keys;
}

// The length differs between toolpaths, which gives them different times. The arc runs from (10 +
// length, 30) to (10 + length, 50) around (10 + length, 40), a half circle of radius 10.
ToolpathPtr timedToolpath(std::int64_t id, double length) {
  ToolpathPtr tp = newToolpath("tp" + std::to_string(id), "Profile", newTool("E", tkEndMill, 6));
  tp->id = id;
  tp->moves = {{mkRapid, 10, 0, 5},
               {mkPlunge, 10, 0, -2},
               {mkFeed, 10 + length, 0, -2},
               {mkFeed, 10 + length, 30, -2, 0, 0, 600},
               {mkArcCW, 10 + length, 50, -2, 10 + length, 40},
               {mkRapid, 10 + length, 50, 5, 0, 0, 0, 0, 0.5}};
  return tp;
}

struct TimeEstimateTest : testing::Test {
  AppStateRef state = newAppState(nullptr);
  AppState& app = *state;
  TimeEstimateTest() { app.doc = newDocument(); }
};

TEST_F(TimeEstimateTest, TheSourceIsTheConnectedControllerThenAProfileThenTheFeeds) {
  EXPECT_EQ(choiceKeys(app), (std::vector<std::string>{"feeds"}));
  EXPECT_EQ(motionSourceKey(app), "feeds");
  EXPECT_EQ(motionSourceChoices(app).back().label, "Feed rates and Rapid rate (Preferences)");
  // The feeds choice carries no limits. Invalid limits are how the estimate knows to use the plain
  // feed and rapid rates.
  EXPECT_FALSE(motionLimitsValid(currentMotionLimits(app)));

  // Nothing selected: the profile saved last; of equal texts the earlier.
  app.machine.selectedMachine = -1;
  // Garage and Barn tie on the latest text, and Garage wins by standing first. Shed has a saved
  // text but no usable acceleration, so it is not offered at all.
  app.machines = {timedProfile("Shop", "2024-01-05"), timedProfile("Garage", "2024-03-01"),
                  timedProfile("Barn", "2024-03-01"), timedProfile("Shed", "2024-02-01", 0)};
  // Choices follow the order of the profiles, not their dates, and the feeds come last.
  EXPECT_EQ(choiceKeys(app),
            (std::vector<std::string>{"machine:Shop", "machine:Garage", "machine:Barn", "feeds"}));
  EXPECT_EQ(motionSourceChoices(app)[1].label, "Garage (saved 2024-03-01)");
  EXPECT_EQ(motionSourceKey(app), "machine:Garage");
  EXPECT_EQ(currentMotionLimits(app).maxRateX, 4000);

  // A selected profile gives its own limits; one without valid settings gives way.
  app.machine.selectedMachine = 0;
  EXPECT_EQ(motionSourceKey(app), "machine:Shop");
  // Position 3 is Shed, which has no valid limits, so the choice falls to the profile saved last
  // as if nothing were selected.
  app.machine.selectedMachine = 3;
  EXPECT_EQ(motionSourceKey(app), "machine:Garage");
  app.machines = {timedProfile("Shed", "2024-02-01", 0), timedProfile("Shop", "")};
  app.machine.selectedMachine = 0;
  EXPECT_EQ(motionSourceKey(app), "feeds");  // an empty saved text never wins
  app.machines[1].motionSaved = "2023-12-31";
  EXPECT_EQ(motionSourceKey(app), "machine:Shop");

  // The user's choice while it is offered; a choice that is gone is passed over and kept.
  app.machiningTimeCache.motionSource = "feeds";
  EXPECT_EQ(motionSourceKey(app), "feeds");
  app.machiningTimeCache.motionSource = "machine:Gone";
  EXPECT_EQ(motionSourceKey(app), "machine:Shop");
  EXPECT_EQ(app.machiningTimeCache.motionSource, "machine:Gone");
  // A direct request for limits does not fall back to another source as the key lookup does; an
  // unknown key yields invalid limits.
  EXPECT_FALSE(motionLimitsValid(motionLimitsFor(app, "machine:Gone")));
  EXPECT_FALSE(motionLimitsValid(motionLimitsFor(app, "feeds")));

  // A later pair of a number replaces an earlier one.
  app.machines[1].motion.push_back({110, "1234"});
  // The pair from timedProfile still stands first in the list, so this checks that the table keeps
  // the later one.
  EXPECT_EQ(savedSettingsTable(app.machines[1]).at(110), "1234");
  EXPECT_EQ(motionLimitsFor(app, "machine:Shop").maxRateX, 1234);
}

TEST_F(TimeEstimateTest, AToolpathIsTimedOnceForEachSourceAndEqualsTheModelsOwnTime) {
  for (std::int64_t id = 1; id <= 200; ++id)
    app.doc->toolpaths.push_back(timedToolpath(id, static_cast<double>(id)));
  // Runs over all toolpaths several times and returns the times of the last round. From the second
  // round on they should come from the cache.
  auto estimateAll = [&](int rounds) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
      times.clear();
      for (const ToolpathPtr& tp : app.doc->toolpaths)
        times.push_back(estimateMachiningTime(app, *tp));
    }
    return times;
  };
  // 1000 rounds over 200 toolpaths make 200000 calls, of which only the first 200 may compute.
  std::vector<double> times = estimateAll(1000);
  EXPECT_EQ(app.machiningTimeCache.computations, 200);
  // The comparison is exact on purpose: the cache has to hand back the model's own number, not a
  // rounded one.
  for (std::size_t i = 0; i < times.size(); ++i)
    EXPECT_EQ(times[i], toolpathSeconds(*app.doc->toolpaths[i], app.settings.rapidRate));

  // A profile with saved settings becomes the source: every toolpath once more.
  app.machines = {timedProfile("Shop", "2024-01-05")};
  times = estimateAll(3);
  // The counter adds up over the whole test: 200 by feed rates and 200 by the profile's limits.
  EXPECT_EQ(app.machiningTimeCache.computations, 400);
  const MotionLimits limits = motionLimitsFor(app, "machine:Shop");
  for (std::size_t i = 0; i < times.size(); ++i)
    EXPECT_EQ(times[i], plannedToolpathSeconds(*app.doc->toolpaths[i], limits));
  EXPECT_GT(times[0], toolpathSeconds(*app.doc->toolpaths[0], app.settings.rapidRate));

  // Other limits, another Rapid rate and a recalculated toolpath each miss once.
  app.machines[0].motion[0].value = "3000";
  estimateAll(2);
  EXPECT_EQ(app.machiningTimeCache.computations, 600);
  // The Rapid rate counts for the cache even while a machine profile is the source, so another 200
  // are computed.
  app.settings.rapidRate = 6000;
  estimateAll(2);
  EXPECT_EQ(app.machiningTimeCache.computations, 800);
  // One toolpath loses a move and another gets a different stored time. Each change must be
  // noticed without any call that clears the cache, and the other 198 stay valid: 800 + 2.
  app.doc->toolpaths[5]->moves.pop_back();
  app.doc->toolpaths[6]->seconds = 12;
  estimateAll(2);
  EXPECT_EQ(app.machiningTimeCache.computations, 802);
}

TEST_F(TimeEstimateTest, EntriesOfDeletedToolpathsAreDropped) {
  for (std::int64_t id = 1; id <= 3; ++id) {
    app.doc->toolpaths.push_back(timedToolpath(id, 5));
    estimateMachiningTime(app, *app.doc->toolpaths.back());
  }
  EXPECT_EQ(app.machiningTimeCache.entries.size(), 3u);
  app.doc->toolpaths.erase(app.doc->toolpaths.begin());
  // Estimating any toolpath drops the entries of those that left the document. This call is itself
  // a hit, so the count of computations stays at 3 below.
  estimateMachiningTime(app, *app.doc->toolpaths.front());
  EXPECT_EQ(app.machiningTimeCache.entries.size(), 2u);
  EXPECT_FALSE(app.machiningTimeCache.entries.contains(1));
  EXPECT_EQ(app.machiningTimeCache.computations, 3);
}

TEST_F(TimeEstimateTest, TheConnectedControllersOwnSettingsGiveTheLimits) {
  // The link is given a pointer to the log, so the log is declared first and is destroyed after
  // the link.
  ConsoleLog log{true};
  ControllerLink link{LinkOptions{{}, {}, &log}};
  ConnectionParams demo;
  demo.demo = true;
  postConnect(demo, link);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  ControllerState s = controllerSnapshot(link);
  // Being connected is not enough: the settings arrive later, and a version above 0 tells that
  // they have. The deadline keeps a silent controller from hanging the test.
  while (!(s.conn == csConnected && s.settingsVersion > 0) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    s = controllerSnapshot(link);
  }
  ASSERT_EQ(s.conn, csConnected);
  // What the machine side copies into the state in each frame.
  auto copyLink = [&] {
    app.machine.connected = controllerSnapshot(link).conn == csConnected;
    app.machine.controllerSettings = settingsSnapshot(link).values;
  };
  copyLink();
  const MotionLimits live = motionLimitsFromGrbl(app.machine.controllerSettings);
  EXPECT_TRUE(motionLimitsValid(live));
  // These values differ from those in timedProfile (4000, 50 and 0.02), so the later checks can
  // tell the two sources apart.
  EXPECT_EQ(live.maxRateX, 5000);
  EXPECT_EQ(live.accelZ, 200);
  EXPECT_EQ(live.junctionDeviation, 0.01);

  // Position 0 is selected while there are no profiles yet, so the label uses a general word
  // instead of a profile's name.
  app.machine.selectedMachine = 0;
  EXPECT_EQ(motionSourceChoices(app).front().label, "controller (connected)");
  app.machines = {timedProfile("Router", "2024-05-01")};
  const std::vector<MotionSource> choices = motionSourceChoices(app);
  // The live controller, the saved profile and the feeds, in this order.
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_EQ(choices[0].key, "live");
  EXPECT_EQ(choices[0].label, "Router (connected)");
  EXPECT_EQ(defaultMotionSource(app, choices), "live");
  EXPECT_EQ(currentMotionLimits(app).maxRateX, 5000);

  app.machiningTimeCache.motionSource = "live";
  for (std::int64_t id = 1; id <= 3; ++id) app.doc->toolpaths.push_back(timedToolpath(id, 50));
  // The second round must be served from the cache, which leaves 3 computations for 6 calls.
  for (int round = 0; round < 2; ++round)
    for (const ToolpathPtr& tp : app.doc->toolpaths)
      EXPECT_EQ(estimateMachiningTime(app, *tp), plannedToolpathSeconds(*tp, live));
  EXPECT_EQ(app.machiningTimeCache.computations, 3);

  // The controller goes away: the saved settings take over, each toolpath is timed once more.
  postDisconnect(link);
  stopLink(link);
  // The app holds only a copy of the link's state, so it would still count as connected without
  // this call.
  copyLink();
  EXPECT_FALSE(app.machine.connected);
  // The stored choice is still "live", which is no longer offered, so the selected profile takes
  // over.
  EXPECT_EQ(motionSourceKey(app), "machine:Router");
  const MotionLimits saved = motionLimitsFor(app, "machine:Router");
  for (int round = 0; round < 2; ++round)
    for (const ToolpathPtr& tp : app.doc->toolpaths)
      EXPECT_EQ(estimateMachiningTime(app, *tp), plannedToolpathSeconds(*tp, saved));
  EXPECT_EQ(app.machiningTimeCache.computations, 6);
  EXPECT_EQ(app.machiningTimeCache.motionSource, "live");
}

}  // namespace
}  // namespace torlen
