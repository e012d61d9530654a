#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torlen {

// Small texts of posts and of what they write.

// Without space, tab, LF, VT, FF and CR at both ends.
std::string_view trimPostSpace(std::string_view text);
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);

// Outside text (names, notes, file names) made safe inside a "(...)" comment of any controller:
// "(" and ")" become "[" and "]", CR is dropped, every other control character and the
// real-time characters "~", "!" and "?" become a space, every non-ASCII character (one UTF-8
// sequence, or one stray byte) becomes "_", and a text whose first word is one that LinuxCNC
// acts on inside a comment (MSG, DEBUG, PRINT, LOG..., ABORT, PROBEOPEN, PROBECLOSE, PY...) gets
// "_" in front.
std::string safeText(std::string_view text);
// Split at CR LF, LF or CR; each line safeText'd and trimmed; empty lines dropped.
std::vector<std::string> notesLines(std::string_view text);
// Each character equal to the first of a pair of `pairs` becomes the pair's second.
std::string mapCharacters(std::string_view text, std::string_view pairs);
void mapCharactersInPlace(char* begin, char* end, std::string_view pairs);

}  // namespace torlen
