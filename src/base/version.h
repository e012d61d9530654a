#pragma once

#include <string>
#include <string_view>

namespace torlen {

// The program's version: `torlen --version`, the graphics start-up markers, crash reports, the
// projects it writes and the agreement it asks for.
inline constexpr const char* kTorlenVersion = "1.1.2";
// The copyright line of the About box.
inline constexpr const char* kTorlenCopyright = "Copyright the Torlen authors";

// The version as the user reads it: unchanged without "-"; else the text after the first "-"
// follows the rest after a blank, its dots as blanks and a leading "rc" as "RC"
// ("1.2.0-rc.1" is "1.2.0 RC 1").
std::string versionLabel(std::string_view version);
// Negative, zero or positive as a is older than, equal to or newer than b. Dot-separated
// numbers, a missing one counting as 0; a version with a "-" suffix is older than the same
// version without one, and two suffixes compare part by part (numbers as numbers).
int compareVersions(std::string_view a, std::string_view b);

}  // namespace torlen
