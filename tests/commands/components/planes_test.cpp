#include <gtest/gtest.h>

#include <cmath>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/relief_json.h"

namespace torlen {
namespace {

struct PlaneJob {
  AppStateRef app;
  ReliefRef bottom;
};

// A job whose top side has a component standing on a plane at 12 mm; the bottom side has a
// plane at 5 mm, with a component on it when bottomStands.
PlaneJob planeJob(bool twoSided, bool bottomStands) {
  PlaneJob job;
  job.app = test::commandApp(200, 120, rsStandard, 20);
  AppState& app = *job.app;
  JobSetup setup = app.doc->job;
  setup.doubleSided = twoSided;
  setJobSetup(*app.doc, setup);
  syncRelief(app);
  test::commandLeaf(*app.relief, 4, 4, 6, 6);
  setPlaneHeight(*app.relief, 0, 12);
  job.bottom = reliefOfSide(app, 1);
  if (bottomStands) test::commandLeaf(*job.bottom, 20, 20, 4, 4);
  setPlaneHeight(*job.bottom, 0, 5);
  composeRelief(*app.relief);
  composeRelief(*job.bottom);
  app.doc->changed = false;
  return job;
}

std::string reliefJson(const Relief& relief) { return reliefToJson(relief).dump(); }

TEST(Planes, AOneSidedJobLeavesTheBottomAlone) {
  PlaneJob job = planeJob(false, true);
  AppState& app = *job.app;
  const std::string bottom = reliefJson(*job.bottom);
  setModelingPlane(app, 9, true);
  EXPECT_EQ(currentPlaneHeight(app), 9);
  EXPECT_TRUE(app.doc->changed);
  EXPECT_EQ(reliefJson(*job.bottom), bottom);
  EXPECT_TRUE(app.relief->linkedPlanes.empty());
  EXPECT_TRUE(job.bottom->linkedPlanes.empty());
}

TEST(Planes, OnlyAnExistingPlaneMovesAndOnlyToAnotherHeight) {
  PlaneJob job = planeJob(true, true);
  AppState& app = *job.app;
  const std::string top = reliefJson(*app.relief), bottom = reliefJson(*job.bottom);
  setModelingPlane(app, 12 + 1e-13, true);
  EXPECT_FALSE(app.doc->changed);
  EXPECT_EQ(reliefJson(*app.relief), top);
  EXPECT_EQ(reliefJson(*job.bottom), bottom);
  setModelingPlaneIfFinite(app, std::nan(""), true);
  EXPECT_EQ(currentPlaneHeight(app), 12);
  app.relief->planes.clear();
  setModelingPlane(app, 3, true);
  EXPECT_TRUE(std::isnan(currentPlaneHeight(app)));
  EXPECT_FALSE(app.doc->changed);
}

TEST(Planes, TwoSidedPlanesMoveTogether) {
  struct Case {
    bool bottomStands;
    // After the top plane moved to 9: a plane nothing stands on follows the mirrored one.
    double bottomPlane;
    double topMirrored;     // the bottom plane seen from the top
    double bottomMirrored;  // the top plane seen from the bottom
  };
  const Case cases[] = {
      {false, 20 - 9, std::nan(""), 20 - 9},
      {true, 20 - 9, 9, 20 - 9},
  };
  for (const Case& c : cases) {
    PlaneJob job = planeJob(true, c.bottomStands);
    AppState& app = *job.app;
    setModelingPlane(app, 9, false);
    EXPECT_FALSE(app.doc->changed);
    EXPECT_EQ(currentPlaneHeight(app), 9);
    EXPECT_NEAR(planeHeight(*job.bottom, 0), c.bottomPlane, 1e-9) << c.bottomStands;
    EXPECT_NEAR(linkedPlaneHeight(*job.bottom, 0), c.bottomMirrored, 1e-9) << c.bottomStands;
    if (std::isnan(c.topMirrored))
      EXPECT_TRUE(std::isnan(linkedPlaneHeight(*app.relief, 0)));
    else
      EXPECT_NEAR(linkedPlaneHeight(*app.relief, 0), c.topMirrored, 1e-9);
  }
}

}  // namespace
}  // namespace torlen
