// Oracles: Python's json module reads tools.json back and lays it out the same way, coreutils'
// sha256sum gives the derived uids and cmp compares the files saved.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/json_parse.h"
#include "state/settings/settings_steps.h"
#include "state/stores/store_test_folder.h"
#include "state/stores/stores.h"
#include "state/stores/stores_steps.h"
#include "tools/tool_json.h"
#include "tools/toolfile/toolfile.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The upper end of the id range, where taking the largest id plus one would overflow.
constexpr std::int64_t kLargestId = std::numeric_limits<std::int64_t>::max();

// Builds the text with the same element and layout functions that the other store tests rely on,
// so a library can be put on disk without a save, which could stamp tools or skip the write.
std::string toolsFileTextOf(const std::vector<ToolPtr>& tools) {
  Json elements = Json::array();
  for (const ToolPtr& tool : tools) elements.push_back(toolToStore(*tool));
  return settingsFileText(elements);
}

// Sets the id directly, so it may be zero, negative or repeated, as an edited file could have it.
// The uid stays at newTool's value. At the default diameter the flutes are 18 mm long, three times
// the diameter, and a tool named Same has the identity "Same|End Mill|6".
ToolPtr storedTool(std::string name, std::int64_t id, double diameter = 6) {
  ToolPtr tool = newTool(std::move(name), tkEndMill, diameter);
  tool->id = id;
  return tool;
}

// Seconds since the epoch with their fraction, the same unit as a tool's modified stamp, so that
// the two can be compared directly.
double secondsNow() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

struct ToolStoreTest : testing::Test {
  // Must stay above app, which refers to the state inside it: members are initialised in the order
  // they are declared.
  test::StoreTestFolder folder;
  AppState& app = *folder.app;

  // Writes the library and loads it with the upgrades done, so that loading writes nothing.
  void loadLibrary(const std::vector<ToolPtr>& tools) {
    // May be called several times in one test; each call replaces the file and then the tools in
    // memory.
    folder.writeStoreText("tools.json", toolsFileTextOf(tools));
    app.settings.toolLibraryVersion = 5;
    loadTools(app);
  }
};

TEST_F(ToolStoreTest, FreshStartGivesTheBuiltInSetWrittenOnceAndSavedUnchanged) {
  // No file and the state's default version: the built-in set is loaded and written at once,
  // together with the new version in settings.json.
  loadTools(app);
  const std::vector<ToolPtr> builtins = builtinTools();
  ASSERT_EQ(app.tools.size(), builtins.size());
  // The built-in set already holds the kinds that the later upgrades add, so a fresh library is
  // complete without them.
  bool formTool = false, threadMill = false;
  for (std::size_t i = 0; i < builtins.size(); ++i) {
    EXPECT_EQ(app.tools[i]->name, builtins[i]->name);
    // Ids count from 1 in library order.
    EXPECT_EQ(app.tools[i]->id, static_cast<std::int64_t>(i + 1));
    formTool = formTool || app.tools[i]->kind == tkFormTool;
    threadMill = threadMill || app.tools[i]->kind == tkThreadMill;
  }
  EXPECT_TRUE(formTool && threadMill);
  EXPECT_EQ(app.settings.toolLibraryVersion, 5);
  EXPECT_EQ(parseJson(folder.storeText("settings.json"))["toolLibraryVersion"], 5);
  ASSERT_TRUE(fs::is_regular_file(folder.storePath("tools.json")));

  // Python reads every element: toolToJson's keys, then "uid" and "modified"; the uid is the one
  // sha256sum derives from the tool's identity.
  const std::string listing =
      test::runOrFail(std::string(test::kSystemPython) +
                      " -c 'import json, sys\n"
                      "raw = open(sys.argv[1], \"rb\").read()\n"
                      "tools = json.loads(raw.decode(\"utf-8\"))\n"
                      "for t in tools:\n"
                      "  print(\",\".join(t.keys()))\n"
                      "  print(t[\"uid\"])\n"
                      "again = json.dumps(tools, indent=2, ensure_ascii=False)\n"
                      "print(\"same layout\" if again.encode() == raw else \"other\")' " +
                      test::shellQuote(folder.storePath("tools.json").string()));
  // The uid is checked in two steps: Python's view of the file must match the tools in memory, and
  // further down sha256sum must derive the same values from their identities.
  std::string expected, identities;
  for (const ToolPtr& tool : app.tools) {
    const Json element = toolToJson(*tool);
    for (const auto& [key, value] : element.items()) expected += key + ",";
    expected += "uid,modified\n" + tool->uid + "\n";
    identities += toolIdentity(*tool) + "\n";
  }
  // The last line means that Python's own dump, with an indent of 2 and non-ASCII text left as it
  // is, gives the same bytes as the file.
  EXPECT_EQ(listing, expected + "same layout\n");
  const fs::path identityFile = folder.home / "identities.txt";
  test::writeFile(identityFile, Bytes(identities.begin(), identities.end()));
  std::string derived;
  for (const ToolPtr& tool : app.tools) derived += tool->uid + "\n";
  // The same rule as for materials with "tool" as the kind: the first 32 hex digits of the hash
  // over "torlen-item|tool|" and the tool's identity.
  EXPECT_EQ(test::runOrFail("while IFS= read -r id; do printf 'torlen-item|tool|%s' \"$id\" | "
                            "sha256sum | cut -c1-32; done < " +
                            test::shellQuote(identityFile.string())),
            derived);

  // Saving again, and loading and saving in the next run, change no byte.
  fs::copy_file(folder.storePath("tools.json"), folder.home / "first.json");
  saveTools(app);
  AppStateRef next = folder.nextRun();
  // The new state has not read settings.json, so the version is set by hand to keep the upgrades
  // from running.
  next->settings.toolLibraryVersion = 5;
  loadTools(*next);
  saveTools(*next);
  EXPECT_EQ(test::runCommand("cmp " + test::shellQuote((folder.home / "first.json").string()) +
                             " " + test::shellQuote(folder.storePath("tools.json").string()))
                .exitCode,
            0);
  ASSERT_EQ(next->tools.size(), app.tools.size());
  for (std::size_t i = 0; i < app.tools.size(); ++i) {
    EXPECT_EQ(next->tools[i]->uid, app.tools[i]->uid);
    EXPECT_EQ(next->tools[i]->modified, app.tools[i]->modified);
  }
}

// An empty list is not damage: the built-in tools are used, no message opens and the file is not
// set aside.
TEST_F(ToolStoreTest, AnEmptyListIsLikeNoFile) {
  folder.writeStoreText("tools.json", "[]");
  app.settings.toolLibraryVersion = 5;
  loadTools(app);
  EXPECT_EQ(app.tools.size(), builtinTools().size());
  EXPECT_FALSE(app.messageBox.window->open);
  EXPECT_FALSE(fs::exists(folder.storePath("tools.json.bad")));
}

// The first tool with a positive id keeps it. Repeated, zero and negative ids are replaced in
// order by the largest id plus one, so 7, 7, -3, 0 becomes 7, 8, 9, 10.
TEST_F(ToolStoreTest, IdsBecomePositiveAndUniqueInLibraryOrder) {
  struct Case {
    std::vector<std::int64_t> ids, expected;
    // What nextToolId must give for the repaired library.
    std::int64_t next;
  };
  // When the largest id is taken, the gaps are filled from below. In the fourth case 0 becomes 2,
  // not 1, because the tool after it already owns 1. In the last case the free ids 1 and 2 go to
  // the second and fourth tools, and the next one is 4 since 3 is in use.
  const Case cases[] = {
      {{7, 7, -3, 0}, {7, 8, 9, 10}, 11},
      {{0, 0}, {1, 2}, 3},
      {{5, 2, 5}, {5, 2, 6}, 7},
      // No id lies above the largest: the smallest free ones, never a wrapped or repeated id.
      {{kLargestId, 0, 1}, {kLargestId, 2, 1}, 3},
      {{kLargestId, kLargestId, 3, -1}, {kLargestId, 1, 3, 2}, 4},
  };
  for (const Case& c : cases) {
    std::vector<ToolPtr> tools;
    for (std::size_t i = 0; i < c.ids.size(); ++i)
      tools.push_back(storedTool("T" + std::to_string(i), c.ids[i]));
    loadLibrary(tools);
    std::vector<std::int64_t> ids;
    for (const ToolPtr& tool : app.tools) ids.push_back(tool->id);
    EXPECT_EQ(ids, c.expected);
    EXPECT_EQ(nextToolId(app), c.next);
  }
  // With no tools left, numbering starts again at 1, whatever ids were used before.
  app.tools.clear();
  EXPECT_EQ(nextToolId(app), 1);
}

TEST_F(ToolStoreTest, RepeatedUidsAndEqualIdentitiesGetNewUids) {
  const std::string kept(32, 'a');
  std::vector<ToolPtr> tools = {storedTool("A", 1), storedTool("B", 2), storedTool("Same", 3),
                                storedTool("Same", 4)};
  // A repeated uid, as when an entry is copied within the file: the first tool in library order
  // keeps it and the second gets another.
  tools[0]->uid = tools[1]->uid = kept;
  loadLibrary(tools);
  EXPECT_EQ(app.tools[0]->uid, kept);
  EXPECT_NE(app.tools[1]->uid, kept);
  // The identity joins name, kind and diameter, with the diameter written as 6 and not 6.0. Any
  // change to that text would change the derived uids.
  EXPECT_EQ(app.tools[2]->uid, itemUid("tool", "Same|End Mill|6"));
  // Equal identities derive the same uid, so the second tool needs a different one to stay
  // distinct.
  EXPECT_NE(app.tools[3]->uid, app.tools[2]->uid);
  // Kept, derived and replacement uids have one form: 32 lower-case hex digits.
  for (const ToolPtr& tool : app.tools) {
    EXPECT_EQ(tool->uid.size(), 32u);
    EXPECT_EQ(tool->uid.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
}

TEST_F(ToolStoreTest, SavesStampOnlyTheToolsWhoseContentChanged) {
  std::vector<ToolPtr> tools = {storedTool("A", 1), storedTool("B", 2), storedTool("C", 3)};
  // A stamp far in the past, so that a new one cannot be mistaken for it.
  for (const ToolPtr& tool : tools) tool->modified = 100;
  loadLibrary(tools);
  auto stamps = [&] {
    std::vector<double> out;
    for (const ToolPtr& tool : app.tools) out.push_back(tool->modified);
    return out;
  };
  // The loaded content is the baseline, so a save straight after loading finds no change and
  // stamps nothing.
  saveTools(app);
  EXPECT_EQ(stamps(), (std::vector<double>{100, 100, 100}));

  app.tools[1]->notes = "resharpened";
  // The clock is read on both sides of the save, so the new stamp can be checked without knowing
  // its exact value.
  const double before = secondsNow();
  saveTools(app);
  const double after = secondsNow();
  EXPECT_EQ(app.tools[0]->modified, 100);
  EXPECT_TRUE(app.tools[1]->modified >= before && app.tools[1]->modified <= after);
  EXPECT_EQ(app.tools[2]->modified, 100);

  // A new id alone is no change; a tool added since loading is.
  const std::vector<double> stamped = stamps();
  // The id is left out of the comparison, so renumbering a library does not make its tools look
  // newly edited.
  for (const ToolPtr& tool : app.tools) tool->id += 10;
  saveTools(app);
  EXPECT_EQ(stamps(), stamped);
  app.tools.push_back(storedTool("D", 4));
  saveTools(app);
  // The bound was taken before an earlier save, but it still tells a fresh stamp from one that was
  // never set.
  EXPECT_GE(app.tools[3]->modified, before);
  EXPECT_EQ(parseJson(folder.storeText("tools.json"))[1]["notes"], "resharpened");
  // The stamping step by itself, as the settings transfer calls it.
  const std::vector<double> saved = stamps();
  app.tools[2]->notes = "chipped";
  // The given time is used as it is. Tools B and D keep their stamps, because they are compared
  // with their content at the last save and not with the library first loaded.
  stampToolChanges(app.tools, 5e9);
  EXPECT_EQ(stamps(), (std::vector<double>{saved[0], saved[1], 5e9, saved[3]}));
}

TEST_F(ToolStoreTest, UpgradeStepsAddWhatTheLibraryLacks) {
  auto namesOf = [](const std::vector<ToolPtr>& tools) {
    std::vector<std::string> names;
    for (const ToolPtr& tool : tools) names.push_back(tool->name);
    return names;
  };
  // The lasers are picked out of the full built-in set by kind, while the form tools and thread
  // mills have functions of their own.
  std::vector<std::string> lasers;
  for (const ToolPtr& tool : builtinTools())
    if (tool->kind == tkLaser) lasers.push_back(tool->name);
  const std::vector<std::string> formTools = namesOf(builtinFormTools());
  const std::vector<std::string> threadMills = namesOf(builtinThreadMills());
  struct Case {
    std::int64_t version;
    // Groups of names in the order in which the upgrade steps append them.
    std::vector<std::vector<std::string>> added;
  };
  // Lasers are added below version 2, form tools below 3 and thread mills below 5. A library at
  // version 2 therefore becomes Mine, the form tools, then the thread mills, and one at 5 or above
  // gains nothing.
  const Case cases[] = {
      {0, {lasers, formTools, threadMills}},
      {1, {lasers, formTools, threadMills}},
      {2, {formTools, threadMills}},
      {3, {threadMills}},
      {4, {threadMills}},
      {5, {}},
      {9, {}},
  };
  for (const Case& c : cases) {
    fs::remove(folder.storePath("tools.json"));
    folder.writeStoreText("tools.json", toolsFileTextOf({storedTool("Mine", 40)}));
    app.settings.toolLibraryVersion = c.version;
    loadTools(app);
    std::vector<std::string> expected = {"Mine"};
    for (const std::vector<std::string>& names : c.added)
      expected.insert(expected.end(), names.begin(), names.end());
    EXPECT_EQ(namesOf(app.tools), expected) << c.version;
    // Added tools are numbered on from the largest id present: Mine has 40, so the first added
    // tool gets 41.
    for (std::size_t i = 0; i < app.tools.size(); ++i)
      EXPECT_EQ(app.tools[i]->id, static_cast<std::int64_t>(40 + i));
    // The version is raised to 5 but never lowered, so a 9 stays 9.
    EXPECT_EQ(app.settings.toolLibraryVersion, std::max<std::int64_t>(c.version, 5));
    // What was added is on disk at once.
    EXPECT_EQ(parseJson(folder.storeText("tools.json")).size(), app.tools.size()) << c.version;
  }
}

TEST_F(ToolStoreTest, VersionFourCopiesTheShankOfTheBuiltInNamesake) {
  // "End Mill 6mm" is built in with shank 6, overall length 57 and flutes 22 mm long.
  ToolPtr flutesOfNewTool = storedTool("End Mill 6mm", 1, 6 + 5e-10);
  // This diameter matches the built-in tool exactly. The one above is off by 5e-10 and still
  // counts as equal, while the 2e-9 further down does not.
  ToolPtr ownFlutes = storedTool("End Mill 6mm", 2);
  // newTool gives 18 for this diameter. Being 2e-6 away from that is enough to count as the user's
  // own length, which the upgrade must not replace.
  ownFlutes->fluteLength = 18 + 2e-6;
  ToolPtr otherDiameter = storedTool("End Mill 6mm", 3, 6 + 2e-9);
  ToolPtr hasShank = storedTool("End Mill 6mm", 4);
  // A shank that is already set stops the whole copy, so the overall length stays 0 and the flutes
  // stay 18.
  hasShank->shankDiameter = 8;
  // Names are compared with their case: "End mill" is not "End Mill", so nothing is copied.
  ToolPtr otherName = storedTool("End mill 6mm", 5);
  // With a thread mill already in the library, the step that adds them adds none, and the count
  // stays at six.
  ToolPtr threadMill = builtinThreadMills().front();
  threadMill->id = 6;
  folder.writeStoreText("tools.json", toolsFileTextOf({flutesOfNewTool, ownFlutes, otherDiameter,
                                                       hasShank, otherName, threadMill}));
  // Version 3 leaves out the laser and form tool steps, so only the shank and thread mill steps
  // can act.
  app.settings.toolLibraryVersion = 3;
  loadTools(app);
  ASSERT_EQ(app.tools.size(), 6u);
  struct Expect {
    double shank, overall, flutes;
  };
  // Shank, overall length and flute length of the first five tools. The first takes all three from
  // the built-in one, its flutes going from about 18 to 22. The second takes the shank and overall
  // length but keeps its flutes. The other three keep what they had, with 0 for a size that is not
  // set.
  const Expect expected[] = {
      {6, 57, 22}, {6, 57, 18 + 2e-6}, {0, 0, 3 * (6 + 2e-9)}, {8, 0, 18}, {0, 0, 18}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(app.tools[i]->shankDiameter, expected[i].shank) << i;
    EXPECT_EQ(app.tools[i]->overallLength, expected[i].overall) << i;
    EXPECT_EQ(app.tools[i]->fluteLength, expected[i].flutes) << i;
  }
  EXPECT_EQ(app.settings.toolLibraryVersion, 5);
}

// An index outside the library, -1 or 2 here, gives the first tool and not an error, so callers
// cannot tell from the result that the index was wrong.
TEST_F(ToolStoreTest, ToolAtFallsBackOnlyForDisplay) {
  loadLibrary({storedTool("First", 1), storedTool("Second", 2)});
  // Pointers are compared, so the result must be the library's own tool and not a copy.
  EXPECT_EQ(toolAt(app, 1), app.tools[1]);
  EXPECT_EQ(toolAt(app, -1), app.tools[0]);
  EXPECT_EQ(toolAt(app, 2), app.tools[0]);
  app.tools.clear();
  // With no first tool to fall back on, a 6 mm end mill is returned. It is not added to the
  // library, which stays empty.
  const ToolPtr fallback = toolAt(app, 0);
  EXPECT_EQ(fallback->name, "End Mill 6mm");
  EXPECT_EQ(fallback->kind, tkEndMill);
  EXPECT_EQ(fallback->diameter, 6.0);
  EXPECT_TRUE(app.tools.empty());
}

}  // namespace
}  // namespace torlen
