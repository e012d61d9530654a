/*
 * Draws the dialog that saves settings to a file and loads them back, and reads a chosen file into
 * the state both pages share. settingsTransferWindow is meant to run once per frame: it first
 * consumes requests left in the app state, which open the window or load a file, then draws the
 * tab on show and the footer. The pages edit the ticks and the import mode in that state, and the
 * footer buttons act on them. A file counts as loaded only when openImportFile has got through it
 * without an exception.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "base/date_text.h"
#include "dialogs/common/common.h"
#include "settingsfile/transfer_steps.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

void clearMessage(SettingsTransferState& state) {
  state.message.clear();
  state.messageIcon = icNone;
  state.scrollFrames = 0;
}

std::string importCountPart(SettingsSectionKind kind, const SectionSummary& entry) {
  switch (kind) {
    case sskMachines:
      return " (" + countText(entry.items, "machine", "machines") + ")";
    case sskPosts:
      return " (" + countText(entry.items, "post processor", "post processors") + ")";
    case sskTools:
      return " (" + countText(entry.items, "tool", "tools") + ")";
    case sskMaterials:
      return " (" + countText(entry.items, "material", "materials") + ")";
    case sskClipart: {
      std::string text = " (" + countText(entry.items, "file", "files");
      // The size is left out below one byte, so an empty clipart section shows its file count
      // alone.
      if (entry.bytes >= 1) text += ", " + byteSizeText(entry.bytes);
      return text + ")";
    }
    default:
      return "";
  }
}

void exportPage(UiContext& ui, SettingsTransferState& state) {
  const double s = ui.scale;
  paragraph(ui,
            "Save your settings in one file, then open it with Import on your other computers, "
            "phones and tablets to set them up the same way.",
            false, 0, {});
  space(ui, 4 * s);
  heading(ui, "Include");
  // The index doubles as the section kind and as the position in countTexts and exportInclude, so
  // the kinds must run from 0 without gaps.
  for (int k = 0; k < kSettingsSectionCount; ++k) {
    const auto kind = static_cast<SettingsSectionKind>(k);
    tickBox(ui, std::string(sectionTitle(kind)) + state.countTexts[kind],
            state.exportInclude[kind]);
  }
  space(ui, 4 * s);
  paragraph(ui, "Recent files, autosaves and logs are never included in a settings file.", true, 0,
            {});
}

// Works in stages and stops at the first that applies: a load error, then no file loaded, then the
// contents of the archive. The row for choosing a file comes before them all, so another file can
// be picked after a failure.
void importPage(AppState& app, UiContext& ui, SettingsTransferState& state) {
  const double s = ui.scale;
  row(ui, rowPx(ui), {140 * s, -1});
  if (button(ui, "Choose file...", bkNormal, icOpen)) {
    const std::string types[] = {".torlensettings"};
    chooseSaveFile(app, foImportSettings, types, "", "Import Settings");
  }
  if (state.importPath.empty())
    label(ui, "No file chosen", 0, 0, true, false, {});
  else
    label(ui, lastPathPart(state.importPath), 0, 0, false, false, {});
  endRow(ui);
  if (!state.loadError.empty()) {
    iconParagraph(ui, state.loadError, icWarning);
    return;
  }
  if (!state.fileLoaded) {
    paragraph(ui, "Choose a settings file exported from Torlen on another device (.torlensettings).",
              true, 0, {});
    return;
  }
  const SettingsArchive& archive = state.archive;
  // The trailing space belongs to the name, so a device called Desk gives "on Desk (" and an
  // unnamed one gives "on (" without a double space.
  const std::string device = archive.device.name.empty() ? std::string() : archive.device.name + " ";
  paragraph(ui,
            "Made with Torlen " + archive.appVersion + " on " + device + "(" +
                systemDisplayName(archive.device.system) + "), " + dateText(archive.createdAt) + ".",
            true, 0, {});
  space(ui, 4 * s);
  heading(ui, "Include");
  const bool otherScreen = screenKind(currentSystem()) != archive.device.screen;
  for (const SectionSummary& entry : archive.listed) {
    const std::optional<SettingsSectionKind> kind = parseSectionId(entry.id);
    // An entry gets a box only if its id is known here and its section is in the archive.
    // importInclude is indexed by kind, so an unknown id has no slot in it.
    if (!kind || !archive.sections.contains(*kind)) continue;
    tickBox(ui, std::string(sectionTitle(*kind)) + importCountPart(*kind, entry),
            state.importInclude[*kind]);
    if (*kind == sskLayout && otherScreen) {
      indent(ui, 23 * s);
      paragraph(ui,
                std::string("Made on a ") +
                    (archive.device.screen == "mobile" ? "phone or tablet" : "computer") +
                    ": its layout may not suit this screen.",
                true, 0, {});
      unindent(ui, 23 * s);
    }
  }
  if (!archive.skipped.empty()) {
    std::string names;
    for (const SectionSummary& entry : archive.skipped) {
      if (!names.empty()) names += ", ";
      names += entry.title.empty() ? entry.id : entry.title;
    }
    paragraph(ui,
              "Left out, this version of Torlen cannot read them: " + names +
                  ". Update Torlen to import them.",
              true, 0, {});
  }
  space(ui, 4 * s);
  heading(ui, "Items on both devices");
  // The choices write to an integer, so the mode goes through a copy, and anything but imReplace
  // comes back as imMerge.
  std::int64_t mode = state.importMode;
  choice(ui, "Add and update: keep the newer of each", mode, imMerge);
  choice(ui, "Replace: make this device match the file", mode, imReplace);
  state.importMode = mode == imReplace ? imReplace : imMerge;
  paragraph(ui,
            state.importMode == imMerge
                ? "New items are added, and an item on both devices keeps whichever copy changed "
                  "last. Nothing here is removed."
                : "Machines, tools, materials and post processors that are not in the file are "
                  "removed here. Clipart is only ever added.",
            true, 0, {});
}

// A section counts only if it is both ticked and in the archive. fileLoaded is tested first
// because a failed load leaves the earlier archive and ticks in the state.
bool importReady(const SettingsTransferState& state) {
  if (!state.fileLoaded) return false;
  for (int k = 0; k < kSettingsSectionCount; ++k)
    if (state.importInclude[static_cast<std::size_t>(k)] &&
        state.archive.sections.contains(static_cast<SettingsSectionKind>(k)))
      return true;
  return false;
}

}  // namespace

std::string dateText(double seconds) {
  // The negated test also catches NaN, which fails both comparisons. It keeps the value well
  // inside the 64-bit range, so the cast below is defined; the cast drops the fraction, so 12.9
  // becomes 12.
  if (!(seconds > -1e12 && seconds < 1e12)) return "an unknown date";
  const std::string text =
      formatBackupTime(toLocalTime(dateTimeAt(static_cast<std::int64_t>(seconds), dzUtc)));
  return text.empty() ? std::string("an unknown date") : text;
}

void openSettingsTransfer(AppState& app, const std::string& path) {
  std::shared_ptr<UiWindow>& window = app.dialogWindows.settingsTransfer;
  if (!window) window = newUiWindow();
  window->open = true;
  window->sized = false;
  window->userMoved = false;
  SettingsTransferState& state = settingsTransfer();
  refreshSectionCounts(app);
  state.countsFresh = true;
  // Without a path the page and any loaded file stay as they were; with one, openImportFile
  // switches to the import page.
  if (path.empty())
    clearMessage(state);
  else
    openImportFile(app, path);
}

void openImportFile(AppState&, const std::string& path) {
  SettingsTransferState& state = settingsTransfer();
  state.page = 1;
  state.importPath = path;
  state.fileLoaded = false;
  state.loadError.clear();
  clearMessage(state);
  try {
    // The file is read into locals and stored only once everything has succeeded, so an exception
    // cannot leave a half-filled archive marked as loaded.
    SettingsArchive archive = loadSettingsFile(path);
    std::array<bool, kSettingsSectionCount> include{};
    for (int k = 0; k < kSettingsSectionCount; ++k)
      include[static_cast<std::size_t>(k)] =
          archive.sections.contains(static_cast<SettingsSectionKind>(k));
    if (screenKind(currentSystem()) != archive.device.screen) include[sskLayout] = false;
    // The ticks have to be worked out before this move, which takes the contents out of the local
    // archive.
    state.archive = std::move(archive);
    state.importInclude = include;
    state.fileLoaded = true;
  } catch (const std::exception& error) {
    state.loadError = error.what();
    state.fileLoaded = false;
  }
}

void settingsTransferWindow(AppState& app) {
  SettingsTransferState& state = settingsTransfer();
  if (!app.files.pendingSettingsFile.empty()) {
    const std::string path = std::move(app.files.pendingSettingsFile);
    // The path is taken out and cleared before it is used, so one request opens one file. A
    // moved-from string is not guaranteed to be empty, hence the explicit clear.
    app.files.pendingSettingsFile.clear();
    openSettingsTransfer(app, path);
  }
  if (app.dialogWindows.settingsTransferAsked) {
    app.dialogWindows.settingsTransferAsked = false;
    openSettingsTransfer(app, "");
  }
  const std::shared_ptr<UiWindow>& window = app.dialogWindows.settingsTransfer;
  if (!window || !window->open || !app.ui) {
    // Dropping the counts while the window is hidden makes the next showing count again, as the
    // settings may have changed meanwhile.
    state.countsFresh = false;
    return;
  }
  if (!state.countsFresh) {
    refreshSectionCounts(app);
    state.countsFresh = true;
  }
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  if (!beginWindow(ui, "settingsxfer", "Import and Export Settings", window, 600 * s, 620 * s,
                   false, true, true, false))
    return;
  // The old context is put back after the footer. A return added between here and there would
  // leave this one set for the rest of the interface.
  std::string context = std::move(ui.labelContext);
  ui.labelContext = "settings-file";
  const std::vector<std::string> labels{"Export", "Import"};
  const Icon icons[] = {icExport, icImport};
  if (state.page != 0 && state.page != 1) state.page = 0;
  if (tabBar(ui, "settingsxferpages", state.page, labels, 0, icons)) clearMessage(state);
  space(ui, 4 * s);
  if (state.page == 0)
    exportPage(ui, state);
  else
    importPage(app, ui, state);

  if (!state.message.empty()) {
    space(ui, 6 * s);
    const double top = currentArea(ui).cursorY;
    iconParagraph(ui, state.message, state.messageIcon);
    if (state.page == 1 && !state.undoBackupPath.empty()) {
      row(ui, rowPx(ui), {140 * s, -1});
      const bool undo = button(ui, "Undo import", bkNormal, icUndo);
      label(ui, "", 0, 0, false, false, {});
      endRow(ui);
      if (undo) undoImport(app);
    }
    if (state.scrollFrames > 0) {
      scrollIntoView(ui, top, currentArea(ui).cursorY);
      --state.scrollFrames;
    }
  }

  windowFooter(ui);
  // Measured from the export label on both pages, so the button keeps its width when the tab
  // changes. At scale 1, a text 60 wide gives 110 and one 90 wide gives 130.
  const double middle = std::max(110 * s, textWidth(ui, "Export...", textPx(ui), false) + 40 * s);
  row(ui, rowPx(ui), {-1, middle, 90 * s});
  label(ui, "", 0, 0, false, false, {});
  if (state.page == 1) {
    if (button(ui, "Import", bkPrimary, icImport, 0, !importReady(state))) runImport(app);
  } else {
    const bool any = std::any_of(state.exportInclude.begin(), state.exportInclude.end(),
                                 [](bool on) { return on; });
    if (button(ui, "Export...", bkPrimary, icExport, 0, !any)) {
      const std::string types[] = {".torlensettings"};
      chooseSaveFile(app, foExportSettings, types, suggestedExportName(), "Export Settings");
    }
  }
  const bool close = button(ui, "Close");
  endRow(ui);
  ui.labelContext = std::move(context);
  endWindow(ui);
  if (close) window->open = false;
}

}  // namespace torlen
