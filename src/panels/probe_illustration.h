#pragma once

// The touch-plate help that Save Toolpaths, the Machine tab's Probe section and the probe wizard
// share: the axis ticks, the two texts on where the plate goes and what Z zero means, and the
// animated drawing of the routine the post processor writes, played from its frames.

#include <cstdint>
#include <string>
#include <vector>

#include "machinejobs/probing/touch_plate_animation.h"
#include "post/output_options.h"
#include "ui/core/core.h"

namespace torlen {

struct AppState;

// The sizes the drawing is made of, mm.
struct ProbeScene {
  double plateLip = 10;       // from the face the tool touches to the stock's side
  double plateSize = 55;      // the plate's side
  double plateThickness = 9;  // at least 0.5
  double lipDrop = 15;        // how far the lip reaches down the stock's side
  double toolDiameter = 6;
  double materialThickness = 20;
  bool zZeroOnSurface = true;
};

// The X, Y and Z tick boxes on one row; with Z zero on the bed, Z's tooltip says that it is
// left out when X or Y is probed.
void probeAxisTicks(UiContext& ui, bool& x, bool& y, bool& z, bool zZeroOnBed);
// "The plate goes on the front left corner: the job's origin (Job Setup).", the centre mark's
// explanation for a centre origin, or empty when neither X nor Y is probed.
std::string probeOriginText(const ProbeOptions& options);
// What Z zero on the bed means for the probe; empty when Z zero is the material surface.
std::string probeZeroText(const ProbeOptions& options);
// 28 px for the caption and the drawing: min(0.78 x width, 340 px).
double probeIllustrationHeight(double availableWidth, double scale);

// The plate and stock values of the animation for the drawing's sizes.
TouchPlateSettings touchPlateSettings(const ProbeScene& scene);

// ---- Playback ----

// Illustrative speeds, mm/s, and the pauses, s.
inline constexpr double kPlainSpeed = 50;
inline constexpr double kHandSpeed = 30;
inline constexpr double kProbeSpeed = 10;
inline constexpr double kPlateMovePause = 0.8;
inline constexpr double kEndRest = 1.5;

// Where the animation stands at a moment: the frame (-1 with no frames), how far along its move
// (0 during the pause before it), the tool's position, where the plate lies and the caption.
struct ProbePlayback {
  std::int64_t frame = -1;
  double fraction = 0;
  ProbePoint tool{};
  PlatePlace place = PlatePlace::ppNone;
  std::string caption;
};

// When each frame's move starts (after its plate pause) and how long it lasts, s.
struct ProbeTimes {
  std::vector<double> start, duration;
  double length = 0;  // the whole loop, the rest at the end included
};
ProbeTimes probeTimes(const ProbeAnimation& animation);
// The animation at seconds, taken modulo its length (it loops).
ProbePlayback probePlaybackAt(const ProbeAnimation& animation, double seconds);
// The caption of a frame: the plate's place, "Jog the tool" or "Probe Z: it stops on the plate".
std::string probeFrameCaption(const ProbeFrame& frame);
std::string platePlaceCaption(PlatePlace place);

// The routine as numbered steps: one per run of hand moves, plate move and probe, each with the
// frame it starts at.
struct ProbeStepLine {
  std::int64_t frame = 0;
  std::string text;
};
std::vector<ProbeStepLine> probeStepLines(const ProbeAnimation& animation);

// The isometric view from the front left, 30 degrees up, fitted into a rectangle: the stock, the
// plate at every place it takes and the path.
struct ProbeView {
  double scale = 1;  // px per mm
  double ox = 0, oy = 0;
  Vec2 toScreen(const ProbePoint& p) const;
};
ProbeView probeViewFor(const UiRect& rect, const ProbeAnimation& animation,
                       const TouchPlateSettings& settings);
// The plate's colour, lit from above (its top face).
Color probePlateColor();
// Draws the stock, the plate where the playback has it, the tool and the current frame's path;
// the caption below, in the rect's last 28 px.
void drawProbeAnimation(UiContext& ui, const UiRect& rect, const ProbeAnimation& animation,
                        const TouchPlateSettings& settings, const ProbePlayback& playback);

// Builds the animation of the routine for the options and sizes (kept until they change) and
// plays it on the UI clock, asking for redraws while it is drawn; an error of the routine is
// shown as its text in the rect.
void probeIllustration(AppState& app, const UiRect& rect, const ProbeOptions& options,
                       const ProbeScene& scene);

}  // namespace torlen
