#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torlen {

// The program's version: `torlen --version`, the graphics start-up markers, crash reports, the
// projects it writes and the agreement it asks for.
inline constexpr const char* kTorlenVersion = "1.1.2";
// The copyright line of the About box.
inline constexpr const char* kTorlenCopyright = "Copyright the Torlen authors";

// A version text read: "V1.2.0-rc.1" has the parts 1, 2, 0 and the suffix "rc.1".
struct VersionNumber {
  std::vector<std::int64_t> parts;  // never empty; an unreadable piece is 0
  std::string suffix;               // after the first "-" or "+"; empty without one
};

// Blanks trimmed, a leading "v" or "V" dropped, the suffix split off, the rest read as decimal
// numbers between dots (an underscore between digits ignored; anything else, or a number
// beyond 64 bits, reads as 0).
VersionNumber parseVersion(std::string_view text);
// -1, 0 or 1 as a is older than, equal to or newer than b. Missing parts count as 0; with equal
// parts a version with a suffix is older than one without, and two suffixes compare by
// `compareSuffixes`.
int compareVersions(std::string_view a, std::string_view b);
// Digit runs as numbers (held at 1000000000), other bytes case-blind, then the longer rest is
// greater: "rc.2" is older than "rc.10", "Beta" equals "beta".
int compareSuffixes(std::string_view a, std::string_view b);
// The version as people read it: unchanged without "-"; else the base, a blank and the suffix
// with its dots as blanks, a leading "rc" as "RC" or else its first letter in upper case
// ("1.2.0-rc.1" is "1.2.0 RC 1", "2.0.0-beta.2" is "2.0.0 Beta 2").
std::string displayVersion(std::string_view version);

}  // namespace torlen
