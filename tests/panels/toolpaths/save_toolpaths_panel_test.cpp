// Save Toolpaths on real frames. Oracle: LinuxCNC's rs274 reads every file the form's "Save..."
// leads to, through the built-in posts.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/files/files.h"
#include "dialogs/common/common.h"
#include "panels/panels_fixture.h"
#include "panels/probe_illustration.h"
#include "panels/toolpaths/toolpaths.h"
#include "panels/toolpaths/toolpaths_steps.h"
#include "post/builtin_posts.h"
#include "post/probe_routine.h"
#include "support/rs274.h"
#include "tools/tool.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;
using test::UiScript;

ToolpathPtr cutWith(const std::string& name, std::int64_t id, std::int64_t toolNumber, double x) {
  ToolPtr tool = newTool("Mill " + std::to_string(toolNumber), tkEndMill, 6);
  tool->toolNumber = toolNumber;
  ToolpathPtr tp = newToolpath(name, "Profile", tool);
  tp->id = id;
  tp->moves = {
      {mkRapid, x, 10, 5}, {mkFeed, x, 10, -1}, {mkFeed, x + 20, 10, -1}, {mkRapid, x + 20, 10, 5}};
  return tp;
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SaveToolpathsTexts, ToolsChangesAndProposedNames) {
  const std::vector<ToolpathPtr> one{cutWith("A", 1, 1, 0), cutWith("B", 2, 1, 0)};
  const std::vector<ToolpathPtr> twice{cutWith("A", 1, 1, 0), cutWith("B", 2, 2, 0),
                                       cutWith("C", 3, 1, 0)};
  const std::vector<ToolpathPtr> once{cutWith("A", 1, 1, 0), cutWith("B", 2, 2, 0)};
  EXPECT_EQ(toolChangeCount(one), 0);
  EXPECT_EQ(toolsLine(twice), "Tools: T1 Mill 1, T2 Mill 2 (2 tool changes)");
  EXPECT_EQ(toolsLine(once), "Tools: T1 Mill 1, T2 Mill 2 (1 tool change)");
  const std::string base =
      "Each tool's toolpaths go to a file of their own, named after the file chosen with the "
      "tool number added";
  EXPECT_EQ(filePerToolText(1), base + ".");
  EXPECT_EQ(filePerToolText(3), base + " (3 files here).");
  for (auto [stored, shown] : {std::pair{-4, 0}, {0, 0}, {1, 1}, {2, 2}, {7, 2}})
    EXPECT_EQ(shownToolChangeMode(stored), shown) << stored;
  EXPECT_EQ(proposedGcodeName("", "nc"), "toolpaths.nc");
  EXPECT_EQ(proposedGcodeName("/jobs/panel.torlen", "tap"), "panel.tap");
}

TEST(SaveToolpathsTexts, ProbeSentencesByAxesAndCornerMark) {
  const std::string start = "Start each probe with the tool ";
  const std::string jog =
      " Use a sender that lets you jog at a pause (Torlen's machine control does).";
  const std::string markRoutine =
      " The routine zeroes X and Y where the tool stands, probes Z from the plate laid flat, then "
      "pauses so the plate can be taken off.";
  const std::string plateRoutine =
      " The routine zeroes the probed axes from the plate, moves the zero to the job's origin, "
      "then pauses so the plate can be taken off.";
  ProbeOptions corner;
  corner.probeX = corner.probeY = corner.probeZ = true;
  corner.corner = 1;
  EXPECT_EQ(probeExplanation(corner),
            start + probeStartText(corner) +
                " (the plate hooked over the front right corner of the stock)." +
                " Only the ticked axes are zeroed: the others move round the plate with the tool." +
                plateRoutine + jog);
  ProbeOptions zOnly;
  zOnly.probeZ = true;
  EXPECT_EQ(probeExplanation(zOnly), start + probeStartText(zOnly) + "." +
                                         " Only the ticked axes move." + plateRoutine + jog);
  ProbeOptions centre;
  centre.probeX = centre.probeY = true;
  centre.centreMode = cmMark;
  EXPECT_EQ(probeExplanation(centre), start + probeStartText(centre) + "." +
                                          " Only the ticked axes move." + markRoutine + jog);
  // With Z zero on the bed, X, Y and Z ticked probe two axes.
  ProbeOptions bed = corner;
  bed.zOnBed = true;
  const ProbeOptions adjusted = adjustProbeOptions(bed);
  EXPECT_FALSE(adjusted.probeZ);
  EXPECT_NE(probeExplanation(adjusted).find("the others move round the plate"), std::string::npos);
  EXPECT_EQ(probeZeroText(adjusted).rfind("Z zero is the bed (Job Setup), so ", 0), 0u);
  EXPECT_EQ(probeZeroText(corner), "");
  EXPECT_EQ(probeOriginText(corner),
            "The plate goes on the front right corner: the job's origin (Job Setup).");
}

class SaveToolpaths : public test::PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    app->postsDir = (dir / "posts").string();
    app->settingsDir = (dir / "settings").string();
    fs::create_directories(app->postsDir);
    fs::create_directories(app->settingsDir);
    for (const BuiltInPost& post : builtInPosts())
      std::ofstream(fs::path(app->postsDir) / std::string(post.fileName), std::ios::binary)
          << post.text;
    app->settings.lastPost = "G-Code Arcs (mm) (*.nc)";
    loadPostProcessors(*app);
    app->doc->job.width = 200;
    app->doc->job.height = 100;
    app->doc->job.thickness = 18;
    app->doc->toolpaths = {cutWith("Outline", 1, 1, 10), cutWith("Holes", 2, 2, 50),
                           cutWith("Inner", 3, 1, 90)};
  }
  void form(const UiScript& script) {
    frames(script, [&] {
      beginArea(*app->ui, UiRect{10, 10, 500, 1180});
      saveToolpathsPanel(*app);
      endArea(*app->ui);
    });
  }
  test::TempDir dir;
};

TEST_F(SaveToolpaths, OneFilePerToolIsWrittenFromSaveAndReadByRs274) {
  useWindow(600, 1200);
  app->settings.toolChangeMode = 0;
  form(UiScript().moveTo(590, 1190).next());
  EXPECT_TRUE(shown("3 toolpath(s) will be written"));
  const UiRect save = rectOf("Save...");
  ASSERT_GT(save.h, 0);
  form(UiScript().click(save.x + save.w / 2, save.y + save.h / 2).next());
  EXPECT_EQ(app->fileChooser.kind, foSaveToolpaths);
  EXPECT_EQ(fs::path(app->fileChooser.fileName).filename(), "toolpaths.nc");
  EXPECT_EQ(app->fileChooser.types, std::vector<std::string>{".nc"});

  // The chooser's answer, handed to the save as the shell's dialogs phase does.
  const fs::path chosen = dir / "job.nc";
  ASSERT_TRUE(saveToolpathsGcode(*app, chosen.string(), toolpathsToSave(*app)));
  for (auto [file, tool, cuts] : {std::tuple{"job_T1.nc", 1, 2}, {"job_T2.nc", 2, 1}}) {
    const std::string program = readAll(dir / file);
    ASSERT_FALSE(program.empty()) << file;
    const test::Rs274Result run = test::runRs274(program, {1, 2});
    EXPECT_EQ(run.exitCode, 0) << file << run.output;
    // Each of the file's toolpaths plunges and then cuts along X below the surface.
    int feeds = 0;
    for (const test::CanonMove& m : run.moves)
      if (m.kind == test::CanonKind::feed && m.z < 0) ++feeds;
    EXPECT_EQ(feeds, 2 * cuts) << file << run.output;
    EXPECT_NE(run.output.find("SELECT_TOOL(" + std::to_string(tool) + ")"), std::string::npos)
        << file << run.output;
  }
  EXPECT_FALSE(fs::exists(dir / "job.nc"));
}

// The count is of what a save writes; a laser post names the router toolpaths it will not write.
TEST_F(SaveToolpaths, TheCountAndTheRefusalNameWhatASaveWrites) {
  useWindow(600, 1200);
  app->settings.toolChangeMode = 1;
  app->doc->toolpaths[1]->moves.clear();
  app->doc->toolpaths[1]->restEmptied = true;
  form(UiScript().moveTo(590, 1190).next());
  EXPECT_TRUE(
      shown("2 toolpath(s) will be written; 1 left out (nothing to cut, not calculated or "
            "switched off)"));
  const auto laserPost = std::find_if(app->posts.begin(), app->posts.end(),
                                      [](const PostPtr& post) { return post->laserSupport; });
  ASSERT_NE(laserPost, app->posts.end());
  app->postIndex = laserPost - app->posts.begin();
  const Post& laser = **laserPost;
  form(UiScript().moveTo(590, 1190).next());
  EXPECT_EQ(postKindWarning(laser, toolpathsWritten(toolpathsToSave(*app))),
            "Outline and Inner use a router tool but " + laser.name +
                " is a laser post: choose a router post or save them apart.");
  EXPECT_FALSE(saveToolpathsGcode(*app, (dir / "job.nc").string(), toolpathsToSave(*app)));
  EXPECT_FALSE(fs::exists(dir / "job.nc"));
}

TEST_F(SaveToolpaths, ManualChangesPauseAfterTheParkMove) {
  useWindow(600, 1200);
  app->settings.toolChangeMode = 2;
  app->settings.toolChangePark = true;
  app->settings.toolChangeX = 5;
  app->settings.toolChangeY = 7;
  app->settings.toolChangeExtra = "M5 | G0 Z10 |";
  form(UiScript().moveTo(590, 1190).next());
  EXPECT_TRUE(shown("Park X"));
  EXPECT_TRUE(shown("G-code after the pause (| between lines)"));
  const fs::path chosen = dir / "job.nc";
  ASSERT_TRUE(saveToolpathsGcode(*app, chosen.string(), toolpathsToSave(*app)));
  const std::string program = readAll(chosen);
  const test::Rs274Result run = test::runRs274(program, {1, 2});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("PROGRAM_STOP"), std::string::npos) << run.output;
  EXPECT_NE(program.find("M5\r\nG0 Z10\r\n"), std::string::npos) << program;
}

TEST_F(SaveToolpaths, ThePostsToolChangeAndTouchPlateProbingReachTheProgram) {
  useWindow(600, 1200);
  app->settings.toolChangeMode = 1;
  app->settings.probeAtStart = true;
  app->settings.probeX = app->settings.probeY = app->settings.probeZ = true;
  form(UiScript().moveTo(590, 1190).next());
  EXPECT_TRUE(shown("Probe at the start of the program"));
  EXPECT_TRUE(shown("Plate lip X"));
  auto count = [](const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
      ++n;
    return n;
  };
  // Tools 1, 2, 1: the post's TOOLCHANGE block at each change; X, Y and Z probed from the plate,
  // each touched fast, then slowly, then once more at the slowest feed before its zero.
  const fs::path surface = dir / "surface.nc";
  ASSERT_TRUE(saveToolpathsGcode(*app, surface.string(), toolpathsToSave(*app)));
  const test::Rs274Result run = test::runRs274(readAll(surface), {1, 2});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_GE(count(run.output, "CHANGE_TOOL("), 2u) << run.output;
  EXPECT_EQ(count(run.output, "STRAIGHT_PROBE("), 9u) << run.output;
  // A zeroing line that sets Z.
  auto zeroesZ = [](const std::string& program) {
    for (std::size_t at = program.find("G10 P0 L20"); at != std::string::npos;
         at = program.find("G10 P0 L20", at + 1)) {
      const std::string line = program.substr(at, program.find_first_of("(\r\n", at) - at);
      if (line.find('Z') != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(zeroesZ(readAll(surface)));
  // With Z zero on the bed, Z is left out of the zeroing when X and Y are probed: the plate's
  // top is only found to probe its lips.
  app->doc->job.zZero = zzMachineBed;
  const fs::path bed = dir / "bed.nc";
  ASSERT_TRUE(saveToolpathsGcode(*app, bed.string(), toolpathsToSave(*app)));
  const test::Rs274Result onBed = test::runRs274(readAll(bed), {1, 2});
  EXPECT_EQ(onBed.exitCode, 0) << onBed.output;
  EXPECT_FALSE(zeroesZ(readAll(bed))) << readAll(bed);
}

// The form plays the routine it writes on the UI clock: the caption under the picture moves
// through the plate's place and each probe, and comes back to the start after
// the loop; the plate is drawn.
TEST_F(SaveToolpaths, TheProbeRoutinePlaysInTheForm) {
  useWindow(600, 1200);
  app->settings.probeAtStart = true;
  app->settings.probeX = app->settings.probeY = app->settings.probeZ = true;
  app->redrawRequest = false;
  form(UiScript().next());
  const std::string first = "Hook the plate over the front left corner";
  ASSERT_TRUE(shown(first));
  EXPECT_TRUE(app->redrawRequest);  // it asks for the next frame while drawn
  const UiRect picture = rectOf(first);
  ASSERT_GT(picture.w, 0);
  const test::UiPicture& shot = test::UiDriver::get().picture();
  bool plate = false;
  for (int y = picture.y; y < picture.y + picture.h && !plate; y += 2)
    for (int x = picture.x; x < picture.x + picture.w && !plate; x += 2)
      plate = shot.near(x, y, probePlateColor(), 3);
  EXPECT_TRUE(plate);
  // A tenth of a second a frame, until every probe has shown and the loop has come back to its
  // start.
  const std::vector<std::string> probes = {"Probe Z: it stops on the plate",
                                           "Probe X: it stops on the plate",
                                           "Probe Y: it stops on the plate"};
  std::vector<std::string> captions = {first};
  const auto seenAll = [&] {
    for (const std::string& p : probes)
      if (std::find(captions.begin(), captions.end(), p) == captions.end()) return false;
    return true;
  };
  bool looped = false;
  for (int i = 0; i < 1200 && !looped; ++i) {
    form(UiScript().wait(0.1).next());
    // The caption is the text reported over the whole picture.
    for (std::size_t k = 0; k < reported.size(); ++k) {
      const UiRect& r = reportedRects[k];
      const std::string& text = reported[k].second;
      if (r.x != picture.x || r.y != picture.y || r.w != picture.w || r.h != picture.h) continue;
      if (text == captions.back()) continue;
      // Back at the start after the last probe: the animation looped.
      looped = text == first && seenAll() && captions.back() == probes.back();
      captions.push_back(text);
    }
  }
  std::string seen;
  for (const std::string& c : captions) seen += c + "; ";
  EXPECT_TRUE(seenAll()) << seen;
  // The loop starts again from the first caption after the last probe.
  EXPECT_TRUE(looped) << seen;
}

}  // namespace
}  // namespace torlen
