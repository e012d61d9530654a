/*
 * Runs the fit check and the settings search on a background thread and brings their results back
 * to the wizard. The UI side puts one job into a mailbox; the thread takes it, computes without
 * holding the lock and leaves the outcome in a fit or a search slot, which updateInlayWizard
 * polls. Mailbox, busy flag and slots are shared under thread.lock. A job carries its own paths
 * and parameters, with tools as JSON text, so the thread does not read the AppState. Each fit
 * carries a key made from its settings, so an answer to older settings can be recognised and
 * dropped.
 */
#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/json_parse.h"
#include "dialogs/inlaywizard/inlaywizard.h"
#include "document/change_counters.h"
#include "document/units.h"
#include "state/app/app.h"
#include "state/stores/stores.h"
#include "state/toolpathform/toolpath_params.h"
#include "tools/tool_json.h"

namespace torlen {

namespace {

// Passed to the search as its limit on tries.
constexpr std::int64_t kMaxSearchTries = 24;

ToolPtr toolFromText(const std::string& text) { return toolFromJson(parseJson(text)); }

// Creates the worker on first use; its thread starts only with the first submitted job.
InlayWorker& workerOf(AppState& app) {
  if (!app.inlayWizard.worker) app.inlayWizard.worker = std::make_shared<InlayWorker>();
  return *app.inlayWizard.worker;
}

void askFrame(AppState& app) {
  if (app.ui) app.ui->needsFrame = true;
  app.redrawRequest = true;
}

double uiClock(const AppState& app) { return app.ui ? app.ui->time : 0; }

std::string idsText(const std::vector<std::int64_t>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? ", " : "") + std::to_string(ids[i]);
  return out + "]";
}

std::string clearanceJson(const AppState& app) {
  const std::int64_t idx = app.toolpathForm.clearanceToolIdx;
  // The form counts clearance tools from 1, with 0 for none, so 3 means the tool at index 2. Empty
  // text tells the worker there is no clearance tool.
  if (idx <= 0) return {};
  const ToolPtr tool = toolAt(app, idx - 1);
  return tool ? toolJsonText(*tool) : std::string();
}

InlayParams jobParams(const AppState& app) {
  InlayParams p = app.toolpathForm.inlay;
  // The clearance tool travels separately as JSON, so the job and the key carry no pointer to it.
  p.clearanceTool = nullptr;
  return p;
}

// The design's change counter: any edit of the objects advances it.
std::string documentEdits(const AppState& app) {
  return app.doc ? std::to_string(objectsCounter(*app.doc)) : "0";
}

}  // namespace

InlayWorker::~InlayWorker() { stop(); }

// Sets the flags and empties the mailbox under the lock, then lets go of it before stopping the
// thread, which needs the same lock to leave its wait or finish a job. stopped is not cleared
// here, so submitInlayJob refuses later jobs.
void InlayWorker::stop() {
  {
    std::lock_guard<std::mutex> hold(thread.lock);
    stopped = true;
    control.stop = true;
    mailbox = {};
  }
  thread.stop({});
}

void initInlayWorkerModule(AppState& app) {
  InlayWorker& w = workerOf(app);
  std::lock_guard<std::mutex> hold(w.thread.lock);
  // A fit that is still waiting in the slot loses its key, so updateInlayWizard will not accept it
  // for the present settings.
  w.fitSlotKey.clear();
}

// The thread's loop: wait for a job, compute it unlocked, store the outcome. It leaves when the
// thread is told to quit, either before taking a job or before storing a result.
void inlayWorker(InlayWorker& worker) {
  bindOpControl(&worker.control);
  for (;;) {
    InlayFitJob job;
    {
      std::unique_lock<std::mutex> hold(worker.thread.lock);
      // The condition is checked again after every wake-up, so a wake-up without a job does no
      // harm.
      worker.thread.wake.wait(hold,
                              [&] { return worker.mailbox.pending || worker.thread.quitting(); });
      if (worker.thread.quitting()) break;
      job = std::exchange(worker.mailbox.job, InlayFitJob{});
      worker.mailbox.pending = false;
      // Set under the same lock that empties the mailbox, so inlayWorkerBusy cannot see an idle
      // moment between the two.
      worker.busy = true;
    }
    // A job with candidate tools is a search; one without is a single fit check.
    const bool search = !job.candidateToolJsons.empty();
    InlayFitResult fit;
    InlaySearchResult found;
    std::string error;
    try {
      const ToolPtr tool = toolFromText(job.toolJson);
      const ToolPtr clearance =
          job.clearanceToolJson.empty() ? nullptr : toolFromText(job.clearanceToolJson);
      if (!search) {
        checkInlayFit(job.femalePaths, tool, clearance, job.params, job.cutSetup, 0, fit);
      } else {
        std::vector<ToolPtr> candidates;
        for (const std::string& text : job.candidateToolJsons)
          candidates.push_back(toolFromText(text));
        searchInlaySettings(job.femalePaths, candidates, clearance, job.params, job.cutSetup,
                            kMaxSearchTries, found);
      }
    } catch (const std::exception& e) {
      // The calls fill these in place, so a failure halfway could leave partial results behind.
      fit = InlayFitResult{};
      found = InlaySearchResult{};
      error = e.what();
      // An empty error text means success to the readers, so a failure without a message is given
      // one.
      if (error.empty()) error = "the check failed";
    }
    std::lock_guard<std::mutex> hold(worker.thread.lock);
    worker.busy = false;
    // A stopped job's result is dropped: nobody waits for it.
    if (worker.thread.quitting()) break;
    if (search) {
      worker.searchSlot = std::move(found);
      worker.searchError = std::move(error);
      worker.searchReady = true;
    } else if (!worker.mailbox.pending) {
      // Reached only when no newer job is waiting; otherwise this fit is already out of date and
      // is dropped. A search result is stored either way, because the wizard waits for it.
      worker.fitSlot = std::move(fit);
      worker.fitSlotKey = job.key;
      worker.fitError = std::move(error);
      worker.fitReady = true;
    }
  }
  bindOpControl(nullptr);
}

// Hands the job to the worker and leaves the caller's copy empty. There is one mailbox, so a job
// not yet taken is replaced by the new one.
void submitInlayJob(AppState& app, InlayFitJob& job) {
  InlayWorker& w = workerOf(app);
  {
    std::lock_guard<std::mutex> hold(w.thread.lock);
    // Tested before starting the thread, so a stopped worker is not started again.
    if (w.stopped) {
      job = InlayFitJob{};
      return;
    }
  }
  w.thread.start([&w] { inlayWorker(w); });  // passes std::system_error on
  {
    std::lock_guard<std::mutex> hold(w.thread.lock);
    w.mailbox.job = std::move(job);
    w.mailbox.pending = true;
  }
  job = InlayFitJob{};
  w.thread.wake.notify_one();
}

// Returns false and leaves the outputs alone while nothing is ready. A result is handed out once:
// the slot is emptied as it is read.
bool pollInlaySearch(AppState& app, InlaySearchResult& result, std::string& error) {
  InlayWorker& w = workerOf(app);
  std::lock_guard<std::mutex> hold(w.thread.lock);
  if (!w.searchReady) return false;
  result = std::move(w.searchSlot);
  w.searchSlot = InlaySearchResult{};
  error = std::move(w.searchError);
  w.searchError.clear();
  w.searchReady = false;
  return true;
}

// Works like pollInlaySearch and also returns the key the job was submitted with; comparing it
// with the present settings is left to the caller.
bool pollInlayFit(AppState& app, InlayFitResult& result, std::string& key, std::string& error) {
  InlayWorker& w = workerOf(app);
  std::lock_guard<std::mutex> hold(w.thread.lock);
  if (!w.fitReady) return false;
  result = std::move(w.fitSlot);
  w.fitSlot = InlayFitResult{};
  key = std::move(w.fitSlotKey);
  w.fitSlotKey.clear();
  error = std::move(w.fitError);
  w.fitError.clear();
  w.fitReady = false;
  return true;
}

bool inlayWorkerBusy(AppState& app) {
  // Asking whether it is busy does not create a worker, unlike workerOf.
  if (!app.inlayWizard.worker) return false;
  InlayWorker& w = *app.inlayWizard.worker;
  std::lock_guard<std::mutex> hold(w.thread.lock);
  return !w.stopped && (w.busy || w.mailbox.pending);
}

void stopInlayWorker(AppState& app) {
  if (app.inlayWizard.worker) app.inlayWizard.worker->stop();
}

// Builds a text that changes when the female copy, the tools, the parameters, the tolerance or the
// document's objects change. A new setting that affects the fit has to be added here, or
// updateInlayWizard will go on showing the old result.
std::string inlayFitKey(AppState& app) {
  const ToolpathParams& form = app.toolpathForm;
  std::string key = idsText(app.inlayWizard.femaleIds);
  try {
    key += toolJsonText(*toolWithRates(app, form.toolIdx, form.rates, true));
  } catch (const ValueError&) {
    // Without a usable tool there is still a key to compare; the error itself is reported when the
    // job is about to be built.
    key += "no tool";
  }
  key += clearanceJson(app);
  key += inlayParamsToJson(jobParams(app)).dump();
  key += std::to_string(calcOptionsFor(app).tolerance);
  key += "|" + documentEdits(app);
  return key;
}

namespace {

InlayFitJob baseJob(AppState& app, std::string key, const std::string& toolJson) {
  InlayFitJob job;
  job.key = std::move(key);
  job.femalePaths = objectsPaths(app, app.inlayWizard.femaleIds);
  job.toolJson = toolJson;
  job.clearanceToolJson = clearanceJson(app);
  job.params = jobParams(app);
  job.cutSetup = calcOptionsFor(app);
  return job;
}

}  // namespace

// Called every frame the window is drawn. A running search comes first, then a requested one, and
// only then the ordinary fit check, so a fit is not requested while a search is under way.
void updateInlayWizard(AppState& app) {
  InlayWizardState& w = app.inlayWizard;
  if (w.searching) {
    takeInlaySearchResult(app);
    askFrame(app);
    if (w.searching) return;
  }
  if (w.autoRequested && w.selectionMessage.empty()) {
    startInlayAutoSettings(app);
    askFrame(app);
    return;
  }
  InlayFitResult result;
  std::string key, error;
  // The poll empties the slot even when the key does not match, which is how answers to older
  // settings are thrown away.
  if (pollInlayFit(app, result, key, error) && key == w.fitKey) {
    w.fitResult = std::move(result);
    w.fitResultKey = key;
    w.fitError = error;
    app.redrawRequest = true;
  }
  if (!w.selectionMessage.empty()) return;
  std::string now = inlayFitKey(app);
  if (now != w.fitKey) {
    w.fitKey = std::move(now);
    // Every change restarts the wait, so dragging a value does not send a job per frame: after
    // changes at 10.0 and 10.2 the check goes out at 10.6 at the earliest.
    w.fitKeyTime = uiClock(app);
    w.fitResult = InlayFitResult{};
    w.fitError.clear();
    w.playing = false;
  }
  const bool busy = inlayWorkerBusy(app);
  if (w.fitKey != w.fitResultKey && !busy && uiClock(app) >= w.fitKeyTime + 0.4) {
    std::string toolJson;
    try {
      toolJson =
          toolJsonText(*toolWithRates(app, app.toolpathForm.toolIdx, app.toolpathForm.rates, true));
    } catch (const ValueError& e) {
      w.fitError = e.what();
      // Marks these settings as answered, so the error is shown and the same failure is not
      // repeated every frame.
      w.fitResultKey = w.fitKey;
      return;
    }
    InlayFitJob job = baseJob(app, w.fitKey, toolJson);
    submitInlayJob(app, job);
    // Keys begin with a bracket, so this text cannot equal one. The window goes on reporting a
    // recalculation until the answer with the plain key arrives.
    w.fitResultKey = "requested:" + w.fitKey;
  }
  // Results are noticed only by polling, so frames have to keep coming while one is outstanding or
  // the delay is running.
  if (busy || w.fitKey != w.fitResultKey) askFrame(app);
}

void startInlayAutoSettings(AppState& app) {
  InlayWizardState& w = app.inlayWizard;
  const ToolpathParams& form = app.toolpathForm;
  ToolPtr t;
  try {
    t = toolWithRates(app, form.toolIdx, form.rates, true);
  } catch (const ValueError& e) {
    // Cleared on failure too, or updateInlayWizard would try again every frame.
    w.autoRequested = false;
    w.autoMessage = std::string("Auto settings failed: ") + e.what();
    return;
  }
  // autoCandidates and texts are filled in step: the search answers with a position in the list,
  // which is turned back into a tool index through autoCandidates.
  w.autoCandidates = {form.toolIdx};
  std::vector<std::string> texts = {toolJsonText(*t)};
  if (!isConeTool(t.get())) {
    std::vector<std::int64_t> others;
    for (std::size_t i = 0; i < app.tools.size(); ++i) {
      const ToolPtr& o = app.tools[i];
      if (static_cast<std::int64_t>(i) == form.toolIdx || !o || o->kind != tkEndMill) continue;
      // Only narrower end mills can reach more of the design; those under 0.3 are left out.
      if (o->diameter < t->diameter - 1e-6 && o->diameter >= 0.3)
        others.push_back(static_cast<std::int64_t>(i));
    }
    // Widest first, with equal diameters kept in list order. Together with the limit below, a
    // chosen 6 with 3, 2, 1 and 0.5 available is tried as 6, 3, 2, 1.
    std::stable_sort(others.begin(), others.end(), [&](std::int64_t a, std::int64_t b) {
      return app.tools[a]->diameter > app.tools[b]->diameter;
    });
    for (std::int64_t i : others) {
      if (w.autoCandidates.size() > 3) break;
      w.autoCandidates.push_back(i);
      texts.push_back(toolJsonText(*app.tools[i]));
    }
  }
  InlayFitJob job = baseJob(app, "search", texts[0]);
  job.candidateToolJsons = std::move(texts);
  submitInlayJob(app, job);
  w.autoRequested = false;
  // Holds back the ordinary fit check until takeInlaySearchResult has fetched the answer.
  w.searching = true;
  w.fitResult = InlayFitResult{};
  w.playing = false;
}

// Does nothing until the search has finished. A failed or fruitless search only leaves a message;
// a successful one rewrites the form and records the fit that came with it.
void takeInlaySearchResult(AppState& app) {
  InlayWizardState& w = app.inlayWizard;
  InlaySearchResult r;
  std::string error;
  if (!pollInlaySearch(app, r, error)) return;
  w.searching = false;
  const JobSetup job = app.doc ? app.doc->job : JobSetup{};
  if (!error.empty()) {
    w.autoMessage = "Auto settings failed: " + error;
    // The settings were not changed, and clearing this key makes the ordinary fit check run for
    // them.
    w.fitResultKey.clear();
    app.redrawRequest = true;
    return;
  }
  if (!r.found) {
    std::string tail = ": try a smaller end mill, round the design's corners, or a V-bit.";
    if (r.fit.coneMode)
      tail = ".";
    else if (r.fit.valid && r.fit.coverage < 0.95)
      tail = ": the end mills are too wide for parts of the design. Try a V-bit.";
    w.autoMessage =
        "Auto settings tried " + std::to_string(r.tries) + " settings and none fit" + tail;
    w.fitResultKey.clear();
    app.redrawRequest = true;
    return;
  }
  ToolpathParams& form = app.toolpathForm;
  const InlayParams old = form.inlay;
  std::int64_t i = r.candidateIndex;
  if (w.autoCandidates.empty()) w.autoCandidates = {form.toolIdx};
  // Keeps the position inside the candidate list before it is used as an index.
  i = std::clamp<std::int64_t>(i, 0, static_cast<std::int64_t>(w.autoCandidates.size()) - 1);
  const std::int64_t tool = w.autoCandidates[static_cast<std::size_t>(i)];
  if (tool != form.toolIdx) {
    form.toolIdx = tool;
    // The new tool's rates must be in the form before the key is built below, because the key
    // includes them.
    applyToolRates(app);
  }
  InlayParams next = r.params;
  // Mirroring follows from how the copies were drawn, so the search must not change it.
  next.mirror = old.mirror;
  next.clearanceTool = nullptr;
  form.inlay = next;
  form.clearanceToolIdx = pickClearanceTool(app, next);
  std::vector<std::string> changes;
  if (r.candidateIndex > 0) changes.push_back("switched to " + toolAt(app, tool)->name);
  auto note = [&](const char* label, double before, double after) {
    // Changes up to 1e-6 count as rounding and are not listed.
    if (std::abs(after - before) > 1e-6) changes.push_back(label + formatLength(job, after, 3));
  };
  note("Side glue gap ", old.sideGap, next.sideGap);
  note("Bottom gap ", old.bottomGap, next.bottomGap);
  note("Gap above surface ", old.surfaceGap, next.surfaceGap);
  note("Pocket depth ", old.depth, next.depth);
  if (changes.empty()) {
    w.autoMessage = "Auto settings: these settings fit (checked).";
  } else {
    std::string joined;
    for (std::size_t k = 0; k < changes.size(); ++k) joined += (k ? ", " : "") + changes[k];
    w.autoMessage = "Auto settings tried " + std::to_string(r.tries) +
                    " settings to make it fit: " + joined + ".";
  }
  w.fitResult = std::move(r.fit);
  w.fitError.clear();
  // Taken after the last change to the form. With both keys equal, the search's own fit counts as
  // the answer for these settings and no second check is started.
  w.fitKey = inlayFitKey(app);
  w.fitResultKey = w.fitKey;
  app.redrawRequest = true;
}

}  // namespace torlen
