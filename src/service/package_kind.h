#pragma once

// How the running copy was installed: it decides how the copy is updated and is recorded in
// crash reports.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace torlen {

enum class PackageKind : std::uint8_t {
  pkNone = 0,  // not found: this copy cannot update itself
  pkExe = 1,
  pkMsi = 2,
  pkZip = 3,
  pkAppImage = 4,
  pkTar = 5,
  pkDeb = 6,
  pkRpm = 7,
};

// "", "exe", "msi", "zip", "appimage", "tar", "deb" or "rpm".
std::string_view packageKindName(PackageKind kind);

// This copy's kind: the marker that an installation carries beside the program
// ("../share/torlen/package-kind"), else `pkTar` for a copy run from its build folder.
PackageKind detectPackageKind();
// True when the program carries that marker (an installed copy, not a build folder's).
bool isInstalledCopy();
// The running program's file; empty when it cannot be found.
std::string runningProgramFile();
// Installed for the current user only by a Windows Installer package: never on this system.
bool isPerUserInstall();

// An environment variable's value, empty when unset.
using EnvironmentLookup = std::function<std::string(std::string_view)>;

// The rule of Windows builds for a program path and an environment: under one of the Program
// Files folders, or at the per-user place under LOCALAPPDATA, `pkMsi`; else `pkExe`; `pkNone`
// for an empty path.
PackageKind windowsPackageKind(std::string_view programPath, const EnvironmentLookup& environment);
bool windowsIsPerUserInstall(std::string_view programPath, const EnvironmentLookup& environment);

}  // namespace torlen
