#include "app/loop/dialog_answers.h"

#include "app/loop/quit_with_job.h"
#include "app/stand_ins.h"
#include "commands/components/components.h"
#include "commands/files/files.h"
#include "dialogs/common/common.h"
#include "dialogs/tooldb/tooldb.h"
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
    case foExportVectors:
      exportVectors(app, path);
      break;
    case foSaveToolpaths:
      saveToolpathsGcode(app, path, toolpathsToSave(app));
      break;
    default:
      showStatus(app, std::string(kindTitle(kind)) + " is not available yet");
      break;
  }
}

void runConfirmAction(AppState& app, std::string_view action) {
  constexpr std::string_view kDeleteFolder = "tooldb-delete-folder:";
  constexpr std::string_view kReplaceGcode = kReplaceGcodeAction;
  if (action == "quit") closeJobAsking(app, "quit", false);
  if (action.starts_with(kDeleteFolder))
    removeToolFolder(app, action.substr(kDeleteFolder.size()), true);
  if (action.starts_with(kReplaceGcode))
    saveToolpathsGcode(app, std::string(action.substr(kReplaceGcode.size())), toolpathsToSave(app),
                       true);
}

}  // namespace torlen
