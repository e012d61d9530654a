#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/errors.h"
#include "base/version.h"
#include "commands/files/files.h"
#include "document/projectjson/project_json.h"
#include "document/stock.h"
#include "document/torlenfile.h"
#include "platform/singlecopy/singlecopy.h"
#include "relief/relief_json.h"
#include "state/app/app.h"
#include "state/app_state.h"

namespace torlen {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAutosavePrefix = "autosave-";
constexpr std::string_view kAutosaveSuffix = ".torlen";
constexpr std::string_view kLockSuffix = ".lock";

// This run's lock on its autosave name, held from the first autosave or start-up scan until
// an orderly exit lets it go; the kernel drops it however else the process ends. The process's
// own, not application state: the name is the process id, and a second open of it would fail.
struct AutosaveLockHold {
  std::mutex guard;
  std::string path;
  int fd = -1;
};

// The process's own lock, as said above, so it stays outside the state.
AutosaveLockHold& autosaveLockHold() {
  static AutosaveLockHold hold;
  return hold;
}

std::string autosaveLockPath(const std::string& folder, long long pid) {
  return (fs::path(folder) /
          (std::string(kAutosavePrefix) + std::to_string(pid) + std::string(kLockSuffix)))
      .string();
}

// The process id in "autosave-<pid><suffix>"; false for any other name.
bool autosaveNamePid(std::string_view name, std::string_view suffix, long long& pid) {
  if (!name.starts_with(kAutosavePrefix) || !name.ends_with(suffix)) return false;
  const std::string_view middle =
      name.substr(kAutosavePrefix.size(), name.size() - kAutosavePrefix.size() - suffix.size());
  if (middle.empty()) return false;
  const auto [end, ec] = std::from_chars(middle.data(), middle.data() + middle.size(), pid);
  return ec == std::errc() && end == middle.data() + middle.size();
}

// A copy of this program runs under the id: its lock is held by another process, or, with no
// lock file, /proc/<pid>/exe is this program.
bool liveAutosaveOwner(const std::string& folder, long long pid) {
  const std::string lock = autosaveLockPath(folder, pid);
  const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    if (!held) ::unlink(lock.c_str());
    return held;
  }
  std::error_code ec;
  const fs::path theirs = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (ec) return false;
  const fs::path ours = fs::read_symlink("/proc/self/exe", ec);
  return !ec && theirs == ours;
}

void writeAutosaveFile(AppState& app) {
  std::error_code ec;
  fs::create_directories(app.settingsDir, ec);
  if (ec) throw IOError("cannot make the folder: " + app.settingsDir + ": " + ec.message());
  holdAutosaveLock(app);
  nlohmann::ordered_json json = projectSaveJson(app);
  json["autosaveOf"] = app.doc->filePath;
  writeTorlen(autosavePath(app), "project", json, {}, {}, {});
}

// The lock files of runs that ended without letting go (killed, crashed): their autosaves have
// been weighed for recovery by now. A lock that some process holds stays, whatever its id says.
void removeDeadLocks(const std::string& folder, long long ownPid) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    std::error_code typeError;
    if (!entry.is_regular_file(typeError) || entry.is_symlink(typeError)) continue;
    long long pid = 0;
    if (!autosaveNamePid(entry.path().filename().string(), kLockSuffix, pid)) continue;
    if (pid == ownPid || isProcessRunning(pid)) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // Removed while this scan holds it, so no copy can lock the name between the two steps.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(entry.path().c_str());
    ::close(fd);
  }
}

std::string lastPathComponent(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

nlohmann::ordered_json projectSaveJson(AppState& app) {
  Document& doc = *app.doc;
  if (app.relief) app.sideReliefs[std::clamp<std::int64_t>(doc.activeSide, 0, 1)] = app.relief;
  nlohmann::ordered_json json = documentToJson(doc);
  if (app.sideReliefs[0]) json["relief"] = reliefToJson(*app.sideReliefs[0]);
  if (app.sideReliefs[1]) json["reliefBottom"] = reliefToJson(*app.sideReliefs[1]);
  json["torlenVersion"] = kTorlenVersion;
  const double top = stockTopZ(doc.job);
  const ToolpathParams& form = app.toolpathForm;
  json["app"] = {{"safeZ", top + form.safeZ},
                 {"homeX", form.homeX},
                 {"homeY", form.homeY},
                 {"homeZ", top + form.homeZ},
                 {"safeAboveTop", form.safeZ},
                 {"homeAboveTop", form.homeZ},
                 {"reliefTopGap", app.files.reliefTopGap}};
  return json;
}

std::string autosavePath(const AppState& app) {
  return (fs::path(app.settingsDir) / (std::string(kAutosavePrefix) + std::to_string(::getpid()) +
                                       std::string(kAutosaveSuffix)))
      .string();
}

void holdAutosaveLock(const AppState& app) {
  AutosaveLockHold& hold = autosaveLockHold();
  const std::lock_guard<std::mutex> lock(hold.guard);
  const std::string path = autosaveLockPath(app.settingsDir, ::getpid());
  if (hold.fd >= 0 && hold.path == path) return;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  if (hold.fd >= 0) ::close(hold.fd);
  hold.fd = fd;
  hold.path = path;
}

void releaseAutosaveLock() {
  AutosaveLockHold& hold = autosaveLockHold();
  const std::lock_guard<std::mutex> lock(hold.guard);
  if (hold.fd < 0) return;
  // Removed while still held, so no scan can take the name between the two steps.
  ::unlink(hold.path.c_str());
  ::close(hold.fd);
  hold.fd = -1;
  hold.path.clear();
}

bool autosaveNow(AppState& app) {
  if (!app.doc || !app.doc->changed) return false;
  writeAutosaveFile(app);
  return true;
}

bool autosaveProject(AppState& app) {
  try {
    if (!app.doc) return false;
    writeAutosaveFile(app);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool autosaveIfChanged(AppState& app) {
  return app.doc && app.doc->changed && autosaveProject(app);
}

bool autosaveExists(const AppState& app) {
  std::error_code ec;
  return fs::is_regular_file(autosavePath(app), ec);
}

void deleteAutosave(AppState& app) {
  std::error_code ec;
  fs::remove(autosavePath(app), ec);
}

void adoptOrphanAutosave(AppState& app) {
  try {
    holdAutosaveLock(app);
    const std::string own = autosavePath(app);
    const long long ownPid = ::getpid();
    std::string chosen;
    fs::file_time_type chosenTime{};
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(app.settingsDir, ec)) {
      std::error_code typeError;
      if (!entry.is_regular_file(typeError) || entry.is_symlink(typeError)) continue;
      const std::string name = entry.path().filename().string();
      long long pid = 0;
      if (name != "autosave.torlen") {
        if (!autosaveNamePid(name, kAutosaveSuffix, pid)) continue;
        if (pid != ownPid && liveAutosaveOwner(app.settingsDir, pid)) continue;
      }
      const fs::file_time_type time = entry.last_write_time(typeError);
      if (typeError) continue;
      if (chosen.empty() || time > chosenTime) {
        chosen = entry.path().string();
        chosenTime = time;
      }
    }
    removeDeadLocks(app.settingsDir, ownPid);
    if (chosen.empty() || chosen == own) return;
    // A losing candidate under this run's name changes places with the winner, so it is
    // offered again at the next start rather than overwritten by this run's first autosave.
    if (fs::exists(own)) {
      const std::string parked = own + ".swap";
      fs::rename(own, parked);
      fs::rename(chosen, own);
      fs::rename(parked, chosen);
    } else {
      fs::rename(chosen, own);
    }
  } catch (const std::exception&) {
    // Start-up goes on; the candidate is considered again next time.
  }
}

void offerRecovery(AppState& app) {
  if (!autosaveExists(app)) return;
  app.files.recoveryOwnerPath.clear();
  try {
    const nlohmann::ordered_json json = loadTorlenJson(autosavePath(app), "project");
    const auto it = json.find("autosaveOf");
    if (it != json.end() && it->is_string()) app.files.recoveryOwnerPath = it->get<std::string>();
  } catch (const std::exception&) {
    // The prompt still offers the file, as an untitled project.
  }
  const std::string owner = app.files.recoveryOwnerPath.empty()
                                ? std::string("an untitled project")
                                : lastPathComponent(app.files.recoveryOwnerPath);
  askConfirm(app, "Recover unsaved work",
             "Torlen did not close normally. Recover the unsaved changes of " + owner + "?",
             "recover", "Yes", "No", "discard-recovery");
}

}  // namespace torlen
