/*
 * Exercises the dock's operations on panels and sections, such as showing, moving, hiding and
 * removing them. Each test starts from the default layout, with panels 0 to 3 in one stack on the
 * left and 4 to 7 in one on the right. After a call it compares the result with the stacks, the
 * section lists and the linked state, such as which side is open. Arguments that fit nothing have
 * to be turned down without disturbing the layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using PanelIds = std::vector<std::int64_t>;
using SectionKeys = std::vector<std::string>;

AppStateRef opsApp() {
  AppStateRef app = newAppState(nullptr);
  resetDockLayout(*app);
  return app;
}

TEST(DockOps, ShowPanelFindsTheKindsSection) {
  AppStateRef app = opsApp();
  // Closed first, so the test sees that showing a panel opens its side.
  app->settings.leftPanelOpen = false;
  app->dock.activeFeature = static_cast<FeatureKey>(3);
  // The result is the side, not the panel; -1 means that nothing was shown.
  EXPECT_EQ(showPanel(*app, 2), 0);
  EXPECT_EQ(app->dockSides[0][0].active, 2);
  EXPECT_TRUE(app->settings.leftPanelOpen);
  EXPECT_EQ(app->dock.lastShownPanel, 2);
  EXPECT_EQ(app->dock.lastShownFeature, 3);

  moveSection(*app, "layers", 5, 0);
  app->panelBookkeeping.activeSide = 0;
  // The number stands for a kind of panel. Its section "layers" now lives on panel 5, so that
  // panel is shown, at index 1 on the right.
  EXPECT_EQ(showPanel(*app, 2), 1);
  EXPECT_EQ(app->dockSides[1][0].active, 1);
  EXPECT_EQ(app->panelBookkeeping.activeSide, 1);

  // Cleared so that the two failing calls below can show that they do not mark the layout.
  app->dock.layoutDirty = false;
  EXPECT_EQ(showPanel(*app, 42), -1);
  EXPECT_EQ(showPanel(*app, kHelpPanelId), -1);
  EXPECT_FALSE(app->dock.layoutDirty);
  app->dockSides[1][0].panels.push_back(kHelpPanelId);
  EXPECT_EQ(showPanel(*app, kHelpPanelId), 1);
  EXPECT_EQ(app->dockSides[1][0].active, 4);
}

TEST(DockOps, AddPanel) {
  AppStateRef app = opsApp();
  EXPECT_EQ(addPanel(*app, "   ", 0), -1);
  // A refused name uses up no id.
  EXPECT_EQ(app->dock.nextPanelId, 8);
  app->dock.layoutDirty = false;
  // Side 7 is limited to 1, as -3 is to 0 below, and the name is trimmed.
  EXPECT_EQ(addPanel(*app, "  Notes  ", 7), 8);
  EXPECT_EQ(panelName(*app, 8), "Notes");
  EXPECT_EQ(app->dockSides[1][0].panels, (PanelIds{4, 5, 6, 7, 8}));
  EXPECT_EQ(app->dockSides[1][0].active, 4);
  EXPECT_TRUE(app->dock.layoutDirty);
  EXPECT_EQ(app->dock.nextPanelId, 9);
  // A side without stacks gets one.
  app->dockSides[0].clear();
  EXPECT_EQ(addPanel(*app, "Left", -3), 9);
  EXPECT_EQ(app->dockSides[0].size(), 1u);
  EXPECT_EQ(app->dockSides[0][0].panels, PanelIds{9});
}

TEST(DockOps, MovePanelWithinAStack) {
  // The position counts the stack as it is before the panel is taken out. For position 4, removing
  // panel 1 leaves 0, 2, 3 and the target shifts to 3, the end. Positions 1 and 2 both lead back
  // to the old place.
  const std::pair<std::int64_t, PanelIds> cases[] = {
      {4, {0, 2, 3, 1}}, {3, {0, 2, 1, 3}}, {2, {0, 1, 2, 3}}, {1, {0, 1, 2, 3}}};
  for (const auto& [position, order] : cases) {
    AppStateRef app = opsApp();
    movePanel(*app, 1, DropTarget{true, 0, 0, position, false});
    EXPECT_EQ(app->dockSides[0][0].panels, order) << position;
  }
}

TEST(DockOps, MovePanelToANewStackAndInvalidTargets) {
  test::TempDir dir;
  AppStateRef app = opsApp();
  // A move that succeeds writes the settings file, so it must go to a temporary directory.
  app->settingsDir = dir.path().string();
  // The first target is marked invalid and the second move names a panel that does not exist;
  // neither may write anything.
  movePanel(*app, 3, DropTarget{false, 1, 0, 0, true});
  movePanel(*app, 42, DropTarget{true, 1, 0, 0, true});
  EXPECT_EQ(app->dockSides[0][0].panels, (PanelIds{0, 1, 2, 3}));
  EXPECT_EQ(app->settings.dockLayout, "");

  // Left: [0 1 2] and [3]; right: [4 5] weight 1 and [6 7] weight 2.
  app->dockSides[0] = {{{0, 1, 2}, 0, 1.0}, {{3}, 0, 1.0}};
  app->dockSides[1] = {{{4, 5}, 0, 1.0}, {{6, 7}, 0, 2.0}};
  app->settings.rightPanelOpen = false;
  movePanel(*app, 3, DropTarget{true, 1, 1, 0, true});
  // Panel 3 was alone in its stack, so that stack disappears with the move.
  ASSERT_EQ(app->dockSides[0].size(), 1u);
  ASSERT_EQ(app->dockSides[1].size(), 3u);
  EXPECT_EQ(app->dockSides[1][1].panels, PanelIds{3});
  // The new stack gets the mean weight of the stacks already on that side, (1 + 2) / 2.
  EXPECT_EQ(app->dockSides[1][1].weight, 1.5);
  EXPECT_TRUE(app->settings.rightPanelOpen);
  EXPECT_EQ(app->panelBookkeeping.activeSide, 1);
  // Written at once.
  EXPECT_EQ(app->settings.dockLayout, dockLayoutJson(*app));
  EXPECT_TRUE(std::filesystem::exists(dir / "settings.json"));
}

TEST(DockOps, RemovePanel) {
  AppStateRef app = opsApp();
  // The sections need another existing panel to go to, so the panel itself and an unknown id are
  // refused.
  EXPECT_FALSE(removePanel(*app, 3, 3));
  EXPECT_FALSE(removePanel(*app, 3, 42));
  app->dockSides[0][0].active = 3;
  app->dock.panelRename = {true, 3, "x", false};
  app->dock.lastShownPanel = 3;
  EXPECT_TRUE(removePanel(*app, 3, 0));
  // The removed panel's sections follow those the target already had.
  EXPECT_EQ(app->dock.panelSections[0],
            (SectionKeys{"file", "view", "create", "transform", "edit", "vecprops", "clipsearch",
                         "clipfolders", "clipitems"}));
  EXPECT_EQ(app->dockSides[0][0].panels, (PanelIds{0, 1, 2}));
  EXPECT_EQ(app->dockSides[0][0].active, 0);
  EXPECT_FALSE(app->dock.panelNames.contains(3));
  // A rename in progress on the removed panel ends with it.
  EXPECT_FALSE(app->dock.panelRename.active);
  EXPECT_EQ(app->dock.lastShownPanel, 0);
}

TEST(DockOps, MoveHideAndShowSections) {
  AppStateRef app = opsApp();
  // An index past the end appends.
  moveSection(*app, "mcjog", 0, 99);
  EXPECT_EQ(app->dock.panelSections[0].back(), "mcjog");
  EXPECT_EQ(app->dock.panelSections[5].size(), 6u);
  moveSection(*app, "nope", 0, 0);
  moveSection(*app, "file", 42, 0);
  EXPECT_EQ(app->dock.panelSections[0].front(), "file");
  // The refused move must not leave an empty list behind for the unknown panel.
  EXPECT_FALSE(app->dock.panelSections.contains(42));

  app = opsApp();
  app->dock.sectionMenu = {true, "mcjog", 5};
  EXPECT_TRUE(hideSection(*app, "mcjog"));
  EXPECT_EQ(app->dock.hiddenSections["mcjog"].panel, 5);
  // The section was third on its panel, and this index is what brings it back to the same spot.
  EXPECT_EQ(app->dock.hiddenSections["mcjog"].index, 2);
  // The open menu belonged to the section that is now hidden.
  EXPECT_EQ(app->dock.sectionMenu.key, "");
  EXPECT_FALSE(hideSection(*app, "mcjog"));
  EXPECT_EQ(hiddenSectionList(*app), SectionKeys{"mcjog"});

  // Back to its own place while panel 5 stands.
  AppStateRef back = opsApp();
  hideSection(*back, "mcjog");
  EXPECT_EQ(showSection(*back, "mcjog"), 5);
  EXPECT_EQ(back->dock.panelSections[5][2], "mcjog");
  EXPECT_EQ(back->statusMessage, "Jog was hidden: it is back on the Machine tab");

  // Panel 5 removed: neither its place nor its default panel stands, so the first placed panel.
  ASSERT_TRUE(removePanel(*app, 5, 4));
  app->settings.leftPanelOpen = false;
  EXPECT_EQ(showSection(*app, "mcjog"), 0);
  // The remembered index belonged to the removed panel, so the section goes to the front.
  EXPECT_EQ(app->dock.panelSections[0].front(), "mcjog");
  EXPECT_EQ(app->statusMessage, "Jog was hidden: it is back on the Drawing tab");
  EXPECT_TRUE(app->settings.leftPanelOpen);
  EXPECT_EQ(app->dock.revealSection, "mcjog");
  EXPECT_TRUE(hiddenSectionList(*app).empty());
}

// A foreign key is not reported as brought back; weights that are not numbers above 0 become 1.
TEST(DockOps, ForeignKeysAndWeightsThatAreNotNumbers) {
  AppStateRef app = opsApp();
  EXPECT_EQ(showSection(*app, "nope"), -1);
  EXPECT_EQ(app->statusMessage, "");
  EXPECT_TRUE(app->dock.sectionOpen.empty());
  app->dockSides[0][0].weight = std::nan("");
  app->dockSides[1] = {{{4, 5}, 7, std::numeric_limits<double>::infinity()}, {{6, 7}, -2, 0.5}};
  normalizeDock(*app);
  EXPECT_EQ(app->dockSides[0][0].weight, 1.0);
  EXPECT_EQ(app->dockSides[1][0].weight, 1.0);
  // Index 7 is lowered to the last of two panels, and -2 in the other stack is raised to 0.
  EXPECT_EQ(app->dockSides[1][0].active, 1);
  EXPECT_EQ(app->dockSides[1][1].weight, 0.5);
  EXPECT_EQ(app->dockSides[1][1].active, 0);
}

TEST(DockOps, ShowSectionThatIsNotHidden) {
  AppStateRef app = opsApp();
  sectionOpenRef(*app, "layers", false);
  app->settings.leftPanelOpen = false;
  const auto sections = app->dock.panelSections;
  EXPECT_EQ(showSection(*app, "layers"), 2);
  EXPECT_EQ(app->dock.panelSections, sections);
  EXPECT_EQ(app->statusMessage, "");
  // The argument is only the value for a key without an entry; the stored one, now true, wins.
  EXPECT_TRUE(sectionOpenRef(*app, "layers", false));
  EXPECT_EQ(app->dockSides[0][0].active, 2);
  EXPECT_TRUE(app->settings.leftPanelOpen);
  EXPECT_EQ(app->dock.revealSection, "layers");
}

TEST(DockOps, RestoreSectionAndOpenAll) {
  AppStateRef app = opsApp();
  // Nothing is hidden yet, so there is nothing to restore.
  EXPECT_FALSE(restoreSection(*app, "mcjog", 0));
  hideSection(*app, "mcjog");
  app->dock.panelNames[20] = "Loose";  // named but in no stack
  EXPECT_FALSE(restoreSection(*app, "mcjog", 20));
  EXPECT_FALSE(restoreSection(*app, "mcjog", kHelpPanelId));
  EXPECT_TRUE(restoreSection(*app, "mcjog", 6));
  EXPECT_EQ(app->dock.panelSections[6].front(), "mcjog");
  EXPECT_TRUE(sectionOpenRef(*app, "mcjog", false));

  app = opsApp();
  // One section already has an entry, which must be changed and not doubled: seven sections give
  // seven entries.
  sectionOpenRef(*app, "mcconn", true);
  setPanelSectionsOpen(*app, 5, false);
  int closed = 0;
  for (const auto& [key, open] : app->dock.sectionOpen) closed += !open;
  EXPECT_EQ(closed, 7);
  EXPECT_EQ(app->dock.sectionOpen.size(), 7u);
}

TEST(DockOps, PanelNamesAndShownPanels) {
  AppStateRef app = opsApp();
  EXPECT_FALSE(setPanelName(*app, 2, " \t "));
  EXPECT_EQ(panelName(*app, 2), "Layers");
  app->dock.layoutDirty = false;
  EXPECT_TRUE(setPanelName(*app, 2, "  Sheets and layers \n"));
  EXPECT_EQ(panelName(*app, 2), "Sheets and layers");
  EXPECT_TRUE(app->dock.layoutDirty);
  // The Help panel's name is fixed.
  EXPECT_FALSE(setPanelName(*app, kHelpPanelId, "Manual"));

  EXPECT_TRUE(panelShown(*app, 0));
  EXPECT_FALSE(panelShown(*app, 1));  // its stack shows panel 0
  EXPECT_FALSE(panelShown(*app, kHelpPanelId));
  app->settings.leftPanelOpen = false;
  // The active panel of a closed side does not count as shown.
  EXPECT_FALSE(panelShown(*app, 0));
  EXPECT_TRUE(panelShown(*app, 4));
}

}  // namespace
}  // namespace torlen
