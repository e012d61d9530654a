#pragma once

// The job's datum and its sheets: applying a changed job setup or sheet datum so that the design,
// the model tabs, the guides and the calculated toolpaths stay where they were on the material;
// the components' sheet numbers after a sheet is deleted; and the small hooks of the frame (the
// selection's size for the status bar, the background command job's progress).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "document/document.h"
#include "geometry/core/core.h"
#include "relief/relief.h"

namespace torlen {

struct AppState;

// ---- Datums ----

// The movement that keeps the design in place on the material when the origin changes: (0, 0)
// for the same origin choice, else the old job's origin offset minus the new one's, each from its
// own stock size.
Vec2 datumShift(const JobSetup& oldJob, const JobSetup& newJob);
// Moves everything on the sheets (0-based) by the offset: their objects and toolpaths, the live
// relief when the active sheet is among them, their model tabs and, with moveGuides, every guide
// line. Toolpaths that were up to date stay so. Nothing for an offset shorter than 1e-12.
void shiftSheets(AppState& app, std::span<const std::int64_t> sheets, Vec2 offset, bool moveGuides);
// Job Setup's OK for the open job, under one undo step "Job setup" (with the 3D model joined):
// the sheets that follow the job's datum move with it (a sheet of its own size by the change of
// its own stock's origin; the guides with the job's), calculated toolpaths follow the change of
// their sheet's stock top in Z (moves, safe Z and home Z), the display units follow the job's,
// editing goes back to the top side when the job is no longer two-sided, and the live relief is
// matched to the material. "Job setup: the material size must be a number above 0" for a size or
// thickness that is not a finite number (a size of 0 or less too), with nothing done; an error
// on the way puts everything back, drops the step and says "Job setup failed: <message>".
void applyJobSetup(AppState& app, const JobSetup& newJob);
// The Sheets tab's sheet datum: sheet i (0-based) takes the record under one undo step "Sheet
// datum"; its objects, toolpaths and model tabs move by the change of its datum (guides stay),
// its toolpaths follow the change of its stock top in Z, and the live relief is matched to the
// material. Nothing for a sheet that does not exist; errors as applyJobSetup's, "Sheet datum
// failed: <message>".
void applySheetDatum(AppState& app, std::int64_t sheet, const Sheet& record);

// ---- Reliefs and sheets ----

// The live relief and the stored top and bottom reliefs, each object once, live first.
std::vector<ReliefRef> distinctReliefs(const AppState& app);
// After sheet k (0-based) is deleted: in every distinct relief, components on that sheet go to
// the first sheet and those on later sheets move down by one (component sheets count from 1; 0,
// every sheet, stays), and the per-sheet planes close up. The live relief is marked changed.
void renumberComponentSheets(AppState& app, std::int64_t deletedSheet);
// The design moved under the views: the live relief is composed again, the 3D view redrawn, the
// vector and toolpath drawings rebuilt and the preview marked out of date.
void markDesignMoved(AppState& app);

// ---- Frame hooks ----

// The selected vectors' box widened by the selected components' box (mm), and whether the
// components take part, with their height.
struct SelectionExtent {
  bool any = false;
  bool components = false;
  double width = 0, depth = 0, height = 0;
};
SelectionExtent selectionExtent(AppState& app);
// "Selected: <width> x <depth>", with " x <height>" when components take part, in the job's units
// with at most 2 decimals; empty without a selection.
std::string selectionSizeText(AppState& app);
// The background command job's progress, 0..1.
double commandJobProgress();
// Each frame: keeps the on-canvas editor and the Text page's text in step while a text is edited;
// leaving the Text page or the Text mode ends the edit or the waiting placement and stops picking
// a curve; an edited text whose object is gone or is no text ends its edit; a placement waiting
// with a text creates it at the placing click.
void syncTextTool(AppState& app);

}  // namespace torlen
