#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace torlen {

// The last 30 user actions ("Button: Save", "Menu: Open…"), oldest first, that crash reports
// write under "trail". Program-wide state of the UI thread.
const std::vector<std::string>& uiTrail();
// Entries ever added; it only grows.
std::int64_t uiTrailCount();
// Called after every new entry; the crash-report set-up installs it at start.
std::function<void()>& onUiTrailChanged();

inline constexpr std::size_t kUiTrailLength = 30;
inline constexpr std::size_t kUiTrailEntryBytes = 120;

// Adds an entry unless it is empty or repeats the last one (compared before cutting); an entry
// longer than 120 bytes is cut at the last character boundary within them.
void recordTrail(std::string_view text);

// What a widget's click did, as a short text ("Tick box: Snap (on)"), for the trail and so for
// whatever its hook hands on.
inline void announce(std::string_view text) { recordTrail(text); }

// Empties the trail, zeroes its count and drops the hook (tests only).
void resetUiTrail();

}  // namespace torlen
