/*
 * Draws the Preferences window afresh each frame and applies what the user changes straight to
 * app.settings. preferencesWindow picks the page, from a list at the side or from a combo box when
 * the window is narrow, then preferencesPageArea opens a scroll area and preferencesPage calls the
 * function that draws that page. There is no separate copy of the settings to confirm: closing the
 * window saves them, and a few controls save at once because something else depends on them. The
 * page number is the shared key, so the icons, the names in prefsPageName and the cases in
 * preferencesPage must keep the same order.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dialogs/app/app_dialogs.h"
#include "dialogs/app/app_dialogs_steps.h"
#include "gpu/gpu_objects.h"
#include "gpu/start/start.h"
#include "machine/machineprofiles/machineprofiles.h"
#include "platform/platform.h"
#include "simulation/scene/scene.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Widths here are in pixels at UI scale 1 and are multiplied by ui.scale where they are used.
constexpr double kPrefsLabelWidth = 140;
constexpr double kPrefsListWidth = 180;
// Indexed by page number, so a new page needs its icon at the same position as its name in
// prefsPageName and its case in preferencesPage.
constexpr Icon kPrefsPageIcons[kPreferencesPages] = {
    icSettings, icEye, icView3D, icGcode, icSimulate, icMachine, icPrint, icClock, icPrice};

double prefsLabel(const UiContext& ui) { return kPrefsLabelWidth * ui.scale; }

void prefsNote(UiContext& ui, std::string_view text) {
  paragraph(ui, text, true, smallTextPx(ui), {});
}

void prefsSectionGap(UiContext& ui) { space(ui, 6 * ui.scale); }

// Combo boxes work on a local 64-bit index and the setting is written only when comboRow reports a
// pick, while tick boxes and number rows edit the settings field itself.
void generalPage(AppState& app) {
  UiContext& ui = *app.ui;
  Settings& s = app.settings;
  heading(ui, "Units");
  static const std::vector<std::string> kDistance{"mm", "inches"};
  std::int64_t distance = s.inches ? 1 : 0;
  if (comboRow(ui, "Distance", distance, kDistance, 2, prefsLabel(ui)))
    setInches(app, static_cast<std::uint8_t>(distance));
  static const std::vector<std::string> kSpeeds{
      std::string(feedUnitsName(FeedUnits{0})), std::string(feedUnitsName(FeedUnits{1})),
      std::string(feedUnitsName(FeedUnits{2})), std::string(feedUnitsName(FeedUnits{3}))};
  // Holds the index to the last of the four labels, so a stored 7 is shown as 3. The stored value
  // stays as it is until the user picks another.
  std::int64_t speed = std::min<std::int64_t>(s.speedUnits, 3);
  if (comboRow(ui, "Speed", speed, kSpeeds, 4, prefsLabel(ui)))
    s.speedUnits = static_cast<FeedUnits>(speed);
  prefsNote(ui,
            "Every length and speed in Torlen is shown and typed in these units, and new jobs "
            "start in them. Units in Job Setup is the same setting as Distance.");
  prefsSectionGap(ui);

  heading(ui, "Files");
  numberRow(ui, "Autosave every", s.autosaveMinutes, 0, 120, 1, 4, "min (0 = off)", prefsLabel(ui));
  // The tick box has already flipped s.filePreviews when it returns true. This one is applied and
  // saved at once, while the other ticks on this page wait for the window to close.
  if (tickBox(ui, "Show file previews in the file manager", s.filePreviews)) {
    setFilePreviews(app, true);
    saveSettings(app);
  }
  prefsSectionGap(ui);

  heading(ui, "Updates");
  tickBox(ui, "Check for updates when Torlen starts", s.checkUpdates);
  // Disabled while update checks are off. The line above may have changed s.checkUpdates in this
  // same frame, so the two are never out of step.
  tickBox(ui, "Tell me about new major versions", s.majorUpdates, !s.checkUpdates);
  prefsSectionGap(ui);

  heading(ui, "Crash reports");
  tickBox(ui, "Offer to send a report after Torlen closes unexpectedly", s.crashReports);
  prefsSectionGap(ui);

  heading(ui, "Other devices");
  prefsNote(ui,
            "Set up another computer, phone or tablet the same way: your settings, machines, post "
            "processors and tools in one file.");
  row(ui, rowPx(ui), {buttonWidthFor(ui, "Import and Export Settings...", true)});
  if (button(ui, "Import and Export Settings...", bkNormal, icExport)) {
    // Only marks the window closed; the rest of this frame is still drawn, so endRow and endWindow
    // run as usual. The settings are saved before the transfer is asked for, so an export that
    // follows works from what was just edited.
    app.dialogWindows.preferences->open = false;
    saveSettings(app);
    app.dialogWindows.settingsTransferAsked = true;
  }
  endRow(ui);
}

// "Automatic (OpenGL)", then each back end that can run here.
void graphicsSection(AppState& app, const std::vector<GraphicsApi>& apis) {
  // Needs at least one entry in apis, because apis.front() names the automatic choice;
  // appearancePage calls it only with two or more.
  UiContext& ui = *app.ui;
  prefsSectionGap(ui);
  heading(ui, "Graphics");
  std::vector<std::string> items{"Automatic (" + graphicsApiName(apis.front()) + ")"};
  std::int64_t chosen = 0;
  // Entry 0 is Automatic, so back end i sits at i + 1: with two back ends the list has three
  // entries, and picking entry 2 stores the key of apis[1]. A stored key that matches none of them
  // leaves 0 and shows as Automatic.
  for (std::size_t i = 0; i < apis.size(); ++i) {
    items.push_back(graphicsApiName(apis[i]));
    if (graphicsApiKey(apis[i]) == app.settings.graphics) chosen = static_cast<std::int64_t>(i) + 1;
  }
  if (comboRow(ui, "Draw with", chosen, items, static_cast<int>(items.size()), prefsLabel(ui))) {
    app.settings.graphics =
        chosen > 0 ? graphicsApiKey(apis[static_cast<std::size_t>(chosen - 1)]) : std::string();
    clearFailedBackends();  // a back end that failed before may be tried again
    saveSettings(app);
  }
  // Names the back end that is running now, which may differ from the one just picked, since a
  // pick takes effect at the next start.
  std::string inUse = "Now drawing with " + graphicsApiName(graphicsApi());
  if (!app.graphicsInfo[1].empty()) inUse += " on " + app.graphicsInfo[1];
  prefsNote(ui, inUse +
                    ". A change is used when Torlen starts again. If what is chosen cannot start, "
                    "Torlen uses another.");
}

void appearancePage(AppState& app) {
  UiContext& ui = *app.ui;
  Settings& s = app.settings;
  const double sc = ui.scale;
  heading(ui, "Windows");
  // Built each frame, unlike the static lists elsewhere, because the third label depends on what
  // systemThemeReadable() answers.
  const std::vector<std::string> themes{
      "Light", "Dark",
      systemThemeReadable() ? "Follow the system" : "Follow the system (not readable here)"};
  // A stored value outside 0 to 2 is shown as the nearest choice, so 5 shows as 2, and the index
  // stays within the three labels.
  std::int64_t theme = std::clamp<std::int64_t>(s.themeMode, 0, 2);
  if (comboRow(ui, "Theme", theme, themes, 3, prefsLabel(ui))) setThemeMode(app, theme);

  static const std::vector<std::string> kScales = uiScaleLabels();
  std::int64_t scale = uiScaleIndex(s.uiScale);
  // Three cells: the label, the combo box taking the width left over, and a button just wide
  // enough for its text plus 24 px x scale.
  row(ui, rowPx(ui), {prefsLabel(ui), -1, textWidth(ui, "Default", textPx(ui), false) + 24 * sc});
  label(ui, "App scale", 0, 0, false, false, {});
  bool scaleChosen = comboBox(ui, "App scale", scale, kScales, 7);
  // Read before the Default button is drawn, while lastRect is still that of the combo box.
  ui.fieldRects["App scale"] = ui.lastRect;
  // Disabled when the scale is already 1.0, as there is nothing to reset.
  if (button(ui, "Default", bkNormal, icNone, 0, s.uiScale == 1.0)) {
    // Index 3 has to be the position of 1.0 in uiScalePresets(), and the 7 passed to the combo box
    // has to match the number of presets. Both need changing along with that list.
    scale = 3;
    scaleChosen = true;
  }
  endRow(ui);
  // The combo box and the Default button meet here, after the row is closed, so both store the
  // preset the same way. The new scale shows only when another frame is drawn, hence the two
  // requests.
  if (scaleChosen) {
    s.uiScale = uiScalePresets()[static_cast<std::size_t>(scale)];
    app.redrawRequest = true;
    ui.needsFrame = true;
  }
  // Offered only where the platform can open more than one window.
  if (supportsMultipleWindows())
    tickBox(ui, "Open big windows as windows of their own", s.ownWindows);
  prefsSectionGap(ui);

  heading(ui, "Hints");
  tickBox(ui, "Show help when the pointer rests on an option", s.hoverHelp);
  tickBox(ui, "Show node editing hints in the view", s.nodeHints);

  // With a single back end there is nothing to choose, so the whole Graphics section is left out.
  const std::vector<GraphicsApi> apis = availableGraphicsApis();
  if (apis.size() > 1) graphicsSection(app, apis);
}

void drawingPage(AppState& app) {
  UiContext& ui = *app.ui;
  Settings& s = app.settings;
  heading(ui, "Drawing");
  lengthField(app, "Grid spacing", s.gridSpacing, 0.01, 1000, 4, prefsLabel(ui));
  // numberRow edits a double, so the count goes through a local copy and is written back only on a
  // change: 7.9 becomes 7.
  double fonts = static_cast<double>(s.recentFontCount);
  if (numberRow(ui, "Recent fonts shown", fonts, 0, 20, 1, 4, "on top of the font list",
                prefsLabel(ui)))
    s.recentFontCount = static_cast<std::int64_t>(std::trunc(fonts));  // a fraction is dropped
  tickBox(ui, "Switch tab to the picked object", s.switchTabOnPick);
  // Sets the note in from the tick box it explains. The unindent below must take back the same
  // amount, or the rest of the page would stay shifted.
  indent(ui, 23 * ui.scale);
  prefsNote(ui,
            "Clicking a component shows the Modeling tab, clicking a vector the Drawing tab (not "
            "while a Modeling form that takes vectors is open).");
  unindent(ui, 23 * ui.scale);
  prefsSectionGap(ui);

  heading(ui, "3D view");
  static const std::vector<std::string> kOrbits{"Drag with the mouse", "View cube, turns freely"};
  std::int64_t orbit = s.viewCube ? 1 : 0;
  if (comboRow(ui, "3D orbit", orbit, kOrbits, 2, prefsLabel(ui))) {
    s.viewCube = orbit == 1;
    // The view cube turns freely, so the pitch is normalised when the user goes back to dragging
    // with the mouse. Before the 3D renderer exists there is no camera to adjust.
    if (!s.viewCube && app.renderer3d) normalizePitch(app.renderer3d->camera);
    app.redrawRequest = true;
  }
  tickBox(ui, "Smooth the edges in the 3D view (anti-aliasing)", s.antialias3D);
  prefsSectionGap(ui);

  heading(ui, "Toolpath lines");
  prefsNote(ui, "Which views draw the toolpath lines. The View menu has the same switches.");
  tickBox(ui, "In the 2D view", s.showToolpaths2D);
  tickBox(ui, "In the 3D view and the preview", s.showToolpaths3D);
  tickBox(ui, "In the Machine view", s.showToolpathsMachine);
  tickBox(ui, "Show the direction of travel under the pointer", s.showToolpathArrows);
}

// Edits s.pathOpt in place through the moves reference and ignores what the rows return. No
// recalculation is started from this function.
void toolpathsPage(AppState& app) {
  UiContext& ui = *app.ui;
  Settings& s = app.settings;
  CutOrderOptions& moves = s.pathOpt;
  heading(ui, "Calculating");
  tickBox(ui, "Open the Preview after calculating a toolpath", s.previewAfterCalc);
  prefsSectionGap(ui);

  heading(ui, "Toolpath moves");
  prefsNote(ui,
            "Ways to cut down the moves between cuts and the lines of G-code, without changing "
            "what is cut. Changing them calculates the project's toolpaths again.");
  tickBox(ui, "Stay down between cuts that meet", moves.stayDown);
  tickBox(ui, "Lift only as high as needed", moves.lowLifts);
  tickBox(ui, "Cut each pocket area to full depth before the next", moves.areaFirst);
  tickBox(ui, "Finish each part before moving to the next", moves.partsFirst);
  tickBox(ui, "Rapid down to just above the material", moves.rapidDown);
  // Uses a wider label column than the other pages, 200 px x scale, to fit its text. The field is
  // disabled when both low lifts and rapid down are off; ticking either one enables it in the same
  // frame.
  lengthField(app, "Clearance above the material", moves.gap, 0, 50, 4, 200 * ui.scale,
              !moves.lowLifts && !moves.rapidDown);
  tickBox(ui, "Merge straight runs into one move", moves.mergeLines);
  tickBox(ui, "Write curves as arcs (G2/G3)", moves.fitArcs);
}

void previewPage(AppState& app) {
  UiContext& ui = *app.ui;
  Settings& s = app.settings;
  heading(ui, "Simulation");
  feedRateField(app, "Rapid rate", s.rapidRate, 100, 100000, prefsLabel(ui));
  static const std::vector<std::string> kResolutions = simResolutionLabels();
  // The setting holds a size, not an index, so it is turned into a list position for the combo box
  // and back into a size through simResolutionPresets(). Labels and presets must therefore keep
  // the same order.
  std::int64_t resolution = simResolutionIndex(s.simResolution);
  if (comboRow(ui, "Stock resolution", resolution, kResolutions, 4, prefsLabel(ui))) {
    s.simResolution = simResolutionPresets()[static_cast<std::size_t>(resolution)].size;
    // Records that the user picked the resolution, which the size alone could not tell, since a
    // pick may equal the value already there.
    s.simResolutionChosen = true;
  }
  prefsNote(ui,
            "The rapid rate is used for the machining time estimates. Higher stock resolution "
            "gives a sharper preview but uses more GPU memory.");
  tickBox(ui, "Show the tool at the cut in the preview, as in the Machine view",
          s.showToolInPreview);
  tickBox(ui, "Show the cutters turning while they cut", s.spinTools);
}

void machinePage(AppState& app) {
  UiContext& ui = *app.ui;
  Settings& s = app.settings;
  heading(ui, "Running jobs");
  static const std::vector<std::string> kAwake{"Sleep as usual", "Keep the computer awake",
                                               "Keep the computer and its screen awake"};
  std::int64_t awake = std::clamp<std::int64_t>(s.jobAwake, 0, 2);
  if (comboRow(ui, "While a job runs", awake, kAwake, 3, prefsLabel(ui))) s.jobAwake = awake;
  // Comes after the combo box so that the note describes a new choice in the frame it is made.
  prefsNote(ui, keepAwakeText(s.jobAwake));
  // A change of the size calls startConsoleLog at once instead of waiting for the window to close.
  if (numberRow(ui, "Console log file", s.consoleLogMB, 0, 1000, 5, 4, "MB (0 = off)",
                prefsLabel(ui)))
    startConsoleLog(app);
  prefsSectionGap(ui);

  heading(ui, "Demo machines");
  prefsNote(ui,
            "Demo CNC and Demo Laser are controllers in software to try the machine control "
            "without hardware. Delete them in Machine Setup when you no longer want them, or put "
            "them back here.");
  row(ui, rowPx(ui), {buttonWidthFor(ui, "Add the demo machines", false)});
  // Disabled while the demo machines are present. The second condition runs only after a click and
  // returns how many were added, so nothing is stamped or written when that is zero.
  if (button(ui, "Add the demo machines", bkNormal, icNone, 0, hasDemoMachines(app.machines)) &&
      ensureDemoMachines(app.machines) > 0) {
    // The changes are stamped before the profiles are written, so that the file holds the stamps.
    stampMachineChanges(app.machines);
    writeMachineProfiles(app);
    showStatus(app, "Demo CNC and Demo Laser are in the machine list");
  }
  endRow(ui);
}

// Page 8 is reached through the default case, which also catches any number out of range, so a
// page added at the end needs its own case before it.
void preferencesPage(AppState& app, std::int64_t page) {
  switch (page) {
    case 0:
      return generalPage(app);
    case 1:
      return appearancePage(app);
    case 2:
      return drawingPage(app);
    case 3:
      return toolpathsPage(app);
    case 4:
      return previewPage(app);
    case 5:
      return machinePage(app);
    case 6:
      return preferencesSheetsPage(app);
    case 7:
      return preferencesQuoteRatesPage(app);
    default:
      return preferencesQuotesPage(app);
  }
}

// Writes the clicked index straight into page. The caller passes its stored page by reference, so
// the new page is drawn beside the list in the same frame.
void preferencesPageList(UiContext& ui, const UiRect& area, std::uint8_t& page) {
  const double s = ui.scale;
  const UiRect inside = beginScroll(ui, "prefspages", area, transparentColor, false);
  LayoutArea& list = currentArea(ui);
  // Insets the list by 4 px on the left and leaves 8 px on the right, both x scale. The width is
  // held at 0 or more so that a very narrow window gives no negative size.
  list.x = inside.x + 4 * s;
  list.w = std::max(0.0, inside.w - 12 * s);
  space(ui, 4 * s);
  for (int i = 0; i < kPreferencesPages; ++i) {
    const std::string name(prefsPageName(i));
    // The page name is part of the item's id, so two pages with the same name would share one id.
    if (listItem(ui, "prefspage" + name, name, page == i, kPrefsPageIcons[i]).clicked)
      page = static_cast<std::uint8_t>(i);
    reportLabel(ui, name, ui.lastRect);
  }
  endScroll(ui, "prefspages");
}

void preferencesPageArea(AppState& app, const UiRect& area, std::int64_t page) {
  UiContext& ui = *app.ui;
  // The scroll area is named after the page, so that pages do not share one scroll position.
  // beginScroll and endScroll must be given the same name.
  const std::string name = "prefs" + std::string(prefsPageName(page));
  beginScroll(ui, name, area, transparentColor, false);
  currentArea(ui).w = std::max(0.0, currentArea(ui).w - 12 * ui.scale);
  preferencesPage(app, page);
  endScroll(ui, name);
}

}  // namespace

// Returns an empty view for a page out of range instead of reading past the table. The names are
// static, so the view stays valid after the call.
std::string_view prefsPageName(std::int64_t page) {
  static constexpr std::string_view kNames[kPreferencesPages] = {
      "General", "Appearance",   "Drawing and views", "Toolpaths",          "Preview",
      "Machine", "Setup sheets", "Quote rates",       "Quotes and invoices"};
  return page >= 0 && page < kPreferencesPages ? kNames[page] : std::string_view();
}

// Modes 0 and 1 have their own text, and every other value gets the text for keeping both the
// computer and its screen awake.
std::string keepAwakeText(std::int64_t mode) {
  std::string text = "From Start until the job ends or is stopped, held too: ";
  if (mode == 0)
    return text +
           "the computer sleeps and its screen turns off as your power settings say. A computer "
           "that sleeps during a job stops the stream, and the machine stops mid-cut with the "
           "spindle on.";
  if (mode == 1)
    return text +
           "the computer does not go to sleep: Torlen asks the desktop to hold sleep off while "
           "the job runs. The screen may still turn off.";
  return text +
         "neither the computer nor its screen goes to sleep: Torlen asks the desktop to hold off "
         "sleep and the screen saver while the job runs.";
}

// One label per preset in the same order, because the combo box index is used directly as an index
// into uiScalePresets().
std::vector<std::string> uiScaleLabels() {
  std::vector<std::string> labels;
  for (const double scale : uiScalePresets()) {
    // Rounds rather than truncates: 1.15 * 100 comes out just below 115 in binary floating point
    // and would otherwise read 114%.
    std::string text = std::to_string(static_cast<int>(std::lround(scale * 100))) + "%";
    if (scale == 1.0) text += " (default)";
    labels.push_back(std::move(text));
  }
  return labels;
}

// Call it every frame, also while the window is closed: the first frame after a close from outside
// is where the settings get saved.
void preferencesWindow(AppState& app) {
  DialogWindowsState& windows = app.dialogWindows;
  if (!windows.preferences) return;
  // Preferences has no Cancel: every change is in effect already, so every way of closing the
  // window (Close, its close button, the window manager's close of its own window) saves them
  // as Close does.
  if (!windows.preferences->open) {
    // preferencesWasOpen remembers that the window was open in an earlier frame. It makes a close
    // from outside save exactly once and keeps later closed frames from writing the file again.
    if (windows.preferencesWasOpen) saveSettings(app);
    windows.preferencesWasOpen = false;
    return;
  }
  windows.preferencesWasOpen = true;
  if (!app.ui) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  // In the main window it is modal, as the other settings dialogs are: Escape closes it and the
  // views behind it take no input. In a window of its own the flags change nothing.
  if (!beginWindow(ui, "prefs", "Preferences", windows.preferences, 780 * s, 620 * s, true, true,
                   true, true))
    return;
  // The label context is set aside while the page is drawn and put back before endWindow, so that
  // widgets drawn later do not report their labels under "prefs".
  std::string context = std::move(ui.labelContext);
  ui.labelContext = "prefs";
  // A reference to the stored page, so a choice in the list or combo box lasts beyond this frame.
  std::uint8_t& page = windows.preferencesPage;
  // Must come before the name and icon tables are indexed below; the type is unsigned, so only the
  // upper end needs checking.
  if (page >= kPreferencesPages) page = 0;
  const UiRect c = windowContentRect(ui);
  if (c.w >= kPreferencesListFrom * s) {
    preferencesPageList(ui, UiRect{c.x, c.y, kPrefsListWidth * s, c.h}, page);
    // The page starts after the list and a gap of 12, so 192 px from the left at scale 1, and
    // takes the width that remains.
    const double left = (kPrefsListWidth + 12) * s;
    preferencesPageArea(app, UiRect{c.x + left, c.y, std::max(0.0, c.w - left), c.h}, page);
  } else {
    // Filled once, on the first narrow layout, by a lambda that is called on the spot.
    static const std::vector<std::string> kPages = [] {
      std::vector<std::string> names;
      for (int i = 0; i < kPreferencesPages; ++i) names.emplace_back(prefsPageName(i));
      return names;
    }();
    // The combo box gets an area of its own, one row high, and the page starts 10 px x scale below
    // it, so the selector stays put while the page scrolls.
    beginArea(ui, UiRect{c.x, c.y, c.w, rowPx(ui)});
    std::int64_t shown = page;
    if (comboRow(ui, "Page", shown, kPages, kPreferencesPages, 80 * s))
      page = static_cast<std::uint8_t>(shown);
    popArea(ui);
    const double top = rowPx(ui) + 10 * s;
    preferencesPageArea(app, UiRect{c.x, c.y + top, c.w, std::max(0.0, c.h - top)}, page);
  }
  windowFooter(ui);
  // The empty label fills the stretching cell and so pushes Close to the right edge.
  row(ui, rowPx(ui), {-1, 90 * s});
  label(ui, "", 0, 0, false, false, {});
  if (button(ui, "Close", bkPrimary)) windows.preferences->open = false;
  endRow(ui);
  ui.labelContext = std::move(context);
  endWindow(ui);
  // Catches a close made while drawing, by Close or by the Import and Export button. Clearing
  // preferencesWasOpen stops the next frame from saving a second time.
  if (!windows.preferences->open) {
    saveSettings(app);
    windows.preferencesWasOpen = false;
  }
}

}  // namespace torlen
