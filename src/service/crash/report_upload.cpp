/*
 * Sends the current report to the service without holding up the UI thread, and saves it as a file
 * when the user prefers that. Sending puts the JSON text into a hand-over record and wakes a
 * worker thread, which posts it and stores the answer there. The UI thread has to keep polling for
 * that answer; only the poll turns it into a new send state and status text. After a successful
 * upload or save the report's own file is deleted and its path emptied, while its record stays in
 * the list until it is dismissed.
 */
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/date_text.h"
#include "base/json_parse.h"
#include "base/signal_stack.h"
#include "platform/https/https.h"
#include "service/crash/crash_steps.h"
#include "service/service_address.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// The upload hand-over. The UI thread queues one request at a time and takes its answer; the
// worker holds the lock only to copy a request or store a result, never during the exchange.
// Every request carries a number, and its answer comes back with it, so that an answer is only
// ever applied to the report that was sent. The record is never destroyed and the worker is
// detached: quitting while an exchange runs leaves both alone.
struct UploadHandOver {
  std::mutex lock;
  std::condition_variable wake;
  // Set when a request is queued and cleared by the worker once it has copied it.
  bool requested = false;
  // Set by the worker with a result, and cleared when the UI thread takes the result or queues a
  // new request.
  bool done = false;
  std::string url, body;
  std::uint64_t requestNumber = 0;
  HttpResult result;
  std::uint64_t resultNumber = 0;
};

UploadHandOver& handOver() {
  static UploadHandOver* record = new UploadHandOver;
  return *record;
}

// UI thread only.
struct UploadSender {
  bool workerStarted = false;
  // Counted up before use, so the first request is 1 and 0 is free to mean that no answer is
  // awaited.
  std::uint64_t lastNumber = 0;
  std::uint64_t sentNumber = 0;  // the request whose answer the current report waits for
  std::string sentId;            // that report's id
};

UploadSender& sender() {
  static UploadSender* record = new UploadSender;
  return *record;
}

constexpr auto kWorkerPoll = std::chrono::milliseconds(50);
constexpr int kUploadTimeoutMs = 20000;

void reportUploadWorker() {
  // An alternate signal stack belongs to one thread, so the worker needs its own.
  useAlternateSignalStack();
  UploadHandOver& hand = handOver();
  while (true) {
    std::string url, body;
    std::uint64_t number = 0;
    {
      std::unique_lock<std::mutex> guard(hand.lock);
      if (!hand.requested) {
        // The flag is checked again after each wake-up, so a spurious one does no harm, and the
        // time limit means that a missed notice costs 50 ms at most.
        hand.wake.wait_for(guard, kWorkerPoll);
        continue;
      }
      url = hand.url;
      body = hand.body;
      number = hand.requestNumber;
      hand.requested = false;
    }
    // The lock is free here. Held, it would stop the UI thread in its next poll for as long as the
    // exchange takes.
    HttpResult result = httpsPost(url, body, "application/json", kUploadTimeoutMs, {});
    const std::lock_guard<std::mutex> guard(hand.lock);
    hand.result = std::move(result);
    hand.resultNumber = number;
    hand.done = true;
  }
}

std::string hostOf(std::string_view base) {
  const std::size_t scheme = base.find("://");
  // Drops everything up to and including "://"; a base without it is returned whole, and a port or
  // path stays.
  return std::string(scheme == std::string_view::npos ? base : base.substr(scheme + 3));
}

// An answer may be any text, such as an HTML error page, so whatever is not an object with that
// text member gives "".
std::string stringMemberOf(std::string_view text, const char* key) {
  try {
    const nlohmann::ordered_json value = parseJson(text);
    if (!value.is_object()) return "";
    const auto found = value.find(key);
    return found != value.end() && found->is_string() ? found->get<std::string>() : "";
  } catch (const std::exception&) {
    return "";
  }
}

// The status text adds its own full stop: "Try later..." becomes "Try later".
std::string withoutFinalStops(std::string text) {
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// The pointer leads into the list and holds only until the list changes.
PendingReport* reportWithId(CrashReportState& state, const std::string& id) {
  for (PendingReport& pending : state.pendingReports)
    if (pending.report.id == id) return &pending;
  return nullptr;
}

}  // namespace

std::string reportUploadUrl(const AppState& app) {
  return serviceBaseUrl(app.settings) + "/api/crash";
}

void sendCurrentReport(AppState& app) {
  CrashReportState& state = app.crashReport;
  // A second press during an upload does nothing, so a report is not queued twice.
  if (state.pendingReports.empty() || state.reportSendState == rsSending) return;
  if (serviceBaseUrl(app.settings).empty()) {
    // A build without the maker's services has nowhere to send to: nothing is asked.
    state.reportSendState = rsSendFailed;
    state.reportStatus = kNoReportService;
    return;
  }
  UploadSender& own = sender();
  // The worker starts with the first upload and then serves all later ones.
  if (!own.workerStarted) {
    std::thread(reportUploadWorker).detach();
    own.workerStarted = true;
  }
  // The user's text is fixed at this moment; the body is built before the lock is taken to keep
  // the locked part short.
  const std::string body = crashReportCompact(currentReportWithUserText(app));
  own.sentNumber = ++own.lastNumber;
  own.sentId = state.pendingReports.front().report.id;
  {
    UploadHandOver& hand = handOver();
    const std::lock_guard<std::mutex> guard(hand.lock);
    hand.body = body;
    hand.url = reportUploadUrl(app);
    hand.requestNumber = own.sentNumber;
    hand.requested = true;
    // Drops an answer to an earlier request that was not taken yet.
    hand.done = false;
  }
  handOver().wake.notify_one();
  state.reportSendState = rsSending;
  state.reportStatus = "Sending...";
}

void pollReportUpload(AppState& app) {
  CrashReportState& state = app.crashReport;
  UploadSender& own = sender();
  // With nothing awaited the poll ends before it touches the lock, so it is cheap to call often.
  if (own.sentNumber == 0) return;
  HttpResult result;
  std::uint64_t number = 0;
  {
    UploadHandOver& hand = handOver();
    const std::lock_guard<std::mutex> guard(hand.lock);
    if (!hand.done) return;
    result = hand.result;
    number = hand.resultNumber;
    hand.done = false;
  }
  // If request 2 was queued while 1 was under way, the answer to 1 arrives first and is dropped
  // here, and the wait for 2 goes on.
  if (number != own.sentNumber) return;
  own.sentNumber = 0;
  app.redrawRequest = true;
  // ok says only that an answer came; any status but 200 counts as a failure and keeps the
  // report's file.
  const bool taken = result.ok && result.status == 200;
  const bool current = state.reportSendState == rsSending && !state.pendingReports.empty() &&
                       state.pendingReports.front().report.id == own.sentId;
  if (!current) {
    // A newer report stands in front: the answer belongs to the one that was sent, and the
    // screen stays as it is.
    if (PendingReport* sent = reportWithId(state, own.sentId); sent && taken) {
      deleteCrashReport(sent->path);
      sent->path.clear();
    }
    return;
  }
  PendingReport& report = state.pendingReports.front();
  const std::string base = serviceBaseUrl(app.settings);
  if (taken) {
    const std::string reference = stringMemberOf(result.text, "reference");
    state.reportSendState = rsSent;
    state.reportStatus = "Sent. Thank you: it helps make Torlen better.";
    if (!reference.empty())
      state.reportStatus += " Its reference is " + reference + ", if you write to us about it.";
    deleteCrashReport(report.path);
    // With the path empty, a later dismissal has no file left to remove.
    report.path.clear();
    return;
  }
  // The reason gets more exact with what is known: no connection, then the status number, then the
  // site's own error text. A 503 without such a text reads "The report was not sent: the site
  // answered 503."
  std::string reason = "Torlen could not reach " + hostOf(base);
  if (result.ok) {
    reason = "the site answered " + std::to_string(result.status);
    const std::string error = stringMemberOf(result.text, "error");
    if (!error.empty()) reason = error;
  } else {
    std::string why = result.text;
    while (!why.empty() && std::isspace(static_cast<unsigned char>(why.back()))) why.pop_back();
    while (!why.empty() && std::isspace(static_cast<unsigned char>(why.front()))) why.erase(0, 1);
    // The technical reason goes to the error output only; the window shows the plain sentence.
    std::fprintf(stderr, "Crash report not sent: %s\n", why.c_str());
  }
  state.reportSendState = rsSendFailed;
  state.reportStatus = "The report was not sent: " + withoutFinalStops(reason) +
                       ". Save it as a file, and upload it at " + base +
                       "/bug-report from any device when you are online.";
}

void saveCurrentReport(AppState& app, const std::string& path) {
  CrashReportState& state = app.crashReport;
  if (state.pendingReports.empty()) return;
  if (!writeCrashReport(path, currentReportWithUserText(app))) {
    // The send state stays as it was, so the user can try another place.
    state.reportStatus = "The report could not be written to " + path + ".";
    return;
  }
  state.reportSendState = rsSaved;
  const std::string base = serviceBaseUrl(app.settings);
  state.reportStatus =
      base.empty() ? "Saved to " + path + "; nothing in it names you or your files."
                   : "Saved to " + path + ". Upload it at " + base +
                         "/bug-report from any device; nothing in it names you or your files.";
  PendingReport& report = state.pendingReports.front();
  // Only now, with the copy written, may the report's own file go.
  deleteCrashReport(report.path);
  report.path.clear();
}

std::string reportFileName(const CrashReport& report) {
  // The first ten characters of the time are its "yyyy-MM-dd" part; a report with a shorter time
  // gets today's date.
  const std::string date =
      report.time.size() >= 10 ? report.time.substr(0, 10) : formatIsoDate(dateTimeNow());
  return "torlen-crash-" + date + "-" + report.id.substr(0, 6) + ".torlencrash";
}

}  // namespace torlen
