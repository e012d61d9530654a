#pragma once

// Steps of the update that its tests call.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/https/https.h"
#include "service/package_kind.h"
#include "service/update/update.h"

namespace torlen {

struct InstallResult {
  bool ok = false;
  std::string message;
};

// The body of the check: {"version":...,"os":...,"arch":...,"kind":...}.
std::string updateRequestBody(PackageKind kind);
// A request for the worker; false while another one runs.
bool queueUpdateRequest(bool isDownload, const std::string& url, const std::string& payload,
                        std::int64_t sizeBound);
// The finished request's result, when one came.
bool pollUpdateRequest(HttpResult& result);
// The bytes the running download holds so far.
std::int64_t updateDownloadReceived();

void handleCheckAnswer(AppState& app, const HttpResult& result);
// The package of a newer release for this kind, or false when none fits or the manifest does
// not verify with the trusted keys.
bool pickUpdateFile(const AppState& app, const UpdateRelease& release, PackageKind kind,
                    UpdateFile& file);

// Where the package goes for a kind: beside the program file (or $APPIMAGE) for a copy that
// replaces itself, else the downloads folder.
std::string updateDownloadPath(const AppState& app, PackageKind kind, bool installedCopy);
// XDG_DOWNLOAD_DIR, else ~/Downloads when it exists, else the cache's "updates" folder (made
// with mode 0700).
std::string downloadsFolder();
void handleDownloadResult(AppState& app, const HttpResult& result);
// Puts checked bytes in place as the kind and the copy ask.
InstallResult install(AppState& app, const std::string& downloadPath,
                      std::span<const std::uint8_t> bytes, PackageKind kind, bool installedCopy);
// Writes target + ".new" afresh (exclusive, no links followed), mode 0755, and renames it over
// the target. Raises IOError with the failing step's reason.
void replaceExecutable(const std::string& target, std::span<const std::uint8_t> bytes);
bool isSafeArchivePath(std::string_view name);

}  // namespace torlen
