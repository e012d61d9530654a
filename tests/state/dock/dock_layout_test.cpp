// Oracles: Python's json module (object_pairs_hook gives every object's keys in text order) and
// jq, which must accept every stored text.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "state/dock/dock_steps.h"
#include "support/test_support.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;
using Ids = std::vector<std::int64_t>;
using Keys = std::vector<std::string>;

// A state without a window, set to the default layout. Each call makes a new one, so no case sees
// the changes of another.
AppStateRef dockApp() {
  AppStateRef app = newAppState(nullptr);
  resetDockLayout(*app);
  return app;
}

// The panels of every stack of a side, one list per stack.
std::vector<Ids> dockSidePanels(const AppState& app, int side) {
  std::vector<Ids> out;
  for (const DockStack& stack : app.dockSides[static_cast<std::size_t>(side)])
    out.push_back(stack.panels);
  return out;
}

const Keys& dockSections(AppState& app, std::int64_t panel) {
  // Indexing the map inserts an empty list for a panel that has none, which is why the state is
  // not const here.
  return app.dock.panelSections[panel];
}

// What breaks the dock's invariants, one fault a line; empty when nothing does.
std::string dockFaults(const AppState& app) {
  std::string out;
  // Counts each id over both sides, so a panel that stands once on the left and once on the right
  // is found as well.
  std::map<std::int64_t, int> seen;
  for (int side = 0; side < 2; ++side) {
    for (const DockStack& stack : app.dockSides[static_cast<std::size_t>(side)]) {
      if (stack.panels.empty()) out += "empty stack\n";
      // An empty stack is reported here too, because no index is in range for it.
      if (stack.active < 0 || stack.active >= static_cast<std::int64_t>(stack.panels.size()))
        out += "active " + std::to_string(stack.active) + " out of range\n";
      // NaN and infinity fail the first test, zero and negative weights the second.
      if (!(std::isfinite(stack.weight) && stack.weight > 0)) out += "bad weight\n";
      for (std::int64_t id : stack.panels) {
        ++seen[id];
        // The Help panel may stand in a stack although it has no entry among the names.
        if (id != kHelpPanelId && !app.dock.panelNames.contains(id))
          out += "unnamed id " + std::to_string(id) + " in a stack\n";
      }
    }
  }
  for (const auto& [id, count] : seen) {
    if (count > 1) out += "id " + std::to_string(id) + " stands twice\n";
  }
  // The reverse check: a panel with a name must also stand in a stack, or the user could not reach
  // it.
  for (const auto& [id, name] : app.dock.panelNames) {
    if (!seen.contains(id)) out += "named panel " + std::to_string(id) + " stands nowhere\n";
    if (id < 0 || id > kMaxNamedPanelId) out += "named id " + std::to_string(id) + "\n";
  }
  // One set for all panels, so a key listed twice on the same panel is reported as well.
  std::set<std::string> keys;
  for (const auto& [id, sections] : app.dock.panelSections) {
    for (const std::string& key : sections) {
      if (!keys.insert(key).second) out += "key " + key + " on two panels\n";
      // The look-up gives -1 for a key that is not in the registry.
      if (sectionDefaultPanel(key) < 0) out += "foreign key " + key + "\n";
    }
  }
  return out;
}

TEST(DockLayout, DefaultLayoutAndLookUps) {
  AppStateRef app = dockApp();
  EXPECT_EQ(dockSidePanels(*app, 0), (std::vector<Ids>{{0, 1, 2, 3}}));
  EXPECT_EQ(dockSidePanels(*app, 1), (std::vector<Ids>{{4, 5, 6, 7}}));
  EXPECT_EQ(dockSections(*app, 1), (Keys{"components", "modeltools", "comptransform",
                                         "comporganise", "compprops", "modelpos"}));
  EXPECT_EQ(dockSections(*app, 5).size(), 7u);
  EXPECT_EQ(sectionRegistry().size(), 31u);
  EXPECT_EQ(panelName(*app, 5), "Machine");
  // An id without a name reads as "Tab" instead of failing.
  EXPECT_EQ(panelName(*app, 42), "Tab");
  EXPECT_EQ(panelName(*app, kHelpPanelId), "Help");
  EXPECT_EQ(sectionTitle("mcjog"), "Jog");
  // An unknown key serves as its own title and has no default panel.
  EXPECT_EQ(sectionTitle("nope"), "nope");
  EXPECT_EQ(sectionDefaultPanel("console"), 7);
  EXPECT_EQ(sectionDefaultPanel("nope"), -1);
  EXPECT_TRUE(hiddenSectionList(*app).empty());
  EXPECT_EQ(findPanelOfSection(*app, "layers"), 2);
  EXPECT_EQ(firstPlacedPanel(*app), 0);
  // The default layout counts as changed, as nothing has been stored yet.
  EXPECT_TRUE(app->dock.layoutDirty);
  EXPECT_EQ(dockFaults(*app), "");

  // The Help panel is no section's panel.
  app->dockSides[1][0].panels.insert(app->dockSides[1][0].panels.begin(), kHelpPanelId);
  EXPECT_EQ(firstPlacedPanel(*app), 0);
  EXPECT_EQ(dockFaults(*app), "");
}

// The list is rewritten only when all six keys are there and stand in exactly the earlier order.
// An order the user made, or a list that lacks some of the keys, stays as it is.
TEST(DockLayout, MigratesOnlyTheEarlierModelingOrder) {
  const Keys earlier = {"components",    "compprops",    "modeltools",
                        "comptransform", "comporganise", "modelpos"};
  const Keys current = {"components",   "modeltools", "comptransform",
                        "comporganise", "compprops",  "modelpos"};
  struct Case {
    Keys in, out;
  };
  // In the fourth case the six keys stand at 0, 1, 3, 4, 5 and 6. Those places are filled again in
  // the current order, while "file" stays at 2.
  const Case cases[] = {
      {earlier, current},
      {current, current},
      {{"modelpos", "components", "compprops", "modeltools", "comptransform", "comporganise"},
       {"modelpos", "components", "compprops", "modeltools", "comptransform", "comporganise"}},
      // A foreign key between the six keeps its place.
      {{"components", "compprops", "file", "modeltools", "comptransform", "comporganise",
        "modelpos"},
       {"components", "modeltools", "file", "comptransform", "comporganise", "compprops",
        "modelpos"}},
      {{"components", "compprops", "modeltools"}, {"components", "compprops", "modeltools"}},
  };
  for (const Case& c : cases) {
    Keys list = c.in;
    migrateModelingOrder(list);
    EXPECT_EQ(list, c.out);
  }
}

// A stored text from its parts: the sides, the tabs and further members.
std::string dockText(std::string_view sides, std::string_view tabs, std::string_view more = "") {
  // The version is fixed at 2. Further members are pasted straight after the tabs, so they must
  // begin with a comma.
  return R"({"version":2,"sides":)" + std::string(sides) + R"(,"tabs":)" + std::string(tabs) +
         std::string(more) + "}";
}

constexpr std::string_view kTwoSides = R"([[{"panels":[0,1]}],[{"panels":[4]}]])";
// Only panels 0, 1 and 4 have tabs here, so the sections that belong to the other default panels
// need a new home when this is loaded.
constexpr std::string_view kThreeTabs =
    R"([{"id":0,"name":"Drawing"},{"id":1,"name":"Modeling"},{"id":4,"name":"Toolpaths"}])";

TEST(DockLayout, LoadsStoredForms) {
  const AppStateRef fresh = dockApp();
  // The measure for refused texts: after a refusal the state must write exactly this.
  const std::string defaultText = dockLayoutJson(*fresh);
  struct Case {
    // The flag is the expected result of the load. The check runs afterwards and may be null when
    // the common checks in the loop are enough.
    std::string name, text;
    bool applied;
    std::function<void(AppState&)> check;
  };
  const std::vector<Case> cases = {
      {"empty", "", false,
       [](AppState& a) {
         EXPECT_TRUE(a.dock.layoutDirty);
         EXPECT_TRUE(a.settings.leftPanelOpen && a.settings.rightPanelOpen);
       }},
      {"default read back", defaultText, true,
       [&](AppState& a) {
         // A layout that was just read matches its stored text, so there is nothing to write.
         EXPECT_FALSE(a.dock.layoutDirty);
         EXPECT_EQ(a.dockSides[0][0].panels, fresh->dockSides[0][0].panels);
         EXPECT_EQ(a.dock.panelNames, fresh->dock.panelNames);
         EXPECT_EQ(a.dock.panelSections, fresh->dock.panelSections);
       }},
      {"bare array", R"([[{"panels":[0,1]}],[{"panels":[4]}]])", true,
       [](AppState& a) {
         // The bare array carries no tabs, so the default names apply. Panels 2, 3, 5, 6 and 7,
         // which the text does not place, are added to the stacks of their default sides.
         EXPECT_EQ(dockSidePanels(a, 0), (std::vector<Ids>{{0, 1, 2, 3}}));
         EXPECT_EQ(dockSidePanels(a, 1), (std::vector<Ids>{{4, 5, 6, 7}}));
         // The loop sets this width to 123 before loading, so 0 shows that the load replaced it.
         EXPECT_EQ(a.dock.leftWidth, 0);
         EXPECT_TRUE(a.settings.leftPanelOpen && a.settings.rightPanelOpen);
       }},
      {"version 1", R"({"version":1,"sides":[[{"panels":[0]}],[]],"tabs":[{"id":0,"name":"A"}]})",
       false, nullptr},
      {"no version", R"({"sides":[[{"panels":[0]}],[]],"tabs":[{"id":0,"name":"A"}]})", false,
       nullptr},
      {"three sides", dockText("[[],[],[]]", kThreeTabs), false, nullptr},
      {"a side that is a number", dockText("[5,[]]", kThreeTabs), false, nullptr},
      {"tabs of blanks only", dockText(kTwoSides, R"([{"id":0,"name":" \t "}])"), false, nullptr},
      {"no tabs", dockText(kTwoSides, "[]"), false, nullptr},
      {"malformed", R"({"version":2,)", false, nullptr},
      {"ids out of range",
       dockText(R"([[{"panels":[0,1000001]}],[]])",
                R"([{"id":0,"name":"A"},{"id":1000001,"name":"B"},{"id":-5,"name":"C"}])"),
       true,
       [](AppState& a) {
         // The tabs with ids 1000001 and -5 are dropped. In the stack 1000001 stays, because it is
         // the Help panel's id, which may be placed but not named.
         EXPECT_EQ(a.dock.panelNames.size(), 1u);
         EXPECT_EQ(dockSidePanels(a, 0), (std::vector<Ids>{{0, kHelpPanelId}}));
         // Every section went to the only panel.
         EXPECT_EQ(a.dock.panelSections[0].size(), 31u);
       }},
      {"two tabs with one section",
       dockText(kTwoSides, R"([{"id":0,"name":"A","sections":["mcjog","file","file"]},)"
                           R"({"id":1,"name":"B","sections":["mcjog","nope",3]}])"),
       true,
       [](AppState& a) {
         // The first tab that lists a key keeps it, so "mcjog" stays on panel 0. The repeated
         // "file" is reduced to one, and the unknown key and the number are skipped.
         EXPECT_EQ(findPanelOfSection(a, "mcjog"), 0);
         EXPECT_EQ(
             std::count(a.dock.panelSections[0].begin(), a.dock.panelSections[0].end(), "file"), 1);
         // The sections of missing panels 2 to 7 go to the panel of smallest id; those of 1 to 1.
         EXPECT_EQ(findPanelOfSection(a, "console"), 0);
         EXPECT_EQ(findPanelOfSection(a, "compprops"), 1);
       }},
      {"open with a foreign key",
       dockText(kTwoSides, kThreeTabs, R"(,"open":{"file":false,"nope":true,"view":1})"), true,
       [](AppState& a) {
         // The unknown key is dropped, the others keep their text order, and the number 1 is read
         // as true.
         ASSERT_EQ(a.dock.sectionOpen.size(), 2u);
         EXPECT_EQ(a.dock.sectionOpen[0], (std::pair<std::string, bool>{"file", false}));
         EXPECT_EQ(a.dock.sectionOpen[1], (std::pair<std::string, bool>{"view", true}));
       }},
      {"widths absent", dockText(kTwoSides, kThreeTabs, R"(,"leftWidth":300)"), true,
       [](AppState& a) { EXPECT_EQ(a.dock.leftWidth, 0); }},
      {"widths 1", dockText(kTwoSides, kThreeTabs, R"(,"leftWidth":300,"widths":1)"), true,
       [](AppState& a) { EXPECT_EQ(a.dock.leftWidth, 0); }},
      {"widths 2",
       dockText(kTwoSides, kThreeTabs,
                R"(,"leftWidth":20000,"rightWidth":300.5,"widths":2,"leftOpen":false)"),
       true,
       [](AppState& a) {
         // Widths count only in a text marked with "widths" 2; the two cases before this one
         // ignore the stored 300. The value 20000 is limited to 10000.
         EXPECT_EQ(a.dock.leftWidth, 10000);
         EXPECT_EQ(a.dock.rightWidth, 300.5);
         EXPECT_FALSE(a.settings.leftPanelOpen);
         // The text says nothing about the right side, which therefore stays open.
         EXPECT_TRUE(a.settings.rightPanelOpen);
       }},
      {"stacks",
       dockText(R"([[{"panels":[0,1],"active":9,"weight":-3},{"panels":[77]}],)"
                R"([{"panels":[4,0],"active":1.5,"weight":2},{"active":0}]])",
                kThreeTabs),
       true,
       [](AppState& a) {
         // Panel 77 has no tab, so it goes and its stack with it. Panel 0 already stands on the
         // left, so its second mention on the right is dropped, as is the stack without panels.
         EXPECT_EQ(dockSidePanels(a, 0), (std::vector<Ids>{{0, 1}}));
         EXPECT_EQ(dockSidePanels(a, 1), (std::vector<Ids>{{4}}));
         // Index 9 is lowered to the last panel of the two, and the weight of -3 is replaced by 1.
         EXPECT_EQ(a.dockSides[0][0].active, 1);
         EXPECT_EQ(a.dockSides[0][0].weight, 1.0);
         EXPECT_EQ(a.dockSides[1][0].active, 0);
         EXPECT_EQ(a.dockSides[1][0].weight, 2.0);
       }},
      {"weight of another type",
       dockText(R"([[{"panels":[0,1],"weight":"2"}],[{"panels":[4]}]])", kThreeTabs), true,
       [](AppState& a) { EXPECT_EQ(a.dockSides[0][0].weight, 1.0); }},
      {"earlier modeling order",
       dockText(kTwoSides,
                R"([{"id":0,"name":"A"},{"id":1,"name":"B","sections":["components",)"
                R"("compprops","modeltools","comptransform","comporganise","modelpos"]}])"),
       true,
       [](AppState& a) {
         // The text has no "order" member, so its modeling list is migrated.
         EXPECT_EQ(a.dock.panelSections[1], (Keys{"components", "modeltools", "comptransform",
                                                  "comporganise", "compprops", "modelpos"}));
       }},
      {"earlier modeling order kept with order 2",
       dockText(kTwoSides,
                R"([{"id":0,"name":"A"},{"id":1,"name":"B","sections":["components",)"
                R"("compprops","modeltools","comptransform","comporganise","modelpos"]}])",
                R"(,"order":2)"),
       true,
       [](AppState& a) {
         // With "order" 2 the same list is taken as the user's own arrangement and left alone.
         EXPECT_EQ(a.dock.panelSections[1], (Keys{"components", "compprops", "modeltools",
                                                  "comptransform", "comporganise", "modelpos"}));
       }},
      {"hidden",
       dockText(kTwoSides, kThreeTabs,
                R"(,"hidden":{"mcjog":{"tab":5,"index":-2},"nope":{"tab":0},"file":3})"),
       true,
       [](AppState& a) {
         // Only "mcjog" is a known key with an object as its place. Panel 5 is remembered although
         // this text has no such tab, and the index of -2 is raised to 0.
         ASSERT_EQ(a.dock.hiddenSections.size(), 1u);
         EXPECT_EQ(a.dock.hiddenSections["mcjog"].panel, 5);
         EXPECT_EQ(a.dock.hiddenSections["mcjog"].index, 0);
         EXPECT_EQ(hiddenSectionList(a), Keys{"mcjog"});
         // Its entry was not an object, so the section does not count as hidden and stands on its
         // panel.
         EXPECT_EQ(findPanelOfSection(a, "file"), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppStateRef app = dockApp();
    // Differs from the default, so a refused text passes only if the load goes back to the default
    // layout instead of leaving the state as it was.
    app->dock.leftWidth = 123;
    EXPECT_EQ(loadDockLayout(*app, c.text), c.applied);
    // The invariants have to hold after a refusal too.
    EXPECT_EQ(dockFaults(*app), "");
    if (!c.applied) {
      EXPECT_EQ(dockLayoutJson(*app), defaultText);
      EXPECT_TRUE(app->dock.layoutDirty);
    }
    if (c.check) c.check(*app);
  }
}

TEST(DockLayout, ANewPanelNeverTakesTheHelpId) {
  AppStateRef app = dockApp();
  ASSERT_TRUE(
      loadDockLayout(*app, dockText(R"([[{"panels":[0,1000000]}],[]])",
                                    R"([{"id":0,"name":"A"},{"id":1000000,"name":"Far"}])")));
  // One past the largest stored id, 1000000, would be 1000001, which is the Help panel's id. The
  // next id has to come from elsewhere, and the new panels get 8 and 9.
  EXPECT_NE(app->dock.nextPanelId, kHelpPanelId);
  const std::int64_t id = addPanel(*app, "Notes", 0);
  EXPECT_EQ(id, 8);
  EXPECT_EQ(addPanel(*app, "More", 0), 9);
  // Writing and reading back must keep the high id, the new names and their order in the stack.
  ASSERT_TRUE(loadDockLayout(*app, dockLayoutJson(*app)));
  EXPECT_EQ(panelName(*app, 8), "Notes");
  EXPECT_EQ(panelName(*app, 1000000), "Far");
  EXPECT_EQ(dockSidePanels(*app, 0), (std::vector<Ids>{{0, 1000000, 8, 9}}));

  // Every id taken but one in the middle: that one; then none is left.
  for (std::int64_t i = kFirstUserPanelId; i <= kMaxNamedPanelId; ++i)
    app->dock.panelNames[i] = "x";
  app->dock.panelNames.erase(500);
  // Counting upwards from here finds no usable id, so the search has to cover the whole range to
  // reach the gap at 500. Once that is taken, the result is -1.
  app->dock.nextPanelId = kHelpPanelId;
  EXPECT_EQ(addPanel(*app, "Gap", 1), 500);
  EXPECT_EQ(addPanel(*app, "None", 1), -1);
}

// Draws one of the operations the shell and the help viewer call, with arguments valid or not.
void randomDockStep(AppState& app, std::mt19937& random, std::string& failure) {
  // Both bounds are included, so callers pass the last valid index or go past it on purpose.
  auto pick = [&](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(random);
  };
  const auto registry = sectionRegistry();
  auto anyKey = [&]() -> std::string {
    // The index one past the registry stands for a key that is not registered.
    const std::int64_t i = pick(0, static_cast<std::int64_t>(registry.size()));
    return i == static_cast<std::int64_t>(registry.size()) ? "nope" : std::string(registry[i].key);
  };
  auto anyPanel = [&]() -> std::int64_t {
    const auto& names = app.dock.panelNames;
    // While names remain, the two indexes past the last one both give the Help id. With the eight
    // default panels that is two draws in ten.
    const std::int64_t i = pick(0, static_cast<std::int64_t>(names.size()) + 1);
    if (i >= static_cast<std::int64_t>(names.size())) return i == 0 ? 42 : kHelpPanelId;
    return std::next(names.begin(), i)->first;
  };
  // The blank name has to be refused and the last one trimmed.
  const char* names[] = {"Notes", "  ", " Extra\t"};
  // Eleven operations have their own case; the remaining number, 11, writes the layout and reads
  // it back.
  switch (pick(0, 11)) {
    case 0:
      addPanel(app, names[pick(0, 2)], pick(-1, 2));
      break;
    case 1:
      // One target in five is marked invalid. Side, stack and position run from -1 to past the
      // usual end, so the move has to cope with places that do not exist.
      movePanel(
          app, anyPanel(),
          DropTarget{pick(0, 4) != 0, pick(-1, 2), pick(-1, 4), pick(-1, 6), pick(0, 1) == 1});
      break;
    case 2:
      // The two panels are drawn separately and may be the same one, which has to be refused.
      removePanel(app, anyPanel(), anyPanel());
      break;
    case 3:
      moveSection(app, anyKey(), anyPanel(), pick(-2, 12));
      break;
    case 4:
      hideSection(app, anyKey());
      break;
    case 5:
      restoreSection(app, anyKey(), anyPanel());
      break;
    case 6:
      showSection(app, anyKey());
      break;
    case 7:
      showPanel(app, anyPanel());
      break;
    case 8:
      setPanelName(app, anyPanel(), names[pick(0, 2)]);
      break;
    case 9:
      // The Help panel is put into the stack by hand. The look-up first keeps it from standing
      // twice, and an empty side needs a stack before it can take the panel.
      if (!findDockPanel(app, kHelpPanelId).found()) {
        if (app.dockSides[1].empty()) app.dockSides[1].push_back({});
        app.dockSides[1][0].panels.push_back(kHelpPanelId);
      }
      break;
    case 10:
      if (const DockPlace at = findDockPanel(app, kHelpPanelId); at.found()) {
        auto& panels = app.dockSides[at.side][at.stack].panels;
        panels.erase(panels.begin() + at.position);
        // Taking the panel out can leave an empty stack or an active index past the end; this puts
        // both right.
        normalizeDock(app);
      }
      break;
    default: {
      // Loading must accept the written text, and writing again must give the same bytes. The step
      // goes on with the layout that was read.
      const std::string text = dockLayoutJson(app);
      if (!loadDockLayout(app, text))
        failure = "the written text was refused: " + text;
      else if (dockLayoutJson(app) != text)
        failure = "written again differs:\n" + text + "\n" + dockLayoutJson(app);
      break;
    }
  }
}

// 10,000 sequences pass as well (about a minute in the sanitizer build); 1,000 keep the test
// short.
TEST(DockLayout, RandomOperationsKeepTheInvariants) {
  for (std::uint32_t seed = 0; seed < 1000; ++seed) {
    // The generator and the state start anew for each seed, so the seed and the step in the
    // message are enough to repeat a failure with the same library.
    std::mt19937 random(seed);
    AppStateRef app = dockApp();
    for (int step = 0; step < 50; ++step) {
      std::string failure;
      randomDockStep(*app, random, failure);
      // The invariants are added to a failed round trip, so one message shows both.
      failure += dockFaults(*app);
      ASSERT_EQ(failure, "") << "seed " << seed << " step " << step;
    }
  }
}

// The texts of a few arrangements, each checked from outside.
TEST(DockLayout, StoredTextsInKeyOrder) {
  test::TempDir dir;
  std::vector<std::string> texts;
  AppStateRef app = dockApp();
  texts.push_back(dockLayoutJson(*app));
  std::mt19937 random(7);
  for (int step = 0; step < 200; ++step) {
    // Not examined here; the test above judges the operations, this one only the texts they lead
    // to.
    std::string failure;
    randomDockStep(*app, random, failure);
    // Steps 0, 20 and so on up to 180 give ten texts. With the default and the final one, twelve
    // are checked.
    if (step % 20 == 0) texts.push_back(dockLayoutJson(*app));
  }
  // These changes make sure that the last text has a hidden section, an open flag and a width with
  // a fraction.
  hideSection(*app, "mcjog");
  sectionOpenRef(*app, "file", true) = false;
  app->dock.leftWidth = 250.5;
  texts.push_back(dockLayoutJson(*app));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& t = texts[i];
    // The text has to be compact. A blank inside a panel name would fail here as well, but none of
    // the names used has one.
    EXPECT_EQ(t.find_first_of(" \n"), std::string::npos) << t;
    test::writeFile(dir / ("layout" + std::to_string(i) + ".json"), Bytes(t.begin(), t.end()));
    // With this option jq also fails when its last output is null or false, not only when the text
    // does not parse.
    EXPECT_EQ(test::runCommand(
                  "jq -e . " +
                  test::shellQuote((dir / ("layout" + std::to_string(i) + ".json")).string()) +
                  " >/dev/null")
                  .exitCode,
              0)
        << t;
  }
  // The hook keeps each object as a list of pairs, so order and repeated keys stay visible, and
  // the script compares whole key lists. It prints a line only for a file with a fault, so an
  // empty report means that all of them passed.
  const std::string report = test::runOrFail(
      std::string(test::kSystemPython) +
      " -c 'import json, os, sys\n"
      "top = [\"version\", \"sides\", \"tabs\", \"open\", \"hidden\", \"leftOpen\", "
      "\"rightOpen\",\n"
      "       \"leftWidth\", \"rightWidth\", \"widths\", \"order\"]\n"
      "def keys(pairs): return pairs\n"
      "for name in sorted(os.listdir(sys.argv[1])):\n"
      "  d = json.load(open(os.path.join(sys.argv[1], name)), object_pairs_hook=keys)\n"
      "  bad = []\n"
      "  if [k for k, _ in d] != top: bad.append(\"top\")\n"
      "  d = dict(d)\n"
      "  for side in d[\"sides\"]:\n"
      "    for stack in side:\n"
      "      if [k for k, _ in stack] != [\"panels\", \"active\", \"weight\"]: "
      "bad.append(\"stack\")\n"
      "  for tab in d[\"tabs\"]:\n"
      "    if [k for k, _ in tab] != [\"id\", \"name\", \"sections\"]: bad.append(\"tab\")\n"
      "  for key, place in d[\"hidden\"]:\n"
      "    if [k for k, _ in place] != [\"tab\", \"index\"]: bad.append(\"place\")\n"
      "  if d[\"version\"] != 2 or d[\"widths\"] != 2 or d[\"order\"] != 2: bad.append(\"marks\")\n"
      "  if bad: print(name, bad)' " +
      test::shellQuote(dir.path().string()));
  EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace torlen
