#pragma once

// Settings archives: writing and reading them, matching their items with the ones here, and the
// state the Import and Export Settings window shares with the export and the import.

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "settingsfile/archive.h"
#include "ui/widgets/icons/icons.h"

namespace torlen {

// ---- Sections ----

// The kind, its content version, minReader 1, modified 0, empty settings, items and extra.
SettingsSection newSettingsSection(SettingsSectionKind kind);

// ---- Writing ----

// The bytes of the archive's .torlensettings file. Uses appVersion, createdAt, device,
// sections and files; a file an item names that files lacks counts 0 bytes. Raises only what
// the zip writer raises.
Bytes writeSettingsFile(const SettingsArchive& archive);

// The operating system word of this build: "linux".
std::string currentSystem();
// "mobile" for "android" and "ios", else "desktop".
std::string screenKind(std::string_view system);

// ---- Reading ----

// A settings file refused; the message is written for the user.
struct SettingsFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the bytes of a settings file. A section that cannot be used is set aside in skipped.
// Raises SettingsFileError:
//   "This is not a Torlen settings file (it is not a ZIP archive, or it is damaged)."
//   "This is not a Torlen settings file."
//   "This settings file is damaged (its list of contents cannot be read)."
//   "This settings file was made by a newer Torlen (<appVersion>). Update Torlen to import it."
SettingsArchive parseSettingsFile(std::span<const std::uint8_t> data);
// parseSettingsFile of a file; also "Could not read <file name>: <the system's words>". A file
// larger than the zip reader unpacks (1 GiB) is not read: it is not a ZIP archive.
SettingsArchive loadSettingsFile(const std::string& path);

// How a system word is shown: "Windows", "Linux", "Mac", "Android", "iPhone or iPad",
// "another system" for the empty word, else the word.
std::string systemDisplayName(std::string_view system);

// ---- Matching items ----

// How an import treats the items both sides hold.
enum ImportMode : std::uint8_t {
  imMerge = 0,    // "Add and update: keep the newer of each"
  imReplace = 1,  // "Replace: make this device match the file"
};

// What the matcher knows of one item.
struct MergeKey {
  std::string uid;
  std::string name;
  double modified = 0;      // seconds since 1970
  std::string fingerprint;  // equal exactly when the contents count as the same
};

enum MergeAction : std::uint8_t {
  mergeAdd = 0,     // the file's item has no counterpart here
  mergeUpdate = 1,  // the file's item replaces the one here
  mergeKeep = 2,    // the one here is as new or newer
  mergeSame = 3,    // both have the same fingerprint
  mergeRemove = 4,  // an item here the file lacks (replace only)
};
inline constexpr int kMergeActionCount = 5;

struct MergeStep {
  MergeAction action = mergeAdd;
  std::int64_t hereIndex = -1;  // -1 for mergeAdd
  std::int64_t fileIndex = -1;  // -1 for mergeRemove
  bool operator==(const MergeStep&) const = default;
};

using MergeCounts = std::array<std::int64_t, kMergeActionCount>;

// The file's items in file order, each once, matched by uid and then by name; then, when
// replacing, the items here left unmatched, in order.
std::vector<MergeStep> planMerge(std::span<const MergeKey> here, std::span<const MergeKey> file,
                                 bool replace);
MergeCounts countMergeActions(std::span<const MergeStep> plan);
// "2 added, 1 updated, 4 kept (newer here)"; "no changes" when all were the same; empty when
// nothing was counted.
std::string mergeSummary(const MergeCounts& counts);

// The path with "/" between its parts when it may be written below one of the program's
// folders; empty when it is absolute, holds ":" or a control character, or has an empty, "."
// or ".." part.
std::string safeRelativePath(std::string_view path);

// ---- The Import and Export Settings window's state ----

struct SettingsTransferState {
  std::int64_t page = 0;  // 0 Export, 1 Import
  std::array<bool, kSettingsSectionCount> exportInclude = {true, true, true, true,
                                                           true, true, true, false};
  std::array<std::string, kSettingsSectionCount> countTexts;  // after the titles on Export
  std::string importPath;
  SettingsArchive archive;  // the chosen file as read
  bool fileLoaded = false;
  std::string loadError;
  std::array<bool, kSettingsSectionCount> importInclude = {};
  ImportMode importMode = imMerge;
  std::string message;  // shown at the bottom of both pages
  Icon messageIcon = icNone;
  std::string undoBackupPath;
  SettingsSectionSet undoSections = 0;
  bool countsFresh = false;
  std::int64_t scrollFrames = 0;  // frames left that scroll the message into view
};

// The one record of the program run, on the UI thread only; never saved.
SettingsTransferState& settingsTransfer();

}  // namespace torlen
