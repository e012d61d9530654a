#pragma once

// Steps of the Print dialog that its tests call.

#include <string>
#include <string_view>

#include "state/app_state.h"

namespace torlen {

// Page ranges as typed ("1-3, 5", "3-", "-4"): valid when every piece lies in 1..pageCount;
// normalised as "1-3,5" (empty for every page).
struct PageRangeResult {
  bool valid = false;
  std::string normalised;
};
PageRangeResult parsePageRanges(std::string_view text, int pageCount);

// The Print button's action: the job's IPP attributes from the dialog's choices, then CUPS.
void startCupsPrint(AppState& app);
// Lists the printers again and keeps the chosen one by name (else the first).
void refreshPrinters(AppState& app);

}  // namespace torlen
