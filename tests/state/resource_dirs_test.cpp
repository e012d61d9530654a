// Oracles: cmp against Debian's DejaVu fonts, icotool and icns2png list the icon files,
// identify gives each PNG's size, the SVG importer reads the clip art.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "base/file_io.h"
#include "post/builtin_posts.h"
#include "state/app/app.h"
#include "state/app/app_steps.h"
#include "support/test_support.h"
#include "vectorio/svg/svg.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// A home of its own with every XDG folder in it.
class ResourceDirs : public testing::Test {
 protected:
  // The expected paths hang from here: a set lies in cache()/<set> and its marker beside it in
  // cache()/<set>.ok, not inside the set.
  fs::path cache() const { return home_.path() / "cache" / "Torlen" / "resources-862323021"; }

  // Has to stay the first member: members are initialised in the order they are declared, and the
  // variables below take their values from home_.path().
  test::TempDir home_;
  test::ScopedEnv homeVar_{"HOME", home_.path().string()};
  test::ScopedEnv config_{"XDG_CONFIG_HOME", (home_.path() / "config").string()};
  test::ScopedEnv cacheVar_{"XDG_CACHE_HOME", (home_.path() / "cache").string()};
  test::ScopedEnv state_{"XDG_STATE_HOME", (home_.path() / "state").string()};
};

// Uses lstat, so a link reports its own mode and not that of its target. If the call fails, the
// zeroed struct gives 0, which matches none of the expected modes. The mask drops the file type
// bits and keeps the permissions.
int modeOf(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return static_cast<int>(info.st_mode & 07777);
}

TEST_F(ResourceDirs, AnEmptyCacheGetsEverySetAndItsMarker) {
  for (const char* set : {"assets", "posts", "clipart"})
    EXPECT_EQ(writeOutAssets(set), (cache() / set).string());
  // A .ok file counts as a marker only when it lies directly in the cache folder; one inside a set
  // would count among the files and upset both totals.
  int files = 0, markers = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(cache())) {
    if (!e.is_regular_file()) continue;
    (e.path().extension() == ".ok" && e.path().parent_path() == cache() ? markers : files) += 1;
  }
  // The three sets give 49 files, and the examples written further down add 11, which together
  // make the 60 embedded assets.
  EXPECT_EQ(files, 49);
  EXPECT_EQ(markers, 3);
  EXPECT_EQ(embeddedAssets().size(), 60u);
  // The marker holds the hash of its set, and a later call compares against that to see whether
  // the set on disk is this program's.
  EXPECT_EQ(readWholeTextFile(cache() / "posts.ok"), assetSetHash("posts"));
  // Both levels must be private to the user, because a folder that others can write to is refused
  // on the next call.
  EXPECT_EQ(modeOf(home_.path() / "cache" / "Torlen"), 0700);
  EXPECT_EQ(modeOf(cache()), 0700);

  for (const char* font : {"DejaVuSans-Bold", "DejaVuSans-BoldOblique", "DejaVuSans-Oblique",
                           "DejaVuSans", "DejaVuSansMono"}) {
    const fs::path ours = cache() / "assets" / "fonts" / (std::string(font) + ".ttf");
    // cmp -s prints nothing and exits with 0 only when both files exist and have the same bytes.
    EXPECT_EQ(test::runCommand("cmp -s " + test::shellQuote(ours.string()) +
                               " /usr/share/fonts/truetype/dejavu/" + font + ".ttf")
                  .exitCode,
              0)
        << font;
  }
  for (const BuiltInPost& post : builtInPosts())
    EXPECT_EQ(readWholeTextFile(cache() / "posts" / post.fileName), post.text) << post.fileName;

  // The example projects and their list, as the repository keeps them.
  EXPECT_EQ(writeOutAssets("examples"), (cache() / "examples").string());
  EXPECT_TRUE(fs::exists(cache() / "examples.ok"));
  int examples = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(cache() / "examples")) {
    EXPECT_EQ(test::runCommand("cmp -s " + test::shellQuote(e.path().string()) + " " +
                               test::shellQuote(std::string(TORLEN_SOURCE_EXAMPLES) + "/" +
                                                e.path().filename().string()))
                  .exitCode,
              0)
        << e.path();
    examples += 1;
  }
  // The loop runs over what was written, so a missing example would go unnoticed without this
  // count.
  EXPECT_EQ(examples, 11);

  // A set the program carries nothing of gets its marker and no folder.
  EXPECT_EQ(writeOutAssets("nothing"), (cache() / "nothing").string());
  EXPECT_TRUE(fs::exists(cache() / "nothing.ok"));
  EXPECT_FALSE(fs::exists(cache() / "nothing"));
}

TEST_F(ResourceDirs, TheIconFilesHoldTheListedSizes) {
  const fs::path assets = writeOutAssets("assets");
  ASSERT_FALSE(assets.empty());
  for (const auto& [name, size] : std::map<std::string, int>{{"icon.png", 256},
                                                             {"icon_16.png", 16},
                                                             {"icon_32.png", 32},
                                                             {"icon_48.png", 48},
                                                             {"icon_64.png", 64},
                                                             {"icon_128.png", 128},
                                                             {"icon_512.png", 512}}) {
    // identify takes the format from the content of the file, so a file of another kind named .png
    // would show here.
    EXPECT_EQ(test::runOrFail("identify -format '%m %w %h' " +
                              test::shellQuote((assets / name).string())),
              "PNG " + std::to_string(size) + " " + std::to_string(size))
        << name;
  }
  const std::string ico =
      test::runOrFail("icotool -l " + test::shellQuote((assets / "torlen.ico").string()));
  std::string expected;
  // icotool numbers the entries from 1, so the order of the sizes in the loop is also the order
  // the icon file must keep.
  int index = 1;
  for (int size : {16, 32, 48, 64, 128, 256})
    expected += "--icon --index=" + std::to_string(index++) + " --width=" + std::to_string(size) +
                " --height=" + std::to_string(size) + " --bit-depth=32 --palette-size=0\n";
  EXPECT_EQ(ico, expected);
  // The entries are the PNG files themselves.
  test::TempDir out;
  // icotool builds the extracted names from index, size and depth: the sixth entry becomes
  // torlen_6_256x256x32.png.
  test::runOrFail("icotool -x -o " + test::shellQuote(out.path().string()) + " " +
                  test::shellQuote((assets / "torlen.ico").string()));
  EXPECT_EQ(test::runOrFail("identify -format '%m %w\\n' " +
                            test::shellQuote((out / "torlen_6_256x256x32.png").string())),
            "PNG 256\n");

  // The redirection puts whatever the tool prints on its error stream into the compared text as
  // well.
  const std::string icns = test::runOrFail(
      "icns2png -l " + test::shellQuote((assets / "torlen.icns").string()) + " 2>&1");
  for (const char* line : {"'icp4' 0x0 0-bit (460 bytes)", "'ic08' 256x256 32-bit icon",
                           "'ic09' 512x512 32-bit icon", "6 elements total"})
    EXPECT_NE(icns.find(line), std::string::npos) << line << " in\n" << icns;
  for (const char* type : {"'icp5'", "'icp6'", "'ic07'"})
    EXPECT_NE(icns.find(type), std::string::npos) << type;
  // The same 460 bytes are listed for 'icp4' above, so that entry is as long as the 16 pixel PNG.
  EXPECT_EQ(fs::file_size(assets / "icon_16.png"), 460u);
}

TEST_F(ResourceDirs, TheClipArtReadsBack) {
  const fs::path clipart = writeOutAssets("clipart");
  int drawings = 0;
  // Goes by the embedded list and not by the folder, so that a file which was not written fails
  // the read or the import.
  for (const EmbeddedAsset& asset : embeddedAssets()) {
    if (asset.folder != "clipart") continue;
    const fs::path file = clipart / asset.name;
    if (file.extension() == ".txt") {
      const std::string text = readWholeTextFile(file);
      // Each text is a single line ended by a newline, and the next check wants a drawing of the
      // same name beside it.
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << asset.name;
      EXPECT_TRUE(fs::exists(fs::path(file).replace_extension(".svg"))) << asset.name;
      continue;
    }
    ++drawings;
    EXPECT_FALSE(importSvgFile(file).shapes.empty()) << asset.name;
  }
  // Keeps the loop from passing when the list holds no clip art.
  EXPECT_EQ(drawings, 10);
}

TEST_F(ResourceDirs, AMarkerOfAnotherBuildMakesTheSetBeWrittenAgain) {
  const fs::path posts = writeOutAssets("posts");
  const fs::path grbl = posts / "Grbl_mm.pp";
  const std::string original = readWholeTextFile(grbl);
  // The files of an older build, with its marker.
  writeFileAtomic(grbl, std::string_view("; an older post\n"));
  writeFileAtomic(cache() / "posts.ok", std::string_view("0123456789abcdef"));
  // The marker no longer equals the hash of the set, so this call must replace the changed post
  // and then the marker.
  EXPECT_EQ(writeOutAssets("posts"), posts.string());
  EXPECT_EQ(readWholeTextFile(grbl), original);
  EXPECT_EQ(readWholeTextFile(cache() / "posts.ok"), assetSetHash("posts"));

  // A file deleted while this program's marker stands stays missing.
  fs::remove(grbl);
  // A matching marker is enough for the call to return the folder; the files behind it are not
  // looked at one by one.
  EXPECT_EQ(writeOutAssets("posts"), posts.string());
  EXPECT_FALSE(fs::exists(grbl));
  // Without the marker the whole set is written again.
  fs::remove(cache() / "posts.ok");
  writeOutAssets("posts");
  EXPECT_EQ(readWholeTextFile(grbl), original);
}

TEST_F(ResourceDirs, APlantedLinkIsReplacedNotFollowed) {
  const fs::path posts = writeOutAssets("posts");
  const fs::path outside = home_.path() / "outside.txt";
  writeFileAtomic(outside, std::string_view("keep me"));
  fs::remove(posts / "Mach3_mm.pp");
  fs::create_symlink(outside, posts / "Mach3_mm.pp");
  // The marker has to go, or the next call would take the set as complete and leave the link where
  // it is.
  fs::remove(cache() / "posts.ok");
  writeOutAssets("posts");
  EXPECT_FALSE(fs::is_symlink(posts / "Mach3_mm.pp"));
  EXPECT_NE(readWholeTextFile(posts / "Mach3_mm.pp"), "keep me");
  EXPECT_EQ(readWholeTextFile(outside), "keep me");
}

TEST_F(ResourceDirs, ACacheOthersMayWriteToIsRefused) {
  ASSERT_FALSE(writeOutAssets("posts").empty());
  // With its marker gone the set would have to be written, so a refusal shows twice: in the empty
  // result and in the marker that does not come back.
  fs::remove(cache() / "posts.ok");
  ::chmod(cache().c_str(), 0777);
  EXPECT_EQ(writeOutAssets("posts"), "");
  EXPECT_FALSE(fs::exists(cache() / "posts.ok"));
  ::chmod(cache().c_str(), 0700);
  ::chmod((home_.path() / "cache" / "Torlen").c_str(), 0770);
  // The parent folder counts too, and write permission for the group alone is enough to refuse it.
  EXPECT_EQ(writeOutAssets("posts"), "");
  ::chmod((home_.path() / "cache" / "Torlen").c_str(), 0700);
  // With both modes back at 0700 the same call works, so the refusals came from the modes. It also
  // restores the marker, which means the refusals below happen although the set is complete.
  EXPECT_EQ(writeOutAssets("posts"), (cache() / "posts").string());
  // A link in place of the cache folder is not the user's folder either.
  fs::rename(cache(), home_.path() / "moved");
  fs::create_directory_symlink(home_.path() / "moved", cache());
  EXPECT_EQ(writeOutAssets("posts"), "");
  // Giving a folder to another user needs root, so this part runs only there.
  if (::geteuid() == 0) {
    // Removes the link and not the folder behind it, which the rename then puts back in its place.
    fs::remove(cache());
    fs::rename(home_.path() / "moved", cache());
    ASSERT_EQ(::chown(cache().c_str(), 64999, 64999), 0);
    EXPECT_EQ(writeOutAssets("posts"), "");
  }
}

TEST_F(ResourceDirs, NoCacheFolderGivesTheFallback) {
  // A cache that cannot be made: the set is looked for beside the executable, where it is not.
  fs::create_directories(home_.path() / "cache");
  // A plain file where a folder is needed stops the creation even for root, whom missing
  // permissions would not stop.
  writeFileAtomic(home_.path() / "cache" / "Torlen", std::string_view("a file"));
  EXPECT_EQ(writeOutAssets("clipart"), "");
  const std::vector<std::string> candidates = resourceCandidates();
  ASSERT_EQ(candidates.size(), 3u);
  // One of the places beside the executable: the first, unless the build tree happens to hold a
  // folder of that name beside the test programs (tests/clipart does).
  const std::string found = findResourceDir("clipart");
  EXPECT_TRUE(std::any_of(candidates.begin(), candidates.end(), [&](const std::string& c) {
    return found == (fs::path(c) / "clipart").string();
  })) << found;
}

// Run as a copied executable by the case below: prints the folder of each set.
TEST(ResourceDirsChild, Report) {
  // In a normal run the variable is not set and this test is skipped; the next test sets it for
  // the copy it starts.
  if (!std::getenv("TORLEN_RESOURCE_REPORT")) GTEST_SKIP() << "run by ExecutableRelativeSets";
  for (const char* set : {"assets", "posts", "clipart", "examples"})
    std::cout << "resource " << set << " " << findResourceDir(set) << "\n";
}

TEST_F(ResourceDirs, SetsBesideTheExecutableWinAndTheWorkingFolderIsIgnored) {
  // <tree>/bin/<copy of this program>, sets beside it, beside its parent and installed.
  const fs::path tree = home_.path() / "tree";
  fs::create_directories(tree / "bin" / "assets");
  fs::create_directories(tree / "assets");
  fs::create_directories(tree / "clipart");
  fs::create_directories(tree / "share" / "torlen" / "posts");
  const fs::path program = tree / "bin" / "torlen";
  std::error_code error;
  // A hard link saves copying the program but cannot cross file systems, hence the copy when it
  // fails. A symbolic link would not do, because /proc/self/exe names the file behind it.
  fs::create_hard_link(fs::read_symlink("/proc/self/exe"), program, error);
  if (error) fs::copy_file(fs::read_symlink("/proc/self/exe"), program);
  // A working folder holding every set: none of them may be used.
  const fs::path work = home_.path() / "work";
  for (const char* set : {"assets", "posts", "clipart", "examples"})
    fs::create_directories(work / set);
  // The child inherits the HOME and XDG variables of the fixture, so its cache is the one cache()
  // names. The cd puts it into the folder of decoys.
  const std::string output = test::runOrFail(
      "cd " + test::shellQuote(work.string()) + " && TORLEN_RESOURCE_REPORT=1 " +
      test::shellQuote(program.string()) + " --gtest_filter=ResourceDirsChild.Report");
  std::map<std::string, std::string> found;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string tag, set, folder;
    // The test runner prints lines of its own around the report; the first word tells the two
    // apart.
    if (words >> tag >> set >> folder && tag == "resource") found[set] = folder;
  }
  // assets exists beside the program and beside its parent, and the nearer one wins.
  EXPECT_EQ(found["assets"], (tree / "bin" / "assets").string());
  EXPECT_EQ(found["clipart"], (tree / "clipart").string());
  EXPECT_EQ(found["posts"], (tree / "share" / "torlen" / "posts").string());
  // The tree holds no examples, so the set is written to the cache, although the working folder
  // has one of that name.
  EXPECT_EQ(found["examples"], (cache() / "examples").string());
}

}  // namespace
}  // namespace torlen
