#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "commands/command_fixtures.h"
#include "commands/tools/markers/markers.h"

namespace torlen {
namespace {

// A 100 x 100 job with grid snapping every 5 mm and the direction line from (10, 10) to (50, 20).
AppStateRef fadeScene() {
  AppStateRef app = test::commandApp(100, 100);
  app->settings.snapObjects = false;
  app->settings.snapGrid = true;
  app->settings.gridSpacing = 5;
  app->fadeLine = {true, {10, 10}, {50, 20}};
  return app;
}

TEST(FadeLine, TheWholeLineKeepsItsLengthAndDirectionAndNeverSnaps) {
  AppStateRef app = fadeScene();
  beginFadeLineDrag(*app, 2, {30, 15});
  dragFadeLine(*app, {41.3, 22.7}, 4, true);
  EXPECT_NEAR(app->fadeLine.start.x, 21.3, 1e-9);
  EXPECT_NEAR(app->fadeLine.start.y, 17.7, 1e-9);
  EXPECT_NEAR(app->fadeLine.end.x - app->fadeLine.start.x, 40, 1e-9);
  EXPECT_NEAR(app->fadeLine.end.y - app->fadeLine.start.y, 10, 1e-9);
}

TEST(FadeLine, AnEndSnapsAndShiftTurnsItToFifteenDegreesAtItsSnappedDistance) {
  AppStateRef app = fadeScene();
  app->fadeLine = {true, {0, 0}, {100, 0}};
  // Grabbed 1 mm beside the end: the offset goes along.
  beginFadeLineDrag(*app, 1, {99, 0});
  dragFadeLine(*app, {44.6, 14.8}, 4, false);
  EXPECT_NEAR(app->fadeLine.end.x, 45, 1e-9);
  EXPECT_NEAR(app->fadeLine.end.y, 15, 1e-9);
  // (45, 15) lies at 18.4 degrees from the start; Shift puts it on 15 at the same distance.
  dragFadeLine(*app, {44.6, 14.8}, 4, true);
  const double distance = std::hypot(45.0, 15.0), angle = std::numbers::pi / 12;
  EXPECT_NEAR(app->fadeLine.end.x, distance * std::cos(angle), 1e-9);
  EXPECT_NEAR(app->fadeLine.end.y, distance * std::sin(angle), 1e-9);
  EXPECT_EQ(app->fadeLine.start.x, 0);
  // The start turns about the end likewise.
  app->settings.snapGrid = false;
  app->fadeLine = {true, {0, 0}, {100, 0}};
  beginFadeLineDrag(*app, 0, {0, 0});
  dragFadeLine(*app, {100 - 50 * std::cos(0.35), 50 * std::sin(0.35)}, 4, true);
  EXPECT_NEAR(app->fadeLine.start.x, 100 - 50 * std::cos(angle), 1e-9);
  EXPECT_NEAR(app->fadeLine.start.y, 50 * std::sin(angle), 1e-9);
}

TEST(FadeLine, AnEndDroppedOnTheOtherEndIsNotTurned) {
  AppStateRef app = fadeScene();
  beginFadeLineDrag(*app, 1, {50, 20});
  dragFadeLine(*app, {10, 10}, 4, true);
  EXPECT_EQ(app->fadeLine.end.x, 10);
  EXPECT_EQ(app->fadeLine.end.y, 10);
  // A pointer that is not a number moves nothing.
  dragFadeLine(*app, {std::nan(""), 3}, 4, true);
  EXPECT_EQ(app->fadeLine.end.x, 10);
}

}  // namespace
}  // namespace torlen
