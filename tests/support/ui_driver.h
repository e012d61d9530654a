#pragma once

// Real UI frames for widget tests: one platform window per test program on the tests' private
// X server, with its OpenGL context, a 2D renderer, DejaVu Sans and DejaVu Sans Bold atlases
// and a UI context. A test sets the window up (size, theme, scale), runs a few frames of its UI
// under a script of input events, and probes the pixels of the last frame. When a test fails,
// the last picture is saved as a PNG and its path printed.
//
// Register the environment once per test program (it also starts the X server):
//   const auto* kUi = testing::AddGlobalTestEnvironment(new test::UiDriverEnvironment);

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/x_server.h"
#include "ui/widgets/widgets.h"

namespace torlen::test {

// While discard is true, the frames that the current OpenGL context draws into a window draw
// nothing there: no pixel is shaded for them, which is most of a frame's time on the software
// renderer. For the frames before the one whose pixels a test reads; pictures drawn off screen
// (a simulation's heights, a preview's) are made as ever. run() discards all frames but its last.
void discardWindowDrawing(bool discard);

// ---- Synthetic events ----

InputEvent move(double x, double y);
InputEvent button(InputEventKind kind, double x, double y, std::uint8_t b = 1);
InputEvent key(InputEventKind kind, KeyCode k, std::uint8_t mods = 0, bool repeat = false);
InputEvent wheel(double x, double y, double notches);
InputEvent typed(char32_t rune);

// Input events by frame. Each builder adds to the current frame; next() and wait() move on.
// Frames last 1/60 s; wait(t) makes the next frame t seconds longer, so a rest of 0.45 s or a
// double click within 0.35 s takes one or two frames, never dozens.
class UiScript {
 public:
  struct Step {
    int frame = 0;
    InputEvent event;
  };
  UiScript& next(int frames = 1);
  UiScript& wait(double seconds);
  UiScript& moveTo(double x, double y);
  UiScript& press(double x, double y, std::uint8_t b = 1);
  UiScript& release(double x, double y, std::uint8_t b = 1);
  // Press in this frame, release in the next.
  UiScript& click(double x, double y, std::uint8_t b = 1);
  // Two clicks in four frames: press, release, press (the double click), release.
  UiScript& doubleClick(double x, double y);
  // Notches > 0 turn the wheel away from the user, towards the top of the content.
  UiScript& wheelAt(double x, double y, double notches);
  UiScript& keyPress(KeyCode k, std::uint8_t mods = 0);
  UiScript& type(std::string_view utf8);
  UiScript& add(const InputEvent& e);

  int frames() const { return frame_ + 1; }
  const std::vector<Step>& steps() const { return steps_; }
  double extraTime(int frame) const;

 private:
  int frame_ = 0;
  std::vector<Step> steps_;
  std::vector<std::pair<int, double>> waits_;
};

struct Rgba {
  int r = 0, g = 0, b = 0, a = 0;
};

// The window's pixels after a frame, top row first, RGBA8.
struct UiPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;

  Rgba at(double x, double y) const;
  // The pixel at (x, y) equals c within tolerance / 255 in red, green and blue.
  bool near(double x, double y, Color c, int tolerance = 2) const;
  // The bounding box of pixels differing from background by more than tolerance / 255 in
  // region (the whole picture when it is empty); an empty rectangle when none does.
  UiRect differing(Color background, int tolerance = 2, const UiRect& region = {}) const;
  // How many pixels of region equal c within tolerance / 255.
  int count(Color c, const UiRect& region, int tolerance = 2) const;
  void savePng(const std::filesystem::path& path) const;
};

// The colour as the window stores it (bytes, rounded as the renderer rounds them).
Rgba bytesOf(Color c);
std::string describe(const Rgba& p);

using UiFrame = std::function<void(UiContext& ctx, int frame)>;

class UiDriver {
 public:
  // The program's driver, its window opened on first use.
  static UiDriver& get();

  // A fresh context (no hot, active or focused widget, no state, time 0) on a window of this
  // size, in the Light or Dark theme, at this UI scale; the background is the panel fill.
  UiContext& setUp(int width, int height, bool dark = false, double scale = 1);
  UiContext& ctx() { return *ctx_; }
  const UiContextRef& contextRef() const { return ctx_; }
  Color background() const;

  // Runs the script's frames of ui (feed, begin, ui, tooltip, end) and reads the last frame
  // back. frames, when larger, runs more frames than the script needs. As in the program, a
  // script frame's events are split where one may move the focus (inputForOneFrame): each part
  // runs a frame of its own, with the same index.
  const UiPicture& run(const UiScript& script, const UiFrame& ui, int frames = 0);
  const UiPicture& picture() const { return picture_; }
  // For the cases that read the widgets' texts and rectangles and never a pixel: while false,
  // run() shades, reads back and presents no frame, and its picture is empty. setUp() turns it
  // back on.
  void setPictures(bool on) { pictures_ = on; }

  // The window itself, for tests that drive it with xdotool: a frame with the window's own
  // pending events (more than one where they are split), presented.
  OsWindow& window() { return *window_; }
  const UiPicture& runWindowFrame(const UiFrame& ui, double dt);

  void close();

 private:
  UiDriver() = default;
  void open();
  void resize(int width, int height);
  void frame(const UiFrame& ui, int index, double dt);
  void readBack();

  OsWindowRef window_;
  Renderer2DRef renderer_;
  GlyphAtlasPtr regular_, bold_;
  UiContextRef ctx_;
  UiPicture picture_;
  bool pictures_ = true;
  bool used_ = false;
};

// Starts the X server, saves the last picture of a failed test, and closes the window before
// the server stops.
class UiDriverEnvironment : public XServerEnvironment {
 public:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace torlen::test
