/*
 * Writes post files into temporary folders, loads them back and compares the resulting posts or
 * the error text. One test lists the built-in posts as a folder. The others share a fixture with a
 * user folder for their own files and a folder of built-in posts, which is passed to the loader as
 * a further place to look for bases. Together they fix how a post takes settings, VARs and blocks
 * from its POST_BASE, where a base is searched for, and which file an error names.
 */
#include "post/post_loading.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "base/errors.h"
#include "post/builtin_posts.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using test::TempDir;
using test::valueErrorOf;

namespace fs = std::filesystem;

// Replaces a file of the same name, which the loop over bad.pp relies on. The unnamed stream
// closes at the end of the statement, so the file is complete before it is loaded.
void put(const fs::path& path, std::string_view text) { std::ofstream(path) << text; }

std::string str(const fs::path& path) { return path.string(); }

// The built-in posts written into a folder, as the program writes them out at start.
void writeBuiltIns(const fs::path& folder) {
  for (const BuiltInPost& p : builtInPosts()) put(folder / std::string(p.fileName), p.text);
}

TEST(BuiltInPosts, TheTwelveLoadFromAFolder) {
  TempDir dir;
  writeBuiltIns(dir.path());
  std::vector<PostPtr> posts = listPostFolder(str(dir.path()), {});
  struct Row {
    const char* file;
    const char* name;
    const char* extension;
    bool inches;
    bool laser;
    double rapid;
    double spinup;
    std::size_t vars, blocks;
    std::int64_t lineStart;
  };
  // In listing order: file names with A-Z taken as a-z.
  const Row rows[] = {
      {"GCode_arcs_mm.pp", "G-Code Arcs (mm) (*.nc)", "nc", false, false, 3000, 8, 39, 15, 0},
      {"Grbl_inch.pp", "Grbl (inch) (*.gcode)", "gcode", true, false, 3000, 8, 39, 15, 0},
      {"Grbl_Laser_inch.pp", "Grbl Laser (inch) (*.gcode)", "gcode", true, true, 240, 0, 12, 10, 0},
      {"Grbl_Laser_mm.pp", "Grbl Laser (mm) (*.gcode)", "gcode", false, true, 6000, 0, 12, 10, 0},
      {"Grbl_Laser_Z_inch.pp", "Grbl Laser with Z (inch) (*.gcode)", "gcode", true, true, 240, 0,
       14, 10, 0},
      {"Grbl_Laser_Z_mm.pp", "Grbl Laser with Z (mm) (*.gcode)", "gcode", false, true, 6000, 0, 14,
       10, 0},
      {"Grbl_mm.pp", "Grbl (mm) (*.gcode)", "gcode", false, false, 3000, 8, 39, 15, 0},
      {"Laser_M3_mm.pp", "Laser M3 / M5 (mm) (*.nc)", "nc", false, true, 6000, 0, 10, 13, 0},
      {"Mach3_inch.pp", "Mach2/3 ATC Arcs (inch) (*.txt)", "txt", true, false, 3000, 8, 39, 15, 10},
      {"Mach3_mm.pp", "Mach2/3 ATC Arcs (mm) (*.txt)", "txt", false, false, 3000, 8, 39, 15, 10},
      {"OpenBuilds_inch.pp", "OpenBuilds (inch) (*.gcode)", "gcode", true, false, 3000, 8, 39, 15,
       0},
      {"OpenBuilds_mm.pp", "OpenBuilds (mm) (*.gcode)", "gcode", false, false, 3000, 8, 39, 15, 0},
  };
  ASSERT_EQ(builtInPosts().size(), 12u);
  // Stops here on a wrong count, as the loop reads rows[i] for each post and the checks after it
  // use fixed indexes.
  ASSERT_EQ(posts.size(), 12u);
  for (std::size_t i = 0; i < posts.size(); ++i) {
    const Row& r = rows[i];
    const Post& p = *posts[i];
    SCOPED_TRACE(r.file);
    EXPECT_EQ(p.path, str(dir.path() / r.file));
    EXPECT_EQ(p.name, r.name);
    EXPECT_EQ(p.fileExtension, r.extension);
    EXPECT_EQ(p.inches, r.inches);
    EXPECT_EQ(p.laserSupport, r.laser);
    EXPECT_EQ(p.rapidRate, r.rapid);
    EXPECT_EQ(p.spinupTime, r.spinup);
    EXPECT_EQ(p.vars.size(), r.vars);
    EXPECT_EQ(p.blocks.size(), r.blocks);
    EXPECT_EQ(p.lineEnding, "\r\n");
    EXPECT_EQ(p.lineNumberStart, r.lineStart);
    EXPECT_EQ(p.postBase, "");
    EXPECT_EQ(p.substitute, "");
  }
  // Spot checks of the texts themselves.
  const Post& grbl = *posts[6];
  EXPECT_EQ(grbl.blocks[0].name, "HEADER");
  EXPECT_EQ(grbl.blocks[0].lines.size(), 13u);
  EXPECT_EQ(grbl.blocks.back().name, "FOOTER");
  EXPECT_EQ(grbl.blocks.back().lines,
            (std::vector<std::string>{"G0[ZH]", "G0[XH][YH]", "M5", "M30"}));
  // By the order of the table, posts[3] is Grbl_Laser_mm.pp and posts[9] is Mach3_mm.pp. A new
  // built-in post that sorts earlier moves these indexes.
  const Post& laser = *posts[3];
  EXPECT_EQ(laser.vars[0].name, "POWER");
  EXPECT_EQ(laser.vars[0].multiplier, 10.0);
  const Post& mach = *posts[9];
  for (const PostBlock& b : mach.blocks)
    for (const std::string& line : b.lines) EXPECT_TRUE(line.starts_with("[N]")) << line;
}

class PostFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(builtIn.path());
    writeBuiltIns(builtIn.path());
  }
  PostPtr load(const std::string& file) {
    return loadPostFile(str(user / file), {str(builtIn.path())});
  }
  std::string loadError(const std::string& file) {
    return valueErrorOf([&] { load(file); });
  }
  TempDir builtIn;
  TempDir userDir;
  // Must stay below userDir: members are initialized in the order they are declared, and this one
  // reads userDir.
  fs::path user = userDir.path();
};

TEST_F(PostFolders, NamesFromTheFileOrTheBase) {
  // With neither POST_NAME nor a base, the name is the file name without .pp. In derived.pp the
  // base's name is taken instead.
  put(user / "My_post.pp", "begin HEADER\n\"G21\"");
  EXPECT_EQ(load("My_post.pp")->name, "My_post");
  put(user / "derived.pp", "POST_BASE = Grbl_mm\nUNITS = INCHES\nbegin RAPID_MOVE\n\"G0[X][Y]\"");
  PostPtr derived = load("derived.pp");
  EXPECT_EQ(derived->name, "Grbl (mm) (*.gcode)");
  EXPECT_TRUE(derived->inches);
  EXPECT_EQ(derived->postBase, "Grbl_mm");
  EXPECT_EQ(derived->path, str(user / "derived.pp"));
  EXPECT_EQ(derived->vars.size(), 39u);
  // Grbl_mm itself has 15 blocks: RAPID_MOVE replaces the inherited block and adds none.
  ASSERT_EQ(derived->blocks.size(), 15u);
  EXPECT_EQ(derived->blocks[4].name, "RAPID_MOVE");  // keeps the base's place
  EXPECT_EQ(derived->blocks[4].lines, std::vector<std::string>{"G0[X][Y]"});
  EXPECT_EQ(derived->settings.at("UNITS"), "INCHES");
  EXPECT_EQ(derived->settings.at("POST_BASE"), "Grbl_mm");
}

TEST_F(PostFolders, InheritedVarsAndBlocks) {
  put(user / "v.pp",
      "POST_BASE = Grbl_Laser_mm.pp\nPOST_NAME = Mine\nVAR X_POSITION = [X|A|X|1.1]\n"
      "VAR ARC_ANGLE = [ANG|A||1.1]\nbegin DWELL_MOVE\n\"G4[DWELL]\"");
  PostPtr p = load("v.pp");
  EXPECT_EQ(p->name, "Mine");
  // The base has 12 VARs and 10 blocks. X_POSITION replaces the base's VAR in its place, and
  // ARC_ANGLE is new and goes to the end, giving 13. DWELL_MOVE is added in the same way, giving
  // 11 blocks.
  ASSERT_EQ(p->vars.size(), 13u);
  EXPECT_EQ(p->vars[4].name, "X_POSITION");
  EXPECT_TRUE(p->vars[4].always);
  EXPECT_EQ(p->vars.back().name, "ARC_ANGLE");
  EXPECT_EQ(p->blocks.back().name, "DWELL_MOVE");
  EXPECT_EQ(p->blocks.size(), 11u);
}

TEST_F(PostFolders, BaseSearchOrder) {
  // A file named Grbl_mm without extension in the post's own folder comes first.
  put(user / "Grbl_mm", "POST_NAME = local\nbegin HEADER\n\"G21\"");
  put(user / "a.pp", "POST_BASE = Grbl_mm");
  EXPECT_EQ(load("a.pp")->name, "local");
  // With .pp written out, the local file Grbl_mm no longer matches and the search reaches the
  // built-in folder.
  put(user / "b.pp", "POST_BASE = Grbl_mm.pp");
  EXPECT_EQ(load("b.pp")->name, "Grbl (mm) (*.gcode)");
  put(user / "c.pp", "POST_BASE = Missing");
  // The message names the post's own folder and leaves out the built-in one, which was passed as
  // well. A post with no folder in its path, such as new.pp, gives a dot.
  EXPECT_EQ(loadError("c.pp"),
            str(user / "c.pp") + ": POST_BASE \"Missing\" not found in " + str(user));
  EXPECT_EQ(valueErrorOf([&] { buildPostFromText("POST_BASE = Missing", "new.pp", {}); }),
            "new.pp: POST_BASE \"Missing\" not found in .");
}

TEST_F(PostFolders, PostBaseMustBeABareFileName) {
  // Separators of both kinds and the dot names are refused with a message of their own instead of
  // "not found". This keeps a base name inside the posts folders; even sub/ and ./ forms are
  // refused.
  for (const char* value : {"/etc/passwd", "../../x", "..", ".", "sub/Grbl_mm", "a\\b", "./x.pp"}) {
    put(user / "bad.pp", std::string("POST_BASE = \"") + value + "\"\nbegin A\n\"x\"");
    EXPECT_EQ(loadError("bad.pp"), str(user / "bad.pp") +
                                       ": POST_BASE must name a post file in the posts folders, "
                                       "got '" +
                                       value + "'")
        << value;
  }
}

TEST_F(PostFolders, ChainsAndLoops) {
  // Eight bases above the post load; a ninth fails, named in the message.
  for (int i = 0; i <= 9; ++i) {
    // p0 to p8 hold just the name of the next file, and p9 holds the single block. From p1 the
    // chain has eight bases, p2 to p9; from p0 it has nine.
    std::string text = i == 9 ? "begin HEADER\n\"G21\"" : "POST_BASE = p" + std::to_string(i + 1);
    put(user / ("p" + std::to_string(i) + ".pp"), text);
  }
  EXPECT_EQ(load("p1.pp")->blocks.size(), 1u);
  EXPECT_EQ(loadError("p0.pp"),
            "POST_BASE chain too deep (circular reference?) at " + str(user / "p9.pp"));
  put(user / "ping.pp", "POST_BASE = pong\nbegin A\n\"x\"");
  put(user / "pong.pp", "POST_BASE = ping\nbegin A\n\"x\"");
  // A loop of two files ends in the same depth message. The 49 characters stop before the path, so
  // the test does not fix which of the two is named.
  EXPECT_EQ(loadError("ping.pp").substr(0, 49),
            "POST_BASE chain too deep (circular reference?) at");
  // Its own file by the same path is skipped: the search goes on into the built-in folder.
  put(user / "Grbl_mm.pp", "POST_BASE = Grbl_mm\nPOST_NAME = mine");
  EXPECT_EQ(load("Grbl_mm.pp")->name, "mine");
  EXPECT_EQ(load("Grbl_mm.pp")->blocks.size(), 15u);
  // Reached again under another spelling of its folder, it loads once more and then finds
  // only itself.
  put(user / "self.pp", "POST_BASE = self\nbegin A\n\"x\"");
  // From user/self.pp the search skips that same path, then finds user/./self.pp, which is spelled
  // differently. That one finds its own spelling in both places it looks, and the search ends.
  EXPECT_EQ(valueErrorOf([&] { loadPostFile(str(user / "self.pp"), {str(user / ".")}); }),
            str(user / "." / "self.pp") + ": POST_BASE \"self\" not found in " + str(user / "."));
}

TEST_F(PostFolders, ErrorsNameTheirFile) {
  // Settings and VARs alone are not enough: a block has to come from the file or, as in
  // no_blocks.pp, from its base.
  put(user / "only_settings.pp", "POST_NAME = x\nVAR X = [X|A|X|1.0]");
  EXPECT_EQ(loadError("only_settings.pp"),
            str(user / "only_settings.pp") + ": post-processor contains no 'begin' blocks");
  put(user / "no_blocks.pp", "POST_BASE = Grbl_mm\nPOST_NAME = x");
  EXPECT_EQ(load("no_blocks.pp")->name, "x");
  std::string broken;
  for (int i = 1; i < 12; ++i) broken += "+ comment\n";
  broken += "UNITS = cm\n";
  put(user / "broken_base.pp", broken);
  put(user / "child.pp", "POST_BASE = broken_base\nbegin A\n\"x\"");
  EXPECT_EQ(loadError("child.pp"), str(user / "broken_base.pp") +
                                       ": line 12: UNITS must be \"MM\" or \"INCHES\", got 'cm'");
  put(user / "own.pp", "POST_BASE = Grbl_mm\nhello");
  EXPECT_EQ(loadError("own.pp").substr(0, str(user / "own.pp").size() + 9),
            str(user / "own.pp") + ": line 2:");
  // A file that is not there raises IOError, while bad content raises ValueError, so loadError
  // does not fit here.
  EXPECT_THROW(load("absent.pp"), IOError);
}

TEST_F(PostFolders, ListingAFolder) {
  put(user / "POST.PP", "begin A\n\"x\"");
  put(user / "b.pp", "begin A\n\"x\"");
  put(user / "a_broken.pp", "UNITS = cm");
  put(user / "notes.txt", "begin A\n\"x\"");
  fs::create_directory(user / "x.pp");
  // A FIFO is no post: opening it would wait for a writer that never comes.
  ASSERT_EQ(mkfifo(str(user / "fifo.pp").c_str(), 0600), 0);
  // Two of the six entries are posts: .PP counts as .pp, and a_broken.pp is left out without an
  // error. b comes before POST because the order ignores case; by byte values POST would be first.
  std::vector<PostPtr> posts = listPostFolder(str(user), {});
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0]->name, "b");
  EXPECT_EQ(posts[1]->name, "POST");
  EXPECT_TRUE(listPostFolder(str(user / "missing"), {}).empty());
}

}  // namespace
}  // namespace torlen
