/*
 * Works out how the running copy was packaged from the path behind /proc/self/exe and the first
 * line of a marker file found relative to it. markerRead gathers both once; detectPackageKind and
 * isInstalledCopy answer from that record, while runningProgramFile and isPerUserInstall read the
 * link again. The rules take the environment as a function, and the Windows ones only compare
 * text, so they run on this system too.
 */
#include "service/package_kind.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>

#include "service/package_kind_steps.h"

namespace torlen {

namespace {

std::string processEnvironment(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise, hence the copy.
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::string(value) : std::string();
}

std::string asciiLowerText(std::string_view text) {
  std::string out(text);
  // Only A to Z change, whatever the locale; the bytes of other letters must match exactly.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The running program's file; empty when the link cannot be read.
std::string ownProgramFile() {
  std::string link(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", link.data(), link.size());
  // readlink neither terminates the text nor reports a cut, so a completely filled buffer counts
  // as failure: 4095 bytes is the longest path accepted.
  if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return {};
  link.resize(static_cast<std::size_t>(n));
  return programFileFromLink(std::move(link));
}

// The marker beside the program, read once: the program's folder does not move while it runs.
struct MarkerRead {
  // Tells an unreadable link from an absent marker, which both leave `marker` empty: the first
  // becomes `pkNone`, the second `pkTar`.
  bool programKnown = false;
  std::optional<std::string> marker;
};

const MarkerRead& markerRead() {
  static const MarkerRead read = [] {
    MarkerRead r;
    const std::string program = ownProgramFile();
    r.programKnown = !program.empty();
    if (r.programKnown) r.marker = readPackageMarker(program);
    return r;
  }();
  return read;
}

}  // namespace

std::string_view packageKindName(PackageKind kind) {
  switch (kind) {
    case PackageKind::pkExe:
      return "exe";
    case PackageKind::pkMsi:
      return "msi";
    case PackageKind::pkZip:
      return "zip";
    case PackageKind::pkAppImage:
      return "appimage";
    case PackageKind::pkTar:
      return "tar";
    case PackageKind::pkDeb:
      return "deb";
    case PackageKind::pkRpm:
      return "rpm";
    case PackageKind::pkNone:
      break;
  }
  return "";
}

std::string programFileFromLink(std::string link) {
  constexpr std::string_view kDeleted = " (deleted)";
  if (link.ends_with(kDeleted)) link.resize(link.size() - kDeleted.size());
  return link;
}

std::optional<std::string> readPackageMarker(const std::filesystem::path& programFile) {
  // For /opt/torlen/bin/torlen the two steps up give /opt/torlen, and so
  // /opt/torlen/share/torlen/package-kind.
  const std::filesystem::path marker =
      programFile.parent_path().parent_path() / "share" / "torlen" / "package-kind";
  std::ifstream in(marker, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  // An empty file yields an empty string, not nullopt: the copy then counts as installed, but its
  // kind is `pkNone`.
  std::getline(in, line);
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

PackageKind linuxPackageKind(const std::optional<std::string>& marker,
                             const EnvironmentLookup& environment) {
  if (!marker) return PackageKind::pkTar;
  if (*marker == "tar") return PackageKind::pkTar;
  if (*marker == "deb") return PackageKind::pkDeb;
  if (*marker == "rpm") return PackageKind::pkRpm;
  if (*marker == "appimage") {
    const std::string image = environment("APPIMAGE");
    std::error_code error;
    // The error_code overload returns false for a path that cannot be examined, where the other
    // would throw.
    if (!image.empty() && std::filesystem::is_regular_file(image, error))
      return PackageKind::pkAppImage;
  }
  return PackageKind::pkNone;
}

PackageKind detectPackageKind() {
  const MarkerRead& read = markerRead();
  if (!read.programKnown) return PackageKind::pkNone;
  return linuxPackageKind(read.marker, processEnvironment);
}

bool isInstalledCopy() { return markerRead().marker.has_value(); }

std::string runningProgramFile() { return ownProgramFile(); }

bool isPerUserInstall() { return windowsIsPerUserInstall(ownProgramFile(), processEnvironment); }

bool windowsIsPerUserInstall(std::string_view programPath, const EnvironmentLookup& environment) {
  const std::string local = environment("LOCALAPPDATA");
  if (local.empty()) return false;
  return asciiLowerText(programPath) == asciiLowerText(local + "\\Programs\\Torlen\\torlen.exe");
}

PackageKind windowsPackageKind(std::string_view programPath, const EnvironmentLookup& environment) {
  if (programPath.empty()) return PackageKind::pkNone;
  const std::string path = asciiLowerText(programPath);
  for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
    const std::string folder = environment(name);
    // The added backslash ends the match at a folder boundary: "C:\Program Files" must not match
    // "C:\Program Files Extra\torlen.exe". An unset variable is skipped, since its prefix would be
    // a lone backslash, which network paths start with.
    if (!folder.empty() && path.starts_with(asciiLowerText(folder) + "\\"))
      return PackageKind::pkMsi;
  }
  if (windowsIsPerUserInstall(programPath, environment)) return PackageKind::pkMsi;
  return PackageKind::pkExe;
}

}  // namespace torlen
