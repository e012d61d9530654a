#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/signal_stack.h"
#include "base/version.h"
#include "service/service_address.h"
#include "service/update/manifest.h"
#include "service/update/update_steps.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
#include "ui/widgets/windows.h"

namespace torlen {

namespace {

constexpr auto kWorkerPoll = std::chrono::milliseconds(50);
constexpr int kCheckTimeoutMs = 15000;
constexpr double kCheckInterval = 72000;  // 20 hours

// The hand-over to the update worker. The lock is held only to copy a request or a result,
// never during the exchange. The record is never destroyed and the worker is detached, so
// quitting while a request runs leaves both alone.
struct UpdateHandOver {
  std::mutex lock;
  std::condition_variable wake;
  bool pending = false;
  bool isDownload = false;
  std::string url, payload;
  std::int64_t sizeBound = -1;
  HttpResult result;
  bool resultReady = false;
  DownloadProgress progress;  // of the running download; read without the lock
};

UpdateHandOver& handOver() {
  static UpdateHandOver* record = new UpdateHandOver;
  return *record;
}

// UI thread only.
bool gBusy = false;
bool gThreadStarted = false;

void updateWorker() {
  useAlternateSignalStack();
  UpdateHandOver& hand = handOver();
  while (true) {
    std::string url, payload;
    bool download = false;
    {
      std::unique_lock<std::mutex> guard(hand.lock);
      if (!hand.pending) {
        hand.wake.wait_for(guard, kWorkerPoll);
        continue;
      }
      url = hand.url;
      payload = hand.payload;
      download = hand.isDownload;
      hand.progress.limit = hand.sizeBound;
      hand.pending = false;
    }
    HttpResult result = download
                            ? httpsDownload(url, payload, &hand.progress)
                            : httpsPost(url, payload, "application/json", kCheckTimeoutMs, {});
    const std::lock_guard<std::mutex> guard(hand.lock);
    hand.result = std::move(result);
    hand.resultReady = true;
  }
}

double secondsNow() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string checkFailure(const AppState& app, const HttpResult& result) {
  if (!result.ok) return "Could not reach " + serviceBaseUrl(app.settings) + ": " + result.text;
  return std::string(siteHostName()) + " answered " + std::to_string(result.status) + ".";
}

}  // namespace

std::string updateRequestBody(PackageKind kind) {
  nlohmann::ordered_json body;
  body["version"] = kTorlenVersion;
  body["os"] = updateOs();
  body["arch"] = updateArch();
  body["kind"] = packageKindName(kind);
  return body.dump();
}

bool queueUpdateRequest(bool isDownload, const std::string& url, const std::string& payload,
                        std::int64_t sizeBound) {
  if (gBusy) return false;
  if (!gThreadStarted) {
    std::thread(updateWorker).detach();
    gThreadStarted = true;
  }
  UpdateHandOver& hand = handOver();
  {
    const std::lock_guard<std::mutex> guard(hand.lock);
    hand.isDownload = isDownload;
    hand.url = url;
    hand.payload = payload;
    hand.sizeBound = sizeBound;
    hand.progress.received.store(0, std::memory_order_relaxed);
    hand.resultReady = false;
    hand.pending = true;
  }
  hand.wake.notify_one();
  gBusy = true;
  return true;
}

bool pollUpdateRequest(HttpResult& result) {
  if (!gBusy) return false;
  bool taken = false;
  {
    UpdateHandOver& hand = handOver();
    const std::lock_guard<std::mutex> guard(hand.lock);
    if (hand.resultReady) {
      result = std::move(hand.result);
      hand.resultReady = false;
      taken = true;
    }
  }
  if (taken) gBusy = false;
  return taken;
}

std::int64_t updateDownloadReceived() {
  return handOver().progress.received.load(std::memory_order_relaxed);
}

void openUpdateWindow(AppState& app) {
  if (!app.updateWindow || app.updateWindow->open) return;
  app.updateWindow->open = true;
  app.updateWindow->sized = false;
}

void autoCheckForUpdates(AppState& app) {
  if (!app.settings.checkUpdates) return;
  const char* off = std::getenv("TORLEN_NO_UPDATE_CHECK");
  if (off && *off) return;
  // A value that is not a number compares as not less, so the check runs.
  if (secondsNow() - app.settings.lastUpdateCheck < kCheckInterval) return;
  checkForUpdates(app, true);
}

void checkForUpdates(AppState& app, bool automatic) {
  UpdateState& state = app.update;
  if (state.phase == upChecking || state.phase == upDownloading) {
    if (!automatic) openUpdateWindow(app);
    return;
  }
  const std::string url = serviceBaseUrl(app.settings) + "/api/update";
  if (!queueUpdateRequest(false, url, updateRequestBody(detectPackageKind()), -1)) return;
  state = UpdateState{};
  state.phase = upChecking;
  state.automatic = automatic;
  app.settings.lastUpdateCheck = secondsNow();
  if (!automatic) openUpdateWindow(app);
}

bool pickUpdateFile(const AppState& app, const UpdateRelease& release, PackageKind kind,
                    UpdateFile& file) {
  if (kind == PackageKind::pkNone) return false;
  if (!verifyManifest(release.manifest, release.signature, trustedUpdateKeys(app.settings)))
    return false;
  const UpdateManifest manifest = parseManifest(release.manifest);
  if (manifest.version != release.version) return false;
  const int index = findUpdateFile(manifest.files, updateOs(), updateArch(), packageKindName(kind));
  if (index < 0) return false;
  const UpdateFile& found = manifest.files[static_cast<std::size_t>(index)];
  if (found.sha256.size() != 64) return false;
  file = found;
  return true;
}

void handleCheckAnswer(AppState& app, const HttpResult& result) {
  UpdateState& state = app.update;
  const bool automatic = state.automatic;
  if (!result.ok || result.status != 200) {
    state.phase = automatic ? upIdle : upFailed;
    state.message = checkFailure(app, result);
    return;
  }
  const UpdateAnswer answer = parseUpdateAnswer(result.text);
  if (!answer.ok) {
    state.phase = automatic ? upIdle : upFailed;
    state.message = answer.error;
    return;
  }
  state.release = answer.release;
  const bool newer = !state.release.version.empty() &&
                     compareVersions(state.release.version, kTorlenVersion) > 0;
  if (!newer) {
    state.phase = automatic ? upIdle : upUpToDate;
    return;
  }
  state.phase = upAvailable;
  state.fileFound = false;
  state.fileFound = pickUpdateFile(app, state.release, detectPackageKind(), state.file);
  if (!automatic) return;
  if (state.release.version == app.settings.skippedVersion)
    state.phase = upIdle;
  else
    state.notify = true;
}

void updateFrame(AppState& app) {
  UpdateState& state = app.update;
  if (state.notify) {
    state.notify = false;
    openUpdateWindow(app);
  }
  if (state.phase != upChecking && state.phase != upDownloading) return;
  app.redrawRequest = true;
  HttpResult result;
  if (!pollUpdateRequest(result)) return;
  if (state.phase == upChecking)
    handleCheckAnswer(app, result);
  else
    handleDownloadResult(app, result);
  saveSettings(app);
}

}  // namespace torlen
