/*
 * Moves settings between temporary installations and checks what reaches their stores on disk and
 * in memory. Some tests take the window's path, where exportSettingsTo writes a file,
 * openImportFile loads it into the shared settingsTransfer() state, runImport applies the ticked
 * sections and undoImport takes that back. Others build a SettingsArchive by hand and pass it
 * straight to applySettingsArchive, which returns one result line per section. The order matters
 * on the window's path, as the import works on the file opened last and the undo on the backup the
 * import left.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "base/file_io.h"
#include "machine/machineprofiles/machineprofiles.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "settingsfile/transfer.h"
#include "settingsfile/transfer_steps.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
#include "state/stores/stores.h"
#include "support/test_support.h"
#include "tools/tool.h"
#include "transfer_fixture.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test::Installation;
using test::parseJsonFile;

class SettingsTransferTest : public test::TransferFixture {};

// The name goes into the text, so a file's content shows which installation it came from.
std::string postText(const std::string& name) { return "(" + name + ")\nG21\n"; }

TEST_F(SettingsTransferTest, ExportImportAndUndoBringEverythingBack) {
  Installation a(home.path() / "a", "Router A");
  // A change in each settings section.
  a.app->settings.showGrid = !a.app->settings.showGrid;
  a.app->settings.uiScale = 1.25;
  a.app->settings.companyName = "Oak & Ash";
  a.app->settings.probeFeed = 55;
  a.app->settings.lastPost = "Grbl Custom";
  a.app->settings.toolFolders = {"Router bits"};
  a.app->settings.lastForms = JsonValue(Json{{"profile", {{"toolId", 2}}}});
  fs::create_directories(fs::path(a.app->settingsDir) / "posts");
  writeFileAtomic(fs::path(a.app->settingsDir) / "posts" / "Grbl Custom.pp", postText("a"));
  const std::string file = (home.path() / "Shop.torlensettings").string();
  // The mask 0x7f sets bits 0 to 6, which is every section but clip art at bit 7 (0x80).
  ASSERT_EQ(exportSettingsTo(*a.app, file, 0x7f), "");

  Installation b(home.path() / "b", "Laser B");
  b.app->tools.front()->diameter += 1;
  // A remembered form choice is set here so that the import has something to clear (set becomes 0
  // below) and the undo something to bring back.
  b.app->formCache.choices[3].set = 1;
  b.app->formCache.choices[3].toolIdx = 4;
  // This must be a copy, because the import changes the choices in place and the undo is compared
  // with these values.
  const auto choices = b.app->formCache.choices;
  saveTools(*b.app);
  saveSettings(*b.app);
  b.resume();
  // Both snapshots are taken after the saves, so they hold the edited tool and the settings as
  // they stand on disk just before the import.
  const auto before = b.stores();
  const Json settingsBefore = parseJsonFile(fs::path(b.app->settingsDir) / "settings.json");

  openImportFile(*b.app, file);
  SettingsTransferState& state = settingsTransfer();
  ASSERT_TRUE(state.fileLoaded) << state.loadError;
  EXPECT_EQ(state.page, 1);
  // Installation b keeps its own machine and gains the file's, so the merge ends with two: its own
  // first, then "Router A" at index 1.
  runImport(*b.app);
  EXPECT_EQ(state.messageIcon, icCheck) << state.message;
  EXPECT_TRUE(state.message.starts_with("Imported from Shop.torlensettings:\nPreferences: taken\n"))
      << state.message;
  EXPECT_NE(state.message.find("Machines: 1 added"), std::string::npos) << state.message;
  EXPECT_NE(state.message.find("Post processors: 1 added"), std::string::npos) << state.message;
  EXPECT_EQ(b.app->settings.showGrid, a.app->settings.showGrid);
  EXPECT_EQ(b.app->settings.uiScale, 1.25);
  EXPECT_EQ(b.app->settings.companyName, "Oak & Ash");
  EXPECT_EQ(b.app->settings.probeFeed, 55);
  EXPECT_EQ(b.app->settings.toolFolders, a.app->settings.toolFolders);
  EXPECT_EQ(b.app->formCache.choices[3].set, 0);
  ASSERT_EQ(b.app->machines.size(), 2u);
  EXPECT_EQ(b.app->machines[1].name, "Router A");
  EXPECT_EQ(b.text("posts/Grbl Custom.pp"), postText("a"));
  ASSERT_FALSE(state.undoBackupPath.empty());

  undoImport(*b.app);
  EXPECT_EQ(state.messageIcon, icUndo) << state.message;
  EXPECT_TRUE(state.undoBackupPath.empty());
  EXPECT_EQ(b.stores(), before);
  const Json settingsAfter = parseJsonFile(fs::path(b.app->settingsDir) / "settings.json");
  // Kinds 0 to 5 are compared section by section, which lets a failure name the section. Their
  // change times are compared too: an undo that restored the values but stamped them with a new
  // time would fail here.
  for (int k = 0; k < 6; ++k) {
    const auto kind = static_cast<SettingsSectionKind>(k);
    EXPECT_EQ(sectionSettings(kind, settingsAfter), sectionSettings(kind, settingsBefore)) << k;
    EXPECT_EQ(settingsAfter["sectionTimes"][std::string(sectionId(kind))],
              settingsBefore["sectionTimes"][std::string(sectionId(kind))])
        << k;
  }
  for (std::size_t i = 0; i < choices.size(); ++i) {
    EXPECT_EQ(b.app->formCache.choices[i].set, choices[i].set) << i;
    EXPECT_EQ(b.app->formCache.choices[i].toolIdx, choices[i].toolIdx) << i;
  }
  EXPECT_EQ(b.app->settings.companyName, "");
}

TEST_F(SettingsTransferTest, ReplaceBringsTheFilesToolBackAndUndoKeepsTheChange) {
  Installation a(home.path() / "a", "Router A");
  const std::string file = (home.path() / "tools.torlensettings").string();
  ASSERT_EQ(exportSettingsTo(*a.app, file, sectionBit(sskTools)), "");
  // Nothing edits the tool between the export and this line, so the value equals the one in the
  // file.
  const double diameter = a.app->tools.front()->diameter;

  a.app->tools.front()->diameter = diameter + 2;
  saveTools(*a.app);
  openImportFile(*a.app, file);
  // Merge is the starting mode, so replace has to be chosen before runImport. With a diameter d in
  // the file and a local edit to d + 2, the import gives d and the undo gives d + 2 again.
  settingsTransfer().importMode = imReplace;
  runImport(*a.app);
  EXPECT_EQ(settingsTransfer().message,
            "Imported from tools.torlensettings:\nTool Database: 1 updated")
      << settingsTransfer().message;
  EXPECT_EQ(a.app->tools.front()->diameter, diameter);
  undoImport(*a.app);
  EXPECT_EQ(a.app->tools.front()->diameter, diameter + 2);
}

// A section brings only its own keys, and counters never go back.
TEST_F(SettingsTransferTest, AnImportTakesOnlyTheSectionsKeysAndNeverLowersCounters) {
  Installation b(home.path() / "b", "Laser B");
  // The archive below carries 3 for this counter. The import keeps the larger of the two, so 40
  // stays and no invoice number comes up twice.
  b.app->settings.quoting.nextInvoice = 40;
  saveSettings(*b.app);
  const std::int64_t version = b.app->settings.toolLibraryVersion;
  SettingsArchive archive;
  archive.device.system = "linux";
  archive.sections[sskPreferences] = newSettingsSection(sskPreferences);
  // Each section gets a key that is its own and one that is not: showGrid belongs to the
  // preferences while dockLayout does not, and companyLogo is not taken from the sheet details.
  // The foreign keys are dropped without a failure, so both sections still report "taken".
  archive.sections[sskPreferences].settings =
      JsonValue(Json{{"showGrid", !b.app->settings.showGrid}, {"dockLayout", "[1]"}});
  archive.sections[sskSheets] = newSettingsSection(sskSheets);
  archive.sections[sskSheets].settings =
      JsonValue(Json{{"quoting", {{"nextInvoice", 3}}}, {"companyLogo", "/etc/passwd"}});
  archive.sections[sskTools] = newSettingsSection(sskTools);
  archive.sections[sskTools].settings = JsonValue(Json{{"toolLibraryVersion", 1}});
  const bool grid = b.app->settings.showGrid;
  const std::string layout = b.app->settings.dockLayout;
  // The result lines come in the order of the section kinds, one for each bit set in the mask.
  const auto lines = applySettingsArchive(
      *b.app, archive, sectionBit(sskPreferences) | sectionBit(sskSheets) | sectionBit(sskTools),
      imMerge);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Preferences: taken");
  EXPECT_EQ(lines[1], "Setup sheet details: taken");
  EXPECT_EQ(b.app->settings.showGrid, !grid);
  EXPECT_EQ(b.app->settings.dockLayout, layout);
  EXPECT_EQ(b.app->settings.quoting.nextInvoice, 40);
  EXPECT_EQ(b.app->settings.companyLogo, "");
  EXPECT_EQ(b.app->settings.toolLibraryVersion, version);
}

// A post processor travels whole inside the item's data, name and text together, and needs no
// entry in archive.files. Its uid is derived from the file name.
SettingsItem postItem(const std::string& file, const std::string& text) {
  SettingsItem item;
  item.uid = itemUid("post", file);
  item.name = file;
  item.modified = 1700000000.5;
  item.data = JsonValue(Json{{"file", file}, {"text", text}});
  return item;
}

TEST_F(SettingsTransferTest, FilesFromAnArchiveStayInsideTheirFolders) {
  Installation b(home.path() / "b", "Laser B");
  SettingsArchive archive;
  archive.device.system = "linux";
  SettingsSection posts = newSettingsSection(sskPosts);
  // The first name loses its "..\" part and is written as posts/Router.pp, so a backslash counts
  // as a separator on Linux as well. The second is refused for its ending. That gives "1 added, 1
  // not written".
  posts.items = {postItem("..\\Router.pp", "router"), postItem("notes.txt", "notes")};
  archive.sections[sskPosts] = posts;
  // A link in the clip-art folder pointing out of it receives nothing.
  const fs::path outside = home.path() / "outside";
  fs::create_directories(outside);
  fs::create_directories(clipartFolder(*b.app));
  fs::create_symlink(outside, fs::path(clipartFolder(*b.app)) / "Signs");
  SettingsSection clips = newSettingsSection(sskClipart);
  // The first path would pass through the link, the second climbs out of the folder, and only the
  // third stays inside. Hence one added and two not written.
  for (const char* path : {"Signs/arrow.svg", "../x.svg", "Animals/cat.svg"}) {
    SettingsItem item;
    item.uid = itemUid("clip", path);
    item.name = path;
    item.modified = 1700000000.25;
    item.data = JsonValue(Json{{"path", path}});
    // item.file is the key under which the clip's bytes are stored in archive.files, so both have
    // to use the same string.
    item.file = std::string("files/clipart/") + path;
    archive.files[item.file] = Bytes{'<', 's', '>'};
    clips.items.push_back(item);
  }
  archive.sections[sskClipart] = clips;
  const auto lines =
      applySettingsArchive(*b.app, archive, sectionBit(sskPosts) | sectionBit(sskClipart), imMerge);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Post processors: 1 added, 1 not written");
  EXPECT_EQ(lines[1], "My clipart: 1 added, 2 not written");
  EXPECT_EQ(b.text("posts/Router.pp"), "router");
  EXPECT_FALSE(fs::exists(fs::path(b.app->settingsDir) / "posts" / "notes.txt"));
  EXPECT_TRUE(fs::is_empty(outside));
  const fs::path cat = fs::path(clipartFolder(*b.app)) / "Animals" / "cat.svg";
  EXPECT_TRUE(fs::exists(cat));
  // The written file takes the item's time, fraction included. Doubles near 1.7e9 are about 2.4e-7
  // apart, so the tolerance covers only a few steps.
  EXPECT_NEAR(fileModifiedTime(cat.string()), 1700000000.25, 1e-6);
}

TEST_F(SettingsTransferTest, TextsOfTheWindow) {
  EXPECT_EQ(byteSizeText(0), "0 bytes");
  EXPECT_EQ(byteSizeText(1023), "1023 bytes");
  EXPECT_EQ(byteSizeText(1024), "1 KB");
  // Kilobytes are cut, not rounded: 1048575 / 1024 is 1023.999, shown as 1023, so "1024 KB" never
  // appears just below the first megabyte.
  EXPECT_EQ(byteSizeText(1048575), "1023 KB");
  EXPECT_EQ(byteSizeText(1048576), "1.0 MB");
  EXPECT_EQ(countText(1, "machine", "machines"), "1 machine");
  EXPECT_EQ(countText(0, "machine", "machines"), "0 machines");
  {
    // With no COMPUTERNAME set, the device name comes from HOSTNAME. The scope ends before
    // deviceId() is called, so the changed environment covers only the name checks.
    test::ScopedEnv computer("COMPUTERNAME", std::nullopt);
    test::ScopedEnv host("HOSTNAME", "WORKSHOP");
    EXPECT_EQ(deviceName(), "WORKSHOP");
    EXPECT_TRUE(suggestedExportName().starts_with("Torlen settings WORKSHOP 2"));
    EXPECT_TRUE(suggestedExportName().ends_with(".torlensettings"));
  }
  EXPECT_EQ(deviceId().size(), 16u);
  EXPECT_EQ(dateText(std::nan("")), "an unknown date");
}

}  // namespace
}  // namespace torlen
