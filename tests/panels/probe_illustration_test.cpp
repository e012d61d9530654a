// The playback of the touch-plate routine's animation against its own frames and speeds, and the
// drawing read back as pixels: the plate's colour where the plate lies and not where it does not.
#include "panels/probe_illustration.h"

#include <gtest/gtest.h>

#include <cmath>

#include "panels/panels_fixture.h"

namespace torlen {
namespace {

// Checks the touch-plate animation in two ways. Options and plate settings are built into a list
// of frames, the times are derived from those frames, and the playback turns a moment into a tool
// position, a plate place and a caption, which must agree with the frames. The last test draws
// chosen moments and looks for the plate's colour at points worked out from the same view.
TouchPlateSettings plate(bool zeroTop) {
  TouchPlateSettings s;
  s.lip = 10;
  s.size = 55;
  s.thick = 10;
  s.drop = 15;
  s.toolDia = 6;
  s.stockThick = 19;
  s.zeroTop = zeroTop;
  return s;
}

// The centre mode is off unless given, so most layouts describe a plain corner or a plain Z probe.
ProbeOptions axes(bool x, bool y, bool z, CentreMode mode = cmNone) {
  ProbeOptions o;
  o.probeX = x;
  o.probeY = y;
  o.probeZ = z;
  o.centreMode = mode;
  return o;
}

void expectAt(const ProbePoint& got, const ProbePoint& want) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << k;
}

// Probing wins over moving by hand, and a frame with neither flag runs at the plain speed.
double speedOf(const ProbeFrame& f) {
  return f.probe ? kProbeSpeed : (f.hand ? kHandSpeed : kPlainSpeed);
}

TEST(ProbePlayback, EachFrameRunsFromItsStartToItsEndAtItsSpeedAndTheLoopRestsAtTheEnd) {
  struct Layout {
    ProbeOptions options;
    bool zeroTop;
  };
  // Together the layouts cover Z zeroed on the stock top or on the bed, a centre found from two
  // corners, Z alone, and a centre mark.
  for (const Layout& layout :
       {Layout{axes(true, true, true), true}, Layout{axes(true, true, true), false},
        Layout{axes(true, false, true, cmTwoCorners), false},
        Layout{axes(false, false, true), true}, Layout{axes(true, true, true, cmMark), true}}) {
    const ProbeAnimation a = buildProbeAnimation(layout.options, plate(layout.zeroTop));
    ASSERT_FALSE(a.frames.empty());
    const ProbeTimes t = probeTimes(a);
    // End time of the frame before, which every start is measured from; 0 before the first one.
    double end = 0;
    for (std::size_t i = 0; i < a.frames.size(); ++i) {
      SCOPED_TRACE(i);
      const ProbeFrame& f = a.frames[i];
      // A plate move pauses before the move; otherwise it follows the last one at once.
      EXPECT_NEAR(t.start[i] - end, f.plateMoved ? kPlateMovePause : 0, 1e-9);
      const double length = std::hypot(f.to[0] - f.from[0], f.to[1] - f.from[1], f.to[2] - f.from[2]);
      EXPECT_NEAR(t.duration[i], length / speedOf(f), 1e-9);
      // Without a pause, one frame's end and the next one's start are the same moment, so these
      // two checks together also require the path to have no jumps.
      expectAt(probePlaybackAt(a, t.start[i]).tool, f.from);
      expectAt(probePlaybackAt(a, t.start[i] + t.duration[i]).tool, f.to);
      // A frame of no length has no middle of its own; at that moment the playback could rightly
      // report a neighbour.
      if (t.duration[i] > 0) {
        const ProbePlayback mid = probePlaybackAt(a, t.start[i] + t.duration[i] / 2);
        EXPECT_EQ(mid.frame, static_cast<std::int64_t>(i));
        EXPECT_EQ(mid.place, f.place);
        EXPECT_EQ(mid.caption, probeFrameCaption(f));
      }
      // While the plate is being moved, the playback already shows its new place and the tool
      // waits at the start of the coming move, with the caption describing the plate and not the
      // move.
      if (f.plateMoved && i > 0) {
        const ProbePlayback pause = probePlaybackAt(a, t.start[i] - kPlateMovePause / 2);
        EXPECT_EQ(pause.place, f.place);
        EXPECT_EQ(pause.caption, platePlaceCaption(f.place));
        expectAt(pause.tool, f.from);
      }
      end = t.start[i] + t.duration[i];
    }
    EXPECT_NEAR(t.length, end + kEndRest, 1e-9);
    // Resting at the end, then the loop starts again.
    expectAt(probePlaybackAt(a, end + kEndRest / 2).tool, a.frames.back().to);
    // One full length later the playback wraps round. The first start is added because the loop
    // may open with a pause for placing the plate.
    expectAt(probePlaybackAt(a, t.length + t.start[0]).tool, a.frames.front().from);
  }
}

TEST(ProbePlayback, CaptionsSayWhatEachMoveIs) {
  ProbeFrame f;
  f.probe = true;
  f.axis = 2;
  EXPECT_EQ(probeFrameCaption(f), "Probe Z: it stops on the plate");
  f.notZeroed = true;
  EXPECT_EQ(probeFrameCaption(f), "Probe Z: finds the plate's top");
  // Reset to defaults, so that the probe flags do not carry over into the next caption.
  f = {};
  f.hand = true;
  EXPECT_EQ(probeFrameCaption(f), "Jog the tool");
  f = {};
  f.place = PlatePlace::ppOnBed;
  EXPECT_EQ(probeFrameCaption(f), "Lay the plate flat on the bed beside the stock");
  EXPECT_EQ(platePlaceCaption(PlatePlace::ppBackRight),
            "Hook the plate over the back right corner");
  EXPECT_EQ(platePlaceCaption(PlatePlace::ppNone), "The tool stands over the centre mark");
  // The steps: the corner's probes, the plate moved to the bed, the hand moves and Z there.
  const ProbeAnimation a = buildProbeAnimation(axes(true, true, true), plate(false));
  std::vector<std::string> texts;
  for (const ProbeStepLine& line : probeStepLines(a)) texts.push_back(line.text);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "Hook the plate over the front left corner");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Lay the plate flat on the bed beside the stock"),
            texts.end());
  EXPECT_EQ(texts.back(), "Probe Z: it stops on the plate");
}

class ProbeDrawing : public test::PanelTest {};

TEST_F(ProbeDrawing, ThePlateIsDrawnOnTheCornerThenOnTheBed) {
  useWindow(600, 500);
  const TouchPlateSettings s = plate(false);
  const ProbeAnimation a = buildProbeAnimation(axes(true, true, true), s);
  const ProbeTimes t = probeTimes(a);
  // The frame count stands for not found. The loop has no break, so the last move to the bed is
  // taken, and the assertion after it stops the test before a bad index is used.
  std::size_t onBed = a.frames.size();
  for (std::size_t i = 0; i < a.frames.size(); ++i)
    if (a.frames[i].place == PlatePlace::ppOnBed && a.frames[i].plateMoved) onBed = i;
  ASSERT_LT(onBed, a.frames.size());
  ASSERT_EQ(a.frames.front().place, PlatePlace::ppFrontLeft);
  const UiRect rect{20, 20, 560, 440};
  // The bottom 28 px are left out of the view, which has to match the one used while drawing, or
  // the sampled points would miss the plate.
  const UiRect picture{rect.x, rect.y, rect.w, rect.h - 28};
  const ProbeView view = probeViewFor(picture, a, s);
  // A point of the plate's top away from the tool, at each of its two places.
  const Vec2 corner = view.toScreen({s.size - s.lip - 5, 5, s.thick});
  // Heights count from the stock top: the bed is at -19, and a 10 mm plate lying on it has its top
  // at -9.
  const double bedTop = s.thick - s.stockThick;
  const Vec2 bed = view.toScreen({a.bedPlate[0] + s.size / 2 - 5, a.bedPlate[1] - s.size / 2 + 5,
                                  bedTop});
  struct Moment {
    double seconds;
    bool plateOnCorner;
  };
  // A hundredth of a second after a frame starts, any pause is over and the tool has hardly moved.
  for (const Moment& m : {Moment{t.start[0] + 0.01, true}, Moment{t.start[onBed] + 0.01, false}}) {
    SCOPED_TRACE(m.seconds);
    const ProbePlayback at = probePlaybackAt(a, m.seconds);
    const test::UiPicture& shot =
        frames(test::UiScript(), [&] { drawProbeAnimation(*app->ui, rect, a, s, at); });
    // Both points are read at both moments, so a plate drawn twice, or left behind at the corner,
    // fails as well.
    EXPECT_EQ(shot.near(corner.x, corner.y, probePlateColor(), 3), m.plateOnCorner);
    EXPECT_EQ(shot.near(bed.x, bed.y, probePlateColor(), 3), !m.plateOnCorner);
  }
}

}  // namespace
}  // namespace torlen
