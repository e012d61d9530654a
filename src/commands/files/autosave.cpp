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
#include "base/file_io.h"
#include "base/version.h"
#include "base/worker_slots.h"
#include "commands/files/files.h"
#include "commands/files/files_steps.h"
#include "document/object_edit.h"
#include "document/projectjson/project_json.h"
#include "document/stock.h"
#include "document/torlenfile.h"
#include "platform/singlecopy/singlecopy.h"
#include "relief/relief_json.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "ui/widgets/windows.h"

namespace torlen {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAutosavePrefix = "autosave-";
constexpr std::string_view kAutosaveSuffix = ".torlen";
constexpr std::string_view kLockSuffix = ".lock";
// The background autosave's file, the autosave's name with ".next", until it replaces it.
constexpr std::string_view kStagingSuffix = ".torlen.next";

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

void makeAutosaveFolder(const AppState& app) {
  std::error_code ec;
  fs::create_directories(app.settingsDir, ec);
  if (ec) throw IOError("cannot make the folder: " + app.settingsDir + ": " + ec.message());
  holdAutosaveLock(app);
}

// The project JSON of the pieces: the document's, the two sides' reliefs, the version and the
// park and home heights.
nlohmann::ordered_json saveJsonOf(const Document& doc, const Relief* top, const Relief* bottom,
                                  const ToolpathParams& form, double reliefTopGap) {
  nlohmann::ordered_json json = documentToJson(doc);
  if (top) json["relief"] = reliefToJson(*top);
  if (bottom) json["reliefBottom"] = reliefToJson(*bottom);
  json["torlenVersion"] = kTorlenVersion;
  const double stockTop = stockTopZ(doc.job);
  json["app"] = {
      {"safeZ", stockTop + form.safeZ}, {"homeX", form.homeX},        {"homeY", form.homeY},
      {"homeZ", stockTop + form.homeZ}, {"safeAboveTop", form.safeZ}, {"homeAboveTop", form.homeZ},
      {"reliefTopGap", reliefTopGap}};
  return json;
}

// ---- The background autosave ----
//
// The UI thread copies what the file needs (the design with private copies of everything it may
// change in place, the reliefs' components, the form values) into a job; the worker turns the
// job into JSON and writes it. A newer job replaces one still waiting. The worker writes a
// staging file beside the autosave (itself written whole or not at all) and renames it onto the
// autosave only while the job's generation is current: a deletion or a write on the UI thread
// takes a new generation under the same lock, so an older job never brings back a deleted file
// or covers a newer one. The lock guards the job slot, the generation and the outcome, and is
// never held while JSON is made or bytes are written. The application state owns the record
// (`app.workers.autosave`), so the thread is joined when the state goes.

}  // namespace

struct AutosaveJob {
  std::shared_ptr<const Document> doc;
  std::shared_ptr<const Relief> top, bottom;
  ToolpathParams form;
  double reliefTopGap = 0;
  std::string path;
  std::int64_t generation = 0;
};

struct AutosaveOutcome {
  std::int64_t serial = 0;  // counts the jobs that ended in a write or a failure
  std::string error;        // empty when written
};

struct AutosaveWorkerModule {
  WorkerThread thread;
  JobSlot<AutosaveJob> job;
  std::int64_t generation = 0;  // under the lock
  bool writing = false;         // under the lock: a job is between the slot and its outcome
  AutosaveOutcome outcome;      // under the lock
  std::condition_variable idle;
  std::function<void()> writeHook;
  std::int64_t collected = 0;  // on the UI thread: the last outcome shown

  AutosaveWorkerModule() = default;
  AutosaveWorkerModule(const AutosaveWorkerModule&) = delete;
  AutosaveWorkerModule& operator=(const AutosaveWorkerModule&) = delete;
  // The thread goes before the slots and the lock it uses; it writes what waits first.
  ~AutosaveWorkerModule() { thread.stop({}); }
};

namespace {

AutosaveWorkerModule& autosaveModule(AppState& app) {
  if (!app.workers.autosave) app.workers.autosave = std::make_shared<AutosaveWorkerModule>();
  return *app.workers.autosave;
}

// Every later job of an older generation is dropped; the caller holds the lock.
void newAutosaveGeneration(AutosaveWorkerModule& module, AutosaveJob& dropped) {
  module.generation += 1;
  if (module.job.pending) dropped = std::exchange(module.job.job, AutosaveJob{});
  module.job.pending = false;
}

void invalidateBackgroundAutosave(AppState& app) {
  AutosaveWorkerModule& module = autosaveModule(app);
  AutosaveJob dropped;
  const std::lock_guard<std::mutex> guard(module.thread.lock);
  newAutosaveGeneration(module, dropped);
}

// The undo and redo lists, which the file does not hold, are set aside while the rest is copied.
struct UndoListsAside {
  Document& doc;
  std::vector<UndoStep> undo, redo;
  explicit UndoListsAside(Document& d)
      : doc(d), undo(std::move(d.undoSteps)), redo(std::move(d.redoSteps)) {}
  UndoListsAside(const UndoListsAside&) = delete;
  UndoListsAside& operator=(const UndoListsAside&) = delete;
  ~UndoListsAside() {
    doc.undoSteps = std::move(undo);
    doc.redoSteps = std::move(redo);
  }
};

// The design with private copies of its layers, objects, toolpaths and their tools, which the
// UI thread changes in place; bitmaps, which never change, stay shared.
std::shared_ptr<const Document> documentCopy(Document& doc) {
  std::shared_ptr<Document> copy;
  {
    const UndoListsAside aside(doc);
    copy = std::make_shared<Document>(doc);
  }
  for (LayerPtr& layer : copy->layers) layer = std::make_shared<Layer>(*layer);
  for (DocObjectPtr& object : copy->objects) object = cloneObject(*object);
  for (ToolpathPtr& toolpath : copy->toolpaths) {
    auto tp = std::make_shared<Toolpath>(*toolpath);
    if (tp->tool) tp->tool = std::make_shared<Tool>(*tp->tool);
    toolpath = std::move(tp);
  }
  return copy;
}

// The relief with private copies of its components; the composed heights, which the file does
// not hold, are left out.
std::shared_ptr<const Relief> reliefCopy(const std::shared_ptr<Relief>& relief) {
  if (!relief) return nullptr;
  auto copy = std::make_shared<Relief>();
  copy->width = relief->width;
  copy->height = relief->height;
  copy->cell = relief->cell;
  copy->ox = relief->ox;
  copy->oy = relief->oy;
  copy->modelTop = relief->modelTop;
  copy->legacyHeights = relief->legacyHeights;
  copy->planes = relief->planes;
  copy->activeSheet = relief->activeSheet;
  copy->nextId = relief->nextId;
  copy->components.reserve(relief->components.size());
  for (const ComponentRef& c : relief->components) copy->components.push_back(cloneComponent(*c));
  return copy;
}

AutosaveJob autosaveJobOf(AppState& app) {
  if (app.relief) app.sideReliefs[std::clamp<std::int64_t>(app.doc->activeSide, 0, 1)] = app.relief;
  AutosaveJob job;
  job.doc = documentCopy(*app.doc);
  job.top = reliefCopy(app.sideReliefs[0]);
  job.bottom = reliefCopy(app.sideReliefs[1]);
  job.form = app.toolpathForm;
  job.reliefTopGap = app.files.reliefTopGap;
  job.path = autosavePath(app);
  return job;
}

std::string failedAutosaveWrite(const std::string& staging, std::string reason) {
  std::error_code ec;
  fs::remove(staging, ec);
  return reason;
}

// The job written to the staging file and renamed onto the autosave while its generation is
// current (else the staging file is removed); the error text of an ordinary failure, else empty.
std::string writeAutosaveJob(AutosaveWorkerModule& module, const AutosaveJob& job,
                             const std::function<void()>& hook) {
  const std::string staging = job.path + ".next";  // ends in kStagingSuffix
  try {
    nlohmann::ordered_json json =
        saveJsonOf(*job.doc, job.top.get(), job.bottom.get(), job.form, job.reliefTopGap);
    json["autosaveOf"] = job.doc->filePath;
    const Bytes bytes = packTorlenJson("project", json, {}, {}, {});
    writeFileAtomic(staging, bytes);
    if (hook) hook();
  } catch (const ValueError& e) {
    return failedAutosaveWrite(staging, e.what());
  } catch (const IOError& e) {
    return failedAutosaveWrite(staging, e.what());
  } catch (const std::bad_alloc&) {
    return failedAutosaveWrite(staging, "out of memory");
  }
  std::error_code ec;
  const std::lock_guard<std::mutex> guard(module.thread.lock);
  if (job.generation != module.generation) {
    fs::remove(staging, ec);
    return "";
  }
  fs::rename(staging, job.path, ec);
  if (!ec) return "";
  fs::remove(staging, ec);
  return "cannot write " + job.path + ": " + ec.message();
}

void runAutosaveWorker(AutosaveWorkerModule& module) {
  for (;;) {
    AutosaveJob job;
    std::function<void()> hook;
    {
      std::unique_lock<std::mutex> lock(module.thread.lock);
      module.thread.wake.wait(lock, [&] { return module.job.pending || module.thread.quitting(); });
      if (!module.job.pending) return;  // quitting with nothing left to write
      job = std::exchange(module.job.job, AutosaveJob{});
      module.job.pending = false;
      module.writing = true;
      hook = module.writeHook;
    }
    std::string error = writeAutosaveJob(module, job, hook);
    const bool current = [&] {
      const std::lock_guard<std::mutex> guard(module.thread.lock);
      return job.generation == module.generation;
    }();
    job = AutosaveJob{};  // the copies go on this thread
    {
      const std::lock_guard<std::mutex> guard(module.thread.lock);
      if (current) module.outcome = {module.outcome.serial + 1, std::move(error)};
      module.writing = false;
    }
    module.idle.notify_all();
  }
}

// The lock files of runs that ended without letting go (killed, crashed): their autosaves have
// been weighed for recovery by now. A lock that some process holds stays, whatever its id says.
// The staging files such runs left in the middle of a background autosave go too.
void removeDeadLocks(const std::string& folder, long long ownPid) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    std::error_code typeError;
    if (!entry.is_regular_file(typeError) || entry.is_symlink(typeError)) continue;
    long long pid = 0;
    const std::string name = entry.path().filename().string();
    if (autosaveNamePid(name, kStagingSuffix, pid)) {
      if (pid != ownPid && !isProcessRunning(pid)) fs::remove(entry.path(), typeError);
      continue;
    }
    if (!autosaveNamePid(name, kLockSuffix, pid)) continue;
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
  return saveJsonOf(doc, app.sideReliefs[0].get(), app.sideReliefs[1].get(), app.toolpathForm,
                    app.files.reliefTopGap);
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

void writeAutosaveFile(AppState& app) {
  makeAutosaveFolder(app);
  nlohmann::ordered_json json = projectSaveJson(app);
  json["autosaveOf"] = app.doc->filePath;
  // A background write of an older state must not land on this one.
  invalidateBackgroundAutosave(app);
  writeTorlen(autosavePath(app), "project", json, {}, {}, {});
}

bool autosaveNow(AppState& app) {
  if (!app.doc || !app.doc->changed || app.files.recoveryUnanswered) return false;
  writeAutosaveFile(app);
  return true;
}

bool postAutosave(AppState& app) {
  if (!app.doc || !app.doc->changed || app.files.recoveryUnanswered) return false;
  makeAutosaveFolder(app);
  AutosaveJob job = autosaveJobOf(app);
  AutosaveWorkerModule& module = autosaveModule(app);
  module.thread.start([&module] { runAutosaveWorker(module); });
  AutosaveJob replaced;
  {
    const std::lock_guard<std::mutex> guard(module.thread.lock);
    job.generation = module.generation;
    replaced = std::exchange(module.job.job, std::move(job));
    module.job.pending = true;
  }
  module.thread.wake.notify_all();
  return true;
}

void collectAutosave(AppState& app) {
  AutosaveWorkerModule& module = autosaveModule(app);
  AutosaveOutcome outcome;
  {
    const std::lock_guard<std::mutex> guard(module.thread.lock);
    if (module.outcome.serial == module.collected) return;
    outcome = module.outcome;
    module.collected = outcome.serial;
  }
  ViewFrameValues& values = app.frameValues;
  if (outcome.error.empty()) {
    showStatus(app, "Autosaved");
    values.autosaveFailed = false;
    return;
  }
  // Said once for each streak of failures, so the user knows the work is not kept.
  if (!values.autosaveFailed) showStatus(app, "Autosave failed: " + outcome.error);
  values.autosaveFailed = true;
}

void waitForAutosave(AppState& app) {
  AutosaveWorkerModule& module = autosaveModule(app);
  std::unique_lock<std::mutex> lock(module.thread.lock);
  module.idle.wait(lock, [&] { return !module.job.pending && !module.writing; });
}

void stopAutosaveWorker(AppState& app) { autosaveModule(app).thread.stop({}); }

void setAutosaveWriteHook(AppState& app, std::function<void()> hook) {
  AutosaveWorkerModule& module = autosaveModule(app);
  const std::lock_guard<std::mutex> guard(module.thread.lock);
  module.writeHook = std::move(hook);
}

bool autosaveProject(AppState& app) {
  try {
    if (!app.doc || app.files.recoveryUnanswered) return false;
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
  if (app.files.recoveryUnanswered) return;
  AutosaveWorkerModule& module = autosaveModule(app);
  AutosaveJob dropped;
  const std::lock_guard<std::mutex> guard(module.thread.lock);
  newAutosaveGeneration(module, dropped);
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
      app.files.adoptedAutosaveFrom = chosen;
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
  app.files.recoveryUnanswered = true;
}

void answerRecovery(AppState& app, bool recover) {
  app.files.recoveryUnanswered = false;
  app.files.adoptedAutosaveFrom.clear();
  // An open that cannot start keeps the autosave file: it is the only copy of the work, and
  // the next start offers it again.
  if (recover)
    openProject(app, autosavePath(app), app.files.recoveryOwnerPath, true);
  else
    deleteAutosave(app);
}

bool recoveryWaits(AppState& app) {
  FileCommandsState& files = app.files;
  if (!files.recoveryUnanswered) return app.calcQueue.recovering;
  const ConfirmPromptState& prompt = app.confirmPrompt;
  if (prompt.window && prompt.window->open && prompt.confirmAction == "recover") return true;
  // Closed unanswered (Escape, its close button) or replaced by another question: the work goes
  // back under the name it was found with (or the old name that every start looks at), so this
  // run's autosaves and opens leave it alone and the next start offers it again.
  std::string from = files.adoptedAutosaveFrom;
  if (from.empty()) from = (fs::path(app.settingsDir) / "autosave.torlen").string();
  std::error_code ec;
  if (fs::exists(from, ec)) return true;
  fs::rename(autosavePath(app), from, ec);
  if (ec) return true;
  files.recoveryUnanswered = false;
  files.adoptedAutosaveFrom.clear();
  showStatus(app, "Recovery put off: the unsaved work is offered again at the next start");
  return app.calcQueue.recovering;
}

}  // namespace torlen
