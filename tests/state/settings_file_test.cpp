// Oracles: Python's json module (json.dumps(json.load(f), indent=2, ensure_ascii=False) gives
// back the file's own bytes) and jq, which must accept every file written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/json_parse.h"
#include "state/app_state.h"
#include "state/settings/settings_steps.h"
#include "support/byte_fixtures.h"
#include "support/test_support.h"
#include "tools/tool.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The Settings passed in has not been through initSettings, so the value of a missing key has to
// come from settingsFromJson itself.
Settings settingsOfText(std::string_view text) {
  Settings s;
  settingsFromJson(parseJson(text), s);
  return s;
}

// The tests compare two Settings through this text, which covers the written fields in one go and
// shows the difference when they disagree.
std::string settingsTextOf(const Settings& s) { return settingsFileText(settingsToJson(s)); }

// The text saveSettings writes at the time now: the settings' JSON made once, the section times
// stamped from it.
std::string savedSettingsText(Settings& s, double now) {
  nlohmann::ordered_json json = settingsToJson(s);
  stampSectionTimes(s, json, now);
  // The JSON was made before the stamping and still carries the times from before it, so they are
  // replaced here; without this the new times would reach the file only with a later save.
  json["sectionTimes"] = s.sectionTimes.get();
  return settingsFileText(json);
}

// The files in folder whose bytes differ from Python's pretty print of their JSON, one name a
// line; empty when every file agrees.
std::string pythonPrintMismatches(const fs::path& folder) {
  // The script parses and prints each file again, and for one that differs it prints the name with
  // the first pair of differing lines. When one text is only longer than the other it prints an
  // empty list instead, so the result is still not empty.
  return test::runOrFail(std::string(test::kSystemPython) +
                         " -c 'import json, os, sys\n"
                         "for name in sorted(os.listdir(sys.argv[1])):\n"
                         "  raw = open(os.path.join(sys.argv[1], name), \"rb\").read()\n"
                         "  again = json.dumps(json.loads(raw.decode(\"utf-8\")), indent=2,\n"
                         "                     ensure_ascii=False).encode(\"utf-8\")\n"
                         "  if again != raw:\n"
                         "    a = raw.decode().splitlines(); b = again.decode().splitlines()\n"
                         "    d = [i for i in range(min(len(a), len(b))) if a[i] != b[i]]\n"
                         "    print(name, d and (a[d[0]], b[d[0]]))' " +
                         test::shellQuote(folder.string()));
}

// An application state whose settings folder is a fresh one inside a temporary folder.
struct SettingsFileTest : testing::Test {
  SettingsFileTest() : app(newAppState(nullptr)) {
    app->settingsDir = (dir / "Torlen").string();
    fs::create_directories(app->settingsDir);
  }
  // Worked out from settingsDir on each call, so it follows a test that changes the folder.
  fs::path file() const { return fs::path(app->settingsDir) / "settings.json"; }
  // Goes round saveSettings on purpose: the tests need files that the program would not write
  // itself, such as cut-off JSON or bytes that are not UTF-8.
  void writeSettingsText(std::string_view text) const {
    test::writeFile(file(), Bytes(text.begin(), text.end()));
  }
  std::string fileText() const {
    const Bytes bytes = test::readFile(file());
    return std::string(bytes.begin(), bytes.end());
  }

  // Declared before app, so it is destroyed after it and the folder outlives the state that points
  // into it.
  test::TempDir dir;
  AppStateRef app;
};

TEST(SettingsFile, EveryKeyByItsRule) {
  // Each file's settings against the defaults changed as the case says; a file without
  // themeMode and darkTheme has themeMode 0.
  struct Case {
    const char* text;
    // Receives the defaults and applies what the text should have changed; an empty body means the
    // text must leave them as they are.
    std::function<void(Settings&)> expect;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {R"({})", [](Settings&) {}},
      {R"({"darkTheme": true})",
       [](Settings& s) {
         s.darkTheme = true;
         // With no themeMode in the file, darkTheme decides: true gives 1, and a missing or false
         // value gives 0.
         s.themeMode = 1;
       }},
      {R"({"darkTheme": true, "themeMode": 2})",
       [](Settings& s) {
         s.darkTheme = true;
         s.themeMode = 2;
       }},
      {R"({"themeMode": 7})", [](Settings& s) { s.themeMode = 2; }},
      {R"({"themeMode": -3})", [](Settings& s) { s.themeMode = 0; }},
      {R"({"darkTheme": true, "themeMode": 1.0})",
       [](Settings& s) {
         s.darkTheme = true;
         // darkTheme alone would also give 1, so this case holds whether 1.0 is read as a number
         // or passed over.
         s.themeMode = 1;
       }},
      {R"({"themeMode": 18446744073709551615})", [](Settings&) {}},
      {R"({"simResolution": 3000})", [](Settings& s) { s.simResolution = 2048; }},
      {R"({"simResolution": 1152})", [](Settings& s) { s.simResolution = 768; }},
      {R"({"simResolution": 2e3})", [](Settings&) {}},
      {R"({"uiScale": 1.17})", [](Settings& s) { s.uiScale = 1.1; }},
      {R"({"uiScale": "1.5"})", [](Settings&) {}},
      {R"({"defaultInches": true})",
       [](Settings& s) {
         s.inches = true;
         // inches also chooses the speed unit as long as the file does not name one itself.
         // defaultInches stands in for inches only when that key is missing, as the next case
         // shows.
         s.speedUnits = fuInchPerMin;
       }},
      {R"({"inches": false, "defaultInches": true})", [](Settings&) {}},
      {R"({"speedUnits": "mm/s"})", [](Settings&) {}},
      {R"({"speedUnits": 3})", [](Settings&) {}},
      {R"({"speedUnits": "inch/sec"})", [](Settings& s) { s.speedUnits = fuInchPerSec; }},
      {R"({"inches": true, "speedUnits": "mm/sec"})",
       [](Settings& s) {
         s.inches = true;
         // A speed unit named in the file wins over the one that inches would choose.
         s.speedUnits = fuMmPerSec;
       }},
      {R"({"recentFiles": ["a", 3, null]})",
       [](Settings& s) {
         // Entries that are not strings become empty ones and keep their place, so the list stays
         // three long.
         s.recentFiles = {"a", "", ""};
       }},
      {R"({"recentFiles": "a"})", [](Settings&) {}},
      {R"({"helpPlace": 0, "jobAwake": 9, "toolDbUnits": -1})",
       [](Settings& s) { s.jobAwake = 2; }},
      {R"({"helpPlace": 1, "jobAwake": -4, "toolDbUnits": 5})",
       [](Settings& s) {
         s.helpPlace = 1;
         // Choices out of range are clamped to the nearest end: -4 becomes 0 here, 5 becomes 2 on
         // the next line, and the 9 of the case before also becomes 2.
         s.jobAwake = 0;
         s.toolDbUnits = 2;
       }},
      {R"({"quoting": {"nextNumber": 0, "detail": "Material, machining and labour"}})",
       [](Settings& s) { s.quoting.detail = pdMaterialMachiningLabour; }},
      {R"({"quoting": {"prefix": 5, "nextInvoice": 7, "setupApart": false, "rates": [1]}})",
       [](Settings& s) {
         // The number given as prefix and the list under rates change nothing, while the keys
         // between them are still read: one bad value does not spoil the whole object.
         s.quoting.nextInvoice = 7;
         s.quoting.setupApart = false;
       }},
      {R"({"pathOpt": {"gap": 80}})", [](Settings& s) { s.pathOpt.gap = 50; }},
      {R"({"pathOpt": {"gap": -1, "fitArcs": false}})",
       [](Settings& s) {
         // The gap is clamped to the range from 0 to 50: -1 gives 0, and the 80 of the case before
         // gives 50.
         s.pathOpt.gap = 0;
         s.pathOpt.fitArcs = false;
       }},
      {R"({"pathOpt": 5})", [](Settings&) {}},
      {R"({"gridSpacing": "nan", "rapidRate": "inf", "toolChangeX": 7, "toolChangeY": -2.5})",
       [](Settings& s) {
         // The texts "nan" and "inf" leave their settings at the defaults, while the coordinates
         // beside them, negative ones included, are taken as they stand.
         s.toolChangeX = 7;
         s.toolChangeY = -2.5;
       }},
      // A zero grid step hangs the grid drawing, a zero rapid rate divides by zero, a probe
      // move of zero goes to the machine: each gives its default.
      {R"({"gridSpacing": 0, "rapidRate": 0, "probeFeed": -5, "probeDistance": 0})",
       [](Settings&) {}},
      {R"({"gridSpacing": 0.5, "rapidRate": 1, "probeFeed": 1e-3, "probeDistance": 3})",
       [](Settings& s) {
         // Small values above zero are kept as they are, even 1e-3 for the probe feed.
         s.gridSpacing = 0.5;
         s.rapidRate = 1;
         s.probeFeed = 1e-3;
         s.probeDistance = 3;
       }},
      {R"({"autosaveMinutes": -1, "consoleLogMB": -0.5, "recentFontCount": 101})",
       [](Settings&) {}},
      {R"({"autosaveMinutes": 0, "consoleLogMB": 0, "recentFontCount": 100})",
       [](Settings& s) {
         // For these keys zero is a valid value, and 100 is the largest font count. The case
         // before shows that values outside the range are not clamped: 101 gives the default and
         // not 100.
         s.autosaveMinutes = 0;
         s.consoleLogMB = 0;
         s.recentFontCount = 100;
       }},
      {R"({"recentFontCount": -1, "toolChangeMode": 2.0, "sheetPaper": 1})",
       [](Settings& s) { s.sheetPaper = 1; }},
      {R"({"lastForms": {"profile": {"depth": 3}}, "sectionTimes": [1]})",
       [](Settings& s) {
         // The forms are kept as the JSON they came in. The array under sectionTimes is dropped,
         // since an object is needed there.
         s.lastForms.set(Json{{"profile", {{"depth", 3}}}});
       }},
      {R"({"lastForms": [1], "sectionTimes": {"layout": 5.5}})",
       [](Settings& s) {
         s.sectionTimes.set(Json{{"layout", 5.5}});
       }},
      {R"({"toolbarVersion": 1, "toolbar": ["view2d", "zoomin", "open"]})",
       [](Settings& s) {
         // toolbarVersion 1 says that the list is already in the present order, so it is taken as
         // it stands. The next case has no version and gets its zoom entry moved.
         s.toolbar = {"view2d", "zoomin", "open"};
       }},
      {R"({"toolbar": ["zoomfit", "open", "view2d", "save"]})",
       [](Settings& s) { s.toolbar = {"open", "view2d", "|", "zoomfit", "|", "save"}; }},
      {R"({"futureKey": {"a": [1, 2]}, "defaultInches": false, "zeta": null})",
       [](Settings& s) {
         // Keys the program does not know are kept, even with a null value, so that a save can
         // write them back. defaultInches is not among them, because it is read as a known key.
         s.otherKeys.set(Json{{"futureKey", {{"a", {1, 2}}}}, {"zeta", nullptr}});
       }},
  };
  for (const Case& c : cases) {
    Settings expected;
    initSettings(expected);
    expected.themeMode = 0;
    // Runs after themeMode was set to 0, so that a case can still choose another mode.
    c.expect(expected);
    EXPECT_EQ(settingsTextOf(settingsOfText(c.text)), settingsTextOf(expected)) << c.text;
  }
  // A top level that is not an object gives every missing-key value.
  Settings expected;
  initSettings(expected);
  expected.themeMode = 0;
  EXPECT_EQ(settingsTextOf(settingsOfText("[1, 2]")), settingsTextOf(expected));
  // A NaN is written as "nan" and reads back as the default.
  Settings withNan;
  initSettings(withNan);
  withNan.toolChangeZ = nan;
  // Minus infinity is not clamped to 0 like other low gaps: it is written as a text, and a text
  // reads back as the default, 2.
  withNan.pathOpt.gap = -std::numeric_limits<double>::infinity();
  const Json written = settingsToJson(withNan);
  EXPECT_EQ(written["toolChangeZ"], "nan");
  EXPECT_EQ(written["pathOpt"]["gap"], "-inf");
  const Settings back = settingsOfText(settingsFileText(written));
  EXPECT_EQ(back.toolChangeZ, 50.0);
  EXPECT_EQ(back.pathOpt.gap, 2.0);
}

TEST(SettingsFile, SectionsHoldTheirKeysOfTheFileOnce) {
  // The nine counts belong to the nine kinds in order and add up to 85 keys. The last three are 0:
  // those kinds have no keys in the settings file.
  const std::size_t counts[] = {37, 9, 10, 23, 1, 5, 0, 0, 0};
  const char* ids[] = {"preferences", "layout",    "sheets",  "machines", "posts",
                       "tools",       "materials", "clipart", ""};
  const char* titles[] = {"Preferences",
                          "Toolbar and panel layout",
                          "Setup sheet details",
                          "Machines",
                          "Post processors",
                          "Tool Database",
                          "Materials",
                          "My clipart",
                          ""};
  Settings s;
  initSettings(s);
  s.lastForms.set(Json{{"pocket", {{"depth", 2.5}}}});
  const Json json = settingsToJson(s);
  std::set<std::string> seen;
  // The ninth kind, 8, belongs to no section: its id and title are empty and it has no keys, and
  // parsing an empty id gives nothing back.
  for (int value = 0; value < 9; ++value) {
    const auto kind = static_cast<SettingsSectionKind>(value);
    EXPECT_EQ(sectionId(kind), ids[value]);
    EXPECT_EQ(sectionTitle(kind), titles[value]);
    EXPECT_EQ(sectionFileName(kind), std::string("sections/") + ids[value] + ".json");
    EXPECT_EQ(parseSectionId(ids[value]), value < 8 ? std::optional(kind) : std::nullopt);
    EXPECT_EQ(sectionSettingKeys(kind).size(), counts[value]) << value;
    for (std::string_view key : sectionSettingKeys(kind)) {
      EXPECT_TRUE(json.contains(key)) << key;
      // insert reports false for a key that an earlier section already had, which would make one
      // change count for two sections.
      EXPECT_TRUE(seen.insert(std::string(key)).second) << key << " in two sections";
    }
    const Json part = sectionSettings(kind, json);
    // The JSON of complete settings has every key of the section, so none may be left out of the
    // part.
    EXPECT_EQ(part.size(), counts[value]);
    EXPECT_EQ(settingsSectionText(kind, json), part.dump()) << value;
  }
  // Ids are compared exactly: a capital letter or a trailing space is enough for no match.
  for (const char* text : {"Tools", "tools ", "fonts"})
    EXPECT_EQ(parseSectionId(text), std::nullopt);
  EXPECT_EQ(sectionSettings(sskPreferences, Json::array()), Json::object());
  EXPECT_EQ(sectionId(static_cast<SettingsSectionKind>(255)), "");
  EXPECT_EQ(sectionSettings(sskTools, json)["lastForms"], s.lastForms.get());
  // A key missing from the JSON is left out of the part and not filled in as null.
  Json noPost = json;
  noPost.erase("lastPost");
  EXPECT_EQ(sectionSettings(sskPosts, noPost), Json::object());
}

TEST(SettingsFile, TheToolbarUpgradeMovesTheZoomEntriesBehindTheLastView) {
  using List = std::vector<std::string>;
  // In the first case zoomin and zoomout are lifted out in their order and put behind view3d, the
  // last view entry, with a separator on each side; the one between the views stays. In the second
  // the separators left at the front go, and none is added at the end because nothing follows.
  const std::pair<List, List> cases[] = {
      {{"new", "zoomin", "view2d", "|", "zoomout", "view3d", "save"},
       {"new", "view2d", "|", "view3d", "|", "zoomin", "zoomout", "|", "save"}},
      {{"|", "zoomin", "|", "view3d"}, {"view3d", "|", "zoomin"}},
      {{"view2d", "zoomfit"}, {"view2d", "|", "zoomfit"}},
      {{"|", "zoomin", "open"}, {"|", "zoomin", "open"}},  // no view entry: unchanged
      {{"view2d", "|", "|"}, {"view2d", "|", "|"}},        // no zoom entry: unchanged
      {{}, {}},
  };
  for (const auto& [before, after] : cases) {
    List list = before;
    // Changes the list in place, so it works on a copy and the message can still show the list
    // from before.
    migrateToolbarZoom(list);
    EXPECT_EQ(list, after) << testing::PrintToString(before);
  }
}

TEST_F(SettingsFileTest, TheDefaultsAreWrittenAsPythonPrintsThem) {
  loadSettings(*app);  // no file: the defaults, no message
  EXPECT_EQ(app->settings.themeMode, 2);
  EXPECT_EQ(app->messageBox.text, "");
  // Letters outside ASCII must be written as they are, while the tab, the quotes and the backslash
  // must be escaped.
  app->settings.recentFiles = {"/home/é/Küche.torlen", "tab\there \"quoted\" \\"};
  // The literal is split because a hexadecimal escape takes in every hexadecimal digit that
  // follows, and b is one. The lone byte 0xff is not UTF-8 and is written as U+FFFD, the bytes EF
  // BF BD looked for below.
  app->settings.lastDir =
      "/srv/a\xff"
      "b";  // Linux paths are bytes
  app->settings.toolChangeExtra = "M0\x01|G4 P1";
  saveSettings(*app);
  const std::string text = fileText();
  EXPECT_EQ(text.substr(0, 40), "{\n  \"darkTheme\": false,\n  \"themeMode\": 2");
  EXPECT_NE(text.find("\"gridSpacing\": 10.0,"), std::string::npos);
  EXPECT_NE(text.find("\"lastForms\": {},"), std::string::npos);
  EXPECT_NE(text.find("\"lastDir\": \"/srv/a\xEF\xBF\xBD"
                      "b\""),
            std::string::npos);
  // json.dumps ends without a newline, so the file must do so too, or the comparison below would
  // fail.
  EXPECT_EQ(text.back(), '}');
  EXPECT_EQ(pythonPrintMismatches(app->settingsDir), "");
}

TEST(SettingsFile, SeededMutatedFilesReadBackToAFixedPointThatPythonAndJqAccept) {
  // A full settings object, then per file one to eight changes: a key removed, a value of
  // another kind, an unknown key, "nan" for a number, an object where a number stands.
  Settings full;
  initSettings(full);
  full.recentFiles = {"/jobs/sign.torlen", "/jobs/box.torlen"};
  full.lastForms.set(Json{{"profile", {{"depth", 6.35}, {"passes", {1, 2}}}}});
  full.sectionTimes.set(Json{{"layout", 1700000000.25}});
  full.dockLayout = R"({"left":[{"panels":[0,1]}]})";
  const Json base = settingsToJson(full);
  std::vector<std::string> keys;
  for (auto it = base.begin(); it != base.end(); ++it) keys.push_back(it.key());
  // A fixed seed gives the same thousand files in every run, so a failure can be repeated.
  std::mt19937 rng(20240917);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  // A std::function, because the lambda has to call itself by name. From depth 2 on only the nine
  // plain values can be picked, so arrays and objects nest at most two deep and the recursion
  // ends.
  std::function<Json(int)> randomValue = [&](int depth) -> Json {
    switch (pick(depth > 1 ? 9 : 11)) {
      case 0:
        return nullptr;
      case 1:
        return pick(2) == 1;
      case 2:
        // rng() gives 0 to 4294967295; taking away 2147483648 spreads the numbers evenly over
        // negative and positive ones.
        return static_cast<std::int64_t>(rng()) - (1ll << 31);
      case 3:
        // The largest unsigned 64-bit number, which does not fit into a signed one.
        return std::uint64_t{18446744073709551615u};
      case 4:
        // The exponent runs from -60 to 19, so the results range from tiny fractions to large
        // whole numbers, written with and without an exponent.
        return std::ldexp(static_cast<double>(rng()), static_cast<int>(pick(80)) - 60);
      case 5:
        return "nan";
      case 6:
        return "é€😀\n\t\u0001\u007f/\"\\";
      case 7:
        return -0.0;
      case 8:
        return "";
      case 9:
        return Json::array({randomValue(depth + 1), randomValue(depth + 1)});
      default:
        return Json{{"a", Json::array({1, 2})}, {"b", randomValue(depth + 1)}};
    }
  };
  test::TempDir dir;
  for (int n = 0; n < 1000; ++n) {
    Json file = base;
    for (std::size_t changes = 1 + pick(8); changes > 0; --changes) {
      const std::string& key = keys[pick(keys.size())];
      switch (pick(5)) {
        case 0:
          file.erase(key);
          break;
        case 1:
          file[key] = randomValue(0);
          break;
        case 2:
          // There are only five names, so a later change can replace an unknown key that an
          // earlier one added.
          file["extra" + std::to_string(pick(5))] = randomValue(0);
          break;
        case 3:
          file[key] = "nan";
          break;
        default:
          // A key that an earlier change removed comes back here as null through operator[], and
          // then gets the object of the last branch.
          if (file[key].is_object() && !file[key].empty())
            file[key][file[key].begin().key()] = randomValue(1);
          else
            file[key] = Json{{"value", 3}};
      }
    }
    // The input comes in three layouts in turn: compact, indented by two and indented by four.
    // What is saved must not depend on them.
    const std::string input = n % 3 == 0 ? file.dump() : file.dump(n % 3 == 1 ? 2 : 4);
    // Read and save as loadSettings and saveSettings do, twice over.
    Settings first;
    settingsFromJson(parseJson(input), first);
    // Has to come after the reading and before the save: the hashes record the state as loaded,
    // and the stamping tells from them which sections have changed since.
    rememberSettingsHashes(first);
    const std::string once = savedSettingsText(first, 1e9 + n);
    Settings second;
    settingsFromJson(parseJson(once), second);
    rememberSettingsHashes(second);
    // The second save has a later time, 2e9 and not 1e9, but must give the same bytes. That holds
    // only if reading the first text changes no value and no section is stamped again.
    ASSERT_EQ(savedSettingsText(second, 2e9 + n), once) << input;
    char name[32];
    // Padded to four digits, so the sorted listing of the Python check follows the order in which
    // the files were made.
    std::snprintf(name, sizeof name, "%04d.json", n);
    test::writeFile(dir / name, Bytes(once.begin(), once.end()));
  }
  EXPECT_EQ(pythonPrintMismatches(dir.path()), "");
  // With -s jq reads all the files into one array, so its length is their number, and a single
  // file it cannot parse makes the command fail.
  EXPECT_EQ(test::runOrFail("jq -e -s length " + test::shellQuote(dir.path().string()) + "/*.json"),
            "1000\n");
}

TEST_F(SettingsFileTest, DamagedFilesAreKeptAsideAndTheUserIsToldOnce) {
  const std::string good = R"({"gridSpacing": 5, "companyName": "Oak & Ash"})";
  // Four kinds of damage: a text cut in half, arrays nested 100000 deep, valid JSON whose top
  // level is not an object, and a string that is not UTF-8. settingsFromJson takes the third kind
  // quietly, but loadSettings treats it as damage.
  const std::string cases[] = {
      good.substr(0, good.size() / 2),
      std::string(100000, '[') + std::string(100000, ']'),
      R"([{"gridSpacing": 5}])",
      "{\"companyName\": \"Oak \xff Ash\"}",
  };
  // An older kept file must not stand in the way: the first case replaces it, and each later case
  // replaces the one before.
  test::writeFile(file().string() + ".bad", test::bytesOf("an older damaged file"));
  for (const std::string& text : cases) {
    writeSettingsText(text);
    // Message and status are cleared for each case, so the texts checked below come from this load
    // and not from the last.
    app->messageBox = {};
    app->statusMessage.clear();
    loadSettings(*app);
    Settings defaults;
    initSettings(defaults);
    EXPECT_EQ(settingsTextOf(app->settings), settingsTextOf(defaults)) << text.substr(0, 40);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(test::readFile(file().string() + ".bad"), Bytes(text.begin(), text.end()));
    const std::string& message = app->messageBox.text;
    EXPECT_TRUE(app->messageBox.window->open);
    EXPECT_EQ(app->statusMessage, message);
    // rfind with position 0 looks only at the start, so the result is 0 exactly when the message
    // begins with this text.
    EXPECT_EQ(message.rfind("Settings could not be read: ", 0), 0u) << message;
    EXPECT_NE(message.find(". The file was kept as " + file().string() +
                           ".bad; Torlen started with the default settings."),
              std::string::npos)
        << message;
    // The kept file is safe, so saving goes on.
    saveSettings(*app);
    EXPECT_TRUE(fs::exists(file()));
  }
  // The parser quotes the byte it stopped at; the message stays UTF-8.
  EXPECT_NE(app->messageBox.text.find("ill-formed UTF-8"), std::string::npos)
      << app->messageBox.text;
}

TEST_F(SettingsFileTest, AFileThatCannotBeReadIsLeftAloneAndNotOverwritten) {
  // A folder under the name of the file makes the reading fail without any damaged content. The
  // folder inside it would show whether something was moved or deleted.
  fs::create_directory(file());
  fs::create_directory(fs::path(app->settingsDir) / "settings.json" / "inside");
  loadSettings(*app);
  EXPECT_TRUE(fs::is_directory(file() / "inside"));
  EXPECT_FALSE(fs::exists(file().string() + ".bad"));
  EXPECT_EQ(app->messageBox.text,
            "Settings could not be read: it is a folder. Torlen started with the default "
            "settings and does not save settings in this run, so " +
                file().string() + " stays as it is.");
  app->settings.gridSpacing = 3;
  // The failed load switched saving off for this state, and the save gives its reason back as
  // text. An empty text means success.
  EXPECT_EQ(saveSettings(*app), "settings.json could not be read, so it is left alone");
  EXPECT_TRUE(fs::is_directory(file() / "inside"));
  // The one entry is the folder itself, so neither a .bad file nor a temporary one was left
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(app->settingsDir), fs::directory_iterator()), 1);
}

TEST_F(SettingsFileTest, ADamagedFileThatCannotBeRenamedTurnsSavingOff) {
  writeSettingsText("{\"gridSpacing\": ");
  fs::create_directories(file().string() + ".bad/held");  // rename() cannot replace a folder
  loadSettings(*app);
  EXPECT_NE(app->messageBox.text.find("does not save settings in this run"), std::string::npos)
      << app->messageBox.text;
  // The damaged text is still the user's only copy, so the save must not replace it.
  saveSettings(*app);
  EXPECT_EQ(fileText(), "{\"gridSpacing\": ");
}

TEST_F(SettingsFileTest, AKeyOfANewerVersionSurvivesASave) {
  writeSettingsText(R"({"futureKey": {"a": [1, 2]}, "gridSpacing": 4.5, "defaultInches": true})");
  loadSettings(*app);
  EXPECT_EQ(app->messageBox.text, "");
  EXPECT_TRUE(app->settings.inches);
  saveSettings(*app);
  const Json saved = parseJson(fileText());
  // The 99 keys that the program writes and the unknown one.
  EXPECT_EQ(saved.size(), 100u);
  // Unknown keys follow the known ones, so futureKey is now last although it came first in the
  // file that was read.
  EXPECT_EQ(saved.back(), (Json{{"a", {1, 2}}}));
  EXPECT_EQ((--saved.end()).key(), "futureKey");
  // Its value has moved into inches, so the key is neither written nor kept among the unknown
  // ones.
  EXPECT_FALSE(saved.contains("defaultInches"));
  EXPECT_EQ(saved["gridSpacing"], 4.5);
  EXPECT_EQ(pythonPrintMismatches(app->settingsDir), "");
}

TEST_F(SettingsFileTest, SectionTimesMoveOnlyForTheSectionThatChanged) {
  writeSettingsText(
      R"({"gridSpacing": 4, "sectionTimes": {"preferences": 100.5, "layout": 200, "sheets": 300,
          "machines": 400, "posts": 500, "tools": 600, "clipart": 7}})");
  loadSettings(*app);
  const Json before = app->settings.sectionTimes.get();
  saveSettings(*app);
  // Nothing has changed since the load, so neither of the two saves may move a time.
  saveSettings(*app);
  const Json times = parseJson(fileText())["sectionTimes"];
  // The sections with keys in this file have their times written as doubles, so 200 becomes 200.0.
  // clipart has no keys here, and its 7 stays as it was read.
  EXPECT_EQ(times.dump(), R"({"preferences":100.5,"layout":200.0,"sheets":300.0,"machines":400.0,)"
                          R"("posts":500.0,"tools":600.0,"clipart":7})");
  // Kept as an address, to show below that the copy shares this very object and that the save
  // gives the settings a new one instead of changing it in place. A worker reading its snapshot
  // depends on that.
  const Json* shared = &app->settings.sectionTimes.get();
  const Settings workerCopy = app->settings;  // a worker's snapshot
  using namespace std::chrono;
  // Taken before the change, from the system clock in seconds since 1970, so the new time cannot
  // be smaller.
  const double start = duration<double>(system_clock::now().time_since_epoch()).count();
  app->settings.gridSpacing = 6;
  saveSettings(*app);
  const Json after = parseJson(fileText())["sectionTimes"];
  EXPECT_GE(after["preferences"].get<double>(), start);
  for (const char* section : {"layout", "sheets", "machines", "posts", "tools", "clipart"})
    EXPECT_EQ(after[section], times[section]) << section;
  // The snapshot still sees the times it was taken with.
  EXPECT_EQ(&workerCopy.sectionTimes.get(), shared);
  EXPECT_EQ(workerCopy.sectionTimes.get()["preferences"], 100.5);
  EXPECT_EQ(before["preferences"], 100.5);
}

TEST_F(SettingsFileTest, TheToolbarIsUpgradedOnceAndTheFileKeepsItSo) {
  // The file has no toolbarVersion, so the load moves the zoom entry; the save then writes the
  // version that prevents a second move.
  writeSettingsText(R"({"toolbar": ["open", "zoomin", "view3d", "save"]})");
  loadSettings(*app);
  const std::vector<std::string> upgraded = {"open", "view3d", "|", "zoomin", "|", "save"};
  EXPECT_EQ(app->settings.toolbar, upgraded);
  saveSettings(*app);
  EXPECT_EQ(parseJson(fileText())["toolbarVersion"], 1);
  // Moved by hand after the upgrade: not upgraded again.
  app->settings.toolbar = {"zoomin", "view3d"};
  saveSettings(*app);
  loadSettings(*app);
  EXPECT_EQ(app->settings.toolbar, (std::vector<std::string>{"zoomin", "view3d"}));
}

TEST_F(SettingsFileTest, ASaveWithNothingChangedWritesNothing) {
  loadSettings(*app);
  saveSettings(*app);
  // The word struct is needed because stat is also the name of a function.
  struct stat first {};
  ASSERT_EQ(::stat(file().c_str(), &first), 0);
  saveSettings(*app);  // as a slider bound to a preference does in every frame
  struct stat again {};
  ASSERT_EQ(::stat(file().c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, first.st_ino);  // a write would have renamed a new file in
  // A real change must still get through, or a save that never writes would pass the first half of
  // this test.
  app->settings.snapGrid = true;
  saveSettings(*app);
  ASSERT_EQ(::stat(file().c_str(), &again), 0);
  EXPECT_NE(again.st_ino, first.st_ino);
}

TEST_F(SettingsFileTest, AFailingSaveLeavesTheOldFileAndTheProgramRunning) {
  loadSettings(*app);
  saveSettings(*app);
  const Bytes before = test::readFile(file());
  // The limit holds for a whole process, so the failing save runs in a child and the test program
  // keeps its own limits.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it leaves
    // the write to fail with an error that saveSettings can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The address alone has 8192 bytes, twice the limit, so the new text cannot be written in
    // full.
    app->settings.companyAddress = std::string(8192, 'a');
    saveSettings(*app);
    // _exit leaves without running destructors or exit handlers, which belong to the parent.
    // Status 0 says that the failed text was not recorded as written; otherwise the next save
    // could take it as done and skip it.
    _exit(app->settingsFile.lastWritten.find("aaaa") == std::string::npos ? 0 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Checks for a normal exit first, because a child ended by a signal has no exit status to read.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(test::readFile(file()), before);
  // Only settings.json is left, so the failed write cleaned up its temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(app->settingsDir), fs::directory_iterator()), 1);
}

TEST(SettingsFile, TheFolderIsMadeAndLoadingLimitsOwnWindowsOnlyWhereThePlatformMust) {
  test::TempDir dir;
  AppStateRef app = newAppState(nullptr);
  // Neither a nor b exists yet, so the save has to create both levels.
  app->settingsDir = (dir / "a" / "b").string();
  loadSettings(*app);
  EXPECT_EQ(app->settings.helpPlace, 2);  // this platform opens extra windows
  EXPECT_TRUE(app->settings.ownWindows);
  EXPECT_EQ(saveSettings(*app), "");
  EXPECT_TRUE(fs::is_regular_file(dir / "a" / "b" / "settings.json"));
  // No settings folder: nothing is written, least of all into the working folder.
  AppStateRef lost = newAppState(nullptr);
  loadSettings(*lost);
  EXPECT_EQ(saveSettings(*lost), "there is no settings folder");
  // A relative name, so it looks in the working folder, where an empty settingsDir could lead.
  EXPECT_FALSE(fs::exists("settings.json"));
  // A folder that cannot be made gives its reason; the settings stay for the next try.
  AppStateRef blocked = newAppState(nullptr);
  // The stream is a temporary and is closed at the end of the statement. With a plain file as its
  // parent, the folder cannot be created even by root.
  std::ofstream(dir / "file") << "x";
  blocked->settingsDir = (dir / "file" / "Torlen").string();
  loadSettings(*blocked);
  blocked->settings.gridSpacing = 7;
  // Only the start is compared, since the rest is the reason the system gives.
  EXPECT_EQ(saveSettings(*blocked).rfind("cannot create " + blocked->settingsDir + ": ", 0), 0u);
  EXPECT_EQ(blocked->settings.gridSpacing, 7);
}

// The gamepad's record read from its JSON, written back as its eight keys: the defaults for a
// missing or empty value, the default of a key whose value is of another kind, numbers clamped
// and unknown names passed over.
TEST(SettingsFile, TheGamepadSetupReadsEachKeyByItsRule) {
  // Also fixes the order of the keys, because the comparison is between texts. The order of the
  // buttons is that of the buttons array: south is 0 and west is 4.
  const std::string defaults =
      R"({"enabled":false,"onlyFocused":true,"deadzone":0.15,"expo":0.5,"speed":1.0,)"
      R"("fine":0.25,"buttons":{"south":"hold","east":"none","c":"none","north":"none",)"
      R"("west":"none","z":"none","tl":"none","tr":"fine","tl2":"none","tr2":"none",)"
      R"("select":"none","start":"start","mode":"none","thumbl":"none","thumbr":"none"},)"
      R"("calibration":{}})";
  // The defaults with some of their texts replaced.
  const auto with =
      [&](std::initializer_list<std::pair<std::string_view, std::string_view>> edits) {
        std::string text = defaults;
        // Each text to replace must occur in the defaults: otherwise find gives npos, and replace
        // throws.
        for (auto [from, to] : edits) text.replace(text.find(from), from.size(), to);
        return text;
      };
  // Numbers are clamped: deadzone 0.9 to 0.5, expo -2 to 0, speed 0 to 0.05 and fine 7 to 1. The
  // unknown action jump leaves south at hold, and the unknown button paddle is dropped. Of the
  // calibrations x is kept; ry is dropped because its centre 4 lies below its minimum 5, and w
  // does not appear either.
  const struct {
    const char* stored;
    std::string read;
  } cases[] = {
      {"{}", defaults},
      {"[1, 2]", defaults},
      {R"({"enabled": 1, "onlyFocused": "no", "deadzone": "0.3", "expo": null, "buttons": [],
          "calibration": 5})",
       defaults},
      {R"({"deadzone": 0.9, "expo": -2, "speed": 0, "fine": 7, "enabled": true})",
       with({{R"("enabled":false)", R"("enabled":true)"},
             {R"("deadzone":0.15,"expo":0.5,"speed":1.0,"fine":0.25)",
              R"("deadzone":0.5,"expo":0.0,"speed":0.05,"fine":1.0)"}})},
      {R"({"buttons": {"east": "zeroxy", "south": "jump", "paddle": "hold", "north": 3,
                       "mode": "zero"}})",
       with(
           {{R"("east":"none")", R"("east":"zeroxy")"}, {R"("mode":"none")", R"("mode":"zero")"}})},
      {R"({"calibration": {"x": {"min": -30000, "centre": 12, "max": 31000},
                           "ry": {"min": 5, "centre": 4, "max": 9}, "w": {"min": 0, "max": 1}}})",
       with({{R"("calibration":{})",
              R"("calibration":{"x":{"min":-30000,"centre":12,"max":31000}})"}})},
  };
  for (const auto& c : cases) {
    const Json stored = parseJson(c.stored);
    GamepadSettings read;
    read.enabled = true;  // filled anew, whatever it held
    gamepadSettingsFromJson(&stored, read);
    EXPECT_EQ(gamepadSettingsToJson(read).dump(), c.read) << c.stored;
  }
  GamepadSettings none;
  // A null pointer stands for a file without the gamepad key and gives the same defaults as an
  // empty object.
  gamepadSettingsFromJson(nullptr, none);
  EXPECT_EQ(gamepadSettingsToJson(none).dump(), defaults);
}

TEST_F(SettingsFileTest, TheGamepadSetupComesBackFromTheFileAsItWasSaved) {
  loadSettings(*app);
  GamepadSettings& g = app->settings.gamepad;
  g.enabled = true;
  g.deadzone = 0.3;
  // Button 4 must come out as west and axis 1 as y, which the Python check confirms through the
  // names in the file.
  g.buttons[4] = gaZeroZ;
  g.calibration[1] = {true, -32000, 100, 32767};
  saveSettings(*app);
  EXPECT_EQ(test::runOrFail(std::string(test::kSystemPython) +
                            " -c 'import json,sys; g=json.load(open(sys.argv[1]))[\"gamepad\"];"
                            " print(list(g), g[\"buttons\"][\"west\"], g[\"calibration\"])' " +
                            test::shellQuote(file().string())),
            "['enabled', 'onlyFocused', 'deadzone', 'expo', 'speed', 'fine', 'buttons', "
            "'calibration'] zeroz {'y': {'min': -32000, 'centre': 100, 'max': 32767}}\n");
  // g is a reference into the settings that the next line resets, so the comparison needs a copy
  // of its own.
  const GamepadSettings saved = g;
  app->settings.gamepad = defaultGamepadSettings();
  loadSettings(*app);
  EXPECT_EQ(gamepadSettingsToJson(app->settings.gamepad), gamepadSettingsToJson(saved));
}

}  // namespace
}  // namespace torlen
