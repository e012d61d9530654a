#pragma once

// Opening the tool forms with their first-use defaults.

namespace torlen {

struct AppState;

// Smart Cut's settings the first time in a run: cut by the visible vectors, cut where a vector
// crosses itself, join the pieces when done.
void smartCutDefaults(AppState& app);
// The Fillet settings the first time in a run: Round, 3 mm radius and chamfer, 6 mm cutter
// (3.175 and 6.35 mm in a job in inches).
void filletDefaults(AppState& app);

}  // namespace torlen
