#pragma once

#include <string>
#include <string_view>

namespace torlen {

// Code point U+FFFD, which stands in for bytes that are not valid UTF-8.
inline constexpr char32_t kReplacementChar = 0xFFFD;

// True when the text is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool isValidUtf8(std::string_view text);

// Decodes UTF-8; each ill-formed sequence becomes one U+FFFD.
std::u32string decodeUtf8(std::string_view text);

// Appends the UTF-8 form of a code point; surrogates and values above
// U+10FFFF are written as U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);
std::string encodeUtf8(std::u32string_view codePoints);

// Decodes the code point starting at text[pos] and advances pos past it
// (by one byte for an ill-formed sequence, which yields U+FFFD).
char32_t nextCodePoint(std::string_view text, std::size_t& pos);

// The lenient reading of text laid out in fonts: a lead byte of a 2- to 6-byte
// form followed by that many continuation bytes gives their value, overlong
// forms and values above U+10FFFF included; a form cut off by the end of the
// text gives U+FFFD for its lead byte alone; any other byte, a lead byte
// followed by a byte that is not a continuation byte included, stands for its
// own value. Advances pos past what it read.
char32_t nextLenientCodePoint(std::string_view text, std::size_t& pos);

// Unicode's White_Space property.
bool isUnicodeSpace(char32_t c);
// The text without Unicode white space at either end.
std::string_view trimUnicodeSpace(std::string_view text);

// The C locale's white space (std::isspace): space, tab, line feed, vertical tab, form feed and
// carriage return.
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";
// The blanks typed or pasted into a one-line field: space, tab and the line breaks.
inline constexpr std::string_view kFieldBlanks = " \t\r\n";
// The text without the bytes of blanks at either end: the one trim of ASCII texts (names, file
// lines, fields), as trimUnicodeSpace is of texts a user reads.
std::string_view trimAsciiSpace(std::string_view text, std::string_view blanks = kAsciiSpace);

}  // namespace torlen
