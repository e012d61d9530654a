#pragma once

namespace torlen {

// The program's version: `torlen --version`, the graphics start-up markers, crash reports, the
// projects it writes and the agreement it asks for.
inline constexpr const char* kTorlenVersion = "1.1.2";
// The copyright line of the About box.
inline constexpr const char* kTorlenCopyright = "Copyright the Torlen authors";

}  // namespace torlen
