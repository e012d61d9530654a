#pragma once

// What a frame keeps: the G-code preview, frame values, phase timings, the calculation queue and
// text editing.

#include "state/app/state_base.h"

namespace torlen {

// A text cut into lines without their line ends, kept as offsets into the one text: a program
// of a million lines costs two arrays, not a million strings.
struct TextLines {
  std::string text;
  std::vector<std::int64_t> begins, ends;  // line i is text[begins[i], ends[i])
  std::size_t size() const { return begins.size(); }
  std::string_view line(std::size_t i) const {
    return std::string_view(text).substr(static_cast<std::size_t>(begins[i]),
                                         static_cast<std::size_t>(ends[i] - begins[i]));
  }
};

// The G-code Preview window: the program as it was handed over, cut into its lines.
struct GcodePreviewState {
  TextLines lines;
  std::shared_ptr<UiWindow> window;  // made with the state
};

// One pass's time by part, in milliseconds; a part the pass did not run is 0. The parts add up to
// the pass: "other" is what the loop spent outside them (events, waits).
struct FrameParts {
  double ui = 0, view2d = 0, view3d = 0, sim = 0, submit = 0, present = 0, other = 0;
  double total() const { return ui + view2d + view3d + sim + submit + present + other; }
};

// The pass's parts averaged into the running figures: each part smoothed like the other frame
// figures while the same parts run, and all of them started again from this pass's when a part
// starts or stops running, so that the figures always add up and a part not run shows 0.
void averageFrameParts(FrameParts& average, const FrameParts& pass);

// The values the shell's frame loop and frame keep between frames, and their statistics. Times
// are seconds of the UI clock unless said; averages are milliseconds.
struct ViewFrameValues {
  bool idleRedraw = false;  // the last frame came only from the 66 ms rule
  double lastInputTime = 0;
  std::int64_t idlePasses = 0, framesDrawn = 0;
  std::int64_t settleRuns = 0;  // frames run again because their layout moved (see drawFrame)
  double frameRate = 0;
  double passMs = 0, presentMs = 0, uiRenderMs = 0, uiBuildMs = 0;
  FrameParts partsNow;  // the pass under way
  FrameParts partsMs;   // the averaged parts of the drawn passes
  std::int64_t uiVertices = 0, uiDrawCalls = 0;
  // The last 2D toolpath pass: its line segments and its GPU time in ms.
  std::int64_t toolpathSegments2D = 0;
  double toolpathGpuMs2D = 0;
  double autosaveMs = 0;         // the last autosave's duration
  bool lockHeldByOther = false;  // another running copy owns running.lock
  bool focused = true;           // the main window's focus as the frame last saw it
  double pixelScale = 0;         // the main window's, as last applied to the dock widths
  double uiScale = 0;            // the UI scale last applied to the dock widths
  double autosaveClock = 0;      // seconds counted towards the next autosave
  double autosaveWallClock = 0;  // AppState::wallClock at the last count
  bool autosaveFailed = false;   // the last autosave failed, and the status line said so
  std::int64_t lastActiveTool = 0;
  bool projectKept = false;  // kept for recovery: a lost device or an error ending the run
  // The document's change counters as the last frame saw them.
  std::int64_t objectsCounter = 0, selectionCounter = 0;
};

// Named timing sections of one pass: each label closes the section that has just ended, its
// milliseconds smoothed while the same label comes back at the same position.
struct PhaseTimer {
  std::int64_t position = 0;
  std::vector<std::string> names;
  std::vector<double> ms;
  double lastMark = 0;  // seconds of the shell's clock
};

// The main loop's sections and the frame's, which the 3D Debug Info overlay shows.
struct PhaseTimingState {
  PhaseTimer loop;
  PhaseTimer frame;
};
// The calculation under way, as the status bar and the commands see it.
struct CalcStartState;
struct CalcQueueState {
  bool calcRunning = false;   // from the start until the workers phase takes the results
  std::string calcLabel;      // "2 toolpath(s)" ...: what is being calculated
  std::string calcReason;     // why jobs were stopped: "", "changed while calculating", "cancelled"
  std::string calcPurpose;    // "load" while an opened project's stale toolpaths are calculated
  bool calcFromForm = false;  // started by a toolpath form's Calculate
  std::int64_t calcFormPanel = 0;     // that form's panel
  std::int64_t calcFormToolpath = 0;  // the toolpath that form edited
  double lastCalcPoll = 0;            // UI clock of the last stale check, seconds
  // Jobs handed to the command worker whose results the workers phase still waits for.
  bool imageImportPending = false;
  bool modelImportPending = false;
  bool openPending = false;
  // During a recovery, the project the autosave file belongs to; empty otherwise.
  std::string recoverySource;
  bool recovering = false;
  std::string openFileName;  // the file name of the project being opened
  // The toolpath move preferences as last seen by the watch.
  CutOrderOptions seenMovePreferences;
  bool movePreferencesSeen = false;
  // Toolpaths waiting for the next chained calculation.
  std::vector<std::int64_t> pendingCalcIds;
  // The most progress the busy indicator has shown in the running calculation, 0..1.
  double calcProgressShown = 0;
  // The jobs being started and run, kept between frames; made by the first start.
  std::shared_ptr<CalcStartState> start;
};
// The text object edited on the canvas (0 none) and the undo serial taken when its edit began
// (0 none), the Text tool's placing and Escape flags, the text last exchanged with the tool's
// field, and that field's widget id.
struct TextEditingState {
  std::int64_t textEditId = 0;
  std::int64_t textEditSerial = 0;
  bool newTextPending = false;
  bool escapeGuard = false;
  bool caretPlaced = false;
  std::string textSynced;
  std::uint64_t keyboardOwnerField = 0;
  std::shared_ptr<TextEditor> editor;  // the on-canvas editor, made on first use
};

}  // namespace torlen
