// What the shell does with a chosen file and a question's answer.

#include <filesystem>
#include <string>

#include "app_fixture.h"
#include "dialogs/common/common.h"

namespace torlen {
namespace {

using test::AppTest;

TEST_F(AppTest, ChosenFilesReachTheirOperations) {
  ASSERT_FALSE(app->tools.empty());
  const std::string path = (test::AppEnvironment::home() / "all.torlentools").string();
  runChosenFile(*app, foExportTools, path);
  EXPECT_EQ(app->toolDbWindow.message,
            "Exported " + std::to_string(app->tools.size()) + " tools to all.torlentools");
  runChosenFile(*app, foImportTools, path);
  EXPECT_EQ(app->toolDbWindow.pendingImport.size(), app->tools.size());
  std::filesystem::remove(path);

  runChosenFile(*app, foSaveImage, "/tmp/preview.png");
  EXPECT_EQ(statusLineText(*app), "Save Image is not available yet");
  // A project goes to the unsaved-changes question first; without changes it opens at once.
  runChosenFile(*app, foOpenProject, "/tmp/sign.torlen");
  EXPECT_EQ(statusLineText(*app), "Opening projects is not available yet");
}

TEST_F(AppTest, TheQuitAnswerQuits) {
  runConfirmAction(*app, "quit");
  EXPECT_TRUE(app->quitRequested);
}

}  // namespace
}  // namespace torlen
