/*
 * Checks that laser fill and picture calculations both throw OpStopped when a stop request is
 * already set, and that the picture one completes once it is withdrawn.
 */
#include <gtest/gtest.h>

#include <thread>

#include "toolpaths/laser/laser.h"
#include "toolpaths/photovcarve/photo_fixtures.h"
#include "toolpaths/progress.h"
#include "tools/tool.h"

namespace torlen {
namespace {

TEST(LaserStop, FillAndPictureEndOnAStopRequest) {
  // Joined at once, so the expectations have run before the test returns.
  std::thread([] {
    markOpWorker();
    ToolPtr laser = newTool("Laser", tkLaser, 0.1);
    laser->stepover = 0.1;
    laser->power = 50;
    std::vector<Path> square = {
        pathFromPoints(std::vector<Vec2>{{0, 0}, {50, 0}, {50, 50}, {0, 50}}, true)};
    PictureSource white = test::pictureOfBytes(1, 1, {255, 255, 255, 255}, {0, 0}, {100, 100});
    // Set once for both calls: the second expectation needs the request to outlast the first
    // throw.
    setOpStop(true);
    EXPECT_THROW(laserFillToolpath(square, laser, {}, {}, ""), OpStopped);
    EXPECT_THROW(laserPictureToolpath(white, laser, {}, {}, ""), OpStopped);
    setOpStop(false);
    // Without the request the same jobs finish: the white picture burns nothing.
    EXPECT_TRUE(laserPictureToolpath(white, laser, {}, {}, "")->moves.empty());
  }).join();
}

}  // namespace
}  // namespace torlen
