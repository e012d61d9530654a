/*
 * Opens a project in two stages and words the messages shown afterwards. openProject posts the
 * read and notes in the calculation queue what is being opened; installLoadedProject later puts
 * the loaded record in place of the open project, and finishProjectOpen sets the changed flag, the
 * status line and the version notice. The recovering flag set at the start steers both later
 * stages and is cleared by the last one, so they must run in that order.
 */
#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <utility>

#include "base/errors.h"
#include "base/version.h"
#include "commands/calc/calc.h"
#include "commands/components/components.h"
#include "commands/components/material_grid.h"
#include "commands/files/files.h"
#include "document/document.h"
#include "fonts/library/font_library.h"
#include "fonts/text/text_outlines.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/windows.h"

namespace torlen {

namespace {

std::string lastComponent(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The side reliefs of a loaded record as they will be installed: each settled onto its material
// top, the live one made when the side has none and fitted to the current sheet's material.
struct PreparedReliefs {
  std::array<ReliefRef, 2> sides;
  ReliefRef live;
};

// Works on the record's own relief objects, changing them in place, and leaves the application
// state alone.
PreparedReliefs prepareReliefs(const ProjectData& data, double topGap) {
  const Document& doc = *data.document;
  PreparedReliefs out{{data.topRelief, data.bottomRelief}, nullptr};
  for (const ReliefRef& relief : out.sides)
    if (relief) convertLegacyHeights(*relief, topGap);
  const MaterialGrid grid = materialGrid(doc);
  // An out-of-range side is pulled to the nearest one, so a stored 5 selects index 1.
  const std::size_t side = std::clamp<std::int64_t>(doc.activeSide, 0, 1);
  ReliefRef& live = out.sides[side];
  // live is a reference into the array, so a new relief also fills its side's slot. The live
  // relief and that slot must stay the same object. It is created after the height conversion,
  // which therefore does not touch it.
  if (!live) live = newRelief(grid.baseWidth, grid.baseHeight, grid.origin, grid.cells);
  fitReliefToGrid(*live, grid);
  out.live = live;
  return out;
}

}  // namespace

// Returns true once the read is posted, not when the project is open. ownerPath matters for a
// recovery: it is the file the recovered work belongs to, while path is the file actually read.
bool openProject(AppState& app, const std::string& path, const std::string& ownerPath,
                 bool recovering) {
  CalcQueueState& q = app.calcQueue;
  if (q.openPending || q.calcRunning) {
    showStatus(app, "Busy; please wait");
    return false;
  }
  postProjectRead(app, path);
  q.openPending = true;
  q.openFileName = lastComponent(path);
  q.recoverySource = ownerPath;
  q.recovering = recovering;
  showStatus(app, "");
  app.redrawRequest = true;
  return true;
}

// Unlike isImportBusy, this leaves running calculations out and looks at pending reads and imports
// alone.
bool fileWorkBusy(const AppState& app) {
  const CalcQueueState& q = app.calcQueue;
  return q.openPending || q.imageImportPending || q.modelImportPending;
}

void installLoadedProject(AppState& app, ProjectData& data) {
  if (!data.document) throw ValueError("the project holds no document");
  // Everything that can fail is done on the record; the open project is replaced only after.
  const double topGap = data.hasAppSettings ? data.reliefTopGap : app.files.reliefTopGap;
  // The gap comes from the record when it carries application settings, otherwise from the current
  // ones. The reliefs must be prepared while the record still owns its document, which is moved
  // out below.
  PreparedReliefs reliefs = prepareReliefs(data, topGap);
  closeSimulation(app);

  DocumentPtr doc = std::move(data.document);
  // The user's own unit setting wins over the one stored in the project.
  doc->job.units = inchesSetting(app.settings) ? unInches : unMm;
  app.doc = std::move(doc);
  app.sideReliefs = std::move(reliefs.sides);
  app.relief = std::move(reliefs.live);
  if (data.hasAppSettings) {
    // A record without application settings leaves the current safe height, home position and gap
    // as they are.
    app.toolpathForm.safeZ = data.safeZ;
    app.toolpathForm.homeX = data.homeX;
    app.toolpathForm.homeY = data.homeY;
    app.toolpathForm.homeZ = data.homeZ;
    app.files.reliefTopGap = data.reliefTopGap;
  }
  app.command.selectedToolpathId = 0;
  app.componentSelection = {};
  // A recovery reads this run's autosave file, which is no project of the user's to list.
  if (!app.calcQueue.recovering) addRecentFile(app, data.path);
  app.command.toolpathDrawingsStale = true;
  app.command.toolpathGeometryStale = true;
  app.command.simulationStale = true;
  app.relief->dirty = true;
  app.reliefRedraw = true;
  // Runs after the document is replaced, so the undo cleared is that of the project just
  // installed.
  resetWorkspaceState(app);
  app.showWelcome = false;
  app.redrawRequest = true;
}

void finishProjectOpen(AppState& app) {
  CalcQueueState& q = app.calcQueue;
  if (q.recovering) {
    // This run's autosave file stays: it is the only copy of what came back until the next
    // save, autosave or close.
    app.doc->filePath = q.recoverySource;
    // Recovered work counts as unsaved and is tied to the file it came from; that path is empty
    // when the work had none.
    app.doc->changed = true;
    showStatus(app, q.recoverySource.empty()
                        ? std::string("Recovered unsaved work")
                        : "Recovered unsaved work of " + lastComponent(q.recoverySource));
  } else {
    // The autosave of the project this open replaced is of no more use.
    deleteAutosave(app);
    app.doc->changed = false;
    showStatus(app, openedMessage(app, app.doc->filePath));
    showVersionNotice(app);
  }
  // Cleared for both outcomes, so the next open does not inherit this one's recovery state.
  q.recovering = false;
  q.recoverySource.clear();
  q.calcPurpose.clear();
  app.redrawRequest = true;
}

// Adds the fonts the document's text needs but the library lacks. Two missing fonts A and B read:
// The fonts "A", "B" are not on this computer.
std::string openedMessage(AppState& app, const std::string& path) {
  std::string text = "Opened " + lastComponent(path);
  const std::vector<std::string> missing = missingFonts(fontLibrary(), app.doc->objects);
  if (missing.empty()) return text;
  text += missing.size() == 1 ? ". The font " : ". The fonts ";
  for (std::size_t i = 0; i < missing.size(); ++i) {
    if (i > 0) text += ", ";
    text += "\"" + missing[i] + "\"";
  }
  text += missing.size() == 1 ? " is" : " are";
  text += " not on this computer: the text keeps its letters, but editing it changes the font";
  return text;
}

// Builds the warning texts without touching any state. A negative order means the project is older
// than this program, a positive one newer, and equal versions give no version text. The example
// text does not depend on the versions, so both can be set at once.
VersionNotices versionNotices(std::string_view savedVersion, std::string_view currentVersion,
                              bool isExample) {
  VersionNotices out;
  // A project without a stored version is compared as 1.0.0 and shown as that version "or
  // earlier". Opened in 1.2.0 it therefore gets the older-version text.
  const std::string_view compared = savedVersion.empty() ? "1.0.0" : savedVersion;
  const std::string shown =
      savedVersion.empty() ? displayVersion("1.0.0") + " or earlier" : displayVersion(savedVersion);
  const int order = compareVersions(compared, currentVersion);
  const std::string current = displayVersion(currentVersion);
  if (order < 0) {
    out.versionText = "This project was saved with Torlen " + shown +
                      ", an earlier version than this one (" + current +
                      "). It should still work, but toolpaths and settings can come out "
                      "differently between versions. Check every toolpath and setting closely, "
                      "recalculate the toolpaths (Recalculate all) and check them in the Preview "
                      "before you cut.";
  } else if (order > 0) {
    out.versionText = "This project was saved with Torlen " + shown +
                      ", a newer version than this one (" + current +
                      "). It may still work, but anything this version does not know about is "
                      "left out, and saving it here drops it. Check every toolpath and setting "
                      "closely, recalculate the toolpaths (Recalculate all) and check them in "
                      "the Preview before you cut, or update Torlen.";
  }
  if (isExample) {
    out.exampleText =
        "This is an example project. Its tools, feeds and speeds are for reference only: they "
        "were picked so the preview looks right, not for your machine or material. Change or "
        "adjust them for your machine, tools and material before you cut.";
  }
  return out;
}

// Puts both notices into one window. The version warning comes first and gives the title; the
// example text is added below it, or stands alone under its own title.
void showVersionNotice(AppState& app) {
  const VersionNotices notices =
      versionNotices(app.doc->torlenVersion, kTorlenVersion, app.doc->demo);
  ProjectNoticeState& notice = app.files.projectNotice;
  // Lines from a previously opened project must not show up under this one.
  notice.lines.clear();
  if (!notices.versionText.empty()) {
    notice.lines.push_back(notices.versionText);
    if (!notices.exampleText.empty()) notice.lines.push_back(notices.exampleText);
    notice.title = "Made with another version of Torlen";
  } else {
    if (!notices.exampleText.empty()) notice.lines.push_back(notices.exampleText);
    notice.title = "Example project";
  }
  // With no lines the title set above has no effect here, as the window is not opened. Without a
  // window the lines are still kept in the state.
  if (!notice.lines.empty() && notice.window) {
    notice.window->open = true;
    notice.window->sized = false;
  }
}

}  // namespace torlen
