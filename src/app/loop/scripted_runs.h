#pragma once

// The two scripted runs that make the product's pictures: TORLEN_DEMO writes six named pictures
// of a demo project into TORLEN_SHOTS, TORLEN_RECORD one picture per frame of its simulation.

#include <cstdint>

namespace torlen {

struct AppState;
struct MainLoop;

// A 300 x 200 x 18 mm job with a rounded rectangle, a circle and a star, an outside Profile of
// the rectangle and the star with a 6 mm end mill and a Pocket of the circle with a 3 mm end
// mill, both calculated; it replaces the open document and closes the welcome page.
void buildDemoProject(AppState& app);
// TORLEN_RECORD_FRAMES: a whole decimal number held within 60..100000; anything else 420.
std::int64_t recordFramesFrom(const char* text);
// The scripts' steps for the frame of this index (0 for the first frame drawn), run before the
// frame is presented so that pictures read the frame just drawn.
void runDemoScript(AppState& app, MainLoop& loop, std::int64_t index);
void runRecordScript(AppState& app, MainLoop& loop, std::int64_t index);

}  // namespace torlen
