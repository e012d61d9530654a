#pragma once

// The steps of the component commands that tests call.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/components/components.h"

namespace torlen {

// The wall clock pushModelUndo reads, in seconds since 1970; an empty function puts back the
// system clock.
void setModelUndoClock(std::function<double()> clock);
// How many times modelOutline has traced a grid in this run.
std::int64_t modelOutlineTraceCount();
// The export's proposed file name: the component's name with each of / \ : * ? " < > | made
// "_", "component" when that is empty, then ".stl".
std::string exportFileName(std::string_view componentName);
// The document and model steps recorded so far, and taking back and dropping those recorded
// after stepsBefore by a command that failed, then "<command> failed: <message>".
std::size_t recordedSteps(const AppState& app);
void undoFailedCommand(AppState& app, std::size_t stepsBefore, std::string_view command,
                       const std::exception& error);

}  // namespace torlen

namespace torlen {

// A 3D-model undo step taken before a command that may find it has nothing to do: drop() takes
// the step back with the redo list as it was, revert() also puts the relief back as the step
// holds it.
class ModelStepGuard {
 public:
  ModelStepGuard(AppState& app, std::string_view label, bool bothSides = false);
  void drop();
  void revert();

 private:
  AppState& app_;
  bool pushed_ = false;
  std::vector<ModelUndoStep> redo_;
  std::vector<ModelUndoStep> evicted_;  // the oldest step, when the push dropped it
  double lastTime_ = 0;
};

}  // namespace torlen
