#pragma once

// Display units: lengths are stored in mm and rates in mm/min; the settings' `inches` flag and
// `speedUnits` choose what the user sees and types.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tool.h"

namespace torlen {

struct AppState;
struct Settings;

// Switches the display units (units 1: inches, else mm), moving `speedUnits` into the matching
// family when it is in the other one; the open job's units byte takes units. Does not save.
void setInches(AppState& app, std::uint8_t units);
// Makes the open job's units equal the display flag; writes only when they differ, without
// marking the document changed.
void syncJobUnits(AppState& app);
bool inchesSetting(const Settings& settings);
std::string_view unitsLabel(const AppState& app);  // "in" or "mm"
double toDisplayLength(const AppState& app, double mm);
double fromDisplayLength(const AppState& app, double value);
// "<mm / 25.4 with max(decimals, 4) decimals> in" or "<mm with decimals> mm", trailing zeros
// cut.
std::string formatLengthAs(double mm, bool inches, int decimals);
std::string formatDisplayLength(const AppState& app, double mm, int decimals);
double rateInFeedUnits(const AppState& app, double mmPerMin);
// The rate in `speedUnits` with 0 decimals in mm/min, 1 in mm/sec and inch/min, 2 in inch/sec.
std::string feedRateNumber(const AppState& app, double mmPerMin);
std::string_view feedUnitsLabel(const AppState& app);
std::string formatFeedRate(const AppState& app, double mmPerMin);
// The stock's top and bottom Z of the open job; 0 without a document.
double currentStockTopZ(const AppState& app);
double currentStockBottomZ(const AppState& app);

}  // namespace torlen

namespace torlen {

// ---- Length and rate fields ----
// Each edits a stored value (mm or mm/min) in the display units, with the unit text (plus " "
// and note when given) beside the field; true in the frame the user changed it, the stored
// value then already updated. The label is the widget's identity.

// A row: inches shows value / 25.4 with max(decimals, 4) decimals; step (mm) 0 or less is
// 1 mm or 0.125 in.
bool lengthRowAs(AppState& app, std::string_view label, double& valueMm, bool inches, double minMm,
                 double maxMm, int decimals, double labelWidth = 0, bool disabled = false,
                 std::string_view note = {}, double stepMm = 0);
bool lengthField(AppState& app, std::string_view label, double& valueMm, double minMm, double maxMm,
                 int decimals, double labelWidth = 0, bool disabled = false,
                 std::string_view note = {}, double stepMm = 0);
// The field alone over the rest of the line, stepping 1 mm or 0.125 in.
bool bareLengthFieldAs(AppState& app, std::string_view label, double& valueMm, bool inches,
                       double minMm, double maxMm, int decimals, bool disabled = false,
                       std::string_view note = {});
bool bareLengthField(AppState& app, std::string_view label, double& valueMm, double minMm,
                     double maxMm, int decimals, bool disabled = false, std::string_view note = {});
// A rate row in units: steps 50, 1, 2 and 0.1, decimals 0 in mm/min and 2 in the others.
bool rateRowAs(AppState& app, std::string_view label, double& valueMmMin, FeedUnits units,
               double minMmMin, double maxMmMin, double labelWidth = 0, bool disabled = false,
               std::string_view note = {});
bool feedRateField(AppState& app, std::string_view label, double& valueMmMin, double minMmMin,
                   double maxMmMin, double labelWidth = 0, bool disabled = false,
                   std::string_view note = {});
// A rate that a tool stores in its own units, shown in the settings' units (0 to 1,000,000
// mm/min); stored back in units.
bool toolRateField(AppState& app, std::string_view label, double& value, FeedUnits units,
                   double labelWidth = 0, bool disabled = false);
// While the user types into the length field of label, the typed value in mm.
std::optional<double> typedLength(AppState& app, std::string_view label, double currentMm);

struct ProportionItem {
  std::string label;  // the label its field was drawn with
  double* value = nullptr;
  double base = 0;       // the value ratio 1 stands for; 1e-9 or less takes it out
  bool changed = false;  // its field reported a change in this frame
};

// Keeps the items in the proportion of the last edited one (also while it is being typed),
// when keep is set; a value is written, and a redraw asked for, only when it moves by more
// than 1e-9 (relative above 1).
void linkProportions(AppState& app, int& lastIndex, std::vector<ProportionItem>& items, int count,
                     bool keep, bool lengthMode);
// The "Keep proportions (X/Y)" and "Include Z" tick boxes.
void proportionsBox(AppState& app, int& lastIndex, std::vector<ProportionItem>& items, int count,
                    bool lengthMode);

}  // namespace torlen
