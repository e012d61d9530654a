/*
 * Checks what a started app holds before a test changes it, when the project is kept for recovery,
 * and the version as a constant and as the built program prints it. The recovery cases read one
 * flag in the frame values, projectKept.
 */
#include <cstdio>

#include "app_fixture.h"
#include "base/version.h"
#include "document/document.h"
#include "gpu/gpu_errors.h"

namespace torlen {
namespace {

using test::AppTest;

TEST_F(AppTest, StartAppBuildsTheStateBehindTheSplash) {
  ASSERT_TRUE(app->ui);
  ASSERT_TRUE(app->renderer);
  ASSERT_TRUE(app->doc);
  EXPECT_FALSE(app->doc->changed);
  EXPECT_EQ(app->doc->job.width, defaultJobSetup(app->settings).width);
  EXPECT_TRUE(app->showWelcome);
  EXPECT_FALSE(app->graphicsInfo[1].empty());  // the renderer's name, for the notices
  EXPECT_FALSE(app->settingsDir.empty());
  EXPECT_TRUE(app->postEditor && app->postEditor->window);
  EXPECT_TRUE(static_cast<bool>(gpuLostHook));
}

TEST_F(AppTest, TheProjectIsKeptForRecoveryOnceAndFromAnErrorExitOnlyWhenChanged) {
  app->doc->changed = false;
  // Nothing has changed, so this call must leave the flag clear; otherwise the later calls would
  // prove nothing.
  keepProjectForRecovery(*app, true);
  EXPECT_FALSE(app->frameValues.projectKept);
  app->doc->changed = true;
  keepProjectForRecovery(*app, true);
  EXPECT_TRUE(app->frameValues.projectKept);
  EXPECT_EQ(keepProjectForRecovery(*app, false), "");  // once a run
}

TEST_F(AppTest, ALostDeviceKeepsTheProjectThroughTheHook) {
  // Even an unchanged project is kept on this path, unlike the error exit above.
  app->doc->changed = false;
  ASSERT_TRUE(static_cast<bool>(gpuLostHook));
  gpuLostHook();
  EXPECT_TRUE(app->frameValues.projectKept);
}

TEST(Program, TellsItsVersion) {
  EXPECT_STREQ(kTorlenVersion, "1.1.2");
  FILE* output = ::popen(TORLEN_PROGRAM " --version", "r");
  ASSERT_NE(output, nullptr);
  char line[64] = {};
  ASSERT_NE(std::fgets(line, sizeof line, output), nullptr);
  // Zero means the program itself exited normally with code 0.
  EXPECT_EQ(::pclose(output), 0);
  EXPECT_STREQ(line, "Torlen 1.1.2\n");
}

}  // namespace
}  // namespace torlen
