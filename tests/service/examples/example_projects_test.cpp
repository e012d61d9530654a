// The example projects the program carries (assets/examples, made by scripts/make_examples):
// each is the listed file, opens as an example project with its job, vectors, text and
// toolpaths, and every toolpath calculates again from its stored settings to the moves it was
// saved with, compared by movesHash, the toolpaths' move digest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "base/file_io.h"
#include "base/sha512.h"
#include "commands/calc/calc.h"
#include "commands/command_fixtures.h"
#include "commands/files/files.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "service/examples/examples.h"
#include "service/examples/examples_steps.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// Keeps the carried example projects in step with the code that reads and calculates them. One
// test holds each file against the list beside it; the other two load projects into a fresh app
// state, one to calculate the toolpaths again, the other to compare the operations, tabs and
// reliefs found there with a fixed table. The folder is set when the test is built, and nothing is
// downloaded.
const fs::path kCarried = TORLEN_EXAMPLES_SOURCE;

TEST(ExampleProjects, TheListNamesEachCarriedFileWithItsSizeAndChecksum) {
  std::ifstream in(kCarried / kExampleListName);
  // The inner parentheses keep this from being read as a function declaration. A list that cannot
  // be opened gives an empty string, which shows up below as an entry not found.
  const std::string list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const ExampleProject& example : exampleProjects()) {
    SCOPED_TRACE(std::string(example.file));
    const ExampleEntry entry = findExampleEntry(list, example.file, kCarried.string());
    ASSERT_TRUE(entry.found) << entry.error;
    const Bytes bytes = readWholeFile(kCarried / example.file);
    EXPECT_LT(bytes.size(), 2u * 1024 * 1024);
    EXPECT_EQ(checkExampleDownload(bytes, entry.size, entry.sha512, kCarried.string()), "");
  }
}

TEST(ExampleProjects, EveryToolpathCalculatesAgainToItsSavedMoves) {
  for (const ExampleProject& example : exampleProjects()) {
    SCOPED_TRACE(std::string(example.file));
    // A new state for each project, so that nothing of the one before can satisfy the checks.
    AppStateRef app = test::commandApp(100, 100);
    ProjectData data = readProjectFile((kCarried / example.file).string());
    // Stops before a project that failed to load is installed. It ends the whole test, so the
    // projects after it are not tried.
    ASSERT_EQ(data.error, "");
    installLoadedProject(*app, data);
    const Document& doc = *app->doc;
    EXPECT_TRUE(doc.demo);
    EXPECT_GT(doc.job.width, 0);
    EXPECT_GT(doc.job.thickness, 0);
    bool hasText = false;
    for (const DocObjectPtr& object : doc.objects) hasText = hasText || object->kind == okText;
    EXPECT_TRUE(hasText);
    // An empty list would skip the loop below and pass without calculating anything.
    ASSERT_FALSE(doc.toolpaths.empty());
    for (const ToolpathPtr& saved : doc.toolpaths) {
      SCOPED_TRACE(saved->name);
      ASSERT_FALSE(saved->moves.empty());
      // The settings are taken from the saved toolpath, not from defaults, so the comparison also
      // covers how they were stored and read back.
      const OpSettings settings = toolpathOpParams(*app, *saved);
      ASSERT_TRUE(settings.valid);
      EXPECT_EQ(settings.sourceIds, saved->sourceIds);
      CalcJob job;
      // The order matters: the job is filled from the settings, the operation makes toolpaths from
      // the job, and runCalcJob then works on those toolpaths with the same job before they are
      // compared.
      prepareCalcJobNow(*app, settings.kind, settings.params, settings.sourceIds, saved->id, job);
      std::vector<ToolpathPtr> again = runJobOperation(job);
      runCalcJob(job, again);
      // Must hold before again[0] is read.
      ASSERT_EQ(again.size(), 1u);
      EXPECT_EQ(movesHash(*again[0]), movesHash(*saved));
    }
  }
}

TEST(ExampleProjects, TheKindsTheirPicturesShow) {
  // Each project's own kinds, by the toolpath list's operation names.
  const std::pair<const char*, std::set<std::string>> cases[] = {
      {"house_sign.torlen", {"Profile", "Pocket", "V-Carve"}},
      {"butterfly_dish.torlen", {"Profile", "3D Finishing", "V-Carve"}},
      {"coaster_set.torlen", {"Profile", "Pocket", "V-Carve"}},
      {"serving_board.torlen", {"Profile", "Pocket", "V-Carve", "Engrave"}},
      {"inlay_lid.torlen", {"Profile", "Inlay", "V-Carve", "Engrave"}},
      {"laser_key_tags.torlen", {"Laser Cut", "Laser Fill"}},
      {"textured_tray.torlen", {"Profile", "3D Finishing", "Texture", "V-Carve"}},
      {"rope_border_sign.torlen", {"Profile", "3D Finishing", "V-Carve"}},
      {"knot_trivet.torlen", {"Profile", "Pocket", "V-Carve"}},
      {"picture_frame.torlen", {"Profile", "V-Carve"}},
  };
  // The table names its files itself, so a newly carried project is not checked here until it gets
  // a row.
  for (const auto& [file, kinds] : cases) {
    SCOPED_TRACE(file);
    AppStateRef app = test::commandApp(100, 100);
    ProjectData data = readProjectFile((kCarried / file).string());
    ASSERT_EQ(data.error, "");
    installLoadedProject(*app, data);
    // Sets are compared, so a missing kind and an extra one both fail, while the number of
    // toolpaths of one kind does not matter.
    std::set<std::string> made;
    bool tabs = false;
    for (const ToolpathPtr& t : app->doc->toolpaths) {
      const OpSettings s = toolpathOpParams(*app, *t);
      made.insert(std::string(formKindLabel(s.kind)));
      tabs = tabs || (s.kind == fmProfile && s.params.profile.tabs.enabled);
    }
    EXPECT_EQ(made, kinds);
    // One profile with tabs is enough. laser_key_tags.torlen has no Profile, so there tabs must
    // stay false; each of the others needs at least one.
    EXPECT_EQ(tabs, kinds.count("Profile") == 1);
    const bool relief = !app->relief->components.empty();
    // A std::string makes the comparisons below compare text instead of pointers.
    const std::string name = file;
    // These three are the projects whose row lists 3D Finishing.
    EXPECT_EQ(relief, name == "butterfly_dish.torlen" || name == "textured_tray.torlen" ||
                          name == "rope_border_sign.torlen");
  }
}

}  // namespace
}  // namespace torlen
