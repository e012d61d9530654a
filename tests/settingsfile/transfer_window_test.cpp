// The Import and Export Settings window in real frames (the UI driver on a private X server with
// Mesa's software OpenGL): its pages, ticks and buttons as a user clicks them. Python's zipfile
// makes the archives a newer version would write.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "dialogs/common/common.h"
#include "settingsfile/transfer.h"
#include "settingsfile/transfer_steps.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "transfer_fixture.h"
#include "ui/core/context.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Drives the window by its visible texts. The X server is shared by the suite, while each test
// gets its own installation. frames() draws the window and records where each label landed, and
// click() looks a label up there and sends a mouse click to its middle in later frames. A label
// can therefore be found only after a frame has drawn it.
struct SettingsWindowTest : test::TransferFixture {
  static inline test::XServerEnvironment* server = nullptr;
  static void SetUpTestSuite() {
    server = new test::XServerEnvironment;
    server->SetUp();
  }
  static void TearDownTestSuite() {
    // The driver's window lives on this server, so it is closed before the server stops.
    test::UiDriver::get().close();
    server->TearDown();
    delete server;
  }
  void SetUp() override {
    TransferFixture::SetUp();
    installation = std::make_unique<test::Installation>(home.path() / "b", "Laser B");
    app = installation->app.get();
    driver.setUp(700, 700);
    // labelTexts is filled only while this is on, and shown(), click() and clickOtherTab() all
    // depend on it.
    driver.ctx().collectLabels = true;
    app->ui = driver.contextRef();
  }
  // The driver and its context are shared between tests, so the app lets go of the context before
  // its installation is destroyed.
  void TearDown() override { app->ui = nullptr; }

  // Runs n frames or as many as the script needs, whichever is more: with the default 3, a script
  // of 5 frames gets all 5.
  void frames(int n = 3, const test::UiScript& script = {}) {
    driver.run(
        script, [&](UiContext&, int) { settingsTransferWindow(*app); },
        std::max(n, script.frames()));
  }
  // A label that was not drawn gives an empty rectangle, so a width of 0 means "not on screen".
  UiRect labelRect(const std::string& text) {
    const auto found = driver.ctx().labelTexts.find(text);
    return found == driver.ctx().labelTexts.end() ? UiRect{} : found->second;
  }
  bool shown(const std::string& text) {
    // Positions from earlier frames would otherwise still be found, and a text that has since gone
    // would count as shown.
    driver.ctx().labelTexts.clear();
    frames(1);
    return labelRect(text).w > 0;
  }
  void click(const std::string& text) {
    driver.ctx().labelTexts.clear();
    frames(1);
    const UiRect r = labelRect(text);
    // A failed assertion leaves only this helper, so the calling test carries on and reports its
    // own failures too.
    ASSERT_GT(r.w, 0) << text;
    test::UiScript script;
    script.click(r.x + r.w / 2, r.y + r.h / 2).next();
    // The extra frame lets the window draw once more after the click has been handled.
    frames(script.frames() + 1, script);
  }
  // Clicks the other page's tab: it sits beside the selected one, whose top carries the accent
  // strip (the only accent above the page's first heading).
  void clickOtherTab() {
    driver.ctx().labelTexts.clear();
    frames(1);
    // Each page has its own first label below the tabs. Its top edge limits the search, so
    // accent-coloured parts further down the page are not taken for the strip.
    const UiRect heading = labelRect(settingsTransfer().page == 0 ? "Include" : "Choose file...");
    ASSERT_GT(heading.w, 0);
    const test::UiPicture& pic = driver.picture();
    const test::Rgba accent = test::bytesOf(driver.ctx().theme.accentColor);
    // x0 starts past the right edge and x1 before the left one, so the first matching pixel sets
    // both. y0 stays at -1 until a row matches, which the assertion below relies on.
    int x0 = pic.width, x1 = -1, y0 = -1;
    for (int y = 0; y < heading.y; ++y)
      for (int x = 0; x < pic.width; ++x) {
        const test::Rgba p = pic.at(x, y);
        // Each channel may differ by up to 3 from the theme's accent and still match.
        if (std::abs(p.r - accent.r) > 3 || std::abs(p.g - accent.g) > 3 ||
            std::abs(p.b - accent.b) > 3)
          continue;
        if (y0 < 0) y0 = y;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
      }
    ASSERT_GE(y0, 0) << "no selected tab";
    // The export tab is on the left, so the import tab is reached 15 pixels past the strip's right
    // end, and the export tab 15 pixels before its left end. The click lands 12 pixels below the
    // strip's top row, within the tab's height.
    const double x = settingsTransfer().page == 0 ? x1 + 15 : x0 - 15;
    test::UiScript script;
    script.click(x, y0 + 12).next();
    frames(script.frames() + 1, script);
  }
  // An archive of the preferences and the layout as another device writes it.
  std::string archiveFrom(const std::string& screen) {
    SettingsArchive archive;
    archive.appVersion = "1.1.2";
    archive.createdAt = 1797284100;
    archive.device = {std::string(16, 'd'), "WORKSHOP", "linux", screen};
    archive.sections[sskPreferences] = newSettingsSection(sskPreferences);
    // The grid value is the opposite of the app's, so taking the section makes a visible change.
    archive.sections[sskPreferences].settings =
        JsonValue(Json{{"showGrid", !app->settings.showGrid}});
    archive.sections[sskLayout] = newSettingsSection(sskLayout);
    archive.sections[sskLayout].settings = JsonValue(Json{{"uiScale", 1.5}});
    // This section holds no items. It is there so that a test can take its file out of the archive
    // while the manifest still lists it.
    archive.sections[sskMaterials] = newSettingsSection(sskMaterials);
    const std::string path = (home.path() / (screen + ".torlensettings")).string();
    writeFileAtomic(path, writeSettingsFile(archive));
    return path;
  }

  test::UiDriver& driver = test::UiDriver::get();
  std::unique_ptr<test::Installation> installation;
  AppState* app = nullptr;
};

TEST_F(SettingsWindowTest, ExportPageTicksAndItsButton) {
  // An empty path opens the window on the export page, with no file loaded.
  openSettingsTransfer(*app, "");
  frames();
  SettingsTransferState& state = settingsTransfer();
  EXPECT_EQ(state.page, 0);
  EXPECT_EQ(state.exportInclude,
            (std::array<bool, 8>{true, true, true, true, true, true, true, false}));
  EXPECT_TRUE(shown("My clipart (0 files)"));

  // Every tick off: Export... does nothing; one on again: it opens the chooser.
  for (int k = 0; k < kSettingsSectionCount; ++k)
    if (state.exportInclude[k]) {
      const auto kind = static_cast<SettingsSectionKind>(k);
      // The label is the title followed by the count text, so both are needed to find it. Clip art
      // starts without a tick and is skipped, since a click would turn it on.
      click(std::string(sectionTitle(kind)) + state.countTexts[kind]);
    }
  EXPECT_EQ(state.exportInclude, (std::array<bool, 8>{}));
  click("Export...");
  EXPECT_FALSE(fileChooserOpen(*app));
  click("Preferences");
  EXPECT_TRUE(state.exportInclude[sskPreferences]);
  click("Export...");
  EXPECT_TRUE(fileChooserOpen(*app));
  EXPECT_EQ(app->fileChooser.kind, foExportSettings);
}

TEST_F(SettingsWindowTest, AFileFromAPhoneStartsWithoutItsLayout) {
  openSettingsTransfer(*app, archiveFrom("mobile"));
  frames();
  SettingsTransferState& state = settingsTransfer();
  ASSERT_TRUE(state.fileLoaded) << state.loadError;
  EXPECT_EQ(state.page, 1);
  EXPECT_TRUE(shown("Made on a phone or tablet: its layout may not suit this screen."));
  EXPECT_FALSE(state.importInclude[sskLayout]);
  EXPECT_TRUE(state.importInclude[sskPreferences]);
  EXPECT_TRUE(shown("Made with Torlen 1.1.2 on WORKSHOP (Linux), " + dateText(1797284100) + "."));

  // The archive carries a scale of 1.5. The layout section is not ticked, so the import must leave
  // the present scale alone.
  const double scale = app->settings.uiScale;
  click("Import");
  EXPECT_EQ(state.messageIcon, icCheck) << state.message;
  EXPECT_EQ(app->settings.uiScale, scale);
  EXPECT_FALSE(state.undoBackupPath.empty());

  // Another page and back: the message goes, the file and the undo stay.
  const std::string backup = state.undoBackupPath;
  clickOtherTab();
  EXPECT_EQ(state.page, 0);
  EXPECT_TRUE(state.message.empty());
  clickOtherTab();
  EXPECT_EQ(state.page, 1);
  EXPECT_TRUE(state.fileLoaded);
  EXPECT_EQ(state.undoBackupPath, backup);
}

TEST_F(SettingsWindowTest, LeftOutSectionsAndADamagedFile) {
  // A newer version's section, and a listed section whose file is missing.
  const std::string path = archiveFrom("desktop");
  // Rewrites the archive in two ways: the materials file is dropped although the manifest still
  // lists it, and the manifest gains a "future" section that has no file and an id this version
  // does not know.
  const std::string script = R"(
import json, sys, zipfile
src, dst = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(src) as z:
    entries = [(i, z.read(i.filename)) for i in z.infolist()]
with zipfile.ZipFile(dst, "w") as out:
    for info, data in entries:
        if info.filename == "sections/materials.json":
            continue
        if info.filename == "manifest.json":
            manifest = json.loads(data)
            manifest["sections"].append({"id": "future", "title": "", "file": "sections/future.json",
                                         "version": 1, "minReader": 1, "items": 0, "bytes": 0})
            data = json.dumps(manifest).encode()
        out.writestr(info, data)
)";
  const std::string newer = (home.path() / "newer.torlensettings").string();
  test::runOrFail("python3 -c " + test::shellQuote(script) + " " + test::shellQuote(path) + " " +
                  test::shellQuote(newer));
  openSettingsTransfer(*app, newer);
  frames();
  SettingsTransferState& state = settingsTransfer();
  ASSERT_TRUE(state.fileLoaded) << state.loadError;
  // Materials appears by its title, while the unknown section has an empty title and so appears by
  // its id.
  EXPECT_TRUE(
      shown("Left out, this version of Torlen cannot read them: Materials, future. Update "
            "Torlen to import them."));
  // Labels are matched by their whole text, so the sentence above does not count. This shows that
  // no tick is offered for the section.
  EXPECT_FALSE(shown("Materials"));

  // A damaged file: the reader's message, and Import does nothing.
  const std::string damaged = (home.path() / "damaged.torlensettings").string();
  // The bytes begin with the zip signature, but no archive follows, so a check of the first bytes
  // alone would not reject the file.
  writeFileAtomic(damaged, "PK\x03\x04 not really");
  openImportFile(*app, damaged);
  frames();
  ASSERT_FALSE(state.loadError.empty());
  EXPECT_TRUE(shown(state.loadError));
  click("Import");
  EXPECT_TRUE(state.message.empty());
  EXPECT_TRUE(state.undoBackupPath.empty());
}

}  // namespace
}  // namespace torlen
