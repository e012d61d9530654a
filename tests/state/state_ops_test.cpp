/*
 * Checks operations that work on the application state: the recent file list, the fonts for pages,
 * the ranking of named values and a few small services. The first two tests point the state at a
 * temporary directory, so that what is saved or loaded there does not touch the user's files. Each
 * test that needs a state makes a fresh one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fonts/atlas/atlas.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/core/core.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// TORLEN_SOURCE_DIR must be set when the tests run, since getenv returns null otherwise and a path
// cannot be made from null.
fs::path repoFontsDir() {
  return fs::path(std::getenv("TORLEN_SOURCE_DIR")) / "assets" / "assets" / "fonts";
}

TEST(StateOps, RecentFilesMoveToTheFront) {
  test::TempDir dir;
  AppStateRef app = newAppState(nullptr);
  // Must come before addRecentFile, which writes settings.json into this directory.
  app->settingsDir = dir.path().string();
  app->settings.recentFiles = {"/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h"};
  addRecentFile(*app, "/c");
  // "/c" moves from the third place instead of appearing twice, and the list stays at eight.
  EXPECT_EQ(app->settings.recentFiles,
            (std::vector<std::string>{"/c", "/a", "/b", "/d", "/e", "/f", "/g", "/h"}));
  addRecentFile(*app, "/i");
  // A new path on a full list pushes out the last one, "/h".
  EXPECT_EQ(app->settings.recentFiles,
            (std::vector<std::string>{"/i", "/c", "/a", "/b", "/d", "/e", "/f", "/g"}));
  // Paths compare byte for byte.
  addRecentFile(*app, "/a/");
  EXPECT_EQ(app->settings.recentFiles[0], "/a/");
  EXPECT_EQ(app->settings.recentFiles[3], "/a");
  // The search text includes the quotes, so "/a" in the file cannot pass for "/a/".
  const Bytes saved = test::readFile(dir / "settings.json");
  EXPECT_NE(std::string(saved.begin(), saved.end()).find("\"/a/\""), std::string::npos);
}

TEST(StateOps, PageFontsFallBackAndLoadOnce) {
  test::TempDir dir;
  fs::create_directories(dir / "fonts");
  fs::copy_file(repoFontsDir() / "DejaVuSans-Oblique.ttf", dir / "fonts/DejaVuSans-Oblique.ttf");
  // A file that is no font gives the fallback too.
  test::writeFile(dir / "fonts/DejaVuSans-BoldOblique.ttf", Bytes{'n', 'o', 't'});
  AppStateRef app = newAppState(nullptr);
  app->assetsDir = dir.path().string();
  app->ui = std::make_shared<UiContext>();
  app->ui->regularAtlas = loadGlyphAtlas((repoFontsDir() / "DejaVuSans.ttf").string(), {});
  app->ui->boldAtlas = loadGlyphAtlas((repoFontsDir() / "DejaVuSans-Bold.ttf").string(), {});

  // These compare pointers, so a fallback must be the very atlas the UI holds. Mono has no file
  // here and gets the regular atlas; the unreadable bold oblique gets the bold one.
  EXPECT_EQ(loadPageFonts(*app, pfRegular), app->ui->regularAtlas);
  EXPECT_EQ(loadPageFonts(*app, pfBold), app->ui->boldAtlas);
  EXPECT_EQ(loadPageFonts(*app, pfMono), app->ui->regularAtlas);
  EXPECT_EQ(loadPageFonts(*app, pfBoldOblique), app->ui->boldAtlas);
  const auto oblique = loadPageFonts(*app, pfOblique);
  ASSERT_TRUE(oblique && oblique->font);
  EXPECT_NE(oblique, app->ui->regularAtlas);
  EXPECT_GT(measureText(*oblique, "Page", 20), 0);

  // The missing file is not looked for again: once there, it still is not read.
  fs::copy_file(repoFontsDir() / "DejaVuSansMono.ttf", dir / "fonts/DejaVuSansMono.ttf");
  EXPECT_EQ(loadPageFonts(*app, pfMono), app->ui->regularAtlas);
  // The same pointer as before shows that the loaded atlas is kept and reused.
  EXPECT_EQ(loadPageFonts(*app, pfOblique), oblique);
}

TEST(StateOps, TopByValueKeepsEqualValuesInOrder) {
  const std::vector<std::string> names = {"a", "b", "c", "d", "e"};
  const std::vector<double> values = {1, 3, std::nan(""), 3, 2};
  using Pairs = std::vector<std::pair<std::string, double>>;
  // "b" and "d" tie at 3 and keep their input order, then comes "e" with 2.
  EXPECT_EQ(topByValue(names, values, 3), (Pairs{{"b", 3}, {"d", 3}, {"e", 2}}));
  const Pairs all = topByValue(names, values, 9);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[3], (std::pair<std::string, double>{"a", 1}));
  // Only the name is checked, because NaN never equals itself. It sorts behind the real numbers.
  EXPECT_EQ(all[4].first, "c");
  EXPECT_TRUE(topByValue(names, values, -1).empty());
}

TEST(StateOps, SmallServices) {
  AppStateRef app = newAppState(nullptr);
  EXPECT_FALSE(multiSelectOn(*app));
  app->interactiveTools.addToSelectionToggle = 1;
  EXPECT_TRUE(multiSelectOn(*app));

  EXPECT_EQ(currentDir(), fs::current_path().string());
  TimingStamp a, b;
  stampNow(a);
  stampNow(b);
  EXPECT_GT(a.timeNs, 0);
  // Two stamps in a row may read the same clock value, so equal is allowed.
  EXPECT_GE(b.timeNs, a.timeNs);
}

}  // namespace
}  // namespace torlen
