#pragma once

// The scripted run that makes the ten example projects the program carries: with
// TORLEN_MAKE_EXAMPLES set to a folder, the program builds each project with its own commands
// (job setup, vectors, text, relief components, toolpaths calculated from their forms), saves
// it there as an example project, writes the examples list (examples.json: each file's size and
// SHA-512, as the example service lists them) and quits. scripts/make_examples runs it.

#include <string>

namespace torlen {

struct AppState;

// Builds and saves the ten projects and the list into the folder; false, with a line on the
// standard error stream, when one could not be made or saved.
bool writeExampleProjects(AppState& app, const std::string& folder);

}  // namespace torlen
