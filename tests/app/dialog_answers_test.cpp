#include <chrono>
#include <thread>
// What the shell does with a chosen file and a question's answer.

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "app/loop/dialog_answers.h"
#include "app/loop/loop_steps.h"
#include "app_fixture.h"
#include "clipart/clipart.h"
#include "clipart/library/library.h"
#include "commands/components/components.h"
#include "commands/files/files.h"
#include "dialogs/common/common.h"
#include "dialogs/tooldb/tooldb.h"
#include "document/torlenfile.h"
#include "document/undo.h"
#include "relief/new_component.h"
#include "support/test_support.h"
#include "tools/tool.h"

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

  // A logo is stored and the settings saved at once.
  runChosenFile(*app, foChooseLogo, "/tmp/shop logo.png");
  EXPECT_EQ(app->settings.companyLogo, "/tmp/shop logo.png");
  const std::filesystem::path settings = std::filesystem::path(app->settingsDir) / "settings.json";
  EXPECT_EQ(test::runCommand("jq -r .companyLogo '" + settings.string() + "'").output,
            "/tmp/shop logo.png\n");

  // Without a captured picture there is nothing to write.
  const std::filesystem::path picture = test::AppEnvironment::home() / "preview.png";
  runChosenFile(*app, foSaveImage, picture.string());
  EXPECT_EQ(statusLineText(*app), "Nothing to save yet");
  EXPECT_FALSE(std::filesystem::exists(picture));
  // A project goes to the unsaved-changes question first; without changes it opens at once.
  runChosenFile(*app, foOpenProject, "/tmp/sign.torlen");
  test::expectOpenFailed(*app, "sign.torlen");
}

TEST_F(AppTest, ClipLibraryChoicesAndFolderDeletesReachTheLibrary) {
  namespace fs = std::filesystem;
  const fs::path home = test::AppEnvironment::home();
  const std::string library = userClipartDir(*app);
  const std::string drawing = (home / "Sign.svg").string();
  test::writeFile(drawing, Bytes{'<', 's', 'v', 'g', '/', '>'});
  runChosenFile(*app, foAddToClipart, drawing);
  EXPECT_EQ(statusLineText(*app), "Added Sign.svg to the clipart library");
  EXPECT_TRUE(fs::is_regular_file(library + "/Sign.svg"));

  const Bytes clip = packTorlenJson(
      "clip", nlohmann::ordered_json{{"format", "torlenclip"}, {"name", "Arrow"}}, {}, {}, {});
  fs::create_directories(library + "/Signs");
  test::writeFile(library + "/Signs/Arrow.torlenclip", clip);
  rescanLibraryNow(*app);
  runConfirmAction(*app, "clipart-delete-folder:" + library + "/Signs");
  EXPECT_EQ(statusLineText(*app), "Deleted the folder Signs and the 1 clip in it");
  EXPECT_FALSE(fs::exists(library + "/Signs"));

  ClipExportState& exportState = clipartOf(*app).exportState;
  exportState.packClips = {clip};
  runChosenFile(*app, foExportClipPack, (home / "Signs").string());
  EXPECT_EQ(statusLineText(*app), "Saved 1 clip in Signs.torlenclips");
  EXPECT_TRUE(fs::is_regular_file(home / "Signs.torlenclips"));

  exportState = ClipExportState{};
  fs::remove(library + "/Sign.svg");
  fs::remove(home / "Signs.torlenclips");
  fs::remove(drawing);
  rescanLibraryNow(*app);
}

TEST_F(AppTest, ChosenProjectAndImportFilesAreSavedAndImported) {
  const std::filesystem::path home = test::AppEnvironment::home();
  const std::string project = (home / "kept.torlen").string();
  runChosenFile(*app, foSaveProjectAs, project);
  EXPECT_EQ(statusLineText(*app), "Saved kept.torlen");
  EXPECT_EQ(app->doc->filePath, project);
  std::filesystem::remove(project);

  const std::string drawing = (home / "mark.svg").string();
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20mm\" height=\"20mm\" "
      "viewBox=\"0 0 20 20\"><rect x=\"2\" y=\"2\" width=\"10\" height=\"5\"/></svg>";
  test::writeFile(drawing, Bytes(svg.begin(), svg.end()));
  const std::size_t before = app->doc->objects.size();
  runChosenFile(*app, foImport, drawing);
  EXPECT_EQ(statusLineText(*app), "Imported 1 vectors from mark.svg");
  EXPECT_EQ(app->doc->objects.size(), before + 1);
  undo(*app->doc);
  std::filesystem::remove(drawing);
  runChosenFile(*app, foImport, (home / "missing.png").string());
  EXPECT_EQ(statusLineText(*app), "Import failed: missing.png not found");
}

TEST_F(AppTest, TheRecoveryAnswersKeepOrDiscardTheAutosave) {
  ASSERT_TRUE(autosaveProject(*app));
  runConfirmAction(*app, "recover");  // the open cannot start yet: the work stays
  EXPECT_TRUE(autosaveExists(*app));
  runConfirmAction(*app, "discard-recovery");
  EXPECT_FALSE(autosaveExists(*app));
}

// The work a dead copy left is offered at start: until the answer has been carried out no
// autosave writes over it, nothing deletes it, and files given on the command line wait.
TEST_F(AppTest, AnOfferedRecoveryComesBeforeTheFilesGivenAtStart) {
  namespace fs = std::filesystem;
  app->doc->changed = true;
  ASSERT_TRUE(autosaveProject(*app));
  const Bytes offered = test::readFile(autosavePath(*app));
  app->doc->changed = false;
  offerRecovery(*app);
  ASSERT_TRUE(app->files.recoveryUnanswered);
  EXPECT_EQ(app->confirmPrompt.title, "Recover unsaved work");

  const std::string project = (test::AppEnvironment::home() / "job.torlen").string();
  test::writeFile(project, Bytes{'x'});
  openGivenFiles(*app, {project}, true);
  app->doc->changed = true;  // work the user began meanwhile
  EXPECT_FALSE(autosaveProject(*app));
  EXPECT_FALSE(postAutosave(*app));
  deleteAutosave(*app);
  app->doc->changed = false;
  openWaitingFiles(*app);
  EXPECT_FALSE(app->calcQueue.openPending);
  EXPECT_EQ(app->files.waitingForRecovery.size(), 1u);
  EXPECT_EQ(test::readFile(autosavePath(*app)), offered);

  // "No" keeps the old rule: the work goes, then the file opens.
  runConfirmAction(*app, answerConfirm(*app, false));
  EXPECT_FALSE(autosaveExists(*app));
  openWaitingFiles(*app);
  EXPECT_TRUE(app->files.waitingForRecovery.empty());
  test::expectOpenFailed(*app, "job.torlen");

  // A question closed unanswered puts the work back under the dead copy's name, for the next
  // start, and the files go on beside it.
  test::writeFile(autosavePath(*app), offered);
  const std::string dead = (fs::path(app->settingsDir) / "autosave-999999.torlen").string();
  app->files.adoptedAutosaveFrom = dead;
  offerRecovery(*app);
  openGivenFiles(*app, {project}, true);
  app->confirmPrompt.window->open = false;  // Escape
  openWaitingFiles(*app);
  EXPECT_FALSE(app->files.recoveryUnanswered);
  EXPECT_FALSE(autosaveExists(*app));
  EXPECT_EQ(test::readFile(dead), offered);
  test::expectOpenFailed(*app, "job.torlen");
  fs::remove(dead);
  fs::remove(project);
}

// A quit with library changes that could not be written tries once more, then asks first.
TEST_F(AppTest, QuittingAsksBeforeLibraryChangesThatCouldNotBeSavedAreLost) {
  namespace fs = std::filesystem;
  EXPECT_FALSE(keptChangesHoldQuit(*app));
  // A folder in the file's place: no write can replace it.
  const fs::path tools = fs::path(app->settingsDir) / "tools.json";
  fs::remove(tools);
  fs::create_directories(tools / "held");
  app->tools[0]->notes = "changed";
  saveTools(*app);
  EXPECT_TRUE(statusLineText(*app).starts_with("Can't save the tool library: "))
      << statusLineText(*app);
  EXPECT_TRUE(keptChangesHoldQuit(*app));
  EXPECT_EQ(app->confirmPrompt.title, "Changes not saved");
  EXPECT_TRUE(app->confirmPrompt.message.starts_with("Torlen can't save the tool library (" +
                                                     tools.string() + ": "))
      << app->confirmPrompt.message;
  EXPECT_EQ(confirmButtonLabel(*app), "Quit anyway");
  runConfirmAction(*app, answerConfirm(*app, false));  // Cancel
  EXPECT_FALSE(app->quitRequested);
  runConfirmAction(*app, "quit-losing-changes");
  EXPECT_TRUE(app->quitRequested);
  EXPECT_FALSE(keptChangesHoldQuit(*app));
  app->quitRequested = false;
  app->keptFileWrites.quitConfirmed = false;

  // Once the file can be written again, the retry at quit saves it and nothing is asked.
  fs::remove_all(tools);
  EXPECT_FALSE(keptChangesHoldQuit(*app));
  EXPECT_TRUE(app->keptFileWrites.failing.empty());
  EXPECT_NE(test::readFile(tools).size(), 0u);
}

TEST_F(AppTest, AChosenExportPathWritesTheSelectedComponent) {
  const std::filesystem::path path = test::AppEnvironment::home() / "part.stl";
  runChosenFile(*app, foExportComponent, path.string());
  EXPECT_EQ(statusLineText(*app), "Select a component to export");
  syncRelief(*app);
  ComponentRef c = newComponent(*app->relief, "Part", "shape");
  c->field = newHeightGrid(1, 1, {app->relief->ox, app->relief->oy}, 1, 2);
  addComponent(*app->relief, c, true);
  app->componentSelection.ids = {c->id};
  runChosenFile(*app, foExportComponent, path.string());
  EXPECT_EQ(statusLineText(*app), "Exported Part as part.stl (12 triangles, 1.0 x 1.0 x 2.00 mm)");
  EXPECT_EQ(std::filesystem::file_size(path), 84u + 50u * 12u);
  std::filesystem::remove(path);
}

TEST_F(AppTest, TheQuitAnswerQuits) {
  runConfirmAction(*app, "quit");
  EXPECT_TRUE(app->quitRequested);
}

TEST_F(AppTest, TheDeleteFolderAnswerTakesTheFolderAndItsTools) {
  const std::vector<ToolPtr> kept = app->tools;
  ASSERT_FALSE(kept.empty());
  for (const char* folder : {"Old", "Old/Inner"}) {
    ToolPtr tool = newTool("Going", tkEndMill, 3);
    tool->folder = folder;
    app->tools.push_back(tool);
  }
  app->settings.toolFolders.push_back("Old/Empty");
  runConfirmAction(*app, "tooldb-delete-folder:Old");
  EXPECT_EQ(app->tools, kept);
  EXPECT_TRUE(std::find(app->settings.toolFolders.begin(), app->settings.toolFolders.end(),
                        "Old/Empty") == app->settings.toolFolders.end());
}

// The Tool Database's Delete asks first; only the answer takes the tool, and never the last one.
TEST_F(AppTest, TheDeleteToolAnswerTakesTheToolAskedFor) {
  app->tools.clear();
  for (const char* name : {"Flat", "Ball", "Vee"}) {
    app->tools.push_back(newTool(name, tkEndMill, 3));
    app->tools.back()->id = static_cast<std::int64_t>(app->tools.size());
  }
  askDeleteLibraryTool(*app, 1);
  EXPECT_EQ(app->tools.size(), 3u);
  ASSERT_TRUE(app->confirmPrompt.window && app->confirmPrompt.window->open);
  EXPECT_EQ(app->confirmPrompt.confirmAction, "tooldb-delete-tool:2:Ball");
  runConfirmAction(*app, app->confirmPrompt.confirmAction);
  ASSERT_EQ(app->tools.size(), 2u);
  EXPECT_EQ(app->tools[0]->name, "Flat");
  EXPECT_EQ(app->tools[1]->name, "Vee");
  // Gone by the time of the answer, or the library's last tool: nothing is deleted.
  runConfirmAction(*app, "tooldb-delete-tool:2:Ball");
  EXPECT_EQ(app->tools.size(), 2u);
  app->tools.resize(1);
  runConfirmAction(*app, "tooldb-delete-tool:1:Flat");
  EXPECT_EQ(app->tools.size(), 1u);
}

// The Toolpaths page's Delete asks first; the answer deletes, and a toolpath gone by then is
// ignored.
TEST_F(AppTest, TheDeleteToolpathAnswerDeletesItOnce) {
  Document& doc = *app->doc;
  for (const char* name : {"Profile 1", "Profile 2"}) {
    ToolpathPtr tp = newToolpath(name, "Profile", nullptr);
    tp->id = newObjectId(doc);
    doc.toolpaths.push_back(tp);
  }
  const std::int64_t first = doc.toolpaths[0]->id;
  runConfirmAction(*app, "toolpath-delete:" + std::to_string(first));
  ASSERT_EQ(doc.toolpaths.size(), 1u);
  EXPECT_EQ(doc.toolpaths[0]->name, "Profile 2");
  for (const std::string& answer :
       {"toolpath-delete:" + std::to_string(first), std::string("toolpath-delete:"),
        std::string("toolpath-delete:1x")})
    runConfirmAction(*app, answer);
  EXPECT_EQ(doc.toolpaths.size(), 1u);
}

}  // namespace
}  // namespace torlen
