#pragma once

// The Import and Export Settings window and what it runs: gathering this installation's
// settings into an archive, exporting it, the backup taken before an import, the import itself
// and its undo.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "settingsfile/settingsfile.h"

namespace torlen {

struct AppState;

// ---- The window ----

// Opens the window at its default place; with a path, reads that file for import.
void openSettingsTransfer(AppState& app, const std::string& path);
// Reads the file for import and shows the Import page; a file that cannot be used leaves its
// message in loadError.
void openImportFile(AppState& app, const std::string& path);
// Draws the window for this frame and takes a dropped file or the Preferences' request.
void settingsTransferWindow(AppState& app);
// "14 Dec 2026, 21:35" in local time; "an unknown date" when that cannot be made.
std::string dateText(double seconds);

// ---- Exporting ----

// The first 16 hexadecimal digits of the SHA-256 of "torlen-settings-device|" + machineId.
std::string deviceId();
// COMPUTERNAME, HOSTNAME, /etc/hostname, the host name, else "this computer".
std::string deviceName();
// The ".pp" files directly in the posts folder, full paths in byte order.
std::vector<std::string> ownPostFiles(const AppState& app);
// Seconds since 1970 with the fraction; 0 when the time cannot be read.
double fileModifiedTime(const std::string& path);
// The files below the clip-art folder, relative with "/", hidden ones and links left out.
std::vector<std::string> ownClipFiles(const AppState& app);
// Saves the settings, then gathers the sections of the set.
SettingsArchive collectSettings(AppState& app, SettingsSectionSet sections);
// "" on success, else the error's message; a file there before stays whole on failure.
std::string exportSettingsTo(AppState& app, const std::string& path, SettingsSectionSet sections);
// The file chooser's export completion: exports the ticked sections to the path.
void finishExport(AppState& app, const std::string& path);
// "1 machine", "2 machines".
std::string countText(std::int64_t n, std::string_view singular, std::string_view plural);
// "12 bytes", "3 KB", "3.4 MB".
std::string byteSizeText(std::int64_t n);
void refreshSectionCounts(AppState& app);
// "Torlen settings WORKSHOP 2026-12-14.torlensettings".
std::string suggestedExportName();

// ---- Importing, backups and undo ----

// <settingsDir>/backups.
std::string backupsFolder(const AppState& app);
// Writes the sections (clip art left out) as they stand to a new backup and keeps the five
// newest; the backup's path, or "" when none could be written.
std::string backupBeforeImport(AppState& app, SettingsSectionSet sections);
// The Import button: backup, import, message.
void runImport(AppState& app);
// The Undo import button: the last import's backup restored.
void undoImport(AppState& app);

// How applySettingsArchive treats the preference values: an import merges some keys with the
// ones here; restoring a backup stores every value as the backup holds it.
enum ApplyKind : std::uint8_t { akImport = 0, akRestore = 1 };

// Makes this installation take the archive's sections of the set; one line per section,
// "<title>: <outcome>". Works on copies and changes nothing in memory when a step raises.
std::vector<std::string> applySettingsArchive(AppState& app, const SettingsArchive& archive,
                                              SettingsSectionSet sections, ImportMode mode,
                                              ApplyKind kind = akImport);

}  // namespace torlen
