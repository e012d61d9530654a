#pragma once

// The values of the toolpath form: one parameter record for every operation at once, so that
// switching between operations keeps each one's values, and the tool choice that turns into the
// tool and cutting data a calculation carries.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "state/toolpathform/feature_keys.h"
#include "toolpaths/chamfer/chamfer_params.h"
#include "toolpaths/laser/laser_params.h"
#include "toolpaths/machining3d/finishing3d.h"
#include "toolpaths/machining3d/roughing3d.h"
#include "toolpaths/moulding/moulding_params.h"
#include "toolpaths/params/params.h"
#include "toolpaths/photovcarve/photo_params.h"
#include "toolpaths/threadmill/thread_params.h"
#include "tools/tool.h"

namespace torlen {

struct AppState;
struct JobSetup;

// The tool a form chose, by the tool's id: the library index it was last seen at tells a new
// pick (another index) from a library that changed under the same index; the UI frame it was
// last followed in tells a form drawn again after a pause, whose index is a fresh choice.
struct ChosenTool {
  std::int64_t id = -1;  // -1: none recorded
  std::int64_t index = -1;
  std::int64_t frame = -1;
};

// A value record: a copy (assignment) copies the strings and lists and shares the clearance
// tools with their source, which is right on the UI thread; a worker gets dupToolpathParams.
// `= {}` resets it; heights are above the material top, in mm.
struct ToolpathParams {
  std::string name;                   // "name" in the calculated toolpath's parameters
  std::int64_t toolIdx = 0;           // in the Tool Database
  std::int64_t clearanceToolIdx = 0;  // 0 none, else the library index plus one
  ToolRate rates;                     // the cutting data used
  bool ratesCustom = false;           // edited by the user: rates no longer follow the tool
  bool project = false;               // drape the cut over the model
  bool rest = false;                  // rest machining
  bool keepTabs = false;
  SpoilBoardAction askCutStop = sbAsk;  // copied into the toolpath unchanged
  ProfileParams profile;
  PocketParams pocket;
  DrillParams drill;
  VCarveParams vcarve;
  RoughingParams rough3d;
  FinishingParams finish3d;
  FlutingParams fluting;
  PrismParams prism;
  InlayParams inlay;
  TextureParams texture;
  LaserCutParams laserCut;
  LaserFillParams laserFill;
  LaserPictureParams laserPicture;
  EdgeFormParams edgeForm;
  ThreadMillParams threadMill;
  MouldingParams moulding;
  ChamferParams chamfer;
  PhotoVCarveParams photoVCarve;
  double engraveDepth = 0;
  std::int64_t toolpathId = 0;  // the toolpath being edited; 0 for a new one
  double homeX = 0, homeY = 0, homeZ = 0;
  double safeZ = 0;
  ChosenTool chosenTool;           // of toolIdx
  ChosenTool chosenClearanceTool;  // of clearanceToolIdx - 1
};

// The remembered tool choice of one operation.
struct ToolChoice {
  std::int64_t set = 0;  // 1 once stored
  std::int64_t toolIdx = 0;
  std::int64_t clearanceToolIdx = 0;
  ToolRate rates;
  bool ratesCustom = false;
  bool project = false;
  bool rest = false;
  bool keepTabs = false;
};

// The last tool choice of each feature, kept in the settings' lastForms by the toolpath
// commands.
struct FormCache {
  std::array<ToolChoice, kFeatureKeyCount> choices;
  bool loaded = false;  // taken from lastForms
  // Off: a new form never reads the choices stored in lastForms (those of this run still apply).
  bool readStoredChoices = true;
};

// The start-up values: safe Z 5 and home Z 20, rest and keep-tabs on, every operation group at
// its defaults with an Engrave depth of 0.5, the Texture group fresh (all zero).
ToolpathParams startingToolpathParams();
// A copy for a worker thread: the clearance tools are cloned, so the Tool Database may edit its
// tools while the worker reads its own.
ToolpathParams dupToolpathParams(const ToolpathParams& params);

// The material of the document's active sheet, else the job's; empty without a document.
std::string currentMaterialName(const AppState& app);
// The form's rates become the rate of toolAt(toolIdx) for the current material (else the tool's
// own cutting data), and ratesCustom goes off.
void applyToolRates(AppState& app);
// The tool a calculated toolpath carries: a deep copy of the library tool at the index with the
// given rate (useRate), else its rate for the current material, as its cutting data; its
// per-material rates emptied, its price and life 0. The library is not touched. ValueError
// "the chosen tool is no longer in the Tool Database" for an index outside the library.
ToolPtr toolWithRates(const AppState& app, std::int64_t toolIndex, const ToolRate& rate,
                      bool useRate);
// The set-up of a calculation: the form's safe Z and home, the material top at 0 and its bottom
// at minus the job's thickness whatever the job's Z zero (the calculation moves the result up by
// the stock top afterwards), tolerance 0.01, the preferences' cut-order options and the stock
// rectangle; no rest machining.
CutSetup calcOptionsFor(const AppState& app);
// Simulation grid cells for the job's resolution: Standard 1536, High 2048, Very High 4096, Low
// and anything else 768.
std::int64_t simCellsFor(const JobSetup& job);

}  // namespace torlen
