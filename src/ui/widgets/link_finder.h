#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/widgets/text.h"

namespace torlen {

// The web links of a text in order: each "http" (case-sensitive, also inside a word) up to the
// next white space, less trailing "!),.:;?"; kept when it starts with "https://" or "http://"
// and is longer than 8 bytes. Text and target are both the link.
std::vector<LinkSpan> findUrls(std::string_view text);

}  // namespace torlen
