// Gamepad Setup on real frames, with a pad whose input_event records come through the reader's
// pipe seam (tests/support/pad_events.py writes them with python3-evdev's codes).
#include <string>

#include "panels/machine/machine.h"
#include "panels/machinewindows/machinewindows.h"
#include "panels/panels_fixture.h"
#include "state/settings/settings.h"
#include "support/pad_pipe.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using test::UiScript;

// Each test runs the setup window frame by frame: every drawn frame polls the pads before it draws
// the window, so events sent to the pipe show in that same frame.
class GamepadSetup : public test::PanelTest {
 protected:
  void SetUp() override {
    test::PanelTest::SetUp();
    useWindow(900, 800);
    app->settingsDir = dir.path().string();
    app->gamepad.folder = (dir.path() / "no-input").string();
    // The reading side moves into the app here; the fixture's pad stays as the sender.
    app->gamepad.pads.push_back(std::move(*pad.pad));
    app->settings.gamepad = defaultGamepadSettings();
    openGamepadSetup(*app);
  }
  void draw(const UiScript& script = UiScript()) {
    frames(script, [&] {
      pollGamepads(*app);
      gamepadSetupWindow(*app);
    });
  }
  // The first draw gives the rectangle its current place, and the last one lets the click's effect
  // show. A failed assertion leaves only this helper, not the calling test.
  void press(const std::string& text) {
    draw();
    const UiRect r = rectOf(text);
    ASSERT_GT(r.w, 0) << text;
    draw(UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next());
    draw();
  }
  double barWidth(const std::string& words) {
    pad.send(words);
    draw();
    draw();
    return firstRectOf("Axis x").w;
  }

  test::TempDir dir;
  test::PipePad pad;
};

TEST_F(GamepadSetup, TheBarsFollowThePadAndCalibrationKeepsTheSweepsRange) {
  draw();
  EXPECT_TRUE(shown("Test Pad  pipe"));
  const double full = barWidth("ABS_X=32767 SYN");
  ASSERT_GT(full, 100);
  EXPECT_EQ(barWidth("ABS_X=-32768 SYN"), 0);
  // The full range spans 65535 steps, so 16384 fills 49152 / 65535, about three quarters of the
  // bar.
  EXPECT_NEAR(barWidth("ABS_X=16384 SYN"), full * (16384 + 32768) / 65535.0, 1);
  pad.send("BTN_WEST=1 SYN");
  draw();
  EXPECT_TRUE(shown("Button west (held)"));

  // A sweep of the left stick, then the sticks left at rest.
  press("Calibrate");
  // Each position gets a frame of its own. The first two set the ends of the range, and the last,
  // read just before Done, becomes the centre: x gives -30000, 100, 31000.
  for (const char* at : {"ABS_X=-30000 ABS_Y=-29000 SYN", "ABS_X=31000 ABS_Y=30500 SYN",
                         "ABS_X=100 ABS_Y=-50 SYN"}) {
    pad.send(at);
    draw();
  }
  press("Done");
  const AxisCalibration x = app->settings.gamepad.calibration[0];
  const AxisCalibration y = app->settings.gamepad.calibration[1];
  EXPECT_TRUE(x.valid && y.valid);
  EXPECT_EQ(std::to_string(x.min) + " " + std::to_string(x.centre) + " " + std::to_string(x.max),
            "-30000 100 31000");
  EXPECT_EQ(std::to_string(y.min) + " " + std::to_string(y.centre) + " " + std::to_string(y.max),
            "-29000 -50 30500");
  EXPECT_FALSE(app->settings.gamepad.calibration[3].valid);  // the right stick never moved

  // "Set..." takes the next press for its action.
  press("Set Zero Z");
  EXPECT_EQ(app->gamepad.capture, gaZeroZ);
  // West is still held from the earlier check, so its release comes first and must not be taken;
  // the north press is.
  pad.send("BTN_WEST=0 SYN BTN_NORTH=1 SYN BTN_NORTH=0 SYN");
  draw();
  EXPECT_EQ(app->gamepad.capture, -1);
  EXPECT_EQ(app->settings.gamepad.buttons[3], gaZeroZ);

  press("Reset to defaults");
  EXPECT_EQ(app->settings.gamepad, defaultGamepadSettings());
}

}  // namespace
}  // namespace torlen
