/*
 * Converts stored mm and mm/min values to and from the units the user sees, and keeps the unit
 * settings and the open job in step. app.settings holds the choice: setInches changes it and
 * passes it to the job, syncJobUnits copies it to the job again, and the conversion and text
 * functions read it on each call.
 */
#include "state/units/units.h"

#include <algorithm>

#include "base/constants.h"
#include "document/document.h"
#include "document/stock.h"
#include "state/app_state.h"
#include "ui/widgets/expression.h"

namespace torlen {

namespace {

bool metricFeed(FeedUnits units) { return units == fuMmPerMin || units == fuMmPerSec; }

}  // namespace

void setInches(AppState& app, std::uint8_t units) {
  const bool wanted = units == 1;
  Settings& s = app.settings;
  if (wanted != s.inches) {
    s.inches = wanted;
    // Only a rate unit of the other family is replaced, and always by the per-minute one: mm/sec
    // becomes inch/min, not inch/sec.
    if (wanted && metricFeed(s.speedUnits)) s.speedUnits = fuInchPerMin;
    if (!wanted && !metricFeed(s.speedUnits)) s.speedUnits = fuMmPerMin;
  }
  // Outside the test above, so the job takes the units even when the display flag already matched.
  if (app.doc) app.doc->job.units = static_cast<Units>(units);
}

void syncJobUnits(AppState& app) {
  if (!app.doc) return;
  const Units wanted = app.settings.inches ? unInches : unMm;
  if (app.doc->job.units != wanted) app.doc->job.units = wanted;
}

bool inchesSetting(const Settings& settings) { return settings.inches; }

std::string_view unitsLabel(const AppState& app) { return app.settings.inches ? "in" : "mm"; }

double toDisplayLength(const AppState& app, double mm) {
  return app.settings.inches ? mm / kMmPerInch : mm;
}

double fromDisplayLength(const AppState& app, double value) {
  return app.settings.inches ? value * kMmPerInch : value;
}

std::string formatLengthAs(double mm, bool inches, int decimals) {
  // 12.7 mm with 2 decimals is formatted from 0.5 with 4 decimals and reads "0.5 in".
  if (inches) return formatNumber(mm / kMmPerInch, std::max(decimals, 4)) + " in";
  return formatNumber(mm, decimals) + " mm";
}

std::string formatDisplayLength(const AppState& app, double mm, int decimals) {
  return formatLengthAs(mm, app.settings.inches, decimals);
}

double rateInFeedUnits(const AppState& app, double mmPerMin) {
  return rateFromMmMin(mmPerMin, app.settings.speedUnits);
}

std::string feedRateNumber(const AppState& app, double mmPerMin) {
  const FeedUnits u = app.settings.speedUnits;
  // Coarser units need more decimals: 1000 mm/min is about 39.4 inch/min but only 0.66 inch/sec.
  const int decimals = u == fuMmPerMin ? 0 : u == fuInchPerSec ? 2 : 1;
  return formatNumber(rateFromMmMin(mmPerMin, u), decimals);
}

std::string_view feedUnitsLabel(const AppState& app) {
  return feedUnitsName(app.settings.speedUnits);
}

std::string formatFeedRate(const AppState& app, double mmPerMin) {
  return feedRateNumber(app, mmPerMin) + " " + std::string(feedUnitsLabel(app));
}

double currentStockTopZ(const AppState& app) { return app.doc ? stockTopZ(app.doc->job) : 0; }

double currentStockBottomZ(const AppState& app) { return app.doc ? stockBottomZ(app.doc->job) : 0; }

}  // namespace torlen
