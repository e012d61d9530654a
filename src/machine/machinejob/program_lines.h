#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torlen {

// Tests on one line of a G-code program. Blanks are space, tab, line feed, vertical tab, form
// feed and carriage return. None of them fail on text.

// The word (an upper-case letter and decimal digits, as "M6") stands in the line: the letter,
// in either case, not after another letter, then digits of the same value not followed by ".".
// M6 is in "m06", "T2M6" and "G0 M6 S1000", not in "M60", "M6.1", "XM6" or "M 6".
bool hasWord(std::string_view line, std::string_view word);

// The line without the first occurrence of the word, blanks at both ends removed; the line
// unchanged when the word is not there.
std::string removeWord(std::string_view line, std::string_view word);

// The code (a line without comments) is exactly M0, M1, M00 or M01, spaces and case aside.
bool isProgramPause(std::string_view code);

// The text inside the first "(...)", else after the first ";", blanks removed; else empty.
std::string commentText(std::string_view line);

// The number of the first T word (a T not after a letter, digits not followed by "."); -1 when
// there is none or it is too long to read.
std::int64_t toolWordNumber(std::string_view code);

// The message a job waits with at a tool change (without the pause byte): "Tool change: load
// T<number> <tool name> (<toolpath name>)".
std::string toolChangeMessage(std::int64_t toolNumber, std::string_view toolName,
                              std::string_view toolpathName);

}  // namespace torlen
