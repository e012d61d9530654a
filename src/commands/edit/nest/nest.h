#pragma once

// Nesting the selected vectors: the Nest command hands the parts to the nest worker, the frame's
// poll shows the worker's packings by moving the real objects, applies the best one at the end
// and reports it; a cancelled, failed or empty nest puts everything back.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.h"
#include "geometry/nest/nest.h"

namespace torlen {

struct AppState;

// The objects the worker joined into one nest part, and the other side's objects that follow it.
struct NestPartGroup {
  std::vector<DocObjectPtr> members;
  std::vector<DocObjectPtr> otherSideMembers;
};

// The nest that runs, or ran last, kept in the application state (one at a time).
struct NestSession {
  bool active = false;
  std::int64_t jobId = 0;
  std::vector<DocObjectPtr> parts;      // in selection order
  std::vector<DocObjectPtr> otherSide;  // the other side's objects on the sheet (two-sided jobs)
  std::map<std::int64_t, DocObjectPtr> originals;  // by id: copies taken before nesting
  std::vector<NestPartGroup> groups;
  bool groupsTaken = false;
  NestResult latest;  // the newest packing, shown as a preview
  NestResult best;    // the best so far, applied at the end
  std::string label;  // " on the material", " inside <name>" or " inside the vector"
  bool inside = false;
  bool newSheets = false;
  bool askWhenPartial = false;
  double timeLimit = 0;  // seconds; 0 until stopped
  double startTime = 0;  // AppState::wallClock when the nest started
  bool stopping = false;
  bool cancelling = false;
  // The serial of the "Nest" undo step: a newer step means the design was changed meanwhile.
  std::int64_t undoSerial = -1;
};

// The object's outline as the nest sees it under the transform: closed paths, open paths
// flattened at 0.05 mm (two points or more), or an image's box.
NestItem nestShapeOf(const DocObject& object, const Affine2& m);

// Nests the selected vectors, in picking order, onto the material (on new sheets as needed with
// newSheets) or inside the closed vector selected last, under one undo step "Nest"; "Nesting...".
// False with nothing done while a nest runs, and with a status message for a selection it cannot
// nest ("Select the vectors to nest", "Select the parts, then the vector to nest them inside",
// "The last selected vector must be closed to nest inside it") or a worker that cannot start
// ("Nest failed: <reason>", no undo step left).
bool nestSelection(AppState& app, const NestSettings& settings, bool newSheets,
                   bool insideLastVector, bool askWhenPartial, double timeLimit);
// Stop: the worker ends early and its best packing is applied as usual; no further previews.
void stopNesting(AppState& app);
// A nest is running.
bool nestRunning(const AppState& app);

// Once a frame: takes the worker's grouping and packings, shows a new packing as a preview, and
// when the worker has finished applies the best packing (finishNest) or puts everything back
// (undoNest; "Nest failed: <reason>" when the worker failed). When the document's newest undo
// step is no longer the nest's, the design was changed: the worker is cancelled, the parts stay
// as they are and "Nest stopped: the design changed while nesting".
void pollNest(AppState& app);
// Moves each part group as the packing says, each from its original shape; the other side's
// objects follow mirrored. A preview moves only parts bound for the sheet in view; the final
// application also puts parts bound for additional sheet k on newSheets[k - 1]. Nothing for a
// packing whose entries do not match the part groups.
void applyNestResult(AppState& app, const NestResult& result, bool preview,
                     std::span<const std::int64_t> newSheets);
// "Nested 12 parts on the material; 73% of the sheet used", "9 of 12 parts fit inside Frame; 64%
// of the vector used", "Nested 40 parts over 3 sheets; 2 too big for a sheet". The utilisation
// is clamped to 0..1 (NaN gives 0).
std::string nestResultMessage(const NestResult& result, std::int64_t total, std::string_view label,
                              bool inside);
// Applies the best packing with the sheets it needs, shows the last sheet added, selects the
// parts in view and reports; a partial result on one sheet asks "Not every part fits" ("Fit <n>"
// keeps it, "Cancel" puts everything back) when the nest was started asking.
void finishNest(AppState& app);

// The nest's Cancel: a running nest is cancelled and put back when the worker answers; otherwise
// the nest is put back at once.
void cancelNest(AppState& app);
// Ends the nest without a result: when the newest undo step is "Nest" it is undone and the redo
// list emptied; the session is cleared; "Nest cancelled".
void undoNest(AppState& app);

}  // namespace torlen
