#pragma once

// The Fade and Tilt tools' live preview: the direction line over the selected components, the
// originals the preview keeps and the grids it recomputes when the settings, the line or a
// component's cell position change.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace torlen {

struct AppState;
struct Component;
struct HeightGrid;

// Places the default line: from the centre of the selected components' box straight down past
// its lower edge.
void resetFadeTiltLine(AppState& app);
// The selected components' leaves with a grid, in the relief's order, each once.
std::vector<std::int64_t> fadeTiltTargets(AppState& app);
// (id, top + top gap) of the components and then of their ancestor groups, deepest first.
std::vector<std::pair<std::int64_t, double>> fadeTiltTopSnapshot(
    AppState& app, const std::vector<std::int64_t>& ids);
// The component's z scale times those of all its ancestor groups.
double componentScaleChain(AppState& app, const Component& c);
// The largest saved height of the previewed components; 0 without any.
double fadeTiltMaxHeight(AppState& app);
// The depth a tilt of the present strength gives: strength × fadeTiltMaxHeight ÷ 100.
double fadeTiltDepth(AppState& app);
// Sets the components' grids and base heights from their saved ones; the new grids, one per id
// (none for a component that is gone or has no saved state).
std::vector<std::shared_ptr<HeightGrid>> computeFadeTilt(AppState& app,
                                                         const std::vector<std::int64_t>& ids);
// Once per frame while the Fade and Tilt panel is open.
void updateFadeTiltPreview(AppState& app);

}  // namespace torlen
