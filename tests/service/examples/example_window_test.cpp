// The example download window and the project notice in real frames (the UI driver on a private
// X server with Mesa's software OpenGL); the downloads come from the local HTTPS service
// (tests/support/service_server.py) with a test CA made by openssl, checked by sha512sum.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "document/document.h"
#include "service/examples/examples.h"
#include "service/examples/examples_steps.h"
#include "state/app_state.h"
#include "support/local_service.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "toolpaths/toolpath.h"
#include "ui/core/context.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// Draws the download window and the project notice in real frames, clicks their buttons and checks
// what the app state and the examples folder hold afterwards. A test scripts the local service
// with serve, starts a download and lets finish draw frames until it has ended; click finds a
// button by its label and presses its centre. The X server and the driver are shared by the suite,
// while the service, the folder and the app state are new for each test.
struct ExampleWindows : testing::Test {
  static inline test::XServerEnvironment* server = nullptr;
  static void SetUpTestSuite() {
    server = new test::XServerEnvironment;
    server->SetUp();
  }
  static void TearDownTestSuite() {
    // The driver's window lives on this server, so it is closed before the server goes down.
    test::UiDriver::get().close();
    server->TearDown();
    delete server;
  }
  void SetUp() override {
    app = newAppState(nullptr);
    nlohmann::ordered_json kept = nlohmann::ordered_json::object();
    kept["serviceBaseUrl"] = "https://localhost";
    // Sends the downloads of this app state to the local service.
    app->settings.otherKeys.set(kept);
    driver.setUp(800, 600);
    driver.ctx().collectLabels = true;
    app->ui = driver.contextRef();
  }
  // The driver outlives the test, so the app state lets go of its context here.
  void TearDown() override { app->ui = nullptr; }

  // Draws at least as many frames as the script has, so a short n never cuts off its input.
  void frames(int n = 3, const test::UiScript& script = {}) {
    driver.run(
        script,
        [&](UiContext&, int) {
          // Polling comes before drawing, so the windows show the state the download has reached
          // in this same frame.
          pollExampleDownload(*app);
          drawExampleDownloadWindow(*app);
          drawProjectNotice(*app);
        },
        std::max(n, script.frames()));
  }
  // Clears the labels and draws one frame, so a label left from earlier cannot be found. A text
  // that is not on screen gives an empty rectangle, which the tests read as width 0.
  UiRect labelRect(const std::string& text) {
    driver.ctx().labelTexts.clear();
    frames(1);
    const auto found = driver.ctx().labelTexts.find(text);
    return found == driver.ctx().labelTexts.end() ? UiRect{} : found->second;
  }
  void click(const std::string& text) {
    const UiRect r = labelRect(text);
    // This leaves click only, not the test that called it; the test goes on with the failure
    // recorded.
    ASSERT_GT(r.w, 0) << text;
    test::UiScript script;
    script.click(r.x + r.w / 2, r.y + r.h / 2).next();
    frames(script.frames() + 1, script);
  }
  // The list always gives the size and checksum of project, whatever body is served, so any other
  // body plays a damaged file.
  void serve(const std::string& body) {
    test::writeFile(service.dir / "served", Bytes(body.begin(), body.end()));
    const std::string list =
        "{\"items\":[{\"file\":\"house_sign.torlen\",\"size\":" + std::to_string(project.size()) +
        ",\"sha512\":\"" +
        test::runOrFail("sha512sum " + test::shellQuote(good.string())).substr(0, 128) + "\"}]}";
    service.script({{"/api/examples", {{{"body", list}}}},
                    {"/api/examples/house_sign.torlen",
                     {{{"body_file", (service.dir / "served").string()}}}}});
  }
  // Frames as the program draws them until the download has left its state.
  void finish() {
    EXPECT_TRUE(test::waitUntil(
        [&] {
          frames(1);
          return !exampleDownloading(*app);
        },
        std::chrono::seconds(30)));
  }

  test::UiDriver& driver = test::UiDriver::get();
  test::LocalService service;
  test::TempDir folder;
  // Members are set up in the order they are declared: folder must come before this one, and
  // folder and project before good.
  test::ScopedEnv examples{"TORLEN_EXAMPLES_DIR", folder.path().string()};
  AppStateRef app;
  std::string project = "TORLEN1 project 9 4\n" + std::string(3000, 'p');
  fs::path good = [&] {
    const fs::path path = folder / "good";
    test::writeFile(path, Bytes(project.begin(), project.end()));
    return path;
  }();
};

TEST_F(ExampleWindows, TryAgainFetchesTheExampleOnceMore) {
  // Changing only the last byte keeps the length at 3020, so it is the checksum that refuses the
  // file.
  serve(project.substr(0, project.size() - 1) + "q");
  startExampleDownload(*app, "house_sign.torlen");
  finish();
  ASSERT_EQ(app->exampleDownload.state, exFailed);
  EXPECT_GT(labelRect("Family house sign was not downloaded").w, 0);
  EXPECT_EQ(labelRect("Cancel").w, 0);

  serve(project);
  click("Try Again");
  // Both are right: the frames drawn by click also poll, and a file this small may already have
  // arrived.
  EXPECT_TRUE(exampleDownloading(*app) || app->exampleDownload.state == exIdle);
  finish();
  EXPECT_EQ(app->exampleDownload.state, exIdle);
  EXPECT_FALSE(app->exampleDownload.window->open);
  EXPECT_EQ(test::readFile(folder / "house_sign.torlen"), Bytes(project.begin(), project.end()));
  EXPECT_EQ(app->unsavedPrompt.openPath, (folder / "house_sign.torlen").string());
}

TEST_F(ExampleWindows, RecalculateAllOnlyForAnotherVersionsToolpaths) {
  app->doc = newDocument();
  ProjectNoticeState& notice = app->files.projectNotice;
  // Opens the notice afresh with the given title; which buttons appear then depends on that title
  // and on the document's toolpaths.
  auto show = [&](const std::string& title) {
    notice.title = title;
    notice.lines = {"One line of the notice."};
    notice.window->open = true;
    notice.window->sized = false;
    frames();
  };
  // Without toolpaths, and for an example whatever it holds, only OK.
  show("Made with another version of Torlen");
  EXPECT_EQ(labelRect("Recalculate all").w, 0);
  app->doc->toolpaths.push_back(newToolpath("Profile 1", "Profile", nullptr));
  // The document now has a toolpath, so it is the title alone that keeps the button away.
  show("Example project");
  EXPECT_EQ(labelRect("Recalculate all").w, 0);
  click("OK");
  EXPECT_FALSE(notice.window->open);

  show("Made with another version of Torlen");
  EXPECT_GT(labelRect("OK").w, 0);
  click("Recalculate all");
  EXPECT_FALSE(notice.window->open);
  EXPECT_EQ(labelRect("Recalculate all").w, 0);
}

}  // namespace
}  // namespace torlen
