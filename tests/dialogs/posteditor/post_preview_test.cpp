// The editor's preview of the sample job. Oracle: LinuxCNC's rs274 runs the sample program of
// every built-in post and of the new-post template; its canonical cuts must be the sample moves,
// with the change to tool 2 between the router's two toolpaths and the laser's two powers.
#include <cmath>
#include <sstream>

#include "post/post_check.h"
#include "post_editor_fixture.h"
#include "support/rs274.h"

namespace torlen {
namespace {

using test::CanonKind;
using test::CanonMove;

struct SampleCut {
  double x, y, z;
};

// The cut ends of the sample that move in XY, in order: the profile's, then the pocket's.
const SampleCut kProfileCuts[] = {
    {50, 10, -2}, {60, 20, -2}, {60, 40, -2}, {50, 50, -2}, {10, 50, -2}};
const SampleCut kPocketCuts[] = {{40, 20, -1}, {40, 40, -1}, {20, 40, -1}, {20, 20, -1}};

// The index in cuts of each wanted end, found in order from `from`; -1 where one is missing.
std::vector<std::ptrdiff_t> findCutsInOrder(const std::vector<CanonMove>& cuts,
                                            std::span<const SampleCut> want, double k, double z,
                                            bool withZ, double tol, std::size_t from) {
  std::vector<std::ptrdiff_t> found;
  std::size_t c = from;
  for (const SampleCut& w : want) {
    const double wz = std::isnan(z) ? w.z : z;
    while (c < cuts.size() &&
           !(std::abs(cuts[c].x - w.x * k) <= tol && std::abs(cuts[c].y - w.y * k) <= tol &&
             (!withZ || std::abs(cuts[c].z - wz * k) <= tol)))
      ++c;
    found.push_back(c < cuts.size() ? static_cast<std::ptrdiff_t>(c) : -1);
    if (c < cuts.size()) ++c;
  }
  return found;
}

void checkSampleProgram(const PostPtr& post, const std::string& label) {
  SCOPED_TRACE(label);
  const std::string text = samplePreviewText(post);
  const test::Rs274Result run = test::runRs274(text, {1, 2});
  ASSERT_EQ(run.exitCode, 0) << run.output << "\n" << text;
  std::vector<CanonMove> cuts;
  for (const CanonMove& m : run.moves)
    if (m.kind == CanonKind::feed || m.kind == CanonKind::arc) cuts.push_back(m);
  const double k = post->inches ? 1 / 25.4 : 1;
  const PostVar* xVar = findVar(*post, "X_POSITION");
  const int decimals = xVar ? parseFormat(xVar->format).decimals : 4;
  const double tol = 0.5 * std::pow(10.0, -decimals) + 1e-4;
  const bool withZ = findVar(*post, "Z_POSITION") != nullptr;
  const bool laser = post->laserSupport;
  const auto profile = findCutsInOrder(cuts, kProfileCuts, k, laser ? 0 : NAN, withZ, tol, 0);
  for (std::size_t i = 0; i < profile.size(); ++i) ASSERT_GE(profile[i], 0) << "profile cut " << i;
  if (laser) {
    // Moves 2 to 5 burn at 80, move 6 at 40: the power word halves.
    const double full = cuts[static_cast<std::size_t>(profile[0])].spindle;
    EXPECT_GT(full, 0);
    for (std::size_t i = 0; i + 1 < profile.size(); ++i)
      EXPECT_EQ(cuts[static_cast<std::size_t>(profile[i])].spindle, full) << i;
    EXPECT_NEAR(cuts[static_cast<std::size_t>(profile.back())].spindle, full / 2, 1e-9);
    EXPECT_EQ(text.find("Sample pocket"), std::string::npos);
    return;
  }
  const auto pocket = findCutsInOrder(cuts, kPocketCuts, k, NAN, withZ, tol,
                                      static_cast<std::size_t>(profile.back()) + 1);
  for (std::size_t i = 0; i < pocket.size(); ++i) ASSERT_GE(pocket[i], 0) << "pocket cut " << i;
  // Tool 2 comes in between: rs274 selects it (or the pause names it) after the last cut of
  // the profile and before the first of the pocket.
  std::istringstream lines(run.output);
  std::string line;
  std::ptrdiff_t cutsBefore = 0;
  bool changed = false;
  while (!changed && std::getline(lines, line)) {
    const bool names = line.find("SELECT_TOOL(2)") != std::string::npos ||
                       line.find("Load tool 2") != std::string::npos ||
                       line.find("Change tool to T2") != std::string::npos;
    if (names && cutsBefore > 0)  // the header's list of tools comes before any cut
      changed = true;
    else if (line.find("STRAIGHT_FEED(") != std::string::npos ||
             line.find("ARC_FEED(") != std::string::npos)
      ++cutsBefore;
  }
  EXPECT_TRUE(changed) << run.output;
  EXPECT_GT(cutsBefore, profile.back());
  EXPECT_LE(cutsBefore, pocket[0]);
}

TEST(PostEditorPreview, SampleProgramsOfEveryBuiltInPostAndTheTemplate) {
  test::TempDir dir;
  for (const BuiltInPost& p : builtInPosts()) {
    const PostCheck check = checkPost(p.text, (dir.path() / std::string(p.fileName)).string(), {});
    ASSERT_NE(check.post, nullptr) << p.fileName;
    checkSampleProgram(check.post, std::string(p.fileName));
  }
  const PostCheck check = checkPost(newPostTemplate(), (dir.path() / "new.pp").string(), {});
  ASSERT_NE(check.post, nullptr);
  checkSampleProgram(check.post, "template");
}

TEST(PostEditorPreview, SampleToolpaths) {
  const auto router = sampleToolpaths(false);
  ASSERT_EQ(router.size(), 2u);
  EXPECT_EQ(router[0]->name, "Sample profile");
  EXPECT_EQ(router[0]->opKind, "Profile");
  EXPECT_EQ(router[0]->tool->toolNumber, 1);
  EXPECT_EQ(router[1]->name, "Sample pocket");
  EXPECT_EQ(router[1]->tool->toolNumber, 2);
  EXPECT_EQ(router[1]->tool->spindleSpeed, 20000);
  EXPECT_EQ(router[0]->moves.size(), 8u);
  EXPECT_EQ(router[1]->moves.size(), 7u);
  for (const Move& m : router[0]->moves) EXPECT_EQ(m.power, 0);
  const auto laser = sampleToolpaths(true);
  ASSERT_EQ(laser.size(), 1u);
  EXPECT_EQ(laser[0]->tool->kind, tkLaser);
  std::vector<double> powers;
  for (const Move& m : laser[0]->moves) powers.push_back(m.power);
  EXPECT_EQ(powers, (std::vector<double>{0, 80, 80, 80, 80, 80, 40, 0}));
}

class PostEditorPreviewLines : public test::PostEditorTest {};

TEST_F(PostEditorPreviewLines, OneLineForEachThingThatStopsAPreview) {
  UiContext& ctx = useWindow(800, 600);
  (void)ctx;
  openPostEditor(*app);
  selectPost(*app, 0);
  refreshPostPreview(*app);
  EXPECT_GT(editor().previewLines.size(), 20u);
  EXPECT_EQ(editor().previewRevision, editor().source->version);
  // A text that does not build.
  setEditorText(*editor().source, "VAR X = [X|A]");
  runPostChecks(*app);
  refreshPostPreview(*app);
  ASSERT_EQ(editor().previewLines.size(), 1u);
  EXPECT_EQ(editor().previewLines.line(0), "( the post has an error: see below the text )");
  // The project's toolpaths with none ticked.
  selectPost(*app, 0);
  app->doc = newDocument();
  editor().previewSource = 1;
  refreshPostPreview(*app);
  ASSERT_EQ(editor().previewLines.size(), 1u);
  EXPECT_EQ(editor().previewLines.line(0), "( no toolpaths ticked in Save Toolpaths )");
  // With one file per tool chosen the preview is still one text with the post's tool change.
  app->doc->job = defaultJobSetup();
  app->doc->toolpaths = sampleToolpaths(false);
  app->settings.toolChangeMode = tcmFilePerTool;
  refreshPostPreview(*app);
  const std::string& all = editor().previewLines.text;
  EXPECT_NE(all.find("Sample profile"), std::string::npos) << all;
  EXPECT_NE(all.find("Sample pocket"), std::string::npos) << all;
  EXPECT_NE(all.find("T2M6"), std::string::npos) << all;  // the post's own change
  app->doc->toolpaths.clear();
  // A generator error: a post without a cut block.
  editor().previewSource = 0;
  setEditorText(*editor().source, "POST_NAME = \"R\"\nbegin RAPID_MOVE\n\"G0\"\n");
  runPostChecks(*app);
  refreshPostPreview(*app);
  ASSERT_EQ(editor().previewLines.size(), 1u);
  EXPECT_TRUE(editor().previewLines.line(0).starts_with("( error: "))
      << editor().previewLines.line(0);
}

}  // namespace
}  // namespace torlen
