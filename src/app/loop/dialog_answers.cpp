#include "app/loop/dialog_answers.h"

#include "app/loop/quit_with_job.h"
#include "app/stand_ins.h"
#include "commands/components/components.h"
#include "dialogs/common/common.h"
#include "state/app_state.h"

namespace torlen {

void runChosenFile(AppState& app, std::int64_t kind, const std::string& path) {
  switch (kind) {
    case foOpenProject:
      closeJobAsking(app, "open:" + path, false);
      break;
    case foSaveJob:
      jobFileChosen(app, path);
      break;
    case foExportTools:
      exportToolsToFile(app, path);
      break;
    case foImportTools:
      importToolsFromFile(app, path);
      break;
    case foExportComponent:
      writeComponentMesh(app, path);
      break;
    default:
      showStatus(app, std::string(kindTitle(kind)) + " is not available yet");
      break;
  }
}

void runConfirmAction(AppState& app, std::string_view action) {
  if (action == "quit") closeJobAsking(app, "quit", false);
}

}  // namespace torlen
