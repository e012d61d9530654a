/*
 * Keeps two stacks of whole-design snapshots and swaps the live document with the newest of one or
 * the other. A command calls pushUndo before it edits; undo and redo then snapshot the present
 * state for the opposite list, move the chosen step out and hand it to restore, which consumes it.
 * Objects and layers are copied into a step, while toolpaths are only referred to and have their
 * sheet and position put back. Both lists live in the document, but the serial counters are
 * process-wide atomics, so serials can be compared across documents.
 */
#include "document/undo.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <unordered_set>

#include "base/errors.h"
#include "document/object_edit.h"
#include "document/sheets.h"

namespace torlen {
namespace {

// gUndoSerial is the last number handed out, whereas gMaxUndoSerial follows only serials passed to
// noteUndoSerial. Numbers that undo and redo draw raise the first and leave the second alone,
// which is what makes the stale test on redo stamps work.
std::atomic<std::int64_t> gUndoSerial{0};
std::atomic<std::int64_t> gMaxUndoSerial{0};

std::int64_t pathBytes(const Path& path) {
  return static_cast<std::int64_t>(path.verts.size() * sizeof(Vertex));
}

// What a clone holds of its own: vertices and texts (a shared bitmap counts
// nothing), children included.
std::int64_t heldBytes(const DocObject& object) {
  const TextSettings& t = object.text;
  // Counts the sizes in use, not the capacities of the vectors and strings, so the result is an
  // estimate for the memory limit and not an exact allocation figure.
  std::int64_t bytes = sizeof(DocObject) + pathBytes(object.path) + pathBytes(t.curve) +
                       static_cast<std::int64_t>(object.name.size() + t.text.size() +
                                                 t.fontFamily.size() + t.fontPath.size());
  for (const Path& outline : object.outlines) bytes += pathBytes(outline);
  for (const DocObjectPtr& child : object.children) bytes += heldBytes(*child);
  return bytes;
}

// Reads the document without changing it, so an exception here, such as OverflowError from the
// counter, leaves the design and both lists as they were. The fresh serial stands only for
// pushUndo; undo and redo overwrite it.
UndoStep takeSnapshot(const Document& doc, std::string_view label) {
  UndoStep step;
  step.label = label;
  step.serial = nextUndoSerial();
  step.job = doc.job;
  step.activeLayer = doc.activeLayer;
  step.sheetNames = doc.sheetNames;
  step.sheets = doc.sheets;
  step.sheetNotes = doc.sheetNotes;
  step.baseThickness = doc.baseThickness;
  step.baseWidth = doc.baseWidth;
  step.baseHeight = doc.baseHeight;
  step.baseOrigin = doc.baseOrigin;
  step.baseZZero = doc.baseZZero;
  step.activeSheet = doc.activeSheet;
  step.guides = doc.guides;
  step.modelTabs = doc.modelTabs;
  step.tabWidth = doc.tabWidth;
  step.tabInward = doc.tabInward;
  step.tabLength = doc.tabLength;
  step.tabThickness = doc.tabThickness;
  step.objects.reserve(doc.objects.size());
  for (const DocObjectPtr& object : doc.objects) {
    step.objects.push_back(cloneObject(*object));
    // Only objects add to the step's bytes; layers, sheets, guides and tabs are not counted.
    step.bytes += heldBytes(*object);
  }
  step.layers.reserve(doc.layers.size());
  // Each layer is copied because the document's layers are shared pointers: storing the pointer
  // would let later edits show through in the step.
  for (const LayerPtr& layer : doc.layers) step.layers.push_back(std::make_shared<Layer>(*layer));
  step.toolpathPlaces.reserve(doc.toolpaths.size());
  for (const ToolpathPtr& toolpath : doc.toolpaths) {
    // The toolpath is held weakly, so a step doesn't keep a deleted one alive.
    step.toolpathPlaces.push_back(
        {toolpath, toolpath->sheet, toolpath->sheetOffset, toolpath->sourceHash});
  }
  return step;
}

// Puts toolpaths that are still in the document back on the sheet and at the
// place that sheet edits had given them, a moved one with its source hash of
// then (a calculation makes new toolpaths, so the moves are the same cut);
// toolpaths made later, or deleted since, are left alone.
void restoreToolpathPlaces(Document& doc, const std::vector<ToolpathPlace>& places) {
  // A successful lock is not enough, since something else may still own a toolpath that has left
  // the document; membership in this set decides.
  std::unordered_set<const Toolpath*> present;
  for (const ToolpathPtr& toolpath : doc.toolpaths) present.insert(toolpath.get());
  for (const ToolpathPlace& place : places) {
    ToolpathPtr toolpath = place.toolpath.lock();
    if (!toolpath || !present.count(toolpath.get())) continue;
    toolpath->sheet = place.sheet;
    // The move is the difference between the two offsets: saved at (0, 0) and now at (300, 0), the
    // toolpath is translated by (-300, 0). With no difference the geometry and hash stay
    // untouched.
    const Vec2 back = place.sheetOffset - toolpath->sheetOffset;
    if (back.x != 0 || back.y != 0) {
      translateToolpath(*toolpath, back);
      toolpath->sheetOffset = place.sheetOffset;
      toolpath->sourceHash = place.sourceHash;
    }
  }
}

// The step is used up: its private clones become the document's objects.
void restore(Document& doc, UndoStep&& step) {
  // Notes are not design edits: they come back only with another sheet count.
  if (step.sheetNames.size() != doc.sheetNames.size()) doc.sheetNotes = std::move(step.sheetNotes);
  doc.job = step.job;
  doc.activeLayer = step.activeLayer;
  // Must follow the sheet count comparison above, which needs the document's old names.
  doc.sheetNames = std::move(step.sheetNames);
  doc.sheets = std::move(step.sheets);
  doc.baseThickness = step.baseThickness;
  doc.baseWidth = step.baseWidth;
  doc.baseHeight = step.baseHeight;
  doc.baseOrigin = step.baseOrigin;
  doc.baseZZero = step.baseZZero;
  doc.guides = std::move(step.guides);
  doc.modelTabs = std::move(step.modelTabs);
  doc.tabWidth = step.tabWidth;
  doc.tabInward = step.tabInward;
  doc.tabLength = step.tabLength;
  doc.tabThickness = step.tabThickness;
  // Needs the restored sheets already in place.
  activateSheet(doc, step.activeSheet);  // clamped to the sheets, its stock applied
  doc.objects = std::move(step.objects);
  doc.layers = std::move(step.layers);
  restoreToolpathPlaces(doc, step.toolpathPlaces);
  doc.changed = true;
}

std::int64_t listBytes(const std::vector<UndoStep>& steps) {
  std::int64_t bytes = 0;
  for (const UndoStep& step : steps) bytes += step.bytes;
  return bytes;
}

// Redo steps count towards the total but are not dropped here. With undo steps of 40, 30 and 20
// bytes, a redo step of 10 and a limit of 60, the total of 100 falls to 60 after the oldest goes,
// and the loop stops.
void keepWithinMemoryLimit(Document& doc) {
  std::int64_t bytes = listBytes(doc.undoSteps) + listBytes(doc.redoSteps);
  std::size_t drop = 0;
  while (bytes > doc.undoMemoryLimit && doc.undoSteps.size() - drop > 1) {
    bytes -= doc.undoSteps[drop++].bytes;
  }
  doc.undoSteps.erase(doc.undoSteps.begin(),
                      doc.undoSteps.begin() + static_cast<std::ptrdiff_t>(drop));
}

}  // namespace

void pushUndo(Document& doc, std::string_view label) {
  UndoStep step = takeSnapshot(doc, label);
  noteUndoSerial(step.serial);
  doc.undoSteps.push_back(std::move(step));
  // A negative limit acts as 0, which discards even the step just pushed. With a limit of 3 and
  // four steps, the one oldest is erased.
  const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(doc.undoLimit, 0));
  if (doc.undoSteps.size() > limit) {
    doc.undoSteps.erase(doc.undoSteps.begin(),
                        doc.undoSteps.end() - static_cast<std::ptrdiff_t>(limit));
  }
  // Cleared before the memory check, so that abandoned redo steps don't push out undo steps.
  doc.redoSteps.clear();
  keepWithinMemoryLimit(doc);
}

void undo(Document& doc) {
  if (doc.undoSteps.empty()) return;
  UndoStep redoStep = takeSnapshot(doc, doc.undoSteps.back().label);
  // The serial travels with the edit between the lists, while the stamp is new. If a push got
  // serial 1, its undo uses up 2 in the snapshot and stamps 3; a later push anywhere notes 4, and
  // 3 < 4 marks the redo step stale.
  redoStep.serial = doc.undoSteps.back().serial;
  redoStep.stamp = nextUndoSerial();
  UndoStep step = std::move(doc.undoSteps.back());
  doc.undoSteps.pop_back();
  doc.redoSteps.push_back(std::move(redoStep));
  restore(doc, std::move(step));
  keepWithinMemoryLimit(doc);
}

// Mirrors undo without a stamp. One step leaves a list as another joins the other, so the combined
// count is unchanged and undoLimit needs no check.
void redo(Document& doc) {
  if (doc.redoSteps.empty()) return;
  UndoStep undoStep = takeSnapshot(doc, doc.redoSteps.back().label);
  undoStep.serial = doc.redoSteps.back().serial;
  UndoStep step = std::move(doc.redoSteps.back());
  doc.redoSteps.pop_back();
  doc.undoSteps.push_back(std::move(undoStep));
  restore(doc, std::move(step));
  keepWithinMemoryLimit(doc);
}

bool canUndo(const Document& doc) { return !doc.undoSteps.empty(); }
bool canRedo(const Document& doc) { return !doc.redoSteps.empty(); }

std::string undoLabel(const Document& doc) {
  return doc.undoSteps.empty() ? std::string() : doc.undoSteps.back().label;
}

std::string redoLabel(const Document& doc) {
  return doc.redoSteps.empty() ? std::string() : doc.redoSteps.back().label;
}

std::int64_t lastUndoSerial(const Document& doc) {
  return doc.undoSteps.empty() ? -1 : doc.undoSteps.back().serial;
}

std::int64_t lastRedoSerial(const Document& doc) {
  return doc.redoSteps.empty() ? -1 : doc.redoSteps.back().serial;
}

std::int64_t lastRedoStamp(const Document& doc) {
  return doc.redoSteps.empty() ? -1 : doc.redoSteps.back().stamp;
}

// The redo steps that pushUndo cleared, and old steps it dropped, do not come back.
void dropLastUndo(Document& doc) {
  if (!doc.undoSteps.empty()) doc.undoSteps.pop_back();
}

void clearRedo(Document& doc) { doc.redoSteps.clear(); }

void clearUndo(Document& doc) {
  doc.undoSteps.clear();
  doc.redoSteps.clear();
}

std::int64_t nextUndoSerial() {
  std::int64_t serial = gUndoSerial.load();
  do {
    // A failed exchange reloads serial, so the limit is tested again on every retry and the
    // addition can't overflow.
    if (serial == std::numeric_limits<std::int64_t>::max()) {
      throw OverflowError("too many undo steps");
    }
  } while (!gUndoSerial.compare_exchange_weak(serial, serial + 1));
  return serial + 1;
}

std::int64_t maxUndoSerial() { return gMaxUndoSerial.load(); }

void noteUndoSerial(std::int64_t serial) {
  std::int64_t current = gMaxUndoSerial.load();
  // A failed exchange reloads current, so the loop ends once the serial is stored or another
  // thread has noted one at least as high.
  while (serial > current && !gMaxUndoSerial.compare_exchange_weak(current, serial)) {}
}

}  // namespace torlen
