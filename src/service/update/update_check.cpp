/*
 * Asks the update service for a newer release and decides what the update window has to show. A
 * check and a download share one worker that takes a single request at a time, and
 * app.update.phase tells which of them is running. checkForUpdates queues the request and sets the
 * phase; updateFrame then polls and passes the result to handleCheckAnswer or handleDownloadResult
 * by that phase. A newer release is announced even when pickUpdateFile finds no acceptable file
 * for this copy, but only fileFound lets a download start.
 */
#include <chrono>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "base/version.h"
#include "service/service_address.h"
#include "service/service_worker.h"
#include "service/update/manifest.h"
#include "service/update/update_steps.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
#include "ui/widgets/windows.h"

namespace torlen {

namespace {

// Applies to the check's POST; a download is bounded by size through DownloadProgress instead.
constexpr int kCheckTimeoutMs = 15000;
constexpr double kCheckInterval = 72000;  // 20 hours

struct UpdateRequest {
  bool isDownload = false;
  std::string url, payload;  // a download's payload is its destination path
  // The size listed in the manifest for a download; a check passes -1, which runUpdateRequest does
  // not read.
  std::int64_t sizeBound = -1;
};

// The bytes of the running download, read by the window; never destroyed, like the worker.
DownloadProgress& downloadProgress() {
  static DownloadProgress* progress = new DownloadProgress;
  return *progress;
}

HttpResult runUpdateRequest(const UpdateRequest& request) {
  if (!request.isDownload)
    return httpsPost(request.url, request.payload, "application/json", kCheckTimeoutMs, {});
  DownloadProgress& progress = downloadProgress();
  // The limit has to be in place before the transfer starts, because httpsDownload gets it through
  // this object.
  progress.limit = request.sizeBound;
  return httpsDownload(request.url, request.payload, &progress);
}

ServiceWorker<UpdateRequest, HttpResult>& updateWorker() {
  // Created at first use and never deleted, so no destructor runs for it at exit while a request
  // may still be under way.
  static auto* worker = new ServiceWorker<UpdateRequest, HttpResult>(runUpdateRequest);
  return *worker;
}

double secondsNow() {
  using namespace std::chrono;
  // Wall-clock time, because the value is kept in the settings and compared in a later run, where
  // a steady clock's reading would mean nothing.
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string checkFailure(const AppState& app, const HttpResult& result) {
  // Without `ok` there is no status to report, so the text carries the reason; otherwise the
  // exchange worked and the status was not 200.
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
  ServiceWorker<UpdateRequest, HttpResult>& worker = updateWorker();
  // Tested before the counter is reset, so a refused request does not set a running download's
  // progress back to zero.
  if (worker.busy()) return false;
  downloadProgress().received.store(0, std::memory_order_relaxed);
  return worker.queue({isDownload, url, payload, sizeBound});
}

bool pollUpdateRequest(HttpResult& result) { return updateWorker().poll(result); }

std::int64_t updateDownloadReceived() {
  return downloadProgress().received.load(std::memory_order_relaxed);
}

void openUpdateWindow(AppState& app) {
  // A window that is already open keeps its size; `sized` is cleared only when it opens anew.
  if (!app.updateWindow || app.updateWindow->open) return;
  app.updateWindow->open = true;
  app.updateWindow->sized = false;
}

void autoCheckForUpdates(AppState& app) {
  if (serviceBaseUrl(app.settings).empty()) return;
  if (!app.settings.checkUpdates) return;
  const char* off = std::getenv("TORLEN_NO_UPDATE_CHECK");
  // With a last check at 1000000, a call at 1071999 stops here (71999 < 72000) and one at 1072000
  // goes on.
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
  const std::string base = serviceBaseUrl(app.settings);
  if (base.empty()) {
    if (automatic) return;
    state = UpdateState{};
    state.phase = upNoService;
    state.message = kNoUpdateService;
    openUpdateWindow(app);
    return;
  }
  const std::string url = base + "/api/update";
  // The state is reset only after the request was accepted, so a refusal leaves the earlier result
  // in place.
  if (!queueUpdateRequest(false, url, updateRequestBody(detectPackageKind()), -1)) return;
  // Drops everything of the previous check, including its release, chosen file and restart path.
  state = UpdateState{};
  state.phase = upChecking;
  state.automatic = automatic;
  // Counted from the moment of asking, so a check that fails also puts off the next automatic one.
  // updateFrame saves it once the result is in.
  app.settings.lastUpdateCheck = secondsNow();
  if (!automatic) openUpdateWindow(app);
}

bool pickUpdateFile(const AppState& app, const UpdateRelease& release, PackageKind kind,
                    UpdateFile& file) {
  if (kind == PackageKind::pkNone) return false;
  // The signature comes first, so nothing is read out of a manifest that no key confirms.
  if (!verifyManifest(release.manifest, release.signature, trustedUpdateKeys(app.settings)))
    return false;
  const UpdateManifest manifest = parseManifest(release.manifest);
  // The release's version stands outside the signed text. An answer that claims 2.1 but carries
  // the signed manifest of 2.0 is refused here.
  if (manifest.version != release.version) return false;
  const int index = findUpdateFile(manifest.files, updateOs(), updateArch(), packageKindName(kind));
  if (index < 0) return false;
  const UpdateFile& found = manifest.files[static_cast<std::size_t>(index)];
  // checkDownload would refuse such an entry anyway; this avoids downloading it first. `file` is
  // written only when every test has passed.
  if (found.sha256.size() != 64) return false;
  file = found;
  return true;
}

void handleCheckAnswer(AppState& app, const HttpResult& result) {
  UpdateState& state = app.update;
  const bool automatic = state.automatic;
  if (!result.ok || result.status != 200) {
    // A failed automatic check goes back to idle, while a manual one must show its outcome.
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
  const bool newer =
      !state.release.version.empty() && compareVersions(state.release.version, kTorlenVersion) > 0;
  // An empty, equal or older version counts as up to date, so the service cannot offer a
  // downgrade.
  if (!newer) {
    state.phase = automatic ? upIdle : upUpToDate;
    return;
  }
  state.phase = upAvailable;
  state.fileFound = false;
  state.fileFound = pickUpdateFile(app, state.release, detectPackageKind(), state.file);
  if (!automatic) return;
  // A skipped version silences automatic checks only; a manual check has returned above and still
  // shows it.
  if (state.release.version == app.settings.skippedVersion)
    state.phase = upIdle;
  else
    state.notify = true;
}

void updateFrame(AppState& app) {
  UpdateState& state = app.update;
  // handleCheckAnswer sets this at the end of a call, so the window opens on the next one.
  if (state.notify) {
    state.notify = false;
    openUpdateWindow(app);
  }
  if (state.phase != upChecking && state.phase != upDownloading) return;
  // Set before the poll, so frames are asked for while the worker is busy and once more in the
  // call that takes the result.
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
