#include "settingsfile/settingsfile.h"

namespace torlen {

SettingsTransferState& settingsTransfer() {
  // One record for the run, made with its start values on first use; the window, the export
  // and the import reach it on the UI thread only.
  static SettingsTransferState state;
  return state;
}

}  // namespace torlen
