// Oracle for the G-code preview: LinuxCNC's stand-alone interpreter, rs274.

#include "commands/toolpaths/toolpath_list_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/files/files.h"
#include "commands/toolpaths/calc_scene.h"
#include "document/selection.h"
#include "post/builtin_posts.h"
#include "post/gcode_output.h"
#include "support/rs274.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Appends to the document's list directly, without a command, so the order of the calls is the
// order of the rows. The moves are a rapid to Z 5, a plunge to Z -1 and a 10 mm cut along X.
ToolpathPtr listed(AppState& app, const std::string& name, std::int64_t sheet = 0,
                   std::int64_t side = 0) {
  ToolpathPtr t = newToolpath(name, "Profile", newTool("Mill", tkEndMill, 6));
  t->id = newObjectId(*app.doc);
  t->sheet = sheet;
  t->side = side;
  t->moves = {{mkRapid, 0, 0, 5}, {mkFeed, 0, 0, -1}, {mkFeed, 10, 0, -1}};
  app.doc->toolpaths.push_back(t);
  return t;
}

std::vector<std::string> names(const AppState& app) {
  std::vector<std::string> out;
  for (const ToolpathPtr& t : app.doc->toolpaths) out.push_back(t->name);
  return out;
}

TEST(ListCommandsTest, DuplicateGoesBelowWithTheSameMovesAndNoGroup) {
  AppStateRef app = test::commandApp(100, 80);
  const ToolpathPtr a = listed(*app, "A");
  listed(*app, "B");
  // The group and index keys describe the original's place among other toolpaths; a copy that kept
  // calcGroup 7 would pass for a member of that group.
  a->params.set(Json{
      {"name", "A"}, {"calcGroup", 7}, {"editGroup", 7}, {"calcIndex", 1}, {"p", Json::object()}});
  const ToolpathPtr copy = duplicateToolpath(*app, *a);
  ASSERT_TRUE(copy);
  EXPECT_EQ(names(*app), (std::vector<std::string>{"A", "A copy", "B"}));
  EXPECT_NE(copy->id, a->id);
  EXPECT_EQ(copy->moves, a->moves);
  // Pointers are compared here: the copy must not share the original's tool object.
  EXPECT_NE(copy->tool, a->tool);
  const Json& p = copy->params.get();
  EXPECT_EQ(p["name"], "A copy");
  EXPECT_FALSE(p.contains("calcGroup") || p.contains("editGroup") || p.contains("calcIndex"));
  EXPECT_TRUE(a->params.get().contains("calcGroup"));

  deleteToolpathById(*app, copy->id);
  // An id that no toolpath has is ignored, so just the copy is gone afterwards.
  deleteToolpathById(*app, 99999);
  EXPECT_EQ(names(*app), (std::vector<std::string>{"A", "B"}));
}

// moveToolpath takes the id of the dragged row and the id of the row it should come before, with 0
// for the space below the last row. It returns whether the order changed, and the calls that
// return false must also leave the document unmarked.
TEST(ListCommandsTest, DroppingRows) {
  AppStateRef app = test::commandApp(100, 80);
  JobSetup job = app->doc->job;
  job.doubleSided = true;
  test::setCommandJob(*app, job);
  const ToolpathPtr a = listed(*app, "A", 0, 0);
  const ToolpathPtr b = listed(*app, "B", 0, 0);
  // The toolpath of the other side stands last, which lets the test tell the end of one side's
  // rows from the end of the whole list.
  listed(*app, "Bottom", 0, 1);
  app->doc->changed = false;

  // A row dropped on itself, or before a toolpath that is not there, changes nothing.
  EXPECT_FALSE(moveToolpath(*app, a->id, a->id));
  EXPECT_FALSE(moveToolpath(*app, a->id, 424242));
  EXPECT_FALSE(moveToolpath(*app, a->id, b->id));  // already before B
  EXPECT_FALSE(app->doc->changed);
  EXPECT_EQ(names(*app), (std::vector<std::string>{"A", "B", "Bottom"}));

  // Below the last row: after the last toolpath of this sheet and side, not at the very end.
  EXPECT_TRUE(moveToolpath(*app, a->id, 0));
  EXPECT_EQ(names(*app), (std::vector<std::string>{"B", "A", "Bottom"}));
  EXPECT_TRUE(app->doc->changed);
  EXPECT_TRUE(moveToolpath(*app, a->id, b->id));
  EXPECT_EQ(names(*app), (std::vector<std::string>{"A", "B", "Bottom"}));
}

TEST(ListCommandsTest, EditLoadsTheStoredFormAndSelectsTheSources) {
  test::CalcScene scene;
  AppState& app = *scene.app;
  app.toolpathForm.pocket.cutDepth = 4.5;
  const ToolpathPtr t = scene.addStoredToolpath(scene.square, fmPocket, "Pocket 1");
  // The toolpath was stored with a depth of 4.5. Setting the form to 1, clearing the selection and
  // turning tab editing on gives the later checks a state that editToolpath has to change.
  app.toolpathForm.pocket.cutDepth = 1;
  deselectAll(*app.doc);
  app.command.editingTabs = true;
  EXPECT_EQ(editToolpath(app, *t), static_cast<FeatureKey>(fmPocket));
  EXPECT_EQ(app.toolpathForm.pocket.cutDepth, 4.5);
  EXPECT_EQ(app.toolpathForm.name, "Pocket 1");
  EXPECT_EQ(app.toolpathForm.toolpathId, t->id);
  EXPECT_FALSE(app.command.editingTabs);
  EXPECT_TRUE(scene.square->selected);

  // A toolpath without a stored form has nothing to load, which gives fkNone.
  ToolpathPtr bare = newToolpath("Bare", "Profile", nullptr);
  EXPECT_EQ(editToolpath(app, *bare), fkNone);
}

// A damaged or crafted project: the stored form is refused with one message, and nothing
// changes.
TEST(ListCommandsTest, DamagedStoredFormsAreRefused) {
  test::CalcScene scene;
  AppState& app = *scene.app;
  const ToolpathPtr t = scene.addStoredToolpath(scene.square, fmPocket, "Pocket 1");
  // A copy by value, since the toolpath's params are overwritten for each case below.
  const Json good = t->params.get();
  struct Case {
    const char* what;
    Json params;
  };
  std::vector<Case> cases;
  // Builds a case from the good record with one change applied, so a refusal can be put down to
  // that change alone.
  auto with = [&](const char* what, auto change) {
    Json p = good;
    change(p);
    cases.push_back({what, p});
  };
  with("kind past the table", [](Json& p) { p["form"]["kind"] = 200; });
  with("negative kind", [](Json& p) { p["form"]["kind"] = -3; });
  with("kind as text", [](Json& p) { p["form"]["kind"] = "22"; });
  with("kind as a fraction", [](Json& p) { p["form"]["kind"] = 22.5; });
  // Being a small, whole, positive number is not enough: a kind also needs a reader for its stored
  // parameters.
  with("kind without a reader", [](Json& p) { p["form"]["kind"] = 3; });
  with("form not an object", [](Json& p) { p["form"] = Json::array({1, 2}); });
  with("p not an object", [](Json& p) { p["p"] = "x"; });
  for (const Case& c : cases) {
    t->params.set(c.params);
    // The depth is a marker and the message is cleared each round, so neither a leftover message
    // nor a partly loaded form can pass the checks.
    app.toolpathForm.pocket.cutDepth = 1.25;
    app.statusMessage.clear();
    EXPECT_EQ(editToolpath(app, *t), fkNone) << c.what;
    EXPECT_EQ(app.statusMessage,
              "Edit: the stored settings of Pocket 1 are damaged; make the toolpath again from "
              "its form")
        << c.what;
    EXPECT_EQ(app.toolpathForm.pocket.cutDepth, 1.25) << c.what;
  }

  // Keys of the wrong type take their defaults; tab fractions wrap into [0, 1) or are dropped.
  Json p = good;
  p["form"]["kind"] = static_cast<int>(fmProfile);
  p["form"]["rest"] = "yes";
  p["depth"] = "deep";
  // The record held pocket parameters and its kind is now profile, so p is emptied and given just
  // the tabs.
  p["p"] = Json::object();
  // By the wrapping rule 1.25 becomes 0.25 and -0.25 becomes 0.75. The third value, 1e308 * 10,
  // overflows to infinity, which has no fraction to wrap.
  p["p"]["tabs"] = {
      {"manual", true},
      {"positions", Json::array({Json{{"id", 5}, {"t", 1.25}}, Json{{"id", 5}, {"t", -0.25}},
                                 Json{{"id", 5}, {"t", 1e308 * 10}}})}};
  t->params.set(p);
  ASSERT_EQ(editToolpath(app, *t), static_cast<FeatureKey>(fmProfile));
  EXPECT_TRUE(app.toolpathForm.rest);
  std::vector<double> ts;
  for (const TabPosition& tab : app.toolpathForm.profile.tabs.positions) ts.push_back(tab.t);
  for (double v : ts) EXPECT_TRUE(v >= 0 && v < 1) << v;
  EXPECT_LE(ts.size(), 3u);
}

// The built-in posts with "G-Code Arcs (mm)" chosen.
struct PreviewFixture {
  test::TempDir dir;
  AppStateRef app = test::commandApp(200, 100);
  PreviewFixture() {
    app->postsDir = (dir / "builtin").string();
    app->settingsDir = (dir / "settings").string();
    fs::create_directories(app->settingsDir);
    fs::create_directories(app->postsDir);
    // The posts are written out as files because loadPostProcessors works from postsDir; binary
    // mode keeps their line ends as they are.
    for (const BuiltInPost& post : builtInPosts())
      std::ofstream(fs::path(app->postsDir) / std::string(post.fileName), std::ios::binary)
          << post.text;
    // Set before the posts are loaded, as nothing after that call in the fixture chooses a post.
    app->settings.lastPost = "G-Code Arcs (mm) (*.nc)";
    loadPostProcessors(*app);
  }
};

// A straight 20 mm cut at Y 10 from x to x + 20. The caller sets the tool number, since it decides
// which output file the cut goes to.
ToolpathPtr cutWithTool(const std::string& name, std::int64_t number, double x) {
  ToolPtr tool = newTool("Mill " + std::to_string(number), tkEndMill, 6);
  tool->toolNumber = number;
  ToolpathPtr t = newToolpath(name, "Profile", tool);
  t->moves = {
      {mkRapid, x, 10, 5}, {mkFeed, x, 10, -1}, {mkFeed, x + 20, 10, -1}, {mkRapid, x + 20, 10, 5}};
  return t;
}

TEST(ListCommandsTest, GcodePreviewOneSectionPerToolFile) {
  PreviewFixture f;
  AppState& app = *f.app;
  app.doc->filePath = (f.dir / "job.torlen").string();
  // A and C share tool 1 and B has tool 2, so three cuts make two files, and C joins A although B
  // stands between them.
  const std::vector<ToolpathPtr> cuts = {cutWithTool("A", 1, 10), cutWithTool("B", 2, 50),
                                         cutWithTool("C", 1, 100)};
  app.settings.toolChangeMode = 0;  // one file per tool
  const std::string text = gcodePreviewText(app, cuts);
  const std::string first = "( ===== file 1 of 2: job_T1.nc ===== )";
  const std::string second = "( ===== file 2 of 2: job_T2.nc ===== )";
  // With position 0, rfind matches at the very start or not at all, so nothing may precede the
  // first header.
  ASSERT_EQ(text.rfind(first, 0), 0u) << text.substr(0, 200);
  const std::size_t at = text.find(second);
  ASSERT_NE(at, std::string::npos);
  const std::string one = text.substr(first.size(), at - first.size());
  const std::string two = text.substr(at + second.size());
  // Each section is run by itself, which shows that it is a complete program and does not lean on
  // the one before it.
  for (const std::string& section : {one, two}) {
    const test::Rs274Result run = test::runRs274(section, {1, 2});
    EXPECT_EQ(run.exitCode, 0) << run.output;
  }
  // Tool 1's section cuts at x 10..30 and 100..120; tool 2's at 50..70.
  auto feedXs = [](const std::string& program) {
    std::vector<double> xs;
    // Rapids are left out, so a matching X means a cut that ends there.
    for (const test::CanonMove& m : test::runRs274(program, {1, 2}).moves)
      if (m.kind == test::CanonKind::feed) xs.push_back(m.x);
    return xs;
  };
  const std::vector<double> xs1 = feedXs(one), xs2 = feedXs(two);
  EXPECT_NE(std::find(xs1.begin(), xs1.end(), 120.0), xs1.end());
  EXPECT_NE(std::find(xs1.begin(), xs1.end(), 30.0), xs1.end());
  EXPECT_EQ(std::find(xs1.begin(), xs1.end(), 70.0), xs1.end());
  EXPECT_NE(std::find(xs2.begin(), xs2.end(), 70.0), xs2.end());

  // Without one file per tool the preview is the whole program.
  app.settings.toolChangeMode = 1;
  EXPECT_EQ(gcodePreviewText(app, cuts),
            generateGcode(app.posts[static_cast<std::size_t>(app.postIndex)], cuts,
                          makePostJob(app), "", makePostOptions(app)));

  // A refused program becomes the text, in either mode.
  cuts[1]->tool = nullptr;
  for (std::int64_t mode : {1, 0}) {
    app.settings.toolChangeMode = mode;
    const std::string refused = gcodePreviewText(app, cuts);
    EXPECT_EQ(refused.rfind("(error: ", 0), 0u) << refused;
    EXPECT_NE(refused.find("'B'"), std::string::npos) << refused;
    EXPECT_EQ(refused.back(), ')');
  }

  // B still has no tool at this point, so a lack of posts is reported ahead of a refused program.
  app.posts.clear();
  EXPECT_EQ(gcodePreviewText(app, cuts), "(no post processors found)");
}

}  // namespace
}  // namespace torlen
