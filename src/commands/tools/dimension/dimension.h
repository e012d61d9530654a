#pragma once

// Dimensions drawn into the design as ordinary vectors: extension lines, a dimension line or
// arc, two arrowheads and a text, grouped as one selected object "Dimension" under one undo
// step. The kind and sizes come from DimensionSettings.

#include <span>
#include <string>

#include "document/document.h"
#include "geometry/core/core.h"
#include "geometry/path/path.h"

namespace torlen {

struct AppState;
struct DimensionSettings;

// Clicks needed: 1 for a note, 3 for every other kind.
int dimensionClicks(std::uint8_t kind);
// Builds the dimension of the settings' kind from the clicked points; true when objects were
// added. Degenerate clicks (a span, radius or first leg below 1e-9, a note without text) add
// nothing and record no step.
bool createDimension(AppState& app, std::span<const Vec2> points);
// The closed triangle at tip pointing along direction, size long and 0.6 size wide.
Path arrowPath(Vec2 tip, Vec2 direction, double size);
// Appends a path object "Arrow" of arrowPath (tip, direction, arrowSize).
void addArrow(std::vector<DocObjectPtr>& parts, Vec2 tip, Vec2 direction,
              const DimensionSettings& settings);
// The number text of a dimension: decimals -1 is the job's own format, 2 decimals in mm and 3
// in inches, trailing zeros cut.
std::string dimensionLengthText(const JobSetup& job, double mm, std::int64_t decimals);

}  // namespace torlen
