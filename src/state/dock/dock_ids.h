#pragma once

// The ids of the dock's panels: the eight built-in ones, the Help panel and the range the user's
// own panels take theirs from.

#include <cstdint>

namespace torlen {

inline constexpr std::int64_t kDrawingPanelId = 0;
inline constexpr std::int64_t kModelingPanelId = 1;
inline constexpr std::int64_t kLayersPanelId = 2;
inline constexpr std::int64_t kClipartPanelId = 3;
inline constexpr std::int64_t kToolpathsPanelId = 4;
inline constexpr std::int64_t kMachinePanelId = 5;
inline constexpr std::int64_t kRunPanelId = 6;
inline constexpr std::int64_t kConsolePanelId = 7;
inline constexpr std::int64_t kBuiltInPanelCount = 8;

// Panels the user makes take ids from kFirstUserPanelId to kMaxNamedPanelId.
inline constexpr std::int64_t kFirstUserPanelId = 8;
inline constexpr std::int64_t kMaxNamedPanelId = 1000000;

// The help viewer's panel: named "Help", without sections and outside panelNames.
inline constexpr std::int64_t kHelpPanelId = 1000001;

}  // namespace torlen
