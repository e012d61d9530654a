/*
 * Brings the file manager's preview handler in line with the filePreviews setting, registering or
 * removing it on each call.
 */
#include "platform/thumbnailer/thumbnailer.h"
#include "state/app_state.h"

namespace torlen {

void setFilePreviews(AppState& app, bool announce) {
  if (app.settings.filePreviews) {
    const std::string error = registerThumbnailHandler(app.settingsDir);
    if (!error.empty())
      showStatus(app, "File previews: " + error);
    else if (announce)
      showStatus(app, "The file manager shows previews of Torlen files");
    return;
  }
  // Reached only with the setting off, whether or not a handler was registered before.
  unregisterThumbnailHandler(app.settingsDir);
  if (announce) showStatus(app, "The file manager no longer shows previews of Torlen files");
}

}  // namespace torlen
