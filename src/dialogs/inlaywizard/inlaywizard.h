#pragma once

// The Inlay Wizard: a floating window that takes the two copies of a design from the selection,
// checks on a worker thread of its own whether the plug fits the pocket with the form's
// settings, searches for settings that fit, draws the fit and creates the female and male
// toolpaths.

#include <cstdint>
#include <string>
#include <vector>

#include "base/worker_slots.h"
#include "geometry/path/path.h"
#include "state/app_state.h"
#include "toolpaths/inlay/inlay.h"
#include "toolpaths/progress.h"

namespace torlen {

// ---- Window ----

// Draws the window for this frame; only clears playing when it is closed.
void drawInlayWizard(AppState& app);

// ---- Worker ----

// One job: a fit check when candidateToolJsons is empty, else a settings search.
struct InlayFitJob {
  std::string key;
  std::vector<Path> femalePaths;
  std::string toolJson;
  std::string clearanceToolJson;  // empty for none
  InlayParams params;             // no clearance tool
  CutSetup cutSetup;
  std::vector<std::string> candidateToolJsons;
};

// The inlay worker: a one-job mailbox and two result slots, all under the thread's lock. The
// thread starts with the first job and runs on its own progress and stop control, so the
// calculation's bar and Stop never see it; stop() ends a running job at its next progress check
// and joins the thread, and a stopped worker takes no more jobs.
struct InlayWorker {
  WorkerThread thread;
  JobSlot<InlayFitJob> mailbox;
  bool busy = false;
  bool stopped = false;
  InlaySearchResult searchSlot;
  std::string searchError;  // the failed search's one-line error; empty when it ran
  bool searchReady = false;
  std::string fitSlotKey;
  InlayFitResult fitSlot;
  std::string fitError;  // the failed check's one-line error; empty when it ran
  bool fitReady = false;
  OpControl control;

  InlayWorker() = default;
  InlayWorker(const InlayWorker&) = delete;
  InlayWorker& operator=(const InlayWorker&) = delete;
  ~InlayWorker();
  void stop();
};

// Resets the module's slots; the thread is not started here.
void initInlayWorkerModule(AppState& app);
// Starts the thread on first use, then puts the job into the mailbox (a job waiting there is
// replaced) and wakes the worker; the caller's job is left empty. A stopped worker takes none.
void submitInlayJob(AppState& app, InlayFitJob& job);
// Moves a finished search (and its error text) out of its slot; false when none is there.
bool pollInlaySearch(AppState& app, InlaySearchResult& result, std::string& error);
// Moves a finished fit check, its key and its error text out of the slot; false when none.
bool pollInlayFit(AppState& app, InlayFitResult& result, std::string& key, std::string& error);
// A job is waiting or running.
bool inlayWorkerBusy(AppState& app);
// The thread procedure.
void inlayWorker(InlayWorker& worker);
// Asks the worker to stop, wakes it and joins it: at exit, before what it uses is freed.
void stopInlayWorker(AppState& app);

// The key of every input of a fit check: the female ids, the tool, the clearance tool, the
// inlay parameters, the tolerance and the design's change counter.
std::string inlayFitKey(AppState& app);
// Once per frame while the window is shown: takes results in and sends checks and searches out.
void updateInlayWizard(AppState& app);
void startInlayAutoSettings(AppState& app);
void takeInlaySearchResult(AppState& app);

// ---- Copies and toolpath creation ----

// Opens and fills the wizard from the selection (the shell calls it as startInlay).
void openInlayWizard(AppState& app);
// Groups of objects whose boxes overlap or touch, directly or through others.
std::vector<std::vector<DocObjectPtr>> groupTouchingObjects(
    const std::vector<DocObjectPtr>& objects);
// The root of an index, with path halving.
std::size_t findRoot(std::size_t index, std::vector<std::size_t>& parent);
// The paths of the objects with these ids, in order; ids without an object are skipped.
std::vector<Path> objectsPaths(const AppState& app, const std::vector<std::int64_t>& ids);
std::int64_t pickInlayTool(AppState& app);
void compareInlayCopies(AppState& app);
std::int64_t pickClearanceTool(AppState& app, const InlayParams& params);
void suggestInlaySettings(AppState& app);
// Queues the female and male toolpaths; true when the command accepted them.
bool createInlayToolpaths(AppState& app);

// The shell's names: the frame loop opens the wizard when the Inlay form's button asked for it
// and draws it every frame.
inline void startInlay(AppState& app) { openInlayWizard(app); }
inline bool takeInlayRequest(AppState& app) {
  const bool asked = app.inlayWizard.openRequested;
  app.inlayWizard.openRequested = false;
  return asked;
}
inline void inlayWizardWindow(AppState& app) { drawInlayWizard(app); }

// ---- Pictures ----

struct FitViewMapping {
  double scale = 0;  // px per mm
  double left = 0;   // screen x of the design's minimum x
  double minX = 0;   // the design's minimum x, mm
};

FitViewMapping drawInlayTopView(AppState& app, const UiRect& rect,
                                const std::vector<Polyline>& regions, double sectionY,
                                const InlayFitResult& result);
void drawInlayCrossSection(AppState& app, const UiRect& rect, const InlayFitResult& result,
                           std::int64_t row, bool trueScale, const FitViewMapping& mapping,
                           double gapLimit);
// The cross-section's vertical px per mm: scale with trueScale, else the range over the box
// less 8 px at each edge.
double sectionVerticalScale(const InlayFitResult& result, double height, bool trueScale,
                            double scale);

}  // namespace torlen
