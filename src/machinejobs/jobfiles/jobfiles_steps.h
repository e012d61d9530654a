#pragma once

#include <array>
#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "machinejobs/jobfiles/jobfiles.h"
#include "machinejobs/jobfiles/program_analysis.h"

namespace torlen {

// The worker's side of the slot as the UI thread reads it.

// Moves a finished result out of the slot; false while none is ready.
bool takeFileJobResult(AppState& app, FileJobResult& result);
// progressDone, progressTotal and progressPhase.
std::array<std::int64_t, 3> fileJobProgressValues(const AppState& app);
bool fileJobResultWaiting(const AppState& app);
// What applyFileJobResult does with a result taken from the slot, by the kind it was posted as.
void applyTakenFileJobResult(AppState& app, FileJobKind kind, const std::string& path,
                             FileJobResult& result);

// The saved tools, names and line tools of a description for its resume program's analysis:
// none without a "tools" array; KeyError "key not found: lineTools" when that is missing beside
// it; a line tool outside -1 .. tools - 1 reads as -1; the line tool at "resumeIndex" (-1 past
// the end) repeated for each preamble line, then the line tools from there on.
void readSavedToolKeys(const nlohmann::ordered_json& saved, std::int64_t preambleLines,
                       ProgramAnalysisInput& input);

}  // namespace torlen
