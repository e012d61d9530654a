/*
 * Imports the ticked sections of a loaded settings file and can take the last import back.
 * runImport first writes a backup of the sections it is about to change, then applies the archive;
 * undoImport loads that backup and applies it in replace mode. The two meet in the shared transfer
 * state, which holds the backup's path and sections, and in a static copy of the tool choices.
 * Clipart is left out of the backup, so an undo does not remove it.
 */
#include <dirent.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/date_text.h"
#include "base/file_io.h"
#include "settingsfile/transfer_steps.h"
#include "state/app/app.h"
#include "state/app_state.h"

namespace torlen {

namespace {

inline constexpr std::size_t kKeptBackups = 5;

// The tool choices an import cleared, given back by its undo.
std::optional<decltype(FormCache::choices)>& choicesBeforeImport() {
  static std::optional<decltype(FormCache::choices)> choices;
  return choices;
}

// readdir gives no fixed order, so the names are sorted and the lowest go first; the stamp in each
// name therefore decides which backups are dropped.
void pruneBackups(const std::string& folder) {
  std::vector<std::string> backups;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.starts_with("before-import-") && name.ends_with(".torlensettings"))
        backups.push_back(folder + "/" + name);
    }
    ::closedir(dir);
  }
  std::sort(backups.begin(), backups.end());
  // Adding to i avoids a subtraction that would wrap with fewer than five files. With seven
  // backups, indexes 0 and 1 are removed; with five or fewer, none.
  for (std::size_t i = 0; i + kKeptBackups < backups.size(); ++i)
    std::filesystem::remove(backups[i]);
}

}  // namespace

std::string backupsFolder(const AppState& app) {
  return (std::filesystem::path(app.settingsDir) / "backups").string();
}

// Returns the path of the new backup, or an empty text if collecting or writing failed. undoImport
// takes an empty path to mean there is nothing to undo.
std::string backupBeforeImport(AppState& app, SettingsSectionSet sections) {
  std::string path;
  try {
    const std::string folder = backupsFolder(app);
    std::filesystem::create_directories(folder);
    path = folder + "/before-import-" + formatFileStamp(dateTimeNow()) + ".torlensettings";
    const SettingsArchive backup =
        collectSettings(app, static_cast<SettingsSectionSet>(sections & ~sectionBit(sskClipart)), true);
    writeFileAtomic(path, writeSettingsFile(backup));
  } catch (const std::exception&) {
    return "";
  }
  // The backup is written: a failed prune does not take the undo away.
  try {
    pruneBackups(backupsFolder(app));
  } catch (const std::exception&) {
    // The older backups stay.
  }
  return path;
}

void runImport(AppState& app) {
  SettingsTransferState& state = settingsTransfer();
  if (!state.fileLoaded) return;
  SettingsSectionSet sections = 0;
  for (int k = 0; k < kSettingsSectionCount; ++k) {
    const auto kind = static_cast<SettingsSectionKind>(k);
    if (state.importInclude[static_cast<std::size_t>(k)] && state.archive.sections.contains(kind))
      sections |= sectionBit(kind);
  }
  // Leaving before any state is written keeps the undo of an earlier import available.
  if (sections == 0) return;
  const std::string name = lastPathPart(state.importPath);
  state.undoBackupPath = backupBeforeImport(app, sections);
  state.undoSections = static_cast<SettingsSectionSet>(sections & ~sectionBit(sskClipart));
  // Must be copied before the archive is applied, which clears the choices.
  choicesBeforeImport() = app.formCache.choices;
  try {
    const std::vector<std::string> lines =
        applySettingsArchive(app, state.archive, sections, state.importMode);
    std::string message = "Imported from " + name + ":";
    for (const std::string& line : lines) message += "\n" + line;
    state.message = message;
    state.messageIcon = icCheck;
    state.scrollFrames = 3;
  } catch (const std::exception& error) {
    state.message = std::string("Could not import the settings: ") + error.what();
    state.messageIcon = icWarning;
    // The backup path stays set, so an import that failed partway can still be undone.
    return;
  }
  refreshSectionCounts(app);
  showStatus(app, "Settings imported from " + name);
}

void undoImport(AppState& app) {
  SettingsTransferState& state = settingsTransfer();
  std::error_code missing;
  // The error code overload reports a missing file without throwing.
  if (state.undoBackupPath.empty() || !std::filesystem::is_regular_file(state.undoBackupPath, missing))
    return;
  try {
    const SettingsArchive backup = loadSettingsFile(state.undoBackupPath);
    applySettingsArchive(app, backup, state.undoSections, imReplace, akRestore);
    if (choicesBeforeImport()) {
      app.formCache.choices = *choicesBeforeImport();
      choicesBeforeImport().reset();
    }
    const bool clipsCame = state.archive.sections.contains(sskClipart) && state.importInclude[sskClipart];
    state.message = std::string("The import was undone: everything is back as it was before it") +
                    (clipsCame ? " (clipart that came in stays in the library)." : ".");
    state.messageIcon = icUndo;
    state.scrollFrames = 3;
    // Cleared after the backup has been applied: if loading or applying throws, the path remains
    // for another try.
    state.undoBackupPath.clear();
    refreshSectionCounts(app);
    showStatus(app, "Import undone");
  } catch (const std::exception& error) {
    state.message = std::string("Could not undo the import: ") + error.what();
    state.messageIcon = icWarning;
  }
}

}  // namespace torlen
