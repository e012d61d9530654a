#pragma once

// The file commands: model import, import requests and project notices.

#include "state/app/state_base.h"

namespace torlen {

// The model-import settings the import panel keeps, where the user last placed a model, and the
// preview components of each side.
struct ModelImportSettings {
  std::string path;
  double fitWidth = 0;  // mm
  ViewSide upAxis = ViewSide::vsTop;
  std::int64_t quarterTurns = 0;
  double slice = 0;  // percent
  bool keepAtTop = false;
  std::string lastPlacedPath;
  Vec2 lastPlacedPosition;
  bool placed = false;
  std::array<ComponentRef, 2> preview;  // top, bottom; empty when none
  // The live preview: the side it was built for, the settings key of the result it shows and
  // of the last job the panel queued, the centres of the model and of the current side's
  // component on the material, the part offsets last applied to the planes, and whether the
  // plane was free so the preview may move it.
  std::int64_t builtSide = 0;
  std::string appliedKey, requestedKey;
  Vec2 modelCentre, componentCentre;
  double lastTopOffset = 0, lastBottomOffset = 0, builtFitWidth = 0;
  bool planeOwned = false;
  // The placement of the panel's last result.
  std::string placementKey;
  double scaledWidth = 0, scaledLength = 0, modelHeight = 0, lowerHeight = 0;
  std::int64_t triangles = 0;
  // Of the same result: the size at 100 % in the chosen orientation, the highest and lowest
  // point of each column of the side view from the model's bottom (NaN where empty), and why
  // the file could not be read (empty when it was).
  double naturalWidth = 0, naturalLength = 0, naturalHeight = 0;
  std::vector<float> columnTops, columnBottoms;
  std::string placementError;
  // "Place the plane myself" of the first model, with the plane's depth below the surface.
  bool placePlane = false;
  double planeDepth = 0;
  // The planes of both sides as they were before the preview took the plane.
  bool planesSaved = false;
  std::array<std::vector<double>, 2> savedPlanes, savedLinkedPlanes;
  // The reliefs' next component ids and the document's next part before the preview took any.
  bool idsSaved = false;
  std::array<std::int64_t, 2> savedNextIds{};
  std::int64_t savedNextPart = 0;
};

// One queued import of a file: placed centred on point when atPoint.
struct ImportRequest {
  std::string path;
  Vec2 point;
  bool atPoint = false;
};

// The notice shown after opening a project made with another version, or an example project.
// What an opened project leaves to tell: its window's open flag says whether it shows.
struct ProjectNoticeState {
  std::shared_ptr<UiWindow> window;  // made with the state
  std::string title;
  std::vector<std::string> lines;
};

// The project-file and import commands: the owner of a recovery offered at start-up, the
// import queue, and what placing the results of the image and model imports on the command
// worker needs (their pending flags are the calculation queue's).
struct FileCommandsState {
  std::string recoveryOwnerPath;  // "autosaveOf" of the offered autosave file
  // From the start-up's recovery question until its answer has been carried out (or the
  // question was closed unanswered and the file put back where it was found): this run's
  // autosave file is the offered work, so nothing writes over it or deletes it.
  bool recoveryUnanswered = false;
  std::string adoptedAutosaveFrom;  // the name the offered file had before the start-up scan
  // Files given on the command line or handed over by a later copy while the recovery question
  // waits, in the order given; commandLine marks the start's own arguments.
  struct WaitingFiles {
    std::vector<std::string> paths;
    bool commandLine = false;
  };
  std::vector<WaitingFiles> waitingForRecovery;
  std::vector<ImportRequest> importQueue;  // first in, first out
  // A dropped or handed ".torlensettings" file for the settings transfer window, which takes
  // and clears it; empty when none.
  std::string pendingSettingsFile;
  double reliefTopGap = 0;
  std::string imageImportName;
  Vec2 imageImportPoint;
  bool imageImportAtPoint = false;
  std::string modelImportName;
  ModelImportSettings modelImport;
  ProjectNoticeState projectNotice;
  std::string modelImportPath;  // the file of the model import handed to the worker
};

}  // namespace torlen
