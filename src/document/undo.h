#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "document/document.h"

namespace torlen {

// Undo and redo by snapshots of the design: objects, layers, job setup,
// sheets, sheet notes, guides, model tabs and the sheet and place that sheet
// edits gave each toolpath. Nothing else of the toolpaths, nor the project
// notes, files, quotes, active side, ids or picking order, is in a step.
//
// Each list keeps at most undoLimit steps together, and the oldest undo
// steps are dropped while the snapshots of both lists hold more than
// undoMemoryLimit bytes (the newest undo step always stays).

// Records the design under the label, before a command changes it; empties
// the redo list.
void pushUndo(Document& doc, std::string_view label);
// Each swaps the design with the newest step of its list, which moves to the
// other list; nothing when the list is empty.
void undo(Document& doc);
void redo(Document& doc);

bool canUndo(const Document& doc);
bool canRedo(const Document& doc);
// The newest step's label, or the empty text.
std::string undoLabel(const Document& doc);
std::string redoLabel(const Document& doc);
// The newest step's serial, or -1.
std::int64_t lastUndoSerial(const Document& doc);
std::int64_t lastRedoSerial(const Document& doc);
// The newest redo step's stamp (a counter value taken when undo made it), or
// -1; a redo step whose stamp is below maxUndoSerial is stale.
std::int64_t lastRedoStamp(const Document& doc);
// Takes back the newest undo step without restoring it.
void dropLastUndo(Document& doc);
void clearRedo(Document& doc);
// Empties both lists.
void clearUndo(Document& doc);

// The serial counter that all documents and the 3D model's undo share.
// nextUndoSerial raises OverflowError "too many undo steps" at the int64
// limit; the first serial is 1.
std::int64_t nextUndoSerial();
// The highest serial pushed onto an undo list so far; noteUndoSerial raises it.
std::int64_t maxUndoSerial();
void noteUndoSerial(std::int64_t serial);

}  // namespace torlen
