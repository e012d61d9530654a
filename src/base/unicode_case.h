#pragma once

#include <string>
#include <string_view>

namespace torlen {

// The Unicode simple lower-case mapping of one code point (one code point to one).
char32_t simpleLowercase(char32_t c);
// Unicode's Alphabetic property.
bool isUnicodeAlphabetic(char32_t c);
// The text with every code point lower-cased; ill-formed bytes become U+FFFD.
std::string lowerUnicode(std::string_view text);

}  // namespace torlen
