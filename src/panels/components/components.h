#pragma once

// The Modeling page's component views: the properties of the active component (or the assembly
// view of a multiple selection), the rows of the Component Tree, and the forms of the component
// tools (size, move, align, rotate, mirror, cut, smooth, reduce height, fade and tilt).

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/core/core.h"
#include "relief/relief.h"

namespace torlen {

struct AppState;
struct UiContext;

// One row the Component Tree drew in this frame.
struct ComponentTreeRow {
  std::int64_t component = 0;
  std::int64_t parent = 0;  // 0 at the top level
  std::int64_t index = 0;   // among its siblings
  std::int64_t depth = 0;
  UiRect rect;  // the name item, pixels
};

// One drawing of the tree: the rows in drawing order and the component whose delete button was
// clicked (0 none). The tree deletes nothing; the page acts on the request.
struct ComponentTreeContext {
  AppState* app = nullptr;
  UiContext* ui = nullptr;
  std::int64_t deleteRequest = 0;
  std::vector<ComponentTreeRow> rows;
  std::vector<std::int64_t> selected;  // the selected ids, sorted; filled at depth 0
};

// The rows of one list of components, recursing into expanded groups at depth + 1 with the
// group's id as parent. At depth 0 a component of another sheet is left out. Each row records
// its name item's rectangle in the state's tree rows, and a held press fills the tree drag.
void componentTree(std::span<const ComponentRef> components, std::int64_t depth,
                   std::int64_t parent, ComponentTreeContext& tree);

// The properties of one component of the live relief; the assembly view instead when several
// components are selected and this is the active one.
void componentPropertiesPanel(AppState& app, Component& component);
// Size, "Move", "Centre XY", "Group", "Duplicate" (and "Other side") for the selection as one.
void assemblyPanel(AppState& app, const std::vector<std::int64_t>& ids);
// The size and position rows; typed values survive until the component's box, its height or
// the relief's change counter changes.
void componentSizeSection(AppState& app, Component& component, double labelWidth);
// The side view of the material thickness with the part's bands, in rect (pixels).
void componentDepthDiagram(AppState& app, const Component& component, const UiRect& rect);

// The form of the active component tool; false, drawing nothing, for any other feature.
bool componentForms(AppState& app);

}  // namespace torlen
