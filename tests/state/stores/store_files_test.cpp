// Oracle: cmp compares the files kept and left alone with the user's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/json_parse.h"
#include "machine/machineprofiles/machineprofiles.h"
#include "state/app/app.h"
#include "state/settings/settings_steps.h"
#include "state/stores/store_test_folder.h"
#include "state/stores/stores.h"
#include "state/stores/stores_steps.h"
#include "tools/toolfile/toolfile.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// cmp exits with 0 for equal files, 1 for different ones and 2 for trouble such as a missing file,
// so a file that is not there counts as different.
bool sameFileBytes(const fs::path& a, const fs::path& b) {
  return test::runCommand("cmp -s " + test::shellQuote(a.string()) + " " +
                          test::shellQuote(b.string()))
             .exitCode == 0;
}

// One store as the damaged-file cases see it.
struct StoreUnderTest {
  // Name inside the settings folder; the kept copy of a damaged file has the same name with ".bad"
  // added.
  const char* fileName;
  // Used twice by the program: as the title of the message box and within its text.
  const char* title;
  std::function<void(AppState&)> load;
  // Names in library order, so the comparisons also catch entries that changed places.
  std::function<std::vector<std::string>(const AppState&)> names;
  // Gives a sound stored entry, made by the same conversion to JSON as the program's own entries.
  std::function<Json(std::string name)> element;
  // What the library must hold when nothing could be read from the file.
  std::function<std::vector<std::string>()> builtinNames;
};

// One row per store, so a store added here goes through both damaged-file tests. Those tests call
// saveTools and saveMaterials by name, so a new store's save has to be added there too.
std::vector<StoreUnderTest> storesUnderTest() {
  return {
      {"tools.json", "Tool Database", loadTools,
       [](const AppState& app) {
         std::vector<std::string> names;
         for (const ToolPtr& tool : app.tools) names.push_back(tool->name);
         return names;
       },
       [](std::string name) { return toolToStore(*newTool(std::move(name), tkEndMill, 3)); },
       [] {
         std::vector<std::string> names;
         for (const ToolPtr& tool : builtinTools()) names.push_back(tool->name);
         return names;
       }},
      {"materials.json", "Material Database", loadMaterials,
       [](const AppState& app) { return materialNames(app); },
       [](std::string name) {
         Material material;
         material.name = std::move(name);
         return materialToStore(material);
       },
       [] {
         std::vector<std::string> names;
         for (const MaterialPtr& material : defaultMaterials()) names.push_back(material->name);
         return names;
       }},
  };
}

// The saved text must equal its own parse dumped again with an indent of 2, byte for byte, so a
// final newline or a different escape fails the test.
TEST(StoreFiles, TheFilesAreLaidOutAsTheJsonLibraryLaysThemOut) {
  test::StoreTestFolder folder;
  AppState& app = *folder.app;
  // Version 5 means the upgrades are done, so loading adds no tools of its own.
  app.settings.toolLibraryVersion = 5;
  loadTools(app);
  loadMaterials(app);
  // Strings that are easy to get wrong in a layout: brackets, commas and quotes that are content
  // and not structure, control characters, multi-byte UTF-8, an empty string, a byte that is not
  // valid UTF-8, and a backslash just before the closing quote.
  const char* names[] = {"quote \" and \\ back",
                         "{[brackets]}: a, b",
                         "line\nbreak\ttab\x01",
                         "caf\xc3\xa9 \xe2\x80\x94",
                         "",
                         "bad \xff byte",
                         "\"}",
                         "\\"};
  for (const char* name : names) {
    app.tools.push_back(newTool(name, tkEndMill, 1.5));
    auto material = std::make_shared<Material>();
    material->name = name;
    // The suffix puts a quote and a closing bracket inside a value, where neither may end the
    // string or the list.
    material->notes = std::string(name) + "\"]";
    app.materials.push_back(material);
  }
  // With its rates cleared, the last tool also covers the layout of an empty container.
  app.tools.back()->rates.clear();
  saveTools(app);
  saveMaterials(app);
  for (const char* file : {"tools.json", "materials.json"}) {
    const std::string text = folder.storeText(file);
    EXPECT_EQ(text, parseJson(text).dump(2)) << file;
  }
  AppStateRef next = folder.nextRun();
  next->settings.toolLibraryVersion = 5;
  loadTools(*next);
  loadMaterials(*next);
  ASSERT_EQ(next->tools.size(), app.tools.size());
  // The eight names were added last, so names[0] sits at size - 8 and names[5], the one with the
  // bad byte, at size - 3.
  EXPECT_EQ(next->tools[app.tools.size() - 8]->name, names[0]);
  // The byte ff cannot stand in UTF-8 text; it comes back as the replacement character U+FFFD,
  // which is the three bytes ef bf bd. The rest of the name survives.
  EXPECT_EQ(next->tools[app.tools.size() - 3]->name, "bad \xef\xbf\xbd byte");
  // The last name is a single backslash, so the notes read back as backslash, quote, bracket.
  EXPECT_EQ(next->materials.back()->notes, "\\\"]");
  EXPECT_FALSE(next->messageBox.window->open);
}

TEST(StoreFiles, ADamagedFileIsKeptAsBadReportedOnceAndNeverWrittenOver) {
  for (const StoreUnderTest& store : storesUnderTest()) {
    // Two entries, so that a fault can be placed between them and the test can tell what was read
    // before it from what came after.
    const Json good = Json::array({store.element("Oak"), store.element("Ash")});
    struct Case {
      std::string text;
      std::string reason;  // empty: any parse error
      // Entries read before the fault, which stay in the library. Empty means none were, and the
      // built-in set is expected instead.
      std::vector<std::string> kept;
    };
    const std::string whole = settingsFileText(good);
    // The cases are text cut off in the middle, a list with a wrong element, and two sound JSON
    // values that are not lists. Entries are counted from 1 in the message: in Oak, 42, Ash the
    // fault is entry 2, Oak is kept and Ash is dropped.
    const Case cases[] = {
        {whole.substr(0, whole.size() / 2), "", {}},
        {settingsFileText(Json::array({store.element("Oak"), 42, store.element("Ash")})),
         "entry 2 of the list is not a JSON object",
         {"Oak"}},
        {settingsFileText(Json{{"items", good}}), "it does not hold a JSON array", {}},
        {"7", "it does not hold a JSON array", {}},
    };
    for (const Case& c : cases) {
      // A fresh folder and state for each case, so that no .bad file or open message is left from
      // the one before.
      test::StoreTestFolder folder;
      AppState& app = *folder.app;
      // At a lower version the tool upgrades would add tools and save at once, so tools.json would
      // be back before the check that it is gone.
      app.settings.toolLibraryVersion = 5;
      folder.writeStoreText(store.fileName, c.text);
      // Copied before the load, because loading moves the damaged file away.
      fs::copy_file(folder.storePath(store.fileName), folder.home / "original");
      store.load(app);
      const fs::path bad = folder.storePath(std::string(store.fileName) + ".bad");
      SCOPED_TRACE(std::string(store.fileName) + ": " + c.text.substr(0, 40));
      // Together with the next check this shows a move and not a copy: the old bytes are under the
      // .bad name and nothing is left under the store's own name.
      EXPECT_TRUE(sameFileBytes(bad, folder.home / "original"));
      EXPECT_FALSE(fs::exists(folder.storePath(store.fileName)));
      EXPECT_EQ(store.names(app), c.kept.empty() ? store.builtinNames() : c.kept);
      ASSERT_TRUE(app.messageBox.window->open);
      EXPECT_EQ(app.messageBox.title, store.title);
      const std::string start = "The " + std::string(store.title) + " could not be read: ";
      const std::string end = ". The file was kept as " + bad.string() + ".";
      const std::string& text = app.messageBox.text;
      // For the half file only the two ends of the message are checked, as the parser's words
      // between them are not fixed here.
      EXPECT_TRUE(text.starts_with(start) && text.ends_with(end)) << text;
      if (!c.reason.empty()) {
        EXPECT_EQ(text, start + c.reason + end);
      }
      // The next save writes a new file beside the one kept.
      saveTools(app);
      // Both stores are saved whichever one is being tested. The store with the damaged file has
      // to write its own name again and leave the .bad file alone.
      saveMaterials(app);
      EXPECT_TRUE(fs::exists(folder.storePath(store.fileName)));
      EXPECT_TRUE(sameFileBytes(bad, folder.home / "original"));
    }
  }
}

TEST(StoreFiles, AFileThatCannotBeSetAsideIsLeftAloneForTheRun) {
  for (const StoreUnderTest& store : storesUnderTest()) {
    test::StoreTestFolder folder;
    AppState& app = *folder.app;
    // Text that stops after a key, so parsing fails before any entry is complete and the built-in
    // set is expected.
    folder.writeStoreText(store.fileName, "[{\"name\": ");
    fs::copy_file(folder.storePath(store.fileName), folder.home / "original");
    // A folder with something in it where the kept file would go: the rename fails.
    const fs::path bad = folder.storePath(std::string(store.fileName) + ".bad");
    fs::create_directories(bad / "inside");
    // Version 0: the tool library's upgrade steps would save at once.
    store.load(app);
    EXPECT_EQ(store.names(app), store.builtinNames());
    // The message differs from the usual one: it names the file itself, since no .bad copy could
    // be made, and says that the store is not saved in this run.
    EXPECT_TRUE(app.messageBox.text.ends_with(
        ". Torlen does not save the " + std::string(store.title) + " in this run, so " +
        folder.storePath(store.fileName).string() + " stays as it is."))
        << app.messageBox.text;
    // These saves must skip the store under test. Writing here would replace the user's only copy
    // with the built-in set.
    saveTools(app);
    saveMaterials(app);
    EXPECT_TRUE(sameFileBytes(folder.storePath(store.fileName), folder.home / "original"));
  }
}

// A file size limit makes both saves fail while writing. The old files must survive byte for byte,
// and no partly written file may stay in the folder.
TEST(StoreFiles, ASaveThatFailsHalfwayLeavesBothFilesAsTheyWere) {
  test::StoreTestFolder folder;
  AppState& app = *folder.app;
  loadTools(app);
  loadMaterials(app);
  // Only the materials need a save here, as the first load of the tools has already written
  // tools.json and settings.json.
  saveMaterials(app);
  const Bytes tools = test::readFile(folder.storePath("tools.json"));
  const Bytes materials = test::readFile(folder.storePath("materials.json"));
  // The size limit belongs to the process, so it is set in a child and the test runner keeps its
  // own. The child works on its own copy of the state but on the same folder on disk.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // fails with an error instead, which is the path under test.
    std::signal(SIGXFSZ, SIG_IGN);
    // The notes set below are 8192 characters each, so either file passes 4096 bytes whatever else
    // it holds.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    app.tools[0]->notes = std::string(8192, 'n');
    app.materials[0]->notes = std::string(8192, 'n');
    saveTools(app);
    saveMaterials(app);
    // Ends the child on the spot: returning from here would run the folder's destructor and then
    // the remaining tests a second time.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Shows that the failed saves neither crashed the child nor got it killed by the signal.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(test::readFile(folder.storePath("tools.json")), tools);
  EXPECT_EQ(test::readFile(folder.storePath("materials.json")), materials);
  std::vector<std::string> names;
  // The whole folder is listed, so a temporary file left by a failed save shows up under any name.
  for (const fs::directory_entry& entry : fs::directory_iterator(app.settingsDir))
    names.push_back(entry.path().filename().string());
  // The order of a directory listing is not specified.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"materials.json", "settings.json", "tools.json"}));
}

// A kept file of the program, its name for the user, a change of it and its save.
struct KeptFile {
  const char* fileName;
  // Stands in the message after "Can't save " and again in the question asked before quitting.
  const char* what;
  // Adds 3000 characters, well past the 1024 bytes of room that the test leaves. It works on the
  // first element, so the tools, materials and machines must not be empty.
  std::function<void(AppState&)> change;
  std::function<void(AppState&)> save;
};

// The order matters to the test below: the first failure is the message that shows, and the
// question before quitting is expected to name the tool library first and the settings last, after
// "and".
std::vector<KeptFile> keptFiles() {
  return {
      {"tools.json", "the tool library",
       [](AppState& app) { app.tools[0]->notes += std::string(3000, 'n'); }, saveTools},
      {"materials.json", "the material library",
       [](AppState& app) { app.materials[0]->notes += std::string(3000, 'n'); }, saveMaterials},
      {"machines.json", "the machine profiles",
       [](AppState& app) { app.machines[0].host += std::string(3000, 'h'); }, writeMachineProfiles},
      {"settings.json", "the settings",
       [](AppState& app) { app.settings.quoting.footer += std::string(3000, 'n'); },
       [](AppState& app) { saveSettings(app); }},
  };
}

// In a child whose files may not grow 1 KiB past the file at hand (ulimit -f): each kept
// file's write past the limit says so once, in the status line and a message box, leaves the file
// and the change in memory as they were, and succeeds at the next save once the limit is raised
// again.
TEST(StoreFiles, AFailedWriteIsSaidOnceKeptInMemoryAndWrittenAtTheNextSave) {
  test::StoreTestFolder folder;
  AppState& app = *folder.app;
  loadTools(app);
  loadMaterials(app);
  // One profile is set by hand because the change for machines.json needs machines[0].
  app.machines = {newMachineProfile("Router")};
  // Each file is saved once without a limit, which gives the size and the bytes that its failed
  // write is compared with.
  saveTools(app);
  saveMaterials(app);
  writeMachineProfiles(app);
  saveSettings(app);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    for (const KeptFile& kept : keptFiles()) {
      SCOPED_TRACE(kept.fileName);
      const Bytes before = test::readFile(folder.storePath(kept.fileName));
      // The soft limit follows the size of each file: 5000 bytes on disk allow 6024, while the
      // changed file needs about 8000. The hard limit stays unlimited, because a process without
      // privileges could not raise it again afterwards.
      const rlimit limit{static_cast<rlim_t>(before.size() + 1024), RLIM_INFINITY};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      kept.change(app);
      kept.save(app);
      const std::string said = std::string("Can't save ") + kept.what + ": " +
                               folder.storePath(kept.fileName).string() +
                               ": File too large. Your changes are kept in this session; free "
                               "space and try again.";
      EXPECT_EQ(app.statusMessage, said);
      // The first message shows; the later ones wait behind it.
      const MessageBoxState& box = app.messageBox;
      // With the first file the queue is empty and the box itself holds the text. From the second
      // file on, the newest text is the last one waiting.
      EXPECT_EQ(box.waiting.empty() ? box.text : box.waiting.back().second, said);
      EXPECT_EQ(box.title, "Changes not saved");
      EXPECT_EQ(test::readFile(folder.storePath(kept.fileName)), before);
      // The next change fails as well, and is not said again.
      app.statusMessage.clear();
      // The second change builds on the first, so a save that gave up for good after one failure
      // would go unnoticed here; the saves after the limit is raised cover that.
      kept.change(app);
      kept.save(app);
      EXPECT_EQ(app.statusMessage, "");
      EXPECT_EQ(test::readFile(folder.storePath(kept.fileName)), before);
    }
    EXPECT_EQ(app.keptFileWrites.failing.size(), 4u);
    // Four messages for eight failed saves: one is showing and three wait behind it.
    EXPECT_EQ(app.messageBox.waiting.size(), 3u);
    // rfind from position 0 finds the text at the very start or not at all.
    EXPECT_EQ(keptChangesQuestion(app).rfind("Torlen can't save the tool library (", 0), 0u)
        << keptChangesQuestion(app);
    EXPECT_NE(keptChangesQuestion(app).find("), the material library ("), std::string::npos);
    // The failing files are listed with commas and an "and" before the last, each followed by its
    // details in brackets that end with the system's error text.
    EXPECT_NE(keptChangesQuestion(app).find("File too large) and the settings ("),
              std::string::npos);
    EXPECT_TRUE(
        keptChangesQuestion(app).ends_with(": File too large). Quit and lose these changes?"));

    const rlimit raised{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &raised);
    // Nothing has changed since the last failed saves, so a failed save must not be remembered as
    // written, or it would be skipped here as unchanged.
    for (const KeptFile& kept : keptFiles()) kept.save(app);
    EXPECT_TRUE(app.keptFileWrites.failing.empty());
    EXPECT_EQ(keptChangesQuestion(app), "");
    EXPECT_EQ(parseJson(folder.storeText("settings.json"))["quoting"]["footer"],
              app.settings.quoting.footer);
    AppStateRef next = folder.nextRun();
    // nextRun carries over only the folder. Without the version, loading would run the tool
    // upgrades again.
    next->settings.toolLibraryVersion = app.settings.toolLibraryVersion;
    loadTools(*next);
    loadMaterials(*next);
    EXPECT_EQ(next->tools[0]->notes, app.tools[0]->notes);
    EXPECT_EQ(next->materials[0]->notes, app.materials[0]->notes);
    EXPECT_EQ(loadMachines(folder.storePath("machines.json")).profiles.at(0).host,
              app.machines[0].host);
    // Failed checks in the child are recorded only in its own memory, so the exit status has to
    // carry the result to the parent.
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's checks failed";
}

// A save writes a new file in the old one's place, so an unchanged inode is a save skipped.
TEST(StoreFiles, AnUnchangedLibraryIsNotWrittenAgain) {
  test::StoreTestFolder folder;
  AppState& app = *folder.app;
  // Asks for the inode anew at each call, as a save may have put another file under the name.
  auto inode = [&] {
    return test::runOrFail("stat -c %i " +
                           test::shellQuote(folder.storePath("tools.json").string()));
  };
  loadTools(app);
  saveTools(app);
  const std::string first = inode();
  saveTools(app);
  EXPECT_EQ(inode(), first);
  AppStateRef next = folder.nextRun();
  next->settings.toolLibraryVersion = app.settings.toolLibraryVersion;
  loadTools(*next);
  // This state has saved nothing yet, so it can skip the write only by comparing with what it
  // loaded.
  saveTools(*next);
  EXPECT_EQ(inode(), first) << "the next run wrote the library it read unchanged";
  next->tools[0]->notes = "changed";
  saveTools(*next);
  // The new file exists before the old one is replaced, so the two cannot have the same inode
  // number.
  EXPECT_NE(inode(), first) << "a change was not written";
}

}  // namespace
}  // namespace torlen
