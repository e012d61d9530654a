#pragma once

// The steps of the installation kind on this system, apart so tests can give the program path,
// the environment and the marker.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "service/package_kind.h"

namespace torlen {

// The program file named by the /proc/self/exe link text: a file replaced while running reads
// as "<path> (deleted)", and the path is what counts.
std::string programFileFromLink(std::string link);
// The first line of "<program's folder>/../share/torlen/package-kind"; none without the file.
std::optional<std::string> readPackageMarker(const std::filesystem::path& programFile);
// The kind a marker names ("tar", "deb", "rpm", "appimage" with APPIMAGE naming a regular
// file); none without a marker gives `pkTar`, the build folder's copy.
PackageKind linuxPackageKind(const std::optional<std::string>& marker,
                             const EnvironmentLookup& environment);

}  // namespace torlen
