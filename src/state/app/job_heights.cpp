/*
 * Adds the toolpath form's safe and home heights to the top of the stock.
 */
#include "document/stock.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// Without a document the top counts as 0.
double jobStockTopZ(const AppState& app) { return app.doc ? stockTopZ(app.doc->job) : 0; }

}  // namespace

double jobSafeZ(const AppState& app) { return jobStockTopZ(app) + app.toolpathForm.safeZ; }

double jobHomeZ(const AppState& app) { return jobStockTopZ(app) + app.toolpathForm.homeZ; }

}  // namespace torlen
