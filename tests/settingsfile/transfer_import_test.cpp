// Exports read by others (Python's zipfile and json, jq, cmp, stat, sha256sum), the round trip
// between two installations, merges of lists changed on both sides, backups and a failed
// import that the undo takes back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "commands/files/files.h"
#include "document/material.h"
#include "settingsfile/transfer.h"
#include "settingsfile/transfer_steps.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "tools/tool_json.h"
#include "transfer_fixture.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test::Installation;
using test::parseJsonFile;
using test::runOrFail;
using test::shellQuote;

// One bit per section, eight in all: clearing the layout bit in the first test leaves the seven
// section ids it lists. A section whose bit lies above the low eight would not be exported by the
// tests that pass this mask.
constexpr SettingsSectionSet kEverySection = 0xff;

// printf '%s' adds no newline, which would otherwise change the hash. cut drops the file name
// column that sha256sum prints after the 64 hex digits, and substr drops the line end after them.
std::string sha256Of(const std::string& text) {
  return runOrFail("printf '%s' " + shellQuote(text) + " | sha256sum | cut -c1-64").substr(0, 64);
}

// The settings folder of the oracles: two machines, three own posts beside a folder named
// old.pp, 300 tools, five materials, a logo and clip art with two hidden files.
void seed(Installation& a) {
  // The fixture's constructor has already stored one machine on /dev/ttyUSB0, so this makes two.
  // The round trip counts on exactly two: B ends with three after a merge and with two after a
  // replace.
  MachineProfile second = newMachineProfile("Laser Two");
  second.port = "/dev/ttyACM0";
  a.app->machines.push_back(second);
  commitMachines(*a.app);
  const fs::path posts = postsFolder(*a.app);
  // A directory with a post's extension: listing by name alone would take it for a post, yet the
  // export must hold three posts, not four.
  fs::create_directories(posts / "old.pp");
  // The capitals matter twice: the extension must be matched whatever its case, and the item's uid
  // is made from the lower-case name while the name itself keeps its spelling.
  writeFileAtomic(posts / "Grbl Custom.PP", "(grbl)\nG21 G90\n");
  writeFileAtomic(posts / "laser.pp", "(laser)\nM3 S0\n");
  writeFileAtomic(posts / "mach3.pp", "(mach3)\nG20\n");
  a.app->tools.clear();
  for (int i = 0; i < 300; ++i) {
    // Diameters run from 1.00 to 3.99 and ids from 1 to 300, so no two tools are equal and a lost
    // or swapped one shows up in the comparisons.
    ToolPtr tool = newTool("Cutter " + std::to_string(i), tkEndMill, 1 + i * 0.01);
    tool->id = i + 1;
    a.app->tools.push_back(tool);
  }
  saveTools(*a.app);
  a.app->materials.clear();
  for (const char* name : {"Oak", "Ash", "Walnut", "Cherry", "Birch ply"}) {
    auto material = std::make_shared<Material>();
    material->name = name;
    a.app->materials.push_back(material);
  }
  saveMaterials(*a.app);
  const fs::path logo = a.folder() / "Shop.JPG";
  // The bytes begin with the JPEG signature and include a zero, so the logo has to travel as
  // binary data. Its upper-case extension is expected to come out as logo.jpg.
  test::writeFile(logo, Bytes{0xff, 0xd8, 0xff, 0xe0, 'J', 'F', 'I', 'F', 0, 1});
  a.app->settings.companyLogo = logo.string();
  a.app->settings.companyName = "Oak & Ash";
  saveSettings(*a.app);
  // clips() points XDG_DATA_HOME at this installation before it asks for the folder, so the clip
  // art lands in its own data home even if another installation was used last.
  const fs::path clips = a.clips();
  fs::create_directories(clips / "Animals");
  writeFileAtomic(clips / "Animals" / "cat.torlenclip", std::string(700, 'c'));
  writeFileAtomic(clips / ".DS_Store", "mac");
  writeFileAtomic(clips / "Animals" / ".hidden.svg", "<svg/>");
}

// What Python's zipfile and json read of an archive.
Json readWithPython(const std::string& archive) {
  // The slice n[9:-5] cuts "sections/" (9 characters) and ".json" (5), so "sections/tools.json"
  // becomes "tools". Python dictionaries and ordered_json both keep insertion order, so the caller
  // sees the sections in the order of the archive.
  const std::string script = R"(
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
out = {"names": z.namelist(), "sections": {}}
out["manifest"] = json.loads(z.read("manifest.json"))
for n in z.namelist():
    if n.startswith("sections/"):
        out["sections"][n[9:-5]] = json.loads(z.read(n))
print(json.dumps(out))
)";
  return Json::parse(runOrFail("python3 -c " + shellQuote(script) + " " + shellQuote(archive)));
}

// Gives the full names, prefix included, in archive order. An empty result means that nothing lies
// under the prefix.
std::vector<std::string> namesUnder(const Json& names, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& name : names)
    if (name.get<std::string>().starts_with(prefix)) out.push_back(name.get<std::string>());
  return out;
}

// uid, name and modified of each item.
Json stamps(const Json& items) {
  // Starting from an array makes an empty list compare as [] and not as null. Each item must have
  // all three keys, because operator[] on a const JSON object does not check for a missing one.
  Json out = Json::array();
  for (const auto& item : items) out.push_back({item["uid"], item["name"], item["modified"]});
  return out;
}

class SettingsExportOracles : public test::TransferFixture {};

TEST_F(SettingsExportOracles, OthersReadTheSeededFolder) {
  // The device id in the manifest is derived from the machine's id. Fixing that id before the
  // export lets the test compute the expected value itself.
  test::ScopedEnv machine("TORLEN_MACHINE_ID", "test-machine");
  Installation a(home.path() / "a", "Router A");
  seed(a);
  const std::string file = (home.path() / "seeded.torlensettings").string();
  const SettingsSectionSet ticked = kEverySection & ~sectionBit(sskLayout);
  // An empty string is success and any other text is the error, so comparing with "" also prints
  // the reason when the export fails.
  ASSERT_EQ(exportSettingsTo(*a.app, file, ticked), "");
  const Json read = readWithPython(file);

  std::vector<std::string> ids;
  for (const auto& [id, section] : read["sections"].items()) ids.push_back(id);
  // Compared as a list, so the order of the sections in the archive is checked along with their
  // presence. The missing "layout" is the section left unticked above.
  EXPECT_EQ(ids, (std::vector<std::string>{"preferences", "sheets", "machines", "posts", "tools",
                                           "materials", "clipart"}));
  const Json& sections = read["sections"];
  const std::pair<const char*, const char*> stores[] = {
      {"tools", "tools.json"}, {"materials", "materials.json"}, {"machines", "machines.json"}};
  for (const auto& [id, store] : stores) {
    // The lists are compared in order, so the archive must keep the order of the store as well as
    // each uid, name and time.
    EXPECT_EQ(stamps(sections[id]["items"]), stamps(parseJsonFile(a.folder() / store))) << id;
  }
  EXPECT_EQ(sections["tools"]["items"].size(), 300u);

  const Json& posts = sections["posts"]["items"];
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[0]["name"], "Grbl Custom.PP");
  // The uid depends on the kind and the lower-case name alone: the first 32 hex digits of the
  // hash. The same post therefore gets the same uid in each installation, which lets a merge match
  // it without a stored id.
  EXPECT_EQ(posts[0]["uid"], sha256Of("torlen-item|post|grbl custom.pp").substr(0, 32));
  for (const auto& post : posts) {
    const fs::path copy = home.path() / "post.txt";
    writeFileAtomic(copy, post["data"]["text"].get<std::string>());
    // The text has passed through JSON escaping, so it is written back to a file and compared byte
    // for byte with the post on disk. cmp reports a difference through its exit status.
    runOrFail(
        "cmp " + shellQuote(copy.string()) + " " +
        shellQuote((fs::path(postsFolder(*a.app)) / post["name"].get<std::string>()).string()));
  }

  // Exactly one entry: the two files whose names start with a dot were seeded next to it and must
  // not be in the archive.
  EXPECT_EQ(namesUnder(read["names"], "files/clipart/"),
            std::vector<std::string>{"files/clipart/Animals/cat.torlenclip"});
  // Python writes through stdout.buffer because print would treat the bytes as text and add a line
  // end. The cd lets the script name the archive without a path, so no second level of quoting is
  // needed.
  runOrFail("cd " + shellQuote(home.path().string()) +
            " && python3 -c \"import zipfile,sys; "
            "sys.stdout.buffer.write(zipfile.ZipFile('seeded.torlensettings').read("
            "'files/clipart/Animals/cat.torlenclip'))\" > cat.out && cmp cat.out " +
            shellQuote((a.clips() / "Animals" / "cat.torlenclip").string()));
  EXPECT_EQ(namesUnder(read["names"], "files/sheets/"),
            std::vector<std::string>{"files/sheets/logo.jpg"});
  // The logo's setting is a path on this machine and means nothing elsewhere. The section names
  // the archive entry instead, and the local path must not appear among its settings.
  EXPECT_EQ(sections["sheets"]["logo"], "files/sheets/logo.jpg");
  EXPECT_FALSE(sections["sheets"]["settings"].contains("companyLogo"));
  EXPECT_EQ(sections["sheets"]["settings"]["companyName"], "Oak & Ash");
  EXPECT_FALSE(sections["preferences"]["settings"].contains("simResolution"));
  EXPECT_EQ(read["manifest"]["device"]["id"],
            sha256Of("torlen-settings-device|test-machine").substr(0, 16));

  // simResolution was absent above because it had not been chosen. With the flag set it is
  // exported, which the second export, over the same file and with the preferences alone, shows.
  a.app->settings.simResolutionChosen = true;
  ASSERT_EQ(exportSettingsTo(*a.app, file, sectionBit(sskPreferences)), "");
  EXPECT_TRUE(
      readWithPython(file)["sections"]["preferences"]["settings"].contains("simResolution"));
}

// jq -S of a store, each item's keys sorted, the list ordered by uid.
std::string sortedStore(const fs::path& path) {
  // Key order and list order drop out of the comparison, while everything else stays in it, tool
  // ids included. That makes it stricter than storeItems, as the check of an undo needs.
  return runOrFail("jq -S 'sort_by(.uid)' " + shellQuote(path.string()));
}

// Each item of a store as jq -S -c writes it, without the tool id, which a merge may renumber.
std::set<std::string> storeItems(const fs::path& path) {
  // With -c jq prints each item on one line, so getline splits the items correctly. The set hides
  // order, and two items equal in all but their id count as one.
  std::set<std::string> items;
  std::istringstream lines(runOrFail("jq -S -c '.[] | del(.id)' " + shellQuote(path.string())));
  for (std::string line; std::getline(lines, line);) items.insert(line);
  return items;
}

bool includes(const std::set<std::string>& all, const std::set<std::string>& some) {
  // std::includes needs both ranges sorted, which std::set guarantees. An empty second set is
  // always included.
  return std::includes(all.begin(), all.end(), some.begin(), some.end());
}

// stat -c %.9Y of each file below a folder, by relative path, in microseconds: the archive
// carries the times as float64 seconds, good to a fraction of a microsecond.
std::map<std::string, long long> fileTimes(const fs::path& folder) {
  // Only regular files are recorded, so folder times are not compared. For example
  // "1700000000.123456789" becomes 1700000000123457 after scaling and rounding.
  std::map<std::string, long long> times;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      times[fs::relative(entry.path(), folder).string()] = std::llround(
          std::stold(runOrFail("stat -c %.9Y " + shellQuote(entry.path().string()))) * 1e6);
  return times;
}

// The same files with times apart by at most a microsecond.
bool sameTimes(const std::map<std::string, long long>& a,
               const std::map<std::string, long long>& b) {
  // Equal sizes and every name of one map found in the other together mean the same set of files.
  // The tolerance of 1 is needed because times a hair apart can round to neighbouring values:
  // 10.4999 gives 10 and 10.5001 gives 11.
  if (a.size() != b.size()) return false;
  for (const auto& [name, time] : a) {
    const auto other = b.find(name);
    if (other == b.end() || std::llabs(other->second - time) > 1) return false;
  }
  return true;
}

class SettingsRoundTrip : public test::TransferFixture {
 protected:
  // resume() has to come first, since the table of item hashes and XDG_DATA_HOME belong to the
  // process and may still be those of the other installation. A failed ASSERT leaves only this
  // helper, so the calling test carries on after it.
  void import(Installation& to, const std::string& file, ImportMode mode) {
    to.resume();
    openImportFile(*to.app, file);
    ASSERT_TRUE(settingsTransfer().fileLoaded) << settingsTransfer().loadError;
    settingsTransfer().importMode = mode;
    runImport(*to.app);
    ASSERT_EQ(settingsTransfer().messageIcon, icCheck) << settingsTransfer().message;
  }
};

// One archive of A goes into B by merge, B's archive goes back into A by merge, then A's first
// archive replaces what B has and the undo restores it. Each stage starts from the state the one
// before left, so the order of the blocks matters.
TEST_F(SettingsRoundTrip, AToBAndBackWithReplaceAndUndo) {
  Installation a(home.path() / "a", "Router A");
  seed(a);
  const std::string fromA = (home.path() / "a.torlensettings").string();
  ASSERT_EQ(exportSettingsTo(*a.app, fromA, kEverySection), "");
  // Taken before any import touches A, so that the later checks compare with what A had at the
  // start and not with what the merge made of it.
  const auto toolsOfA = storeItems(a.folder() / "tools.json");
  const auto materialsOfA = storeItems(a.folder() / "materials.json");

  // B takes everything of A in merge mode: its own machine stays beside A's two.
  Installation b(home.path() / "b", "Laser B");
  import(b, fromA, imMerge);
  // Inclusion and not equality: a merge leaves B's own items in place, so B may hold more than A.
  for (const char* store : {"tools.json", "materials.json"})
    EXPECT_TRUE(includes(storeItems(b.folder() / store), storeItems(a.folder() / store))) << store;
  const Json machines = parseJsonFile(b.folder() / "machines.json");
  // B's one machine stays first and A's two follow it, so index 1 is A's first machine.
  ASSERT_EQ(machines.size(), 3u);
  EXPECT_EQ(machines[1]["name"], "Router A");
  EXPECT_EQ(machines[1]["port"], "/dev/ttyUSB0");  // an archive of this system keeps its ports
  // The folder old.pp is left out because it is not a post and never reached the archive.
  // Otherwise diff would report it as found only in A.
  runOrFail("diff -r -x old.pp " + shellQuote(postsFolder(*a.app)) + " " +
            shellQuote(postsFolder(*b.app)));
  runOrFail("diff -r " + shellQuote(a.clips().string()) + " " + shellQuote(b.clips().string()) +
            " -x .DS_Store -x .hidden.svg");
  // The hidden files were not exported, so B has no times for them. They are removed from A's side
  // before the maps are compared by size and name.
  auto clipTimes = fileTimes(a.clips());
  clipTimes.erase(".DS_Store");
  clipTimes.erase("Animals/.hidden.svg");
  EXPECT_TRUE(sameTimes(fileTimes(b.clips()), clipTimes));
  auto postTimes = fileTimes(postsFolder(*a.app));
  postTimes.erase("old.pp");
  EXPECT_TRUE(sameTimes(fileTimes(postsFolder(*b.app)), postTimes));
  EXPECT_EQ(b.app->settings.companyName, "Oak & Ash");
  // The logo is copied into B's own settings folder and the setting points at that copy, so B does
  // not depend on a path that belongs to A.
  EXPECT_EQ(b.app->settings.companyLogo, (b.folder() / "company-logo.jpg").string());

  // Back to A in merge mode: A's own items stay as they are, B's machine arrives.
  const std::string fromB = (home.path() / "b.torlensettings").string();
  // The clips() calls above moved XDG_DATA_HOME between A and B. resume() sets it and the hash
  // table for B explicitly, so the export does not rest on which call came last.
  b.resume();
  ASSERT_EQ(exportSettingsTo(*b.app, fromB, kEverySection), "");
  import(a, fromB, imMerge);
  const std::string& message = settingsTransfer().message;
  // B's archive holds three machines, two of them A's own coming home. Only Laser B counts as
  // added, and the three posts are matched and found equal.
  EXPECT_NE(message.find("Machines: 1 added"), std::string::npos) << message;
  EXPECT_NE(message.find("Post processors: no changes"), std::string::npos) << message;
  EXPECT_TRUE(includes(storeItems(a.folder() / "tools.json"), toolsOfA));
  EXPECT_TRUE(includes(storeItems(a.folder() / "materials.json"), materialsOfA));

  // B's own items go in replace mode, but its own clip stays: clip art is only added.
  b.resume();
  writeFileAtomic(fs::path(postsFolder(*b.app)) / "own.pp", "(own)\n");
  b.app->tools.push_back(newTool("Own Cutter", tkBallNose, 3));
  // Well above the 1 to 300 of the seeded tools, so this id does not collide with one of theirs.
  b.app->tools.back()->id = 999;
  b.app->materials.push_back(std::make_shared<Material>());
  b.app->materials.back()->name = "Own Maple";
  // The snapshot below reads the files on disk, so the additions must be saved first. Otherwise
  // the undo would be compared with stores that lack them.
  saveTools(*b.app);
  saveMaterials(*b.app);
  writeFileAtomic(b.clips() / "own.svg", "<svg/>");
  const auto storesBefore = b.stores();
  const Json settingsBefore = parseJsonFile(b.folder() / "settings.json");
  import(b, fromA, imReplace);
  EXPECT_FALSE(fs::exists(fs::path(postsFolder(*b.app)) / "own.pp"));
  // Equality this time, where the merge only promised inclusion: an item of B's left over would
  // make the sets differ. Tool ids stay outside the comparison.
  EXPECT_EQ(storeItems(b.folder() / "tools.json"), toolsOfA);
  EXPECT_EQ(storeItems(b.folder() / "materials.json"), materialsOfA);
  EXPECT_EQ(parseJsonFile(b.folder() / "machines.json").size(), 2u);
  EXPECT_TRUE(fs::exists(b.clips() / "own.svg"));

  // The undo of a replace: the same items with the same contents, ids, uids and times.
  undoImport(*b.app);
  ASSERT_EQ(settingsTransfer().messageIcon, icUndo) << settingsTransfer().message;
  for (const char* store : {"tools.json", "materials.json", "machines.json"}) {
    const fs::path before = home.path() / (std::string("before-") + store);
    // jq reads files, so the remembered text is written out again to put both sides through the
    // same sorting. Ids, uids and times are part of what must match.
    writeFileAtomic(before, storesBefore.at(store));
    EXPECT_EQ(sortedStore(b.folder() / store), sortedStore(before)) << store;
  }
  auto postsNow = b.stores();
  // erase returns the number of entries removed, so 1 proves that the undo brought back the post
  // which the replace had deleted.
  EXPECT_EQ(postsNow.erase("posts/own.pp"), 1u);
  const Json settingsAfter = parseJsonFile(b.folder() / "settings.json");
  // Walks the section kinds by their numeric order up to the tools and compares the settings that
  // belong to each. It relies on the order of the enum: a kind placed after sskTools is not
  // covered here.
  for (int k = 0; k <= sskTools; ++k) {
    const auto kind = static_cast<SettingsSectionKind>(k);
    EXPECT_EQ(sectionSettings(kind, settingsAfter), sectionSettings(kind, settingsBefore)) << k;
  }
}

class SettingsImport : public test::TransferFixture {};

// A tool changed here, then changed again in the file's home, arrives in a merge; so does a
// built-in tool that the file's home never changed, over a change made here long before.
TEST_F(SettingsImport, AMergeTakesTheFilesNewerCopyOfAToolChangedHere) {
  Installation a(home.path() / "a", "Router A");
  // B's store is made from A's, so both hold the same uids and the import has to decide by time.
  // The first tool gets a very old time, the second the current one.
  Json tools = parseJsonFile(a.folder() / "tools.json");
  ASSERT_GE(tools.size(), 2u);
  tools[0]["diameter"] = tools[0]["diameter"].get<double>() + 1.5;
  tools[0]["modified"] = 1000.0;
  tools[1]["diameter"] = tools[1]["diameter"].get<double>() + 0.5;
  tools[1]["modified"] = nowSeconds();
  fs::create_directories(home.path() / "b");
  // The file must exist before B is constructed, because the constructor loads the tools from the
  // folder and saves them again.
  writeFileAtomic(home.path() / "b" / "tools.json", tools.dump(2));
  Installation b(home.path() / "b", "Laser B");
  // Loading and saving must keep the stored time. If B's constructor stamped the tool as changed
  // now, the file's copy would no longer be the newer one.
  ASSERT_EQ(b.app->tools[0]->modified, 1000.0);

  // A's second tool changes after B's copy did, and is not saved before the export.
  a.resume();
  // The change exists in memory only, so the export itself has to notice it and give the tool a
  // new time. It can do so only against A's own hashes, hence the resume() just before.
  a.app->tools[1]->fluteLength += 1;
  const std::string file = (home.path() / "tools.torlensettings").string();
  ASSERT_EQ(exportSettingsTo(*a.app, file, sectionBit(sskTools)), "");
  b.resume();
  openImportFile(*b.app, file);
  runImport(*b.app);
  EXPECT_EQ(settingsTransfer().message,
            "Imported from tools.torlensettings:\nTool Database: 2 updated");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(b.app->tools[i]->diameter, a.app->tools[i]->diameter) << i;
    EXPECT_EQ(b.app->tools[i]->fluteLength, a.app->tools[i]->fluteLength) << i;
    // B takes over the time of A's copy and not the time of the import, so the two installations
    // agree on how old the tool is.
    EXPECT_EQ(b.app->tools[i]->modified, a.app->tools[i]->modified) << i;
  }
  // This is why the first tool was updated although nobody edited it in A: its time there is later
  // than the 1000 of B's copy.
  EXPECT_GT(a.app->tools[0]->modified, 1000.0);
}

class SettingsBackups : public test::TransferFixture {};

TEST_F(SettingsBackups, TheFiveNewestStayAndOtherFilesAreLeftAlone) {
  Installation a(home.path() / "a", "Router A");
  const std::string file = (home.path() / "p.torlensettings").string();
  ASSERT_EQ(exportSettingsTo(*a.app, file, sectionBit(sskPreferences)), "");
  const fs::path backups = backupsFolder(*a.app);
  fs::create_directories(backups);
  // Five names fit the backup pattern. The last two do not, one by its ending and one by its
  // capitals, and must survive although the capitalised one bears the oldest date.
  for (const char* name :
       {"before-import-20200101-100000.torlensettings",
        "before-import-20200102-100000.torlensettings",
        "before-import-20200103-100000.torlensettings",
        "before-import-20200104-100000.torlensettings",
        "before-import-20200105-100000.torlensettings", "before-import-notes.txt",
        "Before-Import-20190101-100000.torlensettings"})
    writeFileAtomic(backups / name, "old");
  openImportFile(*a.app, file);
  runImport(*a.app);
  ASSERT_EQ(settingsTransfer().messageIcon, icCheck) << settingsTransfer().message;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(backups))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  // The import adds a sixth backup, and the oldest, of 20200101, is deleted. Five backups and the
  // two other files make seven.
  ASSERT_EQ(names.size(), 7u);
  // Capitals sort before small letters and digits before "n". The capitalised file is therefore
  // first, the five backups fill places 1 to 5 by date, and the notes come last.
  EXPECT_EQ(names[0], "Before-Import-20190101-100000.torlensettings");
  EXPECT_EQ(names[1], "before-import-20200102-100000.torlensettings");
  EXPECT_EQ(names[6], "before-import-notes.txt");
  // Place 5 is the latest date, so it is the backup this import has just written, and the undo
  // must point at that one.
  EXPECT_EQ(settingsTransfer().undoBackupPath, (backups / names[5]).string());

  // A backups folder that cannot be made: the import runs, with no undo offered.
  fs::remove_all(backups);
  // A regular file at the path stops the folder from being created whatever permissions the tests
  // run with.
  writeFileAtomic(backups, "a file where the folder goes");
  openImportFile(*a.app, file);
  runImport(*a.app);
  EXPECT_EQ(settingsTransfer().messageIcon, icCheck) << settingsTransfer().message;
  // The first import had left a path here, so this also shows that a later import without a backup
  // clears it. An old path would offer to undo the wrong import.
  EXPECT_TRUE(settingsTransfer().undoBackupPath.empty());
}

class SettingsImportFailure : public test::TransferFixture {};

// Bad data in the tools section ends the import: nothing in memory or in the stores changed,
// the post written before stays until the undo takes it away.
TEST_F(SettingsImportFailure, BadItemsEndTheImportAndTheUndoTakesBackThePosts) {
  Installation b(home.path() / "b", "Laser B");
  // Puts the current settings on disk, so that the text remembered below is a real basis for
  // showing that the failed import wrote nothing.
  saveSettings(*b.app);
  const auto storesBefore = b.stores();
  const std::string settingsBefore = b.text("settings.json");
  const Settings settings = b.app->settings;
  const std::size_t toolCount = b.app->tools.size();
  const auto machines = b.app->machines;

  SettingsArchive archive;
  archive.appVersion = "1.1.2";
  archive.device = {std::string(16, 'a'), "Elsewhere", "linux", "desktop"};
  for (SettingsSectionKind kind : {sskPreferences, sskMachines, sskPosts, sskTools}) {
    archive.sections[kind] = newSettingsSection(kind);
  }
  // The opposite of the local value, so that applying the preferences before the failure would be
  // visible in memory and on disk.
  archive.sections[sskPreferences].settings = JsonValue(Json{{"showGrid", !settings.showGrid}});
  archive.sections[sskMachines].items = {
      test::settingsItem(std::string(32, '1'), "Far router", 5, Json{{"name", "Far router"}})};
  archive.sections[sskPosts].items = {test::settingsItem(
      itemUid("post", "far.pp"), "far.pp", 5, Json{{"file", "far.pp"}, {"text", "(far)\n"}})};
  // The second item is an array where an object is needed, and the message counts from 1, so it is
  // item 2. The good tool before it shows that a partly read list is not kept.
  archive.sections[sskTools].items = {
      test::settingsItem(std::string(32, '2'), "Good", 5, Json{{"name", "Good"}, {"diameter", 3}}),
      test::settingsItem(std::string(32, '3'), "Bad", 5, Json::array({1, 2}))};
  const std::string file = (home.path() / "bad.torlensettings").string();
  writeFileAtomic(file, writeSettingsFile(archive));

  openImportFile(*b.app, file);
  // The file has to open without an error: the bad item lies inside a well-formed archive and is
  // meant to be found only while importing.
  ASSERT_TRUE(settingsTransfer().fileLoaded) << settingsTransfer().loadError;
  runImport(*b.app);
  EXPECT_EQ(settingsTransfer().message,
            "Could not import the settings: Tool Database item 2 is not a JSON object");
  EXPECT_EQ(settingsTransfer().messageIcon, icWarning);
  EXPECT_EQ(b.app->settings.showGrid, settings.showGrid);
  EXPECT_EQ(b.app->tools.size(), toolCount);
  EXPECT_EQ(b.app->machines.size(), machines.size());
  EXPECT_EQ(b.text("settings.json"), settingsBefore);
  auto written = b.stores();
  // Exactly one post was written before the failure. With it taken out of the map, the stores must
  // equal the snapshot, which shows that the machines did not reach the disk either.
  EXPECT_EQ(written.erase("posts/far.pp"), 1u);
  EXPECT_EQ(written, storesBefore);

  // The backup is offered even though the import failed. Without it there would be no way back
  // from the post already written.
  ASSERT_FALSE(settingsTransfer().undoBackupPath.empty());
  undoImport(*b.app);
  EXPECT_EQ(settingsTransfer().messageIcon, icUndo) << settingsTransfer().message;
  EXPECT_EQ(b.stores(), storesBefore);
  EXPECT_EQ(b.app->settings.showGrid, settings.showGrid);
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// The list merges, one case a row: what is here, what the file brings, and what results.
struct ListCase {
  const char* what;
  ImportMode mode;
  // Compared with the system the test runs on: a port name is kept from the same system and
  // dropped from another.
  std::string system;  // of the file's device
  std::vector<SettingsItem> file;
  SettingsSectionKind kind;
  std::string line;
  // here replaces the list under test, so a row does not depend on the rows before it, and check
  // runs after the merge. An ASSERT inside check ends only that function.
  std::function<void(AppState&)> here, check;
};

// The name is copied out before data is moved. Reading it within the call would depend on the
// order in which the arguments are evaluated.
SettingsItem toolItem(const std::string& uid, double modified, Json data) {
  const std::string name = data.value("name", "");
  return test::settingsItem(uid, name, modified, std::move(data));
}

class SettingsMergeCases : public test::TransferFixture {};

TEST_F(SettingsMergeCases, ToolsMachinesAndMaterials) {
  const std::string u(32, 'u'), v(32, 'v');
  // Id 3 and time 100 are the fixed point of the tool rows: a file item of time 200 is newer, one
  // of time 50 is older, and an added tool with id 3 collides.
  auto oneTool = [u](AppState& app) {
    ToolPtr tool = newTool("End Mill", tkEndMill, 6);
    tool->id = 3;
    tool->uid = u;
    tool->modified = 100;
    app.tools = {tool};
  };
  auto oneMachine = [](AppState& app) {
    MachineProfile profile = newMachineProfile("Router");
    profile.uid = std::string(32, 'm');
    profile.port = "/dev/ttyUSB0";
    profile.modified = 100;
    app.machines = {profile};
  };
  Json sameTool = toolToJson(*newTool("End Mill", tkEndMill, 6));
  // The id is the only difference to the local tool, 9 against 3. Since ids are local numbers, the
  // pair must still count as equal.
  sameTool["id"] = 9;
  MachineProfile router = newMachineProfile("Router");
  router.port = "COM3";
  Json routerJson = machineToJson(router);
  // The uid and the time are given to settingsItem separately, so the profile's own are taken out
  // of the data. That leaves the port COM3 as its difference from the local router.
  routerJson.erase("uid");
  routerJson.erase("modified");
  Json faster = routerJson;
  faster["baud"] = 57600;
  const ListCase cases[] = {
      {"a newer copy replaces the tool in place and keeps its id",
       imMerge,
       "linux",
       {toolItem(u, 200, {{"id", 9}, {"name", "End Mill"}, {"kind", "End Mill"}, {"diameter", 8}})},
       sskTools,
       "Tool Database: 1 updated",
       oneTool,
       [](AppState& app) {
         ASSERT_EQ(app.tools.size(), 1u);
         // The uid matches, so the tool is replaced and not added. The diameter comes from the
         // file, but the id stays 3 and not 9, so references to it by id still hold.
         EXPECT_EQ(app.tools[0]->id, 3);
         EXPECT_EQ(app.tools[0]->diameter, 8);
       }},
      {"an older copy is kept here",
       imMerge,
       "linux",
       {toolItem(u, 50, {{"id", 9}, {"name", "End Mill"}, {"kind", "End Mill"}, {"diameter", 8}})},
       sskTools,
       "Tool Database: 1 kept (newer here)",
       oneTool,
       [](AppState& app) { EXPECT_EQ(app.tools[0]->diameter, 6); }},
      {"a match by name that differs only in its id is the same tool",
       imMerge,
       "linux",
       {toolItem(v, 200, sameTool)},
       sskTools,
       "Tool Database: no changes",
       oneTool,
       [v](AppState& app) {
         ASSERT_EQ(app.tools.size(), 1u);
         // The uids differ, so the name made the match. The local tool takes over the file's uid
         // even though the summary reports no changes.
         EXPECT_EQ(app.tools[0]->uid, v);
       }},
      {"a new tool with a taken id is renumbered",
       imMerge,
       "linux",
       {toolItem(v, 200, {{"id", 3}, {"name", "V-Bit"}, {"kind", "V-Bit"}, {"diameter", 12}})},
       sskTools,
       "Tool Database: 1 added",
       oneTool,
       [](AppState& app) {
         ASSERT_EQ(app.tools.size(), 2u);
         // Id 3 belongs to the tool already here, so the newcomer gets 4 and the existing one is
         // left as it was.
         EXPECT_EQ(app.tools[1]->id, 4);
       }},
      {"profiles that differ only in their port are the same",
       imMerge,
       "linux",
       {test::settingsItem(std::string(32, 'n'), "Router", 200, routerJson)},
       sskMachines,
       "Machines: no changes",
       oneMachine,
       [](AppState& app) { EXPECT_EQ(app.machines[0].port, "/dev/ttyUSB0"); }},
      {"a profile from another system arrives without its port",
       imMerge,
       "windows",
       {test::settingsItem(std::string(32, 'n'), "Lathe", 200,
                           [&] {
                             // Neither this name nor the uid of n's exists here, so the profile is
                             // added. Its port COM3 belongs to the other system and must arrive
                             // empty.
                             Json j = routerJson;
                             j["name"] = "Lathe";
                             return j;
                           }())},
       sskMachines,
       "Machines: 1 added",
       oneMachine,
       [](AppState& app) {
         ASSERT_EQ(app.machines.size(), 2u);
         EXPECT_EQ(app.machines[1].port, "");
       }},
      {"an update from another system keeps the port here",
       imMerge,
       "windows",
       {test::settingsItem(std::string(32, 'm'), "Router", 200, faster)},
       sskMachines,
       "Machines: 1 updated",
       oneMachine,
       [](AppState& app) {
         // The uid of m's matches the local machine. The new baud rate is taken from the file,
         // while the file's COM3 does not displace the local port.
         EXPECT_EQ(app.machines[0].baud, 57600);
         EXPECT_EQ(app.machines[0].port, "/dev/ttyUSB0");
       }},
      {"replace with no machines leaves one new profile",
       imReplace,
       "linux",
       {},
       sskMachines,
       "Machines: 1 removed",
       oneMachine,
       [](AppState& app) {
         // The list of machines is not left empty: a new profile takes the place of the removed
         // one. It is not counted in the summary, which says only "1 removed".
         ASSERT_EQ(app.machines.size(), 1u);
         EXPECT_EQ(app.machines[0].name, "My machine");
       }},
      {"replace with no materials gives the built-in ones",
       imReplace,
       "linux",
       {},
       sskMaterials,
       "Materials: 1 removed",
       [](AppState& app) {
         app.materials = {std::make_shared<Material>()};
         app.materials[0]->name = "Oak";
       },
       [](AppState& app) { EXPECT_EQ(app.materials.size(), defaultMaterials().size()); }},
  };
  // All rows share this installation. That works because each row's here sets the list which its
  // section is about to merge into.
  Installation b(home.path() / "b", "Laser B");
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.here(*b.app);
    SettingsArchive archive;
    archive.device.system = c.system;
    archive.sections[c.kind] = newSettingsSection(c.kind);
    archive.sections[c.kind].items = c.file;
    // Calls the merge directly, without a file, a backup or the shared transfer state. It returns
    // one summary line for each section applied, and one section is ticked here.
    const auto lines = applySettingsArchive(*b.app, archive, sectionBit(c.kind), c.mode);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.line);
    c.check(*b.app);
  }
}

// Preference values, one case a row: the local values, the file's and what results.
TEST_F(SettingsMergeCases, PreferenceValues) {
  struct Case {
    const char* what;
    ImportMode mode;
    Json here, file, result;
  };
  // In the last row the file's tool 7 has the uid of local tool 12, so 7 becomes 12. The file has
  // no tool 8, so that reference becomes 0, while -1 is kept as it is. The form "mine" is local
  // and its id 1 is not translated. In the first row B is in both lists and appears once.
  const Case cases[] = {
      {"tool folders join in a merge",
       imMerge,
       {{"toolFolders", {"A", "B"}}},
       {{"toolFolders", {"B", "C"}}},
       {{"toolFolders", {"A", "B", "C"}}}},
      {"tool folders are the file's in a replace",
       imReplace,
       {{"toolFolders", {"A", "B"}}},
       {{"toolFolders", {"B", "C"}}},
       {{"toolFolders", {"B", "C"}}}},
      {"a merge keeps the larger library version",
       imMerge,
       {{"toolLibraryVersion", 5}},
       {{"toolLibraryVersion", 1}},
       {{"toolLibraryVersion", 5}}},
      {"tool ids of the forms follow the tools", imMerge,
       Json::parse(R"({"lastForms": {"mine": {"toolId": 1}}})"),
       Json::parse(R"({"lastForms": {"profile": {"toolId": 7, "clearanceToolId": 8},
                                     "pocket": {"toolId": -1}}})"),
       Json::parse(R"({"lastForms": {"mine": {"toolId": 1},
                                     "profile": {"toolId": 12, "clearanceToolId": 0},
                                     "pocket": {"toolId": -1}}})")},
  };
  Installation b(home.path() / "b", "Laser B");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One tool here (id 12) that the file's tool 7 matches by uid.
    ToolPtr tool = newTool("End Mill", tkEndMill, 6);
    tool->id = 12;
    tool->uid = std::string(32, 't');
    b.app->tools = {tool};
    saveTools(*b.app);
    // The row's keys are laid over the complete current settings, so settingsFromJson receives a
    // full object and the other settings keep their values.
    Json settings = settingsToJson(b.app->settings);
    for (const auto& [key, value] : c.here.items()) settings[key] = value;
    settingsFromJson(settings, b.app->settings);
    SettingsArchive archive;
    archive.device.system = "linux";
    archive.sections[sskTools] = newSettingsSection(sskTools);
    // The settings and the tools travel in one section, and the form ids can be translated only
    // with both: the items tell which uid the file's id 7 stands for.
    archive.sections[sskTools].settings = JsonValue(c.file);
    archive.sections[sskTools].items = {test::settingsItem(
        std::string(32, 't'), "End Mill", 0,
        Json{{"id", 7}, {"name", "End Mill"}, {"kind", "End Mill"}, {"diameter", 6}})};
    applySettingsArchive(*b.app, archive, sectionBit(sskTools), c.mode);
    const Json now = settingsToJson(b.app->settings);
    // Only the keys named in the row are compared, so settings that earlier rows changed do not
    // disturb it.
    for (const auto& [key, value] : c.result.items()) EXPECT_EQ(now[key], value) << key;
  }
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// What an import leaves alone: settings.json when only materials come (stat), and the effective
// theme flag whatever theme mode the file brings.
TEST_F(SettingsMergeCases, WhatAnImportLeavesAlone) {
  Installation b(home.path() / "b", "Laser B");
  const std::string settingsFile = (b.folder() / "settings.json").string();
  // The modification time is kept as text with nanoseconds. Even rewriting the file with identical
  // contents would change it, which comparing contents would miss.
  const std::string statBefore = runOrFail("stat -c %.9Y " + shellQuote(settingsFile));
  SettingsArchive archive;
  archive.device.system = "linux";
  archive.sections[sskMaterials] = newSettingsSection(sskMaterials);
  archive.sections[sskMaterials].items = {
      test::settingsItem(std::string(32, 'w'), "Walnut", 5, Json{{"name", "Walnut"}})};
  EXPECT_EQ(applySettingsArchive(*b.app, archive, sectionBit(sskMaterials), imMerge),
            std::vector<std::string>{"Materials: 1 added"});
  EXPECT_EQ(runOrFail("stat -c %.9Y " + shellQuote(settingsFile)), statBefore);
  EXPECT_EQ(b.app->materials.back()->name, "Walnut");

  const bool dark = b.app->settings.darkTheme;
  // The archive still holds the materials from above, but only the preferences bit is passed
  // below, so they are not merged a second time.
  archive.sections[sskPreferences] = newSettingsSection(sskPreferences);
  archive.sections[sskPreferences].settings =
      JsonValue(Json{{"themeMode", dark ? 1 : 2}, {"darkTheme", !dark}});
  applySettingsArchive(*b.app, archive, sectionBit(sskPreferences), imMerge);
  // The file brings the opposite flag together with a theme mode. The mode is taken over, while
  // the flag in effect here stays.
  EXPECT_EQ(b.app->settings.darkTheme, dark);
  EXPECT_EQ(settingsToJson(b.app->settings)["themeMode"], dark ? 1 : 2);
}

}  // namespace
}  // namespace torlen
