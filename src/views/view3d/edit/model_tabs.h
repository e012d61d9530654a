#pragma once

// Model tabs in the 3D view: the tabs of the current sheet drawn as solid orange boxes, the
// other side's relief of a two-sided job drawn translucent from the bottom of the block, the box,
// handles and pick of the selected tab, and the Model Tabs form's pointer handling (add, pick,
// slide, reshape, turn, raise or lower and delete a tab). UI thread only.

#include <cstdint>
#include <vector>

#include "commands/tools/markers/markers.h"
#include "geometry/core/core.h"
#include "relief/relief.h"
#include "simulation/scene/batches.h"

namespace torlen {

struct AppState;
struct OrbitCamera;
struct View3DFrame;

inline constexpr std::uint32_t kTabTopColour = 255 | 137 << 8 | 0 << 16 | 0xFFu << 24;
inline constexpr std::uint32_t kTabTopLitColour = 255 | 183 << 8 | 77 << 16 | 0xFFu << 24;
inline constexpr std::uint32_t kTabSideColour = 216 | 116 << 8 | 0 << 16 | 0xFFu << 24;
inline constexpr std::uint32_t kTabSideLitColour = 240 | 160 << 8 | 48 << 16 | 0xFFu << 24;
inline constexpr std::uint32_t kOtherSideColour = 96 | 130 << 8 | 180 << 16 | 0xFFu << 24;

// The boxes of the outlines with exactly four corners: top face up, bottom face down, four
// sides; lit(index) picks the highlighted colours.
template <typename Lit>
void addModelTabBoxes(MeshBatchObject& mesh, const std::vector<TabOutline>& outlines, Lit lit) {
  for (const TabOutline& tab : outlines) {
    if (tab.points.size() != 4) continue;
    const bool on = lit(tab.index);
    const std::uint32_t top = on ? kTabTopLitColour : kTabTopColour;
    const std::uint32_t side = on ? kTabSideLitColour : kTabSideColour;
    const auto at = [&](std::size_t i, double z) {
      return Vec3{tab.points[i].x, tab.points[i].y, z};
    };
    const double b = tab.zBottom, t = tab.zTop;
    addQuad(mesh, at(0, t), at(1, t), at(2, t), at(3, t), top);
    addQuad(mesh, at(3, b), at(2, b), at(1, b), at(0, b), side);
    for (std::size_t i = 0; i < 4; ++i) {
      const std::size_t j = (i + 1) % 4;
      addQuad(mesh, at(i, b), at(j, b), at(j, t), at(i, t), side);
    }
  }
}

// The tab boxes of the current sheet, rebuilt and drawn opaque and lit in every frame.
void modelTabPass(AppState& app);
// The boxes of these outlines into the scene cache's tab mesh, drawn with the depth test; the
// dragged tab and the Model Tabs form's picked tab are highlighted.
void drawModelTabBoxes(AppState& app, const std::vector<TabOutline>& outlines);

// The position in this side's work coordinates of corner (column c, row r) of the other side's
// height grid: mirrored through flip and measured up from the block's bottom.
struct OtherSideGrid {
  Affine2 flip;
  std::int64_t w = 0, h = 0;
  double cell = 0;
  Vec2 origin;
  const std::vector<float>* data = nullptr;
  double materialTop = 0;
  double stockBottom = 0;
};
Vec3 otherSideVertex(std::int64_t c, std::int64_t r, const OtherSideGrid& grid);
// The grid in blocks of at most 240 a side, leaving out the blocks whose corners all stand 0.01 mm
// or less high; every quad counter-clockwise seen from above.
void addOtherSideQuads(MeshBatchObject& mesh, const OtherSideGrid& grid);
// The other side's relief of a two-sided job, translucent over the block (rebuilt when its key
// changes); nothing for a one-sided job or with showOtherSide off.
void otherSidePass(AppState& app);

// The handles of the selected tab: 0..7 round its box and 10..13 to turn it on its top, 8 the
// top pin 24 px above the top centre, 9 the bottom pin 24 px below the bottom centre.
struct ModelTabHandle3D {
  Vec2 screen;  // window px
  std::int64_t index = 0;
  Vec3 point;
};
std::vector<ModelTabHandle3D> modelTabHandles3D(AppState& app, const UiRect& view);
void drawModelTabBox3D(AppState& app, const UiRect& view);
// The same for the frame's outlines, fetched once.
std::vector<ModelTabHandle3D> modelTabHandles3D(AppState& app, const UiRect& view,
                                                const std::vector<TabOutline>& outlines);
void drawModelTabBox3D(AppState& app, const UiRect& view, const std::vector<TabOutline>& outlines);

// The tab under the view pixel (x, y): a pointer inside a projected face, the one with its top
// centre nearest the eye of several; with tolerance > 0 failing that the tab whose projected top
// centre lies within it. A tab with a corner behind the near limit is never picked. -1 none.
std::int64_t modelTabAt(const OrbitCamera& camera, const std::vector<TabOutline>& outlines,
                        double x, double y, double tolerance);
std::int64_t modelTabAtPointer(AppState& app, const UiRect& view, double x, double y,
                               double tolerance);

// (bottom, top) after a pin moved by delta mm: the top (handle 8) stays 0.2 mm above the bottom,
// the bottom (handle 9) 0.2 mm below the top.
std::pair<double, double> pinnedTabZRange(double bottom, double top, std::int64_t handle,
                                          double delta);

// The Model Tabs form's pointer handling before the press dispatch; true when it took the press.
bool modelTabInput3D(AppState& app, const View3DFrame& frame);
// The same over the frame's tab outlines of the current sheet.
bool modelTabInput3D(AppState& app, const View3DFrame& frame,
                     const std::vector<TabOutline>& outlines);
// The step of dkTabMove or dkTabHandle with its release; false for another drag.
bool modelTabDragStep3D(AppState& app, const View3DFrame& frame, std::uint8_t drag);

}  // namespace torlen
