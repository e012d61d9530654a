#pragma once

// The toolpath parameter form: the frame every kind shares, the sections the kinds place in
// their fields, the Profile, Pocket and Drill fields, and what the form hands to shared widgets
// (the rows of its searchable tool chooser, the length texts of its warnings).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tool.h"
#include "ui/widgets/combos/search_combo.h"

namespace torlen {

struct AppState;
struct AdaptiveSettings;

// What the chooser's rows are made from in one frame.
struct ToolChooserEnv {
  bool offerNone = false;
  std::string noneText;
  std::int64_t current = -1;  // the chosen tool's index; negative for none
  std::span<const ToolPtr> tools;
  std::span<const std::string> extraFolders;   // folders of the library without tools
  std::span<const std::string> closedFolders;  // as the Tool Database tree has them
};

// Row kinds of the chooser: kRowHeading for folders, these for the entries.
inline constexpr std::int64_t kChooserNone = 1;
inline constexpr std::int64_t kChooserTool = 2;

// The none entry (only while the search is blank), then the library tree filtered by the search:
// a heading per folder ("Wood / Flat"), its tools, and "No folder" before root tools that
// follow a folder. Headings and the none entry carry index -1.
std::vector<ComboRow> toolChooserItems(std::string_view search, const ToolChooserEnv& env);
// A length in the display units with 2 decimals.
std::string lengthText(double mm, const AppState& app);
// A length in the job's units with up to decimals decimals and the unit ("3.4 mm"); the display
// units without a document.
std::string jobLengthText(const AppState& app, double mm, int decimals);
// The toolpath parameter form of the active feature's kind, once per frame.
void toolpathForm(AppState& app);

// ---- The form ----

// The form of the kind in activeFeature, its help anchor the kind's form id; nothing of its
// own for a kind that is no toolpath form. Raises what its sections raise.
void toolpathForm(AppState& app);
// "profile", "rough-3d" ... for the toolpath kinds; "toolpaths" for any other kind.
std::string toolpathFormId(std::int64_t kind);
// The form's title ("Profile Toolpath") and help text; empty for other kinds.
std::string_view toolpathFormTitle(std::int64_t kind);
std::string_view toolpathFormHelp(std::int64_t kind);

// ---- Depth rows and surface options ----

// "Start depth" and "Cut depth" (0 to 10000 mm in the display units), then the surface options
// with "Rest machining".
void depthRows(AppState& app, double& startDepth, double& cutDepth);
// "Project onto the machined surface" with its explanation while ticked, then "Rest machining"
// when withRest.
void surfaceOptions(AppState& app, bool withRest);

// ---- Passes ----

// The pass summary as a link that opens Edit Passes, then the pass-depth checks for the
// largest pass; a plan the engine refuses shows the refusal as a warning and is checked with a
// largest pass of 0. Nothing for a kind without passes.
void passesRow(AppState& app);
// The flute warning (largestPass deeper than the flutes) and the shank warning (depth below the
// tool's reach with a shank that meets the walls); none for no tool, a laser or no flute length.
void passDepthChecks(AppState& app, const Tool* tool, double depth, double largestPass);

// ---- Tools and cutting data ----

// The chosen tools follow their ids through a changed Tool Database; a form whose tool is gone
// shows its combo empty and the message this gives ("" while the choice stands).
std::string followChosenTools(AppState& app);
// One searchable combo of the tool library in the next cell ("toolcmb" + label). With allowNone
// the index is the tool's index plus one, 0 for none. True when a pick changed it.
bool toolCombo(AppState& app, std::string_view label, std::int64_t& index, bool allowNone,
               double width, bool disabled, std::string_view noneText);
// The tool row (label, combo, "Select...") and, mode 1, the cutting-data section, else the
// tool's own rates on one line. True when the combo changed the tool.
bool toolSection(AppState& app, std::string_view label, std::int64_t& index, std::int64_t mode,
                 bool allowNone);
// "Tool Settings" (or "Laser Settings"): the form's cutting data, overridable for this toolpath.
void toolRatesSection(AppState& app, const Tool& tool);

// ---- Option sections ----

void adaptiveOptions(AppState& app, AdaptiveSettings& adaptive);
void laserFocusSection(AppState& app, const Tool& tool);
// "Keep the model tabs" while the active sheet has model tabs.
void keepModelTabsTick(AppState& app);
// The spoilboard warning of the kind's cut depth and the "Past the material bottom" choice.
void pastMaterialBottomSection(AppState& app);
// The selected open vectors that will be skipped, and the button that closes them.
void closeOpenVectorsSection(AppState& app);

// ---- The kinds' fields ----

void profileFields(AppState& app, const Tool& tool);
void pocketFields(AppState& app, const Tool& tool);
void drillFields(AppState& app, const Tool& tool);
// The tab positions buttons of Profile and Laser Cut: "Set tab positions" or, with tabs placed
// by hand, "Edit tab positions", "Automatic tabs" and how many were placed.
void tabPositionsGroup(AppState& app, bool manual, std::size_t placed);

void vCarveFields(AppState& app, const Tool& tool);
void engraveFields(AppState& app, const Tool& tool);
void flutingFields(AppState& app, const Tool& tool);
void prismFields(AppState& app, const Tool& tool);
// With a flat tool the clearing combo offers Offset and Adaptive only: a stored Raster is set to
// Offset while it is shown.
void inlayFields(AppState& app, const Tool& tool);
void edgeFormFields(AppState& app, const Tool& tool);
void chamferFields(AppState& app, const Tool& tool);
void mouldingFields(AppState& app, const Tool& tool);
void rough3DFields(AppState& app, const Tool& tool);
void finish3DFields(AppState& app, const Tool& tool);
void textureFields(AppState& app, const Tool& tool);
void laserCutFields(AppState& app, const Tool& tool);
void laserFillFields(AppState& app, const Tool& tool);
void laserPictureFields(AppState& app, const Tool& tool);
// The first selected image with its name, pixel size and size, or the warning to select one.
void selectedImageLine(AppState& app);
void photoVCarveFields(AppState& app, const Tool& tool);
void threadMillFields(AppState& app, const Tool& tool);

}  // namespace torlen
