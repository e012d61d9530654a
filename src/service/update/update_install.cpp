/*
 * Downloads the package chosen by the check, verifies it and puts it in place in the way its kind
 * needs. startUpdateDownload settles the destination and queues the transfer; once it ends,
 * handleDownloadResult reads the file back, checks it and calls install. A tar or AppImage copy is
 * replaced through replaceExecutable, and install then records restartPath, which
 * restartIfRequested uses at quit. Deb and rpm packages are handed to the desktop's installer, and
 * a copy run from a build folder only keeps the package. Failures end as phase upFailed with a
 * message in app.update.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/app_data.h"
#include "base/errors.h"
#include "imaging/compress/gzip.h"
#include "imaging/compress/tar.h"
#include "platform/platform.h"
#include "service/service_address.h"
#include "service/update/manifest.h"
#include "service/update/update_steps.h"
#include "service/user_dirs.h"
#include "state/app_state.h"

// Passed to posix_spawn, so the restarted program gets this one's environment.
extern char** environ;

namespace torlen {

namespace fs = std::filesystem;

namespace {

// An unset variable and an empty one give the same result, which callers treat as missing.
std::string environmentText(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// Reads errno, so a caller that cleans up first must save it and put it back before calling.
[[noreturn]] void failStep(const std::string& what) {
  throw IOError(what + ": " + std::strerror(errno));
}

std::string failureMessage(const AppState& app, std::string_view reason) {
  return "The update could not be put in place: " + std::string(reason) + ". Download it from " +
         serviceBaseUrl(app.settings) + "/download instead.";
}

std::string installedMessage(const AppState& app) {
  return "Torlen " + app.update.release.version +
         " is installed. It starts when you restart Torlen.";
}

// The checked bytes of a package read back, bounded by its listed size and one byte more.
Bytes readDownload(const std::string& path, std::int64_t size) {
  Bytes bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return bytes;
  // The extra byte exposes a file that is too long: for a listed size of 1000, up to 1001 bytes
  // are read, and 1001 fails the size test in checkDownload. A negative size counts as 0 here and
  // is refused there.
  const std::size_t cap = static_cast<std::size_t>(std::max<std::int64_t>(size, 0)) + 1;
  bytes.resize(cap);
  std::size_t have = 0;
  while (have < cap) {
    const ssize_t n = ::read(fd, bytes.data() + have, cap - have);
    // A signal may interrupt the read without an error in the file, so it is tried again; end of
    // file or a real error ends the loop with what was read.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(have);
  return bytes;
}

// Why installing cannot even begin on this copy, or empty.
std::string installBlocker(PackageKind kind, bool installedCopy) {
  // Tested before any transfer, since updateDownloadPath and install both take the file to replace
  // from this variable.
  if (kind == PackageKind::pkAppImage && environmentText("APPIMAGE").empty())
    return "APPIMAGE is not set";
  if (kind == PackageKind::pkTar && installedCopy) {
    const std::string program = runningProgramFile();
    if (program.empty()) return "the program file cannot be found";
    const std::string folder = fs::path(program).parent_path().string();
    // The folder matters rather than the program file, because the replacement creates a new file
    // there and renames it over the old one.
    if (::access(folder.c_str(), W_OK) != 0)
      return folder + " cannot be written: " + std::strerror(errno);
  }
  return "";
}

}  // namespace

std::string downloadsFolder() {
  std::string folder = xdgUserDir("XDG_DOWNLOAD_DIR");
  // The order is the configured download folder, then "Downloads" under the home folder, then a
  // folder in the cache, which is the only one created here.
  if (!folder.empty() && fs::is_directory(folder)) return folder;
  const std::string home = environmentText("HOME");
  std::error_code error;
  if (!home.empty() && fs::is_directory(home + "/Downloads", error)) return home + "/Downloads";
  folder = appCacheDir() + "/updates";
  fs::create_directories(folder, error);
  ::chmod(folder.c_str(), 0700);
  return folder;
}

std::string updateDownloadPath(const AppState& app, PackageKind kind, bool installedCopy) {
  const std::string& file = app.update.file.file;
  // The file name comes from the signed manifest; a name that would leave the folder is not
  // taken as it stands.
  const std::string name = fs::path(file).filename().string();
  switch (kind) {
    case PackageKind::pkAppImage:
      // The download lies beside the file it will replace, under a hidden name: for
      // /opt/Torlen.AppImage and the name "new.AppImage" that is /opt/.torlen-update-new.AppImage.
      return (fs::path(environmentText("APPIMAGE")).parent_path() / (".torlen-update-" + name))
          .string();
    case PackageKind::pkTar:
    case PackageKind::pkExe:
      // A tar package for a build folder goes to the downloads folder, because there it is the end
      // result the user unpacks and not a temporary file.
      if (kind == PackageKind::pkExe || installedCopy)
        return (fs::path(runningProgramFile()).parent_path() / (".torlen-update-" + name))
            .string();
      return downloadsFolder() + "/" + name;
    default: return downloadsFolder() + "/" + name;
  }
}

void startUpdateDownload(AppState& app) {
  UpdateState& state = app.update;
  // fileFound is true only after pickUpdateFile has verified the manifest, so this test keeps an
  // unverified entry from being fetched.
  if (state.phase != upAvailable || !state.fileFound) return;
  const PackageKind kind = detectPackageKind();
  const bool installedCopy = isInstalledCopy();
  const std::string blocker = installBlocker(kind, installedCopy);
  if (!blocker.empty()) {
    state.phase = upFailed;
    state.message = failureMessage(app, blocker);
    return;
  }
  // Stored before queuing because handleDownloadResult reads the file back from this path. If the
  // worker refuses, the phase stays upAvailable and the call can be repeated.
  state.downloadPath = updateDownloadPath(app, kind, installedCopy);
  if (!queueUpdateRequest(true, fileUrl(state.release, state.file), state.downloadPath,
                          state.file.size))
    return;
  state.phase = upDownloading;
  state.message.clear();
}

void handleDownloadResult(AppState& app, const HttpResult& result) {
  UpdateState& state = app.update;
  if (!result.ok) {
    state.phase = upFailed;
    state.message = "The download failed: " + result.text;
    return;
  }
  if (result.status != 200) {
    state.phase = upFailed;
    state.message = "The download answered " + std::to_string(result.status) + ".";
    return;
  }
  // The bytes checked here are the same ones passed to install, so a tar or AppImage installation
  // does not read the file a second time.
  const Bytes bytes = readDownload(state.downloadPath, state.file.size);
  if (!checkDownload(bytes, state.file)) {
    ::unlink(state.downloadPath.c_str());
    state.phase = upFailed;
    state.message =
        "The download is not the file the release lists (its checksum differs), so it was not "
        "installed. Try again, or download Torlen from " +
        serviceBaseUrl(app.settings) + "/download.";
    return;
  }
  const InstallResult done =
      install(app, state.downloadPath, bytes, detectPackageKind(), isInstalledCopy());
  state.phase = done.ok ? upInstalled : upFailed;
  state.message = done.message;
  // The user may have closed the window during the transfer; it opens again to show how the
  // installation ended.
  openUpdateWindow(app);
}

// Reports failure through the result: a std::exception thrown while unpacking or replacing becomes
// a message with ok false. restartPath is set only after replaceExecutable has returned, so a
// failed step never leaves a new program to restart.
InstallResult install(AppState& app, const std::string& downloadPath,
                      std::span<const std::uint8_t> bytes, PackageKind kind, bool installedCopy) {
  UpdateState& state = app.update;
  const std::string& version = state.release.version;
  try {
    switch (kind) {
      case PackageKind::pkNone: return {false, "This copy of Torlen can't update itself."};
      case PackageKind::pkTar: {
        // Counts as success without a restartPath, so there is nothing for restartIfRequested to
        // start.
        if (!installedCopy) {
          // A build folder's program belongs to its build: the package is only kept.
          return {true, "The Torlen " + version + " package is downloaded to " + downloadPath +
                            " and checked. This copy was built from source, so it is not "
                            "replaced: unpack the package and run bin/torlen from it."};
        }
        const std::string program = runningProgramFile();
        // Only the program is taken from the archive; its other members are not unpacked.
        const Bytes member = tarFileEndingWith(gunzip(bytes), "/bin/torlen");
        replaceExecutable(program, member);
        ::unlink(downloadPath.c_str());
        state.restartPath = program;
        return {true, installedMessage(app)};
      }
      case PackageKind::pkAppImage: {
        const std::string target = environmentText("APPIMAGE");
        if (target.empty()) throw IOError("APPIMAGE is not set");
        replaceExecutable(target, bytes);
        ::unlink(downloadPath.c_str());
        state.restartPath = target;
        return {true, installedMessage(app)};
      }
      case PackageKind::pkDeb:
      case PackageKind::pkRpm:
        // Here ok means that the package was handed over, not that it is installed. The download
        // is kept because the installer still has to read it.
        openUrl(downloadPath);
        return {true, "The Torlen " + version + " package is downloaded to " + downloadPath +
                          " and opened in your software installer. Install it there, then "
                          "restart Torlen."};
      default:
        throw IOError("this system does not install " + std::string(packageKindName(kind)) +
                      " packages");
    }
  } catch (const std::exception& error) {
    return {false, failureMessage(app, error.what())};
  }
}

// Writes the new program completely to "<target>.new" and then renames it over the target. Both
// names are in one folder, so the rename is a single step: the target is the old file or the new
// one, never half of each, and a process already running keeps the old file. On failure the target
// is untouched and failStep throws.
void replaceExecutable(const std::string& target, std::span<const std::uint8_t> bytes) {
  const std::string fresh = target + ".new";
  // Clears what an interrupted attempt left behind, since O_EXCL below refuses an existing name.
  // That no such file exists is the normal case.
  if (::unlink(fresh.c_str()) != 0 && errno != ENOENT) failStep("cannot remove " + fresh);
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) failStep("cannot create " + fresh);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop goes on from `done` until all are
    // written.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // close and unlink can change errno, which failStep still needs for its message.
      const int saved = errno;
      ::close(fd);
      ::unlink(fresh.c_str());
      errno = saved;
      failStep("cannot write " + fresh);
    }
    done += static_cast<std::size_t>(n);
  }
  // The file is made executable for everyone and flushed to disk before the rename, so the
  // target's name does not come to point at contents not yet stored.
  if (::fchmod(fd, 0755) != 0 || ::fsync(fd) != 0) {
    const int saved = errno;
    ::close(fd);
    ::unlink(fresh.c_str());
    errno = saved;
    failStep("cannot finish " + fresh);
  }
  ::close(fd);
  if (::rename(fresh.c_str(), target.c_str()) != 0) {
    const int saved = errno;
    ::unlink(fresh.c_str());
    errno = saved;
    failStep("cannot replace " + target);
  }
}

// Accepts relative names with no ".." component. "a/../b" is refused, while "a..b/c" passes
// because whole components are compared, not substrings.
bool isSafeArchivePath(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos)
    return false;
  std::size_t start = 0;
  // With "a/" the last round starts at the end of the name and sees an empty component, which is
  // allowed; start then passes the size and the loop ends.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

void restartIfRequested(AppState& app) {
  const UpdateState& state = app.update;
  // Both are needed: install sets the path, but an installed update starts at quit only if a
  // restart was asked for.
  if (state.restartPath.empty() || !state.restartRequested) return;
  const std::string folder = fs::path(state.restartPath).parent_path().string();
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return;
  }
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // A session of its own detaches the new program from this one's terminal, so it can outlive it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  // A copy, because the argument array needs writable characters and the state is const here.
  std::string program = state.restartPath;
  char* arguments[] = {program.data(), nullptr};
  pid_t child = 0;
  // A restart that fails leaves the program simply closed.
  (void)posix_spawn(&child, program.c_str(), &actions, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

void removeOldProgramFile() {
  const std::string program = runningProgramFile();
  // The result is ignored, since at most starts there is no such file.
  if (!program.empty()) ::unlink((program + ".old").c_str());
}

}  // namespace torlen
