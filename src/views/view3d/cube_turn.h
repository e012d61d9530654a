#pragma once

// The orientation cube's animated camera turn.

namespace torlen {

struct AppState;

// One animation step; nothing when no turn is running.
void stepViewCubeTurn(AppState& app);

}  // namespace torlen
