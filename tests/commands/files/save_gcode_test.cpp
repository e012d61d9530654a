// Oracle: LinuxCNC's rs274 reads every file written, through the built-in post "G-Code Arcs (mm)
// (*.nc)".
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

#include "base/constants.h"
#include "commands/command_fixtures.h"
#include "commands/files/files.h"
#include "commands/files/files_steps.h"
#include "post/builtin_posts.h"
#include "post/gcode_output.h"
#include "post/post.h"
#include "support/rs274.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// Must equal the name the built-in post gives itself, since it is both looked up as lastPost and
// compared within status lines.
constexpr const char* kGcodeArcsPost = "G-Code Arcs (mm) (*.nc)";

// A job with the built-in posts loaded, "G-Code Arcs (mm)" chosen, and a folder for the output.
struct GcodeFixture {
  // Comes first because the initialiser of out uses it, and so that it is destroyed after the
  // state.
  test::TempDir dir;
  AppStateRef app = test::commandApp(200, 100);
  fs::path out = dir / "out";
  GcodeFixture() {
    app->postsDir = (dir / "builtin").string();
    app->settingsDir = (dir / "settings").string();
    fs::create_directories(app->settingsDir);
    fs::create_directories(out);
    fs::create_directories(app->postsDir);
    for (const BuiltInPost& post : builtInPosts())
      std::ofstream(fs::path(app->postsDir) / std::string(post.fileName), std::ios::binary)
          << post.text;
    // loadPostProcessors picks the post by this name, so it has to be set before the call.
    // Afterwards it is overwritten with "before", which lets a test tell a save that stored the
    // post's name from one that left the setting alone.
    app->settings.lastPost = kGcodeArcsPost;
    loadPostProcessors(*app);
    app->settings.lastPost = "before";
  }
  std::string path(const std::string& name) const { return (out / name).string(); }
  // Looks at the top level only, and a folder counts as a name just like a file does.
  std::set<std::string> listing() const {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(out))
      names.insert(e.path().filename().string());
    return names;
  }
};

// A cut on the tool number (none for 0): down at (x, y), along 20 mm in X and 10 in Y.
ToolpathPtr gcodeCut(const std::string& name, std::int64_t toolNumber, double x, double y) {
  // Stays null for number 0. Otherwise each call makes a tool of its own, so two cuts with the
  // same number still hold separate objects.
  ToolPtr tool;
  if (toolNumber > 0) {
    tool = newTool("Mill " + std::to_string(toolNumber), tkEndMill, 6);
    tool->toolNumber = toolNumber;
  }
  ToolpathPtr tp = newToolpath(name, "Profile", tool);
  tp->safeZ = 5;
  tp->homeZ = 20;
  // Three feeds between two rapids: a plunge and two cuts. The feeds cover x to x + 20 and y to y
  // + 10 and go down to -1.5, which is what the summaries below are compared with.
  tp->moves = {{mkRapid, x, y, 5},
               {mkFeed, x, y, -1},
               {mkFeed, x + 20, y, -1},
               {mkFeed, x + 20, y + 10, -1.5},
               {mkRapid, x + 20, y + 10, 5}};
  return tp;
}

// The limits start inside out, so the first feed replaces them whatever its position; without
// feeds they stay at 1e9 and -1e9.
struct GcodeFeedSummary {
  std::size_t feeds = 0;
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9, minZ = 1e9;
};

GcodeFeedSummary gcodeFeedsOf(const test::Rs274Result& run) {
  GcodeFeedSummary s;
  for (const test::CanonMove& m : run.moves) {
    // Rapids are left out, so travel at the safe height and to the home position does not widen
    // the limits.
    if (m.kind != test::CanonKind::feed) continue;
    ++s.feeds;
    s.minX = std::min(s.minX, m.x);
    s.maxX = std::max(s.maxX, m.x);
    s.minY = std::min(s.minY, m.y);
    s.maxY = std::max(s.maxY, m.y);
    s.minZ = std::min(s.minZ, m.z);
  }
  return s;
}

// Read in binary mode, so the interpreter gets the bytes as they were written.
test::Rs274Result readGcode(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return test::runRs274(text, {1, 2, 3});
}

// A and C share tool 2 and B sits between them with tool 1. The cuts are grouped by tool number,
// and the groups follow the first use of each tool, so job_T2.nc is named before job_T1.nc.
TEST(SaveGcodeTest, OneFilePerToolInTheOrderTheToolsComeIn) {
  GcodeFixture f;
  f.app->settings.toolChangeMode = 0;
  const std::vector<ToolpathPtr> cuts = {gcodeCut("A", 2, 10, 10), gcodeCut("B", 1, 50, 50),
                                         gcodeCut("C", 2, 100, 20)};
  ASSERT_TRUE(saveToolpathsGcode(*f.app, f.path("job.nc"), cuts));
  EXPECT_EQ(f.app->statusMessage, std::string("Saved 2 files, one per tool: job_T2.nc, job_T1.nc "
                                              "with ") +
                                      kGcodeArcsPost + ": 3 toolpath(s)");
  // The path that was asked for only lends its name: no job.nc appears beside the per-tool files.
  EXPECT_EQ(f.listing(), (std::set<std::string>{"job_T1.nc", "job_T2.nc"}));
  EXPECT_EQ(f.app->settings.lastPost, kGcodeArcsPost);

  const test::Rs274Result two = readGcode(f.out / "job_T2.nc");
  ASSERT_EQ(two.exitCode, 0) << two.output;
  const GcodeFeedSummary s2 = gcodeFeedsOf(two);
  // Two cuts of three feeds each. The least X, 10, comes from A, while the greatest, 100 + 20 =
  // 120, comes from C, so both must be in this file.
  EXPECT_EQ(s2.feeds, 6u);
  EXPECT_NEAR(s2.minX, 10, 1e-4);
  EXPECT_NEAR(s2.maxX, 120, 1e-4);
  EXPECT_NEAR(s2.minY, 10, 1e-4);
  EXPECT_NEAR(s2.maxY, 30, 1e-4);
  EXPECT_NEAR(s2.minZ, -1.5, 1e-4);
  const test::Rs274Result one = readGcode(f.out / "job_T1.nc");
  ASSERT_EQ(one.exitCode, 0) << one.output;
  const GcodeFeedSummary s1 = gcodeFeedsOf(one);
  // B alone: three feeds from 50 to 50 + 20 = 70.
  EXPECT_EQ(s1.feeds, 3u);
  EXPECT_NEAR(s1.minX, 50, 1e-4);
  EXPECT_NEAR(s1.maxX, 70, 1e-4);
}

TEST(SaveGcodeTest, ModesThatKeepOneFile) {
  struct Case {
    std::int64_t mode;
    std::vector<std::int64_t> tools;
  };
  // Modes 1 and 2 keep several tools in one file. Mode 0 does so only because both cuts use tool
  // number 1, and then the name gets no _T suffix. A mode of 7 also gives one file.
  for (const Case& c : {Case{1, {2, 1, 2}}, Case{2, {2, 1}}, Case{0, {1, 1}}, Case{7, {3, 1}}}) {
    GcodeFixture f;
    f.app->settings.toolChangeMode = c.mode;
    std::vector<ToolpathPtr> cuts;
    for (std::size_t i = 0; i < c.tools.size(); ++i)
      cuts.push_back(gcodeCut("T" + std::to_string(i), c.tools[i], 10.0 + 30 * i, 10));
    ASSERT_TRUE(saveToolpathsGcode(*f.app, f.path("job.nc"), cuts)) << f.app->statusMessage;
    EXPECT_EQ(f.app->statusMessage, std::string("Saved job.nc with ") + kGcodeArcsPost + ": " +
                                        std::to_string(c.tools.size()) + " toolpath(s)");
    EXPECT_EQ(f.listing(), std::set<std::string>{"job.nc"}) << "mode " << c.mode;
    const test::Rs274Result run = readGcode(f.out / "job.nc");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Each cut brings three feeds, so the tools {2, 1, 2} must give 9 and a dropped cut would show
    // in the count.
    EXPECT_EQ(gcodeFeedsOf(run).feeds, 3 * c.tools.size());
  }
}

// A save that is refused must leave no trace: no file in the folder and lastPost still "before".
TEST(SaveGcodeTest, RefusedOutputsWriteNothing) {
  struct Case {
    const char* label;
    std::int64_t mode;
    std::vector<std::int64_t> tools;  // 0: no tool
    bool sameNumberTwoTools;
    // Compared as a prefix, so the message may go on after it.
    std::string status;
  };
  const std::vector<Case> cases = {
      {"tool-less cut among per-tool files",
       0,
       {2, 0, 1},
       false,
       "G-code output failed: toolpath 'T1' has no tool"},
      {"tool-less cut in one file",
       1,
       {2, 0},
       false,
       "G-code output failed: toolpath 'T1' has no tool assigned"},
      {"two tools with one number", 1, {2, 2}, true, "G-code output failed: toolpaths 'T0'"},
      {"nothing enabled with moves", 0, {}, false, "No toolpaths to output"},
  };
  for (const Case& c : cases) {
    GcodeFixture f;
    f.app->settings.toolChangeMode = c.mode;
    std::vector<ToolpathPtr> cuts;
    for (std::size_t i = 0; i < c.tools.size(); ++i)
      cuts.push_back(gcodeCut("T" + std::to_string(i), c.tools[i], 10.0 + 30 * i, 10));
    // Each cut has its own tool object, so this changes only the second one: number 2 now stands
    // for diameters 6 and 3 at once.
    if (c.sameNumberTwoTools) cuts[1]->tool->diameter = 3;
    // One cut is disabled and the other has no moves, so neither counts as something to output.
    if (c.tools.empty()) {
      cuts.push_back(gcodeCut("Off", 1, 10, 10));
      cuts.back()->enabled = false;
      cuts.push_back(gcodeCut("Empty", 1, 10, 10));
      cuts.back()->moves.clear();
    }
    EXPECT_FALSE(saveToolpathsGcode(*f.app, f.path("job.nc"), cuts)) << c.label;
    EXPECT_EQ(f.app->statusMessage.substr(0, c.status.size()), c.status) << c.label;
    EXPECT_TRUE(f.listing().empty()) << c.label;
    EXPECT_EQ(f.app->settings.lastPost, "before") << c.label;
  }

  GcodeFixture none;
  // The cut itself is fine, which leaves the empty post list as the only reason to refuse.
  none.app->posts.clear();
  EXPECT_FALSE(saveToolpathsGcode(*none.app, none.path("job.nc"), {gcodeCut("A", 1, 0, 0)}));
  EXPECT_EQ(none.app->statusMessage, "No post processors found in " + postsFolder(*none.app));
}

TEST(SaveGcodeTest, ExistingPerToolFilesAreReplacedOnlyAfterAsking) {
  GcodeFixture f;
  f.app->settings.toolChangeMode = 0;
  const std::vector<ToolpathPtr> cuts = {gcodeCut("A", 2, 10, 10), gcodeCut("B", 1, 50, 50),
                                         gcodeCut("C", 3, 80, 50)};
  std::ofstream(f.out / "job_T1.nc") << "old";
  std::ofstream(f.out / "job_T3.nc") << "old";
  EXPECT_FALSE(saveToolpathsGcode(*f.app, f.path("job.nc"), cuts));
  // Tool 2 comes first but has no old file, so the question names job_T1.nc, the first file that
  // exists, and counts job_T3.nc as the one other.
  EXPECT_EQ(f.app->confirmPrompt.message, "Replace job_T1.nc and 1 other file?");
  EXPECT_EQ(f.app->confirmPrompt.confirmAction, kReplaceGcodeAction + f.path("job.nc"));
  // job_T2.nc was free to write and is still missing: the question comes before the first write,
  // not between files.
  EXPECT_EQ(f.listing(), (std::set<std::string>{"job_T1.nc", "job_T3.nc"}));
  EXPECT_EQ(test::readFile(f.out / "job_T1.nc").size(), 3u);

  // The answer to the question arrives as replace, and the same call then writes the whole set.
  ASSERT_TRUE(saveToolpathsGcode(*f.app, f.path("job.nc"), cuts, {.replace = true}));
  EXPECT_EQ(f.listing(), (std::set<std::string>{"job_T1.nc", "job_T2.nc", "job_T3.nc"}));
  EXPECT_EQ(readGcode(f.out / "job_T1.nc").exitCode, 0);
}

TEST(SaveGcodeTest, AFailedWriteNamesTheFilesAlreadyWritten) {
  GcodeFixture f;
  f.app->settings.toolChangeMode = 0;
  // A folder where the second file goes cannot be replaced by a file.
  fs::create_directories(f.out / "job_T1.nc" / "inside");
  // Tool 2 is used first, so job_T2.nc is complete before the write of job_T1.nc fails.
  const std::vector<ToolpathPtr> cuts = {gcodeCut("A", 2, 10, 10), gcodeCut("B", 1, 50, 50)};
  EXPECT_FALSE(saveToolpathsGcode(*f.app, f.path("job.nc"), cuts, {.replace = true}));
  const std::string& status = f.app->statusMessage;
  EXPECT_EQ(status.rfind("G-code output failed: ", 0), 0u) << status;
  EXPECT_NE(status.find("job_T1.nc"), std::string::npos) << status;
  EXPECT_TRUE(status.ends_with("; already written: job_T2.nc")) << status;
  // The job_T1.nc listed here is the folder made above, which the failed write leaves in place.
  EXPECT_EQ(f.listing(), (std::set<std::string>{"job_T1.nc", "job_T2.nc"}));
  EXPECT_EQ(f.app->settings.lastPost, "before");
}

// Runs the save in a child whose files may not grow past limit bytes (a full disk) and gives the
// status line it ended with.
std::string saveWithFileLimit(AppState& app, const std::string& path,
                              const std::vector<ToolpathPtr>& toolpaths, rlim_t limit) {
  // End 0 is read and end 1 is written. The pipe is needed because the child works on a copy of
  // the memory, so its status line would not show up in the parent's state.
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    // The default action of this signal ends the process. Ignored, it lets the write past the
    // limit fail with an error that the save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{limit, limit};
    // Set in the child only: in the parent the limit would stay on for the rest of the test
    // program.
    setrlimit(RLIMIT_FSIZE, &small);
    saveToolpathsGcode(app, path, toolpaths, {.replace = true});
    const std::string& status = app.statusMessage;
    if (::write(pipeEnds[1], status.data(), status.size()) < 0) _exit(2);
    // Ends the child here, without exit handlers and without flushing stdio buffers copied from
    // the parent; returning would run the rest of the tests a second time.
    _exit(0);
  }
  // The parent must give up its own writing end, or the read below would wait for an end of file
  // that cannot come.
  close(pipeEnds[1]);
  std::string status;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    status.append(buffer, static_cast<std::size_t>(n));
  close(pipeEnds[0]);
  int code = 0;
  // Comes after the reading, so a child still writing to the pipe is not left blocked while the
  // parent waits for it.
  waitpid(child, &code, 0);
  return status;
}

TEST(SaveGcodeTest, AFullDiskNamesTheFilesAlreadyWritten) {
  GcodeFixture f;
  f.app->settings.toolChangeMode = 0;
  // The first file is small, the second far past the limit.
  ToolpathPtr big = gcodeCut("Big", 1, 50, 50);
  // X runs from 50 to 149 and starts again, so neighbouring moves differ and there is no repeated
  // position for a post to leave out.
  for (int i = 0; i < 4000; ++i) big->moves.push_back({mkFeed, 50.0 + i % 100, 60, -1});
  const std::string status =
      saveWithFileLimit(*f.app, f.path("job.nc"), {gcodeCut("A", 2, 10, 10), big}, 32 * 1024);
  EXPECT_EQ(status.rfind("G-code output failed: ", 0), 0u) << status;
  EXPECT_TRUE(status.ends_with("; already written: job_T2.nc")) << status;
  // The file that hit the limit must be gone as well: a program cut off halfway could be mistaken
  // for a whole one.
  EXPECT_EQ(f.listing(), std::set<std::string>{"job_T2.nc"});
}

// A burn from (x, y) 30 mm along X with the laser tool of that number.
ToolpathPtr laserBurn(const std::string& name, std::int64_t toolNumber, double x, double y) {
  // The tool kind is what makes this a laser toolpath for the posts. The burn stays at Z 0, unlike
  // the cuts that go below it.
  ToolPtr beam = newTool("Diode " + std::to_string(toolNumber), tkLaser, 0.2);
  beam->toolNumber = toolNumber;
  beam->power = 60;
  ToolpathPtr tp = newToolpath(name, "Laser Cut", beam);
  tp->moves = {{mkRapid, x, y, 0}, {mkFeed, x + 30, y, 0, 0, 0, 0, 60}};
  return tp;
}

// A toolpath the post writes: a burn through a laser post, a cut through any other.
ToolpathPtr fittingCut(const Post& post, const std::string& name, double x) {
  // Posts refuse toolpaths of the other kind, so a test that does not fix the post has to pick the
  // kind from it.
  return post.laserSupport ? laserBurn(name, 1, x, 10) : gcodeCut(name, 1, x, 10);
}

// An index of 1000 must give the last post and -4 the first, instead of reading outside the list.
TEST(SaveGcodeTest, ThePostIndexIsClampedIntoTheList) {
  GcodeFixture f;
  const Post& last = *f.app->posts.back();
  f.app->postIndex = 1000;
  ASSERT_TRUE(saveToolpathsGcode(*f.app, f.path("job.nc"), {fittingCut(last, "A", 10)}));
  EXPECT_EQ(f.app->statusMessage, "Saved job.nc with " + last.name + ": 1 toolpath(s)");
  const Post& first = *f.app->posts.front();
  f.app->postIndex = -4;
  // job.nc is still there from the save above, yet replace is not needed: a single file at the
  // path asked for is overwritten without a question.
  ASSERT_TRUE(saveToolpathsGcode(*f.app, f.path("job.nc"), {fittingCut(first, "A", 10)}));
  EXPECT_EQ(f.app->statusMessage, "Saved job.nc with " + first.name + ": 1 toolpath(s)");
}

// Through every built-in post: toolpaths of the other kind stop the save with their names and
// the post's, write nothing, and ask whether to save the others; answered, the file holds just
// the toolpaths that suit the post, as a save of those alone does.
TEST(SaveGcodeTest, EveryBuiltInPostRefusesToolsOfTheOtherKind) {
  GcodeFixture f;
  // Makes sure the loop below really visits each built-in post.
  ASSERT_EQ(f.app->posts.size(), builtInPosts().size());
  for (std::size_t k = 0; k < f.app->posts.size(); ++k) {
    const Post& post = *f.app->posts[k];
    SCOPED_TRACE(post.name);
    // Starts each post with an empty folder apart from "alone", which therefore appears in the
    // listing even when nothing was saved.
    fs::remove_all(f.out);
    fs::create_directories(f.out / "alone");
    f.app->postIndex = static_cast<std::int64_t>(k);
    f.app->settings.toolChangeMode = 1;
    // Cleared so that a question left over from the post before cannot satisfy the check below.
    f.app->confirmPrompt.confirmAction.clear();
    // The laser has number 2 and both router cuts number 1, so the save cannot fail over two tools
    // sharing a number.
    const ToolpathPtr burn = laserBurn("Laser Cut 1", 2, 10, 10);
    const ToolpathPtr pocket = gcodeCut("Pocket 2", 1, 50, 50);
    const ToolpathPtr profile = gcodeCut("Profile 3", 1, 80, 20);
    const std::vector<ToolpathPtr> mixed = {burn, pocket, profile};
    const std::string path = f.path("job.nc");
    EXPECT_FALSE(saveToolpathsGcode(*f.app, path, mixed));
    // The wording follows the count: two router cuts "use" a tool and are saved as "them", the
    // single burn "uses" a laser and is saved as "it".
    const std::string refusal =
        post.laserSupport ? "Pocket 2 and Profile 3 use a router tool but " + post.name +
                                " is a laser post: choose a router post or save them apart"
                          : "Laser Cut 1 uses a laser but " + post.name +
                                " is a router post: choose a laser post or save it apart";
    EXPECT_EQ(f.app->statusMessage, "G-code not saved: " + refusal);
    EXPECT_EQ(f.listing(), std::set<std::string>{"alone"});
    EXPECT_EQ(f.app->confirmPrompt.confirmAction, kSaveFittingGcodeAction + path);
    // Of the three toolpaths, one burn suits a laser post and two cuts suit a router post.
    const std::size_t fitting = post.laserSupport ? 1 : 2;
    EXPECT_EQ(f.app->confirmPrompt.message, refusal + ". Save only the " + std::to_string(fitting) +
                                                " toolpath(s) that suit " + post.name + "?");

    ASSERT_TRUE(saveToolpathsGcode(*f.app, path, mixed, {.onlyFitting = true}));
    EXPECT_EQ(f.app->statusMessage,
              "Saved job.nc with " + post.name + ": " + std::to_string(fitting) + " toolpath(s)");
    const std::vector<ToolpathPtr> alone = post.laserSupport
                                               ? std::vector<ToolpathPtr>{burn}
                                               : std::vector<ToolpathPtr>{pocket, profile};
    ASSERT_TRUE(saveToolpathsGcode(*f.app, (f.out / "alone" / "job.nc").string(), alone));
    // The same program but for the time it was written.
    const auto undated = [](const fs::path& file) {
      // Strips every digit, not just those of the time, so coordinates are not compared here;
      // letters, signs and line structure are. Both files are called job.nc, so a file name inside
      // the program would not differ either.
      const Bytes bytes = test::readFile(file);
      std::string text(bytes.begin(), bytes.end());
      std::erase_if(text, [](char c) { return c >= '0' && c <= '9'; });
      return text;
    };
    EXPECT_EQ(undated(f.out / "job.nc"), undated(f.out / "alone" / "job.nc"));

    // Nothing suits the post: no question, only the reason.
    f.app->confirmPrompt.confirmAction.clear();
    // A question would offer to save zero toolpaths, so the prompt has to stay empty.
    EXPECT_FALSE(saveToolpathsGcode(
        *f.app, path,
        post.laserSupport ? std::vector<ToolpathPtr>{pocket} : std::vector<ToolpathPtr>{burn}));
    EXPECT_TRUE(f.app->confirmPrompt.confirmAction.empty());
    EXPECT_TRUE(f.app->statusMessage.starts_with("G-code not saved: ")) << f.app->statusMessage;
  }
}

TEST(SaveGcodeTest, OptionsFromThePreferences) {
  AppStateRef app = test::commandApp(100, 80);
  Settings& s = app->settings;
  // One file per tool leaves no tool change inside a program, so probeAtChanges is expected to
  // come out false although it is set; with mode 1 below it comes through.
  s.toolChangeMode = 0;
  s.probeAtChanges = true;
  // Values out of range are pulled in: a feed of 0.5 and a distance that is not a number both
  // become 1, while a plate size of -2 or not a number becomes 0. The 3 is kept.
  s.probeFeed = 0.5;
  s.probeDistance = kNaN;
  s.probePlateX = -2;
  s.probePlateY = 3;
  s.probePlateZ = kNaN;
  s.probeX = true;
  s.probeZ = true;
  // Split at each bar, trimmed, and empty parts dropped: the last bar adds no third line, and the
  // text of blanks, tabs and bars below gives no lines at all.
  s.toolChangeExtra = "M5 | G0 Z10 |";
  JobSetup job = app->doc->job;
  job.origin = soCenter;
  job.zZero = zzMachineBed;
  test::setCommandJob(*app, job);
  OutputOptions o = makePostOptions(*app);
  EXPECT_EQ(o.toolChangeMode, tcmFilePerTool);
  EXPECT_FALSE(o.probe.probeAtChanges);
  EXPECT_EQ(o.probe.probeFeed, 1);
  EXPECT_EQ(o.probe.probeDistance, 1);
  EXPECT_EQ(o.probe.plateLipX, 0);
  EXPECT_EQ(o.probe.plateLipY, 3);
  EXPECT_EQ(o.probe.plateThickness, 0);
  EXPECT_EQ(o.toolChangeExtra, (std::vector<std::string>{"M5", "G0 Z10"}));
  EXPECT_EQ(o.probe.centreMode, cmTwoCorners);
  EXPECT_TRUE(o.probe.zOnBed);
  EXPECT_FALSE(o.probe.probeZ);  // probed on the bed with X: Z is left out

  s.toolChangeMode = 1;
  s.toolChangeExtra = " | |\t| ";
  EXPECT_TRUE(makePostOptions(*app).probe.probeAtChanges);
  EXPECT_TRUE(makePostOptions(*app).toolChangeExtra.empty());

  // In the corner number, 1 stands for right and 2 for top, so top right is 3. The centre has no
  // corner of its own and falls back to 0, like bottom left.
  const std::pair<StockOrigin, std::uint8_t> corners[] = {
      {soBottomLeft, 0}, {soBottomRight, 1}, {soTopRight, 3}, {soTopLeft, 2}, {soCenter, 0}};
  for (const auto& [origin, corner] : corners) {
    job.origin = origin;
    test::setCommandJob(*app, job);
    EXPECT_EQ(originProbeCorner(*app), corner);
    EXPECT_EQ(makePostOptions(*app).probe.corner, corner);
  }
}

TEST(SaveGcodeTest, TheJobRecordAndTheToolpathsOfTheSheetInView) {
  AppStateRef app = test::commandApp(100, 80);
  JobSetup job = app->doc->job;
  job.name = "Sign";
  job.origin = soCenter;
  job.zZero = zzMachineBed;
  test::setCommandJob(*app, job);
  app->toolpathForm.safeZ = 5;
  app->toolpathForm.homeZ = 20;
  OutputJob out = makePostJob(*app);
  EXPECT_EQ(out.fileName, "Sign");
  // The centre of a 100 by 80 job lies at 50 and 40 from its corner.
  EXPECT_EQ(out.originX, 50);
  EXPECT_EQ(out.originY, 40);
  EXPECT_FALSE(out.zZeroTop);
  // The form's heights count from the material top. With the zero on the bed the 18 mm thickness
  // is added, the reverse of the subtraction done when a project is read.
  EXPECT_EQ(out.safeZ, 18 + 5);
  EXPECT_EQ(out.homeZ, 18 + 20);
  app->doc->filePath = "/somewhere/sign.torlen";
  // Once the document has a path, its file name, without the folder, takes the place of the job
  // name "Sign".
  EXPECT_EQ(makePostJob(*app).fileName, "sign.torlen");

  EXPECT_EQ(perToolFilePath("/a/b/part.nc", {gcodeCut("A", 3, 0, 0)}), "/a/b/part_T3.nc");

  // The selected toolpath on another sheet is not among those to save.
  ToolpathPtr here = gcodeCut("Here", 1, 0, 0), there = gcodeCut("There", 1, 0, 0);
  here->id = 1;
  there->id = 2;
  there->sheet = 1;
  here->visible = false;
  app->doc->toolpaths = {here, there};
  app->command.selectedToolpathId = 2;
  app->command.saveToolpathsChoice = 1;
  // Choice 1 skips "Here" because it is hidden, and "There" because it lies on another sheet.
  EXPECT_TRUE(toolpathsToSave(*app).empty());
  // Choice 0 goes by the selected toolpath, which is "There", and the sheet rule still keeps it
  // out.
  app->command.saveToolpathsChoice = 0;
  EXPECT_TRUE(toolpathsToSave(*app).empty());
  // Choice 2 takes the sheet's toolpaths whether visible or not, so the hidden "Here" is back.
  app->command.saveToolpathsChoice = 2;
  EXPECT_EQ(toolpathsToSave(*app), std::vector<ToolpathPtr>{here});

  // Two-sided: the other side first, then the active one.
  job.doubleSided = true;
  test::setCommandJob(*app, job);
  // Moved onto the sheet in view, so from here on only the side separates the two toolpaths.
  there->sheet = 0;
  there->side = 1;
  const std::vector<SideToolpaths> sides = toolpathsBySide(*app);
  ASSERT_EQ(sides.size(), 2u);
  EXPECT_EQ(sides[0].side, 1);
  EXPECT_EQ(sides[0].toolpaths, std::vector<ToolpathPtr>{there});
  EXPECT_EQ(sides[1].toolpaths, std::vector<ToolpathPtr>{here});
  // Unlike toolpathsBySide, this gives the active side only, though both toolpaths are now on the
  // same sheet.
  EXPECT_EQ(currentToolpaths(*app), std::vector<ToolpathPtr>{here});
}

}  // namespace
}  // namespace torlen
