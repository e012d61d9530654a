#pragma once

// The inlay wizard.

#include "state/app/state_base.h"

namespace torlen {

// The Inlay Wizard: its copies, the fit shown and the keys of its inputs, the cross-section and
// the auto-settings search; the worker that checks fits is made by its first job.
struct InlayWorker;
struct InlayWizardState {
  std::shared_ptr<UiWindow> window;  // made with the state
  std::vector<std::int64_t> femaleIds, maleIds;
  std::string selectionMessage;  // why the selection cannot make an inlay; empty when it can
  InlayShapeMatch shapeMatch;
  InlayFitResult fitResult;
  std::string fitResultKey;  // "requested:" + the key while its check runs
  std::string fitError;      // the one-line error of the check of fitResultKey that failed
  std::string fitKey;
  double fitKeyTime = 0;  // UI clock when fitKey last changed
  double sectionPos = 0.5;
  bool playing = false;
  bool trueScale = false;
  std::string toolpathName;
  double columnsHeight = 0;
  bool openRequested = false;
  bool autoRequested = false;
  bool searching = false;
  std::vector<std::int64_t> autoCandidates;
  std::string autoMessage;
  std::shared_ptr<InlayWorker> worker;
};

}  // namespace torlen
